#pragma once

#include <QPointer>

#include <functional>
#include <vector>

namespace corvane::store {

class RepositoryStore;

// Knows whether any tab of the application is changing its repository, and runs the work that
// must wait for every change to end (quitting, switching git) once none is.
class RepositoryActivityMonitor {
  public:
    static RepositoryActivityMonitor& shared();

    // Stores are held weakly: a released store leaves by itself.
    void registerStore(RepositoryStore* store);
    bool hasActiveGitWork() const;
    // Runs `handler` now when no git work runs, else once the last mutation ends.
    void runWhenIdle(std::function<void()> handler);
    void runIdleHandlersIfIdle();

  private:
    std::vector<QPointer<RepositoryStore>> m_stores;
    std::vector<std::function<void()>> m_idleHandlers;
};

}  // namespace corvane::store
