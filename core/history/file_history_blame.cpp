#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/sha1.h"
#include "base/text.h"
#include "changes/path_arguments.h"
#include "history/file_history.h"

namespace corvane::core::file_history {
// A blame of the working contents completed with the lines deleted since HEAD, without a copy:
// the completed document when it differs, or nothing when the working file deleted no line and
// `document` stands as it is (an error may leave it cut). `split_from` is the file the lines
// were split from when an observer may have taken their texts: a completed document takes them
// from it again.
Result<std::optional<BlameDocument>> mapped_worktree_lines(
    FileHistorySession& session, BlameDocument& document, const std::string& head,
    std::size_t first_read_bytes, std::optional<std::string_view> split_from = std::nullopt);

namespace {

// Gives the lines their texts again, split from the file as they were first.
void restore_texts(BlameDocument& document, std::string_view contents) {
    BlameDocument split = blame_lines_of(contents, false);
    for (BlameLine& line : document.lines) {
        if (line.line_number >= 1 && line.line_number <= split.lines.size()) {
            line.content = std::move(split.lines[line.line_number - 1].content);
        }
    }
}

constexpr std::size_t head_output_limit = 128;
constexpr std::size_t status_output_limit = 65536;
constexpr std::size_t deleted_ranges_per_run = 256;

std::unexpected<GitCoreError> invalid_blame(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidHistory{std::move(detail)});
}

// A blame that cannot be given as asked, though git's data were sound.
std::unexpected<GitCoreError> refused(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidHistory{std::move(detail), true});
}

bool is_blame_object_id(std::string_view text) {
    return history::validate_commit_oid(text).has_value();
}

std::vector<std::string_view> split_spaces(std::string_view line) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) {
            pieces.push_back(line.substr(start));
            return pieces;
        }
        pieces.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

// Starts git for the session, reads at most `limit` bytes and reports a session cancel first.
Result<command::StreamPrefix> read_run(FileHistorySession& session,
                                       std::vector<std::string> arguments, std::size_t limit) {
    auto stream = session.start(std::move(arguments));
    if (!stream) {
        return std::unexpected(std::move(stream.error()));
    }
    auto output = stream->read_prefix(limit);
    if (auto live = session.check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    return output;
}

std::vector<std::string> blame_arguments(std::string_view format = "--line-porcelain") {
    return {"blame", std::string(format), "--no-textconv", "--root", "--diff-algorithm=myers"};
}

Result<std::string> resolve_head(FileHistorySession& session) {
    auto output = read_run(session, {"rev-parse", "--verify", "HEAD"}, head_output_limit);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    const std::string decoded = text::decode_lossy(output->bytes);
    std::string head(text::trim_whitespace(decoded));
    if (!is_blame_object_id(head)) {
        return invalid_blame("commit object ID is malformed");
    }
    return head;
}

}  // namespace

bool is_plain_worktree_file(const std::filesystem::path& repository_path, std::string_view path) {
    const auto components = path_components(path);
    if (!components) {
        return false;
    }
    std::filesystem::path prefix = repository_path;
    for (std::size_t index = 0; index < components->size(); ++index) {
        prefix /= (*components)[index];
        struct stat status {};
        if (::lstat(prefix.c_str(), &status) != 0) {
            return false;
        }
        const bool last = index + 1 == components->size();
        if (last ? !S_ISREG(status.st_mode) : !S_ISDIR(status.st_mode)) {
            return false;
        }
    }
    return true;
}

