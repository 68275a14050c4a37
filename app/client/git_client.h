#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings/app_generated.h"
#include "client/change_list_item.h"
#include "client/core_calls.h"
#include "client/history_commit_list.h"
#include "client/lifecycle.h"
#include "client/mutation_results.h"
#include "client/readers.h"
#include "client/repository_cache.h"

namespace corvane::client {

class GitFilePreviewSource;
struct FilePreviewRequest;

// What a staging edit left behind: the fresh status when it could be read. When git changed the
// index but the status read after it failed, the edit is done all the same and `refreshFailure`
// says why the new state is not shown.
struct StatusMutationResult {
    std::optional<bindings::StatusSnapshot> snapshot;
    // The operation in progress, read from the same status as `snapshot`; absent with it.
    std::optional<bindings::OperationState> operationState;
    QString refreshFailure;
};

// Whether a whole-file resolution would throw away what the user wrote: for a side or both, a
// working file edited since git wrote the conflict; for Mark Resolved, conflict markers left in
// it. The hash is the working file's as the check read it; the resolution carries it back.
struct ConflictResolutionCheck {
    std::optional<std::string> workingFileHash;
    bool asks = false;
};

// A discard of hunks or lines that the core has prepared and the user may confirm.
struct PreparedDiscardHandle {
    std::shared_ptr<bindings::RepositorySession> session;
    bindings::DiscardPreview preview;
};

// A discard of whole files that the core has prepared, with the diff it will undo.
struct PreparedFileDiscardHandle {
    std::shared_ptr<bindings::RepositorySession> session;
    std::shared_ptr<bindings::FileDiscardPlan> plan;
    bindings::DiffDocument diff;
};

// Ignore rules that the core has prepared and the user may confirm.
struct PreparedIgnoreHandle {
    std::shared_ptr<bindings::RepositorySession> session;
    bindings::IgnorePreview preview;
};

// One row of the interactive-rebase editor.
struct InteractiveRebaseDraftItem {
    std::string oid;
    QString shortOID;
    QString subject;
    bool hasMultipleParents = false;
    bindings::InteractiveRebaseAction action = bindings::InteractiveRebaseAction::pick;
    // The subject until the commit's whole message is read, which a reword starts from, or what
    // the user wrote.
    std::string message;
    bool messageLoaded = false;
};

// A confirmed request to start an external editor, diff or merge tool.
struct ExternalToolLaunchRequest {
    QString id;
    QString kind;
    QString displayPath;
    QString repositoryPath;
    std::string executable;
    std::vector<std::string> arguments;
    std::vector<std::uint8_t> path;
    std::optional<std::uint32_t> line;
    // For git's difftool and mergetool: the tool git runs, read from the user's configuration
    // for the confirmation to show.
    std::optional<bindings::ExternalToolChoice> gitsTool;
};

// The per-tab service between a repository tab's store and the core. It lives on the main
// thread; every core call runs on its pools: steps that must not overlap (open, close, changing
// git, the tag, stash and remote edits, commit details) on a serial queue, reads and other edits
// on its workers, and polls, prompt answers and cancel requests on a control pool that never
// waits behind a long call. Results older than the session or runtime they were asked for are
// dropped by the lifecycle operations; the other operations return what the core answered and
// leave the decision to the caller's own generations.
class GitClient : public QObject {
    Q_OBJECT

  public:
    using Session = std::shared_ptr<bindings::RepositorySession>;
    using Bootstrapper = std::shared_ptr<bindings::RepositoryBootstrapper>;
    // One blocking call of a remote operation, run under its operation id.
    using OperationBody = std::function<void()>;

    struct Options {
        // Absent: the core's default git.
        std::optional<std::string> gitExecutable;
        // The askpass helper handed to every session; absent when none is installed.
        std::optional<std::string> askPassHelperPath;
        GitClientLifecycleOperations lifecycle = GitClientLifecycleOperations::standard();
    };

    explicit GitClient(Options options, QObject* parent = nullptr);
    ~GitClient() override;

