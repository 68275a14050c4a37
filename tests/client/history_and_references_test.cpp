/*
 * Checks the client's history, conflict, external tool, branch, tag and stash calls against real
 * repositories. A typical step awaits one mutation, looks at the state read back with it, and then
 * asks git or the file system whether the change happened. Steps within a test build on each
 * other, so their order matters. The last test makes the status read after a mutation fail and
 * expects the change itself to stand, with the failure reported beside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "client_fixture.h"

namespace corvane::client {
namespace {

using namespace testing;

bool hasBranch(const std::vector<bindings::BranchInfo>& branches, const std::string& name) {
    return std::any_of(branches.begin(), branches.end(), [&](const bindings::BranchInfo& branch) {
        return branch.displayName == name;
    });
}

// The range goes to git log unchanged: "-1" gives the newest commit alone, and base + "..HEAD"
// gives those after base. Subjects come newest first, each ended by a newline.
std::string subjects(const test::TempRepo& repo, const std::string& range) {
    return repo.git({"log", "--format=%s", range});
}

TEST(GitClientHistory, RewritesHistoryAndReadsItBack) {
    test::TempRepo repo;
    const std::string base = repo.commit_file("a.txt", "a\n", "base");
    repo.create_branch("feature");
    repo.checkout("feature");
    const std::string picked = repo.commit_file("b.txt", "b\n", "feature one");
    repo.checkout("main");
    // With this commit main and feature each have one commit of their own after base. That
    // divergence is what later makes the merge a true one.
    const std::string mainOne = repo.commit_file("c.txt", "c\n", "main one");
    auto client = openClient(repo);

    AfterMutation<OperationMutationResult> result =
        test::await(client->cherryPick({picked, std::nullopt}));
    ASSERT_TRUE(result.isComplete());
    EXPECT_EQ(subjects(repo, "-1"), "feature one\n");
    EXPECT_TRUE(hasBranch(result.refreshed->branches, "feature"));
    EXPECT_EQ(result.refreshed->snapshot.headOid, repo.head());

    // HEAD is the commit just cherry-picked, so reverting it removes b.txt from the working tree
    // again.
    result = test::await(client->revert({repo.head(), std::nullopt}));
    ASSERT_TRUE(result.isComplete());
    EXPECT_FALSE(std::filesystem::exists(repo / "b.txt"));

    // A reset carries the HEAD the user saw: a stale one is refused and nothing moves.
    const std::string before = repo.head();
    // HEAD is now two commits past mainOne, the pick and its revert, so passing mainOne as the
    // expected HEAD is the stale case.
    EXPECT_THROW(test::await(client->reset(base, bindings::ResetMode::hard, mainOne, "main")),
                 bindings::GitError);
    EXPECT_EQ(repo.head(), before);
    // The same kind of reset with the current HEAD as the expected one goes through and drops both
    // commits from main.
    result = test::await(client->reset(mainOne, bindings::ResetMode::hard, before, "main"));
    ASSERT_TRUE(result.isComplete());
    EXPECT_EQ(repo.head(), mainOne);

    result = test::await(client->mergeIntoHead(bytes("feature")));
    ASSERT_TRUE(result.isComplete());
    // The line lists the commit and its parents. A merge has two parents, so there are three ids
    // of 40 digits, each followed by a space or the newline: 3 * 41 = 123 characters. A
    // fast-forward would give only 82.
    EXPECT_EQ(repo.git({"rev-list", "--parents", "-1", "HEAD"}).size(), 3 * 41);

    const OperationMutationResult reread = test::await(client->stateAndBranches());
    EXPECT_EQ(reread.snapshot.headOid, repo.head());
    EXPECT_FALSE(reread.operationState.has_value());
}

TEST(GitClientHistory, InteractiveRebasePassesOnlyARewordsMessage) {
    test::TempRepo repo;
    const std::string base = repo.commit_file("a.txt", "a\n", "base");
    const std::string one = repo.commit_file("one.txt", "1\n", "one");
    const std::string two = repo.commit_file("two.txt", "2\n", "two");
    const std::string three = repo.commit_file("three.txt", "3\n", "three");
    auto client = openClient(repo);
    using Action = bindings::InteractiveRebaseAction;
    // The steps run oldest first and cover each commit after base. The pick and the drop carry a
    // message as well, so passing it on by mistake would show in the subjects.
    const AfterMutation<OperationMutationResult> result =
        test::await(client->startInteractiveRebase(
            base, {{one, "o", "one", false, Action::pick, "ignored for a pick"},
                   {two, "t", "two", false, Action::reword, "two, reworded"},
                   {three, "h", "three", false, Action::drop, "ignored for a drop"}}));
    ASSERT_TRUE(result.isComplete());
    EXPECT_FALSE(result.refreshed->operationState.has_value());
    // Newest first: the reworded commit, then "one" with its subject kept. The dropped commit has
    // neither a subject here nor a file below.
    EXPECT_EQ(subjects(repo, base + "..HEAD"), "two, reworded\none\n");
    EXPECT_FALSE(std::filesystem::exists(repo / "three.txt"));
}

TEST(GitClientHistory, ConflictsAreReadResolvedAndContinued) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    // Leaves a merge stopped on one conflicted file, which the assertions below confirm before the
    // conflict is used.
    repo.make_conflict("c.txt");
    auto client = openClient(repo);

    OperationMutationResult state = test::await(client->stateAndBranches());
    ASSERT_TRUE(state.operationState.has_value());
    ASSERT_EQ(state.operationState->kind, bindings::OperationKind::merge);
    ASSERT_EQ(state.operationState->conflicts.size(), 1u);
    const bindings::ConflictFile file = state.operationState->conflicts.front();

    const bindings::ConflictDocument document =
        test::await(client->conflictDocument(file, bindings::OperationKind::merge));
    EXPECT_EQ(document.path, file.path);

    // A guard that names another operation is refused by the core, and nothing is read back.
    EXPECT_THROW(test::await(client->abortOperation(bindings::OperationKind::rebase)),
                 bindings::GitError);
    // The hash read with the document is handed back here, so the resolution refers to the working
    // file as it was read.
    AfterMutation<OperationMutationResult> result = test::await(
        client->resolveConflict(file, bindings::OperationKind::merge,
                                bindings::ConflictResolution::theirs, document.workingFileHash));
    ASSERT_TRUE(result.isComplete());
    // Resolving the last conflict does not end the merge: an operation state is still there with
    // an empty conflict list, and it goes away only after continueOperation.
    EXPECT_TRUE(result.refreshed->operationState->conflicts.empty());
    EXPECT_EQ(repo.read("c.txt"), "theirs\n");
    result = test::await(client->continueOperation(bindings::OperationKind::merge));
    ASSERT_TRUE(result.isComplete());
    EXPECT_FALSE(result.refreshed->operationState.has_value());
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

TEST(GitClientHistory, AnExternalToolRunsOffTheQueueAndTheStateIsReadWhenItExits) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    auto client = openClient(repo);
    ExternalToolLaunchRequest request;
    request.executable = "/bin/sh";
    // The shell takes the first argument after the script as $0, so the path put in place of
    // {file} is the file that the line is appended to.
    request.arguments = {"-c", "printf 'edited\\n' >> \"$0\"", "{file}"};
    request.path = bytes("a.txt");
    const AfterMutation<OperationMutationResult> result =
        test::await(client->launchExternalTool(request));
    ASSERT_TRUE(result.isComplete());
    EXPECT_EQ(repo.read("a.txt"), "a\nedited\n");
    // The tool's edit appears in this snapshot, so the status was read after the tool had exited
    // and not at launch.
    ASSERT_EQ(result.refreshed->snapshot.files.size(), 1u);
    EXPECT_EQ(result.refreshed->snapshot.files.front().displayPath, "a.txt");
}

TEST(GitClientHistory, ARunningExternalToolLeavesTheQueueAndReadsFree) {
    test::TempRepo repo;
    const std::string head = repo.commit_file("a.txt", "a\n", "base");
    test::TempDir gate("corvane-tool-gate");
    auto client = openClient(repo);
    ExternalToolLaunchRequest request;
    request.executable = "/bin/sh";
    // The script creates "running" to show that it has started, then polls until "open" exists.
    // The test thus decides when the tool ends.
    request.arguments = {"-c",
                         ": > '" + (gate / "running").string() + "'; while [ ! -e '" +
                             (gate / "open").string() + "' ]; do sleep 0.02; done",
                         "{file}"};
    request.path = bytes("a.txt");
    // Started without being awaited: the tool exits only once the test writes the gate file
    // further down, so awaiting it here would never finish.
    auto launching = start(client->launchExternalTool(request));
    ASSERT_TRUE(test::waitFor([&] { return std::filesystem::exists(gate / "running"); }));
    // The serial queue and the workers answer while the tool waits for its user.
    EXPECT_EQ(test::await(client->commitDetail(head)).oid, head);
    EXPECT_TRUE(test::await(client->refresh()).snapshot.files.empty());
    // Both reads have answered by now while the tool still runs, so neither had to wait for it.
    EXPECT_FALSE(launching->done);
    test::write_file(gate / "open", "");
    ASSERT_TRUE(finishes(launching));
    // The streamed text is evaluated only if the assertion fails, which is when there is an error
    // to describe.
    ASSERT_TRUE(launching->value.has_value())
        << userFacingErrorMessage(launching->error).toStdString();
    EXPECT_TRUE(launching->value->isComplete());
}

TEST(GitClientReferences, BranchesTagsAndStashes) {
    test::TempRepo repo;
    const std::string base = repo.commit_file("a.txt", "a\n", "base");
    auto client = openClient(repo);

    AfterMutation<BranchMutationResult> branch =
        test::await(client->createBranch("topic", std::nullopt, true, false));
    ASSERT_TRUE(branch.isComplete());
    EXPECT_EQ(branch.refreshed->snapshot.branchName, "topic");
    branch = test::await(client->renameBranch(bytes("topic"), "renamed"));
    EXPECT_TRUE(hasBranch(branch.refreshed->branches, "renamed"));
    // Git refuses to delete the branch that is checked out, so main has to be current before
    // "renamed" can go.
    branch = test::await(client->switchBranch(bytes("main"), false));
    EXPECT_EQ(branch.refreshed->snapshot.branchName, "main");
    branch = test::await(client->deleteBranch(bytes("renamed"), false));
    EXPECT_FALSE(hasBranch(branch.refreshed->branches, "renamed"));
    // A missing branch is an error, unlike a tag that is already gone, which is accepted further
    // down.
    EXPECT_THROW(test::await(client->deleteBranch(bytes("absent"), false)), bindings::GitError);

    AfterMutation<TagMutationResult> tag =
        test::await(client->createTag({"v1", std::nullopt, bindings::TagKind::annotated, "first"}));
    ASSERT_TRUE(tag.isComplete());
    ASSERT_EQ(tag.refreshed->tags.size(), 1u);
    // Kept as the caller's older view of the tag. An annotated tag's ref names a tag object, while
    // the forced tag below names the commit directly, so the ids differ although both lead to
    // base.
    const bindings::TagInfo v1 = tag.refreshed->tags.front();
    EXPECT_EQ(v1.displayName, "v1");
    // A tag moved since the caller read it is refused with the caller's object id.
    repo.git({"tag", "-f", "v1", base});
    EXPECT_THROW(awaitDone(client->deleteLocalTag(v1)), bindings::GitError);
    // Reading the tags again yields the current object id, and with that the deletion is accepted.
    const TagMutationResult tags = test::await(client->tagState());
    ASSERT_EQ(tags.tags.size(), 1u);
    awaitDone(client->deleteLocalTag(tags.tags.front()));
    EXPECT_EQ(repo.git({"tag"}), "");
    // Already gone: nothing to do. Cancelled from the start while the tag exists: it stays.
    awaitDone(client->deleteLocalTag(tags.tags.front()));
    repo.git({"tag", "v2"});
    const bindings::TagInfo v2 = test::await(client->tagState()).tags.front();
    // Cancelled before the call is made, so the expected error is TaskCancelled and not a GitError
    // from the core.
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(awaitDone(client->deleteLocalTag(v2, cancelled)), TaskCancelled);
    EXPECT_EQ(repo.git({"tag"}), "v2\n");

    repo.write("a.txt", "changed\n");
    AfterMutation<StashMutationResult> stash =
        test::await(client->createStash({bindings::StashCreateMode::all, false, "saved"}));
    ASSERT_TRUE(stash.isComplete());
    ASSERT_EQ(stash.refreshed->stashes.size(), 1u);
    EXPECT_TRUE(stash.refreshed->snapshot.files.empty());
    const bindings::StashEntry saved = stash.refreshed->stashes.front();
    // Applying restores the change but keeps the entry in the list, so the same saved entry can
    // still be dropped afterwards.
    stash = test::await(client->applyStash(saved));
    EXPECT_EQ(repo.read("a.txt"), "changed\n");
    repo.git({"checkout", "--", "a.txt"});
    stash = test::await(client->dropStash(saved));
    EXPECT_TRUE(stash.refreshed->stashes.empty());
    // A stash dropped elsewhere is refused; nothing is read back.
    EXPECT_THROW(test::await(client->popStash(saved)), bindings::GitError);
}

// Partial successes: git made the change, and only the read after it failed.
TEST(GitClientMutations, AChangeWhoseReadBackFailsIsReportedAsDone) {
    BrokenReadGit git;
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.create_branch("feature");
    repo.checkout("feature");
    const std::string picked = repo.commit_file("b.txt", "b\n", "feature one");
    repo.checkout("main");
    GitClient::Options options = helperOptions();
    options.gitExecutable = git.path();
    auto client = openClient(repo, options);

    // The command names the git subcommand after which reads break, mutate returns the refresh
    // failure the client reported, and check asks the repository directly whether the change was
    // made.
    struct Case {
        const char* command;
        std::function<QString()> mutate;
        std::function<void()> check;
    };
    // The cases share one repository and run in this order. The revert undoes the commit left at
    // HEAD by the cherry-pick, which is why its subject quotes "feature one".
    const std::vector<Case> cases{
        {"cherry-pick",
         [&] {
             return test::await(client->cherryPick({picked, std::nullopt})).refreshFailure;
         },
         [&] { EXPECT_EQ(subjects(repo, "-1"), "feature one\n"); }},
        {"revert",
         [&] {
             return test::await(client->revert({repo.head(), std::nullopt})).refreshFailure;
         },
         [&] { EXPECT_EQ(subjects(repo, "-1"), "Revert \"feature one\"\n"); }},
        {"tag",
         [&] {
             return test::await(client->createTag({"v1", std::nullopt,
                                                   bindings::TagKind::lightweight, std::nullopt}))
                 .refreshFailure;
         },
         [&] { EXPECT_EQ(repo.git({"tag"}), "v1\n"); }},
        // The push itself: the stashes are listed before it.
        {"push",
         [&] {
             // Git makes no stash entry when there is nothing to save, so a change has to exist
             // first.
             repo.write("a.txt", "changed\n");
             return test::await(client->createStash({bindings::StashCreateMode::all, false, "s"}))
                 .refreshFailure;
         },
         [&] {
             EXPECT_EQ(repo.git({"stash", "list", "--format=%s"}), "On main: s\n");
         }},
        {"commit",
         [&] {
             repo.write("c.txt", "c\n");
             repo.git({"add", "c.txt"});
             // The id returned here has to be passed to the commit call that follows.
             const std::uint64_t id = test::await(client->beginCommit());
             const CommitResult result =
                 test::await(client->commitWithProgress(id, {"committed", false, false, false}));
             // Searching backwards from position 0 can match only at the start, so this is a
             // prefix test and an abbreviated id passes as well.
             EXPECT_EQ(repo.head().rfind(result.oid, 0), 0u) << result.oid;
             // With the read broken there is no snapshot to return; the commit id and the failure
             // text are what the caller gets.
             EXPECT_FALSE(result.snapshot.has_value());
             return result.refreshFailure;
         },
         [&] { EXPECT_EQ(subjects(repo, "-1"), "committed\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Reads break only for the span of one case. The client was opened before this, and the
        // repair at the end gives the next case a working git.
        git.breakAfter(c.command);
        const QString failure = c.mutate();
        // Git's own message reaches the caller unchanged, and mutate returning at all shows that
        // the failed read was not thrown as an error.
        EXPECT_EQ(failure, "fatal: the status read is broken for this test");
        c.check();
        git.repair();
    }
}

}  // namespace
}  // namespace corvane::client
