// Runs 1,000 read-only git commands through the runner and the same commands as plain git, and
// prints both with the difference per run. Plain git starts exactly as the runner starts its
// children: the same spawn, the same executable by its path, the same arguments and the same
// environment, made once; both are read to the end. The difference is the runner's own work.
//
//   runner_read_overhead [repository] [runs]
//
// Without a repository it uses a new one of 200 commits.

#include <poll.h>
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
#include "support/temp_repo.h"
#include "support/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace corvane;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Plain git: the runner's spawn of the runner's git in a session of its own, with what the
// runner would give it, both outputs read to their end, then reaped.
bool run_plain(const core::command::GitCommandRunner& runner,
               const std::vector<std::string>& environment, const std::filesystem::path& repository,
               const std::vector<std::string>& arguments) {
    core::command::SpawnSetup setup;
    setup.executable = runner.executable();
    setup.arguments = {"--no-pager"};
    for (std::string& argument :
         core::command::GitCommandRunner::effective_arguments(arguments, true)) {
        setup.arguments.push_back(std::move(argument));
    }
    setup.environment = environment;
    setup.working_directory = repository;
    auto child = core::command::spawn_child(setup);
    if (!child) {
        return false;
    }
    pollfd ends[2] = {{child->stdout_fd.get(), POLLIN, 0}, {child->stderr_fd.get(), POLLIN, 0}};
    char buffer[16384];
    for (int open = 2; open > 0;) {
        if (::poll(ends, 2, -1) < 0) {
            return false;
        }
        for (pollfd& end : ends) {
            if (end.fd >= 0 && (end.revents & (POLLIN | POLLHUP)) != 0 &&
                ::read(end.fd, buffer, sizeof buffer) <= 0) {
                end.fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(child->pid, &status, 0);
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
    const std::vector<std::string> environment =
        core::command::git_environment(runner.isolate_environment(), true, true, {}, {}).entries();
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
        // Interleaved, each first in every other run, so that a change in the machine's load
        // and what one run leaves to the kernel reach both alike.
        for (int run = 0; run < runs; ++run) {
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == (run % 2 == 0)) {
                    const auto plain_start = Clock::now();
                    if (!run_plain(runner, environment, repository, command)) {
                        std::fprintf(stderr, "plain git failed\n");
                        return 1;
                    }
                    plain_ms += milliseconds_since(plain_start);
                    continue;
                }
                const auto runner_start = Clock::now();
                auto result = runner.run(core::command::Initiator::automatic, repository, command,
                                         std::nullopt, true, {0});
                runner_ms += milliseconds_since(runner_start);
                if (!result) {
                    std::fprintf(stderr, "%s\n", result.error().message().c_str());
                    return 1;
                }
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