    // Whether git can ask the user for credentials through the askpass helper.
    bool hasAskPassHelper() const { return m_options.askPassHelperPath.has_value(); }

    // Git runtime.
    QCoro::Task<bindings::GitRuntimeInfo> inspectRuntime(CancellationToken token = {});
    QCoro::Task<bindings::GitRuntimeInfo> changeGitExecutable(std::string candidate,
                                                              CancellationToken token = {});
    QCoro::Task<> replaceBootstrapper(std::string gitExecutable);
    const std::optional<std::string>& gitExecutable() const { return m_gitExecutable; }

    // Opening, refreshing and closing.
    QCoro::Task<OpenRepositoryResult> openRepository(QString path, CancellationToken token = {});
    QCoro::Task<RepositoryRefreshResult> refresh(CancellationToken token = {});
    // Drops the open session and any open in progress; their running reads are cancelled.
    void closeRepository();
    QCoro::Task<bindings::IndexRepairReport> repairIndex();
    // Repairs the index of the repository at `path` through a session of its own: the one whose
    // open failed because of its index has none.
    QCoro::Task<bindings::IndexRepairReport> repairIndexAt(QString path);
    QCoro::Task<bindings::FsmonitorRestartReport> restartFsmonitor();
    // The open session's log of git commands, oldest first, with the revision it reflects. With
    // `expectedRoot`, a session of another repository counts as none.
    QCoro::Task<std::uint64_t> commandLogRevision();
    QCoro::Task<std::pair<std::uint64_t, std::vector<bindings::GitCommandLogEntry>>> commandLog(
        bool sensitive = false, std::optional<std::string> expectedRoot = std::nullopt);
    // Empties the log only while the open session is still the repository at `expectedRoot`.
    QCoro::Task<> clearCommandLog(std::string expectedRoot);
    // Checks a git the client might switch to, changing nothing.
    QCoro::Task<bindings::GitRuntimeInfo> inspectCandidate(std::string gitExecutable);

    // Worktrees, submodules and remotes. A submodule operation names the root of the repository
    // its page was built for; another open repository ends it with a cancellation.
    QCoro::Task<WorktreeCreationResult> createWorktree(bindings::WorktreeCreateOptions options);
    QCoro::Task<AfterMutation<WorktreeMutationResult>> removeWorktree(
        bindings::WorktreeInfo worktree, bool force);
    QCoro::Task<std::vector<bindings::SubmoduleInfo>> submodules(CancellationToken token = {});
    QCoro::Task<bindings::SubmoduleDetails> submoduleDetails(
        bindings::SubmoduleInfo submodule, bindings::SubmoduleComparisonScope scope,
        std::uint32_t limit, std::string expectedRoot, CancellationToken token = {});
    QCoro::Task<AfterMutation<SubmoduleMutationResult>> initializeSubmodule(
        bindings::SubmoduleInfo submodule, std::string expectedRoot);
    QCoro::Task<AfterMutation<SubmoduleMutationResult>> syncSubmodule(
        bindings::SubmoduleInfo submodule, bool recursive, std::string expectedRoot);
    QCoro::Task<AfterMutation<SubmoduleMutationResult>> removeSubmodule(
        bindings::SubmoduleDetails expected, std::string expectedRoot);
    // These reach the network: they run under an operation id from beginSync (fetch), with its
    // progress, prompts and cancellation.
    QCoro::Task<AfterMutation<SubmoduleMutationResult>> addSubmodule(
        std::uint64_t operationId, bindings::SubmoduleAddOptions options, std::string expectedRoot,
        CancellationToken token = {});
    QCoro::Task<AfterMutation<SubmoduleMutationResult>> updateSubmodule(
        std::uint64_t operationId, bindings::SubmoduleInfo submodule, bool recursive,
        std::string expectedRoot, CancellationToken token = {});
    QCoro::Task<AfterMutation<SubmoduleMutationResult>> updateSubmoduleRemote(
        std::uint64_t operationId, bindings::SubmoduleInfo submodule, std::string expectedRoot,
        CancellationToken token = {});
    QCoro::Task<AfterMutation<RemoteMutationResult>> createRemote(
        bindings::RemoteCreateOptions options);
    QCoro::Task<AfterMutation<RemoteMutationResult>> updateRemote(
        bindings::RemoteInfo remote, std::string newName, std::string newFetchUrl,
        std::optional<std::string> newPushUrl);
    QCoro::Task<AfterMutation<RemoteMutationResult>> deleteRemote(bindings::RemoteInfo remote);
    // Git LFS. An action runs under an operation id from beginSync (pull for a pull, else fetch)
    // and answers the LFS state and the status it left.
    QCoro::Task<bindings::LfsStatus> lfsStatus();
    QCoro::Task<std::pair<bindings::LfsStatus, bindings::StatusSnapshot>> runLfsAction(
        std::uint64_t operationId, bindings::LfsAction action, CancellationToken token = {});

