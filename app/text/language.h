#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace corvane::settings {
class BackgroundSyncedSettings;
}

namespace corvane::text {

// The interface language the user chose ("Corvane.appLanguage"); any other stored value counts
// as `system`.
enum class AppLanguagePreference { system, english, simplifiedChinese, traditionalChinese };

AppLanguagePreference appLanguagePreference(const settings::BackgroundSyncedSettings& settings);

// The catalog translation for a preference: "zh_Hans", "zh_Hant", or empty for English. The
// system choice follows the first of the system's interface languages that has a translation.
QString catalogTranslationName(AppLanguagePreference preference,
                               const QStringList& systemLanguages);

// Installs the translator of the catalog for the process, and Qt's own for the same language
// (the texts of Qt's dialogs: file choosers, standard buttons); the language then stays fixed
// for the process's life. Answers false when the catalog's translation could not be loaded
// (English is used). Without Qt's translations installed, Qt's dialogs stay in English.
bool installCatalogTranslation(QCoreApplication& application, const QString& name);

}  // namespace corvane::text
