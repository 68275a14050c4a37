/*
 * Runs and removes cancellation handlers, classifies exceptions by rethrowing them, and supplies
 * the long-lived pools for cancel requests and releases. Registration and cancellation take the
 * same mutex, so a handler added during a cancel is neither lost nor run twice. Retired pools are
 * drained as a task on the release pool.
 */
#include "client/core_calls.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>

#include "bindings/app_generated.h"
#include "bindings/call.h"

namespace corvane::client {

void CancellationToken::cancel() {
    std::vector<std::function<void()>> toRun;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled.exchange(true)) {
            return;
        }
        for (auto& [id, handler] : m_state->handlers) {
            toRun.push_back(std::move(handler));
        }
        m_state->handlers.clear();
    }
    // Runs after the lock is released: a handler that adds or removes one on this token would
    // otherwise deadlock on the non-recursive mutex.
    for (auto& handler : toRun) {
        handler();
    }
}

std::uint64_t CancellationToken::addHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled.load()) {
            const std::uint64_t id = m_state->nextId++;
            m_state->handlers.emplace_back(id, std::move(handler));
            return id;
        }
    }
    handler();
    // Stored ids start at 1, so removing 0 later matches nothing.
    return 0;
}

void CancellationToken::removeHandler(std::uint64_t id) {
    std::lock_guard lock(m_state->mutex);
    std::erase_if(m_state->handlers, [id](const auto& entry) { return entry.first == id; });
}

bool isMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

void wipeSecret(std::string& secret) {
    // Volatile keeps the compiler from dropping writes to a string about to be emptied.
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) {
        bytes[i] = 0;
    }
    secret.clear();
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TaskCancelled&) {
        return true;
    } catch (const bindings::CoreCallCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isStoppedCommand(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const bindings::GitError& gitError) {
        return gitError.code == bindings::GitErrorCode::commandCancelled;
    } catch (...) {
        return false;
    }
}

QThreadPool& cancellationPool() {
    static QThreadPool& pool = makeLastingPool();
    return pool;
}

QThreadPool& releasePool() {
    static QThreadPool& pool = makeLastingPool();
    return pool;
}

void retirePools(std::vector<std::unique_ptr<QThreadPool>> pools) {
    startOn(releasePool(), [pools = std::make_shared<decltype(pools)>(std::move(pools))] {
        for (auto& pool : *pools) {
            // Vector order matters: GitClient puts its serial pool first because that pool's tasks
            // still start work on the workers pool, which must outlive them.
            pool->waitForDone();
            pool.reset();
        }
    });
}

}  // namespace corvane::client
