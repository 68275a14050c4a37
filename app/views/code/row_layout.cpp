/*
 * Converts between character offsets in a row and the screen columns they fall on, and finds where
 * a wrapped row's screen lines start. Everything rests on advance, which steps over one character
 * and makes columns strictly increase with offsets. Text without tabs skips the walk, since its
 * columns equal its offsets. For long rows, the result of columnCheckpoints is passed to the
 * overloads that take it, which start near the target; it must come from the same text.
 */
#include "views/code/row_layout.h"

#include <algorithm>

namespace corvane::views::row_layout {

namespace {

bool isBlank(QChar character) {
    return character == u' ' || character == u'\t';
}

}  // namespace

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

namespace {

// The walks below start at `from`, whose column is `at`.
qsizetype nearestOffsetFrom(QStringView text, qsizetype column, qsizetype from, qsizetype at) {
    for (qsizetype offset = from; offset < text.size(); ++offset) {
        const qsizetype next = advance(text[offset], at);
        if (column < next) {
            // For a tab at column 0, next is 4: column 1 gives 2 < 4 and lands before the tab,
            // while column 2 gives 4 < 4, which is false, and lands after it.
            return 2 * (column - at) < next - at ? offset : offset + 1;
        }
        at = next;
    }
    return text.size();
}

qsizetype firstOffsetAfterFrom(QStringView text, qsizetype column, qsizetype from, qsizetype at) {
    for (qsizetype offset = from; offset < text.size(); ++offset) {
        at = advance(text[offset], at);
        if (at > column) {
            return offset;
        }
    }
    return text.size();
}

// The last checkpoint at or before `column`: where a walk towards the column starts.
std::pair<qsizetype, qsizetype> checkpointBefore(const std::vector<qsizetype>& checkpoints,
                                                 qsizetype column) {
    const auto after = std::upper_bound(checkpoints.begin(), checkpoints.end(), column);
    // The wanted checkpoint is the one before the first that lies past the column; a negative
    // column would give -1 and is raised to 0. The list must not be empty, which the callers check
    // first.
    const auto index = std::max<qsizetype>(0, (after - checkpoints.begin()) - 1);
    return {index * checkpointStride, checkpoints[static_cast<std::size_t>(index)]};
}

}  // namespace

qsizetype nearestOffset(QStringView text, qsizetype column) {
    if (!text.contains(u'\t')) {
        return std::clamp<qsizetype>(column, 0, text.size());
    }
    return nearestOffsetFrom(text, column, 0, 0);
}

qsizetype firstOffsetAfter(QStringView text, qsizetype column) {
    if (!text.contains(u'\t')) {
        return std::clamp<qsizetype>(column, 0, text.size());
    }
    return firstOffsetAfterFrom(text, column, 0, 0);
}

std::vector<qsizetype> columnCheckpoints(QStringView text) {
    std::vector<qsizetype> checkpoints;
    if (!text.contains(u'\t')) {
        return checkpoints;
    }
    checkpoints.reserve(static_cast<std::size_t>(text.size() / checkpointStride + 1));
    qsizetype column = 0;
    for (qsizetype offset = 0; offset < text.size(); ++offset) {
        if (offset % checkpointStride == 0) {
            // Stored before this character is added, so entry i is the column where offset i *
            // 1024 starts.
            checkpoints.push_back(column);
        }
        column = advance(text[offset], column);
    }
    return checkpoints;
}

qsizetype columnAt(QStringView text, qsizetype to, const std::vector<qsizetype>& checkpoints) {
    to = std::clamp<qsizetype>(to, 0, text.size());
    if (checkpoints.empty()) {
        return to;
    }
    // The end of the text can point past the last checkpoint: 2048 characters have entries for 0
    // and 1024 only, so to = 2048 gives index 2, lowered to 1.
    const qsizetype index =
        std::min<qsizetype>(to / checkpointStride, static_cast<qsizetype>(checkpoints.size()) - 1);
    const qsizetype from = index * checkpointStride;
    return columnAt(text, from, checkpoints[static_cast<std::size_t>(index)], to);
}

qsizetype firstOffsetAfter(QStringView text, qsizetype column,
                           const std::vector<qsizetype>& checkpoints) {
    if (checkpoints.empty()) {
        return std::clamp<qsizetype>(column, 0, text.size());
    }
    const auto [from, at] = checkpointBefore(checkpoints, column);
    return firstOffsetAfterFrom(text, column, from, at);
}

qsizetype nearestOffset(QStringView text, qsizetype column,
                        const std::vector<qsizetype>& checkpoints) {
    if (checkpoints.empty()) {
        return std::clamp<qsizetype>(column, 0, text.size());
    }
    const auto [from, at] = checkpointBefore(checkpoints, column);
    return nearestOffsetFrom(text, column, from, at);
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
        // The offset > start test keeps a line's first character on it even when it is too wide,
        // such as a tab of 4 columns at a width of 2; the break then comes at the next character.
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
            // With "ab cd" at 4 columns, d would end at column 5 and lastBreak is 3, so the starts
            // are 0 and 3. With "abcdef" there is no blank, so the starts are 0 and 4.
            const qsizetype breakAt = lastBreak > start ? lastBreak : offset;
            starts.push_back(breakAt);
            start = breakAt;
            column = 0;
            lastBreak = -1;
            // One less than the break, because the loop's own step follows; the characters carried
            // down are measured again from column 0.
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
