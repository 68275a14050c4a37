/*
 * Drives the conflict editor and the whole-file resolutions of the store. Opening a file sets a
 * request and starts a load that fills the document and the draft; saving hands the draft to the
 * client with the text it was based on, then moves on to another conflict. A whole-file resolution
 * first runs a check, which may put a question to the user, and then goes through
 * runOperationMutation. Coroutines outlive the state they started from, so after a wait they test
 * that the store still exists and compare generations and request ids before they publish
 * anything.
 */
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <utility>

#include "store/conflict_markers.h"
#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

namespace {

// Matches by raw path bytes and gives the index in the conflict list. Empty means either no
// operation in progress or no conflict at that path, so a result with a value also proves that the
// state is set.
std::optional<std::size_t> positionOf(const std::optional<bindings::OperationState>& state,
                                      const std::vector<std::uint8_t>& path) {
    if (!state) {
        return std::nullopt;
    }
    const auto found =
        std::find_if(state->conflicts.begin(), state->conflicts.end(),
                     [&path](const bindings::ConflictFile& file) { return file.path == path; });
    if (found == state->conflicts.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - state->conflicts.begin());
}

// The two levels of seenHash mean different things. An empty outer optional says nobody has looked
// at the working file yet, and the hash is then read here; a set outer with an empty inner says it
// was looked at and had no hash. Collapsing the two would turn the second case into a fresh read,
// and the resolution would no longer be tied to what the user saw.
QCoro::Task<client::AfterMutation<client::OperationMutationResult>> resolveAsSeen(
    QPointer<client::GitClient> client, bindings::ConflictFile file, bindings::OperationKind kind,
    bindings::ConflictResolution resolution, std::optional<std::optional<std::string>> seenHash) {
    if (!seenHash) {
        QCoro::Task<bindings::ConflictDocument> reading = client->conflictDocument(file, kind);
        const bindings::ConflictDocument document = co_await std::move(reading);
        // The client may have been destroyed during the wait. Giving up as a cancellation keeps
        // the null pointer from being used for the resolution below.
        if (!client) {
            throw client::TaskCancelled();
        }
        seenHash = document.workingFileHash;
    }
    QCoro::Task<client::AfterMutation<client::OperationMutationResult>> resolving =
        client->resolveConflict(std::move(file), kind, resolution, *seenHash);
    co_return co_await std::move(resolving);
}

// A loaded document is not enough: its availability must say that it can be edited. Taking one
// side and saving both rest on this.
bool isEditable(const std::optional<bindings::ConflictDocument>& document) {
    return document && document->availability == bindings::ConflictEditorAvailability::available;
}

}  // namespace

// The conflict editor

void RepositoryStore::presentConflictEditor(const bindings::ConflictFile& file) {
    // A file that has left the conflict list is not opened. The test also guarantees that
    // m_operationState is set where its kind is read below.
    if (!positionOf(m_operationState, file.path) || m_isMutating) {
        return;
    }
    // A load already under way is now stale. For instance, a load started at generation 4 finds 6
    // when it returns, as this line makes it 5 and loadConflictDocument makes it 6, and its
    // document is dropped.
    ++m_conflictEditorGeneration;
    cancelTask(m_conflictEditorTask);
    assignConflictEditorRequest(ConflictEditorRequest{
        QUuid::createUuid().toString(QUuid::WithoutBraces), m_operationState->kind, file});
    assignConflictDocument(std::nullopt);
    assignConflictResultDraft({});
    assignConflictEditorError(std::nullopt);
    loadConflictDocument();
}

// Starts a load for the current request, both for a newly opened file and for a reload. The
// document and the draft are cleared first, so nothing of the earlier text can be edited or saved
// while the new one is on its way.
void RepositoryStore::loadConflictDocument() {
    if (!m_conflictEditorRequest) {
        return;
    }
    const std::int64_t editorGeneration = ++m_conflictEditorGeneration;
    const std::int64_t repositoryGeneration = m_repositoryGeneration;
    cancelTask(m_conflictEditorTask);
    assignConflictDocument(std::nullopt);
    assignConflictResultDraft({});
    assignConflictEditorError(std::nullopt);
    assignIsLoadingConflictDocument(true);
    startTask(m_conflictEditorTask);
    // The task is not awaited: QCoro starts it at once and it finishes on its own. The request
    // goes by value, since the member may be replaced or cleared before the load returns.
    runConflictDocumentLoad(editorGeneration, repositoryGeneration, *m_conflictEditorRequest);
}

