/*
 * Turns raw bytes into text to show, compare or parse. Most of it rests on decode_one, which takes
 * one code point or one invalid subpart off the front and reports a length of at least 1, so loops
 * that advance by that length come to an end. Lossy and escaped decoding share one template and
 * differ in what they append for invalid bytes, while to_lower adds a sorted table of case ranges
 * and a look around each capital sigma. The trimming and splitting functions return views into the
 * caller's bytes, which must outlive them.
 */
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

namespace corvane::core::text {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Picks the shortest form by size and checks neither for surrogates nor for values above 0x10FFFF,
// so callers must pass real code points. 0x03C2 falls in the two-byte branch: 0xC0 | 0x0F gives
// 0xCF, and 0x80 | 0x02 gives 0x82.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

// Covers first to last inclusive, counting only every stride-th code point from first. The entry
// {0x0100, 0x012E, 1, 2} maps 0x0100 to 0x0101 and leaves 0x0101 alone, as it is already lower
// case. Entries must stay sorted by first and must not overlap, because simple_lower searches by
// halves and looks at a single entry.
struct LowerRange {
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::uint32_t stride;
};

// Simple lower-case mappings of Unicode 14, as runs of code points that share one offset.
constexpr LowerRange lower_ranges[] = {
    {0x0041, 0x005A, 32, 1},     {0x00C0, 0x00D6, 32, 1},     {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2},      {0x0132, 0x0136, 1, 2},      {0x0139, 0x0147, 1, 2},
    {0x014A, 0x0176, 1, 2},      {0x0178, 0x0178, -121, 1},   {0x0179, 0x017D, 1, 2},
    {0x0181, 0x0181, 210, 1},    {0x0182, 0x0184, 1, 2},      {0x0186, 0x0186, 206, 1},
    {0x0187, 0x0187, 1, 1},      {0x0189, 0x018A, 205, 1},    {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018E, 79, 1},     {0x018F, 0x018F, 202, 1},    {0x0190, 0x0190, 203, 1},
    {0x0191, 0x0191, 1, 1},      {0x0193, 0x0193, 205, 1},    {0x0194, 0x0194, 207, 1},
    {0x0196, 0x0196, 211, 1},    {0x0197, 0x0197, 209, 1},    {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 211, 1},    {0x019D, 0x019D, 213, 1},    {0x019F, 0x019F, 214, 1},
    {0x01A0, 0x01A4, 1, 2},      {0x01A6, 0x01A6, 218, 1},    {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 218, 1},    {0x01AC, 0x01AC, 1, 1},      {0x01AE, 0x01AE, 218, 1},
    {0x01AF, 0x01AF, 1, 1},      {0x01B1, 0x01B2, 217, 1},    {0x01B3, 0x01B5, 1, 2},
    {0x01B7, 0x01B7, 219, 1},    {0x01B8, 0x01B8, 1, 1},      {0x01BC, 0x01BC, 1, 1},
    {0x01C4, 0x01C4, 2, 1},      {0x01C5, 0x01C5, 1, 1},      {0x01C7, 0x01C7, 2, 1},
    {0x01C8, 0x01C8, 1, 1},      {0x01CA, 0x01CA, 2, 1},      {0x01CB, 0x01DB, 1, 2},
    {0x01DE, 0x01EE, 1, 2},      {0x01F1, 0x01F1, 2, 1},      {0x01F2, 0x01F4, 1, 2},
    {0x01F6, 0x01F6, -97, 1},    {0x01F7, 0x01F7, -56, 1},    {0x01F8, 0x021E, 1, 2},
    {0x0220, 0x0220, -130, 1},   {0x0222, 0x0232, 1, 2},      {0x023A, 0x023A, 10795, 1},
    {0x023B, 0x023B, 1, 1},      {0x023D, 0x023D, -163, 1},   {0x023E, 0x023E, 10792, 1},
    {0x0241, 0x0241, 1, 1},      {0x0243, 0x0243, -195, 1},   {0x0244, 0x0244, 69, 1},
    {0x0245, 0x0245, 71, 1},     {0x0246, 0x024E, 1, 2},      {0x0370, 0x0372, 1, 2},
    {0x0376, 0x0376, 1, 1},      {0x037F, 0x037F, 116, 1},    {0x0386, 0x0386, 38, 1},
    {0x0388, 0x038A, 37, 1},     {0x038C, 0x038C, 64, 1},     {0x038E, 0x038F, 63, 1},
    {0x0391, 0x03A1, 32, 1},     {0x03A3, 0x03AB, 32, 1},     {0x03CF, 0x03CF, 8, 1},
    {0x03D8, 0x03EE, 1, 2},      {0x03F4, 0x03F4, -60, 1},    {0x03F7, 0x03F7, 1, 1},
    {0x03F9, 0x03F9, -7, 1},     {0x03FA, 0x03FA, 1, 1},      {0x03FD, 0x03FF, -130, 1},
    {0x0400, 0x040F, 80, 1},     {0x0410, 0x042F, 32, 1},     {0x0460, 0x0480, 1, 2},
    {0x048A, 0x04BE, 1, 2},      {0x04C0, 0x04C0, 15, 1},     {0x04C1, 0x04CD, 1, 2},
    {0x04D0, 0x052E, 1, 2},      {0x0531, 0x0556, 48, 1},     {0x10A0, 0x10C5, 7264, 1},
    {0x10C7, 0x10C7, 7264, 1},   {0x10CD, 0x10CD, 7264, 1},   {0x13A0, 0x13EF, 38864, 1},
    {0x13F0, 0x13F5, 8, 1},      {0x1C90, 0x1CBA, -3008, 1},  {0x1CBD, 0x1CBF, -3008, 1},
    {0x1E00, 0x1E94, 1, 2},      {0x1E9E, 0x1E9E, -7615, 1},  {0x1EA0, 0x1EFE, 1, 2},
    {0x1F08, 0x1F0F, -8, 1},     {0x1F18, 0x1F1D, -8, 1},     {0x1F28, 0x1F2F, -8, 1},
    {0x1F38, 0x1F3F, -8, 1},     {0x1F48, 0x1F4D, -8, 1},     {0x1F59, 0x1F5F, -8, 2},
    {0x1F68, 0x1F6F, -8, 1},     {0x1F88, 0x1F8F, -8, 1},     {0x1F98, 0x1F9F, -8, 1},
    {0x1FA8, 0x1FAF, -8, 1},     {0x1FB8, 0x1FB9, -8, 1},     {0x1FBA, 0x1FBB, -74, 1},
    {0x1FBC, 0x1FBC, -9, 1},     {0x1FC8, 0x1FCB, -86, 1},    {0x1FCC, 0x1FCC, -9, 1},
    {0x1FD8, 0x1FD9, -8, 1},     {0x1FDA, 0x1FDB, -100, 1},   {0x1FE8, 0x1FE9, -8, 1},
    {0x1FEA, 0x1FEB, -112, 1},   {0x1FEC, 0x1FEC, -7, 1},     {0x1FF8, 0x1FF9, -128, 1},
    {0x1FFA, 0x1FFB, -126, 1},   {0x1FFC, 0x1FFC, -9, 1},     {0x2126, 0x2126, -7517, 1},
    {0x212A, 0x212A, -8383, 1},  {0x212B, 0x212B, -8262, 1},  {0x2132, 0x2132, 28, 1},
    {0x2160, 0x216F, 16, 1},     {0x2183, 0x2183, 1, 1},      {0x24B6, 0x24CF, 26, 1},
    {0x2C00, 0x2C2F, 48, 1},     {0x2C60, 0x2C60, 1, 1},      {0x2C62, 0x2C62, -10743, 1},
    {0x2C63, 0x2C63, -3814, 1},  {0x2C64, 0x2C64, -10727, 1}, {0x2C67, 0x2C6B, 1, 2},
    {0x2C6D, 0x2C6D, -10780, 1}, {0x2C6E, 0x2C6E, -10749, 1}, {0x2C6F, 0x2C6F, -10783, 1},
    {0x2C70, 0x2C70, -10782, 1}, {0x2C72, 0x2C72, 1, 1},      {0x2C75, 0x2C75, 1, 1},
    {0x2C7E, 0x2C7F, -10815, 1}, {0x2C80, 0x2CE2, 1, 2},      {0x2CEB, 0x2CED, 1, 2},
    {0x2CF2, 0x2CF2, 1, 1},      {0xA640, 0xA66C, 1, 2},      {0xA680, 0xA69A, 1, 2},
    {0xA722, 0xA72E, 1, 2},      {0xA732, 0xA76E, 1, 2},      {0xA779, 0xA77B, 1, 2},
    {0xA77D, 0xA77D, -35332, 1}, {0xA77E, 0xA786, 1, 2},      {0xA78B, 0xA78B, 1, 1},
    {0xA78D, 0xA78D, -42280, 1}, {0xA790, 0xA792, 1, 2},      {0xA796, 0xA7A8, 1, 2},
    {0xA7AA, 0xA7AA, -42308, 1}, {0xA7AB, 0xA7AB, -42319, 1}, {0xA7AC, 0xA7AC, -42315, 1},
    {0xA7AD, 0xA7AD, -42305, 1}, {0xA7AE, 0xA7AE, -42308, 1}, {0xA7B0, 0xA7B0, -42258, 1},
    {0xA7B1, 0xA7B1, -42282, 1}, {0xA7B2, 0xA7B2, -42261, 1}, {0xA7B3, 0xA7B3, 928, 1},
    {0xA7B4, 0xA7C2, 1, 2},      {0xA7C4, 0xA7C4, -48, 1},    {0xA7C5, 0xA7C5, -42307, 1},
    {0xA7C6, 0xA7C6, -35384, 1}, {0xA7C7, 0xA7C9, 1, 2},      {0xA7D0, 0xA7D0, 1, 1},
    {0xA7D6, 0xA7D8, 1, 2},      {0xA7F5, 0xA7F5, 1, 1},      {0xFF21, 0xFF3A, 32, 1},
    {0x10400, 0x10427, 40, 1},   {0x104B0, 0x104D3, 40, 1},   {0x10570, 0x1057A, 39, 1},
    {0x1057C, 0x1058A, 39, 1},   {0x1058C, 0x10592, 39, 1},   {0x10594, 0x10595, 39, 1},
    {0x10C80, 0x10CB2, 64, 1},   {0x118A0, 0x118BF, 32, 1},   {0x16E40, 0x16E5F, 32, 1},
    {0x1E900, 0x1E921, 34, 1},
};

char32_t simple_lower(char32_t code_point) {
    // Finds the first entry that starts after code_point, so the entry before it is the only one
    // that can hold it. For 0x00D7 that is 0x00C0 to 0x00D6, which ends too early, and the code
    // point comes back unchanged.
    const auto* range = std::upper_bound(
        std::begin(lower_ranges), std::end(lower_ranges), code_point,
        [](char32_t value, const LowerRange& entry) { return value < entry.first; });
    if (range == std::begin(lower_ranges)) {
        return code_point;
    }
    --range;
    if (code_point > range->last || (code_point - range->first) % range->stride != 0) {
        return code_point;
    }
    // Added as signed 64-bit numbers because a delta may be negative: 0x0178 with -121 gives
    // 0x00FF.
    return static_cast<char32_t>(static_cast<std::int64_t>(code_point) + range->delta);
}

// A letter with case: one that has a lower-case mapping, or is the lower-case mapping of one.
bool is_cased(char32_t code_point) {
    if (simple_lower(code_point) != code_point) {
        return true;
    }
    // The table is ordered by the upper-case side, so finding a lower-case letter takes a scan of
    // all entries. Each range is moved by its delta and tested with the same stride: 0x61 lies in
    // 0x41 to 0x5A moved by 32, which is 0x61 to 0x7A.
    return std::any_of(std::begin(lower_ranges), std::end(lower_ranges), [&](const LowerRange& r) {
        const std::int64_t first = static_cast<std::int64_t>(r.first) + r.delta;
        const std::int64_t last = static_cast<std::int64_t>(r.last) + r.delta;
        const std::int64_t value = code_point;
        return value >= first && value <= last && (value - first) % r.stride == 0;
    });
}

// The characters that a word may carry between its letters without ending: apostrophes,
// the full stop and colon, the middle dot, soft hyphen, zero-width format characters and
// combining marks.
bool is_case_ignorable(char32_t code_point) {
    return code_point == U'\'' || code_point == U'.' || code_point == U':' ||
           code_point == 0x00AD || code_point == 0x00B7 || code_point == 0x2019 ||
           (code_point >= 0x0300 && code_point <= 0x036F) ||
           (code_point >= 0x200B && code_point <= 0x200F) ||
           (code_point >= 0x1AB0 && code_point <= 0x1AFF) ||
           (code_point >= 0x1DC0 && code_point <= 0x1DFF) ||
           (code_point >= 0x20D0 && code_point <= 0x20FF) ||
           (code_point >= 0xFE20 && code_point <= 0xFE2F);
}

// Whether a cased letter, skipping case-ignorable characters, comes next in `text`.
bool cased_letter_follows(std::string_view text) {
    while (!text.empty()) {
        const DecodedUnit unit = decode_one(text);
        // The first unit that cannot be skipped decides. An invalid one counts as no letter, and
        // so does the end of the text, so a sigma before either can be final.
        if (!unit.valid || !is_case_ignorable(unit.code_point)) {
            return unit.valid && is_cased(unit.code_point);
        }
        text.remove_prefix(unit.length);
    }
    return false;
}

// Drops at most one plus sign, so "++5" fails on its second one. Leading zeros are accepted: "007"
// gives 7.
template <class Unsigned>
std::optional<Unsigned> parse_unsigned(std::string_view digits) {
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    Unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // With only digits left, the error to expect is overflow: 4294967296 yields nullopt for 32
    // bits and a value for 64.
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::size_t ascii_prefix_length(std::string_view bytes) {
    std::size_t at = 0;
    // Eight bytes at a time: a diff or a file is mostly ASCII, and one byte at a time through
    // the decoder is what makes megabytes slow.
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        // memcpy reads from any alignment. Byte order does not matter, since the mask tests the
        // same bit in all eight bytes.
        std::memcpy(&word, bytes.data() + at, 8);
        if ((word & high_bits) != 0) {
            break;
        }
    }
    // Finishes the last bytes that do not fill a word, or finds the exact spot in the word that
    // stopped the loop above. With ten ASCII bytes before 0xC3, the first loop stops at 8 and this
    // one at 10.
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) {
        ++at;
    }
    return at;
}

