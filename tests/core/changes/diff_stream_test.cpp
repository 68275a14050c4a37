#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "changes/diff.h"
#include "core/diff_arguments.h"
#include "support/temp_repo.h"

namespace corvane::core::diff {
namespace {

using corvane::test::TempRepo;

// `reserved`: the room made before the first piece, less or more than the output needs.
Result<DiffDocument> parse_in_pieces(std::string_view bytes, const std::vector<std::size_t>& cuts,
                                     bool truncated, std::size_t reserved = 0) {
    UnifiedDiffParser parser;
    parser.reserve(reserved);
    std::size_t start = 0;
    for (const std::size_t cut : cuts) {
        parser.feed(bytes.substr(start, cut - start));
        start = cut;
    }
    parser.feed(bytes.substr(start));
    EXPECT_EQ(parser.size(), bytes.size());
    return std::move(parser).finish(truncated);
}

// The same document, or the same failure.
void expect_same(const Result<DiffDocument>& pieces, const Result<DiffDocument>& whole,
                 const std::string& where) {
    ASSERT_EQ(pieces.has_value(), whole.has_value()) << where;
    if (whole) {
        EXPECT_TRUE(*pieces == *whole) << where;
    } else {
        EXPECT_EQ(pieces.error(), whole.error()) << where;
    }
}

// Fed in pieces cut anywhere, the output makes the document the whole output makes: cut in
// two at every byte, in one-byte pieces, and in random pieces, whole and cut short.
void expect_pieces_agree(std::string_view output, std::mt19937& random) {
    const Result<DiffDocument> whole = parse_unified_diff(output, false);
    for (std::size_t cut = 0; cut <= output.size(); ++cut) {
        expect_same(parse_in_pieces(output, {cut}, false), whole, "cut at " + std::to_string(cut));
    }
    std::vector<std::size_t> every;
    for (std::size_t cut = 1; cut < output.size(); ++cut) {
        every.push_back(cut);
    }
    expect_same(parse_in_pieces(output, every, false), whole, "one-byte pieces");
    for (int round = 0; round < 8; ++round) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; output.size() > 0;) {
            at += 1 + random() % 40;
            if (at >= output.size()) {
                break;
            }
            cuts.push_back(at);
        }
        const std::size_t limit = output.size() == 0 ? 0 : random() % (output.size() + 1);
        std::vector<std::size_t> kept;
        for (const std::size_t cut : cuts) {
            if (cut <= limit) {
                kept.push_back(cut);
            }
        }
        const std::size_t reserved = random() % (2 * output.size() + 1);
        expect_same(parse_in_pieces(output, cuts, false, reserved), whole,
                    "random pieces after room for " + std::to_string(reserved) + " bytes");
        // A read that stopped at a byte limit: the prefix fed in pieces, then finished as cut.
        const std::string_view prefix = output.substr(0, limit);
        expect_same(parse_in_pieces(prefix, kept, true), parse_unified_diff(prefix, true),
                    "cut short at " + std::to_string(limit));
    }
}

std::string random_text(std::mt19937& random) {
    // Carriage returns before line feeds, multi-byte and invalid UTF-8, and lines that look
    // like diff syntax.
    const std::vector<std::string> pieces{
        "a",    "line", " ",   "\t", "f\xc3\xbc", "\xf0\x9f\x98\x80",
        "\r",   "@@",   "-",   "+",  "\xff\xfe",  "diff --git a b",
        "\\ x", "x y",  "\xe2"};
    std::string text;
    const int lines = static_cast<int>(random() % 30);
    for (int line = 0; line < lines; ++line) {
        const int parts = static_cast<int>(random() % 4);
        for (int part = 0; part < parts; ++part) {
            text += pieces[random() % pieces.size()];
        }
        text += random() % 3 == 0 ? "\r\n" : "\n";
    }
    // Now and then the last line has no line feed.
    if (!text.empty() && random() % 3 == 0) {
        text.pop_back();
    }
    return text;
}

