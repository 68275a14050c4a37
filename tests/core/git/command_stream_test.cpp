/*
 * Checks the streaming of git output: a runner starts a child and hands back a GitCommandStream,
 * which tests read by record, prefix or copy. A stream that ends, fails or is dropped settles its
 * child and adds one entry to the runner's log, newest first. Real git is used to compare content,
 * and small scripts stand in for it where a test needs exact bytes or a git that hangs. Several
 * tests close a scope before they look at the log or the process count, because dropping the
 * stream is what ends the child.
 */
#include "git/command_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/git_stand_in.h"
#include "git/command.h"
#include "git/command_stop.h"
#include "git/status_request.h"
#include "support/large_history.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::command {
namespace {

using command_log::GitCommandOutcome;
using status_request::StatusRequest;
using test::TempDir;
using test::write_script;

// Feeds the whole history to one fast-import process. With no from line, a commit follows the
// previous one on the branch, and with no author line the committer is used.
void build_stream_history(const test::TempRepo& repo, int count) {
    std::string stream;
    for (int i = 1; i <= count; ++i) {
        std::string message =
            "Commit " + std::to_string(i) + "\n\nBody of " + std::to_string(i) + "\n";
        stream += "commit refs/heads/main\n";
        stream += "committer Corvane Test <test@corvane.invalid> " +
                  std::to_string(1700000000 + i) + " +0000\n";
        // The data command needs the exact byte count: for i = 1 the message is 8 + 2 + 9 + 1 = 20
        // bytes, and a wrong count would shift all that follows.
        stream += "data " + std::to_string(message.size()) + "\n" + message + "\n";
    }
    repo.git({"fast-import", "--quiet"}, stream);
}

std::vector<std::string> split_records(const std::string& bytes, char delimiter) {
    std::vector<std::string> records;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find(delimiter, start);
        // The delimiter stays with its record, as read_record returns it. With NUL as the
        // delimiter, a NUL b is cut into a NUL and b; the last piece needs no delimiter.
        end = end == std::string::npos ? bytes.size() : end + 1;
        records.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return records;
}

std::vector<command_log::StoredGitCommandLogEntry> entries(const GitCommandRunner& runner) {
    return runner.log()->snapshot_entries();
}

// The time starts to count when the request is made, so tests call this right where the stream
// starts. The label comes back in the cancellation error.
std::shared_ptr<StatusRequest> short_request(std::chrono::milliseconds timeout) {
    return StatusRequest::with_read_budget(timeout, "git test read", std::chrono::seconds(300));
}

TEST(GitCommandStream, RecordsEqualGitsOwnOnALongHistory) {
    test::TempRepo repo;
    build_stream_history(repo, 5000);
    const std::vector<std::string> args{"log", "-z", "--format=%H%n%an%n%B", "main"};
    auto expected = split_records(repo.git(args), '\0');
    // Without this count, two equally short lists would pass the comparison.
    ASSERT_EQ(expected.size(), 5000u);

    auto runner = GitCommandRunner::default_runner();
    auto stream = runner.stream(command::Initiator::automatic, repo.path(), args, {0});
    ASSERT_TRUE(stream.has_value()) << stream.error().message();
    std::vector<std::string> records;
    {
        auto guard = stream->timeout_guard();
        while (true) {
            std::string record;
            auto n = stream->read_record('\0', record, 1048576);
            ASSERT_TRUE(n.has_value()) << n.error().message();
            // A record's length includes its delimiter, so even an empty record counts 1 and 0 is
            // free to mean the end.
            if (*n == 0) {
                break;
            }
            EXPECT_EQ(*n, record.size());
            records.push_back(std::move(record));
        }
        std::string after;
        EXPECT_EQ(stream->read_record('\0', after, 1048576), 0u);
    }
    EXPECT_EQ(records, expected);
    auto log = entries(runner);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].outcome, GitCommandOutcome::succeeded);
    EXPECT_EQ(log[0].exit_code, 0);
    EXPECT_EQ(log[0].source, "log");
}

