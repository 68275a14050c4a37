/*
 * Frames a sheet and turns Escape without modifiers into a call of onEscape.
 */
#include "views/kit/sheet_panel.h"

#include <QKeyEvent>

namespace corvane::views {

SheetPanel::SheetPanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
}

void SheetPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (onEscape) {
            onEscape();
        }
        // Accepted even when no handler is set, so Escape does not travel on to the parent widget.
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace corvane::views
