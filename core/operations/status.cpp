#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "changes/operation_state.h"
#include "changes/status.h"
#include "changes/status_index_cache.h"
#include "git/error.h"
#include "git/status_request.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

constexpr const char* status_label = "git status";

}  // namespace

std::shared_ptr<status_request::StatusRequest> Repository::register_status_request() {
    auto request =
        std::make_shared<status_request::StatusRequest>(m_runner.slow_timeout(), status_label);
    std::lock_guard lock(m_status_requests.mutex);
    m_status_requests.value.push_back(request);
    return request;
}

void Repository::release_status_request(std::shared_ptr<status_request::StatusRequest> request) {
    request.reset();
    std::lock_guard lock(m_status_requests.mutex);
    std::erase_if(m_status_requests.value, [](const auto& entry) { return entry.expired(); });
}

Result<status::StatusSnapshot> Repository::status() {
    if (m_is_bare) {
        return bare_status();
    }
    auto request = register_status_request();
    Result<command::CommandOutput> output =
        status_index_cache::load_status(m_root_path, m_git_dir, m_common_dir, m_runner, request);
    release_status_request(std::move(request));
    if (!output) {
        return std::unexpected(output.error());
    }
    Result<status::StatusSnapshot> snapshot = status::parse_status(output->stdout_bytes);
    if (snapshot) {
        snapshot->is_fsmonitor_degraded =
            error::is_fsmonitor_ipc_failure(text::decode_lossy(output->stderr_bytes));
    }
    return snapshot;
}

Result<status::StatusSnapshot> Repository::bare_status() {
    const auto read_one = [this](std::vector<std::string> arguments) -> Result<std::string> {
        auto request = register_status_request();
        Result<command::CommandOutput> output =
            m_runner.run_status_read(request, m_root_path, std::move(arguments), {0, 1});
        release_status_request(std::move(request));
        if (!output) {
            return std::unexpected(output.error());
        }
        return text::decode_lossy(text::trim_line_ends(output->stdout_bytes));
    };
    Result<std::string> branch = read_one({"symbolic-ref", "--quiet", "--short", "HEAD"});
    if (!branch) {
        return std::unexpected(branch.error());
    }
    Result<std::string> head = read_one({"rev-parse", "--verify", "--quiet", "HEAD"});
    if (!head) {
        return std::unexpected(head.error());
    }
    status::StatusSnapshot snapshot;
    snapshot.branch_name = branch->empty() ? "HEAD" : std::move(*branch);
    if (!head->empty()) {
        snapshot.head_oid = std::move(*head);
    }
    return snapshot;
}

Result<RepositoryState> Repository::status_and_operation_state() {
    Result<status::StatusSnapshot> snapshot = status();
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    std::optional<OperationState> operation = read_operation_state(m_git_dir, *snapshot);
    return RepositoryState{std::move(*snapshot), std::move(operation)};
}

Result<std::optional<OperationState>> Repository::operation_state() {
    Result<RepositoryState> state = status_and_operation_state();
    if (!state) {
        return std::unexpected(state.error());
    }
    return std::move(state->operation_state);
}

bool Repository::cancel_status() {
    bool cancelled = false;
    std::lock_guard lock(m_status_requests.mutex);
    for (const auto& entry : m_status_requests.value) {
        if (const auto request = entry.lock()) {
            cancelled = request->cancel() || cancelled;
        }
    }
    std::erase_if(m_status_requests.value, [](const auto& entry) { return entry.expired(); });
    return cancelled;
}

Result<OperationState> Repository::require_operation_kind(OperationKind expected) {
    Result<std::optional<OperationState>> state = operation_state();
    if (!state) {
        return std::unexpected(state.error());
    }
    if (!*state) {
        return std::unexpected<GitCoreError>(
            GitCoreError::InvalidOperation{"there is no in-progress operation"});
    }
    if ((*state)->kind != expected) {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{
            "the in-progress operation changed; refresh and try again"});
    }
    return std::move(**state);
}

}  // namespace corvane::core::repository
