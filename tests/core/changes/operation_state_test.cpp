/*
 * Checks how an unfinished git operation is recognised from the files in a git directory together
 * with a parsed status snapshot. All tests but StateFiles drive real git into the state they need,
 * and the snapshot comes from git's own porcelain v2 output. StateFiles writes the state files by
 * hand and passes an empty snapshot, which reaches contents git would not normally leave. Commands
 * that must stop on a conflict go through git_result, so that their non-zero exit can be checked.
 */
#include "changes/operation_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using corvane::test::TempRepo;
using corvane::test::write_file;

// A parse failure is recorded as a test failure, but an empty snapshot is still returned so that
// the caller can run on.
status::StatusSnapshot snapshot_of(const TempRepo& repo) {
    auto parsed = status::parse_status(
        repo.git({"status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all"}));
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(status::StatusSnapshot{});
}

std::optional<OperationState> state_of(const TempRepo& repo) {
    return read_operation_state(repo / ".git", snapshot_of(repo));
}

// main and topic both change "f.txt" from a common base; topic has two commits.
std::string diverge(const TempRepo& repo) {
    repo.commit_file("f.txt", "base\n", "base");
    repo.create_branch("topic");
    repo.checkout("topic");
    repo.commit_file("f.txt", "topic one\n", "topic one");
    // This second commit touches a file main doesn't have, so replaying topic on main stops at the
    // first of two commits. That is where the expected step 1 of 2 comes from.
    repo.commit_file("g.txt", "topic two\n", "topic two");
    repo.checkout("main");
    // The rebase tests expect this commit id as target_ref.
    return repo.commit_file("f.txt", "main\n", "main");
}

ConflictFile conflict(std::string path, ConflictKind kind) {
    return {path, path, kind};
}

// The other branch edits both.txt and removes gone.txt while main edits both, which gives one
// conflict of each kind.
TEST(OperationState, MergeListsConflictsInSnapshotOrder) {
    TempRepo repo;
    repo.write("both.txt", "base\n");
    repo.write("gone.txt", "base\n");
    repo.commit_all("base");
    repo.create_branch("other");
    repo.checkout("other");
    repo.write("both.txt", "them\n");
    repo.git({"rm", "--quiet", "gone.txt"});
    repo.commit_all("them");
    repo.checkout("main");
    repo.write("both.txt", "us\n");
    repo.write("gone.txt", "us\n");
    repo.commit_all("us");
    ASSERT_FALSE(repo.merge("other"));
    // An untracked file enters the snapshot too, but must not be listed as a conflict.
    repo.write("untracked.txt", "u\n");

    // Comparing the whole struct also checks the fields not assigned here: a merge has to leave
    // the references, the steps and supports_skip at their defaults.
    OperationState expected;
    expected.kind = OperationKind::merge;
    expected.conflicts = {conflict("both.txt", ConflictKind::both_modified),
                          conflict("gone.txt", ConflictKind::deleted_by_them)};
    expected.supports_continue = true;
    EXPECT_EQ(state_of(repo), expected);
}

TEST(OperationState, CherryPickStoppedOnConflict) {
    TempRepo repo;
    diverge(repo);
    // topic~1 is the commit that changes f.txt. The tip of topic only adds g.txt and would apply
    // without a conflict.
    EXPECT_NE(repo.git_result({"cherry-pick", "topic~1"}).exit_code, 0);
    const auto state = state_of(repo);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->kind, OperationKind::cherry_pick);
    EXPECT_EQ(state->conflicts, (std::vector{conflict("f.txt", ConflictKind::both_modified)}));
    EXPECT_TRUE(state->supports_continue);
    EXPECT_TRUE(state->supports_skip);
    EXPECT_EQ(state->source_ref, std::nullopt);
}

TEST(OperationState, RevertStoppedOnConflict) {
    TempRepo repo;
    repo.commit_file("f.txt", "one\n", "one");
    const std::string two = repo.commit_file("f.txt", "two\n", "two");
    repo.commit_file("f.txt", "three\n", "three");
    // Undoing "two" means turning "two" back into "one", but the file already holds "three", so
    // the revert stops.
    EXPECT_NE(repo.git_result({"revert", "--no-edit", two}).exit_code, 0);
    const auto state = state_of(repo);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->kind, OperationKind::revert);
    EXPECT_EQ(state->conflicts.size(), 1u);
}

TEST(OperationState, Bisect) {
    TempRepo repo;
    repo.commit_file("f.txt", "one\n", "one");
    // Starting is enough to be in a bisect; no good or bad commit has to be marked. It can be
    // skipped but not continued.
    repo.git({"bisect", "start"});
    OperationState expected;
    expected.kind = OperationKind::bisect;
    expected.supports_skip = true;
    EXPECT_EQ(state_of(repo), expected);
}

TEST(OperationState, RebaseWithMergeBackend) {
    TempRepo repo;
    const std::string onto = diverge(repo);
    repo.checkout("topic");
    // Naming the backend keeps the test independent of git's configured default, and the directory
    // check below confirms which one ran.
    EXPECT_NE(repo.git_result({"rebase", "--merge", "main"}).exit_code, 0);
    ASSERT_TRUE(std::filesystem::is_directory(repo / ".git" / "rebase-merge"));
    OperationState expected;
    expected.kind = OperationKind::rebase;
    expected.conflicts = {conflict("f.txt", ConflictKind::both_modified)};
    // The source is the full name of the branch being rebased, while the target is a commit id,
    // although the command named main.
    expected.source_ref = "refs/heads/topic";
    expected.target_ref = onto;
    expected.current_step = 1;
    expected.total_steps = 2;
    expected.supports_continue = true;
    expected.supports_skip = true;
    EXPECT_EQ(state_of(repo), expected);
}

