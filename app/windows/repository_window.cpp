#include "windows/repository_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QStringList>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/main_thread_stall_watch.h"
#include "client/performance_interval.h"
#include "monitor/repository_activity_monitor.h"
#include "settings/set_aside_files.h"
#include "shell/help_view.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "shell/repository_switcher_menu.h"
#include "shell/workspace_panes.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_notifications.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/confirmations/confirmations.h"
#include "views/diff/diff_pane.h"
#include "views/diff/side_by_side_view.h"
#include "views/history/history_view.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_sidebar_scene.h"
#include "views/pages/stash_view.h"
#include "views/settings/corvane_updater.h"
#include "windows/repository_tab_bar.h"
#include "windows/repository_tab_title.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window_persistence.h"
#include "windows/repository_window_registry.h"
#include "windows/settings_window.h"
#include "windows/split_view_autosave.h"
#include "windows/window_launch.h"
#include "windows/window_notifications.h"

namespace corvane::windows {

using monitor::RepositoryRefreshScope;
using store::RepositoryStore;
using text::LocalizedText;

namespace {

bool applicationTerminating = false;

constexpr int maximumTitleWidth = 180;

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Tooltips take text that looks like markup as rich text; a folder's name is shown as it is.
QString plainToolTip(const QString& text) {
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

// A window title drops "[*]" as the placeholder of the modified mark; a doubled one shows as it is.
QString plainWindowTitle(const QString& text) {
    return QString(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// The folder given enters here.
RepositoryWindowID windowIDForPath(const std::optional<QString>& path) {
    return path ? RepositoryWindowID::forRepository(store::RepositoryPath::resolve(*path))
                : RepositoryWindowID::welcome();
}

}  // namespace

void RepositoryWindow::setApplicationTerminating(bool terminating) {
    applicationTerminating = terminating;
}

void RepositoryWindow::quitApplication() {
    // Windows closed by quitting come back at the next start, as they do after a signal.
    setApplicationTerminating(true);
    QApplication::closeAllWindows();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<RepositoryWindow*>(widget) && widget->isVisible()) {
            // A window waits for git's writes: the application goes on.
            setApplicationTerminating(false);
            return;
        }
    }
}

RepositoryWindow::RepositoryWindow(client::GitClient::Options clientOptions,
                                   const std::optional<QString>& repositoryPath, QWidget* parent)
    : RepositoryWindow(std::move(clientOptions), windowIDForPath(repositoryPath), true, parent) {}

RepositoryWindow::RepositoryWindow(client::GitClient::Options clientOptions,
                                   const RepositoryWindowID& windowID, bool persistsRestoration,
                                   QWidget* parent)
    : QMainWindow(parent),
      m_windowID(windowID),
      m_workspace(new RepositoryTabWorkspace(
          RepositoryWindowRegistry::shared(),
          [clientOptions] { return new RepositoryStore(clientOptions); },
          persistsRestoration ? std::optional(RepositoryWindowPersistence::standard())
                              : std::nullopt,
          this)),
      m_tabBar(new RepositoryTabBar(this)),
      m_container(new QStackedWidget(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // A zero timer rather than a posted call: the content of a tab, the largest part of a
    // window's making, then comes in a turn of its own, behind what the turn that made the
    // window and its tabs left queued, instead of holding the events longer still.
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(0);
    connect(&m_reloadTimer, &QTimer::timeout, this, &RepositoryWindow::reload);
    // The screenshot automation tells the repository windows apart by this name.
    setObjectName(QStringLiteral("Corvane.main"));
    shell::MainWindowContent::setShownInWindowCheck([](const QString& path) {
        return RepositoryWindowRegistry::shared().containsListedRepository(path);
    });
    setMinimumSize(980, 600);
    resize(1220, 760);
    if (persistsRestoration) {
        // Before the workspace starts: its first save keeps the frame it finds.
        restoreFrame();
    }

    m_tabBar->setMovable(true);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setElideMode(Qt::ElideMiddle);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setFocusPolicy(Qt::TabFocus);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bar across the top: the place of the repository switcher, a divider, the tab strip.
    auto* bar = new QWidget(central);
    bar->setObjectName(QStringLiteral("repository.tabs"));
    bar->setFixedHeight(38);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    m_switcherSlot = new QWidget(bar);
    m_switcherSlot->setObjectName(QStringLiteral("repository.switcher"));
    m_switcherSlot->setFixedSize(44, 38);
    auto* divider = new QFrame(bar);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedHeight(24);
    barLayout->addWidget(m_switcherSlot, 0, Qt::AlignVCenter);
    barLayout->addWidget(divider, 0, Qt::AlignVCenter);
    barLayout->addWidget(m_tabBar, 1);
    layout->addWidget(bar);
    layout->addWidget(m_container, 1);
    setCentralWidget(central);
    // The repository's open starts before the menus and the tab's pages are made, so that its git
    // runs on the workers meanwhile; what it changes in the window is shown by the reload below.
    m_workspace->attach(this);
    m_workspace->start(m_windowID);
    // A window that is not restored later keeps its sidebar values only while it is open.
    m_sidebarScene = persistsRestoration
                         ? new views::RepositorySidebarScene(m_workspace->restorationID(), this)
                         : new views::RepositorySidebarScene(this);

    // The menus act on the store of the selected tab; a new window starts without a repository.
    m_menus = new shell::RepositoryMenus(
        *this, {[this] { return &store(); },
                [clientOptions] {
                    auto* window = new RepositoryWindow(clientOptions, std::nullopt);
                    window->show();
                },
                [] { quitApplication(); }, [this] { SettingsWindow::showFor(store(), this); }});
    m_refresh = m_menus->action(shell::RepositoryMenus::Command::refresh);
    // The window always shows its repositories as tabs: the switcher is the plus sign that opens
    // one, and follows the store of the tab in front.
    m_switcher =
        new shell::RepositorySwitcherMenu([this] { return &store(); }, true, m_switcherSlot);
    auto* slotLayout = new QHBoxLayout(m_switcherSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(m_switcher, 0, Qt::AlignCenter);

    QMenu* helpMenu = menuBar()->addMenu(LocalizedText::forAction(LocalizedText::menuHelp()));
    m_help = helpMenu->addAction(LocalizedText::forAction(LocalizedText::helpMenuTitle()));
    m_help->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Question));
    connect(m_help, &QAction::triggered, this, [this] { shell::HelpWindow::showOver(this); });
    // Beside the help, as Linux applications place it; a sandboxed copy is updated by its store.
    if (!store::isSandboxed()) {
        views::CorvaneUpdater& updater = views::CorvaneUpdater::shared();
        m_checkForUpdates =
            helpMenu->addAction(LocalizedText::forAction(LocalizedText::updateCheck()));
        m_checkForUpdates->setEnabled(updater.canCheckForUpdates());
        connect(m_checkForUpdates, &QAction::triggered, this,
                [] { views::CorvaneUpdater::shared().checkForUpdates(); });
        connect(&updater, &views::CorvaneUpdater::changed, m_checkForUpdates,
                [action = m_checkForUpdates] {
                    action->setEnabled(views::CorvaneUpdater::shared().canCheckForUpdates());
                });
    }

    // A press shows its tab at once; only a click selects it, so a tab dragged elsewhere leaves
    // the selection where it was.
    auto* strip = static_cast<RepositoryTabBar*>(m_tabBar);
    connect(strip, &QTabBar::currentChanged, this, [this, strip](int index) {
        if (!m_reloadingTabs && !strip->isTracking() && index >= 0) {
            m_workspace->selectTab(m_tabBar->tabData(index).toUuid());
        }
    });
    connect(strip, &RepositoryTabBar::tabClicked, this, [this](int index) {
        m_workspace->selectTab(m_tabBar->tabData(index).toUuid());
        reloadTabs();
    });
    connect(strip, &RepositoryTabBar::pressEnded, this, &RepositoryWindow::reloadTabs);
    // The bar moves its tabs while one is dragged; the workspace moves the tab once, on drop.
    connect(strip, &RepositoryTabBar::tabDropped, this, [this](int from, int to) {
        const QList<RepositoryTabSession*>& tabs = m_workspace->tabs();
        if (from < tabs.size() && to < tabs.size()) {
            m_workspace->moveTab(tabs.at(from)->id(), tabs.at(to)->id(),
                                 m_workspace->dragScopeID());
        }
        reloadTabs();
    });
    // The title follows at once; the bar and the content once per turn of the event loop, so
    // that tabs opened and left within one turn never build their pages, and tabs opened together
    // lay the bar out once rather than once for each tab.
    connect(m_workspace, &RepositoryTabWorkspace::tabsChanged, this, [this] {
        reloadTitle();
        scheduleReload();
    });
    connect(m_workspace, &RepositoryTabWorkspace::changed, this, &RepositoryWindow::scheduleReload);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                m_workspace->setApplicationActive(state == Qt::ApplicationActive);
            });
    connect(&WindowNotifications::shared(), &WindowNotifications::openRepository, this,
            [this](const store::RepositoryPath& path) {
                if (RepositoryWindowRegistry::shared().claimOpenRequest(path, &store())) {
                    m_workspace->openRepository(path);
                }
            });
    connect(&store::StoreNotifications::shared(),
            &store::StoreNotifications::automaticRefreshDidChange, this, [this](bool enabled) {
                m_workspace->launcherStore().setAutomaticRefreshEnabled(enabled);
                for (RepositoryTabSession* tab : m_workspace->tabs()) {
                    if (tab->store()) {
                        tab->store()->setAutomaticRefreshEnabled(enabled);
                    }
                }
            });
    qApp->installEventFilter(this);