// An edit of a text: some lines dropped, changed or added.
std::string edited(const std::string& text, std::mt19937& random) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t end = feed == std::string::npos ? text.size() : feed + 1;
        const std::string line = text.substr(at, end - at);
        switch (random() % 6) {
            case 0:
                break;
            case 1:
                out += "changed " + std::to_string(random() % 100) + "\n";
                break;
            case 2:
                out += line + "added\r\n";
                break;
            default:
                out += line;
                break;
        }
        at = end;
    }
    if (random() % 4 == 0 && !out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// Whole diffs of several files from real git: edits, new, deleted, renamed and binary files
// and mode changes, with CRLF lines, missing final line feeds and invalid UTF-8. Each is fed in
// pieces cut at every byte, so that cuts fall inside file and hunk headers, inside lines,
// between a carriage return and its line feed, inside the missing-line-feed marker and inside
// binary and rename headers.
TEST(DiffDocumentInPieces, MakesTheDocumentOfTheWholeOutput) {
    std::mt19937 random(8207);
    TempRepo repo;
    bool seen_crlf = false;
    bool seen_marker = false;
    bool seen_binary = false;
    bool seen_rename = false;
    bool seen_mode = false;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> texts;
        for (int file = 0; file < 4; ++file) {
            std::string text = random_text(random);
            // A rename is only found for a file with enough lines in common.
            if (file == 2) {
                for (int line = 0; line < 12; ++line) {
                    text = "kept line " + std::to_string(line) + "\n" + text;
                }
            }
            texts.push_back(text);
            repo.write("f" + std::to_string(file) + ".txt", text);
        }
        repo.write("image.bin", std::string("\x89PNG\0\0", 6) + std::to_string(round));
        repo.write("gone.txt", "gone\n");
        repo.commit_all("round " + std::to_string(round));

        repo.write("f0.txt", edited(texts[0], random));
        repo.write("f1.txt", edited(texts[1], random));
        repo.remove("f2.txt");
        repo.write("moved" + std::to_string(round) + ".txt", texts[2] + "one more\n");
        repo.write("f3.txt", edited(texts[3], random));
        repo.write("image.bin", std::string("\x89PNG\0\1", 6) + std::to_string(round + 1));
        repo.remove("gone.txt");
        repo.write("new.txt", random_text(random));
        repo.git({"add", "-A"});
        repo.git({"update-index", "--chmod=+x", "f3.txt"});
        const std::string output =
            repo.git_result(corvane::test::pinned_diff_arguments(
                                {"--cached", "-M", "--unified=" + std::to_string(random() % 4)}))
                .out;
        ASSERT_FALSE(output.empty());
        seen_crlf = seen_crlf || output.find("\r\n") != std::string::npos;
        seen_marker =
            seen_marker || output.find("\\ No newline at end of file") != std::string::npos;
        seen_binary = seen_binary || output.find("Binary files") != std::string::npos;
        seen_rename = seen_rename || output.find("rename from") != std::string::npos;
        seen_mode = seen_mode || output.find("new mode") != std::string::npos;
        ASSERT_TRUE(parse_unified_diff(output, false).has_value());
        expect_pieces_agree(output, random);
        repo.git({"reset", "-q", "--hard"});
        repo.git({"clean", "-q", "-f"});
    }
    EXPECT_TRUE(seen_crlf);
    EXPECT_TRUE(seen_marker);
    EXPECT_TRUE(seen_binary);
    EXPECT_TRUE(seen_rename);
    EXPECT_TRUE(seen_mode);
}

// A malformed hunk header fails the parse however the output comes, and a cut before it
// does not.
TEST(DiffDocumentInPieces, FailsAsTheWholeOutputFails) {
    std::mt19937 random(8208);
    const std::string output =
        "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\r\n+b\n"
        "@@ -1,a +1 @@\n-x\n\\ No newline at end of file\n";
    ASSERT_FALSE(parse_unified_diff(output, false).has_value());
    expect_pieces_agree(output, random);
}

// With room made for the output's size, a hunk's records get the room its header counts at
// once, even when the header comes in the first small piece: they are not moved while git
// writes the rest. The document is the one the whole output makes.
TEST(DiffDocumentInPieces, RecordsOfAHunkOfManyLinesStayWhereTheyWereFirstPut) {
    struct Case {
        std::string name;
        std::string before;
        std::string after;
    };
    std::string many;
    std::string crlf;
    std::string crlf_edited;
    for (int line = 0; line < 150000; ++line) {
        many += "l" + std::to_string(line) + "\n";
        crlf += "r" + std::to_string(line) + "\r\n";
        crlf_edited += (line % 4 == 0 ? "e" : "r") + std::to_string(line) + "\r\n";
    }
    crlf_edited += "last without a line feed \xc3\xa9\xff";
    const std::vector<Case> cases{
        {"new lines", "", many},
        {"every line replaced", many, "\xef\xbb\xbf" + crlf},
        {"every fourth line, no line feed at the end", crlf, crlf_edited},
    };
    // Pieces of a pipe's size, after room for the first byte limit the views ask for.
    constexpr std::size_t piece = 65536;
    constexpr std::size_t limit = 10 * 1024 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRepo repo;
        repo.write("f.txt", c.before);
        repo.commit_all("before");
        repo.write("f.txt", c.after);
        const std::string output =
            repo.git_result(corvane::test::pinned_diff_arguments({"--unified=3"})).out;
        ASSERT_FALSE(output.empty());
        ASSERT_LE(output.size(), limit);
        std::vector<std::size_t> cuts;
        for (std::size_t at = piece; at < output.size(); at += piece) {
            cuts.push_back(at);
        }
        const Result<DiffDocument> pieces = parse_in_pieces(output, cuts, false, limit);
        const Result<DiffDocument> whole = parse_unified_diff(output, false);
        expect_same(pieces, whole, c.name);
        ASSERT_TRUE(pieces.has_value());
        ASSERT_FALSE(pieces->hunks.empty());
        for (const DiffHunk& hunk : pieces->hunks) {
            EXPECT_EQ(hunk.lines.capacity(), hunk.old_line_count + hunk.new_line_count + 2)
                << hunk.header;
        }
    }
}

}  // namespace
}  // namespace corvane::core::diff
