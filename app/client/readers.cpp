/*
 * Moves blocking core reads off the calling task, in two shapes. One-shot reads go through
 * queryCall, which makes a query on a worker, runs one call on it and hands the result back as a
 * task. Streams start their call on the reader pool when constructed: observers push events into a
 * bounded buffer in Shared, and next() takes them out one at a time. Worker, consumer and cancel()
 * meet through Shared, which the worker and a running next() also hold, so the stream itself may
 * go first. The commit tree functions are plain blocking calls on a query the caller passes in.
 */
#include "client/readers.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <condition_variable>
#include <utility>

namespace corvane::client {

QThreadPool& readerPool() {
    // Its threads stay once made. A user's next inspection or preview usually comes after more
    // than Qt's thirty seconds of idleness, and a thread made for it on the way started on its
    // maker's busy processor: in a trace of a file's history, 3 ms passed before it ran, beside an
    // idle processor, and only then did it start git.
    static QThreadPool& pool = []() -> QThreadPool& {
        // The expiry is set inside the static's initialiser, so it is in place before the first
        // caller gets the pool.
        QThreadPool& made = makeLastingPool();
        made.setExpiryTimeout(-1);
        return made;
    }();
    return pool;
}

// Runs an empty task so that the pool has a thread before the first real read. The flag is a plain
// bool, so calls must not overlap.
void prepareReaderPool() {
    static bool prepared = false;
    if (!std::exchange(prepared, true)) {
        startOn(readerPool(), [] {});
    }
}

namespace {

// Makes a query object and runs one call on it off the calling task, with the task's
// cancellation forwarded to the query.
template <class Query, class Make, class Call>
auto queryCall(CancellationToken token, Make make, Call call)
    -> QCoro::Task<std::invoke_result_t<Call, Query&>> {
    using Result = std::invoke_result_t<Call, Query&>;
    // Thrown inside the coroutine, so a token cancelled beforehand shows up when the task is
    // awaited, not at the call.
    token.throwIfCancelled();
    CancellableQuery<Query> slot;
    // Connected before the query exists, because the query is made later on the worker. The
    // handler lives in this frame and so covers the whole await below.
    const CancellationHandler handler = slot.forward(token);
    QCoro::Task<Result> running =
        runCancellableDetached(token, [make = std::move(make), call = std::move(call), slot] {
            std::shared_ptr<Query> query = make();
            // The query goes into the slot before the call starts, so that a cancellation during
            // the call has something to reach.
            slot.set(query);
            return call(*query);
        });
    co_return co_await std::move(running);
}

}  // namespace

QCoro::Task<bindings::DiffDocument> RevisionComparisonReader::diff(std::uint32_t index,
                                                                   std::uint64_t maxBytes,
                                                                   CancellationToken token) const {
    // The closures hold copies and nothing points back to this reader, so it may be destroyed
    // while the task runs. The repository is not used by the closure's body; capturing it keeps
    // the copy for as long as the closure lives.
    return queryCall<bindings::RevisionComparisonQuery>(
        std::move(token),
        [comparison = comparison, repository = repository] { return comparison->query(); },
        [index, maxBytes](bindings::RevisionComparisonQuery& query) {
            return query.diff(index, maxBytes);
        });
}

QCoro::Task<bindings::BinaryDiff> RevisionComparisonReader::blobs(std::uint32_t index,
                                                                  std::uint64_t maxBytes,
                                                                  CancellationToken token) const {
    // Takes the same route as diff(), with a fresh query for the call, so cancelling one does not
    // touch the query of the other.
    return queryCall<bindings::RevisionComparisonQuery>(
        std::move(token),
        [comparison = comparison, repository = repository] { return comparison->query(); },
        [index, maxBytes](bindings::RevisionComparisonQuery& query) {
            return query.blobs(index, maxBytes);
        });
}

QCoro::Task<bindings::LineHistoryPage> LineHistoryReader::page(std::uint32_t offset,
                                                               CancellationToken token) const {
    // The caller picks the offset but not the page size.
    return queryCall<bindings::LineHistoryQuery>(
        std::move(token), [history = history, repository = repository] { return history->query(); },
        [offset](bindings::LineHistoryQuery& query) { return query.page(offset, pageSize); });
}

// This and the two functions after it block the calling thread and take no token; a caller that
// wants to stop one has to act on the query it passed in.
bindings::CommitTreePage readCommitTreeDirectoryPage(bindings::CommitTreeQuery& query,
                                                     const std::vector<std::uint8_t>& directory,
                                                     std::uint32_t offset) {
    return query.directoryPage(directory, offset, commitTreePageSize);
}

bindings::CommitTreePreview readCommitTreePreview(bindings::CommitTreeQuery& query,
                                                  const std::vector<std::uint8_t>& path,
                                                  std::uint64_t maxBytes) {
    return query.preview(path, maxBytes);
}

bindings::DiffDocument readCommitTreeParentDiff(bindings::CommitTreeQuery& query,
                                                const std::vector<std::uint8_t>& path,
                                                std::uint32_t parentIndex, std::uint64_t maxBytes) {
    return query.parentDiff(path, parentIndex, maxBytes);
}

// The state between the worker that produces events and the consumer that awaits them. The mutex
// guards the buffer, the end of the stream and the waiter.
template <class Event>
struct InspectionEventStream<Event>::Shared {
    std::mutex mutex;
    std::deque<Event> events;
    // Set when the producer is done, whether it succeeded, failed or was cancelled. Events may
    // still be waiting in the buffer then.
    bool finished = false;
    // Null after a normal end. It is not cleared when thrown, so a further next() throws it again.
    std::exception_ptr error;
    // The consumer's wait for the next event, finished by whichever thread delivers one.
    std::shared_ptr<QPromise<void>> waiter;
    // Null at first in a stream that opens its own session, and left null if the cancellation
    // comes before the opening is done.
    std::shared_ptr<bindings::FileInspectionSession> session;
    CancellationToken token;

