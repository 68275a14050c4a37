#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

#include "settings/background_synced_settings.h"

namespace corvane::store {

struct RepositoryLibrary;

// A folder another repository needs to be read (a linked worktree's main repository, a
// submodule's parent), with the access grant stored for it.
struct RepositoryAccessBookmark {
    QString path;
    QByteArray bookmarkData;
    bool operator==(const RepositoryAccessBookmark&) const = default;
};

// One repository the user opened, most recent first in the list. The grants only matter where
// folder access is sandboxed; elsewhere they are kept as they were stored.
struct RecentRepositoryEntry {
    QString path;
    std::optional<QByteArray> bookmarkData;
    std::optional<std::vector<RepositoryAccessBookmark>> accessDependencies;
    bool operator==(const RecentRepositoryEntry&) const = default;
};

// The recent-repository list in the preferences: a JSON array under "Corvane.recentRepositories",
// mirrored for older versions under "Corvane.recentRepositoryPaths" and
// "Corvane.lastRepositoryPath". The stored paths are made canonical as they are read, since an
// older version may have stored another spelling; a path given to record or remove is canonical
// already, as every path is once it entered the program.
namespace RecentRepositories {

inline constexpr qsizetype listedPaths = 10;
// Behind the ten listed ones, entries whose folder is in the repository library stay.
inline constexpr qsizetype keptWithLibrary = 138;

// Canonical, unique entries whose folder exists (or that hold a grant while
// `keepsBookmarkedEntries`, or whose path is preserved); ten at most, or 138 with preserved paths.
std::vector<RecentRepositoryEntry> normalized(const std::vector<RecentRepositoryEntry>& entries,
                                              bool keepsBookmarkedEntries,
                                              const QSet<QString>& preservedPaths);
// The stored values `load` reads: the same values and library read the same list, but for
// folders that came or went meanwhile.
QVariantList storedValues(const settings::BackgroundSyncedSettings& settings);
std::vector<RecentRepositoryEntry> load(const settings::BackgroundSyncedSettings& settings,
                                        bool keepsBookmarkedEntries,
                                        const QSet<QString>& libraryPaths);
void save(const std::vector<RecentRepositoryEntry>& entries,
          settings::BackgroundSyncedSettings& settings);
QStringList paths(const std::vector<RecentRepositoryEntry>& entries);
// The paths of the library's entries: recent entries behind the first ten keep these.
QSet<QString> pathsOfLibrary(const RepositoryLibrary& library);
// Puts the path first; a grant not given keeps the one stored before. Answers the listed paths.
QStringList record(const QString& path, const std::optional<QByteArray>& bookmarkData,
                   const std::optional<std::vector<RepositoryAccessBookmark>>& accessDependencies,
                   settings::BackgroundSyncedSettings& settings, bool keepsBookmarkedEntries,
                   const QSet<QString>& libraryPaths);
QStringList remove(const QString& path, settings::BackgroundSyncedSettings& settings,
                   bool keepsBookmarkedEntries, const QSet<QString>& libraryPaths);

}  // namespace RecentRepositories

}  // namespace corvane::store
