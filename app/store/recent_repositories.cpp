/*
 * Reads, tidies and writes the list of recently opened repositories in the synced settings.
 * Reading goes through decoded, which takes the JSON list as a whole or not at all, then
 * normalized, which resolves, deduplicates and caps it; when the JSON does not decode, load falls
 * back to the plain path keys. record and remove both load the list, change it in memory, save it
 * and answer at most ten paths. save keeps the JSON and the plain keys in step and writes a key
 * only when its value differs. No list is cached between calls.
 */
#include "store/recent_repositories.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "store/repository_library.h"
#include "store/repository_path.h"

namespace corvane::store::RecentRepositories {

namespace {

constexpr auto entriesKey = "Corvane.recentRepositories";
constexpr auto pathsKey = "Corvane.recentRepositoryPaths";
constexpr auto lastPathKey = "Corvane.lastRepositoryPath";
constexpr auto schemaVersionKey = "Corvane.settingsSchemaVersion";
constexpr int schemaVersion = 3;

// An absent optional leaves its key out, while an empty dependency list is written as an empty
// array. decoded tells the two apart again, so an entry compares equal after a round trip; save
// relies on that to skip unchanged lists.
QJsonObject encoded(const RecentRepositoryEntry& entry) {
    QJsonObject object{{QStringLiteral("path"), entry.path}};
    if (entry.bookmarkData) {
        object.insert(QStringLiteral("bookmarkData"),
                      QString::fromLatin1(entry.bookmarkData->toBase64()));
    }
    if (entry.accessDependencies) {
        QJsonArray dependencies;
        for (const RepositoryAccessBookmark& bookmark : *entry.accessDependencies) {
            dependencies.append(
                QJsonObject{{QStringLiteral("path"), bookmark.path},
                            {QStringLiteral("bookmarkData"),
                             QString::fromLatin1(bookmark.bookmarkData.toBase64())}});
        }
        object.insert(QStringLiteral("accessDependencies"), dependencies);
    }
    return object;
}

std::optional<QByteArray> decodedBytes(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    // Strict decoding refuses a damaged grant; Qt's default would skip the bad characters and
    // yield other bytes.
    auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
    return bytes ? std::optional<QByteArray>(*bytes) : std::nullopt;
}

// The stored list, or nothing when there is none or it does not decode as a whole.
std::optional<std::vector<RecentRepositoryEntry>> decoded(
    const settings::BackgroundSyncedSettings& settings) {
    const QVariant stored = settings.value(QLatin1String(entriesKey));
    if (!stored.isValid()) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray());
    // Bytes that are not valid JSON give a null document, which fails this test too.
    if (!document.isArray()) {
        return std::nullopt;
    }
    std::vector<RecentRepositoryEntry> entries;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        // One malformed entry rejects the whole list, so load turns to the plain paths instead of
        // a partly read list that the next save would make permanent.
        if (!value.isObject() || !object.value(QStringLiteral("path")).isString()) {
            return std::nullopt;
        }
        RecentRepositoryEntry entry{.path = object.value(QStringLiteral("path")).toString(),
                                    .bookmarkData = std::nullopt,
                                    .accessDependencies = std::nullopt};
        const QJsonValue bookmark = object.value(QStringLiteral("bookmarkData"));
        // A missing key and an explicit null both mean no grant; any other value has to decode.
        if (!bookmark.isUndefined() && !bookmark.isNull()) {
            entry.bookmarkData = decodedBytes(bookmark);
            if (!entry.bookmarkData) {
                return std::nullopt;
            }
        }
        const QJsonValue dependencies = object.value(QStringLiteral("accessDependencies"));
        if (!dependencies.isUndefined() && !dependencies.isNull()) {
            if (!dependencies.isArray()) {
                return std::nullopt;
            }
            std::vector<RepositoryAccessBookmark> bookmarks;
            for (const QJsonValue& dependency : dependencies.toArray()) {
                const QJsonObject item = dependency.toObject();
                const std::optional<QByteArray> data =
                    decodedBytes(item.value(QStringLiteral("bookmarkData")));
                // An element that is not an object converts to an empty one and so fails here as
                // well.
                if (!item.value(QStringLiteral("path")).isString() || !data) {
                    return std::nullopt;
                }
                bookmarks.push_back({item.value(QStringLiteral("path")).toString(), *data});
            }
            entry.accessDependencies = std::move(bookmarks);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

std::vector<RecentRepositoryEntry> normalized(const std::vector<RecentRepositoryEntry>& entries,
                                              bool keepsBookmarkedEntries,
                                              const QSet<QString>& preservedPaths) {
    // With preserved paths the higher limit counts for every entry, not just the preserved ones;
    // record later trims the others behind the first ten.
    const qsizetype limit = preservedPaths.isEmpty() ? listedPaths : keptWithLibrary;
    std::vector<RecentRepositoryEntry> kept;
    QSet<QString> seen;
    for (const RecentRepositoryEntry& entry : entries) {
        const QString canonical = RepositoryPath::resolve(entry.path).text();
        // The disk is asked last, only when neither a grant nor a preserved path already admits
        // the entry.
        const bool candidate = (keepsBookmarkedEntries && entry.bookmarkData) ||
                               preservedPaths.contains(canonical) || QFileInfo(canonical).isDir();
        // The first entry for a canonical path wins, which is the most recent one in a list
        // ordered newest first. A later spelling of the same folder is dropped together with its
        // grants.
        if (!candidate || seen.contains(canonical)) {
            continue;
        }
        seen.insert(canonical);
        RecentRepositoryEntry copy = entry;
        copy.path = canonical;
        kept.push_back(std::move(copy));
        // Only kept entries count: with a limit of 10 and 12 stored entries of which 3 fail the
        // test above, all 12 are looked at and 9 are kept.
        if (static_cast<qsizetype>(kept.size()) == limit) {
            break;
        }
    }
    return kept;
}

QVariantList storedValues(const settings::BackgroundSyncedSettings& settings) {
    // All three keys belong here because load can fall back from the first to the others. Another
    // key read by load has to be added, or a comparison of these values would miss its change.
    return {settings.value(QLatin1String(entriesKey)), settings.value(QLatin1String(pathsKey)),
            settings.value(QLatin1String(lastPathKey))};
}

std::vector<RecentRepositoryEntry> load(const settings::BackgroundSyncedSettings& settings,
                                        bool keepsBookmarkedEntries,
                                        const QSet<QString>& libraryPaths) {
    if (const std::optional<std::vector<RecentRepositoryEntry>> stored = decoded(settings)) {
        return normalized(*stored, keepsBookmarkedEntries, libraryPaths);
    }
    // An older version kept only the paths.
    QStringList legacy = settings.value(QLatin1String(pathsKey)).toStringList();
    // Without the contains test a missing key would read as an empty string and become an entry
    // with an empty path.
    if (legacy.isEmpty() && settings.contains(QLatin1String(lastPathKey))) {
        legacy = {settings.value(QLatin1String(lastPathKey)).toString()};
    }
    std::vector<RecentRepositoryEntry> entries;
    for (const QString& path : legacy) {
        entries.push_back({path, std::nullopt, std::nullopt});
    }
    // These entries hold no grant and the preserved set is empty, so only folders present on disk
    // pass, ten at most.
    return normalized(entries, keepsBookmarkedEntries, {});
}

QSet<QString> pathsOfLibrary(const RepositoryLibrary& library) {
    QSet<QString> paths;
    for (const QJsonValue& entry : library.entries) {
        // The path goes in as stored, without being resolved, so a lookup by canonical path
        // matches only if the library holds canonical paths.
        paths.insert(entry.toObject().value(QStringLiteral("path")).toString());
    }
    return paths;
}

QStringList paths(const std::vector<RecentRepositoryEntry>& entries) {
    QStringList listed;
    for (const RecentRepositoryEntry& entry : entries) {
        if (listed.size() == listedPaths) {
            break;
        }
        listed.append(entry.path);
    }
    return listed;
}

void save(const std::vector<RecentRepositoryEntry>& entries,
          settings::BackgroundSyncedSettings& settings) {
    // Compares with the raw stored list, so entries that normalized renamed or dropped are written
    // back. If nothing decodes, the empty optional differs from every list, and even an empty one
    // is stored; from then on load no longer needs the plain paths.
    if (decoded(settings) != entries) {
        QJsonArray array;
        for (const RecentRepositoryEntry& entry : entries) {
            array.append(encoded(entry));
        }
        settings.setValue(QLatin1String(entriesKey),
                          QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    const QStringList mirror = paths(entries);
    // A missing key reads as an empty list and would equal an empty mirror, so its presence is
    // tested separately.
    if (!settings.contains(QLatin1String(pathsKey)) ||
        settings.value(QLatin1String(pathsKey)).toStringList() != mirror) {
        settings.setValue(QLatin1String(pathsKey), mirror);
    }
    if (!mirror.isEmpty()) {
        if (settings.value(QLatin1String(lastPathKey)).toString() != mirror.front()) {
            settings.setValue(QLatin1String(lastPathKey), mirror.front());
        }
    } else if (settings.contains(QLatin1String(lastPathKey))) {
        // A path left here could bring a removed repository back through the fallback in load.
        settings.remove(QLatin1String(lastPathKey));
    }
    if (settings.value(QLatin1String(schemaVersionKey)).toInt() != schemaVersion) {
        settings.setValue(QLatin1String(schemaVersionKey), schemaVersion);
    }
}

QStringList record(const QString& path, const std::optional<QByteArray>& bookmarkData,
                   const std::optional<std::vector<RepositoryAccessBookmark>>& accessDependencies,
                   settings::BackgroundSyncedSettings& settings, bool keepsBookmarkedEntries,
                   const QSet<QString>& libraryPaths) {
    std::vector<RecentRepositoryEntry> entries =
        load(settings, keepsBookmarkedEntries, libraryPaths);
    std::optional<RecentRepositoryEntry> previous;
    std::vector<RecentRepositoryEntry> others;
    for (RecentRepositoryEntry& entry : entries) {
        // load has made the stored paths canonical and unique, so plain comparison finds the old
        // entry as long as path is canonical too.
        if (entry.path == path) {
            if (!previous) {
                previous = entry;
            }
        } else {
            others.push_back(std::move(entry));
        }
    }
    RecentRepositoryEntry first{
        .path = path,
        .bookmarkData =
            bookmarkData ? bookmarkData : (previous ? previous->bookmarkData : std::nullopt),
        .accessDependencies = accessDependencies
                                  ? accessDependencies
                                  : (previous ? previous->accessDependencies : std::nullopt)};
    // Recording B in the list A, B, C gives B, A, C: the others keep their order.
    std::vector<RecentRepositoryEntry> ordered{std::move(first)};
    ordered.insert(ordered.end(), others.begin(), others.end());
    const QStringList listed = paths(ordered);
    std::vector<RecentRepositoryEntry> kept;
    for (RecentRepositoryEntry& entry : ordered) {
        // Recording a new path before ten others pushes the last of them to place eleven, where it
        // survives only if the library holds it.
        if (listed.contains(entry.path) || libraryPaths.contains(entry.path)) {
            kept.push_back(std::move(entry));
        }
    }
    save(kept, settings);
    return paths(kept);
}

QStringList remove(const QString& path, settings::BackgroundSyncedSettings& settings,
                   bool keepsBookmarkedEntries, const QSet<QString>& libraryPaths) {
    std::vector<RecentRepositoryEntry> entries =
        load(settings, keepsBookmarkedEntries, libraryPaths);
    std::erase_if(entries, [&](const RecentRepositoryEntry& entry) { return entry.path == path; });
    save(entries, settings);
    // With more than ten entries stored, removing a listed one lets the eleventh move up into the
    // answer.
    return paths(entries);
}

}  // namespace corvane::store::RecentRepositories
