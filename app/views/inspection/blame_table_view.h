#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "bindings/app_generated.h"

namespace corvane::views {

// The rows of a blame: one per line, every row the same height, its tint, colours and tooltips
// answered from the line when asked, so a long file costs only its visible rows.
class BlameTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { commitColumn, descriptionColumn, lineColumn, contentColumn };

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces every row. The lines stay where they are, owned by the caller, who hands in new
    // ones (or none) before it changes or drops them.
    void setLines(const std::vector<bindings::BlameLine>* lines);
    // The lines shown were filled in where they are: every row is asked for again.
    void linesFilledIn();
    // Only the rows first to last, both included, are asked for again.
    void rowsFilledIn(int first, int last);
    const std::vector<bindings::BlameLine>* linesShown() const { return m_lines; }
    const std::vector<bindings::BlameLine>& lines() const;
    // The line of a row, or null outside the rows.
    const bindings::BlameLine* lineAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const std::vector<bindings::BlameLine>* m_lines = nullptr;
};

// The text a blame cell shows and its tooltip.
QString blameCellText(const bindings::BlameLine& line, BlameTableModel::Column column);
QString blameCellToolTip(const bindings::BlameLine& line, BlameTableModel::Column column);

// The blame of a file as a table. It reloads its rows only when the epoch or the lines it is
// given change, asks for them again when only the content revision does (a streamed blame
// filling in; only the rows in sight, and only when the fill-in reached them), and reports each
// change of its selection: all selected lines, then the line last selected.
class BlameTableView : public QTableView {
    Q_OBJECT

  public:
    static constexpr int rowHeight = 24;

    struct Input {
        const std::vector<bindings::BlameLine>* lines = nullptr;
        std::int64_t contentRevision = 0;
        std::int64_t epoch = 0;
        // The rows the last fill-in changed (first row and count of each run), and the content
        // revision it brought; without them, or after a skipped revision, every row is read again.
        const std::vector<std::pair<std::uint32_t, std::uint32_t>>* filledRows = nullptr;
        std::int64_t filledRevision = -1;
        std::function<void(const bindings::BlameLine&)> onSelect;
        std::function<void(const std::vector<bindings::BlameLine>&)> onRangeSelect;
    };

    explicit BlameTableView(QWidget* parent = nullptr);

    void setInput(Input input);
    BlameTableModel& blameModel() const { return *m_model; }
    // Brings the index's row into view and leaves the columns where the user scrolled them: the
    // content column is wider than the view, and scrolling to it would show rows without text.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  private:
    void showFilledRows(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& filled);
    void reportSelection();
    void reportCurrent();

    BlameTableModel* m_model;
    Input m_input;
    std::int64_t m_loadedRevision = -1;
    std::int64_t m_loadedEpoch = -1;
    std::size_t m_loadedRows = 0;
    int m_reportedRow = -1;
    // The line last reported had no commit yet: it is reported again once a fill-in gives it one.
    bool m_reportedUnblamed = false;
    bool m_reloading = false;
};

}  // namespace corvane::views
