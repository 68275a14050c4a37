// git's unified diff through the diff parser, whole and cut at a read limit. The document's
// positions are UTF-16 offsets into its text that the views select and scroll by.
#include "changes/diff.h"
#include "base/text.h"
#include "fuzz/corpus_repositories.h"
#include "fuzz/fuzz.h"

namespace corvane::fuzz {
namespace {

using namespace std::string_view_literals;
namespace diff = core::diff;
using InvalidDiff = core::GitCoreError::InvalidDiff;

std::vector<std::string> diff_command(std::initializer_list<std::string> more) {
    std::vector<std::string> command = diff::pinned_diff_command();
    diff::push_diff_options(command, 3, false);
    command.insert(command.end(), more);
    return command;
}

void make_corpus(const CorpusWriter& corpus) {
    const test::TempRepo& rich = rich_repository();
    corpus.add("worktree", printed(rich, diff_command({})));
    corpus.add("staged", printed(rich, diff_command({"--cached", "-M"})));
    corpus.add("history", printed(rich, diff_command({"v1", "v3", "-M"})));
    corpus.add("binary", printed(rich, diff_command({"--binary", "v1", "v3"})));
    test::TempRepo lines;
    lines.write("text.txt", "one\r\ntwo\nthree \xff\xfe\nf\xc3\xbc\x6e\x66 \xf0\x9f\x98\x80\nlast");
    lines.commit_all("Base");
    lines.write("text.txt", "one\r\n2\nthree \xff\nf\xc3\xbc\x6e\x66 \xf0\x9f\x98\x81\nlast\n");
    corpus.add("line-ends-and-characters", printed(lines, diff_command({})));
    std::vector<std::string> zero = diff::pinned_diff_command();
    diff::push_diff_options(zero, 0, true);
    corpus.add("zero-context", printed(lines, zero));
}

// The document's text as UTF-16 code units, as the views index it.
std::u16string utf16_of(std::string_view text) {
    std::u16string units;
    while (!text.empty()) {
        const core::text::DecodedUnit unit = core::text::decode_one(text);
        const char32_t code_point = unit.valid ? unit.code_point : 0xFFFD;
        if (code_point > 0xFFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code_point));
        }
        text.remove_prefix(unit.length);
    }
    return units;
}

void check_document(const diff::DiffDocument& document, std::string_view bytes, bool truncated) {
    require(document.loaded_bytes <= bytes.size(), "more bytes loaded than given");
    require(core::text::is_valid_utf8(document.text), "a text that is not UTF-8");
    const std::u16string units = utf16_of(document.text);
    std::uint64_t previous_end = 0;
    for (std::size_t index = 0; index < document.hunks.size(); ++index) {
        const diff::DiffHunk& hunk = document.hunks[index];
        require(hunk.index == index, "hunks out of order");
        require(hunk.header_utf16_offset >= previous_end &&
                    hunk.header_utf16_offset + 2 < units.size() &&
                    units[hunk.header_utf16_offset] == u'@',
                "a hunk header that is not where its offset says");
        require(!hunk.is_partial || (truncated && index + 1 == document.hunks.size()),
                "a hunk cut off where the diff was not");
        require(hunk.is_partial ? hunk.patch.empty() : hunk.patch.find("@@ ") != std::string::npos,
                "a hunk patch without its header, or a cut hunk with a patch");
        std::uint64_t old_number = hunk.old_start;
        std::uint64_t new_number = hunk.new_start;
        previous_end = hunk.header_utf16_offset;
        for (std::size_t line_index = 0; line_index < hunk.lines.size(); ++line_index) {
            const diff::DiffLine& line = hunk.lines[line_index];
            require(line.index == line_index, "lines out of order");
            require(line.utf16_offset > previous_end &&
                        line.utf16_offset + line.utf16_length <= units.size(),
                    "a line outside the text or before the one above it");
            const char16_t marker = line.utf16_length == 0 ? u'\0' : units[line.utf16_offset];
            switch (line.kind) {
                case diff::DiffLineKind::addition:
                    require(marker == u'+' && line.new_line_number == new_number++ &&
                                !line.old_line_number,
                            "an addition without its marker or numbers");
                    break;
                case diff::DiffLineKind::deletion:
                    require(marker == u'-' && line.old_line_number == old_number++ &&
                                !line.new_line_number,
                            "a deletion without its marker or numbers");
                    break;
                case diff::DiffLineKind::context:
                    require(marker == u' ' && line.old_line_number == old_number++ &&
                                line.new_line_number == new_number++,
                            "a context line without its marker or numbers");
                    break;
                case diff::DiffLineKind::metadata:
                    break;
            }
            previous_end = line.utf16_offset + line.utf16_length;
        }
    }
    require(!truncated || document.is_truncated, "a cut diff that does not say so");
}

bool read(std::string_view bytes) {
    bool parsed = false;
    for (const bool truncated : {false, true}) {
        const auto document = diff::parse_unified_diff(bytes, truncated);
        if (const auto* read = parsed_or_refused<InvalidDiff>(document)) {
            check_document(*read, bytes, truncated);
            parsed = true;
        }
    }
    return parsed;
}

const TargetRegistration registration({
    .name = "diff",
    .make_corpus = make_corpus,
    .read = read,
    .separators = "@+- \\,"sv,
    .bounded_inputs = 15000,
});

}  // namespace
}  // namespace corvane::fuzz
