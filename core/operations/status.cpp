/*
 * Answers what state the repository is in and runs the continue, skip and abort of an operation in
 * progress. A read goes through a StatusRequest: the caller or the map of begun reads owns it,
 * while the session's list holds weak entries through which cancel_status reaches it. status()
 * reads at once; begin_state_read, state_read and cancel_state_read split the same read by an id,
 * so it can be cancelled by that id. A sequence command holds the write guard from its first check
 * to its last read, notes the state before git runs, and then judges the outcome from a fresh read
 * as well as from git's exit.
 */
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/huge_pages.h"
#include "base/text.h"
#include "changes/operation_state.h"
#include "changes/status.h"
#include "changes/status_index_cache.h"
#include "git/error.h"
#include "git/status_request.h"
#include "repository/abort_preparation.h"
#include "repository/killed_git.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

constexpr const char* status_label = "git status";

// Whether a continue, skip or abort whose git was killed reached its end once settled. An
// abort, and the skip of a single pick, are run again; a bisect is left as git left it.
bool settle_killed_sequence(Repository& session, const BeforeCommand& before, OperationKind kind,
                            SequenceAction action, const std::vector<std::string>& arguments) {
    if (kind == OperationKind::bisect) {
        return false;
    }
    // Only an abort of a merge that was already committed arrives with "reset" in front;
    // run_sequence_command then puts the first parent last, and that commit is what the settling
    // needs.
    if (arguments.front() == "reset") {
        return settle_killed_reset(session, before, arguments.back(), "--merge");
    }
    std::error_code error;
    // Without a "sequencer" folder the pick was a single one, so skipping it is settled like an
    // abort. A lookup that fails makes exists return false and therefore counts as no folder.
    if (action == SequenceAction::abort ||
        (action == SequenceAction::skip && kind != OperationKind::rebase &&
         !std::filesystem::exists(session.git_dir() / "sequencer", error))) {
        return settle_killed_abort(session, before, kind, arguments);
    }
    // What is left is a continue, the skip of a rebase, or a skip while the "sequencer" folder
    // exists.
    switch (kind) {
        case OperationKind::merge:
            return settle_killed_merge(session, before, before.merge_heads, false);
        case OperationKind::rebase:
            return settle_killed_rebase(session, before, false, {});
        default:
            return settle_killed_pick(session, before, kind, {}, false);
    }
}

}  // namespace

// The returned pointer is what keeps the request reachable: the list does not own it, so the
// caller must hold it for as long as the read runs and then hand it to release_status_request.
std::shared_ptr<status_request::StatusRequest> Repository::register_status_request() {
    auto request =
        std::make_shared<status_request::StatusRequest>(m_runner.slow_timeout(), status_label);
    // A read made inside a write, such as the operation_state() calls of run_sequence_command,
    // stays out of the list. cancel_status therefore cannot stop it and leave the write without
    // its result.
    if (RepositoryWriteGuard::held_by_this_thread(*this)) {
        return request;
    }
    std::lock_guard lock(m_status_requests.mutex);
    m_status_requests.value.push_back(request);
    return request;
}

// Callers move their pointer in. It is dropped before the sweep, so if it was the last owner its
// entry has already expired and goes in the same pass; a copy held elsewhere would keep the entry
// listed.
void Repository::release_status_request(std::shared_ptr<status_request::StatusRequest> request) {
    request.reset();
    std::lock_guard lock(m_status_requests.mutex);
    std::erase_if(m_status_requests.value, [](const auto& entry) { return entry.expired(); });
}

Result<status::StatusSnapshot> Repository::status() {
    auto request = register_status_request();
    Result<status::StatusSnapshot> snapshot = read_status(request);
    release_status_request(std::move(request));
    return snapshot;
}

