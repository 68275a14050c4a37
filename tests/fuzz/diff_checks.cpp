/*
 * Checks a parsed diff against the promises its offsets, markers and numbers make, and throws
 * through require() at the first one broken. The text is converted to UTF-16 once; then hunks and
 * lines are walked in order with one running end offset, which brings out overlaps, disorder and
 * offsets outside the text in a single pass. Line numbers are counted afresh from each hunk's
 * start and compared with the stored ones.
 */
#include "fuzz/diff_checks.h"

#include <string>

#include "base/text.h"
#include "fuzz/fuzz.h"

namespace corvane::fuzz {
namespace {

namespace diff = core::diff;

// The document's text as UTF-16 code units, as the views index it.
std::u16string utf16_of(std::string_view text) {
    std::u16string units;
    while (!text.empty()) {
        const core::text::DecodedUnit unit = core::text::decode_one(text);
        const char32_t code_point = unit.valid ? unit.code_point : 0xFFFD;
        // Code points past 0xFFFF take two units. For U+1F600 the rest is 0xF600: its upper bits,
        // 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
        if (code_point > 0xFFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code_point));
        }
        // The length must be at least one, or the loop would not end.
        text.remove_prefix(unit.length);
    }
    return units;
}

}  // namespace

void check_diff_document(const diff::DiffDocument& document, std::string_view bytes,
                         bool truncated) {
    require(document.loaded_bytes <= bytes.size(), "more bytes loaded than given");
    require(core::text::is_valid_utf8(document.text), "a text that is not UTF-8");
    const std::u16string units = utf16_of(document.text);
    std::uint64_t previous_end = 0;
    for (std::size_t index = 0; index < document.hunks.size(); ++index) {
        const diff::DiffHunk& hunk = document.hunks[index];
        require(hunk.index == index, "hunks out of order");
        // A header may begin right at the previous end, since the first hunk can start at offset
        // 0. The bound is tested before units is indexed, because && stops at the first false
        // part.
        require(hunk.header_utf16_offset >= previous_end &&
                    hunk.header_utf16_offset + 2 < units.size() &&
                    units[hunk.header_utf16_offset] == u'@',
                "a hunk header that is not where its offset says");
        // Only the last hunk of a diff that was cut may be partial, and such a hunk carries no
        // patch.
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
            // The strict comparison leaves room for the line feed, which the length does not
            // count: after a line at 10 of length 5, the next starts at 16 or later.
            require(line.utf16_offset > previous_end &&
                        line.utf16_offset + line.utf16_length <= units.size(),
                    "a line outside the text or before the one above it");
            // An empty line may lie at the very end of the text, where there is no unit to read.
            // The zero matches no marker, so only metadata lines can be empty.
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
                // Metadata lines have no marker or number to check and do not move the counters.
                case diff::DiffLineKind::metadata:
                    break;
            }
            previous_end = line.utf16_offset + line.utf16_length;
        }
    }
    // This holds one way only: a document may call itself truncated although its input was whole.
    require(!truncated || document.is_truncated, "a cut diff that does not say so");
}

}  // namespace corvane::fuzz
