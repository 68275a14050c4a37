#include "client/git_client.h"

namespace corvane::client {

QCoro::Task<std::uint64_t> GitClient::commandLogRevision() {
    Session session = requireSession();
    QCoro::Task<std::uint64_t> reading =
        runOn(*m_control, [session] { return session->commandLogRevision(); });
    co_return co_await std::move(reading);
}

QCoro::Task<std::pair<std::uint64_t, std::vector<bindings::GitCommandLogEntry>>>
GitClient::commandLog(bool sensitive, std::optional<std::string> expectedRoot) {
    Session session = requireSession();
    using Log = std::pair<std::uint64_t, std::vector<bindings::GitCommandLogEntry>>;
    QCoro::Task<Log> reading = runOn(*m_control, [session, sensitive, expectedRoot] {
        if (expectedRoot && session->info().rootPath != *expectedRoot) {
            throw GitClientStateError();
        }
        // The revision is read first: an entry recorded in between makes the next poll read
        // again rather than miss it.
        const std::uint64_t revision = session->commandLogRevision();
        return Log{revision, sensitive ? session->sensitiveCommandLog() : session->commandLog()};
    });
    co_return co_await std::move(reading);
}

QCoro::Task<> GitClient::clearCommandLog(std::string expectedRoot) {
    Session session = requireSession();
    QCoro::Task<> clearing = runOn(*m_control, [session, expectedRoot] {
        if (session->info().rootPath == expectedRoot) {
            session->clearCommandLog();
        }
    });
    co_await std::move(clearing);
}

QCoro::Task<bindings::GitRuntimeInfo> GitClient::inspectCandidate(std::string gitExecutable) {
    QCoro::Task<bindings::GitRuntimeInfo> inspecting =
        runOn(*m_workers, [inspect = m_options.lifecycle.inspectRuntime, gitExecutable] {
            return inspect(gitExecutable);
        });
    co_return co_await std::move(inspecting);
}

}  // namespace corvane::client