    const bool persists = persistsRestoration;
    if (persists) {
        m_windowID = RepositoryWindowID::restoring(m_workspace->restorationID());
        settings::BackgroundSyncedSettings& settings =
            settings::BackgroundSyncedSettings::standard();
        noteWindowOpen(settings, m_workspace->restorationID());
    }
    // The content comes with the first turns of the event loop: a window that opens more tabs in
    // the same turn builds only the pages of the one in front.
    reloadTabs();
    reloadTitle();
    scheduleReload();
    connect(&settings::SetAsideNotifier::shared(), &settings::SetAsideNotifier::fileSetAside, this,
            &RepositoryWindow::tellSetAsideFiles);
    tellSetAsideFiles();
}

RepositoryWindow::~RepositoryWindow() {
    qApp->removeEventFilter(this);
    m_workspace->shutdown();
    // The empty content reads the launcher store, which goes with the workspace.
    delete m_emptyContent.data();
}

RepositoryStore& RepositoryWindow::store() const {
    return m_workspace->currentStore();
}

shell::MainWindowContent& RepositoryWindow::content() const {
    RepositoryTabSession* active = m_workspace->activeSession();
    if (active && m_workspace->isOpenPending(active)) {
        m_workspace->openPendingNow(active);
    }
    if (active && active->store() && !active->contentHost()) {
        // Asked for before the content's update of this turn: it is brought up to date now.
        const_cast<RepositoryWindow*>(this)->reloadContent();
    }
    if (active && active->contentHost()) {
        return *static_cast<shell::MainWindowContent*>(active->contentHost());
    }
    return const_cast<RepositoryWindow*>(this)->emptyContent();
}

