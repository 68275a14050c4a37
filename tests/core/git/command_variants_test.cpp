/*
 * Checks how the command runner starts git for status reads, requested runs and runs with an
 * explicit time-out, and which error comes back when a run is refused, cancelled or out of time.
 * Most tests write a small shell script named git into a temporary directory and point a runner at
 * it, so what the script prints or how long it sleeps decides the result; the others use the
 * default runner in a temporary repository. A request carries one time limit and one cancel flag
 * into its runs, and the runner's log shows whether a process was started. The last test holds
 * every read permit of the process to see which runs wait.
 */
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/git_stand_in.h"
#include "git/command.h"
#include "git/process_read_limit.h"
#include "git/status_request.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::command {
namespace {

namespace fs = std::filesystem;
using command_log::GitCommandOutcome;
using status_request::StatusRequest;
using test::TempDir;

// The label appears in the errors of runs refused before git starts; a run cancelled after its
// start is named by its logged command line instead. The limit already counts down before the
// first run.
std::shared_ptr<StatusRequest> request_of(std::chrono::milliseconds timeout) {
    return std::make_shared<StatusRequest>(timeout, "git status read");
}

// The script reports the arguments and environment it was started with, and parse_view turns that
// output back into values. Arguments are compared as whole lists, so an added, dropped or
// reordered option fails the row.
TEST(RunnerVariants, StatusReadCommandLines) {
    TempDir dir;
    auto runner = test::runner_for(test::write_script(dir, "git", test::DUMP_SCRIPT));
    const std::vector<std::string> status{"status", "--porcelain=v2", "--branch", "-z",
                                          "--untracked-files=all"};
    struct Row {
        std::string name;
        std::function<Result<CommandOutput>(const std::shared_ptr<StatusRequest>&)> run;
        std::vector<std::string> arguments;
        // An empty optional expects the run to have no GIT_INDEX_FILE, which makes git use the
        // repository's own index.
        std::optional<std::string> index;
        std::optional<std::string> optional_locks;
    };
    // No read runs a monitor hook that the repository names, and no copy keeps an untracked cache.
    std::vector<std::string> preloaded{"--no-pager",
                                       "-c",
                                       "core.fsmonitor=false",
                                       "-c",
                                       "core.preloadIndex=false",
                                       "-c",
                                       "core.splitIndex=false",
                                       "-c",
                                       "index.sparse=false",
                                       "-c",
                                       "core.untrackedCache=false"};
    // The status arguments go last because git takes -c and its other global options only in front
    // of the subcommand.
    preloaded.insert(preloaded.end(), status.begin(), status.end());
    // Differs from the preloaded list only in leaving out core.preloadIndex=false: a refresh run
    // does not override that setting.
    std::vector<std::string> private_index{
        "--no-pager",         "-c", "core.fsmonitor=false",     "-c", "core.splitIndex=false", "-c",
        "index.sparse=false", "-c", "core.untrackedCache=false"};
    private_index.insert(private_index.end(), status.begin(), status.end());
    // On the repository's own index the run must not take the index lock just to save refreshed
    // stat data, hence --no-optional-locks. The index format settings are not overridden here, as
    // there is no copy they could apply to.
    std::vector<std::string> plain{"--no-pager", "--no-optional-locks", "-c",
                                   "core.fsmonitor=false"};
    plain.insert(plain.end(), status.begin(), status.end());
    const std::vector<Row> rows = {
        {"status on the repository's index",
         [&](auto& request) {
             // The mode is stat_preloaded, yet the plain list is expected: without a private index
             // path the mode adds no options.
             return runner.run_status_preloaded(request, dir.path(), std::nullopt,
                                                PrivateIndexMode::stat_preloaded, false);
         },
         plain, std::nullopt, "0"},
        {"status on a private index",
         [&](auto& request) {
             // Optional locks are "1" for both private copies, so git may write the refreshed
             // index back. It writes to the copy, and the repository's index stays unlocked.
             return runner.run_status_preloaded(request, dir.path(), dir / "index",
                                                PrivateIndexMode::refresh, false);
         },
         private_index, (dir / "index").string(), "1"},
        {"status on a preloaded private index",
         [&](auto& request) {
             return runner.run_status_preloaded(request, dir.path(), dir / "index",
                                                PrivateIndexMode::stat_preloaded, false);
         },
         preloaded, (dir / "index").string(), "1"},
        {"stat probe",
         [&](auto& request) {
             // The probe names a private index too but only looks, so its optional locks stay "0".
             // The path follows "--", which keeps git from reading it as an option or revision,
             // and the space in it shows that it arrives as one argument, with no shell splitting
             // it.
             return runner.run_status_probe(request, dir.path(), dir / "index", "a b.txt");
         },
         {"--no-pager", "--no-optional-locks", "-c", "core.fsmonitor=false", "-c",
          "core.preloadIndex=false", "diff-files", "--raw", "-z", "--no-renames", "--", "a b.txt"},
         (dir / "index").string(),
         "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = row.run(request_of(std::chrono::seconds(20)));
        ASSERT_TRUE(result.has_value()) << result.error().message();
        auto view = test::parse_view(result->stdout_bytes);
        EXPECT_EQ(view.arguments, row.arguments);
        EXPECT_EQ(view.env("GIT_INDEX_FILE"), row.index);
        // The script does not act on --no-optional-locks as git would, so the "0" has to come from
        // the environment the runner passes.
        EXPECT_EQ(view.env("GIT_OPTIONAL_LOCKS"), row.optional_locks);
        EXPECT_EQ(view.env("GIT_TRACE2_EVENT"), "3");
    }
}

TEST(RunnerVariants, RequestRefusedBeforeTheStart) {
    TempDir dir;
    // The script's only effect is to create this file, so its absence at the end proves that
    // neither run got as far as starting a process.
    const auto marker = dir / "started";
    auto runner =
        test::runner_for(test::write_script(dir, "git", "touch '" + marker.string() + "'\n"));
    auto cancelled = request_of(std::chrono::seconds(20));
    cancelled->cancel();
    auto refused = runner.run_status_read(cancelled, dir.path(), {"status"}, {0});
    EXPECT_EQ(refused.error(), GitCoreError(GitCoreError::CommandCancelled{"git status read"}));

    auto expired = request_of(std::chrono::milliseconds(50));
    // 100 ms of sleep outlasts the 50 ms limit, so the request has expired before the runner sees
    // it. The error still reports the 50 ms it was given, not the time that passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto late = runner.run_requested(command::Initiator::user_action, expired, dir.path(),
                                     {"apply"}, std::string(), false, {0});
    EXPECT_EQ(late.error(), GitCoreError(GitCoreError::CommandTimedOut{"git status read", 50}));

    EXPECT_FALSE(fs::exists(marker));
    // A refused run leaves no log entry; the log holds started commands only.
    EXPECT_TRUE(runner.log()->snapshot_entries().empty());
}

// A run on what earlier runs left of their request's time reports the request's whole time-out:
// that is what the user waited, not the few milliseconds left to the last run.
TEST(RunnerVariants, ARunOutOfItsRequestsTimeReportsTheWholeTimeOut) {
    TempDir dir;
    // The loop leaves the last argument in "last", so {"log", "0.3"} sleeps 0.3 seconds. With exec
    // the sleep takes the place of the shell, and stopping the process stops the sleep itself.
    auto runner = test::runner_for(
        test::write_script(dir, "git", "for last in \"$@\"; do :; done\nexec sleep \"$last\"\n"));
    const std::shared_ptr<StatusRequest> requests[] = {
        request_of(std::chrono::milliseconds(1000)),
        StatusRequest::with_read_budget(std::chrono::milliseconds(1000), "git status read",
                                        std::chrono::seconds(300)),
    };
    for (const auto& request : requests) {
        std::optional<GitCoreError> error;
        // For the first request, three runs use about 900 of the 1000 ms and the fourth is cut off
        // with at most 100 ms left, yet must report 1000. The cap of 20 runs, about 6 seconds,
        // lets the test fail rather than loop forever if no time-out comes.
        for (int run = 0; run < 20 && !error; ++run) {
            auto result = runner.run_requested(command::Initiator::automatic, request, dir.path(),
                                               {"log", "0.3"}, std::nullopt, true, {0});
            if (!result) {
                error = result.error();
            }
        }
        ASSERT_TRUE(error.has_value());
        const auto* timed_out = error->get_if<GitCoreError::CommandTimedOut>();
        ASSERT_NE(timed_out, nullptr) << error->message();
        EXPECT_EQ(timed_out->timeout_milliseconds, 1000u);
    }
}

TEST(RunnerVariants, CancellingTheRequestStopsTheRun) {
    TempDir dir;
    auto runner = test::runner_for(test::write_script(dir, "git", "exec sleep 300\n"));
    auto request = request_of(std::chrono::seconds(60));
    // The thread holds its own shared pointer to the request, and the 300 ms give the script time
    // to start, so the cancel meets a running process rather than a refusal. The jthread joins
    // when the test ends.
    std::jthread canceller([request] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        request->cancel();
    });
    auto result = runner.run_requested(command::Initiator::automatic, request, dir.path(),
                                       {"apply", "--check"}, std::nullopt, true, {0});
    ASSERT_FALSE(result.has_value());
    auto entry = runner.log()->snapshot_entries().front();
    // Since the process had started, the error carries the command line from the log entry and not
    // the request's "git status read".
    EXPECT_EQ(result.error(), GitCoreError(GitCoreError::CommandCancelled{entry.display_command}));
    EXPECT_EQ(entry.outcome, GitCommandOutcome::cancelled);
}

