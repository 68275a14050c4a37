/*
 * Draws a rounded chip that holds a busy bar, a message and an optional stop button. The owner
 * feeds it through setMessage and setStoppable, which both resize it to its content, and hears a
 * click on the button as stopRequested. Placing it is left to the owner.
 */
#include "shell/operation_progress_chip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include "text/localized_text.h"

namespace corvane::shell {

OperationProgressChip::OperationProgressChip(QWidget* parent) : QFrame(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    m_spinner = new QProgressBar(this);
    // An empty range makes the bar a busy indicator, with no percentage to report.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(16, 8);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(false);
    QFont font = m_message->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    m_message->setFont(font);
    m_stop = new QPushButton(text::LocalizedText::actionCancelOperation(), this);
    m_stop->setFont(font);
    m_stop->setFocusPolicy(Qt::TabFocus);
    // Hidden explicitly, so that isHidden() is already true when setStoppable first compares
    // against it.
    m_stop->hide();
    connect(m_stop, &QPushButton::clicked, this, &OperationProgressChip::stopRequested);
    layout->addWidget(m_spinner);
    layout->addWidget(m_message);
    layout->addWidget(m_stop);
    setAttribute(Qt::WA_TranslucentBackground);
}

void OperationProgressChip::setMessage(const QString& message) {
    m_message->setText(message);
    setAccessibleName(message);
    adjustSize();
}

void OperationProgressChip::setStoppable(bool stoppable) {
    // isHidden() tells the button's own state even while the chip is not on screen, where
    // isVisible() would be false either way.
    if (m_stop->isHidden() == stoppable) {
        m_stop->setVisible(stoppable);
        adjustSize();
    }
}

void OperationProgressChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlpha(235);
    painter.setBrush(fill);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    // The half-pixel inset keeps the one-pixel outline inside the widget: 100 by 30 gives a 99 by
    // 29 capsule with radius 14.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.drawRoundedRect(capsule, radius, radius);
}

}  // namespace corvane::shell
