/*
 * Pages through the commits that changed one file or folder by reading NUL-separated git log
 * output, and reads the diff, metadata and working content that go with them. A session keeps one
 * log process alive between pages: read_page takes the history lock, resume_walk continues or
 * starts the process, and read_walk turns fields from the reader into commits. The paths each
 * commit touched go into a cache shared with sessions made by query, so that a later diff can name
 * the file as it was called in that commit. Children are registered so that cancel can stop them,
 * and errors pass through read_error so that a cancelled session reports the cancellation.
 */
#include "history/file_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>

#include "base/bounded_read.h"
#include "base/text.h"
#include "base/unique_fd.h"

namespace corvane::core::file_history {
namespace {

using unique_fd::UniqueFd;

constexpr std::uint32_t max_page_size = 500;
// Bounds a field that should be an object ID or a status such as "R100". Both are short, so output
// that has lost its field order fails here early instead of being read as one long field.
constexpr std::size_t header_token_limit = 128;
constexpr std::size_t header_field_limit = 1048576;
constexpr std::size_t path_field_limit = 65536;
constexpr std::size_t commit_paths_limit = 1048576;
// Bounds the object IDs and paths that one rename scan passes over, 16 MiB in total, so that
// looking up a commit deep in a long history ends with an error instead of running on.
constexpr std::size_t rename_scan_limit = 16777216;
constexpr std::uint64_t max_diff_bytes = 104857600;
constexpr std::size_t parents_output_limit = 1024;
constexpr std::size_t metadata_limit = 1048576;
constexpr auto history_lock_retry = std::chrono::milliseconds(20);
constexpr std::string_view file_history_label = "git file history";
// Nine fields, each ended by a NUL: next_commit takes the first as the commit's ID and then reads
// exactly eight more. A field added or removed here needs the same change in that loop and in what
// parse_commit expects.
constexpr std::string_view file_history_format =
    "--format=format:%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%ct%x00%s%x00%D%x00";

std::unexpected<GitCoreError> invalid(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidHistory{std::move(detail)});
}

// Accepts one status letter followed by nothing but digits, the similarity score that git adds to
// renames and copies. "M" and "R100" pass, while "r100", "R1x" and an empty field do not.
bool is_status_field(std::string_view field) {
    if (field.empty() || std::string_view("ABCDMRTUX").find(field.front()) == std::string::npos) {
        return false;
    }
    return std::ranges::all_of(field.substr(1),
                               [](char byte) { return byte >= '0' && byte <= '9'; });
}

bool is_object_id(std::string_view field) {
    return history::validate_commit_oid(text::decode_lossy(field)).has_value();
}

// The first word of "rev-list --parents" output must be the commit itself; the second, when
// there is one, is its first parent.
Result<std::optional<std::string>> first_parent(const command::StreamPrefix& listing,
                                                std::string_view oid) {
    const std::string decoded = text::decode_lossy(listing.bytes);
    const std::vector<std::string_view> words = text::split_whitespace(decoded);
    // A truncated listing is refused even when its first word matches, since the parent after it
    // could be cut in the middle. For "c p1 p2" with oid "c" the result is p1. For "c" alone it is
    // empty, which commit_diff takes as a root commit.
    if (listing.truncated || words.empty() || words.front() != oid) {
        return invalid("Commit parents returned an unexpected object ID");
    }
    if (words.size() < 2) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::string(words[1]));
}

}  // namespace

// The path cache.

void PathCache::insert(std::string key, std::vector<std::string> paths) {
    // An existing key keeps its first entry, so adding a commit again neither replaces its paths
    // nor counts its bytes twice.
    for (const Entry& entry : m_entries) {
        if (entry.key == key) {
            return;
        }
    }
    // The size is the key plus its paths: a 40-byte key with paths of 10 and 12 bytes counts as
    // 62. It is stored in the entry, so that eviction subtracts exactly what was added.
    std::size_t size = key.size();
    for (const std::string& path : paths) {
        size += path.size();
    }
    // This test comes before eviction, as an entry too large for the whole cache would otherwise
    // push out all the others and still not fit.
    if (size > max_bytes) {
        return;
    }
    // Entries leave in the order they were inserted, until both the count and the byte total have
    // room for the new one. A lookup does not move an entry, so a path list that is often read is
    // evicted as early as any other.
    while (!m_entries.empty() &&
           (m_entries.size() >= max_entries || m_total_bytes + size > max_bytes)) {
        m_total_bytes -= m_entries.front().size;
        m_entries.pop_front();
    }
    m_entries.push_back(Entry{std::move(key), std::move(paths), size});
    m_total_bytes += size;
}