shell::MainWindowContent& RepositoryWindow::emptyContent() {
    if (!m_emptyContent) {
        // Made when the window first shows no tab: a window that opens a repository never
        // builds it.
        m_emptyContent =
            new shell::MainWindowContent(m_workspace->launcherStore(), m_sidebarScene, m_container);
        m_emptyContent->setObjectName(QStringLiteral("repository.emptyWindow"));
        m_emptyContent->settingsOpener = [this] { SettingsWindow::showFor(store(), this); };
        m_container->addWidget(m_emptyContent);
    }
    return *m_emptyContent;
}

void RepositoryWindow::scheduleReload() {
    if (!m_reloadTimer.isActive()) {
        m_reloadTimer.start();
    }
}

void RepositoryWindow::reload() {
    reloadTabs();
    reloadContent();
    reloadTitle();
}

void RepositoryWindow::followCurrentStore() {
    RepositoryStore* current = &store();
    if (m_followedStore == current) {
        return;
    }
    m_followedStore = current;
    m_menus->reload();
    m_switcher->reload();
}

QString RepositoryWindow::tabText(const QString& title) {
    auto text = m_tabTexts.constFind(title);
    if (text == m_tabTexts.cend()) {
        text = m_tabTexts.insert(
            title,
            LocalizedText::forAction(QFontMetrics(m_tabTextsFont)
                                         .elidedText(title, Qt::ElideMiddle, maximumTitleWidth)));
    }
    return *text;
}

