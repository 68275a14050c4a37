#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QItemSelectionModel>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store_testing.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::settled;
using testing::StoreFixture;

std::vector<QString> idsOf(const std::vector<ChangeListItem>& items) {
    std::vector<QString> ids;
    for (const ChangeListItem& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

// The lists, selection and rows shown, against the lists built afresh from the store's last
// snapshot: whatever order edits, stages and refreshes came in and whichever thread built the
// rows, nothing of an earlier snapshot or selection may remain.
void expectShowsAFreshBuild(RepositoryStore& store, views::FileStatusPage& page) {
    ASSERT_TRUE(store.snapshot() != nullptr);
    const ChangeLists fresh = buildChangeLists(store.snapshot());
    EXPECT_EQ(store.changeItems().unstaged, fresh.unstaged);
    EXPECT_EQ(store.changeItems().staged, fresh.staged);
    const auto& files = store.snapshot()->files;
    EXPECT_EQ(store.changeItems().unmergedCount,
              static_cast<std::size_t>(
                  std::count_if(files.begin(), files.end(), [](const bindings::FileChange& file) {
                      return file.kind == bindings::FileChangeKind::unmerged;
                  })));

    ChangeLists visible;
    for (const auto& [all, shown] : {std::pair(&fresh.unstaged, &visible.unstaged),
                                     std::pair(&fresh.staged, &visible.staged)}) {
        std::copy_if(all->begin(), all->end(), std::back_inserter(*shown),
                     [&](const ChangeListItem& row) { return store.matchesFileStatusFilter(row); });
    }
    EXPECT_EQ(store.visibleChangeItems().unstaged, visible.unstaged);
    EXPECT_EQ(store.visibleChangeItems().staged, visible.staged);

    // The selection names visible rows only, and the selected rows are those rows in list order.
    const StringSet selected = store.selectedItemIDs();
    std::vector<ChangeListItem> expectedRows;
    for (const auto* list : {&visible.unstaged, &visible.staged}) {
        std::copy_if(list->begin(), list->end(), std::back_inserter(expectedRows),
                     [&](const ChangeListItem& row) { return selected.contains(row.id); });
    }
    EXPECT_EQ(store.selectedChangeItems(), expectedRows);
    EXPECT_EQ(static_cast<std::size_t>(selected.size()), expectedRows.size());
    EXPECT_EQ(selected.isEmpty(), !store.selectedItem().has_value());
    if (store.selectedItem()) {
        const auto focus = std::find_if(
            expectedRows.begin(), expectedRows.end(),
            [&](const ChangeListItem& row) { return row.id == store.selectedItem()->id; });
        ASSERT_NE(focus, expectedRows.end());
        EXPECT_EQ(*store.selectedItem(), *focus);
    }
    // Something visible is always selected after a carry-over, a filter or a click.
    EXPECT_EQ(selected.isEmpty(), visible.unstaged.empty() && visible.staged.empty());

    // The page's lists show the visible rows, flat and in order, with the selection; without a
    // filter the rows are the store's lists, and the lists know which.
    for (const ChangeArea area : {ChangeArea::unstaged, ChangeArea::staged}) {
        views::FileStatusTableView& list = *page.listView(area);
        if (&store.visibleChangeItems() == &store.changeItems()) {
            EXPECT_EQ(list.shownRevision(), store.changeItemsRevision());
        }
        const std::vector<ChangeListItem>& rows =
            area == ChangeArea::staged ? visible.staged : visible.unstaged;
        std::vector<QString> shownIds;
        std::vector<ChangeListItem> shownRows;
        for (const auto& node : list.rootNodes()) {
            ASSERT_NE(node->item, nullptr);
            shownIds.push_back(node->id);
            shownRows.push_back(*node->item);
        }
        EXPECT_EQ(shownIds, idsOf(rows));
        EXPECT_TRUE(shownRows == rows);
        std::set<QString> shownSelection;
        for (const QModelIndex& index : list.selectionModel()->selectedIndexes()) {
            shownSelection.insert(views::FileStatusTableView::nodeAt(index)->id);
        }
        std::set<QString> expectedSelection;
        for (const ChangeListItem& row : rows) {
            if (selected.contains(row.id)) {
                expectedSelection.insert(row.id);
            }
        }
        EXPECT_EQ(shownSelection, expectedSelection);
    }
}

TEST(ChangeList, RandomEditsStagesAndRefreshesShowAFreshBuildOfTheLastSnapshot) {
    test::TempRepo repo;
    const std::vector<std::string> names = {"a/one.txt",  "a/two.log", "a/three.txt", "b/four.txt",
                                            "b/five.log", "b/six.txt", "c/seven.txt", "eight.txt",
                                            "nine.log",   "ten.txt"};
    for (std::size_t index = 0; index < names.size(); index += 2) {
        repo.write(names[index], "base\n");
    }
    repo.commit_all("base");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    views::FileStatusPage page(*store);
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    // Snapshots whose rows came with the changes from the rows shown, which the lists apply.
    int withChanges = 0;
    QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
        withChanges +=
            property == StoreProperty::snapshot && store->changeItemsTransition() ? 1 : 0;
    });
    std::mt19937 random(20261217);
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    // A random part of a list, in the list's order.
    const auto someOf = [&](const std::vector<ChangeListItem>& rows) {
        std::vector<ChangeListItem> chosen;
        for (const ChangeListItem& row : rows) {
            if (random() % 3 == 0) {
                chosen.push_back(row);
            }
        }
        if (chosen.empty() && !rows.empty()) {
            chosen.push_back(rows[pick(rows.size())]);
        }
        return chosen;
    };
    for (int step = 0; step < 160; ++step) {
        SCOPED_TRACE(step);
        const ChangeLists& visible = store->visibleChangeItems();
        switch (random() % 7) {
            case 0:
            case 1: {
                // Edit, create or delete a file; the store learns of it at a refresh only.
                const std::string& name = names[pick(names.size())];
                if (random() % 4 == 0) {
                    std::filesystem::remove(repo.path() / name);
                } else {
                    repo.write(name, std::to_string(step) + "\n");
                }
                break;
            }
            case 2:
                store->requestRefresh(random() % 2 == 0, RepositoryRefreshScope::workingTree(),
                                      false);
                break;
            case 3: {
                std::vector<ChangeListItem> rows = visible.unstaged;
                rows.insert(rows.end(), visible.staged.begin(), visible.staged.end());
                if (!rows.empty()) {
                    const std::vector<ChangeListItem> chosen = someOf(rows);
                    store->selectChangeItems(chosen, chosen[pick(chosen.size())]);
                }
                break;
            }
            case 4:
                // Staging or unstaging what is selected, or a part of a list; a refresh may still
                // run.
                if (random() % 2 == 0) {
                    store->toggleStagingOfSelection();
                } else if (random() % 2 == 0 && !visible.unstaged.empty()) {
                    store->stageChangeItems(someOf(visible.unstaged));
                } else if (!visible.staged.empty()) {
                    store->unstageChangeItems(someOf(visible.staged));
                }
                break;
            case 5: {
                const QString filters[] = {QString(), QString(), QStringLiteral(".txt"),
                                           QStringLiteral("a/")};
                store->applyFileStatusFilterDraft(filters[pick(4)]);
                break;
            }
            case 6:
                store->setHidesUntrackedFiles(random() % 3 == 0);
                break;
        }
        if (random() % 2 == 0) {
            ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
            QCoreApplication::processEvents();
            expectShowsAFreshBuild(*store, page);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    QCoreApplication::processEvents();
    expectShowsAFreshBuild(*store, page);
    EXPECT_GT(withChanges, 0);

    // The last snapshot is git's own: a store opened afresh shows the same rows.
    StoreFixture otherFixture;
    const auto other = otherFixture.makeStore();
    ASSERT_TRUE(openAndSettle(*other, repo.path()));
    EXPECT_EQ(other->changeItems().unstaged, store->changeItems().unstaged);
    EXPECT_EQ(other->changeItems().staged, store->changeItems().staged);
}

}  // namespace
}  // namespace corvane::store