std::optional<std::vector<std::string>> PathCache::find(std::string_view key) const {
    for (const Entry& entry : m_entries) {
        if (entry.key == key) {
            return entry.paths;
        }
    }
    return std::nullopt;
}

// The field reader.

Result<std::optional<std::string>> FileHistoryReader::token(std::size_t limit) {
    // Reads one field and strips its NUL. No value means the output has ended, while an empty
    // string is a field that was there but empty; callers depend on the difference.
    std::string field;
    auto read = m_stream.read_record('\0', field, limit);
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    if (*read == 0) {
        return std::optional<std::string>();
    }
    // Without its NUL the field was cut off, and passing it on would turn part of a path or an ID
    // into a wrong but plausible value.
    if (field.back() != '\0') {
        return invalid("Incomplete file history field");
    }
    field.pop_back();
    return std::optional<std::string>(std::move(field));
}

// Starts with the ID that changed_paths had to read to find the end of the previous commit, or
// else with the next field that is not empty. Calls must alternate with changed_paths, even where
// no paths are wanted, since that call consumes what stands between two headers.
Result<std::optional<history::CommitSummary>> FileHistoryReader::next_commit() {
    std::string header;
    if (m_pending) {
        header = std::move(*m_pending);
        m_pending.reset();
    } else {
        while (true) {
            auto field = token(header_token_limit);
            if (!field) {
                return std::unexpected(std::move(field.error()));
            }
            if (!*field) {
                return std::optional<history::CommitSummary>();
            }
            if (!(*field)->empty()) {
                header = std::move(**field);
                break;
            }
        }
    }
    if (auto valid = history::validate_commit_oid(text::decode_lossy(header)); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    // Joins the fields again with the NULs that token removed, giving parse_commit nine fields
    // with eight separators. The limit is applied to each field and then to the joined header, so
    // several large fields cannot add up to more than 1 MiB.
    for (int index = 0; index < 8; ++index) {
        header.push_back('\0');
        auto field = token(header_field_limit);
        if (!field) {
            return std::unexpected(std::move(field.error()));
        }
        if (!*field) {
            return invalid("Incomplete file history metadata");
        }
        header.append(**field);
        if (header.size() > header_field_limit) {
            return invalid("File history metadata exceeds 1 MiB");
        }
    }
    auto commit = history::parse_commit(header);
    if (!commit) {
        return std::unexpected(std::move(commit.error()));
    }
    return std::optional<history::CommitSummary>(std::move(*commit));
}

// Collects paths until the output ends or the next commit's ID appears. For the fields "\nM",
// "a.txt" the result is a.txt; for "R100", "old.txt", "new.txt" it holds both names, old first.
// The list is empty when git printed no statuses for the commit, as in the walk of a folder.
Result<std::vector<std::string>> FileHistoryReader::changed_paths() {
    std::vector<std::string> paths;
    std::size_t total = 0;
    while (true) {
        auto field = token(header_token_limit);
        if (!field) {
            return std::unexpected(std::move(field.error()));
        }
        if (!*field) {
            return paths;
        }
        std::string_view status = **field;
        // Git puts a line break between the formatted header and the status list, and with
        // NUL-ended fields it arrives stuck to the front of the first status.
        if (status.starts_with('\n')) {
            status.remove_prefix(1);
        }
        if (status.empty()) {
            continue;
        }
        // Nothing but the next ID marks the end of a commit's list. That ID has now been taken
        // from the stream, so it is kept for next_commit; dropping it would make the abbreviated
        // ID look like the start of the next header.
        if (is_object_id(status)) {
            m_pending = std::string(status);
            return paths;
        }
        if (!is_status_field(status)) {
            return invalid("Invalid file history status");
        }
        // Copies and renames carry a source and a destination path, other statuses a single path.
        // Reading the wrong number would make the next path be taken for a status.
        const int count = status.front() == 'C' || status.front() == 'R' ? 2 : 1;
        for (int index = 0; index < count; ++index) {
            auto path = token(path_field_limit);
            if (!path) {
                return std::unexpected(std::move(path.error()));
            }
            if (!*path || (*path)->empty()) {
                return std::unexpected(GitCoreError::InvalidPath{});
            }
            total += (*path)->size();
            paths.push_back(std::move(**path));
            if (total > commit_paths_limit) {
                return invalid("File history paths exceed 1 MiB");
            }
        }
    }
}

// The working file.

Result<std::optional<command::StreamPrefix>> read_worktree_prefix(const std::filesystem::path& root,
                                                                  std::string_view path,
                                                                  std::uint64_t budget) {
    // Opens the path one folder at a time, each relative to the descriptor of the one before, so
    // that no link below the root is followed out of the working tree. An empty optional means
    // there is no regular file to read at the path; a link in place of a parent folder is an
    // error. The root itself may be a link.
    const auto components = path_components(path);
    if (!components) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    for (std::size_t index = 0; index + 1 < components->size(); ++index) {
        const std::string& name = (*components)[index];
        struct stat status {};
        if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                return std::optional<command::StreamPrefix>();
            }
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        if (S_ISLNK(status.st_mode)) {
            return std::unexpected(GitCoreError::InvalidPath{});
        }
        // A parent that is now an ordinary file means the path does not exist in the working tree,
        // which is an absence and not a failure.
        if (!S_ISDIR(status.st_mode)) {
            return std::optional<command::StreamPrefix>();
        }
        UniqueFd next(
            ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // Replaced by a link or something else since it was looked at.
            if (errno == ELOOP || errno == ENOTDIR) {
                return std::unexpected(GitCoreError::InvalidPath{});
            }
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        folder = std::move(next);
    }
    // O_NOFOLLOW makes a link as the last component fail with ELOOP, which counts as having no
    // regular file. O_NONBLOCK keeps the open of a FIFO without a writer from hanging, and
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    UniqueFd file(::openat(folder.get(), components->back().c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT || errno == ELOOP || errno == ENXIO) {
            return std::optional<command::StreamPrefix>();
        }
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    // The type is taken from the open descriptor and not from the name, so it describes the very
    // file that is read next, even if the name is replaced in the meantime.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return std::optional<command::StreamPrefix>();
    }
    Result<std::string> content = bounded_read::read_up_to(file.get(), budget);
    if (!content) {
        return std::unexpected(content.error());
    }
    command::StreamPrefix prefix;
    prefix.bytes = std::move(*content);
    // Content longer than the budget is cut to it and marked. With a budget of 10, 11 bytes come
    // back as 10 with truncated set, while exactly 10 bytes come back whole and unmarked.
    if (prefix.bytes.size() > budget) {
        prefix.bytes.resize(budget);
        prefix.truncated = true;
    }
    return std::optional<command::StreamPrefix>(std::move(prefix));
}

// The session.

std::vector<std::string> walk_arguments(std::string_view revision, std::string_view path,
                                        bool directory) {
    // NUL-ended output keeps unusual file names unquoted, and the options that switch off colour,
    // signatures and notes keep a user's configuration from adding text between the fields that
    // the reader counts.
    std::vector<std::string> arguments = {"log",
                                          "-z",
                                          "--topo-order",
                                          "--decorate=full",
                                          "--no-color",
                                          "--no-show-signature",
                                          "--no-notes",
                                          "--encoding=UTF-8",
                                          "--no-ext-diff",
                                          "--no-textconv",
                                          std::string(file_history_format)};
    arguments.insert(arguments.end(), history::decoration_arguments.begin(),
                     history::decoration_arguments.end());
    // Git follows renames for a single file only, so the walk of a folder has neither option and
    // its commits list no paths. commit_paths therefore answers for a folder without looking in
    // the cache.
    if (!directory) {
        arguments.insert(arguments.end(), {"--follow", "--name-status"});
    }
    // The revision stands before "--" and the path after it, so a file named like a branch or an
    // option is still read as a path. create_at_head passes "--stdin" as the revision, which makes
    // git wait for one on its input.
    arguments.insert(arguments.end(), {std::string(revision), "--", std::string(path)});
    return arguments;
}

// Splits a path given from the top folder and drops empty and inner "." components: "a//b/./c/"
// gives a, b, c. Refused are an empty path, a leading "/", a NUL, a leading "." and ".." at any
// place, even where it would stay inside the tree, as in "a/../b".
std::optional<std::vector<std::string>> path_components(std::string_view path) {
    if (path.empty() || path.starts_with('/') || path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string> components;
    bool first = true;
    std::size_t start = 0;
    // The bound includes the end of the path, so a trailing slash yields one last empty component,
    // which is skipped. After the last component start is one past the end, which stops the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty()) {
            continue;
        }
        if (component == ".." || (component == "." && first)) {
            return std::nullopt;
        }
        first = false;
        if (component != ".") {
            components.emplace_back(component);
        }
    }
    if (components.empty()) {
        return std::nullopt;
    }
    return components;
}

