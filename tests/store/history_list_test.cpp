#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <thread>

#include "store/history_testing.h"
#include "support/large_history.h"
#include "support/proc_scan.h"

namespace corvane::store {
namespace {

using namespace testing;

// Main with a side branch merged into it, so that topological order differs from date order.
// Collapsing starts its git only when a read permit is free at that moment, never queued behind
// other reads. What follows a page (the selected commit's detail, on a slow machine a
// commit-graph write) is let end first, so that a toggle is never refused for want of a permit.
bool noGitOfThisProcessRuns() {
    const pid_t self = ::getpid();
    return std::ranges::none_of(test::running_processes(), [self](const test::RunningProcess& p) {
        return p.parent == self && p.state != 'Z';
    });
}

std::vector<ImportedCommit> branchedHistory() {
    std::vector<ImportedCommit> commits = linearHistory(130);
    for (int index = 0; index < 20; ++index) {
        ImportedCommit side;
        side.branch = "side";
        side.author = "Bob";
        side.email = "bob@example.com";
        side.time = 1700000000 + 60 * (40 + index) + 30;
        side.subject = "side work " + std::to_string(index);
        side.path = "side/notes.txt";
        side.content = "side " + std::to_string(index) + "\n";
        side.parents = {index == 0 ? 40 : static_cast<int>(commits.size())};
        commits.push_back(side);
    }
    ImportedCommit merge;
    merge.time = 1700000000 + 60 * 200;
    merge.subject = "Merge side";
    merge.path = "merged.txt";
    merge.content = "merged\n";
    merge.parents = {130, static_cast<int>(commits.size())};
    commits.push_back(merge);
    return commits;
}

TEST(HistoryList, PagingToTheEndEqualsGitLogTopoOrder) {
    test::TempRepo repo;
    importHistory(repo, branchedHistory());
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    ASSERT_TRUE(loadWholeHistory(*store));
    EXPECT_EQ(oidsOf(store->historyCommits()),
              lines(repo.git({"log", "--topo-order", "--format=%H"})));
    EXPECT_EQ(store->statusMessage(),
              text::LocalizedText::historyLoadedCommits(
                  static_cast<std::int64_t>(store->historyCommits().size())));
    // The first row is selected and its detail loaded.
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCommitDetail(); }));
    EXPECT_EQ(store->selectedCommitOID(), QString::fromStdString(repo.head()));
    ASSERT_TRUE(store->commitDetail());
    EXPECT_EQ(store->commitDetail()->oid, repo.head());
}

TEST(HistoryList, CorpusHistoryPagedToTheEndEqualsGitLogTopoOrder) {
    const test::LargeHistory& corpus = test::large_history();
    test::TempRepo repo = test::TempRepo::clone(corpus.path.string(), {"--no-checkout"});
    repo.git({"reset", "-q", "main"});
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    ASSERT_TRUE(loadWholeHistory(*store));
    const std::vector<std::string> expected =
        lines(repo.git({"log", "--topo-order", "--format=%H"}));
    EXPECT_GT(expected.size(), 10000u);
    EXPECT_EQ(oidsOf(store->historyCommits()), expected);
}

// A refresh after a commit keeps every row the user had scrolled through, also beyond the
// longest page the core hands out, and keeps the selected commit.
TEST(HistoryList, RefreshKeepsMoreRowsThanOneCorePage) {
    test::TempRepo repo;
    importHistory(repo, linearHistory(1200));
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->assignWorkspaceSection(WorkspaceSection::history);
    store->loadHistoryPage(true, true, false);
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    for (int page = 0; page < 6; ++page) {
        store->loadHistoryPage(false, false, false);
        ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    }
    ASSERT_EQ(store->historyCommits().size(), 700u);
    const bindings::CommitSummary chosen = store->historyCommits()[650];
    store->selectCommit(chosen);
    const std::int64_t epoch = store->historyEpoch();

    repo.commit_file("new.txt", "new\n", "outside commit");
    store->requestRefresh(false, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] {
        return historySettled(*store) && !store->historyCommits().empty() &&
               store->historyCommits().front().oid == repo.head();
    }));
    EXPECT_FALSE(store->historyError().has_value()) << store->historyError()->toStdString();
    const std::vector<std::string> expected =
        lines(repo.git({"log", "--topo-order", "--format=%H"}));
    EXPECT_EQ(oidsOf(store->historyCommits()),
              std::vector<std::string>(expected.begin(), expected.begin() + 700));
    EXPECT_TRUE(store->hasMoreHistory());
    EXPECT_EQ(store->selectedCommitOID(), QString::fromStdString(chosen.oid));
    EXPECT_GT(store->historyEpoch(), epoch);

    // The next page continues after the kept rows.
    store->loadHistoryPage(false, false, false);
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    EXPECT_EQ(oidsOf(store->historyCommits()),
              std::vector<std::string>(expected.begin(), expected.begin() + 800));
}

