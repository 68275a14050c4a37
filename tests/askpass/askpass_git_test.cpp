/*
 * Runs real git commands whose credential questions reach the test through the askpass helper and
 * a broker. Each test starts git, takes its questions one at a time in the order git asks them,
 * then waits for git to end before it looks at the exit code and the output. The process handling,
 * the broker and the work folder come from the base fixture; this one adds the HTTP server.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "askpass/git_with_broker.h"
#include "support/http_git_server.h"

namespace corvane::test {
namespace {

// Real git asking for credentials through the built helper and a broker, against a loopback
// server that demands Basic authentication.
class AskPassWithGit : public GitWithBroker {
  protected:
    AskPassWithGit() : GitWithBroker("corvane-http-root") {}

    std::string repository_url() const { return m_server.url() + "/repo.git"; }

    std::string host() const { return m_server.url().substr(std::string("http://").size()); }

    // Built after the base fixture, whose m_root it is given, and destroyed before it.
    HttpGitServer m_server{m_root.path(), "alice", "s3cret"};
};

TEST_F(AskPassWithGit, LsRemoteGetsUserNameAndPasswordFromTheBroker) {
    ASSERT_TRUE(m_broker);
    start_git({"ls-remote", repository_url()});
    answer(AskPassPromptKind::username, "Username for 'http://" + host() + "'", "alice");
    // The URL holds no user name, so git asks for one first and then repeats it in the password
    // question.
    answer(AskPassPromptKind::secret, "Password for 'http://alice@" + host() + "'", "s3cret");
    const ProcessResult result = finish_git();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find(m_commit + "\trefs/heads/main"), std::string::npos) << result.out;
    EXPECT_TRUE(m_broker->pending_requests().empty());
}

TEST_F(AskPassWithGit, CloneSucceedsAndTheDroppedBrokerLeavesNoSocket) {
    ASSERT_TRUE(m_broker);
    start_git({"clone", "--quiet", repository_url(), "clone"});
    answer(AskPassPromptKind::username, "Username for 'http://" + host() + "'", "alice");
    answer(AskPassPromptKind::secret, "Password for 'http://alice@" + host() + "'", "s3cret");
    const ProcessResult result = finish_git();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(git(m_work / "clone", {"rev-parse", "HEAD"}), m_commit + "\n");

    // Copied now, since the broker that knows the path is gone after the reset.
    const std::filesystem::path socket = m_broker->socket_path();
    m_broker.reset();
    // symlink_status looks at the entry itself, so even a dangling link left at the path would
    // count.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket)));
    EXPECT_FALSE(std::filesystem::exists(socket.parent_path()));
}

TEST_F(AskPassWithGit, WrongPasswordFailsWithoutHanging) {
    ASSERT_TRUE(m_broker);
    start_git({"clone", "--quiet", repository_url(), "clone"});
    answer(AskPassPromptKind::username, "Username for", "alice");
    answer(AskPassPromptKind::secret, "Password for", "wrong");
    const ProcessResult result = finish_git();
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.err.find("Authentication failed"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(m_work / "clone"));
    EXPECT_TRUE(m_broker->pending_requests().empty());
}

TEST_F(AskPassWithGit, CancelFailsTheHelperAndGit) {
    ASSERT_TRUE(m_broker);
    start_git({"ls-remote", repository_url()});
    const std::optional<AskPassRequest> request = next_request();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->prompt_kind, AskPassPromptKind::username);
    // Cancelling in place of an answer makes the helper print its failure line, which turns up in
    // git's error output.
    m_broker->cancel();
    const ProcessResult result = finish_git(std::chrono::seconds(2));
    EXPECT_NE(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Corvane could not complete the authentication request.\n"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(m_broker->pending_requests().empty());
}

}  // namespace
}  // namespace corvane::test
