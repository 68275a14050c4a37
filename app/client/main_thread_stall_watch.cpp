/*
 * Lets a repeating timer in the application's event loop measure how far its own ticks slip, and
 * records the large slips as performance events.
 */
#include "client/main_thread_stall_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>

#include "client/performance_interval.h"

namespace corvane::client {

namespace {

constexpr int stallWatchInterval = 2;
constexpr std::int64_t reportedStallMicroseconds = 10'000;

}  // namespace

void watchMainThreadStalls() {
    static bool watching = false;
    if (watching || !performanceOutputEnabled() || QCoreApplication::instance() == nullptr) {
        return;
    }
    // Set after the checks, so a call made before the application exists leaves a later one free
    // to start the watch.
    watching = true;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(stallWatchInterval);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [clock] {
        // A tick 15 ms after the last gives 15000 - 2000 = 13000 and is reported; one after 11 ms
        // gives 9000 and is not.
        const std::int64_t late = clock->nsecsElapsed() / 1000 - stallWatchInterval * 1000;
        clock->restart();
        if (late >= reportedStallMicroseconds) {
            performanceEvent("main_thread_stall", late);
        }
    });
    QObject::connect(timer, &QObject::destroyed, [clock] { delete clock; });
    timer->start();
}

}  // namespace corvane::client