Result<std::string> unquote_git_path(std::string_view value) {
    if (!value.starts_with('"')) {
        return std::string(value);
    }
    if (value.size() < 2 || !value.ends_with('"')) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    const std::string_view inner = value.substr(1, value.size() - 2);
    std::string path;
    for (std::size_t index = 0; index < inner.size(); ++index) {
        const char byte = inner[index];
        if (byte != '\\') {
            path.push_back(byte);
            continue;
        }
        if (++index >= inner.size()) {
            return std::unexpected(GitCoreError::InvalidPath{});
        }
        const char escape = inner[index];
        switch (escape) {
            case '"':
            case '\\':
                path.push_back(escape);
                continue;
            case 'a':
                path.push_back('\a');
                continue;
            case 'b':
                path.push_back('\b');
                continue;
            case 'f':
                path.push_back('\f');
                continue;
            case 'n':
                path.push_back('\n');
                continue;
            case 'r':
                path.push_back('\r');
                continue;
            case 't':
                path.push_back('\t');
                continue;
            case 'v':
                path.push_back('\v');
                continue;
            default:
                break;
        }
        if (escape < '0' || escape > '3' || index + 2 >= inner.size()) {
            return std::unexpected(GitCoreError::InvalidPath{});
        }
        int octal = escape - '0';
        for (int digit = 1; digit <= 2; ++digit) {
            const char next = inner[index + digit];
            if (next < '0' || next > '7') {
                return std::unexpected(GitCoreError::InvalidPath{});
            }
            octal = octal * 8 + (next - '0');
        }
        path.push_back(static_cast<char>(octal));
        index += 2;
    }
    return path;
}

Result<BlameDocument> parse_blame_porcelain(std::string_view bytes, bool truncated) {
    BlameDocument document;
    if (bytes.find('\0') != std::string_view::npos) {
        document.is_binary = true;
        document.is_truncated = truncated;
        return document;
    }
    std::optional<BlameLine> current;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t feed = bytes.find('\n', start);
        const bool cut_piece = feed == std::string_view::npos;
        const std::string_view line =
            cut_piece ? bytes.substr(start) : bytes.substr(start, feed - start);
        start = cut_piece ? bytes.size() : feed + 1;
        if (truncated && cut_piece) {
            document.is_truncated = true;
            return document;
        }
        if (line.empty()) {
            continue;
        }
        if (line.front() == '\t') {
            if (!current) {
                return invalid_blame("Blame content has no header");
            }
            if (document.lines.size() >= max_blame_lines) {
                document.is_truncated = true;
                return document;
            }
            current->content = text::decode_lossy(line.substr(1));
            document.lines.push_back(std::move(*current));
            current.reset();
            continue;
        }
        if (!current) {
            const std::vector<std::string_view> pieces = split_spaces(line);
            if (pieces.size() < 3) {
                return invalid_blame("Invalid blame header");
            }
            std::string oid = text::decode_lossy(pieces[0]);
            if (!is_blame_object_id(oid)) {
                return invalid_blame("commit object ID is malformed");
            }
            const auto original_line = text::parse_u64(pieces[1]);
            const auto line_number = text::parse_u64(pieces[2]);
            if (!original_line || !line_number) {
                return invalid_blame("Invalid blame line number");
            }
            current.emplace();
            current->uncommitted = oid.find_first_not_of('0') == std::string::npos;
            current->oid = std::move(oid);
            current->original_line = *original_line;
            current->line_number = *line_number;
            continue;
        }
        const std::size_t space = line.find(' ');
        const std::string_view key = line.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        if (key == "author") {
            current->author = text::decode_lossy(value);
        } else if (key == "author-mail") {
            current->author_email = text::decode_lossy(value);
        } else if (key == "author-time") {
            const auto time = history::parse_timestamp(value, "author time");
            if (!time) {
                return invalid_blame("Invalid blame timestamp");
            }
            current->author_time = *time;
        } else if (key == "summary") {
            current->summary = text::decode_lossy(value);
        } else if (key == "filename") {
            auto path = unquote_git_path(value);
            if (!path) {
                return std::unexpected(std::move(path.error()));
            }
            current->original_path = std::move(*path);
        }
    }
    if (!truncated && current) {
        return invalid_blame("Incomplete blame output");
    }
    document.is_truncated = truncated;
    return document;
}

