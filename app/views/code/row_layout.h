#pragma once

#include <QStringView>

#include <vector>

namespace corvane::views::row_layout {

// Tabs advance to the next multiple of four columns, measured from the start of the screen line.
inline constexpr qsizetype tabWidth = 4;

inline qsizetype advance(QChar character, qsizetype column) {
    return character == u'\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
}

// The column where text[to] starts, walking from text[from] that starts at `fromColumn`.
qsizetype columnAt(QStringView text, qsizetype from, qsizetype fromColumn, qsizetype to);
// The columns the whole text takes.
qsizetype width(QStringView text);
// The offset of the character boundary nearest to `column`: a click in the first half of a
// character (or of a tab's stretch) lands before it, in the second half after it.
qsizetype nearestOffset(QStringView text, qsizetype column);
// The first offset whose character ends after `column`: the first character shown when the
// line is scrolled by that many columns.
qsizetype firstOffsetAfter(QStringView text, qsizetype column);
// A long row's columns at every `checkpointStride`-th offset, so that the column of an offset,
// or the offset of a column, is found by walking one stride at most instead of the whole row.
// Empty for a text without tabs, where columns are offsets.
inline constexpr qsizetype checkpointStride = 1024;
std::vector<qsizetype> columnCheckpoints(QStringView text);
// columnAt(text, 0, 0, to), firstOffsetAfter and nearestOffset by a row's checkpoints.
qsizetype columnAt(QStringView text, qsizetype to, const std::vector<qsizetype>& checkpoints);
qsizetype firstOffsetAfter(QStringView text, qsizetype column,
                           const std::vector<qsizetype>& checkpoints);
qsizetype nearestOffset(QStringView text, qsizetype column,
                        const std::vector<qsizetype>& checkpoints);
// Where each screen line of the text starts when it wraps at `columns`: after the last blank
// that fits, or inside a word longer than the line. The first start is 0.
std::vector<qsizetype> wrapStarts(QStringView text, qsizetype columns);

}  // namespace corvane::views::row_layout
