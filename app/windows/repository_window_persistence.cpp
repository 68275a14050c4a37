/*
 * Keeps the saved windows in one JSON document that lies in the folder of the settings file.
 * Reading parses each window strictly and then normalizes it. Saving loads the whole list, changes
 * one entry and hands the new bytes to the shared document writer. Because load asks that writer
 * for queued bytes before it looks at the disk, saves in quick succession build on each other. The
 * list is ordered, and when it grows too long the windows at its end are dropped.
 */
#include "windows/repository_window_persistence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

#include "settings/background_synced_settings.h"
#include "settings/set_aside_files.h"
#include "store/document_writer.h"
#include "store/repository_path.h"
#include "windows/repository_window_id.h"

namespace corvane::windows {

namespace {

constexpr auto documentName = "Corvane.repositoryWindows.v1.json";

std::optional<QUuid> uuidOf(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull()) {
        return std::nullopt;
    }
    return id;
}

// The upper case matters only for the text in the document: ids are compared as QUuid values, and
// parsing accepts either case.
QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<RepositoryWindowSnapshot> snapshotFromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const std::optional<QUuid> id = uuidOf(object.value(QStringLiteral("id")));
    const QJsonValue tabs = object.value(QStringLiteral("tabs"));
    if (!id || !tabs.isArray()) {
        return std::nullopt;
    }
    RepositoryWindowSnapshot snapshot{*id, {}, std::nullopt};
    for (const QJsonValue& tabValue : tabs.toArray()) {
        const QJsonObject tab = tabValue.toObject();
        const std::optional<QUuid> tabID = uuidOf(tab.value(QStringLiteral("id")));
        const QJsonValue path = tab.value(QStringLiteral("path"));
        // One unreadable tab rejects the whole snapshot, and load in turn rejects the document.
        // toObject gives an empty object for other types, so the lookups above are harmless before
        // this check.
        if (!tabValue.isObject() || !tabID || !path.isString()) {
            return std::nullopt;
        }
        snapshot.tabs.append({*tabID, path.toString()});
    }
    // A frame that cannot be read leaves the window where a new one goes; its tabs still count.
    const QJsonObject frame = object.value(QStringLiteral("frame")).toObject();
    const QRect geometry(frame.value(QStringLiteral("x")).toInt(),
                         frame.value(QStringLiteral("y")).toInt(),
                         frame.value(QStringLiteral("width")).toInt(),
                         frame.value(QStringLiteral("height")).toInt());
    // Missing numbers read as 0, and a rectangle of width or height 0 is not valid, so an absent
    // frame ends up as no frame. Negative x or y stay allowed, as on a screen left of the main
    // one.
    if (geometry.isValid()) {
        snapshot.frame = RepositoryWindowSnapshot::Frame{
            geometry, frame.value(QStringLiteral("maximized")).toBool()};
    }
    const QJsonValue active = object.value(QStringLiteral("activeID"));
    // A missing or null activeID is accepted and left for normalized to fill in; one that is
    // present but unreadable rejects the snapshot.
    if (!active.isUndefined() && !active.isNull()) {
        snapshot.activeID = uuidOf(active);
        if (!snapshot.activeID) {
            return std::nullopt;
        }
    }
    return snapshot;
}

QJsonObject snapshotToJson(const RepositoryWindowSnapshot& snapshot) {
    QJsonArray tabs;
    for (const RepositoryWindowSnapshot::Tab& tab : snapshot.tabs) {
        tabs.append(QJsonObject{{QStringLiteral("id"), idText(tab.id)},
                                {QStringLiteral("path"), tab.path}});
    }
    QJsonObject object{{QStringLiteral("id"), idText(snapshot.id)}, {QStringLiteral("tabs"), tabs}};
    if (snapshot.activeID) {
        object.insert(QStringLiteral("activeID"), idText(*snapshot.activeID));
    }
    if (snapshot.frame) {
        const QRect& geometry = snapshot.frame->geometry;
        object.insert(QStringLiteral("frame"),
                      QJsonObject{{QStringLiteral("x"), geometry.x()},
                                  {QStringLiteral("y"), geometry.y()},
                                  {QStringLiteral("width"), geometry.width()},
                                  {QStringLiteral("height"), geometry.height()},
                                  {QStringLiteral("maximized"), snapshot.frame->maximized}});
    }
    return object;
}

}  // namespace

