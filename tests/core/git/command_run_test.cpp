#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/git_stand_in.h"
#include "git/command.h"
#include "git/command_stop.h"
#include "git/command_stream.h"
#include "git/process_read_limit.h"
#include "git/read_permits.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::command {
namespace {

namespace fs = std::filesystem;
using command_log::GitCommandOutcome;
using test::TempDir;
using test::write_script;

std::string random_bytes(std::size_t size) {
    std::mt19937 engine(42);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (auto& c : bytes) {
        c = static_cast<char>(byte(engine));
    }
    return bytes;
}

// A history of `count` commits, written in one go by fast-import.
void build_history(const test::TempRepo& repo, int count) {
    std::string stream;
    for (int i = 1; i <= count; ++i) {
        std::string message =
            "Commit " + std::to_string(i) + "\n\nBody line of " + std::to_string(i) + "\n";
        std::string content = "content " + std::to_string(i) + "\n";
        stream += "commit refs/heads/main\n";
        stream += "committer Corvane Test <test@corvane.invalid> " +
                  std::to_string(1700000000 + i) + " +0000\n";
        stream += "data " + std::to_string(message.size()) + "\n" + message;
        stream += "M 100644 inline file" + std::to_string(i % 17) + ".txt\n";
        stream += "data " + std::to_string(content.size()) + "\n" + content + "\n";
    }
    repo.git({"fast-import", "--quiet"}, stream);
    repo.git({"reset", "--hard", "--quiet", "main"});
}

GitCommandOutcome last_outcome(const GitCommandRunner& runner) {
    auto entries = runner.log()->snapshot_entries();
    return entries.empty() ? GitCommandOutcome::succeeded : entries.front().outcome;
}

TEST(CaptureRun, OutputIsByteIdenticalToGit) {
    test::TempRepo repo;
    build_history(repo, 2000);
    const std::string blob = random_bytes(3 * 1024 * 1024 + 17);
    repo.write("image.bin", blob);
    repo.commit_all("binary");
    const std::string blob_id = repo.git({"rev-parse", "HEAD:image.bin"});
    auto runner = GitCommandRunner::default_runner();

    auto cat = runner.run(command::Initiator::automatic, repo.path(),
                          {"cat-file", "blob", blob_id.substr(0, 40)}, std::nullopt, true, {0});
    ASSERT_TRUE(cat.has_value()) << cat.error().message();
    EXPECT_TRUE(cat->stdout_bytes == blob);

    auto log = runner.run(command::Initiator::automatic, repo.path(), {"log", "--stat"},
                          std::nullopt, true, {0});
    ASSERT_TRUE(log.has_value()) << log.error().message();
    EXPECT_TRUE(log->stdout_bytes == repo.git({"log", "--stat"}));
    EXPECT_GT(log->stdout_bytes.size(), 200000u);

    auto entries = runner.log()->snapshot_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].source, "log");
    EXPECT_EQ(entries[0].outcome, GitCommandOutcome::succeeded);
    EXPECT_EQ(entries[0].exit_code, 0);
    EXPECT_EQ(entries[0].stdout_bytes, log->stdout_bytes.size());
    EXPECT_EQ(entries[1].stdout_bytes, blob.size());
}

TEST(CaptureRun, StandardOutputLimitBoundary) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "exec head -c \"$SIZE\" /dev/zero\n"));
    auto at_limit = runner.run_with_environment(command::Initiator::user_action, dir.path(),
                                                {"show"}, std::nullopt, false, {0},
                                                {{"SIZE", std::to_string(STDOUT_LIMIT)}});
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error().message();
    EXPECT_EQ(at_limit->stdout_bytes.size(), STDOUT_LIMIT);
    EXPECT_EQ(at_limit->stdout_bytes.find_first_not_of('\0'), std::string::npos);
    EXPECT_EQ(last_outcome(runner), GitCommandOutcome::succeeded);

    auto over = runner.run_with_environment(command::Initiator::user_action, dir.path(), {"show"},
                                            std::nullopt, false, {0},
                                            {{"SIZE", std::to_string(STDOUT_LIMIT + 1)}});
    ASSERT_FALSE(over.has_value());
    auto failed = over.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << over.error().message();
    EXPECT_EQ(failed->message,
              "Git stdout exceeds the 134217728-byte limit; command output is incomplete");
    auto entry = runner.log()->snapshot_entries().front();
    EXPECT_EQ(entry.outcome, GitCommandOutcome::failed);
    EXPECT_EQ(entry.stdout_bytes, STDOUT_LIMIT + 1);
}

