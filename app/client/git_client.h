#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "client/change_list_item.h"
#include "client/core_calls.h"
#include "client/lifecycle.h"

namespace corvane::client {

// What a staging edit left behind: the fresh status when it could be read. When git changed the
// index but the status read after it failed, the edit is done all the same and `refreshFailure`
// says why the new state is not shown.
struct StatusMutationResult {
    std::optional<bindings::StatusSnapshot> snapshot;
    QString refreshFailure;
};

// The per-tab service between a repository tab's store and the core. It lives on the main
// thread; every core call runs on its pools: open and close steps on a serial queue, reads and
// edits on its workers, and cancel requests on a control pool that never waits behind a long
// call. Results older than the session or runtime they were asked for are dropped.
class GitClient : public QObject {
    Q_OBJECT

  public:
    struct Options {
        // Absent: the core's default git.
        std::optional<std::string> gitExecutable;
        // The askpass helper handed to every session; absent when none is installed.
        std::optional<std::string> askPassHelperPath;
        GitClientLifecycleOperations lifecycle = GitClientLifecycleOperations::standard();
    };

    explicit GitClient(Options options, QObject* parent = nullptr);
    ~GitClient() override;

    QCoro::Task<OpenRepositoryResult> openRepository(QString path, CancellationToken token = {});
    QCoro::Task<RepositoryRefreshResult> refresh(CancellationToken token = {});
    // Drops the open session and any open in progress; their running reads are cancelled.
    void closeRepository();

    // Stages or unstages the rows' files in one core call (one index write), then reads the
    // status.
    QCoro::Task<StatusMutationResult> stage(std::vector<ChangeListItem> items);
    QCoro::Task<StatusMutationResult> unstage(std::vector<ChangeListItem> items);

    bool isOpen() const { return m_session != nullptr; }
    std::uint64_t sessionGeneration() const { return m_sessionGeneration; }

  private:
    using Session = std::shared_ptr<bindings::RepositorySession>;

    QCoro::Task<OpenRepositoryResult> readState(Session session, CancellationToken token);
    QCoro::Task<StatusMutationResult> changeIndex(std::vector<ChangeListItem> items, bool stage);
    Session requireSession() const;
    void cancelStatusOf(const Session& session);
    void clearOpeningState(std::uint64_t generation);

    Options m_options;
    Session m_session;
    Session m_openingSession;
    std::optional<std::uint64_t> m_openingGeneration;
    std::uint64_t m_sessionGeneration = 0;
    std::uint64_t m_runtimeGeneration = 0;
    std::unique_ptr<QThreadPool> m_workers;
    std::unique_ptr<QThreadPool> m_serial;
    std::unique_ptr<QThreadPool> m_control;
};

}  // namespace corvane::client
