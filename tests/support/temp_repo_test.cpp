/*
 * Checks the repository fixture and the process runner against real programs: git, wc and sh. The
 * repository tests build history through TempRepo and read the outcome back from git or the file
 * system, while the process tests look at exit codes and captured output.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_repo.h"

namespace corvane::test {
namespace {

TEST(TempRepo, BuildsHistoryAndConflictsWithRealGit) {
    TempRepo repo;
    const std::string first = repo.commit_file("a.txt", "one\n", "first");
    // A SHA-1 id has 40 hex digits, so a newline left on it would show here.
    EXPECT_EQ(first.size(), 40u);
    repo.make_conflict("c.txt");
    const std::string status = repo.git({"status", "--porcelain=v2"});
    // Porcelain v2 starts an unmerged entry with u; UU means both sides modified the file.
    EXPECT_NE(status.find("u UU"), std::string::npos) << status;
    const auto path = repo.path();
    {
        // The move hands over the folder, which must vanish with moved at the end of this scope
        // although repo still exists.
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
    // 1 MiB is more than a Linux pipe holds by default, so the input can't be written in one go
    // before the child reads.
    options.input = std::string(1 << 20, 'x');
    ProcessResult result = run_process({"wc", "-c"}, options);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(std::stoul(result.out), 1u << 20);
    // Death by a signal is reported as its negated number: SIGTERM is 15.
    EXPECT_EQ(run_process({"sh", "-c", "kill -TERM $$"}).exit_code, -15);
}

// The pairs given replace what the test inherited, the last of a name holding, and the rest of
// its environment goes on to the child as it was.
TEST(RunProcess, PutsThePairsGivenIntoTheInheritedEnvironment) {
    ::setenv("CORVANE_RUN_PROCESS_KEPT", "kept", 1);
    ::setenv("CORVANE_RUN_PROCESS_REPLACED", "inherited", 1);
    ProcessOptions options;
    options.env = {{"CORVANE_RUN_PROCESS_REPLACED", "first"},
                   {"CORVANE_RUN_PROCESS_ADDED", "added"},
                   {"CORVANE_RUN_PROCESS_REPLACED", "last"}};
    const ProcessResult result = run_process(
        {"sh", "-c",
         "printf '%s|%s|%s|%s' \"$CORVANE_RUN_PROCESS_KEPT\" \"$CORVANE_RUN_PROCESS_REPLACED\" "
         "\"$CORVANE_RUN_PROCESS_ADDED\" \"$(env | grep -c '^CORVANE_RUN_PROCESS_REPLACED=')\""},
        options);
    ::unsetenv("CORVANE_RUN_PROCESS_KEPT");
    ::unsetenv("CORVANE_RUN_PROCESS_REPLACED");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The final 1 counts the entries of the replaced name: the inherited one and both given ones
    // must end as one.
    EXPECT_EQ(result.out, "kept|last|added|1");
}

}  // namespace
}  // namespace corvane::test
