#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "changes/patch.h"
#include "core/git_stand_in.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "support/eventually.h"
#include "support/proc_scan.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using corvane::test::TempRepo;
using patch::PatchApplyOptions;
using patch::PatchApplyTarget;
using patch::PatchSource;
using patch::PatchSourceKind;

PatchSource source(PatchSourceKind kind, bool include_untracked = false, std::string commit = {},
                   std::string base = {}, std::string head = {}) {
    PatchSource made;
    made.kind = kind;
    made.include_untracked = include_untracked;
    made.commit_oid = std::move(commit);
    made.base_oid = std::move(base);
    made.head_oid = std::move(head);
    return made;
}

class Patches : public testing::Test {
  protected:
    void SetUp() override {
        base = repo.commit_file("a.txt", "one\ntwo\nthree\nfour\nfive\n", "base");
        Result<std::shared_ptr<Repository>> opened =
            Repository::open_with_default_runner(repo.path());
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        session = *opened;
    }

    std::string generate(const PatchSource& source, const std::vector<std::string>& paths = {}) {
        Result<patch::GeneratedPatch> patch = session->generate_patch(source, paths);
        EXPECT_TRUE(patch.has_value()) << patch.error();
        if (!patch) {
            return "";
        }
        EXPECT_EQ(patch->skipped, std::vector<patch::PatchDiagnostic>{});
        return patch->text;
    }

    std::string tree_of(std::string_view revision) const {
        return repo.git({"rev-parse", std::string(revision) + "^{tree}"});
    }

    TempRepo repo;
    std::string base;
    std::shared_ptr<Repository> session;
};

TEST_F(Patches, WorkingTreePatchWithUntrackedFilesRoundTrips) {
    repo.write("a.txt", "one\nTWO\nthree\nfour\nfive\n");
    repo.write("new one.txt", "first\n");
    repo.write("z/new.txt", "second\n");
    const std::string patch = generate(source(PatchSourceKind::working_tree, true));
    EXPECT_LT(patch.find("b/new one.txt"), patch.find("b/z/new.txt"));
    repo.git({"stash", "--include-untracked"});
    Result<patch::PatchCheckReport> report = session->check_patch(patch, {});
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_TRUE(report->can_apply);
    ASSERT_TRUE(session->apply_patch(patch, {}).has_value());
    EXPECT_EQ(repo.read("a.txt"), "one\nTWO\nthree\nfour\nfive\n");
    EXPECT_EQ(repo.read("z/new.txt"), "second\n");
}

TEST_F(Patches, NestedRepositoryIsSkippedWithADiagnostic) {
    repo.write("inner/file.txt", "inner\n");
    repo.git({"-C", "inner", "init", "--quiet"});
    repo.write("new.txt", "new\n");
    Result<patch::GeneratedPatch> patch =
        session->generate_patch(source(PatchSourceKind::working_tree, true), {});
    ASSERT_TRUE(patch.has_value()) << patch.error();
    EXPECT_EQ(patch->skipped,
              (std::vector<patch::PatchDiagnostic>{
                  {"inner",
                   "Skipped the nested repository inner; export its changes from that "
                   "repository"}}));
    EXPECT_NE(patch->text.find("b/new.txt"), std::string::npos);
    EXPECT_EQ(patch->text.find("inner"), std::string::npos);
    repo.remove("new.txt");
    ASSERT_TRUE(session->apply_patch(patch->text, {}).has_value());
    EXPECT_EQ(repo.read("new.txt"), "new\n");
}

TEST_F(Patches, IndexPatchAppliesToTheIndexOnly) {
    repo.write("a.txt", "one\ntwo\nTHREE\nfour\nfive\n");
    repo.git({"add", "a.txt"});
    const std::string patch = generate(source(PatchSourceKind::index));
    repo.git({"reset", "--hard", "--quiet"});
    ASSERT_TRUE(session->apply_patch(patch, {PatchApplyTarget::index}).has_value());
    EXPECT_EQ(repo.git({"show", ":a.txt"}), "one\ntwo\nTHREE\nfour\nfive\n");
    EXPECT_EQ(repo.read("a.txt"), "one\ntwo\nthree\nfour\nfive\n");
}

