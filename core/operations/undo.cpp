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
// A blob holding the name of the branch the last undo moved ("HEAD" when it was detached), which
// alone redo may move, and the size of HEAD's reflog right after the undo.
constexpr const char* redo_branch_ref = "refs/corvane/redo-branch";
constexpr const char* redo_refs[] = {redo_target_ref, redo_base_ref, redo_branch_ref};
constexpr std::uint32_t state_limit = 100;

// Undo and redo refuse a move that is no longer the one the user saw.
GitCoreError invalid_undo(std::string message) {
    return GitCoreError::InvalidHistory{std::move(message), true};
}

// Why the branch cannot be moved now, if it cannot: undo and redo move it with a hard reset,
// which would throw away changes and may overwrite untracked files.
std::optional<UndoRefusal> undo_busy_refusal(const std::filesystem::path& git_dir,
                                             const status::StatusSnapshot& snapshot) {
    if (read_operation_state(git_dir, snapshot)) {
        return UndoRefusal::operation_in_progress;
    }
    const bool untracked = std::ranges::any_of(snapshot.files, [](const status::FileChange& file) {
        return file.kind == status::FileChangeKind::untracked;
    });
    if (untracked) {
        return UndoRefusal::untracked_files;
    }
    if (!snapshot.files.empty()) {
        return UndoRefusal::local_changes;
    }
    return std::nullopt;
}

std::string undo_refusal_message(UndoRefusal refusal, std::string_view action) {
    const std::string unavailable = std::string(action) + " is not available";
    switch (refusal) {
        case UndoRefusal::operation_in_progress:
            return unavailable + " while an operation is in progress; finish or abort it first";
        case UndoRefusal::untracked_files:
            return unavailable +
                   " while the working tree has untracked files, which moving the branch could "
                   "overwrite; move them away or remove them and try again";
        case UndoRefusal::local_changes:
            return unavailable +
                   " while the working tree has changes; commit or stash them and try again";
        case UndoRefusal::no_earlier_position:
            return unavailable + ": the reflog holds no earlier position of this branch";
        case UndoRefusal::switched_branches:
            return unavailable +
                   " right after switching branches; it would move this branch to the other "
                   "branch's commit";
        case UndoRefusal::not_a_branch_move:
            return unavailable +
                   ": HEAD's last event did not move this branch, and undo never moves a branch "
                   "past an event it does not undo";
        case UndoRefusal::nothing_to_redo:
            return unavailable + ": there is no undo to redo";
        case UndoRefusal::moved_since_undo:
            return unavailable + ": HEAD moved after the undo";
        case UndoRefusal::other_branch:
            return unavailable + " on another branch than the one the undo moved";
    }
    return unavailable;
}

// Whether HEAD's newest entry records the same event as the branch's newest, given the entry
// before each. Most events write the same entry to both reflogs. A rebase moves a detached HEAD
// step by step and the branch once, at its end: HEAD's entry returns to the branch, whose entry
// names where it went.
bool same_event(const reflog::ReflogEntry& head, const reflog::ReflogEntry& head_before,
                const reflog::ReflogEntry& branch, const reflog::ReflogEntry& branch_before,
                std::string_view reference) {
    if (head.oid != branch.oid) {
        return false;
    }
    if (head.action == branch.action) {
        return head_before.oid == branch_before.oid;
    }
    // The reflog's messages are read as text; the reference's bytes are compared as they read.
    const std::string shown = text::decode_lossy(reference);
    return head.action.ends_with("returning to " + shown) &&
           branch.action.find(shown + " onto ") != std::string::npos;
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
        runner.run(command::Initiator::user_action, root, {"update-ref", "--stdin"},
                   std::move(commands), false, {0});
    if (!ran && ended_by_signal(ran.error())) {
        remove_new_locks(git_dir, locks);
    }
    return ran;
}

