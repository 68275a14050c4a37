/*
 * Draws the rows of a diff as monospaced, scrollable text beside a gutter of line numbers, and
 * lets the user select by character or by whole row. A shared, constant projection supplies text
 * and rows, and a separate layout maps rows to screen lines. relayout() decides whether that
 * layout is made at once or on a worker, and adoptLayout() puts it to use. Painting, hit testing
 * and scrolling go through the same row and line helpers, so they agree even while a new layout is
 * awaited. The selection is a pair of text offsets, with a pair of row indexes on top when it was
 * made by rows. Two views can be partnered so that matching rows take the same height.
 */
#include "views/code/diff_code_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/thread_hand_off.h"
#include "text/localized_text.h"
#include "views/code/diff_colors.h"
#include "views/code/row_layout.h"
#include "views/code/syntax_highlighter.h"

namespace corvane::views {

using bindings::DiffLineKind;
using store::DiffCodeProjection;
using store::DiffCopySide;
using store::DiffProjectionRow;
using store::TextRange;
using text::LocalizedText;

namespace {

// Painting, hit testing and the column count all use these insets; a place that ignored them would
// put the pointer and the text out of step.
constexpr int textInsetX = 8;
constexpr int textInsetY = 10;

// Stands in for a null projection, so m_projection can be dereferenced without a check.
const std::shared_ptr<const DiffCodeProjection>& emptyProjection() {
    static const auto empty = std::make_shared<const DiffCodeProjection>();
    return empty;
}

// Whether letting go of a projection may free the rows of a large diff, which takes longer
// than a frame.
bool holdsLargeRows(const std::shared_ptr<const DiffCodeProjection>& projection) {
    constexpr std::size_t largeRows = 100000;
    // A use count of one means this pointer is the last owner. With other owners left, letting go
    // only lowers a counter, however many rows there are.
    return projection && projection.use_count() == 1 && projection->rows().size() >= largeRows;
}

// Lets go of the projections a request names, on a worker when that frees a large diff's rows.
void releaseRequest(ScreenLinesRequest request) {
    if (holdsLargeRows(request.projection) || holdsLargeRows(request.partner)) {
        // The request is emptied inside the job, so the rows are freed there and not whenever the
        // closure itself is destroyed. Small requests simply end with this function, on the
        // calling thread.
        client::runInBackground([request = std::move(request)]() mutable { request = {}; });
    }
}

}  // namespace

DiffCodeView::DiffCodeView(bool showsBothSides, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_projection(emptyProjection()),
      m_showsBothSides(showsBothSides) {
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_font.setPointSizeF(12 * 0.75);
    m_font.setStyleHint(QFont::Monospace);
    m_boldFont = m_font;
    m_boldFont.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(m_font);
    // Column arithmetic divides by this width, so it is kept at one or more even if the font
    // reports nothing for the letter.
    m_charWidth = std::max<qreal>(1, metrics.horizontalAdvance(u'M'));
    // A whole number of pixels, so that line positions are exact multiples: font metrics adding up
    // to 15.2 give 16 after rounding up, and a line height of 17.
    m_lineHeight =
        static_cast<int>(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading())) + 1;
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(static_cast<int>(m_charWidth * 4));
    m_gutter = new DiffLineNumberGutter(*this);
    // relayout() and the scroll bar code dereference m_layout, so an empty layout has to be in
    // place before either runs.
    m_layout = layOutScreenLines({});
    m_layoutWatcher = new QFutureWatcher<std::shared_ptr<const ScreenLines>>(this);
    connect(m_layoutWatcher, &QFutureWatcherBase::finished, this, &DiffCodeView::layoutArrived);
    setViewportMargins(showsBothSides ? bothSidesGutterWidth : oneSideGutterWidth, 0, 0, 0);
    setAccessibleName(LocalizedText::diffTitle());
    relayout();
}

// A worker may still be laying out. It holds its own reference to the stop flag and to the
// request, so it can finish after the view is gone. The partner's pointer is cleared only if it
// leads back here, because linking sets one direction at a time.
DiffCodeView::~DiffCodeView() {
    if (m_layoutStop) {
        m_layoutStop->store(true);
    }
    if (m_partner != nullptr && m_partner->m_partner == this) {
        m_partner->m_partner = nullptr;
    }
}

// With contentReplaced the selection is dropped; without it the selection is kept and cut to the
// new text, as suits a refresh of the same diff. A null projection shows as an empty one.
void DiffCodeView::setProjection(std::shared_ptr<const DiffCodeProjection> projection,
                                 bool contentReplaced, bool scrollToTop) {
    // While the current layout still names the old projection, this only drops a reference, and
    // adoptLayout() later takes care of freeing the rows.
    releaseRequest(
        {std::exchange(m_projection, projection ? std::move(projection) : emptyProjection())});
    // Matches and the emphasized row are positions in the old projection, so they go in either
    // case.
    m_matches.clear();
    m_currentMatch = -1;
    m_emphasizedRow.reset();
    if (contentReplaced) {
        m_logicalAnchor.reset();
        m_logicalEnd.reset();
        m_selectionAnchor = m_selectionCaret = 0;
    } else {
        const qsizetype size = m_projection->text().size();
        // A caret at 120 in a text that now has 80 units moves to 80.
        m_selectionAnchor = std::min(m_selectionAnchor, size);
        m_selectionCaret = std::min(m_selectionCaret, size);
        const auto rows = static_cast<qsizetype>(m_projection->rows().size());
        // Both ends go even if only one fell outside: with anchor 3, end 12 and ten rows left,
        // extending from the anchor alone would no longer describe what was selected.
        if ((m_logicalAnchor && *m_logicalAnchor >= rows) ||
            (m_logicalEnd && *m_logicalEnd >= rows)) {
            m_logicalAnchor.reset();
            m_logicalEnd.reset();
        }
    }
    // Read before relayout(), which can shorten the scroll ranges; a scroll bar then pulls its
    // value into the new range and the old place would be lost.
    const std::pair<int, int> place{horizontalScrollBar()->value(), verticalScrollBar()->value()};
    fitGutter();
    relayout();
    // A partner with another number of rows is about to get its own projection, which lays out
    // both; laying it out now against rows it will not keep is wasted on a large diff.
    if (m_partner != nullptr &&
        m_partner->projection().rows().size() == m_projection->rows().size()) {
        m_partner->relayout();
    }
    if (scrollToTop) {
        restoreScroll(0, 0);
    } else {
        // The layout in use until a large diff's own arrives may be shorter: keep the place.
        restoreScroll(place.first, place.second);
    }
    viewport()->update();
    m_gutter->update();
}

// The gutter is as wide as the largest number it shows: five digits and more would otherwise
// run into each other.
void DiffCodeView::fitGutter() {
    int digits = 1;
    // One step for each digit after the first: 12345 passes 1234, 123, 12 and 1, which makes five
    // digits. A largest number of 0 still counts as one digit.
    for (std::uint64_t rest = m_projection->largestLineNumber(); rest >= 10; rest /= 10) {
        ++digits;
    }
    const int digitWidth = QFontMetrics(m_font).horizontalAdvance(u'0');
    m_numberWidth = std::max(narrowestNumberWidth, digits * digitWidth + 4);
    // The extra room holds the gaps and the change marker that the gutter paints at its right
    // edge. With a number width of 40, one column gives 56: the number spans 2 to 42 and the
    // marker 42 to 54. Two columns give 102: numbers at 2 and 43, the marker from 88. Change these
    // sums together with the gutter's paintEvent().
    const int width = m_showsBothSides ? 2 * m_numberWidth + 22 : m_numberWidth + 16;
    // New margins resize the viewport, which can lead to another layout here and in the partner,
    // so they are set only when the width really differs.
    if (viewportMargins().left() != width) {
        setViewportMargins(width, 0, 0, 0);
        placeGutter();
    }
}

// The partner is laid out again but its own m_wraps is untouched; each view has to be told
// separately.
void DiffCodeView::setWrapsLines(bool wraps) {
    if (m_wraps == wraps) {
        return;
    }
    m_wraps = wraps;
    relayout();
    if (m_partner != nullptr) {
        m_partner->relayout();
    }
}

void DiffCodeView::setFilePath(const std::optional<QString>& path) {
    // Without a path there is no highlighting. Colours do not affect line breaks, so a repaint is
    // enough and no layout is needed.
    m_highlights = path && VisibleSyntaxHighlighter::supportsPath(*path);
    viewport()->update();
}

// The matches must be sorted by position, because painting finds a row's first match by binary
// search. The current one is an index into this list, and -1 marks none.
void DiffCodeView::setSearchMatches(std::vector<TextRange> matches, qsizetype current) {
    m_matches = std::move(matches);
    m_currentMatch = current;
    viewport()->update();
}

void DiffCodeView::setCurrentSearchMatch(qsizetype current) {
    if (current != m_currentMatch) {
        m_currentMatch = current;
        viewport()->update();
    }
}

void DiffCodeView::setEmphasizedRow(std::optional<qsizetype> row) {
    m_emphasizedRow = row;
    viewport()->update();
}

void DiffCodeView::setSelectedSources(const store::DiffSourceSet& sources) {
    if (m_selectedSources == sources) {
        return;
    }
    m_selectedSources = sources;
    viewport()->update();
    m_gutter->update();
}

void DiffCodeView::setLineActions(std::optional<LineActions> actions) {
    m_lineActions = std::move(actions);
}

// The caret may lie before the anchor: a selection dragged from 50 back to 20 has location 20 and
// length 30.
TextRange DiffCodeView::selectedRange() const {
    const qsizetype from = std::min(m_selectionAnchor, m_selectionCaret);
    return {from, std::abs(m_selectionCaret - m_selectionAnchor)};
}

// Sets the offsets quietly: no signal is emitted and the row anchors stay as they are. A range
// from 90 to 130 in a text of 100 units becomes 90 to 100.
void DiffCodeView::setSelectedRange(TextRange range) {
    const qsizetype size = m_projection->text().size();
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, size);
    setSelectionInternal(from, std::clamp<qsizetype>(range.end(), from, size));
}

