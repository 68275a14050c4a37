/*
 * Runs one quiet git command to refresh the index, and separately turns two status snapshots into
 * a sentence for the user. The two functions share no state; the comparison works purely in
 * memory, matching files by path.
 */
#include "repository/abort_preparation.h"

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

namespace corvane::core::abort_preparation {

namespace {

// The most paths a sentence names; the rest are counted.
constexpr std::size_t named_paths = 5;

// The map points into the snapshot, which must outlive it unchanged. Should a path occur twice,
// the first entry stays.
std::map<std::string, const status::FileChange*> by_path(const status::StatusSnapshot& snapshot) {
    std::map<std::string, const status::FileChange*> files;
    for (const status::FileChange& file : snapshot.files) {
        files.emplace(file.path, &file);
    }
    return files;
}

}  // namespace

// The settings given with "-c" apply to this run alone and outrank the repository's own.
// "--unmerged" lets the refresh carry on past conflicted entries, which a stopped merge normally
// has.
void refresh_index(const command::GitCommandRunner& runner,
                   const std::filesystem::path& root_path) {
    // A refresh that fails leaves the index as it was; the abort then says why it cannot run.
    (void)runner.run(command::Initiator::automatic, root_path,
                     {"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null",
                      "update-index", "-q", "--unmerged", "--refresh"},
                     std::nullopt, false, {0, 1});
}

std::string change_outcome(const status::StatusSnapshot& before,
                           const status::StatusSnapshot& after) {
    const auto old_files = by_path(before);
    const auto new_files = by_path(after);
    std::vector<std::string> changed;
    for (const auto& [path, file] : old_files) {
        const auto found = new_files.find(path);
        // Compares the file records, not the pointers, which always differ between two snapshots.
        if (found == new_files.end() || !(*found->second == *file)) {
            changed.push_back(path);
        }
    }
    // Adds just the paths that are new, so no path is listed twice. They follow the earlier ones,
    // each group in path order.
    for (const auto& [path, file] : new_files) {
        if (!old_files.contains(path)) {
            changed.push_back(path);
        }
    }
    // The branch counts too, since a switch between two branches at the same commit leaves the id
    // equal.
    const bool moved = before.head_oid != after.head_oid || before.branch_name != after.branch_name;
    if (changed.empty() && !moved) {
        return "Nothing was changed.";
    }
    std::string sentence;
    if (moved) {
        sentence = "HEAD now points to " + after.head_oid.value_or("no commit") + " on " +
                   after.branch_name + ".";
    }
    if (!changed.empty()) {
        std::string list;
        for (std::size_t index = 0; index < changed.size() && index < named_paths; ++index) {
            list += (index == 0 ? "" : ", ") + changed[index];
        }
        // With seven changed files, five are named and " and 2 more" follows.
        if (changed.size() > named_paths) {
            list += " and " + std::to_string(changed.size() - named_paths) + " more";
        }
        sentence +=
            (sentence.empty() ? "" : " ") + std::string("These files were changed: ") + list + ".";
    }
    return sentence;
}

}  // namespace corvane::core::abort_preparation
