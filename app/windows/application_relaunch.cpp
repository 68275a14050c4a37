#include "windows/application_relaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "settings/background_synced_settings.h"
#include "store/document_writer.h"
#include "store/repository_store.h"
#include "text/localized_text.h"
#include "windows/repository_window.h"
#include "windows/repository_window_registry.h"

namespace corvane::windows {

namespace {

bool startInstance(const QString& program) {
    QProcess process;
    process.setProgram(program);
    // A repository named at this launch would open alone instead of the saved windows.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("CORVANE_REPOSITORY_PATH"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::homePath());
    return process.startDetached();
}

}  // namespace

void relaunchForLanguageChange(store::RepositoryStore& requester, const QString& program) {
    RepositoryWindowRegistry::shared().shutdownAll();
    QPointer<store::RepositoryStore> store(&requester);
    auto* written = new QFutureWatcher<void>(qApp);
    QObject::connect(written, &QFutureWatcherBase::finished, qApp, [written, store, program] {
        written->deleteLater();
        if (startInstance(program)) {
            // After this turn, as the Quit command would be chosen.
            QTimer::singleShot(0, qApp, [] { RepositoryWindow::quitApplication(); });
            return;
        }
        // The language chosen is kept for the next start.
        if (store) {
            store->presentNotice(text::LocalizedText::languageRestartFailedTitle(),
                                 text::LocalizedText::languageRestartFailed());
        }
    });
    // The writers' threads may take a while on a slow disk; the windows stay responsive.
    written->setFuture(QtConcurrent::run([] {
        settings::BackgroundSyncedSettings::flush();
        store::DocumentWriter::shared().flush();
    }));
}

}  // namespace corvane::windows
