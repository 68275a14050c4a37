#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace corvane::settings {

// What is at the path of a settings file or document, seen before anything opens it: a fifo
// would block the read, a device would never end it, and an atomic save through a symbolic link
// replaces the link's target.
enum class FileState {
    absent,
    // A regular file, or a symbolic link to one: read and written (through the link).
    usable,
    // A folder, a device, a fifo, a socket, or a link to one of them or to nothing.
    unusable,
};
FileState fileState(const QString& path);

// A file moved out of the way because it could not be used.
struct SetAsideFile {
    QString path;
    QString asidePath;
    bool operator==(const SetAsideFile&) const = default;
};

// Moves what is at the path (a symbolic link itself, never its target) to a time-stamped name
// beside it, reports it on the standard error stream and keeps it for the window to tell; answers
// the new path, or nothing when it could not be moved. Any thread.
std::optional<QString> setAside(const QString& path);

// The files set aside since the last call, oldest first: each is told once. Any thread.
QList<SetAsideFile> takeSetAsideFiles();

// Tells the main thread that a file was set aside.
class SetAsideNotifier : public QObject {
    Q_OBJECT

  public:
    static SetAsideNotifier& shared();

  signals:
    void fileSetAside();

  private:
    SetAsideNotifier() = default;
};

}  // namespace corvane::settings
