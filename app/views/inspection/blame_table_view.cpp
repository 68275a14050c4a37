/*
 * Shows the blame of a file as a four-column table that computes each cell from its blame line
 * when Qt asks for it. The model holds only a pointer to the caller's lines, so those must stay
 * valid until setLines is given others or null. setInput compares revision, epoch, pointer and row
 * count with what was loaded last, then does nothing, repaints rows in place or resets the model.
 * Selections travel the other way: the selection model's signals end in the callbacks of the
 * latest input, while m_reloading and m_reportedRow hold back reports that a reset or a repeated
 * signal would cause.
 */
#include "views/inspection/blame_table_view.h"

#include <QColor>
#include <QDateTime>
#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QScrollBar>

#include <algorithm>
#include <utility>

#include "store/store_text.h"
#include "text/clock_text.h"
#include "text/localized_text.h"
#include "text/visible_name.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using text::LocalizedText;

namespace {

// Red for a line deleted in the working tree, green for one not committed yet; a deleted line
// counts as deleted even when it is uncommitted too.
std::optional<QColor> blameLineColor(const bindings::BlameLine& line) {
    if (line.locallyDeleted) {
        return QColor(Qt::red);
    }
    if (line.uncommitted) {
        return QColor(0x28, 0xa7, 0x45);
    }
    return std::nullopt;
}

QString blameAuthorTime(std::int64_t seconds) {
    return text::dateAndTimeText(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat,
                                 QLocale::ShortFormat, text::ZoneShown::no);
}

QString blameOriginalPath(const bindings::BlameLine& line) {
    // The path is a run of bytes with its own length, so the size is passed along and no
    // terminating zero is needed.
    return text::visibleName(
        QString::fromUtf8(reinterpret_cast<const char*>(line.originalPath.data()),
                          static_cast<qsizetype>(line.originalPath.size())));
}

}  // namespace

QString blameCellText(const bindings::BlameLine& line, BlameTableModel::Column column) {
    // A streamed blame shows a line before git has named its commit.
    const bool blamed = !line.oid.empty();
    switch (column) {
        case BlameTableModel::lineColumn:
            // A deleted line shows a minus sign in place of its number; the number is still given
            // in the tooltip.
            return line.locallyDeleted ? QStringLiteral("\u2212")
                                       : QString::number(line.lineNumber);
        case BlameTableModel::commitColumn:
            if (!blamed) {
                return QString();
            }
            // A 40-character id shows its first 10 characters; substr returns a shorter id whole.
            return line.uncommitted ? LocalizedText::fileInspectionUncommitted()
                                    : QString::fromStdString(line.oid.substr(0, 10));
        case BlameTableModel::descriptionColumn:
            if (!blamed) {
                return QString();
            }
            return line.uncommitted ? LocalizedText::fileInspectionUncommitted()
                                    : store::visibleTextOf(line.author + ": " + line.summary);
        case BlameTableModel::contentColumn:
            break;
    }
    return QString::fromStdString(line.content);
}

// The cases are tested in order: a deleted line gives every detail in any column, then the content
// column or a line without a commit gives the text alone, then an uncommitted line leaves out
// author, summary and time.
QString blameCellToolTip(const bindings::BlameLine& line, BlameTableModel::Column column) {
    const QString newline = QStringLiteral("\n");
    const QString author = store::visibleTextOf(line.author + " " + line.authorEmail);
    if (line.locallyDeleted) {
        return LocalizedText::fileInspectionLocallyDeleted() + QStringLiteral(" · ") +
               LocalizedText::fileInspectionLine() + QStringLiteral(" ") +
               QString::number(line.lineNumber) + newline + author + newline +
               store::visibleTextOf(line.summary) + newline + blameAuthorTime(line.authorTime) +
               newline + blameOriginalPath(line) + newline + QString::fromStdString(line.content);
    }
    // The cell may cut long content short, so its tooltip repeats the text in full. A line still
    // waiting for its commit has no author or time to show and falls back to the same text.
    if (column == BlameTableModel::contentColumn || line.oid.empty()) {
        return QString::fromStdString(line.content);
    }
    if (line.uncommitted) {
        return LocalizedText::fileInspectionUncommitted() + newline + blameOriginalPath(line);
    }
    return author + newline + store::visibleTextOf(line.summary) + newline +
           blameAuthorTime(line.authorTime) + newline + blameOriginalPath(line);
}

