/*
 * Runs real git in throwaway repositories and checks that the parsed diff agrees with the files,
 * with git's own output and with git itself. Most tests commit an old text, write a new one, take
 * the diff through git_diff and turn it into a document with parse. expect_lines_match then
 * compares line numbers and UTF-16 ranges with both texts, and expect_patches_apply gives each
 * hunk's patch back to git. The order matters: patches are checked against the index, so the index
 * must still hold the old text at that point. Handwritten input covers malformed, overcounting,
 * combined and empty diffs and the hunk header grammar.
 */
#include "changes/diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/diff_arguments.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core::diff {
namespace {

using corvane::test::lines_of;
using corvane::test::TempRepo;

// "git diff" exits with 1 for --no-index when the files differ, so its exit is not checked.
std::string git_diff(const TempRepo& repo, const std::vector<std::string>& extra) {
    return repo.git_result(corvane::test::pinned_diff_arguments(extra)).out;
}

// A failed parse is recorded and an empty document returned, so the test goes on; callers that
// index hunks therefore assert their number first. The lvalue value_or copies the document, so
// vector capacities seen through this helper are not the parser's own.
DiffDocument parse(std::string_view bytes, bool truncated = false) {
    Result<DiffDocument> document = parse_unified_diff(bytes, truncated);
    EXPECT_TRUE(document.has_value()) << document.error().message();
    return document.value_or(DiffDocument{});
}

// An independent UTF-8 to UTF-16 conversion of valid UTF-8.
std::u16string utf16(std::string_view utf8) {
    // The input must be valid: the sequence length comes from the lead byte alone, and the
    // continuation bytes are read without a bounds check. Tests with invalid bytes pass in only
    // the document's text, where replacement characters stand for them, and leave out
    // expect_lines_match, which converts raw file lines.
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For F0 9F 98 80 the lead gives 0, and the three continuation bytes bring
        // the value to 0x1F600.
        char32_t code_point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (code_point > 0xFFFF) {
            // Code points above 0xFFFF take two units, ten bits in each. 0x1F600 less 0x10000 is
            // 0xF600, whose high bits 0x3D give 0xD83D and whose low bits 0x200 give 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code_point));
        }
        i += length;
    }
    return out;
}

// Every line's numbers point at its text in the old and new file, and its UTF-16 range in the
// document text holds exactly its content.
void expect_lines_match(const DiffDocument& document, const std::vector<std::string>& old_lines,
                        const std::vector<std::string>& new_lines) {
    // Offsets count UTF-16 units, not bytes, so the text is converted once and all ranges are cut
    // from the converted string.
    const std::u16string text = utf16(document.text);
    for (const DiffHunk& hunk : document.hunks) {
        SCOPED_TRACE(hunk.header);
        EXPECT_EQ(text.substr(hunk.header_utf16_offset, utf16(hunk.header).size()),
                  utf16(hunk.header));
        for (const DiffLine& line : hunk.lines) {
            SCOPED_TRACE(line.index);
            const std::u16string shown = text.substr(line.utf16_offset, line.utf16_length);
            // The first unit is the diff marker and the rest is the content, so even an empty file
            // line has a length of one. Without this check, substr(1) would throw on an empty
            // range.
            ASSERT_FALSE(shown.empty());
            const std::u16string body = shown.substr(1);
            const auto line_text = [&](const std::vector<std::string>& file, std::uint64_t n) {
                // Line numbers start at one. at() throws for a number outside the file, which
                // fails the test instead of reading past the end.
                std::string raw = file.at(n - 1);
                // A line's range stops before a carriage return that precedes the line feed, so
                // one is dropped from the file's line too. A second one before it is content and
                // stays.
                if (!raw.empty() && raw.back() == '\r') {
                    raw.pop_back();
                }
                return utf16(raw);
            };
            switch (line.kind) {
                case DiffLineKind::deletion:
                    EXPECT_EQ(shown[0], u'-');
                    EXPECT_EQ(body, line_text(old_lines, *line.old_line_number));
                    EXPECT_FALSE(line.new_line_number.has_value());
                    break;
                case DiffLineKind::addition:
                    EXPECT_EQ(shown[0], u'+');
                    EXPECT_EQ(body, line_text(new_lines, *line.new_line_number));
                    EXPECT_FALSE(line.old_line_number.has_value());
                    break;
                case DiffLineKind::context:
                    EXPECT_EQ(shown[0], u' ');
                    // A context line has to match both files, each at its own number; the two
                    // numbers differ once an earlier edit has added or removed lines.
                    EXPECT_EQ(body, line_text(old_lines, *line.old_line_number));
                    EXPECT_EQ(body, line_text(new_lines, *line.new_line_number));
                    break;
                case DiffLineKind::metadata:
                    // The marker for a missing final line feed belongs to neither file, so there
                    // is no file line to compare it with.
                    EXPECT_EQ(shown[0], u'\\');
                    break;
            }
        }
    }
}