// Reads the first byte without a check, so callers test for empty input first. The lead byte fixes
// the length and the range allowed for the second byte; later bytes must lie in 0x80 to 0xBF.
DecodedUnit decode_one(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    char32_t code_point = 0;
    if (in_range(lead, 0xC2, 0xDF)) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (in_range(lead, 0xE0, 0xEF)) {
        length = 3;
        code_point = lead & 0x0F;
        // After 0xE0, a second byte below 0xA0 would spell a value under 0x800 in more bytes than
        // it needs. After 0xED, one above 0x9F would spell a surrogate, 0xD800 or higher.
        if (lead == 0xE0) {
            second_low = 0xA0;
        } else if (lead == 0xED) {
            second_high = 0x9F;
        }
    } else if (in_range(lead, 0xF0, 0xF4)) {
        length = 4;
        code_point = lead & 0x07;
        // The same limits for four bytes: 0xF0 with less than 0x90 would stay below 0x10000, and
        // 0xF4 with more than 0x8F would pass 0x10FFFF.
        if (lead == 0xF0) {
            second_low = 0x90;
        } else if (lead == 0xF4) {
            second_high = 0x8F;
        }
    } else {
        // Continuation bytes, 0xC0, 0xC1 and everything from 0xF5 up cannot start a sequence, so
        // one byte is consumed alone.
        return {replacement_character, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char low = i == 1 ? second_low : 0x80;
        const unsigned char high = i == 1 ? second_high : 0xBF;
        if (i >= bytes.size() || !in_range(byte(i), low, high)) {
            // The length covers only the bytes that fitted, and the one that did not is decoded
            // afresh as a lead. E2 82 41 gives an invalid unit of length 2 and then the letter A.
            // A sequence cut off by the end of the input ends here too.
            return {replacement_character, i, false};
        }
        // Each continuation byte adds six low bits: for E2 82 AC the value goes from 0x2 to 0x82
        // to 0x20AC.
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    return {code_point, length, true};
}

namespace {

// Valid UTF-8 as it is; `invalid` appends what stands for each maximal invalid subpart.
template <class Invalid>
std::string decoded(std::string_view bytes, Invalid invalid) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t ascii = ascii_prefix_length(bytes);
        out.append(bytes.substr(0, ascii));
        bytes.remove_prefix(ascii);
        // The ASCII run may have taken everything, and decode_one needs at least one byte.
        if (bytes.empty()) {
            break;
        }
        const DecodedUnit unit = decode_one(bytes);
        if (unit.valid) {
            // Valid units are copied as their own bytes, so valid input comes out byte for byte
            // the same.
            out.append(bytes.substr(0, unit.length));
        } else {
            invalid(out, bytes.substr(0, unit.length));
        }
        bytes.remove_prefix(unit.length);
    }
    return out;
}

}  // namespace

