#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "store/diff_projection.h"

namespace corvane::views {

// What a diff view's layout depends on: its rows, whether they wrap and at how many columns,
// and, for side-by-side panes, the partner whose rows share each row's height.
struct ScreenLinesRequest {
    std::shared_ptr<const store::DiffCodeProjection> projection{};
    bool wraps = false;
    qsizetype columns = 0;
    std::shared_ptr<const store::DiffCodeProjection> partner{};
    qsizetype partnerColumns = 0;
    bool operator==(const ScreenLinesRequest&) const = default;
};

// Where a projection's rows fall on screen. Immutable once made, so that it can be made on a
// worker and handed to the view whole.
struct ScreenLines {
    ScreenLinesRequest request;
    // Columns of the widest row, tabs counted to their stops.
    qsizetype widest = 0;
    // With wrapping: the first screen line of every row, and the total at the end. Empty: every
    // row is one screen line.
    std::vector<qsizetype> lineStarts;
    // Where the screen lines of the longest rows start at `request.columns`, so that painting a
    // row of megabytes never measures it again.
    std::unordered_map<qsizetype, std::vector<qsizetype>> longRowStarts;
    // The column checkpoints of every long row, so that painting or clicking a row of megabytes
    // unwrapped finds its visible columns without walking it.
    std::unordered_map<qsizetype, std::vector<qsizetype>> longRowColumns;

    static constexpr qsizetype longRowLength = 4096;
};

// Lays out the request's rows. Gives up (answering null) as soon as `stop` is set.
std::shared_ptr<const ScreenLines> layOutScreenLines(const ScreenLinesRequest& request,
                                                     const std::atomic<bool>* stop = nullptr);

// Whether laying out takes so little that it is done at once, on the caller's thread.
bool isQuickToLayOut(const ScreenLinesRequest& request);

// Screen lines of one row's content (without its line break) wrapped at `columns`.
qsizetype wrappedLineCount(QStringView content, qsizetype columns, bool mayHoldTabs);

}  // namespace corvane::views
