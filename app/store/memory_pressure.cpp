#include "store/memory_pressure.h"

#include <QFile>

#include <utility>

namespace corvane::store {
namespace {

// Stalls over the last ten seconds, in per cent, above which memory is short: some tasks
// waiting means the system reclaims memory; all tasks waiting means it thrashes.
constexpr double warningStallPercent = 10.0;
constexpr double criticalStallPercent = 10.0;

std::optional<double> averageOfLastTenSeconds(const QByteArray& figures, const QByteArray& kind) {
    for (const QByteArray& line : figures.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields.front() != kind) {
            continue;
        }
        for (const QByteArray& field : fields) {
            if (field.startsWith("avg10=")) {
                bool ok = false;
                const double value = field.mid(6).toDouble(&ok);
                if (ok) {
                    return value;
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

MemoryPressureMonitor::MemoryPressureMonitor(QString source, std::chrono::milliseconds interval,
                                             Handler handler, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_handler(std::move(handler)) {
    if (!QFile::exists(m_source)) {
        return;
    }
    connect(&m_timer, &QTimer::timeout, this, &MemoryPressureMonitor::poll);
    m_timer.start(interval);
}

std::optional<MemoryPressureMonitor::Level> MemoryPressureMonitor::levelOf(
    const QByteArray& figures) {
    if (averageOfLastTenSeconds(figures, "full").value_or(0) >= criticalStallPercent) {
        return Level::critical;
    }
    if (averageOfLastTenSeconds(figures, "some").value_or(0) >= warningStallPercent) {
        return Level::warning;
    }
    return std::nullopt;
}

void MemoryPressureMonitor::poll() {
    QFile file(m_source);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const std::optional<Level> level = levelOf(file.readAll());
    const std::optional<Level> previous = std::exchange(m_level, level);
    // One event when the pressure rises to a level, not one per poll while it stays there.
    if (level && (!previous || *level > *previous)) {
        m_handler(*level);
    }
}

}  // namespace corvane::store
