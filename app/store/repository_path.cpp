#include "store/repository_path.h"

#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>

#include <atomic>

namespace corvane::store {

namespace {

std::atomic<std::uint64_t> resolutions{0};

}  // namespace

QString standardizedRepositoryPath(const QString& path) {
    // Most paths are absolute already: reading the working folder for each costs a system call.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path
                                                      : QDir::current().absoluteFilePath(path));
}

RepositoryPath RepositoryPath::resolve(const QString& path) {
    resolutions.fetch_add(1, std::memory_order_relaxed);
    const QString standardized = standardizedRepositoryPath(path);
    const QString resolved = QFileInfo(standardized).canonicalFilePath();
    return RepositoryPath(resolved.isEmpty() ? standardized : resolved);
}

bool RepositoryPath::contains(const RepositoryPath& other) const {
    if (other.m_text == m_text) {
        return true;
    }
    // The root's text ends in its separator already.
    return other.m_text.startsWith(m_text) &&
           (m_text.endsWith(u'/') || other.m_text.at(m_text.size()) == u'/');
}

std::uint64_t RepositoryPath::resolutionCount() {
    return resolutions.load(std::memory_order_relaxed);
}

size_t qHash(const RepositoryPath& path, size_t seed) noexcept {
    return qHash(path.text(), seed);
}

}  // namespace corvane::store
