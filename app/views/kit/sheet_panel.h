#pragma once

#include <QFrame>

#include <functional>

namespace corvane::views {

// The panel of a sheet shown over its tab: framed, opaque, and answering Escape with the
// sheet's own cancel (which decides itself whether the sheet may close now).
class SheetPanel : public QFrame {
    Q_OBJECT

  public:
    explicit SheetPanel(QWidget* parent = nullptr);

    std::function<void()> onEscape;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace corvane::views
