/*
 * Turns an ordered list of changed files into outline rows, either one flat node per item or a
 * tree grouped by directory. buildChangeTree() splits each path, finds or makes its directories
 * through one hash, hangs the file below them and sorts every level at the end. A node with an
 * item is a file and one without is a directory, which counting, collecting and sorting all rely
 * on. compareNames() serves both the full sort and precedesInTree(), so the two agree on where a
 * row belongs.
 */
#include "views/status/change_tree.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace corvane::views {

using client::ChangeListItem;

QString ChangeTreeNode::shownName() const {
    return name.isNull() && item ? lastPathComponent(std::string_view(item->change->displayPath))
                                 : name;
}

// `listed` must not be the node's own copy, since the reset frees that.
void ChangeTreeNode::referTo(const ChangeListItem& listed) {
    item = &listed;
    ownItem.reset();
}

void ChangeTreeNode::keepCopyOf(const ChangeListItem& given) {
    // Made before the old one goes: `given` may be it.
    auto copy = std::make_unique<const ChangeListItem>(given);
    item = copy.get();
    ownItem = std::move(copy);
}

// Counts files, not rows: a directory with two files and a subdirectory of three gives 5.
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

// Copies the items depth first in the order of the children, so after a sort they come out as the
// rows stand.
void collectItems(const ChangeTreeNode& node, std::vector<ChangeListItem>& into) {
    if (node.item) {
        into.push_back(*node.item);
        return;
    }
    for (const auto& child : node.children) {
        collectItems(*child, into);
    }
}

// Natural order of names as a file manager shows them: case-insensitive, digit runs compared
// as numbers (file2 before file10), the rest by the collator. Works the same in every locale,
// including the C locale where the collator has no numeric mode.
int compareNames(const QString& left, const QString& right, const QCollator& collator) {
    qsizetype l = 0;
    qsizetype r = 0;
    // Each round compares a digit run with a digit run, or else a text run with a text run, and
    // goes on only when the two are equal.
    while (l < left.size() && r < right.size()) {
        if (left[l].isDigit() && right[r].isDigit()) {
            qsizetype lEnd = l;
            while (lEnd < left.size() && left[lEnd].isDigit()) {
                ++lEnd;
            }
            qsizetype rEnd = r;
            while (rEnd < right.size() && right[rEnd].isDigit()) {
                ++rEnd;
            }
            qsizetype lStart = l;
            // Leading zeros are skipped but one digit is left: "007" becomes "7" and "000" becomes
            // "0".
            while (lStart + 1 < lEnd && left[lStart] == u'0') {
                ++lStart;
            }
            qsizetype rStart = r;
            while (rStart + 1 < rEnd && right[rStart] == u'0') {
                ++rStart;
            }
            // Without leading zeros the longer run is the larger number, so "10" follows "2" and
            // no run is too long to compare. Runs differing only in zeros, as in "a01" and "a1",
            // count as equal.
            if (lEnd - lStart != rEnd - rStart) {
                return lEnd - lStart < rEnd - rStart ? -1 : 1;
            }
            const int digits = QStringView(left)
                                   .sliced(lStart, lEnd - lStart)
                                   .compare(QStringView(right).sliced(rStart, rEnd - rStart));
            if (digits != 0) {
                return digits;
            }
            l = lEnd;
            r = rEnd;
            continue;
        }
        // When just one side stands at a digit its text run is empty and sorts first, so "1" comes
        // before "a". At most one run is empty, so the loop always moves on.
        qsizetype lEnd = l;
        while (lEnd < left.size() && !left[lEnd].isDigit()) {
            ++lEnd;
        }
        qsizetype rEnd = r;
        while (rEnd < right.size() && !right[rEnd].isDigit()) {
            ++rEnd;
        }
        const QString leftText = left.mid(l, lEnd - l);
        const QString rightText = right.mid(r, rEnd - r);
        int text = collator.compare(leftText.toCaseFolded(), rightText.toCaseFolded());
        // A collator may ignore some characters, such as punctuation; the plain comparison then
        // tells the runs apart.
        if (text == 0) {
            text = leftText.compare(rightText, Qt::CaseInsensitive);
        }
        if (text != 0) {
            return text;
        }
        l = lEnd;
        r = rEnd;
    }
    // One name is used up: the shorter comes first, "file" before "file2".
    if (l < left.size() || r < right.size()) {
        return l < left.size() ? 1 : -1;
    }
    return 0;
}

