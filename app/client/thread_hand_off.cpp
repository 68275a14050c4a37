#include "client/thread_hand_off.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

}  // namespace

void runAtWorkerPriority() {
    thread_local const bool lowered = lowerBy(5);
    static_cast<void>(lowered);
}

void runAtBackgroundPriority() {
    thread_local const bool lowered = lowerBy(19);
    static_cast<void>(lowered);
}

QThreadPool& backgroundPool() {
    static QThreadPool pool;
    return pool;
}

}  // namespace corvane::client