struct HangRow {
    std::string name;
    std::string script;
};

// The stand-in writes the pid of a grandchild that holds the output pipe, then either hangs
// itself or exits at once and leaves the grandchild behind.
TEST(CaptureRun, HangingGitTimesOutAndItsGroupIsGone) {
    const std::vector<HangRow> rows = {
        {"git hangs", "sleep 300 &\necho $! > \"$PID_FILE\"\nsleep 300\n"},
        {"grandchild holds the pipe after git exited",
         "sleep 300 &\necho $! > \"$PID_FILE\"\nexit 0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        auto runner = test::runner_for(write_script(dir, "git", row.script));
        const auto pid_file = dir / "grandchild";
        const auto start = std::chrono::steady_clock::now();
        for (bool read_only : {true, false}) {
            RunOptions options(read_only ? Initiator::automatic : Initiator::user_action);
            options.working_directory = dir.path();
            options.arguments = {"fetch"};
            options.read_only = read_only;
            options.timeout_by_subcommand = false;
            options.timeout = std::chrono::milliseconds(500);
            options.environment = {{"PID_FILE", pid_file.string()}};
            auto result = runner.run_configured_request(std::move(options));
            ASSERT_FALSE(result.has_value());
            auto timed_out = result.error().get_if<GitCoreError::CommandTimedOut>();
            ASSERT_NE(timed_out, nullptr) << result.error().message();
            EXPECT_EQ(timed_out->timeout_milliseconds, 500u);
            EXPECT_EQ(last_outcome(runner), GitCommandOutcome::timed_out);
            const pid_t grandchild = std::stoi(test::read_text(pid_file));
            EXPECT_TRUE(test::process_ended(grandchild));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_TRUE(test::no_children_left());
        EXPECT_EQ(active_git_process_count(), 0u);
    }
}

TEST(CaptureRun, ExitStatusEvaluation) {
    struct Row {
        std::string name;
        std::string script;
        std::vector<std::int32_t> accepted;
        bool succeeds;
        std::string message;
        std::optional<std::int32_t> exit_code;
    };
    const std::vector<Row> rows = {
        {"accepted 1", "echo out; echo warn >&2; exit 1\n", {0, 1}, true, "", 1},
        {"rejected 1",
         "echo '  fatal: it broke  ' >&2; exit 1\n",
         {0},
         false,
         "fatal: it broke",
         1},
        {"silent 2", "exit 2\n", {0}, false, "Git exited with status 2", 2},
        {"killed by a signal",
         "kill -SEGV $$\n",
         {0},
         false,
         "Git was stopped by signal 11 (SIGSEGV) before it finished. Some of its changes may "
         "already be made.",
         std::nullopt},
        {"secret in standard error",
         "echo 'fatal: unable to access https://user:hunter2@example.com/r.git' >&2; exit 128\n",
         {0},
         false,
         "fatal: unable to access https://***@example.com/r.git",
         128},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        auto runner = test::runner_for(write_script(dir, "git", row.script));
        auto result = runner.run(command::Initiator::user_action, dir.path(), {"fetch"},
                                 std::nullopt, false, row.accepted);
        auto entry = runner.log()->snapshot_entries().front();
        EXPECT_EQ(entry.exit_code, row.exit_code);
        if (row.succeeds) {
            ASSERT_TRUE(result.has_value()) << result.error().message();
            EXPECT_EQ(result->stdout_bytes, "out\n");
            EXPECT_EQ(result->stderr_bytes, "warn\n");
            EXPECT_EQ(entry.outcome, GitCommandOutcome::succeeded);
            continue;
        }
        ASSERT_FALSE(result.has_value());
        auto failed = result.error().get_if<GitCoreError::CommandFailed>();
        ASSERT_NE(failed, nullptr) << result.error().message();
        EXPECT_EQ(failed->message, row.message);
        EXPECT_EQ(failed->exit_code, row.exit_code);
        EXPECT_EQ(failed->command, entry.display_command);
        EXPECT_EQ(entry.outcome, GitCommandOutcome::failed);
    }
}

TEST(CaptureRun, StandardInput) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "exec cat\n"));
    const std::string big = random_bytes(1024 * 1024);
    auto echoed =
        runner.run(command::Initiator::user_action, dir.path(), {"hash-object"}, big, false, {0});
    ASSERT_TRUE(echoed.has_value());
    EXPECT_TRUE(echoed->stdout_bytes == big);
    auto empty = runner.run(command::Initiator::user_action, dir.path(), {"hash-object"},
                            std::string(), false, {0});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->stdout_bytes, "");
    auto absent = runner.run(command::Initiator::user_action, dir.path(), {"hash-object"},
                             std::nullopt, false, {0});
    ASSERT_TRUE(absent.has_value());
    EXPECT_EQ(absent->stdout_bytes, "");
}

