/*
 * Gives store tests a real repository, a store opened on it and a way to wait until the store is
 * at rest. A test writes files through the repository, calls open, then selects a change by its
 * path and reads or marks lines of its diff. The store exists only after open has run, so the
 * helpers that reach through it need that call first.
 */
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "store/repository_store.h"
#include "store/store_testing.h"
#include "support/temp_repo.h"

namespace corvane::store::testing {

// A store opened on a real repository of the test's own, with a recording watch.
struct WorkingTreeFixture : StoreFixture {
    test::TempRepo repo;
    std::unique_ptr<RepositoryStore> store;

    void open() {
        store = makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
    }

    // A diff read or a patch check still under way counts as not at rest, so a test that waits
    // here sees their results.
    bool idle() const {
        return settled(*store) && !store->isLoadingDiff() && !store->isCheckingPatch();
    }
    bool waitIdle() {
        return test::waitFor([&] { return idle(); });
    }

    // Reads the repository again as a user's refresh does.
    void refresh() {
        store->requestRefresh(false, RepositoryRefreshScope::all(), false);
        ASSERT_TRUE(waitIdle());
    }

    std::optional<ChangeListItem> item(const std::string& path, ChangeArea area) {
        const ChangeLists& lists = store->changeItems();
        for (const ChangeListItem& row :
             area == ChangeArea::staged ? lists.staged : lists.unstaged) {
            if (row.change->displayPath == path) {
                return row;
            }
        }
        return std::nullopt;
    }

    // Selects the change and waits for its diff.
    void select(const std::string& path, ChangeArea area = ChangeArea::unstaged) {
        const std::optional<ChangeListItem> row = item(path, area);
        ASSERT_TRUE(row) << path;
        store->selectChangeItems({*row}, *row);
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(store->selectedItem() && store->selectedItem()->id == row->id);
    }

    // The raw lines of the selected hunk's changed lines whose position the predicate picks.
    std::vector<DiffSourceLine> changedLines(std::size_t hunk,
                                             const std::function<bool(std::size_t)>& pick) const {
        std::vector<DiffSourceLine> sources;
        const bindings::DiffHunk& chosen = store->diffDocument().hunks.at(hunk);
        std::size_t position = 0;
        for (const bindings::DiffLine& line : chosen.lines) {
            if (line.kind != bindings::DiffLineKind::addition &&
                line.kind != bindings::DiffLineKind::deletion) {
                continue;
            }
            // The position counts changed lines alone: in a hunk of context, deletion, context,
            // addition, the deletion is 0 and the addition 1.
            if (pick(position++)) {
                sources.push_back({chosen.index, line.index, line.utf16Offset});
            }
        }
        return sources;
    }

    std::string indexContent(const std::string& path) const {
        // Git takes ":path" as the staged copy of the file, so an edit that was not staged does
        // not show here.
        return repo.git({"show", ":" + path});
    }
};

}  // namespace corvane::store::testing
