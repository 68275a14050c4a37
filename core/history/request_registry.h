#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "git/command.h"
#include "git/error.h"
#include "git/status_request.h"

namespace corvane::core::request_registry {

// The cancellation of an inspection object whose operations each run under a request of their
// own: one cancel reaches every request still alive, and the object stays cancelled for ever.
// Each request gets the runner's full time budget when its operation starts, so an object held
// open for long does not time out calls that have just begun.
class RequestRegistry {
  public:
    // `cancelled_label` names the object in the error of every call after a cancel;
    // `long_reads`: its requests are the runner's long-read requests.
    explicit RequestRegistry(std::string cancelled_label, bool long_reads = false);

    // A new request with the runner's default time-out and read budget, or a long-read request;
    // refused once cancelled.
    Result<std::shared_ptr<status_request::StatusRequest>> begin(
        const command::GitCommandRunner& runner, std::string label);
    // Sets the flag first, then cancels every request still alive.
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }
    // Success, or the object's cancellation error.
    Result<void> check_cancelled() const;

  private:
    const std::string m_cancelled_label;
    const bool m_long_reads;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::vector<std::weak_ptr<status_request::StatusRequest>> m_requests;
};

}  // namespace corvane::core::request_registry
