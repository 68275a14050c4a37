/*
 * Reports whether Git LFS can be used in a repository, lists the files it has status for, and runs
 * its fetch, pull and prune commands. Each step builds on the one before: the status asks for the
 * capability first, and an action checks the capability, runs the command and then returns a fresh
 * status. A missing extension is an ordinary answer for the two queries and an error only for an
 * action.
 */
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "git/private_temp.h"
#include "repository/lfs.h"
#include "repository/repository.h"

namespace corvane::core::repository {

namespace {

// Git's words when the lfs extension is not there to run.
bool says_lfs_missing(const GitCoreError& error) {
    // Only a git that ran and failed can tell that the extension is missing; other kinds of error
    // are left for the caller to report.
    if (!error.is<GitCoreError::CommandFailed>()) {
        return false;
    }
    const std::string message = error.message();
    for (std::string_view marker : {"is not a git command", "not found", "not installed"}) {
        if (message.find(marker) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

// A default LfsCapability means that LFS is absent, while an error means that the question could
// not be answered.
Result<LfsCapability> Repository::lfs_capability() const {
    auto version = m_runner.run(command::Initiator::automatic, m_root_path, {"lfs", "version"},
                                std::nullopt, true, {0});
    if (!version) {
        if (says_lfs_missing(version.error())) {
            return LfsCapability{};
        }
        return std::unexpected(std::move(version.error()));
    }
    const std::string decoded = text::decode_lossy(version->stdout_bytes);
    const std::string_view text = text::trim_whitespace(decoded);
    if (text.empty()) {
        return LfsCapability{};
    }
    // Git exits with 1 when the key is not set, so that code is accepted too; the output is then
    // empty and configured ends up false.
    auto filter =
        m_runner.run(command::Initiator::automatic, m_root_path,
                     {"config", "--get", "filter.lfs.process"}, std::nullopt, true, {0, 1});
    if (!filter) {
        return std::unexpected(std::move(filter.error()));
    }
    LfsCapability capability;
    capability.available = true;
    capability.version = std::string(text);
    capability.configured = !text::trim_line_ends(filter->stdout_bytes).empty();
    return capability;
}

Result<LfsStatus> Repository::lfs_status() const {
    auto capability = lfs_capability();
    if (!capability) {
        return std::unexpected(std::move(capability.error()));
    }
    LfsStatus status;
    status.capability = std::move(*capability);
    // A bare repository has no working tree to compare, so it returns the capability with an empty
    // file list.
    if (!status.capability.available || m_is_bare) {
        return status;
    }
    // The extension refreshes the index it reads, under the index's lock: it gets a private
    // copy, so that the user's own git never finds the repository's index locked by this read.
    auto folder = private_temp::ScratchFolder::create(private_temp::ScratchKind::status_index);
    if (!folder) {
        return std::unexpected(std::move(folder.error()));
    }
    const std::filesystem::path copy = folder->path() / "index";
    std::error_code error;
    // A repository where nothing was ever staged may have no index file. The copy is then skipped,
    // and git reads a missing index as an empty one.
    if (std::filesystem::exists(m_git_dir / "index", error) &&
        !std::filesystem::copy_file(m_git_dir / "index", copy, error)) {
        return std::unexpected(GitCoreError::io(error));
    }
    std::filesystem::permissions(
        copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    command::RunOptions options(command::Initiator::automatic);
    options.working_directory = m_root_path;
    options.arguments = {"lfs", "status", "--porcelain"};
    options.read_only = true;
    options.environment = {{"GIT_INDEX_FILE", copy.string()}};
    // With a split index, git could write a shared index file into the repository's own git
    // directory, even though the index in use is the private copy.
    options.configuration = {{"core.splitIndex", "false"}};
    auto listed = m_runner.run_configured_request(std::move(options));
    if (!listed) {
        return std::unexpected(std::move(listed.error()));
    }
    // The lines are views into listed, which must stay alive during the loop. For "a\nb" the first
    // pass takes a and leaves b; the second finds no newline, takes the rest and ends the loop.
    // Lines that do not parse as a file are skipped.
    std::string_view rest = listed->stdout_bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (auto file = parse_lfs_status_line(line)) {
            status.files.push_back(std::move(*file));
        }
    }
    return status;
}

Result<LfsStatus> Repository::run_lfs_action(std::uint64_t operation_id, LfsAction action) {
    // Prune has no kind of its own and runs as a fetch.
    const sync::SyncOperationKind kind =
        action == LfsAction::pull ? sync::SyncOperationKind::pull : sync::SyncOperationKind::fetch;
    // The lambda is called at once so that each early return inside it still reaches
    // finish_sync_operation below, which would be skipped if these were returns of the method
    // itself.
    auto result = [&]() -> Result<LfsStatus> {
        auto capability = lfs_capability();
        if (!capability) {
            return std::unexpected(std::move(capability.error()));
        }
        if (!capability->available) {
            return std::unexpected(GitCoreError::InvalidOperation{
                "Git LFS is not installed or is not available to this Git executable"});
        }
        const char* verb = action == LfsAction::fetch  ? "fetch"
                           : action == LfsAction::pull ? "pull"
                                                       : "prune";
        // LFS downloads under the operation, so that it can be cancelled, but no view shows its
        // credential questions: refused, they fail the action at once instead of leaving it
        // waiting for an answer that cannot come.
        if (auto ran = perform_sync_command(operation_id, kind, {"lfs", verb}, std::nullopt, false);
            !ran) {
            return std::unexpected(std::move(ran.error()));
        }
        // Taken only after the LFS command has ended, so this guard is not held during a long
        // download, only while the status is read.
        const RepositoryWriteGuard guard = lock_for_write();
        return lfs_status();
    }();
    finish_sync_operation(*this, operation_id, result);
    return result;
}

}  // namespace corvane::core::repository
