/*
 * Lets code that waits on a monitor clock be tested without real waiting. callAt queues an action
 * and returns a handle that keeps it alive, and advance steps from deadline to deadline, running
 * what is due inside the caller's own call.
 */
#pragma once

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "monitor/monitor_clock.h"

namespace corvane::test {

// A monitor clock that moves only when the test advances it; its delayed calls run then, in
// the order of their deadlines.
class ManualClock : public monitor::MonitorClock {
  public:
    TimePoint now() const override { return m_now; }

    std::uint64_t wallMilliseconds() const override {
        // Time starts one hour in, so the first wall time is 1'700'003'600'000.
        return 1'700'000'000'000 +
               static_cast<std::uint64_t>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(m_now - TimePoint())
                       .count());
    }

    std::unique_ptr<QObject> callAt(TimePoint deadline, std::function<void()> action) override {
        // Destroying the handle cancels the call, because the queue holds only a weak pointer that
        // then turns null.
        auto handle = std::make_unique<QObject>();
        m_calls.push_back(
            {deadline, m_sequence++, QPointer<QObject>(handle.get()), std::move(action)});
        return handle;
    }

    void advance(std::chrono::milliseconds by) {
        const TimePoint target = m_now + by;
        for (;;) {
            // Repeated on each pass, since the action just run may have destroyed other handles.
            std::erase_if(m_calls, [](const Call& call) { return call.handle.isNull(); });
            auto next =
                std::min_element(m_calls.begin(), m_calls.end(), [](const Call& a, const Call& b) {
                    return a.deadline != b.deadline ? a.deadline < b.deadline
                                                    : a.sequence < b.sequence;
                });
            if (next == m_calls.end() || next->deadline > target) {
                break;
            }
            // A deadline already past must not turn the clock back.
            m_now = std::max(m_now, next->deadline);
            // Moved out and erased first, because the action may queue new calls and so invalidate
            // the iterator.
            std::function<void()> action = std::move(next->action);
            m_calls.erase(next);
            action();
        }
        m_now = target;
    }

  private:
    struct Call {
        TimePoint deadline;
        std::uint64_t sequence;
        QPointer<QObject> handle;
        std::function<void()> action;
    };

    TimePoint m_now = TimePoint() + std::chrono::hours(1);
    std::uint64_t m_sequence = 0;
    std::vector<Call> m_calls;
};

}  // namespace corvane::test
