#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "store/store_clock.h"

namespace corvane::store {

// Opens once, when the diff read that holds it has ended.
struct DiffReadGate {
    bool isOpen = false;
    std::shared_ptr<ClockAlarm> opened = std::make_shared<ClockAlarm>();
};

// A diff read's place in the tab's one line of diff reads. Its task holds it for its whole run;
// the read queued behind it starts once it is released, on every way out of the task.
class DiffReadTurn {
  public:
    DiffReadTurn(std::shared_ptr<DiffReadGate> previous, std::shared_ptr<DiffReadGate> own)
        : m_previous(std::move(previous)), m_own(std::move(own)) {}
    DiffReadTurn(DiffReadTurn&& other) noexcept = default;
    DiffReadTurn& operator=(DiffReadTurn&&) = delete;
    DiffReadTurn(const DiffReadTurn&) = delete;
    DiffReadTurn& operator=(const DiffReadTurn&) = delete;
    ~DiffReadTurn();

    // Resumes once the read before this one has ended (at once when there is none).
    QCoro::Task<> waitForPrevious();

  private:
    std::shared_ptr<DiffReadGate> m_previous;
    std::shared_ptr<DiffReadGate> m_own;
};

}  // namespace corvane::store
