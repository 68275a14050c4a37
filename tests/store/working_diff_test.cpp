#include <gtest/gtest.h>

#include <QObject>

#include <string>
#include <vector>

#include "store/history_testing.h"
#include "store/working_tree_testing.h"
#include "support/lines.h"

namespace corvane::store {
namespace {

using testing::WorkingTreeFixture;

constexpr std::uint64_t mebibyte = 1024 * 1024;

// A text of about `bytes` bytes in numbered lines, so that no two lines are alike.
std::string bulk(std::uint64_t bytes, const std::string& tag) {
    std::string text;
    text.reserve(bytes + 64);
    for (std::uint64_t line = 0; text.size() < bytes; ++line) {
        text += tag + " line " + std::to_string(line) + " of a large file\n";
    }
    return text;
}

class WorkingDiff : public ::testing::Test, protected WorkingTreeFixture {};

// A diff larger than one step comes back cut at 10 MiB; each Load More reads it again with 10 MiB
// more, until it is whole.
TEST_F(WorkingDiff, LoadMoreRaisesTheLimitUntilTheDiffIsWhole) {
    repo.commit_file("big.txt", "start\n", "base");
    repo.write("big.txt", bulk(21 * mebibyte, "new"));
    open();
    select("big.txt");
    EXPECT_TRUE(store->diffDocument().isTruncated);
    EXPECT_LE(store->diffDocument().loadedBytes, 10 * mebibyte);
    EXPECT_EQ(store->diffByteLimit(), 10 * mebibyte);

    std::vector<std::uint64_t> limits;
    while (store->diffDocument().isTruncated) {
        store->loadMoreWorkingDiff();
        ASSERT_TRUE(store->isLoadingDiff());
        ASSERT_TRUE(waitIdle());
        limits.push_back(store->diffByteLimit());
    }
    EXPECT_EQ(limits, (std::vector<std::uint64_t>{20 * mebibyte, 30 * mebibyte}));
    EXPECT_FALSE(store->diffError());
    EXPECT_GT(store->diffDocument().loadedBytes, 20 * mebibyte);

    // A whole diff has nothing more to load; a new context setting starts at 10 MiB again.
    store->loadMoreWorkingDiff();
    EXPECT_FALSE(store->isLoadingDiff());
    store->setDiffContextLines(5);
    EXPECT_EQ(store->diffByteLimit(), 10 * mebibyte);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(store->diffDocument().isTruncated);
}

// Three selections in quick succession: only the last file's diff is ever published, and the
// tab's line of diff reads ends with the last read.
TEST_F(WorkingDiff, RapidSelectionAppliesOnlyTheLastDiff) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        repo.write(name, std::string(name) + " old\n");
    }
    repo.commit_all("base");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        repo.write(name, std::string(name) + " new\n");
    }
    open();
    std::vector<std::string> published;
    QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
        if (property == StoreProperty::diffDocument && !store->diffDocument().text.empty()) {
            published.push_back(store->diffDocument().text);
        }
    });
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        const std::optional<ChangeListItem> row = item(name, ChangeArea::unstaged);
        ASSERT_TRUE(row);
        store->selectChangeItems({*row}, *row);
    }
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(published.size(), 1u);
    EXPECT_NE(published.front().find("+c.txt new"), std::string::npos);
    EXPECT_FALSE(store->diffError());
}

// Cancelling keeps what is shown and says so; a quiet refresh that finds the file unchanged does
// not restart the load, an explicit reload does.
TEST_F(WorkingDiff, CancelKeepsTheDocumentUntilAnExplicitReload) {
    repo.commit_file("a.txt", "one\n", "base");
    repo.write("a.txt", "two\n");
    repo.write("b.txt", "b\n");
    open();
    select("a.txt");
    const bindings::DiffDocument shown = store->diffDocument();
    ASSERT_FALSE(shown.hunks.empty());

    store->cancelDiffLoading();
    EXPECT_FALSE(store->isDiffLoadingCancelled());

    store->reloadWorkingDiff();
    ASSERT_TRUE(store->isLoadingDiff());
    store->cancelDiffLoading();
    EXPECT_FALSE(store->isLoadingDiff());
    EXPECT_TRUE(store->isDiffLoadingCancelled());
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::diffLoadingCancelled());
    EXPECT_EQ(store->diffDocument(), shown);

    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(store->isDiffLoadingCancelled());

    store->reloadWorkingDiff();
    EXPECT_FALSE(store->isDiffLoadingCancelled());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store->diffDocument(), shown);
}