TEST(GitCommandStream, DroppingEarlyLeavesNoProcessAndOneEntry) {
    // Long enough that git is still writing when the stream is dropped.
    const std::filesystem::path& repo = test::large_history().path;
    auto runner = GitCommandRunner::default_runner();
    pid_t pid = 0;
    {
        auto stream = runner.stream(command::Initiator::automatic, repo,
                                    {"log", "-z", "--format=%H%n%B", "main"}, {0});
        ASSERT_TRUE(stream.has_value()) << stream.error().message();
        pid = stream->cancellation().child_pid();
        std::string record;
        // value_or(0) turns a read error into a failed check as well; a record in hand proves that
        // git was running.
        ASSERT_GT(stream->read_record('\0', record, 1048576).value_or(0), 0u);
        EXPECT_EQ(active_git_process_count(), 1u);
    }
    EXPECT_EQ(active_git_process_count(), 0u);
    // A wait of zero demands that the destructor has already ended the child when it returns.
    EXPECT_TRUE(test::process_ended(pid, std::chrono::milliseconds(0)));
    EXPECT_TRUE(test::no_children_left());
    auto log = entries(runner);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].outcome, GitCommandOutcome::cancelled);
    EXPECT_EQ(log[0].exit_code, std::nullopt);
}

// A stream that awaits its input starts git at once; git reads exactly what is sent, once, and
// a stream dropped before sending stops the git that still waits for it.
TEST(GitCommandStream, AwaitedInputIsSentOnceAndADroppedStreamStopsItsWaitingGit) {
    test::TempRepo repo;
    auto runner = GitCommandRunner::default_runner();
    auto request = runner.budgeted_request("git test read");
    auto stream = runner.stream_with_permit(command::Initiator::automatic, repo.path(),
                                            {"hash-object", "--stdin"}, {0}, request, true, true);
    ASSERT_TRUE(stream.has_value()) << stream.error().message();
    ASSERT_TRUE(stream->send_input("awaited\n"));
    auto again = stream->send_input("more\n");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message(),
              GitCoreError::io(std::string("the Git command's input was already sent")).message());
    auto read = stream->read_prefix(100);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    // The hash changes with a single byte, so equality shows that git received just the first
    // input and then its end.
    EXPECT_EQ(read->bytes, repo.git({"hash-object", "--stdin"}, "awaited\n"));

    pid_t pid = 0;
    {
        auto waiting =
            runner.stream_with_permit(command::Initiator::automatic, repo.path(),
                                      {"hash-object", "--stdin"}, {0}, request, true, true);
        ASSERT_TRUE(waiting.has_value()) << waiting.error().message();
        pid = waiting->cancellation().child_pid();
    }
    EXPECT_TRUE(test::process_ended(pid, std::chrono::milliseconds(0)));
    EXPECT_TRUE(test::no_children_left());
    auto log = entries(runner);
    ASSERT_EQ(log.size(), 2u);
    // The later stream comes first. Had git merely seen its input close, hash-object would have
    // hashed nothing and succeeded.
    EXPECT_EQ(log[0].outcome, GitCommandOutcome::cancelled);
    EXPECT_EQ(log[1].outcome, GitCommandOutcome::succeeded);
}

// The stop of a dropped stream ends as soon as git's group is gone; it does not wait out the
// escalation.
TEST(GitCommandStream, DroppingDoesNotWaitForTheEscalation) {
    TempDir dir;
    // exec puts yes in the place of the script's shell, so the pid that gets the signal is the
    // endless writer itself.
    const auto script = write_script(dir, "git", "exec yes record\n");
    auto runner = test::runner_for(script);
    auto stream = runner.stream(command::Initiator::automatic, dir.path(), {"log"}, {0});
    ASSERT_TRUE(stream.has_value());
    std::string record;
    ASSERT_GT(stream->read_record('\n', record, 1024).value_or(0), 0u);
    std::optional<GitCommandStream> held(std::move(*stream));
    const auto start = std::chrono::steady_clock::now();
    held.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Waiting for the next step of the escalation would take that much longer than starting
    // and interrupting the same git takes on this machine now.
    EXPECT_LT(elapsed, test::interrupted_run_time(script) + escalation_interval / 2);
    EXPECT_TRUE(test::no_children_left());
}

