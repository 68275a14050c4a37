#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <vector>

#include "settings/background_synced_settings.h"

namespace corvane::store {

// The preferences a store reads, under the keys the application has always used.
inline constexpr const char* gitExecutableKey = "Corvane.gitExecutable";
inline constexpr const char* automaticRefreshKey = "Corvane.automaticRefreshEnabled";
inline constexpr const char* fileStatusDisplayModeKey = "Corvane.fileStatusDisplayMode";
inline constexpr const char* diffDisplayModeKey = "Corvane.diffDisplayMode";
inline constexpr const char* diffWrapsLinesKey = "Corvane.diffWrapsLines";
inline constexpr const char* diffIgnoresWhitespaceKey = "Corvane.diffIgnoresWhitespace";
inline constexpr const char* recentRepositoryPathsKey = "Corvane.recentRepositoryPaths";
inline constexpr qsizetype recentRepositoryLimit = 10;

// A Boolean preference; a value stored as anything but a Boolean counts as missing.
bool boolPreference(const settings::BackgroundSyncedSettings& settings, const char* key,
                    bool fallback);

// The git a store runs: the stored path when it names an executable file, else the first git
// found on the search path.
QString resolveGitExecutablePreference(const settings::BackgroundSyncedSettings& settings);
QString defaultGitExecutablePath();

QStringList recentRepositoryPathsPreference(const settings::BackgroundSyncedSettings& settings);
// Puts the path at the head of the recent list, once, and answers the new list.
QStringList recordRecentRepositoryPath(settings::BackgroundSyncedSettings& settings,
                                       const QString& path);

// Screenshot runs show fixed content and leave the user's documents alone.
bool isScreenshotMode(const settings::BackgroundSyncedSettings& settings);
// Linux builds run outside any sandbox; the sandbox's variable still marks one for tests.
bool isSandboxed();

// The error text a user reads. Inside a sandbox a refused SSH key read gets the advice to
// authorize the SSH folder; elsewhere git's own words stand.
QString userFacingErrorText(const std::exception_ptr& error);
bool isSSHAccessError(const QString& text);

// The first `count` user-perceived characters of a text.
QString firstCharacters(const QString& text, qsizetype count);

// The user's terminal: $TERMINAL (a program and its options), else x-terminal-emulator.
struct TerminalCommand {
    QString program;
    QStringList arguments;
};
// The terminals to try in turn: the command in $TERMINAL when it names one, then
// x-terminal-emulator.
std::vector<TerminalCommand> terminalCommands();

}  // namespace corvane::store
