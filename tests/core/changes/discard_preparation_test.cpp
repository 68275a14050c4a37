/*
 * Checks the steps that come before one hunk is discarded: reading the file with its index entry,
 * HEAD and mode, finding the hunk again in a current diff, and running git under an output limit.
 * The fixture holds a repository with one commit and a DiscardPreparation, which is handed to the
 * calls so that a cancel on it reaches them. Refusals come back in the Result and are mostly
 * compared as whole errors, wording included. One test replaces git by a shell script and cancels
 * from another thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "changes/discard_preparation.h"
#include "core/git_stand_in.h"
#include "git/command.h"
#include "git/error.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::discard {
namespace {

using corvane::test::TempRepo;

GitCoreError invalid_diff(std::string detail) {
    return GitCoreError::InvalidDiff{std::move(detail)};
}

const GitCoreError cancelled_error = GitCoreError::CommandCancelled{"discard preview"};

class DiscardSourceChecks : public testing::Test {
  protected:
    void SetUp() override {
        repo.write("f.txt", "one\ntwo\nthree\n");
        repo.write("dir/g.txt", "g\n");
        head = repo.commit_all("base");
    }

    Result<DiscardSources> check(std::string_view path) {
        return check_sources(repo.path(), repo.path() / ".git", path, preparation, runner);
    }

    TempRepo repo;
    std::string head;
    DiscardPreparation preparation;
    command::GitCommandRunner runner = command::GitCommandRunner::default_runner().isolated();
};

TEST_F(DiscardSourceChecks, FingerprintHoldsTheFileItsIndexEntryHeadAndMode) {
    repo.write("f.txt", "one\nTWO\nthree\n");
    Result<DiscardSources> sources = check("f.txt");
    ASSERT_TRUE(sources) << sources.error();
    EXPECT_EQ(sources->content, "one\nTWO\nthree\n");
    const std::string blob = repo.rev_parse(":f.txt");
    // The record is mode, blob, stage 0, a tab and the path, closed by a NUL. That NUL is built as
    // a one-character string because appending the literal "\0" would add nothing.
    EXPECT_EQ(sources->index_entry, "100644 " + blob + " 0\tf.txt" + std::string(1, '\0'));
    EXPECT_EQ(sources->head, head + "\n");
    EXPECT_EQ(sources->mode, 0100644u);
    // An inner "." passes the path check, but git lists the entry without it.
    Result<DiscardSources> nested = check("dir/./g.txt");
    EXPECT_EQ(nested.error(),
              invalid_diff("Line discard is unavailable for conflicts, symlinks or submodules"));
}

TEST_F(DiscardSourceChecks, UnbornBranchHasAnEmptyHead) {
    // The fixture already has a commit, so a second repository is needed. Adding without
    // committing gives the file its index entry while HEAD names nothing.
    TempRepo fresh;
    fresh.write("f.txt", "a\n");
    fresh.git({"add", "f.txt"});
    Result<DiscardSources> sources =
        check_sources(fresh.path(), fresh.path() / ".git", "f.txt", preparation, runner);
    ASSERT_TRUE(sources) << sources.error();
    EXPECT_EQ(sources->head, "");
}

// Each row changes the repository its own way; the check must refuse with the row's error.
TEST_F(DiscardSourceChecks, RefusesWhatLineDiscardDoesNotSupport) {
    // The path is a std::string because one row carries a NUL inside it; a C string would end at
    // f.txt and pass as a normal path.
    struct Row {
        const char* name;
        std::function<void(const TempRepo&)> setup;
        std::string path;
        GitCoreError error;
    };
    const auto nothing = [](const TempRepo&) {};
    const std::string normal = "Discard requires a normal repository-relative path";
    const std::string file_kind = "Line discard requires a regular UTF-8 file no larger than 8 MiB";
    const std::string text_kind = "Line discard requires complete UTF-8 text (maximum 8 MiB)";
    const std::string one_entry = "Line discard requires one tracked, non-conflicted index entry";
    // 8388609 is 8 * 1024 * 1024 + 1, one byte over the limit, and the explicit lengths 7 and 4
    // keep the bytes after the NUL. In the invalid UTF-8 row, \xe9 opens a longer sequence but a
    // newline follows it.
    const std::vector<Row> rows{
        {"merge in progress",
         [](const TempRepo& r) { test::write_file(r / ".git/MERGE_HEAD", "x\n"); }, "f.txt",
         invalid_diff("Line discard is unavailable during a Git operation")},
        {"rebase in progress",
         [](const TempRepo& r) { std::filesystem::create_directory(r / ".git/rebase-merge"); },
         "f.txt", invalid_diff("Line discard is unavailable during a Git operation")},
        {"apply configuration",
         [](const TempRepo& r) {
             r.git({"config", "apply.whitespace", "nowarn"});
         },
         "f.txt",
         invalid_diff("Line discard preview is unavailable with custom apply.* configuration")},
        {"empty path", nothing, "", invalid_diff(normal)},
        {"absolute path", nothing, "/etc/passwd", invalid_diff(normal)},
        {"leading dot", nothing, "./f.txt", invalid_diff(normal)},
        {"parent component", nothing, "dir/../f.txt", invalid_diff(normal)},
        {"NUL in the path", nothing, std::string("f.txt\0x", 7), invalid_diff(normal)},
        {"symbolic link",
         [](const TempRepo& r) { std::filesystem::create_symlink("f.txt", r / "link.txt"); },
         "link.txt", invalid_diff("Line discard is unavailable for symlinks")},
        {"link to a folder on the way",
         [](const TempRepo& r) { std::filesystem::create_directory_symlink("dir", r / "via"); },
         "via/g.txt", invalid_diff("Line discard is unavailable for symlinks")},
        {"folder", nothing, "dir", invalid_diff(file_kind)},
        {"over 8 MiB", [](const TempRepo& r) { r.write("f.txt", std::string(8388609, 'a')); },
         "f.txt", invalid_diff(file_kind)},
        {"NUL byte", [](const TempRepo& r) { r.write("f.txt", std::string("a\0b\n", 4)); }, "f.txt",
         invalid_diff(text_kind)},
        {"invalid UTF-8", [](const TempRepo& r) { r.write("f.txt", "caf\xe9\n"); }, "f.txt",
         invalid_diff(text_kind)},
        {"untracked", [](const TempRepo& r) { r.write("new.txt", "new\n"); }, "new.txt",
         invalid_diff(one_entry)},
        {"conflict",
         [](const TempRepo& r) {
             r.make_conflict("c.txt");
             // Without MERGE_HEAD the check for a running operation has nothing to find, so the
             // refusal has to come from the unmerged entries left in the index.
             r.remove(".git/MERGE_HEAD");
         },
         "c.txt", invalid_diff(one_entry)},
        {"executable bit switched",
         [](const TempRepo& r) {
             r.write("f.txt", "one\nchanged\nthree\n");
             std::filesystem::permissions(r / "f.txt", std::filesystem::perms::owner_exec,
                                          std::filesystem::perm_options::add);
         },
         "f.txt", invalid_diff("Line discard is unavailable for mode changes")},
        {"symbolic link in the index",
         [](const TempRepo& r) {
             std::filesystem::create_symlink("f.txt", r / "l.txt");
             r.commit_all("link");
             // The link goes away after the commit, so the index still has a link while the work
             // tree gets a regular file. Without the removal the write could go through the link
             // into f.txt.
             r.remove("l.txt");
             r.write("l.txt", "now a file\n");
         },
         "l.txt",
         invalid_diff("Line discard is unavailable for conflicts, symlinks or submodules")},
        {"index version not text",
         [](const TempRepo& r) {
             // The binary version goes into the index and text replaces it on disk, so the check
             // of the file itself passes and the index version is what gets refused.
             r.commit_file("b.txt", std::string("\0\1\2\n", 4), "binary");
             r.write("b.txt", "text now\n");
         },
         "b.txt", invalid_diff("The index version is not reliable UTF-8 text")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo fresh;
        fresh.write("f.txt", "one\ntwo\nthree\n");
        fresh.write("dir/g.txt", "g\n");
        fresh.commit_all("base");
        row.setup(fresh);
        DiscardPreparation own;
        Result<DiscardSources> sources =
            check_sources(fresh.path(), fresh.path() / ".git", row.path, own, runner);
        ASSERT_FALSE(sources);
        EXPECT_EQ(sources.error(), row.error);
    }
}

TEST_F(DiscardSourceChecks, ConfigurationOutsideTheApplySectionDoesNotMatter) {
    repo.git({"config", "diff.algorithm", "patience"});
    // This key ends in whitespace like the refused apply.whitespace, so the check has to go by the
    // section and not by the last part of the name.
    repo.git({"config", "core.whitespace", "trailing-space"});
    EXPECT_TRUE(check("f.txt"));
}

TEST_F(DiscardSourceChecks, MissingFileIsAnInputOutputError) {
    repo.remove("f.txt");
    Result<DiscardSources> sources = check("f.txt");
    ASSERT_FALSE(sources);
    EXPECT_TRUE(sources.error().is<GitCoreError::Io>());
}

TEST_F(DiscardSourceChecks, CurrentHunkIsFoundAndAChangedOneIsStale) {
    repo.write("f.txt", "one\nTWO\nthree\n");
    // The flags pin the colour, the prefixes and the space on blank context lines, which user
    // configuration could change; the text must match the hunk's patch byte for byte.
    const std::string diff = repo.git({"-c", "diff.suppressBlankEmpty=false", "diff", "--no-color",
                                       "--src-prefix=a/", "--dst-prefix=b/", "--", "f.txt"});
    const std::string hunk_patch = diff;
    Result<diff::DiffDocument> found =
        find_current_hunk(repo.path(), "f.txt", hunk_patch, {}, preparation, runner);
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(found->hunks.size(), 1u);
    EXPECT_EQ(found->hunks[0].patch, hunk_patch);
    // The edit keeps the hunk at the same lines with the same counts, @@ -1,3 +1,3 @@, so only a
    // comparison of the text can show that it is stale.
    repo.write("f.txt", "one\nTwo\nthree\n");
    EXPECT_EQ(find_current_hunk(repo.path(), "f.txt", hunk_patch, {}, preparation, runner).error(),
              GitCoreError{GitCoreError::StalePatch{}});
}

TEST_F(DiscardSourceChecks, CurrentHunkRefusesFilesThatAreNotPlainModifications) {
    repo.write("new.txt", "new\n");
    // Intent-to-add makes the new file appear in git diff. The patch "x" matches no hunk, yet the
    // error is about the kind of change, so that check comes before the search for the hunk.
    repo.git({"add", "--intent-to-add", "new.txt"});
    EXPECT_EQ(find_current_hunk(repo.path(), "new.txt", "x", {}, preparation, runner).error(),
              invalid_diff("Line discard currently supports content modifications only"));
}

TEST_F(DiscardSourceChecks, OutputOverTheLimitIsRefused) {
    // The id prints as 40 hex digits and a newline, 41 bytes. A limit of 8 is exceeded, while 41
    // in the second call is just enough, so output of exactly the limit is allowed.
    Result<std::string> output =
        run_preview(preparation, runner, repo.path(), {"rev-parse", "HEAD"}, {0}, 8);
    EXPECT_EQ(output.error(), invalid_diff("Discard preview exceeds its 8 MiB budget"));
    Result<std::string> whole =
        run_preview(preparation, runner, repo.path(), {"rev-parse", "HEAD"}, {0}, 41);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(*whole, head + "\n");
}

TEST_F(DiscardSourceChecks, CancelledPreparationRunsNothing) {
    preparation.cancel();
    EXPECT_EQ(check_preview_cancelled(preparation).error(), cancelled_error);
    EXPECT_EQ(preparation.begin_request(runner).error(), cancelled_error);
    EXPECT_EQ(check("f.txt").error(), cancelled_error);
    repo.write("f.txt", "one\nTWO\nthree\n");
    EXPECT_EQ(run_reverse_apply(preparation, runner, repo.path(), {}, "patch", {}, true).error(),
              cancelled_error);
}

// The stand-in writes the blob and then holds its output open: the cancel must stop it, and the
// run counts as cancelled although the whole output had arrived.
TEST(DiscardPreparationCancel, CancelDuringABlobReadStopsGitAndCountsAsCancelled) {
    test::TempDir tools("corvane-stand-in");
    // The script looks through all arguments because options may stand before cat-file. It lets
    // the real git, found through PATH, write the blob, then creates the .started file and becomes
    // sleep. Without that exec, stopping the shell could leave sleep behind as a child that still
    // holds the output open.
    const std::filesystem::path git = test::write_script(
        tools, "git",
        "for a in \"$@\"; do\n"
        "  if [ \"$a\" = cat-file ]; then git \"$@\"; : > \"$0.started\"; exec sleep 60; fi\n"
        "done\n"
        "exec git \"$@\"\n");
    TempRepo repo;
    repo.commit_file("f.txt", "a\n", "base");
    repo.write("f.txt", "b\n");
    const command::GitCommandRunner runner = test::runner_for(git).isolated();
    DiscardPreparation preparation;
    // The check blocks until its read ends, so it needs its own thread. If an ASSERT returns
    // early, the future is destroyed before the locals the lambda refers to, and its destructor
    // waits for the task.
    auto checking = std::async(std::launch::async, [&] {
        return check_sources(repo.path(), repo.path() / ".git", "f.txt", preparation, runner);
    });
    // The file appears after cat-file has finished, so the cancel falls between the last byte of
    // output and the end of the process.
    ASSERT_TRUE(test::wait_for_file(git.string() + ".started"));
    preparation.cancel();
    Result<DiscardSources> sources = checking.get();
    ASSERT_FALSE(sources);
    EXPECT_EQ(sources.error(), cancelled_error);
    EXPECT_EQ(preparation.begin_request(runner).error(), cancelled_error);
}

TEST(DiscardPreparedEntry, ExpiresOnlyAfterThreeHundredSeconds) {
    const auto prepared = std::chrono::steady_clock::now();
    EXPECT_FALSE(prepared_entry_expired(prepared, prepared + std::chrono::seconds(299)));
    EXPECT_FALSE(prepared_entry_expired(prepared, prepared + std::chrono::seconds(300)));
    // One nanosecond past the limit already counts, so the age must not be cut to whole seconds,
    // which would give 300 and keep the entry.
    EXPECT_TRUE(prepared_entry_expired(
        prepared, prepared + std::chrono::seconds(300) + std::chrono::nanoseconds(1)));
    EXPECT_TRUE(prepared_entry_expired(prepared, prepared + std::chrono::seconds(301)));
}

}  // namespace
}  // namespace corvane::core::discard
