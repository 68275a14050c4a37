#include <gtest/gtest.h>

#include <QString>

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

}  // namespace
}  // namespace corvane::text
