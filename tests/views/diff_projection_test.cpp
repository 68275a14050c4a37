/*
 * Checks how raw git diff text becomes display rows without prefixes, and how ranges, copying,
 * searching, side-by-side panes, syntax spans and tab columns work on top of those rows. The first
 * tests build line records by hand with a small parser and pass them with the raw text to the
 * projection. Later ones check a faster or packed route against a plain one: document decoding
 * against Qt's, checkpoints against a full walk, panes made from hunks against panes made from row
 * pairs. The last group drives a real git repository through the store, with fixed seeds so that a
 * failing trial can be repeated.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store/diff_projection.h"
#include "store/working_tree_testing.h"
#include "views/code/row_layout.h"
#include "views/code/syntax_highlighter.h"

namespace corvane::views {
namespace {

using bindings::DiffLine;
using bindings::DiffLineKind;
using store::DiffCodeProjection;
using store::DiffCopySide;
using store::LineEnding;
using store::TextRange;

// Records for a raw text: one per line, the kind from the prefix ("+", "-", " "), numbered as
// git numbers them, and headers, markers and file headers as metadata.
std::vector<DiffLine> recordsFor(const QString& raw) {
    std::vector<DiffLine> records;
    std::uint64_t old = 1;
    std::uint64_t new_ = 1;
    std::uint32_t index = 0;
    // Until the first "@@ " line everything is metadata, which keeps "--- a/f" and "+++ b/f" from
    // being counted as a deletion and an addition. It is never reset, so a second file's headers
    // in the same text would be taken for changes.
    bool inHunk = false;
    for (qsizetype start = 0; start < raw.size();) {
        // The carriage return of a CRLF line stays inside the record, since only the line feed is
        // cut off. For "+abc\r\n" the record's length is 5.
        const qsizetype feed = raw.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? raw.size() : feed;
        const QStringView line = QStringView(raw).mid(start, end - start);
        DiffLine record;
        record.index = index++;
        // Offsets and lengths count UTF-16 units of the decoded text and include the prefix
        // character, so this has to be given the decoded QString and not positions in UTF-8 bytes.
        record.utf16Offset = static_cast<std::uint64_t>(start);
        record.utf16Length = static_cast<std::uint64_t>(line.size());
        if (line.startsWith(u"@@ ")) {
            inHunk = true;
            record.kind = DiffLineKind::metadata;
        } else if (inHunk && line.startsWith(u'+')) {
            record.kind = DiffLineKind::addition;
            record.newLineNumber = new_++;
        } else if (inHunk && line.startsWith(u'-')) {
            record.kind = DiffLineKind::deletion;
            record.oldLineNumber = old++;
        } else if (inHunk && line.startsWith(u' ')) {
            record.kind = DiffLineKind::context;
            record.oldLineNumber = old++;
            record.newLineNumber = new_++;
        } else {
            record.kind = DiffLineKind::metadata;
        }
        records.push_back(record);
        // After a last line without a line feed, start becomes size + 1 and the loop ends. After a
        // final line feed it equals size, so no empty record is added.
        start = end + 1;
    }
    return records;
}

DiffCodeProjection project(const QString& raw) {
    return DiffCodeProjection(raw, recordsFor(raw));
}

TEST(DiffProjection, RowsKeepTheFilesLineEndingsAndDropPrefixes) {
    EXPECT_TRUE(project(QString()).isEmpty());
    EXPECT_TRUE(project(QString()).text().isEmpty());

    struct Case {
        QString raw;
        QString text;
        std::vector<LineEnding> endings;
    };
    // Each case lists the raw diff, the expected display text and one ending per row. The display
    // text ends every row with a bare line feed, whatever the file had; the real ending is kept
    // beside the row. If a no-newline marker follows, the line feed belongs to the diff and not to
    // the file, so the ending is none and a carriage return before it stays in the row as text.
    const std::vector<Case> cases = {
        {u"@@ -1 +1 @@\n+abc\r\n"_qs,
         u"@@ -1 +1 @@\nabc\n"_qs,
         {LineEnding::lineFeed, LineEnding::carriageReturnLineFeed}},
        {u"@@ -1 +1 @@\n+abc\n"_qs,
         u"@@ -1 +1 @@\nabc\n"_qs,
         {LineEnding::lineFeed, LineEnding::lineFeed}},
        {u"@@ -1 +1 @@\n+\n"_qs,
         u"@@ -1 +1 @@\n\n"_qs,
         {LineEnding::lineFeed, LineEnding::lineFeed}},
        // A last line without newline, with and without a carriage return of its own.
        {u"@@ -1 +1 @@\n+abc\r\n\\ No newline at end of file\n"_qs,
         u"@@ -1 +1 @@\nabc\r\n\\ No newline at end of file\n"_qs,
         {LineEnding::lineFeed, LineEnding::none, LineEnding::lineFeed}},
        {u"@@ -1 +1 @@\n-x\n\\ No newline at end of file\n"_qs,
         u"@@ -1 +1 @@\nx\n\\ No newline at end of file\n"_qs,
         {LineEnding::lineFeed, LineEnding::none, LineEnding::lineFeed}},
        // A metadata line never keeps its carriage return; a text without final line feed
        // ends its last row anyway.
        {u"diff --git a/x b/x\r\n@@ -1 +1 @@\n x"_qs,
         u"diff --git a/x b/x\n@@ -1 +1 @@\nx\n"_qs,
         {LineEnding::carriageReturnLineFeed, LineEnding::lineFeed, LineEnding::none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        const DiffCodeProjection projection = project(c.raw);
        EXPECT_EQ(projection.text(), c.text);
        ASSERT_EQ(projection.rows().size(), c.endings.size());
        // The two running offsets prove that the rows tile both texts with no gap or overlap. For
        // the first case the header takes 12 units in both, then "+abc\r\n" takes 6 raw units
        // against 4 displayed, so the sums end at 18 and 16.
        qsizetype at = 0;
        qsizetype rawAt = 0;
        for (std::size_t i = 0; i < c.endings.size(); ++i) {
            const auto& row = projection.rows()[i];
            EXPECT_EQ(row.ending(), c.endings[i]) << "row " << i;
            EXPECT_EQ(row.range().location, at);
            // Even a row without code holds its display line feed, so no row is empty and reading
            // the unit at end() - 1 is valid.
            EXPECT_GE(row.range().length, 1);
            EXPECT_EQ(projection.text().at(row.range().end() - 1), u'\n');
            // This has to be an ASSERT because the optional is dereferenced right after it.
            ASSERT_TRUE(row.rawRange());
            EXPECT_EQ(row.rawRange()->location, rawAt);
            at = row.range().end();
            rawAt = row.rawRange()->end();
        }
        EXPECT_EQ(at, projection.text().size());
        EXPECT_EQ(rawAt, c.raw.size());
    }
}

TEST(DiffProjection, HunksCountFromTheFirstHeaderAndSourcesPointAtTheRawLines) {
    const QString raw =
        u"diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n+b\n@@ -5 +5 @@\n c\n@@ -9 +9 @@\n+d\n"_qs;
    const DiffCodeProjection projection = project(raw);
    const auto& rows = projection.rows();
    ASSERT_EQ(rows.size(), 10u);
    // These are the three file header lines and the three "@@" lines. Metadata rows have no source
    // line, so code that reads source() must test it first.
    for (std::size_t i : {0u, 1u, 2u, 3u, 6u, 8u}) {
        EXPECT_FALSE(rows[i].source()) << i;
    }
    // Hunk numbers count "@@" headers from 0, and the file headers before the first one do not
    // shift them.
    EXPECT_EQ(rows[4].source()->hunk, 0u);
    EXPECT_EQ(rows[5].source()->hunk, 0u);
    EXPECT_EQ(rows[7].source()->hunk, 1u);
    EXPECT_EQ(rows[9].source()->hunk, 2u);
    // The raw offset points at the prefix character, not at the first character of code.
    EXPECT_EQ(rows[9].source()->rawOffset, static_cast<std::uint64_t>(raw.lastIndexOf(u"+d")));
    EXPECT_EQ(
        projection.displayRangeForRawOffset(static_cast<std::uint64_t>(raw.indexOf(u"@@ -5"))),
        rows[6].range());
    // Offset 1 lies inside the first raw line. The lookup above succeeds because it is given the
    // exact start of a line; one in the middle finds nothing.
    EXPECT_FALSE(projection.displayRangeForRawOffset(1));
    // The range starts at the line feed of "a" and ends after "b", touching both rows only in
    // part. The raw range widens to whole lines with prefixes and line feeds: "-a\n+b\n", which is
    // 6 units.
    EXPECT_EQ(
        projection.rawRangeForDisplayRange({rows[4].range().location + 1, rows[5].range().length}),
        (TextRange{raw.indexOf(u"-a"), 6}));
    // An empty range meets no row, not even the one it stands in, and a range that starts at the
    // end of the text meets none either.
    EXPECT_TRUE(projection.rowsIntersecting({0, 0}).empty());
    EXPECT_TRUE(projection.rowsIntersecting({projection.text().size(), 5}).empty());
    const auto one = projection.rowsIntersecting({rows[7].range().location, 1});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.front().range(), rows[7].range());
}

TEST(DiffProjection, CopiesCodeOfTheChosenSideWithItsOwnEndings) {
    const QString raw =
        u"@@ -1,3 +1,3 @@\n-old\r\n+new\r\n same\n+last\n\\ No newline at end of file\n"_qs;
    const DiffCodeProjection projection = project(raw);
    const TextRange all{0, projection.text().size()};
    // Copying restores each line's own ending instead of the display line feed, and leaves out the
    // header and the no-newline marker. "last" therefore comes back with nothing after it.
    EXPECT_EQ(projection.copiedText(all, DiffCopySide::all), u"old\r\nnew\r\nsame\nlast"_qs);
    // Context lines belong to both sides, so "same" appears in the old and in the new copy, while
    // additions and deletions appear in one of them.
    EXPECT_EQ(projection.copiedText(all, DiffCopySide::old), u"old\r\nsame\n"_qs);
    EXPECT_EQ(projection.copiedText(all, DiffCopySide::new_), u"new\r\nsame\nlast"_qs);
    const auto& addition = projection.rows()[2];
    EXPECT_TRUE(projection.copiedText(addition.range(), DiffCopySide::old).isEmpty());
    // A selection that stops inside a row copies just those characters; the CRLF is not added,
    // because the row's end was not selected.
    EXPECT_EQ(projection.copiedText({addition.range().location, 2}, DiffCopySide::all), u"ne"_qs);
    EXPECT_TRUE(projection.copiedText(projection.rows()[0].range(), DiffCopySide::all).isEmpty());
}

TEST(DiffProjection, SearchFoldsCaseAndAccentsAndNeverSpansRowsOrHeaders) {
    const QString raw = u"@@ -1 +1 @@\n+R\u00e9sum\u00e9 aaaa\n+resume\n-@@ x\n+a\n"_qs;
    const DiffCodeProjection projection = project(raw);
    const auto matches = projection.searchMatches(u"RESUME"_qs);
    // The folded query must still yield ranges in the unfolded display text, which the next check
    // reads back with its accents.
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(projection.text().mid(matches[0].location, matches[0].length),
              u"R\u00e9sum\u00e9"_qs);
    // Matches do not overlap: "aaaa" holds "aa" at three positions, but the search goes on after
    // the end of each match and finds two.
    EXPECT_EQ(projection.searchMatches(u"aa"_qs).size(), 2u);
    EXPECT_TRUE(projection.searchMatches(u"a\na"_qs).empty());
    EXPECT_TRUE(projection.searchMatches(QString()).empty());
    // The hunk header is not searched; the deleted line's code is.
    EXPECT_EQ(projection.searchMatches(u"@@"_qs).size(), 1u);
}

TEST(DiffProjection, SideBySideRowsPairRunsAndPadTheShorterSide) {
    const QString raw =
        u"@@ -1,4 +1,3 @@\n-a\n-b\n-c\n+x\n k\n-d\n+y\n+z\n\\ No newline at end of file\n"_qs;
    bindings::DiffHunk hunk;
    hunk.header = "@@ -1,4 +1,3 @@";
    hunk.lines = recordsFor(raw);
    // The "@@" record is removed because the hunk carries its header separately. The remaining
    // records keep their offsets into the full raw text, so the text itself must not be shortened.
    hunk.lines.erase(hunk.lines.begin());
    const auto rows = store::makeSideBySideRows(raw, {hunk});
    // Row 0 is the header. The run of three deletions and one addition gives a|x, b|padding and
    // c|padding; then come k|k, d|y, padding|z and the marker, eight rows in all.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].oldText, u"@@ -1,4 +1,3 @@"_qs);
    EXPECT_EQ(rows[1].oldText, u"a"_qs);
    EXPECT_EQ(rows[1].newText, u"x"_qs);
    // Padding has the kind of a context line but neither number nor source, so the kind alone
    // cannot tell it from real context.
    EXPECT_EQ(rows[2].newKind, DiffLineKind::context);
    EXPECT_FALSE(rows[2].newLineNumber);
    EXPECT_FALSE(rows[2].newSource);
    EXPECT_EQ(rows[4].oldText, u"k"_qs);
    // A context row shows the same raw line on both sides, hence equal sources.
    EXPECT_EQ(rows[4].oldSource, rows[4].newSource);
    EXPECT_EQ(rows[5].oldText, u"d"_qs);
    EXPECT_EQ(rows[6].oldKind, DiffLineKind::context);
    EXPECT_EQ(rows[6].newText, u"z"_qs);
    EXPECT_EQ(rows[6].newEnding, LineEnding::none);
    EXPECT_EQ(rows[7].oldKind, DiffLineKind::metadata);
    // The flag picks the side: true makes the old pane, false the new one.
    const auto left = store::sideProjection(rows, true);
    const auto right = store::sideProjection(rows, false);
    // Equal row counts are what keeps the two panes level; the padding is there for this. A padded
    // row in a pane is a lone line feed of length 1.
    EXPECT_EQ(left.rows().size(), right.rows().size());
    EXPECT_EQ(right.rows()[2].range().length, 1);
    // Asked for its whole text, a pane gives back an empty raw range, so a selection in a pane
    // cannot be mapped to raw text this way.
    EXPECT_EQ(left.rawRangeForDisplayRange({0, left.text().size()}), (TextRange{0, 0}));
    EXPECT_TRUE(store::makeSideBySideRows(raw, {}).empty());
}

TEST(DiffProjection, DiffTextDecodesAsQtDoesSmallAndLarge) {
    // Sizes on both sides of the one from which the text is written into huge pages.
    std::string large;
    // Each repeated line mixes sequences of two, three and four bytes with invalid bytes and a
    // CRLF, so a decoder that works in blocks meets them at many different positions, up to 12
    // MiB.
    while (large.size() < (std::size_t{12} << 20)) {
        large += "+l\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80 \xff\x80\r\n";
    }
    // The last two entries put a byte order mark before the large text and a cut-off four-byte
    // sequence after it, testing both ends of the large path.
    const std::vector<std::string> cases{
        "",
        "+plain ascii\n",
        "\xef\xbb\xbf+a byte order mark first\n",
        "+two \xc3\xa9, three \xe2\x82\xac, four \xf0\x9f\x98\x80\n",
        "+a lone \x80 continuation, a stray \xff, an overlong \xc0\xaf\n",
        "+cut short at the end \xe2\x82",
        "\xef\xbb\xbf" + large,
        large + "\xf0\x9f",
    };
    for (const std::string& utf8 : cases) {
        const QString expected = QString::fromStdString(utf8);
        const QString decoded = store::diffText(utf8);
        // The texts are compared with EXPECT_TRUE because EXPECT_EQ would print both operands on
        // failure, megabytes of them here. The size check still gives a readable first hint.
        EXPECT_EQ(decoded.size(), expected.size()) << utf8.size();
        EXPECT_TRUE(decoded == expected) << utf8.size();
    }
}

TEST(DiffProjection, RowsOfADocumentAreTheRowsOfItsDecodedText) {
    // The document's text is decoded into the rows' own block; the rows must be those made
    // from the text as Qt decodes it.
    std::string large = "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1,150000 +1,150000 @@\n";
    // Deletions, additions and context lines take turns, with characters of different byte
    // lengths, so byte offsets and UTF-16 offsets drift further apart with every line.
    for (int line = 0; line < 150000; ++line) {
        large += line % 3 == 0   ? "-old \xc3\xa9 " + std::to_string(line) + "\r\n"
                 : line % 3 == 1 ? "+new \xf0\x9f\x98\x80 \xff" + std::to_string(line) + "\n"
                                 : " same \xe2\x82\xac" + std::to_string(line) + "\r\n";
    }
    const std::string header = "diff --git a/f b/f\n--- a/f\n+++ b/f\n";
    // One case has a byte order mark both before the text and inside a deleted line. Its literal
    // is split before "a" because a hex escape would otherwise take the "a" as one more digit.
    const std::vector<std::string> cases{
        "",
        "\xef\xbb\xbf",
        header + "@@ -1 +1 @@\n-a\n+b\n",
        header + "@@ -1,2 +1,2 @@\n-a\r\n+b\r\n c\n",
        header + "@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n\\ No newline at end of file",
        header + "@@ -1 +1 @@\n-lone \x80 and stray \xff\n+cut short \xe2\x82\n",
        "\xef\xbb\xbf" + header + "@@ -1 +1 @@\n-\xef\xbb\xbf" + "a\n+b",
        header + "Binary files a/f and b/f differ",
        large,
        large + "+last without a line feed \xe2\x82",
    };
    for (std::size_t at = 0; at < cases.size(); ++at) {
        const QString raw = QString::fromStdString(cases[at]);
        // The records are computed from the decoded text, while the document below holds the UTF-8
        // bytes. Their offsets are right only if the document's decoding agrees with Qt unit for
        // unit.
        const std::vector<DiffLine> records = recordsFor(raw);
        // In two hunks, as the records of a document come.
        bindings::DiffDocument document;
        document.text = cases[at];
        // The split ignores where the "@@" lines are. In the first case with code there are 6
        // records, so the file headers go into the first hunk and the "@@" line with its code into
        // the second. With none or one record the first hunk stays empty.
        const std::size_t half = records.size() / 2;
        document.hunks.resize(2);
        document.hunks[0].lines.assign(records.begin(), records.begin() + half);
        document.hunks[1].lines.assign(records.begin() + half, records.end());
        const DiffCodeProjection expected(raw, records);
        const DiffCodeProjection made = DiffCodeProjection::fromDocument(document);
        EXPECT_EQ(made.text().size(), expected.text().size()) << at;
        EXPECT_TRUE(made.text() == expected.text()) << at;
        EXPECT_EQ(made.rows().size(), expected.rows().size()) << at;
        EXPECT_TRUE(made == expected) << at;
    }
}

TEST(DiffProjection, RowsGiveBackWhatTheyWereMadeOf) {
    // The raw range and the source line share their offset in the row; each must come back
    // alone, together, and past 32 bits.
    struct Case {
        TextRange range;
        std::optional<TextRange> raw;
        DiffLineKind kind;
        std::optional<std::uint64_t> old;
        std::optional<std::uint64_t> new_;
        LineEnding ending;
        std::optional<store::DiffSourceLine> source;
    };
    // This is above 2^32, so an offset or line number cut to 32 bits would come back as 7 or 8.
    const std::uint64_t far = (std::uint64_t{1} << 33) + 7;
    // Where a case has both a raw range and a source line, their offsets are equal (51 and 51, far
    // + 1 and far + 1), as the shared storage requires. The last case has a source whose other
    // values are 0, which must not be mistaken for an absent one.
    const std::vector<Case> cases{
        {{0, 1},
         std::nullopt,
         DiffLineKind::context,
         std::nullopt,
         std::nullopt,
         LineEnding::none,
         std::nullopt},
        {{3, 9},
         TextRange{40, 11},
         DiffLineKind::metadata,
         std::nullopt,
         std::nullopt,
         LineEnding::lineFeed,
         std::nullopt},
        {{12, 5},
         TextRange{51, 7},
         DiffLineKind::addition,
         std::nullopt,
         4,
         LineEnding::carriageReturnLineFeed,
         store::DiffSourceLine{2, 6, 51}},
        {{20, 2},
         std::nullopt,
         DiffLineKind::deletion,
         9,
         std::nullopt,
         LineEnding::lineFeed,
         store::DiffSourceLine{1, 3, 77}},
        {{static_cast<qsizetype>(far), 4},
         TextRange{static_cast<qsizetype>(far) + 1, 5},
         DiffLineKind::context,
         far,
         far + 1,
         LineEnding::none,
         store::DiffSourceLine{0xFFFFFFFF, 0xFFFFFFFE, far + 1}},
        {{8, 1},
         std::nullopt,
         DiffLineKind::context,
         std::nullopt,
         std::nullopt,
         LineEnding::none,
         store::DiffSourceLine{0, 0, far}},
    };
    for (std::size_t at = 0; at < cases.size(); ++at) {
        const Case& c = cases[at];
        const store::DiffProjectionRow row = store::DiffProjectionRow::make(
            c.range, c.raw, c.kind, c.old, c.new_, c.ending, c.source);
        EXPECT_EQ(row.range(), c.range) << at;
        EXPECT_EQ(row.rawRange(), c.raw) << at;
        EXPECT_EQ(row.kind(), c.kind) << at;
        EXPECT_EQ(row.oldNumber(), c.old) << at;
        EXPECT_EQ(row.newNumber(), c.new_) << at;
        EXPECT_EQ(row.ending(), c.ending) << at;
        EXPECT_EQ(row.source(), c.source) << at;
        // Each row is compared with a fresh one made from every case, so equality must hold for
        // the same input and fail for the other five.
        for (std::size_t other = 0; other < cases.size(); ++other) {
            const Case& d = cases[other];
            EXPECT_EQ(row == store::DiffProjectionRow::make(d.range, d.raw, d.kind, d.old, d.new_,
                                                            d.ending, d.source),
                      at == other)
                << at << " " << other;
        }
    }
}

TEST(DiffSyntaxHighlighter, FollowsTheFourRulesInOrderWithinABoundedLinearScan) {
    // The extension is matched without regard to case. A known name without an extension, such as
    // Makefile, is not supported.
    EXPECT_TRUE(VisibleSyntaxHighlighter::supportsPath(u"src/a.JSON"_qs));
    EXPECT_FALSE(VisibleSyntaxHighlighter::supportsPath(u"notes.txt"_qs));
    EXPECT_FALSE(VisibleSyntaxHighlighter::supportsPath(u"Makefile"_qs));

    const QString line = u"if x = \"return 12\" /* a */ y /* b */ 0x1F"_qs;
    const auto spans = VisibleSyntaxHighlighter::spans(line, 0, line.size());
    std::vector<SyntaxSpan> comments;
    for (const SyntaxSpan& span : spans) {
        if (span.token == SyntaxToken::comment) {
            comments.push_back(span);
        }
    }
    // Two spans show that a block comment ends at the first closing mark; a match that ran on to
    // the last one would swallow y and give a single span.
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(line.mid(comments[0].location, comments[0].length), u"/* a */"_qs);
    EXPECT_EQ(line.mid(comments[1].location, comments[1].length), u"/* b */"_qs);
    // The string wins over the keyword inside it: it is painted later.
    const auto string = std::find_if(spans.begin(), spans.end(), [](const auto& span) {
        return span.token == SyntaxToken::string;
    });
    // Spans may overlap, and their order in the vector is the order of painting. The keyword
    // inside the string is therefore still reported, just before the string that covers it.
    const auto keyword = std::find_if(spans.begin(), spans.end(), [&](const auto& span) {
        return span.token == SyntaxToken::keyword &&
               line.mid(span.location, span.length) == u"return"_qs;
    });
    ASSERT_NE(string, spans.end());
    ASSERT_NE(keyword, spans.end());
    EXPECT_LT(keyword - spans.begin(), string - spans.begin());

    // A number sign inside a string still starts a comment: the comment rule runs last.
    const QString hash = u"s = \"a # b\" + 1"_qs;
    const auto hashSpans = VisibleSyntaxHighlighter::spans(hash, 0, hash.size());
    ASSERT_FALSE(hashSpans.empty());
    EXPECT_EQ(hashSpans.back().token, SyntaxToken::comment);
    EXPECT_EQ(hash.mid(hashSpans.back().location), u"# b\" + 1"_qs);

    // A minified row of megabytes: only a bounded window around what is visible is scanned,
    // and unclosed block comments do not make the scan quadratic.
    QString huge;
    // The piece is 7 units long, so the row has 2,800,000 units and the visible part at 2,000,000
    // lies well inside it.
    for (int i = 0; i < 400000; ++i) {
        huge += u"/* \"a' "_qs;
    }
    const auto far = VisibleSyntaxHighlighter::spans(huge, 2000000, 2000100);
    for (const SyntaxSpan& span : far) {
        // Locations count from the start of the row and not from the scanned window. The window
        // begins scanMargin units before the visible part and is at most maximumScannedUnits long,
        // and no span may leave it.
        EXPECT_GE(span.location, 2000000 - VisibleSyntaxHighlighter::scanMargin);
        EXPECT_LE(span.location + span.length, 2000000 - VisibleSyntaxHighlighter::scanMargin +
                                                   VisibleSyntaxHighlighter::maximumScannedUnits);
    }
}

