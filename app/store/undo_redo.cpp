/*
 * Carries out an undo or redo of HEAD once the user has confirmed it. The pending confirmation is
 * taken out of the store, a mutation is begun, and a coroutine asks the client to move HEAD from
 * the commit shown to the target. The outcome is applied only while the repository generation is
 * still the one the mutation began with. Success and failure both end in a reload of the reflog
 * and in finishMutation.
 */
#include <QPointer>

#include "store/repository_store.h"

namespace corvane::store {

using text::LocalizedText;

void RepositoryStore::confirmReflogAction() {
    if (!m_reflogActionConfirmation || m_isMutating) {
        return;
    }
    // Copied first, because the next call empties the optional this is read from.
    ReflogActionConfirmation confirmation = *m_reflogActionConfirmation;
    assignReflogActionConfirmation(std::nullopt);
    const std::int64_t generation =
        beginMutation(confirmation.action == ReflogAction::redo ? LocalizedText::statusRedoing()
                                                                : LocalizedText::statusUndoing());
    runReflogAction(generation, std::move(confirmation));
}

QCoro::Task<> RepositoryStore::runReflogAction(std::int64_t generation,
                                               ReflogActionConfirmation confirmation) {
    // The store can be destroyed while the coroutine is suspended, so self is tested after each
    // co_await before a member is touched.
    QPointer<RepositoryStore> self(this);
    const bool undo = confirmation.action == ReflogAction::undo;
    std::optional<client::AfterMutation<client::ReflogMutationResult>> result;
    std::exception_ptr failure;
    try {
        // The core moves HEAD only while it still is where the page showed it.
        const std::string current = confirmation.currentOID.toStdString();
        const std::string target = confirmation.targetOID.toStdString();
        QCoro::Task<client::AfterMutation<client::ReflogMutationResult>> moving =
            undo ? m_client->undoHead(current, target) : m_client->redoHead(current, target);
        result = co_await std::move(moving);
    } catch (...) {
        // Kept for later, so that one check of self and generation covers success and failure.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (generation == m_repositoryGeneration) {
        if (failure) {
            presentError(failure);
            assignStatusMessage(LocalizedText::statusGitOperationFailed());
            // HEAD may no longer be where the page showed it, so both the reflog and the working
            // tree are read again.
            loadReflog();
            requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        } else {
            if (result->refreshed) {
                assignReflogState(result->refreshed->state);
                adoptLocalBranches(result->refreshed->branches);
                QCoro::Task<bool> showing = applySnapshotBuiltOnWorker(
                    generation, result->refreshed->snapshot, std::nullopt);
                co_await std::move(showing);
                if (!self) {
                    co_return;
                }
            } else {
                // HEAD moved; only the picture of it is missing. It is not offered again as if
                // it had failed: the reload below shows where HEAD stands now.
                assignPresentedError(LocalizedText::statusRefreshFailed() + u'\n' +
                                     result->refreshFailure);
                requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
            }
            assignStatusMessage(undo ? LocalizedText::statusUndoCompleted()
                                     : LocalizedText::statusRedoCompleted());
            loadReflog();
            invalidateHistory();
        }
    }
    // Also reached when the generation is outdated and the result was dropped.
    finishMutation(generation);
}

}  // namespace corvane::store
