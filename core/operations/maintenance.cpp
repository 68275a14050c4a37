#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "changes/index_repair.h"
#include "changes/status_index.h"
#include "git/error.h"
#include "git/private_temp.h"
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

// A version number a little above the newest git writes today: an index of a newer git, not a
// damaged one. A far higher number is a damaged byte.
bool newer_index_version(std::string_view bytes) {
    if (bytes.size() < 8) {
        return false;
    }
    const std::uint32_t version = status_index::read_u32(bytes, 4);
    return version > 4 && version < 64;
}

bool stageable_mode(std::uint32_t mode) {
    return mode == 0100644 || mode == 0100755 || mode == 0120000 || mode == 0160000;
}

// Whether the path names something in the working tree, a dangling link included.
bool in_working_tree(const fs::path& root, const std::string& path) {
    struct stat status {};
    return ::lstat((root / path).c_str(), &status) == 0;
}

// Stages again, in the index rebuilt from HEAD, every entry read from the damaged index whose
// object exists; a submodule's commit lives in the submodule and is kept as read. When the
// whole damaged index was read, paths it did not hold leave the rebuilt index too, so staged
// deletions survive as well. Unless the paths are trusted, an entry whose path is neither in
// HEAD nor in the working tree is dropped: a damaged byte may have changed its path, and
// staging it would add a file the user never had (and, as the entry of the real path is gone,
// stage that one's deletion too, so the read no longer counts as whole).
Result<void> keep_salvaged_entries(const command::GitCommandRunner& runner, const fs::path& root,
                                   status_index::SalvagedIndex salvaged,
                                   const fs::path& rebuilt_index, bool trusted_paths) {
    std::optional<status_index::IndexFile> head;
    if (!trusted_paths || salvaged.complete) {
        auto read = status_index::read_index(rebuilt_index);
        if (!read) {
            return std::unexpected(read.error());
        }
        head = std::move(*read);
    }
    if (!trusted_paths) {
        std::set<std::string> head_paths;
        for (const status_index::StagedEntry& entry : head->entries) {
            head_paths.insert(entry.path);
        }
        const std::size_t dropped = std::erase_if(salvaged.entries, [&](const auto& entry) {
            return !head_paths.contains(entry.path) && !in_working_tree(root, entry.path);
        });
        if (dropped > 0) {
            salvaged.complete = false;
        }
    }
    std::string objects;
    for (const status_index::StagedEntry& entry : salvaged.entries) {
        if (stageable_mode(entry.mode) && entry.mode != 0160000) {
            objects += entry.object_id + "\n";
        }
    }
    std::set<std::string> missing;
    if (!objects.empty()) {
        Result<command::CommandOutput> checked = runner.run(
            command::Initiator::automatic, root, {"cat-file", "--batch-check"}, objects, true, {0});
        if (!checked) {
            return std::unexpected(checked.error());
        }
        for (std::string_view line : text::split_lines(checked->stdout_bytes)) {
            if (line.ends_with(" missing")) {
                missing.emplace(line.substr(0, line.size() - 8));
            }
        }
    }
    std::vector<const status_index::StagedEntry*> kept;
    std::set<std::string> salvaged_paths;
    std::set<std::string> replaced_paths;
    for (const status_index::StagedEntry& entry : salvaged.entries) {
        salvaged_paths.insert(entry.path);
        if (stageable_mode(entry.mode) && entry.stage <= 3 && !missing.contains(entry.object_id)) {
            kept.push_back(&entry);
            replaced_paths.insert(entry.path);
        }
    }
    std::set<std::string> removed = replaced_paths;
    // A sparse index holds a whole folder as one entry, which the rebuilt index lists file by
    // file: its other paths are not known to be gone.
    const bool whole = salvaged.complete &&
                       std::ranges::none_of(salvaged.entries,
                                            [](const auto& entry) { return entry.mode == 040000; });
    if (whole) {
        for (const status_index::StagedEntry& entry : head->entries) {
            if (!salvaged_paths.contains(entry.path)) {
                removed.insert(entry.path);
            }
        }
    }
    if (removed.empty()) {
        return {};
    }
    // Every stage of a path goes before its kept entries come back, so that a conflict read
    // from the damaged index replaces HEAD's entry instead of sitting beside it.
    std::string records;
    for (const std::string& path : removed) {
        records += "0 " + std::string(40, '0') + "\t" + path + '\0';
    }
    for (const status_index::StagedEntry* entry : kept) {
        char mode[8];
        const auto written = std::to_chars(mode, mode + sizeof mode, entry->mode, 8);
        records += std::string(mode, written.ptr) + " " + entry->object_id + " " +
                   std::to_string(entry->stage) + "\t" + entry->path + '\0';
    }
    Result<command::CommandOutput> staged = runner.run_with_environment(
        command::Initiator::user_action, root,
        {"-c", "core.splitIndex=false", "update-index", "-z", "--index-info"}, records, false, {0},
        {{"GIT_INDEX_FILE", rebuilt_index}});
    if (!staged) {
        return std::unexpected(staged.error());
    }
    return {};
}

}  // namespace

