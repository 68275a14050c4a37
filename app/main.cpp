#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QLocale>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "client/launch_open.h"
#include "client/performance_interval.h"
#include "client/preview_source.h"
#include "client/thread_hand_off.h"
#include "platform/allocator.h"
#include "platform/application_version.h"
#include "platform/helper_path.h"
#include "platform/icons.h"
#include "platform/instance_channel.h"
#include "platform/search_path.h"
#include "platform/worker_priority.h"
#include "settings/background_synced_settings.h"
#include "shell/command_line.h"
#include "shell/launch.h"
#include "store/document_writer.h"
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

namespace {

QStringList rawArguments(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    return arguments;
}

// Answers --help, --version and an unusable command line in the system's language, before any
// window, display or setting is touched.
int answerCommandLine(int argc, char** argv, const corvane::shell::CommandLine& commandLine) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(corvane::platform::applicationVersion());
    corvane::text::installCatalogTranslation(
        application,
        corvane::text::catalogTranslationName(corvane::text::AppLanguagePreference::system,
                                              QLocale::system().uiLanguages()));
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    switch (commandLine.request) {
        case corvane::shell::CommandLine::Request::help:
            std::fputs(qPrintable(corvane::shell::commandLineUsage(program) + u'\n'), stdout);
            return 0;
        case corvane::shell::CommandLine::Request::version:
            std::fputs(
                qPrintable(
                    QStringLiteral("Corvane %1\n").arg(corvane::platform::applicationVersion())),
                stdout);
            return 0;
        case corvane::shell::CommandLine::Request::error:
        case corvane::shell::CommandLine::Request::start:
            break;
    }
    std::fputs(qPrintable(corvane::shell::commandLineFault(commandLine, program) + u'\n'), stderr);
    return 2;
}

// Whether the start is a screenshot run, as far as the environment and the command line say.
bool screenshotRunRequested(int argc, char** argv) {
    return qEnvironmentVariable("CORVANE_SCREENSHOT_MODE") == u"1" ||
           rawArguments(argc, argv).contains(QStringLiteral("-CORVANE_SCREENSHOT_MODE"));
}

}  // namespace

