#include "monitor/repository_activity_monitor.h"

#include <QTimer>

#include <chrono>
#include <utility>

#include "bindings/app_generated.h"

namespace corvane::monitor {

namespace {

constexpr std::chrono::milliseconds pollInterval(100);

// Reads one process-wide atomic counter of the core; it never waits for git or a lock.
bool coreRunsGitWrites() {
    return bindings::activeGitWriteCount() != 0;
}

}  // namespace

RepositoryActivityMonitor::RepositoryActivityMonitor(Probe hasGitProcesses)
    : m_hasGitProcesses(hasGitProcesses ? std::move(hasGitProcesses) : Probe(coreRunsGitWrites)) {
    m_drainTimer.setInterval(pollInterval);
    connect(&m_drainTimer, &QTimer::timeout, this, &RepositoryActivityMonitor::drainIfIdle);
}

RepositoryActivityMonitor& RepositoryActivityMonitor::shared() {
    static RepositoryActivityMonitor* monitor = new RepositoryActivityMonitor();
    return *monitor;
}

void RepositoryActivityMonitor::registerWork(QObject* owner, Probe isRunning) {
    std::erase_if(m_work, [](const Work& work) { return work.owner.isNull(); });
    m_work.push_back({owner, std::move(isRunning)});
}

bool RepositoryActivityMonitor::hasActiveGitWork() const {
    for (const Work& work : m_work) {
        if (work.owner && work.isRunning()) {
            return true;
        }
    }
    return m_hasGitProcesses();
}

void RepositoryActivityMonitor::runWhenIdle(std::function<void()> handler) {
    if (!hasActiveGitWork()) {
        handler();
        return;
    }
    m_idleHandlers.push_back(std::move(handler));
    if (!m_isDraining) {
        m_isDraining = true;
        m_drainTimer.start();
    }
}

void RepositoryActivityMonitor::drainIfIdle() {
    if (hasActiveGitWork()) {
        return;
    }
    m_drainTimer.stop();
    m_isDraining = false;
    runIdleHandlersIfIdle();
}

void RepositoryActivityMonitor::runIdleHandlersIfIdle() {
    if (hasActiveGitWork()) {
        return;
    }
    // Each handler gets a task of its own and runs only if the work is still over by then;
    // otherwise it waits for the next end of the work.
    for (std::function<void()>& handler : std::exchange(m_idleHandlers, {})) {
        QTimer::singleShot(0, this, [this, handler = std::move(handler)]() mutable {
            runWhenIdle(std::move(handler));
        });
    }
}

}  // namespace corvane::monitor
