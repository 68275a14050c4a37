#include "repository/killed_git.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "changes/path_arguments.h"
#include "changes/state_files.h"
#include "repository/abort_preparation.h"
#include "repository/repository.h"

namespace corvane::core::repository {

namespace fs = std::filesystem;

std::optional<std::string> read_whole_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        return std::nullopt;
    }
    return content;
}

bool write_whole_file(const fs::path& path, std::string_view content) {
    const fs::path temporary = path.string() + ".corvane";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!file.flush()) {
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

namespace {

bool same_head(const status::StatusSnapshot& before, const status::StatusSnapshot& after) {
    return before.branch_name == after.branch_name && before.head_oid == after.head_oid;
}

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::optional<std::string> blob_at(const Repository& session, std::string_view source,
                                   const std::string& path) {
    Result<std::string> object = revision_path_object(source, path);
    if (source.empty() || !object) {
        return std::nullopt;
    }
    Result<command::CommandOutput> blob =
        session.runner().run(command::Initiator::automatic, session.root_path(),
                             {"cat-file", "blob", *object}, std::nullopt, true, {0});
    if (!blob) {
        return std::nullopt;
    }
    return std::move(blob->stdout_bytes);
}

// Removes a file a killed git created, only while it holds the start of the file `source` has
// at its path (all git can have written there), then the folders that it leaves empty.
bool remove_created_file(const Repository& session, std::string_view source,
                         const std::string& path) {
    const fs::path file = session.root_path() / path;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error))) {
        return false;
    }
    const std::optional<std::string> blob = blob_at(session, source, path);
    const std::optional<std::string> content = read_whole_file(file);
    if (!blob || !content || !blob->starts_with(*content) || !fs::remove(file, error)) {
        return false;
    }
    for (fs::path folder = fs::path(path).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        if (!fs::remove(session.root_path() / folder, error)) {
            break;
        }
    }
    return true;
}

void remove_merge_state(const fs::path& git_dir) {
    for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "AUTO_MERGE"}) {
        std::error_code error;
        fs::remove(git_dir / name, error);
    }
}

std::optional<fs::path> rebase_state_dir(const fs::path& git_dir) {
    for (const char* name : {"rebase-merge", "rebase-apply"}) {
        std::error_code error;
        if (fs::is_directory(git_dir / name, error)) {
            return git_dir / name;
        }
    }
    return std::nullopt;
}

// The basic records git's rebase abort reads; git writes them first and removes them while it
// finishes.
bool rebase_records_complete(const fs::path& dir) {
    for (const char* name : {"head-name", "onto", "orig-head"}) {
        const std::optional<std::string> content = read_whole_file(dir / name);
        if (!content || text::trim_ascii_whitespace(*content).empty()) {
            return false;
        }
    }
    return true;
}

std::size_t rebase_steps_taken(const fs::path& dir) {
    const std::optional<std::string> done = read_whole_file(dir / "done");
    return done ? state_files::lines(*done).size() : 0;
}

// Whether git recorded the step of this commit as carried out, which it does right after its
// commit.
bool step_recorded(const fs::path& dir, const std::string& commit) {
    for (const char* name : {"rewritten-list", "rewritten-pending"}) {
        const std::optional<std::string> records = read_whole_file(dir / name);
        for (const std::string& line :
             records ? state_files::lines(*records) : std::vector<std::string>()) {
            if (line.starts_with(commit)) {
                return true;
            }
        }
    }
    return false;
}

// The commit of the step the rebase was carrying out: git moves a step's line from its todo
// list to "done" before it starts the step.
std::optional<std::string> current_step_commit(const Repository& session, const fs::path& dir) {
    const std::optional<std::string> done = read_whole_file(dir / "done");
    const std::optional<std::string> word =
        done ? state_files::last_step_commit(*done) : std::nullopt;
    if (!word) {
        return std::nullopt;
    }
    Result<std::optional<std::string>> commit = session.resolve_name(*word + "^{commit}");
    return commit && *commit ? **commit : std::optional<std::string>();
}

// Hands the step whose files were put back to git again, as git does with a step it could not
// carry out: its line goes back from "done" to the front of the todo list.
void reschedule_current_step(const fs::path& dir) {
    const std::optional<std::string> done = read_whole_file(dir / "done");
    const std::optional<std::string> todo = read_whole_file(dir / "git-rebase-todo");
    if (!done || !todo) {
        return;
    }
    const state_files::RescheduledStep rescheduled =
        state_files::reschedule_last_step(*done, *todo);
    if (write_whole_file(dir / "git-rebase-todo", rescheduled.todo)) {
        write_whole_file(dir / "done", rescheduled.done);
    }
}

