/*
 * Loads the reflog, pages through it, offers undo and redo, and recovers an entry's commit as a
 * new branch. Each load takes a new number from m_reflogGeneration, and its coroutine drops its
 * result if a later load has started meanwhile. Undo, redo and recovery first assign a request
 * that holds what is to be confirmed; in this code only a confirmed recovery goes on to change the
 * repository. That change runs between beginMutation and finishMutation and ends by loading the
 * reflog again.
 */
#include <QPointer>
#include <QUuid>

#include <algorithm>

#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

// HEAD's undo and redo state is always read with this many entries, whatever the list shows.
constexpr std::uint32_t reflogStateLimit = 100;
constexpr std::uint32_t reflogLimitStep = 100;
constexpr std::uint32_t largestReflogLimit = 500;

}  // namespace

void RepositoryStore::loadReflog() {
    if (!m_repositoryInfo) {
        return;
    }
    // Raising the number makes every load still under way stale, so a slow older answer cannot
    // overwrite this one.
    const std::int64_t generation = ++m_reflogGeneration;
    assignIsLoadingReflog(true);
    assignReflogError(std::nullopt);
    runReflogLoad(generation, m_reflogLimit, m_reflogAllReferences);
}

// The limit and the reference choice come as values, so a change of the members during an await
// cannot mix two settings in one load.
QCoro::Task<> RepositoryStore::runReflogLoad(std::int64_t generation, std::uint32_t limit,
                                             bool allReferences) {
    // The store can be destroyed while the coroutine is suspended; the QPointer then turns null,
    // and it has to be tested after an await before any member is touched.
    QPointer<RepositoryStore> self(this);
    client::GitClient* client = m_client;
    std::optional<bindings::ReflogState> state;
    std::vector<bindings::ReflogEntry> entries;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::ReflogState> readingState = client->reflogState(reflogStateLimit);
        state = co_await std::move(readingState);
        // With HEAD alone and a limit of 100 the state already holds the wanted entries, which
        // saves the second read. A limit of 200, or all references, needs it.
        if (!allReferences && limit == reflogStateLimit) {
            entries = state->entries;
        } else {
            if (!self) {
                co_return;
            }
            QCoro::Task<std::vector<bindings::ReflogEntry>> readingEntries =
                client->reflogEntries(limit, allReferences);
            entries = co_await std::move(readingEntries);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // This stands before the failure test so that a stale load reports no error either. It also
    // leaves the loading flag alone, which by then belongs to the newer load.
    if (!self || generation != m_reflogGeneration) {
        co_return;
    }
    assignIsLoadingReflog(false);
    // A failed load sets only the error; the state and entries from the last good load stay.
    if (failure) {
        assignReflogError(userFacingErrorText(failure));
        co_return;
    }
    assignReflogState(std::move(state));
    // The count is taken first because the move below leaves the vector without a dependable size.
    const auto count = static_cast<std::int64_t>(entries.size());
    // Its change effect narrows the list by the search text.
    assignReflogEntries(std::move(entries));
    assignStatusMessage(LocalizedText::statusLoadedReflog(count));
}

bool RepositoryStore::canLoadMoreReflog() const {
    // A full list suggests that more entries follow: 200 entries at a limit of 200 allow another
    // load, 140 show that the end was reached. At 500 it stops in any case.
    return !m_isLoadingReflog && m_reflogLimit < largestReflogLimit &&
           m_reflogEntries.size() == m_reflogLimit;
}

void RepositoryStore::loadMoreReflog() {
    if (!canLoadMoreReflog()) {
        return;
    }
    // The limit grows in steps of 100 up to 500, and loadReflog reads the longer list from its
    // start, not just the added part.
    assignReflogLimit(std::min(m_reflogLimit + reflogLimitStep, largestReflogLimit));
    loadReflog();
}

// Undo and redo go by the current branch's own reflog, which the core names in the state: HEAD's
// reflog also holds stashes' resets and switches, and its first entries are not the pair the
// core checks.
void RepositoryStore::requestReflogUndo() {
    // The flag alone is not enough: both commit ids are optional and are dereferenced below.
    if (!m_reflogState || !m_reflogState->canUndo || !m_reflogState->currentOid ||
        !m_reflogState->undoTargetOid) {
        return;
    }
    assignReflogActionConfirmation(ReflogActionConfirmation{
        newRequestID(), ReflogAction::undo, QString::fromStdString(*m_reflogState->currentOid),
        QString::fromStdString(*m_reflogState->undoTargetOid)});
}

void RepositoryStore::requestReflogRedo() {
    if (!m_reflogState || !m_reflogState->canRedo || !m_reflogState->currentOid ||
        !m_reflogState->redoOid) {
        return;
    }
    assignReflogActionConfirmation(ReflogActionConfirmation{
        newRequestID(), ReflogAction::redo, QString::fromStdString(*m_reflogState->currentOid),
        QString::fromStdString(*m_reflogState->redoOid)});
}

void RepositoryStore::presentReflogRecovery(const bindings::ReflogEntry& entry) {
    if (m_isMutating) {
        return;
    }
    const bool listed = std::any_of(
        m_reflogEntries.begin(), m_reflogEntries.end(),
        [&entry](const bindings::ReflogEntry& other) { return other.oid == entry.oid; });
    if (!listed) {
        return;
    }
    // An id starting 1a2b3c4d5e suggests the name recovered-1a2b3c4d. The name and the cleared
    // error are set before the request, so whatever reacts to the request finds them ready.
    assignReflogRecoveryBranchName(QStringLiteral("recovered-") +
                                   QString::fromStdString(entry.oid.substr(0, 8)));
    assignReflogRecoveryError(std::nullopt);
    assignReflogRecoveryRequest(ReflogRecoveryRequest{newRequestID(), entry});
}

void RepositoryStore::confirmReflogRecovery() {
    const QString name = m_reflogRecoveryBranchName.trimmed();
    if (!m_reflogRecoveryRequest || m_isMutating || name.isEmpty()) {
        return;
    }
    assignReflogRecoveryError(std::nullopt);
    const std::int64_t generation = beginMutation(LocalizedText::statusCreatingBranch(name));
    // The coroutine gets its own copies of the name and the id, since the request can be cleared
    // while it is suspended.
    runReflogRecovery(generation, name, m_reflogRecoveryRequest->entry.oid);
}

QCoro::Task<> RepositoryStore::runReflogRecovery(std::int64_t generation, QString name,
                                                 std::string oid) {
    QPointer<RepositoryStore> self(this);
    std::optional<client::AfterMutation<client::BranchMutationResult>> result;
    std::exception_ptr failure;
    try {
        // A branch at the commit, nothing checked out: the working tree stays as it is.
        QCoro::Task<client::AfterMutation<client::BranchMutationResult>> creating =
            m_client->createBranch(name.toStdString(),
                                   std::vector<std::uint8_t>(oid.begin(), oid.end()), false, false);
        result = co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // If another repository generation has begun, the result is dropped, but finishMutation below
    // still runs with the old number.
    if (generation == m_repositoryGeneration) {
        if (failure) {
            // The request stays set after a failure, so the user can change the name and confirm
            // again.
            assignReflogRecoveryError(userFacingErrorText(failure));
        } else {
            if (result->refreshed) {
                adoptLocalBranches(result->refreshed->branches);
                QCoro::Task<bool> showing = applySnapshotBuiltOnWorker(
                    generation, result->refreshed->snapshot, std::nullopt);
                co_await std::move(showing);
                // Applying the snapshot is another suspension, so the store has to be tested once
                // more.
                if (!self) {
                    co_return;
                }
            } else {
                // The branch exists; only the picture of it is missing.
                assignPresentedError(LocalizedText::statusRefreshFailed() + u'\n' +
                                     result->refreshFailure);
                requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
            }
            assignReflogRecoveryRequest(std::nullopt);
            assignStatusMessage(LocalizedText::reflogRecoveryCreated());
            loadReflog();
            invalidateHistory();
        }
    }
    finishMutation(generation);
}

}  // namespace corvane::store
