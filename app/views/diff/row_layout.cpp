/*
 * Converts between offsets in a line, in UTF-16 units, and display columns, and finds where a line
 * wraps. A tab's width depends on the column it starts at, so lines with tabs are walked from a
 * known column through advance, while lines without tabs take a shortcut of one column per unit.
 */
#include "views/diff/row_layout.h"

#include <algorithm>

namespace corvane::views::row_layout {

namespace {

bool isBlank(QChar character) {
    return character == u' ' || character == u'\t';
}

}  // namespace

// Gives the column reached at `to`, starting from fromColumn at `from`. A `to` past the end is cut
// to the text, and one before `from` gives fromColumn back.
qsizetype columnAt(QStringView text, qsizetype from, qsizetype fromColumn, qsizetype to) {
    to = std::min(to, text.size());
    const QStringView span = text.mid(from, std::max<qsizetype>(0, to - from));
    if (!span.contains(u'\t')) {
        return fromColumn + span.size();
    }
    qsizetype column = fromColumn;
    for (const QChar character : span) {
        column = advance(character, column);
    }
    return column;
}

qsizetype width(QStringView text) {
    return columnAt(text, 0, 0, text.size());
}

qsizetype nearestOffset(QStringView text, qsizetype column) {
    if (!text.contains(u'\t')) {
        return std::clamp<qsizetype>(column, 0, text.size());
    }
    qsizetype at = 0;
    for (qsizetype offset = 0; offset < text.size(); ++offset) {
        const qsizetype next = advance(text[offset], at);
        if (column < next) {
            // The nearer edge of the character wins, and a tie goes to the far one: in a tab over
            // columns 0 to 4, column 1 gives the offset before it and column 2 the one after.
            return 2 * (column - at) < next - at ? offset : offset + 1;
        }
        at = next;
    }
    return text.size();
}

qsizetype firstOffsetAfter(QStringView text, qsizetype column) {
    if (!text.contains(u'\t')) {
        return std::clamp<qsizetype>(column, 0, text.size());
    }
    qsizetype at = 0;
    for (qsizetype offset = 0; offset < text.size(); ++offset) {
        at = advance(text[offset], at);
        // Finds the character that covers the column, so any column inside a tab gives the tab's
        // own offset.
        if (at > column) {
            return offset;
        }
    }
    return text.size();
}

std::vector<qsizetype> wrapStarts(QStringView text, qsizetype columns) {
    columns = std::max<qsizetype>(1, columns);
    std::vector<qsizetype> starts{0};
    qsizetype start = 0;
    qsizetype column = 0;
    qsizetype lastBreak = -1;
    for (qsizetype offset = 0; offset < text.size(); ++offset) {
        const QChar character = text[offset];
        const qsizetype next = advance(character, column);
        // The first character of a line is always accepted, even a tab wider than the line;
        // otherwise the loop would never move on.
        if (next > columns && offset > start) {
            if (isBlank(character)) {
                // A blank at the edge hangs past it; the next line starts after it.
                if (offset + 1 < text.size()) {
                    starts.push_back(offset + 1);
                    start = offset + 1;
                    column = 0;
                    lastBreak = -1;
                }
                continue;
            }
            // Breaks after the last blank, or in mid-word if the line has none. "ab cde" in 4
            // columns overflows at "d" and breaks at 3, giving starts 0 and 3.
            const qsizetype breakAt = lastBreak > start ? lastBreak : offset;
            starts.push_back(breakAt);
            start = breakAt;
            column = 0;
            lastBreak = -1;
            // The loop's increment leads back to breakAt, so the carried word is measured again
            // from column 0.
            offset = breakAt - 1;
            continue;
        }
        column = next;
        if (isBlank(character)) {
            lastBreak = offset + 1;
        }
    }
    return starts;
}

}  // namespace corvane::views::row_layout
