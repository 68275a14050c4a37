#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::monitor {

// Answers for the whole application whether git work runs that must not be interrupted (a
// store's mutation, or a git write the core reports) and holds work back until it has ended.
// Main thread only.
class RepositoryActivityMonitor : public QObject {
    Q_OBJECT

  public:
    using Probe = std::function<bool()>;

    // `hasGitProcesses`: whether the core runs git writes; absent, the core's own count.
    explicit RepositoryActivityMonitor(Probe hasGitProcesses = {});

    static RepositoryActivityMonitor& shared();

    // A store counts while it exists; a released store drops out by itself.
    void registerStore(store::RepositoryStore* store);
    bool hasActiveGitWork() const;
    // Runs `handler` now when no git work runs, else once the work has ended.
    void runWhenIdle(std::function<void()> handler);
    void runIdleHandlersIfIdle();

    std::size_t idleHandlerCount() const { return m_idleHandlers.size(); }
    bool isDraining() const { return m_isDraining; }

  private:
    QCoro::Task<> drainUntilIdle();

    std::vector<QPointer<store::RepositoryStore>> m_stores;
    std::vector<std::function<void()>> m_idleHandlers;
    Probe m_hasGitProcesses;
    bool m_isDraining = false;
};

}  // namespace corvane::monitor
