/*
 * Tests the session's staging, unstaging and discarding of hunks, chosen lines and whole paths
 * with fixed cases and one random model. The usual path is to commit a base, change the working
 * file, read a diff through the session and hand a hunk's patch text back to it. Results are then
 * read from git and from disk rather than from the session, so that an edit is checked on the side
 * it should change and on the side it should leave alone. An edit makes earlier patch texts out of
 * date, so tests that go on editing a file read its diff again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "changes/diff.h"
#include "repository/repository.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using corvane::test::TempRepo;

// Both ends are included; a range with from above to gives an empty text.
std::string numbered_lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

// Lines 1 to 30 with `line 3` and `line 25` replaced when asked: the two hunks of a diff.
std::string thirty(bool third_changed, bool twenty_fifth_changed) {
    return numbered_lines(1, 2) + (third_changed ? "three\n" : "line 3\n") + numbered_lines(4, 24) +
           (twenty_fifth_changed ? "twenty-five\n" : "line 25\n") + numbered_lines(26, 30);
}

// Opens the session on a repository without commits; tests create their history afterwards and the
// same session has to see it.
class SessionStaging : public testing::Test {
  protected:
    void SetUp() override {
        Result<std::shared_ptr<Repository>> opened =
            Repository::open_with_default_runner(repo.path());
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        session = *opened;
    }

    diff::DiffDocument file_diff(const std::string& path, bool staged, bool untracked = false,
                                 const diff::DiffOptions& options = {}) {
        Result<diff::DiffDocument> document =
            session->diff_with_options(path, staged, untracked, 104857600, options);
        // A fatal assertion cannot be used in a function that returns a value. On failure the
        // caller gets an empty document, so its own check of the hunk count fails next.
        EXPECT_TRUE(document.has_value()) << document.error().message();
        return document.value_or(diff::DiffDocument{});
    }

    // The ":path" form names the blob in the index, so the working file has no influence on the
    // result.
    std::string index_content(const std::string& path) const {
        return repo.git({"show", ":" + path});
    }

    // Members are destroyed in reverse order, so the session pointer is released before the
    // temporary repository goes.
    TempRepo repo;
    std::shared_ptr<Repository> session;
};

// Starts each test with both changes in the working file and none in the index.
class StagingTwoHunks : public SessionStaging {
  protected:
    void SetUp() override {
        SessionStaging::SetUp();
        repo.commit_file("f.txt", thirty(false, false), "base");
        repo.write("f.txt", thirty(true, true));
    }
};

TEST_F(StagingTwoHunks, StageOneHunk) {
    const diff::DiffDocument document = file_diff("f.txt", false);
    ASSERT_EQ(document.hunks.size(), 2u);
    // The first flag tells which diff the hunk came from: false stages a hunk of the unstaged
    // diff, true takes a hunk of the staged diff back out of the index. The second flag marks an
    // untracked file.
    ASSERT_TRUE(session->apply_hunk("f.txt", false, false, document.hunks[1].patch).has_value());
    EXPECT_EQ(index_content("f.txt"), thirty(false, true));
    EXPECT_EQ(repo.read("f.txt"), thirty(true, true));
    EXPECT_EQ(file_diff("f.txt", false).hunks.size(), 1u);
    EXPECT_EQ(file_diff("f.txt", false).hunks[0].patch.find("twenty-five"), std::string::npos);
}

TEST_F(StagingTwoHunks, UnstageOneHunk) {
    repo.git({"add", "f.txt"});
    const diff::DiffDocument document = file_diff("f.txt", true);
    ASSERT_EQ(document.hunks.size(), 2u);
    ASSERT_TRUE(session->apply_hunk("f.txt", true, false, document.hunks[0].patch).has_value());
    EXPECT_EQ(index_content("f.txt"), thirty(false, true));
    EXPECT_EQ(repo.read("f.txt"), thirty(true, true));
}

TEST_F(StagingTwoHunks, DiscardOneHunk) {
    const diff::DiffDocument document = file_diff("f.txt", false);
    ASSERT_EQ(document.hunks.size(), 2u);
    ASSERT_TRUE(session->discard_hunk("f.txt", false, document.hunks[0].patch).has_value());
    // Only the working file goes back to the old text; the index never held the change and must
    // still equal the commit.
    EXPECT_EQ(repo.read("f.txt"), thirty(false, true));
    EXPECT_EQ(index_content("f.txt"), thirty(false, false));
}

TEST_F(StagingTwoHunks, StaleHunkIsRefusedAndNothingChanges) {
    const diff::DiffDocument document = file_diff("f.txt", false);
    ASSERT_EQ(document.hunks.size(), 2u);
    const std::string changed_on_disk = "changed\n" + thirty(true, true);
    repo.write("f.txt", changed_on_disk);

    const auto staged = session->apply_hunk("f.txt", false, false, document.hunks[1].patch);
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error(), GitCoreError::StalePatch{});
    // Whole hunks and chosen lines go through different calls, so both are shown to refuse an
    // outdated patch.
    const auto discarded = session->discard_lines("f.txt", false, document.hunks[0].patch, {2});
    ASSERT_FALSE(discarded.has_value());
    EXPECT_EQ(discarded.error(), GitCoreError::StalePatch{});
    EXPECT_EQ(index_content("f.txt"), thirty(false, false));
    EXPECT_EQ(repo.read("f.txt"), changed_on_disk);
}

TEST_F(StagingTwoHunks, HunkOfOtherOptionsIsStale) {
    // With one context line the patch text differs from that of a default diff. A hunk is
    // therefore accepted only together with the options it was read with, as the two calls below
    // show.
    const diff::DiffDocument document = file_diff("f.txt", false, false, {1, false});
    ASSERT_EQ(document.hunks.size(), 2u);
    const auto staged = session->apply_hunk("f.txt", false, false, document.hunks[0].patch);
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error(), GitCoreError::StalePatch{});
    EXPECT_TRUE(
        session->apply_hunk_with_options("f.txt", false, false, document.hunks[0].patch, {1, false})
            .has_value());
    EXPECT_EQ(index_content("f.txt"), thirty(true, false));
}

TEST_F(StagingTwoHunks, ZeroContextLines) {
    // Without context nothing around the change helps to place it; the line numbers in the hunk
    // header have to be enough.
    const diff::DiffOptions options{0, false};
    const diff::DiffDocument document = file_diff("f.txt", false, false, options);
    ASSERT_EQ(document.hunks.size(), 2u);
    ASSERT_TRUE(
        session->apply_hunk_with_options("f.txt", false, false, document.hunks[1].patch, options)
            .has_value());
    EXPECT_EQ(index_content("f.txt"), thirty(false, true));
}

// The file also became executable. Its hunks carry the mode lines of the file header; sent as
// they were, staging one hunk staged the new mode and discarding one took the mode back.
TEST_F(StagingTwoHunks, HunkEditsLeaveTheModeChangeAlone) {
    std::filesystem::permissions(repo.path() / "f.txt", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    const auto is_executable = [&] {
        return (std::filesystem::status(repo.path() / "f.txt").permissions() &
                std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
    };
    const auto index_mode = [&] {
        // The listing starts with the six-digit file mode, such as 100644.
        return repo.git({"ls-files", "-s", "--", "f.txt"}).substr(0, 6);
    };
    diff::DiffDocument document = file_diff("f.txt", false);
    ASSERT_EQ(document.hunks.size(), 2u);
    // Makes sure that the patch really carries the mode change; without it the rest of the test
    // would prove nothing.
    ASSERT_NE(document.hunks[0].patch.find("new mode 100755\n"), std::string::npos);

    ASSERT_TRUE(session->apply_hunk("f.txt", false, false, document.hunks[0].patch).has_value());
    EXPECT_EQ(index_content("f.txt"), thirty(true, false));
    EXPECT_EQ(index_mode(), "100644");

    document = file_diff("f.txt", false);
    ASSERT_EQ(document.hunks.size(), 1u);
    ASSERT_TRUE(
        session->discard_lines("f.txt", false, document.hunks[0].patch, {3, 4}).has_value());
    EXPECT_EQ(repo.read("f.txt"), thirty(true, false));
    EXPECT_TRUE(is_executable());
    EXPECT_EQ(index_mode(), "100644");
}

// git apply writes the whole file anew, with the patch's mode: a private file must stay
// private.
TEST_F(StagingTwoHunks, DiscardKeepsThePermissionBits) {
    const auto mode = [&] {
        return std::filesystem::status(repo / "f.txt").permissions() & std::filesystem::perms::all;
    };
    // Sets owner-only access, which differs from what a newly created file usually gets, so that a
    // rewrite with default permissions would show.
    std::filesystem::permissions(
        repo / "f.txt", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    diff::DiffDocument document = file_diff("f.txt", false);
    ASSERT_EQ(document.hunks.size(), 2u);
    ASSERT_TRUE(session->discard_hunk("f.txt", false, document.hunks[1].patch).has_value());
    EXPECT_EQ(repo.read("f.txt"), thirty(true, false));
    EXPECT_EQ(mode(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    document = file_diff("f.txt", false);
    ASSERT_EQ(document.hunks.size(), 1u);
    ASSERT_TRUE(
        session->discard_lines("f.txt", false, document.hunks[0].patch, {2, 3}).has_value());
    EXPECT_EQ(repo.read("f.txt"), thirty(false, false));
    EXPECT_EQ(mode(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// With core.autocrlf git apply writes every line with CRLF; lines the user did not choose keep
// the line endings they had.
TEST_F(SessionStaging, DiscardKeepsTheBytesOfUntouchedLines) {
    // Set before the commit. Git then compares line endings in normalized form, so the mixed
    // working file below shows two changed lines and not thirty.
    repo.git({"config", "core.autocrlf", "true"});
    repo.commit_file("f.txt", thirty(false, false), "base");
    const auto mixed = [](bool third_changed, bool twenty_fifth_changed) {
        std::string text;
        int number = 0;
        for (const std::string& line :
             test::lines_of(thirty(third_changed, twenty_fifth_changed))) {
            text += line + (++number <= 10 ? "\n" : "\r\n");
        }
        return text;
    };
    repo.write("f.txt", mixed(true, true));
    diff::DiffDocument document = file_diff("f.txt", false);
    ASSERT_EQ(document.hunks.size(), 2u);
    ASSERT_TRUE(session->discard_hunk("f.txt", false, document.hunks[1].patch).has_value());
    EXPECT_EQ(repo.read("f.txt"), mixed(true, false));
    document = file_diff("f.txt", false);
    ASSERT_EQ(document.hunks.size(), 1u);
    ASSERT_TRUE(
        session->discard_lines("f.txt", false, document.hunks[0].patch, {2, 3}).has_value());
    // The restored line is written as git writes it.
    std::string restored = mixed(false, false);
    EXPECT_EQ(repo.read("f.txt"), restored.replace(restored.find("line 3\n"), 7, "line 3\r\n"));
}

// Line 11 of twenty lines is replaced by C and D: body context, deletion, C, D, context.
class StagingReplacedLine : public SessionStaging {
  protected:
    void SetUp() override {
        SessionStaging::SetUp();
        repo.commit_file("f.txt", numbered_lines(1, 20), "base");
        repo.write("f.txt", replaced);
    }
    // Initialized with the fixture object, so the text is ready when SetUp writes it.
    const std::string replaced = numbered_lines(1, 10) + "C\nD\n" + numbered_lines(12, 20);
    const diff::DiffOptions one_line{1, false};
};

TEST_F(StagingReplacedLine, StageChosenLines) {
    const diff::DiffDocument document = file_diff("f.txt", false, false, one_line);
    ASSERT_EQ(document.hunks.size(), 1u);
    ASSERT_TRUE(session
                    ->apply_lines_with_options("f.txt", false, false, document.hunks[0].patch, {3},
                                               one_line)
                    .has_value());
    EXPECT_EQ(index_content("f.txt"), numbered_lines(1, 11) + "D\n" + numbered_lines(12, 20));
    EXPECT_EQ(repo.read("f.txt"), replaced);
}

TEST_F(StagingReplacedLine, UnstageChosenLines) {
    repo.git({"add", "f.txt"});
    const diff::DiffDocument document = file_diff("f.txt", true, false, one_line);
    ASSERT_EQ(document.hunks.size(), 1u);
    ASSERT_TRUE(
        session
            ->apply_lines_with_options("f.txt", true, false, document.hunks[0].patch, {1}, one_line)
            .has_value());
    EXPECT_EQ(index_content("f.txt"), numbered_lines(1, 11) + "C\nD\n" + numbered_lines(12, 20));
    EXPECT_EQ(repo.read("f.txt"), replaced);
}

TEST_F(StagingReplacedLine, DiscardChosenLines) {
    const diff::DiffDocument document = file_diff("f.txt", false);
    ASSERT_EQ(document.hunks.size(), 1u);
    ASSERT_TRUE(session->discard_lines("f.txt", false, document.hunks[0].patch, {4}).has_value());
    EXPECT_EQ(repo.read("f.txt"), numbered_lines(1, 10) + "D\n" + numbered_lines(12, 20));
    EXPECT_EQ(index_content("f.txt"), numbered_lines(1, 20));
}

TEST_F(StagingReplacedLine, SelectionWithoutAChangeIsAnEmptyPatch) {
    const diff::DiffDocument document = file_diff("f.txt", false);
    // Entry 0 is a context line, so the selection is valid in itself but leaves nothing to apply.
    const auto staged = session->apply_lines("f.txt", false, false, document.hunks[0].patch, {0});
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error(), GitCoreError::EmptyPatch{});
}

// The user's configuration must not move a patch to another file or change what is applied:
// without fixed prefixes, "sub/x.txt" would be applied to the top-level "x.txt".
TEST_F(SessionStaging, UserConfigurationDoesNotChangeTheStagedHunk) {
    // The value "error" makes git apply refuse a patch that adds trailing spaces, and "fix" strips
    // them; neither may affect what gets staged.
    for (const char* whitespace : {"error", "fix"}) {
        SCOPED_TRACE(whitespace);
        TempRepo configured;
        // The blank line becomes context of the first hunk, where diff.suppressBlankEmpty would
        // drop the leading space of the patch line.
        const std::string base = numbered_lines(1, 3) + "\n" + numbered_lines(4, 20);
        // Both files start with the same text, so a patch that lost its folder would apply to the
        // top-level file without an error. Only the checks on "x.txt" would reveal it.
        configured.write("sub/x.txt", base);
        configured.write("x.txt", base);
        configured.commit_all("base");
        for (const auto& [key, value] :
             std::vector<std::pair<std::string, std::string>>{{"diff.noprefix", "true"},
                                                              {"diff.mnemonicPrefix", "true"},
                                                              {"diff.suppressBlankEmpty", "true"},
                                                              {"color.ui", "always"},
                                                              {"apply.whitespace", whitespace}}) {
            configured.git({"config", key, value});
        }
        // The index content expected after staging the first hunk, trailing spaces included; the
        // "last" line forms the second hunk and must stay unstaged.
        const std::string first_hunk =
            numbered_lines(1, 3) + "\nnew line with trailing space  \n" + numbered_lines(4, 20);
        configured.write("sub/x.txt", first_hunk + "last\n");
        configured.write("x.txt", base + "unrelated\n");
        const auto opened = Repository::open_with_default_runner(configured.path());
        ASSERT_TRUE(opened.has_value());
        Result<diff::DiffDocument> document = (*opened)->diff("sub/x.txt", false, false, 104857600);
        ASSERT_TRUE(document.has_value()) << document.error().message();
        ASSERT_EQ(document->hunks.size(), 2u);
        const auto staged =
            (*opened)->apply_hunk("sub/x.txt", false, false, document->hunks[0].patch);
        ASSERT_TRUE(staged.has_value()) << staged.error().message();
        EXPECT_EQ(configured.git({"show", ":sub/x.txt"}), first_hunk);
        EXPECT_EQ(configured.git({"show", ":x.txt"}), base);
        EXPECT_EQ(configured.read("x.txt"), base + "unrelated\n");
    }
}

// The untracked flag has to be given both when reading the diff and when using its hunk, since the
// index has no entry to compare with.
TEST_F(SessionStaging, HunksOfAnUntrackedFile) {
    repo.commit_file("keep.txt", "k\n", "base");
    repo.write("new.txt", "1\n2\n3\n");
    const diff::DiffDocument document = file_diff("new.txt", false, true);
    ASSERT_EQ(document.hunks.size(), 1u);
    ASSERT_TRUE(session->apply_hunk("new.txt", false, true, document.hunks[0].patch).has_value());
    EXPECT_EQ(index_content("new.txt"), "1\n2\n3\n");

    repo.write("other.txt", "x\n");
    const diff::DiffDocument other = file_diff("other.txt", false, true);
    // The single hunk of an untracked file is its whole content, so discarding it removes the file
    // itself instead of leaving an empty one.
    ASSERT_TRUE(session->discard_hunk("other.txt", true, other.hunks[0].patch).has_value());
    EXPECT_FALSE(std::filesystem::exists(repo / "other.txt"));
}

// A submodule's diff names the commit its folder has checked out; no patch undoes that, and
// git apply would report success and change nothing.
TEST_F(SessionStaging, DiscardingASubmoduleHunkIsRefused) {
    TempRepo inner;
    const std::string first = inner.commit_file("x.txt", "one\n", "one");
    // Git refuses to clone a submodule from a local path by default, so the file protocol is
    // allowed for this one command.
    repo.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add",
              inner.path().string(), "sub"});
    repo.commit_all("with submodule");
    // Moves the submodule's checked-out commit past the one recorded in the outer repository,
    // which is the change the diff then shows.
    test::git(repo / "sub", {"commit", "--quiet", "--allow-empty", "-m", "two"});
    const std::string second = test::git(repo / "sub", {"rev-parse", "HEAD"});
    // Compares only as many characters as the first id has, so a trailing line feed cannot make
    // two equal ids look different.
    ASSERT_NE(second.substr(0, first.size()), first);
    const diff::DiffDocument document = file_diff("sub", false);
    ASSERT_EQ(document.hunks.size(), 1u);
    const auto discarded = session->discard_hunk("sub", false, document.hunks[0].patch);
    ASSERT_FALSE(discarded.has_value());
    EXPECT_TRUE(discarded.error().is<GitCoreError::InvalidPatch>()) << discarded.error();
    EXPECT_NE(discarded.error().message().find("update the submodule"), std::string::npos);
    // Entries 0 and 1 are the old and new commit lines, so this selects the entire change and must
    // be refused just as the hunk was.
    const auto lines = session->discard_lines("sub", false, document.hunks[0].patch, {0, 1});
    ASSERT_FALSE(lines.has_value());
    EXPECT_TRUE(lines.error().is<GitCoreError::InvalidPatch>()) << lines.error();
    EXPECT_EQ(test::git(repo / "sub", {"rev-parse", "HEAD"}), second);
}

TEST_F(SessionStaging, LockedIndexRefusesEveryEdit) {
    repo.commit_file("f.txt", "a\n", "base");
    repo.write("f.txt", "b\n");
    const diff::DiffDocument document = file_diff("f.txt", false);
    // Git creates this file while it writes the index, so its presence looks like another git
    // process at work.
    repo.write(".git/index.lock", "");
    // The order of the checks shows here: an empty hunk is reported as empty even under the lock,
    // while the line call with the same empty text reports the lock first.
    EXPECT_EQ(session->apply_hunk("f.txt", false, false, "").error(), GitCoreError::EmptyPatch{});
    EXPECT_EQ(session->apply_lines("f.txt", false, false, "", {0}).error(),
              GitCoreError::IndexLocked{});
    EXPECT_EQ(session->apply_hunk("f.txt", false, false, document.hunks[0].patch).error(),
              GitCoreError::IndexLocked{});
    EXPECT_EQ(session->stage("f.txt").error(), GitCoreError::IndexLocked{});
    repo.remove(".git/index.lock");
    EXPECT_EQ(index_content("f.txt"), "a\n");
}

TEST_F(SessionStaging, StageAndUnstageWholeFiles) {
    repo.commit_file("f.txt", "a\n", "base");
    repo.write("f.txt", "b\n");
    // An untracked file in a new folder with a space in its name, so staging also has to handle
    // paths that need quoting in a shell.
    repo.write("dir/new file.txt", "n\n");
    ASSERT_TRUE(session->stage("f.txt").has_value());
    ASSERT_TRUE(session->stage("dir/new file.txt").has_value());
    EXPECT_EQ(index_content("f.txt"), "b\n");
    EXPECT_EQ(index_content("dir/new file.txt"), "n\n");
    ASSERT_TRUE(session->unstage("f.txt").has_value());
    // Unstaging returns the entry to the committed text and leaves the newer text on disk.
    EXPECT_EQ(index_content("f.txt"), "a\n");
    EXPECT_EQ(repo.read("f.txt"), "b\n");
}

// Staging a deletion that is already staged changes nothing and succeeds, as staging any other
// staged change does; a path git knows nowhere is still refused.
TEST_F(SessionStaging, StagingAStagedDeletionAgainChangesNothing) {
    repo.write("gone.txt", "g\n");
    repo.write("dir/gone.txt", "d\n");
    repo.write("kept.txt", "k\n");
    repo.commit_all("base");
    repo.write("kept.txt", "changed\n");
    struct Row {
        const char* name;
        const char* path;
        bool staged_before;
    };
    const std::vector<Row> rows = {
        {"unstaged deletion", "gone.txt", false},
        {"staged deletion", "gone.txt", true},
        {"staged deletion in a folder", "dir/gone.txt", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The order matters: checkout restores a file from the index, and the row before left its
        // entry deleted there. The reset brings the entry back first and keeps the change to
        // "kept.txt" in the working tree.
        repo.git({"reset", "--quiet"});
        repo.git({"checkout", "--", row.path});
        if (row.staged_before) {
            // Removes the file and its index entry together, whereas the other branch leaves the
            // entry in place.
            repo.git({"rm", "--quiet", "--", row.path});
        } else {
            repo.remove(row.path);
        }
        // For rows that are already staged this call is the repeated one; for the first row the
        // repeat is the second call below.
        ASSERT_TRUE(session->stage(row.path).has_value());
        EXPECT_EQ(repo.git({"status", "--porcelain", "--", row.path}),
                  std::string("D  ") + row.path + "\n");
        // The status has to show the change as unstaged, so staging one deletion must not pick up
        // other edits.
        EXPECT_EQ(repo.git({"status", "--porcelain", "--", "kept.txt"}), " M kept.txt\n");
        ASSERT_TRUE(session->stage(row.path).has_value());
        EXPECT_EQ(repo.git({"status", "--porcelain", "--", row.path}),
                  std::string("D  ") + row.path + "\n");
    }
    // Taken after the loop, so the refused path is checked against the full listing of modes, ids
    // and names.
    const std::string index = repo.git({"ls-files", "--stage"});
    Result<void> unknown = session->stage("never.txt");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_TRUE(unknown.error().is<GitCoreError::CommandFailed>()) << unknown.error();
    EXPECT_EQ(repo.git({"ls-files", "--stage"}), index);
}

// Before the first commit unstaging takes the entry out of the index whatever the working tree
// holds since it was staged, and leaves the file's bytes as they are.
TEST_F(SessionStaging, UnstageBeforeTheFirstCommit) {
    struct Row {
        const char* name;
        // The file's content after it was staged, or no value when it is deleted.
        std::optional<std::string> after_staging;
    };
    const std::vector<Row> rows = {
        {"unchanged since staged", "a\n"},
        {"changed since staged", "a\nmore\n"},
        {"deleted since staged", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row writes and adds the file again, which works because the row before left the
        // index empty.
        repo.write("f.txt", "a\n");
        repo.git({"add", "f.txt"});
        if (row.after_staging) {
            repo.write("f.txt", *row.after_staging);
        } else {
            repo.remove("f.txt");
        }
        const Result<void> unstaged = session->unstage("f.txt");
        ASSERT_TRUE(unstaged.has_value()) << unstaged.error();
        // Without a commit there is no older version to return to, so the entry has to disappear
        // and not become a staged deletion.
        EXPECT_EQ(repo.git({"ls-files"}), "");
        EXPECT_EQ(std::filesystem::exists(repo / "f.txt"), row.after_staging.has_value());
        if (row.after_staging) {
            EXPECT_EQ(repo.read("f.txt"), *row.after_staging);
        }
    }
}

// Seeded random writes, deletions, stages and unstages of a few files before the first commit,
// against a model of the index and the working tree: an unstaged file leaves the index whatever
// happened to it since it was staged, and no edit of the index touches a working file.
TEST_F(SessionStaging, RandomEditsBeforeTheFirstCommitMatchAModel) {
    using Files = std::map<std::string, std::string>;
    // The name "*" would match every file if it were read as a pattern, so a call that does not
    // take it literally would disturb the other entries.
    const std::vector<std::string> names{"a.txt", "b c.txt", "*", "dir/d.txt"};
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Uses the engine's numbers directly, whose sequence the C++ standard fixes, so a seed
        // gives the same steps with every standard library.
        std::mt19937_64 random(seed);
        for (const std::string& name : names) {
            std::filesystem::remove(repo / name);
        }
        // Deleting the index file empties the index, so each seed starts clean while the session
        // stays open.
        std::filesystem::remove(repo.path() / ".git" / "index");
        Files index;
        Files work;
        for (int step = 0; step < 40; ++step) {
            const std::string& name = names[random() % names.size()];
            // Writes, stages and unstages three times as often as deletions.
            const std::uint64_t draw = random() % 10;
            // Draws 0 to 2 write, 3 deletes, 4 to 6 stage and 7 to 9 unstage.
            switch (draw < 3 ? 0 : draw < 4 ? 1 : draw < 7 ? 2 : 3) {
                case 0:
                    // Each write changes the size, so that git sees it within the same second.
                    work[name] = std::string(static_cast<std::size_t>(step) + 1, 'x') + "\n";
                    repo.write(name, work[name]);
                    break;
                case 1:
                    if (work.erase(name) > 0) {
                        repo.remove(name);
                    }
                    break;
                case 2:
                    // A name found neither on disk nor in the index would be refused. The step
                    // ends here without a comparison, since nothing has changed.
                    if (!work.contains(name) && !index.contains(name)) {
                        continue;
                    }
                    ASSERT_TRUE(session->stage(name).has_value()) << name;
                    if (work.contains(name)) {
                        index[name] = work[name];
                    } else {
                        // Staging a file that is gone from disk records its deletion, so without a
                        // commit its entry simply leaves the index.
                        index.erase(name);
                    }
                    break;
                default:
                    if (!index.contains(name)) {
                        continue;
                    }
                    // Declared under the last label, so no other case jumps over its
                    // initialization.
                    const Result<void> unstaged = session->unstage(name);
                    ASSERT_TRUE(unstaged.has_value()) << name << ": " << unstaged.error();
                    index.erase(name);
                    break;
            }
            // Built from git's own listing and blobs. Comparing whole maps also finds entries the
            // model does not have, not just wrong content.
            Files indexed;
            for (const std::string& line :
                 corvane::test::lines_of(repo.git({"-c", "core.quotePath=false", "ls-files"}))) {
                indexed[line] = index_content(line);
            }
            ASSERT_EQ(indexed, index) << "step " << step;
            for (const std::string& name : names) {
                // Checked after each completed step for every name, so an index edit that creates,
                // deletes or rewrites a working file fails at that step.
                ASSERT_EQ(std::filesystem::exists(repo / name), work.contains(name)) << name;
                if (work.contains(name)) {
                    ASSERT_EQ(repo.read(name), work[name]) << name;
                }
            }
        }
    }
}

// Many rows in one request: the index must equal what "git add" of the same literal paths makes,
// with names that pathspec magic would otherwise read as patterns, a deletion and a new file.
TEST_F(SessionStaging, StageAndUnstageSeveralPathsAtOnce) {
    // Runs on two repositories, so both start with the same contents and the same pending changes.
    const auto change = [](const TempRepo& repository) {
        repository.write("a.txt", "a\n");
        repository.write("*.txt", "star\n");
        repository.write("gone.txt", "g\n");
        repository.write(":(icase)x", "magic\n");
        repository.commit_all("base");
        repository.write("a.txt", "a2\n");
        repository.write("*.txt", "star2\n");
        repository.remove("gone.txt");
        repository.write("dir/new file.txt", "n\n");
        repository.write(":(icase)x", "magic2\n");
    };
    // "a.txt" is changed but left out on purpose of the check: as a pattern "*.txt" would stage it
    // too, and ":(icase)x" would look for a file called x in any case.
    const std::vector<std::string> paths{"*.txt", "gone.txt", "dir/new file.txt", ":(icase)x"};
    change(repo);
    TempRepo expected;
    change(expected);
    // The option makes git take each path literally, which gives the reference result for the same
    // request.
    std::vector<std::string> add{"--literal-pathspecs", "add", "--"};
    add.insert(add.end(), paths.begin(), paths.end());
    expected.git(add);

    ASSERT_TRUE(session->stage_paths(paths).has_value());
    // The listing holds mode, blob id and path, so equal output means equal index entries.
    EXPECT_EQ(repo.git({"ls-files", "--stage"}), expected.git({"ls-files", "--stage"}));
    EXPECT_EQ(index_content("a.txt"), "a\n");

    ASSERT_TRUE(session->unstage_paths({"*.txt", "dir/new file.txt"}).has_value());
    EXPECT_EQ(index_content("*.txt"), "star\n");
    // Only the two named paths are unstaged; the other staged change stays in the index, and the
    // new file loses its entry since the commit has none.
    EXPECT_EQ(index_content(":(icase)x"), "magic2\n");
    EXPECT_EQ(repo.git({"ls-files", "--", "dir/new file.txt"}), "");
    EXPECT_EQ(repo.read("*.txt"), "star2\n");
}

TEST_F(SessionStaging, AnUnknownPathAmongSeveralStagesNothing) {
    repo.commit_file("f.txt", "a\n", "base");
    repo.write("f.txt", "b\n");
    // The known path comes first, so staging path by path would already have changed the index
    // before the failure.
    EXPECT_FALSE(session->stage_paths({"f.txt", "missing.txt"}).has_value());
    EXPECT_EQ(index_content("f.txt"), "a\n");
    // An empty path among valid ones is reported as an invalid path, whereas an empty list is a
    // request with nothing to do and succeeds.
    EXPECT_EQ(session->stage_paths({"f.txt", ""}).error(), GitCoreError::InvalidPath{});
    EXPECT_TRUE(session->stage_paths({}).has_value());
}

}  // namespace
}  // namespace corvane::core::repository
