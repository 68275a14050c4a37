#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace corvane::test {

// A session bus of the test's own, with a connection of the given name on it for the stand-in
// services. It must be made before anything in the test process asks for the session bus: the
// process's session bus is then this one.
class PrivateSessionBus {
  public:
    explicit PrivateSessionBus(QString connectionName) : m_name(std::move(connectionName)) {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(-1)) {
            return;
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        m_connected = QDBusConnection::connectToBus(m_address, m_name).isConnected();
    }
    ~PrivateSessionBus() {
        QDBusConnection::disconnectFromBus(m_name);
        m_daemon.kill();
        m_daemon.waitForFinished(-1);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool connected() const { return m_connected; }
    const QString& address() const { return m_address; }
    // The stand-in services' own connection.
    QDBusConnection services() const { return QDBusConnection(m_name); }

  private:
    QString m_name;
    QProcess m_daemon;
    QString m_address;
    bool m_connected = false;
};

}  // namespace corvane::test