QIcon RepositoryWindow::tabIcon(const RepositoryTabSession& tab) const {
    return repositoryTabStatusIcon(repositoryTabStatus(tab), m_workspace->activeID() == tab.id());
}

void RepositoryWindow::reloadTabs() {
    m_reloadingTabs = true;
    const QList<RepositoryTabSession*>& tabs = m_workspace->tabs();
    // Titles that change (a repository renamed, a tab's path set) would otherwise pile up.
    if (m_tabBar->font() != m_tabTextsFont || m_tabTexts.size() > 4 * tabs.size() + 16) {
        m_tabTextsFont = m_tabBar->font();
        m_tabTexts.clear();
        m_tabToolTips.clear();
    }
    for (qsizetype index = 0; index < tabs.size(); ++index) {
        RepositoryTabSession* tab = tabs.at(index);
        int found = -1;
        for (int at = int(index); at < m_tabBar->count(); ++at) {
            if (m_tabBar->tabData(at).toUuid() == tab->id()) {
                found = at;
                break;
            }
        }
        if (found < 0) {
            // Made with its text and icon: each setter lays the whole bar out again.
            m_tabBar->insertTab(int(index), tabIcon(*tab), tabText(tab->title()));
            m_tabBar->setTabData(int(index), tab->id());
            auto* close = new QToolButton(m_tabBar);
            close->setAutoRaise(true);
            close->setText(QStringLiteral("×"));
            close->setObjectName(QStringLiteral("repository.tab.close.") + uuidText(tab->id()));
            const QUuid id = tab->id();
            connect(close, &QToolButton::clicked, this, [this, id] { m_workspace->closeTab(id); });
            m_tabBar->setTabButton(int(index), QTabBar::RightSide, close);
        } else if (found != index) {
            m_tabBar->moveTab(found, int(index));
        }
    }
    while (m_tabBar->count() > tabs.size()) {
        m_tabBar->removeTab(m_tabBar->count() - 1);
    }
    for (qsizetype index = 0; index < tabs.size(); ++index) {
        const RepositoryTabSession* tab = tabs.at(index);
        const int at = int(index);
        const bool selected = m_workspace->activeID() == tab->id();
        const QString title = tab->title();
        // Each setter lays the bar out again, and every store change comes here: only what
        // changed is set.
        const QString text = tabText(title);
        if (m_tabBar->tabText(at) != text) {
            m_tabBar->setTabText(at, text);
        }
        const QString path = tab->repositoryPath() ? tab->repositoryPath()->text()
                                                   : LocalizedText::actionOpenRepository();
        auto tipFound = m_tabToolTips.constFind(path);
        if (tipFound == m_tabToolTips.cend()) {
            tipFound = m_tabToolTips.insert(path, plainToolTip(text::visibleName(path)));
        }
        const QString& tip = *tipFound;
        if (m_tabBar->tabToolTip(at) != tip) {
            m_tabBar->setTabToolTip(at, tip);
        }
        const QIcon icon = tabIcon(*tab);
        if (m_tabBar->tabIcon(at).cacheKey() != icon.cacheKey()) {
            m_tabBar->setTabIcon(at, icon);
        }
        if (m_tabBar->accessibleTabName(at) != title) {
            m_tabBar->setAccessibleTabName(at, title);
        }
        const bool busy = tab->store() && tab->store()->isMutating();
        if (auto* close = qobject_cast<QToolButton*>(m_tabBar->tabButton(at, QTabBar::RightSide))) {
            close->setEnabled(!busy);
            close->setToolTip(busy ? LocalizedText::repositoryTabBusy()
                                   : LocalizedText::repositoryTabClose());
            close->setAccessibleName(LocalizedText::repositoryTabClose() + QStringLiteral(": ") +
                                     title);
        }
        if (selected && m_tabBar->currentIndex() != at) {
            m_tabBar->setCurrentIndex(at);
        }
    }
    m_reloadingTabs = false;
}

