/*
 * Starts git without a shell, drains its output through a pipe and notes the time of the first
 * bytes and of the exit. The output is thrown away and git's error text goes to /dev/null. If the
 * pipe, the start or git itself fails, the whole program ends with status 1, so a timing that is
 * returned belongs to a run that succeeded.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace corvane::bench {

// When plain git printed its first bytes and when it ended, from its start.
struct GitTiming {
    // Stays 0 when git prints nothing.
    double first = 0;
    double total = 0;
};

// Runs git in a session of its own and reads its output through a pipe as the core does.
inline GitTiming timedGit(const std::filesystem::path& repository,
                          const std::vector<std::string>& arguments) {
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<std::string> argv = {"git", "-C", repository.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Points into the strings of argv, which must therefore stay unchanged until the spawn.
    std::vector<char*> raw;
    for (std::string& argument : argv) {
        raw.push_back(argument.data());
    }
    raw.push_back(nullptr);
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "pipe failed\n");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // Taken before the spawn, so both times include creating the process.
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "git", &actions, &attributes, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(output[1]);
    if (spawned != 0) {
        std::fprintf(stderr, "git could not be started\n");
        std::exit(1);
    }
    GitTiming timing;
    char buffer[65536];
    // The read returns 0 only once no write end is open, hence the close of the parent's copy
    // before this loop. Waiting for git first could hang, with git blocked on a full pipe.
    for (bool first = true; ::read(output[0], buffer, sizeof buffer) > 0; first = false) {
        if (first) {
            timing.first = since(start);
        }
    }
    ::close(output[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    timing.total = since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "git %s failed in %s\n", arguments.front().c_str(),
                     repository.c_str());
        std::exit(1);
    }
    return timing;
}

}  // namespace corvane::bench