// With the application's standard descriptors closed, the trace channel and the pipes take
// descriptors 0 to 3 themselves; the child must still get each one in its own place.
TEST(CaptureRun, ApplicationWithoutStandardDescriptors) {
    TempDir dir;
    auto runner =
        test::runner_for(write_script(dir, "git", "cat\necho out\necho err >&2\necho trace >&3\n"));
    int saved[3];
    for (int fd = 0; fd < 3; ++fd) {
        saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
        ASSERT_GE(saved[fd], 0);
    }
    for (int fd = 0; fd < 3; ++fd) {
        ::close(fd);
    }
    auto result = runner.run(command::Initiator::automatic, dir.path(), {"hash-object"},
                             std::string("input\n"), true, {0});
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
    }
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->stdout_bytes, "input\nout\n");
    EXPECT_EQ(result->stderr_bytes, "err\n");
}

TEST(CaptureRun, GitsOwnFailureWinsWhenItClosesItsInputEarly) {
    TempDir dir;
    auto runner = test::runner_for(
        write_script(dir, "git", "exec 0<&-\necho 'fatal: bad patch' >&2\nsleep 0.2\nexit 3\n"));
    auto result = runner.run(command::Initiator::user_action, dir.path(), {"apply"},
                             random_bytes(4 * 1024 * 1024), false, {0});
    ASSERT_FALSE(result.has_value());
    auto failed = result.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << result.error().message();
    EXPECT_EQ(failed->message, "fatal: bad patch");
    EXPECT_EQ(failed->exit_code, 3);
    auto entries = runner.log()->snapshot_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].outcome, GitCommandOutcome::failed);
}

TEST(CaptureRun, LongStandardErrorIsBounded) {
    TempDir dir;
    auto runner = test::runner_for(
        write_script(dir, "git", "head -c 20000 /dev/zero | tr '\\0' 'e' >&2\nexit 0\n"));
    auto result =
        runner.run(command::Initiator::user_action, dir.path(), {"gc"}, std::nullopt, false, {0});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->stderr_bytes,
              std::string(8192, 'e') + "\n... 3616 bytes omitted ...\n" + std::string(8192, 'e'));
    EXPECT_EQ(runner.log()->snapshot_entries().front().stderr_bytes, 20000u);
}

TEST(CaptureRun, SpawnFailureIsLogged) {
    TempDir dir;
    auto script = write_script(dir, "git", "exit 0\n");
    auto runner = test::runner_for(script);
    fs::remove(script);
    auto result =
        runner.run(command::Initiator::automatic, dir.path(), {"status"}, std::nullopt, true, {0});
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is<GitCoreError::Io>());
    auto entry = runner.log()->snapshot_entries().front();
    EXPECT_EQ(entry.outcome, GitCommandOutcome::failed);
    EXPECT_EQ(entry.exit_code, std::nullopt);
    EXPECT_NE(entry.stderr_text.find("No such file or directory"), std::string::npos);
    EXPECT_EQ(active_git_process_count(), 0u);
}

