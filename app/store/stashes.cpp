/*
 * Keeps the stash list and the selected stash's detail up to date and runs the commands that
 * change stashes. A list load ends by settling the selection, and while the stashes section is
 * shown it also starts a detail read, which waits its turn behind the tab's other diff reads. Both
 * loads are coroutines that compare a generation number after waiting, so an answer overtaken by a
 * newer request is dropped. Commands are refused while m_isMutating is set, and starting one stops
 * the detail read first.
 */
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <utility>

#include "client/performance_interval.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

std::optional<QString> referenceOf(const std::optional<bindings::StashEntry>& entry) {
    if (!entry) {
        return std::nullopt;
    }
    return QString::fromStdString(entry->reference);
}

}  // namespace

// The list

void RepositoryStore::loadStashes() {
    if (!m_repositoryInfo) {
        return;
    }
    // A new number makes a list read still under way stale. That read is not cancelled: it finds
    // the mismatch when it ends and changes nothing, not even the loading flag, which by then
    // belongs to this read.
    const std::int64_t generation = ++m_stashesGeneration;
    assignIsLoadingStashes(true);
    assignStashesError(std::nullopt);
    runStashListLoad(generation);
}

QCoro::Task<> RepositoryStore::runStashListLoad(std::int64_t generation) {
    // The store can be destroyed while this coroutine is suspended, so the guarded pointer has to
    // be tested after the wait, before any member is touched.
    QPointer<RepositoryStore> self(this);
    std::optional<std::vector<bindings::StashEntry>> stashes;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<bindings::StashEntry>> reading = m_client->stashes();
        stashes = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_stashesGeneration) {
        co_return;
    }
    if (!stashes) {
        assignIsLoadingStashes(false);
        assignStashesError(userFacingErrorText(failure));
        co_return;
    }
    // A stash's reference names its place in the list, which moves as stashes come and go: the
    // selection follows the stash itself, the one selected now, since the user may have chosen
    // another while git listed them.
    const std::optional<bindings::StashEntry> selected = selectedStash();
    // If B is selected as stash@{0} and a new stash pushes it down to stash@{1}, the search by oid
    // below still finds B and the selected reference becomes stash@{1}. Without a match the first
    // entry is taken, and an empty list selects nothing.
    const std::optional<std::string> preferredOid =
        selected ? std::optional<std::string>(selected->oid) : std::nullopt;
    // The selection had to be looked up before this step: selectedStash() searches m_stashes, and
    // in the new list the old reference may name another stash.
    if (*stashes != m_stashes) {
        assignStashes(std::move(*stashes));
    }
    assignIsLoadingStashes(false);
    std::optional<bindings::StashEntry> entry;
    for (const bindings::StashEntry& stash : m_stashes) {
        if (preferredOid && stash.oid == *preferredOid) {
            entry = stash;
            break;
        }
    }
    if (!entry && !m_stashes.empty()) {
        entry = m_stashes.front();
    }
    if (m_workspaceSection == WorkspaceSection::stashes) {
        // Forced, because the unforced check compares references only and would keep the old
        // detail when another stash has taken over the same reference.
        loadStashDetail(entry, true);
        co_return;
    }
    // The detail on hand belongs to the stash selected before; under the same reference another
    // stash may now stand, whose detail must be read when the page is shown.
    if (!entry || !preferredOid || entry->oid != *preferredOid) {
        assignStashDetail(std::nullopt);
    }
    assignSelectedStashReference(referenceOf(entry));
}

std::optional<bindings::StashEntry> RepositoryStore::selectedStash() const {
    if (!m_selectedStashReference) {
        return std::nullopt;
    }
    for (const bindings::StashEntry& stash : m_stashes) {
        if (QString::fromStdString(stash.reference) == *m_selectedStashReference) {
            return stash;
        }
    }
    return std::nullopt;
}

// The detail of the selected stash

void RepositoryStore::loadStashDetail(const std::optional<bindings::StashEntry>& entry,
                                      bool force) {
    // The read is skipped only when a detail is on hand. After a failure or a cancellation there
    // is none, so choosing the same stash again reads it anew.
    if (!force && referenceOf(entry) == m_selectedStashReference && m_stashDetail) {
        return;
    }
    startStashDetailLoad(entry, false);
}

// keepsByteLimit is true only for loadMoreStashDiff(), which has just raised the limit. Other
// loads return to the default, so a limit raised for one stash does not carry over to the next.
void RepositoryStore::startStashDetailLoad(const std::optional<bindings::StashEntry>& entry,
                                           bool keepsByteLimit) {
    assignSelectedStashReference(referenceOf(entry));
    // The number moves before the old task is cancelled, so whatever the old read still reports,
    // even its own cancellation, is stale and can't overwrite the state set below.
    const std::int64_t generation = ++m_stashDetailGeneration;
    cancelTask(m_stashDetailTask);
    assignStashDetail(std::nullopt);
    assignStashDetailError(std::nullopt);
    if (!keepsByteLimit) {
        m_stashDiffByteLimit = defaultDiffByteLimit;
    }
    assignIsStashDetailLoadingCancelled(false);
    if (!entry) {
        assignIsLoadingStashDetail(false);
        return;
    }
    assignIsLoadingStashDetail(true);
    const client::CancellationToken token = startTask(m_stashDetailTask);
    // Diff reads of the tab never run side by side: the one before this one is stopped, and
    // this one starts when it has ended.
    DiffReadTurn turn = enterDiffPipeline(token);
    runStashDetailLoad(*entry, generation, token, std::move(turn));
}

