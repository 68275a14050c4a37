/*
 * Checks creating, listing, opening and removing worktrees by running a store against real Git
 * repositories. Most tests prepare the repository with git, open it, act through the store, wait,
 * and compare the store's list with the disk and with git's own listing. The two views are kept
 * apart on purpose: a change made with git directly stays unknown to the store until it reads its
 * list again. Entries are handed around as copies, so a test can answer with one that has since
 * gone out of date.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app_support/held_git.h"
#include "store/store_testing.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::pathOf;
using testing::settled;
using testing::StoreFixture;
using text::LocalizedText;

namespace fs = std::filesystem;

// A repository with a second branch, opened in a store whose git is known to be usable.
struct WorktreeSetup {
    // The order of the fields matters. The store is made from the fixture, so the fixture comes
    // first; the store comes last and is therefore destroyed first, while the repository and the
    // folders are still there.
    StoreFixture fixture;
    test::TempRepo repo;
    test::TempDir place{"corvane-worktrees"};
    std::unique_ptr<RepositoryStore> store;

    // The options let a test put its own git executable in place of the usual one.
    explicit WorktreeSetup(client::GitClient::Options options = {})
        : store(fixture.makeStore(std::move(options))) {
        repo.commit_file("a.txt", "base\n", "base");
        repo.create_branch("feature");
    }

    bool open() {
        // Finding git runs in the background. The repository is opened only once git is reported
        // ready, so no test depends on how long that takes.
        store->prepareForLaunch();
        if (!test::waitFor([&] {
                return store->detectedGitRuntimeState().state() ==
                       client::GitRuntimeState::Case::ready;
            })) {
            return false;
        }
        return openAndSettle(*store, repo.path()) && loaded();
    }
    // Waits for the list load that is running, if any.
    bool loaded() {
        return test::waitFor([&] {
            return settled(*store) && !store->isLoadingWorktrees() && !store->isLoadingBranches();
        });
    }
    std::optional<bindings::WorktreeInfo> listed(const fs::path& folder) const {
        // The store holds the resolved path, while a temporary folder may be reached through a
        // symbolic link. The weak form also accepts a path whose end no longer exists, so a
        // removed folder can be looked up and simply not be found.
        const std::string canonical = fs::weakly_canonical(folder).string();
        for (const bindings::WorktreeInfo& worktree : store->worktrees()) {
            if (worktree.displayPath == canonical) {
                return worktree;
            }
        }
        return std::nullopt;
    }
    std::optional<bindings::BranchInfo> branch(const std::string& name) const {
        for (const bindings::BranchInfo& branch : store->localBranches()) {
            if (branch.displayName == name) {
                return branch;
            }
        }
        return std::nullopt;
    }
    // What `git worktree list` shows besides the main worktree.
    std::set<std::string> gitWorktrees() const {
        std::set<std::string> folders;
        const std::string listing = repo.git({"worktree", "list", "--porcelain"});
        std::size_t at = 0;
        bool first = true;
        // Each entry starts with a line "worktree <path>", and 9 is the length of that prefix.
        // From "worktree /r/main", then "worktree /p/w0", the first is skipped as the main
        // worktree and "/p/w0" is kept. The search goes on from the end of the line, past the path
        // just read.
        while ((at = listing.find("worktree ", at)) != std::string::npos) {
            const std::size_t end = listing.find('\n', at);
            if (!first) {
                folders.insert(listing.substr(at + 9, end - at - 9));
            }
            first = false;
            at = end;
        }
        return folders;
    }
    // Puts the question in place directly, without asking whether the worktree can be removed, so
    // tests can also answer for one that cannot. The result says that the store came to rest, not
    // that the worktree is gone: a refusal returns true as well.
    bool remove(const bindings::WorktreeInfo& worktree, bool force) {
        store->assignWorktreeRemoveConfirmation(WorktreeRemoveConfirmation{"question", worktree});
        store->confirmWorktreeRemoval(force);
        return test::waitFor([&] { return settled(*store); });
    }
};

TEST(Worktrees, CreateFromTheSheetThenRemoveADirtyOneOnlyWhenForced) {
    WorktreeSetup setup;
    ASSERT_TRUE(setup.open());
    RepositoryStore& store = *setup.store;
    // The main worktree is in the list too, so a repository without added ones has one entry.
    ASSERT_EQ(store.worktrees().size(), 1u);

    store.presentWorktreeCreation(std::nullopt);
    ASSERT_TRUE(store.worktreeCreateRequest());
    // The number is one more than the worktrees listed: one gives worktree-2, and two give
    // worktree-3 in a later test.
    EXPECT_EQ(store.worktreeNewBranch(), "worktree-2");
    EXPECT_EQ(store.worktreeStartPoint(), QString::fromStdString(setup.repo.head()));
    EXPECT_EQ(store.worktreeBranchMode(), WorktreeBranchMode::newBranch);
    // The proposal is a branch that is not checked out; main is in use by the main worktree.
    EXPECT_EQ(store.worktreeExistingBranch(), "feature");
    // No folder has been chosen yet, and a relative one is not accepted either.
    EXPECT_FALSE(store.canCreateWorktree());
    store.assignWorktreePath(QStringLiteral("relative/folder"));
    EXPECT_FALSE(store.canCreateWorktree());

    // The save panel proposes the branch name as a folder name.
    QString proposed;
    store.assignWorktreeNewBranch(QStringLiteral("topic/one"));
    const fs::path folder = setup.place.path() / "topic-one";
    // Takes the place of the panel: it notes the proposed name, where the slash of topic/one has
    // become a dash, and answers with the folder.
    store.worktreeLocationPanel = [&](const QString& name) {
        proposed = name;
        return std::optional(pathOf(folder));
    };
    store.chooseWorktreeLocation();
    EXPECT_EQ(proposed, "topic-one");
    EXPECT_EQ(store.worktreePath(), pathOf(folder));
    ASSERT_TRUE(setup.loaded());
    ASSERT_TRUE(store.canCreateWorktree());
    store.createWorktree();
    // The change is marked as running before the call returns, so a second one cannot slip in
    // before the first event.
    EXPECT_TRUE(store.isMutating());
    ASSERT_TRUE(setup.loaded());

    EXPECT_FALSE(store.worktreeCreateRequest());
    EXPECT_FALSE(store.worktreeCreateError());
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusWorktreeCreated());
    // The whole set is compared, so a worktree created in some other place would be found too.
    ASSERT_EQ(setup.gitWorktrees(), std::set<std::string>{fs::weakly_canonical(folder).string()});
    const std::optional<bindings::WorktreeInfo> created = setup.listed(folder);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->branch, "topic/one");
    EXPECT_TRUE(setup.branch("topic/one"));

    // The main worktree and the tab's own can never be removed.
    EXPECT_FALSE(store.canRemoveWorktree(store.worktrees().front()));
    EXPECT_TRUE(store.canRemoveWorktree(*created));

    // A worktree with changes is refused by git unless the forced answer was given.
    std::ofstream(setup.place.path() / "neighbour.txt") << "not git's\n";
    // An edited tracked file and an untracked one: git refuses an unforced removal for either of
    // them.
    std::ofstream(folder / "a.txt") << "unsaved work\n";
    std::ofstream(folder / "new.txt") << "untracked work\n";
    ASSERT_TRUE(setup.remove(*created, false));
    EXPECT_TRUE(store.presentedError());
    // The question is gone after the refusal, so the forced removal needs a new one.
    EXPECT_FALSE(store.worktreeRemoveConfirmation());
    std::ifstream kept(folder / "a.txt");
    std::string keptText((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(keptText, "unsaved work\n");
    EXPECT_TRUE(fs::exists(folder / "new.txt"));
    ASSERT_TRUE(setup.loaded());
    ASSERT_TRUE(setup.listed(folder));
    store.dismissPresentedError();

    // The entry is taken from the list as read after the refusal, not from the copy made at the
    // creation.
    ASSERT_TRUE(setup.remove(*setup.listed(folder), true));
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusWorktreeRemoved());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(setup.gitWorktrees().empty());
    EXPECT_EQ(store.worktrees().size(), 1u);
    EXPECT_EQ(setup.repo.read("a.txt"), "base\n");
    EXPECT_TRUE(setup.repo.git({"status", "--porcelain"}).empty());
    // Removing a worktree takes its folder and git's record of it; the branch stays.
    EXPECT_TRUE(setup.branch("topic/one"));
    EXPECT_TRUE(fs::exists(setup.place.path() / "neighbour.txt"));
}

// A list load that read the worktrees before a new one was added ends after the addition showed
// it: the new worktree stays in the list.
TEST(Worktrees, AListReadBeforeACreationNeverHidesTheNewWorktree) {
    // The held command has already done its reading and only its end is delayed, so its answer is
    // the list as it was before the creation.
    test::HeldGit git("worktree", test::HeldGit::Hold::afterRun);
    WorktreeSetup setup(client::GitClient::Options{.gitExecutable = git.path()});
    ASSERT_TRUE(setup.open());
    RepositoryStore& store = *setup.store;

    const fs::path folder = setup.place.path() / "added";
    // The sheet loads the list again when it opens.
    store.presentWorktreeCreation(std::nullopt);
    store.assignWorktreePath(pathOf(folder));
    // The sheet's own load must be over before the hold is armed, or that load could be caught
    // instead of the one started below.
    ASSERT_TRUE(setup.loaded());
    git.arm();
    store.loadWorktrees(true);
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    // A running list load does not stand in the way of a creation.
    ASSERT_TRUE(store.canCreateWorktree());
    store.createWorktree();
    // Waits for the change alone. Waiting for the lists as well could hang, as the held load has
    // not been released yet.
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(setup.gitWorktrees(), std::set<std::string>{fs::weakly_canonical(folder).string()});
    ASSERT_TRUE(setup.listed(folder));

    git.release();
    // The held list either lands, and so ends the load, or was dropped when the change ended it.
    ASSERT_TRUE(
        test::waitFor([&] { return git.runningProcesses() == 0 && !store.isLoadingWorktrees(); }));
    EXPECT_TRUE(setup.listed(folder));
    // The main worktree and the added one: the old answer neither took the new entry away nor
    // doubled it.
    EXPECT_EQ(store.worktrees().size(), 2u);
}

TEST(Worktrees, SheetDefaultsFromBranchesWorktreesAndRemoteBranches) {
    WorktreeSetup setup;
    test::TempRepo origin{test::TempRepo::Options{.bare = true}};
    setup.repo.git({"remote", "add", "origin", origin.path().string()});
    // The push also creates origin/main in this repository, which is the remote branch the store
    // lists below.
    setup.repo.git({"push", "--quiet", "origin", "main"});
    ASSERT_TRUE(setup.open());
    RepositoryStore& store = *setup.store;
    // The general wait does not cover the remote branches, so they get one of their own.
    ASSERT_TRUE(test::waitFor([&] { return !store.remoteBranches().empty(); }));

    // Another local branch is checked out as it is; the current one gets a branch of its own.
    store.presentWorktreeCreationFromBranch(*setup.branch("feature"));
    EXPECT_EQ(store.worktreeBranchMode(), WorktreeBranchMode::existingBranch);
    EXPECT_EQ(store.worktreeStartPoint(), "refs/heads/feature");
    // The name is filled in although the existing branch is going to be used, so one is there if
    // the mode is switched.
    EXPECT_EQ(store.worktreeNewBranch(), "feature-worktree");
    ASSERT_TRUE(setup.loaded());
    const fs::path folder = setup.place.path() / "feature";
    store.assignWorktreePath(pathOf(folder));
    ASSERT_TRUE(store.canCreateWorktree());
    store.createWorktree();
    ASSERT_TRUE(setup.loaded());
    ASSERT_TRUE(setup.listed(folder));
    EXPECT_EQ(setup.listed(folder)->branch, "feature");

    store.presentWorktreeCreationFromBranch(*setup.branch("main"));
    EXPECT_EQ(store.worktreeBranchMode(), WorktreeBranchMode::newBranch);
    EXPECT_EQ(store.worktreeNewBranch(), "main-worktree");
    ASSERT_TRUE(setup.loaded());
    // The same request as the first one, with another answer: feature is now checked out in the
    // new worktree, and git does not check a branch out twice by default.
    store.presentWorktreeCreationFromBranch(*setup.branch("feature"));
    EXPECT_EQ(store.worktreeBranchMode(), WorktreeBranchMode::newBranch);
    ASSERT_TRUE(setup.loaded());

    // With every branch checked out no existing branch is proposed and none can be submitted.
    store.presentWorktreeCreation(std::nullopt);
    ASSERT_TRUE(setup.loaded());
    // Two worktrees are listed by now, main's and feature's, hence 3.
    EXPECT_EQ(store.worktreeNewBranch(), "worktree-3");
    EXPECT_EQ(store.worktreeExistingBranch(), "");
    store.assignWorktreePath(pathOf(setup.place.path() / "other"));
    store.assignWorktreeBranchMode(WorktreeBranchMode::existingBranch);
    // The name is set past the proposal, so this checks the submission itself and not just what
    // the sheet offers.
    store.assignWorktreeExistingBranch(QStringLiteral("feature"));
    EXPECT_FALSE(store.canCreateWorktree());

    // From a worktree: its head, and its branch's name for the new branch.
    store.presentWorktreeCreationFromWorktree(*setup.listed(folder));
    // feature was created at the repository's single commit, so its head is the same as the main
    // worktree's.
    EXPECT_EQ(store.worktreeStartPoint(), QString::fromStdString(setup.repo.head()));
    EXPECT_EQ(store.worktreeNewBranch(), "feature-worktree");
    ASSERT_TRUE(setup.loaded());

    // From a remote branch: tracking it, which needs a start point naming a remote branch.
    const bindings::RemoteBranchInfo remote = store.remoteBranches().front();
    store.presentWorktreeCreation(remote);
    EXPECT_EQ(store.worktreeStartPoint(), QString::fromStdString(remote.fullName));
    // The name of the remote is left out: origin/main proposes main.
    EXPECT_EQ(store.worktreeNewBranch(), "main");
    EXPECT_TRUE(store.worktreeTrackRemote());
    ASSERT_TRUE(setup.loaded());
    store.assignWorktreePath(pathOf(setup.place.path() / "tracking"));
    // The spaces around the name are dropped: the configuration read below is that of a branch
    // called "tracking".
    store.assignWorktreeNewBranch(QStringLiteral("  tracking  "));
    EXPECT_TRUE(store.canCreateWorktree());
    // The short form is accepted like the full name the sheet filled in. Plain "main" is a local
    // branch, and tracking a remote branch cannot start from that.
    store.assignWorktreeStartPoint(QStringLiteral("origin/main"));
    EXPECT_TRUE(store.canCreateWorktree());
    store.assignWorktreeStartPoint(QStringLiteral("main"));
    EXPECT_FALSE(store.canCreateWorktree());
    store.assignWorktreeStartPoint(QStringLiteral("origin/main"));
    store.createWorktree();
    ASSERT_TRUE(setup.loaded());
    EXPECT_FALSE(store.worktreeCreateError());
    // Git records the branch under its name on the remote, not under the local name origin/main.
    EXPECT_EQ(setup.repo.git({"config", "branch.tracking.merge"}), "refs/heads/main\n");

    // A refused creation keeps the sheet open with git's words.
    store.presentWorktreeCreation(std::nullopt);
    ASSERT_TRUE(setup.loaded());
    // This folder already holds the worktree of feature, so git itself refuses the creation.
    store.assignWorktreePath(pathOf(folder));
    store.createWorktree();
    ASSERT_TRUE(setup.loaded());
    EXPECT_TRUE(store.worktreeCreateRequest());
    EXPECT_TRUE(store.worktreeCreateError());
    // The list is read again after a refusal.
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusLoadedWorktrees(3));
}

// The branch deletion sheet blocked by a worktree leads to the worktrees page, which shows the
// worktrees as git lists them now, also one added outside since the list was read.
TEST(Worktrees, ShowWorktreesFromTheBranchDeletionReloadsTheList) {
    WorktreeSetup setup;
    const fs::path holding = setup.place.path() / "holding";
    // Git does not delete a branch that is checked out, so this worktree is what blocks the
    // deletion of feature.
    setup.repo.git({"worktree", "add", "--quiet", holding.string(), "feature"});
    ASSERT_TRUE(setup.open());
    RepositoryStore& store = *setup.store;
    ASSERT_EQ(store.worktrees().size(), 2u);
    const std::optional<bindings::BranchInfo> feature = setup.branch("feature");
    ASSERT_TRUE(feature);
    store.requestBranchDeletion(*feature);
    ASSERT_TRUE(test::waitFor([&] { return store.branchDeleteWorktrees().has_value(); }));
    ASSERT_EQ(store.branchDeleteWorktrees()->size(), 1u);

    const fs::path outside = setup.place.path() / "outside";
    // Added with git after the store read its list, so only a new read can show it.
    setup.repo.git({"worktree", "add", "--quiet", "-b", "later", outside.string()});
    store.showWorktreesForBranchDeletion();
    EXPECT_FALSE(store.branchDeleteConfirmation());
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::worktrees);
    // Checked right after the call: going to the page must itself start a read, although a list is
    // already loaded.
    EXPECT_TRUE(store.isLoadingWorktrees());
    ASSERT_TRUE(setup.loaded());
    std::set<std::string> shown;
    for (const bindings::WorktreeInfo& worktree : store.worktrees()) {
        // The main worktree is left out to match git's set, which leaves it out too.
        if (worktree.path != store.worktrees().front().path) {
            shown.insert(worktree.displayPath);
        }
    }
    EXPECT_EQ(shown, setup.gitWorktrees());
    EXPECT_TRUE(setup.listed(outside));
}

// A removal answered while another change runs is not dropped in silence: the sheet stays and
// the status says why; answered again once the change is over, the worktree is removed.
TEST(Worktrees, ARemovalAnsweredDuringAnotherChangeSaysWhy) {
    WorktreeSetup setup;
    const fs::path folder = setup.place.path() / "spare";
    setup.repo.git({"worktree", "add", "--quiet", "-b", "spare", folder.string()});
    ASSERT_TRUE(setup.open());
    RepositoryStore& store = *setup.store;
    const std::optional<bindings::WorktreeInfo> spare = setup.listed(folder);
    ASSERT_TRUE(spare);
    ASSERT_TRUE(store.canRemoveWorktree(*spare));
    store.assignWorktreeRemoveConfirmation(WorktreeRemoveConfirmation{"question", *spare});

    // Another change: a branch made from the tab.
    store.presentCreateBranch(std::nullopt);
    store.assignBranchNameInput(QStringLiteral("meanwhile"));
    ASSERT_TRUE(store.canSubmitBranchEditor());
    store.submitBranchEditor();
    // No events run between this check and the answer below, so the branch creation is certain to
    // be still under way.
    ASSERT_TRUE(store.isMutating());
    store.confirmWorktreeRemoval(false);
    ASSERT_TRUE(store.worktreeRemoveConfirmation());
    EXPECT_EQ(store.statusMessage(), LocalizedText::commandPaletteDisabledOperationInProgress());
    ASSERT_TRUE(setup.loaded());
    // The other change is over and the folder is still there: the early answer was not kept to be
    // carried out later.
    EXPECT_TRUE(fs::exists(folder / "a.txt"));
    EXPECT_TRUE(setup.branch("meanwhile"));

    ASSERT_TRUE(store.worktreeRemoveConfirmation());
    store.confirmWorktreeRemoval(false);
    // An accepted answer closes the question at once, before the removal has finished.
    EXPECT_FALSE(store.worktreeRemoveConfirmation());
    ASSERT_TRUE(setup.loaded());
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusWorktreeRemoved());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(setup.gitWorktrees().empty());
}

TEST(Worktrees, LockedPrunableAndMovedWorktreesAreNotRemoved) {
    WorktreeSetup setup;
    const fs::path locked = setup.place.path() / "locked";
    const fs::path gone = setup.place.path() / "gone";
    const fs::path moved = setup.place.path() / "moved";
    setup.repo.git({"worktree", "add", "--quiet", "-b", "l", locked.string()});
    setup.repo.git({"worktree", "lock", locked.string()});
    setup.repo.git({"worktree", "add", "--quiet", "-b", "g", gone.string()});
    // The folder is deleted without telling git, which keeps its record and reports the worktree
    // as prunable.
    fs::remove_all(gone);
    setup.repo.git({"worktree", "add", "--quiet", "-b", "m", moved.string()});
    ASSERT_TRUE(setup.open());
    RepositoryStore& store = *setup.store;
    // The main worktree and the three added ones; the one whose folder is gone still counts.
    ASSERT_EQ(store.worktrees().size(), 4u);

    const bindings::WorktreeInfo lockedEntry = *setup.listed(locked);
    EXPECT_TRUE(lockedEntry.isLocked);
    EXPECT_FALSE(store.canRemoveWorktree(lockedEntry));
    // The question is put in place directly and answered with force, so the refusal has to come
    // when the answer is given: a lock holds even then.
    ASSERT_TRUE(setup.remove(lockedEntry, true));
    EXPECT_TRUE(fs::exists(locked / "a.txt"));
    EXPECT_FALSE(store.isMutating());

    bool prunable = false;
    for (const bindings::WorktreeInfo& worktree : store.worktrees()) {
        prunable = prunable || worktree.isPrunable;
    }
    EXPECT_TRUE(prunable);

    // A worktree whose head moved since the question was asked is left alone.
    const bindings::WorktreeInfo shown = *setup.listed(moved);
    // An empty commit moves the head and leaves the files clean, so the moved head is the one
    // thing that can hold the removal back; changed files would not, as the answer is forced.
    test::git(moved, {"commit", "--quiet", "--allow-empty", "-m", "moved on"});
    store.assignWorktreeRemoveConfirmation(WorktreeRemoveConfirmation{"question", shown});
    // Brings the new head into the store's list, which then differs from the entry in the
    // question.
    store.loadWorktrees(false);
    ASSERT_TRUE(setup.loaded());
    store.confirmWorktreeRemoval(true);
    ASSERT_TRUE(setup.loaded());
    EXPECT_TRUE(fs::exists(moved / "a.txt"));
    EXPECT_FALSE(store.worktreeRemoveConfirmation());

    // The branch row's request reads the list afresh and asks only about what it still shows.
    const std::optional<bindings::BranchInfo> branch = setup.branch("m");
    ASSERT_TRUE(branch);
    // First with an entry that is up to date: the question appears and carries that same entry.
    store.requestBranchWorktreeRemoval(*setup.listed(moved), *branch);
    ASSERT_TRUE(test::waitFor([&] { return store.worktreeRemoveConfirmation().has_value(); }));
    EXPECT_EQ(store.worktreeRemoveConfirmation()->worktree, *setup.listed(moved));
    store.assignWorktreeRemoveConfirmation(std::nullopt);
    const bindings::WorktreeInfo before = *setup.listed(moved);
    test::git(moved, {"commit", "--quiet", "--allow-empty", "-m", "again"});
    store.requestBranchWorktreeRemoval(before, *branch);
    // Waits until the new head is listed. Without that, a missing question could just mean that
    // the read had not finished.
    ASSERT_TRUE(test::waitFor([&] { return setup.listed(moved)->headOid != before.headOid; }));
    EXPECT_FALSE(store.worktreeRemoveConfirmation());
}

TEST(Worktrees, ThePaletteAndTheListOpenAWorktreeInTheTab) {
    WorktreeSetup setup;
    const fs::path folder = setup.place.path() / "open-me";
    setup.repo.git({"worktree", "add", "--quiet", folder.string(), "feature"});
    ASSERT_TRUE(setup.open());
    RepositoryStore& store = *setup.store;
    const bindings::WorktreeInfo worktree = *setup.listed(folder);

    std::vector<QString> offered;
    store.externalRepositoryOpenHandler = [&](const RepositoryPath& path,
                                              const std::optional<QUrl>&) {
        offered.push_back(path.text());
        return true;
    };
    RepositoryCommandAction action;
    action.kind = RepositoryCommandAction::Kind::openWorktree;
    // The command carries the path as raw bytes, while the handler receives it as text; the check
    // below compares it with the display form.
    action.pathBytes = worktree.path;
    store.performCommandAction(action);
    ASSERT_EQ(offered, std::vector<QString>{QString::fromStdString(worktree.displayPath)});

    // A bare entry has no working files to show, so nothing is offered and the count stays at 1.
    bindings::WorktreeInfo bare = worktree;
    bare.isBare = true;
    store.openWorktree(bare);
    EXPECT_EQ(offered.size(), 1u);

    // Without a handler the tab itself opens the worktree, which then cannot remove itself.
    store.externalRepositoryOpenHandler = nullptr;
    store.openWorktree(worktree);
    // The store could still be at rest on the old repository, so the wait also asks for the new
    // root path.
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && store.repositoryInfo() &&
               store.repositoryInfo()->rootPath == worktree.displayPath;
    }));
    ASSERT_TRUE(setup.loaded());
    const std::optional<bindings::WorktreeInfo> current = setup.listed(folder);
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->isCurrent);
    EXPECT_FALSE(store.canRemoveWorktree(*current));
}

// Unforced removals of worktrees in random states: git removes exactly the clean, unlocked ones
// and every file of the others stays as it was.
TEST(Worktrees, RandomUnforcedRemovalsKeepEveryChangedWorktree) {
    // The standard fixes the numbers this generator gives, and they are used through plain
    // remainders, so a seed stands for the same five worktrees on every platform. The trace names
    // the seed if a check fails.
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        WorktreeSetup setup;
        // What one worktree should hold if it stays. A lock does not make it unclean: the two
        // flags are separate reasons to keep it.
        struct Planned {
            fs::path folder;
            std::map<std::string, std::string> files;
            bool locked = false;
            bool clean = true;
        };
        std::vector<Planned> planned;
        for (int index = 0; index < 5; ++index) {
            Planned entry;
            entry.folder = setup.place.path() / ("w" + std::to_string(index));
            // A branch for each worktree, as git does not check one branch out in two of them by
            // default.
            setup.repo.git({"worktree", "add", "--quiet", "-b", "b" + std::to_string(index),
                            entry.folder.string()});
            entry.files["a.txt"] = "base\n";
            // Four states: untouched, edited, with an untracked file, and edited and staged. The
            // last three each make git refuse an unforced removal.
            switch (random() % 4) {
                case 0:
                    break;
                case 1:
                    entry.files["a.txt"] = "edited " + std::to_string(random()) + "\n";
                    entry.clean = false;
                    break;
                case 2:
                    entry.files["extra.txt"] = "untracked " + std::to_string(random()) + "\n";
                    entry.clean = false;
                    break;
                case 3:
                    entry.files["a.txt"] = "staged " + std::to_string(random()) + "\n";
                    entry.clean = false;
                    break;
            }
            // An untouched worktree has its a.txt written again too, with the text it already had,
            // so git still sees no change.
            for (const auto& [name, content] : entry.files) {
                std::ofstream(entry.folder / name) << content;
            }
            // Of the texts above, only that of the last state starts with this word.
            if (entry.files["a.txt"].starts_with("staged")) {
                test::git(entry.folder, {"add", "a.txt"});
            }
            // Drawn apart from the state, so a clean worktree can be locked as well; it must then
            // stay.
            entry.locked = random() % 3 == 0;
            if (entry.locked) {
                setup.repo.git({"worktree", "lock", entry.folder.string()});
            }
            planned.push_back(entry);
        }
        ASSERT_TRUE(setup.open());

        for (const Planned& entry : planned) {
            const std::optional<bindings::WorktreeInfo> listed = setup.listed(entry.folder);
            ASSERT_TRUE(listed);
            // This also holds for a worktree that git refuses to remove; which ones are really
            // gone is checked after the loop.
            ASSERT_TRUE(setup.remove(*listed, false));
            store::RepositoryStore& store = *setup.store;
            // A refusal leaves an error on show, which is cleared before the next removal.
            store.dismissPresentedError();
            // The next entry is looked up in the list, so the read that follows this removal must
            // be over.
            ASSERT_TRUE(setup.loaded());
        }

        std::set<std::string> expected;
        for (const Planned& entry : planned) {
            // A clean worktree with a lock gives false here, and so does an unlocked one with an
            // edit.
            const bool removed = entry.clean && !entry.locked;
            EXPECT_EQ(fs::exists(entry.folder), !removed) << entry.folder;
            if (!removed) {
                expected.insert(fs::weakly_canonical(entry.folder).string());
                // The contents are compared and not just the names, so a removal that stopped
                // halfway or reset a file would be noticed.
                for (const auto& [name, content] : entry.files) {
                    std::ifstream file(entry.folder / name);
                    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), {}), content)
                        << entry.folder / name;
                }
            }
        }
        EXPECT_EQ(setup.gitWorktrees(), expected);
        // The store lists the main worktree too, which the expected set leaves out: if two of the
        // five are removed, the set has three and the list four.
        EXPECT_EQ(setup.store->worktrees().size(), expected.size() + 1);
        EXPECT_EQ(setup.repo.read("a.txt"), "base\n");
        // Work in the added worktrees, staged changes included, must leave the main worktree and
        // its index as they were.
        EXPECT_TRUE(setup.repo.git({"status", "--porcelain"}).empty());
    }
}

}  // namespace
}  // namespace corvane::store
