#include "changes/diff.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"

namespace corvane::core::diff {
namespace {

std::unexpected<GitCoreError> invalid(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidDiff{std::move(detail)});
}

// The line starting at `offset`: up to and including a line feed, or to the end.
std::string_view line_at(std::string_view bytes, std::size_t offset) {
    const std::size_t feed = bytes.find('\n', offset);
    return feed == std::string_view::npos ? bytes.substr(offset)
                                          : bytes.substr(offset, feed + 1 - offset);
}

// A line without its final line feed and then without a final carriage return.
std::string_view content_of(std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

bool is_file_header(std::string_view content) {
    return content.size() >= 11 && content.starts_with("diff --git ");
}

bool is_hunk_header(std::string_view content) {
    return content.size() >= 3 && content.starts_with("@@ ");
}

// git's missing-line-feed marker ends the side or sides of the line before it. When the lines
// kept put a later line on such a side, the marked line needs its line feed there; kept as it
// was, git apply would join the two lines.
std::vector<std::string> settle_markers(const std::vector<std::string>& lines) {
    std::vector<bool> old_after(lines.size() + 1, false);
    std::vector<bool> new_after(lines.size() + 1, false);
    for (std::size_t i = lines.size(); i-- > 0;) {
        const char kind = lines[i].front();
        old_after[i] = old_after[i + 1] || kind == ' ' || kind == '-';
        new_after[i] = new_after[i + 1] || kind == ' ' || kind == '+';
    }
    std::vector<std::string> settled;
    settled.reserve(lines.size() + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.front() != '\\' || settled.empty()) {
            settled.push_back(line);
            continue;
        }
        const char marked = settled.back().front();
        const bool old_goes_on = old_after[i + 1] && (marked == ' ' || marked == '-');
        const bool new_goes_on = new_after[i + 1] && (marked == ' ' || marked == '+');
        if (!old_goes_on && !new_goes_on) {
            settled.push_back(line);
            continue;
        }
        if (marked != ' ' || (old_goes_on && new_goes_on)) {
            continue;
        }
        // A context line that goes on on one side only: it stays unterminated on the other.
        const std::string rest = settled.back().substr(1);
        settled.pop_back();
        settled.push_back("-" + rest);
        if (new_goes_on) {
            settled.push_back(line);
            settled.push_back("+" + rest);
        } else {
            settled.push_back("+" + rest);
            settled.push_back(line);
        }
    }
    return settled;
}

void append_hunk_header(std::string& patch, const HunkHeader& numbers, std::string_view heading) {
    patch.append("@@ -")
        .append(std::to_string(numbers.old_start))
        .append(",")
        .append(std::to_string(numbers.old_line_count))
        .append(" +")
        .append(std::to_string(numbers.new_start))
        .append(",")
        .append(std::to_string(numbers.new_line_count))
        .append(" @@")
        .append(heading)
        .append("\n");
}

}  // namespace

