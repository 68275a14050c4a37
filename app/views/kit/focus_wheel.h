#pragma once

#include <QDateEdit>
#include <QSpinBox>
#include <QWheelEvent>

namespace corvane::views {

// A control whose value a mouse wheel turns only while it has the keyboard focus: a wheel over a
// page that merely passes over one scrolls the page and leaves the value alone. A click or Tab
// gives it the focus; the wheel never does. Every combo box, spin box and date edit of the
// views is one.
template <class Control>
class FocusWheel : public Control {
  public:
    explicit FocusWheel(QWidget* parent = nullptr) : Control(parent) {
        this->setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void wheelEvent(QWheelEvent* event) override {
        if (!this->hasFocus()) {
            // Left to the scroll area or page beneath.
            event->ignore();
            return;
        }
        Control::wheelEvent(event);
    }
};

using SpinBox = FocusWheel<QSpinBox>;
using DateEdit = FocusWheel<QDateEdit>;

}  // namespace corvane::views
