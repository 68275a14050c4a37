/*
 * Lists, creates, removes and opens the worktrees of the repository this store shows. Commands
 * check their preconditions against the store's state, then hand over to coroutines that await the
 * client and apply the result only if the store still exists and the generation they started with
 * is current. List loads are numbered by m_worktreesGeneration, while creation and removal run as
 * mutations under m_repositoryGeneration and must end in finishMutation. Where a mutation
 * succeeded but the read after it failed, the change is still treated as done and the list is
 * loaded separately.
 */
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <utility>

#include "store/repository_path.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

// The folder a path names, with symbolic links resolved where the folder exists.
QString resolvedPath(const QString& path) {
    // canonicalFilePath returns an empty string for a path that does not exist; such a path is
    // only tidied as text, so "/a/b/../c" becomes "/a/c".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

}  // namespace

bool RepositoryStore::isRepositoryShownInAnyTab(const QString& path) const {
    if (repositoryShownInAnyTab) {
        return repositoryShownInAnyTab(path);
    }
    // Without the hook only this store's own repository is considered. Both sides are resolved, so
    // a symbolic link and its target compare equal.
    return m_repositoryInfo &&
           resolvedPath(textOf(m_repositoryInfo->rootPath)) == resolvedPath(path);
}

bool RepositoryStore::isRepositoryShownWithinAnyTab(const QString& folder) const {
    if (repositoryShownWithinAnyTab) {
        return repositoryShownWithinAnyTab(folder);
    }
    if (!m_repositoryInfo) {
        return false;
    }
    const QString root = resolvedPath(textOf(m_repositoryInfo->rootPath));
    const QString within = resolvedPath(folder);
    // The added slash keeps the match on whole folder names: a root of "/work/app2" is not within
    // "/work/app", but "/work/app/lib" is.
    return root == within || root.startsWith(within + u'/');
}

void RepositoryStore::loadWorktrees(bool quiet) {
    if (!m_repositoryInfo) {
        return;
    }
    // Each load takes a new number, which makes earlier ones outdated: if load 5 starts while load
    // 4 runs, the result of 4 is dropped whenever it arrives.
    const std::int64_t generation = ++m_worktreesGeneration;
    assignIsLoadingWorktrees(true);
    assignWorktreesError(std::nullopt);
    runWorktreeListLoad(generation, quiet);
}

void RepositoryStore::adoptWorktrees(std::vector<bindings::WorktreeInfo> worktrees) {
    // A list load still running read the worktrees before this change.
    ++m_worktreesGeneration;
    // The load made outdated above returns without touching the loading flag, so it has to be
    // cleared here or it would stay set.
    assignIsLoadingWorktrees(false);
    assignWorktrees(std::move(worktrees));
}

QCoro::Task<> RepositoryStore::runWorktreeListLoad(std::int64_t generation, bool quiet) {
    QPointer<RepositoryStore> self(this);
    std::optional<std::vector<bindings::WorktreeInfo>> list;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<bindings::WorktreeInfo>> reading = m_client->worktrees();
        list = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // An outdated load leaves flag, error and list alone, since they now belong to whatever raised
    // the generation.
    if (!self || generation != m_worktreesGeneration) {
        co_return;
    }
    if (failure) {
        assignIsLoadingWorktrees(false);
        assignWorktreesError(userFacingErrorText(failure));
        co_return;
    }
    // Taken before the list is moved from, as the message below still needs it.
    const auto count = static_cast<std::int64_t>(list->size());
    assignWorktrees(std::move(*list));
    assignIsLoadingWorktrees(false);
    if (!quiet) {
        assignStatusMessage(LocalizedText::statusLoadedWorktrees(count));
    }
}

bool RepositoryStore::canManageWorktrees() const {
    return m_detectedGitRuntimeState.state() == client::GitRuntimeState::Case::ready &&
           m_repositoryInfo && !m_repositoryInfo->isBare && !m_isOpening && !m_isMutating;
}

