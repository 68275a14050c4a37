#include "views/kit/tab_sheet_host.h"

#include <QEvent>
#include <QTimer>

#include "views/kit/confirmation_dialog.h"
#include "views/kit/workspace_input_shield.h"

namespace corvane::views {

TabSheetHost::TabSheetHost(QWidget* content)
    : QWidget(content), m_shield(new WorkspaceInputShield(this)) {
    content->installEventFilter(this);
    hide();
}

void TabSheetHost::present(QWidget* sheet) {
    if (m_sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
    }
    m_sheet = sheet;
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
    // A sheet gives the focus to its own safe button when shown.
    sheet->show();
}

void TabSheetHost::dismiss() {
    if (m_sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
    hide();
}

void TabSheetHost::setSheetTop(int top) {
    m_sheetTop = top;
    place();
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