void BlameTableModel::setLines(const std::vector<bindings::BlameLine>* lines) {
    beginResetModel();
    // The pointer changes between the two reset calls, so attached views drop their old indexes
    // and then count the new rows. Null gives an empty table through lines().
    m_lines = lines;
    endResetModel();
}

void BlameTableModel::linesFilledIn() {
    // An empty table has no last row: rowCount() - 1 would be -1, so nothing is emitted.
    if (rowCount() > 0) {
        rowsFilledIn(0, rowCount() - 1);
    }
}

void BlameTableModel::rowsFilledIn(int first, int last) {
    // No role list is passed, which tells views that every role changed: a filled-in line can
    // change its text, tint and tooltip together.
    emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

const std::vector<bindings::BlameLine>& BlameTableModel::lines() const {
    // The shared empty vector lets callers use the returned reference without a null check.
    static const std::vector<bindings::BlameLine> none;
    return m_lines != nullptr ? *m_lines : none;
}

const bindings::BlameLine* BlameTableModel::lineAt(int row) const {
    const std::vector<bindings::BlameLine>& shown = lines();
    // Row -1, which an invalid index reports, yields null, so callers may pass
    // currentIndex().row() unchecked. The pointer is valid only as long as the lines stay in
    // place.
    return row >= 0 && static_cast<std::size_t>(row) < shown.size() ? &shown[row] : nullptr;
}

int BlameTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines().size());
}

int BlameTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant BlameTableModel::data(const QModelIndex& index, int role) const {
    const bindings::BlameLine* line = lineAt(index.row());
    // contentColumn is the last enumerator, so the cast below only sees values from 0 to 3.
    if (line == nullptr || index.column() < 0 || index.column() > contentColumn) {
        return {};
    }
    const auto column = static_cast<Column>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            return blameCellText(*line, column);
        case Qt::ToolTipRole:
            return blameCellToolTip(*line, column);
        case Qt::AccessibleTextRole:
            // The row's colour cannot be read aloud, so the deletion is put into words ahead of
            // the cell's text.
            return line->locallyDeleted ? LocalizedText::fileInspectionLocallyDeleted() +
                                              QStringLiteral(", ") + blameCellText(*line, column)
                                        : blameCellText(*line, column);
        case Qt::ForegroundRole:
            if (const std::optional<QColor> color = blameLineColor(*line)) {
                return *color;
            }
            return {};
        case Qt::BackgroundRole:
            if (std::optional<QColor> color = blameLineColor(*line)) {
                // The background takes the text's own colour at a tenth of its opacity, which
                // keeps the text legible on it.
                color->setAlphaF(0.1f);
                return *color;
            }
            return {};
        case Qt::FontRole: {
            if (column == descriptionColumn) {
                return textFont(TextStyle::row);
            }
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPixelSize(12);
            return mono;
        }
        default:
            return {};
    }
}

QVariant BlameTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
        case commitColumn:
            return LocalizedText::historyColumnCommit();
        case descriptionColumn:
            return LocalizedText::historyColumnDescription();
        case lineColumn:
            return LocalizedText::fileInspectionLine();
        case contentColumn:
            return LocalizedText::fileInspectionContent();
        default:
            return {};
    }
}

BlameTableView::BlameTableView(QWidget* parent)
    : QTableView(parent), m_model(new BlameTableModel(this)) {
    // The model is set first: the connections below need the selection model that setModel
    // creates, and the widths need the model's columns.
    setModel(m_model);
    setAccessibleName(QStringLiteral("fileInspection.blame"));
    setObjectName(QStringLiteral("fileInspection.blame"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lines are chosen as rows: Tab leaves the table for the window's other controls.
    setTabKeyNavigation(false);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    // The content column is wider than the window: a centred title would sit out of sight.
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // In the order of the Column enum: commit, description, line and content.
    const int widths[] = {95, 280, 55, 900};
    for (int column = 0; column < 4; ++column) {
        setColumnWidth(column, widths[column]);
    }
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { reportSelection(); });
    // The keyboard moves the current row after it changed the selection: the line last selected
    // is known only then.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // A row that reportSelection has just reported is not reported twice. If the
                // current row moves before it is selected, reportCurrent finds it unselected and
                // stays silent, and the selection change that follows reports it.
                if (!m_reloading && current.row() != m_reportedRow) {
                    reportCurrent();
                }
            });
}

void BlameTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QScrollBar* columns = horizontalScrollBar();
    // The base class may scroll both ways, so the horizontal offset is read before the call and
    // put back after it.
    const int offset = columns->value();
    QTableView::scrollTo(index, hint);
    columns->setValue(offset);
}