TEST(GitCommandStream, OverLimitRecordStopsGit) {
    TempDir dir;
    auto runner = test::runner_for(write_script(
        dir, "git", "head -c 65536 /dev/zero | tr '\\0' r\nprintf 'x\\0'\nexec sleep 300\n"));
    const auto start = std::chrono::steady_clock::now();
    // The record is 65536 + 1 + 1 = 65538 bytes with its delimiter. Limit 65538 - 0 takes it
    // whole; limit 65538 - 1 = 65537 is one byte short and fails.
    for (std::size_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        auto stream = runner.stream(command::Initiator::automatic, dir.path(), {"log"}, {0});
        ASSERT_TRUE(stream.has_value());
        const pid_t pid = stream->cancellation().child_pid();
        std::string record;
        auto n = stream->read_record('\0', record, 65538 - extra);
        if (extra == 0) {
            EXPECT_EQ(n, 65538u);
            stream->cancellation().request_termination(TerminationReason::cancelled);
            continue;
        }
        ASSERT_FALSE(n.has_value());
        EXPECT_EQ(n.error(),
                  GitCoreError(GitCoreError::InvalidHistory{"History record exceeds 65537 bytes"}));
        // The stream still exists here, so it was read_record, not the destructor, that stopped
        // git.
        EXPECT_TRUE(test::process_ended(pid, std::chrono::seconds(2)));
    }
    EXPECT_EQ(entries(runner).front().outcome, GitCommandOutcome::truncated);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(GitCommandStream, PausedReaderIsStoppedByTheWatchdog) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "printf 'a\\0'\nexec sleep 300\n"));
    auto stream = runner.stream_requested(command::Initiator::automatic, dir.path(), {"log"}, {0},
                                          short_request(std::chrono::milliseconds(400)));
    ASSERT_TRUE(stream.has_value());
    auto guard = stream->timeout_guard();
    std::string record;
    ASSERT_EQ(stream->read_record('\0', record, 100), 2u);
    // The test makes no call on the stream for 600 ms, past the 400 ms budget, so whatever stops
    // git in this time has to be the watchdog. It acts on a stream while a timeout_guard for it is
    // held.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Git's end closes the pipe, which alone would look like a normal end; the stream reports the
    // time-out instead.
    auto next = stream->read_record('\0', record, 100);
    ASSERT_FALSE(next.has_value());
    EXPECT_TRUE(next.error().is<GitCoreError::CommandTimedOut>()) << next.error().message();
    EXPECT_EQ(entries(runner).front().outcome, GitCommandOutcome::timed_out);
}

TEST(GitCommandStream, TheWatchdogStopsOnlyTheStreamWhoseBudgetRanOut) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "printf 'a\\0'\nexec sleep 300\n"));
    // Budgets start with their requests: the released one ends first, well after its guard
    // went, and the spent one ends last.
    auto released = runner.stream_requested(command::Initiator::automatic, dir.path(), {"log"}, {0},
                                            short_request(std::chrono::seconds(1)));
    ASSERT_TRUE(released.has_value());
    { auto released_guard = released->timeout_guard(); }
    auto lasting = runner.stream_requested(command::Initiator::automatic, dir.path(), {"log"}, {0},
                                           short_request(std::chrono::seconds(300)));
    // At 1.5 s this budget ends after the released one's 1 s, so when this stream is stopped the
    // released one has already passed its own limit without a guard.
    auto spent = runner.stream_requested(command::Initiator::automatic, dir.path(), {"log"}, {0},
                                         short_request(std::chrono::milliseconds(1500)));
    ASSERT_TRUE(lasting.has_value());
    ASSERT_TRUE(spent.has_value());
    // Two guards armed at once.
    auto lasting_guard = lasting->timeout_guard();
    auto spent_guard = spent->timeout_guard();
    std::string record;
    // Taking the script's whole output leaves the pipes empty, so any later readiness means that a
    // git has ended.
    for (GitCommandStream* stream : {&*released, &*lasting, &*spent}) {
        ASSERT_EQ(stream->read_record('\0', record, 100), 2u);
    }
    ASSERT_TRUE(spent->output_ready(std::chrono::seconds(20)));
    auto next = spent->read_record('\0', record, 100);
    ASSERT_FALSE(next.has_value());
    EXPECT_TRUE(next.error().is<GitCoreError::CommandTimedOut>()) << next.error().message();
    // A stopped git would show as ready here too; not being ready means that both scripts still
    // sleep.
    EXPECT_FALSE(lasting->output_ready(std::chrono::milliseconds(0)));
    EXPECT_FALSE(released->output_ready(std::chrono::milliseconds(0)));
}

