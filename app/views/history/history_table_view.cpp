/*
 * Shows commits as rows of one height, paints their graph and description cells by hand, and
 * reports selection, menu actions, merge toggles and the need for more rows through the callbacks
 * of its input. Control enters at setInput, which keeps the input, brings the model's rows to the
 * given list, applies the selection and asks for more rows near the end. Rows are appended or
 * replaced at once where possible; otherwise a worker compares copies and showComparedRows
 * finishes the work. Until then m_comparing holds back row changes and the selection.
 * m_applyingSelection marks selection changes made by the code, which are not reported.
 */
#include "views/history/history_table_view.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "client/performance_interval.h"
#include "platform/icons.h"
#include "store/store_text.h"
#include "text/localized_text.h"
#include "views/history/history_commit_actions.h"
#include "views/history/history_graph_colors.h"
#include "views/kit/bounded_text.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using bindings::CommitSummary;
using bindings::HistoryCollapseState;

namespace {

// States other than expanded and collapsed fall to the warning triangle. paintGraph rules out
// notCollapsible before it calls, so the triangle marks a row that has a disclosure but cannot be
// toggled.
QString disclosureSymbol(HistoryCollapseState state) {
    switch (state) {
        case HistoryCollapseState::expanded:
            return QStringLiteral("chevron.down");
        case HistoryCollapseState::collapsed:
            return QStringLiteral("chevron.right");
        default:
            return QStringLiteral("exclamationmark.triangle");
    }
}

// paintGraph greys the icon by this test and editorEvent toggles by it, so what looks enabled is
// what reacts to a click.
bool canToggle(const CommitSummary& commit, bool collapseEnabled) {
    return collapseEnabled && (commit.collapseState == HistoryCollapseState::expanded ||
                               commit.collapseState == HistoryCollapseState::collapsed);
}

// Kept free of lanes at the right of the graph cell: the 16 of the button and the 2 that
// disclosureRect leaves beside it.
constexpr int disclosureWidth = 18;

QFont withWeight(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

}  // namespace

// Spreads the lanes between margins of 8, at most 12 apart. In a width of 66, three lanes would be
// 25 apart and are held to 12, so they stand at 8, 20 and 32; eleven lanes are 5 apart and the
// last stands at 58.
double historyLaneX(std::uint32_t lane, double width, std::uint32_t laneCount) {
    // With a count of zero the unsigned lanes - 1 below would wrap round to a huge number.
    const std::uint32_t lanes = std::max<std::uint32_t>(laneCount, 1);
    double spacing = lanes - 1 > 1 ? (width - 16) / (lanes - 1) : width - 16;
    spacing = std::min(spacing, 12.0);
    return spacing * lane + 8;
}

HistoryTableDelegate::HistoryTableDelegate(HistoryTableModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

// Gives nothing for an index of another model or a row past the end, so paint and editorEvent need
// no range checks of their own.
std::optional<CommitSummary> HistoryTableDelegate::commitAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != &m_model || index.row() >= m_model.rowCount()) {
        return std::nullopt;
    }
    return m_model.rowAt(index.row()).summary();
}

// Serves both the painting and the hit test, which keeps the clickable area on the icon.
// QRect::right() is the last column inside the rectangle, hence the + 1: in a cell 84 wide and 30
// high at the origin the button starts at x 66, y 7 and leaves columns 82 and 83 free.
QRect HistoryTableDelegate::disclosureRect(const QRect& cell) {
    return QRect(cell.right() - 2 - 16 + 1, cell.top() + (cell.height() - 16) / 2, 16, 16);
}