std::vector<std::string> parents_of(const Repository& session, const std::string& commit) {
    Result<command::CommandOutput> listed = session.runner().run(
        command::Initiator::automatic, session.root_path(),
        {"rev-list", "--parents", "--max-count=1", commit, "--"}, std::nullopt, true, {0});
    if (!listed) {
        return {};
    }
    std::vector<std::string> parents;
    std::string_view rest = text::trim_ascii_whitespace(listed->stdout_bytes);
    while (!rest.empty()) {
        const std::size_t end = rest.find(' ');
        parents.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (!parents.empty()) {
        parents.erase(parents.begin());
    }
    return parents;
}

std::optional<std::string> one_line_file(const fs::path& path) {
    const std::optional<std::string> content = read_whole_file(path);
    if (!content || text::trim_ascii_whitespace(*content).empty()) {
        return std::nullopt;
    }
    return std::string(text::trim_ascii_whitespace(*content));
}

// The reference HEAD is attached to, empty when it is detached.
std::optional<std::string> attached_reference(const Repository& session) {
    Result<command::CommandOutput> branch =
        session.runner().run(command::Initiator::automatic, session.root_path(),
                             {"symbolic-ref", "--quiet", "HEAD"}, std::nullopt, true, {0, 1});
    if (!branch) {
        return std::nullopt;
    }
    return std::string(text::trim_ascii_whitespace(branch->stdout_bytes));
}

// A rebase with no step left: its branch and the branch's commit before the rebase. Absent
// while a step is left or a record cannot be read.
struct RebaseEnd {
    std::string branch;
    std::string original;
};

std::optional<RebaseEnd> rebase_without_steps(const fs::path& dir) {
    std::optional<std::string> branch = one_line_file(dir / "head-name");
    std::optional<std::string> original = one_line_file(dir / "orig-head");
    const std::optional<std::string> todo = read_whole_file(dir / "git-rebase-todo");
    if (!branch || !original || !todo || !branch->starts_with("refs/heads/") ||
        state_files::todo_has_steps(*todo)) {
        return std::nullopt;
    }
    return RebaseEnd{std::move(*branch), std::move(*original)};
}

// Git logs the move of a reference before it renames the reference's lock into place; a rebase
// stopped between the two has decided its end, which the rename completes.
void complete_logged_branch_move(const Repository& session, const BeforeCommand& before) {
    const std::optional<RebaseEnd> end = rebase_without_steps(session.git_dir() / "rebase-merge");
    if (!end) {
        return;
    }
    const fs::path lock = session.common_dir() / (end->branch + ".lock");
    const std::optional<std::string> locked = one_line_file(lock);
    const std::optional<std::string> log =
        read_whole_file(session.common_dir() / "logs" / end->branch);
    const std::optional<std::pair<std::string, std::string>> logged =
        log ? state_files::newest_logged_move(*log) : std::nullopt;
    if (before.locks.contains(lock) || !locked || !logged || logged->first != end->original ||
        logged->second != *locked) {
        return;
    }
    Result<std::optional<std::string>> head = session.resolve_name("HEAD");
    Result<std::optional<std::string>> branch = session.resolve_name(end->branch);
    if (head && *head && **head == *locked && branch && *branch && **branch == end->original) {
        std::error_code error;
        fs::rename(lock, session.common_dir() / end->branch, error);
    }
}

// What git does with the changes it stashed before the rebase: applies them, or keeps them in
// the stash list when they do not apply.
bool apply_autostash(const Repository& session, const std::string& stash) {
    const auto run = [&session](std::vector<std::string> arguments) {
        return session.runner()
            .run(command::Initiator::user_action, session.root_path(), std::move(arguments),
                 std::nullopt, false, {0})
            .has_value();
    };
    return run({"stash", "apply", stash}) ||
           run({"stash", "store", "-m", "autostash", "-q", stash});
}

// The other branches the rebase was to move at its end, listed as name, old and new commit.
void update_other_branches(const Repository& session, std::string_view records) {
    for (const state_files::BranchUpdate& update : state_files::branch_updates(records)) {
        // A branch the stopped git moved already no longer has its old commit and stays.
        (void)session.runner().run(
            command::Initiator::user_action, session.root_path(),
            {"update-ref", "-m", "rewritten during rebase", "--end-of-options", update.name,
             update.new_commit, update.old_commit},
            std::nullopt, false, {0});
    }
}

}  // namespace

