#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/git_stand_in.h"
#include "git/command.h"
#include "repository/bootstrap.h"
#include "repository/commit.h"
#include "repository/sync.h"
#include "support/temp_dir.h"

namespace corvane::core::command {
namespace {

using command_log::GitCommandOutcome;
using test::TempDir;
using test::write_script;

// Runs the stand-in with a hook that, when `stop_after` is set, stops git from another thread.
Result<CommandOutput> run_observed(const GitCommandRunner& runner, const TempDir& dir,
                                   std::optional<std::chrono::milliseconds> stop_after,
                                   OutputObserver observer = {}, EnvironmentPairs pairs = {}) {
    std::jthread stopper;
    auto hook = [&](const GitCommandCancellation& cancellation) {
        if (stop_after) {
            stopper = std::jthread([cancellation, delay = *stop_after] {
                std::this_thread::sleep_for(delay);
                cancellation.request_termination(TerminationReason::cancelled);
            });
        }
    };
    return runner.run_observed_configured(command::Initiator::user_action, dir.path(),
                                          {"fetch", "origin"}, std::nullopt, {0}, std::move(pairs),
                                          hook, std::move(observer));
}

TEST(ObservedRun, ChunksReachTheObserverAndTheResult) {
    TempDir dir;
    auto runner = test::runner_for(
        write_script(dir, "git",
                     "printf 'out\\n'\nprintf 'Receiving objects:  45%% (9/20)\\r' >&2\nsleep 0.1\n"
                     "printf 'Receiving objects: 100%% (20/20), done.\\n' >&2\n"));
    std::mutex mutex;
    sync::SyncProgressState progress;
    std::string seen;
    auto result = run_observed(runner, dir, std::nullopt, [&](std::string_view chunk) {
        std::lock_guard lock(mutex);
        seen.append(chunk);
        sync::append_progress_output(progress, chunk, sync::parse_progress_percent);
    });
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->stdout_bytes, "out\n");
    EXPECT_EQ(result->stderr_bytes,
              "Receiving objects:  45% (9/20)\rReceiving objects: 100% (20/20), done.\n");
    EXPECT_EQ(seen.size(), result->stdout_bytes.size() + result->stderr_bytes.size());
    EXPECT_EQ(progress.percent, 100);
    EXPECT_EQ(progress.phase, "Receiving objects");
    auto entry = runner.log()->snapshot_entries().front();
    EXPECT_EQ(entry.outcome, GitCommandOutcome::succeeded);
    EXPECT_EQ(entry.source, "fetch");
}

TEST(ObservedRun, Outcomes) {
    struct Row {
        std::string name;
        std::string script;
        std::optional<std::chrono::milliseconds> stop_after;
        GitCommandOutcome outcome;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"accepted exit after a stop request", "trap 'exit 0' INT\nwhile :; do sleep 0.05; done\n",
         std::chrono::milliseconds(200), GitCommandOutcome::succeeded, ""},
        {"stopped", "exec sleep 300\n", std::chrono::milliseconds(200),
         GitCommandOutcome::cancelled, ""},
        // Only a stop of the run's own is a cancel.
        {"killed by another program", "kill -KILL $$\n", std::nullopt, GitCommandOutcome::failed,
         "Git was stopped by signal 9 (SIGKILL) before it finished. Some of its changes may "
         "already be made."},
        {"crashed", "kill -SEGV $$\n", std::nullopt, GitCommandOutcome::failed,
         "Git was stopped by signal 11 (SIGSEGV) before it finished. Some of its changes may "
         "already be made."},
        {"fatal error",
         "echo 'fatal: could not read from https://me:pw@example.com/x.git' >&2\nexit 128\n",
         std::nullopt, GitCommandOutcome::failed,
         "fatal: could not read from https://***@example.com/x.git"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        auto runner = test::runner_for(write_script(dir, "git", row.script));
        auto result = run_observed(runner, dir, row.stop_after);
        auto entries = runner.log()->snapshot_entries();
        ASSERT_EQ(entries.size(), 1u) << (result ? "" : result.error().message());
        const auto& entry = entries.front();
        EXPECT_EQ(entry.outcome, row.outcome);
        switch (row.outcome) {
            case GitCommandOutcome::succeeded:
                EXPECT_TRUE(result.has_value());
                break;
            case GitCommandOutcome::cancelled:
                ASSERT_FALSE(result.has_value());
                EXPECT_EQ(result.error(),
                          GitCoreError(GitCoreError::CommandCancelled{entry.display_command}));
                break;
            default:
                ASSERT_FALSE(result.has_value());
                EXPECT_EQ(result.error().message(), row.message);
        }
    }
}

TEST(ObservedRun, CommandLineAndEnvironment) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", test::DUMP_SCRIPT));
    ::setenv("APP_SANDBOX_CONTAINER_ID", "corvane", 1);
    ::setenv("GIT_OPTIONAL_LOCKS", "inherited", 1);
    auto sandboxed = test::runner_for(dir / "git");
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
    std::string out;
    auto result = run_observed(sandboxed, dir, std::nullopt,
                               [&](std::string_view chunk) { out.append(chunk); },
                               {{"LANG", "C.UTF-8"}, {"GIT_ASKPASS", "/helper"}});
    ::unsetenv("GIT_OPTIONAL_LOCKS");
    ASSERT_TRUE(result.has_value()) << result.error().message();
    auto view = test::parse_view(out);
    EXPECT_EQ(view.arguments, (std::vector<std::string>{"--no-pager", "-c", "core.fsmonitor=false",
                                                        "fetch", "origin"}));
    EXPECT_EQ(view.env("LANG"), "C.UTF-8");
    EXPECT_EQ(view.env("LC_ALL"), "C");
    EXPECT_EQ(view.env("GIT_ASKPASS"), "/helper");
    EXPECT_EQ(view.env("GIT_LITERAL_PATHSPECS"), "1");
    EXPECT_EQ(view.env("GIT_OPTIONAL_LOCKS"), "inherited");
    EXPECT_EQ(view.env("GIT_TRACE2_EVENT"), std::nullopt);
    EXPECT_EQ(view.session, view.pid);
}

