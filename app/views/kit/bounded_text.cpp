/*
 * Cuts UTF-8 bytes at a limit without splitting a character and decodes just the kept part, so the
 * cost follows the limit, not the text.
 */
#include "views/kit/bounded_text.h"

namespace corvane::views {

std::string_view utf8Prefix(std::string_view bytes, std::size_t limit) {
    if (bytes.size() <= limit) {
        return bytes;
    }
    std::size_t end = limit;
    // For "aé" and limit 2, bytes[2] is a continuation byte, so `end` drops to 1 and "a" remains.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) {
        --end;
    }
    return bytes.substr(0, end);
}

QString boundedText(std::string_view bytes, std::size_t limit) {
    const std::string_view shown = utf8Prefix(bytes, limit);
    QString text = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    if (shown.size() < bytes.size()) {
        text += QChar(0x2026);
    }
    return text;
}

}  // namespace corvane::views
