/*
 * Reads from the repository on worker threads and hands the results back to the caller's
 * coroutine; applyPatch is the one edit among them. Running reads are stopped in one of three
 * ways: by a serial number for stash details and history, by an operation id for diffs and patch
 * checks, and by a query object for comparisons, line histories and file searches. Methods that
 * take a token look at it again after the await, so a late result is dropped. Commit details and
 * commit file diffs go through m_cache first, and a fresh one is stored only if the session
 * generation is still the one noted before the read.
 */
#include <QPointer>

#include <memory>

#include "client/git_client.h"
#include "client/performance_interval.h"
#include "client/preview_source.h"

namespace corvane::client {

QCoro::Task<bindings::StashDetail> GitClient::stashDetail(bindings::StashEntry stash,
                                                          std::uint64_t maxBytes,
                                                          CancellationToken token) {
    Session session = requireSession();
    token.throwIfCancelled();
    // cancelDiff takes no id, so it cannot say which read it means. The serial fills that gap: it
    // is drawn anew for this read and given both to the forwarding and to the run on the worker.
    const std::uint64_t serial = m_stashDetailReadStop.next();
    const CancellationHandler handler =
        m_stashDetailReadStop.forward(token, serial, [session] { session->cancelDiff(); });
    // The stop is copied into the job together with the serial and token, so the worker does not
    // reach into the client.
    QCoro::Task<bindings::StashDetail> reading = runOn(
        *m_workers,
        [session, stash = std::move(stash), maxBytes, stop = m_stashDetailReadStop, serial, token] {
            return stop.run(serial, token, [&] {
                return session->stashDetail(stash.reference, stash.oid, maxBytes);
            });
        });
    bindings::StashDetail detail = co_await std::move(reading);
    // The read may have finished just before the cancellation came. Its detail is then thrown
    // away, and the caller sees one outcome for a cancelled call.
    token.throwIfCancelled();
    co_return detail;
}

QCoro::Task<bindings::DiffDocument> GitClient::diff(ChangeListItem item, std::uint64_t maxBytes,
                                                    bindings::DiffOptions options,
                                                    CancellationToken token) {
    // Lives in the coroutine's frame, so it spans the wait for the worker and not just the start
    // of the read.
    PerformanceInterval interval("diff_load");
    Session session = requireSession();
    // The coroutine and the worker hold copies of this one operation: the worker sets the id in
    // it, and the handler uses it to cancel that diff alone, leaving others on the session
    // running.
    const CancellableOperation operation(
        [session](std::uint64_t id) { session->cancelDiffOperation(id); });
    const CancellationHandler handler = operation.forward(token);
    const bool staged = item.area == ChangeArea::staged;
    const bool untracked = item.change->kind == bindings::FileChangeKind::untracked;
    // The id is begun on the same worker as the read: one hop, and a cancellation that comes
    // before the id exists still reaches the read.
    QCoro::Task<bindings::DiffDocument> reading =
        runOn(*m_workers,
              [session, operation, path = item.change->path, staged, untracked, maxBytes, options] {
                  // The order matters: the id must be set before the long call starts, or the read
                  // could not be cancelled while it runs.
                  const std::uint64_t id = session->beginDiff();
                  operation.set(id);
                  return session->diffOperation(id, path, staged, untracked, maxBytes, options);
              });
    bindings::DiffDocument document = co_await std::move(reading);
    token.throwIfCancelled();
    co_return document;
}

// The token is checked before and after but not forwarded, so a cancellation midway lets the
// generation finish and then drops the patch.
QCoro::Task<std::vector<std::uint8_t>> GitClient::generatePatch(
    bindings::PatchGenerationOptions options, CancellationToken token) {
    Session session = requireSession();
    token.throwIfCancelled();
    QCoro::Task<std::vector<std::uint8_t>> generating =
        runOn(*m_workers,
              [session, options = std::move(options)] { return session->generatePatch(options); });
    std::vector<std::uint8_t> patch = co_await std::move(generating);
    token.throwIfCancelled();
    co_return patch;
}

QCoro::Task<bindings::PatchCheckReport> GitClient::checkPatch(std::vector<std::uint8_t> patch,
                                                              bindings::PatchApplyOptions options,
                                                              CancellationToken token) {
    Session session = requireSession();
    // The same scheme as for a diff, with ids of its own: they come from beginPatchCheck and are
    // cancelled through cancelPatchCheck.
    const CancellableOperation operation(
        [session](std::uint64_t id) { session->cancelPatchCheck(id); });
    const CancellationHandler handler = operation.forward(token);
    QCoro::Task<bindings::PatchCheckReport> checking = runOn(
        *m_workers, [session, operation, patch = std::move(patch), options = std::move(options)] {
            const std::uint64_t id = session->beginPatchCheck();
            // Set before the check begins, so that a cancellation can reach it while it runs.
            operation.set(id);
            return session->checkPatchOperation(id, patch, options);
        });
    bindings::PatchCheckReport report = co_await std::move(checking);
    token.throwIfCancelled();
    co_return report;
}

// Takes no token: once started, the patch is not stopped from here. If applying throws, the state
// is not read. If only the read fails, readBack reports that beside a patch that has been applied.
QCoro::Task<AfterMutation<RepositoryRefreshResult>> GitClient::applyPatch(
    std::vector<std::uint8_t> patch, bindings::PatchApplyOptions options) {
    Session session = requireSession();
    return runOn(*m_workers, [session, patch = std::move(patch), options = std::move(options)] {
        session->applyPatch(patch, options);
        return readBack([&] {
            bindings::RepositoryState state = session->state();
            return RepositoryRefreshResult{std::move(state.snapshot),
                                           std::move(state.operationState)};
        });
    });
}

// Reads one page. No offset is passed, so restart is what tells a first page from a following one.
QCoro::Task<HistoryCommitPage> GitClient::historyPage(std::uint32_t pageSize, bool restart,
                                                      bindings::HistoryQuery query,
                                                      CancellationToken token) {
    PerformanceInterval interval("parse_history", pageSize);
    Session session = requireSession();
    token.throwIfCancelled();
    // cancelHistory takes no id either, so history reads have a serial and a stop of their own,
    // apart from those of the stash details.
    const std::uint64_t serial = m_historyReadStop.next();
    const CancellationHandler handler =
        m_historyReadStop.forward(token, serial, [session] { session->cancelHistory(); });
    QCoro::Task<HistoryCommitPage> reading =
        runOn(*m_workers, [session, pageSize, restart, query = std::move(query),
                           stop = m_historyReadStop, serial, token] {
            bindings::HistoryPage read = stop.run(serial, token, [&] {
                return session->historyPageFiltered(pageSize, restart, query);
            });
            // The list is built on the worker as well, so the caller's thread does not pay for
            // converting a long page. It happens outside the stop, which covers the session's read
            // alone.
            return HistoryCommitPage{HistoryCommitList(read.commits), read.hasMore};
        });
    HistoryCommitPage page = co_await std::move(reading);
    token.throwIfCancelled();
    co_return page;
}

namespace {

// A cached answer up to this estimate is copied for its caller at once; a larger one (a message
// or diff of megabytes) is copied on a worker, as a copy that size is a stall of the main thread.
constexpr std::int64_t copiedAtOnceCost = 64 * 1024;

// An answer for the caller with the cache's own copy of it, both made on the worker that read it.
template <class Value>
struct ReadAndKept {
    // The caller's copy, moved out at the end of the read.
    Value value;
    // Shared and const: a later hit can copy from it on a worker while the cache drops its own
    // reference.
    std::shared_ptr<const Value> kept;
};

template <class Value>
ReadAndKept<Value> readAndKept(Value value) {
    // The copy must be made before the move in the return, while the value is still whole.
    auto kept = std::make_shared<const Value>(value);
    return {std::move(value), std::move(kept)};
}

}  // namespace

// Looks in the cache first, so a hit needs no open session and takes no turn on the serial queue.
QCoro::Task<bindings::CommitDetail> GitClient::commitDetail(std::string oid) {
    PerformanceInterval interval("ffi_conversion");
    const std::string key = RepositoryCache::commitKey(oid);
    if (RepositoryCache::SharedCommitDetail cached = m_cache.lookupCommitDetail(key)) {
        // The limit itself still counts as small: a cost of 65536 is copied here, one of 65537 on
        // a worker.
        if (RepositoryCache::commitDetailCost(*cached) <= copiedAtOnceCost) {
            co_return *cached;
        }
        // The job holds the shared pointer, so the detail stays alive even if the cache is emptied
        // during the copy.
        QCoro::Task<bindings::CommitDetail> copying =
            runOn(*m_workers, [cached] { return bindings::CommitDetail(*cached); });
        bindings::CommitDetail copy = co_await std::move(copying);
        co_return copy;
    }
    Session session = requireSession();
    // Noted right after the session with no await between them, so the two belong together. If it
    // is 4 here and 5 after the read, the session has changed and the detail must not be stored.
    const std::uint64_t generation = m_sessionGeneration;
    QPointer<GitClient> self(this);
    // Runs on the serial queue, unlike the diffs below, and makes the cache's copy there too, so
    // that the caller's thread copies nothing large.
    QCoro::Task<ReadAndKept<bindings::CommitDetail>> reading =
        runOn(*m_serial, [session, oid] { return readAndKept(session->commitDetail(oid)); });
    ReadAndKept<bindings::CommitDetail> read = co_await std::move(reading);
    // A detail of a repository closed meanwhile is still answered, but not kept for the next.
    if (self && m_sessionGeneration == generation) {
        // The cost is taken from the value before it is moved out to the caller below.
        const std::int64_t cost = RepositoryCache::commitDetailCost(read.value);
        m_cache.insert(key, std::move(read.kept), cost);
    }
    co_return std::move(read.value);
}

// Cached like a commit detail, but cancellable like a diff. A hit is answered without a look at
// the token.
QCoro::Task<bindings::DiffDocument> GitClient::commitFileDiff(std::string oid,
                                                              std::vector<std::uint8_t> path,
                                                              std::uint64_t maxBytes,
                                                              bindings::DiffOptions options,
                                                              CancellationToken token) {
    // Built from everything that shapes the answer, so the same file with another size limit or
    // other options is looked up separately. It has to be made before the path is moved into the
    // job.
    const std::string key = RepositoryCache::diffKey(oid, path, maxBytes, options);
    if (RepositoryCache::SharedDiff cached = m_cache.lookupDiff(key)) {
        if (RepositoryCache::diffCost(*cached) <= copiedAtOnceCost) {
            co_return *cached;
        }
        // A large diff is copied on a worker from the shared pointer, which keeps it alive
        // meanwhile.
        QCoro::Task<bindings::DiffDocument> copying =
            runOn(*m_workers, [cached] { return bindings::DiffDocument(*cached); });
        bindings::DiffDocument copy = co_await std::move(copying);
        co_return copy;
    }
    Session session = requireSession();
    const std::uint64_t generation = m_sessionGeneration;
    QPointer<GitClient> self(this);
    const CancellableOperation operation(
        [session](std::uint64_t id) { session->cancelDiffOperation(id); });
    const CancellationHandler handler = operation.forward(token);
    QCoro::Task<ReadAndKept<bindings::DiffDocument>> reading =
        runOn(*m_workers, [session, operation, oid, path = std::move(path), maxBytes, options] {
            // Begin, set, read, in the same order as in diff, for the same reason.
            const std::uint64_t id = session->beginDiff();
            operation.set(id);
            return readAndKept(session->commitFileDiffOperation(id, oid, path, maxBytes, options));
        });
    ReadAndKept<bindings::DiffDocument> read = co_await std::move(reading);
    // Checked before the cache is touched: a cancelled read is neither returned nor kept.
    token.throwIfCancelled();
    // The pointer is tested first because m_sessionGeneration is a member and cannot be read once
    // the client is gone.
    if (self && m_sessionGeneration == generation) {
        const std::int64_t cost = RepositoryCache::diffCost(read.value);
        m_cache.insert(key, std::move(read.kept), cost);
    }
    co_return std::move(read.value);
}

// Answers with an object for further reading, not with a finished list. A missing revision is
// passed on as missing.
QCoro::Task<std::shared_ptr<bindings::FileInspectionSession>> GitClient::fileHistory(
    std::vector<std::uint8_t> path, std::optional<std::string> revision, bool directory) {
    Session session = requireSession();
    return runOn(*m_workers,
                 [session, path = std::move(path), revision = std::move(revision), directory] {
                     return releasedOffMainThread(session->fileHistory(path, revision, directory));
                 });
}

QCoro::Task<std::shared_ptr<CommitTreeReader>> GitClient::commitTree(std::string oid,
                                                                     CancellationToken token) {
    Session session = requireSession();
    // The token is not forwarded to this read, so a cancelled call still opens the tree and then
    // drops the reader.
    QCoro::Task<std::shared_ptr<CommitTreeReader>> reading = runOn(*m_workers, [session, oid] {
        std::shared_ptr<bindings::CommitTreeSession> tree =
            releasedOffMainThread(session->commitTree(oid));
        auto reader = std::make_shared<CommitTreeReader>();
        // Taken from the opened tree and not from the argument, so the reader names the commit it
        // really shows. Both fields are filled on the worker, and the caller can use them without
        // another call.
        reader->oid = tree->oid();
        reader->parents = tree->parents();
        reader->tree = tree;
        // The reader keeps the session handle beside the tree, so it goes on holding it after the
        // client has moved to another repository.
        reader->repository = session;
        return releasedOffMainThread(std::move(reader));
    });
    std::shared_ptr<CommitTreeReader> reader = co_await std::move(reading);
    token.throwIfCancelled();
    co_return reader;
}

QCoro::Task<std::shared_ptr<RevisionComparisonReader>> GitClient::revisionReadingQuery(
    std::string base, std::string target, CancellationToken token) {
    Session session = requireSession();
    token.throwIfCancelled();
    // Empty until the worker puts the real query in. The handler is attached to it already, before
    // the job is started.
    const CancellableQuery<bindings::RevisionReadingQuery> query;
    const CancellationHandler handler = query.forward(token);
    QCoro::Task<std::shared_ptr<RevisionComparisonReader>> reading =
        runOn(*m_workers, [session, query, base = std::move(base), target = std::move(target)] {
            std::shared_ptr<bindings::RevisionReadingQuery> made = session->revisionReadingQuery();
            // Published before the comparison starts, so a cancellation has something to act on
            // while compare runs.
            query.set(made);
            std::shared_ptr<bindings::RevisionComparison> comparison = made->compare(base, target);
            auto reader = std::make_shared<RevisionComparisonReader>();
            reader->baseOID = comparison->baseOid();
            reader->targetOID = comparison->targetOid();
            reader->files = comparison->files();
            // Moved last: the ids and files above are read through this pointer, which must not be
            // used after the move.
            reader->comparison = releasedOffMainThread(std::move(comparison));
            reader->repository = session;
            return releasedOffMainThread(std::move(reader));
        });
    std::shared_ptr<RevisionComparisonReader> reader = co_await std::move(reading);
    token.throwIfCancelled();
    co_return reader;
}

// The line range goes to the session as given, with no check of its order or bounds here.
QCoro::Task<std::shared_ptr<LineHistoryReader>> GitClient::lineHistory(
    std::string revision, std::vector<std::uint8_t> path, std::uint32_t firstLine,
    std::uint32_t lastLine, CancellationToken token) {
    Session session = requireSession();
    token.throwIfCancelled();
    const CancellableQuery<bindings::RevisionReadingQuery> query;
    const CancellationHandler handler = query.forward(token);
    QCoro::Task<std::shared_ptr<LineHistoryReader>> reading =
        runOn(*m_workers, [session, query, revision = std::move(revision), path = std::move(path),
                           firstLine, lastLine] {
            std::shared_ptr<bindings::RevisionReadingQuery> made = session->revisionReadingQuery();
            // As in the comparison, the query is set before its long call, which is lineHistory
            // here.
            query.set(made);
            auto reader = std::make_shared<LineHistoryReader>();
            reader->history =
                releasedOffMainThread(made->lineHistory(revision, path, firstLine, lastLine));
            // Read from the history just stored, so it is the id that the history itself reports
            // for the revision given.
            reader->oid = reader->history->oid();
            reader->repository = session;
            return releasedOffMainThread(std::move(reader));
        });
    std::shared_ptr<LineHistoryReader> reader = co_await std::move(reading);
    token.throwIfCancelled();
    co_return reader;
}

// Makes a new query for each search, so cancelling one search does not touch another that is still
// running.
QCoro::Task<bindings::RepositoryFileSearchResult> GitClient::fileQuery(std::string text,
                                                                       CancellationToken token) {
    Session session = requireSession();
    token.throwIfCancelled();
    const CancellableQuery<bindings::RepositoryFileQuery> query;
    const CancellationHandler handler = query.forward(token);
    QCoro::Task<bindings::RepositoryFileSearchResult> searching =
        runOn(*m_workers, [session, query, text = std::move(text)] {
            std::shared_ptr<bindings::RepositoryFileQuery> made = session->fileQuery();
            // Must come before search, or the running search could not be cancelled.
            query.set(made);
            return made->search(text);
        });
    bindings::RepositoryFileSearchResult result = co_await std::move(searching);
    token.throwIfCancelled();
    co_return result;
}

QCoro::Task<std::shared_ptr<GitFilePreviewSource>> GitClient::filePreviewSource(
    FilePreviewRequest request) {
    Session session = requireSession();
    return runOn(*m_workers, [session, request = std::move(request)] {
        // The source gets a query made for it alone and the session handle, so it does not depend
        // on the client afterwards. It is built on the worker, together with the query it needs.
        auto source = std::make_shared<GitFilePreviewSource>(
            session, releasedOffMainThread(session->filePreviewQuery()), request);
        return releasedOffMainThread(std::move(source));
    });
}

}  // namespace corvane::client
