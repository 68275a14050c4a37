/*
 * Loads a library once under a mutex and keeps the outcome, entry or error text, for later calls;
 * setPath() drops that outcome, so that the next call loads again.
 */
#include "platform/helper_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutexLocker>

#include <utility>

#include "platform/helper_path.h"

namespace corvane::platform {

std::expected<QFunctionPointer, QString> HelperLibrary::entry() {
    QMutexLocker lock(&m_mutex);
    if (m_loaded) {
        return *m_loaded;
    }
    const QString folder = QCoreApplication::applicationDirPath();
    // Where none is installed, the load of the first place it is looked for says so.
    const QString path =
        m_path ? *m_path
               : helperLibraryPath(folder, m_fileName).value_or(QDir(folder).filePath(m_fileName));
    // Destroying a QLibrary does not unload the file, so the function found stays valid after this
    // local object is gone.
    QLibrary library(path);
    if (!library.load()) {
        // A failure is kept as well: later calls get the same text without another try.
        m_loaded = std::unexpected(library.errorString());
    } else if (QFunctionPointer found = library.resolve(m_entryName)) {
        m_loaded = found;
    } else {
        m_loaded = std::unexpected(library.errorString());
    }
    return *m_loaded;
}

void HelperLibrary::setPath(std::optional<QString> path) {
    QMutexLocker lock(&m_mutex);
    m_path = std::move(path);
    m_loaded.reset();
}

}  // namespace corvane::platform
