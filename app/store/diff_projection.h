#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "store/store_types.h"

namespace corvane::store {

// A stretch of a text in UTF-16 units.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

enum class LineEnding : std::uint8_t { none, lineFeed, carriageReturnLineFeed };

QStringView lineEndingText(LineEnding ending);

// A diff's text in UTF-16, as QString::fromStdString makes it. A large text is written into a
// block backed by huge pages where the system has them: faulting in the small pages of a diff
// of a million lines one by one costs more than decoding it.
QString diffText(const std::string& utf8);

// What a copy of diff text takes: everything, or the old or the new file's lines only.
enum class DiffCopySide { all, old, new_ };

struct SideBySideDiffRow;

// One displayed row of a diff. Kept small: a diff of a million lines holds a million of them,
// written into fresh memory, and that writing is most of the time their making takes.
class DiffProjectionRow {
  public:
    TextRange range() const { return {m_location, m_length}; }
    std::optional<TextRange> rawRange() const {
        if (!m_hasRaw) {
            return std::nullopt;
        }
        return TextRange{static_cast<qsizetype>(m_rawOffset), m_rawLength};
    }
    bindings::DiffLineKind kind() const { return static_cast<bindings::DiffLineKind>(m_kind); }
    std::optional<std::uint64_t> oldNumber() const {
        return m_hasOld ? std::optional(m_old) : std::nullopt;
    }
    std::optional<std::uint64_t> newNumber() const {
        return m_hasNew ? std::optional(m_new) : std::nullopt;
    }
    LineEnding ending() const { return m_ending; }
    std::optional<DiffSourceLine> source() const {
        if (!m_hasSource) {
            return std::nullopt;
        }
        return DiffSourceLine{m_sourceHunk, m_sourceIndex, m_rawOffset};
    }
    // A row the user can select as a whole line: code with a line number on some side.
    bool isLineRow() const {
        return kind() != bindings::DiffLineKind::metadata && (m_hasOld || m_hasNew);
    }
    bool operator==(const DiffProjectionRow&) const = default;

    // A row with both a raw range and a source line has one raw offset for both: the source
    // line is the record of the raw line the row shows.
    // Inline: it runs once per row of a diff of a million lines.
    static DiffProjectionRow make(TextRange range, std::optional<TextRange> raw,
                                  bindings::DiffLineKind kind, std::optional<std::uint64_t> old,
                                  std::optional<std::uint64_t> new_, LineEnding ending,
                                  std::optional<DiffSourceLine> source) {
        Q_ASSERT(!raw || !source || static_cast<std::uint64_t>(raw->location) == source->rawOffset);
        DiffProjectionRow row;
        row.m_location = range.location;
        row.m_length = static_cast<std::int32_t>(range.length);
        if (raw) {
            row.m_hasRaw = true;
            row.m_rawOffset = static_cast<std::uint64_t>(raw->location);
            row.m_rawLength = static_cast<std::int32_t>(raw->length);
        }
        if (source) {
            row.m_hasSource = true;
            row.m_sourceHunk = source->hunk;
            row.m_sourceIndex = source->index;
            row.m_rawOffset = source->rawOffset;
        }
        row.m_kind = static_cast<std::uint8_t>(kind);
        row.m_hasOld = old.has_value();
        row.m_old = old.value_or(0);
        row.m_hasNew = new_.has_value();
        row.m_new = new_.value_or(0);
        row.m_ending = ending;
        return row;
    }

  private:
    qint64 m_location = 0;
    // The raw range's start, or the source line's raw offset when there is no raw range.
    std::uint64_t m_rawOffset = 0;
    std::uint64_t m_old = 0;
    std::uint64_t m_new = 0;
    std::uint32_t m_sourceHunk = 0;
    std::uint32_t m_sourceIndex = 0;
    std::int32_t m_length = 0;
    std::int32_t m_rawLength = 0;
    // The kind's enumeration is four bytes wide; its values fit one.
    std::uint8_t m_kind = static_cast<std::uint8_t>(bindings::DiffLineKind::context);
    LineEnding m_ending = LineEnding::none;
    bool m_hasOld = false;
    bool m_hasNew = false;
    bool m_hasRaw = false;
    bool m_hasSource = false;
};
static_assert(sizeof(DiffProjectionRow) <= 56);

// A diff as it is displayed: every raw line becomes one row ending in a line feed, code rows
// without their "+", "-" or space prefix, header rows whole.
class DiffCodeProjection {
  public:
    DiffCodeProjection() = default;
    // The projection of a raw diff text from the line records that belong to it.
    DiffCodeProjection(const QString& rawText, std::span<const bindings::DiffLine> lines);
    // The same over records kept in several runs, such as the lines of each hunk in turn.
    DiffCodeProjection(const QString& rawText,
                       std::span<const std::span<const bindings::DiffLine>> runs);
    static DiffCodeProjection fromDocument(const bindings::DiffDocument& document);

