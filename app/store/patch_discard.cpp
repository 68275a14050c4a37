// Throwing away the selected hunk, or selected lines of it, of an unstaged change: the core
// prepares the discard and shows what it will do; only a preview that still matches the diff
// pane is written.

#include <QPointer>
#include <QUuid>

#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

namespace {

// A prepared discard that will not be written is dropped in the core, off the main thread.
void giveBack(const client::PreparedDiscardHandle& prepared) {
    // The handle is captured by value, so the caller may reset or replace its own right after this
    // call.
    client::cancellationPool().start([prepared] {
        try {
            prepared.session->cancelPreparedDiscard(prepared.preview.token);
        } catch (...) {
            // The session may be gone already; then so is the prepared discard.
        }
    });
}

}  // namespace

// Opens the confirmation for the selected hunk. It records the generations, options, lines and
// sources as they are now, so that isPatchDiscardConfirmationCurrent can later compare them with
// the store; without lines the whole hunk is meant.
void RepositoryStore::presentPatchDiscard(const ChangeListItem& item,
                                          const bindings::DiffHunk& hunk,
                                          std::optional<std::vector<std::uint32_t>> lines) {
    // The index is signed and may outlive the hunks it was chosen from: with three hunks only 0, 1
    // and 2 pass.
    if (!m_selectedHunkIndex || *m_selectedHunkIndex < 0 ||
        *m_selectedHunkIndex >= static_cast<std::int64_t>(diffDocument().hunks.size())) {
        return;
    }
    // Has to come before the new confirmation is assigned, because the handle of an earlier
    // preview is reachable only through the member that is about to be overwritten.
    dismissPatchDiscardConfirmation();
    PatchDiscardConfirmation confirmation;
    confirmation.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    confirmation.item = item;
    confirmation.hunk = hunk;
    // Counts from one: index 0 of three hunks becomes position 1 with a count of 3.
    confirmation.hunkPosition = *m_selectedHunkIndex + 1;
    confirmation.hunkCount = static_cast<std::int64_t>(diffDocument().hunks.size());
    confirmation.lines = std::move(lines);
    confirmation.options = diffOptions();
    confirmation.repositoryGeneration = m_repositoryGeneration;
    confirmation.diffGeneration = m_diffGeneration;
    confirmation.revision = m_diffSearchRevision;
    confirmation.sources = m_selectedDiffSources;
    confirmation.phase = DiscardPreviewPhase::preparing;
    assignPatchDiscardConfirmation(std::move(confirmation));
    preparePatchDiscardPreview();
}

// Tells whether the store still shows exactly what the confirmation was made for. It is asked
// before preparing, when the preview arrives and again before writing, since the diff can change
// between these steps.
bool RepositoryStore::isPatchDiscardConfirmationCurrent(
    const PatchDiscardConfirmation& confirmation) const {
    if (confirmation.repositoryGeneration != m_repositoryGeneration ||
        confirmation.diffGeneration != m_diffGeneration ||
        confirmation.revision != m_diffSearchRevision) {
        return false;
    }
    if (!m_selectedItem || m_selectedItem->id != confirmation.item.id) {
        return false;
    }
    if (!(confirmation.options == diffOptions())) {
        return false;
    }
    const std::optional<bindings::DiffHunk> hunk = selectedHunk();
    // Compares the patch itself, not the index: another hunk that took the same place after a
    // reload makes the preview stale.
    if (!hunk || hunk->patch != confirmation.hunk.patch) {
        return false;
    }
    if (m_isLoadingDiff || m_isDiffLoadingCancelled) {
        return false;
    }
    // A discard of the whole hunk does not depend on the selected lines, so changing that
    // selection leaves it valid.
    if (!confirmation.lines) {
        return true;
    }
    // Vector comparison heeds order: 3, 5 against 5, 3 would count as different, so the recorded
    // lines must be in the order in which m_selectedDiffLineIndices yields them.
    return std::vector<std::uint32_t>(m_selectedDiffLineIndices.begin(),
                                      m_selectedDiffLineIndices.end()) == *confirmation.lines &&
           m_selectedDiffSources == confirmation.sources;
}

