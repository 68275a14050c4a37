// Throwing away the changes of whole files: the core prepares a plan with a preview of one
// file's diff, and only a plan prepared in the current repository state is written.

#include <QPointer>
#include <QUuid>

#include <algorithm>

#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/text_search.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

namespace {

// Conflicted files are out of scope whatever the options. A change with nothing unstaged comes in
// only with includeStaged, while one with an unstaged part is in either way. Submodules pass here,
// and discardableChanges drops them.
bool isInScope(const FileDiscardConfirmation& confirmation, const bindings::FileChange& change) {
    return !change.isConflicted && (change.isUnstaged || confirmation.includeStaged);
}

// Compares the display path, not the raw path bytes, and an empty search matches every file.
bool matchesSearch(const FileDiscardConfirmation& confirmation,
                   const bindings::FileChange& change) {
    return confirmation.search.isEmpty() ||
           searchTextContains(QString::fromStdString(change.displayPath), confirmation.search);
}

}  // namespace

// The search is left out on purpose: a plan is built from this list, so typing a filter must not
// change which selected files are discarded. The result holds copies in the order of changes.
std::vector<bindings::FileChange> FileDiscardConfirmation::discardableChanges() const {
    std::vector<bindings::FileChange> discardable;
    for (const bindings::FileChange& change : changes) {
        if (isInScope(*this, change) && !change.isSubmodule) {
            discardable.push_back(change);
        }
    }
    return discardable;
}

std::vector<bindings::FileChange> FileDiscardConfirmation::filteredChanges() const {
    std::vector<bindings::FileChange> filtered;
    // The range-for keeps the returned vector alive for the whole loop, so moving elements out of
    // it empties these copies and leaves the confirmation's own changes untouched.
    for (bindings::FileChange& change : discardableChanges()) {
        if (matchesSearch(*this, change)) {
            filtered.push_back(std::move(change));
        }
    }
    return filtered;
}

// Unlike filteredChanges, this keeps submodules, so a list can show them although isDiscardable
// refuses to select or preview them.
std::vector<bindings::FileChange> FileDiscardConfirmation::listedChanges() const {
    std::vector<bindings::FileChange> listed;
    for (const bindings::FileChange& change : changes) {
        if (isInScope(*this, change) && matchesSearch(*this, change)) {
            listed.push_back(change);
        }
    }
    return listed;
}

