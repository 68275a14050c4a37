#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "bindings/app_generated.h"
#include "client/change_list_item.h"
#include "client/git_client.h"
#include "monitor/repository_change_monitor.h"
#include "store/change_list.h"
#include "store/refresh_scope.h"

namespace corvane::store {

using client::ChangeArea;
using client::ChangeListItem;

// The page a repository tab shows.
enum class WorkspaceSection { fileStatus, conflicts };

// The published properties of the store: every write of one runs the property's change effect
// and then emits `changed` with its name.
enum class StoreProperty {
    repositoryInfo,
    snapshot,
    operationState,
    isOpening,
    openingRepositoryPath,
    isRefreshing,
    isMutating,
    statusMessage,
    presentedError,
    selectedItemIDs,
    selectedItem,
    workspaceSection,
    fileStatusFilter,
    hidesUntrackedFiles,
    isTabVisible,
    isWindowVisible,
    isApplicationActive,
    isAutomaticRefreshEnabled,
};

// The live model of one repository tab. Everything runs on the main thread; the repository work
// is done by the tab's GitClient and awaited by tasks that drop stale results by generation.
class RepositoryStore : public QObject {
    Q_OBJECT

  public:
    explicit RepositoryStore(client::GitClient::Options clientOptions, QObject* parent = nullptr);
    ~RepositoryStore() override;