Result<status::StatusSnapshot> Repository::read_status(
    const std::shared_ptr<status_request::StatusRequest>& request) {
    // A bare repository has no worktree for git status to compare, so only the branch and the head
    // commit are read.
    if (m_is_bare) {
        return bare_status(request);
    }
    Result<command::CommandOutput> output =
        status_index_cache::load_status(m_root_path, m_git_dir, m_common_dir, m_runner, request);
    if (!output) {
        return std::unexpected(output.error());
    }
    // A list of many thousand files grows the heap by tens of megabytes on its way to the window:
    // the file's records here, at the interface and in the window's lists, about 560 bytes each
    // in a tree of new files. The kernel faults that memory in on another processor meanwhile.
    constexpr std::ptrdiff_t large_listing = 20000;
    constexpr std::size_t bytes_per_listed_file = 560;
    // The NUL bytes serve as an estimate of the records before anything is parsed. At the
    // threshold this asks for 20000 * 560 = 11,200,000 bytes; 19,999 records ask for nothing. It
    // has to come before parse_status, which starts to use that memory.
    if (const std::ptrdiff_t records = std::ranges::count(output->stdout_bytes, '\0');
        records >= large_listing) {
        huge_pages::populate_free_heap_beside(static_cast<std::size_t>(records) *
                                              bytes_per_listed_file);
    }
    Result<status::StatusSnapshot> snapshot = status::parse_status(output->stdout_bytes);
    if (snapshot) {
        // The monitor's failure shows up in stderr of a run that otherwise succeeded, so it
        // becomes a flag on the snapshot and not an error.
        snapshot->is_fsmonitor_degraded =
            error::is_fsmonitor_ipc_failure(text::decode_lossy(output->stderr_bytes));
        see_head(snapshot->head_oid);
    }
    return snapshot;
}

// Builds a snapshot from two small reads that share one request. The file lists stay as a new
// snapshot has them.
Result<status::StatusSnapshot> Repository::bare_status(
    const std::shared_ptr<status_request::StatusRequest>& request) {
    const auto read_one = [&](std::vector<std::string> arguments) -> Result<std::string> {
        // Exit code 1 is accepted because both quiet commands use it for an ordinary answer: HEAD
        // is detached, or HEAD has no commit yet. The output is then empty, which is what the code
        // below tests; other exit codes are errors.
        Result<command::CommandOutput> output =
            m_runner.run_status_read(request, m_root_path, std::move(arguments), {0, 1});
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
    // With a detached HEAD the first read is empty and the name becomes "HEAD". On a new branch
    // "main" without commits the name is "main" and head_oid stays unset.
    snapshot.branch_name = branch->empty() ? "HEAD" : std::move(*branch);
    if (!head->empty()) {
        snapshot.head_oid = std::move(*head);
    }
    see_head(snapshot.head_oid);
    return snapshot;
}

Result<RepositoryState> Repository::status_and_operation_state() {
    // A rebase whose git was stopped after it moved the branch is over; shown as in progress,
    // its Continue could only fail and its Abort would throw the result away. It is finished
    // here only while no other write of this session runs: that write's git may be finishing
    // it.
    std::error_code error;
    if (!m_is_bare && std::filesystem::is_directory(m_git_dir / "rebase-merge", error)) {
        // Asked first because this thread may already be inside a write, as when
        // run_sequence_command calls operation_state; the rebase can then be finished directly.
        // Otherwise the lock is only tried: if another write holds it, the rebase is left alone
        // and the read goes on without waiting. The lock is released before status() runs.
        if (RepositoryWriteGuard::held_by_this_thread(*this)) {
            finish_moved_rebase(*this, false);
        } else if (const std::unique_lock write(m_write_lock, std::try_to_lock);
                   write.owns_lock()) {
            finish_moved_rebase(*this, false);
        }
    }
    // Read after the rebase was finished, so that the snapshot already shows the result.
    Result<status::StatusSnapshot> snapshot = status();
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    // Worked out from the snapshot before the next line moves it away.
    std::optional<OperationState> operation = read_operation_state(m_git_dir, *snapshot);
    return RepositoryState{std::move(*snapshot), std::move(operation)};
}

// First half of a split read: it hands out the id and starts no git. The map owns the request from
// here until state_read removes it, so a begun id should be followed by one state_read.
std::uint64_t Repository::begin_state_read() {
    const std::uint64_t id = m_next_state_read_id.fetch_add(1) + 1;
    // Also among the session's reads, so that a close stops it with the others.
    std::shared_ptr<status_request::StatusRequest> request = register_status_request();
    std::lock_guard lock(m_state_reads.mutex);
    m_state_reads.value.emplace(id, std::move(request));
    return id;
}

// Second half of the split read, good for one run per id. Unlike status_and_operation_state it
// does not finish a moved rebase, so it changes nothing there.
Result<RepositoryState> Repository::state_read(std::uint64_t operation_id) {
    std::shared_ptr<status_request::StatusRequest> request;
    {
        std::lock_guard lock(m_state_reads.mutex);
        const auto found = m_state_reads.value.find(operation_id);
        if (found == m_state_reads.value.end()) {
            return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{
                "the status read was never begun or has already run"});
        }
        // The pointer is copied so that the mutex is free while git runs; cancel_state_read needs
        // that mutex.
        request = found->second;
    }
    Result<status::StatusSnapshot> snapshot = read_status(request);
    {
        std::lock_guard lock(m_state_reads.mutex);
        // The entry stays in the map during the read so that the id can be cancelled, and goes
        // afterwards whether the read worked or not. It must go before release_status_request, or
        // the map's pointer would keep the weak entry from expiring.
        m_state_reads.value.erase(operation_id);
    }
    release_status_request(std::move(request));
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    std::optional<OperationState> operation = read_operation_state(m_git_dir, *snapshot);
    return RepositoryState{std::move(*snapshot), std::move(operation)};
}

