#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/core_calls.h"
#include "client/thread_hand_off.h"
#include "client_fixture.h"

namespace corvane::client::testing {
namespace {

// Longer than a string's inline storage, so that a copy moved out from under another awaiter
// would show as an empty string.
const std::string longValue(200, 'v');

// Two awaiters waiting before the value exists, and one after: each gets the whole value, or
// the error of the making.
TEST(PooledValue, EveryAwaiterGetsTheValueOrTheError) {
    QThreadPool pool;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    const auto value = PooledValue<std::string>::make(pool, [opened] {
        opened.wait();
        return longValue;
    });
    const auto error = PooledValue<std::string>::make(pool, [opened]() -> std::string {
        opened.wait();
        throw std::runtime_error("the making failed");
    });
    auto first = start(value.value());
    auto second = start(value.value());
    auto firstError = start(error.value());
    auto secondError = start(error.value());
    EXPECT_FALSE(first->done);
    gate.set_value();
    for (const auto& running : {first, second}) {
        ASSERT_TRUE(finishes(running));
        ASSERT_FALSE(running->error);
        EXPECT_EQ(*running->value, longValue);
    }
    EXPECT_EQ(test::await(value.value()), longValue);
    for (const auto& running : {firstError, secondError}) {
        ASSERT_TRUE(finishes(running));
        ASSERT_TRUE(running->error);
        EXPECT_THROW(std::rethrow_exception(running->error), std::runtime_error);
    }
}

TEST(PooledValue, AReadyValueAndAPooledCallWithoutOne) {
    const auto ready = PooledValue<std::string>::ready(longValue);
    EXPECT_TRUE(ready.isValid());
    EXPECT_EQ(test::await(ready.value()), longValue);
    EXPECT_EQ(test::await(ready.value()), longValue);

    EXPECT_FALSE(PooledValue<void>().isValid());
    QThreadPool pool;
    bool ran = false;
    const auto done = PooledValue<void>::make(pool, [&ran] { ran = true; });
    awaitDone(done.value());
    EXPECT_TRUE(ran);
}

// Calls handed back from a worker run on the main thread in the order they were handed, one in
// each turn of its event loop: results that piled up while the main thread was busy are not all
// taken up in its next turn.
TEST(HandBackToMainThread, RunsEachCallInATurnOfItsOwnInOrder) {
    prepareMainThreadHandBack();
    // Whatever earlier work handed back is taken up first.
    bool drained = false;
    handBackToMainThread([&drained] { drained = true; });
    ASSERT_TRUE(test::waitFor([&] { return drained; }));

    std::mutex lock;
    std::vector<int> ran;
    std::vector<QThread*> threads;
    std::thread worker([&] {
        for (int index = 0; index < 3; ++index) {
            handBackToMainThread([&, index] {
                const std::lock_guard guard(lock);
                ran.push_back(index);
                threads.push_back(QThread::currentThread());
            });
        }
    });
    worker.join();
    const auto count = [&] {
        const std::lock_guard guard(lock);
        return ran.size();
    };
    for (std::size_t turn = 1; count() < 3; ++turn) {
        ASSERT_LE(turn, 3U);
        // One turn delivers the events posted before it, and only those.
        QCoreApplication::sendPostedEvents();
        EXPECT_LE(count(), turn);
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    for (QThread* thread : threads) {
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    }
}

int threadNiceness() {
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

// Every pool's threads, and the git they start, keep the main thread's weight: threads set lower
// starve beside the machine's other work, however idle the application's own main thread is.
TEST(StartOn, EveryPoolRunsAtTheMainThreadsWeight) {
    const int main = threadNiceness();
    QThreadPool pool;
    EXPECT_EQ(test::await(runOn(pool, [] { return threadNiceness(); })), main);
    EXPECT_EQ(test::await(runOn(*QThreadPool::globalInstance(), [] { return threadNiceness(); })),
              main);
    QFuture<int> future = runInBackground([] { return threadNiceness(); });
    future.waitForFinished();
    EXPECT_EQ(future.result(), main);
    std::promise<int> started;
    startOn(backgroundPool(), [&started] { started.set_value(threadNiceness()); });
    EXPECT_EQ(started.get_future().get(), main);
}

}  // namespace
}  // namespace corvane::client::testing
