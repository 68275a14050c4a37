#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "git/askpass.h"
#include "support/process.h"
#include "support/ssh_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::test {
namespace {

using core::askpass::AskPassBroker;
using core::askpass::AskPassPromptKind;
using core::askpass::AskPassRequest;
using Clock = std::chrono::steady_clock;

// Generous: git, ssh, sshd and the helper all run on a possibly loaded machine.
constexpr auto patience = std::chrono::seconds(60);
constexpr std::string_view passphrase = "correct horse";
// The name ssh gives the host in its question; it holds a word that also marks secrets.
constexpr std::string_view host_alias = "pin.example";

// Real git cloning over ssh from a loopback sshd, with ssh's host-key question and the key's
// passphrase going through the built helper and a broker.
class AskPassOverSsh : public testing::Test {
  protected:
    void SetUp() override {
        if (!m_server.unavailable_reason().empty()) {
            GTEST_SKIP() << "no loopback sshd: " << m_server.unavailable_reason();
        }
        git(m_root.path(), {"init", "--quiet", "--bare", "repo.git"});
        TempRepo seed = TempRepo::clone((m_root / "repo.git").string());
        m_commit = seed.commit_file("a.txt", "one\n", "first");
        seed.git({"push", "--quiet", "origin", "main"});
        auto broker = AskPassBroker::start(CORVANE_ASKPASS_HELPER);
        ASSERT_TRUE(broker.has_value()) << broker.error().message();
        m_broker = std::move(*broker);
    }

    void TearDown() override {
        // Whatever failed, a git still waiting for a prompt is released.
        if (m_broker) {
            m_broker->cancel();
        }
        if (m_git.valid()) {
            m_git.wait();
        }
    }

    void start_clone() {
        ProcessOptions options;
        options.cwd = m_work.path();
        options.env = m_broker->environment();
        options.env.emplace_back("GIT_SSH_COMMAND", m_server.ssh_command(host_alias));
        options.env.emplace_back("SSH_AUTH_SOCK", "");
        m_git = std::async(std::launch::async, run_process,
                           std::vector<std::string>{"git", "clone", "--quiet",
                                                    m_server.url(m_root / "repo.git"), "clone"},
                           options);
    }

    // The next prompt, checked for its kind and start, or nothing when none came in time.
    std::optional<AskPassRequest> expect_prompt(AskPassPromptKind kind, std::string_view start) {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            const std::vector<AskPassRequest> pending = m_broker->pending_requests();
            if (!pending.empty()) {
                EXPECT_EQ(pending.front().prompt_kind, kind) << pending.front().prompt;
                EXPECT_TRUE(pending.front().prompt.starts_with(start)) << pending.front().prompt;
                return pending.front();
            }
            if (m_git.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) {
                break;
            }
        }
        ADD_FAILURE() << "no prompt starting with \"" << start << "\" came";
        return std::nullopt;
    }

    void answer(AskPassPromptKind kind, std::string_view start, std::string_view text) {
        const std::optional<AskPassRequest> request = expect_prompt(kind, start);
        ASSERT_TRUE(request.has_value());
        ASSERT_TRUE(m_broker->respond(request->request_id, text).has_value());
    }

    ProcessResult finish_git(std::chrono::seconds bound = patience) {
        if (m_git.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << "git did not finish within " << bound.count() << " s";
            m_broker->cancel();
        }
        return m_git.get();
    }

    std::string host_question() const {
        return "The authenticity of host '" + std::string(host_alias);
    }
    std::string passphrase_question() const {
        return "Enter passphrase for key '" + m_server.user_key().string() + "'";
    }

    SshServer m_server{std::string(passphrase)};
    TempDir m_root{"corvane-ssh-root"};
    TempDir m_work;
    std::string m_commit;
    std::unique_ptr<AskPassBroker> m_broker;
    std::future<ProcessResult> m_git;
};

TEST_F(AskPassOverSsh, HostKeyIsAConfirmationAndThePassphraseASecret) {
    start_clone();
    answer(AskPassPromptKind::confirmation, host_question(), "yes");
    answer(AskPassPromptKind::secret, passphrase_question(), passphrase);
    const ProcessResult result = finish_git();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(git(m_work / "clone", {"rev-parse", "HEAD"}), m_commit + "\n");
    EXPECT_TRUE(m_broker->pending_requests().empty());
}

TEST_F(AskPassOverSsh, RefusedHostKeyFailsTheClone) {
    start_clone();
    answer(AskPassPromptKind::confirmation, host_question(), "no");
    const ProcessResult result = finish_git();
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.err.find("Host key verification failed."), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(m_work / "clone"));
}

TEST_F(AskPassOverSsh, CancelAtThePassphraseEndsGit) {
    start_clone();
    answer(AskPassPromptKind::confirmation, host_question(), "yes");
    ASSERT_TRUE(expect_prompt(AskPassPromptKind::secret, passphrase_question()).has_value());
    m_broker->cancel();
    const ProcessResult result = finish_git(std::chrono::seconds(2));
    EXPECT_NE(result.exit_code, 0);
    EXPECT_FALSE(std::filesystem::exists(m_work / "clone" / "a.txt"));
    EXPECT_TRUE(m_broker->pending_requests().empty());
}

}  // namespace
}  // namespace corvane::test
