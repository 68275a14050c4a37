/*
 * Clones over ssh from a local sshd and answers ssh's own questions through the askpass helper and
 * a broker. SetUp skips the tests where no sshd is available. Otherwise each test starts the clone
 * and takes the questions in the order ssh asks them, first about the host key, then for the
 * passphrase, and the tests differ in how far they let this go.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "askpass/git_with_broker.h"
#include "support/ssh_server.h"

namespace corvane::test {
namespace {

constexpr std::string_view passphrase = "correct horse";
// The name ssh gives the host in its question; it holds a word that also marks secrets.
constexpr std::string_view host_alias = "pin.example";

// Real git cloning over ssh from a loopback sshd, with ssh's host-key question and the key's
// passphrase going through the built helper and a broker.
class AskPassOverSsh : public GitWithBroker {
  protected:
    AskPassOverSsh() : GitWithBroker("corvane-ssh-root") {}

    // A skip or a failed assertion in SetUp keeps the test body from running, so the tests use the
    // broker without checking it again.
    void SetUp() override {
        if (!m_server.unavailable_reason().empty()) {
            GTEST_SKIP() << "no loopback sshd: " << m_server.unavailable_reason();
        }
        ASSERT_TRUE(m_broker);
    }

    void start_clone() {
        start_git({"clone", "--quiet", m_server.url(m_root / "repo.git"), "clone"},
                  {{"GIT_SSH_COMMAND", m_server.ssh_command(host_alias)}, {"SSH_AUTH_SOCK", ""}});
    }

    // Only the start of the question, without a closing quote, since ssh may add the host's
    // address after the name.
    std::string host_question() const {
        return "The authenticity of host '" + std::string(host_alias);
    }
    std::string passphrase_question() const {
        return "Enter passphrase for key '" + m_server.user_key().string() + "'";
    }

    SshServer m_server{std::string(passphrase)};
};

TEST_F(AskPassOverSsh, HostKeyIsAConfirmationAndThePassphraseASecret) {
    start_clone();
    // The kind must be confirmation although the alias contains the word pin.
    answer(AskPassPromptKind::confirmation, host_question(), "yes");
    answer(AskPassPromptKind::secret, passphrase_question(), passphrase);
    const ProcessResult result = finish_git();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(git(m_work / "clone", {"rev-parse", "HEAD"}), m_commit + "\n");
    EXPECT_TRUE(m_broker->pending_requests().empty());
}

TEST_F(AskPassOverSsh, RefusedHostKeyFailsTheClone) {
    start_clone();
    // ssh checks the host before it uses the key, so after this refusal no passphrase question
    // follows.
    answer(AskPassPromptKind::confirmation, host_question(), "no");
    const ProcessResult result = finish_git();
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.err.find("Host key verification failed."), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(m_work / "clone"));
}

TEST_F(AskPassOverSsh, CancelAtThePassphraseEndsGit) {
    start_clone();
    answer(AskPassPromptKind::confirmation, host_question(), "yes");
    const std::optional<AskPassRequest> request = next_request();
    ASSERT_TRUE(request.has_value());
    // The request is inspected but left unanswered, so that cancel finds the helper still waiting.
    EXPECT_EQ(request->prompt_kind, AskPassPromptKind::secret);
    EXPECT_TRUE(request->prompt.starts_with(passphrase_question())) << request->prompt;
    m_broker->cancel();
    const ProcessResult result = finish_git(std::chrono::seconds(2));
    EXPECT_NE(result.exit_code, 0);
    EXPECT_FALSE(std::filesystem::exists(m_work / "clone" / "a.txt"));
    EXPECT_TRUE(m_broker->pending_requests().empty());
}

}  // namespace
}  // namespace corvane::test
