#pragma once

#include <QList>
#include <QString>
#include <QUuid>

class QWidget;

#include <optional>
#include <vector>

#include "client/git_client.h"
#include "settings/background_synced_settings.h"
#include "store/repository_path.h"
#include "windows/repository_window_id.h"
#include "windows/repository_window_persistence.h"

namespace corvane::windows {

// The windows that were open when the application last ended, by their snapshot ids; the
// platform's own window restoration keeps this list on other systems.
QList<QUuid> openWindowIDs(const settings::BackgroundSyncedSettings& settings);
void noteWindowOpen(settings::BackgroundSyncedSettings& settings, const QUuid& id);
void noteWindowClosed(settings::BackgroundSyncedSettings& settings, const QUuid& id);

// The windows a start opens: the requested folder, in the window open at the last end that
// has it among its tabs, else in the one of those used last, else in a window of its own; else
// an empty window in screenshot mode; else the windows open at the last end that still have a
// snapshot; else the first saved snapshot; else, when a saved-window document exists at all, an
// empty window; else the first recent repository that still exists; else an empty window.
std::vector<RepositoryWindowID> launchWindowIDs(
    const std::optional<store::RepositoryPath>& requestedPath, bool screenshotMode,
    const RepositoryWindowPersistence& persistence,
    const settings::BackgroundSyncedSettings& settings);

// Begins opening the repository that the first of the windows a start opens opens as it is made
// (the folder it is for, else the tab in front of the snapshot it restores), with the git and
// helper its tab will open it with, before the application object and the window are made:
// their making then runs beside git (client::LaunchOpen). Nothing inside an application
// sandbox, where the tab's store may refuse the folder.
void beginFirstOpen(const std::vector<RepositoryWindowID>& windows,
                    const RepositoryWindowPersistence& persistence,
                    const settings::BackgroundSyncedSettings& settings,
                    const client::GitClient::Options& options);

// Of the windows a start opens, closes those restored without a tab when another has tabs (or,
// when none has, all but the first), so that no empty window comes back behind a repository.
void closeRestoredWindowsWithoutTabs(QList<QWidget*>& windows);

// Shows a folder that a later start of the program handed over: the window with a tab that
// shows it comes forward with that tab, else the folder opens in a new tab of the window used
// last, which comes forward; without a folder, the window used last comes forward. With no
// window open, one opens for it.
void showHandedOverFolder(const std::optional<QString>& folder,
                          const client::GitClient::Options& options);

// Places the windows a start opens, before they are shown, so that none sits exactly on
// another: each later one a step below and to the right of the one before.
void placeLaunchedWindows(const QList<QWidget*>& windows);

}  // namespace corvane::windows
