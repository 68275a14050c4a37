#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "changes/operation_state.h"
#include "git/error.h"
#include "history/reflog.h"
#include "repository/killed_git.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

constexpr const char* redo_target_ref = "refs/corvane/redo-target";
constexpr const char* redo_base_ref = "refs/corvane/redo-base";
// A blob holding the name of the branch the last undo moved ("HEAD" when it was detached): redo
// may move only that branch.
constexpr const char* redo_branch_ref = "refs/corvane/redo-branch";
constexpr const char* redo_refs[] = {redo_target_ref, redo_base_ref, redo_branch_ref};
constexpr std::uint32_t state_limit = 100;

// Undo and redo refuse a move that is no longer the one the user saw.
GitCoreError invalid_undo(std::string message) {
    return GitCoreError::InvalidHistory{std::move(message), true};
}

// Why the repository cannot be moved now, if it cannot: undo and redo move the branch with a
// hard reset, which would throw away changes and may overwrite untracked files.
std::optional<std::string> busy_reason(const std::filesystem::path& git_dir,
                                       const status::StatusSnapshot& snapshot,
                                       std::string_view action) {
    const std::string refused = std::string(action) + " is not available while ";
    if (read_operation_state(git_dir, snapshot)) {
        return refused + "an operation is in progress; finish or abort it first";
    }
    const bool untracked = std::ranges::any_of(snapshot.files, [](const status::FileChange& file) {
        return file.kind == status::FileChangeKind::untracked;
    });
    if (untracked) {
        return refused +
               "the working tree has untracked files, which moving the branch could "
               "overwrite; move them away or remove them and try again";
    }
    if (!snapshot.files.empty()) {
        return refused + "the working tree has changes; commit or stash them and try again";
    }
    return std::nullopt;
}

Result<void> check_object_ids(std::string_view first, std::string_view second) {
    if (Result<void> valid = history::validate_commit_oid(first); !valid) {
        return valid;
    }
    return history::validate_commit_oid(second);
}

// Runs one transaction of `update-ref --stdin`; a git stopped in it leaves no lock behind.
Result<command::CommandOutput> run_reference_transaction(const command::GitCommandRunner& runner,
                                                         const std::filesystem::path& root,
                                                         const std::filesystem::path& git_dir,
                                                         std::string commands) {
    const std::set<std::filesystem::path> locks = lock_files(git_dir);
    Result<command::CommandOutput> ran =
        runner.run(root, {"update-ref", "--stdin"}, std::move(commands), false, {0});
    if (!ran && ended_by_signal(ran.error())) {
        remove_new_locks(git_dir, locks);
    }
    return ran;
}

// Writes the redo references, given their values in the order of `redo_refs`, or removes them,
// given none, in one transaction. Git still puts each reference in place on its own, so a git
// stopped in between is settled: a write is taken back, a removal is done again.
Result<void> set_redo_references(const command::GitCommandRunner& runner,
                                 const std::filesystem::path& root,
                                 const std::filesystem::path& git_dir,
                                 const std::vector<std::string>& values) {
    std::string removal;
    std::string commands;
    for (std::size_t index = 0; index < std::size(redo_refs); ++index) {
        removal += "delete " + std::string(redo_refs[index]) + "\n";
        if (!values.empty()) {
            commands += "update " + std::string(redo_refs[index]) + " " + values.at(index) + "\n";
        }
    }
    Result<command::CommandOutput> ran =
        run_reference_transaction(runner, root, git_dir, values.empty() ? removal : commands);
    if (ran) {
        return {};
    }
    // Part of a pair would offer a redo to wherever the other part points.
    if (!values.empty() || ended_by_signal(ran.error())) {
        (void)run_reference_transaction(runner, root, git_dir, removal);
    }
    return std::unexpected(ran.error());
}

void remove_redo_references(const command::GitCommandRunner& runner,
                            const std::filesystem::path& root,
                            const std::filesystem::path& git_dir) {
    (void)set_redo_references(runner, root, git_dir, {});
}

}  // namespace

