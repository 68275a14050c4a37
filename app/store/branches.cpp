/*
 * Loads the local branches and carries out the branch actions: create, rename, switch, merge,
 * rebase and the activation of a sidebar entry. Most actions take two steps. A request or present
 * method stores a value for a dialog; a confirm or submit method copies that value, clears it and
 * starts a mutation. The git call is handed over as a lambda that holds its own copies, since the
 * dialog's fields are cleared or may change before it ends. Display names serve texts and lookups,
 * while git gets the names as stored.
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

void RepositoryStore::loadBranches() {
    if (!m_repositoryInfo) {
        return;
    }
    // Each load takes a new number, which makes the answers of earlier loads stale.
    const std::int64_t generation = ++m_branchesGeneration;
    assignIsLoadingBranches(true);
    assignBranchesError(std::nullopt);
    // The worktrees are read along with the branches because canFastForwardBranch() judges by both
    // lists.
    loadWorktrees(true);
    runBranchListLoad(generation);
}

QCoro::Task<> RepositoryStore::runBranchListLoad(std::int64_t generation) {
    QPointer<RepositoryStore> self(this);
    std::optional<std::vector<bindings::BranchInfo>> branches;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<bindings::BranchInfo>> reading = m_client->localBranches();
        branches = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // With loads 1 and 2 under way, the answer of load 1 finds the number 2 and is dropped. It
    // leaves the loading flag alone, which now belongs to load 2.
    if (!self || generation != m_branchesGeneration) {
        co_return;
    }
    if (branches) {
        // An unchanged list is not assigned again.
        if (*branches != m_localBranches) {
            assignLocalBranches(std::move(*branches));
        }
    } else {
        // The earlier list stays in place beside the error.
        assignBranchesError(userFacingErrorText(failure));
    }
    assignIsLoadingBranches(false);
}

namespace {

// A switch that stashes first: once git is done the stash list is read again, so the new stash
// shows without a manual refresh, also when the switch itself failed after stashing.
QCoro::Task<client::AfterMutation<client::BranchMutationResult>> reloadingStashesAfter(
    QPointer<RepositoryStore> store,
    QCoro::Task<client::AfterMutation<client::BranchMutationResult>> running) {
    // The result or the error is held until the stash reload has been started, then passed on, so
    // the caller sees the same outcome as without this wrapper.
    std::optional<client::AfterMutation<client::BranchMutationResult>> done;
    std::exception_ptr failure;
    try {
        done = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // The store may be gone by the time git is done; then only the reload is left out.
    if (store) {
        store->loadStashes();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*done);
}

}  // namespace

std::optional<QString> RepositoryStore::currentBranchName() const {
    if (!m_snapshot) {
        return std::nullopt;
    }
    return textOf(m_snapshot->branchName);
}

// Shared start of the mutations that return a BranchMutationResult. It returns at once;
// runBranchMutation() carries on by itself and gets the scope to refresh if git fails.
void RepositoryStore::startBranchMutation(const QString& progressText,
                                          MutationOperation<client::BranchMutationResult> operation,
                                          const QString& successMessage,
                                          RepositoryRefreshScope failureRefreshScope) {
    // Read before git runs, while the snapshot still names the old branch.
    const std::optional<QString> previous = currentBranchName();
    const std::int64_t generation = beginMutation(progressText);
    runBranchMutation(generation, std::move(operation), previous, successMessage,
                      failureRefreshScope);
}

// The branch editor

void RepositoryStore::presentCreateBranch(const std::optional<QString>& startPoint) {
    if (!m_repositoryInfo || m_isMutating || m_isOpening) {
        return;
    }
    // Without a given start point, a remote branch selected in the history opens the editor for
    // that branch, with tracking on. If the selected branch is no longer listed, the plain editor
    // opens instead.
    if (!startPoint) {
        const HistoryReferenceSelection& selection = historyReferenceSelection();
        if (selection.remoteBranchFullName) {
            for (const bindings::RemoteBranchInfo& remoteBranch : m_remoteBranches) {
                if (textOf(remoteBranch.fullName) == *selection.remoteBranchFullName) {
                    presentBranchEditor(remoteBranch);
                    return;
                }
            }
        }
    }
    assignBranchNameInput({});
    assignBranchCheckoutAfterCreate(true);
    assignBranchTrackRemote(false);
    std::optional<QString> start = startPoint;
    // The commit selected in the history becomes the start point only while that section is shown,
    // and never replaces one that the caller gave.
    if (!start && m_workspaceSection == WorkspaceSection::history) {
        start = m_selectedCommitOID;
    }
    assignBranchEditorRequest(
        BranchEditorRequest{newRequestID(), std::nullopt, start, std::nullopt});
}

// The name field starts with the remote branch's own name, so branchEditorNameMatchesRemote() is
// true at first and the tracking choice counts until the name is edited.
void RepositoryStore::presentBranchEditor(const bindings::RemoteBranchInfo& remoteBranch) {
    if (!m_repositoryInfo || m_isMutating || m_isOpening) {
        return;
    }
    assignBranchEditorRequest(BranchEditorRequest{newRequestID(), std::nullopt,
                                                  textOf(remoteBranch.fullName), remoteBranch});
    assignBranchNameInput(textOf(remoteBranch.displayName));
    assignBranchCheckoutAfterCreate(true);
    assignBranchTrackRemote(true);
}

// The renamed branch in the request is what makes submitBranchEditor() rename instead of create.
void RepositoryStore::presentRenameBranch(const bindings::BranchInfo& branch) {
    assignBranchEditorRequest(
        BranchEditorRequest{newRequestID(), branch, std::nullopt, std::nullopt});
    assignBranchNameInput(textOf(branch.displayName));
    assignBranchTrackRemote(false);
}

// Compares without outer spaces: ` main ` matches the remote branch `main`, `main2` does not.
// False for a rename or a plain new branch, which have no remote branch.
bool RepositoryStore::branchEditorNameMatchesRemote() const {
    return m_branchEditorRequest && m_branchEditorRequest->remoteBranch &&
           m_branchNameInput.trimmed() == textOf(m_branchEditorRequest->remoteBranch->displayName);
}

std::optional<QString> RepositoryStore::branchNameConflictMessage() const {
    // A rename is left out: its field starts with the branch's own name, which would count as
    // taken at once.
    if (!m_branchEditorRequest || m_branchEditorRequest->renamedBranch) {
        return std::nullopt;
    }
    const QString name = m_branchNameInput.trimmed();
    for (const bindings::BranchInfo& branch : m_localBranches) {
        if (textOf(branch.displayName) == name) {
            return LocalizedText::branchNameExists(name);
        }
    }
    return std::nullopt;
}

// A name of spaces only counts as empty. submitBranchEditor() asks this again, so a submit that
// comes after a mutation has begun does nothing.
bool RepositoryStore::canSubmitBranchEditor() const {
    return m_branchEditorRequest && m_repositoryInfo && !m_isMutating && !m_isOpening &&
           !m_branchNameInput.trimmed().isEmpty() && !branchNameConflictMessage();
}

void RepositoryStore::submitBranchEditor() {
    if (!canSubmitBranchEditor()) {
        return;
    }
    const BranchEditorRequest request = *m_branchEditorRequest;
    const QString name = m_branchNameInput.trimmed();
    const bool checkout = m_branchCheckoutAfterCreate;
    // Must be read before the request is cleared below, because the name check looks at the
    // request. With the remote branch `main`, the name `mine` gives false even when tracking is
    // ticked.
    const bool track = branchEditorNameMatchesRemote() && m_branchTrackRemote;
    assignBranchEditorRequest(std::nullopt);
    client::GitClient* client = m_client;
    if (request.renamedBranch) {
        const QString oldName = textOf(request.renamedBranch->displayName);
        // The old name goes to git as it is stored, not as the display text used in the messages.
        startBranchMutation(
            LocalizedText::statusRenamingBranch(oldName),
            [client, oldName = request.renamedBranch->name, newName = name.toStdString()] {
                return client->renameBranch(oldName, newName);
            },
            LocalizedText::statusRenamedBranch(oldName, name),
            RepositoryRefreshScope::workingTree());
        return;
    }
    // A remote-tracking branch starts from its own bytes; a start point the sheet shows by its
    // text (a listed reference, an object id) from the bytes of what it names.
    std::optional<std::vector<std::uint8_t>> startPoint;
    // With neither a remote branch nor a start point the value stays empty, and the client gets no
    // start point.
    if (request.remoteBranch) {
        startPoint = request.remoteBranch->reference;
    } else if (request.startPoint) {
        startPoint = gitReferenceOf(*request.startPoint);
    }
    startBranchMutation(
        LocalizedText::statusCreatingBranch(name),
        [client, name = name.toStdString(), startPoint, checkout, track] {
            return client->createBranch(name, startPoint, checkout, track);
        },
        LocalizedText::statusCreatedBranch(name), RepositoryRefreshScope::workingTree());
}

// Turns the text of a start point into the bytes for git. A listed reference gives its stored
// bytes; an object id matches no listed name and is passed on as the bytes of its own text.
std::vector<std::uint8_t> RepositoryStore::gitReferenceOf(const QString& shown) const {
    // A field shows a listed name in its visible form, and an edit hands that form back. Its
    // escapes begin with a backslash, which no reference name holds, so it names only the one.
    const auto listed = listedReferenceWhere([&shown](const std::string& fullName) {
        return textOf(fullName) == shown || visibleTextOf(fullName) == shown;
    });
    return listed ? listed->reference : nameBytesOf(shown);
}

// Searches local branches, then remote branches, then tags; the first match wins, and no match
// gives no value.
std::optional<RepositoryStore::ListedReference> RepositoryStore::listedReferenceWhere(
    const std::function<bool(const std::string& fullName)>& matches) const {
    for (const bindings::BranchInfo& branch : m_localBranches) {
        if (matches(branch.fullName)) {
            return ListedReference{branch.fullName, branch.reference};
        }
    }
    for (const bindings::RemoteBranchInfo& remoteBranch : m_remoteBranches) {
        if (matches(remoteBranch.fullName)) {
            return ListedReference{remoteBranch.fullName, remoteBranch.reference};
        }
    }
    for (const bindings::TagInfo& tag : m_tags) {
        if (matches(tag.fullName)) {
            // The reference of a tag is put together from its name: `v1` becomes `refs/tags/v1`.
            return ListedReference{tag.fullName, prefixedBytes("refs/tags/", tag.name)};
        }
    }
    return std::nullopt;
}

// Switching

void RepositoryStore::requestBranchSwitch(const bindings::BranchInfo& branch) {
    // The current branch needs no switch, and a second mutation must not start while one runs.
    if (branch.isHead || m_isMutating) {
        return;
    }
    // Changed files lead to a question first. With a clean snapshot, or none at all, the switch
    // starts at once and does not ask git to discard anything.
    if (m_snapshot && !m_snapshot->files.empty()) {
        assignBranchSwitchConfirmation(BranchSwitchConfirmation{newRequestID(), branch});
        return;
    }
    switchBranch(branch, false);
}

// Also reached from confirmBranchSwitch(), where the user's answer decides whether changes are
// discarded.
void RepositoryStore::switchBranch(const bindings::BranchInfo& branch, bool discardChanges) {
    const QString name = textOf(branch.displayName);
    client::GitClient* client = m_client;
    startBranchMutation(
        LocalizedText::statusSwitchingBranch(name),
        [client, name = branch.name, discardChanges] {
            return client->switchBranch(name, discardChanges);
        },
        LocalizedText::statusSwitchedBranch(name), RepositoryRefreshScope::workingTree());
}

// Hands out the branch in question and closes the question in one step, so one answer starts at
// most one switch. Its callers do nothing when they get no value.
std::optional<bindings::BranchInfo> RepositoryStore::takeBranchSwitchConfirmation() {
    // The answer waits while another mutation runs: the question stays on screen.
    if (!m_branchSwitchConfirmation || m_isMutating) {
        return std::nullopt;
    }
    bindings::BranchInfo branch = m_branchSwitchConfirmation->branch;
    assignBranchSwitchConfirmation(std::nullopt);
    return branch;
}

void RepositoryStore::confirmBranchSwitch(bool discardChanges) {
    if (const std::optional<bindings::BranchInfo> branch = takeBranchSwitchConfirmation()) {
        switchBranch(*branch, discardChanges);
    }
}

void RepositoryStore::confirmBranchSwitchWithStash() {
    const std::optional<bindings::BranchInfo> branch = takeBranchSwitchConfirmation();
    if (!branch) {
        return;
    }
    const QString name = textOf(branch->displayName);
    client::GitClient* client = m_client;
    // The lambda holds the store weakly, because the stash reload comes after git is done and the
    // store may be released by then.
    startBranchMutation(
        LocalizedText::statusStashingAndSwitching(name),
        [self = QPointer<RepositoryStore>(this), client, name = branch->name] {
            return reloadingStashesAfter(self, client->stashAndSwitchBranch(name));
        },
        LocalizedText::statusStashedAndSwitched(name), RepositoryRefreshScope::workingTree());
}

void RepositoryStore::confirmBranchSwitchWithAutoStash() {
    const std::optional<bindings::BranchInfo> branch = takeBranchSwitchConfirmation();
    if (!branch) {
        return;
    }
    const QString name = textOf(branch->displayName);
    client::GitClient* client = m_client;
    // Stash, switch and reapply are one client call that can fail partway, so a failure refreshes
    // everything and not just the working tree.
    startBranchMutation(
        LocalizedText::statusAutoStashingSwitchingReapplying(name),
        [self = QPointer<RepositoryStore>(this), client, name = branch->name] {
            return reloadingStashesAfter(self, client->autoStashSwitchAndReapply(name));
        },
        LocalizedText::statusAutoStashSwitchedReapplied(name), RepositoryRefreshScope::all());
}

// Merging and rebasing

void RepositoryStore::requestMergeIntoCurrentBranch(const std::vector<std::uint8_t>& revision,
                                                    const QString& displayName) {
    requestBranchIntegration(revision, displayName, BranchIntegrationKind::mergeIntoCurrent);
}

void RepositoryStore::requestRebaseCurrentBranch(const std::vector<std::uint8_t>& revision,
                                                 const QString& displayName) {
    requestBranchIntegration(revision, displayName, BranchIntegrationKind::rebaseOnto);
}

// Common to merge and rebase. The revision is what git will get, the display name is only for
// texts. Nothing is asked while a git operation is already pending in the repository.
void RepositoryStore::requestBranchIntegration(const std::vector<std::uint8_t>& revision,
                                               const QString& displayName,
                                               BranchIntegrationKind kind) {
    if (!m_repositoryInfo || m_isMutating || m_operationState) {
        return;
    }
    assignBranchIntegrationConfirmation(
        BranchIntegrationConfirmation{newRequestID(), revision, displayName, kind});
}

void RepositoryStore::confirmBranchIntegration() {
    if (!m_branchIntegrationConfirmation || m_isMutating) {
        return;
    }
    // A copy, since the member is cleared on the next line. The references `revision` and `name`
    // below point into this copy, and the lambda takes the revision by value, so it does not
    // depend on this call's locals.
    const BranchIntegrationConfirmation confirmation = *m_branchIntegrationConfirmation;
    assignBranchIntegrationConfirmation(std::nullopt);
    client::GitClient* client = m_client;
    const std::vector<std::uint8_t>& revision = confirmation.revision;
    const bool rebase = confirmation.kind == BranchIntegrationKind::rebaseOnto;
    const QString& name = confirmation.displayName;
    // Does the steps of startBranchMutation() itself, because merge and rebase return an
    // OperationMutationResult, which that method does not accept.
    const std::optional<QString> previous = currentBranchName();
    const std::int64_t generation =
        beginMutation(rebase ? LocalizedText::statusRebasingOnto(name)
                             : LocalizedText::statusMergingBranch(name));
    runBranchMutation(
        generation, MutationOperation<client::OperationMutationResult>([client, revision, rebase] {
            // The kind was fixed when the question was asked: rebaseOnto rebases the current
            // branch onto the revision, mergeIntoCurrent merges the revision into it.
            return rebase ? client->rebaseOnto(revision) : client->mergeIntoHead(revision);
        }),
        previous,
        rebase ? LocalizedText::statusRebasedOnto(name) : LocalizedText::statusMergedBranch(name),
        RepositoryRefreshScope::workingTree());
}

// Fast-forward

bool RepositoryStore::canFastForwardBranch(const bindings::BranchInfo& branch,
                                           bool requiresUpstream) const {
    // Needs a git that is ready, an open repository with a snapshot, and no mutation or pending
    // operation.
    if (m_detectedGitRuntimeState.state() != client::GitRuntimeState::Case::ready ||
        !m_repositoryInfo || !m_snapshot || m_isOpening || m_isMutating || m_operationState) {
        return false;
    }
    // Callers that fast-forward to the upstream ask for one; for others a branch without an
    // upstream passes.
    if (requiresUpstream && !branch.upstream) {
        return false;
    }
    // The caller's branch may come from an older list. If it was shown at one commit and the list
    // now has it at another, nothing matches and the answer is false.
    const bool current = std::any_of(
        m_localBranches.begin(), m_localBranches.end(), [&](const bindings::BranchInfo& listed) {
            return listed.fullName == branch.fullName && listed.oid == branch.oid;
        });
    if (!current) {
        return false;
    }
    // A branch checked out in another worktree is refused, since moving it would leave that
    // worktree's files at the old commit. The current worktree and bare ones do not count.
    return std::none_of(
        m_worktrees.begin(), m_worktrees.end(), [&](const bindings::WorktreeInfo& worktree) {
            return worktree.branch == branch.displayName && !worktree.isCurrent && !worktree.isBare;
        });
}

// Finds the selected entry by its text in the current lists and starts its default action. An
// entry that has left the list since does nothing, and a dialog already open for that kind is not
// replaced.
void RepositoryStore::activateSidebarSelection(const RepositorySidebarSelection& selection) {
    if (!m_repositoryInfo || !m_snapshot || m_isOpening || m_isMutating) {
        return;
    }
    const QString& name = selection.name;
    switch (selection.kind) {
        case RepositorySidebarSelection::Kind::localBranch:
            if (m_branchSwitchConfirmation) {
                return;
            }
            for (const bindings::BranchInfo& branch : m_localBranches) {
                if (textOf(branch.displayName) == name) {
                    // requestBranchSwitch() still decides: it ignores the current branch and asks
                    // first when files are changed.
                    requestBranchSwitch(branch);
                    return;
                }
            }
            return;
        case RepositorySidebarSelection::Kind::remote:
            if (m_syncDialogRequest) {
                return;
            }
            for (const bindings::RemoteInfo& remote : m_remotes) {
                if (textOf(remote.displayName) == name) {
                    // Opens the sync dialog set to fetch for this remote.
                    presentSyncDialog(bindings::SyncOperationKind::fetch, name, false, false,
                                      false);
                    return;
                }
            }
            return;
        case RepositorySidebarSelection::Kind::remoteBranch:
            if (m_branchEditorRequest) {
                return;
            }
            for (const bindings::RemoteBranchInfo& remoteBranch : m_remoteBranches) {
                // Compared by full name, because two remotes can both hold a branch displayed as
                // `main`.
                if (textOf(remoteBranch.fullName) == name) {
                    presentBranchEditor(remoteBranch);
                    return;
                }
            }
            return;
        case RepositorySidebarSelection::Kind::tag:
            if (m_tagCheckoutConfirmation) {
                return;
            }
            for (const bindings::TagInfo& tag : m_tags) {
                if (textOf(tag.displayName) == name) {
                    // A tag of a tree or a blob has nothing to check out.
                    if (tag.targetType == "commit") {
                        requestTagCheckout(tag);
                    }
                    return;
                }
            }
            return;
        case RepositorySidebarSelection::Kind::stash:
            if (m_stashActionConfirmation) {
                return;
            }
            // Popping asks first: a double-click never applies and drops an entry silently.
            for (const bindings::StashEntry& entry : m_stashes) {
                if (textOf(entry.reference) == name) {
                    presentStashActionConfirmation(StashActionConfirmation::Action::pop, entry);
                    return;
                }
            }
            return;
        case RepositorySidebarSelection::Kind::workspace:
            // A workspace entry has no action here. It is listed instead of covered by a default
            // label, so that a compiler can warn about a new kind that is left out.
            return;
    }
}

}  // namespace corvane::store
