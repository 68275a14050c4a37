/*
 * Presents the store's tree of nodes to a Qt item view as a one-column outline. Each index carries
 * its node's pointer, so a node must stay alive at the same address while indexes or row lists
 * refer to it. The model answers from its own row lists, one per folder asked for, with a reverse
 * map from node to row. The root's list is taken on first use and a subfolder's when the view
 * fetches it. When the store signals a change, sync compares those lists with the tree and reports
 * the differences as row removals and insertions.
 */
#include "views/history/commit_tree_outline_model.h"

#include <QIcon>
#include <QPalette>

#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/history/commit_tree_store.h"

namespace corvane::views {

using text::LocalizedText;

// No rows are read here. Taking the current revision makes sync ignore signals until the store
// moves past this state.
CommitTreeOutlineModel::CommitTreeOutlineModel(CommitTreeStore& store, QObject* parent)
    : QAbstractItemModel(parent), m_store(&store) {
    connect(&store, &CommitTreeStore::changed, this, &CommitTreeOutlineModel::sync);
    m_revision = store.revision();
}

// The cast relies on indexes made by this model, whose createIndex calls all store a
// CommitTreeNode pointer.
CommitTreeNode* CommitTreeOutlineModel::nodeAt(const QModelIndex& index) {
    return index.isValid() ? static_cast<CommitTreeNode*>(index.internalPointer()) : nullptr;
}

// Qt names the top level with an invalid index, so that maps to the root, which has no index of
// its own. The result is null once the store is gone.
CommitTreeNode* CommitTreeOutlineModel::folderOf(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return m_store ? m_store->root() : nullptr;
    }
    return nodeAt(parent);
}

// A folder's rows are taken once, when the view first asks, and change only through sync.
const std::vector<CommitTreeNode*>& CommitTreeOutlineModel::shownRows(
    CommitTreeNode* folder) const {
    auto found = m_rows.find(folder);
    if (found == m_rows.end()) {
        std::vector<CommitTreeNode*> rows = folder->displayedChildren();
        for (std::size_t row = 0; row < rows.size(); ++row) {
            m_rowOf[rows[row]] = static_cast<int>(row);
        }
        // No insert signal is sent from here, which is why rowCount answers 0 for an unfetched
        // subfolder and does not call this.
        found = m_rows.emplace(folder, std::move(rows)).first;
    }
    return found->second;
}

// Gives an invalid index for the root, for null, and for a node whose parent's rows were not
// taken. Otherwise the row comes from the reverse map without a scan: a folder's third child gives
// row 2.
QModelIndex CommitTreeOutlineModel::indexOf(CommitTreeNode* node) const {
    if (node == nullptr || node->parent == nullptr || !m_rows.contains(node->parent)) {
        return {};
    }
    const auto row = m_rowOf.find(node);
    return row == m_rowOf.end() ? QModelIndex() : createIndex(row->second, 0, node);
}

QModelIndex CommitTreeOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    CommitTreeNode* folder = folderOf(parent);
    if (folder == nullptr || column != 0 || row < 0) {
        return {};
    }
    const std::vector<CommitTreeNode*>& rows = shownRows(folder);
    // The bound is the row list the view was told of, not the live tree. With three rows listed,
    // row 2 is valid and row 3 is not.
    return row < static_cast<int>(rows.size())
               ? createIndex(row, 0, rows[static_cast<std::size_t>(row)])
               : QModelIndex();
}

QModelIndex CommitTreeOutlineModel::parent(const QModelIndex& index) const {
    CommitTreeNode* node = nodeAt(index);
    // Top-level nodes have the root as parent and must report an invalid index. For a folder b
    // inside a top-level folder a, the parent of b is the index of a, and the parent of a is
    // invalid.
    if (node == nullptr || node->parent == nullptr || !m_store || node->parent == m_store->root()) {
        return {};
    }
    return indexOf(node->parent);
}

int CommitTreeOutlineModel::rowCount(const QModelIndex& parent) const {
    CommitTreeNode* folder = folderOf(parent);
    if (folder == nullptr || (parent.isValid() && !folder->isExpandable())) {
        return 0;
    }
    // A folder the view never expanded has no rows yet: expanding it fetches them.
    if (parent.isValid() && !m_rows.contains(folder)) {
        return 0;
    }
    return static_cast<int>(shownRows(folder).size());
}

int CommitTreeOutlineModel::columnCount(const QModelIndex&) const {
    return 1;
}

// Can be true while rowCount is still 0: that is what lets the view offer to expand a folder whose
// rows are yet to be fetched.
bool CommitTreeOutlineModel::hasChildren(const QModelIndex& parent) const {
    CommitTreeNode* folder = folderOf(parent);
    return folder != nullptr && folder->isExpandable();
}

bool CommitTreeOutlineModel::canFetchMore(const QModelIndex& parent) const {
    CommitTreeNode* folder = folderOf(parent);
    // Being a key in m_rows marks a folder as fetched, even with an empty list. The root is
    // excluded because rowCount takes its rows directly.
    return parent.isValid() && folder != nullptr && folder->isExpandable() &&
           !m_rows.contains(folder);
}

