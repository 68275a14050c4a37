/*
 * Checks how parse_worktree_list turns the NUL-separated output of git's worktree listing into
 * records. Some tests feed it the listing of a temporary repository, and one uses hand-written
 * bytes for shapes such as missing terminators. The second argument is the path that decides which
 * record is marked current.
 */
#include "repository/worktree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_repo.h"

namespace corvane::core::worktree {
namespace {

using test::TempRepo;

std::string listing(const TempRepo& repo) {
    return repo.git({"worktree", "list", "--porcelain", "-z"});
}

TEST(WorktreeList, RecordsEqualGitsListing) {
    TempRepo repo;
    const std::string head = repo.commit_file("a.txt", "a\n", "base");
    const std::string root = repo.path().string();
    const std::string detached = root + "-detached";
    const std::string locked = root + "-locked";
    // The byte FF is never valid in UTF-8, so this path and its branch test names that cannot be
    // shown as they are.
    const std::string lossy = root + "-\xff";
    const std::string pruned = root + "-pruned";
    repo.git({"worktree", "add", "--quiet", "--detach", detached});
    repo.git({"worktree", "add", "--quiet", "-b", "side", locked});
    repo.git({"worktree", "lock", "--reason", "in use", locked});
    repo.git({"worktree", "add", "--quiet", "-b", "odd-\xff", lossy});
    repo.git({"worktree", "add", "--quiet", "-b", "gone", pruned});
    // Deleting the folder directly leaves git's administrative entry behind, so the worktree is
    // still listed, now as prunable.
    std::filesystem::remove_all(pruned);

    // Git lists the linked worktrees by the names of their administrative folders.
    auto worktrees = parse_worktree_list(listing(repo), root);
    // Removed once the listing is captured and before the assertions, so a failed parse leaves no
    // folders behind.
    for (const auto& path : {detached, locked, lossy}) {
        std::filesystem::remove_all(path);
    }
    ASSERT_TRUE(worktrees.has_value()) << worktrees.error();

    // EF BF BD is U+FFFD, the replacement character. The display path uses it for the bad byte,
    // while the display branch spells the byte out as \xFF; the raw fields keep it unchanged.
    const std::string replaced = root + "-\xef\xbf\xbd";
    EXPECT_EQ(*worktrees,
              (std::vector<WorktreeInfo>{
                  {root, root, false, head, "main", "main", false, false, false, false, true},
                  {detached, detached, false, head, std::nullopt, std::nullopt, false, true, false,
                   false, false},
                  {locked, locked, false, head, "side", "side", false, false, true, false, false},
                  {pruned, pruned, false, head, "gone", "gone", false, false, false, true, false},
                  {lossy, replaced, true, head, "odd-\xff", "odd-\\xFF", false, false, false, false,
                   false},
              }));
}

TEST(WorktreeList, BareRepositoryHasNoHead) {
    TempRepo repo(TempRepo::Options{.bare = true});
    // A bare repository's record has no HEAD line, so the id stays empty and the branch absent.
    // The unrelated path keeps it from being current.
    auto worktrees = parse_worktree_list(listing(repo), "/elsewhere");
    ASSERT_TRUE(worktrees.has_value()) << worktrees.error();
    ASSERT_EQ(worktrees->size(), 1u);
    EXPECT_TRUE((*worktrees)[0].is_bare);
    EXPECT_EQ((*worktrees)[0].head_oid, "");
    EXPECT_EQ((*worktrees)[0].branch, std::nullopt);
    EXPECT_FALSE((*worktrees)[0].is_current);
}

TEST(WorktreeList, CurrentOnlyByExactBytes) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    // The added slash names the same folder but differs in bytes, so no record matches.
    auto worktrees = parse_worktree_list(listing(repo), repo.path().string() + "/");
    ASSERT_TRUE(worktrees.has_value());
    EXPECT_FALSE((*worktrees)[0].is_current);
}

TEST(WorktreeList, HandWrittenEdges) {
    struct Row {
        const char* name;
        std::string output;
        std::size_t count;
    };
    // Lengths are given because a plain C string would end at the first NUL. The first row is 11 +
    // 1 + 6 + 1 + 19 = 38 bytes and stops without a terminator, yet still yields its record. Extra
    // empty lines before or between records add none.
    const std::vector<Row> rows = {
        {"no final empty line", std::string("worktree /a\0HEAD 1\0branch refs/heads/x", 38), 1},
        {"leading empty lines", std::string("\0\0worktree /a\0\0\0worktree /b\0\0", 29), 2},
        {"empty", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto worktrees = parse_worktree_list(row.output, "/a");
        ASSERT_TRUE(worktrees.has_value()) << worktrees.error();
        EXPECT_EQ(worktrees->size(), row.count);
    }

    // Stripping "refs/heads/" leaves nothing, and the branch is then present but empty, not
    // absent.
    auto bare_prefix =
        parse_worktree_list(std::string("worktree /a\0branch refs/heads/\0", 31), "");
    ASSERT_TRUE(bare_prefix.has_value());
    EXPECT_EQ((*bare_prefix)[0].branch, std::optional<std::string>(""));

    // The empty line closes the first record, so "HEAD 1" opens one without a path. That fails the
    // whole parse, although the first record was complete.
    auto missing = parse_worktree_list(std::string("worktree /a\0\0HEAD 1\0bare\0\0", 26), "/a");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), GitCoreError::InvalidRefs{"worktree record is missing its path"});
}

}  // namespace
}  // namespace corvane::core::worktree
