#pragma once

#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace corvane::text {

// One value for a catalog text's placeholder: "%@" takes a text, "%d" and "%ld" a signed
// 64-bit number, "%u" an unsigned 32-bit number and "%llu" an unsigned 64-bit number.
struct TextArgument {
    using Value = std::variant<QString, std::int64_t, std::uint32_t, std::uint64_t>;
    TextArgument(QString text) : value(std::move(text)) {}
    TextArgument(const char* text) : value(QString::fromUtf8(text)) {}
    TextArgument(std::int64_t number) : value(number) {}
    TextArgument(int number) : value(static_cast<std::int64_t>(number)) {}
    TextArgument(std::uint32_t number) : value(number) {}
    TextArgument(std::uint64_t number) : value(number) {}
    Value value;
};

// Fills a catalog text's placeholders: "%@ %d %ld %u %llu", each also in the positional form
// "%2$@" that a translation may use to reorder the values, and "%%" for a percent sign. A
// placeholder without a value, or whose value is of another kind, becomes the visible marker
// "⟦?⟧" and counts as a formatting fault; the text is never read past its values.
QString formatText(const QString& format, const std::vector<TextArgument>& arguments);

// A menu entry's text as the title of what it opens: without the ellipsis that says the entry
// asks something first.
QString withoutEllipsis(const QString& text);

// How many formatting faults this process has met; the tests assert that none occurred.
std::uint64_t formattingFaultCount();

}  // namespace corvane::text
