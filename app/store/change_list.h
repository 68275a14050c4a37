#pragma once

#include <vector>

#include "bindings/app_generated.h"
#include "client/change_list_item.h"

namespace corvane::store {

// The rows of one status snapshot: the unstaged list and the staged list, each in snapshot order.
struct ChangeLists {
    std::vector<client::ChangeListItem> unstaged;
    std::vector<client::ChangeListItem> staged;
};

ChangeLists buildChangeLists(const bindings::StatusSnapshot* snapshot);

// Both areas' rows in file order: a file's unstaged row, then its staged row.
std::vector<client::ChangeListItem> rowsInFileOrder(const bindings::StatusSnapshot& snapshot);

}  // namespace corvane::store
