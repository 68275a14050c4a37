#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "changes/diff.h"
#include "git/command.h"
#include "git/command_stop.h"
#include "git/command_stream.h"
#include "git/error.h"
#include "git/status_request.h"
#include "history/history.h"
#include "history/request_registry.h"

namespace corvane::core::file_history {

// The names the inspected file had in each commit a history read went through, so that a commit
// diff can follow the file under every name it had there. Bounded by entries and by bytes;
// the oldest insertion goes first, and a lookup never refreshes an entry.
class PathCache {
  public:
    static constexpr std::size_t max_entries = 4096;
    static constexpr std::size_t max_bytes = 8388608;

    // A commit already cached keeps its first list.
    void insert(std::string key, std::vector<std::string> paths);
    std::optional<std::vector<std::string>> find(std::string_view key) const;
    std::size_t size() const { return m_entries.size(); }
    std::size_t total_bytes() const { return m_total_bytes; }

  private:
    struct Entry {
        std::string key;
        std::vector<std::string> paths;
        std::size_t size = 0;
    };
    std::deque<Entry> m_entries;
    std::size_t m_total_bytes = 0;
};

struct SharedPathCache {
    std::mutex mutex;
    PathCache cache;
};

// Told about each commit of an observed history page while the page is read: first when its
// header is parsed, then again once its changed paths are cached.
class FileHistoryObserver {
  public:
    virtual ~FileHistoryObserver() = default;
    virtual void on_commit(history::CommitSummary commit, bool paths_ready) = 0;
};

struct BlameLine {
    std::string oid;
    std::string author;
    std::string author_email;
    std::int64_t author_time = 0;
    std::string summary;
    std::uint64_t original_line = 0;
    std::uint64_t line_number = 0;
    std::string original_path;
    std::string content;
    bool uncommitted = false;
    bool locally_deleted = false;

    bool operator==(const BlameLine&) const = default;
};

struct BlameDocument {
    std::vector<BlameLine> lines;
    bool is_truncated = false;
    bool is_binary = false;
    bool is_working_tree = false;

    bool operator==(const BlameDocument&) const = default;
};

// Lines deleted in the working tree, from one hunk of a zero-context diff against HEAD.
struct BlameDeletion {
    std::uint64_t old_start = 0;
    std::uint64_t line_count = 0;
    // The working-file line the deleted lines are shown before.
    std::uint64_t anchor_line = 0;

    bool operator==(const BlameDeletion&) const = default;
};

// Lines that git blamed to one commit in one piece: `first` is the first of them, without its
// content; the others follow it in the file and in the commit, one number further each.
struct BlameRange {
    BlameLine first;
    std::uint64_t line_count = 0;

    bool operator==(const BlameRange&) const = default;
};

// Told about a blame while git reads it: first the document with every line's number and
// content but no commit yet, then the ranges git blamed, in batches as they come. A document
// given again replaces the earlier one and every range given for it. A long file's first lines
// may come first as a document of their own, with the first batch's ranges that fall in them;
// the whole document follows, with what git blamed until then. The document is lent for the
// call, and the blame goes on filling in its own lines; the observer may move the lines' strings
// out instead of copying them, as they are most of a long file.
class BlameObserver {
  public:
    virtual ~BlameObserver() = default;
    virtual void on_document(BlameDocument& document) = 0;
    virtual void on_ranges(std::vector<BlameRange> ranges) = 0;
};

inline constexpr std::size_t max_blame_lines = 50000;
inline constexpr std::size_t blame_output_limit = 16777216;

// Reads the NUL-ended fields of a running file history log.
class FileHistoryReader {
  public:
    explicit FileHistoryReader(command::GitCommandStream& stream) : m_stream(stream) {}

