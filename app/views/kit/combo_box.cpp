#include "views/kit/combo_box.h"

#include <QWheelEvent>

namespace corvane::views {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void ComboBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        // Left to the scroll area or page beneath.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

}  // namespace corvane::views
