#include "repository/killed_stash.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "changes/state_files.h"
#include "repository/abort_preparation.h"
#include "repository/repository.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;

std::set<fs::path> temporary_indexes_in(const fs::path& git_dir) {
    std::set<fs::path> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(git_dir, error)) {
        if (entry.path().filename().string().starts_with("index.stash.")) {
            found.insert(entry.path());
        }
    }
    return found;
}

fs::path stash_log(const Repository& session) {
    return session.common_dir() / "logs" / "refs" / "stash";
}

std::optional<std::string> resolved_stash_name(const Repository& session, const std::string& name) {
    Result<std::optional<std::string>> oid = session.resolve_name(name);
    return oid ? *oid : std::nullopt;
}

bool run_stash_step(const Repository& session, std::vector<std::string> arguments) {
    return session.runner()
        .run_without_literal_pathspecs(command::Initiator::user_action, session.root_path(),
                                       std::move(arguments), std::nullopt, false, {0})
        .has_value();
}

bool same_stash_state(const status::StatusSnapshot& before, const status::StatusSnapshot& after) {
    return abort_preparation::change_outcome(before, after) == error::NOTHING_CHANGED;
}

// A working file as a staged-only push must find it again: its bytes behind a mode byte, "l" for
// a symbolic link (its target), "x" or "-" for a file with or without an execute bit; nothing
// when there is none. False when it exists and cannot be read.
bool read_working_file(const fs::path& path, std::optional<std::string>& content) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        content.reset();
        return errno == ENOENT || errno == ENOTDIR;
    }
    if (S_ISLNK(status.st_mode)) {
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        content = "l" + target.string();
        return !error;
    }
    if (!S_ISREG(status.st_mode)) {
        return false;
    }
    const std::optional<std::string> bytes = read_whole_file(path);
    if (!bytes) {
        return false;
    }
    content = ((status.st_mode & S_IXUSR) != 0 ? "x" : "-") + *bytes;
    return true;
}

// Puts a working file back as read_working_file found it.
bool restore_working_file(const fs::path& path, const std::optional<std::string>& content) {
    std::optional<std::string> now;
    if (read_working_file(path, now) && now == content) {
        return true;
    }
    std::error_code error;
    fs::remove(path, error);
    if (!content) {
        return !error;
    }
    fs::create_directories(path.parent_path(), error);
    if ((*content)[0] == 'l') {
        fs::create_symlink(content->substr(1), path, error);
        return !error;
    }
    if (!write_whole_file(path, std::string_view(*content).substr(1))) {
        return false;
    }
    // Executable where it is readable, as git checks out an executable file.
    struct stat written {};
    return (*content)[0] != 'x' ||
           (::stat(path.c_str(), &written) == 0 &&
            ::chmod(path.c_str(), written.st_mode | ((written.st_mode & 0444) >> 2)) == 0);
}

// What git still does after it stored a staged-only entry: the staged change, taken from the
// entry against HEAD as git takes it, is taken out of the working files as they were before the
// push, and the index is reset to HEAD.
bool finish_staged_push(const Repository& session, const StashReference& reference,
                        const std::string& stored) {
    for (const auto& [path, content] : reference.staged_files) {
        if (!restore_working_file(session.root_path() / path, content)) {
            return false;
        }
    }
    Result<command::CommandOutput> change = session.runner().run(
        command::Initiator::automatic, session.root_path(),
        {"diff-tree", "-p", "--binary", "--no-color", "--no-ext-diff", "--src-prefix=a/",
         "--dst-prefix=b/", "-U1", "HEAD", stored + "^{tree}", "--"},
        std::nullopt, true, {0});
    if (!change) {
        return false;
    }
    if (!change->stdout_bytes.empty() &&
        !session.runner()
             .run(command::Initiator::user_action, session.root_path(),
                  {"apply", "-R", "--whitespace=nowarn"}, std::move(change->stdout_bytes), false,
                  {0})
             .has_value()) {
        return false;
    }
    return run_stash_step(session, {"reset", "-q", "--refresh", "--"});
}

// The commit the newest line of the stash log moved the reference to.
std::optional<std::string> newest_logged_entry(const Repository& session) {
    const std::optional<std::string> log = read_whole_file(stash_log(session));
    auto move = log ? state_files::newest_logged_move(*log) : std::nullopt;
    return move ? std::optional(std::move(move->second)) : std::nullopt;
}

}  // namespace

StashReference StashReference::read(const Repository& session) {
    return {resolved_stash_name(session, "refs/stash"),
            read_whole_file(stash_log(session)),
            temporary_indexes_in(session.git_dir()),
            {}};
}