QCoro::Task<> RepositoryStore::runConflictDocumentLoad(std::int64_t editorGeneration,
                                                       std::int64_t repositoryGeneration,
                                                       ConflictEditorRequest request) {
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::ConflictDocument> document;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::ConflictDocument> loading =
            m_client->conflictDocument(request.conflict, request.operationKind);
        document = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first because the other conditions read members. A result for another
    // repository, a later load or a closed editor is dropped, and the loading flag and the task
    // handle are left alone, as they may already belong to a later load.
    if (!self || repositoryGeneration != m_repositoryGeneration ||
        editorGeneration != m_conflictEditorGeneration || !m_conflictEditorRequest ||
        m_conflictEditorRequest->id != request.id) {
        co_return;
    }
    if (failure) {
        assignConflictEditorError(userFacingErrorText(failure));
    } else {
        // A document without a result shows as an empty draft. Such a draft never counts as
        // unsaved and cannot be saved, since both tests ask for a result.
        QString result = document->result ? QString::fromStdString(*document->result) : QString();
        // A draft left for this file comes back while the file is still as it was then.
        const auto kept = m_keptConflictDrafts.find({request.operationKind, request.conflict.path});
        // Say the file was loaded as "a" and the draft was "ab". If the file still reads "a", the
        // editor shows "ab" and counts it as unsaved; if it now reads "c", the editor shows "c".
        if (kept != m_keptConflictDrafts.end()) {
            if (document->result == kept->second.loadedResult) {
                result = kept->second.draft;
            } else {
                // The draft was based on text that is gone. It is dropped for good, so it does not
                // return even if the file later gets its old content back.
                m_keptConflictDrafts.erase(kept);
            }
        }
        // The document is moved away here, so the result had to be copied out of it above. Draft
        // and document belong together: hasUnsavedConflictResult compares one with the other.
        assignConflictDocument(std::move(document));
        assignConflictResultDraft(result);
    }
    assignIsLoadingConflictDocument(false);
    m_conflictEditorTask.reset();
}

void RepositoryStore::reloadConflictDocument() {
    // No reload during a save: it would raise the editor generation, and runConflictSave would
    // then take its own outcome for a stale one and neither close the editor nor show the
    // refreshed state.
    if (m_conflictEditorRequest && !m_isSavingConflictResult) {
        // Reloading reads the file anew, without the draft.
        m_keptConflictDrafts.erase(
            {m_conflictEditorRequest->operationKind, m_conflictEditorRequest->conflict.path});
        loadConflictDocument();
    }
}

// Remembers the draft under operation kind and path, together with the loaded text it was based
// on, for runConflictDocumentLoad to bring back. It reads the document and the draft, so it has to
// run before either is cleared; without a document it does nothing.
void RepositoryStore::keepConflictDraft() {
    if (!m_conflictEditorRequest || !m_conflictDocument || !m_conflictDocument->result) {
        return;
    }
    const KeptConflictDraftKey key{m_conflictEditorRequest->operationKind,
                                   m_conflictEditorRequest->conflict.path};
    if (hasUnsavedConflictResult()) {
        m_keptConflictDrafts[key] = {*m_conflictDocument->result, m_conflictResultDraft};
    } else {
        // A draft equal to the loaded text holds no work. Removing the entry also forgets an
        // earlier draft that the user has since undone.
        m_keptConflictDrafts.erase(key);
    }
}

// Compares the draft with the text as loaded, not with the file as it is now. While no document is
// loaded the answer is false, so the empty draft of a running load does not look like an edit.
bool RepositoryStore::hasUnsavedConflictResult() const {
    return m_conflictDocument && m_conflictDocument->result &&
           m_conflictResultDraft != QString::fromStdString(*m_conflictDocument->result);
}

// Replaces the whole draft, including edits made by hand, and writes nothing to the file; that
// waits for saveConflictResult. If this side has no text, the draft stays as it is.
void RepositoryStore::useOursForConflictResult() {
    if (isEditable(m_conflictDocument) && m_conflictDocument->ours) {
        assignConflictResultDraft(QString::fromStdString(*m_conflictDocument->ours));
    }
}

void RepositoryStore::useTheirsForConflictResult() {
    if (isEditable(m_conflictDocument) && m_conflictDocument->theirs) {
        assignConflictResultDraft(QString::fromStdString(*m_conflictDocument->theirs));
    }
}

// Moving to a neighbour needs a conflict at that offset, no unsaved edits that the move would
// leave behind, and no save in progress, which itself chooses the next file when it ends.
bool RepositoryStore::canSelectAdjacentConflict(std::int64_t offset) const {
    return conflictAtOffsetFromEditor(offset).has_value() && !hasUnsavedConflictResult() &&
           !m_isSavingConflictResult;
}

bool RepositoryStore::canSelectPreviousConflict() const {
    return canSelectAdjacentConflict(-1);
}

bool RepositoryStore::canSelectNextConflict() const {
    return canSelectAdjacentConflict(1);
}

// Also the precondition for reading the document's result in saveConflictResult, which
// dereferences it without a further test.
bool RepositoryStore::canSaveConflictResult() const {
    return isEditable(m_conflictDocument) && m_conflictDocument->result &&
           !m_isLoadingConflictDocument && !m_isSavingConflictResult && !m_isMutating;
}

