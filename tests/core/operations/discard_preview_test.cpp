/*
 * Exercises the two-step discard of unstaged changes against temporary git repositories: a prepare
 * call returns a preview diff and a token, and a commit call with that token writes the result to
 * the working file. The fixture holds one repository, one open session and one cancellable
 * preparation, and its helpers carry a hunk from the unstaged diff to the prepare call. Expected
 * texts come mostly from a thirty-line file with two edits far enough apart to form two hunks, and
 * expected diffs come from git itself. Some tests put a shell script in git's place to stall a
 * call or to edit the file at a chosen moment. A parameterised test at the end compares random
 * discards with a line-by-line model of the hunk under four conversion setups.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "changes/diff.h"
#include "changes/discard_preparation.h"
#include "core/git_stand_in.h"
#include "core/scoped_variable.h"
#include "repository/repository.h"
#include "support/lines.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"

namespace corvane::core::repository {
namespace {

using corvane::test::TempRepo;
using discard::DiscardPreparation;
using discard::DiscardPreview;

constexpr std::uint64_t diff_budget = 1048576;

const GitCoreError stale_error = GitCoreError::StalePatch{};
const GitCoreError cancelled_error = GitCoreError::CommandCancelled{"discard preview"};

GitCoreError invalid_diff(std::string detail) {
    return GitCoreError::InvalidDiff{std::move(detail)};
}

// Both ends are included, and a last below first gives an empty string. Each line ends in a line
// feed, so ranges can be joined: numbered(1, 10) + "C\n" + numbered(12, 20) is a whole file.
std::string numbered(int first, int last) {
    std::string text;
    for (int line = first; line <= last; ++line) {
        text += "line " + std::to_string(line) + "\n";
    }
    return text;
}

// The part of a diff from its first hunk on: the file header names temporary files.
std::string hunks_text(std::string_view diff) {
    // The pattern begins with the line feed before the "@@ ", so a changed line that merely
    // contains "@@ " is not taken for a hunk. The result starts one byte later, at the "@@"
    // itself. A diff without hunks gives an empty string.
    const std::size_t first = diff.find("\n@@ ");
    return first == std::string_view::npos ? std::string() : std::string(diff.substr(first + 1));
}

// What git shows between two contents of a file, as the preview must show it.
std::string diff_between(std::string_view before, std::string_view after) {
    test::TempDir dir("corvane-expected-diff");
    test::write_file(dir / "before", before);
    test::write_file(dir / "after", after);
    // The command-line settings override the user's configuration, which could otherwise drop the
    // space on empty context lines, add colour or change the context size. With --no-index git
    // exits with 1 when the files differ, so the output is read without a look at the status.
    return hunks_text(
        test::git_result(dir.path(), {"-c", "diff.suppressBlankEmpty=false", "diff", "--no-index",
                                      "--no-color", "--unified=3", "--", "before", "after"})
            .out);
}

class DiscardPreviewTest : public testing::Test {
  protected:
    // Commits thirty numbered lines as f.txt. The tests edit this file in the working tree, so the
    // unstaged diff is measured against these lines until a test stages or commits something else.
    void SetUp() override {
        repo.commit_file("f.txt", numbered(1, 30), "base");
        repo.commit_file("other.txt", "other\n", "other");
        open(command::GitCommandRunner::default_runner());
    }

    void open(command::GitCommandRunner runner) {
        Result<std::shared_ptr<Repository>> opened =
            Repository::open_with_runner(repo.path(), std::move(runner));
        ASSERT_TRUE(opened) << opened.error();
        session = *opened;
    }

    // Reads the unstaged diff of f.txt: a change that is already staged does not show up here. A
    // failed read is reported as a test failure and gives an empty list.
    std::vector<diff::DiffHunk> hunks(std::uint32_t context = 3) {
        Result<diff::DiffDocument> document =
            session->diff_with_options("f.txt", false, false, diff_budget, {context, false});
        EXPECT_TRUE(document) << document.error();
        return document ? document->hunks : std::vector<diff::DiffHunk>{};
    }

    // Leaving lines out asks for the whole hunk, which differs from an empty list: that one is
    // refused. The context must be the one given to hunks(), so that the options describe the diff
    // the patch was taken from.
    Result<DiscardPreview> prepare(const diff::DiffHunk& hunk,
                                   std::optional<std::vector<std::uint32_t>> lines = std::nullopt,
                                   std::uint32_t context = 3) {
        return session->prepare_discard("f.txt", hunk.patch, lines, {context, false}, preparation);
    }

    // The index and HEAD, which no discard may change.
    std::string index_and_head() const {
        // The staged listing holds the mode and object id of each entry, so a staged change of
        // content or of the executable bit alters this string, as a new commit does through HEAD.
        return repo.git({"ls-files", "--stage"}) + repo.git({"rev-parse", "HEAD"});
    }

    // Members are destroyed in reverse order, so the fixture lets go of its session before the
    // repository folder is removed.
    TempRepo repo;
    std::shared_ptr<Repository> session;
    // Shared by the prepare() calls of one test. Another thread may cancel a running call through
    // it; googletest builds a new fixture for each test, so a cancel does not reach the next one.
    DiscardPreparation preparation;
};

std::string edited(bool third, bool twenty_fifth) {
    std::string text = numbered(1, 30);
    if (twenty_fifth) {
        text.replace(text.find("line 25\n"), 8, "changed 25\nadded\n");
    }
    if (third) {
        text.replace(text.find("line 3\n"), 7, "changed 3\n");
    }
    return text;
}

TEST_F(DiscardPreviewTest, WholeHunkPreviewShowsWhatTheCommitWrites) {
    test::TempDir temporary("corvane-discard-tmp");
    // Sends temporary files to a folder of this test's own, so the emptiness check below sees
    // nothing from other programs. The variable is declared after the folder and so is restored
    // before the folder is deleted.
    const test::ScopedVariable tmpdir("TMPDIR", temporary.path().c_str());
    repo.write("f.txt", edited(true, true));
    const std::string kept = index_and_head();
    const std::vector<diff::DiffHunk> found = hunks();
    ASSERT_EQ(found.size(), 2u);
    Result<DiscardPreview> preview = prepare(found[1]);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(preview->removed_additions, 2u);
    EXPECT_EQ(preview->restored_deletions, 1u);
    // Preparing must leave the working file alone; the write belongs to the commit.
    EXPECT_EQ(repo.read("f.txt"), edited(true, true));
    EXPECT_EQ(hunks_text(preview->diff.text),
              diff_between(edited(true, true), edited(true, false)));
    // The copies the preview was computed on are gone.
    EXPECT_TRUE(std::filesystem::is_empty(temporary / ("corvane-" + std::to_string(::geteuid()))));

    Result<bool> warning = session->commit_prepared_discard(preview->token);
    ASSERT_TRUE(warning) << warning.error();
    // The returned flag is a warning: false means the file now holds what the preview showed, true
    // means the discard ran but the file differs from it.
    EXPECT_FALSE(*warning);
    EXPECT_EQ(repo.read("f.txt"), edited(true, false));
    EXPECT_EQ(index_and_head(), kept);
    // A token works once. The successful commit used it up, so a second commit with it is refused
    // as stale.
    EXPECT_EQ(session->commit_prepared_discard(preview->token).error(), stale_error);
}

TEST_F(DiscardPreviewTest, WholeHunkEqualsAllItsChangedLines) {
    repo.write("f.txt", edited(true, true));
    const diff::DiffHunk hunk = hunks()[1];
    // Collects the indexes of additions and deletions and leaves out context lines, which
    // prepare_discard refuses as a choice.
    std::vector<std::uint32_t> changed;
    for (const diff::DiffLine& line : hunk.lines) {
        if (line.kind == diff::DiffLineKind::addition ||
            line.kind == diff::DiffLineKind::deletion) {
            changed.push_back(line.index);
        }
    }
    Result<DiscardPreview> whole = prepare(hunk);
    ASSERT_TRUE(whole) << whole.error();
    Result<DiscardPreview> lines = prepare(hunk, changed);
    ASSERT_TRUE(lines) << lines.error();
    EXPECT_EQ(hunks_text(whole->diff.text), hunks_text(lines->diff.text));
    // Tokens grow from one preparation to the next within a session, so an older token cannot be
    // mistaken for a newer one.
    EXPECT_GT(lines->token, whole->token);
    // The second preparation replaced the first.
    EXPECT_EQ(session->commit_prepared_discard(whole->token).error(), stale_error);
    ASSERT_TRUE(session->commit_prepared_discard(lines->token));
    EXPECT_EQ(repo.read("f.txt"), edited(true, false));
}

// Line 11 of twenty lines replaced by C and D; only the deletion and D are discarded.
TEST_F(DiscardPreviewTest, ChosenLinesOnly) {
    repo.commit_file("f.txt", numbered(1, 20), "twenty");
    const std::string replaced = numbered(1, 10) + "C\nD\n" + numbered(12, 20);
    repo.write("f.txt", replaced);
    const std::vector<diff::DiffHunk> found = hunks(1);
    ASSERT_EQ(found.size(), 1u);
    // Lines: context, deletion, C, D, context.
    Result<DiscardPreview> preview = prepare(found[0], std::vector<std::uint32_t>{1, 3}, 1);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(preview->removed_additions, 1u);
    EXPECT_EQ(preview->restored_deletions, 1u);
    ASSERT_TRUE(session->commit_prepared_discard(preview->token));
    // The restored line stands before C because the deletion comes before the additions in the
    // hunk.
    EXPECT_EQ(repo.read("f.txt"), numbered(1, 10) + "line 11\nC\n" + numbered(12, 20));
}

TEST_F(DiscardPreviewTest, StagedChangesStayAndOnlyTheUnstagedHunkGoes) {
    repo.write("f.txt", edited(true, false));
    repo.git({"add", "f.txt"});
    repo.write("f.txt", edited(true, true));
    const std::string kept = index_and_head();
    const std::vector<diff::DiffHunk> found = hunks();
    ASSERT_EQ(found.size(), 1u);
    Result<DiscardPreview> preview = prepare(found[0]);
    ASSERT_TRUE(preview) << preview.error();
    // Comparing with Result<bool>(false) checks two things at once: the commit succeeded and it
    // gave no warning.
    ASSERT_EQ(session->commit_prepared_discard(preview->token), Result<bool>(false));
    EXPECT_EQ(repo.read("f.txt"), edited(true, false));
    EXPECT_EQ(index_and_head(), kept);
}

TEST_F(DiscardPreviewTest, RefusesUnsupportedChoicesAndChangesNothing) {
    repo.write("f.txt", edited(true, true));
    const diff::DiffHunk hunk = hunks()[0];
    // 101 is the first value above the accepted range of 0 to 100.
    EXPECT_EQ(session->prepare_discard("f.txt", hunk.patch, std::nullopt, {101, false}, preparation)
                  .error(),
              invalid_diff("diff context lines must be between 0 and 100"));
    EXPECT_EQ(
        session->prepare_discard("f.txt", hunk.patch, std::nullopt, {3, true}, preparation).error(),
        invalid_diff("Disable Ignore Whitespace before discarding lines"));
    const std::string choose = "Select changed lines in one complete hunk";
    EXPECT_EQ(prepare(hunk, std::vector<std::uint32_t>{0}).error(), invalid_diff(choose));
    EXPECT_EQ(prepare(hunk, std::vector<std::uint32_t>{}).error(), invalid_diff(choose));
    EXPECT_EQ(prepare(hunk, std::vector<std::uint32_t>{99}).error(), invalid_diff(choose));
    diff::DiffHunk unknown;
    // A patch that matches no hunk of the current diff is reported as stale, as if the file had
    // changed since the diff was read.
    unknown.patch = "not a hunk";
    EXPECT_EQ(prepare(unknown).error(), stale_error);
    EXPECT_EQ(repo.read("f.txt"), edited(true, true));
}

TEST_F(DiscardPreviewTest, UntrackedModeChangedAndBinaryFilesAreRefused) {
    repo.write("f.txt", edited(true, false));
    const diff::DiffHunk hunk = hunks()[0];
    repo.write("new.txt", "new\n");
    // The patch "x" matches no hunk either, yet the answer is about the index entry and not a
    // stale patch: whether the file is tracked is decided first.
    EXPECT_EQ(session->prepare_discard("new.txt", "x", std::nullopt, {}, preparation).error(),
              invalid_diff("Line discard requires one tracked, non-conflicted index entry"));
    // The executable bit is the part of the permissions that git records, so setting it makes a
    // mode change on top of the text change.
    std::filesystem::permissions(repo / "f.txt", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(prepare(hunk).error(), invalid_diff("Line discard is unavailable for mode changes"));
    // With the committed text back in place the mode is the sole difference left, and the refusal
    // stays the same.
    repo.write("f.txt", numbered(1, 30));
    EXPECT_EQ(prepare(hunk).error(), invalid_diff("Line discard is unavailable for mode changes"));
    // Restores both the text and the mode, so that the next refusal can come from the content
    // alone.
    repo.git({"checkout", "--", "f.txt"});
    // The length is given because the text holds a NUL, at which a plain C string would end: six
    // characters, the NUL and the line feed make 8 bytes.
    repo.write("f.txt", std::string("line 1\0\n", 8) + numbered(2, 30));
    EXPECT_EQ(prepare(hunk).error(),
              invalid_diff("Line discard requires complete UTF-8 text (maximum 8 MiB)"));
    // The space before the M says that the change is in the working tree and not staged, so none
    // of the refused calls touched the index.
    EXPECT_EQ(repo.git({"status", "--porcelain"}), " M f.txt\n?? new.txt\n");
}

// With core.autocrlf git apply writes every line with CRLF; lines the user did not choose keep
// the line endings they had, in the preview and in the file.
TEST_F(DiscardPreviewTest, AutocrlfKeepsTheBytesOfUntouchedLines) {
    repo.git({"config", "core.autocrlf", "true"});
    const auto mixed = [](bool third, bool twenty_fifth) {
        std::string text;
        const std::string lines = edited(third, twenty_fifth);
        std::string_view rest = lines;
        for (int number = 1; !rest.empty(); ++number) {
            // Each line from edited() ends in a line feed, so the search succeeds while rest is
            // not empty, and feed + 1 stays within it.
            const std::size_t feed = rest.find('\n');
            text.append(rest.substr(0, feed)).append(number <= 10 ? "\n" : "\r\n");
            rest.remove_prefix(feed + 1);
        }
        return text;
    };
    repo.write("f.txt", mixed(true, true));
    const std::string kept = index_and_head();
    const std::vector<diff::DiffHunk> found = hunks();
    ASSERT_EQ(found.size(), 2u);
    Result<DiscardPreview> preview = prepare(found[1]);
    ASSERT_TRUE(preview) << preview.error();
    // The comparison is by bytes: had the preview converted the first ten lines to CRLF, they
    // would show up as further changes.
    EXPECT_EQ(hunks_text(preview->diff.text), diff_between(mixed(true, true), mixed(true, false)));
    ASSERT_EQ(session->commit_prepared_discard(preview->token), Result<bool>(false));
    EXPECT_EQ(repo.read("f.txt"), mixed(true, false));
    EXPECT_EQ(index_and_head(), kept);
}

TEST_F(DiscardPreviewTest, PrivateFileKeepsItsMode) {
    repo.write("f.txt", edited(true, true));
    // Sets the mode to exactly 0600. Git records the executable bit but not who may read the file,
    // so this is no mode change to git, and git could not bring the mode back if the discard lost
    // it.
    std::filesystem::permissions(
        repo / "f.txt", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    Result<DiscardPreview> preview = prepare(hunks()[0]);
    ASSERT_TRUE(preview) << preview.error();
    ASSERT_EQ(session->commit_prepared_discard(preview->token), Result<bool>(false));
    EXPECT_EQ(repo.read("f.txt"), edited(false, true));
    struct stat status {};
    ASSERT_EQ(::stat((repo / "f.txt").c_str(), &status), 0);
    // The mask keeps the permission bits and the set-id and sticky bits, and drops the file type
    // that st_mode also holds.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// The same size and the same modification time: only the content tells the change.
TEST_F(DiscardPreviewTest, EditWithinTheSameSecondIsStale) {
    repo.write("f.txt", edited(true, true));
    Result<DiscardPreview> preview = prepare(hunks()[0]);
    ASSERT_TRUE(preview) << preview.error();
    const auto stamp = std::filesystem::last_write_time(repo / "f.txt");
    std::string same_size = edited(true, true);
    same_size.replace(same_size.find("line 9"), 6, "LINE 9");
    repo.write("f.txt", same_size);
    // Put back after the write, which would otherwise leave a newer time as a sign of the edit.
    std::filesystem::last_write_time(repo / "f.txt", stamp);
    EXPECT_EQ(session->commit_prepared_discard(preview->token).error(), stale_error);
    EXPECT_EQ(repo.read("f.txt"), same_size);
}

TEST_F(DiscardPreviewTest, RewritingTheSameBytesIsNotStale) {
    repo.write("f.txt", edited(true, true));
    Result<DiscardPreview> preview = prepare(hunks()[0]);
    ASSERT_TRUE(preview) << preview.error();
    // The write renews the file's time but not its content, and the content decides whether a
    // preview is stale.
    repo.write("f.txt", edited(true, true));
    ASSERT_EQ(session->commit_prepared_discard(preview->token), Result<bool>(false));
    EXPECT_EQ(repo.read("f.txt"), edited(false, true));
}

TEST_F(DiscardPreviewTest, StagingAfterThePreviewIsStale) {
    repo.write("f.txt", edited(true, true));
    Result<DiscardPreview> preview = prepare(hunks()[0]);
    ASSERT_TRUE(preview) << preview.error();
    // The working file keeps its bytes, but the index entry the preview was based on is now
    // another one. The commit must notice this although the file looks the same.
    repo.git({"add", "f.txt"});
    const std::string kept = index_and_head();
    EXPECT_EQ(session->commit_prepared_discard(preview->token).error(), stale_error);
    EXPECT_EQ(repo.read("f.txt"), edited(true, true));
    EXPECT_EQ(index_and_head(), kept);
}

TEST_F(DiscardPreviewTest, CancelForgetsOnlyItsOwnToken) {
    repo.write("f.txt", edited(true, true));
    Result<DiscardPreview> preview = prepare(hunks()[0]);
    ASSERT_TRUE(preview) << preview.error();
    // This token does not belong to the stored entry, so the call must be harmless. The next call
    // forgets the entry that it does name.
    session->cancel_prepared_discard(preview->token + 1000);
    session->cancel_prepared_discard(preview->token);
    EXPECT_EQ(session->commit_prepared_discard(preview->token).error(), stale_error);
    EXPECT_EQ(repo.read("f.txt"), edited(true, true));

    Result<DiscardPreview> again = prepare(hunks()[0]);
    ASSERT_TRUE(again) << again.error();
    // The old token is cancelled while a newer entry is stored. The commit that follows succeeds,
    // which shows that a late cancel does not drop the newer preview.
    session->cancel_prepared_discard(preview->token);
    EXPECT_TRUE(session->commit_prepared_discard(again->token));
    EXPECT_EQ(repo.read("f.txt"), edited(false, true));
}

TEST_F(DiscardPreviewTest, LockedIndexRefusesAndConsumesTheEntry) {
    repo.write("f.txt", edited(true, true));
    Result<DiscardPreview> preview = prepare(hunks()[0]);
    ASSERT_TRUE(preview) << preview.error();
    // Git takes this file as the lock on the index, so its mere presence, even empty, stands for
    // another git process at work.
    test::write_file(repo / ".git/index.lock", "");
    EXPECT_EQ(session->commit_prepared_discard(preview->token).error(),
              GitCoreError{GitCoreError::IndexLocked{}});
    repo.remove(".git/index.lock");
    // The refused attempt used the token up, so removing the lock is not enough: the user needs a
    // new preview.
    EXPECT_EQ(session->commit_prepared_discard(preview->token).error(), stale_error);
    EXPECT_EQ(repo.read("f.txt"), edited(true, true));
}

TEST_F(DiscardPreviewTest, CancelledPreparationKeepsTheEarlierEntry) {
    repo.write("f.txt", edited(true, true));
    Result<DiscardPreview> earlier = prepare(hunks()[0]);
    ASSERT_TRUE(earlier) << earlier.error();
    DiscardPreparation cancelled;
    // Cancelled before the call starts, so the preparation must end without storing anything. The
    // earlier entry is replaced by a successful preparation, not by an attempt, and can still be
    // committed.
    cancelled.cancel();
    EXPECT_EQ(
        session->prepare_discard("f.txt", hunks()[1].patch, std::nullopt, {}, cancelled).error(),
        cancelled_error);
    ASSERT_EQ(session->commit_prepared_discard(earlier->token), Result<bool>(false));
    EXPECT_EQ(repo.read("f.txt"), edited(false, true));
}

// A git that stops at the preview diff: the preparation's private folders are there, private,
// and gone after a cancel; nothing is stored and the file is untouched.
TEST_F(DiscardPreviewTest, CancelDuringThePreviewRemovesItsPrivateFolders) {
    test::TempDir temporary("corvane-discard-tmp");
    const test::ScopedVariable tmpdir("TMPDIR", temporary.path().c_str());
    test::TempDir tools("corvane-stand-in");
    const std::filesystem::path git = test::hanging_git(tools, "--no-index");
    open(test::runner_for(git));
    repo.write("f.txt", edited(true, true));
    const diff::DiffHunk hunk = hunks()[0];
    // Runs the preparation on a thread of its own, so this one can look at the folders while git
    // is stalled. The lambda refers to hunk, which must live until get() returns.
    auto preparing = std::async(std::launch::async, [&] { return prepare(hunk); });
    // The marker file tells that git has reached the preview diff. By then the folders exist, so
    // listing them earlier would race with their creation.
    ASSERT_TRUE(test::wait_for_file(git.string() + ".started"));

    const std::filesystem::path folder = temporary / ("corvane-" + std::to_string(::geteuid()));
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        made.push_back(entry.path());
    }
    ASSERT_EQ(made.size(), 2u);
    for (const std::filesystem::path& path : made) {
        struct stat status {};
        // lstat does not follow links, so a link to a private folder elsewhere would not pass for
        // a private folder.
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u) << path;
        const std::string name = path.filename().string();
        EXPECT_TRUE(name.starts_with("corvane-discard-") || name.starts_with("corvane-preview-"));
        if (name.starts_with("corvane-preview-")) {
            ASSERT_EQ(::lstat((path / "before").c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0600u);
        }
    }
    preparation.cancel();
    // get() waits until the preparation has returned, so the checks below see the folder after the
    // clean-up and not during it.
    Result<DiscardPreview> preview = preparing.get();
    ASSERT_FALSE(preview);
    EXPECT_EQ(preview.error(), cancelled_error);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(repo.read("f.txt"), edited(true, true));
}

// A git that edits another part of the file while the preview is computed.
TEST_F(DiscardPreviewTest, EditDuringThePreparationIsStale) {
    test::TempDir tools("corvane-stand-in");
    const std::string file = (repo / "f.txt").string();
    const std::filesystem::path git = test::write_script(
        tools, "git",
        "for a in \"$@\"; do\n  if [ \"$a\" = --no-index ]; then printf 'tail\\n' >> '" + file +
            "'; fi\ndone\nexec git \"$@\"\n");
    open(test::runner_for(git));
    repo.write("f.txt", edited(true, true));
    EXPECT_EQ(prepare(hunks()[0]).error(), stale_error);
    EXPECT_EQ(repo.read("f.txt"), edited(true, true) + "tail\n");
}

// A git that appends to the file right after the real discard: the discard happened, and the
// verification says the file is not what the preview showed.
TEST_F(DiscardPreviewTest, ChangeRightAfterTheDiscardSetsTheWarning) {
    test::TempDir tools("corvane-stand-in");
    const std::string file = (repo / "f.txt").string();
    // The script runs git first and keeps its exit status to pass on. A call counts as the real
    // discard if it has "apply" but neither --check nor a --work-tree argument; either of those
    // ends the loop, so a later "apply" cannot set the mark again.
    const std::filesystem::path git = test::write_script(
        tools, "git",
        "git \"$@\"; status=$?\nreal=no\nfor a in \"$@\"; do\n  case \"$a\" in\n"
        "    apply) real=yes ;;\n    --check|--work-tree=*) real=no; break ;;\n  esac\n"
        "done\nif [ $real = yes ]; then printf 'late\\n' >> '" +
            file + "'; fi\nexit $status\n");
    open(test::runner_for(git));
    repo.write("f.txt", edited(true, true));
    const std::string kept = index_and_head();
    Result<DiscardPreview> preview = prepare(hunks()[0]);
    ASSERT_TRUE(preview) << preview.error();
    // Shows that the preparation did not set off the append: its own calls to git do not count as
    // the real discard.
    EXPECT_EQ(repo.read("f.txt"), edited(true, true));
    // The discard succeeded, so this is a result holding true and not an error. The late line
    // stays in the file.
    ASSERT_EQ(session->commit_prepared_discard(preview->token), Result<bool>(true));
    EXPECT_EQ(repo.read("f.txt"), edited(false, true) + "late\n");
    EXPECT_EQ(index_and_head(), kept);
}

// Another program edits an untouched line just before or just after git's real application,
// while git rewrites every line's ending: the discard must not put the preview's bytes over
// that edit; it keeps the edit and says the file is not what the preview showed.
TEST_F(DiscardPreviewTest, EditDuringTheCommitIsKept) {
    repo.git({"config", "core.autocrlf", "true"});
    std::string mixed = edited(true, true);
    mixed.replace(mixed.find("line 20\n"), 8, "line 20\r\n");
    const std::string file = (repo / "f.txt").string();
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after ? "edit after the apply" : "edit before the apply");
        const std::string edit = "sed -i 's/^line 12/edited 12/' '" + file + "'\n";
        test::TempDir tools("corvane-stand-in");
        // Both places for the edit are in the script, and the flag enables one of them. With after
        // false the tests read "0 = 0" before git and "0 = 1" behind it, so the edit runs first;
        // with after true it is the other way round.
        const std::filesystem::path git = test::write_script(
            tools, "git",
            "real=no\nfor a in \"$@\"; do\n  case \"$a\" in\n    apply) real=yes ;;\n"
            "    --check|--work-tree=*) real=no; break ;;\n  esac\ndone\n"
            "if [ $real = yes ] && [ " +
                std::string(after ? "1" : "0") + " = 0 ]; then " + edit +
                "fi\ngit \"$@\"; status=$?\nif [ $real = yes ] && [ " +
                std::string(after ? "1" : "0") + " = 1 ]; then " + edit + "fi\nexit $status\n");
        open(test::runner_for(git));
        repo.write("f.txt", mixed);
        const std::string kept = index_and_head();
        Result<DiscardPreview> preview = prepare(hunks()[1]);
        ASSERT_TRUE(preview) << preview.error();
        ASSERT_EQ(repo.read("f.txt"), mixed);
        ASSERT_EQ(session->commit_prepared_discard(preview->token), Result<bool>(true));
        const std::string result = repo.read("f.txt");
        EXPECT_NE(result.find("edited 12"), std::string::npos) << result;
        EXPECT_EQ(result.find("line 12"), std::string::npos) << result;
        EXPECT_EQ(result.find("changed 25"), std::string::npos) << result;
        EXPECT_EQ(index_and_head(), kept);
        repo.git({"checkout", "--", "f.txt"});
    }
}

// Seeded random trials: the index and the working file get random contents with repeated
// lines, CRLF and missing final line feeds; a random hunk of the unstaged diff, whole or a
// random choice of its lines, goes through preview and commit with 0 to 5 context lines. The
// file must then hold what a line model of the hunk says, the preview must show exactly that
// change byte for byte, and the index, HEAD and the other files must be as they were. Each
// seed also runs with the repository converting line endings, or cleaning them with a filter.
using Lines = std::vector<std::string>;

// The first three differ in where CRLF comes from: nowhere, an attribute or the configuration. The
// clean filter removes carriage returns on the way in but has no counterpart on the way out, so
// restored lines keep a plain LF.
enum class Conversion { none, eol_crlf, autocrlf, clean_filter };

// What git stores for a working line, and what it writes back for a stored one.
std::string cleaned(std::string line, Conversion conversion) {
    // Removes the carriage return and keeps the feed: "a\r\n" becomes "a\n". The generated content
    // has carriage returns just before line feeds, so this agrees with the filter too, which
    // deletes every one of them.
    if (conversion != Conversion::none && line.ends_with("\r\n")) {
        line.erase(line.size() - 2, 1);
    }
    return line;
}

std::string smudged(std::string line, Conversion conversion) {
    const bool to_crlf = conversion == Conversion::eol_crlf || conversion == Conversion::autocrlf;
    // "a\n" becomes "a\r\n". A line that already has CRLF, or has no line feed at all, stays as it
    // is.
    if (to_crlf && line.ends_with('\n') && !line.ends_with("\r\n")) {
        line.insert(line.size() - 1, "\r");
    }
    return line;
}

// The working file after the chosen lines of the hunk were discarded: chosen additions leave,
// chosen deletions come back as git writes them, everything else stays as the working file has
// it.
std::string expected_after(std::string_view working, const diff::DiffHunk& hunk,
                           const std::set<std::uint32_t>& chosen,
                           Conversion conversion = Conversion::none) {
    const Lines file = test::lines_with_ends(working);
    Lines body = test::lines_with_ends(hunk.patch.substr(hunk.patch.find("\n@@ ") + 1));
    // Drops the "@@" line, so that positions in body equal the line indexes held in chosen. Marker
    // lines stay in for the same reason, although the loop below takes no action on them.
    body.erase(body.begin());
    // A "\ No newline" marker takes the line feed of the line before it away.
    for (std::size_t i = 1; i < body.size(); ++i) {
        if (body[i].starts_with("\\") && body[i - 1].ends_with('\n')) {
            body[i - 1].pop_back();
        }
    }
    const std::size_t begin = hunk.new_line_count == 0 ? hunk.new_start : hunk.new_start - 1;
    Lines result(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(begin));
    // Holds positions in result, not in the file, of the lines taken from the patch. They are in
    // stored form and still need the conversion below.
    std::set<std::size_t> restored;
    std::size_t next = begin;
    for (std::uint32_t index = 0; index < body.size(); ++index) {
        const char kind = body[index].front();
        const std::string bytes = body[index].substr(1);
        const bool selected = chosen.contains(index);
        if (kind == ' ' || (kind == '+' && !selected)) {
            // The patch shows the line as git stores it, so the file's line is cleaned before the
            // comparison. The file's own bytes go into the result, which keeps a CRLF that the
            // patch does not show.
            EXPECT_EQ(cleaned(file.at(next), conversion), bytes);
            result.push_back(file.at(next++));
        } else if (kind == '+') {
            // A discarded addition is skipped in the file. A deletion that was not chosen needs no
            // step: its line is already absent from the file.
            ++next;
        } else if (kind == '-' && selected) {
            restored.insert(result.size());
            result.push_back(bytes);
        }
    }
    result.insert(result.end(), file.begin() + static_cast<std::ptrdiff_t>(next), file.end());
    // Git writes the line feed that an unterminated line gains, and every line it restores,
    // through the working tree's conversion.
    for (std::size_t i = 0; i < result.size(); ++i) {
        // Example: the index holds "a" without a line feed, the file holds "b\n", and just the
        // deletion is chosen. The result is "a" followed by "b\n", so "a" must gain a feed or the
        // two would run together as "ab". The feed is added before the conversion, which can then
        // turn it into CRLF.
        const bool gains_feed = i + 1 < result.size() && !result[i].ends_with('\n');
        if (gains_feed) {
            result[i] += '\n';
        }
        if (gains_feed || restored.contains(i)) {
            result[i] = smudged(result[i], conversion);
        }
    }
    return test::join_lines(result);
}

// Source of the test content. The results depend on the seed and on the order of the calls, so one
// more draw anywhere changes what follows it in the same run. The standard leaves the
// distribution's algorithm open, so another standard library may give other content for the same
// seed.
class RandomContent {
  public:
    explicit RandomContent(std::uint64_t seed) : m_random(seed) {}

    // Gives a number from 0 to bound - 1. The bound must be at least 1, since bound - 1 would wrap
    // around at 0; callers with a variable size add one to it or have ruled out an empty list.
    std::size_t below(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random);
    }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

    std::string line() {
        // The few words, one of them listed twice, make equal lines frequent, so a hunk's text can
        // fit several places in the file. The empty word gives blank lines, and the last one has
        // characters of more than one byte.
        static constexpr const char* words[] = {"same", "same", "a", "b", "", "  x y", "ünï"};
        std::string text =
            chance(20) ? "unique " + std::to_string(m_unique++) : words[below(std::size(words))];
        return text + (chance(20) ? "\r\n" : "\n");
    }

    std::string file() {
        std::string text;
        // From 0 to 24 lines, so an empty file is among the cases.
        for (std::size_t count = below(25); count > 0; --count) {
            text += line();
        }
        return ending(text);
    }

    // A few replacements of up to three lines by up to three lines.
    std::string edit(std::string_view text) {
        Lines lines = test::lines_with_ends(text);
        // Completes an unterminated last line first; otherwise a line inserted behind it would be
        // joined to it.
        if (!lines.empty() && !lines.back().ends_with('\n')) {
            lines.back() += '\n';
        }
        for (std::size_t edits = 1 + below(4); edits > 0; --edits) {
            const std::size_t at = below(lines.size() + 1);
            // The position may be the very end, which allows appending. The cap keeps the range
            // inside the list: with 5 lines and at = 4, a draw of 3 removes one line.
            const std::size_t removed = std::min(below(4), lines.size() - at);
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at),
                        lines.begin() + static_cast<std::ptrdiff_t>(at + removed));
            for (std::size_t added = below(4); added > 0; --added) {
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line());
            }
        }
        std::string result;
        for (const std::string& kept : lines) {
            result += kept;
        }
        return ending(result);
    }

  private:
    // In a quarter of the cases strips all trailing line ends, blank lines included: "a\n\r\n"
    // becomes "a". Taking the carriage returns too leaves none at the end without its line feed.
    std::string ending(std::string text) {
        if (chance(25)) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
                text.pop_back();
            }
        }
        return text;
    }

    std::mt19937_64 m_random;
    std::uint64_t m_unique = 0;
};

// One run of the model. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct ModelCase {
    const char* name;
    Conversion conversion;
    std::uint64_t seed;
};

class DiscardPreviewModel : public testing::TestWithParam<ModelCase> {};

TEST_P(DiscardPreviewModel, MatchesTheLineModel) {
    const Conversion conversion = GetParam().conversion;
    RandomContent random(GetParam().seed);
    // The filter comes from the user's own configuration: one that the repository defines is
    // never run by the reads, so its files allow no hunk or line discard at all.
    test::TempDir global_folder;
    // Declared after the folder, so the variable is restored before the file it names is deleted.
    // It stays set through the whole test because each git call may need the filter.
    std::optional<test::ScopedVariable> global;
    if (conversion == Conversion::clean_filter) {
        // The variable replaces the usual global file, so the test home's settings are included
        // again. The backslashes pass through two readers: the file gets '\\r', git's
        // configuration parser makes it '\r', and tr reads that as a carriage return.
        test::write_file(global_folder / "gitconfig",
                         "[include]\n\tpath = " + (test::test_home() / ".gitconfig").string() +
                             "\n[filter \"crlf\"]\n\tclean = tr -d '\\\\r'\n");
        global.emplace("GIT_CONFIG_GLOBAL", (global_folder / "gitconfig").c_str());
    }
    TempRepo repo;
    // The conversion is set up before any .txt file is committed, so the first version of f.txt
    // already goes through it.
    switch (conversion) {
        case Conversion::none:
            break;
        case Conversion::eol_crlf:
            repo.commit_file(".gitattributes", "*.txt text eol=crlf\n", "attributes");
            break;
        case Conversion::autocrlf:
            repo.git({"config", "core.autocrlf", "true"});
            break;
        case Conversion::clean_filter:
            repo.commit_file(".gitattributes", "*.txt filter=crlf\n", "attributes");
            break;
    }
    repo.commit_file("other.txt", "other\n", "other");
    Result<std::shared_ptr<Repository>> opened = Repository::open_with_default_runner(repo.path());
    ASSERT_TRUE(opened) << opened.error();
    const std::shared_ptr<Repository> session = *opened;
    int discarded = 0;
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(std::string(GetParam().name) + " trial " + std::to_string(trial));
        const std::string head = random.file();
        repo.commit_file("f.txt", head, "trial");
        // In some trials the index differs from HEAD, so a discard that went back to HEAD instead
        // of the index would be caught.
        if (random.chance(30)) {
            repo.write("f.txt", random.edit(head));
            repo.git({"add", "f.txt"});
        }
        // Starts from the stored bytes of the index, not from the working file. Under a conversion
        // the CRLF endings in the result thus come from newly inserted lines.
        const std::string working = random.edit(repo.git({"show", ":f.txt"}));
        repo.write("f.txt", working);
        const bool mode_changed = random.chance(5);
        if (mode_changed) {
            std::filesystem::permissions(repo / "f.txt", std::filesystem::perms::owner_exec,
                                         std::filesystem::perm_options::add);
        }
        const std::string kept = repo.git({"ls-files", "--stage"}) + repo.head();
        const std::uint32_t context = static_cast<std::uint32_t>(random.below(6));
        Result<diff::DiffDocument> document =
            session->diff_with_options("f.txt", false, false, diff_budget, {context, false});
        ASSERT_TRUE(document) << document.error();
        // The edit may have changed nothing, or just line endings that git cleans away. There is
        // then no hunk to discard.
        if (document->hunks.empty()) {
            continue;
        }
        const diff::DiffHunk& hunk = document->hunks[random.below(document->hunks.size())];
        // Starts with all changed lines, which is what the model needs for a whole hunk, while
        // lines stays unset for the call.
        std::set<std::uint32_t> chosen;
        std::optional<std::vector<std::uint32_t>> lines;
        for (const diff::DiffLine& line : hunk.lines) {
            if (line.kind == diff::DiffLineKind::addition ||
                line.kind == diff::DiffLineKind::deletion) {
                chosen.insert(line.index);
            }
        }
        if (random.chance(60)) {
            std::set<std::uint32_t> some;
            for (const std::uint32_t index : chosen) {
                if (random.chance(50)) {
                    some.insert(index);
                }
            }
            // An empty choice is refused, so at least one line is taken. A hunk has at least one
            // changed line, so chosen is not empty here.
            if (some.empty()) {
                some.insert(*chosen.begin());
            }
            chosen = some;
            lines = std::vector<std::uint32_t>(chosen.begin(), chosen.end());
        }
        DiscardPreparation preparation;
        Result<DiscardPreview> preview =
            session->prepare_discard("f.txt", hunk.patch, lines, {context, false}, preparation);
        if (mode_changed) {
            ASSERT_FALSE(preview);
            EXPECT_EQ(preview.error(),
                      invalid_diff("Line discard is unavailable for mode changes"));
            EXPECT_EQ(repo.read("f.txt"), working);
            // Resets the index and the file to HEAD and clears the executable bit, so that the
            // next trial does not inherit the mode.
            repo.git({"checkout", "HEAD", "--", "f.txt"});
            std::filesystem::permissions(repo / "f.txt", std::filesystem::perms::owner_exec,
                                         std::filesystem::perm_options::remove);
            continue;
        }
        // Computed from the file as it was before the commit, independently of the preview.
        const std::string expected = expected_after(working, hunk, chosen, conversion);
        // Example: the index holds "a" without a line feed, the file "a\na\n", and the deletion
        // and the second addition are chosen. The restored "a" gains a feed before the kept "a\n",
        // which gives "a\na\n" again.
        if (expected == working) {
            // Restoring a last line without its line feed while a kept line follows it.
            ASSERT_FALSE(preview);
            EXPECT_EQ(preview.error(),
                      invalid_diff("The complete discard result contains no text changes"));
            EXPECT_EQ(repo.read("f.txt"), working);
            continue;
        }
        ASSERT_TRUE(preview) << preview.error() << "\n" << hunk.patch;
        EXPECT_EQ(repo.read("f.txt"), working);
        Result<bool> warning = session->commit_prepared_discard(preview->token);
        ASSERT_TRUE(warning) << warning.error();
        EXPECT_FALSE(*warning);
        const std::string result = repo.read("f.txt");
        EXPECT_EQ(result, expected) << hunk.patch;
        // The expected diff has three context lines whatever context the hunk was chosen with, so
        // the preview's own context does not depend on that option.
        EXPECT_EQ(hunks_text(preview->diff.text), diff_between(working, result));
        EXPECT_EQ(repo.git({"ls-files", "--stage"}) + repo.head(), kept);
        EXPECT_EQ(repo.read("other.txt"), "other\n");
        ++discarded;
    }
    // Several branches above skip the discard. This keeps the test from passing when hardly any of
    // the ten trials got as far as a commit.
    EXPECT_GT(discarded, 3);
}

// Few trials per seed and many seeds, each its own test, so that each finishes quickly on a
// slow machine while all of them together still try hundreds of discards.
INSTANTIATE_TEST_SUITE_P(
    Seeds, DiscardPreviewModel,
    testing::Values(
        ModelCase{"plain_1", Conversion::none, 1}, ModelCase{"plain_2", Conversion::none, 2},
        ModelCase{"plain_3", Conversion::none, 3}, ModelCase{"plain_4", Conversion::none, 4},
        ModelCase{"plain_5", Conversion::none, 5}, ModelCase{"plain_6", Conversion::none, 6},
        ModelCase{"plain_7", Conversion::none, 7}, ModelCase{"plain_8", Conversion::none, 8},
        ModelCase{"plain_9", Conversion::none, 9}, ModelCase{"plain_10", Conversion::none, 10},
        ModelCase{"plain_11", Conversion::none, 11}, ModelCase{"plain_12", Conversion::none, 12},
        ModelCase{"plain_13", Conversion::none, 13}, ModelCase{"plain_14", Conversion::none, 14},
        ModelCase{"plain_15", Conversion::none, 15}, ModelCase{"plain_16", Conversion::none, 16},
        ModelCase{"eol_crlf_1", Conversion::eol_crlf, 1},
        ModelCase{"eol_crlf_2", Conversion::eol_crlf, 2},
        ModelCase{"eol_crlf_3", Conversion::eol_crlf, 3},
        ModelCase{"eol_crlf_4", Conversion::eol_crlf, 4},
        ModelCase{"autocrlf_1", Conversion::autocrlf, 1},
        ModelCase{"autocrlf_2", Conversion::autocrlf, 2},
        ModelCase{"autocrlf_3", Conversion::autocrlf, 3},
        ModelCase{"autocrlf_4", Conversion::autocrlf, 4},
        ModelCase{"clean_filter_1", Conversion::clean_filter, 1},
        ModelCase{"clean_filter_2", Conversion::clean_filter, 2},
        ModelCase{"clean_filter_3", Conversion::clean_filter, 3},
        ModelCase{"clean_filter_4", Conversion::clean_filter, 4}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace corvane::core::repository
