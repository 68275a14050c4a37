#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "changes/operation_state.h"
#include "git/error.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

constexpr const char* redo_target_ref = "refs/corvane/redo-target";
constexpr const char* redo_base_ref = "refs/corvane/redo-base";
constexpr std::uint32_t state_limit = 100;

GitCoreError invalid_history(const char* message) {
    return GitCoreError::InvalidHistory{message};
}

bool is_white_space(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' ||
           byte == '\f';
}

Result<std::int64_t> event_date(std::string_view selector) {
    const std::size_t open = selector.rfind("@{");
    if (open == std::string_view::npos || open + 2 >= selector.size() || !selector.ends_with('}')) {
        return std::unexpected(invalid_history("reflog is missing its event date"));
    }
    std::string_view date = selector.substr(open + 2, selector.size() - open - 3);
    while (!date.empty() && is_white_space(date.front())) {
        date.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < date.size() && !is_white_space(date[end])) {
        ++end;
    }
    std::string_view seconds = date.substr(0, end);
    if (seconds.empty()) {
        return std::unexpected(invalid_history("reflog is missing its event date"));
    }
    if (seconds.starts_with('+')) {
        seconds.remove_prefix(1);
        if (seconds.starts_with('-')) {
            return std::unexpected(invalid_history("reflog contains an invalid timestamp"));
        }
    }
    std::int64_t value = 0;
    const auto [rest, error] =
        std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (seconds.empty() || error != std::errc() || rest != seconds.data() + seconds.size() ||
        seconds == "-") {
        return std::unexpected(invalid_history("reflog contains an invalid timestamp"));
    }
    return value;
}

Result<ReflogEntry> parse_reflog_record(std::string_view oid, std::string_view selector,
                                        std::string_view subject) {
    if (!text::is_valid_utf8(oid)) {
        return std::unexpected(invalid_history("reflog object ID is not UTF-8"));
    }
    if (!history::validate_commit_oid(oid)) {
        return std::unexpected(invalid_history("reflog contains an invalid object ID"));
    }
    ReflogEntry entry{std::string(oid), text::decode_lossy(selector), text::decode_lossy(subject),
                      0};
    Result<std::int64_t> date = event_date(entry.selector);
    if (!date) {
        return std::unexpected(date.error());
    }
    entry.timestamp = *date;
    return entry;
}

