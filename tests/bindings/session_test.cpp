/*
 * Checks how a RepositorySession is opened and refused, how its command log behaves, and what the
 * runtime queries say about the installed git. The refusal tests call open inside a try block and
 * fail explicitly if it returns, so that the code and message of the GitError can be examined.
 * Real folders and repositories are used throughout, made anew by each test that needs one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bindings/app_generated.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

namespace fs = std::filesystem;

TEST(Session, OpensARepository) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    std::shared_ptr<RepositorySession> session =
        RepositorySession::open(repo.path().string(), std::nullopt);
    ASSERT_NE(session, nullptr);
    EXPECT_NE(session->handle(), 0u);
    // Opening a session already runs git, so the log has entries before any other call. The log
    // test below relies on this.
    EXPECT_FALSE(session->commandLog().empty());
}

TEST(Session, RefusesAFolderThatIsNoRepository) {
    test::TempDir folder;
    try {
        RepositorySession::open(folder.path().string(), std::nullopt);
        FAIL() << "a plain folder was opened";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::notARepository);
        EXPECT_FALSE(error.message.empty());
        EXPECT_FALSE(error.command.has_value());
    }
}

TEST(Session, RefusesARelativeGitExecutable) {
    test::TempRepo repo;
    try {
        // A bare name would depend on a search path, so it is refused even where a git of that
        // name is installed.
        RepositorySession::open(repo.path().string(), std::string("git"));
        FAIL() << "a relative git was taken";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::invalidOperation);
        EXPECT_EQ(error.message, "Git executable path must be absolute");
    }
}

// A repository whose folder name is not UTF-8 would come back to the core under a lossy name.
TEST(Session, RefusesARepositoryWhoseFolderNameIsNotUtf8) {
    test::TempDir root;
    // The byte 0xFF does not occur in valid UTF-8, so this name cannot be turned into text without
    // loss.
    const fs::path odd = root / fs::path(std::string("repo-\xFF"));
    fs::create_directory(odd);
    test::git(odd, {"init", "--quiet"});
    // The link has a plain name, so the path passed to open is valid text. The refusal therefore
    // comes from the folder the link leads to.
    fs::create_directory_symlink(odd, root / "link");
    try {
        RepositorySession::open((root / "link").string(), std::nullopt);
        FAIL() << "the repository was opened";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::invalidPath);
        EXPECT_EQ(error.message, "The repository path cannot be represented on this platform");
    }
}

TEST(Session, CommandLogIsOldestFirstAndClears) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    auto session = RepositorySession::open(repo.path().string(), std::nullopt);
    std::vector<GitCommandLogEntry> log = session->commandLog();
    ASSERT_FALSE(log.empty());
    for (std::size_t i = 1; i < log.size(); ++i) {
        // The comparison is strict, so a repeated id fails as well as a wrong order.
        EXPECT_LT(log[i - 1].id, log[i].id);
    }
    std::vector<GitCommandLogEntry> sensitive = session->sensitiveCommandLog();
    // The loop indexes both logs by position, so their sizes must match first.
    ASSERT_EQ(sensitive.size(), log.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(sensitive[i].id, log[i].id);
        EXPECT_EQ(sensitive[i].outcome, log[i].outcome);
        EXPECT_EQ(sensitive[i].stdoutBytes, log[i].stdoutBytes);
    }
    std::uint64_t revision = session->commandLogRevision();
    EXPECT_GT(revision, 0u);
    session->clearCommandLog();
    EXPECT_TRUE(session->commandLog().empty());
    // Clearing a filled log counts as one change, clearing an empty one as none: a revision of 5
    // goes to 6 and stays there.
    EXPECT_EQ(session->commandLogRevision(), revision + 1);
    session->clearCommandLog();
    EXPECT_EQ(session->commandLogRevision(), revision + 1);
}

TEST(Runtime, DescribesTheGitOnThePath) {
    GitRuntimeInfo info = gitRuntimeInfo(std::nullopt);
    EXPECT_TRUE(fs::path(info.executable).is_absolute()) << info.executable;
    EXPECT_FALSE(info.version.empty());
    EXPECT_EQ(info.minimumVersion, "2.36.0");
    EXPECT_TRUE(info.isCompatible);
    // The path found by the first query is passed back in, so the answer must also be accepted as
    // input and lead to the same executable.
    EXPECT_EQ(gitRuntimeInfo(info.executable).executable, info.executable);
}

TEST(Runtime, RefusesAMissingExecutable) {
    EXPECT_THROW(gitRuntimeInfo(std::string("/nonexistent/git")), GitError);
}

TEST(Runtime, CountsNoGitWhenNothingRuns) {
    EXPECT_EQ(activeGitProcessCount(), 0u);
    EXPECT_EQ(activeGitWriteCount(), 0u);
}

}  // namespace
}  // namespace corvane::bindings