// The values of the redo references in the order of `redo_refs`; none unless all three exist.
std::vector<std::string> read_redo_references(const Repository& session) {
    std::vector<std::string> values;
    for (const char* name : redo_refs) {
        Result<std::optional<std::string>> resolved = session.resolve_name(name);
        if (!resolved || !*resolved) {
            return {};
        }
        values.push_back(std::move(**resolved));
    }
    return values;
}

// Writes the redo references, given their values in the order of `redo_refs`, or removes them,
// given none, in one transaction. Git still puts each reference in place on its own, so a git
// stopped in between is settled: the references are put back to `previous` (removed when it is
// empty), so that part of a set never offers a redo to wherever the other part points.
Result<void> set_redo_references(const command::GitCommandRunner& runner,
                                 const std::filesystem::path& root,
                                 const std::filesystem::path& git_dir,
                                 const std::vector<std::string>& values,
                                 const std::vector<std::string>& previous = {}) {
    const auto transaction = [](const std::vector<std::string>& set) {
        std::string commands;
        for (std::size_t index = 0; index < std::size(redo_refs); ++index) {
            commands += set.empty() ? "delete " + std::string(redo_refs[index]) + "\n"
                                    : "update " + std::string(redo_refs[index]) + " " +
                                          set.at(index) + "\n";
        }
        return commands;
    };
    Result<command::CommandOutput> ran =
        run_reference_transaction(runner, root, git_dir, transaction(values));
    if (ran) {
        return {};
    }
    if (!values.empty() || ended_by_signal(ran.error())) {
        (void)run_reference_transaction(runner, root, git_dir, transaction(previous));
    }
    return std::unexpected(ran.error());
}

void remove_redo_references(const command::GitCommandRunner& runner,
                            const std::filesystem::path& root,
                            const std::filesystem::path& git_dir) {
    (void)set_redo_references(runner, root, git_dir, {});
}

// The number of entries of HEAD's reflog. An undo records the number its own entry made, so
// that a redo is refused after any later event, even one that leaves HEAD's newest entry looking
// as the undo's did.
Result<std::uint64_t> head_reflog_size(const command::GitCommandRunner& runner,
                                       const std::filesystem::path& root) {
    Result<command::CommandOutput> counted =
        runner.run(command::Initiator::automatic, root,
                   {"rev-list", "--walk-reflogs", "--count", "HEAD"}, std::nullopt, true, {0});
    if (!counted) {
        return std::unexpected(counted.error());
    }
    const std::optional<std::uint64_t> size =
        text::parse_u64(text::trim_line_ends(counted->stdout_bytes));
    if (!size) {
        return std::unexpected(GitCoreError::InvalidHistory{"reflog size is malformed"});
    }
    return *size;
}

// What the last undo recorded: the commit it left, the one it moved to, the reference it moved
// and the size of HEAD's reflog with its entry.
struct RedoRecord {
    std::string target;
    std::string base;
    std::string reference;
    std::optional<std::uint64_t> head_reflog_size;
};

}  // namespace

