/*
 * Decides which windows a start opens and how they are arranged, and routes a folder from a later
 * start to a window. The choice rests on two records: the list of open window ids in the settings,
 * which the note functions keep current, and the saved snapshots, which hold each window's tabs.
 * An id from the list is restored only if a snapshot matches it. The resulting ids feed
 * beginFirstOpen, which looks at the first alone, while the later steps work on the widgets
 * themselves.
 */
#include "windows/window_launch.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>

#include "client/launch_open.h"
#include "store/store_environment.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/repository_window_registry.h"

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

// Entries that are not ids and repeats are dropped, with the first place kept: A, junk, B, A reads
// as A, B.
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

// New ids go to the end, so the list stays in the order the windows were opened. An id already
// listed keeps its place and nothing is written.
void noteWindowOpen(settings::BackgroundSyncedSettings& settings, const QUuid& id) {
    QList<QUuid> ids = openWindowIDs(settings);
    if (!ids.contains(id)) {
        ids.append(id);
        storeOpenWindowIDs(settings, ids);
    }
}

void noteWindowClosed(settings::BackgroundSyncedSettings& settings, const QUuid& id) {
    QList<QUuid> ids = openWindowIDs(settings);
    // The settings are written only if the id was listed.
    if (ids.removeAll(id) > 0) {
        storeOpenWindowIDs(settings, ids);
    }
}

// Every path returns at least one window. The cases run from the most specific to the least, and
// the first that applies returns, so their order is the precedence.
std::vector<RepositoryWindowID> launchWindowIDs(
    const std::optional<store::RepositoryPath>& requestedPath, bool screenshotMode,
    const RepositoryWindowPersistence& persistence,
    const settings::BackgroundSyncedSettings& settings) {
    // Screenshot mode returns before the snapshots are loaded, so its result does not depend on
    // saved windows.
    if (requestedPath && screenshotMode) {
        return {RepositoryWindowID::forRepository(*requestedPath)};
    }
    if (screenshotMode) {
        return {RepositoryWindowID::welcome()};
    }
    // The optional is kept beside the plain list because the end of this function treats no
    // document differently from a document without windows.
    const std::optional<QList<RepositoryWindowSnapshot>> stored = persistence.load();
    const QList<RepositoryWindowSnapshot> snapshots =
        stored.value_or(QList<RepositoryWindowSnapshot>());
    if (requestedPath) {
        // Opened in a window that was left open rather than in one more beside it. The saved
        // windows are in the order they were last used. Their tabs keep the canonical path
        // each tab held, so that the folder is found by the form it had when it entered.
        const QList<QUuid> open = openWindowIDs(settings);
        std::optional<QUuid> chosen;
        for (const RepositoryWindowSnapshot& snapshot : snapshots) {
            if (!open.contains(snapshot.id)) {
                continue;
            }
            // The first open window is the fallback, and the search goes on for one with the
            // folder in a tab. With A and B open in that order and the folder in B, `chosen` is A,
            // then B.
            if (!chosen) {
                chosen = snapshot.id;
            }
            if (std::any_of(snapshot.tabs.begin(), snapshot.tabs.end(),
                            [&](const auto& tab) { return tab.path == requestedPath->text(); })) {
                chosen = snapshot.id;
                break;
            }
        }
        RepositoryWindowID window = chosen ? RepositoryWindowID::restoring(*chosen)
                                           : RepositoryWindowID::forRepository(*requestedPath);
        // Set for a restored window as well, so that it carries the requested folder besides its
        // snapshot id.
        window.path = requestedPath;
        return {window};
    }
    std::vector<RepositoryWindowID> windows;
    std::vector<RepositoryWindowID> emptyWindows;
    // Walks the list of open ids, not the snapshots, so the windows come back in the order they
    // were opened. An id without a snapshot is skipped.
    for (const QUuid& id : openWindowIDs(settings)) {
        const auto found = std::find_if(
            snapshots.begin(), snapshots.end(),
            [&](const RepositoryWindowSnapshot& snapshot) { return snapshot.id == id; });
        if (found != snapshots.end()) {
            (found->tabs.isEmpty() ? emptyWindows : windows)
                .push_back(RepositoryWindowID::restoring(id));
        }
    }
    // A window without tabs comes back only when no window with tabs does.
    if (!windows.empty()) {
        return windows;
    }
    if (!emptyWindows.empty()) {
        return emptyWindows;
    }
    // Reached when none of the listed ids has a snapshot, for instance when the list is empty.
    if (!snapshots.isEmpty()) {
        return {RepositoryWindowID::restoring(snapshots.first().id)};
    }
    // A saved-window document that holds no window, or could not be read, still means windows
    // were saved: the recent list is not consulted then.
    if (stored) {
        return {RepositoryWindowID::welcome()};
    }
    for (const QString& path : store::recentRepositoryPathsPreference(settings)) {
        // Recent entries that are gone or are not folders are passed over until one fits.
        if (QFileInfo(path).isDir()) {
            // The recent list read back enters here.
            return {RepositoryWindowID::forRepository(store::RepositoryPath::resolve(path))};
        }
    }
    return {RepositoryWindowID::welcome()};
}

