/*
 * Answers where a folder is open from two lists: workspaces, searched through their tabs, and
 * sessions, one for each registered store. Registering an object again replaces its entry, and a
 * destroyed object leaves a null pointer behind until the next prune, so readers that do not prune
 * test the pointers themselves. A third list orders the windows by use. Signals of the registered
 * stores end in noteGitWork, which reduces them to one signal for the whole application.
 */
#include "windows/repository_window_registry.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

#include "store/repository_store.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window_id.h"

namespace corvane::windows {

// Created on first use and never deleted, so no destructor runs at exit and references to it stay
// valid.
RepositoryWindowRegistry& RepositoryWindowRegistry::shared() {
    static RepositoryWindowRegistry* registry = new RepositoryWindowRegistry();
    return *registry;
}

void RepositoryWindowRegistry::bringForward(QWidget& window) {
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.show();
    window.raise();
    window.activateWindow();
}

void RepositoryWindowRegistry::registerWorkspace(QWidget* window,
                                                 RepositoryTabWorkspace* workspace) {
    // Removing the old entry first keeps one entry per workspace; it matches the raw key, which is
    // only compared and never dereferenced.
    unregisterWorkspace(workspace);
    m_workspaces.push_back({workspace, window, workspace});
    pruneReleasedEntries();
    // A new window goes to the end, behind those already used, while a known one keeps its place.
    if (std::find(m_usedWindows.begin(), m_usedWindows.end(), window) == m_usedWindows.end()) {
        m_usedWindows.emplace_back(window);
    }
}

void RepositoryWindowRegistry::noteWindowUsed(QWidget* window) {
    // Erasing before inserting keeps each window in the list once: with A, B, C listed, using C
    // gives C, A, B.
    std::erase(m_usedWindows, window);
    m_usedWindows.insert(m_usedWindows.begin(), window);
}

QWidget* RepositoryWindowRegistry::windowUsedLast() {
    pruneReleasedEntries();
    for (const QPointer<QWidget>& window : m_usedWindows) {
        // Hidden windows are passed over but keep their rank; null comes back when no listed
        // window is visible.
        if (window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

void RepositoryWindowRegistry::unregisterWorkspace(const RepositoryTabWorkspace* workspace) {
    std::erase_if(m_workspaces,
                  [&](const WorkspaceWindow& entry) { return entry.key == workspace; });
}

void RepositoryWindowRegistry::registerSession(QWidget* window, store::RepositoryStore* store,
                                               std::function<void()> activateTab,
                                               std::function<bool()> isActive) {
    unregisterSession(store);
    m_sessions.push_back({store, window, store, std::move(activateTab), std::move(isActive)});
    pruneReleasedEntries();
    // The unique connection keeps a store that registers twice from calling noteGitWork twice per
    // change.
    connect(store, &store::RepositoryStore::changed, this, &RepositoryWindowRegistry::noteGitWork,
            Qt::UniqueConnection);
    // Queued, so the check runs from the event loop once the store is gone and its null pointer no
    // longer counts as running work.
    connect(store, &QObject::destroyed, this, &RepositoryWindowRegistry::noteGitWork,
            Qt::QueuedConnection);
}

// Emits only when the overall answer flips. If two stores are running and one finishes, the answer
// stays true and nothing is sent; when the second finishes, false is sent once. The new value is
// stored before the signal, so a listener that leads back here does not cause a second one.
void RepositoryWindowRegistry::noteGitWork() {
    const bool running = anyGitWorkRunning();
    if (running != m_gitWorkRunning) {
        m_gitWorkRunning = running;
        emit gitWorkRunningChanged(running);
    }
}

void RepositoryWindowRegistry::unregisterSession(const store::RepositoryStore* store) {
    std::erase_if(m_sessions, [&](const Session& session) { return session.key == store; });
}

void RepositoryWindowRegistry::pruneReleasedEntries() {
    std::erase_if(m_sessions,
                  [](const Session& session) { return !session.window || !session.store; });
    std::erase_if(m_workspaces,
                  [](const WorkspaceWindow& entry) { return !entry.window || !entry.workspace; });
    std::erase_if(m_usedWindows, [](const QPointer<QWidget>& window) { return !window; });
}

bool RepositoryWindowRegistry::activateWindowShowing(const store::RepositoryPath& target) {
    pruneReleasedEntries();
    // Walks a copy, because the calls made on workspaces and tabs may register or unregister
    // entries, which would invalidate iterators into the member list.
    for (const WorkspaceWindow& entry : std::vector(m_workspaces)) {
        if (!entry.workspace) {
            continue;
        }
        RepositoryTabSession* tab = entry.workspace->tabShowing(target);
        if (!tab) {
            continue;
        }
        if (!entry.window) {
            break;
        }
        entry.workspace->selectTab(tab->id());
        bringForward(*entry.window);
        return true;
    }
    // Reached when no tab matched, which covers stores outside any tab, such as a launcher store
    // with an empty activateTab. A store that shows no folder never equals the target.
    for (const Session& session : std::vector(m_sessions)) {
        if (!session.store || session.store->shownRepositoryPath() != target) {
            continue;
        }
        if (!session.window) {
            return false;
        }
        if (session.activateTab) {
            session.activateTab();
        }
        bringForward(*session.window);
        return true;
    }
    return false;
}

// Meant to be called by each store that got the same request: every caller works out the same
// chosen session, and only the store of that session gets true. With A, B and C active and B in
// the active window, A and C get false and B gets true.
bool RepositoryWindowRegistry::claimOpenRequest(const store::RepositoryPath& target,
                                                const store::RepositoryStore* asking) {
    pruneReleasedEntries();
    if (m_routedNotifications.contains(target)) {
        return false;
    }
    // These point into m_sessions, so nothing may register, unregister or prune sessions before
    // the function returns, the isActive callbacks included.
    std::vector<const Session*> candidates;
    for (const Session& session : m_sessions) {
        if (session.isActive && session.isActive()) {
            candidates.push_back(&session);
        }
    }
    if (candidates.empty()) {
        return false;
    }
    const auto first = [&](auto&& test) -> const Session* {
        const auto found = std::find_if(candidates.begin(), candidates.end(), test);
        return found == candidates.end() ? nullptr : *found;
    };
    // The preference runs from the active window, through the application's active window, to a
    // store with no repository open, and last to the session registered first.
    const Session* chosen = first([](const Session* session) {
        return session->window && session->window->isActiveWindow();
    });
    if (!chosen) {
        chosen = first([](const Session* session) {
            return session->window && session->window == QApplication::activeWindow();
        });
    }
    if (!chosen) {
        chosen = first([](const Session* session) {
            return session->store && !session->store->repositoryInfo();
        });
    }
    if (!chosen) {
        chosen = candidates.front();
    }
    if (!chosen->store || chosen->store != asking) {
        return false;
    }
    // The mark lasts until the event loop runs the timer. Until then further askers for this
    // folder are refused, even if opening it has changed which session would be chosen.
    m_routedNotifications.insert(target);
    QTimer::singleShot(0, this, [this, target] { m_routedNotifications.remove(target); });
    return true;
}

bool RepositoryWindowRegistry::containsRepository(const store::RepositoryPath& target) const {
    return containsListedRepository(target.text());
}

bool RepositoryWindowRegistry::containsListedRepository(const QString& path) const {
    // Being const, this cannot prune, so it skips entries with a null window or store itself.
    return std::any_of(m_sessions.begin(), m_sessions.end(), [&](const Session& session) {
        if (!session.window || !session.store) {
            return false;
        }
        const std::optional<store::RepositoryPath>& shown = session.store->shownRepositoryPath();
        return shown && shown->text() == path;
    });
}

// The target is the outer folder and each open folder is tested for lying in it. Both lists are
// searched, since a tab's repositoryPath and a store's shownRepositoryPath are read from different
// objects.
bool RepositoryWindowRegistry::containsRepositoryOrDescendant(const store::RepositoryPath& target) {
    pruneReleasedEntries();
    const auto matches = [&](const std::optional<store::RepositoryPath>& candidate) {
        return candidate && target.contains(*candidate);
    };
    for (const WorkspaceWindow& entry : m_workspaces) {
        if (!entry.workspace) {
            continue;
        }
        for (RepositoryTabSession* tab : entry.workspace->tabs()) {
            if (matches(tab->repositoryPath())) {
                return true;
            }
        }
    }
    return std::any_of(m_sessions.begin(), m_sessions.end(), [&](const Session& session) {
        return session.window && session.store && matches(session.store->shownRepositoryPath());
    });
}

bool RepositoryWindowRegistry::anyGitWorkRunning() const {
    return std::any_of(m_sessions.begin(), m_sessions.end(), [](const Session& session) {
        return session.store && session.store->diagnosticsActivity();
    });
}

void RepositoryWindowRegistry::shutdownAll() {
    // Both loops run over copies and test each pointer again, since saving one entry may remove
    // others.
    for (const WorkspaceWindow& entry : std::vector(m_workspaces)) {
        if (entry.workspace) {
            entry.workspace->persistSnapshot(false);
        }
    }
    for (const Session& session : std::vector(m_sessions)) {
        if (session.store) {
            session.store->saveNavigationState();
        }
    }
}

}  // namespace corvane::windows