// The silent counterpart of clearLineSelection(), which does the same but tells listeners.
void DiffCodeView::resetSelection() {
    m_logicalAnchor.reset();
    m_logicalEnd.reset();
    setSelectionInternal(0, 0);
}

void DiffCodeView::setSelectionInternal(qsizetype anchor, qsizetype caret) {
    m_selectionAnchor = anchor;
    m_selectionCaret = caret;
    viewport()->update();
    m_gutter->update();
}

void DiffCodeView::emitEdited() {
    emit selectionEdited();
    // Composing the description goes through the selected rows, and a drag gets here on each move,
    // so it is done only while an accessibility client is active.
    if (QAccessible::isActive()) {
        m_gutter->setAccessibleDescription(m_gutter->accessibleValue());
    }
}

void DiffCodeView::selectLogicalRow(qsizetype row, bool extending) {
    const auto& rows = m_projection->rows();
    // A row that is not a line of the diff cannot be selected; asking for one, or for an index out
    // of range, clears the selection instead.
    if (row < 0 || row >= static_cast<qsizetype>(rows.size()) ||
        !rows[static_cast<std::size_t>(row)].isLineRow()) {
        clearLineSelection();
        return;
    }
    qsizetype first = row;
    qsizetype last = row;
    // The anchor stays put while the end moves. From anchor 5, extending to 2 selects rows 2 to 5,
    // and extending next to 8 selects 5 to 8. Without an anchor, extending acts like a plain
    // choice.
    if (extending && m_logicalAnchor) {
        m_logicalEnd = row;
        first = std::min(*m_logicalAnchor, row);
        last = std::max(*m_logicalAnchor, row);
    } else {
        m_logicalAnchor = m_logicalEnd = row;
    }
    // From the first row's start to the last row's end, closing unit included, so whole rows are
    // selected whichever way the user went.
    setSelectionInternal(rows[static_cast<std::size_t>(first)].range().location,
                         rows[static_cast<std::size_t>(last)].range().end());
    // Scrolls to the row just reached, not to the top of the selection, so that extending
    // downwards keeps the moving end in view. The signal follows last, when the state is complete.
    scrollToRow(row);
    emitEdited();
}

void DiffCodeView::clearLineSelection() {
    // Read before the reset, since it chooses the signal. Clearing a real selection reports an
    // edit; clearing when nothing was selected reports lineSelectionCleared. Pressing Escape twice
    // therefore sends one and then the other.
    const qsizetype hadLength = selectedRange().length;
    m_logicalAnchor.reset();
    m_logicalEnd.reset();
    setSelectionInternal(0, 0);
    if (hadLength == 0) {
        emit lineSelectionCleared();
    } else {
        emitEdited();
    }
}

// Asks for the very text copySelection() would copy, so an enabled menu entry always has something
// to put on the clipboard at that moment.
bool DiffCodeView::canCopy(DiffCopySide side) const {
    return !m_projection->copiedText(selectedRange(), side).isEmpty();
}

bool DiffCodeView::copySelection(DiffCopySide side) {
    const QString text = m_projection->copiedText(selectedRange(), side);
    // With nothing to copy the clipboard keeps what it had.
    if (text.isEmpty()) {
        return false;
    }
    QApplication::clipboard()->setText(text);
    return true;
}

