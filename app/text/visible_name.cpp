/*
 * Rewrites control and invisible characters as readable escapes. The three public functions differ
 * only in whether line feeds and tabs survive and whether "\r\n" is joined first; all end in
 * escaped, which returns the text at once if showsAsItIs finds nothing to change and otherwise
 * rebuilds it by code point. Backslashes are left alone, so a second pass changes nothing.
 */
#include "text/visible_name.h"

#include <QList>

namespace corvane::text {

namespace {

// Every value here fits one UTF-16 unit, which lets escapes test single units and four hex digits
// suffice. The joiners U+200C and U+200D are not matched.
bool hidesText(char32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x061C || codePoint == 0x200B ||
           codePoint == 0x200E || codePoint == 0x200F ||
           (codePoint >= 0x2028 && codePoint <= 0x202E) ||
           (codePoint >= 0x2060 && codePoint <= 0x2069) || codePoint == 0xFEFF;
}

QString hex(char32_t value, int digits) {
    return QString::number(static_cast<uint>(value), 16)
        .toUpper()
        .rightJustified(digits, QLatin1Char('0'));
}

// Must cover each character the loop in escaped rewrites: one missing here would let showsAsItIs
// return the name unchanged.
bool escapes(char16_t unit, bool keepsLayout) {
    if (keepsLayout && (unit == u'\n' || unit == u'\t')) {
        return false;
    }
    return unit < 0x20 || unit == 0x7F || hidesText(unit);
}

// Most names hold nothing to escape: they are shown as they are, without a copy. A surrogate
// pair is a character outside the escaped ones; a lone surrogate goes the long way, which
// shows it as the replacement character.
bool showsAsItIs(const QString& name, bool keepsLayout) {
    const qsizetype size = name.size();
    const QChar* units = name.constData();
    for (qsizetype index = 0; index < size; ++index) {
        const char16_t unit = units[index].unicode();
        if (QChar::isHighSurrogate(unit)) {
            if (index + 1 == size || !QChar::isLowSurrogate(units[index + 1].unicode())) {
                return false;
            }
            ++index;
        } else if (QChar::isLowSurrogate(unit) || escapes(unit, keepsLayout)) {
            return false;
        }
    }
    return true;
}

QString escaped(const QString& name, bool keepsLayout) {
    if (showsAsItIs(name, keepsLayout)) {
        return name;
    }
    QString shown;
    shown.reserve(name.size());
    const QList<uint> scalars = name.toUcs4();
    for (const uint scalar : scalars) {
        const char32_t codePoint = scalar;
        // This test and the named escapes come before the range test below, which would otherwise
        // turn a line feed into "\x0A".
        if (keepsLayout && (codePoint == U'\n' || codePoint == U'\t')) {
            shown += QChar(codePoint);
        } else if (codePoint == U'\n') {
            shown += QLatin1String("\\n");
        } else if (codePoint == U'\r') {
            shown += QLatin1String("\\r");
        } else if (codePoint == U'\t') {
            shown += QLatin1String("\\t");
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            shown += QLatin1String("\\x") + hex(codePoint, 2);
        } else if (hidesText(codePoint)) {
            shown += QLatin1String("\\u") + hex(codePoint, 4);
        } else {
            shown += QString::fromUcs4(&codePoint, 1);
        }
    }
    return shown;
}

}  // namespace

QString visibleName(const QString& name) {
    return escaped(name, false);
}

QString visibleLines(const QString& text) {
    return escaped(text, true);
}

QString visibleGitText(const QString& text) {
    if (!text.contains(u'\r')) {
        return escaped(text, true);
    }
    // Joining comes before escaping, which would show each "\r" as text. A lone one still is:
    // "a\rb\r\n" keeps a visible "\r" between a and b, then one line break.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return escaped(lines, true);
}

}  // namespace corvane::text
