/*
 * Drives stores through opening, switching and leaving real temporary git repositories, and checks
 * what they show, save, watch and stop. A StoreFixture makes the stores and records watched roots
 * and stopped monitors; the checks start once openAndSettle or waitFor has turned the event loop
 * far enough. The navigation tests also move the fixture's clock by hand, so a delayed save
 * happens only when a test advances time, and then read the saved state back. Tests that change
 * the process environment first let running git reads end or make the change before a store
 * exists, and restore it afterwards.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_support/held_git.h"
#include "app_support/open_reads.h"
#include "core/scoped_variable.h"
#include "store/document_writer.h"
#include "store_testing.h"
#include "text/localized_text.h"

namespace corvane::store {
namespace {

using namespace std::chrono_literals;
using testing::openAndSettle;
using testing::pathOf;
using testing::settled;
using testing::StoreFixture;

// Resolves links, so that a temporary folder reached through a link compares equal to the root
// that git reports. It throws when the path does not exist, so it can only be called while the
// folder is still there.
std::string canonicalText(const std::filesystem::path& path) {
    return std::filesystem::canonical(path).string();
}

// One store opens the cases in turn, so the second and third also test leaving a repository that
// is already open and watched.
TEST(StoreOpening, OpensAFolderASubfolderAndALinkedWorktree) {
    test::TempRepo repo;
    repo.commit_file("dir/f.txt", "1\n", "base");
    // The worktree lies beside the repository, not in it: inside, git would list it as an
    // untracked folder and the tree would no longer be clean. Its name is the repository folder's
    // name with "-linked" added.
    const std::filesystem::path worktree =
        repo.path().parent_path() / (repo.path().filename().string() + "-linked");
    // The worktree gets a branch of its own, because git refuses to check out one branch in two
    // worktrees.
    repo.git({"worktree", "add", "-b", "side", worktree.string()});
    struct Case {
        const char* name;
        std::filesystem::path opened;
        std::filesystem::path root;
    };
    const std::vector<Case> cases = {
        {"folder", repo.path(), repo.path()},
        {"subfolder", repo.path() / "dir", repo.path()},
        {"linked worktree", worktree, worktree},
    };
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openAndSettle(*store, c.opened));
        // The subfolder case expects the root of the repository around it, not the folder that was
        // opened.
        EXPECT_EQ(store->repositoryInfo()->rootPath, canonicalText(c.root));
        EXPECT_EQ(fixture.watchedRoots.back(), canonicalText(c.root));
        EXPECT_TRUE(testing::monitorOf(*store)->started);
        EXPECT_EQ(store->recentRepositoryPaths().front(),
                  QString::fromStdString(canonicalText(c.root)));
        EXPECT_EQ(store->statusMessage(), u"Working tree clean");
        EXPECT_FALSE(store->openingRepositoryPath().has_value());
    }
    // Each opening stopped the watch of the repository before it.
    EXPECT_EQ(fixture.stoppedMonitors, 2);
    // Three openings leave two recent entries, since the folder and its subfolder lead to the same
    // root.
    EXPECT_EQ(store->recentRepositoryPaths().size(), 2);
    // The worktree is outside the folder that repo covers, so it is removed by hand. Prune comes
    // second because it drops git's record only of worktrees whose folder is gone.
    std::filesystem::remove_all(worktree);
    repo.git({"worktree", "prune"});
}

// Of two openings that overlap, the later one is shown; the earlier one's late result is dropped.
TEST(StoreOpening, TheLaterOfTwoOverlappingOpeningsWins) {
    test::TempRepo first;
    first.commit_file("first.txt", "1\n", "first");
    test::TempRepo second;
    second.commit_file("second.txt", "2\n", "second");
    test::HeldGit git;
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    StoreFixture fixture;
    const auto store = fixture.makeStore(options);
    // The git check of the launch runs first, so that the hold catches the opening's read.
    QCoro::Task<> preparing = store->prepareForLaunch();
    ASSERT_TRUE(test::waitFor([&] {
        return store->detectedGitRuntimeState().state() != client::GitRuntimeState::Case::checking;
    }));

    // From here on a git process is held. Waiting for isHolding before the second opening makes
    // sure that the hold has caught the first opening's read; without the wait, the second
    // opening's read could be the one that is stopped.
    git.arm();
    store->openRepository(store::RepositoryPath::resolve(pathOf(first.path())));
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    store->openRepository(store::RepositoryPath::resolve(pathOf(second.path())));
    // The second opening settles while the first one's git is still held, so it must not wait for
    // the opening it replaces.
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(store->repositoryInfo()->rootPath, canonicalText(second.path()));
    git.release();
    ASSERT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
    // That something does not happen cannot be waited for. After the held process has ended,
    // twenty turns of the event loop give its late result the chance to arrive and do damage;
    // without them the checks below could pass too early.
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(store->repositoryInfo()->rootPath, canonicalText(second.path()));
    ASSERT_EQ(store->changeItems().unstaged.size(), 0u);
    EXPECT_FALSE(store->presentedError().has_value());
    // The first repository must not appear here even briefly: an opening that was overtaken never
    // gets as far as starting a watch.
    EXPECT_EQ(fixture.watchedRoots, std::vector<std::string>{canonicalText(second.path())});
}

// Once the open has been tried and has failed, the store shows no repository at all rather than
// going back to the earlier one. What was saved for the earlier one must survive the clearing.
TEST(StoreOpening, AFailedOpenClearsThePreviousRepositoryAndKeepsItsSavedState) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    // The uncommitted change gives the repository a row to list, so that the empty selection
    // checked after the failure means something.
    repo.write("f.txt", "2\n");
    test::TempDir plain("corvane-plain");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->assignHistorySearchText(QStringLiteral("kept"));
    // One second is longer than the 0.35 s pause before a save. The save itself completes in a
    // later turn of the event loop, hence the wait that follows.
    fixture.clock->advance(1s);
    ASSERT_TRUE(test::waitFor([&] {
        const auto saved = fixture.savedNavigation(repo.path());
        return saved && saved->searchText == u"kept";
    }));
    // A copy taken before the failing open, to be compared as a whole at the end.
    const RepositoryNavigationContext saved = *fixture.savedNavigation(repo.path());

    store->openRepository(store::RepositoryPath::resolve(pathOf(plain.path())));
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    // Any save still pending would run now. If clearing the store had scheduled one, it would
    // overwrite the search text "kept" with an empty state, and the last comparison would show it.
    fixture.clock->advance(1s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(store->repositoryInfo().has_value());
    EXPECT_FALSE(store->snapshot() != nullptr);
    EXPECT_TRUE(store->selectedItemIDs().isEmpty());
    EXPECT_EQ(store->changeMonitor(), nullptr);
    EXPECT_EQ(fixture.stoppedMonitors, 1);
    EXPECT_EQ(store->statusMessage(), u"Unable to open repository");
    EXPECT_TRUE(store->presentedError().has_value());
    EXPECT_FALSE(store->gitClient().isOpen());
    EXPECT_EQ(fixture.savedNavigation(repo.path()), saved);
}

// Covers both ways a dropped folder can be opened: handed to externalRepositoryOpenHandler when
// one is set, and opened by the store itself when none is.
TEST(StoreOpening, DroppedFoldersOpenAndFilesAreIgnored) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    const QUrl file = QUrl::fromLocalFile(pathOf(repo.path() / "f.txt"));
    const QUrl folder = QUrl::fromLocalFile(pathOf(repo.path()));
    EXPECT_FALSE(store->openDroppedRepository({file}));
    EXPECT_FALSE(store->isOpening());

    std::vector<QString> handed;
    // Returning true tells the store that the folder has been taken care of, so it must not start
    // an opening of its own.
    store->externalRepositoryOpenHandler = [&](const RepositoryPath& path,
                                               const std::optional<QUrl>&) {
        handed.push_back(path.text());
        return true;
    };
    // The file comes first in the list on purpose: it has to be passed over and the folder behind
    // it found. The handler then gets exactly one path.
    EXPECT_TRUE(store->openDroppedRepository({file, folder}));
    EXPECT_EQ(handed, std::vector<QString>{pathOf(repo.path())});
    EXPECT_FALSE(store->isOpening());

    store->externalRepositoryOpenHandler = nullptr;
    EXPECT_TRUE(store->openDroppedRepository({folder}));
    // Checked without turning the event loop, so the opening must count as begun by the time the
    // call returns.
    EXPECT_TRUE(store->isOpening());
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(store->repositoryInfo()->rootPath, canonicalText(repo.path()));
}

TEST(StoreOpening, ShuttingDownCancelsEverythingOnce) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->setTabVisible(false);
    // Asks for a refresh just before the shutdown, so that the empty pending scope below is
    // checked on a store that had been asked for work.
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    // Both generations are read after the refresh request, so that the difference measured below
    // comes from the shutdown alone.
    const std::int64_t generation = store->repositoryGeneration();
    const std::int64_t runtime = store->gitRuntimeGeneration();
    store->shutdown();
    // The second call must change nothing. If a generation stood at 3, it has to be 4 afterwards
    // and not 5, which is what the checks for exactly one more catch.
    store->shutdown();
    EXPECT_TRUE(store->isShutdown());
    EXPECT_EQ(store->repositoryGeneration(), generation + 1);
    EXPECT_EQ(store->gitRuntimeGeneration(), runtime + 1);
    EXPECT_TRUE(store->pendingRefreshScope().isEmpty());
    EXPECT_EQ(store->changeMonitor(), nullptr);
    EXPECT_FALSE(store->gitClient().isOpen());
    // A store that has been shut down ignores a request to open, even for a repository it had open
    // before.
    store->openRepository(store::RepositoryPath::resolve(pathOf(repo.path())));
    EXPECT_FALSE(store->isOpening());
}

// A burst of changes writes the navigation context once, 0.35 s after its last change.
TEST(StoreNavigation, ABurstOfChangesIsSavedOnce) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    repo.write("f.txt", "2\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    // Lets the save that follows the opening run first, so that the only sleep counted below
    // belongs to the burst.
    fixture.clock->advance(1s);
    ASSERT_TRUE(test::waitFor([&] { return fixture.savedNavigation(repo.path()).has_value(); }));
    const QString document =
        fixture.folder.path().c_str() + QStringLiteral("/Corvane.repositoryLibrary.v1.json");
    // Saves pass through the shared writer, so it is flushed before the file is read; otherwise
    // the bytes could be older than the last save. A file that cannot be opened reads as empty.
    const auto written = [&] {
        DocumentWriter::shared().flush();
        QFile file(document);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // The changes come at 0, 100 and 200 ms and the clock then stands at 300 ms. The last change
    // puts the save at 200 + 350 = 550 ms, so one sleep with 250 ms left must remain; the sleeps
    // of the first two changes are gone.
    for (const char* text : {"a", "ab", "abc"}) {
        store->assignHistorySearchText(QString::fromLatin1(text));
        fixture.clock->advance(100ms);
    }
    const QByteArray before = written();
    EXPECT_EQ(fixture.clock->pendingSleeps(), std::vector<std::chrono::milliseconds>{250ms});
    // This reaches 549 ms, one short of the save, and the file must be unchanged. The single
    // millisecond after it reaches 550 and lets the save run.
    fixture.clock->advance(249ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(written(), before);
    fixture.clock->advance(1ms);
    ASSERT_TRUE(
        test::waitFor([&] { return fixture.savedNavigation(repo.path())->searchText == u"abc"; }));
    EXPECT_TRUE(fixture.clock->pendingSleeps().empty());

    // A refresh within the pause that finds the repository as shown keeps the pending save; one
    // that finds a change makes it stale.
    const auto refreshWithinThePause = [&](const QString& text) {
        // The text is set first and the clock stands still until the refresh has settled, so the
        // refresh is sure to finish while the save is pending. Only then does the clock pass the
        // pause.
        store->assignHistorySearchText(text);
        store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        // An ASSERT in a lambda leaves only the lambda. A failure here is reported, but the test
        // itself goes on with the next step.
        ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
        fixture.clock->advance(1s);
        ASSERT_TRUE(test::waitFor([&] { return fixture.clock->pendingSleeps().empty(); }));
        QCoreApplication::processEvents();
    };
    refreshWithinThePause(QStringLiteral("kept"));
    EXPECT_TRUE(
        test::waitFor([&] { return fixture.savedNavigation(repo.path())->searchText == u"kept"; }));
    // The new file makes the next refresh find a change, whereas the refresh before it found the
    // repository as shown.
    repo.write("g.txt", "new\n");
    refreshWithinThePause(QStringLiteral("lost"));
    // The check is for a write that must not happen. Flushing first brings out one that was queued
    // by mistake, before the saved text is compared.
    DocumentWriter::shared().flush();
    EXPECT_EQ(fixture.savedNavigation(repo.path())->searchText, u"kept");
}

// Sets nearly every part of the navigation state to something recognisable, goes to another
// repository and comes back. A part that is not saved or not restored shows up as its own failed
// check.
TEST(StoreNavigation, ReopeningARepositoryRestoresWhereTheUserLeftIt) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.commit_file("b.txt", "1\n", "more");
    repo.write("a.txt", "2\n");
    repo.write("b.txt", "2\n");
    repo.write("c.txt", "new\n");
    test::TempRepo other;
    other.commit_file("o.txt", "1\n", "other");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    const auto& rows = store->changeItems().unstaged;
    ASSERT_EQ(rows.size(), 3u);
    // These are copies, because their ids are compared after two more openings have replaced the
    // list that rows refers to.
    const std::vector<ChangeListItem> chosen{rows[0], rows[1]};
    // The second argument names the focused row among the selected ones. It is the second row and
    // not the first, so that falling back to the first row would be noticed.
    store->selectChangeItems(chosen, chosen[1]);
    store->setHidesUntrackedFiles(true);
    const QDateTime since =
        QDateTime::fromString(QStringLiteral("2024-01-02T03:04:05Z"), Qt::ISODate);
    const QDateTime until =
        QDateTime::fromString(QStringLiteral("2024-06-07T08:09:10Z"), Qt::ISODate);
    store->assignHistorySearchText(QStringLiteral("fix"));
    // The values chosen here differ from the fallbacks, which are "all" for the field and "exact"
    // for the path match. A value that was lost would otherwise look the same as one that was
    // restored.
    store->assignHistorySearchField(bindings::HistorySearchField::author);
    store->assignHistoryPathFilter(QStringLiteral("src/*.c"));
    store->assignHistoryPathMatch(bindings::HistoryPathMatch::glob);
    store->assignHistoryPathIgnoresCase(true);
    store->assignHistoryRefFilter(QStringLiteral("main"));
    store->assignHistoryUsesSinceDate(true);
    store->assignHistorySinceDate(since);
    store->assignHistoryUsesUntilDate(true);
    store->assignHistoryUntilDate(until);
    store->assignCollapsedHistoryMergeOIDs({QStringLiteral("abc"), QStringLiteral("def")});
    store->assignSelectedCommitOID(QString::fromStdString(repo.head()));
    store->assignWorkspaceSection(WorkspaceSection::history);

    // Opening another repository saves this one's state first.
    ASSERT_TRUE(openAndSettle(*store, other.path()));
    // The state belongs to a repository, not to the store: the other repository must not inherit
    // the history section or the hidden untracked files.
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::fileStatus);
    EXPECT_FALSE(store->hidesUntrackedFiles());
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::history);
    EXPECT_EQ(store->historySearchText(), u"fix");
    EXPECT_EQ(store->historySearchField(), bindings::HistorySearchField::author);
    EXPECT_EQ(store->historyPathFilter(), u"src/*.c");
    EXPECT_EQ(store->historyPathMatch(), bindings::HistoryPathMatch::glob);
    EXPECT_TRUE(store->historyPathIgnoresCase());
    // Not assigned by name above, and neither is historyAllBranches below; both still have to come
    // back as false.
    EXPECT_FALSE(store->historyFollowsRenames());
    EXPECT_EQ(store->historyRefFilter(), u"main");
    EXPECT_FALSE(store->historyAllBranches());
    EXPECT_TRUE(store->historyUsesSinceDate());
    EXPECT_EQ(store->historySinceDate(), since);
    EXPECT_TRUE(store->historyUsesUntilDate());
    EXPECT_EQ(store->historyUntilDate(), until);
    EXPECT_EQ(store->collapsedHistoryMergeOIDs(),
              (QStringList{QStringLiteral("abc"), QStringLiteral("def")}));
    // The commit that was selected comes back as the preferred selection, which is a separate
    // value from the selected commit that was assigned.
    EXPECT_EQ(store->historyPreferredSelectionOID(), QString::fromStdString(repo.head()));
    EXPECT_TRUE(store->historyFiltersWereActive());
    EXPECT_TRUE(store->hidesUntrackedFiles());
    EXPECT_EQ(store->selectedItemIDs(), (StringSet{chosen[0].id, chosen[1].id}));
    EXPECT_EQ(store->selectedItem()->id, chosen[1].id);
    // Nothing of the restored selection may be left waiting once it has been applied to the rows.
    EXPECT_FALSE(store->restoredFileIDs().has_value());
    EXPECT_FALSE(store->restoredFocusedFileID().has_value());
}

TEST(StoreNavigation, OlderAndUnknownContextsFallBackAndLargeSelectionsAreCut) {
    // Reading keeps an unknown section as the text it found and leaves missing keys without a
    // value. The fallbacks are chosen later, when a store opens the repository, as the end of this
    // test checks.
    const RepositoryNavigationContext old = RepositoryNavigationContext::fromJson(QJsonObject{
        {QStringLiteral("section"), QStringLiteral("conflicts")},
        {QStringLiteral("searchField"), QStringLiteral("everything")},
        {QStringLiteral("allBranches"), true},
    });
    EXPECT_EQ(old.section, u"conflicts");
    EXPECT_FALSE(old.pathMatch.has_value());
    EXPECT_FALSE(old.hidesUntrackedFiles.has_value());

    test::TempRepo repo;
    repo.commit_file("base.txt", "1\n", "base");
    // The names run from file1000.txt to file1149.txt. With the same number of digits in each,
    // they sort as text in the order of their numbers. There are 150 of them, more than the 100
    // that a saved selection holds.
    for (int index = 0; index < 150; ++index) {
        repo.write("file" + std::to_string(1000 + index) + ".txt", "x\n");
    }
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->selectChangeItems(store->changeItems().unstaged, std::nullopt);
    ASSERT_EQ(store->selectedItemIDs().size(), 150);
    // Saves directly, without waiting for the pause, so the clock need not be moved.
    store->saveNavigationState();
    const QStringList saved = fixture.savedNavigation(repo.path())->selectedFileIDs;
    QStringList all(store->selectedItemIDs().begin(), store->selectedItemIDs().end());
    // The saved ids are expected in sorted order and cut after the hundredth: positions 0 to 99
    // are kept and the other 50 are dropped. The order of the selection itself does not count.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(saved, all.mid(0, 100));

    // A saved context from an older document, with a page that cannot be restored; the
    // repository is left first, since leaving it saves its state.
    test::TempRepo other;
    other.commit_file("o.txt", "1\n", "other");
    ASSERT_TRUE(openAndSettle(*store, other.path()));
    RepositoryLibraryPersistence library(QString::fromStdString(fixture.folder.path().string()));
    RepositoryLibrary document = library.load();
    // The index is used without a check because the repository was opened and saved above, so its
    // entry must exist.
    const qsizetype index = *document.entryIndex(QString::fromStdString(repo.path().string()));
    // Both the entry and the array element are values, so changing the entry does not touch the
    // document until replace puts it back.
    QJsonObject entry = document.entries.at(index).toObject();
    entry.insert(QStringLiteral("navigation"), old.toJson());
    document.entries.replace(index, entry);
    ASSERT_TRUE(library.save(document));
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    // The section "conflicts" falls back to the file status, the search field "everything" to all,
    // and the path match that is not in the document to exact. The value that is valid,
    // allBranches, is kept.
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::fileStatus);
    EXPECT_EQ(store->historySearchField(), bindings::HistorySearchField::all);
    EXPECT_EQ(store->historyPathMatch(), bindings::HistoryPathMatch::exact);
    EXPECT_TRUE(store->historyAllBranches());
    EXPECT_FALSE(store->hidesUntrackedFiles());
    EXPECT_TRUE(store->collapsedHistoryMergeOIDs().isEmpty());
    // With no saved selection the first row is selected.
    EXPECT_EQ(store->selectedItemIDs().size(), 1);
}

}  // namespace
}  // namespace corvane::store

#include <QClipboard>
#include <QGuiApplication>

#include "monitor/repository_activity_monitor.h"

namespace corvane::store {
namespace {

// A git executable chosen in another window while this tab writes waits for the write, then
// moves the open repository to the new git.
TEST(StoreOpening, AGitSwitchWaitsForTheRunningChange) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    test::TempDir tools("corvane-switched-git");
    const std::filesystem::path script = tools.path() / "git";
    const std::filesystem::path marker = tools.path() / "ran";
    // The script leaves a marker on each run and then becomes the real git with the same
    // arguments. Its folder is not added to PATH, so the git it starts is not itself.
    test::write_file(script, "#!/bin/sh\ntouch '" + marker.string() + "'\nexec git \"$@\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    // Stands for a write in progress. The generation it returns is needed to finish that same
    // change.
    const std::int64_t generation = store->beginMutation(QStringLiteral("Working..."));
    store->applyGitExecutablePreference(pathOf(script));
    // The new choice must neither take effect nor count as a change under way while the write
    // runs.
    EXPECT_FALSE(store->isChangingGitExecutable());
    EXPECT_NE(store->gitExecutable(), pathOf(script));
    store->finishMutation(generation);
    // Being settled is not enough, as the store can also be settled before the switch begins. The
    // wait therefore asks for the new executable, the end of the change and the repository being
    // open again, all at once.
    ASSERT_TRUE(test::waitFor([&] {
        return store->gitExecutable() == pathOf(script) && !store->isChangingGitExecutable() &&
               settled(*store) && store->repositoryInfo().has_value();
    }));
    // The switch may already have run the script, so the marker is removed. If it is there again
    // after the refresh, the refresh of the open repository went through the new git.
    std::filesystem::remove(marker);
    store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// Two stores report to one shared activity monitor, so idle means that neither of them is writing.
TEST(StoreOpening, IdleWorkWaitsForTheLastChangeOfEveryTab) {
    StoreFixture fixture;
    const auto first = fixture.makeStore();
    const auto second = fixture.makeStore();
    const std::int64_t one = first->beginMutation(QStringLiteral("One..."));
    const std::int64_t two = second->beginMutation(QStringLiteral("Two..."));
    int runs = 0;
    monitor::RepositoryActivityMonitor::shared().runWhenIdle([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    first->finishMutation(one);
    // Turns the event loop so that a run started too early, after the first tab alone had
    // finished, would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    second->finishMutation(two);
    ASSERT_TRUE(test::waitFor([&] { return runs == 1; }));
    // Reports the end of writing once more on a tab that is already idle. The work was asked for
    // once and must not run a second time.
    second->assignIsMutating(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST(StoreOpening, CopyingAPathPutsItsDisplayTextOnTheClipboard) {
    test::TempRepo repo;
    repo.commit_file("dir/f.txt", "1\n", "base");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    const RepositoryFileActionTarget target{{}, QStringLiteral("dir/f.txt"), std::nullopt, false};
    // A known text tells "nothing was copied" apart from whatever the clipboard held before.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Without a repository a file action does nothing.
    store->openFileInspection(RepositoryFileAction::copyPath, target);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before");
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->openFileInspection(RepositoryFileAction::copyPath, target);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"dir/f.txt");
}

}  // namespace
}  // namespace corvane::store

namespace corvane::store {
namespace {

// Loads the library from disk on each call, so it shows what was written and not what a store
// holds in memory. The result is an empty object both when the root has no entry and when the
// entry has no summary. The root is looked up as given, without resolving links.
QJsonObject summaryOf(const StoreFixture& fixture, const std::filesystem::path& root) {
    const RepositoryLibrary library =
        RepositoryLibraryPersistence(QString::fromStdString(fixture.folder.path().string())).load();
    const std::optional<qsizetype> index =
        library.entryIndex(QString::fromStdString(root.string()));
    return index ? library.entries.at(*index).toObject().value(QStringLiteral("summary")).toObject()
                 : QJsonObject();
}

TEST(StoreNavigation, EachNewSnapshotSummarisesTheRepositoryInTheLibrary) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    repo.write("f.txt", "2\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    // Made before the repository is opened, so it can know of the new entry only if it learns of
    // the change later.
    const auto otherTab = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    const QJsonObject first = summaryOf(fixture, repo.path());
    EXPECT_EQ(first.value(QStringLiteral("branch")).toString(), u"main");
    EXPECT_EQ(first.value(QStringLiteral("changedFiles")).toInteger(), 1);

    // The same summary within a minute is not written again; another count is, at once.
    repo.git({"add", "f.txt"});
    // Staging moves the file from one list to the other, but the branch stays main and the count
    // stays 1, so the summary is the same although the snapshot is new.
    store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    ASSERT_EQ(store->changeItems().staged.size(), 1u);
    // The whole object is compared, so a second write that altered any of its values would be
    // noticed.
    EXPECT_EQ(summaryOf(fixture, repo.path()), first);
    // A second changed file raises the count from 1 to 2, which has to reach the disk without the
    // minute having passed.
    repo.write("g.txt", "new\n");
    store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(summaryOf(fixture, repo.path()).value(QStringLiteral("changedFiles")).toInteger(), 2);
    // The entry is updated in place; the later summaries must not add entries for the same
    // repository.
    EXPECT_EQ(store->repositoryLibrary().entries.size(), 1);
    // Every other tab shows the new summary, and the same recent list.
    for (const RepositoryStore* shown : {store.get(), otherTab.get()}) {
        const RepositoryLibrary& library = shown->repositoryLibrary();
        ASSERT_EQ(library.entries.size(), 1);
        EXPECT_EQ(library.entries.first().toObject().value(QStringLiteral("summary")).toObject(),
                  summaryOf(fixture, repo.path()));
    }
    EXPECT_EQ(otherTab->recentRepositoryPaths(), store->recentRepositoryPaths());
}

}  // namespace
}  // namespace corvane::store

namespace corvane::store {
namespace {

// The terminal starts in the repository, and the repository's path is never part of its command.
TEST(StoreOpening, TheTerminalStartsInTheRepositoryWithoutItsPathInTheCommand) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    test::TempDir tools("corvane-terminal");
    const std::filesystem::path script = tools.path() / "terminal";
    const std::filesystem::path record = tools.path() / "record";
    // The script writes its working folder and then one line for each argument. It fills a
    // temporary file and renames it at the end, so the record appears complete and the wait for
    // its existence cannot end on a half-written file.
    test::write_file(script, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '" + record.string() +
                                 ".tmp'\n"
                                 "mv '" +
                                 record.string() + ".tmp' '" + record.string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Set for longer than the store lives: every git the store starts reads the environment.
    const std::string terminal = script.string() + " --hold";
    const test::ScopedVariable chosen("TERMINAL", terminal.c_str());
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    // Without a repository there is no folder to start in, so this call must start nothing. The
    // check comes only after the opening, which leaves a wrongly started terminal some time to
    // write its record.
    store->openInTerminal();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    EXPECT_FALSE(std::filesystem::exists(record));
    store->openInTerminal();
    ASSERT_TRUE(test::waitFor([&] { return std::filesystem::exists(record); }));
    // Exactly two lines: the working folder, then the one argument that comes from TERMINAL. A
    // path passed along in the command would add a third.
    EXPECT_EQ(test::read_file(record),
              std::filesystem::canonical(repo.path()).string() + "\n--hold\n");
}

}  // namespace
}  // namespace corvane::store

namespace corvane::store {
namespace {

// No terminal to start is not git's failure: the tab says what was tried, in its own words,
// and the repository is not marked as failed.
TEST(StoreOpening, AMissingTerminalIsToldWithWhatWasTriedAndMarksNoFailure) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    test::TempDir empty("corvane-no-terminal");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    // The environment is changed next, and git processes still being started would read it and
    // find an empty PATH. The reads that follow an opening therefore have to end first.
    ASSERT_TRUE(test::openReadsHaveEnded(*store));
    // An unset variable reads as a null array, which differs from an empty one; the restoring step
    // at the end depends on that.
    const QByteArray terminal = qgetenv("TERMINAL");
    const QByteArray path = qgetenv("PATH");
    // Neither the terminal named nor x-terminal-emulator can be found.
    qputenv("PATH", QByteArray::fromStdString(empty.path().string()));
    struct Case {
        const char* name;
        std::optional<QByteArray> terminal;
        QString message;
    };
    // The first message names the program alone: "no-such-terminal --hold" is told as
    // "no-such-terminal", without its argument.
    const std::vector<Case> cases = {
        {"TERMINAL names a missing program", QByteArray("no-such-terminal --hold"),
         text::LocalizedText::terminalStartFailed(QStringLiteral("no-such-terminal"))},
        {"TERMINAL is not set", std::nullopt, text::LocalizedText::terminalNotFound()},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.terminal) {
            qputenv("TERMINAL", *row.terminal);
        } else {
            qunsetenv("TERMINAL");
        }
        store->openInTerminal();
        // Read right after the call, without turning the event loop, so the failure must be
        // reported before openInTerminal returns.
        EXPECT_EQ(store->presentedErrorTitle(),
                  std::optional(text::LocalizedText::terminalStartFailedTitle()));
        EXPECT_EQ(store->presentedError(), std::optional(row.message));
        EXPECT_FALSE(store->canRepairGitIndex());
        store->dismissPresentedError();
        EXPECT_FALSE(store->presentedErrorTitle().has_value());
    }
    qputenv("PATH", path);
    qputenv("TERMINAL", terminal);
    // Putting back a null value would leave the variable set but empty, so one that was unset
    // before is removed again.
    if (terminal.isNull()) {
        qunsetenv("TERMINAL");
    }
    // A git error shown after a notice is git's again.
    store->presentNotice(QStringLiteral("Title"), QStringLiteral("Text"));
    store->presentError(std::make_exception_ptr(std::runtime_error("git failed")));
    EXPECT_FALSE(store->presentedErrorTitle().has_value());
}

// A refusal comes before the open repository is left, unlike an open that is tried and fails,
// which clears the store.
TEST(StoreOpening, ASandboxRefusesAPathOutsideHomeThatTheUserDidNotChoose) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    const std::int64_t generation = store->repositoryGeneration();
    ASSERT_TRUE(test::openReadsHaveEnded(*store));
    ::setenv("APP_SANDBOX_CONTAINER_ID", "test", 1);
    // The variable is set around this call alone, so the decision to refuse has to be made inside
    // it. That is also why the checks below need no wait.
    store->openRepository(store::RepositoryPath::resolve(QStringLiteral("/usr/share")));
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
    EXPECT_FALSE(store->isOpening());
    EXPECT_EQ(store->presentedError(),
              u"Authorize this folder again with Open Repository to restore access.");
    EXPECT_EQ(store->statusMessage(), u"Unable to open repository");
    // The repository shown so far stays open and shown.
    EXPECT_EQ(store->repositoryGeneration(), generation);
    EXPECT_EQ(store->repositoryInfo()->rootPath, std::filesystem::canonical(repo.path()).string());
    EXPECT_TRUE(store->gitClient().isOpen());
}

}  // namespace
}  // namespace corvane::store
