#pragma once

#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bindings/app_generated.h"
#include "client/change_list_item.h"

namespace corvane::store {

// The rows of one status snapshot: the unstaged list and the staged list, each in snapshot order.
struct ChangeLists {
    std::vector<client::ChangeListItem> unstaged;
    std::vector<client::ChangeListItem> staged;
    // How many of the snapshot's files are unmerged, counted as the rows are built: a view that
    // needs only the count does not read a hundred thousand files again.
    std::size_t unmergedCount = 0;
};

// A mark per row of two lists, such as whether the row is selected.
struct RowMarks {
    // The mark of a row that no earlier row handed on.
    static constexpr char unknown = 2;
    std::vector<char> unstaged;
    std::vector<char> staged;
};

// How one list of rows becomes the next: runs of rows that go and rows that come, in list order,
// with the rows between two runs kept one for one. A kept row whose item differs is named by its
// place in the new list. Computed off the main thread, so that a view of a long list only
// applies it.
struct RowChanges {
    struct Run {
        // The old rows [oldStart, oldStart + oldCount) give way to the new rows
        // [newStart, newStart + newCount).
        std::size_t oldStart = 0;
        std::size_t oldCount = 0;
        std::size_t newStart = 0;
        std::size_t newCount = 0;
        bool operator==(const Run&) const = default;
    };
    std::vector<Run> runs;
    std::vector<std::size_t> changed;
    bool operator==(const RowChanges&) const = default;
};

// The runs that turn `before` into `after`. Rows of the same id stay; both lists being in file
// order keeps the runs few, and an order they do not share only makes more of them.
RowChanges rowChangesBetween(const std::vector<client::ChangeListItem>& before,
                             const std::vector<client::ChangeListItem>& after);

// How the lists of one snapshot, by their revision, became the next ones.
struct ChangeListsTransition {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    RowChanges unstaged;
    RowChanges staged;
};

// The rows of a snapshot built off the main thread, with the rows of a set of wanted ids marked
// (1 wanted, 0 not), so that the main thread looks none of them up.
struct BuiltChangeLists {
    ChangeLists rows;
    RowMarks wanted;
    // The revision of the selection whose ids were marked; none when the ids were the
    // preferred rows'. Marks of a selection that changed since are not used.
    std::optional<std::int64_t> selectionRevision;
    // The preferred rows' ids, when those were marked.
    QSet<QString> wantedIds;
    // From the lists shown when the build began, by their revision; `to` is not known yet.
    std::optional<ChangeListsTransition> transition;
    // The rows of a selection restored from the saved state, marked, and its ids: the marks
    // hold while the store restores those ids.
    std::optional<RowMarks> restored;
    QSet<QString> restoredIds;
};

// A build of a snapshot's rows with what it reads of the store taken in the turn it begins, so
// that a worker can make them while the store changes.
struct ChangeListsBuild {
    std::shared_ptr<const bindings::StatusSnapshot> snapshot;
    // The ids to mark: the preferred rows' (made into a set by the build), else a copy of the
    // selection of `selectionRevision`.
    std::vector<QString> preferredIds;
    QSet<QString> wanted;
    std::optional<std::int64_t> selectionRevision;
    std::optional<QSet<QString>> restored;
    // The lists shown, which the build only reads, so that it also works out how the views'
    // rows change.
    std::shared_ptr<const ChangeLists> shown;
    std::uint64_t shownRevision = 0;

    BuiltChangeLists make() &&;
};

// The snapshot as the store, the rows built from it and their copies share it, moved in without
// a copy. A large one is freed on a worker, wherever its last holder lets go: a selected row
// may outlive the rest.
std::shared_ptr<const bindings::StatusSnapshot> shareStatusSnapshot(
    bindings::StatusSnapshot snapshot);

// Marks the rows of `lists` whose id is in `ids`.
RowMarks markRows(const ChangeLists& lists, const QSet<QString>& ids);

// The rows of a snapshot, built in `storage`, whose capacity is reused. Each row shares its
// change with the snapshot, which the rows keep alive. Rows of the donor, the lists of an earlier
// snapshot, are taken over where their paths meet again, and carry their mark from `donorMarks`
// into `marks`; other rows are marked unknown.
ChangeLists buildChangeLists(const std::shared_ptr<const bindings::StatusSnapshot>& snapshot,
                             ChangeLists* donor = nullptr, ChangeLists storage = {},
                             const RowMarks* donorMarks = nullptr, RowMarks* marks = nullptr);

// The rows of a snapshot shown where no rows are shown yet, as buildChangeLists makes them. The
// ids of a long snapshot's rows are made on a thread of their own while the rows are made, so
// that the other processor, idle once git has ended, takes about half the work. A refresh, whose
// rows replace rows shown, measured slower so and keeps to one thread.
ChangeLists buildFirstChangeLists(const std::shared_ptr<const bindings::StatusSnapshot>& snapshot);

// A row's id, "unstaged:" or "staged:" and the standard base64 of its path bytes, made in one
// allocation: a refresh names every row of the tree anew.
QString changeListItemId(const std::vector<std::uint8_t>& path, client::ChangeArea area);

}  // namespace corvane::store
