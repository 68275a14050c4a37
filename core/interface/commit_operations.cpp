/*
 * Forwards the commit, conflict, external tool, index repair and fsmonitor calls of a repository
 * session to the core repository behind it. Arguments go through `to_core` where the core has its
 * own type, the core's result goes through `answer`, and `converted` is passed along where the
 * success value must also become an interface type. Failures come back as a GitError inside the
 * result, while the two cancel calls return a plain bool. No function here keeps state: whatever
 * links one call to the next, such as an operation id, travels in the arguments or lives behind
 * the session.
 */
#include <cstdint>
#include <optional>
#include <string>

#include "interface/core_generated.h"
#include "interface/objects.h"
#include "interface/records_from_core_commit.h"
#include "operations/conflict_checks.h"

namespace corvane::core::interface::operations::repository_session {

// The success value is already a plain string, so `answer` gets no converter.
std::expected<std::string, GitError> commit(RepositorySession& self, std::string message) {
    return answer(self.repository().commit(message));
}

std::expected<std::uint64_t, GitError> begin_commit(RepositorySession& self) {
    return answer(self.repository().begin_commit());
}

// `operation_id` is passed on as it came, with no check at this layer.
std::expected<std::string, GitError> commit_with_progress(RepositorySession& self,
                                                          std::uint64_t operation_id,
                                                          std::string message) {
    return answer(self.repository().commit_with_progress(operation_id, message));
}

std::expected<std::string, GitError> commit_with_options_progress(RepositorySession& self,
                                                                  std::uint64_t operation_id,
                                                                  CommitOptions options) {
    return answer(self.repository().commit_with_options_progress(operation_id, to_core(options)));
}

std::expected<CommitProgress, GitError> commit_progress(RepositorySession& self,
                                                        std::uint64_t operation_id) {
    return answer(self.repository().commit_progress(operation_id), converted);
}

// There is no error channel here: the repository's bool is returned untouched, so a false carries
// no reason.
bool cancel_commit(RepositorySession& self, std::uint64_t operation_id) {
    return self.repository().cancel_commit(operation_id);
}

std::expected<CommitConfiguration, GitError> commit_configuration(RepositorySession& self) {
    return answer(self.repository().commit_configuration(), converted);
}

// Both arguments are strings, so swapping them would still compile: the name goes first, then the
// email.
std::expected<CommitConfiguration, GitError> set_commit_identity(RepositorySession& self,
                                                                 std::string name,
                                                                 std::string email) {
    return answer(self.repository().set_commit_identity(name, email), converted);
}

std::expected<ConflictDocument, GitError> conflict_document(RepositorySession& self,
                                                            OperationKind expected_kind,
                                                            std::string path) {
    return answer(self.repository().conflict_document(to_core(expected_kind), path), converted);
}

// An absent `expected_working_file_hash` reaches the repository as an empty optional, not as an
// empty string, so the two cases stay distinct.
std::expected<OperationState, GitError> resolve_conflict(
    RepositorySession& self, OperationKind expected_kind, std::string path,
    ConflictResolution resolution, std::optional<std::string> expected_working_file_hash) {
    return answer(
        self.repository().resolve_conflict(to_core(expected_kind), path, to_core(resolution),
                                           expected_working_file_hash),
        converted);
}

// Asks a free function that is handed the repository, not a repository method. False is an answer
// of the check; a check that fails comes back as a GitError instead.
std::expected<bool, GitError> conflict_file_is_as_written(RepositorySession& self,
                                                          std::string path) {
    return answer(conflict_checks::is_as_written(self.repository(), path));
}

std::expected<bool, GitError> conflict_markers_remain(RepositorySession& self, std::string path) {
    return answer(conflict_checks::markers_remain(self.repository(), path));
}

// `expected_result` and `result` have the same type and must keep this order: the compiler would
// not notice a swap.
std::expected<OperationState, GitError> save_conflict_result(RepositorySession& self,
                                                             OperationKind expected_kind,
                                                             std::string path,
                                                             std::string expected_result,
                                                             std::string result) {
    return answer(self.repository().save_conflict_result(to_core(expected_kind), path,
                                                         expected_result, result),
                  converted);
}

std::expected<void, GitError> launch_external_tool(RepositorySession& self,
                                                   ExternalToolOptions options) {
    return answer(self.repository().launch_external_tool(to_core(options)));
}

std::expected<ExternalToolChoice, GitError> external_tool_choice(RepositorySession& self,
                                                                 ExternalToolOptions options) {
    return answer(self.repository().external_tool_choice(to_core(options)), converted);
}

bool cancel_external_tool(RepositorySession& self) {
    return self.repository().cancel_external_tool();
}

std::expected<IndexRepairReport, GitError> repair_index(RepositorySession& self) {
    // Converted first, so that the code and message examined below are already those of the
    // interface's GitError.
    auto repaired = answer(self.repository().repair_index(), converted);
    // The repair never removes a lock it did not make, so "use Repair Index" would lead the
    // user back here: the way out of a stale lock is the lock file itself.
    if (!repaired && repaired.error().code == GitErrorCode::IndexLocked) {
        // Only the text is replaced. The code stays IndexLocked, so callers that branch on it
        // still work, and other errors pass through unchanged. With a git directory of
        // /work/app/.git the user is told to delete /work/app/.git/index.lock.
        repaired.error().message =
            "The Git index is locked by another process. If no other Git tool is running, "
            "delete " +
            (self.repository().git_dir() / "index.lock").string() + " and use Repair Index again.";
    }
    return repaired;
}

std::expected<FsmonitorRestartReport, GitError> restart_fsmonitor(RepositorySession& self) {
    return answer(self.repository().restart_fsmonitor(), converted);
}

}  // namespace corvane::core::interface::operations::repository_session
