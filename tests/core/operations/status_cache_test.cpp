/*
 * Checks that reading the status leaves the repository's index file untouched: it records the
 * file's bytes and stat data, reads twice through a session, compares both snapshots with git's
 * own output and then looks at the file and the command log again.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "changes/status.h"
#include "core/scoped_variable.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;
using corvane::test::TempRepo;
using test::open_session;

TEST(SessionStatusCache, ReadsThroughAPrivateCopyWithoutWritingTheIndex) {
    test::ScopedVariable no_system("GIT_CONFIG_NOSYSTEM", nullptr);
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.write("a.txt", "b\n");
    repo.write("new.txt", "n\n");
    const fs::path index = repo.path() / ".git" / "index";
    struct stat before {};
    ASSERT_EQ(::stat(index.c_str(), &before), 0);
    const std::string bytes = test::read_file(index);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    for (int round = 0; round < 2; ++round) {
        const auto snapshot = session->status();
        ASSERT_TRUE(snapshot) << snapshot.error().message();
        // --no-optional-locks keeps this comparison run from refreshing the index itself, which
        // would spoil the checks below.
        EXPECT_EQ(*snapshot,
                  *status::parse_status(repo.git({"--no-optional-locks", "status", "--porcelain=v2",
                                                  "--branch", "-z", "--untracked-files=all"})));
    }
    struct stat after {};
    ASSERT_EQ(::stat(index.c_str(), &after), 0);
    EXPECT_EQ(test::read_file(index), bytes);
    // Git replaces an index by renaming a lock file over it, so a rewrite with equal bytes would
    // still show as a new inode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    std::size_t private_reads = 0;
    for (const auto& entry : session->command_log()) {
        private_reads += entry.display_command.find("core.splitIndex=false") != std::string::npos;
    }
    EXPECT_EQ(private_reads, 2u);
}

}  // namespace
}  // namespace corvane::core::repository