FileHistorySession::FileHistorySession(command::GitCommandRunner runner,
                                       std::filesystem::path repository_path, std::string path,
                                       std::string revision, bool at_head, bool has_worktree,
                                       bool directory)
    : m_runner(std::move(runner)),
      m_repository_path(std::move(repository_path)),
      m_path(std::move(path)),
      m_revision(std::move(revision)),
      m_at_head(at_head),
      m_has_worktree(has_worktree),
      m_directory(directory),
      m_path_cache(std::make_shared<SharedPathCache>()) {}

Result<std::shared_ptr<FileHistorySession>> FileHistorySession::create(
    command::GitCommandRunner runner, std::filesystem::path repository_path, std::string path,
    std::string revision, bool at_head, bool has_worktree, bool directory) {
    // Refuses a bad path before any git process starts. The tests that follow only choose the
    // message, and the NUL case comes first so that such a path is not quoted in one.
    if (!path_components(path)) {
        if (path.find('\0') != std::string::npos) {
            return std::unexpected(GitCoreError::InvalidPath{});
        }
        if (path.empty()) {
            return std::unexpected(
                GitCoreError::InvalidPath{"A file history needs the path of a file or folder."});
        }
        if (path.starts_with("./")) {
            return std::unexpected(GitCoreError::InvalidPath{
                "The path " + path + " must be given from the top folder of the working tree."});
        }
        return std::unexpected(
            GitCoreError::InvalidPath{"The path " + path + " is not inside the working tree."});
    }
    return std::shared_ptr<FileHistorySession>(
        new FileHistorySession(std::move(runner), std::move(repository_path), std::move(path),
                               std::move(revision), at_head, has_worktree, directory));
}