void expect_patches_apply(const TempRepo& repo, const DiffDocument& document,
                          std::vector<std::string> extra = {}) {
    for (const DiffHunk& hunk : document.hunks) {
        SCOPED_TRACE(hunk.header);
        // With --check git changes nothing, so each hunk is tried alone against the same index,
        // not on top of the hunks before it. With --cached the edited working file plays no part.
        // A patch must therefore carry its own file header.
        std::vector<std::string> args{"apply", "--check", "--cached"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = repo.git_result(args, hunk.patch);
        EXPECT_EQ(result.exit_code, 0) << result.err;
    }
}

std::string numbered(int from, int to, std::string_view suffix = "") {
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += "line " + std::to_string(i) + std::string(suffix) + "\n";
    }
    return text;
}

TEST(DiffDocument, TwoHunksOfOneFile) {
    TempRepo repo;
    const std::string old_text = numbered(1, 30);
    repo.commit_file("a.txt", old_text, "base");
    std::string new_text = old_text;
    new_text.replace(new_text.find("line 3\n"), 7, "line three\nextra\n");
    new_text.replace(new_text.find("line 25\n"), 8, "");
    repo.write("a.txt", new_text);

    const DiffDocument document = parse(git_diff(repo, {"--", "a.txt"}));
    ASSERT_EQ(document.hunks.size(), 2u);
    EXPECT_EQ(document.hunks[0].header, "@@ -1,6 +1,7 @@");
    EXPECT_EQ((HunkHeader{document.hunks[1].old_start, document.hunks[1].old_line_count,
                          document.hunks[1].new_start, document.hunks[1].new_line_count}),
              (HunkHeader{22, 7, 23, 6}));
    EXPECT_EQ(document.hunks[1].index, 1u);
    // Everything before the first "@@" is the file header. The second hunk's patch must repeat it
    // and go straight on to its own header, without lines of the first hunk.
    const std::string file_header =
        document.hunks[0].patch.substr(0, document.hunks[0].patch.find("@@"));
    EXPECT_TRUE(file_header.starts_with("diff --git a/a.txt b/a.txt\n"));
    EXPECT_TRUE(document.hunks[1].patch.starts_with(file_header + "@@ -22,7 +23,6 @@"));
    EXPECT_EQ(document.hunks[1].patch.find("line three"), std::string::npos);
    EXPECT_FALSE(document.is_truncated);
    EXPECT_EQ(document.loaded_bytes, document.text.size());
    std::vector<DiffLineKind> kinds;
    for (const DiffLine& line : document.hunks[0].lines) {
        kinds.push_back(line.kind);
    }
    using K = DiffLineKind;
    EXPECT_EQ(kinds, (std::vector{K::context, K::context, K::deletion, K::addition, K::addition,
                                  K::context, K::context, K::context}));
    expect_lines_match(document, lines_of(old_text), lines_of(new_text));
    expect_patches_apply(repo, document);
}

