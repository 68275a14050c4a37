/*
 * Carries out the store's work with tags: listing and selecting them, creating and checking them
 * out, pushing one to a remote, and deleting one locally and, on request, on a remote. The entry
 * points test their preconditions, copy what they need from the sheet state and start a coroutine
 * that talks to the git client. Because the store can be destroyed or move on during a wait,
 * results are matched against a QPointer and a generation counter before they are applied. Changes
 * run between beginMutation and finishMutation, and m_isMutating keeps a second one out. The push
 * and delete sheets share one list of remotes and one progress poller, so only one of them may be
 * open at a time.
 */
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <utility>

#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

// Decodes the name as UTF-8. Selection is stored and compared in this form, so it survives a
// reload that replaces the TagInfo objects.
QString nameOf(const bindings::TagInfo& tag) {
    return QString::fromStdString(tag.displayName);
}

// The tag to select in a fresh list: the one named `preferred` when it is still there, else the
// first.
std::optional<QString> tagToSelect(const std::vector<bindings::TagInfo>& tags,
                                   const std::optional<QString>& preferred) {
    if (preferred) {
        for (const bindings::TagInfo& tag : tags) {
            if (nameOf(tag) == *preferred) {
                return preferred;
            }
        }
    }
    // An empty list selects nothing, even when a name was preferred; front() below needs at least
    // one tag. With "v3" and "v1" listed and "v2" preferred, the result is "v3".
    if (tags.empty()) {
        return std::nullopt;
    }
    return nameOf(tags.front());
}

// Either sign is enough: the operation may report itself cancelled while the call fails with an
// ordinary error, or the exception may be the cancellation itself, with no progress ever read.
bool wasCancelled(const std::optional<bindings::SyncProgress>& progress,
                  const std::exception_ptr& error) {
    return (progress && progress->status == bindings::SyncOperationStatus::cancelled) ||
           (error && client::isCancellation(error));
}

}  // namespace

// The list

void RepositoryStore::loadTags() {
    if (!m_repositoryInfo) {
        return;
    }
    // Makes a load that is still running stale. If load 3 is waiting when load 4 starts, load 3
    // finds the counter at 4 on its return and drops its result.
    const std::int64_t generation = ++m_tagsGeneration;
    const std::optional<QString> selected = m_selectedTagName;
    assignIsLoadingTags(true);
    assignTagsError(std::nullopt);
    runTagListLoad(generation, selected);
}

QCoro::Task<> RepositoryStore::runTagListLoad(std::int64_t generation,
                                              std::optional<QString> selected) {
    // Becomes null when the store is destroyed. After a co_await it has to be tested before any
    // member is read, since `this` may be dangling by then.
    QPointer<RepositoryStore> self(this);
    std::optional<std::vector<bindings::TagInfo>> tags;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<bindings::TagInfo>> reading = m_client->tags();
        tags = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // A stale load leaves the loading flag alone, because whoever raised the counter now answers
    // for it. `self` is tested first, as the counter is itself a member.
    if (!self || generation != m_tagsGeneration) {
        co_return;
    }
    // On failure the previous list and selection stay in place and just the error is shown beside
    // them.
    if (!tags) {
        assignIsLoadingTags(false);
        assignTagsError(userFacingErrorText(failure));
        co_return;
    }
    // An unchanged list is not published again: the views and the palette keep what they have.
    if (*tags != m_tags) {
        assignTags(std::move(*tags));
    }
    assignIsLoadingTags(false);
    // Reads m_tags and not the local vector, whose contents were moved away if the list had
    // changed.
    const std::optional<QString> chosen = tagToSelect(m_tags.value(), selected);
    assignSelectedTagName(chosen);
    // The status line is left alone when another section is on screen, so a reload in the
    // background does not overwrite its message.
    if (m_workspaceSection == WorkspaceSection::tags && chosen) {
        assignStatusMessage(LocalizedText::statusTagSelected(*chosen));
    }
}

// Looks the name up in the current list and returns a copy. A selected name that is no longer
// listed gives nullopt, just like no selection.
std::optional<bindings::TagInfo> RepositoryStore::selectedTag() const {
    if (!m_selectedTagName) {
        return std::nullopt;
    }
    for (const bindings::TagInfo& tag : m_tags) {
        if (nameOf(tag) == *m_selectedTagName) {
            return tag;
        }
    }
    return std::nullopt;
}

