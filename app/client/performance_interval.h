#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

namespace corvane::client {

// A named timing interval: begun when made, ended once when destroyed (or earlier with end()).
// Both ends go to the "corvane.performance" log category and, when CORVANE_PERFORMANCE_OUTPUT
// names a file, become JSON lines appended to it.
class PerformanceInterval {
  public:
    PerformanceInterval(const char* name, std::int64_t count = 0);
    ~PerformanceInterval() { end(); }
    PerformanceInterval(const PerformanceInterval&) = delete;
    PerformanceInterval& operator=(const PerformanceInterval&) = delete;

    void end();

  private:
    const char* m_name;
    std::uint64_t m_id;
    QElapsedTimer m_started;
    bool m_ended = false;
};

// A point in time worth marking, with a count, recorded like the ends of an interval.
void performanceEvent(const char* name, std::int64_t count);

// Whether CORVANE_PERFORMANCE_OUTPUT names a file, as the process read it at its first record.
bool performanceOutputEnabled();

}  // namespace corvane::client
