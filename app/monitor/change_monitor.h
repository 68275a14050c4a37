#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "bindings/app_generated.h"
#include "monitor/refresh_scope.h"

namespace corvane::monitor {

// The file-system watch of an open repository, as the store drives it. The store marks its own
// git work so that the watch can tell the index writes it causes from the user's.
class ChangeMonitor {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~ChangeMonitor() = default;
    // Watches from now on and reports, once the watch is set up, what changed since
    // `changedSince` (a `fileClockNow()`): the start of the read whose status is shown, as what
    // changed after it may be missing from that status.
    virtual void start(std::int64_t changedSince) = 0;
    // Stops watching and forgets everything pending; nothing is delivered after it.
    virtual void stop() = 0;

    virtual bool isStatusReadActive() const = 0;
    virtual void setStatusReadActive(bool active) = 0;
    // Index events are ignored until the deadline, which marks the end of the store's own work.
    virtual void setGitIndexSuppressionDeadline(std::optional<TimePoint> deadline) = 0;
    // The watch's own continuous clock, which its deadlines are read on.
    virtual TimePoint now() const = 0;
};

// The system's coarse real-time clock in nanoseconds: the clock the kernel stamps file times
// with, so that a file changed after a reading of it never shows an earlier time.
std::int64_t fileClockNow();

// Makes the watch of a repository's work tree, git folder and common folder; it hands each batch
// of changes, gathered for `debounce`, to `deliver` on the main thread.
using ChangeMonitorFactory = std::function<std::unique_ptr<ChangeMonitor>(
    const bindings::RepositoryInfo& info, std::chrono::milliseconds debounce,
    std::function<void(RepositoryRefreshScope)> deliver)>;

}  // namespace corvane::monitor