// A long row's checkpoints find every column and offset exactly as a walk from the row's start
// does: seeded rows of characters and tabs, with and without tabs, at every column.
TEST(DiffRowLayout, CheckpointsFindWhatAWalkFinds) {
    // The engine's sequence is fixed by the C++ standard and the values are reduced with a plain
    // modulo, so every run and platform tests the same rows.
    std::mt19937_64 random(51);
    for (int trial = 0; trial < 12; ++trial) {
        QString row;
        const qsizetype length =
            1 + static_cast<qsizetype>(random() % (5 * row_layout::checkpointStride));
        // Every third trial has no tabs. Without a tab each character is one column here, and the
        // checkpoint list is expected to be empty.
        const bool tabs = trial % 3 != 0;
        for (qsizetype at = 0; at < length; ++at) {
            row += tabs && random() % 7 == 0 ? u'\t'
                                             : QChar(u'a' + static_cast<char16_t>(random() % 26));
        }
        const std::vector<qsizetype> checkpoints = row_layout::columnCheckpoints(row);
        // The row is asked for tabs instead of the flag, because a short row may have drawn none
        // even when tabs were allowed.
        ASSERT_EQ(checkpoints.empty(), !row.contains(u'\t')) << trial;
        const qsizetype width = row_layout::width(row);
        // Two columns past the width are included, so that positions to the right of the row's end
        // also agree.
        for (qsizetype column = 0; column <= width + 2; ++column) {
            ASSERT_EQ(row_layout::firstOffsetAfter(row, column, checkpoints),
                      row_layout::firstOffsetAfter(row, column))
                << trial << " column " << column;
            ASSERT_EQ(row_layout::nearestOffset(row, column, checkpoints),
                      row_layout::nearestOffset(row, column))
                << trial << " column " << column;
        }
        for (qsizetype offset = 0; offset <= row.size(); ++offset) {
            ASSERT_EQ(row_layout::columnAt(row, offset, checkpoints),
                      row_layout::columnAt(row, 0, 0, offset))
                << trial << " offset " << offset;
        }
    }
}

