#include "store/store_environment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include "client/lifecycle.h"
#include "store/recent_repositories.h"
#include "store/repository_library.h"
#include "text/localized_text.h"

namespace corvane::store {

bool boolPreference(const settings::BackgroundSyncedSettings& settings, const char* key,
                    bool fallback) {
    const QVariant value = settings.value(QLatin1String(key));
    // Settings files keep Booleans as the words "true" and "false".
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == u"true" || text == u"false") {
            return text == u"true";
        }
    }
    return fallback;
}

QString defaultGitExecutablePath() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (!found.isEmpty()) {
        return found;
    }
    for (const char* candidate : {"/usr/bin/git", "/usr/local/bin/git"}) {
        const QFileInfo info{QString::fromLatin1(candidate)};
        if (info.isFile() && info.isExecutable()) {
            return info.filePath();
        }
    }
    return QStringLiteral("/usr/bin/git");
}

QString resolveGitExecutablePreference(const settings::BackgroundSyncedSettings& settings) {
    const QString stored = settings.value(QLatin1String(gitExecutableKey)).toString().trimmed();
    const QFileInfo info(stored);
    if (!stored.isEmpty() && info.isFile() && info.isExecutable()) {
        return stored;
    }
    // The fallback holds in memory only: the user's choice stays saved for when it is back.
    return defaultGitExecutablePath();
}

namespace {

QSet<QString> libraryRepositoryPaths(const settings::BackgroundSyncedSettings& settings) {
    // The library document lives beside the preferences, as the store keeps it.
    return RecentRepositories::pathsOfLibrary(
        RepositoryLibraryPersistence(QFileInfo(settings.fileName()).absolutePath()).load());
}

}  // namespace

QStringList recentRepositoryPathsPreference(const settings::BackgroundSyncedSettings& settings) {
    return RecentRepositories::paths(
        RecentRepositories::load(settings, isSandboxed(), libraryRepositoryPaths(settings)));
}

QStringList recordRecentRepositoryPath(settings::BackgroundSyncedSettings& settings,
                                       const QString& path) {
    return RecentRepositories::record(path, std::nullopt, std::nullopt, settings, isSandboxed(),
                                      libraryRepositoryPaths(settings));
}

bool isScreenshotMode(const settings::BackgroundSyncedSettings& settings) {
    if (qEnvironmentVariable("CORVANE_SCREENSHOT_MODE") == u"1") {
        return true;
    }
    const QVariant stored = settings.value(QStringLiteral("CORVANE_SCREENSHOT_MODE"));
    if (stored.toString() == u"1" || stored.toString() == u"true") {
        return true;
    }
    return QCoreApplication::instance() &&
           QCoreApplication::arguments().contains(QStringLiteral("-CORVANE_SCREENSHOT_MODE"));
}

bool isSandboxed() {
    return qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
}

bool isSSHAccessError(const QString& text) {
    const QString lower = text.toLower();
    return (lower.contains(u"operation not permitted") &&
            (lower.contains(u".ssh") || lower.contains(u"load key"))) ||
           lower.contains(u"permission denied (publickey)");
}

QString userFacingErrorText(const std::exception_ptr& error) {
    const QString message = client::userFacingErrorMessage(error);
    if (isSandboxed() && isSSHAccessError(message)) {
        return text::LocalizedText::sshSandboxAccessError(message);
    }
    return message;
}

QString firstCharacters(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    while (taken < count && finder.toNextBoundary() != -1) {
        ++taken;
    }
    return taken < count || finder.position() < 0 ? text : text.left(finder.position());
}

std::vector<TerminalCommand> terminalCommands() {
    std::vector<TerminalCommand> commands;
    const QStringList configured = QProcess::splitCommand(qEnvironmentVariable("TERMINAL"));
    if (!configured.isEmpty()) {
        commands.push_back({configured.front(), configured.mid(1)});
    }
    commands.push_back({QStringLiteral("x-terminal-emulator"), {}});
    return commands;
}

}  // namespace corvane::store
