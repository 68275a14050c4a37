#include <QApplication>
#include <QImageReader>
#include <QList>
#include <QLocale>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <csignal>

#include "client/performance_interval.h"
#include "client/preview_source.h"
#include "platform/helper_path.h"
#include "shell/launch.h"
#include "settings/background_synced_settings.h"
#include "store/store_environment.h"
#include "text/language.h"
#include "views/settings/corvane_updater.h"
#include "views/settings/screenshot_capture_service.h"
#include "windows/app_preferences.h"
#include "windows/appearance.h"
#include "windows/repository_window.h"
#include "windows/repository_window_persistence.h"
#include "windows/repository_window_registry.h"
#include "windows/screenshot_scenes.h"
#include "windows/termination.h"
#include "windows/window_launch.h"

int main(int argc, char** argv) {
    // A git child that closes its input early must give the writer an error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    // From here to the first window on screen: ended by the first turn of the event loop, which
    // draws the windows shown before it.
    auto* launch = new corvane::client::PerformanceInterval("app_launch");
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setDesktopFileName(QStringLiteral("corvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/corvane.svg")));
    // Taken over before anything starts: the first window already writes its settings and runs
    // git, and a signal that came before the handler would end the program with the default
    // action, leaving half-written state and private temporary files behind.
    corvane::windows::closeWindowsOnTerminationSignals(std::chrono::seconds(10));
    // Preview copies of a run that was killed or crashed would otherwise stay on disk for good.
    QThreadPool::globalInstance()->start([] { corvane::client::sweepAbandonedPreviewFolders(); });
    // The image format plugins are looked up at the first image read of the process, which the
    // first window's menu bar makes: done on a worker meanwhile, the window does not wait for it.
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });

    const corvane::settings::BackgroundSyncedSettings& settings =
        corvane::settings::BackgroundSyncedSettings::standard();
    corvane::text::installCatalogTranslation(
        application, corvane::text::catalogTranslationName(
                         corvane::text::appLanguagePreference(settings),
                         QLocale::system().uiLanguages()));
    // Before the first window, so that no window is drawn twice.
    corvane::windows::followAppearanceSetting(settings);

    std::optional<QString> environmentPath;
    if (qEnvironmentVariableIsSet("CORVANE_REPOSITORY_PATH")) {
        environmentPath = qEnvironmentVariable("CORVANE_REPOSITORY_PATH");
    }
    corvane::client::GitClient::Options options;
    options.askPassHelperPath =
        corvane::platform::askPassHelperPath(QApplication::applicationDirPath());
    const bool screenshotMode = corvane::store::isScreenshotMode(settings);
    QList<QWidget*> windows;
    for (const corvane::windows::RepositoryWindowID& windowID : corvane::windows::launchWindowIDs(
             corvane::shell::launchRepositoryPath(
                 corvane::shell::repositoryPathSwitch(environmentPath, settings),
                 QApplication::arguments()),
             screenshotMode, corvane::windows::RepositoryWindowPersistence::standard(),
             settings)) {
        windows.append(new corvane::windows::RepositoryWindow(options, windowID, !screenshotMode));
    }
    corvane::windows::placeLaunchedWindows(windows);
    for (QWidget* window : windows) {
        window->show();
        if (screenshotMode) {
            corvane::windows::playScreenshotScenes(
                static_cast<corvane::windows::RepositoryWindow*>(window),
                corvane::windows::ScreenshotScenes::requested(settings));
        }
    }
    QTimer::singleShot(0, &application, [launch] { delete launch; });
    corvane::views::CorvaneUpdater::shared().startIfConfigured();
    std::optional<QString> captureRequest;
    if (qEnvironmentVariableIsSet("CORVANE_SCREENSHOT_CAPTURE_REQUEST")) {
        captureRequest = qEnvironmentVariable("CORVANE_SCREENSHOT_CAPTURE_REQUEST");
    }
    corvane::views::ScreenshotCaptureService::shared().start(
        screenshotMode, corvane::shell::screenshotCaptureRequestSwitch(captureRequest, settings));
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] {
        corvane::views::ScreenshotCaptureService::shared().stop();
        corvane::windows::RepositoryWindow::setApplicationTerminating(true);
        corvane::windows::RepositoryWindowRegistry::shared().shutdownAll();
    });
    return QApplication::exec();
}