Result<std::vector<ReflogEntry>> parse_reflog_records(std::string_view output) {
    std::vector<ReflogEntry> entries;
    if (output.empty()) {
        return entries;
    }
    if (output.ends_with('\0')) {
        output.remove_suffix(1);
    }
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = output.find('\0', start);
        fields.push_back(output.substr(start, end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (fields.size() % 3 != 0) {
        return std::unexpected(invalid_history("reflog output contains an incomplete record"));
    }
    for (std::size_t index = 0; index < fields.size(); index += 3) {
        Result<ReflogEntry> entry =
            parse_reflog_record(fields[index], fields[index + 1], fields[index + 2]);
        if (!entry) {
            return std::unexpected(entry.error());
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

Result<void> check_object_ids(std::string_view first, std::string_view second) {
    if (Result<void> valid = history::validate_commit_oid(first); !valid) {
        return valid;
    }
    return history::validate_commit_oid(second);
}

}  // namespace

Result<std::vector<ReflogEntry>> Repository::reflog_entries(std::uint32_t limit,
                                                            bool all_references) {
    if (limit < 1 || limit > 500) {
        return std::unexpected(invalid_history("reflog limit must be between 1 and 500"));
    }
    if (!all_references) {
        Result<std::optional<std::string>> head = resolve_name("HEAD");
        if (!head) {
            return std::unexpected(head.error());
        }
        if (!*head) {
            return std::vector<ReflogEntry>{};
        }
    }
    std::vector<std::string> arguments = {"reflog",     "show",
                                          "--date=raw", "--format=%H%x00%gD%x00%gs",
                                          "-z",         "--max-count=" + std::to_string(limit)};
    if (all_references) {
        arguments.insert(arguments.end(),
                         {"--exclude=refs/corvane/*", "--all", "--single-worktree"});
    } else {
        arguments.push_back("HEAD");
    }
    Result<command::CommandOutput> output =
        m_runner.run(m_root_path, std::move(arguments), std::nullopt, true, {0});
    if (!output) {
        return std::unexpected(output.error());
    }
    return parse_reflog_records(output->stdout_bytes);
}

Result<Repository::UndoPositions> Repository::undo_positions(
    const std::vector<ReflogEntry>& head_entries) {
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
    Result<std::vector<ReflogEntry>> entries = parse_reflog_records(output->stdout_bytes);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    positions.entries = std::move(*entries);
    return positions;
}

Result<ReflogState> Repository::reflog_state(std::uint32_t limit) {
    Result<std::vector<ReflogEntry>> entries = reflog_entries(limit, false);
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
    Result<UndoPositions> positions = undo_positions(*entries);
    if (!positions) {
        return std::unexpected(positions.error());
    }
    ReflogState state;
    state.can_undo = !busy && !positions->just_switched && positions->entries.size() >= 2;
    state.can_redo = !busy && !positions->entries.empty() && *target && *base &&
                     positions->entries.front().oid == **base;
    state.redo_oid = *target;
    state.entries = std::move(*entries);
    return state;
}

Result<ReflogState> Repository::undo_head(std::string_view expected_current_oid,
                                          std::string_view target_oid) {
    const RepositoryWriteGuard guard = lock_for_write();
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
    if (positions->just_switched) {
        return std::unexpected(
            invalid_history("undo is not available right after switching branches; it would move "
                            "this branch to the other branch's commit"));
    }
    const std::vector<ReflogEntry>& entries = positions->entries;
    if (!state->can_undo || entries.size() < 2 || entries[0].oid != expected_current_oid ||
        entries[1].oid != target_oid) {
        return std::unexpected(
            invalid_history("HEAD or the working tree changed; refresh the reflog and try again"));
    }
    for (const auto& [reference, oid] :
         {std::pair{redo_target_ref, expected_current_oid}, std::pair{redo_base_ref, target_oid}}) {
        Result<command::CommandOutput> written = m_runner.run(
            m_root_path, {"update-ref", reference, std::string(oid)}, std::nullopt, false, {0});
        if (!written) {
            return std::unexpected(written.error());
        }
    }
    if (Result<void> moved = reset_head_hard(target_oid); !moved) {
        for (const char* reference : {redo_target_ref, redo_base_ref}) {
            (void)m_runner.run(m_root_path, {"update-ref", "-d", reference}, std::nullopt, false,
                               {0});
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
    Result<UndoPositions> positions = undo_positions(state->entries);
    if (!positions) {
        return std::unexpected(positions.error());
    }
    if (!state->can_redo || positions->entries.empty() ||
        positions->entries.front().oid != expected_current_oid || !state->redo_oid ||
        *state->redo_oid != target_oid) {
        return std::unexpected(invalid_history(
            "the redo target is no longer valid; refresh the reflog and try again"));
    }
    if (Result<void> moved = reset_head_hard(target_oid); !moved) {
        return std::unexpected(moved.error());
    }
    for (const char* reference : {redo_target_ref, redo_base_ref}) {
        (void)m_runner.run(m_root_path, {"update-ref", "-d", reference}, std::nullopt, false, {0});
    }
    return reflog_state(state_limit);
}

Result<void> Repository::reset_head_hard(std::string_view target_oid) {
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    Result<command::CommandOutput> moved = m_runner.run(
        m_root_path, {"reset", "--hard", std::string(target_oid)}, std::nullopt, false, {0});
    reset_cached_state();
    if (!moved) {
        return std::unexpected(moved.error());
    }
    return {};
}

}  // namespace corvane::core::repository
