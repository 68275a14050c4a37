#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "client/change_list_item.h"
#include "store/store_types.h"

namespace corvane::views {

// One row of the changed-files outline: a changed file (with its item) or a directory that
// groups the files below it. The outline addresses rows by node identity, so nodes are kept by
// pointer and never copied.
struct ChangeTreeNode {
    QString id;
    // A directory's name, or a file's in a tree, whose order needs it. A flat row has none: its
    // name is cut from its path when drawn, where making one for each of a hundred thousand rows
    // up front was memory of its own.
    QString name;
    // The file's item, none for a directory: `ownItem`, or an item of a list that whoever holds
    // the row keeps while the row refers to it, so that a long list is shown without a copy.
    const client::ChangeListItem* item = nullptr;
    std::unique_ptr<const client::ChangeListItem> ownItem;
    std::vector<std::unique_ptr<ChangeTreeNode>> children;
    ChangeTreeNode* parent = nullptr;
    // The position among its parent's children (tree), kept for the outline's parent lookups.
    int row = 0;
    // Made by a build that was given the items of the rows shown: this file's item is one of
    // them, so that a merge keeps the row shown without comparing the two items.
    bool sameAsShown = false;

    bool isDirectory() const { return item == nullptr; }
    // The name the row shows.
    QString shownName() const;
    // Refers to `listed`, which outlives the row, letting go of an item of its own.
    void referTo(const client::ChangeListItem& listed);
    // Takes a copy of `given` of its own.
    void keepCopyOf(const client::ChangeListItem& given);
    std::int64_t fileCount() const;
    std::vector<client::ChangeListItem> allItems() const;
    void sortRecursively();
};

using ChangeTreeNodes = std::vector<std::unique_ptr<ChangeTreeNode>>;

// The rows for a list of items: one node per item in the given order (flat), or the items
// grouped under their directories, directories first and names in natural order (tree). The
// files refer to the items, which the caller keeps while the rows live. Pure, so that large trees
// can be built off the main thread. With `shown`, the items of the rows shown in the same file
// order, each file whose item is among them is marked `sameAsShown`.
ChangeTreeNodes buildChangeTree(const std::vector<client::ChangeListItem>& items,
                                store::FileStatusDisplayMode mode,
                                const std::vector<client::ChangeListItem>* shown = nullptr);

// The flat rows of `items`, one node per item in order, referring to them, numbered from
// `firstRow`.
ChangeTreeNodes buildFlatRows(std::span<const client::ChangeListItem> items, int firstRow = 0);

// Whether `left` comes before `right` among the rows of one directory of a tree: directories
// first, names in natural order.
bool precedesInTree(const ChangeTreeNode& left, const ChangeTreeNode& right);

inline constexpr char directoryIdPrefix[] = "directory:";

// The last component of a display path.
QString lastPathComponent(const QString& path);
// The same of a display path's UTF-8 bytes.
QString lastPathComponent(std::string_view path);

}  // namespace corvane::views
