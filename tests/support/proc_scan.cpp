#include "support/proc_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace corvane::test {
namespace {

// The whole file, or nothing when the process is gone (ENOENT, ESRCH) or it cannot be read.
std::optional<std::string> read_proc_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

}  // namespace

std::vector<RunningProcess> running_processes() {
    std::vector<RunningProcess> processes;
    DIR* directory = ::opendir("/proc");
    if (directory == nullptr) {
        return processes;
    }
    while (const dirent* entry = ::readdir(directory)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') {
            continue;
        }
        auto cmdline = read_proc_file("/proc/" + std::string(entry->d_name) + "/cmdline");
        if (!cmdline || cmdline->empty()) {
            continue;
        }
        // The group is the fifth field of "stat", the third after the parenthesised name.
        auto stat = read_proc_file("/proc/" + std::string(entry->d_name) + "/stat");
        const std::size_t name_end = stat ? stat->rfind(')') : std::string::npos;
        if (name_end == std::string::npos) {
            continue;
        }
        int parent = 0;
        int group = 0;
        char state = 0;
        if (std::sscanf(stat->c_str() + name_end + 1, " %c %d %d", &state, &parent, &group) != 3) {
            continue;
        }
        RunningProcess process{static_cast<pid_t>(pid),
                               static_cast<pid_t>(group),
                               static_cast<pid_t>(parent),
                               state,
                               {}};
        std::string_view rest = *cmdline;
        while (!rest.empty()) {
            const std::size_t nul = rest.find('\0');
            process.arguments.emplace_back(rest.substr(0, nul));
            rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
        }
        processes.push_back(std::move(process));
    }
    ::closedir(directory);
    return processes;
}

std::vector<pid_t> processes_with_argument(std::string_view marker) {
    std::vector<pid_t> found;
    for (const RunningProcess& process : running_processes()) {
        for (const std::string& argument : process.arguments) {
            if (argument == marker) {
                found.push_back(process.pid);
                break;
            }
        }
    }
    return found;
}

std::vector<pid_t> processes_in_group(pid_t process_group) {
    std::vector<pid_t> found;
    for (const RunningProcess& process : running_processes()) {
        if (process.process_group == process_group) {
            found.push_back(process.pid);
        }
    }
    return found;
}

std::string unique_marker(std::string_view prefix) {
    static std::atomic<unsigned> counter{0};
    return std::string(prefix) + std::to_string(::getpid()) + std::to_string(++counter);
}

KillMarkedOnExit::~KillMarkedOnExit() {
    for (const pid_t pid : processes_with_argument(m_marker)) {
        ::kill(pid, SIGKILL);
    }
}

}  // namespace corvane::test
