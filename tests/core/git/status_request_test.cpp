/*
 * Checks what a status request reports once its time is up or it is cancelled, and what a cancel
 * does to the child processes attached to it. Cancellation is lasting: it outranks a timeout and
 * also reaches a child attached later. The child tests use real sleeping processes, whose end by
 * signal is read back through their handles.
 */
#include "git/status_request.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "git/command.h"
#include "support/session_child.h"

namespace corvane::core::status_request {
namespace {

using namespace std::chrono_literals;

TEST(StatusRequest, ChecksCancellationBeforeTime) {
    // With a limit of zero the time is up from the start, so after the cancel both conditions hold
    // and the error shows which one wins.
    StatusRequest request(0s, "git status");
    EXPECT_EQ(request.check().error(),
              GitCoreError(GitCoreError::CommandTimedOut{"git status", 0}));
    EXPECT_TRUE(request.cancel());
    EXPECT_FALSE(request.cancel());
    EXPECT_EQ(request.check().error(), GitCoreError(GitCoreError::CommandCancelled{"git status"}));
}

TEST(StatusRequest, ReportsItsOwnTimeoutInMilliseconds) {
    // The limit is 1500.999 ms, and the error reports 1500: the fraction is cut, not rounded.
    StatusRequest request(1500ms + 999us, "git log");
    EXPECT_TRUE(request.check().has_value());
    EXPECT_GT(request.remaining(), 1s);
    std::this_thread::sleep_for(1600ms);
    EXPECT_EQ(request.check().error(),
              GitCoreError(GitCoreError::CommandTimedOut{"git log", 1500}));
    EXPECT_EQ(request.remaining(), 0ns);
}

TEST(StatusRequest, ReadBudgetReplacesTheDeadline) {
    auto request = StatusRequest::with_read_budget(200ms, "git diff", 300s);
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(request->check().error(),
              GitCoreError(GitCoreError::CommandTimedOut{"git diff", 200}));
    // Running out is not final: a restart gives the same request a fresh 200 ms.
    request->read_budget()->restart();
    EXPECT_TRUE(request->check().has_value());
}

TEST(StatusRequest, CancelStopsTheChildAttachedLast) {
    StatusRequest request(30s, "git submodule list");
    const pid_t first = test::spawn_session_leader({"sleep", "30"});
    const pid_t second = test::spawn_session_leader({"sleep", "30"});
    const command::GitCommandCancellation first_handle(first);
    const command::GitCommandCancellation second_handle(second);
    request.attach_child(first_handle);
    request.attach_child(second_handle);

    EXPECT_TRUE(request.cancel());
    ASSERT_TRUE(command::wait_exit(second));
    EXPECT_EQ(second_handle.finish(), (command::ChildExit{std::nullopt, SIGINT}));
    EXPECT_FALSE(first_handle.terminated());
    EXPECT_EQ(command::poll_exit(first).value(), std::nullopt);

    // The cancel passed this child over, so the test has to stop it itself.
    first_handle.request_termination(command::TerminationReason::cancelled);
    ASSERT_TRUE(command::wait_exit(first));
    first_handle.finish();
}

TEST(StatusRequest, ChildAttachedAfterCancelIsStoppedAtOnce) {
    StatusRequest request(30s, "git ls-remote");
    request.cancel();
    const pid_t pid = test::spawn_session_leader({"sleep", "30"});
    const command::GitCommandCancellation handle(pid);
    request.attach_child(handle);
    // Checked without waiting, since attaching to a cancelled request must itself ask the child to
    // end.
    EXPECT_TRUE(handle.terminated());
    EXPECT_EQ(handle.reason(), command::TerminationReason::cancelled);
    ASSERT_TRUE(command::wait_exit(pid));
    EXPECT_EQ(handle.finish(), (command::ChildExit{std::nullopt, SIGINT}));
}

}  // namespace
}  // namespace corvane::core::status_request
