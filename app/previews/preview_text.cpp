/*
 * Turns bytes into text only when they hold no NUL and are well-formed UTF-8. decodePreviewText
 * steps from one sequence to the next by the length sequenceAt reports and converts only what has
 * passed, so bad bytes are refused rather than shown as replacement characters. An incomplete
 * sequence can only be the last one, which is why a cut may excuse it.
 */
#include "previews/preview_text.h"

#include <cstddef>
#include <cstdint>

namespace corvane::previews {

namespace {

enum class Sequence { valid, invalid, incomplete };

// Checks the UTF-8 sequence at `position`; `length` receives its length when valid. A sequence
// that the end of the bytes cuts short, but that is right as far as it goes, is incomplete.
Sequence sequenceAt(std::string_view bytes, std::size_t position, std::size_t& length) {
    // A plain char may be signed, and 0xC3 would then compare as a negative number.
    const auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    const std::uint8_t lead = byte(position);
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead < 0x80) {
        length = 1;
        return Sequence::valid;
    }
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and 0x80 to 0xBF only continue a
    // sequence: as lead bytes they end up invalid.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // No overlong forms, no surrogates.
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            // F4 90 and above would encode values past U+10FFFF.
            high = 0x8F;
        }
    } else {
        return Sequence::invalid;
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        // E2 82 at the end is incomplete, but E2 41 is invalid, since the bytes present are
        // checked in order.
        if (position + offset >= bytes.size()) {
            return Sequence::incomplete;
        }
        const std::uint8_t next = byte(position + offset);
        const std::uint8_t from = offset == 1 ? low : 0x80;
        const std::uint8_t to = offset == 1 ? high : 0xBF;
        if (next < from || next > to) {
            return Sequence::invalid;
        }
    }
    return Sequence::valid;
}

}  // namespace

std::optional<QString> decodePreviewText(std::string_view bytes, bool cut) {
    // NUL is valid UTF-8, so sequenceAt would let it through.
    if (bytes.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t position = 0;
    while (position < bytes.size()) {
        std::size_t length = 0;
        switch (sequenceAt(bytes, position, length)) {
            case Sequence::valid:
                position += length;
                break;
            case Sequence::incomplete:
                if (!cut) {
                    return std::nullopt;
                }
                // The position still stands at the start of the partial character: 61 E2 82 gives
                // "a".
                return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(position));
            case Sequence::invalid:
                return std::nullopt;
        }
    }
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace corvane::previews