// A refresh reads the rows shown again: rows read as they were stay as they are; with a new
// commit on top, every kept row is found by its id in its new place. Either way the selected
// commit stays selected.
TEST(HistoryList, ARefreshFindsTheRowsItReadsByIdOrKeepsRowsThatDidNotChange) {
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed);
        test::TempRepo repo;
        importHistory(repo, branchedHistory());
        StoreFixture fixture;
        auto store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
        ASSERT_TRUE(loadWholeHistory(*store));
        const std::size_t shown = store->historyCommits().size();
        const bindings::CommitSummary chosen = store->historyCommits()[shown / 2];
        store->selectCommit(chosen);
        const std::int64_t epoch = store->historyEpoch();
        const std::int64_t revision = store->historyContentRevision();

        if (committed) {
            repo.commit_file("newest.txt", "new\n", "newest");
        }
        store->invalidateHistory();
        ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
        EXPECT_FALSE(store->historyError().has_value()) << store->historyError()->toStdString();
        const std::vector<std::string> expected =
            lines(repo.git({"log", "--topo-order", "--format=%H"}));
        const std::vector<std::string> rows = oidsOf(store->historyCommits());
        ASSERT_EQ(rows.size(), shown);
        EXPECT_EQ(rows,
                  std::vector<std::string>(expected.begin(),
                                           expected.begin() + static_cast<std::ptrdiff_t>(shown)));
        EXPECT_EQ(store->historyEpoch() != epoch, committed);
        EXPECT_EQ(store->historyContentRevision() != revision, committed);
        for (std::size_t row = 0; row < rows.size(); ++row) {
            EXPECT_EQ(store->loadedHistoryRowOf(rows[row]), row) << rows[row];
        }
        EXPECT_EQ(store->selectedCommitOID(), QString::fromStdString(chosen.oid));
    }
}

TEST(HistoryList, CachedFirstPageRunsNoGitAndRestartsTheCursorBeforeTheNextPage) {
    test::TempRepo repo;
    importHistory(repo, linearHistory(250));
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->assignWorkspaceSection(WorkspaceSection::history);
    store->loadHistoryPage(true, false, false);
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    ASSERT_EQ(store->historyCommits().size(), 100u);
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCommitDetail(); }));
    const store::HistoryCommitList firstPage = store->historyCommits();

    const std::uint64_t lastBefore = lastCommandId(*store);
    const std::int64_t epoch = store->historyEpoch();
    store->loadHistoryPage(true, false, false);
    // Answered at once, without a task.
    EXPECT_FALSE(store->isLoadingHistory());
    EXPECT_EQ(store->historyCommits(), firstPage);
    EXPECT_TRUE(store->historyNeedsCursorRestart());
    EXPECT_GT(store->historyEpoch(), epoch);
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCommitDetail(); }));
    // Other reads (a refresh the monitor asked for, say) may run meanwhile; no history page may.
    for (const std::string& command : commandsSince(*store, lastBefore)) {
        EXPECT_EQ(command.find(" --topo-order "), std::string::npos) << command;
    }

    store->loadHistoryPage(false, false, false);
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    const std::vector<std::string> expected =
        lines(repo.git({"log", "--topo-order", "--format=%H"}));
    EXPECT_EQ(oidsOf(store->historyCommits()),
              std::vector<std::string>(expected.begin(), expected.begin() + 200));
    EXPECT_FALSE(store->historyNeedsCursorRestart());

    // An all-branch query is never cached.
    store->assignHistoryAllBranches(true);
    store->loadHistoryPage(true, false, false);
    EXPECT_TRUE(store->isLoadingHistory());
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    store->loadHistoryPage(true, false, false);
    EXPECT_TRUE(store->isLoadingHistory());
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
}

