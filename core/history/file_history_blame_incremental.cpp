/*
 * Splits file contents into numbered lines and fills them with the commits that last changed them,
 * read from the output of git blame --incremental. A reader carries the state between lines: a
 * header opens a range, key lines fill a record kept per commit, and the filename line hands out
 * the finished range. Ranges may be applied in any order, since each one addresses the document by
 * line number. The document must be built first, because its truncated flag decides whether a
 * range past its last line is an error.
 */
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/huge_pages.h"
#include "base/text.h"
#include "history/file_history.h"

namespace corvane::core::file_history {
namespace {

std::unexpected<GitCoreError> invalid_incremental(std::string detail) {
    return std::unexpected<GitCoreError>(GitCoreError::InvalidHistory{std::move(detail)});
}

}  // namespace

// Contents with a NUL byte are flagged as binary and get no lines. A final feed ends the last line
// without starting a new one: "a\nb" and "a\nb\n" both give two lines, and empty contents give
// none.
BlameDocument blame_lines_of(std::string_view contents, bool truncated) {
    BlameDocument document;
    document.is_truncated = truncated;
    if (contents.find('\0') != std::string_view::npos) {
        document.is_binary = true;
        return document;
    }
    // Room for every line at once: growing would move each line made so far again and again.
    const auto feeds = static_cast<std::size_t>(std::count(contents.begin(), contents.end(), '\n'));
    document.lines.reserve(std::min(feeds + 1, max_blame_lines));
    // The advice covers the final buffer: the loop adds no more lines than were reserved, so the
    // vector does not move afterwards.
    huge_pages::advise(document.lines.data(), document.lines.capacity() * sizeof(BlameLine));
    std::size_t start = 0;
    while (start < contents.size()) {
        const std::size_t feed = contents.find('\n', start);
        // In contents that were cut short, a last line without a feed may be only part of a line,
        // so it is dropped.
        if (feed == std::string_view::npos && truncated) {
            break;
        }
        if (document.lines.size() >= max_blame_lines) {
            document.is_truncated = true;
            break;
        }
        const std::size_t end = feed == std::string_view::npos ? contents.size() : feed;
        BlameLine& line = document.lines.emplace_back();
        line.line_number = document.lines.size();
        line.content = text::decode_lossy(contents.substr(start, end - start));
        start = end + 1;
    }
    return document;
}

// Takes one line without its feed and returns a range only on the line that completes it. While
// m_current is unset, the next line that is not empty must be a header; once it is set, lines are
// read as keys with values, and unknown keys are ignored.
Result<std::optional<BlameRange>> IncrementalBlameReader::read_line(std::string_view line) {
    if (line.empty()) {
        return std::optional<BlameRange>();
    }
    if (!m_current) {
        // Every range has a header: its fields are not gathered into a list of their own.
        std::array<std::string_view, 4> pieces;
        std::size_t fields = 0;
        for (std::size_t start = 0;;) {
            // For the last field end is npos, and substr clips the huge length to the rest of the
            // line. Fields past the fourth are counted but not kept.
            const std::size_t end = line.find(' ', start);
            if (fields < pieces.size()) {
                pieces[fields] = line.substr(start, end - start);
            }
            ++fields;
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
        if (fields < pieces.size()) {
            return invalid_incremental("Invalid blame header");
        }
        std::string oid = text::decode_lossy(pieces[0]);
        if (!history::validate_commit_oid(oid)) {
            return invalid_incremental("commit object ID is malformed");
        }
        const auto original_line = text::parse_u64(pieces[1]);
        const auto line_number = text::parse_u64(pieces[2]);
        const auto line_count = text::parse_u64(pieces[3]);
        if (!original_line || !line_number || !line_count || *line_number == 0 ||
            *line_count == 0) {
            return invalid_incremental("Invalid blame line number");
        }
        BlameRange& range = m_current.emplace();
        range.first.uncommitted = oid.find_first_not_of('0') == std::string::npos;
        range.first.original_line = *original_line;
        range.first.line_number = *line_number;
        range.line_count = *line_count;
        // Git describes a commit only with its first range, so later headers with the same ID find
        // the remembered fields here. The lookup has to come before the ID is moved away.
        m_commit = &m_commits[oid];
        range.first.oid = std::move(oid);
        return std::optional<BlameRange>();
    }
    const std::size_t space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    const std::string_view value =
        space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    if (key == "author") {
        m_commit->author = text::decode_lossy(value);
    } else if (key == "author-mail") {
        m_commit->author_email = text::decode_lossy(value);
    } else if (key == "author-time") {
        const auto time = history::parse_timestamp(value, "author time");
        if (!time) {
            return invalid_incremental("Invalid blame timestamp");
        }
        m_commit->author_time = *time;
    } else if (key == "summary") {
        m_commit->summary = text::decode_lossy(value);
    } else if (key == "filename") {
        // Git names the file last: it ends the range.
        auto path = unquote_git_path(value);
        if (!path) {
            return std::unexpected(std::move(path.error()));
        }
        // Resetting m_current makes the next line a header again. The commit's fields are copied
        // below, not moved, since later ranges may need them.
        BlameRange range = std::move(*m_current);
        m_current.reset();
        range.first.original_path = std::move(*path);
        range.first.author = m_commit->author;
        range.first.author_email = m_commit->author_email;
        range.first.author_time = m_commit->author_time;
        range.first.summary = m_commit->summary;
        return std::optional<BlameRange>(std::move(range));
    }
    return std::optional<BlameRange>();
}

Result<std::vector<BlameRange>> parse_blame_incremental(std::string_view bytes) {
    IncrementalBlameReader reader;
    std::vector<BlameRange> ranges;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t feed = bytes.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? bytes.size() : feed;
        auto range = reader.read_line(bytes.substr(start, end - start));
        if (!range) {
            return std::unexpected(std::move(range.error()));
        }
        if (*range) {
            ranges.push_back(std::move(**range));
        }
        start = end + 1;
    }
    // A header whose filename line never came leaves a range open, which means the output was cut
    // off.
    if (!reader.at_range_end()) {
        return invalid_incremental("Incomplete blame output");
    }
    return ranges;
}

Result<void> apply_blame_range(BlameDocument& document, const BlameRange& range) {
    const std::uint64_t first = range.first.line_number;
    const std::uint64_t lines = document.lines.size();
    if (first == 0 || range.line_count == 0 ||
        (!document.is_truncated &&
         (first - 1 >= lines || range.line_count > lines - (first - 1)))) {
        return invalid_incremental("Blame range lies outside the file");
    }
    if (first - 1 >= lines) {
        // The lines past the cut are not shown.
        return {};
    }
    const std::uint64_t count = std::min(range.line_count, lines - (first - 1));
    for (std::uint64_t offset = 0; offset < count; ++offset) {
        BlameLine& line = document.lines[first - 1 + offset];
        if (line.line_number != first + offset) {
            return invalid_incremental("Blame range lies outside the file");
        }
        line.oid = range.first.oid;
        line.author = range.first.author;
        line.author_email = range.first.author_email;
        line.author_time = range.first.author_time;
        line.summary = range.first.summary;
        line.original_line = range.first.original_line + offset;
        line.original_path = range.first.original_path;
        line.uncommitted = range.first.uncommitted;
    }
    return {};
}

}  // namespace corvane::core::file_history
