/*
 * GitClient's worktree, remote and submodule calls run against real temporary repositories, and
 * test::await turns each task into its result or its exception. A mutation answers with the change
 * and, separately, with the lists read back after it, so a failed read does not hide a change that
 * was made. Edits are given the record the caller was shown, and the tests feed results of earlier
 * calls into later ones to check that outdated or foreign records are refused. Files on disk and
 * git's own configuration confirm what the client reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "client_fixture.h"

namespace corvane::client {
namespace {

using namespace testing;

TEST(GitClientWorkspace, WorktreesAreCreatedAndRemovedWithTheirLists) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    test::TempDir parent("corvane-worktree-parent");
    const std::string path = (parent / "second").string();
    auto client = openClient(repo);

    const WorktreeCreationResult created =
        test::await(client->createWorktree({path, std::nullopt, "second-branch", false}));
    ASSERT_TRUE(created.refreshed.has_value()) << created.refreshError->toStdString();
    EXPECT_FALSE(created.refreshError.has_value());
    // The refreshed lists name the same new worktree as the result itself, so either can be used
    // to find it.
    EXPECT_EQ(created.refreshed->created, created.created);
    // The repository's own working tree counts as one, the new worktree as the second.
    EXPECT_EQ(created.refreshed->worktrees.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(parent / "second/a.txt"));

    // The path is already taken by the first worktree, so a new branch name does not help and
    // git's refusal arrives as an exception.
    EXPECT_THROW(test::await(client->createWorktree({path, std::nullopt, "again", false})),
                 bindings::GitError);
    const AfterMutation<WorktreeMutationResult> removed =
        test::await(client->removeWorktree(created.created, false));
    ASSERT_TRUE(removed.isComplete());
    EXPECT_EQ(removed.refreshed->worktrees.size(), 1u);
    // Only a creation names a created worktree; the lists read after a removal leave it empty.
    EXPECT_FALSE(removed.refreshed->created.has_value());
    EXPECT_FALSE(std::filesystem::exists(parent / "second"));
}

TEST(GitClientWorkspace, AWorktreeWhoseReadBackFailsIsStillCreated) {
    BrokenReadGit git;
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    test::TempDir parent("corvane-worktree-parent");
    GitClient::Options options = helperOptions();
    options.gitExecutable = git.path();
    auto client = openClient(repo, options);
    // The client is opened while reads still work. The failure is set to begin after the worktree
    // command, so the creation itself succeeds and only the reading back fails.
    git.breakAfter("worktree");
    const WorktreeCreationResult created = test::await(
        client->createWorktree({(parent / "second").string(), std::nullopt, "b", false}));
    // The failed read is reported as a value beside the result, not thrown: the caller must learn
    // that the worktree exists.
    EXPECT_FALSE(created.refreshed.has_value());
    EXPECT_EQ(created.refreshError, "fatal: the status read is broken for this test");
    EXPECT_TRUE(std::filesystem::exists(parent / "second/a.txt"));
}

TEST(GitClientWorkspace, RemotesAreEditedStepByStep) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    auto client = openClient(repo);

    AfterMutation<RemoteMutationResult> result = test::await(client->createRemote(
        {"origin", "https://example.invalid/a.git", "https://example.invalid/push.git"}));
    ASSERT_TRUE(result.isComplete());
    ASSERT_EQ(result.refreshed->remotes.size(), 1u);
    // A copy, because result is assigned again below while this record is still needed.
    bindings::RemoteInfo shown = result.refreshed->remotes.front();
    EXPECT_EQ(shown.pushUrl, "https://example.invalid/push.git");

    // Nothing changed: only the lists are read again.
    result =
        test::await(client->updateRemote(shown, shown.displayName, shown.fetchUrl, shown.pushUrl));
    EXPECT_EQ(result.refreshed->remotes.front(), shown);

    // A rename and a new fetch URL; no push URL clears the separate one.
    result = test::await(
        client->updateRemote(shown, "upstream", "https://example.invalid/b.git", std::nullopt));
    ASSERT_TRUE(result.isComplete());
    ASSERT_EQ(result.refreshed->remotes.size(), 1u);
    shown = result.refreshed->remotes.front();
    EXPECT_EQ(shown.displayName, "upstream");
    EXPECT_EQ(shown.fetchUrl, "https://example.invalid/b.git");
    // Without a separate push URL the fetch URL is shown in its place, so equality alone does not
    // prove that the setting is gone.
    EXPECT_EQ(shown.pushUrl, shown.fetchUrl);
    // git config exits with 1 for a key that is not set, which shows that the push URL was removed
    // and not overwritten with the fetch URL.
    EXPECT_EQ(repo.git_result({"config", "remote.upstream.pushurl"}).exit_code, 1);

    // A remote that changed since it was shown is refused.
    bindings::RemoteInfo stale = shown;
    // Only the fetch URL differs and the name still matches, so the refusal must come from
    // comparing more than the name.
    stale.fetchUrl = "https://example.invalid/old.git";
    EXPECT_THROW(test::await(client->deleteRemote(stale)), bindings::GitError);
    result = test::await(client->deleteRemote(shown));
    EXPECT_TRUE(result.refreshed->remotes.empty());
}

TEST(GitClientWorkspace, SubmodulesAreListedAndEditedOnlyForTheirRepository) {
    test::TempRepo library;
    library.commit_file("lib.txt", "lib\n", "library");
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    // Git does not clone submodules from local paths by default, so the file protocol is allowed
    // for this one command.
    repo.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add",
              library.path().string(), "lib"});
    repo.git({"commit", "--quiet", "-m", "add lib"});
    auto client = openClient(repo);
    // The repository is identified by the text of its canonical path: below, the same call is
    // refused for "/elsewhere" and accepted for this root.
    const std::string root = canonicalText(repo.path());

    const std::vector<bindings::SubmoduleInfo> listed = test::await(client->submodules());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().displayPath, "lib");

    // A page built for another repository touches nothing here.
    EXPECT_THROW(test::await(client->syncSubmodule(listed.front(), false, "/elsewhere")),
                 TaskCancelled);
    const AfterMutation<SubmoduleMutationResult> synced =
        test::await(client->syncSubmodule(listed.front(), false, root));
    ASSERT_TRUE(synced.isComplete());
    EXPECT_EQ(synced.refreshed->submodules.size(), 1u);

    const bindings::SubmoduleDetails details = test::await(client->submoduleDetails(
        listed.front(), bindings::SubmoduleComparisonScope::headToIndex, 10, root));
    EXPECT_EQ(details.path, listed.front().path);

    // A token cancelled before the call makes even a plain listing end in TaskCancelled instead of
    // a result.
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(test::await(client->submodules(cancelled)), TaskCancelled);
}

TEST(GitClientWorkspace, ASubmoduleIsAddedUnderASyncOperationId) {
    test::TempRepo library;
    library.commit_file("lib.txt", "lib\n", "library");
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    auto client = openClient(repo);
    const std::string root = canonicalText(repo.path());

    // The id must be obtained first, because addSubmodule takes it as the name of the operation it
    // runs under. An id begun as a fetch is accepted for this.
    const std::uint64_t id = test::await(client->beginSync(bindings::SyncOperationKind::fetch));
    const AfterMutation<SubmoduleMutationResult> added = test::await(
        client->addSubmodule(id, {library.path().string(), bytes("lib"), std::nullopt}, root));
    ASSERT_TRUE(added.isComplete()) << added.refreshFailure.toStdString();
    ASSERT_EQ(added.refreshed->submodules.size(), 1u);
    // The file shows that the submodule was checked out and not only registered.
    EXPECT_TRUE(std::filesystem::exists(repo / "lib/lib.txt"));

    // Cancelled before it starts: the core is told by id and nothing is added.
    const std::uint64_t second = test::await(client->beginSync(bindings::SyncOperationKind::fetch));
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(
        test::await(client->addSubmodule(
            second, {library.path().string(), bytes("other"), std::nullopt}, root, cancelled)),
        TaskCancelled);
    EXPECT_FALSE(std::filesystem::exists(repo / "other"));
}

}  // namespace
}  // namespace corvane::client
