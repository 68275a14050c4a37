#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvane::windows {

// The one form of a repository path that windows, the registry and saved lists compare: absolute,
// without "." and ".." segments or doubled and trailing separators, symbolic links resolved. A
// path that does not exist is cleaned up lexically. Comparisons of the result are bytewise.
QString canonicalRepositoryPath(const QString& path);

// The path of the standardized form only: cleaned up lexically, links left as they are.
QString standardizedRepositoryPath(const QString& path);

// What a repository window was opened for: one folder, an empty window, or a saved snapshot.
struct RepositoryWindowID {
    QString path;
    QUuid welcomeID;
    std::optional<QUuid> restorationID;

    static RepositoryWindowID forRepository(const QString& path);
    static RepositoryWindowID welcome();
    static RepositoryWindowID restoring(const QUuid& snapshotID);

    QJsonObject toJson() const;
    // Absent when "path" or "welcomeID" is missing or any of the three keys has the wrong type.
    static std::optional<RepositoryWindowID> fromJson(const QJsonObject& object);

    bool operator==(const RepositoryWindowID&) const = default;
};

size_t qHash(const RepositoryWindowID& id, size_t seed = 0);

}  // namespace corvane::windows