    // The next field without its NUL, or nothing at the end of the output.
    Result<std::optional<std::string>> token(std::size_t limit);
    // The next commit's nine header fields, parsed; nothing at the end of the output.
    Result<std::optional<history::CommitSummary>> next_commit();
    // The changed paths that follow a commit's header (none without --name-status).
    Result<std::vector<std::string>> changed_paths();

  private:
    command::GitCommandStream& m_stream;
    // The next commit's first header field, met while reading the previous commit's paths.
    std::optional<std::string> m_pending;
};

// One following git log of a session, kept running between its pages, so that reading every
// page costs one walk of the history instead of one per page.
struct FileHistoryWalk {
    FileHistoryWalk(std::shared_ptr<status_request::StatusRequest> walk_request,
                    command::GitCommandStream walk_stream)
        : request(std::move(walk_request)), stream(std::move(walk_stream)), reader(stream) {}
    FileHistoryWalk(const FileHistoryWalk&) = delete;
    FileHistoryWalk& operator=(const FileHistoryWalk&) = delete;

    std::shared_ptr<status_request::StatusRequest> request;
    command::GitCommandStream stream;
    FileHistoryReader reader;
    // The position in the history of the next commit the walk gives.
    std::uint64_t next_index = 0;
    // The commit after the last page, read to learn whether more follow; its paths are cached.
    std::optional<history::CommitSummary> lookahead;
};

// A session's blame whose git was started before the session resolved HEAD; it gave its read
// permit back meanwhile.
struct BlameAhead {
    std::vector<std::string> arguments;
    std::shared_ptr<status_request::StatusRequest> request;
    command::GitCommandStream stream;
};

// The inspection of one file (or folder) at one commit: its history in pages, the diff and
// metadata of one of its commits, and its blame. Every git child runs under a request of the
// session and is registered with it, so that one cancel stops all of its work.
class FileHistorySession {
  public:
    // Refuses an empty path, a NUL byte, an absolute path, a first "." component and any ".."
    // component. `at_head`: no revision was given, so `revision` is HEAD at creation.
    static Result<std::shared_ptr<FileHistorySession>> create(command::GitCommandRunner runner,
                                                              std::filesystem::path repository_path,
                                                              std::string path,
                                                              std::string revision, bool at_head,
                                                              bool has_worktree, bool directory);

    // As create() at HEAD, for the blame of the working file with its local changes: that
    // blame's git starts first, and `resolve_head` (whose failure is the session's) reads HEAD
    // while git already blames. The blame then takes up what git found meanwhile.
    static Result<std::shared_ptr<FileHistorySession>> create_blaming(
        command::GitCommandRunner runner, std::filesystem::path repository_path, std::string path,
        const std::function<Result<std::string>()>& resolve_head);

    // As create() at HEAD, the commit `resolve_head` reads (whose failure is the session's).
    // The history's walk starts first and waits for that commit on its input, so that git's
    // start costs no time after HEAD is read and the walk begins exactly at the session's
    // revision. Given `seen_head`, the commit HEAD was last read as, the walk begins there at
    // once and HEAD is read only after the first page: that page fails, as every first page
    // after it does, while HEAD is another commit.
    static Result<std::shared_ptr<FileHistorySession>> create_at_head(
        command::GitCommandRunner runner, std::filesystem::path repository_path, std::string path,
        bool has_worktree, bool directory, const std::optional<std::string>& seen_head,
        std::function<Result<std::string>()> resolve_head);

    FileHistorySession(const FileHistorySession&) = delete;
    FileHistorySession& operator=(const FileHistorySession&) = delete;

    // Told how long the first page of the session's first walk took; set before any page is
    // read, and handed on to the queries made from the session.
    using FirstPageListener = std::function<void(std::chrono::steady_clock::duration)>;
    void set_first_page_listener(FirstPageListener listener) {
        m_first_page_listener = std::move(listener);
    }