namespace {

// The limit a preview goes back to when its file or the scope changes. loadMoreFileDiscardPreview
// raises it from there.
constexpr std::uint64_t previewStartBytes = 10 * 1024 * 1024;

// The core's refusal of a gitlink among the files: no git ran to discard anything.
bool isSubmoduleDiscardRefusal(const std::exception_ptr& error) {
    // Rethrowing is the way to look inside an exception_ptr. The pointer must not be null, so the
    // caller checks that there is a failure first.
    try {
        std::rethrow_exception(error);
    } catch (const bindings::GitError& refusal) {
        // The code alone is too broad, so the end of the message is compared too. This ties the
        // check to the core's wording: with another text the error is reported as an ordinary
        // mutation failure instead of the submodule notice.
        return refusal.code == bindings::GitErrorCode::invalidDiff &&
               refusal.message.ends_with("File discard is unavailable for submodules");
    } catch (...) {
        return false;
    }
}
// The upper limit for a growing preview, and the limit the discard question asks for at once.
constexpr std::uint64_t previewMaximumBytes = 100 * 1024 * 1024;

// Builds the discardable list anew on each call, so the answer follows the confirmation's present
// scope and file list.
bool isDiscardable(const FileDiscardConfirmation& confirmation, const PathBytes& path) {
    const std::vector<bindings::FileChange> discardable = confirmation.discardableChanges();
    return std::any_of(discardable.begin(), discardable.end(),
                       [&](const bindings::FileChange& change) { return change.path == path; });
}

// After a change of scope or of the file list: only discardable files stay selected, and the
// previewed file stays while it can still be discarded.
void keepDiscardableChoices(FileDiscardConfirmation& confirmation) {
    const std::vector<bindings::FileChange> discardable = confirmation.discardableChanges();
    std::erase_if(confirmation.selectedPaths, [&](const PathBytes& path) {
        return std::none_of(
            discardable.begin(), discardable.end(),
            [&](const bindings::FileChange& change) { return change.path == path; });
    });
    // Runs after the selection is pruned but does not depend on it: the previewed file need not be
    // selected. If it can no longer be discarded, the first discardable file takes its place, or
    // none when the list is empty.
    if (!confirmation.previewPath || !isDiscardable(confirmation, *confirmation.previewPath)) {
        confirmation.previewPath =
            discardable.empty() ? std::nullopt : std::optional<PathBytes>(discardable.front().path);
    }
    // The consent was given for an earlier set of files, so it has to be given again.
    confirmation.confirmsUntrackedDeletion = false;
}

// Writes a prepared plan, then reads the status the way every other edit of the change list does.
QCoro::Task<client::StatusMutationResult> commitPlannedDiscard(
    QPointer<client::GitClient> client, client::PreparedFileDiscardHandle handle) {
    // Parameters are taken by value because the coroutine outlives the call that starts it.
    QCoro::Task<> committing = client->commitFileDiscard(handle);
    co_await std::move(committing);
    // The client may have been destroyed while the write was awaited, and the status read below
    // needs it.
    if (!client) {
        throw client::TaskCancelled();
    }
    client::StatusMutationResult result;
    // The files are already written at this point. A status that cannot be read is therefore
    // returned as refreshFailure rather than thrown, which would make the discard itself look
    // failed.
    try {
        QCoro::Task<bindings::RepositoryState> reading = client->stateAfterFileDiscard(handle);
        bindings::RepositoryState state = co_await std::move(reading);
        result.snapshot = std::move(state.snapshot);
        result.operationState = std::move(state.operationState);
    } catch (...) {
        result.refreshFailure = userFacingErrorText(std::current_exception());
    }
    co_return result;
}

// Once a write has begun, editFileDiscard and prepareFileDiscardPlan leave the confirmation alone.
// A new preparation would reset the prepared handle, which retryFileDiscardRefresh still needs.
bool isSettledWrite(DiscardPreviewPhase phase) {
    return phase == DiscardPreviewPhase::applying ||
           phase == DiscardPreviewPhase::writtenRefreshFailed ||
           phase == DiscardPreviewPhase::writtenVerificationWarning;
}

}  // namespace

// A file that is only staged is enough, because the sheet can include staged changes. Submodules
// count as well, so the sheet may open with nothing to discard; presentFileDiscard handles that
// case.
bool RepositoryStore::canDiscardFiles() const {
    return m_detectedGitRuntimeState.state() == client::GitRuntimeState::Case::ready &&
           m_repositoryInfo && !m_repositoryInfo->isBare && !m_isOpening && !m_isMutating &&
           m_snapshot &&
           std::any_of(m_snapshot->files.begin(), m_snapshot->files.end(),
                       [](const bindings::FileChange& change) { return !change.isConflicted; });
}

void RepositoryStore::presentFileDiscard() {
    if (!canDiscardFiles()) {
        return;
    }
    if (m_workspaceSection != WorkspaceSection::fileStatus) {
        assignWorkspaceSection(WorkspaceSection::fileStatus);
    }
    dismissFileDiscardConfirmation();
    FileDiscardConfirmation confirmation;
    // The fresh id lets a coroutine started for an earlier sheet see that its result no longer
    // belongs to the one shown.
    confirmation.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    confirmation.repositoryPath = QString::fromStdString(m_repositoryInfo->rootPath);
    confirmation.changes = m_snapshot->files;
    const std::vector<bindings::FileChange> discardable = confirmation.discardableChanges();
    if (!discardable.empty()) {
        confirmation.previewPath = discardable.front().path;
        confirmation.phase = DiscardPreviewPhase::preparing;
    } else {
        // With no file to preview no plan is prepared. The sheet is ready, yet
        // canConfirmFileDiscard stays false because prepared is empty.
        confirmation.phase = DiscardPreviewPhase::ready;
    }
    // Assigned before the call below, which works from the member and not from this local.
    assignFileDiscardConfirmation(std::move(confirmation));
    prepareFileDiscardPlan();
}