TEST(RunnerVariants, MutatingRequestedRunHasADeadlineButNoPermit) {
    TempDir dir;
    auto runner = test::runner_for(test::write_script(dir, "git", "exec sleep 300\n"));
    std::vector<std::optional<ReadPermit>> permits;
    for (int i = 0; i < 4; ++i) {
        // The permits stay in the vector until the test ends, so an apply that took one from this
        // limiter would find these four in use.
        auto permit = ReadConcurrencyLimiter::acquire(runner.read_limiter(), std::nullopt, nullptr);
        ASSERT_TRUE(permit.has_value());
        permits.emplace_back(std::move(*permit));
    }
    const auto start = std::chrono::steady_clock::now();
    auto result = runner.run_requested(command::Initiator::user_action,
                                       request_of(std::chrono::milliseconds(500)), dir.path(),
                                       {"apply"}, std::nullopt, false, {0});
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is<GitCoreError::CommandTimedOut>()) << result.error().message();
    // It ran: a refused permit would have left no exit and no started process.
    EXPECT_EQ(runner.log()->snapshot_entries().front().outcome, GitCommandOutcome::timed_out);
    // Ten seconds lies far above the 500 ms limit and far below the 300 seconds the script sleeps,
    // so only a run stopped by its deadline passes, even on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // Without a request, the time-out passed in the call is the one that ends the run and the one
    // the error reports.
    auto explicit_timeout = runner.run_with_timeout(command::Initiator::user_action, dir.path(),
                                                    {"fsmonitor--daemon", "start"}, std::nullopt,
                                                    false, {0}, std::chrono::milliseconds(300));
    EXPECT_EQ(
        explicit_timeout.error().get_if<GitCoreError::CommandTimedOut>()->timeout_milliseconds,
        300u);
}

