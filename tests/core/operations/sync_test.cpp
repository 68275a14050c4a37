/*
 * Tests how a session runs a git command inside a sync operation: its progress, its errors, its
 * log entry, cancelling and the password broker. Most tests replace git with a shell script whose
 * fetch does what the test wrote beforehand; others use the real git. An operation goes from
 * begin_sync through the command, under the write lock, to finish_sync_operation, after which the
 * progress record is read. Where a test has to signal, cancel or watch a running command, that
 * command runs on a second thread and the test waits for the script's process id or its first
 * progress. The script has to be written before the fetch starts.
 */
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "git/command.h"
#include "repository/repository.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using command::GitCommandRunner;
using repository::Repository;
using sync::SyncOperationKind;
using sync::SyncOperationStatus;

std::string real_git() {
    std::string path = test::run_process({"sh", "-c", "command -v git"}).out;
    // The path is pasted into the middle of a script line, so the shell's line feed has to go:
    // "/usr/bin/git\n" becomes "/usr/bin/git".
    while (!path.empty() && path.back() == '\n') {
        path.pop_back();
    }
    return path;
}

// A git that behaves like the real one, except that its "fetch" runs the shell commands the test
// wrote into fetch.sh next to it.
class GitStandIn {
  public:
    // The script looks for the subcommand behind git's global options. With "-c a=b --no-pager
    // fetch", -c marks the next word as its value, a=b is skipped, --no-pager is passed over and
    // fetch runs fetch.sh. Another subcommand ends the loop, and the real git gets the arguments
    // unchanged. Sourcing fetch.sh with a dot keeps it in the process the runner started; exit 99
    // is reached if the script doesn't exit by itself.
    GitStandIn() {
        test::write_file(m_dir / "git",
                         "#!/bin/sh\n"
                         "dir=$(dirname \"$0\")\n"
                         "value=\n"
                         "for argument in \"$@\"; do\n"
                         "  if [ -n \"$value\" ]; then value=; continue; fi\n"
                         "  case \"$argument\" in\n"
                         "    fetch) . \"$dir/fetch.sh\"; exit 99;;\n"
                         "    -c) value=1;;\n"
                         "    -*) ;;\n"
                         "    *) break;;\n"
                         "  esac\n"
                         "done\n"
                         "exec " +
                             real_git() + " \"$@\"\n");
        fs::permissions(m_dir / "git", fs::perms::owner_all);
        // Gives a test that sets nothing a fetch that succeeds without output.
        fetch_does("exit 0");
    }

    // The script first writes its process id to a temporary name and then renames it, so a reader
    // sees a complete file or none.
    void fetch_does(const std::string& script) const {
        test::write_file(m_dir / "fetch.sh",
                         "echo $$ > \"$dir/pid.tmp\"\n"
                         "mv \"$dir/pid.tmp\" \"$dir/pid\"\n" +
                             script + "\n");
        // Removes the id of an earlier fetch; otherwise wait_for_pid would return at once with a
        // process that has already ended. Call this while no fetch is running.
        fs::remove(m_dir / "pid");
    }

    // The process id of the running fetch, once it has started.
    pid_t wait_for_pid() const {
        // The limit keeps a fetch that never starts from blocking the test run for good.
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!fs::exists(m_dir / "pid") && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(2ms);
        }
        // std::stol stops at the line feed that echo adds, so "1234\n" gives 1234.
        return static_cast<pid_t>(std::stol(test::read_file(m_dir / "pid")));
    }

    fs::path executable() const { return m_dir / "git"; }

    GitCommandRunner runner() const {
        auto runner = GitCommandRunner::with_executable(m_dir / "git");
        EXPECT_TRUE(runner) << runner.error();
        return std::move(*runner);
    }

  private:
    test::TempDir m_dir;
};

// Waits until git's first progress line has reached the operation's record.
bool eventually_progress(Repository& session, std::uint64_t id) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        // The percentage stays unset until a progress line carrying one has been read, so its
        // presence shows that output from git has arrived.
        if (session.sync_progress(id)->percent) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

