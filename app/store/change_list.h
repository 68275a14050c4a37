#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "bindings/app_generated.h"
#include "client/change_list_item.h"

namespace corvane::store {

// The rows of one status snapshot: the unstaged list and the staged list, each in snapshot order.
struct ChangeLists {
    std::vector<client::ChangeListItem> unstaged;
    std::vector<client::ChangeListItem> staged;
};

// A mark per row of two lists, such as whether the row is selected.
struct RowMarks {
    // The mark of a row that no earlier row handed on.
    static constexpr char unknown = 2;
    std::vector<char> unstaged;
    std::vector<char> staged;
};

// The rows of a snapshot, built in `storage`, whose capacity is reused. Rows of the donor, the
// lists of an earlier snapshot, are taken over where their paths meet again, and carry their
// mark from `donorMarks` into `marks`; other rows are marked unknown.
ChangeLists buildChangeLists(const bindings::StatusSnapshot* snapshot, ChangeLists* donor = nullptr,
                             ChangeLists storage = {}, const RowMarks* donorMarks = nullptr,
                             RowMarks* marks = nullptr);

// A row's id, "unstaged:" or "staged:" and the standard base64 of its path bytes, made in one
// allocation: a refresh names every row of the tree anew.
QString changeListItemId(const std::vector<std::uint8_t>& path, client::ChangeArea area);

}  // namespace corvane::store
