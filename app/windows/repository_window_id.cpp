/*
 * Builds the three kinds of window value, turns them into JSON and back, and hashes them so they
 * can key a QHash. toJson and fromJson share one convention: an empty path text stands for no
 * path, and restorationID is written only when it is set.
 */
#include "windows/repository_window_id.h"

#include <QHashFunctions>

namespace corvane::windows {

RepositoryWindowID RepositoryWindowID::forRepository(const store::RepositoryPath& path) {
    return {path, QUuid(), std::nullopt};
}

RepositoryWindowID RepositoryWindowID::welcome() {
    return {std::nullopt, QUuid::createUuid(), std::nullopt};
}

// The snapshot's id fills both fields, so restoring the same snapshot twice gives equal values,
// whereas two calls of welcome differ through their fresh ids.
RepositoryWindowID RepositoryWindowID::restoring(const QUuid& snapshotID) {
    return {std::nullopt, snapshotID, snapshotID};
}

QJsonObject RepositoryWindowID::toJson() const {
    QJsonObject object{{QStringLiteral("path"), path ? path->text() : QString()},
                       {QStringLiteral("welcomeID"), welcomeID.toString(QUuid::WithoutBraces)}};
    if (restorationID) {
        object.insert(QStringLiteral("restorationID"),
                      restorationID->toString(QUuid::WithoutBraces));
    }
    return object;
}

std::optional<RepositoryWindowID> RepositoryWindowID::fromJson(const QJsonObject& object) {
    const QJsonValue path = object.value(QStringLiteral("path"));
    const QJsonValue welcome = object.value(QStringLiteral("welcomeID"));
    if (!path.isString() || !welcome.isString()) {
        return std::nullopt;
    }
    const QUuid welcomeID = QUuid::fromString(welcome.toString());
    // A null welcomeID is legal, since forRepository stores one, but fromString also answers null
    // for text it cannot parse. Comparing with the text of a null id tells the two apart.
    if (welcomeID.isNull() && welcome.toString() != QUuid().toString(QUuid::WithoutBraces)) {
        return std::nullopt;
    }
    RepositoryWindowID id{path.toString().isEmpty()
                              ? std::nullopt
                              : std::optional(store::RepositoryPath::resolve(path.toString())),
                          welcomeID, std::nullopt};
    const QJsonValue restoration = object.value(QStringLiteral("restorationID"));
    if (!restoration.isUndefined() && !restoration.isNull()) {
        const QUuid restorationID = QUuid::fromString(restoration.toString());
        if (!restoration.isString() || restorationID.isNull()) {
            return std::nullopt;
        }
        id.restorationID = restorationID;
    }
    return id;
}

size_t qHash(const RepositoryWindowID& id, size_t seed) {
    return qHashMulti(seed, id.path ? id.path->text() : QString(), id.welcomeID,
                      id.restorationID ? *id.restorationID : QUuid(), id.restorationID.has_value());
}

}  // namespace corvane::windows
