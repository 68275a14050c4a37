/*
 * Creates repositories through the bindings and checks the outcome against plain git run in the
 * same directory. The first test compares the returned record with git's own answers and then
 * opens a session on the new path; the second passes destinations and a branch name that must be
 * refused and checks what is left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "failure_of.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

namespace fs = std::filesystem;

// Strips trailing newlines so that git's output compares equal to a record's field: "main\n" gives
// "main", and empty output stays empty.
std::string git_line(const fs::path& dir, const std::vector<std::string>& args) {
    std::string out = test::git(dir, args);
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

TEST(BindingsInitialize, CreatesAnEmptyRepositoryOnTheChosenBranch) {
    test::TempDir place("corvane-init");
    const fs::path path = place / "new";
    auto bootstrapper = std::make_shared<RepositoryBootstrapper>(std::nullopt);

    RepositoryInfo info = bootstrapper->initializeRepository(path.string(), "trunk");
    EXPECT_EQ(git_line(path, {"symbolic-ref", "HEAD"}), "refs/heads/trunk");
    // HEAD names a branch that has no commit yet, so it resolves to nothing and rev-parse exits
    // non-zero.
    EXPECT_NE(test::git_result(path, {"rev-parse", "--verify", "--quiet", "HEAD"}).exit_code, 0);
    EXPECT_EQ(info.rootPath, git_line(path, {"rev-parse", "--show-toplevel"}));
    EXPECT_EQ(info.gitDirectory, git_line(path, {"rev-parse", "--absolute-git-dir"}));
    EXPECT_FALSE(info.isBare);
    EXPECT_FALSE(info.isLinkedWorktree);
    // Git prints its version inside a phrase, so the field is looked for within that line.
    EXPECT_NE(git_line(path, {"version"}).find(info.gitVersion), std::string::npos);

    auto session = RepositorySession::open(path.string(), std::nullopt);
    EXPECT_TRUE(session->status().files.empty());
    EXPECT_EQ(session->info().gitDirectory, info.gitDirectory);
}

TEST(BindingsInitialize, RefusesADestinationOrBranchItCannotUse) {
    test::TempDir place("corvane-init");
    test::write_file(place / "file", "x\n");
    auto bootstrapper = std::make_shared<RepositoryBootstrapper>(std::nullopt);

    GitError relative = failure_of([&] { bootstrapper->initializeRepository("new", "main"); });
    EXPECT_EQ(relative.code, GitErrorCode::invalidSync);
    EXPECT_EQ(relative.message, "repository destination must be an absolute path");
    GitError file =
        failure_of([&] { bootstrapper->initializeRepository((place / "file").string(), "main"); });
    EXPECT_EQ(file.message, "repository destination must be a directory");
    EXPECT_EQ(test::read_file(place / "file"), "x\n");
    // A ref name may not contain "..". The name has to be refused before the destination is made,
    // or the check below would find a leftover directory.
    failure_of([&] { bootstrapper->initializeRepository((place / "bad").string(), "bad..name"); });
    EXPECT_FALSE(fs::exists(place / "bad"));
}

}  // namespace
}  // namespace corvane::bindings
