#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "client/git_client.h"
#include "store/repository_path.h"
#include "windows/repository_window_id.h"
#include "windows/repository_window_persistence.h"

namespace corvane::store {
class RepositoryStore;
}
namespace corvane::shell {
class CommandLogWindowController;
}

namespace corvane::windows {

class RepositoryWindowRegistry;

// One tab of a window: the repository it was asked to show and, from its first activation on,
// the store that shows it.
class RepositoryTabSession final : public QObject {
    Q_OBJECT

  public:
    RepositoryTabSession(QUuid id, std::optional<store::RepositoryPath> requestedPath,
                         QObject* parent = nullptr);
    ~RepositoryTabSession() override;

    const QUuid& id() const { return m_id; }
    store::RepositoryStore* store() const { return m_store; }
    const std::optional<store::RepositoryPath>& requestedPath() const { return m_requestedPath; }
    // The canonical root of the store's repository (or of the one it opens), else the path the
    // tab was asked to show.
    const std::optional<store::RepositoryPath>& repositoryPath() const;
    // The folder's name, or "Open Repository" without a path.
    QString title() const;
    bool isClosed() const { return m_isClosed; }

    // The tab's content in the window; made by the window when the tab is first shown.
    QWidget* contentHost() const { return m_contentHost; }
    void setContentHost(QWidget* host) { m_contentHost = host; }
    QPointer<QWidget> savedResponder;

    shell::CommandLogWindowController& commandLog() const { return *m_commandLog; }

  private:
    friend class RepositoryTabWorkspace;

    void startRefreshTask();
    void close();

    QUuid m_id;
    QPointer<store::RepositoryStore> m_store;
    shell::CommandLogWindowController* m_commandLog;
    std::optional<store::RepositoryPath> m_requestedPath;
    QPointer<QWidget> m_contentHost;
    std::vector<QMetaObject::Connection> m_observations;
    std::optional<client::CancellationToken> m_refreshTask;
    // The store's canonical path, kept as the store publishes it.
    std::optional<store::RepositoryPath> m_storePath;
    bool m_isClosed = false;
};

// The tabs of one repository window, with one store per tab and a launcher store that backs the
// window while no tab is active. It decides where an opened repository goes, which tab is active
// and what every store is told about it, and saves the window's snapshot.
class RepositoryTabWorkspace final : public QObject {
    Q_OBJECT

  public:
    using StoreFactory = std::function<store::RepositoryStore*()>;

    // Without `persistence` the workspace neither restores nor saves its window.
    RepositoryTabWorkspace(RepositoryWindowRegistry& registry, StoreFactory makeStore,
                           std::optional<RepositoryWindowPersistence> persistence,
                           QObject* parent = nullptr);
    ~RepositoryTabWorkspace() override;

    const QList<RepositoryTabSession*>& tabs() const { return m_tabs; }
    const std::optional<QUuid>& activeID() const { return m_activeID; }
    const QUuid& dragScopeID() const { return m_dragScopeID; }
    const QUuid& restorationID() const { return m_restorationID; }
    store::RepositoryStore& launcherStore() const { return *m_launcherStore; }
    RepositoryTabSession* activeSession() const;
    // The active tab's store, else the launcher store.
    store::RepositoryStore& currentStore() const;
    RepositoryTabSession* tabShowing(const store::RepositoryPath& path) const;
    bool isStarted() const { return m_started; }
    bool isShutdown() const { return m_isShutdown; }
    bool windowIsVisible() const { return m_windowIsVisible; }
    bool applicationActive() const { return m_applicationActive; }
    QWidget* window() const { return m_window; }

    void start(const RepositoryWindowID& windowID);
    // Opens the repository in a tab of its own, in front. The first open of a turn of the event
    // loop makes the tab's store at once; the tabs opened after it in the same turn make theirs
    // in later turns: the one in front at the next, each one behind once no tab is opening.
    bool openRepository(const store::RepositoryPath& path,
                        const std::optional<QUrl>& accessURL = std::nullopt);
    // Whether the tab waits for its store to be made in a later turn.
    bool isOpenPending(const RepositoryTabSession* session) const;
    // Makes the store of a tab that waits for it now.
    void openPendingNow(RepositoryTabSession* session);
    void selectTab(const QUuid& id);
    void selectAdjacentTab(int offset);
    // Refused (false) for an unknown tab and for a tab whose git is writing.
    bool closeTab(const QUuid& id);
    bool moveTab(const QUuid& draggedID, const QUuid& targetID, const QUuid& scopeID);
    // Opens the clone or initialize sheet in a tab of its own: the active tab when it shows no
    // repository and is free, else a new tab. The repository set up there opens in that tab.
    bool presentRepositorySetup(bool initialize);
    // Saves the window's snapshot now, after the saves still waiting for the end of this turn of
    // the event loop (of every window, in the order they were asked for).
    void persistSnapshot(bool moveToFront);
    void shutdown();
    void applyVisibility();
    void setApplicationActive(bool active);
    void setWindowVisible(bool visible);

    // Ties the workspace to its window: the registry learns of it and its stores.
    void attach(QWidget* window);
    void detachWindow();

  signals:
    // The tabs, the active tab or any store changed.
    void changed();
    // The tabs or the active tab changed (also announced by `changed`).
    void tabsChanged();

  private:
    struct PendingOpen {
        QPointer<RepositoryTabSession> tab;
        std::optional<QUrl> accessURL;
    };

    void activateSession(RepositoryTabSession* session, const std::optional<QUrl>& accessURL,
                         bool forceOpen, bool moveToFront);
    // Puts the tab in front, the store of the tab left told it is hidden.
    void selectSession(RepositoryTabSession* session);
    void openTabRepository(RepositoryTabSession* session, const std::optional<QUrl>& accessURL);
    void openPending(std::size_t index);
    void openNextPending();
    bool isFirstOpenOfTurn();
    store::RepositoryStore& ensureStore(RepositoryTabSession* session);
    void observeStore(RepositoryTabSession* session);
    void installStoreHandlers(store::RepositoryStore& store);
    void bindSessionToWindow(RepositoryTabSession* session, QWidget* window);
    void startLauncherTask();
    void handleRepositoryPathChange(RepositoryTabSession* session,
                                    const store::RepositoryPath& path);
    bool isKeyWindow() const;
    void announceTabs();
    // The snapshot is saved once at the end of the turn however many tabs changed in it.
    void schedulePersist(bool moveToFront);
    void persistNow(bool moveToFront);
    static void persistPendingSnapshots();
    RepositoryTabSession* session(const QUuid& id) const;

    QList<RepositoryTabSession*> m_tabs;
    std::optional<QUuid> m_activeID;
    QUuid m_dragScopeID;
    QUuid m_restorationID;
    StoreFactory m_makeStore;
    store::RepositoryStore* m_launcherStore;
    QPointer<QWidget> m_window;
    RepositoryWindowRegistry& m_registry;
    std::optional<RepositoryWindowPersistence> m_persistence;
    std::optional<RepositoryWindowSnapshot> m_lastSavedSnapshot;
    bool m_persistPending = false;
    bool m_pendingMoveToFront = false;
    bool m_applicationActive = true;
    bool m_windowIsVisible = true;
    bool m_started = false;
    bool m_isShutdown = false;
    std::optional<client::CancellationToken> m_launcherTask;
    std::vector<PendingOpen> m_pendingOpens;
    QTimer m_pendingOpenTimer;
    bool m_openedThisTurn = false;
};

}  // namespace corvane::windows
