/*
 * Runs edits of the repository on worker threads and answers with what the repository looks like
 * afterwards. Simple edits pass a closure to one of two helpers: operationMutation, which answers
 * with the operation result, or editThenStatus, which answers with the status. Both do the edit
 * and the read after it in one job, so an edit that throws skips the read. Discards and ignore
 * rules take two steps instead: a prepare call gives a handle that holds the session and a
 * preview, and a commit call spends it. The reads that follow a commit use the handle's session,
 * not the client's current one.
 */
#include <QPointer>

#include "client/git_client.h"
#include "client/read_back.h"

namespace corvane::client {
namespace {

// Copies the paths in item order and keeps duplicates. Each item must hold a change, as it is
// dereferenced here.
std::vector<std::vector<std::uint8_t>> pathsOf(const std::vector<ChangeListItem>& items) {
    std::vector<std::vector<std::uint8_t>> paths;
    paths.reserve(items.size());
    for (const ChangeListItem& item : items) {
        paths.push_back(item.change->path);
    }
    return paths;
}

bool isStaged(const ChangeListItem& item) {
    return item.area == ChangeArea::staged;
}
bool isUntracked(const ChangeListItem& item) {
    return item.change->kind == bindings::FileChangeKind::untracked;
}

// The status after an edit that git has made, with the operation in progress read from it: a
// failed read leaves the edit done.
StatusMutationResult statusAfterEdit(bindings::RepositorySession& session) {
    AfterMutation<bindings::RepositoryState> read = readBack([&] { return session.state(); });
    // Just one side is ever filled: either the failure alone, with no snapshot and no operation
    // state, or both of those with an empty failure. A caller can so tell an edit whose result
    // could not be read from one that threw.
    if (!read.refreshed) {
        return {std::nullopt, std::nullopt, std::move(read.refreshFailure)};
    }
    return {std::move(read.refreshed->snapshot), std::move(read.refreshed->operationState), {}};
}

}  // namespace

// The common path of the operations below. It is a plain function, not a coroutine, so
// requireSession runs during the call itself, on the caller's thread, and not when the task is
// awaited.
QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::operationMutation(
    std::function<void(bindings::RepositorySession&)> mutation) {
    Session session = requireSession();
    // The job holds its own copy of the session handle and owns the mutation, so it needs nothing
    // of the client while it runs. The read back comes second in the same job: its failure is
    // reported beside the finished mutation, while an exception from the mutation leaves before
    // it.
    return runOn(*m_workers, [session, mutation = std::move(mutation)] {
        mutation(*session);
        return readBack([&] { return readOperationResult(*session); });
    });
}

QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::cherryPick(
    bindings::HistoryCommitOperationOptions options) {
    // The options move into the closure because the session uses them later on a worker, when the
    // parameters of this call may be gone. The other operations capture by value for the same
    // reason.
    return operationMutation([options = std::move(options)](bindings::RepositorySession& session) {
        session.cherryPick(options);
    });
}

QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::revert(
    bindings::HistoryCommitOperationOptions options) {
    return operationMutation([options = std::move(options)](bindings::RepositorySession& session) {
        session.revert(options);
    });
}

QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::reset(std::string oid,
                                                                     bindings::ResetMode mode,
                                                                     std::string expectedHeadOid,
                                                                     std::string expectedBranch) {
    // The expected head and branch are sent along with the target and not compared here: the head
    // can still move between this call and the worker's turn.
    return operationMutation(
        [oid = std::move(oid), mode, expectedHeadOid = std::move(expectedHeadOid),
         expectedBranch = std::move(expectedBranch)](bindings::RepositorySession& session) {
            session.reset(oid, mode, expectedHeadOid, expectedBranch);
        });
}

QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::mergeIntoHead(
    std::vector<std::uint8_t> revision) {
    // The revision stays raw bytes all the way to the session, with no conversion to text.
    return operationMutation(
        [revision = std::move(revision)](bindings::RepositorySession& session) {
            session.mergeIntoHead(revision);
        });
}

QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::rebaseOnto(
    std::vector<std::uint8_t> revision) {
    return operationMutation(
        [revision = std::move(revision)](bindings::RepositorySession& session) {
            session.rebaseOnto(revision);
        });
}

// Converts the draft before the job is made, so the worker gets a finished list in the order of
// the draft. That order is passed on unchanged.
QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::startInteractiveRebase(
    std::string baseOid, std::vector<InteractiveRebaseDraftItem> items) {
    bindings::InteractiveRebaseOptions options;
    options.baseOid = std::move(baseOid);
    options.items.reserve(items.size());
    for (InteractiveRebaseDraftItem& item : items) {
        // A message is passed on for a reword alone; a draft item with another action loses its
        // text here. For example, the message "x" arrives as "x" on a reword and as no value on
        // any other action. An empty message on a reword still arrives as a present, empty string.
        const bool reword = item.action == bindings::InteractiveRebaseAction::reword;
        options.items.push_back(bindings::InteractiveRebaseItem{
            std::move(item.oid), item.action,
            reword ? std::optional<std::string>(std::move(item.message)) : std::nullopt});
    }
    return operationMutation([options = std::move(options)](bindings::RepositorySession& session) {
        session.startInteractiveRebase(options);
    });
}

QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::resolveConflict(
    bindings::ConflictFile file, bindings::OperationKind expectedKind,
    bindings::ConflictResolution resolution, std::optional<std::string> expectedWorkingFileHash) {
    // Of the conflict file just the path is needed. The hash is the one that
    // checkConflictResolution returns in its answer; it is optional, and a missing one is passed
    // on as missing.
    return operationMutation(
        [path = std::move(file.path), expectedKind, resolution,
         hash = std::move(expectedWorkingFileHash)](bindings::RepositorySession& session) {
            session.resolveConflict(expectedKind, path, resolution, hash);
        });
}

// A pure read, so there is nothing to read back and its failure is not wrapped in an
// AfterMutation.
QCoro::Task<bindings::ConflictDocument> GitClient::conflictDocument(
    bindings::ConflictFile file, bindings::OperationKind expectedKind) {
    Session session = requireSession();
    return runOn(*m_workers, [session, path = std::move(file.path), expectedKind] {
        return session->conflictDocument(expectedKind, path);
    });
}

// Finds out whether a resolution needs a question first, and gives the hash of the working file
// that the answer belongs to. Both come from one job, and nothing is changed.
QCoro::Task<ConflictResolutionCheck> GitClient::checkConflictResolution(
    bindings::ConflictFile file, bindings::OperationKind expectedKind,
    bindings::ConflictResolution resolution) {
    Session session = requireSession();
    return runOn(*m_workers, [session, path = std::move(file.path), expectedKind, resolution] {
        // The hash is read first: a file changed after the check is refused by the resolution.
        ConflictResolutionCheck check{session->conflictDocument(expectedKind, path).workingFileHash,
                                      false};
        // Marking as resolved keeps the file as it is, so the question depends on markers left in
        // it. Other resolutions ask when the file is no longer as it was written. For example, a
        // file that is still as written gives true from conflictFileIsAsWritten, so asks becomes
        // false.
        check.asks = resolution == bindings::ConflictResolution::markResolved
                         ? session->conflictMarkersRemain(path)
                         : !session->conflictFileIsAsWritten(path);
        return check;
    });
}

QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::saveConflictResult(
    bindings::OperationKind expectedKind, std::vector<std::uint8_t> path,
    std::string expectedResult, std::string result) {
    // The text the caller started from goes with the new one, so the session has both at the
    // moment it writes.
    return operationMutation([expectedKind, path = std::move(path),
                              expectedResult = std::move(expectedResult),
                              result = std::move(result)](bindings::RepositorySession& session) {
        session.saveConflictResult(expectedKind, path, expectedResult, result);
    });
}

QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::continueOperation(
    bindings::OperationKind expectedKind) {
    // The kind is what the caller believes to be in progress. It travels with the request, here
    // and in skip and abort, because the operation can change before the worker gets to it.
    return operationMutation([expectedKind](bindings::RepositorySession& session) {
        session.continueOperation(expectedKind);
    });
}

QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::skipOperation(
    bindings::OperationKind expectedKind) {
    return operationMutation([expectedKind](bindings::RepositorySession& session) {
        session.skipOperation(expectedKind);
    });
}

QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::abortOperation(
    bindings::OperationKind expectedKind) {
    return operationMutation([expectedKind](bindings::RepositorySession& session) {
        session.abortOperation(expectedKind);
    });
}

// The same read that follows a mutation, but with no edit before it. It is therefore not wrapped
// by readBack: a failure here is the failure of the whole call.
QCoro::Task<OperationMutationResult> GitClient::stateAndBranches() {
    Session session = requireSession();
    return runOn(*m_workers, [session] { return readOperationResult(*session); });
}

namespace {

// Takes the request by value so that its parts can be moved out. The kind is compared exactly:
// "diff" sets diffTool, and any other text, an empty one included, leaves it false.
bindings::ExternalToolOptions toolOptions(ExternalToolLaunchRequest request) {
    return {.executable = std::move(request.executable),
            .arguments = std::move(request.arguments),
            .path = std::move(request.path),
            .line = request.line,
            .diffTool = request.kind == u"diff"};
}

}  // namespace

QCoro::Task<AfterMutation<OperationMutationResult>> GitClient::launchExternalTool(
    ExternalToolLaunchRequest request) {
    // A diff or merge tool runs until the user closes it: it waits on a worker of its own, so
    // the serial queue, the polls and the other reads go on meanwhile.
    return operationMutation(
        [options = toolOptions(std::move(request))](bindings::RepositorySession& session) {
            // This call returns when the tool is done, so the read back after it shows the
            // repository as the tool left it.
            session.launchExternalTool(options);
        });
}

QCoro::Task<bindings::ExternalToolChoice> GitClient::externalToolChoice(
    ExternalToolLaunchRequest request) {
    Session session = requireSession();
    // Built by the same toolOptions as a launch, so the choice is asked for with the very options
    // the launch would use.
    return runOn(*m_workers, [session, options = toolOptions(std::move(request))] {
        return session->externalToolChoice(options);
    });
}

QCoro::Task<> GitClient::stopExternalTool() {
    // Stopping without an open session is a quiet no-op, which is why this reads m_session and
    // does not call requireSession.
    if (!m_session) {
        co_return;
    }
    // Goes to m_control and not to m_workers: the tool being stopped occupies a worker, and the
    // stop must not queue behind jobs there. The answer of the cancel call is dropped on purpose.
    QCoro::Task<> stopping =
        runOn(*m_control, [session = m_session] { (void)session->cancelExternalTool(); });
    co_await std::move(stopping);
}

// The counterpart of operationMutation for edits of the index and working files. The edit runs on
// the worker too, so it must own what it captures.
QCoro::Task<StatusMutationResult> GitClient::editThenStatus(
    std::function<void(bindings::RepositorySession&)> edit) {
    Session session = requireSession();
    return runOn(*m_workers, [session, edit = std::move(edit)] {
        edit(*session);
        return statusAfterEdit(*session);
    });
}

QCoro::Task<StatusMutationResult> GitClient::applyHunkSelection(ChangeListItem item,
                                                                bindings::DiffHunk hunk,
                                                                bindings::DiffOptions options) {
    // The closure takes just the path, the two flags and the patch text, so neither the item nor
    // the hunk has to outlive this call. A tracked file in the staged area, for example, gives
    // staged true and untracked false.
    return editThenStatus([path = item.change->path, staged = isStaged(item),
                           untracked = isUntracked(item), patch = std::move(hunk.patch),
                           options](bindings::RepositorySession& session) {
        session.applyHunkWithOptions(path, staged, untracked, patch, options);
    });
}

QCoro::Task<StatusMutationResult> GitClient::applyLineSelection(
    ChangeListItem item, bindings::DiffHunk hunk, std::vector<std::uint32_t> selectedLines,
    bindings::DiffOptions options) {
    // The chosen lines go on as given, in the caller's order and with duplicates kept. They are
    // sent with the patch of the hunk they were chosen in, since the numbers alone would not say
    // which hunk is meant.
    return editThenStatus([path = item.change->path, staged = isStaged(item),
                           untracked = isUntracked(item), patch = std::move(hunk.patch),
                           lines = std::move(selectedLines),
                           options](bindings::RepositorySession& session) {
        session.applyLinesWithOptions(path, staged, untracked, patch, lines, options);
    });
}

QCoro::Task<StatusMutationResult> GitClient::stage(std::vector<ChangeListItem> items) {
    return changeIndex(std::move(items), true);
}

QCoro::Task<StatusMutationResult> GitClient::unstage(std::vector<ChangeListItem> items) {
    return changeIndex(std::move(items), false);
}

// One body for both directions: stage true adds the paths to the index, false takes them out.
QCoro::Task<StatusMutationResult> GitClient::changeIndex(std::vector<ChangeListItem> items,
                                                         bool stage) {
    return editThenStatus([paths = pathsOf(items), stage](bindings::RepositorySession& session) {
        // This return leaves the closure and not the whole edit, so editThenStatus still reads the
        // status. An empty list thus makes no change to the index, and the caller gets a current
        // status all the same.
        if (paths.empty()) {
            return;
        }
        if (stage) {
            session.stagePaths(paths);
        } else {
            session.unstagePaths(paths);
        }
    });
}

// Only paths are passed on; the area and kind of an item are not looked at. The caller must
// therefore sort the items and send tracked ones here and untracked ones to deleteUntracked.
QCoro::Task<StatusMutationResult> GitClient::discardTracked(std::vector<ChangeListItem> items) {
    return editThenStatus([paths = pathsOf(items)](bindings::RepositorySession& session) {
        session.discardTracked(paths);
    });
}

QCoro::Task<StatusMutationResult> GitClient::deleteUntracked(std::vector<ChangeListItem> items) {
    return editThenStatus([paths = pathsOf(items)](bindings::RepositorySession& session) {
        session.deleteUntracked(paths);
    });
}

// First step of discarding lines. No value for selectedLines is passed on as such and is not the
// same as an empty list.
QCoro::Task<PreparedDiscardHandle> GitClient::prepareDiscard(
    std::vector<std::uint8_t> path, std::vector<std::uint8_t> patch,
    std::optional<std::vector<std::uint32_t>> selectedLines, bindings::DiffOptions options,
    std::shared_ptr<bindings::DiscardPreparation> request, CancellationToken token) {
    Session session = requireSession();
    // Set up before the job is started, so a cancellation that comes while the job still waits for
    // a worker reaches the request as well. The handler is a local of the coroutine and so lives
    // through the await.
    const CancellationHandler handler =
        forwardCancellation(token, [request] { request->cancel(); });
    QCoro::Task<bindings::DiscardPreview> preparing =
        runOn(*m_workers, [session, path = std::move(path), patch = std::move(patch),
                           lines = std::move(selectedLines), options, request] {
            return session->prepareDiscard(path, patch, lines, options, request);
        });
    bindings::DiscardPreview preview = co_await std::move(preparing);
    // A cancellation can come when the preparation has already succeeded. The caller then gets no
    // handle and could neither commit nor drop the prepared discard, so it is given back here by
    // its token. That runs on the cancellation pool and is not waited for.
    if (token.isCancelled()) {
        startOn(cancellationPool(),
                [session, prepared = preview.token] { session->cancelPreparedDiscard(prepared); });
        throw TaskCancelled();
    }
    // The session goes into the handle because the preview's token was issued by it: the commit
    // has to reach this session even if the client has opened another one by then.
    co_return PreparedDiscardHandle{session, std::move(preview)};
}

QCoro::Task<bool> GitClient::commitPreparedDiscard(PreparedDiscardHandle handle) {
    // The client can be destroyed while the commit runs. The job uses the handle's session and
    // does not need the client, but m_cache is a member and may be touched only after this pointer
    // is checked.
    QPointer<GitClient> self(this);
    QCoro::Task<bool> committing =
        runOn(*m_workers, [session = handle.session, prepared = handle.preview.token] {
            return session->commitPreparedDiscard(prepared);
        });
    const bool done = co_await std::move(committing);
    if (self) {
        // The cache is emptied whether the commit answered true or false; the answer goes to the
        // caller unchanged.
        m_cache.removeAll();
    }
    co_return done;
}

// The status after a prepared edit is read on the session it was prepared on, once a close
// that ran meanwhile has settled.
QCoro::Task<bindings::StatusSnapshot> GitClient::statusOfPreparedSession(Session session) {
    QPointer<GitClient> self(this);
    QCoro::Task<> settling = closeSettled();
    co_await std::move(settling);
    // The wait can outlast the client, and m_workers below is its member. With the client gone the
    // read cannot be started, so it ends as cancelled.
    if (!self) {
        throw TaskCancelled();
    }
    QCoro::Task<bindings::StatusSnapshot> reading =
        runOn(*m_workers, [session = std::move(session)] { return session->status(); });
    co_return co_await std::move(reading);
}

// Waits and checks like statusOfPreparedSession, but reads the whole state, which has the
// operation in progress beside the status snapshot.
QCoro::Task<bindings::RepositoryState> GitClient::stateOfPreparedSession(Session session) {
    QPointer<GitClient> self(this);
    QCoro::Task<> settling = closeSettled();
    co_await std::move(settling);
    if (!self) {
        throw TaskCancelled();
    }
    QCoro::Task<bindings::RepositoryState> reading =
        runOn(*m_workers, [session = std::move(session)] { return session->state(); });
    co_return co_await std::move(reading);
}

QCoro::Task<bindings::StatusSnapshot> GitClient::statusAfterLineDiscard(
    PreparedDiscardHandle handle) {
    // Only the session of the handle is used, so this still works when the commit has spent the
    // token.
    return statusOfPreparedSession(std::move(handle.session));
}

QCoro::Task<PreparedFileDiscardHandle> GitClient::prepareFileDiscard(
    std::vector<bindings::FileChange> changes, std::vector<std::uint8_t> previewPath,
    bool includeStaged, std::uint64_t maxBytes,
    std::shared_ptr<bindings::DiscardPreparation> request, CancellationToken token) {
    Session session = requireSession();
    std::vector<bindings::FileDiscardTarget> targets;
    targets.reserve(changes.size());
    for (bindings::FileChange& change : changes) {
        // Only a rename keeps its original path; for other kinds it is dropped. A file renamed
        // from a to b becomes the target b, not untracked, with original path a. An untracked file
        // becomes its path, untracked, with no original path.
        const bool renamed = change.kind == bindings::FileChangeKind::renamed;
        targets.push_back(bindings::FileDiscardTarget{
            std::move(change.path), change.kind == bindings::FileChangeKind::untracked,
            renamed ? std::move(change.originalPath) : std::nullopt});
    }
    const CancellationHandler handler =
        forwardCancellation(token, [request] { request->cancel(); });
    QCoro::Task<PreparedFileDiscardHandle> preparing =
        runOn(*m_workers, [session, targets = std::move(targets),
                           previewPath = std::move(previewPath), includeStaged, maxBytes, request] {
            // The wrapped pointer is the one put into the handle, so the handle and its copies
            // share it.
            std::shared_ptr<bindings::FileDiscardPlan> plan =
                releasedOffMainThread(session->prepareFileDiscard(
                    targets, previewPath, includeStaged, maxBytes, request));
            // The diff is taken from the plan while still on the worker, so the caller has the
            // preview without another call.
            bindings::DiffDocument diff = plan->diff();
            return PreparedFileDiscardHandle{session, plan, std::move(diff)};
        });
    PreparedFileDiscardHandle prepared = co_await std::move(preparing);
    // For a late cancellation it is enough to throw: the handle is a local here, and its hold on
    // the plan ends with it. There is no token to give back, unlike in prepareDiscard.
    token.throwIfCancelled();
    co_return prepared;
}

QCoro::Task<> GitClient::commitFileDiscard(PreparedFileDiscardHandle handle) {
    QPointer<GitClient> self(this);
    QCoro::Task<> committing = runOn(*m_workers, [session = handle.session, plan = handle.plan] {
        session->commitFileDiscard(plan);
    });
    try {
        co_await std::move(committing);
    } catch (...) {
        // A failed discard may have changed some files: nothing cached may outlive it.
        if (self) {
            m_cache.removeAll();
        }
        // Rethrows the same exception, so the caller still learns why the discard failed.
        throw;
    }
    if (self) {
        m_cache.removeAll();
    }
}

QCoro::Task<bindings::StatusSnapshot> GitClient::statusAfterFileDiscard(
    PreparedFileDiscardHandle handle) {
    return statusOfPreparedSession(std::move(handle.session));
}

// For a caller that also needs the operation in progress; statusAfterFileDiscard gives the
// snapshot alone.
QCoro::Task<bindings::RepositoryState> GitClient::stateAfterFileDiscard(
    PreparedFileDiscardHandle handle) {
    return stateOfPreparedSession(std::move(handle.session));
}

// First step of adding ignore rules, with the same course as prepareDiscard: forward the
// cancellation, prepare on a worker, then hand out a handle.
QCoro::Task<PreparedIgnoreHandle> GitClient::prepareIgnore(
    std::vector<ChangeListItem> items, bindings::IgnoreRuleKind kind,
    std::shared_ptr<bindings::IgnorePreparation> request, CancellationToken token) {
    Session session = requireSession();
    const CancellationHandler handler =
        forwardCancellation(token, [request] { request->cancel(); });
    // The paths are copied while the closure is built, before the job starts, so the worker does
    // not read the items.
    QCoro::Task<bindings::IgnorePreview> preparing =
        runOn(*m_workers, [session, paths = pathsOf(items), kind, request] {
            return session->prepareIgnore(paths, kind, request);
        });
    bindings::IgnorePreview preview = co_await std::move(preparing);
    // The preview exists by now but nobody will receive it, so its token is given back before the
    // call ends as cancelled.
    if (token.isCancelled()) {
        startOn(cancellationPool(),
                [session, prepared = preview.token] { session->cancelPreparedIgnore(prepared); });
        throw TaskCancelled();
    }
    co_return PreparedIgnoreHandle{session, std::move(preview)};
}

// Commits on the session that prepared the rules. As with a line discard, the cache is emptied for
// either answer, provided the client still exists.
QCoro::Task<bool> GitClient::commitPreparedIgnore(PreparedIgnoreHandle handle) {
    QPointer<GitClient> self(this);
    QCoro::Task<bool> committing =
        runOn(*m_workers, [session = handle.session, prepared = handle.preview.token] {
            return session->commitPreparedIgnore(prepared);
        });
    const bool done = co_await std::move(committing);
    if (self) {
        m_cache.removeAll();
    }
    co_return done;
}

QCoro::Task<bindings::StatusSnapshot> GitClient::statusAfterIgnore(PreparedIgnoreHandle handle) {
    return statusOfPreparedSession(std::move(handle.session));
}

}  // namespace corvane::client
