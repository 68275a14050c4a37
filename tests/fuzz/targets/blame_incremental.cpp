// `git blame --incremental` through the streaming blame's reader, its ranges laid on documents
// of the file's lines, whole and cut at a read limit; and the same bytes as the blamed file's
// contents that those documents are made of.
#include <algorithm>

#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"
#include "history/file_history.h"
#include "history/history.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace file_history = core::file_history;
using InvalidHistory = core::GitCoreError::InvalidHistory;
using InvalidPath = core::GitCoreError::InvalidPath;

// Documents longer than this are only laid out cut, which bounds an input's time.
constexpr std::uint64_t longest_document = 512;

void make_corpus(const CorpusWriter& corpus) {
    add_blames(corpus, "--incremental");
    // Plain file contents as a seed for read_contents, which takes every input as a file as well
    // as a blame.
    corpus.add("contents-file", printed(rich_repository(), {"show", "HEAD:a.txt"}));
}

bool valid_object_id(std::string_view oid) {
    return core::history::validate_commit_oid(oid).has_value();
}

void check_range(const file_history::BlameRange& range) {
    const file_history::BlameLine& first = range.first;
    require(valid_object_id(first.oid), "a range without a full commit id");
    require(first.uncommitted == (first.oid.find_first_not_of('0') == std::string::npos),
            "an uncommitted range told wrongly");
    // Lines count from 1. lay_out and read subtract one from the unsigned line number, so a zero
    // that got past this check would wrap round to a huge index.
    require(first.line_number > 0 && range.line_count > 0, "a range of no line");
    require(core::text::is_valid_utf8(first.author) &&
                core::text::is_valid_utf8(first.author_email) &&
                core::text::is_valid_utf8(first.summary),
            "text of a range that is not UTF-8");
}

void check_lines(const file_history::BlameDocument& document, std::string_view contents) {
    require(document.lines.size() <= file_history::max_blame_lines, "more lines than the limit");
    // A NUL anywhere in the contents makes the file binary, and the cut reading is held to the
    // same bytes as the whole one.
    require(document.is_binary == (contents.find('\0') != std::string_view::npos),
            "a binary file told wrongly");
    require(!document.is_binary || document.lines.empty(), "lines of a binary file");
    for (std::size_t index = 0; index < document.lines.size(); ++index) {
        const file_history::BlameLine& line = document.lines[index];
        // The index plus one has to be the number: a line skipped or counted twice shifts all
        // those after it.
        require(line.line_number == index + 1, "lines numbered out of turn");
        require(
            core::text::is_valid_utf8(line.content) && line.content.find('\n') == std::string::npos,
            "a line's content that is not one line of UTF-8");
    }
}

// The file's lines, as a streamed blame shows them before git names any commit.
bool read_contents(std::string_view bytes) {
    const file_history::BlameDocument whole = file_history::blame_lines_of(bytes, false);
    check_lines(whole, bytes);
    const file_history::BlameDocument cut = file_history::blame_lines_of(bytes, true);
    check_lines(cut, bytes);
    require(cut.is_truncated, "a cut file's lines that do not say so");
    require(cut.lines.size() <= whole.lines.size(), "more lines of a cut file than of the whole");
    return !whole.is_binary;
}

file_history::BlameDocument document_of(std::uint64_t lines, bool cut) {
    std::string contents;
    for (std::uint64_t line = 1; line <= lines; ++line) {
        contents += "line " + std::to_string(line) + "\n";
    }
    return file_history::blame_lines_of(contents, cut);
}

// Lays the ranges on a document of `lines` lines: a whole one takes every range that lies in
// it, a cut one every range at all.
void lay_out(const std::vector<file_history::BlameRange>& ranges, std::uint64_t lines, bool cut) {
    file_history::BlameDocument document = document_of(lines, cut);
    // Ranges are applied to the document in place, so this copy is what its line count, numbers
    // and contents are compared with afterwards.
    const file_history::BlameDocument before = document;
    bool refused = false;
    for (const file_history::BlameRange& range : ranges) {
        const bool inside = range.first.line_number - 1 < lines &&
                            range.line_count <= lines - (range.first.line_number - 1);
        const auto applied = file_history::apply_blame_range(document, range);
        if (!applied) {
            require_own_error<InvalidHistory>(applied.error());
            // A refusal is right only for a whole document and a range that leaves it; the check
            // after this block demands the converse. Laying out ends at the first refusal, so
            // later ranges are not applied.
            require(!cut && !inside, "a range refused that the document holds");
            refused = true;
            break;
        }
        require(cut || inside, "a range taken that lies outside the whole document");
    }
    require(document.lines.size() == before.lines.size(), "laying out ranges changed the lines");
    for (std::size_t index = 0; index < document.lines.size(); ++index) {
        const file_history::BlameLine& line = document.lines[index];
        require(line.line_number == before.lines[index].line_number &&
                    line.content == before.lines[index].content,
                "a range changed a line's number or content");
        // A line that no range covered keeps an empty id, which is allowed.
        require(line.oid.empty() || valid_object_id(line.oid), "a line given a broken commit id");
    }
    // After a refusal some ranges were never applied, so first lines can only be expected to be
    // blamed when all were taken. Ranges that start past the end of a cut document have no line to
    // look at.
    if (!refused) {
        for (const file_history::BlameRange& range : ranges) {
            const std::uint64_t first = range.first.line_number - 1;
            if (first < lines) {
                require(!document.lines[first].oid.empty(), "a range's first line left unblamed");
            }
        }
    }
}

// The contents are checked whatever the bytes are as a blame; when the ranges are refused, that
// reading alone decides the result.
bool read(std::string_view bytes) {
    const bool contents = read_contents(bytes);
    const auto ranges = file_history::parse_blame_incremental(bytes);
    const auto* parsed = parsed_or_refused<InvalidHistory, InvalidPath>(ranges);
    if (parsed == nullptr) {
        return contents;
    }
    std::uint64_t needed = 0;
    for (const file_history::BlameRange& range : *parsed) {
        check_range(range);
        const std::uint64_t first = range.first.line_number - 1;
        needed = std::max(needed, std::min(first, longest_document) +
                                      std::min(range.line_count, longest_document));
    }
    if (needed <= longest_document) {
        lay_out(*parsed, needed, false);
        // Half the length leaves out the end of the furthest range, which brings in the refusal: a
        // need of 7 lines becomes a document of 3.
        lay_out(*parsed, needed / 2, false);
    }
    // Runs for every parsed input, however far its ranges reach, on at most 256 lines.
    lay_out(*parsed, std::min(needed, longest_document) / 2, true);
    return true;
}

const TargetRegistration registration({
    .name = "blame_incremental",
    .make_corpus = make_corpus,
    .read = read,
    .separators = " \t\"\\"sv,
});

}  // namespace
}  // namespace corvane::fuzz
