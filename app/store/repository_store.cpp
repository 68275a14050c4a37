#include "store/repository_store.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <utility>

#include "monitor/repository_activity_monitor.h"
#include "store/text_search.h"
#include "text/localized_text.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

RepositoryStore::RepositoryStore(client::GitClient::Options clientOptions, QObject* parent)
    : QObject(parent), m_client(new client::GitClient(std::move(clientOptions), this)) {
    monitor::RepositoryActivityMonitor::shared().registerStore(this);
}

RepositoryStore::~RepositoryStore() {
    shutdown();
}

// The change effect runs before the views hear of the change: Qt's signals reach them at once,
// and they must never read state derived from the old value.
template <class T>
void RepositoryStore::assign(T& field, T value, StoreProperty property) {
    field = std::move(value);
    didChange(property);
    emit changed(property);
}

template <class T>
void RepositoryStore::assignIfDifferent(T& field, T value, StoreProperty property) {
    if (!(field == value)) {
        assign(field, std::move(value), property);
    }
}

void RepositoryStore::didChange(StoreProperty property) {
    switch (property) {
    case StoreProperty::snapshot:
        m_cachedChangeItems.reset();
        m_cachedVisibleChangeItems.reset();
        break;
    case StoreProperty::fileStatusFilter:
    case StoreProperty::hidesUntrackedFiles:
        m_cachedVisibleChangeItems.reset();
        break;
    case StoreProperty::isMutating:
        monitor::RepositoryActivityMonitor::shared().runIdleHandlersIfIdle();
        break;
    default:
        break;
    }
}

// Opening and closing

void RepositoryStore::openRepository(const QString& path) {
    if (m_isShutdown) {
        return;
    }
    if (m_isMutating) {
        m_deferredOpenPath = path;
        return;
    }
    cancelRepositoryTask();
    const std::int64_t generation = ++m_repositoryGeneration;
    assign(m_isOpening, true, StoreProperty::isOpening);
    assign(m_openingRepositoryPath, std::optional<QString>(path),
           StoreProperty::openingRepositoryPath);
    m_isRefreshInFlight = false;
    assignIfDifferent(m_isRefreshing, false, StoreProperty::isRefreshing);
    assign(m_presentedError, std::optional<QString>(), StoreProperty::presentedError);
    assign(m_statusMessage, LocalizedText::statusOpeningRepository(), StoreProperty::statusMessage);
    CancellationToken token;
    m_repositoryTask = token;
    runOpenRepository(generation, path, token);
}

QCoro::Task<> RepositoryStore::runOpenRepository(std::int64_t generation, QString path,
                                                 CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    if (generation != m_repositoryGeneration || token.isCancelled()) {
        co_return;
    }
    resetRepositoryScopedState();
    stopChangeMonitor();
    m_client->closeRepository();
    std::optional<client::OpenRepositoryResult> opened;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::OpenRepositoryResult> opening = m_client->openRepository(path, token);
        opened = co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_repositoryGeneration) {
        co_return;
    }
    if (failure) {
        assign(m_isOpening, false, StoreProperty::isOpening);
        assign(m_openingRepositoryPath, std::optional<QString>(),
               StoreProperty::openingRepositoryPath);
        // The previous repository's session is closed already: its results must not stay on
        // screen as if they were this folder's.
        clearRepositoryResults();
        assign(m_statusMessage, LocalizedText::statusUnableToOpenRepository(),
               StoreProperty::statusMessage);
        presentError(failure);
        co_return;
    }
    assign(m_repositoryInfo, std::optional<bindings::RepositoryInfo>(opened->info),
           StoreProperty::repositoryInfo);
    assign(m_isOpening, false, StoreProperty::isOpening);
    assign(m_openingRepositoryPath, std::optional<QString>(), StoreProperty::openingRepositoryPath);
    startChangeMonitor();
    syncOperationState(opened->operationState);
    applySnapshotToSelection(opened->snapshot, std::nullopt);
    if (opened->operationState) {
        assign(m_workspaceSection, WorkspaceSection::conflicts, StoreProperty::workspaceSection);
        assign(m_statusMessage, LocalizedText::operationRequiresAttention(opened->operationState->kind),
               StoreProperty::statusMessage);
    } else {
        assign(m_statusMessage, snapshotSummaryText(opened->snapshot), StoreProperty::statusMessage);
    }
}

