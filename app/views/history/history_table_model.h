#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "store/store_types.h"

namespace corvane::views {

// The rows of the history table: a copy of the store's loaded commits, changed by row removals,
// insertions and changes of the rows whose record differs, so that a page appended to a long
// history costs the page, and the rows above the first visible one can be told apart.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { graphColumn, descriptionColumn, commitColumn, authorColumn, dateColumn };
    enum Role { commitRole = Qt::UserRole + 1 };

    explicit HistoryTableModel(QObject* parent = nullptr);

    // Whether the Graph column exists and lanes are counted; changing it resets the model.
    void setShowsGraph(bool shows);
    bool showsGraph() const { return m_showsGraph; }
    // Whether a merge can be collapsed now; only the disclosure's look and text follow it.
    void setCollapseEnabled(bool enabled);
    bool isCollapseEnabled() const { return m_collapseEnabled; }

    struct Change {
        int removedFirst = 0;
        int removed = 0;
        int insertedFirst = 0;
        int inserted = 0;
        int reloaded = 0;
    };
    // Shows `commits`: rows common at the start and the end stay, the rows between are removed
    // and inserted, and rows that stay but whose record changed are reported changed (all rows
    // when the lane count changed).
    Change applySnapshot(const store::HistoryCommitList& commits);
    // Shows `commits`, which keep the rows shown unchanged and add rows after them: only the
    // added rows are read, so a page appended to a long history costs the page.
    Change appendRows(const store::HistoryCommitList& commits);

    const store::HistoryCommitList& commits() const { return m_commits; }
    std::uint32_t laneCount() const { return m_laneCount; }
    // The row of a commit, or -1.
    int rowOf(const std::string& oid) const;
    // The column of a kind, or -1 when the table has none.
    int column(Column kind) const;
    Column kindOf(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::uint32_t laneCountOf(const store::HistoryCommitList& commits) const;
    void rebuildRowIndex(std::size_t from);

    store::HistoryCommitList m_commits;
    std::uint32_t m_laneCount = 1;
    std::unordered_map<std::string, int> m_rowByOID;
    bool m_showsGraph = true;
    bool m_collapseEnabled = true;
};

// The texts a history row shows and explains itself with.
QString historyDisclosureText(const bindings::CommitSummary& commit, bool collapseEnabled);
QString historyBadgeLine(const bindings::CommitSummary& commit);

}  // namespace corvane::views
