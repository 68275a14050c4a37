/*
 * Builds the sheet once and from then on keeps its scroll area as tall as the content. A layout
 * request of the inner widget, a resize or a new error leads to measure(), which works out the
 * wrapped height and passes it to acceptMeasuredHeight(), and the sheet's own layout follows the
 * new height. Return and Escape become clicks on the buttons given to setKeyButtons(), which has
 * to be called before the sheet is shown if the Escape button is to get the focus.
 */
#include "views/confirmations/deletion_confirmation_view.h"

#include "text/visible_name.h"
#include "views/kit/button_row.h"
#include "views/kit/plain_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane::views {
DeletionConfirmationView::DeletionConfirmationView(const QString& title, const QString& target,
                                                   const QString& warning, QWidget* content,
                                                   std::vector<QWidget*> actions, QWidget* parent)
    : QFrame(parent), m_scroll(new QScrollArea(this)), m_inner(new QWidget()) {
    // Set before innerWidth() is first called, because frameWidth() depends on the frame style.
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    // The sheet takes the size its layout asks for, so a new fixed height of the scroll area
    // resizes the whole sheet.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* headline = plainLabel(title, this);
    m_title = headline;
    QFont headlineFont = headline->font();
    headlineFont.setPointSizeF(headlineFont.pointSizeF() * 1.35);
    headlineFont.setWeight(QFont::DemiBold);
    headline->setFont(headlineFont);
    layout->addWidget(headline);

    auto* inner = new QVBoxLayout(m_inner);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(16);
    m_target = plainLabel(target, m_inner);
    QFont targetFont = m_target->font();
    targetFont.setWeight(QFont::Medium);
    m_target->setFont(targetFont);
    m_target->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inner->addWidget(m_target);
    m_warning = plainLabel(warning, m_inner);
    m_warning->setForegroundRole(QPalette::PlaceholderText);
    inner->addWidget(m_warning);
    if (content) {
        content->setParent(m_inner);
        inner->addWidget(content);
    }
    m_error = plainLabel(QString(), m_inner);
    QFont errorFont = m_error->font();
    errorFont.setPointSizeF(errorFont.pointSizeF() * 0.85);
    m_error->setFont(errorFont);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, Qt::red);
    m_error->setPalette(errorPalette);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    inner->addWidget(m_error);
    // Takes up spare height below the texts when the scroll area is taller than they need.
    inner->addStretch(1);

    m_scroll->setWidget(m_inner);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedWidth(innerWidth());
    m_scroll->setFixedHeight(initialContentHeight);
    layout->addWidget(m_scroll);

    for (QWidget* action : actions) {
        action->setParent(this);
    }
    layout->addLayout(questionButtonLayout(actions, innerWidth()));

    m_inner->installEventFilter(this);
    measure();
}

int DeletionConfirmationView::innerWidth() const {
    // The 40 is the left and right layout margin of 20 each. With a frame 1 wide this gives 460 -
    // 40 - 2 = 418.
    return sheetWidth - 40 - 2 * frameWidth();
}

int DeletionConfirmationView::scrollAreaHeight() const {
    return m_scroll->height();
}

void DeletionConfirmationView::setError(const std::optional<QString>& error) {
    m_error->setText(text::visibleGitText(error.value_or(QString())));
    // Visibility follows the presence of the error, not its text; hidden, the label takes no room
    // in the layout.
    m_error->setVisible(error.has_value());
    measure();
}

void DeletionConfirmationView::setKeyButtons(QPushButton* returnButton, QPushButton* escapeButton) {
    m_returnButton = returnButton;
    m_escapeButton = escapeButton;
}

void DeletionConfirmationView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_returnButton) {
        if (m_returnButton->isEnabled()) {
            m_returnButton->click();
        }
        // Accepted even when the button is disabled, so the key does not travel on to a parent
        // widget.
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape && m_escapeButton) {
        // While the removal runs, Escape is swallowed without a click.
        if (!m_isRunning) {
            m_escapeButton->click();
        }
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void DeletionConfirmationView::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (m_escapeButton) {
        m_escapeButton->setFocus(Qt::OtherFocusReason);
    }
}

void DeletionConfirmationView::acceptMeasuredHeight(double height) {
    if (height <= 0 || std::abs(height - m_contentHeight) <= 0.5) {
        return;
    }
    // Kept without the limit, while the scroll area gets at most 560. From the initial 200, a
    // height of 320 sets 320; a height of 700 is stored as 700, sets 560 and leaves the rest to
    // scrolling.
    m_contentHeight = height;
    m_scroll->setFixedHeight(
        static_cast<int>(std::ceil(std::min<double>(m_contentHeight, maximumContentHeight))));
}

bool DeletionConfirmationView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_inner && event->type() == QEvent::LayoutRequest) {
        measure();
    }
    // The event is only observed: the inner widget must still receive it to do its own layout.
    return QFrame::eventFilter(watched, event);
}

void DeletionConfirmationView::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    measure();
}

// The inner stack always takes its ideal height at the scroll area's width: text wraps to the
// width and nothing is compressed.
void DeletionConfirmationView::measure() {
    QLayout* layout = m_inner->layout();
    // Works in pending changes of text or visibility before the height is read.
    layout->activate();
    // Measured at the width left beside a scroll bar: text wrapped narrower is never taller than
    // the area given to it, so a measurement never brings up the scroll bar that would make it
    // wrong.
    const int textWidth = innerWidth() - m_scroll->verticalScrollBar()->sizeHint().width();
    // Without a child whose height depends on its width, the plain size hint is enough.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(textWidth)
                                                   : layout->totalSizeHint().height();
    acceptMeasuredHeight(height);
}

}  // namespace corvane::views