class SessionSync : public testing::Test {
  protected:
    // Records a failure and returns null if the repository can't be opened, so the tests assert
    // the pointer before they use it.
    std::shared_ptr<Repository> open_with(GitCommandRunner runner) {
        auto opened = Repository::open_with_runner(m_repo.path(), std::move(runner));
        EXPECT_TRUE(opened) << opened.error();
        return opened ? *opened : nullptr;
    }

    // One git command of a sync operation in the write frame, as the remote operations run it.
    static Result<command::CommandOutput> perform(Repository& session, std::uint64_t id,
                                                  std::vector<std::string> arguments) {
        // Held for the whole command. Tests call cancel_sync and sync_progress from another thread
        // meanwhile, so those two must not wait for this lock.
        auto guard = session.lock_for_write();
        auto result = session.run_sync_command(id, SyncOperationKind::fetch, std::move(arguments));
        // Closes the broker whether the command succeeded or failed. Tests that need it open
        // afterwards call run_sync_command themselves.
        session.close_sync_broker(id);
        return result;
    }

    // One sync operation from begin to finish, as the remote operations drive it.
    struct Finished {
        Result<command::CommandOutput> result;
        sync::SyncProgress progress;
    };
    // Blocks until git has ended. A test that must act during the command calls begin_sync,
    // perform and finish separately.
    static Finished fetch(Repository& session, std::vector<std::string> arguments = {"fetch"}) {
        auto id = session.begin_sync(SyncOperationKind::fetch);
        EXPECT_TRUE(id) << id.error();
        auto result = perform(session, *id, std::move(arguments));
        return finish(session, *id, std::move(result));
    }
    static Finished finish(Repository& session, std::uint64_t id,
                           Result<command::CommandOutput> result) {
        // Reads the result to settle the operation's status, so it has to come before the progress
        // is fetched and before the result is moved into the return value.
        repository::finish_sync_operation(session, id, result);
        auto progress = session.sync_progress(id);
        EXPECT_TRUE(progress) << progress.error();
        return {std::move(result), *progress};
    }

    // Both members outlive the sessions, which are local to the test bodies, so the repository and
    // the script stay in place while a session uses them.
    test::TempRepo m_repo;
    GitStandIn m_git;
};

TEST_F(SessionSync, RealFetchReportsProgressAndSucceeds) {
    test::TempRepo origin;
    origin.commit_file("a.txt", std::string(50000, 'a'), "first");
    m_repo.git({"remote", "add", "origin", "file://" + origin.path().string()});
    auto session = open_with(GitCommandRunner::default_runner());
    ASSERT_TRUE(session);

    // Without --progress git would report none, because its standard error is not a terminal here.
    const Finished finished = fetch(*session, {"fetch", "--progress", "origin"});
    ASSERT_TRUE(finished.result) << finished.result.error();
    // A command that succeeds doesn't close the operation: the status is still running after
    // finish. A failed or cancelled result does settle it, as the tests below show.
    EXPECT_EQ(finished.progress.status, SyncOperationStatus::running);
    EXPECT_EQ(finished.progress.percent, 100);
    EXPECT_FALSE(finished.progress.phase.empty());
    EXPECT_NE(finished.progress.output.find("Counting objects"), std::string::npos);
    EXPECT_TRUE(finished.progress.command.ends_with(" --no-pager fetch --progress origin"))
        << finished.progress.command;

    // The newest entry is at the front of the log, so this is the fetch and not a command from
    // opening the repository.
    const auto entry = session->command_log().front();
    EXPECT_EQ(entry.source, "fetch");
    EXPECT_EQ(entry.outcome, command_log::GitCommandOutcome::succeeded);
    EXPECT_EQ(entry.display_command.find("--no-optional-locks"), std::string::npos);
    // The log and the progress record count the same stream separately, and the two totals have to
    // agree.
    EXPECT_EQ(entry.stderr_bytes, finished.progress.output_bytes);
    EXPECT_EQ(m_repo.rev_parse("origin/main"), origin.head());
}

