#include "views/status/file_status_table_view.h"

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <span>
#include <thread>

#include "client/performance_interval.h"
#include "client/thread_hand_off.h"
#include "platform/icons.h"
#include "text/localized_text.h"
#include "views/kit/system_colors.h"

namespace corvane::views {

using client::ChangeArea;
using client::ChangeListItem;
using store::FileStatusDisplayMode;
using store::RepositoryFileAction;
using store::RepositoryFileActionTarget;
using text::LocalizedText;

namespace {

// Ends rows no longer shown on a worker: freeing a hundred thousand of them is a stall of its
// own.
template <class Rows>
void releaseOnWorker(Rows rows) {
    // An emptied list keeps its memory, which is freed there too.
    if constexpr (requires { rows.capacity(); }) {
        if (rows.capacity() == 0) {
            return;
        }
    } else if constexpr (requires { rows.empty(); }) {
        if (rows.empty()) {
            return;
        }
    }
    client::startOn(
        client::backgroundPool(),
        [released = std::make_shared<Rows>(std::move(rows))]() mutable { released.reset(); });
}

QString displayPathOf(const ChangeListItem& item) {
    return QString::fromStdString(item.change->displayPath);
}

// The letter the badge shows: the index status in the staged list, "?" for an untracked file,
// else the worktree status.
QString badgeCode(const ChangeListItem& item) {
    if (item.area == ChangeArea::staged) {
        return QString::fromStdString(item.change->indexStatus);
    }
    if (item.change->kind == bindings::FileChangeKind::untracked) {
        return QStringLiteral("?");
    }
    return QString::fromStdString(item.change->worktreeStatus);
}

QColor changeBadgeColor(const ChangeListItem& item) {
    if (item.change->isConflicted) {
        return systemOrange();
    }
    const QString code = badgeCode(item);
    if (code == u"A" || code == u"?") {
        return systemGreen();
    }
    if (code == u"D") {
        return systemRed();
    }
    if (code == u"R") {
        return systemBlue();
    }
    return systemYellow();
}

QString detailText(const ChangeListItem& item, FileStatusDisplayMode mode) {
    if (item.change->originalDisplayPath) {
        return LocalizedText::changeRenamedFrom(
            QString::fromStdString(*item.change->originalDisplayPath));
    }
    if (mode == FileStatusDisplayMode::tree) {
        return item.statusTitle();
    }
    const QString path = displayPathOf(item);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0) {
        return item.statusTitle();
    }
    return path.left(slash);
}

}  // namespace

// The installed rows as a Qt item model; every node is addressed by its pointer.
class ChangeOutlineModel : public QAbstractItemModel {
  public:
    ChangeOutlineModel(FileStatusTableView& view) : QAbstractItemModel(&view), m_view(view) {}

    ChangeTreeNodes roots;
    FileStatusDisplayMode mode = FileStatusDisplayMode::flat;

    // The list a merge rebuilt the rows in, kept empty with its memory for the next merge.
    ChangeTreeNodes takeMergeBuffer() { return std::exchange(m_splice.done, {}); }

    void resetRoots(ChangeTreeNodes nodes, FileStatusDisplayMode newMode) {
        beginResetModel();
        // The builds number the rows they make: numbered here, each of a hundred thousand fresh
        // rows was touched again on the main thread.
        ChangeTreeNodes replaced = std::exchange(roots, std::move(nodes));
        mode = newMode;
        endResetModel();
        releaseOnWorker(std::move(replaced));
    }

