/*
 * Stops a git process group in steps and reaps its leader. A stop request takes the pid out of the
 * shared state, signals the group and leaves a thread to escalate for as long as /proc shows a
 * living member. The finish call shuts out further requests, joins that thread and only then
 * reaps, because the unreaped leader keeps the group id from being reused while signals may still
 * be sent to it.
 */
#include "git/command_stop.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <string>
#include <system_error>

#include "base/unique_fd.h"

namespace corvane::core::command {

namespace {

constexpr auto GROUP_CHECK_INTERVAL = std::chrono::milliseconds(10);

struct ProcessState {
    char state = 0;
    pid_t group = 0;
};

// The state letter and the process group of one process, from /proc/<pid>/stat.
std::optional<ProcessState> process_state(const char* pid_text) {
    const std::string path = std::string("/proc/") + pid_text + "/stat";
    unique_fd::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    char buffer[512];
    const ssize_t size = ::read(fd.get(), buffer, sizeof buffer);
    if (size <= 0) {
        return std::nullopt;
    }
    // "pid (name) state ppid pgrp ...": the name may hold anything, so look from its end.
    const std::string_view stat(buffer, static_cast<std::size_t>(size));
    // The last parenthesis is the right one, as only the name can contain any: in "42 (a) b) S 7
    // 42" the state is S.
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size()) {
        return std::nullopt;
    }
    ProcessState result;
    result.state = stat[close + 2];
    std::string_view rest = stat.substr(close + 3);
    // Two rounds, the second overwriting the first: after "S 7 42" the group is first 7, the
    // parent, and then 42, the process group.
    for (int field = 0; field < 2; ++field) {
        const std::size_t blank = rest.find_first_not_of(' ');
        if (blank == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(blank);
        long value = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc()) {
            return std::nullopt;
        }
        result.group = static_cast<pid_t>(value);
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    }
    return result;
}

bool is_ended(char state) {
    return state == 'Z' || state == 'X';
}

}  // namespace

bool process_group_alive(pid_t group) {
    // Signal 0 only tests for existence. Any error but ESRCH, such as a lack of permission, still
    // means that the group exists.
    if (::kill(-group, 0) != 0 && errno == ESRCH) {
        return false;
    }
    // The leader stays unreaped until its run finishes, and a zombie still takes signals: only
    // a member that has not ended counts.
    const std::string leader = std::to_string(group);
    // The group id is the leader's pid, so a running leader answers the question without a scan of
    // /proc.
    if (auto state = process_state(leader.c_str()); state && !is_ended(state->state)) {
        return true;
    }
    DIR* folder = ::opendir("/proc");
    // When the members cannot be listed the group counts as alive, so an escalation goes on to its
    // next signal instead of ending early.
    if (folder == nullptr) {
        return true;
    }
    bool alive = false;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        auto state = process_state(entry->d_name);
        if (state && state->group == group && !is_ended(state->state)) {
            alive = true;
            break;
        }
    }
    ::closedir(folder);
    return alive;
}

GitCommandCancellation::GitCommandCancellation(pid_t pid) : m_state(std::make_shared<State>(pid)) {}

bool GitCommandCancellation::request_termination(TerminationReason reason) const {
    std::lock_guard lock(m_state->escalation_mutex);
    // The exchange lets just one caller have the pid; a later stop, or one after finish, gets 0
    // and sends nothing.
    const pid_t pid = m_state->pid.exchange(0);
    if (pid == 0) {
        return false;
    }
    // Set before the signal, so that a run which sees git die from it already finds the stop
    // marked and reports a cancel, not a failure.
    m_state->terminated.store(true);
    m_state->reason.store(reason);
    if (::kill(-pid, SIGINT) != 0) {
        return false;
    }
    try {
        m_state->escalation = std::jthread(termination_escalation, pid);
    } catch (const std::system_error&) {
        // Without a thread the interrupt stays the only signal; the run still sees the stop.
    }
    return true;
}

bool GitCommandCancellation::kill_now() const {
    std::lock_guard lock(m_state->escalation_mutex);
    const pid_t pid = m_state->pid.exchange(0);
    if (pid == 0) {
        return false;
    }
    m_state->terminated.store(true);
    // A catchable signal first, so that whatever git holds is cleaned up by git itself.
    if (::kill(-pid, SIGTERM) != 0) {
        return false;
    }
    try {
        m_state->escalation = std::jthread(termination_escalation, pid);
    } catch (const std::system_error&) {
        ::kill(-pid, SIGKILL);
    }
    return true;
}

ChildExit GitCommandCancellation::finish() const {
    // A request that comes after this finds 0. One that already took the pid holds the mutex until
    // its thread is stored, so the lock below waits for it and the thread is not missed.
    m_state->pid.store(0);
    m_state->finished_count.fetch_add(1);
    std::jthread escalation;
    {
        std::lock_guard lock(m_state->escalation_mutex);
        // Moved out so that the join happens without the mutex; a concurrent stop request can then
        // return false at once instead of waiting for the escalation.
        escalation = std::move(m_state->escalation);
    }
    if (escalation.joinable()) {
        escalation.join();
    }

    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(m_state->child, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != m_state->child) {
        return {};
    }
    if (WIFEXITED(status)) {
        return {WEXITSTATUS(status), std::nullopt};
    }
    if (WIFSIGNALED(status)) {
        return {std::nullopt, WTERMSIG(status)};
    }
    return {};
}

bool wait_group_end(pid_t group, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (process_group_alive(group)) {
        // Tested after the group check, so even a zero bound checks once. With 25 ms the checks
        // fall at about 0, 10, 20 and 30 ms, and the last one gives up.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(GROUP_CHECK_INTERVAL);
    }
    return true;
}

void termination_escalation(pid_t pid) {
    // Each signal is sent only if the group outlives another interval: after an interrupt at 0,
    // SIGTERM follows at one interval and SIGKILL at two.
    for (int signal : {SIGTERM, SIGKILL}) {
        if (wait_group_end(pid, escalation_interval)) {
            return;
        }
        ::kill(-pid, signal);
    }
}

}  // namespace corvane::core::command
