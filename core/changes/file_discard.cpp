/*
 * Records the exact state of a set of working-tree paths, so that a later snapshot of the same
 * paths can be compared with it before files are discarded. take_snapshot drives the work: it
 * refuses a locked index or an operation in progress, splits the scope into batches, asks git for
 * the status and the index entries of each batch, then reads each path from disk. The scope order
 * fixes the order of the results, so both snapshots need the same scope in the same order. A
 * repository seen to change between the git runs ends in StalePatch.
 */
#include "changes/file_discard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>
#include <utility>

#include "base/unique_fd.h"
#include "repository/discovery.h"
#include "repository/repository.h"

namespace corvane::core::file_discard {
namespace {

// 64 MiB for the output of one git run; the status and the index listing of each batch are
// measured separately, not added up.
constexpr std::size_t snapshot_output_limit = 67108864;
constexpr std::size_t argument_budget = 65536;

std::unexpected<GitCoreError> stale() {
    return std::unexpected<GitCoreError>(GitCoreError::StalePatch{});
}

std::unexpected<GitCoreError> invalid_path() {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidPath{});
}

std::unexpected<GitCoreError> system_error(int code, std::string detail) {
    return std::unexpected<GitCoreError>(
        GitCoreError::Io{std::error_code(code, std::generic_category()), std::move(detail)});
}

std::unexpected<GitCoreError> cancelled() {
    return std::unexpected<GitCoreError>(GitCoreError::CommandCancelled{"discard preview"});
}

// The content hash of a regular file, read through a descriptor that cannot follow a link.
Result<sha1::Digest> hash_file(const std::filesystem::path& file) {
    // resolve_discard_target has already seen a regular file here with lstat. If a symbolic link
    // takes its place before this open, O_NOFOLLOW makes the open fail, so the link's target is
    // not hashed as the file's content.
    unique_fd::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor) {
        return system_error(errno, "Cannot read " + file.string());
    }
    sha1::Hasher hasher;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return system_error(errno, "Cannot read " + file.string());
        }
        if (count == 0) {
            break;
        }
        hasher.update(std::string_view(buffer, static_cast<std::size_t>(count)));
    }
    return hasher.finish();
}

// One read-only run of the snapshot under the preparation, bounded to the snapshot's limit.
Result<std::string> run_snapshot_command(
    const command::GitCommandRunner& runner, const std::filesystem::path& root,
    std::vector<std::string> arguments,
    const std::shared_ptr<status_request::StatusRequest>& preparation) {
    Result<command::CommandOutput> output =
        runner.run_requested(command::Initiator::automatic, preparation, root, std::move(arguments),
                             std::nullopt, true, {0});
    if (!output) {
        return std::unexpected(output.error());
    }
    if (output->stdout_bytes.size() > snapshot_output_limit) {
        return std::unexpected<GitCoreError>(
            GitCoreError::InvalidDiff{"The file discard check exceeds its 64 MiB budget"});
    }
    return std::move(output->stdout_bytes);
}

}  // namespace

void original_paths(const std::vector<FileDiscardTarget>& targets, std::vector<std::string>& out) {
    for (const FileDiscardTarget& target : targets) {
        if (target.original_path) {
            out.push_back(*target.original_path);
        }
    }
}

// Unique removes only neighbours that are equal, so the sort must come first: b, a, b becomes a,
// b, b and then a, b.
void sort_unique(std::vector<std::string>& paths) {
    std::ranges::sort(paths);
    const auto [first, last] = std::ranges::unique(paths);
    paths.erase(first, last);
}

bool contains_gitlink_entry(std::string_view listing) {
    for (std::size_t offset = 0; offset < listing.size();) {
        std::size_t end = listing.find('\0', offset);
        if (end == std::string_view::npos) {
            end = listing.size();
        }
        const std::string_view record = listing.substr(offset, end - offset);
        // A record begins with its mode, and 160000 is the mode git gives a submodule's entry.
        // Only the start of the record counts, so a file whose name contains these digits does not
        // match.
        if (record.size() >= 7 && record.starts_with("160000 ")) {
            return true;
        }
        offset = end + 1;
    }
    return false;
}

// Fills batches greedily and keeps the order of the paths. Each path costs its length plus one
// byte for the NUL that ends an argument. With a budget of 10, abcd and efgh cost 5 each and share
// a batch, since 10 does not exceed 10; ij would bring it to 13 and opens the next one. No paths
// give no batches.
std::vector<std::vector<std::string>> path_batches(const std::vector<std::string>& paths,
                                                   std::size_t budget) {
    std::vector<std::vector<std::string>> batches;
    std::size_t used = 0;
    for (const std::string& path : paths) {
        if (batches.empty() || (used + path.size() + 1 > budget && !batches.back().empty())) {
            batches.emplace_back();
            used = 0;
        }
        batches.back().push_back(path);
        used += path.size() + 1;
    }
    return batches;
}

