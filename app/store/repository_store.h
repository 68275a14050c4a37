#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bindings/app_generated.h"
#include "client/change_list_item.h"
#include "client/git_client.h"
#include "monitor/change_monitor.h"
#include "monitor/refresh_scope.h"
#include "previews/file_preview_store.h"
#include "settings/background_synced_settings.h"
#include "store/change_list.h"
#include "store/diff_pipeline.h"
#include "store/memory_pressure.h"
#include "store/repository_command_catalog.h"
#include "store/repository_library.h"
#include "store/repository_path.h"
#include "store/store_clock.h"
#include "store/store_types.h"
#include "text/localized_text.h"

namespace corvane::store {

namespace RepositoryCommandSearch {
class FoldedCatalog;
}

// What a refresh reloads, in the terms of the watch that asks for most refreshes.
using monitor::RepositoryRefreshScope;

inline constexpr std::uint64_t defaultDiffByteLimit = 10 * 1024 * 1024;

bindings::DiffDocument emptyDiffDocument();
bindings::HistoryQuery unfilteredHistoryQuery();

}  // namespace corvane::store

#include "store/store_properties.h"

namespace corvane::store {

#define CORVANE_STORE_PROPERTY_ENUM(type, name, Name, initial) name,
// The published properties of the store: every write of one runs the property's change effect
// and then emits `changed` with its name.
enum class StoreProperty { CORVANE_STORE_PUBLISHED_PROPERTIES(CORVANE_STORE_PROPERTY_ENUM) };
#undef CORVANE_STORE_PROPERTY_ENUM

// What a store is built over besides its client: where its preferences and documents live, the
// clock its timed work runs on and the source of memory pressure.
struct StoreEnvironment {
    // Absent: the application's settings.
    settings::BackgroundSyncedSettings* preferences = nullptr;
    // Absent: the folder of the preferences.
    std::optional<QString> documentFolder;
    // Absent: the machine's clock.
    std::shared_ptr<StoreClock> clock;
    QString memoryPressureSource = QString::fromLatin1(MemoryPressureMonitor::systemSource);
    std::chrono::milliseconds memoryPressureInterval = MemoryPressureMonitor::defaultInterval;
};

// The live model of one repository tab. Everything runs on the main thread; the repository work
// is done by the tab's GitClient and awaited by tasks that drop stale results by generation.
class RepositoryStore final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::uint32_t historyPageSize = 100;
    static constexpr std::uint64_t diffChunkSize = 10 * 1024 * 1024;
    static constexpr std::uint64_t maximumDiffBytes = 100 * 1024 * 1024;
    static constexpr std::uint64_t maximumImageDiffBytes = 25 * 1024 * 1024;
    static constexpr std::int64_t maximumPatchBytes = 100 * 1024 * 1024;
    static constexpr std::chrono::seconds activeRefreshInterval{30};
    static constexpr std::chrono::seconds inactiveRefreshInterval{120};
    static constexpr std::chrono::milliseconds navigationSaveDelay{350};
    static constexpr std::chrono::milliseconds changeMonitorDebounce{1000};
    static constexpr std::chrono::milliseconds commitProgressInterval{100};

    // Holds back the reads an open begins once its first status is shown (branches, remotes,
    // tags, stashes, the change monitor, the selected row's diff), and the mapping of spare
    // lists for the next status, while it lives: a page whose first rows a worker still makes
    // keeps them from taking the processors from that work. Released when destroyed.
    class OpenReadsHold {
      public:
        explicit OpenReadsHold(RepositoryStore& store);
        OpenReadsHold(const OpenReadsHold&) = delete;
        OpenReadsHold& operator=(const OpenReadsHold&) = delete;
        ~OpenReadsHold();

      private:
        QPointer<RepositoryStore> m_store;
    };

    explicit RepositoryStore(client::GitClient::Options clientOptions, QObject* parent = nullptr);
    RepositoryStore(client::GitClient::Options clientOptions, StoreEnvironment environment,
                    QObject* parent = nullptr);
    ~RepositoryStore() override;

