#include "repository/bootstrap.h"

namespace corvane::core::bootstrap {

void parse_progress_line(CloneProgressState& state) {
    sync::apply_pending_progress_line(state);
}

CloneProgress progress_snapshot(const CloneProgressState& state) {
    return CloneProgress{
        .operation_id = state.operation_id,
        .status = state.status,
        .command = state.command,
        .phase = state.phase,
        .percent = state.percent,
        .output = command_log::redact_output_text(state.output),
        .output_bytes = state.output.total(),
    };
}

}  // namespace corvane::core::bootstrap
