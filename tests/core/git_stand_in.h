#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "command.h"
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

}  // namespace corvane::test
