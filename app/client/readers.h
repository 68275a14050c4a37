#pragma once

#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bindings/app_generated.h"
#include "client/core_calls.h"
#include "client/mutation_results.h"

namespace corvane::client {

// Where readers and loaders that belong to no client run their blocking calls.
QThreadPool& readerPool();
// Makes the pool's first thread, once, while nothing waits for it. Main thread only.
void prepareReaderPool();

// Runs a blocking call off the calling task: a task already cancelled starts nothing, and a
// value that arrives after the task was cancelled is dropped for a cancellation error. It
// installs no handler; callers that can stop the core's work register one around it.
template <class Function, class Result = std::invoke_result_t<Function>>
QCoro::Task<Result> runCancellableDetached(CancellationToken token, Function function) {
    token.throwIfCancelled();
    QCoro::Task<Result> running = runOn(readerPool(), std::move(function));
    if constexpr (std::is_void_v<Result>) {
        co_await std::move(running);
        token.throwIfCancelled();
    } else {
        Result value = co_await std::move(running);
        token.throwIfCancelled();
        co_return value;
    }
}

// A commit's file tree. Every reader keeps the session that owns its core object alive.
struct CommitTreeReader {
    std::string oid;
    std::vector<std::string> parents;
    std::shared_ptr<bindings::CommitTreeSession> tree;
    std::shared_ptr<bindings::RepositorySession> repository;
};

// The changed files between two revisions; an index into `files` names a file.
class RevisionComparisonReader {
  public:
    std::string baseOID;
    std::string targetOID;
    std::vector<bindings::RevisionComparisonFile> files;
    std::shared_ptr<bindings::RevisionComparison> comparison;
    std::shared_ptr<bindings::RepositorySession> repository;

    QCoro::Task<bindings::DiffDocument> diff(std::uint32_t index, std::uint64_t maxBytes,
                                             CancellationToken token = {}) const;
    QCoro::Task<bindings::BinaryDiff> blobs(std::uint32_t index, std::uint64_t maxBytes,
                                            CancellationToken token = {}) const;
};

// The history of a range of lines, read fifty entries a page.
class LineHistoryReader {
  public:
    static constexpr std::uint32_t pageSize = 50;

    std::string oid;
    std::shared_ptr<bindings::LineHistorySession> history;
    std::shared_ptr<bindings::RepositorySession> repository;

    QCoro::Task<bindings::LineHistoryPage> page(std::uint32_t offset,
                                                CancellationToken token = {}) const;
};

// Blocking reads of a commit tree's query, for the tree view's own background tasks.
inline constexpr std::uint32_t commitTreePageSize = 200;
bindings::CommitTreePage readCommitTreeDirectoryPage(bindings::CommitTreeQuery& query,
                                                     const std::vector<std::uint8_t>& directory,
                                                     std::uint32_t offset);
bindings::CommitTreePreview readCommitTreePreview(bindings::CommitTreeQuery& query,
                                                  const std::vector<std::uint8_t>& path,
                                                  std::uint64_t maxBytes);
bindings::DiffDocument readCommitTreeParentDiff(bindings::CommitTreeQuery& query,
                                                const std::vector<std::uint8_t>& path,
                                                std::uint32_t parentIndex, std::uint64_t maxBytes);

// One element of a streamed blame: the document to show, whole, or ranges blamed in it.
using BlameEvent = std::variant<bindings::BlameDocument, std::vector<bindings::BlameRange>>;

// Opens an inspection session; run on the reader pool by a stream that starts without one.
using InspectionSessionOpener = std::function<std::shared_ptr<bindings::FileInspectionSession>()>;

// What a core call on an inspection session reports while it runs, for one consumer: the
// events in order, then the end. Events wait for their consumer; while it lags `bufferLimit`
// events behind, the call waits for it, so no event is ever lost. Dropping the stream before
// its end stops the call.
template <class Event>
class InspectionEventStream {
  public:
    static constexpr std::size_t bufferLimit = 201;

    ~InspectionEventStream();
    InspectionEventStream(const InspectionEventStream&) = delete;
    InspectionEventStream& operator=(const InspectionEventStream&) = delete;

    // The next event; absent once the stream has ended; rethrows the error that ended it.
    QCoro::Task<std::optional<Event>> next();
    // Stops the core's call; the stream then ends with a cancellation error.
    void cancel();
    // Whether the call has ended; its last events may still wait for the consumer.
    bool hasEnded() const;
    // How many events wait for the consumer.
    std::size_t bufferedEvents() const;
    // The session the call runs on; null until a stream that opens it has done so.
    std::shared_ptr<bindings::FileInspectionSession> session() const;

  protected:
    struct Shared;
    // Runs `call` on the reader pool; it hands its events to Shared::push.
    InspectionEventStream(std::shared_ptr<bindings::FileInspectionSession> session,
                          std::function<void(Shared&)> call);
    // The same, opening the session first on the same pool thread: the call starts without a
    // round trip through the consumer's thread.
    InspectionEventStream(InspectionSessionOpener open, std::function<void(Shared&)> call);

    std::shared_ptr<Shared> m_shared;
};

// The streamed history of one file: commits as the core finds them, then exactly one completed
// event, then the end.
class FileHistoryStream : public InspectionEventStream<FileHistoryEvent> {
  public:
    static constexpr std::uint32_t defaultPageSize = 100;

    // Starts the walk on the reader pool.
    static std::shared_ptr<FileHistoryStream> start(
        std::shared_ptr<bindings::FileInspectionSession> session,
        std::uint32_t pageSize = defaultPageSize);
    // Opens the session first; session() gives it once the first event arrives.
    static std::shared_ptr<FileHistoryStream> start(InspectionSessionOpener open,
                                                    std::uint32_t pageSize = defaultPageSize);

  private:
    class Observer;
    using InspectionEventStream::InspectionEventStream;
};

// The streamed blame of an inspected file, with or without the working tree's changes: its
// document, then the ranges git blamed in it, and perhaps a document that replaces it.
class BlameStream : public InspectionEventStream<BlameEvent> {
  public:
    static std::shared_ptr<BlameStream> start(
        std::shared_ptr<bindings::FileInspectionSession> session, bool includesLocalChanges);
    // Opens the session first; session() gives it once the first event arrives.
    static std::shared_ptr<BlameStream> start(InspectionSessionOpener open,
                                              bool includesLocalChanges);

  private:
    class Observer;
    using InspectionEventStream::InspectionEventStream;
};

// Loads the metadata of a commit in an inspected file's history.
QCoro::Task<bindings::CommitDetail> runFileInspectionQueryCancellable(
    std::shared_ptr<bindings::FileInspectionSession> session, std::string oid,
    CancellationToken token = {});
// Loads the inspected file's diff in a commit of its history.
QCoro::Task<bindings::DiffDocument> runFileInspectionDiffCancellable(
    std::shared_ptr<bindings::FileInspectionSession> session, std::string oid,
    std::uint64_t maxBytes, CancellationToken token = {});

}  // namespace corvane::client