// A refresh that kept several pages of rows leaves their first page in the cache: showing the
// cached rows and then the next page never drops rows that were on screen.
TEST(HistoryList, NextPageAfterACachedListingOfSeveralPagesKeepsTheRowsShown) {
    test::TempRepo repo;
    importHistory(repo, linearHistory(450));
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->assignWorkspaceSection(WorkspaceSection::history);
    store->loadHistoryPage(true, false, false);
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    for (int page = 0; page < 2; ++page) {
        store->loadHistoryPage(false, false, false);
        ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    }
    ASSERT_EQ(store->historyCommits().size(), 300u);
    store->invalidateHistory();
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    ASSERT_EQ(store->historyCommits().size(), 300u);
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCommitDetail(); }));

    store->loadHistoryPage(true, false, false);
    EXPECT_FALSE(store->isLoadingHistory());
    const std::size_t shown = store->historyCommits().size();
    EXPECT_TRUE(store->hasMoreHistory());
    store->loadHistoryPage(false, false, false);
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    const std::vector<std::string> expected =
        lines(repo.git({"log", "--topo-order", "--format=%H"}));
    const std::vector<std::string> rows = oidsOf(store->historyCommits());
    EXPECT_GE(rows.size(), shown);
    ASSERT_LE(rows.size(), expected.size());
    const auto end = expected.begin() + static_cast<std::ptrdiff_t>(rows.size());
    EXPECT_EQ(rows, std::vector<std::string>(expected.begin(), end));
}

// A list view at the end of its rows asks for the next page whenever the store says there may be
// more; a reload says so as it starts. Asked for in the middle of the reload, that page was read
// beside the reload's own: it ended first, the loading mark fell with the old rows still listed,
// and the reload's rows came only after it. Each case is a whole history shown, or a part of it,
// reloaded with a new commit on top.
TEST(HistoryList, AReloadEndsOnlyWithItsOwnRowsWhileAViewAsksForMore) {
    struct Case {
        int commits;
        int pagesShown;
    };
    for (const Case& given : {Case{30, 1}, Case{250, 1}, Case{250, 3}}) {
        SCOPED_TRACE(given.commits);
        test::TempRepo repo;
        importHistory(repo, linearHistory(given.commits));
        StoreFixture fixture;
        auto store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
        store->assignWorkspaceSection(WorkspaceSection::history);
        store->loadHistoryPage(true, false, false);
        ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
        for (int page = 1; page < given.pagesShown; ++page) {
            store->loadHistoryPage(false, false, false);
            ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
        }
        const std::size_t shown = store->historyCommits().size();
        ASSERT_EQ(store->hasMoreHistory(), static_cast<int>(shown) < given.commits);

        repo.commit_file("newest.txt", "new\n", "newest");
        const std::string head = repo.head();
        // What the rows were each time the loading mark fell.
        std::vector<std::pair<std::string, std::size_t>> ends;
        bool wasLoading = store->isLoadingHistory();
        QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
            if (property == StoreProperty::hasMoreHistory ||
                property == StoreProperty::isLoadingHistory) {
                store->loadHistoryPage(false, false, false);
            }
            if (wasLoading && !store->isLoadingHistory()) {
                ends.emplace_back(store->historyCommits().empty()
                                      ? std::string()
                                      : store->historyCommits().front().oid,
                                  store->historyCommits().size());
            }
            wasLoading = store->isLoadingHistory();
        });
        store->invalidateHistory();
        ASSERT_TRUE(test::waitFor([&] {
            return historySettled(*store) && !store->historyCommits().empty() &&
                   store->historyCommits().front().oid == head;
        }));
        ASSERT_FALSE(ends.empty());
        for (const auto& [first, rows] : ends) {
            EXPECT_EQ(first, head);
            EXPECT_GE(rows, shown);
        }
        const std::vector<std::string> expected =
            lines(repo.git({"log", "--topo-order", "--format=%H"}));
        const std::vector<std::string> rows = oidsOf(store->historyCommits());
        ASSERT_LE(rows.size(), expected.size());
        EXPECT_EQ(rows, std::vector<std::string>(
                            expected.begin(),
                            expected.begin() + static_cast<std::ptrdiff_t>(rows.size())));
    }
}

