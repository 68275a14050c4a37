/*
 * Keeps one vector of change items and answers a list view's queries from it by row; a new list
 * replaces the old one as a whole through a model reset.
 */
#include "views/status/change_list_model.h"

#include "platform/icons.h"

namespace corvane::views {

void ChangeListModel::setItems(std::vector<client::ChangeListItem> items) {
    // An equal list stops here, because a reset would cost the attached views their selection for
    // nothing.
    if (items == m_items) {
        return;
    }
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int ChangeListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant ChangeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const client::ChangeListItem& item = m_items[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(item.change.displayPath);
    case Qt::ToolTipRole:
        return item.statusTitle();
    case Qt::DecorationRole:
        return platform::symbolIcon(item.statusSymbolName());
    case itemIdRole:
        return item.id;
    default:
        return {};
    }
}

}  // namespace corvane::views
