/*
 * Keeps one process-wide list of stores and holds back handlers until no store in it is mutating.
 */
#include "store/activity_monitor.h"

#include <algorithm>
#include <utility>

#include "store/repository_store.h"

namespace corvane::store {

RepositoryActivityMonitor& RepositoryActivityMonitor::shared() {
    static RepositoryActivityMonitor monitor;
    return monitor;
}

void RepositoryActivityMonitor::registerStore(RepositoryStore* store) {
    // Deleted stores leave null pointers behind; they are dropped here, and hasActiveGitWork skips
    // them until then.
    std::erase_if(m_stores, [](const QPointer<RepositoryStore>& entry) { return entry.isNull(); });
    m_stores.emplace_back(store);
}

bool RepositoryActivityMonitor::hasActiveGitWork() const {
    return std::any_of(m_stores.begin(), m_stores.end(), [](const QPointer<RepositoryStore>& store) {
        return store && store->isMutating();
    });
}

// When nothing is mutating, the handler runs before this call returns. Otherwise it stays queued
// until runIdleHandlersIfIdle is called at an idle moment.
void RepositoryActivityMonitor::runWhenIdle(std::function<void()> handler) {
    m_idleHandlers.push_back(std::move(handler));
    runIdleHandlersIfIdle();
}

void RepositoryActivityMonitor::runIdleHandlersIfIdle() {
    if (hasActiveGitWork() || m_idleHandlers.empty()) {
        return;
    }
    // A handler may start a mutation or queue another handler; those wait for the next turn.
    std::vector<std::function<void()>> handlers = std::exchange(m_idleHandlers, {});
    for (std::function<void()>& handler : handlers) {
        handler();
    }
}

}  // namespace corvane::store