    // Room in the buffer, or the call was stopped: a producer waiting on a full buffer goes on.
    std::condition_variable room;

    // Called on the core's thread or a pool thread. A full buffer makes the call wait for its
    // consumer rather than lose an event; stopping the stream releases the wait.
    void push(Event event) {
        // Taken under the lock but finished after it is released, so that nothing the wake-up sets
        // off runs into the held mutex.
        std::shared_ptr<QPromise<void>> waiting;
        {
            std::unique_lock lock(mutex);
            room.wait(lock, [this] { return events.size() < bufferLimit || token.isCancelled(); });
            // The wait also ends on cancellation, possibly with the buffer still full; the event
            // is then dropped.
            if (token.isCancelled()) {
                return;
            }
            events.push_back(std::move(event));
            // Taking the waiter out leaves null behind, so no later push or finish completes the
            // same promise twice.
            waiting = std::exchange(waiter, nullptr);
        }
        wake(waiting);
    }
    // Ends the stream; a null failure means a normal end. The flag and the error change under one
    // lock, so next() cannot see the end without its error.
    void finish(std::exception_ptr failure) {
        std::shared_ptr<QPromise<void>> waiting;
        {
            std::lock_guard lock(mutex);
            finished = true;
            error = std::move(failure);
            waiting = std::exchange(waiter, nullptr);
        }
        wake(waiting);
    }
    // Null means that nobody is waiting; the consumer will find the change under the lock on its
    // next look.
    static void wake(const std::shared_ptr<QPromise<void>>& waiting) {
        if (waiting) {
            waiting->finish();
        }
    }
};

template <class Event>
InspectionEventStream<Event>::InspectionEventStream(
    std::shared_ptr<bindings::FileInspectionSession> session, std::function<void(Shared&)> call)
    : m_shared(std::make_shared<Shared>()) {
    // No lock is needed yet, as the worker that shares this state has not been started.
    m_shared->session = std::move(session);
    startOn(readerPool(), [shared = m_shared, call = std::move(call)] {
        try {
            // A stream cancelled while its task was still queued ends here without calling the
            // core.
            shared->token.throwIfCancelled();
            call(*shared);
            shared->finish(nullptr);
        } catch (...) {
            // Whatever is thrown becomes the end of the stream; without this a consumer waiting in
            // next() would not be woken.
            shared->finish(std::current_exception());
        }
    });
}

template <class Event>
InspectionEventStream<Event>::InspectionEventStream(InspectionSessionOpener open,
                                                    std::function<void(Shared&)> call)
    : m_shared(std::make_shared<Shared>()) {
    startOn(readerPool(), [shared = m_shared, open = std::move(open), call = std::move(call)] {
        try {
            shared->token.throwIfCancelled();
            // Opened without holding the lock, so cancel() and the accessors do not block while it
            // runs.
            std::shared_ptr<bindings::FileInspectionSession> session = open();
            {
                // Under the lock, so a cancel either sees the session or is seen here.
                std::lock_guard lock(shared->mutex);
                if (!shared->token.isCancelled()) {
                    shared->session = session;
                }
            }
            // After a cancellation during the opening the shared session is still null. Throwing
            // here keeps `call`, which may use that pointer, from running.
            shared->token.throwIfCancelled();
            call(*shared);
            shared->finish(nullptr);
        } catch (...) {
            shared->finish(std::current_exception());
        }
    });
}

// Releases a producer stuck on a full buffer, but does not wait for it: the worker keeps its own
// hold on Shared and ends in its own time.
template <class Event>
InspectionEventStream<Event>::~InspectionEventStream() {
    cancel();
}

// Does nothing once the producer has finished or the token is cancelled. It does not wake a
// consumer itself; that happens when the worker reaches finish(). Events already buffered can
// still be read.
template <class Event>
void InspectionEventStream<Event>::cancel() {
    bool running = false;
    {
        std::lock_guard lock(m_shared->mutex);
        running = !m_shared->finished;
    }
    if (running && !m_shared->token.isCancelled()) {
        std::shared_ptr<bindings::FileInspectionSession> session;
        {
            // Under the lock, so a producer about to wait for room sees the cancellation.
            std::lock_guard lock(m_shared->mutex);
            m_shared->token.cancel();
            session = m_shared->session;
        }
        // The wait in push() tests the token only when woken, so without this a producer on a full
        // buffer would sleep on.
        m_shared->room.notify_all();
        // A session still being opened is stopped by whoever opens it.
        if (session) {
            // Sent to another pool than the reader pool, whose threads may be busy with the very
            // calls to be stopped.
            startOn(cancellationPool(), [session = std::move(session)] { session->cancel(); });
        }
    }
}

// Tells that the producer is done, not that the consumer is: next() may still have buffered events
// to give.
template <class Event>
bool InspectionEventStream<Event>::hasEnded() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->finished;
}