TEST(OperationState, RebaseWithApplyBackend) {
    TempRepo repo;
    const std::string onto = diverge(repo);
    repo.checkout("topic");
    // This backend keeps its state in another folder and under other file names than the merge
    // backend, yet the same references and step numbers must come out.
    EXPECT_NE(repo.git_result({"rebase", "--apply", "main"}).exit_code, 0);
    ASSERT_TRUE(std::filesystem::is_directory(repo / ".git" / "rebase-apply"));
    const auto state = state_of(repo);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->kind, OperationKind::rebase);
    EXPECT_EQ(state->source_ref, "refs/heads/topic");
    EXPECT_EQ(state->target_ref, onto);
    EXPECT_EQ(state->current_step, 1u);
    EXPECT_EQ(state->total_steps, 2u);
}

// git am keeps its state where a rebase does, but only git am can continue, skip or abort it.
TEST(OperationState, GitAmIsItsOwnKind) {
    TempRepo repo;
    diverge(repo);
    // The range yields two patches. The first expects "base" in f.txt, where main now has "main",
    // so git am stops at 1 of 2.
    const std::string patches = repo.git({"format-patch", "--stdout", "main..topic"});
    EXPECT_NE(repo.git_result({"am"}, patches).exit_code, 0);
    // This marker tells git am apart from a rebase that uses the same folder.
    ASSERT_TRUE(std::filesystem::exists(repo / ".git" / "rebase-apply" / "applying"));
    // Without a three-way merge, git am leaves no unmerged paths when a patch fails, so conflicts
    // stays empty.
    OperationState expected;
    expected.kind = OperationKind::am;
    expected.current_step = 1;
    expected.total_steps = 2;
    expected.supports_continue = true;
    expected.supports_skip = true;
    EXPECT_EQ(state_of(repo), expected);
}

TEST(OperationState, StateFiles) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> directories;
        std::optional<OperationState> expected;
    };
    OperationState rebase;
    rebase.kind = OperationKind::rebase;
    rebase.supports_continue = true;
    rebase.supports_skip = true;
    OperationState full = rebase;
    full.source_ref = "refs/heads/topic";
    full.target_ref = "0123456789abcdef0123456789abcdef01234567";
    full.current_step = 3;
    full.total_steps = 7;
    OperationState without_step = full;
    without_step.current_step = std::nullopt;
    OperationState cherry_pick;
    cherry_pick.kind = OperationKind::cherry_pick;
    cherry_pick.supports_continue = true;
    cherry_pick.supports_skip = true;
    // Values that can't be used count as absent, so this row expects the same state as a rebase
    // with no details at all.
    OperationState bad_steps = rebase;

    // Surrounding blanks are trimmed and a leading plus is accepted, so "+7" without a newline
    // gives 7. In the unparsable row, " \n" trims to nothing, the byte 0xFF is never valid UTF-8,
    // and 4294967296 is one more than 32 bits can hold.
    const Row rows[] = {
        {"rebase-merge with every field",
         {{"rebase-merge/head-name", "refs/heads/topic\n"},
          {"rebase-merge/onto", " 0123456789abcdef0123456789abcdef01234567\n"},
          {"rebase-merge/msgnum", "3\n"},
          {"rebase-merge/end", "+7"}},
         {},
         full},
        {"missing msgnum",
         {{"rebase-merge/head-name", "refs/heads/topic\n"},
          {"rebase-merge/onto", "0123456789abcdef0123456789abcdef01234567"},
          {"rebase-merge/end", "7\n"}},
         {},
         without_step},
        {"unparsable steps and empty or non-UTF-8 references",
         {{"rebase-merge/head-name", " \n"},
          {"rebase-merge/onto", "\xFF\n"},
          {"rebase-merge/msgnum", "abc"},
          {"rebase-merge/end", "4294967296"}},
         {},
         bad_steps},
        {"rebase wins over a merge", {{"MERGE_HEAD", "x\n"}}, {"rebase-merge"}, rebase},
        {"cherry-pick wins over a merge",
         {{"MERGE_HEAD", "x\n"}, {"CHERRY_PICK_HEAD", "x\n"}},
         {},
         cherry_pick},
        {"a directory named MERGE_HEAD is no merge", {}, {"MERGE_HEAD"}, std::nullopt},
        {"nothing in progress", {}, {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        corvane::test::TempDir git_dir;
        for (const auto& [name, content] : row.files) {
            write_file(git_dir / name, content);
        }
        // An empty rebase-merge folder is enough to mean a rebase, whereas MERGE_HEAD counts only
        // as a file.
        for (const std::string& name : row.directories) {
            std::filesystem::create_directories(git_dir / name);
        }
        EXPECT_EQ(read_operation_state(git_dir.path(), {}), row.expected);
    }
}

TEST(OperationState, UnmergedPathsWithoutStateFilesGiveNothing) {
    TempRepo repo;
    repo.make_conflict("f.txt");
    std::filesystem::remove(repo / ".git" / "MERGE_HEAD");
    const status::StatusSnapshot snapshot = snapshot_of(repo);
    // Makes sure the snapshot still reports the unmerged file, so that the missing state below is
    // not just the result of an empty snapshot.
    ASSERT_EQ(snapshot.files.size(), 1u);
    EXPECT_EQ(read_operation_state(repo / ".git", snapshot), std::nullopt);
}

}  // namespace
}  // namespace corvane::core::repository
