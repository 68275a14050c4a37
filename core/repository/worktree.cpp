/*
 * Reads git's worktree listing into records and finds the branches that a stopped rebase or a
 * bisect will return to. parse_worktree_list cuts the listing into groups of lines, and
 * parse_worktree_record turns each group into a WorktreeInfo with copies of its own.
 * branches_in_operation works apart from them, on the state files in a git directory, since the
 * listing shows such a worktree as detached.
 */
#include "repository/worktree.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "base/text.h"
#include "changes/state_files.h"

namespace corvane::core::worktree {

namespace {

// Git may add a reason after the word: "locked" and "locked on a USB disk" both match, but
// "lockedness" does not.
bool is_flag(std::string_view line, std::string_view flag) {
    return line == flag || (line.starts_with(flag) && line.substr(flag.size()).starts_with(' '));
}

// The first line of a small state file; nothing when it cannot be read.
std::optional<std::string> first_line(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::string content{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
    // After a read error the content may be incomplete, so it is discarded rather than taken for a
    // name.
    return file.bad() ? std::nullopt : state_files::first_line(content);
}

}  // namespace

// A missing file is the normal case and adds nothing, so an empty result means that no branch was
// found. The rebase files come first and the bisect last, and equal names are not merged.
std::vector<std::string> branches_in_operation(const std::filesystem::path& git_dir) {
    constexpr std::string_view heads_prefix = "refs/heads/";
    std::vector<std::string> branches;
    for (const char* file : {"rebase-merge/head-name", "rebase-apply/head-name"}) {
        // A rebase of a detached HEAD writes "detached HEAD" here.
        if (auto name = first_line(git_dir / file);
            name && name->starts_with(heads_prefix) && name->size() > heads_prefix.size()) {
            branches.push_back(name->substr(heads_prefix.size()));
        }
    }
    // The branch a bisect started from, or the commit id when it started detached.
    if (auto name = first_line(git_dir / "BISECT_START"); name && !name->empty()) {
        branches.push_back(std::move(*name));
    }
    return branches;
}

// Fails only when there is no path line; a bare worktree, for example, has no HEAD or branch line
// and leaves those fields unset. Lines it does not know are ignored.
Result<WorktreeInfo> parse_worktree_record(const std::vector<std::string_view>& lines,
                                           std::string_view current_root) {
    constexpr std::string_view worktree_prefix = "worktree ";
    constexpr std::string_view head_prefix = "HEAD ";
    constexpr std::string_view branch_prefix = "branch ";
    constexpr std::string_view heads_prefix = "refs/heads/";

    std::optional<std::string_view> path;
    std::optional<std::string_view> head;
    std::optional<std::string_view> branch;
    WorktreeInfo info;
    for (const std::string_view line : lines) {
        // The first line of each kind wins. Everything after the prefix belongs to the value, so
        // "worktree /srv/my repo" keeps its space.
        if (!path && line.starts_with(worktree_prefix)) {
            path = line.substr(worktree_prefix.size());
        } else if (!head && line.starts_with(head_prefix)) {
            head = line.substr(head_prefix.size());
        } else if (!branch && line.starts_with(branch_prefix)) {
            branch = line.substr(branch_prefix.size());
        }
        info.is_bare = info.is_bare || line == "bare";
        info.is_detached = info.is_detached || line == "detached";
        info.is_locked = info.is_locked || is_flag(line, "locked");
        info.is_prunable = info.is_prunable || is_flag(line, "prunable");
    }
    if (!path) {
        return std::unexpected(GitCoreError::InvalidRefs{"worktree record is missing its path"});
    }
    info.path = std::string(*path);
    info.display_path = text::decode_lossy(*path);
    info.is_lossy_display = !text::is_valid_utf8(*path);
    // Compares the raw bytes, because two different invalid paths can look the same once decoded.
    info.is_current = *path == current_root;
    if (head) {
        info.head_oid = text::decode_lossy(*head);
    }
    if (branch) {
        std::string_view name = *branch;
        // "refs/heads/feature/a" becomes "feature/a"; a ref outside that folder keeps its full
        // name.
        if (name.starts_with(heads_prefix)) {
            name.remove_prefix(heads_prefix.size());
        }
        info.branch = std::string(name);
        info.branch_display = text::decode_escaped(name);
    }
    return info;
}

Result<std::vector<WorktreeInfo>> parse_worktree_list(std::string_view output,
                                                      std::string_view current_root) {
    std::vector<WorktreeInfo> worktrees;
    std::vector<std::string_view> record;
    // An empty group is no error, so repeated separators are harmless. The group is cleared before
    // the result is checked, ready for the next record.
    auto finish_record = [&]() -> Result<void> {
        if (record.empty()) {
            return {};
        }
        auto info = parse_worktree_record(record, current_root);
        record.clear();
        if (!info) {
            return std::unexpected(std::move(info.error()));
        }
        worktrees.push_back(std::move(*info));
        return {};
    };
    // A NUL ends each line and an empty line ends the record: "worktree /a", NUL, "bare", NUL, NUL
    // gives one record of two lines. The views point into the caller's buffer, so nothing is
    // copied until a record is parsed.
    while (!output.empty()) {
        const std::size_t end = output.find('\0');
        const std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (!line.empty()) {
            record.push_back(line);
        } else if (auto finished = finish_record(); !finished) {
            return std::unexpected(std::move(finished.error()));
        }
    }
    // Takes in a last record that no empty line closed. One bad record fails the whole listing.
    if (auto finished = finish_record(); !finished) {
        return std::unexpected(std::move(finished.error()));
    }
    return worktrees;
}

}  // namespace corvane::core::worktree
