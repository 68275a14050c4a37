/*
 * Checks that changes to one file can be discarded, and runs the reverse git apply that discards
 * them. check_sources rejects repository states and files that cannot be handled and returns the
 * working content, index entry, HEAD and mode; find_current_hunk diffs the file again to see
 * whether a given patch still matches; run_reverse_apply tests or applies a patch. The git
 * commands that read go through run_preview, which returns complete output or an error. The steps
 * share one DiscardPreparation, whose cancel flag, current request and current child let a cancel
 * from another thread stop a running step, so the flag is tested around each run.
 */
#include "changes/discard_preparation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bounded_read.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "changes/patch.h"
#include "git/command_stream.h"

namespace corvane::core::discard {
namespace {

// Passed to the budgeted requests and to the cancelled error alike, so both carry the same name.
constexpr const char* label = "discard preview";
// Byte limits for commands whose output is normally short. Longer output becomes an error in
// run_preview, so no parser here sees a record cut in the middle.
constexpr std::uint64_t config_limit = 4096;
constexpr std::uint64_t index_entry_limit = 65536;
constexpr std::uint64_t head_limit = 1024;

// std::unexpected converts to a Result of any value type, so this one helper serves functions that
// return different types.
std::unexpected<GitCoreError> unsupported(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidDiff{std::move(detail)});
}

std::unexpected<GitCoreError> cancelled() {
    return std::unexpected<GitCoreError>(GitCoreError::CommandCancelled{label});
}

// The components of a path that must stay below the working-tree root. Repeated and trailing
// separators and inner "." components are skipped; a root, a leading "." or any ".." is not
// such a path, nor is one that the system would cut short at a NUL byte.
Result<std::vector<std::string_view>> normal_components(std::string_view path) {
    const auto refused = [] {
        return unsupported("Discard requires a normal repository-relative path");
    };
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
        return refused();
    }
    std::vector<std::string_view> components;
    // Stays true until a component is kept: "./a" is refused, while "a/./b" gives a and b.
    bool first = true;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        // The separator goes with its component. "a//b" gives "a" and leaves "/b", which gives an
        // empty component and leaves "b"; the last component empties the path and ends the loop.
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (component.empty()) {
            continue;
        }
        if (component == "..") {
            return refused();
        }
        if (component == ".") {
            if (first) {
                return refused();
            }
            continue;
        }
        first = false;
        components.push_back(component);
    }
    if (components.empty()) {
        return refused();
    }
    return components;
}

// No part of the path may be a symbolic link: the discard must change the file the diff names.
Result<void> refuse_links(const std::filesystem::path& root,
                          const std::vector<std::string_view>& components) {
    // Grows from root by one component a step, so "a/b" tests root/a and then root/a/b. lstat
    // examines the link itself where stat would follow it. The root itself is not tested, and a
    // component that does not exist ends the walk with the system's error.
    std::filesystem::path current = root;
    for (const std::string_view component : components) {
        current /= std::string(component);
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        if (S_ISLNK(status.st_mode)) {
            return unsupported("Line discard is unavailable for symlinks");
        }
    }
    return {};
}

// A merge, cherry-pick, revert, bisect, rebase or sequence in progress owns the working tree.
Result<void> refuse_operations(const std::filesystem::path& git_dir) {
    for (const char* name : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD", "BISECT_LOG",
                             "rebase-merge", "rebase-apply", "sequencer"}) {
        struct stat status {};
        // Success means that the name exists, be it a file such as MERGE_HEAD or a directory such
        // as rebase-merge.
        if (::lstat((git_dir / name).c_str(), &status) == 0) {
            return unsupported("Line discard is unavailable during a Git operation");
        }
    }
    return {};
}

// A working file that passed the checks of read_working_file, with the mode of the same open
// descriptor as the content.
struct WorkingFile {
    std::string content;
    std::uint32_t mode = 0;
};

