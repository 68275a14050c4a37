/*
 * Passes the application's calls on remotes, and its synchronisation with them, to the repository
 * behind the session. begin_sync hands out an id, and the calls that run, watch or cancel a
 * synchronisation take such an id, so it comes first. Questions from Git's askpass mechanism are
 * polled with askpass_requests and answered one at a time through respond_askpass, under the same
 * operation_id. The id, the URLs and the other texts are not checked on this side.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/core_generated.h"
#include "interface/git_error.h"
#include "interface/objects.h"
#include "interface/records_from_core.h"
#include "interface/records_from_core_remote.h"

namespace corvane::core::interface::operations::repository_session {

std::expected<std::vector<RemoteInfo>, GitError> remotes(RepositorySession& self) {
    return answer(self.repository().remotes());
}

std::expected<RemoteInfo, GitError> create_remote(RepositorySession& self,
                                                  RemoteCreateOptions options) {
    return answer(self.repository().create_remote(to_core(options)));
}

// The two expected URLs state what the caller believes the remote has now. They stand between the
// current name and the new one, and since all four are texts, a wrong order would still compile.
std::expected<RemoteInfo, GitError> rename_remote(RepositorySession& self, std::string name,
                                                  std::string expected_fetch_url,
                                                  std::string expected_push_url,
                                                  std::string new_name) {
    return answer(
        self.repository().rename_remote(name, expected_fetch_url, expected_push_url, new_name));
}

std::expected<void, GitError> delete_remote(RepositorySession& self, std::string name,
                                            std::string expected_fetch_url,
                                            std::string expected_push_url) {
    return answer(self.repository().delete_remote(name, expected_fetch_url, expected_push_url));
}

std::expected<RemoteInfo, GitError> set_remote_fetch_url(RepositorySession& self, std::string name,
                                                         std::string expected_fetch_url,
                                                         std::string expected_push_url,
                                                         std::string new_url) {
    return answer(self.repository().set_remote_fetch_url(name, expected_fetch_url,
                                                         expected_push_url, new_url));
}

// new_url is optional here, unlike in set_remote_fetch_url, where a URL has to be given.
std::expected<RemoteInfo, GitError> set_remote_push_url(RepositorySession& self, std::string name,
                                                        std::string expected_fetch_url,
                                                        std::string expected_push_url,
                                                        std::optional<std::string> new_url) {
    // An absent new_url arrives as nullopt and an empty one as an empty view, so the two requests
    // stay distinct for the core.
    return answer(self.repository().set_remote_push_url(name, expected_fetch_url, expected_push_url,
                                                        borrowed(new_url)));
}

std::expected<SyncConfiguration, GitError> sync_configuration(RepositorySession& self) {
    return answer(self.repository().sync_configuration());
}

std::expected<void, GitError> configure_askpass_helper(RepositorySession& self, std::string path) {
    return answer(self.repository().configure_askpass_helper(path));
}

// The id is a plain number that needs no conversion into a record, so the result is unwrapped by
// hand; the answer template would call from_core on the value.
std::expected<std::uint64_t, GitError> begin_sync(RepositorySession& self, SyncOperationKind kind) {
    auto id = self.repository().begin_sync(to_core(kind));
    if (!id) {
        return std::unexpected(git_error_from(id.error()));
    }
    return *id;
}

// The kind of synchronisation was given to begin_sync and is not repeated here, so operation_id is
// what links this call to it.
std::expected<void, GitError> fetch(RepositorySession& self, std::uint64_t operation_id,
                                    FetchOptions options) {
    return answer(self.repository().fetch(operation_id, to_core(options)));
}

std::expected<void, GitError> pull(RepositorySession& self, std::uint64_t operation_id,
                                   PullOptions options) {
    return answer(self.repository().pull(operation_id, to_core(options)));
}

std::expected<void, GitError> push(RepositorySession& self, std::uint64_t operation_id,
                                   PushOptions options) {
    return answer(self.repository().push(operation_id, to_core(options)));
}

std::expected<void, GitError> fast_forward_branch(RepositorySession& self,
                                                  std::uint64_t operation_id, std::string name,
                                                  std::string expected_oid) {
    return answer(self.repository().fast_forward_branch(operation_id, name, expected_oid));
}

std::expected<SyncProgress, GitError> sync_progress(RepositorySession& self,
                                                    std::uint64_t operation_id) {
    return answer(self.repository().sync_progress(operation_id));
}

// The answer is a bare bool with no GitError beside it, so a caller cannot learn from it why a
// cancel had no effect.
bool cancel_sync(RepositorySession& self, std::uint64_t operation_id) {
    return self.repository().cancel_sync(operation_id);
}

std::expected<std::vector<AskPassRequest>, GitError> askpass_requests(RepositorySession& self,
                                                                      std::uint64_t operation_id) {
    // There is no error branch here: the requests go straight to from_core, and the converted list
    // becomes the value of the expected. An empty list is therefore a success too.
    return from_core(self.repository().askpass_requests(operation_id));
}

// request_id picks out one of the questions listed by askpass_requests. The response is taken by
// const reference, where the other texts here come by value, so this function makes no copy of its
// own of it.
std::expected<void, GitError> respond_askpass(RepositorySession& self, std::uint64_t operation_id,
                                              std::string request_id, const std::string& response) {
    return answer(self.repository().respond_askpass(operation_id, request_id, response));
}

}  // namespace corvane::core::interface::operations::repository_session