// Hunk arrows move within the document and clear a line selection; the search counts the code
// of the shown lines only and keeps its count for the same document.
TEST_F(WorkingDiff, HunkNavigationAndSearch) {
    repo.commit_file("a.txt", test::numbered(), "base");
    // Three changes far enough apart to make three hunks with three context lines.
    repo.write("a.txt", test::numbered({{1, "Résumé first"}, {10, "resume middle"}, {20, "last"}}));
    open();
    select("a.txt");
    ASSERT_EQ(store->diffDocument().hunks.size(), 3u);
    EXPECT_EQ(store->selectedHunkIndex(), 0);
    EXPECT_FALSE(store->canSelectPreviousHunk());
    store->selectPreviousHunk();
    EXPECT_EQ(store->selectedHunkIndex(), 0);

    store->updateDiffLineSelection(changedLines(0, [](std::size_t) { return true; }));
    EXPECT_FALSE(store->selectedDiffLineIndices().empty());
    store->selectNextHunk();
    EXPECT_EQ(store->selectedHunkIndex(), 1);
    EXPECT_TRUE(store->selectedDiffLineIndices().empty());
    EXPECT_TRUE(store->selectedDiffSources().empty());
    store->selectNextHunk();
    EXPECT_EQ(store->selectedHunkIndex(), 2);
    EXPECT_FALSE(store->canSelectNextHunk());
    store->selectNextHunk();
    EXPECT_EQ(store->selectedHunkIndex(), 2);
    EXPECT_EQ(store->selectedHunk()->index, store->diffDocument().hunks[2].index);

    EXPECT_EQ(store->diffSearchMatchCount(), 0);
    store->assignDiffSearchText(QStringLiteral("RESUME"));
    // Both spellings, case and accents aside; the "@@" headers and file header are not searched.
    EXPECT_EQ(store->diffSearchMatchCount(), 2);
    store->assignDiffSearchText(QStringLiteral("line 1"));
    const std::int64_t count = store->diffSearchMatchCount();
    EXPECT_GT(count, 0);
    const std::uint64_t revision = store->diffSearchRevision();
    store->reloadWorkingDiff();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store->diffSearchRevision(), revision);
    EXPECT_EQ(store->diffSearchMatchCount(), count);
}

// A selection of lines across two hunks is blocked; inside one hunk it selects that hunk and its
// changed lines; a selection made on another document is blocked and never partly used.
TEST_F(WorkingDiff, LineSelectionFollowsTheDocument) {
    repo.commit_file("a.txt", test::numbered(), "base");
    repo.write("a.txt", test::numbered({{2, "two"}, {18, "eighteen"}}));
    open();
    select("a.txt");
    ASSERT_EQ(store->diffDocument().hunks.size(), 2u);
    std::vector<DiffSourceLine> both = changedLines(0, [](std::size_t) { return true; });
    const std::vector<DiffSourceLine> second = changedLines(1, [](std::size_t) { return true; });
    both.insert(both.end(), second.begin(), second.end());
    store->updateDiffLineSelection(both);
    EXPECT_TRUE(store->diffSelectionBlocked());
    EXPECT_FALSE(store->hasActionableLineSelection());

    store->updateDiffLineSelection(second);
    EXPECT_FALSE(store->diffSelectionBlocked());
    EXPECT_EQ(store->selectedHunkIndex(), 1);
    EXPECT_EQ(store->selectedDiffLineIndices().size(), 2u);
    EXPECT_TRUE(store->hasActionableLineSelection());

    std::vector<DiffSourceLine> outdated = second;
    outdated.front().rawOffset += 1;
    store->updateDiffLineSelection(outdated);
    EXPECT_TRUE(store->diffSelectionBlocked());
    EXPECT_TRUE(store->selectedDiffLineIndices().empty());

    store->updateDiffLineSelection({});
    EXPECT_FALSE(store->diffSelectionBlocked());

    // Line actions stay off while white space is ignored.
    store->updateDiffLineSelection(second);
    store->setDiffIgnoresWhitespace(true);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(store->canStageDiffSelection());
    store->setDiffIgnoresWhitespace(false);
    ASSERT_TRUE(waitIdle());
}

// The settings: context lines are clamped to 100 and reload only when they change; the layout
// and white-space choices are remembered under their keys.
TEST_F(WorkingDiff, DisplaySettings) {
    repo.commit_file("a.txt", "one\n", "base");
    repo.write("a.txt", "two\n");
    open();
    select("a.txt");
    store->setDiffContextLines(250);
    EXPECT_EQ(store->diffContextLines(), 100u);
    ASSERT_TRUE(waitIdle());
    const std::int64_t generation = store->diffGeneration();
    store->setDiffContextLines(100);
    EXPECT_EQ(store->diffGeneration(), generation);
    store->setDiffContextLines(0);
    EXPECT_EQ(store->diffContextLines(), 0u);
    ASSERT_TRUE(waitIdle());

    store->setDiffDisplayMode(DiffDisplayMode::sideBySide);
    store->setDiffIgnoresWhitespace(true);
    ASSERT_TRUE(waitIdle());
    settings::BackgroundSyncedSettings::flush();
    EXPECT_EQ(preferences->value("Corvane.diffDisplayMode").toString(), "sideBySide");
    EXPECT_EQ(preferences->value("Corvane.diffIgnoresWhitespace").toBool(), true);
    auto next = makeStore();
    EXPECT_EQ(next->diffDisplayMode(), DiffDisplayMode::sideBySide);
    EXPECT_TRUE(next->diffIgnoresWhitespace());
    preferences->setValue("Corvane.diffDisplayMode", "SideBySide");
    EXPECT_EQ(makeStore()->diffDisplayMode(), DiffDisplayMode::unified);
}

