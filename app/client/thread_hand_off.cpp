#include "client/thread_hand_off.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace corvane::client {

namespace {

struct LastingPools {
    std::mutex lock;
    std::vector<QThreadPool*> pools;
};

LastingPools& lastingPools() {
    static auto* made = new LastingPools;
    return *made;
}

// Work on one pool may start work on another, so the pools are waited for again until a round
// finds all of them idle.
void waitForLastingPools() {
    LastingPools& lasting = lastingPools();
    for (bool busy = true; busy;) {
        std::vector<QThreadPool*> pools;
        {
            const std::lock_guard guard(lasting.lock);
            pools = lasting.pools;
        }
        for (QThreadPool* pool : pools) {
            pool->waitForDone();
        }
        busy = std::any_of(pools.begin(), pools.end(),
                           [](QThreadPool* pool) { return pool->activeThreadCount() > 0; });
    }
}

// Runs a call when the event posted to it arrives; goes with its parent.
class PostedCall : public QObject {
  public:
    PostedCall(QObject* parent, std::function<void()> call)
        : QObject(parent), m_call(std::move(call)) {}

    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        deleteLater();
        std::exchange(m_call, {})();
        return true;
    }

  private:
    std::function<void()> m_call;
};

}  // namespace

QThreadPool& makeLastingPool() {
    auto* pool = new QThreadPool;
    LastingPools& lasting = lastingPools();
    const std::lock_guard guard(lasting.lock);
    if (lasting.pools.empty()) {
        qAddPostRoutine(waitForLastingPools);
    }
    lasting.pools.push_back(pool);
    return *pool;
}

QThreadPool& backgroundPool() {
    static QThreadPool& pool = makeLastingPool();
    return pool;
}

void callBehindRepaints(QObject* owner, bool wait, std::function<void()> call) {
    if (!wait) {
        call();
        return;
    }
    QCoreApplication::postEvent(new PostedCall(owner, std::move(call)), new QEvent(QEvent::User),
                                Qt::LowEventPriority);
}

}  // namespace corvane::client