    // Clone and initialize: both end by opening the new repository.
    QCoro::Task<std::vector<std::string>> cloneBranches(std::string sourceUrl,
                                                        CancellationToken token = {});
    QCoro::Task<OpenRepositoryResult> cloneRepository(std::uint64_t operationId,
                                                      bindings::CloneOptions options,
                                                      CancellationToken token = {});
    QCoro::Task<OpenRepositoryResult> initializeRepository(std::string path,
                                                           std::string initialBranch);
    QCoro::Task<std::uint64_t> beginClone();
    QCoro::Task<std::optional<bindings::CloneProgress>> cloneProgress(std::uint64_t operationId);
    QCoro::Task<std::vector<bindings::AskPassRequest>> cloneAskpassRequests(
        std::uint64_t operationId);
    // The answer is wiped from memory once the core has it.
    QCoro::Task<> respondCloneAskpass(std::uint64_t operationId, std::string requestId,
                                      std::string response);

    // Reads.
    QCoro::Task<bindings::StashDetail> stashDetail(bindings::StashEntry stash,
                                                   std::uint64_t maxBytes,
                                                   CancellationToken token = {});
    QCoro::Task<bindings::DiffDocument> diff(ChangeListItem item, std::uint64_t maxBytes,
                                             bindings::DiffOptions options,
                                             CancellationToken token = {});
    QCoro::Task<std::vector<std::uint8_t>> generatePatch(bindings::PatchGenerationOptions options,
                                                         CancellationToken token = {});
    QCoro::Task<bindings::PatchCheckReport> checkPatch(std::vector<std::uint8_t> patch,
                                                       bindings::PatchApplyOptions options,
                                                       CancellationToken token = {});
    QCoro::Task<AfterMutation<RepositoryRefreshResult>> applyPatch(
        std::vector<std::uint8_t> patch, bindings::PatchApplyOptions options);
    // The page is packed on the worker that read it.
    QCoro::Task<HistoryCommitPage> historyPage(std::uint32_t pageSize, bool restart,
                                               bindings::HistoryQuery query,
                                               CancellationToken token = {});
    QCoro::Task<bindings::CommitDetail> commitDetail(std::string oid);
    QCoro::Task<std::shared_ptr<bindings::FileInspectionSession>> fileHistory(
        std::vector<std::uint8_t> path, std::optional<std::string> revision, bool directory);
    QCoro::Task<std::shared_ptr<CommitTreeReader>> commitTree(std::string oid,
                                                              CancellationToken token = {});
    QCoro::Task<std::shared_ptr<RevisionComparisonReader>> revisionReadingQuery(
        std::string base, std::string target, CancellationToken token = {});
    QCoro::Task<std::shared_ptr<LineHistoryReader>> lineHistory(std::string revision,
                                                                std::vector<std::uint8_t> path,
                                                                std::uint32_t firstLine,
                                                                std::uint32_t lastLine,
                                                                CancellationToken token = {});
    QCoro::Task<bindings::RepositoryFileSearchResult> fileQuery(std::string text,
                                                                CancellationToken token = {});
    QCoro::Task<std::shared_ptr<GitFilePreviewSource>> filePreviewSource(
        FilePreviewRequest request);