void beginFirstOpen(const std::vector<RepositoryWindowID>& windows,
                    const RepositoryWindowPersistence& persistence,
                    const settings::BackgroundSyncedSettings& settings,
                    const client::GitClient::Options& options) {
    if (windows.empty() || store::isSandboxed()) {
        return;
    }
    const RepositoryWindowID& first = windows.front();
    std::optional<store::RepositoryPath> path = first.path;
    // An explicit folder wins over the snapshot's tab, as for a restored window that was also
    // given the requested folder.
    if (!path && first.restorationID) {
        if (const std::optional<RepositoryWindowSnapshot> snapshot =
                persistence.snapshot(*first.restorationID)) {
            for (const RepositoryWindowSnapshot::Tab& tab : snapshot->tabs) {
                // If no tab has the active id, `path` stays empty and nothing is started.
                if (tab.id == snapshot->activeID) {
                    // As the restored tab takes it.
                    path = store::RepositoryPath::resolve(tab.path);
                }
            }
        }
    }
    if (!path) {
        return;
    }
    // A git given in the options takes precedence, and the settings are consulted only without
    // one.
    client::LaunchOpen::start(
        {QFile::encodeName(path->text()).toStdString(),
         options.gitExecutable
             ? options.gitExecutable
             : std::optional(store::resolveGitExecutablePreference(settings).toStdString()),
         options.askPassHelperPath});
}

// The list is both input and output: on return it holds just the windows that were kept, in their
// old order.
void closeRestoredWindowsWithoutTabs(QList<QWidget*>& windows) {
    // A widget of another class counts as not empty. It is therefore kept, and the static_cast
    // below only meets repository windows.
    const auto empty = [](QWidget* widget) {
        auto* window = qobject_cast<RepositoryWindow*>(widget);
        return window && window->workspace().tabs().isEmpty();
    };
    const bool anyWithTabs = std::any_of(windows.begin(), windows.end(),
                                         [&](QWidget* window) { return !empty(window); });
    QList<QWidget*> kept;
    for (QWidget* window : windows) {
        // With an empty window and one with tabs, the empty one is closed even if it comes first.
        // With three empty windows the first is kept, and `kept` is then no longer empty, so the
        // other two are closed.
        if (empty(window) && (anyWithTabs || !kept.isEmpty())) {
            static_cast<RepositoryWindow*>(window)->closeNow();
        } else {
            kept.append(window);
        }
    }
    windows = kept;
}

void showHandedOverFolder(const std::optional<QString>& handedOver,
                          const client::GitClient::Options& options) {
    // The folder another start sends enters here.
    const std::optional<store::RepositoryPath> folder =
        handedOver ? std::optional(store::RepositoryPath::resolve(*handedOver)) : std::nullopt;
    RepositoryWindowRegistry& registry = RepositoryWindowRegistry::shared();
    // Tried first, so that a folder already shown does not get a second tab.
    if (folder && registry.activateWindowShowing(*folder)) {
        return;
    }
    // Null when no window is registered or the last one used is not a repository window; both lead
    // to a new window.
    auto* window = qobject_cast<RepositoryWindow*>(registry.windowUsedLast());
    if (window == nullptr) {
        window = new RepositoryWindow(
            options,
            folder ? RepositoryWindowID::forRepository(*folder) : RepositoryWindowID::welcome(),
            true);
        window->show();
        return;
    }
    if (folder) {
        window->workspace().openRepository(*folder);
    }
    RepositoryWindowRegistry::bringForward(*window);
}

// The first window stays where it is and sets the start of the cascade.
void placeLaunchedWindows(const QList<QWidget*>& windows) {
    if (windows.size() < 2) {
        return;
    }
    // Each later window steps down and to the right of the one before, and starts again at the
    // top left of the screen when the next step would leave it.
    constexpr int step = 28;
    const QScreen* screen =
        windows.first()->screen() ? windows.first()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    QPoint origin = windows.first()->pos();
    QPoint next = origin;
    for (qsizetype index = 1; index < windows.size(); ++index) {
        // From a first window at (100, 100) the next two go to (128, 128) and (156, 156).
        next += QPoint(step, step);
        const QSize size = windows.at(index)->frameGeometry().size();
        // The whole frame must fit, not just its corner.
        if (!available.contains(QRect(next, size))) {
            // The shift by index keeps restarts apart. Windows larger than the screen never fit,
            // so each restarts: index 1 lands 4 pixels from the left edge, index 2 lands 8.
            origin = available.topLeft() + QPoint(int(index) * 4, 0);
            next = origin;
        }
        windows.at(index)->move(next);
    }
}

}  // namespace corvane::windows