template <class Event>
std::size_t InspectionEventStream<Event>::bufferedEvents() const {
    // The count can be out of date as soon as the lock is released, since the worker may push at
    // any time.
    std::lock_guard lock(m_shared->mutex);
    return m_shared->events.size();
}

// May be null, so check it: a stream given an opener has no session until the opening succeeds.
template <class Event>
std::shared_ptr<bindings::FileInspectionSession> InspectionEventStream<Event>::session() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->session;
}

template <class Event>
QCoro::Task<std::optional<Event>> InspectionEventStream<Event>::next() {
    // The shared state, not the stream, is used after the awaits: the stream may go meanwhile.
    std::shared_ptr<Shared> shared = m_shared;
    while (true) {
        QFuture<void> wait;
        {
            std::lock_guard lock(shared->mutex);
            // Events come before the end. If the call fails with three events buffered, three
            // calls to next() return them and the fourth throws the error.
            if (!shared->events.empty()) {
                Event event = std::move(shared->events.front());
                shared->events.pop_front();
                // One place became free, so one waiting producer is enough to wake.
                shared->room.notify_one();
                co_return event;
            }
            if (shared->finished) {
                if (shared->error) {
                    std::rethrow_exception(shared->error);
                }
                co_return std::nullopt;
            }
            // Made under the same lock that found the buffer empty, so an event pushed right after
            // it finds the waiter. There is one slot, and a second next() running at the same time
            // would replace the first one's waiter: await one at a time.
            shared->waiter = std::make_shared<QPromise<void>>();
            shared->waiter->start();
            wait = shared->waiter->future();
        }
        // Awaited outside the lock, which push() needs. Waking only says that something changed,
        // so the loop looks again for an event or the end.
        co_await wait;
    }
}

// The member templates are defined in this source, so another event type needs its own
// instantiation here.
template class InspectionEventStream<FileHistoryEvent>;
template class InspectionEventStream<BlameEvent>;

// Holds Shared by reference, which the worker's closure keeps alive during the observed call; the
// observer must not be called after that closure is gone.
class FileHistoryStream::Observer : public bindings::FileHistoryObserver {
  public:
    explicit Observer(Shared& shared) : m_shared(shared) {}
    void onCommit(bindings::CommitSummary commit, bool flag) override {
        // Blocks the core's callback while the buffer is full, so a slow consumer slows the read
        // instead of growing the buffer.
        m_shared.push(FileHistoryCommit{std::move(commit), flag});
    }