    // The reflog, and HEAD moved back or forward along the current branch's own reflog. A move
    // names the HEAD the user saw; the core refuses it when HEAD or the branch moved since.
    QCoro::Task<bindings::ReflogState> reflogState(std::uint32_t limit);
    QCoro::Task<std::vector<bindings::ReflogEntry>> reflogEntries(std::uint32_t limit,
                                                                  bool allReferences);
    QCoro::Task<AfterMutation<ReflogMutationResult>> undoHead(std::string expectedCurrentOid,
                                                              std::string targetOid);
    QCoro::Task<AfterMutation<ReflogMutationResult>> redoHead(std::string expectedCurrentOid,
                                                              std::string targetOid);

    // History operations, conflicts and the operation in progress.
    QCoro::Task<AfterMutation<OperationMutationResult>> cherryPick(
        bindings::HistoryCommitOperationOptions options);
    QCoro::Task<AfterMutation<OperationMutationResult>> revert(
        bindings::HistoryCommitOperationOptions options);
    // The HEAD and branch the user saw travel with the reset; the core refuses when they moved.
    QCoro::Task<AfterMutation<OperationMutationResult>> reset(std::string oid,
                                                              bindings::ResetMode mode,
                                                              std::string expectedHeadOid,
                                                              std::string expectedBranch);
    QCoro::Task<AfterMutation<OperationMutationResult>> mergeIntoHead(
        std::vector<std::uint8_t> revision);
    QCoro::Task<AfterMutation<OperationMutationResult>> rebaseOnto(
        std::vector<std::uint8_t> revision);
    QCoro::Task<AfterMutation<OperationMutationResult>> startInteractiveRebase(
        std::string baseOid, std::vector<InteractiveRebaseDraftItem> items);
    QCoro::Task<AfterMutation<OperationMutationResult>> resolveConflict(
        bindings::ConflictFile file, bindings::OperationKind expectedKind,
        bindings::ConflictResolution resolution,
        std::optional<std::string> expectedWorkingFileHash = std::nullopt);
    QCoro::Task<bindings::ConflictDocument> conflictDocument(bindings::ConflictFile file,
                                                             bindings::OperationKind expectedKind);
    QCoro::Task<ConflictResolutionCheck> checkConflictResolution(
        bindings::ConflictFile file, bindings::OperationKind expectedKind,
        bindings::ConflictResolution resolution);
    QCoro::Task<AfterMutation<OperationMutationResult>> saveConflictResult(
        bindings::OperationKind expectedKind, std::vector<std::uint8_t> path,
        std::string expectedResult, std::string result);
    QCoro::Task<AfterMutation<OperationMutationResult>> continueOperation(
        bindings::OperationKind expectedKind);
    QCoro::Task<AfterMutation<OperationMutationResult>> skipOperation(
        bindings::OperationKind expectedKind);
    QCoro::Task<AfterMutation<OperationMutationResult>> abortOperation(
        bindings::OperationKind expectedKind);
    QCoro::Task<OperationMutationResult> stateAndBranches();
    // Runs the tool on a worker, never on the serial queue, and reads the state when it exits.
    QCoro::Task<AfterMutation<OperationMutationResult>> launchExternalTool(
        ExternalToolLaunchRequest request);
    // Ends the process group of the diff or merge tool that launchExternalTool waits for; the
    // launch then fails as cancelled. Runs beside the waiting worker, never behind it.
    QCoro::Task<> stopExternalTool();
    // The tool that the request's git difftool or mergetool would run, as the user's own
    // configuration chooses it; read on a worker.
    QCoro::Task<bindings::ExternalToolChoice> externalToolChoice(ExternalToolLaunchRequest request);

