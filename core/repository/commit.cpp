/*
 * Turns the live record of a commit run into a comparable value, with the output redacted and
 * output_bytes taken from the capture's own total.
 */
#include "repository/commit.h"

namespace corvane::core::commit {

CommitProgress progress_snapshot(const CommitProgressState& state) {
    return CommitProgress{
        .command = state.command,
        .output = command_log::redact_output_text(state.output),
        .operation_id = state.operation_id,
        .output_bytes = state.output.total(),
        .status = state.status,
    };
}

}  // namespace corvane::core::commit
