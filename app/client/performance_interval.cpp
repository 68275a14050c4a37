#include "client/performance_interval.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>

namespace corvane::client {
namespace {

Q_LOGGING_CATEGORY(performanceLog, "corvane.performance", QtInfoMsg)

// The system's awake time since it started, as the records of every process share it; the
// monotonic clock does not advance while the machine sleeps.
double uptimeSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The output file is read from the environment once, at the first record of the process.
const QString& outputPath() {
    static const QString output = qEnvironmentVariable("CORVANE_PERFORMANCE_OUTPUT");
    return output;
}

void writeLine(const char* name, const char* phase, std::optional<std::int64_t> count,
               std::optional<double> durationMilliseconds) {
    const QString& output = outputPath();
    static std::mutex mutex;
    if (output.isEmpty()) {
        return;
    }
    QJsonObject record{{QStringLiteral("event"), QString::fromUtf8(name)},
                       {QStringLiteral("phase"), QString::fromUtf8(phase)},
                       {QStringLiteral("timestamp_seconds"),
                        static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0},
                       {QStringLiteral("uptime_seconds"), uptimeSeconds()}};
    if (count) {
        record.insert(QStringLiteral("count"), static_cast<qint64>(*count));
    }
    if (durationMilliseconds) {
        record.insert(QStringLiteral("duration_ms"), *durationMilliseconds);
    }
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    std::lock_guard lock(mutex);
    // Appended with one write, so lines of several processes sharing the file never overwrite
    // or split each other; readable by its owner only, and never inherited by a child.
    const QByteArray path = QFile::encodeName(output);
    const int descriptor =
        ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return;
    }
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t step = ::write(descriptor, line.constData() + written,
                                     static_cast<size_t>(line.size() - written));
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            break;
        }
        written += step;
    }
    ::close(descriptor);
}

std::atomic<std::uint64_t> nextIntervalId{1};

}  // namespace

PerformanceInterval::PerformanceInterval(const char* name, std::int64_t count)
    : m_name(name), m_id(nextIntervalId++) {
    qCDebug(performanceLog, "begin %s id=%llu count=%lld", name,
            static_cast<unsigned long long>(m_id), static_cast<long long>(count));
    m_started.start();
    writeLine(name, "begin", count, std::nullopt);
}

void PerformanceInterval::end() {
    if (m_ended) {
        return;
    }
    m_ended = true;
    const double milliseconds = static_cast<double>(m_started.nsecsElapsed()) / 1e6;
    qCDebug(performanceLog, "end %s id=%llu", m_name, static_cast<unsigned long long>(m_id));
    writeLine(m_name, "end", std::nullopt, milliseconds);
}

bool performanceOutputEnabled() {
    return !outputPath().isEmpty();
}

void performanceEvent(const char* name, std::int64_t count) {
    qCDebug(performanceLog, "event %s count=%lld", name, static_cast<long long>(count));
    writeLine(name, "event", count, std::nullopt);
}

}  // namespace corvane::client
