#pragma once

#include <QPoint>
#include <QTabBar>

namespace corvane::windows {

// The window's tab strip. A press lets the bar show the pressed tab and start a drag, but only a
// click, a press released on its tab without a drag, selects the tab; a tab dragged to a new
// place keeps the selection where it was.
class RepositoryTabBar : public QTabBar {
    Q_OBJECT

  public:
    explicit RepositoryTabBar(QWidget* parent = nullptr);

    // Whether the left button is down on a tab: changes of the current tab then come from the
    // press, not from the user's choice.
    bool isTracking() const { return m_pressedIndex >= 0; }

  signals:
    // The tab at `index` was clicked.
    void tabClicked(int index);
    // A press on a tab ended without selecting it (a drag, or a release elsewhere).
    void pressEnded();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int m_pressedIndex = -1;
    QPoint m_pressPosition;
    bool m_dragged = false;
};

}  // namespace corvane::windows
