#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/askpass.h"
#include "git/command.h"
#include "git/command_log.h"
#include "repository/clone_branch_query.h"
#include "repository/operation_frame.h"
#include "repository/repository.h"
#include "repository/sync.h"

namespace corvane::core::bootstrap {

// The progress record of a bootstrapper's current or last clone. Its owner keeps it behind a
// mutex; every function below expects that mutex to be held.
struct CloneProgressState {
    std::string command;
    std::string phase;
    command_log::BoundedOutputCapture output;
    std::string pending_line;
    std::uint64_t operation_id = 0;
    std::optional<std::uint8_t> percent;
    bool cancel_requested = false;
    sync::SyncOperationStatus status = sync::SyncOperationStatus::idle;
};

struct CloneProgress {
    std::uint64_t operation_id = 0;
    sync::SyncOperationStatus status = sync::SyncOperationStatus::idle;
    std::string command;
    std::string phase;
    std::optional<std::uint8_t> percent;
    std::string output;
    std::uint64_t output_bytes = 0;
    bool operator==(const CloneProgress&) const = default;
};

// Handles the pending line of a clone record as sync::parse_progress_percent does.
void parse_progress_line(CloneProgressState& state);

CloneProgress progress_snapshot(const CloneProgressState& state);

struct CloneOptions {
    std::string source_url;
    std::string destination_path;
    std::optional<std::string> branch;
    std::optional<std::uint32_t> depth;
    bool recurse_submodules = false;
    bool operator==(const CloneOptions&) const = default;
};

// Works before a repository is open: clones (a long operation with an id, progress, askpass
// prompts and cancellation, one at a time) and initializes repositories, and lists a remote's
// branches for the clone form. Every method may be called from any thread.
class RepositoryBootstrapper {
  public:
    explicit RepositoryBootstrapper(command::GitCommandRunner runner);
    // With a configured git executable, or the default git without one.
    static Result<std::shared_ptr<RepositoryBootstrapper>> create(
        std::optional<std::string> git_executable);

    RepositoryBootstrapper(const RepositoryBootstrapper&) = delete;
    RepositoryBootstrapper& operator=(const RepositoryBootstrapper&) = delete;

    Result<std::uint64_t> begin_clone();
    // Blocks until git ends and the new repository is opened.
    Result<repository::RepositoryInfo> clone_repository(std::uint64_t operation_id,
                                                        const CloneOptions& options);
    bool cancel_clone(std::uint64_t operation_id);
    Result<CloneProgress> clone_progress(std::uint64_t operation_id);

    Result<repository::RepositoryInfo> initialize_repository(std::string_view path,
                                                             std::string_view initial_branch);

    Result<std::shared_ptr<CloneBranchQuery>> prepare_clone_branches(
        std::string_view source_url) const;

    std::vector<askpass::AskPassRequest> askpass_requests(std::uint64_t operation_id);
    Result<void> respond_askpass(std::uint64_t operation_id, std::string_view request_id,
                                 std::string_view response);
    Result<void> configure_askpass_helper(std::string_view path);

    // The runs of the bootstrapper's own runner, newest first.
    std::vector<command_log::StoredGitCommandLogEntry> command_log() const;

    const command::GitCommandRunner& runner() const { return m_runner; }

  private:
    Result<repository::RepositoryInfo> run_clone(std::uint64_t operation_id,
                                                 const CloneOptions& options);

    command::GitCommandRunner m_runner;
    // Shared with the reader threads of the clone's git child.
    std::shared_ptr<repository::Guarded<CloneProgressState>> m_progress;
    command::RunningProcessSlot m_clone_cancellation;
    operation_frame::AskPassChannel m_askpass;
    std::atomic<std::uint64_t> m_next_operation_id{0};
};

// Refuses an empty name, one with surrounding white space and one git's check-ref-format
// refuses as a branch name.
Result<void> validate_branch_name(const command::GitCommandRunner& runner,
                                  const std::filesystem::path& working_directory,
                                  std::string_view name);

// The existing folder a new repository at `destination` (absolute) is made in.
Result<std::filesystem::path> destination_parent(const std::filesystem::path& destination);

}  // namespace corvane::core::bootstrap
