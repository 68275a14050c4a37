#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/command_log.h"
#include "git/error.h"
#include "repository/refs.h"

namespace corvane::core::sync {

enum class SyncOperationKind : std::uint8_t { fetch, pull, push };

enum class SyncOperationStatus : std::uint8_t { idle, running, succeeded, failed, cancelled };

// The progress record of a session's current or last fetch, pull or push. Its owner keeps it
// behind a mutex; every function below expects that mutex to be held.
struct SyncProgressState {
    std::string command;
    std::string phase;
    command_log::BoundedOutputCapture output;
    std::string pending_line;
    std::uint64_t operation_id = 0;
    std::optional<std::uint8_t> percent;
    bool cancel_requested = false;
    std::optional<SyncOperationKind> kind;
    SyncOperationStatus status = SyncOperationStatus::idle;
};

struct SyncProgress {
    std::uint64_t operation_id = 0;
    std::optional<SyncOperationKind> kind;
    SyncOperationStatus status = SyncOperationStatus::idle;
    std::string command;
    std::string phase;
    std::optional<std::uint8_t> percent;
    std::string output;
    std::uint64_t output_bytes = 0;
    bool operator==(const SyncProgress&) const = default;
};

// A progress line of git ("Receiving objects:  45% (450/1000)") read as phase and percent.
struct ProgressLine {
    std::string phase;
    std::uint8_t percent = 0;
    bool operator==(const ProgressLine&) const = default;
};

// Longer pending lines are handled at the end of the chunk that made them longer.
inline constexpr std::size_t PENDING_LINE_LIMIT = 4096;

std::optional<ProgressLine> parse_progress_text(std::string_view line);

void start_progress(SyncProgressState& state, std::uint64_t id, SyncOperationKind kind);

// A failure text of a progress run without its progress: every segment ended by a carriage
// return or a line feed that is a progress line ("Receiving objects:  42% (…)") or blank is
// dropped, so that git's fatal:, error:, hint: and remote: lines are what remains.
std::string without_progress_lines(std::string_view message);

// Handles the pending line: a line with a phase and a percent replaces both.
void parse_progress_percent(SyncProgressState& state);

void finish_progress(SyncProgressState& state, std::uint64_t id, bool succeeded);

SyncProgress progress_snapshot(const SyncProgressState& state);

// Feeds one chunk of git's output into a sync or clone progress record: the chunk is kept in the
// bounded output, and every line ended by LF or CR goes to `line_handler`.
template <class State>
void append_progress_output(State& state, std::string_view chunk, void (*line_handler)(State&)) {
    state.output.push(chunk);
    for (const char byte : chunk) {
        if (byte == '\n' || byte == '\r') {
            line_handler(state);
        } else {
            state.pending_line.push_back(byte);
        }
    }
    if (state.pending_line.size() > PENDING_LINE_LIMIT) {
        line_handler(state);
    }
}

// The line handling shared by sync and clone records.
template <class State>
void apply_pending_progress_line(State& state) {
    if (state.pending_line.empty()) {
        return;
    }
    if (auto line = parse_progress_text(state.pending_line)) {
        state.phase = std::move(line->phase);
        state.percent = line->percent;
    }
    state.pending_line.clear();
}

// The finishing rule shared by sync and clone records. A git run that ended successfully counts
// as succeeded even when a cancel request arrived too late to stop it.
template <class State>
void finish_progress_record(State& state, std::uint64_t id, bool succeeded) {
    if (id != state.operation_id) {
        return;
    }
    apply_pending_progress_line(state);
    if (succeeded) {
        state.status = SyncOperationStatus::succeeded;
        state.percent = 100;
    } else if (state.cancel_requested) {
        state.status = SyncOperationStatus::cancelled;
    } else {
        state.status = SyncOperationStatus::failed;
    }
}

// The network commands' requests and the arguments git runs them with.

enum class PullStrategy : std::uint8_t { merge, rebase, fast_forward_only };

struct FetchOptions {
    std::optional<std::string> remote;
    bool all_remotes = false;
    bool prune = false;
    bool tags = false;
    bool operator==(const FetchOptions&) const = default;
};

struct PullOptions {
    std::string remote;
    // The branch on the remote.
    std::string branch;
    PullStrategy strategy = PullStrategy::merge;
    bool operator==(const PullOptions&) const = default;
};

struct PushOptions {
    std::string remote;
    std::string source_branch;
    std::string destination_branch;
    bool set_upstream = false;
    bool push_tags = false;
    bool force_with_lease = false;
    // The commit the user saw the remote branch at, absent when they saw no such branch. The
    // lease names it: a fetch in between moves the remote-tracking branch, and a lease taken
    // from there would let git overwrite commits the user never saw.
    std::optional<std::string> expected_remote_oid;
    bool operator==(const PushOptions&) const = default;
};

// What the sync dialog is prefilled with.
struct SyncConfiguration {
    std::vector<refs::RemoteInfo> remotes;
    // Git's bytes ("HEAD" when HEAD is detached), which go back to git in the branch's keys.
    std::string current_branch;
    std::optional<std::string> upstream_remote;
    // The upstream's branch on its remote, as git's bytes.
    std::optional<std::string> upstream_branch;
    PullStrategy default_pull_strategy = PullStrategy::merge;
    // A .gitmodules file declares submodules, whose commits a push checks.
    bool has_submodules = false;
    bool operator==(const SyncConfiguration&) const = default;
};

// Refuses a request that names both one remote and all remotes, or neither.
Result<std::vector<std::string>> fetch_arguments(const FetchOptions& options);

// A merge or rebase pull; a fast-forward-only pull runs no pull command.
std::vector<std::string> pull_arguments(const PullOptions& options);

// Refuses a malformed expected object id of a lease.
Result<std::vector<std::string>> push_arguments(const PushOptions& options);

}  // namespace corvane::core::sync
