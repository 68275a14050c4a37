/*
 * Checks listing, creating, renaming and deleting branches through a session, along with the
 * worktree list and the history paging that branch changes affect. Most tests start from
 * ClonedRepository, whose main branch tracks a bare origin, prepare a state with git directly,
 * then open a session and act through it. Results are verified with git commands or the session's
 * own lists. Refusals are compared by error type, and often by the exact message, since callers
 * can tell a rule of the session from a failed git command that way.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/session_support.h"
#include "git/command.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using test::open_session;
using test::TempRepo;

// Returns an empty string when git finds no upstream, which is also how the table of start points
// writes "none". On success git prints one line, and the last character cut off is its newline.
std::string upstream_of(const TempRepo& repo, const std::string& branch) {
    const auto result = repo.git_result({"rev-parse", "--abbrev-ref", branch + "@{upstream}"});
    return result.exit_code == 0 ? result.out.substr(0, result.out.size() - 1) : "";
}

// A clone of a bare origin whose main branch has one commit.
struct ClonedRepository {
    // The order of these members matters: work is cloned from origin in the constructor, so origin
    // must be declared, and thus built, first.
    TempRepo origin{TempRepo::Options{.bare = true}};
    TempRepo work;
    std::string base;

    ClonedRepository() : work(seed(origin)) { base = work.head(); }

    // An empty origin has no branch to clone, so a first clone makes the commit and pushes it. The
    // second clone then gets origin/main and an upstream for main from git itself.
    static TempRepo seed(const TempRepo& origin) {
        TempRepo seeded = TempRepo::clone(origin.path().string());
        seeded.commit_file("a.txt", "a\n", "base");
        // Naming the target in full creates main on the origin whatever the first clone's own
        // branch is called.
        seeded.git({"push", "--quiet", "origin", "HEAD:refs/heads/main"});
        return TempRepo::clone(origin.path().string());
    }
};

TEST(LocalBranches, ImmuneToColumnAndColourSettings) {
    ClonedRepository fixture;
    TempRepo& work = fixture.work;
    work.git({"config", "column.ui", "always"});
    work.git({"config", "color.ui", "always"});
    work.git({"config", "color.branch", "always"});
    work.git({"branch", "beta"});
    work.git({"branch", "Alpha"});
    work.git({"switch", "--quiet", "--create", "topic"});
    work.commit_file("t.txt", "t\n", "topic");
    // Merged is judged against HEAD, so the test returns to main; from topic, the topic branch
    // would count as merged too.
    work.git({"switch", "--quiet", "main"});

    auto session = open_session(work.path());
    auto branches = session->local_branches();
    ASSERT_TRUE(branches.has_value()) << branches.error();
    ASSERT_EQ(branches->size(), 4u);
    // main leads the list although by name it would come after beta; the other three follow in
    // alphabetical order.
    EXPECT_EQ((*branches)[0].name, "main");
    EXPECT_EQ((*branches)[1].name, "Alpha");
    EXPECT_EQ((*branches)[2].name, "beta");
    EXPECT_EQ((*branches)[3].name, "topic");
    EXPECT_TRUE((*branches)[0].is_head);
    EXPECT_EQ((*branches)[0].upstream, "origin/main");
    EXPECT_TRUE((*branches)[1].is_merged);
    EXPECT_TRUE((*branches)[2].is_merged);
    EXPECT_FALSE((*branches)[3].is_merged);
}

// A name that is not UTF-8 is listed with its bytes for git and a display text for people, and
// the listed name reaches the branch git has.
TEST(LocalBranches, NameThatIsNotUtf8GoesBackToGitAsItsBytes) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    const std::string odd = "odd-\xff";
    repo.git({"branch", odd});
    auto session = open_session(repo.path());
    auto branches = session->local_branches();
    ASSERT_TRUE(branches.has_value()) << branches.error();
    ASSERT_EQ(branches->size(), 2u);
    const refs::BranchInfo& listed = (*branches)[1];
    EXPECT_EQ(listed.name, odd);
    EXPECT_EQ(listed.full_name, "refs/heads/" + odd);
    EXPECT_EQ(listed.display_name.text(), "odd-\\xFF");
    EXPECT_TRUE(listed.is_merged);

    // The raw name is passed back, not the display text, whose backslash and letters name no
    // branch. No force is needed, as the branch sits on main's commit.
    ASSERT_TRUE(session->delete_branch(listed.name, false));
    EXPECT_EQ(repo.git({"for-each-ref", "--format=%(refname)", "refs/heads"}), "refs/heads/main\n");
}

// Before the first commit HEAD names a branch that has no reference yet, so the right answer is an
// empty list and not a failure.
TEST(LocalBranches, UnbornHeadIsNoError) {
    TempRepo repo;
    auto session = open_session(repo.path());
    auto branches = session->local_branches();
    ASSERT_TRUE(branches.has_value()) << branches.error();
    EXPECT_TRUE(branches->empty());
}

TEST(CreateBranch, StartPoints) {
    // One call of create_branch_with_tracking and its outcome. When error is set the branch must
    // not exist afterwards, and upstream is not looked at.
    struct Row {
        const char* name;
        std::optional<std::string> start;
        bool checkout;
        bool track;
        std::optional<std::string> error;
        std::string upstream;
    };
    // A start point may be left out, be HEAD, or name a remote-tracking branch in short or full
    // form; a local branch or a tag is refused. Tracking needs a remote-tracking start. The
    // "untracked-remote" row matters because git by default sets an upstream for such a start, so
    // declining it has to be passed on.
    const std::vector<Row> rows = {
        {"plain", std::nullopt, false, false, {}, ""},
        {"short-tracking", "origin/main", true, true, {}, "origin/main"},
        {"full-name", "refs/remotes/origin/main", false, true, {}, "origin/main"},
        {"untracked-remote", "origin/main", false, false, {}, ""},
        {"head", "HEAD", false, false, {}, ""},
        {"local-branch", "main", false, false,
         "select an existing, unambiguous configured remote-tracking branch", ""},
        {"tag", "v1", false, false,
         "select an existing, unambiguous configured remote-tracking branch", ""},
        {"no-start-tracking", std::nullopt, false, true, "select a remote-tracking branch to track",
         ""},
        {"head-tracking", "HEAD", false, true,
         "tracking requires a remote-tracking branch, not a commit", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new clone per row keeps the branches and the checkout of one row from affecting the
        // next.
        ClonedRepository fixture;
        fixture.work.git({"tag", "v1"});
        auto session = open_session(fixture.work.path());
        const std::optional<std::string_view> start =
            row.start ? std::optional<std::string_view>(*row.start) : std::nullopt;
        auto created =
            session->create_branch_with_tracking(row.name, start, row.checkout, row.track);
        if (row.error) {
            ASSERT_FALSE(created.has_value());
            EXPECT_EQ(created.error(), GitCoreError::InvalidRefs{*row.error});
            // A refusal must leave nothing behind: rev-parse exits with a non-zero code when the
            // reference does not exist.
            EXPECT_NE(fixture.work
                          .git_result({"rev-parse", "--verify", "--quiet",
                                       std::string("refs/heads/") + row.name})
                          .exit_code,
                      0);
            continue;
        }
        ASSERT_TRUE(created.has_value()) << created.error();
        EXPECT_EQ(fixture.work.rev_parse(std::string("refs/heads/") + row.name), fixture.base);
        EXPECT_EQ(upstream_of(fixture.work, row.name), row.upstream);
        const std::string current = fixture.work.git({"branch", "--show-current"});
        // Compares two truth values, so a row fails both when a wanted checkout is missing and
        // when an unwanted one took place.
        EXPECT_EQ(current == std::string(row.name) + "\n", row.checkout);
    }
}

TEST(CreateBranch, AbbreviatedObjectIdIsRefused) {
    ClonedRepository fixture;
    auto session = open_session(fixture.work.path());
    // Seven characters of a valid commit ID get the same refusal as a local branch name, although
    // git itself could resolve them.
    auto created =
        session->create_branch_with_tracking("x", fixture.base.substr(0, 7), false, false);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error(),
              GitCoreError::InvalidRefs{
                  "select an existing, unambiguous configured remote-tracking branch"});
}

TEST(CreateBranch, FullObjectIdStartsThere) {
    ClonedRepository fixture;
    // The second commit moves HEAD away from base; without it a branch wrongly started at HEAD
    // would pass the check.
    fixture.work.commit_file("b.txt", "b\n", "second");
    auto session = open_session(fixture.work.path());
    ASSERT_TRUE(session->create_branch_with_tracking("old", fixture.base, false, false));
    EXPECT_EQ(fixture.work.rev_parse("refs/heads/old"), fixture.base);
}

TEST(CreateBranch, PaddedNameFailsBeforeGit) {
    ClonedRepository fixture;
    auto session = open_session(fixture.work.path());
    // One leading space is enough for a refusal; the name is not trimmed to "x".
    auto created = session->create_branch_with_tracking(" x", std::nullopt, false, false);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(
        created.error(),
        GitCoreError::InvalidRefs{"branch name cannot be empty or contain surrounding whitespace"});
}

TEST(Branches, IndexLockRefusesCreateButNotRename) {
    ClonedRepository fixture;
    fixture.work.git({"branch", "old"});
    auto session = open_session(fixture.work.path());
    // Git's index.lock marks the index as being in use. Creation is refused even though no
    // checkout is asked for, while a rename changes references and leaves the index alone.
    test::write_file(fixture.work.path() / ".git" / "index.lock", "");
    auto created = session->create_branch_with_tracking("new", std::nullopt, false, false);
    ASSERT_FALSE(created.has_value());
    EXPECT_TRUE(created.error().is<GitCoreError::IndexLocked>());
    ASSERT_TRUE(session->rename_branch("old", "renamed")) << "rename is refused";
    EXPECT_EQ(fixture.work.rev_parse("refs/heads/renamed"), fixture.base);
}

TEST(DeleteBranch, RefusesCheckedOutBranches) {
    ClonedRepository fixture;
    TempRepo& work = fixture.work;
    const std::string linked = work.path().string() + "-linked";
    work.git({"worktree", "add", "--quiet", "-b", "elsewhere", linked});
    work.git({"branch", "free"});
    work.git({"branch", "unmerged"});
    work.git({"worktree", "add", "--quiet", "--detach", linked + "-detached", "unmerged"});
    auto session = open_session(work.path());

    // Force is set in both refused calls, so it overrides the merge check but not the rule about
    // checked out branches. The message names the worktree that holds the branch.
    auto current = session->delete_branch("main", true);
    ASSERT_FALSE(current.has_value());
    EXPECT_EQ(current.error(),
              GitCoreError::InvalidOperation{"branch 'main' is checked out in worktree '" +
                                             session->root_path().string() +
                                             "'; manage that worktree first"});
    auto other = session->delete_branch("elsewhere", true);
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error(),
              GitCoreError::InvalidOperation{"branch 'elsewhere' is checked out in worktree '" +
                                             linked + "'; manage that worktree first"});

    // free points at the commit of main, so it counts as merged and goes without force.
    EXPECT_TRUE(session->delete_branch("free", false));
    EXPECT_NE(work.git_result({"rev-parse", "--verify", "--quiet", "refs/heads/free"}).exit_code,
              0);

    // A detached worktree at the branch's commit does not hold the branch.
    EXPECT_TRUE(session->ensure_branch_not_checked_out("unmerged"));

    // The linked folders lie beside the repository's folder and not inside it, so they are removed
    // explicitly.
    work.git({"worktree", "remove", "--force", linked});
    work.git({"worktree", "remove", "--force", linked + "-detached"});
}

TEST(DeleteBranch, UnmergedNeedsForce) {
    ClonedRepository fixture;
    TempRepo& work = fixture.work;
    work.git({"switch", "--quiet", "--create", "side"});
    work.commit_file("s.txt", "s\n", "side");
    // Leaving side first makes sure the refusal comes from its unmerged commit and not from being
    // checked out.
    work.git({"switch", "--quiet", "main"});
    auto session = open_session(work.path());
    auto refused = session->delete_branch("side", false);
    ASSERT_FALSE(refused.has_value());
    // Git makes this refusal, hence CommandFailed and not the InvalidOperation given for a checked
    // out branch.
    EXPECT_TRUE(refused.error().is<GitCoreError::CommandFailed>()) << refused.error();
    EXPECT_TRUE(session->delete_branch("side", true));
}

// A reference change makes the next history page start from the top again.
TEST(Branches, ChangesRestartTheHistoryListing) {
    ClonedRepository fixture;
    const std::string second = fixture.work.commit_file("b.txt", "b\n", "second");
    auto session = open_session(fixture.work.path());
    // With a page size of one, each call goes on where the last one ended: first the second
    // commit, then base.
    auto first_page = session->history_page(1, false);
    ASSERT_TRUE(first_page.has_value()) << first_page.error();
    ASSERT_EQ(first_page->commits.at(0).oid, second);
    auto next_page = session->history_page(1, false);
    ASSERT_TRUE(next_page.has_value()) << next_page.error();
    ASSERT_EQ(next_page->commits.at(0).oid, fixture.base);

    ASSERT_TRUE(session->create_branch_with_tracking("x", std::nullopt, false, false));
    auto after = session->history_page(1, false);
    ASSERT_TRUE(after.has_value()) << after.error();
    // Both commits were already handed out, so without the restart this call would have to
    // continue after base and could not return the second commit again.
    EXPECT_EQ(after->commits.at(0).oid, second);
}

TEST(Worktrees, CurrentIsTheSessionsWorktree) {
    ClonedRepository fixture;
    const std::string linked = fixture.work.path().string() + "-linked";
    fixture.work.git({"worktree", "add", "--quiet", "-b", "side", linked});
    auto main_session = open_session(fixture.work.path());
    auto listed = main_session->worktrees();
    ASSERT_TRUE(listed.has_value()) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    // The main worktree is listed first in both sessions; what changes is the current mark, which
    // follows the folder the session was opened in.
    EXPECT_TRUE((*listed)[0].is_current);
    EXPECT_FALSE((*listed)[1].is_current);
    EXPECT_EQ((*listed)[1].branch, "side");

    auto linked_session =
        Repository::open_with_runner(linked, command::GitCommandRunner::default_runner());
    ASSERT_TRUE(linked_session.has_value()) << linked_session.error();
    // The same two worktrees seen from the linked one: the marks are swapped while the order
    // stays.
    auto from_linked = (*linked_session)->worktrees();
    ASSERT_TRUE(from_linked.has_value());
    EXPECT_FALSE((*from_linked)[0].is_current);
    EXPECT_TRUE((*from_linked)[1].is_current);
    fixture.work.git({"worktree", "remove", "--force", linked});
}

}  // namespace
}  // namespace corvane::core::repository
