#pragma once

#include <QFont>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

#include "client/git_client.h"
#include "store/store_environment.h"
#include "windows/repository_window_id.h"

class QAction;
class QStackedWidget;
class QTimer;
class QTabBar;

namespace corvane::store {
class RepositoryStore;
}
namespace corvane::views {
class RepositorySidebarScene;
}
namespace corvane::shell {
class MainWindowContent;
class RepositoryMenus;
class RepositorySwitcherMenu;
}  // namespace corvane::shell

namespace corvane::windows {

class RepositoryTabSession;
class RepositoryTabWorkspace;

// One repository window: the tab bar over the active tab's content, one store per tab. While no
// tab is active the window shows its launcher store. The window tells the stores when it is
// shown, hidden or in the background and refuses to close while one of its tabs has git writing.
class RepositoryWindow : public QMainWindow {
    Q_OBJECT

  public:
    // A window for the repository at the path, or an empty window.
    RepositoryWindow(client::GitClient::Options clientOptions,
                     const std::optional<QString>& repositoryPath, QWidget* parent = nullptr);
    // A window for the value: a folder, an empty window or a saved window to restore. Without
    // `persistsRestoration` it neither restores nor saves its tabs.
    RepositoryWindow(client::GitClient::Options clientOptions, const RepositoryWindowID& windowID,
                     bool persistsRestoration, QWidget* parent = nullptr);
    ~RepositoryWindow() override;

    // The active tab's store, else the launcher store.
    store::RepositoryStore& store() const;
    // The active tab's content, else the empty window's.
    shell::MainWindowContent& content() const;
    RepositoryTabWorkspace& workspace() const { return *m_workspace; }
    QTabBar* tabBar() const { return m_tabBar; }
    // The place the repository switcher takes, left of the tab strip.
    QWidget* switcherSlot() const { return m_switcherSlot; }
    shell::RepositorySwitcherMenu* repositorySwitcher() const { return m_switcher; }
    // The window's value; after the start it names the window's saved snapshot.
    const RepositoryWindowID& windowID() const { return m_windowID; }
    QAction* refreshAction() const { return m_refresh; }
    QAction* helpAction() const { return m_help; }
    // Absent in a sandboxed copy.
    QAction* checkForUpdatesAction() const { return m_checkForUpdates; }
    shell::RepositoryMenus& menus() const { return *m_menus; }

    // Closes the window now, or, while git writes, once the writes have ended: closing cuts off
    // the tabs' running git. Answers whether it closed at once.
    bool closeWhenIdle();
    bool isWaitingToClose() const { return m_closesWhenIdle; }
    // Closes the window even while git writes.
    void closeNow();
    // Stops the tabs' fetches, pushes and clones: the application that ends waits only for
    // writes of the repositories themselves.
    void stopNetworkOperations();
    // Whether a tab's git writes, or, for the last window, any git write of the process.
    bool hasGitWrites() const;
    // The key handling of the window: Ctrl-Tab, Ctrl-Shift-Tab, Ctrl-W and the sync dialog's
    // Escape and Return. Answers whether the key was used.
    bool handleKeyPress(QKeyEvent& event);

    // From now on windows that close are closing because the application ends: they stay among
    // the windows the next start brings back.
    static void setApplicationTerminating(bool terminating);
    // The window came back where it was, rather than where a new window goes.
    bool hasRestoredFrame() const { return m_hasRestoredFrame; }
    // Closes every window as quitting does; a window whose git still writes stays open.
    static void quitApplication();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void reload();
    // A store's change reaches the bar once per turn of the event loop, however many came.
    void scheduleReload();
    void reloadTabs();
    // A tab's title as the bar shows it, shortened once per title and font.
    QString tabText(const QString& title);
    QIcon tabIcon(const RepositoryTabSession& tab) const;
    void reloadContent();
    // The menus and the switcher act on the store the window acts on: they turn to it whenever
    // it is another one, whatever the content shown did.
    void followCurrentStore();
    shell::MainWindowContent& emptyContent();
    void reloadTitle();
    void installSplitViewAutosaves(RepositoryTabSession& tab);
    bool isLastRepositoryWindow() const;
    // Tells in the window which settings files and documents were set aside.
    void tellSetAsideFiles();
    void updateWindowVisibility();
    // Puts the window where its snapshot says it was, kept on the screens there are now.
    void restoreFrame();
    // A moved or resized window saves its frame once it has stopped for a moment.
    void scheduleFrameSave();

    RepositoryWindowID m_windowID;
    RepositoryTabWorkspace* m_workspace;
    QTabBar* m_tabBar;
    QWidget* m_switcherSlot = nullptr;
    shell::RepositorySwitcherMenu* m_switcher = nullptr;
    QStackedWidget* m_container;
    QPointer<shell::MainWindowContent> m_emptyContent;
    // The sidebar values every tab of the window shares; kept with the window's snapshot.
    views::RepositorySidebarScene* m_sidebarScene = nullptr;
    QPointer<RepositoryTabSession> m_displayedTab;
    // The store the menus and the switcher follow; null once it is gone.
    QPointer<store::RepositoryStore> m_followedStore;
    QAction* m_refresh;
    QAction* m_help;
    QAction* m_checkForUpdates = nullptr;
    shell::RepositoryMenus* m_menus = nullptr;
    bool m_reloadingTabs = false;
    // Every change of any tab reloads the whole bar: the texts of the tabs that did not change
    // are not laid out again, which made opening many tabs at once quadratic in text shaping.
    QHash<QString, QString> m_tabTexts;
    QHash<QString, QString> m_tabToolTips;
    QFont m_tabTextsFont;
    QTimer m_reloadTimer;
    bool m_closesWhenIdle = false;
    bool m_closesAnyway = false;
    // Whether the performance output has the window's first frame.
    bool m_firstFrameMarked = false;
    bool m_hasRestoredFrame = false;
    QTimer* m_frameSave = nullptr;
};

}  // namespace corvane::windows
