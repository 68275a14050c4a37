/*
 * Drives the status, diff, staging, discard, ignore and patch calls of a session and confirms
 * their effect by asking git or reading the files. The tests share one committed file of numbered
 * lines, of which they change a few. Discards and ignore rules are often made in two steps: a
 * prepare call returns a token or plan, and a commit call spends it once, or refuses if it is
 * stale. The last part skips the generated C++ wrappers and writes argument buffers by hand, to
 * see malformed ones refused by argument name before a command is logged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/binding_values.h"
#include "corvane_ffi.h"
#include "failure_of.h"
#include "support/lines.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::numbered;

const DiffOptions default_options{.contextLines = 3, .ignoreWhitespace = false};

class WorkingTree : public testing::Test {
  protected:
    void SetUp() override {
        repo.commit_file("notes.txt", numbered(), "first");
        session = RepositorySession::open(repo.path().string(), std::nullopt);
    }

    test::TempRepo repo;
    // Declared after the repository, so it is destroyed before the directory it works on.
    std::shared_ptr<RepositorySession> session;
};

// One porcelain v2 entry as (path, XY, original path); untracked entries as "??".
using Entry = std::tuple<std::string, std::string, std::string>;

std::vector<Entry> porcelain_entries(const test::TempRepo& repo) {
    // With -z, names are not quoted and end in a NUL, so spaces in them need no decoding. The last
    // option lists the files of an untracked directory one by one instead of the directory.
    std::string out = repo.git({"status", "--porcelain=v2", "-z", "--untracked-files=all"});
    std::vector<std::string> fields;
    // The last record ends in a NUL as well, so start lands exactly on the size and the loop ends
    // without an empty field.
    for (std::size_t start = 0; start < out.size();) {
        std::size_t end = out.find('\0', start);
        fields.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        // Skips a given number of fields and returns the rest, so spaces inside the path survive.
        // Example: "1 .M N... <3 modes> <2 ids> notes.txt" has eight fields before its path.
        auto after_spaces = [&](int count) {
            std::size_t at = 0;
            for (int n = 0; n < count; ++n) {
                at = field.find(' ', at) + 1;
            }
            return field.substr(at);
        };
        if (field[0] == '1') {
            entries.emplace_back(after_spaces(8), field.substr(2, 2), "");
        } else if (field[0] == '2') {
            // A rename has one more field, the similarity score, and its old path follows as a
            // separate NUL-ended record, which ++i consumes. field was bound before that step and
            // still refers to the first record.
            entries.emplace_back(after_spaces(9), field.substr(2, 2), fields[++i]);
        } else if (field[0] == 'u') {
            // An unmerged entry records more modes and ids than an ordinary one, which makes ten
            // fields before the path.
            entries.emplace_back(after_spaces(10), field.substr(2, 2), "");
        } else if (field[0] == '?') {
            entries.emplace_back(field.substr(2), "??", "");
        }
    }
    // Both lists are sorted, so the comparison does not depend on the order in which either side
    // reports files.
    std::ranges::sort(entries);
    return entries;
}

std::vector<Entry> session_entries(RepositorySession& session) {
    std::vector<Entry> entries;
    for (const FileChange& change : session.status().files) {
        std::string xy = change.kind == FileChangeKind::untracked
                             ? "??"
                             : change.indexStatus + change.worktreeStatus;
        entries.emplace_back(text_of(change.path), xy,
                             change.originalPath ? text_of(*change.originalPath) : "");
    }
    std::ranges::sort(entries);
    return entries;
}

TEST_F(WorkingTree, StatusMatchesGitPorcelain) {
    // Sets up one file for each kind of entry: edited, staged and then edited again, renamed,
    // deleted, and untracked with a space in its name.
    repo.commit_file("moved-from.txt", "moved\ncontent\nhere\n", "second");
    repo.commit_file("gone.txt", "gone\n", "third");
    repo.write("notes.txt", numbered({{4, "changed"}}));
    repo.write("staged.txt", "new\n");
    repo.git({"add", "staged.txt"});
    repo.write("staged.txt", "new\nand more\n");
    repo.git({"mv", "moved-from.txt", "moved-to.txt"});
    repo.remove("gone.txt");
    repo.write("dir/untracked one.txt", "u\n");
    StatusSnapshot snapshot = session->status();
    EXPECT_EQ(snapshot.branchName, "main");
    EXPECT_EQ(snapshot.headOid, repo.head());
    EXPECT_EQ(session_entries(*session), porcelain_entries(repo));
    // No status read is running at this point, so there is nothing to cancel.
    EXPECT_FALSE(session->cancelStatus());
}

TEST_F(WorkingTree, StagesAHunkAndChosenLinesAsGitSeesThem) {
    repo.write("notes.txt", numbered({{2, "two"}, {18, "eighteen"}}));
    DiffDocument unstaged = session->diff(bytes("notes.txt"), false, false, 1 << 20);
    ASSERT_EQ(unstaged.hunks.size(), 2u);
    session->applyHunk(bytes("notes.txt"), false, false, unstaged.hunks[0].patch);
    EXPECT_EQ(repo.git({"show", ":notes.txt"}), numbered({{2, "two"}}));

    // Read again because staging the first hunk changed the index that this diff is made against.
    DiffDocument rest = session->diff(bytes("notes.txt"), false, false, 1 << 20);
    ASSERT_EQ(rest.hunks.size(), 1u);
    std::vector<std::uint32_t> additions;
    for (const DiffLine& line : rest.hunks[0].lines) {
        if (line.kind == DiffLineKind::addition) {
            additions.push_back(line.index);
        }
    }
    ASSERT_EQ(additions.size(), 1u);
    session->applyLines(bytes("notes.txt"), false, false, rest.hunks[0].patch, additions);
    std::string cached = repo.git({"diff", "--cached", "-U0", "--", "notes.txt"});
    EXPECT_NE(cached.find("-line 2\n+two\n"), std::string::npos) << cached;
    EXPECT_NE(cached.find("@@ -18,0 +19 @@"), std::string::npos) << cached;
    EXPECT_NE(cached.find("+eighteen\n"), std::string::npos) << cached;
    EXPECT_EQ(cached.find("-line 18"), std::string::npos) << cached;

    DiffDocument staged = session->diff(bytes("notes.txt"), true, false, 1 << 20);
    ASSERT_FALSE(staged.hunks.empty());
    // The staged flag is true here as it was for the diff that this hunk comes from.
    session->applyHunkWithOptions(bytes("notes.txt"), true, false, staged.hunks[0].patch,
                                  default_options);
    session->unstage(bytes("notes.txt"));
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
    session->stage(bytes("notes.txt"));
    // Staging the whole file makes the index equal to the working copy, with both edits.
    EXPECT_EQ(repo.git({"show", ":notes.txt"}), repo.read("notes.txt"));
}

TEST_F(WorkingTree, AHunkOfAnOlderDiffIsStale) {
    repo.write("notes.txt", numbered({{5, "five"}}));
    DiffDocument old = session->diff(bytes("notes.txt"), false, false, 1 << 20);
    ASSERT_EQ(old.hunks.size(), 1u);
    repo.write("notes.txt", numbered({{5, "five again"}}));
    GitError error = failure_of(
        [&] { session->applyHunk(bytes("notes.txt"), false, false, old.hunks[0].patch); });
    EXPECT_EQ(error.code, GitErrorCode::stalePatch);
    error =
        failure_of([&] { session->discardHunk(bytes("notes.txt"), false, old.hunks[0].patch); });
    EXPECT_EQ(error.code, GitErrorCode::stalePatch);
    // Neither refused call may have touched the index or the file.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
    EXPECT_EQ(repo.read("notes.txt"), numbered({{5, "five again"}}));
}

TEST_F(WorkingTree, DiffLimitsAndOperationIdsComeFromTheCore) {
    repo.write("notes.txt", numbered({{5, "five"}}));
    // The three refusals sit right at the edges of the ranges: 101 context lines with 100 allowed,
    // a byte limit of 0 with 1 as the least, and 26214401 bytes with 26214400 allowed.
    GitError error = failure_of([&] {
        session->diffWithOptions(bytes("notes.txt"), false, false, 1 << 20,
                                 DiffOptions{.contextLines = 101, .ignoreWhitespace = false});
    });
    EXPECT_EQ(error.code, GitErrorCode::invalidDiff);
    EXPECT_EQ(error.message, "diff context lines must be between 0 and 100");
    error = failure_of([&] { session->diff(bytes("notes.txt"), false, false, 0); });
    EXPECT_EQ(error.message, "diff byte limit must be between 1 and 104857600");
    error = failure_of([&] { session->binaryDiff(bytes("notes.txt"), false, false, 26214401); });
    EXPECT_EQ(error.message, "binary diff byte limit must be between 1 and 26214400");

    // An id is handed out before the diff runs, so the diff can be cancelled before it starts.
    // Cancelling the first id must leave the second one usable.
    std::uint64_t id = session->beginDiff();
    EXPECT_EQ(session->beginDiff(), id + 1);
    EXPECT_TRUE(session->cancelDiffOperation(id));
    error = failure_of([&] {
        session->diffOperation(id, bytes("notes.txt"), false, false, 1 << 20, default_options);
    });
    EXPECT_EQ(error.code, GitErrorCode::commandCancelled);
    DiffDocument document =
        session->diffOperation(id + 1, bytes("notes.txt"), false, false, 1 << 20, default_options);
    EXPECT_EQ(document.hunks.size(), 1u);
    // An id serves one diff: it was used up by the call above, and the second attempt is refused
    // as not active.
    error = failure_of([&] {
        session->diffOperation(id + 1, bytes("notes.txt"), false, false, 1 << 20, default_options);
    });
    EXPECT_EQ(error.message, "diff operation is not active");
    // Cancelling an id that was not handed out, or cancelling when no diff is active, answers
    // false and does not fail.
    EXPECT_FALSE(session->cancelDiffOperation(id + 99));
    EXPECT_FALSE(session->cancelDiff());

    BinaryDiff binary = session->binaryDiff(bytes("notes.txt"), false, false, 1 << 20);
    // A binary diff returns both whole contents and not hunks: the committed file as the old side
    // and the working copy as the new one.
    EXPECT_EQ(binary.oldData, bytes(numbered()));
    EXPECT_EQ(binary.newData, bytes(numbered({{5, "five"}})));
}

TEST_F(WorkingTree, PreparedDiscardCommitsOnlyTheLatestTokenOnce) {
    repo.write("notes.txt", numbered({{5, "five"}, {15, "fifteen"}}));
    DiffDocument current = session->diff(bytes("notes.txt"), false, false, 1 << 20);
    ASSERT_EQ(current.hunks.size(), 2u);
    // Two discards are prepared in a row. The second replaces the first, so the first token can no
    // longer be committed.
    auto first = session->prepareDiscard(bytes("notes.txt"), current.hunks[0].patch, std::nullopt,
                                         default_options, std::make_shared<DiscardPreparation>());
    auto second = session->prepareDiscard(bytes("notes.txt"), current.hunks[1].patch, std::nullopt,
                                          default_options, std::make_shared<DiscardPreparation>());
    EXPECT_GT(second.token, first.token);
    EXPECT_EQ(second.removedAdditions, 1u);
    EXPECT_EQ(second.restoredDeletions, 1u);
    EXPECT_FALSE(second.diff.hunks.empty());
    // Preparing is a preview and leaves the file as it is.
    EXPECT_EQ(repo.read("notes.txt"), numbered({{5, "five"}, {15, "fifteen"}}));

    GitError error = failure_of([&] { session->commitPreparedDiscard(first.token); });
    EXPECT_EQ(error.code, GitErrorCode::stalePatch);
    EXPECT_FALSE(session->commitPreparedDiscard(second.token));
    EXPECT_EQ(repo.read("notes.txt"), numbered({{5, "five"}}));
    // The commit above spent this token, so the same discard cannot run twice.
    error = failure_of([&] { session->commitPreparedDiscard(second.token); });
    EXPECT_EQ(error.code, GitErrorCode::stalePatch);

    // A cancel with another token leaves the held discard; its own token drops it.
    DiffDocument rest = session->diff(bytes("notes.txt"), false, false, 1 << 20);
    ASSERT_EQ(rest.hunks.size(), 1u);
    auto third = session->prepareDiscard(bytes("notes.txt"), rest.hunks[0].patch, std::nullopt,
                                         default_options, std::make_shared<DiscardPreparation>());
    // Cancelling with the matching token drops the held discard, and the commit after it finds
    // nothing to do and leaves the file alone.
    session->cancelPreparedDiscard(third.token);
    error = failure_of([&] { session->commitPreparedDiscard(third.token); });
    EXPECT_EQ(error.code, GitErrorCode::stalePatch);
    EXPECT_EQ(repo.read("notes.txt"), numbered({{5, "five"}}));
    // The hunk in rest can be used again because the file has not changed since that diff was
    // read.
    auto fourth = session->prepareDiscard(bytes("notes.txt"), rest.hunks[0].patch, std::nullopt,
                                          default_options, std::make_shared<DiscardPreparation>());
    session->cancelPreparedDiscard(fourth.token + 1);
    // The cancel above named a token one too high, so this discard is still held and goes through.
    EXPECT_FALSE(session->commitPreparedDiscard(fourth.token));
    EXPECT_EQ(repo.read("notes.txt"), numbered());
}

TEST_F(WorkingTree, ACancelledPreparationPreparesNothing) {
    repo.write("notes.txt", numbered({{5, "five"}}));
    DiffDocument current = session->diff(bytes("notes.txt"), false, false, 1 << 20);
    ASSERT_EQ(current.hunks.size(), 1u);
    auto preparation = std::make_shared<DiscardPreparation>();
    // Cancelled before it is handed over, so each prepare call must notice it at once. The same
    // object is used for two calls: the cancellation stays set after the first refusal.
    preparation->cancel();
    GitError error = failure_of([&] {
        session->prepareDiscard(bytes("notes.txt"), current.hunks[0].patch, std::nullopt,
                                default_options, preparation);
    });
    EXPECT_EQ(error.code, GitErrorCode::commandCancelled);
    error = failure_of([&] {
        session->prepareFileDiscard({FileDiscardTarget{bytes("notes.txt"), false, std::nullopt}},
                                    bytes("notes.txt"), false, 1 << 20, preparation);
    });
    EXPECT_EQ(error.code, GitErrorCode::commandCancelled);
    // Gives the ignore call a real untracked file, so that the cancellation is what stops it.
    repo.write("new.log", "x\n");
    auto ignore = std::make_shared<IgnorePreparation>();
    ignore->cancel();
    error = failure_of(
        [&] { session->prepareIgnore({bytes("new.log")}, IgnoreRuleKind::exactPaths, ignore); });
    EXPECT_EQ(error.code, GitErrorCode::commandCancelled);
    EXPECT_EQ(repo.read("notes.txt"), numbered({{5, "five"}}));
    // The file is absent from the repository to begin with, so finding it here would mean that a
    // cancelled request had written rules.
    EXPECT_FALSE(std::filesystem::exists(repo / ".gitignore"));
}

TEST_F(WorkingTree, FileDiscardPlanIsCommittedOnce) {
    repo.write("notes.txt", numbered({{5, "five"}}));
    repo.write("scratch.txt", "scratch\n");
    // One plan covers a tracked file to restore and an untracked one to delete, which the flag in
    // each target tells apart. The preview path picks the file that the diff shows, so the plan
    // previews one hunk but acts on both files.
    std::shared_ptr<FileDiscardPlan> plan = session->prepareFileDiscard(
        {FileDiscardTarget{bytes("notes.txt"), false, std::nullopt},
         FileDiscardTarget{bytes("scratch.txt"), true, std::nullopt}},
        bytes("notes.txt"), false, 1 << 20, std::make_shared<DiscardPreparation>());
    DiffDocument preview = plan->diff();
    EXPECT_EQ(preview.hunks.size(), 1u);
    EXPECT_FALSE(preview.isTruncated);
    session->commitFileDiscard(plan);
    EXPECT_EQ(repo.read("notes.txt"), numbered());
    // For an untracked file, discarding means deleting it.
    EXPECT_FALSE(std::filesystem::exists(repo / "scratch.txt"));
    GitError error = failure_of([&] { session->commitFileDiscard(plan); });
    EXPECT_EQ(error.code, GitErrorCode::stalePatch);
    // The plan can still be read after it has been spent, and shows the same preview.
    EXPECT_EQ(plan->diff(), preview);
}

TEST_F(WorkingTree, ATruncatedFileDiscardPreviewIsNeverCommitted) {
    repo.write("notes.txt", numbered({{5, "five"}}));
    // A byte limit of 1 is too small for any hunk and forces the preview to be cut off.
    std::shared_ptr<FileDiscardPlan> plan = session->prepareFileDiscard(
        {FileDiscardTarget{bytes("notes.txt"), false, std::nullopt}}, bytes("notes.txt"), false, 1,
        std::make_shared<DiscardPreparation>());
    EXPECT_TRUE(plan->diff().isTruncated);
    // Committing refuses a plan whose preview was cut, so a change that was not shown in full is
    // not discarded.
    GitError error = failure_of([&] { session->commitFileDiscard(plan); });
    EXPECT_EQ(error.code, GitErrorCode::stalePatch);
    EXPECT_EQ(repo.read("notes.txt"), numbered({{5, "five"}}));
}

// The one-step discards act only on what the status shows as that kind of entry right now.
TEST_F(WorkingTree, DirectDiscardsRefuseWhatIsNotAStatusEntryOfTheirKind) {
    repo.commit_file("clean.txt", "clean\n", "second");
    repo.write("notes.txt", numbered({{5, "five"}}));
    repo.write("fresh.txt", "fresh\n");
    repo.write("staged.txt", "staged\n");
    repo.git({"add", "staged.txt"});
    // One case: the flag chooses between discarding tracked files and deleting untracked ones, and
    // code is the expected refusal.
    struct Row {
        const char* name;
        bool tracked;
        std::vector<std::string> paths;
        GitErrorCode code;
    };
    // In the row with one bad path among good ones, notes.txt alone would be accepted, yet the
    // call must fail as a whole and leave that file alone. An empty list is an error too and does
    // not count as a success with nothing to do.
    const std::vector<Row> rows{
        {"UntrackedAsTracked", true, {"fresh.txt"}, GitErrorCode::invalidDiff},
        {"CleanAsTracked", true, {"clean.txt"}, GitErrorCode::invalidDiff},
        {"StagedOnlyAsTracked", true, {"staged.txt"}, GitErrorCode::invalidDiff},
        {"MissingAsTracked", true, {"nowhere.txt"}, GitErrorCode::invalidDiff},
        {"OneBadAmongGood", true, {"notes.txt", "fresh.txt"}, GitErrorCode::invalidDiff},
        {"EmptyListAsTracked", true, {}, GitErrorCode::invalidPath},
        {"ModifiedAsUntracked", false, {"notes.txt"}, GitErrorCode::invalidDiff},
        {"CleanAsUntracked", false, {"clean.txt"}, GitErrorCode::invalidDiff},
        {"StagedAsUntracked", false, {"staged.txt"}, GitErrorCode::invalidDiff},
        {"EmptyListAsUntracked", false, {}, GitErrorCode::invalidPath},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Bytes> paths;
        for (const std::string& path : row.paths) {
            paths.push_back(bytes(path));
        }
        GitError error = failure_of([&] {
            row.tracked ? session->discardTracked(paths) : session->deleteUntracked(paths);
        });
        EXPECT_EQ(error.code, row.code) << error.message;
    }
    // Checked once after the whole table: no refused call may have changed a file or the index.
    EXPECT_EQ(repo.read("notes.txt"), numbered({{5, "five"}}));
    EXPECT_EQ(repo.read("fresh.txt"), "fresh\n");
    EXPECT_EQ(repo.read("staged.txt"), "staged\n");
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "staged.txt\n");

    // The same two files are accepted by the call that fits their kind, so the refusals above were
    // not caused by the files themselves.
    session->discardTracked({bytes("notes.txt")});
    session->deleteUntracked({bytes("fresh.txt")});
    EXPECT_EQ(repo.read("notes.txt"), numbered());
    EXPECT_FALSE(std::filesystem::exists(repo / "fresh.txt"));
}

TEST_F(WorkingTree, PreparedIgnoreAppendsItsRules) {
    repo.write("build/out.log", "x\n");
    repo.write("trace.log", "x\n");
    IgnorePreview preview =
        session->prepareIgnore({bytes("build/out.log"), bytes("trace.log")},
                               IgnoreRuleKind::extensions, std::make_shared<IgnorePreparation>());
    // Both files have the same extension, so the two paths collapse into a single rule.
    EXPECT_EQ(preview.patterns, std::vector<std::string>{"*.log"});
    // The token is one too high, so the prepared rules stay held and the commit below still works.
    session->cancelPreparedIgnore(preview.token + 1);
    EXPECT_FALSE(session->commitPreparedIgnore(preview.token));
    EXPECT_EQ(repo.read(".gitignore"), "*.log\n");
    // The token was spent by the commit, so the rule cannot be appended a second time.
    GitError error = failure_of([&] { session->commitPreparedIgnore(preview.token); });
    EXPECT_EQ(error.code, GitErrorCode::staleIgnorePreview);
}

TEST_F(WorkingTree, PatchRoundTrip) {
    repo.write("notes.txt", numbered({{3, "three"}}));
    repo.write("added.txt", "added\n");
    // The empty path list sets no filter, so the patch carries the edit of notes.txt and, through
    // includeUntracked, the new file.
    Bytes patch =
        session->generatePatch(PatchGenerationOptions{.source = PatchSourceKind::workingTree,
                                                      .includeUntracked = true,
                                                      .commitOid = std::nullopt,
                                                      .baseOid = std::nullopt,
                                                      .headOid = std::nullopt,
                                                      .paths = {}});
    // Takes both changes out of the working tree again, since a patch applies only where its
    // changes are not yet present.
    repo.git({"checkout", "--", "notes.txt"});
    repo.remove("added.txt");
    const PatchApplyOptions to_index{
        .target = PatchApplyTarget::index, .reverse = false, .threeWay = false};
    PatchCheckReport report = session->checkPatch(patch, to_index);
    EXPECT_TRUE(report.canApply);
    EXPECT_EQ(report.patchSize, patch.size());
    ASSERT_EQ(report.files.size(), 2u);
    // A check can run under an id, which serves once: the second use is refused, and a finished
    // check can no longer be cancelled.
    std::uint64_t id = session->beginPatchCheck();
    EXPECT_TRUE(session->checkPatchOperation(id, patch, to_index).canApply);
    GitError error = failure_of([&] { session->checkPatchOperation(id, patch, to_index); });
    EXPECT_EQ(error.message, "Patch check operation is not active");
    EXPECT_FALSE(session->cancelPatchCheck(id));

    session->applyPatch(patch, to_index);
    EXPECT_EQ(repo.git({"show", ":notes.txt"}), numbered({{3, "three"}}));
    EXPECT_EQ(repo.git({"show", ":added.txt"}), "added\n");
    // Applying to the index leaves the working copy as it was, so the same patch can be applied
    // there next.
    EXPECT_EQ(repo.read("notes.txt"), numbered());
    session->applyPatch(
        patch, PatchApplyOptions{
                   .target = PatchApplyTarget::worktree, .reverse = false, .threeWay = false});
    EXPECT_EQ(repo.read("notes.txt"), numbered({{3, "three"}}));
    EXPECT_EQ(repo.read("added.txt"), "added\n");
    // The index has the changes already, so the old lines that the patch looks for are gone and it
    // cannot be applied there again.
    EXPECT_FALSE(session->checkPatch(patch, to_index).canApply);
    error = failure_of([&] { session->applyPatch(patch, to_index); });
    EXPECT_EQ(error.code, GitErrorCode::patchCheckFailed);
    EXPECT_EQ(repo.git({"show", ":notes.txt"}), numbered({{3, "three"}}));

    // A patch without content is no exception: the report says that it cannot be applied and gives
    // the reason as its one diagnostic.
    PatchCheckReport empty = session->checkPatch({}, to_index);
    EXPECT_FALSE(empty.canApply);
    ASSERT_EQ(empty.diagnostics.size(), 1u);
    EXPECT_EQ(empty.diagnostics[0].message, "Patch is empty");
}

TEST_F(WorkingTree, PatchSourcesThatDoNotFitAreRefusedByTheInterface) {
    struct Row {
        const char* name;
        PatchGenerationOptions options;
        const char* message;
    };
    const std::string oid = repo.head();
    // Each row lacks an id that its source needs or combines options that exclude each other. With
    // both ends of a range missing, the base is the one reported.
    const std::vector<Row> rows{
        {"CommitWithoutOid",
         {PatchSourceKind::commit, false, std::nullopt, std::nullopt, std::nullopt, {}},
         "Commit Patch requires a commit"},
        {"IndexWithUntracked",
         {PatchSourceKind::index, true, std::nullopt, std::nullopt, std::nullopt, {}},
         "Patch source options are inconsistent"},
        {"RangeWithoutHead",
         {PatchSourceKind::commitRange, false, std::nullopt, oid, std::nullopt, {}},
         "Commit-range Patch requires a head commit"},
        {"RangeWithoutBase",
         {PatchSourceKind::commitRange, false, std::nullopt, std::nullopt, std::nullopt, {}},
         "Commit-range Patch requires a base commit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied before each row, so that an entry found afterwards can only come from this call.
        session->clearCommandLog();
        GitError error = failure_of([&] { session->generatePatch(row.options); });
        EXPECT_EQ(error.code, GitErrorCode::invalidPatch);
        EXPECT_EQ(error.message, row.message);
        // The options are refused before git runs, so the error names no command and the log stays
        // empty.
        EXPECT_FALSE(error.command.has_value());
        EXPECT_TRUE(session->commandLog().empty());
    }
}

// Argument buffers written by hand, as a faulty caller of the C interface would send them.
Bytes be32(std::uint32_t value) {
    // Highest byte first, the order in which the interface reads integers; each cast keeps the low
    // 8 bits. The value 9 becomes 0, 0, 0, 9 and 258 becomes 0, 0, 1, 2.
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// Puts encoded pieces one after the other without any separator, since the format relies on
// lengths and counts alone.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A byte string goes over the interface as its length and then its bytes: "notes.txt" becomes 0,
// 0, 0, 9 and nine bytes, 13 in all.
Bytes data(std::string_view value) {
    return joined({be32(static_cast<std::uint32_t>(value.size())), bytes(value)});
}

// Turns the bytes into a buffer made by the library itself. The callers below pass it as an
// argument and do not release it; release() is kept for results and error texts.
CoreBuffer buffer(const Bytes& value) {
    CoreCallStatus status = empty_status();
    CoreBuffer made = corvane_ffi_core_buffer_from_bytes(
        BorrowedBytes{static_cast<std::int32_t>(value.size()), value.data()}, &status);
    EXPECT_EQ(status.code, 0);
    return made;
}

void release(CoreBuffer value) {
    CoreCallStatus status = empty_status();
    corvane_ffi_core_buffer_free(value, &status);
}

// Each row passes one malformed argument, every other one well formed.
TEST_F(WorkingTree, MalformedArgumentsAreRefusedByName) {
    // A visible edit, so that a stage or discard that got through in spite of its bad argument
    // would change something.
    repo.write("notes.txt", numbered({{5, "five"}}));
    const Bytes path = data("notes.txt");
    // Announces nine bytes but brings one. The reader takes them singly, so after the "n" it needs
    // 1 byte and has 0, which is the "(0 < 1)" in the expected message.
    const Bytes short_data = joined({be32(9), bytes("n")});
    // Only has to decode as bytes: another argument fails before the patch is used.
    const Bytes patch = data("@@ -1 +1 @@\n");
    // The context line count and then a boolean, which must be 0 or 1. The bad version ends in 2.
    const Bytes options = joined({be32(3), {0}});
    const Bytes bad_options = joined({be32(3), {2}});
    const Bytes indices = joined({be32(1), be32(0)});
    // Announces two indices and holds one, so the second read needs 4 bytes and finds 0.
    const Bytes short_indices = joined({be32(2), be32(0)});
    const Bytes apply_options = joined({be32(1), {0}, {0}});
    // Both requests live for the whole table. The calls take over the handle they are given, so
    // each row passes a fresh clone and the originals stay valid.
    auto discard_request = std::make_shared<DiscardPreparation>();
    auto ignore_request = std::make_shared<IgnorePreparation>();
    using Frame = std::function<void(std::uint64_t, CoreCallStatus*)>;
    auto discard_handle = [&] {
        CoreCallStatus status = empty_status();
        return corvane_ffi_fn_clone_discardpreparation(discard_request->handle(), &status);
    };
    auto ignore_handle = [&] {
        CoreCallStatus status = empty_status();
        return corvane_ffi_fn_clone_ignorepreparation(ignore_request->handle(), &status);
    };
    // A failed call still returns a buffer, which has to be given back although its content means
    // nothing.
    auto ignored = [](CoreBuffer result) { release(result); };
    struct Row {
        const char* name;
        // Gets a session handle that the call uses up and the status that receives the error.
        Frame call;
        std::string message;
    };
    const std::string boolean = "unexpected byte for Boolean";
    const std::string short_read = "not enough bytes remaining in buffer (0 < 1)";
    const std::string short_sequence = "not enough bytes remaining in buffer (0 < 4)";
    // Builds the expected text: the name of the argument on the first line and the reason on the
    // second. The name is the parameter's own, so an error reported for the wrong argument fails
    // the row.
    auto arg = [](const char* name, const std::string& reason) {
        return "Failed to convert arg '" + std::string(name) + "':\n" + reason;
    };
    // Booleans passed directly are plain numbers, so 2 is the bad value there as well as inside a
    // buffer. Operation id 1 was not handed out, but decoding comes first and the argument is
    // reported instead.
    const std::vector<Row> rows{
        {"DiffPath",
         [&](std::uint64_t h, CoreCallStatus* s) {
             ignored(
                 corvane_ffi_fn_method_repositorysession_diff(h, buffer(short_data), 0, 0, 100, s));
         },
         arg("path", short_read)},
        {"DiffStaged",
         [&](std::uint64_t h, CoreCallStatus* s) {
             ignored(corvane_ffi_fn_method_repositorysession_diff(h, buffer(path), 2, 0, 100, s));
         },
         arg("staged", boolean)},
        {"DiffUntracked",
         [&](std::uint64_t h, CoreCallStatus* s) {
             ignored(corvane_ffi_fn_method_repositorysession_diff(h, buffer(path), 0, 2, 100, s));
         },
         arg("untracked", boolean)},
        {"DiffWithOptionsOptions",
         [&](std::uint64_t h, CoreCallStatus* s) {
             ignored(corvane_ffi_fn_method_repositorysession_diff_with_options(
                 h, buffer(path), 0, 0, 100, buffer(bad_options), s));
         },
         arg("options", boolean)},
        {"DiffOperationStaged",
         [&](std::uint64_t h, CoreCallStatus* s) {
             ignored(corvane_ffi_fn_method_repositorysession_diff_operation(
                 h, 1, buffer(path), 2, 0, 100, buffer(options), s));
         },
         arg("staged", boolean)},
        {"BinaryDiffUntracked",
         [&](std::uint64_t h, CoreCallStatus* s) {
             ignored(corvane_ffi_fn_method_repositorysession_binary_diff(h, buffer(path), 0, 2, 100,
                                                                         s));
         },
         arg("untracked", boolean)},
        {"StagePath",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_stage(h, buffer(short_data), s);
         },
         arg("path", short_read)},
        {"UnstagePath",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_unstage(h, buffer(short_data), s);
         },
         arg("path", short_read)},
        {"ApplyHunkPatch",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_apply_hunk(h, buffer(path), 0, 0,
                                                                buffer(short_data), s);
         },
         arg("patch", short_read)},
        {"ApplyHunkWithOptionsOptions",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_apply_hunk_with_options(
                 h, buffer(path), 0, 0, buffer(patch), buffer(bad_options), s);
         },
         arg("options", boolean)},
        {"ApplyLinesIndices",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_apply_lines(
                 h, buffer(path), 0, 0, buffer(patch), buffer(short_indices), s);
         },
         arg("selected_line_indices", short_sequence)},
        {"ApplyLinesWithOptionsOptions",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_apply_lines_with_options(
                 h, buffer(path), 0, 0, buffer(patch), buffer(indices), buffer(bad_options), s);
         },
         arg("options", boolean)},
        {"DiscardHunkUntracked",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_discard_hunk(h, buffer(path), 2, buffer(patch),
                                                                  s);
         },
         arg("untracked", boolean)},
        {"DiscardHunkWithOptionsOptions",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_discard_hunk_with_options(
                 h, buffer(path), 0, buffer(patch), buffer(bad_options), s);
         },
         arg("options", boolean)},
        {"DiscardLinesIndices",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_discard_lines(
                 h, buffer(path), 0, buffer(patch), buffer(short_indices), s);
         },
         arg("selected_line_indices", short_sequence)},
        {"DiscardLinesWithOptionsOptions",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_discard_lines_with_options(
                 h, buffer(path), 0, buffer(patch), buffer(indices), buffer(bad_options), s);
         },
         arg("options", boolean)},
        {"DiscardTrackedPaths",
         [&](std::uint64_t h, CoreCallStatus* s) {
             // A well-formed list of one item whose item is cut short: the error names the list
             // argument, not the item.
             corvane_ffi_fn_method_repositorysession_discard_tracked(
                 h, buffer(joined({be32(1), short_data})), s);
         },
         arg("paths", short_read)},
        {"DeleteUntrackedPaths",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_delete_untracked(
                 h, buffer(joined({be32(1), short_data})), s);
         },
         arg("paths", short_read)},
        {"PrepareDiscardIndices",
         [&](std::uint64_t h, CoreCallStatus* s) {
             // An optional value starts with a tag, 0 for none or 1 for a value that follows. The
             // tag 2 is neither, so no index is read.
             ignored(corvane_ffi_fn_method_repositorysession_prepare_discard(
                 h, buffer(path), buffer(patch), buffer({2}), buffer(options), discard_handle(),
                 s));
         },
         arg("selected_line_indices", "unexpected tag byte for Option")},
        {"PrepareDiscardOptions",
         [&](std::uint64_t h, CoreCallStatus* s) {
             ignored(corvane_ffi_fn_method_repositorysession_prepare_discard(
                 h, buffer(path), buffer(patch), buffer({0}), buffer(bad_options), discard_handle(),
                 s));
         },
         arg("options", boolean)},
        {"PrepareFileDiscardTargets",
         [&](std::uint64_t h, CoreCallStatus* s) {
             // One target is a path, a boolean and an optional value. The boolean is the 2 here,
             // and the optional after it is a valid none.
             corvane_ffi_fn_method_repositorysession_prepare_file_discard(
                 h, buffer(joined({be32(1), path, {2}, {0}})), buffer(path), 0, 100,
                 discard_handle(), s);
         },
         arg("targets", boolean)},
        {"PrepareFileDiscardPreviewPath",
         [&](std::uint64_t h, CoreCallStatus* s) {
             // An empty target list decodes without trouble, so the complaint has to be about the
             // preview path. The missing targets are not looked at before the arguments are
             // decoded.
             corvane_ffi_fn_method_repositorysession_prepare_file_discard(
                 h, buffer(be32(0)), buffer(short_data), 0, 100, discard_handle(), s);
         },
         arg("preview_path", short_read)},
        {"PrepareFileDiscardIncludeStaged",
         [&](std::uint64_t h, CoreCallStatus* s) {
             corvane_ffi_fn_method_repositorysession_prepare_file_discard(
                 h, buffer(be32(0)), buffer(path), 2, 100, discard_handle(), s);
         },
         arg("include_staged", boolean)},
        {"PrepareIgnoreKind",
         [&](std::uint64_t h, CoreCallStatus* s) {
             // Enums travel as a 4-byte number, and one outside the known values is quoted in the
             // message.
             ignored(corvane_ffi_fn_method_repositorysession_prepare_ignore(
                 h, buffer(joined({be32(1), path})), buffer(be32(4)), ignore_handle(), s));
         },
         arg("kind", "Invalid IgnoreRuleKind enum value: 4")},
        {"PrepareIgnorePaths",
         [&](std::uint64_t h, CoreCallStatus* s) {
             ignored(corvane_ffi_fn_method_repositorysession_prepare_ignore(
                 h, buffer(joined({be32(1), short_data})), buffer(be32(1)), ignore_handle(), s));
         },
         arg("paths", short_read)},
        {"GeneratePatchSource",
         [&](std::uint64_t h, CoreCallStatus* s) {
             // The fields in order are the source, the untracked flag, three optional ids and an
             // empty path list. The source comes first and is the bad one.
             ignored(corvane_ffi_fn_method_repositorysession_generate_patch(
                 h, buffer(joined({be32(5), {0}, {0}, {0}, {0}, be32(0)})), s));
         },
         arg("options", "Invalid PatchSourceKind enum value: 5")},
        {"GeneratePatchOid",
         [&](std::uint64_t h, CoreCallStatus* s) {
             // The source is valid this time, and the tag 3 stands in the first of the three
             // optional ids.
             ignored(corvane_ffi_fn_method_repositorysession_generate_patch(
                 h, buffer(joined({be32(3), {0}, {3}, {0}, {0}, be32(0)})), s));
         },
         arg("options", "unexpected tag byte for Option")},
        {"CheckPatchTarget",
         [&](std::uint64_t h, CoreCallStatus* s) {
             ignored(corvane_ffi_fn_method_repositorysession_check_patch(
                 h, buffer(patch), buffer(joined({be32(3), {0}, {0}})), s));
         },
         arg("options", "Invalid PatchApplyTarget enum value: 3")},
        {"CheckPatchOperationPatch",
         [&](std::uint64_t h, CoreCallStatus* s) {
             ignored(corvane_ffi_fn_method_repositorysession_check_patch_operation(
                 h, 1, buffer(short_data), buffer(apply_options), s));
         },
         arg("patch", short_read)},
        {"ApplyPatchOptions",
         [&](std::uint64_t h, CoreCallStatus* s) {
             // The target and the first boolean are fine, so the error comes from the last byte of
             // the record.
             corvane_ffi_fn_method_repositorysession_apply_patch(
                 h, buffer(patch), buffer(joined({be32(1), {0}, {2}})), s);
         },
         arg("options", boolean)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so the check at the end of the loop covers this call alone.
        session->clearCommandLog();
        CoreCallStatus status = empty_status();
        CoreCallStatus cloned = empty_status();
        // The call uses up the handle it gets, even when it fails, so it is given a clone and the
        // fixture's session stays valid for the next row. The clone reports to a status of its
        // own.
        row.call(corvane_ffi_fn_clone_repositorysession(session->handle(), &cloned), &status);
        // Stops the test on any other code, because the error buffer read next would not hold the
        // expected text.
        ASSERT_EQ(status.code, 2);
        // The error text is raw bytes with a separate length and no end mark to rely on, so the
        // string is built from both.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(status.error_buf.data),
                              static_cast<std::size_t>(status.error_buf.len)),
                  row.message);
        // The error buffer belongs to the caller and is given back once its text has been copied
        // and compared.
        release(status.error_buf);
        // Decoding fails before the session runs git, so nothing may have been logged.
        EXPECT_TRUE(session->commandLog().empty());
    }
    EXPECT_EQ(repo.read("notes.txt"), numbered({{5, "five"}}));
}

}  // namespace
}  // namespace corvane::bindings
