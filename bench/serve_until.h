#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace corvane::bench {

// Serves the main thread's events until `condition` holds, sleeping between them as the
// application's own event loop does. A wait with a time limit (processEvents with milliseconds)
// never sleeps: it spins the main thread, which on a small machine then takes a processor from
// the work it waits for and from the threads below it. The timer only makes sure that a
// condition no event of this thread changes is still seen.
inline void serveUntil(const std::function<bool()>& condition) {
    QTimer wake;
    wake.start(20);
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Runs `work` on a thread of its own while the main thread serves its events. A bench's own
// synchronous work between two measured phases (plain git run for comparison, files written)
// then holds no event of the window, and what watches the program from outside sees only the
// program's own stalls.
inline void serveWhile(const std::function<void()>& work) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
        // Wakes the loop at once rather than at its next timer.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    serveUntil([&] { return done.load(); });
    worker.join();
}

}  // namespace corvane::bench