namespace {

// What a blame reads: the file of the commit, the working file, or the working contents on top
// of HEAD, whose id it resolved.
struct BlameTarget {
    bool working_tree = false;
    bool contents_on_head = false;
    std::string head;
    // `head` is the commit the session resolved HEAD to, not read again before git started.
    bool head_from_session = false;
};

// `session_head`: a session at HEAD gives the commit it resolved instead of a read of HEAD
// before git starts; the check after the blame then also covers HEAD moving since then.
Result<BlameTarget> blame_target(FileHistorySession& session, bool working_tree, bool local_changes,
                                 bool session_head = false) {
    if (auto live = session.check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    if (session.directory()) {
        return refused("Blame requires a single file.");
    }
    // git would fail on a missing file and read a symbolic link's target: the working file only
    // counts when it is a plain file, else the commit is blamed.
    if (working_tree && (!session.has_worktree() ||
                         !is_plain_worktree_file(session.repository_path(), session.path()))) {
        working_tree = false;
    }
    BlameTarget target{working_tree, working_tree && local_changes, {}};
    if (target.contents_on_head && session_head && session.at_head()) {
        target.head = session.revision();
        target.head_from_session = true;
    } else if (target.contents_on_head) {
        auto resolved = resolve_head(session);
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()));
        }
        target.head = std::move(*resolved);
    }
    return target;
}

std::vector<std::string> target_arguments(FileHistorySession& session, const BlameTarget& target,
                                          std::string_view format) {
    std::vector<std::string> arguments = blame_arguments(format);
    if (!target.working_tree) {
        arguments.push_back(session.revision());
    } else if (target.contents_on_head) {
        // Git before 2.41 refuses --contents together with a revision; without one it blames
        // the contents on top of HEAD, which is checked again afterwards.
        arguments.push_back("--contents");
        arguments.push_back((session.repository_path() / session.path()).string());
    }
    arguments.push_back("--");
    arguments.push_back(session.path());
    return arguments;
}

// Whether HEAD is now another commit than the one the target's contents were blamed on.
Result<bool> head_moved(FileHistorySession& session, const BlameTarget& target) {
    if (!target.contents_on_head) {
        return false;
    }
    auto after = resolve_head(session);
    if (!after) {
        return std::unexpected(std::move(after.error()));
    }
    return *after != target.head;
}

Result<void> check_head_unmoved(FileHistorySession& session, const BlameTarget& target) {
    auto moved = head_moved(session, target);
    if (!moved) {
        return std::unexpected(std::move(moved.error()));
    }
    if (*moved) {
        return refused("HEAD moved while the blame was read; try again.");
    }
    return {};
}

}  // namespace