void DiffCodeView::appendLineActions(QMenu* menu) {
    if (!m_lineActions) {
        return;
    }
    menu->addSeparator();
    QAction* apply = menu->addAction(LocalizedText::forAction(LocalizedText::diffApplyLines()));
    // A given predicate decides; without one the entry is enabled exactly when there is a callback
    // to run.
    apply->setEnabled(m_lineActions->canApply ? m_lineActions->canApply()
                                              : static_cast<bool>(m_lineActions->apply));
    // The menu stays open while other code runs, and setLineActions() may remove or replace the
    // actions meanwhile, so they are looked up again when the entry is triggered.
    connect(apply, &QAction::triggered, this, [this] {
        if (m_lineActions && m_lineActions->apply) {
            m_lineActions->apply();
        }
    });
    QAction* discard =
        menu->addAction(LocalizedText::forAction(LocalizedText::diffDiscardLinesPreview()));
    discard->setEnabled(m_lineActions->canDiscard ? m_lineActions->canDiscard()
                                                  : static_cast<bool>(m_lineActions->discard));
    connect(discard, &QAction::triggered, this, [this] {
        if (m_lineActions && m_lineActions->discard) {
            m_lineActions->discard();
        }
    });
}

// The menu belongs to the parent; whoever shows it is expected to arrange its deletion on closing,
// as both context menu handlers do.
QMenu* DiffCodeView::lineActionsMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* copy = menu->addAction(LocalizedText::forAction(LocalizedText::diffCopyCode()));
    copy->setEnabled(canCopy(DiffCopySide::all));
    connect(copy, &QAction::triggered, this, [this] { copySelection(DiffCopySide::all); });
    appendLineActions(menu);
    return menu;
}