// Lock files live beside what they lock, anywhere in the git directory but the object store and
// the other repositories kept inside it.
std::set<fs::path> lock_files(const fs::path& git_dir) {
    std::set<fs::path> locks;
    std::error_code error;
    fs::recursive_directory_iterator entry(git_dir, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (entry.depth() == 0 && entry->is_directory(error) &&
            (name == "objects" || name == "modules" || name == "worktrees" || name == "lfs")) {
            entry.disable_recursion_pending();
        } else if (name.ends_with(".lock") && entry->is_regular_file(error)) {
            locks.insert(entry->path());
        }
    }
    // Git's maintenance locks the object store itself.
    for (const fs::directory_entry& object_entry :
         fs::directory_iterator(git_dir / "objects", error)) {
        if (object_entry.path().extension() == ".lock") {
            locks.insert(object_entry.path());
        }
    }
    return locks;
}

void remove_new_locks(const fs::path& git_dir, const std::set<fs::path>& before) {
    for (const fs::path& lock : lock_files(git_dir)) {
        std::error_code error;
        if (!before.contains(lock)) {
            fs::remove(lock, error);
        }
    }
}

std::optional<status::StatusSnapshot> status_after_kill(Repository& session,
                                                        const BeforeCommand& before) {
    remove_new_locks(session.git_dir(), before.locks);
    session.reset_cached_state();
    Result<status::StatusSnapshot> after = session.status();
    if (!after || !before.snapshot.head_oid) {
        return std::nullopt;
    }
    return std::move(*after);
}

// Git overwrites no path that has changes, which is why a path newly listed held HEAD's content.
Result<bool> put_back_written_paths(const Repository& session, const status::StatusSnapshot& before,
                                    const status::StatusSnapshot& after, std::string_view source) {
    std::set<std::string> listed;
    for (const status::FileChange& file : before.files) {
        listed.insert(file.path);
        if (file.original_path) {
            listed.insert(*file.original_path);
        }
    }
    std::vector<std::string> tracked;
    std::vector<std::string> created;
    for (const status::FileChange& file : after.files) {
        if (file.kind == status::FileChangeKind::untracked) {
            if (!listed.contains(file.path)) {
                created.push_back(file.path);
            }
            continue;
        }
        for (const std::optional<std::string>& path :
             {std::optional(file.path), file.original_path}) {
            if (path && !listed.contains(*path)) {
                tracked.push_back(*path);
            }
        }
    }
    bool put_back = false;
    if (!tracked.empty()) {
        Result<command::CommandOutput> restored =
            session.runner().run(command::Initiator::user_action, session.root_path(),
                                 {"restore", "--source=HEAD", "--staged", "--worktree",
                                  "--pathspec-from-file=-", "--pathspec-file-nul"},
                                 nul_joined(tracked), false, {0});
        if (!restored) {
            return std::unexpected(restored.error());
        }
        put_back = true;
    }
    for (const std::string& path : created) {
        put_back = remove_created_file(session, source, path) || put_back;
    }
    return put_back;
}

GitCoreError settled_failure(Repository& session, const BeforeCommand& before,
                             const GitCoreError& failure) {
    if (!ended_by_signal(failure)) {
        return failure;
    }
    remove_new_locks(session.git_dir(), before.locks);
    session.reset_cached_state();
    Result<status::StatusSnapshot> now = session.status();
    if (!now) {
        return failure;
    }
    const std::optional<OperationState> state = read_operation_state(session.git_dir(), *now);
    std::string outcome = abort_preparation::change_outcome(before.snapshot, *now);
    const std::optional<OperationKind> kind =
        state ? std::optional(state->kind) : std::optional<OperationKind>();
    if (kind != before.operation && outcome == error::NOTHING_CHANGED) {
        outcome = std::string(error::CHANGES_MAY_BE_MADE);
    }
    return failure.with_outcome(outcome);
}