TEST_F(Patches, CommitMergeAndRangePatchesRecreateTheirTrees) {
    repo.create_branch("side");
    repo.checkout("side");
    repo.commit_file("side.txt", "side\n", "side");
    repo.checkout("main");
    const std::string main_tip = repo.commit_file("a.txt", "one\ntwo\nthree\nfour\nFIVE\n", "m");
    ASSERT_TRUE(repo.merge("side"));
    const std::string merge = repo.head();
    struct Row {
        const char* name;
        PatchSource source;
        std::string start;
    };
    const std::vector<Row> rows{
        {"commit", source(PatchSourceKind::commit, false, main_tip), base},
        {"merge against its first parent", source(PatchSourceKind::commit, false, merge), main_tip},
        {"range", source(PatchSourceKind::commit_range, false, "", base, merge), base},
    };
    for (const Row& row : rows) {
        const std::string patch = generate(row.source);
        repo.git({"checkout", "--quiet", "--detach", row.start});
        ASSERT_TRUE(session->apply_patch(patch, {PatchApplyTarget::index}).has_value()) << row.name;
        EXPECT_EQ(repo.git({"write-tree"}),
                  tree_of(row.source.kind == PatchSourceKind::commit ? row.source.commit_oid
                                                                     : row.source.head_oid))
            << row.name;
        repo.git({"reset", "--hard", "--quiet"});
    }
}

TEST_F(Patches, GenerationErrors) {
    Result<patch::GeneratedPatch> empty =
        session->generate_patch(source(PatchSourceKind::working_tree), {});
    ASSERT_FALSE(empty.has_value());
    EXPECT_TRUE(empty.error().is<GitCoreError::EmptyPatch>());
    Result<patch::GeneratedPatch> malformed = session->generate_patch(
        source(PatchSourceKind::commit_range, false, "", "xyz", "nothex"), {});
    ASSERT_FALSE(malformed.has_value());
    EXPECT_EQ(malformed.error(),
              GitCoreError(GitCoreError::InvalidHistory{"commit object ID is malformed"}));
    Result<patch::GeneratedPatch> outside =
        session->generate_patch(source(PatchSourceKind::working_tree), {"../elsewhere"});
    ASSERT_FALSE(outside.has_value());
    EXPECT_TRUE(outside.error().is<GitCoreError::InvalidPath>());
}

// The report's files and verdict are those of git's own numstat and check of the same patch.
TEST_F(Patches, CheckReportAgreesWithGit) {
    repo.write("a.txt", "one\nTWO\nthree\nfour\nfive\n");
    repo.write("bin.dat", std::string("\0\1\2binary", 9));
    repo.git({"add", "-N", "bin.dat"});
    const std::string patch = generate(source(PatchSourceKind::working_tree));
    repo.git({"reset", "--quiet"});
    repo.git({"checkout", "--quiet", "--", "a.txt"});
    repo.remove("bin.dat");
    Result<patch::PatchCheckReport> report = session->check_patch(patch, {});
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_TRUE(report->can_apply);
    EXPECT_EQ(report->patch_size, patch.size());
    const std::string numstat = repo.git({"apply", "--numstat", "--check"}, patch);
    EXPECT_EQ(numstat, "1\t1\ta.txt\n-\t-\tbin.dat\n");
    ASSERT_EQ(report->files.size(), 2U);
    EXPECT_EQ(report->files[0], (patch::PatchFile{"a.txt", "a.txt", 1, 1, false}));
    EXPECT_TRUE(report->files[1].is_binary);

    repo.write("a.txt", "other\n");
    Result<patch::PatchCheckReport> refused = session->check_patch(patch, {});
    ASSERT_TRUE(refused.has_value()) << refused.error();
    EXPECT_FALSE(refused->can_apply);
    EXPECT_FALSE(repo.git_result({"apply", "--check"}, patch).exit_code == 0);
    ASSERT_FALSE(refused->diagnostics.empty());
    EXPECT_EQ(refused->diagnostics.back().path, "a.txt");
    Result<void> applied = session->apply_patch(patch, {});
    ASSERT_FALSE(applied.has_value());
    EXPECT_TRUE(applied.error().is<GitCoreError::PatchCheckFailed>()) << applied.error();
    EXPECT_EQ(repo.read("a.txt"), "other\n");
}

