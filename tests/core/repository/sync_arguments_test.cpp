#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repository/sync.h"
#include "support/temp_repo.h"

namespace corvane::core::sync {
namespace {

using test::TempRepo;
using Arguments = std::vector<std::string>;

TEST(FetchArguments, Combinations) {
    EXPECT_EQ(fetch_arguments({std::nullopt, true, false, false}).value(),
              (Arguments{"fetch", "--progress", "--all"}));
    EXPECT_EQ(fetch_arguments({"origin", false, true, true}).value(),
              (Arguments{"fetch", "--progress", "--prune", "--tags", "--", "origin"}));
    EXPECT_EQ(fetch_arguments({"origin", true, false, false}).error(),
              GitCoreError::InvalidSync{"fetch cannot combine a selected remote with all remotes"});
    EXPECT_EQ(fetch_arguments({}).error(),
              GitCoreError::InvalidSync{"fetch requires a remote unless all remotes is selected"});
}

TEST(PullArguments, MergeAndRebase) {
    EXPECT_EQ(pull_arguments({"origin", "main", PullStrategy::merge}),
              (Arguments{"pull", "--progress", "--no-rebase", "--", "origin", "main"}));
    EXPECT_EQ(pull_arguments({"origin", "main", PullStrategy::rebase}),
              (Arguments{"pull", "--progress", "--rebase", "--", "origin", "main"}));
}

TEST(PushArguments, AllFlags) {
    const std::string oid(40, 'a');
    EXPECT_EQ(push_arguments({"origin", "a", "b", true, true, true, oid}).value(),
              (Arguments{"push", "--progress", "--recurse-submodules=check", "--set-upstream",
                         "--tags", "--force-with-lease=refs/heads/b:" + oid, "--force-if-includes",
                         "--", "origin", "refs/heads/a:refs/heads/b"}));
    EXPECT_EQ(push_arguments({"origin", "a", "a", false, false, false, std::nullopt}).value(),
              (Arguments{"push", "--progress", "--recurse-submodules=check", "--", "origin",
                         "refs/heads/a:refs/heads/a"}));
    EXPECT_EQ(
        push_arguments({"origin", "a", "a", false, false, true, std::string(39, 'a')}).error(),
        GitCoreError::InvalidHistory{"commit object ID is malformed"});
}

// The remote branch moves after the user looked, and a fetch brings the new commit into the
// remote-tracking branch before the push: the lease must still refuse.
TEST(PushArguments, LeaseHoldsAfterBackgroundFetch) {
    TempRepo origin(TempRepo::Options{.bare = true});
    TempRepo mine = TempRepo::clone(origin.path().string());
    const std::string seen = mine.commit_file("a.txt", "a\n", "base");
    mine.git({"push", "--quiet", "origin", "HEAD:refs/heads/main"});

    TempRepo theirs = TempRepo::clone(origin.path().string());
    const std::string their_commit = theirs.commit_file("b.txt", "b\n", "theirs");
    theirs.git({"push", "--quiet", "origin", "main"});

    mine.git({"commit", "--quiet", "--amend", "-m", "rewritten"});
    mine.git({"fetch", "--quiet", "origin"});

    const PushOptions options{"origin", "main", "main", false, false, true, seen};
    const auto refused = mine.git_result(push_arguments(options).value());
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_NE(refused.err.find("stale info"), std::string::npos) << refused.err;
    EXPECT_EQ(test::git(origin.path(), {"rev-parse", "refs/heads/main"}), their_commit + "\n");

    PushOptions up_to_date = options;
    up_to_date.expected_remote_oid = their_commit;
    EXPECT_EQ(mine.git_result(push_arguments(up_to_date).value()).exit_code, 0);
    EXPECT_EQ(test::git(origin.path(), {"rev-parse", "refs/heads/main"}), mine.head() + "\n");
}

TEST(PushArguments, LeaseWithoutExpectationRefusesExistingBranch) {
    TempRepo origin(TempRepo::Options{.bare = true});
    TempRepo mine = TempRepo::clone(origin.path().string());
    mine.commit_file("a.txt", "a\n", "base");
    mine.git({"push", "--quiet", "origin", "HEAD:refs/heads/topic"});
    mine.git({"commit", "--quiet", "--amend", "-m", "rewritten"});

    const PushOptions options{"origin", "main", "topic", false, false, true, std::nullopt};
    EXPECT_NE(mine.git_result(push_arguments(options).value()).exit_code, 0);

    const PushOptions fresh{"origin", "main", "fresh", false, false, true, std::nullopt};
    EXPECT_EQ(mine.git_result(push_arguments(fresh).value()).exit_code, 0);
}

}  // namespace
}  // namespace corvane::core::sync