    QModelIndex indexOf(const ChangeTreeNode* node) const {
        return node ? createIndex(rowOf(node), 0, const_cast<ChangeTreeNode*>(node))
                    : QModelIndex();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (column != 0 || row < 0) {
            return {};
        }
        const ChangeTreeNodes& list = listOf(nodeOf(parent));
        if (row >= countOf(list)) {
            return {};
        }
        return createIndex(row, 0, at(list, row));
    }

    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid()) {
            return {};
        }
        return indexOf(nodeOf(child)->parent);
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return countOf(listOf(nodeOf(parent)));
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }

    bool hasChildren(const QModelIndex& parent = {}) const override { return rowCount(parent) > 0; }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) {
            return Qt::NoItemFlags;
        }
        const auto* node = static_cast<ChangeTreeNode*>(index.internalPointer());
        // Directory rows group files; only files can be selected, and a file never has rows of
        // its own, which spares the view asking of each file as it lays the rows out.
        return node->item ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                          : Qt::ItemIsEnabled;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) {
            return {};
        }
        const auto* node = static_cast<ChangeTreeNode*>(index.internalPointer());
        if (!node->item) {
            switch (role) {
                case Qt::DisplayRole:
                case Qt::ToolTipRole:
                    return node->name;
                case Qt::AccessibleTextRole:
                    return node->name;
                case FileStatusTableView::fileCountRole:
                    return QVariant::fromValue<qint64>(node->fileCount());
                case FileStatusTableView::itemIdRole:
                    return node->id;
                default:
                    return {};
            }
        }
        const ChangeListItem& item = *node->item;
        switch (role) {
            case Qt::DisplayRole:
                return node->shownName();
            case Qt::ToolTipRole:
            case FileStatusTableView::displayPathRole:
                return displayPathOf(item);
            case Qt::AccessibleTextRole:
                return displayPathOf(item) + QStringLiteral(", ") + item.statusTitle();
            case FileStatusTableView::itemIdRole:
                return item.id;
            case FileStatusTableView::detailRole:
                return detailText(item, mode);
            case FileStatusTableView::badgeRole:
                return badgeCode(item);
            case FileStatusTableView::badgeColorRole:
                return changeBadgeColor(item);
            default:
                return {};
        }
    }

    // A fresh list for `mergeRows`: flat items, whose nodes are made only for inserted rows.
    // Rows refer to items the view keeps for them; of items it does not keep, a row that comes or
    // changes copies its own, and the others go on referring to the items they had.
    struct FreshItems {
        const std::vector<ChangeListItem>& items;
        bool kept = false;

        std::size_t size() const { return items.size(); }
        const QString& id(std::size_t index) const { return items[index].id; }
        bool follows(const ChangeTreeNode& old, std::size_t index) const {
            return old.item && precedesInFileOrder(*old.item, items[index]);
        }
        std::unique_ptr<ChangeTreeNode> take(std::size_t index) {
            auto node = std::make_unique<ChangeTreeNode>();
            node->id = items[index].id;
            if (kept) {
                node->referTo(items[index]);
            } else {
                node->keepCopyOf(items[index]);
            }
            return node;
        }
        bool refresh(ChangeTreeNode& old, std::size_t index) {
            const bool same = *old.item == items[index];
            if (kept) {
                old.referTo(items[index]);
            } else if (!same) {
                old.keepCopyOf(items[index]);
            }
            return !same;
        }
        // A row the changes keep, now at `index`, whose item they say is the same.
        void keep(ChangeTreeNode& old, std::size_t index) {
            if (kept) {
                old.referTo(items[index]);
            }
        }
    };

    // A fresh list for `mergeRows`: the nodes of a tree built off the main thread. Directories
    // met in both lists are kept with their fresh children, merged once the list is done.
    struct FreshNodes {
        ChangeTreeNodes& nodes;
        std::vector<std::pair<ChangeTreeNode*, std::unique_ptr<ChangeTreeNode>>> keptDirectories;

        std::size_t size() const { return nodes.size(); }
        const QString& id(std::size_t index) const { return nodes[index]->id; }
        bool follows(const ChangeTreeNode& old, std::size_t index) const {
            return precedesInTree(old, *nodes[index]);
        }
        std::unique_ptr<ChangeTreeNode> take(std::size_t index) { return std::move(nodes[index]); }
        bool refresh(ChangeTreeNode& old, std::size_t index) {
            ChangeTreeNode& fresh = *nodes[index];
            if (old.isDirectory() != fresh.isDirectory()) {
                return false;
            }
            if (old.isDirectory()) {
                keptDirectories.emplace_back(&old, std::move(nodes[index]));
                return false;
            }
            // The build found the item among those shown, which the rows shown hold. Either way
            // the row refers to the fresh item, as the items before go once the tree is merged.
            const bool same = fresh.sameAsShown || *old.item == *fresh.item;
            old.item = fresh.item;
            old.ownItem = std::move(fresh.ownItem);
            if (!same) {
                old.name = std::move(fresh.name);
            }
            return !same;
        }
    };

    // Turns the rows of `parent` into the fresh list by removing and inserting runs of rows;
    // rows of the same id stay (reloaded in place when their item changed), so that selection,
    // current row, expansion and scroll position survive. Both lists being in sibling order keeps
    // the runs few; an order they do not share only makes more of them. Removed nodes go to
    // `retired`, kept alive while indexes may still name them; inserted nodes are added to
    // `inserted`. Answers whether any row changed.
    template <typename Fresh>
    bool mergeRows(ChangeTreeNode* parent, Fresh& fresh, ChangeTreeNodes& retired,
                   std::vector<ChangeTreeNode*>& inserted) {
        ChangeTreeNodes& list = parent ? parent->children : roots;
        const QModelIndex parentIndex = indexOf(parent);
        m_splice.list = &list;
        m_splice.done.clear();
        m_splice.done.reserve(std::max(list.size(), fresh.size()));
        m_splice.next = 0;
        std::size_t& next = m_splice.next;
        ChangeTreeNodes& done = m_splice.done;
        std::vector<ChangeTreeNode*> reloaded;
        bool changed = false;
        std::size_t freshIndex = 0;
        // The rows both lists end with stay as they are, so that lists out of sibling order
        // still change by their middle only.
        std::size_t suffix = 0;
        while (suffix < list.size() && suffix < fresh.size() &&
               list[list.size() - 1 - suffix]->id == fresh.id(fresh.size() - 1 - suffix)) {
            ++suffix;
        }
        const std::size_t oldEnd = list.size() - suffix;
        const std::size_t freshEnd = fresh.size() - suffix;
        const auto keep = [&] {
            ChangeTreeNode* node = list[next].get();
            node->row = static_cast<int>(done.size());
            if (fresh.refresh(*node, freshIndex)) {
                reloaded.push_back(node);
            }
            done.push_back(std::move(list[next]));
            ++next;
            ++freshIndex;
        };
        // Whether the old row at `index` goes: the fresh list has passed its place.
        const auto removes = [&](std::size_t index) {
            return freshIndex == freshEnd || (list[index]->id != fresh.id(freshIndex) &&
                                              fresh.follows(*list[index], freshIndex));
        };
        while (next < oldEnd || freshIndex < freshEnd) {
            if (next < oldEnd && freshIndex < freshEnd && list[next]->id == fresh.id(freshIndex)) {
                keep();
                continue;
            }
            changed = true;
            const int first = static_cast<int>(done.size());
            if (next < oldEnd && removes(next)) {
                std::size_t end = next + 1;
                while (end < oldEnd && removes(end)) {
                    ++end;
                }
                beginRemoveRows(parentIndex, first, first + static_cast<int>(end - next) - 1);
                for (std::size_t index = next; index < end; ++index) {
                    retired.push_back(std::move(list[index]));
                }
                next = end;
                endRemoveRows();
                continue;
            }
            std::size_t end = freshIndex + 1;
            while (end < freshEnd && (next == oldEnd || (list[next]->id != fresh.id(end) &&
                                                         !fresh.follows(*list[next], end)))) {
                ++end;
            }
            beginInsertRows(parentIndex, first, first + static_cast<int>(end - freshIndex) - 1);
            for (std::size_t index = freshIndex; index < end; ++index) {
                std::unique_ptr<ChangeTreeNode> node = fresh.take(index);
                node->parent = parent;
                node->row = static_cast<int>(done.size());
                inserted.push_back(node.get());
                done.push_back(std::move(node));
            }
            freshIndex = end;
            endInsertRows();
        }
        while (next < list.size()) {
            keep();
        }
        list.swap(done);
        done.clear();
        m_splice.list = nullptr;
        for (ChangeTreeNode* node : reloaded) {
            const QModelIndex index = indexOf(node);
            emit dataChanged(index, index);
        }
        return changed || !reloaded.empty();
    }

    // Turns the top rows into the fresh flat items by the runs given, which must be those from
    // the items shown to these: rows between runs stay, the named kept rows take their new item.
    // Answers false, changing nothing, when the runs do not fit the rows shown.
    bool applyRowChanges(const store::RowChanges& changes, FreshItems& fresh,
                         ChangeTreeNodes& retired, std::vector<ChangeTreeNode*>& inserted,
                         bool& changed) {
        ChangeTreeNodes& list = roots;
        std::size_t removedCount = 0;
        std::size_t insertedCount = 0;
        std::size_t oldEnd = 0;
        for (const store::RowChanges::Run& run : changes.runs) {
            if (run.oldStart < oldEnd || run.oldStart + run.oldCount > list.size() ||
                run.newStart + run.newCount > fresh.size() ||
                run.newStart + removedCount != run.oldStart + insertedCount) {
                return false;
            }
            oldEnd = run.oldStart + run.oldCount;
            removedCount += run.oldCount;
            insertedCount += run.newCount;
        }
        if (list.size() - removedCount + insertedCount != fresh.size()) {
            return false;
        }
        m_splice.list = &list;
        m_splice.done.clear();
        m_splice.done.reserve(fresh.size());
        m_splice.next = 0;
        std::size_t& next = m_splice.next;
        ChangeTreeNodes& done = m_splice.done;
        const auto keepTo = [&](std::size_t end) {
            while (next < end) {
                list[next]->row = static_cast<int>(done.size());
                fresh.keep(*list[next], done.size());
                done.push_back(std::move(list[next]));
                ++next;
            }
        };
        for (const store::RowChanges::Run& run : changes.runs) {
            keepTo(run.oldStart);
            const int first = static_cast<int>(done.size());
            if (run.oldCount > 0) {
                beginRemoveRows({}, first, first + static_cast<int>(run.oldCount) - 1);
                for (std::size_t index = next; index < next + run.oldCount; ++index) {
                    retired.push_back(std::move(list[index]));
                }
                next += run.oldCount;
                endRemoveRows();
            }
            if (run.newCount > 0) {
                beginInsertRows({}, first, first + static_cast<int>(run.newCount) - 1);
                for (std::size_t index = run.newStart; index < run.newStart + run.newCount;
                     ++index) {
                    std::unique_ptr<ChangeTreeNode> node = fresh.take(index);
                    node->row = static_cast<int>(done.size());
                    inserted.push_back(node.get());
                    done.push_back(std::move(node));
                }
                endInsertRows();
            }
        }
        keepTo(list.size());
        list.swap(done);
        done.clear();
        m_splice.list = nullptr;
        changed = !changes.runs.empty();
        for (const std::size_t index : changes.changed) {
            // A kept row refers to its new item already; one of items not kept takes a copy.
            if (index >= list.size() || (!fresh.kept && !fresh.refresh(*list[index], index))) {
                continue;
            }
            changed = true;
            const QModelIndex row = indexOf(list[index].get());
            emit dataChanged(row, row);
        }
        return true;
    }

  private:
    static ChangeTreeNode* nodeOf(const QModelIndex& index) {
        return index.isValid() ? static_cast<ChangeTreeNode*>(index.internalPointer()) : nullptr;
    }

    const ChangeTreeNodes& listOf(const ChangeTreeNode* parent) const {
        return parent ? parent->children : roots;
    }

    bool isSpliced(const ChangeTreeNodes& list) const { return &list == m_splice.list; }

    int countOf(const ChangeTreeNodes& list) const {
        if (isSpliced(list)) {
            return static_cast<int>(m_splice.done.size() + list.size() - m_splice.next);
        }
        return static_cast<int>(list.size());
    }

    ChangeTreeNode* at(const ChangeTreeNodes& list, int row) const {
        const auto index = static_cast<std::size_t>(row);
        if (isSpliced(list)) {
            const std::size_t done = m_splice.done.size();
            return index < done ? m_splice.done[index].get()
                                : list[m_splice.next + index - done].get();
        }
        return list[index].get();
    }

    // A node's row; in a list being merged, rows not reached yet still hold their old place.
    int rowOf(const ChangeTreeNode* node) const {
        const ChangeTreeNodes& list = listOf(node->parent);
        const auto row = static_cast<std::size_t>(node->row);
        if (isSpliced(list) && row >= m_splice.next && row < list.size() &&
            list[row].get() == node) {
            return static_cast<int>(m_splice.done.size() + row - m_splice.next);
        }
        return node->row;
    }

    // The list `mergeRows` is rewriting: its first rows are `done`, then the old rows from
    // `next` on, so that a change in the middle of a long list moves no other row.
    struct Splice {
        const ChangeTreeNodes* list = nullptr;
        ChangeTreeNodes done;
        std::size_t next = 0;
    };

    FileStatusTableView& m_view;
    Splice m_splice;
};