void DiffCodeView::contextMenuEvent(QContextMenuEvent* event) {
    const qsizetype row = lineRowAt(event->pos());
    if (row < 0) {
        clearLineSelection();
    } else {
        const TextRange range = m_projection->rows()[static_cast<std::size_t>(row)].range();
        const TextRange selected = selectedRange();
        // Ranges are half open: a selection from 10 to 20 does not touch a row from 20 to 35. A
        // row inside the selection leaves it alone, so the menu acts on all of it; a row outside
        // becomes the selection first.
        const bool intersects = selected.length > 0 && range.location < selected.end() &&
                                selected.location < range.end();
        if (!intersects) {
            selectLogicalRow(row, false);
        }
    }
    QMenu* menu = lineActionsMenu(this);
    if (m_allowsSideCopy) {
        menu->addSeparator();
        QAction* old = menu->addAction(LocalizedText::forAction(LocalizedText::diffCopyOldCode()));
        old->setEnabled(canCopy(DiffCopySide::old));
        connect(old, &QAction::triggered, this, [this] { copySelection(DiffCopySide::old); });
        QAction* new_ = menu->addAction(LocalizedText::forAction(LocalizedText::diffCopyNewCode()));
        new_->setEnabled(canCopy(DiffCopySide::new_));
        connect(new_, &QAction::triggered, this, [this] { copySelection(DiffCopySide::new_); });
    }
    // popup() returns at once, so the menu has to delete itself on closing; otherwise each one
    // opened would stay as a child of the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Layout. Without wrapping every row is one screen line; with wrapping a row takes as many
// screen lines as its characters fill at the view's width, and the rows' first lines are kept
// as running sums so that finding a row stays a binary search.

qsizetype DiffCodeView::columns() const {
    // A viewport of 816 pixels with cells of 8 leaves 800 after both insets, which is 100 columns.
    // At least one column is reported, so a very narrow view still yields a usable width.
    const int width = viewport()->width() - 2 * textInsetX;
    return std::max<qsizetype>(1, static_cast<qsizetype>(width / m_charWidth));
}

// A row's range ends with one closing unit that is not part of its visible text: a range of length
// 6 gives 5 units. The result is a view into the projection's text and is valid only as long as
// that projection is.
QStringView DiffCodeView::rowContent(qsizetype row) const {
    const TextRange range = m_projection->rows()[static_cast<std::size_t>(row)].range();
    return QStringView(m_projection->text())
        .mid(range.location, std::max<qsizetype>(0, range.length - 1));
}

// The reference may be to m_wrapScratch, which the next call overwrites, so use it before asking
// for another row.
const std::vector<qsizetype>& DiffCodeView::wrapStarts(qsizetype row) const {
    // The layout's width, not the view's: a resize's layout may still be on its way, and the
    // rows must break where the layout counted their lines.
    if (const auto found = m_layout->longRowStarts.find(row);
        found != m_layout->longRowStarts.end()) {
        return found->second;
    }
    const QStringView content = rowContent(row);
    const qsizetype cols = std::max<qsizetype>(1, m_layout->request.columns);
    // A row no longer than the width is one line starting at 0, but only without tabs: a tab can
    // span several columns, so the count of units says too little and the row has to be measured.
    if (content.size() <= cols && !content.contains(u'\t')) {
        m_wrapScratch.assign(1, 0);
    } else {
        m_wrapScratch = row_layout::wrapStarts(content, cols);
    }
    return m_wrapScratch;
}

const std::vector<qsizetype>* DiffCodeView::columnCheckpoints(qsizetype row) const {
    // The checkpoints are kept by row index and would describe other text if the layout belongs to
    // an earlier projection. Null tells the caller to count from the start of the row.
    if (m_layout->request.projection != m_projection) {
        return nullptr;
    }
    const auto found = m_layout->longRowColumns.find(row);
    return found != m_layout->longRowColumns.end() ? &found->second : nullptr;
}

// What this row alone needs at the view's present width, leaving out both the layout in use and
// any height added for the partner.
qsizetype DiffCodeView::ownScreenLines(qsizetype row) const {
    if (!m_wraps) {
        return 1;
    }
    return wrappedLineCount(rowContent(row), columns(), true);
}

// The layout is remade whenever what it depends on changes. A small diff is laid out at once; a
// large one on a worker, so that its arrival costs the main thread the same whatever its size.
// Until then the rows keep the layout at hand when it still fits them, or one screen line each.
void DiffCodeView::relayout() {
    // Heights are matched row by row, which makes sense only when wrapping and when both sides
    // have the same number of rows.
    const bool linked = m_wraps && m_partner != nullptr &&
                        m_partner->projection().rows().size() == m_projection->rows().size();
    // Unwrapped, the columns are given as 0, so a resize produces an equal request and the layout
    // is kept.
    ScreenLinesRequest request{m_projection, m_wraps, m_wraps ? columns() : 0,
                               linked ? m_partner->m_projection : nullptr,
                               linked ? m_partner->columns() : 0};
    // While a layout is awaited the comparison must be with the pending request: the interim
    // layout below can carry a request equal to it without holding its result. The scroll bars are
    // still refreshed, because the height may have changed.
    if (m_layoutPending ? m_pendingRequest == request : m_layout->request == request) {
        updateScrollBars();
        viewport()->update();
        m_gutter->update();
        return;
    }
    if (m_layoutStop) {
        // The old job keeps its raised flag, and a new job gets a flag of its own, so starting
        // again cannot bring the old one back to life.
        m_layoutStop->store(true);
        m_layoutStop.reset();
    }
    if (isQuickToLayOut(request)) {
        // Also makes layoutArrived() discard a result that an earlier job may still deliver.
        m_layoutPending = false;
        releaseRequest(std::exchange(m_pendingRequest, {}));
        adoptLayout(layOutScreenLines(request));
        return;
    }
    m_layoutPending = true;
    releaseRequest(std::exchange(m_pendingRequest, request));
    m_layoutStop = std::make_shared<std::atomic<bool>>(false);
    // The job captures copies of the request and the flag and nothing of the view, so it shares no
    // mutable state with the main thread except the atomic flag.
    m_layoutWatcher->setFuture(client::runInBackground(
        [request, stop = m_layoutStop] { return layOutScreenLines(request, stop.get()); }));
    // The layout at hand can stay if it is for the same projection and either has no line starts
    // or the view still wraps. During a resize, rows thus keep their old breaks until the new ones
    // arrive.
    const bool fits =
        m_layout->request.projection == m_projection && (m_layout->lineStarts.empty() || m_wraps);
    if (!fits) {
        auto interim = std::make_shared<ScreenLines>();
        // The widest row is still right for the same text, so the horizontal range is kept; for a
        // new projection it is unknown and starts at 0.
        interim->widest = m_layout->request.projection == m_projection ? m_layout->widest : 0;
        interim->request.projection = m_projection;
        interim->request.wraps = m_wraps;
        interim->request.columns = request.columns;
        adoptLayout(std::move(interim));
    } else {
        updateScrollBars();
        viewport()->update();
        m_gutter->update();
    }
}

void DiffCodeView::layoutArrived() {
    std::shared_ptr<const ScreenLines> layout = m_layoutWatcher->future().takeResult();
    if (!m_layoutPending || !layout || !(layout->request == m_pendingRequest)) {
        return;  // a stale layout: a later one is on its way or already here
    }
    m_layoutPending = false;
    m_layoutStop.reset();
    // Compared with nothing once no layout is pending; it would only keep a diff alive.
    releaseRequest(std::exchange(m_pendingRequest, {}));
    adoptLayout(std::move(layout));
    // The wished position is set only after the layout is adopted, since a scroll bar cuts a value
    // to its range and the range has just grown. A place and a row are never both pending:
    // recording one clears the other.
    if (m_pendingScroll) {
        horizontalScrollBar()->setValue(m_pendingScroll->first);
        verticalScrollBar()->setValue(m_pendingScroll->second);
        m_pendingScroll.reset();
    }
    // The wish is taken out first, and m_layoutPending is already false, so scrollToRow() works
    // with the new layout and does not store the row again.
    if (const std::optional<qsizetype> row = std::exchange(m_pendingRow, std::nullopt)) {
        scrollToRow(*row);
    }
    // Sent for layouts that came from a worker; one made directly in relayout() does not send it.
    emit laidOut();
}

void DiffCodeView::adoptLayout(std::shared_ptr<const ScreenLines> layout) {
    std::shared_ptr<const ScreenLines> previous = std::exchange(m_layout, std::move(layout));
    // The rows' line starts of a large diff, and the rows of a large diff no longer shown, take
    // longer than a frame to free.
    if (previous && previous.use_count() == 1 &&
        (previous->lineStarts.size() > 100000 || holdsLargeRows(previous->request.projection) ||
         holdsLargeRows(previous->request.partner))) {
        client::runInBackground([previous = std::move(previous)]() mutable { previous.reset(); });
    }
    // The new layout can change the number of lines and the widest row, so the ranges are set
    // before anything is painted.
    updateScrollBars();
    viewport()->update();
    m_gutter->update();
}

// Scrolls now as far as the present range allows and remembers the full wish while a layout is
// pending. With 5000 wanted and a range ending at 1200, the view shows 1200 until layoutArrived()
// asks for 5000 again.
void DiffCodeView::restoreScroll(int horizontal, int vertical) {
    horizontalScrollBar()->setValue(horizontal);
    verticalScrollBar()->setValue(vertical);
    m_pendingRow.reset();
    if (m_layoutPending) {
        m_pendingScroll = std::pair(horizontal, vertical);
    } else {
        m_pendingScroll.reset();
    }
}

// The line starts have one entry more than there are rows. Rows of 1, 3 and 2 lines give 0, 1, 4,
// 6: the last entry is the total, and the difference of two neighbours is a row's height.
qsizetype DiffCodeView::totalScreenLines() const {
    return laidOutWrapped() ? m_layout->lineStarts.back()
                            : static_cast<qsizetype>(m_projection->rows().size());
}

qsizetype DiffCodeView::firstScreenLine(qsizetype row) const {
    return laidOutWrapped() ? m_layout->lineStarts[static_cast<std::size_t>(row)] : row;
}

qsizetype DiffCodeView::screenLinesOf(qsizetype row) const {
    return laidOutWrapped() ? m_layout->lineStarts[static_cast<std::size_t>(row) + 1] -
                                  m_layout->lineStarts[static_cast<std::size_t>(row)]
                            : 1;
}

qsizetype DiffCodeView::rowOfScreenLine(qsizetype line) const {
    if (!laidOutWrapped()) {
        return line;
    }
    const auto& starts = m_layout->lineStarts;
    const auto after = std::upper_bound(starts.begin(), starts.end() - 1, line);
    return (after - starts.begin()) - 1;
}

void DiffCodeView::updateScrollBars() {
    const int visibleLines = std::max(1, (viewport()->height() - textInsetY) / m_lineHeight);
    const qsizetype total = totalScreenLines();
    verticalScrollBar()->setPageStep(visibleLines);
    // One line more than strictly needed, so the last line can be brought fully into view above a
    // partly shown one: 100 lines with 20 visible give a maximum of 81.
    verticalScrollBar()->setRange(
        0, static_cast<int>(std::max<qsizetype>(0, total - visibleLines + 1)));
    if (m_wraps) {
        horizontalScrollBar()->setRange(0, 0);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        const qreal content = 2 * textInsetX + m_layout->widest * m_charWidth;
        // Capped before the conversion, because an extremely long row could exceed what an int
        // holds.
        const qreal maximum = std::min<qreal>(content - viewport()->width(), 2e9);
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setRange(0,
                                        static_cast<int>(std::max<qreal>(0, std::ceil(maximum))));
    }
}

// Links in this direction only. For equal heights on both sides each view has to be given the
// other; a null partner ends the link.
void DiffCodeView::linkRowHeights(DiffCodeView* partner) {
    m_partner = partner;
    relayout();
}

void DiffCodeView::placeGutter() {
    // The gutter is a child of the view, not of the viewport, and fills the left margin. It has
    // the viewport's top and height, so a y coordinate means the same row in both.
    const QRect area = viewport()->geometry();
    m_gutter->setGeometry(area.left() - viewportMargins().left(), area.top(),
                          viewportMargins().left(), area.height());
}

void DiffCodeView::resizeEvent(QResizeEvent* event) {
    // The row a line selection ends on, when it was on screen: a view made shorter (by the
    // selection row that a choice brings up below it) keeps it on screen, where a next click
    // can reach it, instead of letting the new row cover it.
    std::optional<qsizetype> keptRow;
    const int shrunk = event->oldSize().height() - event->size().height();
    // The old size is invalid on the first resize, when there is no earlier place to keep.
    if (m_logicalEnd && shrunk > 0 && event->oldSize().isValid()) {
        const qsizetype line = firstScreenLine(*m_logicalEnd);
        const qsizetype top = verticalScrollBar()->value();
        // The viewport already has its new height here, so the lost pixels are added back: 360 now
        // and 40 lost means the row is tested against the 400 that were visible before.
        const qsizetype visible =
            std::max(1, (viewport()->height() + shrunk - textInsetY) / m_lineHeight);
        // Only a row that was wholly on screen is kept; a row the user had scrolled away from must
        // not pull the view back.
        if (line >= top && line + screenLinesOf(*m_logicalEnd) <= top + visible) {
            keptRow = m_logicalEnd;
        }
    }
    QAbstractScrollArea::resizeEvent(event);
    placeGutter();
    relayout();
    // With linked heights the partner's layout depends on this view's columns as well as on its
    // own.
    if (m_partner != nullptr) {
        m_partner->relayout();
    }
    if (keptRow) {
        scrollToRow(*keptRow);
    }
}

void DiffCodeView::scrollContentsBy(int, int) {
    // The gutter lies outside the viewport and has no scrolling of its own, so it has to be
    // repainted along with the text.
    viewport()->update();
    m_gutter->update();
}

int DiffCodeView::textLeft() const {
    // Scrolled 30 pixels to the right, the text starts at 8 - 30 = -22. Wrapped text never scrolls
    // sideways.
    return textInsetX - (m_wraps ? 0 : horizontalScrollBar()->value());
}

// Both ends are inclusive, and an empty projection gives -1 for each.
std::pair<qsizetype, qsizetype> DiffCodeView::visibleRows() const {
    if (m_projection->isEmpty()) {
        return {-1, -1};
    }
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype lines = viewport()->height() / m_lineHeight + 1;
    const qsizetype last = std::min(totalScreenLines() - 1, top + lines);
    // The scroll range can let the top reach the total when just one line fits, which is one past
    // the last line, so it is cut back before the lookup.
    return {rowOfScreenLine(std::min(top, totalScreenLines() - 1)), rowOfScreenLine(last)};
}

QRect DiffCodeView::rowRect(qsizetype row) const {
    // Negative for a row that begins above the viewport, which gives a rectangle starting above it
    // as well; painting clips it.
    const qsizetype line = firstScreenLine(row) - verticalScrollBar()->value();
    return QRect(0, textInsetY + static_cast<int>(line) * m_lineHeight, viewport()->width(),
                 static_cast<int>(screenLinesOf(row)) * m_lineHeight);
}

qsizetype DiffCodeView::rowAt(QPoint point) const {
    // The inset is tested separately because integer division rounds toward zero: y = 5 gives (5 -
    // 10) / 17 = 0, which would count as the first line.
    if (m_projection->isEmpty() || point.y() < textInsetY) {
        return -1;
    }
    const qsizetype line = verticalScrollBar()->value() + (point.y() - textInsetY) / m_lineHeight;
    if (line >= totalScreenLines()) {
        return -1;
    }
    return rowOfScreenLine(line);
}

qsizetype DiffCodeView::lineRowAt(QPoint point) const {
    const qsizetype row = rowAt(point);
    if (row < 0 || !m_projection->rows()[static_cast<std::size_t>(row)].isLineRow()) {
        return -1;
    }
    return row;
}

// Unlike rowAt(), this always yields an offset in the text, since a drag may leave the rows: above
// the first line it is 0, below the last it is the text's end.
qsizetype DiffCodeView::positionAt(QPoint point) const {
    if (m_projection->isEmpty()) {
        return 0;
    }
    if (point.y() < textInsetY && verticalScrollBar()->value() == 0) {
        return 0;
    }
    // The upper bound is the total itself, one past the last line, and stands for any point below
    // the text.
    const qsizetype line = std::clamp<qsizetype>(
        verticalScrollBar()->value() + (point.y() - textInsetY) / m_lineHeight, 0,
        totalScreenLines());
    if (line >= totalScreenLines()) {
        return m_projection->text().size();
    }
    const qsizetype row = rowOfScreenLine(line);
    const TextRange range = m_projection->rows()[static_cast<std::size_t>(row)].range();
    const QStringView content = rowContent(row);
    // Rounded to the nearest cell border and not cut down, so a click 2.6 cells in puts the caret
    // at column 3, after the third character.
    const qsizetype column = std::max<qsizetype>(
        0, static_cast<qsizetype>(std::lround((point.x() - textLeft()) / m_charWidth)));
    qsizetype offset = 0;
    if (laidOutWrapped()) {
        const std::vector<qsizetype>& starts = wrapStarts(row);
        const auto lineInRow = static_cast<std::size_t>(line - firstScreenLine(row));
        // A line that exists only to match the partner's height has no text of its own and maps to
        // the end of the row.
        if (lineInRow >= starts.size()) {
            offset = content.size();
        } else {
            const qsizetype start = starts[lineInRow];
            const qsizetype end =
                lineInRow + 1 < starts.size() ? starts[lineInRow + 1] : content.size();
            offset = start + row_layout::nearestOffset(content.mid(start, end - start), column);
        }
    } else if (const std::vector<qsizetype>* checkpoints = columnCheckpoints(row)) {
        offset = row_layout::nearestOffset(content, column, *checkpoints);
    } else {
        offset = row_layout::nearestOffset(content, column);
    }
    // The offset stops before the row's closing unit, so a click right of the text does not land
    // on the next row.
    return range.location + std::min(offset, range.length - 1);
}

void DiffCodeView::scrollToRow(qsizetype row) {
    if (row < 0 || row >= static_cast<qsizetype>(m_projection->rows().size())) {
        return;
    }
    if (m_layoutPending) {
        // Where the row will be is known once the layout arrives; a later wish beats an earlier.
        m_pendingScroll.reset();
        // The view still scrolls by the present layout below, so the user sees a reaction before
        // the exact place is known.
        m_pendingRow = row;
    }
    const qsizetype line = firstScreenLine(row);
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype visible = std::max(1, (viewport()->height() - textInsetY) / m_lineHeight);
    if (line < top) {
        verticalScrollBar()->setValue(static_cast<int>(line));
    } else if (line + screenLinesOf(row) > top + visible) {
        verticalScrollBar()->setValue(static_cast<int>(line + screenLinesOf(row) - visible));
    }
}

// Painting: only the screen lines in the viewport, and of each the columns on screen.

void DiffCodeView::paintEvent(QPaintEvent*) {
    // The syntax scan is remembered by row index only, and the text may have changed since the
    // last paint, so it is shared within one paint and not between two.
    m_spans.row = -1;
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    if (m_projection->isEmpty()) {
        return;
    }
    painter.setFont(m_font);
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype lines = viewport()->height() / m_lineHeight + 1;
    const qsizetype total = totalScreenLines();
    const auto& rows = m_projection->rows();
    const qsizetype scrolledColumns =
        m_wraps ? 0 : static_cast<qsizetype>(horizontalScrollBar()->value() / m_charWidth);
    // Two extra columns cover the cells cut off at the left and right edges.
    const qsizetype shownColumns = static_cast<qsizetype>(viewport()->width() / m_charWidth) + 2;
    for (qsizetype line = top; line < std::min(total, top + lines); ++line) {
        const qsizetype index = rowOfScreenLine(line);
        const DiffProjectionRow& row = rows[static_cast<std::size_t>(index)];
        const qsizetype lineInRow = line - firstScreenLine(index);
        const qsizetype content = row.range().length - 1;
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype startColumn = 0;
        if (laidOutWrapped()) {
            const std::vector<qsizetype>& starts = wrapStarts(index);
            const auto at = static_cast<std::size_t>(lineInRow);
            start = at < starts.size() ? starts[at] : content;
            length = (at + 1 < starts.size() ? starts[at + 1] : content) - start;
        } else if (const std::vector<qsizetype>* checkpoints = columnCheckpoints(index)) {
            const QStringView text = rowContent(index);
            // Only the stretch on screen is drawn, and the checkpoints spare a very long row from
            // being counted from its start. The column of the first character is looked up
            // because, with tabs, it need not equal the scrolled one.
            start = row_layout::firstOffsetAfter(text, scrolledColumns, *checkpoints);
            startColumn = row_layout::columnAt(text, start, *checkpoints);
            length =
                row_layout::firstOffsetAfter(text, scrolledColumns + shownColumns, *checkpoints) -
                start;
        } else {
            const QStringView text = rowContent(index);
            start = row_layout::firstOffsetAfter(text, scrolledColumns);
            startColumn = row_layout::columnAt(text, 0, 0, start);
            length = row_layout::firstOffsetAfter(text, scrolledColumns + shownColumns) - start;
        }
        const int y = textInsetY + static_cast<int>(line - top) * m_lineHeight;
        // The first line of an empty row also starts at the end of its content, but it still needs
        // its selection, match and outline, so it takes the normal way.
        if (laidOutWrapped() && lineInRow > 0 && start >= content) {
            // A line that only makes a row as tall as its partner's: the row's colour, no text.
            const auto colors = DiffColors::forRow(row, palette());
            painter.fillRect(QRect(0, y, viewport()->width(), m_lineHeight), colors.background);
            continue;
        }
        paintRowSegment(painter, row, index, start, startColumn, length, y);
    }
}

// The screen lines of a wrapped row share one scan: a scan reaches as far ahead as the
// highlighter allows, and the lines after it reuse it while it covers their margins.
const std::vector<SyntaxSpan>& DiffCodeView::syntaxSpans(qsizetype index, QStringView text,
                                                         qsizetype from, qsizetype to) {
    const qsizetype margin = VisibleSyntaxHighlighter::scanMargin;
    // The scan must reach a margin beyond the segment on both sides, except where the text itself
    // ends.
    const bool covered = m_spans.row == index &&
                         m_spans.from <= std::max<qsizetype>(0, from - margin) &&
                         std::min(text.size(), to + margin) <= m_spans.to;
    if (!covered) {
        // Unwrapped, a row shows one stretch only: nothing after it is worth scanning.
        const qsizetype reach =
            laidOutWrapped()
                ? std::max(to, from + VisibleSyntaxHighlighter::maximumScannedUnits - 2 * margin)
                : to;
        m_spans.row = index;
        m_spans.from = std::clamp<qsizetype>(from - margin, 0, text.size());
        m_spans.to = std::min(std::clamp<qsizetype>(reach + margin, m_spans.from, text.size()),
                              m_spans.from + VisibleSyntaxHighlighter::maximumScannedUnits);
        m_spans.spans = VisibleSyntaxHighlighter::spans(text, from, reach);
    }
    return m_spans.spans;
}

// The layers are painted in order, later ones covering earlier ones: row colour, emphasis, search
// matches, selection, outline and finally the text.
void DiffCodeView::paintRowSegment(QPainter& painter, const DiffProjectionRow& row, qsizetype index,
                                   qsizetype start, qsizetype startColumn, qsizetype length,
                                   int y) {
    const TextRange range = row.range();
    const QStringView text =
        QStringView(m_projection->text()).mid(range.location, range.length - 1);
    const auto colors = DiffColors::forRow(row, palette());
    const QRect band(0, y, viewport()->width(), m_lineHeight);
    const bool emphasized = m_emphasizedRow == index;
    painter.fillRect(band, colors.background);
    if (emphasized) {
        painter.fillRect(band, DiffColors::selectedHunk(palette()));
    }
    const int left = textLeft();
    // Columns count from the segment's first character, which the caller placed; tabs reach
    // their stops from there.
    const auto columnX = [&](qsizetype offsetInRow) {
        // An offset past the text adds one cell for each unit, so a selected closing unit shows as
        // a blank cell: in a text of 5 plain characters, offset 6 lies at column 6.
        const qsizetype column = offsetInRow <= start
                                     ? startColumn - (start - offsetInRow)
                                     : row_layout::columnAt(text, start, startColumn, offsetInRow) +
                                           std::max<qsizetype>(0, offsetInRow - text.size());
        return left + static_cast<int>(std::lround(column * m_charWidth));
    };
    const auto fillSpan = [&](qsizetype from, qsizetype to, const QColor& color) {
        from = std::max(from, start);
        // One unit more than the segment, so that a selection including the row's closing unit is
        // visible after the text, and on an empty row at all.
        to = std::min(to, start + length + 1);
        if (to > from) {
            painter.fillRect(QRect(columnX(from), y, columnX(to) - columnX(from), m_lineHeight),
                             color);
        }
    };
    // Search matches of this row.
    if (!m_matches.empty()) {
        const auto first =
            std::partition_point(m_matches.begin(), m_matches.end(),
                                 [&](const auto& match) { return match.end() <= range.location; });
        for (auto match = first; match != m_matches.end() && match->location < range.end();
             ++match) {
            // m_currentMatch counts over the whole list, so the position is measured from its
            // beginning and not from this row's first match.
            const bool current = (match - m_matches.begin()) == m_currentMatch;
            fillSpan(match->location - range.location, match->end() - range.location,
                     current ? DiffColors::currentMatch() : DiffColors::otherMatch());
        }
    }
    const TextRange selected = selectedRange();
    if (selected.length > 0 && selected.location < range.end() && range.location < selected.end()) {
        fillSpan(selected.location - range.location, selected.end() - range.location,
                 DiffColors::textSelection(palette()));
    }
    if (row.source() && m_selectedSources.contains(*row.source()) &&
        (row.kind() == DiffLineKind::addition || row.kind() == DiffLineKind::deletion)) {
        painter.save();
        painter.setPen(QPen(DiffColors::selectedLineOutline(palette()), 1));
        // The half pixels centre the one-pixel pen on whole pixels and keep the outline inside the
        // band.
        painter.drawRect(QRectF(band).adjusted(1.5, 0.5, -1.5, -0.5));
        painter.restore();
    }
    // A row without text ends here, after its background, selection and outline have been drawn.
    if (length <= 0) {
        return;
    }
    // Colour of each character shown: the row's, then the syntax rules in order.
    std::vector<QColor> colours(static_cast<std::size_t>(length), colors.foreground);
    if (m_highlights && row.isLineRow()) {
        for (const SyntaxSpan& span : syntaxSpans(index, text, start, start + length)) {
            // A scan reaches beyond the segment, so spans are cut to it before they index the
            // colours, which start at the segment's first character.
            const qsizetype from = std::max(span.location, start);
            const qsizetype to = std::min(span.location + span.length, start + length);
            const QColor colour = DiffColors::forToken(span.token, palette());
            for (qsizetype at = from; at < to; ++at) {
                colours[static_cast<std::size_t>(at - start)] = colour;
            }
        }
    }
    painter.setFont(emphasized ? m_boldFont : m_font);
    const int baseline = y + QFontMetrics(painter.font()).ascent();
    QString run;
    for (qsizetype at = 0; at < length;) {
        qsizetype end = at + 1;
        // Neighbours of equal colour are drawn together, which keeps the number of drawing calls
        // low.
        while (end < length &&
               colours[static_cast<std::size_t>(end)] == colours[static_cast<std::size_t>(at)]) {
            ++end;
        }
        run = text.mid(start + at, end - at).toString();
        painter.setPen(colours[static_cast<std::size_t>(at)]);
        // A tab is drawn as the blank stretch to its stop: the text after it starts at the
        // stop; other control characters keep one cell as a blank.
        qsizetype pieceStart = 0;
        // Runs one step past the end so that the last piece is drawn as if a tab followed. For
        // "ab", a tab and "c", the tab draws "ab" and the extra step draws "c", each at its own
        // column.
        for (qsizetype piece = 0; piece <= run.size(); ++piece) {
            if (piece < run.size() && run[piece] != u'\t') {
                if (run[piece].unicode() < 0x20) {
                    run[piece] = u' ';
                }
                continue;
            }
            if (piece > pieceStart) {
                painter.drawText(QPointF(columnX(start + at + pieceStart), baseline),
                                 run.mid(pieceStart, piece - pieceStart));
            }
            pieceStart = piece + 1;
        }
        at = end;
    }
}

// Pointer and keys of the text.

void DiffCodeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A click in the text begins a character selection and forgets the row anchors; a following
    // Down key then starts again from the first line row.
    m_logicalAnchor.reset();
    m_logicalEnd.reset();
    const qsizetype position = positionAt(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier) {
        // With Shift the old anchor is kept, so the selection stretches or shrinks to the clicked
        // position.
        setSelectionInternal(m_selectionAnchor, position);
    } else {
        setSelectionInternal(position, position);
    }
    m_dragging = true;
    emitEdited();
}

