#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace corvane::bench {

// The lateness of every tick of a fast timer: how long the main thread could not serve events.
// On a loaded machine much of that lateness is the scheduler's; the main thread's own CPU time
// between two ticks at most is the work that held the events whatever the load.
class StallMeter {
  public:
    // Counts the ticks whose wait began once `counting` said yes.
    explicit StallMeter(std::function<bool()> counting) : m_counting(std::move(counting)) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double cpu = threadCpuMilliseconds();
            if (m_countingSinceLast) {
                m_lateness.push_back(std::max<double>(0, (now - m_last) / 1e6 - interval));
                m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            }
            m_last = now;
            m_lastCpu = cpu;
            m_countingSinceLast = m_counting();
        });
    }
    void start() {
        m_lateness.clear();
        m_longestCpu = 0;
        m_lastCpu = threadCpuMilliseconds();
        m_clock.start();
        m_last = 0;
        m_countingSinceLast = m_counting();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longest() const {
        return m_lateness.empty() ? 0 : *std::max_element(m_lateness.begin(), m_lateness.end());
    }
    double longestCpu() const { return m_longestCpu; }
    double percentile99() const {
        if (m_lateness.empty()) {
            return 0;
        }
        std::vector<double> sorted = m_lateness;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }

  private:
    static double threadCpuMilliseconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    static constexpr int interval = 2;
    std::function<bool()> m_counting;
    bool m_countingSinceLast = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_lateness;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
};

}  // namespace corvane::bench
