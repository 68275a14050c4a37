#pragma once

#include <QList>
#include <QString>
#include <QUuid>

class QWidget;

#include <optional>
#include <vector>

#include "settings/background_synced_settings.h"
#include "windows/repository_window_id.h"
#include "windows/repository_window_persistence.h"

namespace corvane::windows {

// The windows that were open when the application last ended, by their snapshot ids; the
// platform's own window restoration keeps this list on other systems.
QList<QUuid> openWindowIDs(const settings::BackgroundSyncedSettings& settings);
void noteWindowOpen(settings::BackgroundSyncedSettings& settings, const QUuid& id);
void noteWindowClosed(settings::BackgroundSyncedSettings& settings, const QUuid& id);

// The windows a start opens: the requested folder; else an empty window in screenshot mode;
// else the windows open at the last end that still have a snapshot; else the first saved
// snapshot; else, when a saved-window document exists at all, an empty window; else the first
// recent repository that still exists; else an empty window.
std::vector<RepositoryWindowID> launchWindowIDs(const std::optional<QString>& requestedPath,
                                                bool screenshotMode,
                                                const RepositoryWindowPersistence& persistence,
                                                const settings::BackgroundSyncedSettings& settings);

// Places the windows a start opens, before they are shown, so that none sits exactly on
// another: each later one a step below and to the right of the one before.
void placeLaunchedWindows(const QList<QWidget*>& windows);

}  // namespace corvane::windows
