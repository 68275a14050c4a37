/*
 * Checks how paths and revisions become git arguments: odd bytes pass through unchanged, while an
 * empty path, or a NUL in the revision, is refused as an invalid path.
 */
#include "changes/path_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::core::repository {
namespace {

TEST(PathArguments, CollectNonemptyPaths) {
    const std::vector<std::string> paths{"a b", std::string("x\0y", 3), "\xFF"};
    EXPECT_EQ(collect_nonempty_paths(paths), paths);
    EXPECT_EQ(collect_nonempty_paths({}), std::vector<std::string>{});
    // One empty path refuses the whole list instead of being left out of it.
    const auto refused = collect_nonempty_paths({"a", "", "b"});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), GitCoreError::InvalidPath{});
    EXPECT_EQ(refused.error().message(),
              "The repository path cannot be represented on this platform");
}

TEST(PathArguments, RevisionPathObject) {
    EXPECT_EQ(revision_path_object("HEAD", "dir/a b:c.txt"), "HEAD:dir/a b:c.txt");
    EXPECT_EQ(revision_path_object("", "a.txt"), ":0:a.txt");
    // The stage is written out because a path may itself look like one: a bare :0:x.txt would name
    // x.txt at stage 0.
    EXPECT_EQ(revision_path_object("", "0:x.txt"), ":0:0:x.txt");
    EXPECT_EQ(revision_path_object("HEAD", ""),
              std::unexpected<GitCoreError>(GitCoreError::InvalidPath{}));
    EXPECT_EQ(revision_path_object(std::string("HE\0AD", 5), "a"),
              std::unexpected<GitCoreError>(GitCoreError::InvalidPath{}));
}

}  // namespace
}  // namespace corvane::core::repository
