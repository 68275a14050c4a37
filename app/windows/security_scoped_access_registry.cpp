#include "windows/security_scoped_access_registry.h"

#include "store/repository_path.h"
#include "windows/repository_window_id.h"

namespace corvane::windows {

bool SecurityScopedAccessRegistry::startAccessing(const QString& path) {
    const QString key = store::canonicalRepositoryPath(path);
    if (m_activePaths.contains(key)) {
        return true;
    }
    ++m_starts;
    m_activePaths.insert(key, path);
    return true;
}

void SecurityScopedAccessRegistry::stopAccessing(const QString& path) {
    if (m_activePaths.remove(store::canonicalRepositoryPath(path)) > 0) {
        ++m_stops;
    }
}

bool SecurityScopedAccessRegistry::isAccessing(const QString& path) const {
    return m_activePaths.contains(store::canonicalRepositoryPath(path));
}

}  // namespace corvane::windows
