#include "windows/termination.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include "windows/repository_window.h"

namespace corvane::windows {

namespace {

// Written by the signal handler, read on the main thread: the only safe way out of a handler.
int signalPipe[2] = {-1, -1};

void noteSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a pending note.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Taken before any of them is closed, and guarded: closing one window can free other top-level
// widgets (and windows) before the loop reaches them.
QList<QPointer<RepositoryWindow>> repositoryWindows() {
    QList<QPointer<RepositoryWindow>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<RepositoryWindow*>(widget)) {
            windows.append(window);
        }
    }
    return windows;
}

template <class Action>
void forEachRepositoryWindow(Action action) {
    for (const QPointer<RepositoryWindow>& window : repositoryWindows()) {
        if (window && window->isVisible()) {
            action(*window);
        }
    }
}

// Settings, Help, the command log or a file's inspection would keep the application running
// once the last repository window has closed: it ends then, whatever else is open.
void quitOnceRepositoryWindowsClosed() {
    bool open = false;
    forEachRepositoryWindow([&open](RepositoryWindow&) { open = true; });
    if (!open) {
        // Queued behind the deletion of the windows that have just closed.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

}  // namespace

void noteTerminationSignals() {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

void closeWindowsOnTerminationSignals(std::chrono::milliseconds bound) {
    static bool listening = false;
    noteTerminationSignals();
    if (signalPipe[0] < 0 || listening) {
        return;
    }
    listening = true;
    // A signal noted before the application object existed is read at the first turn.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [bound] {
        char bytes[64];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        RepositoryWindow::setApplicationTerminating(true);
        forEachRepositoryWindow([](RepositoryWindow& window) {
            QObject::connect(&window, &QObject::destroyed, qApp, quitOnceRepositoryWindowsClosed,
                             Qt::QueuedConnection);
            window.closeWhenIdle();
        });
        quitOnceRepositoryWindowsClosed();
        // A commit, merge or rebase is never cut off: a window whose git still writes closes
        // when the write has ended, however long that takes. Fetches, pushes and clones are
        // stopped at the bound; git removes what they had half fetched.
        QTimer::singleShot(bound, qApp, [] {
            forEachRepositoryWindow([](RepositoryWindow& window) {
                window.stopNetworkOperations();
                if (!window.hasGitWrites()) {
                    window.closeNow();
                }
            });
            quitOnceRepositoryWindowsClosed();
        });
    });
}

}  // namespace corvane::windows
