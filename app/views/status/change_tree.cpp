#include "views/status/change_tree.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace corvane::views {

using client::ChangeListItem;

std::int64_t ChangeTreeNode::fileCount() const {
    if (item) {
        return 1;
    }
    std::int64_t count = 0;
    for (const auto& child : children) {
        count += child->fileCount();
    }
    return count;
}

namespace {

void collectItems(const ChangeTreeNode& node, std::vector<ChangeListItem>& into) {
    if (node.item) {
        into.push_back(*node.item);
        return;
    }
    for (const auto& child : node.children) {
        collectItems(*child, into);
    }
}

void sortNodes(ChangeTreeNode& node, const QCollator& collator) {
    std::stable_sort(node.children.begin(), node.children.end(),
                     [&](const std::unique_ptr<ChangeTreeNode>& left,
                         const std::unique_ptr<ChangeTreeNode>& right) {
                         if (left->isDirectory() != right->isDirectory()) {
                             return left->isDirectory();
                         }
                         return collator.compare(left->name, right->name) < 0;
                     });
    int row = 0;
    for (auto& child : node.children) {
        child->row = row++;
        if (child->isDirectory()) {
            sortNodes(*child, collator);
        }
    }
}

QCollator naturalCollator() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

}  // namespace

std::vector<ChangeListItem> ChangeTreeNode::allItems() const {
    std::vector<ChangeListItem> items;
    collectItems(*this, items);
    return items;
}

void ChangeTreeNode::sortRecursively() {
    sortNodes(*this, naturalCollator());
}

QString lastPathComponent(const QString& path) {
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(u'/')) {
        view.chop(1);
    }
    const qsizetype slash = view.lastIndexOf(u'/');
    return (slash < 0 || view.size() == 1 ? view : view.mid(slash + 1)).toString();
}

ChangeTreeNodes buildChangeTree(const std::vector<ChangeListItem>& items,
                                store::FileStatusDisplayMode mode) {
    if (mode == store::FileStatusDisplayMode::flat) {
        ChangeTreeNodes nodes;
        nodes.reserve(items.size());
        for (const ChangeListItem& item : items) {
            auto node = std::make_unique<ChangeTreeNode>();
            node->id = item.id;
            node->name = lastPathComponent(QString::fromStdString(item.change.displayPath));
            node->item = item;
            nodes.push_back(std::move(node));
        }
        return nodes;
    }

    ChangeTreeNode root;
    root.id = QString::fromLatin1(directoryIdPrefix);
    // Directory nodes by id: an id holds the whole path, so one table serves every parent.
    QHash<QString, ChangeTreeNode*> directories;
    for (const ChangeListItem& item : items) {
        const QString path = QString::fromStdString(item.change.displayPath);
        const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
        if (components.isEmpty()) {
            continue;
        }
        ChangeTreeNode* parent = &root;
        QString accumulated;
        for (qsizetype index = 0; index + 1 < components.size(); ++index) {
            accumulated = accumulated.isEmpty() ? components[index]
                                                : accumulated + u'/' + components[index];
            const QString id = QString::fromLatin1(directoryIdPrefix) + accumulated;
            ChangeTreeNode*& directory = directories[id];
            if (!directory) {
                auto node = std::make_unique<ChangeTreeNode>();
                node->id = id;
                node->name = components[index];
                node->parent = parent;
                directory = node.get();
                parent->children.push_back(std::move(node));
            }
            parent = directory;
        }
        auto file = std::make_unique<ChangeTreeNode>();
        file->id = item.id;
        file->name = components.last();
        file->item = item;
        file->parent = parent;
        parent->children.push_back(std::move(file));
    }
    root.sortRecursively();
    for (auto& child : root.children) {
        child->parent = nullptr;
    }
    return std::move(root.children);
}

}  // namespace corvane::views
