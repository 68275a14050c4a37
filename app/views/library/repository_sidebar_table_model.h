#pragma once

#include <QAbstractListModel>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "views/library/repository_sidebar_rows.h"

namespace corvane::views {

// The sidebar's rows as an item model of one column: one item per row of the snapshot, painted
// by the sidebar's delegate. A new snapshot arrives with its change from the shown rows worked
// out on a worker; applying it removes, inserts and reloads only the rows that differ, so the
// view keeps its current row, and the main thread never compares or copies the whole list.
class RepositorySidebarTableModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        // The accessibility identifier: a family word, a dot and the row's identity.
        IdentifierRole = Qt::UserRole + 1,
        RowIDRole,
    };

    // The rows shown and where each id stands in them: what an update is prepared against.
    struct Shown {
        std::shared_ptr<const RepositorySidebarRows> rows;
        SidebarRowIndexes indexes;
    };
    // A snapshot ready to apply: the rows, their positions by id and the change from the rows
    // it was prepared against.
    struct Update {
        std::shared_ptr<const RepositorySidebarRows> rows;
        SidebarRowIndexes indexes;
        SidebarRowsChange change;
        // Too many scattered changes to apply one by one: the rows are replaced whole.
        bool replacesAll = false;
    };

    explicit RepositorySidebarTableModel(QObject* parent = nullptr);
    ~RepositorySidebarTableModel() override;

    // Works out the update from `shown` to `next`; pure, for a worker.
    static Update prepare(const Shown& shown, RepositorySidebarRows next);
    // What an update must be prepared against; its index is shared, not copied.
    Shown shown() const { return {m_snapshot, m_indexes}; }
    const std::shared_ptr<const RepositorySidebarRows>& shownRows() const { return m_snapshot; }
    // Applies an update prepared against `shown()`.
    void apply(Update update);

    const RepositorySidebarRow& row(int position) const {
        return *m_shown[static_cast<std::size_t>(position)];
    }
    int count() const { return static_cast<int>(m_shown.size()); }
    // The position of the first row with the id.
    std::optional<int> position(const QString& id) const;
    // Whether the row can be selected: it stands for an item and is the first row of its id.
    bool isSelectable(int position) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The accessibility identifier of a row ("sidebar.branch.refs/heads/main"); empty for rows
    // without one.
    static QString identifier(const RepositorySidebarRow& row);

  private:
    std::shared_ptr<const RepositorySidebarRows> m_snapshot;
    // While an update is applied, the rows shown point into the old and the new snapshot.
    std::vector<const RepositorySidebarRow*> m_shown;
    SidebarRowIndexes m_indexes;
};

}  // namespace corvane::views
