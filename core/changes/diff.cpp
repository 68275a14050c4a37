#include "changes/diff.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/huge_pages.h"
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
    UnifiedDiffParser parser;
    parser.feed(bytes);
    return std::move(parser).finish(truncated);
}

void UnifiedDiffParser::reserve(std::size_t bytes) {
    // Room reserved and never written is never faulted in; the text of valid UTF-8 is as long
    // as its bytes.
    m_bytes.reserve(bytes);
    m_document.text.reserve(bytes);
    // A hunk line takes at least its marker and line feed, so an output of that size has at
    // most half as many records. Without this, a hunk whose header comes in the first piece
    // could make room only for the lines fed so far, and its records of a million lines would
    // be moved into new pages at each doubling while git waits for the reader.
    m_reservable += bytes / 2;
}

void UnifiedDiffParser::feed(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    const std::size_t start = m_bytes.size();
    m_bytes.append(bytes);
    // Room is made for the lines a hunk's header counts, but never more in all than the input
    // has lines and an allowance: headers that lie, hunk after hunk, would otherwise each make
    // room for the rest.
    m_reservable += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    // Only the new piece can hold a line feed not parsed yet: a line of megabytes fed in many
    // pieces is looked through once.
    const std::size_t last_feed = bytes.rfind('\n');
    if (last_feed != std::string_view::npos) {
        parse_lines_until(start + last_feed + 1);
    }
}

Result<DiffDocument> UnifiedDiffParser::finish(bool truncated) && {
    // A cut output is cut back after its last line feed; a whole one ends with its last line,
    // with or without a line feed.
    if (!truncated && m_parsed < m_bytes.size()) {
        parse_lines_until(m_bytes.size());
    }
    if (m_error) {
        return std::unexpected(std::move(*m_error));
    }
    close_hunk(m_parsed, truncated);
    m_document.is_truncated = truncated;
    m_document.loaded_bytes = m_parsed;
    return std::move(m_document);
}

void UnifiedDiffParser::parse_lines_until(std::size_t end) {
    if (m_error) {
        return;
    }
    const std::size_t start = m_parsed;
    for (std::size_t offset = start; offset < end && !m_error;) {
        const std::size_t feed = m_bytes.find('\n', offset);
        const std::size_t line_end = feed == std::string::npos || feed >= end ? end : feed + 1;
        parse_line(offset, line_end);
        offset = line_end;
    }
    m_parsed = end;
    if (!m_error) {
        m_document.text.append(
            text::decode_lossy(std::string_view(m_bytes).substr(start, end - start)));
    }
}

void UnifiedDiffParser::close_hunk(std::size_t end, bool partial) {
    if (!m_open_hunk) {
        return;
    }
    DiffHunk& hunk = m_document.hunks.back();
    hunk.is_partial = partial;
    // A header whose counts promise more lines than came (a cut diff, or a header that lies)
    // must not leave its hunk holding the room for them.
    if (hunk.lines.capacity() > 2 * hunk.lines.size() + 64) {
        hunk.lines.shrink_to_fit();
    }
    if (!hunk.is_partial) {
        const std::string_view bytes(m_bytes);
        const std::string_view file_header =
            bytes.substr(m_file_header_start, m_first_hunk_offset - m_file_header_start);
        const std::string_view body = bytes.substr(*m_open_hunk, end - *m_open_hunk);
        hunk.patch.reserve(file_header.size() + body.size());
        hunk.patch.append(file_header).append(body);
    }
    m_open_hunk.reset();
}

void UnifiedDiffParser::parse_line(std::size_t offset, std::size_t end) {
    const std::string_view line = std::string_view(m_bytes).substr(offset, end - offset);
    const std::string_view content = content_of(line);
    // The line terminator is ASCII, one unit each however the rest decodes.
    const std::uint64_t content_units = utf16_length(content);
    const std::uint64_t line_units = content_units + (line.size() - content.size());
    if (is_file_header(content)) {
        close_hunk(offset, false);
        m_file_header_start = offset;
        m_seen_hunk_in_file = false;
    } else if (is_hunk_header(content)) {
        close_hunk(offset, false);
        if (!m_seen_hunk_in_file) {
            m_first_hunk_offset = offset;
            m_seen_hunk_in_file = true;
        }
        Result<HunkHeader> numbers = parse_hunk_header(content);
        if (!numbers) {
            m_error = std::move(numbers.error());
            return;
        }
        DiffHunk hunk;
        hunk.index = static_cast<std::uint32_t>(m_document.hunks.size());
        hunk.header = text::decode_lossy(content);
        hunk.old_start = numbers->old_start;
        hunk.old_line_count = numbers->old_line_count;
        hunk.new_start = numbers->new_start;
        hunk.new_line_count = numbers->new_line_count;
        hunk.header_utf16_offset = m_utf16_offset;
        const std::uint64_t counted = std::min(numbers->old_line_count, m_reservable) +
                                      std::min(numbers->new_line_count, m_reservable) + 2;
        const std::uint64_t room = std::min(counted, m_reservable);
        m_reservable -= room;
        hunk.lines.reserve(static_cast<std::size_t>(room));
        huge_pages::advise(hunk.lines.data(), hunk.lines.capacity() * sizeof(DiffLine));
        m_document.hunks.push_back(std::move(hunk));
        m_open_hunk = offset;
        m_old_number = numbers->old_start;
        m_new_number = numbers->new_start;
    } else if (m_open_hunk) {
        DiffLine diff_line;
        std::vector<DiffLine>& lines = m_document.hunks.back().lines;
        diff_line.index = static_cast<std::uint32_t>(lines.size());
        diff_line.kind = DiffLineKind::metadata;
        if (!content.empty()) {
            switch (content.front()) {
                case '-':
                    diff_line.kind = DiffLineKind::deletion;
                    diff_line.old_line_number = m_old_number++;
                    break;
                case '+':
                    diff_line.kind = DiffLineKind::addition;
                    diff_line.new_line_number = m_new_number++;
                    break;
                case ' ':
                    diff_line.kind = DiffLineKind::context;
                    diff_line.old_line_number = m_old_number++;
                    diff_line.new_line_number = m_new_number++;
                    break;
                default:
                    break;
            }
        }
        diff_line.utf16_offset = m_utf16_offset;
        diff_line.utf16_length = content_units;
        if (lines.size() == lines.capacity()) {
            lines.reserve(std::max<std::size_t>(64, 2 * lines.size()));
            huge_pages::advise(lines.data(), lines.capacity() * sizeof(DiffLine));
        }
        lines.push_back(diff_line);
    }
    m_utf16_offset += line_units;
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