Result<StashReference> StashReference::read(const Repository& session, StashCreateMode mode) {
    StashReference reference = read(session);
    if (mode != StashCreateMode::staged) {
        return reference;
    }
    // Without a HEAD there is nothing staged against it, and git refuses the push itself.
    if (!resolved_stash_name(session, "HEAD")) {
        return reference;
    }
    Result<command::CommandOutput> staged = session.runner().run(
        command::Initiator::automatic, session.root_path(),
        {"diff-index", "--cached", "--name-only", "--no-renames", "-z", "HEAD"}, std::nullopt, true,
        {0});
    if (!staged) {
        return std::unexpected(staged.error());
    }
    const std::string_view paths = staged->stdout_bytes;
    for (std::size_t start = 0; start < paths.size();) {
        const std::size_t end = std::min(paths.find('\0', start), paths.size());
        const std::string path(paths.substr(start, end - start));
        start = end + 1;
        if (!read_working_file(session.root_path() / path, reference.staged_files[path])) {
            return std::unexpected(
                GitCoreError::io("Cannot read " + (session.root_path() / path).string() +
                                 " to keep it while its staged change is stashed."));
        }
    }
    return reference;
}

bool settle_killed_stash_push(Repository& session, const BeforeCommand& before,
                              const StashReference& reference, StashCreateMode mode,
                              bool include_untracked) {
    remove_new_locks(session.git_dir(), before.locks);
    for (const fs::path& index : temporary_indexes_in(session.git_dir())) {
        std::error_code error;
        if (!reference.temporary_indexes.contains(index)) {
            fs::remove(index, error);
        }
    }
    session.reset_cached_state();
    const std::optional<std::string> stored = resolved_stash_name(session, "refs/stash");
    if (stored == reference.oid) {
        // The log may hold the entry already; without the reference's move it names nothing.
        const std::optional<std::string> log = read_whole_file(stash_log(session));
        std::error_code error;
        if (!reference.log && log) {
            fs::remove(stash_log(session), error);
        } else if (reference.log && log && *log != *reference.log &&
                   log->starts_with(*reference.log)) {
            write_whole_file(stash_log(session), *reference.log);
        }
        return false;
    }
    if (!stored || !before.snapshot.head_oid ||
        resolved_stash_name(session, *stored + "^1") != before.snapshot.head_oid) {
        return false;
    }
    if (mode == StashCreateMode::staged) {
        const bool finished = finish_staged_push(session, reference, *stored);
        session.reset_cached_state();
        return finished;
    }
    // What git runs once the entry is stored, in its order; each step may be run again.
    if (include_untracked &&
        !run_stash_step(session, {"clean", "--force", "--quiet", "-d", ":/"})) {
        return false;
    }
    if (!run_stash_step(session, {"reset", "--hard", "-q", "--no-recurse-submodules"})) {
        return false;
    }
    const std::optional<std::string> index_tree =
        resolved_stash_name(session, *stored + "^2^{tree}");
    const bool finished = mode != StashCreateMode::unstaged ||
                          (index_tree && run_stash_step(session, {"checkout", "--no-overlay",
                                                                  *index_tree, "--", ":/"}));
    session.reset_cached_state();
    return finished;
}

bool settle_killed_stash_apply(Repository& session, const BeforeCommand& before,
                               std::string_view oid) {
    // New files come from the entry's tree, and its untracked files from its third parent.
    for (const std::string& source : {std::string(oid), std::string(oid) + "^3"}) {
        const std::optional<status::StatusSnapshot> after = status_after_kill(session, before);
        if (!after) {
            return false;
        }
        if (same_stash_state(before.snapshot, *after)) {
            return true;
        }
        if (!put_back_written_paths(session, before.snapshot, *after, source)) {
            return false;
        }
    }
    const std::optional<status::StatusSnapshot> after = status_after_kill(session, before);
    return after && same_stash_state(before.snapshot, *after);
}

bool settle_killed_stash_drop(Repository& session, const BeforeCommand& before,
                              std::string_view oid, bool finish) {
    remove_new_locks(session.git_dir(), before.locks);
    session.reset_cached_state();
    Result<std::vector<StashEntry>> listed = session.stashes();
    if (!listed) {
        return false;
    }
    const auto entry =
        std::ranges::find_if(*listed, [oid](const StashEntry& e) { return e.oid == oid; });
    if (entry != listed->end()) {
        return finish && run_stash_step(session, {"stash", "drop", "--quiet", entry->reference});
    }
    const std::optional<std::string> current = resolved_stash_name(session, "refs/stash");
    const std::optional<std::string> newest = newest_logged_entry(session);
    if (current && !newest) {
        return run_stash_step(session, {"stash", "clear"});
    }
    const fs::path loose = session.common_dir() / "refs" / "stash";
    std::error_code error;
    if (current && newest && current != newest && fs::is_regular_file(loose, error)) {
        // Set as git's drop sets it, without a log entry of its own.
        const fs::path lock = loose.string() + ".lock";
        if (write_whole_file(lock, *newest + "\n")) {
            fs::rename(lock, loose, error);
        }
    }
    return true;
}

}  // namespace corvane::core::repository