BeforeCommand BeforeCommand::of(const Repository& session, status::StatusSnapshot snapshot) {
    const std::optional<std::string> heads = read_whole_file(session.git_dir() / "MERGE_HEAD");
    const std::optional<OperationState> state = read_operation_state(session.git_dir(), snapshot);
    const std::optional<OperationKind> operation =
        state ? std::optional(state->kind) : std::optional<OperationKind>();
    return BeforeCommand{std::move(snapshot), lock_files(session.git_dir()),
                         heads ? state_files::lines(*heads) : std::vector<std::string>(),
                         rebase_steps_taken(session.git_dir() / "rebase-merge"), operation};
}

Result<BeforeCommand> BeforeCommand::take(Repository& session) {
    Result<status::StatusSnapshot> snapshot = session.status();
    if (!snapshot) {
        return std::unexpected(snapshot.error());
    }
    return of(session, std::move(*snapshot));
}

bool ended_by_signal(const GitCoreError& failure) {
    const auto* failed = failure.get_if<GitCoreError::CommandFailed>();
    return failed != nullptr && (!failed->exit_code || *failed->exit_code > 128);
}

bool settle_killed_pick(Repository& session, const BeforeCommand& before, OperationKind kind,
                        std::string_view source, bool had_message) {
    const std::optional<status::StatusSnapshot> after = status_after_kill(session, before);
    if (!after) {
        return false;
    }
    const char* stop_file = kind == OperationKind::cherry_pick ? "CHERRY_PICK_HEAD" : "REVERT_HEAD";
    const bool stopped = path_exists(session.git_dir() / stop_file);
    const bool committed = !same_head(before.snapshot, *after);
    if (!committed) {
        if (stopped || !put_back_written_paths(session, before.snapshot, *after, source)) {
            return false;
        }
    } else {
        if (before.snapshot.branch_name != after->branch_name || !after->head_oid ||
            parents_of(session, *after->head_oid) !=
                std::vector<std::string>{*before.snapshot.head_oid}) {
            return false;
        }
        std::error_code error;
        if (stopped && !fs::remove(session.git_dir() / stop_file, error)) {
            return false;
        }
    }
    if (!had_message) {
        std::error_code error;
        fs::remove(session.git_dir() / "MERGE_MSG", error);
    }
    return committed;
}

bool settle_killed_merge(Repository& session, const BeforeCommand& before,
                         const std::vector<std::string>& merged, bool starting) {
    const std::optional<status::StatusSnapshot> after = status_after_kill(session, before);
    if (!after) {
        return false;
    }
    if (same_head(before.snapshot, *after)) {
        // A merge stopped before its commit is taken back whole, conflicts and all: the user
        // asks again rather than finding half of it.
        Result<bool> put_back =
            starting ? put_back_written_paths(session, before.snapshot, *after,
                                              merged.empty() ? std::string() : merged.front())
                     : Result<bool>(false);
        if (starting && put_back) {
            remove_merge_state(session.git_dir());
        }
        return false;
    }
    if (before.snapshot.branch_name != after->branch_name || !after->head_oid) {
        return false;
    }
    std::vector<std::string> parents = {*before.snapshot.head_oid};
    parents.insert(parents.end(), merged.begin(), merged.end());
    if (parents_of(session, *after->head_oid) == parents) {
        // The commit is made; what is left is the state git removes after it.
        remove_merge_state(session.git_dir());
        return true;
    }
    return starting && merged.size() == 1 && *after->head_oid == merged.front();
}

std::optional<std::string> finish_committed_merge(Repository& session,
                                                  const BeforeCommand& before) {
    if (before.merge_heads.empty() || !before.snapshot.head_oid) {
        return std::nullopt;
    }
    std::vector<std::string> parents = parents_of(session, *before.snapshot.head_oid);
    if (parents.size() != before.merge_heads.size() + 1 ||
        !std::equal(before.merge_heads.begin(), before.merge_heads.end(), parents.begin() + 1)) {
        return std::nullopt;
    }
    remove_merge_state(session.git_dir());
    session.reset_cached_state();
    return std::move(parents.front());
}