    // Staging, discard and ignore.
    QCoro::Task<bindings::DiffDocument> commitFileDiff(std::string oid,
                                                       std::vector<std::uint8_t> path,
                                                       std::uint64_t maxBytes,
                                                       bindings::DiffOptions options,
                                                       CancellationToken token = {});
    QCoro::Task<StatusMutationResult> applyHunkSelection(ChangeListItem item,
                                                         bindings::DiffHunk hunk,
                                                         bindings::DiffOptions options);
    QCoro::Task<StatusMutationResult> applyLineSelection(ChangeListItem item,
                                                         bindings::DiffHunk hunk,
                                                         std::vector<std::uint32_t> selectedLines,
                                                         bindings::DiffOptions options);
    // Stages or unstages the rows' files in one core call (one index write), then reads the
    // status.
    QCoro::Task<StatusMutationResult> stage(std::vector<ChangeListItem> items);
    QCoro::Task<StatusMutationResult> unstage(std::vector<ChangeListItem> items);
    QCoro::Task<StatusMutationResult> discardTracked(std::vector<ChangeListItem> items);
    QCoro::Task<StatusMutationResult> deleteUntracked(std::vector<ChangeListItem> items);
    QCoro::Task<PreparedDiscardHandle> prepareDiscard(
        std::vector<std::uint8_t> path, std::vector<std::uint8_t> patch,
        std::optional<std::vector<std::uint32_t>> selectedLines, bindings::DiffOptions options,
        std::shared_ptr<bindings::DiscardPreparation> request, CancellationToken token = {});
    QCoro::Task<bool> commitPreparedDiscard(PreparedDiscardHandle handle);
    QCoro::Task<bindings::StatusSnapshot> statusAfterLineDiscard(PreparedDiscardHandle handle);
    QCoro::Task<PreparedFileDiscardHandle> prepareFileDiscard(
        std::vector<bindings::FileChange> changes, std::vector<std::uint8_t> previewPath,
        bool includeStaged, std::uint64_t maxBytes,
        std::shared_ptr<bindings::DiscardPreparation> request, CancellationToken token = {});
    QCoro::Task<> commitFileDiscard(PreparedFileDiscardHandle handle);
    QCoro::Task<bindings::StatusSnapshot> statusAfterFileDiscard(PreparedFileDiscardHandle handle);
    QCoro::Task<bindings::RepositoryState> stateAfterFileDiscard(PreparedFileDiscardHandle handle);
    QCoro::Task<PreparedIgnoreHandle> prepareIgnore(
        std::vector<ChangeListItem> items, bindings::IgnoreRuleKind kind,
        std::shared_ptr<bindings::IgnorePreparation> request, CancellationToken token = {});
    QCoro::Task<bool> commitPreparedIgnore(PreparedIgnoreHandle handle);
    QCoro::Task<bindings::StatusSnapshot> statusAfterIgnore(PreparedIgnoreHandle handle);