// The entry and the token are taken by value because the coroutine goes on after its caller has
// returned; a reference to the caller's entry could dangle after the first suspension.
QCoro::Task<> RepositoryStore::runStashDetailLoad(bindings::StashEntry entry,
                                                  std::int64_t generation,
                                                  client::CancellationToken token,
                                                  DiffReadTurn turn) {
    QPointer<RepositoryStore> self(this);
    QCoro::Task<> waiting = turn.waitForPrevious();
    co_await std::move(waiting);
    if (!self) {
        co_return;
    }
    std::optional<bindings::StashDetail> detail;
    std::exception_ptr failure;
    try {
        // A load cancelled while it waited for its turn throws here, before the client is asked
        // for anything, and is then handled like a read cancelled midway.
        token.throwIfCancelled();
        QCoro::Task<bindings::StashDetail> reading =
            m_client->stashDetail(entry, m_stashDiffByteLimit, token);
        detail = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    const QString reference = QString::fromStdString(entry.reference);
    // A newer load owns the fields once the selection or the generation moved.
    if (!self || generation != m_stashDetailGeneration || m_selectedStashReference != reference) {
        co_return;
    }
    // Done only after the check above: a stale load that reset this field would drop the task of
    // the load that replaced it.
    m_stashDetailTask.reset();
    if (detail) {
        assignStashDetail(std::move(*detail));
        assignIsLoadingStashDetail(false);
        assignStatusMessage(LocalizedText::statusStashSelected(reference));
    } else if (client::isCancellation(failure)) {
        assignIsLoadingStashDetail(false);
        assignIsStashDetailLoadingCancelled(true);
    } else {
        assignIsLoadingStashDetail(false);
        assignStashDetailError(userFacingErrorText(failure));
    }
}

void RepositoryStore::cancelStashDetailLoading() {
    if (!m_isLoadingStashDetail) {
        return;
    }
    // Moving the generation makes the stopped read return without touching any field, so both
    // flags are set here at once instead of when the read ends.
    ++m_stashDetailGeneration;
    cancelTask(m_stashDetailTask);
    assignIsLoadingStashDetail(false);
    assignIsStashDetailLoadingCancelled(true);
}

void RepositoryStore::loadMoreStashDiff() {
    if (!m_stashDetail || !m_stashDetail->diff.isTruncated ||
        m_stashDiffByteLimit >= maximumDiffBytes) {
        return;
    }
    // With a chunk of 4 and a maximum of 10, for example, a limit of 4 becomes 8, and 8 becomes 10
    // rather than 12. Comparing before adding means the sum never passes the maximum.
    m_stashDiffByteLimit = m_stashDiffByteLimit < maximumDiffBytes - diffChunkSize
                               ? m_stashDiffByteLimit + diffChunkSize
                               : maximumDiffBytes;
    // The detail is cleared and read again from the start under the larger limit; nothing is
    // appended to the part already shown.
    startStashDetailLoad(selectedStash(), true);
}

// Unlike cancelStashDetailLoading(), this acts even when no load is running and leaves the
// cancelled flag alone, so a stop caused by a mutation is not shown as a cancelled load.
void RepositoryStore::stopStashDetailLoad() {
    ++m_stashDetailGeneration;
    cancelTask(m_stashDetailTask);
    assignIsLoadingStashDetail(false);
}

// Stash mutations

void RepositoryStore::startStashMutation(const QString& progressText,
                                         MutationOperation<client::StashMutationResult> operation,
                                         std::optional<QString> preferredStashOid,
                                         const QString& successMessage, bool invalidatesHistory) {
    const std::int64_t generation = beginMutation(progressText);
    // An old detail must never land after the list changed.
    stopStashDetailLoad();
    runStashMutation(generation, std::move(operation), std::move(preferredStashOid), successMessage,
                     invalidatesHistory);
}

void RepositoryStore::presentStashCreation() {
    if (!m_repositoryInfo || m_isMutating) {
        return;
    }
    assignStashCreateMode(bindings::StashCreateMode::all);
    assignStashIncludeUntracked(false);
    assignStashMessage({});
    assignStashCreateRequest(StashCreateRequest{newRequestID()});
}

bool RepositoryStore::canCreateStash() {
    if (m_isMutating) {
        return false;
    }
    const auto counts = [this](const bindings::FileChange& change) {
        return m_stashIncludeUntracked || change.kind != bindings::FileChangeKind::untracked;
    };
    // Tells whether the chosen mode would find something to stash. If the only change is an
    // untracked file, the modes all and unstaged accept it only when untracked files are included,
    // while staged ignores that option. Without a snapshot, the mode all has nothing to offer.
    switch (m_stashCreateMode) {
        case bindings::StashCreateMode::all:
            return m_snapshot &&
                   std::any_of(m_snapshot->files.begin(), m_snapshot->files.end(), counts);
        case bindings::StashCreateMode::staged:
            return !changeItems().staged.empty();
        case bindings::StashCreateMode::unstaged: {
            const std::vector<ChangeListItem>& unstaged = changeItems().unstaged;
            return std::any_of(unstaged.begin(), unstaged.end(),
                               [&](const ChangeListItem& item) { return counts(*item.change); });
        }
    }
    return false;
}

void RepositoryStore::createStash() {
    if (!canCreateStash()) {
        return;
    }
    bindings::StashCreateOptions options;
    options.mode = m_stashCreateMode;
    // git keeps untracked files out of a stash of the staged changes.
    options.includeUntracked =
        m_stashCreateMode != bindings::StashCreateMode::staged && m_stashIncludeUntracked;
    // A message of nothing but spaces is left unset in the options instead of being passed on as
    // empty text.
    const QString message = m_stashMessage.trimmed();
    if (!message.isEmpty()) {
        options.message = message.toStdString();
    }
    assignStashCreateRequest(std::nullopt);
    client::GitClient* client = m_client;
    startStashMutation(
        LocalizedText::statusCreatingStash(),
        [client, options] { return client->createStash(options); }, std::nullopt,
        LocalizedText::statusCreatedStash(), false);
}

void RepositoryStore::applyStash(const bindings::StashEntry& entry) {
    if (!m_repositoryInfo || m_isMutating) {
        return;
    }
    const QString reference = QString::fromStdString(entry.reference);
    client::GitClient* client = m_client;
    // The entry travels with the object id the user saw; the core refuses a stash that moved.
    startStashMutation(
        LocalizedText::statusApplyingStash(reference),
        [client, entry] { return client->applyStash(entry); }, QString::fromStdString(entry.oid),
        LocalizedText::statusAppliedStash(reference), false);
}

void RepositoryStore::presentStashActionConfirmation(StashActionConfirmation::Action action,
                                                     const bindings::StashEntry& entry) {
    // Recorded before the check so that refused requests are counted too, with 0 in place of 1.
    client::performanceEvent("stash_confirmation_requested", m_isMutating ? 0 : 1);
    if (m_isMutating) {
        return;
    }
    assignStashActionConfirmation(StashActionConfirmation{newRequestID(), entry, action});
}

void RepositoryStore::confirmStashAction() {
    // Refused while another change runs: the question stays, to be answered once it ended.
    if (m_isMutating || !m_stashActionConfirmation) {
        return;
    }
    // Copied out before the field is cleared, since clearing it destroys the entry that the
    // operation still needs.
    const StashActionConfirmation confirmation = *m_stashActionConfirmation;
    assignStashActionConfirmation(std::nullopt);
    const bindings::StashEntry entry = confirmation.entry;
    const QString reference = QString::fromStdString(entry.reference);
    client::GitClient* client = m_client;
    if (confirmation.action == StashActionConfirmation::Action::drop) {
        startStashMutation(
            LocalizedText::statusDroppingStash(reference),
            [client, entry] { return client->dropStash(entry); }, std::nullopt,
            LocalizedText::statusDroppedStash(reference), false);
    } else {
        startStashMutation(
            LocalizedText::statusPoppingStash(reference),
            [client, entry] { return client->popStash(entry); }, std::nullopt,
            LocalizedText::statusPoppedStash(reference), false);
    }
}

void RepositoryStore::presentStashBranchCreation(const bindings::StashEntry& entry) {
    if (!m_repositoryInfo || m_isMutating || m_isOpening) {
        return;
    }
    assignStashBranchName({});
    assignStashBranchRequest(StashBranchRequest{newRequestID(), entry});
}

void RepositoryStore::confirmStashBranchCreation() {
    if (!m_stashBranchRequest || m_isMutating) {
        return;
    }
    const QString name = m_stashBranchName.trimmed();
    // A blank name returns before the request is cleared, so the question stays open and a name
    // can still be entered.
    if (name.isEmpty()) {
        return;
    }
    const bindings::StashEntry entry = m_stashBranchRequest->entry;
    assignStashBranchRequest(std::nullopt);
    client::GitClient* client = m_client;
    startStashMutation(
        LocalizedText::statusCreatingBranchFromStash(name),
        [client, name = name.toStdString(), entry] { return client->branchFromStash(name, entry); },
        std::nullopt, LocalizedText::statusCreatedBranchFromStash(name), true);
}

}  // namespace corvane::store
