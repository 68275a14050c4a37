#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "git/command_stop.h"
#include "git/command_timeout.h"
#include "git/error.h"

namespace corvane::core::status_request {

// The control of one core read: its time limit (a deadline, or a read budget shared by its git
// commands), its cancellation, and the stop handle of the git child it runs right now. Shared
// between the reading thread and the threads that may cancel it.
class StatusRequest {
  public:
    StatusRequest(std::chrono::nanoseconds timeout, std::string label);
    // A request whose time limit is a new read budget of the time-out and the download
    // time-out instead of its deadline.
    static std::shared_ptr<StatusRequest> with_read_budget(std::chrono::nanoseconds timeout,
                                                           std::string label,
                                                           std::chrono::nanoseconds download);
    // The same with a budget that measures git's silence (GitReadBudget::create_silence).
    static std::shared_ptr<StatusRequest> with_silence_budget(std::chrono::nanoseconds silence,
                                                              std::string label,
                                                              std::chrono::nanoseconds download);

    // Success while the read may go on; else CommandCancelled or CommandTimedOut with the label.
    Result<void> check() const;
    // The time left before the request times out.
    std::chrono::nanoseconds remaining() const;
    // The whole time-out, as a timed-out request reports it.
    std::uint64_t timeout_milliseconds() const;
    // Sets the cancelled flag and stops the attached child; true for the call that set the flag.
    bool cancel();
    // Keeps the stop handle of the child just started under the request, replacing the previous
    // one without stopping it; a request already cancelled stops the new child at once.
    void attach_child(command::GitCommandCancellation child);

    const std::string& label() const { return m_label; }
    bool is_cancelled() const { return m_cancelled.load(); }
    const std::shared_ptr<command_timeout::GitReadBudget>& read_budget() const { return m_budget; }

  private:
    const std::string m_label;
    const std::chrono::nanoseconds m_timeout;
    const std::chrono::steady_clock::time_point m_deadline;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_child_mutex;
    std::optional<command::GitCommandCancellation> m_child;
    std::shared_ptr<command_timeout::GitReadBudget> m_budget;
};

}  // namespace corvane::core::status_request
