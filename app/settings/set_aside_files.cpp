/*
 * Sorts paths into usable, absent or unusable, and renames a file out of the way while keeping a
 * record of the move. setAside appends the record to a list under a mutex and then queues a
 * signal; takeSetAsideFiles empties that list. Records wait there until taken, so a move made
 * before anyone follows the signal can still be found.
 */
#include "settings/set_aside_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace corvane::settings {

namespace {

struct Pending {
    QMutex mutex;
    QList<SetAsideFile> files;
};

// Never destroyed, so a thread still running at exit can use it.
Pending& pending() {
    static auto* made = new Pending;
    return *made;
}

}  // namespace

FileState fileState(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat status = {};
    // lstat comes first so that a dangling link counts as unusable; with stat alone it would look
    // absent.
    if (::lstat(native.constData(), &status) != 0) {
        return errno == ENOENT ? FileState::absent : FileState::unusable;
    }
    if (S_ISLNK(status.st_mode) && ::stat(native.constData(), &status) != 0) {
        return FileState::unusable;
    }
    return S_ISREG(status.st_mode) ? FileState::usable : FileState::unusable;
}

std::optional<QString> setAside(const QString& path) {
    const QString aside =
        path + QStringLiteral(".unreadable-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    // A rename moves a symbolic link, not what it points to.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        qWarning().noquote() << path << "could not be read and could not be moved aside";
        return std::nullopt;
    }
    qWarning().noquote() << path << "could not be read; it was moved to" << aside;
    {
        Pending& shared = pending();
        const QMutexLocker locker(&shared.mutex);
        shared.files.append({path, aside});
    }
    // Without an application no signal is sent, but the record stays in the list.
    if (QCoreApplication::instance()) {
        SetAsideNotifier* notifier = &SetAsideNotifier::shared();
        // Queued even on the main thread: BackgroundSyncedSettings calls setAside with its
        // registry mutex held, and a follower run at once that asked for settings would try to
        // lock it again.
        QMetaObject::invokeMethod(
            notifier, [notifier] { emit notifier->fileSetAside(); }, Qt::QueuedConnection);
    }
    return aside;
}

QList<SetAsideFile> takeSetAsideFiles() {
    Pending& shared = pending();
    const QMutexLocker locker(&shared.mutex);
    // The swap under the lock hands each record to one caller only.
    return std::exchange(shared.files, {});
}

SetAsideNotifier& SetAsideNotifier::shared() {
    static SetAsideNotifier* made = [] {
        auto* notifier = new SetAsideNotifier;
        // Made by whichever thread sets the first file aside; it notifies on the main thread.
        if (QCoreApplication::instance()) {
            notifier->moveToThread(QCoreApplication::instance()->thread());
        }
        return notifier;
    }();
    return *made;
}

}  // namespace corvane::settings