Result<DiffDocument> parse_unified_diff(std::string_view bytes, bool truncated) {
    if (truncated) {
        const std::size_t last_feed = bytes.rfind('\n');
        bytes = last_feed == std::string_view::npos ? std::string_view{}
                                                    : bytes.substr(0, last_feed + 1);
    }
    // One pass over the lines: a diff of a million lines is read once, and its line records go
    // straight into their hunks.
    DiffDocument document;
    document.is_truncated = truncated;
    document.loaded_bytes = bytes.size();
    std::size_t file_header_start = 0;
    std::size_t first_hunk_offset = 0;
    bool seen_hunk_in_file = false;
    // Where the open hunk's header line starts; the open hunk, when there is one, is the last.
    std::optional<std::size_t> open_hunk;
    std::uint64_t old_number = 0;
    std::uint64_t new_number = 0;
    // Room is made for the lines a hunk's header counts, but never more in all than the input
    // has lines: headers that lie, hunk after hunk, would otherwise each make room for the rest.
    std::uint64_t reservable =
        static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    const auto close_hunk = [&](std::size_t end) {
        if (!open_hunk) {
            return;
        }
        DiffHunk& hunk = document.hunks.back();
        hunk.is_partial = truncated && end == bytes.size();
        // A header whose counts promise more lines than came (a cut diff, or a header that
        // lies) must not leave its hunk holding the room for them.
        if (hunk.lines.capacity() > 2 * hunk.lines.size() + 64) {
            hunk.lines.shrink_to_fit();
        }
        if (!hunk.is_partial) {
            const std::string_view file_header =
                bytes.substr(file_header_start, first_hunk_offset - file_header_start);
            const std::string_view body = bytes.substr(*open_hunk, end - *open_hunk);
            hunk.patch.reserve(file_header.size() + body.size());
            hunk.patch.append(file_header).append(body);
        }
        open_hunk.reset();
    };
    std::uint64_t utf16_offset = 0;
    for (std::size_t offset = 0; offset < bytes.size();) {
        const std::string_view line = line_at(bytes, offset);
        const std::string_view content = content_of(line);
        // The line terminator is ASCII, one unit each however the rest decodes.
        const std::uint64_t content_units = utf16_length(content);
        const std::uint64_t line_units = content_units + (line.size() - content.size());
        if (is_file_header(content)) {
            close_hunk(offset);
            file_header_start = offset;
            seen_hunk_in_file = false;
        } else if (is_hunk_header(content)) {
            close_hunk(offset);
            if (!seen_hunk_in_file) {
                first_hunk_offset = offset;
                seen_hunk_in_file = true;
            }
            const Result<HunkHeader> numbers = parse_hunk_header(content);
            if (!numbers) {
                return std::unexpected(numbers.error());
            }
            DiffHunk hunk;
            hunk.index = static_cast<std::uint32_t>(document.hunks.size());
            hunk.header = text::decode_lossy(content);
            hunk.old_start = numbers->old_start;
            hunk.old_line_count = numbers->old_line_count;
            hunk.new_start = numbers->new_start;
            hunk.new_line_count = numbers->new_line_count;
            hunk.header_utf16_offset = utf16_offset;
            const std::uint64_t counted = std::min(numbers->old_line_count, reservable) +
                                          std::min(numbers->new_line_count, reservable) + 2;
            const std::uint64_t room = std::min(counted, reservable);
            reservable -= room;
            hunk.lines.reserve(static_cast<std::size_t>(room));
            document.hunks.push_back(std::move(hunk));
            open_hunk = offset;
            old_number = numbers->old_start;
            new_number = numbers->new_start;
        } else if (open_hunk) {
            DiffLine diff_line;
            std::vector<DiffLine>& lines = document.hunks.back().lines;
            diff_line.index = static_cast<std::uint32_t>(lines.size());
            diff_line.kind = DiffLineKind::metadata;
            if (!content.empty()) {
                switch (content.front()) {
                    case '-':
                        diff_line.kind = DiffLineKind::deletion;
                        diff_line.old_line_number = old_number++;
                        break;
                    case '+':
                        diff_line.kind = DiffLineKind::addition;
                        diff_line.new_line_number = new_number++;
                        break;
                    case ' ':
                        diff_line.kind = DiffLineKind::context;
                        diff_line.old_line_number = old_number++;
                        diff_line.new_line_number = new_number++;
                        break;
                    default:
                        break;
                }
            }
            diff_line.utf16_offset = utf16_offset;
            diff_line.utf16_length = content_units;
            lines.push_back(diff_line);
        }
        utf16_offset += line_units;
        offset += line.size();
    }
    close_hunk(bytes.size());
    document.text = text::decode_lossy(bytes);
    return document;
}

Result<HunkHeader> parse_hunk_header(std::string_view content) {
    const auto failure = [&] {
        return invalid("invalid hunk header " + text::decode_lossy(content));
    };
    if (content.size() <= 3 || !content.starts_with("@@ -")) {
        return failure();
    }
    const std::size_t old_end = content.find(' ', 4);
    if (old_end == std::string_view::npos || old_end + 2 > content.size() ||
        content[old_end + 1] != '+') {
        return failure();
    }
    const std::size_t new_begin = old_end + 2;
    const std::size_t new_end = content.find(' ', new_begin);
    if (new_end == std::string_view::npos || content.size() - new_end < 3 ||
        content.substr(new_end, 3) != " @@") {
        return failure();
    }
    const Result<HunkRange> old_range = parse_hunk_range(content.substr(4, old_end - 4), content);
    if (!old_range) {
        return std::unexpected(old_range.error());
    }
    const Result<HunkRange> new_range =
        parse_hunk_range(content.substr(new_begin, new_end - new_begin), content);
    if (!new_range) {
        return std::unexpected(new_range.error());
    }
    return HunkHeader{old_range->start, old_range->count, new_range->start, new_range->count};
}

Result<HunkRange> parse_hunk_range(std::string_view range, std::string_view header) {
    const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
        if (!text::is_valid_utf8(digits)) {
            return std::nullopt;
        }
        return text::parse_u64(digits);
    };
    const std::size_t comma = range.find(',');
    const std::optional<std::uint64_t> start = number(range.substr(0, comma));
    const std::optional<std::uint64_t> count = comma == std::string_view::npos
                                                   ? std::optional<std::uint64_t>(1)
                                                   : number(range.substr(comma + 1));
    if (!start || !count) {
        return invalid("invalid hunk header " + text::decode_lossy(header));
    }
    return HunkRange{*start, *count};
}

std::uint64_t utf16_length(std::string_view bytes) {
    std::uint64_t length = 0;
    while (!bytes.empty()) {
        // Runs of ASCII, most of any diff, are one unit a byte.
        const std::size_t ascii = text::ascii_prefix_length(bytes);
        length += ascii;
        bytes.remove_prefix(ascii);
        if (bytes.empty()) {
            break;
        }
        const text::DecodedUnit unit = text::decode_one(bytes);
        length += unit.valid && unit.code_point > 0xFFFF ? 2 : 1;
        bytes.remove_prefix(unit.length);
    }
    return length;
}

