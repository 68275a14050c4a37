/*
 * Turns raw git output into submodule records and resolves declared paths inside a worktree. The
 * parsers work on views into the caller's buffer and copy into strings only for what they return,
 * so results outlive the output. NUL-separated output goes through split, whose empty pieces the
 * callers skip, and object ids funnel through parse_submodule_oid. One malformed record fails the
 * whole parse, so callers never receive a partial list.
 */
#include "repository/submodule_records.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/text.h"
#include "history/history.h"
#include "repository/discovery.h"

namespace corvane::core::repository {

namespace {

constexpr std::string_view GITLINK_MODE = "160000";

std::string_view trim_line_ends_right(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Keeps empty pieces: "a\0b\0" split at NUL gives "a", "b" and "", and empty text gives one empty
// piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // When no separator is left, end is npos and end - start is still a huge count, which
        // substr clamps to the rest of the text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Folds only A to Z, by adding 32, so the result does not depend on the locale. Texts of different
// lengths are unequal.
bool equals_ascii_case_insensitive(std::string_view left, std::string_view right) {
    return std::ranges::equal(left, right, [](char a, char b) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(a) == lower(b);
    });
}

}  // namespace

GitCoreError invalid_operation_error(std::string_view message) {
    return GitCoreError::InvalidOperation{std::string(message)};
}

// Trailing line ends are dropped first, so the output of a git command can be passed in as it is.
Result<std::string> parse_submodule_oid(std::string_view bytes) {
    const std::string_view oid = trim_line_ends_right(bytes);
    if (!text::is_valid_utf8(oid)) {
        return std::unexpected(invalid_operation_error("Invalid submodule object ID"));
    }
    if (auto valid = history::validate_commit_oid(oid); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return std::string(oid);
}

// The index form reads "160000 <id> <stage>", the tree form "160000 commit <id>", each followed by
// a tab and the path. Empty output means no entry and gives an empty optional.
Result<std::optional<std::string>> parse_gitlink_entry(std::string_view output, bool index_form) {
    std::vector<std::string_view> pieces;
    for (const std::string_view piece : split(output, '\0')) {
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
    }
    if (pieces.empty()) {
        return std::nullopt;
    }
    // An unmerged index path can be listed once per stage, so several records are taken as a
    // conflict.
    if (pieces.size() > 1) {
        return std::unexpected(invalid_operation_error("The submodule gitlink is conflicted"));
    }
    // The path is cut off at the tab before splitting, because spaces in it would otherwise add
    // fields and break the count of three.
    const std::string_view head = pieces.front().substr(0, pieces.front().find('\t'));
    const std::vector<std::string_view> fields = split(head, ' ');
    if (fields.size() != 3 || fields[0] != GITLINK_MODE) {
        return std::unexpected(
            invalid_operation_error("The selected entry is not a submodule gitlink"));
    }
    std::string_view oid;
    if (index_form) {
        // A conflict can also leave a single record, for example with stage 2, so the count above
        // is not enough.
        if (fields[2] != "0") {
            return std::unexpected(invalid_operation_error("The submodule gitlink is conflicted"));
        }
        oid = fields[1];
    } else {
        if (fields[1] != "commit") {
            return std::unexpected(invalid_operation_error("Invalid submodule tree entry"));
        }
        oid = fields[2];
    }
    auto parsed = parse_submodule_oid(oid);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    return std::optional<std::string>(std::move(*parsed));
}

// Reads pairs of id and subject, each ended by NUL. For ">id1\0Fix\0\n<id2\0Old\0\n" it yields id1
// as added and id2 as not added, then meets the last line feed and stops.
Result<std::vector<SubmoduleCommit>> parse_submodule_commits(std::string_view output) {
    std::vector<SubmoduleCommit> commits;
    std::size_t position = 0;
    while (position < output.size()) {
        const std::size_t id_end = output.find('\0', position);
        // Git ends every record with a line feed, so each record after the first starts with
        // one.
        std::string_view id_piece = trim_line_ends_right(
            output.substr(position, id_end == std::string_view::npos ? id_end : id_end - position));
        while (!id_piece.empty() && (id_piece.front() == '\n' || id_piece.front() == '\r')) {
            id_piece.remove_prefix(1);
        }
        // An empty id with no NUL after it is just the final line feed. With a NUL, only that one
        // byte is stepped over, so position always advances.
        if (id_piece.empty()) {
            if (id_end == std::string_view::npos) {
                break;
            }
            position = id_end + 1;
            continue;
        }
        if (id_end == std::string_view::npos) {
            return std::unexpected(invalid_operation_error("Incomplete submodule commit record"));
        }
        const std::size_t subject_start = id_end + 1;
        const std::size_t subject_end = output.find('\0', subject_start);
        const std::string_view subject = output.substr(
            subject_start,
            subject_end == std::string_view::npos ? subject_end : subject_end - subject_start);
        std::string_view id = id_piece;
        // An id without a mark counts as added, the same as one marked '>'.
        bool added = true;
        if (id.front() == '<') {
            added = false;
            id.remove_prefix(1);
        } else if (id.front() == '>') {
            id.remove_prefix(1);
        }
        auto oid = parse_submodule_oid(id);
        if (!oid) {
            return std::unexpected(std::move(oid.error()));
        }
        commits.push_back({std::move(*oid), text::decode_lossy(subject), added});
        // A last subject without its closing NUL is accepted, whereas an id without one is an
        // error.
        if (subject_end == std::string_view::npos) {
            break;
        }
        position = subject_end + 1;
    }
    return commits;
}

Result<SubmodulePathRecord> parse_submodule_path_record(std::string_view record) {
    constexpr std::string_view prefix = "submodule.";
    constexpr std::string_view suffix = ".path";
    // Git writes the key, a line feed, then the value. Splitting at the first line feed leaves
    // later ones in the path.
    const std::size_t line_feed = record.find('\n');
    if (line_feed == std::string_view::npos) {
        return std::unexpected(
            GitCoreError::InvalidRefs{"submodule configuration record is missing its value"});
    }
    const std::string_view key = record.substr(0, line_feed);
    const std::string_view value = record.substr(line_feed + 1);
    // The prefix has 10 characters and the suffix 5, so a key needs at least 16. "submodule.path"
    // has 14 and passes both text tests by sharing its dot; without the length test the
    // subtraction below would wrap around.
    if (key.size() <= prefix.size() + suffix.size() || !key.starts_with(prefix) ||
        !key.ends_with(suffix)) {
        return std::unexpected(
            GitCoreError::InvalidRefs{"submodule configuration contains an invalid name"});
    }
    if (value.empty()) {
        return std::unexpected(GitCoreError::InvalidPath{});
    }
    // "submodule.libs/a.path" has 21 characters, so 21 - 10 - 5 = 6 are taken from offset 10,
    // giving "libs/a". Dots inside a name are kept.
    const std::string_view name =
        key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
    // Git's bytes: the name goes back to git in the keys of its other values.
    return SubmodulePathRecord{std::string(name), std::string(value)};
}

// Records keep git's order, and repeated names or paths are not merged.
Result<std::vector<SubmodulePathRecord>> parse_gitmodules_entries(std::string_view output) {
    std::vector<SubmodulePathRecord> entries;
    for (const std::string_view record : split(output, '\0')) {
        if (record.empty()) {
            continue;
        }
        auto entry = parse_submodule_path_record(record);
        if (!entry) {
            return std::unexpected(std::move(entry.error()));
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

// Walks the path one component at a time, so a symbolic link in the middle is found as well as one
// at the end. A path that does not exist is still returned in full; the root itself is not
// examined.
Result<std::filesystem::path> resolve_checked_worktree_path(const std::filesystem::path& root,
                                                            std::string_view relative) {
    if (auto valid = validate_relative_path(relative); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    std::filesystem::path joined = root;
    bool missing = false;
    for (const std::string_view component : split(relative, '/')) {
        if (component.empty()) {
            continue;
        }
        // Compared without regard to case because some file systems treat ".GIT" as the same
        // folder. The test comes before the skip for missing folders, so it also covers components
        // below one.
        if (equals_ascii_case_insensitive(component, ".git")) {
            return std::unexpected(GitCoreError::InvalidPath{});
        }
        joined /= std::string(component);
        // Below a missing folder nothing can exist, so nothing more needs to be looked at.
        if (missing) {
            continue;
        }
        struct stat info {};
        // lstat examines the link itself, which stat would follow and so hide. ENOTDIR means a
        // parent is not a folder, and is treated like a missing component.
        if (::lstat(joined.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                missing = true;
                continue;
            }
            return std::unexpected(GitCoreError::io_errno(errno));
        }
        if (S_ISLNK(info.st_mode)) {
            return std::unexpected(GitCoreError::InvalidPath{});
        }
    }
    return joined;
}

}  // namespace corvane::core::repository
