/*
 * Checks how an acquire on a read concurrency limiter ends: with a permit once one is given back,
 * or with an error when a request is cancelled or time runs out. A fixture first takes every
 * permit, so that a further acquire has to wait. Where the test must act during that wait, the
 * acquire runs on a second thread while the test thread releases a permit or cancels. The count of
 * permits in use is compared afterwards, to show that a failed wait neither takes nor loses one.
 */
#include "git/read_permits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "git/status_request.h"
#include "support/test_environment.h"

namespace corvane::core::command {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// These acquires get neither a deadline nor a request, so nothing but a free permit can end them.
// The permits stay taken for as long as `held` keeps them.
struct FullLimiter {
    std::shared_ptr<ReadConcurrencyLimiter> limiter =
        std::make_shared<ReadConcurrencyLimiter>(ReadConcurrencyLimiter::runner_limit);
    std::vector<ReadPermit> held;

    FullLimiter() {
        for (std::size_t index = 0; index < ReadConcurrencyLimiter::runner_limit; ++index) {
            held.push_back(ReadConcurrencyLimiter::acquire(limiter, std::nullopt, nullptr).value());
        }
    }
};

TEST(ReadPermits, FifthWaiterStartsWhenAPermitIsGivenBack) {
    FullLimiter full;
    EXPECT_EQ(full.limiter->in_use(), 4u);
    EXPECT_FALSE(ReadConcurrencyLimiter::try_acquire(full.limiter).has_value());

    auto fifth = std::async(std::launch::async, [&] {
        return ReadConcurrencyLimiter::acquire(full.limiter, std::nullopt, nullptr);
    });
    // The timeout shows that the fifth acquire has not returned while all four permits are out.
    EXPECT_EQ(fifth.wait_for(200ms), std::future_status::timeout);

    // Destroying a permit gives it back. The count then goes from 4 to 3 and back to 4 as the
    // waiter takes the freed one, which `permit` still holds at the last check.
    full.held.pop_back();
    ASSERT_EQ(fifth.wait_for(10s), std::future_status::ready);
    auto permit = fifth.get();
    EXPECT_TRUE(permit.has_value());
    EXPECT_EQ(full.limiter->in_use(), 4u);
}

TEST(ReadPermits, CancelledWaiterLeavesPromptlyWithoutAPermit) {
    FullLimiter full;
    status_request::StatusRequest request(30s, "git log");
    auto waiter = std::async(std::launch::async, [&] {
        return ReadConcurrencyLimiter::acquire(full.limiter, std::nullopt, &request);
    });
    // Gives the other thread time to enter its wait, so that the cancel meets a waiter rather than
    // a request cancelled beforehand.
    std::this_thread::sleep_for(50ms);

    const auto cancelled_at = Clock::now();
    request.cancel();
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    // The request's own limit is 30 seconds, so an end within one second can only come from the
    // cancel.
    EXPECT_LT(Clock::now() - cancelled_at, 1s);
    const auto result = waiter.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GitCoreError(GitCoreError::CommandCancelled{"git log"}));
    EXPECT_EQ(full.limiter->in_use(), 4u);
}

TEST(ReadPermits, WaitsEndAtTheirTimeLimit) {
    struct Row {
        const char* name;
        bool full;
        // Counted from the start of the acquire; a negative value is a deadline already passed,
        // which must fail even with all permits free.
        std::optional<std::chrono::milliseconds> deadline_in;
        std::optional<std::chrono::milliseconds> request_timeout;
        // A bare deadline has no command to name, so its error carries an empty text and 0; a
        // request's error carries its command and its limit in milliseconds.
        GitCoreError expected;
        std::chrono::milliseconds at_least;
    };
    const std::vector<Row> rows = {
        {"deadline while waiting", true, 300ms, std::nullopt, GitCoreError::CommandTimedOut{"", 0},
         300ms},
        {"passed deadline with a free permit", false, -1ms, std::nullopt,
         GitCoreError::CommandTimedOut{"", 0}, 0ms},
        {"request running out while waiting", true, std::nullopt, 300ms,
         GitCoreError::CommandTimedOut{"git status", 300}, 300ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<FullLimiter> full;
        auto limiter = std::make_shared<ReadConcurrencyLimiter>(4);
        if (row.full) {
            full.emplace();
            limiter = full->limiter;
        }
        std::optional<status_request::StatusRequest> request;
        if (row.request_timeout) {
            request.emplace(*row.request_timeout, "git status");
        }
        const auto start = Clock::now();
        std::optional<Clock::time_point> deadline;
        if (row.deadline_in) {
            deadline = start + *row.deadline_in;
        }
        const auto result =
            ReadConcurrencyLimiter::acquire(limiter, deadline, request ? &*request : nullptr);
        const auto waited = Clock::now() - start;
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), row.expected);
        EXPECT_GE(waited, row.at_least);
        EXPECT_LT(waited, row.at_least + 2s);
        EXPECT_EQ(limiter->in_use(), row.full ? 4u : 0u);
    }
}

TEST(ReadPermitsDeathTest, ZeroLimitIsAProgrammingError) {
    // This style starts the test program afresh for the dying statement instead of going on from a
    // fork, which is unreliable once a process has several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying copy of the test program made a home folder of its own; it cannot clean up.
    EXPECT_DEATH(
        {
            std::filesystem::remove_all(test::test_home());
            ReadConcurrencyLimiter(0);
        },
        "read concurrency limit must be greater than zero");
}

}  // namespace
}  // namespace corvane::core::command
