/*
 * Holds the commits a table view shows and turns each new list into the row signals Qt views
 * expect. A list that may differ anywhere goes through compare() and then applySnapshot(), while a
 * list that just grows at its end goes through appendRows(). During a replacement m_commits
 * already holds the new list, and the gap fields hide the rows not yet announced; rowCount() and
 * rowAt() both allow for that. Without the graph, columns shift left by one, which column() and
 * kindOf() translate.
 */
#include "views/history/history_table_model.h"

#include <QDateTime>
#include <QLocale>
#include <QThreadPool>

#include <algorithm>

#include "store/store_text.h"
#include "text/clock_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/history/history_graph_colors.h"
#include "views/kit/bounded_text.h"
#include "views/kit/relative_date.h"

namespace corvane::views {

using bindings::HistoryCollapseState;
using text::LocalizedText;

QString historyDisclosureText(const bindings::CommitSummary& commit, bool collapseEnabled) {
    switch (commit.collapseState) {
        case HistoryCollapseState::notCollapsible:
            // Fewer than two parents also covers a root commit, which has none.
            return commit.parents.size() < 2 ? LocalizedText::actionCommit()
                                             : LocalizedText::historyMergeCommit();
        case HistoryCollapseState::expanded:
            // The flag matters in this state alone: a collapsed merge keeps its expand text even
            // while collapsing is unavailable.
            return collapseEnabled ? LocalizedText::historyCollapseMerge()
                                   : LocalizedText::historyCollapseFilterUnavailable();
        case HistoryCollapseState::collapsed:
            return LocalizedText::historyExpandMerge(commit.hiddenCommitCount);
        case HistoryCollapseState::blockedByReferences:
            return LocalizedText::historyCollapseBlockedReferences();
        case HistoryCollapseState::blockedByLimit:
            return LocalizedText::historyCollapseBlockedLimit();
    }
    return {};
}

// Joins the badge texts with two spaces; a commit without decorations gives an empty string.
QString historyBadgeLine(const bindings::CommitSummary& commit) {
    QStringList texts;
    for (const std::string& decoration : commit.decorations) {
        texts.append(decorationBadge(decoration).text);
    }
    return texts.join(QStringLiteral("  "));
}

HistoryTableModel::HistoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryTableModel::setShowsGraph(bool shows) {
    if (shows == m_showsGraph) {
        return;
    }
    // A full reset, because a column appears or goes and the numbers of the others shift. The flag
    // is set before the lanes are counted, since the count depends on it.
    beginResetModel();
    m_showsGraph = shows;
    m_laneCount = laneCountOf(m_commits, m_showsGraph);
    endResetModel();
}

void HistoryTableModel::setCollapseEnabled(bool enabled) {
    if (enabled == m_collapseEnabled) {
        return;
    }
    m_collapseEnabled = enabled;
    // Column 0 is the graph column only while the graph is shown. An empty model is skipped
    // because it has no valid index to send.
    if (m_showsGraph && !m_commits.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
    }
}

// Walks the whole list for the widest row. Without a graph or rows it returns 1.
std::uint32_t HistoryTableModel::laneCountOf(const store::HistoryCommitList& commits,
                                             bool showsGraph) {
    if (!showsGraph || commits.empty()) {
        return 1;
    }
    std::uint32_t most = 0;
    for (std::size_t row = 0; row < commits.size(); ++row) {
        most = std::max(most, commits.row(row).graphLaneCount());
    }
    return most;
}

// Finds the common rows at both ends by commit id. With A B C D shown and A X C D next, prefix is
// 1 and suffix is 2, so B goes and X comes at row 1.
HistoryTableModel::Snapshot HistoryTableModel::compare(const store::HistoryCommitList& shown,
                                                       std::uint32_t shownLanes,
                                                       const store::HistoryCommitList& next,
                                                       bool showsGraph) {
    Snapshot snapshot;
    snapshot.laneCount = laneCountOf(next, showsGraph);
    const std::size_t oldCount = shown.size();
    const std::size_t newCount = next.size();
    const std::size_t shorter = std::min(oldCount, newCount);
    std::size_t prefix = 0;
    while (prefix < shorter && shown.row(prefix).hasSameOid(next.row(prefix))) {
        ++prefix;
    }
    std::size_t suffix = 0;
    // The bound stops a row from counting in both ends: two equal lists of three give prefix 3 and
    // suffix 0, not 3 and 3.
    while (suffix < shorter - prefix &&
           shown.row(oldCount - 1 - suffix).hasSameOid(next.row(newCount - 1 - suffix))) {
        ++suffix;
    }
    snapshot.prefix = prefix;
    snapshot.suffix = suffix;
    // Rows that stay: a record that changed is drawn again.
    auto compareRow = [&](std::size_t oldRow, std::size_t newRow) {
        if (!(shown.row(oldRow) == next.row(newRow))) {
            const int row = static_cast<int>(newRow);
            // Just the first and last differing rows are kept, so the redrawn span may include
            // unchanged rows between them.
            snapshot.firstChanged = snapshot.firstChanged < 0 ? row : snapshot.firstChanged;
            snapshot.lastChanged = row;
        }
    };
    for (std::size_t row = 0; row < prefix; ++row) {
        compareRow(row, row);
    }
    for (std::size_t row = newCount - suffix; row < newCount; ++row) {
        // Maps a new row to its old place, counted from the end. With 5 old rows, 7 new ones and a
        // suffix of 2, new row 5 becomes 5 + 5 - 7 = 3. Adding before subtracting keeps the
        // unsigned value from wrapping.
        compareRow(row + oldCount - newCount, row);
    }
    // When nothing differs, commits stays empty, which is how applySnapshot() knows to do nothing.
    const bool same = prefix == oldCount && oldCount == newCount && snapshot.firstChanged < 0 &&
                      snapshot.laneCount == shownLanes;
    if (!same) {
        snapshot.commits = next;
        snapshot.rowByOID.extend(next);
    }
    return snapshot;
}

// Needs a snapshot compared against the rows shown now, as prefix and suffix are used as positions
// in m_commits. Removals are announced first, then insertions, then changed rows.
HistoryTableModel::Change HistoryTableModel::applySnapshot(Snapshot snapshot) {
    Change change;
    if (!snapshot.commits) {
        return change;
    }
    const std::size_t oldCount = m_commits.size();
    const std::size_t newCount = snapshot.commits->size();
    const std::size_t prefix = snapshot.prefix;
    const std::size_t suffix = snapshot.suffix;
    // Worked out before takeNewRows() overwrites m_laneCount.
    const bool lanesChanged = snapshot.laneCount != m_laneCount;
    auto previous = std::make_shared<store::HistoryCommitList>(m_commits);
    const auto takeNewRows = [&] {
        m_commits = std::move(*snapshot.commits);
        m_rowByOID = std::move(snapshot.rowByOID);
        m_laneCount = snapshot.laneCount;
        // Until they are inserted, the rows between the common ends are not shown.
        m_gapAt = prefix;
        m_gapLength = newCount - suffix - prefix;
    };

    // Going from A B C D to A X C D, 4 - 2 = 2 exceeds the prefix of 1, so one row is removed at
    // row 1.
    if (oldCount - suffix > prefix) {
        change.removedFirst = static_cast<int>(prefix);
        change.removed = static_cast<int>(oldCount - suffix - prefix);
        beginRemoveRows({}, change.removedFirst, change.removedFirst + change.removed - 1);
        // The swap happens between the begin and end calls, as Qt requires. In that example the
        // new list has 4 rows and a gap of 1, so rowCount() gives 3, the old count less the
        // removed row.
        takeNewRows();
        endRemoveRows();
    } else {
        // No signal is needed here: with the gap hidden, the row count and the commits shown stay
        // the same.
        takeNewRows();
    }
    if (m_gapLength > 0) {
        change.insertedFirst = static_cast<int>(prefix);
        change.inserted = static_cast<int>(m_gapLength);
        beginInsertRows({}, change.insertedFirst, change.insertedFirst + change.inserted - 1);
        // Closing the gap is what makes the new rows appear, so it must lie between the two insert
        // calls.
        m_gapLength = 0;
        endInsertRows();
    }
    const int lastColumn = columnCount() - 1;
    // Another lane count affects the graph in all rows, so this takes the place of the narrower
    // range below.
    if (lanesChanged && newCount > 0) {
        emit dataChanged(index(0, 0), index(static_cast<int>(newCount) - 1, lastColumn));
        change.reloaded = static_cast<int>(newCount);
    } else if (snapshot.firstChanged >= 0) {
        // Sent after the insertions because both positions count in the new list.
        emit dataChanged(index(snapshot.firstChanged, 0), index(snapshot.lastChanged, lastColumn));
        change.reloaded = snapshot.lastChanged - snapshot.firstChanged + 1;
    }
    // Freeing a long list takes as long as copying it: the rows shown before go on a worker. No
    // rows wake no worker, which would take a processor from the first rows' paint.
    if (oldCount > 0) {
        QThreadPool::globalInstance()->start(
            [rows = std::move(previous)]() mutable { rows.reset(); });
    }
    return change;
}

// Runs the comparison on the calling thread, so its cost grows with the lists given.
HistoryTableModel::Change HistoryTableModel::replaceRows(const store::HistoryCommitList& next) {
    return applySnapshot(compare(m_commits, m_laneCount, next, m_showsGraph));
}

HistoryTableModel::Change HistoryTableModel::appendRows(const store::HistoryCommitList& next) {
    Change change;
    const std::size_t oldCount = m_commits.size();
    // A list that is no longer than the one shown changes nothing, even if its commits differ.
    if (next.size() <= oldCount) {
        return change;
    }
    // Starts from 0 when no rows are shown, so the width comes from the added rows alone. With 3
    // lanes shown, added rows of 2 and 5 lanes give 5.
    std::uint32_t lanes = oldCount == 0 ? 0 : m_laneCount;
    for (std::size_t row = oldCount; row < next.size(); ++row) {
        lanes = std::max(lanes, next.row(row).graphLaneCount());
    }
    if (!m_showsGraph) {
        lanes = 1;
    }
    change.insertedFirst = static_cast<int>(oldCount);
    change.inserted = static_cast<int>(next.size() - oldCount);
    beginInsertRows({}, change.insertedFirst, change.insertedFirst + change.inserted - 1);
    // The rows shown begin `next`: its blocks are shared, not copied.
    m_commits = next;
    endInsertRows();
    m_rowByOID.extend(m_commits);
    if (lanes != m_laneCount) {
        m_laneCount = lanes;
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        // Counts the rows just added too, since the redraw covers the whole table.
        change.reloaded = rowCount();
    }
    return change;
}

int HistoryTableModel::rowOf(const std::string& oid) const {
    // The index gives positions in the whole list, which equal the shown rows once the gap is
    // closed.
    const std::optional<std::size_t> row = m_rowByOID.find(m_commits, oid);
    return row ? static_cast<int>(*row) : -1;
}

client::HistoryCommitRow HistoryTableModel::rowAt(int row) const {
    const auto at = static_cast<std::size_t>(row);
    // With a gap of 1 at row 1, row 0 reads entry 0 and row 1 reads entry 2. The row is not
    // range-checked here; data() does that before calling.
    return m_commits.row(at < m_gapAt ? at : at + m_gapLength);
}

int HistoryTableModel::column(Column kind) const {
    if (m_showsGraph) {
        return kind;
    }
    // Without the graph, descriptionColumn (1) becomes column 0 and dateColumn (4) becomes column
    // 3.
    return kind == graphColumn ? -1 : kind - 1;
}

HistoryTableModel::Column HistoryTableModel::kindOf(int column) const {
    // The inverse of column(): without the graph, column 0 is the description.
    return static_cast<Column>(m_showsGraph ? column : column + 1);
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent has no children because the table is flat. Rows still in the gap are left
    // out, so views never ask for one before it is inserted.
    return parent.isValid() ? 0 : static_cast<int>(m_commits.size() - m_gapLength);
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    // These counts must follow the Column enum, which lists five kinds with the graph first.
    return parent.isValid() ? 0 : (m_showsGraph ? 5 : 4);
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) {
        return {};
    }
    const client::HistoryCommitRow commit = rowAt(index.row());
    const auto visible = [](std::string_view bytes) {
        return text::visibleName(
            QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    };
    // A cell, its tooltip and its spoken text show no more of a subject than a row can.
    const auto subject = [&commit] {
        return text::visibleName(boundedText(commit.subject(), rowSubjectBytes));
    };
    const Column kind = kindOf(index.column());
    // Both roles share the fuller texts and differ only in the description, where badges and
    // subject are parted by a line break in a tooltip and by a comma in spoken text.
    if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
        switch (kind) {
            case graphColumn:
                return historyDisclosureText(commit.summary(), m_collapseEnabled);
            case descriptionColumn: {
                if (!commit.hasDecorations()) {
                    return subject();
                }
                return historyBadgeLine(commit.summary()) +
                       (role == Qt::ToolTipRole ? QStringLiteral("\n") : QStringLiteral(", ")) +
                       subject();
            }
            case commitColumn:
                return QString::fromStdString(commit.oid());
            case authorColumn:
                // Name and address are joined first, so that visible() converts both parts.
                return visible(std::string(commit.authorName()) + " <" +
                               std::string(commit.authorEmail()) + ">");
            case dateColumn:
                // The exact date and time, where the cell itself gives a relative date.
                return text::dateAndTimeText(QDateTime::fromSecsSinceEpoch(commit.authorTime()),
                                             QLocale::ShortFormat, QLocale::ShortFormat,
                                             text::ZoneShown::no);
        }
        return {};
    }
    switch (kind) {
        case graphColumn:
            // The graph cell has no display text; its meaning is given through the tooltip and
            // spoken text above.
            return {};
        case descriptionColumn:
            return subject();
        case commitColumn:
            return QString::fromStdString(commit.shortOid());
        case authorColumn:
            return visible(commit.authorName());
        case dateColumn:
            return relativeDateText(QDateTime::fromSecsSinceEpoch(commit.authorTime()));
    }
    return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    // Goes through kindOf() so that the titles move with the columns when the graph is hidden.
    switch (kindOf(section)) {
        case graphColumn:
            return LocalizedText::historyColumnGraph();
        case descriptionColumn:
            return LocalizedText::historyColumnDescription();
        case commitColumn:
            return LocalizedText::historyColumnCommit();
        case authorColumn:
            return LocalizedText::historyColumnAuthor();
        case dateColumn:
            return LocalizedText::historyColumnDate();
    }
    return {};
}

}  // namespace corvane::views
