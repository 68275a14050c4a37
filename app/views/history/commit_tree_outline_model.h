#pragma once

#include <QAbstractItemModel>
#include <QPointer>

#include <unordered_map>
#include <vector>

namespace corvane::views {

class CommitTreeNode;
class CommitTreeStore;

// The outline of a commit's tree over the browser's own nodes: a folder's rows are its
// displayed children (its entries, then its status row while it loads, has failed or has more).
// A change of the model is told as rows appended to the folders that grew and the status rows
// that came, went or changed, so that expansion, selection and scroll position stay.
// Expanding a folder that was never read asks the browser for its first page.
class CommitTreeOutlineModel final : public QAbstractItemModel {
    Q_OBJECT

  public:
    explicit CommitTreeOutlineModel(CommitTreeStore& store, QObject* parent = nullptr);

    static CommitTreeNode* nodeAt(const QModelIndex& index);
    QModelIndex indexOf(CommitTreeNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    void sync();
    CommitTreeNode* folderOf(const QModelIndex& parent) const;
    const std::vector<CommitTreeNode*>& shownRows(CommitTreeNode* folder) const;

    QPointer<CommitTreeStore> m_store;
    // The rows each folder was last reported with, and each reported node's row.
    mutable std::unordered_map<CommitTreeNode*, std::vector<CommitTreeNode*>> m_rows;
    mutable std::unordered_map<const CommitTreeNode*, int> m_rowOf;
    int m_revision = -1;
};

}  // namespace corvane::views
