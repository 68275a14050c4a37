#pragma once

#include <QHash>
#include <QSet>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "client/change_list_item.h"
#include "store/change_list.h"
#include "store/store_types.h"
#include "views/status/change_tree.h"

class QMenu;

namespace corvane::views {

class ChangeOutlineModel;

// What the outline of one change list shows: the area's items, the presentation, the ids the
// page considers selected, the area and whether git is busy (which disables the menu's edits).
struct FileStatusTableValue {
    std::vector<client::ChangeListItem> items;
    store::FileStatusDisplayMode displayMode = store::FileStatusDisplayMode::flat;
    QSet<QString> selectedIDs;
    client::ChangeArea area = client::ChangeArea::unstaged;
    bool isMutating = false;
};

// Which lists of the store a list of items is, by the store's revision of them, and how they
// came from the lists of the revision before, when the store's build worked that out.
struct FileStatusRowsRevision {
    std::uint64_t revision = 0;
    std::uint64_t from = 0;
    const store::RowChanges* changes = nullptr;
    // The store's lists the items are one of, shared so that a worker may read them while the
    // rows of a long list are made off the main thread.
    std::shared_ptr<const store::ChangeLists> lists;
};

// The changed files of one area as a flat list or a directory tree. It never changes the store:
// it reports selections and requests through its callbacks and shows each value it is given.
// A refresh changes only the rows that differ, so that the scroll position, selection, current
// row and expansion stay; large trees are built off the main thread; directory expansion
// survives rebuilds.
class FileStatusTableView : public QTreeView {
    Q_OBJECT

  public:
    static constexpr std::size_t backgroundTreeThreshold = 200;
    // The rows of a flat list shown anew from which they are made on a worker: fewer are made in
    // about the time the window took to paint the list once more across a worker's turn.
    static constexpr std::size_t flatRowsBuiltOnWorker = 2000;
    static constexpr int displayPathRole = Qt::UserRole + 1;
    static constexpr int itemIdRole = Qt::UserRole + 2;
    static constexpr int detailRole = Qt::UserRole + 3;
    static constexpr int badgeRole = Qt::UserRole + 4;
    static constexpr int badgeColorRole = Qt::UserRole + 5;
    static constexpr int fileCountRole = Qt::UserRole + 6;

    explicit FileStatusTableView(FileStatusTableValue value, QWidget* parent = nullptr);
    ~FileStatusTableView() override;

    std::function<void(const std::vector<client::ChangeListItem>&,
                       const std::optional<client::ChangeListItem>&)>
        onSelect;
    std::function<void(const std::vector<client::ChangeListItem>&)> onPrimaryAction;
    std::function<void(const std::vector<client::ChangeListItem>&)> onRequestDiscard;
    std::function<void(store::RepositoryFileAction, const store::RepositoryFileActionTarget&)>
        onFileAction;
    std::function<void(const std::vector<client::ChangeListItem>&)> onRequestIgnore;

    void update(FileStatusTableValue value);
    // As `update`, with items the caller keeps (those of `value` are not read): rows already
    // shown stay, and only those that differ are copied, as a copy of a long list would stall
    // the main thread.
    // With `revision`, the items are the store's lists of that revision: a flat list that shows
    // those of its `from` applies the changes the store worked out, without looking at the
    // rows, and one that shows the same revision already changes nothing.
    void updateItems(const std::vector<client::ChangeListItem>& items, FileStatusTableValue value,
                     std::optional<FileStatusRowsRevision> revision = std::nullopt);
    // A value whose items and mode are unchanged: only the selection and the busy state.
    void updateSelection(const QSet<QString>& selectedIDs, bool isMutating);
    store::FileStatusDisplayMode displayMode() const { return m_displayMode; }

    // The menu for a right click at a point of the viewport, or none below the last row. Makes
    // a clicked file outside the selection, or a clicked directory's files, the selection.
    std::unique_ptr<QMenu> contextMenu(QPoint viewportPoint);
    // The rows installed, for checks of what the outline shows.
    const ChangeTreeNodes& rootNodes() const;
    const QSet<QString>& expandedDirectoryIDs() const { return m_expandedDirectoryIDs; }
    std::int64_t contentGeneration() const { return m_contentGeneration; }
    std::optional<std::uint64_t> shownRevision() const { return m_shownRevision; }
    // The node a model index shows.
    static const ChangeTreeNode* nodeAt(const QModelIndex& index);
    QModelIndex indexOfNode(const QString& id) const;

    void performPrimaryAction();
    // Whether the rows of the last content given are installed: false while a worker still
    // makes the rows of a long list, when the view shows the rows before them.
    bool holdsItsContent() const;

  signals:
    // A content change is installed and shown (after a background build, when it lands).
    void contentInstalled();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

  private:
    struct ViewportAnchor {
        std::optional<QString> nodeID;
        int rowOffset = 0;
        int origin = 0;
    };

