#include "views/kit/tab_sheet_host.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "views/kit/confirmation_dialog.h"
#include "views/kit/sheet_panel.h"
#include "views/kit/workspace_input_shield.h"

namespace corvane::views {

namespace {

bool takesTabFocus(const QWidget& widget) {
    return widget.isVisible() && widget.isEnabled() &&
           (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

bool isTextField(const QWidget& widget) {
    if (qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget)) {
        return true;
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget)) {
        return !plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget)) {
        return !rich->isReadOnly();
    }
    return false;
}

// The sheet's controls in focus order.
std::vector<QWidget*> focusChainOf(QWidget& sheet) {
    std::vector<QWidget*> chain;
    for (QWidget* widget = sheet.nextInFocusChain(); widget != &sheet;
         widget = widget->nextInFocusChain()) {
        if (sheet.isAncestorOf(widget) && takesTabFocus(*widget)) {
            chain.push_back(widget);
        }
    }
    return chain;
}

QPushButton* defaultButtonOf(QWidget& sheet) {
    for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

QWidget* initialFocusOf(QWidget& sheet) {
    if (auto* panel = qobject_cast<SheetPanel*>(&sheet);
        panel != nullptr && panel->initialFocus && takesTabFocus(*panel->initialFocus)) {
        return panel->initialFocus;
    }
    const std::vector<QWidget*> chain = focusChainOf(sheet);
    for (QWidget* widget : chain) {
        if (isTextField(*widget)) {
            return widget;
        }
    }
    if (QPushButton* button = defaultButtonOf(sheet); button != nullptr && button->isEnabled()) {
        return button;
    }
    if (!chain.empty()) {
        return chain.front();
    }
    return sheet.focusPolicy() != Qt::NoFocus ? &sheet : nullptr;
}

}  // namespace

bool isSheetKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if ((modifiers & ~Qt::ShiftModifier) == Qt::NoModifier) {
        return true;
    }
    switch (event.key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return modifiers == Qt::ControlModifier;
        case Qt::Key_Up:
        case Qt::Key_Down:
            return modifiers == Qt::AltModifier;
        default:
            return false;
    }
}

TabSheetHost::TabSheetHost(QWidget* content)
    : QWidget(content), m_shield(new WorkspaceInputShield(this)) {
    content->installEventFilter(this);
    hide();
    // Whatever moves the focus into the covered page while a sheet shows (a page restoring its
    // own focus after a reload, say), the sheet keeps it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && m_sheet && m_sheet->isVisible() && isVisible() && !holdsFocus(now) &&
            parentWidget()->isAncestorOf(now)) {
            takeFocus();
        }
    });
}

void TabSheetHost::present(QWidget* sheet) {
    if (!showsSheet()) {
        QWidget* focus = window()->focusWidget();
        m_returnFocus = focus != nullptr && !holdsFocus(focus) ? focus : nullptr;
    }
    QPointer<QWidget> previous = m_sheet;
    m_sheet = sheet;
    if (previous) {
        previous->hide();
        previous->deleteLater();
    }
    sheet->setParent(this);
    // A sheet whose content grows (a check's result arriving, say) is placed again at its new
    // size rather than squeezed into the old one.
    sheet->installEventFilter(this);
    if (auto* dialog = qobject_cast<ConfirmationDialog*>(sheet)) {
        connect(dialog, &ConfirmationDialog::finished, this, [this, dialog] {
            if (m_sheet == dialog) {
                dismiss();
            }
        });
    }
    place();
    show();
    raise();
    sheet->show();
    takeFocus();
}

void TabSheetHost::dismiss() {
    QPointer<QWidget> sheet = m_sheet;
    m_sheet = nullptr;
    const bool hadFocus = sheet && holdsFocus(QApplication::focusWidget());
    if (sheet) {
        sheet->hide();
        sheet->deleteLater();
    }
    hide();
    // A sheet that let its field go while it closed left the focus to the next control of the
    // window (the tab bar, say): it goes back all the same, unless another window has it.
    if (m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled() &&
        (hadFocus || QApplication::focusWidget() == nullptr ||
         window()->isAncestorOf(QApplication::focusWidget()))) {
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    }
    m_returnFocus = nullptr;
}

void TabSheetHost::setSheetTop(int top) {
    m_sheetTop = top;
    place();
}

bool TabSheetHost::holdsFocus(const QWidget* widget) const {
    return widget != nullptr && m_sheet && (widget == m_sheet || m_sheet->isAncestorOf(widget));
}

void TabSheetHost::takeFocus() {
    if (!m_sheet || !m_sheet->isVisible()) {
        return;
    }
    QWidget* focus = window()->focusWidget();
    if (focus != nullptr && holdsFocus(focus) && focus->isVisible() && focus->isEnabled()) {
        return;
    }
    if (QWidget* target = initialFocusOf(*m_sheet)) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

bool TabSheetHost::event(QEvent* event) {
    // A shortcut override that reaches the host comes from a key typed in the sheet: the sheet
    // gets it as a key press instead of the window's command on what the sheet covers.
    if (event->type() == QEvent::ShortcutOverride && m_sheet &&
        isSheetKey(static_cast<QKeyEvent&>(*event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void TabSheetHost::keyPressEvent(QKeyEvent* event) {
    // What the sheet leaves of a key goes no further: the page beneath is covered.
    event->accept();
    if (!m_sheet) {
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        modifiers == Qt::NoModifier) {
        if (QPushButton* button = defaultButtonOf(*m_sheet);
            button != nullptr && button->isEnabled()) {
            button->click();
        }
    }
}

bool TabSheetHost::focusNextPrevChild(bool next) {
    if (!m_sheet) {
        return QWidget::focusNextPrevChild(next);
    }
    const std::vector<QWidget*> chain = focusChainOf(*m_sheet);
    if (chain.empty()) {
        return true;
    }
    const auto current = std::find(chain.begin(), chain.end(), QApplication::focusWidget());
    std::size_t index = 0;
    if (current == chain.end()) {
        index = next ? 0 : chain.size() - 1;
    } else {
        const auto at = static_cast<std::size_t>(current - chain.begin());
        index = next ? (at + 1) % chain.size() : (at + chain.size() - 1) % chain.size();
    }
    chain[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool TabSheetHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        place();
    }
    if (watched == m_sheet && event->type() == QEvent::LayoutRequest) {
        // After the sheet's own layout has taken the request and updated its size hint.
        QTimer::singleShot(0, this, [this] { place(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TabSheetHost::place() {
    setGeometry(parentWidget()->rect());
    m_shield->setGeometry(rect());
    if (m_sheet) {
        m_sheet->adjustSize();
        const QSize size = m_sheet->size().boundedTo(this->size());
        const int top = std::min(m_sheetTop, std::max(0, height() - size.height()));
        m_sheet->setGeometry((width() - size.width()) / 2, top, size.width(), size.height());
    }
}

}  // namespace corvane::views