int main(int argc, char** argv) {
    // A git child that closes its input early must give the writer an error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Before anything looks a program up or starts one, and before any thread reads the
    // environment.
    corvane::platform::keepAbsoluteSearchPath();
    corvane::platform::setUpAllocator();
    corvane::platform::setUpWorkerPriority();
    const corvane::shell::CommandLine commandLine =
        corvane::shell::readCommandLine(rawArguments(argc, argv));
    if (commandLine.request != corvane::shell::CommandLine::Request::start) {
        return answerCommandLine(argc, argv, commandLine);
    }
    std::optional<QString> environmentPath;
    if (qEnvironmentVariableIsSet("CORVANE_REPOSITORY_PATH")) {
        environmentPath = qEnvironmentVariable("CORVANE_REPOSITORY_PATH");
    }
    // A start while the program runs hands its folder to that program and ends, so that one
    // process restores the windows and writes the settings and documents. Screenshot runs keep
    // to themselves.
    corvane::platform::InstanceChannel::Claim instance;
    if (!screenshotRunRequested(argc, argv)) {
        instance = corvane::platform::InstanceChannel::claim(
            corvane::shell::handedOverFolder(environmentPath, commandLine));
        if (instance.handedOver) {
            return 0;
        }
    }
    // Before any git runs: a signal that ended the program at once would leave it running.
    corvane::windows::noteTerminationSignals();
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    const corvane::settings::BackgroundSyncedSettings& settings =
        corvane::settings::BackgroundSyncedSettings::standard();
    corvane::client::GitClient::Options options;
    options.askPassHelperPath =
        corvane::platform::askPassHelperPath(corvane::platform::runningProgramFolder());
    const bool screenshotMode = corvane::store::isScreenshotMode(settings);
    const std::vector<corvane::windows::RepositoryWindowID> windowIDs =
        corvane::windows::launchWindowIDs(
            corvane::shell::launchRepositoryPath(
                corvane::shell::repositoryPathSwitch(environmentPath, commandLine, settings),
                commandLine.folder),
            screenshotMode, corvane::windows::RepositoryWindowPersistence::standard(), settings);
    // Git reads the first repository while the application object and its window are made.
    corvane::windows::beginFirstOpen(
        windowIDs, corvane::windows::RepositoryWindowPersistence::standard(), settings, options);
    QApplication application(argc, argv);
    // Joined before the application object goes.
    const std::jthread startupCaches = corvane::shell::readStartupCachesOffMainThread();
    // From here to the first window on screen: ended by the first turn of the event loop, which
    // draws the windows shown before it.
    auto* launch = new corvane::client::PerformanceInterval("app_launch");
    QApplication::setApplicationVersion(corvane::platform::applicationVersion());
    // The desktop entry's id: Wayland compositors match the windows to it by this name, X11 ones
    // by the class the application name gives ("Corvane").
    QApplication::setDesktopFileName(QStringLiteral(CORVANE_DESKTOP_ID));
    QApplication::setWindowIcon(corvane::platform::bundledSvgIcon(QStringLiteral(":/corvane.svg")));
    // Acted on before anything else starts: the first window already writes its settings and
    // runs git, and a signal noted since the start is handled at the first turn of the loop.
    corvane::windows::closeWindowsOnTerminationSignals(std::chrono::seconds(10));
    // Preview copies of a run that was killed or crashed would otherwise stay on disk for good.
    QThreadPool::globalInstance()->start([] { corvane::client::sweepAbandonedPreviewFolders(); });

    corvane::text::installCatalogTranslation(
        application,
        corvane::text::catalogTranslationName(corvane::text::appLanguagePreference(settings),
                                              QLocale::system().uiLanguages()));
    // Before the first window, so that no window is drawn twice.
    corvane::windows::followAppearanceSetting(settings);

    QList<QWidget*> windows;
    for (const corvane::windows::RepositoryWindowID& windowID : windowIDs) {
        windows.append(new corvane::windows::RepositoryWindow(options, windowID, !screenshotMode));
    }
    // The first window's tab took the open begun for it, unless it opens something else.
    corvane::client::LaunchOpen::drop();
    corvane::windows::closeRestoredWindowsWithoutTabs(windows);
    QList<QWidget*> placed;
    for (QWidget* window : windows) {
        if (!static_cast<corvane::windows::RepositoryWindow*>(window)->hasRestoredFrame()) {
            placed.append(window);
        }
    }
    corvane::windows::placeLaunchedWindows(placed);
    for (QWidget* window : windows) {
        window->show();
        if (screenshotMode) {
            corvane::windows::playScreenshotScenes(
                static_cast<corvane::windows::RepositoryWindow*>(window),
                corvane::windows::ScreenshotScenes::requested(settings));
        }
    }
    if (instance.channel) {
        instance.channel->listen([options](const std::optional<QString>& folder) {
            corvane::windows::showHandedOverFolder(folder, options);
        });
    }
    QTimer::singleShot(0, &application, [launch] { delete launch; });
    corvane::views::CorvaneUpdater::shared().startIfConfigured();
    std::optional<QString> captureRequest;
    if (qEnvironmentVariableIsSet("CORVANE_SCREENSHOT_CAPTURE_REQUEST")) {
        captureRequest = qEnvironmentVariable("CORVANE_SCREENSHOT_CAPTURE_REQUEST");
    }
    corvane::views::ScreenshotCaptureService::shared().start(
        screenshotMode,
        corvane::shell::screenshotCaptureRequestSwitch(captureRequest, commandLine, settings));
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&instance] {
        // A start from now on runs on its own rather than handing its folder to windows that go.
        instance.channel.reset();
        corvane::views::ScreenshotCaptureService::shared().stop();
        corvane::windows::RepositoryWindow::setApplicationTerminating(true);
        corvane::windows::RepositoryWindowRegistry::shared().shutdownAll();
    });
    const int status = QApplication::exec();
    // A worker that never comes back (a reader of a hostile file) must not keep the program
    // from ending: past the bound the process ends without the application object's end, which
    // would wait for it, once the settings and documents still being written are on disk.
    if (!corvane::client::waitForWorkers(corvane::client::workersEndBound)) {
        corvane::settings::BackgroundSyncedSettings::flush();
        corvane::store::DocumentWriter::shared().flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