// Seeded trials against git itself: random old and new contents (with CRLF lines, blank lines
// and a missing final newline) are written, git's diff of them is read through the store with
// enough context for one hunk, and copying the old or the new side of the whole projection, and
// of each side-by-side pane, must give back exactly the file as it was and as it is.
class DiffProjectionOnGit : public ::testing::Test, protected store::testing::WorkingTreeFixture {
  protected:
    // Commits `old`, writes `changed` over it and waits for the file's diff to show.
    const bindings::DiffDocument& showChange(const std::string& old, const std::string& changed) {
        // The old content is committed and the new one only written to the working tree, so the
        // diff shown is the unstaged change between them.
        repo.write("f.txt", old);
        repo.git({"add", "f.txt"});
        repo.git({"commit", "--quiet", "-m", "trial"});
        repo.write("f.txt", changed);
        refresh();
        select("f.txt");
        // An ASSERT cannot stand in a function that returns a value, so a timeout does not stop
        // here; the callers assert again that there are hunks.
        EXPECT_TRUE(test::waitFor([&] { return !store->diffDocument().hunks.empty(); }));
        return store->diffDocument();
    }
};

// Builds 1 to 30 lines, about a quarter of them with CRLF; the last goes without an ending in
// about one case of three. The result can be empty, when the single line drawn is the blank word
// without number or ending. Each draw moves the generator on, so adding or reordering one changes
// the content of every seed.
std::string randomContent(std::mt19937_64& random) {
    static constexpr const char* words[] = {
        "alpha", "beta", "", "  x = 1;", "R\xc3\xa9sum\xc3\xa9", "tab\there"};
    std::string text;
    const std::size_t count = 1 + random() % 30;
    for (std::size_t i = 0; i < count; ++i) {
        text += words[random() % 6];
        if (random() % 5 == 0) {
            text += std::to_string(random() % 100);
        }
        const bool last = i + 1 == count;
        if (!(last && random() % 3 == 0)) {
            text += random() % 4 == 0 ? "\r\n" : "\n";
        }
    }
    return text;
}

