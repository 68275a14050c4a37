/*
 * Passes the application's calls that rewrite history or move HEAD to the repository behind the
 * session. Some end in plain success or a GitError. Those that start, continue, skip or abort an
 * operation, or step HEAD back and forth, also return a state, and for these answer takes
 * converted as a second argument to turn the value into its record.
 */
#include <optional>
#include <string>

#include "interface/core_generated.h"
#include "interface/objects.h"
#include "interface/records_from_core_commit.h"

namespace corvane::core::interface::operations::repository_session {

std::expected<void, GitError> cherry_pick(RepositorySession& self,
                                          HistoryCommitOperationOptions options) {
    return answer(self.repository().cherry_pick(to_core(options)));
}

std::expected<void, GitError> revert(RepositorySession& self,
                                     HistoryCommitOperationOptions options) {
    return answer(self.repository().revert(to_core(options)));
}

// oid and expected_head_oid have the same type, so swapping them compiles: the target comes first,
// and what the caller expects of HEAD and the branch follows the mode.
std::expected<void, GitError> reset(RepositorySession& self, std::string oid, ResetMode mode,
                                    std::string expected_head_oid, std::string expected_branch) {
    return answer(self.repository().reset(oid, to_core(mode), expected_head_oid, expected_branch));
}

std::expected<void, GitError> merge_into_head(RepositorySession& self, std::string revision) {
    return answer(self.repository().merge_into_head(revision));
}

std::expected<void, GitError> rebase_onto(RepositorySession& self, std::string revision) {
    return answer(self.repository().rebase_onto(revision));
}

// Three outcomes reach the caller: a GitError, a success with an OperationState, and a success
// with none. The last is not a failure.
std::expected<std::optional<OperationState>, GitError> start_interactive_rebase(
    RepositorySession& self, InteractiveRebaseOptions options) {
    return answer(self.repository().start_interactive_rebase(to_core(options)), converted);
}

// The caller names the kind of operation it means to continue, as it does for skip and abort.
std::expected<std::optional<OperationState>, GitError> continue_operation(
    RepositorySession& self, OperationKind expected_kind) {
    return answer(self.repository().continue_operation(to_core(expected_kind)), converted);
}

std::expected<std::optional<OperationState>, GitError> skip_operation(RepositorySession& self,
                                                                      OperationKind expected_kind) {
    return answer(self.repository().skip_operation(to_core(expected_kind)), converted);
}

std::expected<std::optional<OperationState>, GitError> abort_operation(
    RepositorySession& self, OperationKind expected_kind) {
    return answer(self.repository().abort_operation(to_core(expected_kind)), converted);
}

// The current commit comes first and the target second. Undoing from B to A passes B, A; redoing
// it passes A, B.
std::expected<ReflogState, GitError> undo_head(RepositorySession& self,
                                               std::string expected_current_oid,
                                               std::string target_oid) {
    return answer(self.repository().undo_head(expected_current_oid, target_oid), converted);
}

std::expected<ReflogState, GitError> redo_head(RepositorySession& self,
                                               std::string expected_current_oid,
                                               std::string target_oid) {
    return answer(self.repository().redo_head(expected_current_oid, target_oid), converted);
}

}  // namespace corvane::core::interface::operations::repository_session
