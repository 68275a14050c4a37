/*
 * Checks the helpers for discarding whole files. The first group works on plain strings:
 * collecting and ordering paths, spotting submodule entries in a git listing and splitting paths
 * into batches. The second resolves paths in a temporary repository, where a path that must not be
 * touched is an error, a missing file is a valid answer, and a present one is described by a state
 * that can be compared later, content hash included.
 */
#include "changes/file_discard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_repo.h"

namespace corvane::core::file_discard {
namespace {

using corvane::test::TempRepo;
using namespace std::string_literals;

TEST(FileDiscardPaths, OriginalPathsAppendOnlyPresentOnes) {
    const std::vector<FileDiscardTarget> targets{
        {"new.txt", false, "old.txt"}, {"plain.txt", false, std::nullopt}, {"b", false, "a"}};
    // The function appends: the entry already there survives, and the old names follow in target
    // order, with nothing added for plain.txt.
    std::vector<std::string> out{"kept"};
    original_paths(targets, out);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "old.txt", "a"}));
}

TEST(FileDiscardPaths, SortUniquePutsPrefixFirst) {
    std::vector<std::string> paths{"b", "a/b", "a", "b", "a"};
    sort_unique(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"a", "a/b", "b"}));
}

TEST(FileDiscardPaths, GitlinkEntryIsFoundInAnyRecord) {
    struct Row {
        const char* name;
        std::string listing;
        bool expected;
    };
    // Git marks a submodule by mode 160000. Records end with a NUL, so the listings are
    // std::string literals, and the last record counts even without one; a bare mode with nothing
    // after it does not.
    const std::vector<Row> rows{
        {"empty", "", false},
        {"file", "100644 e69de29bb2d1d6434b8b29ae775ad8c2e48c5391 0\ta\0"s, false},
        {"second record", "100644 e69d 0\ta\0"s + "160000 abcd 0\tsub\0"s, true},
        {"last without nul", "100644 e69d 0\ta\0"s + "160000 abcd 0\tsub", true},
        {"too short", "160000"s, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(contains_gitlink_entry(row.listing), row.expected) << row.name;
    }
}

TEST(FileDiscardPaths, BatchesStayUnderTheBudget) {
    std::vector<std::string> paths;
    for (int index = 0; index < 100; ++index) {
        paths.push_back("path-" + std::to_string(1000 + index));
    }
    // The short paths take 10 bytes each, counting one extra byte per path, so at most 12 fit into
    // 120. This one is over the budget on its own and must get a batch to itself, neither dropped
    // nor split.
    paths.push_back(std::string(300, 'x'));
    const std::vector<std::vector<std::string>> batches = path_batches(paths, 120);
    std::vector<std::string> joined;
    for (const std::vector<std::string>& batch : batches) {
        std::size_t bytes = 0;
        for (const std::string& path : batch) {
            bytes += path.size() + 1;
        }
        EXPECT_TRUE(bytes <= 120 || batch.size() == 1);
        joined.insert(joined.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(joined, paths);
    EXPECT_EQ(batches.back(), std::vector<std::string>{std::string(300, 'x')});
}

TEST(FileDiscardTargets, RefusesUnsafePathsAndFolders) {
    TempRepo repo;
    repo.write("dir/file.txt", "content\n");
    // The link stays inside the repository, and still a path that leads through it is refused.
    std::filesystem::create_symlink("dir", repo / "link");
    struct Row {
        const char* path;
        bool invalid_path;
    };
    for (const Row& row : std::vector<Row>{{".git/config", true},
                                           {"dir/.git", true},
                                           {"../outside", true},
                                           {"/etc/passwd", true},
                                           {"", true},
                                           {"link/file.txt", true},
                                           {"dir/file.txt/x", true},
                                           {"dir", false}}) {
        Result<DiscardTargetState> state = resolve_discard_target(repo.path(), row.path);
        ASSERT_FALSE(state.has_value()) << row.path;
        if (row.invalid_path) {
            EXPECT_TRUE(state.error().is<GitCoreError::InvalidPath>()) << row.path;
        } else {
            EXPECT_EQ(state.error(), GitCoreError(GitCoreError::InvalidDiff{
                                         "File discard is unavailable for directories or "
                                         "submodules"}));
        }
    }
}

TEST(FileDiscardTargets, ReportsMissingFilesAndLinks) {
    TempRepo repo;
    repo.write("file.txt", "content\n");
    std::filesystem::create_symlink("file.txt", repo / "link");
    // Here the parent folder is missing as well, which still counts as absent; a parent that is a
    // file, as in dir/file.txt/x above, makes the path invalid.
    Result<DiscardTargetState> missing = resolve_discard_target(repo.path(), "gone/file.txt");
    ASSERT_TRUE(missing.has_value()) << missing.error();
    EXPECT_FALSE(missing->present);
    Result<DiscardTargetState> link = resolve_discard_target(repo.path(), "link");
    ASSERT_TRUE(link.has_value()) << link.error();
    EXPECT_TRUE(link->present);
    EXPECT_EQ(link->link_target, "file.txt");
}

// A rewrite of the same size within one tick of the file clock leaves the stat data alike; the
// content hash must still tell the two apart.
TEST(FileDiscardTargets, SameSizeRewriteWithRestoredTimesDiffers) {
    TempRepo repo;
    repo.write("file.txt", "aaaa\n");
    Result<DiscardTargetState> before = resolve_discard_target(repo.path(), "file.txt");
    ASSERT_TRUE(before.has_value()) << before.error();
    const auto written = std::filesystem::last_write_time(repo / "file.txt");
    repo.write("file.txt", "bbbb\n");
    std::filesystem::last_write_time(repo / "file.txt", written);
    Result<DiscardTargetState> after = resolve_discard_target(repo.path(), "file.txt");
    ASSERT_TRUE(after.has_value()) << after.error();
    // The hash is compared by itself as well, since the inequality of the whole states could also
    // come from another field.
    EXPECT_NE(before->content_hash, after->content_hash);
    EXPECT_NE(*before, *after);
}

// A snapshot hashes a file as it reads it: a 1 GiB untracked file (sparse, so the test costs
// no disk) must not be held in memory. The state is taken in a child, whose peak memory the
// kernel reports alone.
TEST(FileDiscardTargets, HugeFileIsHashedInSmallMemory) {
    TempRepo repo;
    repo.write("huge.bin", "");
    ASSERT_EQ(::truncate((repo / "huge.bin").c_str(), off_t{1} << 30), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code and leaves by _exit, so that no destructor runs: the
    // one of its copied TempRepo could delete the folder the parent still uses.
    if (child == 0) {
        Result<DiscardTargetState> state = resolve_discard_target(repo.path(), "huge.bin");
        ::_exit(state && state->content_hash != sha1::Digest{} ? 0 : 1);
    }
    int status = 0;
    // The limit below is 262,144 KB, or 256 MiB: a quarter of the file, so holding the whole file
    // would exceed it.
    rusage usage{};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Kilobytes; the test process itself takes a few tens of them.
    EXPECT_LT(usage.ru_maxrss, 256 * 1024);
}

}  // namespace
}  // namespace corvane::core::file_discard