void RepositoryStore::selectTag(const std::optional<bindings::TagInfo>& tag) {
    if (!tag) {
        assignSelectedTagName(std::nullopt);
        return;
    }
    assignSelectedTagName(nameOf(*tag));
    assignStatusMessage(LocalizedText::statusTagSelected(nameOf(*tag)));
}

void RepositoryStore::showTagInHistory(const bindings::TagInfo& tag) {
    // Only a tag whose target is a commit leads to the history, addressed by its full reference
    // name and target id; this path sets no status message itself.
    if (tag.targetType == "commit") {
        assignSelectedTagName(nameOf(tag));
        showReferenceHistory(QString::fromStdString(tag.fullName),
                             QString::fromStdString(tag.targetOid));
        return;
    }
    // A tag of a tree or a blob has no history to show.
    assignWorkspaceSection(WorkspaceSection::tags);
    assignSelectedTagName(nameOf(tag));
    assignStatusMessage(LocalizedText::statusTagSelected(nameOf(tag)));
}

// Creation and checkout

void RepositoryStore::presentTagCreation(const std::optional<QString>& startPoint) {
    if (!m_repositoryInfo || m_isMutating) {
        return;
    }
    // The fields are reset before the request is assigned, so whatever reacts to the request finds
    // an empty form and not the previous tag's input.
    assignTagName({});
    assignTagKind(bindings::TagKind::annotated);
    assignTagMessage({});
    assignTagCreateRequest(TagCreateRequest{newRequestID(), startPoint});
}

// The name must have more than white space, and an annotated tag needs a message as well. Name
// "v1" with a message of two spaces is refused as annotated but accepted as lightweight.
bool RepositoryStore::canCreateTag() const {
    if (m_isMutating || m_tagName.trimmed().isEmpty()) {
        return false;
    }
    return m_tagKind == bindings::TagKind::lightweight || !m_tagMessage.trimmed().isEmpty();
}

void RepositoryStore::createTag() {
    if (!m_tagCreateRequest || !canCreateTag()) {
        return;
    }
    const TagCreateRequest request = *m_tagCreateRequest;
    const QString name = m_tagName.trimmed();
    const bindings::TagKind kind = m_tagKind;
    bindings::TagCreateOptions options;
    options.name = name.toStdString();
    // Without a start point targetOid keeps its default value, and the choice of target is left to
    // the client.
    if (request.startPoint) {
        options.targetOid = request.startPoint->toStdString();
    }
    options.kind = kind;
    // A message typed while the kind was annotated does not go into a lightweight tag.
    if (kind == bindings::TagKind::annotated) {
        options.message = m_tagMessage.trimmed().toStdString();
    }
    assignTagCreateRequest(std::nullopt);
    const std::int64_t generation = beginMutation(LocalizedText::statusCreatingTag(name));
    client::GitClient* client = m_client;
    // The closure captures the client pointer and a copy of the options instead of `this`, so
    // running it does not touch the store or the form fields.
    runTagMutation(
        generation, [client, options] { return client->createTag(options); }, name,
        LocalizedText::statusCreatedTag(name));
}

void RepositoryStore::requestTagCheckout(const bindings::TagInfo& tag) {
    if (m_isMutating) {
        return;
    }
    // Listed files mean there may be changes to lose, so the user is asked first. Without a
    // snapshot, or with an empty one, the checkout starts at once, but with discardChanges false.
    if (m_snapshot && !m_snapshot->files.empty()) {
        assignTagCheckoutConfirmation(TagCheckoutConfirmation{newRequestID(), tag});
        return;
    }
    checkoutTag(tag, false);
}

void RepositoryStore::confirmTagCheckout(bool discardChanges) {
    // Refused while another change runs: the question stays, to be answered once it ended.
    if (!m_tagCheckoutConfirmation || m_isMutating) {
        return;
    }
    // Copied because the next statement destroys the confirmation that holds the tag.
    const bindings::TagInfo tag = m_tagCheckoutConfirmation->tag;
    assignTagCheckoutConfirmation(std::nullopt);
    checkoutTag(tag, discardChanges);
}

// Does not test m_isMutating itself; a caller has to rule out a running change first, as the
// request and confirm methods do.
void RepositoryStore::checkoutTag(const bindings::TagInfo& tag, bool discardChanges) {
    const QString name = nameOf(tag);
    const std::int64_t generation = beginMutation(LocalizedText::statusCheckingOutTag(name));
    client::GitClient* client = m_client;
    runTagMutation(
        generation,
        [client, tag, discardChanges] { return client->checkoutTag(tag, discardChanges); }, name,
        LocalizedText::statusCheckedOutTag(name));
}

