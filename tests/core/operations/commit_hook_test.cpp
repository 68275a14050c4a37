#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

// Commits whose hooks leave work behind, and commits git refuses.

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void install_hook(const test::TempRepo& repo, const std::string& name, const std::string& body) {
    const std::filesystem::path hook = repo.path() / ".git" / "hooks" / name;
    test::write_file(hook, "#!/bin/sh\n" + body);
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
}

// A post-commit hook leaves a process in the background that keeps git's output open: the
// commit waits for it no longer than the pipe grace, releases the write lock, and leaves the
// background process running.
TEST(CommitHooks, BackgroundProcessOfAHookDoesNotHoldTheCommit) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "Base");
    repo.write("a.txt", "b\n");
    repo.git({"add", "a.txt"});
    const auto pid_file = repo.path() / ".git" / "straggler";
    install_hook(repo, "post-commit", "sleep 20 &\necho $! > '" + pid_file.string() + "'\n");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);

    const auto start = Clock::now();
    auto committed = session->commit("Change a");
    const auto elapsed = Clock::now() - start;
    ASSERT_TRUE(committed.has_value()) << committed.error().message();
    // The straggler held the pipes for the whole grace and was then left; the margin beyond
    // the grace is for a loaded machine and still well under the straggler's sleep.
    EXPECT_GE(elapsed, command::PIPE_GRACE);
    EXPECT_LT(elapsed, command::PIPE_GRACE + 6s);
    EXPECT_TRUE(repo.head().starts_with(*committed));

    auto locked = std::async(std::launch::async, [&] { auto guard = session->lock_for_write(); });
    EXPECT_EQ(locked.wait_for(5s), std::future_status::ready);

    const pid_t straggler = std::stoi(test::read_text(pid_file));
    EXPECT_EQ(::kill(straggler, 0), 0);
    ::kill(straggler, SIGKILL);
}

TEST(CommitHooks, NothingToCommitSaysSo) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "Base");
    auto session = test::open_session(repo.path());
    ASSERT_TRUE(session);
    auto committed = session->commit("Nothing");
    ASSERT_FALSE(committed.has_value());
    EXPECT_NE(committed.error().message().find("nothing to commit"), std::string::npos)
        << committed.error().message();
}

}  // namespace
}  // namespace corvane::core
