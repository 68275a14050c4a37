#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

namespace corvane::test {

// The desktop's file manager on a session bus of the test's own, which only records the items
// it is asked to show. It must be made before anything in the test process asks for the session
// bus: the process's session bus is then this one.
class FileManagerOnPrivateBus {
  public:
    FileManagerOnPrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(-1)) {
            return;
        }
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QDBusConnection service = QDBusConnection::connectToBus(address, connectionName());
        m_ready = service.isConnected() &&
                  service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                                &m_fileManager) &&
                  service.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FileManagerOnPrivateBus() {
        QDBusConnection::disconnectFromBus(connectionName());
        m_daemon.kill();
        m_daemon.waitForFinished(-1);
    }
    FileManagerOnPrivateBus(const FileManagerOnPrivateBus&) = delete;
    FileManagerOnPrivateBus& operator=(const FileManagerOnPrivateBus&) = delete;

    // Whether the bus runs and the file manager's name is taken on it.
    bool ready() const { return m_ready; }
    // The item lists of each ShowItems call, oldest first.
    const std::vector<QStringList>& shown() const { return m_fileManager.shown; }
    // Gives the file manager's name up, as a desktop without a file manager has it.
    bool leave() {
        return QDBusConnection(connectionName())
            .unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    }

  private:
    class RecordingFileManager final : public QDBusVirtualObject {
      public:
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message,
                           const QDBusConnection& connection) override {
            if (message.interface() != u"org.freedesktop.FileManager1" ||
                message.member() != u"ShowItems") {
                return false;
            }
            shown.push_back(message.arguments().value(0).toStringList());
            connection.send(message.createReply());
            return true;
        }
        std::vector<QStringList> shown;
    };

    static QString connectionName() { return QStringLiteral("corvane-test-file-manager"); }

    QProcess m_daemon;
    RecordingFileManager m_fileManager;
    bool m_ready = false;
};

}  // namespace corvane::test
