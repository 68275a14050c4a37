#include "windows/window_launch.h"

#include <QFileInfo>
#include <QStringList>

#include "store/store_environment.h"

namespace corvane::windows {

namespace {

constexpr auto openWindowsKey = "Corvane.openWindows";

void storeOpenWindowIDs(settings::BackgroundSyncedSettings& settings, const QList<QUuid>& ids) {
    QStringList texts;
    for (const QUuid& id : ids) {
        texts.append(id.toString(QUuid::WithoutBraces));
    }
    settings.setValue(QLatin1String(openWindowsKey), texts);
}

}  // namespace

QList<QUuid> openWindowIDs(const settings::BackgroundSyncedSettings& settings) {
    QList<QUuid> ids;
    for (const QString& text : settings.value(QLatin1String(openWindowsKey)).toStringList()) {
        const QUuid id = QUuid::fromString(text);
        if (!id.isNull() && !ids.contains(id)) {
            ids.append(id);
        }
    }
    return ids;
}

void noteWindowOpen(settings::BackgroundSyncedSettings& settings, const QUuid& id) {
    QList<QUuid> ids = openWindowIDs(settings);
    if (!ids.contains(id)) {
        ids.append(id);
        storeOpenWindowIDs(settings, ids);
    }
}

void noteWindowClosed(settings::BackgroundSyncedSettings& settings, const QUuid& id) {
    QList<QUuid> ids = openWindowIDs(settings);
    if (ids.removeAll(id) > 0) {
        storeOpenWindowIDs(settings, ids);
    }
}

std::vector<RepositoryWindowID> launchWindowIDs(const std::optional<QString>& requestedPath,
                                                bool screenshotMode,
                                                const RepositoryWindowPersistence& persistence,
                                                const settings::BackgroundSyncedSettings& settings) {
    if (requestedPath) {
        return {RepositoryWindowID::forRepository(*requestedPath)};
    }
    if (screenshotMode) {
        return {RepositoryWindowID::welcome()};
    }
    const std::optional<QList<RepositoryWindowSnapshot>> stored = persistence.load();
    const QList<RepositoryWindowSnapshot> snapshots = stored.value_or(
        QList<RepositoryWindowSnapshot>());
    std::vector<RepositoryWindowID> windows;
    for (const QUuid& id : openWindowIDs(settings)) {
        if (std::any_of(snapshots.begin(), snapshots.end(),
                        [&](const RepositoryWindowSnapshot& snapshot) { return snapshot.id == id; })) {
            windows.push_back(RepositoryWindowID::restoring(id));
        }
    }
    if (!windows.empty()) {
        return windows;
    }
    if (!snapshots.isEmpty()) {
        return {RepositoryWindowID::restoring(snapshots.first().id)};
    }
    // A saved-window document that holds no window, or could not be read, still means windows
    // were saved: the recent list is not consulted then.
    if (stored) {
        return {RepositoryWindowID::welcome()};
    }
    for (const QString& path : store::recentRepositoryPathsPreference(settings)) {
        if (QFileInfo(path).isDir()) {
            return {RepositoryWindowID::forRepository(path)};
        }
    }
    return {RepositoryWindowID::welcome()};
}

}  // namespace corvane::windows
