/*
 * Reads a phase name and a percentage out of a line of progress text, and keeps the record of a
 * running sync operation. start_progress wipes what an earlier operation left in the
 * SyncProgressState before marking it running; the pending line and the finish are handed on to
 * other functions; progress_snapshot builds a SyncProgress from the state with its output
 * redacted.
 */
#include "sync.h"

#include <cstddef>
#include <utility>

#include "text.h"

namespace corvane::core::sync {

namespace {

bool is_ascii_digit(char byte) {
    return byte >= '0' && byte <= '9';
}

}  // namespace

std::optional<ProgressLine> parse_progress_text(std::string_view line) {
    const std::string decoded = text::decode_lossy(line);
    // rest and phase are views into decoded, so decoded must outlive them; the result takes a
    // string of its own.
    std::string_view rest = text::trim_whitespace(decoded);
    constexpr std::string_view remote_prefix = "remote:";
    while (rest.starts_with(remote_prefix)) {
        rest.remove_prefix(remote_prefix.size());
    }
    rest = text::trim_whitespace(rest);

    const std::size_t percent_sign = rest.find('%');
    if (percent_sign == std::string_view::npos) {
        return std::nullopt;
    }
    // Walks back from the first percent sign over the digits before it: "remote: Counting objects:
    // 45% (9/20)" gives 45 and the phase "Counting objects".
    std::size_t digits_start = percent_sign;
    while (digits_start > 0 && is_ascii_digit(rest[digits_start - 1])) {
        --digits_start;
    }
    if (digits_start == percent_sign) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = digits_start; i < percent_sign; ++i) {
        value = value * 10 + static_cast<unsigned>(rest[i] - '0');
        // Tested after each digit, so value is at most 100 before the next one and a long run of
        // digits cannot overflow it.
        if (value > 100) {
            return std::nullopt;
        }
    }
    std::string_view phase = text::trim_whitespace(rest.substr(0, digits_start));
    while (phase.ends_with(':')) {
        phase.remove_suffix(1);
    }
    phase = text::trim_whitespace(phase);
    // A percentage with no words before it is not taken as progress.
    if (phase.empty()) {
        return std::nullopt;
    }
    return ProgressLine{std::string(phase), static_cast<std::uint8_t>(value)};
}

void start_progress(SyncProgressState& state, std::uint64_t id, SyncOperationKind kind) {
    state.command.clear();
    state.phase.clear();
    state.output = {};
    state.pending_line.clear();
    state.operation_id = id;
    state.percent.reset();
    state.cancel_requested = false;
    state.kind = kind;
    state.status = SyncOperationStatus::running;
}

void parse_progress_percent(SyncProgressState& state) {
    apply_pending_progress_line(state);
}

void finish_progress(SyncProgressState& state, std::uint64_t id, bool succeeded) {
    finish_progress_record(state, id, succeeded);
}

SyncProgress progress_snapshot(const SyncProgressState& state) {
    // output_bytes counts the output as the state holds it, so it need not equal the length of the
    // redacted text.
    return SyncProgress{
        .operation_id = state.operation_id,
        .kind = state.kind,
        .status = state.status,
        .command = state.command,
        .phase = state.phase,
        .percent = state.percent,
        .output = command_log::redact_output_text(state.output),
        .output_bytes = state.output.total(),
    };
}

}  // namespace corvane::core::sync