void CommitTreeOutlineModel::fetchMore(const QModelIndex& parent) {
    if (!m_store || !canFetchMore(parent)) {
        return;
    }
    CommitTreeNode* folder = nodeAt(parent);
    // A folder that failed before is not loaded again just by being expanded; its rows are shown
    // as they are.
    if (!folder->loaded && !folder->loading && !folder->error) {
        m_store->loadChildren(folder);
    }
    // Read after the load was started, so the rows reflect whatever state that call left. The
    // folder is not in m_rows yet, so a sync run during the call passes over it.
    const std::vector<CommitTreeNode*> rows = folder->displayedChildren();
    if (rows.empty()) {
        // Creates an empty list, so the folder counts as fetched and sync can add its rows later.
        // An empty range cannot be announced, since its last row would be -1.
        m_rows[folder];
        return;
    }
    // The last row is inclusive: three rows are announced as 0 to 2. The list is stored only after
    // this call, so rowCount still gives the old count while the view prepares.
    beginInsertRows(parent, 0, static_cast<int>(rows.size()) - 1);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        m_rowOf[rows[row]] = static_cast<int>(row);
    }
    m_rows[folder] = rows;
    endInsertRows();
}

QVariant CommitTreeOutlineModel::data(const QModelIndex& index, int role) const {
    const CommitTreeNode* node = nodeAt(index);
    if (node == nullptr) {
        return {};
    }
    // A status row speaks for its parent folder, so its text is taken from there: loading comes
    // first, then an error, and with neither it offers to load more.
    if (node->isStatusRow) {
        const CommitTreeNode* folder = node->parent;
        switch (role) {
            case Qt::DisplayRole:
                return folder->loading ? LocalizedText::commitTreeLoading()
                       : folder->error ? LocalizedText::actionRetry()
                                       : LocalizedText::historyLoadMore();
            case Qt::DecorationRole:
                return platform::symbolIcon(folder->error
                                                ? QStringLiteral("exclamationmark.triangle")
                                                : QStringLiteral("ellipsis"));
            case Qt::ToolTipRole:
                return folder->error ? QVariant(*folder->error) : QVariant();
            case Qt::ForegroundRole:
                return QPalette().brush(QPalette::PlaceholderText);
            default:
                return {};
        }
    }
    // Must come before the roles below, which read the entry without checking it.
    if (!node->entry) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(node->entry->name);
        case Qt::ToolTipRole:
            return QString::fromStdString(node->entry->displayPath);
        case Qt::DecorationRole:
            switch (node->entry->kind) {
                case bindings::CommitTreeEntryKind::directory:
                    return platform::symbolIcon(QStringLiteral("folder"));
                case bindings::CommitTreeEntryKind::symlink:
                    return platform::symbolIcon(QStringLiteral("link"));
                case bindings::CommitTreeEntryKind::gitlink:
                    return platform::symbolIcon(QStringLiteral("shippingbox"));
                case bindings::CommitTreeEntryKind::file:
                    return platform::symbolIcon(QStringLiteral("doc"));
            }
            return {};
        default:
            return {};
    }
}

// Brings every folder the view knows up to the browser: entries are only appended, so a
// folder's old rows are a prefix of its new ones but for a status row at the end.
void CommitTreeOutlineModel::sync() {
    if (!m_store || m_store->revision() == m_revision) {
        return;
    }
    // Stored before any signal goes out, so a nested call returns at once unless the store has
    // moved on again.
    m_revision = m_store->revision();
    // The keys are copied first because views reacting to the signals below may ask for rows,
    // which can add to m_rows in the middle of a walk over it.
    std::vector<CommitTreeNode*> folders;
    for (const auto& [folder, rows] : m_rows) {
        folders.push_back(folder);
    }
    for (CommitTreeNode* folder : folders) {
        std::vector<CommitTreeNode*>& rows = m_rows[folder];
        const std::vector<CommitTreeNode*> now = folder->displayedChildren();
        // Counts the leading rows that are the same nodes. Going from a, b, status to a, b, c,
        // status gives 2: row 2 is removed, then rows 2 to 3 are inserted.
        std::size_t same = 0;
        while (same < rows.size() && same < now.size() && rows[same] == now[same]) {
            ++same;
        }
        const QModelIndex parent = folder == m_store->root() ? QModelIndex() : indexOf(folder);
        // An invalid parent would tell the view that the rows are at the top level, so a subfolder
        // without an index is passed over.
        if (folder != m_store->root() && !parent.isValid()) {
            continue;
        }
        if (same < rows.size()) {
            beginRemoveRows(parent, static_cast<int>(same), static_cast<int>(rows.size()) - 1);
            // The map entries are erased while the list still holds their nodes. A node that
            // returns further down gets its new row in the insertion step.
            for (std::size_t row = same; row < rows.size(); ++row) {
                m_rowOf.erase(rows[row]);
            }
            rows.resize(same);
            endRemoveRows();
        }
        if (same < now.size()) {
            beginInsertRows(parent, static_cast<int>(same), static_cast<int>(now.size()) - 1);
            for (std::size_t row = same; row < now.size(); ++row) {
                rows.push_back(now[row]);
                m_rowOf[now[row]] = static_cast<int>(row);
            }
            endInsertRows();
        }
        // A status row that stayed may read otherwise now.
        if (!rows.empty() && rows.back()->isStatusRow) {
            // Rows are compared by pointer, so a status node whose folder went from loading to
            // failed counts as unchanged. Naming no roles makes the view read its text, icon and
            // tooltip again.
            const QModelIndex status =
                createIndex(static_cast<int>(rows.size()) - 1, 0, rows.back());
            emit dataChanged(status, status);
        }
    }
}

}  // namespace corvane::views
