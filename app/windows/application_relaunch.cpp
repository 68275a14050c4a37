#include "windows/application_relaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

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

}  // namespace corvane::windows
