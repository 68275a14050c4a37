/*
 * Runs pairs of texts through the two marker functions: the sizes come from the text as it was
 * loaded, and the draft is then searched for marker lines of just those sizes.
 */
#include <gtest/gtest.h>

#include <QString>

#include <set>

#include "store/conflict_markers.h"

namespace corvane::store {
namespace {

// Git's rule: exactly the marker size of '<', '=', '>' or '|', then a space or the line's end;
// the size is the one git wrote into the loaded file, else 7.
TEST(ConflictMarkers, FollowGitsRuleAtTheFilesMarkerSize) {
    const QString sevens = QStringLiteral("<<<<<<< ours\na\n=======\nb\n>>>>>>> theirs\n");
    const QString tens = QStringLiteral("<<<<<<<<<< ours\na\n==========\nb\n>>>>>>>>>> theirs\n");
    struct Case {
        const char* name;
        QString loaded;
        QString draft;
        bool found;
    };
    // Loading sevens gives size 7, so a line of eight equals signs is plain content. Loading tens
    // gives size 10, which turns lines of seven signs into content. A draft can hold a marker even
    // if the loaded text had none, as the fallback size still applies.
    const Case cases[] = {
        {"git's own markers", sevens, sevens, true},
        {"resolved", sevens, QStringLiteral("a\nb\n"), false},
        {"eight equals signs are content", sevens, QStringLiteral("a\n========\nb\n"), false},
        {"seven equals signs alone", sevens, QStringLiteral("a\n=======\nb\n"), true},
        {"base marker", sevens, QStringLiteral("||||||| base\n"), true},
        {"marker with CRLF", sevens, QStringLiteral("a\r\n>>>>>>>\r\n"), true},
        {"marker without a line end", sevens, QStringLiteral("a\n<<<<<<<"), true},
        {"marker then text without a space", sevens, QStringLiteral("<<<<<<<x\n"), false},
        {"indented marker", sevens, QStringLiteral(" <<<<<<< ours\n"), false},
        {"no markers loaded: size 7", QStringLiteral("a\n"), QStringLiteral("=======\n"), true},
        {"size 10 markers", tens, tens, true},
        {"size 7 lines in a size 10 file", tens, QStringLiteral("<<<<<<< a\n=======\n"), false},
        {"empty", sevens, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(containsConflictMarker(c.draft, conflictMarkerSizes(c.loaded)), c.found);
    }
    // Markers of one length share a single entry, and an empty text falls back to 7.
    EXPECT_EQ(conflictMarkerSizes(tens), std::set<qsizetype>{10});
    EXPECT_EQ(conflictMarkerSizes(QString()), std::set<qsizetype>{7});
}

}  // namespace
}  // namespace corvane::store
