#include "store/change_list.h"

namespace corvane::store {

using client::ChangeArea;
using client::ChangeListItem;

ChangeLists buildChangeLists(const bindings::StatusSnapshot* snapshot) {
    ChangeLists lists;
    if (snapshot == nullptr) {
        return lists;
    }
    for (const bindings::FileChange& change : snapshot->files) {
        if (change.isUnstaged) {
            lists.unstaged.push_back(ChangeListItem::make(change, ChangeArea::unstaged));
        }
        if (change.isStaged) {
            lists.staged.push_back(ChangeListItem::make(change, ChangeArea::staged));
        }
    }
    return lists;
}

std::vector<ChangeListItem> rowsInFileOrder(const bindings::StatusSnapshot& snapshot) {
    std::vector<ChangeListItem> rows;
    rows.reserve(snapshot.files.size());
    for (const bindings::FileChange& change : snapshot.files) {
        if (change.isUnstaged) {
            rows.push_back(ChangeListItem::make(change, ChangeArea::unstaged));
        }
        if (change.isStaged) {
            rows.push_back(ChangeListItem::make(change, ChangeArea::staged));
        }
    }
    return rows;
}

}  // namespace corvane::store
