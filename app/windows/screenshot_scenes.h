#pragma once

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane::settings {
class BackgroundSyncedSettings;
}

namespace corvane::windows {

class RepositoryWindow;

// What the screenshot automation wants shown once a window's repository is open.
struct ScreenshotScenes {
    // The fetch dialog (CORVANE_SCREENSHOT_OPEN_SYNC).
    bool opensSync = false;
    // A file's blame for "blame", else its history (CORVANE_SCREENSHOT_FILE_INSPECTION).
    std::optional<QString> fileInspection;
    // The repository library's quick switch (CORVANE_SCREENSHOT_REPOSITORY_LIBRARY).
    bool showsRepositoryLibrary = false;

    // The scenes the environment, the stored settings and the arguments ask for.
    static ScreenshotScenes requested(const settings::BackgroundSyncedSettings& settings);
};

// The file the inspection scene opens: a source file of the screenshot fixture repository,
// which is this project's own tree.
inline constexpr char screenshotSamplePath[] = "app/shell/main_window_content.cpp";

// Plays the scenes on the store of the window's active tab, each once its repository is open
// (or it was given up on). The scenes stop as soon as the window closes: a closed window's store
// is never asked for anything. Answers whether every scene was played.
QCoro::Task<bool> playScreenshotScenes(QPointer<RepositoryWindow> window, ScreenshotScenes scenes);

}  // namespace corvane::windows
