/*
 * Chooses the interface language and loads its translations into the application. The stored
 * preference becomes a catalog name, with the system's languages consulted only for the system
 * choice, and that name picks the files of two translators. English has the empty name and
 * installs nothing, since the catalog keys carry their own English text.
 */
#include "text/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "settings/background_synced_settings.h"

namespace corvane::text {

AppLanguagePreference appLanguagePreference(const settings::BackgroundSyncedSettings& settings) {
    const QString raw = settings.value(QStringLiteral("Corvane.appLanguage")).toString();
    if (raw == QLatin1String("english")) {
        return AppLanguagePreference::english;
    }
    if (raw == QLatin1String("simplifiedChinese")) {
        return AppLanguagePreference::simplifiedChinese;
    }
    if (raw == QLatin1String("traditionalChinese")) {
        return AppLanguagePreference::traditionalChinese;
    }
    return AppLanguagePreference::system;
}

QString catalogTranslationName(AppLanguagePreference preference,
                               const QStringList& systemLanguages) {
    switch (preference) {
        case AppLanguagePreference::english:
            return {};
        case AppLanguagePreference::simplifiedChinese:
            return QStringLiteral("zh_Hans");
        case AppLanguagePreference::traditionalChinese:
            return QStringLiteral("zh_Hant");
        case AppLanguagePreference::system:
            break;
    }
    // The list's order decides: "fr-FR", "zh_TW", "en-US" passes over French and gives zh_Hant,
    // because "zh_TW" is compared as "zh-tw". English ends the search too, although it has no file
    // to load.
    for (const QString& language : systemLanguages) {
        const QString tag = language.toLower().replace(u'_', u'-');
        if (tag == QLatin1String("en") || tag.startsWith(QLatin1String("en-"))) {
            return {};
        }
        if (tag == QLatin1String("zh") || tag.startsWith(QLatin1String("zh-"))) {
            // A bare "zh", or a region not named here such as "zh-sg", counts as simplified.
            const bool traditional =
                tag.contains(QLatin1String("hant")) || tag.endsWith(QLatin1String("-tw")) ||
                tag.endsWith(QLatin1String("-hk")) || tag.endsWith(QLatin1String("-mo"));
            return traditional ? QStringLiteral("zh_Hant") : QStringLiteral("zh_Hans");
        }
    }
    return {};
}

bool installCatalogTranslation(QCoreApplication& application, const QString& name) {
    if (name.isEmpty()) {
        return true;
    }
    // The application is the parent and deletes the translator at its own end; one that fails to
    // load is deleted at once.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral(":/i18n/corvane_") + name + QStringLiteral(".qm"))) {
        delete translator;
        return false;
    }
    if (!QCoreApplication::installTranslator(translator)) {
        return false;
    }
    // Qt names its translations by country, not by script.
    auto* qt = new QTranslator(&application);
    const QString qtName =
        name == QLatin1String("zh_Hant") ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN");
    // The catalog's translator is already in use here, so a missing Qt file does not make the
    // answer false.
    if (qt->load(QStringLiteral("qtbase_") + qtName,
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
    return true;
}

}  // namespace corvane::text
