#pragma once

// Every property of a repository tab's store, declared once with its type and initial value.
// Published properties notify the views on each write and run their change effect; plain ones
// notify nobody.

#include "store/store_types.h"

// X(type, name, Name, initial value)
#define CORVANE_STORE_PUBLISHED_PROPERTIES(X)                                                      \
    /* Repository, runtime and tab. */                                                             \
    X(std::optional<bindings::RepositoryInfo>, repositoryInfo, RepositoryInfo, {})                 \
    X(client::GitRuntimeState, detectedGitRuntimeState, DetectedGitRuntimeState,                   \
      client::GitRuntimeState::checking())                                                         \
    X(QString, gitExecutable, GitExecutable, {})                                                   \
    X(bool, isChangingGitExecutable, IsChangingGitExecutable, false)                               \
    X(QStringList, recentRepositoryPaths, RecentRepositoryPaths, {})                               \
    X(RepositoryLibrary, repositoryLibrary, RepositoryLibrary, {})                                 \
    X(bool, isRepositoryQuickSwitchPresented, IsRepositoryQuickSwitchPresented, false)             \
    X(WorkspaceSection, workspaceSection, WorkspaceSection, WorkspaceSection::fileStatus)          \
    X(bool, isOpening, IsOpening, false)                                                           \
    X(OptionalString, openingRepositoryPath, OpeningRepositoryPath, {})                            \
    X(bool, isApplicationActive, IsApplicationActive, true)                                        \
    X(bool, isTabVisible, IsTabVisible, true)                                                      \
    X(bool, isWindowVisible, IsWindowVisible, true)                                                \
    X(QString, statusMessage, StatusMessage, text::LocalizedText::repositoryOpenToBegin())         \
    /* Refresh and mutation bookkeeping. */                                                        \
    X(bool, isRefreshing, IsRefreshing, false)                                                     \
    X(bool, isAutomaticRefreshEnabled, IsAutomaticRefreshEnabled, true)                            \
    X(bool, isMutating, IsMutating, false)                                                         \
    /* Status and change list. */                                                                  \
    X(std::shared_ptr<const bindings::StatusSnapshot>, snapshot, Snapshot, {})                     \
    X(std::optional<ChangeListItem>, selectedItem, SelectedItem, {})                               \
    X(StringSet, selectedItemIDs, SelectedItemIDs, {})                                             \
    X(FileStatusDisplayMode, fileStatusDisplayMode, FileStatusDisplayMode,                         \
      FileStatusDisplayMode::flat)                                                                 \
    X(QString, fileStatusFilter, FileStatusFilter, {})                                             \
    X(QString, fileStatusFilterDraft, FileStatusFilterDraft, {})                                   \
    X(bool, hidesUntrackedFiles, HidesUntrackedFiles, false)                                       \
    /* Working diff and images. */                                                                 \
    X(SharedDiffDocument, diffDocument, DiffDocument, emptyDiffDocument())                         \
    X(OptionalString, diffError, DiffError, {})                                                    \
    X(std::uint32_t, diffContextLines, DiffContextLines, 3)                                        \
    X(bool, diffIgnoresWhitespace, DiffIgnoresWhitespace, false)                                   \
    X(bool, diffWrapsLines, DiffWrapsLines, false)                                                 \
    X(DiffDisplayMode, diffDisplayMode, DiffDisplayMode, DiffDisplayMode::unified)                 \
    X(ImageComparisonMode, imageComparisonMode, ImageComparisonMode,                               \
      ImageComparisonMode::sideBySide)                                                             \
    X(double, imageOverlayOpacity, ImageOverlayOpacity, 0.5)                                       \
    X(std::optional<bindings::BinaryDiff>, workingImageDiff, WorkingImageDiff, {})                 \
    X(std::optional<FilePreviewPair>, workingFilePreview, WorkingFilePreview, {})                  \
    X(bool, isLoadingWorkingImageDiff, IsLoadingWorkingImageDiff, false)                           \
    X(OptionalString, workingImageDiffError, WorkingImageDiffError, {})                            \
    X(std::optional<BinaryFileSizes>, workingBinarySizes, WorkingBinarySizes, {})                  \
    X(QString, diffSearchText, DiffSearchText, {})                                                 \
    X(std::int64_t, selectedDiffSearchMatch, SelectedDiffSearchMatch, 0)                           \
    X(std::optional<std::int64_t>, selectedHunkIndex, SelectedHunkIndex, {})                       \
    X(LineIndexSet, selectedDiffLineIndices, SelectedDiffLineIndices, {})                          \
    X(DiffSourceSet, selectedDiffSources, SelectedDiffSources, {})                                 \
    X(bool, diffSelectionBlocked, DiffSelectionBlocked, false)                                     \
    X(bool, isLoadingDiff, IsLoadingDiff, false)                                                   \
    X(bool, isDiffLoadingCancelled, IsDiffLoadingCancelled, false)                                 \
    /* History and commit detail. */                                                               \
    X(HistoryCommitList, historyCommits, HistoryCommits, {})                                       \
    X(QStringList, collapsedHistoryMergeOIDs, CollapsedHistoryMergeOIDs, {})                       \
    X(OptionalString, selectedCommitOID, SelectedCommitOID, {})                                    \
    X(std::optional<bindings::CommitDetail>, commitDetail, CommitDetail, {})                       \
    X(std::optional<PathBytes>, selectedCommitFilePath, SelectedCommitFilePath, {})                \
    X(bindings::DiffDocument, historyDiffDocument, HistoryDiffDocument, emptyDiffDocument())       \
    X(std::optional<bindings::BinaryDiff>, historyImageDiff, HistoryImageDiff, {})                 \
    X(std::optional<FilePreviewPair>, historyFilePreview, HistoryFilePreview, {})                  \
    X(bool, isLoadingHistoryImageDiff, IsLoadingHistoryImageDiff, false)                           \
    X(OptionalString, historyImageDiffError, HistoryImageDiffError, {})                            \
    X(bool, hasMoreHistory, HasMoreHistory, true)                                                  \
    X(bool, isLoadingHistory, IsLoadingHistory, false)                                             \
    X(bool, isLoadingCommitDetail, IsLoadingCommitDetail, false)                                   \
    X(bool, isLoadingHistoryDiff, IsLoadingHistoryDiff, false)                                     \
    X(bool, isHistoryLoadingCancelled, IsHistoryLoadingCancelled, false)                           \
    X(bool, isHistoryDiffLoadingCancelled, IsHistoryDiffLoadingCancelled, false)                   \
    X(OptionalString, historyError, HistoryError, {})                                              \
    X(OptionalString, commitDetailError, CommitDetailError, {})                                    \
    X(OptionalString, historyDiffError, HistoryDiffError, {})                                      \
    X(std::optional<HistoryOperationRequest>, historyOperationRequest, HistoryOperationRequest,    \
      {})                                                                                          \
    X(bindings::ResetMode, historyResetMode, HistoryResetMode, bindings::ResetMode::mixed)         \
    X(std::uint32_t, historyMainlineParent, HistoryMainlineParent, 1)                              \
    X(std::optional<InteractiveRebaseRequest>, interactiveRebaseRequest, InteractiveRebaseRequest, \
      {})                                                                                          \
    X(std::vector<client::InteractiveRebaseDraftItem>, interactiveRebaseItems,                     \
      InteractiveRebaseItems, {})                                                                  \
    X(QString, historySearchText, HistorySearchText, {})                                           \
    X(bindings::HistorySearchField, historySearchField, HistorySearchField,                        \
      bindings::HistorySearchField::all)                                                           \
    X(QString, historyPathFilter, HistoryPathFilter, {})                                           \
    X(bindings::HistoryPathMatch, historyPathMatch, HistoryPathMatch,                              \
      bindings::HistoryPathMatch::exact)                                                           \
    X(bool, historyPathIgnoresCase, HistoryPathIgnoresCase, false)                                 \
    X(bool, historyFollowsRenames, HistoryFollowsRenames, false)                                   \
    X(QString, historyRefFilter, HistoryRefFilter, {})                                             \
    X(bool, historyAllBranches, HistoryAllBranches, false)                                         \
    X(bool, historyUsesSinceDate, HistoryUsesSinceDate, false)                                     \
    X(QDateTime, historySinceDate, HistorySinceDate, {})                                           \
    X(bool, historyUsesUntilDate, HistoryUsesUntilDate, false)                                     \
    X(QDateTime, historyUntilDate, HistoryUntilDate, {})                                           \
    /* Sub-stores. */                                                                              \
    X(std::optional<FileInspectionRequest>, fileInspectionRequest, FileInspectionRequest, {})      \
    X(std::optional<FileFinderRequest>, fileFinderRequest, FileFinderRequest, {})                  \
    X(std::shared_ptr<TabSubModel>, commitTree, CommitTree, {})                                    \
    X(std::shared_ptr<TabSubModel>, revisionComparison, RevisionComparison, {})                    \
    /* Command log, palette and diagnostics. */                                                    \
    X(std::vector<bindings::GitCommandLogEntry>, commandLogEntries, CommandLogEntries, {})         \
    X(std::optional<std::uint64_t>, selectedCommandLogID, SelectedCommandLogID, {})                \
    X(OptionalString, commandLogError, CommandLogError, {})                                        \
    X(bool, isLoadingCommandLog, IsLoadingCommandLog, false)                                       \
    X(bool, isCommandPalettePresented, IsCommandPalettePresented, false)                           \
    X(QString, commandPaletteQuery, CommandPaletteQuery, {})                                       \
    X(std::vector<RepositoryCommand>, commandPaletteResults, CommandPaletteResults, {})            \
    X(OptionalString, selectedCommandPaletteID, SelectedCommandPaletteID, {})                      \
    X(bool, isCommandLogPresented, IsCommandLogPresented, false)                                   \
    X(bool, isDiagnosticsExportPresented, IsDiagnosticsExportPresented, false)                     \
    X(OptionalString, diagnosticsExportRefusal, DiagnosticsExportRefusal, {})                      \
    /* Branches. */                                                                                \
    X(SharedList<bindings::BranchInfo>, localBranches, LocalBranches, {})                          \
    X(bool, isLoadingBranches, IsLoadingBranches, false)                                           \
    X(OptionalString, branchesError, BranchesError, {})                                            \
    X(std::optional<BranchEditorRequest>, branchEditorRequest, BranchEditorRequest, {})            \
    X(std::optional<BranchSwitchConfirmation>, branchSwitchConfirmation, BranchSwitchConfirmation, \
      {})                                                                                          \
    X(std::optional<BranchDeleteConfirmation>, branchDeleteConfirmation, BranchDeleteConfirmation, \
      {})                                                                                          \
    X(std::optional<BranchIntegrationConfirmation>, branchIntegrationConfirmation,                 \
      BranchIntegrationConfirmation, {})                                                           \
    X(bool, branchDeleteForce, BranchDeleteForce, false)                                           \
    X(bool, branchDeleteRemote, BranchDeleteRemote, false)                                         \
    X(std::optional<bindings::SyncProgress>, branchDeleteProgress, BranchDeleteProgress, {})       \
    X(OptionalString, branchDeleteError, BranchDeleteError, {})                                    \
    X(std::optional<std::vector<bindings::WorktreeInfo>>, branchDeleteWorktrees,                   \
      BranchDeleteWorktrees, {})                                                                   \
    X(OptionalString, branchDeleteWorktreesError, BranchDeleteWorktreesError, {})                  \
    X(bool, branchDeleteRemoteSucceeded, BranchDeleteRemoteSucceeded, false)                       \
    X(QString, branchNameInput, BranchNameInput, {})                                               \
    X(bool, branchCheckoutAfterCreate, BranchCheckoutAfterCreate, true)                            \
    X(bool, branchTrackRemote, BranchTrackRemote, false)                                           \
    /* Remotes. */                                                                                 \
    X(std::vector<bindings::RemoteInfo>, remotes, Remotes, {})                                     \
    X(SharedList<bindings::RemoteBranchInfo>, remoteBranches, RemoteBranches, {})                  \
    X(OptionalString, selectedRemoteName, SelectedRemoteName, {})                                  \
    X(bool, isLoadingRemotes, IsLoadingRemotes, false)                                             \
    X(OptionalString, remotesError, RemotesError, {})                                              \
    X(std::optional<RemoteEditorRequest>, remoteEditorRequest, RemoteEditorRequest, {})            \
    X(std::optional<RemoteDeleteConfirmation>, remoteDeleteConfirmation, RemoteDeleteConfirmation, \
      {})                                                                                          \
    X(QString, remoteName, RemoteName, {})                                                         \
    X(QString, remoteFetchURL, RemoteFetchURL, {})                                                 \
    X(QString, remotePushURL, RemotePushURL, {})                                                   \
    X(bool, remoteUsesFetchURLForPush, RemoteUsesFetchURLForPush, true)                            \
    /* Tags. */                                                                                    \
    X(SharedList<bindings::TagInfo>, tags, Tags, {})                                               \
    X(OptionalString, selectedTagName, SelectedTagName, {})                                        \
    X(bool, isLoadingTags, IsLoadingTags, false)                                                   \
    X(OptionalString, tagsError, TagsError, {})                                                    \
    X(std::optional<TagCreateRequest>, tagCreateRequest, TagCreateRequest, {})                     \
    X(std::optional<TagRemoteRequest>, tagRemoteRequest, TagRemoteRequest, {})                     \
    X(std::optional<TagCheckoutConfirmation>, tagCheckoutConfirmation, TagCheckoutConfirmation,    \
      {})                                                                                          \
    X(std::optional<TagDeleteConfirmation>, tagDeleteConfirmation, TagDeleteConfirmation, {})      \
    X(bool, tagDeleteRemote, TagDeleteRemote, false)                                               \
    X(bool, tagDeleteRemoteSucceeded, TagDeleteRemoteSucceeded, false)                             \
    X(bool, tagDeleteCompleted, TagDeleteCompleted, false)                                         \
    X(std::optional<bindings::SyncProgress>, tagDeleteProgress, TagDeleteProgress, {})             \
    X(OptionalString, tagDeleteError, TagDeleteError, {})                                          \
    X(QString, tagName, TagName, {})                                                               \
    X(bindings::TagKind, tagKind, TagKind, bindings::TagKind::annotated)                           \
    X(QString, tagMessage, TagMessage, {})                                                         \
    X(QString, tagSelectedRemote, TagSelectedRemote, {})                                           \
    X(std::vector<bindings::RemoteInfo>, tagRemotes, TagRemotes, {})                               \
    X(bool, isLoadingTagRemotes, IsLoadingTagRemotes, false)                                       \
    X(std::optional<bindings::SyncProgress>, tagRemoteProgress, TagRemoteProgress, {})             \
    X(OptionalString, tagRemoteError, TagRemoteError, {})                                          \
    /* Stashes. */                                                                                 \
    X(std::vector<bindings::StashEntry>, stashes, Stashes, {})                                     \
    X(OptionalString, selectedStashReference, SelectedStashReference, {})                          \
    X(std::optional<bindings::StashDetail>, stashDetail, StashDetail, {})                          \
    X(bool, isLoadingStashes, IsLoadingStashes, false)                                             \
    X(bool, isLoadingStashDetail, IsLoadingStashDetail, false)                                     \
    X(bool, isStashDetailLoadingCancelled, IsStashDetailLoadingCancelled, false)                   \
    X(OptionalString, stashesError, StashesError, {})                                              \
    X(OptionalString, stashDetailError, StashDetailError, {})                                      \
    X(std::optional<StashCreateRequest>, stashCreateRequest, StashCreateRequest, {})               \
    X(std::optional<StashBranchRequest>, stashBranchRequest, StashBranchRequest, {})               \
    X(std::optional<StashActionConfirmation>, stashActionConfirmation, StashActionConfirmation,    \
      {})                                                                                          \
    X(bindings::StashCreateMode, stashCreateMode, StashCreateMode, bindings::StashCreateMode::all) \
    X(bool, stashIncludeUntracked, StashIncludeUntracked, false)                                   \
    X(QString, stashMessage, StashMessage, {})                                                     \
    X(QString, stashBranchName, StashBranchName, {})                                               \
    /* Worktrees. */                                                                               \
    X(std::vector<bindings::WorktreeInfo>, worktrees, Worktrees, {})                               \
    X(bool, isLoadingWorktrees, IsLoadingWorktrees, false)                                         \
    X(OptionalString, worktreesError, WorktreesError, {})                                          \
    X(std::optional<WorktreeCreateRequest>, worktreeCreateRequest, WorktreeCreateRequest, {})      \
    X(std::optional<WorktreeRemoveConfirmation>, worktreeRemoveConfirmation,                       \
      WorktreeRemoveConfirmation, {})                                                              \
    X(QString, worktreePath, WorktreePath, {})                                                     \
    X(QString, worktreeStartPoint, WorktreeStartPoint, QStringLiteral("HEAD"))                     \
    X(QString, worktreeNewBranch, WorktreeNewBranch, {})                                           \
    X(WorktreeBranchMode, worktreeBranchMode, WorktreeBranchMode, WorktreeBranchMode::newBranch)   \
    X(QString, worktreeExistingBranch, WorktreeExistingBranch, {})                                 \
    X(bool, worktreeTrackRemote, WorktreeTrackRemote, false)                                       \
    X(OptionalString, worktreeCreateError, WorktreeCreateError, {})                                \
    /* Submodules. */                                                                              \
    X(std::vector<bindings::SubmoduleInfo>, submodules, Submodules, {})                            \
    X(bool, isLoadingSubmodules, IsLoadingSubmodules, false)                                       \
    X(OptionalString, submodulesError, SubmodulesError, {})                                        \
    X(bool, isSubmoduleAddPresented, IsSubmoduleAddPresented, false)                               \
    X(QString, submoduleSourceURL, SubmoduleSourceURL, {})                                         \
    X(QString, submoduleDestinationPath, SubmoduleDestinationPath, {})                             \
    X(QString, submoduleBranch, SubmoduleBranch, {})                                               \
    X(OptionalString, submoduleAddError, SubmoduleAddError, {})                                    \
    X(std::optional<SubmoduleDetailsRequest>, submoduleDetailsRequest, SubmoduleDetailsRequest,    \
      {})                                                                                          \
    /* Git LFS. */                                                                                 \
    X(std::optional<bindings::LfsStatus>, lfsStatus, LfsStatus, {})                                \
    X(bool, isLoadingLfsStatus, IsLoadingLfsStatus, false)                                         \
    X(OptionalString, lfsError, LfsError, {})                                                      \
    /* Reflog. */                                                                                  \
    X(std::optional<bindings::ReflogState>, reflogState, ReflogState, {})                          \
    X(bool, isLoadingReflog, IsLoadingReflog, false)                                               \
    X(OptionalString, reflogError, ReflogError, {})                                                \
    X(std::optional<ReflogActionConfirmation>, reflogActionConfirmation, ReflogActionConfirmation, \
      {})                                                                                          \
    X(std::vector<bindings::ReflogEntry>, reflogEntries, ReflogEntries, {})                        \
    X(bool, reflogAllReferences, ReflogAllReferences, false)                                       \
    X(QString, reflogSearch, ReflogSearch, {})                                                     \
    X(std::vector<bindings::ReflogEntry>, filteredReflogEntries, FilteredReflogEntries, {})        \
    X(std::uint32_t, reflogLimit, ReflogLimit, 100)                                                \
    X(std::optional<ReflogRecoveryRequest>, reflogRecoveryRequest, ReflogRecoveryRequest, {})      \
    X(QString, reflogRecoveryBranchName, ReflogRecoveryBranchName, {})                             \
    X(OptionalString, reflogRecoveryError, ReflogRecoveryError, {})                                \
    /* Discard, ignore and patch. */                                                               \
    X(std::optional<DiscardConfirmation>, discardConfirmation, DiscardConfirmation, {})            \
    X(std::optional<FileDiscardConfirmation>, fileDiscardConfirmation, FileDiscardConfirmation,    \
      {})                                                                                          \
    X(std::optional<PatchDiscardConfirmation>, patchDiscardConfirmation, PatchDiscardConfirmation, \
      {})                                                                                          \
    X(std::optional<IgnoreConfirmation>, ignoreConfirmation, IgnoreConfirmation, {})               \
    X(std::optional<PatchApplyRequest>, patchApplyRequest, PatchApplyRequest, {})                  \
    X(bindings::PatchApplyTarget, patchApplyTarget, PatchApplyTarget,                              \
      bindings::PatchApplyTarget::worktree)                                                        \
    X(bool, patchApplyReverse, PatchApplyReverse, false)                                           \
    X(bool, patchApplyThreeWay, PatchApplyThreeWay, false)                                         \
    X(std::optional<bindings::PatchCheckReport>, patchCheckReport, PatchCheckReport, {})           \
    X(OptionalString, patchCheckError, PatchCheckError, {})                                        \
    /* The checked patch does not apply, but its reverse does: it is in already. */                \
    X(bool, isPatchAlreadyApplied, IsPatchAlreadyApplied, false)                                   \
    X(bool, isCheckingPatch, IsCheckingPatch, false)                                               \
    X(bool, isApplyingPatch, IsApplyingPatch, false)                                               \
    X(bool, isExportingPatch, IsExportingPatch, false)                                             \
    /* Conflicts and the operation in progress. */                                                 \
    X(std::optional<bindings::OperationState>, operationState, OperationState, {})                 \
    X(bool, isOperationAbortConfirmationPresented, IsOperationAbortConfirmationPresented, false)   \
    X(std::optional<client::ExternalToolLaunchRequest>, externalToolLaunchRequest,                 \
      ExternalToolLaunchRequest, {})                                                               \
    X(bool, isExternalToolRunning, IsExternalToolRunning, false)                                   \
    X(std::optional<ConflictEditorRequest>, conflictEditorRequest, ConflictEditorRequest, {})      \
    X(std::optional<bindings::ConflictDocument>, conflictDocument, ConflictDocument, {})           \
    X(QString, conflictResultDraft, ConflictResultDraft, {})                                       \
    X(OptionalString, conflictEditorError, ConflictEditorError, {})                                \
    X(bool, isLoadingConflictDocument, IsLoadingConflictDocument, false)                           \
    X(bool, isSavingConflictResult, IsSavingConflictResult, false)                                 \
    X(std::optional<ConflictResolutionConfirmation>, conflictResolutionConfirmation,               \
      ConflictResolutionConfirmation, {})                                                          \
    /* Sync and askpass. */                                                                        \
    X(std::optional<SyncDialogRequest>, syncDialogRequest, SyncDialogRequest, {})                  \
    X(std::optional<bindings::SyncConfiguration>, syncConfiguration, SyncConfiguration, {})        \
    X(bool, isLoadingSyncConfiguration, IsLoadingSyncConfiguration, false)                         \
    X(std::optional<bindings::SyncProgress>, syncProgress, SyncProgress, {})                       \
    X(OptionalString, syncOperationError, SyncOperationError, {})                                  \
    X(OptionalString, syncOperationResultMessage, SyncOperationResultMessage, {})                  \
    X(std::optional<FastForwardSyncContext>, syncFastForwardContext, SyncFastForwardContext, {})   \
    X(std::optional<AskPassPromptRequest>, askPassPromptRequest, AskPassPromptRequest, {})         \
    X(QString, askPassResponse, AskPassResponse, {})                                               \
    X(bool, isRespondingToAskPass, IsRespondingToAskPass, false)                                   \
    X(QString, syncSelectedRemote, SyncSelectedRemote, {})                                         \
    X(QString, syncBranch, SyncBranch, {})                                                         \
    X(bindings::PullStrategy, syncPullStrategy, SyncPullStrategy, bindings::PullStrategy::merge)   \
    X(bool, syncFetchAllRemotes, SyncFetchAllRemotes, false)                                       \
    X(bool, syncPrune, SyncPrune, false)                                                           \
    X(bool, syncTags, SyncTags, false)                                                             \
    X(bool, syncSetUpstream, SyncSetUpstream, false)                                               \
    X(bool, syncForceWithLease, SyncForceWithLease, false)                                         \
    /* Repository setup. */                                                                        \
    X(std::optional<RepositorySetupRequest>, repositorySetupRequest, RepositorySetupRequest, {})   \
    X(std::optional<bindings::CloneProgress>, cloneProgress, CloneProgress, {})                    \
    X(OptionalString, repositorySetupError, RepositorySetupError, {})                              \
    X(QString, cloneSourceURL, CloneSourceURL, {})                                                 \
    X(QString, cloneDestinationPath, CloneDestinationPath, {})                                     \
    X(QString, cloneBranch, CloneBranch, {})                                                       \
    X(QStringList, cloneBranches, CloneBranches, {})                                               \
    X(bool, isLoadingCloneBranches, IsLoadingCloneBranches, false)                                 \
    X(bool, cloneBranchesFailed, CloneBranchesFailed, false)                                       \
    X(bool, cloneUseDepth, CloneUseDepth, false)                                                   \
    X(std::int64_t, cloneDepth, CloneDepth, 1)                                                     \
    X(bool, cloneRecurseSubmodules, CloneRecurseSubmodules, false)                                 \
    X(QString, initialRepositoryBranch, InitialRepositoryBranch, QStringLiteral("main"))           \
    X(QString, initializeRepositoryPath, InitializeRepositoryPath, {})                             \
    /* Commit composer and identity. */                                                            \
    X(QString, commitMessage, CommitMessage, {})                                                   \
    X(bool, commitAmend, CommitAmend, false)                                                       \
    X(bool, commitSignOff, CommitSignOff, false)                                                   \
    X(bool, commitSkipHooks, CommitSkipHooks, false)                                               \
    X(bool, commitPush, CommitPush, false)                                                         \
    X(std::int64_t, commitEditorFocusRevision, CommitEditorFocusRevision, 0)                       \
    X(bool, isCommitOutputPresented, IsCommitOutputPresented, false)                               \
    X(std::optional<bindings::CommitProgress>, commitProgress, CommitProgress, {})                 \
    X(OptionalString, commitOperationError, CommitOperationError, {})                              \
    X(std::optional<bindings::CommitConfiguration>, commitConfiguration, CommitConfiguration, {})  \
    X(OptionalString, commitConfigurationError, CommitConfigurationError, {})                      \
    X(bool, isLoadingCommitConfiguration, IsLoadingCommitConfiguration, false)                     \
    X(bool, isCommitIdentityEditorPresented, IsCommitIdentityEditorPresented, false)               \
    X(QString, commitIdentityName, CommitIdentityName, {})                                         \
    X(QString, commitIdentityEmail, CommitIdentityEmail, {})                                       \
    X(bool, isSavingCommitIdentity, IsSavingCommitIdentity, false)                                 \
    X(OptionalString, commitIdentityEditorError, CommitIdentityEditorError, {})                    \
    /* Errors and repair offers. */                                                                \
    X(OptionalString, presentedError, PresentedError, {})                                          \
    /* Absent for git's errors; the title of a message that no git run is behind. */               \
    X(OptionalString, presentedErrorTitle, PresentedErrorTitle, {})                                \
    /* Settings files and documents set aside: told to the user, no failure of the repository. */  \
    X(OptionalString, setAsideFilesNotice, SetAsideFilesNotice, {})                                \
    X(bool, canRepairGitIndex, CanRepairGitIndex, false)                                           \
    X(bool, isIndexRepairConfirmationPresented, IsIndexRepairConfirmationPresented, false)         \
    X(bool, canRestartFsmonitor, CanRestartFsmonitor, false)                                       \
    X(bool, isFsmonitorRestartConfirmationPresented, IsFsmonitorRestartConfirmationPresented,      \
      false)                                                                                       \
    /* SSH folder. */                                                                              \
    X(OptionalString, sshDirectoryPath, SshDirectoryPath, {})                                      \
    X(bool, hasSSHDirectoryAccess, HasSSHDirectoryAccess, false)