// A stop request from another thread: a read ends cancelled even when git then exits 0; a
// mutating run that git finished with an accepted exit stays a success.
TEST(CaptureRun, StopFromAnotherThread) {
    TempDir dir;
    auto runner = test::runner_for(write_script(
        dir, "git", "trap 'exit 0' INT\necho started\nwhile :; do sleep 0.05; done\n"));
    for (bool read_only : {true, false}) {
        SCOPED_TRACE(read_only ? "read-only" : "mutating");
        std::jthread stopper;
        RunOptions options(read_only ? Initiator::automatic : Initiator::user_action);
        options.working_directory = dir.path();
        options.arguments = {"fetch"};
        options.read_only = read_only;
        options.on_spawn = [&](const GitCommandCancellation& cancellation) {
            stopper = std::jthread([cancellation] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                cancellation.request_termination(TerminationReason::cancelled);
            });
        };
        auto result = runner.run_configured_request(std::move(options));
        if (read_only) {
            ASSERT_FALSE(result.has_value());
            EXPECT_TRUE(result.error().is<GitCoreError::CommandCancelled>());
            EXPECT_EQ(last_outcome(runner), GitCommandOutcome::cancelled);
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().message();
            EXPECT_EQ(last_outcome(runner), GitCommandOutcome::succeeded);
        }
    }
}

