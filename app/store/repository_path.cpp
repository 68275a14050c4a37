#include "store/repository_path.h"

#include <QDir>
#include <QFileInfo>

namespace corvane::store {

QString standardizedRepositoryPath(const QString& path) {
    // Most paths are absolute already: reading the working folder for each costs a system call.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path
                                                      : QDir::current().absoluteFilePath(path));
}

QString canonicalRepositoryPath(const QString& path) {
    const QString standardized = standardizedRepositoryPath(path);
    const QString resolved = QFileInfo(standardized).canonicalFilePath();
    return resolved.isEmpty() ? standardized : resolved;
}

}  // namespace corvane::store
