/*
 * Checks how the store carries the selection and the focus from one status snapshot to the next,
 * by comparing it with a small separate model over 400 random rounds. A round may change the
 * filter and the selection, works out the expected result, applies a new snapshot to the store and
 * compares the two. One store lives through all the rounds, so each starts from what the last one
 * left behind. The expected values have to be computed before the snapshot is applied, because
 * applying it replaces the state they are derived from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store_testing.h"

namespace corvane::store {
namespace {

// The carry-over of the selection, written out plainly from its rules: find each wanted row by
// its id, else by its area and path; the focus follows its file; nothing left restarts at the
// first visible row.
struct ModelRow {
    std::string path;
    ChangeArea area;
    // Path and area together identify a row: a file changed in both areas gives two rows, and
    // these must not compare equal when the model looks one up.
    bool operator==(const ModelRow&) const = default;
};

// In the model's results the focus is empty exactly when the selection is; otherwise it is one of
// the selected rows.
struct ModelResult {
    std::set<std::pair<std::string, int>> selection;
    std::optional<std::pair<std::string, int>> focus;
};

std::pair<std::string, int> keyOf(const ModelRow& row) {
    return {row.path, row.area == ChangeArea::staged ? 1 : 0};
}

// Rows are looked up by path and area, and those no longer visible drop out. The kept rows stay in
// the order of the wanted ones, not of the file list, and that order decides which row gets the
// focus when its old file is gone.
ModelResult carryOver(const std::vector<ModelRow>& visibleInFileOrder,
                      const std::vector<ModelRow>& wanted,
                      const std::optional<ModelRow>& previousFocus) {
    std::vector<ModelRow> kept;
    for (const ModelRow& want : wanted) {
        const auto found = std::find(visibleInFileOrder.begin(), visibleInFileOrder.end(), want);
        if (found != visibleInFileOrder.end()) {
            kept.push_back(*found);
        }
    }
    std::optional<ModelRow> focus;
    if (previousFocus) {
        // The exact row is tried before the file's other area. With the focus on f12.txt unstaged,
        // and f11.txt unstaged and f12.txt staged kept, this loop finds nothing and the next one
        // moves the focus to f12.txt staged. Searching by path at once could leave the exact row
        // for its twin.
        for (const ModelRow& row : kept) {
            if (row == *previousFocus) {
                focus = row;
                break;
            }
        }
        for (const ModelRow& row : kept) {
            if (!focus && row.path == previousFocus->path) {
                focus = row;
            }
        }
    }
    if (!focus && !kept.empty()) {
        focus = kept.front();
    }
    // No wanted row survived, so the first visible row takes the focus and then becomes the whole
    // selection. With no visible rows both stay empty.
    if (!focus && kept.empty() && !visibleInFileOrder.empty()) {
        focus = visibleInFileOrder.front();
    }
    if (kept.empty() && focus) {
        kept.push_back(*focus);
    }
    ModelResult result;
    for (const ModelRow& row : kept) {
        result.selection.insert(keyOf(row));
    }
    if (focus) {
        result.focus = keyOf(*focus);
    }
    return result;
}

bindings::StatusSnapshot randomSnapshot(std::mt19937& random, bool sorted) {
    std::vector<int> names(24);
    for (int index = 0; index < 24; ++index) {
        names[index] = index;
    }
    std::shuffle(names.begin(), names.end(), random);
    // Cutting the shuffled list keeps a random subset without repeats, from no files to 14.
    // Drawing from just 24 names makes it likely that successive snapshots share files, so there
    // is a selection to carry over.
    names.resize(std::uniform_int_distribution<std::size_t>(0, 14)(random));
    if (sorted) {
        std::sort(names.begin(), names.end());
    }
    bindings::StatusSnapshot snapshot;
    snapshot.branchName = "main";
    snapshot.headOid = std::string(random() % 2 == 0 ? "1" : "2");
    for (const int name : names) {
        bindings::FileChange change;
        // Adding 10 keeps the numbers at two digits, f10 to f33, so sorting by number also sorts
        // by path. Every fifth name is a log file: 0 and 5 give f10.log and f15.log.
        change.displayPath = "f" + std::to_string(10 + name) + (name % 5 == 0 ? ".log" : ".txt");
        change.path.assign(change.displayPath.begin(), change.displayPath.end());
        // 0 means unstaged only, 1 staged only and 2 both, so each file has at least one row.
        const int kind = static_cast<int>(random() % 3);
        change.isUnstaged = kind != 1;
        change.isStaged = kind != 0;
        change.worktreeStatus = change.isUnstaged ? "M" : " ";
        change.indexStatus = change.isStaged ? "M" : " ";
        snapshot.files.push_back(std::move(change));
    }
    return snapshot;
}

// Keeps the order of the items, because the comparison made while the snapshot is announced covers
// order too.
std::vector<ModelRow> modelRows(const std::vector<ChangeListItem>& items) {
    std::vector<ModelRow> rows;
    for (const ChangeListItem& item : items) {
        rows.push_back({item.change->displayPath, item.area});
    }
    return rows;
}

TEST(SelectionModel, TheCarryOverMatchesItsRulesOnRandomSnapshots) {
    // The fixed seed makes a failing round repeatable with the same standard library. The engine's
    // numbers are standardised, but what shuffle and the distributions make of them is not.
    std::mt19937 random(20261217);
    testing::StoreFixture fixture;
    RepositoryStore store({}, fixture.environment());
    // Rounds whose new snapshot was heard while rows of the selection so far were in it.
    int heardWithSelection = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        // Rounds divisible by 3 get unsorted files and those divisible by 7 get the filter, so
        // round 21 has both.
        const bool sorted = round % 3 != 0;
        // Now and then a filter hides the log files.
        store.applyFileStatusFilterDraft(round % 7 == 0 ? QStringLiteral(".txt") : QString());
        std::vector<ChangeListItem> current = store.selectedChangeItems();
        const auto& lists = store.visibleChangeItems();
        std::vector<ChangeListItem> all = lists.unstaged;
        all.insert(all.end(), lists.staged.begin(), lists.staged.end());
        // An empty list is skipped, since a size range of 1 to 0 and a remainder by 0 are both
        // invalid. The selection is read back afterwards, because the model must start from the
        // store's own order and not from the shuffled one.
        if (!all.empty() && random() % 2 == 0) {
            std::shuffle(all.begin(), all.end(), random);
            all.resize(std::uniform_int_distribution<std::size_t>(1, all.size())(random));
            store.selectChangeItems(all, all[random() % all.size()]);
            current = store.selectedChangeItems();
        }
        const std::optional<ChangeListItem> previousFocus = store.selectedItem();
        std::optional<std::vector<ChangeListItem>> preferred;
        // About one round in four asks for the selected files in their opposite area, as after
        // staging or unstaging them. These rows then replace the current selection as the wanted
        // ones.
        if (random() % 4 == 0) {
            preferred.emplace();
            for (const ChangeListItem& item : current) {
                const ChangeArea other =
                    item.area == ChangeArea::staged ? ChangeArea::unstaged : ChangeArea::staged;
                preferred->push_back(ChangeListItem::make(*item.change, other));
            }
        }

        const bindings::StatusSnapshot next = randomSnapshot(random, sorted);
        std::vector<ModelRow> visibleInFileOrder;
        for (const bindings::FileChange& change : next.files) {
            // Within a file, unstaged comes before staged. For f10.txt staged only, followed by
            // f11.txt unstaged only, the first visible row is thus f10.txt, whereas the list
            // grouped by area further down starts with f11.txt.
            for (const ChangeArea area : {ChangeArea::unstaged, ChangeArea::staged}) {
                const bool included =
                    area == ChangeArea::staged ? change.isStaged : change.isUnstaged;
                if (included && store.matchesFileStatusFilter(ChangeListItem::make(change, area))) {
                    visibleInFileOrder.push_back({change.displayPath, area});
                }
            }
        }
        const std::optional<ModelRow> modelFocus =
            previousFocus ? std::optional<ModelRow>(
                                ModelRow{previousFocus->change->displayPath, previousFocus->area})
                          : std::nullopt;
        const ModelResult expected =
            carryOver(visibleInFileOrder, modelRows(preferred ? *preferred : current), modelFocus);

        // While the views hear of the new snapshot, before the selection moves on to its rows,
        // the selected rows are the new snapshot's visible rows of the ids selected so far, the
        // unstaged ones and then the staged ones, each in snapshot order.
        const StringSet selectedBefore = store.selectedItemIDs();
        std::vector<ModelRow> expectedWhileHeard;
        for (const ChangeArea area : {ChangeArea::unstaged, ChangeArea::staged}) {
            for (const bindings::FileChange& change : next.files) {
                const ChangeListItem row = ChangeListItem::make(change, area);
                const bool included =
                    area == ChangeArea::staged ? change.isStaged : change.isUnstaged;
                if (included && store.matchesFileStatusFilter(row) &&
                    selectedBefore.contains(row.id)) {
                    expectedWhileHeard.push_back({change.displayPath, area});
                }
            }
        }
        std::optional<std::vector<ModelRow>> whileHeard;
        // The lambda refers to variables of this round while the store lives on, so the connection
        // is cut right after the call.
        const QMetaObject::Connection hearing =
            QObject::connect(&store, &RepositoryStore::changed, [&](StoreProperty property) {
                if (property == StoreProperty::snapshot) {
                    whileHeard = modelRows(store.selectedChangeItems());
                }
            });
        store.applySnapshotToSelection(next, preferred);
        QObject::disconnect(hearing);
        if (whileHeard) {
            ASSERT_EQ(*whileHeard, expectedWhileHeard);
            // Only rounds with rows to compare are counted. The closing check on this number keeps
            // the test from passing on empty lists alone.
            heardWithSelection += expectedWhileHeard.empty() ? 0 : 1;
        }
        ModelResult actual;
        for (const ChangeListItem& item : store.selectedChangeItems()) {
            actual.selection.insert(keyOf({item.change->displayPath, item.area}));
        }
        if (store.selectedItem()) {
            actual.focus =
                keyOf({store.selectedItem()->change->displayPath, store.selectedItem()->area});
            // The focused item must carry the new snapshot's record of the file, whose status may
            // differ from the old one. Paths are unique within a snapshot, so the search by path
            // finds the right record.
            EXPECT_EQ(*store.selectedItem()->change,
                      *std::find_if(
                          next.files.begin(), next.files.end(), [&](const bindings::FileChange& c) {
                              return c.displayPath == store.selectedItem()->change->displayPath;
                          }));
        }
        ASSERT_EQ(actual.selection, expected.selection);
        ASSERT_EQ(actual.focus, expected.focus);
        // An id left over from a vanished row might not show among the selected items, so the
        // number of ids is compared as well.
        ASSERT_EQ(static_cast<std::size_t>(store.selectedItemIDs().size()),
                  expected.selection.size());
        // The lists are those of the new snapshot, with ids of their paths.
        std::size_t rows = 0;
        for (const bindings::FileChange& change : next.files) {
            // A file changed in both areas counts twice. The filter plays no part in this total,
            // so hidden log files must be in the lists too.
            rows += (change.isStaged ? 1 : 0) + (change.isUnstaged ? 1 : 0);
        }
        ASSERT_EQ(store.changeItems().unstaged.size() + store.changeItems().staged.size(), rows);
        for (const ChangeListItem& item : store.changeItems().staged) {
            ASSERT_EQ(item.id, ChangeListItem::makeId(item.change->path, ChangeArea::staged));
        }
        for (const ChangeListItem& item : store.changeItems().unstaged) {
            ASSERT_EQ(item.id, ChangeListItem::makeId(item.change->path, ChangeArea::unstaged));
        }
    }
    EXPECT_GT(heardWithSelection, 50);
}

}  // namespace
}  // namespace corvane::store
