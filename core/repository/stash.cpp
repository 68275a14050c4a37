/*
 * Turns the bytes git prints about stashes into typed entries and file paths, and works out which
 * entry a push produced. A listing is cut into lines, then into NUL-separated fields, and the
 * reference, object ID, time and subject are checked and converted in that order. One malformed
 * record fails the whole listing, so a caller gets every entry or an error. The functions share no
 * state; the push check relies on two listings that the caller took before and after the push,
 * both newest first.
 */
#include "repository/stash.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "history/history.h"

namespace corvane::core::repository {

namespace {

GitCoreError invalid_stash_record(std::string detail) {
    return GitCoreError::InvalidStash{std::move(detail)};
}

bool is_digit(char byte) {
    return byte >= '0' && byte <= '9';
}

// "WIP on <branch>: <message>" or "On <branch>: <message>"; anything else is all message.
void split_subject(const std::string& subject, StashEntry& entry) {
    // The first ": " ends the branch, since a git ref name can hold neither a colon nor a space.
    // "WIP on main: 1a2b3c4 fix: typo" gives branch "main" and message "1a2b3c4 fix: typo". A
    // prefix without ": " after it leaves the loop, and the whole subject becomes the message with
    // the branch left empty.
    for (std::string_view prefix : {std::string_view("WIP on "), std::string_view("On ")}) {
        if (!subject.starts_with(prefix)) {
            continue;
        }
        const std::string_view rest = std::string_view(subject).substr(prefix.size());
        const std::size_t colon = rest.find(": ");
        if (colon == std::string_view::npos) {
            break;
        }
        entry.branch = std::string(rest.substr(0, colon));
        entry.message = std::string(rest.substr(colon + 2));
        return;
    }
    entry.message = subject;
}

}  // namespace

Result<std::uint32_t> parse_stash_reference(std::string_view reference) {
    constexpr std::string_view prefix = "stash@{";
    // The shortest reference accepted is the 7-byte prefix, one digit and the brace. This size
    // check also keeps the subtraction below from wrapping around.
    if (reference.size() < prefix.size() + 2 || !reference.starts_with(prefix) ||
        reference.back() != '}') {
        return std::unexpected(invalid_stash_record("stash reference has an invalid format"));
    }
    // The 8 is the prefix plus the closing brace: "stash@{12}" has 10 bytes, so 2 are taken from
    // offset 7, giving "12".
    const std::string_view digits = reference.substr(prefix.size(), reference.size() - 8);
    // Signs, spaces and date selectors such as "stash@{2 hours ago}" stop here, before the number
    // is parsed.
    if (digits.empty() || !std::ranges::all_of(digits, is_digit)) {
        return std::unexpected(invalid_stash_record("stash reference has an invalid format"));
    }
    const auto value = text::parse_u64(digits);
    // The range is tested on the 64-bit value because the cast below would silently drop the high
    // bits.
    if (!value || *value > UINT32_MAX) {
        return std::unexpected(invalid_stash_record("stash index is out of range"));
    }
    return static_cast<std::uint32_t>(*value);
}

Result<std::vector<StashEntry>> parse_stash_list(std::string_view output) {
    std::vector<StashEntry> entries;
    for (const std::string_view line : text::split_lines(output)) {
        if (line.empty()) {
            continue;
        }
        std::string_view fields[4];
        std::size_t count = 0;
        std::string_view rest = line;
        // Only the first three NULs separate fields. Whatever follows the third is the subject,
        // even if it is empty or holds more NULs.
        while (count < 3) {
            const std::size_t nul = rest.find('\0');
            if (nul == std::string_view::npos) {
                break;
            }
            fields[count++] = rest.substr(0, nul);
            rest.remove_prefix(nul + 1);
        }
        if (count < 3) {
            return std::unexpected(
                invalid_stash_record("stash list record has an unexpected field count"));
        }
        fields[3] = rest;

        StashEntry entry;
        if (!text::is_valid_utf8(fields[0])) {
            return std::unexpected(invalid_stash_record("stash reference is not UTF-8"));
        }
        auto index = parse_stash_reference(fields[0]);
        if (!index) {
            return std::unexpected(std::move(index.error()));
        }
        entry.reference = std::string(fields[0]);
        entry.index = *index;
        if (!text::is_valid_utf8(fields[1])) {
            return std::unexpected(invalid_stash_record("stash object ID is not UTF-8"));
        }
        if (!history::validate_commit_oid(fields[1])) {
            return std::unexpected(invalid_stash_record("stash object ID has an invalid format"));
        }
        entry.oid = std::string(fields[1]);
        if (!text::is_valid_utf8(fields[2])) {
            return std::unexpected(invalid_stash_record("stash timestamp is not UTF-8"));
        }
        const auto created = text::parse_i64(fields[2]);
        if (!created) {
            return std::unexpected(invalid_stash_record("stash timestamp is not an integer"));
        }
        entry.created_at = *created;
        // Unlike the three fields before it, the subject is decoded rather than rejected when its
        // bytes are odd, so an unusual message does not make the listing fail.
        split_subject(text::decode_escaped(fields[3]), entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<StashFile> parse_stash_files(std::string_view output) {
    std::vector<StashFile> files;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\0', start);
        if (end == std::string_view::npos) {
            end = output.size();
        }
        const std::string_view path = output.substr(start, end - start);
        // Steps past the NUL. For a last path without one, end is the output size, so start goes
        // beyond it and the loop ends: "a\0b" yields "a", then "b".
        start = end + 1;
        if (path.empty()) {
            continue;
        }
        StashFile file;
        // Keeps the raw bytes, which still name the file when they are not UTF-8; the display name
        // is for showing only, and the flag below marks when it may differ.
        file.path = std::string(path);
        file.display_path = text::display_name(path);
        file.is_lossy_display = !text::is_valid_utf8(path);
        files.push_back(std::move(file));
    }
    return files;
}

Result<StashEntry> pushed_stash_entry(const std::vector<StashEntry>& before,
                                      std::vector<StashEntry> after, std::string_view git_output) {
    // A push of exactly the state the newest entry holds, within the same second, makes that
    // same commit: git saves the changes and cleans the tree, yet the listing gains no entry.
    // Only git's own answer (its messages are read in the C locale) tells it from a push of
    // nothing.
    const bool grew = after.size() > before.size();
    const bool same_commit_saved =
        !grew && !before.empty() && !after.empty() && after.front().oid == before.front().oid &&
        git_output.find("No local changes to save") == std::string_view::npos;
    if (!grew && !same_commit_saved) {
        return std::unexpected(GitCoreError::NothingToStash{});
    }
    // front() is valid on both ways here: a longer listing has at least one entry, and the other
    // case tested for an empty one.
    return std::move(after.front());
}

}  // namespace corvane::core::repository
