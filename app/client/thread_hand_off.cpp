#include "client/thread_hand_off.h"

#include <QCoreApplication>

#include <algorithm>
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

}  // namespace corvane::client
