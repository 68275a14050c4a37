#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "changes/diff.h"
#include "core/git_stand_in.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using corvane::test::TempRepo;

// Starts each test with f.txt committed and its second line changed but not staged, which gives
// one unstaged hunk and an empty staged diff.
class FileDiff : public testing::Test {
  protected:
    void SetUp() override {
        repo.commit_file("f.txt", "one\ntwo\nthree\n", "base");
        repo.write("f.txt", "one\n2\nthree\n");
        Result<std::shared_ptr<Repository>> opened =
            Repository::open_with_default_runner(repo.path());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use session
        // without checking it again.
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        session = *opened;
    }
    // Members are destroyed in reverse order, so the fixture lets go of its session before the
    // temporary repository is removed.
    TempRepo repo;
    std::shared_ptr<Repository> session;
};

TEST_F(FileDiff, UnstagedStagedAndUntracked) {
    // The first flag picks the staged diff and the second marks the path as untracked. The last
    // argument is the byte limit, here the largest one accepted.
    const auto unstaged = session->diff("f.txt", false, false, 104857600);
    ASSERT_TRUE(unstaged.has_value()) << unstaged.error().message();
    ASSERT_EQ(unstaged->hunks.size(), 1u);
    // The default context covers the whole three-line file, hence "1,3" on both sides although one
    // line differs.
    EXPECT_EQ(unstaged->hunks[0].header, "@@ -1,3 +1,3 @@");
    EXPECT_TRUE(unstaged->text.starts_with("diff --git a/f.txt b/f.txt\n"));

    const auto staged = session->diff("f.txt", true, false, 104857600);
    ASSERT_TRUE(staged.has_value());
    // Nothing was staged, and that is a successful document without hunks, not an error.
    EXPECT_TRUE(staged->hunks.empty());

    repo.write("new file.txt", "a\nb\n");
    const auto untracked = session->diff("new file.txt", false, true, 104857600);
    ASSERT_TRUE(untracked.has_value()) << untracked.error().message();
    ASSERT_EQ(untracked->hunks.size(), 1u);
    // An untracked file is compared with nothing, so the old side is "0,0" and the new side counts
    // its two lines.
    EXPECT_EQ(untracked->hunks[0].header, "@@ -0,0 +1,2 @@");
}

TEST_F(FileDiff, ByteBudget) {
    const auto whole = session->diff("f.txt", false, false, 104857600);
    ASSERT_TRUE(whole.has_value());
    const std::uint64_t size = whole->loaded_bytes;

    // The limit is inclusive: a budget equal to the diff's size must not mark it as truncated, and
    // the document must equal the one read with the large budget.
    const auto exact = session->diff("f.txt", false, false, size);
    ASSERT_TRUE(exact.has_value());
    EXPECT_FALSE(exact->is_truncated);
    EXPECT_EQ(*exact, *whole);

    EXPECT_EQ(whole->whole_bytes, size);

    // Cut one byte short: the lines read show as a partial hunk, and the whole diff's size is
    // counted past the cut.
    const auto cut = session->diff("f.txt", false, false, size - 1);
    ASSERT_TRUE(cut.has_value()) << cut.error().message();
    EXPECT_TRUE(cut->is_truncated);
    ASSERT_EQ(cut->hunks.size(), 1u);
    EXPECT_TRUE(cut->hunks[0].is_partial);
    // A hunk that was cut carries no patch, so an incomplete change cannot be passed on for
    // staging or discarding.
    EXPECT_TRUE(cut->hunks[0].patch.empty());
    EXPECT_EQ(cut->whole_bytes, size);
    // Text is kept up to the last complete line. The diff ends with " three" and a newline, 7
    // bytes, and the budget lacks the final newline. The search from size - 2 therefore finds the
    // newline of the line before, and size - 7 bytes remain.
    EXPECT_EQ(cut->text, whole->text.substr(0, whole->text.rfind('\n', size - 2) + 1));
}

