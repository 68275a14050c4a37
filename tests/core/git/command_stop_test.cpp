/*
 * Exercises GitCommandCancellation on real child processes that lead their own session. A test
 * spawns a child, builds the cancellation from its pid, asks for a stop or lets the child end, and
 * then calls finish(), which reports how the leader ended. Where a script sets traps, it writes
 * the pids to a file afterwards, so that a test can wait until the traps are in place.
 */
#include "git/command_stop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "git/command.h"
#include "support/session_child.h"
#include "support/temp_dir.h"

namespace corvane::core::command {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits until `path` holds a line, as a child writes it once it is ready.
std::string wait_for_line(const std::filesystem::path& path) {
    const auto give_up = Clock::now() + 10s;
    while (Clock::now() < give_up) {
        std::ifstream file(path);
        std::string line;
        // The shell creates the file before echo fills it, so an empty file counts as not ready
        // yet.
        if (std::getline(file, line) && !line.empty()) {
            return line;
        }
        std::this_thread::sleep_for(10ms);
    }
    // An empty result means that ten seconds have passed; std::stoi throws on it, which fails the
    // test instead of hanging it.
    return {};
}

// A process that has ended (and may wait as a zombie for its new parent to reap it).
bool process_gone(pid_t pid) {
    const auto give_up = Clock::now() + 5s;
    while (Clock::now() < give_up) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            return true;
        }
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pid_field;
        std::string name;
        std::string state;
        if (stat >> pid_field >> name >> state && state == "Z") {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(GitCommandCancellation, StopsGroupsThatIgnoreGentleSignals) {
    struct Row {
        const char* name;
        std::vector<std::string> argv;
    };
    test::TempDir dir;
    const std::string ready = (dir / "grandchild").string();
    // The grandchild ignores SIGINT and SIGTERM in every row; in the git row, git itself waits
    // for its alias, forwarding signals the shell ignores.
    const std::string ignoring_grandchild =
        "trap '' INT TERM; sleep 60 & echo $! > '" + ready + "'; wait";
    // An ignored signal stays ignored in the programs a shell starts, so the sleep inherits the
    // trap. The rows differ in who leads the group: a stubborn shell, a shell without traps, or
    // git.
    const std::vector<Row> rows = {
        {"shell ignoring everything but kill", {"sh", "-c", ignoring_grandchild}},
        {"leader dies at once, grandchild ignores",
         {"sh", "-c", "(" + ignoring_grandchild + ") & wait"}},
        {"git alias with a stubborn shell",
         {"git", "-c", "alias.hang=!" + ignoring_grandchild, "hang"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row's file would make wait_for_line return a pid that is already gone.
        std::filesystem::remove(ready);
        test::SessionChildOptions options;
        options.cwd = dir.path();
        const pid_t pid = test::spawn_session_leader(row.argv, options);
        const pid_t grandchild = std::stoi(wait_for_line(ready));
        const GitCommandCancellation cancellation(pid);

        const auto start = Clock::now();
        EXPECT_TRUE(cancellation.request_termination(TerminationReason::timed_out));
        ASSERT_TRUE(command::wait_exit(pid));
        const ChildExit exit = cancellation.finish();
        const auto elapsed = Clock::now() - start;

        EXPECT_TRUE(exit.signal.has_value());
        EXPECT_TRUE(cancellation.terminated());
        EXPECT_EQ(cancellation.reason(), TerminationReason::timed_out);
        // In the second row the leader has no trap, so the delay has to come from finish() waiting
        // for the rest of the group. The upper bound lies far below the 60 s sleep, so the group
        // was killed and did not run out.
        EXPECT_GE(elapsed, 900ms);
        EXPECT_LT(elapsed, 5s);
        EXPECT_TRUE(process_gone(grandchild));
    }
}

// Once finish() has taken the exit status, the leader's pid and group id can be reused, so a later
// request must return false and signal nobody, even while a group member is alive.
TEST(GitCommandCancellation, StopAfterFinishSendsNothing) {
    test::TempDir dir;
    const auto ready = dir / "ready";
    const auto signalled = dir / "signalled";
    // Started in the background, the stayer ignores SIGINT; it records the SIGTERM that would
    // follow a stop.
    test::write_file(dir / "stayer.sh", "trap 'echo TERM >> " + signalled.string() +
                                            "' TERM\nsleep 30 &\necho \"$$ $!\" > " +
                                            ready.string() + "\nwait $!\n");
    // The leader exits at once; the stayer remains in its process group.
    const pid_t pid = test::spawn_session_leader(
        {"sh", "-c", "sh " + (dir / "stayer.sh").string() + " >/dev/null 2>&1 &"});
    const GitCommandCancellation cancellation(pid);
    ASSERT_TRUE(command::wait_exit(pid));
    EXPECT_EQ(cancellation.finish(), (ChildExit{0, std::nullopt}));
    EXPECT_EQ(cancellation.finished_count(), 1u);

    std::istringstream stayers(wait_for_line(ready));
    pid_t stayer = 0;
    pid_t sleeper = 0;
    ASSERT_TRUE(stayers >> stayer >> sleeper);
    EXPECT_FALSE(cancellation.request_termination(TerminationReason::cancelled));
    EXPECT_FALSE(cancellation.terminated());

    // Checking at once would pass even with a signal still to come, so the pause leaves time for
    // the SIGTERM.
    std::this_thread::sleep_for(1200ms);
    EXPECT_FALSE(std::filesystem::exists(signalled));
    // The missing file proves something only if the stayer is still alive to run its trap.
    EXPECT_EQ(::kill(stayer, 0), 0);
    ::kill(sleeper, SIGKILL);
    ::kill(stayer, SIGKILL);
}

TEST(GitCommandCancellation, ConcurrentStopsSignalOnce) {
    const pid_t pid = test::spawn_session_leader({"sleep", "30"});
    const GitCommandCancellation cancellation(pid);
    std::atomic<int> delivered{0};
    {
        // The jthreads join when this block ends, so the count below is final.
        std::vector<std::jthread> stoppers;
        for (int index = 0; index < 4; ++index) {
            const auto reason =
                index == 0 ? TerminationReason::cancelled : TerminationReason::timed_out;
            stoppers.emplace_back([&, reason] {
                if (cancellation.request_termination(reason)) {
                    ++delivered;
                }
            });
        }
    }
    EXPECT_EQ(delivered.load(), 1);
    ASSERT_TRUE(command::wait_exit(pid));
    // SIGINT comes first, and sleep dies of it, so no stronger signal shows in the exit.
    EXPECT_EQ(cancellation.finish(), (ChildExit{std::nullopt, SIGINT}));
}

TEST(GitCommandCancellation, ChildExitIsSeenWithoutReaping) {
    const pid_t pid = test::spawn_session_leader({"sh", "-c", "exit 3"});
    const GitCommandCancellation cancellation(pid);
    const auto give_up = Clock::now() + 10s;
    // The outer value() throws on a failed poll; the inner optional stays empty while the child
    // runs.
    while (!poll_exit(pid).value() && Clock::now() < give_up) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(poll_exit(pid).value().has_value());
    // Still a zombie of ours, so its group id cannot have been reused.
    EXPECT_EQ(::kill(pid, 0), 0);
    // Polling left the status in place, so finish() can still collect the exit code 3.
    EXPECT_EQ(cancellation.finish(), (ChildExit{3, std::nullopt}));
}

}  // namespace
}  // namespace corvane::core::command