void push_diff_options(std::vector<std::string>& arguments, std::uint32_t context_lines,
                       bool ignore_whitespace) {
    arguments.push_back("--unified=" + std::to_string(context_lines));
    if (ignore_whitespace) {
        arguments.emplace_back("--ignore-all-space");
    }
}

std::vector<std::string> pinned_diff_command() {
    return {"-c",
            "diff.suppressBlankEmpty=false",
            "diff",
            "--no-ext-diff",
            "--no-textconv",
            "--no-color",
            "--src-prefix=a/",
            "--dst-prefix=b/"};
}

std::string as_context_line(std::string_view line) {
    std::string context(line);
    if (!context.empty()) {
        context.front() = ' ';
    }
    return context;
}

Result<PatchHunkHeader> find_patch_hunk_header(std::string_view patch) {
    std::size_t offset = 0;
    while (offset < patch.size() && !is_hunk_header(content_of(line_at(patch, offset)))) {
        offset += line_at(patch, offset).size();
    }
    if (offset >= patch.size()) {
        return invalid("patch has no hunk header");
    }
    const std::string_view line = line_at(patch, offset);
    if (!line.ends_with('\n')) {
        return invalid("hunk header is incomplete");
    }
    const std::string_view header = content_of(line);
    const Result<HunkHeader> numbers = parse_hunk_header(header);
    if (!numbers) {
        return std::unexpected(numbers.error());
    }
    const std::size_t closing = header.find("@@", 2);
    return PatchHunkHeader{offset, offset + line.size(), *numbers,
                           std::string(header.substr(closing + 2))};
}

Result<std::string> build_selected_lines_patch(std::string_view patch,
                                               const std::vector<std::uint32_t>& selected,
                                               bool reverse) {
    if (selected.empty()) {
        return std::unexpected<GitCoreError>(GitCoreError::EmptyPatch{});
    }
    const std::set<std::uint32_t> chosen(selected.begin(), selected.end());

    const Result<PatchHunkHeader> found = find_patch_hunk_header(patch);
    if (!found) {
        return std::unexpected(found.error());
    }
    const std::size_t header_offset = found->offset;
    const std::size_t body_offset = found->body_offset;
    if (body_offset >= patch.size()) {
        return std::unexpected<GitCoreError>(GitCoreError::EmptyPatch{});
    }

    std::vector<std::string> kept_lines;
    std::string body;
    std::uint64_t old_count = 0;
    std::uint64_t new_count = 0;
    bool has_change = false;
    bool previous_kept = true;
    std::uint32_t index = 0;
    for (std::size_t offset = body_offset; offset < patch.size(); ++index) {
        const std::string_view line = line_at(patch, offset);
        offset += line.size();
        const bool is_selected = chosen.contains(index);
        std::optional<std::string> kept;
        switch (line.front()) {
            case '+':
                if (is_selected) {
                    kept = std::string(line);
                    has_change = true;
                } else if (reverse) {
                    kept = as_context_line(line);
                }
                break;
            case '-':
                if (is_selected) {
                    kept = std::string(line);
                    has_change = true;
                } else if (!reverse) {
                    kept = as_context_line(line);
                }
                break;
            case '\\':
                if (previous_kept) {
                    kept = std::string(line);
                }
                break;
            default:
                kept = std::string(line);
                break;
        }
        previous_kept = kept.has_value();
        if (kept) {
            kept_lines.push_back(std::move(*kept));
        }
    }
    if (!has_change) {
        return std::unexpected<GitCoreError>(GitCoreError::EmptyPatch{});
    }
    for (const std::string& line : settle_markers(kept_lines)) {
        switch (line.front()) {
            case ' ':
                ++old_count;
                ++new_count;
                break;
            case '+':
                ++new_count;
                break;
            case '-':
                ++old_count;
                break;
            default:
                break;
        }
        body.append(line);
    }

    std::string rebuilt(patch.substr(0, header_offset));
    append_hunk_header(rebuilt,
                       {found->numbers.old_start, old_count, found->numbers.new_start, new_count},
                       text::decode_lossy(found->heading));
    rebuilt.append(body);
    return rebuilt;
}

Result<std::string> anchor_hunk_start(std::string_view patch, bool reverse) {
    const Result<PatchHunkHeader> found = find_patch_hunk_header(patch);
    if (!found) {
        return std::unexpected(found.error());
    }
    HunkHeader numbers = found->numbers;
    // A count of 0 gives the line after which the range would be; its lines start one later.
    if (!reverse && (numbers.new_start != 0 || numbers.new_line_count != 0)) {
        numbers.new_start = numbers.old_start + (numbers.old_line_count == 0 ? 1 : 0);
    }
    if (reverse && (numbers.old_start != 0 || numbers.old_line_count != 0)) {
        numbers.old_start = numbers.new_start + (numbers.new_line_count == 0 ? 1 : 0);
    }
    std::string anchored(patch.substr(0, found->offset));
    append_hunk_header(anchored, numbers, found->heading);
    anchored.append(patch.substr(found->body_offset));
    return anchored;
}

}  // namespace corvane::core::diff
