#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "changes/discard_preparation.h"
#include "changes/file_discard.h"
#include "git/status_request.h"
#include "interface/handles.h"

namespace corvane::core::interface {

// The application's stop button for one discard preparation, hunk or whole files alike.
class DiscardPreparation final : public HandleObject {
  public:
    DiscardPreparation() : HandleObject("DiscardPreparation") {}

    discard::DiscardPreparation& preparation() { return m_preparation; }

  private:
    discard::DiscardPreparation m_preparation;
};

// The application's stop button for one ignore preparation. The core reads under a request of
// the session's; a cancel before the prepare call binds it still reaches that request.
class IgnorePreparation final : public HandleObject {
  public:
    IgnorePreparation() : HandleObject("IgnorePreparation") {}

    void attach(std::shared_ptr<status_request::StatusRequest> request) {
        std::lock_guard lock(m_mutex);
        if (m_cancelled) {
            request->cancel();
        }
        m_request = std::move(request);
    }
    void cancel() {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        if (m_request) {
            m_request->cancel();
        }
    }

  private:
    std::mutex m_mutex;
    bool m_cancelled = false;
    std::shared_ptr<status_request::StatusRequest> m_request;
};

// A prepared file discard handed to the application; the core's plan carries its own used flag.
class FileDiscardPlan final : public HandleObject {
  public:
    explicit FileDiscardPlan(std::shared_ptr<file_discard::FileDiscardPlan> plan)
        : HandleObject("FileDiscardPlan"), m_plan(std::move(plan)) {}

    file_discard::FileDiscardPlan& plan() const { return *m_plan; }

  private:
    std::shared_ptr<file_discard::FileDiscardPlan> m_plan;
};

}  // namespace corvane::core::interface