std::string decode_lossy(std::string_view bytes) {
    return decoded(
        bytes, [](std::string& out, std::string_view) { append_utf8(out, replacement_character); });
}

namespace {

// Writes exactly `digits` digits, highest first, padded with zeros; higher bits of a larger value
// would be dropped. For 0x1B and two digits the shifts 4 and 0 give "1B".
void append_hex(std::string& out, std::uint32_t value, int digits) {
    constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(hex[(value >> shift) & 0xF]);
    }
}

// Characters that change how the rest of a name reads, or do not show at all.
bool hides_text(char32_t code_point) {
    return (code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x061C ||
           code_point == 0x200B || code_point == 0x200E || code_point == 0x200F ||
           (code_point >= 0x2028 && code_point <= 0x202E) ||
           (code_point >= 0x2060 && code_point <= 0x2069) || code_point == 0xFEFF;
}

}  // namespace

// Works byte by byte within an invalid unit: E2 82 before an A comes out as "\xE2\x82A". Control
// characters are valid UTF-8 and pass through here, while display_name escapes them.
std::string decode_escaped(std::string_view bytes) {
    return decoded(bytes, [](std::string& out, std::string_view invalid) {
        for (const char byte : invalid) {
            out += "\\x";
            append_hex(out, static_cast<unsigned char>(byte), 2);
        }
    });
}

