/*
 * Loads the detail of the commit selected in the history, then the diff or preview of one file in
 * it. Selecting a commit clears the previous one's detail, file and diff before a new detail read
 * starts; selecting a file does the same for the diff. The reads are coroutines, and the selection
 * may change while they wait. A change or a user's cancel therefore raises a generation counter,
 * and an answer carrying an old number is dropped. Raise the counter before starting a read,
 * because the read keeps the value it was started with.
 */
#include <qcoro/qcorofuture.h>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <utility>

#include "client/thread_hand_off.h"
#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using client::CancellationToken;

void RepositoryStore::selectCommit(const std::optional<bindings::CommitSummary>& commit) {
    const std::optional<QString> oid =
        commit ? std::optional<QString>(QString::fromStdString(commit->oid)) : std::nullopt;
    if (oid == m_selectedCommitOID) {
        // A branch or tag moved onto or off the commit makes the shown detail's references old.
        const bool detailShown = oid && m_commitDetail && m_commitDetail->oid == commit->oid &&
                                 m_commitDetail->decorations == commit->decorations;
        // The same commit with no detail yet, as after a failed read, goes on below, so
        // retryCommitDetail can pass the selected commit again.
        if (detailShown || (!oid && !m_commitDetail)) {
            return;
        }
    }
    assignSelectedCommitOID(oid);
    scheduleNavigationSave();
    // Selecting a commit ends the file diff as well: both counters move, so neither read can fill
    // the fields cleared below with the old commit's data.
    ++m_commitDetailGeneration;
    ++m_historyDiffGeneration;
    cancelTask(m_commitDetailTask);
    cancelTask(m_historyDiffTask);
    assignCommitDetail(std::nullopt);
    assignSelectedCommitFilePath(std::nullopt);
    assignHistoryDiffDocument(emptyDiffDocument());
    if (m_historyFilePreview) {
        closeFilePreviewPair(m_historyFilePreview);
        assignHistoryFilePreview(std::nullopt);
    }
    // A limit raised by loadMoreHistoryFileDiff belongs to one file and must not make the next one
    // load more.
    m_historyDiffByteLimit = defaultDiffByteLimit;
    assignCommitDetailError(std::nullopt);
    assignHistoryDiffError(std::nullopt);
    assignIsLoadingHistoryDiff(false);
    assignIsHistoryDiffLoadingCancelled(false);
    if (!commit) {
        assignIsLoadingCommitDetail(false);
        return;
    }
    assignIsLoadingCommitDetail(true);
    // On two processors the rows' paint would otherwise wait behind the start of git.
    client::callBehindRepaints(
        this, std::exchange(m_commitDetailBehindRepaints, false),
        [this, oid = commit->oid, decorations = commit->decorations,
         generation = m_commitDetailGeneration, token = startTask(m_commitDetailTask)] {
            if (!token.isCancelled() && generation == m_commitDetailGeneration) {
                runCommitDetail(oid, decorations, generation, token);
            }
        });
}

// Takes its arguments by value, since the coroutine outlives the call that started it. A failed
// read is kept as an exception pointer and turned into error text only once the answer is known to
// be current.
QCoro::Task<> RepositoryStore::runCommitDetail(std::string oid,
                                               std::vector<std::string> decorations,
                                               std::int64_t generation, CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::CommitDetail> detail;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::CommitDetail> reading = m_client->commitDetail(oid);
        detail = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The store may have been destroyed during the await, so self is tested before any member. A
    // stale answer leaves the loading flag alone, as it now belongs to the newer selection.
    if (!self || token.isCancelled() || generation != m_commitDetailGeneration ||
        m_selectedCommitOID != QString::fromStdString(oid)) {
        co_return;
    }
    assignIsLoadingCommitDetail(false);
    m_commitDetailTask.reset();
    if (detail) {
        // A detail read before a branch or tag moved may come from the client's cache; the
        // history just read knows the commit's references as they are now.
        detail->decorations = std::move(decorations);
        assignCommitDetail(std::move(detail));
    } else {
        assignCommitDetailError(userFacingErrorText(failure));
    }
}

// Works only while the commit is among the loaded history rows, whose summary selectCommit needs;
// otherwise nothing happens.
void RepositoryStore::retryCommitDetail() {
    if (!m_selectedCommitOID) {
        return;
    }
    if (const std::optional<std::size_t> row =
            loadedHistoryRowOf(m_selectedCommitOID->toStdString())) {
        selectCommit(m_historyCommits[*row]);
    }
}

void RepositoryStore::selectCommitFile(const std::optional<bindings::CommitFileChange>& file) {
    const std::optional<PathBytes> path =
        file ? std::optional<PathBytes>(file->path) : std::nullopt;
    if (path == m_selectedCommitFilePath) {
        return;
    }
    cancelTask(m_historyDiffTask);
    assignSelectedCommitFilePath(path);
    ++m_historyDiffGeneration;
    assignHistoryDiffDocument(emptyDiffDocument());
    if (m_historyFilePreview) {
        closeFilePreviewPair(m_historyFilePreview);
        assignHistoryFilePreview(std::nullopt);
    }
    m_historyDiffByteLimit = defaultDiffByteLimit;
    assignHistoryDiffError(std::nullopt);
    assignIsHistoryDiffLoadingCancelled(false);
    if (file) {
        // For a previewable file this call only clears the diff, and the preview below supplies
        // the content.
        loadHistoryFileDiff();
        if (canPreviewSelectedCommitFile()) {
            loadHistoryFilePreview();
        }
    } else {
        assignIsLoadingHistoryDiff(false);
    }
}

