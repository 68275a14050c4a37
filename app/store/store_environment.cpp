#include "store/store_environment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QTimer>

#include <optional>
#include <tuple>
#include <utility>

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

namespace {

// An answer of file-system probes kept until the main thread's current turn of the event loop
// ends. A window that opens many tabs at once makes their stores in one turn: they share one
// probe, and a store made in a later turn probes again, so what changed on disk is still seen.
template <class Key, class Value>
class TurnMemo {
  public:
    template <class Make>
    Value get(const Key& key, Make make) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application || QThread::currentThread() != application->thread()) {
            return make();
        }
        if (application != m_application) {
            // A timer of an application that ended never ran.
            m_application = application;
            m_kept.reset();
            m_forgetting = false;
        }
        if (m_kept && m_kept->first == key) {
            return m_kept->second;
        }
        Value made = make();
        m_kept.emplace(key, made);
        if (!m_forgetting) {
            m_forgetting = true;
            QTimer::singleShot(0, application, [this] {
                m_forgetting = false;
                m_kept.reset();
            });
        }
        return made;
    }

  private:
    const QCoreApplication* m_application = nullptr;
    std::optional<std::pair<Key, Value>> m_kept;
    bool m_forgetting = false;
};

QString searchedGitExecutablePath() {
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

}  // namespace

QString defaultGitExecutablePath() {
    static TurnMemo<QString, QString> searched;
    return searched.get(qEnvironmentVariable("PATH"), searchedGitExecutablePath);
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
    // Every store reads the list as it is made and at every change another one announces; the
    // stored entries and the library decide it, and the probes of their folders are shared.
    using Key = std::tuple<const settings::BackgroundSyncedSettings*, QString, QVariantList, bool,
                           QSet<QString>>;
    static TurnMemo<Key, QStringList> listed;
    const QSet<QString> library = libraryRepositoryPaths(settings);
    const bool sandboxed = isSandboxed();
    const Key key{&settings, settings.fileName(), RecentRepositories::storedValues(settings),
                  sandboxed, library};
    return listed.get(key, [&] {
        return RecentRepositories::paths(RecentRepositories::load(settings, sandboxed, library));
    });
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