// The common path for changes to an open sheet: edit a copy, publish it, then prepare a new plan,
// since the plan depends on selection, scope, previewed file and size limit. The edit runs before
// this returns, so callers may capture by reference.
void RepositoryStore::editFileDiscard(const std::function<void(FileDiscardConfirmation&)>& edit) {
    if (!m_fileDiscardConfirmation || isSettledWrite(m_fileDiscardConfirmation->phase)) {
        return;
    }
    FileDiscardConfirmation confirmation = *m_fileDiscardConfirmation;
    edit(confirmation);
    assignFileDiscardConfirmation(std::move(confirmation));
    prepareFileDiscardPlan();
}

void RepositoryStore::setFileDiscardIncludesStaged(bool includes) {
    editFileDiscard([includes](FileDiscardConfirmation& confirmation) {
        confirmation.includeStaged = includes;
        // Must follow the new includeStaged, which decides what is discardable. Turning it off,
        // for example, drops selected files that have only staged changes.
        keepDiscardableChoices(confirmation);
        confirmation.maxBytes = previewStartBytes;
    });
}

void RepositoryStore::setFileDiscardPathSelected(const PathBytes& path, bool selected) {
    // Checked before editing so that a submodule, a conflicted file or a path gone from the list
    // neither enters the selection nor restarts the preparation.
    if (!m_fileDiscardConfirmation || !isDiscardable(*m_fileDiscardConfirmation, path)) {
        return;
    }
    editFileDiscard([&](FileDiscardConfirmation& confirmation) {
        if (selected) {
            confirmation.selectedPaths.insert(path);
        } else {
            confirmation.selectedPaths.erase(path);
        }
        confirmation.confirmsUntrackedDeletion = false;
    });
}

// Works on the files the search leaves visible. With ten files selected and three matching,
// clearing removes those three and the other seven stay selected.
void RepositoryStore::setVisibleFileDiscardPathsSelected(bool selected) {
    editFileDiscard([selected](FileDiscardConfirmation& confirmation) {
        for (const bindings::FileChange& change : confirmation.filteredChanges()) {
            if (selected) {
                confirmation.selectedPaths.insert(change.path);
            } else {
                confirmation.selectedPaths.erase(change.path);
            }
        }
        confirmation.confirmsUntrackedDeletion = false;
    });
}

void RepositoryStore::setFileDiscardPreviewPath(const PathBytes& path) {
    if (!m_fileDiscardConfirmation || !isDiscardable(*m_fileDiscardConfirmation, path)) {
        return;
    }
    editFileDiscard([&](FileDiscardConfirmation& confirmation) {
        confirmation.previewPath = path;
        // Another file starts from the small limit again, even if the last one had been extended.
        confirmation.maxBytes = previewStartBytes;
    });
}

void RepositoryStore::loadMoreFileDiscardPreview() {
    editFileDiscard([](FileDiscardConfirmation& confirmation) {
        const std::uint64_t doubled = confirmation.maxBytes * 2;
        // Starting at 10 MiB the steps are 20, 40, 80 and then 100, since 160 is over the maximum.
        // At the maximum the value stays as it is.
        confirmation.maxBytes = doubled < previewMaximumBytes ? doubled : previewMaximumBytes;
    });
}

