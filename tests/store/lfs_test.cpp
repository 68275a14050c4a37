/*
 * Runs the store's Git LFS status and actions against a real git-lfs, and against a git that has
 * none. The first two tests build a remote and its clone, and skip when git-lfs is absent; the
 * third needs only git, since a wrapper script hides the lfs command. Each test opens its
 * repository in a store, starts work that finishes in the background, and waits for the loading or
 * mutation state to clear before it reads results.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "client/core_calls.h"
#include "store/store_testing.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::settled;
using testing::StoreFixture;
using text::LocalizedText;

// An unknown git subcommand exits non-zero, so the exit code alone tells whether git-lfs is
// installed.
bool hasGitLfs(const test::TempRepo& repo) {
    return repo.git_result({"lfs", "version"}).exit_code == 0;
}

// A clone of a remote whose one commit tracks big.bin with git-lfs; git-lfs serves a file://
// remote itself, objects and all. Empty when git-lfs is not installed.
struct LfsClone {
    // Declared before `repo`, so it is destroyed after it: the clone's remote URL points into this
    // directory, and later pulls and fetches read from it.
    test::TempRepo origin{test::TempRepo::Options{.bare = true}};
    std::optional<test::TempRepo> repo;

    LfsClone() {
        test::TempRepo seed;
        if (!hasGitLfs(seed)) {
            return;
        }
        // Installs the pre-push hook that uploads the LFS objects. Without it the push would carry
        // only pointers, and the content would vanish with `seed` when the constructor returns.
        seed.git({"lfs", "install", "--local"});
        // Must precede the commit: the tracking rule makes git store big.bin as a pointer.
        seed.git({"lfs", "track", "*.bin"});
        seed.write("big.bin", std::string(4096, 'x'));
        seed.commit_all("lfs content");
        const std::string url = "file://" + origin.path().string();
        seed.git({"push", "--quiet", url, "main"});
        repo.emplace(test::TempRepo::clone(url, {"--branch", "main"}));
        // Sets up the filters only after the clone's checkout, so big.bin may still be a pointer
        // file here; a test that needs the content runs `lfs pull` first.
        repo->git({"lfs", "install", "--local"});
    }
};

TEST(GitLfs, StatusAndActionsWithTheRealGitLfs) {
    StoreFixture fixture;
    LfsClone clone;
    if (!clone.repo) {
        GTEST_SKIP() << "git-lfs is not installed here (scripts/test installs it)";
    }
    test::TempRepo& repo = *clone.repo;
    repo.git({"lfs", "pull"});
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    repo.write("big.bin", "changed");
    store->loadLfsStatus();
    EXPECT_TRUE(store->isLoadingLfsStatus());
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingLfsStatus(); }));
    EXPECT_FALSE(store->lfsError());
    ASSERT_TRUE(store->lfsStatus());
    EXPECT_TRUE(store->lfsStatus()->capability.available);
    EXPECT_TRUE(store->lfsStatus()->capability.configured);
    EXPECT_EQ(store->statusMessage(), LocalizedText::lfsReady());
    std::string shown;
    for (const bindings::LfsFileStatus& file : store->lfsStatus()->files) {
        shown += file.indexStatus + file.worktreeStatus + " " + file.displayPath + "\n";
    }
    // Matching git-lfs's own porcelain output checks the order of the files as well as their
    // states.
    EXPECT_EQ(shown, repo.git({"lfs", "status", "--porcelain"}));

    // Two loads in a row: only the second one publishes.
    store->loadLfsStatus();
    // The generation goes up as soon as a load is requested, so it can be compared without
    // waiting.
    const std::int64_t first = store->lfsGeneration();
    store->loadLfsStatus();
    EXPECT_EQ(store->lfsGeneration(), first + 1);
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingLfsStatus(); }));

    // An action while another change runs is refused; fetch and prune keep the work tree.
    repo.git({"checkout", "--", "big.bin"});
    // Holds the store's mutation slot. A refused action leaves the message at "held"; an accepted
    // one would replace it. The slot must be released before the loop, or its actions would be
    // refused too.
    const std::int64_t held = store->beginMutation(QStringLiteral("held"));
    store->runLfsAction(bindings::LfsAction::fetch);
    EXPECT_EQ(store->statusMessage(), "held");
    store->finishMutation(held);
    for (const bindings::LfsAction action :
         {bindings::LfsAction::fetch, bindings::LfsAction::pull, bindings::LfsAction::prune}) {
        store->runLfsAction(action);
        EXPECT_EQ(store->statusMessage(), LocalizedText::statusRunningLfs());
        ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
        EXPECT_FALSE(store->presentedError());
        EXPECT_EQ(store->statusMessage(), LocalizedText::statusLfsCompleted());
        ASSERT_TRUE(store->lfsStatus());
        // The last status was read while big.bin was modified, so an empty list on the first pass
        // shows that the status was read again after the action.
        EXPECT_TRUE(store->lfsStatus()->files.empty());
        EXPECT_EQ(repo.read("big.bin"), std::string(4096, 'x'));
    }
}

TEST(GitLfs, AnActionOfAClosedTabRunsNothingMore) {
    StoreFixture fixture;
    LfsClone clone;
    if (!clone.repo) {
        GTEST_SKIP() << "git-lfs is not installed here (scripts/test installs it)";
    }
    test::TempRepo& repo = *clone.repo;
    // Without its objects, a fetch that runs would bring them back.
    const std::filesystem::path objects = repo.path() / ".git" / "lfs" / "objects";
    std::filesystem::remove_all(objects);
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    store->runLfsAction(bindings::LfsAction::fetch);
    // Makes sure the action was under way when the tab closes; otherwise the test would pass
    // without testing anything.
    ASSERT_TRUE(store->isMutating());
    store.reset();
    // The closed client's workers end what they began; the answers then reach the main thread.
    ASSERT_TRUE(client::releasePool().waitForDone(600'000));
    // Delivers the queued answers while the store is already gone, so a callback that still relied
    // on it would run here.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(objects));
}

TEST(GitLfs, WithoutGitLfsTheStatusSaysSoAndActionsFail) {
    StoreFixture fixture;
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    // A git that knows no "lfs" command, as on a machine without Git LFS.
    test::TempDir bin("corvane-nolfs");
    const std::filesystem::path git = bin.path() / "git";
    {
        // The inner scope closes the file before it is run: this flushes the script, and Linux
        // refuses to execute a file still open for writing.
        std::ofstream script(git);
        // Looks at every argument because options can come before the subcommand: `git -C dir lfs
        // status` fails, while `git status` goes on to the git found on PATH.
        script << "#!/bin/sh\nfor a in \"$@\"; do if [ \"$a\" = lfs ]; then\n"
                  "  echo \"git: 'lfs' is not a git command. See 'git --help'.\" >&2; exit 1\n"
                  "fi; done\nexec git \"$@\"\n";
    }
    std::filesystem::permissions(git, std::filesystem::perms::owner_all);
    std::unique_ptr<RepositoryStore> store =
        fixture.makeStore(client::GitClient::Options{.gitExecutable = git.string()});
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    store->loadLfsStatus();
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingLfsStatus(); }));
    // A missing git-lfs counts as a valid status with `available` false, not as a load error; only
    // the action below presents an error.
    EXPECT_FALSE(store->lfsError());
    ASSERT_TRUE(store->lfsStatus());
    EXPECT_FALSE(store->lfsStatus()->capability.available);
    EXPECT_EQ(store->statusMessage(), LocalizedText::lfsUnavailable());

    const std::int64_t loads = store->lfsGeneration();
    store->runLfsAction(bindings::LfsAction::prune);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && !store->isLoadingLfsStatus(); }));
    ASSERT_TRUE(store->presentedError());
    // The failed action still reloads the status, exactly once, and the message comes out as
    // unavailable.
    EXPECT_EQ(store->lfsGeneration(), loads + 1);
    EXPECT_EQ(store->statusMessage(), LocalizedText::lfsUnavailable());
}

}  // namespace
}  // namespace corvane::store
