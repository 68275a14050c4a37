#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "bindings/app_generated.h"
#include "client/change_list_item.h"

namespace corvane::store {

// The rows of one status snapshot: the unstaged list and the staged list, each in snapshot order.
struct ChangeLists {
    std::vector<client::ChangeListItem> unstaged;
    std::vector<client::ChangeListItem> staged;
};

// The rows of a snapshot; rows of the donor, lists of an earlier snapshot, are reused where their
// paths meet again.
ChangeLists buildChangeLists(const bindings::StatusSnapshot* snapshot, ChangeLists* donor = nullptr);

// A row's id, "unstaged:" or "staged:" and the standard base64 of its path bytes, made in one
// allocation: a refresh names every row of the tree anew.
QString changeListItemId(const std::vector<std::uint8_t>& path, client::ChangeArea area);

}  // namespace corvane::store
