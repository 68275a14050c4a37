/*
 * Turns a choice made on a history commit into a git operation in two steps: a request is
 * published for the user to confirm, and confirming clears it and hands a call on the client to a
 * mutation. Cherry-pick, revert and reset share one request type, with the reset mode and mainline
 * parent held beside it in the store. An interactive rebase has its own request plus a list of
 * draft items, oldest first, which the edits copy, change and assign back whole. Full commit
 * messages are read by a coroutine once an item is set to reword. While m_isMutating is set, no
 * new request opens and none can be confirmed.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUuid>

#include <algorithm>

#include "store/interactive_rebase_plan.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"

namespace corvane::store {

using text::LocalizedText;

void RepositoryStore::performHistoryCommitAction(HistoryCommitAction action,
                                                 const bindings::CommitSummary& commit) {
    // Copying touches only the clipboard, so it is handled ahead of the mutation check and still
    // works while an operation runs. Its case in the switch below is there only to cover the whole
    // enum.
    if (action == HistoryCommitAction::copyHash) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(commit.oid));
        return;
    }
    if (m_isMutating) {
        return;
    }
    switch (action) {
        case HistoryCommitAction::cherryPick:
            presentHistoryOperation(HistoryOperationRequest::Kind::cherryPick, commit);
            break;
        case HistoryCommitAction::revert:
            presentHistoryOperation(HistoryOperationRequest::Kind::revert, commit);
            break;
        case HistoryCommitAction::reset:
            presentHistoryOperation(HistoryOperationRequest::Kind::reset, commit);
            break;
        case HistoryCommitAction::interactiveRebase:
            presentInteractiveRebase(commit);
            break;
        case HistoryCommitAction::createBranch:
            presentCreateBranch(QString::fromStdString(commit.oid));
            break;
        case HistoryCommitAction::createTag:
            presentTagCreation(QString::fromStdString(commit.oid));
            break;
        case HistoryCommitAction::copyHash:
            break;
    }
}

void RepositoryStore::presentHistoryOperation(HistoryOperationRequest::Kind kind,
                                              const bindings::CommitSummary& commit,
                                              bool askedAgain) {
    if (m_isMutating) {
        return;
    }
    // A newly opened request replaces a hard reset that still waits for a refresh, so the older
    // one cannot run behind it.
    m_hardResetAwaitingRefresh.reset();
    // Choices made for an earlier request do not carry over: the mode falls back to mixed and the
    // mainline to the first parent. A caller that wants another mode has to set it after this
    // call.
    assignHistoryResetMode(bindings::ResetMode::mixed);
    assignHistoryMainlineParent(1);
    HistoryOperationRequest request;
    request.id = newRequestID();
    request.commit = commit;
    request.kind = kind;
    // These two counters record which state of the repository the request was made for;
    // resetHardAsShown compares them with the current ones before it discards work.
    request.repositoryGeneration = m_repositoryGeneration;
    request.referenceListsRevision = m_referenceListsRevision;
    request.isAskedAgain = askedAgain;
    if (m_snapshot) {
        request.expectedHeadOid = m_snapshot->headOid.value_or(std::string());
        request.expectedBranch = m_snapshot->branchName;
    }
    assignHistoryOperationRequest(std::move(request));
}

bool RepositoryStore::canConfirmHistoryOperation() const {
    if (!m_historyOperationRequest || m_isMutating) {
        return false;
    }
    // The mainline choice matters only for a merge. With two parents, 1 and 2 are accepted while 0
    // and 3 are refused; a commit with one parent or none passes whatever the number is.
    const std::size_t parents = m_historyOperationRequest->commit.parents.size();
    if (parents < 2) {
        return true;
    }
    return m_historyMainlineParent >= 1 && m_historyMainlineParent <= parents;
}

void RepositoryStore::confirmHistoryOperation() {
    if (!m_historyOperationRequest || !canConfirmHistoryOperation()) {
        return;
    }
    // Copied out because both paths below clear m_historyOperationRequest before the request is
    // used for the last time.
    HistoryOperationRequest request = *m_historyOperationRequest;
    const bindings::ResetMode mode = m_historyResetMode;
    // Only a hard reset takes this detour. The other modes, cherry-pick and revert go ahead even
    // while a refresh is being read.
    if (request.kind == HistoryOperationRequest::Kind::reset && mode == bindings::ResetMode::hard) {
        assignHistoryOperationRequest(std::nullopt);
        if (m_isRefreshInFlight) {
            // What the refresh reading now finds decides whether the sheet showed the repository
            // as it is: the reset waits for it, neither refused nor carried out before.
            m_hardResetAwaitingRefresh = std::move(request);
        } else {
            resetHardAsShown(request);
        }
        return;
    }
    carryOutHistoryOperation(request, mode);
}

void RepositoryStore::resetHardAsShown(const HistoryOperationRequest& request) {
    // One changed counter is enough: a request noted at generation 7 is asked again once the store
    // is at 8, even if the reference lists stayed the same.
    if (request.repositoryGeneration != m_repositoryGeneration ||
        request.referenceListsRevision != m_referenceListsRevision) {
        // The repository changed under the open sheet: a hard reset throws work away, so it is
        // asked again for the state as it is now, saying why, never carried out on the old one.
        presentHistoryOperation(HistoryOperationRequest::Kind::reset, request.commit, true);
        // Must follow presentHistoryOperation, which has just set the mode to mixed; the user's
        // choice of hard would otherwise be lost in the repeated question.
        assignHistoryResetMode(bindings::ResetMode::hard);
        return;
    }
    carryOutHistoryOperation(request, bindings::ResetMode::hard);
}

void RepositoryStore::carryOutHistoryOperation(const HistoryOperationRequest& request,
                                               bindings::ResetMode mode) {
    // Stays empty for an ordinary commit, so the client gets a mainline number only where there
    // are several parents to choose from.
    std::optional<std::uint32_t> mainlineParent;
    if (request.commit.parents.size() >= 2) {
        mainlineParent = m_historyMainlineParent;
    }
    // The request parameter is read again below, so callers must pass a copy of their own and not
    // a reference into m_historyOperationRequest, which ends here.
    assignHistoryOperationRequest(std::nullopt);
    const QString shortOid = QString::fromStdString(request.commit.shortOid);
    const std::optional<QString> previousBranch =
        m_snapshot ? std::optional<QString>(QString::fromStdString(m_snapshot->branchName))
                   : std::nullopt;
    // The lambdas capture this pointer and copies of the options, not the store itself.
    client::GitClient* client = m_client;
    QString startText;
    QString successText;
    MutationOperation<client::OperationMutationResult> operation;
    switch (request.kind) {
        case HistoryOperationRequest::Kind::cherryPick:
            startText = LocalizedText::statusCherryPicking(shortOid);
            successText = LocalizedText::statusCherryPicked(shortOid);
            operation = [client, options = bindings::HistoryCommitOperationOptions{
                                     request.commit.oid, mainlineParent}] {
                return client->cherryPick(options);
            };
            break;
        case HistoryOperationRequest::Kind::revert:
            startText = LocalizedText::statusRevertingCommit(shortOid);
            successText = LocalizedText::statusRevertedCommit(shortOid);
            operation = [client, options = bindings::HistoryCommitOperationOptions{
                                     request.commit.oid, mainlineParent}] {
                return client->revert(options);
            };
            break;
        case HistoryOperationRequest::Kind::reset:
            startText = LocalizedText::statusResettingTo(shortOid);
            successText = LocalizedText::statusResetTo(shortOid);
            // The head and branch passed on are those noted when the request was opened, not the
            // current ones, so the client is told which state the user was shown.
            operation = [client, request, mode] {
                return client->reset(request.commit.oid, mode, request.expectedHeadOid,
                                     request.expectedBranch);
            };
            break;
    }
    const std::int64_t generation = beginMutation(startText);
    runBranchMutation(generation, std::move(operation), previousBranch, successText,
                      RepositoryRefreshScope::workingTree());
}

void RepositoryStore::startInteractiveRebase() {
    if (!m_interactiveRebaseRequest || !canStartInteractiveRebase()) {
        return;
    }
    // The plan and the base oid are copied before the request is cleared, since the base lives
    // inside it.
    std::vector<client::InteractiveRebaseDraftItem> items = m_interactiveRebaseItems;
    const std::string baseOid = m_interactiveRebaseRequest->base.oid;
    assignInteractiveRebaseRequest(std::nullopt);
    const std::int64_t generation = beginMutation(LocalizedText::statusStartingInteractiveRebase());
    client::GitClient* client = m_client;
    runOperationMutation(
        generation,
        [client, baseOid, items = std::move(items)] {
            return client->startInteractiveRebase(baseOid, items);
        },
        WorkspaceSection::history, LocalizedText::statusInteractiveRebaseCompleted());
}

bool RepositoryStore::canInteractiveRebase(const bindings::CommitSummary& commit) const {
    // The plan is built from the loaded rows above the base, and a filtered list may leave out
    // commits that belong there.
    if (m_isMutating || m_operationState || hasActiveHistoryFilters()) {
        return false;
    }
    const std::optional<std::size_t> row = loadedHistoryRowOf(commit.oid);
    // Row 0 is the top of the list and has nothing above it to replay; a commit that is not loaded
    // has no row at all.
    return row && *row > 0;
}

void RepositoryStore::presentInteractiveRebase(const bindings::CommitSummary& base) {
    if (!canInteractiveRebase(base)) {
        return;
    }
    // Can be dereferenced without a check because canInteractiveRebase has just found the same
    // oid.
    const std::size_t baseRow = *loadedHistoryRowOf(base.oid);
    std::vector<client::InteractiveRebaseDraftItem> items;
    // Oldest first: from the row just above the base up to the first row.
    for (std::size_t above = baseRow; above-- > 0;) {
        const client::HistoryCommitRow row = m_historyCommits.row(above);
        client::InteractiveRebaseDraftItem item;
        item.oid = row.oid();
        item.shortOID = QString::fromStdString(row.shortOid());
        item.subject =
            QString::fromUtf8(row.subject().data(), static_cast<qsizetype>(row.subject().size()));
        item.hasMultipleParents = row.parentCount() > 1;
        item.action = bindings::InteractiveRebaseAction::pick;
        // The list row offers only the subject, so the message starts as that. Message equal to
        // subject while messageLoaded is unset later means that the body is unread and the user
        // has typed nothing.
        item.message = std::string(row.subject());
        items.push_back(std::move(item));
    }
    // Items go in before the request, so whatever reacts to the new request already finds its own
    // plan.
    assignInteractiveRebaseItems(std::move(items));
    assignInteractiveRebaseRequest(InteractiveRebaseRequest{newRequestID(), base});
}

void RepositoryStore::moveInteractiveRebaseItem(std::int64_t index, std::int64_t offset) {
    const auto count = static_cast<std::int64_t>(m_interactiveRebaseItems.size());
    const std::int64_t target = index + offset;
    if (index < 0 || index >= count || target < 0 || target >= count) {
        return;
    }
    std::vector<client::InteractiveRebaseDraftItem> items = m_interactiveRebaseItems;
    // The two items trade places and those between them stay: index 3 with offset -2 exchanges
    // rows 3 and 1 and leaves row 2 alone. A target outside the list changes nothing.
    std::swap(items[static_cast<std::size_t>(index)], items[static_cast<std::size_t>(target)]);
    assignInteractiveRebaseItems(std::move(items));
}

void RepositoryStore::setInteractiveRebaseAction(std::string oid,
                                                 bindings::InteractiveRebaseAction action) {
    std::vector<client::InteractiveRebaseDraftItem> items = m_interactiveRebaseItems;
    const auto found = std::find_if(
        items.begin(), items.end(),
        [&oid](const client::InteractiveRebaseDraftItem& item) { return item.oid == oid; });
    if (found == items.end() || !m_interactiveRebaseRequest) {
        return;
    }
    found->action = action;
    // Worked out before the items are moved away, as found points into them. Choosing reword again
    // while the message is unread starts another read.
    const bool load = action == bindings::InteractiveRebaseAction::reword && !found->messageLoaded;
    assignInteractiveRebaseItems(std::move(items));
    if (load) {
        runInteractiveRebaseMessageLoad(m_interactiveRebaseRequest->id, oid);
    }
}

// Both arguments are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<> RepositoryStore::runInteractiveRebaseMessageLoad(QString requestId, std::string oid) {
    // The store may be destroyed during the wait, so this pointer has to be tested before a member
    // is touched again.
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::CommitDetail> detail;
    // The error is kept rather than handled in the catch block, so that the check for a stale
    // request comes first and a closed plan reports nothing.
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::CommitDetail> reading = m_client->commitDetail(oid);
        detail = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The id differs once another plan has been opened, even for the same base, and a late answer
    // must not reach that one.
    if (!self || !m_interactiveRebaseRequest || m_interactiveRebaseRequest->id != requestId) {
        co_return;
    }
    if (failure) {
        // The reword waits for its message rather than drop the body, unless the user writes
        // one; choosing the action again reads it again.
        assignStatusMessage(userFacingErrorText(failure));
        co_return;
    }
    // Copied only after the wait, so moves and edits made meanwhile are kept; the item is looked
    // up by oid because its index may have changed.
    std::vector<client::InteractiveRebaseDraftItem> items = m_interactiveRebaseItems;
    const auto found = std::find_if(
        items.begin(), items.end(),
        [&oid](const client::InteractiveRebaseDraftItem& item) { return item.oid == oid; });
    // Two reads of one message can overlap; the first to arrive wins and the second leaves the
    // item alone.
    if (found == items.end() || found->messageLoaded) {
        co_return;
    }
    // Set even when the typed text is kept. It also lets a commit whose whole message is its
    // subject pass canStartInteractiveRebase, which cannot tell that case from an unread body by
    // the text.
    found->messageLoaded = true;
    // What the user typed meanwhile stays.
    if (found->message == found->subject.toStdString()) {
        found->message = detail->message;
    }
    assignInteractiveRebaseItems(std::move(items));
}

bool RepositoryStore::canStartInteractiveRebase() const {
    if (!m_interactiveRebaseRequest || m_interactiveRebaseItems.empty() || m_isMutating ||
        m_interactiveRebaseItems.size() > largestInteractiveRebasePlan) {
        return false;
    }
    // Tells whether an earlier item is kept for a squash or fixup to join. Pick, drop, fixup is
    // accepted, since the pick remains; drop, fixup is refused, as is a plan that opens with a
    // squash.
    bool hasTarget = false;
    for (const client::InteractiveRebaseDraftItem& item : m_interactiveRebaseItems) {
        // Checked ahead of the action, so a merge commit blocks the plan even when it is marked to
        // be dropped.
        if (item.hasMultipleParents) {
            return false;
        }
        switch (item.action) {
            case bindings::InteractiveRebaseAction::reword:
                // Until the whole message is read, the subject alone would drop the body.
                if ((!item.messageLoaded && item.message == item.subject.toStdString()) ||
                    QString::fromStdString(item.message).trimmed().isEmpty()) {
                    return false;
                }
                break;
            case bindings::InteractiveRebaseAction::squash:
            case bindings::InteractiveRebaseAction::fixup:
                if (!hasTarget) {
                    return false;
                }
                break;
            default:
                break;
        }
        if (item.action != bindings::InteractiveRebaseAction::drop) {
            hasTarget = true;
        }
    }
    return true;
}

}  // namespace corvane::store
