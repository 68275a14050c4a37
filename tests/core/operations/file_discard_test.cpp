/*
 * Drives the discarding of working-tree changes through a Repository session against real
 * temporary git repositories. There are two routes: discard_tracked and delete_untracked act at
 * once on a list of paths, while prepare_file_discard builds a plan with a preview that
 * commit_file_discard later carries out. The fixture tests start from one base commit and judge
 * results by file contents, porcelain status and the returned error. The race test builds its own
 * repository for each row and runs a wrapper script in place of git, so that the tree changes in
 * the middle of an operation.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "changes/file_discard.h"
#include "core/git_stand_in.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using corvane::test::TempRepo;
using file_discard::FileDiscardPlan;
using file_discard::FileDiscardTarget;

// A budget that preparation accepts; PreparationRefusals holds the refused values, 0 and
// 104857601.
constexpr std::uint64_t preview_budget = 1048576;

// Wraps the detail in the error type the discards return, so that EXPECT_EQ compares the wording
// too: rewording a message in the product code breaks these tests.
GitCoreError invalid_discard_diff(std::string detail) {
    return GitCoreError::InvalidDiff{std::move(detail)};
}

// gtest builds a new fixture for each test, so neither edits nor a used plan carry over. Tests
// change files directly through `repo`, behind the back of the open session.
class FileDiscard : public testing::Test {
  protected:
    // After the commit, HEAD, the index and the working tree agree on all three files, so "a\n" is
    // what both kinds of restore give back until a test stages something. A failed ASSERT here
    // keeps the test body from running, so the bodies can use `session` unchecked.
    void SetUp() override {
        repo.write("a.txt", "a\n");
        repo.write("b.txt", "b\n");
        repo.write("keep.txt", "keep\n");
        repo.commit_all("base");
        Result<std::shared_ptr<Repository>> opened =
            Repository::open_with_default_runner(repo.path());
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        session = *opened;
    }

    // The first status column is the index and the second the working tree: " M b.txt" is an
    // unstaged change, "M  a.txt" a staged one. Listing all untracked files names each file in a
    // new folder instead of the folder alone, so the loss of one of them shows.
    std::string status() const {
        return repo.git({"status", "--porcelain=v1", "--untracked-files=all"});
    }

    // Gives null after recording a failure, because EXPECT does not end the calling test; callers
    // must check the plan before they use it. `preview` names the file whose diff is shown and
    // need not be one of the targets.
    std::shared_ptr<FileDiscardPlan> prepare(const std::vector<FileDiscardTarget>& targets,
                                             const std::string& preview, bool include_staged) {
        Result<std::shared_ptr<FileDiscardPlan>> plan = session->prepare_file_discard(
            targets, preview, include_staged, preview_budget, session->discard_preparation());
        EXPECT_TRUE(plan.has_value()) << plan.error();
        return plan.value_or(nullptr);
    }

    // Members are destroyed in reverse order, so the session lets go before the repository it was
    // opened on.
    TempRepo repo;
    std::shared_ptr<Repository> session;
};

TEST_F(FileDiscard, DiscardTrackedRestoresOnlyTheNamedFiles) {
    repo.write("a.txt", "changed a\n");
    repo.write("b.txt", "changed b\n");
    ASSERT_TRUE(session->discard_tracked({"a.txt"}).has_value());
    EXPECT_EQ(repo.read("a.txt"), "a\n");
    EXPECT_EQ(status(), " M b.txt\n");
}

TEST_F(FileDiscard, DirectDiscardsRefuseWhatIsNotACurrentEntryOfTheirKind) {
    repo.write("a.txt", "changed a\n");
    repo.write("new/one.txt", "one\n");
    repo.write("new/two.txt", "two\n");
    // Taken once, before any refusal, and compared after the last one, so a single path discarded
    // by any row shows up at the end.
    const std::string before = status();
    struct Row {
        const char* name;
        bool tracked;
        std::vector<std::string> paths;
    };
    // In the row with one bad path, a.txt alone would be accepted, as the test above shows. Its
    // refusal together with the unchanged status means the list is checked as a whole before
    // anything is discarded.
    for (const Row& row : std::vector<Row>{{"untracked as tracked", true, {"new/one.txt"}},
                                           {"unchanged file", true, {"keep.txt"}},
                                           {"one bad among good", true, {"a.txt", "keep.txt"}},
                                           {"missing file", true, {"nothing.txt"}},
                                           {"tracked as untracked", false, {"a.txt"}},
                                           {"folder", false, {"new"}},
                                           {"folder with slash", false, {"new/"}},
                                           {"no paths", false, {}},
                                           {"empty path", true, {""}}}) {
        Result<void> result = row.tracked ? session->discard_tracked(row.paths)
                                          : session->delete_untracked(row.paths);
        EXPECT_FALSE(result.has_value()) << row.name;
    }
    // The loop asks only for a refusal; these two calls also pin down which error the user gets.
    Result<void> folder = session->delete_untracked({"new"});
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), invalid_discard_diff("File discard is unavailable for directories or "
                                                   "submodules"));
    Result<void> unchanged = session->discard_tracked({"keep.txt"});
    ASSERT_FALSE(unchanged.has_value());
    EXPECT_EQ(unchanged.error(),
              invalid_discard_diff(
                  "Only tracked files with unstaged changes can be discarded; refresh and select "
                  "again"));
    EXPECT_EQ(status(), before);
}

TEST_F(FileDiscard, DeleteUntrackedRunsDespiteTheIndexLockWhichStopsDiscardTracked) {
    repo.write("a.txt", "changed a\n");
    repo.write("new/one.txt", "one\n");
    // Git claims the index by creating this file, so its mere presence, even empty, makes a
    // command that must update the index fail.
    repo.write(".git/index.lock", "");
    Result<void> tracked = session->discard_tracked({"a.txt"});
    ASSERT_FALSE(tracked.has_value());
    EXPECT_TRUE(tracked.error().is<GitCoreError::IndexLocked>()) << tracked.error();
    std::filesystem::remove(repo / ".git/index.lock");
    ASSERT_TRUE(session->delete_untracked({"new/one.txt"}).has_value());
    EXPECT_FALSE(std::filesystem::exists(repo / "new/one.txt"));
}

// Thousands of long paths exceed any single argument list of a budget-bounded run.
TEST_F(FileDiscard, LongPathListsAreDiscarded) {
    std::vector<std::string> tracked;
    std::vector<std::string> untracked;
    // Each path has 68 to 71 characters: 5 for the folder, 60 for the stem and 3 to 6 for the
    // suffix. The 1500 paths of one list add up to 105390 characters, before any separators.
    const std::string stem(60, 'p');
    for (int index = 0; index < 1500; ++index) {
        tracked.push_back("many/" + stem + "-t" + std::to_string(index));
        untracked.push_back("many/" + stem + "-u" + std::to_string(index));
    }
    // An ofstream does not create missing folders, and opening a file in one would fail without a
    // word.
    std::filesystem::create_directories(repo / "many");
    for (const std::string& path : tracked) {
        std::ofstream(repo / path) << "old\n";
    }
    // Committed before the second list is written, so that those files stay untracked.
    repo.commit_all("many");
    for (const std::string& path : tracked) {
        std::ofstream(repo / path) << "new\n";
    }
    for (const std::string& path : untracked) {
        std::ofstream(repo / path) << "untracked\n";
    }
    ASSERT_TRUE(session->discard_tracked(tracked).has_value());
    ASSERT_TRUE(session->delete_untracked(untracked).has_value());
    // Empty only if all 3000 paths were dealt with, whatever number of git runs that took.
    EXPECT_EQ(status(), "");
}

TEST_F(FileDiscard, PlanDiscardsUnstagedChangesOfTrackedAndUntrackedTargets) {
    // Leaves three versions of a.txt: "a" in HEAD, "staged a" in the index and "unstaged a" in the
    // working tree. The content after the discard therefore tells which one it was restored from.
    repo.write("a.txt", "staged a\n");
    repo.git({"add", "a.txt"});
    repo.write("a.txt", "unstaged a\n");
    repo.write("b.txt", "changed b\n");
    repo.write("new.txt", "new\n");
    repo.write("other.txt", "other\n");
    std::shared_ptr<FileDiscardPlan> plan =
        prepare({{"a.txt", false, std::nullopt}, {"new.txt", true, std::nullopt}}, "b.txt", false);
    ASSERT_TRUE(plan);
    EXPECT_NE(plan->preview.text.find("+changed b"), std::string::npos) << plan->preview.text;
    // Targets are sorted into the two lists by their second field, which says whether the file is
    // untracked.
    EXPECT_EQ(plan->tracked, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(plan->untracked, std::vector<std::string>{"new.txt"});
    Result<void> committed = session->commit_file_discard(*plan);
    ASSERT_TRUE(committed.has_value()) << committed.error();
    // Without staged changes in scope the index is the source, so the staged version survives. The
    // status shows the rest: new.txt is gone, b.txt was previewed but is still modified, and
    // other.txt was not named and stays.
    EXPECT_EQ(repo.read("a.txt"), "staged a\n");
    EXPECT_EQ(status(), "M  a.txt\n M b.txt\n?? other.txt\n");
}

TEST_F(FileDiscard, PlanIncludingStagedChangesRestoresFromHead) {
    repo.write("a.txt", "staged a\n");
    repo.git({"add", "a.txt"});
    repo.write("a.txt", "unstaged a\n");
    // Staged but not a target, so it must still be staged after the restore from HEAD.
    repo.write("added.txt", "added\n");
    repo.git({"add", "added.txt"});
    std::shared_ptr<FileDiscardPlan> plan =
        prepare({{"a.txt", false, std::nullopt}}, "a.txt", true);
    ASSERT_TRUE(plan);
    // Only a diff against HEAD removes the line "a"; one against the index would remove "staged
    // a". The preview thus covers the same scope as the discard.
    EXPECT_NE(plan->preview.text.find("-a\n"), std::string::npos) << plan->preview.text;
    ASSERT_TRUE(session->commit_file_discard(*plan).has_value());
    EXPECT_EQ(repo.read("a.txt"), "a\n");
    EXPECT_EQ(status(), "A  added.txt\n");
}

TEST_F(FileDiscard, StagedRenamePairIsRestoredFromHead) {
    repo.git({"mv", "a.txt", "moved.txt"});
    // The extra line makes the working file differ from the renamed entry in the index, so both
    // the staged rename and an unstaged edit have to be undone.
    repo.write("moved.txt", "a\nmore\n");
    std::shared_ptr<FileDiscardPlan> plan =
        prepare({{"moved.txt", false, std::string("a.txt")}}, "moved.txt", true);
    ASSERT_TRUE(plan);
    // One target with an original path becomes two tracked paths, since undoing a rename means
    // bringing back the source as well as removing the destination. The comparison depends on
    // their order.
    EXPECT_EQ(plan->tracked, (std::vector<std::string>{"a.txt", "moved.txt"}));
    Result<void> committed = session->commit_file_discard(*plan);
    ASSERT_TRUE(committed.has_value()) << committed.error();
    EXPECT_EQ(repo.read("a.txt"), "a\n");
    EXPECT_FALSE(std::filesystem::exists(repo / "moved.txt"));
    EXPECT_EQ(status(), "");
}

TEST_F(FileDiscard, StagedRenameIsRefusedWhileItsSourceExistsAgain) {
    repo.git({"mv", "a.txt", "moved.txt"});
    // The rename had freed this path. Restoring the rename's source from HEAD would now overwrite
    // the new content, hence the refusal.
    repo.write("a.txt", "back again\n");
    Result<std::shared_ptr<FileDiscardPlan>> plan =
        session->prepare_file_discard({{"moved.txt", false, std::string("a.txt")}}, "moved.txt",
                                      true, preview_budget, session->discard_preparation());
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(),
              invalid_discard_diff("The original rename path now exists. Inspect it before "
                                   "discarding the rename"));
}

TEST_F(FileDiscard, PreparationRefusals) {
    repo.write("a.txt", "changed a\n");
    repo.write("new.txt", "new\n");
    struct Row {
        const char* name;
        std::vector<FileDiscardTarget> targets;
        std::string preview;
        bool include_staged;
        std::uint64_t budget;
        GitCoreError expected;
    };
    // Expected wherever a target's description does not fit the file's current state, such as a
    // wrong untracked flag: the caller's list is out of date.
    const GitCoreError stale = GitCoreError::StalePatch{};
    const GitCoreError budget = invalid_discard_diff("Invalid file discard preview budget");
    // The preview file a.txt is modified in every row, so the refusal comes from the budget or the
    // target. The budget rows have no targets, which preparation accepts by itself. 104857601 is
    // one more than 100 times preview_budget.
    const std::vector<Row> rows{
        {"zero budget", {}, "a.txt", false, 0, budget},
        {"budget too big", {}, "a.txt", false, 104857601, budget},
        {"unchanged target", {{"keep.txt", false, {}}}, "a.txt", false, preview_budget, stale},
        {"untracked flag wrong", {{"new.txt", false, {}}}, "a.txt", false, preview_budget, stale},
        {"tracked flag wrong", {{"a.txt", true, {}}}, "a.txt", false, preview_budget, stale},
        {"folder", {{"dir", true, {}}}, "a.txt", false, preview_budget, stale},
        {"git component",
         {{".git/config", false, {}}},
         "a.txt",
         false,
         preview_budget,
         GitCoreError::InvalidPath{}},
    };
    for (const Row& row : rows) {
        Result<std::shared_ptr<FileDiscardPlan>> plan =
            session->prepare_file_discard(row.targets, row.preview, row.include_staged, row.budget,
                                          session->discard_preparation());
        ASSERT_FALSE(plan.has_value()) << row.name;
        EXPECT_EQ(plan.error(), row.expected) << row.name;
    }
    // Staged with no further edit, so b.txt has a change but none in the unstaged scope. That gets
    // its own message rather than the stale error.
    repo.write("b.txt", "staged b\n");
    repo.git({"add", "b.txt"});
    Result<std::shared_ptr<FileDiscardPlan>> staged_only = session->prepare_file_discard(
        {{"b.txt", false, {}}}, "b.txt", false, preview_budget, session->discard_preparation());
    ASSERT_FALSE(staged_only.has_value());
    EXPECT_EQ(staged_only.error(),
              invalid_discard_diff("Select non-conflicted files in the chosen discard scope"));
}

TEST_F(FileDiscard, InProgressMergeAndCancelledPreparationRefuse) {
    repo.write("a.txt", "changed a\n");
    auto preparation = session->discard_preparation();
    // Cancelled before it is handed over, so the refusal does not depend on timing. The later call
    // takes another preparation from the session and reaches the merge check.
    preparation->cancel();
    Result<std::shared_ptr<FileDiscardPlan>> cancelled = session->prepare_file_discard(
        {{"a.txt", false, {}}}, "a.txt", false, preview_budget, preparation);
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_TRUE(cancelled.error().is<GitCoreError::CommandCancelled>()) << cancelled.error();
    // Git marks an unfinished merge by this file. Any existing commit id will do as its content,
    // so no real conflict has to be set up.
    repo.write(".git/MERGE_HEAD", repo.head() + "\n");
    Result<std::shared_ptr<FileDiscardPlan>> merging = session->prepare_file_discard(
        {{"a.txt", false, {}}}, "a.txt", false, preview_budget, session->discard_preparation());
    ASSERT_FALSE(merging.has_value());
    EXPECT_EQ(merging.error(), GitCoreError(GitCoreError::InvalidOperation{
                                   "File discard is unavailable during an in-progress Git "
                                   "operation"}));
}

TEST_F(FileDiscard, CommitIsRefusedAsStaleAndChangesNothing) {
    struct Row {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture and are given the repository and
        // the plan as arguments.
        void (*after_prepare)(const TempRepo&, FileDiscardPlan&);
    };
    // The first four rows change the repository after the plan was made, the last four the plan
    // itself. "chXnged a" is as long as "changed a", so file size alone cannot reveal it. An age
    // of 301 seconds is just past the five-minute limit; the next test commits at 299.
    const std::vector<Row> rows{
        {"touched with the same content",
         [](const TempRepo& r, FileDiscardPlan&) {
             const auto time = std::filesystem::last_write_time(r / "a.txt");
             r.write("a.txt", "changed a\n");
             // The time is set explicitly, because a quick rewrite could land on the same
             // timestamp and leave nothing to detect.
             std::filesystem::last_write_time(r / "a.txt", time + std::chrono::seconds(1));
         }},
        {"rewritten with the same size",
         [](const TempRepo& r, FileDiscardPlan&) { r.write("a.txt", "chXnged a\n"); }},
        {"staged since",
         [](const TempRepo& r, FileDiscardPlan&) {
             r.git({"add", "a.txt"});
         }},
        {"untracked file edited",
         [](const TempRepo& r, FileDiscardPlan&) { r.write("new.txt", "new, more\n"); }},
        {"older than five minutes",
         [](const TempRepo&, FileDiscardPlan& plan) { plan.created -= std::chrono::seconds(301); }},
        {"already used", [](const TempRepo&, FileDiscardPlan& plan) { plan.used = true; }},
        {"foreign root",
         [](const TempRepo&, FileDiscardPlan& plan) { plan.root = "/somewhere/else"; }},
        {"truncated preview",
         [](const TempRepo&, FileDiscardPlan& plan) { plan.preview.is_truncated = true; }},
    };
    for (const Row& row : rows) {
        // Takes back what the "staged since" row added to the index, so that a.txt is again an
        // unstaged change for the next plan.
        repo.git({"reset", "--quiet"});
        repo.write("a.txt", "changed a\n");
        repo.write("new.txt", "new\n");
        std::shared_ptr<FileDiscardPlan> plan =
            prepare({{"a.txt", false, {}}, {"new.txt", true, {}}}, "a.txt", false);
        ASSERT_TRUE(plan) << row.name;
        row.after_prepare(repo, *plan);
        // Read after the row's own change, so the comparisons below see only what the refused
        // commit did.
        const std::string a = repo.read("a.txt");
        const std::string before = status();
        Result<void> committed = session->commit_file_discard(*plan);
        ASSERT_FALSE(committed.has_value()) << row.name;
        EXPECT_TRUE(committed.error().is<GitCoreError::StalePatch>()) << row.name;
        EXPECT_EQ(repo.read("a.txt"), a) << row.name;
        EXPECT_TRUE(std::filesystem::exists(repo / "new.txt")) << row.name;
        EXPECT_EQ(status(), before) << row.name;
    }
}

TEST_F(FileDiscard, PlanIsUsedUpByItsFirstCommit) {
    repo.write("a.txt", "changed a\n");
    std::shared_ptr<FileDiscardPlan> plan = prepare({{"a.txt", false, {}}}, "a.txt", false);
    ASSERT_TRUE(plan);
    // Ages the plan without waiting; 299 seconds is still within the limit.
    plan->created -= std::chrono::seconds(299);
    ASSERT_TRUE(session->commit_file_discard(*plan).has_value());
    // Gives a second commit something to destroy, so the final read proves that the used plan left
    // the new edit alone.
    repo.write("a.txt", "changed a\n");
    Result<void> again = session->commit_file_discard(*plan);
    ASSERT_FALSE(again.has_value());
    EXPECT_TRUE(again.error().is<GitCoreError::StalePatch>());
    EXPECT_EQ(repo.read("a.txt"), "changed a\n");
}

TEST_F(FileDiscard, EmptyTargetListIsPreparedButRefusedAtCommit) {
    repo.write("a.txt", "changed a\n");
    // The preview needs no targets, so a plan can serve just to show a diff; only committing it is
    // refused.
    std::shared_ptr<FileDiscardPlan> plan = prepare({}, "a.txt", false);
    ASSERT_TRUE(plan);
    Result<void> committed = session->commit_file_discard(*plan);
    ASSERT_FALSE(committed.has_value());
    EXPECT_TRUE(committed.error().is<GitCoreError::StalePatch>());
    EXPECT_EQ(repo.read("a.txt"), "changed a\n");
}

// Another tool acts on the working tree at one chosen git run of a discard: the stand-in git
// runs `action` in the repository just before the `occurrence`th run that names `trigger`,
// once the test has armed it.
TEST(FileDiscardRace, ChangesMadeWhileADiscardRunsAreKeptAndNeverReportedAsDone) {
    using Arm = std::function<void()>;
    struct Row {
        const char* name;
        const char* trigger;
        int occurrence;
        const char* action;
        // Receives the arming function so that each row chooses where counting starts; git runs
        // before that call pass through uncounted.
        std::function<Result<void>(Repository&, const Arm&)> run;
        GitCoreError expected;
        std::string kept;
        std::string kept_content;
    };
    // Throws the plan away: success is returned as a finished discard, which the loop below
    // reports as a failure.
    const auto prepare_only = [](Repository& session, const Arm& arm) -> Result<void> {
        arm();
        Result<std::shared_ptr<FileDiscardPlan>> plan = session.prepare_file_discard(
            {{"a.txt", false, {}}}, "a.txt", false, preview_budget, session.discard_preparation());
        if (!plan) {
            return std::unexpected(plan.error());
        }
        return {};
    };
    const GitCoreError stale = GitCoreError::StalePatch{};
    // A prepared discard that fails once it is under way puts a warning before the cause, whereas
    // the direct deletion returns the bare stale error.
    const GitCoreError partial = invalid_discard_diff(
        "Discard may have partially completed. Refresh and inspect the selected files before "
        "trying again. " +
        stale.message());
    // In the "status" row, the first status run sees a.txt as unstaged; `git add` runs just before
    // the second, which sees it as staged, and the mismatch makes the preparation stale.
    const std::vector<Row> rows{
        {"edited again while the preview is read", "diff", 1, "printf 'more\\n' >> a.txt",
         prepare_only, stale, "a.txt", "changed a\nmore\n"},
        {"staged by another tool between the two status reads", "status", 2, "git add a.txt",
         prepare_only, stale, "a.txt", "changed a\n"},
        {"made a nested repository as it is deleted", "clean", 1, "git init -q nest",
         [](Repository& session, const Arm& arm) {
             arm();
             return session.delete_untracked({"nest/new.txt"});
         },
         stale, "nest/new.txt", "new\n"},
        {"made a nested repository as the prepared discard runs", "clean", 1, "git init -q nest",
         [](Repository& session, const Arm& arm) -> Result<void> {
             Result<std::shared_ptr<FileDiscardPlan>> plan =
                 session.prepare_file_discard({{"nest/new.txt", true, {}}}, "nest/new.txt", false,
                                              preview_budget, session.discard_preparation());
             if (!plan) {
                 return std::unexpected(plan.error());
             }
             // Armed only once the plan exists, so the counted `clean` belongs to the commit and
             // not to the preparation.
             arm();
             return session.commit_file_discard(**plan);
         },
         partial, "nest/new.txt", "new\n"},
    };
    for (const Row& row : rows) {
        TempRepo repo;
        repo.write("a.txt", "a\n");
        repo.commit_all("base");
        repo.write("a.txt", "changed a\n");
        repo.write("nest/new.txt", "new\n");
        // Kept outside the repository, so the script and its marker files do not appear in the
        // status the session reads.
        test::TempDir bin;
        const std::filesystem::path armed = bin / "armed";
        const std::filesystem::path count = bin / "count";
        // Without the marker file the script goes straight to the real git. The paths are placed
        // in single quotes, so they must not contain one.
        std::string body = "if [ -e '" + armed.string() + "' ]; then\n";
        body +=
            "  for a in \"$@\"; do\n    if [ \"$a\" = " + std::string(row.trigger) + " ]; then\n";
        // A missing count file reads as 0, so the first matching run writes 1. The `break` further
        // down counts a run once even if the trigger is among its arguments twice.
        body += "      n=$(($(cat '" + count.string() + "' 2>/dev/null || echo 0) + 1))\n";
        body += "      echo $n > '" + count.string() + "'\n";
        body += "      if [ $n = " + std::to_string(row.occurrence) + " ]; then " + row.action +
                "; fi\n      break\n    fi\n  done\nfi\nexec git \"$@\"\n";
        const std::filesystem::path git = test::write_script(bin, "git", body);
        Result<std::shared_ptr<Repository>> opened =
            Repository::open_with_runner(repo.path(), test::runner_for(git));
        ASSERT_TRUE(opened.has_value()) << row.name << ": " << opened.error().message();
        Result<void> outcome = row.run(**opened, [&] { test::write_file(armed, ""); });
        // Recorded without leaving the loop body, so the count and the kept file are still
        // checked.
        if (outcome) {
            ADD_FAILURE() << row.name << ": reported as done";
        } else {
            EXPECT_EQ(outcome.error(), row.expected) << row.name;
        }
        // Shows that the action really ran, and that no further run with the trigger followed it.
        EXPECT_EQ(test::read_text(count), std::to_string(row.occurrence) + "\n") << row.name;
        EXPECT_EQ(repo.read(row.kept), row.kept_content) << row.name;
    }
}

}  // namespace
}  // namespace corvane::core::repository