void RepositoryStore::resetRepositoryScopedState() {
    assignIfDifferent(m_selectedItemIDs, QSet<QString>(), StoreProperty::selectedItemIDs);
    assignIfDifferent(m_selectedItem, std::optional<ChangeListItem>(), StoreProperty::selectedItem);
    syncOperationState(std::nullopt);
}

void RepositoryStore::clearRepositoryResults() {
    assignIfDifferent(m_repositoryInfo, std::optional<bindings::RepositoryInfo>(),
                      StoreProperty::repositoryInfo);
    assignIfDifferent(m_snapshot, std::optional<bindings::StatusSnapshot>(),
                      StoreProperty::snapshot);
    assignIfDifferent(m_selectedItemIDs, QSet<QString>(), StoreProperty::selectedItemIDs);
    assignIfDifferent(m_selectedItem, std::optional<ChangeListItem>(), StoreProperty::selectedItem);
    syncOperationState(std::nullopt);
}

void RepositoryStore::syncOperationState(const std::optional<bindings::OperationState>& state) {
    assignIfDifferent(m_operationState, state, StoreProperty::operationState);
}

void RepositoryStore::cancelRepositoryTask() {
    if (m_repositoryTask) {
        m_repositoryTask->cancel();
        m_repositoryTask.reset();
    }
}

void RepositoryStore::shutdown() {
    if (m_isShutdown) {
        return;
    }
    m_isShutdown = true;
    m_deferredOpenPath.reset();
    cancelAllTasks();
    stopChangeMonitor();
    m_client->closeRepository();
}

void RepositoryStore::cancelAllTasks() {
    ++m_repositoryGeneration;
    if (m_changeMonitor) {
        m_changeMonitor->stop();
    }
    cancelRepositoryTask();
    m_pendingRefreshScope = RepositoryRefreshScope::none();
    m_pendingRefreshShowsProgress = false;
    m_pendingRefreshAllowsOccludedWindow = false;
    assignIfDifferent(m_isOpening, false, StoreProperty::isOpening);
    assignIfDifferent(m_openingRepositoryPath, std::optional<QString>(),
                      StoreProperty::openingRepositoryPath);
    m_isRefreshInFlight = false;
    assignIfDifferent(m_isRefreshing, false, StoreProperty::isRefreshing);
    assignIfDifferent(m_isMutating, false, StoreProperty::isMutating);
}

void RepositoryStore::dismissPresentedError() {
    assignIfDifferent(m_presentedError, std::optional<QString>(), StoreProperty::presentedError);
}

void RepositoryStore::presentError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const client::TaskCancelled&) {
        // A cancelled or overtaken task has nothing to tell the user.
        return;
    } catch (...) {
    }
    assign(m_presentedError, std::optional<QString>(client::userFacingErrorMessage(error)),
           StoreProperty::presentedError);
}

// The refresh cycle

void RepositoryStore::requestRefresh(bool quiet, RepositoryRefreshScope scope,
                                     bool requiresVisibleWindow) {
    if (!m_repositoryInfo || m_isOpening) {
        return;
    }
    if (!quiet) {
        ++m_workingDiffInputRevision;
    }
    const bool mayStart = m_isTabVisible && (m_isWindowVisible || !requiresVisibleWindow) &&
                          !m_isMutating && !m_isRefreshInFlight;
    if (!mayStart) {
        m_pendingRefreshScope |= scope;
        m_pendingRefreshShowsProgress |= !quiet;
        m_pendingRefreshAllowsOccludedWindow |= !requiresVisibleWindow;
        return;
    }
    const std::int64_t generation = ++m_repositoryGeneration;
    m_isRefreshInFlight = true;
    assignIfDifferent(m_isRefreshing, !quiet, StoreProperty::isRefreshing);
    if (!quiet) {
        assign(m_statusMessage, LocalizedText::statusRefreshing(), StoreProperty::statusMessage);
    }
    CancellationToken token;
    m_repositoryTask = token;
    runRefresh(generation, scope, quiet, token, beginOwnGitWork());
}

