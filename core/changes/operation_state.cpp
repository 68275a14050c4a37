/*
 * Works out which multi-step git operation is in progress from the marker files in the git
 * directory, and builds the git arguments that continue, skip or abort it. Detection takes the
 * first marker that matches, so the order of the tests decides when several exist. The result is
 * then completed with the actions the operation supports and with the conflicts found in a status
 * snapshot. Step numbers and references are optional: a state file that can't be read leaves its
 * field empty and does not hide the operation.
 */
#include "changes/operation_state.h"

#include <string_view>
#include <system_error>

#include "base/text.h"
#include "changes/state_files.h"
#include "repository/killed_git.h"

namespace corvane::core::repository {
namespace {

// The error_code overload doesn't throw; a path that can't be examined counts as absent. The next
// two helpers work the same way.
bool directory_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool anything_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool regular_file_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::optional<std::string> read_reference_file(const std::filesystem::path& path) {
    const std::optional<std::string> content = read_whole_file(path);
    return content ? state_files::reference_text(*content) : std::nullopt;
}

std::optional<std::uint32_t> read_step_file(const std::filesystem::path& path) {
    const std::optional<std::string> content = read_whole_file(path);
    return content ? state_files::step_number(*content) : std::nullopt;
}

// Only these seven pairs of status letters are conflicts, and their order matters: U then D is
// deleted_by_them, D then U is deleted_by_us. Any other pair, such as M and D, gives nullopt.
std::optional<ConflictKind> conflict_kind(char index_status, char worktree_status) {
    struct Pair {
        char index;
        char worktree;
        ConflictKind kind;
    };
    static constexpr Pair pairs[] = {
        {'D', 'D', ConflictKind::both_deleted},    {'A', 'U', ConflictKind::added_by_us},
        {'U', 'D', ConflictKind::deleted_by_them}, {'U', 'A', ConflictKind::added_by_them},
        {'D', 'U', ConflictKind::deleted_by_us},   {'A', 'A', ConflictKind::both_added},
        {'U', 'U', ConflictKind::both_modified},
    };
    for (const Pair& pair : pairs) {
        if (pair.index == index_status && pair.worktree == worktree_status) {
            return pair.kind;
        }
    }
    return std::nullopt;
}

// The file names are parameters because the two rebase directories name their counters
// differently: "msgnum" and "end" in rebase-merge, "next" and "last" in rebase-apply.
OperationState rebase_state(const std::filesystem::path& dir, const char* step_file,
                            const char* total_file) {
    OperationState state;
    state.kind = OperationKind::rebase;
    state.source_ref = read_reference_file(dir / "head-name");
    state.target_ref = read_reference_file(dir / "onto");
    state.current_step = read_step_file(dir / step_file);
    state.total_steps = read_step_file(dir / total_file);
    return state;
}

// The lines of a rebase's done or todo list that run the interactive rebase helper's reword
// script, which git counts as steps of their own.
std::uint32_t helper_lines(const std::filesystem::path& list, std::string_view reword) {
    std::uint32_t count = 0;
    // A list that can't be read counts as empty, so it takes nothing off the step numbers.
    const std::string content = read_whole_file(list).value_or(std::string());
    for (std::string_view line : text::split_lines(content)) {
        for (std::string_view command : {std::string_view("exec "), std::string_view("x ")}) {
            if (line.starts_with(command) && line.substr(command.size()).starts_with(reword)) {
                ++count;
            }
        }
    }
    return count;
}

// Takes the helper's reword lines out of the steps git counts in "rebase-merge".
void count_plan_steps(OperationState& state, const std::filesystem::path& git_dir) {
    // Without the marker file the helper did not take part, and git's own numbers stand. Both
    // counters are needed because they are reduced together.
    const std::optional<std::string> helper = read_reference_file(git_dir / rebase_helper_marker);
    if (!helper || !state.current_step || !state.total_steps) {
        return;
    }
    // With an empty name the command ends right after the separating space, which makes it a
    // prefix of the reword command for any name.
    const std::string reword = rebase_reword_command(*helper, "");
    const std::filesystem::path dir = git_dir / "rebase-merge";
    const std::uint32_t done = helper_lines(dir / "done", reword);
    const std::uint32_t left = helper_lines(dir / "git-rebase-todo", reword);
    // The counters are unsigned, so subtracting more than they hold would wrap to a huge number;
    // lists that contradict the counters leave them untouched. Otherwise step 5 of 8 with 2 helper
    // lines done and 1 left becomes step 3 of 5.
    if (done > *state.current_step || done + left > *state.total_steps) {
        return;
    }
    *state.current_step -= done;
    *state.total_steps -= done + left;
}

std::optional<OperationState> detect(const std::filesystem::path& git_dir) {
    const auto plain = [](OperationKind kind) {
        OperationState state;
        state.kind = kind;
        return state;
    };
    // The rebase directories are tested before the single marker files because a rebase stopped at
    // a conflict can also leave CHERRY_PICK_HEAD behind, and that must still be reported as a
    // rebase.
    if (directory_exists(git_dir / "rebase-merge")) {
        OperationState state = rebase_state(git_dir / "rebase-merge", "msgnum", "end");
        count_plan_steps(state, git_dir);
        return state;
    }
    // git am keeps its state in rebase-apply too and marks it with "applying"; only git am
    // itself continues, skips or aborts it.
    if (directory_exists(git_dir / "rebase-apply")) {
        const std::filesystem::path dir = git_dir / "rebase-apply";
        if (!anything_exists(dir / "applying")) {
            return rebase_state(dir, "next", "last");
        }
        OperationState state = plain(OperationKind::am);
        state.current_step = read_step_file(dir / "next");
        state.total_steps = read_step_file(dir / "last");
        return state;
    }
    if (regular_file_exists(git_dir / "CHERRY_PICK_HEAD")) {
        return plain(OperationKind::cherry_pick);
    }
    if (regular_file_exists(git_dir / "REVERT_HEAD")) {
        return plain(OperationKind::revert);
    }
    if (regular_file_exists(git_dir / "MERGE_HEAD")) {
        return plain(OperationKind::merge);
    }
    // A bisect comes last, so a merge, cherry-pick or revert started during one is reported first
    // and has to be finished before the bisect shows again.
    if (regular_file_exists(git_dir / "BISECT_START")) {
        return plain(OperationKind::bisect);
    }
    return std::nullopt;
}

}  // namespace

// count_plan_steps matches lines of the rebase lists against this exact text, so a change to the
// quoting or spacing also changes which lines it recognises.
std::string rebase_reword_command(const std::filesystem::path& helper, std::string_view name) {
    // git runs exec lines through the shell.
    return text::shell_quoted((helper / "reword.sh").native()) + " " + std::string(name);
}

// The list starts after the program name. Combinations that git has no command for are refused
// here with InvalidOperation, before anything runs.
Result<std::vector<std::string>> sequence_arguments(OperationKind kind, SequenceAction action) {
    using Arguments = std::vector<std::string>;
    const auto refused = [](const char* message) -> Result<Arguments> {
        return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{message});
    };
    const bool continuing = action == SequenceAction::continue_;
    const char* verb = continuing                       ? "--continue"
                       : action == SequenceAction::skip ? "--skip"
                                                        : "--abort";
    switch (kind) {
        case OperationKind::merge:
            if (action == SequenceAction::skip) {
                return refused("merge does not support Skip");
            }
            // The merge message is already prepared; an editor would wait for nobody.
            return continuing ? Arguments{"-c", "core.editor=true", "merge", verb}
                              : Arguments{"merge", verb};
        case OperationKind::rebase:
            return continuing
                       ? Arguments{"-c", "core.editor=true", "-c", "sequence.editor=true", "rebase",
                                   verb}
                       : Arguments{"rebase", verb};
        case OperationKind::cherry_pick:
            return Arguments{"cherry-pick", verb};
        case OperationKind::revert:
            return Arguments{"revert", verb};
        case OperationKind::bisect:
            if (continuing) {
                return refused(
                    "bisect does not support Continue; mark the current commit good or bad "
                    "externally");
            }
            // Bisect takes subcommands instead of the dashed verbs, and its way to abort is
            // "reset".
            return action == SequenceAction::skip ? Arguments{"bisect", "skip"}
                                                  : Arguments{"bisect", "reset"};
        case OperationKind::am:
            break;
    }
    return Arguments{"am", verb};
}

std::int32_t sequence_stop_status(OperationKind kind) {
    // git am dies when a patch does not apply; the sequencer commands end with status 1.
    return kind == OperationKind::am ? 128 : 1;
}

std::optional<OperationState> read_operation_state(const std::filesystem::path& git_dir,
                                                   const status::StatusSnapshot& snapshot) {
    std::optional<OperationState> state = detect(git_dir);
    if (!state) {
        return std::nullopt;
    }
    // These flags mirror the refusals in sequence_arguments: no Continue for a bisect and no Skip
    // for a merge. The two places have to change together.
    state->supports_continue = state->kind != OperationKind::bisect;
    state->supports_skip = state->kind != OperationKind::merge;
    state->supports_abort = true;
    // Conflicts are collected for whichever operation was found; with no operation in progress the
    // function has already returned, even if the snapshot holds conflicted files.
    for (const status::FileChange& file : snapshot.files) {
        if (const auto kind = conflict_kind(file.index_status, file.worktree_status)) {
            state->conflicts.push_back({file.path, file.display_path, *kind});
        }
    }
    return state;
}

}  // namespace corvane::core::repository