Result<std::optional<std::string>> Repository::resolve_repair_source() const {
    Result<command::CommandOutput> head =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"rev-parse", "--verify", "HEAD^{commit}"}, std::nullopt, true, {0});
    if (head) {
        const std::string id = text::decode_lossy(text::trim_line_ends(head->stdout_bytes));
        if (!full_object_id(id)) {
            return std::unexpected(GitCoreError::InvalidHistory{"commit object ID is malformed"});
        }
        return id;
    }
    Result<command::CommandOutput> symbolic =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"symbolic-ref", "--quiet", "HEAD"}, std::nullopt, true, {0});
    if (!symbolic) {
        return std::unexpected(head.error());
    }
    const std::string reference(text::trim_line_ends(symbolic->stdout_bytes));
    if (reference.starts_with("refs/heads/")) {
        Result<command::CommandOutput> shown =
            m_runner.run(command::Initiator::automatic, m_root_path,
                         {"show-ref", "--verify", "--quiet", reference}, std::nullopt, true, {0});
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
    Result<command::CommandOutput> probe = m_runner.run_with_environment(
        command::Initiator::automatic, m_root_path, {"status", "--porcelain=v2", "-z"},
        std::nullopt, true, {0}, {{"GIT_INDEX_FILE", index}});
    struct stat index_status {};
    if (::lstat(index.c_str(), &index_status) != 0 && errno == ENOENT) {
        if (!probe) {
            return std::unexpected(probe.error());
        }
        return IndexRepairReport{};
    }
    auto first = index_repair::read_index_for_repair(index);
    if (!first) {
        return std::unexpected(first.error());
    }
    // git checks neither the checksum nor every length when it reads an index, so its probe
    // passes truncated and altered files: the core's own reader decides as well.
    Result<status_index::IndexFile> read = status_index::read_index(first->content, m_git_dir);
    if (newer_index_version(first->content)) {
        // Left for the newer git that wrote it, whatever this git or the core's reader say.
        if (!probe) {
            return std::unexpected(probe.error());
        }
        return IndexRepairReport{};
    }
    if (read) {
        if (probe) {
            return IndexRepairReport{};
        }
        // A damaged index makes git fail in other ways too (an object it cannot read, a mode
        // it does not know); only an index the core reads whole leaves such a failure to git.
        if (!probe.error().is<GitCoreError::IndexCorrupt>()) {
            return std::unexpected(probe.error());
        }
    }
    // Paths read from an index the core read whole are as git wrote them.
    const bool trusted_paths = read.has_value();
    status_index::SalvagedIndex salvaged =
        read ? status_index::SalvagedIndex{std::move(read->entries), true}
             : status_index::salvage_index(first->content);
    auto source = resolve_repair_source();
    if (!source) {
        return std::unexpected(source.error());
    }
    // Locked while the repair runs, so that the next repair removes one that a killed repair
    // left in the git directory.
    auto folder =
        private_temp::ScratchFolder::create_in(m_git_dir, private_temp::ScratchKind::index_repair);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    const fs::path rebuilt_path = folder->path() / "index";
    const command::EnvironmentPairs rebuilt_index{{"GIT_INDEX_FILE", rebuilt_path}};
    Result<command::CommandOutput> rebuilt_run = m_runner.run_with_environment(
        command::Initiator::user_action, m_root_path,
        {"-c", "core.splitIndex=false", "read-tree", source->value_or("--empty")}, std::nullopt,
        false, {0}, rebuilt_index);
    if (!rebuilt_run) {
        return std::unexpected(rebuilt_run.error());
    }
    if (auto kept = keep_salvaged_entries(m_runner, m_root_path, std::move(salvaged), rebuilt_path,
                                          trusted_paths);
        !kept) {
        return std::unexpected(kept.error());
    }
    Result<command::CommandOutput> verified = m_runner.run_with_environment(
        command::Initiator::automatic, m_root_path, {"status", "--porcelain=v2", "-z"},
        std::nullopt, true, {0}, rebuilt_index);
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
    if (auto backup = index_repair::write_backup(m_git_dir, first->content, first->mode); !backup) {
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