Result<Repository::UndoCheck> Repository::undo_check(std::uint32_t limit) {
    if (limit < 1 || limit > reflog::max_reflog_limit) {
        return std::unexpected(
            GitCoreError::InvalidHistory{"reflog limit must be between 1 and 500"});
    }
    // Two entries at least: the newest event and the position before it.
    Result<std::vector<reflog::ReflogEntry>> head = reflog_entries(std::max(limit, 2u), false);
    if (!head) {
        return std::unexpected(head.error());
    }
    Result<status::StatusSnapshot> snapshot = status();
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    Result<command::CommandOutput> symbolic =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"symbolic-ref", "--quiet", "HEAD"}, std::nullopt, true, {0, 1});
    if (!symbolic) {
        return std::unexpected(symbolic.error());
    }
    // The branch's own bytes: a name decoded for display may read as another branch's.
    const std::string branch(text::trim_line_ends(symbolic->stdout_bytes));
    UndoCheck check;
    check.reference = branch.empty() ? "HEAD" : branch;
    // HEAD's reflog mixes every branch it visited and every step of a rebase; undo goes by the
    // branch's own, and only while HEAD's newest event is the branch's newest.
    std::vector<reflog::ReflogEntry> own;
    if (branch.empty() || head->empty()) {
        own.assign(head->begin(), head->begin() + static_cast<std::ptrdiff_t>(
                                                      std::min<std::size_t>(2, head->size())));
    } else {
        Result<std::vector<reflog::ReflogEntry>> read =
            read_reflog(2, {"--end-of-options", branch});
        if (!read) {
            return std::unexpected(read.error());
        }
        own = std::move(*read);
    }
    std::optional<UndoRefusal> moved_by_reflog;
    if (!head->empty() && head->front().action.starts_with("checkout: ")) {
        moved_by_reflog = UndoRefusal::switched_branches;
    } else if (own.size() < 2 || head->size() < 2) {
        // Only a branch's first event has no position before it, and it is HEAD's newest too.
        const bool first_event = !own.empty() && !head->empty() &&
                                 head->front().oid == own[0].oid &&
                                 head->front().action == own[0].action;
        moved_by_reflog =
            first_event ? UndoRefusal::no_earlier_position : UndoRefusal::not_a_branch_move;
    } else if (!same_event((*head)[0], (*head)[1], own[0], own[1], check.reference) ||
               own[0].oid == own[1].oid || snapshot->head_oid != own[0].oid) {
        moved_by_reflog = UndoRefusal::not_a_branch_move;
    }
    const std::optional<UndoRefusal> busy = undo_busy_refusal(m_git_dir, *snapshot);

    Result<std::optional<RedoRecord>> record = [&]() -> Result<std::optional<RedoRecord>> {
        std::vector<std::string> values;
        for (const char* name : redo_refs) {
            Result<std::optional<std::string>> resolved = resolve_name(name);
            if (!resolved) {
                return std::unexpected(resolved.error());
            }
            if (!*resolved) {
                return std::nullopt;
            }
            values.push_back(std::move(**resolved));
        }
        Result<command::CommandOutput> content =
            m_runner.run(command::Initiator::automatic, m_root_path,
                         {"cat-file", "blob", values[2]}, std::nullopt, true, {0});
        if (!content) {
            return std::unexpected(content.error());
        }
        // The reference's name, then the size of HEAD's reflog, each on a line.
        const std::string& lines = content->stdout_bytes;
        const std::size_t newline = lines.find('\n');
        RedoRecord redo{values[0], values[1], lines.substr(0, newline), std::nullopt};
        if (newline != std::string::npos) {
            redo.head_reflog_size =
                text::parse_u64(text::trim_line_ends(std::string_view(lines).substr(newline + 1)));
        }
        return redo;
    }();
    if (!record) {
        return std::unexpected(record.error());
    }
    std::optional<UndoRefusal> redo_refusal;
    if (!*record) {
        redo_refusal = UndoRefusal::nothing_to_redo;
    } else if ((*record)->reference != check.reference) {
        redo_refusal = UndoRefusal::other_branch;
    } else if (moved_by_reflog || own[0].oid != (*record)->base ||
               own[1].oid != (*record)->target ||
               (*head)[0].action != "reset: moving to " + (*record)->base ||
               !(*record)->head_reflog_size) {
        redo_refusal = UndoRefusal::moved_since_undo;
    } else {
        Result<std::uint64_t> size = head_reflog_size(m_runner, m_root_path);
        if (!size) {
            return std::unexpected(size.error());
        }
        if (*size != (*record)->head_reflog_size) {
            redo_refusal = UndoRefusal::moved_since_undo;
        }
    }

    ReflogState& state = check.state;
    state.undo_refusal = moved_by_reflog ? moved_by_reflog : busy;
    state.redo_refusal = redo_refusal ? redo_refusal : busy;
    state.can_undo = !state.undo_refusal;
    state.can_redo = !state.redo_refusal;
    if (*record) {
        state.redo_oid = (*record)->target;
    }
    if (!own.empty()) {
        state.current_oid = own[0].oid;
    }
    if (own.size() >= 2) {
        state.undo_target_oid = own[1].oid;
    }
    head->resize(std::min<std::size_t>(head->size(), limit));
    state.entries = std::move(*head);
    return check;
}

