/*
 * Generates, checks and applies patches by passing this repository's runner and root path to the
 * patch functions. A check that can be cancelled takes three calls: begin_patch_check stores a
 * request under a new id, check_patch_operation runs with it and removes it, and
 * cancel_patch_check reaches the same request meanwhile. The mutex guards only the map of requests
 * and is not held while a check runs.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "changes/patch.h"
#include "git/error.h"
#include "repository/repository.h"

namespace corvane::core::repository {

Result<patch::GeneratedPatch> Repository::generate_patch(
    const patch::PatchSource& source, const std::vector<std::string>& paths) const {
    std::vector<std::string_view> commits;
    if (source.kind == patch::PatchSourceKind::commit) {
        commits.emplace_back(source.commit_oid);
    } else if (source.kind == patch::PatchSourceKind::commit_range) {
        commits.emplace_back(source.base_oid);
        commits.emplace_back(source.head_oid);
    }
    // A source that is neither a commit nor a range leaves the list empty, so nothing is checked.
    // For a range both ends must pass before any patch is built.
    for (const std::string_view commit : commits) {
        if (Result<void> checked = check_commit_id(commit); !checked) {
            return std::unexpected(checked.error());
        }
    }
    return patch::build_patch_text(m_runner, m_root_path, source, paths);
}

Result<patch::PatchCheckReport> Repository::check_patch(
    std::string_view patch, const patch::PatchApplyOptions& options) const {
    return patch::check_patch(m_runner, m_root_path, patch, options,
                              m_runner.budgeted_request("git patch check"));
}

std::uint64_t Repository::begin_patch_check() {
    const std::uint64_t id = m_next_patch_check_id.fetch_add(1) + 1;
    std::lock_guard lock(m_patch_checks.mutex);
    // Stored before the id is returned, so a cancellation can find the request even if the check
    // has not started.
    m_patch_checks.value.emplace(id, m_runner.budgeted_request("git patch check"));
    return id;
}

Result<patch::PatchCheckReport> Repository::check_patch_operation(
    std::uint64_t operation_id, std::string_view patch, const patch::PatchApplyOptions& options) {
    std::shared_ptr<status_request::StatusRequest> request;
    {
        std::lock_guard lock(m_patch_checks.mutex);
        const auto found = m_patch_checks.value.find(operation_id);
        if (found == m_patch_checks.value.end()) {
            return std::unexpected<GitCoreError>(
                GitCoreError::InvalidPatch{"Patch check operation is not active"});
        }
        // The copied shared pointer keeps the request alive outside the lock, so
        // cancel_patch_check can take the mutex during the check.
        request = found->second;
    }
    Result<patch::PatchCheckReport> report =
        patch::check_patch(m_runner, m_root_path, patch, options, request);
    std::lock_guard lock(m_patch_checks.mutex);
    // Removed after success and failure alike: an id serves one check, and later calls find it
    // inactive.
    m_patch_checks.value.erase(operation_id);
    return report;
}

// Returns false for an id that was never issued or whose check has ended; otherwise the request
// itself answers.
bool Repository::cancel_patch_check(std::uint64_t operation_id) {
    std::shared_ptr<status_request::StatusRequest> request;
    {
        std::lock_guard lock(m_patch_checks.mutex);
        const auto found = m_patch_checks.value.find(operation_id);
        if (found == m_patch_checks.value.end()) {
            return false;
        }
        request = found->second;
    }
    return request->cancel();
}

Result<void> Repository::apply_patch(std::string_view patch,
                                     const patch::PatchApplyOptions& options) {
    // Taken before the index check and held through the apply, so no other writer in this program
    // comes between them.
    RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return unlocked;
    }
    return patch::apply_patch(m_runner, m_root_path, patch, options);
}

}  // namespace corvane::core::repository