QCoro::Task<> RepositoryStore::runRefresh(std::int64_t generation, RepositoryRefreshScope scope,
                                          bool quiet, CancellationToken token,
                                          QPointer<monitor::RepositoryChangeMonitor> monitor) {
    QPointer<RepositoryStore> self(this);
    std::optional<client::RepositoryRefreshResult> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::RepositoryRefreshResult> reading = m_client->refresh(token);
        result = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (result) {
        applyRefreshResult(generation, *result, scope);
    } else {
        handleRefreshFailure(generation, quiet, failure);
    }
    finishRefresh(generation, monitor);
}

void RepositoryStore::applyRefreshResult(std::int64_t generation,
                                         const client::RepositoryRefreshResult& result,
                                         RepositoryRefreshScope) {
    if (generation != m_repositoryGeneration) {
        return;
    }
    syncOperationState(result.operationState);
    if (!m_snapshot || !(*m_snapshot == result.snapshot)) {
        applySnapshotToSelection(result.snapshot, selectedChangeItems());
    }
    const QString text = result.operationState
                             ? LocalizedText::operationRequiresAttention(result.operationState->kind)
                             : snapshotSummaryText(result.snapshot);
    assignIfDifferent(m_statusMessage, text, StoreProperty::statusMessage);
    m_isRefreshInFlight = false;
    assignIfDifferent(m_isRefreshing, false, StoreProperty::isRefreshing);
    replayPendingRefresh();
}

void RepositoryStore::handleRefreshFailure(std::int64_t generation, bool quiet,
                                           const std::exception_ptr& error) {
    if (generation != m_repositoryGeneration) {
        return;
    }
    assign(m_statusMessage, LocalizedText::statusRefreshFailed(), StoreProperty::statusMessage);
    if (!quiet) {
        presentError(error);
    }
    m_isRefreshInFlight = false;
    assignIfDifferent(m_isRefreshing, false, StoreProperty::isRefreshing);
    replayPendingRefresh();
}

void RepositoryStore::finishRefresh(std::int64_t generation,
                                    QPointer<monitor::RepositoryChangeMonitor> monitor) {
    endOwnGitWork(monitor);
    if (generation == m_repositoryGeneration) {
        m_isRefreshInFlight = false;
        assignIfDifferent(m_isRefreshing, false, StoreProperty::isRefreshing);
    }
}

// The index events of the store's own git work (its status reads, and the index writes of its
// staging edits, which read the status again) would only ask for the picture the store is
// reading already. A cancelled refresh may end while a mutation that overtook it still runs, so
// the monitor hears of the end only when the last of them ends.
QPointer<monitor::RepositoryChangeMonitor> RepositoryStore::beginOwnGitWork() {
    QPointer<monitor::RepositoryChangeMonitor> monitor(m_changeMonitor.get());
    if (monitor) {
        ++m_ownGitWorkInFlight;
        monitor->setStatusReadActive(true);
        monitor->setGitIndexSuppressionDeadline(std::nullopt);
    }
    return monitor;
}

// A monitor that was replaced meanwhile is gone, and the count belongs to its successor.
void RepositoryStore::endOwnGitWork(QPointer<monitor::RepositoryChangeMonitor> monitor) {
    if (!monitor || --m_ownGitWorkInFlight > 0) {
        return;
    }
    monitor->setStatusReadActive(false);
    monitor->setGitIndexSuppressionDeadline(monitor->now() + std::chrono::seconds(1));
}

