// Runs 1,000 read-only git commands through the runner and the same commands as plain git,
// started alike in a session of their own and read to the end, and prints both with the
// difference per run.
//
//   runner_read_overhead [repository] [runs]
//
// Without a repository it uses a new one of 200 commits.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "git/command.h"
#include "support/session_child.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Plain git: a session leader whose output is read to its end, then reaped.
bool run_plain(const std::filesystem::path& repository, const std::vector<std::string>& arguments) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    std::vector<std::string> argv{"git", "--no-pager"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    test::SessionChildOptions options;
    options.cwd = repository;
    options.stdout_fd = ends[1];
    const pid_t pid = test::spawn_session_leader(argv, options);
    ::close(ends[1]);
    char buffer[16384];
    while (::read(ends[0], buffer, sizeof buffer) > 0) {
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    test::prepare_test_environment();
    std::optional<test::TempRepo> generated;
    std::filesystem::path repository;
    if (argc > 1 && *argv[1] != 0) {
        repository = argv[1];
    } else {
        generated.emplace();
        for (int index = 0; index < 200; ++index) {
            generated->commit_file("file" + std::to_string(index % 10) + ".txt",
                                   std::to_string(index) + "\n", "Commit " + std::to_string(index));
        }
        repository = generated->path();
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 1000;
    const auto runner = core::command::GitCommandRunner::default_runner();
    const std::vector<std::vector<std::string>> commands = {
        {"rev-parse", "HEAD"},
        {"log", "-n", "1", "--format=%H %s"},
        {"status", "--porcelain=v2"},
    };

    std::printf("%-28s %7s %12s %12s %14s\n", "command", "runs", "plain ms/run", "runner ms/run",
                "difference ms");
    bool within_goal = true;
    for (const auto& command : commands) {
        double plain_ms = 0;
        double runner_ms = 0;
        // Interleaved, so that a change in the machine's load reaches both alike.
        for (int run = 0; run < runs; ++run) {
            const auto plain_start = Clock::now();
            if (!run_plain(repository, command)) {
                std::fprintf(stderr, "plain git failed\n");
                return 1;
            }
            plain_ms += milliseconds_since(plain_start);
            const auto runner_start = Clock::now();
            auto result = runner.run(repository, command, std::nullopt, true, {0});
            runner_ms += milliseconds_since(runner_start);
            if (!result) {
                std::fprintf(stderr, "%s\n", result.error().message().c_str());
                return 1;
            }
        }
        std::string name;
        for (const auto& argument : command) {
            name += (name.empty() ? "" : " ") + argument;
        }
        const double difference = (runner_ms - plain_ms) / runs;
        within_goal = within_goal && difference <= 2.0;
        std::printf("%-28s %7d %12.3f %12.3f %14.3f\n", name.c_str(), runs, plain_ms / runs,
                    runner_ms / runs, difference);
    }
    std::printf("goal: at most 2 ms more per run than plain git: %s\n",
                within_goal ? "met" : "missed");
    return 0;
}
