/*
 * Begins a clone to get an operation id, runs it on a second thread under that id, and uses the
 * same id from the test thread to answer prompts, read progress or cancel. The id has to come from
 * beginClone before cloneRepository can use it, and it holds the cloner's single slot from then
 * on. Refusals and cancellations arrive as GitError, which a background clone hands over through
 * its future. The tests then compare the outcome with the cloned directory, the command log and
 * the process counters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "bindings/app_generated.h"
#include "support/eventually.h"
#include "support/http_git_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

CloneOptions options_for(const std::string& url, const fs::path& destination) {
    return CloneOptions{.sourceUrl = url,
                        .destinationPath = destination.string(),
                        .branch = std::nullopt,
                        .depth = std::nullopt,
                        .recurseSubmodules = false};
}

// Clones from a loopback HTTP server that asks for credentials, through the bindings only: the
// prompts come back by operation id and are answered through the built helper.
class BindingsClone : public testing::Test {
  protected:
    BindingsClone() : m_server(m_root.path(), "alice", "s3cret") {
        test::TempRepo seed;
        m_head = seed.commit_file("a.txt", "a\n", "first");
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(),
                                (m_root / "repo.git").string()});
        m_cloner->configureAskpassHelper(CORVANE_ASKPASS_HELPER);
    }

    std::string url() const { return m_server.url() + "/repo.git"; }

    // cloneRepository blocks until the clone ends, and the prompts must be answered meanwhile, so
    // it gets its own thread. An exception it throws is kept in the future and rethrown by get().
    std::future<RepositoryInfo> start(std::uint64_t id) {
        return std::async(std::launch::async, [this, id] {
            return m_cloner->cloneRepository(id, options_for(url(), m_target / "new"));
        });
    }

    // Waits for the next prompt and answers it; false when none came.
    bool answer(std::uint64_t id, AskPassPromptKind kind, const std::string& text,
                std::future<RepositoryInfo>& running) {
        bool answered = false;
        // The poll also stops when the clone has ended, so an early failure does not use up the
        // whole wait. Its result is therefore ambiguous and is dropped; answered tells whether a
        // prompt came.
        test::eventually([&] {
            auto pending = m_cloner->askpassRequests(id);
            if (!pending.empty()) {
                // A prompt of the wrong kind is recorded as a failure but still answered, so git
                // is not left waiting.
                EXPECT_EQ(pending.front().promptKind, kind) << pending.front().prompt;
                m_cloner->respondAskpass(id, pending.front().requestId, text);
                answered = true;
            }
            return answered || running.wait_for(0s) == std::future_status::ready;
        });
        return answered;
    }

    // Must stay above m_server, whose constructor takes this directory's path; members are built
    // in the order they are declared.
    test::TempDir m_root{"corvane-http-root"};
    test::HttpGitServer m_server;
    std::string m_head;
    std::shared_ptr<RepositoryBootstrapper> m_cloner =
        std::make_shared<RepositoryBootstrapper>(std::nullopt);
    test::TempDir m_target;
};

TEST_F(BindingsClone, ClonesWithCredentialsFromTheBroker) {
    std::uint64_t id = m_cloner->beginClone();
    auto running = start(id);
    EXPECT_TRUE(answer(id, AskPassPromptKind::username, "alice", running));
    // Git has its user name and still lacks the password here, so progress is read in the middle
    // of a clone.
    CloneProgress during = m_cloner->cloneProgress(id);
    EXPECT_EQ(during.operationId, id);
    EXPECT_TRUE(answer(id, AskPassPromptKind::secret, "s3cret", running));
    RepositoryInfo info = running.get();
    // canonical() resolves symbolic links and needs an existing path, so this can run only after
    // the clone.
    EXPECT_EQ(fs::path(info.rootPath), fs::canonical(m_target / "new"));
    EXPECT_FALSE(info.isBare);
    EXPECT_EQ(test::git(m_target / "new", {"rev-parse", "HEAD"}), m_head + "\n");

    CloneProgress done = m_cloner->cloneProgress(id);
    EXPECT_EQ(done.status, SyncOperationStatus::succeeded);
    EXPECT_EQ(done.percent, 100);
    EXPECT_TRUE(m_cloner->askpassRequests(id).empty());

    std::vector<GitCommandLogEntry> log = m_cloner->commandLog();
    ASSERT_FALSE(log.empty());
    // Compares neighbours from the second entry on: ids must strictly rise, which also rules out
    // duplicates.
    for (std::size_t i = 1; i < log.size(); ++i) {
        EXPECT_LT(log[i - 1].id, log[i].id);
    }
    for (const auto& entry : log) {
        EXPECT_EQ(entry.displayCommand.find("s3cret"), std::string::npos);
        EXPECT_EQ(entry.stderr_.find("s3cret"), std::string::npos);
    }
    EXPECT_EQ(activeGitProcessCount(), 0u);
}

TEST_F(BindingsClone, SecretsInTheUrlAreMaskedInTheLog) {
    std::string with_user_info = url().insert(std::string("http://").size(), "alice:s3cret@");
    std::uint64_t id = m_cloner->beginClone();
    m_cloner->cloneRepository(id, options_for(with_user_info, m_target / "new"));
    // Without this flag the test would pass on a log that holds no clone at all.
    bool seen = false;
    for (const auto& entry : m_cloner->commandLog()) {
        seen = seen || entry.displayCommand.find("clone") != std::string::npos;
        EXPECT_EQ(entry.displayCommand.find("s3cret"), std::string::npos) << entry.displayCommand;
    }
    EXPECT_TRUE(seen);
}

TEST_F(BindingsClone, CancelStopsAWaitingClone) {
    std::uint64_t id = m_cloner->beginClone();
    auto running = start(id);
    // Waiting for the prompt makes sure the cancel hits a git that is running and blocked.
    ASSERT_TRUE(test::eventually([&] {
        return !m_cloner->askpassRequests(id).empty() ||
               running.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_EQ(activeGitWriteCount(), 1u);
    EXPECT_TRUE(m_cloner->cancelClone(id));
    try {
        running.get();
        FAIL() << "the cancelled clone succeeded";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::commandCancelled) << error.message;
    }
    EXPECT_EQ(m_cloner->cloneProgress(id).status, SyncOperationStatus::cancelled);
    // The operation is already over, so a second cancel has nothing to stop.
    EXPECT_FALSE(m_cloner->cancelClone(id));
    EXPECT_EQ(activeGitProcessCount(), 0u);
    EXPECT_EQ(activeGitWriteCount(), 0u);
    EXPECT_FALSE(fs::exists(m_target / "new"));
}

TEST_F(BindingsClone, CancelBeforeTheCloneRunsRefusesIt) {
    std::uint64_t id = m_cloner->beginClone();
    EXPECT_TRUE(m_cloner->cancelClone(id));
    EXPECT_EQ(m_cloner->cloneProgress(id).status, SyncOperationStatus::cancelled);
    try {
        m_cloner->cloneRepository(id, options_for(url(), m_target / "new"));
        FAIL() << "the cancelled clone ran";
    } catch (const GitError& error) {
        // A run refused before it starts reports a stale operation, while a clone stopped midway
        // reports commandCancelled.
        EXPECT_EQ(error.code, GitErrorCode::staleSyncOperation);
    }
    // The cancel freed the slot, and the refused run used up no id.
    EXPECT_EQ(m_cloner->beginClone(), id + 1);
}

TEST_F(BindingsClone, SecondBeginWhileRunningIsRefused) {
    // Beginning alone takes the slot; no clone has to run for the next begin to be refused.
    m_cloner->beginClone();
    try {
        m_cloner->beginClone();
        FAIL() << "two clones began";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::syncAlreadyRunning);
    }
}

TEST(Bootstrapper, RefusesGitExecutablesItCannotUse) {
    try {
        RepositoryBootstrapper bootstrapper(std::string("git"));
        FAIL() << "a relative git was taken";
    } catch (const GitError& error) {
        EXPECT_EQ(error.code, GitErrorCode::invalidOperation);
        EXPECT_EQ(error.message, "Git executable path must be absolute");
    }
}

}  // namespace
}  // namespace corvane::bindings
