#include "client/thread_hand_off.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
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

void waitForLastingPools() {
    waitForWorkers(workersEndBound);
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

// The calls handed back to the main thread, run one for each event posted to it: the next one
// is posted before a call runs, and Qt takes up an event posted while it delivers the events of
// a turn only in the next turn.
class MainThreadHandBack : public QObject {
  public:
    void push(std::function<void()> call) {
        bool post = false;
        {
            const std::lock_guard guard(m_lock);
            m_calls.push_back(std::move(call));
            post = !std::exchange(m_posted, true);
        }
        if (post) {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
    }

    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        std::function<void()> call;
        bool more = false;
        {
            const std::lock_guard guard(m_lock);
            call = std::move(m_calls.front());
            m_calls.pop_front();
            more = !m_calls.empty();
            m_posted = more;
        }
        if (more) {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        call();
        return true;
    }

  private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_calls;
    bool m_posted = false;
};

// Made by the main thread, which owns it, and never destroyed: workers can still hand back as
// the process exits.
MainThreadHandBack& mainThreadHandBack() {
    static auto* made = [] {
        auto* handBack = new MainThreadHandBack;
        if (const QCoreApplication* application = QCoreApplication::instance()) {
            handBack->moveToThread(application->thread());
        }
        return handBack;
    }();
    return *made;
}

}  // namespace

bool waitForWorkers(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    LastingPools& lasting = lastingPools();
    // Work on one pool may start work on another, so the pools are waited for again until a
    // round finds all of them idle.
    while (true) {
        std::vector<QThreadPool*> pools;
        {
            const std::lock_guard guard(lasting.lock);
            pools = lasting.pools;
        }
        pools.push_back(QThreadPool::globalInstance());
        bool idle = true;
        for (QThreadPool* pool : pools) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            idle = pool->waitForDone(static_cast<int>(std::max<std::int64_t>(0, left.count()))) &&
                   idle;
        }
        if (std::none_of(pools.begin(), pools.end(),
                         [](QThreadPool* pool) { return pool->activeThreadCount() > 0; })) {
            return true;
        }
        if (!idle || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
}

void prepareMainThreadHandBack() {
    mainThreadHandBack();
}

void handBackToMainThread(std::function<void()> call) {
    mainThreadHandBack().push(std::move(call));
}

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