// Fills every field of the creation sheet with a default before publishing the request. With a
// remote branch, the start point and new name come from that branch and tracking is on; otherwise
// the start is the snapshot's HEAD commit, or the word HEAD if none is known.
void RepositoryStore::presentWorktreeCreation(
    const std::optional<bindings::RemoteBranchInfo>& remoteBranch) {
    if (!canManageWorktrees()) {
        return;
    }
    assignWorktreePath({});
    m_worktreeLocationURL.reset();
    assignWorktreeCreateError(std::nullopt);
    if (remoteBranch) {
        assignWorktreeStartPoint(textOf(remoteBranch->fullName));
        assignWorktreeNewBranch(textOf(remoteBranch->displayName));
    } else {
        assignWorktreeStartPoint(m_snapshot && m_snapshot->headOid ? textOf(*m_snapshot->headOid)
                                                                   : QStringLiteral("HEAD"));
        // Numbered from the list held now, before the reload below: two listed worktrees give
        // "worktree-3".
        assignWorktreeNewBranch(QStringLiteral("worktree-") +
                                QString::number(m_worktrees.size() + 1));
    }
    assignWorktreeBranchMode(WorktreeBranchMode::newBranch);
    assignWorktreeTrackRemote(remoteBranch.has_value());
    // Proposes the first local branch that no listed worktree has checked out, and stays empty if
    // there is none.
    QString existing;
    for (const bindings::BranchInfo& branch : m_localBranches) {
        const bool checkedOut = std::any_of(
            m_worktrees.begin(), m_worktrees.end(),
            [&](const auto& worktree) { return worktree.branch == branch.displayName; });
        if (!checkedOut) {
            existing = textOf(branch.displayName);
            break;
        }
    }
    assignWorktreeExistingBranch(existing);
    assignWorktreeCreateRequest(WorktreeCreateRequest{newRequestID()});
    // Until this load ends, canCreateWorktree refuses the existing branch mode, because whether a
    // branch is free depends on a current list.
    loadWorktrees(false);
}

void RepositoryStore::presentWorktreeCreationFromBranch(const bindings::BranchInfo& branch) {
    if (!canManageWorktrees()) {
        return;
    }
    // The general defaults go in first and are then overwritten; in the reverse order they would
    // replace the branch's own values.
    presentWorktreeCreation(std::nullopt);
    assignWorktreeStartPoint(textOf(branch.fullName));
    assignWorktreeExistingBranch(textOf(branch.displayName));
    assignWorktreeNewBranch(textOf(branch.displayName) + QStringLiteral("-worktree"));
    // A branch that is HEAD or already in a worktree cannot be checked out a second time, so the
    // mode stays at newBranch, with a name such as "main-worktree" for main.
    if (!branch.isHead && worktreesForBranch(branch).empty()) {
        assignWorktreeBranchMode(WorktreeBranchMode::existingBranch);
    }
}

void RepositoryStore::presentWorktreeCreationFromWorktree(const bindings::WorktreeInfo& worktree) {
    if (!canManageWorktrees() || worktree.headOid.empty()) {
        return;
    }
    presentWorktreeCreation(std::nullopt);
    assignWorktreeStartPoint(textOf(worktree.headOid));
    // A worktree without a branch keeps the numbered name that presentWorktreeCreation proposed.
    if (worktree.branch) {
        assignWorktreeNewBranch(textOf(*worktree.branch) + QStringLiteral("-worktree"));
    }
}

void RepositoryStore::chooseWorktreeLocation() {
    QString proposed = m_worktreeNewBranch;
    // A slash in a branch name would read as a folder in the proposed path, so "feature/login" is
    // offered as "feature-login".
    proposed.replace(u'/', u'-');
    if (proposed.isEmpty()) {
        proposed = QStringLiteral("worktree");
    }
    std::optional<QString> chosen;
    if (worktreeLocationPanel) {
        chosen = worktreeLocationPanel(proposed);
    } else {
        QFileDialog panel(nullptr);
        // A save dialog that accepts any name lets the user name a folder that does not exist yet.
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        panel.setLabelText(QFileDialog::Accept, LocalizedText::actionChoose());
        panel.selectFile(proposed);
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty()) {
            chosen = panel.selectedFiles().front();
        }
    }
    if (!chosen) {
        return;
    }
    assignWorktreePath(*chosen);
    // Kept beside the editable path, so that worktreeLocationNeedsAuthorization can tell a chosen
    // folder from one typed afterwards.
    m_worktreeLocationURL = *chosen;
}

bool RepositoryStore::worktreeLocationNeedsAuthorization() const {
    if (!isSandboxed() || m_worktreePath.isEmpty() ||
        isInsideHomeOrTemporaryDirectory(m_worktreePath)) {
        return false;
    }
    // A chosen folder counts only while the path still names it. Both are tidied first, so "/x/y/"
    // matches "/x/y", but editing the path to "/x/z" asks for authorization again.
    return !m_worktreeLocationURL ||
           QDir::cleanPath(m_worktreePath) != QDir::cleanPath(*m_worktreeLocationURL);
}