// Without context lines git could put a hunk anywhere: an outside patch that has context must
// still be checked against it.
TEST_F(Patches, OutsidePatchWithContextIsNotAppliedAtTheWrongPlace) {
    const std::string patch =
        "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -2,3 +2,3 @@\n two\n-three\n"
        "+THREE\n four\n";
    repo.write("a.txt", "one\nzwei\nthree\nvier\nfive\n");
    Result<patch::PatchCheckReport> report = session->check_patch(patch, {});
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_FALSE(report->can_apply);
    const std::string zero =
        "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n"
        "@@ -3 +3 @@\n-three\n+THREE\n";
    ASSERT_TRUE(session->apply_patch(zero, {}).has_value());
    EXPECT_EQ(repo.read("a.txt"), "one\nzwei\nTHREE\nvier\nfive\n");
}

// The check and the apply follow the same apply.whitespace rule: what the check accepts is
// applied as git's rule says, what it refuses is not applied.
TEST_F(Patches, CheckAndApplyFollowTheSameWhitespaceRule) {
    // Its context line "two " matches the file's "two" only once whitespace is fixed.
    const std::string patch =
        "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1,4 +1,4 @@\n one\n"
        " two \n-three\n+THREE \n four\n";
    struct Row {
        const char* rule;
        bool applies;
        const char* result;
    };
    const Row rows[] = {
        {"fix", true, "one\ntwo\nTHREE\nfour\nfive\n"},
        {"error", false, "one\ntwo\nthree\nfour\nfive\n"},
        {"warn", false, "one\ntwo\nthree\nfour\nfive\n"},
        {"nowarn", false, "one\ntwo\nthree\nfour\nfive\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        repo.git({"config", "apply.whitespace", row.rule});
        Result<patch::PatchCheckReport> report = session->check_patch(patch, {});
        ASSERT_TRUE(report.has_value()) << report.error();
        EXPECT_EQ(report->can_apply, row.applies);
        Result<void> applied = session->apply_patch(patch, {});
        EXPECT_EQ(applied.has_value(), row.applies);
        if (!applied) {
            EXPECT_TRUE(applied.error().get_if<GitCoreError::PatchCheckFailed>())
                << applied.error();
        }
        EXPECT_EQ(repo.read("a.txt"), row.result);
        repo.git({"checkout", "--", "a.txt"});
    }
    // A patch that adds trailing white space to a file that matches it exactly.
    const std::string adds =
        "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n"
        "@@ -1,3 +1,3 @@\n one\n-two\n+two \n three\n";
    repo.git({"config", "apply.whitespace", "error"});
    Result<patch::PatchCheckReport> refused = session->check_patch(adds, {});
    ASSERT_TRUE(refused.has_value()) << refused.error();
    EXPECT_FALSE(refused->can_apply);
    EXPECT_FALSE(session->apply_patch(adds, {}).has_value());
    EXPECT_EQ(repo.read("a.txt"), "one\ntwo\nthree\nfour\nfive\n");
    repo.git({"config", "apply.whitespace", "fix"});
    ASSERT_TRUE(session->apply_patch(adds, {}).has_value());
    EXPECT_EQ(repo.read("a.txt"), "one\ntwo\nthree\nfour\nfive\n");
}

TEST_F(Patches, EmptyAndOversizePatches) {
    // Git reads the 100 MiB patch at the limit for as long as the machine needs.
    session = test::open_patient_session(repo.path());
    ASSERT_TRUE(session);
    Result<patch::PatchCheckReport> empty = session->check_patch("", {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, (patch::PatchCheckReport{false, {}, {{std::nullopt, "Patch is empty"}}, 0}));
    Result<void> applied = session->apply_patch("", {});
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error(), GitCoreError(GitCoreError::PatchCheckFailed{"Patch is empty"}));
    const std::string huge(patch::PATCH_LIMIT + 1, 'x');
    Result<patch::PatchCheckReport> too_large = session->check_patch(huge, {});
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().message(), "Patch exceeds the 104857600-byte limit");
    Result<patch::PatchCheckReport> at_limit =
        session->check_patch(std::string_view(huge).substr(1), {});
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
    EXPECT_FALSE(at_limit->can_apply);
}

