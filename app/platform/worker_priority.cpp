#include "platform/worker_priority.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <list>
#include <mutex>
#include <new>

namespace {

constexpr int workerSteps = 5;
constexpr int lowestNiceness = 19;
// No weight set: threads start as the system starts them.
constexpr int unset = INT_MIN;
std::atomic<int> workerNiceness{unset};

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// The definition this one stands in front of: the C library's, or a sanitizer's in front of it.
Create nextCreate() {
    static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    return next;
}

struct Start {
    void* (*routine)(void*);
    void* argument;
    int niceness;
};

// The starts of threads not yet running. They stay reachable from here until their thread takes
// them, so that a thread made as the process ends leaves nothing that looks lost.
std::mutex& pendingMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::list<Start>& pending() {
    static auto* starts = new std::list<Start>;
    return *starts;
}

std::list<Start>::iterator pendingAt(const void* start) {
    return std::find_if(pending().begin(), pending().end(),
                        [start](const Start& each) { return &each == start; });
}

int threadNiceness() {
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    return errno == 0 ? niceness : unset;
}

void* startLowered(void* opaque) {
    Start start{};
    {
        const std::lock_guard lock(pendingMutex());
        const auto found = pendingAt(opaque);
        start = *found;
        pending().erase(found);
    }
    // A thread started by a worker has the worker's weight already.
    if (const int niceness = threadNiceness(); niceness != unset && niceness < start.niceness) {
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), start.niceness);
    }
    return start.routine(start.argument);
}

}  // namespace

// Every library's threads are made here, as the program's own definition comes before the C
// library's: the weight is set in the new thread itself before its work begins.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
    const Create next = nextCreate();
    if (next == nullptr) {
        return EAGAIN;
    }
    const int niceness = workerNiceness.load(std::memory_order_relaxed);
    if (niceness == unset) {
        return next(thread, attributes, routine, argument);
    }
    void* start = nullptr;
    try {
        const std::lock_guard lock(pendingMutex());
        pending().push_front({routine, argument, niceness});
        start = &pending().front();
    } catch (const std::bad_alloc&) {
        return EAGAIN;
    }
    const int created = next(thread, attributes, startLowered, start);
    if (created != 0) {
        const std::lock_guard lock(pendingMutex());
        pending().erase(pendingAt(start));
    }
    return created;
}

namespace corvane::platform {

void setUpWorkerPriority() {
    if (const int own = threadNiceness(); own != unset) {
        workerNiceness.store(std::min(own + workerSteps, lowestNiceness),
                             std::memory_order_relaxed);
    }
}

}  // namespace corvane::platform
