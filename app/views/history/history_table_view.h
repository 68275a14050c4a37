#pragma once

#include <QFont>
#include <QFutureWatcher>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "store/store_types.h"
#include "views/history/history_table_model.h"

class QMenu;

namespace corvane::views {

// Draws the graph cell (lanes, edges, node and the merge disclosure) and the description cell
// (reference badges before the subject) of a history row, and takes the disclosure's clicks.
class HistoryTableDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    explicit HistoryTableDelegate(HistoryTableModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The disclosure button's place in a graph cell.
    static QRect disclosureRect(const QRect& cell);

    std::function<void(const bindings::CommitSummary&)> onToggleCollapse;

  private:
    // The commit of a cell of the table's model.
    std::optional<bindings::CommitSummary> commitAt(const QModelIndex& index) const;
    void paintGraph(QPainter& painter, const QStyleOptionViewItem& option,
                    const bindings::CommitSummary& commit) const;
    void paintDescription(QPainter& painter, const QStyleOptionViewItem& option,
                          const bindings::CommitSummary& commit) const;

    // The font of a text column, made once for each font the table is given: looking fonts up
    // in the font database for every cell painted costs the scrolling its frames.
    const QFont& columnFont(HistoryTableModel::Column kind, const QFont& base) const;

    HistoryTableModel& m_model;
    mutable std::optional<QFont> m_fontsBase;
    mutable QFont m_commitFont;
    mutable QFont m_textFont;
};

// The x of a lane's centre in a graph of the given width and lane count.
double historyLaneX(std::uint32_t lane, double width, std::uint32_t laneCount);

// The list of commits on the history page: a row per commit with its graph, badges and subject,
// short id, author and date. It shows what it is given and reports the user's selection, commit
// actions, merge collapsing and its need for more rows through its callbacks.
class HistoryTableView : public QTableView {
    Q_OBJECT

  public:
    static constexpr int rowHeight = 30;

    struct Input {
        // The rows; the table keeps a copy, which shares them.
        const store::HistoryCommitList* commits = nullptr;
        std::int64_t contentRevision = 0;
        std::int64_t epoch = 0;
        std::optional<QString> selectedOID;
        bool showsGraph = true;
        bool showsCommitActions = true;
        bool isMutating = false;
        bool isCollapseEnabled = true;
        std::function<bool(const bindings::CommitSummary&)> canInteractiveRebase;
        std::function<void(const std::optional<bindings::CommitSummary>&)> onSelect;
        std::function<void(store::HistoryCommitAction, const bindings::CommitSummary&)>
            onCommitAction;
        std::function<void(const bindings::CommitSummary&)> onToggleCollapse;
        std::function<void()> onLoadMore;
    };

    explicit HistoryTableView(QWidget* parent = nullptr);

    void setInput(Input input);
    HistoryTableModel& historyModel() { return *m_model; }
    // The commit menu of a row, as a right click opens it; null outside the rows or without
    // commit actions. The menu belongs to the caller.
    QMenu* menuForRow(int row);
    // Runs the Left (collapse) or Right (expand) key on the selected row; true when it was used.
    bool handleCollapseKey(bool collapse);
    void loadMoreIfNeeded();
    // Whether a new list is being compared with the rows shown, which then stay as they are.
    bool isComparingRows() const { return m_comparing; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void applyColumns();
    // Narrows the other columns toward their minimums, all alike, before the description
    // goes below its own; they come back to their widths when there is room again.
    void fitColumns();
    // Brings the rows to the input's list: at once where that costs little, else through a
    // comparison on a worker.
    void showInputRows();
    void showComparedRows();
    void changeRowsKeepingTheTopRow(const std::function<void()>& change);
    void applySelection();
    void selectionChangedByUser();
    std::optional<bindings::CommitSummary> selectedCommit() const;

    HistoryTableModel* m_model;
    HistoryTableDelegate* m_delegate;
    Input m_input;
    std::int64_t m_contentRevision = -1;
    std::int64_t m_epoch = 0;
    bool m_applyingSelection = false;
    QFutureWatcher<HistoryTableModel::Snapshot>* m_comparison = nullptr;
    bool m_comparing = false;
    std::int64_t m_comparedRevision = 0;
    std::int64_t m_comparedEpoch = 0;
    bool m_comparedShowsGraph = true;
    // Each column's width as made or as the user last dragged it, by column kind.
    std::array<int, 5> m_columnWidths{84, 220, 84, 110, 120};
    bool m_fittingColumns = false;
};

}  // namespace corvane::views
