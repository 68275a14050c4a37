#include "shell/main_window_content.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <utility>

#include "client/git_discovery.h"
#include "client/readers.h"
#include "shell/operation_progress_chip.h"
#include "shell/repository_toolbar.h"
#include "shell/repository_welcome_view.h"
#include "shell/status_area.h"
#include "store/repository_command_catalog.h"
#include "store/store_environment.h"
#include "text/localized_text.h"
#include "views/branches/branch_editor_view.h"
#include "views/commands/command_palette_view.h"
#include "views/comparison/revision_comparison_view.h"
#include "views/confirmations/confirmations.h"
#include "views/confirmations/reference_confirmations.h"
#include "views/conflicts/conflict_view.h"
#include "views/diff/diff_pane.h"
#include "views/finder/repository_file_finder_view.h"
#include "views/history/commit_tree_view.h"
#include "views/history/history_sheets.h"
#include "views/history/history_view.h"
#include "views/inspection/file_inspection_window.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_library_view.h"
#include "views/library/repository_quick_switch_sheet.h"
#include "views/library/repository_setup_view.h"
#include "views/library/repository_sidebar_scene.h"
#include "views/library/repository_sidebar_view.h"
#include "views/pages/advanced_repository_dialogs.h"
#include "views/pages/lfs_view.h"
#include "views/pages/stash_sheets.h"
#include "views/pages/stash_view.h"
#include "views/pages/submodule_sheets.h"
#include "views/pages/submodule_view.h"
#include "views/pages/worktree_view.h"
#include "views/reflog/reflog_view.h"
#include "views/refs/remote_editor_view.h"
#include "views/refs/remote_view.h"
#include "views/refs/tag_create_view.h"
#include "views/refs/tag_remote_operation_view.h"
#include "views/refs/tag_view.h"
#include "views/settings/external_tool_launch_view.h"
#include "views/status/file_status_page.h"
#include "views/status/status_sheets.h"
#include "views/sync/sync_operation_view.h"