Result<ReflogState> Repository::reflog_state(std::uint32_t limit) {
    Result<UndoCheck> check = undo_check(limit);
    if (!check) {
        return std::unexpected(check.error());
    }
    return std::move(check->state);
}

Result<ReflogState> Repository::undo_head(std::string_view expected_current_oid,
                                          std::string_view target_oid) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> checked = check_object_ids(expected_current_oid, target_oid); !checked) {
        return std::unexpected(checked.error());
    }
    Result<UndoCheck> check = undo_check(state_limit);
    if (!check) {
        return std::unexpected(check.error());
    }
    const ReflogState& state = check->state;
    if (state.undo_refusal) {
        return std::unexpected(invalid_undo(undo_refusal_message(*state.undo_refusal, "undo")));
    }
    if (state.current_oid != expected_current_oid || state.undo_target_oid != target_oid) {
        return std::unexpected(
            invalid_undo("HEAD or the working tree changed; refresh the reflog and try again"));
    }
    Result<std::uint64_t> size = head_reflog_size(m_runner, m_root_path);
    if (!size) {
        return std::unexpected(size.error());
    }
    // The gits before the reset change nothing the user sees but the redo references, which a
    // stopped one gets back as they were; the status then says whether that is all.
    Result<BeforeCommand> before = BeforeCommand::take(*this);
    if (!before) {
        return std::unexpected(before.error());
    }
    const std::vector<std::string> previous = read_redo_references(*this);
    const auto settled = [&](const GitCoreError& failure) {
        const GitCoreError said = settled_failure(*this, *before, failure);
        return ended_by_signal(failure) && read_redo_references(*this) != previous
                   ? failure.with_outcome(error::CHANGES_MAY_BE_MADE)
                   : said;
    };
    // The reset adds one entry to HEAD's reflog.
    Result<command::CommandOutput> record =
        m_runner.run(command::Initiator::user_action, m_root_path, {"hash-object", "-w", "--stdin"},
                     check->reference + "\n" + std::to_string(*size + 1) + "\n", false, {0});
    if (!record) {
        return std::unexpected(settled(record.error()));
    }
    const std::string record_oid(text::trim_line_ends(record->stdout_bytes));
    if (Result<void> written = set_redo_references(
            m_runner, m_root_path, m_git_dir,
            {std::string(expected_current_oid), std::string(target_oid), record_oid}, previous);
        !written) {
        return std::unexpected(settled(written.error()));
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
    if (Result<void> checked = check_object_ids(expected_current_oid, target_oid); !checked) {
        return std::unexpected(checked.error());
    }
    Result<ReflogState> state = reflog_state(state_limit);
    if (!state) {
        return std::unexpected(state.error());
    }
    if (state->redo_refusal) {
        return std::unexpected(invalid_undo(undo_refusal_message(*state->redo_refusal, "redo")));
    }
    if (state->current_oid != expected_current_oid || state->redo_oid != target_oid) {
        return std::unexpected(
            invalid_undo("the redo target is no longer valid; refresh the reflog and try again"));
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
    Result<command::CommandOutput> moved =
        m_runner.run(command::Initiator::user_action, m_root_path,
                     {"reset", "--hard", std::string(target_oid)}, std::nullopt, false, {0});
    reset_cached_state();
    if (!moved && !(ended_by_signal(moved.error()) &&
                    settle_killed_reset(*this, *before, target_oid, "--hard"))) {
        return std::unexpected(settled_failure(*this, *before, moved.error()));
    }
    return {};
}

}  // namespace corvane::core::repository