// An outside edit of the shown file, reported by the watch, reloads its diff once; an event that
// leaves the diff as it was keeps the selected hunk and lines.
TEST_F(WorkingDiff, OutsideEditUpdatesTheShownDiffOnce) {
    repo.commit_file("a.txt", test::numbered(), "base");
    repo.write("a.txt", test::numbered({{2, "two"}, {18, "eighteen"}}));
    open();
    select("a.txt");
    store->selectNextHunk();
    const std::vector<DiffSourceLine> chosen =
        changedLines(1, [](std::size_t p) { return p == 0; });
    store->updateDiffLineSelection(chosen);
    ASSERT_EQ(store->selectedHunkIndex(), 1);

    int replaced = 0;
    int loads = 0;
    QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
        if (property == StoreProperty::diffDocument) {
            ++replaced;
        }
        if (property == StoreProperty::isLoadingDiff && store->isLoadingDiff()) {
            ++loads;
        }
    });
    testing::RecordingMonitor* watch = testing::monitorOf(*store);
    ASSERT_NE(watch, nullptr);

    // Nothing changed on disk: the reload finds the same document and keeps the selection.
    watch->deliver(RepositoryRefreshScope::workingTree());
    ASSERT_TRUE(test::waitFor([&] { return loads == 1 && idle(); }));
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(store->selectedHunkIndex(), 1);
    EXPECT_EQ(store->selectedDiffSources(), DiffSourceSet(chosen.begin(), chosen.end()));

    repo.write("a.txt", test::numbered({{2, "two"}, {10, "ten"}, {18, "eighteen"}}));
    watch->deliver(RepositoryRefreshScope::workingTree());
    ASSERT_TRUE(test::waitFor([&] { return replaced > 0 && idle(); }));
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(store->diffDocument().hunks.size(), 3u);
    EXPECT_EQ(store->selectedHunkIndex(), 0);
    EXPECT_TRUE(store->selectedDiffSources().empty());
    EXPECT_NE(store->diffDocument().text.find("+ten"), std::string::npos);

    // While the application is in the background the change only waits.
    store->setApplicationActive(false);
    const std::uint64_t revision = store->workingDiffInputRevision();
    watch->deliver(RepositoryRefreshScope::workingTree());
    ASSERT_TRUE(test::waitFor([&] { return store->workingDiffInputRevision() == revision + 1; }));
    EXPECT_TRUE(store->pendingRefreshScope().contains(RepositoryRefreshScope::workingTree()));
    EXPECT_EQ(replaced, 1);
}

// With the history shown, a white-space change reloads the commit file diff through the same line
// of diff reads and leaves the working diff for its next load.
TEST_F(WorkingDiff, SettingsReloadTheDiffOfTheSectionShown) {
    repo.commit_file("a.txt", "one\n", "base");
    repo.commit_file("a.txt", "one  two\n", "spaces");
    repo.write("a.txt", "one two\n");
    open();
    select("a.txt");
    ASSERT_TRUE(testing::loadWholeHistory(*store));
    const auto historyIdle = [&] {
        return idle() && !store->isLoadingCommitDetail() && !store->isLoadingHistoryDiff();
    };
    ASSERT_TRUE(test::waitFor(historyIdle));
    ASSERT_TRUE(store->commitDetail());
    store->selectCommitFile(store->commitDetail()->files.front());
    ASSERT_TRUE(test::waitFor(historyIdle));
    EXPECT_FALSE(store->historyDiffDocument().hunks.empty());

    const std::int64_t workingGeneration = store->diffGeneration();
    const std::int64_t historyGeneration = store->historyDiffGeneration();
    store->setDiffIgnoresWhitespace(true);
    EXPECT_GT(store->historyDiffGeneration(), historyGeneration);
    EXPECT_EQ(store->diffGeneration(), workingGeneration);
    ASSERT_TRUE(test::waitFor(historyIdle));
    EXPECT_FALSE(store->historyDiffError());
    // "one" to "one  two" is more than white space; the working change only changes spaces.
    EXPECT_FALSE(store->historyDiffDocument().hunks.empty());

    store->assignWorkspaceSection(WorkspaceSection::fileStatus);
    store->reloadWorkingDiff();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(store->diffDocument().hunks.empty());
    EXPECT_FALSE(store->diffError());
}

}  // namespace
}  // namespace corvane::store
