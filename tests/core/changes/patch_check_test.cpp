/*
 * Checks the text side of patch handling without running git: spotting hunks without context,
 * building the arguments of git apply, and parsing numstat output and error messages. The first
 * two are linked, because the patch text itself decides whether --unidiff-zero is passed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "changes/patch.h"

namespace corvane::core::patch {
namespace {

using namespace std::string_literals;

TEST(PatchContext, ZeroContextHunkIsFoundOnlyWhereAHunkHasNoContextLine) {
    struct Row {
        const char* name;
        std::string patch;
        bool expected;
    };
    const std::string header = "diff --git a/f b/f\n--- a/f\n+++ b/f\n";
    // One bare hunk is enough: in the third row the first hunk has context but "@@ -9,0 +10 @@"
    // holds only an added line. A wholly empty line counts as blank context, "--- x" inside a hunk
    // is the removal of "-- x", and the no-newline marker is not context.
    const std::vector<Row> rows{
        {"context around", header + "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n", false},
        {"no context", header + "@@ -2 +2 @@\n-b\n+B\n", true},
        {"second hunk without context",
         header + "@@ -1,2 +1,2 @@\n a\n-b\n+B\n@@ -9,0 +10 @@\n+new\n", true},
        {"blank context line", header + "@@ -1,2 +1,2 @@\n\n-b\n+B\n", false},
        {"minus lines that look like headers", header + "@@ -1,3 +1,2 @@\n a\n--- x\n c\n", false},
        {"no newline marker", header + "@@ -1 +1 @@\n-b\n\\ No newline at end of file\n+B\n", true},
        {"binary", "diff --git a/f b/f\nGIT binary patch\nliteral 0\n", false},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(has_zero_context_hunk(row.patch), row.expected) << row.name;
    }
}

TEST(PatchContext, ApplyArgumentsFollowTheOptions) {
    const std::string with_context = "@@ -1,2 +1,2 @@\n a\n-b\n+B\n";
    EXPECT_EQ(apply_arguments({PatchApplyTarget::index, true, true}, false, with_context),
              (std::vector<std::string>{"apply", "--binary", "--cached", "--reverse", "--3way"}));
    // Default options name no --cached, and --unidiff-zero appears because git apply otherwise
    // refuses hunks without context.
    EXPECT_EQ(apply_arguments({}, true, "@@ -1 +1 @@\n-b\n+B\n"),
              (std::vector<std::string>{"apply", "--binary", "--unidiff-zero", "--check"}));
}

TEST(PatchNumstat, RecordsAndTheirErrors) {
    // The s suffix keeps the NUL bytes that end each record; a plain literal would stop at the
    // first. The extra NUL at the end must not add a third file.
    Result<std::vector<PatchFile>> files = parse_numstat("1\t2\ta.txt\0-\t-\tbin\xff\0\0"s);
    ASSERT_TRUE(files.has_value()) << files.error();
    ASSERT_EQ(files->size(), 2U);
    EXPECT_EQ((*files)[0], (PatchFile{"a.txt", "a.txt", 1, 2, false}));
    EXPECT_EQ((*files)[1].path, "bin\xff");
    // The path keeps the raw byte, while the display form spells it out as text.
    EXPECT_EQ((*files)[1].display_path, "bin\\xFF");
    EXPECT_TRUE((*files)[1].is_binary);
    struct Row {
        std::string output;
        const char* message;
    };
    // A null message marks the row that must parse: "+3" is read as 3. "1\t2" lacks the second tab
    // and is malformed, but "1\t2\t" has it and fails only for its empty path.
    for (const Row& row : std::vector<Row>{{"1\t2"s, "Patch numstat is malformed"},
                                           {"1\t"s, "Patch numstat is malformed"},
                                           {"1\t2\t"s, "Patch numstat path is empty"},
                                           {"x\t2\tf"s, "Patch numstat count is malformed"},
                                           {"\xff\t2\tf"s, "Patch numstat count is malformed"},
                                           {"+3\t-\tf"s, nullptr}}) {
        Result<std::vector<PatchFile>> parsed = parse_numstat(row.output);
        if (row.message == nullptr) {
            ASSERT_TRUE(parsed.has_value()) << row.output;
            EXPECT_EQ((*parsed)[0].additions, 3U);
            continue;
        }
        ASSERT_FALSE(parsed.has_value()) << row.output;
        EXPECT_EQ(parsed.error(), GitCoreError(GitCoreError::InvalidPatch{row.message}));
    }
}

TEST(PatchDiagnostics, MessagesAndTheirPaths) {
    const PatchCheckReport report = failed_check_report(
        42, {},
        "error: patch failed: dir/a.txt:12\r\n  error: b.txt: patch does not apply\n\n"
        "error: \npatch failed: c.txt:x\n");
    // Lines are trimmed and blank ones dropped. A path is taken from "dir/a.txt:12" but not from
    // "c.txt:x", where no line number follows the colon. A bare "error:" stays as its own message.
    const std::vector<PatchDiagnostic> expected{
        {"dir/a.txt", "patch failed: dir/a.txt:12"},
        {"b.txt", "b.txt: patch does not apply"},
        {std::nullopt, "error:"},
        {std::nullopt, "patch failed: c.txt:x"},
    };
    EXPECT_EQ(report.diagnostics, expected);
    EXPECT_FALSE(report.can_apply);
    EXPECT_EQ(report.patch_size, 42U);
    // Output with nothing but blanks still gives one diagnostic, so a failed check never comes
    // without a reason.
    EXPECT_EQ(failed_check_report(1, {}, " \n").diagnostics,
              (std::vector<PatchDiagnostic>{{std::nullopt, "Patch cannot be applied"}}));
}

}  // namespace
}  // namespace corvane::core::patch