TEST_F(Patches, CheckOperationsAreCancelledAndUsedOnce) {
    const std::string patch =
        "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n"
        "@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three\n";
    const std::uint64_t cancelled = session->begin_patch_check();
    EXPECT_TRUE(session->cancel_patch_check(cancelled));
    EXPECT_FALSE(session->cancel_patch_check(cancelled));
    Result<patch::PatchCheckReport> stopped = session->check_patch_operation(cancelled, patch, {});
    ASSERT_FALSE(stopped.has_value());
    EXPECT_TRUE(stopped.error().is<GitCoreError::CommandCancelled>()) << stopped.error();
    Result<patch::PatchCheckReport> again = session->check_patch_operation(cancelled, patch, {});
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(),
              GitCoreError(GitCoreError::InvalidPatch{"Patch check operation is not active"}));

    const std::uint64_t id = session->begin_patch_check();
    EXPECT_NE(id, cancelled);
    Result<patch::PatchCheckReport> report = session->check_patch_operation(id, patch, {});
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_TRUE(report->can_apply);
    EXPECT_FALSE(session->cancel_patch_check(id));
}

// A git that notes every command line in "<script>.log" and, when `blocking`, holds `apply` in a
// process marked with `marker` until the file "<script>.release" exists.
std::filesystem::path patch_check_git(const test::TempDir& dir, const std::string& marker,
                                      bool blocking) {
    std::string body = "printf '%s\\n' \"$*\" >> \"$0.log\"\n";
    if (blocking) {
        body +=
            "for a in \"$@\"; do [ \"$a\" = apply ] && exec sh -c "
            "'while [ ! -e \"$0\" ]; do sleep 0.01; done' \"$0.release\" " +
            marker + "; done\n";
    }
    return test::write_script(dir, "git", body + "exec git \"$@\"\n");
}

const std::string ONE_LINE_PATCH =
    "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n"
    "@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three\n";

TEST_F(Patches, CheckCancelledBeforeItRunsRunsNoGit) {
    const test::TempDir scripts;
    const auto stand_in = patch_check_git(scripts, test::unique_marker("patch-check-"), false);
    auto opened = Repository::open_with_runner(repo.path(), test::runner_for(stand_in));
    ASSERT_TRUE(opened) << opened.error();
    const std::uint64_t id = (*opened)->begin_patch_check();
    EXPECT_TRUE((*opened)->cancel_patch_check(id));
    Result<patch::PatchCheckReport> stopped =
        (*opened)->check_patch_operation(id, ONE_LINE_PATCH, {});
    ASSERT_FALSE(stopped.has_value());
    EXPECT_TRUE(stopped.error().is<GitCoreError::CommandCancelled>()) << stopped.error();
    EXPECT_EQ(test::read_text(stand_in.string() + ".log").find("apply"), std::string::npos);
}

TEST_F(Patches, CheckCancelledWhileGitRunsStopsIt) {
    const test::TempDir scripts;
    const std::string marker = test::unique_marker("patch-check-");
    const test::KillMarkedOnExit cleanup(marker);
    const auto stand_in = patch_check_git(scripts, marker, true);
    auto opened = Repository::open_with_runner(repo.path(), test::runner_for(stand_in));
    ASSERT_TRUE(opened) << opened.error();
    const std::shared_ptr<Repository> blocked = *opened;
    const std::uint64_t id = blocked->begin_patch_check();
    std::optional<Result<patch::PatchCheckReport>> report;
    std::jthread checker([&] { report = blocked->check_patch_operation(id, ONE_LINE_PATCH, {}); });
    ASSERT_TRUE(test::eventually([&] { return !test::processes_with_argument(marker).empty(); }));
    EXPECT_TRUE(blocked->cancel_patch_check(id));
    checker.join();
    test::write_file(stand_in.string() + ".release", "");
    ASSERT_TRUE(report);
    ASSERT_FALSE(report->has_value());
    EXPECT_TRUE(report->error().is<GitCoreError::CommandCancelled>()) << report->error();
    EXPECT_TRUE(test::processes_with_argument(marker).empty());
    EXPECT_FALSE(blocked->cancel_patch_check(id));
}

}  // namespace
}  // namespace corvane::core::repository
