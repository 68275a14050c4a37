#include "client/thread_hand_off.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvane::client {

void runAtWorkerPriority() {
    // The niceness of a Linux thread is its own, starts as that of the thread that made it, and
    // passes to every process the thread starts. A failure leaves the thread as it was: it still
    // works, only less politely.
    thread_local const bool lowered = [] {
        constexpr int workerNicenessAboveMain = 5;
        constexpr int lowestPriority = 19;
        const auto thread = static_cast<id_t>(::gettid());
        errno = 0;
        const int current = ::getpriority(PRIO_PROCESS, thread);
        if (errno != 0) {
            return false;
        }
        const int niceness = std::min(current + workerNicenessAboveMain, lowestPriority);
        return ::setpriority(PRIO_PROCESS, thread, niceness) == 0;
    }();
    static_cast<void>(lowered);
}

QThreadPool& backgroundPool() {
    static QThreadPool pool;
    return pool;
}

}  // namespace corvane::client
