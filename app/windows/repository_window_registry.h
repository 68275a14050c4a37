#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "store/repository_path.h"

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::windows {

class RepositoryTabWorkspace;

// The application's directory of repository windows: which window and tab show a folder, which
// one window takes an open request sent to all, and what every window saves at the end. It holds
// windows, stores and workspaces weakly and forgets the ones that are gone.
class RepositoryWindowRegistry final : public QObject {
    Q_OBJECT

  public:
    static RepositoryWindowRegistry& shared();

    void registerWorkspace(QWidget* window, RepositoryTabWorkspace* workspace);
    void unregisterWorkspace(const RepositoryTabWorkspace* workspace);
    // `activateTab` is empty for a window's launcher store.
    void registerSession(QWidget* window, store::RepositoryStore* store,
                         std::function<void()> activateTab, std::function<bool()> isActive);
    void unregisterSession(const store::RepositoryStore* store);
    void pruneReleasedEntries();

    // The windows in the order they were last used, the one used last first; a window never
    // used yet comes after those used, in the order the windows opened.
    void noteWindowUsed(QWidget* window);
    QWidget* windowUsedLast();

    // Brings forward the window with a tab that shows the folder and selects that tab.
    bool activateWindowShowing(const store::RepositoryPath& path);
    // Whether the asking store's window is the one window that opens a broadcast request.
    bool claimOpenRequest(const store::RepositoryPath& path, const store::RepositoryStore* asking);
    bool containsRepository(const store::RepositoryPath& path) const;
    // By a path of the library or the recent list, which hold their paths in the canonical
    // form: compared as it is.
    bool containsListedRepository(const QString& path) const;
    bool containsRepositoryOrDescendant(const store::RepositoryPath& path);
    // Whether any tab of any window runs git work now.
    bool anyGitWorkRunning() const;
    // At termination: every window saves its snapshot, then every store its navigation state.
    void shutdownAll();

    static void bringForward(QWidget& window);

  signals:
    // Git work started in a tab while none ran, or the last of it ended.
    void gitWorkRunningChanged(bool running);

  private:
    void noteGitWork();

    struct Session {
        const store::RepositoryStore* key;
        QPointer<QWidget> window;
        QPointer<store::RepositoryStore> store;
        std::function<void()> activateTab;
        std::function<bool()> isActive;
    };
    struct WorkspaceWindow {
        const RepositoryTabWorkspace* key;
        QPointer<QWidget> window;
        QPointer<RepositoryTabWorkspace> workspace;
    };

    RepositoryWindowRegistry() = default;

    std::vector<Session> m_sessions;
    QSet<store::RepositoryPath> m_routedNotifications;
    std::vector<WorkspaceWindow> m_workspaces;
    std::vector<QPointer<QWidget>> m_usedWindows;
    bool m_gitWorkRunning = false;
};

}  // namespace corvane::windows
