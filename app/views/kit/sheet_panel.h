#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

namespace corvane::views {

// The panel of a sheet shown over its tab: framed, opaque, and answering Escape with the
// sheet's own cancel (which decides itself whether the sheet may close now).
class SheetPanel : public QFrame {
    Q_OBJECT

  public:
    explicit SheetPanel(QWidget* parent = nullptr);

    std::function<void()> onEscape;
    // The control that takes the focus when the sheet shows, where the sheet's host should not
    // choose one itself (a safe button rather than a field that Return would submit).
    QPointer<QWidget> initialFocus;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace corvane::views