void RepositoryStore::startChangeMonitor() {
    stopChangeMonitor();
    if (!m_repositoryInfo) {
        return;
    }
    QPointer<RepositoryStore> self(this);
    auto handler = [self](RepositoryRefreshScope scope) {
        if (scope.isEmpty() || !self) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, scope] {
                if (self) {
                    self->handleRepositoryChange(scope);
                }
            },
            Qt::QueuedConnection);
    };
    m_ownGitWorkInFlight = 0;
    m_changeMonitor = std::make_unique<monitor::RepositoryChangeMonitor>(
        m_repositoryInfo->rootPath, m_repositoryInfo->gitDirectory,
        m_repositoryInfo->commonDirectory, std::chrono::seconds(1), std::move(handler),
        m_changeMonitorOptions);
    m_changeMonitor->start();
}

void RepositoryStore::stopChangeMonitor() {
    if (m_changeMonitor) {
        m_changeMonitor->stop();
        m_changeMonitor.reset();
    }
}

void RepositoryStore::handleRepositoryChange(RepositoryRefreshScope scope) {
    if (scope.contains(RepositoryRefreshScope::workingTree())) {
        ++m_workingDiffInputRevision;
    }
    if (m_isTabVisible && m_isApplicationActive && m_isAutomaticRefreshEnabled) {
        requestRefresh(true, scope, true);
    } else {
        m_pendingRefreshScope |= scope;
    }
}

void RepositoryStore::replayPendingRefresh() {
    if (!m_isTabVisible || !(m_isWindowVisible || m_pendingRefreshAllowsOccludedWindow) ||
        m_pendingRefreshScope.isEmpty()) {
        return;
    }
    const RepositoryRefreshScope scope = std::exchange(m_pendingRefreshScope, {});
    const bool showsProgress = std::exchange(m_pendingRefreshShowsProgress, false);
    const bool allowsOccluded = std::exchange(m_pendingRefreshAllowsOccludedWindow, false);
    requestRefresh(!showsProgress, scope, !allowsOccluded);
}

void RepositoryStore::setTabVisible(bool visible) {
    if (m_isTabVisible == visible) {
        return;
    }
    assign(m_isTabVisible, visible, StoreProperty::isTabVisible);
    if (!visible) {
        return;
    }
    if (!m_pendingRefreshScope.isEmpty() &&
        (m_isAutomaticRefreshEnabled || m_pendingRefreshAllowsOccludedWindow)) {
        replayPendingRefresh();
    }
}

void RepositoryStore::setWindowVisible(bool visible) {
    if (m_isWindowVisible == visible) {
        return;
    }
    assign(m_isWindowVisible, visible, StoreProperty::isWindowVisible);
    if (!visible) {
        return;
    }
    if (m_isTabVisible && !m_pendingRefreshScope.isEmpty() &&
        (m_isAutomaticRefreshEnabled || m_pendingRefreshAllowsOccludedWindow)) {
        replayPendingRefresh();
    }
}

void RepositoryStore::setApplicationActive(bool active) {
    if (m_isApplicationActive == active) {
        return;
    }
    assign(m_isApplicationActive, active, StoreProperty::isApplicationActive);
    if (!active) {
        return;
    }
    if (m_isTabVisible && m_isAutomaticRefreshEnabled && !m_pendingRefreshScope.isEmpty()) {
        replayPendingRefresh();
    }
}

// Mutation bookkeeping

std::int64_t RepositoryStore::beginMutation(const QString& statusText) {
    cancelRepositoryTask();
    const std::int64_t generation = ++m_repositoryGeneration;
    m_isRefreshInFlight = false;
    assignIfDifferent(m_isRefreshing, false, StoreProperty::isRefreshing);
    assign(m_isMutating, true, StoreProperty::isMutating);
    assign(m_statusMessage, statusText, StoreProperty::statusMessage);
    return generation;
}