// Decides from the sheet's current fields whether creation may start. The path must be absolute
// and need no further authorization in every mode; the rest depends on the branch mode.
bool RepositoryStore::canCreateWorktree() const {
    if (m_isMutating || m_worktreePath.isEmpty() || !QDir::isAbsolutePath(m_worktreePath) ||
        worktreeLocationNeedsAuthorization()) {
        return false;
    }
    switch (m_worktreeBranchMode) {
        case WorktreeBranchMode::newBranch: {
            if (m_worktreeNewBranch.trimmed().isEmpty() || m_worktreeStartPoint.isEmpty()) {
                return false;
            }
            if (!m_worktreeTrackRemote) {
                return true;
            }
            // Tracking needs a start point that is a known remote branch, given either by its full
            // name, as presentWorktreeCreation fills it in, or as remote and branch joined by a
            // slash, such as "origin/main".
            const std::string start = m_worktreeStartPoint.toStdString();
            return std::any_of(
                m_remoteBranches.begin(), m_remoteBranches.end(), [&](const auto& remote) {
                    return remote.fullName == start ||
                           remote.remoteDisplayName + "/" + remote.displayName == start;
                });
        }
        case WorktreeBranchMode::existingBranch: {
            // With a list that is still loading or failed to load, a branch in use elsewhere could
            // pass as free, so the choice is refused until the list is known.
            if (m_isLoadingWorktrees || m_worktreesError) {
                return false;
            }
            const std::string name = m_worktreeExistingBranch.toStdString();
            const bool known =
                std::any_of(m_localBranches.begin(), m_localBranches.end(),
                            [&](const auto& branch) { return branch.displayName == name; });
            // A worktree without a branch holds no value here, which never equals a name, so it
            // blocks nothing.
            const bool checkedOut =
                std::any_of(m_worktrees.begin(), m_worktrees.end(),
                            [&](const auto& worktree) { return worktree.branch == name; });
            return known && !checkedOut;
        }
        case WorktreeBranchMode::detached:
            return !m_worktreeStartPoint.isEmpty();
    }
    return false;
}

void RepositoryStore::createWorktree() {
    if (!canCreateWorktree()) {
        return;
    }
    bindings::WorktreeCreateOptions options;
    options.path = m_worktreePath.toStdString();
    switch (m_worktreeBranchMode) {
        case WorktreeBranchMode::newBranch:
            options.startPoint = gitReferenceOf(withoutSurroundingAsciiSpace(m_worktreeStartPoint));
            options.newBranch = m_worktreeNewBranch.trimmed().toStdString();
            options.track = m_worktreeTrackRemote;
            break;
        case WorktreeBranchMode::existingBranch:
            // The sheet names the branch as it is shown; git gets the listed branch's bytes.
            for (const bindings::BranchInfo& branch : m_localBranches) {
                if (textOf(branch.displayName) == m_worktreeExistingBranch) {
                    options.startPoint = branch.name;
                }
            }
            break;
        case WorktreeBranchMode::detached:
            options.startPoint = gitReferenceOf(withoutSurroundingAsciiSpace(m_worktreeStartPoint));
            options.detach = true;
            break;
    }
    assignWorktreeCreateError(std::nullopt);
    const std::int64_t generation = beginMutation(LocalizedText::statusCreatingWorktree());
    // Location and options are passed by value, so edits to the sheet while git works do not reach
    // the running creation.
    runWorktreeCreation(generation, m_worktreeLocationURL, std::move(options));
}