Result<WorkingFile> read_working_file(const std::filesystem::path& file) {
    // O_NOFOLLOW covers a link put in place of the file after refuse_links looked, but only for
    // the last component. O_NONBLOCK keeps the open from waiting for a writer if the path is a
    // FIFO, which the regular-file test then refuses.
    const unique_fd::UniqueFd fd(
        ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ELOOP) {
            return unsupported("Line discard is unavailable for symlinks");
        }
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    struct stat status {};
    // Asks the descriptor, not the path, so type, size and mode belong to the file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &status) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > SNAPSHOT_LIMIT) {
        return unsupported("Line discard requires a regular UTF-8 file no larger than 8 MiB");
    }
    Result<std::string> content = bounded_read::read_up_to(fd.get(), SNAPSHOT_LIMIT);
    if (!content) {
        return std::unexpected(content.error());
    }
    // The size is tested again on the bytes read, since the file can grow after fstat. NUL needs
    // its own test because it is valid UTF-8.
    if (content->size() > SNAPSHOT_LIMIT || content->find('\0') != std::string::npos ||
        !text::is_valid_utf8(*content)) {
        return unsupported("Line discard requires complete UTF-8 text (maximum 8 MiB)");
    }
    // The mask keeps the regular-file bit and the twelve permission bits: octal 100755 is 0x81ED
    // and passes unchanged.
    return WorkingFile{std::move(*content), static_cast<std::uint32_t>(status.st_mode) & 0x8FFF};
}

// The object id of the one plain file entry at stage 0 that `ls-files --stage -z` listed for
// exactly this path, with the same executable bit as the working file.
Result<std::string> index_blob(std::string_view listing, std::string_view path,
                               std::uint32_t working_mode) {
    std::vector<std::string_view> records;
    // Records end with NUL, and a last one without it is taken up to the end of the listing. Empty
    // records are skipped.
    for (std::size_t start = 0; start < listing.size();) {
        std::size_t end = listing.find('\0', start);
        if (end == std::string_view::npos) {
            end = listing.size();
        }
        if (end > start) {
            records.push_back(listing.substr(start, end - start));
        }
        start = end + 1;
    }
    // An untracked path lists no record, and a conflicted one can list several, one for each
    // stage.
    if (records.size() != 1) {
        return unsupported("Line discard requires one tracked, non-conflicted index entry");
    }
    const std::string_view record = records.front();
    const std::size_t tab = record.find('\t');
    if (tab == std::string_view::npos || !text::is_valid_utf8(record.substr(0, tab))) {
        return unsupported("Invalid index entry");
    }
    std::vector<std::string_view> fields;
    // Splits "100644 <id> 0" at single spaces into mode, object id and stage. Two spaces in a row
    // would give an empty field and so fail the count of three below.
    for (std::string_view head = record.substr(0, tab);;) {
        const std::size_t space = head.find(' ');
        fields.push_back(head.substr(0, space));
        if (space == std::string_view::npos) {
            break;
        }
        head.remove_prefix(space + 1);
    }
    // The path must match byte for byte, since ls-files takes a pathspec: a directory holding one
    // tracked file also lists one record, but under another path. For the same reason "a//b" is
    // refused here although normal_components accepts it.
    if (fields.size() != 3 || fields[2] != "0" || record.substr(tab + 1) != path ||
        (fields[0] != "100644" && fields[0] != "100755")) {
        return unsupported("Line discard is unavailable for conflicts, symlinks or submodules");
    }
    // One execute bit for user, group or others is enough: 0744 counts as executable and needs
    // 100755 in the index, 0644 needs 100644.
    const bool executable = (working_mode & 0111) != 0;
    if (executable != (fields[0] == "100755")) {
        return unsupported("Line discard is unavailable for mode changes");
    }
    return std::string(fields[1]);
}

