/*
 * Checks how one repository session serializes its writes, how a present index lock refuses a
 * write, and how the command log counts its entries. The frame tests push work through
 * framed_write, which holds the session's write guard around the lock check and the work, and
 * compare write_activity's count with a baseline taken first, since that count is not tied to one
 * session. Threads are steered by a promise and by atomic flags, so the order of events is
 * observed rather than assumed. The last test pins both the content and the order of the log,
 * which lists the newest command first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/session_support.h"
#include "repository/repository.h"
#include "repository/write_activity.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using repository::Repository;
using test::open_session;

// A mutating operation as features write it: the frame, the index-lock check, then work.
Result<void> framed_write(Repository& session, const std::function<Result<void>()>& work) {
    // The guard lives until this function returns or unwinds, so it covers the lock check as well
    // as the work. Checking before taking it would let another write of the same session run
    // between the check and the work.
    auto guard = session.lock_for_write();
    if (auto unlocked = repository::ensure_index_unlocked(session.git_dir()); !unlocked) {
        return unlocked;
    }
    return work();
}

TEST(RepositoryFrame, WritesWaitForEachOtherAndAreCountedWhileWaiting) {
    test::TempRepo repo;
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // The count is read through a free function, so the test compares against this baseline
    // instead of against zero.
    const std::uint64_t before = write_activity::active_git_write_count();

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first_running = false;
    std::atomic<bool> second_running = false;
    auto first = std::async(std::launch::async, [&] {
        return framed_write(*session, [&]() -> Result<void> {
            first_running = true;
            released.wait();
            return {};
        });
    });
    // The second write must not start until the first is known to be inside its work; otherwise
    // the second could win the guard and the test would prove nothing.
    ASSERT_TRUE(test::eventually([&] { return first_running.load(); }, 1ms));
    auto second = std::async(std::launch::async, [&] {
        return framed_write(*session, [&]() -> Result<void> {
            second_running = true;
            return std::unexpected(GitCoreError::InvalidRefs{"refused"});
        });
    });
    const auto both_counted = [&] {
        return write_activity::active_git_write_count() == before + 2;
    };
    // The count reaches before + 2 while the first write still holds the guard, so a write is
    // counted from the moment it asks and not from when it gets the lock. Waiting for that also
    // proves that the second thread has arrived; otherwise the flag below could be false merely
    // because the thread had not started.
    ASSERT_TRUE(test::eventually(both_counted, 1ms));
    // Gives a second write that wrongly got past the guard time to set its flag.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(second_running);

    release.set_value();
    // Each get() waits for its task to end, so both guards are gone when the count is compared
    // with the baseline. The second write ends in an error and must be counted out like the first.
    EXPECT_TRUE(first.get());
    EXPECT_FALSE(second.get());
    EXPECT_TRUE(second_running);
    EXPECT_EQ(write_activity::active_git_write_count(), before);
}

TEST(RepositoryFrame, LockIsReleasedOnEveryErrorPath) {
    test::TempRepo repo;
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const std::uint64_t before = write_activity::active_git_write_count();

    test::write_file(repo / ".git/index.lock", "");
    // The work itself would succeed, so this error can come only from the check of the index lock.
    EXPECT_EQ(framed_write(*session, [] { return Result<void>(); }).error(),
              GitCoreError::IndexLocked{});
    fs::remove(repo / ".git/index.lock");

    const auto git_failure = framed_write(*session, [&]() -> Result<void> {
        auto run =
            session->runner().run(core::command::Initiator::user_action, session->root_path(),
                                  {"checkout", "no-such-branch"}, std::nullopt, false, {0});
        if (!run) {
            return std::unexpected(run.error());
        }
        return {};
    });
    EXPECT_TRUE(git_failure.error().is<GitCoreError::CommandFailed>()) << git_failure.error();

    // An exception skips every return statement, so only the guard's destructor can release the
    // lock here.
    EXPECT_THROW(framed_write(*session, []() -> Result<void> { throw std::runtime_error("x"); }),
                 std::runtime_error);

    EXPECT_EQ(write_activity::active_git_write_count(), before);
    // After a refusal, a failed git run and an exception, a write from a fresh thread can become
    // ready only if all three gave the lock back.
    auto next = std::async(std::launch::async,
                           [&] { return framed_write(*session, [] { return Result<void>(); }); });
    ASSERT_EQ(next.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(next.get());
}

// The write lock belongs to the session object and not to the folder: the second session gets its
// guard while the first still holds its own.
TEST(RepositoryFrame, SessionsOfOneRepositoryDoNotExcludeEachOther) {
    test::TempRepo repo;
    auto first = open_session(repo.path());
    auto second = open_session(repo.path());
    ASSERT_TRUE(first && second);
    auto held = first->lock_for_write();
    auto other = std::async(std::launch::async, [&] { auto guard = second->lock_for_write(); });
    EXPECT_EQ(other.wait_for(20s), std::future_status::ready);
}

TEST(IndexLock, RefusalForEveryKindOfEntry) {
    test::TempDir dir;
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Row> rows = {
        {"file", [](const fs::path& p) { test::write_file(p, ""); }},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }},
        {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path lock = dir / "index.lock";
        row.make(lock);
        const auto result = repository::ensure_index_unlocked(dir.path());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), GitCoreError::IndexLocked{});
        // Removes the link itself or the empty directory, so each row starts without a lock and
        // the check after the loop sees a folder that has none.
        fs::remove(lock);
    }
    EXPECT_TRUE(repository::ensure_index_unlocked(dir.path()));

    test::write_file(dir / "not-a-folder", "");
    // Looking for a lock below a regular file fails for another reason than the lock being absent.
    // That must surface as an I/O error and not be read as unlocked.
    const auto not_a_folder = repository::ensure_index_unlocked(dir / "not-a-folder");
    ASSERT_FALSE(not_a_folder);
    EXPECT_TRUE(not_a_folder.error().is<GitCoreError::Io>()) << not_a_folder.error();
}

TEST(RepositoryFrame, CommandLogAccessors) {
    test::TempRepo repo;
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    ASSERT_FALSE(session->command_log().empty());
    const std::uint64_t revision = session->command_log_revision();
    session->clear_command_log();
    EXPECT_TRUE(session->command_log().empty());
    EXPECT_EQ(session->command_log_revision(), revision + 1);
    // Clearing a log that is already empty leaves the revision alone.
    session->clear_command_log();
    EXPECT_EQ(session->command_log_revision(), revision + 1);

    ASSERT_TRUE(session->resolve_name("HEAD"));
    ASSERT_TRUE(session->resolve_name("main"));
    const auto entries = session->command_log();
    // Newest first. The first read also listed the configuration that guards the reads, twice
    // (the second listing confirms the first), and the index, whose submodules the guard enters.
    // The second listing runs beside the rest and may end after the read it confirms; the index
    // is read before the read runs.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_NE(entries[0].display_command.find("main"), std::string::npos);
    EXPECT_NE(entries[4].display_command.find(" config --null --list "), std::string::npos);
    std::vector<std::string> beside;
    for (const std::size_t index : {1u, 2u, 3u}) {
        const std::string& command = entries[index].display_command;
        // An unexpected command is kept as its full text, so the comparison below prints it when
        // it fails.
        beside.push_back(command.find(" config --null --list ") != std::string::npos ? "listing"
                         : command.find(" ls-files --stage -z") != std::string::npos ? "index"
                         : command.find(" HEAD") != std::string::npos                ? "HEAD"
                                                                                     : command);
    }
    // Gives the index within the three middle entries, or 3 when the name is missing.
    const auto position = [&](std::string_view name) {
        return std::ranges::find(beside, name) - beside.begin();
    };
    // A smaller position means a newer entry, so HEAD before index says that the index was read
    // first. This has to be checked before the sort destroys the log's order.
    EXPECT_LT(position("HEAD"), position("index")) << entries[1].display_command;
    std::ranges::sort(beside);
    EXPECT_EQ(beside, (std::vector<std::string>{"HEAD", "index", "listing"}));
    // One step for the first clear and one for each of the five logged commands make six.
    EXPECT_EQ(session->command_log_revision(), revision + 6);
    EXPECT_EQ(session->sensitive_command_log(), entries);
}

}  // namespace
}  // namespace corvane::core