void RepositoryStore::finishMutation(std::int64_t generation) {
    if (generation != m_repositoryGeneration || !m_isMutating) {
        return;
    }
    assign(m_isMutating, false, StoreProperty::isMutating);
    if (m_deferredOpenPath) {
        // The open the user asked for while git wrote supersedes the refresh that was queued.
        openRepository(*std::exchange(m_deferredOpenPath, std::nullopt));
        return;
    }
    if (!m_isTabVisible) {
        return;
    }
    if (!m_isWindowVisible && !m_pendingRefreshAllowsOccludedWindow) {
        return;
    }
    replayPendingRefresh();
}

// The change list and its selection

const ChangeLists& RepositoryStore::changeItems() {
    if (!m_cachedChangeItems) {
        m_cachedChangeItems = buildChangeLists(m_snapshot ? &*m_snapshot : nullptr);
    }
    return *m_cachedChangeItems;
}

bool RepositoryStore::matchesFileStatusFilter(const ChangeListItem& item) const {
    if (m_hidesUntrackedFiles && item.change.kind == bindings::FileChangeKind::untracked) {
        return false;
    }
    const QString filter = m_fileStatusFilter.trimmed();
    if (filter.isEmpty()) {
        return true;
    }
    if (searchTextContains(QString::fromStdString(item.change.displayPath), filter)) {
        return true;
    }
    if (item.change.originalDisplayPath &&
        searchTextContains(QString::fromStdString(*item.change.originalDisplayPath), filter)) {
        return true;
    }
    return searchTextContains(item.statusTitle(), filter);
}

const ChangeLists& RepositoryStore::visibleChangeItems() {
    if (!m_cachedVisibleChangeItems) {
        const ChangeLists& all = changeItems();
        ChangeLists visible;
        for (const ChangeListItem& item : all.unstaged) {
            if (matchesFileStatusFilter(item)) {
                visible.unstaged.push_back(item);
            }
        }
        for (const ChangeListItem& item : all.staged) {
            if (matchesFileStatusFilter(item)) {
                visible.staged.push_back(item);
            }
        }
        m_cachedVisibleChangeItems = std::move(visible);
    }
    return *m_cachedVisibleChangeItems;
}

std::vector<ChangeListItem> RepositoryStore::selectedChangeItems() {
    std::vector<ChangeListItem> selected;
    const ChangeLists& visible = visibleChangeItems();
    for (const auto* list : {&visible.unstaged, &visible.staged}) {
        for (const ChangeListItem& item : *list) {
            if (m_selectedItemIDs.contains(item.id)) {
                selected.push_back(item);
            }
        }
    }
    return selected;
}

void RepositoryStore::applySnapshotToSelection(
    const bindings::StatusSnapshot& snapshot,
    const std::optional<std::vector<ChangeListItem>>& preferred) {
    const std::vector<ChangeListItem> previousSelection = selectedChangeItems();
    const std::optional<ChangeListItem> previousFocus = m_selectedItem;

    const bool headChanged = !m_snapshot || m_snapshot->headOid != snapshot.headOid ||
                             m_snapshot->branchName != snapshot.branchName;
    if (headChanged) {
        ++m_workingDiffInputRevision;
    }
    if (!m_snapshot || !(*m_snapshot == snapshot)) {
        assign(m_snapshot, std::optional<bindings::StatusSnapshot>(snapshot), StoreProperty::snapshot);
    }

    std::vector<ChangeListItem> visibleRows;
    for (ChangeListItem& row : rowsInFileOrder(snapshot)) {
        if (matchesFileStatusFilter(row)) {
            visibleRows.push_back(std::move(row));
        }
    }
    const auto findRow = [&](const ChangeListItem& wanted) -> const ChangeListItem* {
        for (const ChangeListItem& row : visibleRows) {
            if (row.id == wanted.id) {
                return &row;
            }
        }
        for (const ChangeListItem& row : visibleRows) {
            if (row.area == wanted.area && row.change.path == wanted.change.path) {
                return &row;
            }
        }
        return nullptr;
    };

    std::vector<ChangeListItem> kept;
    for (const ChangeListItem& wanted : preferred ? *preferred : previousSelection) {
        if (const ChangeListItem* row = findRow(wanted)) {
            kept.push_back(*row);
        }
    }

    std::optional<ChangeListItem> focus;
    if (previousFocus) {
        for (const ChangeListItem& row : kept) {
            if (row.id == previousFocus->id) {
                focus = row;
                break;
            }
        }
        if (!focus) {
            for (const ChangeListItem& row : kept) {
                if (row.change.path == previousFocus->change.path) {
                    focus = row;
                    break;
                }
            }
        }
    }
    if (!focus && !kept.empty()) {
        focus = kept.front();
    }
    if (!focus && kept.empty() && !visibleRows.empty()) {
        focus = visibleRows.front();
    }
    std::vector<ChangeListItem> selection = kept;
    if (selection.empty() && focus) {
        selection.push_back(*focus);
    }

    if (m_workspaceSection == WorkspaceSection::fileStatus) {
        selectChangeItems(selection, focus);
        return;
    }
    if (!(focus == m_selectedItem)) {
        ++m_workingDiffInputRevision;
    }
    QSet<QString> ids;
    for (const ChangeListItem& row : selection) {
        ids.insert(row.id);
    }
    assign(m_selectedItemIDs, std::move(ids), StoreProperty::selectedItemIDs);
    assign(m_selectedItem, focus, StoreProperty::selectedItem);
}

