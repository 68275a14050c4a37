#include "store/repository_path.h"

#include <QDir>
#include <QFileInfo>

namespace corvane::store {

QString standardizedRepositoryPath(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString canonicalRepositoryPath(const QString& path) {
    const QString standardized = standardizedRepositoryPath(path);
    const QString resolved = QFileInfo(standardized).canonicalFilePath();
    return resolved.isEmpty() ? standardized : resolved;
}

}  // namespace corvane::store