TEST(DiffDocument, TwoFilesCarryTheirOwnHeaders) {
    TempRepo repo;
    repo.write("first.txt", numbered(1, 5));
    repo.write("second.txt", numbered(1, 5));
    repo.commit_all("base");
    repo.write("first.txt", numbered(1, 5, " changed"));
    repo.write("second.txt", numbered(1, 6));
    const DiffDocument document = parse(git_diff(repo, {}));
    ASSERT_EQ(document.hunks.size(), 2u);
    // Git lists the files by path, so the first hunk belongs to first.txt. Each patch must name
    // its own file alone, or applying one hunk would involve the other file.
    EXPECT_TRUE(document.hunks[0].patch.starts_with("diff --git a/first.txt b/first.txt\n"));
    EXPECT_EQ(document.hunks[0].patch.find("second.txt"), std::string::npos);
    EXPECT_TRUE(document.hunks[1].patch.starts_with("diff --git a/second.txt b/second.txt\n"));
    expect_patches_apply(repo, document);
}

TEST(DiffDocument, Utf16OffsetsOfUnusualText) {
    struct Row {
        const char* name;
        std::string old_text;
        std::string new_text;
    };
    const Row rows[] = {
        {"CRLF", "one\r\ntwo\r\nthree\r\n", "one\r\n2\r\nthree\r\nfour\r\n"},
        {"astral characters", "\xF0\x9F\x98\x80 a\nb\n",
         "\xF0\x9F\x98\x80 a\n\xF0\x9F\x8E\x89\nb\n"},
        {"two-byte characters", "caf\xC3\xA9\nx\n", "caf\xC3\xA9!\nx\n"},
        {"no final line feed", "a\nb", "a\nc"},
    };
    // Each row gets a fresh repository, so its old text is the only thing committed, and each edit
    // is small enough to give one hunk.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        repo.commit_file("f.txt", row.old_text, "base");
        repo.write("f.txt", row.new_text);
        const DiffDocument document = parse(git_diff(repo, {"--", "f.txt"}));
        ASSERT_EQ(document.hunks.size(), 1u);
        expect_lines_match(document, lines_of(row.old_text), lines_of(row.new_text));
        expect_patches_apply(repo, document);
    }
}

TEST(DiffDocument, LineLengthsInUtf16Units) {
    TempRepo repo;
    repo.commit_file("f.txt", "x\n", "base");
    repo.write("f.txt", "x\nz\r\n\xC3\xA9\n\xF0\x9F\x98\x80\n\xFF\xFE\n\xE2\x82\n");
    const DiffDocument document = parse(git_diff(repo, {"--", "f.txt"}));
    ASSERT_EQ(document.hunks.size(), 1u);
    const std::vector<DiffLine>& lines = document.hunks[0].lines;
    ASSERT_EQ(lines.size(), 6u);
    // "+z" before CR LF, "+é", "+😀", two invalid bytes, one truncated sequence.
    const std::uint64_t expected[] = {2, 2, 2, 3, 3, 2};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].utf16_length, expected[i]);
        EXPECT_EQ(lines[i].kind, DiffLineKind::addition);
    }
    // The carriage return is counted in the next line's offset.
    EXPECT_EQ(lines[2].utf16_offset, lines[1].utf16_offset + 4);
    // Counting units in git's raw bytes gives the same total as converting the document's text, so
    // invalid bytes do not shift the offsets of what follows them.
    EXPECT_EQ(utf16(document.text).size(), utf16_length(git_diff(repo, {"--", "f.txt"})));
    expect_patches_apply(repo, document);
}

TEST(DiffDocument, InvalidUtf8KeepsPatchBytes) {
    TempRepo repo;
    repo.commit_file("latin-\xE9.txt", "caf\xE9\n", "base");
    repo.write("latin-\xE9.txt", "caf\xE9 au lait\n");
    const std::string output = git_diff(repo, {});
    const DiffDocument document = parse(output);
    ASSERT_EQ(document.hunks.size(), 1u);
    // The text shown gets a replacement character for the invalid byte, but the patch keeps the
    // byte itself, because git compares bytes when it applies. The loaded size also counts git's
    // bytes: E9 is one byte there and three in the text.
    EXPECT_NE(document.text.find("caf\xEF\xBF\xBD au lait"), std::string::npos);
    EXPECT_NE(document.hunks[0].patch.find("caf\xE9 au lait"), std::string::npos);
    EXPECT_EQ(document.loaded_bytes, output.size());
    expect_patches_apply(repo, document);
}

