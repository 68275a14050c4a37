/*
 * Forwards each call to the core bootstrapper held by the interface object, converting options on
 * the way in and results and errors on the way out. A clone is tied together by its operation id:
 * begin_clone hands it out, and the clone itself, its progress, its cancellation and its askpass
 * exchange are all addressed by it. No state is kept here, and ids and paths are passed on
 * unchecked.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interface/core_generated.h"
#include "interface/git_error.h"
#include "interface/log_entries.h"
#include "interface/objects.h"
#include "interface/records_from_core.h"

namespace corvane::core::interface::operations::repository_bootstrapper {

namespace {

// T appears only in the return type, so each caller has to name it; the unexpected value then
// converts to that function's own result type.
template <class T>
std::expected<T, GitError> failed(const GitCoreError& error) {
    return std::unexpected(git_error_from(error));
}

}  // namespace

// The core object is moved out of the result into a heap object that the caller owns. An absent
// executable is passed on as absent.
std::expected<std::unique_ptr<RepositoryBootstrapper>, GitError> new_(
    std::optional<std::string> git_executable) {
    auto created = bootstrap::RepositoryBootstrapper::create(std::move(git_executable));
    if (!created) {
        return failed<std::unique_ptr<RepositoryBootstrapper>>(created.error());
    }
    return std::make_unique<RepositoryBootstrapper>(std::move(*created));
}

std::expected<std::vector<AskPassRequest>, GitError> askpass_requests(RepositoryBootstrapper& self,
                                                                      std::uint64_t operation_id) {
    std::vector<AskPassRequest> requests;
    // The core call gives a plain list with no error to convert, so this function has no failure
    // branch of its own.
    for (const auto& request : self.bootstrapper().askpass_requests(operation_id)) {
        requests.push_back(from_core(request));
    }
    return requests;
}

std::expected<std::uint64_t, GitError> begin_clone(RepositoryBootstrapper& self) {
    auto id = self.bootstrapper().begin_clone();
    if (!id) {
        return failed<std::uint64_t>(id.error());
    }
    return *id;
}

bool cancel_clone(RepositoryBootstrapper& self, std::uint64_t operation_id) {
    return self.bootstrapper().cancel_clone(operation_id);
}

// The result is a converted value, not a live view; a caller that follows a clone has to ask
// again.
std::expected<CloneProgress, GitError> clone_progress(RepositoryBootstrapper& self,
                                                      std::uint64_t operation_id) {
    auto progress = self.bootstrapper().clone_progress(operation_id);
    if (!progress) {
        return failed<CloneProgress>(progress.error());
    }
    return from_core(*progress);
}

std::expected<RepositoryInfo, GitError> clone_repository(RepositoryBootstrapper& self,
                                                         std::uint64_t operation_id,
                                                         CloneOptions options) {
    // The call returns with the outcome of the clone, so progress, cancellation and askpass
    // answers for the same id have to come from another thread while it runs.
    auto info = self.bootstrapper().clone_repository(operation_id, to_core(options));
    if (!info) {
        return failed<RepositoryInfo>(info.error());
    }
    return from_core(*info);
}

std::vector<GitCommandLogEntry> command_log(RepositoryBootstrapper& self) {
    return log_entries(self.bootstrapper().command_log());
}

std::expected<void, GitError> configure_askpass_helper(RepositoryBootstrapper& self,
                                                       std::string path) {
    auto configured = self.bootstrapper().configure_askpass_helper(path);
    if (!configured) {
        return failed<void>(configured.error());
    }
    return {};
}

// An answer is matched by both ids, the operation and the request within it. The response is
// passed on by reference, without a copy made here.
std::expected<void, GitError> respond_askpass(RepositoryBootstrapper& self,
                                              std::uint64_t operation_id, std::string request_id,
                                              const std::string& response) {
    auto answered = self.bootstrapper().respond_askpass(operation_id, request_id, response);
    if (!answered) {
        return failed<void>(answered.error());
    }
    return {};
}

// There is no operation id, so the functions for progress and cancellation do not apply to this
// call.
std::expected<RepositoryInfo, GitError> initialize_repository(RepositoryBootstrapper& self,
                                                              std::string path,
                                                              std::string initial_branch) {
    auto info = self.bootstrapper().initialize_repository(path, initial_branch);
    if (!info) {
        return failed<RepositoryInfo>(info.error());
    }
    return from_core(*info);
}

}  // namespace corvane::core::interface::operations::repository_bootstrapper
