/*
 * Keeps the known repositories and their workspaces in one JSON document, and reads, checks,
 * orders, searches and changes it. A read splits the elements into readable ones, which are
 * normalized, and unreadable ones, which are carried along and written back.
 * RepositoryLibraryPersistence forwards to one SharedDocument per file path, which reads the file
 * at first use and then answers from memory under its mutex. A change works on a copy with the
 * recent paths merged in; the copy is normalized, compared and measured before it replaces the
 * library in memory and its bytes go to DocumentWriter.
 */
#include "store/repository_library.h"

#include "settings/set_aside_files.h"
#include "store/document_writer.h"
#include "store/repository_path.h"
#include "store/store_environment.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <utility>

namespace corvane::store {
namespace {

// The name is the one link to documents already on disk: under another name the library would
// start empty.
constexpr auto documentName = "Corvane.repositoryLibrary.v1.json";

// An unset text becomes JSON null, which toJson() then leaves out of the object.
QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

// Converted to UTC first, so the stored text does not depend on the machine's time zone.
QJsonValue optionalDate(const std::optional<QDateTime>& date) {
    return date ? QJsonValue(date->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

// A missing key and a value of another type give the same answer, so one odd field falls back to
// its default without costing the rest of the object.
std::optional<QString> readText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> readBool(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

// Takes text alone; a date stored as a number counts as unset here, unlike in readInstant.
std::optional<QDateTime> readDate(const QJsonObject& object, const char* key) {
    const std::optional<QString> text = readText(object, key);
    if (!text) {
        return std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

// Elements that are not text are skipped and the others kept. An empty array gives an empty list,
// not an unset one.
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

// Building on the other fields keeps top-level keys that this code does not know. Unreadable
// elements are written after the readable ones, so they may change place in the array but are not
// lost.
QJsonObject documentOf(const RepositoryLibrary& library) {
    QJsonObject document = library.otherFields;
    QJsonArray workspaces = library.workspaces;
    for (const QJsonValue& workspace : library.unreadableWorkspaces) {
        workspaces.append(workspace);
    }
    QJsonArray entries = library.entries;
    for (const QJsonValue& entry : library.unreadableEntries) {
        entries.append(entry);
    }
    document.insert(QStringLiteral("workspaces"), workspaces);
    document.insert(QStringLiteral("entries"), entries);
    return document;
}

// Instants are written as ISO 8601 text; numbers of seconds since 2001-01-01 UTC are read too.
std::optional<QDateTime> readInstant(const QJsonValue& value) {
    if (value.isString()) {
        const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
    }
    if (value.isDouble() && std::isfinite(value.toDouble())) {
        static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
        // Rounded to the nearest millisecond: 86400.5 becomes 2001-01-02 00:00:00.500 UTC.
        return reference.addMSecs(static_cast<qint64>(std::llround(value.toDouble() * 1000.0)));
    }
    return std::nullopt;
}

// QJsonObject::value answers undefined for a missing key; an explicit null is treated alike.
bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

// Checks the shape in either letter case. Ids are later compared as exact text, so two spellings
// of one id count as different.
bool isUUIDText(const QJsonValue& value) {
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return value.isString() && uuid.match(value.toString()).hasMatch();
}

// JSON numbers arrive as doubles, so 3.0 passes as whole and 2.5 does not.
bool isWholeNumber(const QJsonValue& value, bool allowsNegative) {
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    return std::isfinite(number) && std::floor(number) == number && (allowsNegative || number >= 0);
}

// toObject() gives an empty object for any other type, so reading it ahead of the isObject() test
// does no harm. An empty name passes here and is dropped by the normalization.
bool isReadableWorkspace(const QJsonValue& value) {
    const QJsonObject workspace = value.toObject();
    return value.isObject() && isUUIDText(workspace.value(QStringLiteral("id"))) &&
           workspace.value(QStringLiteral("name")).isString();
}

// The summary as a whole may be missing, but one that is there needs both counters, the number of
// changed files and a readable instant. A negative changedFiles is let through because
// normalizedLibrary raises it to 0.
bool isReadableSummary(const QJsonValue& value) {
    if (isAbsent(value)) {
        return true;
    }
    if (!value.isObject()) {
        return false;
    }
    const QJsonObject summary = value.toObject();
    const QJsonValue branch = summary.value(QStringLiteral("branch"));
    return (isAbsent(branch) || branch.isString()) &&
           isWholeNumber(summary.value(QStringLiteral("ahead")), false) &&
           isWholeNumber(summary.value(QStringLiteral("behind")), false) &&
           isWholeNumber(summary.value(QStringLiteral("changedFiles")), true) &&
           readInstant(summary.value(QStringLiteral("observedAt"))).has_value();
}

// Judges types, not the path's content. The difference matters: an entry refused here stays in the
// document as unreadable, while one with an unusable path is dropped by the normalization.
bool isReadableEntry(const QJsonValue& value) {
    if (!value.isObject()) {
        return false;
    }
    const QJsonObject entry = value.toObject();
    const QJsonValue workspace = entry.value(QStringLiteral("workspaceID"));
    const QJsonValue opened = entry.value(QStringLiteral("lastOpenedAt"));
    const QJsonValue navigation = entry.value(QStringLiteral("navigation"));
    return entry.value(QStringLiteral("path")).isString() &&
           entry.value(QStringLiteral("isPinned")).isBool() &&
           (isAbsent(workspace) || isUUIDText(workspace)) &&
           (isAbsent(opened) || readInstant(opened).has_value()) &&
           isReadableSummary(entry.value(QStringLiteral("summary"))) &&
           (isAbsent(navigation) || navigation.isObject());
}

// Trimming comes before the cut, so leading spaces do not use up the limit.
QString trimmedName(const QString& name) {
    return firstCharacters(name.trimmed(), RepositoryLibrary::maximumWorkspaceNameCharacters);
}

// Ignores case and accents, as a search field does.
QString foldedForSearch(const QString& text) {
    // Decomposition splits "é" into e and an accent, so that dropping the marks turns "Café" into
    // "cafe" after case folding.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar character : decomposed) {
        if (character.category() != QChar::Mark_NonSpacing) {
            folded.append(character);
        }
    }
    return folded.toCaseFolded();
}

// A run of digits or a run of other characters, starting at `from`.
QStringView runAt(QStringView text, qsizetype from) {
    // `from` must lie inside the text. From 1 in "v10b" the run is "10".
    const bool digits = text.at(from).isDigit();
    qsizetype end = from;
    while (end < text.size() && text.at(end).isDigit() == digits) {
        ++end;
    }
    return text.mid(from, end - from);
}

// As a file manager sorts names: ignoring case, with runs of digits compared by their value.
int compareFileNames(const QString& a, const QString& b) {
    // Walks both names run by run until one differs. "repo2" and "repo10" share the run "repo";
    // then "2" has fewer digits than "10", so "repo2" comes first.
    qsizetype left = 0;
    qsizetype right = 0;
    while (left < a.size() && right < b.size()) {
        QStringView x = runAt(a, left);
        QStringView y = runAt(b, right);
        // The positions move on by the full runs, before leading zeros are cut from x and y;
        // afterwards the sizes would be too short.
        left += x.size();
        right += y.size();
        int order = 0;
        if (x.at(0).isDigit() && y.at(0).isDigit()) {
            // One digit is left standing, so "000" becomes "0", and "007" equals "7".
            while (x.size() > 1 && x.at(0) == u'0') {
                x = x.mid(1);
            }
            while (y.size() > 1 && y.at(0) == u'0') {
                y = y.mid(1);
            }
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text. No conversion is made, so a very long run cannot overflow.
            order = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
        } else {
            // A digit run against a run of other characters lands here too and is compared as
            // text.
            order = QString::localeAwareCompare(x.toString().toCaseFolded(),
                                                y.toString().toCaseFolded());
        }
        if (order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    // The shared runs are equal, so the name with characters left over sorts later: "repo" before
    // "repo2".
    return left < a.size() ? 1 : (right < b.size() ? -1 : 0);
}

// "/work/app/" gives "app"; the root "/" is kept as it is rather than becoming empty.
QString lastComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

QString entryPath(const QJsonObject& entry) {
    return entry.value(QStringLiteral("path")).toString();
}

bool isPinned(const QJsonObject& entry) {
    return entry.value(QStringLiteral("isPinned")).toBool();
}

}  // namespace

// The plain fields are written in any case, the optional ones just when they are set, so
// fromJson() reads an unset field back as unset.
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
    // A null value stands for an unset field and leaves no key behind.
    const auto put = [&object](const char* key, QJsonValue value) {
        if (!value.isNull()) {
            object.insert(QLatin1String(key), value);
        }
    };
    put("sinceDate", optionalDate(sinceDate));
    put("untilDate", optionalDate(untilDate));
    put("focusedFileID", optionalText(focusedFileID));
    put("commitOID", optionalText(commitOID));
    // A set but empty list is written as an empty array, which keeps it apart from an unset one
    // when read back.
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

// The section and the search field fall back to the values a new context starts with, other plain
// fields to empty or false. A wrong type in one field leaves the others readable.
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

// Compares exact text, so the path must be in the spelling the library stores. Normalized entries
// have no duplicates; otherwise the first one would answer.
std::optional<qsizetype> RepositoryLibrary::entryIndex(const QString& path) const {
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (entryPath(entries.at(index).toObject()) == path) {
            return index;
        }
    }
    return std::nullopt;
}

// Answers nothing both for an unknown repository and for a known one without a stored navigation
// object.
std::optional<RepositoryNavigationContext> RepositoryLibrary::navigation(
    const QString& path) const {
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

namespace {

// How the paths of a library that is being normalized are taken.
enum class EntryPaths {
    // Read from a document on disk, which an older version may have written in another
    // spelling: each is made canonical.
    read,
    // Given by the program, canonical already where they entered it: taken as they are.
    canonical,
};

// The library within its limits.
RepositoryLibrary normalizedLibrary(const RepositoryLibrary& library, EntryPaths paths) {
    RepositoryLibrary result;
    // What could not be read is passed on untouched; the limits below apply to the readable
    // elements.
    result.otherFields = library.otherFields;
    result.unreadableWorkspaces = library.unreadableWorkspaces;
    result.unreadableEntries = library.unreadableEntries;
    QSet<QString> workspaceIDs;
    // The limit counts the elements looked at, not those accepted: a dropped workspace does not
    // make room for one past the limit.
    const qsizetype workspaceCount =
        std::min(library.workspaces.size(), RepositoryLibrary::maximumWorkspaces);
    for (qsizetype index = 0; index < workspaceCount; ++index) {
        QJsonObject workspace = library.workspaces.at(index).toObject();
        const QString name = trimmedName(workspace.value(QStringLiteral("name")).toString());
        const QString id = workspace.value(QStringLiteral("id")).toString();
        // A nameless workspace is dropped before its id counts, so it keeps no later one out.
        if (name.isEmpty() || workspaceIDs.contains(id)) {
            continue;
        }
        workspaceIDs.insert(id);
        // Written back into the same object, so its other fields survive.
        workspace.insert(QStringLiteral("name"), name);
        result.workspaces.append(workspace);
    }
    // Entries come after the workspaces because they are checked against the ids gathered above.
    QSet<QString> listed;
    const qsizetype entryCount =
        std::min(library.entries.size(), RepositoryLibrary::maximumEntries);
    for (qsizetype index = 0; index < entryCount; ++index) {
        QJsonObject entry = library.entries.at(index).toObject();
        const QString path = entryPath(entry);
        // The limit is measured in UTF-8 bytes, not characters: an "é" counts as two.
        if (!path.startsWith(u'/') || path.contains(QChar(0)) ||
            path.toUtf8().size() > RepositoryLibrary::maximumPathBytes) {
            continue;
        }
        const QString canonical =
            paths == EntryPaths::read ? RepositoryPath::resolve(path).text() : path;
        // Checked on the canonical path, since two spellings on disk can resolve to one
        // repository. The first entry stays; a later one goes with its pin and its other fields.
        if (listed.contains(canonical)) {
            continue;
        }
        listed.insert(canonical);
        entry.insert(QStringLiteral("path"), canonical);
        const QJsonValue workspace = entry.value(QStringLiteral("workspaceID"));
        // An entry whose workspace is unknown, or was dropped above, stays in the library without
        // a workspace.
        if (!isAbsent(workspace) && !workspaceIDs.contains(workspace.toString())) {
            entry.remove(QStringLiteral("workspaceID"));
        }
        if (entry.value(QStringLiteral("summary")).isObject()) {
            QJsonObject summary = entry.value(QStringLiteral("summary")).toObject();
            const QJsonValue branch = summary.value(QStringLiteral("branch"));
            if (branch.isString()) {
                summary.insert(
                    QStringLiteral("branch"),
                    firstCharacters(branch.toString(), RepositoryLibrary::maximumBranchCharacters));
            }
            if (summary.value(QStringLiteral("changedFiles")).toDouble() < 0) {
                summary.insert(QStringLiteral("changedFiles"), 0);
            }
            entry.insert(QStringLiteral("summary"), summary);
        }
        result.entries.append(entry);
    }
    return result;
}

}  // namespace

// Resolves the path of each entry it looks at, so it fits a library just read; changes made in the
// program take the cheaper canonical way in SharedDocument::replace.
RepositoryLibrary RepositoryLibrary::normalized() const {
    return normalizedLibrary(*this, EntryPaths::read);
}

std::optional<QDateTime> RepositoryLibrary::lastOpenedAt(const QJsonObject& entry) {
    return readInstant(entry.value(QStringLiteral("lastOpenedAt")));
}

// Pinned entries come first, then those opened most recently, then those never opened; the path
// decides what is left. stable_sort needs this to be a strict order, so equal entries answer false
// both ways.
bool RepositoryLibrary::isOrderedBefore(const QJsonObject& a, const QJsonObject& b) {
    if (isPinned(a) != isPinned(b)) {
        return isPinned(a);
    }
    const std::optional<QDateTime> openedA = lastOpenedAt(a);
    const std::optional<QDateTime> openedB = lastOpenedAt(b);
    // Holds for two entries opened at the same instant and also for two never opened.
    if (openedA == openedB) {
        return compareFileNames(entryPath(a), entryPath(b)) < 0;
    }
    // At most one of the two is missing here, since two unset dates were equal above; the entry
    // with a date goes first.
    if (!openedA || !openedB) {
        return openedA.has_value();
    }
    return *openedA > *openedB;
}

std::vector<QJsonObject> RepositoryLibrary::orderedEntries() const {
    std::vector<QJsonObject> ordered;
    ordered.reserve(static_cast<std::size_t>(entries.size()));
    for (const QJsonValue& entry : entries) {
        ordered.push_back(entry.toObject());
    }
    // Stability keeps the document's order for paths that compare equal, such as those differing
    // just in letter case.
    std::stable_sort(ordered.begin(), ordered.end(), &RepositoryLibrary::isOrderedBefore);
    return ordered;
}

std::vector<QJsonObject> RepositoryLibrary::pinnedEntries() const {
    std::vector<QJsonObject> listed;
    for (const QJsonObject& entry : orderedEntries()) {
        // The limit counts pinned entries alone, so the pinned and the recent list can each be
        // full.
        if (isPinned(entry) && listed.size() < static_cast<std::size_t>(listedEntries)) {
            listed.push_back(entry);
        }
    }
    return listed;
}

// Unpinned entries that were never opened are listed too, after the opened ones while there is
// room.
std::vector<QJsonObject> RepositoryLibrary::recentEntries() const {
    std::vector<QJsonObject> listed;
    for (const QJsonObject& entry : orderedEntries()) {
        if (!isPinned(entry) && listed.size() < static_cast<std::size_t>(listedEntries)) {
            listed.push_back(entry);
        }
    }
    return listed;
}

// An entry matches when each term occurs somewhere in its name, path or workspace name. A blank
// query has no terms and so lets all entries through; an unset workspace does not narrow the
// choice.
std::vector<QJsonObject> RepositoryLibrary::filteredEntries(
    const QString& query, const std::optional<QString>& workspaceID) const {
    QStringList terms;
    for (const QString& term :
         query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        terms.append(foldedForSearch(term));
    }
    std::vector<QJsonObject> matching;
    for (const QJsonObject& entry : orderedEntries()) {
        // An entry without a workspace reads as empty text here and so fails against a real id.
        if (workspaceID && entry.value(QStringLiteral("workspaceID")).toString() != *workspaceID) {
            continue;
        }
        const QString path = entryPath(entry);
        // The null characters stop a term from matching across two texts. For "/src/app", joining
        // name and path directly would give "app/src/app" and wrongly match "app/src". Normalized
        // paths hold no null character themselves.
        const QString searched = foldedForSearch(lastComponent(path)) + QChar(0) +
                                 foldedForSearch(path) + QChar(0) +
                                 foldedForSearch(workspaceName(entry).value_or(QString()));
        const bool matches = std::all_of(terms.begin(), terms.end(), [&](const QString& term) {
            return searched.contains(term);
        });
        if (matches) {
            matching.push_back(entry);
        }
    }
    return matching;
}

// Also answers nothing when the id names no listed workspace, so callers need no separate check.
std::optional<QString> RepositoryLibrary::workspaceName(const QJsonObject& entry) const {
    const QJsonValue id = entry.value(QStringLiteral("workspaceID"));
    if (!id.isString()) {
        return std::nullopt;
    }
    for (const QJsonValue& workspace : workspaces) {
        if (workspace.toObject().value(QStringLiteral("id")) == id) {
            return workspace.toObject().value(QStringLiteral("name")).toString();
        }
    }
    return std::nullopt;
}

// With "/work/app" and "/home/app" both listed, each title carries its path. Names are compared as
// in sorting, so "App" and "app", or "app01" and "app1", count as the same name.
QString RepositoryLibrary::displayTitle(const QString& path, const QJsonArray& entries) {
    const QString name = lastComponent(path);
    for (const QJsonValue& entry : entries) {
        const QString other = entryPath(entry.toObject());
        if (other != path && compareFileNames(lastComponent(other), name) == 0) {
            return name + QStringLiteral(" \u2014 ") + path;
        }
    }
    return name;
}

// The instant of observation is left out on purpose of the keys: a newer look at an unchanged
// repository counts as the same status. A missing value equals null.
bool RepositoryLibrary::hasSameStatus(const QJsonObject& a, const QJsonObject& b) {
    for (const char* key : {"branch", "ahead", "behind", "changedFiles"}) {
        const QJsonValue left = a.value(QLatin1String(key));
        const QJsonValue right = b.value(QLatin1String(key));
        if (!(isAbsent(left) && isAbsent(right)) && left != right) {
            return false;
        }
    }
    return true;
}

namespace {

// The library as the document on disk holds it; a document that cannot be read is moved aside.
RepositoryLibrary readDocument(const QString& filePath, RepositoryLibraryReadIssues& found) {
    const settings::FileState state = settings::fileState(filePath);
    // A document that does not exist yet is the normal first start: an empty library and no issue.
    if (state == settings::FileState::absent) {
        return {};
    }
    QFile file(filePath);
    // A folder, fifo or device is never opened (a fifo would block, a device never end); it,
    // and a file that cannot be opened, is set aside so that the next save can take its place.
    if (state == settings::FileState::unusable || !file.open(QIODevice::ReadOnly)) {
        found.setAsidePath = settings::setAside(filePath);
        return {};
    }
    // The size is asked before reading, so an oversized document is not pulled into memory.
    const QByteArray bytes = file.size() > RepositoryLibraryPersistence::maximumDocumentBytes
                                 ? QByteArray()
                                 : file.readAll();
    // Asked again after the read, so a file that grew past the limit meanwhile is refused as well.
    const bool tooLarge = file.size() > RepositoryLibraryPersistence::maximumDocumentBytes;
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject root = document.object();
    // Valid JSON is not enough: without both arrays the file is set aside like a damaged one, and
    // the library starts empty.
    if (tooLarge || error.error != QJsonParseError::NoError || !document.isObject() ||
        !root.value(QStringLiteral("workspaces")).isArray() ||
        !root.value(QStringLiteral("entries")).isArray()) {
        found.setAsidePath = settings::setAside(filePath);
        return {};
    }
    RepositoryLibrary library;
    // The two arrays are taken out because documentOf() puts them back from the sorted lists.
    library.otherFields = root;
    library.otherFields.remove(QStringLiteral("workspaces"));
    library.otherFields.remove(QStringLiteral("entries"));
    for (const QJsonValue& workspace : root.value(QStringLiteral("workspaces")).toArray()) {
        if (isReadableWorkspace(workspace)) {
            library.workspaces.append(workspace);
        } else {
            // Kept as it was found, so the next write returns it to the document.
            library.unreadableWorkspaces.append(workspace);
            ++found.droppedWorkspaces;
        }
    }
    for (const QJsonValue& entry : root.value(QStringLiteral("entries")).toArray()) {
        if (isReadableEntry(entry)) {
            library.entries.append(entry);
        } else {
            library.unreadableEntries.append(entry);
            ++found.droppedEntries;
        }
    }
    if (found.droppedEntries != 0 || found.droppedWorkspaces != 0) {
        qWarning().noquote() << "The repository library" << filePath << "has"
                             << found.droppedEntries << "unreadable entries and"
                             << found.droppedWorkspaces
                             << "unreadable workspaces; they are left out and kept in the document";
    }
    // Elements dropped by the normalization are not part of the counts above. The result stays in
    // memory; the file is not rewritten until a change is taken.
    return library.normalized();
}

// The recent paths are canonical, as the recent list is read and kept, like the library's own.
RepositoryLibrary mergedWithRecents(RepositoryLibrary library, const QStringList& recentPaths) {
    if (recentPaths.isEmpty()) {
        return library;
    }
    QSet<QString> listed;
    for (const QJsonValue& entry : library.entries) {
        listed.insert(entryPath(entry.toObject()));
    }
    for (const QString& path : recentPaths) {
        // Recent paths fill free room and never push out an entry the library already has.
        if (library.entries.size() >= RepositoryLibrary::maximumEntries) {
            break;
        }
        if (!listed.contains(path)) {
            // Noting the path here also skips a repeat within the recent paths.
            listed.insert(path);
            // Without an opening date, merged entries sort behind the unpinned ones that have one.
            library.entries.append(
                QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("isPinned"), false}});
        }
    }
    return library;
}

// Marks the repository opened at `now`, adding its entry when there is room (giving up the
// oldest entry that is neither pinned nor in a workspace when the library is full); false when
// nothing can be given up.
bool recordOpened(RepositoryLibrary& library, const QString& path, const QDateTime& now) {
    std::optional<qsizetype> index = library.entryIndex(path);
    if (!index) {
        if (library.entries.size() >= RepositoryLibrary::maximumEntries) {
            // The entry given up: the one opened longest ago that the user neither pinned nor
            // put in a workspace.
            const std::vector<QJsonObject> ordered = library.orderedEntries();
            // The order puts pinned and freshly opened entries first, so the search runs from the
            // back: a never opened entry is given up before the one opened longest ago.
            const auto given =
                std::find_if(ordered.rbegin(), ordered.rend(), [](const QJsonObject& entry) {
                    return !isPinned(entry) && isAbsent(entry.value(QStringLiteral("workspaceID")));
                });
            if (given == ordered.rend()) {
                return false;
            }
            const QString givenPath = entryPath(*given);
            QJsonArray kept;
            for (const QJsonValue& entry : library.entries) {
                if (entryPath(entry.toObject()) != givenPath) {
                    kept.append(entry);
                }
            }
            library.entries = kept;
        }
        library.entries.append(
            QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("isPinned"), false}});
        index = library.entries.size() - 1;
    }
    // The array hands out a copy of the entry, so it is changed and then put back; its pin,
    // workspace and other fields stay.
    QJsonObject entry = library.entries.at(*index).toObject();
    entry.insert(QStringLiteral("lastOpenedAt"), now.toUTC().toString(Qt::ISODateWithMs));
    library.entries.replace(*index, entry);
    return true;
}

// Removes the path's entries; answers whether it had one.
bool removeEntries(RepositoryLibrary& library, const QString& path) {
    // Rebuilding the array removes duplicates of the path as well, not just the first entry.
    QJsonArray kept;
    bool found = false;
    for (const QJsonValue& entry : library.entries) {
        if (entryPath(entry.toObject()) == path) {
            found = true;
        } else {
            kept.append(entry);
        }
    }
    library.entries = kept;
    return found;
}

// The library of one document as the whole process shares it, like the platform's user
// defaults: the document is read once, on first use; after that every reader is served from
// memory, and a change is everyone's at once while its write goes to the disk off the main
// thread, the latest state winning (see DocumentWriter).
class SharedDocument {
  public:
    explicit SharedDocument(QString filePath) : m_filePath(std::move(filePath)) {}

    static SharedDocument& at(const QString& filePath) {
        static std::mutex mutex;
        static std::map<QString, std::unique_ptr<SharedDocument>> documents;
        // Relative spellings and those with ".." lead to one document. Symbolic links are not
        // followed, so a file reached through a link gets a document of its own.
        const QString key = QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
        // This lock covers just the map. The constructor reads nothing, so no disk access happens
        // under it; each document reads later under its own mutex.
        std::lock_guard lock(mutex);
        std::unique_ptr<SharedDocument>& document = documents[key];
        if (!document) {
            document = std::make_unique<SharedDocument>(key);
        }
        // Documents are added and never removed, so the reference stays valid for as long as the
        // map lives.
        return *document;
    }

    RepositoryLibrary load(RepositoryLibraryReadIssues* issues) {
        std::lock_guard lock(m_mutex);
        // Has to come before m_readIssues is copied, because the first call reads the file and
        // fills it.
        const RepositoryLibrary& library = current();
        if (issues) {
            // What the read left out stays left out (and kept) until the library is replaced.
            *issues = m_readIssues;
            // Counted from the library now in memory, so the numbers fall to zero once a library
            // without unreadable elements is saved, while the path set aside stays as reported.
            issues->droppedEntries = library.unreadableEntries.size();
            issues->droppedWorkspaces = library.unreadableWorkspaces.size();
        }
        // Copied while the lock is still held, so callers work on their own library and cannot
        // disturb the shared one.
        return library;
    }

    // The library with the recent paths merged in. Every tab asks this with the same paths on
    // each notice: the last answer is kept until either changes.
    RepositoryLibrary loadMerging(const QStringList& recentPaths) {
        std::lock_guard lock(m_mutex);
        return merged(recentPaths);
    }

    // Runs `change` on the library with the recent paths merged in; when it answers true and the
    // result differs, takes the result. Answers whether the library changed.
    bool update(const QStringList& recentPaths,
                const std::function<bool(RepositoryLibrary&)>& change) {
        // Held while `change` runs, so `change` must not call back into the same document: the
        // mutex is not recursive.
        std::lock_guard lock(m_mutex);
        RepositoryLibrary library = merged(recentPaths);
        // A false answer from `change` discards the copy, whatever was done to it. Otherwise the
        // merged recent paths become part of the stored library along with the change.
        return change(library) && replace(library);
    }

  private:
    // Needs m_mutex held by the caller, as current() and replace() do. The reference is good until
    // the paths differ or the library is replaced.
    const RepositoryLibrary& merged(const QStringList& recentPaths) {
        if (!m_merged || m_mergedPaths != recentPaths) {
            m_merged = mergedWithRecents(current(), recentPaths);
            m_mergedPaths = recentPaths;
        }
        return *m_merged;
    }

    // An absent or set-aside file leaves an empty library here, which counts as read: the disk is
    // not asked again.
    RepositoryLibrary& current() {
        if (!m_library) {
            m_library = readDocument(m_filePath, m_readIssues);
        }
        return *m_library;
    }

    bool replace(const RepositoryLibrary& changed) {
        // The paths are taken as they are, which spares resolving the whole library on each
        // change.
        RepositoryLibrary normalized = normalizedLibrary(changed, EntryPaths::canonical);
        // Compared with the library without recent paths, so newly merged ones count as a change
        // on their own.
        if (normalized == current()) {
            return false;
        }
        QByteArray bytes = QJsonDocument(documentOf(normalized)).toJson(QJsonDocument::Compact);
        // The same limit applies when reading. Refusing here, before memory is touched, keeps
        // memory from holding a library that the next start would set aside.
        if (bytes.size() > RepositoryLibraryPersistence::maximumDocumentBytes) {
            return false;
        }
        m_library = std::move(normalized);
        // The merged answer was built from the old library and would otherwise be served again for
        // the same recent paths.
        m_merged.reset();
        // Handed over while the lock is held, so the writer receives the states in the order they
        // were made.
        DocumentWriter::shared().write(m_filePath, std::move(bytes));
        return true;
    }

    const QString m_filePath;
    // Guards the members below; the path above never changes and needs no lock.
    std::mutex m_mutex;
    // Unset until the first use, which is what triggers the read.
    std::optional<RepositoryLibrary> m_library;
    // Filled by that one read; load() refreshes the counts in the copy it gives out.
    RepositoryLibraryReadIssues m_readIssues;
    // Belongs to the paths in m_mergedPaths and to the present m_library; once either changes it
    // is built anew.
    std::optional<RepositoryLibrary> m_merged;
    QStringList m_mergedPaths;
};

}  // namespace

RepositoryLibraryPersistence::RepositoryLibraryPersistence(QString folder)
    : m_folder(std::move(folder)) {}

QString RepositoryLibraryPersistence::filePath() const {
    return QDir(m_folder).filePath(QLatin1String(documentName));
}

// `issues` may be null when the caller does not want the report.
RepositoryLibrary RepositoryLibraryPersistence::load(RepositoryLibraryReadIssues* issues) const {
    return SharedDocument::at(filePath()).load(issues);
}

RepositoryLibrary RepositoryLibraryPersistence::loadMergingRecents(
    const QStringList& recentPaths) const {
    return SharedDocument::at(filePath()).loadMerging(recentPaths);
}

// Replaces the library whole, unreadable elements and other fields included: they survive if the
// given library was derived from a loaded one. True means the write was handed over, not that it
// has reached the disk; false means nothing changed or the document would be too large.
bool RepositoryLibraryPersistence::save(const RepositoryLibrary& library) const {
    return SharedDocument::at(filePath()).update({}, [&library](RepositoryLibrary& changed) {
        changed = library;
        return true;
    });
}

// The path must be canonical already, since it is matched as text and not resolved on this way.
// False also covers a full library in which nothing can be given up.
bool RepositoryLibraryPersistence::recordOpenedRepository(const QString& path,
                                                          const QStringList& recentPaths,
                                                          const QDateTime& now) const {
    return SharedDocument::at(filePath()).update(recentPaths, [&](RepositoryLibrary& library) {
        return recordOpened(library, path, now);
    });
}

// A path that stays in the caller's recent paths is merged in again by the next
// loadMergingRecents, so it has to leave that list too.
bool RepositoryLibraryPersistence::removeRepository(const QString& path,
                                                    const QStringList& recentPaths) const {
    bool found = false;
    const bool changed =
        SharedDocument::at(filePath()).update(recentPaths, [&](RepositoryLibrary& library) {
            found = removeEntries(library, path);
            // True even when the path had no entry, so that recent paths merged in by this call
            // are still stored.
            return true;
        });
    // A repository known just from the recent paths is found and removed from the merged copy,
    // which may leave the stored library as it was; `found` reports the removal even then.
    return found || changed;
}

}  // namespace corvane::store