TEST(DiffDocument, MissingFinalLineFeedMarkerIsMetadata) {
    TempRepo repo;
    repo.commit_file("f.txt", "a\nb", "base");
    repo.write("f.txt", "a\nc\n");
    const DiffDocument document = parse(git_diff(repo, {"--", "f.txt"}));
    ASSERT_EQ(document.hunks.size(), 1u);
    const std::vector<DiffLine>& lines = document.hunks[0].lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].kind, DiffLineKind::metadata);
    EXPECT_EQ(lines[2].index, 2u);
    EXPECT_FALSE(lines[2].old_line_number.has_value());
    EXPECT_FALSE(lines[2].new_line_number.has_value());
    EXPECT_EQ(lines[3].new_line_number, 2u);
    expect_patches_apply(repo, document);
}

TEST(DiffDocument, UntrackedFileAgainstDevNull) {
    TempRepo repo;
    repo.commit_file("keep.txt", "k\n", "base");
    repo.write("new.txt", "1\n2\n3\n");
    const DiffDocument document =
        parse(git_diff(repo, {"--no-index", "--", "/dev/null", "new.txt"}));
    ASSERT_EQ(document.hunks.size(), 1u);
    // A side without lines is written as 0,0, while the new side counts from 1. The patch can
    // apply because new.txt is not in the index, so git sees it as a file to create.
    EXPECT_EQ(document.hunks[0].header, "@@ -0,0 +1,3 @@");
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(document.hunks[0].lines[i].kind, DiffLineKind::addition);
        EXPECT_EQ(document.hunks[0].lines[i].new_line_number, i + 1);
        EXPECT_FALSE(document.hunks[0].lines[i].old_line_number.has_value());
    }
    expect_patches_apply(repo, document);
}

TEST(DiffDocument, BinaryChangeHasNoHunks) {
    TempRepo repo;
    // The length is given because the data starts with a NUL, which would otherwise end the string
    // at once. The NUL also makes git treat the file as binary. The document then keeps git's
    // message as text though it has no hunks.
    repo.commit_file("image.bin", std::string("\0\1\2", 3), "base");
    repo.write("image.bin", std::string("\0\1\3", 3));
    const std::string output = git_diff(repo, {});
    const DiffDocument document = parse(output);
    EXPECT_TRUE(document.hunks.empty());
    EXPECT_EQ(document.text, output);
    EXPECT_NE(output.find("Binary files"), std::string::npos);
}