std::string display_name(std::string_view bytes) {
    // Nearly every name is printable ASCII, shown as it is; lists of many thousand names are
    // made of these.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char byte) { return byte >= 0x20 && byte < 0x7F; })) {
        // The test holds whether char is signed or not: bytes from 0x80 up are either negative or
        // too large, so they fail one of the two comparisons.
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const DecodedUnit unit = decode_one(bytes);
        // Must be tested first, since the code point of an invalid unit is only U+FFFD and no
        // longer tells which bytes were there.
        if (!unit.valid) {
            for (const char byte : bytes.substr(0, unit.length)) {
                out += "\\x";
                append_hex(out, static_cast<unsigned char>(byte), 2);
            }
        } else if (unit.code_point == '\n') {
            out += "\\n";
        } else if (unit.code_point == '\r') {
            out += "\\r";
        } else if (unit.code_point == '\t') {
            out += "\\t";
        } else if (unit.code_point < 0x20 || unit.code_point == 0x7F) {
            // Line feed, carriage return and tab are below 0x20 too, so their branches must stay
            // ahead of this one. Escape, 0x1B, shows as "\x1B".
            out += "\\x";
            append_hex(out, unit.code_point, 2);
        } else if (hides_text(unit.code_point)) {
            out += "\\u";
            // Four digits are enough because hides_text accepts nothing above 0xFEFF. If it is
            // given a higher code point, this width must grow with it.
            append_hex(out, unit.code_point, 4);
        } else {
            out.append(bytes.substr(0, unit.length));
        }
        bytes.remove_prefix(unit.length);
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const DecodedUnit unit = decode_one(bytes);
        if (!unit.valid) {
            return false;
        }
        bytes.remove_prefix(unit.length);
    }
    return true;
}