// Replaces the current plan with one for the confirmation as it stands. It cancels the preparation
// under way, resets the old plan and starts runFileDiscardPreparation with copies of the inputs.
// During a mutation, an opening or after shutdown it does nothing.
void RepositoryStore::prepareFileDiscardPlan() {
    if (m_isMutating || m_isOpening || m_isShutdown) {
        return;
    }
    if (m_fileDiscardConfirmation && isSettledWrite(m_fileDiscardConfirmation->phase)) {
        return;
    }
    cancelTask(m_fileDiscardTask);
    if (m_fileDiscardPreparation) {
        m_fileDiscardPreparation->cancel();
        m_fileDiscardPreparation.reset();
    }
    // Checked after the cancelling above, so a call without a sheet still stops a preparation left
    // running.
    if (!m_fileDiscardConfirmation) {
        return;
    }
    FileDiscardConfirmation confirmation = *m_fileDiscardConfirmation;
    // The file list may have moved on since the sheet was opened. Taking the new one first keeps
    // paths that are no longer discardable out of the targets.
    if (m_snapshot && m_snapshot->files != confirmation.changes) {
        confirmation.changes = m_snapshot->files;
        keepDiscardableChoices(confirmation);
    }
    // An edit keeps the id, so the revision is what tells this preparation from earlier ones of
    // the same sheet. If revision 4 is started while 3 is running, the answer to 3 is dropped.
    ++confirmation.revision;
    confirmation.repositoryGeneration = m_repositoryGeneration;
    // Without a plan the sheet cannot be confirmed, so the old selection cannot be written while
    // the new plan is being made.
    confirmation.prepared.reset();
    confirmation.error.reset();
    if (!confirmation.previewPath) {
        confirmation.phase = DiscardPreviewPhase::ready;
        assignFileDiscardConfirmation(std::move(confirmation));
        return;
    }
    confirmation.phase = DiscardPreviewPhase::preparing;
    // May stay empty: a plan is then still prepared for its preview, and canConfirmFileDiscard
    // refuses it until a file is selected.
    std::vector<bindings::FileChange> targets;
    for (const bindings::FileChange& change : confirmation.discardableChanges()) {
        if (confirmation.selectedPaths.contains(change.path)) {
            targets.push_back(change);
        }
    }
    // These values are copied out here because the confirmation is moved into the member below.
    const PathBytes previewPath = *confirmation.previewPath;
    const bool includeStaged = confirmation.includeStaged;
    const std::uint64_t maxBytes = confirmation.maxBytes;
    const QString id = confirmation.id;
    const std::int64_t revision = confirmation.revision;
    assignFileDiscardConfirmation(std::move(confirmation));
    // The store keeps a share of the preparation so that a later prepare or confirm can cancel it,
    // besides cancelling the task's token.
    m_fileDiscardPreparation =
        client::releasedOffMainThread(std::make_shared<bindings::DiscardPreparation>());
    const CancellationToken token = startTask(m_fileDiscardTask);
    runFileDiscardPreparation(std::move(targets), previewPath, includeStaged, maxBytes,
                              m_fileDiscardPreparation, id, revision, m_repositoryGeneration,
                              token);
}