TEST(HistoryList, InvalidationFollowsTabAndSection) {
    test::TempRepo repo;
    importHistory(repo, linearHistory(30));
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->assignWorkspaceSection(WorkspaceSection::history);
    store->loadHistoryPage(true, false, false);
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    ASSERT_EQ(store->historyCommits().size(), 30u);

    // Hidden tab: nothing reloads, the rows stay; showing it reloads once, keeping the rows.
    store->setTabVisible(false);
    repo.commit_file("a.txt", "a\n", "while hidden");
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(store->historyCommits().size(), 30u);
    const std::int64_t epoch = store->historyEpoch();
    store->setTabVisible(true);
    ASSERT_TRUE(test::waitFor(
        [&] { return historySettled(*store) && store->historyCommits().size() == 31u; }));
    EXPECT_EQ(store->historyCommits().front().oid, repo.head());
    EXPECT_EQ(store->historyEpoch(), epoch + 1);

    // Another section: the history is dropped and loads when shown.
    store->assignWorkspaceSection(WorkspaceSection::fileStatus);
    repo.commit_file("b.txt", "b\n", "while elsewhere");
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && store->historyCommits().empty(); }));
    EXPECT_FALSE(store->hasLoadedHistory());
}

// A repository reopened on its history page shows the history, with the commit selected last.
TEST(HistoryList, ReopeningOnTheHistoryPageLoadsItAndRestoresTheSelection) {
    test::TempRepo repo;
    importHistory(repo, linearHistory(20));
    StoreFixture fixture;
    const std::string chosen = repo.rev_parse("HEAD~7");
    {
        auto store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
        ASSERT_TRUE(loadWholeHistory(*store));
        const auto row = std::find_if(
            store->historyCommits().begin(), store->historyCommits().end(),
            [&](const bindings::CommitSummary& commit) { return commit.oid == chosen; });
        ASSERT_NE(row, store->historyCommits().end());
        store->selectCommit(*row);
        store->saveNavigationState();
        store->shutdown();
    }
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::history);
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store) && store->hasLoadedHistory(); }));
    EXPECT_EQ(store->historyCommits().size(), 20u);
    EXPECT_EQ(store->selectedCommitOID(), QString::fromStdString(chosen));
}

TEST(HistoryList, CancelKeepsRowsAndStopsPaging) {
    test::TempRepo repo;
    importHistory(repo, linearHistory(150));
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store;
    // A read that finishes before its task first waits completes within the call; on a busy
    // machine that can happen, and then there is nothing left to cancel: a fresh store tries
    // again.
    for (int attempt = 0; attempt < 10 && !(store && store->isLoadingHistory()); ++attempt) {
        store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
        store->assignWorkspaceSection(WorkspaceSection::history);
        store->loadHistoryPage(true, false, false);
        ASSERT_TRUE(
            test::waitFor([&] { return historySettled(*store) && store->hasMoreHistory(); }));
        store->cancelHistoryLoading();
        EXPECT_FALSE(store->isHistoryLoadingCancelled());
        store->loadHistoryPage(false, false, false);
    }
    ASSERT_TRUE(store->isLoadingHistory());
    store->cancelHistoryLoading();
    EXPECT_FALSE(store->isLoadingHistory());
    EXPECT_FALSE(store->hasMoreHistory());
    EXPECT_TRUE(store->isHistoryLoadingCancelled());
    EXPECT_EQ(store->historyCommits().size(), 100u);
    EXPECT_EQ(store->statusMessage(), text::LocalizedText::historyLoadingCancelled());
    // A late answer of the cancelled read changes nothing.
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(store->historyCommits().size(), 100u);
    store->loadHistoryPage(false, false, false);
    EXPECT_FALSE(store->isLoadingHistory());
}