Result<Repository::UndoPositions> Repository::undo_positions(
    const std::vector<reflog::ReflogEntry>& head_entries) {
    UndoPositions positions;
    // HEAD's reflog mixes every branch it visited; a reset to its previous entry right after a
    // switch would move this branch to the other branch's commit.
    positions.just_switched =
        !head_entries.empty() && head_entries.front().action.starts_with("checkout: ");
    Result<command::CommandOutput> branch =
        m_runner.run(m_root_path, {"symbolic-ref", "--quiet", "HEAD"}, std::nullopt, true, {0, 1});
    if (!branch) {
        return std::unexpected(branch.error());
    }
    const std::string reference = text::decode_lossy(text::trim_line_ends(branch->stdout_bytes));
    positions.reference = reference.empty() ? "HEAD" : reference;
    if (reference.empty() || head_entries.empty()) {
        positions.entries = head_entries;
        return positions;
    }
    Result<command::CommandOutput> output =
        m_runner.run(m_root_path,
                     {"reflog", "show", "--date=raw", "--format=%H%x00%gD%x00%gs", "-z",
                      "--max-count=2", "--end-of-options", reference},
                     std::nullopt, true, {0});
    if (!output) {
        return std::unexpected(output.error());
    }
    Result<std::vector<reflog::ReflogEntry>> entries = reflog::parse_reflog(output->stdout_bytes);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    positions.entries = std::move(*entries);
    return positions;
}

Result<ReflogState> Repository::reflog_state(std::uint32_t limit) {
    Result<std::vector<reflog::ReflogEntry>> entries = reflog_entries(limit, false);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    Result<status::StatusSnapshot> snapshot = status();
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    const bool busy =
        read_operation_state(m_git_dir, *snapshot).has_value() || !snapshot->files.empty();
    Result<std::optional<std::string>> target = resolve_name(redo_target_ref);
    if (!target) {
        return std::unexpected(target.error());
    }
    Result<std::optional<std::string>> base = resolve_name(redo_base_ref);
    if (!base) {
        return std::unexpected(base.error());
    }
    Result<std::optional<std::string>> branch = redo_branch();
    if (!branch) {
        return std::unexpected(branch.error());
    }
    Result<UndoPositions> positions = undo_positions(*entries);
    if (!positions) {
        return std::unexpected(positions.error());
    }
    const std::vector<reflog::ReflogEntry>& own = positions->entries;
    ReflogState state;
    state.can_undo = !busy && !positions->just_switched && own.size() >= 2;
    // After a switch the redo pair may well match the other branch too; it is not its pair.
    state.can_redo = !busy && !positions->just_switched && !own.empty() && *target && *base &&
                     *branch == positions->reference && own.front().oid == **base;
    state.redo_oid = *target;
    if (!own.empty()) {
        state.current_oid = own[0].oid;
    }
    if (own.size() >= 2) {
        state.undo_target_oid = own[1].oid;
    }
    state.entries = std::move(*entries);
    return state;
}

Result<std::optional<std::string>> Repository::redo_branch() const {
    Result<std::optional<std::string>> blob = resolve_name(redo_branch_ref);
    if (!blob || !*blob) {
        return blob;
    }
    Result<command::CommandOutput> content =
        m_runner.run(m_root_path, {"cat-file", "blob", **blob}, std::nullopt, true, {0});
    if (!content) {
        return std::unexpected(content.error());
    }
    return std::optional<std::string>(text::decode_lossy(content->stdout_bytes));
}

Result<Repository::UndoCheck> Repository::undo_check(std::string_view expected_current_oid,
                                                     std::string_view target_oid) {
    if (Result<void> checked = check_object_ids(expected_current_oid, target_oid); !checked) {
        return std::unexpected(checked.error());
    }
    Result<ReflogState> state = reflog_state(state_limit);
    if (!state) {
        return std::unexpected(state.error());
    }
    Result<UndoPositions> positions = undo_positions(state->entries);
    if (!positions) {
        return std::unexpected(positions.error());
    }
    return UndoCheck{std::move(*state), std::move(*positions)};
}