namespace corvane::shell {

using monitor::RepositoryRefreshScope;
using store::StoreProperty;
using store::WorkspaceSection;
using text::LocalizedText;

namespace {

// How long after an open's status is shown the History page is made ahead of its choice: past
// the paint of the status and the start of the open's later reads.
constexpr std::chrono::milliseconds historyAheadDelay{150};

// Library rows say when some window shows their repository; the windows above tell how.
std::function<bool(const QString&)>& shownInWindowCheck() {
    static std::function<bool(const QString&)> check;
    return check;
}

bool isShownInWindow(const QString& path) {
    return shownInWindowCheck() && shownInWindowCheck()(path);
}

QString sectionRawValue(WorkspaceSection section) {
    switch (section) {
        case WorkspaceSection::fileStatus:
            return QStringLiteral("fileStatus");
        case WorkspaceSection::conflicts:
            return QStringLiteral("conflicts");
        case WorkspaceSection::history:
            return QStringLiteral("history");
        case WorkspaceSection::remotes:
            return QStringLiteral("remotes");
        case WorkspaceSection::tags:
            return QStringLiteral("tags");
        case WorkspaceSection::stashes:
            return QStringLiteral("stashes");
        case WorkspaceSection::worktrees:
            return QStringLiteral("worktrees");
        case WorkspaceSection::submodules:
            return QStringLiteral("submodules");
        case WorkspaceSection::lfs:
            return QStringLiteral("lfs");
        case WorkspaceSection::reflog:
            return QStringLiteral("reflog");
    }
    return QStringLiteral("fileStatus");
}

}  // namespace

void MainWindowContent::setShownInWindowCheck(std::function<bool(const QString&)> check) {
    shownInWindowCheck() = std::move(check);
}

MainWindowContent::MainWindowContent(store::RepositoryStore& store,
                                     views::RepositorySidebarScene* sidebarScene, QWidget* parent)
    : QWidget(parent), m_store(store) {
    setAcceptDrops(true);
    // A zero timer rather than a posted call: the steps are there to keep the window answering,
    // so each waits behind the results and input already queued instead of joining them.
    m_buildStepTimer.setSingleShot(true);
    m_buildStepTimer.setInterval(0);
    connect(&m_buildStepTimer, &QTimer::timeout, this, [this] {
        // A tab left before its pages were built builds the rest when it is shown again.
        if (isVisible()) {
            buildNextStep();
        }
    });
    m_paneTimer.setSingleShot(true);
    m_paneTimer.setInterval(0);
    connect(&m_paneTimer, &QTimer::timeout, this, &MainWindowContent::makeWantedPane);
    // The page most often chosen after the status is made while the window waits, so that its
    // first choice only reads and shows the rows. It reads nothing until it is shown. The window
    // of a file's history or blame follows in a turn of its own.
    m_historyAhead.setSingleShot(true);
    m_historyAhead.setInterval(historyAheadDelay);
    connect(&m_historyAhead, &QTimer::timeout, this, [this] {
        if (!isVisible()) {
            return;
        }
        if (m_panes.find(WorkspacePaneKind::history) == m_panes.end()) {
            makePane(WorkspacePaneKind::history);
        }
        QTimer::singleShot(0, m_inspectionWindows, [inspections = m_inspectionWindows] {
            inspections->controller().prepareWindow();
            // The thread its load starts on too.
            client::prepareReaderPool();
        });
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A merge, rebase or other operation that waits for the user is the first thing the tab
    // shows, above its action bar.
    m_operationBanner = new views::OperationBannerView(store, this);
    layout->addWidget(m_operationBanner);
    m_toolbar = new RepositoryToolbar(this);
    layout->addWidget(m_toolbar);
    auto* topDivider = new QFrame(this);
    topDivider->setFrameShape(QFrame::HLine);
    topDivider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(topDivider);

    m_workspace = new QStackedWidget(this);
    layout->addWidget(m_workspace, 1);
    if (!sidebarScene) {
        sidebarScene = new views::RepositorySidebarScene(this);
    }
    // One sidebar for the tab; it moves into the pane shown.
    m_sidebar = new views::RepositorySidebarView(m_store, *sidebarScene, this);
    m_sidebar->hide();
    // One page per step: each costs the main thread a few milliseconds, the diff pane the most.
    // Every view goes into its pane as soon as it is made, never loose over the tab.
    m_buildSteps.push_back([this] {
        const text::DistributionChannel channel = store::isSandboxed()
                                                      ? text::DistributionChannel::appStore
                                                      : text::DistributionChannel::direct;
        RepositoryWelcomeView::Actions welcomeActions;
        welcomeActions.openRepository = [this] { m_store.presentOpenRepositoryPanel(); };
        // The tab workspace may take the request to a tab of its own first.
        welcomeActions.cloneRepository = [this] { m_store.presentCloneRepository(true); };
        welcomeActions.initializeRepository = [this] { m_store.presentInitializeRepository(true); };
        welcomeActions.openInstallationGuide = [] {
            QDesktopServices::openUrl(client::gitInstallationGuideURL());
        };
        welcomeActions.retryGitRuntimeCheck = [this] {
            // The checking presentation shows at once; the store publishes the outcome.
            m_store.assignDetectedGitRuntimeState(client::GitRuntimeState::checking());
            m_store.inspectGitRuntime();
        };
        // Made only once the welcome shows more than an opening repository.
        const auto makeLibrary = [this]() -> QWidget* {
            return new views::RepositoryLibraryView(m_store, isShownInWindow);
        };
        m_welcome =
            new RepositoryWelcomeView(std::move(welcomeActions), makeLibrary, channel, this);
        makePane(WorkspacePaneKind::welcome);
        reloadWelcome();
    });
    // On a desktop with an icon theme, the style's first icon reads the theme's index, which can
    // run to thousands of lines: in a turn of its own, not added to the page's that asks for it
    // first.
    m_buildSteps.push_back(
        [this] { style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, this); });
    m_buildSteps.push_back([this] { m_fileStatusPage = new views::FileStatusPage(m_store, this); });
    m_buildSteps.push_back([this] { m_diffPane = new views::DiffPane(m_store, this); });
    m_buildSteps.push_back([this] {
        makePane(WorkspacePaneKind::fileStatus);
        m_conflictView = new views::ConflictView(m_store, this);
        makePane(WorkspacePaneKind::conflicts);
    });

    auto* bottomDivider = new QFrame(this);
    bottomDivider->setFrameShape(QFrame::HLine);
    bottomDivider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bottomDivider);
    m_statusArea = new StatusArea(
        {[this] { m_store.requestFsmonitorRestart(); }, [this] { m_store.showCommandLog(); }},
        this);
    layout->addWidget(m_statusArea);
    m_syncPanel = new views::TabSheetHost(m_workspace);
    m_progressChip = new OperationProgressChip(m_workspace);
    m_progressChip->hide();
    connect(m_progressChip, &OperationProgressChip::stopRequested, this,
            [this] { m_store.stopExternalTool(); });
    m_workspace->installEventFilter(this);
    m_sheets = new views::TabSheetHost(this);
    // Sheets hang from the bottom of the action bar, as the platform's sheets hang from the
    // window's toolbar.
    m_sheets->setSheetTop(m_toolbar->height() + topDivider->sizeHint().height());

    connect(m_toolbar, &RepositoryToolbar::commitRequested, this,
            [this] { m_store.selectWorkspaceSection(WorkspaceSection::fileStatus); });
    connect(m_toolbar, &RepositoryToolbar::syncRequested, this,
            [this](bindings::SyncOperationKind kind) {
                m_store.presentSyncDialog(kind, std::nullopt, false, false, false);
            });
    connect(m_toolbar, &RepositoryToolbar::createBranchRequested, this,
            [this](const std::optional<QString>& start) { m_store.presentCreateBranch(start); });
    connect(m_toolbar, &RepositoryToolbar::stashRequested, this,
            [this] { m_store.presentStashCreation(); });
    connect(m_toolbar, &RepositoryToolbar::createTagRequested, this,
            [this](const std::optional<QString>& start) { m_store.presentTagCreation(start); });
    connect(m_toolbar, &RepositoryToolbar::settingsRequested, this,
            &MainWindowContent::openSettings);
    connect(m_toolbar, &RepositoryToolbar::refreshRequested, this,
            [this] { m_store.requestRefresh(false, RepositoryRefreshScope::all(), false); });
    connect(m_toolbar, &RepositoryToolbar::openInFileManagerRequested, this,
            [this] { m_store.revealRepositoryInFinder(); });
    connect(m_toolbar, &RepositoryToolbar::openInTerminalRequested, this,
            [this] { m_store.openInTerminal(); });
    connect(m_toolbar, &RepositoryToolbar::commandLogRequested, this,
            [this] { m_store.showCommandLog(); });
    connect(m_toolbar, &RepositoryToolbar::findFileRequested, this,
            [this] { m_store.openFileFinder(); });

    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        switch (property) {
            case StoreProperty::repositoryInfo:
                reloadPane();
                reloadToolbar();
                reloadWelcome();
                break;
            case StoreProperty::workspaceSection:
                reloadPane();
                reloadToolbar();
                break;
            case StoreProperty::snapshot:
                scheduleHistoryAhead();
                break;
            case StoreProperty::isOpening:
                reloadToolbar();
                reloadWelcome();
                scheduleHistoryAhead();
                break;
            case StoreProperty::isMutating:
                reloadToolbar();
                if (auto* dialog = qobject_cast<views::ConfirmationDialog*>(m_dialog)) {
                    dialog->setMutationRunning(m_store.isMutating());
                }
                break;
            case StoreProperty::isRefreshing:
            case StoreProperty::selectedCommitOID:
                reloadToolbar();
                break;
            case StoreProperty::detectedGitRuntimeState:
            case StoreProperty::gitExecutable:
            case StoreProperty::openingRepositoryPath:
                reloadWelcome();
                break;
            case StoreProperty::presentedError:
            case StoreProperty::presentedErrorTitle:
            case StoreProperty::setAsideFilesNotice:
            case StoreProperty::canRepairGitIndex:
            case StoreProperty::canRestartFsmonitor:
            case StoreProperty::isIndexRepairConfirmationPresented:
            case StoreProperty::isRepositoryQuickSwitchPresented:
            case StoreProperty::isCommandPalettePresented:
            case StoreProperty::branchEditorRequest:
            case StoreProperty::remoteEditorRequest:
            case StoreProperty::externalToolLaunchRequest:
            case StoreProperty::repositorySetupRequest:
            case StoreProperty::stashCreateRequest:
            case StoreProperty::stashBranchRequest:
            case StoreProperty::isSubmoduleAddPresented:
            case StoreProperty::submoduleDetailsRequest:
            case StoreProperty::tagCreateRequest:
            case StoreProperty::tagRemoteRequest:
            case StoreProperty::isTabVisible:
                reloadSheets();
                break;
            case StoreProperty::syncDialogRequest:
                reloadSyncPanel();
                break;
            default:
                break;
        }
        // The spinner follows every load of the tab, and the chip every sheet that reports a
        // write's progress itself; the status is read again only when what it shows changed.
        const bool statusChanged =
            property == StoreProperty::statusMessage || property == StoreProperty::snapshot ||
            property == StoreProperty::presentedError ||
            property == StoreProperty::presentedErrorTitle || property == StoreProperty::isMutating;
        if (statusChanged || m_store.diagnosticsActivity() != m_shownActivity ||
            m_store.showsMutationProgressChip() != m_shownChip) {
            reloadStatus();
        }
        reloadProgressChip();
    });
    reloadToolbar();
    reloadStatus();
    reloadSheets();
    reloadSyncPanel();
    reloadProgressChip();
    // After the error alert's handler, so that a sheet returns once an error is dismissed.
    m_statusSheets = new views::StatusSheets(store, *m_sheets);
    new views::RevisionComparisonSheets(store, *m_sheets);
    new views::CommitTreeSheets(store, *m_sheets);
    new views::RepositoryFileFinderPresenter(store, *m_sheets);
    new views::ReferenceConfirmations(store, *m_sheets);
    m_advancedDialogs = new views::AdvancedRepositoryDialogs(store, *m_sheets);
    new views::HistorySheets(store, *m_sheets);
    m_inspectionWindows = new views::FileInspectionWindowPresenter(store, *this);
    scheduleBuildStep();
}