void RepositoryWindow::reloadContent() {
    followCurrentStore();
    RepositoryTabSession* active = m_workspace->activeSession();
    if (active && m_workspace->isOpenPending(active)) {
        // Its content follows in the turn after the one that makes its store.
        return;
    }
    if (active && !active->contentHost() && active->store()) {
        auto* content = new shell::MainWindowContent(*active->store(), m_sidebarScene, m_container);
        content->settingsOpener = [this] { SettingsWindow::showFor(store(), this); };
        active->setContentHost(content);
        m_container->addWidget(content);
        QPointer<RepositoryTabSession> tab(active);
        // The panes come with the content's last step.
        for (const auto signal :
             {&shell::MainWindowContent::built, &shell::MainWindowContent::paneAdded}) {
            connect(content, signal, this, [this, tab] {
                if (tab) {
                    installSplitViewAutosaves(*tab);
                }
            });
        }
        connect(active->store(), &RepositoryStore::changed, content,
                [this, tab](store::StoreProperty property) {
                    if (tab && property == store::StoreProperty::repositoryInfo) {
                        installSplitViewAutosaves(*tab);
                    }
                });
    }
    QWidget* target = active && active->contentHost() ? active->contentHost() : &emptyContent();
    QWidget* shown = m_container->currentWidget();
    // The container shows the next content by itself when the shown tab's content goes with its
    // tab.
    if (target == shown && m_displayedTab == active) {
        return;
    }
    if (target != shown) {
        // The focus of the tab that is left comes back when the tab is shown again.
        QWidget* focus = QApplication::focusWidget();
        if (m_displayedTab && shown && focus && shown->isAncestorOf(focus)) {
            m_displayedTab->savedResponder = focus;
        }
        m_container->setCurrentWidget(target);
        if (shown && shown != m_emptyContent.data()) {
            // A hidden tab keeps its content, but not the memory of a large diff display.
            for (views::DiffPane* pane : shown->findChildren<views::DiffPane*>()) {
                pane->suspendLargeRendering();
            }
        }
    }
    m_displayedTab = active;
    if (active && active->savedResponder && target->isAncestorOf(active->savedResponder)) {
        active->savedResponder->setFocus(Qt::OtherFocusReason);
    }
}

void RepositoryWindow::installSplitViewAutosaves(RepositoryTabSession& tab) {
    if (!tab.contentHost() || !tab.store()) {
        return;
    }
    const std::optional<store::RepositoryPath> root =
        tab.store()->repositoryInfo() ? tab.store()->shownRepositoryPath() : std::nullopt;
    for (shell::WorkspacePane* pane : tab.contentHost()->findChildren<shell::WorkspacePane*>()) {
        SplitViewAutosave::install(*pane, splitViewAutosaveName(pane->layoutKey(), root),
                                   SplitLayoutDocument::standard());
    }
    const QString textDiff = splitViewAutosaveName(QStringLiteral("Corvane.layout.textDiff"), root);
    for (views::SideBySideDiffView* view :
         tab.contentHost()->findChildren<views::SideBySideDiffView*>()) {
        SplitViewAutosave::install(*view->splitter(), textDiff, SplitLayoutDocument::standard());
    }
    const QString history = splitViewAutosaveName(QStringLiteral("Corvane.layout.history"), root);
    for (views::HistoryView* view : tab.contentHost()->findChildren<views::HistoryView*>()) {
        SplitViewAutosave::install(*view->splitter(), history, SplitLayoutDocument::standard());
    }
    const QString stash = splitViewAutosaveName(QStringLiteral("Corvane.layout.stash"), root);
    for (views::StashView* view : tab.contentHost()->findChildren<views::StashView*>()) {
        SplitViewAutosave::install(*view->splitter(), stash, SplitLayoutDocument::standard());
    }
}

