#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "bindings/app_generated.h"
#include "text/text_choices.h"
#include "text/text_key.h"

namespace corvane::text {

// The texts of the interface, one accessor per catalog key. Stored texts are looked up once per
// process; computed texts look their key up on every call, pick it by a value where they have
// several, and format their values into it.
class LocalizedText {
  public:
    // The key's text in the interface language, or its English default. The few texts that are
    // formatted where they are shown are read this way.
    static QString lookup(TextId id);
    static QString lookup(const TextKey& key);
    // A text for a button, action, menu item or tab, where Qt reads "&" as a mnemonic mark.
    static QString forAction(const QString& text);

#include "text/catalog_stored.inc"

    // Counts. A text that counts things says a count of exactly 1 in a form of its own.
    static QString actionDiscardSelectedFiles(std::int64_t count);
    static QString actionDiscardSelectedLines(std::int64_t count);
    static QString actionStageSelectedFiles(std::int64_t count);
    static QString actionStageSelectedLines(std::int64_t count);
    static QString actionUnstageSelectedFiles(std::int64_t count);
    static QString actionUnstageSelectedLines(std::int64_t count);
    static QString changesFilteredCount(std::int64_t shown, std::int64_t total);
    static QString changesStagedCount(std::int64_t count);
    static QString cloneDepth(std::int64_t depth);
    static QString commandLogCount(std::int64_t count);
    // The exit code is written in decimal, or "-" when the command has none.
    static QString commandLogMetadata(const QString& source, const QString& duration,
                                      std::optional<std::int32_t> exitCode);
    static QString commandLogOutputSize(std::uint64_t standardOutputBytes,
                                        std::uint64_t standardErrorBytes);
    static QString commitSubjectLength(std::int64_t length);
    static QString conflictCount(std::int64_t count);
    static QString diffContextLinesCount(std::uint32_t lines);
    static QString lineHistoryRange(const QString& path, std::uint32_t start, std::uint32_t end);
    // The program named by $TERMINAL, which did not start (nor did x-terminal-emulator after it).
    static QString terminalStartFailed(const QString& program);
    static QString diffDiscardPreviewConfirmCount(std::int64_t count);
    static QString diffDiscardPreviewSummary(std::int64_t addedLines, std::int64_t deletedLines);
    static QString diffHunkPosition(std::int64_t position, std::int64_t count);
    static QString diffSelectedLines(std::int64_t count);
    static QString discardMessage(std::int64_t trackedFiles, std::int64_t untrackedFiles);
    static QString discardTrackedAction(std::int64_t count);
    static QString discardUntrackedAction(std::int64_t count);
    static QString fileDiscardSelection(std::int64_t selected, std::int64_t untracked);
    static QString historyChangedFiles(std::int64_t count);
    static QString historyExpandMerge(std::int64_t hiddenCommits);
    static QString historyLoadedCommits(std::int64_t count);
    static QString operationStep(std::uint32_t step, std::uint32_t total);
    static QString patchAffectedFiles(std::int64_t count);
    static QString sidebarAheadBehind(std::uint32_t ahead, std::uint32_t behind);
    // A moment `amount` units from now: negative in the past ("3 hours ago", "yesterday"),
    // positive in the future, 0 "now".
    static QString relativeDate(RelativeDateUnit unit, std::int64_t amount);
    static QString submoduleUnpublished(std::uint64_t count);
    static QString statusChangeSummary(std::int64_t unstaged, std::int64_t staged);
    static QString statusCompactAheadBehind(std::uint32_t ahead, std::uint32_t behind);
    static QString statusDeletedUntracked(std::int64_t count);
    static QString statusDeletingUntracked(std::int64_t count);
    static QString statusDiscardedTracked(std::int64_t count);
    static QString statusDiscardingTracked(std::int64_t count);
    static QString statusLoadedReflog(std::int64_t count);
    static QString statusLoadedSubmodules(std::int64_t count);
    static QString statusLoadedWorktrees(std::int64_t count);
    static QString statusStagedFiles(std::int64_t count);
    static QString statusStagedLines(std::int64_t count);
    static QString statusStagingFiles(std::int64_t count);
    static QString statusStagingLines(std::int64_t count);
    static QString statusUnstagedFiles(std::int64_t count);
    static QString statusUnstagedLines(std::int64_t count);
    static QString statusUnstagingFiles(std::int64_t count);
    static QString statusUnstagingLines(std::int64_t count);

