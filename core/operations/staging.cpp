#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "changes/diff.h"
#include "changes/patch.h"
#include "changes/path_arguments.h"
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

// A working file as it was before a discard.
struct WorkingFile {
    std::string bytes;
    std::filesystem::perms permissions = std::filesystem::perms::none;
};

// Nothing for anything but a readable regular file: git writes links its own way.
std::optional<WorkingFile> read_working_file(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        return std::nullopt;
    }
    std::ifstream stream(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (!stream || stream.bad()) {
        return std::nullopt;
    }
    return WorkingFile{std::move(bytes), status.permissions()};
}

std::unexpected<GitCoreError> kept_file_failure(std::error_code code) {
    return std::unexpected<GitCoreError>(GitCoreError::Io{
        code, "The hunk was discarded, but the file could not keep its own bytes and mode."});
}

// Replaces the file through a new file in its folder, so that it is never seen half written.
Result<void> replace_file(const std::filesystem::path& file, std::string_view bytes,
                          std::filesystem::perms permissions) {
    std::string name = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    unique_fd::UniqueFd fd(::mkstemp(name.data()));
    if (!fd) {
        return kept_file_failure({errno, std::generic_category()});
    }
    const auto failed = [&] {
        const std::error_code code(errno, std::generic_category());
        ::unlink(name.c_str());
        return kept_file_failure(code);
    };
    if (::fchmod(fd.get(), static_cast<mode_t>(permissions & std::filesystem::perms::mask)) != 0) {
        return failed();
    }
    if (unique_fd::write_all(fd.get(), bytes)) {
        return failed();
    }
    if (::close(fd.release()) != 0 || ::rename(name.c_str(), file.c_str()) != 0) {
        return failed();
    }
    return {};
}

// git apply writes a discard's whole file anew, with the mode of the patch and through the
// working tree's conversions: a private file became readable by all, and with core.autocrlf
// every line got CRLF. The file keeps its mode, and the lines the patch left alone keep their
// bytes when git's clean conversion makes the same content of both versions.
Result<void> keep_working_file(const Repository& repository, std::string_view path,
                               const WorkingFile& before, std::string_view reverse_patch) {
    const std::filesystem::path file = repository.root_path() / std::string(path);
    const std::optional<WorkingFile> written = read_working_file(file);
    if (!written) {
        return {};
    }
    const std::optional<std::string> kept =
        patch::keep_untouched_lines(before.bytes, written->bytes, reverse_patch);
    if (kept && *kept != written->bytes) {
        Result<command::CommandOutput> hashes = repository.runner().run(
            command::Initiator::automatic, repository.root_path(),
            {"hash-object", "--path=" + std::string(path), "--stdin", "--", std::string(path)},
            *kept, true, {0});
        const std::string_view both = hashes ? std::string_view(hashes->stdout_bytes) : "";
        const std::size_t half = both.size() / 2;
        if (!both.empty() && both.size() % 2 == 0 && both.substr(0, half) == both.substr(half)) {
            return replace_file(file, *kept, before.permissions);
        }
    }
    if (written->permissions != before.permissions) {
        std::error_code error;
        std::filesystem::permissions(file, before.permissions, error);
        if (error) {
            return kept_file_failure(error);
        }
    }
    return {};
}

Result<void> run_mutation(const Repository& repository, std::vector<std::string> arguments,
                          std::optional<std::string> input = std::nullopt) {
    Result<command::CommandOutput> output =
        repository.runner().run(command::Initiator::user_action, repository.root_path(),
                                std::move(arguments), std::move(input), false, {0});
    if (!output) {
        return std::unexpected(output.error());
    }
    return {};
}

}  // namespace

Result<void> Repository::stage(std::string_view path) {
    return stage_paths({std::string(path)});
}

Result<void> Repository::unstage(std::string_view path) {
    return unstage_paths({std::string(path)});
}

// The whole list goes to one git run, so staging many rows writes the index once; git checks
// every path before it writes anything, so an unknown path leaves the index as it was.
Result<void> Repository::stage_paths(const std::vector<std::string>& paths) {
    if (Result<std::vector<std::string>> checked = collect_nonempty_paths(paths); !checked) {
        return std::unexpected(checked.error());
    }
    if (paths.empty()) {
        return {};
    }
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    // Git refuses a path that is neither in the working tree nor in the index. When HEAD has
    // it, its deletion is already staged and staging it again changes nothing, as for any other
    // change that is already staged.
    std::vector<std::string> remaining;
    for (const std::string& path : paths) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(m_root_path / path, error))) {
            remaining.push_back(path);
            continue;
        }
        Result<command::CommandOutput> indexed =
            m_runner.run(command::Initiator::automatic, m_root_path,
                         {"ls-files", "-z", "--cached", "--", path}, std::nullopt, true, {0});
        if (!indexed) {
            return std::unexpected(indexed.error());
        }
        if (indexed->stdout_bytes.empty()) {
            Result<command::CommandOutput> deleted =
                m_runner.run(command::Initiator::automatic, m_root_path,
                             {"diff", "--cached", "--no-renames", "--name-only", "-z",
                              "--diff-filter=D", "--", path},
                             std::nullopt, true, {0});
            if (!deleted) {
                return std::unexpected(deleted.error());
            }
            if (!deleted->stdout_bytes.empty()) {
                continue;
            }
        }
        remaining.push_back(path);
    }
    if (remaining.empty()) {
        return {};
    }
    return run_mutation(*this, {"add", "--pathspec-from-file=-", "--pathspec-file-nul"},
                        nul_joined(remaining));
}

Result<void> Repository::unstage_paths(const std::vector<std::string>& paths) {
    if (Result<std::vector<std::string>> checked = collect_nonempty_paths(paths); !checked) {
        return std::unexpected(checked.error());
    }
    if (paths.empty()) {
        return {};
    }
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    Result<command::CommandOutput> head =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"rev-parse", "--verify", "--quiet", "HEAD"}, std::nullopt, true, {0, 1});
    if (!head) {
        return std::unexpected(head.error());
    }
    // Before the first commit there is nothing to restore from: the entries leave the index.
    // Without --force git keeps an entry whose file changed since it was staged; the file
    // itself is never touched with --cached, so forcing loses nothing of the working tree.
    std::vector<std::string> arguments =
        head->stdout_bytes.empty()
            ? std::vector<std::string>{"rm", "--cached", "--force", "--quiet"}
            : std::vector<std::string>{"restore", "--staged"};
    arguments.insert(arguments.end(), {"--pathspec-from-file=-", "--pathspec-file-nul"});
    return run_mutation(*this, std::move(arguments), nul_joined(paths));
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
    if (document->repository_filter) {
        return std::unexpected(repository_filter_refusal());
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
    // Only a path that names a file inside the working tree is read and written here.
    std::optional<WorkingFile> before;
    if (!cached && check_inside_working_tree(m_root_path, path)) {
        before = read_working_file(m_root_path / std::string(path));
    }
    Result<void> applied = run_mutation(*this, apply_arguments(cached, options, reverse),
                                        without_mode_change(*anchored));
    if (!applied || !before) {
        return applied;
    }
    return keep_working_file(*this, path, *before, *anchored);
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