QCoro::Task<> RepositoryStore::runWorktreeCreation(std::int64_t generation,
                                                   std::optional<QString> locationURL,
                                                   bindings::WorktreeCreateOptions options) {
    QPointer<RepositoryStore> self(this);
    // Folders are never sandboxed here: a chosen folder counts as granted, and only a typed
    // folder outside the home and temporary folders is refused inside a sandbox.
    if (isSandboxed() && !locationURL &&
        !isInsideHomeOrTemporaryDirectory(QString::fromStdString(options.path))) {
        // The mutation was already begun by createWorktree, so it must be finished before leaving,
        // even though the client was never asked.
        assignWorktreeCreateError(LocalizedText::statusRepositoryAuthorizationRequired());
        finishMutation(generation);
        co_return;
    }
    std::optional<client::WorktreeCreationResult> done;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::WorktreeCreationResult> creating = m_client->createWorktree(options);
        done = co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (generation == m_repositoryGeneration) {
        if (failure) {
            // The create request is not cleared on failure, so the sheet keeps its fields and
            // shows the error for another try.
            assignWorktreeCreateError(userFacingErrorText(failure));
            assignStatusMessage(LocalizedText::statusGitOperationFailed());
            loadWorktrees(false);
        } else {
            const QString displayPath = textOf(done->created.displayPath);
            if (locationURL) {
                // Stored under the path git displays, not the one typed, because openWorktree
                // looks it up by that same display path.
                m_worktreeAccessURLs[displayPath] = *locationURL;
            }
            // The path git reports enters the library in its canonical form.
            recordRecentRepository(RepositoryPath::resolve(displayPath).text());
            if (done->refreshed) {
                // adoptWorktrees also outdates a list load still in flight, which could otherwise
                // put back a list without the new worktree.
                adoptWorktrees(std::move(done->refreshed->worktrees));
                adoptLocalBranches(std::move(done->refreshed->branches));
                QCoro::Task<bool> showing = applySnapshotBuiltOnWorker(
                    generation, std::move(done->refreshed->snapshot), std::nullopt);
                co_await std::move(showing);
                // The await above suspended again, so the earlier test of self no longer holds.
                if (!self) {
                    co_return;
                }
            } else {
                // The worktree exists but the lists could not be read after it. It is added to a
                // copy of the held list, first removing an entry with the same path so that it
                // cannot appear twice, and the loads below then fetch the real state.
                std::vector<bindings::WorktreeInfo> list = m_worktrees;
                std::erase_if(list, [&](const bindings::WorktreeInfo& worktree) {
                    return worktree.path == done->created.path;
                });
                list.push_back(done->created);
                assignWorktrees(std::move(list));
                assignPresentedError(done->refreshError);
                loadWorktrees(false);
                loadBranches();
            }
            assignWorktreeCreateRequest(std::nullopt);
            assignStatusMessage(LocalizedText::statusWorktreeCreated());
            invalidateHistory();
        }
        reloadCommandLogIfPresented();
    }
    // Reached for an outdated generation too; only the handling of the result is skipped then.
    finishMutation(generation);
}

std::vector<bindings::WorktreeInfo> RepositoryStore::worktreesForBranch(
    const bindings::BranchInfo& branch) const {
    std::vector<bindings::WorktreeInfo> list;
    std::copy_if(m_worktrees.begin(), m_worktrees.end(), std::back_inserter(list),
                 [&](const bindings::WorktreeInfo& worktree) {
                     return worktree.branch == branch.displayName;
                 });
    // The entries are copies, so they stay valid when m_worktrees is replaced.
    return list;
}

bool RepositoryStore::canRemoveWorktree(const bindings::WorktreeInfo& worktree) const {
    if (m_detectedGitRuntimeState.state() != client::GitRuntimeState::Case::ready ||
        !m_repositoryInfo || m_isOpening || m_isMutating || m_isLoadingWorktrees ||
        m_worktreesError || m_worktrees.empty()) {
        return false;
    }
    // The caller's copy may be old, so it is looked up by path and HEAD commit. If the worktree
    // has moved to another commit since, nothing matches and removal is refused.
    const auto listed = std::find_if(
        m_worktrees.begin(), m_worktrees.end(), [&](const bindings::WorktreeInfo& entry) {
            return entry.path == worktree.path && entry.headOid == worktree.headOid;
        });
    // The flags are read from the listed entry, not from the caller's copy. The first entry is
    // refused as well: git lists the main worktree first, and that one cannot be removed.
    if (listed == m_worktrees.end() || listed->isBare || listed->isCurrent || listed->isLocked ||
        listed->isLossyDisplay || listed->path == m_worktrees.front().path) {
        return false;
    }
    return !isRepositoryShownInAnyTab(textOf(listed->displayPath));
}

void RepositoryStore::requestBranchWorktreeRemoval(const bindings::WorktreeInfo& worktree,
                                                   const bindings::BranchInfo& branch) {
    if (!canRemoveWorktree(worktree) || worktree.branch != branch.displayName) {
        return;
    }
    // Both generations are captured now, so the coroutine can tell whether the repository or the
    // worktree list changed while it was reading.
    runBranchWorktreeRemovalRequest(m_repositoryGeneration, m_worktreesGeneration, worktree,
                                    branch);
}