    // Names of values, and texts picked by a value.
    static QString operationName(bindings::OperationKind kind);
    static QString conflictKindName(bindings::ConflictKind kind);
    // Empty for an available editor.
    static QString conflictEditorReason(bindings::ConflictEditorAvailability availability);
    static QString rebaseActionName(bindings::InteractiveRebaseAction action);
    static QString historyCommitSearchPlaceholder(bindings::HistorySearchField field);
    static QString historyPathMatchName(bindings::HistoryPathMatch match);
    static QString historyPathMatchPlaceholder(bindings::HistoryPathMatch match);
    static QString syncOperationTitle(bindings::SyncOperationKind kind);
    static QString syncOperationProgress(bindings::SyncOperationKind kind);
    static QString syncOperationCompleted(bindings::SyncOperationKind kind);
    static QString syncOperationFailed(bindings::SyncOperationKind kind);
    static QString syncOperationCancelled(bindings::SyncOperationKind kind);
    // The explanation of an error code, compared exactly; nothing for a code of another kind.
    static std::optional<QString> historyPathErrorMessage(const QString& code);
    static std::optional<QString> fastForwardErrorMessage(const QString& code);
    static QString helpIntro(DistributionChannel channel = DistributionChannel::direct);
    static QString helpOpenBody(DistributionChannel channel = DistributionChannel::direct);
    static QString helpSandboxTitle(DistributionChannel channel = DistributionChannel::direct);
    static QString helpSandboxBody(DistributionChannel channel = DistributionChannel::direct);
    static QString helpUpdatesBody(DistributionChannel channel = DistributionChannel::direct);
    static QString gitRuntimeUnavailableDescription(
        DistributionChannel channel = DistributionChannel::direct);

    // Status messages that name something; names are inserted as given.
    static QString statusStagingFile(const QString& path);
    static QString patchFileDoesNotApply(const QString& path);
    static QString statusStagedFile(const QString& path);
    static QString statusUnstagingFile(const QString& path);
    static QString statusUnstagedFile(const QString& path);
    static QString statusStagedHunk(const QString& path);
    static QString statusUnstagedHunk(const QString& path);
    static QString statusResolvingConflict(const QString& path);
    static QString statusResolvedConflict(const QString& path);
    static QString statusCreatedCommit(const QString& commit);
    static QString statusCherryPicking(const QString& commit);
    static QString statusCherryPicked(const QString& commit);
    static QString statusRevertingCommit(const QString& commit);
    static QString statusRevertedCommit(const QString& commit);
    static QString statusResettingTo(const QString& commit);
    static QString statusResetTo(const QString& commit);
    static QString statusCreatingBranch(const QString& branch);
    static QString statusCreatedBranch(const QString& branch);
    static QString statusRenamingBranch(const QString& branch);
    static QString statusRenamedBranch(const QString& oldName, const QString& newName);
    static QString statusDeletingBranch(const QString& branch);
    static QString statusDeletedBranch(const QString& branch);
    static QString statusDeletingRemoteBranch(const QString& remoteBranch);
    static QString statusDeletedBranchAndRemote(const QString& branch, const QString& remoteBranch);
    static QString statusSwitchingBranch(const QString& branch);
    static QString statusSwitchedBranch(const QString& branch);
    static QString statusStashingAndSwitching(const QString& branch);
    static QString statusStashedAndSwitched(const QString& branch);
    static QString statusAutoStashingSwitchingReapplying(const QString& branch);
    static QString statusAutoStashSwitchedReapplied(const QString& branch);
    static QString statusMergingBranch(const QString& revision);
    static QString statusMergedBranch(const QString& revision);
    static QString statusRebasingOnto(const QString& revision);
    static QString statusRebasedOnto(const QString& revision);
    static QString fastForwardCompleted(const QString& branch);
    static QString fastForwardAlreadyUpToDate(const QString& branch);
    static QString statusRemoteSelected(const QString& remote);
    static QString statusCreatingRemote(const QString& remote);
    static QString statusCreatedRemote(const QString& remote);
    static QString statusUpdatingRemote(const QString& remote);
    static QString statusUpdatedRemote(const QString& remote);
    static QString updateAvailable(const QString& version);
    static QString updateFeedUnreadable(const QString& reason);
    static QString statusDeletingRemote(const QString& remote);
    static QString statusDeletedRemote(const QString& remote);
    static QString statusTagSelected(const QString& tag);
    static QString statusCreatingTag(const QString& tag);
    static QString statusCreatedTag(const QString& tag);
    static QString statusCheckingOutTag(const QString& tag);
    static QString statusCheckedOutTag(const QString& tag);
    static QString statusDeletingTag(const QString& tag);
    static QString statusDeletedTag(const QString& tag);
    static QString statusDeletedTagAndRemote(const QString& tag, const QString& remote);
    static QString statusPushingTag(const QString& tag, const QString& remote);
    static QString statusPushedTag(const QString& tag, const QString& remote);
    static QString statusStashSelected(const QString& stash);
    static QString statusApplyingStash(const QString& stash);
    static QString statusAppliedStash(const QString& stash);
    static QString statusPoppingStash(const QString& stash);
    static QString statusPoppedStash(const QString& stash);
    static QString statusDroppingStash(const QString& stash);
    static QString statusDroppedStash(const QString& stash);
    static QString statusCreatingBranchFromStash(const QString& branch);
    static QString statusCreatedBranchFromStash(const QString& branch);
    static QString statusPatchSaved(const QString& fileName);
    static QString sshSandboxAccessError(const QString& message);
    static QString operationRequiresAttention(bindings::OperationKind kind);
    static QString statusContinuingOperation(bindings::OperationKind kind);
    static QString statusContinuedOperation(bindings::OperationKind kind);
    static QString statusSkippingOperation(bindings::OperationKind kind);
    static QString statusSkippedOperation(bindings::OperationKind kind);
    static QString statusAbortingOperation(bindings::OperationKind kind);
    static QString statusAbortedOperation(bindings::OperationKind kind);
    static QString statusLaunchingExternalTool(ExternalToolKind kind);
    static QString statusLaunchedExternalTool(ExternalToolKind kind);
    // The tool git's difftool or mergetool runs, by its name and command; neither: none is set.
    static QString externalToolGitsChoice(const std::optional<QString>& name,
                                          const std::optional<QString>& command);
    // A diff or merge tool that git chose by itself failed: git found none it could start.
    static QString externalToolNoneInstalled(ExternalToolKind kind);
    // The backup files a failed merge tool left, already in their visible form.
    static QString externalToolBackupsLeft(const QStringList& files);

