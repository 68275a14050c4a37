/*
 * Checks that the merged flags of a session's branch list agree with git's own --merged answer
 * while the repository forces column and colour output. The test builds five branches, asks git
 * with both settings overridden, and compares that set with the flagged branches of
 * local_branches().
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/session_support.h"
#include "repository/refs.h"
#include "repository/repository.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

TEST(RepositoryBranchSets, MergedBranchesAreGitsEvenWithColumnsAndColoursOn) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "First");
    repo.create_branch("merged-one");
    repo.create_branch("side");
    repo.checkout("side");
    repo.commit_file("side.txt", "side\n", "Side");
    repo.checkout("main");
    repo.commit_file("b.txt", "2\n", "Second");
    repo.create_branch("merged-two");
    repo.create_branch("ahead");
    repo.checkout("ahead");
    repo.commit_file("c.txt", "3\n", "Ahead");
    repo.checkout("main");
    // With these settings git may put several names on one line and wrap them in colour codes,
    // which would spoil a parser that expects one plain name per line.
    repo.git({"config", "column.ui", "always"});
    repo.git({"config", "color.ui", "always"});

    std::set<std::string> expected;
    for (const std::string& line :
         test::lines_of(repo.git({"-c", "column.ui=never", "-c", "color.ui=never", "branch",
                                  "--merged", "HEAD", "--format=%(refname)"}))) {
        expected.insert(line);
    }
    // Fixing git's answer first keeps the later comparison from passing on two empty sets. side
    // and ahead are absent because each has a commit main lacks.
    EXPECT_EQ(expected, (std::set<std::string>{"refs/heads/main", "refs/heads/merged-one",
                                               "refs/heads/merged-two"}));

    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    auto branches = session->local_branches();
    ASSERT_TRUE(branches) << branches.error();
    std::set<std::string> merged;
    for (const refs::BranchInfo& branch : *branches) {
        if (branch.is_merged) {
            merged.insert(branch.full_name);
        }
    }
    // The count shows that the two unmerged branches are listed as well, just without the flag.
    EXPECT_EQ(branches->size(), 5u);
    EXPECT_EQ(merged, expected);
}

}  // namespace
}  // namespace corvane::core
