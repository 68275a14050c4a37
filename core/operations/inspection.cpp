/*
 * Reads history and file contents for inspection: file history sessions, text diffs of one file in
 * a commit, and both sides of a binary file. Revisions given by name pass through resolved_commit,
 * which turns them into a checked commit ID before a session uses them. Commit diffs compare with
 * the first parent that rev-list reports, or with nothing for a root commit. Binary sides come as
 * size-limited prefixes from read_blob_prefix or the working tree. History sessions outlive single
 * calls, so their callbacks for HEAD and first-page timing hold the repository weakly and share
 * the last seen HEAD under a mutex.
 */
#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "changes/diff.h"
#include "changes/path_arguments.h"
#include "history/file_history.h"
#include "history/history.h"
#include "history/revision_reading.h"
#include "repository/discovery.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

// Inclusive: 100 is accepted and 101 is refused.
constexpr std::uint32_t max_inspection_context_lines = 100;
// 25 MiB (25 * 1024 * 1024). The number is repeated in the error text of check_binary_budget, so
// the two must change together.
constexpr std::uint64_t max_binary_bytes = 26214400;

std::unexpected<GitCoreError> invalid_inspection(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidHistory{std::move(detail)});
}

std::unexpected<GitCoreError> invalid_inspection_diff(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidDiff{std::move(detail)});
}

// Refuses zero as well as too much; 1 and 26214400 both pass. The limit applies to one side, so a
// result can hold up to twice as many bytes.
Result<void> check_binary_budget(std::uint64_t max_bytes) {
    if (max_bytes == 0 || max_bytes > max_binary_bytes) {
        return invalid_inspection_diff("binary diff byte limit must be between 1 and 26214400");
    }
    return {};
}

// A NUL byte would cut the path short where it reaches the kernel, so it is refused.
Result<void> check_relative_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    if (auto valid = validate_relative_path(path); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return {};
}

// The commit's first parent from "rev-list --parents -n 1" output, nothing for a root commit.
Result<std::optional<std::string>> first_parent_of(std::string_view output, std::string_view oid) {
    const std::string decoded = text::decode_lossy(output);
    // The first word is the commit itself and the rest are its parents. "C P1 P2", a merge, gives
    // P1; "C" alone gives an empty optional, which is a valid answer and not an error.
    const std::vector<std::string_view> words = text::split_whitespace(decoded);
    if (words.empty()) {
        return invalid_inspection("commit parents are missing");
    }
    // rev-list prints full object IDs, so the comparison holds only when the caller passes the
    // full ID too.
    if (words.front() != oid) {
        return invalid_inspection("commit parents returned an unexpected object ID");
    }
    if (words.size() < 2) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::string(words[1]));
}

// An absent side leaves both outputs untouched, which keeps a file that does not exist (no data)
// apart from an empty file (data of zero length).
void set_side(std::optional<std::string>& data, bool& truncated,
              std::optional<command::StreamPrefix> side) {
    if (side) {
        data = std::move(side->bytes);
        truncated = side->truncated;
    }
}

}  // namespace

// Reads at most budget bytes of the path's blob in the revision. An empty optional means that the
// blob is not there, as for an added or deleted file; errors are kept for everything else. This
// takes two git commands, first a probe for existence and then the read.
Result<std::optional<command::StreamPrefix>> read_blob_prefix(
    const command::GitCommandRunner& runner, const std::filesystem::path& root,
    std::string_view revision, std::string_view path, std::uint64_t budget) {
    auto name = revision_path_object(revision, path);
    if (!name) {
        return std::unexpected(std::move(name.error()));
    }
    auto exists = runner.run(command::Initiator::automatic, root, {"cat-file", "-e", "--", *name},
                             std::nullopt, true, {0});
    if (!exists) {
        // cat-file -e reports a missing object through its exit code, so a failed command is read
        // as absence. Other errors, such as a cancelled command, go to the caller.
        if (exists.error().is<GitCoreError::CommandFailed>()) {
            return std::optional<command::StreamPrefix>();
        }
        return std::unexpected(std::move(exists.error()));
    }
    // Streamed rather than captured whole, so that a huge blob costs no more memory than the
    // budget allows.
    auto stream =
        runner.stream(command::Initiator::automatic, root, {"cat-file", "blob", "--", *name}, {0});
    if (!stream) {
        return std::unexpected(std::move(stream.error()));
    }
    auto prefix = stream->read_prefix(budget);
    if (!prefix) {
        return std::unexpected(std::move(prefix.error()));
    }
    return std::optional<command::StreamPrefix>(std::move(*prefix));
}

