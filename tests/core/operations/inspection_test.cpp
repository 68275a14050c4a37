/*
 * Runs a session against throwaway repositories and compares what it reads (file histories, commit
 * diffs and the two sides of binary diffs) with git's own output or with bytes the test wrote. A
 * test first builds its commits through the repository helper, then opens the session, so whatever
 * the helper does afterwards happens without the session being told. Session calls return either a
 * value or a GitCoreError, and refusals are checked by comparing the whole error.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::core {
namespace {

using revision_reading::BinaryDiff;
using test::open_session;

GitCoreError inspection_error(std::string text) {
    return GitCoreError::InvalidHistory{std::move(text)};
}

// An absent side is nullopt, which is different from an empty string: the first means there is no
// file to read, the second a file with no bytes. The flags default to false because most
// expectations read both sides whole.
BinaryDiff sides(std::optional<std::string> old_data, std::optional<std::string> new_data,
                 bool old_truncated = false, bool new_truncated = false) {
    return BinaryDiff{std::move(old_data), std::move(new_data), old_truncated, new_truncated};
}

TEST(RepositoryFileHistory, ResolvesTheRevisionOrRefusesIt) {
    test::TempRepo repo;
    const std::string first = repo.commit_file("file.txt", "a\n", "First");
    const std::string second = repo.commit_file("file.txt", "b\n", "Second");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    auto at_head = session->file_history("file.txt", std::nullopt, false);
    ASSERT_TRUE(at_head) << at_head.error();
    EXPECT_EQ((*at_head)->revision(), second);
    EXPECT_TRUE((*at_head)->at_head());
    EXPECT_TRUE((*at_head)->has_worktree());
    auto pinned = session->file_history("file.txt", "HEAD~", false);
    ASSERT_TRUE(pinned) << pinned.error();
    EXPECT_EQ((*pinned)->revision(), first);
    EXPECT_FALSE((*pinned)->at_head());
    const GitCoreError missing = inspection_error("File history requires an existing commit");
    // All of these must end in the same error. "--all" looks like a git option and must not act as
    // one, and the last entry is a valid object name, but of a blob rather than a commit.
    for (const std::string& revision :
         std::vector<std::string>{"", "  ", "no-such-branch", "--all", first + ":file.txt"}) {
        EXPECT_EQ(session->file_history("file.txt", revision, false).error(), missing) << revision;
    }
}

// A history at HEAD walks from the commit the session last saw HEAD at, in a status or an
// earlier history, and reads HEAD after its first page. A commit made behind the session's back
// fails that page; the read that found it makes the next history HEAD's.
TEST(RepositoryFileHistory, AHistoryAtHeadBeginsWhereHeadWasSeenAndFailsWhereHeadMovedSince) {
    test::TempRepo repo;
    const std::string first = repo.commit_file("file.txt", "a\n", "First");
    repo.commit_file("other.txt", "a\n", "Other");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // Opens a new history on each call, so each call starts from the HEAD the session knows at
    // that moment. Errors from opening and from paging leave by the same return type. A page of 50
    // holds more than the commits made here, so the first page is the whole history.
    const auto first_page = [&]() -> Result<std::vector<std::string>> {
        auto history = session->file_history("file.txt", std::nullopt, false);
        if (!history) {
            return std::unexpected(history.error());
        }
        auto page = (*history)->history_page(50);
        if (!page) {
            return std::unexpected(page.error());
        }
        std::vector<std::string> oids;
        for (const history::CommitSummary& commit : page->commits) {
            oids.push_back(commit.oid);
        }
        return oids;
    };
    // Asks git again on each call, so the expected list follows HEAD. The newest commit comes
    // first, which is why front() is the second commit after it is made.
    const auto gits = [&] {
        return test::lines_of(repo.git({"log", "--format=%H", "HEAD", "--", "file.txt"}));
    };
    // Built directly rather than through inspection_error, because it also sets the second member.
    const GitCoreError moved =
        GitCoreError::InvalidHistory{"HEAD moved while the history was read; try again.", true};

    // The status makes the session record HEAD before anything moves. The page that follows then
    // finds HEAD where it was seen.
    ASSERT_TRUE(session->status());
    EXPECT_EQ(first_page(), Result<std::vector<std::string>>(gits()));
    const std::string second = repo.commit_file("file.txt", "b\n", "Second");
    EXPECT_EQ(first_page(), Result<std::vector<std::string>>(std::unexpected(moved)));
    // The failed page must also have ended and reaped the git process that was feeding it.
    EXPECT_TRUE(test::no_children_left());
    // No status is taken between the failure and this call, so success here depends on the failed
    // read having updated the remembered HEAD.
    EXPECT_EQ(first_page(), Result<std::vector<std::string>>(gits()));
    EXPECT_EQ(gits().front(), second);

    // A status that finds HEAD elsewhere moves where the next walk begins.
    repo.git({"reset", "--quiet", "--hard", first});
    // Without this status the session would still remember the second commit, and the next page
    // would fail as the earlier one did.
    ASSERT_TRUE(session->status());
    EXPECT_EQ(first_page(), Result<std::vector<std::string>>(std::vector{first}));
    // A history whose session is gone before HEAD is read fails as cancelled.
    repo.commit_file("file.txt", "c\n", "Third");
    auto orphan = session->file_history("file.txt", std::nullopt, false);
    ASSERT_TRUE(orphan) << orphan.error();
    // Only the history object remains from here on, so its page has to cope with the session's
    // destruction.
    session.reset();
    EXPECT_FALSE((*orphan)->history_page(50));
    EXPECT_TRUE(test::no_children_left());
}

TEST(RepositoryCommitFileDiff, DiffsAgainstTheFirstParentOrTheEmptyTree) {
    test::TempRepo repo;
    const std::string root = repo.commit_file("file.txt", "one\n", "Root");
    repo.create_branch("side");
    repo.commit_file("file.txt", "one\nmain\n", "Main");
    repo.checkout("side");
    repo.commit_file("side.txt", "side\n", "Side");
    repo.checkout("main");
    // With main checked out, "Main" is the merge's first parent and "Side" its second. Compared
    // with "Main", the merge adds side.txt and leaves file.txt as it was, though file.txt does
    // differ from the second parent.
    ASSERT_TRUE(repo.merge("side"));
    const std::string merge = repo.head();
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    auto root_diff = session->commit_file_diff(root, "file.txt", 1048576);
    ASSERT_TRUE(root_diff) << root_diff.error();
    EXPECT_NE(root_diff->text.find("new file mode"), std::string::npos) << root_diff->text;
    // Against its first parent the merge brought the side file, not the main change.
    auto merged = session->commit_file_diff(merge, "side.txt", 1048576);
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_EQ(merged->hunks.size(), 1U);
    auto unchanged = session->commit_file_diff(merge, "file.txt", 1048576);
    ASSERT_TRUE(unchanged) << unchanged.error();
    EXPECT_TRUE(unchanged->hunks.empty());
    // The first option is the number of context lines. side.txt is a new file of one line, so its
    // hunk covers no old lines and one new line: "-0,0 +1".
    auto context = session->commit_file_diff_with_options(merge, "side.txt", 1048576,
                                                          diff::DiffOptions{0, false});
    ASSERT_TRUE(context) << context.error();
    EXPECT_NE(context->hunks.front().header.find("@@ -0,0 +1 @@"), std::string::npos);
    // Git resolves an id written in uppercase but prints ids in lowercase, so the id that comes
    // back does not match the one requested.
    std::string upper = merge;
    std::ranges::transform(upper, upper.begin(), [](char c) { return std::toupper(c); });
    EXPECT_EQ(session->commit_file_diff(upper, "side.txt", 10).error(),
              inspection_error("commit parents returned an unexpected object ID"));
    // Two digits short of a full id, so it is refused for its form; abbreviations are not
    // resolved.
    EXPECT_EQ(session->commit_file_diff(merge.substr(2), "side.txt", 10).error(),
              inspection_error("commit object ID is malformed"));
    EXPECT_EQ(session->commit_file_diff(merge, "", 10).error(),
              GitCoreError(GitCoreError::InvalidPath{}));
    // 101 is the first value above the allowed range.
    EXPECT_EQ(
        session->commit_file_diff_with_options(merge, "side.txt", 10, diff::DiffOptions{101, false})
            .error(),
        GitCoreError(GitCoreError::InvalidDiff{"diff context lines must be between 0 and 100"}));
    // Cancelled before it ran: git never starts, and the id is released all the same.
    const std::uint64_t id = session->begin_diff();
    // The id exists from begin_diff on, so a cancel can arrive before the operation starts and
    // must be remembered until it does.
    ASSERT_TRUE(session->cancel_diff_operation(id));
    EXPECT_EQ(session->commit_file_diff_operation(id, merge, "side.txt", 10, {}).error(),
              GitCoreError(GitCoreError::CommandCancelled{"git diff"}));
    EXPECT_FALSE(session->cancel_diff_operation(id));
}

TEST(RepositoryBinaryDiff, SidesEqualGitsBlobsWithTheirTruncation) {
    test::TempRepo repo;
    // The length is passed because the bytes contain a NUL: 1 + 3 + 1 + 4 = 9. Without it the
    // string would end after "PNG". HEAD, index and working tree each get different bytes, so a
    // side read from the wrong place shows up.
    const std::string head_bytes = std::string("\x89PNG\0head", 9);
    repo.commit_file("image.png", head_bytes, "Add");
    const std::string staged_bytes = std::string("\x89PNG\0staged!", 12);
    repo.write("image.png", staged_bytes);
    repo.git({"add", "image.png"});
    const std::string working_bytes = std::string("\x89PNG\0work", 9);
    repo.write("image.png", working_bytes);
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    EXPECT_EQ(repo.git({"cat-file", "blob", "HEAD:image.png"}), head_bytes);
    // With the first flag set, HEAD is compared with the index; without it, the index with the
    // working tree. The second flag marks an untracked file and changes nothing when the first is
    // set, as the next check shows.
    EXPECT_EQ(session->binary_diff("image.png", true, false, 100), sides(head_bytes, staged_bytes));
    EXPECT_EQ(session->binary_diff("image.png", true, true, 100), sides(head_bytes, staged_bytes));
    EXPECT_EQ(session->binary_diff("image.png", false, false, 100),
              sides(staged_bytes, working_bytes));
    // The limit applies to each side separately. At 9 the 12 staged bytes are cut and flagged,
    // while the 9 working bytes fit exactly and are not. At 8 both are cut.
    EXPECT_EQ(session->binary_diff("image.png", false, false, 9),
              sides(staged_bytes.substr(0, 9), working_bytes, true, false));
    EXPECT_EQ(session->binary_diff("image.png", false, false, 8),
              sides(staged_bytes.substr(0, 8), working_bytes.substr(0, 8), true, true));
    repo.write("new.bin", "fresh");
    EXPECT_EQ(session->binary_diff("new.bin", false, true, 100), sides(std::nullopt, "fresh"));
    // Both ends are inclusive, so the checks use 0 and 26214401, the nearest values outside.
    const GitCoreError limit =
        GitCoreError::InvalidDiff{"binary diff byte limit must be between 1 and 26214400"};
    EXPECT_EQ(session->binary_diff("new.bin", false, true, 0).error(), limit);
    EXPECT_EQ(session->binary_diff("new.bin", false, true, 26214401).error(), limit);
}

// ":0:x.txt" would be stage 0 of "x.txt": the index side of a file named "0:x.txt" must be read
// by its own name.
TEST(RepositoryBinaryDiff, IndexSideOfAFileNamedLikeAStageIsThatFile) {
    test::TempRepo repo;
    // Gives a misread name something to find: taken as a stage of "x.txt", the lookup would
    // succeed and return "other\n".
    repo.commit_file("x.txt", "other\n", "Other");
    repo.commit_file("0:x.txt", "head\n", "Colon");
    repo.write("0:x.txt", "staged\n");
    repo.git({"add", "--", "0:x.txt"});
    repo.write("0:x.txt", "working\n");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->binary_diff("0:x.txt", true, false, 100), sides("head\n", "staged\n"));
    EXPECT_EQ(session->binary_diff("0:x.txt", false, false, 100), sides("staged\n", "working\n"));
}

TEST(RepositoryBinaryDiff, ReadsOnlyPlainFilesInsideTheWorkingTree) {
    test::TempRepo repo;
    repo.commit_file("dir/file.txt", "tracked\n", "Add");
    test::TempDir outside;
    test::write_file(outside / "secret.txt", "secret\n");
    std::filesystem::create_symlink(outside / "secret.txt", repo / "link.txt");
    std::filesystem::create_symlink(outside.path(), repo / "linked");
    ASSERT_EQ(::mkfifo((repo / "pipe").c_str(), 0600), 0);
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // A link as the last component yields no sides instead of its target's bytes. A path that
    // passes through a linked directory is an InvalidPath error further down.
    EXPECT_EQ(session->binary_diff("link.txt", false, true, 100),
              sides(std::nullopt, std::nullopt));
    // A FIFO without a writer must not block the read.
    EXPECT_EQ(session->binary_diff("pipe", false, true, 100), sides(std::nullopt, std::nullopt));
    EXPECT_EQ(session->binary_diff("missing/file.txt", false, true, 100),
              sides(std::nullopt, std::nullopt));
    EXPECT_EQ(session->binary_diff("dir", false, true, 100), sides(std::nullopt, std::nullopt));
    // Refused outright: a path through a linked directory, parent steps with or without a real
    // directory before them, an absolute path, an embedded NUL that a C call would cut to "dir",
    // and the empty path.
    for (const std::string& path : std::vector<std::string>{
             "linked/secret.txt", "../secret.txt", "dir/../../secret.txt",
             (outside / "secret.txt").string(), std::string("dir\0x", 5), std::string()}) {
        EXPECT_EQ(session->binary_diff(path, false, true, 100).error(),
                  GitCoreError(GitCoreError::InvalidPath{}))
            << path;
    }
    // Only the working copy goes. The index still holds the blob, so the old side stays readable
    // and the new one is absent.
    repo.remove("dir/file.txt");
    EXPECT_EQ(session->binary_diff("dir/file.txt", false, false, 100),
              sides("tracked\n", std::nullopt));
}

TEST(RepositoryCommitBinaryDiff, ReadsBothSidesOfTheCommit) {
    test::TempRepo repo;
    const std::string added = repo.commit_file("file.bin", std::string("a\0b", 3), "Add");
    const std::string changed = repo.commit_file("file.bin", std::string("c\0d", 3), "Change");
    repo.git({"rm", "--quiet", "file.bin"});
    const std::string removed = repo.commit_all("Remove");
    auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // The first commit has no parent, so its old side is absent. The removal below is the mirror
    // case, with no new side.
    EXPECT_EQ(session->commit_binary_diff(added, "file.bin", 10),
              sides(std::nullopt, std::string("a\0b", 3)));
    EXPECT_EQ(session->commit_binary_diff(changed, "file.bin", 2),
              sides(std::string("a\0", 2), std::string("c\0", 2), true, true));
    EXPECT_EQ(session->commit_binary_diff(removed, "file.bin", 10),
              sides(std::string("c\0d", 3), std::nullopt));
    EXPECT_EQ(session->commit_binary_diff(removed, "../file.bin", 10).error(),
              GitCoreError(GitCoreError::InvalidPath{}));
    EXPECT_EQ(session->commit_binary_diff("abc", "file.bin", 10).error(),
              inspection_error("commit object ID is malformed"));
}

}  // namespace
}  // namespace corvane::core