    // Published state.
    const std::optional<bindings::RepositoryInfo>& repositoryInfo() const { return m_repositoryInfo; }
    const std::optional<bindings::StatusSnapshot>& snapshot() const { return m_snapshot; }
    const std::optional<bindings::OperationState>& operationState() const { return m_operationState; }
    bool isOpening() const { return m_isOpening; }
    const std::optional<QString>& openingRepositoryPath() const { return m_openingRepositoryPath; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isMutating() const { return m_isMutating; }
    const QString& statusMessage() const { return m_statusMessage; }
    const std::optional<QString>& presentedError() const { return m_presentedError; }
    const QSet<QString>& selectedItemIDs() const { return m_selectedItemIDs; }
    const std::optional<ChangeListItem>& selectedItem() const { return m_selectedItem; }
    WorkspaceSection workspaceSection() const { return m_workspaceSection; }
    const QString& fileStatusFilter() const { return m_fileStatusFilter; }
    bool hidesUntrackedFiles() const { return m_hidesUntrackedFiles; }
    bool isTabVisible() const { return m_isTabVisible; }
    bool isWindowVisible() const { return m_isWindowVisible; }
    bool isApplicationActive() const { return m_isApplicationActive; }
    bool isAutomaticRefreshEnabled() const { return m_isAutomaticRefreshEnabled; }

    // Plain state the views and tests may read.
    std::int64_t repositoryGeneration() const { return m_repositoryGeneration; }
    bool isRefreshInFlight() const { return m_isRefreshInFlight; }
    RepositoryRefreshScope pendingRefreshScope() const { return m_pendingRefreshScope; }
    bool isShutdown() const { return m_isShutdown; }
    client::GitClient& gitClient() { return *m_client; }
    // The open repository's file-system monitor; absent while nothing is open.
    monitor::RepositoryChangeMonitor* changeMonitor() const { return m_changeMonitor.get(); }
    // Applies to the monitors of repositories opened afterwards.
    void setChangeMonitorOptions(monitor::ChangeMonitorOptions options) {
        m_changeMonitorOptions = std::move(options);
    }

    // Opening and closing.
    void openRepository(const QString& path);
    void shutdown();
    void cancelAllTasks();
    void dismissPresentedError();

    // The refresh cycle.
    void requestRefresh(bool quiet, RepositoryRefreshScope scope, bool requiresVisibleWindow);
    void setTabVisible(bool visible);
    void setWindowVisible(bool visible);
    void setApplicationActive(bool active);

    // Mutation bookkeeping.
    std::int64_t beginMutation(const QString& statusText);
    void finishMutation(std::int64_t generation);

    // The change list and its selection.
    const ChangeLists& changeItems();
    const ChangeLists& visibleChangeItems();
    bool matchesFileStatusFilter(const ChangeListItem& item) const;
    std::vector<ChangeListItem> selectedChangeItems();
    void applySnapshotToSelection(const bindings::StatusSnapshot& snapshot,
                                  const std::optional<std::vector<ChangeListItem>>& preferred);
    void selectChangeItems(const std::vector<ChangeListItem>& items,
                           const std::optional<ChangeListItem>& focus);
    void reconcileSelectionWithVisibleItems();
    void setFileStatusFilter(const QString& filter);
    void setHidesUntrackedFiles(bool hides);

    // Whole-file staging.
    void stageChangeItems(const std::vector<ChangeListItem>& items);
    void unstageChangeItems(const std::vector<ChangeListItem>& items);
    // The stage or unstage button of a list: moves the selected rows of that list's area.
    void toggleStagingOfSelection(ChangeArea area);

    // Errors.
    void presentError(const std::exception_ptr& error);

    static QString snapshotSummaryText(const bindings::StatusSnapshot& snapshot);

  signals:
    void changed(corvane::store::StoreProperty property);

  private:
    template <class T>
    void assign(T& field, T value, StoreProperty property);
    template <class T>
    void assignIfDifferent(T& field, T value, StoreProperty property);
    void didChange(StoreProperty property);

    QCoro::Task<> runOpenRepository(std::int64_t generation, QString path,
                                    client::CancellationToken token);
    QCoro::Task<> runRefresh(std::int64_t generation, RepositoryRefreshScope scope, bool quiet,
                             client::CancellationToken token,
                             QPointer<monitor::RepositoryChangeMonitor> monitor);
    QCoro::Task<> runStatusMutation(std::int64_t generation, std::vector<ChangeListItem> items,
                                    ChangeArea target);
    void applyRefreshResult(std::int64_t generation, const client::RepositoryRefreshResult& result,
                            RepositoryRefreshScope scope);
    void handleRefreshFailure(std::int64_t generation, bool quiet, const std::exception_ptr& error);
    void finishRefresh(std::int64_t generation, QPointer<monitor::RepositoryChangeMonitor> monitor);
    QPointer<monitor::RepositoryChangeMonitor> beginOwnGitWork();
    void endOwnGitWork(QPointer<monitor::RepositoryChangeMonitor> monitor);
    void startChangeMonitor();
    void stopChangeMonitor();
    void handleRepositoryChange(RepositoryRefreshScope scope);
    void replayPendingRefresh();
    void syncOperationState(const std::optional<bindings::OperationState>& state);
    void resetRepositoryScopedState();
    void clearRepositoryResults();
    void cancelRepositoryTask();

    client::GitClient* m_client;

    std::optional<bindings::RepositoryInfo> m_repositoryInfo;
    std::optional<bindings::StatusSnapshot> m_snapshot;
    std::optional<bindings::OperationState> m_operationState;
    bool m_isOpening = false;
    std::optional<QString> m_openingRepositoryPath;
    bool m_isRefreshing = false;
    bool m_isMutating = false;
    QString m_statusMessage;
    std::optional<QString> m_presentedError;
    QSet<QString> m_selectedItemIDs;
    std::optional<ChangeListItem> m_selectedItem;
    WorkspaceSection m_workspaceSection = WorkspaceSection::fileStatus;
    QString m_fileStatusFilter;
    bool m_hidesUntrackedFiles = false;
    bool m_isTabVisible = true;
    bool m_isWindowVisible = true;
    bool m_isApplicationActive = true;
    bool m_isAutomaticRefreshEnabled = true;

    std::int64_t m_repositoryGeneration = 0;
    bool m_isRefreshInFlight = false;
    RepositoryRefreshScope m_pendingRefreshScope;
    bool m_pendingRefreshShowsProgress = false;
    bool m_pendingRefreshAllowsOccludedWindow = false;
    std::optional<client::CancellationToken> m_repositoryTask;
    bool m_isShutdown = false;
    // An open asked for while git writes waits for the write to end instead of orphaning it.
    std::optional<QString> m_deferredOpenPath;
    std::uint64_t m_workingDiffInputRevision = 0;
    std::optional<ChangeLists> m_cachedChangeItems;
    std::optional<ChangeLists> m_cachedVisibleChangeItems;
    std::unique_ptr<monitor::RepositoryChangeMonitor> m_changeMonitor;
    monitor::ChangeMonitorOptions m_changeMonitorOptions;
    int m_ownGitWorkInFlight = 0;
};

}  // namespace corvane::store
