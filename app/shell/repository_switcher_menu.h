#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QToolButton>

#include <functional>

#include "shell/recent_repository_removal_menu.h"

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::shell {

// The menu through which a tab reaches every repository: open, clone, initialize, the quick
// switch, and the pinned and recent repositories of the library. It keeps nothing of its own:
// it follows the store of the tab shown and rebuilds its items whenever that store publishes the
// repository, git's state or the library, and each item is one call of that store.
class RepositorySwitcherMenu : public QToolButton {
    Q_OBJECT

  public:
    // `showsAddButton`: a plus sign, the control for a new tab; otherwise the current
    // repository's name.
    RepositorySwitcherMenu(std::function<store::RepositoryStore*()> currentStore,
                           bool showsAddButton, QWidget* parent = nullptr);

    // Turns to the store of the tab now shown.
    void reload();

    QMenu* itemsMenu() const { return m_menu; }
    RecentRepositoryRemovalMenu* removalMenu() const { return m_removal; }

  private:
    void rebuild();
    void scheduleRebuild();
    void reloadButton();

    std::function<store::RepositoryStore*()> m_currentStore;
    bool m_showsAddButton;
    QMenu* m_menu;
    QPointer<RecentRepositoryRemovalMenu> m_removal;
    QPointer<store::RepositoryStore> m_followed;
    QMetaObject::Connection m_followConnection;
    bool m_rebuildQueued = false;
};

}  // namespace corvane::shell
