/*
 * Turns a diff's raw text and line records into rows of display text, for a unified view and for
 * the two panes of a side-by-side one. build() walks the raw text, matches records to lines by
 * UTF-16 offset, strips diff prefixes and line endings, and keeps what it stripped as row data.
 * Range queries find rows by binary search, so rows must stay in ascending text order; from them
 * come raw positions and copied file text. The pane builders walk the hunks instead, pad the
 * shorter side of a change and store no raw ranges.
 */
#include "store/diff_projection.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "bindings/codec.h"
#include "store/text_search.h"

namespace corvane::store {

using bindings::DiffLineKind;

// LineEnding::none gives an empty view, so a caller can append the result without a test of its
// own.
QStringView lineEndingText(LineEnding ending) {
    switch (ending) {
        case LineEnding::lineFeed:
            return u"\n";
        case LineEnding::carriageReturnLineFeed:
            return u"\r\n";
        case LineEnding::none:
            break;
    }
    return {};
}

namespace {

// Decodes `utf8` into a new block of `room` units, at least as many as it has bytes: no UTF-8
// sequence decodes to more UTF-16 units than it has bytes. Answers the units written.
qsizetype decodeDiffText(const std::string& utf8, QString& text, qsizetype room) {
    // The block starts uninitialized: units past the returned count hold garbage until the caller
    // cuts them off or writes over them.
    text = QString(room, Qt::Uninitialized);
    QChar* const start = text.data();
    bindings::adviseHugePages(start, static_cast<std::size_t>(room) * sizeof(QChar));
    // Stateless, it drops a leading byte order mark and replaces what is invalid as
    // QString::fromUtf8 does.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder returns the position after the last unit it wrote, so the difference is the
    // decoded length. It can be well below `room`: the two bytes of "é" become one unit.
    return decoder.appendToBuffer(start, QByteArrayView(utf8)) - start;
}

}  // namespace

// Reserves one unit per byte, then cuts to what was decoded: "é\n" has three bytes, so the string
// starts at three units and ends at two.
QString diffText(const std::string& utf8) {
    if (utf8.empty()) {
        return QString::fromStdString(utf8);
    }
    QString text;
    text.truncate(decodeDiffText(utf8, text, static_cast<qsizetype>(utf8.size())));
    return text;
}

namespace {

// Compared as a prefix of the line that follows a content line; that line's own ending is not part
// of the match.
constexpr QStringView noNewlineMarker = u"\\ No newline at end of file";

// The space is part of the test, so "@@@ " does not count. build() asks this of metadata rows
// alone: a content line whose text begins with "@@ " must not start a new hunk.
bool isHunkHeader(QStringView text) {
    return text.startsWith(u"@@ ");
}

}  // namespace

// `lineLength` counts the line feed. For "+a\r\n" at 0 with length 4, the units at 3 and 2 are a
// line feed and a carriage return, which gives carriageReturnLineFeed.
LineEnding DiffCodeProjection::lineEnding(QStringView raw, qsizetype lineStart,
                                          qsizetype lineLength) {
    const qsizetype end = lineStart + lineLength;
    // The marker is tested first because the line above it does end in a line feed in the diff,
    // though the file's line has none. The size test must precede raw.at(end), which would
    // otherwise read past the text on a last line.
    if (end + noNewlineMarker.size() <= raw.size() && raw.at(end) == noNewlineMarker.front() &&
        raw.mid(end, noNewlineMarker.size()) == noNewlineMarker) {
        return LineEnding::none;
    }
    // A zero length has to stop here, since end - 1 would then be the feed of the line before.
    if (lineLength == 0 || end > raw.size() || raw.at(end - 1) != u'\n') {
        return LineEnding::none;
    }
    // A lone line feed has no unit of its own before it: end - 2 would fall in the previous line,
    // or at -1 for the first.
    if (lineLength < 2) {
        return LineEnding::lineFeed;
    }
    return raw.at(end - 2) == u'\r' ? LineEnding::carriageReturnLineFeed : LineEnding::lineFeed;
}

// Wraps the one list as a single run. The outer span points at the parameter, which lives until
// the delegated constructor is done.
DiffCodeProjection::DiffCodeProjection(const QString& raw,
                                       std::span<const bindings::DiffLine> lines)
    : DiffCodeProjection(raw, std::span(&lines, 1)) {}

DiffCodeProjection::DiffCodeProjection(const QString& raw,
                                       std::span<const std::span<const bindings::DiffLine>> runs) {
    if (raw.isEmpty()) {
        return;
    }
    // No row is longer than its raw line, and only a last line without a line feed gains one:
    // the text is written in place and cut to its length at the end.
    m_text.resize(raw.size() + 1);
    bindings::adviseHugePages(m_text.data(),
                              static_cast<std::size_t>(m_text.size()) * sizeof(QChar));
    // Line feeds plus one covers a last line without a feed; when the text ends in a feed, one
    // reserved row stays unused.
    build(raw, runs, static_cast<std::size_t>(raw.count(u'\n')) + 1);
}

// Makes one row per raw line. `m_text` must already hold at least one unit more than `raw`, and
// `raw` may view that same block. Example: "@@ x\n+a\r\n" with an addition recorded at offset 5
// gives "@@ x\na\n"; the second row has display range {5, 2}, raw range {5, 4} and a carriage
// return line feed ending.
void DiffCodeProjection::build(QStringView raw,
                               std::span<const std::span<const bindings::DiffLine>> runs,
                               std::size_t rowRoom) {
    // The hunks' records are read where they are, as one sequence: a copy of a million records
    // into one vector costs more than the walk over them.
    std::size_t count = 0;
    for (const auto& run : runs) {
        count += run.size();
    }
    // Keeps the current run and the index of its first record between calls, so a forward walk
    // costs little; an index before that run restarts from the first one. `at` must be below
    // `count`, or the loop runs off the runs. Empty runs are stepped over: with sizes 2, 0 and 3,
    // index 2 is the first record of the third run.
    auto recordAt = [&, run = std::size_t{0},
                     base = std::size_t{0}](std::size_t at) mutable -> const bindings::DiffLine& {
        if (at < base) {
            run = 0;
            base = 0;
        }
        while (at - base >= runs[run].size()) {
            base += runs[run].size();
            ++run;
        }
        return runs[run][at - base];
    };
    // Records come in text order, so a cursor finds each line's record without a table; a
    // record out of order falls back to the table.
    QHash<std::uint64_t, const bindings::DiffLine*> byOffset;
    // Equal offsets still count as ordered. For such duplicates the cursor takes the first record,
    // while the table keeps the one inserted last.
    bool ordered = true;
    for (std::size_t at = 1; at < count && ordered; ++at) {
        ordered = recordAt(at - 1).utf16Offset <= recordAt(at).utf16Offset;
    }
    if (!ordered) {
        byOffset.reserve(static_cast<qsizetype>(count));
        for (const auto& run : runs) {
            for (const bindings::DiffLine& line : run) {
                byOffset.insert(line.utf16Offset, &line);
            }
        }
    }
    std::size_t cursor = 0;
    // Taken once: the loop writes through this pointer and must not resize `m_text`, which could
    // move the block.
    QChar* const text = m_text.data();
    qsizetype textSize = 0;
    m_rows.reserve(rowRoom);
    bindings::adviseHugePages(m_rows.data(), m_rows.capacity() * sizeof(DiffProjectionRow));
    std::uint32_t hunk = 0;
    bool sawHeader = false;
    // `start` moves on by the line's full length, which is at least one, so the loop ends; a last
    // line without a feed runs to the end of the text.
    for (qsizetype start = 0; start < raw.size();) {
        const qsizetype feed = raw.indexOf(u'\n', start);
        const qsizetype length = (feed < 0 ? raw.size() : feed + 1) - start;
        const bindings::DiffLine* record = nullptr;
        if (ordered) {
            // Passes the record used for the line before, and any whose offset falls inside a line
            // instead of at its start. Only an exact match on the start gives the line a record.
            while (cursor < count &&
                   recordAt(cursor).utf16Offset < static_cast<std::uint64_t>(start)) {
                ++cursor;
            }
            if (cursor < count &&
                recordAt(cursor).utf16Offset == static_cast<std::uint64_t>(start)) {
                record = &recordAt(cursor);
            }
        } else {
            record = byOffset.value(static_cast<std::uint64_t>(start), nullptr);
        }
        // A raw line without a record, such as a file header, is shown as metadata: its text keeps
        // its first character, and it gets no numbers or source.
        const DiffLineKind kind = record != nullptr ? record->kind : DiffLineKind::metadata;
        // Read before the row's text is written: in an in-place build that write can cover this
        // very raw line.
        const LineEnding ending = lineEnding(raw, start, length);
        qsizetype shownLength = length;
        if (shownLength > 0 && raw.at(start + shownLength - 1) == u'\n') {
            --shownLength;
        }
        // A carriage return goes when it belongs to the ending or the line is metadata. On a
        // content line with no ending it is file content and stays: "+a\r\n" above the no-newline
        // marker is shown as "a\r".
        if (shownLength > 0 && raw.at(start + shownLength - 1) == u'\r' &&
            (ending != LineEnding::none || kind == DiffLineKind::metadata)) {
            --shownLength;
        }
        qsizetype shownStart = start;
        // Drops the one-character diff prefix. The length test keeps a bare line feed recorded as
        // context from reaching a negative length.
        if (kind != DiffLineKind::metadata && shownLength > 0) {
            ++shownStart;
            --shownLength;
        }
        const QStringView shown = raw.mid(shownStart, shownLength);
        // Hunks are numbered by counting headers in the text. The first header leaves the number
        // at 0, and each later one raises it, so the rows below a header carry that header's
        // number.
        if (kind == DiffLineKind::metadata && isHunkHeader(shown)) {
            if (sawHeader) {
                ++hunk;
            }
            sawHeader = true;
        }
        // The range counts the row's own line feed, so content ends at end() - 1; copiedText() and
        // searchMatches() rely on this.
        const TextRange range{textSize, shownLength + 1};
        // The raw text may be the start of this very block: a row never starts after its raw
        // line, and never ends past it but for the last line, so what is still to be read is
        // never written over.
        std::memmove(text + textSize, shown.data(),
                     static_cast<std::size_t>(shownLength) * sizeof(QChar));
        textSize += shownLength;
        text[textSize++] = u'\n';
        std::optional<DiffSourceLine> source;
        if (kind != DiffLineKind::metadata && record != nullptr) {
            source = DiffSourceLine{hunk, record->index, record->utf16Offset};
        }
        appendRow(DiffProjectionRow::make(range, TextRange{start, length}, kind,
                                          record != nullptr ? record->oldLineNumber : std::nullopt,
                                          record != nullptr ? record->newLineNumber : std::nullopt,
                                          ending, source));
        start += length;
    }
    // Cuts the units no row took, which may be stale raw text or never written.
    m_text.truncate(textSize);
}

// The runs are views of the document's hunks, so no record is copied and the document need only
// last for this call.
DiffCodeProjection DiffCodeProjection::fromDocument(const bindings::DiffDocument& document) {
    std::vector<std::span<const bindings::DiffLine>> runs;
    runs.reserve(document.hunks.size());
    for (const bindings::DiffHunk& hunk : document.hunks) {
        runs.emplace_back(hunk.lines);
    }
    DiffCodeProjection projection;
    if (document.text.empty()) {
        return projection;
    }
    // The text is decoded straight into the block the rows' text is written into, one more unit
    // than it has bytes, and each row's text moved down in it to its place: a separate decoded
    // copy of a million lines costs more in fresh pages than the rows' text itself.
    const qsizetype decoded = decodeDiffText(document.text, projection.m_text,
                                             static_cast<qsizetype>(document.text.size()) + 1);
    // Text that is not empty can still decode to nothing, as when it holds just a byte order mark.
    // The block must then be cleared, or its uninitialized units would become the projection's
    // text.
    if (decoded == 0) {
        projection.m_text.clear();
        return projection;
    }
    const auto bytes = std::string_view(document.text);
    // The view stops at `decoded`, since what lies beyond was never written. Counting feeds in the
    // bytes is enough for the row room: in UTF-8 that byte never occurs inside a longer sequence.
    projection.build(QStringView(projection.m_text.constData(), decoded), runs,
                     static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    return projection;
}

// Gives -1 for an empty range or a negative start. A row that ends where the range starts does not
// count: with rows {0, 5} and {5, 2}, range {5, 1} finds row 1 and {4, 2} finds row 0.
qsizetype DiffCodeProjection::firstRowIntersecting(TextRange range) const {
    if (range.location < 0 || range.length < 1) {
        return -1;
    }
    const auto first = std::partition_point(m_rows.begin(), m_rows.end(), [&](const auto& row) {
        return row.range().end() <= range.location;
    });
    if (first == m_rows.end() || first->range().location >= range.end()) {
        return -1;
    }
    return first - m_rows.begin();
}

// The span points into `m_rows` and is valid only while the rows are unchanged. The second search
// starts at the first hit and stops at the first row that begins at or after the range's end.
std::span<const DiffProjectionRow> DiffCodeProjection::rowsIntersecting(TextRange range) const {
    const qsizetype first = firstRowIntersecting(range);
    if (first < 0) {
        return {};
    }
    const auto begin = m_rows.begin() + first;
    const auto end = std::partition_point(
        begin, m_rows.end(), [&](const auto& row) { return row.range().location < range.end(); });
    return {begin, end};
}

// Matches the start of a raw line exactly. In the example at build(), raw offset 5 gives {5, 2},
// while 6, inside the line, gives nothing.
std::optional<TextRange> DiffCodeProjection::displayRangeForRawOffset(
    std::uint64_t rawOffset) const {
    // Raw ranges grow with the rows where there are any; a pane's rows have none.
    const auto found = std::partition_point(m_rows.begin(), m_rows.end(), [&](const auto& row) {
        const auto raw = row.rawRange();
        return raw && static_cast<std::uint64_t>(raw->location) < rawOffset;
    });
    if (found == m_rows.end()) {
        return std::nullopt;
    }
    const auto raw = found->rawRange();
    // Also the way out for a pane's rows: without raw ranges the search stops at the first row,
    // which has none to compare.
    if (!raw || static_cast<std::uint64_t>(raw->location) != rawOffset) {
        return std::nullopt;
    }
    return found->range();
}

// Widens to whole raw lines, prefixes and endings included. In the example at build(), display
// range {4, 2} touches both rows, so the result is {0, 9}.
TextRange DiffCodeProjection::rawRangeForDisplayRange(TextRange range) const {
    const auto rows = rowsIntersecting(range);
    if (rows.empty()) {
        return {};
    }
    const auto first = rows.front().rawRange();
    const auto last = rows.back().rawRange();
    if (!first || !last) {
        return {};
    }
    return {first->location, last->end() - first->location};
}

// Rebuilds file text, not display text: rows without a number on the wanted side are skipped, and
// the row's stored ending replaces the displayed line feed. In the example at build(), copying {5,
// 2} gives "a\r\n", but {5, 1} gives just "a".
QString DiffCodeProjection::copiedText(TextRange range, DiffCopySide side) const {
    QString result;
    for (const DiffProjectionRow& row : rowsIntersecting(range)) {
        if (!row.isLineRow() || (side == DiffCopySide::old && !row.oldNumber()) ||
            (side == DiffCopySide::new_ && !row.newNumber())) {
            continue;
        }
        const TextRange rowRange = row.range();
        const qsizetype contentEnd = rowRange.end() - 1;
        const qsizetype from = std::max(range.location, rowRange.location);
        const qsizetype to = std::min(range.end(), contentEnd);
        // A range that starts on the row's line feed has no content to take here, yet can still
        // add the ending below.
        if (to > from) {
            result.append(QStringView(m_text).mid(from, to - from));
        }
        if (range.end() >= rowRange.end()) {
            result.append(lineEndingText(row.ending()));
        }
    }
    return result;
}

// Searches row by row without the closing line feed, so no match spans two rows. The row's start
// goes along with its text to place the matches in the whole projection.
std::vector<TextRange> DiffCodeProjection::searchMatches(const QString& query) const {
    std::vector<TextRange> result;
    const QString needle = foldedSearchNeedle(query);
    if (needle.isEmpty()) {
        return result;
    }
    std::vector<std::pair<qsizetype, qsizetype>> found;
    for (const DiffProjectionRow& row : m_rows) {
        if (!row.isLineRow() || row.range().length <= 1) {
            continue;
        }
        appendSearchTextMatches(
            QStringView(m_text).mid(row.range().location, row.range().length - 1), needle,
            row.range().location, found);
    }
    result.reserve(found.size());
    for (const auto& [location, length] : found) {
        result.push_back({location, length});
    }
    return result;
}

namespace {

// The displayed text of a line record: where it lies in the raw text, and whether a carriage
// return that the line keeps as its content follows it there.
struct LineTextView {
    // Points into the raw text, which must outlive it.
    QStringView text;
    bool carriageReturn = false;
};

// A record that does not fit the raw text gives an empty view instead of a read out of bounds.
// Unlike build(), this drops the first character only if it is a space, plus or minus.
LineTextView lineTextView(DiffLineKind kind, qint64 offset, qint64 length, QStringView raw) {
    if (offset < 0 || length < 0 || offset + length > raw.size()) {
        return {};
    }
    const QStringView line = raw.mid(offset, length);
    if (kind == DiffLineKind::metadata) {
        return {line};
    }
    if (!line.isEmpty() && (line.front() == u' ' || line.front() == u'+' || line.front() == u'-')) {
        bool carriageReturn = false;
        // The record's length may stop before the carriage return. It is content only if the full
        // line, measured to its feed, has no ending: for "+a\r\n" above the no-newline marker, a
        // record of length 2 gives "a" and sets the flag.
        if (offset + length < raw.size() && raw.at(offset + length) == u'\r') {
            const qsizetype feed = raw.indexOf(u'\n', offset);
            const qsizetype lineLength = (feed < 0 ? raw.size() : feed + 1) - offset;
            carriageReturn =
                DiffCodeProjection::lineEnding(raw, offset, lineLength) == LineEnding::none;
        }
        return {line.mid(1), carriageReturn};
    }
    return {line};
}

}  // namespace

QString sideBySideLineText(DiffLineKind kind, qint64 offset, qint64 length, QStringView raw) {
    const LineTextView view = lineTextView(kind, offset, length, raw);
    QString text = view.text.toString();
    if (view.carriageReturn) {
        text.append(u'\r');
    }
    return text;
}

namespace {

// The ending of the line holding a record: lines end at a line feed here, as git writes them.
LineEnding recordEnding(QStringView raw, std::uint64_t offset) {
    const auto start = static_cast<qsizetype>(offset);
    // An offset at or past the end of the text has no line to look at.
    if (start >= raw.size()) {
        return LineEnding::none;
    }
    // The line is measured up to its feed because lineEnding() needs the ending counted in, which
    // a record's own length may leave out.
    const qsizetype feed = raw.indexOf(u'\n', start);
    return DiffCodeProjection::lineEnding(raw, start, (feed < 0 ? raw.size() : feed + 1) - start);
}

QString recordText(const bindings::DiffLine& line, QStringView raw) {
    return sideBySideLineText(line.kind, static_cast<qint64>(line.utf16Offset),
                              static_cast<qint64>(line.utf16Length), raw);
}

// Takes the hunk's own index, where build() counts headers in the text.
DiffSourceLine recordSource(const bindings::DiffHunk& hunk, const bindings::DiffLine& line) {
    return {hunk.index, line.index, line.utf16Offset};
}

}  // namespace

// Context and metadata fill both sides of a row. A run of changes is split into deletions and
// additions, paired by position: two deletions and one addition make two rows, the second with
// nothing on the new side.
std::vector<SideBySideDiffRow> makeSideBySideRows(const QString& rawText,
                                                  const std::vector<bindings::DiffHunk>& hunks) {
    const QStringView raw(rawText);
    std::vector<SideBySideDiffRow> rows;
    // At most a row per record and per hunk header: growing a vector of a million rows moves
    // them several times over.
    std::size_t most = hunks.size();
    for (const bindings::DiffHunk& hunk : hunks) {
        most += hunk.lines.size();
    }
    rows.reserve(most);
    for (const bindings::DiffHunk& hunk : hunks) {
        const QString header = QString::fromStdString(hunk.header);
        rows.push_back({.oldText = header,
                        .newText = header,
                        .oldKind = DiffLineKind::metadata,
                        .newKind = DiffLineKind::metadata,
                        .oldEnding = LineEnding::lineFeed,
                        .newEnding = LineEnding::lineFeed});
        const auto& lines = hunk.lines;
        for (std::size_t at = 0; at < lines.size();) {
            const bindings::DiffLine& line = lines[at];
            if (line.kind == DiffLineKind::context) {
                const QString text = recordText(line, raw);
                const LineEnding ending = recordEnding(raw, line.utf16Offset);
                // Filled by position, so the values must follow the field order of
                // SideBySideDiffRow.
                rows.push_back({line.oldLineNumber, line.newLineNumber, text, text,
                                DiffLineKind::context, DiffLineKind::context, ending, ending,
                                recordSource(hunk, line), recordSource(hunk, line)});
                ++at;
                continue;
            }
            if (line.kind == DiffLineKind::metadata) {
                const QString text = recordText(line, raw);
                rows.push_back({.oldText = text,
                                .newText = text,
                                .oldKind = DiffLineKind::metadata,
                                .newKind = DiffLineKind::metadata,
                                .oldEnding = LineEnding::lineFeed,
                                .newEnding = LineEnding::lineFeed});
                ++at;
                continue;
            }
            std::vector<const bindings::DiffLine*> deletions;
            std::vector<const bindings::DiffLine*> additions;
            // A context or metadata record ends the run. A metadata record between a deletion and
            // an addition therefore puts them in separate rows.
            for (; at < lines.size() && (lines[at].kind == DiffLineKind::addition ||
                                         lines[at].kind == DiffLineKind::deletion);
                 ++at) {
                (lines[at].kind == DiffLineKind::deletion ? deletions : additions)
                    .push_back(&lines[at]);
            }
            for (std::size_t pair = 0; pair < std::max(deletions.size(), additions.size());
                 ++pair) {
                // The side that has run out of lines keeps the defaults of SideBySideDiffRow.
                SideBySideDiffRow row;
                if (pair < deletions.size()) {
                    const bindings::DiffLine& deletion = *deletions[pair];
                    row.oldLineNumber = deletion.oldLineNumber;
                    row.oldText = recordText(deletion, raw);
                    row.oldKind = DiffLineKind::deletion;
                    row.oldEnding = recordEnding(raw, deletion.utf16Offset);
                    row.oldSource = recordSource(hunk, deletion);
                }
                if (pair < additions.size()) {
                    const bindings::DiffLine& addition = *additions[pair];
                    row.newLineNumber = addition.newLineNumber;
                    row.newText = recordText(addition, raw);
                    row.newKind = DiffLineKind::addition;
                    row.newEnding = recordEnding(raw, addition.utf16Offset);
                    row.newSource = recordSource(hunk, addition);
                }
                rows.push_back(std::move(row));
            }
        }
    }
    return rows;
}

// The decoded text is a temporary; that is enough because the rows own copies of their text.
std::vector<SideBySideDiffRow> makeSideBySideRows(const bindings::DiffDocument& document) {
    return makeSideBySideRows(QString::fromStdString(document.text), document.hunks);
}

// Called once per side on the same rows, this gives two panes with equal row counts, so row n of
// one faces row n of the other.
DiffCodeProjection sideProjection(const std::vector<SideBySideDiffRow>& rows, bool old) {
    DiffCodeProjection projection;
    projection.m_rows.reserve(rows.size());
    qsizetype length = 0;
    for (const SideBySideDiffRow& row : rows) {
        length += (old ? row.oldText : row.newText).size() + 1;
    }
    projection.m_text.reserve(length);
    for (const SideBySideDiffRow& row : rows) {
        const QString& text = old ? row.oldText : row.newText;
        // The start is the text's size before the append, so the range must be made first; the
        // extra unit is the line feed.
        const TextRange range{projection.m_text.size(), text.size() + 1};
        projection.m_text.append(text);
        projection.m_text.append(u'\n');
        projection.appendRow(DiffProjectionRow::make(
            range, std::nullopt, old ? row.oldKind : row.newKind,
            old ? row.oldLineNumber : std::nullopt, old ? std::nullopt : row.newLineNumber,
            old ? row.oldEnding : row.newEnding, old ? row.oldSource : row.newSource));
    }
    return projection;
}

// Yields a pane straight from the hunks, without building row pairs. Both sides must take the same
// steps through the records, or the panes would no longer line up.
DiffCodeProjection sideProjection(const QString& rawText,
                                  const std::vector<bindings::DiffHunk>& hunks, bool old) {
    const QStringView raw(rawText);
    DiffCodeProjection projection;
    // At most a row per record and per hunk header, and no more text than the raw text and a
    // line feed a row: growing a million rows moves them several times over.
    std::size_t most = hunks.size();
    for (const bindings::DiffHunk& hunk : hunks) {
        most += hunk.lines.size();
    }
    projection.m_rows.reserve(most);
    projection.m_text.reserve(raw.size() + static_cast<qsizetype>(most));
    bindings::adviseHugePages(projection.m_rows.data(),
                              projection.m_rows.capacity() * sizeof(DiffProjectionRow));
    bindings::adviseHugePages(
        projection.m_text.constData(),
        static_cast<std::size_t>(projection.m_text.capacity()) * sizeof(QChar));
    // The number goes to the pane's own side and the other stays unset, which is what copiedText()
    // uses to choose rows. The range is measured after the appends, so it takes in a kept carriage
    // return and the line feed.
    const auto append = [&](QStringView text, bool carriageReturn, DiffLineKind kind,
                            std::optional<std::uint64_t> number, LineEnding ending,
                            std::optional<DiffSourceLine> source) {
        const qsizetype location = projection.m_text.size();
        projection.m_text.append(text);
        if (carriageReturn) {
            projection.m_text.append(u'\r');
        }
        projection.m_text.append(u'\n');
        projection.appendRow(DiffProjectionRow::make(
            {location, projection.m_text.size() - location}, std::nullopt, kind,
            old ? number : std::nullopt, old ? std::nullopt : number, ending, source));
    };
    const auto appendRecord = [&](const bindings::DiffHunk& hunk, const bindings::DiffLine& line) {
        const LineTextView view = lineTextView(line.kind, static_cast<qint64>(line.utf16Offset),
                                               static_cast<qint64>(line.utf16Length), raw);
        append(view.text, view.carriageReturn, line.kind,
               old ? line.oldLineNumber : line.newLineNumber, recordEnding(raw, line.utf16Offset),
               recordSource(hunk, line));
    };
    const DiffLineKind own = old ? DiffLineKind::deletion : DiffLineKind::addition;
    for (const bindings::DiffHunk& hunk : hunks) {
        append(QString::fromStdString(hunk.header), false, DiffLineKind::metadata, std::nullopt,
               LineEnding::lineFeed, std::nullopt);
        const auto& lines = hunk.lines;
        for (std::size_t at = 0; at < lines.size();) {
            const bindings::DiffLine& line = lines[at];
            if (line.kind == DiffLineKind::context) {
                appendRecord(hunk, line);
                ++at;
                continue;
            }
            if (line.kind == DiffLineKind::metadata) {
                const LineTextView view =
                    lineTextView(line.kind, static_cast<qint64>(line.utf16Offset),
                                 static_cast<qint64>(line.utf16Length), raw);
                append(view.text, view.carriageReturn, DiffLineKind::metadata, std::nullopt,
                       LineEnding::lineFeed, std::nullopt);
                ++at;
                continue;
            }
            // A run of changes: this side's own lines in order, then padding up to the other
            // side's count, as the row pairs have them.
            std::size_t owned = 0;
            // The other side's lines are only counted here. With two deletions and one addition,
            // the old pane gets two rows and no padding, the new pane one row and one padding row.
            std::size_t others = 0;
            for (; at < lines.size() && (lines[at].kind == DiffLineKind::addition ||
                                         lines[at].kind == DiffLineKind::deletion);
                 ++at) {
                if (lines[at].kind == own) {
                    appendRecord(hunk, lines[at]);
                    ++owned;
                } else {
                    ++others;
                }
            }
            for (; owned < others; ++owned) {
                // Padding is a bare line feed without number, source or ending, so a copy of the
                // old or the new side passes over it.
                append({}, false, DiffLineKind::context, std::nullopt, LineEnding::none,
                       std::nullopt);
            }
        }
    }
    return projection;
}

// The decoded string lasts until the call returns, and the projection holds text of its own.
DiffCodeProjection sideProjection(const bindings::DiffDocument& document, bool old) {
    return sideProjection(diffText(document.text), document.hunks, old);
}

}  // namespace corvane::store
