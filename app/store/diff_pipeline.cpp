#include "store/diff_pipeline.h"

#include <utility>

namespace corvane::store {

DiffReadTurn::~DiffReadTurn() {
    if (m_own && !m_own->isOpen) {
        m_own->isOpen = true;
        // Queued: the waiting task resumes on a turn of its own, not inside this one's ending.
        m_own->opened->ringLater();
    }
}

QCoro::Task<> DiffReadTurn::waitForPrevious() {
    const std::shared_ptr<DiffReadGate> previous = m_previous;
    if (!previous || previous->isOpen) {
        co_return;
    }
    QCoro::Task<> opening = nextRing(*previous->opened);
    co_await std::move(opening);
}

}  // namespace corvane::store