// Starts the blame before HEAD is resolved, so that the two run side by side. The session's
// revision stays empty until then, so it is handed out only once HEAD is known. A failure to read
// HEAD fails the whole call, a failure to start the blame does not.
Result<std::shared_ptr<FileHistorySession>> FileHistorySession::create_blaming(
    command::GitCommandRunner runner, std::filesystem::path repository_path, std::string path,
    const std::function<Result<std::string>()>& resolve_head) {
    auto created = create(std::move(runner), std::move(repository_path), std::move(path), {}, true,
                          true, false);
    if (!created) {
        return created;
    }
    FileHistorySession& session = **created;
    // A blame that cannot start here starts again when it is asked for, and says why it failed.
    if (auto arguments = blame_ahead_arguments(session)) {
        auto request = session.request("git file inspection");
        if (request) {
            auto stream = session.m_runner.stream_with_permit(command::Initiator::automatic,
                                                              session.m_repository_path, *arguments,
                                                              {0}, *request, true);
            if (stream && session.register_child(stream->cancellation())) {
                // HEAD's read needs a permit of its own: opens of several blames at once must
                // not all hold one and wait for another.
                stream->release_permit();
                session.m_blame_ahead.emplace(
                    BlameAhead{std::move(*arguments), std::move(*request), std::move(*stream)});
            }
        }
    }
    auto head = resolve_head();
    if (!head) {
        return std::unexpected(std::move(head.error()));
    }
    session.m_revision = std::move(*head);
    return created;
}