    // Warnings and labels that name something.
    static QString branchSwitchWarning(const QString& branch);
    static QString branchMergeIntoCurrentWarning(const QString& revision);
    static QString branchRebaseOntoWarning(const QString& revision);
    static QString branchDeleteRemoteOption(const QString& remoteBranch);
    static QString branchNameExists(const QString& branch);
    static QString branchDeleteWarning(const QString& branch, bool merged, bool hasUpstream);
    static QString tagDeleteWarning(const QString& tag);
    static QString tagDeleteRemoteWarning(const QString& tag, const QString& remote);
    static QString tagCheckoutWarning(const QString& tag);
    static QString remoteDeleteWarning(const QString& remote);
    static QString stashPopWarning(const QString& stash);
    static QString stashDropWarning(const QString& stash);
    static QString worktreeRemoveWarning(const QString& path);
    static QString libraryDeleteWorkspaceWarning(const QString& workspace);
    // Names the target by the first 8 characters of its object id.
    static QString reflogActionWarning(ReflogAction action, const QString& objectId);
    // Why the undo or the redo of the reflog page is not offered.
    static QString reflogUnavailable(ReflogAction action, bindings::UndoRefusal refusal);
    static QString changeRenamedFrom(const QString& path);
    static QString commandPaletteOpenRepository(const QString& folderName);
    static QString launchUsage(const QString& program);
    static QString launchUnknownOption(const QString& program, const QString& option);
    static QString launchMissingValue(const QString& program, const QString& option);
    static QString launchExtraArgument(const QString& program, const QString& argument);
    static QString helpVersion(const QString& version);
    static QString diffAccessibility(const QString& path);
    static QString diffTruncated(const QString& size);
    static QString diffTruncatedOf(const QString& size, const QString& wholeSize);
    static QString diffConflictedDescription(const QString& path);
    static QString diffLimitReached(const QString& size);
    static QString diffBinarySizes(const QString& oldSize, const QString& newSize);
    static QString commitAuthorIdentity(const QString& name, const QString& email);
    static QString rebaseBase(const QString& shortId, const QString& subject);
    static QString externalNotInstalled(const QString& editorName);
    // An executable check that failed, with the error number of the failed check.
    static QString gitRuntimeSignatureInvalid(std::int32_t statusCode);
    static QString gitRuntimeUnavailableDetail(const QString& path, const QString& reason);
    static QString gitRuntimeIncompatibleDescription(const QString& installed,
                                                     const QString& required);
    // A settings file or document that could not be used, and where it was moved.
    static QString settingsFileSetAside(const QString& path, const QString& asidePath);
    // Why a diagnostics report was not written where the user chose.
    static QString diagnosticsExportExists(const QString& path);
    static QString diagnosticsExportInsideReport(const QString& path);
    static QString diagnosticsExportMissingFolder(const QString& path);
    static QString diagnosticsExportWriteFailed(const QString& path, const QString& reason);
    static QString diagnosticsReplaceReport(const QString& path);
};

}  // namespace corvane::text
