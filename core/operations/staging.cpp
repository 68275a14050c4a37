#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "changes/diff.h"
#include "changes/patch.h"
#include "git/command.h"
#include "git/error.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

constexpr std::uint64_t stale_check_bytes = 104857600;

std::unexpected<GitCoreError> empty_patch() {
    return std::unexpected<GitCoreError>(GitCoreError::EmptyPatch{});
}

// "apply" for our own patches: git's whitespace checks must neither refuse nor rewrite them.
std::vector<std::string> apply_arguments(bool cached, const diff::DiffOptions& options,
                                         bool reverse) {
    std::vector<std::string> arguments{"apply"};
    if (cached) {
        arguments.emplace_back("--cached");
    }
    arguments.emplace_back("--whitespace=nowarn");
    patch::push_apply_options(arguments, options.context_lines, options.ignore_whitespace);
    if (reverse) {
        arguments.emplace_back("--reverse");
    }
    return arguments;
}

// A hunk's patch carries its file's header, mode lines included; sent as it is, staging or
// discarding one hunk would also stage or undo the file's mode change.
std::string without_mode_change(std::string_view patch) {
    std::string kept;
    kept.reserve(patch.size());
    for (std::size_t offset = 0; offset < patch.size();) {
        const std::size_t feed = patch.find('\n', offset);
        const std::size_t end = feed == std::string_view::npos ? patch.size() : feed + 1;
        const std::string_view line = patch.substr(offset, end - offset);
        if (line.starts_with("@@ ")) {
            kept.append(patch.substr(offset));
            break;
        }
        if (!line.starts_with("old mode ") && !line.starts_with("new mode ")) {
            kept.append(line);
        }
        offset = end;
    }
    return kept;
}

// A submodule's diff is a change of the commit its folder has checked out, which no patch to a
// file undoes: git apply would report success and change nothing.
bool is_submodule_patch(std::string_view patch) {
    for (std::size_t offset = 0; offset < patch.size();) {
        const std::size_t feed = patch.find('\n', offset);
        const std::size_t end = feed == std::string_view::npos ? patch.size() : feed + 1;
        std::string_view line = patch.substr(offset, end - offset);
        if (line.starts_with("@@ ")) {
            break;
        }
        if (line.ends_with('\n')) {
            line.remove_suffix(1);
        }
        for (const char* prefix :
             {"index ", "old mode ", "new mode ", "new file mode ", "deleted file mode "}) {
            if (line.starts_with(prefix) && line.ends_with(" 160000")) {
                return true;
            }
        }
        offset = end;
    }
    return false;
}

Result<void> run_mutation(const Repository& repository, std::vector<std::string> arguments,
                          std::optional<std::string> input = std::nullopt) {
    Result<command::CommandOutput> output = repository.runner().run(
        repository.root_path(), std::move(arguments), std::move(input), false, {0});
    if (!output) {
        return std::unexpected(output.error());
    }
    return {};
}

}  // namespace

Result<void> Repository::stage(std::string_view path) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    return run_mutation(*this, {"add", "--", std::string(path)});
}

Result<void> Repository::unstage(std::string_view path) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    Result<command::CommandOutput> head = m_runner.run(
        m_root_path, {"rev-parse", "--verify", "--quiet", "HEAD"}, std::nullopt, true, {0, 1});
    if (!head) {
        return std::unexpected(head.error());
    }
    if (head->stdout_bytes.empty()) {
        return run_mutation(*this, {"rm", "--cached", "--quiet", "--", std::string(path)});
    }
    return run_mutation(*this, {"restore", "--staged", "--", std::string(path)});
}

Result<void> Repository::ensure_hunk_current(std::string_view path, bool staged, bool untracked,
                                             std::string_view hunk_patch,
                                             const diff::DiffOptions& options) {
    if (hunk_patch.empty()) {
        return empty_patch();
    }
    Result<diff::DiffDocument> document =
        build_file_diff(begin_diff(), path, staged, untracked, stale_check_bytes, options);
    if (!document) {
        return std::unexpected(document.error());
    }
    for (const diff::DiffHunk& hunk : document->hunks) {
        if (hunk.patch == hunk_patch) {
            return {};
        }
    }
    return std::unexpected<GitCoreError>(GitCoreError::StalePatch{});
}