// Both branches let the style draw the background first and then put the content over it. Text
// columns, and cells without a commit, are finished in the first branch; graph and description
// cells go on to their own painters.
void HistoryTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const HistoryTableModel::Column kind = m_model.kindOf(index.column());
    const std::optional<CommitSummary> commit = commitAt(index);
    if (!commit ||
        (kind != HistoryTableModel::graphColumn && kind != HistoryTableModel::descriptionColumn)) {
        // The selection fills the whole cell, the text keeps its margins.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // The text is taken out of the option so that the style draws just what lies behind it;
        // left in, it would appear twice, once without the margins used below.
        const QString text = std::exchange(background.text, QString());
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        const QRect rect = option.rect.adjusted(6, 0, -6, 0);
        const QFont& font = columnFont(kind, option.font);
        QColor color = option.palette.color(QPalette::Text);
        // The selection's colour comes before the paler one of the date column, which is meant for
        // the normal background.
        if (option.state & QStyle::State_Selected) {
            color = option.palette.color(QPalette::HighlightedText);
        } else if (kind == HistoryTableModel::dateColumn) {
            color = colorFor(ColorRole::secondary, option.palette);
        }
        painter->save();
        painter->setFont(font);
        painter->setPen(color);
        const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
        painter->drawText(rect, Qt::AlignVCenter | Qt::AlignLeft, elided);
        painter->restore();
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    painter->save();
    // Edges run to the cell's borders with a pen 2 wide and round caps, which reach past them. The
    // clip keeps them out of the neighbouring cells, and the restore below lifts it again.
    painter->setClipRect(option.rect);
    if (kind == HistoryTableModel::graphColumn) {
        paintGraph(*painter, option, *commit);
    } else {
        paintDescription(*painter, option, *commit);
    }
    painter->restore();
}

// Rebuilds both fonts when the base font differs from the last one seen. The result refers to a
// member that a later call with another base overwrites, so use it before calling again, as paint
// does.
const QFont& HistoryTableDelegate::columnFont(HistoryTableModel::Column kind,
                                              const QFont& base) const {
    if (!m_fontsBase || *m_fontsBase != base) {
        m_fontsBase = base;
        m_commitFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        m_commitFont.setPixelSize(pointSize(TextStyle::small));
        m_textFont = textFont(TextStyle::small, base);
    }
    return kind == HistoryTableModel::commitColumn ? m_commitFont : m_textFont;
}