void RepositoryWindow::reloadTitle() {
    const RepositoryTabSession* active = m_workspace->activeSession();
    if (active && active->repositoryPath()) {
        setWindowTitle(plainWindowTitle(active->title() + QStringLiteral(" (Git)")));
    } else {
        setWindowTitle(QStringLiteral("Corvane"));
    }
}

void RepositoryWindow::updateWindowVisibility() {
    m_workspace->setWindowVisible(isVisible() && !isMinimized());
}

void RepositoryWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    updateWindowVisibility();
}

void RepositoryWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    m_workspace->setWindowVisible(false);
}

void RepositoryWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        updateWindowVisibility();
        scheduleFrameSave();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
               m_workspace->isStarted()) {
        // The window the user worked in last comes back first, and takes a folder that a later
        // start of the program hands over.
        RepositoryWindowRegistry::shared().noteWindowUsed(this);
        m_workspace->persistSnapshot(true);
    } else if (event->type() == QEvent::PaletteChange) {
        // The tab icons are drawn in the palette's text colour.
        reloadTabs();
    }
}

bool RepositoryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!m_firstFrameMarked && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        m_firstFrameMarked = true;
        // Posted behind the paint events of the frame, so that it marks the frame done.
        QTimer::singleShot(0, this, [] {
            client::performanceEvent("first_frame", 0);
            client::watchMainThreadStalls();
        });
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        auto& key = static_cast<QKeyEvent&>(*event);
        if (event->type() == QEvent::ShortcutOverride) {
            // The window's own keys win over any menu shortcut; they are handled as key presses.
            const Qt::KeyboardModifiers modifiers =
                key.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
            const bool tabKey = (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
                                (modifiers & Qt::ControlModifier) &&
                                !(modifiers & (Qt::AltModifier | Qt::MetaModifier));
            const bool closeKey = key.key() == Qt::Key_W && modifiers == Qt::ControlModifier;
            // Space on a focused button or check box presses it, rather than staging what the
            // lists have selected.
            const bool buttonKey = key.key() == Qt::Key_Space &&
                                   (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier &&
                                   qobject_cast<QAbstractButton*>(watched) != nullptr;
            if (tabKey || closeKey || buttonKey) {
                event->accept();
                return true;
            }
            return false;
        }
        return handleKeyPress(key);
    }
    return QMainWindow::eventFilter(watched, event);
}

bool RepositoryWindow::handleKeyPress(QKeyEvent& event) {
    if (!isActiveWindow() || content().sheets()->sheet()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) {
        const bool shift = modifiers.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
        const Qt::KeyboardModifiers rest = modifiers & ~Qt::ShiftModifier;
        if (rest == Qt::ControlModifier) {
            m_workspace->selectAdjacentTab(shift ? -1 : +1);
            return true;
        }
        return false;
    }
    if (event.key() == Qt::Key_W && modifiers == Qt::ControlModifier) {
        if (const RepositoryTabSession* active = m_workspace->activeSession()) {
            if (!m_workspace->closeTab(active->id())) {
                QApplication::beep();
            }
        } else {
            close();
        }
        return true;
    }
    return false;
}

void RepositoryWindow::tellSetAsideFiles() {
    // Each file is told once, by the window that takes it.
    const QList<settings::SetAsideFile> files = settings::takeSetAsideFiles();
    if (files.isEmpty()) {
        return;
    }
    QStringList texts;
    for (const settings::SetAsideFile& file : files) {
        texts.append(LocalizedText::settingsFileSetAside(file.path, file.asidePath));
    }
    RepositoryStore& shown = store();
    if (const std::optional<QString>& earlier = shown.setAsideFilesNotice()) {
        texts.prepend(*earlier);
    }
    shown.assignSetAsideFilesNotice(texts.join(QStringLiteral("\n\n")));
}

