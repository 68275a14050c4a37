/*
 * Checks the parsers that turn git's stash listing and LFS status lines into records, using
 * handwritten byte strings and no repository. The stash reference parser is tested alone first;
 * the list parser then reports the same error when an entry carries a bad reference. An entry has
 * four fields: reference, object ID, timestamp and subject. Refusals are compared by exact
 * message, so rewording one breaks a test here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "repository/lfs.h"
#include "repository/stash.h"

namespace corvane::core::repository {
namespace {

// Fields joined by NUL bytes, as the listing prints one entry.
std::string line_of(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        if (index > 0) {
            line.push_back('\0');
        }
        line += fields[index];
    }
    return line;
}

TEST(StashReference, AcceptsOnlyTheStashForm) {
    EXPECT_EQ(parse_stash_reference("stash@{0}").value(), 0u);
    // Leading zeros are read as decimal, so "007" gives 7. The greatest index accepted is
    // 4294967295, the top of 32 unsigned bits; one more still has the right form but fails with a
    // range error.
    EXPECT_EQ(parse_stash_reference("stash@{007}").value(), 7u);
    EXPECT_EQ(parse_stash_reference("stash@{4294967295}").value(), 4294967295u);
    for (const char* bad : {"stash@{}", "stash@{-1}", "stash@{1", "refs/stash", "stash@{0} ",
                            " stash@{0}", "stash@{+1}"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parse_stash_reference(bad).error(),
                  GitCoreError::InvalidStash{"stash reference has an invalid format"});
    }
    EXPECT_EQ(parse_stash_reference("stash@{4294967296}").error(),
              GitCoreError::InvalidStash{"stash index is out of range"});
}

TEST(StashList, SplitsSubjectsIntoBranchAndMessage) {
    const std::string oid(40, 'a');
    struct Row {
        std::string subject;
        std::string branch;
        std::string message;
    };
    // A subject without the "WIP on " or "On " prefix, or without ": " after the branch, becomes
    // the message whole and leaves the branch empty. The last row gives its lengths, 14 and 8,
    // because a plain literal would end at the embedded NUL; a NUL inside the subject must not
    // count as a fifth field.
    const std::vector<Row> rows = {
        {"WIP on main: 1a2b3c4 Fix build", "main", "1a2b3c4 Fix build"},
        {"On feature/x: before rebase", "feature/x", "before rebase"},
        {"On topic: ", "topic", ""},
        {"autostash", "", "autostash"},
        {"WIP on main", "", "WIP on main"},
        {std::string("On a: with\0nul", 14), "a", std::string("with\0nul", 8)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.subject);
        auto entries = parse_stash_list(line_of({"stash@{3}", oid, "-12", row.subject}) + "\r\n");
        ASSERT_TRUE(entries) << entries.error();
        ASSERT_EQ(entries->size(), 1u);
        EXPECT_EQ((*entries)[0], (StashEntry{"stash@{3}", 3, oid, row.branch, row.message, -12}));
    }
    EXPECT_TRUE(parse_stash_list("")->empty());
}

TEST(StashList, RefusesMalformedLines) {
    const std::string oid(40, 'a');
    struct Row {
        std::string line;
        std::string message;
    };
    const std::vector<Row> rows = {
        {line_of({"stash@{0}", oid, "1"}), "stash list record has an unexpected field count"},
        {line_of({"stash@{x}", oid, "1", "s"}), "stash reference has an invalid format"},
        {line_of({"stash@{0}", "abc", "1", "s"}), "stash object ID has an invalid format"},
        {line_of({"stash@{0}", oid, "-", "s"}), "stash timestamp is not an integer"},
        {line_of({"stash@{0}", oid, "\xff", "s"}), "stash timestamp is not UTF-8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(parse_stash_list(row.line).error(), GitCoreError::InvalidStash{row.message});
    }
}

TEST(LfsStatusLine, ParsesOnlyTheStatusShape) {
    auto file = parse_lfs_status_line("M  big.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, (LfsFileStatus{"big.bin", "big.bin", false, "M", " "}));
    EXPECT_FALSE(parse_lfs_status_line("M  "));
    EXPECT_FALSE(parse_lfs_status_line("MMxname"));
    // A tab separates the path as well as a space does. The path keeps its raw byte 0xFF, while
    // the status byte 0xE9 comes back as the two UTF-8 bytes of U+00E9.
    auto lossy = parse_lfs_status_line("?\xe9\tn\xff.bin");
    ASSERT_TRUE(lossy);
    EXPECT_EQ(lossy->path, "n\xff.bin");
    EXPECT_TRUE(lossy->is_lossy_display);
    EXPECT_EQ(lossy->worktree_status, "\xc3\xa9");
}

}  // namespace
}  // namespace corvane::core::repository
