/*
 * Checks that each history filter of the store selects the same commits, in the same order, as git
 * log with equivalent options. The comparisons share one kind of imported repository whose
 * authors, paths, subjects, dates and branches overlap in different rhythms, so that filters cut
 * it differently. Filters are assigned first and reach the rows with a later load, either asked
 * for directly or through a delayed apply that the fixture's clock drives. The remaining tests
 * look at the query built from the filters, at the restored selection and at opening a reference's
 * history from another section.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "store/history_testing.h"

namespace corvane::store {
namespace {

using namespace testing;

// Uses the machine's own time zone, the one the date filters are given in, so the day boundaries
// agree wherever the tests run.
std::int64_t localTime(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime)
        .toSecsSinceEpoch();
}

// Two authors, two folders, subjects of two kinds, commits around midnight of 20 November 2023,
// an unmerged topic branch and a tag.
struct FilterRepository {
    test::TempRepo repo;

    FilterRepository() {
        std::vector<ImportedCommit> commits;
        // Forty commits four hours apart span 39 * 4 = 156 hours from this noon, so both the
        // since-day and the until-day fall inside the run.
        const std::int64_t start = localTime(2023, 11, 15, 12, 0, 0);
        for (int index = 0; index < 40; ++index) {
            ImportedCommit commit;
            // Authors repeat every three commits, subjects every four and paths every two. The
            // cycles do not coincide, so combined filters still find something: 1, 5 and 7 are by
            // Ann in b/y.txt.
            const bool bob = index % 3 == 0;
            commit.author = bob ? "Bob Stone" : "Ann Lee";
            commit.email = bob ? "bob@example.com" : "ann@example.com";
            commit.time = start + index * 4 * 3600;
            commit.subject = (index % 4 == 0 ? "Fix zeta " : "Add item ") + std::to_string(index);
            commit.path = index % 2 == 0 ? "a/x.txt" : "b/y.txt";
            commit.content = std::to_string(index) + "\n";
            if (index > 0) {
                // Parents are positions in the list counted from 1, so index itself names the
                // commit before this one. The first commit gets none and becomes the root.
                commit.parents = {index};
            }
            commits.push_back(commit);
        }
        // The last second of the until-day and the first of the next.
        for (const std::int64_t time :
             {localTime(2023, 11, 20, 23, 59, 59), localTime(2023, 11, 21, 0, 0, 0)}) {
            ImportedCommit commit;
            commit.time = time;
            commit.subject = "Around midnight " + std::to_string(time);
            commit.content = std::to_string(time) + "\n";
            // The size before the push is the position of the last commit, which chains both
            // midnight commits onto main.
            commit.parents = {static_cast<int>(commits.size())};
            commits.push_back(commit);
        }
        for (int index = 0; index < 3; ++index) {
            ImportedCommit topic;
            topic.branch = "topic";
            topic.time = start + index * 3600 + 1800;
            // Contains "zeta" as well, so a search on HEAD that wrongly reached into this unmerged
            // branch would return extra rows.
            topic.subject = "Topic zeta " + std::to_string(index);
            topic.path = "t.txt";
            topic.content = std::to_string(index) + "\n";
            // The branch leaves main at the tenth commit, "Add item 9"; the later topic commits
            // each follow the one just pushed.
            topic.parents = {index == 0 ? 10 : static_cast<int>(commits.size())};
            commits.push_back(topic);
        }
        importHistory(repo, commits);
        // Main has 42 commits, so the tag lands on the twenty-second, "Add item 21", well below
        // the tip.
        repo.git({"tag", "v1", "main~20"});
    }
};

struct FilterCase {
    const char* name;
    std::function<void(RepositoryStore&)> set;
    // The same filter as git log's options, revision and paths.
    std::vector<std::string> options;
    // Empty means that no revision is passed, as with --all.
    std::string revision = "HEAD";
    std::vector<std::string> paths = {};
};

TEST(HistoryFilters, FilteredHistoryEqualsGitForTheSameFilter) {
    FilterRepository fixtureRepository;
    const test::TempRepo& repo = fixtureRepository.repo;
    // Git includes a commit made exactly at the until time, so the limit is the day's last second,
    // 23:59:59.
    const std::int64_t untilDayEnd = localTime(2023, 11, 21, 0, 0, 0) - 1;
    const std::int64_t sinceDayStart = localTime(2023, 11, 17, 0, 0, 0);
    const std::vector<FilterCase> cases = {
        {"MessageText",
         [](RepositoryStore& store) {
             // Surrounding spaces are dropped and case is ignored, so this must equal a search for
             // "fix zeta".
             store.assignHistorySearchText(QStringLiteral("  fix ZETA "));
             store.assignHistorySearchField(bindings::HistorySearchField::message);
         },
         {"-i", "-F", "--grep=fix zeta"}},
        {"Author",
         [](RepositoryStore& store) {
             // Matches through the address, not the name; git's author search covers both.
             store.assignHistorySearchText(QStringLiteral("BOB@"));
             store.assignHistorySearchField(bindings::HistorySearchField::author);
         },
         {"-i", "-F", "--author=bob@"}},
        {"AllFields",
         [](RepositoryStore& store) { store.assignHistorySearchText(QStringLiteral("zeta")); },
         {"-i", "-F", "--grep=zeta"}},
        {"ExactPath",
         [](RepositoryStore& store) { store.assignHistoryPathFilter(QStringLiteral("a/x.txt")); },
         {}, "HEAD", {"a/x.txt"}},
        {"SinceDate",
         [](RepositoryStore& store) {
             store.assignHistoryUsesSinceDate(true);
             // The time of day must not count. Starting at 15:30 instead of midnight would lose
             // the four commits with indexes 9 to 12, made between 00:00 and 12:00 that day.
             store.assignHistorySinceDate(
                 QDateTime(QDate(2023, 11, 17), QTime(15, 30), Qt::LocalTime));
         },
         {"--since=@" + std::to_string(sinceDayStart)}},
        {"UntilDateIncludesTheWholeDay",
         [](RepositoryStore& store) {
             store.assignHistoryUsesUntilDate(true);
             // Here the day is stretched to its end: 08:00 must not cut off the commits made later
             // on the 20th.
             store.assignHistoryUntilDate(
                 QDateTime(QDate(2023, 11, 20), QTime(8, 0), Qt::LocalTime));
         },
         {"--until=@" + std::to_string(untilDayEnd)}},
        {"Reference",
         [](RepositoryStore& store) { store.assignHistoryRefFilter(QStringLiteral(" topic ")); },
         {}, "topic"},
        {"Tag",
         [](RepositoryStore& store) { store.assignHistoryRefFilter(QStringLiteral("v1")); },
         {}, "v1"},
        {"AllBranches",
         [](RepositoryStore& store) { store.assignHistoryAllBranches(true); },
         {"--all"}, ""},
        {"PathAndAuthorTogether",
         [](RepositoryStore& store) {
             // A commit has to meet both the author and the path condition to be listed.
             store.assignHistorySearchText(QStringLiteral("ann"));
             store.assignHistorySearchField(bindings::HistorySearchField::author);
             store.assignHistoryPathFilter(QStringLiteral("b/y.txt"));
         },
         {"-i", "-F", "--author=ann"}, "HEAD", {"b/y.txt"}},
    };
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    for (const FilterCase& filter : cases) {
        SCOPED_TRACE(filter.name);
        // One store serves all the cases, so the previous filter has to go first, including its
        // search field, which AllFields does not set itself.
        store->clearHistoryFilters();
        filter.set(*store);
        ASSERT_TRUE(loadWholeHistory(*store));
        std::vector<std::string> arguments = {"log", "--topo-order", "--format=%H"};
        arguments.insert(arguments.end(), filter.options.begin(), filter.options.end());
        // An empty argument would reach git as a revision with no name, so it is left out.
        if (!filter.revision.empty()) {
            arguments.push_back(filter.revision);
        }
        // Ends the revisions, so what follows can be read only as paths; with nothing after it the
        // history is not limited by path.
        arguments.push_back("--");
        arguments.insert(arguments.end(), filter.paths.begin(), filter.paths.end());
        const std::vector<std::string> expected = lines(repo.git(arguments));
        // Two empty lists would compare equal, so a filter that matches nothing must not pass.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(oidsOf(store->historyCommits()), expected);
    }
    // The last second of the until-day is in, the next day's first is out.
    store->clearHistoryFilters();
    store->assignHistoryUsesUntilDate(true);
    store->assignHistoryUntilDate(QDateTime(QDate(2023, 11, 20), QTime(8, 0), Qt::LocalTime));
    EXPECT_EQ(store->currentHistoryQuery().untilTimestamp, untilDayEnd);
}

TEST(HistoryFilters, QueryActivityAndRenameRule) {
    StoreFixture fixture;
    auto store = fixture.makeStore();
    EXPECT_FALSE(store->hasActiveHistoryFilters());
    // Choosing a field without any text narrows nothing.
    store->assignHistorySearchField(bindings::HistorySearchField::hash);
    EXPECT_FALSE(store->hasActiveHistoryFilters());

    // A path of spaces alone counts as none, yet the leading space of " lead.txt" below is kept,
    // since a file name may begin with one. Search text, by contrast, is trimmed.
    store->assignHistoryPathFilter(QStringLiteral("   "));
    EXPECT_FALSE(store->hasActiveHistoryFilters());
    EXPECT_FALSE(store->currentHistoryQuery().pathFilter.has_value());
    store->assignHistoryPathFilter(QStringLiteral(" lead.txt"));
    ASSERT_TRUE(store->currentHistoryQuery().pathFilter.has_value());
    EXPECT_EQ(store->currentHistoryQuery().pathFilter->text, " lead.txt");
    store->assignHistoryPathFilter({});

    store->assignHistoryFollowsRenames(true);
    EXPECT_TRUE(store->canFollowHistoryRenames());
    // Counts as an active filter even though the path is empty, and switches rename following off.
    store->assignHistoryPathMatch(bindings::HistoryPathMatch::contains);
    EXPECT_TRUE(store->hasActiveHistoryFilters());
    EXPECT_FALSE(store->historyFollowsRenames());
    store->assignHistoryPathMatch(bindings::HistoryPathMatch::exact);
    store->assignHistoryFollowsRenames(true);
    store->assignHistoryAllBranches(true);
    EXPECT_FALSE(store->historyFollowsRenames());
    // Leaving the all-branches view does not bring rename following back; it has to be switched on
    // again.
    store->assignHistoryAllBranches(false);
    EXPECT_FALSE(store->historyFollowsRenames());

    // The query holds the ids sorted, so the same merges give the same query in whatever order
    // they were collapsed.
    store->assignCollapsedHistoryMergeOIDs({QStringLiteral("bb"), QStringLiteral("aa")});
    EXPECT_EQ(store->currentHistoryQuery().collapsedMergeOids,
              (std::vector<std::string>{"aa", "bb"}));
}

// Typing within the pause loads once, with the final text; switching the filters off selects
// the commit that was selected before filtering began.
TEST(HistoryFilters, DelayedApplyLoadsOnceAndRestoresTheSelection) {
    FilterRepository fixtureRepository;
    const test::TempRepo& repo = fixtureRepository.repo;
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(loadWholeHistory(*store));
    const auto row = std::find_if(
        store->historyCommits().begin(), store->historyCommits().end(),
        [](const bindings::CommitSummary& commit) { return commit.subject == "Add item 5"; });
    ASSERT_NE(row, store->historyCommits().end());
    // Copied, because filtering replaces the rows the iterator points into.
    const bindings::CommitSummary chosen = *row;
    store->selectCommit(chosen);

    // The generation goes up by one with each load, so it shows how many loads the typing caused.
    const std::int64_t generation = store->historyGeneration();
    for (const char* typed : {"f", "fi", "fix", "fix ", "fix z"}) {
        store->assignHistorySearchText(QString::fromLatin1(typed));
        store->scheduleHistoryFilterApply();
        // Five steps of 100 ms add up to more than the 300 ms that later suffice, yet nothing may
        // load, because each new schedule starts the pause again. Events are processed so that a
        // timer already due would get its chance to fire.
        fixture.clock->advance(std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(store->historyGeneration(), generation);
    fixture.clock->advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(test::waitFor([&] { return store->historyGeneration() == generation + 1; }));
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    EXPECT_EQ(store->activeHistoryQuery().text, "fix z");
    EXPECT_EQ(oidsOf(store->historyCommits()),
              lines(repo.git({"log", "--topo-order", "--format=%H", "-i", "-F", "--grep=fix z"})));
    // "Add item 5" does not match "fix z", so the selection has to move off it while the filter is
    // on.
    EXPECT_NE(store->selectedCommitOID(), QString::fromStdString(chosen.oid));

    store->clearHistoryFilters();
    // Clearing the filters schedules the load by itself; only the pause has to pass. The
    // generation below must have risen by exactly one more.
    fixture.clock->advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(test::waitFor([&] {
        return store->historyGeneration() == generation + 2 && historySettled(*store);
    }));
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCommitDetail(); }));
    EXPECT_EQ(store->selectedCommitOID(), QString::fromStdString(chosen.oid));
}

TEST(HistoryFilters, ReferenceHistoryFromAnotherSectionSelectsTheTip) {
    FilterRepository fixtureRepository;
    const test::TempRepo& repo = fixtureRepository.repo;
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    // The call below is meant to start outside the history, so the starting section is made
    // certain first.
    ASSERT_EQ(store->workspaceSection(), WorkspaceSection::fileStatus);
    const QString tip = QString::fromStdString(repo.rev_parse("topic"));
    // This one call switches the section, sets the filter and starts the load; the test asks for
    // no page itself.
    store->showReferenceHistory(QStringLiteral("refs/heads/topic"), tip);
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::history);
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    EXPECT_EQ(oidsOf(store->historyCommits()),
              lines(repo.git({"log", "--topo-order", "--format=%H", "topic"})));
    // The given tip is selected, not main's HEAD, which is not among these rows.
    EXPECT_EQ(store->selectedCommitOID(), tip);
}

}  // namespace
}  // namespace corvane::store