// Returns false for an id that was never begun or has finished. Otherwise the request itself says
// whether the cancel took effect; it is called after the mutex is released.
bool Repository::cancel_state_read(std::uint64_t operation_id) {
    std::shared_ptr<status_request::StatusRequest> request;
    {
        std::lock_guard lock(m_state_reads.mutex);
        const auto found = m_state_reads.value.find(operation_id);
        if (found == m_state_reads.value.end()) {
            return false;
        }
        request = found->second;
    }
    return request->cancel();
}

// Costs a full status read, since the operation is derived from the snapshot. An empty optional
// means no operation is in progress, which is not an error.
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
            // cancel() stands on the left so that it is still called once an earlier request has
            // reported true; the other way round, || would skip it.
            cancelled = request->cancel() || cancelled;
        }
    }
    std::erase_if(m_status_requests.value, [](const auto& entry) { return entry.expired(); });
    return cancelled;
}

// Reads the state anew and refuses when it no longer matches what the caller saw, so that a button
// shown for a merge cannot act on a rebase that has since taken its place.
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

Result<std::optional<OperationState>> Repository::continue_operation(OperationKind expected) {
    return run_sequence_command(expected, SequenceAction::continue_);
}

Result<std::optional<OperationState>> Repository::skip_operation(OperationKind expected) {
    return run_sequence_command(expected, SequenceAction::skip);
}

Result<std::optional<OperationState>> Repository::abort_operation(OperationKind expected) {
    return run_sequence_command(expected, SequenceAction::abort);
}

