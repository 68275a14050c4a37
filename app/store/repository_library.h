#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::store {

// The saved navigation state of one repository: the page, the history filters and the selection
// the user left.
struct RepositoryNavigationContext {
    QString section = QStringLiteral("fileStatus");
    QString searchText;
    QString searchField = QStringLiteral("all");
    QString pathFilter;
    QString refFilter;
    bool allBranches = false;
    std::optional<QDateTime> sinceDate;
    std::optional<QDateTime> untilDate;
    QStringList selectedFileIDs;
    std::optional<QString> focusedFileID;
    std::optional<QString> commitOID;
    std::optional<QStringList> collapsedMergeOIDs;
    std::optional<bool> hidesUntrackedFiles;
    std::optional<QString> pathMatch;
    std::optional<bool> pathIgnoresCase;
    std::optional<bool> pathFollowsRenames;

    QJsonObject toJson() const;
    // Fields that are missing or of the wrong kind keep their defaults.
    static RepositoryNavigationContext fromJson(const QJsonObject& object);
    bool operator==(const RepositoryNavigationContext&) const = default;
};

// The saved repository library: its workspaces and its entries, each entry a JSON object with at
// least a "path". Fields this code does not know are kept as they are.
struct RepositoryLibrary {
    QJsonArray workspaces;
    QJsonArray entries;
    // What a newer version wrote that this one does not read: written back unchanged.
    QJsonObject otherFields;
    QJsonArray unreadableEntries;

    // The index of the first entry whose path is `path` once both are made absolute with
    // symbolic links resolved.
    std::optional<qsizetype> entryIndex(const QString& path) const;
    std::optional<RepositoryNavigationContext> navigation(const QString& path) const;
    bool operator==(const RepositoryLibrary&) const = default;
};

// Reads and writes the library document, a JSON file written atomically. A document that cannot
// be read is moved aside with a time stamp, never overwritten.
class RepositoryLibraryPersistence {
  public:
    static constexpr qsizetype maximumEntries = 128;
    static constexpr qint64 maximumDocumentBytes = 4 * 1024 * 1024;

    explicit RepositoryLibraryPersistence(QString folder);

    QString filePath() const;
    RepositoryLibrary load() const;
    // The library with an entry added for every recent path it lacks, while it has room.
    RepositoryLibrary loadMergingRecents(const QStringList& recentPaths) const;
    // Writes the library when it differs from the stored one and fits the size limit; answers
    // whether it wrote.
    bool save(const RepositoryLibrary& library) const;
    // Marks the repository opened now, adding its entry when there is room; answers whether the
    // stored library changed.
    bool recordOpenedRepository(const QString& path, const QStringList& recentPaths,
                                const QDateTime& now) const;

  private:
    QString m_folder;
};

// A path made absolute and clean, with symbolic links resolved where it exists.
QString standardizedPath(const QString& path);

}  // namespace corvane::store
