/*
 * Owned coroutines are suspended on a Gate, their owner is kept or destroyed, and the gate is then
 * opened to see which of their code still runs. ownedStep and ownedChain await through whileAlive,
 * while Trace lives outside their frames and records what happened inside. awaitOutcome turns the
 * ending into a value or a stored exception for isTaskCancelled to classify. Tasks start at the
 * call and run up to the gate, so the order in each test is start, decide the owner's fate, open,
 * check.
 */
#include <gtest/gtest.h>

#include <QObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "client/while_alive.h"

namespace corvane::client {
namespace {

// Holds a coroutine until the test lets it go, so that an owner can go while it waits.
class Gate {
  public:
    // g++ copies what is awaited by name: the awaiter it copies only points here.
    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return false; }
        // A gate holds one handle, so only one coroutine may wait at it at a time.
        void await_suspend(std::coroutine_handle<> handle) noexcept { gate->m_waiting = handle; }
        void await_resume() const noexcept {}
    };
    // The & lets only a named gate be awaited, so the pointer in the awaiter never refers to a
    // temporary.
    Awaiter operator co_await() & noexcept { return Awaiter{this}; }
    // Runs the waiting coroutine inside this call, so its effects can be checked on the next line.
    // The handle is cleared first, which lets the same gate be awaited again. A coroutine must be
    // waiting, since a null handle cannot be resumed.
    void open() { std::exchange(m_waiting, nullptr).resume(); }

  private:
    std::coroutine_handle<> m_waiting;
};

QCoro::Task<int> released(Gate& gate, int value) {
    co_await gate;
    co_return value;
}

QCoro::Task<int> failing(Gate& gate) {
    co_await gate;
    throw std::runtime_error("The read failed.");
}

// What an owned coroutine did, and whether its frame has gone.
struct Trace {
    bool resumed = false;
    bool caught = false;
    bool frameGone = false;
};

// A local of the coroutine, so its destructor reports the end of the frame's locals on a return,
// an exception or a destruction while suspended. The Trace must outlive the frame.
struct FrameMark {
    Trace& trace;
    ~FrameMark() { trace.frameGone = true; }
};

QCoro::Task<int> ownedStep(QObject* owner, QCoro::Task<int> task, Trace& trace) {
    const FrameMark mark{trace};
    try {
        WhileAlive<int> waiting = whileAlive(owner, std::move(task));
        const int value = co_await waiting;
        trace.resumed = true;
        co_return value + 1;
    } catch (const std::runtime_error&) {
        trace.caught = true;
        co_return -1;
    }
}

// A step of the same owner that awaits another one.
QCoro::Task<int> ownedChain(QObject* owner, Gate& gate, Trace& outer, Trace& inner) {
    const FrameMark mark{outer};
    // The arguments start from the inside out: released stops at the gate, ownedStep waits for it,
    // and this coroutine waits for ownedStep. One open() therefore drives the whole chain.
    WhileAlive<int> waiting = whileAlive(owner, ownedStep(owner, released(gate, 1), inner));
    const int value = co_await waiting;
    outer.resumed = true;
    co_return value;
}

struct Outcome {
    std::optional<int> value;
    std::exception_ptr failure;
};

QCoro::Task<> awaitOutcome(QCoro::Task<int> task, Outcome& outcome) {
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
}

bool isTaskCancelled(const std::exception_ptr& failure) {
    if (!failure) {
        // A null pointer must not be rethrown; it means that the task has not failed.
        return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const TaskCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(WhileAlive, AnOwnerThatStaysGetsTheValueOrTheError) {
    const auto owner = std::make_unique<QObject>();
    Gate gate;
    Trace trace;
    Outcome outcome;
    QCoro::Task<> awaiting =
        awaitOutcome(ownedStep(owner.get(), released(gate, 41), trace), outcome);
    EXPECT_FALSE(trace.resumed);
    gate.open();
    EXPECT_EQ(outcome.value, 42);
    EXPECT_TRUE(trace.resumed);

    Trace failed;
    Outcome failedOutcome;
    QCoro::Task<> awaitingFailure =
        awaitOutcome(ownedStep(owner.get(), failing(gate), failed), failedOutcome);
    gate.open();
    EXPECT_TRUE(failed.caught);
    EXPECT_EQ(failedOutcome.value, -1);
}

// Nothing of the coroutine runs once its owner is gone, its catch blocks included; whoever
// awaits it sees a cancellation, and its frame goes.
TEST(WhileAlive, AnOwnerGoneEndsTheCoroutineWhereItWaits) {
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case& row : {Case{"value", false}, Case{"error", true}}) {
        SCOPED_TRACE(row.name);
        auto owner = std::make_unique<QObject>();
        Gate gate;
        Trace trace;
        Outcome outcome;
        QCoro::Task<int> step =
            ownedStep(owner.get(), row.fails ? failing(gate) : released(gate, 1), trace);
        QCoro::Task<> awaiting = awaitOutcome(std::move(step), outcome);
        // The owner must go while the step still waits: once the gate opens, the step would run to
        // its end.
        owner.reset();
        gate.open();
        EXPECT_FALSE(trace.resumed);
        EXPECT_FALSE(trace.caught);
        EXPECT_FALSE(outcome.value);
        EXPECT_TRUE(isTaskCancelled(outcome.failure));
        EXPECT_TRUE(trace.frameGone);
    }

    // Started and left: the frame goes all the same.
    auto owner = std::make_unique<QObject>();
    Gate gate;
    Trace trace;
    // The returned task is dropped at the end of this statement, so nobody awaits the step when
    // the gate opens.
    ownedStep(owner.get(), released(gate, 1), trace);
    owner.reset();
    gate.open();
    EXPECT_FALSE(trace.resumed);
    EXPECT_TRUE(trace.frameGone);
}

TEST(WhileAlive, StepsOfAnOwnerGoneEndOneAfterTheOther) {
    auto owner = std::make_unique<QObject>();
    Gate gate;
    Trace outer;
    Trace inner;
    Outcome outcome;
    QCoro::Task<> awaiting = awaitOutcome(ownedChain(owner.get(), gate, outer, inner), outcome);
    owner.reset();
    gate.open();
    EXPECT_FALSE(inner.resumed);
    EXPECT_FALSE(outer.resumed);
    EXPECT_TRUE(isTaskCancelled(outcome.failure));
    EXPECT_TRUE(inner.frameGone);
    EXPECT_TRUE(outer.frameGone);
}

}  // namespace
}  // namespace corvane::client