TEST_F(DiffProjectionOnGit, CopyingEachSideGivesBackTheFiles) {
    repo.commit_file("f.txt", "start\n", "base");
    open();
    // A file here has at most 31 lines, so 100 lines of context put all of it into a single hunk.
    // With less, unchanged lines would be missing from the diff and the copies could not equal the
    // files.
    store->setDiffContextLines(100);
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 random(seed);
        const std::string old = randomContent(random);
        std::string changed = randomContent(random);
        // Equal contents would give no diff, and the wait for hunks could not be met by this
        // change.
        if (changed == old) {
            changed += "x\n";
        }
        const auto& document = showChange(old, changed);
        ASSERT_FALSE(document.hunks.empty());
        ASSERT_EQ(document.hunks.size(), 1u);
        const DiffCodeProjection unified = DiffCodeProjection::fromDocument(document);
        const TextRange all{0, unified.text().size()};
        EXPECT_EQ(unified.copiedText(all, DiffCopySide::old).toStdString(), old);
        EXPECT_EQ(unified.copiedText(all, DiffCopySide::new_).toStdString(), changed);
        const auto rows = store::makeSideBySideRows(document);
        const auto left = store::sideProjection(rows, true);
        const auto right = store::sideProjection(rows, false);
        // A pane holds one side already, so it is copied with the side "all". Padding rows must
        // add nothing, or blank lines would appear that the file does not have.
        EXPECT_EQ(left.copiedText({0, left.text().size()}, DiffCopySide::all).toStdString(), old);
        EXPECT_EQ(right.copiedText({0, right.text().size()}, DiffCopySide::all).toStdString(),
                  changed);
        // The count the search field shows is the number of ranges the view highlights.
        for (const QString& query : {u"a"_qs, u"RESUME"_qs, u"1"_qs}) {
            store->assignDiffSearchText(query);
            EXPECT_EQ(store->diffSearchMatchCount(),
                      static_cast<std::int64_t>(unified.searchMatches(query).size()));
        }
        // The search is cleared so that the next seed's diff does not load with a query still set.
        store->assignDiffSearchText({});
    }
}

