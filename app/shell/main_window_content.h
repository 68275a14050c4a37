#pragma once

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "shell/workspace_panes.h"
#include "store/repository_store.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace corvane::views {
class RepositorySidebarScene;
class RepositorySidebarView;
class ConflictView;
class DiffPane;
class FileStatusPage;
class OperationBannerView;
class StatusSheets;
}  // namespace corvane::views

namespace corvane::views {
class AdvancedRepositoryDialogs;
class ConfirmationDialog;
class FileInspectionWindowPresenter;
class TabSheetHost;
}  // namespace corvane::views

namespace corvane::shell {

class OperationProgressChip;
class RepositoryToolbar;
class RepositoryWelcomeView;
class StatusArea;

// What one repository tab shows, top to bottom: the action bar, the workspace (the welcome pane
// without a repository, else the pane of the store's section) and the status area; and over the
// tab's own content only, the sheets and dialogs the tab's store asks for.
//
// The bars, the status area and the sheets are there from the start; the pages of the workspace
// are built one at a time over the turns of the event loop while the content is shown, so that
// the window shows and the repository's open goes on meanwhile. Asking for a page, a pane or the
// workspace builds the rest at once.
class MainWindowContent : public QWidget {
    Q_OBJECT

  public:
    // The sidebar keeps its filter, expansion and collapsed rows in `sidebarScene`, which the
    // window shares among its tabs; without one they live as long as this content.
    // How the library's rows learn that some window shows their repository; the windows set it.
    static void setShownInWindowCheck(std::function<bool(const QString&)> check);

    explicit MainWindowContent(store::RepositoryStore& store,
                               views::RepositorySidebarScene* sidebarScene = nullptr,
                               QWidget* parent = nullptr);

    store::RepositoryStore& store() const { return m_store; }
    RepositoryToolbar* toolbar() const { return m_toolbar; }
    views::RepositorySidebarView* sidebar() const { return m_sidebar; }
    views::FileStatusPage* fileStatusPage() const { return whole().m_fileStatusPage; }
    RepositoryWelcomeView* welcomeView() const { return whole().m_welcome; }
    views::ConflictView* conflictView() const { return whole().m_conflictView; }
    views::OperationBannerView* operationBanner() const { return m_operationBanner; }
    views::StatusSheets* statusSheets() const { return m_statusSheets; }
    views::DiffPane* diffPane() const { return whole().m_diffPane; }
    StatusArea* statusArea() const { return m_statusArea; }
    views::TabSheetHost* sheets() const { return m_sheets; }
    // The host of the sheets that several places ask for through the store (undo/redo, worktree
    // sheets); a sheet is added to it as one more presentation.
    views::AdvancedRepositoryDialogs* advancedDialogs() const { return m_advancedDialogs; }
    // The host of the embedded sync panel over the workspace.
    views::TabSheetHost* syncPanel() const { return m_syncPanel; }
    // Over the workspace's bottom trailing corner while a write runs that no sheet reports.
    OperationProgressChip* progressChip() const { return m_progressChip; }
    QWidget* workspace() const;
    // The pane shown now.
    WorkspacePane* currentPane() const;
    // The tab's sheet host: visible while a sheet is shown.
    QWidget* errorAlert() const;
    QLabel* errorMessageLabel() const;
    QPushButton* errorDismissButton() const;
    QLabel* statusMessageLabel() const;
    QLabel* branchLabel() const;
    // Shows the application's settings window, as the bar's Settings does.
    void openSettings();
    std::function<void()> settingsOpener;
    bool isBuilt() const { return m_buildSteps.empty(); }
    // Builds the pages not built yet, now.
    void finishBuilding();

  signals:
    // Every page and pane is built.
    void built();
    // A pane was made, on its first showing.
    void paneAdded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Folders dropped on the tab open there; no highlight is drawn while they hover.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The presentations the store can ask for, in the order one wins over another.
    enum class Presentation {
        none,
        error,
        setAsideFilesNotice,
        indexRepair,
        quickSwitch,
        commandPalette,
        branchEditor,
        remoteEditor,
        externalToolLaunch,
        repositorySetup,
        stashCreate,
        stashBranch,
        submoduleAdd,
        submoduleDetails,
        tagCreate,
        tagRemote,
    };

    // This content with every page built.
    const MainWindowContent& whole() const;
    // The next step runs once the event loop has served what is waiting, while the content is
    // shown.
    void scheduleBuildStep();
    // Once the open's status is shown: the History page is made a moment later.
    void scheduleHistoryAhead();
    void buildNextStep();
    // Makes the pane of the section shown, which reloadPane left to a turn of its own.
    void makeWantedPane();
    void reloadPane();
    WorkspacePane* makePane(WorkspacePaneKind kind);
    // Worktrees, submodules, Git LFS and the reflog share one pane; each page is made when its
    // section is first shown.
    void showSecondaryPage(store::WorkspaceSection section);
    void reloadToolbar();
    void reloadStatus();
    void reloadWelcome();
    void reloadSheets();
    void reloadSyncPanel();
    void reloadProgressChip();
    void placeProgressChip();
    Presentation wantedPresentation() const;
    QString presentationIdentity(Presentation presentation) const;
    QWidget* makeDialog(Presentation presentation);
    // The presentations shown by a sheet of their own rather than a confirmation dialog.
    QWidget* makeSheet(Presentation presentation);

    store::RepositoryStore& m_store;
    std::deque<std::function<void()>> m_buildSteps;
    // While the window on screen still builds its pages, the reads an open begins once its
    // status is in wait: begun beside the steps, their git and workers took the processors from
    // the steps that show that status.
    std::optional<store::RepositoryStore::OpenReadsHold> m_openReadsHold;
    QTimer m_buildStepTimer;
    QTimer m_paneTimer;
    bool m_makingPane = false;
    QTimer m_historyAhead;
    bool m_historyAheadScheduled = false;
    RepositoryToolbar* m_toolbar = nullptr;
    views::RepositorySidebarView* m_sidebar = nullptr;
    QStackedWidget* m_workspace = nullptr;
    std::map<WorkspacePaneKind, WorkspacePane*> m_panes;
    QStackedWidget* m_secondaryPages = nullptr;
    std::map<store::WorkspaceSection, QWidget*> m_secondaryPageOf;
    // Divider positions of the panes by layout key, so that panes sharing a key share them.
    QHash<QString, QByteArray> m_paneStates;
    views::FileStatusPage* m_fileStatusPage = nullptr;
    RepositoryWelcomeView* m_welcome = nullptr;
    views::DiffPane* m_diffPane = nullptr;
    views::OperationBannerView* m_operationBanner = nullptr;
    views::ConflictView* m_conflictView = nullptr;
    views::StatusSheets* m_statusSheets = nullptr;
    StatusArea* m_statusArea = nullptr;
    views::TabSheetHost* m_sheets = nullptr;
    views::TabSheetHost* m_syncPanel = nullptr;
    views::AdvancedRepositoryDialogs* m_advancedDialogs = nullptr;
    views::FileInspectionWindowPresenter* m_inspectionWindows = nullptr;
    OperationProgressChip* m_progressChip = nullptr;
    // What the status area shows of the store's activity.
    bool m_shownActivity = false;
    bool m_shownChip = false;
    // The sheet shown for the store's presentation: a question, or a sheet of its own.
    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_sheet;
    Presentation m_shown = Presentation::none;
    QString m_shownIdentity;
    QString m_syncPanelRequestID;
};

}  // namespace corvane::shell