bool RepositoryWindow::isLastRepositoryWindow() const {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != this && qobject_cast<RepositoryWindow*>(widget) && widget->isVisible()) {
            return false;
        }
    }
    return true;
}

bool RepositoryWindow::hasGitWrites() const {
    for (const RepositoryTabSession* tab : m_workspace->tabs()) {
        if (tab->store() && tab->store()->isMutating()) {
            return true;
        }
    }
    if (m_workspace->launcherStore().isMutating()) {
        return true;
    }
    // The core counts the writes of every session in the process; they end with the process, so
    // they keep the last window open.
    return isLastRepositoryWindow() &&
           monitor::RepositoryActivityMonitor::shared().hasActiveGitWork();
}

bool RepositoryWindow::closeWhenIdle() {
    if (!hasGitWrites()) {
        return close();
    }
    if (m_closesWhenIdle) {
        return false;
    }
    m_closesWhenIdle = true;
    if (applicationTerminating) {
        // The application ends once git has: the window says why it is still there.
        content().sheets()->present(new views::ConfirmationDialog(views::quitWhenFinishedNotice()));
    }
    monitor::RepositoryActivityMonitor::shared().runWhenIdle([self = QPointer(this)] {
        if (self && self->m_closesWhenIdle) {
            self->m_closesWhenIdle = false;
            // Work that started again in the meantime asks again.
            self->close();
        }
    });
    return false;
}

void RepositoryWindow::restoreFrame() {
    if (!m_windowID.restorationID) {
        return;
    }
    const std::optional<RepositoryWindowSnapshot> snapshot =
        RepositoryWindowPersistence::standard().snapshot(*m_windowID.restorationID);
    if (!snapshot || !snapshot->frame) {
        return;
    }
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.append(screen->availableGeometry());
    }
    setGeometry(frameKeptOnScreen(snapshot->frame->geometry, screens));
    if (snapshot->frame->maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    m_hasRestoredFrame = true;
}

void RepositoryWindow::scheduleFrameSave() {
    if (!m_workspace->isStarted() || !isVisible()) {
        return;
    }
    if (!m_frameSave) {
        m_frameSave = new QTimer(this);
        m_frameSave->setSingleShot(true);
        m_frameSave->setInterval(500);
        connect(m_frameSave, &QTimer::timeout, this,
                [this] { m_workspace->persistSnapshot(false); });
    }
    m_frameSave->start();
}

void RepositoryWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    scheduleFrameSave();
}

void RepositoryWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    scheduleFrameSave();
}

void RepositoryWindow::closeNow() {
    m_closesAnyway = true;
    close();
}

void RepositoryWindow::stopNetworkOperations() {
    for (RepositoryTabSession* tab : m_workspace->tabs()) {
        if (tab->store()) {
            tab->store()->stopNetworkOperations();
        }
    }
    m_workspace->launcherStore().stopNetworkOperations();
}

void RepositoryWindow::closeEvent(QCloseEvent* event) {
    if (!m_closesAnyway && (m_closesWhenIdle || hasGitWrites())) {
        event->ignore();
        if (!m_closesWhenIdle) {
            QApplication::beep();
            content().sheets()->present(new views::ConfirmationDialog(
                views::closeWhenFinishedDialog([this] { closeWhenIdle(); })));
        }
        return;
    }
    if (!applicationTerminating && m_workspace->isStarted()) {
        settings::BackgroundSyncedSettings& settings =
            settings::BackgroundSyncedSettings::standard();
        noteWindowClosed(settings, m_workspace->restorationID());
        views::RepositorySidebarScene::forgetWindow(m_workspace->restorationID());
    } else if (m_workspace->isStarted()) {
        // The window comes back at the next start where it is now.
        m_workspace->persistSnapshot(false);
    }
    m_workspace->shutdown();
    QMainWindow::closeEvent(event);
}

}  // namespace corvane::windows
