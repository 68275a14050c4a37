/*
 * Puts coroutines to sleep until a timer fires or a token is cancelled. Both sources ring the same
 * alarm: the system clock connects a timer to its signal, and a cancellation queues a ring. The
 * sleeper waits on that signal through a queued connection, so it resumes from the event loop and
 * never inside the emit. Waking does not tell which source rang.
 */
#include "store/store_clock.h"

#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <utility>

namespace corvane::store {
namespace {

class SystemClock final : public StoreClock {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    QCoro::Task<> sleepUntil(TimePoint deadline, client::CancellationToken token) override {
        ClockAlarm alarm;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &alarm, &ClockAlarm::rang);
        // Rounded up so that the timer is not set short of the deadline: 1.2 ms left becomes 2 ms,
        // where truncating would give 1 ms. A deadline already past gives a negative value, which
        // is raised to 0 below.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        timer.start(std::max<std::chrono::milliseconds>(remaining, std::chrono::milliseconds(0)));
        QCoro::Task<> sleeping = sleepOnAlarm(alarm, token);
        co_await std::move(sleeping);
    }
};

// The connection's functor owns all a delivery needs: the awaiting frame goes as soon as it is
// resumed, while rings queued before the first delivery are still delivered after it.
class NextRing {
  public:
    explicit NextRing(ClockAlarm& alarm) : m_alarm(&alarm) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> sleeper) {
        auto waiting = std::make_shared<Waiting>();
        waiting->sleeper = sleeper;
        waiting->connection = QObject::connect(
            m_alarm, &ClockAlarm::rang, m_alarm,
            [waiting] {
                // Disconnecting and taking the handle come before the resume, because the resumed
                // coroutine may destroy the alarm. The exchange leaves a null handle behind, so a
                // ring delivered later resumes nothing.
                QObject::disconnect(waiting->connection);
                if (const std::coroutine_handle<> woken = std::exchange(waiting->sleeper, {})) {
                    woken.resume();
                }
            },
            Qt::QueuedConnection);
    }

    void await_resume() const noexcept {}

  private:
    struct Waiting {
        std::coroutine_handle<> sleeper;
        QMetaObject::Connection connection;
    };

    ClockAlarm* m_alarm;
};

}  // namespace

QCoro::Task<> nextRing(ClockAlarm& alarm) {
    co_await NextRing(alarm);
}

void ClockAlarm::ringLater() {
    QMetaObject::invokeMethod(
        this, [this] { emit rang(); }, Qt::QueuedConnection);
}

QCoro::Task<> sleepOnAlarm(ClockAlarm& alarm, client::CancellationToken token) {
    if (token.isCancelled()) {
        co_return;
    }
    // The alarm outlives the handler: the handler is removed before the caller's alarm goes.
    const client::CancellationHandler wakeOnCancel(token, [&alarm] { alarm.ringLater(); });
    QCoro::Task<> ringing = nextRing(alarm);
    co_await std::move(ringing);
}

std::shared_ptr<StoreClock> StoreClock::system() {
    static const std::shared_ptr<StoreClock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace corvane::store
