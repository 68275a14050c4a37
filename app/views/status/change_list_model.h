#pragma once

#include <QAbstractListModel>

#include <vector>

#include "client/change_list_item.h"

namespace corvane::views {

// The rows of one change list (staged or unstaged) for a list view: the display path, the status
// word as tooltip and the status symbol. Paths are shown as plain text, never interpreted.
class ChangeListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    static constexpr int itemIdRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setItems(std::vector<client::ChangeListItem> items);
    const std::vector<client::ChangeListItem>& items() const { return m_items; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<client::ChangeListItem> m_items;
};

}  // namespace corvane::views