// A signal from outside is no cancel of the user's: the error says git was stopped, and by
// which signal.
TEST_F(SessionSync, GitKilledFromOutside) {
    struct Row {
        const char* name;
        int signal;
    };
    const std::vector<Row> rows = {
        {"interrupt", SIGINT},           {"kill", SIGKILL},
        {"termination", SIGTERM},        {"hang-up", SIGHUP},
        {"segmentation fault", SIGSEGV},
    };
    // The exec puts sleep in the place of the shell under the same process id, so the signal hits
    // the process the runner waits for. The ulimit line keeps the segmentation fault from writing
    // a core file.
    m_git.fetch_does("ulimit -c 0\nexec sleep 30");
    auto session = open_with(m_git.runner());
    ASSERT_TRUE(session);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto pending = std::async(std::launch::async, [&] { return fetch(*session); });
        ASSERT_EQ(::kill(m_git.wait_for_pid(), row.signal), 0);
        ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
        const Finished finished = pending.get();
        ASSERT_FALSE(finished.result);
        const auto entry = session->command_log().front();
        // A process ended by a signal has no exit code, and the entry must not make one up.
        EXPECT_EQ(entry.exit_code, std::nullopt);
        EXPECT_EQ(finished.result.error(), GitCoreError::stopped(entry.display_command, row.signal,
                                                                 error::CHANGES_MAY_BE_MADE));
        // For SIGKILL, which is number 9, the text begins "Git was stopped by signal 9 (SIG".
        EXPECT_TRUE(finished.result.error().message().starts_with(
            "Git was stopped by signal " + std::to_string(row.signal) + " (SIG"))
            << finished.result.error();
        EXPECT_EQ(entry.outcome, command_log::GitCommandOutcome::failed);
        // Failed and not cancelled, even for SIGINT, which a cancel sends as well: what counts is
        // whether the user asked for it, not which signal ended git.
        EXPECT_EQ(finished.progress.status, SyncOperationStatus::failed);
        // The script stays the same. Writing it again clears this round's process id, so the next
        // round waits for its own fetch.
        m_git.fetch_does("ulimit -c 0\nexec sleep 30");
    }
}

TEST_F(SessionSync, SecretsAreMaskedInEveryText) {
    // The credentials reach the session in two ways, through git's error output here and through
    // the argument below, and both have to be masked.
    m_git.fetch_does(
        "echo 'fatal: unable to access https://ann:pw@example.invalid/r.git' >&2\nexit 128");
    auto session = open_with(m_git.runner());
    ASSERT_TRUE(session);
    const Finished finished = fetch(*session, {"fetch", "https://ann:pw@example.invalid/r.git"});
    ASSERT_FALSE(finished.result);
    const auto* failed = finished.result.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << finished.result.error();
    // The part of the URL before the @ becomes three asterisks; the host and the path stay
    // readable.
    EXPECT_EQ(failed->message, "fatal: unable to access https://***@example.invalid/r.git");
    EXPECT_EQ(failed->exit_code, 128);
    EXPECT_TRUE(failed->command.ends_with("fetch https://***@example.invalid/r.git"))
        << failed->command;
    EXPECT_EQ(finished.progress.status, SyncOperationStatus::failed);
    EXPECT_EQ(finished.progress.command.find("pw"), std::string::npos);
    EXPECT_EQ(finished.progress.output.find("pw"), std::string::npos);
    // Even the log meant for sensitive detail must hold the masked text.
    for (const auto& entry : session->sensitive_command_log()) {
        EXPECT_EQ(entry.display_command.find(":pw@"), std::string::npos);
        EXPECT_EQ(entry.stderr_text.find(":pw@"), std::string::npos);
    }
}