// Drops tabs with unusable paths, repeated ids or repeated standardized paths, keeping the first
// of each. The limit counts the tabs looked at, not those kept, so dropped entries use it up too.
// The frame passes through unchanged.
RepositoryWindowSnapshot RepositoryWindowSnapshot::normalized() const {
    QSet<QUuid> seenIDs;
    QSet<QString> seenPaths;
    RepositoryWindowSnapshot result{id, {}, std::nullopt, frame};
    for (qsizetype index = 0; index < tabs.size() && index < maximumTabs; ++index) {
        const Tab& tab = tabs.at(index);
        if (!tab.path.startsWith(u'/') || tab.path.contains(QChar(u'\0')) ||
            tab.path.toUtf8().size() > maximumPathBytes) {
            continue;
        }
        const QString path = store::standardizedRepositoryPath(tab.path);
        if (seenIDs.contains(tab.id)) {
            continue;
        }
        // The id is recorded before the path is checked, so a tab dropped for its path still
        // claims its id. With A at /r, B at /r and B at /s, only A remains.
        seenIDs.insert(tab.id);
        if (seenPaths.contains(path)) {
            continue;
        }
        seenPaths.insert(path);
        result.tabs.append({tab.id, path});
    }
    // The active tab may be among those just dropped; the first remaining tab then takes its
    // place. Without tabs activeID stays empty.
    if (activeID && std::any_of(result.tabs.begin(), result.tabs.end(),
                                [&](const Tab& tab) { return tab.id == *activeID; })) {
        result.activeID = activeID;
    } else if (!result.tabs.isEmpty()) {
        result.activeID = result.tabs.first().id;
    }
    return result;
}

// Answers the saved frame if enough of its top strip shows on one screen, else a frame centred on
// the first screen. On a single 1920x1080 screen at the origin, a 1200x800 window at x 1850, y 100
// shows only 70 pixels of width and moves to 360, 140; at x 1800 it shows 120 and stays.
QRect frameKeptOnScreen(const QRect& saved, const QList<QRect>& screens) {
    // The strip under the top edge that a person takes the window by.
    constexpr int grip = 40;
    const QRect top(saved.topLeft(), QSize(saved.width(), grip));
    for (const QRect& screen : screens) {
        const QRect shown = screen.intersected(top);
        // A window narrower than 100 pixels must show its full width, since it could never reach
        // 100.
        if (shown.width() >= std::min(100, saved.width()) && shown.height() >= grip / 2) {
            return saved;
        }
    }
    if (screens.isEmpty()) {
        return saved;
    }
    const QRect& first = screens.first();
    // Each side is cut to the screen's, so a window saved on a larger screen still fits.
    QRect moved(QPoint(), saved.size().boundedTo(first.size()));
    moved.moveCenter(first.center());
    return moved;
}

RepositoryWindowPersistence::RepositoryWindowPersistence(QString folder)
    : m_folder(std::move(folder)) {}

RepositoryWindowPersistence RepositoryWindowPersistence::standard() {
    return RepositoryWindowPersistence(
        QFileInfo(settings::BackgroundSyncedSettings::standard().fileName()).absolutePath());
}

QString RepositoryWindowPersistence::filePath() const {
    return QDir(m_folder).filePath(QLatin1String(documentName));
}