// The components are views into the caller's string, so that string must outlive them.
Result<std::vector<std::string_view>> path_components(std::string_view path) {
    if (!repository::validate_relative_path(path)) {
        return invalid_path();
    }
    std::vector<std::string_view> components;
    for (std::string_view rest = path;;) {
        const std::size_t slash = rest.find('/');
        components.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    for (const std::string_view component : components) {
        if (component.empty() || component == "." || component == ".." || component == ".git") {
            return invalid_path();
        }
    }
    return components;
}

Result<DiscardTargetState> resolve_discard_target(const std::filesystem::path& root,
                                                  std::string_view path) {
    Result<std::vector<std::string_view>> split = path_components(path);
    if (!split) {
        return std::unexpected(split.error());
    }
    const std::vector<std::string_view>& components = *split;
    std::filesystem::path current = root;
    for (std::size_t index = 0; index < components.size(); ++index) {
        current /= std::string(components[index]);
        struct stat metadata {};
        if (::lstat(current.c_str(), &metadata) != 0) {
            // An absent path is a valid state, not an error: it is recorded with present false and
            // the other fields at their defaults. ENOTDIR can come up when a parent folder is
            // replaced after its own check.
            if (errno == ENOENT || errno == ENOTDIR) {
                return DiscardTargetState{};
            }
            return system_error(errno, "Cannot inspect " + current.string());
        }
        const bool last = index + 1 == components.size();
        if (!last) {
            // lstat reports a link as a link, so a link to a folder fails this test as well and
            // nothing beyond it is inspected.
            if (!S_ISDIR(metadata.st_mode)) {
                return invalid_path();
            }
            continue;
        }
        if (!S_ISREG(metadata.st_mode) && !S_ISLNK(metadata.st_mode)) {
            return std::unexpected<GitCoreError>(GitCoreError::InvalidDiff{
                "File discard is unavailable for directories or submodules"});
        }
        DiscardTargetState state;
        state.present = true;
        state.device = metadata.st_dev;
        state.inode = metadata.st_ino;
        state.mode = metadata.st_mode;
        state.size = metadata.st_size;
        state.modified_seconds = metadata.st_mtim.tv_sec;
        state.modified_nanoseconds = metadata.st_mtim.tv_nsec;
        // The change time moves even when a program sets the modification time back after a write.
        state.changed_seconds = metadata.st_ctim.tv_sec;
        state.changed_nanoseconds = metadata.st_ctim.tv_nsec;
        if (S_ISLNK(metadata.st_mode)) {
            std::error_code error;
            const std::filesystem::path target = std::filesystem::read_symlink(current, error);
            if (error) {
                return system_error(error.value(), "Cannot read the link " + current.string());
            }
            state.link_target = target.native();
        } else {
            Result<sha1::Digest> hash = hash_file(current);
            if (!hash) {
                return std::unexpected(hash.error());
            }
            state.content_hash = *hash;
        }
        return state;
    }
    return invalid_path();
}

Result<std::map<std::string, std::string>> staged_rename_sources(
    const command::GitCommandRunner& runner, const std::filesystem::path& root,
    const std::vector<std::string>& scope,
    const std::shared_ptr<status_request::StatusRequest>& preparation) {
    // No path follows the "--": given only the new path, git could not pair it with its source and
    // would report a plain addition. --find-renames asks for the pairing whatever the user's
    // configuration says.
    Result<std::string> output = run_snapshot_command(
        runner.isolated_logged(), root,
        {"--no-optional-locks", "diff", "--cached", "--name-status", "-z", "--find-renames",
         "--diff-filter=R", "--no-ext-diff", "--no-textconv", "--"},
        preparation);
    if (!output) {
        return std::unexpected(output.error());
    }
    std::vector<std::string_view> fields;
    const std::string_view text = *output;
    for (std::size_t offset = 0; offset < text.size();) {
        std::size_t end = text.find('\0', offset);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        fields.push_back(text.substr(offset, end - offset));
        offset = end + 1;
    }
    // A rename takes three fields: R with a similarity score, the source, the new path, as in
    // R100, old.txt, new.txt. With any other grouping, such as 4 fields, sources and new paths
    // could not be told apart.
    if (fields.size() % 3 != 0) {
        return stale();
    }
    const std::set<std::string_view> wanted(scope.begin(), scope.end());
    std::map<std::string, std::string> renames;
    for (std::size_t index = 0; index < fields.size(); index += 3) {
        if (!fields[index].starts_with('R')) {
            return stale();
        }
        if (wanted.contains(fields[index + 2])) {
            renames.emplace(std::string(fields[index + 2]), std::string(fields[index + 1]));
        }
    }
    return renames;
}

Result<FileDiscardSnapshot> take_snapshot(
    const command::GitCommandRunner& runner, const std::filesystem::path& root,
    const std::filesystem::path& git_dir, const std::vector<std::string>& scope,
    bool include_staged, const std::shared_ptr<status_request::StatusRequest>& preparation) {
    if (Result<void> unlocked = repository::ensure_index_unlocked(git_dir); !unlocked) {
        return std::unexpected(unlocked.error());
    }
    for (const char* name : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD", "BISECT_LOG",
                             "rebase-merge", "rebase-apply", "sequencer"}) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(git_dir / name, error))) {
            return std::unexpected<GitCoreError>(GitCoreError::InvalidOperation{
                "File discard is unavailable during an in-progress Git operation"});
        }
    }
    // An empty scope gives no batches, so without this check the result would be an empty snapshot
    // that says nothing about HEAD and equals any other empty one.
    if (scope.empty()) {
        return invalid_path();
    }
    // Git never sees a path that the discard could not safely inspect.
    for (const std::string& path : scope) {
        if (Result<std::vector<std::string_view>> split = path_components(path); !split) {
            return std::unexpected(split.error());
        }
    }
    const command::GitCommandRunner isolated = runner.isolated_logged();
    const std::set<std::string_view> wanted(scope.begin(), scope.end());
    FileDiscardSnapshot snapshot;
    std::set<std::string> seen;
    bool staged_addition = false;
    bool first_batch = true;
    for (const std::vector<std::string>& batch : path_batches(scope, argument_budget)) {
        // --no-optional-locks keeps status from writing a refreshed index. With
        // --untracked-files=all git names each file in an untracked folder; otherwise it could
        // report just the folder new/, and a scope path like new/a.txt would find no record.
        std::vector<std::string> status_arguments{"--no-optional-locks",
                                                  "-c",
                                                  "core.untrackedCache=false",
                                                  "status",
                                                  "--porcelain=v2",
                                                  "--branch",
                                                  "-z",
                                                  "--untracked-files=all",
                                                  "--ignore-submodules=none",
                                                  "--"};
        status_arguments.insert(status_arguments.end(), batch.begin(), batch.end());
        Result<std::string> output =
            run_snapshot_command(isolated, root, std::move(status_arguments), preparation);
        if (!output) {
            return std::unexpected(output.error());
        }
        Result<status::StatusSnapshot> parsed = status::parse_status(*output);
        if (!parsed) {
            return std::unexpected(parsed.error());
        }
        // Each batch is a run of its own, so HEAD can move between two of them. The first batch
        // sets the commit and the later ones must report the same.
        if (first_batch) {
            snapshot.head_oid = parsed->head_oid;
            first_batch = false;
        } else if (snapshot.head_oid != parsed->head_oid) {
            return stale();
        }
        for (status::FileChange& record : parsed->files) {
            // A path also matches everything below it if it is a folder by now, so status can
            // report files that are not in the scope.
            if (!wanted.contains(record.path)) {
                continue;
            }
            if (!seen.insert(record.path).second) {
                return stale();
            }
            // Limited to the batch, git shows the new path of a staged rename as an addition when
            // the source is not among the batch's paths. This flag later decides whether the
            // rename lookup is needed.
            staged_addition = staged_addition || record.index_status == 'A';
            snapshot.records.push_back(std::move(record));
        }
        std::vector<std::string> listing_arguments{"ls-files", "--stage", "-z", "--"};
        listing_arguments.insert(listing_arguments.end(), batch.begin(), batch.end());
        Result<std::string> listing =
            run_snapshot_command(isolated, root, std::move(listing_arguments), preparation);
        if (!listing) {
            return std::unexpected(listing.error());
        }
        if (contains_gitlink_entry(*listing)) {
            return std::unexpected<GitCoreError>(
                GitCoreError::InvalidDiff{"File discard is unavailable for submodules"});
        }
        snapshot.stage_listing.append(*listing);
    }
    // Runs after all git batches and in scope order, so states[i] belongs to scope[i].
    for (const std::string& path : scope) {
        Result<DiscardTargetState> state = resolve_discard_target(root, path);
        if (!state) {
            return std::unexpected(state.error());
        }
        snapshot.states.push_back(std::move(*state));
    }
    // The lookup compares the whole index with HEAD, so it runs only when staged changes are
    // included and an addition could be one half of a rename.
    if (include_staged && staged_addition) {
        Result<std::map<std::string, std::string>> renames =
            staged_rename_sources(runner, root, scope, preparation);
        if (!renames) {
            return std::unexpected(renames.error());
        }
        snapshot.staged_renames = std::move(*renames);
    }
    // A cancel that arrives while the files are hashed, with no git run left to notice it, is
    // caught here.
    if (preparation->is_cancelled()) {
        return cancelled();
    }
    return snapshot;
}

}  // namespace corvane::core::file_discard
