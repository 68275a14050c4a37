#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>

#include <vector>

#include "app_support/private_session_bus.h"

namespace corvane::test {

// The desktop's file manager on a session bus of the test's own, which only records the items
// it is asked to show. It must be made before anything in the test process asks for the session
// bus: the process's session bus is then this one.
class FileManagerOnPrivateBus {
  public:
    FileManagerOnPrivateBus() {
        QDBusConnection service = m_bus.services();
        m_ready = m_bus.connected() &&
                  service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                                &m_fileManager) &&
                  service.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FileManagerOnPrivateBus() {
        m_bus.services().unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
    FileManagerOnPrivateBus(const FileManagerOnPrivateBus&) = delete;
    FileManagerOnPrivateBus& operator=(const FileManagerOnPrivateBus&) = delete;

    // Whether the bus runs and the file manager's name is taken on it.
    bool ready() const { return m_ready; }
    // The item lists of each ShowItems call, oldest first.
    const std::vector<QStringList>& shown() const { return m_fileManager.shown; }
    // Gives the file manager's name up, as a desktop without a file manager has it.
    bool leave() {
        return m_bus.services().unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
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

    PrivateSessionBus m_bus{QStringLiteral("corvane-test-file-manager")};
    RecordingFileManager m_fileManager;
    bool m_ready = false;
};

}  // namespace corvane::test
