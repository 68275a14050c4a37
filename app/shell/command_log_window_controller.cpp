/*
 * Shows a store's command log in a window of its own and looks after that window from the first
 * show to its close. The window keeps its title in step with the store's repository, while the
 * controller watches both it and the owner through one event filter. A close by the user and the
 * hiding of the owner take the same way out, which forgets the window before the store is told.
 * The owner must be set before the window is shown for the window to be placed over it.
 */
#include "shell/command_log_window_controller.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QVBoxLayout>

#include "store/repository_store.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/commands/command_log_view.h"
#include "views/kit/window_placement.h"

namespace corvane::shell {

using text::LocalizedText;

namespace {

// The folder name of the repository: its path's last component, a trailing slash ignored.
QString folderName(const QString& rootPath) {
    // "/work/app/" gives "app". An empty path is caught first, since QDir would take it for the
    // current folder.
    return rootPath.isEmpty() ? QString() : QDir(QDir::cleanPath(rootPath)).dirName();
}

}  // namespace

CommandLogWindow::CommandLogWindow(store::RepositoryStore& store)
    : QWidget(nullptr, Qt::Window),
      m_store(&store),
      m_view(new views::CommandLogView(store, this)) {
    setObjectName(QStringLiteral("Corvane.commandLog"));
    resize(900, 620);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // With this window as the context object, the connection ends when the window is deleted, even
    // if the store lives on.
    connect(&store, &store::RepositoryStore::changed, this, [this](store::StoreProperty property) {
        if (property == store::StoreProperty::repositoryInfo) {
            updateTitles();
        }
    });
    updateTitles();
}

void CommandLogWindow::updateTitles() {
    // Linux windows have no subtitle; the folder follows the title.
    const QString folder =
        m_store && m_store->repositoryInfo()
            ? folderName(QFile::decodeName(m_store->repositoryInfo()->rootPath.c_str()))
            : QString();
    setWindowTitle(folder.isEmpty() ? LocalizedText::commandLogTitle()
                                    : LocalizedText::commandLogTitle() + QStringLiteral(" — ") +
                                          text::visibleName(folder));
}

CommandLogWindowController::~CommandLogWindowController() {
    // The window has no parent, so it must be deleted here. The pointer is null once the window is
    // gone, and deleting null does nothing.
    delete m_window;
}

void CommandLogWindowController::setOwnerWindow(QWidget* owner) {
    if (m_owner) {
        m_owner->removeEventFilter(this);
    }
    m_owner = owner;
    if (m_owner) {
        m_owner->installEventFilter(this);
    }
}

void CommandLogWindowController::show(store::RepositoryStore& store) {
    if (m_store && m_store != &store) {
        // The window is bound to the store it was made with, so another store needs a new one. The
        // close event is handled before close() returns, which leaves m_window null and lets a new
        // window be built below.
        close();
    }
    m_store = &store;
    if (m_window) {
        m_window->updateTitles();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    m_window = new CommandLogWindow(store);
    m_window->installEventFilter(this);
    // No remembered position: every new window is placed over the repository window again.
    m_window->show();
    views::placeOver(*m_window, m_owner);
    m_window->raise();
    m_window->activateWindow();
}

void CommandLogWindowController::close() {
    if (m_window) {
        // Only asks the window to close; the store is told from the event filter when the close
        // event arrives.
        m_window->close();
        return;
    }
    if (m_store) {
        m_store->endCommandLogPresentation();
    }
    m_store = nullptr;
}

void CommandLogWindowController::windowWillClose() {
    // The members are cleared before the store is called, so a call back into this controller
    // finds no window left to close. The local pointer keeps the store within reach.
    QPointer<store::RepositoryStore> store = m_store;
    if (m_window) {
        // Without the filter, a later close event cannot run this a second time. The deletion is
        // deferred because the window is still in the middle of its close event.
        m_window->removeEventFilter(this);
        m_window->deleteLater();
    }
    m_window = nullptr;
    m_store = nullptr;
    if (store) {
        store->endCommandLogPresentation();
    }
}

bool CommandLogWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close) {
        windowWillClose();
    } else if (watched == m_owner && event->type() == QEvent::Hide && m_owner->isHidden()) {
        // The repository window closed (a refused close leaves it shown).
        close();
    }
    // The event is not consumed, so the window still handles its own close.
    return QObject::eventFilter(watched, event);
}

}  // namespace corvane::shell
