/*
 * Deletes a local branch after a confirmation and, if asked, the remote branch it follows. A
 * request resets the dialog's fields and loads the worktrees; it can be confirmed once that list
 * has arrived without a worktree that holds the branch. A local deletion runs as an ordinary
 * branch mutation. With the remote part it is a cancellable task that checks the worktrees again,
 * deletes the remote branch and then the local one. The dialog stays open during that task, so
 * that a failure shows in it and a retry can skip a remote part already done.
 */
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <utility>

#include "client/while_alive.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"

namespace corvane::store {

using text::LocalizedText;

std::optional<bindings::RemoteBranchInfo> RepositoryStore::upstreamRemoteBranch(
    const bindings::BranchInfo& branch) const {
    // An upstream that is gone counts as none, so there is no remote part to delete.
    if (!branch.upstream || branch.upstream->empty() || branch.upstreamGone) {
        return std::nullopt;
    }
    // The remote-tracking branch that the upstream names, as the remote's fetch refspecs map
    // it: remote and branch names may both hold "/", so the text is never split. A branch that
    // follows a local branch has no such entry and no remote part to delete.
    const std::vector<std::uint8_t>& shortName = *branch.upstream;
    for (const bindings::RemoteBranchInfo& remoteBranch : m_remoteBranches) {
        // The short name `origin/main` gives refs/remotes/origin/main in the first test;
        // `remotes/origin/main` gives the same reference in the second.
        if (remoteBranch.reference == prefixedBytes("refs/remotes/", shortName) ||
            remoteBranch.reference == prefixedBytes("refs/", shortName)) {
            return remoteBranch;
        }
    }
    return std::nullopt;
}

// Every field of the dialog is reset before the confirmation is set, so nothing of an earlier
// dialog shows in the new one. The load comes last because it returns at once while no
// confirmation is set.
void RepositoryStore::requestBranchDeletion(const bindings::BranchInfo& branch) {
    if (branch.isHead || m_isMutating) {
        return;
    }
    // An unmerged branch starts with force on; with force off, canConfirmBranchDeletion() refuses
    // it.
    assignBranchDeleteForce(!branch.isMerged);
    assignBranchDeleteRemote(false);
    assignBranchDeleteProgress(std::nullopt);
    assignBranchDeleteError(std::nullopt);
    // No value means "not known yet" and blocks the confirmation; an empty list means that no
    // worktree holds the branch.
    assignBranchDeleteWorktrees(std::nullopt);
    assignBranchDeleteWorktreesError(std::nullopt);
    assignBranchDeleteRemoteSucceeded(false);
    // The fresh id lets a slow worktree load tell this dialog from an earlier one for the same
    // branch.
    assignBranchDeleteConfirmation(
        BranchDeleteConfirmation{QUuid::createUuid().toString(QUuid::WithoutBraces), branch});
    loadBranchDeleteWorktrees();
}

QCoro::Task<> RepositoryStore::loadBranchDeleteWorktrees() {
    if (!m_branchDeleteConfirmation) {
        co_return;
    }
    // Copies, because the dialog and the repository can both change while the reads below are
    // awaited.
    const BranchDeleteConfirmation confirmation = *m_branchDeleteConfirmation;
    const std::optional<bindings::RepositoryInfo> repository = m_repositoryInfo;
    std::optional<std::vector<bindings::WorktreeInfo>> worktrees;
    std::optional<std::vector<bindings::RemoteBranchInfo>> remoteBranches;
    std::exception_ptr failure;
    try {
        // The code after these awaits uses members without a QPointer check, so it relies on the
        // whileAlive wrapper for the store's lifetime.
        auto reading = client::whileAlive(this, m_client->worktrees());
        worktrees = co_await reading;
        // The remote part is offered for the upstream's remote-tracking branch as it is now.
        auto listing = client::whileAlive(this, m_client->remoteBranches());
        remoteBranches = co_await listing;
    } catch (...) {
        failure = std::current_exception();
    }
    // An answer for another repository, a closed dialog or a newer dialog is dropped and leaves
    // the fields as they are.
    if (m_repositoryInfo != repository || m_isOpening || !m_branchDeleteConfirmation ||
        m_branchDeleteConfirmation->id != confirmation.id) {
        co_return;
    }
    // The error and the missing list each block the confirmation: a branch is not deleted while
    // its worktrees are unknown.
    if (failure) {
        assignBranchDeleteWorktreesError(userFacingErrorText(failure));
        assignBranchDeleteWorktrees(std::nullopt);
        co_return;
    }
    if (*remoteBranches != m_remoteBranches) {
        assignRemoteBranches(std::move(*remoteBranches));
    }
    std::vector<bindings::WorktreeInfo> holding;
    for (bindings::WorktreeInfo& worktree : *worktrees) {
        // A worktree without a branch is passed over. For the branch `topic`, only worktrees whose
        // branch is `topic` are kept and block the deletion.
        if (worktree.branch && *worktree.branch == confirmation.branch.displayName) {
            holding.push_back(std::move(worktree));
        }
    }
    assignBranchDeleteWorktrees(std::move(holding));
    assignBranchDeleteWorktreesError(std::nullopt);
}

// False while the worktrees are still loading, since the list then has no value. An unmerged
// branch also needs force: with isMerged false and force off the result is false even when the
// list is empty.
bool RepositoryStore::canConfirmBranchDeletion() const {
    return m_branchDeleteConfirmation && !m_isMutating && m_branchDeleteWorktrees &&
           m_branchDeleteWorktrees->empty() && !m_branchDeleteWorktreesError &&
           (m_branchDeleteConfirmation->branch.isMerged || m_branchDeleteForce);
}

void RepositoryStore::confirmBranchDeletion() {
    if (!m_branchDeleteConfirmation || !canConfirmBranchDeletion()) {
        return;
    }
    // Copied out, because the local path below clears the confirmation that holds it.
    const bindings::BranchInfo branch = m_branchDeleteConfirmation->branch;
    const bool force = m_branchDeleteForce;
    client::GitClient* client = m_client;
    // A retry after the remote part succeeded gets no value here and goes on to delete only the
    // local branch. The same happens when the upstream is not among the listed remote branches.
    const std::optional<bindings::RemoteBranchInfo> remoteBranch =
        m_branchDeleteRemote && !m_branchDeleteRemoteSucceeded ? upstreamRemoteBranch(branch)
                                                               : std::nullopt;
    if (remoteBranch) {
        const std::int64_t generation = beginMutation(LocalizedText::statusDeletingRemoteBranch(
            textOf(remoteBranch->remoteDisplayName) + u'/' + textOf(remoteBranch->displayName)));
        // Clears what a failed earlier attempt left in the dialog.
        assignBranchDeleteProgress(std::nullopt);
        assignBranchDeleteError(std::nullopt);
        clearAskPassPrompt();
        const client::CancellationToken token = startTask(m_branchDeleteTask);
        // Not awaited: the task runs on by itself and ends the mutation that was begun above.
        runBranchDeletion(generation, *remoteBranch, branch, force, token);
        return;
    }
    // Without a remote part the dialog closes before git runs.
    assignBranchDeleteConfirmation(std::nullopt);
    const QString name = textOf(branch.displayName);
    startBranchMutation(
        LocalizedText::statusDeletingBranch(name),
        [client, name = branch.name, force] { return client->deleteBranch(name, force); },
        LocalizedText::statusDeletedBranch(name), RepositoryRefreshScope::workingTree());
}

// Closing is ignored while the task runs, as the task still writes its progress and errors to the
// dialog. cancelRunningBranchDeletion() is the way to stop it.
void RepositoryStore::cancelBranchDeletion() {
    if (m_branchDeleteTask && m_isMutating) {
        return;
    }
    dismissBranchDeletion();
}

// Only asks the task to stop. If the remote branch is deleted by then, the token checks in
// runBranchDeletion() can still keep the local branch.
void RepositoryStore::cancelRunningBranchDeletion() {
    clearAskPassPrompt();
    // The handle stays: the task clears it when it has wound down.
    if (m_branchDeleteTask) {
        m_branchDeleteTask->cancel();
    }
}

void RepositoryStore::showWorktreesForBranchDeletion() {
    if (m_branchDeleteTask && m_isMutating) {
        return;
    }
    dismissBranchDeletion();
    assignWorkspaceSection(WorkspaceSection::worktrees);
    loadWorktrees(false);
}

void RepositoryStore::startBranchDeleteProgressPolling(std::uint64_t operationId) {
    // A poll left from an earlier operation is stopped first, since both would write the same
    // progress field.
    cancelTask(m_branchDeleteProgressTask);
    const client::CancellationToken token = startTask(m_branchDeleteProgressTask);
    pollOperationProgress(operationId, AskPassOperation::branchDelete,
                          &RepositoryStore::assignBranchDeleteProgress, std::nullopt, token);
}

// The arguments are taken by value because the coroutine runs on after confirmBranchDeletion() has
// returned and its locals are gone.
QCoro::Task<> RepositoryStore::runBranchDeletion(std::int64_t generation,
                                                 bindings::RemoteBranchInfo remoteBranch,
                                                 bindings::BranchInfo branch, bool force,
                                                 client::CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    client::GitClient* client = m_client;
    // The list read when the dialog opened may be old by now, so the worktrees are read again
    // before anything is deleted.
    QCoro::Task<> guarding = loadBranchDeleteWorktrees();
    co_await std::move(guarding);
    if (!self) {
        co_return;
    }
    if (generation != m_repositoryGeneration) {
        finishMutation(generation);
        co_return;
    }
    // A missing list, a holding worktree and a read error all stop here, before the remote is
    // touched. The read error's text is shown if there is one, else the general guard text.
    if (!m_branchDeleteWorktrees || !m_branchDeleteWorktrees->empty() ||
        m_branchDeleteWorktreesError) {
        const QString guard =
            m_branchDeleteWorktreesError.value_or(LocalizedText::branchWorktreeGuard());
        QCoro::Task<> failing = failBranchDeletion(generation, guard, {}, false);
        co_await std::move(failing);
        co_return;
    }

    QCoro::Task<RemoteOperationStart> starting =
        beginRemoteOperation(generation, bindings::SyncOperationKind::push);
    const RemoteOperationStart start = co_await std::move(starting);
    if (start.ended) {
        co_return;
    }
    if (!start.operationId) {
        QCoro::Task<> failing = failBranchDeletion(generation, std::nullopt, start.failure, false);
        co_await std::move(failing);
        co_return;
    }
    const std::uint64_t operationId = *start.operationId;
    std::exception_ptr failure;
    startBranchDeleteProgressPolling(operationId);
    try {
        // The oid is the one listed when the user confirmed, not one from the reload above.
        QCoro::Task<> deleting =
            client->deleteRemoteBranch(operationId, remoteBranch.name, remoteBranch.oid,
                                       remoteBranch.remote, branch.name, token);
        co_await std::move(deleting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    bool remoteDeleted = false;
    if (!failure) {
        if (generation != m_repositoryGeneration) {
            finishMutation(generation);
            co_return;
        }
        // Recorded before the check for cancelling, so that a retry does not delete the remote
        // branch a second time.
        assignBranchDeleteRemoteSucceeded(true);
        remoteDeleted = true;
        // A cancel that came too late for the remote part still stops the local deletion.
        if (token.isCancelled()) {
            failure = std::make_exception_ptr(client::TaskCancelled());
        }
    }
    if (!failure) {
        // Reads the final progress once more before the poll is stopped.
        QCoro::Task<std::optional<bindings::SyncProgress>> reading =
            client->syncProgress(operationId);
        std::optional<bindings::SyncProgress> final = co_await std::move(reading);
        if (!self) {
            co_return;
        }
        assignBranchDeleteProgress(std::move(final));
        cancelTask(m_branchDeleteProgressTask);
        clearAskPassPrompt();
        assignStatusMessage(LocalizedText::statusDeletingBranch(textOf(branch.displayName)));
        // Checked again because a cancel may have come during the last await. The local deletion
        // below takes no token.
        if (token.isCancelled()) {
            failure = std::make_exception_ptr(client::TaskCancelled());
        }
    }
    std::optional<client::AfterMutation<client::BranchMutationResult>> done;
    if (!failure) {
        try {
            QCoro::Task<client::AfterMutation<client::BranchMutationResult>> deleting =
                client->deleteBranch(branch.name, force);
            done = co_await std::move(deleting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
    }
    if (generation != m_repositoryGeneration) {
        finishMutation(generation);
        co_return;
    }
    if (!failure) {
        m_branchDeleteTask.reset();
        const QString message = LocalizedText::statusDeletedBranchAndRemote(
            textOf(branch.displayName),
            textOf(remoteBranch.remoteDisplayName) + u'/' + textOf(remoteBranch.displayName));
        if (done->refreshed) {
            client::BranchMutationResult& result = *done->refreshed;
            // Must be asked before the snapshot is moved out of the result below.
            const bool newOperation = isNewOperation(result.operationState, result.snapshot);
            publishLocalBranches(std::move(result.branches));
            resetHistoryFilterOfGoneBranch();
            syncOperationState(result.operationState);
            QCoro::Task<bool> showing =
                applySnapshotBuiltOnWorker(generation, std::move(result.snapshot), std::nullopt);
            co_await std::move(showing);
            if (!self) {
                co_return;
            }
            if (newOperation) {
                assignStatusMessage(
                    LocalizedText::operationRequiresAttention(result.operationState->kind));
                showConflictsSection();
            } else {
                assignStatusMessage(message);
            }
        } else {
            // The branches are deleted, but reading the state afterwards failed; both facts are
            // reported.
            reportUnreadMutationResult(message, done->refreshFailure);
        }
        invalidateHistory();
        assignBranchDeleteConfirmation(std::nullopt);
        assignBranchDeleteProgress(std::nullopt);
        assignBranchDeleteError(std::nullopt);
        loadRemotes();
        finishMutation(generation);
        co_return;
    }
    // failBranchDeletion() looks at the status in this progress to tell a cancel from a failure,
    // so it is read first.
    QCoro::Task<std::optional<bindings::SyncProgress>> reading = client->syncProgress(operationId);
    std::optional<bindings::SyncProgress> final = co_await std::move(reading);
    if (!self) {
        co_return;
    }
    assignBranchDeleteProgress(std::move(final));
    QCoro::Task<> failing = failBranchDeletion(generation, std::nullopt, failure, remoteDeleted);
    co_await std::move(failing);
}

// The shared end of a failed or cancelled deletion. It keeps the confirmation, so the dialog can
// show the error and offer a retry.
QCoro::Task<> RepositoryStore::failBranchDeletion(std::int64_t generation,
                                                  std::optional<QString> guardText,
                                                  std::exception_ptr error, bool remoteDeleted) {
    QPointer<RepositoryStore> self(this);
    cancelTask(m_branchDeleteProgressTask);
    clearAskPassPrompt();
    m_branchDeleteTask.reset();
    const bool cancelled =
        (m_branchDeleteProgress &&
         m_branchDeleteProgress->status == bindings::SyncOperationStatus::cancelled) ||
        (error && client::isCancellation(error));
    assignStatusMessage(cancelled ? LocalizedText::statusBranchDeleteCancelled()
                                  : LocalizedText::statusGitOperationFailed());
    // A plain cancel shows only the status message. Once the remote branch is gone even a cancel
    // sets an error: the partial-deletion text, a line break, then the guard text or the text of
    // the error.
    if (!cancelled || remoteDeleted) {
        QString text = guardText ? *guardText : syncErrorText(error);
        if (remoteDeleted) {
            text = LocalizedText::branchRemoteDeletedPartial() + u'\n' + text;
            assignBranchDeleteProgress(std::nullopt);
        }
        assignBranchDeleteError(text);
    }
    // Brings the list up to date, since a retry is allowed or refused by it.
    QCoro::Task<> guarding = loadBranchDeleteWorktrees();
    co_await std::move(guarding);
    if (!self) {
        co_return;
    }
    loadBranches();
    loadRemotes();
    finishMutation(generation);
}

}  // namespace corvane::store