// Starts git log before it knows the revision and supplies that on standard input. With a valid
// seen_head the walk begins there and the check against the real HEAD is left to the first page;
// otherwise HEAD is resolved here and the waiting process receives it.
Result<std::shared_ptr<FileHistorySession>> FileHistorySession::create_at_head(
    command::GitCommandRunner runner, std::filesystem::path repository_path, std::string path,
    bool has_worktree, bool directory, const std::optional<std::string>& seen_head,
    std::function<Result<std::string>()> resolve_head) {
    auto created = create(std::move(runner), std::move(repository_path), std::move(path), {}, true,
                          has_worktree, directory);
    if (!created) {
        return created;
    }
    FileHistorySession& session = **created;
    // A walk that cannot start here starts at the first page, which says why it failed.
    std::optional<command::GitCommandStream> walk;
    auto request = session.request(std::string(file_history_label));
    if (request) {
        auto stream = session.m_runner.stream_with_permit(
            command::Initiator::automatic, session.m_repository_path,
            walk_arguments("--stdin", session.m_path, directory), {0}, *request, true, true);
        if (stream && session.register_child(stream->cancellation())) {
            // HEAD's read needs a permit of its own, as a blame's does when it starts first.
            stream->release_permit();
            walk.emplace(std::move(*stream));
        }
    }
    // Beside a read of HEAD, a walk on two processors went no faster, and that read took twice
    // as long: the walk goes on from where HEAD was seen, and HEAD is read after its first page.
    if (walk && seen_head && history::validate_commit_oid(*seen_head) &&
        walk->send_input(*seen_head + "\n")) {
        // The walk is now bound to this revision, so the three members belong together: without
        // m_head_check the first page would present the history of seen_head as HEAD's without
        // comparing them.
        session.m_revision = *seen_head;
        session.m_walk = std::make_unique<FileHistoryWalk>(*request, std::move(*walk));
        session.m_head_check = std::move(resolve_head);
        return created;
    }
    // HEAD is read now, so no later check is set. If the walk never started or does not take its
    // input, m_walk stays empty and resume_walk starts an ordinary one from m_revision.
    auto head = resolve_head();
    if (!head) {
        return std::unexpected(std::move(head.error()));
    }
    session.m_revision = std::move(*head);
    if (walk && walk->send_input(session.m_revision + "\n")) {
        session.m_walk = std::make_unique<FileHistoryWalk>(*request, std::move(*walk));
    }
    return created;
}

// Hands over the blame started by create_blaming, at most once. It is removed even when the
// arguments differ, since it cannot answer another request; the caller then gets an empty optional
// and has to start its own.
Result<std::optional<command::GitCommandStream>> FileHistorySession::take_blame_ahead(
    const std::vector<std::string>& arguments) {
    std::unique_lock lock(m_ahead_mutex);
    std::optional<BlameAhead> ahead = std::exchange(m_blame_ahead, std::nullopt);
    // The lock is released before the permit is asked for, so that waiting for one does not block
    // another caller that needs the lock.
    lock.unlock();
    if (!ahead || ahead->arguments != arguments) {
        return std::optional<command::GitCommandStream>();
    }
    if (auto permitted = ahead->stream.reacquire_permit(*ahead->request); !permitted) {
        return std::unexpected(read_error(std::move(permitted.error())));
    }
    return std::optional<command::GitCommandStream>(std::move(ahead->stream));
}

Result<void> FileHistorySession::check_cancelled() const {
    return m_requests.check_cancelled();
}

Result<std::shared_ptr<status_request::StatusRequest>> FileHistorySession::request(
    std::string label) {
    return m_requests.begin(m_runner, std::move(label));
}

Result<void> FileHistorySession::register_child(const command::GitCommandCancellation& child) {
    // The cancelled state is read under the lock that cancel takes after setting it. Either this
    // call sees the cancellation and stops the child, or the child is in the list before cancel
    // goes through it, so no child slips between the two.
    std::lock_guard lock(m_streams_mutex);
    if (m_requests.cancelled()) {
        child.request_termination(command::TerminationReason::cancelled);
        return std::unexpected(GitCoreError::CommandCancelled{std::string(file_history_label)});
    }
    // Drops handles that can no longer be stopped, so that the list does not grow with each
    // command of a long session.
    std::erase_if(m_streams, [](const auto& handle) { return !handle.stoppable(); });
    m_streams.push_back(child);
    return {};
}

// Starts a command that cancel cannot yet find in its list. It has to go through register_child as
// well, which start does.
Result<command::GitCommandStream> FileHistorySession::stream(std::vector<std::string> arguments) {
    auto started = request("git file inspection");
    if (!started) {
        return std::unexpected(std::move(started.error()));
    }
    return m_runner.stream_with_permit(command::Initiator::automatic, m_repository_path,
                                       std::move(arguments), {0}, *started, true);
}

Result<command::GitCommandStream> FileHistorySession::start(std::vector<std::string> arguments) {
    auto started = stream(std::move(arguments));
    if (!started) {
        return std::unexpected(read_error(std::move(started.error())));
    }
    if (auto registered = register_child(started->cancellation()); !registered) {
        return std::unexpected(std::move(registered.error()));
    }
    return started;
}

// The requests are cancelled before the lock is taken. In the other order a child could register
// after the loop had passed and keep running.
void FileHistorySession::cancel() {
    m_requests.cancel();
    std::lock_guard lock(m_streams_mutex);
    for (const auto& handle : m_streams) {
        handle.request_termination(command::TerminationReason::cancelled);
    }
}

