/*
 * Keeps the set of held folders and counts only calls that change it, so starts minus stops equals
 * the folders still held: starting one folder twice counts once.
 */
#include "windows/security_scoped_access_registry.h"

namespace corvane::windows {

bool SecurityScopedAccessRegistry::startAccessing(const store::RepositoryPath& path) {
    if (m_activePaths.contains(path)) {
        return true;
    }
    ++m_starts;
    m_activePaths.insert(path);
    return true;
}

void SecurityScopedAccessRegistry::stopAccessing(const store::RepositoryPath& path) {
    if (m_activePaths.remove(path)) {
        ++m_stops;
    }
}

bool SecurityScopedAccessRegistry::isAccessing(const store::RepositoryPath& path) const {
    return m_activePaths.contains(path);
}

}  // namespace corvane::windows