    // Published state: a getter and an assignment per property.
#define CORVANE_STORE_PUBLISHED_ACCESSORS(type, name, Name, initial) \
    const auto& name() const {                                       \
        return propertyValue(m_##name);                              \
    }                                                                \
    void assign##Name(type value) {                                  \
        assign(m_##name, std::move(value), StoreProperty::name);     \
    }
    CORVANE_STORE_PUBLISHED_PROPERTIES(CORVANE_STORE_PUBLISHED_ACCESSORS)
#undef CORVANE_STORE_PUBLISHED_ACCESSORS

    // The long reference lists as they are shared with workers: handing one over copies no
    // record.
    const SharedList<bindings::BranchInfo>& sharedLocalBranches() const {
        return m_localBranches;
    }
    const SharedList<bindings::TagInfo>& sharedTags() const {
        return m_tags;
    }
    const SharedList<bindings::RemoteBranchInfo>& sharedRemoteBranches() const {
        return m_remoteBranches;
    }

    // Plain state the views and tests may read.
#define CORVANE_STORE_PLAIN_GETTER(type, name, initial) \
    const type& name() const {                          \
        return m_##name;                                \
    }
    CORVANE_STORE_PLAIN_PROPERTIES(CORVANE_STORE_PLAIN_GETTER)
#undef CORVANE_STORE_PLAIN_GETTER

    client::GitClient& gitClient() {
        return *m_client;
    }
    settings::BackgroundSyncedSettings& preferencesDefaults() {
        return *m_preferences;
    }
    const std::shared_ptr<client::HistoryPageCache>& historyPageCache() const {
        return m_historyPageCache;
    }
    monitor::ChangeMonitor* changeMonitor() const {
        return m_changeMonitor.get();
    }
    const RepositoryLibraryPersistence& libraryPersistence() const {
        return m_library;
    }
    StoreClock& clock() const {
        return *m_clock;
    }
    const std::shared_ptr<StoreClock>& sharedClock() const {
        return m_clock;
    }

    // Handlers the tab workspace installs.
    std::function<bool(const RepositoryPath& path, const std::optional<QUrl>& url)>
        externalRepositoryOpenHandler;
    std::function<bool(RepositorySetupMode mode)> externalRepositorySetupHandler;
    std::function<void()> commandLogWindowOpenHandler;
    // Makes the watch of an opened repository; without one no repository is watched.
    void setChangeMonitorFactory(monitor::ChangeMonitorFactory factory);

    // Opening and closing.
    QCoro::Task<> prepareForLaunch();
    void openRepository(const RepositoryPath& path, const std::optional<QUrl>& url = std::nullopt);
    // The root of the open repository, else the folder being opened; held in the form it had
    // when git named it or when it was asked for.
    const std::optional<RepositoryPath>& shownRepositoryPath() const {
        return m_repositoryInfo ? m_repositoryRoot : m_openingPath;
    }
    bool openDroppedRepository(const QList<QUrl>& urls);
    void shutdown();
    void cancelAllTasks();
    void dismissPresentedError();
    void reloadRecentRepositories();
    void reloadRepositoryLibrary();
    // Writes the snapshot's summary into the repository's library entry, at most once a minute
    // while it stays the same.
    void updateLibraryStatusSummary(const bindings::StatusSnapshot& snapshot);
    // The path is canonical (the text of a RepositoryPath), as every path is once it entered the
    // program: the windows make it so from what the user gave, the core opens a folder by its
    // canonical root, and the store from what its own dialogs and git give.
    void recordRecentRepository(const QString& path);
    // Follows a git executable chosen in another window. While this tab changes its repository
    // the switch waits, so that no running git write is cut off by it.
    void applyGitExecutablePreference(const QString& path);
    void openInTerminal();
    void openFileInspection(RepositoryFileAction action, const RepositoryFileActionTarget& target);
    void revealRepositoryInFinder();
    void closeFileFinder();
    // Asks for the file finder over the open repository; an open finder stays as it is.
    void openFileFinder();
    // The models that answer the requests for a finder, an inspection and a submodule's details
    // come from the tab's workspace. An answer to a request that is no longer current is stopped.
    void answerFileFinderRequest(const QString& id, std::shared_ptr<TabSubModel> model);
    void answerFileInspectionRequest(const QString& id, std::shared_ptr<TabSubModel> model);
    void answerSubmoduleDetailsRequest(const QString& id, std::shared_ptr<TabSubModel> details);

    // The refresh cycle.
    void requestRefresh(bool quiet, RepositoryRefreshScope scope, bool requiresVisibleWindow);
    void setTabVisible(bool visible);
    void setWindowVisible(bool visible);
    void setApplicationActive(bool active);
    void setAutomaticRefreshEnabled(bool enabled);
    // Requests a quiet status refresh each interval until `token` is cancelled.
    QCoro::Task<> runPeriodicRefresh(client::CancellationToken token);
    void reloadWorkingDiffIfNeeded(bool force);
    // A batch of file-system changes from the change monitor.
    void handleRepositoryChanges(RepositoryRefreshScope scope);

    // Mutation bookkeeping.
    std::int64_t beginMutation(const QString& statusText);
    void finishMutation(std::int64_t generation);

    // The navigation context.
    void saveNavigationState();
    void scheduleNavigationSave();
    void restoreNavigationContext(const QString& rootPath);

    // The change list and its selection.
    const ChangeLists& changeItems();
    // The same lists, shared with whoever reads them off the main thread; the store never
    // changes lists it shares, it replaces them.
    std::shared_ptr<const ChangeLists> sharedChangeItems();
    // Names the lists `changeItems` answers: a new snapshot's lists have a new revision.
    std::uint64_t changeItemsRevision() const {
        return m_changeItemsRevision;
    }
    // How the lists of the revision before became those of this one, when the worker that built
    // them worked it out; absent when it did not, as after a build on the main thread.
    const std::optional<ChangeListsTransition>& changeItemsTransition() const {
        return m_changeItemsTransition;
    }
    const ChangeLists& visibleChangeItems();
    bool matchesFileStatusFilter(const ChangeListItem& item) const;
    std::vector<ChangeListItem> selectedChangeItems();
    void applySnapshotToSelection(bindings::StatusSnapshot snapshot,
                                  const std::optional<std::vector<ChangeListItem>>& preferred);
    void selectChangeItems(const std::vector<ChangeListItem>& items,
                           const std::optional<ChangeListItem>& focus);
    void reconcileSelectionWithVisibleItems();
    static std::optional<ChangeListItem> matchingChangeListItem(
        const ChangeListItem& previous, const std::vector<ChangeListItem>& list);

    // As `applySnapshotToSelection`, with the rows built and the selection's rows marked on a
    // worker. Answers false, having applied nothing, when the store went away or newer state
    // overtook the snapshot (the repository generation moved from `generation`).
    QCoro::Task<bool> applySnapshotBuiltOnWorker(
        std::int64_t generation, bindings::StatusSnapshot snapshot,
        std::optional<std::vector<ChangeListItem>> preferred = std::nullopt);

  private:
    // A build of a snapshot's rows, with the rows of `preferred` (else of the selection) to
    // be marked.
    ChangeListsBuild changeListsBuild(
        std::shared_ptr<const bindings::StatusSnapshot> snapshot,
        const std::optional<std::vector<ChangeListItem>>& preferred = std::nullopt) const;
    // The files of an open's first status from which its rows are built on a worker: fewer
    // are built in about the time the window took to paint the page once more across a
    // worker's turn.
    static constexpr std::size_t openRowsBuiltOnWorker = 2000;
    // The rows of a snapshot, built on a worker with the rows of `preferred` (else of the
    // selection) marked; none when the work of `generation` was overtaken or another snapshot
    // was applied meanwhile, or when the build failed.
    QCoro::Task<std::optional<BuiltChangeLists>> buildChangeListsOnWorker(
        std::int64_t generation, std::shared_ptr<const bindings::StatusSnapshot> snapshot,
        const std::optional<std::vector<ChangeListItem>>& preferred = std::nullopt);
    // As `applySnapshotToSelection`, taking the rows when they are built already, and whether
    // the snapshot equals the one shown when the caller compared them already: comparing
    // 100,000 files again is a stall of its own.
    void applySnapshotRows(std::shared_ptr<const bindings::StatusSnapshot> snapshot,
                           const std::optional<std::vector<ChangeListItem>>& preferred,
                           std::optional<BuiltChangeLists> built,
                           std::optional<bool> sameAsShown = std::nullopt);
    // The selected rows of the visible lists, in list order, found once per change of the
    // lists or the selection: the page's actions and menus ask for them on every change.
    std::optional<std::vector<const ChangeListItem*>> m_selectedRowsCache;
    // Counts changes of the selected ids, so that marks made from a copy are known current.
    std::int64_t m_selectionRevision = 0;
    // The rows a carry-over selects, in list order: the selected rows once their ids are
    // assigned, so that the views hearing of the selection find them without a lookup.
    std::optional<std::vector<const ChangeListItem*>> m_incomingSelectedRows;
    // The selected rows among a new snapshot's rows, found by the marks the rows carry, which
    // become the selected rows when the snapshot is assigned.
    std::optional<std::vector<const ChangeListItem*>> m_snapshotSelectedRows;
    // The rows of `lists` whose id is selected: those marked 1, and those of no mark looked up.
    std::vector<const ChangeListItem*> selectedRowsByMarks(const ChangeLists& lists,
                                                           const RowMarks& marks) const;
    // Rows no longer shown, released on a worker: freeing 100,000 rows is a stall of its own.
    static void releaseOffMainThread(ChangeLists lists);
    static void releaseOffMainThread(std::shared_ptr<ChangeLists> lists);
    // Storage for the next snapshot's rows, allocated and first touched on a worker while the
    // main thread has none to reuse, and taken once ready.
    void prepareSpareChangeLists(std::size_t unstaged, std::size_t staged);
    void takePreparedChangeLists();
    std::int64_t m_appliedSnapshots = 0;
    // The rows of the snapshot being assigned: its change effect installs them, so that the
    // views, which hear of the snapshot at once, read them instead of building their own.
    std::optional<ChangeLists> m_incomingChangeItems;
    std::optional<ChangeListsTransition> m_incomingTransition;
    QFuture<std::shared_ptr<ChangeLists>> m_preparedChangeLists;

  public:
    // The discard question discards only as its files were when it was asked: a plan for each
    // answer is prepared with the question and checked again by the core when confirmed.
    bool isDiscardQuestionPrepared() const;
    // A whole-file resolution that would throw away the user's edits, or mark a file with
    // conflict markers resolved, is asked about first; these answer the question.
    void confirmConflictResolution();
    void dismissConflictResolutionConfirmation();

  private:
    QCoro::Task<> runConflictResolution(std::int64_t generation, bindings::ConflictFile file,
                                        bindings::OperationKind kind,
                                        bindings::ConflictResolution resolution,
                                        std::optional<std::optional<std::string>> seenHash,
                                        bool isAnswered);
    struct DiscardQuestionPlans {
        DiscardConfirmation question;
        std::optional<client::PreparedFileDiscardHandle> tracked;
        std::optional<client::PreparedFileDiscardHandle> untracked;
        std::exception_ptr failure;
        bool isPrepared = false;
        // An answer given before the plans were ready (true: delete the untracked files), and
        // the mutation that waits for them.
        std::optional<bool> pendingAnswerDeletesUntracked;
        std::int64_t pendingGeneration = 0;
    };
    void prepareDiscardQuestionPlans(const DiscardConfirmation& question);
    QCoro::Task<> runDiscardQuestionPreparation(DiscardConfirmation question,
                                                client::CancellationToken token);
    void discardAsPlanned(bool deletesUntracked);
    void writeDiscardQuestionPlan(std::int64_t generation, bool deletesUntracked);
    std::optional<DiscardQuestionPlans> m_discardQuestionPlans;
    std::optional<client::CancellationToken> m_discardQuestionTask;

  public:
    // File-status list actions.
    void applyFileStatusFilterDraft(const QString& draft);
    void setFileStatusDisplayMode(FileStatusDisplayMode mode);
    // The untracked switch of the file-status page.
    void setHidesUntrackedFiles(bool hides);
    bool canStageOrUnstageSelection();
    void toggleStagingOfSelection();
    void stageChangeItems(const std::vector<ChangeListItem>& items);
    void unstageChangeItems(const std::vector<ChangeListItem>& items);
    bool canDiscardSelectedChanges();
    // A selected row is a submodule's, whose changes only the submodule itself can discard.
    bool selectionHoldsSubmodule();
    // `askedAgain`: the files changed while an earlier question about them was open.
    void requestDiscardConfirmation(const std::vector<ChangeListItem>& items,
                                    bool askedAgain = false);
    // The two destructive answers of the discard question.
    void confirmDiscardTrackedChanges();
    void confirmDeleteUntrackedFiles();
    std::optional<QString> primarySelectionActionTitle() const;
    bool showsMutationProgressChip() const;

    // The working diff: loading, display settings and search, hunks and lines, their staging
    // and discard; ignore rules, file discard and patches to apply.
    void reloadWorkingDiff();
    void cancelDiffLoading();
    void loadMoreWorkingDiff();
    void setDiffDisplayMode(DiffDisplayMode mode);
    void setDiffContextLines(std::uint32_t count);
    void setDiffIgnoresWhitespace(bool ignores);
    std::int64_t diffSearchMatchCount();

    // The working diff as the diff views read it on their workers: `diffDocument` itself, which
    // never changes once made.
    const std::shared_ptr<const bindings::DiffDocument>& sharedDiffDocument() const {
        return m_diffDocument.shared();
    }

    // The commit file diff as the diff views read it on their workers, made off the main thread
    // in the same way.
    const std::shared_ptr<const bindings::DiffDocument>& sharedHistoryDiffDocument() const {
        return m_sharedHistoryDiffDocument;
    }

  private:
    std::shared_ptr<const bindings::DiffDocument> m_sharedHistoryDiffDocument =
        std::make_shared<const bindings::DiffDocument>();
    std::shared_ptr<const bindings::DiffDocument> m_arrivingHistoryDiffDocument;
    void adoptSharedHistoryDiffDocument();

  public:
    std::optional<bindings::DiffHunk> selectedHunk() const;
    bool canSelectPreviousHunk() const;
    bool canSelectNextHunk() const;
    void selectPreviousHunk();
    void selectNextHunk();
    void updateDiffLineSelection(const std::vector<DiffSourceLine>& sources);
    bool canStageDiffSelection() const;
    bool canDiscardDiffSelection() const;
    bool hasActionableLineSelection() const;
    void stageOrUnstageSelectedLines();
    void stageOrUnstageSelectedHunk();
    void requestDiscardSelectedLines();
    void requestDiscardSelectedHunk();
    // The discard command: the diff's selected lines while the diff has the focus, else the
    // selected files.
    void discardSelection();
    bool isWorkingDiffFocused() const;
    void presentPatchDiscard(const ChangeListItem& item, const bindings::DiffHunk& hunk,
                             std::optional<std::vector<std::uint32_t>> lines);
    void preparePatchDiscardPreview();
    bool isPatchDiscardConfirmationCurrent(const PatchDiscardConfirmation& confirmation) const;
    bool canConfirmPatchDiscard() const;
    void confirmPatchDiscard();
    void retryPatchDiscardRefresh();
    void dismissPatchDiscardConfirmation();
    void presentIgnoreConfirmation(const std::vector<ChangeListItem>& items,
                                   bindings::IgnoreRuleKind kind);
    void selectIgnoreRuleKind(bindings::IgnoreRuleKind kind);
    bool isIgnoreConfirmationCurrent(const IgnoreConfirmation& confirmation);
    bool canConfirmIgnore();
    void confirmIgnore();
    void retryIgnoreRefresh();
    bool canDiscardFiles() const;
    void presentFileDiscard();
    void prepareFileDiscardPlan();
    void setFileDiscardIncludesStaged(bool includes);
    void setFileDiscardPathSelected(const PathBytes& path, bool selected);
    void setVisibleFileDiscardPathsSelected(bool selected);
    void setFileDiscardPreviewPath(const PathBytes& path);
    void loadMoreFileDiscardPreview();
    bool canConfirmFileDiscard() const;
    void confirmFileDiscard();
    void retryFileDiscardRefresh();
    // Asks for a patch file, then reads it as readPatchFile does.
    void applyPatchFromFile();
    // Reads a patch file off the main thread and opens the apply sheet with it.
    void readPatchFile(const QString& path);
    void applyPatchFromClipboard();
    void presentPatchApply(std::vector<std::uint8_t> patch, std::optional<QString> source);
    void checkPatchApplication();
    void recheckPatchApplication();
    void cancelPatchCheck();
    bool canApplyPatch() const;
    void applyPatchRequest();
    // The selected change, or its selected hunk, as a patch.
    void exportSelectedChangePatch();
    std::optional<PatchExportDescription> selectedChangePatchDescription() const;
    void copySelectedHunkPatch();
    void saveSelectedHunkPatch();

    // Feature resets and sheet dismissal.
    void dismissBranchDeletion();
    void resetWorktreeSubmoduleLfsAndReflogState();
    void resetRemotes();
    void resetTags();
    void resetStashes();
    void dismissFileDiscardConfirmation();
    void dismissIgnoreConfirmation();
    void dismissPatchApply();
    void dismissConflictEditor();
    void resetSync();
    void dismissRepositorySetup();
    void resetCommitOperation();
    void resetWorkingDiff();
    void resetHistory();
    bindings::PatchApplyOptions patchApplyOptions() const;
    std::optional<bindings::ConflictFile> conflictAtOffsetFromEditor(std::int64_t offset) const;

    // The operation in progress.
    void syncOperationState(const std::optional<bindings::OperationState>& state);

    // Confirmed actions and task bodies.
    // Publishes a launch request of git's difftool or mergetool once the tool git will run is
    // read (off the main thread) from the user's configuration, for the confirmation to name.
    // Nothing when the tab opened another repository or began a change meanwhile.
    void publishExternalToolLaunchRequestWithGitsTool(client::ExternalToolLaunchRequest request);
    void confirmExternalToolLaunch();
    // Ends the launched diff or merge tool that the tab waits for, with its whole process group.
    void stopExternalTool();
    QCoro::Task<> pollCommitProgress(std::uint64_t operationId, client::CancellationToken token);

    // Commit, commit identity, conflicts, the operation in progress and external tools.
    bool canCommit();
    void commit();
    // The commit output sheet's Cancel: git is stopped unless it has made the commit already.
    void cancelCommit();
    void setCommitAmend(bool amend);
    // Starts the commit's progress poll, replacing an earlier one; answers its cancellation.
    client::CancellationToken startCommitProgressPolling(std::uint64_t operationId);
    void loadCommitConfiguration();
    void presentCommitIdentityEditor();
    bool canSaveCommitIdentity() const;
    void saveCommitIdentity();
    void dismissCommitIdentityEditor();
    void presentConflictEditor(const bindings::ConflictFile& file);
    void reloadConflictDocument();
    bool hasUnsavedConflictResult() const;
    void useOursForConflictResult();
    void useTheirsForConflictResult();
    bool canSelectPreviousConflict() const;
    bool canSelectNextConflict() const;
    bool canSaveConflictResult() const;
    // Whether the draft still holds conflict marker lines of the file's marker size.
    bool conflictResultHasMarkers() const;
    // Writes the draft and marks the file resolved; a draft with markers is written only when
    // the user confirmed it.
    void saveConflictResult(bool markersConfirmed = false);
    void resolveConflict(const bindings::ConflictFile& file,
                         bindings::ConflictResolution resolution);
    void showOperationConflicts();
    bool canContinueOperation() const;
    void continueOperation();
    void skipOperation();
    void requestOperationAbort();
    void confirmOperationAbort();
    // The program and arguments exactly as a confirmed launch runs them, paths made absolute.
    static std::vector<std::string> externalToolCommandLine(
        const client::ExternalToolLaunchRequest& request);

    // File previews of the selected change and commit file; external tool requests.
    bool selectedItemSupportsFilePreview() const;
    void loadWorkingImagePreview(const ChangeListItem& item);
    QCoro::Task<> runWorkingBinarySizesLoad(ChangeListItem item, std::int64_t generation);
    bool canPreviewSelectedCommitFile() const;
    void loadHistoryFilePreview();
    void showHistoryFilePreview();
    const previews::FilePreviewDependencies& filePreviewDependencies() const;
    void openSelectedChangeInEditor();
    void openSelectedChangeInDiffTool();
    void requestExternalToolLaunch(text::ExternalToolKind kind);
    // The confirmation's text of exactly the words `externalToolCommandLine` gives.
    static QString externalToolCommandLineText(const client::ExternalToolLaunchRequest& request);

    // Reference, reflog and branch-editor helpers.
    const HistoryReferenceSelection& historyReferenceSelection();

    // History list, filters, commit detail, commit actions, patch export, reflog, undo and redo.
    void loadHistoryPage(bool reset, bool ignoringCache, bool preservingLoadedCount);
    // Reloads the history from its first page past the page cache, keeping the rows shown while
    // the same query loads again (refresh and retry).
    void invalidateHistory();
    void cancelHistoryLoading();
    bool canCollapseHistoryMerges() const;
    void toggleHistoryMergeCollapse(const bindings::CommitSummary& commit);
    void clearCommitSelection();
    std::optional<std::string> historyCacheTipOID(const bindings::HistoryQuery& query) const;
    bindings::HistoryQuery currentHistoryQuery() const;
    // The bytes git knows a reference by that the views show as `shown`: a listed branch's,
    // remote-tracking branch's or tag's own when the text is its shown full name, else the text
    // itself (an object id, a typed revision).
    std::vector<std::uint8_t> gitReferenceOf(const QString& shown) const;
    // The first listed branch, remote-tracking branch or tag whose full name `matches`.
    struct ListedReference {
        std::string fullName;
        std::vector<std::uint8_t> reference;
    };
    std::optional<ListedReference> listedReferenceWhere(
        const std::function<bool(const std::string& fullName)>& matches) const;
    bool hasActiveHistoryFilters() const;
    bool canFollowHistoryRenames() const;
    void scheduleHistoryFilterApply();
    void clearHistoryFilters();
    void showReferenceHistory(const QString& name, const std::optional<QString>& oid);
    // What the user typed into the History page's Reference field. The field shows a listed
    // reference in its visible form; typed back, that form is kept as the reference's own name.
    void editHistoryRefFilter(const QString& text);
    void selectCommit(const std::optional<bindings::CommitSummary>& commit);
    void retryCommitDetail();
    void selectCommitFile(const std::optional<bindings::CommitFileChange>& file);
    std::optional<bindings::CommitFileChange> selectedCommitFile() const;
    void cancelHistoryFileDiffLoading();
    void reloadHistoryFileDiff();
    // Raises the commit file diff's byte limit by a step, up to the highest, and reads it again;
    // the text read so far stays shown meanwhile.
    void loadMoreHistoryFileDiff();
    void performHistoryCommitAction(HistoryCommitAction action,
                                    const bindings::CommitSummary& commit);
    void presentHistoryOperation(HistoryOperationRequest::Kind kind,
                                 const bindings::CommitSummary& commit, bool askedAgain = false);
    bool canConfirmHistoryOperation() const;
    void confirmHistoryOperation();
    bool canInteractiveRebase(const bindings::CommitSummary& commit) const;
    // The row of a commit among the loaded history's.
    std::optional<std::size_t> loadedHistoryRowOf(std::string_view oid) const;
    void presentInteractiveRebase(const bindings::CommitSummary& base);
    void moveInteractiveRebaseItem(std::int64_t index, std::int64_t offset);
    // A reword starts from the commit's whole message, read when the action is first chosen;
    // the plan cannot start before it is, unless the user wrote a message of their own.
    void setInteractiveRebaseAction(std::string oid, bindings::InteractiveRebaseAction action);
    bool canStartInteractiveRebase() const;
    void startInteractiveRebase();
    // Asks where a patch goes, in the save panel unless a test answers in its place.
    std::function<std::optional<QUrl>(const QString& suggestedName)> patchDestinationChooser;
    void exportPatchToFile(const std::function<std::optional<PatchExportDescription>()>& provider);
    std::optional<QUrl> choosePatchDestination(const QString& suggestedName);
    void exportPatch(PatchExportDescription description, PatchExportDestination destination);
    void exportPatchData(std::vector<std::uint8_t> bytes, PatchExportDestination destination,
                         const QString& name);
    std::optional<PatchExportDescription> selectedCommitFilePatchDescription() const;
    void loadReflog();
    bool canLoadMoreReflog() const;
    void loadMoreReflog();
    void requestReflogUndo();
    void requestReflogRedo();
    void confirmReflogAction();
    void presentReflogRecovery(const bindings::ReflogEntry& entry);
    void confirmReflogRecovery();
    void filterReflogEntries();
    void updateBranchTrackRemote(const QString& previousName);
    void cancelCloneBranchesLoad();
    void cancelCloneBranchesLoadIfUnneeded();

    // Mutation runners: each awaits one operation started after beginMutation, publishes its
    // result while the generation is current and always ends the mutation.
    template <class Result>
    using MutationOperation = std::function<QCoro::Task<client::AfterMutation<Result>>()>;
    // A staging edit's outcome: the client's result, the rows to keep selected and the text to
    // show.
    struct StatusMutationOutcome {
        client::StatusMutationResult result;
        std::vector<ChangeListItem> items;
        QString message;
    };
    // An edit's outcome once it is done.
    static QCoro::Task<StatusMutationOutcome> withStatusOutcome(
        QCoro::Task<client::StatusMutationResult> editing, std::vector<ChangeListItem> items,
        QString message);
    QCoro::Task<> runInteractiveRebaseMessageLoad(QString requestId, std::string oid);
    QCoro::Task<> runBranchMutation(std::int64_t generation,
                                    MutationOperation<client::BranchMutationResult> operation,
                                    std::optional<QString> previousBranchName,
                                    QString successMessage,
                                    RepositoryRefreshScope failureRefreshScope);
    // The history operations (cherry-pick, revert, reset) end the same way as a branch change.
    QCoro::Task<> runBranchMutation(std::int64_t generation,
                                    MutationOperation<client::OperationMutationResult> operation,
                                    std::optional<QString> previousBranchName,
                                    QString successMessage,
                                    RepositoryRefreshScope failureRefreshScope);
    QCoro::Task<> runOperationMutation(std::int64_t generation,
                                       MutationOperation<client::OperationMutationResult> operation,
                                       WorkspaceSection sectionAfterSuccess,
                                       QString successMessage);
    QCoro::Task<> runStatusMutation(std::int64_t generation,
                                    std::function<QCoro::Task<StatusMutationOutcome>()> operation,
                                    bool clearsLineSelection);
    QCoro::Task<> runRemoteMutation(std::int64_t generation,
                                    MutationOperation<client::RemoteMutationResult> operation,
                                    std::optional<QString> preferredRemoteName,
                                    QString successMessage);
    QCoro::Task<> runTagMutation(std::int64_t generation,
                                 MutationOperation<client::TagMutationResult> operation,
                                 std::optional<QString> preferredTagName, QString successMessage);
    QCoro::Task<> runStashMutation(std::int64_t generation,
                                   MutationOperation<client::StashMutationResult> operation,
                                   std::optional<QString> preferredStashOid, QString successMessage,
                                   bool invalidatesHistory);
    // After a failed mutation: republishes the state and branches and, when the command left a
    // new operation in progress, shows it. Answers whether it did.
    QCoro::Task<bool> reconcileAfterFailedMutation(std::int64_t generation);
    // Reconciles after a failed mutation, reports the failure and, unless a new operation in
    // progress explains it, refreshes `scope`.
    QCoro::Task<> settleFailedMutation(std::int64_t generation, std::exception_ptr failure,
                                       RepositoryRefreshScope scope);
    // Clears the history's reference filter and all-branches switch; answers whether either was
    // set.
    bool resetHistoryReferenceFilter();
    // Clears a history reference filter that names a local branch no longer listed, which a
    // rename or a deletion took away: git would refuse to list it.
    void resetHistoryFilterOfGoneBranch();

    // Branches.
    void loadBranches();
    void loadRemotes();
    void presentCreateBranch(const std::optional<QString>& startPoint);
    void presentBranchEditor(const bindings::RemoteBranchInfo& remoteBranch);
    void presentRenameBranch(const bindings::BranchInfo& branch);
    bool branchEditorNameMatchesRemote() const;
    std::optional<QString> branchNameConflictMessage() const;
    bool canSubmitBranchEditor() const;
    void submitBranchEditor();
    void requestBranchSwitch(const bindings::BranchInfo& branch);
    void switchBranch(const bindings::BranchInfo& branch, bool discardChanges);
    // The answers of the question asked when the working tree has changes.
    void confirmBranchSwitch(bool discardChanges);
    void confirmBranchSwitchWithStash();
    void confirmBranchSwitchWithAutoStash();
    void requestMergeIntoCurrentBranch(const std::vector<std::uint8_t>& revision,
                                       const QString& displayName);
    void requestRebaseCurrentBranch(const std::vector<std::uint8_t>& revision,
                                    const QString& displayName);
    void requestBranchIntegration(const std::vector<std::uint8_t>& revision,
                                  const QString& displayName, BranchIntegrationKind kind);
    void confirmBranchIntegration();
    bool canFastForwardBranch(const bindings::BranchInfo& branch, bool requiresUpstream) const;
    // The row's primary action in the sidebar: switch, fetch or create from a remote branch.
    void activateSidebarSelection(const RepositorySidebarSelection& selection);

    // Branch deletion, with the branch's remote branch when asked.
    void requestBranchDeletion(const bindings::BranchInfo& branch);
    QCoro::Task<> loadBranchDeleteWorktrees();
    bool canConfirmBranchDeletion() const;
    void confirmBranchDeletion();
    // The sheet's cancel: refused while its remote deletion runs.
    void cancelBranchDeletion();
    // A deletion with its remote part is running: the sheet offers only to stop it.
    bool isBranchDeletionRunning() const {
        return m_branchDeleteTask && m_isMutating;
    }
    // Stops the running deletion; the task reports how far it came.
    void cancelRunningBranchDeletion();
    void showWorktreesForBranchDeletion();
    // The remote-tracking branch of the branch's upstream on a configured remote, if any: the
    // remote branch that the sheet offers to delete.
    std::optional<bindings::RemoteBranchInfo> upstreamRemoteBranch(
        const bindings::BranchInfo& branch) const;

    // Credential prompts of remote operations.
    QCoro::Task<> pollAskPassRequests(AskPassOperation operation, std::uint64_t operationId,
                                      client::CancellationToken token);
    // Sends the answer of the prompt on screen to git, once.
    void respondToAskPassPrompt(const QString& response);
    void clearAskPassPrompt();
    // Clears the prompt and cancels the operation that asked.
    void cancelAskPassPrompt();

    // The sync dialog: fetch, pull, push and fast-forward.
    void presentSyncDialog(bindings::SyncOperationKind kind,
                           const std::optional<QString>& preferredRemote, bool fetchAllRemotes,
                           bool prune, bool autoStart);
    void presentFastForward(const bindings::BranchInfo& branch);
    bool canStartSync() const;
    void startSync();
    bool isSyncInProgress() const;
    void cancelSync();
    // Stops the fetch, push, tag push, remote deletion or clone that runs: git removes what it
    // had half fetched. A pull or a fast-forward merges what it fetched and runs on.
    void stopNetworkOperations();
    void dismissSyncDialog();
    std::optional<bindings::RemoteInfo> syncSelectedRemoteInfo() const;
    // The git bytes of the remote the sheet has chosen by its shown name.
    std::optional<std::vector<std::uint8_t>> syncSelectedRemoteName() const;
    // The git bytes of the branch the sheet names: the upstream's or the current branch's own
    // when the sheet shows it as it was prefilled, else the text as typed.
    std::vector<std::uint8_t> syncBranchName(const QString& shown) const;
    bool syncNeedsSSHDirectoryAccess() const;
    // The sheets' name of the branch's upstream remote: a listed remote's shown name, else (a
    // local upstream, ".") its own text, by which a sheet finds its bytes again.
    static QString shownUpstreamRemote(const bindings::SyncConfiguration& configuration);
    static std::optional<QString> preferredSyncRemote(
        const QString& preferredRemote, const bindings::SyncConfiguration& configuration);
    static QString fastForwardResultMessage(const FastForwardSyncContext& context,
                                            const client::SyncMutationResult& result);
    // A text with the password of every URL's user information masked.
    static QString maskedUrlPasswords(const QString& text);

    // Remotes, Git LFS, submodules and worktrees.
    std::optional<bindings::RemoteInfo> selectedRemote() const;
    void selectRemote(const std::optional<bindings::RemoteInfo>& remote);
    void presentAddRemote();
    void presentEditRemote(const bindings::RemoteInfo& remote);
    bool canConfirmRemoteEditor() const;
    void confirmRemoteEditor();
    void presentRemoteDeleteConfirmation(const bindings::RemoteInfo& remote);
    void confirmRemoteDeletion();
    void loadLfsStatus();
    void runLfsAction(bindings::LfsAction action);
    void loadSubmodules();
    void presentSubmoduleDetails(const bindings::SubmoduleInfo& submodule);
    void openSubmodule(const bindings::SubmoduleInfo& submodule);
    void initializeSubmodule(const bindings::SubmoduleInfo& submodule);
    void updateSubmodule(const bindings::SubmoduleInfo& submodule);
    void updateSubmoduleRemote(const bindings::SubmoduleInfo& submodule);
    void syncSubmodule(const bindings::SubmoduleInfo& submodule);
    void presentSubmoduleAdd();
    void addSubmodule();
    bool canRemoveSubmodule(const bindings::SubmoduleDetails& details) const;
    void removeSubmodule(const bindings::SubmoduleDetails& details,
                         std::function<void(const QString&)> onFailure);
    void loadWorktrees(bool quiet);
    bool canManageWorktrees() const;
    void presentWorktreeCreation(const std::optional<bindings::RemoteBranchInfo>& remoteBranch);
    void presentWorktreeCreationFromBranch(const bindings::BranchInfo& branch);
    void presentWorktreeCreationFromWorktree(const bindings::WorktreeInfo& worktree);
    void chooseWorktreeLocation();
    // The save panel of a new worktree's folder; tests put answers of their own in its place.
    std::function<std::optional<QString>(const QString& proposedName)> worktreeLocationPanel;
    bool worktreeLocationNeedsAuthorization() const;
    bool canCreateWorktree() const;
    void createWorktree();
    std::vector<bindings::WorktreeInfo> worktreesForBranch(
        const bindings::BranchInfo& branch) const;
    bool canRemoveWorktree(const bindings::WorktreeInfo& worktree) const;
    void requestBranchWorktreeRemoval(const bindings::WorktreeInfo& worktree,
                                      const bindings::BranchInfo& branch);
    void confirmWorktreeRemoval(bool force);
    void openWorktree(const bindings::WorktreeInfo& worktree);
    // Installed by the window registry: whether some tab of any window shows the repository at a
    // path, or one at or inside a folder. Without them only this tab is asked.
    std::function<bool(const QString& path)> repositoryShownInAnyTab;
    std::function<bool(const QString& folder)> repositoryShownWithinAnyTab;

    // Errors.
    void presentError(const std::exception_ptr& error);
    // A message that no git run is behind, under a title of its own: it offers no repair and
    // leaves the repository's state as it is (the tab is not marked as failed).
    void presentNotice(const QString& title, const QString& message);

    // Tags: the list and its selection, creation, checkout, push and deletion (locally and on a
    // remote).
    void loadTags();
    std::optional<bindings::TagInfo> selectedTag() const;
    // Marks the tag selected, as the switch to the tags section does.
    void selectTag(const std::optional<bindings::TagInfo>& tag);
    // A tag picked on the tags page or in the sidebar: a commit's tag shows its history.
    void showTagInHistory(const bindings::TagInfo& tag);
    void presentTagCreation(const std::optional<QString>& startPoint);
    bool canCreateTag() const;
    void createTag();
    void requestTagCheckout(const bindings::TagInfo& tag);
    // The two answers of the checkout question: keep or discard the tracked changes.
    void confirmTagCheckout(bool discardChanges);
    void checkoutTag(const bindings::TagInfo& tag, bool discardChanges);
    void presentTagPush(const bindings::TagInfo& tag);
    bool canPushTag() const;
    void confirmTagPush();
    void dismissTagPush();
    // A push runs: its sheet offers only to stop it.
    bool isTagPushRunning() const {
        return m_tagRemoteTask && m_isMutating;
    }
    // Stops the running push; the task reports how far it came.
    void cancelRunningTagPush();
    void presentTagDeleteConfirmation(const bindings::TagInfo& tag);
    bool canConfirmTagDelete() const;
    void confirmTagDelete();
    void dismissTagDeleteConfirmation();
    bool isTagDeletionRunning() const {
        return m_tagDeleteTask && m_isMutating;
    }
    void cancelRunningTagDeletion();
    void loadTagRemoteConfiguration();

    // Stashes: the list, the selected stash's detail, stashing, apply, pop, drop and a branch
    // from a stash.
    void loadStashes();
    std::optional<bindings::StashEntry> selectedStash() const;
    void loadStashDetail(const std::optional<bindings::StashEntry>& entry, bool force);
    void cancelStashDetailLoading();
    void loadMoreStashDiff();
    void presentStashCreation();
    bool canCreateStash();
    void createStash();
    void applyStash(const bindings::StashEntry& entry);
    void presentStashActionConfirmation(StashActionConfirmation::Action action,
                                        const bindings::StashEntry& entry);
    void confirmStashAction();
    void presentStashBranchCreation(const bindings::StashEntry& entry);
    void confirmStashBranchCreation();

    // Store services: repairs, panels, palette, command log, diagnostics, SSH folder, git
    // executable, recents and patch delivery.
    void requestIndexRepair();
    void confirmIndexRepair();
    void requestFsmonitorRestart();
    void confirmFsmonitorRestart();
    void presentFsmonitorRestartFailure(const std::optional<QString>& detail);
    // Whether this build may restart git's file-system monitor daemon: never inside a sandbox,
    // and never where git has no daemon (Linux).
    static bool canManageFsmonitor();
    void chooseGitExecutable();
    // The chooser's answer: an executable file starts the switch, anything else is refused.
    void chooseGitExecutableAt(const QString& path);
    void exportDiagnostics(bool includeSensitiveContent);
    // The save panel of the export. An earlier report at the chosen name is a folder; choosing
    // it asks whether to replace it, where the panel would otherwise open the folder.
    static std::optional<QString> chooseDiagnosticsDestination();
    bool diagnosticsActivity() const;
    // The store's own file panels; tests put answers of their own in their place.
    std::function<std::optional<QString>()> gitExecutablePanel;
    std::function<std::optional<QString>()> diagnosticsDestinationPanel;

    void presentCommandPalette();
    void dismissCommandPalette();
    void setCommandPaletteQuery(const QString& text);
    void filterCommandPalette(bool preservingSelection);
    void moveCommandPaletteSelection(int offset);
    void selectCommandPaletteEntry(const QString& id);
    void runCommandPaletteEntry(const QString& id);
    std::vector<RepositoryCommand> rebuildCommandPaletteCommands();
    // A catalog of this many commands or more is built and searched on the workers, each
    // keystroke's ranking landing when it is done; a smaller one is ranked at once.
    static constexpr std::size_t backgroundCatalogSize = 2000;
    // Whether a build or ranking for the palette is still on its way.
    bool isCommandPaletteSearching() const {
        return m_commandPaletteSearching || m_commandPaletteBuilding;
    }
    void performCommandAction(const RepositoryCommandAction& action);

    void showCommandLog();
    // The command-log window closed.
    void endCommandLogPresentation();
    void reloadCommandLogIfPresented();
    // Polls the session's log every quarter second while the log is shown.
    QCoro::Task<> monitorCommandLog(client::CancellationToken token);
    QCoro::Task<> pollCommandLog();
    void clearCommandLog();
    void applyCommandLogEntries(std::vector<bindings::GitCommandLogEntry> entries);
    std::optional<bindings::GitCommandLogEntry> selectedCommandLogEntry() const;

    QCoro::Task<> writeDiagnosticsReport(bool includeSensitiveContent, QString destination);

    bool authorizeSSHDirectory();
    void revokeSSHDirectoryAccess();
    bool restoreSSHDirectoryAccess();

    QCoro::Task<> inspectGitRuntime();
    // Switches the tab to another git; throws why the candidate was refused.
    QCoro::Task<bindings::GitRuntimeInfo> changeGitExecutable(QString path, bool broadcast);
    QCoro::Task<> useChosenGitExecutable(QString path);

    // Puts a patch on the clipboard (as a patch, and as text when it is text) or writes it to the
    // destination's file.
    static QCoro::Task<> deliverExportedPatch(std::vector<std::uint8_t> patch,
                                              PatchExportDestination destination);
    static const QString patchMimeType;

    static QString snapshotSummaryText(const bindings::StatusSnapshot& snapshot);
    // The summary of the snapshot shown, counted by the lengths of its lists when they are held:
    // a pass over a large tree's files is a stall of its own.
    QString shownSnapshotSummaryText() const;
    static QString suggestedPatchFileName(const QString& path);
    static bool isInsideHomeOrTemporaryDirectory(const QString& path);

    // Workspace sections, the sidebar, repository setup (clone and initialize), opening
    // repositories and the repository library.
    void selectWorkspaceSection(WorkspaceSection section);
    RepositorySidebarSelection sidebarSelection();
    void selectSidebarItem(const RepositorySidebarSelection& selection);
    void focusCommitEditor();
    void presentCloneRepository(bool offerToHandler);
    void presentInitializeRepository(bool offerToHandler);
    void scheduleCloneBranchesLoad();
    void chooseCloneDestination();
    void chooseInitializeLocation();
    bool canStartRepositorySetup() const;
    void startRepositorySetup();
    // The sheet's stop button: cancels the running clone or initialization.
    void cancelRepositorySetup();
    // A clone or initialization of the setup sheet runs now.
    bool isRepositorySetupRunning() const;
    // Whether a clone source is complete enough to ask its server for branches unprompted.
    static bool isCompleteCloneSource(const QString& source);
    // A path of the library or the recent list, which enters here again.
    void openRepositoryAtPath(const QString& path, bool offerToHandler);
    void presentOpenRepositoryPanel();
    std::optional<QString> createLibraryWorkspace(const QString& name);
    void renameLibraryWorkspace(const QString& workspaceID, const QString& name);
    void deleteLibraryWorkspace(const QString& workspaceID);
    // The paths of these are canonical, like the library's entries they name.
    void updateRepositoryLibraryEntry(const QString& path,
                                      const std::function<void(QJsonObject&)>& change);
    void setRepositoryPinned(const QString& path, bool pinned);
    void pinRepositoryInLibrary(const QString& path);
    void setRepositoryWorkspace(const QString& path, const std::optional<QString>& workspaceID);
    void removeRepositoryFromLibrary(const QString& path);
    void reauthorizeRepository(const QString& path);
    // The store's folder choosers; tests put answers of their own in their place. Each is given
    // the chooser's title and answers the chosen folder.
    std::function<std::optional<QString>(const QString& title)> cloneDestinationPanel;
    std::function<std::optional<QString>(const QString& title)> initializeLocationPanel;
    std::function<std::optional<QString>(const QString& title)> openRepositoryPanel;
    std::function<std::optional<QString>(const QString& title, const QString& start)>
        reauthorizeRepositoryPanel;

  signals:
    void changed(corvane::store::StoreProperty property);

  private:
    // The change effect runs before the views hear of the change: Qt's signals reach them at
    // once, and they must never read state derived from the old value.
    template <class T>
    void assign(T& field, T value, StoreProperty property) {
        if constexpr (std::is_same_v<T, QString>) {
            // A few text effects compare with, or are handed, the text before the change.
            QString previous = std::exchange(field, std::move(value));
            didChange(property, &previous);
        } else {
            field = std::move(value);
            didChange(property, nullptr);
        }
        emit changed(property);
    }
    void didChange(StoreProperty property, const QString* previousText);
    bool isFileStatusFilterActive() const;
    const std::vector<const ChangeListItem*>& selectedRows();
    // `knownSelected`: the caller knows that every row's id is selected already; `rowIds`: the
    // rows' ids, all visible, when the caller has them as a set.
    void selectRows(const std::vector<const ChangeListItem*>& rows,
                    const std::optional<ChangeListItem>& focus, bool knownSelected,
                    std::optional<StringSet> rowIds = std::nullopt);
    void diffDocumentDidChange();

    // The working diff and its edits.
    void startWorkingDiffLoad(const ChangeListItem& item);
    // Cancels the diff read in progress and queues the caller's read behind it.
    DiffReadTurn enterDiffPipeline(const client::CancellationToken& token);
    QCoro::Task<> runWorkingDiffLoad(ChangeListItem item, std::int64_t generation,
                                     std::uint64_t byteLimit, bindings::DiffOptions options,
                                     client::CancellationToken token, DiffReadTurn turn);
    bindings::DiffOptions diffOptions() const;
    QCoro::Task<StatusMutationOutcome> applyLineStagingOperation(std::vector<std::uint32_t> lines,
                                                                 bindings::DiffHunk hunk,
                                                                 ChangeListItem item,
                                                                 bindings::DiffOptions options);
    QCoro::Task<StatusMutationOutcome> applyHunkStagingOperation(bindings::DiffHunk hunk,
                                                                 ChangeListItem item,
                                                                 bindings::DiffOptions options);
    QCoro::Task<> runPatchDiscardPreview(PatchDiscardConfirmation confirmation,
                                         std::shared_ptr<bindings::DiscardPreparation> preparation,
                                         client::CancellationToken token);
    QCoro::Task<> runPatchDiscardApply(std::int64_t generation,
                                       PatchDiscardConfirmation confirmation);
    QCoro::Task<> runPatchDiscardRefresh(std::int64_t generation,
                                         PatchDiscardConfirmation confirmation);
    void markPatchDiscardStale(const std::optional<QString>& error);
    QCoro::Task<> runIgnorePreview(IgnoreConfirmation confirmation,
                                   std::shared_ptr<bindings::IgnorePreparation> preparation,
                                   client::CancellationToken token);
    QCoro::Task<> runIgnoreWrite(std::int64_t generation, IgnoreConfirmation confirmation);
    QCoro::Task<> reloadStatusAfterIgnore(client::PreparedIgnoreHandle handle,
                                          std::int64_t generation, QString confirmationID);
    QCoro::Task<> runIgnoreRefresh(std::int64_t generation, IgnoreConfirmation confirmation);
    QCoro::Task<> runFileDiscardPreparation(
        std::vector<bindings::FileChange> targets, PathBytes previewPath, bool includeStaged,
        std::uint64_t maxBytes, std::shared_ptr<bindings::DiscardPreparation> preparation,
        QString confirmationID, std::int64_t revision, std::int64_t generation,
        client::CancellationToken token);
    QCoro::Task<> runFileDiscardApply(std::int64_t generation,
                                      client::PreparedFileDiscardHandle handle,
                                      QString confirmationID);
    QCoro::Task<> reloadStatusAfterFileDiscard(client::PreparedFileDiscardHandle handle,
                                               std::int64_t generation, QString confirmationID);
    // Puts a changed copy of the file discard sheet in place and prepares it again.
    void editFileDiscard(const std::function<void(FileDiscardConfirmation&)>& edit);
    QCoro::Task<> runPatchRead(QString path);
    QCoro::Task<> runPatchCheck(PatchApplyRequest request, bindings::PatchApplyOptions options,
                                std::int64_t generation, client::CancellationToken token);
    QCoro::Task<> runPatchApply(std::int64_t generation, PatchApplyRequest request,
                                bindings::PatchApplyOptions options);
    void presentPatchReadFailure(const QString& text);
    std::shared_ptr<DiffReadGate> m_diffPipelineGate;
    void normalizeHistoryFollowsRenames();
    void referenceListsDidChange();
    static void cancelTask(std::optional<client::CancellationToken>& task);
    client::CancellationToken startTask(std::optional<client::CancellationToken>& task);

    void readPreferences();
    void handleMemoryPressure();
    QCoro::Task<> runLaunchPreparation();
    QCoro::Task<> runOpenRepository(std::int64_t generation, RepositoryPath path,
                                    client::CancellationToken token);
    // Counts the opens begun and the closes: the reads an open begins after its first status
    // are still its own while no other open or close came since. Unlike the repository
    // generation, a refresh or a mutation does not move it: the open's reads must still begin.
    std::uint64_t m_openEpoch = 0;
    // Holds now alive, and the work that waits for their release, in the order it came.
    int m_openReadsHolds = 0;
    std::vector<std::function<void()>> m_heldOpenReads;
    // Runs `work` now, or once the holds alive are released.
    void afterOpenReadsHolds(std::function<void()> work);
    // What a refresh captures when it starts: the repository generation and its own number.
    struct RefreshTicket {
        std::int64_t generation = 0;
        std::uint64_t serial = 0;
    };
    QCoro::Task<> runRefresh(RefreshTicket ticket, RepositoryRefreshScope scope, bool quiet,
                             client::CancellationToken token);
    enum class StatusEdit { stage, unstage, discardTracked, deleteUntracked };
    QCoro::Task<> runStatusMutation(std::int64_t generation, std::vector<ChangeListItem> items,
                                    StatusEdit edit);
    void confirmDiscard(StatusEdit edit);

    // Commit, commit identity, conflicts and external tools.
    QCoro::Task<> runCommit(std::int64_t generation, bindings::CommitOptions options,
                            std::optional<QString> root, client::CancellationToken token);
    void failCommit(std::int64_t generation, const std::exception_ptr& failure,
                    std::optional<bindings::CommitProgress> finalProgress, bool startedInSession);
    QCoro::Task<> runCommitConfigurationLoad(std::int64_t generation);
    QCoro::Task<> runCommitIdentitySave(QString name, QString email);
    void loadConflictDocument();
    QCoro::Task<> runConflictDocumentLoad(std::int64_t editorGeneration,
                                          std::int64_t repositoryGeneration,
                                          ConflictEditorRequest request);
    QCoro::Task<> runConflictSave(std::int64_t generation, std::int64_t editorGeneration,
                                  ConflictEditorRequest request, std::string expectedResult,
                                  std::size_t position);
    bool canSelectAdjacentConflict(std::int64_t offset) const;
    QCoro::Task<> runExternalToolLaunch(std::int64_t generation,
                                        client::ExternalToolLaunchRequest request,
                                        WorkspaceSection section);
    QCoro::Task<> runExternalToolChoice(std::int64_t generation,
                                        client::ExternalToolLaunchRequest request);
    QCoro::Task<> runGitExecutableChange(QString path);
    void applyDeferredGitExecutable();

    // File previews.
    static void closeFilePreviewPair(const std::optional<FilePreviewPair>& pair);
    // Built on first use, over this tab's client.
    mutable std::optional<previews::FilePreviewDependencies> m_filePreviewDependencies;

    // Mutation runners' shared steps.
    // The operation in progress and HEAD as the running mutation found them: an operation the
    // mutation did not start or move is not its result.
    struct OperationBaseline {
        std::optional<bindings::OperationKind> kind;
        std::optional<std::string> headOid;
    };
    bool isNewOperation(const std::optional<bindings::OperationState>& state,
                        const bindings::StatusSnapshot& snapshot) const;
    void showConflictsSection();
    // The branches as a mutation read them after its change.
    void adoptLocalBranches(std::vector<bindings::BranchInfo> branches);
    void publishLocalBranches(std::vector<bindings::BranchInfo> branches);
    // The worktrees as a mutation read them after its change.
    void adoptWorktrees(std::vector<bindings::WorktreeInfo> worktrees);
    void reportUnreadMutationResult(const QString& successMessage, const QString& refreshFailure);
    void reportMutationFailure(const std::exception_ptr& error);
    QCoro::Task<> runHistoryOrBranchMutation(
        std::int64_t generation, MutationOperation<client::OperationMutationResult> operation,
        std::optional<QString> previousBranchName, QString successMessage,
        RepositoryRefreshScope failureRefreshScope);
    QCoro::Task<> runBranchListLoad(std::int64_t generation);
    std::optional<QString> currentBranchName() const;
    void startBranchMutation(const QString& progressText,
                             MutationOperation<client::BranchMutationResult> operation,
                             const QString& successMessage,
                             RepositoryRefreshScope failureRefreshScope);
    std::optional<bindings::BranchInfo> takeBranchSwitchConfirmation();
    using ProgressPublisher = void (RepositoryStore::*)(std::optional<bindings::SyncProgress>);
    // Publishes a remote operation's progress every 0.1 s while it runs and surfaces its
    // credential prompts. With a generation, a newer repository generation ends it.
    QCoro::Task<> pollOperationProgress(std::uint64_t operationId, AskPassOperation promptOperation,
                                        ProgressPublisher publish,
                                        std::optional<std::int64_t> generation,
                                        client::CancellationToken token);
    QCoro::Task<> runAskPassResponse(AskPassPromptRequest prompt, std::string response);
    // What a sync runs with, read from the dialog when it starts.
    struct SyncInputs {
        // The chosen remote as the sheet shows it, and its bytes for git.
        QString remote;
        std::vector<std::uint8_t> remoteName;
        // The branch field as the sheet shows it, and its bytes for git.
        QString branch;
        std::vector<std::uint8_t> branchName;
        bool allRemotes = false;
        bool prune = false;
        bool tags = false;
        bindings::PullStrategy strategy = bindings::PullStrategy::merge;
        bool setUpstream = false;
        bool forceWithLease = false;
        // The current branch as git's bytes.
        std::vector<std::uint8_t> sourceBranch;
        // Where the remote branch was when the dialog loaded; a forced push replaces only that.
        std::optional<std::string> expectedRemoteOid;
    };
    static QString syncErrorText(const std::exception_ptr& error);
    // The start of a mutation that talks to a remote: a sync operation in the core, whose id
    // carries the mutation's progress and credential prompts. `ended` says the caller must stop
    // at once: the store is gone, or its repository moved on (the started operation was
    // cancelled again and the mutation finished).
    struct RemoteOperationStart {
        std::optional<std::uint64_t> operationId;
        std::exception_ptr failure;
        bool ended = false;
    };
    QCoro::Task<RemoteOperationStart> beginRemoteOperation(std::int64_t generation,
                                                           bindings::SyncOperationKind kind);
    QCoro::Task<> loadSyncConfiguration(std::int64_t generation, QString requestId,
                                        std::optional<QString> preferredRemote);
    std::optional<bindings::BranchInfo> currentSyncBranch() const;
    QCoro::Task<> performSync(std::int64_t generation, SyncDialogRequest request, SyncInputs inputs,
                              std::optional<FastForwardSyncContext> context,
                              client::CancellationToken token);
    void startSyncProgressPolling(std::uint64_t operationId);
    std::vector<bindings::RemoteBranchInfo> m_syncLeaseRemoteBranches;
    void startBranchDeleteProgressPolling(std::uint64_t operationId);
    QCoro::Task<> runBranchDeletion(std::int64_t generation,
                                    bindings::RemoteBranchInfo remoteBranch,
                                    bindings::BranchInfo branch, bool force,
                                    client::CancellationToken token);
    QCoro::Task<> failBranchDeletion(std::int64_t generation, std::optional<QString> guardText,
                                     std::exception_ptr error, bool remoteDeleted);
    QCoro::Task<> runRemoteListLoad(std::int64_t generation, std::optional<QString> selected);
    OperationBaseline m_mutationBaseline;
    QCoro::Task<> runNavigationSave(std::int64_t generation, client::CancellationToken token);
    // `snapshot` is the result's, moved out of it.
    void applyRefreshResult(RefreshTicket ticket, client::RepositoryRefreshResult result,
                            std::shared_ptr<const bindings::StatusSnapshot> snapshot,
                            RepositoryRefreshScope scope, bool quiet,
                            std::optional<BuiltChangeLists> built = std::nullopt,
                            std::optional<bool> sameAsShown = std::nullopt);
    void handleRefreshFailure(RefreshTicket ticket, bool quiet, const std::exception_ptr& error);
    void noteReferenceListsMoved();
    bool isReadingReferenceLists() const;
    void referenceListReadsDidChange();
    void settleRefresh();
    // A hard reset of the repository as its sheet showed it, or the sheet again, saying why.
    void resetHardAsShown(const HistoryOperationRequest& request);
    void carryOutHistoryOperation(const HistoryOperationRequest& request, bindings::ResetMode mode);
    bool isCurrentRefresh(RefreshTicket ticket) const {
        return ticket.generation == m_repositoryGeneration && ticket.serial == m_refreshSerial;
    }
    // The list of the page shown when it is one that only the refresh and the opening renew:
    // worktrees, submodules, LFS or reflog.
    void loadVisiblePageList();
    std::uint64_t beginOwnGitWork();
    void endOwnGitWork(std::uint64_t watch);
    void replayPendingRefresh();
    // Stops the file inspection, commit tree and revision comparison of the tab and lets them go.
    void stopTabSubModels();
    // Publishes a new inspection request, the old inspection stopped.
    void startFileInspection(RepositoryFileAction action, const RepositoryFileActionTarget& target);
    void resetRepositoryScopedState();
    void clearRepositoryResults();
    void stopChangeMonitor();
    // `changedSince`: when the read of the status shown began (a `monitor::fileClockNow()`).
    void startChangeMonitor(const bindings::RepositoryInfo& info, std::int64_t changedSince);

    // History list, commit detail, commit actions, patch export, reflog, undo and redo.
    void resetCommitDetail();
    void applyCachedHistoryPage(HistoryCommitList commits, bool hasMore);
    void storeHistoryPageInCache(const HistoryCommitList& commits, bool hasMore,
                                 const bindings::HistoryQuery& query);
    // Shows `commits`, found by id through `index` where it covers them (else as they are read).
    void replaceHistoryCommits(HistoryCommitList commits, client::HistoryCommitIndex index = {});
    void selectPreferredHistoryCommit();
    QCoro::Task<> runHistoryPage(std::int64_t generation, bindings::HistoryQuery query,
                                 std::uint32_t pageSize, bool reset, bool restartCursor,
                                 client::CancellationToken token);
    QCoro::Task<client::HistoryCommitPage> readHistoryPage(std::uint32_t pageSize, bool restart,
                                                           bindings::HistoryQuery query,
                                                           client::CancellationToken token);
    void failHistoryPage(std::int64_t generation, const std::exception_ptr& error);
    QCoro::Task<> runHistoryFilterApply(client::CancellationToken token);
    QCoro::Task<> runCommitDetail(std::string oid, std::vector<std::string> decorations,
                                  std::int64_t generation, client::CancellationToken token);
    void loadHistoryFileDiff();
    QCoro::Task<> runCommitFileDiff(std::string oid, PathBytes path, std::uint64_t maxBytes,
                                    bindings::DiffOptions options, std::int64_t generation,
                                    client::CancellationToken token, DiffReadTurn turn);
    QCoro::Task<> runPatchExport(std::optional<PatchExportDescription> description,
                                 std::vector<std::uint8_t> bytes,
                                 PatchExportDestination destination,
                                 client::CancellationToken token);
    QCoro::Task<> runReflogLoad(std::int64_t generation, std::uint32_t limit, bool allReferences);
    QCoro::Task<> runReflogRecovery(std::int64_t generation, QString name, std::string oid);
    QCoro::Task<> runReflogAction(std::int64_t generation, ReflogActionConfirmation confirmation);
    // The loaded commits' rows by id, brought up to date with the rows as it is read.
    mutable client::HistoryCommitIndex m_historyOIDIndex;
    RepositoryNavigationContext navigationContext() const;
    void applyNavigationContext(const RepositoryNavigationContext& context);
    QStringList libraryRecentPaths() const;
    bool isScreenshotMode() const;

    // Tags and stashes.
    QCoro::Task<> runTagListLoad(std::int64_t generation, std::optional<QString> selected);
    QCoro::Task<> runTagRemoteConfigurationLoad(std::int64_t generation,
                                                std::optional<QString> sheetId);
    std::optional<QString> openTagSheetId() const;
    void startTagRemoteProgressPolling(std::uint64_t operationId, bool deletion);
    // The progress of the remote operation as it ended, or none when it cannot be read.
    QCoro::Task<> readFinalTagRemoteProgress(std::uint64_t operationId, bool deletion);
    QCoro::Task<> applyTagState(std::int64_t generation, client::TagMutationResult result,
                                bool clearsBranchesError);
    QCoro::Task<> runTagPush(std::int64_t generation, bindings::TagInfo tag, QString remote,
                             std::vector<std::uint8_t> remoteName, client::CancellationToken token);
    void failTagPush(std::int64_t generation, const std::exception_ptr& error);
    // The git bytes of the remote the tag sheets have chosen by its shown name.
    std::optional<std::vector<std::uint8_t>> tagSelectedRemoteName() const;
    QCoro::Task<> runTagDeletion(std::int64_t generation, bindings::TagInfo tag, QString remote,
                                 std::vector<std::uint8_t> remoteName, bool remoteRequested,
                                 bool remotePartNow, client::CancellationToken token);
    void failTagDeletion(std::int64_t generation, const std::exception_ptr& error);
    QCoro::Task<> runStashListLoad(std::int64_t generation);
    QCoro::Task<> runStashDetailLoad(bindings::StashEntry entry, std::int64_t generation,
                                     client::CancellationToken token, DiffReadTurn turn);
    void stopStashDetailLoad();
    // Selects the stash and reads its detail; `keepsByteLimit` for the reload that shows more of
    // the diff, every other load starts over at the first chunk.
    void startStashDetailLoad(const std::optional<bindings::StashEntry>& entry,
                              bool keepsByteLimit);
    void startStashMutation(const QString& progressText,
                            MutationOperation<client::StashMutationResult> operation,
                            std::optional<QString> preferredStashOid, const QString& successMessage,
                            bool invalidatesHistory);

    // Store services.
    // With `unopened`, the repository at that path whose open failed, which opens once its
    // index is repaired; otherwise the open one.
    QCoro::Task<> runIndexRepair(std::int64_t generation, std::optional<RepositoryPath> unopened);
    QCoro::Task<> runFsmonitorRestart(std::int64_t generation);
    void refreshShownCommandPalette();
    RepositoryCommandCatalogContext commandPaletteContext();
    // The context without the tab's references, which are many: they are added only where a
    // catalog is built from them.
    RepositoryCommandCatalogContext commandPaletteContextWithoutReferences();
    void addCommandPaletteReferences(RepositoryCommandCatalogContext& context) const;
    // Whether the last catalog built on the workers is the one of this state.
    bool lastBuiltCommandCatalogIsFor(const RepositoryCommandCatalogContext& withoutReferences);
    void useLastBuiltCommandCatalog();
    // Ranks the whole catalog of this state: the last one built when it is this state's, or one
    // built on a worker.
    void rankCommandPaletteWithReferences(RepositoryCommandCatalogContext withoutReferences,
                                          bool preservingSelection);
    bool buildsCommandPaletteInBackground() const;
    // Installs a catalog and its folded texts, and ranks them for the query.
    void installCommandPaletteCatalog(std::vector<RepositoryCommand> commands,
                                      bool preservingSelection);
    // Ranks the catalog (built first from `context`, when given) on a worker, and shows the
    // results while no later ranking started.
    QCoro::Task<> runCommandPaletteSearch(std::optional<RepositoryCommandCatalogContext> context,
                                          bool preservingSelection);
    void showCommandPaletteResults(std::vector<RepositoryCommand> results,
                                   bool preservingSelection);
    QCoro::Task<> runChosenCommand(RepositoryCommand command);
    QCoro::Task<> runCommandLogLoad(std::int64_t generation);
    QCoro::Task<> runCommandLogClear(std::int64_t generation, std::string rootPath);
    void postRecentRepositoriesDidChange();
    // The SSH folder whose access this store holds; started and stopped through the registry.
    bool startSSHDirectoryAccess(const QString& path);

    // Remotes, Git LFS, submodules and worktrees.
    QCoro::Task<> runLfsStatusLoad(std::int64_t generation);
    // Git LFS and submodule runs show no progress of their own; their prompts still need an
    // answer while they run.
    void discardOperationProgress(std::optional<bindings::SyncProgress>) {}
    QCoro::Task<> runLfsActionTask(std::int64_t generation, bindings::LfsAction action);
    QCoro::Task<> runSubmoduleListLoad(std::int64_t generation, std::int64_t repositoryGeneration,
                                       client::CancellationToken token);
    // A submodule change that reaches the network runs under an operation id of its own, with
    // its credential prompts answered while it runs.
    using NetworkSubmoduleOperation =
        std::function<QCoro::Task<client::AfterMutation<client::SubmoduleMutationResult>>(
            std::uint64_t operationId)>;
    MutationOperation<client::SubmoduleMutationResult> withSubmoduleOperationId(
        NetworkSubmoduleOperation operation);
    void runSubmoduleMutation(const QString& progressText, std::function<void()> onSuccess,
                              std::function<void(const QString&)> onFailure,
                              MutationOperation<client::SubmoduleMutationResult> operation);
    QCoro::Task<> runSubmoduleMutationTask(
        std::int64_t generation, MutationOperation<client::SubmoduleMutationResult> operation,
        std::function<void()> onSuccess, std::function<void(const QString&)> onFailure);
    QCoro::Task<> runOpenSubmodule(bindings::SubmoduleInfo submodule, std::string rootPath,
                                   std::int64_t generation);
    QCoro::Task<> runWorktreeListLoad(std::int64_t generation, bool quiet);
    QCoro::Task<> runWorktreeCreation(std::int64_t generation, std::optional<QString> locationURL,
                                      bindings::WorktreeCreateOptions options);
    QCoro::Task<> runWorktreeRemoval(std::int64_t generation, bindings::WorktreeInfo worktree,
                                     bool force);
    QCoro::Task<> runBranchWorktreeRemovalRequest(std::int64_t generation,
                                                  std::int64_t worktreesGeneration,
                                                  bindings::WorktreeInfo worktree,
                                                  bindings::BranchInfo branch);
    bool isRepositoryShownInAnyTab(const QString& path) const;
    bool isRepositoryShownWithinAnyTab(const QString& folder) const;

    settings::BackgroundSyncedSettings* m_preferences;
    std::shared_ptr<StoreClock> m_clock;
    RepositoryLibraryPersistence m_library;
    client::GitClient* m_client;
    std::shared_ptr<client::HistoryPageCache> m_historyPageCache =
        std::make_shared<client::HistoryPageCache>();
    MemoryPressureMonitor* m_memoryPressureMonitor = nullptr;
    std::unique_ptr<monitor::ChangeMonitor> m_changeMonitor;
    monitor::ChangeMonitorFactory m_changeMonitorFactory;
    std::uint64_t m_changeMonitorGeneration = 0;
    // Counts the refreshes started: a refresh that changes nothing keeps the repository
    // generation, so that alone no longer tells the refresh in flight from the one before.
    std::uint64_t m_refreshSerial = 0;
    // The refresh in flight has applied what it read and waits for its reads of the lists.
    bool m_refreshAwaitsListReads = false;
    // The lists of the repository open have been read once since it opened.
    bool m_hasReadReferenceLists = false;
    // A hard reset confirmed while a refresh read, to be decided on what it found.
    std::optional<HistoryOperationRequest> m_hardResetAwaitingRefresh;
    int m_ownGitWorkInFlight = 0;

#define CORVANE_STORE_PUBLISHED_FIELD(type, name, Name, initial) type m_##name = initial;
    CORVANE_STORE_PUBLISHED_PROPERTIES(CORVANE_STORE_PUBLISHED_FIELD)
#undef CORVANE_STORE_PUBLISHED_FIELD
#define CORVANE_STORE_PLAIN_FIELD(type, name, initial) type m_##name = initial;
    CORVANE_STORE_PLAIN_PROPERTIES(CORVANE_STORE_PLAIN_FIELD)
#undef CORVANE_STORE_PLAIN_FIELD
#define CORVANE_STORE_TASK_FIELD(name) std::optional<client::CancellationToken> m_##name;
    CORVANE_STORE_TASKS(CORVANE_STORE_TASK_FIELD)
#undef CORVANE_STORE_TASK_FIELD

    // The palette's catalog with its texts folded for the ranking, rebuilt with the catalog.
    std::shared_ptr<const RepositoryCommandSearch::FoldedCatalog> m_commandPaletteFolded;
    // The same catalog, shared with the rankings that run on the workers.
    std::shared_ptr<const std::vector<RepositoryCommand>> m_commandPaletteCatalog;
    // Rankings and catalog builds on the workers; each lands only while no later one started.
    std::uint64_t m_commandPaletteSearchGeneration = 0;
    std::uint64_t m_commandPaletteBuildGeneration = 0;
    bool m_commandPaletteSearching = false;
    bool m_commandPaletteBuilding = false;
    // The commit chosen for a first page's rows starts its detail's git once they are painted.
    bool m_commitDetailBehindRepaints = false;
    // The last catalog built on the workers and what it was built from: opened again on the
    // same state, the palette shows it without building it anew. While the palette is closed
    // it also holds the store's list of the commands, moved there and back.
    struct BuiltCommandCatalog {
        RepositoryCommandCatalogContext context;
        std::shared_ptr<const std::vector<RepositoryCommand>> catalog;
        std::shared_ptr<const RepositoryCommandSearch::FoldedCatalog> folded;
        std::vector<RepositoryCommand> commands;
    };
    std::shared_ptr<BuiltCommandCatalog> m_lastBuiltCommandCatalog;
    std::shared_ptr<bindings::DiscardPreparation> m_fileDiscardPreparation;
    std::shared_ptr<bindings::DiscardPreparation> m_discardPreparation;
    std::shared_ptr<bindings::IgnorePreparation> m_ignorePreparation;
    // Shared with the build of the next lists, which works out how they change.
    std::shared_ptr<ChangeLists> m_cachedChangeItems;
    std::uint64_t m_changeItemsRevision = 0;
    std::optional<ChangeListsTransition> m_changeItemsTransition;
    std::optional<ChangeLists> m_cachedVisibleChangeItems;
    // The lists before the current ones, emptied: their capacity holds the next snapshot's rows.
    ChangeLists m_spareChangeLists;
    // The launch preparation runs once; every caller awaits the same run.
    bool m_launchPrepared = false;
    bool m_presentingNotice = false;
    ClockAlarm* m_launchPreparedAlarm = new ClockAlarm(this);
    // An open asked for while git writes waits for the write to end instead of orphaning it.
    std::optional<std::pair<RepositoryPath, std::optional<QUrl>>> m_deferredOpen;
    // Follow `repositoryInfo` and `openingRepositoryPath` (see didChange); the root is resolved
    // once for each root git names.
    std::optional<RepositoryPath> m_repositoryRoot;
    QString m_repositoryRootAsNamed;
    std::optional<RepositoryPath> m_openingPath;
    // The folder of the last open, while it failed: an index repair offered by that failure
    // works on it.
    std::optional<RepositoryPath> m_unopenedRepositoryPath;
    // A git executable switch asked for while git writes or a repository opens.
    std::optional<QString> m_deferredGitExecutable;

    // Repository setup and the repository library.
    void startClone();
    void startInitialize();
    QCoro::Task<> loadCloneBranches(std::int64_t generation, QString sourceURL,
                                    client::CancellationToken token);
    QCoro::Task<> performClone(bindings::CloneOptions options, client::CancellationToken token);
    QCoro::Task<> pollCloneProgress(std::uint64_t operationId, client::CancellationToken token);
    QCoro::Task<> performInitialize(QString path, QString initialBranch,
                                    client::CancellationToken token);
    void openSetUpRepository(const QString& rootPath, const std::optional<QString>& authorized);
    void persistRepositoryLibrary(const RepositoryLibrary& library);
    RepositoryLibrary librarySource() const;
    std::optional<QString> chooseFolder(
        const std::function<std::optional<QString>(const QString&)>& panel, const QString& title,
        bool createsFolders);
    // Conflict editor drafts: the last unsaved result per operation and file, with the file's
    // content it was written against, so that closing the editor never loses a manual merge.
    struct KeptConflictDraft {
        std::string loadedResult;
        QString draft;
    };
    using KeptConflictDraftKey = std::pair<bindings::OperationKind, PathBytes>;
    void keepConflictDraft();
    std::map<KeptConflictDraftKey, KeptConflictDraft> m_keptConflictDrafts;
};

}  // namespace corvane::store