// Makes a session for the same path and revision with its own walk, cursor and cancellation, so
// cancelling one leaves the other running. The path cache is shared, so commits paged through in
// one need no rename scan in the other. A cancelled session cannot be queried.
Result<std::shared_ptr<FileHistorySession>> FileHistorySession::query() const {
    if (auto live = check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    auto created = create(m_runner, m_repository_path, m_path, m_revision, m_at_head,
                          m_has_worktree, m_directory);
    if (created) {
        (*created)->m_path_cache = m_path_cache;
        (*created)->m_first_page_listener = m_first_page_listener;
    }
    return created;
}

// Stopping a child makes its read fail with some unrelated error, so a cancelled session reports
// the cancellation in its place.
GitCoreError FileHistorySession::read_error(GitCoreError error) const {
    if (auto live = check_cancelled(); !live) {
        return std::move(live.error());
    }
    return error;
}

// History pages.

Result<history::HistoryPage> FileHistorySession::history_page(std::uint32_t page_size) {
    return read_page(page_size, nullptr);
}

Result<history::HistoryPage> FileHistorySession::history_page_observed(
    std::uint32_t page_size, FileHistoryObserver& observer) {
    return read_page(page_size, &observer);
}

// Reads the next page under the history lock, which guards the walk and the cursor. If reading
// fails the walk is dropped and the cursor stays, so another call starts git again and asks for
// the same commits.
Result<history::HistoryPage> FileHistorySession::read_page(std::uint32_t page_size,
                                                           FileHistoryObserver* observer) {
    if (page_size == 0 || page_size > max_page_size) {
        return std::unexpected(
            GitCoreError::InvalidHistory{"page size must be between 1 and 500", true});
    }
    if (auto live = check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    auto page_request = request(std::string(file_history_label));
    if (!page_request) {
        return std::unexpected(std::move(page_request.error()));
    }
    // A page waiting for another must still end at once when it is cancelled or times out.
    std::unique_lock history_lock(m_history_lock, std::defer_lock);
    while (true) {
        if (auto checked = (*page_request)->check(); !checked) {
            return std::unexpected(std::move(checked.error()));
        }
        if (history_lock.try_lock()) {
            break;
        }
        std::this_thread::sleep_for(history_lock_retry);
    }
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // The first test keeps the addition from wrapping and the second keeps end below the largest
    // value, so the index of the commit read past the page still fits.
    if (m_cursor > largest - page_size || m_cursor + page_size == largest) {
        return invalid("File history cursor overflow");
    }
    const std::uint64_t end = m_cursor + page_size;
    const bool first_page = m_cursor == 0 && (!m_walk || m_walk->next_index == 0);
    const auto started_at = std::chrono::steady_clock::now();
    if (auto resumed = resume_walk(*page_request); !resumed) {
        m_walk.reset();
        return std::unexpected(read_error(std::move(resumed.error())));
    }
    // An observer that throws ends the call; the walk it interrupted cannot go on where it was,
    // so the next page starts a new one at the cursor.
    std::optional<Result<history::HistoryPage>> walked;
    try {
        walked.emplace(read_walk(page_size, end, observer));
    } catch (...) {
        m_walk.reset();
        throw;
    }
    auto page = std::move(*walked);
    // A git process that was stopped can end its output early, which looks like the end of the
    // history. A page that seems complete is therefore accepted only after the cancellation and
    // the request have been checked.
    if (page) {
        if (auto live = check_cancelled(); !live) {
            page = std::unexpected(std::move(live.error()));
        } else if (auto checked = (*page_request)->check(); !checked) {
            page = std::unexpected(std::move(checked.error()));
        }
    }
    if (page && m_head_check) {
        // The walk began where HEAD was seen: its commits are HEAD's history only if HEAD is
        // still there. Until it is, the first page fails each time it is read, so another
        // commit's history is never taken for HEAD's.
        auto head = m_head_check();
        if (!head) {
            page = std::unexpected(read_error(std::move(head.error())));
        } else if (*head != m_revision) {
            page = std::unexpected(GitCoreError::InvalidHistory{
                "HEAD moved while the history was read; try again.", true});
        } else {
            m_head_check = nullptr;
        }
    }
    if (!page) {
        m_walk.reset();
        return page;
    }
    // The cursor moves by the commits delivered, not by the page size: a page of 50 that finds 30
    // moves it by 30.
    m_cursor += page->commits.size();
    // Between pages the process stays alive but gives its permit back, so an idle history does not
    // hold up other git commands. resume_walk takes a permit again before reading.
    if (page->has_more) {
        m_walk->stream.release_permit();
    }
    // The listener runs while the history lock is held, so it must not ask this session for
    // another page. The time it gets starts after the wait for the lock and includes the check of
    // HEAD.
    if (first_page && m_first_page_listener) {
        m_first_page_listener(std::chrono::steady_clock::now() - started_at);
    }
    return page;
}

Result<void> FileHistorySession::resume_walk(
    const std::shared_ptr<status_request::StatusRequest>& page_request) {
    if (m_walk) {
        // Every page gets the full time budget, as a git run of its own would.
        m_walk->request->read_budget()->restart();
        return m_walk->stream.reacquire_permit(*m_walk->request);
    }
    // A new walk starts at the first commit even when the cursor is further on; read_walk reads
    // past the commits that were already delivered.
    std::vector<std::string> arguments = walk_arguments(m_revision, m_path, m_directory);
    auto stream = m_runner.stream_with_permit(command::Initiator::automatic, m_repository_path,
                                              std::move(arguments), {0}, page_request, true);
    if (!stream) {
        return std::unexpected(std::move(stream.error()));
    }
    if (auto registered = register_child(stream->cancellation()); !registered) {
        return std::unexpected(std::move(registered.error()));
    }
    m_walk = std::make_unique<FileHistoryWalk>(page_request, std::move(*stream));
    return {};
}

// With the cursor at 0 and a page size of 2, end is 2: commits 0 and 1 fill the page, and commit 2
// is kept as the lookahead that proves there is more. The next page starts with it at index 2.
// After a restart with the cursor at 2, commits 0 and 1 are read again but not returned.
Result<history::HistoryPage> FileHistorySession::read_walk(std::uint32_t page_size,
                                                           std::uint64_t end,
                                                           FileHistoryObserver* observer) {
    FileHistoryWalk& walk = *m_walk;
    const command::GitCommandTimeoutGuard guard = walk.stream.timeout_guard();
    history::HistoryPage page;
    page.commits.reserve(page_size);
    while (true) {
        std::optional<history::CommitSummary> commit;
        // The paths of a lookahead commit were read together with it on the previous page. Reading
        // them again would take the fields of the commit after it.
        const bool paths_cached = walk.lookahead.has_value();
        if (paths_cached) {
            commit = std::move(walk.lookahead);
            walk.lookahead.reset();
        } else {
            auto next = walk.reader.next_commit();
            if (!next) {
                return std::unexpected(read_error(std::move(next.error())));
            }
            commit = std::move(*next);
        }
        if (!commit) {
            return page;
        }
        const std::uint64_t index = walk.next_index;
        const bool in_page = index >= m_cursor && index < end;
        // The observer hears of a commit before its paths are read and again once they are cached.
        // The lookahead is not reported here but on the page that returns it.
        if (observer && in_page) {
            observer->on_commit(*commit, false);
        }
        if (!paths_cached) {
            if (auto paths = cache_changed_paths(walk.reader, commit->oid); !paths) {
                return std::unexpected(std::move(paths.error()));
            }
        }
        // next_index is not advanced for the lookahead, so the commit keeps its index when the
        // next page takes it up.
        if (index >= end) {
            walk.lookahead = std::move(commit);
            page.has_more = true;
            return page;
        }
        ++walk.next_index;
        if (in_page) {
            if (observer) {
                observer->on_commit(*commit, true);
            }
            page.commits.push_back(std::move(*commit));
        }
    }
}

// The commit diff and metadata.

Result<std::vector<std::string>> FileHistorySession::commit_paths(std::string_view oid) {
    if (m_directory) {
        return std::vector<std::string>{m_path};
    }
    {
        std::lock_guard cache_lock(m_path_cache->mutex);
        if (auto cached = m_path_cache->cache.find(oid)) {
            return std::move(*cached);
        }
    }
    return scan_renames(oid);
}

Result<std::vector<std::string>> FileHistorySession::cache_changed_paths(FileHistoryReader& reader,
                                                                         const std::string& oid) {
    auto paths = reader.changed_paths();
    if (!paths) {
        return std::unexpected(read_error(std::move(paths.error())));
    }
    // A stopped git can cut the list short without a read error. Checking before the insert keeps
    // a partial list out of the shared cache, where a first entry is never replaced.
    if (auto live = check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    std::lock_guard cache_lock(m_path_cache->mutex);
    m_path_cache->cache.insert(oid, *paths);
    return paths;
}

// Runs a log of its own, so it disturbs neither the paged walk nor its cursor. The commits it
// passes are cached too, which makes later lookups of newer commits cheap. An ID that never
// appears in the file's history is an error.
Result<std::vector<std::string>> FileHistorySession::scan_renames(std::string_view oid) {
    auto stream =
        start({"log", "--follow", std::string(file_history_format), "--name-status", "-z",
               "--no-ext-diff", "--no-textconv", "--no-color", "--no-show-signature", "--no-notes",
               "--encoding=UTF-8", "--topo-order", m_revision, "--", m_path});
    if (!stream) {
        return std::unexpected(std::move(stream.error()));
    }
    const command::GitCommandTimeoutGuard guard = stream->timeout_guard();
    FileHistoryReader reader(*stream);
    std::size_t budget = 0;
    while (true) {
        auto commit = reader.next_commit();
        if (!commit) {
            return std::unexpected(read_error(std::move(commit.error())));
        }
        if (!*commit) {
            return invalid("Commit is not in this file's history");
        }
        auto paths = cache_changed_paths(reader, (*commit)->oid);
        if (!paths) {
            return std::unexpected(std::move(paths.error()));
        }
        if ((*commit)->oid == oid) {
            return std::move(*paths);
        }
        // The wanted commit has been returned before its size is counted, so the limit applies to
        // the commits passed over on the way to it.
        budget += (*commit)->oid.size();
        for (const std::string& path : *paths) {
            budget += path.size();
        }
        if (budget > rename_scan_limit) {
            return invalid("File rename history exceeds 16 MiB");
        }
    }
}

Result<diff::DiffDocument> FileHistorySession::commit_diff(std::string_view oid,
                                                           std::uint64_t max_bytes) {
    if (auto live = check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    if (auto valid = history::validate_commit_oid(oid); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (max_bytes == 0 || max_bytes > max_diff_bytes) {
        return invalid("Diff limit must be between 1 byte and 100 MiB");
    }
    // For a rename this holds the old and the new name. Git needs both in its path filter to show
    // a rename; with the new name alone the file would appear as added.
    auto paths = commit_paths(oid);
    if (!paths) {
        return std::unexpected(std::move(paths.error()));
    }
    if (paths->empty()) {
        return invalid("Commit has no file changes");
    }
    auto listing = start({"rev-list", "--parents", "-n", "1", std::string(oid)});
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    auto parents = listing->read_prefix(parents_output_limit);
    if (auto live = check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    if (!parents) {
        return std::unexpected(std::move(parents.error()));
    }
    auto parent = first_parent(*parents, oid);
    if (!parent) {
        return std::unexpected(std::move(parent.error()));
    }
    // What the parser relies on is pinned against the user's configuration.
    std::vector<std::string> arguments = {"-c", "diff.suppressBlankEmpty=false"};
    // A merge is compared with its first parent alone, giving an ordinary two-sided diff. A root
    // commit has nothing to compare with, so diff-tree shows all its content as added.
    if (*parent) {
        arguments.insert(arguments.end(), {"diff", **parent});
    } else {
        arguments.insert(arguments.end(), {"diff-tree", "--root", "--no-commit-id", "-r", "-p"});
    }
    arguments.insert(arguments.end(),
                     {"--no-ext-diff", "--no-textconv", "--no-color", "--src-prefix=a/",
                      "--dst-prefix=b/", "--unified=3", std::string(oid), "--"});
    arguments.insert(arguments.end(), paths->begin(), paths->end());
    auto stream = start(std::move(arguments));
    if (!stream) {
        return std::unexpected(std::move(stream.error()));
    }
    auto output = stream->read_prefix(max_bytes);
    // Checked before the output is looked at, so that a diff cut short by a cancellation is not
    // parsed as a complete one.
    if (auto live = check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    // Reaching max_bytes is not an error: the parser is told that the text was cut and works with
    // the part that was read.
    return diff::parse_unified_diff(output->bytes, output->truncated);
}

Result<history::CommitDetail> FileHistorySession::commit_metadata(std::string_view oid) {
    if (auto live = check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    if (auto valid = history::validate_commit_oid(oid); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    auto stream = start(history::commit_detail_arguments(oid));
    if (!stream) {
        return std::unexpected(std::move(stream.error()));
    }
    auto output = stream->read_prefix(metadata_limit);
    if (auto live = check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    // Unlike a diff, metadata is refused when cut, since part of a commit message or a field list
    // could not be told from the whole.
    if (output->truncated) {
        return invalid("Commit metadata exceeds 1 MiB");
    }
    return history::parse_commit_detail(output->bytes);
}

}  // namespace corvane::core::file_history
