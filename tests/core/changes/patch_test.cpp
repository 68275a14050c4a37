/*
 * Checks two steps around applying a patch: one rewrites a hunk header so that the side to be
 * written starts where the side being read does, the other puts a file's own bytes back around
 * what the patch changed. Each test is a table of rows over one shared file header.
 */
#include "changes/patch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "changes/diff.h"

namespace corvane::core {
namespace {

const std::string file_header =
    "diff --git a/f.txt b/f.txt\n"
    "index 1111111..2222222 100644\n"
    "--- a/f.txt\n"
    "+++ b/f.txt\n";

TEST(AnchorHunkStart, TheWrittenSideStartsWhereTheReadSideHasTheLines) {
    struct Row {
        const char* name;
        const char* header;
        bool reverse;
        const char* expected;
    };
    // Forward reads the old side and reverse the new one; the side read keeps its start and the
    // other follows it. A side without lines names the line before the gap, so reading -20,0 puts
    // the new line at 21. A start of 0 stays as it is for a created or emptied file.
    const Row rows[] = {
        {"forward", "@@ -20,6 +30,8 @@ heading", false, "@@ -20,6 +20,8 @@ heading"},
        {"forward insertion", "@@ -20,0 +31 @@", false, "@@ -20,0 +21,1 @@"},
        {"forward deletion", "@@ -30 +40,0 @@", false, "@@ -30,1 +30,0 @@"},
        {"forward creation", "@@ -0,0 +1,3 @@", false, "@@ -0,0 +1,3 @@"},
        {"forward emptying", "@@ -1,3 +0,0 @@", false, "@@ -1,3 +0,0 @@"},
        {"reverse", "@@ -20,6 +30,8 @@ heading", true, "@@ -30,6 +30,8 @@ heading"},
        {"reverse deletion", "@@ -30 +40,0 @@", true, "@@ -41,1 +40,0 @@"},
        {"reverse insertion", "@@ -20,0 +31 @@", true, "@@ -31,0 +31,1 @@"},
        {"reverse creation", "@@ -0,0 +1,3 @@", true, "@@ -0,0 +1,3 @@"},
        {"reverse emptying", "@@ -1,3 +0,0 @@", true, "@@ -1,3 +0,0 @@"},
    };
    const std::string body = "-x\n+y\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<std::string> anchored =
            diff::anchor_hunk_start(file_header + row.header + "\n" + body, row.reverse);
        ASSERT_TRUE(anchored.has_value()) << anchored.error();
        EXPECT_EQ(*anchored, file_header + row.expected + "\n" + body);
    }
    // A patch without a hunk header is an error, not an unchanged copy.
    EXPECT_FALSE(diff::anchor_hunk_start(file_header, false).has_value());
}

TEST(KeepUntouchedLines, LinesThePatchKeptComeFromTheFileAsItWas) {
    struct Row {
        const char* name;
        const char* before;
        const char* written;
        const char* hunk;
        std::optional<std::string> expected;
    };
    // The patch is taken in reverse: written already holds the minus lines, before still holds the
    // plus lines. In the first row a, b and d come from before with their own line endings, and c
    // alone comes from written, with its carriage return.
    const Row rows[] = {
        {"restored line as git wrote it", "a\nb\r\nX\nd\n", "a\r\nb\r\nc\r\nd\r\n",
         "@@ -2,2 +2,2 @@\n b\n-c\n+X\n", "a\nb\r\nc\r\nd\n"},
        {"removed line", "a\nX\nb\n", "a\r\nb\r\n", "@@ -1,0 +2 @@\n+X\n", "a\nb\n"},
        {"restored line without a line feed", "a\n", "a\r\nb",
         "@@ -2 +1,0 @@\n-b\n\\ No newline at end of file\n", "a\nb"},
        {"one line more than the patch explains", "a\nX\n", "a\r\nc\r\nd\r\n",
         "@@ -2 +2 @@\n-c\n+X\n", std::nullopt},
        {"hunk beyond the file", "a\n", "a\n", "@@ -5 +5 @@\n-c\n+X\n", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(patch::keep_untouched_lines(row.before, row.written, file_header + row.hunk),
                  row.expected);
    }
}

}  // namespace
}  // namespace corvane::core
