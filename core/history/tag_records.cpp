/*
 * Turns the NUL-separated output of git's tag listings into tag values, and orders them. One
 * parser reads full records and the other reads bare name and id pairs, from which a further tag
 * of an already parsed object is built by copying that tag and replacing its names. The parsers
 * are all or nothing: the first malformed record makes the whole call an InvalidTag error, and no
 * partial list is returned. Results keep git's order until the sort is called separately.
 */
#include "history/tag_records.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/keyed_sort.h"
#include "base/text.h"
#include "history/history.h"

namespace corvane::core::history {

namespace {

GitCoreError invalid_tag(std::string detail) {
    return GitCoreError::InvalidTag{std::move(detail)};
}

bool is_ascii_whitespace(char byte) {
    return byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' || byte == ' ';
}

bool is_full_object_id(std::string_view oid) {
    return validate_commit_oid(oid).has_value();
}

// Cuts the end only, so an indented first line of a message keeps its indent. For "  note \n" the
// trimmed view starts at offset 2 and is 4 long, giving the first 6 bytes, "  note". The result is
// a view into the argument, which must outlive it.
std::string_view trim_trailing_whitespace(std::string_view text) {
    // Unicode white space can only be trimmed from valid text; the message is already decoded.
    const std::string_view trimmed = text::trim_whitespace(text);
    if (trimmed.empty()) {
        return trimmed;
    }
    return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

constexpr std::string_view TAGS_PREFIX = "refs/tags/";

// Keeps the three names in step. "refs/tags/v1.0" gives the name "v1.0"; a reference outside the
// prefix gets an empty name, which the record parser rejects.
void set_reference_name(TagInfo& tag, std::string_view full_name) {
    tag.full_name = std::string(full_name);
    tag.name = tag.full_name.starts_with(TAGS_PREFIX) ? tag.full_name.substr(TAGS_PREFIX.size())
                                                      : std::string();
    tag.display_name = text::ShownName(tag.name);
}

}  // namespace

Result<std::vector<TagInfo>> parse_tag_records(std::string_view output) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = output.find('\0', start);
        if (end == std::string_view::npos) {
            pieces.push_back(output.substr(start));
            break;
        }
        pieces.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    // Git ends every record with a line feed after its last NUL, so the final piece is normally
    // just that. Empty output yields one empty piece, which is dropped too, and the result is an
    // empty list.
    if (std::ranges::all_of(pieces.back(), is_ascii_whitespace)) {
        pieces.pop_back();
    }
    constexpr std::size_t fields = 7;
    if (pieces.size() % fields != 0) {
        return std::unexpected(invalid_tag("tag records have an unexpected field count"));
    }
    std::vector<TagInfo> tags;
    tags.reserve(pieces.size() / fields);
    for (std::size_t group = 0; group < pieces.size(); group += fields) {
        std::string_view reference = pieces[group];
        // The line feed that ends one record has no NUL after it, so it arrives at the front of
        // the next record's name and would break the prefix test.
        while (!reference.empty() && (reference.front() == '\r' || reference.front() == '\n')) {
            reference.remove_prefix(1);
        }
        TagInfo tag;
        set_reference_name(tag, reference);
        tag.oid = text::decode_lossy(pieces[group + 1]);
        const std::string type = text::decode_lossy(pieces[group + 2]);
        const std::string_view time = pieces[group + 5];
        // Git prints no creation date for a tag that points straight at a tree or blob; such a tag
        // gets time 0. Text that is present but not a number is an error.
        const auto created = time.empty() ? std::optional<std::int64_t>(0) : text::parse_i64(time);
        if (!created) {
            return std::unexpected(invalid_tag("tag timestamp is not an integer"));
        }
        tag.created_at = *created;
        if (tag.name.empty() || !is_full_object_id(tag.oid) || type.empty()) {
            return std::unexpected(invalid_tag("tag record is missing identity fields"));
        }
        // The starred fields are filled only for a tag object. For any other type the object is
        // itself the target, and the message stays empty because the contents field would hold the
        // commit's own message.
        if (type == "tag") {
            tag.kind = TagKind::annotated;
            tag.target_oid = text::decode_lossy(pieces[group + 3]);
            tag.target_type = text::decode_lossy(pieces[group + 4]);
            if (!is_full_object_id(tag.target_oid) || tag.target_type.empty()) {
                return std::unexpected(invalid_tag("annotated tag is missing its peeled target"));
            }
            const std::string message = text::decode_lossy(pieces[group + 6]);
            tag.message = std::string(trim_trailing_whitespace(message));
        } else {
            tag.kind = TagKind::lightweight;
            tag.target_oid = tag.oid;
            tag.target_type = type;
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

Result<std::vector<TagReference>> parse_tag_references(std::string_view output) {
    std::vector<TagReference> references;
    for (const std::string_view line : text::split_lines(output)) {
        if (line.empty()) {
            continue;
        }
        const std::size_t end = line.find('\0');
        // Two NULs are required, the second searched for only when the first exists, so this one
        // test catches either missing. Bytes after the second are ignored.
        const std::size_t oid_end = end == std::string_view::npos ? end : line.find('\0', end + 1);
        if (oid_end == std::string_view::npos) {
            return std::unexpected(invalid_tag("tag records have an unexpected field count"));
        }
        TagReference reference{std::string(line.substr(0, end)),
                               text::decode_lossy(line.substr(end + 1, oid_end - end - 1))};
        // The size test refuses the bare prefix, so a reference from here always has a non-empty
        // name.
        if (reference.full_name.size() <= TAGS_PREFIX.size() ||
            !reference.full_name.starts_with(TAGS_PREFIX) || !is_full_object_id(reference.oid)) {
            return std::unexpected(invalid_tag("tag record is missing identity fields"));
        }
        references.push_back(std::move(reference));
    }
    return references;
}

TagInfo tag_of_reference(const TagReference& reference, const TagInfo& same_object) {
    TagInfo tag = same_object;
    set_reference_name(tag, reference.full_name);
    return tag;
}

void sort_tags(std::vector<TagInfo>& tags) {
    // Each name lower-cased once, not at every comparison.
    keyed_sort::stable_sort_by_key(
        tags,
        [](const TagInfo& tag) { return std::pair(tag.created_at, text::to_lower(tag.name)); },
        [](const auto& a, const auto& b) {
            // Times run downwards and names upwards: (200, "b"), (100, "a"), (200, "A") come out
            // as "A", "b", "a".
            if (a.first != b.first) {
                return a.first > b.first;
            }
            return a.second < b.second;
        });
}

Result<void> validate_tag_oid(std::string_view oid) {
    if (!is_full_object_id(oid)) {
        return std::unexpected(invalid_tag("tag object ID has an invalid format"));
    }
    return {};
}

}  // namespace corvane::core::history
