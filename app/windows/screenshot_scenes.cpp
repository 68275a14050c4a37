/*
 * Reads which scenes are wanted from the environment, the settings and the arguments, then plays
 * them in a fixed order: sync dialog, file inspection, repository library. Each scene first waits
 * for the repository through waitForRepository, which hands control back to the event loop between
 * checks. Window and store are held as weak pointers and tested again after every wait, because
 * either may be destroyed while the coroutine is suspended.
 */
#include "windows/screenshot_scenes.h"

#include <QCoreApplication>
#include <QFile>

#include <qcoro/qcorotimer.h>

#include <chrono>

#include "settings/background_synced_settings.h"
#include "shell/command_line.h"
#include "store/repository_store.h"
#include "views/inspection/file_inspection_store.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"

namespace corvane::windows {

using namespace std::chrono_literals;
using settings::BackgroundSyncedSettings;
using store::RepositoryStore;

namespace {

// Any one source is enough to turn the switch on, and none can turn it off: with "0" in the
// environment, a stored "true" still answers true.
bool booleanSwitch(const QString& name, const settings::BackgroundSyncedSettings& settings) {
    if (qEnvironmentVariable(name.toUtf8().constData()) == u"1") {
        return true;
    }
    const QVariant stored = settings.value(name);
    if (stored.toString() == u"1" || stored.toString() == u"true") {
        return true;
    }
    // The arguments are read only when an application object exists; the switch counts by its
    // presence alone, as "-NAME".
    return QCoreApplication::instance() &&
           QCoreApplication::arguments().contains(QLatin1Char('-') + name);
}

// The window, and with it the store the scenes play on, is still open.
bool isOpen(const QPointer<RepositoryWindow>& window, const QPointer<RepositoryStore>& store) {
    return window && store && !window->workspace().isShutdown();
}

// Waits up to `checks` tenths of a second for the repository; answers whether the window is
// still open afterwards.
QCoro::Task<bool> waitForRepository(QPointer<RepositoryWindow> window,
                                    QPointer<RepositoryStore> store, int checks) {
    // With 40 checks the wait is at most 40 × 100 ms, or 4 seconds. Once the repository is open,
    // the remaining checks pass without sleeping, so the loop ends at once.
    for (int check = 0; check < checks; ++check) {
        if (!isOpen(window, store)) {
            co_return false;
        }
        if (store->repositoryInfo()) {
            continue;
        }
        QCoro::Task<> sleeping = QCoro::sleepFor(100ms);
        co_await std::move(sleeping);
    }
    // Running out of checks is not a failure: the answer can be true with no repository open, so
    // callers that need one test repositoryInfo themselves.
    co_return isOpen(window, store);
}

}  // namespace

ScreenshotScenes ScreenshotScenes::requested(const settings::BackgroundSyncedSettings& settings) {
    ScreenshotScenes scenes;
    scenes.opensSync = booleanSwitch(QStringLiteral("CORVANE_SCREENSHOT_OPEN_SYNC"), settings);
    // A `-NAME value` pair on the command line stands above the stored setting.
    const shell::CommandLine commandLine = shell::readCommandLine(
        QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList());
    const QString inspectionName = QStringLiteral("CORVANE_SCREENSHOT_FILE_INSPECTION");
    const QVariant inspection = commandLine.switchValues.contains(inspectionName)
                                    ? QVariant(commandLine.switchValues.value(inspectionName))
                                    : settings.value(inspectionName);
    // An unset value is invalid and leaves the scene off, whereas a value that is set, whatever
    // its text, turns it on.
    if (inspection.isValid()) {
        scenes.fileInspection = inspection.toString();
    }
    const QString libraryName = QStringLiteral("CORVANE_SCREENSHOT_REPOSITORY_LIBRARY");
    const auto libraryValue = commandLine.switchValues.constFind(libraryName);
    // A value given on the command line decides both ways: "-NAME no" turns the scene off even
    // when the setting is true. Only without such a value do the setting and the bare switch
    // count.
    if (libraryValue != commandLine.switchValues.constEnd()) {
        const QString value = libraryValue->toLower();
        scenes.showsRepositoryLibrary = value == u"1" || value == u"yes" || value == u"true";
    } else {
        scenes.showsRepositoryLibrary =
            settings.value(libraryName).toBool() ||
            QCoreApplication::arguments().contains(QLatin1Char('-') + libraryName);
    }
    return scenes;
}

QCoro::Task<bool> playScreenshotScenes(QPointer<RepositoryWindow> window, ScreenshotScenes scenes) {
    if (!window || !window->workspace().activeSession() ||
        !window->workspace().activeSession()->store()) {
        co_return false;
    }
    // Taken once, so all scenes play on this store even if another tab becomes active meanwhile.
    QPointer<RepositoryStore> store = window->workspace().activeSession()->store();
    if (scenes.opensSync) {
        QCoro::Task<bool> waiting = waitForRepository(window, store, 40);
        if (!co_await std::move(waiting)) {
            co_return false;
        }
        // If the wait ran out, only this scene is skipped and the next ones still get their turn.
        // With all three requested and no repository ever opening, the waits add up to 4 + 10 + 10
        // = 24 seconds and the answer is still true.
        if (store->repositoryInfo()) {
            // The window settles before the dialog is shown over it.
            QCoro::Task<> sleeping = QCoro::sleepFor(400ms);
            co_await std::move(sleeping);
            // The window may have closed during the 400 ms pause, so the earlier answer no longer
            // holds.
            if (!isOpen(window, store)) {
                co_return false;
            }
            store->presentSyncDialog(bindings::SyncOperationKind::fetch, std::nullopt, false, false,
                                     false);
        }
    }
    if (scenes.fileInspection) {
        QCoro::Task<bool> waiting = waitForRepository(window, store, 100);
        if (!co_await std::move(waiting)) {
            co_return false;
        }
        // The match is exact and case-sensitive; any other text, such as "Blame", asks for the
        // file history.
        const bool blame = *scenes.fileInspection == u"blame";
        store::RepositoryFileActionTarget target;
        const QByteArray sample(screenshotSamplePath);
        target.path.assign(sample.begin(), sample.end());
        target.displayPath = QString::fromUtf8(sample);
        store->openFileInspection(
            blame ? store::RepositoryFileAction::blame : store::RepositoryFileAction::fileHistory,
            target);
        const std::shared_ptr<views::FileInspectionStore> inspection =
            views::shownFileInspection(*store);
        // Only the exact text "history" sets the mode here; other values keep the mode that
        // openFileInspection left. The pointer is null when no inspection is shown.
        if (*scenes.fileInspection == u"history" && inspection) {
            inspection->setMode(views::FileInspectionStore::Mode::history);
        }
    }
    if (scenes.showsRepositoryLibrary) {
        QCoro::Task<bool> waiting = waitForRepository(window, store, 100);
        if (!co_await std::move(waiting)) {
            co_return false;
        }
        if (store->repositoryInfo()) {
            // The root path is held as file name bytes, which decodeName turns into a QString.
            // Pinning comes before the reload so that the reloaded library can include this
            // repository.
            store->pinRepositoryInLibrary(
                QFile::decodeName(store->repositoryInfo()->rootPath.c_str()));
            store->reloadRepositoryLibrary();
            store->assignIsRepositoryQuickSwitchPresented(true);
        }
    }
    co_return true;
}

}  // namespace corvane::windows
