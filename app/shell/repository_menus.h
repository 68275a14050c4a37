#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <map>

class QAction;
class QMainWindow;
class QMenu;

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::shell {

class RecentRepositoryRemovalMenu;

// The menus of a repository window: opening repositories and windows, then the repository
// commands (sections, refresh, maintenance, sync, staging, hunks, commit), and quitting. Every
// command acts on the store of the window's selected tab, read when it runs; the items are
// enabled and titled from that store's published state.
class RepositoryMenus : public QObject {
    Q_OBJECT

  public:
    enum class Command {
        openRepository,
        newWindow,
        openLastRepository,
        quickSwitch,
        cloneRepository,
        initializeRepository,
        commandPalette,
        findFile,
        compareRevisions,
        discardFiles,
        showFileStatus,
        showHistory,
        showRemotes,
        showTags,
        showStashes,
        showWorktrees,
        showSubmodules,
        showLfs,
        showReflog,
        refresh,
        toggleAutomaticRefresh,
        repairGitIndex,
        fetch,
        pull,
        push,
        createStash,
        createTag,
        commandLog,
        stageOrUnstage,
        stageOrUnstageFiles,
        discard,
        previousHunk,
        nextHunk,
        commit,
        settings,
        quit,
    };

    struct Hooks {
        // The store of the window's selected tab; null while there is none.
        std::function<store::RepositoryStore*()> currentStore;
        // Opens a further window without a repository.
        std::function<void()> openNewWindow;
        // Ends the application; every window asks first while git writes.
        std::function<void()> quit;
        // Shows the settings page.
        std::function<void()> openSettings;
    };

    // Adds the menus to the window's menu bar and the window-wide shortcuts to the window.
    RepositoryMenus(QMainWindow& window, Hooks hooks);

    // Follows the selected tab's store anew: the window calls it when another tab is selected.
    void reload();

    QAction* action(Command command) const { return m_actions.at(command); }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* repositoryMenu() const { return m_menu; }
    QMenu* recentMenu() const { return m_recent; }
    // Filled with the recent list each time the recent menu opens.
    RecentRepositoryRemovalMenu* recentRemovalMenu() const { return m_recentRemoval; }

  protected:
    // An editable text field of the window keeps the keys it edits with (Ctrl+Backspace
    // deletes a word there, not the selected files) ahead of the window's shortcuts; Ctrl+K
    // deletes to the end of the line there, whatever the desktop's key scheme, instead of
    // opening the palette.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Every entry is added with what it does: an entry can be added no other way, so none does
    // nothing. `add` acts on the selected tab's store, `addForWindow` on the window.
    template <std::invocable<store::RepositoryStore&> Perform>
    QAction* add(Command command, const QString& text, const QKeySequence& shortcut,
                 Perform perform);
    template <std::invocable<> Perform>
    QAction* addForWindow(Command command, const QString& text, const QKeySequence& shortcut,
                          Perform perform);
    QAction* addEntry(Command command, const QString& text, const QKeySequence& shortcut);
    void scheduleUpdate();
    void update();
    void rebuildRecentMenu();
    void openRepositoryPath(const QString& path);
    void toggleAutomaticRefresh();

    QMainWindow& m_window;
    Hooks m_hooks;
    QMenu* m_fileMenu = nullptr;
    // The menu entries are being added to; the Repository menu once the File menu is complete.
    QMenu* m_menu = nullptr;
    QMenu* m_recent = nullptr;
    RecentRepositoryRemovalMenu* m_recentRemoval = nullptr;
    std::map<Command, QAction*> m_actions;
    QPointer<store::RepositoryStore> m_followed;
    QMetaObject::Connection m_followConnection;
    bool m_updateQueued = false;
};

}  // namespace corvane::shell
