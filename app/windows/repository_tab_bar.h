#pragma once

#include <QFont>
#include <QHash>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTabBar>

#include <functional>

namespace corvane::windows {

// The window's tab strip. A press lets the bar show the pressed tab and start a drag, but only a
// click, a press released on its tab without a drag, selects the tab; a tab dragged to a new
// place keeps the selection where it was. A drag moves the tab once, when it is dropped inside
// the strip's band (the strip grown by 12 points above and below); Escape during the drag, or a
// release outside the band, leaves the order as it was.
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
    // A press on a tab ended without selecting or moving it (a cancelled drag, a release
    // elsewhere): the strip shows the workspace's order again.
    void pressEnded();
    // The tab dragged from `from` was dropped at `to`.
    void tabDropped(int from, int to);

  protected:
    // The size of a tab from its text, icon, buttons and place, measured once: the bar lays all
    // its tabs out again at each tab inserted, selected or renamed, and measuring every title's
    // text each time made opening ten tabs quadratic.
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // Everything the style is told about a tab to size it, but the text's own measure.
    struct TabSizeKey {
        bool minimum = false;
        bool iconless = false;
        bool enabled = false;
        QSize iconSize;
        QSize buttons[4];
        int shape = 0;
        bool documentMode = false;
        int elideMode = 0;
        quintptr style = 0;
        // First, last, selected, after or before the selected one.
        int place = 0;
        QString text;
        bool operator==(const TabSizeKey& other) const = default;
    };
    friend size_t qHash(const TabSizeKey& key, size_t seed);

    void cancelDrag();
    TabSizeKey tabSizeKey(int index, bool minimum) const;
    QSize keptTabSize(const TabSizeKey& key, const std::function<QSize()>& measure) const;

    int m_pressedIndex = -1;
    // Where the pressed tab was when the press began.
    int m_startIndex = -1;
    QPoint m_pressPosition;
    bool m_dragged = false;
    mutable QHash<TabSizeKey, QSize> m_tabSizes;
    mutable QFont m_tabSizesFont;
};

}  // namespace corvane::windows
