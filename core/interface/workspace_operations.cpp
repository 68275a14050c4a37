/*
 * Connects the interface layer to the core repository: each function takes a RepositorySession,
 * calls the core method of the matching name on self.repository() and hands back the outcome in
 * interface types. Option structs and the LFS action go through to_core on the way in, while
 * paths, URLs, flags and operation ids pass through as they are. Results come back through answer,
 * apart from the two query factories at the end, which wrap a core query in a heap object for the
 * caller to own. Nothing is stored here, so all state lives behind the session.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interface/core_generated.h"
#include "interface/objects.h"
#include "interface/records_from_core.h"
#include "interface/records_from_core_remote.h"

namespace corvane::core::interface::operations::repository_session {

std::expected<std::vector<WorktreeInfo>, GitError> worktrees(RepositorySession& self) {
    return answer(self.repository().worktrees());
}

std::expected<WorktreeInfo, GitError> create_worktree(RepositorySession& self,
                                                      WorktreeCreateOptions options) {
    // The options arrive in the interface type, which the core does not take, so to_core converts
    // them before the call.
    return answer(self.repository().create_worktree(to_core(options)));
}

std::expected<void, GitError> remove_worktree(RepositorySession& self, std::string path,
                                              std::string expected_head_oid, bool force) {
    // The expected head goes to the core untouched, as does force; neither is checked or combined
    // at this level.
    return answer(self.repository().remove_worktree(path, expected_head_oid, force));
}

std::expected<std::vector<SubmoduleInfo>, GitError> submodules(RepositorySession& self) {
    return answer(self.repository().submodules());
}

std::expected<void, GitError> add_submodule(RepositorySession& self, std::uint64_t operation_id,
                                            SubmoduleAddOptions options) {
    return answer(self.repository().add_submodule(operation_id, to_core(options)));
}

std::expected<void, GitError> initialize_submodule(RepositorySession& self, std::string path,
                                                   std::string expected_url) {
    return answer(self.repository().initialize_submodule(path, expected_url));
}

std::expected<void, GitError> update_submodule(RepositorySession& self, std::uint64_t operation_id,
                                               std::string path, std::string expected_url,
                                               bool recursive) {
    return answer(self.repository().update_submodule(operation_id, path, expected_url, recursive));
}

std::expected<void, GitError> update_submodule_remote(RepositorySession& self,
                                                      std::uint64_t operation_id, std::string path,
                                                      std::string expected_url, bool recursive) {
    return answer(
        self.repository().update_submodule_remote(operation_id, path, expected_url, recursive));
}

std::expected<void, GitError> sync_submodule(RepositorySession& self, std::string path,
                                             std::string expected_url, bool recursive) {
    return answer(self.repository().sync_submodule(path, expected_url, recursive));
}

std::expected<void, GitError> remove_submodule(RepositorySession& self, SubmoduleDetails expected) {
    // The caller passes the whole details record it expects rather than a bare path, and to_core
    // turns it into the core's form.
    return answer(self.repository().remove_submodule(to_core(expected)));
}

std::expected<LfsStatus, GitError> lfs_status(RepositorySession& self) {
    return answer(self.repository().lfs_status());
}

std::expected<LfsStatus, GitError> run_lfs_action(RepositorySession& self,
                                                  std::uint64_t operation_id, LfsAction action) {
    return answer(self.repository().run_lfs_action(operation_id, to_core(action)));
}

std::unique_ptr<SubmoduleQuery> submodule_list_query(RepositorySession& self) {
    // Creating this query yields no error to convert, so the pointer is returned directly instead
    // of inside an expected.
    return std::make_unique<SubmoduleQuery>(self.repository().submodule_list_query());
}

std::expected<std::unique_ptr<SubmoduleQuery>, GitError> submodule_query(RepositorySession& self,
                                                                         std::string path,
                                                                         std::string expected_url) {
    // Unlike submodule_list_query, this can fail before a query exists, so the result is tested
    // before it is dereferenced.
    auto query = self.repository().submodule_query(path, expected_url);
    if (!query) {
        // The error is converted by hand because the success value needs wrapping in a unique_ptr
        // as well.
        return std::unexpected(git_error_from(query.error()));
    }
    // The core query is moved out of the local result into the heap object, which the caller then
    // owns.
    return std::make_unique<SubmoduleQuery>(std::move(*query));
}

}  // namespace corvane::core::interface::operations::repository_session
