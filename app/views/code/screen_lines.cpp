/*
 * Measures the rows of a diff projection and works out on which screen line each one starts.
 * layOutScreenLines makes one pass for widths and column checkpoints and, when the request wraps,
 * a second for line starts, both by the column rules of row_layout. The result carries its
 * request, whose shared pointers keep the projections alive as long as it. A caller may pass a
 * stop flag, which both passes poll.
 */
#include "views/code/screen_lines.h"

#include <algorithm>

#include "views/code/row_layout.h"

namespace corvane::views {

using store::DiffCodeProjection;
using store::TextRange;

namespace {

QStringView contentOf(const DiffCodeProjection& projection, std::size_t row) {
    const TextRange range = projection.rows()[row].range();
    // The length counts the line break, so one is taken off. An empty range stays empty; a
    // negative length would make mid return the rest of the text.
    return QStringView(projection.text())
        .mid(range.location, std::max<qsizetype>(0, range.length - 1));
}

constexpr std::size_t rowsBetweenStopChecks = 16384;

}  // namespace

qsizetype wrappedLineCount(QStringView content, qsizetype columns, bool mayHoldTabs) {
    // A small size settles the answer only without tabs: a tab and two letters are 3 characters
    // but 6 columns.
    if (content.size() <= columns && !(mayHoldTabs && content.contains(u'\t'))) {
        return 1;
    }
    return static_cast<qsizetype>(row_layout::wrapStarts(content, columns).size());
}

bool isQuickToLayOut(const ScreenLinesRequest& request) {
    constexpr std::size_t quickRows = 20000;
    constexpr qsizetype quickText = 500000;
    std::size_t rows = 0;
    qsizetype text = 0;
    for (const auto* projection : {request.projection.get(), request.partner.get()}) {
        if (projection != nullptr) {
            rows += projection->rows().size();
            text += projection->text().size();
        }
    }
    // Both panes count towards the limits, and both totals must stay below them; one huge row is
    // enough to fail the text limit.
    return rows < quickRows && text < quickText;
}

std::shared_ptr<const ScreenLines> layOutScreenLines(const ScreenLinesRequest& request,
                                                     const std::atomic<bool>* stop) {
    auto lines = std::make_shared<ScreenLines>();
    lines->request = request;
    if (!request.projection) {
        return lines;
    }
    const DiffCodeProjection& projection = *request.projection;
    const auto& rows = projection.rows();
    // Polled at rows 0, 16384, 32768 and so on, so a flag set beforehand ends the work before the
    // first row is measured.
    const auto stopped = [&](std::size_t row) {
        return stop != nullptr && row % rowsBetweenStopChecks == 0 &&
               stop->load(std::memory_order_relaxed);
    };
    // Rows are measured one by one only when some row holds a tab; one search of the whole text
    // is much cheaper than a million small ones.
    const bool hasTabs = projection.text().contains(u'\t');
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (stopped(row)) {
            return nullptr;
        }
        const TextRange range = rows[row].range();
        // The line break counts as one column, room for the caret after the last character.
        lines->widest = std::max<qsizetype>(
            lines->widest,
            hasTabs ? row_layout::width(contentOf(projection, row)) + 1 : range.length);
        // Picks the same rows as the >= test on the content below: a range of 4097 is 4096
        // characters and a line break. Without tabs the stored list is empty, which row_layout
        // takes as columns equal to offsets.
        if (range.length > ScreenLines::longRowLength) {
            lines->longRowColumns.emplace(
                static_cast<qsizetype>(row),
                hasTabs ? row_layout::columnCheckpoints(contentOf(projection, row))
                        : std::vector<qsizetype>());
        }
    }
    if (!request.wraps) {
        return lines;
    }
    const qsizetype columns = std::max<qsizetype>(1, request.columns);
    // Rows are paired by index, so a partner with another row count is left out and does not
    // affect the heights.
    const DiffCodeProjection* partner =
        request.partner && request.partner->rows().size() == rows.size() ? request.partner.get()
                                                                         : nullptr;
    const bool partnerHasTabs = partner != nullptr && partner->text().contains(u'\t');
    const qsizetype partnerColumns = std::max<qsizetype>(1, request.partnerColumns);
    lines->lineStarts.reserve(rows.size() + 1);
    qsizetype line = 0;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (stopped(row)) {
            return nullptr;
        }
        lines->lineStarts.push_back(line);
        const QStringView content = contentOf(projection, row);
        qsizetype count = 1;
        if (content.size() >= ScreenLines::longRowLength) {
            std::vector<qsizetype> starts = row_layout::wrapStarts(content, columns);
            count = static_cast<qsizetype>(starts.size());
            lines->longRowStarts.emplace(static_cast<qsizetype>(row), std::move(starts));
        } else {
            count = wrappedLineCount(content, columns, hasTabs);
        }
        if (partner != nullptr) {
            // The taller side sets the height: 2 lines here and 3 in the partner make 3, while
            // longRowStarts still holds this side's own 2 starts.
            count = std::max(
                count, wrappedLineCount(contentOf(*partner, row), partnerColumns, partnerHasTabs));
        }
        line += count;
    }
    lines->lineStarts.push_back(line);
    return lines;
}

}  // namespace corvane::views
