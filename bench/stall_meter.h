#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace corvane::bench {

// The calling thread's own CPU time.
inline double threadCpuMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The lateness of every tick of a fast timer: how long the main thread could not serve events.
// On a loaded machine much of that lateness is the scheduler's; the main thread's own CPU time
// between two ticks at most is the work that held the events whatever the load. For the longest
// stall itself, its own CPU time and the time the thread stood runnable without a processor tell
// the two apart.
class StallMeter {
  public:
    // Counts the ticks whose wait began once `counting` said yes.
    explicit StallMeter(std::function<bool()> counting) : m_counting(std::move(counting)) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    ~StallMeter() {
        if (m_schedstat >= 0) {
            ::close(m_schedstat);
        }
    }
    StallMeter(const StallMeter&) = delete;
    StallMeter& operator=(const StallMeter&) = delete;

    void start() {
        // The thread that starts the meter is the one its timer ticks on. Opened once: a path
        // lookup through /proc at every tick cost the main thread more than most of what it
        // measured.
        if (m_schedstat < 0) {
            m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        }
        m_lateness.clear();
        m_longest = 0;
        m_longestCpu = 0;
        m_longestStallCpu = 0;
        m_longestStallWait = 0;
        m_longestStallBegan = 0;
        m_lastCpu = threadCpuMilliseconds();
        m_lastWait = threadWaitMilliseconds();
        m_clock.start();
        m_last = 0;
        m_countingSinceLast = m_counting();
        m_timer.start();
    }
    // The time since the last tick counts as a tick: the work of the last turns before the stop
    // (a view laying out the rows just installed) is a stall like any other.
    void stop() {
        if (m_timer.isActive()) {
            tick();
        }
        m_timer.stop();
    }
    double longest() const { return m_longest; }
    double longestCpu() const { return m_longestCpu; }
    // The main thread's own CPU time in the longest stall, and its time waiting for a processor.
    double longestStallCpu() const { return m_longestStallCpu; }
    double longestStallWait() const { return m_longestStallWait; }
    // When the longest stall began, in ms from the start.
    double longestStallBegan() const { return m_longestStallBegan; }
    double percentile99() const {
        if (m_lateness.empty()) {
            return 0;
        }
        std::vector<double> sorted = m_lateness;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }

  private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const double cpu = threadCpuMilliseconds();
        const double waited = threadWaitMilliseconds();
        if (m_countingSinceLast) {
            const double lateness = std::max<double>(0, (now - m_last) / 1e6 - interval);
            if (lateness >= m_longest) {
                m_longest = lateness;
                m_longestStallCpu = cpu - m_lastCpu;
                m_longestStallWait = waited - m_lastWait;
                m_longestStallBegan = m_last / 1e6;
            }
            m_lateness.push_back(lateness);
            m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        }
        m_last = now;
        m_lastCpu = cpu;
        m_lastWait = waited;
        m_countingSinceLast = m_counting();
    }

    // The time the meter's thread has stood runnable on a run queue, as the scheduler counts it;
    // 0 where the kernel does not say. The kernel books a wait once the thread runs again, so a
    // wait may land on the tick after the stall it belongs to.
    double threadWaitMilliseconds() const {
        if (m_schedstat < 0) {
            return 0;
        }
        char text[128];
        const ssize_t size = ::pread(m_schedstat, text, sizeof text - 1, 0);
        if (size <= 0) {
            return 0;
        }
        text[size] = '\0';
        char* running = nullptr;
        std::strtoull(text, &running, 10);
        char* waited = nullptr;
        const unsigned long long waiting = std::strtoull(running, &waited, 10);
        return waited != running ? static_cast<double>(waiting) / 1e6 : 0;
    }

    static constexpr int interval = 2;
    std::function<bool()> m_counting;
    bool m_countingSinceLast = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_lateness;
    double m_longest = 0;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
    double m_lastWait = 0;
    double m_longestStallCpu = 0;
    double m_longestStallWait = 0;
    double m_longestStallBegan = 0;
    int m_schedstat = -1;
};

}  // namespace corvane::bench
