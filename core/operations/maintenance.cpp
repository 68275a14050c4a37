#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "changes/index_repair.h"
#include "git/error.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;

GitCoreError index_or_head_changed() {
    return GitCoreError::InvalidOperation{"Index or HEAD changed during repair"};
}

GitCoreError lock_index_or_head_changed() {
    return GitCoreError::InvalidOperation{"Index lock, Index or HEAD changed during repair"};
}

bool full_object_id(std::string_view text) {
    return (text.size() == 40 || text.size() == 64) && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lowered;
}

// The repair's folder inside the git directory, removed with its content on every path.
class RepairFolder {
  public:
    static Result<RepairFolder> create(const fs::path& git_dir) {
        std::string pattern = (git_dir / ".corvane-index-repair-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        return RepairFolder(pattern);
    }
    RepairFolder(RepairFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    RepairFolder& operator=(RepairFolder&&) = delete;
    ~RepairFolder() {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    const fs::path& path() const { return m_path; }

  private:
    explicit RepairFolder(fs::path path) : m_path(std::move(path)) {}
    fs::path m_path;
};

}  // namespace

Result<std::optional<std::string>> Repository::resolve_repair_source() const {
    Result<command::CommandOutput> head = m_runner.run(
        m_root_path, {"rev-parse", "--verify", "HEAD^{commit}"}, std::nullopt, true, {0});
    if (head) {
        const std::string id = text::decode_lossy(text::trim_line_ends(head->stdout_bytes));
        if (!full_object_id(id)) {
            return std::unexpected(GitCoreError::InvalidHistory{"commit object ID is malformed"});
        }
        return id;
    }
    Result<command::CommandOutput> symbolic =
        m_runner.run(m_root_path, {"symbolic-ref", "--quiet", "HEAD"}, std::nullopt, true, {0});
    if (!symbolic) {
        return std::unexpected(head.error());
    }
    const std::string reference(text::trim_line_ends(symbolic->stdout_bytes));
    if (reference.starts_with("refs/heads/")) {
        Result<command::CommandOutput> shown = m_runner.run(
            m_root_path, {"show-ref", "--verify", "--quiet", reference}, std::nullopt, true, {0});
        const auto* show_failure =
            shown ? nullptr : shown.error().get_if<GitCoreError::CommandFailed>();
        if (show_failure != nullptr && show_failure->exit_code == 1 &&
            head.error().is<GitCoreError::CommandFailed>()) {
            return std::nullopt;
        }
    }
    return std::unexpected(head.error());
}

Result<IndexRepairReport> Repository::repair_index() {
    RepositoryWriteGuard guard = lock_for_write();
    const fs::path index = m_git_dir / "index";
    auto lock = index_repair::IndexRepairLock::create(m_git_dir / "index.lock");
    if (!lock) {
        return std::unexpected(lock.error());
    }
    Result<command::CommandOutput> probe =
        m_runner.run_with_environment(m_root_path, {"status", "--porcelain=v2", "-z"}, std::nullopt,
                                      true, {0}, {{"GIT_INDEX_FILE", index}});
    if (probe) {
        return IndexRepairReport{};
    }
    const auto* corrupt = probe.error().get_if<GitCoreError::IndexCorrupt>();
    if (corrupt == nullptr ||
        lower_ascii(corrupt->message).find("unsupported index version") != std::string::npos) {
        return std::unexpected(probe.error());
    }
    auto first = index_repair::read_index_for_repair(index);
    if (!first) {
        return std::unexpected(first.error());
    }
    auto source = resolve_repair_source();
    if (!source) {
        return std::unexpected(source.error());
    }
    auto folder = RepairFolder::create(m_git_dir);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    const fs::path rebuilt_path = folder->path() / "index";
    const command::EnvironmentPairs rebuilt_index{{"GIT_INDEX_FILE", rebuilt_path}};
    Result<command::CommandOutput> rebuilt_run = m_runner.run_with_environment(
        m_root_path, {"-c", "core.splitIndex=false", "read-tree", source->value_or("--empty")},
        std::nullopt, false, {0}, rebuilt_index);
    if (!rebuilt_run) {
        return std::unexpected(rebuilt_run.error());
    }
    Result<command::CommandOutput> verified = m_runner.run_with_environment(
        m_root_path, {"status", "--porcelain=v2", "-z"}, std::nullopt, true, {0}, rebuilt_index);
    if (!verified) {
        return std::unexpected(verified.error());
    }
    auto rebuilt = index_repair::read_index_for_repair(rebuilt_path);
    if (!rebuilt) {
        return std::unexpected(rebuilt.error());
    }
    auto second = index_repair::read_index_for_repair(index);
    if (!second) {
        return std::unexpected(second.error());
    }
    if (!second->same_identity(*first) || second->content != first->content) {
        return std::unexpected(index_or_head_changed());
    }
    // HEAD must still resolve to the commit the index was rebuilt from.
    const auto check_source = [&](GitCoreError changed) -> Result<void> {
        auto again = resolve_repair_source();
        if (!again) {
            return std::unexpected(again.error());
        }
        if (*again != *source) {
            return std::unexpected(std::move(changed));
        }
        return {};
    };
    if (auto checked = check_source(index_or_head_changed()); !checked) {
        return std::unexpected(checked.error());
    }
    if (auto backup = index_repair::write_backup(m_git_dir, first->content); !backup) {
        return std::unexpected(backup.error());
    }
    // The repaired index keeps the old one's permission bits, so a shared repository stays
    // usable for its group.
    if (::fchmod(lock->descriptor(), first->mode & 07777) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (auto written = index_repair::write_synced(lock->descriptor(), rebuilt->content); !written) {
        return std::unexpected(written.error());
    }
    if (!index_repair::same_file_identity(*lock) ||
        !index_repair::path_has_identity(index, *first)) {
        return std::unexpected(lock_index_or_head_changed());
    }
    if (auto checked = check_source(lock_index_or_head_changed()); !checked) {
        return std::unexpected(checked.error());
    }
    if (::rename(lock->path().c_str(), index.c_str()) != 0) {
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    lock->keep();
    if (auto synced = index_repair::sync_directory(m_git_dir); !synced) {
        return std::unexpected(synced.error());
    }
    return IndexRepairReport{false, true};
}

Result<FsmonitorRestartReport> Repository::restart_fsmonitor() {
    RepositoryWriteGuard guard = lock_for_write();
    // Git has no file-system monitor daemon on this platform, whatever core.fsmonitor holds (a
    // boolean or a hook command), so there is no daemon to stop or start.
    return std::unexpected(GitCoreError::InvalidOperation{
        "Restart FSMonitor is not available on this platform: Git's file-system monitor "
        "daemon does not run here"});
}

}  // namespace corvane::core::repository
