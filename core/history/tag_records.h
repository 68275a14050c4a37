#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "git/error.h"

namespace corvane::core::history {

enum class TagKind : std::uint8_t { lightweight, annotated };

// `full_name` and `name` are the bytes git printed, which is what goes back to git; the
// display name is how the name is shown.
struct TagInfo {
    std::string full_name;
    std::string name;
    text::ShownName display_name;
    // The object the reference points at: the tag object of an annotated tag.
    std::string oid;
    // The object the tag finally names.
    std::string target_oid;
    std::string target_type;
    TagKind kind = TagKind::lightweight;
    std::string message;
    std::int64_t created_at = 0;

    bool operator==(const TagInfo&) const = default;
};

struct TagCreateOptions {
    std::string name;
    // The object to tag; HEAD when absent.
    std::optional<std::string> target_oid;
    TagKind kind = TagKind::lightweight;
    std::optional<std::string> message;
    bool operator==(const TagCreateOptions&) const = default;
};

// The for-each-ref format the tag listing runs with: seven fields, each ended by a NUL. The
// names are cut from the full names: git's short forms test each name for ambiguity. Every field
// but the name comes from the object the reference points at, which git reads anew for every
// reference: many tags of one object are listed through one of them.
inline constexpr std::string_view TAG_RECORD_FORMAT =
    "--format=%(refname)%00%(objectname)%00%(objecttype)%00%(*objectname)%00%(*objecttype)%00"
    "%(creatordate:unix)%00%(contents)%00";
// The format of the listing of tag references alone, which reads no object.
inline constexpr std::string_view TAG_REFERENCE_FORMAT = "--format=%(refname)%00%(objectname)%00";

struct TagReference {
    std::string full_name;
    std::string oid;
    bool operator==(const TagReference&) const = default;
};

// The tags of a listing in output order.
Result<std::vector<TagInfo>> parse_tag_records(std::string_view output);
// The references of a listing in TAG_REFERENCE_FORMAT, in output order.
Result<std::vector<TagReference>> parse_tag_references(std::string_view output);
// The tag of the reference, with everything its object gives taken from a tag of that object.
TagInfo tag_of_reference(const TagReference& reference, const TagInfo& same_object);

// Newest first; equal times by lower-cased name, bytewise; stable.
void sort_tags(std::vector<TagInfo>& tags);

// Exactly 40 or 64 hexadecimal digits in either case.
Result<void> validate_tag_oid(std::string_view oid);

}  // namespace corvane::core::history
