/*
 * Loads the commit history of a file or directory, or the blame of a file, through one core
 * session and tells views of each change with changed(). reload starts runLoad, which finds or
 * opens the session and passes it to streamHistory or streamBlame, and those add to the content as
 * events arrive. Selecting a commit loads its detail and diff on their own, under a second
 * generation counter. After waiting for a result the coroutines check that the store still exists
 * and that their generation is current, so cancel makes late results harmless by raising both
 * counters. m_contentRevision counts content changes, m_epoch replacements of the content.
 */
#include "views/inspection/file_inspection_store.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "client/git_client.h"
#include "client/lifecycle.h"
#include "client/readers.h"
#include "client/thread_hand_off.h"
#include "store/repository_store.h"
#include "views/inspection/line_history_store.h"

namespace corvane::views {

namespace {

// Stopping a session is a core call, and the main thread never makes one.
void cancelSession(std::shared_ptr<bindings::FileInspectionSession> session) {
    // The task owns a reference, so the session lives until cancel has returned even if the store
    // is gone by then.
    client::cancellationPool().start([session = std::move(session)] { session->cancel(); });
}

// Opens the inspection's session where it is called: on the pool thread whose stream then
// starts on it, with no hop through the main thread in between. `forBlame`: the session is
// opened for the blame of the file at HEAD with its local changes, whose git starts at once.
client::InspectionSessionOpener sessionOpener(QPointer<client::GitClient> client,
                                              std::vector<std::uint8_t> path,
                                              std::optional<std::string> revision, bool directory,
                                              bool forBlame) {
    // The client is checked and asked for its session here, at the call. The returned closure
    // holds plain values and no QPointer, so it can run on another thread.
    if (!client) {
        throw client::GitClientStateError();
    }
    client::GitClient::Session repository = client->openSession();
    return
        [repository, path = std::move(path), revision = std::move(revision), directory, forBlame] {
            return client::releasedOffMainThread(
                forBlame ? repository->fileHistoryForBlame(path)
                         : repository->fileHistory(path, revision, directory));
        };
}

// The line history's reader, opened at the commit the session's blame shows.
QCoro::Task<std::shared_ptr<client::LineHistoryReader>> openLineHistoryReader(
    QPointer<client::GitClient> client, std::shared_ptr<bindings::FileInspectionSession> session,
    std::vector<std::uint8_t> path, std::uint32_t start, std::uint32_t end,
    client::CancellationToken token) {
    if (!client) {
        throw client::GitClientStateError();
    }
    QCoro::Task<std::string> resolving =
        client::runOn(client::readerPool(), [session] { return session->committedRevision(); });
    std::string revision = co_await std::move(resolving);
    token.throwIfCancelled();
    // The client may have been destroyed while the revision was being resolved; the QPointer is
    // null then.
    if (!client) {
        throw client::GitClientStateError();
    }
    QCoro::Task<std::shared_ptr<client::LineHistoryReader>> opening =
        client->lineHistory(std::move(revision), std::move(path), start, end, std::move(token));
    co_return co_await std::move(opening);
}

}  // namespace

// A directory has no blame, so it forces history mode whatever mode was asked for, and the
// target's own flag is made to agree. m_includesLocalChanges is computed from m_revision, which
// therefore has to be declared before it in the class.
FileInspectionStore::FileInspectionStore(QPointer<client::GitClient> client,
                                         store::RepositoryFileActionTarget target,
                                         std::optional<QString> revision, bool directory, Mode mode)
    : m_client(std::move(client)),
      m_target(std::move(target)),
      m_revision(std::move(revision)),
      m_directory(directory),
      m_mode(directory ? Mode::history : mode),
      // The working tree's changes belong on top of HEAD only: a blame asked for at a revision
      // shows that revision as it was committed.
      m_includesLocalChanges(!m_revision.has_value()) {
    m_target.isDirectory = directory;
}

std::shared_ptr<FileInspectionStore> FileInspectionStore::answering(
    store::RepositoryStore& store, const store::FileInspectionRequest& request) {
    return std::make_shared<FileInspectionStore>(
        QPointer<client::GitClient>(&store.gitClient()), request.target, request.target.revision,
        request.target.isDirectory, request.history ? Mode::history : Mode::blame);
}

std::shared_ptr<FileInspectionStore> shownFileInspection(const store::RepositoryStore& store) {
    const std::optional<store::FileInspectionRequest>& request = store.fileInspectionRequest();
    // Null stands for two cases: no request is open, or its model is of another type.
    return request ? std::dynamic_pointer_cast<FileInspectionStore>(request->model) : nullptr;
}

FileInspectionStore::~FileInspectionStore() {
    // The coroutines notice the destruction through their QPointer; cancelling the tokens also
    // lets work that is still running end early.
    for (std::optional<client::CancellationToken>* task : {&m_task, &m_detailTask, &m_diffTask}) {
        if (*task) {
            (*task)->cancel();
        }
    }
    // A closing inspection's blame of a long file ends on a worker too.
    replaceBlame(std::nullopt);
}

void FileInspectionStore::setIncludesLocalChanges(bool includes) {
    assign(m_includesLocalChanges, includes, Property::includesLocalChanges);
}

// A loaded blame answers from its own document. Until there is one, and in history mode, the lack
// of a revision decides.
bool FileInspectionStore::showsWorkingTree() const {
    if (m_mode == Mode::blame && m_blame) {
        return m_blame->isWorkingTree;
    }
    return !m_revision.has_value();
}

// True only for a selected commit that is in the list but whose changed paths have not arrived. An
// id that is not listed does not wait, as no event for it can be counted on.
bool FileInspectionStore::isWaitingForPaths() const {
    if (m_mode != Mode::history || !m_selectedOID) {
        return false;
    }
    const bool listed = std::any_of(m_commits.begin(), m_commits.end(), [&](const auto& commit) {
        return commit.oid == *m_selectedOID;
    });
    return listed && !m_pathsReady.contains(*m_selectedOID);
}

// Selection, detail and diff are not touched here; callers clear them themselves.
void FileInspectionStore::clearContent() {
    assign(m_commits, {}, Property::commits);
    m_pathsReady.clear();
    m_incompletePage = false;
    if (m_blame) {
        replaceBlame(std::nullopt);
        emit changed(Property::blame);
    }
    m_incompleteBlame = false;
    ++m_contentRevision;
    // The epoch rises even if nothing was shown. A view that compares epochs then drops its rows,
    // where a new content revision alone would only make it read them again.
    ++m_epoch;
    assign(m_hasMore, false, Property::hasMore);
}

// With reset, everything is dropped and loaded anew. Without it the call continues: it fetches the
// next page or takes up a broken-off load, and returns if a load is running or nothing is left to
// fetch.
void FileInspectionStore::reload(bool reset) {
    if (reset) {
        // This has to come first: it ends the running load and clears m_isLoading, without which
        // the check below would return before the new load began.
        cancel();
        clearContent();
        assign(m_selectedOID, {}, Property::selectedOID);
        assign(m_detail, {}, Property::detail);
        assign(m_detailError, {}, Property::detailError);
        assign(m_diffDocument, {}, Property::diffDocument);
        assign(m_diffError, {}, Property::diffError);
        m_diffLimit = diffLimitStep;
    }
    if (m_isLoading) {
        return;
    }
    // A new session may see another history: what the old one listed goes first.
    if (!m_session && (!m_commits.empty() || m_blame)) {
        selectCommit(std::nullopt);
        clearContent();
    }
    // A finished blame, or a history with neither a further nor a broken-off page, needs no load.
    // An empty history does not count as finished and is asked for again.
    if ((m_mode == Mode::blame && m_blame && !m_incompleteBlame) ||
        (m_mode == Mode::history && !m_commits.empty() && !m_hasMore && !m_incompletePage)) {
        return;
    }
    assign(m_isLoading, true, Property::isLoading);
    assign(m_isCancelled, false, Property::isCancelled);
    assign(m_selectedLineRange, {}, Property::selectedLineRange);
    assign(m_error, {}, Property::error);
    client::CancellationToken token;
    // One copy of the token stays here for cancel(), the other travels with the coroutine.
    m_task = token;
    // Dropping the returned task does not stop the coroutine: QCoro runs it at once up to its
    // first suspension and lets it finish by itself. Its end shows in m_isLoading.
    runLoad(m_generation, std::move(token));
}

// Only this combination may use the blame opener, which is given the path alone: a revision or a
// directory flag would be lost.
bool FileInspectionStore::blamesLocalChanges() const {
    return m_mode == Mode::blame && m_includesLocalChanges && !m_revision && !m_directory;
}

// Starts opening the session before a load asks for it; runLoad then waits for this task instead
// of beginning from nothing. Does nothing if a session, a load or a blame is already there.
void FileInspectionStore::openBlameSessionAhead() {
    if (!blamesLocalChanges() || m_session || m_sessionAhead || m_isLoading || m_blame) {
        return;
    }
    SessionOpener open;
    try {
        open = sessionOpener(m_client, m_target.path, std::nullopt, false, true);
    } catch (...) {
        // The load opens it again and tells why it failed.
        return;
    }
    m_sessionAhead.emplace(client::runOn(client::readerPool(), std::move(open)));
}

// Looks for a session in order: the one being opened ahead, then the one kept from an earlier
// load. If there is neither, it passes on an opener, which the stream uses to open its own.
QCoro::Task<> FileInspectionStore::runLoad(std::int64_t generation,
                                           client::CancellationToken token) {
    QPointer<FileInspectionStore> self(this);
    if (m_sessionAhead) {
        // A session no load takes ends, and its git with it, once it is open and dropped.
        QCoro::Task<std::shared_ptr<bindings::FileInspectionSession>> opening =
            std::move(*m_sessionAhead);
        // The member is emptied before the wait, so no other load can take the same task.
        m_sessionAhead.reset();
        if (!m_session && blamesLocalChanges()) {
            std::shared_ptr<bindings::FileInspectionSession> opened;
            try {
                opened = co_await std::move(opening);
            } catch (...) {
                // Opened again below, which tells why it failed.
            }
            // A load that was cancelled during the wait must not touch m_isLoading or m_task: they
            // may already belong to the next one.
            if (!self || !isCurrent(generation, token)) {
                co_return;
            }
            if (!m_session) {
                m_session = std::move(opened);
            }
        }
    }
    std::shared_ptr<bindings::FileInspectionSession> session = m_session;
    SessionOpener open;
    if (!session) {
        // sessionOpener throws here if the client is gone. No stream exists yet to report that, so
        // this branch ends the load itself.
        try {
            open =
                sessionOpener(m_client, m_target.path,
                              m_revision ? std::optional(m_revision->toStdString()) : std::nullopt,
                              m_directory, blamesLocalChanges());
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            assign(m_error, std::optional(client::userFacingErrorMessage(failure)),
                   Property::error);
            assign(m_isLoading, false, Property::isLoading);
            m_task.reset();
            co_return;
        }
    }
    if (m_mode == Mode::history) {
        QCoro::Task<> streaming =
            streamHistory(generation, token, std::move(session), std::move(open));
        co_await std::move(streaming);
        co_return;
    }
    QCoro::Task<> blaming = streamBlame(generation, token, std::move(session), std::move(open));
    co_await std::move(blaming);
}

// Raises the epoch on every call, but leaves m_contentRevision and the signal to the caller.
void FileInspectionStore::replaceBlame(std::optional<bindings::BlameDocument> blame) {
    std::optional<bindings::BlameDocument> replaced = std::exchange(m_blame, std::move(blame));
    // A long file's lines are many small values: freeing them is a stall of its own. Nothing to
    // free wakes no worker, which would take a processor from the first rows.
    if (replaced) {
        // The closure owns the old document and empties it while it runs, so the lines are freed
        // on the worker and not where the closure itself is later destroyed.
        client::startOn(client::backgroundPool(),
                        [replaced = std::move(replaced)]() mutable { replaced.reset(); });
    }
    ++m_epoch;
}

QCoro::Task<> FileInspectionStore::streamBlame(
    std::int64_t generation, client::CancellationToken token,
    std::shared_ptr<bindings::FileInspectionSession> session, SessionOpener open) {
    QPointer<FileInspectionStore> self(this);
    if (m_blame) {
        // What an interrupted load showed is incomplete.
        replaceBlame(std::nullopt);
        ++m_contentRevision;
        emit changed(Property::blame);
    }
    // Stays true if the load breaks off, so that reload does not take a partial blame for a
    // finished one.
    m_incompleteBlame = true;
    // Dropping the stream before its end stops the core's blame.
    const std::shared_ptr<client::BlameStream> stream =
        session ? client::BlameStream::start(std::move(session), m_includesLocalChanges)
                : client::BlameStream::start(std::move(open), m_includesLocalChanges);
    // A document is shown with its first blamed lines, or at the end.
    std::optional<bindings::BlameDocument> told;
    try {
        while (true) {
            QCoro::Task<std::optional<client::BlameEvent>> reading = stream->next();
            std::optional<client::BlameEvent> event = co_await std::move(reading);
            // self is tested first, as a destroyed store cannot be asked for its generation.
            // Returning also lets go of the stream.
            if (!self || !isCurrent(generation, token)) {
                co_return;
            }
            // If the stream opened the session itself, the store adopts it at the first event;
            // later pages, details and diffs then run on the same one.
            if (!m_session) {
                m_session = stream->session();
            }
            if (!event) {
                break;
            }
            if (auto* document = std::get_if<bindings::BlameDocument>(&*event)) {
                told = std::move(*document);
                continue;
            }
            auto& ranges = std::get<std::vector<bindings::BlameRange>>(*event);
            // For a document followed by two batches, the first batch is written into the
            // held-back lines, which then replace the blame under a new epoch. The second is
            // written into the lines already shown, and the epoch stays.
            if (told) {
                applyBlameRanges(told->lines, std::move(ranges));
                // exchange leaves told empty. A plain move would leave the optional engaged, and
                // the next batch would take this branch again with moved-from lines.
                replaceBlame(std::exchange(told, std::nullopt));
                ++m_contentRevision;
            } else if (m_blame) {
                // The rows are kept together with the revision they lead to, so a view showing the
                // revision just before can repaint these rows alone.
                m_lastBlameFill = applyBlameRanges(m_blame->lines, std::move(ranges));
                m_lastBlameFillRevision = ++m_contentRevision;
            } else {
                ++m_contentRevision;
            }
            emit changed(Property::blame);
        }
    } catch (...) {
        // A cancelled load has an older generation and reports nothing. A current one drops its
        // partial blame, unlike the history, which keeps the commits it has.
        if (self && generation == m_generation) {
            if (m_blame) {
                replaceBlame(std::nullopt);
                ++m_contentRevision;
                emit changed(Property::blame);
            }
            assign(m_error, std::optional(client::userFacingErrorMessage(std::current_exception())),
                   Property::error);
            assign(m_isLoading, false, Property::isLoading);
            m_task.reset();
        }
        co_return;
    }
    // self was checked after the last wait and nothing has suspended since, so the members can be
    // used.
    if (generation == m_generation) {
        m_incompleteBlame = false;
        // The document came but no batch followed it, so it is shown as it arrived.
        if (told) {
            replaceBlame(std::move(told));
            ++m_contentRevision;
            emit changed(Property::blame);
        }
        assign(m_isLoading, false, Property::isLoading);
        m_task.reset();
    }
}

// Copies each range's commit data onto the lines it covers and returns the rows changed as pairs
// of first row and count. Line numbers start at 1, rows at 0.
BlameFilledRows applyBlameRanges(std::vector<bindings::BlameLine>& lines,
                                 std::vector<bindings::BlameRange> ranges) {
    BlameFilledRows filled;
    for (bindings::BlameRange& range : ranges) {
        const std::uint64_t first = range.first.lineNumber;
        std::uint64_t count = 0;
        while (count < range.lineCount && first != 0 && first + count - 1 < lines.size() &&
               lines[first + count - 1].lineNumber == first + count) {
            ++count;
        }
        for (std::uint64_t offset = 0; offset < count; ++offset) {
            bindings::BlameLine& line = lines[first + offset - 1];
            line.authorTime = range.first.authorTime;
            // Numbers in the earlier file advance with the run: a range of three starting at 20
            // gives 20, 21 and 22.
            line.originalLine = range.first.originalLine + offset;
            line.uncommitted = range.first.uncommitted;
            // All lines but the last copy the strings and the last one takes them over: a run of
            // three makes two copies and one move. Moving any sooner would leave the lines after
            // it with moved-from strings.
            if (offset + 1 < count) {
                line.oid = range.first.oid;
                line.author = range.first.author;
                line.authorEmail = range.first.authorEmail;
                line.summary = range.first.summary;
                line.originalPath = range.first.originalPath;
            } else {
                line.oid = std::move(range.first.oid);
                line.author = std::move(range.first.author);
                line.authorEmail = std::move(range.first.authorEmail);
                line.summary = std::move(range.first.summary);
                line.originalPath = std::move(range.first.originalPath);
            }
        }
        // A range that matched no line leaves no entry, which also keeps a line number of 0 away
        // from the subtraction.
        if (count > 0) {
            filled.emplace_back(static_cast<std::uint32_t>(first - 1),
                                static_cast<std::uint32_t>(count));
        }
    }
    return filled;
}

QCoro::Task<> FileInspectionStore::streamHistory(
    std::int64_t generation, client::CancellationToken token,
    std::shared_ptr<bindings::FileInspectionSession> session, SessionOpener open) {
    QPointer<FileInspectionStore> self(this);
    // Filled with the commits already listed, so a page that is read again after breaking off does
    // not list them twice.
    std::unordered_set<std::string> known;
    for (const bindings::CommitSummary& commit : m_commits) {
        known.insert(commit.oid);
    }
    // Only the completion event clears this, so a page that failed halfway is taken up again by
    // reload even if m_hasMore is false.
    m_incompletePage = true;
    // Dropping the stream before its end stops the core's walk.
    const std::shared_ptr<client::FileHistoryStream> stream =
        session ? client::FileHistoryStream::start(std::move(session), historyPageSize)
                : client::FileHistoryStream::start(std::move(open), historyPageSize);
    // The commits the stream holds when one is taken are shown together, the first ones too:
    // shown one by one, the page's hundred refreshes of the whole window came before its first
    // rows were painted, and showing the first at once painted them later than a batch did.
    std::size_t announced = m_commits.size();
    // announced is how many commits the views have been told of. If it is 0 and 30 have gathered,
    // one signal covers all 30 and the first is selected, unless a commit is selected already.
    // With nothing new it does nothing.
    const auto announce = [&] {
        if (m_commits.size() == announced) {
            return;
        }
        // The id is copied before the signal, because a slot could change m_commits and leave a
        // reference dangling.
        std::string first = m_commits[announced].oid;
        announced = m_commits.size();
        ++m_contentRevision;
        emit changed(Property::commits);
        if (!m_selectedOID) {
            // The flag is raised only around this call, which reads it when it schedules its
            // loads. Selections made from elsewhere find it false.
            m_loadsBehindRepaints = true;
            selectCommit(std::move(first));
            m_loadsBehindRepaints = false;
        }
    };
    try {
        while (true) {
            QCoro::Task<std::optional<client::FileHistoryEvent>> reading = stream->next();
            std::optional<client::FileHistoryEvent> event = co_await std::move(reading);
            if (!self || !isCurrent(generation, token)) {
                co_return;
            }
            if (!m_session) {
                m_session = stream->session();
            }
            if (!event) {
                break;
            }
            if (auto* completed = std::get_if<client::FileHistoryCompleted>(&*event)) {
                // Gathered rows go out first, so views have the whole page before they learn
                // whether another follows.
                announce();
                assign(m_hasMore, completed->page.hasMore, Property::hasMore);
                m_incompletePage = false;
                continue;
            }
            const auto& [commit, pathsReady] = std::get<client::FileHistoryCommit>(*event);
            // A commit may come again once its paths are ready: insert then returns false and no
            // second row is added, but the paths are still noted below.
            if (known.insert(commit.oid).second) {
                m_commits.push_back(commit);
            }
            if (pathsReady) {
                m_pathsReady.insert(commit.oid);
                if (m_selectedOID == commit.oid) {
                    // A commit's changed paths come right behind its row, which is usually not
                    // drawn yet: the diff's git waits for that drawing rather than slow it down.
                    m_loadsBehindRepaints = true;
                    loadDiff();
                    m_loadsBehindRepaints = false;
                }
            }
            // While events are waiting, the commits only gather. With three queued and none
            // arriving meanwhile, one signal goes out after the third.
            if (stream->bufferedEvents() == 0) {
                announce();
            }
        }
    } catch (...) {
        if (self && generation == m_generation) {
            // Commits read before the failure but not yet announced are shown ahead of the error.
            announce();
            // What was streamed stays; the page counts as incomplete, so a reload goes on.
            assign(m_error, std::optional(client::userFacingErrorMessage(std::current_exception())),
                   Property::error);
            assign(m_isLoading, false, Property::isLoading);
            m_task.reset();
        }
        co_return;
    }
    announce();
    // announce runs slots, and one of them may have cancelled or restarted the load, hence the
    // comparison.
    if (generation == m_generation) {
        assign(m_isLoading, false, Property::isLoading);
        m_task.reset();
    }
}

// An empty id counts as no selection. Choosing the selected commit again does nothing once its
// detail is there; without a detail it loads again, which allows a retry after a failure.
void FileInspectionStore::selectCommit(std::optional<std::string> oid) {
    if (oid && oid->empty()) {
        oid.reset();
    }
    if (oid == m_selectedOID && m_detail) {
        return;
    }
    // Raised before the tokens are cancelled, so even a result that is already on its way counts
    // as outdated.
    const std::int64_t generation = ++m_detailGeneration;
    for (std::optional<client::CancellationToken>* task : {&m_detailTask, &m_diffTask}) {
        if (*task) {
            (*task)->cancel();
        }
    }
    assign(m_selectedOID, oid, Property::selectedOID);
    assign(m_detail, {}, Property::detail);
    assign(m_detailError, {}, Property::detailError);
    assign(m_diffDocument, {}, Property::diffDocument);
    assign(m_diffError, {}, Property::diffError);
    m_diffLimit = diffLimitStep;
    // The cancelled diff does not clear this itself, and loadDiff below would return at once if it
    // were still true.
    assign(m_isLoadingDiff, false, Property::isLoadingDiff);
    // Without a session the selection is kept, but there is nothing to load it from.
    if (!oid || !m_session) {
        assign(m_isLoadingDetail, false, Property::isLoadingDetail);
        return;
    }
    assign(m_isLoadingDetail, true, Property::isLoadingDetail);
    // If the changed paths are still missing, streamHistory calls loadDiff when they arrive.
    if (!isWaitingForPaths()) {
        loadDiff();
    }
    client::CancellationToken token;
    m_detailTask = token;
    client::callBehindRepaints(this, m_loadsBehindRepaints,
                               [this, generation, oid = std::move(*oid), token] {
                                   // The closure may run only after another commit was chosen; it
                                   // then does nothing.
                                   if (generation == m_detailGeneration) {
                                       runDetail(generation, oid, token);
                                   }
                               });
}

QCoro::Task<> FileInspectionStore::runDetail(std::int64_t generation, std::string oid,
                                             client::CancellationToken token) {
    QPointer<FileInspectionStore> self(this);
    std::optional<bindings::CommitDetail> detail;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::CommitDetail> loading =
            client::runFileInspectionQueryCancellable(m_session, std::move(oid), token);
        detail = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    // Once another selection has been made, the detail fields and the loading flag belong to that
    // one.
    if (!self || generation != m_detailGeneration) {
        co_return;
    }
    if (failure) {
        assign(m_detailError, std::optional(client::userFacingErrorMessage(failure)),
               Property::detailError);
    } else if (!token.isCancelled()) {
        assign(m_detail, std::move(detail), Property::detail);
    } else {
        co_return;
    }
    assign(m_isLoadingDetail, false, Property::isLoadingDetail);
}

// May be called at any time, since it returns unless a diff is both possible and needed. A
// complete document is not loaded again but a truncated one is, which increaseDiffLimit relies on.
// The truncated one stays shown until its successor arrives.
void FileInspectionStore::loadDiff() {
    if (m_mode != Mode::history || !m_selectedOID || !m_session || m_isLoadingDiff ||
        isWaitingForPaths() || (m_diffDocument && !m_diffDocument->isTruncated)) {
        return;
    }
    assign(m_isLoadingDiff, true, Property::isLoadingDiff);
    assign(m_diffError, {}, Property::diffError);
    client::CancellationToken token;
    m_diffTask = token;
    // Generation, id and limit are captured by value now, because the selection may have moved on
    // by the time the closure runs.
    client::callBehindRepaints(
        this, m_loadsBehindRepaints,
        [this, generation = m_detailGeneration, oid = *m_selectedOID, limit = m_diffLimit, token] {
            if (generation == m_detailGeneration && !token.isCancelled()) {
                runDiff(generation, oid, limit, token);
            }
        });
}

QCoro::Task<> FileInspectionStore::runDiff(std::int64_t generation, std::string oid,
                                           std::uint64_t limit, client::CancellationToken token) {
    QPointer<FileInspectionStore> self(this);
    std::optional<bindings::DiffDocument> document;
    std::exception_ptr failure;
    try {
        // The exception lands in the catch below, and the cancellation check after it then ends
        // the call without showing an error.
        token.throwIfCancelled();
        QCoro::Task<bindings::DiffDocument> loading =
            client::runFileInspectionDiffCancellable(m_session, std::move(oid), limit, token);
        document = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled diff leaves m_isLoadingDiff alone: selectCommit and cancel, which cancel it,
    // both reset the flag.
    if (!self || generation != m_detailGeneration || token.isCancelled()) {
        co_return;
    }
    if (failure) {
        assign(m_diffError, std::optional(client::userFacingErrorMessage(failure)),
               Property::diffError);
    } else {
        assign(m_diffDocument, std::move(document), Property::diffDocument);
    }
    assign(m_isLoadingDiff, false, Property::isLoadingDiff);
    m_diffTask.reset();
}

void FileInspectionStore::increaseDiffLimit() {
    if (!m_diffDocument || !m_diffDocument->isTruncated || m_diffLimit >= maximumDiffLimit ||
        m_isLoadingDiff) {
        return;
    }
    // The last step may be a shorter one: with a step of, say, 100 and a maximum of 250, the
    // limits run 100, 200, 250. At the maximum the check above returns, as loading again would
    // bring nothing more.
    m_diffLimit = std::min(m_diffLimit + diffLimitStep, maximumDiffLimit);
    loadDiff();
}

void FileInspectionStore::selectLines(const std::vector<bindings::BlameLine>& lines) {
    std::optional<LineRange> range;
    // With no blame loaded the lines count as the working tree's, so no range results.
    const bool workingTree = m_blame ? m_blame->isWorkingTree : true;
    const bool committed = std::none_of(lines.begin(), lines.end(), [](const auto& line) {
        return line.uncommitted || line.locallyDeleted;
    });
    // Line history reads commits, so every chosen line has to be committed. The test for empty
    // also guards front() and back() below.
    if (!workingTree && !lines.empty() && committed) {
        std::vector<std::uint64_t> numbers;
        for (const bindings::BlameLine& line : lines) {
            numbers.push_back(line.lineNumber);
        }
        // The order of choosing does not matter: 12, 10, 11 becomes the range 10 to 12, while 10
        // and 12 alone leave a gap and give none.
        std::sort(numbers.begin(), numbers.end());
        // After sorting, checking the two ends covers every number between them, so the casts to
        // 32 bits below lose nothing.
        bool contiguous =
            numbers.front() != 0 && numbers.back() <= std::numeric_limits<std::uint32_t>::max();
        for (std::size_t index = 1; contiguous && index < numbers.size(); ++index) {
            contiguous = numbers[index] == numbers[index - 1] + 1;
        }
        if (contiguous) {
            range = LineRange(static_cast<std::uint32_t>(numbers.front()),
                              static_cast<std::uint32_t>(numbers.back()));
        }
    }
    // Also runs without a range, so a selection that does not qualify clears the one before it.
    assign(m_selectedLineRange, range, Property::selectedLineRange);
}

void FileInspectionStore::openLineHistory() {
    if (m_mode != Mode::blame || !m_selectedLineRange || !m_blame || m_blame->isWorkingTree ||
        !m_session) {
        return;
    }
    closeLineHistory();
    const auto [start, end] = *m_selectedLineRange;
    // The opener holds its own copies and not this store, so it does not depend on the store or on
    // m_session still being there when it is called.
    auto opener = [client = m_client, session = m_session, path = m_target.path, start,
                   end](client::CancellationToken token) {
        return openLineHistoryReader(client, session, path, start, end, std::move(token));
    };
    // The opener does not use this name: it asks the session which commit to read.
    m_lineHistory = std::make_shared<LineHistoryStore>(m_revision.value_or(QStringLiteral("HEAD")),
                                                       m_target.path, m_target.displayPath, start,
                                                       end, std::move(opener));
    emit changed(Property::lineHistory);
}

void FileInspectionStore::closeLineHistory() {
    if (m_lineHistory) {
        m_lineHistory->close();
        // Emptied before the signal, so a slot that looks for the line history finds none.
        m_lineHistory.reset();
        emit changed(Property::lineHistory);
    }
}

// Unless a load is running, the other mode's content is kept, so going back to a finished list or
// blame needs no load: reload returns at once.
void FileInspectionStore::setMode(Mode mode) {
    if (mode == m_mode || (m_directory && mode != Mode::history)) {
        return;
    }
    assign(m_selectedLineRange, {}, Property::selectedLineRange);
    if (m_isLoading) {
        // The interrupted load's content is incomplete: it goes.
        cancel();
        clearContent();
    }
    // cancel above sets this flag, and reload clears it only when it really starts a load.
    assign(m_isCancelled, false, Property::isCancelled);
    selectCommit(std::nullopt);
    assign(m_mode, mode, Property::mode);
    // The mode has to be set before this, as loadDiff works only in history mode. The first commit
    // is chosen, not the one selected before the switch.
    if (mode == Mode::history) {
        selectCommit(m_commits.empty() ? std::nullopt : std::optional(m_commits.front().oid));
    }
    reload(false);
}

void FileInspectionStore::closeSession() {
    if (m_session) {
        // The member is emptied first, so nothing new starts on a session that is about to be
        // cancelled.
        cancelSession(std::exchange(m_session, nullptr));
    }
    m_sessionAhead.reset();
}

// Ends all work but keeps the commits or blame already shown. As the session goes too, the next
// load opens a new one and clears that content first.
void FileInspectionStore::cancel() {
    closeLineHistory();
    assign(m_selectedLineRange, {}, Property::selectedLineRange);
    // Both counters rise before the tokens are cancelled, so a coroutine that resumes because of
    // it already finds itself outdated.
    ++m_generation;
    ++m_detailGeneration;
    for (std::optional<client::CancellationToken>* task : {&m_task, &m_detailTask, &m_diffTask}) {
        if (*task) {
            (*task)->cancel();
            task->reset();
        }
    }
    closeSession();
    assign(m_isLoading, false, Property::isLoading);
    assign(m_isLoadingDetail, false, Property::isLoadingDetail);
    assign(m_isLoadingDiff, false, Property::isLoadingDiff);
    assign(m_isCancelled, true, Property::isCancelled);
}

}  // namespace corvane::views