namespace {

// Draws a file row (status badge, name, and the directory or status word below) or a directory
// row (folder, name, file count).
class ChangeCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), 30};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = {};
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style) {
            style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        }
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        const QColor textColor =
            palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        QColor secondary = textColor;
        secondary.setAlphaF(0.6f);
        const QRect rect = option.rect;
        painter->save();
        if (index.data(FileStatusTableView::fileCountRole).isValid()) {
            const QIcon folder = platform::symbolIcon(QStringLiteral("folder"));
            const int iconY = rect.top() + (rect.height() - 14) / 2;
            folder.paint(painter, QRect(rect.left() + 4, iconY, 14, 14));
            QFont countFont = option.font;
            countFont.setPointSizeF(countFont.pointSizeF() * 10.0 / 12.0);
            const QString count =
                QString::number(index.data(FileStatusTableView::fileCountRole).toLongLong());
            const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
            painter->setFont(countFont);
            painter->setPen(secondary);
            const QRect countRect(rect.right() - 8 - countWidth, rect.top(), countWidth,
                                  rect.height());
            painter->drawText(countRect, Qt::AlignVCenter | Qt::AlignRight, count);
            QFont nameFont = option.font;
            nameFont.setWeight(QFont::Medium);
            painter->setFont(nameFont);
            painter->setPen(textColor);
            const QRect nameRect(rect.left() + 24, rect.top(),
                                 std::max(0, countRect.left() - 6 - (rect.left() + 24)),
                                 rect.height());
            painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                              QFontMetrics(nameFont).elidedText(index.data().toString(),
                                                                Qt::ElideMiddle, nameRect.width()));
            painter->restore();
            return;
        }
        const int height = rect.height();
        const int textTop = rect.top() + std::max(0, (height - 28) / 2);
        const int textWidth = std::max(0, rect.width() - 42);
        QFont badgeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        badgeFont.setPointSizeF(option.font.pointSizeF() * 11.0 / 12.0);
        badgeFont.setBold(true);
        painter->setFont(badgeFont);
        painter->setPen(index.data(FileStatusTableView::badgeColorRole).value<QColor>());
        painter->drawText(QRect(rect.left() + 8, rect.top() + (height - 14) / 2, 18, 14),
                          Qt::AlignCenter, index.data(FileStatusTableView::badgeRole).toString());
        QFont nameFont = option.font;
        nameFont.setWeight(QFont::Medium);
        painter->setFont(nameFont);
        painter->setPen(textColor);
        painter->drawText(
            QRect(rect.left() + 34, textTop, textWidth, 16), Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideMiddle, textWidth));
        QFont detailFont = option.font;
        detailFont.setPointSizeF(option.font.pointSizeF() * 10.0 / 12.0);
        painter->setFont(detailFont);
        painter->setPen(secondary);
        painter->drawText(QRect(rect.left() + 34, textTop + 16, textWidth, 12),
                          Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(detailFont)
                              .elidedText(index.data(FileStatusTableView::detailRole).toString(),
                                          Qt::ElideMiddle, textWidth));
        painter->restore();
    }
};

}  // namespace

