#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

#include "store/repository_path.h"

namespace corvane::windows {

// What a repository window was opened for: one folder, an empty window, or a saved snapshot.
struct RepositoryWindowID {
    std::optional<store::RepositoryPath> path;
    QUuid welcomeID;
    std::optional<QUuid> restorationID;

    static RepositoryWindowID forRepository(const store::RepositoryPath& path);
    static RepositoryWindowID welcome();
    static RepositoryWindowID restoring(const QUuid& snapshotID);

    QJsonObject toJson() const;
    // Absent when "path" or "welcomeID" is missing or any of the three keys has the wrong type.
    // The path read back enters the program here.
    static std::optional<RepositoryWindowID> fromJson(const QJsonObject& object);

    bool operator==(const RepositoryWindowID&) const = default;
};

size_t qHash(const RepositoryWindowID& id, size_t seed = 0);

}  // namespace corvane::windows