void RepositoryStore::markPatchDiscardStale(const std::optional<QString>& error) {
    // The caller must have made sure that a confirmation exists; the optional is read without a
    // test.
    PatchDiscardConfirmation confirmation = *m_patchDiscardConfirmation;
    confirmation.phase = DiscardPreviewPhase::stale;
    // Its token was given back or refused: nothing is left to drop.
    confirmation.prepared.reset();
    confirmation.error = error ? *error : LocalizedText::diffDiscardPreviewStale();
    assignPatchDiscardConfirmation(std::move(confirmation));
}

void RepositoryStore::preparePatchDiscardPreview() {
    // Serves the first preparation and a retry after a failure. A stale confirmation is not
    // prepared again, because its hunk or selection is no longer the one on show.
    if (!m_patchDiscardConfirmation ||
        (m_patchDiscardConfirmation->phase != DiscardPreviewPhase::preparing &&
         m_patchDiscardConfirmation->phase != DiscardPreviewPhase::failed)) {
        return;
    }
    if (!isPatchDiscardConfirmationCurrent(*m_patchDiscardConfirmation)) {
        markPatchDiscardStale(std::nullopt);
        return;
    }
    cancelTask(m_discardPreviewTask);
    if (m_discardPreparation) {
        m_discardPreparation->cancel();
    }
    // Each run gets its own preparation object, so cancelling an earlier run cannot stop this one.
    m_discardPreparation =
        client::releasedOffMainThread(std::make_shared<bindings::DiscardPreparation>());
    PatchDiscardConfirmation confirmation = *m_patchDiscardConfirmation;
    confirmation.phase = DiscardPreviewPhase::preparing;
    confirmation.error.reset();
    assignPatchDiscardConfirmation(confirmation);
    const CancellationToken token = startTask(m_discardPreviewTask);
    runPatchDiscardPreview(std::move(confirmation), m_discardPreparation, token);
}

QCoro::Task<> RepositoryStore::runPatchDiscardPreview(
    PatchDiscardConfirmation confirmation,
    std::shared_ptr<bindings::DiscardPreparation> preparation, CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    std::optional<client::PreparedDiscardHandle> prepared;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::PreparedDiscardHandle> preparing =
            m_client->prepareDiscard(confirmation.item.change->path, confirmation.hunk.patch,
                                     confirmation.lines, confirmation.options, preparation, token);
        prepared = co_await std::move(preparing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // Even with the store gone, a discard prepared in the meantime has to be given back.
        // giveBack needs only the handle, so this works without the store.
        if (prepared) {
            giveBack(*prepared);
        }
        co_return;
    }
    // True when the run was cancelled, the confirmation closed or another one opened; the id tells
    // apart two confirmations for the same hunk.
    const bool superseded = token.isCancelled() || !m_patchDiscardConfirmation ||
                            m_patchDiscardConfirmation->id != confirmation.id;
    if (prepared) {
        if (superseded) {
            giveBack(*prepared);
            co_return;
        }
        // The confirmation is still open, but the diff behind it changed while the core was
        // preparing. The handle is given back first, since marking it stale only forgets it.
        if (!isPatchDiscardConfirmationCurrent(confirmation)) {
            giveBack(*prepared);
            markPatchDiscardStale(std::nullopt);
            co_return;
        }
        PatchDiscardConfirmation ready = *m_patchDiscardConfirmation;
        ready.prepared = std::move(*prepared);
        ready.phase = DiscardPreviewPhase::ready;
        assignPatchDiscardConfirmation(std::move(ready));
        co_return;
    }
    if (superseded) {
        co_return;
    }
    PatchDiscardConfirmation failed = *m_patchDiscardConfirmation;
    // A failed preview can be prepared again through preparePatchDiscardPreview; a stale one
    // cannot, so a retry is possible only while the diff still matches.
    failed.phase = isPatchDiscardConfirmationCurrent(confirmation) ? DiscardPreviewPhase::failed
                                                                   : DiscardPreviewPhase::stale;
    failed.error = userFacingErrorText(failure);
    assignPatchDiscardConfirmation(std::move(failed));
}

