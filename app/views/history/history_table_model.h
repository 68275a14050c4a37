#pragma once

#include <QAbstractTableModel>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "store/store_types.h"

namespace corvane::views {

// More of a subject than a row can show is never measured.
inline constexpr std::size_t rowSubjectBytes = 1024;

// The rows of the history table: a copy of the store's loaded commits, changed by row removals,
// insertions and changes of the rows whose record differs, so that a page appended to a long
// history costs the page, and the rows above the first visible one can be told apart. What a new
// list changes is worked out on a worker (`compare`) and applied on the main thread.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { graphColumn, descriptionColumn, commitColumn, authorColumn, dateColumn };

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
    // What a new list changes in the rows shown: the rows common at the start and the end stay,
    // the rows between them go and come, and the rows that stay but whose record changed are
    // drawn again (all rows when the lane count changed).
    struct Snapshot {
        // The rows to show, with their index; none when nothing changes.
        std::optional<store::HistoryCommitList> commits;
        client::HistoryCommitIndex rowByOID;
        std::uint32_t laneCount = 1;
        std::size_t prefix = 0;
        std::size_t suffix = 0;
        // The first and last staying row whose record changed, in the new rows; -1 for none.
        int firstChanged = -1;
        int lastChanged = -1;
    };
    // Works out what showing `next` changes in `shown`, shown with `shownLanes` lanes. It reads
    // only what it is given, so it runs on a worker while the rows shown stay on screen.
    static Snapshot compare(const store::HistoryCommitList& shown, std::uint32_t shownLanes,
                            const store::HistoryCommitList& next, bool showsGraph);
    // The rows shown; a copy of them is what a worker hands to `compare`.
    const store::HistoryCommitList& commits() const { return m_commits; }
    // Shows the rows of a snapshot made from the rows shown now, as removals, insertions and
    // changes of rows.
    Change applySnapshot(Snapshot snapshot);
    // Shows `commits` at once, where there is nothing to compare: no rows shown, or none to show.
    Change replaceRows(const store::HistoryCommitList& commits);
    // Shows `commits`, which keep the rows shown unchanged and add rows after them: only the
    // added rows are read, so a page appended to a long history costs the page.
    Change appendRows(const store::HistoryCommitList& commits);

    // The row shown at `row`; it reads the rows, which stay while the model is unchanged.
    client::HistoryCommitRow rowAt(int row) const;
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
    static std::uint32_t laneCountOf(const store::HistoryCommitList& commits, bool showsGraph);

    store::HistoryCommitList m_commits;
    std::uint32_t m_laneCount = 1;
    client::HistoryCommitIndex m_rowByOID;
    // While rows come in place of others: the new rows not yet inserted, from `m_gapAt` on.
    std::size_t m_gapAt = 0;
    std::size_t m_gapLength = 0;
    bool m_showsGraph = true;
    bool m_collapseEnabled = true;
};

// The texts a history row shows and explains itself with.
QString historyDisclosureText(const bindings::CommitSummary& commit, bool collapseEnabled);
QString historyBadgeLine(const bindings::CommitSummary& commit);

}  // namespace corvane::views