TEST(CaptureRun, ReadPermitsLimitReadsNotWrites) {
    TempDir dir;
    const auto started = dir / "started";
    auto runner = test::runner_for(
        write_script(dir, "git", "echo x >> \"$STARTED\"\nsleep \"$PAUSE\"\nexit 0\n"));
    auto run = [&](bool read_only, std::string pause, Duration timeout) {
        RunOptions options(read_only ? Initiator::automatic : Initiator::user_action);
        options.working_directory = dir.path();
        options.arguments = {"log"};
        options.read_only = read_only;
        options.timeout_by_subcommand = false;
        options.timeout = timeout;
        options.environment = {{"STARTED", started.string()}, {"PAUSE", std::move(pause)}};
        return runner.run_configured_request(std::move(options));
    };
    // The runner's bound, or the process's where that is smaller (a machine of few processors).
    const std::size_t bound = std::min(ReadConcurrencyLimiter::runner_limit, process_read_limit());
    std::vector<std::jthread> holders;
    for (std::size_t i = 0; i < bound; ++i) {
        holders.emplace_back([&] { EXPECT_TRUE(run(true, "3", std::chrono::seconds(20))); });
    }
    while (test::read_text(started).size() < 2 * bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto waited = run(true, "0", std::chrono::milliseconds(300));
    ASSERT_FALSE(waited.has_value());
    auto timed_out = waited.error().get_if<GitCoreError::CommandTimedOut>();
    ASSERT_NE(timed_out, nullptr) << waited.error().message();
    EXPECT_EQ(timed_out->timeout_milliseconds, 300u);
    auto entry = runner.log()->snapshot_entries().front();
    EXPECT_EQ(entry.outcome, GitCommandOutcome::timed_out);
    EXPECT_EQ(entry.exit_code, std::nullopt);
    EXPECT_EQ(test::read_text(started).size(), 2 * bound);

    EXPECT_TRUE(run(false, "0", std::chrono::seconds(20)));
    EXPECT_EQ(test::read_text(started).size(), 2 * bound + 2);
    holders.clear();
}

// A worker of a pool that is being retired can start a read while the process ends, after the
// function statics are gone: the process's bound must still be there.
TEST(ProcessReadBound, OutlivesTheEndOfTheProcess) {
    EXPECT_EXIT(
        {
            // Registered before the bound exists, so it runs after the bound's own end.
            std::atexit([] {
                const bool taken =
                    ReadConcurrencyLimiter::try_acquire(process_read_limiter()).has_value();
                std::_Exit(taken ? 0 : 3);
            });
            static_cast<void>(process_read_limiter());
            std::exit(1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(CaptureRun, ThousandRunsLeaveNothingBehind) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    auto runner = GitCommandRunner::default_runner();
    ASSERT_TRUE(runner.run(command::Initiator::automatic, repo.path(), {"rev-parse", "HEAD"},
                           std::nullopt, true, {0}));
    const std::size_t descriptors = test::open_descriptor_count();
    const std::size_t threads = test::thread_count();
    for (int i = 0; i < 1000; ++i) {
        const bool read_only = i % 2 == 0;
        auto result =
            runner.run(command::Initiator::automatic, repo.path(), {"rev-parse", "HEAD"},
                       i % 3 == 0 ? std::optional<std::string>("x") : std::nullopt, read_only, {0});
        ASSERT_TRUE(result.has_value()) << result.error().message();
    }
    EXPECT_EQ(test::open_descriptor_count(), descriptors);
    EXPECT_EQ(test::thread_count(), threads);
    EXPECT_TRUE(test::no_children_left());
    EXPECT_EQ(active_git_process_count(), 0u);
    EXPECT_EQ(runner.log()->snapshot_entries().size(), 200u);
}

// Descriptors the application left inheritable never reach git, whichever run starts it.
TEST(CaptureRun, ChildSeesOnlyTheDescriptorsItNeeds) {
    TempDir dir;
    auto runner = test::runner_for(write_script(dir, "git", "ls /proc/$$/fd\n"));
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // High numbers, where the shell keeps nothing of its own.
    ASSERT_EQ(::dup2(ends[0], 300), 300);
    ASSERT_EQ(::dup2(ends[1], 301), 301);
    ::close(ends[0]);
    ::close(ends[1]);
    auto listed = [](const std::string& out) {
        std::vector<int> descriptors;
        std::istringstream lines(out);
        for (int fd = 0; lines >> fd;) {
            descriptors.push_back(fd);
        }
        return descriptors;
    };
    struct Row {
        const char* name;
        std::function<std::string()> run;
        std::vector<int> expected;
    };
    const std::vector<Row> rows = {
        {"mutating capture run",
         [&] {
             return runner
                 .run(command::Initiator::user_action, dir.path(), {"commit"}, std::nullopt, false,
                      {0})
                 ->stdout_bytes;
         },
         {0, 1, 2}},
        {"read with its trace channel",
         [&] {
             return runner
                 .run(command::Initiator::automatic, dir.path(), {"log"}, std::nullopt, true, {0})
                 ->stdout_bytes;
         },
         {0, 1, 2, 3}},
        {"observed run",
         [&] {
             return runner
                 .run_observed_configured(command::Initiator::user_action, dir.path(), {"fetch"},
                                          "", {0}, {}, nullptr, nullptr)
                 ->stdout_bytes;
         },
         {0, 1, 2}},
        {"stream",
         [&] {
             auto stream = runner.stream(command::Initiator::automatic, dir.path(), {"log"}, {0});
             std::string out;
             while (stream->read_record('\n', out, 1024).value_or(0) > 0) {
             }
             return out;
         },
         {0, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto descriptors = listed(row.run());
        // The shell may hold its script open on a descriptor of its own choice above 9.
        std::erase_if(descriptors, [](int fd) { return fd >= 10 && fd < 300; });
        std::ranges::sort(descriptors);
        EXPECT_EQ(descriptors, row.expected);
    }
    ::close(300);
    ::close(301);
}

// A stop of a git that ends at the interrupt is over as soon as its group is gone.
TEST(CaptureRun, CancelOfAGitThatExitsOnInterruptIsQuick) {
    TempDir dir;
    const auto script = write_script(dir, "git", "exec sleep 60\n");
    auto runner = test::runner_for(script);
    const auto cancel = [](const GitCommandCancellation& cancellation) {
        cancellation.request_termination(TerminationReason::cancelled);
    };
    for (bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "observed run" : "capture run");
        const auto start = std::chrono::steady_clock::now();
        Result<CommandOutput> result;
        if (observed) {
            result =
                runner.run_observed_configured(command::Initiator::user_action, dir.path(),
                                               {"fetch"}, std::nullopt, {0}, {}, cancel, nullptr);
        } else {
            RunOptions options(Initiator::user_action);
            options.working_directory = dir.path();
            options.arguments = {"fetch"};
            options.on_spawn = cancel;
            result = runner.run_configured_request(std::move(options));
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().is<GitCoreError::CommandCancelled>())
            << result.error().message();
        // A stop that waited for the next step of the escalation would take that much longer
        // than starting and interrupting the same git takes on this machine now.
        EXPECT_LT(elapsed, test::interrupted_run_time(script) + escalation_interval / 2);
    }
}

// After git has ended, a process it left in the background may hold its pipes only for a short
// grace; git's own result is then returned and the process is left running.
TEST(CaptureRun, BackgroundProcessHoldingThePipesIsLeftAfterAGrace) {
    TempDir dir;
    const auto pid_file = dir / "background";
    auto runner = test::runner_for(write_script(
        dir, "git", "echo done\nsleep 20 &\necho $! > '" + pid_file.string() + "'\nexit 0\n"));
    for (bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "observed run" : "mutating capture run");
        const auto start = std::chrono::steady_clock::now();
        auto result = observed ? runner.run_observed_configured(
                                     command::Initiator::user_action, dir.path(), {"commit"},
                                     std::nullopt, {0}, {}, nullptr, nullptr)
                               : runner.run(command::Initiator::user_action, dir.path(), {"commit"},
                                            std::nullopt, false, {0});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_EQ(result->stdout_bytes, "done\n");
        EXPECT_GE(elapsed, PIPE_GRACE);
        // Well under the sleep, and generous for a loaded machine.
        EXPECT_LT(elapsed, std::chrono::seconds(10));
        EXPECT_EQ(last_outcome(runner), GitCommandOutcome::succeeded);
        const pid_t background = std::stoi(test::read_text(pid_file));
        EXPECT_EQ(::kill(background, 0), 0);
        ::kill(background, SIGKILL);
    }
}

// A working folder that does not exist is told apart from a git that does not exist.
TEST(CaptureRun, MissingWorkingFolderIsNamed) {
    TempDir dir;
    auto runner = GitCommandRunner::default_runner();
    const auto missing = dir / "gone";
    auto result =
        runner.run(command::Initiator::automatic, missing, {"status"}, std::nullopt, true, {0});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "Unable to start Git: the working folder " + missing.string() + " does not exist");
    auto script = write_script(dir, "git", "exit 0\n");
    auto without_git = test::runner_for(script);
    fs::remove(script);
    result = without_git.run(command::Initiator::automatic, dir.path(), {"status"}, std::nullopt,
                             true, {0});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "Unable to start Git: No such file or directory");
}

// An application that leaves SIGPIPE at its default action, as a library user may.
class DefaultBrokenPipeSignal {
  public:
    DefaultBrokenPipeSignal() {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, &m_previous);
    }
    ~DefaultBrokenPipeSignal() { ::sigaction(SIGPIPE, &m_previous, nullptr); }
    DefaultBrokenPipeSignal(const DefaultBrokenPipeSignal&) = delete;
    DefaultBrokenPipeSignal& operator=(const DefaultBrokenPipeSignal&) = delete;

  private:
    struct sigaction m_previous {};
};

TEST(CaptureRun, GitClosingItsInputDoesNotKillTheApplication) {
    DefaultBrokenPipeSignal default_action;
    TempDir dir;
    auto runner = test::runner_for(
        write_script(dir, "git", "exec 0<&-\necho 'fatal: bad input' >&2\nsleep 0.2\nexit 3\n"));
    for (bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "observed run" : "capture run");
        auto input = random_bytes(4 * 1024 * 1024);
        auto result =
            observed ? runner.run_observed_configured(command::Initiator::user_action, dir.path(),
                                                      {"commit"}, input, {0}, {}, nullptr, nullptr)
                     : runner.run(command::Initiator::user_action, dir.path(), {"apply"}, input,
                                  false, {0});
        ASSERT_FALSE(result.has_value());
        auto failed = result.error().get_if<GitCoreError::CommandFailed>();
        ASSERT_NE(failed, nullptr) << result.error().message();
        EXPECT_EQ(failed->message, "fatal: bad input");
    }
}

}  // namespace
}  // namespace corvane::core::command
