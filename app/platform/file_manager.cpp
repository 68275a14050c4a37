/*
 * Asks the desktop's file manager over the session bus to show an item, and falls back to opening
 * its folder through QDesktopServices. The fallback runs at once when there is no bus, or later
 * from the reply's handler when the call fails. Both ways build their URI with fileUri(), so a
 * path stays plain bytes until then.
 */
#include "platform/file_manager.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace corvane::platform {

namespace {

std::string containingFolder(const std::string& pathBytes) {
    const std::size_t slash = pathBytes.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // A slash at position 0 is the root itself: "/a" gives "/", where cutting there would leave
    // nothing, while "/srv/a" gives "/srv".
    return slash == 0 ? std::string("/") : pathBytes.substr(0, slash);
}

void openFolder(const std::string& folderBytes) {
    QDesktopServices::openUrl(QUrl(fileUri(folderBytes), QUrl::StrictMode));
}

}  // namespace

QString fileUri(const std::string& pathBytes) {
    const QByteArray bytes(pathBytes.data(), static_cast<qsizetype>(pathBytes.size()));
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

void revealInFileManager(const std::string& pathBytes) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(containingFolder(pathBytes));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{fileUri(pathBytes)} << QString();
    // The bus may have to start the file manager first: the answer is awaited without blocking.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder = containingFolder(pathBytes)] {
                         if (QDBusPendingReply<>(*watcher).isError()) {
                             openFolder(folder);
                         }
                         // Without a parent the watcher must delete itself, and only from the
                         // event loop, as it is still emitting its signal here.
                         watcher->deleteLater();
                     });
}

}  // namespace corvane::platform
