/*
 * Finds files installed with the application by trying a fixed list of folders relative to the
 * program's own. Programs and libraries share one search and differ only in whether the file must
 * be executable.
 */
#include "platform/helper_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvane::platform {

namespace {

std::optional<QString> helperPath(const QString& applicationDirectory, const QString& name,
                                  bool executable) {
    const QDir folder(applicationDirectory);
    // The last is where this build's installation puts its private libraries.
    for (const QString& candidate :
         {folder.filePath(name), folder.filePath(QStringLiteral("../libexec/corvane/") + name),
          folder.filePath(QStringLiteral("../lib/corvane/") + name),
          folder.filePath(QStringLiteral("../" CORVANE_LIBRARY_FOLDER "/") + name)}) {
        // The first match wins. From "/usr/bin" the search goes to "/usr/bin",
        // "/usr/libexec/corvane" and "/usr/lib/corvane" before the build's own folder. A directory
        // of that name, or a program without the execute permission, is passed over and the search
        // goes on.
        const QFileInfo info(candidate);
        if (info.isFile() && (!executable || info.isExecutable())) {
            return info.absoluteFilePath();
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> helperProgramPath(const QString& applicationDirectory, const QString& name) {
    return helperPath(applicationDirectory, name, true);
}

std::optional<QString> helperLibraryPath(const QString& applicationDirectory, const QString& name) {
    return helperPath(applicationDirectory, name, false);
}

QString runningProgramFolder() {
    // The link leads to the program's file, and canonicalPath() gives the folder of its target; it
    // is empty when the link cannot be resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

std::optional<std::string> askPassHelperPath(const QString& applicationDirectory) {
    const std::optional<QString> path =
        helperProgramPath(applicationDirectory, QStringLiteral("corvane-askpass"));
    if (!path) {
        return std::nullopt;
    }
    return QFile::encodeName(*path).toStdString();
}

}  // namespace corvane::platform