    // Branches, tags and stashes.
    QCoro::Task<AfterMutation<BranchMutationResult>> createBranch(
        std::string name, std::optional<std::vector<std::uint8_t>> startPoint, bool checkout,
        bool track);
    QCoro::Task<AfterMutation<BranchMutationResult>> switchBranch(std::vector<std::uint8_t> name,
                                                                  bool discardChanges);
    QCoro::Task<AfterMutation<BranchMutationResult>> stashAndSwitchBranch(
        std::vector<std::uint8_t> name);
    QCoro::Task<AfterMutation<BranchMutationResult>> autoStashSwitchAndReapply(
        std::vector<std::uint8_t> name);
    QCoro::Task<AfterMutation<BranchMutationResult>> renameBranch(std::vector<std::uint8_t> oldName,
                                                                  std::string newName);
    QCoro::Task<AfterMutation<BranchMutationResult>> deleteBranch(std::vector<std::uint8_t> name,
                                                                  bool force);
    QCoro::Task<std::vector<bindings::BranchInfo>> localBranches();
    QCoro::Task<std::vector<bindings::WorktreeInfo>> worktrees();
    QCoro::Task<bindings::SyncConfiguration> syncConfiguration();
    QCoro::Task<std::vector<bindings::RemoteBranchInfo>> remoteBranches();
    // The remotes and the remote-tracking branches, read together.
    QCoro::Task<
        std::pair<std::vector<bindings::RemoteInfo>, std::vector<bindings::RemoteBranchInfo>>>
    remotes();
    QCoro::Task<std::vector<bindings::TagInfo>> tags();
    QCoro::Task<std::vector<bindings::StashEntry>> stashes();
    QCoro::Task<AfterMutation<TagMutationResult>> createTag(bindings::TagCreateOptions options);
    QCoro::Task<AfterMutation<TagMutationResult>> checkoutTag(bindings::TagInfo tag,
                                                              bool discardChanges);
    QCoro::Task<> deleteLocalTag(bindings::TagInfo tag, CancellationToken token = {});
    QCoro::Task<TagMutationResult> tagState();
    QCoro::Task<AfterMutation<TagMutationResult>> pushTag(std::uint64_t operationId,
                                                          bindings::TagInfo tag,
                                                          std::vector<std::uint8_t> remote,
                                                          CancellationToken token = {});
    QCoro::Task<AfterMutation<StashMutationResult>> createStash(
        bindings::StashCreateOptions options);
    QCoro::Task<AfterMutation<StashMutationResult>> applyStash(bindings::StashEntry stash);
    QCoro::Task<AfterMutation<StashMutationResult>> popStash(bindings::StashEntry stash);
    QCoro::Task<AfterMutation<StashMutationResult>> dropStash(bindings::StashEntry stash);
    QCoro::Task<AfterMutation<StashMutationResult>> branchFromStash(std::string name,
                                                                    bindings::StashEntry stash);

    // Commit with progress and remote operations. A remote operation takes an id from
    // beginSync, the open session from openSession(), runs its body with runSyncOperation and
    // reads back with syncResult; progress and prompts are read under the same id meanwhile.
    QCoro::Task<std::uint64_t> beginCommit();
    QCoro::Task<CommitResult> commitWithProgress(std::uint64_t operationId,
                                                 bindings::CommitOptions options,
                                                 CancellationToken token = {});
    QCoro::Task<std::optional<bindings::CommitProgress>> commitProgress(std::uint64_t operationId);
    QCoro::Task<bindings::CommitConfiguration> commitConfiguration();
    // Writes the identity into the repository's own configuration and reads it back.
    QCoro::Task<bindings::CommitConfiguration> setCommitIdentity(std::string name,
                                                                 std::string email);
    QCoro::Task<std::uint64_t> beginSync(bindings::SyncOperationKind kind);
    Session openSession() const;
    QCoro::Task<> runSyncOperation(std::uint64_t operationId, Session session, OperationBody body,
                                   CancellationToken token = {});
    QCoro::Task<SyncMutationResult> syncResult(Session session);
    QCoro::Task<std::optional<bindings::SyncProgress>> syncProgress(std::uint64_t operationId);
    QCoro::Task<> cancelSync(std::uint64_t operationId);
    QCoro::Task<std::vector<bindings::AskPassRequest>> askpassRequests(std::uint64_t operationId);
    // The answer is wiped from memory once the core has it.
    QCoro::Task<> respondAskpass(std::uint64_t operationId, std::string requestId,
                                 std::string response);
    QCoro::Task<> deleteRemoteBranch(std::uint64_t operationId, std::vector<std::uint8_t> name,
                                     std::string expectedOid, std::vector<std::uint8_t> remote,
                                     std::optional<std::vector<std::uint8_t>> localBranch,
                                     CancellationToken token = {});
    QCoro::Task<> deleteRemoteTag(std::uint64_t operationId, bindings::TagInfo tag,
                                  std::vector<std::uint8_t> remote, CancellationToken token = {});

    static OperationBody fetchBody(Session session, std::uint64_t operationId,
                                   bindings::FetchOptions options);
    static OperationBody pullBody(Session session, std::uint64_t operationId,
                                  bindings::PullOptions options);
    static OperationBody pushBody(Session session, std::uint64_t operationId,
                                  bindings::PushOptions options);
    static OperationBody fastForwardBody(Session session, std::uint64_t operationId,
                                         std::vector<std::uint8_t> branch, std::string expectedOid);

