#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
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

// Hands back `calls` from a worker thread, all of them before the main thread's next turn.
void handBackFromAWorker(std::vector<std::function<void()>> calls) {
    std::thread worker([&calls] {
        for (std::function<void()>& call : calls) {
            handBackToMainThread(std::move(call));
        }
    });
    worker.join();
}

// Keeps the main thread busy for longer than a turn gives the calls handed back.
void outlastTheTurnsShare() {
    QElapsedTimer spent;
    spent.start();
    while (std::chrono::nanoseconds(spent.nsecsElapsed()) < 2 * handBackTurnShare) {
    }
}

class HandBackToMainThread : public ::testing::Test {
  protected:
    void SetUp() override {
        prepareMainThreadHandBack();
        // Whatever earlier work handed back is taken up first.
        bool drained = false;
        handBackToMainThread([&drained] { drained = true; });
        ASSERT_TRUE(test::waitFor([&] { return drained; }));
        QCoreApplication::sendPostedEvents();
    }

    // A call that notes `name`, and on which thread it ran.
    std::function<void()> noting(std::string name) {
        return [this, name = std::move(name)] {
            const std::lock_guard guard(m_lock);
            m_ran.push_back(name);
            m_threads.push_back(QThread::currentThread());
        };
    }

    std::vector<std::string> ran() {
        const std::lock_guard guard(m_lock);
        return m_ran;
    }

    void expectAllOnTheMainThread() {
        const std::lock_guard guard(m_lock);
        for (QThread* thread : m_threads) {
            EXPECT_EQ(thread, QCoreApplication::instance()->thread());
        }
    }

  private:
    std::mutex m_lock;
    std::vector<std::string> m_ran;
    std::vector<QThread*> m_threads;
};

// The calls that piled up while the main thread was busy run in its next turn, in the order
// they were handed back, unless they outlast the turn's share of them.
TEST_F(HandBackToMainThread, TheWaitingCallsRunInTheNextTurnInOrder) {
    handBackFromAWorker({noting("a"), noting("b"), noting("c")});
    QElapsedTimer turn;
    turn.start();
    // One turn delivers the events posted before it, and only those.
    QCoreApplication::sendPostedEvents();
    if (std::chrono::nanoseconds(turn.nsecsElapsed()) < handBackTurnShare) {
        EXPECT_EQ(ran(), (std::vector<std::string>{"a", "b", "c"}));
    }
    ASSERT_TRUE(test::waitFor([&] { return ran().size() == 3; }));
    EXPECT_EQ(ran(), (std::vector<std::string>{"a", "b", "c"}));
    expectAllOnTheMainThread();
}

// A call that outlasts the turn's share leaves the calls behind it to the next turn; a call
// handed back while a turn's calls run waits for the next turn too.
TEST_F(HandBackToMainThread, ALongCallOrOneHandedBackMeanwhileWaitsForTheNextTurn) {
    const auto slow = noting("slow");
    handBackFromAWorker({[slow] {
                             slow();
                             outlastTheTurnsShare();
                         },
                         noting("after slow")});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran(), (std::vector<std::string>{"slow"}));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran(), (std::vector<std::string>{"slow", "after slow"}));

    const auto handing = noting("handing");
    handBackFromAWorker({[this, handing] {
        handing();
        handBackToMainThread(noting("handed meanwhile"));
    }});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran().back(), "handing");
    ASSERT_TRUE(test::waitFor([&] { return ran().back() == "handed meanwhile"; }));
    expectAllOnTheMainThread();
}

// A call that waits in an event loop of its own, as a modal dialog does, lets that loop run the
// calls behind it; each runs once.
TEST_F(HandBackToMainThread, ACallInAnEventLoopOfItsOwnLetsItRunTheRest) {
    const auto entering = noting("entering");
    const auto leaving = noting("leaving");
    handBackFromAWorker({[entering, leaving] {
                             entering();
                             QCoreApplication::sendPostedEvents();
                             leaving();
                         },
                         noting("b"), noting("c")});
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(test::waitFor([&] { return ran().size() == 4; }));
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
    }
    std::vector<std::string> order = ran();
    ASSERT_EQ(order.size(), 4U);
    EXPECT_EQ(order.front(), "entering");
    // The inner loop may leave "c" to a later turn where the calls outlast their share.
    EXPECT_LT(std::ranges::find(order, "b"), std::ranges::find(order, "c"));
    std::ranges::sort(order);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "entering", "leaving"}));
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
