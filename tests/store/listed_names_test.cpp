#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "store/history_testing.h"
#include "store/store_text.h"
#include "support/temp_dir.h"

namespace corvane::store {
namespace {

using namespace testing;

namespace fs = std::filesystem;

// Git takes white space other than ASCII into a name ("修复　" typed with an input method), so a
// listed name may end in it, and trimming it away names another branch: here "feature".
const std::string spaced = "feature\u3000";

client::GitClient::Options listedNamesOptions() {
    client::GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    return options;
}

// A remote whose "feature" and "feature　" are different commits, and a clone of it that has
// both as local branches and a branch "topic" that follows the remote's "feature　".
struct SpacedNames {
    test::TempRepo origin{test::TempRepo::Options{.bare = true}};
    std::unique_ptr<test::TempRepo> local;
    std::string plainOid;
    std::string spacedOid;

    SpacedNames() {
        test::TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        plainOid = seed.commit_file("plain.txt", "p\n", "plain");
        seed.git({"branch", "feature"});
        seed.git({"reset", "--quiet", "--hard", "HEAD~1"});
        spacedOid = seed.commit_file("spaced.txt", "s\n", "spaced");
        seed.git({"branch", spaced});
        seed.git({"reset", "--quiet", "--hard", "HEAD~1"});
        seed.git({"push", "--quiet", origin.path().string(), "main", "feature", spaced});
        local = std::make_unique<test::TempRepo>(test::TempRepo::clone(origin.path().string()));
        local->git({"branch", "feature", "origin/feature"});
        local->git({"branch", spaced, "origin/" + spaced});
        local->git({"checkout", "--quiet", "-b", "topic"});
        local->git({"config", "branch.topic.remote", "origin"});
        local->git({"config", "branch.topic.merge", "refs/heads/" + spaced});
    }
};

bool listsSettled(const RepositoryStore& store) {
    return settled(store) && !store.isLoadingBranches() && !store.isLoadingWorktrees() &&
           !store.isLoadingHistory();
}

// A name chosen from a list reaches git whole: the history of the branch picked in the sidebar
// is that branch's, and an action on it acts on it or is refused, never on "feature".
TEST(ListedNames, ANameEndingInWhiteSpaceIsNeverTrimmedIntoAnother) {
    SpacedNames names;
    test::TempRepo& local = *names.local;
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(listedNamesOptions());
    store->prepareForLaunch();
    ASSERT_TRUE(test::waitFor([&] {
        return store->detectedGitRuntimeState().state() == client::GitRuntimeState::Case::ready;
    }));
    ASSERT_TRUE(openAndSettle(*store, local.path()));
    ASSERT_TRUE(test::waitFor([&] {
        return listsSettled(*store) && store->localBranches().size() == 4 &&
               store->remoteBranches().size() == 3;
    }));

    // The history of the branch chosen in the sidebar.
    std::optional<bindings::BranchInfo> branch;
    for (const bindings::BranchInfo& listed : store->localBranches()) {
        if (listed.displayName == spaced) {
            branch = listed;
        }
    }
    ASSERT_TRUE(branch);
    store->showReferenceHistory(textOf(branch->fullName), textOf(branch->oid));
    ASSERT_TRUE(loadWholeHistory(*store));
    ASSERT_FALSE(store->historyCommits().empty());
    EXPECT_EQ(store->historyCommits().front().oid, names.spacedOid);

    // A worktree started from the remote-tracking branch.
    std::optional<bindings::RemoteBranchInfo> remoteBranch;
    for (const bindings::RemoteBranchInfo& listed : store->remoteBranches()) {
        if (listed.displayName == spaced) {
            remoteBranch = listed;
        }
    }
    ASSERT_TRUE(remoteBranch);
    test::TempDir place("corvane-listed-names");
    store->presentWorktreeCreation(remoteBranch);
    ASSERT_TRUE(test::waitFor([&] { return listsSettled(*store); }));
    store->assignWorktreePath(pathOf(place.path() / "tracking"));
    store->assignWorktreeNewBranch(QStringLiteral("tracking"));
    ASSERT_TRUE(store->canCreateWorktree());
    store->createWorktree();
    ASSERT_TRUE(test::waitFor([&] { return listsSettled(*store); }));
    if (fs::exists(place.path() / "tracking")) {
        EXPECT_EQ(test::git(place.path() / "tracking", {"rev-parse", "HEAD"}),
                  names.spacedOid + "\n");
    } else {
        EXPECT_TRUE(store->worktreeCreateError());
    }
    store->assignWorktreeCreateRequest(std::nullopt);

    // A pull of the upstream branch that the dialog names.
    const std::string before = local.head();
    store->presentSyncDialog(bindings::SyncOperationKind::pull, QStringLiteral("origin"), false,
                             false, false);
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingSyncConfiguration(); }));
    EXPECT_EQ(store->syncBranch(), textOf(spaced));
    store->assignSyncPullStrategy(bindings::PullStrategy::merge);
    ASSERT_TRUE(store->canStartSync());
    store->startSync();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && !store->isSyncInProgress(); }));
    const std::string after = local.head();
    EXPECT_NE(local.git_result({"merge-base", "--is-ancestor", names.plainOid, after}).exit_code,
              0);
    if (after != before) {
        EXPECT_EQ(after, names.spacedOid);
    } else {
        EXPECT_TRUE(store->syncOperationError());
    }
    store->dismissSyncDialog();

    // A push to the upstream branch that the dialog names.
    local.commit_file("mine.txt", "m\n", "mine");
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    store->presentSyncDialog(bindings::SyncOperationKind::push, QStringLiteral("origin"), false,
                             false, false);
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingSyncConfiguration(); }));
    EXPECT_EQ(store->syncBranch(), textOf(spaced));
    ASSERT_TRUE(store->canStartSync());
    store->startSync();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && !store->isSyncInProgress(); }));
    EXPECT_EQ(names.origin.rev_parse("refs/heads/feature"), names.plainOid);
    if (names.origin.rev_parse("refs/heads/" + spaced) == names.spacedOid) {
        EXPECT_TRUE(store->syncOperationError());
    } else {
        EXPECT_EQ(names.origin.rev_parse("refs/heads/" + spaced), local.head());
    }
    store->dismissSyncDialog();

    // A clone of the branch picked from the remote's list.
    test::TempDir parent("corvane-listed-clone");
    std::unique_ptr<RepositoryStore> cloning = fixture.makeStore(listedNamesOptions());
    cloning->cloneDestinationPanel = [&](const QString&) -> std::optional<QString> {
        return pathOf(parent.path() / "copy");
    };
    const auto poll = [&](const std::function<bool()>& done) {
        return test::waitFor([&] {
            if (done()) {
                return true;
            }
            if (!fixture.clock->pendingSleeps().empty()) {
                fixture.clock->advance(std::chrono::milliseconds(100));
            }
            return false;
        });
    };
    cloning->presentCloneRepository(true);
    cloning->assignCloneSourceURL(pathOf(names.origin.path()));
    ASSERT_TRUE(poll([&] { return cloning->cloneBranches().contains(textOf(spaced)); }));
    cloning->assignCloneBranch(textOf(spaced));
    cloning->chooseCloneDestination();
    cloning->startRepositorySetup();
    ASSERT_TRUE(poll([&] { return settled(*cloning) && !cloning->isRepositorySetupRunning(); }));
    if (fs::exists(parent.path() / "copy" / ".git")) {
        EXPECT_EQ(test::git(parent.path() / "copy", {"symbolic-ref", "HEAD"}),
                  "refs/heads/" + spaced + "\n");
    } else {
        EXPECT_TRUE(cloning->repositorySetupError());
    }
}

}  // namespace
}  // namespace corvane::store
