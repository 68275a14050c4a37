#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <thread>

#include "settings/background_synced_settings.h"
#include "shell/command_line.h"
#include "store/repository_path.h"

namespace corvane::shell {

// The repository the first window opens: the path in CORVANE_REPOSITORY_PATH when something
// exists there, else the first argument when it is a folder. A path that does not exist is
// passed over, and the later launch rules (saved windows, recent repositories) decide.
// The repository-path launch switch: the environment's value when it is not empty, taken as it
// is; else the value of a `-CORVANE_REPOSITORY_PATH value` pair on the command line, or the
// stored setting of the same name, with white space trimmed from both ends, when anything is
// left.
std::optional<QString> repositoryPathSwitch(const std::optional<QString>& environmentValue,
                                            const CommandLine& commandLine,
                                            const settings::BackgroundSyncedSettings& settings);

// The capture-request launch switch (CORVANE_SCREENSHOT_CAPTURE_REQUEST): the file a screenshot
// run is asked to capture into, read as the repository-path switch is.
std::optional<QString> screenshotCaptureRequestSwitch(
    const std::optional<QString>& environmentValue, const CommandLine& commandLine,
    const settings::BackgroundSyncedSettings& settings);

// The display launch switch (CORVANE_SCREENSHOT_DISPLAY_ID): the environment's value when the
// variable is set, even empty, else the command line's pair or the stored setting; the text,
// untrimmed, must be an unsigned 32-bit decimal number with an optional sign, "-" only before zero.
// Anything else gives none, and an unusable environment value does not fall back to the setting.
std::optional<std::uint32_t> screenshotDisplaySwitch(
    const std::optional<QString>& environmentValue, const CommandLine& commandLine,
    const settings::BackgroundSyncedSettings& settings);

// `folder` is the command line's folder argument.
// The path enters the program here.
std::optional<store::RepositoryPath> launchRepositoryPath(
    const std::optional<QString>& environmentPath, const std::optional<QString>& folder);

// The folder a start hands to the program that runs already: the one it would open itself (the
// repository path of the environment or of the command line's `-CORVANE_REPOSITORY_PATH` pair,
// else the folder argument, as `launchRepositoryPath` takes them), in its canonical form, which is
// absolute, since the program that runs has a working folder of its own; none without one. The
// stored setting is left to the program that runs: a start that hands over reads no settings.
std::optional<QString> handedOverFolder(const std::optional<QString>& environmentPath,
                                        const CommandLine& commandLine);

// Reads, off the main thread, what the first window would otherwise read on it: the font
// database (fontconfig's configuration and caches, about 10 ms), read at the first text the
// window measures, the image format plugins, looked up at the first image the menu bar reads,
// and the desktop's file types (about 1 ms), read when a tab first selects a file. The window
// then finds that work done, or waits under the readers' locks only for what is left of it. Answers
// the font database's thread, to be joined before the application object goes.
std::jthread readStartupCachesOffMainThread();

}  // namespace corvane::shell
