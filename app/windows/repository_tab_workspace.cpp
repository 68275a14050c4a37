/*
 * Runs the tabs of one window: it opens repositories in them, selects, moves and closes them, and
 * saves the set as a snapshot. A tab is a light session that gets its store when it is first
 * activated or when its queued open runs; until then it is known by its requested path. With no
 * active tab, a launcher store stands in. Store changes come back through observeStore(), which
 * renames tabs, merges duplicates and restarts the queue of waiting opens. Saves are gathered over
 * one event loop turn in a list shared by all workspaces, and shutdown() writes the last one
 * before it tears the tabs down.
 */
#include "windows/repository_tab_workspace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "shell/command_log_window_controller.h"
#include "store/repository_path.h"
#include "store/repository_store.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "windows/repository_window_registry.h"
#include "windows/view_model_requests.h"

namespace corvane::windows {

using store::RepositoryStore;
using store::StoreProperty;

namespace {

// The tab's store from its launch preparation on, then its periodic quiet refresh until the
// token is cancelled.
QCoro::Task<> runRefreshTask(QPointer<RepositoryStore> store, client::CancellationToken token) {
    // The store is held by a QPointer because its tab can go while the coroutine waits; it is
    // tested again after the wait.
    if (!store) {
        co_return;
    }
    QCoro::Task<> preparing = store->prepareForLaunch();
    co_await std::move(preparing);
    // The tab may have been closed during the preparation, in which case the periodic refresh must
    // not begin.
    if (!store || token.isCancelled()) {
        co_return;
    }
    QCoro::Task<> refreshing = store->runPeriodicRefresh(token);
    co_await std::move(refreshing);
}

// The workspaces whose snapshot waits for the end of the turn, the one moved to the front last at
// the end: saved in this order, the document keeps the windows in the order they were brought
// forward.
std::vector<QPointer<RepositoryTabWorkspace>>& pendingSnapshots() {
    // One list for all windows. An entry turns null when its workspace is destroyed, and the save
    // skips it.
    static std::vector<QPointer<RepositoryTabWorkspace>> workspaces;
    return workspaces;
}

// Prepares the launcher's store and ends there, with no periodic refresh and so no token.
QCoro::Task<> runLauncherTask(QPointer<RepositoryStore> store) {
    if (!store) {
        co_return;
    }
    QCoro::Task<> preparing = store->prepareForLaunch();
    co_await std::move(preparing);
}

}  // namespace

RepositoryTabSession::RepositoryTabSession(QUuid id,
                                           std::optional<store::RepositoryPath> requestedPath,
                                           QObject* parent)
    : QObject(parent),
      m_id(id),
      m_commandLog(new shell::CommandLogWindowController(this)),
      m_requestedPath(std::move(requestedPath)) {}

RepositoryTabSession::~RepositoryTabSession() {
    close();
}

// The path the store reports wins over the requested one. Without a store, or before it reports a
// path, the requested path names the tab, lets tabShowing() find it and puts it in the snapshot.
const std::optional<store::RepositoryPath>& RepositoryTabSession::repositoryPath() const {
    if (m_store && m_storePath) {
        return m_storePath;
    }
    return m_requestedPath;
}

QString RepositoryTabSession::title() const {
    const std::optional<store::RepositoryPath>& path = repositoryPath();
    if (!path) {
        return text::LocalizedText::actionOpenRepository();
    }
    // The folder's name is the repository's own: shown so that it cannot disguise itself.
    const QString name = QDir(path->text()).dirName();
    // A path of /srv/tools gives "tools". The root folder has no name of its own, so its whole
    // path is shown.
    return text::visibleName(name.isEmpty() ? path->text() : name);
}

void RepositoryTabSession::startRefreshTask() {
    // The token also marks the task as started, so a second call does not run two refresh loops on
    // one store.
    if (m_refreshTask || !m_store) {
        return;
    }
    m_refreshTask.emplace();
    runRefreshTask(m_store, *m_refreshTask);
}

void RepositoryTabSession::close() {
    if (m_isClosed) {
        return;
    }
    // Set first, so that a call arriving during the teardown, or the later one from the
    // destructor, returns at once.
    m_isClosed = true;
    if (m_refreshTask) {
        m_refreshTask->cancel();
        m_refreshTask.reset();
    }
    // Cut before the store is changed below, so that the workspace no longer reacts to a tab that
    // is going away.
    for (const QMetaObject::Connection& connection : m_observations) {
        QObject::disconnect(connection);
    }
    m_observations.clear();
    if (m_store) {
        m_store->saveNavigationState();
    }
    m_commandLog->close();
    if (m_store) {
        // Its window closes while the content still follows the store; closed from the
        // content's teardown, the store's change would reach views half destroyed.
        m_store->assignFileInspectionRequest(std::nullopt);
    }
    // The content reads the store: it goes first.
    delete m_contentHost;
    if (m_store) {
        // The handlers lead back to the workspace and the windows; they are cleared first so that
        // the store's shutdown cannot call them. The store object itself lives on as a child of
        // the session.
        m_store->externalRepositoryOpenHandler = nullptr;
        m_store->externalRepositorySetupHandler = nullptr;
        m_store->commandLogWindowOpenHandler = nullptr;
        m_store->repositoryShownInAnyTab = nullptr;
        m_store->repositoryShownWithinAnyTab = nullptr;
        m_store->shutdown();
    }
}

RepositoryTabWorkspace::RepositoryTabWorkspace(
    RepositoryWindowRegistry& registry, StoreFactory makeStore,
    std::optional<RepositoryWindowPersistence> persistence, QObject* parent)
    : QObject(parent),
      m_dragScopeID(QUuid::createUuid()),
      m_restorationID(QUuid::createUuid()),
      m_makeStore(std::move(makeStore)),
      m_launcherStore(m_makeStore()),
      m_registry(registry),
      m_persistence(std::move(persistence)) {
    m_launcherStore->setParent(this);
    // The launcher store gets the same handlers as a tab's store, so a repository opened from the
    // empty window also lands in a tab.
    installStoreHandlers(*m_launcherStore);
    connect(m_launcherStore, &RepositoryStore::changed, this, &RepositoryTabWorkspace::changed);
    // A zero timer: each waits behind the events and results already queued, and the next is
    // started by the one before, so that every open gets a turn of its own.
    m_pendingOpenTimer.setSingleShot(true);
    m_pendingOpenTimer.setInterval(0);
    connect(&m_pendingOpenTimer, &QTimer::timeout, this, &RepositoryTabWorkspace::openNextPending);
}

RepositoryTabWorkspace::~RepositoryTabWorkspace() {
    shutdown();
}

RepositoryTabSession* RepositoryTabWorkspace::session(const QUuid& id) const {
    for (RepositoryTabSession* tab : m_tabs) {
        if (tab->id() == id) {
            return tab;
        }
    }
    return nullptr;
}

RepositoryTabSession* RepositoryTabWorkspace::activeSession() const {
    return m_activeID ? session(*m_activeID) : nullptr;
}

// Gives the launcher store when no tab is active or the active one has no store yet, so callers
// get a usable reference in both cases.
RepositoryStore& RepositoryTabWorkspace::currentStore() const {
    RepositoryTabSession* active = activeSession();
    return active && active->store() ? *active->store() : *m_launcherStore;
}

// Also finds tabs that have not opened yet, through their requested path. A tab without a path
// matches nothing.
RepositoryTabSession* RepositoryTabWorkspace::tabShowing(const store::RepositoryPath& path) const {
    for (RepositoryTabSession* tab : m_tabs) {
        if (tab->repositoryPath() == path) {
            return tab;
        }
    }
    return nullptr;
}

void RepositoryTabWorkspace::announceTabs() {
    // A tab that left the list may have been the one the queue was waiting for, so the queue is
    // looked at again.
    if (!m_pendingOpens.empty()) {
        m_pendingOpenTimer.start();
    }
    emit tabsChanged();
    emit changed();
}

bool RepositoryTabWorkspace::isKeyWindow() const {
    return m_window && m_window->isActiveWindow();
}

void RepositoryTabWorkspace::installStoreHandlers(RepositoryStore& store) {
    answerViewModelRequests(store);
    // The handlers are stored in the store and may be called after this workspace is gone; they
    // then answer false.
    QPointer<RepositoryTabWorkspace> self(this);
    store.externalRepositoryOpenHandler = [self](const store::RepositoryPath& path,
                                                 const std::optional<QUrl>& url) {
        return self && self->openRepository(path, url);
    };
    store.externalRepositorySetupHandler = [self](store::RepositorySetupMode mode) {
        return self && self->presentRepositorySetup(mode == store::RepositorySetupMode::initialize);
    };
    // A worktree shown in any tab of any window is never removed from under it. The folders
    // git lists enter here.
    store.repositoryShownInAnyTab = [](const QString& path) {
        return RepositoryWindowRegistry::shared().containsRepository(
            store::RepositoryPath::resolve(path));
    };
    store.repositoryShownWithinAnyTab = [](const QString& folder) {
        return RepositoryWindowRegistry::shared().containsRepositoryOrDescendant(
            store::RepositoryPath::resolve(folder));
    };
}

void RepositoryTabWorkspace::start(const RepositoryWindowID& windowID) {
    // Takes effect once; a later call would append the restored tabs a second time.
    if (m_started || m_isShutdown) {
        return;
    }
    // Restored tabs get a path but no store, so a window with many saved tabs opens just the
    // active one now and each other tab when it is selected.
    if (windowID.restorationID && m_persistence) {
        m_restorationID = *windowID.restorationID;
        if (const std::optional<RepositoryWindowSnapshot> snapshot =
                m_persistence->snapshot(m_restorationID)) {
            for (const RepositoryWindowSnapshot::Tab& tab : snapshot->tabs) {
                // The saved path enters here.
                m_tabs.append(new RepositoryTabSession(
                    tab.id, store::RepositoryPath::resolve(tab.path), this));
            }
            m_activeID = snapshot->activeID;
            announceTabs();
        }
    }
    // Must precede the activation below: ensureStore() starts a refresh task only in a started
    // workspace. The loop then serves the tabs that already had a store.
    m_started = true;
    for (RepositoryTabSession* tab : m_tabs) {
        if (tab->store()) {
            tab->startRefreshTask();
        }
    }
    // A path named for this window goes before the restored active tab; with neither, the launcher
    // is shown.
    if (windowID.path) {
        openRepository(*windowID.path);
    } else if (RepositoryTabSession* active = activeSession()) {
        activateSession(active, std::nullopt, false, isKeyWindow());
    } else {
        m_launcherStore->setTabVisible(true);
        startLauncherTask();
    }
    persistSnapshot(isKeyWindow());
}

// Tries the cheapest place first: a tab of this window, then another window that shows the
// repository, then an active tab that is still empty, and last a new tab. Returns false only after
// shutdown; true means the request was taken, not that the repository has opened.
bool RepositoryTabWorkspace::openRepository(const store::RepositoryPath& target,
                                            const std::optional<QUrl>& accessURL) {
    if (m_isShutdown) {
        return false;
    }
    if (accessURL) {
        currentStore().recordRecentRepository(target.text());
    }
    if (RepositoryTabSession* tab = tabShowing(target)) {
        activateSession(tab, accessURL, true, true);
        return true;
    }
    if (m_registry.activateWindowShowing(target)) {
        return true;
    }
    RepositoryTabSession* active = activeSession();
    // An empty tab is reused unless its store is mutating or opening, since a second request would
    // then cut across that work.
    if (active && !active->repositoryPath() &&
        (!active->store() || (!active->store()->isMutating() && !active->store()->isOpening()))) {
        active->m_requestedPath = target;
        activateSession(active, accessURL, true, true);
        return true;
    }
    auto* tab = new RepositoryTabSession(QUuid::createUuid(), target, this);
    m_tabs.append(tab);
    if (!isFirstOpenOfTurn()) {
        // Several repositories opened at once: making every tab's store and open within the
        // turn held the window's events for as long as all of them together took.
        selectSession(tab);
        // With A, B and C opened in one turn, A opens at once and B and C wait here. C was
        // selected last, so it is in front and opens next; B waits until no tab of the window is
        // opening.
        m_pendingOpens.push_back({tab, accessURL});
        m_pendingOpenTimer.start();
        announceTabs();
        schedulePersist(true);
        return true;
    }
    announceTabs();
    activateSession(tab, accessURL, true, true);
    return true;
}

bool RepositoryTabWorkspace::isFirstOpenOfTurn() {
    if (m_openedThisTurn) {
        return false;
    }
    m_openedThisTurn = true;
    // The queued call runs after control returns to the event loop, which is what ends the turn:
    // opens made in the same handler all see the flag set.
    QMetaObject::invokeMethod(
        this, [this] { m_openedThisTurn = false; }, Qt::QueuedConnection);
    return true;
}

// False as soon as the tab has a store, even if its entry has not been cleared from the queue yet.
bool RepositoryTabWorkspace::isOpenPending(const RepositoryTabSession* session) const {
    return std::any_of(
        m_pendingOpens.begin(), m_pendingOpens.end(),
        [session](const PendingOpen& open) { return open.tab == session && !session->store(); });
}

void RepositoryTabWorkspace::openPendingNow(RepositoryTabSession* session) {
    for (std::size_t index = 0; index < m_pendingOpens.size(); ++index) {
        if (m_pendingOpens[index].tab == session) {
            // Removes the entry from the vector, so the loop must end here.
            openPending(index);
            return;
        }
    }
}

void RepositoryTabWorkspace::openNextPending() {
    // Drops entries whose tab was closed, or which got a store in another way, such as by being
    // selected.
    std::erase_if(m_pendingOpens, [this](const PendingOpen& open) {
        return !open.tab || !m_tabs.contains(open.tab.data()) || open.tab->store();
    });
    if (m_pendingOpens.empty()) {
        return;
    }
    // The tab in front first: the window shows its pages once it has its store.
    std::optional<std::size_t> next;
    for (std::size_t index = 0; index < m_pendingOpens.size(); ++index) {
        if (m_pendingOpens[index].tab->id() == m_activeID) {
            next = index;
            break;
        }
    }
    // The tabs behind open one after another, once no tab of the window is opening: all at once,
    // their twenty-odd git reads each kept the tab in front from its lists, and the window from
    // a processor, on a small machine. A store's open that ends, or a tab that goes, looks again.
    if (!next && std::none_of(m_tabs.begin(), m_tabs.end(), [](const RepositoryTabSession* tab) {
            return tab->store() && tab->store()->isOpening();
        })) {
        next = 0;
    }
    // Some tab is still opening. The change of its isOpening state starts the timer again, so
    // nothing polls meanwhile.
    if (!next) {
        return;
    }
    openPending(*next);
    // An open refused at once changes nothing that would look again.
    if (!m_pendingOpens.empty()) {
        m_pendingOpenTimer.start();
    }
}

void RepositoryTabWorkspace::openPending(std::size_t index) {
    // Copied, not referenced: the erase below would leave a reference pointing at another entry or
    // past the end.
    const PendingOpen open = m_pendingOpens[index];
    m_pendingOpens.erase(m_pendingOpens.begin() + static_cast<std::ptrdiff_t>(index));
    RepositoryTabSession* tab = open.tab.data();
    if (!tab || tab->store() || !m_tabs.contains(tab) || m_isShutdown) {
        return;
    }
    if (m_activeID == tab->id()) {
        // Does not ask to move the window to the front again; openRepository() did so when it
        // queued the tab.
        activateSession(tab, open.accessURL, true, false);
        return;
    }
    // A tab behind opens its repository all the same, and stays behind.
    ensureStore(tab);
    openTabRepository(tab, open.accessURL);
    announceTabs();
}

bool RepositoryTabWorkspace::presentRepositorySetup(bool initialize) {
    if (m_isShutdown) {
        return false;
    }
    RepositoryTabSession* tab = activeSession();
    // Setup needs a tab with no repository and no running work; otherwise it gets a new tab.
    // selectTab() then makes the store that the request is presented on.
    if (!tab || tab->repositoryPath() ||
        (tab->store() && (tab->store()->isMutating() || tab->store()->isOpening()))) {
        tab = new RepositoryTabSession(QUuid::createUuid(), std::nullopt, this);
        m_tabs.append(tab);
        announceTabs();
    }
    selectTab(tab->id());
    RepositoryStore* store = tab->store();
    if (!store) {
        return false;
    }
    // Offered to nobody again: the request stays with this tab.
    if (initialize) {
        store->presentInitializeRepository(false);
    } else {
        store->presentCloneRepository(false);
    }
    return true;
}

void RepositoryTabWorkspace::selectSession(RepositoryTabSession* session) {
    if (m_activeID != session->id()) {
        // Runs while m_activeID still names the tab being left, because activeSession() looks it
        // up by that id.
        if (RepositoryTabSession* previous = activeSession(); previous && previous->store()) {
            previous->store()->saveNavigationState();
            if (previous->store()->isTabVisible()) {
                previous->store()->assignIsTabVisible(false);
            }
        }
        m_activeID = session->id();
    }
    if (m_launcherStore->isTabVisible()) {
        m_launcherStore->assignIsTabVisible(false);
    }
}

void RepositoryTabWorkspace::activateSession(RepositoryTabSession* session,
                                             const std::optional<QUrl>& accessURL, bool forceOpen,
                                             bool moveToFront) {
    selectSession(session);
    // Read before ensureStore() makes the store. A restored tab selected for the first time thus
    // opens its repository even without forceOpen, while a later selection just shows it.
    const bool hadStore = session->store() != nullptr;
    RepositoryStore& store = ensureStore(session);
    store.setTabVisible(true);
    if (!hadStore || forceOpen) {
        openTabRepository(session, accessURL);
    }
    announceTabs();
    schedulePersist(moveToFront);
}

void RepositoryTabWorkspace::openTabRepository(RepositoryTabSession* session,
                                               const std::optional<QUrl>& accessURL) {
    // The session must already have its store. A repository that is loaded, opening or being
    // changed is left alone, so a forced activation does not reload it.
    RepositoryStore& store = *session->store();
    if (const std::optional<store::RepositoryPath> path = session->repositoryPath();
        path && !store.repositoryInfo() && !store.isOpening() && !store.isMutating()) {
        store.openRepository(*path, accessURL);
    }
}

void RepositoryTabWorkspace::selectTab(const QUuid& id) {
    if (m_isShutdown) {
        return;
    }
    if (RepositoryTabSession* tab = session(id)) {
        activateSession(tab, std::nullopt, false, true);
    }
}

void RepositoryTabWorkspace::selectAdjacentTab(int offset) {
    const RepositoryTabSession* active = activeSession();
    if (m_tabs.size() < 2 || !active) {
        return;
    }
    const qsizetype count = m_tabs.size();
    const qsizetype index = m_tabs.indexOf(active);
    // Wraps at both ends. In C++ the remainder keeps the sign, hence the added count: from index 0
    // of 3 with offset -1, (-1 + 3) % 3 = 2, the last tab; from 2 with offset 1 it gives 0.
    selectTab(m_tabs.at(((index + offset) % count + count) % count)->id());
}

RepositoryStore& RepositoryTabWorkspace::ensureStore(RepositoryTabSession* session) {
    if (session->store()) {
        return *session->store();
    }
    RepositoryStore* store = m_makeStore();
    store->setParent(session);
    // Set before observeStore() and bindSessionToWindow(), which both read the store from the
    // session and return early without one.
    session->m_store = store;
    observeStore(session);
    if (m_window) {
        bindSessionToWindow(session, m_window);
    }
    if (m_started) {
        session->startRefreshTask();
    }
    return *store;
}

void RepositoryTabWorkspace::observeStore(RepositoryTabSession* session) {
    RepositoryStore* store = session->store();
    if (!store) {
        return;
    }
    // A new store has missed the earlier visibility and activity changes, so it is given the
    // current values from the workspace.
    store->setTabVisible(m_activeID == session->id());
    store->setWindowVisible(m_windowIsVisible);
    store->setApplicationActive(m_applicationActive);
    installStoreHandlers(*store);
    QPointer<RepositoryTabSession> weakSession(session);
    store->commandLogWindowOpenHandler = [weakSession] {
        if (!weakSession || !weakSession->store()) {
            return;
        }
        weakSession->m_commandLog->show(*weakSession->store());
    };
    QPointer<RepositoryTabWorkspace> self(this);
    const auto reportRoot = [self, weakSession](StoreProperty property) {
        if ((property != StoreProperty::repositoryInfo &&
             property != StoreProperty::openingRepositoryPath) ||
            !weakSession || !weakSession->store()) {
            return;
        }
        const std::optional<store::RepositoryPath> before = weakSession->m_storePath;
        weakSession->m_storePath = weakSession->store()->shownRepositoryPath();
        // Announces the tabs just when the shown path differs from before, so repeated reports of
        // one repository do not rebuild them.
        if (self && weakSession->m_storePath != before) {
            emit self->tabsChanged();
        }
        // A path that is still opening is enough for the title. The search for duplicates waits
        // until the repository is loaded.
        if (property != StoreProperty::repositoryInfo || !weakSession->store()->repositoryInfo()) {
            return;
        }
        // Copied, because the store may show another path by the time the timer fires.
        const store::RepositoryPath path = *weakSession->m_storePath;
        // After the publication that reported it has reached every other observer.
        QTimer::singleShot(0, self, [self, weakSession, path] {
            if (self && weakSession) {
                self->handleRepositoryPathChange(weakSession, path);
            }
        });
    };
    // Connected before the general relay below: Qt calls slots in the order of connection, so
    // m_storePath is up to date when others hear of the change.
    session->m_observations.push_back(connect(store, &RepositoryStore::changed, this, reportRoot));
    session->m_observations.push_back(
        connect(store, &RepositoryStore::changed, this, [this](StoreProperty property) {
            if (property == StoreProperty::isOpening && !m_pendingOpens.empty()) {
                m_pendingOpenTimer.start();
            }
        }));
    session->m_observations.push_back(
        connect(store, &RepositoryStore::changed, this, &RepositoryTabWorkspace::changed));
    // Picks up what the store already showed before the connections were made.
    reportRoot(StoreProperty::openingRepositoryPath);
    reportRoot(StoreProperty::repositoryInfo);
}

void RepositoryTabWorkspace::handleRepositoryPathChange(RepositoryTabSession* session,
                                                        const store::RepositoryPath& path) {
    if (!m_tabs.contains(session) || m_isShutdown) {
        return;
    }
    // The loaded path can differ from the one asked for, so a tab may turn out to show a
    // repository that is already open elsewhere; that is settled here.
    session->m_requestedPath = path;
    for (RepositoryTabSession* other : m_tabs) {
        // The tab that was there stays and this one closes. The return must follow at once, since
        // closeTab() changes the list this loop walks.
        if (other != session && other->repositoryPath() == path) {
            selectTab(other->id());
            closeTab(session->id());
            schedulePersist(false);
            return;
        }
    }
    RepositoryStore* store = session->store();
    if (store) {
        store->saveNavigationState();
        m_registry.unregisterSession(store);
    }
    // This window leaves the registry for the search, or it would be found as the window that
    // shows the path. It is registered again below if it still has a window.
    m_registry.unregisterWorkspace(this);
    if (m_registry.activateWindowShowing(path)) {
        closeTab(session->id());
    }
    if (m_window) {
        m_registry.registerWorkspace(m_window, this);
        // closeTab() refuses a tab whose store is mutating; such a tab is still in the list and
        // must be bound again.
        if (m_tabs.contains(session)) {
            bindSessionToWindow(session, m_window);
        }
    }
    schedulePersist(false);
}

bool RepositoryTabWorkspace::closeTab(const QUuid& id) {
    RepositoryTabSession* tab = session(id);
    // A running change to the repository is never cut off; the caller gets false and the tab
    // stays.
    if (!tab || (tab->store() && tab->store()->isMutating())) {
        return false;
    }
    const qsizetype index = m_tabs.indexOf(tab);
    std::optional<QUuid> next;
    if (m_activeID == id && m_tabs.size() >= 2) {
        // The right neighbour follows, or the left one for the last tab: of A, B and C, closing B
        // selects C and closing C selects B. Taken before the removal, while the index still
        // holds.
        next = m_tabs.at(index + 1 < m_tabs.size() ? index + 1 : index - 1)->id();
    }
    if (tab->store()) {
        tab->store()->saveNavigationState();
        m_registry.unregisterSession(tab->store());
    }
    tab->close();
    // Removed before the next tab is selected: selectSession() then finds no session under the old
    // id and does not touch the closed store.
    m_tabs.removeAt(index);
    // Deferred, since this may be running inside a call from the tab or its store.
    tab->deleteLater();
    if (next) {
        selectTab(*next);
    } else if (m_activeID == id) {
        m_activeID.reset();
        m_launcherStore->setTabVisible(true);
        startLauncherTask();
    }
    announceTabs();
    schedulePersist(true);
    return true;
}

bool RepositoryTabWorkspace::moveTab(const QUuid& draggedID, const QUuid& targetID,
                                     const QUuid& scopeID) {
    // The scope id is made once for each workspace, so a tab dragged from another window is
    // refused.
    if (m_isShutdown || scopeID != m_dragScopeID || draggedID == targetID) {
        return false;
    }
    RepositoryTabSession* dragged = session(draggedID);
    RepositoryTabSession* target = session(targetID);
    if (!dragged || !target) {
        return false;
    }
    // The dragged tab takes the target's index: in A B C D, A dropped on C gives B C A D.
    m_tabs.move(m_tabs.indexOf(dragged), m_tabs.indexOf(target));
    announceTabs();
    schedulePersist(false);
    return true;
}

void RepositoryTabWorkspace::schedulePersist(bool moveToFront) {
    // Before the start, an empty workspace has not read its saved tabs yet, and saving it would
    // overwrite them with nothing.
    if (!m_persistence || m_isShutdown || (!m_started && m_tabs.isEmpty())) {
        return;
    }
    std::vector<QPointer<RepositoryTabWorkspace>>& pending = pendingSnapshots();
    // A move to the front puts the workspace at the end even if it is already waiting; a plain
    // change keeps its place. If A changes, then B and then A are brought forward, the list goes
    // from A to A B to B A, and A is saved last.
    if (moveToFront || !m_persistPending) {
        std::erase(pending, QPointer(this));
        pending.emplace_back(this);
    }
    m_pendingMoveToFront = m_pendingMoveToFront || moveToFront;
    if (!m_persistPending) {
        m_persistPending = true;
        // Each waiting workspace has a timer of its own, so one that is destroyed does not hold up
        // the rest. The first to fire saves them all, and the others find nothing to do.
        QTimer::singleShot(0, this, [] { persistPendingSnapshots(); });
    }
}

void RepositoryTabWorkspace::persistPendingSnapshots() {
    // Taken out of the shared list first, so that a save scheduled while these are written goes
    // into a fresh list instead of changing the one being walked.
    const std::vector<QPointer<RepositoryTabWorkspace>> pending = std::move(pendingSnapshots());
    pendingSnapshots().clear();
    for (const QPointer<RepositoryTabWorkspace>& workspace : pending) {
        if (workspace && workspace->m_persistPending) {
            const bool moveToFront = workspace->m_pendingMoveToFront;
            workspace->m_persistPending = false;
            workspace->m_pendingMoveToFront = false;
            workspace->persistNow(moveToFront);
        }
    }
}

void RepositoryTabWorkspace::persistSnapshot(bool moveToFront) {
    // Saves the waiting windows first; writing this one ahead of them would change the order of
    // the windows in the document.
    persistPendingSnapshots();
    persistNow(moveToFront);
}

void RepositoryTabWorkspace::persistNow(bool moveToFront) {
    if (!m_persistence || m_isShutdown || (!m_started && m_tabs.isEmpty())) {
        return;
    }
    RepositoryWindowSnapshot snapshot{m_restorationID, {}, m_activeID, std::nullopt};
    if (m_window) {
        // A maximized window keeps the frame it goes back to when it is no longer maximized.
        const bool maximized = m_window->isMaximized();
        const QRect geometry = maximized ? m_window->normalGeometry() : m_window->geometry();
        if (geometry.isValid()) {
            snapshot.frame = RepositoryWindowSnapshot::Frame{geometry, maximized};
        }
    }
    for (RepositoryTabSession* tab : m_tabs) {
        // Tabs without a repository are left out of the snapshot.
        if (const std::optional<store::RepositoryPath>& path = tab->repositoryPath()) {
            snapshot.tabs.append({tab->id(), path->text()});
        }
    }
    // Reading and writing the documents costs the main thread file system work: a window that
    // has not changed since its last save and keeps its place saves nothing.
    if (!moveToFront && m_lastSavedSnapshot == snapshot) {
        return;
    }
    for (RepositoryTabSession* tab : m_tabs) {
        if (tab->store()) {
            tab->store()->saveNavigationState();
        }
    }
    m_persistence->save(snapshot, moveToFront);
    m_lastSavedSnapshot = snapshot;
}

void RepositoryTabWorkspace::applyVisibility() {
    if (m_isShutdown) {
        return;
    }
    for (RepositoryTabSession* tab : m_tabs) {
        if (RepositoryStore* store = tab->store()) {
            store->setWindowVisible(m_windowIsVisible);
            store->setTabVisible(m_activeID == tab->id());
        }
    }
    m_launcherStore->setWindowVisible(m_windowIsVisible);
    // The launcher counts as visible exactly when no tab is active.
    m_launcherStore->setTabVisible(!m_activeID);
}

void RepositoryTabWorkspace::setApplicationActive(bool active) {
    // Kept for stores made later, which observeStore() gives this value.
    m_applicationActive = active;
    m_launcherStore->setApplicationActive(active);
    for (RepositoryTabSession* tab : m_tabs) {
        if (RepositoryStore* store = tab->store()) {
            store->setApplicationActive(active);
        }
    }
}

void RepositoryTabWorkspace::setWindowVisible(bool visible) {
    if (visible != m_windowIsVisible) {
        m_windowIsVisible = visible;
        applyVisibility();
    }
}

void RepositoryTabWorkspace::startLauncherTask() {
    // The task's presence is kept after it ends, so a window emptied a second time does not
    // prepare the launcher again.
    if (!m_started || m_launcherTask) {
        return;
    }
    m_launcherTask.emplace();
    runLauncherTask(m_launcherStore);
}

void RepositoryTabWorkspace::bindSessionToWindow(RepositoryTabSession* session, QWidget* window) {
    if (!session->store()) {
        return;
    }
    session->m_commandLog->setOwnerWindow(window);
    QPointer<RepositoryTabWorkspace> self(this);
    QPointer<RepositoryTabSession> weakSession(session);
    const QUuid id = session->id();
    // The registry gets callbacks that hold weak pointers: one brings this tab forward, the other
    // tells whether it is the active one. Both do nothing or answer false once the workspace is
    // gone.
    m_registry.registerSession(
        window, session->store(),
        [self, weakSession, id] {
            if (self && weakSession) {
                self->selectTab(id);
            }
        },
        [self, id] { return self && self->m_activeID == id; });
}

void RepositoryTabWorkspace::attach(QWidget* window) {
    // Binding the same window again changes nothing. Another window first releases the present
    // one, and a null window does no more than that release.
    if (window == m_window) {
        return;
    }
    if (m_window) {
        detachWindow();
    }
    if (!window || m_isShutdown) {
        return;
    }
    m_window = window;
    m_registry.registerWorkspace(window, this);
    QPointer<RepositoryTabWorkspace> self(this);
    m_registry.registerSession(window, m_launcherStore, {},
                               [self] { return self && !self->m_activeID; });
    for (RepositoryTabSession* tab : m_tabs) {
        // Tabs without a store are skipped by the call and bound later, when ensureStore() makes
        // their store.
        bindSessionToWindow(tab, window);
    }
}

void RepositoryTabWorkspace::detachWindow() {
    m_windowIsVisible = true;
    m_registry.unregisterWorkspace(this);
    m_launcherStore->saveNavigationState();
    m_registry.unregisterSession(m_launcherStore);
    for (RepositoryTabSession* tab : m_tabs) {
        if (RepositoryStore* store = tab->store()) {
            store->saveNavigationState();
            m_registry.unregisterSession(store);
        }
    }
    // Cleared last, after the navigation states are saved and the stores have left the registry.
    m_window = nullptr;
}

void RepositoryTabWorkspace::shutdown() {
    if (m_isShutdown) {
        return;
    }
    // Must come before the flag and before the window is detached: persistNow() does nothing after
    // shutdown and reads the window's frame from m_window.
    persistSnapshot(false);
    // From here on queued timers and store handlers that reach the workspace return early, so
    // closing the tabs cannot open or select another.
    m_isShutdown = true;
    m_pendingOpenTimer.stop();
    m_pendingOpens.clear();
    detachWindow();
    for (RepositoryTabSession* tab : m_tabs) {
        // The sessions are closed but stay in the list; as children of the workspace they are
        // deleted with it.
        tab->close();
    }
    if (m_launcherTask) {
        m_launcherTask->cancel();
        m_launcherTask.reset();
    }
    // Cut first, so that changes made by the launcher store's shutdown are not passed on through
    // this workspace.
    disconnect(m_launcherStore, nullptr, this, nullptr);
    m_launcherStore->externalRepositoryOpenHandler = nullptr;
    m_launcherStore->externalRepositorySetupHandler = nullptr;
    m_launcherStore->shutdown();
}

}  // namespace corvane::windows