bool RepositoryStore::canConfirmPatchDiscard() const {
    return m_patchDiscardConfirmation &&
           m_patchDiscardConfirmation->phase == DiscardPreviewPhase::ready && !m_isMutating &&
           isPatchDiscardConfirmationCurrent(*m_patchDiscardConfirmation);
}

void RepositoryStore::confirmPatchDiscard() {
    if (!m_patchDiscardConfirmation ||
        m_patchDiscardConfirmation->phase != DiscardPreviewPhase::ready ||
        !m_patchDiscardConfirmation->prepared || m_isMutating) {
        return;
    }
    // Last test before anything is written. The phase can still be ready although the diff has
    // changed, because a change there does not alter the confirmation by itself.
    if (!isPatchDiscardConfirmationCurrent(*m_patchDiscardConfirmation)) {
        giveBack(*m_patchDiscardConfirmation->prepared);
        markPatchDiscardStale(std::nullopt);
        return;
    }
    PatchDiscardConfirmation confirmation = *m_patchDiscardConfirmation;
    // While this phase is set, dismissPatchDiscardConfirmation does nothing, so the handle is not
    // given back while the commit is using it.
    confirmation.phase = DiscardPreviewPhase::applying;
    assignPatchDiscardConfirmation(confirmation);
    const std::int64_t generation = beginMutation(LocalizedText::statusDiscardingPatch());
    runPatchDiscardApply(generation, std::move(confirmation));
}