// Returns a copy, or nothing while the detail is still loading or when the path is not in it.
std::optional<bindings::CommitFileChange> RepositoryStore::selectedCommitFile() const {
    if (!m_commitDetail || !m_selectedCommitFilePath) {
        return std::nullopt;
    }
    for (const bindings::CommitFileChange& file : m_commitDetail->files) {
        if (file.path == *m_selectedCommitFilePath) {
            return file;
        }
    }
    return std::nullopt;
}

void RepositoryStore::loadHistoryFileDiff() {
    if (!m_selectedCommitOID || !m_selectedCommitFilePath) {
        return;
    }
    // A previewable file is shown by its preview pair; its bytes are never diffed as text.
    if (canPreviewSelectedCommitFile()) {
        assignIsLoadingHistoryDiff(false);
        assignHistoryDiffDocument(emptyDiffDocument());
        return;
    }
    const bindings::DiffOptions options{m_diffContextLines, m_diffIgnoresWhitespace};
    assignIsLoadingHistoryDiff(true);
    const CancellationToken token = startTask(m_historyDiffTask);
    // Diff reads of the tab never run side by side: the one before this one is stopped, and
    // this one starts when it has ended.
    DiffReadTurn turn = enterDiffPipeline(token);
    runCommitFileDiff(m_selectedCommitOID->toStdString(), *m_selectedCommitFilePath,
                      m_historyDiffByteLimit, options, m_historyDiffGeneration, token,
                      std::move(turn));
}

// Waits for its turn, reads the diff and publishes it with a shared copy. The turn is a parameter,
// so it lives as long as the coroutine does.
QCoro::Task<> RepositoryStore::runCommitFileDiff(std::string oid, PathBytes path,
                                                 std::uint64_t maxBytes,
                                                 bindings::DiffOptions options,
                                                 std::int64_t generation, CancellationToken token,
                                                 DiffReadTurn turn) {
    QPointer<RepositoryStore> self(this);
    QCoro::Task<> waiting = turn.waitForPrevious();
    co_await std::move(waiting);
    if (!self) {
        co_return;
    }
    std::optional<bindings::DiffDocument> document;
    std::exception_ptr failure;
    try {
        // A read cancelled while it waited never reaches the client.
        token.throwIfCancelled();
        QCoro::Task<bindings::DiffDocument> reading =
            m_client->commitFileDiff(oid, path, maxBytes, options, token);
        document = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The token is not tested here: the methods that cancel this read also raise the generation,
    // so a cancelled read ends here without showing an error.
    if (!self || generation != m_historyDiffGeneration ||
        m_selectedCommitOID != QString::fromStdString(oid) || m_selectedCommitFilePath != path) {
        co_return;
    }
    if (document) {
        // The views' copy is made on a worker: it takes longer than a frame for a large diff.
        QFuture<std::shared_ptr<const bindings::DiffDocument>> copying =
            QtConcurrent::run([&loaded = *document] {
                // The captured reference stays valid: document lives in the coroutine frame and is
                // moved from only after the copy has been awaited.
                return std::make_shared<const bindings::DiffDocument>(loaded);
            });
        std::shared_ptr<const bindings::DiffDocument> shared = co_await copying;
        // The selection can change during the copy too, so the whole test is repeated.
        if (!self || generation != m_historyDiffGeneration ||
            m_selectedCommitOID != QString::fromStdString(oid) ||
            m_selectedCommitFilePath != path) {
            co_return;
        }
        assignIsLoadingHistoryDiff(false);
        m_historyDiffTask.reset();
        // Stored first, so the shared copy is already in place when the document is assigned.
        m_arrivingHistoryDiffDocument = std::move(shared);
        assignHistoryDiffDocument(std::move(*document));
    } else {
        assignIsLoadingHistoryDiff(false);
        m_historyDiffTask.reset();
        assignHistoryDiffError(userFacingErrorText(failure));
    }
}

void RepositoryStore::cancelHistoryFileDiffLoading() {
    if (!m_isLoadingHistoryDiff) {
        return;
    }
    ++m_historyDiffGeneration;
    cancelTask(m_historyDiffTask);
    assignIsLoadingHistoryDiff(false);
    assignIsHistoryDiffLoadingCancelled(true);
}

void RepositoryStore::loadMoreHistoryFileDiff() {
    if (!m_historyDiffDocument.isTruncated || m_historyDiffByteLimit >= maximumDiffBytes) {
        return;
    }
    // Comparing before adding keeps the sum within the maximum and free of overflow. With a
    // maximum of 10 and a step of 4, a limit of 4 becomes 8, then 10, after which the test above
    // returns.
    m_historyDiffByteLimit = m_historyDiffByteLimit < maximumDiffBytes - diffChunkSize
                                 ? m_historyDiffByteLimit + diffChunkSize
                                 : maximumDiffBytes;
    reloadHistoryFileDiff();
}

// Keeps the byte limit, so the value raised by loadMoreHistoryFileDiff takes effect. A text diff
// already shown stays until the new one arrives.
void RepositoryStore::reloadHistoryFileDiff() {
    if (!selectedCommitFile()) {
        return;
    }
    ++m_historyDiffGeneration;
    cancelTask(m_historyDiffTask);
    assignHistoryDiffError(std::nullopt);
    assignIsHistoryDiffLoadingCancelled(false);
    loadHistoryFileDiff();
    if (canPreviewSelectedCommitFile()) {
        loadHistoryFilePreview();
    }
}

}  // namespace corvane::store