void DiffCodeView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint point = event->position().toPoint();
    // Scrolls one line for each move outside the viewport, before the position is computed, so the
    // selection takes in the line just uncovered.
    if (point.y() < 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    } else if (point.y() > viewport()->height()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    }
    setSelectionInternal(m_selectionAnchor, positionAt(point));
    emitEdited();
}

void DiffCodeView::moveLineSelection(int step, bool extending) {
    const auto& rows = m_projection->rows();
    const auto count = static_cast<qsizetype>(rows.size());
    if (count == 0) {
        return;
    }
    // Goes on from the moving end of the row selection; without one, Down starts at the first row
    // and Up at the last.
    qsizetype target = m_logicalEnd ? *m_logicalEnd + step : (step > 0 ? 0 : count - 1);
    // Steps over rows that are not lines: with the end on row 2 and a heading in row 3, Down goes
    // to row 4. If no line row follows in that direction, the selection stays as it is.
    while (target >= 0 && target < count && !rows[static_cast<std::size_t>(target)].isLineRow()) {
        target += step;
    }
    if (target < 0 || target >= count) {
        return;
    }
    selectLogicalRow(target, extending);
}

void DiffCodeView::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->matches(QKeySequence::Copy)) {
        copySelection(DiffCopySide::all);
    } else if (event->key() == Qt::Key_Escape) {
        // Up and Down with Alt are not taken here and go to the base class like other keys, whose
        // events are not accepted by this function.
        clearLineSelection();
    } else if (event->key() == Qt::Key_Down && !(event->modifiers() & Qt::AltModifier)) {
        moveLineSelection(1, shift);
    } else if (event->key() == Qt::Key_Up && !(event->modifiers() & Qt::AltModifier)) {
        moveLineSelection(-1, shift);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The gutter.

DiffLineNumberGutter::DiffLineNumberGutter(DiffCodeView& view) : QWidget(&view), m_view(view) {
    setFocusPolicy(Qt::ClickFocus);
    // Focus given to the gutter goes to the view, so the keyboard acts on the same selection
    // whichever of the two was clicked.
    setFocusProxy(&view);
    setAccessibleName(LocalizedText::diffLineGutter());
    setCursor(Qt::ArrowCursor);
}

QString DiffLineNumberGutter::accessibleValue() const {
    std::vector<const DiffProjectionRow*> kept;
    for (const DiffProjectionRow& row :
         m_view.projection().rowsIntersecting(m_view.selectedRange())) {
        if (row.isLineRow()) {
            kept.push_back(&row);
        }
    }
    if (kept.empty()) {
        return LocalizedText::diffLineGutter();
    }
    const auto describe = [](const DiffProjectionRow& row) {
        // A row without an old number exists only on the new side and the reverse; a row with both
        // belongs to neither side in particular.
        const QString side = !row.oldNumber()   ? LocalizedText::diffCopyNewCode()
                             : !row.newNumber() ? LocalizedText::diffCopyOldCode()
                                                : LocalizedText::diffTitle();
        const std::uint64_t number = row.oldNumber().value_or(row.newNumber().value_or(0));
        const QString kind = row.kind() == DiffLineKind::deletion   ? LocalizedText::changeDeleted()
                             : row.kind() == DiffLineKind::addition ? LocalizedText::changeAdded()
                                                                    : LocalizedText::diffTitle();
        return side + QStringLiteral(" · ") + QString::number(number) + QStringLiteral(" · ") +
               kind;
    };
    QString value = LocalizedText::diffSelectedLines(static_cast<std::int64_t>(kept.size())) +
                    QStringLiteral(" · ") + describe(*kept.front());
    // The last row is added only when it differs from the first, so one selected line is not
    // described twice.
    if (kept.size() > 1) {
        value += QStringLiteral(" → ") + describe(*kept.back());
    }
    return value;
}

void DiffLineNumberGutter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(width() - 1, 0, width() - 1, height());
    const auto [first, last] = m_view.visibleRows();
    if (first < 0) {
        return;
    }
    painter.setFont(m_view.m_font);
    const auto& rows = m_view.projection().rows();
    const QFontMetrics metrics(m_view.m_font);
    const int numberWidth = m_view.m_numberWidth;
    for (qsizetype index = first; index <= last; ++index) {
        const DiffProjectionRow& row = rows[static_cast<std::size_t>(index)];
        const QRect rowRect = m_view.rowRect(index);
        // Just the first screen line of the row: a wrapped row shows its number, marker and
        // shading once, at its top.
        const QRect lineRect(0, rowRect.top(), width() - 1, m_view.m_lineHeight);
        if (row.source() && m_view.m_selectedSources.contains(*row.source())) {
            painter.fillRect(lineRect, DiffColors::textSelection(palette()));
        }
        painter.setPen(palette().color(QPalette::PlaceholderText));
        const auto drawNumber = [&](std::optional<std::uint64_t> number, int x) {
            if (number) {
                painter.drawText(QRect(x, lineRect.top(), numberWidth, lineRect.height()),
                                 Qt::AlignRight | Qt::AlignVCenter, QString::number(*number));
            }
        };
        if (m_view.m_showsBothSides) {
            drawNumber(row.oldNumber(), 2);
            drawNumber(row.newNumber(), 3 + numberWidth);
        } else {
            // With a single column the old number is preferred, so an unchanged row shows that one
            // and an added row its new number.
            drawNumber(row.oldNumber() ? row.oldNumber() : row.newNumber(), 2);
        }
        const QString marker = row.kind() == DiffLineKind::addition   ? u"+"_qs
                               : row.kind() == DiffLineKind::deletion ? u"-"_qs
                                                                      : QString();
        if (!marker.isEmpty()) {
            painter.setPen(DiffColors::forRow(row, palette()).foreground);
            painter.drawText(QRect(width() - 14, lineRect.top(), 12, lineRect.height()),
                             Qt::AlignCenter, marker);
        }
    }
}