void RepositoryStore::selectChangeItems(const std::vector<ChangeListItem>& items,
                                        const std::optional<ChangeListItem>& focus) {
    std::vector<ChangeListItem> visible;
    QSet<QString> ids;
    for (const ChangeListItem& item : items) {
        if (matchesFileStatusFilter(item)) {
            visible.push_back(item);
            ids.insert(item.id);
        }
    }
    std::optional<ChangeListItem> newFocus;
    if (focus && ids.contains(focus->id)) {
        newFocus = focus;
    } else if (!visible.empty()) {
        newFocus = visible.front();
    }
    if (ids == m_selectedItemIDs && newFocus == m_selectedItem) {
        return;
    }
    assign(m_selectedItemIDs, std::move(ids), StoreProperty::selectedItemIDs);
    assign(m_selectedItem, newFocus, StoreProperty::selectedItem);
    // The working diff of the focus loads from here once the diff pane exists; until then a
    // changed input only marks the shown diff stale.
    ++m_workingDiffInputRevision;
}

void RepositoryStore::reconcileSelectionWithVisibleItems() {
    const ChangeLists& visible = visibleChangeItems();
    std::vector<ChangeListItem> all = visible.unstaged;
    all.insert(all.end(), visible.staged.begin(), visible.staged.end());
    const std::vector<ChangeListItem> kept = selectedChangeItems();
    if (static_cast<qsizetype>(kept.size()) == m_selectedItemIDs.size()) {
        return;
    }
    std::optional<ChangeListItem> focus;
    if (m_selectedItem) {
        for (const ChangeListItem& row : kept) {
            if (row.id == m_selectedItem->id) {
                focus = row;
            }
        }
    }
    if (!focus && !kept.empty()) {
        focus = kept.front();
    }
    if (!focus && !all.empty()) {
        focus = all.front();
    }
    std::vector<ChangeListItem> list = kept;
    if (list.empty() && focus) {
        list.push_back(*focus);
    }
    selectChangeItems(list, focus);
}

void RepositoryStore::setFileStatusFilter(const QString& filter) {
    assignIfDifferent(m_fileStatusFilter, filter, StoreProperty::fileStatusFilter);
    reconcileSelectionWithVisibleItems();
}

void RepositoryStore::setHidesUntrackedFiles(bool hides) {
    if (m_hidesUntrackedFiles == hides) {
        return;
    }
    assign(m_hidesUntrackedFiles, hides, StoreProperty::hidesUntrackedFiles);
    reconcileSelectionWithVisibleItems();
}

// Whole-file staging

