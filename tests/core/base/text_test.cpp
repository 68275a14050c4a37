/*
 * Each test feeds the text helpers small inputs, mostly as tables of bytes and expected results.
 * They cover three ways to deal with bytes that are not UTF-8 (replacing, escaping, and escaping
 * hidden characters as well), then Unicode trimming and lowercasing, strict number parsing and
 * line splitting. Inputs are written as byte escapes so that the exact encoding under test is
 * visible.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace corvane::core::text {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

TEST(Text, DecodeLossyReplacesEachMaximalInvalidSubpart) {
    struct Row {
        const char* name;
        std::string_view bytes;
        std::string expected;
    };
    const std::string r(replacement);
    // A cut sequence counts once as far as it was valid: E2 82 before "z" gives one replacement.
    // In ED A0 80 the A0 may not follow ED, so ED stands alone and the two bytes after it are
    // invalid on their own, which gives three.
    const Row rows[] = {
        {"valid text is unchanged", "a\xC3\xA9\xF0\x9F\x98\x80", "a\xC3\xA9\xF0\x9F\x98\x80"},
        {"lone continuation byte", "a\x80z", "a" + r + "z"},
        {"truncated three-byte sequence is one unit", "\xE2\x82z", r + "z"},
        {"truncated four-byte sequence is one unit", "\xF0\x9F\x98", r},
        {"overlong lead bytes are single units", "\xC0\xAF", r + r},
        {"surrogate is three units", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"invalid byte at the end", "ok\xFF", "ok" + r},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decode_lossy(row.bytes), row.expected);
        // Decoding changes a text exactly when some byte is invalid, so the expected text also
        // tells the expected validity.
        EXPECT_EQ(is_valid_utf8(row.bytes), row.expected == row.bytes);
    }
}

TEST(Text, TrimWhitespaceUsesUnicodeWhiteSpace) {
    // The ideographic space U+3000 and the no-break space U+00A0 are trimmed at the ends, while
    // the space inside stays.
    EXPECT_EQ(trim_whitespace(" \t\xE3\x80\x80x y\xC2\xA0\n"), "x y");
    EXPECT_EQ(trim_whitespace("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not
    EXPECT_EQ(trim_whitespace(" \r\n"), "");
}

TEST(Text, ToLowerUsesFullMapping) {
    EXPECT_EQ(to_lower("ABC.Txt"), "abc.txt");
    EXPECT_EQ(to_lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
    // One character becomes two, "i" and a combining dot, so two bytes grow to three; the result
    // can be longer than the input.
    EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");                   // İ
    EXPECT_EQ(to_lower("\xE2\x84\xAA"), "k");                       // Kelvin sign
    EXPECT_EQ(to_lower("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8");    // Deseret
    EXPECT_EQ(to_lower("\xC4\x80\xC4\x81"), "\xC4\x81\xC4\x81");    // Āā
}

TEST(Text, ToLowerEndsAWordWithFinalSigma) {
    struct Row {
        const char* name;
        const char* upper;
        const char* lower;
    };
    // A capital sigma becomes the final form when a letter comes before it and none after it.
    // Apostrophes are looked through in both directions: the letter behind one still keeps the
    // sigma from being final, and the letter in front of one still makes it final.
    const Row rows[] = {
        {"word end", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
        {"word start", "\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},
        {"alone", "\xCE\xA3", "\xCF\x83"},
        {"before a space", "\xCE\x91\xCE\xA3 \xCE\x91", "\xCE\xB1\xCF\x82 \xCE\xB1"},
        {"before an apostrophe and a letter", "\xCE\x91\xCE\xA3'\xCE\x91",
         "\xCE\xB1\xCF\x83'\xCE\xB1"},
        {"after an apostrophe", "\xCE\x91'\xCE\xA3", "\xCE\xB1'\xCF\x82"},
        {"inside a word", "\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83\xCE\xB1"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(to_lower(row.upper), row.lower) << row.name;
    }
}

TEST(Text, ParseUnsigned) {
    // One leading plus is allowed, a minus is not, and the whole text must be digits. The largest
    // value parses and the next one gives nothing instead of wrapping round.
    EXPECT_EQ(parse_u32("0"), 0u);
    EXPECT_EQ(parse_u32("+42"), 42u);
    EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
    EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
    EXPECT_EQ(parse_u32("+"), std::nullopt);
    EXPECT_EQ(parse_u32(""), std::nullopt);
    EXPECT_EQ(parse_u32("-1"), std::nullopt);
    EXPECT_EQ(parse_u32("++1"), std::nullopt);
    EXPECT_EQ(parse_u32("1 "), std::nullopt);
    EXPECT_EQ(parse_u64("18446744073709551615"), 18446744073709551615u);
    EXPECT_EQ(parse_u64("18446744073709551616"), std::nullopt);
}

TEST(Text, ParseI64TakesOneSignAndTheFullRange) {
    // The smallest value has no positive counterpart: the same digits without the minus are
    // refused below.
    EXPECT_EQ(parse_i64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parse_i64("+9223372036854775807"), INT64_MAX);
    for (const char* bad : {"", "-", "+", "--1", "9223372036854775808", "1x", " 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parse_i64(bad), std::nullopt);
    }
}

TEST(Text, SplitLinesDropsCarriageReturnsAndTheLastEmptyPiece) {
    using Lines = std::vector<std::string_view>;
    // An empty text has no lines, not one empty line.
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("a\r\n\nb"), (Lines{"a", "", "b"}));
    // Splitting gives "a" and two empty pieces; only the last is dropped, so the blank line is
    // kept.
    EXPECT_EQ(split_lines("a\n\n"), (Lines{"a", ""}));
    // One carriage return belongs to the line end, and a second one is content.
    EXPECT_EQ(split_lines("a\r\r\n"), (Lines{"a\r"}));
}

// A name shows what could hide or disguise part of it, and two different names never look
// alike; ordinary names, also of other scripts and with emoji, show as they are.
TEST(Text, DisplayNameShowsWhatHidesInAName) {
    struct Row {
        std::string bytes;
        std::string shown;
    };
    const std::vector<Row> rows = {
        {"notes.txt", "notes.txt"},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xE4\xB8\xAD.txt",
         "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xE4\xB8\xAD.txt"},
        {"photo\xE2\x80\xAEgnp.exe", "photo\\u202Egnp.exe"},
        {"a\xE2\x81\xA6"
         "b\xE2\x81\xA9",
         "a\\u2066b\\u2069"},
        {"caf\xE9.txt", "caf\\xE9.txt"},
        {"caf\xE8.txt", "caf\\xE8.txt"},
        {"\xC3(", "\\xC3("},
        {"\xF0\x9F\x98", "\\xF0\\x9F\\x98"},
        {"line\nfeed\r\ttab", "line\\nfeed\\r\\ttab"},
        {std::string("nul\0bell\x07"
                     "del\x7F",
                     13),
         "nul\\x00bell\\x07del\\x7F"},
        {"c1\xC2\x85"
         "zero\xE2\x80\x8Bwidth\xEF\xBB\xBF",
         "c1\\u0085zero\\u200Bwidth\\uFEFF"},
        {"sep\xE2\x80\xA8"
         "arated",
         "sep\\u2028arated"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(display_name(row.bytes), row.shown);
    }
}

// Text for display keeps every valid character, for the application to show what hides in it;
// only bytes that are not UTF-8 become escapes, one per byte, never U+FFFD.
TEST(Text, DecodeEscapedShowsEveryByteThatIsNoUTF8) {
    struct Row {
        std::string bytes;
        std::string shown;
    };
    // The direction override U+202E passes through here, although display_name escapes it. A real
    // U+FFFD in the input is valid and stays, so it cannot be confused with a damaged byte.
    const std::vector<Row> rows = {
        {"subject", "subject"},
        {"photo\xE2\x80\xAEgnp.exe\t\x1B[31m", "photo\xE2\x80\xAEgnp.exe\t\x1B[31m"},
        {"caf\xE9 and caf\xE8", "caf\\xE9 and caf\\xE8"},
        {"\xC3(", "\\xC3("},
        {"\xF0\x9F\x98", "\\xF0\\x9F\\x98"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(decode_escaped(row.bytes), row.shown);
    }
}

}  // namespace
}  // namespace corvane::core::text