void DiffLineNumberGutter::handlePointer(QPoint point, bool extending, bool dragging) {
    if (dragging) {
        // A drag above or below the gutter keeps selecting the row at its edge.
        point.setY(std::clamp(point.y(), 0, std::max(0, height() - 1)));
    }
    // Only the height counts: a gutter click chooses the row wherever it falls across the width.
    const qsizetype row = m_view.lineRowAt(QPoint(0, point.y()));
    if (row >= 0) {
        m_view.selectLogicalRow(row, extending);
    } else if (!dragging) {
        m_view.clearLineSelection();
    }
    update();
}

void DiffLineNumberGutter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_view.setFocus(Qt::MouseFocusReason);
    const bool extending = event->modifiers() & Qt::ShiftModifier;
    const qsizetype row = m_view.lineRowAt(QPoint(0, event->position().toPoint().y()));
    m_unselectRow = -1;
    // A press on the only selected row may be a click to unselect it or the start of a drag from
    // it. The row is noted, and the release or the first move off it decides.
    if (!extending && row >= 0 && m_view.logicalAnchor() == row && m_view.logicalEnd() == row) {
        m_unselectRow = row;
        return;
    }
    handlePointer(event->position().toPoint(), extending, false);
}

void DiffLineNumberGutter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The note is taken and cleared in one step, so a release after a drag, which has already
    // cleared it, leaves the selection alone.
    if (std::exchange(m_unselectRow, -1) >= 0) {
        m_view.clearLineSelection();
        update();
    }
}