TEST_F(SessionSync, LargeStandardErrorIsBounded) {
    m_git.fetch_does("head -c 20000 /dev/zero | tr '\\0' 'e' >&2\nexit 0");
    auto session = open_with(m_git.runner());
    ASSERT_TRUE(session);
    auto id = session->begin_sync(SyncOperationKind::fetch);
    ASSERT_TRUE(id);
    const auto output = session->run_sync_command(*id, SyncOperationKind::fetch, {"fetch"});
    ASSERT_TRUE(output) << output.error();
    // The first and the last 8192 bytes are kept. Of 20000 bytes that leaves 20000 - 2 * 8192 =
    // 3616 for the marker in the middle.
    const std::string expected =
        std::string(8192, 'e') + "\n... 3616 bytes omitted ...\n" + std::string(8192, 'e');
    EXPECT_EQ(output->stderr_bytes, expected);
    const auto progress = session->sync_progress(*id);
    EXPECT_EQ(progress->output, expected);
    // Counts what git wrote, not what was kept, so the total stays 20000 although the text is
    // shorter.
    EXPECT_EQ(progress->output_bytes, 20000u);
    const auto entry = session->command_log().front();
    EXPECT_EQ(entry.stderr_text, expected);
    EXPECT_EQ(entry.stderr_bytes, 20000u);
}

// A transfer that breaks off after kilobytes of progress: the reason, not the progress, is the
// message.
TEST_F(SessionSync, BrokenTransferReportsItsReasonWithoutProgress) {
    // The loop writes about 39 kB, far more than the 16384 bytes that are kept, so the reason has
    // to be found behind a long run of progress. The progress ends in carriage returns, which puts
    // the last piece on the same line as "error:"; splitting at line feeds alone would leave it in
    // the message.
    m_git.fetch_does(
        "i=0\n"
        "while [ $i -lt 400 ]; do\n"
        "  printf 'remote: Counting objects:  %d%% (%d/400)\\r' $((i / 4)) $i >&2\n"
        "  printf 'Receiving objects:  %d%% (%d/400), 1.00 MiB | 2.00 MiB/s\\r' $((i / 4)) $i >&2\n"
        "  i=$((i + 1))\n"
        "done\n"
        "printf 'error: RPC failed; curl 18 transfer closed with outstanding read data\\n' >&2\n"
        "printf 'fatal: early EOF\\nfatal: fetch-pack: invalid index-pack output\\n' >&2\n"
        "exit 128");
    auto session = open_with(m_git.runner());
    ASSERT_TRUE(session);
    const Finished finished = fetch(*session);
    ASSERT_FALSE(finished.result);
    const auto* failed = finished.result.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << finished.result.error();
    EXPECT_EQ(failed->message,
              "error: RPC failed; curl 18 transfer closed with outstanding read data\n"
              "fatal: early EOF\nfatal: fetch-pack: invalid index-pack output");
    EXPECT_EQ(finished.progress.status, SyncOperationStatus::failed);
}

TEST_F(SessionSync, AcceptedExitWinsOverALateCancel) {
    // The shell would hold back its trap until a foreground sleep had ended, so sleep runs in the
    // background and wait is interrupted at once. That sleep lasts longer than the 20 seconds
    // allowed below, so the command must not wait for it to run out.
    m_git.fetch_does(
        "trap 'echo done >&2; exit 0' INT\n"
        "echo 'Receiving objects:  45% (450/1000)' >&2\n"
        "sleep 30 &\nwait");
    auto session = open_with(m_git.runner());
    ASSERT_TRUE(session);
    auto id = session->begin_sync(SyncOperationKind::fetch);
    ASSERT_TRUE(id);
    auto pending =
        std::async(std::launch::async, [&] { return perform(*session, *id, {"fetch"}); });
    m_git.wait_for_pid();
    // The script sets its trap before it prints progress, so seeing progress proves the trap is
    // ready. A cancel before that could end the shell by the signal and not with exit 0.
    ASSERT_TRUE(eventually_progress(*session, *id));
    EXPECT_TRUE(session->cancel_sync(*id));
    ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
    const Finished finished = finish(*session, *id, pending.get());
    // The cancel was accepted, but git still exited with 0, so its work is done and the result is
    // a success.
    ASSERT_TRUE(finished.result) << finished.result.error();
    EXPECT_EQ(finished.result->stderr_bytes, "Receiving objects:  45% (450/1000)\ndone\n");
    // The later "done" line holds no percentage and leaves the last phase and percentage as they
    // were.
    EXPECT_EQ(finished.progress.phase, "Receiving objects");
    EXPECT_EQ(finished.progress.percent, 45);
    EXPECT_EQ(session->command_log().front().outcome, command_log::GitCommandOutcome::succeeded);
}

