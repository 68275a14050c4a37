/*
 * Runs the git commands that change a repository and puts what they leave behind into the store. A
 * runner awaits its operation, stops if the store was destroyed meanwhile, and ignores the outcome
 * if m_repositoryGeneration has moved on since the start. Otherwise the outcome takes one of three
 * paths: the command failed, it succeeded but its result could not be read back, or the result is
 * there to publish. Publishing sets the lists and the operation state first, then applies the
 * snapshot, then sets selection and message, because the later steps read what the earlier ones
 * stored. While the store lives, a runner ends in finishMutation, also when the outcome was
 * ignored.
 */
#include <QPointer>

#include <algorithm>
#include <utility>

#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"

namespace corvane::store {

using client::AfterMutation;
using text::LocalizedText;

namespace {

// A branch change reads back exactly what a history operation reads back.
QCoro::Task<AfterMutation<client::OperationMutationResult>> asOperationResult(
    QCoro::Task<AfterMutation<client::BranchMutationResult>> running) {
    AfterMutation<client::BranchMutationResult> done = co_await std::move(running);
    AfterMutation<client::OperationMutationResult> converted{std::nullopt,
                                                             std::move(done.refreshFailure)};
    // Without a read-back the converted result stays empty and carries just the failure text,
    // which sends runHistoryOrBranchMutation to reportUnreadMutationResult.
    if (done.refreshed) {
        converted.refreshed = client::OperationMutationResult{
            std::move(done.refreshed->snapshot), std::move(done.refreshed->branches),
            std::move(done.refreshed->operationState)};
    }
    co_return converted;
}

// The row to select after a change: the one named `preferred` when it is listed, else the first.
template <class Rows, class NameOf>
std::optional<QString> preferredOrFirstName(const Rows& rows, NameOf nameOf,
                                            const std::optional<QString>& preferred) {
    // With rows "origin" and "fork", a preferred "fork" gives "fork", while a preferred "gone" or
    // none at all gives "origin".
    for (const auto& row : rows) {
        if (preferred && QString::fromStdString(nameOf(row)) == *preferred) {
            return preferred;
        }
    }
    // Guards front() below, which must not be called on an empty list.
    if (rows.empty()) {
        return std::nullopt;
    }
    return QString::fromStdString(nameOf(rows.front()));
}

}  // namespace

// Joins the edit's result with the rows and message that runStatusMutation needs afterwards. The
// parameters are taken by value so that they live in the coroutine's frame while the edit runs. An
// exception from the edit passes through to the catch in runStatusMutation.
QCoro::Task<RepositoryStore::StatusMutationOutcome> RepositoryStore::withStatusOutcome(
    QCoro::Task<client::StatusMutationResult> editing, std::vector<ChangeListItem> items,
    QString message) {
    client::StatusMutationResult result = co_await std::move(editing);
    co_return StatusMutationOutcome{std::move(result), std::move(items), std::move(message)};
}

// Tells an operation that the mutation started, or moved on, from one that was already there, by
// comparing with m_mutationBaseline. With no kind in the baseline, a merge now in progress is new.
// With a merge in the baseline and the same HEAD it is not new. A rebase that was in the baseline
// and now stops at another HEAD counts as new.
bool RepositoryStore::isNewOperation(const std::optional<bindings::OperationState>& state,
                                     const bindings::StatusSnapshot& snapshot) const {
    if (!state) {
        return false;
    }
    return !m_mutationBaseline.kind || *m_mutationBaseline.kind != state->kind ||
           m_mutationBaseline.headOid != snapshot.headOid;
}

void RepositoryStore::showConflictsSection() {
    // The section's change effect forgets the reference selection and saves the navigation.
    assignWorkspaceSection(WorkspaceSection::conflicts);
}

void RepositoryStore::adoptLocalBranches(std::vector<bindings::BranchInfo> branches) {
    // A list load still running read the branches before this change; landing after it, it would
    // put them back.
    ++m_branchesGeneration;
    assignIsLoadingBranches(false);
    // An equal list is not assigned again. The comparison takes order into account, so the same
    // branches in another order count as a change.
    if (branches != m_localBranches) {
        assignLocalBranches(std::move(branches));
    }
}

// Clears the branch error as well: a list that came with a command's result replaces whatever an
// earlier load failed to read.
void RepositoryStore::publishLocalBranches(std::vector<bindings::BranchInfo> branches) {
    adoptLocalBranches(std::move(branches));
    assignBranchesError(std::nullopt);
}

void RepositoryStore::reportUnreadMutationResult(const QString& successMessage,
                                                 const QString& refreshFailure) {
    // git made the change; only the picture of it is missing. Say so and read everything again.
    assignStatusMessage(successMessage);
    // Shown as two lines, the general text first and the reason for the failed read below it.
    assignPresentedError(LocalizedText::statusRefreshFailed() + u'\n' + refreshFailure);
    // No branches or snapshot came back, so both are requested here. The tag and stash runners
    // load their own lists after this call, as it does not touch them.
    invalidateHistory();
    loadBranches();
    requestRefresh(true, RepositoryRefreshScope::all(), false);
}

void RepositoryStore::reportMutationFailure(const std::exception_ptr& error) {
    assignStatusMessage(LocalizedText::statusGitOperationFailed());
    presentError(error);
}

// Reads the state that a failed command left, since a merge that stops at conflicts fails and
// still changes the repository. Returns true when that state holds a new operation and its
// snapshot was applied; the conflicts are then on show. False tells settleFailedMutation to
// request a refresh, which includes the case where the state was published but held nothing new.
QCoro::Task<bool> RepositoryStore::reconcileAfterFailedMutation(std::int64_t generation) {
    QPointer<RepositoryStore> self(this);
    std::optional<client::OperationMutationResult> state;
    try {
        QCoro::Task<client::OperationMutationResult> reading = m_client->stateAndBranches();
        state = co_await std::move(reading);
    } catch (...) {
        // A failure of this read is dropped on purpose: the error to report is the command's own,
        // and the false returned below leads to a refresh.
        state.reset();
    }
    // The store is tested first, because the generation is a member and may be read only while the
    // store exists.
    if (!self || !state || generation != m_repositoryGeneration) {
        co_return false;
    }
    // Worked out before the snapshot is moved away below, as it needs the snapshot's HEAD.
    const bool newOperation = isNewOperation(state->operationState, state->snapshot);
    publishLocalBranches(std::move(state->branches));
    syncOperationState(state->operationState);
    QCoro::Task<bool> applying = applySnapshotBuiltOnWorker(generation, std::move(state->snapshot));
    const bool applied = co_await std::move(applying);
    if (!self || !applied || !newOperation) {
        co_return false;
    }
    showConflictsSection();
    assignStatusMessage(LocalizedText::operationRequiresAttention(state->operationState->kind));
    co_return true;
}

// Common ending for a failed history, operation or status command. The exception is held by value,
// so it stays alive across the wait and can be reported after the state has been reconciled.
QCoro::Task<> RepositoryStore::settleFailedMutation(std::int64_t generation,
                                                    std::exception_ptr failure,
                                                    RepositoryRefreshScope scope) {
    QPointer<RepositoryStore> self(this);
    QCoro::Task<bool> reconciling = reconcileAfterFailedMutation(generation);
    const bool reconciled = co_await std::move(reconciling);
    if (!self) {
        co_return;
    }
    // Reported also when the command left conflicts: the user must learn that it failed.
    reportMutationFailure(failure);
    // After a successful reconciliation the snapshot on show is already the current one, so a
    // refresh would read the same again.
    if (!reconciled) {
        requestRefresh(true, scope, false);
    }
}

// Returns whether there was a reference filter to drop. A filter of nothing but spaces counts as
// empty, so with "all branches" off it leaves everything untouched.
bool RepositoryStore::resetHistoryReferenceFilter() {
    if (withoutSurroundingAsciiSpace(m_historyRefFilter).isEmpty() && !m_historyAllBranches) {
        return false;
    }
    assignHistoryRefFilter({});
    assignHistoryAllBranches(false);
    m_historyReferenceSelectionCache.reset();
    scheduleNavigationSave();
    // Asks for HEAD's commit to be selected next, or for none when there is no snapshot or HEAD
    // has no commit yet. The snapshot must be applied before this is called, or the old HEAD would
    // be chosen.
    m_historyPreferredSelectionOID =
        m_snapshot && m_snapshot->headOid
            ? std::optional<QString>(QString::fromStdString(*m_snapshot->headOid))
            : std::nullopt;
    cancelTask(m_historyFilterTask);
    // Computed again instead of set to false, because filters other than the reference may still
    // be active.
    m_historyFiltersWereActive = hasActiveHistoryFilters();
    return true;
}

// Drops a filter on a local branch that no longer exists. It compares with m_localBranches, so the
// new list must be published first. If "refs/heads/topic" was deleted, that filter is reset;
// "refs/tags/v1" or a plain "topic" is left alone, as neither has the local branch prefix.
void RepositoryStore::resetHistoryFilterOfGoneBranch() {
    const QString filter = withoutSurroundingAsciiSpace(m_historyRefFilter);
    if (!filter.startsWith(u"refs/heads/")) {
        return;
    }
    const std::string fullName = filter.toStdString();
    if (std::none_of(
            m_localBranches.begin(), m_localBranches.end(),
            [&](const bindings::BranchInfo& branch) { return branch.fullName == fullName; })) {
        resetHistoryReferenceFilter();
    }
}

// Adapts a command that returns a branch result, so that both kinds share one runner. The wrapper
// holds its own copy of the operation, which starts when the runner calls the wrapper.
QCoro::Task<> RepositoryStore::runBranchMutation(
    std::int64_t generation, MutationOperation<client::BranchMutationResult> operation,
    std::optional<QString> previousBranchName, QString successMessage,
    RepositoryRefreshScope failureRefreshScope) {
    MutationOperation<client::OperationMutationResult> converted = [operation] {
        return asOperationResult(operation());
    };
    QCoro::Task<> running =
        runHistoryOrBranchMutation(generation, std::move(converted), std::move(previousBranchName),
                                   std::move(successMessage), failureRefreshScope);
    co_await std::move(running);
}

// Overload for commands that already return an operation result and need no conversion.
QCoro::Task<> RepositoryStore::runBranchMutation(
    std::int64_t generation, MutationOperation<client::OperationMutationResult> operation,
    std::optional<QString> previousBranchName, QString successMessage,
    RepositoryRefreshScope failureRefreshScope) {
    QCoro::Task<> running =
        runHistoryOrBranchMutation(generation, std::move(operation), std::move(previousBranchName),
                                   std::move(successMessage), failureRefreshScope);
    co_await std::move(running);
}

// The operation is a by-value parameter and so stays in this coroutine's frame, which keeps its
// captures alive until the awaited task has finished. previousBranchName is the branch to compare
// with after the command; an absent name is treated as a change of branch.
QCoro::Task<> RepositoryStore::runHistoryOrBranchMutation(
    std::int64_t generation, MutationOperation<client::OperationMutationResult> operation,
    std::optional<QString> previousBranchName, QString successMessage,
    RepositoryRefreshScope failureRefreshScope) {
    QPointer<RepositoryStore> self(this);
    // The attempt turns an exception into a value. The failure path has to await more work, and
    // C++ does not allow co_await inside a catch block.
    QCoro::Task<client::Attempt<AfterMutation<client::OperationMutationResult>>> running =
        client::attempt(operation());
    client::Attempt<AfterMutation<client::OperationMutationResult>> done =
        co_await std::move(running);
    const std::exception_ptr& failure = done.failure;
    // The store may be destroyed during a wait, so this test is repeated after the later ones,
    // before members are used again.
    if (!self) {
        co_return;
    }
    // A different generation means the store has moved on since the command began. Neither its
    // result nor its failure is shown then.
    if (generation == m_repositoryGeneration) {
        if (failure) {
            QCoro::Task<> settling = settleFailedMutation(generation, failure, failureRefreshScope);
            co_await std::move(settling);
            if (!self) {
                co_return;
            }
        } else if (!done.value->refreshed) {
            reportUnreadMutationResult(successMessage, done.value->refreshFailure);
        } else {
            client::OperationMutationResult& result = *done.value->refreshed;
            // The operation test and the branch name both need the snapshot, so they come before
            // it is moved into the apply step.
            const bool newOperation = isNewOperation(result.operationState, result.snapshot);
            const QString branchName = QString::fromStdString(result.snapshot.branchName);
            publishLocalBranches(std::move(result.branches));
            syncOperationState(result.operationState);
            QCoro::Task<bool> applying =
                applySnapshotBuiltOnWorker(generation, std::move(result.snapshot));
            co_await std::move(applying);
            if (!self) {
                co_return;
            }
            // Going from "main" to "topic" resets the filter; a commit that stays on "main" keeps
            // it.
            if (!previousBranchName || *previousBranchName != branchName) {
                // HEAD is on another branch: a history filtered to one reference is reset.
                resetHistoryReferenceFilter();
            }
            // Covers the case where HEAD stayed on its branch but the filtered one went away, such
            // as deleting "topic" while on "main".
            resetHistoryFilterOfGoneBranch();
            if (newOperation) {
                assignStatusMessage(
                    LocalizedText::operationRequiresAttention(result.operationState->kind));
                showConflictsSection();
            } else {
                assignStatusMessage(successMessage);
            }
            // Comes after the filter resets, so that the history is invalidated with its final
            // filter in place.
            invalidateHistory();
        }
    }
    // Reached for failed and outdated runs too, with the generation that the run began with.
    finishMutation(generation);
}

// Runs commands that act on an operation in progress. If one remains afterwards, the conflicts
// section is shown instead of sectionAfterSuccess: a rebase that stops at its next conflict stays
// there, and one that completes goes to the given section.
QCoro::Task<> RepositoryStore::runOperationMutation(
    std::int64_t generation, MutationOperation<client::OperationMutationResult> operation,
    WorkspaceSection sectionAfterSuccess, QString successMessage) {
    QPointer<RepositoryStore> self(this);
    QCoro::Task<client::Attempt<AfterMutation<client::OperationMutationResult>>> running =
        client::attempt(operation());
    client::Attempt<AfterMutation<client::OperationMutationResult>> done =
        co_await std::move(running);
    const std::exception_ptr& failure = done.failure;
    if (!self) {
        co_return;
    }
    if (generation == m_repositoryGeneration) {
        if (failure) {
            QCoro::Task<> settling =
                settleFailedMutation(generation, failure, RepositoryRefreshScope::workingTree());
            co_await std::move(settling);
            if (!self) {
                co_return;
            }
        } else if (!done.value->refreshed) {
            reportUnreadMutationResult(successMessage, done.value->refreshFailure);
        } else {
            client::OperationMutationResult& result = *done.value->refreshed;
            // These commands act on the operation in progress itself: one still there after a
            // resolution or a skip is where the user goes on, even at the same HEAD.
            const bool inProgress = result.operationState.has_value();
            publishLocalBranches(std::move(result.branches));
            syncOperationState(result.operationState);
            QCoro::Task<bool> applying =
                applySnapshotBuiltOnWorker(generation, std::move(result.snapshot));
            co_await std::move(applying);
            if (!self) {
                co_return;
            }
            if (inProgress) {
                showConflictsSection();
                // Only the branches and the snapshot were moved out of the result, so its
                // operation state can still be read here.
                assignStatusMessage(
                    LocalizedText::operationRequiresAttention(result.operationState->kind));
            } else {
                assignWorkspaceSection(sectionAfterSuccess);
                assignStatusMessage(successMessage);
            }
            invalidateHistory();
        }
    }
    finishMutation(generation);
}

// Runs an edit of the index. Its result can lack the snapshot although the edit succeeded, so the
// absence of a snapshot is handled as a failed read and not as a failed command.
QCoro::Task<> RepositoryStore::runStatusMutation(
    std::int64_t generation, std::function<QCoro::Task<StatusMutationOutcome>()> operation,
    bool clearsLineSelection) {
    QPointer<RepositoryStore> self(this);
    // The index write is our own: the change monitor must not take it for an outside change.
    const std::uint64_t watch = beginOwnGitWork();
    std::optional<StatusMutationOutcome> outcome;
    std::exception_ptr failure;
    try {
        QCoro::Task<StatusMutationOutcome> running = operation();
        outcome = co_await std::move(running);
    } catch (...) {
        // Kept for later, because settling the failure awaits and cannot be done inside the
        // handler. From here on, outcome holds a value exactly when failure is empty.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Stands before the generation and failure tests, so the mark set by beginOwnGitWork is also
    // lifted after a failed or outdated edit.
    endOwnGitWork(watch);
    if (generation == m_repositoryGeneration) {
        if (failure) {
            QCoro::Task<> settling =
                settleFailedMutation(generation, failure, RepositoryRefreshScope::workingTree());
            co_await std::move(settling);
            if (!self) {
                co_return;
            }
        } else {
            // The operation in progress comes with the status read after the edit. Without that
            // read nothing is known of it, and the one shown stays: a merge must not look ended
            // because a read failed.
            const bool read = outcome->result.snapshot.has_value();
            const std::optional<bindings::OperationState> state =
                std::move(outcome->result.operationState);
            if (read) {
                QCoro::Task<bool> applying = applySnapshotBuiltOnWorker(
                    generation, std::move(*outcome->result.snapshot), outcome->items);
                co_await std::move(applying);
                if (!self) {
                    co_return;
                }
            }
            if (clearsLineSelection) {
                // The indices count lines of the diff as it was before the edit; kept, they could
                // point at other lines of the new one.
                assignSelectedDiffSources({});
                assignSelectedDiffLineIndices({});
                assignDiffSelectionBlocked(false);
                // A diff load that is already running is left to go on, and no second one is
                // started here.
                if (!m_isLoadingDiff) {
                    reloadWorkingDiff();
                }
            }
            // Uses the store's own snapshot, because the one in the outcome has been moved from by
            // now.
            const bool newOperation = read && m_snapshot && isNewOperation(state, *m_snapshot);
            if (read) {
                syncOperationState(state);
            }
            assignStatusMessage(newOperation
                                    ? LocalizedText::operationRequiresAttention(state->kind)
                                    : outcome->message);
            // The edit itself succeeded, so its message stays in the status line while the failed
            // read is presented beside it and a refresh is requested.
            if (!read) {
                assignPresentedError(LocalizedText::statusRefreshFailed() + u'\n' +
                                     outcome->result.refreshFailure);
                requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
            }
        }
    }
    finishMutation(generation);
}

QCoro::Task<> RepositoryStore::runRemoteMutation(
    std::int64_t generation, MutationOperation<client::RemoteMutationResult> operation,
    std::optional<QString> preferredRemoteName, QString successMessage) {
    QPointer<RepositoryStore> self(this);
    QCoro::Task<client::Attempt<AfterMutation<client::RemoteMutationResult>>> running =
        client::attempt(operation());
    client::Attempt<AfterMutation<client::RemoteMutationResult>> done = co_await std::move(running);
    const std::exception_ptr& failure = done.failure;
    if (!self) {
        co_return;
    }
    if (generation == m_repositoryGeneration) {
        // A failed command may have done part of its work, so the lists are loaded again. No
        // operation state is reconciled here, unlike in the history and operation runners.
        if (failure) {
            reportMutationFailure(failure);
            loadRemotes();
            loadBranches();
            requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        } else if (!done.value->refreshed) {
            reportUnreadMutationResult(successMessage, done.value->refreshFailure);
        } else {
            client::RemoteMutationResult& result = *done.value->refreshed;
            // A remote list load still running read the remotes before this change.
            ++m_remotesGeneration;
            assignIsLoadingRemotes(false);
            // Chosen before the list is moved into the store; afterwards the result's list could
            // no longer be relied on to hold any rows.
            const std::optional<QString> selected = preferredOrFirstName(
                result.remotes,
                [](const bindings::RemoteInfo& remote) { return remote.displayName; },
                preferredRemoteName);
            assignRemotes(std::move(result.remotes));
            assignRemoteBranches(std::move(result.remoteBranches));
            assignRemotesError(std::nullopt);
            publishLocalBranches(std::move(result.branches));
            QCoro::Task<bool> applying =
                applySnapshotBuiltOnWorker(generation, std::move(result.snapshot));
            co_await std::move(applying);
            if (!self) {
                co_return;
            }
            // Set after the new remotes are in the store, so the selected name refers to a listed
            // row.
            assignSelectedRemoteName(selected);
            assignStatusMessage(successMessage);
        }
    }
    finishMutation(generation);
}

QCoro::Task<> RepositoryStore::runTagMutation(
    std::int64_t generation, MutationOperation<client::TagMutationResult> operation,
    std::optional<QString> preferredTagName, QString successMessage) {
    QPointer<RepositoryStore> self(this);
    QCoro::Task<client::Attempt<AfterMutation<client::TagMutationResult>>> running =
        client::attempt(operation());
    client::Attempt<AfterMutation<client::TagMutationResult>> done = co_await std::move(running);
    const std::exception_ptr& failure = done.failure;
    if (!self) {
        co_return;
    }
    if (generation == m_repositoryGeneration) {
        if (failure) {
            reportMutationFailure(failure);
            loadTags();
            loadBranches();
            requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        } else if (!done.value->refreshed) {
            reportUnreadMutationResult(successMessage, done.value->refreshFailure);
            // The report above requests branches, history and status, but not the tag list.
            loadTags();
        } else {
            client::TagMutationResult& result = *done.value->refreshed;
            // Marks a tag load still running as outdated, as it may have read the tags before this
            // change.
            ++m_tagsGeneration;
            assignIsLoadingTags(false);
            const std::optional<QString> selected = preferredOrFirstName(
                result.tags, [](const bindings::TagInfo& tag) { return tag.displayName; },
                preferredTagName);
            assignTags(std::move(result.tags));
            assignTagsError(std::nullopt);
            publishLocalBranches(std::move(result.branches));
            QCoro::Task<bool> applying =
                applySnapshotBuiltOnWorker(generation, std::move(result.snapshot));
            co_await std::move(applying);
            if (!self) {
                co_return;
            }
            assignSelectedTagName(selected);
            assignStatusMessage(successMessage);
            invalidateHistory();
        }
        // Placed after all three outcomes, so a failed command also brings the log up to date.
        reloadCommandLogIfPresented();
    }
    finishMutation(generation);
}

// The caller says through invalidatesHistory whether the command affects the history. After a
// successful read-back, the history is left as it is when the flag is false.
QCoro::Task<> RepositoryStore::runStashMutation(
    std::int64_t generation, MutationOperation<client::StashMutationResult> operation,
    std::optional<QString> preferredStashOid, QString successMessage, bool invalidatesHistory) {
    QPointer<RepositoryStore> self(this);
    QCoro::Task<client::Attempt<AfterMutation<client::StashMutationResult>>> running =
        client::attempt(operation());
    client::Attempt<AfterMutation<client::StashMutationResult>> done = co_await std::move(running);
    const std::exception_ptr& failure = done.failure;
    if (!self) {
        co_return;
    }
    if (generation == m_repositoryGeneration) {
        if (failure) {
            reportMutationFailure(failure);
            loadStashes();
            loadBranches();
            requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        } else if (!done.value->refreshed) {
            reportUnreadMutationResult(successMessage, done.value->refreshFailure);
            loadStashes();
        } else {
            client::StashMutationResult& result = *done.value->refreshed;
            ++m_stashesGeneration;
            assignIsLoadingStashes(false);
            // Stashes are told apart by their object ids: a reference names a place in the list.
            std::optional<bindings::StashEntry> selected;
            for (const bindings::StashEntry& entry : result.stashes) {
                if (preferredStashOid && QString::fromStdString(entry.oid) == *preferredStashOid) {
                    // A copy of the entry, because the list it comes from is moved into the store
                    // before the detail is loaded.
                    selected = entry;
                    break;
                }
            }
            // Falls back to the first stash when none was preferred or the preferred one is gone,
            // for example after it was dropped. With an empty list the selection stays absent, and
            // loadStashDetail is called with no entry.
            if (!selected && !result.stashes.empty()) {
                selected = result.stashes.front();
            }
            assignStashes(std::move(result.stashes));
            assignStashesError(std::nullopt);
            publishLocalBranches(std::move(result.branches));
            QCoro::Task<bool> applying =
                applySnapshotBuiltOnWorker(generation, std::move(result.snapshot));
            co_await std::move(applying);
            if (!self) {
                co_return;
            }
            loadStashDetail(selected, true);
            assignStatusMessage(successMessage);
            if (invalidatesHistory) {
                invalidateHistory();
            }
        }
        reloadCommandLogIfPresented();
    }
    finishMutation(generation);
}

}  // namespace corvane::store