void MainWindowContent::scheduleBuildStep() {
    m_buildStepTimer.start();
}

void MainWindowContent::scheduleHistoryAhead() {
    if (!m_historyAhead.isActive() && !m_historyAheadScheduled && isBuilt() && m_store.snapshot() &&
        !m_store.isOpening() && m_panes.find(WorkspacePaneKind::history) == m_panes.end()) {
        m_historyAheadScheduled = true;
        m_historyAhead.start();
    }
}

void MainWindowContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_buildSteps.empty()) {
        if (!m_openReadsHold) {
            m_openReadsHold.emplace(m_store);
        }
        scheduleBuildStep();
    }
}

void MainWindowContent::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A tab no one sees builds nothing, and holds nothing back.
    m_openReadsHold.reset();
}

void MainWindowContent::buildNextStep() {
    if (m_buildSteps.empty()) {
        return;
    }
    // Taken off first: a step that asks for a page builds the rest without running itself again.
    const std::function<void()> step = std::move(m_buildSteps.front());
    m_buildSteps.pop_front();
    step();
    if (m_buildSteps.empty()) {
        reloadPane();
        m_openReadsHold.reset();
        scheduleHistoryAhead();
        emit built();
        return;
    }
    // The pane asked for may be there already.
    reloadPane();
    scheduleBuildStep();
}