// The hunk that reaches the cut keeps the lines that were read, marked partial and without a
// patch: the lines show, and nothing can apply part of a hunk as if it were the whole.
TEST(DiffDocument, TruncationKeepsTheHunkReachingTheCutAsPartial) {
    TempRepo repo;
    repo.write("a.txt", numbered(1, 30));
    repo.write("b.txt", numbered(1, 30));
    repo.commit_all("base");
    repo.write("a.txt", numbered(1, 30, "!"));
    repo.write("b.txt", numbered(1, 10) + "new\n" + numbered(11, 30));
    const std::string output = git_diff(repo, {"--unified=1"});
    const DiffDocument whole = parse(output);
    ASSERT_EQ(whole.hunks.size(), 2u);
    // The first file gives one hunk with all its lines replaced, the second one hunk around an
    // inserted line. These offsets mark the start of the second file's header and the end of that
    // header's first line.
    const std::size_t second = output.find("diff --git a/b.txt");
    const std::size_t second_line = output.find('\n', second) + 1;

    // One cut and what must be left of it. Bytes after the last line feed in the prefix are
    // dropped, so kept_bytes is the cut or less, and it is 0 when the prefix has no line feed.
    struct Row {
        const char* name;
        std::size_t cut;
        std::size_t kept_bytes;
        std::size_t hunks;
        // Whether the last hunk reaches the cut.
        bool lastPartial;
    };
    // A hunk counts as whole only when a complete line after it was kept. A cut at second, or 5
    // bytes past it, leaves nothing after the first hunk, so it is partial though all its lines
    // are there. Once the second file's first line is complete, the first hunk is whole. For the
    // same reason a cut at the very end still marks the last hunk partial.
    const Row rows[] = {
        {"cut inside the first hunk's line", 200, output.rfind('\n', 199) + 1, 1, true},
        {"cut at the second file's header", second, second, 1, true},
        {"cut in the second file's first line", second + 5, second, 1, true},
        {"cut after the second file's first line", second_line + 3, second_line, 1, false},
        {"cut after everything", output.size(), output.size(), 2, true},
        {"cut before any line feed", 5, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DiffDocument cut = parse(std::string_view(output).substr(0, row.cut), true);
        EXPECT_TRUE(cut.is_truncated);
        EXPECT_EQ(cut.loaded_bytes, row.kept_bytes);
        EXPECT_EQ(cut.text, output.substr(0, row.kept_bytes));
        ASSERT_EQ(cut.hunks.size(), row.hunks);
        for (std::size_t i = 0; i < cut.hunks.size(); ++i) {
            const bool partial = row.lastPartial && i + 1 == cut.hunks.size();
            EXPECT_EQ(cut.hunks[i].is_partial, partial);
            if (!partial) {
                // Hunks before the last must equal those of the full parse in every compared
                // field, the patch included.
                EXPECT_EQ(cut.hunks[i], whole.hunks[i]);
                continue;
            }
            EXPECT_EQ(cut.hunks[i].header, whole.hunks[i].header);
            EXPECT_TRUE(cut.hunks[i].patch.empty());
            // std::equal reads as many records from the whole hunk as the cut one has, so the cut
            // one must not be longer.
            ASSERT_LE(cut.hunks[i].lines.size(), whole.hunks[i].lines.size());
            EXPECT_TRUE(std::equal(cut.hunks[i].lines.begin(), cut.hunks[i].lines.end(),
                                   whole.hunks[i].lines.begin()));
        }
    }
}

TEST(DiffDocument, EmptyInput) {
    // Empty output is what git gives when nothing differs, so it parses to a default document and
    // is not an error.
    const DiffDocument document = parse("");
    EXPECT_EQ(document, DiffDocument{});
}

// Room is made for the lines a hunk's header counts; a header that claims billions of lines,
// over and over, must not leave every hunk holding that room.
TEST(DiffDocument, HeadersThatOvercountKeepNoRoomForLinesThatNeverCame) {
    std::string bytes = "diff --git a/x b/x\n--- a/x\n+++ b/x\n";
    constexpr std::size_t hunks = 300;
    for (std::size_t i = 0; i < hunks; ++i) {
        // Each header claims 4294967295 lines on both sides and brings two. The parse must still
        // succeed, as a count that does not match is not a malformed header.
        bytes += "@@ -1,4294967295 +1,4294967295 @@\n one\n-two\n";
    }
    // As the reader hands it on: a copy would have only the room its lines take.
    const Result<DiffDocument> parsed = parse_unified_diff(bytes, false);
    ASSERT_TRUE(parsed.has_value());
    const DiffDocument& document = *parsed;
    ASSERT_EQ(document.hunks.size(), hunks);
    std::size_t kept = 0;
    for (const DiffHunk& hunk : document.hunks) {
        EXPECT_EQ(hunk.lines.size(), 2u);
        kept += hunk.lines.capacity();
    }
    // The input is 35 bytes of file header and 300 hunks of 44 bytes, 13235 in all. The limit is
    // thus about 1.3 MB of line records, some 4400 bytes a hunk, which leaves room for modest
    // spare capacity but not for what the headers claim.
    EXPECT_LE(kept * sizeof(DiffLine), 100 * bytes.size());
}

TEST(DiffDocument, InvalidHunkHeaderFailsTheParse) {
    const Result<DiffDocument> document =
        parse_unified_diff("diff --git a/x b/x\n@@ -1,a +1 @@\n-x\n", false);
    ASSERT_FALSE(document.has_value());
    // The error carries the offending line without its line feed, and message() adds the general
    // prefix. One bad header fails the whole parse, and no partial document is returned.
    EXPECT_EQ(document.error(), GitCoreError::InvalidDiff{"invalid hunk header @@ -1,a +1 @@"});
    EXPECT_EQ(document.error().message(),
              "Git returned malformed diff data: invalid hunk header @@ -1,a +1 @@");
}

TEST(HunkHeader, Grammar) {
    struct Row {
        std::string content;
        std::optional<HunkHeader> expected;
    };
    // A count left out means 1, and text after the closing "@@" is ignored. Starts and counts are
    // unsigned 64-bit numbers: 18446744073709551615 is the largest that fits, and one more is
    // rejected instead of wrapping. A plus sign before a number is accepted, a minus sign is not,
    // and the closing "@@" needs a space before it.
    const Row rows[] = {
        {"@@ -1 +1 @@", HunkHeader{1, 1, 1, 1}},
        {"@@ -0,0 +1,3 @@", HunkHeader{0, 0, 1, 3}},
        {"@@ -10,3 +10,4 @@ int main()", HunkHeader{10, 3, 10, 4}},
        {"@@ -+5,2 +6 @@", HunkHeader{5, 2, 6, 1}},
        {"@@ -18446744073709551615,1 +1 @@", HunkHeader{18446744073709551615u, 1, 1, 1}},
        {"@@ -1 +1@@", std::nullopt},
        {"@@ -1,a +1 @@", std::nullopt},
        {"@@ -1,-1 +1 @@", std::nullopt},
        {"@@ -1 + @@", std::nullopt},
        {"@@ -1 +", std::nullopt},
        {"@@ -1 +1", std::nullopt},
        {"@@ -1 1 @@", std::nullopt},
        {"@@ -1,2,3 +1 @@", std::nullopt},
        {"@@ - +1 @@", std::nullopt},
        {"@@ -18446744073709551616 +1 @@", std::nullopt},
        {"@@@ -1 -1 +1 @@@", std::nullopt},
        {"@@ -", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content);
        const Result<HunkHeader> parsed = parse_hunk_header(row.content);
        if (row.expected) {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(*parsed, *row.expected);
        } else {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error(),
                      GitCoreError::InvalidDiff{"invalid hunk header " + row.content});
        }
    }
}

