#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane::store {

// Watches the kernel's memory pressure-stall figures and calls its handler when the pressure
// rises to a warning or a critical level. Where the kernel has no such file it never fires.
class MemoryPressureMonitor : public QObject {
    Q_OBJECT

  public:
    enum class Level { warning, critical };
    using Handler = std::function<void(Level)>;

    static constexpr const char* systemSource = "/proc/pressure/memory";
    static constexpr std::chrono::seconds defaultInterval{5};

    MemoryPressureMonitor(QString source, std::chrono::milliseconds interval, Handler handler,
                          QObject* parent = nullptr);

    // The level that the figures of a pressure file show, absent while the pressure is low or
    // the text is not such figures.
    static std::optional<Level> levelOf(const QByteArray& figures);

  private:
    void poll();

    QString m_source;
    Handler m_handler;
    QTimer m_timer;
    std::optional<Level> m_level;
};

}  // namespace corvane::store
