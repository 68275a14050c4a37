/*
 * Checks that a patch cut down to some lines of a hunk still applies and changes just those lines.
 * The tests make a real diff in a temporary repository, take its single hunk, rebuild it from a
 * list of line indexes, compare the text and then hand it to git apply. The direction given to the
 * rebuild must match the one given to git apply, because it decides what becomes of the lines that
 * were not selected. The last tests cover broken headers and the change of a line into context.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "changes/diff.h"
#include "core/diff_arguments.h"
#include "support/temp_repo.h"

namespace corvane::core::diff {
namespace {

using corvane::test::TempRepo;

std::string git_diff_of(const TempRepo& repo, const std::vector<std::string>& extra) {
    return repo.git(corvane::test::pinned_diff_arguments(extra));
}

std::string only_hunk_patch(const std::string& output) {
    Result<DiffDocument> document = parse_unified_diff(output, false);
    // The function returns a value, so the fatal ASSERT macros cannot be used here; a wrong hunk
    // count is reported and the test goes on with the first hunk.
    EXPECT_TRUE(document.has_value());
    EXPECT_EQ(document->hunks.size(), 1u);
    return document->hunks.at(0).patch;
}

std::string numbered_span(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

std::string file_header(const std::string& patch) {
    // The rebuilt patch must keep these lines as git wrote them. Without any @@ the whole patch is
    // returned, as find then gives npos.
    return patch.substr(0, patch.find("@@"));
}

void apply(const TempRepo& repo, const std::string& patch, std::vector<std::string> options) {
    std::vector<std::string> args{"apply"};
    args.insert(args.end(), options.begin(), options.end());
    // Given no file name, git apply reads the patch from standard input. A failed check leaves
    // this helper alone, so the calling test still runs its own comparisons.
    const auto result = repo.git_result(args, patch);
    ASSERT_EQ(result.exit_code, 0) << result.err << patch;
}

// Line 11 of a twenty-line file is replaced by the two lines C and D; with one context line the
// hunk is: context "line 10", deletion "line 11", additions C and D, context "line 12".
class ReplacedLine : public testing::Test {
  protected:
    void SetUp() override {
        repo.commit_file("f.txt", numbered_span(1, 20), "base");
        repo.write("f.txt", numbered_span(1, 10) + "C\nD\n" + numbered_span(12, 20));
    }
    std::string hunk(std::vector<std::string> extra = {}) {
        // Options such as --cached have to stand before the -- that ends them, so the fixed part
        // is appended after the caller's.
        extra.insert(extra.end(), {"--unified=1", "--", "f.txt"});
        const std::string patch = only_hunk_patch(git_diff_of(repo, extra));
        EXPECT_NE(patch.find("@@ -10,3 +10,4 @@ line 9\n line 10\n-line 11\n+C\n+D\n line 12\n"),
                  std::string::npos);
        return patch;
    }
    TempRepo repo;
};

TEST_F(ReplacedLine, StageOneAdditionForward) {
    const std::string patch = hunk();
    // Forward, the old side must match the index as it is. The deletion at 1 was not selected and
    // becomes context, the addition of C at 2 is dropped, and D at 3 stays: three old lines, four
    // new ones.
    const Result<std::string> rebuilt = build_selected_lines_patch(patch, {3}, false);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(*rebuilt,
              file_header(patch) + "@@ -10,3 +10,4 @@ line 9\n line 10\n line 11\n+D\n line 12\n");
    apply(repo, *rebuilt, {"--cached"});
    EXPECT_EQ(repo.git({"show", ":f.txt"}), numbered_span(1, 11) + "D\n" + numbered_span(12, 20));
}

TEST_F(ReplacedLine, UnstageOneDeletionInReverse) {
    repo.git({"add", "f.txt"});
    const std::string patch = hunk({"--cached"});
    // In reverse, the new side must match the index, so the roles swap: the additions C and D that
    // were not selected become context, and the selected deletion is kept. That gives five old
    // lines and four new ones.
    const Result<std::string> rebuilt = build_selected_lines_patch(patch, {1}, true);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(*rebuilt, file_header(patch) +
                            "@@ -10,5 +10,4 @@ line 9\n line 10\n-line 11\n C\n D\n line 12\n");
    apply(repo, *rebuilt, {"--cached", "--reverse"});
    EXPECT_EQ(repo.git({"show", ":f.txt"}),
              numbered_span(1, 11) + "C\nD\n" + numbered_span(12, 20));
}

TEST_F(ReplacedLine, DiscardOneAdditionInReverse) {
    const std::string patch = hunk();
    const Result<std::string> rebuilt = build_selected_lines_patch(patch, {2, 99}, true);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(*rebuilt,
              file_header(patch) + "@@ -10,3 +10,4 @@ line 9\n line 10\n+C\n D\n line 12\n");
    apply(repo, *rebuilt, {"--reverse"});
    EXPECT_EQ(repo.read("f.txt"), numbered_span(1, 10) + "D\n" + numbered_span(12, 20));
    // Without --cached the patch changes the working file alone, so the index must still hold the
    // committed text.
    EXPECT_EQ(repo.git({"show", ":f.txt"}), numbered_span(1, 20));
}

TEST_F(ReplacedLine, SelectionsWithoutAChange) {
    const std::string patch = hunk();
    // Nothing selected, context lines alone and indexes beyond the hunk all leave no change, in
    // either direction.
    for (const std::vector<std::uint32_t>& selection :
         {std::vector<std::uint32_t>{}, {0, 4}, {7, 8}}) {
        for (const bool reverse : {false, true}) {
            const Result<std::string> rebuilt =
                build_selected_lines_patch(patch, selection, reverse);
            ASSERT_FALSE(rebuilt.has_value());
            EXPECT_EQ(rebuilt.error(), GitCoreError::EmptyPatch{});
        }
    }
}

TEST_F(ReplacedLine, ZeroContextLines) {
    const std::string patch = only_hunk_patch(git_diff_of(repo, {"--unified=0", "--", "f.txt"}));
    // With no context lines the deletion itself is at index 0. The new side is left with a count
    // of zero, and git apply takes such a hunk only with --unidiff-zero.
    const Result<std::string> rebuilt = build_selected_lines_patch(patch, {0}, false);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(*rebuilt, file_header(patch) + "@@ -11,1 +11,0 @@ line 10\n-line 11\n");
    apply(repo, *rebuilt, {"--cached", "--unidiff-zero"});
    EXPECT_EQ(repo.git({"show", ":f.txt"}), numbered_span(1, 10) + numbered_span(12, 20));
}

// "x" becomes "y", and the last line "b", which has no line feed, is deleted.
class DeletedLastLineWithoutLineFeed : public testing::Test {
  protected:
    void SetUp() override {
        repo.commit_file("f.txt", "x\na\nb", "base");
        repo.write("f.txt", "y\na\n");
        patch = only_hunk_patch(git_diff_of(repo, {"--", "f.txt"}));
        EXPECT_NE(patch.find("@@ -1,3 +1,2 @@\n-x\n+y\n a\n-b\n\\ No newline at end of file\n"),
                  std::string::npos);
    }
    TempRepo repo;
    std::string patch;
};

TEST_F(DeletedLastLineWithoutLineFeed, ForwardKeepsTheMarkerWithTheContextLine) {
    // The deletion of b at index 3 becomes context. Its marker has to stay behind it, because the
    // index still ends in b without a line feed.
    const Result<std::string> rebuilt = build_selected_lines_patch(patch, {0, 1}, false);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(*rebuilt, file_header(patch) +
                            "@@ -1,3 +1,3 @@\n-x\n+y\n a\n b\n\\ No newline at end of file\n");
    apply(repo, *rebuilt, {"--cached"});
    EXPECT_EQ(repo.git({"show", ":f.txt"}), "y\na\nb");
}

TEST_F(DeletedLastLineWithoutLineFeed, ReverseDropsTheMarkerWithTheDeletion) {
    // In reverse the deletion of b is dropped. A marker left behind would then follow a and claim
    // that a has no line feed, which does not match the working file.
    const Result<std::string> rebuilt = build_selected_lines_patch(patch, {0, 1}, true);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(*rebuilt, file_header(patch) + "@@ -1,2 +1,2 @@\n-x\n+y\n a\n");
    apply(repo, *rebuilt, {"--reverse"});
    EXPECT_EQ(repo.read("f.txt"), "x\na\n");
}

// The last line "b", which has no line feed, is replaced by "c", which has none either. Keeping
// one side's change alone puts a line after "b" on that side, so "b" needs a line feed there;
// a missing-line-feed marker kept after "b" glued the two lines into "bc".
TEST(SelectedLinesPatch, MarkerIsNotKeptBeforeALaterLineOfTheSameSide) {
    struct Row {
        const char* name;
        bool staged;
        std::vector<std::uint32_t> selection;
    };
    // The marker takes an index of its own: a is 0, the deletion of b is 1, its marker 2 and the
    // addition of c 3. The staged flag also picks the reverse direction, and both rows must end in
    // the same index content.
    const Row rows[] = {
        {"stage the addition alone", false, {3}},
        {"unstage the deletion alone", true, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        repo.commit_file("f.txt", "a\nb", "base");
        repo.write("f.txt", "a\nc");
        if (row.staged) {
            repo.git({"add", "f.txt"});
        }
        std::vector<std::string> extra;
        if (row.staged) {
            extra.emplace_back("--cached");
        }
        extra.insert(extra.end(), {"--", "f.txt"});
        const std::string patch = only_hunk_patch(git_diff_of(repo, extra));
        ASSERT_NE(patch.find(" a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of "
                             "file\n"),
                  std::string::npos);
        const Result<std::string> rebuilt =
            build_selected_lines_patch(patch, row.selection, row.staged);
        ASSERT_TRUE(rebuilt.has_value());
        std::vector<std::string> options{"--cached"};
        if (row.staged) {
            options.emplace_back("--reverse");
        }
        apply(repo, *rebuilt, options);
        EXPECT_EQ(repo.git({"show", ":f.txt"}), "a\nb\nc");
    }
}

TEST(SelectedLinesPatch, MalformedPatches) {
    struct Row {
        const char* name;
        std::string patch;
        GitCoreError expected;
    };
    const std::string header = "diff --git a/f b/f\n--- a/f\n+++ b/f\n";
    // The messages tell a missing header, a header without its line feed and an unreadable range
    // apart. A sound header with no body is an empty patch, even though index 0 was asked for.
    const Row rows[] = {
        {"no hunk header", header + "-x\n", GitCoreError::InvalidDiff{"patch has no hunk header"}},
        {"incomplete hunk header", header + "@@ -1 +1 @@",
         GitCoreError::InvalidDiff{"hunk header is incomplete"}},
        {"malformed hunk header", header + "@@ -1 +x @@\n-a\n",
         GitCoreError::InvalidDiff{"invalid hunk header @@ -1 +x @@"}},
        {"nothing after the header", header + "@@ -1 +1 @@\n", GitCoreError::EmptyPatch{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<std::string> rebuilt = build_selected_lines_patch(row.patch, {0}, false);
        ASSERT_FALSE(rebuilt.has_value());
        EXPECT_EQ(rebuilt.error(), row.expected);
    }
}

TEST(SelectedLinesPatch, AsContextLine) {
    // The sign alone is replaced, so a carriage return survives and a bare sign becomes an empty
    // context line.
    EXPECT_EQ(as_context_line("+a\r\n"), " a\r\n");
    EXPECT_EQ(as_context_line("-"), " ");
}

}  // namespace
}  // namespace corvane::core::diff