    std::string revision() const { return m_revision; }
    const std::filesystem::path& repository_path() const { return m_repository_path; }
    const std::string& path() const { return m_path; }
    bool at_head() const { return m_at_head; }
    bool has_worktree() const { return m_has_worktree; }
    bool directory() const { return m_directory; }
    const command::GitCommandRunner& runner() const { return m_runner; }
    // The cache this session shares with the queries made from it.
    const std::shared_ptr<SharedPathCache>& path_cache() const { return m_path_cache; }

    Result<void> check_cancelled() const;
    // A new request, registered so that cancel() reaches it.
    Result<std::shared_ptr<status_request::StatusRequest>> request(std::string label);
    // Records a child just started for the session; a cancelled session stops it at once.
    Result<void> register_child(const command::GitCommandCancellation& child);
    // Starts git under a new "git file inspection" request; the caller registers the child.
    Result<command::GitCommandStream> stream(std::vector<std::string> arguments);
    // Starts git as stream() does and registers the child.
    Result<command::GitCommandStream> start(std::vector<std::string> arguments);
    // The blame create_blaming started, when it was started with `arguments`, holding a read
    // permit again; any other is stopped.
    Result<std::optional<command::GitCommandStream>> take_blame_ahead(
        const std::vector<std::string>& arguments);
    // Stops everything the session runs; every later operation fails as cancelled.
    void cancel();
    // A new session over the same file and commit with a cancellation of its own, sharing this
    // session's path cache.
    Result<std::shared_ptr<FileHistorySession>> query() const;

    Result<history::HistoryPage> history_page(std::uint32_t page_size);
    Result<history::HistoryPage> history_page_observed(std::uint32_t page_size,
                                                       FileHistoryObserver& observer);
    Result<diff::DiffDocument> commit_diff(std::string_view oid, std::uint64_t max_bytes);
    Result<history::CommitDetail> commit_metadata(std::string_view oid);
    Result<BlameDocument> blame();
    Result<BlameDocument> blame_with_local_changes();
    // The same blames told to the observer as git finds them.
    Result<void> blame_observed(BlameObserver& observer);
    Result<void> blame_with_local_changes_observed(BlameObserver& observer);

  private:
    FileHistorySession(command::GitCommandRunner runner, std::filesystem::path repository_path,
                       std::string path, std::string revision, bool at_head, bool has_worktree,
                       bool directory);

    Result<history::HistoryPage> read_page(std::uint32_t page_size, FileHistoryObserver* observer);
    // Starts the session's following log, or takes the kept one up again for the next page.
    Result<void> resume_walk(const std::shared_ptr<status_request::StatusRequest>& page_request);
    Result<history::HistoryPage> read_walk(std::uint32_t page_size, std::uint64_t end,
                                           FileHistoryObserver* observer);
    // The file's names in the commit, from the cache or from a scan of the file's history.
    Result<std::vector<std::string>> commit_paths(std::string_view oid);
    Result<std::vector<std::string>> scan_renames(std::string_view oid);
    // Reads the paths that follow the commit's header and keeps them for commit_paths.
    Result<std::vector<std::string>> cache_changed_paths(FileHistoryReader& reader,
                                                         const std::string& oid);
    // The start of read errors: a cancelled session reports its own cancellation.
    GitCoreError read_error(GitCoreError error) const;