void BlameTableView::setInput(Input input) {
    m_input = std::move(input);
    const std::size_t rows = m_input.lines != nullptr ? m_input.lines->size() : 0;
    // With the same revision and the same lines only the callbacks are renewed; the rows are left
    // alone.
    if (m_input.contentRevision == m_loadedRevision && m_input.lines == m_model->linesShown()) {
        return;
    }
    const std::int64_t shownRevision = std::exchange(m_loadedRevision, m_input.contentRevision);
    // Same epoch, vector and length mean that values changed in place, so selection and scroll
    // position can stay. Another length needs a model reset.
    if (m_input.epoch == m_loadedEpoch && m_input.lines == m_model->linesShown() &&
        rows == m_loadedRows) {
        // The runs describe one step only. Going from revision 7 to 8 with runs for 8 repaints
        // those rows; going from 7 to 9 missed the runs of 8, so every row is read again.
        if (m_input.filledRows != nullptr && m_input.filledRevision == m_input.contentRevision &&
            shownRevision + 1 == m_input.contentRevision) {
            showFilledRows(*m_input.filledRows);
        } else {
            m_model->linesFilledIn();
        }
        // Reports the chosen line a second time once its commit is known, provided that it is
        // still selected. The flag falls before the callback, so a nested setInput does not repeat
        // the report.
        if (const bindings::BlameLine* reported = m_model->lineAt(m_reportedRow);
            m_reportedUnblamed && reported != nullptr && !reported->oid.empty() &&
            selectionModel()->isRowSelected(m_reportedRow)) {
            m_reportedUnblamed = false;
            if (m_input.onSelect) {
                m_input.onSelect(*reported);
            }
        }
        return;
    }
    m_loadedEpoch = m_input.epoch;
    m_loadedRows = rows;
    // A new blame starts without a selection; clearing it is not the user's choice.
    m_reloading = true;
    clearSelection();
    m_model->setLines(m_input.lines);
    // -1 matches no row, so the first row picked in the new blame counts as unreported even if it
    // has the old one's number.
    m_reportedRow = -1;
    m_reportedUnblamed = false;
    m_reloading = false;
}

// A streamed blame fills in its lines in batches all over the file. Rows out of sight are read
// afresh when they scroll in, so only the rows in sight that a batch reached paint again: the
// paints would otherwise take a processor from the git that is still blaming.
void BlameTableView::showFilledRows(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& filled) {
    const std::int64_t top = rowAt(0);
    if (top < 0) {
        return;
    }
    std::int64_t bottom = rowAt(viewport()->height() - 1);
    // No row at the lower edge means that the rows end above it, so the last row is the bound.
    if (bottom < 0) {
        bottom = m_model->rowCount() - 1;
    }
    for (const auto& [first, count] : filled) {
        const std::int64_t from = std::max<std::int64_t>(first, top);
        // A run of 5 rows from row 10 covers 10 to 14; with 12 to 40 in sight, 12 to 14 repaint. A
        // run from row 50 gives a start beyond its end and is skipped. The 64-bit sum cannot wrap.
        const std::int64_t to = std::min<std::int64_t>(std::int64_t{first} + count - 1, bottom);
        if (from <= to) {
            m_model->rowsFilledIn(static_cast<int>(from), static_cast<int>(to));
        }
    }
}

void BlameTableView::reportSelection() {
    if (m_reloading) {
        return;
    }
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // selectedRows follows the selection's ranges, which need not be in file order.
    std::sort(rows.begin(), rows.end());
    std::vector<bindings::BlameLine> selected;
    for (int row : rows) {
        if (const bindings::BlameLine* line = m_model->lineAt(row)) {
            selected.push_back(*line);
        }
    }
    if (m_input.onRangeSelect) {
        m_input.onRangeSelect(selected);
    }
    reportCurrent();
}

void BlameTableView::reportCurrent() {
    const int row = currentIndex().row();
    const bindings::BlameLine* last = m_model->lineAt(row);
    // A click that takes a row out of the selection can leave it current; no line is reported
    // then.
    if (last == nullptr || !selectionModel()->isRowSelected(row)) {
        return;
    }
    m_reportedRow = row;
    m_reportedUnblamed = last->oid.empty();
    if (m_input.onSelect) {
        m_input.onSelect(*last);
    }
}

}  // namespace corvane::views