// Turns a name such as a branch, a tag or HEAD into the ID of an existing commit. An unknown name
// and an empty one give the same error, so callers need not tell them apart.
Result<std::string> Repository::resolved_commit(std::string_view expression) {
    if (expression.empty()) {
        return invalid_inspection("File history requires an existing commit");
    }
    if (expression.find('\0') != std::string_view::npos) {
        return std::unexpected(GitCoreError::InvalidRefs{"reference cannot contain a NUL byte"});
    }
    auto request = m_runner.budgeted_request("git history revision");
    // The ^{commit} suffix peels an annotated tag to its commit and makes a name for a blob or
    // tree fail. --end-of-options keeps an expression that begins with a dash from being read as
    // an option.
    auto resolved = m_runner.run_requested(
        command::Initiator::automatic, request, m_root_path,
        {"rev-parse", "--verify", "--end-of-options", std::string(expression) + "^{commit}"},
        std::nullopt, true, {0});
    if (!resolved) {
        if (resolved.error().is<GitCoreError::CommandFailed>()) {
            return invalid_inspection("File history requires an existing commit");
        }
        return std::unexpected(std::move(resolved.error()));
    }
    // rev-parse ends its output with a newline, which would make the ID check below fail.
    std::string oid(text::trim_line_ends(resolved->stdout_bytes));
    if (auto valid = history::validate_commit_oid(oid); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return oid;
}

// Returns a copy made under the lock. It is empty until a history session has read HEAD, and again
// after a read that failed.
std::optional<std::string> Repository::seen_head() {
    std::lock_guard lock(m_seen_head.mutex);
    return m_seen_head.value;
}

void Repository::see_head(std::optional<std::string> oid) {
    std::lock_guard lock(m_seen_head.mutex);
    m_seen_head.value = std::move(oid);
}

// Adds the first-page timing callback to a session that was created and passes an error through
// unchanged. The callback holds the repository weakly, so a session neither keeps it alive nor
// reaches it after its end; a time measured then is dropped.
Result<std::shared_ptr<file_history::FileHistorySession>> Repository::listened(
    Result<std::shared_ptr<file_history::FileHistorySession>> session) {
    if (session) {
        (*session)->set_first_page_listener(
            [weak = weak_from_this()](std::chrono::steady_clock::duration taken) {
                if (auto repository = weak.lock()) {
                    repository->note_first_page_time(taken);
                }
            });
    }
    return session;
}

// Without a revision the session follows HEAD through the callback; with one, the name is resolved
// here and the session stays on that commit even if the branch moves later.
Result<std::shared_ptr<file_history::FileHistorySession>> Repository::file_history(
    std::string path, std::optional<std::string_view> revision, bool directory) {
    if (!revision) {
        // The session reads HEAD after its first page too, when this session may be gone.
        auto read_head = [weak = weak_from_this()]() -> Result<std::string> {
            const std::shared_ptr<Repository> repository = weak.lock();
            if (!repository) {
                return std::unexpected(GitCoreError::CommandCancelled{"git history revision"});
            }
            Result<std::string> head = repository->resolved_commit("HEAD");
            // A failed read clears the remembered HEAD, so the next session does not start from an
            // outdated ID.
            repository->see_head(head ? std::optional(*head) : std::nullopt);
            return head;
        };
        // seen_head() hands over the HEAD left by an earlier session, while read_head lets this
        // one find the current value itself.
        return listened(file_history::FileHistorySession::create_at_head(
            m_runner, m_root_path, std::move(path), !m_is_bare, directory, seen_head(),
            std::move(read_head)));
    }
    // Text of nothing but whitespace becomes empty here and is refused by resolved_commit.
    auto oid = resolved_commit(text::trim_whitespace(*revision));
    if (!oid) {
        return std::unexpected(std::move(oid.error()));
    }
    return listened(file_history::FileHistorySession::create(
        m_runner, m_root_path, std::move(path), std::move(*oid), false, !m_is_bare, directory));
}

// Blaming needs a working tree, so a bare repository gets the plain history from HEAD instead.
Result<std::shared_ptr<file_history::FileHistorySession>> Repository::file_history_for_blame(
    std::string path) {
    if (m_is_bare) {
        return file_history(std::move(path), std::nullopt, false);
    }
    return listened(file_history::FileHistorySession::create_blaming(
        m_runner, m_root_path, std::move(path), [this] { return resolved_commit("HEAD"); }));
}

std::shared_ptr<revision_reading::RevisionReadingQuery> Repository::revision_reading_query() const {
    return std::make_shared<revision_reading::RevisionReadingQuery>(m_runner, m_root_path);
}

Result<diff::DiffDocument> Repository::commit_file_diff(std::string_view oid, std::string_view path,
                                                        std::uint64_t max_bytes) {
    return commit_file_diff_operation(begin_diff(), oid, path, max_bytes, diff::DiffOptions{});
}

Result<diff::DiffDocument> Repository::commit_file_diff_with_options(
    std::string_view oid, std::string_view path, std::uint64_t max_bytes,
    const diff::DiffOptions& options) {
    return commit_file_diff_operation(begin_diff(), oid, path, max_bytes, options);
}

// Expects an operation ID from begin_diff, as both callers above pass. Options are checked and the
// parent is looked up before the diff itself runs.
Result<diff::DiffDocument> Repository::commit_file_diff_operation(
    std::uint64_t operation_id, std::string_view oid, std::string_view path,
    std::uint64_t max_bytes, const diff::DiffOptions& options) {
    // The body is a lambda so that each early return still reaches finish_diff_operation below; a
    // plain return from the method would leave the operation open.
    Result<diff::DiffDocument> document = [&]() -> Result<diff::DiffDocument> {
        if (auto valid = history::validate_commit_oid(oid); !valid) {
            return std::unexpected(std::move(valid.error()));
        }
        if (path.empty()) {
            return std::unexpected(GitCoreError::InvalidPath{});
        }
        if (options.context_lines > max_inspection_context_lines) {
            return invalid_inspection_diff("diff context lines must be between 0 and 100");
        }
        // Ties the parent lookup to the operation, so that it runs under the same request as the
        // diff's ID.
        auto request = diff_operation_request(operation_id);
        if (!request) {
            return std::unexpected(std::move(request.error()));
        }
        auto listing = m_runner.run_requested(
            command::Initiator::automatic, *request, m_root_path,
            {"rev-list", "--parents", "-n", "1", std::string(oid)}, std::nullopt, true, {0});
        if (!listing) {
            return std::unexpected(std::move(listing.error()));
        }
        auto parent = first_parent_of(listing->stdout_bytes, oid);
        if (!parent) {
            return std::unexpected(std::move(parent.error()));
        }
        // What the parser relies on is pinned against the user's configuration.
        std::vector<std::string> arguments = {"-c", "diff.suppressBlankEmpty=false"};
        // A commit with a parent is a diff between two commits. A root commit has no other side,
        // so diff-tree --root shows all its content as added, and --no-commit-id drops the ID line
        // that would otherwise come before the patch.
        if (*parent) {
            arguments.emplace_back("diff");
        } else {
            arguments.insert(arguments.end(),
                             {"diff-tree", "--root", "--no-commit-id", "-r", "-p"});
        }
        // External diff tools, text conversion, colours and changed prefixes can all be set in
        // git's configuration, and each would alter the output that gets parsed.
        arguments.insert(arguments.end(), {"--no-ext-diff", "--no-textconv", "--no-color",
                                           "--src-prefix=a/", "--dst-prefix=b/"});
        diff::push_diff_options(arguments, options.context_lines, options.ignore_whitespace);
        // The parent must come before the commit: the first revision is the old side, and the
        // other order would show additions as deletions.
        if (*parent) {
            arguments.push_back(**parent);
        }
        // The double dash keeps a path that looks like a revision or an option from being taken
        // for one.
        arguments.insert(arguments.end(), {std::string(oid), "--", std::string(path)});
        return run_diff_commands(operation_id, {std::move(arguments)}, {0}, max_bytes);
    }();
    finish_diff_operation(operation_id);
    return document;
}

// Staged compares HEAD with the staged blob and leaves the working tree unread; otherwise the new
// side is the file in the working tree. Arguments are checked before anything is read.
Result<revision_reading::BinaryDiff> Repository::binary_diff(std::string_view path, bool staged,
                                                             bool untracked,
                                                             std::uint64_t max_bytes) const {
    if (auto budget = check_binary_budget(max_bytes); !budget) {
        return std::unexpected(std::move(budget.error()));
    }
    if (auto valid = check_relative_path(path); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    revision_reading::BinaryDiff result;
    // An untracked file has no old side, so its old data stays empty. Staged takes precedence:
    // with both flags set, the old side is still read.
    if (staged || !untracked) {
        auto old_side =
            read_blob_prefix(m_runner, m_root_path, staged ? "HEAD" : "", path, max_bytes);
        if (!old_side) {
            return std::unexpected(std::move(old_side.error()));
        }
        set_side(result.old_data, result.old_is_truncated, std::move(*old_side));
    }
    // Both branches give the same kind of result, so an absent file, such as one deleted from the
    // working tree, ends as empty new data and not as an error.
    auto new_side = staged ? read_blob_prefix(m_runner, m_root_path, "", path, max_bytes)
                           : file_history::read_worktree_prefix(m_root_path, path, max_bytes);
    if (!new_side) {
        return std::unexpected(std::move(new_side.error()));
    }
    set_side(result.new_data, result.new_is_truncated, std::move(*new_side));
    return result;
}

// Binary counterpart of commit_file_diff, with the same choice of the first parent. It registers
// no diff operation, so there is none to finish on the way out.
Result<revision_reading::BinaryDiff> Repository::commit_binary_diff(std::string_view oid,
                                                                    std::string_view path,
                                                                    std::uint64_t max_bytes) const {
    if (auto valid = history::validate_commit_oid(oid); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (auto valid = check_relative_path(path); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (auto budget = check_binary_budget(max_bytes); !budget) {
        return std::unexpected(std::move(budget.error()));
    }
    auto listing = m_runner.run(command::Initiator::automatic, m_root_path,
                                {"rev-list", "--parents", "-n", "1", std::string(oid)},
                                std::nullopt, true, {0});
    if (!listing) {
        return std::unexpected(std::move(listing.error()));
    }
    auto parent = first_parent_of(listing->stdout_bytes, oid);
    if (!parent) {
        return std::unexpected(std::move(parent.error()));
    }
    revision_reading::BinaryDiff result;
    // For a root commit the old side is never read and stays empty, just as for a file that the
    // parent does not contain.
    if (*parent) {
        auto old_side = read_blob_prefix(m_runner, m_root_path, **parent, path, max_bytes);
        if (!old_side) {
            return std::unexpected(std::move(old_side.error()));
        }
        set_side(result.old_data, result.old_is_truncated, std::move(*old_side));
    }
    // A path deleted by the commit is absent here, which leaves the new data empty while the old
    // data holds the last content.
    auto new_side = read_blob_prefix(m_runner, m_root_path, oid, path, max_bytes);
    if (!new_side) {
        return std::unexpected(std::move(new_side.error()));
    }
    set_side(result.new_data, result.new_is_truncated, std::move(*new_side));
    return result;
}

}  // namespace corvane::core::repository
