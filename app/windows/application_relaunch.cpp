#include "windows/application_relaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include "store/repository_store.h"
#include "text/localized_text.h"
#include "windows/repository_window.h"
#include "windows/repository_window_registry.h"

namespace corvane::windows {

bool relaunchApplication(const QString& program) {
    RepositoryWindowRegistry::shared().shutdownAll();
    QProcess process;
    process.setProgram(program);
    // A repository named at this launch would open alone instead of the saved windows.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("CORVANE_REPOSITORY_PATH"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::homePath());
    if (!process.startDetached()) {
        return false;
    }
    // After the caller's turn, as the Quit command would be chosen.
    QTimer::singleShot(0, qApp, [] { RepositoryWindow::quitApplication(); });
    return true;
}

void relaunchForLanguageChange(store::RepositoryStore& requester, const QString& program) {
    if (relaunchApplication(program)) {
        return;
    }
    // Shown as the tab's error alert; the language chosen is kept for the next start.
    requester.assignCanRepairGitIndex(false);
    requester.assignCanRestartFsmonitor(false);
    requester.assignPresentedError(text::LocalizedText::languageRestartFailed());
}

}  // namespace corvane::windows
