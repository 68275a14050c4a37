#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/error.h"

namespace corvane::core::diff {

enum class DiffLineKind { context, addition, deletion, metadata };

struct DiffLine {
    std::uint32_t index = 0;
    DiffLineKind kind = DiffLineKind::context;
    std::optional<std::uint64_t> old_line_number;
    std::optional<std::uint64_t> new_line_number;
    // Position of the marker character in the document text, and the length without the line
    // terminator, both in UTF-16 code units.
    std::uint64_t utf16_offset = 0;
    std::uint64_t utf16_length = 0;
    bool operator==(const DiffLine&) const = default;
};

struct DiffHunk {
    std::uint32_t index = 0;
    std::string header;
    std::uint64_t old_start = 0;
    std::uint64_t old_line_count = 0;
    std::uint64_t new_start = 0;
    std::uint64_t new_line_count = 0;
    std::uint64_t header_utf16_offset = 0;
    // The file header followed by this hunk: a patch that git apply accepts on its own.
    std::string patch;
    std::vector<DiffLine> lines;
    // The diff was cut off inside this hunk: its lines stop where the read did, and it has no
    // patch, since applying part of a hunk would be applying another change.
    bool is_partial = false;
    bool operator==(const DiffHunk&) const = default;
};

struct DiffDocument {
    std::string text;
    std::vector<DiffHunk> hunks;
    bool is_truncated = false;
    std::uint64_t loaded_bytes = 0;
    // How large git's whole diff is, where it was counted past the cut; else 0.
    std::uint64_t whole_bytes = 0;
    // The working file goes through a filter driver of the repository's own configuration,
    // which the diff did not run: its hunks and lines cannot be staged or discarded.
    bool repository_filter = false;
    bool operator==(const DiffDocument&) const = default;
};

struct DiffOptions {
    std::uint32_t context_lines = 3;
    bool ignore_whitespace = false;
    bool operator==(const DiffOptions&) const = default;
};

struct HunkRange {
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    bool operator==(const HunkRange&) const = default;
};

struct HunkHeader {
    std::uint64_t old_start = 0;
    std::uint64_t old_line_count = 0;
    std::uint64_t new_start = 0;
    std::uint64_t new_line_count = 0;
    bool operator==(const HunkHeader&) const = default;
};

// Splits git's unified diff output into hunks and lines. With `truncated`, the output was cut
// at a byte limit: it is cut back after its last line feed and the hunk reaching the cut is
// left out.
Result<DiffDocument> parse_unified_diff(std::string_view bytes, bool truncated);

// Parses git's unified diff output piece by piece while git still writes it: each line is
// parsed once its line feed has come, so that little is left to do when git ends. Fed in any
// pieces, it makes the document parse_unified_diff makes of the whole output.
class UnifiedDiffParser {
  public:
    // Makes room for an output of up to `bytes`, so that what is fed, and the records of hunks
    // whose headers count their lines right, are never moved while the output grows to that
    // size.
    void reserve(std::size_t bytes);
    // Appends the next piece of the output.
    void feed(std::string_view bytes);
    // How many bytes were fed.
    std::size_t size() const { return m_bytes.size(); }
    // The document of everything fed; `truncated` as for parse_unified_diff.
    Result<DiffDocument> finish(bool truncated) &&;

  private:
    // Parses the line [offset, end) of the output.
    void parse_line(std::size_t offset, std::size_t end);
    // Parses the complete lines not parsed yet, and decodes their text.
    void parse_lines_until(std::size_t end);
    void close_hunk(std::size_t end, bool partial);

    std::string m_bytes;
    // Where the first line not parsed yet starts.
    std::size_t m_parsed = 0;
    DiffDocument m_document;
    std::optional<GitCoreError> m_error;
    std::size_t m_file_header_start = 0;
    std::size_t m_first_hunk_offset = 0;
    bool m_seen_hunk_in_file = false;
    // Where the open hunk's header line starts; the open hunk, when there is one, is the last.
    std::optional<std::size_t> m_open_hunk;
    std::uint64_t m_old_number = 0;
    std::uint64_t m_new_number = 0;
    std::uint64_t m_utf16_offset = 0;
    // How many line records may yet be reserved ahead: a fixed allowance, one a line fed, and
    // as many as the output reserved for can hold.
    std::uint64_t m_reservable = 65536;
};

// Parses the content of one "@@ -a,b +c,d @@" line.
Result<HunkHeader> parse_hunk_header(std::string_view content);
// Parses one range of a hunk header; `header` is the whole header line, for the message.
Result<HunkRange> parse_hunk_range(std::string_view range, std::string_view header);

// The number of UTF-16 code units of the lossy UTF-8 decoding of `bytes`.
std::uint64_t utf16_length(std::string_view bytes);

void push_diff_options(std::vector<std::string>& arguments, std::uint32_t context_lines,
                       bool ignore_whitespace);

// "git diff" with everything pinned that the user's configuration could change in output that
// is parsed or fed back to git apply: prefixes, colour, external drivers, text conversion and
// empty context lines.
std::vector<std::string> pinned_diff_command();

// The hunk header of a one-hunk patch: where its line and the body after it start, its numbers,
// and the section heading after the closing "@@" as the patch has it.
struct PatchHunkHeader {
    std::size_t offset = 0;
    std::size_t body_offset = 0;
    HunkHeader numbers;
    std::string heading;
};

// Finds and parses the first hunk header line of a patch.
Result<PatchHunkHeader> find_patch_hunk_header(std::string_view patch);

// Rebuilds a one-hunk patch so that it carries only the selected lines' changes. Unselected
// changes become context or are dropped so that the patch applies forward, or with `reverse`
// in reverse; the hunk header is recounted.
Result<std::string> build_selected_lines_patch(std::string_view patch,
                                               const std::vector<std::uint32_t>& selected,
                                               bool reverse);

// The one-hunk patch with the start of the side git apply writes set to where the hunk's lines
// are on the side it reads: git apply looks for a hunk from the start of the side it writes,
// which in a whole file's diff is shifted by every earlier hunk and makes a hunk applied alone
// land on the nearest lines that look alike. A range 0,0 (a file created or emptied) is kept.
Result<std::string> anchor_hunk_start(std::string_view patch, bool reverse);

// A copy of a diff line with its marker replaced by a space.
std::string as_context_line(std::string_view line);

}  // namespace corvane::core::diff