TEST_F(FileDiff, RefusedArguments) {
    struct Row {
        std::uint64_t max_bytes;
        std::uint32_t context_lines;
        std::string detail;
    };
    // Each row is just outside one bound: 101 context lines against a maximum of 100, and byte
    // limits of 0 and 104857601 against the range 1 to 104857600.
    const Row rows[] = {
        {104857600, 101, "diff context lines must be between 0 and 100"},
        {0, 3, "diff byte limit must be between 1 and 104857600"},
        {104857601, 3, "diff byte limit must be between 1 and 104857600"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.detail);
        const auto document = session->diff_with_options("f.txt", false, false, row.max_bytes,
                                                         {row.context_lines, false});
        ASSERT_FALSE(document.has_value());
        EXPECT_EQ(document.error(), GitCoreError::InvalidDiff{row.detail});
    }
    const auto zero = session->diff_with_options("f.txt", false, false, 104857600, {0, true});
    ASSERT_TRUE(zero.has_value()) << zero.error().message();
    EXPECT_TRUE(zero->hunks.at(0).header.starts_with("@@ -2 +2 @@"));
}

// "diff --no-index" reads any file it is given: an untracked path that leads out of the working
// tree is refused before git runs, for the diff and for a hunk edit, and the index keeps its
// entries.
TEST_F(FileDiff, UntrackedPathsOutsideTheWorkingTreeAreRefused) {
    const test::TempDir outside("corvane-outside");
    test::write_file(outside.path() / "secret.txt", "secret\n");
    std::filesystem::create_symlink(outside.path(), repo / "link");
    repo.write("inside.txt", "inside\n");
    // A genuine patch from an allowed file, so the hunk edits below can be refused only because of
    // the path.
    const std::string patch =
        session->diff("inside.txt", false, true, 104857600).value().hunks.at(0).patch;
    const std::string entries = repo.git({"ls-files", "-s"});
    // The forms are an absolute path, a parent path, one that climbs out after entering a folder,
    // and a link inside the tree that leads out, with and without "./". The link forms contain no
    // "..", so looking for dots in the text would miss them.
    for (const std::string& path :
         {(outside.path() / "secret.txt").string(), std::string("../secret.txt"),
          std::string("sub/../../secret.txt"), std::string("link/secret.txt"),
          std::string("./link/secret.txt")}) {
        SCOPED_TRACE(path);
        const GitCoreError outside_error =
            GitCoreError::InvalidPath{"The path '" + path + "' is not inside the working tree"};
        const auto diffed = session->diff(path, false, true, 104857600);
        ASSERT_FALSE(diffed.has_value());
        EXPECT_EQ(diffed.error(), outside_error);
        const auto staged = session->apply_hunk(path, false, true, patch);
        ASSERT_FALSE(staged.has_value());
        EXPECT_EQ(staged.error(), outside_error);
        const auto discarded = session->discard_hunk(path, true, patch);
        ASSERT_FALSE(discarded.has_value());
        EXPECT_EQ(discarded.error(), outside_error);
    }
    EXPECT_EQ(repo.git({"ls-files", "-s"}), entries);
    // The patch was made from inside.txt, so this also shows that no refused discard applied it to
    // the file it came from.
    EXPECT_EQ(repo.read("inside.txt"), "inside\n");
}

// A path git cannot read as a file (a nested repository's folder, a missing file) gives no
// diff text and exit status 1; that is git's failure, not a file without changes.
TEST_F(FileDiff, UnreadableUntrackedPathFails) {
    test::git(repo.path(), {"init", "--quiet", "nested"});
    repo.write("nested/x.txt", "x\n");
    for (const char* path : {"nested", "missing.txt"}) {
        SCOPED_TRACE(path);
        const auto diffed = session->diff(path, false, true, 104857600);
        ASSERT_FALSE(diffed.has_value());
        // get_if gives null for another kind of error, so the pointer is asserted before its
        // message is read.
        const auto* failed = diffed.error().get_if<GitCoreError::CommandFailed>();
        ASSERT_NE(failed, nullptr) << diffed.error();
        EXPECT_NE(failed->message.find("Could not access"), std::string::npos) << failed->message;
    }
}