// Each pane's rows made straight from the hunks are the rows made through the row pairs: seeded
// random edits through git, with little context so that there are several hunks, runs of
// changes of both lengths, CRLF lines and a missing final newline.
TEST_F(DiffProjectionOnGit, EachPaneMadeFromTheHunksEqualsThePaneMadeFromTheRowPairs) {
    repo.commit_file("f.txt", "start\n", "base");
    open();
    store->setDiffContextLines(1);
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 random(seed + 100);
        std::string old;
        std::string changed;
        for (int block = 0; block < 6; ++block) {
            const std::string kept = randomContent(random);
            // The shared block is given a final line feed if it lacks one; otherwise its last line
            // would merge with the differing text after it and no longer be common to both sides.
            old += kept + (kept.ends_with('\n') ? "" : "\n");
            changed += kept + (kept.ends_with('\n') ? "" : "\n");
            old += randomContent(random) + "\n";
            changed += randomContent(random) + "\n";
        }
        // The new content ends in "x" and the old one in a line feed, so they differ for every
        // seed and the new side always lacks its final newline.
        changed += randomContent(random) + "x";
        const auto& document = showChange(old, changed);
        ASSERT_FALSE(document.hunks.empty());
        const auto rows = store::makeSideBySideRows(document);
        for (const bool oldSide : {true, false}) {
            SCOPED_TRACE(oldSide ? "old" : "new");
            const DiffCodeProjection direct = store::sideProjection(document, oldSide);
            const DiffCodeProjection paired = store::sideProjection(rows, oldSide);
            // Text and row count are checked before full equality, so a failure shows which of
            // them differs instead of a bare false.
            EXPECT_EQ(direct.text(), paired.text());
            EXPECT_EQ(direct.rows().size(), paired.rows().size());
            EXPECT_TRUE(direct == paired);
        }
    }
}

