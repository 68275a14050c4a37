#include "git/command_stop.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace corvane::core::command {

GitCommandCancellation::GitCommandCancellation(pid_t pid) : m_state(std::make_shared<State>(pid)) {}

bool GitCommandCancellation::request_termination(TerminationReason reason) const {
    std::lock_guard lock(m_state->escalation_mutex);
    const pid_t pid = m_state->pid.exchange(0);
    if (pid == 0) {
        return false;
    }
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
    return ::kill(-pid, SIGKILL) == 0;
}

ChildExit GitCommandCancellation::finish() const {
    m_state->pid.store(0);
    m_state->finished_count.fetch_add(1);
    std::jthread escalation;
    {
        std::lock_guard lock(m_state->escalation_mutex);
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

void termination_escalation(pid_t pid) {
    std::this_thread::sleep_for(escalation_interval);
    ::kill(-pid, SIGTERM);
    std::this_thread::sleep_for(escalation_interval);
    ::kill(-pid, SIGKILL);
}

}  // namespace corvane::core::command