void MainWindowContent::finishBuilding() {
    while (!m_buildSteps.empty()) {
        buildNextStep();
    }
    if (m_paneTimer.isActive()) {
        m_paneTimer.stop();
        makeWantedPane();
    }
}

void MainWindowContent::makeWantedPane() {
    const bool previous = std::exchange(m_makingPane, true);
    reloadPane();
    m_makingPane = previous;
}

const MainWindowContent& MainWindowContent::whole() const {
    const_cast<MainWindowContent*>(this)->finishBuilding();
    return *this;
}

void MainWindowContent::openSettings() {
    if (settingsOpener) {
        settingsOpener();
    }
}

QWidget* MainWindowContent::workspace() const {
    return whole().m_workspace;
}

WorkspacePane* MainWindowContent::currentPane() const {
    return qobject_cast<WorkspacePane*>(whole().m_workspace->currentWidget());
}

QWidget* MainWindowContent::errorAlert() const {
    return m_sheets;
}

QLabel* MainWindowContent::errorMessageLabel() const {
    auto* dialog = qobject_cast<views::ConfirmationDialog*>(m_dialog);
    return dialog && m_shown == Presentation::error ? dialog->messageLabel() : nullptr;
}

QPushButton* MainWindowContent::errorDismissButton() const {
    auto* dialog = qobject_cast<views::ConfirmationDialog*>(m_dialog);
    return dialog && m_shown == Presentation::error ? dialog->defaultButton() : nullptr;
}

