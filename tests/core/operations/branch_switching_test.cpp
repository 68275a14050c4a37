/*
 * Checks how a session switches branches while the working tree has changes, and that a failed
 * switch loses none of them. Each test starts from two_branches(), edits files on main and then
 * switches to topic by one of three ways: stash and reapply, stash and leave stashed, or a plain
 * switch with a flag for discarding. An edit to a.txt carries over without conflict because both
 * branches hold the same content, while an edit to shared.txt collides with topic's commit. The
 * outcome is read back through git and the files, not from the session.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using test::open_session;
using test::TempRepo;

// main and topic share a.txt; topic changes shared.txt.
TempRepo two_branches() {
    TempRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("shared.txt", "base\n");
    repo.commit_all("base");
    repo.create_branch("topic");
    repo.checkout("topic");
    repo.commit_file("shared.txt", "topic\n", "topic change");
    // The tests rely on main being checked out here, since they all switch towards topic.
    repo.checkout("main");
    return repo;
}

// The newline of git's output is kept, so callers compare with "topic\n".
std::string current_branch(const TempRepo& repo) {
    return repo.git({"symbolic-ref", "--short", "HEAD"});
}

// Gives one line per stash entry, and an empty string when there is none.
std::string stash_subjects(const TempRepo& repo) {
    return repo.git({"stash", "list", "--format=%gs"});
}

TEST(BranchSwitching, AutoStashCarriesLocalAndUntrackedChanges) {
    TempRepo repo = two_branches();
    repo.write("a.txt", "edited\n");
    repo.write("notes/new.txt", "untracked\n");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session->auto_stash_switch_and_reapply("topic"));
    EXPECT_EQ(current_branch(repo), "topic\n");
    EXPECT_EQ(repo.read("a.txt"), "edited\n");
    EXPECT_EQ(repo.read("notes/new.txt"), "untracked\n");
    EXPECT_EQ(repo.read("shared.txt"), "topic\n");
    // After a reapply that worked, the stash entry is gone; a leftover one would hold the same
    // changes a second time.
    EXPECT_EQ(stash_subjects(repo), "");
}

TEST(BranchSwitching, ReapplyConflictKeepsTheStash) {
    TempRepo repo = two_branches();
    repo.write("shared.txt", "mine\n");
    auto session = open_session(repo.path());
    auto switched = session->auto_stash_switch_and_reapply("topic");
    ASSERT_FALSE(switched);
    EXPECT_TRUE(switched.error().is<GitCoreError::CommandFailed>()) << switched.error();
    // The failed reapply does not undo the switch: the error is returned with topic already
    // checked out.
    EXPECT_EQ(current_branch(repo), "topic\n");
    EXPECT_EQ(stash_subjects(repo), "On main: Corvane auto-stash before switching to topic\n");
    // The error says where the changes that did not apply are kept.
    const std::string kept = "stash@{0} (" + repo.rev_parse("stash@{0}") + ")";
    // The error gives the object ID next to stash@{0} because that position shifts when another
    // stash is pushed, while the ID stays the same.
    EXPECT_NE(switched.error().message().find(kept), std::string::npos) << switched.error();
    EXPECT_EQ(repo.git({"show", "stash@{0}:shared.txt"}), "mine\n");
    // The working file holds the conflict markers, so the stash is where the plain "mine" version
    // remains.
    EXPECT_NE(repo.read("shared.txt").find("<<<<<<<"), std::string::npos);
}

TEST(BranchSwitching, StashAndSwitchLeavesTheChangesStashed) {
    TempRepo repo = two_branches();
    repo.write("a.txt", "edited\n");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session->stash_and_switch_branch("topic"));
    EXPECT_EQ(current_branch(repo), "topic\n");
    EXPECT_EQ(repo.read("a.txt"), "a\n");
    EXPECT_EQ(repo.git({"show", "stash@{0}:a.txt"}), "edited\n");
}

TEST(BranchSwitching, FailuresLoseNothing) {
    TempRepo repo = two_branches();
    auto session = open_session(repo.path());
    // On a clean tree this call is an error and not a plain switch, so the branch must still be
    // main.
    EXPECT_EQ(session->stash_and_switch_branch("topic").error(), GitCoreError::NothingToStash{});
    EXPECT_EQ(current_branch(repo), "main\n");

    // A branch that does not exist: nothing is stashed, the changes stay where they are.
    repo.write("a.txt", "edited\n");
    repo.write("new.txt", "untracked\n");
    // Both calls run, in this order, before the loop body starts, so the checks see the repository
    // after the two failures together.
    for (const auto& missing : {session->auto_stash_switch_and_reapply("nowhere"),
                                session->stash_and_switch_branch("nowhere")}) {
        ASSERT_FALSE(missing);
        EXPECT_TRUE(missing.error().is<GitCoreError::InvalidRefs>()) << missing.error();
        EXPECT_EQ(current_branch(repo), "main\n");
        EXPECT_EQ(stash_subjects(repo), "");
        EXPECT_EQ(repo.read("a.txt"), "edited\n");
        EXPECT_EQ(repo.read("new.txt"), "untracked\n");
    }
    repo.remove("new.txt");

    // A plain switch over conflicting changes is refused by git and changes nothing.
    repo.write("shared.txt", "mine\n");
    auto refused = session->switch_branch("topic", false);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("overwritten"), std::string::npos) << refused.error();
    EXPECT_EQ(repo.read("shared.txt"), "mine\n");
    EXPECT_EQ(repo.read("a.txt"), "edited\n");
    // With true the same switch goes through and topic's content replaces "mine" in the working
    // file.
    ASSERT_TRUE(session->switch_branch("topic", true));
    EXPECT_EQ(repo.read("shared.txt"), "topic\n");
}

TEST(BranchSwitching, ASwitchGitRefusesPutsTheStashedChangesBack) {
    for (const bool reapply : {true, false}) {
        SCOPED_TRACE(reapply ? "stash, switch and reapply" : "stash and switch");
        TempRepo repo = two_branches();
        // topic is checked out in another worktree, so git refuses to switch to it here.
        test::TempDir elsewhere;
        repo.git({"worktree", "add", (elsewhere.path() / "topic").string(), "topic"});
        // The index and the working file get different contents, so restoring the file alone would
        // not be enough: "staged" must return to the index and "edited" to the file.
        repo.write("a.txt", "staged\n");
        repo.git({"add", "a.txt"});
        repo.write("a.txt", "edited\n");
        repo.write("new.txt", "untracked\n");
        auto session = open_session(repo.path());
        auto switched = reapply ? session->auto_stash_switch_and_reapply("topic")
                                : session->stash_and_switch_branch("topic");
        ASSERT_FALSE(switched);
        EXPECT_NE(switched.error().message().find("already checked out"), std::string::npos)
            << switched.error();
        EXPECT_EQ(current_branch(repo), "main\n");
        // A path after a bare colon names the index version of the file.
        EXPECT_EQ(repo.git({"show", ":a.txt"}), "staged\n");
        EXPECT_EQ(repo.read("a.txt"), "edited\n");
        EXPECT_EQ(repo.read("new.txt"), "untracked\n");
        EXPECT_EQ(stash_subjects(repo), "");
    }
}

}  // namespace
}  // namespace corvane::core::repository
