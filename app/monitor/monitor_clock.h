#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace corvane::monitor {

// The clocks and timers of the change monitor: the continuous clock of its deadlines, the wall
// clock of its diagnostics and the delayed calls of its debounce. Tests pass a clock of their
// own that moves only when told to, so that they never wait a fixed time.
class MonitorClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~MonitorClock() = default;

    virtual TimePoint now() const;
    virtual std::uint64_t wallMilliseconds() const;
    // Calls `action` on the main thread once `deadline` has come; destroying the answer before
    // that cancels the call.
    virtual std::unique_ptr<QObject> callAt(TimePoint deadline, std::function<void()> action);
};

}  // namespace corvane::monitor