QCoro::Task<> RepositoryStore::runFileDiscardPreparation(
    std::vector<bindings::FileChange> targets, PathBytes previewPath, bool includeStaged,
    std::uint64_t maxBytes, std::shared_ptr<bindings::DiscardPreparation> preparation,
    QString confirmationID, std::int64_t revision, std::int64_t generation,
    CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    std::optional<client::PreparedFileDiscardHandle> prepared;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::PreparedFileDiscardHandle> preparing =
            m_client->prepareFileDiscard(std::move(targets), std::move(previewPath), includeStaged,
                                         maxBytes, preparation, token);
        prepared = co_await std::move(preparing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The store has to be checked first, since the other conditions read its members. A result
    // that was cancelled or belongs to another sheet or revision is dropped without touching the
    // confirmation.
    if (!self || token.isCancelled() || !m_fileDiscardConfirmation ||
        m_fileDiscardConfirmation->id != confirmationID ||
        m_fileDiscardConfirmation->revision != revision) {
        co_return;
    }
    FileDiscardConfirmation confirmation = *m_fileDiscardConfirmation;
    // Id and revision can still match after the repository state has moved on. A finished plan is
    // then thrown away as stale, and a failure is shown as stale too, because its error concerns
    // the earlier state.
    const bool current = generation == m_repositoryGeneration;
    if (prepared && current) {
        confirmation.prepared = std::move(*prepared);
        confirmation.phase = DiscardPreviewPhase::ready;
    } else if (prepared) {
        confirmation.phase = DiscardPreviewPhase::stale;
        confirmation.error = LocalizedText::fileDiscardStale();
    } else {
        confirmation.phase = DiscardPreviewPhase::failed;
        confirmation.error =
            current ? userFacingErrorText(failure) : LocalizedText::fileDiscardStale();
    }
    if (m_fileDiscardTask && !token.isCancelled()) {
        m_fileDiscardTask.reset();
    }
    assignFileDiscardConfirmation(std::move(confirmation));
}

bool RepositoryStore::canConfirmFileDiscard() const {
    if (!m_fileDiscardConfirmation) {
        return false;
    }
    const FileDiscardConfirmation& confirmation = *m_fileDiscardConfirmation;
    // The plan must be finished, its preview complete, a file selected, and the repository still
    // the one, in the generation, that the plan was made for. A truncated diff blocks the write
    // until more of the preview is loaded.
    if (confirmation.phase != DiscardPreviewPhase::ready || !confirmation.prepared ||
        confirmation.prepared->diff.isTruncated || confirmation.selectedPaths.empty() ||
        confirmation.repositoryGeneration != m_repositoryGeneration || !m_repositoryInfo ||
        QString::fromStdString(m_repositoryInfo->rootPath) != confirmation.repositoryPath ||
        m_isOpening || m_isMutating) {
        return false;
    }
    const std::vector<bindings::FileChange> discardable = confirmation.discardableChanges();
    // Just the selected untracked files matter. An unselected one in the list asks for no extra
    // consent.
    const bool deletesUntracked = std::any_of(
        discardable.begin(), discardable.end(), [&](const bindings::FileChange& change) {
            return change.kind == bindings::FileChangeKind::untracked &&
                   confirmation.selectedPaths.contains(change.path);
        });
    return !deletesUntracked || confirmation.confirmsUntrackedDeletion;
}

// Turns the prepared plan into a write. The applying phase is published before the mutation
// begins, so from then on edits and new preparations are refused.
void RepositoryStore::confirmFileDiscard() {
    if (!canConfirmFileDiscard()) {
        return;
    }
    cancelTask(m_fileDiscardTask);
    if (m_fileDiscardPreparation) {
        m_fileDiscardPreparation->cancel();
        m_fileDiscardPreparation.reset();
    }
    FileDiscardConfirmation confirmation = *m_fileDiscardConfirmation;
    confirmation.phase = DiscardPreviewPhase::applying;
    // Handle and id are copied before the confirmation is moved away.
    const client::PreparedFileDiscardHandle prepared = *confirmation.prepared;
    const QString id = confirmation.id;
    assignFileDiscardConfirmation(std::move(confirmation));
    const std::int64_t generation = beginMutation(LocalizedText::fileDiscardApplying());
    // The returned token is not handed on: runFileDiscardApply does not look at cancellation, only
    // at the store, the generation and the id.
    startTask(m_fileDiscardTask);
    runFileDiscardApply(generation, prepared, id);
}

// Writes the plan, then settles the sheet in one of three ways: repository changed meanwhile,
// written, or failed. It checks the store again after its waits, and finishes the mutation on each
// of these ways while the store exists.
QCoro::Task<> RepositoryStore::runFileDiscardApply(std::int64_t generation,
                                                   client::PreparedFileDiscardHandle handle,
                                                   QString confirmationID) {
    QPointer<RepositoryStore> self(this);
    const std::uint64_t watch = beginOwnGitWork();
    std::exception_ptr failure;
    try {
        QCoro::Task<> committing = m_client->commitFileDiscard(handle);
        co_await std::move(committing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Ended before the outcome is looked at, so that success and failure both close the watch
    // opened above.
    endOwnGitWork(watch);
    // A lambda rather than a stored result, because the generation and the sheet can change during
    // each wait and must be compared afresh.
    const auto matches = [&] {
        return generation == m_repositoryGeneration && m_fileDiscardConfirmation &&
               m_fileDiscardConfirmation->id == confirmationID;
    };
    if (m_fileDiscardConfirmation && m_fileDiscardConfirmation->id == confirmationID &&
        generation != m_repositoryGeneration) {
        // The repository changed under the write: its result is not applied, but the sheet
        // must not stay applying, where it can neither be closed nor retried.
        FileDiscardConfirmation dropped = *m_fileDiscardConfirmation;
        if (failure) {
            dropped.phase = DiscardPreviewPhase::stale;
            dropped.prepared.reset();
            dropped.error = userFacingErrorText(failure);
        } else {
            // The prepared handle is kept here, unlike in the failed case, so that
            // retryFileDiscardRefresh can read the status with it.
            dropped.phase = DiscardPreviewPhase::writtenRefreshFailed;
            dropped.error = LocalizedText::diffDiscardPreviewRefreshFailed();
        }
        assignFileDiscardConfirmation(std::move(dropped));
    } else if (!failure && matches()) {
        FileDiscardConfirmation written = *m_fileDiscardConfirmation;
        // Set before the status is read: the files are written, so the sheet must already refuse
        // edits and a second confirmation while the reload runs.
        written.phase = DiscardPreviewPhase::writtenRefreshFailed;
        assignFileDiscardConfirmation(std::move(written));
        QCoro::Task<> reloading = reloadStatusAfterFileDiscard(handle, generation, confirmationID);
        co_await std::move(reloading);
    } else if (failure && matches()) {
        FileDiscardConfirmation failed = *m_fileDiscardConfirmation;
        failed.phase = DiscardPreviewPhase::failed;
        // A plan whose write failed is not offered again. The next edit prepares a new one.
        failed.prepared.reset();
        failed.error = userFacingErrorText(failure);
        assignFileDiscardConfirmation(std::move(failed));
        assignStatusMessage(LocalizedText::statusGitOperationFailed());
        // Some files may have been restored before the failure: show what is there now.
        try {
            QCoro::Task<bindings::StatusSnapshot> reading =
                m_client->statusAfterFileDiscard(handle);
            bindings::StatusSnapshot snapshot = co_await std::move(reading);
            // The repository or the sheet may have changed during the read, and the snapshot would
            // then not belong to what is shown.
            if (self && matches()) {
                QCoro::Task<bool> showing =
                    applySnapshotBuiltOnWorker(generation, std::move(snapshot), std::nullopt);
                co_await std::move(showing);
                if (!self) {
                    co_return;
                }
            }
        } catch (...) {
            // The failure is on the sheet already; a status that cannot be read adds nothing.
        }
    }
    if (self) {
        // Reached when the sheet was replaced or the repository changed as well, so the mutation
        // begun by confirmFileDiscard does not stay open.
        finishMutation(generation);
    }
}

// Reads the status after a completed write and closes the sheet once it has been applied. It
// serves both the write itself and a later retry, and does not write any files.
QCoro::Task<> RepositoryStore::reloadStatusAfterFileDiscard(
    client::PreparedFileDiscardHandle handle, std::int64_t generation, QString confirmationID) {
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::StatusSnapshot> snapshot;
    try {
        QCoro::Task<bindings::StatusSnapshot> reading = m_client->statusAfterFileDiscard(handle);
        snapshot = co_await std::move(reading);
    } catch (...) {
        // The sheet says that refreshing failed and offers to read the status again.
    }
    if (!self || !m_fileDiscardConfirmation || m_fileDiscardConfirmation->id != confirmationID) {
        co_return;
    }
    // An empty snapshot means the read threw. In both cases the sheet stays open with its handle,
    // so reading can be tried again.
    if (!snapshot || generation != m_repositoryGeneration) {
        FileDiscardConfirmation failed = *m_fileDiscardConfirmation;
        failed.phase = DiscardPreviewPhase::writtenRefreshFailed;
        failed.error = LocalizedText::diffDiscardPreviewRefreshFailed();
        assignFileDiscardConfirmation(std::move(failed));
        co_return;
    }
    QCoro::Task<bool> showing =
        applySnapshotBuiltOnWorker(generation, std::move(*snapshot), std::nullopt);
    co_await std::move(showing);
    // Applying the snapshot waits too, and in that time the sheet may have been closed or another
    // one opened, which must not be dismissed here.
    if (!self || !m_fileDiscardConfirmation || m_fileDiscardConfirmation->id != confirmationID) {
        co_return;
    }
    assignStatusMessage(LocalizedText::fileDiscardComplete());
    assignFileDiscardConfirmation(std::nullopt);
}

// Repeats the status read alone, never the discard. It passes the present generation, not that of
// the write, so a sheet left behind by a repository change can be refreshed as well.
void RepositoryStore::retryFileDiscardRefresh() {
    if (!m_fileDiscardConfirmation ||
        (m_fileDiscardConfirmation->phase != DiscardPreviewPhase::writtenRefreshFailed &&
         m_fileDiscardConfirmation->phase != DiscardPreviewPhase::writtenVerificationWarning) ||
        !m_fileDiscardConfirmation->prepared || m_isMutating) {
        return;
    }
    startTask(m_fileDiscardTask);
    reloadStatusAfterFileDiscard(*m_fileDiscardConfirmation->prepared, m_repositoryGeneration,
                                 m_fileDiscardConfirmation->id);
}

// The discard question of the change list

bool RepositoryStore::isDiscardQuestionPrepared() const {
    return m_discardConfirmation && m_discardQuestionPlans &&
           m_discardQuestionPlans->question.id == m_discardConfirmation->id &&
           m_discardQuestionPlans->isPrepared;
}

void RepositoryStore::prepareDiscardQuestionPlans(const DiscardConfirmation& question) {
    cancelTask(m_discardQuestionTask);
    // Stored before the coroutine starts, because that finds its place by the question's id when
    // it ends. Replacing the whole value also drops an answer still pending for an earlier
    // question.
    m_discardQuestionPlans = DiscardQuestionPlans{question, {}, {}, {}, false, {}, 0};
    const CancellationToken token = startTask(m_discardQuestionTask);
    runDiscardQuestionPreparation(question, token);
}

QCoro::Task<> RepositoryStore::runDiscardQuestionPreparation(DiscardConfirmation question,
                                                             CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    std::optional<client::PreparedFileDiscardHandle> tracked;
    std::optional<client::PreparedFileDiscardHandle> untracked;
    std::exception_ptr failure;
    // Points into question, which is this coroutine's own copy, so the item lists stay valid
    // across the waits.
    const std::pair<const std::vector<ChangeListItem>*,
                    std::optional<client::PreparedFileDiscardHandle>*>
        answers[] = {{&question.trackedItems, &tracked}, {&question.untrackedItems, &untracked}};
    try {
        for (const auto& [items, plan] : answers) {
            // An empty group keeps an empty plan, and writeDiscardQuestionPlan writes nothing for
            // it.
            if (items->empty()) {
                continue;
            }
            std::vector<bindings::FileChange> targets;
            targets.reserve(items->size());
            for (const ChangeListItem& item : *items) {
                targets.push_back(*item.change);
            }
            // Copied before targets is moved into the call. A preparation needs one file to
            // preview, and the first will do.
            PathBytes previewPath = targets.front().path;
            // The whole preview is read: the core writes no plan whose preview was cut short.
            QCoro::Task<client::PreparedFileDiscardHandle> preparing = m_client->prepareFileDiscard(
                std::move(targets), std::move(previewPath), false, previewMaximumBytes,
                client::releasedOffMainThread(std::make_shared<bindings::DiscardPreparation>()),
                token);
            *plan = co_await std::move(preparing);
            if (!self || token.isCancelled()) {
                break;
            }
        }
    } catch (...) {
        // Plans finished before the failure are kept. If the untracked group fails, the tracked
        // plan can still be written; if the tracked group fails, the untracked one is not tried
        // and both stay empty.
        failure = std::current_exception();
    }
    if (!self || !m_discardQuestionPlans || m_discardQuestionPlans->question.id != question.id) {
        co_return;
    }
    DiscardQuestionPlans& plans = *m_discardQuestionPlans;
    // A cancellation noticed without an exception is recorded as one, so that a missing plan has a
    // reason with it.
    if (token.isCancelled() && !failure) {
        failure = std::make_exception_ptr(client::TaskCancelled());
    }
    plans.tracked = std::move(tracked);
    plans.untracked = std::move(untracked);
    plans.failure = failure;
    plans.isPrepared = true;
    if (m_discardQuestionTask && !token.isCancelled()) {
        m_discardQuestionTask.reset();
    }
    if (plans.pendingAnswerDeletesUntracked) {
        // Must come last: the call takes the plans out of the member, so the reference above is no
        // longer valid afterwards.
        writeDiscardQuestionPlan(plans.pendingGeneration, *plans.pendingAnswerDeletesUntracked);
    }
}

// Needs an open discard question, which is copied because closing it clears the member. The
// mutation begins even when the plans are not ready; the answer then waits in the plans and
// runDiscardQuestionPreparation writes it.
void RepositoryStore::discardAsPlanned(bool deletesUntracked) {
    const DiscardConfirmation question = *m_discardConfirmation;
    if (!m_discardQuestionPlans || m_discardQuestionPlans->question.id != question.id) {
        prepareDiscardQuestionPlans(question);
    }
    assignDiscardConfirmation(std::nullopt);
    const auto count = static_cast<std::int64_t>(
        (deletesUntracked ? question.untrackedItems : question.trackedItems).size());
    const std::int64_t generation =
        beginMutation(deletesUntracked ? LocalizedText::statusDeletingUntracked(count)
                                       : LocalizedText::statusDiscardingTracked(count));
    DiscardQuestionPlans& plans = *m_discardQuestionPlans;
    if (!plans.isPrepared) {
        // The plans are still being read; the answer is written once they are.
        plans.pendingAnswerDeletesUntracked = deletesUntracked;
        plans.pendingGeneration = generation;
        return;
    }
    writeDiscardQuestionPlan(generation, deletesUntracked);
}

// Called with plans present, either at once from discardAsPlanned or later for a pending answer.
void RepositoryStore::writeDiscardQuestionPlan(std::int64_t generation, bool deletesUntracked) {
    // Taking the plans out of the member means one answer uses them once. A later question
    // prepares its own.
    const DiscardQuestionPlans plans = *std::exchange(m_discardQuestionPlans, std::nullopt);
    const std::optional<client::PreparedFileDiscardHandle>& plan =
        deletesUntracked ? plans.untracked : plans.tracked;
    if (!plan) {
        // The files were no longer what the question showed, or could not be read: nothing
        // is written, and the list shows them as they are now.
        finishMutation(generation);
        // The mutation is finished in any case, but errors and the refresh concern the repository
        // the question was asked in, so they are skipped once another generation is current.
        if (generation == m_repositoryGeneration) {
            if (plans.failure && isSubmoduleDiscardRefusal(plans.failure)) {
                presentNotice(LocalizedText::fileDiscardSubmoduleTitle(),
                              LocalizedText::fileDiscardSubmoduleMessage());
            } else if (plans.failure) {
                reportMutationFailure(plans.failure);
            }
            requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        }
        return;
    }
    const auto count = static_cast<std::int64_t>(
        (deletesUntracked ? plans.question.untrackedItems : plans.question.trackedItems).size());
    const QString message = deletesUntracked ? LocalizedText::statusDeletedUntracked(count)
                                             : LocalizedText::statusDiscardedTracked(count);
    // The core checks the plan again before writing and refuses files changed since the
    // question was asked.
    runStatusMutation(
        generation,
        [client = QPointer<client::GitClient>(m_client), handle = *plan, message] {
            // The client is held weakly and commitPlannedDiscard takes its arguments by value, so
            // the running task does not depend on this lambda's captures.
            return withStatusOutcome(commitPlannedDiscard(client, handle), {}, message);
        },
        false);
}

}  // namespace corvane::store
