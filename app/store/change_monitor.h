#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "bindings/app_generated.h"
#include "store/refresh_scope.h"

namespace corvane::store {

// The file-system watch of an open repository, as the store drives it. The store marks its own
// status reads so that the watch can tell the index writes they cause from the user's.
class RepositoryChangeMonitor {
  public:
    virtual ~RepositoryChangeMonitor() = default;
    virtual void start() = 0;
    virtual void stop() = 0;

    bool isStatusReadActive = false;
    std::optional<std::chrono::steady_clock::time_point> gitIndexSuppressionDeadline;
};

// Makes the watch of a repository's work tree, git folder and common folder; it hands each batch
// of changes, gathered for `debounce`, to `deliver` on the main thread.
using RepositoryChangeMonitorFactory = std::function<std::unique_ptr<RepositoryChangeMonitor>(
    const bindings::RepositoryInfo& info, std::chrono::milliseconds debounce,
    std::function<void(RepositoryRefreshScope)> deliver)>;

}  // namespace corvane::store