TEST(GitCommandStream, CancelledRequestStopsTheStream) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "printf 'a\\0'\nexec sleep 300\n"));
    auto request = short_request(std::chrono::seconds(30));
    auto stream =
        runner.stream_requested(command::Initiator::automatic, dir.path(), {"log"}, {0}, request);
    ASSERT_TRUE(stream.has_value());
    std::string record;
    ASSERT_EQ(stream->read_record('\0', record, 100), 2u);
    // The 30 s budget is far from spent, so the cancellation is the sole cause. It is made on the
    // request, and the stream reports it at its next read.
    EXPECT_TRUE(request->cancel());
    auto next = stream->read_record('\0', record, 100);
    ASSERT_FALSE(next.has_value());
    EXPECT_TRUE(next.error().is<GitCoreError::CommandCancelled>()) << next.error().message();
    EXPECT_EQ(entries(runner).front().outcome, GitCommandOutcome::cancelled);

    // A cancelled request stays cancelled: the runner refuses it before git starts, so the log
    // keeps its single entry.
    auto refused =
        runner.stream_requested(command::Initiator::automatic, dir.path(), {"log"}, {0}, request);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), GitCoreError(GitCoreError::CommandCancelled{"git test read"}));
    EXPECT_EQ(entries(runner).size(), 1u);
}

TEST(GitCommandStream, Prefixes) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "head -c 100000 /dev/zero\n"));
    // The stream is local to the lambda, so it is gone and logged by the time the caller looks at
    // the log.
    auto read = [&](std::size_t limit) {
        auto stream = runner.stream(command::Initiator::automatic, dir.path(), {"show"}, {0});
        EXPECT_TRUE(stream.has_value());
        return stream->read_prefix(limit);
    };
    auto zero = read(0);
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().message(),
              "Unable to start Git: stream prefix limit must be greater than zero");

    // A limit equal to the output is not a cut: the stream has to see the end after byte 100000
    // before it can say so.
    auto exact = read(100000);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->bytes.size(), 100000u);
    EXPECT_FALSE(exact->truncated);
    EXPECT_EQ(entries(runner).front().outcome, GitCommandOutcome::succeeded);

    // One byte less, 99999 of 100000, marks both the result and the log entry as truncated.
    auto shorter = read(99999);
    ASSERT_TRUE(shorter.has_value());
    EXPECT_EQ(shorter->bytes.size(), 99999u);
    EXPECT_TRUE(shorter->truncated);
    EXPECT_EQ(entries(runner).front().outcome, GitCommandOutcome::truncated);
}

TEST(GitCommandStream, CopyChecksTheExpectedSize) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "head -c 200000 /dev/zero\n"));
    struct Row {
        std::uint64_t expected;
        std::string error;
        GitCommandOutcome outcome;
    };
    // The log tells how git ended, not whether the copy was good. An expected 199999 is passed by
    // the script's 200000 bytes, so git is stopped; with 200001 git ends normally and the copy
    // comes up one byte short.
    const std::vector<Row> rows = {
        {200000, "", GitCommandOutcome::succeeded},
        {199999, "Invalid in-progress operation: Preview source size changed",
         GitCommandOutcome::cancelled},
        {200001, "Invalid in-progress operation: Preview source is incomplete",
         GitCommandOutcome::succeeded},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        std::uint64_t written = 0;
        {
            auto stream =
                runner.stream(command::Initiator::automatic, dir.path(), {"cat-file"}, {0});
            ASSERT_TRUE(stream.has_value());
            auto copied = stream->copy_to(
                [&](std::string_view bytes) -> std::expected<void, std::error_code> {
                    written += bytes.size();
                    return {};
                },
                row.expected);
            if (row.error.empty()) {
                ASSERT_TRUE(copied.has_value()) << copied.error().message();
                EXPECT_EQ(*copied, 200000u);
            } else {
                ASSERT_FALSE(copied.has_value());
                EXPECT_EQ(copied.error().message(), row.error);
            }
        }
        auto entry = entries(runner).front();
        EXPECT_EQ(entry.outcome, row.outcome);
        EXPECT_EQ(entry.stdout_text, "");
        // The sink is not given more than the expected size, even when git offers more.
        EXPECT_LE(written, row.expected);
    }
}

TEST(GitCommandStream, TryStreamWithoutAFreePermit) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "exec sleep 300\n"));
    // A held stream keeps its permit, so these four use up what try_stream can hand out.
    std::vector<GitCommandStream> held;
    for (int i = 0; i < 4; ++i) {
        auto stream = runner.try_stream(command::Initiator::automatic, dir.path(), {"log"}, {0});
        ASSERT_TRUE(stream.has_value() && stream->has_value());
        held.push_back(std::move(**stream));
    }
    auto none = runner.try_stream(command::Initiator::automatic, dir.path(), {"log"}, {0});
    // No free permit is an empty optional, not an error, and it leaves no process and no log
    // entry.
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(active_git_process_count(), 4u);
    held.clear();
    EXPECT_EQ(active_git_process_count(), 0u);
    EXPECT_EQ(entries(runner).size(), 4u);
}

}  // namespace
}  // namespace corvane::core::command
