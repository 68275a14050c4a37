/*
 * Resolves one conflicted path by taking a side, keeping both, or staging the working file as it
 * stands. resolve_conflict is the way in: it takes the write lock, checks that the path is still
 * conflicted and that the file has the expected hash, then passes the work to helpers that take no
 * lock themselves. A side is taken through git commands, whereas keeping both merges the index
 * stages in a scratch folder and writes the outcome over the working file. The cached state is
 * dropped after the attempt, whether or not it worked.
 */
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "changes/conflict_document.h"
#include "changes/conflict_file.h"
#include "changes/operation_state.h"
#include "git/error.h"
#include "repository/discovery.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

// True when the index has a stage 2 for the path. deleted_by_them belongs here because our file is
// what remains; a kind not listed gives false.
bool ours_has_file(ConflictKind kind) {
    return kind == ConflictKind::added_by_us || kind == ConflictKind::deleted_by_them ||
           kind == ConflictKind::both_added || kind == ConflictKind::both_modified;
}

// The mirror image for stage 3: with deleted_by_us, it is their file that remains.
bool theirs_has_file(ConflictKind kind) {
    return kind == ConflictKind::deleted_by_us || kind == ConflictKind::added_by_them ||
           kind == ConflictKind::both_added || kind == ConflictKind::both_modified;
}

// Shared by accept_both and union_of_stages, so the user reads the same message whichever check
// refuses the path.
GitCoreError not_text() {
    return GitCoreError::InvalidOperation{"Accept Both is available only for regular text files"};
}

