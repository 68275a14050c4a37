#pragma once

#include <QComboBox>

#include "views/kit/focus_wheel.h"

namespace corvane::views {

// The views' combo box: a mouse wheel turns it only while it has the keyboard focus.
class ComboBox : public FocusWheel<QComboBox> {
    Q_OBJECT

  public:
    explicit ComboBox(QWidget* parent = nullptr);
};

}  // namespace corvane::views
