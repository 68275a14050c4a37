/*
 * Runs branch, tag, stash, commit, sync, worktree, submodule, remote and LFS calls on the
 * repository session and returns them as tasks. A mutation does its change and then reads the new
 * state through readBack in the same job, so that a failed refresh stays apart from a failed
 * change. Network work goes through runSyncOperation, which ties a cancellation token to an
 * operation id obtained beforehand. Progress, askpass and cancel requests for that id run on
 * m_control while the body runs on m_workers, so they do not queue behind the operation they
 * concern.
 */
#include <QPointer>

#include "client/git_client.h"
#include "client/read_back.h"

namespace corvane::client {
namespace {

// A page built for another repository than the open one must not act on this one.
void requireRoot(bindings::RepositorySession& session, const std::string& expectedRoot) {
    // The comparison is on the exact string: a root of "/a/repo" does not match "/a/repo/". A
    // mismatch is thrown as TaskCancelled, so the caller sees a request that no longer applies and
    // not a git error. Callers run this inside the job, on the same session and just before the
    // work it guards.
    if (session.info().rootPath != expectedRoot) {
        throw TaskCancelled();
    }
}

}  // namespace

// Branches, tags and stashes.

QCoro::Task<std::vector<bindings::BranchInfo>> GitClient::localBranches() {
    // Taken here and copied into the lambda, so the job works on the session that was open when
    // the call was made. This is a plain function and not a coroutine, so an exception from
    // requireSession leaves the call itself and is not stored in the task.
    Session session = requireSession();
    return runOn(*m_workers, [session] { return session->localBranches(); });
}

QCoro::Task<std::vector<bindings::WorktreeInfo>> GitClient::worktrees() {
    Session session = requireSession();
    return runOn(*m_workers, [session] { return session->worktrees(); });
}

QCoro::Task<bindings::SyncConfiguration> GitClient::syncConfiguration() {
    Session session = requireSession();
    return runOn(*m_workers, [session] { return session->syncConfiguration(); });
}

QCoro::Task<std::vector<bindings::RemoteBranchInfo>> GitClient::remoteBranches() {
    Session session = requireSession();
    return runOn(*m_workers, [session] { return session->remoteBranches(); });
}

QCoro::Task<std::pair<std::vector<bindings::RemoteInfo>, std::vector<bindings::RemoteBranchInfo>>>
GitClient::remotes() {
    Session session = requireSession();
    return runOn(*m_workers, [session] {
        // The named local fixes the order: remotes are read first, then their branches. As two
        // arguments of std::pair the calls could run in either order. Both reads share one job and
        // one session, so the two lists belong to the same repository.
        std::vector<bindings::RemoteInfo> remotes = session->remotes();
        return std::pair(std::move(remotes), session->remoteBranches());
    });
}

QCoro::Task<std::vector<bindings::TagInfo>> GitClient::tags() {
    Session session = requireSession();
    return runOn(*m_workers, [session] { return session->tags(); });
}

QCoro::Task<std::vector<bindings::StashEntry>> GitClient::stashes() {
    Session session = requireSession();
    return runOn(*m_workers, [session] { return session->stashes(); });
}

// Common path of the branch changes below: they supply only the session call, and this adds the
// session, the executor and the read-back. A throw from the mutation leaves the job before
// readBack, so the task fails. Once the mutation has returned, a failure while reading the
// branches is reported inside AfterMutation, and the change still counts as done.
QCoro::Task<AfterMutation<BranchMutationResult>> GitClient::branchMutation(
    std::function<void(bindings::RepositorySession&)> mutation) {
    Session session = requireSession();
    return runOn(*m_workers, [session, mutation = std::move(mutation)] {
        mutation(*session);
        return readBack([&] { return readBranchResult(*session); });
    });
}

QCoro::Task<AfterMutation<BranchMutationResult>> GitClient::createBranch(
    std::string name, std::optional<std::vector<std::uint8_t>> startPoint, bool checkout,
    bool track) {
    return branchMutation([name = std::move(name), startPoint = std::move(startPoint), checkout,
                           track](bindings::RepositorySession& session) {
        session.createBranch(name, startPoint, checkout, track);
    });
}

// Names of existing branches travel as raw bytes, because git does not require ref names to be
// valid UTF-8 and a round trip through text could change them. Only newly chosen names, as in
// createBranch and renameBranch, come in as strings.
QCoro::Task<AfterMutation<BranchMutationResult>> GitClient::switchBranch(
    std::vector<std::uint8_t> name, bool discardChanges) {
    return branchMutation(
        [name = std::move(name), discardChanges](bindings::RepositorySession& session) {
            session.switchBranch(name, discardChanges);
        });
}

QCoro::Task<AfterMutation<BranchMutationResult>> GitClient::stashAndSwitchBranch(
    std::vector<std::uint8_t> name) {
    return branchMutation([name = std::move(name)](bindings::RepositorySession& session) {
        session.stashAndSwitchBranch(name);
    });
}

QCoro::Task<AfterMutation<BranchMutationResult>> GitClient::autoStashSwitchAndReapply(
    std::vector<std::uint8_t> name) {
    return branchMutation([name = std::move(name)](bindings::RepositorySession& session) {
        session.autoStashSwitchAndReapply(name);
    });
}

QCoro::Task<AfterMutation<BranchMutationResult>> GitClient::renameBranch(
    std::vector<std::uint8_t> oldName, std::string newName) {
    return branchMutation([oldName = std::move(oldName),
                           newName = std::move(newName)](bindings::RepositorySession& session) {
        session.renameBranch(oldName, newName);
    });
}

QCoro::Task<AfterMutation<BranchMutationResult>> GitClient::deleteBranch(
    std::vector<std::uint8_t> name, bool force) {
    return branchMutation([name = std::move(name), force](bindings::RepositorySession& session) {
        session.deleteBranch(name, force);
    });
}

QCoro::Task<AfterMutation<TagMutationResult>> GitClient::tagMutation(
    std::function<void(bindings::RepositorySession&)> mutation) {
    Session session = requireSession();
    // Tag changes are queued on m_serial, as are stash and remote changes, while branch changes go
    // to m_workers. The read-back belongs to the same job, so it describes the state straight
    // after this mutation.
    return runOn(*m_serial, [session, mutation = std::move(mutation)] {
        mutation(*session);
        return readBack([&] { return readTagResult(*session); });
    });
}

QCoro::Task<AfterMutation<TagMutationResult>> GitClient::createTag(
    bindings::TagCreateOptions options) {
    return tagMutation([options = std::move(options)](bindings::RepositorySession& session) {
        session.createTag(options);
    });
}

QCoro::Task<AfterMutation<TagMutationResult>> GitClient::checkoutTag(bindings::TagInfo tag,
                                                                     bool discardChanges) {
    return tagMutation(
        [tag = std::move(tag), discardChanges](bindings::RepositorySession& session) {
            session.checkoutTag(tag.name, tag.oid, discardChanges);
        });
}

// Deleting a tag that is already gone succeeds without doing anything, so a repeated call does no
// harm. That test comes before the cancellation test: with a cancelled token, an absent tag still
// ends normally, while a tag that is present gives TaskCancelled and stays. Only the name decides
// whether the tag exists; the oid is handed to the session together with the name.
QCoro::Task<> GitClient::deleteLocalTag(bindings::TagInfo tag, CancellationToken token) {
    Session session = requireSession();
    // Sampled once, at the call. A cancellation that arrives later does not stop the deletion, so
    // the outcome does not depend on how far the job has come by then.
    const bool cancelledAtStart = token.isCancelled();
    return runOn(*m_workers, [session, tag = std::move(tag), cancelledAtStart] {
        bool exists = false;
        for (const bindings::TagInfo& current : session->tags()) {
            // Names sent back to git compare byte for byte.
            if (current.name == tag.name) {
                exists = true;
                break;
            }
        }
        if (!exists) {
            return;
        }
        if (cancelledAtStart) {
            throw TaskCancelled();
        }
        session->deleteLocalTag(tag.name, tag.oid);
    });
}

QCoro::Task<TagMutationResult> GitClient::tagState() {
    Session session = requireSession();
    // Reads the same state that tagMutation returns, but without readBack: nothing was changed
    // beforehand, so a failed read is simply the failure of the task.
    return runOn(*m_workers, [session] { return readTagResult(*session); });
}

QCoro::Task<AfterMutation<TagMutationResult>> GitClient::pushTag(std::uint64_t operationId,
                                                                 bindings::TagInfo tag,
                                                                 std::vector<std::uint8_t> remote,
                                                                 CancellationToken token) {
    Session session = requireSession();
    // The client may be destroyed while the push is awaited. The QPointer becomes null then, and
    // the check after the await keeps the code from reaching m_workers through a dead object. In
    // that case the task ends with TaskCancelled although the push itself has finished. The
    // session is held in a local and does not depend on the client.
    QPointer<GitClient> self(this);
    QCoro::Task<> pushing = runSyncOperation(
        operationId, session,
        [session, operationId, tag = std::move(tag), remote = std::move(remote)] {
            session->pushTag(operationId, tag.name, tag.oid, remote);
        },
        token);
    co_await std::move(pushing);
    if (!self) {
        throw TaskCancelled();
    }
    // Reached only when the push did not throw. From here a failed read is carried in the
    // AfterMutation result, so a tag that was pushed is not reported as a failed push.
    QCoro::Task<AfterMutation<TagMutationResult>> reading =
        runOn(*m_workers, [session] { return readBack([&] { return readTagResult(*session); }); });
    co_return co_await std::move(reading);
}

QCoro::Task<AfterMutation<StashMutationResult>> GitClient::stashMutation(
    std::function<void(bindings::RepositorySession&)> mutation) {
    Session session = requireSession();
    return runOn(*m_serial, [session, mutation = std::move(mutation)] {
        mutation(*session);
        return readBack([&] { return readStashResult(*session); });
    });
}

QCoro::Task<AfterMutation<StashMutationResult>> GitClient::createStash(
    bindings::StashCreateOptions options) {
    return stashMutation([options = std::move(options)](bindings::RepositorySession& session) {
        session.createStash(options);
    });
}

QCoro::Task<AfterMutation<StashMutationResult>> GitClient::applyStash(bindings::StashEntry stash) {
    // Git numbers stashes by position: once stash@{0} is dropped, the former stash@{1} takes its
    // place. A reference alone can therefore come to mean another entry, so the oid the caller saw
    // goes with it here and in the pop, drop and branch calls below.
    return stashMutation([stash = std::move(stash)](bindings::RepositorySession& session) {
        session.applyStash(stash.reference, stash.oid);
    });
}

QCoro::Task<AfterMutation<StashMutationResult>> GitClient::popStash(bindings::StashEntry stash) {
    return stashMutation([stash = std::move(stash)](bindings::RepositorySession& session) {
        session.popStash(stash.reference, stash.oid);
    });
}

QCoro::Task<AfterMutation<StashMutationResult>> GitClient::dropStash(bindings::StashEntry stash) {
    return stashMutation([stash = std::move(stash)](bindings::RepositorySession& session) {
        session.dropStash(stash.reference, stash.oid);
    });
}

QCoro::Task<AfterMutation<StashMutationResult>> GitClient::branchFromStash(
    std::string name, bindings::StashEntry stash) {
    return stashMutation(
        [name = std::move(name), stash = std::move(stash)](bindings::RepositorySession& session) {
            session.branchFromStash(name, stash.reference, stash.oid);
        });
}

// Commit with progress and remote operations.

QCoro::Task<std::uint64_t> GitClient::beginCommit() {
    // The id is fetched before the commit starts and then given to commitWithProgress and
    // commitProgress, so that progress and cancellation can name the commit while it is still
    // running.
    Session session = requireSession();
    return runOn(*m_control, [session] { return session->beginCommit(); });
}

QCoro::Task<CommitResult> GitClient::commitWithProgress(std::uint64_t operationId,
                                                        bindings::CommitOptions options,
                                                        CancellationToken token) {
    Session session = requireSession();
    // The handler is attached before the token is checked. A cancellation then either precedes the
    // check and stops the commit here, or follows it and finds the handler in place; the other
    // order would leave a gap between the two. The handler must stay a named local: it lives in
    // the coroutine frame until the commit has been awaited.
    const CancellationHandler handler =
        forwardCancellation(token, [session, operationId] { session->cancelCommit(operationId); });
    token.throwIfCancelled();
    // A commit that git made is reported as made, also when the cancellation came too late to
    // stop it: reporting it as cancelled would invite committing the same changes again.
    QCoro::Task<CommitResult> committing =
        runOn(*m_workers, [session, operationId, options = std::move(options)] {
            CommitResult result;
            // A throw here means that no commit is reported, and it fails the task. Once the oid
            // is stored, the status read goes through readBack, so its failure ends up in
            // refreshFailure beside a valid oid.
            result.oid = session->commitWithOptionsProgress(operationId, options);
            AfterMutation<bindings::StatusSnapshot> read =
                readBack([&] { return session->status(); });
            result.snapshot = std::move(read.refreshed);
            result.refreshFailure = std::move(read.refreshFailure);
            return result;
        });
    co_return co_await std::move(committing);
}

QCoro::Task<std::optional<bindings::CommitProgress>> GitClient::commitProgress(
    std::uint64_t operationId) {
    // Progress is optional information, so a missing session or a throwing query gives an empty
    // value and not an error that could disturb the commit being watched. The session is copied
    // into the lambda, so the job on m_control does not read the client's member.
    if (!m_session) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<bindings::CommitProgress>> reading =
        runOn(*m_control,
              [session = m_session, operationId]() -> std::optional<bindings::CommitProgress> {
                  try {
                      return session->commitProgress(operationId);
                  } catch (...) {
                      return std::nullopt;
                  }
              });
    co_return co_await std::move(reading);
}

QCoro::Task<bindings::CommitConfiguration> GitClient::commitConfiguration() {
    Session session = requireSession();
    return runOn(*m_workers, [session] { return session->commitConfiguration(); });
}

QCoro::Task<bindings::CommitConfiguration> GitClient::setCommitIdentity(std::string name,
                                                                        std::string email) {
    Session session = requireSession();
    return runOn(*m_workers, [session, name = std::move(name), email = std::move(email)] {
        return session->setCommitIdentity(name, email);
    });
}

// Has to come before the network methods that take an operationId: the same id is used to run the
// work, to poll syncProgress and askpassRequests, and to cancel.
QCoro::Task<std::uint64_t> GitClient::beginSync(bindings::SyncOperationKind kind) {
    Session session = requireSession();
    return runOn(*m_control, [session, kind] { return session->beginSync(kind); });
}

// Runs a prepared body on m_workers while a cancelled token is turned into cancelSync for this id.
// The body must use the same operationId, or the cancellation would name another operation. An
// error from the body comes out of the await. Nothing after the await touches the client, so a
// caller that needs it afterwards has to check for itself that it still exists, as pushTag does.
QCoro::Task<> GitClient::runSyncOperation(std::uint64_t operationId, Session session,
                                          OperationBody body, CancellationToken token) {
    // Attached before the check, as in commitWithProgress, and kept until the body has ended.
    const CancellationHandler handler =
        forwardCancellation(token, [session, operationId] { session->cancelSync(operationId); });
    token.throwIfCancelled();
    // No check after the body: a remote operation that finished is reported as finished.
    QCoro::Task<> running = runOn(*m_workers, std::move(body));
    co_await std::move(running);
}

// Waits for closeSettled before reading, so the result is taken after that has finished. The
// client can go away during this wait, hence the QPointer check before m_workers is used. The
// session is a parameter and not m_session, so the read concerns the repository the sync ran on
// even if the client has since changed its session.
QCoro::Task<SyncMutationResult> GitClient::syncResult(Session session) {
    QPointer<GitClient> self(this);
    QCoro::Task<> settling = closeSettled();
    co_await std::move(settling);
    if (!self) {
        throw TaskCancelled();
    }
    QCoro::Task<SyncMutationResult> reading =
        runOn(*m_workers, [session] { return readSyncResult(*session); });
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<bindings::SyncProgress>> GitClient::syncProgress(
    std::uint64_t operationId) {
    if (!m_session) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<bindings::SyncProgress>> reading = runOn(
        *m_control, [session = m_session, operationId]() -> std::optional<bindings::SyncProgress> {
            // Same rule as in commitProgress: a failed query counts as having no progress to show.
            try {
                return session->syncProgress(operationId);
            } catch (...) {
                return std::nullopt;
            }
        });
    co_return co_await std::move(reading);
}

QCoro::Task<> GitClient::cancelSync(std::uint64_t operationId) {
    // Without a session there is nothing to cancel, so this ends quietly where other calls would
    // throw. It is the explicit counterpart of the token handler in runSyncOperation, which calls
    // the session directly and not through m_control.
    if (!m_session) {
        co_return;
    }
    QCoro::Task<> cancelling =
        runOn(*m_control, [session = m_session, operationId] { session->cancelSync(operationId); });
    co_await std::move(cancelling);
}

QCoro::Task<std::vector<bindings::AskPassRequest>> GitClient::askpassRequests(
    std::uint64_t operationId) {
    // No session gives an empty list, the same as having no questions pending. Unlike in
    // syncProgress, an error from the session is passed on to the caller.
    if (!m_session) {
        co_return std::vector<bindings::AskPassRequest>{};
    }
    QCoro::Task<std::vector<bindings::AskPassRequest>> reading =
        runOn(*m_control,
              [session = m_session, operationId] { return session->askpassRequests(operationId); });
    co_return co_await std::move(reading);
}

QCoro::Task<> GitClient::respondAskpass(std::uint64_t operationId, std::string requestId,
                                        std::string response) {
    // A copy, then the original wiped: a moved short string keeps its bytes behind.
    auto secret = std::make_shared<std::string>(response);
    wipeSecret(response);
    if (!m_session) {
        wipeSecret(*secret);
        throw GitClientStateError();
    }
    // The lambda holds a pointer to the secret and not the text, so copies of the lambda share one
    // buffer and a single wipe clears it for them. The job wipes it both after an answer and
    // before rethrowing an error. The shared pointer also keeps the buffer alive while the job
    // runs.
    QCoro::Task<> answering = runOn(
        *m_control, [session = m_session, operationId, requestId = std::move(requestId), secret] {
            try {
                session->respondAskpass(operationId, requestId, *secret);
            } catch (...) {
                wipeSecret(*secret);
                throw;
            }
            wipeSecret(*secret);
        });
    co_await std::move(answering);
}

QCoro::Task<> GitClient::deleteRemoteBranch(std::uint64_t operationId,
                                            std::vector<std::uint8_t> name, std::string expectedOid,
                                            std::vector<std::uint8_t> remote,
                                            std::optional<std::vector<std::uint8_t>> localBranch,
                                            CancellationToken token) {
    Session session = requireSession();
    // Not a coroutine: the task of runSyncOperation is returned directly, and errors and
    // cancellation behave as described there. The arguments are moved into the body because it
    // outlives this call. No state is read back here, so a caller that wants the new state has to
    // ask for it separately.
    return runSyncOperation(
        operationId, session,
        [session, operationId, name = std::move(name), expectedOid = std::move(expectedOid),
         remote = std::move(remote), localBranch = std::move(localBranch)] {
            session->deleteRemoteBranch(operationId, name, expectedOid, remote, localBranch);
        },
        std::move(token));
}

QCoro::Task<> GitClient::deleteRemoteTag(std::uint64_t operationId, bindings::TagInfo tag,
                                         std::vector<std::uint8_t> remote,
                                         CancellationToken token) {
    Session session = requireSession();
    return runSyncOperation(
        operationId, session,
        [session, operationId, tag = std::move(tag), remote = std::move(remote)] {
            session->deleteRemoteTag(operationId, tag.name, tag.oid, remote);
        },
        std::move(token));
}

// This and the three builders below only prepare work for runSyncOperation; nothing runs until the
// returned body is called. The body keeps its own copies of the session and options because it
// runs after the builder has returned. The id must be the one that runSyncOperation also receives.
GitClient::OperationBody GitClient::fetchBody(Session session, std::uint64_t operationId,
                                              bindings::FetchOptions options) {
    return [session, operationId, options] { session->fetch(operationId, options); };
}

GitClient::OperationBody GitClient::pullBody(Session session, std::uint64_t operationId,
                                             bindings::PullOptions options) {
    return [session, operationId, options] { session->pull(operationId, options); };
}

GitClient::OperationBody GitClient::pushBody(Session session, std::uint64_t operationId,
                                             bindings::PushOptions options) {
    return [session, operationId, options] { session->push(operationId, options); };
}

GitClient::OperationBody GitClient::fastForwardBody(Session session, std::uint64_t operationId,
                                                    std::vector<std::uint8_t> branch,
                                                    std::string expectedOid) {
    return [session, operationId, branch, expectedOid] {
        session->fastForwardBranch(operationId, branch, expectedOid);
    };
}

// Worktrees, submodules and remotes.

QCoro::Task<WorktreeCreationResult> GitClient::createWorktree(
    bindings::WorktreeCreateOptions options) {
    Session session = requireSession();
    return runOn(*m_workers, [session, options = std::move(options)] {
        WorktreeCreationResult result;
        // Stored before the read-back, for two reasons: readWorktreeResult needs it as input, and
        // the caller must learn of the new worktree even when the refresh fails. refreshError is
        // set only if the read was incomplete; a throw from createWorktree fails the whole task.
        result.created = session->createWorktree(options);
        AfterMutation<WorktreeMutationResult> read =
            readBack([&] { return readWorktreeResult(*session, result.created); });
        result.refreshed = std::move(read.refreshed);
        if (!read.isComplete()) {
            result.refreshError = std::move(read.refreshFailure);
        }
        return result;
    });
}

QCoro::Task<AfterMutation<WorktreeMutationResult>> GitClient::removeWorktree(
    bindings::WorktreeInfo worktree, bool force) {
    Session session = requireSession();
    return runOn(*m_workers, [session, worktree = std::move(worktree), force] {
        // The head oid the caller saw is passed along with the path. The read-back gets no created
        // worktree, in contrast to createWorktree.
        session->removeWorktree(worktree.path, worktree.headOid, force);
        return readBack([&] { return readWorktreeResult(*session, std::nullopt); });
    });
}

QCoro::Task<std::vector<bindings::SubmoduleInfo>> GitClient::submodules(CancellationToken token) {
    token.throwIfCancelled();
    Session session = requireSession();
    // The real query is made only inside the job, yet a cancellation can come earlier. This holder
    // bridges the gap: the token is forwarded to it at once, and the job hands over the real query
    // with set before the slow listing starts. Calling set after list would leave the listing out
    // of reach of the token.
    const CancellableQuery<bindings::SubmoduleQuery> query;
    const CancellationHandler handler = query.forward(token);
    QCoro::Task<std::vector<bindings::SubmoduleInfo>> listing = runOn(*m_workers, [session, query] {
        std::shared_ptr<bindings::SubmoduleQuery> made = session->submoduleListQuery();
        query.set(made);
        return made->list();
    });
    std::vector<bindings::SubmoduleInfo> list = co_await std::move(listing);
    // A list that arrives after a cancellation is discarded. Reads can do this because nothing has
    // changed in the repository; the mutations here report finished work as finished instead.
    token.throwIfCancelled();
    co_return list;
}

QCoro::Task<bindings::SubmoduleDetails> GitClient::submoduleDetails(
    bindings::SubmoduleInfo submodule, bindings::SubmoduleComparisonScope scope,
    std::uint32_t limit, std::string expectedRoot, CancellationToken token) {
    token.throwIfCancelled();
    Session session = requireSession();
    const CancellableQuery<bindings::SubmoduleQuery> query;
    const CancellationHandler handler = query.forward(token);
    QCoro::Task<bindings::SubmoduleDetails> reading =
        runOn(*m_workers, [session, query, submodule = std::move(submodule), scope, limit,
                           expectedRoot = std::move(expectedRoot)] {
            // Checked before the query is built, so a submodule path from another repository is
            // not looked up in this one.
            requireRoot(*session, expectedRoot);
            std::shared_ptr<bindings::SubmoduleQuery> made =
                session->submoduleQuery(submodule.path, submodule.url);
            query.set(made);
            return made->details(scope, limit);
        });
    bindings::SubmoduleDetails details = co_await std::move(reading);
    token.throwIfCancelled();
    co_return details;
}

QCoro::Task<AfterMutation<SubmoduleMutationResult>> GitClient::submoduleMutation(
    std::string expectedRoot, std::function<void(bindings::RepositorySession&)> mutation) {
    Session session = requireSession();
    return runOn(*m_workers,
                 [session, expectedRoot = std::move(expectedRoot), mutation = std::move(mutation)] {
                     // The check and the mutation share one job and one session. A mismatch throws
                     // before the mutation, so the repository is left unchanged and no read-back
                     // takes place.
                     requireRoot(*session, expectedRoot);
                     mutation(*session);
                     return readBack([&] { return readSubmoduleResult(*session); });
                 });
}

QCoro::Task<AfterMutation<SubmoduleMutationResult>> GitClient::networkSubmoduleMutation(
    std::uint64_t operationId, std::string expectedRoot,
    std::function<void(bindings::RepositorySession&)> mutation, CancellationToken token) {
    Session session = requireSession();
    // An operation body returns nothing, so the result travels through this shared object. The job
    // fills it before it ends, and the coroutine reads it only after the await. If the body
    // throws, the await rethrows and the default value made here is not returned.
    auto result = std::make_shared<AfterMutation<SubmoduleMutationResult>>();
    QCoro::Task<> running = runSyncOperation(
        operationId, session,
        [session, expectedRoot = std::move(expectedRoot), mutation = std::move(mutation), result] {
            requireRoot(*session, expectedRoot);
            mutation(*session);
            *result = readBack([&] { return readSubmoduleResult(*session); });
        },
        std::move(token));
    co_await std::move(running);
    co_return std::move(*result);
}

QCoro::Task<AfterMutation<SubmoduleMutationResult>> GitClient::initializeSubmodule(
    bindings::SubmoduleInfo submodule, std::string expectedRoot) {
    return submoduleMutation(std::move(expectedRoot), [submodule = std::move(submodule)](
                                                          bindings::RepositorySession& session) {
        session.initializeSubmodule(submodule.path, submodule.url);
    });
}

QCoro::Task<AfterMutation<SubmoduleMutationResult>> GitClient::syncSubmodule(
    bindings::SubmoduleInfo submodule, bool recursive, std::string expectedRoot) {
    return submoduleMutation(std::move(expectedRoot), [submodule = std::move(submodule), recursive](
                                                          bindings::RepositorySession& session) {
        session.syncSubmodule(submodule.path, submodule.url, recursive);
    });
}

QCoro::Task<AfterMutation<SubmoduleMutationResult>> GitClient::removeSubmodule(
    bindings::SubmoduleDetails expected, std::string expectedRoot) {
    return submoduleMutation(std::move(expectedRoot), [expected = std::move(expected)](
                                                          bindings::RepositorySession& session) {
        // Hands over the complete details the caller was shown, where the other submodule calls
        // pass only the path and URL.
        session.removeSubmodule(expected);
    });
}

QCoro::Task<AfterMutation<SubmoduleMutationResult>> GitClient::addSubmodule(
    std::uint64_t operationId, bindings::SubmoduleAddOptions options, std::string expectedRoot,
    CancellationToken token) {
    return networkSubmoduleMutation(
        operationId, std::move(expectedRoot),
        [operationId, options = std::move(options)](bindings::RepositorySession& session) {
            session.addSubmodule(operationId, options);
        },
        std::move(token));
}

QCoro::Task<AfterMutation<SubmoduleMutationResult>> GitClient::updateSubmodule(
    std::uint64_t operationId, bindings::SubmoduleInfo submodule, bool recursive,
    std::string expectedRoot, CancellationToken token) {
    return networkSubmoduleMutation(
        operationId, std::move(expectedRoot),
        [operationId, submodule = std::move(submodule),
         recursive](bindings::RepositorySession& session) {
            session.updateSubmodule(operationId, submodule.path, submodule.url, recursive);
        },
        std::move(token));
}

QCoro::Task<AfterMutation<SubmoduleMutationResult>> GitClient::updateSubmoduleRemote(
    std::uint64_t operationId, bindings::SubmoduleInfo submodule, std::string expectedRoot,
    CancellationToken token) {
    return networkSubmoduleMutation(
        operationId, std::move(expectedRoot),
        [operationId, submodule = std::move(submodule)](bindings::RepositorySession& session) {
            // The flag is fixed to true, in the position where updateSubmodule passes its
            // recursive choice, so callers of this method have no say in it.
            session.updateSubmoduleRemote(operationId, submodule.path, submodule.url, true);
        },
        std::move(token));
}

QCoro::Task<AfterMutation<RemoteMutationResult>> GitClient::remoteMutation(
    std::function<void(bindings::RepositorySession&)> mutation) {
    Session session = requireSession();
    return runOn(*m_serial, [session, mutation = std::move(mutation)] {
        mutation(*session);
        return readBack([&] { return readRemoteResult(*session); });
    });
}

QCoro::Task<AfterMutation<RemoteMutationResult>> GitClient::createRemote(
    bindings::RemoteCreateOptions options) {
    return remoteMutation([options = std::move(options)](bindings::RepositorySession& session) {
        session.createRemote(options);
    });
}

QCoro::Task<AfterMutation<RemoteMutationResult>> GitClient::updateRemote(
    bindings::RemoteInfo remote, std::string newName, std::string newFetchUrl,
    std::optional<std::string> newPushUrl) {
    // A remote opened with a push URL of its own and saved without one loses it, even when the
    // new fetch URL happens to equal it: pushes then follow the fetch URL wherever it goes.
    const bool hadOwnPushUrl = remote.pushUrl != remote.fetchUrl;
    // The lambda is mutable because current is replaced by what each session call returns. After a
    // rename from "a" to "b", the URL steps must address "b"; with the original name they would
    // look for a remote that is gone. A throw in one step skips the later ones and the read-back.
    return remoteMutation([current = std::move(remote), newName = std::move(newName),
                           newFetchUrl = std::move(newFetchUrl), newPushUrl = std::move(newPushUrl),
                           hadOwnPushUrl](bindings::RepositorySession& session) mutable {
        // Each step names the remote as the step before it left it.
        // The sheet shows the name by its shown text: a name left as shown is left as it is.
        if (newName != current.displayName) {
            current =
                session.renameRemote(current.name, current.fetchUrl, current.pushUrl, newName);
        }
        if (newFetchUrl != current.fetchUrl) {
            current = session.setRemoteFetchUrl(current.name, current.fetchUrl, current.pushUrl,
                                                newFetchUrl);
        }
        // With a push URL given, the step runs only if it differs. Without one, it runs when the
        // remote had its own or when the two URLs now differ. Example: fetch F and push P, saved
        // with fetch P and no push URL. After the fetch step both read P, so comparing them would
        // show no change, but hadOwnPushUrl is true and the separate setting is still cleared.
        if (newPushUrl ? *newPushUrl != current.pushUrl
                       : hadOwnPushUrl || current.pushUrl != current.fetchUrl) {
            current = session.setRemotePushUrl(current.name, current.fetchUrl, current.pushUrl,
                                               newPushUrl);
        }
    });
}

QCoro::Task<AfterMutation<RemoteMutationResult>> GitClient::deleteRemote(
    bindings::RemoteInfo remote) {
    return remoteMutation([remote = std::move(remote)](bindings::RepositorySession& session) {
        // Both URLs go with the name, so the session receives the remote as the caller last saw
        // it.
        session.deleteRemote(remote.name, remote.fetchUrl, remote.pushUrl);
    });
}

QCoro::Task<bindings::LfsStatus> GitClient::lfsStatus() {
    Session session = requireSession();
    return runOn(*m_workers, [session] { return session->lfsStatus(); });
}

QCoro::Task<std::pair<bindings::LfsStatus, bindings::StatusSnapshot>> GitClient::runLfsAction(
    std::uint64_t operationId, bindings::LfsAction action, CancellationToken token) {
    Session session = requireSession();
    // The optional starts empty and is filled only after the action and the status read have both
    // returned. A normal return from the await therefore means that it holds a value, which is
    // what the double dereference at the end relies on: first through the shared pointer, then
    // through the optional.
    auto result =
        std::make_shared<std::optional<std::pair<bindings::LfsStatus, bindings::StatusSnapshot>>>();
    QCoro::Task<> running = runSyncOperation(
        operationId, session,
        [session, operationId, action, result] {
            bindings::LfsStatus status = session->runLfsAction(operationId, action);
            *result = std::pair(std::move(status), session->status());
        },
        std::move(token));
    co_await std::move(running);
    co_return std::move(**result);
}

}  // namespace corvane::client
