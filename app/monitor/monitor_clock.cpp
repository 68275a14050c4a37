/*
 * Reads the steady and the wall clock and turns a deadline on the steady one into a single-shot Qt
 * timer, which the caller owns and must keep until it fires.
 */
#include "monitor/monitor_clock.h"

#include <QTimer>

#include <algorithm>

namespace corvane::monitor {

MonitorClock::TimePoint MonitorClock::now() const {
    return std::chrono::steady_clock::now();
}

std::uint64_t MonitorClock::wallMilliseconds() const {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

std::unique_ptr<QObject> MonitorClock::callAt(TimePoint deadline, std::function<void()> action) {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, std::move(action));
    // Rounded up, so that the call never comes before its deadline.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
    // A deadline already past gives 0 instead of a negative interval: the action still runs from
    // the event loop, not inside this call.
    timer->start(std::max(remaining, std::chrono::milliseconds(0)));
    return timer;
}

}  // namespace corvane::monitor