TEST(RunnerVariants, ConfigurationOrigins) {
    test::TempRepo repo;
    repo.git({"config", "corvane.marker", "yes"});
    auto runner = GitCommandRunner::default_runner();
    auto result = runner.list_config_origins(repo.path(), request_of(std::chrono::seconds(20)));
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // The listing separates origin and key with a NUL, so the string needs an explicit length:
    // built from the plain literal it would end after "file:.git/config" and match any entry of
    // that file. The 35 bytes reach through the value "yes".
    EXPECT_NE(result->stdout_bytes.find(std::string("file:.git/config\0corvane.marker\nyes\0", 35)),
              std::string::npos);
    // Like every git the application runs, the listing is in the command log.
    ASSERT_EQ(runner.log()->snapshot_entries().size(), 1u);
    EXPECT_EQ(runner.log()->snapshot_entries().front().source, "config");
}

// Time-outs too large for the clock bound nothing: the run is not timed out at once, and the
// deadline arithmetic stays in range (the sanitizer build checks the latter).
TEST(RunnerVariants, TimeoutsBeyondTheClockMeanNone) {
    test::TempRepo repo;
    // The commit is needed for HEAD to resolve; rev-parse would fail in a repository without one,
    // whatever the time-out.
    repo.commit_empty("one");
    auto runner = GitCommandRunner::default_runner();
    struct Row {
        const char* name;
        Duration timeout;
        bool read_only;
    };
    // Adding the largest duration to a positive clock reading overflows, and one below it does so
    // as well, so a check for equality with the maximum is not enough. Two hundred years is about
    // 6.3e18 ns, still under the 9.2e18 that a signed 64-bit count holds.
    const std::vector<Row> rows = {
        {"largest, read-only", Duration::max(), true},
        {"largest, mutating", Duration::max(), false},
        {"one below the largest", Duration::max() - Duration(1), true},
        {"two hundred years", std::chrono::hours(24 * 365 * 200), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = runner.run_with_timeout(command::Initiator::automatic, repo.path(),
                                              {"rev-parse", "HEAD"}, std::nullopt, row.read_only,
                                              {0}, row.timeout);
        ASSERT_TRUE(result.has_value()) << result.error().message();
        EXPECT_EQ(result->stdout_bytes, repo.head() + "\n");
    }
    // The largest time-out also goes through the two other ways in: a run built from options and,
    // below, a request that keeps its own time limit.
    RunOptions options(Initiator::automatic);
    options.working_directory = repo.path();
    options.arguments = {"rev-parse", "HEAD"};
    options.read_only = true;
    options.timeout_by_subcommand = false;
    options.timeout = Duration::max();
    options.always_budgeted = true;
    auto result = runner.run_configured_request(std::move(options));
    ASSERT_TRUE(result.has_value()) << result.error().message();
    auto request = std::make_shared<StatusRequest>(Duration::max(), "git status read");
    EXPECT_TRUE(runner.run_requested(command::Initiator::automatic, request, repo.path(),
                                     {"rev-parse", "HEAD"}, std::nullopt, true, {0}));
}

// Reads of every runner of the process share one bound; writes and streams are not held back
// by it.
TEST(RunnerVariants, ReadsOfAllRunnersWaitForTheProcessBound) {
    TempDir dir;
    const fs::path git = test::write_script(dir, "git", "exit 0\n");
    // One of the processors the process may use is left to the application's own thread.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    // The limit follows the processors this process is allowed to use, not those of the machine.
    // With 8 allowed it is 7, unless the minimum is higher; with 1 allowed the subtraction gives 0
    // and the minimum takes over.
    EXPECT_EQ(process_read_limit(),
              std::max<std::size_t>(static_cast<std::size_t>(CPU_COUNT(&allowed)) - 1,
                                    process_read_minimum));
    std::vector<ReadPermit> held;
    // try_acquire returns nothing instead of waiting, so the loop ends once the limiter is full.
    // The count checked after it also shows that no earlier test kept a permit.
    while (auto permit = ReadConcurrencyLimiter::try_acquire(process_read_limiter())) {
        held.push_back(std::move(*permit));
    }
    ASSERT_EQ(held.size(), process_read_limit());

    // Two runners, as two open repositories have: neither has a read running of its own.
    auto first = test::runner_for(git);
    auto second = test::runner_for(git);
    // This call returns although no permit is free; a write that needed one would wait until its
    // 30 seconds ran out.
    auto write =
        first.run_requested(command::Initiator::user_action, request_of(std::chrono::seconds(30)),
                            dir.path(), {"apply"}, std::nullopt, false, {0});
    EXPECT_TRUE(write.has_value()) << write.error().message();

    auto read = std::async(std::launch::async, [&] {
        return second.run_requested(command::Initiator::automatic,
                                    request_of(std::chrono::seconds(60)), dir.path(),
                                    {"rev-parse", "HEAD"}, std::nullopt, true, {0});
    });
    auto status = std::async(std::launch::async, [&] {
        // The status read with a private index copy, which git writes, is bounded as a read.
        return first.run_status_preloaded(request_of(std::chrono::seconds(60)), dir.path(),
                                          dir.path() / "index-copy", PrivateIndexMode::refresh,
                                          false);
    });
    // The status read started its wait at nearly the same time, so these 200 ms cover it too and
    // its own check need not wait again. The empty log confirms that the waiting read has not
    // started git.
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(status.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(second.log()->snapshot_entries().size(), 0u);

    // A read whose request is cancelled while it waits ends without running git.
    auto cancelled_request = request_of(std::chrono::seconds(60));
    auto cancelled = std::async(std::launch::async, [&] {
        return second.run_requested(command::Initiator::automatic, cancelled_request, dir.path(),
                                    {"log"}, std::nullopt, true, {0});
    });
    // The cancel may come before the other thread asks for a permit or while it waits for one;
    // both must end in the same error, so no sleep is needed here.
    cancelled_request->cancel();
    auto ended = cancelled.get();
    ASSERT_FALSE(ended.has_value());
    EXPECT_TRUE(ended.error().is<GitCoreError::CommandCancelled>()) << ended.error().message();

    // One permit is set free for two waiting reads. If the status read gets it first, it hands it
    // on when it ends, so the test relies on no order between them.
    held.pop_back();
    auto done = read.get();
    EXPECT_TRUE(done.has_value()) << done.error().message();
    held.pop_back();
    auto read_status = status.get();
    EXPECT_TRUE(read_status.has_value()) << read_status.error().message();
    // Both runs are over, so the permits in use must be just those still held here; a higher
    // number would mean that a run kept its permit.
    EXPECT_EQ(process_read_limiter()->in_use(), held.size());
}

}  // namespace
}  // namespace corvane::core::command
