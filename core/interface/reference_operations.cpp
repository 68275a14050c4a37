/*
 * Passes the application's branch, tag and stash calls to the repository behind the session.
 * Option records go through to_core and optional texts through borrowed; the repository then does
 * the work, and answer turns its result into a record or a GitError. Nothing is kept here between
 * calls. Text arguments arrive by value and live until the function returns, which is what lets
 * borrowed hand on views of them.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/core_generated.h"
#include "interface/objects.h"
#include "interface/records_from_core.h"
#include "interface/records_from_core_remote.h"

namespace corvane::core::interface::operations::repository_session {

// The record type is not spelled out for answer: it is deduced from what from_core returns for the
// core's list, so a changed record shows up as a compile error here.
std::expected<std::vector<BranchInfo>, GitError> local_branches(RepositorySession& self) {
    return answer(self.repository().local_branches());
}

std::expected<std::vector<RemoteBranchInfo>, GitError> remote_branches(RepositorySession& self) {
    return answer(self.repository().remote_branches());
}

// An absent start_point reaches the core as nullopt, while an empty text reaches it as a view of
// length 0, so the core can tell the two apart.
std::expected<void, GitError> create_branch(RepositorySession& self, std::string name,
                                            std::optional<std::string> start_point, bool checkout,
                                            bool track) {
    // The view points into start_point, this function's own copy: "main" goes on as four borrowed
    // characters. checkout and track are both bool, so swapping them would still compile.
    return answer(self.repository().create_branch_with_tracking(name, borrowed(start_point),
                                                                checkout, track));
}

std::expected<void, GitError> rename_branch(RepositorySession& self, std::string old_name,
                                            std::string new_name) {
    return answer(self.repository().rename_branch(old_name, new_name));
}

std::expected<void, GitError> delete_branch(RepositorySession& self, std::string name, bool force) {
    return answer(self.repository().delete_branch(name, force));
}

// name, expected_oid and remote share one type, so the compiler cannot catch a wrong order; it has
// to match the core's parameters.
std::expected<void, GitError> delete_remote_branch(RepositorySession& self,
                                                   std::uint64_t operation_id, std::string name,
                                                   std::string expected_oid, std::string remote,
                                                   std::optional<std::string> local_branch) {
    return answer(self.repository().delete_remote_branch_guarded(operation_id, name, expected_oid,
                                                                 remote, borrowed(local_branch)));
}

// Of the three calls that switch to a branch, this one alone takes a discard flag; the two below
// take just the name.
std::expected<void, GitError> switch_branch(RepositorySession& self, std::string name,
                                            bool discard_changes) {
    return answer(self.repository().switch_branch(name, discard_changes));
}

std::expected<void, GitError> stash_and_switch_branch(RepositorySession& self, std::string name) {
    return answer(self.repository().stash_and_switch_branch(name));
}

// The whole sequence is a single core call with a single outcome, so no step of it can be issued
// or retried separately from here.
std::expected<void, GitError> auto_stash_switch_and_reapply(RepositorySession& self,
                                                            std::string name) {
    return answer(self.repository().auto_stash_switch_and_reapply(name));
}

std::expected<std::vector<TagInfo>, GitError> tags(RepositorySession& self) {
    return answer(self.repository().tags());
}

// The converted options are a temporary that lives until create_tag has returned. The created tag
// comes back as a record, not just as a success.
std::expected<TagInfo, GitError> create_tag(RepositorySession& self, TagCreateOptions options) {
    return answer(self.repository().create_tag(to_core(options)));
}

std::expected<void, GitError> delete_local_tag(RepositorySession& self, std::string name,
                                               std::string expected_oid) {
    return answer(self.repository().delete_local_tag(name, expected_oid));
}

std::expected<void, GitError> checkout_tag(RepositorySession& self, std::string name,
                                           std::string expected_oid, bool discard_changes) {
    return answer(self.repository().checkout_tag(name, expected_oid, discard_changes));
}

std::expected<void, GitError> push_tag(RepositorySession& self, std::uint64_t operation_id,
                                       std::string name, std::string expected_oid,
                                       std::string remote) {
    return answer(self.repository().push_tag(operation_id, name, expected_oid, remote));
}

// The arguments match push_tag in type and order, so calling one in place of the other compiles;
// the method name alone separates them.
std::expected<void, GitError> delete_remote_tag(RepositorySession& self, std::uint64_t operation_id,
                                                std::string name, std::string expected_oid,
                                                std::string remote) {
    return answer(self.repository().delete_remote_tag(operation_id, name, expected_oid, remote));
}

std::expected<std::vector<StashEntry>, GitError> stashes(RepositorySession& self) {
    return answer(self.repository().stashes());
}

std::expected<StashDetail, GitError> stash_detail(RepositorySession& self, std::string reference,
                                                  std::string expected_oid,
                                                  std::uint64_t max_bytes) {
    // max_bytes goes on as given; 0 has no special treatment on this side.
    return answer(self.repository().stash_detail(reference, expected_oid, max_bytes));
}

std::expected<StashEntry, GitError> create_stash(RepositorySession& self,
                                                 StashCreateOptions options) {
    return answer(self.repository().create_stash(to_core(options)));
}

// A Git stash reference such as stash@{1} is a position: it names another entry once stash@{0} is
// dropped. The expected_oid travels with it to say which commit the caller means, here and in pop,
// drop and branch_from_stash.
std::expected<void, GitError> apply_stash(RepositorySession& self, std::string reference,
                                          std::string expected_oid) {
    return answer(self.repository().apply_stash(reference, expected_oid));
}

std::expected<void, GitError> pop_stash(RepositorySession& self, std::string reference,
                                        std::string expected_oid) {
    return answer(self.repository().pop_stash(reference, expected_oid));
}

std::expected<void, GitError> drop_stash(RepositorySession& self, std::string reference,
                                         std::string expected_oid) {
    return answer(self.repository().drop_stash(reference, expected_oid));
}

// The new branch's name leads here, whereas the other stash calls begin with the reference; all
// three are texts, so the order matters.
std::expected<void, GitError> branch_from_stash(RepositorySession& self, std::string name,
                                                std::string reference, std::string expected_oid) {
    return answer(self.repository().branch_from_stash(name, reference, expected_oid));
}

}  // namespace corvane::core::interface::operations::repository_session
