#include "platform/helper_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvane::platform {

std::optional<std::string> askPassHelperPath(const QString& applicationDirectory) {
    const QDir folder(applicationDirectory);
    for (const QString& candidate :
         {folder.filePath(QStringLiteral("corvane-askpass")),
          folder.filePath(QStringLiteral("../libexec/corvane/corvane-askpass")),
          folder.filePath(QStringLiteral("../lib/corvane/corvane-askpass"))}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            return QFile::encodeName(info.absoluteFilePath()).toStdString();
        }
    }
    return std::nullopt;
}

}  // namespace corvane::platform