  private:
    Shared& m_shared;
};

std::shared_ptr<FileHistoryStream> FileHistoryStream::start(
    std::shared_ptr<bindings::FileInspectionSession> session, std::uint32_t pageSize) {
    return std::shared_ptr<FileHistoryStream>(
        new FileHistoryStream(session, [session, pageSize](Shared& shared) {
            auto observer = std::make_shared<Observer>(shared);
            bindings::HistoryPage page = session->historyPageObserved(pageSize, observer);
            // push() drops events silently after a cancellation. Throwing first makes the stream
            // end with the cancellation instead of looking complete without its page.
            shared.token.throwIfCancelled();
            // Pushed after the observed call has returned, so the page follows the commits
            // reported during it.
            shared.push(FileHistoryCompleted{std::move(page)});
        }));
}

// Both callbacks feed one buffer, so the document and the range batches reach the consumer in the
// order they were pushed. The reference to Shared has the same limit as in the file history
// observer.
class BlameStream::Observer : public bindings::BlameObserver {
  public:
    explicit Observer(Shared& shared) : m_shared(shared) {}
    void onDocument(bindings::BlameDocument document) override {
        m_shared.push(std::move(document));
    }
    void onRanges(std::vector<bindings::BlameRange> ranges) override {
        m_shared.push(std::move(ranges));
    }

  private:
    Shared& m_shared;
};

std::shared_ptr<FileHistoryStream> FileHistoryStream::start(InspectionSessionOpener open,
                                                            std::uint32_t pageSize) {
    return std::shared_ptr<FileHistoryStream>(
        new FileHistoryStream(std::move(open), [pageSize](Shared& shared) {
            auto observer = std::make_shared<Observer>(shared);
            // Read without the lock: this same worker stored the session before the call, and
            // nothing replaces it afterwards.
            bindings::HistoryPage page = shared.session->historyPageObserved(pageSize, observer);
            shared.token.throwIfCancelled();
            shared.push(FileHistoryCompleted{std::move(page)});
        }));
}

// Unlike a file history, a blame has no completion event: when the observed call returns, the
// stream finishes, and next() gives an absent value once the buffer is empty.
std::shared_ptr<BlameStream> BlameStream::start(InspectionSessionOpener open,
                                                bool includesLocalChanges) {
    return std::shared_ptr<BlameStream>(
        new BlameStream(std::move(open), [includesLocalChanges](Shared& shared) {
            auto observer = std::make_shared<Observer>(shared);
            if (includesLocalChanges) {
                shared.session->blameWithLocalChangesObserved(observer);
            } else {
                shared.session->blameObserved(observer);
            }
        }));
}

std::shared_ptr<BlameStream> BlameStream::start(
    std::shared_ptr<bindings::FileInspectionSession> session, bool includesLocalChanges) {
    // The closure captures the session it was given and does not go through Shared for it.
    return std::shared_ptr<BlameStream>(
        new BlameStream(session, [session, includesLocalChanges](Shared& shared) {
            auto observer = std::make_shared<Observer>(shared);
            if (includesLocalChanges) {
                session->blameWithLocalChangesObserved(observer);
            } else {
                session->blameObserved(observer);
            }
        }));
}

// Runs beside any stream on the same session through a query of its own, so its token stops this
// lookup and not the stream. The oid is taken by value and moved into the closure, as the call
// runs after this function has returned.
QCoro::Task<bindings::CommitDetail> runFileInspectionQueryCancellable(
    std::shared_ptr<bindings::FileInspectionSession> session, std::string oid,
    CancellationToken token) {
    return queryCall<bindings::FileInspectionQuery>(
        std::move(token), [session] { return session->query(); },
        [oid = std::move(oid)](bindings::FileInspectionQuery& query) {
            return query.commitMetadata(oid);
        });
}

QCoro::Task<bindings::DiffDocument> runFileInspectionDiffCancellable(
    std::shared_ptr<bindings::FileInspectionSession> session, std::string oid,
    std::uint64_t maxBytes, CancellationToken token) {
    // The byte limit travels with the oid in the closure and is handed to the core as it stands.
    return queryCall<bindings::FileInspectionQuery>(
        std::move(token), [session] { return session->query(); },
        [oid = std::move(oid), maxBytes](bindings::FileInspectionQuery& query) {
            return query.commitDiff(oid, maxBytes);
        });
}

}  // namespace corvane::client