QLabel* MainWindowContent::statusMessageLabel() const {
    return m_statusArea->messageLabel();
}

QLabel* MainWindowContent::branchLabel() const {
    return m_statusArea->branchLabel();
}

WorkspacePane* MainWindowContent::makePane(WorkspacePaneKind kind) {
    // The sidebar's place in the pane; the tab's one sidebar moves into the pane shown.
    auto* sidebar = new QWidget;
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    std::vector<QWidget*> columns;
    switch (kind) {
        case WorkspacePaneKind::welcome:
            columns = {m_welcome};
            break;
        case WorkspacePaneKind::fileStatus:
            columns = {m_fileStatusPage, m_diffPane};
            break;
        case WorkspacePaneKind::conflicts:
            columns = {m_conflictView};
            break;
        case WorkspacePaneKind::history:
            columns = {new views::HistoryView(m_store)};
            break;
        case WorkspacePaneKind::remotes:
            columns = {new views::RemoteView(m_store)};
            break;
        case WorkspacePaneKind::tags:
            columns = {new views::TagView(m_store)};
            break;
        case WorkspacePaneKind::stashes:
            columns = {new views::StashView(m_store)};
            break;
        case WorkspacePaneKind::secondaryPages:
            m_secondaryPages = new QStackedWidget;
            columns = {m_secondaryPages};
            break;
    }
    auto* pane = new WorkspacePane(kind, sidebar, columns, m_workspace);
    // While the sync panel shows, the pages beneath take no input.
    pane->setEnabled(!m_store.syncDialogRequest());
    m_workspace->addWidget(pane);
    // A page built while the sync panel shows goes beneath it, not over it.
    m_syncPanel->raise();
    m_panes[kind] = pane;
    // Also while the steps run: a page asked for then is made ahead of them, and a divider the
    // user drags in it must be kept from the start.
    emit paneAdded();
    return pane;
}

void MainWindowContent::showSecondaryPage(WorkspaceSection section) {
    QWidget*& page = m_secondaryPageOf[section];
    if (!page) {
        switch (section) {
            case WorkspaceSection::worktrees:
                page = new views::WorktreeView(m_store);
                break;
            case WorkspaceSection::lfs:
                page = new views::LfsView(m_store);
                break;
            case WorkspaceSection::submodules: {
                auto* submodules = new views::SubmoduleView(m_store);
                submodules->presentSheet = [this](QWidget* sheet) { m_sheets->present(sheet); };
                page = submodules;
                break;
            }
            case WorkspaceSection::reflog:
                page = new views::ReflogView(m_store);
                break;
            default:
                // The other sections have panes of their own.
                return;
        }
        m_secondaryPages->addWidget(page);
    }
    m_secondaryPages->setCurrentWidget(page);
}

void MainWindowContent::reloadPane() {
    const WorkspacePaneKind kind = workspacePaneFor(m_store.repositoryInfo().has_value(),
                                                    sectionRawValue(m_store.workspaceSection()));
    const auto found = m_panes.find(kind);
    // The welcome and the file status and conflict pages are built in steps; the pane shows
    // once its step ran.
    const bool builtInSteps = kind == WorkspacePaneKind::welcome ||
                              kind == WorkspacePaneKind::fileStatus ||
                              kind == WorkspacePaneKind::conflicts;
    if (found == m_panes.end() && !isBuilt() && builtInSteps) {
        return;
    }
    if (found == m_panes.end() && !m_makingPane) {
        // The other pages make themselves with their pane, in a turn of their own: the choice
        // that asked for the page returns first, so that the page's reads have begun, and the
        // window answers between making the page and painting it. It goes ahead of the steps
        // left: a page chosen while they run does not wait behind pages nobody asked for.
        m_paneTimer.start();
        if (m_buildStepTimer.isActive()) {
            m_buildStepTimer.start();
        }
        return;
    }
    WorkspacePane* previous = qobject_cast<WorkspacePane*>(m_workspace->currentWidget());
    WorkspacePane* pane = found == m_panes.end() ? makePane(kind) : found->second;
    // A History page shows at once, with its loading state while git reads its first rows: laid
    // out and painted beside git's walk rather than after it, the rows then only paint the table.
    if (kind == WorkspacePaneKind::secondaryPages) {
        showSecondaryPage(m_store.workspaceSection());
    }
    if (m_sidebar->parentWidget() != pane->widget(0)) {
        pane->widget(0)->layout()->addWidget(m_sidebar);
        m_sidebar->show();
    }
    if (previous == pane) {
        return;
    }
    if (previous) {
        m_paneStates.insert(previous->layoutKey(), previous->saveState());
    }
    const auto saved = m_paneStates.constFind(pane->layoutKey());
    if (saved != m_paneStates.constEnd()) {
        pane->restoreState(*saved);
    }
    m_workspace->setCurrentWidget(pane);
    m_syncPanel->raise();
}