// The remotes of the push and delete sheets

std::optional<QString> RepositoryStore::openTagSheetId() const {
    // The present methods refuse to open one sheet while the other is up, so at most one of these
    // is expected to be set. The id belongs to one opening of a sheet, which lets a late result be
    // told apart from a later opening for the same tag.
    if (m_tagRemoteRequest) {
        return m_tagRemoteRequest->id;
    }
    if (m_tagDeleteConfirmation) {
        return m_tagDeleteConfirmation->id;
    }
    return std::nullopt;
}

void RepositoryStore::loadTagRemoteConfiguration() {
    // Once the remote tag is gone only the local deletion is left. Reloading would clear
    // m_tagSelectedRemote, which a second attempt still names in its status message.
    if (m_isMutating || (m_tagDeleteConfirmation && m_tagDeleteRemoteSucceeded)) {
        return;
    }
    const std::optional<QString> sheetId = openTagSheetId();
    if (!sheetId) {
        return;
    }
    // Emptying the list first means no remote name can be resolved during the load, so neither a
    // push nor a remote deletion can start with a remote from an earlier sheet.
    assignTagRemotes({});
    assignTagSelectedRemote({});
    assignTagRemoteError(std::nullopt);
    assignIsLoadingTagRemotes(true);
    const std::int64_t generation = ++m_tagRemoteConfigurationGeneration;
    runTagRemoteConfigurationLoad(generation, sheetId);
}

QCoro::Task<> RepositoryStore::runTagRemoteConfigurationLoad(std::int64_t generation,
                                                             std::optional<QString> sheetId) {
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::SyncConfiguration> configuration;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::SyncConfiguration> reading = m_client->syncConfiguration();
        configuration = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // A result for a sheet that was closed or replaced meanwhile is not this sheet's.
    if (!self || generation != m_tagRemoteConfigurationGeneration || openTagSheetId() != sheetId) {
        co_return;
    }
    if (!configuration) {
        assignIsLoadingTagRemotes(false);
        assignTagRemoteError(syncErrorText(failure));
        co_return;
    }
    QString selected;
    // The upstream's remote is preferred, then the first one listed: with "backup" and "origin"
    // and an upstream on "origin", "origin" is selected; without an upstream it is "backup". With
    // no remotes the text stays empty and tagSelectedRemoteName finds nothing.
    if (configuration->upstreamRemote && !configuration->upstreamRemote->empty()) {
        selected = shownUpstreamRemote(*configuration);
    } else if (!configuration->remotes.empty()) {
        selected = textOf(configuration->remotes.front().displayName);
    }
    // Moved only after the selection was worked out, which reads the first entry of this vector.
    assignTagRemotes(std::move(configuration->remotes));
    assignTagSelectedRemote(selected);
    assignIsLoadingTagRemotes(false);
}

// Progress of the push and of the remote part of a deletion

void RepositoryStore::startTagRemoteProgressPolling(std::uint64_t operationId, bool deletion) {
    // Push and deletion share this task slot, so an earlier poller is stopped before the new one
    // takes it. The member pointer decides which sheet's progress field receives the updates.
    cancelTask(m_tagRemoteProgressTask);
    const client::CancellationToken token = startTask(m_tagRemoteProgressTask);
    pollOperationProgress(operationId, AskPassOperation::tagRemote,
                          deletion ? &RepositoryStore::assignTagDeleteProgress
                                   : &RepositoryStore::assignTagRemoteProgress,
                          m_repositoryGeneration, token);
}

// Reads the progress once more after the operation has ended, since the poller may have missed the
// last state. The failure handlers look at that state to recognise a cancellation. It may return
// because the store is gone, so callers must test their own pointer again.
QCoro::Task<> RepositoryStore::readFinalTagRemoteProgress(std::uint64_t operationId,
                                                          bool deletion) {
    QPointer<RepositoryStore> self(this);
    QCoro::Task<std::optional<bindings::SyncProgress>> reading =
        m_client->syncProgress(operationId);
    std::optional<bindings::SyncProgress> final = co_await std::move(reading);
    if (!self) {
        co_return;
    }
    if (deletion) {
        assignTagDeleteProgress(std::move(final));
    } else {
        assignTagRemoteProgress(std::move(final));
    }
}

