/*
 * Discards chosen lines of one diff hunk in two steps that meet in m_prepared_discard.
 * prepare_discard applies the patch in reverse to a copy in a scratch folder, diffs the copy
 * before and after for the preview, and stores the outcome under a token. commit_prepared_discard
 * takes that entry out of the slot, repeats the checks against the real file, applies the same
 * patch there and compares the result with what the preview promised. The slot holds one entry, so
 * a newer preview makes the older token stale. Both steps compare snapshots from check_sources to
 * notice edits made in between.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/bounded_read.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "changes/conflict_file.h"
#include "changes/diff.h"
#include "changes/discard_preparation.h"
#include "changes/patch.h"
#include "git/command.h"
#include "git/error.h"
#include "git/private_temp.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

using discard::DiscardPreparation;
using discard::DiscardSources;
using discard::PreparedDiscard;

// Inclusive: prepare_discard accepts 100 context lines and refuses 101.
constexpr std::uint32_t max_preview_context_lines = 100;

// Tokens of the whole process, so that a token never names an entry of another session.
std::atomic<std::uint64_t> next_discard_token{1};

// Returns std::unexpected rather than a Result, so that functions with different Result types can
// return it directly.
std::unexpected<GitCoreError> invalid_preview(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidDiff{std::move(detail)});
}

// Used when a token is unknown, already used or expired, and when the sources differ between two
// snapshots.
std::unexpected<GitCoreError> stale_preview() {
    return std::unexpected<GitCoreError>(GitCoreError::StalePatch{});
}

// Creates a new file, readable by its owner only, that holds `content`.
Result<void> write_new_file(const std::filesystem::path& file, std::string_view content) {
    // O_EXCL makes the open fail when the name already exists, even as a dangling link, so nothing
    // already in the folder is overwritten.
    unique_fd::UniqueFd fd(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (const std::error_code failed = unique_fd::write_all(fd.get(), content)) {
        return std::unexpected(GitCoreError::io(failed));
    }
    // Closed by hand because some file systems report a failed write only at close. release()
    // gives up ownership first, so the descriptor is not closed a second time.
    if (::close(fd.release()) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    return {};
}

// Up to one byte more than the snapshot budget of a file, not following a link.
Result<std::string> read_result(const std::filesystem::path& file) {
    const unique_fd::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    // The extra byte lets a caller tell a file that just fits from one that is too large:
    // prepare_discard tests for a size above SNAPSHOT_LIMIT.
    return bounded_read::read_up_to(fd.get(), discard::SNAPSHOT_LIMIT);
}

// The repository's git directory with `tree` as its working tree: a copy of a file there is
// patched with the repository's own line-ending and filter settings, as the real file will be.
std::vector<std::string> copy_location(const std::filesystem::path& git_dir,
                                       const std::filesystem::path& tree) {
    // git works in the scratch folder, where a relative path to the git directory would lead
    // somewhere else.
    return {"--git-dir=" + std::filesystem::absolute(git_dir).string(),
            "--work-tree=" + tree.string()};
}

// Copies the attribute files that apply to the path into the scratch tree, creating its
// folders on the way, so that git reads the same attributes there as in the working tree.
Result<void> copy_attributes(const std::filesystem::path& root,
                             const std::filesystem::path& scratch, std::string_view path) {
    // Normalized so that the loop below meets only real folder names: "src/./a.txt" becomes
    // "src/a.txt".
    const std::filesystem::path file = std::filesystem::path(path).lexically_normal();
    const auto copy_from = [&](const std::filesystem::path& folder) -> Result<void> {
        const std::filesystem::path attributes = folder / ".gitattributes";
        // When the discarded file is itself this attribute file, it is left out: prepare_discard
        // creates it later with write_new_file, which fails on an existing name.
        if (attributes == file) {
            return {};
        }
        // O_NONBLOCK keeps the open from waiting for a writer if the name belongs to a FIFO; the
        // regular-file test below then skips it.
        const unique_fd::UniqueFd fd(
            ::open((root / attributes).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        // Most folders have no attribute file, so one that cannot be opened, is a link or is not a
        // regular file counts as absent. Only a failed read or a failed copy is an error.
        if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            return {};
        }
        Result<std::string> content = bounded_read::read_up_to(fd.get(), discard::SNAPSHOT_LIMIT);
        if (!content) {
            return std::unexpected(content.error());
        }
        return write_new_file(scratch / attributes, *content);
    };
    std::filesystem::path folder;
    // The empty path stands for the root, whose attribute file applies to every path below it.
    if (Result<void> copied = copy_from(folder); !copied) {
        return copied;
    }
    // For "a/b/c.txt" this handles "a" and then "a/b". mkdir makes one level at a time, so outer
    // folders come first, and each folder must exist before its attribute file is written into it.
    for (const std::filesystem::path& component : file.parent_path()) {
        folder /= component;
        if (::mkdir((scratch / folder).c_str(), 0700) != 0) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        if (Result<void> copied = copy_from(folder); !copied) {
            return copied;
        }
    }
    return {};
}

// git apply writes the whole file anew through the working tree's conversions, so lines that
// nobody chose can come back with other line endings. Those lines keep the bytes they had,
// when the repository's clean conversion sees no difference between both versions.
Result<std::string> keep_untouched_bytes(DiscardPreparation& preparation,
                                         const command::GitCommandRunner& runner,
                                         const std::filesystem::path& root, std::string_view path,
                                         std::string_view before, std::string written,
                                         std::string_view apply_patch) {
    // With nothing to restore, or nothing that differs from git's output, the two hash runs below
    // are saved.
    std::optional<std::string> kept = patch::keep_untouched_lines(before, written, apply_patch);
    if (!kept || *kept == written) {
        return written;
    }
    std::string hashes[2];
    // hash-object with --path applies the clean conversion for that path and, without -w, stores
    // no object. Equal ids mean git would record the same blob for both versions. For example,
    // under a text attribute a CRLF and an LF version of the same lines hash alike, so the CRLF
    // bytes can stay.
    for (int side = 0; side < 2; ++side) {
        Result<std::shared_ptr<status_request::StatusRequest>> request =
            preparation.begin_request(runner);
        if (!request) {
            return std::unexpected(request.error());
        }
        Result<command::CommandOutput> hashed =
            runner.run_requested(command::Initiator::automatic, *request, root,
                                 {"hash-object", "--path=" + std::string(path), "--stdin"},
                                 side == 0 ? *kept : written, true, {0});
        if (!hashed) {
            return std::unexpected(hashed.error());
        }
        hashes[side] = std::move(hashed->stdout_bytes);
    }
    // Different ids mean that the old bytes would change what git records, so git's own output is
    // used.
    return hashes[0] == hashes[1] ? std::move(*kept) : std::move(written);
}

// Without indices the whole hunk is meant, that is, every added and deleted line. Given indices
// are only sorted and freed of duplicates, so 5, 3, 5 becomes 3, 5; prepare_discard checks that
// they name changed lines. An empty list stays empty and is refused there.
std::set<std::uint32_t> selection_of(const diff::DiffHunk& hunk,
                                     const std::optional<std::vector<std::uint32_t>>& indices) {
    std::set<std::uint32_t> selection;
    if (indices) {
        selection.insert(indices->begin(), indices->end());
        return selection;
    }
    for (const diff::DiffLine& line : hunk.lines) {
        if (line.kind == diff::DiffLineKind::addition ||
            line.kind == diff::DiffLineKind::deletion) {
            selection.insert(line.index);
        }
    }
    return selection;
}

// The pointer refers into `hunk` and lasts no longer than its lines do. An index that the hunk
// does not have gives null.
const diff::DiffLine* line_of(const diff::DiffHunk& hunk, std::uint32_t index) {
    for (const diff::DiffLine& line : hunk.lines) {
        if (line.index == index) {
            return &line;
        }
    }
    return nullptr;
}

// After git's reverse application: the lines nobody chose get their own bytes back and the file
// its permission bits, which git apply sets from the patch. The bytes go back only while the
// file is exactly what git wrote in the scratch tree: anything else is another program's edit,
// which must stay, and the verification reports that the file is not what the preview showed.
void restore_untouched(const std::filesystem::path& file, const PreparedDiscard& entry) {
    // A failed read skips the content step, and so does a file that already has the expected
    // bytes; the permission bits are still looked at below.
    Result<std::string> written = read_result(file);
    if (written && *written != entry.expected_content && *written == entry.applied_content) {
        if (!conflict_file::write_atomically(file, entry.expected_content)) {
            return;
        }
    }
    // Opened after the write, so that the mode belongs to the file now at this path. Test and
    // change use one descriptor and therefore concern the same file.
    const unique_fd::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100755 becomes 0755.
    const mode_t wanted = entry.sources.mode & 07777;
    if ((status.st_mode & 07777) != wanted) {
        ::fchmod(fd.get(), wanted);
    }
}

}  // namespace

// The slot is written only as the last step, so an error or a cancel on the way leaves an earlier
// preview in it. The real file is only read and tried against here; the patch is carried out on
// the scratch copy.
Result<discard::DiscardPreview> Repository::prepare_discard(
    std::string_view path, std::string_view patch,
    const std::optional<std::vector<std::uint32_t>>& selected_line_indices,
    const diff::DiffOptions& options, DiscardPreparation& request) {
    if (options.context_lines > max_preview_context_lines) {
        return invalid_preview("diff context lines must be between 0 and 100");
    }
    // Such a diff can show context lines whose whitespace differs from the file's, while the
    // reverse patch has to match the real lines.
    if (options.ignore_whitespace) {
        return invalid_preview("Disable Ignore Whitespace before discarding lines");
    }
    const command::GitCommandRunner runner = m_runner.isolated_logged();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    // The baseline of the whole preview: the scratch copy is made from its content, and a second
    // snapshot must equal it before anything is stored.
    Result<DiscardSources> before =
        discard::check_sources(m_root_path, m_git_dir, path, request, runner);
    if (!before) {
        return std::unexpected(before.error());
    }
    Result<std::shared_ptr<status_request::StatusRequest>> filter_request =
        request.begin_request(runner);
    if (!filter_request) {
        return std::unexpected(filter_request.error());
    }
    Result<bool> filtered = converted_by_repository_filter(path, *filter_request);
    if (!filtered) {
        return std::unexpected(filtered.error());
    }
    if (*filtered) {
        return std::unexpected(repository_filter_refusal());
    }
    Result<diff::DiffDocument> current =
        discard::find_current_hunk(m_root_path, path, patch, options, request, runner);
    if (!current) {
        return std::unexpected(current.error());
    }
    // The dereference has no end check: it relies on find_current_hunk succeeding only when a hunk
    // has exactly this patch text. `hunk` points into `current`, which must stay alive and
    // unchanged.
    const diff::DiffHunk& hunk =
        *std::ranges::find(current->hunks, std::string(patch), &diff::DiffHunk::patch);
    const std::set<std::uint32_t> selection = selection_of(hunk, selected_line_indices);
    std::uint32_t removed_additions = 0;
    std::uint32_t restored_deletions = 0;
    for (const std::uint32_t index : selection) {
        const diff::DiffLine* line = line_of(hunk, index);
        // One index that is unknown or names a context line refuses the whole request; it is not
        // dropped silently, since the user would then get less than was asked for.
        if (line == nullptr || (line->kind != diff::DiffLineKind::addition &&
                                line->kind != diff::DiffLineKind::deletion)) {
            return invalid_preview("Select changed lines in one complete hunk");
        }
        // Counted from the discard's side: an added line gets removed and a deleted line comes
        // back. Two chosen additions and one deletion give 2 and 1.
        ++(line->kind == diff::DiffLineKind::addition ? removed_additions : restored_deletions);
    }
    // Reached with an empty index list, for which the loop above has nothing to reject.
    if (selection.empty()) {
        return invalid_preview("Select changed lines in one complete hunk");
    }
    std::string chosen(patch);
    // Only a missing index list uses the hunk text as it is. A list goes through the patch builder
    // even when it names every changed line.
    if (selected_line_indices) {
        Result<std::string> lines_patch = diff::build_selected_lines_patch(
            patch, std::vector<std::uint32_t>(selection.begin(), selection.end()), true);
        if (!lines_patch) {
            return std::unexpected(lines_patch.error());
        }
        chosen = std::move(*lines_patch);
    }
    // Applied alone, a later hunk of the file would be looked for where it sits before the
    // earlier hunks' changes, and could land on lines that merely look alike.
    Result<std::string> apply_patch = diff::anchor_hunk_start(chosen, true);
    if (!apply_patch) {
        return std::unexpected(apply_patch.error());
    }

    Result<private_temp::ScratchFolder> scratch =
        private_temp::ScratchFolder::create(private_temp::ScratchKind::discard);
    if (!scratch) {
        return std::unexpected(scratch.error());
    }
    if (Result<void> checked = discard::check_preview_cancelled(request); !checked) {
        return std::unexpected(checked.error());
    }
    {
        Result<std::shared_ptr<status_request::StatusRequest>> init = request.begin_request(runner);
        if (!init) {
            return std::unexpected(init.error());
        }
        Result<command::CommandOutput> created =
            runner.run_requested(command::Initiator::automatic, *init, scratch->path(),
                                 {"init", "--quiet", "--template="}, std::nullopt, false, {0});
        if (!created) {
            return std::unexpected(created.error());
        }
    }
    // Must come before the target is written, because it also creates the target's parent folders,
    // and before the apply, which reads the attributes.
    if (Result<void> copied = copy_attributes(m_root_path, scratch->path(), path); !copied) {
        return std::unexpected(copied.error());
    }
    const std::filesystem::path target =
        scratch->path() / std::filesystem::path(path).lexically_normal();
    // Written from the snapshot and not read from disk again, so that the preview belongs to
    // exactly the content that is compared later.
    if (Result<void> written = write_new_file(target, before->content); !written) {
        return std::unexpected(written.error());
    }
    if (Result<void> applied = discard::run_reverse_apply(request, runner, scratch->path(),
                                                          copy_location(m_git_dir, scratch->path()),
                                                          *apply_patch, options, false);
        !applied) {
        return std::unexpected(applied.error());
    }
    Result<std::string> written = read_result(target);
    if (!written) {
        return std::unexpected(written.error());
    }
    // read_result stops one byte past the limit, so a larger size means that the content was cut
    // off and cannot serve as the complete result.
    if (written->size() > discard::SNAPSHOT_LIMIT || !text::is_valid_utf8(*written)) {
        return invalid_preview("Discard result exceeds the complete UTF-8 snapshot budget");
    }
    // `*written` is copied because the entry needs both versions: git's raw output, by which
    // restore_untouched recognizes the file, and the final bytes it puts there.
    Result<std::string> expected = keep_untouched_bytes(request, runner, m_root_path, path,
                                                        before->content, *written, *apply_patch);
    if (!expected) {
        return std::unexpected(expected.error());
    }

    Result<private_temp::ScratchFolder> preview_folder =
        private_temp::ScratchFolder::create(private_temp::ScratchKind::preview);
    if (!preview_folder) {
        return std::unexpected(preview_folder.error());
    }
    // The preview compares bytes: away from the scratch tree's attributes, and with no line-end
    // conversion of the user's, git would show every CRLF line as changed.
    const std::filesystem::path before_file = preview_folder->path() / "before";
    const std::filesystem::path after_file = preview_folder->path() / "after";
    for (const auto& [file, content] : {std::pair{before_file, std::string_view(before->content)},
                                        std::pair{after_file, std::string_view(*expected)}}) {
        if (Result<void> saved = write_new_file(file, content); !saved) {
            return std::unexpected(saved.error());
        }
    }
    // The -c settings are options of git itself and must stand before the subcommand; the file
    // arguments follow it.
    std::vector<std::string> preview_arguments{"-c", "core.autocrlf=false", "-c",
                                               "core.attributesFile=/dev/null"};
    std::ranges::move(diff::pinned_diff_command(), std::back_inserter(preview_arguments));
    preview_arguments.insert(preview_arguments.end(), {"--no-index", "--unified=3", "--",
                                                       before_file.string(), after_file.string()});
    // With --no-index, git diff exits with 1 when the files differ, which is the normal case here.
    // Exit code 0 means equal files and ends in the refusal of an empty hunk list below.
    Result<std::string> preview_text =
        discard::run_preview(request, runner, preview_folder->path(), std::move(preview_arguments),
                             {0, 1}, discard::SNAPSHOT_LIMIT);
    if (!preview_text) {
        return std::unexpected(preview_text.error());
    }
    if (!text::is_valid_utf8(*preview_text)) {
        return invalid_preview("Preview is not reliable UTF-8");
    }
    Result<diff::DiffDocument> preview = diff::parse_unified_diff(*preview_text, false);
    if (!preview) {
        return std::unexpected(preview.error());
    }
    if (preview->hunks.empty()) {
        return invalid_preview("The complete discard result contains no text changes");
    }

    // A trial run on the real working tree, which changes nothing. Success in the scratch tree
    // alone does not show that the patch fits the real file.
    if (Result<void> applies = discard::run_reverse_apply(request, runner, m_root_path, {},
                                                          *apply_patch, options, true);
        !applies) {
        return std::unexpected(applies.error());
    }
    Result<DiscardSources> after =
        discard::check_sources(m_root_path, m_git_dir, path, request, runner);
    if (!after) {
        return std::unexpected(after.error());
    }
    // The git runs above take time. If the sources changed meanwhile, the preview describes
    // content that is gone.
    if (*after != *before) {
        return stale_preview();
    }
    if (Result<diff::DiffDocument> still =
            discard::find_current_hunk(m_root_path, path, patch, options, request, runner);
        !still) {
        return std::unexpected(still.error());
    }
    if (Result<void> checked = discard::check_preview_cancelled(request); !checked) {
        return std::unexpected(checked.error());
    }
    // Only equality of tokens is ever tested, so a number lost to a cancel just below leaves a
    // harmless gap.
    const std::uint64_t token = next_discard_token.fetch_add(1);
    std::lock_guard lock(m_prepared_discard.mutex);
    // Asked again under the lock, because a cancel can arrive while this thread waits for it; a
    // cancelled preview must not replace the stored one.
    if (Result<void> checked = discard::check_preview_cancelled(request); !checked) {
        return std::unexpected(checked.error());
    }
    // Replaces an earlier entry, whose token then no longer matches. The steady clock keeps the
    // entry's age right when the system time is changed.
    m_prepared_discard.value = PreparedDiscard{std::string(path),
                                               std::string(patch),
                                               std::move(*apply_patch),
                                               std::move(*before),
                                               std::move(*written),
                                               std::move(*expected),
                                               std::chrono::steady_clock::now(),
                                               diff::DiffOptions{options.context_lines, false},
                                               token};
    return discard::DiscardPreview{token, std::move(*preview), removed_additions,
                                   restored_deletions};
}

// Returns true when the file was patched but does not end up as the preview showed, and false when
// all is as promised. Errors come only from the steps up to and including the apply. A token works
// once: after a failed check a new preview is needed.
Result<bool> Repository::commit_prepared_discard(std::uint64_t token) {
    // Held to the end, so that the checks, the apply and the final comparison form one write of
    // the session. The slot's mutex is taken inside it and only briefly, so cancelling or storing
    // a preview does not wait for git.
    const RepositoryWriteGuard guard = lock_for_write();
    std::optional<PreparedDiscard> taken;
    {
        std::lock_guard lock(m_prepared_discard.mutex);
        if (!m_prepared_discard.value || m_prepared_discard.value->token != token) {
            return stale_preview();
        }
        // Test and removal share one lock, so of two calls with the same token just one gets the
        // entry and the other finds it stale.
        taken = std::exchange(m_prepared_discard.value, std::nullopt);
    }
    const PreparedDiscard& entry = *taken;
    if (discard::prepared_entry_expired(entry.prepared_at, std::chrono::steady_clock::now())) {
        return stale_preview();
    }
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    DiscardPreparation preparation;
    const command::GitCommandRunner runner = m_runner.isolated_logged();
    // Compares with the snapshot stored at preview time, not with one taken at the start of this
    // call, so edits made while the user looked at the preview count too.
    const auto sources_unchanged = [&]() -> Result<void> {
        Result<DiscardSources> now =
            discard::check_sources(m_root_path, m_git_dir, entry.path, preparation, runner);
        if (!now) {
            return std::unexpected(now.error());
        }
        return *now == entry.sources ? Result<void>() : stale_preview();
    };
    if (Result<void> unchanged = sources_unchanged(); !unchanged) {
        return std::unexpected(unchanged.error());
    }
    if (Result<diff::DiffDocument> current = discard::find_current_hunk(
            m_root_path, entry.path, entry.hunk_patch, entry.options, preparation, runner);
        !current) {
        return std::unexpected(current.error());
    }
    if (Result<void> applies = discard::run_reverse_apply(preparation, runner, m_root_path, {},
                                                          entry.apply_patch, entry.options, true);
        !applies) {
        return std::unexpected(applies.error());
    }
    // Asked a second time because the hunk lookup and the trial run took time in which the file
    // could have been edited.
    if (Result<void> unchanged = sources_unchanged(); !unchanged) {
        return std::unexpected(unchanged.error());
    }
    if (Result<void> applied = discard::run_reverse_apply(preparation, runner, m_root_path, {},
                                                          entry.apply_patch, entry.options, false);
        !applied) {
        return std::unexpected(applied.error());
    }
    // Must run before the final snapshot, which would otherwise still see git's line endings and
    // mode.
    restore_untouched(m_root_path / entry.path, entry);
    Result<DiscardSources> result =
        discard::check_sources(m_root_path, m_git_dir, entry.path, preparation, runner);
    // The file has already been changed, so a snapshot that fails counts as a mismatch instead of
    // an error. Only the content is compared with the new state; index entry, mode and head must
    // equal the old ones, as a discard touches nothing but the file's content.
    return !result || result->content != entry.expected_content ||
           result->index_entry != entry.sources.index_entry || result->mode != entry.sources.mode ||
           result->head != entry.sources.head;
}

// Has no effect on a commit that already took the entry out of the slot.
void Repository::cancel_prepared_discard(std::uint64_t token) {
    std::lock_guard lock(m_prepared_discard.mutex);
    // The token test keeps a late cancel from dropping a newer preview: cancelling 7 after 8 was
    // stored leaves 8 in place.
    if (m_prepared_discard.value && m_prepared_discard.value->token == token) {
        m_prepared_discard.value.reset();
    }
}

}  // namespace corvane::core::repository