FileStatusTableView::FileStatusTableView(FileStatusTableValue value, QWidget* parent)
    : QTreeView(parent),
      m_parent(std::move(value)),
      m_items(std::make_shared<std::vector<ChangeListItem>>()),
      m_model(new ChangeOutlineModel(*this)),
      m_displayMode(m_parent.displayMode) {
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setIndentation(14);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    setExpandsOnDoubleClick(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new ChangeCellDelegate(this));
    setModel(m_model);
    header()->setStretchLastSection(true);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!m_isRebuildingContent) {
            m_expandedDirectoryIDs.insert(nodeAt(index)->id);
        }
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (!m_isRebuildingContent) {
            m_expandedDirectoryIDs.remove(nodeAt(index)->id);
        }
    });
    const std::vector<ChangeListItem> items = std::move(m_parent.items);
    m_parent.items.clear();
    rebuildContent(items);
}

FileStatusTableView::~FileStatusTableView() {
    // A closing window's rows end on a worker, as replaced ones do: freeing a hundred thousand
    // is a stall of its own. The view lets go of the model first, so that it names none of them,
    // telling no one of the selection that goes with it.
    onSelect = nullptr;
    m_isRebuildingContent = true;
    setModel(nullptr);
    releaseOnWorker(std::exchange(m_model->roots, {}));
    releaseOnWorker(m_model->takeMergeBuffer());
    releaseOnWorker(std::exchange(m_nodeByID, {}));
    releaseOnWorker(std::exchange(m_items, nullptr));
    releaseOnWorker(std::exchange(m_rowItems, nullptr));
}

const ChangeTreeNodes& FileStatusTableView::rootNodes() const {
    return m_model->roots;
}

const ChangeTreeNode* FileStatusTableView::nodeAt(const QModelIndex& index) {
    return index.isValid() ? static_cast<const ChangeTreeNode*>(index.internalPointer()) : nullptr;
}

void FileStatusTableView::update(FileStatusTableValue value) {
    const std::vector<ChangeListItem> items = std::move(value.items);
    updateItems(items, std::move(value));
}

void FileStatusTableView::updateItems(const std::vector<ChangeListItem>& items,
                                      FileStatusTableValue value,
                                      std::optional<FileStatusRowsRevision> revision) {
    const bool flat = value.displayMode == FileStatusDisplayMode::flat &&
                      m_displayMode == FileStatusDisplayMode::flat && canMerge(m_displayMode);
    // Rows known to show the store's lists need no look at them: the same revision is the same
    // rows, and the revision after them comes with its changes.
    const bool shown = flat && revision && m_shownRevision == revision->revision;
    // The rows of these lists are being made already.
    const bool building = value.displayMode == FileStatusDisplayMode::flat &&
                          m_displayMode == FileStatusDisplayMode::flat && revision &&
                          m_buildingRevision == revision->revision;
    const store::RowChanges* changes =
        flat && revision && revision->changes && m_shownRevision == revision->from
            ? revision->changes
            : nullptr;
    const bool contentChanged =
        !shown && !building &&
        (changes || value.displayMode != m_displayMode || !showsItems(items));
    value.items.clear();
    m_parent = std::move(value);
    if (contentChanged) {
        m_displayMode = m_parent.displayMode;
        m_buildingRevision.reset();
        rebuildContent(items, changes, revision);
    }
    m_shownRevision = revision && m_displayMode == FileStatusDisplayMode::flat &&
                              m_installedMode == FileStatusDisplayMode::flat
                          ? std::optional(revision->revision)
                          : std::nullopt;
    applySelection(m_parent.selectedIDs);
}

bool FileStatusTableView::showsItems(const std::vector<ChangeListItem>& items) const {
    if (m_displayMode == FileStatusDisplayMode::tree) {
        // While a build runs, the items held are those before it.
        return m_itemsGeneration == m_contentGeneration && *m_items == items;
    }
    // Flat rows are installed at once, one per item in order.
    const ChangeTreeNodes& roots = m_model->roots;
    return m_installedMode == FileStatusDisplayMode::flat && roots.size() == items.size() &&
           std::equal(roots.begin(), roots.end(), items.begin(),
                      [](const std::unique_ptr<ChangeTreeNode>& node, const ChangeListItem& item) {
                          return node->item && *node->item == item;
                      });
}

void FileStatusTableView::updateSelection(const QSet<QString>& selectedIDs, bool isMutating) {
    m_parent.selectedIDs = selectedIDs;
    m_parent.isMutating = isMutating;
    applySelection(m_parent.selectedIDs);
}

