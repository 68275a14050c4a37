#include "windows/repository_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

#include "monitor/repository_activity_monitor.h"
#include "shell/confirmation_dialog.h"
#include "shell/confirmations.h"
#include "shell/help_view.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "shell/tab_sheet_host.h"
#include "store/repository_store.h"
#include "text/localized_text.h"

namespace corvane::windows {

using store::RepositoryRefreshScope;
using store::StoreProperty;
using text::LocalizedText;

RepositoryWindow::RepositoryWindow(client::GitClient::Options clientOptions,
                                   const std::optional<QString>& repositoryPath, QWidget* parent)
    : QMainWindow(parent),
      m_store(new store::RepositoryStore(clientOptions, this)),
      m_tabs(new QTabWidget(this)),
      m_content(new shell::MainWindowContent(*m_store, m_tabs)) {
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1220, 760);
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(m_content, QString());
    setCentralWidget(m_tabs);

    // The menus act on the store of the selected tab; a new window starts without a repository.
    auto* menus = new shell::RepositoryMenus(
        *this, {[this] { return m_store; },
                [clientOptions] {
                    auto* window = new RepositoryWindow(clientOptions, std::nullopt);
                    window->show();
                },
                [] { QApplication::closeAllWindows(); }});
    m_refresh = menus->action(shell::RepositoryMenus::Command::refresh);
    m_menus = menus;

    // The catalog has no title for a Help menu of its own, so its one command sits in the bar.
    m_help = menuBar()->addAction(LocalizedText::forAction(LocalizedText::helpMenuTitle()));
    m_help->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Question));
    connect(m_help, &QAction::triggered, this, [this] { shell::HelpWindow::showOver(this); });

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                m_store->setApplicationActive(state == Qt::ApplicationActive);
            });
    connect(m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property == StoreProperty::repositoryInfo ||
            property == StoreProperty::openingRepositoryPath) {
            reloadTitle();
        }
    });
    reloadTitle();
    m_store->runPeriodicRefresh(m_periodicRefresh);
    if (repositoryPath) {
        m_store->openRepository(*repositoryPath);
    } else {
        // The welcome view shows whether git can be used before anything is opened.
        m_store->prepareForLaunch();
    }
}

RepositoryWindow::~RepositoryWindow() {
    m_periodicRefresh.cancel();
    m_store->shutdown();
}

void RepositoryWindow::reloadTitle() {
    QString path;
    if (m_store->repositoryInfo()) {
        path = QString::fromStdString(m_store->repositoryInfo()->rootPath);
    } else if (m_store->openingRepositoryPath()) {
        path = *m_store->openingRepositoryPath();
    }
    const QString name = path.isEmpty() ? QString() : QDir(path).dirName();
    m_tabs->setTabText(0, LocalizedText::forAction(name));
    m_tabs->tabBar()->setVisible(!name.isEmpty());
    setWindowTitle(name.isEmpty() ? QStringLiteral("Corvane") : name + QStringLiteral(" — Corvane"));
}

void RepositoryWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    m_store->setWindowVisible(true);
}

void RepositoryWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    m_store->setWindowVisible(false);
}

bool RepositoryWindow::hasGitWrites() const {
    // The core counts the writes of every session in the process, so any running write keeps
    // the window open: with one repository window, closing it ends the application.
    return m_store->isMutating() || monitor::RepositoryActivityMonitor::shared().hasActiveGitWork();
}

bool RepositoryWindow::closeWhenIdle() {
    if (!hasGitWrites()) {
        return close();
    }
    if (m_closesWhenIdle) {
        return false;
    }
    m_closesWhenIdle = true;
    monitor::RepositoryActivityMonitor::shared().runWhenIdle([self = QPointer(this)] {
        if (self && self->m_closesWhenIdle) {
            self->m_closesWhenIdle = false;
            // Work that started again in the meantime asks again.
            self->close();
        }
    });
    return false;
}

void RepositoryWindow::closeNow() {
    m_closesAnyway = true;
    close();
}

void RepositoryWindow::closeEvent(QCloseEvent* event) {
    if (!m_closesAnyway && (m_closesWhenIdle || hasGitWrites())) {
        event->ignore();
        if (!m_closesWhenIdle) {
            m_content->sheets()->present(new shell::ConfirmationDialog(
                shell::closeWhenFinishedDialog([this] { closeWhenIdle(); })));
        }
        return;
    }
    m_periodicRefresh.cancel();
    // A save still waiting for the end of a burst of changes is made now.
    m_store->saveNavigationState();
    m_store->shutdown();
    QMainWindow::closeEvent(event);
}

}  // namespace corvane::windows