void MainWindowContent::reloadToolbar() {
    RepositoryToolbarState state;
    state.hasRepository = m_store.repositoryInfo().has_value();
    state.isMutating = m_store.isMutating();
    state.isRefreshing = m_store.isRefreshing();
    state.isOpening = m_store.isOpening();
    state.showsHistory = m_store.workspaceSection() == WorkspaceSection::history;
    state.selectedCommitOID = m_store.selectedCommitOID();
    m_toolbar->setState(state);
}

void MainWindowContent::reloadWelcome() {
    if (!m_welcome) {
        return;
    }
    RepositoryWelcomeView::Input input;
    input.gitRuntimeState = m_store.detectedGitRuntimeState();
    input.gitExecutable = m_store.gitExecutable();
    // An open repository's pages take the welcome's place once they are built; until then the
    // welcome goes on saying it opens, rather than showing the library for a moment and making
    // its rows.
    const std::optional<bindings::RepositoryInfo>& open = m_store.repositoryInfo();
    input.isOpeningRepository = m_store.isOpening() || open.has_value();
    input.openingRepositoryPath = m_store.openingRepositoryPath();
    if (!input.openingRepositoryPath && open) {
        input.openingRepositoryPath = QString::fromStdString(open->rootPath);
    }
    m_welcome->setInput(input);
}

MainWindowContent::Presentation MainWindowContent::wantedPresentation() const {
    // Only the tab in front presents; a tab brought back shows again what its store asks for.
    if (!m_store.isTabVisible()) {
        return Presentation::none;
    }
    if (m_store.presentedError()) {
        return Presentation::error;
    }
    if (m_store.setAsideFilesNotice()) {
        return Presentation::setAsideFilesNotice;
    }
    if (m_store.isIndexRepairConfirmationPresented()) {
        return Presentation::indexRepair;
    }
    if (m_store.isRepositoryQuickSwitchPresented()) {
        return Presentation::quickSwitch;
    }
    if (m_store.isCommandPalettePresented()) {
        return Presentation::commandPalette;
    }
    if (m_store.branchEditorRequest()) {
        return Presentation::branchEditor;
    }
    if (m_store.remoteEditorRequest()) {
        return Presentation::remoteEditor;
    }
    if (m_store.externalToolLaunchRequest()) {
        return Presentation::externalToolLaunch;
    }
    if (m_store.repositorySetupRequest()) {
        return Presentation::repositorySetup;
    }
    if (m_store.stashCreateRequest()) {
        return Presentation::stashCreate;
    }
    if (m_store.stashBranchRequest()) {
        return Presentation::stashBranch;
    }
    if (m_store.isSubmoduleAddPresented()) {
        return Presentation::submoduleAdd;
    }
    if (m_store.submoduleDetailsRequest()) {
        return Presentation::submoduleDetails;
    }
    if (m_store.tagCreateRequest()) {
        return Presentation::tagCreate;
    }
    if (m_store.tagRemoteRequest()) {
        return Presentation::tagRemote;
    }
    return Presentation::none;
}

QString MainWindowContent::presentationIdentity(Presentation presentation) const {
    switch (presentation) {
        case Presentation::error:
            // A new error, or new offers with it, replace the alert shown.
            return m_store.presentedErrorTitle().value_or(QString()) + QChar(u'\n') +
                   *m_store.presentedError() + QChar(m_store.canRepairGitIndex() ? u'1' : u'0') +
                   QChar(m_store.canRestartFsmonitor() ? u'1' : u'0');
        case Presentation::setAsideFilesNotice:
            return *m_store.setAsideFilesNotice();
        case Presentation::branchEditor:
            return m_store.branchEditorRequest()->id;
        case Presentation::remoteEditor:
            return m_store.remoteEditorRequest()->id;
        case Presentation::externalToolLaunch:
            return m_store.externalToolLaunchRequest()->id;
        case Presentation::repositorySetup:
            return m_store.repositorySetupRequest()->id;
        case Presentation::stashCreate:
            return m_store.stashCreateRequest()->id;
        case Presentation::stashBranch:
            return m_store.stashBranchRequest()->id;
        case Presentation::submoduleDetails:
            return m_store.submoduleDetailsRequest()->id;
        case Presentation::tagCreate:
            return m_store.tagCreateRequest()->id;
        case Presentation::tagRemote:
            return m_store.tagRemoteRequest()->id;
        default:
            return {};
    }
}

