#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

#include "client/core_calls.h"

namespace corvane::store {

// Wakes one sleeping task of a clock.
class ClockAlarm : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    // Safe from any thread: the sleeper wakes on its own thread.
    void ringLater();

  signals:
    void rang();
};

// The continuous clock the store's timed work runs on: the periodic refresh and the debounced
// navigation save. Tests drive a clock of their own, so that nothing in them waits for real time.
class StoreClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~StoreClock() = default;
    virtual TimePoint now() const = 0;
    // Resumes once the clock reached `deadline`, or soon after `token` is cancelled; the caller
    // tests the token afterwards.
    virtual QCoro::Task<> sleepUntil(TimePoint deadline, client::CancellationToken token) = 0;

    // The machine's monotonic clock with precise timers.
    static std::shared_ptr<StoreClock> system();
};

// Resumes on a turn after the alarm's next ring. Rings that were queued before that turn (a
// timer's and a cancellation's, the end of a preparation and a shutdown) wake the caller once;
// the later ones find nobody to wake, since the caller's frame may be gone by then.
QCoro::Task<> nextRing(ClockAlarm& alarm);

// Sleeps until `alarm` rings, or at once when `token` is already cancelled; a cancellation while
// sleeping rings the alarm.
QCoro::Task<> sleepOnAlarm(ClockAlarm& alarm, client::CancellationToken token);

}  // namespace corvane::store