    const QString& text() const { return m_text; }
    const std::vector<DiffProjectionRow>& rows() const { return m_rows; }
    // The largest old or new line number of any row, 0 when none has one. Noted while the rows
    // are made, on a worker: a walk over a million rows where the gutter is fitted takes longer
    // than a frame.
    std::uint64_t largestLineNumber() const { return m_largestLineNumber; }
    bool isEmpty() const { return m_rows.empty(); }

    // The contiguous run of rows whose display range intersects `range`.
    std::span<const DiffProjectionRow> rowsIntersecting(TextRange range) const;
    // Index of the first row intersecting `range`, or -1.
    qsizetype firstRowIntersecting(TextRange range) const;
    std::optional<TextRange> displayRangeForRawOffset(std::uint64_t rawOffset) const;
    TextRange rawRangeForDisplayRange(TextRange range) const;
    QString copiedText(TextRange range, DiffCopySide side) const;
    // Every match of the diff search, in text order: only code rows are searched, ignoring
    // case and diacritics, without overlaps and never across a row's end.
    std::vector<TextRange> searchMatches(const QString& query) const;

    static LineEnding lineEnding(QStringView raw, qsizetype lineStart, qsizetype lineLength);

    bool operator==(const DiffCodeProjection&) const = default;

  private:
    // Writes the rows' text into m_text, which holds at least one unit more than `raw`; `raw` may
    // be the start of m_text itself. `rowRoom` is at least the number of rows.
    void build(QStringView raw, std::span<const std::span<const bindings::DiffLine>> runs,
               std::size_t rowRoom);
    // Inline: it runs once per row of a diff of a million lines.
    void appendRow(const DiffProjectionRow& row) {
        m_rows.push_back(row);
        m_largestLineNumber = std::max(
            {m_largestLineNumber, row.oldNumber().value_or(0), row.newNumber().value_or(0)});
    }
    friend DiffCodeProjection sideProjection(const std::vector<SideBySideDiffRow>&, bool);
    friend DiffCodeProjection sideProjection(const QString&, const std::vector<bindings::DiffHunk>&,
                                             bool);
    QString m_text;
    std::vector<DiffProjectionRow> m_rows;
    std::uint64_t m_largestLineNumber = 0;
};

// One line pair of the side-by-side diff. A side with no line number that is not metadata is
// padding: the partner of a deletion or addition that has none.
struct SideBySideDiffRow {
    std::optional<std::uint64_t> oldLineNumber{};
    std::optional<std::uint64_t> newLineNumber{};
    QString oldText{};
    QString newText{};
    bindings::DiffLineKind oldKind = bindings::DiffLineKind::context;
    bindings::DiffLineKind newKind = bindings::DiffLineKind::context;
    LineEnding oldEnding = LineEnding::none;
    LineEnding newEnding = LineEnding::none;
    std::optional<DiffSourceLine> oldSource{};
    std::optional<DiffSourceLine> newSource{};
    bool operator==(const SideBySideDiffRow&) const = default;
};

std::vector<SideBySideDiffRow> makeSideBySideRows(const bindings::DiffDocument& document);
std::vector<SideBySideDiffRow> makeSideBySideRows(const QString& rawText,
                                                  const std::vector<bindings::DiffHunk>& hunks);
// The displayed text of one line record of `raw`.
QString sideBySideLineText(bindings::DiffLineKind kind, qint64 offset, qint64 length,
                           QStringView raw);
// The projection of the left (`old`) or right pane.
DiffCodeProjection sideProjection(const std::vector<SideBySideDiffRow>& rows, bool old);
// The same straight from the hunks, without the rows in between: each side needs only its own
// texts, so the two panes of a large diff are made apart, at once.
DiffCodeProjection sideProjection(const QString& rawText,
                                  const std::vector<bindings::DiffHunk>& hunks, bool old);
DiffCodeProjection sideProjection(const bindings::DiffDocument& document, bool old);

}  // namespace corvane::store
