/*
 * Runs RepositoryStore against real temporary git repositories and compares what it publishes with
 * what git itself reports. The usual path is to open a repository, request an action, answer the
 * confirmation or editor it raises, and wait until the store has settled. Answers start work that
 * ends later, so git and the store are compared only after that wait. The repository structs set
 * up branches, remotes and uncommitted edits beforehand, because the outcome of an action depends
 * on exactly how the branches differ.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app_support/held_git.h"
#include "store/store_testing.h"
#include "store/store_text.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::settled;
using testing::StoreFixture;
using text::LocalizedText;

// Returns a copy, so a caller can keep the result across a reload that replaces the list. A name
// that is not listed gives nullopt; callers that dereference the result directly rely on the list
// being loaded and on the repository holding that branch.
std::optional<bindings::BranchInfo> branchNamed(const RepositoryStore& store,
                                                const std::string& name) {
    for (const bindings::BranchInfo& branch : store.localBranches()) {
        if (branch.displayName == name) {
            return branch;
        }
    }
    return std::nullopt;
}

// Loads the branch list and waits for it.
bool loadBranches(RepositoryStore& store) {
    // The error is looked at only once loading has ended. The result is false both when the wait
    // runs out and when the load ends with an error.
    store.loadBranches();
    return test::waitFor([&] { return !store.isLoadingBranches(); }) && !store.branchesError();
}

// A repository whose branches follow an upstream on "origin", on a remote whose name holds a
// slash, and on a local branch.
struct TrackingRepository {
    // The remotes are members, so both exist on disk before the constructor body adds them by
    // path. They are bare because git by default refuses a push to the branch a non-bare
    // repository has checked out.
    test::TempRepo origin{test::TempRepo::Options{.bare = true}};
    test::TempRepo team{test::TempRepo::Options{.bare = true}};
    test::TempRepo repo;

    // The order of commits and pushes makes the counts that the tests expect. topic is pushed
    // after its first commit and gets a second, so it is one ahead. main gets its last commit
    // after its push and after follower was created, so main is one ahead of origin/main and
    // follower is one behind main.
    TrackingRepository() {
        repo.commit_file("a.txt", "1\n", "base");
        repo.git({"remote", "add", "origin", origin.path().string()});
        repo.git({"remote", "add", "team/upstream", team.path().string()});
        repo.git({"push", "--quiet", "-u", "origin", "main"});
        repo.git({"checkout", "--quiet", "-b", "topic"});
        repo.commit_file("t.txt", "t\n", "topic");
        repo.git({"push", "--quiet", "-u", "team/upstream", "topic"});
        repo.commit_file("t.txt", "t2\n", "topic ahead");
        repo.git({"checkout", "--quiet", "main"});
        // Tracking a local branch makes the upstream plain "main", with no remote in front. This
        // has to come before the last commit on main, or follower would not be behind.
        repo.git({"branch", "--track", "follower", "main"});
        repo.commit_file("a.txt", "2\n", "main ahead");
    }
};

TEST(Branches, ListLoadShowsUpstreamState) {
    StoreFixture fixture;
    TrackingRepository tracking;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, tracking.repo.path()));
    // Opening loads the branches.
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingBranches(); }));
    EXPECT_FALSE(store->branchesError());

    // These copies are taken once and used to the end of the test, also as arguments to the
    // deletion calls below.
    const auto main = branchNamed(*store, "main");
    const auto topic = branchNamed(*store, "topic");
    const auto follower = branchNamed(*store, "follower");
    ASSERT_TRUE(main && topic && follower);
    EXPECT_TRUE(main->isHead);
    EXPECT_EQ(main->upstreamDisplayName, "origin/main");
    EXPECT_EQ(main->ahead, 1u);
    EXPECT_EQ(topic->upstreamDisplayName, "team/upstream/topic");
    EXPECT_EQ(topic->ahead, 1u);
    EXPECT_EQ(follower->upstreamDisplayName, "main");
    EXPECT_EQ(follower->behind, 1u);

    // The remote part of a deletion comes from git's remote-tracking branch, never from
    // splitting the upstream at its first slash; a branch following a local one has none.
    store->requestBranchDeletion(*topic);
    ASSERT_TRUE(test::waitFor([&] { return store->branchDeleteWorktrees().has_value(); }));
    const auto remoteTopic = store->upstreamRemoteBranch(*topic);
    ASSERT_TRUE(remoteTopic);
    // Cutting "team/upstream/topic" at its first slash would give the remote "team" and the branch
    // "upstream/topic". The right answer is the remote "team/upstream" and the branch "topic".
    EXPECT_EQ(remoteTopic->remoteDisplayName, "team/upstream");
    EXPECT_EQ(remoteTopic->displayName, "topic");
    // The oid is that of the remote-tracking branch, which is one commit older than the local
    // topic.
    EXPECT_EQ(remoteTopic->oid, tracking.repo.rev_parse("team/upstream/topic"));
    EXPECT_FALSE(store->upstreamRemoteBranch(*follower));
    EXPECT_TRUE(store->upstreamRemoteBranch(*main));

    // A reload that finds the same branches leaves the published list alone.
    int published = 0;
    // Connected after the first load, so only the reload is counted. The comparison adds 1 for a
    // localBranches change and 0 for a change of another property.
    QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
        published += property == StoreProperty::localBranches;
    });
    ASSERT_TRUE(loadBranches(*store));
    EXPECT_EQ(published, 0);
}

// A working tree with a change to carry, and a branch that changes the same file elsewhere.
struct SwitchRepository {
    test::TempRepo repo;
    // With false, feature stays on the same commit as main, so a local edit can move across
    // without a conflict. With true, feature rewrites line one, the same line the local edit
    // changes, so the two collide.
    SwitchRepository(bool featureChangesFile) {
        repo.commit_file("a.txt", "one\ntwo\nthree\n", "base");
        repo.create_branch("feature");
        if (featureChangesFile) {
            repo.checkout("feature");
            repo.commit_file("a.txt", "feature\ntwo\nthree\n", "feature");
            repo.checkout("main");
        }
        // Written last and never committed: the checkouts above run on a clean tree, and the edit
        // ends up as a pending change on main.
        repo.write("a.txt", "local\ntwo\nthree\n");
    }
};

// One way to answer the switch question and what it must leave behind. The test calls answer twice
// on the same store, first while another mutation blocks it, so it must be a call that can be
// repeated.
struct SwitchAnswer {
    const char* name;
    std::function<void(RepositoryStore&)> answer;
    // The working copy of a.txt after the switch, and whether a stash holds the change.
    std::string file;
    bool stashed;
};

// feature and main share a commit here, so the first line of a.txt tells what the answer did:
// "local" means the edit was carried or reapplied, "one" means it was thrown away or stashed. The
// stash list then tells those last two apart, and a successful reapply leaves no entry.
TEST(Branches, SwitchWithEachDirtyTreeAnswer) {
    const std::vector<SwitchAnswer> answers = {
        {"keep", [](RepositoryStore& store) { store.confirmBranchSwitch(false); },
         "local\ntwo\nthree\n", false},
        {"discard", [](RepositoryStore& store) { store.confirmBranchSwitch(true); },
         "one\ntwo\nthree\n", false},
        {"stash", [](RepositoryStore& store) { store.confirmBranchSwitchWithStash(); },
         "one\ntwo\nthree\n", true},
        {"stash and reapply",
         [](RepositoryStore& store) { store.confirmBranchSwitchWithAutoStash(); },
         "local\ntwo\nthree\n", false},
    };
    for (const SwitchAnswer& row : answers) {
        SCOPED_TRACE(row.name);
        // Each answer changes the repository, so a row gets its own repository and store.
        StoreFixture fixture;
        SwitchRepository fixtureRepo(false);
        std::unique_ptr<RepositoryStore> store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, fixtureRepo.repo.path()));
        ASSERT_TRUE(loadBranches(*store));
        store->requestBranchSwitch(*branchNamed(*store, "feature"));
        ASSERT_TRUE(store->branchSwitchConfirmation());

        // While another mutation runs the answer waits and the question stays.
        const std::int64_t other = store->beginMutation(QStringLiteral("Busy..."));
        row.answer(*store);
        EXPECT_TRUE(store->branchSwitchConfirmation());
        // The message of the running mutation is still there, so the blocked answer has not
        // started work of its own or replaced the message.
        EXPECT_EQ(store->statusMessage(), QStringLiteral("Busy..."));
        // The other mutation must end before the second answer, which would otherwise be held back
        // like the first.
        store->finishMutation(other);

        row.answer(*store);
        // The question goes away as soon as the answer is accepted, before the switch itself has
        // been waited for.
        EXPECT_FALSE(store->branchSwitchConfirmation());
        ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
        EXPECT_FALSE(store->presentedError());
        EXPECT_EQ(fixtureRepo.repo.git({"branch", "--show-current"}), "feature\n");
        EXPECT_EQ(store->snapshot()->branchName, "feature");
        EXPECT_EQ(fixtureRepo.repo.read("a.txt"), row.file);
        // Compares two booleans: for "stash" the list must not be empty, and for the other three
        // rows it must be.
        EXPECT_EQ(fixtureRepo.repo.git({"stash", "list"}).empty(), !row.stashed);
    }
}

// A reapplied stash that conflicts on the new branch stays in the stash list: nothing is lost.
TEST(Branches, AutoStashThatConflictsKeepsTheStash) {
    StoreFixture fixture;
    // Both sides replace line one of a.txt, feature with "feature" and the working tree with
    // "local", so reapplying the stash after the switch cannot merge cleanly.
    SwitchRepository fixtureRepo(true);
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, fixtureRepo.repo.path()));
    ASSERT_TRUE(loadBranches(*store));
    store->requestBranchSwitch(*branchNamed(*store, "feature"));
    store->confirmBranchSwitchWithAutoStash();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(fixtureRepo.repo.git({"branch", "--show-current"}), "feature\n");
    // The patch of the newest entry must add the line "local". Looking into the entry, and not
    // just counting entries, shows that it holds the user's edit.
    const std::string stash = fixtureRepo.repo.git({"stash", "show", "-p", "stash@{0}"});
    EXPECT_NE(stash.find("+local"), std::string::npos);
}

// A repository whose two branches change the same line.
struct ConflictRepository {
    test::TempRepo repo;
    // other is created before main gets its own commit, so the two branches part at "base" with
    // one commit each on the same line. That makes a merge of other into main and a rebase of main
    // onto other stop with the same single conflict. The last checkout matters because the
    // integration acts on the current branch.
    ConflictRepository() {
        repo.commit_file("a.txt", "base\n", "base");
        repo.create_branch("other");
        repo.commit_file("a.txt", "main\n", "main side");
        repo.checkout("other");
        repo.commit_file("a.txt", "other\n", "other side");
        repo.checkout("main");
    }
};

// Both kinds go through the same steps and differ only in the operation kind reported at the end.
// The first pass leaves its repository in the middle of a merge, so the rebase starts with a new
// one.
TEST(Branches, MergeAndRebaseStopOnConflictsAndShowTheConflictsPage) {
    for (const BranchIntegrationKind kind :
         {BranchIntegrationKind::mergeIntoCurrent, BranchIntegrationKind::rebaseOnto}) {
        const bool rebase = kind == BranchIntegrationKind::rebaseOnto;
        SCOPED_TRACE(rebase ? "rebase" : "merge");
        StoreFixture fixture;
        ConflictRepository conflict;
        std::unique_ptr<RepositoryStore> store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, conflict.repo.path()));
        store->requestBranchIntegration(nameBytesOf(QStringLiteral("other")),
                                        QStringLiteral("other"), kind);
        ASSERT_TRUE(store->branchIntegrationConfirmation());

        const std::int64_t other = store->beginMutation(QStringLiteral("Busy..."));
        // Confirming while another mutation runs must leave the question open, so that the user
        // can answer again once the store is free.
        store->confirmBranchIntegration();
        EXPECT_TRUE(store->branchIntegrationConfirmation());
        store->finishMutation(other);

        store->confirmBranchIntegration();
        EXPECT_FALSE(store->branchIntegrationConfirmation());
        ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
        ASSERT_TRUE(store->operationState());
        EXPECT_EQ(store->operationState()->kind,
                  rebase ? bindings::OperationKind::rebase : bindings::OperationKind::merge);
        // Nothing in the test selects this section: the store moves there by itself when the
        // operation stops on conflicts.
        EXPECT_EQ(store->workspaceSection(), WorkspaceSection::conflicts);
        ASSERT_EQ(store->operationState()->conflicts.size(), 1u);
        EXPECT_EQ(store->operationState()->conflicts.front().displayPath, "a.txt");

        // With an operation in progress no further merge or rebase is offered.
        store->requestBranchIntegration(nameBytesOf(QStringLiteral("other")),
                                        QStringLiteral("other"), kind);
        EXPECT_FALSE(store->branchIntegrationConfirmation());
    }
}

// Follows one branch through its life: created as "work", renamed to "renamed", given a commit
// that main lacks, and deleted. Each step starts from the state the one before left, so the order
// cannot be changed.
TEST(Branches, CreateRenameAndDeleteLocal) {
    StoreFixture fixture;
    test::TempRepo repo;
    // Kept for the last check, that deleting the other branch has left main on its first commit.
    const std::string base = repo.commit_file("a.txt", "1\n", "base");
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(loadBranches(*store));

    store->presentCreateBranch(std::nullopt);
    ASSERT_TRUE(store->branchEditorRequest());
    // A name already in use blocks submission and has its own message, which the editor can show
    // before git is run.
    store->assignBranchNameInput(QStringLiteral("main"));
    EXPECT_EQ(store->branchNameConflictMessage(), LocalizedText::branchNameExists("main"));
    EXPECT_FALSE(store->canSubmitBranchEditor());
    // Spaces around the name are dropped: "  work  " can be submitted, and both the status message
    // and git show "work".
    store->assignBranchNameInput(QStringLiteral("  work  "));
    EXPECT_TRUE(store->canSubmitBranchEditor());
    store->submitBranchEditor();
    EXPECT_FALSE(store->branchEditorRequest());
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusCreatedBranch("work"));
    // Creating the branch also checked it out, so the rename below acts on the current branch.
    EXPECT_EQ(repo.git({"branch", "--show-current"}), "work\n");

    store->presentRenameBranch(*branchNamed(*store, "work"));
    store->assignBranchNameInput(QStringLiteral("renamed"));
    store->submitBranchEditor();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusRenamedBranch("work", "renamed"));
    EXPECT_EQ(repo.git({"branch", "--show-current"}), "renamed\n");
    EXPECT_EQ(store->snapshot()->branchName, "renamed");

    // This commit exists only on "renamed", which makes the branch unmerged once main is checked
    // out. The checkout is needed as well, since git does not delete the branch that is checked
    // out.
    repo.commit_file("b.txt", "b\n", "unmerged work");
    repo.checkout("main");
    // The commit and the checkout went straight to git, past the store. Without the refresh and
    // the new list, the deletion would be decided on old information about the branch.
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    ASSERT_TRUE(loadBranches(*store));
    const auto renamed = branchNamed(*store, "renamed");
    ASSERT_TRUE(renamed);
    store->requestBranchDeletion(*renamed);
    // An unmerged branch is deleted only by force, which the sheet presets.
    EXPECT_TRUE(store->branchDeleteForce());
    // The request does not make the deletion confirmable at once, so the test waits for that
    // before it confirms.
    ASSERT_TRUE(test::waitFor([&] { return store->canConfirmBranchDeletion(); }));
    store->confirmBranchDeletion();
    EXPECT_FALSE(store->branchDeleteConfirmation());
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusDeletedBranch("renamed"));
    EXPECT_EQ(repo.git({"branch", "--list", "renamed"}), "");
    EXPECT_FALSE(branchNamed(*store, "renamed"));
    EXPECT_EQ(repo.head(), base);
}

// A list load that read the branches before a change ends after the change published its own
// list: the old list must not come back, and the list is no longer loading.
TEST(Branches, AListReadBeforeAChangeNeverReplacesTheListTheChangeRead) {
    // The hold comes after git has run, so the held process has already read the branches as they
    // were and only its answer is late. A hold before the run would let it read the new branch and
    // prove nothing.
    test::HeldGit git("for-each-ref", test::HeldGit::Hold::afterRun);
    StoreFixture fixture;
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    std::unique_ptr<RepositoryStore> store =
        fixture.makeStore(client::GitClient::Options{.gitExecutable = git.path()});
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(loadBranches(*store));

    // Armed only now, because opening the repository and the first load read the branches too and
    // must not be held.
    git.arm();
    store->loadBranches();
    // The new branch may be created only once the old read is known to be held. Otherwise git
    // could list the branches after the change, and the late answer would be correct.
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    store->presentCreateBranch(std::nullopt);
    store->assignBranchNameInput(QStringLiteral("work"));
    store->submitBranchEditor();
    // The change has to finish and publish "work" while the earlier read is still waiting, so a
    // held load must not block it.
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(repo.git({"branch", "--show-current"}), "work\n");
    ASSERT_TRUE(branchNamed(*store, "work"));

    git.release();
    // The held list either lands, and so ends the load, or was dropped when the change ended it.
    ASSERT_TRUE(
        test::waitFor([&] { return git.runningProcesses() == 0 && !store->isLoadingBranches(); }));
    const std::optional<bindings::BranchInfo> work = branchNamed(*store, "work");
    ASSERT_TRUE(work);
    // The old list has no "work" and shows main as the checked-out branch, so these checks would
    // fail if it had replaced the new one.
    EXPECT_TRUE(work->isHead);
    EXPECT_FALSE(branchNamed(*store, "main")->isHead);
}

TEST(Branches, DeleteWithTheRemoteBranch) {
    StoreFixture fixture;
    TrackingRepository tracking;
    // Brings the remote branch up to the local one, so topic is no longer ahead of its upstream
    // when it is deleted.
    tracking.repo.git({"push", "--quiet", "team/upstream", "topic"});
    std::unique_ptr<RepositoryStore> store =
        fixture.makeStore({.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER)});
    ASSERT_TRUE(openAndSettle(*store, tracking.repo.path()));
    ASSERT_TRUE(loadBranches(*store));

    store->requestBranchDeletion(*branchNamed(*store, "topic"));
    ASSERT_TRUE(test::waitFor([&] { return store->canConfirmBranchDeletion(); }));
    store->assignBranchDeleteRemote(true);
    store->confirmBranchDeletion();
    // The sheet stays open while the remote part runs.
    EXPECT_TRUE(store->branchDeleteConfirmation());
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    // The streamed text is evaluated only when the expectation fails, that is, when there is an
    // error to dereference.
    EXPECT_FALSE(store->branchDeleteError()) << store->branchDeleteError()->toStdString();
    EXPECT_FALSE(store->branchDeleteConfirmation());
    EXPECT_EQ(store->statusMessage(),
              LocalizedText::statusDeletedBranchAndRemote("topic", "team/upstream/topic"));
    // topic was the only branch ever pushed to this remote, so nothing is left there. origin must
    // still have main, which shows that the deletion went to the right remote.
    EXPECT_EQ(tracking.team.git({"branch", "--list"}), "");
    EXPECT_EQ(tracking.repo.git({"branch", "--list", "topic"}), "");
    EXPECT_EQ(tracking.origin.git({"branch", "--list"}), "* main\n");

    // A branch that follows a local branch has no remote part: only the local branch goes.
    store->requestBranchDeletion(*branchNamed(*store, "follower"));
    ASSERT_TRUE(test::waitFor([&] { return store->canConfirmBranchDeletion(); }));
    // The remote part is asked for although follower has none. The request must succeed with the
    // plain message for a local deletion, and main, the upstream of follower, must survive.
    store->assignBranchDeleteRemote(true);
    store->assignBranchDeleteForce(true);
    store->confirmBranchDeletion();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusDeletedBranch("follower"));
    EXPECT_EQ(tracking.repo.git({"branch", "--list", "follower"}), "");
    EXPECT_EQ(tracking.repo.git({"branch", "--list", "main"}), "* main\n");
}

// The remote branch goes, the local one cannot: the sheet says so, and the next confirm deletes
// only the local branch.
TEST(Branches, RemotePartDeletedLocalPartRefused) {
    StoreFixture fixture;
    TrackingRepository tracking;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, tracking.repo.path()));
    ASSERT_TRUE(loadBranches(*store));
    store->requestBranchDeletion(*branchNamed(*store, "topic"));
    ASSERT_TRUE(test::waitFor([&] { return store->branchDeleteWorktrees().has_value(); }));
    // topic is ahead of its upstream and not merged: without force git refuses the local part.
    store->assignBranchDeleteForce(false);
    store->assignBranchDeleteRemote(true);
    // Replaces the open confirmation under its own id with a copy of the branch that claims to be
    // merged. The repository is unchanged, so the store is told that a plain deletion will do
    // while git still finds unmerged commits.
    store->assignBranchDeleteConfirmation(
        BranchDeleteConfirmation{store->branchDeleteConfirmation()->id, [&] {
                                     bindings::BranchInfo merged = *branchNamed(*store, "topic");
                                     merged.isMerged = true;
                                     return merged;
                                 }()});
    store->confirmBranchDeletion();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    ASSERT_TRUE(store->branchDeleteError());
    // Only the first line is fixed, the text saying that the remote part is done. What follows the
    // line break is left open.
    EXPECT_TRUE(store->branchDeleteError()->startsWith(LocalizedText::branchRemoteDeletedPartial() +
                                                       u'\n'));
    // The store remembers that the remote part is done. The next confirm depends on it, since the
    // remote branch no longer exists and cannot be deleted again.
    EXPECT_TRUE(store->branchDeleteRemoteSucceeded());
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusGitOperationFailed());
    EXPECT_EQ(tracking.team.git({"branch", "--list"}), "");
    EXPECT_NE(tracking.repo.git({"branch", "--list", "topic"}), "");

    store->assignBranchDeleteForce(true);
    store->confirmBranchDeletion();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    // The message names only the local branch, although the remote option was never switched off:
    // the finished remote part is not repeated or reported again.
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusDeletedBranch("topic"));
    EXPECT_EQ(tracking.repo.git({"branch", "--list", "topic"}), "");
}

}  // namespace
}  // namespace corvane::store

namespace corvane::store {
namespace {

TEST(Branches, SidebarActivation) {
    StoreFixture fixture;
    TrackingRepository tracking;
    // An untracked file is enough to make the tree count as changed, and so to raise the question
    // when topic is activated.
    tracking.repo.write("dirty.txt", "d\n");
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, tracking.repo.path()));
    ASSERT_TRUE(loadBranches(*store));
    store->requestBranchDeletion(*branchNamed(*store, "follower"));
    ASSERT_TRUE(test::waitFor([&] { return store->branchDeleteWorktrees().has_value(); }));
    store->cancelBranchDeletion();
    EXPECT_FALSE(store->branchDeleteConfirmation());

    using Kind = RepositorySidebarSelection::Kind;
    // The checked-out branch: nothing; another branch with changes in the tree: the question.
    store->activateSidebarSelection({Kind::localBranch, {}, QStringLiteral("main")});
    EXPECT_FALSE(store->branchSwitchConfirmation());
    // A name that is not in the list is ignored without a question, as can happen when a selection
    // outlives its branch.
    store->activateSidebarSelection({Kind::localBranch, {}, QStringLiteral("missing")});
    EXPECT_FALSE(store->branchSwitchConfirmation());
    store->activateSidebarSelection({Kind::localBranch, {}, QStringLiteral("topic")});
    ASSERT_TRUE(store->branchSwitchConfirmation());
    EXPECT_EQ(store->branchSwitchConfirmation()->branch.displayName, "topic");

    store->activateSidebarSelection(
        {Kind::remoteBranch, {}, QStringLiteral("refs/remotes/team/upstream/topic")});
    // A remote branch opens the editor for a new local branch. The full ref is reduced to "topic",
    // not to "upstream/topic", although the remote name holds a slash.
    ASSERT_TRUE(store->branchEditorRequest());
    EXPECT_EQ(store->branchNameInput(), QStringLiteral("topic"));
    EXPECT_TRUE(store->branchTrackRemote());
    EXPECT_TRUE(store->branchEditorNameMatchesRemote());
    // Tracking follows the name: "topic2" no longer matches the remote branch and switches it off,
    // and " topic " matches again once its spaces are dropped and switches it back on.
    store->assignBranchNameInput(QStringLiteral("topic2"));
    EXPECT_FALSE(store->branchTrackRemote());
    store->assignBranchNameInput(QStringLiteral(" topic "));
    EXPECT_TRUE(store->branchTrackRemote());
    store->assignBranchEditorRequest(std::nullopt);

    // A remote: the sync dialog opens to fetch from it and waits for the user.
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingRemotes(); }));
    EXPECT_EQ(store->remotes().size(), 2u);
    store->activateSidebarSelection({Kind::remote, {}, QStringLiteral("team/upstream")});
    ASSERT_TRUE(store->syncDialogRequest());
    EXPECT_EQ(store->syncDialogRequest()->kind, bindings::SyncOperationKind::fetch);
    // The selected remote is compared only after the dialog has loaded its configuration, so that
    // the load cannot change the choice afterwards.
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingSyncConfiguration(); }));
    EXPECT_EQ(store->syncSelectedRemote(), QStringLiteral("team/upstream"));
    EXPECT_FALSE(store->isMutating());
}

}  // namespace
}  // namespace corvane::store

namespace corvane::store {
namespace {

// Switching with "stash, switch and reapply" never loses a local change: after the switch each
// changed file either shows the change in the working tree or the stash still holds it. The
// model is the edits themselves: which lines each side replaced.
TEST(Branches, AutoStashSwitchLosesNothingRandomised) {
    // In each round a file gets at most one changed line on feature and at most one in the working
    // tree. Edits far enough apart merge, while edits on the same line conflict, so the fixed
    // seeds can reach both outcomes.
    constexpr int files = 5;
    constexpr int lines = 8;
    // The seeds are fixed and traced, so a failing round can be run again. The standard leaves the
    // algorithm of the distributions open, so another standard library may draw other edits from
    // the same seed.
    for (const unsigned seed : {3u, 17u, 29u, 101u, 4242u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto chance = [&](int percent) {
            // Draws from 0 to 99, so chance(50) is true for 0 to 49, half of the draws.
            return std::uniform_int_distribution<int>(0, 99)(random) < percent;
        };
        const auto pickLine = [&] {
            return std::uniform_int_distribution<int>(0, lines - 1)(random);
        };
        const auto fileName = [](int file) { return "f" + std::to_string(file) + ".txt"; };
        const auto render = [](const std::vector<std::string>& content) {
            std::string text;
            for (const std::string& line : content) {
                text += line + "\n";
            }
            return text;
        };

        test::TempRepo repo;
        std::vector<std::vector<std::string>> base(files), feature(files), local(files);
        for (int file = 0; file < files; ++file) {
            for (int line = 0; line < lines; ++line) {
                base[file].push_back("base " + std::to_string(file) + "." + std::to_string(line));
            }
            repo.write(fileName(file), render(base[file]));
        }
        repo.commit_all("base");
        repo.create_branch("feature");
        repo.checkout("feature");
        feature = base;
        for (int file = 0; file < files; ++file) {
            if (chance(50)) {
                const int line = pickLine();
                feature[file][line] =
                    "feature " + std::to_string(file) + "." + std::to_string(line);
                repo.write(fileName(file), render(feature[file]));
            }
        }
        repo.commit_all("feature");
        repo.checkout("main");
        // Starts from base, not from feature, because main is checked out again and the local
        // edits are made on top of it.
        local = base;
        std::vector<int> changed;
        for (int file = 0; file < files; ++file) {
            if (chance(60)) {
                const int line = pickLine();
                local[file][line] = "local " + std::to_string(file) + "." + std::to_string(line);
                repo.write(fileName(file), render(local[file]));
                changed.push_back(file);
            }
        }
        // With no edit drawn the tree would be clean and there would be no change to carry. One
        // forced edit keeps the round meaningful.
        if (changed.empty()) {
            local[0][0] = "local 0.0";
            repo.write(fileName(0), render(local[0]));
            changed.push_back(0);
        }

        StoreFixture fixture;
        std::unique_ptr<RepositoryStore> store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
        ASSERT_TRUE(loadBranches(*store));
        store->requestBranchSwitch(*branchNamed(*store, "feature"));
        store->confirmBranchSwitchWithAutoStash();
        ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
        ASSERT_EQ(repo.git({"branch", "--show-current"}), "feature\n");

        // The stash is a single entry for the whole tree, so one conflicting file keeps the edits
        // of the other files in it too. That is why this is asked once and not per file.
        const bool stashKept = !repo.git({"stash", "list"}).empty();
        for (int file = 0; file < files; ++file) {
            SCOPED_TRACE(fileName(file));
            const bool localChanged = local[file] != base[file];
            const std::string working = repo.read(fileName(file));
            if (!localChanged) {
                // A file without local edits must match feature exactly after a clean reapply. If
                // the stash was kept it is skipped, since it has no local change that could be
                // lost.
                if (!stashKept) {
                    EXPECT_EQ(working, render(feature[file]));
                }
                continue;
            }
            if (stashKept) {
                // The stash commit records whole files as they were in the working tree, so the
                // full content can be compared, not just the edited line.
                EXPECT_EQ(repo.git({"show", "stash@{0}:" + fileName(file)}), render(local[file]));
                continue;
            }
            for (int line = 0; line < lines; ++line) {
                // The local edit is tested first because it must win over the old line. If both
                // sides had changed this line the reapply would have conflicted, and the kept
                // stash would have ended the check above.
                if (local[file][line] != base[file][line]) {
                    EXPECT_NE(working.find(local[file][line] + "\n"), std::string::npos);
                } else if (feature[file][line] != base[file][line]) {
                    EXPECT_NE(working.find(feature[file][line] + "\n"), std::string::npos);
                }
            }
        }
    }
}

}  // namespace
}  // namespace corvane::store

namespace corvane::store {
namespace {

// A double-click on a tag checks it out (asking first over a changed tree), never for a tag of a
// tree; one on a stash entry asks before popping it and applies nothing by itself.
TEST(Branches, SidebarActivationOfTagsAndStashes) {
    StoreFixture fixture;
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.git({"tag", "v1"});
    repo.git({"tag", "tree-tag", "HEAD^{tree}"});
    // The order matters: the stash takes the edit and puts a.txt back to "1", and only then does
    // dirty.txt make the tree changed again, so it is not part of the stash.
    repo.write("a.txt", "stashed\n");
    repo.git({"stash", "push", "--quiet", "-m", "kept"});
    repo.write("dirty.txt", "d\n");
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->loadTags();
    store->loadStashes();
    ASSERT_TRUE(
        test::waitFor([&] { return store->tags().size() == 2 && store->stashes().size() == 1; }));

    using Kind = RepositorySidebarSelection::Kind;
    store->activateSidebarSelection({Kind::tag, {}, QStringLiteral("tree-tag")});
    EXPECT_FALSE(store->tagCheckoutConfirmation());
    EXPECT_FALSE(store->isMutating());
    // The untracked dirty.txt is what makes this checkout ask first. The question is then
    // dismissed, so that the stash part starts without it.
    store->activateSidebarSelection({Kind::tag, {}, QStringLiteral("v1")});
    ASSERT_TRUE(store->tagCheckoutConfirmation());
    EXPECT_EQ(store->tagCheckoutConfirmation()->tag.displayName, "v1");
    store->assignTagCheckoutConfirmation(std::nullopt);

    store->activateSidebarSelection({Kind::stash, {}, QStringLiteral("stash@{0}")});
    ASSERT_TRUE(store->stashActionConfirmation());
    EXPECT_EQ(store->stashActionConfirmation()->action, StashActionConfirmation::Action::pop);
    EXPECT_FALSE(store->isMutating());
    // The entry is still listed and a.txt has its committed text, not "stashed", so the activation
    // has only asked.
    EXPECT_EQ(repo.git({"stash", "list", "--format=%s"}), "On main: kept\n");
    EXPECT_EQ(repo.read("a.txt"), "1\n");
}

}  // namespace
}  // namespace corvane::store
