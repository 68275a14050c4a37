#include "store/store_clock.h"

#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>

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
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        timer.start(std::max<std::chrono::milliseconds>(remaining, std::chrono::milliseconds(0)));
        QCoro::Task<> sleeping = sleepOnAlarm(alarm, token);
        co_await std::move(sleeping);
    }
};

}  // namespace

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
    co_await qCoro(&alarm, &ClockAlarm::rang);
}

std::shared_ptr<StoreClock> StoreClock::system() {
    static const std::shared_ptr<StoreClock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace corvane::store