QWidget* MainWindowContent::makeDialog(Presentation presentation) {
    store::RepositoryStore& store = m_store;
    auto generation = [&store] { return store.repositoryGeneration(); };
    switch (presentation) {
        case Presentation::error: {
            views::ErrorAlertInput input{store.presentedError(), store.canRepairGitIndex(),
                                         store.canRestartFsmonitor()};
            input.title = store.presentedErrorTitle();
            // The alert's offers only ask: the repair or restart starts from its own dialog.
            views::ErrorAlertActions actions{[&store] { store.requestIndexRepair(); },
                                             [&store] { store.requestFsmonitorRestart(); },
                                             [&store] {
                                                 if (store.presentedError()) {
                                                     store.dismissPresentedError();
                                                 }
                                             }};
            return new views::ConfirmationDialog(views::errorAlert(input, std::move(actions)));
        }
        case Presentation::setAsideFilesNotice:
            return new views::ConfirmationDialog(views::setAsideFilesNotice(
                *store.setAsideFilesNotice(),
                [&store] { store.assignSetAsideFilesNotice(std::nullopt); }));
        case Presentation::indexRepair:
            return new views::ConfirmationDialog(
                views::indexRepairDialog(
                    [&store] { store.confirmIndexRepair(); },
                    [&store] { store.assignIsIndexRepairConfirmationPresented(false); }),
                generation);
        case Presentation::quickSwitch:
        case Presentation::commandPalette:
        case Presentation::repositorySetup:
            // Sheets of their own (makeSheet).
            break;
        case Presentation::branchEditor:
            return new views::BranchEditorView(store, *store.branchEditorRequest());
        case Presentation::remoteEditor:
            return new views::RemoteEditorView(store, *store.remoteEditorRequest());
        case Presentation::externalToolLaunch:
            return new views::ExternalToolLaunchView(store, *store.externalToolLaunchRequest(),
                                                     [this] { openSettings(); });
        case Presentation::stashCreate:
            return new views::StashCreateView(store, *store.stashCreateRequest());
        case Presentation::stashBranch:
            return new views::StashBranchView(store, *store.stashBranchRequest());
        case Presentation::submoduleAdd:
            return new views::SubmoduleAddView(store);
        case Presentation::submoduleDetails:
            return new views::SubmoduleDetailsView(store, *store.submoduleDetailsRequest());
        case Presentation::tagCreate:
            return new views::TagCreateView(store, *store.tagCreateRequest());
        case Presentation::tagRemote:
            return new views::TagRemoteOperationView(store, *store.tagRemoteRequest());
        case Presentation::none:
            break;
    }
    return nullptr;
}

QWidget* MainWindowContent::makeSheet(Presentation presentation) {
    switch (presentation) {
        case Presentation::quickSwitch: {
            return new views::RepositoryQuickSwitchSheet(m_store, isShownInWindow);
        }
        case Presentation::commandPalette:
            return new views::CommandPaletteView(m_store);
        case Presentation::repositorySetup:
            return new views::RepositorySetupView(m_store, *m_store.repositorySetupRequest());
        default:
            return nullptr;
    }
}

void MainWindowContent::reloadSheets() {
    const Presentation wanted = wantedPresentation();
    const QString identity = presentationIdentity(wanted);
    if ((m_dialog || m_sheet) && wanted == m_shown && identity == m_shownIdentity) {
        return;
    }
    if (wanted == Presentation::none) {
        // The host may show a sheet of the status views by now: only this one's own goes.
        if ((m_dialog && m_sheets->sheet() == m_dialog) ||
            (m_sheet && m_sheets->sheet() == m_sheet)) {
            m_sheets->dismiss();
        }
        m_shown = Presentation::none;
        m_shownIdentity.clear();
        return;
    }
    // A sheet shown from the bar (cloning before it exists, say) gives way to the store's.
    m_shown = wanted;
    m_shownIdentity = identity;
    if (QWidget* sheet = makeSheet(wanted)) {
        m_dialog = nullptr;
        m_sheet = sheet;
        m_sheets->present(sheet);
        return;
    }
    m_sheet = nullptr;
    m_dialog = makeDialog(wanted);
    if (auto* dialog = qobject_cast<views::ConfirmationDialog*>(m_dialog)) {
        dialog->setMutationRunning(m_store.isMutating());
    }
    m_sheets->present(m_dialog);
}

