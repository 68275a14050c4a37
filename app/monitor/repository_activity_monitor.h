#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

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

    // Work of an owner (a store: whether it mutates) counts while the owner exists; a released
    // owner drops out by itself.
    void registerWork(QObject* owner, Probe isRunning);
    bool hasActiveGitWork() const;
    // Runs `handler` now when no git work runs, else once the work has ended.
    void runWhenIdle(std::function<void()> handler);
    void runIdleHandlersIfIdle();

    std::size_t idleHandlerCount() const { return m_idleHandlers.size(); }
    bool isDraining() const { return m_isDraining; }

  private:
    void drainIfIdle();

    struct Work {
        QPointer<QObject> owner;
        Probe isRunning;
    };
    std::vector<Work> m_work;
    std::vector<std::function<void()>> m_idleHandlers;
    Probe m_hasGitProcesses;
    bool m_isDraining = false;
    // Polls while handlers wait. A timer of the monitor's own rather than a sleeping task, so
    // that nothing waits on past the monitor or the end of the program.
    QTimer m_drainTimer;
};

}  // namespace corvane::monitor