// No value means that nothing is queued and no file exists; an empty list can also mean that the
// document was unreadable and was set aside.
std::optional<QList<RepositoryWindowSnapshot>> RepositoryWindowPersistence::load() const {
    // A state still on its way to the disk is the stored one.
    const std::optional<QByteArray> queued = store::DocumentWriter::shared().latest(filePath());
    const settings::FileState state = settings::fileState(filePath());
    if (!queued && state == settings::FileState::absent) {
        return std::nullopt;
    }
    std::optional<QList<RepositoryWindowSnapshot>> windows;
    std::optional<QByteArray> bytes = queued;
    // A folder, fifo or device is never opened: a fifo would block, a device never end.
    QFile file(filePath());
    if (!bytes && state == settings::FileState::usable && file.open(QIODevice::ReadOnly) &&
        file.size() <= maximumDocumentBytes) {
        // The read is bounded as well, because the file can grow after its size was checked. A
        // file over the limit leaves no bytes and is set aside below.
        bytes = file.read(maximumDocumentBytes);
    }
    file.close();
    if (bytes) {
        const QJsonDocument document = QJsonDocument::fromJson(*bytes);
        const QJsonObject object = document.object();
        const QJsonValue version = object.value(QStringLiteral("version"));
        const QJsonValue list = object.value(QStringLiteral("windows"));
        if (document.isObject() && version.isDouble() && version.toDouble() == 1 &&
            list.isArray()) {
            windows.emplace();
            QSet<QUuid> seen;
            for (const QJsonValue& value : list.toArray()) {
                const std::optional<RepositoryWindowSnapshot> snapshot = snapshotFromJson(value);
                if (!snapshot) {
                    windows.reset();
                    break;
                }
                // The first window with an id wins. Windows past the limit are skipped but still
                // parsed, so an unreadable one there also rejects the document.
                if (windows->size() < maximumWindows && !seen.contains(snapshot->id)) {
                    seen.insert(snapshot->id);
                    windows->append(snapshot->normalized());
                }
            }
        }
    }
    if (!windows) {
        settings::setAside(filePath());
        return QList<RepositoryWindowSnapshot>();
    }
    return windows;
}

// A known window is replaced in place and moves only if asked; a new one goes to the front either
// way. From A, B, C, saving C with moveToFront gives C, A, B, and saving a new D gives D, A, B, C.
void RepositoryWindowPersistence::save(const RepositoryWindowSnapshot& snapshot,
                                       bool moveToFront) const {
    const RepositoryWindowSnapshot normalized = snapshot.normalized();
    const std::optional<QList<RepositoryWindowSnapshot>> stored = load();
    QList<RepositoryWindowSnapshot> windows = stored.value_or(QList<RepositoryWindowSnapshot>());
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [&](const auto& window) { return window.id == normalized.id; });
    if (found == windows.end()) {
        windows.prepend(normalized);
    } else {
        *found = normalized;
        if (moveToFront) {
            windows.move(found - windows.begin(), 0);
        }
    }
    if (windows.size() > maximumWindows) {
        windows.resize(maximumWindows);
    }
    // An unchanged list is not written again, unless the file is missing from the disk.
    if (stored && windows == *stored && QFile::exists(filePath())) {
        return;
    }
    QJsonArray list;
    for (const RepositoryWindowSnapshot& window : windows) {
        list.append(snapshotToJson(window));
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                                       {QStringLiteral("windows"), list}})
                                 .toJson(QJsonDocument::Compact);
    // load refuses a file above this size, so the previous state is kept instead of a document
    // that could not be read back.
    if (bytes.size() > maximumDocumentBytes) {
        return;
    }
    store::DocumentWriter::shared().write(filePath(), bytes);
}

// Loads the whole document on each call, so it sees queued saves, and the snapshot it answers is
// already normalized.
std::optional<RepositoryWindowSnapshot> RepositoryWindowPersistence::snapshot(
    const QUuid& id) const {
    const std::optional<QList<RepositoryWindowSnapshot>> windows = load();
    if (!windows) {
        return std::nullopt;
    }
    for (const RepositoryWindowSnapshot& window : *windows) {
        if (window.id == id) {
            return window;
        }
    }
    return std::nullopt;
}

}  // namespace corvane::windows