// Matches only at the start of a line. Hunk lines begin with a marker character, so file content
// such as "+rename to x" is not taken for a header.
bool is_header_of_unsupported_change(std::string_view line) {
    for (const char* prefix : {"new file mode ", "deleted file mode ", "old mode ", "new mode ",
                               "rename from ", "rename to ", "GIT binary patch", "Binary files "}) {
        if (line.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool prepared_entry_expired(std::chrono::steady_clock::time_point prepared_at,
                            std::chrono::steady_clock::time_point now) {
    // The comparison is strict: an entry exactly PREPARED_LIFETIME old has not expired. The steady
    // clock keeps changes of the system time out of the age.
    return now - prepared_at > PREPARED_LIFETIME;
}

void DiscardPreparation::cancel() {
    // The flag must be set before either lock is taken. begin_request and attach_child test it
    // under the same locks, so a request or child is either found here or sees the flag itself;
    // setting it last would let one slip between. The two locks are not held together.
    m_cancelled.store(true);
    {
        std::lock_guard lock(m_request_mutex);
        if (m_request) {
            m_request->cancel();
        }
    }
    std::lock_guard lock(m_child_mutex);
    if (m_child) {
        m_child->request_termination(command::TerminationReason::cancelled);
    }
}

Result<std::shared_ptr<status_request::StatusRequest>> DiscardPreparation::begin_request(
    const command::GitCommandRunner& runner) {
    if (m_cancelled.load()) {
        return cancelled();
    }
    std::shared_ptr<status_request::StatusRequest> request = runner.budgeted_request(label);
    std::lock_guard lock(m_request_mutex);
    // Tested again under the lock because a cancel may have run while the request was being made,
    // when m_request did not yet hold it.
    if (m_cancelled.load()) {
        request->cancel();
    }
    // Shares ownership with the caller, so cancel reaches the very request the command runs under.
    m_request = request;
    if (Result<void> checked = request->check(); !checked) {
        return std::unexpected(checked.error());
    }
    return request;
}

void DiscardPreparation::attach_child(command::GitCommandCancellation child) {
    std::lock_guard lock(m_child_mutex);
    // The child is already running when it arrives here, so a cancel that came before found no
    // handle to it. Termination is requested before the move, which gives the handle away.
    if (m_cancelled.load()) {
        child.request_termination(command::TerminationReason::cancelled);
    }
    m_child = std::move(child);
}

Result<void> check_preview_cancelled(const DiscardPreparation& preparation) {
    if (preparation.is_cancelled()) {
        return cancelled();
    }
    return {};
}

Result<std::string> run_preview(DiscardPreparation& preparation,
                                const command::GitCommandRunner& runner,
                                const std::filesystem::path& directory,
                                std::vector<std::string> arguments,
                                std::vector<std::int32_t> accepted_exit_codes,
                                std::uint64_t limit) {
    // Avoids asking for a request and starting git once the preparation is cancelled.
    if (Result<void> checked = check_preview_cancelled(preparation); !checked) {
        return std::unexpected(checked.error());
    }
    Result<std::shared_ptr<status_request::StatusRequest>> request =
        preparation.begin_request(runner);
    if (!request) {
        return std::unexpected(request.error());
    }
    Result<command::GitCommandStream> stream =
        runner.stream_with_permit(command::Initiator::automatic, directory, std::move(arguments),
                                  std::move(accepted_exit_codes), *request, true);
    if (!stream) {
        return std::unexpected(stream.error());
    }
    // Attached before the blocking read, so that a cancel can end a git that is slow to write.
    preparation.attach_child(stream->cancellation());
    Result<command::StreamPrefix> prefix = stream->read_prefix(limit);
    // Whatever the run ended with, a cancel that reached it makes it a cancelled preparation.
    if (preparation.is_cancelled()) {
        return cancelled();
    }
    if (!prefix) {
        return std::unexpected(prefix.error());
    }
    // Cut output is refused whole: a partial listing, blob or diff could pass for a complete one.
    if (prefix->truncated) {
        return unsupported("Discard preview exceeds its 8 MiB budget");
    }
    return std::move(prefix->bytes);
}

Result<void> run_reverse_apply(DiscardPreparation& preparation,
                               const command::GitCommandRunner& runner,
                               const std::filesystem::path& directory,
                               const std::vector<std::string>& git_options, std::string_view patch,
                               const diff::DiffOptions& options, bool check) {
    if (Result<void> checked = check_preview_cancelled(preparation); !checked) {
        return checked;
    }
    // The caller's options stand before the subcommand, where git expects its global options.
    std::vector<std::string> arguments = git_options;
    arguments.insert(arguments.end(), {"apply", "--reverse"});
    // With --check git only tests whether the patch applies; without it, the working file is
    // changed.
    if (check) {
        arguments.emplace_back("--check");
    }
    // The patch is our own: whitespace rules must neither refuse nor rewrite it.
    arguments.emplace_back("--whitespace=nowarn");
    patch::push_apply_options(arguments, options.context_lines, options.ignore_whitespace);
    Result<std::shared_ptr<status_request::StatusRequest>> request =
        preparation.begin_request(runner);
    if (!request) {
        return std::unexpected(request.error());
    }
    Result<command::CommandOutput> output =
        runner.run_requested(command::Initiator::automatic, *request, directory,
                             std::move(arguments), std::string(patch), check, {0});
    // Tested before the output, so a cancelled run is reported as cancelled whether git succeeded
    // or failed.
    if (Result<void> checked = check_preview_cancelled(preparation); !checked) {
        return checked;
    }
    if (!output) {
        return std::unexpected(output.error());
    }
    return {};
}

Result<DiscardSources> check_sources(const std::filesystem::path& root,
                                     const std::filesystem::path& git_dir, std::string_view path,
                                     DiscardPreparation& preparation,
                                     const command::GitCommandRunner& runner) {
    if (Result<void> checked = check_preview_cancelled(preparation); !checked) {
        return std::unexpected(checked.error());
    }
    if (Result<void> idle = refuse_operations(git_dir); !idle) {
        return std::unexpected(idle.error());
    }
    // git config exits with 1 when no key matches, which is the wanted case here, so 1 is accepted
    // and empty output means that no apply setting exists.
    Result<std::string> apply_config = run_preview(
        preparation, runner, root, {"config", "--get-regexp", "^apply\\."}, {0, 1}, config_limit);
    if (!apply_config) {
        return std::unexpected(apply_config.error());
    }
    if (!apply_config->empty()) {
        return unsupported("Line discard preview is unavailable with custom apply.* configuration");
    }
    Result<std::vector<std::string_view>> components = normal_components(path);
    if (!components) {
        return std::unexpected(components.error());
    }
    // Must come before the read, whose O_NOFOLLOW does not notice links among the parent
    // directories.
    if (Result<void> plain = refuse_links(root, *components); !plain) {
        return std::unexpected(plain.error());
    }
    Result<WorkingFile> file = read_working_file(root / std::string(path));
    if (!file) {
        return std::unexpected(file.error());
    }
    // -z gives the path unquoted, as the comparison in index_blob needs, and "--" keeps a path
    // that starts with a dash from being read as an option.
    Result<std::string> listing =
        run_preview(preparation, runner, root,
                    {"ls-files", "--stage", "-z", "--", std::string(path)}, {0}, index_entry_limit);
    if (!listing) {
        return std::unexpected(listing.error());
    }
    Result<std::string> blob = index_blob(*listing, path, file->mode);
    if (!blob) {
        return std::unexpected(blob.error());
    }
    // The blob is read only to check that it is text. It is not returned; the listing, which is,
    // holds its object id.
    Result<std::string> indexed =
        run_preview(preparation, runner, root, {"cat-file", "blob", *blob}, {0}, SNAPSHOT_LIMIT);
    if (!indexed) {
        return std::unexpected(indexed.error());
    }
    if (indexed->find('\0') != std::string::npos || !text::is_valid_utf8(*indexed)) {
        return unsupported("The index version is not reliable UTF-8 text");
    }
    // rev-parse exits with 128 when HEAD names no commit yet, as in a new repository, so that is
    // not an error here.
    Result<std::string> head = run_preview(preparation, runner, root,
                                           {"rev-parse", "--verify", "HEAD"}, {0, 128}, head_limit);
    if (!head) {
        return std::unexpected(head.error());
    }
    return DiscardSources{std::move(file->content), std::move(*listing), std::move(*head),
                          file->mode};
}

Result<diff::DiffDocument> find_current_hunk(const std::filesystem::path& root,
                                             std::string_view path, std::string_view patch,
                                             const diff::DiffOptions& options,
                                             DiscardPreparation& preparation,
                                             const command::GitCommandRunner& runner) {
    // The same pinned command line as the file diff the hunk was taken from, so that the user's
    // configuration cannot make an unchanged hunk look different.
    std::vector<std::string> arguments = diff::pinned_diff_command();
    arguments.emplace_back("--no-renames");
    // Both options must equal those of the diff that gave the patch: another context count changes
    // the hunk's lines and header, and nothing would match.
    diff::push_diff_options(arguments, options.context_lines, options.ignore_whitespace);
    arguments.insert(arguments.end(), {"--", std::string(path)});
    Result<std::string> output =
        run_preview(preparation, runner, root, std::move(arguments), {0}, SNAPSHOT_LIMIT);
    if (!output) {
        return std::unexpected(output.error());
    }
    if (!text::is_valid_utf8(*output)) {
        return unsupported("The patch is not reliable UTF-8");
    }
    for (const std::string_view line : text::split_lines(*output)) {
        if (is_header_of_unsupported_change(line)) {
            return unsupported("Line discard currently supports content modifications only");
        }
    }
    // The output is complete, since run_preview refuses a cut one, hence false.
    Result<diff::DiffDocument> document = diff::parse_unified_diff(*output, false);
    if (!document) {
        return std::unexpected(document.error());
    }
    for (const diff::DiffHunk& hunk : document->hunks) {
        // Compares the whole patch text, line numbers included. If two lines are added above the
        // hunk, "+10,4" in its header becomes "+12,4" and the patch counts as stale, even though
        // its own lines are the same. A match returns the whole document, not just the hunk; a
        // diff without hunks ends as stale too.
        if (hunk.patch == patch) {
            return document;
        }
    }
    return std::unexpected<GitCoreError>(GitCoreError::StalePatch{});
}

}  // namespace corvane::core::discard