bool is_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_whitespace(std::string_view text) {
    while (!text.empty()) {
        const DecodedUnit unit = decode_one(text);
        if (!unit.valid || !is_whitespace(unit.code_point)) {
            break;
        }
        text.remove_prefix(unit.length);
    }
    while (!text.empty()) {
        // Step back to the start of the last code point.
        std::size_t start = text.size() - 1;
        // Continuation bytes have the form 10xxxxxx, so this walks back to the lead byte. For a
        // trailing U+3000, stored as E3 80 80, it goes back two bytes.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const DecodedUnit unit = decode_one(text.substr(start));
        // The unit must reach exactly to the end of the text. For a space followed by a stray
        // 0x80, the step back stops at the space, whose length 1 is not the 2 bytes left, so
        // nothing is cut.
        if (!unit.valid || unit.length != text.size() - start || !is_whitespace(unit.code_point)) {
            break;
        }
        text.remove_suffix(unit.length);
    }
    return text;
}

std::string_view trim_ascii_whitespace(std::string_view text) {
    constexpr std::string_view ascii_space = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(ascii_space);
    if (first == std::string_view::npos) {
        return {};
    }
    // A first match exists at this point, so find_last_not_of finds one as well and cannot return
    // npos.
    return text.substr(first, text.find_last_not_of(ascii_space) - first + 1);
}

