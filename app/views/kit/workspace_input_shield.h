#pragma once

#include <QWidget>

namespace corvane::views {

// An invisible layer that swallows pointer input: clicks, drags and wheel turns inside it never
// reach the views behind it, while what lies beneath stays fully visible. Keyboard input and
// shortcuts are not touched. The host places it in front of what it shields and behind what must
// stay usable, and removes it together with what it protects.
class WorkspaceInputShield : public QWidget {
    Q_OBJECT

  public:
    explicit WorkspaceInputShield(QWidget* parent = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace corvane::views