Result<void> Repository::apply_current_hunk(std::string_view path, bool staged, bool untracked,
                                            std::string_view hunk_patch,
                                            const std::vector<std::uint32_t>* selected_line_indices,
                                            const diff::DiffOptions& options, bool cached,
                                            bool reverse) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    if (!cached && is_submodule_patch(hunk_patch)) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidPatch{
            "a submodule's changes cannot be discarded as a hunk; update the submodule instead"});
    }
    if (Result<void> current = ensure_hunk_current(path, staged, untracked, hunk_patch, options);
        !current) {
        return current;
    }
    std::string patch(hunk_patch);
    if (selected_line_indices != nullptr) {
        Result<std::string> lines_patch =
            diff::build_selected_lines_patch(hunk_patch, *selected_line_indices, reverse);
        if (!lines_patch) {
            return std::unexpected(lines_patch.error());
        }
        patch = std::move(*lines_patch);
    }
    Result<std::string> anchored = diff::anchor_hunk_start(patch, reverse);
    if (!anchored) {
        return std::unexpected(anchored.error());
    }
    return run_mutation(*this, apply_arguments(cached, options, reverse),
                        without_mode_change(*anchored));
}

Result<void> Repository::apply_hunk(std::string_view path, bool staged, bool untracked,
                                    std::string_view hunk_patch) {
    return apply_hunk_with_options(path, staged, untracked, hunk_patch, diff::DiffOptions{});
}

Result<void> Repository::apply_hunk_with_options(std::string_view path, bool staged, bool untracked,
                                                 std::string_view hunk_patch,
                                                 const diff::DiffOptions& options) {
    // An empty patch is refused before the index lock is looked at.
    if (hunk_patch.empty()) {
        return empty_patch();
    }
    return apply_current_hunk(path, staged, untracked, hunk_patch, nullptr, options, true, staged);
}

Result<void> Repository::apply_lines(std::string_view path, bool staged, bool untracked,
                                     std::string_view hunk_patch,
                                     const std::vector<std::uint32_t>& selected_line_indices) {
    return apply_lines_with_options(path, staged, untracked, hunk_patch, selected_line_indices,
                                    diff::DiffOptions{});
}

Result<void> Repository::apply_lines_with_options(
    std::string_view path, bool staged, bool untracked, std::string_view hunk_patch,
    const std::vector<std::uint32_t>& selected_line_indices, const diff::DiffOptions& options) {
    return apply_current_hunk(path, staged, untracked, hunk_patch, &selected_line_indices, options,
                              true, staged);
}

Result<void> Repository::discard_hunk(std::string_view path, bool untracked,
                                      std::string_view hunk_patch) {
    return discard_hunk_with_options(path, untracked, hunk_patch, diff::DiffOptions{});
}

Result<void> Repository::discard_hunk_with_options(std::string_view path, bool untracked,
                                                   std::string_view hunk_patch,
                                                   const diff::DiffOptions& options) {
    return apply_current_hunk(path, false, untracked, hunk_patch, nullptr, options, false, true);
}

Result<void> Repository::discard_lines(std::string_view path, bool untracked,
                                       std::string_view hunk_patch,
                                       const std::vector<std::uint32_t>& selected_line_indices) {
    return discard_lines_with_options(path, untracked, hunk_patch, selected_line_indices,
                                      diff::DiffOptions{});
}

Result<void> Repository::discard_lines_with_options(
    std::string_view path, bool untracked, std::string_view hunk_patch,
    const std::vector<std::uint32_t>& selected_line_indices, const diff::DiffOptions& options) {
    return apply_current_hunk(path, false, untracked, hunk_patch, &selected_line_indices, options,
                              false, true);
}

}  // namespace corvane::core::repository