TEST(DiffDocument, CombinedHeaderIsNotAHunk) {
    // parse_hunk_header rejects a line starting with "@@@", so the document parser must pass over
    // it as ordinary text; otherwise a merge diff would fail instead of giving no hunks.
    const DiffDocument document = parse("diff --cc f\n@@@ -1,1 -1,1 +1,1 @@@\n- a\n");
    EXPECT_TRUE(document.hunks.empty());
}

TEST(DiffOptions, Arguments) {
    std::vector<std::string> arguments{"diff"};
    // Options are appended, so "diff" stays in front and a second call adds to the first. Zero
    // lines of context is written out, since leaving it out would give git's default.
    push_diff_options(arguments, 0, true);
    push_diff_options(arguments, 100, false);
    EXPECT_EQ(arguments, (std::vector<std::string>{"diff", "--unified=0", "--ignore-all-space",
                                                   "--unified=100"}));
}

// Random files and random edits of them, through real git: every hunk agrees with its header's
// counts, every line with the old and new file, every patch applies, and a cut anywhere keeps
// the hunks before it as they were.
TEST(DiffDocument, RandomEditsAgreeWithGit) {
    // The seed is fixed and mt19937 gives the same numbers everywhere, so a failing round comes
    // back on the next run.
    std::mt19937 random(82);
    // The pieces include diff markers and a lone carriage return, so content can look like syntax.
    // All are valid UTF-8, as utf16 requires, and none holds a line feed, so one call of any_line
    // makes one line.
    const std::vector<std::string> pieces{"a",  "line", " ", "\t", "f\xc3\xbc", "\xf0\x9f\x98\x80",
                                          "\r", "@@",   "-", "+",  "x y"};
    const auto any_line = [&] {
        std::string line;
        const int parts = static_cast<int>(random() % 5);
        for (int part = 0; part < parts; ++part) {
            line += pieces[random() % pieces.size()];
        }
        return line;
    };
    TempRepo repo;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> old_lines;
        const int count = 1 + static_cast<int>(random() % 60);
        for (int line = 0; line < count; ++line) {
            old_lines.push_back(any_line());
        }
        std::vector<std::string> new_lines;
        for (const std::string& line : old_lines) {
            // Of eight outcomes one deletes the line, one replaces it, one puts a new line before
            // it and five keep it, so unchanged stretches remain between edits.
            switch (random() % 8) {
                case 0:
                    break;  // deleted
                case 1:
                    new_lines.push_back(any_line());
                    break;
                case 2:
                    new_lines.push_back(any_line());
                    new_lines.push_back(line);
                    break;
                default:
                    new_lines.push_back(line);
                    break;
            }
        }
        const auto joined = [&](const std::vector<std::string>& lines) {
            std::string text;
            for (const std::string& line : lines) {
                text += line + "\n";
            }
            // Now and then the last line has no line feed.
            if (!text.empty() && random() % 4 == 0) {
                text.pop_back();
            }
            return text;
        };
        const std::string old_text = joined(old_lines);
        const std::string new_text = joined(new_lines);
        repo.commit_file("random.txt", old_text, "round " + std::to_string(round));
        repo.write("random.txt", new_text);
        const std::string output =
            git_diff(repo, {"--unified=" + std::to_string(1 + random() % 3), "--", "random.txt"});
        const DiffDocument document = parse(output);

        std::size_t headers = 0;
        for (std::size_t at = 0; at != std::string::npos && at < output.size();) {
            // Headers are counted straight from git's output, apart from the parser. Lines inside
            // a hunk start with a space, plus, minus or backslash, so file content of "@@ " is not
            // counted.
            headers += output.compare(at, 3, "@@ ") == 0 ? 1 : 0;
            const std::size_t feed = output.find('\n', at);
            at = feed == std::string::npos ? feed : feed + 1;
        }
        ASSERT_EQ(document.hunks.size(), headers);
        std::string bodies;
        for (const DiffHunk& hunk : document.hunks) {
            std::uint64_t old_count = 0;
            std::uint64_t new_count = 0;
            for (const DiffLine& line : hunk.lines) {
                // Context lines have both numbers and count on both sides, additions and deletions
                // on one, and the marker on neither, just as the header counts them.
                old_count += line.old_line_number ? 1 : 0;
                new_count += line.new_line_number ? 1 : 0;
            }
            EXPECT_EQ(old_count, hunk.old_line_count) << hunk.header;
            EXPECT_EQ(new_count, hunk.new_line_count) << hunk.header;
            // The file header is left off, so the hunks joined in order must be the tail of git's
            // output. A byte lost, repeated or moved between hunks would break the match.
            bodies += hunk.patch.substr(hunk.patch.find("\n@@ ") + 1);
        }
        if (!document.hunks.empty()) {
            EXPECT_TRUE(output.ends_with(bodies));
        }
        expect_lines_match(document, lines_of(old_text), lines_of(new_text));
        expect_patches_apply(repo, document);

        // Equal texts give empty output, and the remainder by zero must be avoided. Otherwise the
        // cut falls before the last byte, so something is always lost.
        const std::size_t cut = output.empty() ? 0 : random() % output.size();
        const DiffDocument part = parse(std::string_view(output).substr(0, cut), true);
        ASSERT_LE(part.hunks.size(), document.hunks.size());
        for (std::size_t index = 0; index < part.hunks.size(); ++index) {
            const DiffHunk& cut_hunk = part.hunks[index];
            if (cut_hunk.is_partial) {
                // Only the last hunk may be partial, since an earlier one has a later header after
                // it. Its lines must be the first lines of the full hunk.
                EXPECT_EQ(index + 1, part.hunks.size());
                EXPECT_TRUE(cut_hunk.patch.empty());
                const auto& whole = document.hunks[index].lines;
                ASSERT_LE(cut_hunk.lines.size(), whole.size());
                EXPECT_TRUE(
                    std::equal(cut_hunk.lines.begin(), cut_hunk.lines.end(), whole.begin()));
            } else {
                EXPECT_EQ(cut_hunk, document.hunks[index]);
            }
        }
        // Restores the committed text from the index, which the patch checks left unchanged,
        // before the next round commits its own.
        repo.git({"checkout", "--", "random.txt"});
    }
}

}  // namespace
}  // namespace corvane::core::diff