// Strips any number and mix of the two characters, so "a\n\r\n" becomes "a"; trailing spaces stay.
std::string_view trim_line_ends(std::string_view text) {
    while (text.ends_with('\n') || text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const DecodedUnit unit = decode_one(text.substr(position));
        if (unit.valid && is_whitespace(unit.code_point)) {
            // Empty pieces are skipped, so leading, trailing and repeated white space add nothing.
            // In " a  b" the pieces are cut at 1 to 2 and at 4 to 5.
            if (position > start) {
                pieces.push_back(text.substr(start, position - start));
            }
            start = position + unit.length;
        }
        // Reached for invalid units too, which therefore stay inside the piece around them.
        position += unit.length;
    }
    if (position > start) {
        pieces.push_back(text.substr(start, position - start));
    }
    return pieces;
}

std::string to_lower(std::string_view text) {
    std::string out;
    // Only a first estimate, as a mapping can lengthen the text: U+023A takes two bytes and its
    // lower-case form U+2C65 three.
    out.reserve(text.size());
    // Nearly every name is ASCII, where only A to Z change; lists of many thousand names are
    // sorted by this.
    if (std::all_of(text.begin(), text.end(),
                    [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) {
        std::transform(text.begin(), text.end(), std::back_inserter(out), [](char byte) {
            return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
        });
        return out;
    }
    // Whether a cased letter came before, with only case-ignorable characters since.
    bool after_cased = false;
    while (!text.empty()) {
        const DecodedUnit unit = decode_one(text);
        const bool cased = unit.valid && is_cased(unit.code_point);
        const bool ignorable = unit.valid && is_case_ignorable(unit.code_point);
        if (!unit.valid) {
            append_utf8(out, replacement_character);
        } else if (unit.code_point == 0x03A3) {
            // Capital sigma ends a word as final sigma.
            const bool final_sigma = after_cased && !cased_letter_follows(text.substr(unit.length));
            append_utf8(out, final_sigma ? 0x03C2 : 0x03C3);
        } else if (unit.code_point == 0x0130) {
            // The one unconditional mapping to two code points: dotted capital I.
            append_utf8(out, U'i');
            // The combining dot above keeps the dot as a separate mark. The table has no entry for
            // U+0130, so simple_lower would return it unchanged.
            append_utf8(out, 0x0307);
        } else {
            append_utf8(out, simple_lower(unit.code_point));
        }
        // Ignorable characters leave the flag as it was, so a letter, an apostrophe and a sigma
        // still count as one word. An invalid unit is neither cased nor ignorable and clears it.
        if (!ignorable) {
            after_cased = cased;
        }
        text.remove_prefix(unit.length);
    }
    return out;
}

std::vector<std::string_view> split_lines(std::string_view output) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) {
            end = output.size();
        }
        std::string_view line = output.substr(start, end - start);
        // Drops a single "\r"; a second one before it stays in the line.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        // For a last line without a line feed this moves start past the end, which stops the loop.
        // "a\r\n\nb" gives "a", an empty line and "b".
        start = end + 1;
    }
    return lines;
}

std::optional<std::uint32_t> parse_u32(std::string_view digits) {
    return parse_unsigned<std::uint32_t>(digits);
}

std::optional<std::uint64_t> parse_u64(std::string_view digits) {
    return parse_unsigned<std::uint64_t>(digits);
}

std::optional<std::int64_t> parse_i64(std::string_view digits) {
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    // Runs after one sign is removed, so a bare "-" is rejected as empty and "+-5" for its second
    // sign.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Read with the sign so that the most negative value still fits.
    const std::string signed_digits = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const char* last = signed_digits.data() + signed_digits.size();
    const auto [end, error] = std::from_chars(signed_digits.data(), last, value);
    if (error != std::errc{} || end != last) {
        return std::nullopt;
    }
    return value;
}

std::string shell_quoted(std::string_view bytes) {
    // The opening quote is written before any byte, so empty input gives '' and still counts as
    // one word.
    std::string quoted = "'";
    for (const char byte : bytes) {
        if (byte == '\'') {
            // A backslash has no effect inside single quotes, so the quoting is closed, an escaped
            // quote added and the quoting opened again: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted.push_back(byte);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

}  // namespace corvane::core::text
