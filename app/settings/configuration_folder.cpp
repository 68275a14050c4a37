/*
 * Creates configuration folders and files with owner-only modes and takes wider access away from a
 * folder and the files in it. Both makePrivateFile and makeConfigurationFolderPrivate begin with
 * makePrivateFolder, so the folder is there before they open anything. Failures are not reported
 * to the caller.
 */
#include "settings/configuration_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace corvane::settings {

namespace {

// Descriptors are opened without following a link, so that a link put in a file's place is
// never changed through.
void restrictToOwner(int folder, const char* name, mode_t allowed) {
    struct stat status = {};
    // With 0600 allowed, a file of mode 0644 has the extra bits 0044 and goes on to the change,
    // while 0400 has none and is left alone.
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & ~allowed & 07777) == 0) {
        return;
    }
    ::fchmodat(folder, name, status.st_mode & allowed, 0);
}

}  // namespace

void makePrivateFolder(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    struct stat status = {};
    // lstat also finds a dangling link, and after an error other than ENOENT it is unknown what is
    // there: both end here.
    if (::lstat(native.constData(), &status) == 0 || errno != ENOENT) {
        return;
    }
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(native.constData(), 0700);
}

void makePrivateFile(const QString& path) {
    makePrivateFolder(QFileInfo(path).absolutePath());
    // O_EXCL makes the open fail when anything is at the path, so an existing file keeps its
    // contents and mode.
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

void makeConfigurationFolderPrivate(const QString& folder) {
    makePrivateFolder(folder);
    // The steps below work through this descriptor, so they concern one folder even if its path is
    // renamed meanwhile.
    const int descriptor = ::open(QFile::encodeName(folder).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || status.st_uid != ::geteuid()) {
        ::close(descriptor);
        return;
    }
    // 0755 becomes 0700, while 0500 stays.
    if ((status.st_mode & 077) != 0) {
        ::fchmod(descriptor, status.st_mode & 0700);
    }
    // The listing owns a descriptor of its own.
    DIR* listing = ::fdopendir(::dup(descriptor));
    if (listing != nullptr) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                restrictToOwner(descriptor, entry->d_name, 0600);
            }
        }
        ::closedir(listing);
    }
    ::close(descriptor);
}

}  // namespace corvane::settings
