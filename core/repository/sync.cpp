/*
 * Turns git's progress output into a status record and builds the argument lists for fetch, pull
 * and push. A run begins with start_progress, which puts the operation's id in the record.
 * Completed lines then arrive through parse_progress_percent, and finish_progress settles the
 * status for that same id. In between, progress_snapshot gives readers a copy of their own. The
 * argument builders touch no record: they check a request and return the words for git.
 */
#include "repository/sync.h"

#include <cstddef>
#include <utility>

#include "base/text.h"
#include "history/history.h"
#include "repository/operation_frame.h"

namespace corvane::core::sync {

namespace {

bool is_ascii_digit(char byte) {
    return byte >= '0' && byte <= '9';
}

}  // namespace

// "remote: Counting objects:  42% (5/12)" loses its prefix, the digits before the first percent
// sign give 42, and the text before them without its colon gives "Counting objects". A line that
// lacks the sign, the digits or the phase yields nothing, so the caller keeps its earlier values.
std::optional<ProgressLine> parse_progress_text(std::string_view line) {
    const std::string decoded = text::decode_lossy(line);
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
    std::size_t digits_start = percent_sign;
    while (digits_start > 0 && is_ascii_digit(rest[digits_start - 1])) {
        --digits_start;
    }
    if (digits_start == percent_sign) {
        return std::nullopt;
    }
    // Testing the limit after each digit keeps a long run of digits from overflowing: the value is
    // at most 100 before it is multiplied, so it never passes 1009. The limit also lets the result
    // fit the 8-bit percent.
    unsigned value = 0;
    for (std::size_t i = digits_start; i < percent_sign; ++i) {
        value = value * 10 + static_cast<unsigned>(rest[i] - '0');
        if (value > 100) {
            return std::nullopt;
        }
    }
    std::string_view phase = text::trim_whitespace(rest.substr(0, digits_start));
    while (phase.ends_with(':')) {
        phase.remove_suffix(1);
    }
    phase = text::trim_whitespace(phase);
    if (phase.empty()) {
        return std::nullopt;
    }
    return ProgressLine{std::string(phase), static_cast<std::uint8_t>(value)};
}

// CR and LF each end a segment, so a CRLF pair leaves an empty one that is dropped as blank. Kept
// segments are joined by a single line feed, with none at the end; a message of progress alone
// gives an empty string.
std::string without_progress_lines(std::string_view message) {
    std::string kept;
    bool cut = false;
    while (!message.empty()) {
        const std::size_t end = message.find_first_of("\r\n");
        const std::string_view segment = message.substr(0, end);
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
        // The bounded capture's omission marker is followed by the rest of a cut line.
        const bool after_cut = std::exchange(cut, false);
        if (segment.starts_with("... ") && segment.ends_with(" bytes omitted ...")) {
            cut = true;
            continue;
        }
        // Decoding serves the tests only: a kept segment is appended with its original bytes.
        if (after_cut || text::trim_whitespace(text::decode_lossy(segment)).empty() ||
            parse_progress_text(segment)) {
            continue;
        }
        if (!kept.empty()) {
            kept.push_back('\n');
        }
        kept.append(segment);
    }
    return kept;
}

void start_progress(SyncProgressState& state, std::uint64_t id, SyncOperationKind kind) {
    operation_frame::start_record(state, id);
    state.kind = kind;
}

// Has the signature that append_progress_output expects of its line handler for this state type.
void parse_progress_percent(SyncProgressState& state) {
    apply_pending_progress_line(state);
}

// An id other than the record's changes nothing, so a late finish cannot settle a newer run. A
// last line without a line end is still applied first, then success sets the percent to 100.
void finish_progress(SyncProgressState& state, std::uint64_t id, bool succeeded) {
    finish_progress_record(state, id, succeeded);
}

// The output text is redacted here, while the byte count comes from the capture and not from the
// length of that text.
SyncProgress progress_snapshot(const SyncProgressState& state) {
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

namespace corvane::core::sync {

Result<std::vector<std::string>> fetch_arguments(const FetchOptions& options) {
    if (options.remote && options.all_remotes) {
        return std::unexpected(
            GitCoreError::InvalidSync{"fetch cannot combine a selected remote with all remotes"});
    }
    if (!options.remote && !options.all_remotes) {
        return std::unexpected(
            GitCoreError::InvalidSync{"fetch requires a remote unless all remotes is selected"});
    }
    std::vector<std::string> arguments{"fetch", "--progress"};
    if (options.all_remotes) {
        arguments.emplace_back("--all");
    }
    if (options.prune) {
        arguments.emplace_back("--prune");
    }
    if (options.tags) {
        arguments.emplace_back("--tags");
    }
    if (options.remote) {
        arguments.emplace_back("--");
        arguments.push_back(*options.remote);
    }
    return arguments;
}

std::vector<std::string> pull_arguments(const PullOptions& options) {
    // For a merge, "--no-rebase" is passed explicitly because a pull.rebase setting could
    // otherwise turn it into a rebase.
    return {"pull",
            "--progress",
            options.strategy == PullStrategy::rebase ? "--rebase" : "--no-rebase",
            "--",
            options.remote,
            options.branch};
}

Result<std::vector<std::string>> push_arguments(const PushOptions& options) {
    // Full ref names on both sides keep a tag of the same name from being meant: "topic" to "main"
    // becomes "refs/heads/topic:refs/heads/main".
    const std::string destination = "refs/heads/" + options.destination_branch;
    std::vector<std::string> arguments{"push", "--progress", "--recurse-submodules=check"};
    if (options.set_upstream) {
        arguments.emplace_back("--set-upstream");
    }
    if (options.push_tags) {
        arguments.emplace_back("--tags");
    }
    if (options.force_with_lease) {
        const std::string expected = options.expected_remote_oid.value_or("");
        if (options.expected_remote_oid) {
            if (auto valid = history::validate_commit_oid(expected); !valid) {
                return std::unexpected(std::move(valid.error()));
            }
        }
        // An empty expectation makes git refuse when the branch exists on the remote.
        arguments.push_back("--force-with-lease=" + destination + ":" + expected);
        arguments.emplace_back("--force-if-includes");
    }
    arguments.emplace_back("--");
    arguments.push_back(options.remote);
    arguments.push_back("refs/heads/" + options.source_branch + ":" + destination);
    return arguments;
}

}  // namespace corvane::core::sync
