#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace corvane::core::command {

enum class TerminationReason : std::uint8_t {
    cancelled = 0,
    timed_out = 1,
};

// How a reaped child ended: an exit status, a signal, or neither when it could not be waited for.
struct ChildExit {
    std::optional<int> exit_code;
    std::optional<int> signal;
    bool operator==(const ChildExit&) const = default;
};

// The shared stop handle of one running git child, which leads its own process group. Copies
// share one state; any holder may stop the child from any thread.
//
// The run that spawned the child must keep it unreaped until finish(): wait for its exit with
// waitid(WNOWAIT), join the readers, then call finish(), which ends the escalation and only
// then reaps the child. So the group id can never have been reused by the time a stop signal
// is sent to it.
class GitCommandCancellation {
  public:
    explicit GitCommandCancellation(pid_t pid);

    // Sends SIGINT to the child's group and escalates to SIGTERM and SIGKILL, 500 ms apart,
    // while any process of the group is left. Only the first request while the child runs has
    // an effect; returns whether SIGINT was delivered.
    bool request_termination(TerminationReason reason) const;
    // Called once by the run after the child exited and its readers were joined: stops further
    // requests, waits for the escalation to end, then reaps the child.
    ChildExit finish() const;

    // Stops the child's group at once with SIGTERM, without an interrupt first, escalating to
    // SIGKILL: a stream whose reader has seen enough. False when the child was already stopped
    // or finished.
    bool kill_now() const;
    // Whether a stop request would still reach the child.
    bool stoppable() const { return m_state->pid.load() != 0; }
    // Arms a watcher of the child: raises the finished count and returns its new value, which
    // tells an earlier watcher to stop.
    std::uint64_t arm_watch() const { return m_state->finished_count.fetch_add(1) + 1; }
    // Retires the watcher armed at `epoch`, unless the count moved on since.
    void disarm_watch(std::uint64_t epoch) const {
        m_state->finished_count.compare_exchange_strong(epoch, epoch + 1);
    }

    bool terminated() const { return m_state->terminated.load(); }
    // Tells the readers of the child's pipes to stop and close them, without stopping the child
    // or its group: what is left holds the pipes after git itself ended.
    void stop_reading() const { m_state->reading_stopped.store(true); }
    bool reading_stopped() const { return m_state->reading_stopped.load(); }
    TerminationReason reason() const { return m_state->reason.load(); }
    std::uint64_t finished_count() const { return m_state->finished_count.load(); }
    pid_t child_pid() const { return m_state->child; }

  private:
    struct State {
        explicit State(pid_t child_pid) : child(child_pid), pid(child_pid) {}
        const pid_t child;
        std::atomic<pid_t> pid;
        std::atomic<bool> terminated{false};
        std::atomic<bool> reading_stopped{false};
        std::atomic<TerminationReason> reason{TerminationReason::cancelled};
        std::atomic<std::uint64_t> finished_count{0};
        std::mutex escalation_mutex;
        std::jthread escalation;
    };
    std::shared_ptr<State> m_state;
};

// The body of the escalation thread: SIGTERM, then SIGKILL to the group, 500 ms apart; it ends
// as soon as every process of the group has ended.
void termination_escalation(pid_t pid);
// Whether a process of the group has not ended yet; its unreaped leader does not count.
bool process_group_alive(pid_t group);
// Waits at most `bound` for every process of the group to end; true when they all did.
bool wait_group_end(pid_t group, std::chrono::milliseconds bound);

inline constexpr std::chrono::milliseconds escalation_interval{500};

}  // namespace corvane::core::command
