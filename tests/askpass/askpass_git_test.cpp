#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "git/askpass.h"
#include "support/http_git_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::test {
namespace {

using core::askpass::AskPassBroker;
using core::askpass::AskPassPromptKind;
using core::askpass::AskPassRequest;
using Clock = std::chrono::steady_clock;

// Generous: git, the helper and the server all run on a possibly loaded machine.
constexpr auto patience = std::chrono::seconds(60);

// Real git asking for credentials through the built helper and a broker, against a loopback
// server that demands Basic authentication.
class AskPassWithGit : public testing::Test {
  protected:
    AskPassWithGit() {
        git(m_root.path(), {"init", "--quiet", "--bare", "repo.git"});
        TempRepo seed = TempRepo::clone((m_root / "repo.git").string());
        m_commit = seed.commit_file("a.txt", "one\n", "first");
        seed.git({"push", "--quiet", "origin", "main"});
        auto broker = AskPassBroker::start(CORVANE_ASKPASS_HELPER);
        EXPECT_TRUE(broker.has_value()) << broker.error().message();
        if (broker) {
            m_broker = std::move(*broker);
        }
    }

    ~AskPassWithGit() override {
        // Whatever failed, a git still waiting for a prompt is released.
        if (m_broker) {
            m_broker->cancel();
        }
        if (m_git.valid()) {
            m_git.wait();
        }
    }

    std::string repository_url() const { return m_server.url() + "/repo.git"; }

    void start_git(std::vector<std::string> args) {
        args.insert(args.begin(), "git");
        ProcessOptions options;
        options.cwd = m_work.path();
        options.env = m_broker->environment();
        m_git = std::async(std::launch::async, run_process, args, options);
    }

    // The next prompt the broker receives, or nothing when git ended or none came in time.
    std::optional<AskPassRequest> next_request() {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            const std::vector<AskPassRequest> pending = m_broker->pending_requests();
            if (!pending.empty()) {
                return pending.front();
            }
            if (m_git.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    void answer(AskPassPromptKind kind, std::string_view prompt_start, std::string_view text) {
        const std::optional<AskPassRequest> request = next_request();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->prompt_kind, kind);
        EXPECT_TRUE(request->prompt.starts_with(prompt_start)) << request->prompt;
        ASSERT_TRUE(m_broker->respond(request->request_id, text).has_value());
    }

    ProcessResult finish_git(std::chrono::seconds bound = patience) {
        if (m_git.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << "git did not finish within " << bound.count() << " s";
            m_broker->cancel();
        }
        return m_git.get();
    }

    std::string host() const { return m_server.url().substr(std::string("http://").size()); }

    TempDir m_root{"corvane-http-root"};
    TempDir m_work;
    HttpGitServer m_server{m_root.path(), "alice", "s3cret"};
    std::string m_commit;
    std::unique_ptr<AskPassBroker> m_broker;
    std::future<ProcessResult> m_git;
};

TEST_F(AskPassWithGit, LsRemoteGetsUserNameAndPasswordFromTheBroker) {
    ASSERT_TRUE(m_broker);
    start_git({"ls-remote", repository_url()});
    answer(AskPassPromptKind::username, "Username for 'http://" + host() + "'", "alice");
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

    const std::filesystem::path socket = m_broker->socket_path();
    m_broker.reset();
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
