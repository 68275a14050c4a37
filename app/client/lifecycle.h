#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bindings/app_generated.h"

namespace corvane::client {

struct OpenRepositoryResult {
    bindings::RepositoryInfo info;
    bindings::StatusSnapshot snapshot;
    std::optional<bindings::OperationState> operationState;
};

struct RepositoryRefreshResult {
    bindings::StatusSnapshot snapshot;
    std::optional<bindings::OperationState> operationState;
};

// The client's own error: an operation that needs the open repository found none (an open still
// in progress counts as none).
struct GitClientStateError : std::exception {
    enum class Case { repositoryNotOpen };
    Case value = Case::repositoryNotOpen;
    const char* what() const noexcept override { return "No repository is open."; }
};

// The blocking steps through which a client inspects its git, opens a repository and reads its
// state; the client runs each on the right pool. Tests may pass others to force an order of
// events. An absent executable selects the core's default git.
struct GitClientLifecycleOperations {
    std::function<bindings::GitRuntimeInfo(const std::optional<std::string>& gitExecutable)>
        inspectRuntime;
    std::function<std::shared_ptr<bindings::RepositorySession>(
        const std::string& path, const std::optional<std::string>& gitExecutable)>
        openRepository;
    // Reads the state with the state read begun on the session as `stateRead`, which a stop
    // addressed to it ends.
    std::function<OpenRepositoryResult(bindings::RepositorySession&, std::uint64_t stateRead)>
        readState;

    static GitClientLifecycleOperations standard();
};

// The text shown to the user for any error a task caught.
QString userFacingErrorMessage(const std::exception_ptr& error);

}  // namespace corvane::client