bool finish_moved_rebase(Repository& session, bool git_stopped) {
    const fs::path dir = session.git_dir() / "rebase-merge";
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        return false;
    }
    const std::optional<RebaseEnd> end = rebase_without_steps(dir);
    if (!end) {
        return false;
    }
    Result<std::optional<std::string>> branch = session.resolve_name(end->branch);
    const std::optional<std::string> attached = attached_reference(session);
    if (!branch || !*branch || **branch == end->original || !attached ||
        (*attached != end->branch && !attached->empty())) {
        return false;
    }
    if (attached->empty()) {
        Result<std::optional<std::string>> head = session.resolve_name("HEAD");
        if (!head || *head != *branch) {
            return false;
        }
    }
    const std::optional<std::string> stash = one_line_file(dir / "autostash");
    const std::optional<std::string> other_branches = one_line_file(dir / "update-refs");
    if (!git_stopped && (stash || other_branches)) {
        return false;
    }
    if (attached->empty() &&
        !session.runner().run(command::Initiator::user_action, session.root_path(),
                              {"symbolic-ref", "-m", "rebase (finish): returning to " + end->branch,
                               "HEAD", end->branch},
                              std::nullopt, false, {0})) {
        return false;
    }
    if (stash && !apply_autostash(session, *stash)) {
        return false;
    }
    if (other_branches) {
        update_other_branches(session, *other_branches);
    }
    fs::remove_all(dir, error);
    session.reset_cached_state();
    if (error) {
        return false;
    }
    cleanup_rebase_helper(session.git_dir());
    return true;
}

bool settle_killed_rebase(Repository& session, const BeforeCommand& before, bool starting,
                          std::string_view onto) {
    complete_logged_branch_move(session, before);
    const std::optional<status::StatusSnapshot> after = status_after_kill(session, before);
    if (!after) {
        return false;
    }
    if (finish_moved_rebase(session, true)) {
        return true;
    }
    const std::optional<fs::path> state = rebase_state_dir(session.git_dir());
    std::error_code error;
    if (starting && same_head(before.snapshot, *after)) {
        // Git has at most recorded its state and checked out part of the new base; the state
        // stays when it holds the user's stashed changes.
        if (state && path_exists(*state / "autostash")) {
            return false;
        }
        Result<std::optional<std::string>> base =
            session.resolve_name(std::string(onto) + "^{commit}");
        const std::string source = base && *base ? **base : std::string();
        if (put_back_written_paths(session, before.snapshot, *after, source) && state) {
            fs::remove_all(*state, error);
        }
        return false;
    }
    if (!state) {
        return !same_head(before.snapshot, *after);
    }
    if (!same_head(before.snapshot, *after) && !rebase_records_complete(*state)) {
        // State without the records that git's abort reads is what a finished rebase removes.
        fs::remove_all(*state, error);
        return true;
    }
    // Still in progress: a step cut off half-way has written files its abort would refuse to
    // overwrite, and its line has left the todo list, so that a continue would leave it out.
    const std::optional<std::string> step = current_step_commit(session, *state);
    Result<bool> put_back =
        put_back_written_paths(session, before.snapshot, *after, step.value_or(std::string()));
    if (put_back && step && rebase_steps_taken(*state) > before.rebase_steps &&
        !step_recorded(*state, *step)) {
        reschedule_current_step(*state);
    }
    return false;
}

namespace {

// Git logs a move before it puts the moved reference in place: a git stopped in between leaves
// the entry of a reset that never moved the branch. It is taken out before the reset runs again,
// which logs the move once more.
void drop_unmade_reset_entry(const Repository& session, const status::StatusSnapshot& after,
                             std::string_view target) {
    if (!after.head_oid) {
        return;
    }
    std::vector<fs::path> logs{session.git_dir() / "logs" / "HEAD"};
    if (after.branch_name != "HEAD") {
        logs.push_back(session.common_dir() / "logs" / "refs" / "heads" /
                       fs::path(after.branch_name));
    }
    const std::string move = *after.head_oid + " " + std::string(target) + " ";
    const std::string message = "\treset: moving to " + std::string(target) + "\n";
    for (const fs::path& log : logs) {
        const std::optional<std::string> content = read_whole_file(log);
        if (!content || !content->ends_with('\n')) {
            continue;
        }
        const std::size_t previous_end = content->rfind('\n', content->size() - 2);
        const std::size_t start = previous_end == std::string::npos ? 0 : previous_end + 1;
        const std::string_view last = std::string_view(*content).substr(start);
        if (last.starts_with(move) && last.ends_with(message)) {
            (void)write_whole_file(log, std::string_view(*content).substr(0, start));
        }
    }
}

}  // namespace

