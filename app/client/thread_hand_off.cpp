#include "client/thread_hand_off.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace corvane::client {

namespace {

// Raises the calling thread's niceness by `above`, up to the lowest priority. The niceness of a
// Linux thread is its own, starts as that of the thread that made it, and passes to every
// process the thread starts. A failure leaves the thread as it was: it still works, only less
// politely.
bool lowerBy(int above) {
    constexpr int lowestPriority = 19;
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0) {
        return false;
    }
    return ::setpriority(PRIO_PROCESS, thread, std::min(current + above, lowestPriority)) == 0;
}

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

void runAtWorkerPriority() {
    thread_local const bool lowered = lowerBy(5);
    static_cast<void>(lowered);
}

void runAtBackgroundPriority() {
    thread_local const bool lowered = lowerBy(19);
    static_cast<void>(lowered);
}

QThreadPool& backgroundPool() {
    static QThreadPool& pool = makeLastingPool();
    return pool;
}

}  // namespace corvane::client