void sortNodes(ChangeTreeNode& node, const QCollator& collator) {
    // Stable, so names that compare equal keep the order in which they were given.
    std::stable_sort(node.children.begin(), node.children.end(),
                     [&](const std::unique_ptr<ChangeTreeNode>& left,
                         const std::unique_ptr<ChangeTreeNode>& right) {
                         if (left->isDirectory() != right->isDirectory()) {
                             return left->isDirectory();
                         }
                         return compareNames(left->name, right->name, collator) < 0;
                     });
    // Rows can be numbered only now that the order is final.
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

bool precedesInTree(const ChangeTreeNode& left, const ChangeTreeNode& right) {
    if (left.isDirectory() != right.isDirectory()) {
        return left.isDirectory();
    }
    // One collator per thread: trees may be built off the main thread, and making a collator for
    // each comparison would be wasteful.
    thread_local const QCollator collator = naturalCollator();
    return compareNames(left.name, right.name, collator) < 0;
}

QString lastPathComponent(std::string_view path) {
    // A slash is one byte in UTF-8 and never part of another character's bytes: the name is cut
    // from the bytes and only it is converted.
    while (path.size() > 1 && path.ends_with('/')) {
        path.remove_suffix(1);
    }
    // With trailing slashes gone, "a/b/" yields "b". A lone "/" is kept whole, as cutting after
    // its slash would leave nothing.
    const std::size_t slash = path.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString lastPathComponent(const QString& path) {
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(u'/')) {
        view.chop(1);
    }
    const qsizetype slash = view.lastIndexOf(u'/');
    return (slash < 0 || view.size() == 1 ? view : view.mid(slash + 1)).toString();
}

ChangeTreeNodes buildFlatRows(std::span<const ChangeListItem> items, int firstRow) {
    ChangeTreeNodes nodes;
    nodes.reserve(items.size());
    int row = firstRow;
    for (const ChangeListItem& item : items) {
        auto node = std::make_unique<ChangeTreeNode>();
        node->id = item.id;
        node->item = &item;
        node->row = row++;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

ChangeTreeNodes buildChangeTree(const std::vector<ChangeListItem>& items,
                                store::FileStatusDisplayMode mode,
                                const std::vector<ChangeListItem>* shown) {
    // Flat rows ignore `shown`, so their sameAsShown stays false.
    if (mode == store::FileStatusDisplayMode::flat) {
        return buildFlatRows(items);
    }

    ChangeTreeNode root;
    root.id = QString::fromLatin1(directoryIdPrefix);
    // Directory nodes by id: an id holds the whole path, so one table serves every parent.
    QHash<QString, ChangeTreeNode*> directories;
    // Both lists are in file order: one pass over the items shown finds each item among them.
    std::size_t cursor = 0;
    const auto isShown = [&](const ChangeListItem& item) {
        if (!shown) {
            return false;
        }
        // The cursor never goes back, so all calls together take at most one walk over `shown`. It
        // stops at the same id or at the first item not before this one; an item with the same id
        // but other contents is not marked.
        while (cursor < shown->size() && (*shown)[cursor].id != item.id &&
               precedesInFileOrder((*shown)[cursor], item)) {
            ++cursor;
        }
        return cursor < shown->size() && (*shown)[cursor] == item;
    };
    for (const ChangeListItem& item : items) {
        const QString path = QString::fromStdString(item.change->displayPath);
        // Empty parts are dropped, so "a//b" is the same as "a/b", and a path without any
        // component gets no row.
        const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
        if (components.isEmpty()) {
            continue;
        }
        ChangeTreeNode* parent = &root;
        QString accumulated;
        // For "src/ui/a.cpp" this visits "directory:src" and then "directory:src/ui", leaving the
        // last component to the file.
        for (qsizetype index = 0; index + 1 < components.size(); ++index) {
            accumulated =
                accumulated.isEmpty() ? components[index] : accumulated + u'/' + components[index];
            const QString id = QString::fromLatin1(directoryIdPrefix) + accumulated;
            // The lookup inserts a null entry that the reference then fills. It must not be used
            // after the next insertion, which may move the entries.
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
        file->item = &item;
        file->sameAsShown = isShown(item);
        file->parent = parent;
        parent->children.push_back(std::move(file));
    }
    root.sortRecursively();
    // The root is a local that ends with this call, so the top rows must not keep pointing at it.
    for (auto& child : root.children) {
        child->parent = nullptr;
    }
    return std::move(root.children);
}

}  // namespace corvane::views