// Publishes the tags, branches and snapshot read after a push or deletion. The deletion also
// clears the branches error, because its failure path reloads the branches and may have left one;
// the push leaves such an error standing. Callers must check that the store still exists after
// awaiting this.
QCoro::Task<> RepositoryStore::applyTagState(std::int64_t generation,
                                             client::TagMutationResult result,
                                             bool clearsBranchesError) {
    // A tag list load still running read the tags before this change.
    ++m_tagsGeneration;
    // The load made stale above returns without lowering this flag, so it is lowered here.
    assignIsLoadingTags(false);
    // Has to be computed before result.tags is moved into the store on the next line.
    const std::optional<QString> selected = tagToSelect(result.tags, m_selectedTagName);
    assignTags(std::move(result.tags));
    assignTagsError(std::nullopt);
    assignSelectedTagName(selected);
    adoptLocalBranches(std::move(result.branches));
    if (clearsBranchesError) {
        assignBranchesError(std::nullopt);
    }
    QCoro::Task<bool> showing = applySnapshotBuiltOnWorker(generation, std::move(result.snapshot));
    co_await std::move(showing);
}

// Push

void RepositoryStore::presentTagPush(const bindings::TagInfo& tag) {
    if (!m_repositoryInfo || m_isMutating || m_tagDeleteConfirmation || m_tagRemoteRequest) {
        return;
    }
    // The request must be set before the remotes are loaded: loadTagRemoteConfiguration takes the
    // sheet's id from it and does nothing when no sheet is open.
    assignTagRemoteRequest(TagRemoteRequest{newRequestID(), tag});
    assignTagRemoteProgress(std::nullopt);
    loadTagRemoteConfiguration();
}

bool RepositoryStore::canPushTag() const {
    return m_tagRemoteRequest && tagSelectedRemoteName() && !m_isLoadingTagRemotes && !m_isMutating;
}

void RepositoryStore::confirmTagPush() {
    if (!m_tagRemoteRequest || !canPushTag()) {
        return;
    }
    const bindings::TagInfo tag = m_tagRemoteRequest->tag;
    const QString remote = m_tagSelectedRemote;
    // canPushTag has just confirmed that this optional holds a value. These bytes go to the
    // client, while the displayed text serves the messages.
    std::vector<std::uint8_t> remoteName = *tagSelectedRemoteName();
    const std::int64_t generation =
        beginMutation(LocalizedText::statusPushingTag(nameOf(tag), remote));
    assignTagRemoteProgress(std::nullopt);
    assignTagRemoteError(std::nullopt);
    clearAskPassPrompt();
    // The stored handle lets cancelRunningTagPush reach the push and makes dismissTagPush refuse
    // while it runs.
    const client::CancellationToken token = startTask(m_tagRemoteTask);
    runTagPush(generation, tag, remote, std::move(remoteName), token);
}

