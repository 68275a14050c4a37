#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace corvane::bench {

// The lateness of every tick of a fast timer: how long the main thread could not serve events.
class StallMeter {
  public:
    // Counts the ticks whose wait began once `counting` said yes.
    explicit StallMeter(std::function<bool()> counting) : m_counting(std::move(counting)) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_countingSinceLast) {
                m_lateness.push_back(std::max<double>(0, (now - m_last) / 1e6 - interval));
            }
            m_last = now;
            m_countingSinceLast = m_counting();
        });
    }
    void start() {
        m_lateness.clear();
        m_clock.start();
        m_last = 0;
        m_countingSinceLast = m_counting();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longest() const {
        return m_lateness.empty() ? 0 : *std::max_element(m_lateness.begin(), m_lateness.end());
    }
    double percentile99() const {
        if (m_lateness.empty()) {
            return 0;
        }
        std::vector<double> sorted = m_lateness;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }

  private:
    static constexpr int interval = 2;
    std::function<bool()> m_counting;
    bool m_countingSinceLast = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_lateness;
};

}  // namespace corvane::bench
