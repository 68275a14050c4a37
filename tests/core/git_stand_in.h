#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "git/command.h"
#include "support/session_child.h"
#include "support/temp_dir.h"

namespace corvane::test {

// A shell script that stands in for git where a behaviour must be forced.
inline std::filesystem::path write_script(const TempDir& dir, std::string_view name,
                                          std::string_view body) {
    auto path = dir / std::string(name);
    write_file(path, "#!/bin/sh\n" + std::string(body));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

inline core::command::GitCommandRunner runner_for(const std::filesystem::path& executable) {
    auto runner = core::command::GitCommandRunner::with_executable(executable);
    if (!runner) {
        throw std::runtime_error(runner.error().message());
    }
    return std::move(*runner);
}

inline std::size_t count_entries(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

inline std::size_t open_descriptor_count() {
    return count_entries("/proc/self/fd");
}
inline std::size_t thread_count() {
    return count_entries("/proc/self/task");
}

// True when no child of this process is left, running or unreaped.
inline bool no_children_left() {
    return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

inline std::string read_text(const std::filesystem::path& path) {
    try {
        return read_file(path);
    } catch (const std::exception&) {
        return {};
    }
}

// Waits up to `limit` for the process to end; a zombie that nobody reaps counts as ended.
inline bool process_ended(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const auto stat = std::filesystem::path("/proc") / std::to_string(pid) / "stat";
    while (true) {
        std::string text = read_text(stat);
        auto close = text.rfind(')');
        if (text.empty() || (close != std::string::npos && text.compare(close, 3, ") Z") == 0)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// What a child saw: its arguments, its environment and its session.
struct ChildView {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    pid_t pid = 0;
    pid_t group = 0;
    pid_t session = 0;
    long terminal = -1;

    std::optional<std::string> env(const std::string& name) const {
        auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional(found->second);
    }
};

// Dumps argv, the environment and /proc/self/stat, separated by marker records.
inline constexpr std::string_view DUMP_SCRIPT =
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done\n"
    "printf -- '--end--\\0'\n"
    "env -0\n"
    "printf -- '--end--\\0'\n"
    "cat /proc/$$/stat\n";

inline ChildView parse_view(const std::string& out) {
    ChildView view;
    std::size_t pos = 0;
    int section = 0;
    while (section < 2) {
        std::size_t end = out.find('\0', pos);
        std::string record = out.substr(pos, end - pos);
        pos = end + 1;
        if (record == "--end--") {
            ++section;
        } else if (section == 0) {
            view.arguments.push_back(record);
        } else {
            auto eq = record.find('=');
            view.environment[record.substr(0, eq)] = record.substr(eq + 1);
        }
    }
    // pid (comm) state ppid pgrp session tty_nr
    std::string stat = out.substr(pos);
    view.pid = std::stoi(stat);
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent >> view.group >> view.session >> view.terminal;
    return view;
}

// A git that leaves the marker "<script>.started" and hangs when it runs `command`, and is the
// real git otherwise.
inline std::filesystem::path hanging_git(const TempDir& dir, std::string_view command) {
    std::string body = "for a in \"$@\"; do\n  if [ \"$a\" = ";
    body += command;
    body += " ]; then : > \"$0.started\"; exec sleep 60; fi\ndone\nexec git \"$@\"\n";
    return write_script(dir, "git", body);
}

// Waits up to ten seconds for a file to appear.
inline bool wait_for_file(const std::filesystem::path& marker) {
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(marker)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// How long this machine, as loaded as it is now, takes to start `script` in a session of its
// own, interrupt its group and reap it: the least a stop of a git that ends at the interrupt can
// take. The longest of three runs, so that one lucky run on a busy machine does not set the bar.
inline std::chrono::steady_clock::duration interrupted_run_time(
    const std::filesystem::path& script) {
    std::chrono::steady_clock::duration longest{};
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = spawn_session_leader({script.string()});
        ::kill(-pid, SIGINT);
        ::waitpid(pid, nullptr, 0);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    return longest;
}

}  // namespace corvane::test
