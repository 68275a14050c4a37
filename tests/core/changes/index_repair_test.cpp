/*
 * Covers the three file-level steps of repairing an index in a scratch directory: holding the lock
 * file, reading the damaged bytes and writing backups. No repository or git process takes part.
 * The lock test relies on scope, since each inner block destroys its lock before the directory is
 * looked at again.
 */
#include "changes/index_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace corvane::core::index_repair {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(IndexRepairLock, CreatedExclusivelyAndRemovedOnlyWhileItIsOurs) {
    TempDir dir;
    const fs::path path = dir / "index.lock";
    {
        auto lock = IndexRepairLock::create(path);
        ASSERT_TRUE(lock) << lock.error().message();
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_TRUE(same_file_identity(*lock));
        const auto second = IndexRepairLock::create(path);
        // While the first lock lives, a second attempt must report IndexLocked rather than a
        // general I/O error.
        ASSERT_FALSE(second);
        EXPECT_TRUE(second.error().is<GitCoreError::IndexLocked>());
    }
    EXPECT_FALSE(fs::exists(path));
    {
        auto lock = IndexRepairLock::create(path);
        ASSERT_TRUE(lock);
        test::write_file(dir / "other", "someone else's lock");
        // The rename puts a different file at the lock's path, so the destructor has to notice
        // that the path no longer leads to its own file and leave it there.
        fs::rename(dir / "other", path);
        EXPECT_FALSE(same_file_identity(*lock));
    }
    EXPECT_EQ(test::read_file(path), "someone else's lock");
    // The foreign file still occupies the path and would make the next exclusive create fail.
    fs::remove(path);
    {
        auto lock = IndexRepairLock::create(path);
        ASSERT_TRUE(lock);
        fs::rename(path, dir / "index");
        // Once the lock file has been renamed into place, keep() ends the lock's duty to remove
        // it.
        lock->keep();
    }
    EXPECT_TRUE(fs::exists(dir / "index"));
}

TEST(IndexRepairSnapshot, ReadsOnlyARegularIndex) {
    TempDir dir;
    test::write_file(dir / "index", "DIRC bytes");
    // The link leads to a readable regular file, so its refusal can only come from its being a
    // link.
    fs::create_symlink("index", dir / "link");
    fs::create_directory(dir / "folder");
    const auto read = read_index_for_repair(dir / "index");
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->content, "DIRC bytes");
    EXPECT_EQ(read->size, 10);
    const auto link = read_index_for_repair(dir / "link");
    ASSERT_FALSE(link);
    EXPECT_TRUE(link.error().is<GitCoreError::Io>());
    const auto folder = read_index_for_repair(dir / "folder");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(),
              GitCoreError(GitCoreError::InvalidOperation{
                  "Index repair requires a regular Index within the 256 MiB limit"}));
    EXPECT_FALSE(read_index_for_repair(dir / "missing"));
}

TEST(IndexRepairBackup, KeepsTheNewestFew) {
    TempDir dir;
    std::vector<fs::path> written;
    // Each stamp is set after write_backup returns, so during a call the new file carries the
    // current time and ranks above the earlier ones, stamped from 1000 up. Round 0 is therefore
    // the oldest and the first to go.
    for (int round = 0; round < 5; ++round) {
        const auto backup = write_backup(dir.path(), "corrupt " + std::to_string(round), 0600);
        ASSERT_TRUE(backup) << backup.error().message();
        // Distinct modification times, whatever the clock's resolution.
        const struct timespec times[2] = {{1000 + round, 0}, {1000 + round, 0}};
        ::utimensat(AT_FDCWD, backup->c_str(), times, 0);
        written.push_back(*backup);
    }
    std::size_t kept = 0;
    for (const auto& item : fs::directory_iterator(dir.path())) {
        ++kept;
        EXPECT_TRUE(item.path().filename().string().starts_with("index.corrupt."));
    }
    EXPECT_EQ(kept, kept_backups);
    EXPECT_TRUE(fs::exists(written.back()));
    EXPECT_EQ(test::read_file(written.back()), "corrupt 4");
    EXPECT_FALSE(fs::exists(written.front()));
}

}  // namespace
}  // namespace corvane::core::index_repair
