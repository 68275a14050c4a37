/*
 * Checks that cancelling a token stops only the read it was given for. Each read takes a serial
 * from next(), ties its token to that serial with forward(), and does its work inside run(). Stops
 * are handled on cancellationPool(), so the tests wait for that pool before they count them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "client/core_calls.h"
#include "support/eventually.h"

namespace corvane::client {
namespace {

TEST(SessionReadStop, AStopPostedForAnEndedReadNeverReachesTheNextRead) {
    const SessionReadStop readStop;
    std::atomic<int> stopsOfFirst = 0;
    std::atomic<int> stopsOfSecond = 0;

    CancellationToken first;
    const std::uint64_t firstSerial = readStop.next();
    const CancellationHandler firstHandler =
        readStop.forward(first, firstSerial, [&] { ++stopsOfFirst; });
    EXPECT_EQ(readStop.run(firstSerial, first, [] { return 1; }), 1);

    // The second read is running when the first one's stop arrives.
    CancellationToken second;
    const std::uint64_t secondSerial = readStop.next();
    const CancellationHandler secondHandler =
        readStop.forward(second, secondSerial, [&] { ++stopsOfSecond; });
    std::promise<void> release;
    std::atomic<bool> running = false;
    std::thread reading([&] {
        readStop.run(secondSerial, second, [&] {
            running = true;
            // Holds the second read open inside run(), so both cancellations arrive while it is
            // the current one.
            release.get_future().wait();
            return 2;
        });
    });
    ASSERT_TRUE(test::eventually([&] { return running.load(); }));
    first.cancel();
    // Without this wait, a count of zero could merely mean that the stop had not been handled yet.
    cancellationPool().waitForDone();
    EXPECT_EQ(stopsOfFirst, 0);

    // Its own stop reaches it.
    second.cancel();
    cancellationPool().waitForDone();
    EXPECT_EQ(stopsOfSecond, 1);
    // The stop callback only counts, so the read ends by this release, which must come before the
    // join.
    release.set_value();
    reading.join();
}

TEST(SessionReadStop, AReadCancelledBeforeItBeganNeverAsksTheCore) {
    const SessionReadStop readStop;
    CancellationToken token;
    const std::uint64_t serial = readStop.next();
    std::atomic<int> stops = 0;
    const CancellationHandler handler = readStop.forward(token, serial, [&] { ++stops; });
    token.cancel();
    cancellationPool().waitForDone();
    bool asked = false;
    // The assignment would leave a trace had the body run.
    EXPECT_THROW(readStop.run(serial, token, [&] { return asked = true; }), TaskCancelled);
    EXPECT_FALSE(asked);
    EXPECT_EQ(stops, 0);
}

}  // namespace
}  // namespace corvane::client