TEST_F(DiffProjectionOnGit, NotesTheLargestLineNumberOfEachSide) {
    std::string old;
    for (int line = 1; line <= 120; ++line) {
        old += "line " + std::to_string(line) + "\n";
    }
    repo.commit_file("f.txt", old, "base");
    open();
    // The last 110 lines go, so the old side numbers up to 120 and the new one only to 10.
    std::string changed;
    for (int line = 1; line <= 10; ++line) {
        changed += "line " + std::to_string(line) + "\n";
    }
    repo.write("f.txt", changed);
    refresh();
    select("f.txt");
    ASSERT_TRUE(test::waitFor([&] { return !store->diffDocument().hunks.empty(); }));
    const auto& document = store->diffDocument();
    // The unified projection takes the larger of the two sides. The new pane stays at 10 although
    // it has rows opposite the 110 deletions, since padding has no number.
    EXPECT_EQ(DiffCodeProjection::fromDocument(document).largestLineNumber(), 120u);
    const auto rows = store::makeSideBySideRows(document);
    EXPECT_EQ(store::sideProjection(rows, true).largestLineNumber(), 120u);
    EXPECT_EQ(store::sideProjection(rows, false).largestLineNumber(), 10u);
    // Without any numbered line the result is 0, both for a default projection and for one made of
    // metadata alone.
    EXPECT_EQ(DiffCodeProjection().largestLineNumber(), 0u);
    EXPECT_EQ(project(u"diff --git a/f b/f\n"_qs).largestLineNumber(), 0u);
}

}  // namespace
}  // namespace corvane::views
