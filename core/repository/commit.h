#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "git/command_log.h"
#include "repository/sync.h"

namespace corvane::core::commit {

// The progress record of a session's current or last commit run. Its owner keeps it behind a
// mutex; every function below expects that mutex to be held. Git's output is only captured.
struct CommitProgressState {
    std::string command;
    command_log::BoundedOutputCapture output;
    std::uint64_t operation_id = 0;
    bool cancel_requested = false;
    sync::SyncOperationStatus status = sync::SyncOperationStatus::idle;
};

struct CommitProgress {
    std::string command;
    std::string output;
    std::uint64_t operation_id = 0;
    std::uint64_t output_bytes = 0;
    sync::SyncOperationStatus status = sync::SyncOperationStatus::idle;
    bool operator==(const CommitProgress&) const = default;
};

struct CommitOptions {
    std::string message;
    bool amend = false;
    bool sign_off = false;
    bool skip_hooks = false;
    bool operator==(const CommitOptions&) const = default;
};

struct CommitConfiguration {
    std::optional<std::string> author_name;
    std::optional<std::string> author_email;
    // Empty when there is no usable template.
    std::string template_text;
    // The full message of HEAD; absent when the repository has no commit.
    std::optional<std::string> head_message;
    bool operator==(const CommitConfiguration&) const = default;
};

CommitProgress progress_snapshot(const CommitProgressState& state);

}  // namespace corvane::core::commit