    bool showsItems(const std::vector<client::ChangeListItem>& items) const;
    // `revision`, when given, names the store's lists the items are one of; when it carries
    // them, a worker reads them to make a long list's rows.
    void rebuildContent(const std::vector<client::ChangeListItem>& items,
                        const store::RowChanges* changes = nullptr,
                        const std::optional<FileStatusRowsRevision>& revision = std::nullopt);
    bool canMerge(store::FileStatusDisplayMode mode) const;
    void announceInstalledContent();
    // A list of items that rows refer to, kept while they do.
    using RowItems = std::shared_ptr<const std::vector<client::ChangeListItem>>;
    // Qt's table keeps its entries in blocks, where a standard map allocated a node for each of
    // a hundred thousand rows and chained them.
    using NodeIndex = QHash<QString, const ChangeTreeNode*>;
    // With `index`, the index of the rows made beside them off the main thread, the tree is
    // installed anew; without, it is merged into the rows shown where it can be.
    void installTree(ChangeTreeNodes nodes, std::int64_t generation,
                     std::optional<NodeIndex> index = std::nullopt);
    // Changes the installed rows into the items (flat) or the tree given; flat rows by the
    // changes given, when there are any. `kept` holds the items the rows are to refer to: the
    // flat items given, when something keeps them, or the tree's; flat items not kept are
    // copied where a row comes or changes.
    void installMergedRows(ChangeTreeNodes* tree, const std::vector<client::ChangeListItem>* items,
                           const store::RowChanges* changes, RowItems kept);
    // Removed rows go to `retired`, inserted ones to `inserted`, and fresh nodes the merge did
    // not take to `spent`.
    bool mergeDirectory(ChangeTreeNode* directory, ChangeTreeNodes& fresh, ChangeTreeNodes& retired,
                        std::vector<ChangeTreeNode*>& inserted, ChangeTreeNodes& spent);
    // Installs rows anew, which refer to the items `kept` holds.
    void installNodes(ChangeTreeNodes nodes, RowItems kept, store::FileStatusDisplayMode mode,
                      std::int64_t generation, std::optional<NodeIndex> index = std::nullopt);
    // Holds the items the installed rows now refer to, letting go of those before.
    void keepRowItems(RowItems items);
    void finishTreeInstall(std::int64_t generation, std::optional<ViewportAnchor> anchor);
    void expandStoredDirectories();
    // Expands the stored directories among `nodes` and, below those, theirs.
    void expandStoredBelow(const ChangeTreeNodes& nodes);
    void applySelection(const QSet<QString>& ids);
    // Every node of `nodes` and below by id; pure, so that a worker makes it beside the rows.
    static NodeIndex indexOfNodes(const ChangeTreeNodes& nodes);
    static void addToIndex(NodeIndex& index, const ChangeTreeNode& node);
    // The flat rows of `items` in order, made in two halves at once, and their index.
    static ChangeTreeNodes buildSplitFlatRows(const std::vector<client::ChangeListItem>& items,
                                              NodeIndex& index);
    void rebuildNodeIndex();
    // Adds a node and those below it to the index, or takes them out.
    void indexNodes(const ChangeTreeNode& node);
    void forgetNodes(const ChangeTreeNode& node);
    // Whether every directory above the node is expanded.
    bool isShown(const ChangeTreeNode& node) const;
    // The node of an id when its row is shown.
    const ChangeTreeNode* shownNode(const QString& id) const;
    std::optional<ViewportAnchor> captureViewport();
    void restoreViewport(const std::optional<ViewportAnchor>& anchor);
    std::vector<client::ChangeListItem> selectedItemsInOrder() const;
    std::unique_ptr<QMenu> fileMenu(const std::vector<client::ChangeListItem>& targets,
                                    const client::ChangeListItem& primary,
                                    const std::optional<QString>& directoryPath);
    void selectForContextMenu(const std::vector<client::ChangeListItem>& items);

    // The value given, but for its items, which are `m_items`.
    FileStatusTableValue m_parent;
    // The items of the tree last built, shared with the build that reads them: the store's list
    // when it gave one, else a list of the view's own. None for flat rows.
    std::shared_ptr<const std::vector<client::ChangeListItem>> m_items;
    // The items the installed rows refer to; flat rows of items that nothing kept hold copies of
    // their own instead.
    RowItems m_rowItems;
    // The content generation whose items `m_items` are.
    std::int64_t m_itemsGeneration = 0;
    ChangeOutlineModel* m_model;
    store::FileStatusDisplayMode m_displayMode;
    std::optional<store::FileStatusDisplayMode> m_installedMode;
    // The rows by id, directories included, kept as rows come and go.
    NodeIndex m_nodeByID;
    // The store's revision of the lists whose flat rows a worker is making.
    std::optional<std::uint64_t> m_buildingRevision;
    QSet<QString> m_expandedDirectoryIDs;
    bool m_hasInitializedTreeExpansion = false;
    bool m_isApplyingSelection = false;
    bool m_isRebuildingContent = false;
    std::int64_t m_contentGeneration = 0;
    // The content generation whose rows are installed.
    std::int64_t m_installedGeneration = 0;
    std::optional<ViewportAnchor> m_pendingViewport;
    // The store's revision of the lists the flat rows show, when they show such lists.
    std::optional<std::uint64_t> m_shownRevision;
};

}  // namespace corvane::views
