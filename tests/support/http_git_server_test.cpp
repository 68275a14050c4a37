/*
 * Runs real git commands against the HTTP server, over a bare repository seeded with one commit,
 * and judges the outcome by exit codes and commit ids. The fixture seeds through the file system,
 * so only the test bodies depend on the server's answers.
 */
#include "support/http_git_server.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::test {
namespace {

// Git must never fall back to a prompt of the developer's machine.
const std::vector<std::pair<std::string, std::string>> no_prompts{
    {"GIT_TERMINAL_PROMPT", "0"}, {"GIT_ASKPASS", ""}, {"SSH_ASKPASS", ""}};

// Returns the whole result, exit code included, so that a test can also assert that git failed.
ProcessResult git_in(const std::filesystem::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "git");
    ProcessOptions options;
    options.cwd = dir;
    options.env = no_prompts;
    return run_process(args, options);
}

class HttpGitServerTest : public testing::Test {
  protected:
    HttpGitServerTest() : m_server(m_root.path(), "alice", "s3cret") {
        git(m_root.path(), {"init", "--quiet", "--bare", "repo.git"});
        TempRepo seed = TempRepo::clone((m_root / "repo.git").string());
        m_first = seed.commit_file("a.txt", "one\n", "first");
        seed.git({"push", "--quiet", "origin", "main"});
    }

    // Declared before m_server, whose constructor takes its path. Members are destroyed in reverse
    // order, so the server stops before this object goes.
    TempDir m_root{"corvane-http-root"};
    HttpGitServer m_server;
    std::string m_first;
};

TEST_F(HttpGitServerTest, ClonesAndPushesWithBasicCredentials) {
    TempDir work;
    const std::string url = "http://alice:s3cret@" + m_server.url().substr(7) + "/repo.git";
    ProcessResult clone = git_in(work.path(), {"clone", "--quiet", url, "clone"});
    ASSERT_EQ(clone.exit_code, 0) << clone.err;
    const auto clone_path = work / "clone";
    EXPECT_EQ(git(clone_path, {"rev-parse", "HEAD"}), m_first + "\n");

    // More than git's 1 MiB post buffer, so the push body arrives in chunks.
    std::mt19937 random(7);
    // 3 MiB of random bytes barely compress, so the pack stays above the buffer size too.
    std::string noise(3 << 20, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    write_file(clone_path / "noise.bin", noise);
    git(clone_path, {"add", "noise.bin"});
    git(clone_path, {"commit", "--quiet", "-m", "noise"});
    ProcessResult push = git_in(clone_path, {"push", "--quiet", "origin", "main"});
    ASSERT_EQ(push.exit_code, 0) << push.err;
    EXPECT_EQ(git(m_root / "repo.git", {"rev-parse", "main"}),
              git(clone_path, {"rev-parse", "HEAD"}));
}

TEST_F(HttpGitServerTest, RefusesMissingOrWrongCredentials) {
    TempDir work;
    for (const std::string credentials : {"", "alice:wrong@", "bob:s3cret@"}) {
        SCOPED_TRACE(credentials);
        const std::string url = "http://" + credentials + m_server.url().substr(7) + "/repo.git";
        ProcessResult result = git_in(work.path(), {"ls-remote", url});
        EXPECT_NE(result.exit_code, 0);
        // Empty output shows that no ref was listed despite the refusal.
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
}  // namespace corvane::test