// A superseded read that starts late stops whatever page the core reads as it begins, and a
// branch switch stops the session's history read too. A first page stopped that way, not by its
// own cancellation, is read again: the user sees the page, not "Unable to Load History".
TEST(HistoryList, AFirstPageStoppedByAnotherStopOfTheSessionIsReadAgain) {
    test::TempRepo repo;
    importHistory(repo, linearHistory(3000));
    const std::vector<std::string> expected =
        lines(repo.git({"log", "--topo-order", "-n", "100", "--format=%H"}));
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->assignWorkspaceSection(WorkspaceSection::history);
    const auto session = store->gitClient().openSession();
    ASSERT_TRUE(session);

    // A page can end before the stop reaches it; the rounds go on until three pages were
    // stopped on their way.
    int stopped = 0;
    for (int round = 0; round < 200 && stopped < 3; ++round) {
        std::atomic<bool> ended = false;
        std::atomic<bool> hit = false;
        store->loadHistoryPage(true, true, false);
        std::thread stray([&] {
            while (!ended && !hit) {
                hit = session->cancelHistory();
            }
        });
        const bool settledPage =
            test::waitFor([&] { return historySettled(*store) && store->hasLoadedHistory(); });
        ended = true;
        stray.join();
        ASSERT_TRUE(settledPage);
        stopped += hit ? 1 : 0;
        ASSERT_EQ(store->historyError(), std::nullopt) << "round " << round;
        ASSERT_EQ(oidsOf(store->historyCommits()), expected) << "round " << round;
        EXPECT_EQ(store->statusMessage(), text::LocalizedText::historyLoadedCommits(100));
    }
    EXPECT_EQ(stopped, 3);
}

TEST(HistoryList, MergeCollapseTogglesAndKeepsAtMost64) {
    test::TempRepo repo;
    importHistory(repo, branchedHistory());
    // A branch still pointing into the side history would keep the merge open.
    repo.git({"branch", "-D", "side"});
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->assignWorkspaceSection(WorkspaceSection::history);
    store->loadHistoryPage(true, false, false);
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    const bindings::CommitSummary merge = store->historyCommits().front();
    ASSERT_EQ(merge.collapseState, bindings::HistoryCollapseState::expanded);

    ASSERT_TRUE(test::waitFor(noGitOfThisProcessRuns));
    store->toggleHistoryMergeCollapse(merge);
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    EXPECT_EQ(store->collapsedHistoryMergeOIDs(), QStringList{QString::fromStdString(merge.oid)});
    EXPECT_EQ(store->historyCommits().front().collapseState,
              bindings::HistoryCollapseState::collapsed);
    EXPECT_EQ(oidsOf(store->historyCommits()),
              lines(repo.git({"log", "--first-parent", "--format=%H", "-100"})));
    EXPECT_EQ(store->selectedCommitOID(), QString::fromStdString(merge.oid));

    ASSERT_TRUE(test::waitFor(noGitOfThisProcessRuns));
    store->toggleHistoryMergeCollapse(store->historyCommits().front());
    ASSERT_TRUE(test::waitFor([&] { return historySettled(*store); }));
    EXPECT_TRUE(store->collapsedHistoryMergeOIDs().isEmpty());

    // Not offered while a search narrows the list.
    store->assignHistorySearchText(QStringLiteral("side"));
    store->toggleHistoryMergeCollapse(store->historyCommits().front());
    EXPECT_TRUE(store->collapsedHistoryMergeOIDs().isEmpty());
    store->assignHistorySearchText({});

    // A full list lets its oldest choice go, so the click always takes effect.
    QStringList full;
    for (int index = 0; index < 64; ++index) {
        full.append(QStringLiteral("%1").arg(index, 40, 10, QLatin1Char('0')));
    }
    store->assignCollapsedHistoryMergeOIDs(full);
    bindings::CommitSummary another = merge;
    store->toggleHistoryMergeCollapse(another);
    QStringList expected = full.mid(1);
    expected.append(QString::fromStdString(merge.oid));
    EXPECT_EQ(store->collapsedHistoryMergeOIDs(), expected);
}

}  // namespace
}  // namespace corvane::store
