/*
 * Runs the Git LFS calls of a repository session against real repositories and compares the
 * answers with what the git executable itself reports. A scripted git without the extension covers
 * the missing case, so that test runs on every machine, while the other tests skip themselves when
 * git-lfs is absent. Actions need an operation id from begin_sync first, and their outcome is read
 * back through sync_progress under the same id. The last test runs status reads on a second thread
 * beside a git that keeps writing the index.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "repository/lfs.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using sync::SyncOperationKind;
using test::open_session;
using test::TempRepo;

// Asks the git on this machine by running a real command: a missing extension shows as a nonzero
// exit code, not as an exception.
bool lfs_installed() {
    return test::git_result(std::filesystem::current_path(), {"lfs", "version"}).exit_code == 0;
}

TEST(Lfs, MissingExtensionIsAnAnswer) {
    test::TempDir tools("corvane-no-lfs");
    // The script looks through all arguments, because options such as -C may stand before the
    // subcommand. Every call without the word lfs goes on to the real git, so opening the
    // repository still works.
    const auto git = test::write_script(
        tools, "git",
        "for a in \"$@\"; do if [ \"$a\" = lfs ]; then\n"
        "  echo \"git: 'lfs' is not a git command. See 'git --help'.\" >&2; exit 1\n"
        "fi; done\nexec git \"$@\"\n");
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    auto opened = Repository::open_with_runner(repo.path(), test::runner_for(git));
    ASSERT_TRUE(opened) << opened.error();
    auto status = (*opened)->lfs_status();
    ASSERT_TRUE(status) << status.error();
    // For a status read, the missing extension is a successful, default-constructed answer; only
    // the action below turns it into an error.
    EXPECT_EQ(*status, LfsStatus{});
    const std::uint64_t id = (*opened)->begin_sync(SyncOperationKind::fetch).value();
    EXPECT_EQ((*opened)->run_lfs_action(id, LfsAction::fetch).error(),
              GitCoreError::InvalidOperation{
                  "Git LFS is not installed or is not available to this Git executable"});
}

// A bare origin served over file:// with one LFS file pushed to it.
struct LfsOrigin {
    // Members are built in the order of declaration: origin must stay above seed, whose
    // initializer clones from origin's path.
    TempRepo origin{TempRepo::Options{.bare = true}};
    TempRepo seed = TempRepo::clone("file://" + origin.path().string());
    LfsOrigin() {
        // The filter and the tracked pattern must be in place before the commit, or big.bin could
        // be stored as a plain blob instead of an LFS pointer.
        seed.git({"lfs", "install", "--local"});
        seed.git({"lfs", "track", "*.bin"});
        seed.write("big.bin", std::string(4096, 'x'));
        seed.write("plain.txt", "plain\n");
        seed.commit_all("lfs content");
        // Names the target branch in full, so the push doesn't depend on what the seed's local
        // branch is called.
        seed.git({"push", "--quiet", "origin", "HEAD:refs/heads/main"});
    }
};

TEST(Lfs, StatusTrackingAndActions) {
    if (!lfs_installed()) {
        GTEST_SKIP() << "git-lfs is not installed";
    }
    LfsOrigin fixture;
    test::TempDir place("corvane-lfs-clone");
    const auto clone = place.path() / "work";
    test::ProcessOptions options;
    // Keeps the clone from downloading LFS content at checkout, so big.bin starts out as its
    // pointer text.
    options.env = {{"GIT_LFS_SKIP_SMUDGE", "1"}};
    ASSERT_EQ(test::run_process({"git", "clone", "--quiet",
                                 "file://" + fixture.origin.path().string(), clone.string()},
                                options)
                  .exit_code,
              0);
    test::git(clone, {"lfs", "install", "--local"});
    // The committed blob is the pointer, whose text begins with the seven letters "version", not
    // the 4096 bytes of content.
    EXPECT_EQ(test::git(clone, {"show", "HEAD:big.bin"}).substr(0, 7), "version");
    ASSERT_NE(test::git(clone, {"cat-file", "-p", "HEAD:big.bin"}).find("oid sha256:"),
              std::string::npos);

    auto session = open_session(clone);
    auto capability = session->lfs_capability();
    ASSERT_TRUE(capability) << capability.error();
    EXPECT_TRUE(capability->available);
    EXPECT_TRUE(capability->configured);

    // The edit gives both listings something to show; on an unchanged tree two empty texts would
    // match and prove nothing.
    std::filesystem::resize_file(clone / "big.bin", 0);
    { std::ofstream(clone / "big.bin") << "changed"; }
    auto status = session->lfs_status();
    ASSERT_TRUE(status) << status.error();
    std::string ours;
    for (const LfsFileStatus& file : status->files) {
        // Rebuilds the line format of git's porcelain output. The texts are compared whole, so the
        // order of the files counts too.
        ours += file.index_status + file.worktree_status + " " + file.path + "\n";
    }
    EXPECT_EQ(ours, test::git(clone, {"lfs", "status", "--porcelain"}));
    // Drops the edit, which would otherwise still be in the file when its content is checked at
    // the end.
    test::git(clone, {"checkout", "--", "big.bin"});

    // Prune has no sync kind of its own here and runs under fetch. It comes last, so the content
    // check below also shows that pruning leaves the pulled file in the working tree.
    for (const auto& [action, kind] : {std::pair{LfsAction::fetch, SyncOperationKind::fetch},
                                       std::pair{LfsAction::pull, SyncOperationKind::pull},
                                       std::pair{LfsAction::prune, SyncOperationKind::fetch}}) {
        const std::uint64_t id = session->begin_sync(kind).value();
        auto after = session->run_lfs_action(id, action);
        ASSERT_TRUE(after) << after.error();
        EXPECT_TRUE(after->capability.available);
        EXPECT_EQ(session->sync_progress(id)->status, sync::SyncOperationStatus::succeeded);
    }
    std::ifstream pulled(clone / "big.bin");
    std::string content((std::istreambuf_iterator<char>(pulled)), {});
    EXPECT_EQ(content, std::string(4096, 'x'));
}

// The page's read refreshes no index of the repository's: the user's own git, adding files while
// the page reads again and again, never finds the index locked.
TEST(Lfs, StatusTakesNoLockOfTheRepository) {
    if (!lfs_installed()) {
        GTEST_SKIP() << "git-lfs is not installed";
    }
    TempRepo repo;
    repo.git({"lfs", "install", "--local"});
    repo.git({"lfs", "track", "*.bin"});
    repo.write("big.bin", std::string(4096, 'x'));
    repo.commit_all("lfs content");
    const auto session = open_session(repo.path());
    std::atomic<bool> done = false;
    // The loop below records failures without leaving the test. An early return before done is set
    // would hang, since the destructor of a future from std::async waits for its thread.
    std::future<int> reads = std::async(std::launch::async, [&] {
        int count = 0;
        while (!done) {
            EXPECT_TRUE(session->lfs_status());
            ++count;
        }
        return count;
    });
    int failed = 0;
    for (int round = 0; round < 200; ++round) {
        // New text in each round, "0" up to "199", gives git add a changed entry to write, and so
        // it has to take the index lock.
        repo.write("plain.txt", std::to_string(round) + "\n");
        const auto added = test::git_result(repo.path(), {"add", "plain.txt"});
        if (added.exit_code != 0) {
            ++failed;
            ADD_FAILURE() << added.err;
        }
    }
    done = true;
    // done must be set before get, which waits for the reader to finish. More than one read shows
    // that the reader really looped.
    EXPECT_GT(reads.get(), 1);
    EXPECT_EQ(failed, 0);
    EXPECT_FALSE(std::filesystem::exists(repo / ".git" / "index.lock"));
}

}  // namespace
}  // namespace corvane::core::repository
