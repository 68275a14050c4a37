#include <gtest/gtest.h>

#include <QString>

#include <random>
#include <utility>
#include <vector>

#include "text/visible_name.h"

namespace corvane::text {
namespace {

// What could hide or disguise part of a name shows as an escape; ordinary names, of any script
// and with emoji, and the escapes the core already made, show as they are.
TEST(VisibleName, ShowsWhatHidesInAName) {
    const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("notes.txt"), QStringLiteral("notes.txt")},
        {QStringLiteral(u"\u00e9t\u00e9 \U0001F600 \u4e2d"),
         QStringLiteral(u"\u00e9t\u00e9 \U0001F600 \u4e2d")},
        {QStringLiteral(u"photo\u202egnp.exe"), QStringLiteral("photo\\u202Egnp.exe")},
        {QStringLiteral(u"a\u2066b\u2069c\u200f"), QStringLiteral("a\\u2066b\\u2069c\\u200F")},
        {QStringLiteral("line\nfeed\r\ttab\x01"), QStringLiteral("line\\nfeed\\r\\ttab\\x01")},
        {QStringLiteral(u"c1\u0085sep\u2029"), QStringLiteral("c1\\u0085sep\\u2029")},
        {QStringLiteral("caf\\xE9.txt"), QStringLiteral("caf\\xE9.txt")},
    };
    for (const auto& [name, shown] : rows) {
        EXPECT_EQ(visibleName(name), shown) << shown.toStdString();
        EXPECT_EQ(visibleName(shown), shown);
    }
}

// A message of several lines keeps its line feeds and tabs; everything else is shown as in a
// name.
TEST(VisibleName, LinesKeepTheirLayout) {
    EXPECT_EQ(visibleLines(QStringLiteral(u"Subject\n\n\tindented \u202Eexe.txt\r\x1b[0m\n")),
              QStringLiteral("Subject\n\n\tindented \\u202Eexe.txt\\r\\x1B[0m\n"));
}

// Git's text keeps its line ends, the "\r\n" of a server's lines laid out as one, and its tabs;
// a carriage return that rewrites a line, and everything else that hides, shows escaped.
TEST(VisibleName, GitTextKeepsItsLineEnds) {
    const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("fatal: no\n"), QStringLiteral("fatal: no\n")},
        {QStringLiteral(u"remote: https://evil.example/\u202Eexe.gnp\r\n\tnext\x07\u200B\n"),
         QStringLiteral("remote: https://evil.example/\\u202Eexe.gnp\n\tnext\\x07\\u200B\n")},
        {QStringLiteral("50%\r100%\x1b[K\n"), QStringLiteral("50%\\r100%\\x1B[K\n")},
    };
    for (const auto& [text, shown] : rows) {
        EXPECT_EQ(visibleGitText(text), shown) << shown.toStdString();
    }
}

// Names of random characters, the escaped ones, surrogate pairs and lone surrogates among them,
// show as a plain escaping of each character does.
TEST(VisibleName, ShowsAnyTextAsEachCharacterEscapedAloneDoesSeeded) {
    const auto digits = [](char32_t code, int count) {
        return QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(count, u'0');
    };
    const auto plain = [&digits](const QString& text, bool keepsLayout) {
        QString shown;
        for (const uint scalar : text.toUcs4()) {
            const auto code = static_cast<char32_t>(scalar);
            const bool hides = (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200B ||
                               code == 0x200E || code == 0x200F ||
                               (code >= 0x2028 && code <= 0x202E) ||
                               (code >= 0x2060 && code <= 0x2069) || code == 0xFEFF;
            if (keepsLayout && (code == U'\n' || code == U'\t')) {
                shown += QChar(code);
            } else if (code == U'\n' || code == U'\r' || code == U'\t') {
                shown += code == U'\n'   ? QStringLiteral("\\n")
                         : code == U'\r' ? QStringLiteral("\\r")
                                         : QStringLiteral("\\t");
            } else if (code < 0x20 || code == 0x7F) {
                shown += QStringLiteral("\\x") + digits(code, 2);
            } else if (hides) {
                shown += QStringLiteral("\\u") + digits(code, 4);
            } else {
                shown += QString::fromUcs4(&code, 1);
            }
        }
        return shown;
    };
    const std::vector<char16_t> units = {u'a',   u'Z',   u' ',   u'\n',  u'\t',  u'\r',  0x01,
                                         0x1F,   0x7F,   0x80,   0x85,   0x9F,   0xA0,   0xE9,
                                         0x061C, 0x200B, 0x200D, 0x202E, 0x2066, 0x2070, 0x4E2D,
                                         0xFEFF, 0xFFFD, 0xD83D, 0xDE00, 0xDBFF, 0xDC00};
    for (unsigned seed = 0; seed < 400; ++seed) {
        std::mt19937 random(seed);
        QString text;
        const int length = static_cast<int>(random() % 12);
        for (int index = 0; index < length; ++index) {
            // Mostly plain letters, as names are, so that the names without escapes are common.
            text += random() % 3 == 0 ? QChar(units[random() % units.size()])
                                      : QChar(static_cast<char16_t>(u'a' + random() % 26));
        }
        EXPECT_EQ(visibleName(text), plain(text, false)) << "seed " << seed;
        EXPECT_EQ(visibleLines(text), plain(text, true)) << "seed " << seed;
    }
}

}  // namespace
}  // namespace corvane::text