TEST_F(SessionSync, CancelRacingTheSpawnIsNeverLost) {
    m_git.fetch_does("exec sleep 30");
    // Taken before the workers start, so the comparison at the end leaves out processes this test
    // did not start.
    const std::uint64_t processes_before = command::active_git_process_count();
    constexpr int sessions = 4;
    constexpr int rounds = 8;
    std::vector<std::future<void>> workers;
    for (int s = 0; s < sessions; ++s) {
        // The session number is captured by value because the loop changes it while the worker is
        // already running.
        workers.push_back(std::async(std::launch::async, [&, s] {
            auto session = open_with(m_git.runner());
            ASSERT_TRUE(session);
            // A fixed seed for each worker repeats the same delays in every run; the thread timing
            // still varies.
            std::mt19937 random(static_cast<unsigned>(s));
            for (int round = 0; round < rounds; ++round) {
                auto id = session->begin_sync(SyncOperationKind::fetch);
                ASSERT_TRUE(id) << id.error();
                std::atomic<bool> go = false;
                auto run = std::async(std::launch::async, [&] {
                    while (!go) {
                    }
                    return perform(*session, *id, {"fetch"});
                });
                // Anywhere from before the run's own checks to after git has started.
                const auto delay = std::chrono::microseconds(random() % 4000);
                // Releases the run and starts the delay together. Both threads spin, because a
                // sleep could overshoot a delay of 0 to 3999 microseconds and miss the narrow
                // window.
                go = true;
                const auto until = std::chrono::steady_clock::now() + delay;
                while (std::chrono::steady_clock::now() < until) {
                }
                session->cancel_sync(*id);
                // The fake fetch sleeps for 30 seconds, so a cancel that got lost shows up here as
                // a timeout after 20.
                ASSERT_EQ(run.wait_for(20s), std::future_status::ready)
                    << "a cancel was lost in round " << round;
                auto result = run.get();
                ASSERT_FALSE(result);
                // Which error comes back depends on who was first: StaleSyncOperation if the
                // cancel came before the run's checks, CommandCancelled if the command was already
                // under way. Either way the operation has to end as cancelled.
                EXPECT_TRUE(result.error().is<GitCoreError::CommandCancelled>() ||
                            result.error().is<GitCoreError::StaleSyncOperation>())
                    << result.error();
                const Finished finished = finish(*session, *id, std::move(result));
                EXPECT_EQ(finished.progress.status, SyncOperationStatus::cancelled);
            }
        }));
    }
    for (auto& worker : workers) {
        // Waits for the worker and passes on an exception it threw.
        worker.get();
    }
    EXPECT_EQ(command::active_git_process_count(), processes_before);
}