TEST(ObservedRun, OperationCancelledBeforeTheChildWasRegistered) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "exec sleep 300\n"));
    RunningProcessSlot slot;
    std::mutex record_mutex;
    commit::CommitProgressState record;
    record.operation_id = 7;
    record.cancel_requested = true;
    const auto start = std::chrono::steady_clock::now();
    auto result = runner.run_observed_configured(
        command::Initiator::user_action, dir.path(), {"commit", "--file=-"},
        std::string("message\n"), {0}, {},
        register_running_process(slot, record_mutex, record, 7, true), [&](std::string_view chunk) {
            std::lock_guard lock(record_mutex);
            record.output.push(chunk);
        });
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is<GitCoreError::CommandCancelled>());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    {
        std::lock_guard lock(slot.mutex);
        EXPECT_EQ(slot.operation_id, 7u);
        EXPECT_TRUE(slot.cancellation.has_value());
    }
    slot.clear(8);
    EXPECT_TRUE(slot.cancellation.has_value());
    slot.clear(7);
    EXPECT_FALSE(slot.cancellation.has_value());

    // A flag that belongs to another operation of the record does not stop this one.
    auto quick = test::runner_for(write_script(dir, "quick-git", "exit 0\n"));
    record.operation_id = 8;
    EXPECT_TRUE(quick.run_observed_configured(
        command::Initiator::user_action, dir.path(), {"fetch"}, std::nullopt, {0}, {},
        register_running_process(slot, record_mutex, record, 7, true), {}));
}

TEST(ObservedRun, WaitsForAGrandchildUntilCancelled) {
    TempDir dir;
    auto runner = test::runner_for(
        write_script(dir, "git", "sleep 300 &\necho $! > \"$PID_FILE\"\nexit 0\n"));
    const auto start = std::chrono::steady_clock::now();
    auto result = run_observed(runner, dir, std::chrono::milliseconds(500), {},
                               {{"PID_FILE", (dir / "pid").string()}});
    EXPECT_TRUE(result.has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(test::process_ended(std::stoi(test::read_text(dir / "pid"))));
    EXPECT_TRUE(test::no_children_left());
}

}  // namespace
}  // namespace corvane::core::command
