#include <gtest/gtest.h>

#include "support/temp_repo.h"

namespace corvane::test {
namespace {

TEST(TempRepo, BuildsHistoryAndConflictsWithRealGit) {
    TempRepo repo;
    const std::string first = repo.commit_file("a.txt", "one\n", "first");
    EXPECT_EQ(first.size(), 40u);
    repo.make_conflict("c.txt");
    const std::string status = repo.git({"status", "--porcelain=v2"});
    EXPECT_NE(status.find("u UU"), std::string::npos) << status;
    const auto path = repo.path();
    {
        TempRepo moved = std::move(repo);
        EXPECT_TRUE(std::filesystem::exists(moved.path()));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempRepo, CloneOfBareRepository) {
    TempRepo origin(TempRepo::Options{.bare = true});
    TempRepo work = TempRepo::clone(origin.path().string());
    work.commit_file("name with spaces.txt", "x", "add");
    work.git({"push", "--quiet", "origin", "main"});
    EXPECT_EQ(origin.rev_parse("main"), work.head());
}

TEST(RunProcess, FeedsInputAndReportsSignals) {
    ProcessOptions options;
    options.input = std::string(1 << 20, 'x');
    ProcessResult result = run_process({"wc", "-c"}, options);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(std::stoul(result.out), 1u << 20);
    EXPECT_EQ(run_process({"sh", "-c", "kill -TERM $$"}).exit_code, -15);
}

}  // namespace
}  // namespace corvane::test