// The sizes come from the text as loaded, while the search runs over the draft. If the loaded file
// had markers of size 10, a line of seven '<' in the draft is content and a line of ten is a
// marker.
bool RepositoryStore::conflictResultHasMarkers() const {
    if (!m_conflictDocument) {
        return false;
    }
    const QString loaded = QString::fromStdString(m_conflictDocument->result.value_or(""));
    return containsConflictMarker(m_conflictResultDraft, conflictMarkerSizes(loaded));
}

// Does nothing when markers remain and markersConfirmed is false, so the caller has to ask the
// user and call again with true.
void RepositoryStore::saveConflictResult(bool markersConfirmed) {
    if (!m_conflictEditorRequest || !canSaveConflictResult() ||
        (!markersConfirmed && conflictResultHasMarkers())) {
        return;
    }
    const ConflictEditorRequest request = *m_conflictEditorRequest;
    // The text the draft was based on goes along with the draft, so that the client can tell what
    // the user was editing.
    std::string expectedResult = *m_conflictDocument->result;
    // Taken before the save, because afterwards the file may no longer be in the list. It serves
    // to choose the next conflict, and 0 stands in when the file is not listed.
    const std::size_t position = positionOf(m_operationState, request.conflict.path).value_or(0);
    const std::int64_t editorGeneration = m_conflictEditorGeneration;
    const std::int64_t generation = beginMutation(LocalizedText::statusResolvingConflict(
        QString::fromStdString(request.conflict.displayPath)));
    assignIsSavingConflictResult(true);
    assignConflictEditorError(std::nullopt);
    runConflictSave(generation, editorGeneration, request, std::move(expectedResult), position);
}

QCoro::Task<> RepositoryStore::runConflictSave(std::int64_t generation,
                                               std::int64_t editorGeneration,
                                               ConflictEditorRequest request,
                                               std::string expectedResult, std::size_t position) {
    QPointer<RepositoryStore> self(this);
    // Read before the first wait, so the save carries the draft as it was when asked for; later
    // typing is not part of it.
    std::string draft = m_conflictResultDraft.toStdString();
    std::optional<client::AfterMutation<client::OperationMutationResult>> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::AfterMutation<client::OperationMutationResult>> saving =
            m_client->saveConflictResult(request.operationKind, request.conflict.path,
                                         std::move(expectedResult), std::move(draft));
        result = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // The repository or the editor has moved on. The mutation begun for this save is still
    // finished, but its outcome is not shown.
    if (generation != m_repositoryGeneration || editorGeneration != m_conflictEditorGeneration ||
        !m_conflictEditorRequest || m_conflictEditorRequest->id != request.id) {
        finishMutation(generation);
        co_return;
    }
    if (failure) {
        // The editor stays open with its document and draft, so the user can read the error and
        // try again without losing the text.
        assignIsSavingConflictResult(false);
        finishMutation(generation);
        assignConflictEditorError(userFacingErrorText(failure));
        assignStatusMessage(LocalizedText::statusGitOperationFailed());
        co_return;
    }
    const QString displayPath = QString::fromStdString(request.conflict.displayPath);
    std::optional<bindings::ConflictFile> next;
    // The save succeeded either way; refreshed is empty when the state could not be read
    // afterwards, and then there is no list to choose a next file from.
    if (result->refreshed) {
        client::OperationMutationResult& refreshed = *result->refreshed;
        publishLocalBranches(std::move(refreshed.branches));
        // Has to come before m_operationState is read below, which must be the list after the
        // save.
        syncOperationState(refreshed.operationState);
        QCoro::Task<bool> showing =
            applySnapshotBuiltOnWorker(generation, std::move(refreshed.snapshot), std::nullopt);
        co_await std::move(showing);
        if (!self) {
            co_return;
        }
        // The saved file's place is taken by the one after it. With A, B, C and B saved from
        // position 1, the list is A, C and min(1, 1) gives C; with C saved from position 2, the
        // list is A, B and min(2, 1) gives B. An empty list leaves next unset, as size() - 1 would
        // wrap around.
        if (m_operationState && !m_operationState->conflicts.empty()) {
            next = m_operationState
                       ->conflicts[std::min(position, m_operationState->conflicts.size() - 1)];
        }
    } else {
        // The file is resolved; only the state read after it failed. The refresh that follows
        // the mutation shows where the operation stands.
        requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    }
    assignStatusMessage(LocalizedText::statusResolvedConflict(displayPath));
    dismissConflictEditor();
    // The draft is in the file now; none is kept for it.
    m_keptConflictDrafts.erase({request.operationKind, request.conflict.path});
    finishMutation(generation);
    // Comes after finishMutation because presentConflictEditor returns at once while m_isMutating
    // is set.
    if (next) {
        presentConflictEditor(*next);
    }
    invalidateHistory();
}