// Success returns the state after the step, with an empty optional when the operation is over. A
// failure is first checked against the repository, because a git that was killed, or that stopped
// at a later step, may still have done what was asked.
Result<std::optional<OperationState>> Repository::run_sequence_command(OperationKind expected,
                                                                       SequenceAction action) {
    const RepositoryWriteGuard guard = lock_for_write();
    if (Result<void> unlocked = ensure_index_unlocked(m_git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    // Git stopped after it had moved the branch: the rebase is done whatever was asked.
    if (expected == OperationKind::rebase && finish_moved_rebase(*this, true)) {
        return operation_state();
    }
    Result<OperationState> before = require_operation_kind(expected);
    if (!before) {
        return std::unexpected(before.error());
    }
    if (action == SequenceAction::continue_ && !before->conflicts.empty()) {
        return std::unexpected<GitCoreError>(
            GitCoreError::InvalidOperation{"resolve all conflicts before continuing"});
    }
    Result<std::vector<std::string>> arguments = sequence_arguments(expected, action);
    if (!arguments) {
        return std::unexpected(arguments.error());
    }
    // Taken after the checks and right before anything is changed: the settling, the lock removal
    // and the report of a failed abort all compare against it.
    Result<BeforeCommand> before_command = BeforeCommand::take(*this);
    if (!before_command) {
        return std::unexpected(before_command.error());
    }
    // Committing again would add a second, empty merge; the way back is to the commit before it.
    if (expected == OperationKind::merge) {
        // A value means the merge commit exists already, and names its first parent. An abort then
        // becomes "reset --merge" to that parent, while other actions have nothing left to do.
        if (const std::optional<std::string> first_parent =
                finish_committed_merge(*this, *before_command)) {
            if (action == SequenceAction::abort) {
                arguments = std::vector<std::string>{"reset", "--merge", *first_parent};
            } else {
                return operation_state();
            }
        }
    }
    const bool aborting = action == SequenceAction::abort && expected != OperationKind::bisect;
    if (aborting) {
        abort_preparation::refresh_index(m_runner, m_root_path);
    }
    Result<command::CommandOutput> ran = m_runner.run(command::Initiator::user_action, m_root_path,
                                                      *arguments, std::nullopt, false, {0});
    // Dropped whatever git returned, since a failed or killed git may have changed the repository
    // too; the reads below must not see old values.
    reset_cached_state();
    if (!ran && ended_by_signal(ran.error())) {
        // The killed abort may have written files without recording them in the index; its
        // lock goes first, as its holder is dead.
        if (aborting) {
            remove_new_locks(m_git_dir, before_command->locks);
            abort_preparation::refresh_index(m_runner, m_root_path);
        }
        if (settle_killed_sequence(*this, *before_command, expected, action, *arguments)) {
            // A settled command counts as a success from here on, so an empty output stands in for
            // the one the killed git never gave.
            ran = command::CommandOutput{};
        }
    }
    if (!ran && aborting) {
        // Comparing the state now with the one before tells the caller what the failed abort
        // changed. If this read fails too, git's own error is returned without that outcome.
        if (Result<status::StatusSnapshot> now = status()) {
            return std::unexpected(ran.error().with_outcome(
                abort_preparation::change_outcome(before_command->snapshot, *now)));
        }
        return std::unexpected(ran.error());
    }
    if (ran) {
        Result<std::optional<OperationState>> after = operation_state();
        // The exec lines of an interactive rebase in progress still need its helper.
        if (after && !*after && expected == OperationKind::rebase) {
            cleanup_rebase_helper(m_git_dir);
        }
        return after;
    }
    // A step that went on and stopped on the conflicts of a later step did what was asked.
    const Result<std::optional<OperationState>> after = operation_state();
    const auto* failed = ran.error().get_if<GitCoreError::CommandFailed>();
    // A failure is passed on unless the same operation is still running, has conflicts, and git
    // left with the exit code it uses for such a stop.
    if (action == SequenceAction::abort || !after || !*after || (*after)->kind != expected ||
        (*after)->conflicts.empty() || failed == nullptr ||
        failed->exit_code != sequence_stop_status(expected)) {
        return std::unexpected(settled_failure(*this, *before_command, ran.error()));
    }
    // A continue was refused earlier if conflicts were open, so conflicts now belong to a later
    // stop. A skip must show a higher step: from 3 to 5 it moved on, from 3 to 3 it did not and
    // git's error is returned. A missing step number also counts as not moved.
    const bool moved_on =
        action == SequenceAction::continue_ || (before->current_step && (*after)->current_step &&
                                                *(*after)->current_step > *before->current_step);
    if (!moved_on) {
        return std::unexpected(ran.error());
    }
    return *after;
}

}  // namespace corvane::core::repository
