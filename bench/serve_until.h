#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>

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

}  // namespace corvane::bench