// Paints the edges, then the node over them, then the disclosure. The lane positions come from the
// lane count of the whole model, not of this commit, so a lane has the same x in each row and the
// lines join from row to row.
void HistoryTableDelegate::paintGraph(QPainter& painter, const QStyleOptionViewItem& option,
                                      const CommitSummary& commit) const {
    const bool dark = isDarkPalette(option.palette);
    const QRectF cell = option.rect;
    const double width = cell.width() - disclosureWidth;
    const std::uint32_t lanes = m_model.laneCount();
    const double top = cell.top();
    const double bottom = cell.bottom() + 1;
    const double middle = cell.center().y() + 0.5;
    // A quarter of the cell's height, at most 6. In a cell 30 high a quarter is 7.5, so 6 is used,
    // and with its middle at 15.5 an edge slants between 9.5 and 21.5.
    const double bend = std::min(cell.height() * 0.25, 6.0);
    auto x = [&](std::uint32_t lane) { return cell.left() + historyLaneX(lane, width, lanes); };
    painter.setRenderHint(QPainter::Antialiasing);
    for (const bindings::HistoryGraphEdge& edge : commit.graphEdges) {
        // An end without a lane of its own lies at the commit's node, in the middle of the cell;
        // an end with a lane lies on the top or bottom border.
        const QPointF start(x(edge.topLane.value_or(commit.graphLane)),
                            edge.topLane ? top : middle);
        const QPointF end(x(edge.bottomLane.value_or(commit.graphLane)),
                          edge.bottomLane ? bottom : middle);
        QPainterPath path(start);
        // An edge that changes lanes stays vertical near the borders and slants around the middle,
        // so it meets its continuation in the next row without a kink. One from the top to the
        // node slants at its end, one from the node to the bottom at its start, and one passing
        // through slants between two verticals.
        if (start.x() != end.x()) {
            const bool startsOff = start.y() != middle;
            const bool endsOff = end.y() != middle;
            if (startsOff && endsOff) {
                path.lineTo(start.x(), middle - bend);
                path.lineTo(end.x(), middle + bend);
            } else if (startsOff) {
                path.lineTo(start.x(), middle - bend);
            } else if (endsOff) {
                path.lineTo(end.x(), middle + bend);
            }
        }
        path.lineTo(end);
        painter.setPen(
            QPen(laneColor(edge.color, dark), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    // Drawn after the edges so that it covers the point where they meet at the node; the rim in
    // the background colour sets the node off from lines passing close by.
    painter.setPen(QPen(colorFor(ColorRole::controlBackground, option.palette), 1));
    painter.setBrush(laneColor(commit.graphColor, dark));
    painter.drawEllipse(QRectF(x(commit.graphLane) - 4, middle - 4, 8, 8));

    if (commit.collapseState != HistoryCollapseState::notCollapsible) {
        const bool enabled = canToggle(commit, m_model.isCollapseEnabled());
        const QIcon icon = platform::symbolIcon(disclosureSymbol(commit.collapseState));
        icon.paint(&painter, disclosureRect(option.rect), Qt::AlignCenter,
                   enabled ? QIcon::Normal : QIcon::Disabled);
    }
}

// Lays the badges out from the left, moving left past each one, and gives the subject what remains
// of the cell.
void HistoryTableDelegate::paintDescription(QPainter& painter, const QStyleOptionViewItem& option,
                                            const CommitSummary& commit) const {
    const bool dark = isDarkPalette(option.palette);
    const bool selected = option.state & QStyle::State_Selected;
    const QRect area = option.rect.adjusted(6, 0, -6, 0);
    int left = area.left();
    const QFont badgeFont = withWeight(textFont(TextStyle::caption, option.font), QFont::Medium);
    const QFontMetricsF badgeMetrics(badgeFont);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<DecorationBadge> badges = shownDecorationBadges(commit.decorations);
    for (const DecorationBadge& badge : badges) {
        // Rounded up: a width rounded down is a fraction short of the text, which then elides.
        const int textWidth =
            static_cast<int>(std::ceil(badgeMetrics.horizontalAdvance(badge.text)));
        // Badges give way to the subject only when the cell cannot hold them.
        const int badgeWidth = std::min(textWidth + 12, std::max(area.right() - left, 0));
        // A badge too narrow for even an ellipsis would be a coloured chip that says nothing.
        const QString shown =
            badgeWidth > 12 ? badgeMetrics.elidedText(badge.text, Qt::ElideRight, badgeWidth - 12)
                            : QString();
        // The first badge without room ends the row of badges: later ones are left out too, even a
        // shorter one, so the badges shown are the first of the list without gaps.
        if (shown.isEmpty()) {
            break;
        }
        const QRectF rect(left, area.center().y() - 8.5, badgeWidth, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(badgeColor(badge.kind, dark));
        painter.drawRoundedRect(rect, 4, 4);
        painter.setPen(badgeTextColor(dark));
        painter.setFont(badgeFont);
        painter.drawText(rect.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
        // A text 40 wide gets a badge of 52, with 6 on each side, and the next badge starts 56
        // further right.
        left += badgeWidth + 4;
    }
    // Counts the badges the commit has to show, including those the loop left out for want of
    // room.
    client::performanceEvent("history_decoration_badges", static_cast<std::int64_t>(badges.size()));
    if (!badges.empty()) {
        left += 4;  // 8 between the badges and the subject
    }
    const QFont subjectFont = withWeight(textFont(TextStyle::row, option.font), QFont::Medium);
    painter.setFont(subjectFont);
    painter.setPen(selected ? option.palette.color(QPalette::HighlightedText)
                            : option.palette.color(QPalette::Text));
    // Badges that fill the cell leave left beyond its right margin; the lower limit of 0 keeps the
    // width from turning negative.
    const QRect subjectRect(left, area.top(), std::max(area.right() - left, 0), area.height());
    // The subject is bounded before it is made visible and elided, so a very long one does not
    // have to be measured whole at each paint.
    painter.drawText(
        subjectRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(subjectFont)
            .elidedText(text::visibleName(boundedText(commit.subject, rowSubjectBytes)),
                        Qt::ElideRight, subjectRect.width()));
}

// Takes the left button's events on the disclosure. A press or double-click there is reported as
// handled without effect and the release toggles, so a click toggles once. A double-click brings
// two releases and so toggles twice. A disclosure that cannot be toggled swallows its clicks as
// well.
bool HistoryTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (m_model.kindOf(index.column()) == HistoryTableModel::graphColumn &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick)) {
        // The three types tested above are all delivered as QMouseEvent, which is what makes this
        // cast valid.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const std::optional<CommitSummary> commit = commitAt(index);
        if (commit && mouse->button() == Qt::LeftButton &&
            commit->collapseState != HistoryCollapseState::notCollapsible &&
            disclosureRect(option.rect).contains(mouse->position().toPoint())) {
            if (event->type() == QEvent::MouseButtonRelease &&
                canToggle(*commit, m_model.isCollapseEnabled()) && onToggleCollapse) {
                onToggleCollapse(*commit);
            }
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Makes the model before the delegate, which keeps a reference to it, and connects the watcher
// before a future is set, so that no finished signal is missed.
HistoryTableView::HistoryTableView(QWidget* parent) : QTableView(parent) {
    m_model = new HistoryTableModel(this);
    m_comparison = new QFutureWatcher<HistoryTableModel::Snapshot>(this);
    connect(m_comparison, &QFutureWatcher<HistoryTableModel::Snapshot>::finished, this,
            &HistoryTableView::showComparedRows);
    m_delegate = new HistoryTableDelegate(*m_model, this);
    // Looks the callback up in m_input at the click, so a later setInput takes effect without
    // connecting the delegate again.
    m_delegate->onToggleCollapse = [this](const CommitSummary& commit) {
        if (m_input.onToggleCollapse) {
            m_input.onToggleCollapse(commit);
        }
    };
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Commits are chosen as rows: Tab goes on to the page's other controls.
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    // Scrolling by pixels makes verticalOffset() a distance in pixels. changeRowsKeepingTheTopRow
    // and loadMoreIfNeeded set it against multiples of rowHeight and would go wrong with scrolling
    // by rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The same fixed height for the rows is what lets the scroll arithmetic take row * rowHeight
    // as a row's position.
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(64);
    setAccessibleName(text::LocalizedText::sidebarHistory());
    // setModel above installs a new selection model, so this connection has to follow it; made
    // earlier, it would watch the one that was replaced.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChangedByUser(); });
    // After a reset the description may stand at another column number, so the stretching column
    // is chosen again.
    connect(m_model, &QAbstractItemModel::modelReset, this, &HistoryTableView::applyColumns);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                const HistoryTableModel::Column kind = m_model->kindOf(column);
                // Records the widths the user drags. Widths set by fitColumns are left out, as is
                // the description, which stretches to the room it is given.
                if (!m_fittingColumns && kind != HistoryTableModel::descriptionColumn) {
                    m_columnWidths[kind] = width;
                }
            });
    applyColumns();
}

void HistoryTableView::applyColumns() {
    horizontalHeader()->setSectionResizeMode(m_model->column(HistoryTableModel::descriptionColumn),
                                             QHeaderView::Stretch);
    fitColumns();
}

// Finds how much of the way from minimum to wanted width the room allows and gives the columns
// that same share. At a share of one half, a column wanted at 84 with a minimum of 64 becomes 74.
void HistoryTableView::fitColumns() {
    constexpr int minimumWidths[] = {64, 140, 72, 90, 100};
    int wanted = 0;
    int least = 0;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const HistoryTableModel::Column kind = m_model->kindOf(column);
        if (kind != HistoryTableModel::descriptionColumn) {
            wanted += m_columnWidths[kind];
            least += minimumWidths[kind];
        }
    }
    const int room = viewport()->width() - minimumWidths[HistoryTableModel::descriptionColumn];
    // The division is reached just when least < room < wanted, so it is not by zero and the share
    // stays between 0 and 1. That holds even where the user has dragged columns below their
    // minimums and wanted is the smaller sum.
    const double share = room >= wanted  ? 1.0
                         : room <= least ? 0.0
                                         : double(room - least) / double(wanted - least);
    // setColumnWidth makes the header emit sectionResized. Without this mark the narrowed widths
    // would be stored as the user's, and the columns would not widen again with the window.
    const bool previous = std::exchange(m_fittingColumns, true);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const HistoryTableModel::Column kind = m_model->kindOf(column);
        if (kind != HistoryTableModel::descriptionColumn) {
            // A column the user has made narrower than its minimum keeps that width: at 70 with a
            // minimum of 90 the floor is 70, and fitting leaves it alone.
            const int floor = std::min(minimumWidths[kind], m_columnWidths[kind]);
            setColumnWidth(column, floor + int((m_columnWidths[kind] - floor) * share));
        }
    }
    m_fittingColumns = previous;
}

// Takes a whole new input and can be called while a comparison runs. The columns and the collapse
// setting follow at once, whereas the rows may follow later.
void HistoryTableView::setInput(Input input) {
    // The list is kept as a pointer and read again by showComparedRows, so it has to outlive this
    // call, until another input takes its place.
    m_input = std::move(input);
    if (m_model->showsGraph() != m_input.showsGraph) {
        m_model->setShowsGraph(m_input.showsGraph);
    }
    m_model->setCollapseEnabled(m_input.isCollapseEnabled);
    // During a comparison the new input just waits in m_input; showComparedRows calls
    // showInputRows again and picks it up.
    if (!m_comparing) {
        showInputRows();
    }
    // While a new list is compared the rows shown keep their selection; it follows the input
    // once the new rows are shown.
    if (!m_comparing) {
        applySelection();
    }
    loadMoreIfNeeded();
}

// Chooses the cheapest way to the new list: nothing for a revision already shown, appending for a
// longer list of the same epoch, replacing when either list is empty, and a comparison on a worker
// for the rest.
void HistoryTableView::showInputRows() {
    const store::HistoryCommitList* next = m_input.commits;
    // m_contentRevision starts at -1, so a first input of revision 0 counts as new.
    if (!next || m_input.contentRevision == m_contentRevision) {
        return;
    }
    const store::HistoryCommitList& shown = m_model->commits();
    // Testing the last shown row stands for testing them all. With 200 rows shown and 400 given,
    // row 199 of both must be the same commit. The size tests come first because they make both
    // accesses valid.
    if (m_input.epoch == m_epoch && !shown.empty() && next->size() > shown.size() &&
        (*next)[shown.size() - 1].oid == shown.back().oid) {
        // The same epoch only ever extends the list: the rows shown stay as they are, and
        // comparing them all again would cost every page appended more than the one before.
        const client::PerformanceInterval interval("table_snapshot",
                                                   static_cast<std::int64_t>(next->size()));
        // Appended rows come below those shown, so the scroll position needs no care here, but a
        // selection signal must still not pass for the user's.
        const bool previous = std::exchange(m_applyingSelection, true);
        m_model->appendRows(*next);
        m_contentRevision = m_input.contentRevision;
        m_applyingSelection = previous;
        return;
    }
    if (shown.empty() || next->empty()) {
        const client::PerformanceInterval interval("table_snapshot",
                                                   static_cast<std::int64_t>(next->size()));
        changeRowsKeepingTheTopRow([&] { m_model->replaceRows(*next); });
        m_contentRevision = m_input.contentRevision;
        m_epoch = m_input.epoch;
        return;
    }
    // Comparing long lists record by record takes longer than a frame: a worker does it, over
    // copies of the rows shown and of the new list, which share their rows and keep them.
    m_comparing = true;
    // m_input can be replaced while the worker runs. These members remember what it was given, so
    // that showComparedRows does not mark a newer revision as shown without its rows.
    m_comparedRevision = m_input.contentRevision;
    m_comparedEpoch = m_input.epoch;
    m_comparedShowsGraph = m_model->showsGraph();
    m_comparison->setFuture(
        QtConcurrent::run([shown = m_model->commits(), lanes = m_model->laneCount(), list = *next,
                           showsGraph = m_comparedShowsGraph]() mutable {
            HistoryTableModel::Snapshot snapshot =
                HistoryTableModel::compare(shown, lanes, list, showsGraph);
            // Where these are the last handles of the rows, the rows are freed here, off the
            // main thread.
            list = {};
            shown = {};
            return snapshot;
        }));
}

void HistoryTableView::showComparedRows() {
    // Moves the snapshot out of the future, which therefore holds no result afterwards.
    HistoryTableModel::Snapshot snapshot = m_comparison->future().takeResult();
    // Cleared before showInputRows below, which sets it again if the input has moved on and needs
    // another comparison.
    m_comparing = false;
    // A snapshot made for the other set of columns is dropped. m_contentRevision then keeps its
    // old value, so showInputRows still sees the input as new and starts over.
    if (m_comparedShowsGraph == m_model->showsGraph()) {
        const client::PerformanceInterval interval(
            "table_snapshot", static_cast<std::int64_t>(snapshot.commits ? snapshot.commits->size()
                                                                         : m_model->rowCount()));
        changeRowsKeepingTheTopRow([&] { m_model->applySnapshot(std::move(snapshot)); });
        m_contentRevision = m_comparedRevision;
        m_epoch = m_comparedEpoch;
    }
    // The input may have moved on while the worker compared.
    showInputRows();
    if (!m_comparing) {
        applySelection();
    }
    loadMoreIfNeeded();
}

void HistoryTableView::changeRowsKeepingTheTopRow(const std::function<void()>& change) {
    const bool previous = std::exchange(m_applyingSelection, true);
    // The first visible commit keeps its place on screen while rows come and go above it.
    std::optional<std::string> anchor;
    int anchorOffset = 0;
    // This is -1 when there is no row at the top, as in an empty table; then there is no place to
    // keep.
    const int topRow = rowAt(0);
    if (topRow >= 0) {
        // The id is copied because change() may free the row it comes from.
        anchor = m_model->commits()[static_cast<std::size_t>(topRow)].oid;
        // Scrolled to 310, the top row is row 10 with an offset of 10. If 20 commits arrive above
        // it, it becomes row 30 and the bar is set to 910, which shows it at the same height.
        anchorOffset = verticalOffset() - topRow * rowHeight;
    }
    change();
    if (anchor) {
        const int row = m_model->rowOf(*anchor);
        if (row >= 0) {
            // The scroll range follows the new row count only once laid out.
            updateGeometries();
            verticalScrollBar()->setValue(row * rowHeight + anchorOffset);
        }
    }
    m_applyingSelection = previous;
}

// Brings the table's selection to the input's commit without reporting it. If that commit is not
// among the rows the selection is cleared, but onSelect is not called, so the owner's choice
// stands and is applied again with a later input.
void HistoryTableView::applySelection() {
    const bool previous = std::exchange(m_applyingSelection, true);
    // The selection given to the table never scrolls it: after a refresh the rows the user
    // scrolled to stay in view, wherever the selected commit went.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    const int row = m_input.selectedOID ? m_model->rowOf(m_input.selectedOID->toStdString()) : -1;
    if (row >= 0) {
        const QModelIndexList selected = selectionModel()->selectedRows();
        if (selected.size() != 1 || selected.front().row() != row) {
            selectionModel()->setCurrentIndex(
                m_model->index(row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    } else if (selectionModel()->hasSelection()) {
        selectionModel()->clearSelection();
    }
    setAutoScroll(scrolls);
    m_applyingSelection = previous;
}

std::optional<CommitSummary> HistoryTableView::selectedCommit() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty() || selected.front().row() >= m_model->rowCount()) {
        return std::nullopt;
    }
    return m_model->commits()[static_cast<std::size_t>(selected.front().row())];
}

void HistoryTableView::selectionChangedByUser() {
    // The mark tells the user's own changes from those made while rows or the selection are being
    // set; reporting the latter would send the owner's choice back to it.
    if (m_applyingSelection || !m_input.onSelect) {
        return;
    }
    m_input.onSelect(selectedCommit());
}

QMenu* HistoryTableView::menuForRow(int row) {
    if (!m_input.showsCommitActions || row < 0 || row >= m_model->rowCount()) {
        return nullptr;
    }
    // A copy, because onSelect below runs the owner's code, which may change the rows before the
    // menu is filled.
    const CommitSummary commit = m_model->commits()[static_cast<std::size_t>(row)];
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.size() != 1 || selected.front().row() != row) {
        // The selection signal is silenced and onSelect called directly, so the owner hears of the
        // chosen commit once, before the menu offers actions on it.
        const bool previous = std::exchange(m_applyingSelection, true);
        selectionModel()->setCurrentIndex(
            m_model->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_applyingSelection = previous;
        if (m_input.onSelect) {
            m_input.onSelect(commit);
        }
    }
    auto* menu = new QMenu(this);
    fillHistoryCommitMenu(*menu, commit, m_input.isMutating,
                          m_input.canInteractiveRebase && m_input.canInteractiveRebase(commit),
                          [this](store::HistoryCommitAction action, const CommitSummary& chosen) {
                              // Read when an action is chosen, so an input that arrives while the
                              // menu is open supplies the callback.
                              if (m_input.onCommitAction) {
                                  m_input.onCommitAction(action, chosen);
                              }
                          });
    return menu;
}

void HistoryTableView::contextMenuEvent(QContextMenuEvent* event) {
    const int row = rowAt(event->pos().y());
    QMenu* menu = row >= 0 ? menuForRow(row) : nullptr;
    if (!menu) {
        QTableView::contextMenuEvent(event);
        return;
    }
    // popup returns at once, so nothing here is left to delete the menu. Without this each right
    // click would leave one more menu as a child of the table.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool HistoryTableView::handleCollapseKey(bool collapse) {
    if (!m_input.showsGraph || !m_input.isCollapseEnabled) {
        return false;
    }
    const std::optional<CommitSummary> commit = selectedCommit();
    if (!commit) {
        return false;
    }
    // The state a row must have for the key to act: Left works on an expanded merge, Right on a
    // collapsed one. For other rows the result is false and keyPressEvent passes the key on to
    // QTableView.
    const HistoryCollapseState wanted =
        collapse ? HistoryCollapseState::expanded : HistoryCollapseState::collapsed;
    if (commit->collapseState != wanted) {
        return false;
    }
    if (m_input.onToggleCollapse) {
        m_input.onToggleCollapse(*commit);
    }
    return true;
}

void HistoryTableView::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) &&
        handleCollapseKey(event->key() == Qt::Key_Left)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void HistoryTableView::loadMoreIfNeeded() {
    if (m_model->rowCount() == 0 || !m_input.onLoadMore) {
        return;
    }
    const int total = m_model->rowCount() * rowHeight;
    // With 100 rows the content is 3000 high; in a viewport of 600 the request goes out from an
    // offset of 2220 on, when 180 or less remains. Rows that do not fill the viewport give a
    // negative number and ask at once. The test runs at each vertical scroll step, so onLoadMore
    // must bear repeated calls.
    const int remaining = total - (verticalOffset() + viewport()->height());
    if (remaining <= 6 * rowHeight) {
        m_input.onLoadMore();
    }
}

void HistoryTableView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0) {
        loadMoreIfNeeded();
    }
}

void HistoryTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The columns are fitted to the viewport's new width, and a taller viewport may have come
    // close enough to the last row to need more.
    fitColumns();
    loadMoreIfNeeded();
}

}  // namespace corvane::views