void RepositoryStore::stageChangeItems(const std::vector<ChangeListItem>& items) {
    if (items.empty() || m_isMutating || !m_repositoryInfo || m_isOpening) {
        return;
    }
    const QString path = QString::fromStdString(items.front().change.displayPath);
    const std::int64_t generation = beginMutation(
        items.size() == 1 ? LocalizedText::statusStagingFile(path)
                          : LocalizedText::statusStagingFiles(static_cast<std::int64_t>(items.size())));
    runStatusMutation(generation, items, ChangeArea::staged);
}

void RepositoryStore::unstageChangeItems(const std::vector<ChangeListItem>& items) {
    if (items.empty() || m_isMutating || !m_repositoryInfo || m_isOpening) {
        return;
    }
    const QString path = QString::fromStdString(items.front().change.displayPath);
    const std::int64_t generation = beginMutation(
        items.size() == 1
            ? LocalizedText::statusUnstagingFile(path)
            : LocalizedText::statusUnstagingFiles(static_cast<std::int64_t>(items.size())));
    runStatusMutation(generation, items, ChangeArea::unstaged);
}

void RepositoryStore::toggleStagingOfSelection(ChangeArea area) {
    std::vector<ChangeListItem> rows;
    for (ChangeListItem& item : selectedChangeItems()) {
        if (item.area == area) {
            rows.push_back(std::move(item));
        }
    }
    if (area == ChangeArea::unstaged) {
        stageChangeItems(rows);
    } else {
        unstageChangeItems(rows);
    }
}

QCoro::Task<> RepositoryStore::runStatusMutation(std::int64_t generation,
                                                 std::vector<ChangeListItem> items,
                                                 ChangeArea target) {
    QPointer<RepositoryStore> self(this);
    QPointer<monitor::RepositoryChangeMonitor> monitor = beginOwnGitWork();
    std::optional<client::StatusMutationResult> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::StatusMutationResult> editing =
            target == ChangeArea::staged ? m_client->stage(items) : m_client->unstage(items);
        result = co_await std::move(editing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    endOwnGitWork(monitor);
    if (generation == m_repositoryGeneration) {
        if (failure) {
            assign(m_statusMessage, LocalizedText::statusGitOperationFailed(),
                   StoreProperty::statusMessage);
            presentError(failure);
            requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        } else {
            std::vector<ChangeListItem> moved;
            moved.reserve(items.size());
            for (const ChangeListItem& item : items) {
                moved.push_back(ChangeListItem::make(item.change, target));
            }
            if (result->snapshot) {
                applySnapshotToSelection(*result->snapshot, moved);
            }
            const QString path = QString::fromStdString(items.front().change.displayPath);
            const auto count = static_cast<std::int64_t>(items.size());
            const bool staged = target == ChangeArea::staged;
            assign(m_statusMessage,
                   count == 1 ? (staged ? LocalizedText::statusStagedFile(path)
                                        : LocalizedText::statusUnstagedFile(path))
                              : (staged ? LocalizedText::statusStagedFiles(count)
                                        : LocalizedText::statusUnstagedFiles(count)),
                   StoreProperty::statusMessage);
            if (!result->snapshot) {
                // Staging is done; only the picture of it is missing. Say so and read again.
                assign(m_presentedError,
                       std::optional<QString>(LocalizedText::statusRefreshFailed() + u'\n' +
                                              result->refreshFailure),
                       StoreProperty::presentedError);
                requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
            }
        }
    }
    finishMutation(generation);
}

QString RepositoryStore::snapshotSummaryText(const bindings::StatusSnapshot& snapshot) {
    if (snapshot.isFsmonitorDegraded) {
        return LocalizedText::statusFsmonitorDegraded();
    }
    std::int64_t staged = 0;
    std::int64_t unstaged = 0;
    for (const bindings::FileChange& change : snapshot.files) {
        staged += change.isStaged ? 1 : 0;
        unstaged += change.isUnstaged ? 1 : 0;
    }
    if (staged != 0 || unstaged != 0) {
        return LocalizedText::statusChangeSummary(unstaged, staged);
    }
    return LocalizedText::statusWorkingTreeClean();
}

}  // namespace corvane::store