void FileStatusTableView::rebuildContent(const std::vector<ChangeListItem>& items,
                                         const store::RowChanges* changes,
                                         const std::optional<FileStatusRowsRevision>& revision) {
    client::PerformanceInterval interval("table_snapshot", static_cast<std::int64_t>(items.size()));
    const std::int64_t generation = ++m_contentGeneration;
    // The store's lists that hold the items, which a worker may read while they are shown.
    std::shared_ptr<const store::ChangeLists> lists = revision ? revision->lists : nullptr;
    if (lists && &items != &lists->unstaged && &items != &lists->staged) {
        lists.reset();
    }
    if (m_displayMode == FileStatusDisplayMode::flat) {
        // The store's list, kept for the rows that refer to its items: its lists never change.
        const RowItems listed = lists ? RowItems(lists, &items) : nullptr;
        // No tree's items are kept; rows still shown of one hold them while they refer to them.
        if (!m_items->empty()) {
            releaseOnWorker(
                std::exchange(m_items, std::make_shared<std::vector<ChangeListItem>>()));
        }
        // A long list that is mostly new, as on the first show, is made anew rather than merged
        // into the rows shown: its rows and their index are made on a worker, where making a
        // hundred thousand of them held the main thread for a fifth of a second.
        const bool mostlyNew = lists && items.size() >= backgroundTreeThreshold &&
                               m_model->roots.size() * 2 < items.size();
        if (canMerge(FileStatusDisplayMode::flat) && !mostlyNew) {
            installMergedRows(nullptr, &items, changes, listed);
        } else if (mostlyNew && items.size() < flatRowsBuiltOnWorker) {
            // A short list's rows are made in this turn: across a worker's turn the window
            // painted the list once more, still empty, before it painted them.
            installNodes(buildFlatRows(*listed), listed, FileStatusDisplayMode::flat, generation);
        } else if (mostlyNew) {
            m_buildingRevision = revision->revision;
            struct Built {
                ChangeTreeNodes nodes;
                NodeIndex index;
                // The items the rows refer to, handed on with them: held by the handler below
                // they were held as long as the connection.
                RowItems listed;
            };
            auto* watcher = new QFutureWatcher<std::shared_ptr<Built>>(this);
            connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
                std::shared_ptr<Built> built = watcher->result();
                watcher->deleteLater();
                if (generation == m_contentGeneration) {
                    const std::optional<std::uint64_t> shown =
                        std::exchange(m_buildingRevision, std::nullopt);
                    installNodes(std::move(built->nodes), std::move(built->listed),
                                 FileStatusDisplayMode::flat, generation, std::move(built->index));
                    m_shownRevision = shown;
                }
                releaseOnWorker(std::move(built));
            });
            watcher->setFuture(client::runInBackground([listed] {
                auto built = std::make_shared<Built>();
                built->nodes = buildSplitFlatRows(*listed, built->index);
                built->listed = listed;
                return built;
            }));
        } else {
            // Items the view does not hold otherwise are copied for the rows to refer to.
            const RowItems kept =
                listed ? listed : std::make_shared<const std::vector<ChangeListItem>>(items);
            installNodes(buildFlatRows(*kept), kept, m_displayMode, generation);
        }
        return;
    }
    if (items.size() < backgroundTreeThreshold) {
        releaseOnWorker(
            std::exchange(m_items, std::make_shared<std::vector<ChangeListItem>>(items)));
        m_itemsGeneration = generation;
        installTree(buildChangeTree(*m_items, FileStatusDisplayMode::tree), generation);
        return;
    }
    struct Built {
        RowItems items;
        ChangeTreeNodes nodes;
        std::optional<NodeIndex> index;
    };
    auto* watcher = new QFutureWatcher<std::shared_ptr<Built>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        std::shared_ptr<Built> built = watcher->result();
        watcher->deleteLater();
        if (generation == m_contentGeneration) {
            releaseOnWorker(std::exchange(m_items, std::move(built->items)));
            m_itemsGeneration = generation;
            installTree(std::move(built->nodes), generation, std::move(built->index));
        }
        releaseOnWorker(std::move(built));
    });
    // A tree that is mostly new, as on the first show or on a switch from the flat list, is
    // installed anew, with the index of its rows made on the worker: merged into the rows shown,
    // indexing a hundred thousand rows held the main thread for longer than a frame. Of a tree
    // much like the one shown, the worker finds which files keep the item their row shows, so
    // that the merge compares none of them. The items held are those of the rows shown while
    // this build's generation is the last.
    const std::shared_ptr<const std::vector<ChangeListItem>> shown = m_items;
    const bool anew = !canMerge(FileStatusDisplayMode::tree) || shown->size() * 2 < items.size();
    const auto build = [shown, anew](std::shared_ptr<Built> built) {
        built->nodes = buildChangeTree(*built->items, FileStatusDisplayMode::tree,
                                       anew ? nullptr : shown.get());
        if (anew) {
            built->index = indexOfNodes(built->nodes);
        }
        return built;
    };
    if (lists) {
        // The store's list is kept as the tree's items, never copied: its lists never change.
        watcher->setFuture(client::runInBackground([listed = RowItems(lists, &items), build] {
            auto built = std::make_shared<Built>();
            built->items = listed;
            return build(std::move(built));
        }));
        return;
    }
    // The new list as rows of the list held, which the worker copies, and rows given anew: the
    // main thread only compares, where copying a long list would stall it.
    const std::vector<ChangeListItem>& held = *m_items;
    std::vector<std::ptrdiff_t> sources;
    sources.reserve(items.size());
    std::vector<ChangeListItem> fresh;
    std::size_t cursor = 0;
    for (const ChangeListItem& item : items) {
        while (cursor < held.size() && held[cursor].id != item.id &&
               precedesInFileOrder(held[cursor], item)) {
            ++cursor;
        }
        if (cursor < held.size() && held[cursor] == item) {
            sources.push_back(static_cast<std::ptrdiff_t>(cursor++));
        } else {
            cursor += cursor < held.size() && held[cursor].id == item.id ? 1 : 0;
            sources.push_back(-1 - static_cast<std::ptrdiff_t>(fresh.size()));
            fresh.push_back(item);
        }
    }
    // The list held is shared with the build, which reads it while the main thread goes on.
    watcher->setFuture(client::runInBackground(
        [held = shown, sources = std::move(sources), fresh = std::move(fresh), build] {
            auto gathered = std::make_shared<std::vector<ChangeListItem>>();
            gathered->reserve(sources.size());
            for (const std::ptrdiff_t source : sources) {
                gathered->push_back(source >= 0 ? (*held)[static_cast<std::size_t>(source)]
                                                : fresh[static_cast<std::size_t>(-1 - source)]);
            }
            auto built = std::make_shared<Built>();
            built->items = std::move(gathered);
            return build(std::move(built));
        }));
}

bool FileStatusTableView::holdsItsContent() const {
    return m_installedGeneration == m_contentGeneration;
}

void FileStatusTableView::announceInstalledContent() {
    m_installedGeneration = m_contentGeneration;
    emit contentInstalled();
}

bool FileStatusTableView::canMerge(FileStatusDisplayMode mode) const {
    // An install still expanding its directories is replaced whole.
    return m_installedMode == mode && !m_isRebuildingContent;
}

void FileStatusTableView::installTree(ChangeTreeNodes nodes, std::int64_t generation,
                                      std::optional<NodeIndex> index) {
    if (!index && canMerge(FileStatusDisplayMode::tree)) {
        installMergedRows(&nodes, nullptr, nullptr, m_items);
    } else {
        installNodes(std::move(nodes), m_items, FileStatusDisplayMode::tree, generation,
                     std::move(index));
    }
}

void FileStatusTableView::keepRowItems(RowItems items) {
    // The last hold of a long list frees it: on a worker, as rows that go are.
    RowItems previous = std::exchange(m_rowItems, std::move(items));
    if (previous && previous != m_rowItems) {
        releaseOnWorker(std::move(previous));
    }
}

