#pragma once

#include <QString>

#include <optional>

#include "settings/background_synced_settings.h"
#include "store/store_types.h"
#include "text/language.h"

namespace corvane::windows {

enum class AppearanceMode { system, light, dark };

std::optional<AppearanceMode> appearanceModeFromRawValue(const QString& text);
QString rawValue(AppearanceMode mode);
std::optional<text::AppLanguagePreference> appLanguageFromRawValue(const QString& text);
QString rawValue(text::AppLanguagePreference preference);

// The user's settings under their "Corvane." keys, read with their defaults: a value stored with
// another type, or a text outside the raw values, reads as the default. Nothing is cached.
namespace AppPreferences {

AppearanceMode appearanceMode(const settings::BackgroundSyncedSettings& defaults);
// Stores the language and applies it to the application's own settings.
void setAppLanguage(text::AppLanguagePreference preference,
                    settings::BackgroundSyncedSettings& defaults);
// "AppleLanguages" in the application's settings: removed for the system language, else the one
// language code of the choice.
void applyAppLanguage(text::AppLanguagePreference preference);
bool automaticRefreshEnabled(const settings::BackgroundSyncedSettings& defaults);
// Stores the setting and tells every window, also when it did not change.
void setAutomaticRefreshEnabled(bool enabled, settings::BackgroundSyncedSettings& defaults);
// The git to run: the stored path when it names an executable, else the fallback. The stored
// choice is left as the user made it.
QString gitExecutable(const settings::BackgroundSyncedSettings& defaults);
// Stores the path as given when it is usable, else the fallback.
void setGitExecutable(const QString& path, settings::BackgroundSyncedSettings& defaults);
bool isUsableGitExecutablePath(const QString& path);
store::FileStatusDisplayMode fileStatusDisplayMode(
    const settings::BackgroundSyncedSettings& defaults);
store::DiffDisplayMode diffDisplayMode(const settings::BackgroundSyncedSettings& defaults);
bool diffIgnoresWhitespace(const settings::BackgroundSyncedSettings& defaults);
bool diffWrapsLines(const settings::BackgroundSyncedSettings& defaults);

}  // namespace AppPreferences

}  // namespace corvane::windows
