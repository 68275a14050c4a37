#include "store/repository_library.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <utility>

namespace corvane::store {
namespace {

constexpr auto documentName = "Corvane.repositoryLibrary.v1.json";

QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

QJsonValue optionalDate(const std::optional<QDateTime>& date) {
    return date ? QJsonValue(date->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

std::optional<QString> readText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> readBool(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<QDateTime> readDate(const QJsonObject& object, const char* key) {
    const std::optional<QString> text = readText(object, key);
    if (!text) {
        return std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

std::optional<QStringList> readTexts(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList texts;
    for (const QJsonValue& element : value.toArray()) {
        if (element.isString()) {
            texts.append(element.toString());
        }
    }
    return texts;
}

QJsonObject documentOf(const RepositoryLibrary& library) {
    QJsonObject document = library.otherFields;
    QJsonArray entries = library.entries;
    for (const QJsonValue& entry : library.unreadableEntries) {
        entries.append(entry);
    }
    document.insert(QStringLiteral("workspaces"), library.workspaces);
    document.insert(QStringLiteral("entries"), entries);
    return document;
}

}  // namespace

QString standardizedPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QJsonObject RepositoryNavigationContext::toJson() const {
    QJsonObject object{
        {QStringLiteral("section"), section},
        {QStringLiteral("searchText"), searchText},
        {QStringLiteral("searchField"), searchField},
        {QStringLiteral("pathFilter"), pathFilter},
        {QStringLiteral("refFilter"), refFilter},
        {QStringLiteral("allBranches"), allBranches},
        {QStringLiteral("selectedFileIDs"), QJsonArray::fromStringList(selectedFileIDs)},
    };
    const auto put = [&object](const char* key, QJsonValue value) {
        if (!value.isNull()) {
            object.insert(QLatin1String(key), value);
        }
    };
    put("sinceDate", optionalDate(sinceDate));
    put("untilDate", optionalDate(untilDate));
    put("focusedFileID", optionalText(focusedFileID));
    put("commitOID", optionalText(commitOID));
    if (collapsedMergeOIDs) {
        put("collapsedMergeOIDs", QJsonArray::fromStringList(*collapsedMergeOIDs));
    }
    if (hidesUntrackedFiles) {
        put("hidesUntrackedFiles", *hidesUntrackedFiles);
    }
    put("pathMatch", optionalText(pathMatch));
    if (pathIgnoresCase) {
        put("pathIgnoresCase", *pathIgnoresCase);
    }
    if (pathFollowsRenames) {
        put("pathFollowsRenames", *pathFollowsRenames);
    }
    return object;
}

RepositoryNavigationContext RepositoryNavigationContext::fromJson(const QJsonObject& object) {
    RepositoryNavigationContext context;
    context.section = readText(object, "section").value_or(context.section);
    context.searchText = readText(object, "searchText").value_or(QString());
    context.searchField = readText(object, "searchField").value_or(context.searchField);
    context.pathFilter = readText(object, "pathFilter").value_or(QString());
    context.refFilter = readText(object, "refFilter").value_or(QString());
    context.allBranches = readBool(object, "allBranches").value_or(false);
    context.sinceDate = readDate(object, "sinceDate");
    context.untilDate = readDate(object, "untilDate");
    context.selectedFileIDs = readTexts(object, "selectedFileIDs").value_or(QStringList());
    context.focusedFileID = readText(object, "focusedFileID");
    context.commitOID = readText(object, "commitOID");
    context.collapsedMergeOIDs = readTexts(object, "collapsedMergeOIDs");
    context.hidesUntrackedFiles = readBool(object, "hidesUntrackedFiles");
    context.pathMatch = readText(object, "pathMatch");
    context.pathIgnoresCase = readBool(object, "pathIgnoresCase");
    context.pathFollowsRenames = readBool(object, "pathFollowsRenames");
    return context;
}

std::optional<qsizetype> RepositoryLibrary::entryIndex(const QString& path) const {
    const QString wanted = standardizedPath(path);
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const QString entryPath = entries.at(index).toObject().value(QStringLiteral("path")).toString();
        if (!entryPath.isEmpty() && standardizedPath(entryPath) == wanted) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<RepositoryNavigationContext> RepositoryLibrary::navigation(const QString& path) const {
    const std::optional<qsizetype> index = entryIndex(path);
    if (!index) {
        return std::nullopt;
    }
    const QJsonValue navigation = entries.at(*index).toObject().value(QStringLiteral("navigation"));
    if (!navigation.isObject()) {
        return std::nullopt;
    }
    return RepositoryNavigationContext::fromJson(navigation.toObject());
}

RepositoryLibraryPersistence::RepositoryLibraryPersistence(QString folder)
    : m_folder(std::move(folder)) {}

QString RepositoryLibraryPersistence::filePath() const {
    return QDir(m_folder).filePath(QLatin1String(documentName));
}

RepositoryLibrary RepositoryLibraryPersistence::load() const {
    QFile file(filePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString aside = filePath() + QStringLiteral(".unreadable-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
        QFile::rename(filePath(), aside);
        qWarning().noquote() << "The repository library could not be read; it was moved to" << aside;
        return {};
    }
    RepositoryLibrary library;
    library.otherFields = document.object();
    library.otherFields.remove(QStringLiteral("workspaces"));
    library.otherFields.remove(QStringLiteral("entries"));
    library.workspaces = document.object().value(QStringLiteral("workspaces")).toArray();
    for (const QJsonValue& entry : document.object().value(QStringLiteral("entries")).toArray()) {
        if (entry.isObject() && entry.toObject().value(QStringLiteral("path")).isString()) {
            library.entries.append(entry);
        } else {
            library.unreadableEntries.append(entry);
        }
    }
    return library;
}

RepositoryLibrary RepositoryLibraryPersistence::loadMergingRecents(const QStringList& recentPaths) const {
    RepositoryLibrary library = load();
    for (const QString& path : recentPaths) {
        if (library.entries.size() >= maximumEntries) {
            break;
        }
        if (!library.entryIndex(path)) {
            library.entries.append(QJsonObject{{QStringLiteral("path"), standardizedPath(path)},
                                               {QStringLiteral("isPinned"), false}});
        }
    }
    return library;
}

bool RepositoryLibraryPersistence::save(const RepositoryLibrary& library) const {
    if (library == load()) {
        return false;
    }
    const QByteArray bytes = QJsonDocument(documentOf(library)).toJson(QJsonDocument::Compact);
    if (bytes.size() > maximumDocumentBytes) {
        return false;
    }
    QDir().mkpath(m_folder);
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(bytes);
    return file.commit();
}

bool RepositoryLibraryPersistence::recordOpenedRepository(const QString& path,
                                                          const QStringList& recentPaths,
                                                          const QDateTime& now) const {
    RepositoryLibrary library = loadMergingRecents(recentPaths);
    std::optional<qsizetype> index = library.entryIndex(path);
    if (!index) {
        if (library.entries.size() >= maximumEntries) {
            return false;
        }
        library.entries.append(QJsonObject{{QStringLiteral("path"), standardizedPath(path)},
                                           {QStringLiteral("isPinned"), false}});
        index = library.entries.size() - 1;
    }
    QJsonObject entry = library.entries.at(*index).toObject();
    entry.insert(QStringLiteral("lastOpenedAt"), now.toUTC().toString(Qt::ISODateWithMs));
    library.entries.replace(*index, entry);
    return save(library);
}

}  // namespace corvane::store