void FileStatusTableView::installMergedRows(ChangeTreeNodes* tree,
                                            const std::vector<ChangeListItem>* items,
                                            const store::RowChanges* changes, RowItems kept) {
    const QPersistentModelIndex top = indexAt(QPoint(1, 1));
    const int topOffset = top.isValid() ? visualRect(top).top() : 0;
    const int origin = verticalScrollBar()->value();
    // The rows that went, and the fresh nodes a tree's merge did not take.
    ChangeTreeNodes retired;
    ChangeTreeNodes spent;
    std::vector<ChangeTreeNode*> inserted;
    m_isRebuildingContent = true;
    bool changed = false;
    if (tree == nullptr) {
        ChangeOutlineModel::FreshItems fresh{*items, kept != nullptr};
        if (!changes || !m_model->applyRowChanges(*changes, fresh, retired, inserted, changed)) {
            changed = m_model->mergeRows(nullptr, fresh, retired, inserted);
        }
    } else {
        changed = mergeDirectory(nullptr, *tree, retired, inserted, spent);
        for (auto& node : *tree) {
            if (node) {
                spent.push_back(std::move(node));
            }
        }
    }
    // The index follows the rows that went and came.
    for (const auto& node : retired) {
        forgetNodes(*node);
    }
    for (const ChangeTreeNode* node : inserted) {
        indexNodes(*node);
    }
    if (!m_expandedDirectoryIDs.isEmpty() &&
        std::any_of(inserted.begin(), inserted.end(),
                    [](const ChangeTreeNode* node) { return node->isDirectory(); })) {
        const bool animated = isAnimated();
        setAnimated(false);
        scheduleDelayedItemsLayout();
        for (ChangeTreeNode* node : inserted) {
            if (node->isDirectory() && m_expandedDirectoryIDs.contains(node->id)) {
                expand(m_model->indexOf(node));
                expandStoredBelow(node->children);
            }
        }
        executeDelayedItemsLayout();
        setAnimated(animated);
    }
    // The rows refer to the items given now, or, of items not kept, to those they had.
    if (kept) {
        keepRowItems(std::move(kept));
    }
    m_isRebuildingContent = false;
    applySelection(m_parent.selectedIDs);
    if (changed) {
        // Rows inserted or removed above the top row keep it where it was.
        executeDelayedItemsLayout();
        verticalScrollBar()->setValue(top.isValid() ? verticalScrollBar()->value() +
                                                          visualRect(top).top() - topOffset
                                                    : origin);
    }
    releaseOnWorker(std::move(retired));
    releaseOnWorker(std::move(spent));
    announceInstalledContent();
}

bool FileStatusTableView::mergeDirectory(ChangeTreeNode* directory, ChangeTreeNodes& fresh,
                                         ChangeTreeNodes& retired,
                                         std::vector<ChangeTreeNode*>& inserted,
                                         ChangeTreeNodes& spent) {
    ChangeOutlineModel::FreshNodes nodes{fresh, {}};
    bool changed = m_model->mergeRows(directory, nodes, retired, inserted);
    for (auto& [kept, keptFresh] : nodes.keptDirectories) {
        if (mergeDirectory(kept, keptFresh->children, retired, inserted, spent)) {
            // Its file count changed.
            const QModelIndex index = m_model->indexOf(kept);
            emit m_model->dataChanged(index, index);
            changed = true;
        }
        spent.push_back(std::move(keptFresh));
    }
    return changed;
}

void FileStatusTableView::installNodes(ChangeTreeNodes nodes, RowItems kept,
                                       FileStatusDisplayMode mode, std::int64_t generation,
                                       std::optional<NodeIndex> index) {
    std::optional<ViewportAnchor> anchor =
        m_pendingViewport ? m_pendingViewport : captureViewport();
    m_pendingViewport = anchor;
    m_isRebuildingContent = true;
    if (mode == FileStatusDisplayMode::tree && !m_hasInitializedTreeExpansion) {
        for (const auto& node : nodes) {
            if (node->isDirectory()) {
                m_expandedDirectoryIDs.insert(node->id);
            }
        }
        m_hasInitializedTreeExpansion = true;
    }
    m_model->resetRoots(std::move(nodes), mode);
    keepRowItems(std::move(kept));
    m_installedMode = mode;
    if (index) {
        releaseOnWorker(std::exchange(m_nodeByID, std::move(*index)));
    } else {
        rebuildNodeIndex();
    }
    if (mode == FileStatusDisplayMode::tree && !m_expandedDirectoryIDs.isEmpty()) {
        QPointer<FileStatusTableView> self(this);
        QTimer::singleShot(0, this, [self, generation, anchor] {
            if (self) {
                self->finishTreeInstall(generation, anchor);
            }
        });
        return;
    }
    m_isRebuildingContent = false;
    applySelection(m_parent.selectedIDs);
    restoreViewport(anchor);
    m_pendingViewport.reset();
    announceInstalledContent();
}

void FileStatusTableView::finishTreeInstall(std::int64_t generation,
                                            std::optional<ViewportAnchor> anchor) {
    if (generation != m_contentGeneration) {
        return;
    }
    m_isRebuildingContent = true;
    expandStoredDirectories();
    m_isRebuildingContent = false;
    applySelection(m_parent.selectedIDs);
    restoreViewport(anchor);
    m_pendingViewport.reset();
    announceInstalledContent();
}

void FileStatusTableView::expandStoredDirectories() {
    if (m_displayMode != FileStatusDisplayMode::tree || m_expandedDirectoryIDs.isEmpty()) {
        return;
    }
    const bool animated = isAnimated();
    setAnimated(false);
    // With a layout pending, each expansion is only recorded; the one layout below places
    // them all, where expanding one by one would lay out the rows again for every directory.
    scheduleDelayedItemsLayout();
    expandStoredBelow(m_model->roots);
    executeDelayedItemsLayout();
    setAnimated(animated);
}

void FileStatusTableView::expandStoredBelow(const ChangeTreeNodes& nodes) {
    // Directories come first among siblings: the walk stops at the first file, so that it
    // visits the directories only, however many files they hold.
    for (const auto& node : nodes) {
        if (!node->isDirectory()) {
            return;
        }
        if (m_expandedDirectoryIDs.contains(node->id)) {
            expand(m_model->indexOf(node.get()));
            expandStoredBelow(node->children);
        }
    }
}

