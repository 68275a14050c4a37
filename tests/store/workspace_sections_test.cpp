/*
 * Drives a store on a real repository through its pages, its sidebar and its ways of opening a
 * folder, and checks what each step loads, says and remembers. Most tests open the repository,
 * wait until the lists are in, make one choice and check the store straight after the call, before
 * events run, to see what the choice itself did. They then wait again and check what the finished
 * loads left behind. Time is the fixture's own clock, so delayed work moves on when a test
 * advances it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store_testing.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::pathOf;
using testing::settled;
using testing::StoreFixture;
using text::LocalizedText;
using Selection = RepositorySidebarSelection;
using namespace std::chrono_literals;

// The section is fileStatus for every kind of row, also for a remote, whose page is another one;
// kind and name tell the rows apart.
Selection row(Selection::Kind kind, const QString& name) {
    return Selection{.kind = kind, .section = WorkspaceSection::fileStatus, .name = name};
}

// The reverse of a row: here the section tells the pages apart and the name stays empty.
Selection page(WorkspaceSection section) {
    return Selection{.kind = Selection::Kind::workspace, .section = section, .name = {}};
}

RepositoryCommandAction command(RepositoryCommandAction::Kind kind) {
    RepositoryCommandAction action;
    action.kind = kind;
    return action;
}

// A repository with a second branch, two remotes and a change in its working tree.
struct SectionRepo {
    test::TempRepo repo;
    // The numbers in the tests come from here: two commits on main, one of them on feature, and
    // one unstaged change. Git only records the address of a remote when it is added, so the two
    // folders need not exist. The edit of a.txt comes last, or a commit could take it in.
    SectionRepo() {
        repo.commit_file("a.txt", "a\n", "first");
        repo.commit_file("b.txt", "b\n", "second");
        repo.git({"branch", "feature", "HEAD~1"});
        repo.git({"remote", "add", "alpha", "/nowhere/alpha.git"});
        repo.git({"remote", "add", "beta", "/nowhere/beta.git"});
        repo.write("a.txt", "changed\n");
    }
};

// A settled store may still be reading these three lists, so tests that depend on a list wait for
// this instead.
bool loaded(const RepositoryStore& store) {
    return settled(store) && !store.isLoadingHistory() && !store.isLoadingRemotes() &&
           !store.isLoadingBranches();
}

TEST(WorkspaceSections, SwitchingLoadsAPageOnceAndThenOnlySummarisesIt) {
    StoreFixture fixture;
    SectionRepo fixtureRepo;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, fixtureRepo.repo.path()));
    ASSERT_TRUE(test::waitFor([&] { return loaded(*store); }));
    // Lets the sleeps left over from opening run out. Without this, the check for no pending
    // sleeps below would also see those and say nothing about the page choice.
    fixture.clock->advance(1s);
    QCoreApplication::processEvents();

    // The page already shown: no status, no navigation save.
    store->assignStatusMessage("unchanged");
    store->selectWorkspaceSection(WorkspaceSection::fileStatus);
    EXPECT_EQ(store->statusMessage(), "unchanged");
    EXPECT_TRUE(fixture.clock->pendingSleeps().empty());

    // The history's first visit starts its load and leaves the status to it.
    store->selectWorkspaceSection(WorkspaceSection::history);
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::history);
    EXPECT_TRUE(store->isLoadingHistory());
    // A real change of page leaves a sleep waiting, unlike the choice above; the save checked at
    // the end comes after the clock has moved past it.
    EXPECT_FALSE(fixture.clock->pendingSleeps().empty());
    ASSERT_TRUE(test::waitFor([&] { return loaded(*store); }));
    ASSERT_EQ(store->historyCommits().size(), 2u);

    store->selectWorkspaceSection(WorkspaceSection::fileStatus);
    // One file is changed, a.txt, and nothing is staged: 1 and 0.
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusChangeSummary(1, 0));
    store->selectWorkspaceSection(WorkspaceSection::history);
    // Checked with no wait after the choice, so a second load would still be running and would
    // show here.
    EXPECT_FALSE(store->isLoadingHistory());
    EXPECT_EQ(store->statusMessage(), LocalizedText::historyLoadedCommits(2));

    // Remotes were loaded with the repository: the first is selected.
    store->selectWorkspaceSection(WorkspaceSection::remotes);
    EXPECT_EQ(store->selectedRemoteName(), "alpha");
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusRemoteSelected("alpha"));
    EXPECT_EQ(store->sidebarSelection(), row(Selection::Kind::remote, "alpha"));

    // The conflict page without an operation writes nothing.
    store->assignStatusMessage("unchanged");
    store->selectWorkspaceSection(WorkspaceSection::conflicts);
    EXPECT_EQ(store->statusMessage(), "unchanged");
    EXPECT_EQ(store->sidebarSelection(), page(WorkspaceSection::conflicts));

    // The page is remembered for the repository.
    fixture.clock->advance(1s);
    // The clock only ends the sleep; the save itself follows in its own time and has to be waited
    // for.
    ASSERT_TRUE(test::waitFor([&] {
        const auto saved = fixture.savedNavigation(fixtureRepo.repo.path());
        return saved && saved->section == u"conflicts";
    }));
}

// The page's view is made when the section changes: the first page is on its way by then, so
// the view is made while git reads, and a page read for a section since left is dropped.
TEST(WorkspaceSections, TheHistorysFirstPageIsAskedForBeforeTheSectionChanges) {
    StoreFixture fixture;
    SectionRepo fixtureRepo;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, fixtureRepo.repo.path()));
    ASSERT_TRUE(test::waitFor([&] { return loaded(*store); }));

    std::vector<bool> loadingWhenShown;
    // The flag is noted while the change is being announced. Read after the call, it would be true
    // as well if the load had started after the section changed, and the order would go unseen.
    QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
        if (property == StoreProperty::workspaceSection &&
            store->workspaceSection() == WorkspaceSection::history) {
            loadingWhenShown.push_back(store->isLoadingHistory());
        }
    });
    store->selectWorkspaceSection(WorkspaceSection::history);
    // A single entry also shows that the section was announced once.
    EXPECT_EQ(loadingWhenShown, std::vector<bool>{true});
    EXPECT_EQ(store->statusMessage(), LocalizedText::historyLoading());
    // Left before the page came: its rows never show.
    store->selectWorkspaceSection(WorkspaceSection::tags);
    EXPECT_FALSE(store->isLoadingHistory());
    // Gives a page that had already been read the chance to arrive, so that the empty list below
    // means it was dropped and not that it was late.
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::waitFor([&] { return loaded(*store); }));
    EXPECT_TRUE(store->historyCommits().empty());
    EXPECT_FALSE(store->hasLoadedHistory());

    // Shown again, it reads the page again and shows it.
    store->selectWorkspaceSection(WorkspaceSection::history);
    // The dropped page did not count as loaded, so this visit asks for it just as the first did,
    // again before the section changes.
    EXPECT_EQ(loadingWhenShown, (std::vector<bool>{true, true}));
    ASSERT_TRUE(test::waitFor([&] { return loaded(*store); }));
    EXPECT_EQ(store->historyError(), std::nullopt);
    EXPECT_EQ(store->historyCommits().size(), 2u);
    EXPECT_EQ(store->statusMessage(), LocalizedText::historyLoadedCommits(2));
}

TEST(WorkspaceSections, LeavingThePageStopsOnlyTheLoadsItNeeded) {
    StoreFixture fixture;
    SectionRepo fixtureRepo;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, fixtureRepo.repo.path()));
    ASSERT_TRUE(test::waitFor([&] { return loaded(*store); }));

    store->selectWorkspaceSection(WorkspaceSection::history);
    ASSERT_TRUE(store->isLoadingHistory());
    store->selectWorkspaceSection(WorkspaceSection::worktrees);
    // The same load meets two pages: worktrees lets it run on, tags ends it. No events run between
    // the choices, so the load cannot have finished by itself in the meantime.
    EXPECT_TRUE(store->isLoadingHistory());
    store->selectWorkspaceSection(WorkspaceSection::tags);
    EXPECT_FALSE(store->isLoadingHistory());
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::waitFor([&] { return loaded(*store); }));
    // A stopped load leaves the history unloaded, so the next visit has to read it from the start.
    EXPECT_FALSE(store->hasLoadedHistory());
}

TEST(WorkspaceSections, SidebarPicksFollowTheLoadedLists) {
    StoreFixture fixture;
    SectionRepo fixtureRepo;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, fixtureRepo.repo.path()));
    // The branches must be listed before the first pick, as a name that is not in the list is
    // ignored.
    ASSERT_TRUE(
        test::waitFor([&] { return loaded(*store) && store->localBranches().size() == 2; }));

    // The current branch shows the history; another one shows its own history.
    store->selectSidebarItem(row(Selection::Kind::localBranch, "main"));
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::history);
    EXPECT_TRUE(store->historyRefFilter().isEmpty());
    store->selectSidebarItem(row(Selection::Kind::localBranch, "feature"));
    // The row carries the short name, the filter the full reference: "feature" becomes
    // "refs/heads/feature".
    EXPECT_EQ(store->historyRefFilter(), "refs/heads/feature");
    ASSERT_TRUE(test::waitFor([&] { return loaded(*store); }));
    EXPECT_EQ(store->sidebarSelection(), row(Selection::Kind::localBranch, "feature"));
    // Choosing the history page again clears the reference it showed and starts over.
    store->selectWorkspaceSection(WorkspaceSection::history);
    EXPECT_TRUE(store->historyRefFilter().isEmpty());
    EXPECT_TRUE(store->isLoadingHistory());
    ASSERT_TRUE(test::waitFor([&] { return loaded(*store); }));

    store->selectSidebarItem(row(Selection::Kind::remote, "beta"));
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::remotes);
    EXPECT_EQ(store->selectedRemoteName(), "beta");
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusRemoteSelected("beta"));

    // Names no longer listed do nothing at all.
    store->assignStatusMessage("unchanged");
    // One missing name for each of these kinds of row. The page and the status were set just
    // before, so a pick that did even part of its work would show in one of them.
    for (const Selection& stale : std::vector<Selection>{
             row(Selection::Kind::localBranch, "gone"), row(Selection::Kind::remote, "gone"),
             row(Selection::Kind::tag, "v9"), row(Selection::Kind::stash, "stash@{9}"),
             row(Selection::Kind::remoteBranch, "refs/remotes/alpha/x")}) {
        store->selectSidebarItem(stale);
        EXPECT_EQ(store->workspaceSection(), WorkspaceSection::remotes);
        EXPECT_EQ(store->statusMessage(), "unchanged");
    }
    store->selectSidebarItem(page(WorkspaceSection::reflog));
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::reflog);
}

TEST(WorkspaceSections, TheCommitEditorTakesFocusOnlyInAnOpenWorkingTree) {
    StoreFixture fixture;
    SectionRepo fixtureRepo;
    test::TempRepo bare{test::TempRepo::Options{.bare = true}};
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, bare.path()));
    // A bare repository has no working tree to commit from, so the request is not counted.
    store->focusCommitEditor();
    EXPECT_EQ(store->commitEditorFocusRevision(), 0);

    // The same store moves on to a second repository, and its count of requests is still 0.
    ASSERT_TRUE(openAndSettle(*store, fixtureRepo.repo.path()));
    ASSERT_TRUE(test::waitFor([&] { return loaded(*store); }));
    store->selectWorkspaceSection(WorkspaceSection::remotes);
    // Stands in for a running change: the request is refused while it lasts and is not made up for
    // afterwards, as the count reaches 1 and not 2.
    store->assignIsMutating(true);
    store->focusCommitEditor();
    EXPECT_EQ(store->commitEditorFocusRevision(), 0);
    store->assignIsMutating(false);
    store->focusCommitEditor();
    EXPECT_EQ(store->commitEditorFocusRevision(), 1);
    // The editor is on the file status page, so an accepted request also leaves the remotes page.
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::fileStatus);
}

TEST(OpeningRepositories, TheWorkspaceIsOfferedTheFolderFirst) {
    StoreFixture fixture;
    SectionRepo fixtureRepo;
    const auto store = fixture.makeStore();
    std::vector<std::pair<QString, bool>> offered;
    bool takes = true;
    // The answer true means that the workspace has taken the folder; this tab must then not start
    // opening it.
    store->externalRepositoryOpenHandler = [&](const RepositoryPath& path,
                                               const std::optional<QUrl>& url) {
        offered.emplace_back(path.text(), url.has_value());
        return takes;
    };
    const QString path = pathOf(fixtureRepo.repo.path());
    store->openRepositoryAtPath(path, true);
    EXPECT_EQ(offered, (std::vector<std::pair<QString, bool>>{{path, false}}));
    EXPECT_FALSE(store->isOpening());

    // Not offered when the workspace itself asks; then this tab opens it.
    store->openRepositoryAtPath(path, false);
    // The handler is still set and would take the folder again, so the unchanged count shows that
    // it was not asked.
    EXPECT_EQ(offered.size(), 1u);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && store->repositoryInfo(); }));

    // The panel: a cancel changes nothing; a folder goes to the workspace with its URL.
    store->openRepositoryPanel = [](const QString& title) -> std::optional<QString> {
        EXPECT_EQ(title, LocalizedText::repositoryOpenPanelTitle());
        return std::nullopt;
    };
    store->presentOpenRepositoryPanel();
    EXPECT_EQ(offered.size(), 1u);
    store->openRepositoryPanel = [&](const QString&) -> std::optional<QString> { return path; };
    store->presentOpenRepositoryPanel();
    // The flag records whether a URL came along: true for a folder from the panel, false for the
    // bare path above.
    EXPECT_EQ(offered.back(), std::make_pair(path, true));
}

TEST(OpeningRepositories, AFolderIsRecentOnlyOnceItOpenedAsARepository) {
    StoreFixture fixture;
    test::TempDir plain("corvane-plain");
    const auto store = fixture.makeStore();
    // No handler is set, so there is nobody to take the folder and this tab tries it itself.
    store->openRepositoryAtPath(pathOf(plain.path()), true);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_FALSE(store->repositoryInfo());
    EXPECT_TRUE(store->recentRepositoryPaths().isEmpty());
    EXPECT_TRUE(store->repositoryLibrary().entries.isEmpty());
}

TEST(OpeningRepositories, PaletteCommandsReachTheirEntryPoints) {
    StoreFixture fixture;
    test::TempDir folder("corvane-palette");
    const auto store = fixture.makeStore();
    using Kind = RepositoryCommandAction::Kind;
    store->performCommandAction(command(Kind::cloneRepository));
    ASSERT_TRUE(store->repositorySetupRequest());
    EXPECT_EQ(store->repositorySetupRequest()->mode, RepositorySetupMode::clone);
    // The second request replaces the first, which was neither answered nor dismissed.
    store->performCommandAction(command(Kind::initializeRepository));
    EXPECT_EQ(store->repositorySetupRequest()->mode, RepositorySetupMode::initialize);

    // The folder was never opened and is not a repository, yet pinning it is enough to give it an
    // entry in the library.
    RepositoryCommandAction pin = command(Kind::setRepositoryPinned);
    pin.path = pathOf(folder.path());
    pin.pinned = true;
    store->performCommandAction(pin);
    ASSERT_EQ(store->repositoryLibrary().entries.size(), 1);
    EXPECT_TRUE(store->repositoryLibrary().entries.first().toObject().value("isPinned").toBool());

    bool panelShown = false;
    store->openRepositoryPanel = [&](const QString&) -> std::optional<QString> {
        panelShown = true;
        // Answering with no folder ends the command at the panel, so no opening is left running
        // when the test ends.
        return std::nullopt;
    };
    store->performCommandAction(command(Kind::openRepository));
    EXPECT_TRUE(panelShown);
}

}  // namespace
}  // namespace corvane::store