void DiffLineNumberGutter::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    QScrollBar* bar = m_view.verticalScrollBar();
    const int y = event->position().toPoint().y();
    if (y < 0) {
        bar->setValue(bar->value() - 1);
    } else if (y > height()) {
        bar->setValue(bar->value() + 1);
    }
    const int clamped = std::clamp(y, 0, std::max(0, height() - 1));
    if (m_unselectRow >= 0 && m_view.lineRowAt(QPoint(0, clamped)) == m_unselectRow) {
        return;  // still a click on the selected row
    }
    // The pointer has left the row, so this is a drag. The anchor is still set from the earlier
    // selection, and the call below extends from it.
    m_unselectRow = -1;
    handlePointer(event->position().toPoint(), true, true);
}

void DiffLineNumberGutter::keyPressEvent(QKeyEvent* event) {
    // Keys that reach the gutter directly are passed on, so the view's key handling stays the only
    // one.
    QCoreApplication::sendEvent(&m_view, event);
}

void DiffLineNumberGutter::contextMenuEvent(QContextMenuEvent* event) {
    const qsizetype row = m_view.lineRowAt(QPoint(0, event->pos().y()));
    if (row < 0) {
        m_view.clearLineSelection();
    } else {
        const TextRange range = m_view.projection().rows()[static_cast<std::size_t>(row)].range();
        const TextRange selected = m_view.selectedRange();
        // The view's own rule for a context menu: a row within the selection keeps it, and another
        // row replaces it.
        if (!(selected.length > 0 && range.location < selected.end() &&
              selected.location < range.end())) {
            m_view.selectLogicalRow(row, false);
        }
    }
    QMenu* menu = m_view.lineActionsMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace corvane::views
