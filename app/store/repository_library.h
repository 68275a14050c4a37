#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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

// The saved repository library: its workspaces ({"id", "name"}) and its entries ({"path",
// "isPinned", "workspaceID", "lastOpenedAt", "summary", "navigation"}), kept as the JSON objects
// they are stored as, so that fields this code does not know survive a save.
struct RepositoryLibrary {
    static constexpr qsizetype maximumWorkspaces = 32;
    static constexpr qsizetype maximumEntries = 128;
    static constexpr qsizetype maximumWorkspaceNameCharacters = 80;
    static constexpr qsizetype maximumBranchCharacters = 256;
    static constexpr qsizetype maximumPathBytes = 4096;
    static constexpr qsizetype listedEntries = 10;

    QJsonArray workspaces;
    QJsonArray entries;
    // What a newer version wrote that this one does not read: written back unchanged.
    QJsonObject otherFields;
    // Entries and workspaces that cannot be read: left out of the library, written back unchanged
    // so that nothing the user had is lost.
    QJsonArray unreadableWorkspaces;
    QJsonArray unreadableEntries;

    // The index of the first entry whose path is `path`, which is in canonical form
    // (the text of a RepositoryPath), as every path is once it entered the program.
    std::optional<qsizetype> entryIndex(const QString& path) const;
    std::optional<RepositoryNavigationContext> navigation(const QString& path) const;
    bool operator==(const RepositoryLibrary&) const = default;

    // Within the limits: trimmed, unique workspaces; absolute, canonical, unique entry paths;
    // no reference to a workspace that is gone; summaries within their bounds. This is the form
    // of a library read from its document: every path is made canonical, whatever spelling an
    // older version stored.
    RepositoryLibrary normalized() const;
    // Pinned first; then the most recently opened; then by path as a file manager sorts names.
    static bool isOrderedBefore(const QJsonObject& a, const QJsonObject& b);
    std::vector<QJsonObject> orderedEntries() const;
    std::vector<QJsonObject> pinnedEntries() const;
    std::vector<QJsonObject> recentEntries() const;
    // Entries holding every white-space separated term of the query, ignoring case and
    // accents, in their folder name, path or workspace name; with a workspace, only its entries.
    std::vector<QJsonObject> filteredEntries(const QString& query,
                                             const std::optional<QString>& workspaceID) const;
    std::optional<QString> workspaceName(const QJsonObject& entry) const;
    // The folder name, followed by the whole path when another entry has a folder of that name.
    static QString displayTitle(const QString& path, const QJsonArray& entries);
    // The same branch and counts; when they were observed does not matter.
    static bool hasSameStatus(const QJsonObject& a, const QJsonObject& b);
    static std::optional<QDateTime> lastOpenedAt(const QJsonObject& entry);
};

// What a read of the library document had to leave out.
struct RepositoryLibraryReadIssues {
    // The whole document could not be read and was moved here.
    std::optional<QString> setAsidePath;
    // Entries and workspaces that could not be read; the rest of the library was read.
    qsizetype droppedEntries = 0;
    qsizetype droppedWorkspaces = 0;
    bool isEmpty() const { return !setAsidePath && droppedEntries == 0 && droppedWorkspaces == 0; }
};

// The library document, a JSON file written atomically. The paths it is given (in a library to
// save, an opened or removed repository, recent paths) are canonical, as they are once they
// entered the program; only the paths read from the document are made so here. Every handle of one
// document shares the process's one copy of it: the document is read once, on first use (one that
// cannot be read is moved aside with a time stamp and reported, never overwritten); after that
// reads are served from memory, and a change is every handle's at once while its write goes to the
// disk off the main thread, the latest state winning (DocumentWriter, whose flush waits for it).
class RepositoryLibraryPersistence {
  public:
    static constexpr qsizetype maximumEntries = RepositoryLibrary::maximumEntries;
    static constexpr qint64 maximumDocumentBytes = 4 * 1024 * 1024;

    explicit RepositoryLibraryPersistence(QString folder);

    QString filePath() const;
    RepositoryLibrary load(RepositoryLibraryReadIssues* issues = nullptr) const;
    // The library with an entry added for every recent path it lacks, while it has room.
    RepositoryLibrary loadMergingRecents(const QStringList& recentPaths) const;
    // Takes the library when it differs from the stored one and fits the size limit, and queues
    // its write; answers whether it changed.
    bool save(const RepositoryLibrary& library) const;
    // Marks the repository opened now, adding its entry when there is room (giving up the
    // oldest entry that is neither pinned nor in a workspace when the library is full); answers
    // whether the stored library changed.
    bool recordOpenedRepository(const QString& path, const QStringList& recentPaths,
                                const QDateTime& now) const;
    // Removes the path's entries; answers whether it had one or the document changed.
    bool removeRepository(const QString& path, const QStringList& recentPaths) const;

  private:
    QString m_folder;
};

}  // namespace corvane::store
