#include "store/diff_pipeline.h"

#include <qcoro/qcorosignal.h>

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
    co_await qCoro(previous->opened.get(), &ClockAlarm::rang);
}

}  // namespace corvane::store