TEST_F(SessionSync, GitGetsTheOperationsAskpassBroker) {
    m_git.fetch_does("echo \"$GIT_ASKPASS|$CORVANE_ASKPASS_SOCKET|$LANG\" >&2\nexit 0");
    auto session = open_with(m_git.runner());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->configure_askpass_helper("/nonexistent/helper").error(),
              GitCoreError::InvalidSync{"Corvane AskPass helper is unavailable"});
    // The fake git serves as the helper because it is an executable file that exists; this fetch
    // script never calls it.
    ASSERT_TRUE(session->configure_askpass_helper(m_git.executable().string()));

    auto id = session->begin_sync(SyncOperationKind::fetch);
    ASSERT_TRUE(id) << id.error();
    EXPECT_TRUE(session->askpass_requests(*id).empty());
    // Called without perform, which would close the broker and remove the socket before the test
    // could look at it.
    const auto output = session->run_sync_command(*id, SyncOperationKind::fetch, {"fetch"});
    ASSERT_TRUE(output) << output.error();
    const std::string seen = output->stderr_bytes;
    // The session hands git the resolved path, so the comparison needs it too; a temporary folder
    // may itself be reached through a symbolic link.
    const std::string helper = fs::canonical(m_git.executable()).string();
    ASSERT_TRUE(seen.starts_with(helper + "|/")) << seen;
    EXPECT_TRUE(seen.ends_with("|C\n")) << seen;
    // The output is the helper, "|", the socket and "|C\n". The socket starts one past the helper,
    // and 1 + 3 = 4 further characters are not part of it: with a helper of 10 and a socket of 20
    // the output has 34, and 34 - 10 - 4 = 20.
    const fs::path socket = seen.substr(helper.size() + 1, seen.size() - helper.size() - 4);
    EXPECT_TRUE(fs::exists(socket)) << socket;

    session->close_sync_broker(*id);
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_EQ(session->respond_askpass(*id, "1", "answer").error(),
              GitCoreError::StaleSyncOperation{});

    // A broker still held by the session goes away with it.
    EXPECT_TRUE(session->cancel_sync(*id));
    auto next = session->begin_sync(SyncOperationKind::fetch);
    ASSERT_TRUE(next) << next.error();
    const auto again = session->run_sync_command(*next, SyncOperationKind::fetch, {"fetch"});
    ASSERT_TRUE(again) << again.error();
    const std::string next_seen = again->stderr_bytes;
    const fs::path next_socket =
        next_seen.substr(helper.size() + 1, next_seen.size() - helper.size() - 4);
    EXPECT_TRUE(fs::exists(next_socket)) << next_socket;
    // Drops the last reference without closing the broker first, so the session's destruction has
    // to remove the socket.
    session.reset();
    EXPECT_FALSE(fs::exists(next_socket));
}

TEST_F(SessionSync, StaleAndIdleOperations) {
    auto session = open_with(GitCommandRunner::default_runner());
    ASSERT_TRUE(session);
    // Before the first operation, id 0 stands for the idle state and can be read without an error.
    const auto idle = session->sync_progress(0);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->status, SyncOperationStatus::idle);
    EXPECT_FALSE(session->cancel_sync(1));

    auto first = session->begin_sync(SyncOperationKind::pull);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 1u);
    EXPECT_EQ(session->begin_sync(SyncOperationKind::fetch).error(),
              GitCoreError::SyncAlreadyRunning{});
    // The id is right, but the operation was begun as a pull, so a command of another kind is
    // turned away.
    EXPECT_EQ(session->run_sync_command(*first, SyncOperationKind::fetch, {"fetch"}).error(),
              GitCoreError::StaleSyncOperation{});
    // Cancelling needs no running command: the operation ends at once, its record stays readable,
    // and a second cancel returns false.
    EXPECT_TRUE(session->cancel_sync(*first));
    EXPECT_EQ(session->sync_progress(*first)->status, SyncOperationStatus::cancelled);
    EXPECT_FALSE(session->cancel_sync(*first));
    EXPECT_EQ(session->run_sync_command(*first, SyncOperationKind::pull, {"pull"}).error(),
              GitCoreError::StaleSyncOperation{});

    auto second = session->begin_sync(SyncOperationKind::fetch);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 2u);
    // Beginning the second operation replaces the record of the first, so the old id is stale from
    // here on.
    EXPECT_EQ(session->sync_progress(*first).error(), GitCoreError::StaleSyncOperation{});
}

}  // namespace
}  // namespace corvane::core
