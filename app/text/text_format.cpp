/*
 * Fills catalog formats with typed values. formatText walks the format once, has readConversion
 * classify each placeholder, and lets render produce text only when the value's kind agrees.
 * Failures go through fault, which logs the format, raises a process-wide counter and yields a
 * marker, so the walk continues past a bad placeholder.
 */
#include "text/text_format.h"

#include <QLoggingCategory>

#include <atomic>
#include <optional>

namespace corvane::text {
namespace {

Q_LOGGING_CATEGORY(textLog, "corvane.text")

std::atomic<std::uint64_t> faults{0};

enum class Conversion { text, signedNumber, unsigned32, unsigned64 };

const QString marker = QStringLiteral("\u27E6?\u27E7");

QString fault(const QString& format) {
    // The count guards no other data, so relaxed order is enough.
    faults.fetch_add(1, std::memory_order_relaxed);
    qCWarning(textLog) << "A catalog text does not match its values:" << format;
    return marker;
}

// The conversion at `at` (just after "%" and any position); advances `at` past it.
std::optional<Conversion> readConversion(const QString& format, qsizetype& at) {
    const QStringView rest = QStringView(format).mid(at);
    if (rest.startsWith(u'@')) {
        at += 1;
        return Conversion::text;
    }
    if (rest.startsWith(u"llu")) {
        at += 3;
        return Conversion::unsigned64;
    }
    if (rest.startsWith(u"ld")) {
        at += 2;
        return Conversion::signedNumber;
    }
    if (rest.startsWith(u'd')) {
        at += 1;
        return Conversion::signedNumber;
    }
    if (rest.startsWith(u'u')) {
        at += 1;
        return Conversion::unsigned32;
    }
    // `at` has not moved, so the caller prints what follows as plain text: "%x" becomes the marker
    // and then "x".
    return std::nullopt;
}

// The held type must match exactly: a std::uint32_t given for "%d" yields nullopt, though it would
// fit.
std::optional<QString> render(Conversion conversion, const TextArgument::Value& value) {
    switch (conversion) {
        case Conversion::text:
            if (const QString* text = std::get_if<QString>(&value)) {
                return *text;
            }
            return std::nullopt;
        case Conversion::signedNumber:
            if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
                return QString::number(*number);
            }
            return std::nullopt;
        case Conversion::unsigned32:
            if (const std::uint32_t* number = std::get_if<std::uint32_t>(&value)) {
                return QString::number(*number);
            }
            return std::nullopt;
        case Conversion::unsigned64:
            if (const std::uint64_t* number = std::get_if<std::uint64_t>(&value)) {
                return QString::number(*number);
            }
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

QString formatText(const QString& format, const std::vector<TextArgument>& values) {
    QString result;
    result.reserve(format.size() + 16);
    std::size_t next = 0;
    for (qsizetype at = 0; at < format.size();) {
        const QChar character = format.at(at);
        if (character != u'%') {
            result.append(character);
            ++at;
            continue;
        }
        if (at + 1 < format.size() && format.at(at + 1) == u'%') {
            result.append(u'%');
            at += 2;
            continue;
        }
        qsizetype cursor = at + 1;
        std::optional<std::size_t> position;
        qsizetype digits = cursor;
        while (digits < format.size() && format.at(digits).isDigit()) {
            ++digits;
        }
        // Digits are a position only when "$" follows; in "%5d" the cursor stays on "5", which is
        // no conversion.
        if (digits > cursor && digits < format.size() && format.at(digits) == u'$') {
            // Positions start at 1, so "%2$@" gives index 1. "%0$@", or a number too large to
            // parse (read as 0), wraps to the largest value and fails the bounds test below.
            position = format.mid(cursor, digits - cursor).toULongLong() - 1;
            cursor = digits + 1;
        }
        const std::optional<Conversion> conversion = readConversion(format, cursor);
        if (!conversion) {
            result.append(fault(format));
            at = cursor;
            continue;
        }
        // `next` advances even when a position is given: in "%2$@ %@" both placeholders take index
        // 1.
        const std::size_t index = position.value_or(next++);
        const std::optional<QString> rendered =
            index < values.size() ? render(*conversion, values[index].value) : std::nullopt;
        // Inserted values are not scanned again, so a path holding "%d" appears as it is.
        result.append(rendered ? *rendered : fault(format));
        at = cursor;
    }
    return result;
}

std::uint64_t formattingFaultCount() {
    return faults.load(std::memory_order_relaxed);
}

QString withoutEllipsis(const QString& text) {
    // Trimming drops a space before the ellipsis: "Name …" becomes "Name". Text without an
    // ellipsis keeps its outer spaces.
    if (text.endsWith(QChar(0x2026))) {
        return text.chopped(1).trimmed();
    }
    if (text.endsWith(QLatin1String("..."))) {
        return text.chopped(3).trimmed();
    }
    return text;
}

}  // namespace corvane::text