    const command::GitCommandRunner m_runner;
    const std::filesystem::path m_repository_path;
    const std::string m_path;
    // Set once, by create_blaming, before the session is handed out.
    std::string m_revision;
    const bool m_at_head;
    const bool m_has_worktree;
    const bool m_directory;
    std::shared_ptr<SharedPathCache> m_path_cache;
    FirstPageListener m_first_page_listener;
    std::mutex m_history_lock;
    std::uint64_t m_cursor = 0;
    // Guarded by m_history_lock; dropped after a failed page, so the next one starts afresh.
    std::unique_ptr<FileHistoryWalk> m_walk;
    // Guarded by m_history_lock: HEAD's read that must still find m_revision, set while the
    // walk begins where HEAD was seen, and dropped once a first page has found it there.
    std::function<Result<std::string>()> m_head_check;
    request_registry::RequestRegistry m_requests{"git file history", true};
    std::mutex m_streams_mutex;
    std::vector<command::GitCommandCancellation> m_streams;
    std::mutex m_ahead_mutex;
    std::optional<BlameAhead> m_blame_ahead;
};

// The arguments of a session's walk of the history of `path` from `revision`.
std::vector<std::string> walk_arguments(std::string_view revision, std::string_view path,
                                        bool directory);

// Splits a relative path the way the session checks it: repeated and trailing separators and
// interior "." components dropped. Nothing when the path is not made of plain names.
std::optional<std::vector<std::string>> path_components(std::string_view path);

// The session's blame: of the commit, of the working file, or of the working contents on top
// of HEAD with the lines deleted since HEAD put back.
Result<BlameDocument> run_blame(FileHistorySession& session, bool working_tree, bool local_changes);
// The blame of run_blame, told to the observer while git finds it.
Result<void> run_blame_observed(FileHistorySession& session, bool working_tree, bool local_changes,
                                BlameObserver& observer);
// The arguments of the streamed blame of the working file with its local changes that a session
// at HEAD runs; nothing when that blame reads the commit instead.
std::optional<std::vector<std::string>> blame_ahead_arguments(FileHistorySession& session);
// The document a streamed blame starts from: the file's lines, numbered, without commits; at
// most 50,000 of them. `truncated`: the contents were cut at a read limit.
BlameDocument blame_lines_of(std::string_view contents, bool truncated);
// Reads git blame --incremental output one line (without its line feed) at a time.
class IncrementalBlameReader {
  public:
    // The range that the line ends, if it ends one.
    Result<std::optional<BlameRange>> read_line(std::string_view line);
    // Whether the output may end here: no range is half read.
    bool at_range_end() const { return !m_current; }

  private:
    struct Commit {
        std::string author;
        std::string author_email;
        std::int64_t author_time = 0;
        std::string summary;
    };
    std::optional<BlameRange> m_current;
    // What git told of each commit the first time it named it.
    std::unordered_map<std::string, Commit> m_commits;
    Commit* m_commit = nullptr;
};
// Whole incremental output, for tests and fuzzing of the reader.
Result<std::vector<BlameRange>> parse_blame_incremental(std::string_view bytes);
// Gives the range's lines their commit; lines past the document's last one are dropped when it
// is truncated and refused otherwise.
Result<void> apply_blame_range(BlameDocument& document, const BlameRange& range);
// Line-porcelain blame output; `truncated`: the output was cut at a read limit.
Result<BlameDocument> parse_blame_porcelain(std::string_view bytes, bool truncated);
// A "filename" value, unquoted when git quoted it.
Result<std::string> unquote_git_path(std::string_view value);
// Completes a blame of the working contents with the lines deleted since HEAD.
Result<BlameDocument> map_worktree_lines(FileHistorySession& session, BlameDocument document,
                                         const std::string& head, std::size_t first_read_bytes);
Result<BlameDocument> merge_deleted_lines(BlameDocument document,
                                          const std::vector<BlameDeletion>& ranges,
                                          std::vector<BlameLine> deleted, bool truncated);
// The working file's first `budget` bytes, read without following a symbolic link anywhere on
// the way and without blocking on a FIFO. Nothing when the file is absent or not a regular
// file; a symbolic link to a folder on the way is refused, since the path would then name a
// file outside the working tree.
Result<std::optional<command::StreamPrefix>> read_worktree_prefix(const std::filesystem::path& root,
                                                                  std::string_view path,
                                                                  std::uint64_t budget);
// Whether the working file is a regular file reached without any symbolic link.
bool is_plain_worktree_file(const std::filesystem::path& repository_path, std::string_view path);

}  // namespace corvane::core::file_history