Result<ReflogState> Repository::undo_head(std::string_view expected_current_oid,
                                          std::string_view target_oid) {
    const RepositoryWriteGuard guard = lock_for_write();
    Result<UndoCheck> check = undo_check(expected_current_oid, target_oid);
    if (!check) {
        return std::unexpected(check.error());
    }
    if (check->positions.just_switched) {
        return std::unexpected(
            invalid_undo("undo is not available right after switching branches; it would move "
                            "this branch to the other branch's commit"));
    }
    if (!check->state.can_undo) {
        Result<status::StatusSnapshot> snapshot = status();
        if (!snapshot) {
            return std::unexpected(snapshot.error());
        }
        if (std::optional<std::string> busy = busy_reason(m_git_dir, *snapshot, "undo")) {
            return std::unexpected(invalid_undo(std::move(*busy)));
        }
    }
    const std::vector<reflog::ReflogEntry>& entries = check->positions.entries;
    if (!check->state.can_undo || entries.size() < 2 || entries[0].oid != expected_current_oid ||
        entries[1].oid != target_oid) {
        return std::unexpected(
            invalid_undo("HEAD or the working tree changed; refresh the reflog and try again"));
    }
    Result<command::CommandOutput> branch_blob = m_runner.run(
        m_root_path, {"hash-object", "-w", "--stdin"}, check->positions.reference, false, {0});
    if (!branch_blob) {
        return std::unexpected(branch_blob.error());
    }
    const std::string branch_oid(text::trim_line_ends(branch_blob->stdout_bytes));
    if (Result<void> written = set_redo_references(
            m_runner, m_root_path, m_git_dir,
            {std::string(expected_current_oid), std::string(target_oid), branch_oid});
        !written) {
        return std::unexpected(written.error());
    }
    if (Result<void> moved = reset_head_hard(target_oid); !moved) {
        // The references describe the move only while the branch made it.
        if (read_head().value_or(std::string()) != target_oid) {
            remove_redo_references(m_runner, m_root_path, m_git_dir);
        }
        return std::unexpected(moved.error());
    }
    return reflog_state(state_limit);
}

Result<ReflogState> Repository::redo_head(std::string_view expected_current_oid,
                                          std::string_view target_oid) {
    const RepositoryWriteGuard guard = lock_for_write();
    Result<UndoCheck> check = undo_check(expected_current_oid, target_oid);
    if (!check) {
        return std::unexpected(check.error());
    }
    Result<std::optional<std::string>> branch = redo_branch();
    if (!branch) {
        return std::unexpected(branch.error());
    }
    if (check->positions.just_switched || (*branch && **branch != check->positions.reference)) {
        return std::unexpected(
            invalid_undo("redo is not available on another branch than the one the undo "
                            "moved, nor right after switching branches"));
    }
    if (!check->state.can_redo) {
        Result<status::StatusSnapshot> snapshot = status();
        if (!snapshot) {
            return std::unexpected(snapshot.error());
        }
        if (std::optional<std::string> busy = busy_reason(m_git_dir, *snapshot, "redo")) {
            return std::unexpected(invalid_undo(std::move(*busy)));
        }
    }
    const std::vector<reflog::ReflogEntry>& entries = check->positions.entries;
    const std::optional<std::string>& redo_oid = check->state.redo_oid;
    if (!check->state.can_redo || entries.empty() || entries.front().oid != expected_current_oid ||
        !redo_oid || *redo_oid != target_oid) {
        return std::unexpected(invalid_undo(
            "the redo target is no longer valid; refresh the reflog and try again"));
    }
    if (Result<void> moved = reset_head_hard(target_oid); !moved) {
        if (read_head().value_or(std::string()) == target_oid) {
            remove_redo_references(m_runner, m_root_path, m_git_dir);
        }
        return std::unexpected(moved.error());
    }
    remove_redo_references(m_runner, m_root_path, m_git_dir);
    return reflog_state(state_limit);
}

Result<void> Repository::reset_head_hard(std::string_view target_oid) {
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    Result<BeforeCommand> before = BeforeCommand::take(*this);
    if (!before) {
        return std::unexpected(before.error());
    }
    Result<command::CommandOutput> moved = m_runner.run(
        m_root_path, {"reset", "--hard", std::string(target_oid)}, std::nullopt, false, {0});
    reset_cached_state();
    if (!moved && !(ended_by_signal(moved.error()) &&
                    settle_killed_reset(*this, *before, target_oid, "--hard"))) {
        return std::unexpected(settled_failure(*this, *before, moved.error()));
    }
    return {};
}

}  // namespace corvane::core::repository
