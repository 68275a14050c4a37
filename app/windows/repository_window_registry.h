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
    bool activateWindowShowing(const QString& path);
    // Whether the asking store's window is the one window that opens a broadcast request.
    bool claimOpenRequest(const QString& path, const store::RepositoryStore* asking);
    bool containsRepository(const QString& path) const;
    bool containsRepositoryOrDescendant(const QString& path);
    // Whether any tab of any window runs git work now.
    bool anyGitWorkRunning() const;
    // At termination: every window saves its snapshot, then every store its navigation state.
    void shutdownAll();

    // The canonical path a store shows: its open repository's root, else the one it opens.
    static std::optional<QString> shownPath(const store::RepositoryStore& store);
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
    QSet<QString> m_routedNotifications;
    std::vector<WorkspaceWindow> m_workspaces;
    std::vector<QPointer<QWidget>> m_usedWindows;
    bool m_gitWorkRunning = false;
};

}  // namespace corvane::windows
