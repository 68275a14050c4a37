#include <gtest/gtest.h>

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include "client/core_calls.h"
#include "store/store_clock.h"

namespace corvane::store {
namespace {

QCoro::Task<> sleepAndCount(ClockAlarm& alarm, client::CancellationToken token, int& wakes) {
    QCoro::Task<> sleeping = sleepOnAlarm(alarm, token);
    co_await std::move(sleeping);
    ++wakes;
}

// Rings that arrive before the sleeper's turn: a timer's and a cancellation's, the end of a
// launch preparation and a shutdown. The first wakes the sleeper, whose wait is then gone; the
// later ones must find nothing left to wake rather than reach into it.
TEST(ClockAlarm, RingsQueuedInOneTurnWakeTheSleeperOnceAndTouchNothingAfter) {
    struct Case {
        const char* name;
        int rings;
        bool cancelToo;
    };
    for (const Case& c : {Case{"two rings", 2, false}, Case{"three rings", 3, false},
                          Case{"a ring and a cancellation", 1, true}}) {
        SCOPED_TRACE(c.name);
        ClockAlarm alarm;
        client::CancellationToken token;
        int wakes = 0;
        QCoro::Task<> sleeper = sleepAndCount(alarm, token, wakes);
        for (int ring = 0; ring < c.rings; ++ring) {
            emit alarm.rang();
        }
        if (c.cancelToo) {
            token.cancel();
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(wakes, 1);
        EXPECT_TRUE(sleeper.isReady());
        // A ring long after the wake has nobody to wake.
        emit alarm.rang();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(wakes, 1);
    }
}

}  // namespace
}  // namespace corvane::store
