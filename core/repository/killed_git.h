#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "changes/operation_state.h"
#include "changes/status.h"
#include "git/error.h"

namespace corvane::core::repository {

class Repository;

// Settling what a git that was killed mid-command leaves behind: a kill at any moment must
// leave the state before the command or the finished new one, and the caller's result says
// which. Each settle function is given what was taken before the command ran.
struct BeforeCommand {
    status::StatusSnapshot snapshot;
    // The lock files of the git directory; any other one after a kill is the killed git's.
    std::set<std::filesystem::path> locks;
    // The commits a merge in progress merges.
    std::vector<std::string> merge_heads;
    // The steps a rebase in progress has taken up.
    std::size_t rebase_steps = 0;
    // The operation in progress, if any.
    std::optional<OperationKind> operation;

    static BeforeCommand of(const Repository& session, status::StatusSnapshot snapshot);
    static Result<BeforeCommand> take(Repository& session);
};

// A file's bytes; nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);
// Written beside the file and renamed over it, as git writes its own.
bool write_whole_file(const std::filesystem::path& path, std::string_view content);

// The lock files of the git directory, and the removal of those a killed git left: none of
// them was there when it started, and their holder is dead.
std::set<std::filesystem::path> lock_files(const std::filesystem::path& git_dir);
void remove_new_locks(const std::filesystem::path& git_dir,
                      const std::set<std::filesystem::path>& before);

// The status after a kill, once the killed git's locks are gone; nothing when it cannot be read
// or the repository had no commit.
std::optional<status::StatusSnapshot> status_after_kill(Repository& session,
                                                        const BeforeCommand& before);

// Puts back what a killed git wrote: every path the status lists now and did not list before
// held HEAD's content, so a tracked one is restored from HEAD and a new untracked one whose
// bytes begin the file `source` has at its path is removed. True when anything was put back.
Result<bool> put_back_written_paths(const Repository& session, const status::StatusSnapshot& before,
                                    const status::StatusSnapshot& after, std::string_view source);

// The failure of a killed git that was not finished, its message ending with what the repository
// now holds against the state before it: "Nothing was changed." only when the core read exactly
// that state again. Other failures are returned as they are.
GitCoreError settled_failure(Repository& session, const BeforeCommand& before,
                             const GitCoreError& failure);

// Git's own failures leave the repository unchanged or in git's own state; only a git stopped
// from outside can leave work half done. A shell between reports the signal above 128.
bool ended_by_signal(const GitCoreError& failure);

// A cherry-pick or revert: before its stop file exists, git has at most written files and the
// index, which are put back; after it committed, it is finished as git would have. True when
// the commit is made.
bool settle_killed_pick(Repository& session, const BeforeCommand& before, OperationKind kind,
                        std::string_view source, bool had_message);

// A merge, given the commits it merges: put back while HEAD has not moved when `starting`,
// or finished once HEAD is the merge. True when the merge is finished.
bool settle_killed_merge(Repository& session, const BeforeCommand& before,
                         const std::vector<std::string>& merged, bool starting);

// A merge in progress whose commit HEAD already is (its git was stopped after committing):
// removes the state git had left to remove and answers the merge's first parent, the commit
// before it.
std::optional<std::string> finish_committed_merge(Repository& session, const BeforeCommand& before);

// A rebase: put back before HEAD moved when `starting` (with the commit it rebases onto); a
// step cut off half-way is put back and taken up again. True when the rebase is finished.
bool settle_killed_rebase(Repository& session, const BeforeCommand& before, bool starting,
                          std::string_view onto);

// A rebase whose git moved the branch to its result and then stopped before it removed its
// state (no step left, the branch no longer at `orig-head`, HEAD on the branch or detached at
// its commit) is finished as git would have: HEAD is attached to the branch and the state is
// removed. Stashed changes and the other branches git was to update are handled only when
// `git_stopped` says that no git of the rebase is still running; otherwise such a rebase is
// left to the git that is. True when the rebase was finished.
bool finish_moved_rebase(Repository& session, bool git_stopped);

// A reset to `target` with the mode's flag, run again to its end while the branch is still
// the one it moved. True when the reset is finished.
bool settle_killed_reset(Repository& session, const BeforeCommand& before, std::string_view target,
                         const char* mode_flag);

// An abort or a single pick's skip, whose aim is known: its half-written files are completed
// or removed and the command runs again. True when no operation of the kind is left.
bool settle_killed_abort(Repository& session, const BeforeCommand& before, OperationKind kind,
                         const std::vector<std::string>& arguments);

}  // namespace corvane::core::repository