QCoro::Task<> RepositoryStore::runBranchWorktreeRemovalRequest(std::int64_t generation,
                                                               std::int64_t worktreesGeneration,
                                                               bindings::WorktreeInfo worktree,
                                                               bindings::BranchInfo branch) {
    QPointer<RepositoryStore> self(this);
    std::optional<std::vector<bindings::WorktreeInfo>> fresh;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<bindings::WorktreeInfo>> reading = m_client->worktrees();
        fresh = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_repositoryGeneration) {
        co_return;
    }
    if (failure) {
        presentError(failure);
        co_return;
    }
    // A raised worktree generation means another load or change has begun meanwhile, so this list
    // is dropped and no confirmation appears.
    if (m_isOpening || m_isMutating || worktreesGeneration != m_worktreesGeneration) {
        co_return;
    }
    assignWorktrees(std::move(*fresh));
    const auto match = std::find_if(
        m_worktrees.begin(), m_worktrees.end(), [&](const bindings::WorktreeInfo& entry) {
            // The branch is compared as well as path and commit: a worktree that switched branches
            // since the request is no longer the one the user meant. canRemoveWorktree then tests
            // the fresh entry again.
            return entry.path == worktree.path && entry.branch == branch.displayName &&
                   entry.headOid == worktree.headOid;
        });
    if (match != m_worktrees.end() && canRemoveWorktree(*match)) {
        assignWorktreeRemoveConfirmation(WorktreeRemoveConfirmation{newRequestID(), *match});
    }
}

void RepositoryStore::confirmWorktreeRemoval(bool force) {
    if (!m_worktreeRemoveConfirmation) {
        assignWorktreeRemoveConfirmation(std::nullopt);
        return;
    }
    // Copied, since clearing the confirmation below destroys the original.
    const bindings::WorktreeInfo worktree = m_worktreeRemoveConfirmation->worktree;
    if (m_isMutating) {
        // The answer came while another change runs: the sheet stays, and says why nothing
        // happened, so the user can answer again once that change ends.
        assignStatusMessage(LocalizedText::commandPaletteDisabledOperationInProgress());
        return;
    }
    assignWorktreeRemoveConfirmation(std::nullopt);
    // Tested again because the list, the open tabs or the lock state may have changed while the
    // confirmation was shown.
    if (!canRemoveWorktree(worktree)) {
        return;
    }
    const std::int64_t generation = beginMutation(LocalizedText::statusRemovingWorktree());
    runWorktreeRemoval(generation, worktree, force);
}

QCoro::Task<> RepositoryStore::runWorktreeRemoval(std::int64_t generation,
                                                  bindings::WorktreeInfo worktree, bool force) {
    QPointer<RepositoryStore> self(this);
    std::optional<client::AfterMutation<client::WorktreeMutationResult>> done;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::AfterMutation<client::WorktreeMutationResult>> removing =
            m_client->removeWorktree(worktree, force);
        done = co_await std::move(removing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (generation == m_repositoryGeneration) {
        if (failure) {
            reportMutationFailure(failure);
            loadWorktrees(false);
        } else {
            // Drops the folder recorded at creation, so a later worktree at the same path does not
            // pick up an old entry.
            m_worktreeAccessURLs.erase(textOf(worktree.displayPath));
            // The folder is gone: it leaves the library and the recent list with it.
            removeRepositoryFromLibrary(
                RepositoryPath::resolve(textOf(worktree.displayPath)).text());
            if (done->refreshed) {
                adoptWorktrees(std::move(done->refreshed->worktrees));
                adoptLocalBranches(std::move(done->refreshed->branches));
                QCoro::Task<bool> showing = applySnapshotBuiltOnWorker(
                    generation, std::move(done->refreshed->snapshot), std::nullopt);
                co_await std::move(showing);
                if (!self) {
                    co_return;
                }
                assignStatusMessage(LocalizedText::statusWorktreeRemoved());
            } else {
                // Only the read after the removal failed, so the removal is still reported as
                // done, together with the reason the new state is missing.
                reportUnreadMutationResult(LocalizedText::statusWorktreeRemoved(),
                                           done->refreshFailure);
                loadWorktrees(false);
            }
        }
        reloadCommandLogIfPresented();
    }
    // Closes the mutation begun by confirmWorktreeRemoval, whether git succeeded, failed or the
    // result came too late.
    finishMutation(generation);
}

void RepositoryStore::openWorktree(const bindings::WorktreeInfo& worktree) {
    if (worktree.isBare || worktree.isLossyDisplay || m_isMutating) {
        return;
    }
    const QString path = textOf(worktree.displayPath);
    std::optional<QUrl> access;
    // An entry exists where runWorktreeCreation recorded a chosen folder; for other worktrees
    // access stays empty and the folder is opened by its path alone.
    if (const auto granted = m_worktreeAccessURLs.find(path);
        granted != m_worktreeAccessURLs.end()) {
        access = QUrl::fromLocalFile(granted->second);
    }
    // The folder git names enters here.
    const RepositoryPath folder = RepositoryPath::resolve(path);
    // A handler that returns true has taken over the opening, so this store keeps showing its own
    // repository.
    if (externalRepositoryOpenHandler && externalRepositoryOpenHandler(folder, access)) {
        return;
    }
    openRepository(folder, access);
}

}  // namespace corvane::store