FileStatusTableView::NodeIndex FileStatusTableView::indexOfNodes(const ChangeTreeNodes& nodes) {
    std::size_t count = 0;
    std::function<void(const ChangeTreeNodes&)> measure = [&](const ChangeTreeNodes& list) {
        count += list.size();
        for (const auto& node : list) {
            if (node->isDirectory()) {
                measure(node->children);
            }
        }
    };
    measure(nodes);
    NodeIndex index;
    // Sized once: grown step by step, a hundred thousand rows were placed again and again.
    index.reserve(static_cast<qsizetype>(count));
    std::function<void(const ChangeTreeNodes&)> add = [&](const ChangeTreeNodes& list) {
        for (const auto& node : list) {
            addToIndex(index, *node);
            if (node->isDirectory()) {
                add(node->children);
            }
        }
    };
    add(nodes);
    return index;
}

ChangeTreeNodes FileStatusTableView::buildSplitFlatRows(const std::vector<ChangeListItem>& items,
                                                        NodeIndex& index) {
    // Each row is made on its own: the later half is made on a thread of its own while this one
    // makes the first and indexes it, so that on two processors the rows take about half as long.
    const std::span<const ChangeListItem> all(items);
    const std::size_t half = all.size() / 2;
    ChangeTreeNodes later;
    std::exception_ptr failure;
    std::thread making([&] {
        try {
            later = buildFlatRows(all.subspan(half), static_cast<int>(half));
        } catch (...) {
            failure = std::current_exception();
        }
    });
    ChangeTreeNodes nodes;
    try {
        nodes = buildFlatRows(all.first(half));
        index.reserve(static_cast<qsizetype>(all.size()));
        for (const auto& node : nodes) {
            addToIndex(index, *node);
        }
    } catch (...) {
        making.join();
        throw;
    }
    making.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    nodes.reserve(all.size());
    for (auto& node : later) {
        addToIndex(index, *node);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

void FileStatusTableView::addToIndex(NodeIndex& index, const ChangeTreeNode& node) {
    // The first node of an id keeps it.
    const ChangeTreeNode*& entry = index[node.id];
    if (entry == nullptr) {
        entry = &node;
    }
}

void FileStatusTableView::rebuildNodeIndex() {
    releaseOnWorker(std::exchange(m_nodeByID, indexOfNodes(m_model->roots)));
}

void FileStatusTableView::indexNodes(const ChangeTreeNode& node) {
    addToIndex(m_nodeByID, node);
    for (const auto& child : node.children) {
        indexNodes(*child);
    }
}

void FileStatusTableView::forgetNodes(const ChangeTreeNode& node) {
    const auto found = m_nodeByID.constFind(node.id);
    if (found != m_nodeByID.cend() && found.value() == &node) {
        m_nodeByID.erase(found);
    }
    for (const auto& child : node.children) {
        if (child) {
            forgetNodes(*child);
        }
    }
}

bool FileStatusTableView::isShown(const ChangeTreeNode& node) const {
    for (const ChangeTreeNode* parent = node.parent; parent; parent = parent->parent) {
        if (!isExpanded(m_model->indexOf(parent))) {
            return false;
        }
    }
    return true;
}

std::optional<FileStatusTableView::ViewportAnchor> FileStatusTableView::captureViewport() {
    ViewportAnchor anchor;
    anchor.origin = verticalScrollBar()->value();
    const QModelIndex top = indexAt(QPoint(1, 1));
    if (const ChangeTreeNode* node = nodeAt(top)) {
        anchor.nodeID = node->id;
        anchor.rowOffset = -visualRect(top).top();
    }
    return anchor;
}

void FileStatusTableView::restoreViewport(const std::optional<ViewportAnchor>& anchor) {
    if (!anchor) {
        return;
    }
    executeDelayedItemsLayout();
    int target = anchor->origin;
    if (anchor->nodeID) {
        const QModelIndex index = indexOfNode(*anchor->nodeID);
        if (index.isValid()) {
            target = verticalScrollBar()->value() + visualRect(index).top() + anchor->rowOffset;
        }
    }
    verticalScrollBar()->setValue(target);
}

const ChangeTreeNode* FileStatusTableView::shownNode(const QString& id) const {
    const auto found = m_nodeByID.constFind(id);
    if (found == m_nodeByID.cend()) {
        return nullptr;
    }
    // Flat rows are all shown; in the tree, those below expanded directories only.
    return m_installedMode == FileStatusDisplayMode::flat || isShown(*found.value()) ? found.value()
                                                                                     : nullptr;
}

QModelIndex FileStatusTableView::indexOfNode(const QString& id) const {
    const ChangeTreeNode* node = shownNode(id);
    return node ? m_model->indexOf(node) : QModelIndex();
}

void FileStatusTableView::applySelection(const QSet<QString>& ids) {
    QItemSelection selection;
    // The files shown: in the tree, those below expanded directories only.
    for (const QString& id : ids) {
        if (const ChangeTreeNode* node = shownNode(id); node && node->item) {
            const QModelIndex index = m_model->indexOf(node);
            selection.select(index, index);
        }
    }
    QItemSelectionModel* model = selectionModel();
    QSet<QModelIndex> wanted;
    for (const QModelIndex& index : selection.indexes()) {
        wanted.insert(index);
    }
    const QModelIndexList current = model->selectedIndexes();
    if (wanted.size() == current.size() &&
        std::all_of(current.begin(), current.end(),
                    [&](const QModelIndex& index) { return wanted.contains(index); })) {
        return;
    }
    m_isApplyingSelection = true;
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    m_isApplyingSelection = false;
}

void FileStatusTableView::selectionChanged(const QItemSelection& selected,
                                           const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    if (m_isApplyingSelection || m_isRebuildingContent) {
        return;
    }
    QModelIndexList rows = selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& left, const QModelIndex& right) {
        return visualRect(left).top() < visualRect(right).top();
    });
    std::vector<ChangeListItem> items;
    for (const QModelIndex& index : rows) {
        if (const ChangeTreeNode* node = nodeAt(index); node && node->item) {
            items.push_back(*node->item);
        }
    }
    std::optional<ChangeListItem> focus;
    const ChangeTreeNode* current = nodeAt(currentIndex());
    if (current && current->item && selectionModel()->isSelected(currentIndex())) {
        focus = *current->item;
    } else if (!items.empty()) {
        focus = items.front();
    }
    if (onSelect) {
        onSelect(items, focus);
    }
}

std::vector<ChangeListItem> FileStatusTableView::selectedItemsInOrder() const {
    std::vector<ChangeListItem> items;
    if (m_displayMode == FileStatusDisplayMode::flat) {
        for (const auto& node : m_model->roots) {
            if (node->item && m_parent.selectedIDs.contains(node->id)) {
                items.push_back(*node->item);
            }
        }
        return items;
    }
    for (const ChangeListItem& item : *m_items) {
        if (m_parent.selectedIDs.contains(item.id)) {
            items.push_back(item);
        }
    }
    return items;
}