    // Work of the caller's own that must stay off the main thread, such as preparing what a
    // large answer shows, run on the workers.
    template <class Function>
    auto runOnWorker(Function function) {
        return runOn(*m_workers, std::move(function));
    }

    bool isOpen() const { return m_session != nullptr; }
    std::uint64_t sessionGeneration() const { return m_sessionGeneration; }
    std::uint64_t runtimeGeneration() const { return m_runtimeGeneration; }
    RepositoryCache& cache() { return m_cache; }

  private:
    QCoro::Task<OpenRepositoryResult> readState(Session session, CancellationToken token);
    QCoro::Task<StatusMutationResult> changeIndex(std::vector<ChangeListItem> items, bool stage);
    QCoro::Task<StatusMutationResult> editThenStatus(
        std::function<void(bindings::RepositorySession&)> edit);
    QCoro::Task<AfterMutation<OperationMutationResult>> operationMutation(
        std::function<void(bindings::RepositorySession&)> mutation);
    QCoro::Task<AfterMutation<BranchMutationResult>> branchMutation(
        std::function<void(bindings::RepositorySession&)> mutation);
    QCoro::Task<AfterMutation<TagMutationResult>> tagMutation(
        std::function<void(bindings::RepositorySession&)> mutation);
    QCoro::Task<AfterMutation<StashMutationResult>> stashMutation(
        std::function<void(bindings::RepositorySession&)> mutation);
    QCoro::Task<AfterMutation<SubmoduleMutationResult>> submoduleMutation(
        std::string expectedRoot, std::function<void(bindings::RepositorySession&)> mutation);
    QCoro::Task<AfterMutation<SubmoduleMutationResult>> networkSubmoduleMutation(
        std::uint64_t operationId, std::string expectedRoot,
        std::function<void(bindings::RepositorySession&)> mutation, CancellationToken token);
    QCoro::Task<AfterMutation<RemoteMutationResult>> remoteMutation(
        std::function<void(bindings::RepositorySession&)> mutation);
    // A bootstrapper, or the core's refusal of the git it was asked for.
    struct BootstrapperSlot {
        Bootstrapper bootstrapper;
        std::exception_ptr refusal;
    };
    PooledValue<BootstrapperSlot> makeBootstrapper(std::optional<std::string> gitExecutable);
    QCoro::Task<Bootstrapper> takeBootstrapper();
    Session requireSession() const;
    // Waits until the status cancellations of the latest close have reached the core, so that
    // a later read on a kept session is not taken for the read the close stopped.
    QCoro::Task<> closeSettled();
    QCoro::Task<bindings::StatusSnapshot> statusOfPreparedSession(Session session);
    QCoro::Task<bindings::RepositoryState> stateOfPreparedSession(Session session);
    void clearOpeningState(std::uint64_t generation);
    // The first status read of an open, started by the worker that opened the session.
    struct OpeningRead;
    // Stops the opening read's git, on the control workers.
    void stopOpeningRead();
    bool isIdle() const { return !m_session && !m_openingGeneration; }

    Options m_options;
    std::optional<std::string> m_gitExecutable;
    // Made on the serial queue; a bootstrapper the core refused for the configured git holds the
    // refusal, which every clone or initialization then reports.
    PooledValue<BootstrapperSlot> m_bootstrapper;
    Session m_session;
    Session m_openingSession;
    std::shared_ptr<OpeningRead> m_openingRead;
    std::optional<std::uint64_t> m_openingGeneration;
    std::uint64_t m_sessionGeneration = 0;
    std::uint64_t m_runtimeGeneration = 0;
    RepositoryCache m_cache;
    SessionReadStop m_historyReadStop;
    SessionReadStop m_stashDetailReadStop;
    PooledValue<void> m_closing;
    std::unique_ptr<QThreadPool> m_workers;
    std::unique_ptr<QThreadPool> m_serial;
    std::unique_ptr<QThreadPool> m_control;
};

}  // namespace corvane::client