Result<BlameDocument> run_blame(FileHistorySession& session, bool working_tree,
                                bool local_changes) {
    auto target = blame_target(session, working_tree, local_changes);
    if (!target) {
        return std::unexpected(std::move(target.error()));
    }
    // A streamed blame started ahead is not this read: it stops before git starts again.
    std::ignore = session.take_blame_ahead({});
    auto output = read_run(session, target_arguments(session, *target, "--line-porcelain"),
                           blame_output_limit);
    if (!output) {
        // git says "no such path" for a folder or a submodule, which do exist.
        if (output.error().is<GitCoreError::CommandFailed>()) {
            auto entry =
                read_run(session, {"ls-tree", "-z", session.revision(), "--", session.path()},
                         head_output_limit);
            if (entry && (entry->bytes.starts_with("040000 tree ") ||
                          entry->bytes.starts_with("160000 commit "))) {
                return refused("Blame requires a single file.");
            }
        }
        return std::unexpected(std::move(output.error()));
    }
    if (auto unmoved = check_head_unmoved(session, *target); !unmoved) {
        return std::unexpected(std::move(unmoved.error()));
    }
    auto document = parse_blame_porcelain(output->bytes, output->truncated);
    if (!document) {
        return std::unexpected(std::move(document.error()));
    }
    if (auto live = session.check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    document->is_working_tree = target->working_tree;
    if (target->contents_on_head && !document->is_binary) {
        return map_worktree_lines(session, std::move(*document), target->head,
                                  output->bytes.size());
    }
    return document;
}

namespace {

// Ranges are handed on in turns of this length while git writes, the first at once.
constexpr auto blame_batch_interval = std::chrono::milliseconds(16);
constexpr std::size_t incremental_line_limit = 65536;
// Many turns of git's output on a long blame: git need not wait for the reader's next turn.
constexpr std::size_t blame_pipe_bytes = 1 << 20;

// The file whose lines the blame shows, as git blames it; nothing when it cannot be read here
// in full, and git's own blame then answers.
Result<std::optional<std::string>> blamed_contents(FileHistorySession& session,
                                                   const BlameTarget& target) {
    if (target.working_tree) {
        auto prefix =
            read_worktree_prefix(session.repository_path(), session.path(), blame_output_limit);
        if (!prefix || !*prefix || (*prefix)->truncated) {
            return std::optional<std::string>();
        }
        return std::optional<std::string>(std::move((*prefix)->bytes));
    }
    auto name = repository::revision_path_object(session.revision(), session.path());
    if (!name) {
        return std::optional<std::string>();
    }
    auto blob = read_run(session, {"cat-file", "blob", "--", *name}, blame_output_limit);
    if (!blob) {
        if (blob.error().is<GitCoreError::CommandFailed>()) {
            return std::optional<std::string>();
        }
        return std::unexpected(std::move(blob.error()));
    }
    if (blob->truncated) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::move(blob->bytes));
}

// Whether git's clean conversion of the working file (line ends, filters, encodings) gives the
// bytes read from it, which the blame's lines then show: the blob id git computes for the file
// must be the one of the bytes as they are. Ids of SHA-256 repositories are not compared.
Result<bool> contents_as_git_reads_them(FileHistorySession& session, std::string_view contents) {
    auto hashed = read_run(session, {"hash-object", "--", session.path()}, head_output_limit);
    if (!hashed) {
        if (hashed.error().is<GitCoreError::CommandFailed>()) {
            return false;
        }
        return std::unexpected(std::move(hashed.error()));
    }
    const std::string_view id = text::trim_whitespace(hashed->bytes);
    if (id.size() != 40) {
        return false;
    }
    sha1::Hasher hasher;
    hasher.update("blob " + std::to_string(contents.size()));
    hasher.update(std::string_view("\0", 1));
    hasher.update(contents);
    static constexpr char digits[] = "0123456789abcdef";
    std::string own;
    for (const std::uint8_t byte : hasher.finish()) {
        own.push_back(digits[byte >> 4]);
        own.push_back(digits[byte & 15]);
    }
    return own == id;
}

// A long file's first lines, told as a document of their own ahead of the whole one: they are
// what the table shows first, and the whole document's way to the application costs a long
// file tens of milliseconds, which the first blamed lines would otherwise wait for.
constexpr std::size_t head_lines = 1000;
// The whole document follows the head's first ranges after this long, while git writes on: its
// way to the application takes a processor that the head's first paint needs.
constexpr auto whole_document_delay = std::chrono::milliseconds(50);

// The first `count` lines of `document`, with their texts.
BlameDocument head_of(const BlameDocument& document, std::size_t count) {
    BlameDocument head{{}, document.is_truncated, document.is_binary, document.is_working_tree};
    head.lines.assign(document.lines.begin(),
                      document.lines.begin() + static_cast<std::ptrdiff_t>(count));
    return head;
}

// The parts of `ranges` that fall in the first `count` lines.
std::vector<BlameRange> within_head(const std::vector<BlameRange>& ranges, std::size_t count) {
    std::vector<BlameRange> within;
    for (const BlameRange& range : ranges) {
        if (range.first.line_number == 0 || range.first.line_number > count) {
            continue;
        }
        BlameRange part = range;
        part.line_count =
            std::min<std::uint64_t>(range.line_count, count - (range.first.line_number - 1));
        within.push_back(std::move(part));
    }
    return within;
}

// Reads git's incremental blame into `document` and tells the observer its ranges in batches.
// `told_head` is the count of lines of the head told in place of the document, if it was: the
// batches go to those lines until the whole document, blamed so far, follows the head.
Result<void> stream_ranges(command::GitCommandStream& stream, BlameDocument& document,
                           BlameObserver& observer, std::optional<std::size_t> told_head) {
    using Clock = std::chrono::steady_clock;
    const command::GitCommandTimeoutGuard guard = stream.timeout_guard();
    stream.widen_output_pipe(blame_pipe_bytes);
    IncrementalBlameReader reader;
    std::vector<BlameRange> batch;
    Clock::time_point handed_on{};
    // Ranges the head was told, which the blame's own lines get back once the whole document,
    // which the observer may take the lines' strings of, is told.
    std::vector<BlameRange> given_to_head;
    std::optional<Clock::time_point> head_blamed;
    const auto tell_whole = [&]() -> Result<void> {
        told_head.reset();
        observer.on_document(document);
        for (std::vector<BlameRange>* ranges : {&given_to_head, &batch}) {
            for (const BlameRange& range : std::exchange(*ranges, {})) {
                if (auto applied = apply_blame_range(document, range); !applied) {
                    return applied;
                }
            }
        }
        return {};
    };
    // `last`: git has written everything, and the whole document goes now if it has not.
    const auto hand_on = [&](bool last) -> Result<void> {
        if (!told_head) {
            observer.on_ranges(std::exchange(batch, {}));
            return {};
        }
        if (last || (head_blamed && Clock::now() >= *head_blamed + whole_document_delay)) {
            return tell_whole();
        }
        if (!head_blamed) {
            head_blamed = Clock::now();
        }
        observer.on_ranges(within_head(batch, *told_head));
        std::ranges::move(batch, std::back_inserter(given_to_head));
        batch.clear();
        return {};
    };
    std::string line;
    while (true) {
        line.clear();
        auto read = stream.read_record('\n', line, incremental_line_limit);
        if (!read) {
            return std::unexpected(std::move(read.error()));
        }
        if (*read == 0) {
            break;
        }
        if (line.back() == '\n') {
            line.pop_back();
        }
        auto range = reader.read_line(line);
        if (!range) {
            return std::unexpected(std::move(range.error()));
        }
        if (!*range) {
            continue;
        }
        batch.push_back(std::move(**range));
        if (auto applied = apply_blame_range(document, batch.back()); !applied) {
            return applied;
        }
        const auto due = handed_on + blame_batch_interval;
        if (stream.output_ready(std::chrono::milliseconds(0))) {
            // What git wrote meanwhile goes into the batch, unless git writes faster than it is
            // read here.
            if (Clock::now() >= due + blame_batch_interval) {
                if (auto handed = hand_on(false); !handed) {
                    return handed;
                }
                handed_on = Clock::now();
            }
            continue;
        }
        // Git writes a few kilobytes at a time: waking for each write took a processor from git
        // on a busy machine. What it writes until the batch is due waits in the pipe.
        if (Clock::now() < due) {
            std::this_thread::sleep_until(due);
            if (stream.output_ready(std::chrono::milliseconds(0))) {
                continue;
            }
        }
        if (auto handed = hand_on(false); !handed) {
            return handed;
        }
        handed_on = Clock::now();
    }
    if (!reader.at_range_end()) {
        return invalid_blame("Incomplete blame output");
    }
    if (!batch.empty() || told_head) {
        return hand_on(true);
    }
    return {};
}

// The blame read whole by git, handed on in place of what was streamed.
Result<void> hand_on_whole(FileHistorySession& session, bool working_tree, bool local_changes,
                           BlameObserver& observer) {
    auto whole = run_blame(session, working_tree, local_changes);
    if (!whole) {
        return std::unexpected(std::move(whole.error()));
    }
    observer.on_document(*whole);
    return {};
}

}  // namespace