void MainWindowContent::reloadSyncPanel() {
    const std::optional<store::SyncDialogRequest>& request = m_store.syncDialogRequest();
    // While the sync panel shows, the pages beneath take no input.
    for (const auto& entry : m_panes) {
        WorkspacePane* pane = entry.second;
        pane->setEnabled(!request);
    }
    if (!request) {
        m_syncPanel->dismiss();
        return;
    }
    if (m_syncPanel->sheet() && m_syncPanelRequestID == request->id) {
        return;
    }
    auto* panel = new views::SyncOperationView(m_store, *request);
    m_syncPanelRequestID = request->id;
    m_syncPanel->present(panel);
}

void MainWindowContent::reloadStatus() {
    StatusAreaState state;
    state.statusMessage = m_store.statusMessage();
    // The bar shows the branch and whether anything changed; it gets the snapshot without its
    // list of files but one, as copying a large tree's files on every status change would stall
    // the window.
    if (const std::shared_ptr<const bindings::StatusSnapshot>& shown = m_store.snapshot()) {
        bindings::StatusSnapshot summary{shown->branchName,
                                         shown->headOid,
                                         shown->upstream,
                                         shown->ahead,
                                         shown->behind,
                                         {},
                                         shown->isFsmonitorDegraded};
        if (!shown->files.empty()) {
            summary.files.push_back(shown->files.front());
        }
        state.snapshot = std::move(summary);
    }
    // Only a failure of the repository colours the dot: a notice (a message with a title of its
    // own, as when no terminal starts) tells of something else. A failed open stays a failure
    // once its alert is dismissed: the dot never calls it clean.
    state.hasPresentedError =
        (m_store.presentedError().has_value() && !m_store.presentedErrorTitle().has_value()) ||
        (!state.snapshot && state.statusMessage == LocalizedText::statusUnableToOpenRepository());
    state.isMutating = m_store.isMutating();
    state.diagnosticsActivity = m_store.diagnosticsActivity();
    state.showsMutationProgressChip = m_store.showsMutationProgressChip();
    m_shownActivity = state.diagnosticsActivity;
    m_shownChip = state.showsMutationProgressChip;
    state.isSandboxed = store::isSandboxed();
    state.fsmonitorRestartSupported = views::fsmonitorRestartSupported();
    m_statusArea->setState(state);
}

void MainWindowContent::reloadProgressChip() {
    const bool shows = m_store.showsMutationProgressChip();
    const bool stoppable = m_store.isExternalToolRunning();
    if (shows && (m_progressChip->isHidden() ||
                  m_progressChip->messageLabel()->text() != m_store.statusMessage() ||
                  m_progressChip->stopButton()->isHidden() == stoppable)) {
        m_progressChip->setMessage(m_store.statusMessage());
        m_progressChip->setStoppable(stoppable);
        placeProgressChip();
        m_progressChip->raise();
    }
    m_progressChip->setVisible(shows);
}

void MainWindowContent::placeProgressChip() {
    constexpr int inset = 12;
    m_progressChip->adjustSize();
    const QSize size =
        m_progressChip->sizeHint().boundedTo(m_workspace->size() - QSize(2 * inset, 2 * inset));
    m_progressChip->setGeometry(m_workspace->width() - inset - size.width(),
                                m_workspace->height() - inset - size.height(), size.width(),
                                size.height());
}

void MainWindowContent::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MainWindowContent::dropEvent(QDropEvent* event) {
    // The store takes the first dropped folder; files alone are refused.
    if (event->mimeData()->hasUrls() && m_store.openDroppedRepository(event->mimeData()->urls())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

bool MainWindowContent::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_workspace && event->type() == QEvent::Resize) {
        placeProgressChip();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane::shell
