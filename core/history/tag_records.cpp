#include "history/tag_records.h"

#include <algorithm>
#include <string>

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

std::string_view trim_trailing_whitespace(std::string_view text) {
    // Unicode white space can only be trimmed from valid text; the message is already decoded.
    const std::string_view trimmed = text::trim_whitespace(text);
    if (trimmed.empty()) {
        return trimmed;
    }
    return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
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
    if (std::ranges::all_of(pieces.back(), is_ascii_whitespace)) {
        pieces.pop_back();
    }
    if (pieces.size() % 8 != 0) {
        return std::unexpected(invalid_tag("tag records have an unexpected field count"));
    }
    std::vector<TagInfo> tags;
    tags.reserve(pieces.size() / 8);
    for (std::size_t group = 0; group < pieces.size(); group += 8) {
        std::string_view reference = pieces[group];
        while (!reference.empty() && (reference.front() == '\r' || reference.front() == '\n')) {
            reference.remove_prefix(1);
        }
        TagInfo tag;
        tag.full_name = std::string(reference);
        constexpr std::string_view prefix = "refs/tags/";
        if (tag.full_name.starts_with(prefix)) {
            tag.name = tag.full_name.substr(prefix.size());
        }
        tag.display_name = text::decode_escaped(tag.name);
        tag.oid = text::decode_lossy(pieces[group + 2]);
        const std::string type = text::decode_lossy(pieces[group + 3]);
        const std::string_view time = pieces[group + 6];
        const auto created = time.empty() ? std::optional<std::int64_t>(0) : text::parse_i64(time);
        if (!created) {
            return std::unexpected(invalid_tag("tag timestamp is not an integer"));
        }
        tag.created_at = *created;
        if (tag.name.empty() || pieces[group + 1].empty() || !is_full_object_id(tag.oid) ||
            type.empty()) {
            return std::unexpected(invalid_tag("tag record is missing identity fields"));
        }
        if (type == "tag") {
            tag.kind = TagKind::annotated;
            tag.target_oid = text::decode_lossy(pieces[group + 4]);
            tag.target_type = text::decode_lossy(pieces[group + 5]);
            if (!is_full_object_id(tag.target_oid) || tag.target_type.empty()) {
                return std::unexpected(invalid_tag("annotated tag is missing its peeled target"));
            }
            const std::string message = text::decode_lossy(pieces[group + 7]);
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

void sort_tags(std::vector<TagInfo>& tags) {
    std::ranges::stable_sort(tags, [](const TagInfo& a, const TagInfo& b) {
        if (a.created_at != b.created_at) {
            return a.created_at > b.created_at;
        }
        return text::to_lower(a.name) < text::to_lower(b.name);
    });
}

Result<void> validate_tag_oid(std::string_view oid) {
    if (!is_full_object_id(oid)) {
        return std::unexpected(invalid_tag("tag object ID has an invalid format"));
    }
    return {};
}

}  // namespace corvane::core::history
