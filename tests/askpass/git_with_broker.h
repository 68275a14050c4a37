#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/askpass.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::test {

// Real git asking for credentials through the built helper and a broker: a bare repository
// with one commit in m_root, a broker, and git running in the background in m_work.
class GitWithBroker : public testing::Test {
  protected:
    using AskPassBroker = core::askpass::AskPassBroker;
    using AskPassPromptKind = core::askpass::AskPassPromptKind;
    using AskPassRequest = core::askpass::AskPassRequest;
    using Clock = std::chrono::steady_clock;

    // Generous: git, its transport, the server and the helper may run on a loaded machine.
    static constexpr auto patience = std::chrono::seconds(60);

    explicit GitWithBroker(std::string_view root_prefix) : m_root(root_prefix) {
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

    ~GitWithBroker() override {
        // Whatever failed, a git still waiting for a prompt is released.
        if (m_broker) {
            m_broker->cancel();
        }
        if (m_git.valid()) {
            m_git.wait();
        }
    }

    void start_git(std::vector<std::string> args,
                   std::vector<std::pair<std::string, std::string>> env = {}) {
        args.insert(args.begin(), "git");
        ProcessOptions options;
        options.cwd = m_work.path();
        options.env = m_broker->environment();
        options.env.insert(options.env.end(), env.begin(), env.end());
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

    TempDir m_root;
    TempDir m_work;
    std::string m_commit;
    std::unique_ptr<AskPassBroker> m_broker;
    std::future<ProcessResult> m_git;
};

}  // namespace corvane::test