// Obtains an operation id, polls progress under it while the push runs, reads the final progress
// and then either reports the failure or applies the new state. The arguments are taken by value
// because the coroutine outlives the call that started it.
QCoro::Task<> RepositoryStore::runTagPush(std::int64_t generation, bindings::TagInfo tag,
                                          QString remote, std::vector<std::uint8_t> remoteName,
                                          client::CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    client::GitClient* client = m_client;
    QCoro::Task<RemoteOperationStart> starting =
        beginRemoteOperation(generation, bindings::SyncOperationKind::push);
    const RemoteOperationStart start = co_await std::move(starting);
    if (start.ended) {
        co_return;
    }
    if (!start.operationId) {
        failTagPush(generation, start.failure);
        co_return;
    }
    const std::optional<std::uint64_t> operationId = start.operationId;
    std::exception_ptr failure;
    startTagRemoteProgressPolling(*operationId, false);
    std::optional<client::AfterMutation<client::TagMutationResult>> done;
    try {
        QCoro::Task<client::AfterMutation<client::TagMutationResult>> pushing =
            client->pushTag(*operationId, tag, remoteName, token);
        done = co_await std::move(pushing);
    } catch (...) {
        // Kept for later because a catch handler may not contain co_await, and the final progress
        // has to be awaited before the failure is handled.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // The store has moved on, so the result describes a state it no longer shows. The mutation is
    // still closed under its own generation, and nothing else is written.
    if (generation != m_repositoryGeneration) {
        finishMutation(generation);
        co_return;
    }
    QCoro::Task<> reading = readFinalTagRemoteProgress(*operationId, false);
    co_await std::move(reading);
    if (!self) {
        co_return;
    }
    if (generation != m_repositoryGeneration) {
        finishMutation(generation);
        co_return;
    }
    // Handled only now, after the final progress arrived, because failTagPush uses it to tell a
    // cancelled push from a failed one.
    if (failure) {
        failTagPush(generation, failure);
        co_return;
    }
    cancelTask(m_tagRemoteProgressTask);
    clearAskPassPrompt();
    m_tagRemoteTask.reset();
    const QString message = LocalizedText::statusPushedTag(nameOf(tag), remote);
    // Without a failure `done` holds a value. The push can have succeeded while the read that
    // followed did not; that is reported as a completed push with an unread result, not as a
    // failed one.
    if (done->refreshed) {
        QCoro::Task<> applying = applyTagState(generation, std::move(*done->refreshed), false);
        co_await std::move(applying);
        if (!self) {
            co_return;
        }
        assignStatusMessage(message);
        invalidateHistory();
    } else {
        reportUnreadMutationResult(message, done->refreshFailure);
    }
    reloadCommandLogIfPresented();
    // The sheet stays open with the final progress; closing it is the user's.
    finishMutation(generation);
}

// Ends a push that could not start or that failed. In the first case the progress is still the
// empty one set by confirmTagPush, so the error alone shows a cancellation. A cancelled push gets
// a status message but no error in the sheet.
void RepositoryStore::failTagPush(std::int64_t generation, const std::exception_ptr& error) {
    cancelTask(m_tagRemoteProgressTask);
    clearAskPassPrompt();
    m_tagRemoteTask.reset();
    if (wasCancelled(m_tagRemoteProgress, error)) {
        assignStatusMessage(LocalizedText::statusTagRemoteCancelled());
    } else {
        assignStatusMessage(LocalizedText::statusGitOperationFailed());
        assignTagRemoteError(syncErrorText(error));
    }
    loadTags();
    reloadCommandLogIfPresented();
    finishMutation(generation);
}

void RepositoryStore::dismissTagPush() {
    // A running push must be cancelled and wound down before its sheet can close.
    if (m_tagRemoteTask && m_isMutating) {
        return;
    }
    // Makes a remotes load that is still running drop its result.
    ++m_tagRemoteConfigurationGeneration;
    assignTagRemoteRequest(std::nullopt);
    cancelTask(m_tagRemoteProgressTask);
    assignTagRemoteProgress(std::nullopt);
    assignTagRemoteError(std::nullopt);
}

// This only asks the push to stop. The mutation stays open until runTagPush returns through its
// own ending, and the sheet cannot be dismissed before that.
void RepositoryStore::cancelRunningTagPush() {
    clearAskPassPrompt();
    // The handle stays: the task clears it when it has wound down.
    if (m_tagRemoteTask) {
        m_tagRemoteTask->cancel();
    }
}

// Deletion

void RepositoryStore::presentTagDeleteConfirmation(const bindings::TagInfo& tag) {
    if (!m_repositoryInfo || m_isMutating || m_tagRemoteRequest || m_tagDeleteConfirmation) {
        return;
    }
    // Everything left from an earlier deletion is cleared before the sheet appears. The remote
    // part starts switched off, so deleting remotely takes a deliberate choice.
    assignTagDeleteRemote(false);
    assignTagDeleteRemoteSucceeded(false);
    assignTagDeleteCompleted(false);
    assignTagDeleteProgress(std::nullopt);
    assignTagDeleteError(std::nullopt);
    assignTagDeleteConfirmation(TagDeleteConfirmation{newRequestID(), tag});
    loadTagRemoteConfiguration();
}

// A deletion without a remote part does not depend on the remotes at all, so it stays possible
// when their load is running or failed. The same holds for a second attempt after the remote tag
// was removed. Once the local tag is gone there is nothing left to confirm.
bool RepositoryStore::canConfirmTagDelete() const {
    if (!m_tagDeleteConfirmation || m_isMutating || m_tagDeleteCompleted) {
        return false;
    }
    if (!m_tagDeleteRemote || m_tagDeleteRemoteSucceeded) {
        return true;
    }
    if (m_isLoadingTagRemotes || m_tagRemoteError) {
        return false;
    }
    return tagSelectedRemoteName().has_value();
}

// Maps the displayed selection back to the remote's raw name. If two remotes display alike, the
// first one wins; an empty list gives nullopt.
std::optional<std::vector<std::uint8_t>> RepositoryStore::tagSelectedRemoteName() const {
    for (const bindings::RemoteInfo& remote : m_tagRemotes) {
        if (textOf(remote.displayName) == m_tagSelectedRemote) {
            return remote.name;
        }
    }
    return std::nullopt;
}

void RepositoryStore::confirmTagDelete() {
    if (!canConfirmTagDelete()) {
        return;
    }
    const bindings::TagInfo tag = m_tagDeleteConfirmation->tag;
    const QString remote = m_tagSelectedRemote;
    // A purely local deletion may have no remote, so an empty name stands in and is never used.
    // When the remote part is due, canConfirmTagDelete has already required a name.
    std::vector<std::uint8_t> remoteName =
        tagSelectedRemoteName().value_or(std::vector<std::uint8_t>());
    // These differ on a second attempt. If the remote tag was deleted but the local step failed,
    // remoteRequested stays true, so the final message names both, while remotePartNow is false
    // and the remote step is skipped.
    const bool remoteRequested = m_tagDeleteRemote;
    const bool remotePartNow = m_tagDeleteRemote && !m_tagDeleteRemoteSucceeded;
    const std::int64_t generation = beginMutation(LocalizedText::statusDeletingTag(nameOf(tag)));
    assignTagDeleteProgress(std::nullopt);
    assignTagDeleteError(std::nullopt);
    clearAskPassPrompt();
    const client::CancellationToken token = startTask(m_tagDeleteTask);
    runTagDeletion(generation, tag, remote, std::move(remoteName), remoteRequested, remotePartNow,
                   token);
}

// Deletes on the remote first, then locally, then reads the new state. A failed remote step thus
// leaves the local tag in place to try again with, and the two flags for finished steps tell
// failTagDeletion how far the work came.
QCoro::Task<> RepositoryStore::runTagDeletion(std::int64_t generation, bindings::TagInfo tag,
                                              QString remote, std::vector<std::uint8_t> remoteName,
                                              bool remoteRequested, bool remotePartNow,
                                              client::CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    client::GitClient* client = m_client;
    // A cancellation that came before the start goes through the usual failure path, which
    // releases the task and closes the mutation.
    if (token.isCancelled()) {
        failTagDeletion(generation, std::make_exception_ptr(client::TaskCancelled()));
        co_return;
    }
    if (remotePartNow) {
        QCoro::Task<RemoteOperationStart> starting =
            beginRemoteOperation(generation, bindings::SyncOperationKind::push);
        const RemoteOperationStart start = co_await std::move(starting);
        if (start.ended) {
            co_return;
        }
        if (!start.operationId) {
            failTagDeletion(generation, start.failure);
            co_return;
        }
        const std::optional<std::uint64_t> operationId = start.operationId;
        std::exception_ptr failure;
        startTagRemoteProgressPolling(*operationId, true);
        try {
            QCoro::Task<> deleting = client->deleteRemoteTag(*operationId, tag, remoteName, token);
            co_await std::move(deleting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (generation != m_repositoryGeneration) {
            finishMutation(generation);
            co_return;
        }
        // Unlike the push, the final progress is read only on failure, where it can reveal a
        // cancellation; on success the progress is cleared below.
        if (failure) {
            QCoro::Task<> reading = readFinalTagRemoteProgress(*operationId, true);
            co_await std::move(reading);
            if (!self) {
                co_return;
            }
            if (generation != m_repositoryGeneration) {
                finishMutation(generation);
                co_return;
            }
            failTagDeletion(generation, failure);
            co_return;
        }
        // Recorded before the local step starts, so that if that step fails a second attempt does
        // not repeat the remote one.
        assignTagDeleteRemoteSucceeded(true);
        cancelTask(m_tagRemoteProgressTask);
        assignTagDeleteProgress(std::nullopt);
        clearAskPassPrompt();
    }

    std::exception_ptr failure;
    try {
        QCoro::Task<> deleting = client->deleteLocalTag(tag, token);
        co_await std::move(deleting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (generation != m_repositoryGeneration) {
        finishMutation(generation);
        co_return;
    }
    if (failure) {
        failTagDeletion(generation, failure);
        co_return;
    }
    // From here on the deletion itself has happened. Any later error is reported as a failed
    // refresh, and canConfirmTagDelete refuses another attempt.
    assignTagDeleteCompleted(true);
    if (m_selectedTagName == nameOf(tag)) {
        assignSelectedTagName(std::nullopt);
    }
    // The tag is taken out of the list at once, so it is not shown while the new state is being
    // read or if that read fails.
    std::vector<bindings::TagInfo> remaining = m_tags.value();
    std::erase_if(remaining, [&](const bindings::TagInfo& listed) {
        // Both name and object id must match, so an entry of the same name that points at another
        // object stays listed.
        return listed.name == tag.name && listed.oid == tag.oid;
    });
    assignTags(std::move(remaining));
    // A history filter on the deleted tag would go on naming a reference that has just been
    // removed.
    if (withoutSurroundingAsciiSpace(m_historyRefFilter) == QString::fromStdString(tag.fullName)) {
        resetHistoryReferenceFilter();
    }
    assignStatusMessage(remoteRequested
                            ? LocalizedText::statusDeletedTagAndRemote(nameOf(tag), remote)
                            : LocalizedText::statusDeletedTag(nameOf(tag)));

    std::optional<client::TagMutationResult> state;
    try {
        QCoro::Task<client::TagMutationResult> reading = client->tagState();
        state = co_await std::move(reading);
    } catch (...) {
        // `failure` is still null before this read, since a failed local deletion returned
        // earlier; it can be tested again below.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (generation != m_repositoryGeneration) {
        finishMutation(generation);
        co_return;
    }
    if (failure) {
        failTagDeletion(generation, failure);
        co_return;
    }
    QCoro::Task<> applying = applyTagState(generation, std::move(*state), true);
    co_await std::move(applying);
    if (!self) {
        co_return;
    }
    m_tagDeleteTask.reset();
    assignTagDeleteConfirmation(std::nullopt);
    // Drops a remotes load that outlived the sheet. As such a load does not lower its loading
    // flag, the next line does it.
    ++m_tagRemoteConfigurationGeneration;
    assignIsLoadingTagRemotes(false);
    invalidateHistory();
    reloadCommandLogIfPresented();
    finishMutation(generation);
}

void RepositoryStore::failTagDeletion(std::int64_t generation, const std::exception_ptr& error) {
    cancelTask(m_tagRemoteProgressTask);
    clearAskPassPrompt();
    m_tagDeleteTask.reset();
    const QString text = syncErrorText(error);
    // Tested before cancellation, because a finished deletion must not be reported as a cancelled
    // one.
    if (m_tagDeleteCompleted) {
        // git deleted the tag; only the picture of it is missing. Asking again would delete
        // nothing and must not look like a failed deletion.
        assignTagDeleteError(LocalizedText::tagDeletedRefreshFailed() + u'\n' + text);
    } else if (wasCancelled(m_tagDeleteProgress, error)) {
        assignStatusMessage(LocalizedText::statusTagDeleteCancelled());
        // The sheet keeps the error here because the work stopped halfway: the tag is gone from
        // the remote but still exists locally.
        if (m_tagDeleteRemoteSucceeded) {
            assignTagDeleteError(text);
        }
    } else {
        assignStatusMessage(LocalizedText::statusGitOperationFailed());
        assignTagDeleteError(text);
    }
    // A failed attempt can still have changed something, such as the remote tag, so the lists are
    // read again whatever the outcome above.
    loadTags();
    loadBranches();
    invalidateHistory();
    reloadCommandLogIfPresented();
    finishMutation(generation);
}

void RepositoryStore::dismissTagDeleteConfirmation() {
    if (m_tagDeleteTask && m_isMutating) {
        return;
    }
    // Besides closing the sheet, this makes a running remotes load stale, which is why its loading
    // flag is lowered at the end.
    ++m_tagRemoteConfigurationGeneration;
    assignTagDeleteConfirmation(std::nullopt);
    assignTagDeleteRemote(false);
    assignTagDeleteRemoteSucceeded(false);
    assignTagDeleteCompleted(false);
    assignTagDeleteProgress(std::nullopt);
    assignTagDeleteError(std::nullopt);
    assignIsLoadingTagRemotes(false);
}

// The token reaches both the remote and the local step, but not the state read after them, so a
// request made that late does not interrupt the refresh.
void RepositoryStore::cancelRunningTagDeletion() {
    clearAskPassPrompt();
    if (m_tagDeleteTask) {
        m_tagDeleteTask->cancel();
    }
}

}  // namespace corvane::store