TEST_F(FileDiff, OperationIds) {
    // Ids count up from 1 within a session. Reserving one starts no diff, which is why cancel_diff
    // finds nothing to stop below.
    const std::uint64_t first = session->begin_diff();
    const std::uint64_t second = session->begin_diff();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_FALSE(session->cancel_diff());

    // Cancelling before the start is remembered: the diff run under this id reports
    // CommandCancelled. That report uses the id up, so a second cancel returns false.
    EXPECT_TRUE(session->cancel_diff_operation(first));
    const auto cancelled = session->diff_operation(first, "f.txt", false, false, 1000, {});
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), GitCoreError::CommandCancelled{"git diff"});
    EXPECT_FALSE(session->cancel_diff_operation(first));

    // An id serves one diff_operation call. The second call is refused as inactive, and cancelling
    // a finished or unknown id returns false.
    EXPECT_TRUE(session->diff_operation(second, "f.txt", false, false, 1000, {}).has_value());
    const auto finished = session->diff_operation(second, "f.txt", false, false, 1000, {});
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error(), GitCoreError::InvalidDiff{"diff operation is not active"});
    EXPECT_FALSE(session->cancel_diff_operation(second));
    EXPECT_FALSE(session->cancel_diff_operation(99));
}

TEST_F(FileDiff, CommandsShareOneBudget) {
    repo.commit_file("g.txt", "x\n", "second file");
    repo.write("g.txt", "y\n");
    const std::vector<std::string> first{"diff", "--no-color", "--", "f.txt"};
    const std::vector<std::string> second{"diff", "--no-color", "--", "g.txt"};
    // Git's own output for the two commands serves as the expected text, so the test does not
    // depend on blob ids written into it.
    const std::string first_output = repo.git(first);
    const std::string second_output = repo.git(second);

    const std::uint64_t id = session->begin_diff();
    const auto joined = session->run_diff_commands(id, {first, second}, {0}, 104857600);
    ASSERT_TRUE(joined.has_value()) << joined.error().message();
    EXPECT_EQ(joined->text, first_output + second_output);
    EXPECT_EQ(joined->hunks.size(), 2u);
    EXPECT_FALSE(joined->is_truncated);

    // The budget is used up exactly by the first command, so the second adds no text but still
    // makes the result truncated. The same id works again here because run_diff_commands does not
    // retire it; finish_diff_operation does.
    const auto cut = session->run_diff_commands(id, {first, second}, {0}, first_output.size());
    ASSERT_TRUE(cut.has_value()) << cut.error().message();
    EXPECT_TRUE(cut->is_truncated);
    EXPECT_EQ(cut->text, first_output);
    // Its hunk reaches the cut: whether more of it followed is not known.
    ASSERT_EQ(cut->hunks.size(), 1u);
    EXPECT_TRUE(cut->hunks[0].is_partial);
    session->finish_diff_operation(id);
    EXPECT_FALSE(session->cancel_diff_operation(id));
}

TEST(FileDiffCancel, CancelDiffStopsTheRunningDiff) {
    TempRepo repo;
    repo.commit_file("f.txt", "a\n", "base");
    corvane::test::TempDir bin;
    const auto git = corvane::test::hanging_git(bin, "diff");
    auto opened = Repository::open_with_runner(repo.path(), corvane::test::runner_for(git));
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    const std::shared_ptr<Repository> session = *opened;

    // The diff blocks until it is cancelled, so it runs on its own thread while this one does the
    // cancelling.
    auto read =
        std::async(std::launch::async, [&] { return session->diff("f.txt", false, false, 100); });
    // Waiting for the marker file makes sure git is running. A cancel sent earlier could find no
    // diff and return false.
    ASSERT_TRUE(corvane::test::wait_for_file(git.string() + ".started"));
    EXPECT_TRUE(session->cancel_diff());
    // The first call already claimed the running diff, so a repeated cancel reports nothing to
    // stop, whether or not the process has ended yet.
    EXPECT_FALSE(session->cancel_diff());
    const Result<diff::DiffDocument> document = read.get();
    ASSERT_FALSE(document.has_value());
    EXPECT_TRUE(document.error().is<GitCoreError::CommandCancelled>()) << document.error();
    EXPECT_FALSE(session->cancel_diff());
}

}  // namespace
}  // namespace corvane::core::repository
