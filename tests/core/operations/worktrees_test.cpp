/*
 * Creates and removes linked worktrees through a session and compares the results with git's own
 * worktree listing. Creation is tried in each mode and with options that must be refused. Removal
 * takes a path together with the head id the caller last saw, and refuses when either no longer
 * matches. The refusals are checked by their exact errors where the text is fixed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/session_support.h"
#include "repository/repository.h"
#include "repository/worktree.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using test::open_session;
using test::TempDir;
using test::TempRepo;

// HEAD stays on main and topic points at the same commit, so topic is free to be checked out
// elsewhere and every worktree made from this repository starts at repo.head().
TempRepo with_topic() {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.create_branch("topic");
    return repo;
}

// The porcelain form gives each worktree a line of "worktree " and its path, which the tests
// search for whole, line end included.
std::string listed(const TempRepo& repo) {
    return repo.git({"worktree", "list", "--porcelain"});
}

TEST(Worktrees, CreateEachModeAsGitListsIt) {
    TempRepo repo = with_topic();
    TempDir place("corvane-worktrees");
    auto session = open_session(repo.path());
    // Git lists resolved paths. If the temporary folder were reached through a symbolic link, the
    // unresolved path would not match the listing.
    const std::string canonical = std::filesystem::canonical(place.path()).string();

    struct Row {
        const char* name;
        worktree::WorktreeCreateOptions options;
        std::optional<std::string> branch;
        bool detached;
    };
    // The braces give the path, the revision to check out, the new branch, detach and track, in
    // that order. The rows share one repository, so each adds a worktree beside the earlier ones.
    const std::vector<Row> rows = {
        {"new branch",
         {canonical + "/new", std::nullopt, "feature", false, false},
         "feature",
         false},
        {"existing branch",
         {canonical + "/existing", "refs/heads/topic", {}, false, false},
         "topic",
         false},
        {"detached", {canonical + "/detached", "HEAD", {}, true, false}, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto created = session->create_worktree(row.options);
        ASSERT_TRUE(created) << created.error();
        EXPECT_EQ(created->path, row.options.path);
        // A branch is reported by its short name even when asked for in full: refs/heads/topic
        // comes back as topic. A detached worktree has none.
        EXPECT_EQ(created->branch, row.branch);
        EXPECT_EQ(created->is_detached, row.detached);
        EXPECT_EQ(created->head_oid, repo.head());
        EXPECT_NE(listed(repo).find("worktree " + row.options.path + "\n"), std::string::npos);
    }
    // topic is now checked out in a worktree, so it cannot be checked out again.
    auto again = session->create_worktree({canonical + "/again", "topic", {}, false, false});
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message().find("is checked out in worktree"), std::string::npos);
}

TEST(Worktrees, CreateRefusalsComeBeforeGitRuns) {
    TempRepo repo = with_topic();
    auto session = open_session(repo.path());
    const std::string before = listed(repo);
    struct Row {
        const char* name;
        worktree::WorktreeCreateOptions options;
        GitCoreError error;
    };
    // Apart from the two path rows, each row uses an acceptable absolute path, so the refusal can
    // only come from the branch options.
    const std::vector<Row> rows = {
        {"relative path",
         {"rel/path", "topic", {}, false, false},
         GitCoreError::InvalidPath{
             "The worktree path 'rel/path' is relative; choose an absolute folder"}},
        {"blank path", {" ", "topic", {}, false, false}, GitCoreError::InvalidPath{}},
        {"detach with branch",
         {"/tmp/x", std::nullopt, "b", true, false},
         GitCoreError::InvalidRefs{"a detached worktree cannot create a branch"}},
        {"nothing to check out",
         {"/tmp/x", std::nullopt, std::nullopt, false, false},
         GitCoreError::InvalidRefs{"select an existing local branch"}},
        {"track without branch",
         {"/tmp/x", "topic", std::nullopt, false, true},
         GitCoreError::InvalidRefs{
             "tracking requires a new branch and a remote-tracking start point"}},
        {"gone branch",
         {"/tmp/x", "refs/heads/gone", std::nullopt, false, false},
         GitCoreError::InvalidRefs{"invalid revision refs/heads/gone"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(session->create_worktree(row.options).error(), row.error);
    }
    // An unchanged listing shows that no row registered a worktree before it was refused.
    EXPECT_EQ(listed(repo), before);
}

TEST(Worktrees, RemoveGuardsAndRawPaths) {
    TempRepo repo = with_topic();
    TempDir place("corvane-worktrees");
    const std::string base = std::filesystem::canonical(place.path()).string();
    // A lone E9 byte is not valid UTF-8, so this path survives only if its bytes are passed on
    // unchanged.
    const std::string raw = base + "/caf\xe9";
    const std::string locked = base + "/locked";
    // Detached, because main is already checked out in the repository itself and git refuses the
    // same branch twice.
    repo.git({"worktree", "add", "--quiet", "--detach", raw});
    repo.git({"worktree", "add", "--quiet", "--detach", locked});
    repo.git({"worktree", "lock", locked});
    const std::string head = repo.head();
    auto session = open_session(repo.path());

    // Refused even with the last argument true and the right head id.
    EXPECT_EQ(session->remove_worktree(repo.path().string(), head, true).error(),
              GitCoreError::InvalidOperation{"the current worktree cannot remove itself"});
    EXPECT_EQ(session->remove_worktree(locked, head, false).error(),
              GitCoreError::InvalidOperation{"unlock the selected worktree before removing it"});
    // The same commit in other letters: the id is compared as text, so it counts as a changed
    // worktree.
    std::string upper = head;
    for (char& c : upper) {
        // toupper is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast to unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(session->remove_worktree(raw, upper, false).error(),
              GitCoreError::InvalidRefs{"the selected worktree changed; refresh and try again"});
    EXPECT_EQ(
        session->remove_worktree(base + "/none", head, false).error(),
        GitCoreError::InvalidRefs{"the selected worktree no longer exists; refresh and try again"});

    // By its whole entry: the listing's object ids are hex, and "caf" is hex too.
    const std::string entry = "worktree " + raw + "\n";
    ASSERT_NE(listed(repo).find(entry), std::string::npos);
    // The path refused above goes through once the id is spelled as git gives it. Both the folder
    // and git's record of it must then be gone.
    ASSERT_TRUE(session->remove_worktree(raw, head, false));
    EXPECT_FALSE(std::filesystem::exists(raw));
    EXPECT_EQ(listed(repo).find(entry), std::string::npos);
}

}  // namespace
}  // namespace corvane::core::repository