QCoro::Task<> RepositoryStore::runPatchDiscardApply(std::int64_t generation,
                                                    PatchDiscardConfirmation confirmation) {
    QPointer<RepositoryStore> self(this);
    const std::uint64_t watch = beginOwnGitWork();
    const client::PreparedDiscardHandle prepared = *confirmation.prepared;
    // Filled only when the commit returns; true asks for the verification warning. The failure
    // branch returns early, so the value may be read without a test further down.
    std::optional<bool> unverified;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> committing = m_client->commitPreparedDiscard(prepared);
        unverified = co_await std::move(committing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    endOwnGitWork(watch);
    const bool current = generation == m_repositoryGeneration && m_patchDiscardConfirmation &&
                         m_patchDiscardConfirmation->id == confirmation.id;
    if (failure) {
        if (current) {
            markPatchDiscardStale(userFacingErrorText(failure));
            // Git may have written part of the discard, or the file changed under it: the lists
            // and the shown diff must show what is there now.
            ++m_workingDiffInputRevision;
            requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        }
        finishMutation(generation);
        co_return;
    }
    // The discard was written, but the repository or the confirmation has changed, so nothing is
    // published. The mutation still has to be finished.
    if (!current) {
        finishMutation(generation);
        co_return;
    }
    PatchDiscardConfirmation written = *m_patchDiscardConfirmation;
    written.verificationWarning = *unverified;
    assignPatchDiscardConfirmation(written);
    // The selected lines and sources refer to the diff from before the write and no longer fit
    // what is in the file.
    assignSelectedDiffSources({});
    assignSelectedDiffLineIndices({});
    QCoro::Task<> reloading = runPatchDiscardRefresh(generation, std::move(written));
    co_await std::move(reloading);
    if (self) {
        finishMutation(generation);
    }
}

// Reads the status through the session that wrote; the discard itself is never repeated.
QCoro::Task<> RepositoryStore::runPatchDiscardRefresh(std::int64_t generation,
                                                      PatchDiscardConfirmation confirmation) {
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::StatusSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::StatusSnapshot> reading =
            m_client->statusAfterLineDiscard(*confirmation.prepared);
        snapshot = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The caller finishes the mutation after this coroutine returns, so the early exits here need
    // not do it.
    if (!self || generation != m_repositoryGeneration) {
        co_return;
    }
    const bool shown =
        m_patchDiscardConfirmation && m_patchDiscardConfirmation->id == confirmation.id;
    if (!snapshot) {
        if (shown) {
            PatchDiscardConfirmation failed = *m_patchDiscardConfirmation;
            // The handle stays in the confirmation, because retryPatchDiscardRefresh needs it to
            // read the status again.
            failed.phase = DiscardPreviewPhase::writtenRefreshFailed;
            failed.error = LocalizedText::diffDiscardPreviewRefreshFailed() + u'\n' +
                           userFacingErrorText(failure);
            assignPatchDiscardConfirmation(std::move(failed));
        }
        co_return;
    }
    QCoro::Task<bool> showing = applySnapshotBuiltOnWorker(
        generation, std::move(*snapshot), std::vector<ChangeListItem>{confirmation.item});
    co_await std::move(showing);
    if (!self) {
        co_return;
    }
    // The user may have selected another file meanwhile; its diff is left alone.
    if (m_selectedItem && m_selectedItem->id == confirmation.item.id) {
        reloadWorkingDiff();
    }
    assignStatusMessage(LocalizedText::statusDiscardedPatch());
    // The sheet may have been closed while the rows were built.
    if (!shown || !m_patchDiscardConfirmation ||
        m_patchDiscardConfirmation->id != confirmation.id) {
        co_return;
    }
    if (m_patchDiscardConfirmation->verificationWarning) {
        PatchDiscardConfirmation warned = *m_patchDiscardConfirmation;
        warned.phase = DiscardPreviewPhase::writtenVerificationWarning;
        warned.error = LocalizedText::diffDiscardPreviewVerification();
        assignPatchDiscardConfirmation(std::move(warned));
    } else {
        assignPatchDiscardConfirmation(std::nullopt);
    }
}

void RepositoryStore::retryPatchDiscardRefresh() {
    if (!m_patchDiscardConfirmation ||
        m_patchDiscardConfirmation->phase != DiscardPreviewPhase::writtenRefreshFailed ||
        !m_patchDiscardConfirmation->prepared || m_isMutating) {
        return;
    }
    const std::int64_t generation = beginMutation(LocalizedText::actionRefresh());
    PatchDiscardConfirmation confirmation = *m_patchDiscardConfirmation;
    // Keeps the sheet from being dismissed while the status is read; runPatchDiscardRefresh then
    // closes it or sets a final phase.
    confirmation.phase = DiscardPreviewPhase::applying;
    assignPatchDiscardConfirmation(confirmation);
    // The lambda captures nothing and gets its values as parameters, which live in the coroutine
    // frame. Captures would live in the closure, which is gone at the end of this statement while
    // the coroutine may still be suspended.
    [](RepositoryStore* store, std::int64_t mutation,
       PatchDiscardConfirmation reloaded) -> QCoro::Task<> {
        QPointer<RepositoryStore> self(store);
        QCoro::Task<> reloading = store->runPatchDiscardRefresh(mutation, std::move(reloaded));
        co_await std::move(reloading);
        if (self) {
            self->finishMutation(mutation);
        }
    }(this, generation, std::move(confirmation));
}

void RepositoryStore::dismissPatchDiscardConfirmation() {
    if (m_patchDiscardConfirmation &&
        m_patchDiscardConfirmation->phase == DiscardPreviewPhase::applying) {
        return;
    }
    cancelTask(m_discardPreviewTask);
    if (m_discardPreparation) {
        m_discardPreparation->cancel();
        m_discardPreparation.reset();
    }
    // In the two written phases the discard has been committed already, so there is nothing left
    // to cancel in the core.
    if (m_patchDiscardConfirmation && m_patchDiscardConfirmation->prepared &&
        m_patchDiscardConfirmation->phase != DiscardPreviewPhase::writtenRefreshFailed &&
        m_patchDiscardConfirmation->phase != DiscardPreviewPhase::writtenVerificationWarning) {
        giveBack(*m_patchDiscardConfirmation->prepared);
    }
    assignPatchDiscardConfirmation(std::nullopt);
}

}  // namespace corvane::store
