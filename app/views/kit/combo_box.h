#pragma once

#include <QComboBox>

namespace corvane::views {

// A combo box that a mouse wheel turns only while it has the keyboard focus: a wheel over a
// page that merely passes over one scrolls the page and leaves the choice alone. A click or Tab
// gives it the focus; the wheel never does.
class ComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit ComboBox(QWidget* parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace corvane::views