void FileStatusTableView::performPrimaryAction() {
    std::vector<ChangeListItem> items = selectedItemsInOrder();
    if (!items.empty() && onPrimaryAction) {
        onPrimaryAction(items);
    }
}

void FileStatusTableView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !(event->modifiers() & Qt::ControlModifier)) {
        performPrimaryAction();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FileStatusTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        performPrimaryAction();
    }
}

void FileStatusTableView::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = contextMenu(viewport()->mapFrom(this, event->pos()));
    if (!menu) {
        QTreeView::contextMenuEvent(event);
        return;
    }
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
    event->accept();
}

std::unique_ptr<QMenu> FileStatusTableView::contextMenu(QPoint viewportPoint) {
    const QModelIndex index = indexAt(viewportPoint);
    const ChangeTreeNode* node = nodeAt(index);
    if (!node) {
        return nullptr;
    }
    std::vector<ChangeListItem> nodeItems = node->allItems();
    if (nodeItems.empty()) {
        return nullptr;
    }
    std::vector<ChangeListItem> targets;
    if (node->item && m_parent.selectedIDs.contains(node->id)) {
        targets = selectedItemsInOrder();
    } else {
        targets = nodeItems;
        selectForContextMenu(nodeItems);
    }
    const ChangeListItem primary = node->item ? *node->item : nodeItems.front();
    std::optional<QString> directoryPath;
    if (node->isDirectory()) {
        directoryPath = node->id.mid(static_cast<qsizetype>(sizeof(directoryIdPrefix) - 1));
    }
    return fileMenu(targets, primary, directoryPath);
}

void FileStatusTableView::selectForContextMenu(const std::vector<ChangeListItem>& items) {
    QSet<QString> ids;
    for (const ChangeListItem& item : items) {
        ids.insert(item.id);
    }
    applySelection(ids);
    if (onSelect) {
        onSelect(items, items.front());
    }
}

std::unique_ptr<QMenu> FileStatusTableView::fileMenu(const std::vector<ChangeListItem>& targets,
                                                     const ChangeListItem& primary,
                                                     const std::optional<QString>& directoryPath) {
    auto menu = std::make_unique<QMenu>(this);
    const bool enabled = !m_parent.isMutating && !targets.empty();
    const auto count = static_cast<std::int64_t>(targets.size());
    QPointer<FileStatusTableView> self(this);
    // Every handler reads the callbacks when chosen, so a value that arrived while the menu was
    // open receives the request.
    QAction* primaryAction = menu->addAction(LocalizedText::forAction(
        m_parent.area == ChangeArea::unstaged ? LocalizedText::actionStageSelectedFiles(count)
                                              : LocalizedText::actionUnstageSelectedFiles(count)));
    primaryAction->setEnabled(enabled);
    connect(primaryAction, &QAction::triggered, this, [self, targets] {
        if (self && !targets.empty() && self->onPrimaryAction) {
            self->onPrimaryAction(targets);
        }
    });
    if (m_parent.area == ChangeArea::unstaged) {
        const auto tracked = std::count_if(targets.begin(), targets.end(), [](const auto& item) {
            return item.change->kind != bindings::FileChangeKind::untracked;
        });
        QAction* discard = menu->addAction(
            LocalizedText::forAction(tracked >= 1 ? LocalizedText::actionDiscardSelectedFiles(count)
                                                  : LocalizedText::discardUntrackedAction(count)));
        // A submodule's changes are discarded in the submodule; the entry says so.
        const bool submodule = std::any_of(targets.begin(), targets.end(), [](const auto& item) {
            return item.change->isSubmodule;
        });
        discard->setEnabled(enabled && !submodule);
        if (submodule) {
            discard->setToolTip(LocalizedText::statusSubmoduleDiscardUnavailable());
            menu->setToolTipsVisible(true);
        }
        connect(discard, &QAction::triggered, this, [self, targets] {
            if (self && !targets.empty() && self->onRequestDiscard) {
                self->onRequestDiscard(targets);
            }
        });
        if (tracked == 0 && count >= 1) {
            QAction* ignore =
                menu->addAction(LocalizedText::forAction(LocalizedText::ignoreFiles()));
            ignore->setEnabled(enabled);
            connect(ignore, &QAction::triggered, this, [self, targets] {
                if (!self || self->m_parent.isMutating || targets.empty()) {
                    return;
                }
                const bool untrackedOnly =
                    std::all_of(targets.begin(), targets.end(), [](const ChangeListItem& item) {
                        return item.area == ChangeArea::unstaged &&
                               item.change->kind == bindings::FileChangeKind::untracked;
                    });
                if (untrackedOnly && self->onRequestIgnore) {
                    self->onRequestIgnore(targets);
                }
            });
        }
    }
    menu->addSeparator();
    RepositoryFileActionTarget target;
    if (directoryPath) {
        const QByteArray bytes = directoryPath->toUtf8();
        target.path = store::PathBytes(bytes.begin(), bytes.end());
        target.displayPath = *directoryPath;
        target.isDirectory = true;
    } else {
        target.path = primary.change->path;
        target.displayPath = displayPathOf(primary);
        target.isDirectory = false;
    }
    struct FileActionEntry {
        RepositoryFileAction action;
        QString title;
        const char* symbol;
    };
    const FileActionEntry entries[] = {
        {RepositoryFileAction::revealInFinder, LocalizedText::actionOpenInFinder(), "folder"},
        {RepositoryFileAction::copyPath, LocalizedText::actionCopyPath(), "doc.on.doc"},
        {RepositoryFileAction::fileHistory, LocalizedText::fileInspectionHistory(),
         "clock.arrow.circlepath"},
        {RepositoryFileAction::blame, LocalizedText::fileInspectionBlame(),
         "person.text.rectangle"},
    };
    for (const FileActionEntry& entry : entries) {
        if (entry.action == RepositoryFileAction::blame && directoryPath) {
            continue;
        }
        QAction* action = menu->addAction(platform::symbolIcon(QString::fromLatin1(entry.symbol)),
                                          LocalizedText::forAction(entry.title));
        connect(action, &QAction::triggered, this, [self, action = entry.action, target] {
            if (self && self->onFileAction) {
                self->onFileAction(action, target);
            }
        });
    }
    return menu;
}

}  // namespace corvane::views
