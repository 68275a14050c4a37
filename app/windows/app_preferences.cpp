/*
 * Translates between typed preferences and the values kept in the settings store. Reads go through
 * a type check or a helper with a default, and enum choices are stored as short texts that
 * rawValue defines for both directions. Setters write to the settings object they are given; the
 * language setter also updates the application's standard settings, and the automatic refresh
 * setter sends a notification after writing.
 */
#include "windows/app_preferences.h"

#include <QStringList>

#include "settings/background_synced_settings.h"
#include "store/store_environment.h"
#include "store/store_notifications.h"

namespace corvane::windows {

namespace {

// The same key is spelled out again in setAppearanceMode in appearance.cpp, so both have to change
// together or the stored choice is no longer found.
constexpr auto appearanceModeKey = "Corvane.appearanceMode";
constexpr auto appLanguageKey = "Corvane.appLanguage";
constexpr auto appleLanguagesKey = "AppleLanguages";

// Gives an empty text for a value of another type instead of converting it: a stored number 3
// reads as empty, not as "3". Callers then find no match and use their default.
QString storedText(const settings::BackgroundSyncedSettings& defaults, const char* key) {
    const QVariant value = defaults.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

}  // namespace

// Searches by comparing with rawValue, so each spelling is written in one place. The match is
// exact: "dark" gives the dark mode, "Dark" gives nullopt. A new mode has to be added to this list
// as well as to the switch below, or its stored text will not be recognised.
std::optional<AppearanceMode> appearanceModeFromRawValue(const QString& text) {
    for (const AppearanceMode mode :
         {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark}) {
        if (rawValue(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

// These texts are what the settings hold, so changing one makes choices saved earlier read as
// unknown. The system case leaves the switch and shares the final return, which also covers a
// value outside the enum.
QString rawValue(AppearanceMode mode) {
    switch (mode) {
        case AppearanceMode::light:
            return QStringLiteral("light");
        case AppearanceMode::dark:
            return QStringLiteral("dark");
        case AppearanceMode::system:
            break;
    }
    return QStringLiteral("system");
}

// Works like the appearance lookup, with nullopt for an unknown text; a new language has to join
// the list here too.
std::optional<text::AppLanguagePreference> appLanguageFromRawValue(const QString& text) {
    using text::AppLanguagePreference;
    for (const AppLanguagePreference preference :
         {AppLanguagePreference::system, AppLanguagePreference::english,
          AppLanguagePreference::simplifiedChinese, AppLanguagePreference::traditionalChinese}) {
        if (rawValue(preference) == text) {
            return preference;
        }
    }
    return std::nullopt;
}

// The stored names are separate from the language codes that applyAppLanguage writes:
// "simplifiedChinese" is kept here, while "zh-Hans" goes under the other key.
QString rawValue(text::AppLanguagePreference preference) {
    switch (preference) {
        case text::AppLanguagePreference::english:
            return QStringLiteral("english");
        case text::AppLanguagePreference::simplifiedChinese:
            return QStringLiteral("simplifiedChinese");
        case text::AppLanguagePreference::traditionalChinese:
            return QStringLiteral("traditionalChinese");
        case text::AppLanguagePreference::system:
            break;
    }
    return QStringLiteral("system");
}

namespace AppPreferences {

AppearanceMode appearanceMode(const settings::BackgroundSyncedSettings& defaults) {
    return appearanceModeFromRawValue(storedText(defaults, appearanceModeKey))
        .value_or(AppearanceMode::system);
}

// Two stores can be involved: the choice goes to the given settings, but applying it writes to the
// standard ones, even when the caller passed a different object.
void setAppLanguage(text::AppLanguagePreference preference,
                    settings::BackgroundSyncedSettings& defaults) {
    defaults.setValue(QLatin1String(appLanguageKey), rawValue(preference));
    applyAppLanguage(preference);
}

void applyAppLanguage(text::AppLanguagePreference preference) {
    settings::BackgroundSyncedSettings& standard = settings::BackgroundSyncedSettings::standard();
    switch (preference) {
        case text::AppLanguagePreference::system:
            standard.remove(QLatin1String(appleLanguagesKey));
            return;
        case text::AppLanguagePreference::english:
            // Written as a list even for a single language, so the value's type stays the same for
            // each explicit choice.
            standard.setValue(QLatin1String(appleLanguagesKey), QStringList{QStringLiteral("en")});
            return;
        case text::AppLanguagePreference::simplifiedChinese:
            standard.setValue(QLatin1String(appleLanguagesKey),
                              QStringList{QStringLiteral("zh-Hans")});
            return;
        case text::AppLanguagePreference::traditionalChinese:
            standard.setValue(QLatin1String(appleLanguagesKey),
                              QStringList{QStringLiteral("zh-Hant")});
            return;
    }
}

bool automaticRefreshEnabled(const settings::BackgroundSyncedSettings& defaults) {
    // On by default, unlike the two diff switches further down, which default to off.
    return store::boolPreference(defaults, store::automaticRefreshKey, true);
}

void setAutomaticRefreshEnabled(bool enabled, settings::BackgroundSyncedSettings& defaults) {
    defaults.setValue(QLatin1String(store::automaticRefreshKey), enabled);
    // Sent after the write, so the new value has already been handed to the settings when
    // receivers are told.
    emit store::StoreNotifications::shared().automaticRefreshDidChange(enabled);
}

QString gitExecutable(const settings::BackgroundSyncedSettings& defaults) {
    return store::resolveGitExecutablePreference(defaults);
}

// A path of blanks only is replaced by the default, so choosing nothing resets the setting. The
// trimming serves the check alone; an accepted path is stored with its spaces.
void setGitExecutable(const QString& path, settings::BackgroundSyncedSettings& defaults) {
    defaults.setValue(QLatin1String(store::gitExecutableKey),
                      isUsableGitExecutablePath(path) ? path : store::defaultGitExecutablePath());
}

bool isUsableGitExecutablePath(const QString& path) {
    // Outside a sandbox, which Linux builds always are, any named program may be chosen; it is
    // checked when it runs.
    return !path.trimmed().isEmpty();
}

// Just the exact text "tree" selects the tree; a value of another type or an unknown text gives
// the flat list.
store::FileStatusDisplayMode fileStatusDisplayMode(
    const settings::BackgroundSyncedSettings& defaults) {
    return storedText(defaults, store::fileStatusDisplayModeKey) == u"tree"
               ? store::FileStatusDisplayMode::tree
               : store::FileStatusDisplayMode::flat;
}

// Follows the same pattern: "sideBySide" has to match exactly, and anything else falls back to
// unified.
store::DiffDisplayMode diffDisplayMode(const settings::BackgroundSyncedSettings& defaults) {
    return storedText(defaults, store::diffDisplayModeKey) == u"sideBySide"
               ? store::DiffDisplayMode::sideBySide
               : store::DiffDisplayMode::unified;
}

bool diffIgnoresWhitespace(const settings::BackgroundSyncedSettings& defaults) {
    return store::boolPreference(defaults, store::diffIgnoresWhitespaceKey, false);
}

bool diffWrapsLines(const settings::BackgroundSyncedSettings& defaults) {
    return store::boolPreference(defaults, store::diffWrapsLinesKey, false);
}

}  // namespace AppPreferences

}  // namespace corvane::windows