// X(type, name, initial value): plain state the views and tests may read.
#define CORVANE_STORE_PLAIN_PROPERTIES(X)                                           \
    X(bool, isShutdown, false)                                                      \
    X(bool, hasAttemptedLaunchRepositoryOpen, false)                                \
    X(OptionalString, pendingOpenBookmarkSourceURL, {})                             \
    X(RepositoryRefreshScope, pendingRefreshScope, {})                              \
    X(bool, isRefreshInFlight, false)                                               \
    X(bool, pendingRefreshShowsProgress, false)                                     \
    X(bool, pendingRefreshAllowsOccludedWindow, false)                              \
    X(std::optional<StringSet>, restoredFileIDs, {})                                \
    X(OptionalString, restoredFocusedFileID, {})                                    \
    X(std::uint64_t, diffSearchRevision, 0)                                         \
    X(bool, diffSupportsContentLineWrites, false)                                   \
    X(std::optional<DiffSearchCount>, diffSearchCountCache, {})                     \
    X(std::uint64_t, workingDiffInputRevision, 0)                                   \
    X(std::optional<std::uint64_t>, requestedWorkingDiffInputRevision, {})          \
    X(std::int64_t, historyContentRevision, 0)                                      \
    X(std::int64_t, historyEpoch, 0)                                                \
    X(bool, pendingTabHistoryReload, false)                                         \
    X(bool, preserveHistoryOnNextReload, false)                                     \
    X(std::optional<HistoryReferenceSelection>, historyReferenceSelectionCache, {}) \
    X(bool, hasLoadedHistory, false)                                                \
    X(bool, historyNeedsCursorRestart, false)                                       \
    X(bool, isResettingHistory, false)                                              \
    X(OptionalString, historySelectionBeforeFilter, {})                             \
    X(OptionalString, historyPreferredSelectionOID, {})                             \
    X(bool, historyFiltersWereActive, false)                                        \
    X(bindings::HistoryQuery, activeHistoryQuery, unfilteredHistoryQuery())         \
    X(std::optional<std::uint64_t>, commandLogRevision, {})                         \
    X(std::vector<RepositoryCommand>, commandPaletteCommands, {})                   \
    X(OptionalString, worktreeLocationURL, {})                                      \
    X(WorktreeAccessMap, worktreeAccessURLs, {})                                    \
    X(bool, syncAutoStartWhenReady, false)                                          \
    X(OptionalString, authorizedCloneDirectoryURL, {})                              \
    X(OptionalString, authorizedInitializeDirectoryURL, {})                         \
    X(std::int64_t, handledCommitEditorFocusRevision, 0)                            \
    X(OptionalString, authorizedSSHDirectoryURL, {})                                \
    X(std::int64_t, repositoryGeneration, 0)                                        \
    X(std::int64_t, referenceListsRevision, 0)                                      \
    X(std::int64_t, diffGeneration, 0)                                              \
    X(std::int64_t, imageDiffGeneration, 0)                                         \
    X(std::int64_t, historyGeneration, 0)                                           \
    X(std::int64_t, commitDetailGeneration, 0)                                      \
    X(std::int64_t, historyDiffGeneration, 0)                                       \
    X(std::int64_t, historyImageDiffGeneration, 0)                                  \
    X(std::int64_t, commandLogGeneration, 0)                                        \
    X(std::int64_t, branchesGeneration, 0)                                          \
    X(std::int64_t, remotesGeneration, 0)                                           \
    X(std::int64_t, tagsGeneration, 0)                                              \
    X(std::int64_t, tagRemoteConfigurationGeneration, 0)                            \
    X(std::int64_t, stashesGeneration, 0)                                           \
    X(std::int64_t, stashDetailGeneration, 0)                                       \
    X(std::int64_t, worktreesGeneration, 0)                                         \
    X(std::int64_t, submodulesGeneration, 0)                                        \
    X(std::int64_t, lfsGeneration, 0)                                               \
    X(std::int64_t, reflogGeneration, 0)                                            \
    X(std::int64_t, gitRuntimeGeneration, 0)                                        \
    X(std::int64_t, syncConfigurationGeneration, 0)                                 \
    X(std::int64_t, cloneBranchesGeneration, 0)                                     \
    X(std::int64_t, commitConfigurationGeneration, 0)                               \
    X(std::int64_t, patchCheckGeneration, 0)                                        \
    X(std::int64_t, conflictEditorGeneration, 0)                                    \
    X(std::uint64_t, diffByteLimit, defaultDiffByteLimit)                           \
    X(std::uint64_t, historyDiffByteLimit, defaultDiffByteLimit)                    \
    X(std::uint64_t, stashDiffByteLimit, defaultDiffByteLimit)

// X(name): the handles of the tab's running tasks, absent at first.
#define CORVANE_STORE_TASKS(X)  \
    X(launchPreparationTask)    \
    X(repositoryTask)           \
    X(navigationSaveTask)       \
    X(diffTask)                 \
    X(imageDiffTask)            \
    X(diffPipelineTail)         \
    X(historyTask)              \
    X(historyFilterTask)        \
    X(commitDetailTask)         \
    X(historyDiffTask)          \
    X(historyImageDiffTask)     \
    X(patchCheckTask)           \
    X(patchExportTask)          \
    X(conflictEditorTask)       \
    X(stashDetailTask)          \
    X(tagRemoteTask)            \
    X(tagDeleteTask)            \
    X(tagRemoteProgressTask)    \
    X(branchDeleteTask)         \
    X(branchDeleteProgressTask) \
    X(syncTask)                 \
    X(syncProgressTask)         \
    X(repositorySetupTask)      \
    X(cloneProgressTask)        \
    X(cloneBranchesTask)        \
    X(commitTask)               \
    X(commitProgressTask)       \
    X(submodulesTask)           \
    X(ignorePreviewTask)        \
    X(fileDiscardTask)          \
    X(discardPreviewTask)
