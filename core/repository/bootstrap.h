#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "git/command_log.h"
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

}  // namespace corvane::core::bootstrap