// A private folder inside the git directory, removed with everything in it.
class ScratchFolder {
  public:
    // A constructor could not return the mkdtemp failure, so this is the way to get an instance,
    // and the private constructor sees only folders that were just created.
    static Result<ScratchFolder> create(const std::filesystem::path& git_dir) {
        std::string pattern = (git_dir / "corvane-union-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        return ScratchFolder(pattern);
    }
    // Moving lets the Result carry the object out of create. The source path is emptied
    // explicitly, since a moved-from path is not guaranteed to be empty, and the source's
    // destructor would otherwise delete the folder still in use.
    ScratchFolder(ScratchFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    ~ScratchFolder() {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    const std::filesystem::path& path() const { return m_path; }

  private:
    explicit ScratchFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

}  // namespace

Result<OperationState> Repository::resolve_conflict(
    OperationKind expected_kind, std::string_view path, ConflictResolution resolution,
    const std::optional<std::string>& expected_working_file_hash) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    Result<ConflictFile> entry = conflicted_entry(expected_kind, path);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    // Every resolution replaces or stages the working file, so it must still be what the user
    // decided on.
    Result<std::filesystem::path> relative = validate_relative_path(path);
    if (!relative) {
        return std::unexpected(relative.error());
    }
    Result<std::filesystem::path> file = conflict_file::working_file(m_root_path, *relative);
    if (!file) {
        return std::unexpected(file.error());
    }
    Result<std::optional<std::string>> hash =
        conflict_document::working_file_hash(m_runner, m_root_path, *file);
    if (!hash) {
        return std::unexpected(hash.error());
    }
    // Two optionals are compared: two empty ones are equal, and an empty one never equals a hash.
    if (*hash != expected_working_file_hash) {
        return std::unexpected<GitCoreError>(GitCoreError::StaleConflictResult{});
    }
    const ConflictKind kind = entry->kind;
    Result<void> done;
    switch (resolution) {
        case ConflictResolution::ours:
            done = take_conflict_side(path, kind, true);
            break;
        case ConflictResolution::theirs:
            done = take_conflict_side(path, kind, false);
            break;
        case ConflictResolution::mark_resolved:
            done = stage_conflict_path(path);
            break;
        case ConflictResolution::both:
            // Only these two kinds have both stage 2 and stage 3, which union_of_stages requires.
            if (kind == ConflictKind::both_added || kind == ConflictKind::both_modified) {
                done = accept_both(path);
            } else {
                // One side or neither has the file; that side is all there is to keep.
                done = take_conflict_side(path, kind, ours_has_file(kind));
            }
            break;
    }
    // Comes before the error check because a resolution that failed halfway may already have
    // changed the index or the file.
    reset_cached_state();
    if (!done) {
        return std::unexpected(done.error());
    }
    return require_operation_kind(expected_kind);
}

// Finds the path among the current conflicts by exact comparison and returns a copy, which stays
// valid after the state is gone. An operation of another kind ends in the error from
// require_operation_kind.
Result<ConflictFile> Repository::conflicted_entry(OperationKind expected_kind,
                                                  std::string_view path) {
    Result<OperationState> state = require_operation_kind(expected_kind);
    if (!state) {
        return std::unexpected(state.error());
    }
    for (const ConflictFile& file : state->conflicts) {
        if (file.path == path) {
            return file;
        }
    }
    return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{
        "the selected path is no longer conflicted; refresh and try again"});
}

// With -A, git also records a deletion, so marking a path resolved after its file was removed
// stages the removal. The "--" keeps a path that starts with a dash from being read as an option.
Result<void> Repository::stage_conflict_path(std::string_view path) {
    Result<command::CommandOutput> staged =
        m_runner.run(command::Initiator::user_action, m_root_path,
                     {"add", "-A", "--", std::string(path)}, std::nullopt, false, {0});
    if (!staged) {
        return std::unexpected(staged.error());
    }
    return {};
}

Result<void> Repository::take_conflict_side(std::string_view path, ConflictKind kind, bool ours) {
    // Taking a side that has no file means accepting its deletion. git rm clears the unmerged
    // stages along with the working file, and --ignore-unmatch makes a path that is already gone a
    // success.
    if (!(ours ? ours_has_file(kind) : theirs_has_file(kind))) {
        Result<command::CommandOutput> removed =
            m_runner.run(command::Initiator::user_action, m_root_path,
                         {"rm", "--quiet", "--ignore-unmatch", "--", std::string(path)},
                         std::nullopt, false, {0});
        if (!removed) {
            return std::unexpected(removed.error());
        }
        return {};
    }
    // Stage 2 is ours and stage 3 theirs, in line with the flag.
    Result<std::optional<conflict_document::StageEntry>> gitlink =
        gitlink_stage(path, ours ? 2 : 3);
    if (!gitlink) {
        return std::unexpected(gitlink.error());
    }
    if (*gitlink) {
        // A checkout leaves a submodule's checkout as it is, and staging it would record the
        // commit checked out there rather than the chosen side's: the side's entry is staged
        // as it is instead.
        std::string record = "160000 " + (*gitlink)->oid + "\t" + std::string(path);
        // The NUL ends the record as -z requires, so a path containing a line feed stays whole. It
        // is pushed separately because a string literal appended as a C string would stop at it.
        record.push_back('\0');
        Result<command::CommandOutput> staged =
            m_runner.run(command::Initiator::user_action, m_root_path,
                         {"update-index", "-z", "--index-info"}, std::move(record), false, {0});
        if (!staged) {
            return std::unexpected(staged.error());
        }
        return {};
    }
    // Checking out a side fills the working file but leaves the path unmerged in the index; the
    // staging that follows is what settles the conflict.
    Result<command::CommandOutput> checked_out =
        m_runner.run(command::Initiator::user_action, m_root_path,
                     {"checkout", ours ? "--ours" : "--theirs", "--", std::string(path)},
                     std::nullopt, false, {0});
    if (!checked_out) {
        return std::unexpected(checked_out.error());
    }
    return stage_conflict_path(path);
}

// An empty optional covers both a stage that does not exist and one that is not a submodule (mode
// 160000), so the caller goes on with an ordinary checkout.
Result<std::optional<conflict_document::StageEntry>> Repository::gitlink_stage(
    std::string_view path, std::uint8_t stage) {
    Result<std::vector<conflict_document::StageEntry>> entries = unmerged_stages(path);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    for (const conflict_document::StageEntry& entry : *entries) {
        if (entry.stage == stage && entry.mode == 0160000) {
            return entry;
        }
    }
    return std::nullopt;
}

Result<std::vector<conflict_document::StageEntry>> Repository::unmerged_stages(
    std::string_view path) {
    Result<command::CommandOutput> listed =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"ls-files", "-u", "-z", "--", std::string(path)}, std::nullopt, true, {0});
    if (!listed) {
        return std::unexpected(listed.error());
    }
    return conflict_document::parse_stage_listing(listed->stdout_bytes, path);
}