std::optional<std::vector<std::string>> blame_ahead_arguments(FileHistorySession& session) {
    auto target = blame_target(session, true, true, true);
    if (!target || !target->contents_on_head) {
        return std::nullopt;
    }
    return target_arguments(session, *target, "--incremental");
}

Result<void> run_blame_observed(FileHistorySession& session, bool working_tree, bool local_changes,
                                BlameObserver& observer) {
    auto target = blame_target(session, working_tree, local_changes, true);
    if (!target) {
        return std::unexpected(std::move(target.error()));
    }
    // Git starts blaming while the file is read, split into lines and handed on; what it finds
    // waits in its pipe meanwhile.
    std::vector<std::string> arguments = target_arguments(session, *target, "--incremental");
    auto ahead = session.take_blame_ahead(arguments);
    if (!ahead) {
        return std::unexpected(std::move(ahead.error()));
    }
    std::optional<command::GitCommandStream> stream = std::move(*ahead);
    if (!stream) {
        if (auto started = session.start(std::move(arguments)); started) {
            stream.emplace(std::move(*started));
        } else {
            return std::unexpected(std::move(started.error()));
        }
    }
    auto contents = blamed_contents(session, *target);
    if (!contents) {
        return std::unexpected(std::move(contents.error()));
    }
    if (!*contents) {
        stream.reset();
        return hand_on_whole(session, working_tree, local_changes, observer);
    }
    BlameDocument document = blame_lines_of(**contents, false);
    if (document.is_binary) {
        stream.reset();
        return hand_on_whole(session, working_tree, local_changes, observer);
    }
    document.is_working_tree = target->working_tree;
    std::optional<std::size_t> told_head;
    if (document.lines.size() > head_lines) {
        BlameDocument head = head_of(document, head_lines);
        observer.on_document(head);
        told_head = head_lines;
    } else {
        observer.on_document(document);
    }
    auto streamed = stream_ranges(*stream, document, observer, told_head);
    stream.reset();
    if (!streamed) {
        if (streamed.error().is<GitCoreError::CommandFailed>()) {
            return hand_on_whole(session, working_tree, local_changes, observer);
        }
        return streamed;
    }
    auto moved = head_moved(session, *target);
    if (!moved) {
        return std::unexpected(std::move(moved.error()));
    }
    if (*moved) {
        if (target->head_from_session) {
            // HEAD moved after the session was opened: the whole blame reads it again.
            return hand_on_whole(session, working_tree, local_changes, observer);
        }
        return refused("HEAD moved while the blame was read; try again.");
    }
    bool complete = std::ranges::none_of(document.lines,
                                         [](const BlameLine& line) { return line.oid.empty(); });
    if (complete && target->working_tree) {
        auto same = contents_as_git_reads_them(session, **contents);
        if (!same) {
            return std::unexpected(std::move(same.error()));
        }
        complete = *same;
    }
    if (auto live = session.check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    if (!complete) {
        // The file changed while git read it, or git converts it on the way in.
        return hand_on_whole(session, working_tree, local_changes, observer);
    }
    if (target->contents_on_head) {
        // The streamed lines are not copied to be compared: only a changed document is told.
        auto merged = mapped_worktree_lines(session, document, target->head, (*contents)->size(),
                                            std::string_view(**contents));
        if (!merged) {
            return std::unexpected(std::move(merged.error()));
        }
        if (*merged) {
            observer.on_document(**merged);
        }
    }
    return {};
}

namespace {

// A cancel names the blame, whichever of its git runs it stopped.
template <class Outcome>
Outcome named_as_blame(Outcome blame) {
    if (!blame && blame.error().template is<GitCoreError::CommandCancelled>()) {
        return std::unexpected(GitCoreError::CommandCancelled{"git blame"});
    }
    return blame;
}

// The blame that the local changes ask for, run by `blame`, which takes the working-tree and the
// local-changes flags of run_blame.
template <class Blame>
auto with_local_changes(FileHistorySession& session, Blame blame)
    -> std::invoke_result_t<Blame, bool, bool> {
    if (auto live = session.check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    if (session.at_head()) {
        return blame(true, true);
    }
    if (session.directory() || !session.has_worktree() ||
        !is_plain_worktree_file(session.repository_path(), session.path())) {
        return blame(false, true);
    }
    auto status = read_run(session,
                           {"status", "--porcelain=v1", "-z", "--untracked-files=no",
                            "--ignore-submodules=all", "--", session.path()},
                           status_output_limit);
    if (!status) {
        return std::unexpected(std::move(status.error()));
    }
    return blame(!status->bytes.empty(), true);
}

}  // namespace

Result<BlameDocument> FileHistorySession::blame() {
    return named_as_blame(run_blame(*this, m_at_head, false));
}

Result<BlameDocument> FileHistorySession::blame_with_local_changes() {
    return named_as_blame(with_local_changes(*this, [this](bool working_tree, bool local) {
        return run_blame(*this, working_tree, local);
    }));
}

Result<void> FileHistorySession::blame_observed(BlameObserver& observer) {
    return named_as_blame(run_blame_observed(*this, m_at_head, false, observer));
}

Result<void> FileHistorySession::blame_with_local_changes_observed(BlameObserver& observer) {
    return named_as_blame(
        with_local_changes(*this, [this, &observer](bool working_tree, bool local) {
            return run_blame_observed(*this, working_tree, local, observer);
        }));
}

Result<BlameDocument> map_worktree_lines(FileHistorySession& session, BlameDocument document,
                                         const std::string& head, std::size_t first_read_bytes) {
    auto mapped = mapped_worktree_lines(session, document, head, first_read_bytes);
    if (!mapped) {
        return std::unexpected(std::move(mapped.error()));
    }
    if (!*mapped) {
        return document;
    }
    return std::move(**mapped);
}

Result<std::optional<BlameDocument>> mapped_worktree_lines(
    FileHistorySession& session, BlameDocument& document, const std::string& head,
    std::size_t first_read_bytes, std::optional<std::string_view> split_from) {
    const auto with_texts = [&] {
        if (split_from) {
            restore_texts(document, *split_from);
        }
    };
    auto output = read_run(
        session,
        {"diff", "--unified=0", "--inter-hunk-context=0", "--diff-algorithm=myers", "--no-ext-diff",
         "--no-textconv", "--no-renames", "--no-color", head, "--", session.path()},
        blame_output_limit);
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    auto changes = diff::parse_unified_diff(output->bytes, output->truncated);
    if (!changes) {
        return std::unexpected(std::move(changes.error()));
    }
    // Only whole hunks tell which lines changed.
    std::erase_if(changes->hunks, [](const diff::DiffHunk& hunk) { return hunk.is_partial; });
    const auto anchor_of = [](const diff::DiffHunk& hunk) {
        return hunk.new_line_count != 0 ? hunk.new_start : hunk.new_start + 1;
    };
    if (changes->is_truncated) {
        // The lines after the last complete hunk may hide further changes.
        const std::uint64_t limit =
            changes->hunks.empty()
                ? 1
                : changes->hunks.back().new_start +
                      std::max<std::uint64_t>(changes->hunks.back().new_line_count, 1);
        std::erase_if(document.lines,
                      [limit](const BlameLine& line) { return line.line_number >= limit; });
        document.is_truncated = true;
    }
    std::vector<BlameDeletion> ranges;
    std::uint64_t deleted_total = 0;
    bool cut = changes->is_truncated;
    for (const diff::DiffHunk& hunk : changes->hunks) {
        if (hunk.old_line_count == 0) {
            continue;
        }
        const auto deletions = std::ranges::count_if(hunk.lines, [](const diff::DiffLine& line) {
            return line.kind == diff::DiffLineKind::deletion;
        });
        if (hunk.old_start == 0 || static_cast<std::uint64_t>(deletions) != hunk.old_line_count) {
            return invalid_blame("Local blame requires complete zero-context deletion ranges");
        }
        const std::uint64_t anchor = anchor_of(hunk);
        const std::uint64_t before = anchor == 0 ? 0 : anchor - 1;
        if (before > document.lines.size()) {
            break;
        }
        if (deleted_total + hunk.old_line_count + before > max_blame_lines) {
            document.lines.resize(before);
            document.is_truncated = true;
            cut = true;
            break;
        }
        ranges.push_back(BlameDeletion{hunk.old_start, hunk.old_line_count, anchor});
        deleted_total += hunk.old_line_count;
    }
    if (ranges.empty()) {
        if (!cut) {
            return std::optional<BlameDocument>();
        }
        with_texts();
        return std::optional<BlameDocument>(std::move(document));
    }
    std::size_t budget =
        first_read_bytes >= blame_output_limit ? 0 : blame_output_limit - first_read_bytes;
    std::vector<BlameLine> deleted;
    bool truncated = false;
    for (std::size_t first = 0; first < ranges.size(); first += deleted_ranges_per_run) {
        if (auto live = session.check_cancelled(); !live) {
            return std::unexpected(std::move(live.error()));
        }
        if (budget == 0) {
            truncated = true;
            break;
        }
        std::vector<std::string> arguments = blame_arguments();
        const std::size_t last = std::min(ranges.size(), first + deleted_ranges_per_run);
        for (std::size_t index = first; index < last; ++index) {
            arguments.push_back("-L");
            arguments.push_back(std::to_string(ranges[index].old_start) + ",+" +
                                std::to_string(ranges[index].line_count));
        }
        arguments.insert(arguments.end(), {head, "--", session.path()});
        auto blamed = read_run(session, std::move(arguments), budget);
        if (!blamed) {
            return std::unexpected(std::move(blamed.error()));
        }
        auto records = parse_blame_porcelain(blamed->bytes, blamed->truncated);
        if (!records) {
            return std::unexpected(std::move(records.error()));
        }
        std::ranges::move(records->lines, std::back_inserter(deleted));
        if (blamed->truncated || records->is_truncated) {
            truncated = true;
            break;
        }
        budget -= blamed->bytes.size();
    }
    with_texts();
    auto merged = merge_deleted_lines(std::move(document), ranges, std::move(deleted), truncated);
    if (!merged) {
        return std::unexpected(std::move(merged.error()));
    }
    if (auto live = session.check_cancelled(); !live) {
        return std::unexpected(std::move(live.error()));
    }
    return std::optional<BlameDocument>(std::move(*merged));
}

Result<BlameDocument> merge_deleted_lines(BlameDocument document,
                                          const std::vector<BlameDeletion>& ranges,
                                          std::vector<BlameLine> deleted, bool truncated) {
    std::vector<BlameLine> merged;
    merged.reserve(document.lines.size() + deleted.size());
    std::size_t next_line = 0;
    std::size_t next_deleted = 0;
    for (const BlameDeletion& range : ranges) {
        while (next_line < document.lines.size() &&
               document.lines[next_line].line_number < range.anchor_line) {
            merged.push_back(std::move(document.lines[next_line++]));
        }
        if (deleted.size() - next_deleted < range.line_count) {
            if (!truncated) {
                return invalid_blame("Deleted blame range is incomplete");
            }
            document.lines = std::move(merged);
            document.is_truncated = true;
            return document;
        }
        for (std::uint64_t offset = 0; offset < range.line_count; ++offset) {
            BlameLine& line = deleted[next_deleted++];
            if (line.line_number != range.old_start + offset || line.uncommitted) {
                return invalid_blame("Deleted blame range does not match HEAD");
            }
            line.locally_deleted = true;
            merged.push_back(std::move(line));
        }
    }
    while (next_line < document.lines.size()) {
        merged.push_back(std::move(document.lines[next_line++]));
    }
    if (merged.size() > max_blame_lines) {
        merged.resize(max_blame_lines);
        document.is_truncated = true;
    }
    document.lines = std::move(merged);
    return document;
}

}  // namespace corvane::core::file_history