// Whole-file resolutions

void RepositoryStore::resolveConflict(const bindings::ConflictFile& file,
                                      bindings::ConflictResolution resolution) {
    if (!m_operationState || m_isMutating) {
        return;
    }
    const bindings::OperationKind kind = m_operationState->kind;
    const std::int64_t generation = beginMutation(
        LocalizedText::statusResolvingConflict(QString::fromStdString(file.displayPath)));
    // An open question is about an earlier request. Left standing, it could be answered after this
    // resolution and act on the wrong file or choice.
    assignConflictResolutionConfirmation(std::nullopt);
    // The core resolves only a working file that is still what the user saw: the editor's
    // document when it shows this file, else the file as the check before the resolution read it.
    std::optional<std::optional<std::string>> seenHash;
    if (m_conflictEditorRequest && m_conflictEditorRequest->conflict.path == file.path &&
        m_conflictDocument) {
        seenHash = m_conflictDocument->workingFileHash;
    }
    // The last argument says that no question has been answered yet, so the check runs before
    // anything is written.
    runConflictResolution(generation, file, kind, resolution, std::move(seenHash), false);
}

// Carries out the resolution the user was asked about, with the hash recorded when the question
// was put. The check is not repeated, so the same question does not come up twice.
void RepositoryStore::confirmConflictResolution() {
    if (!m_conflictResolutionConfirmation || m_isMutating) {
        return;
    }
    // A copy, because the next line clears the member it comes from.
    const ConflictResolutionConfirmation question = *m_conflictResolutionConfirmation;
    assignConflictResolutionConfirmation(std::nullopt);
    const std::int64_t generation = beginMutation(LocalizedText::statusResolvingConflict(
        QString::fromStdString(question.conflict.displayPath)));
    runConflictResolution(
        generation, question.conflict, question.operationKind, question.resolution,
        std::optional<std::optional<std::string>>(question.workingFileHash), true);
}

// Dropping the question needs no undoing: nothing was written, and its mutation was finished
// before the question appeared.
void RepositoryStore::dismissConflictResolutionConfirmation() {
    assignConflictResolutionConfirmation(std::nullopt);
}

// Runs in two steps. Unless the user has already answered, the client first checks whether the
// choice would lose something; if so, the coroutine ends with a question, and
// confirmConflictResolution starts it anew with isAnswered set. Otherwise it goes straight on to
// the mutation.
QCoro::Task<> RepositoryStore::runConflictResolution(
    std::int64_t generation, bindings::ConflictFile file, bindings::OperationKind kind,
    bindings::ConflictResolution resolution, std::optional<std::optional<std::string>> seenHash,
    bool isAnswered) {
    QPointer<RepositoryStore> self(this);
    if (!isAnswered) {
        std::optional<client::ConflictResolutionCheck> check;
        std::exception_ptr failure;
        try {
            QCoro::Task<client::ConflictResolutionCheck> checking =
                m_client->checkConflictResolution(file, kind, resolution);
            check = co_await std::move(checking);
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
            finishMutation(generation);
            reportMutationFailure(failure);
            co_return;
        }
        // A hash from the open editor wins over the one just read, since it stands for what the
        // user was looking at. From here on the outer optional is set, which the question below
        // relies on.
        if (!seenHash) {
            seenHash = check->workingFileHash;
        }
        // The mutation ends before the question is shown because confirmConflictResolution refuses
        // to act while m_isMutating is set, and it begins a mutation of its own.
        if (check->asks) {
            // Nothing is written yet: the user decides whether the edits or the markers go.
            finishMutation(generation);
            const bool marks = resolution == bindings::ConflictResolution::markResolved;
            assignStatusMessage(marks ? LocalizedText::conflictMarkersRemain()
                                      : LocalizedText::conflictEditedSinceWritten());
            assignConflictResolutionConfirmation(
                ConflictResolutionConfirmation{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                               kind, std::move(file), resolution, *seenHash});
            co_return;
        }
    }
    const QString displayPath = QString::fromStdString(file.displayPath);
    QCoro::Task<> running = runOperationMutation(
        generation,
        [client = QPointer<client::GitClient>(m_client), file, kind, resolution, seenHash] {
            // The captures are passed by value into the coroutine's own parameters, so it does not
            // depend on the closure once it is suspended.
            return resolveAsSeen(client, file, kind, resolution, seenHash);
        },
        WorkspaceSection::fileStatus, LocalizedText::statusResolvedConflict(displayPath));
    co_await std::move(running);
}

void RepositoryStore::showOperationConflicts() {
    if (m_operationState) {
        assignWorkspaceSection(WorkspaceSection::conflicts);
    }
}

}  // namespace corvane::store
