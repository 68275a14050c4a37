#include "client/launch_open.h"

#include <QThreadPool>

#include "client/core_calls.h"
#include "client/runtime_check.h"
#include "client/thread_hand_off.h"

namespace corvane::client {
namespace {

struct Slot {
    std::mutex mutex;
    std::optional<LaunchOpen::Request> request;
    std::shared_ptr<LaunchOpen::Started> open;
};

Slot& slot() {
    // Never destroyed: the open's threads may still run while the process ends.
    static Slot& kept = *new Slot();
    return kept;
}

// The open and the check, each on a thread of its own; waited for as the program ends.
QThreadPool& launchPool() {
    static QThreadPool& pool = []() -> QThreadPool& {
        QThreadPool& made = makeLastingPool();
        made.setMaxThreadCount(2);
        return made;
    }();
    return pool;
}

}  // namespace

void LaunchOpen::Started::run(const Request& request,
                              const GitClientLifecycleOperations& lifecycle) {
    Session session;
    std::exception_ptr failure;
    try {
        session =
            releasedOffMainThread(lifecycle.openRepository(request.path, request.gitExecutable));
        if (request.askPassHelper) {
            session->configureAskpassHelper(*request.askPassHelper);
        }
    } catch (...) {
        failure = std::current_exception();
        session.reset();
    }
    bool begins = false;
    {
        const std::lock_guard lock(m_mutex);
        begins = !failure && !m_stopped;
    }
    std::optional<std::uint64_t> read;
    if (begins) {
        try {
            read = session->beginStateRead();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    bool stopped = false;
    {
        const std::lock_guard lock(m_mutex);
        m_session = session;
        m_read = read;
        m_openFailure = failure;
        m_opened = true;
        stopped = m_stopped;
    }
    m_changed.notify_all();
    if (!read) {
        return;
    }
    // A stop that came while the read began reaches it here; the read then ends at its start.
    if (stopped) {
        session->cancelStateRead(*read);
    }
    std::optional<OpenRepositoryResult> state;
    try {
        state.emplace(lifecycle.readState(*session, *read));
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_state = std::move(state);
        m_stateFailure = failure;
        m_readEnded = true;
    }
    m_changed.notify_all();
}

void LaunchOpen::Started::stop() {
    Session session;
    std::optional<std::uint64_t> read;
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        session = m_session;
        read = m_read;
    }
    if (session && read) {
        session->cancelStateRead(*read);
    }
}

std::pair<LaunchOpen::Started::Session, std::uint64_t> LaunchOpen::Started::opened() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_opened; });
    if (m_openFailure) {
        std::rethrow_exception(m_openFailure);
    }
    if (!m_read) {
        throw TaskCancelled();
    }
    return {m_session, *m_read};
}

OpenRepositoryResult LaunchOpen::Started::state() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_readEnded; });
    if (m_stateFailure) {
        std::rethrow_exception(m_stateFailure);
    }
    // Taken once, by the one client that took the open.
    return std::move(*m_state);
}

void LaunchOpen::start(Request request) {
    Slot& kept = slot();
    auto open = std::make_shared<Started>();
    {
        const std::lock_guard lock(kept.mutex);
        if (kept.open) {
            return;
        }
        kept.request = request;
        kept.open = open;
    }
    // The check first: the open asks the same git its version, and is answered by this run.
    startOn(launchPool(), [git = request.gitExecutable] {
        try {
            checkedRuntimeInfo(coreRuntimeInfo, git);
        } catch (...) {
            // The store's own check of the same git reports what went wrong.
        }
    });
    startOn(launchPool(), [open, request = std::move(request)] {
        open->run(request, GitClientLifecycleOperations::standard());
    });
}

std::shared_ptr<LaunchOpen::Started> LaunchOpen::take(const Request& request) {
    Slot& kept = slot();
    const std::lock_guard lock(kept.mutex);
    if (!kept.open || kept.request != request) {
        return nullptr;
    }
    kept.request.reset();
    return std::exchange(kept.open, nullptr);
}

void LaunchOpen::drop() {
    Slot& kept = slot();
    std::shared_ptr<Started> open;
    {
        const std::lock_guard lock(kept.mutex);
        kept.request.reset();
        open = std::exchange(kept.open, nullptr);
    }
    if (open) {
        // The stop is a core call, and the state it leaves is freed there too.
        startOn(cancellationPool(), [open = std::move(open)]() mutable {
            open->stop();
            open.reset();
        });
    }
}

}  // namespace corvane::client