bool settle_killed_reset(Repository& session, const BeforeCommand& before, std::string_view target,
                         const char* mode_flag) {
    const std::optional<status::StatusSnapshot> after = status_after_kill(session, before);
    if (!after || after->branch_name != before.snapshot.branch_name ||
        (after->head_oid != before.snapshot.head_oid && after->head_oid != target)) {
        return false;
    }
    // Git moves the branch after it wrote the files and the index, and removes the merge state
    // last. Once the branch moved and no such state is left, the reset had done its work; a
    // second one would only add an entry to the reflogs that no event of the user's made.
    const bool branch_state_left = std::ranges::any_of(
        std::initializer_list<const char*>{"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "AUTO_MERGE",
                                           "SQUASH_MSG", "CHERRY_PICK_HEAD", "REVERT_HEAD"},
        [&session](const char* name) { return path_exists(session.git_dir() / name); });
    if (after->head_oid == target && before.snapshot.head_oid != target && !branch_state_left) {
        return true;
    }
    if (after->head_oid != target) {
        drop_unmade_reset_entry(session, *after, target);
    }
    // Files half written cannot be put back: the reset threw away what they held. It is run
    // to its end instead.
    Result<command::CommandOutput> ran =
        session.runner().run(command::Initiator::user_action, session.root_path(),
                             {"reset", mode_flag, std::string(target)}, std::nullopt, false, {0});
    session.reset_cached_state();
    return ran.has_value();
}

bool settle_killed_abort(Repository& session, const BeforeCommand& before, OperationKind kind,
                         const std::vector<std::string>& arguments) {
    const std::optional<status::StatusSnapshot> after = status_after_kill(session, before);
    if (!after) {
        return false;
    }
    const auto operation_left = [&session](const status::StatusSnapshot& snapshot,
                                           OperationKind expected) {
        const std::optional<OperationState> state =
            read_operation_state(session.git_dir(), snapshot);
        return state && state->kind == expected;
    };
    // Git removes the state last: once it has begun, the rest is done.
    const auto finished = [&session, kind] {
        if (kind != OperationKind::rebase) {
            remove_merge_state(session.git_dir());
        }
        return true;
    };
    const std::optional<fs::path> rebase = rebase_state_dir(session.git_dir());
    std::error_code error;
    if (kind == OperationKind::rebase && rebase && !rebase_records_complete(*rebase)) {
        fs::remove_all(*rebase, error);
        return finished();
    }
    if (!operation_left(*after, kind)) {
        return finished();
    }
    // The commit the abort returns the files to; what it was writing is the start of a file
    // of that commit.
    std::string target = "HEAD";
    if (kind == OperationKind::rebase && rebase) {
        target = text::trim_ascii_whitespace(read_whole_file(*rebase / "orig-head").value_or(""));
    } else if (path_exists(session.git_dir() / "sequencer" / "head")) {
        target = text::trim_ascii_whitespace(
            read_whole_file(session.git_dir() / "sequencer" / "head").value_or(""));
    }
    std::set<std::string> listed;
    for (const status::FileChange& file : before.snapshot.files) {
        listed.insert(file.path);
    }
    std::vector<std::string> partial;
    for (const status::FileChange& file : after->files) {
        if (file.kind == status::FileChangeKind::untracked) {
            if (!listed.contains(file.path)) {
                remove_created_file(session, target, file.path);
            }
            continue;
        }
        // Only a path whose index entry the abort replaces is one it writes; an edit of the
        // user's in an untouched file stays whatever it holds.
        if (!file.is_staged && !file.is_conflicted) {
            continue;
        }
        const std::optional<std::string> blob = blob_at(session, target, file.path);
        const std::optional<std::string> content = read_whole_file(session.root_path() / file.path);
        if (blob && content && blob->starts_with(*content)) {
            partial.push_back(file.path);
        }
    }
    if (!partial.empty()) {
        (void)session.runner().run(
            command::Initiator::user_action, session.root_path(),
            {"checkout", target, "--pathspec-from-file=-", "--pathspec-file-nul"},
            nul_joined(partial), false, {0});
    }
    Result<command::CommandOutput> ran = session.runner().run(
        command::Initiator::user_action, session.root_path(), arguments, std::nullopt, false, {0});
    session.reset_cached_state();
    Result<status::StatusSnapshot> ended = session.status();
    return ran && ended && !operation_left(*ended, kind) && finished();
}

}  // namespace corvane::core::repository