// Returns the merged text in memory and leaves the working file alone. Stages 2 and 3 must exist;
// stage 1 may be missing, as it is when both sides added the file.
Result<std::string> Repository::union_of_stages(std::string_view path) {
    Result<std::vector<conflict_document::StageEntry>> entries = unmerged_stages(path);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    std::map<std::uint8_t, conflict_document::StageEntry> stages;
    for (conflict_document::StageEntry& entry : *entries) {
        stages[entry.stage] = std::move(entry);
    }
    if (!stages.contains(2) || !stages.contains(3)) {
        return std::unexpected(not_text());
    }
    // Lives until the method returns, so the input files are removed on the failing paths too.
    Result<ScratchFolder> scratch = ScratchFolder::create(m_git_dir);
    if (!scratch) {
        return std::unexpected(scratch.error());
    }
    // Where the sides differ, --union keeps the lines of both: if ours turned a line into "a" and
    // theirs into "b", the output has "a" and then "b". No conflicts are left to count, so 0 is
    // the only exit code accepted below.
    std::vector<std::string> arguments = {"merge-file", "-p", "--union"};
    // The argument order of merge-file: ours, base, theirs. An absent base is written as an empty
    // file.
    for (const std::uint8_t number : {2, 1, 3}) {
        std::string content;
        if (const auto stage = stages.find(number); stage != stages.end()) {
            if (stage->second.mode != 0100644 && stage->second.mode != 0100755) {
                return std::unexpected(not_text());
            }
            // Asking for the size first avoids loading a blob that would be refused anyway.
            Result<command::CommandOutput> size =
                m_runner.run(command::Initiator::automatic, m_root_path,
                             {"cat-file", "-s", stage->second.oid}, std::nullopt, true, {0});
            if (!size) {
                return std::unexpected(size.error());
            }
            std::uint64_t bytes = 0;
            const std::string& digits = size->stdout_bytes;
            std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
            if (bytes > conflict_file::size_limit) {
                return std::unexpected<GitCoreError>(
                    GitCoreError::ConflictFileTooLarge{conflict_file::size_limit});
            }
            Result<command::CommandOutput> blob =
                m_runner.run(command::Initiator::automatic, m_root_path,
                             {"cat-file", "blob", stage->second.oid}, std::nullopt, true, {0});
            if (!blob) {
                return std::unexpected(blob.error());
            }
            content = std::move(blob->stdout_bytes);
        }
        // A NUL byte marks the content as binary, and joining such content line by line would make
        // no sense.
        if (content.find('\0') != std::string::npos) {
            return std::unexpected(not_text());
        }
        const std::filesystem::path file = scratch->path() / std::to_string(number);
        if (Result<void> written = conflict_file::write_atomically(file, content); !written) {
            return std::unexpected(written.error());
        }
        arguments.push_back(file.string());
    }
    Result<command::CommandOutput> merged = m_runner.run(
        command::Initiator::automatic, m_root_path, std::move(arguments), std::nullopt, true, {0});
    if (!merged) {
        return std::unexpected(merged.error());
    }
    return std::move(merged->stdout_bytes);
}

Result<void> Repository::accept_both(std::string_view path) {
    Result<std::filesystem::path> relative = validate_relative_path(path);
    if (!relative) {
        return std::unexpected(relative.error());
    }
    Result<std::filesystem::path> file = conflict_file::working_file(m_root_path, *relative);
    if (!file) {
        return std::unexpected(file.error());
    }
    // Read first: it refuses a link or anything but a regular file, and it is what a failed
    // staging puts back.
    Result<std::optional<std::string>> previous = conflict_file::read_regular_file(*file);
    if (!previous) {
        // A refusal because of the file's type is reworded as the text-only message; other errors,
        // such as a failed read, pass through unchanged.
        return std::unexpected(
            previous.error().is<GitCoreError::InvalidOperation>() ? not_text() : previous.error());
    }
    // The merge is finished before the working file is written, so a refusal or a git failure here
    // changes nothing on disk.
    Result<std::string> merged = union_of_stages(path);
    if (!merged) {
        return std::unexpected(merged.error());
    }
    if (Result<void> written = conflict_file::write_atomically(*file, *merged); !written) {
        return std::unexpected(written.error());
    }
    Result<void> staged = stage_conflict_path(path);
    if (staged) {
        return {};
    }
    Result<void> restored;
    // An empty optional means that there was no file before, so undoing the write means removing
    // the new one. A file that is already gone sets no error.
    if (*previous) {
        restored = conflict_file::write_atomically(*file, **previous);
    } else {
        std::error_code error;
        std::filesystem::remove(*file, error);
        if (error) {
            restored = std::unexpected(GitCoreError::io(error));
        }
    }
    if (!restored) {
        return std::unexpected(
            conflict_file::staging_and_restore_failed(staged.error(), restored.error()));
    }
    // Even after a successful restore the staging error is returned, since the path is still
    // unresolved.
    return std::unexpected(staged.error());
}

}  // namespace corvane::core::repository
