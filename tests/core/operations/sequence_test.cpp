/*
 * Checks that continuing, skipping and aborting a stopped operation through the session has the
 * same effect as the matching git command. Plain git first brings two identical repositories to
 * the same conflict; then a list of steps is applied to one by the session and to the other by
 * git, with a snapshot comparison after every step. Because git starts the operation, the session
 * has to recognise it from the repository's state. Separate tests cover refusals and bisect, which
 * can be skipped and aborted but not continued.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/scoped_variable.h"
#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using test::open_session;
using test::ScopedVariable;
using test::TempRepo;

// main: base, m1 (line two "main"), m2 (line two "later").
// topic (from base): t1 (line two "one"), t2 (line two "two"), t3 (h.txt).
void build_sequence_history(const TempRepo& repo) {
    // Every commit except t3 writes line two of f.txt, so moving a change between the branches
    // conflicts. A rebase of topic onto main stops at t1, and if t1 is skipped it stops again at
    // t2, which expects "one" but finds "later". HEAD is left on topic.
    repo.commit_file("f.txt", "1\n2\n3\n", "base");
    repo.create_branch("topic");
    repo.commit_file("f.txt", "1\nmain\n3\n", "m1");
    repo.commit_file("f.txt", "1\nlater\n3\n", "m2");
    repo.checkout("topic");
    repo.commit_file("f.txt", "1\none\n3\n", "t1");
    repo.commit_file("f.txt", "1\ntwo\n3\n", "t2");
    repo.commit_file("h.txt", "h\n", "t3");
}

std::string sequence_snapshot(const TempRepo& repo) {
    std::string out = repo.git({"rev-parse", "HEAD"});
    out += repo.git({"for-each-ref", "--format=%(refname) %(objectname)"});
    out += repo.git({"ls-files", "--stage"});
    out += repo.git({"status", "--porcelain=v1", "--untracked-files=all"});
    // Parents and subjects show the shape of rewritten history. Five entries cover the whole
    // result of the rebase that skips t1: t3, t2, m2, m1 and base.
    out += repo.git({"log", "--format=%H %P %s", "-5", "HEAD"});
    for (const char* file : {"f.txt", "h.txt"}) {
        // h.txt comes with t3, so it is absent on main and must not be read blindly.
        if (std::filesystem::exists(repo / file)) {
            out += repo.read(file);
        }
    }
    for (const char* marker :
         {"CHERRY_PICK_HEAD", "REVERT_HEAD", "MERGE_HEAD", "rebase-merge", "rebase-apply"}) {
        if (std::filesystem::exists(repo / ".git" / marker)) {
            out += std::string("in progress: ") + marker + "\n";
        }
    }
    return out;
}

// Replaces each unmerged file with text derived from its path, so f.txt becomes "resolved f.txt"
// in both repositories and the resulting blobs are equal. Adding the path clears its conflict
// stages in the index. With no unmerged paths it does nothing.
void resolve_all(const TempRepo& repo) {
    std::istringstream paths(repo.git({"diff", "--name-only", "--diff-filter=U"}));
    for (std::string path; std::getline(paths, path);) {
        repo.write(path, "resolved " + path + "\n");
        repo.git({"add", "--", path});
    }
}

// What the session must report after a step: no operation left, an operation still in progress, or
// an error. In the refused case the step is not run with git either.
enum class SequenceOutcome { finished, goes_on, refused };

struct Step {
    SequenceAction action;
    bool resolve_first;
    SequenceOutcome outcome;
    // Checked only when set, and then the operation must still be in progress with conflicts. It
    // is the position of the commit the rebase has stopped at, for instance 2 once t1 has been
    // skipped.
    std::optional<std::uint32_t> step_after = std::nullopt;
};

struct SequenceCase {
    const char* name;
    const char* branch;
    // Arguments for plain git that start the operation. They must lead to a conflict, since the
    // test expects exit code 1 from them.
    std::vector<std::string> start;
    OperationKind kind;
    std::vector<Step> steps;
};

Result<std::optional<OperationState>> act(Repository& session, OperationKind kind,
                                          SequenceAction action) {
    switch (action) {
        case SequenceAction::continue_:
            return session.continue_operation(kind);
        case SequenceAction::skip:
            return session.skip_operation(kind);
        case SequenceAction::abort:
            // Abort leaves the switch and is handled by the final return, so the function returns
            // a value on every path.
            break;
    }
    return session.abort_operation(kind);
}

// One test per row: together they outlast a test's time limit on a slow, busy machine.
class SequenceRow : public testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceRow, ContinueSkipAndAbortMatchGit) {
    const SequenceCase& row = GetParam();
    const ScopedVariable author("GIT_AUTHOR_DATE", "2020-01-02T03:04:05Z");
    const ScopedVariable committer("GIT_COMMITTER_DATE", "2020-01-02T03:04:05Z");
    // Continuing may open an editor for the commit message. The command "true" exits successfully
    // at once and leaves the message as it is, so the test cannot hang.
    const ScopedVariable editor("GIT_EDITOR", "true");
    TempRepo ours;
    TempRepo theirs;
    for (const TempRepo* repo : {&ours, &theirs}) {
        build_sequence_history(*repo);
        repo->checkout(row.branch);
        EXPECT_EQ(repo->git_result(row.start).exit_code, 1);
    }
    // Confirms an equal starting point, so a later difference must come from the steps.
    ASSERT_EQ(sequence_snapshot(ours), sequence_snapshot(theirs));
    const auto session = open_session(ours.path());
    ASSERT_TRUE(session);
    for (const Step& step : row.steps) {
        if (step.resolve_first) {
            resolve_all(ours);
            resolve_all(theirs);
        }
        const auto result = act(*session, row.kind, step.action);
        // Nothing is run in the second repository here, so the comparison at the end of the loop
        // also proves that the refused step changed nothing in the first.
        if (step.outcome == SequenceOutcome::refused) {
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().is<GitCoreError::InvalidOperation>()) << result.error();
        } else {
            ASSERT_TRUE(result) << result.error();
            const auto arguments = sequence_arguments(row.kind, step.action);
            ASSERT_TRUE(arguments);
            // The exit code is ignored on purpose: a skip that runs into the next conflict exits
            // with an error although it did its work. The snapshots decide whether both sides
            // agree.
            theirs.git_result(*arguments);
            EXPECT_EQ(result->has_value(), step.outcome == SequenceOutcome::goes_on);
            if (step.step_after) {
                ASSERT_TRUE(result->has_value());
                EXPECT_EQ((*result)->current_step, step.step_after);
                EXPECT_FALSE((*result)->conflicts.empty());
            }
        }
        EXPECT_EQ(sequence_snapshot(ours), sequence_snapshot(theirs));
    }
    EXPECT_EQ(ours.git({"status", "--porcelain"}).find("UU"), std::string::npos);
}

// The rows that pick topic~2 apply t1, which expects "2" on line two where main has "later"; those
// that revert main~1 undo m1, which m2 has overwritten. A merge is a single step with nothing to
// skip to, so skipping it is refused. Both rebase backends get the same steps, because they keep
// their progress in different directories.
INSTANTIATE_TEST_SUITE_P(
    Sequence, SequenceRow,
    testing::Values(SequenceCase{"MergeResolvedAndContinued",
                                 "main",
                                 {"merge", "--no-edit", "topic"},
                                 OperationKind::merge,
                                 {{SequenceAction::continue_, false, SequenceOutcome::refused},
                                  {SequenceAction::continue_, true, SequenceOutcome::finished}}},
                    SequenceCase{"MergeAborted",
                                 "main",
                                 {"merge", "topic"},
                                 OperationKind::merge,
                                 {{SequenceAction::skip, false, SequenceOutcome::refused},
                                  {SequenceAction::abort, false, SequenceOutcome::finished}}},
                    SequenceCase{"RebaseSkippedOntoTheNextConflictThenContinued",
                                 "topic",
                                 {"rebase", "main"},
                                 OperationKind::rebase,
                                 {{SequenceAction::skip, false, SequenceOutcome::goes_on, 2},
                                  {SequenceAction::continue_, true, SequenceOutcome::finished}}},
                    SequenceCase{"ApplyBackendRebaseSkippedAndContinued",
                                 "topic",
                                 {"rebase", "--apply", "main"},
                                 OperationKind::rebase,
                                 {{SequenceAction::skip, false, SequenceOutcome::goes_on, 2},
                                  {SequenceAction::continue_, true, SequenceOutcome::finished}}},
                    SequenceCase{"RebaseAborted",
                                 "topic",
                                 {"rebase", "main"},
                                 OperationKind::rebase,
                                 {{SequenceAction::abort, false, SequenceOutcome::finished}}},
                    SequenceCase{"CherryPickContinued",
                                 "main",
                                 {"cherry-pick", "topic~2"},
                                 OperationKind::cherry_pick,
                                 {{SequenceAction::continue_, true, SequenceOutcome::finished}}},
                    SequenceCase{"CherryPickSkipped",
                                 "main",
                                 {"cherry-pick", "topic~2"},
                                 OperationKind::cherry_pick,
                                 {{SequenceAction::skip, false, SequenceOutcome::finished}}},
                    SequenceCase{"CherryPickAborted",
                                 "main",
                                 {"cherry-pick", "topic~2"},
                                 OperationKind::cherry_pick,
                                 {{SequenceAction::abort, false, SequenceOutcome::finished}}},
                    SequenceCase{"RevertContinued",
                                 "main",
                                 {"revert", "--no-edit", "main~1"},
                                 OperationKind::revert,
                                 {{SequenceAction::continue_, true, SequenceOutcome::finished}}},
                    SequenceCase{"RevertAborted",
                                 "main",
                                 {"revert", "--no-edit", "main~1"},
                                 OperationKind::revert,
                                 {{SequenceAction::abort, false, SequenceOutcome::finished}}}),
    [](const testing::TestParamInfo<SequenceCase>& row) { return std::string(row.param.name); });

TEST(Sequence, RefusalsRunNothing) {
    TempRepo repo;
    build_sequence_history(repo);
    repo.checkout("main");
    // Leaves a revert stopped on f.txt, which gives the two calls below different reasons to fail:
    // the first names the wrong kind, the second names the right kind while the conflict is
    // unresolved.
    EXPECT_EQ(repo.git_result({"revert", "--no-edit", "main~1"}).exit_code, 1);
    const std::string before = sequence_snapshot(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto wrong_kind = session->continue_operation(OperationKind::cherry_pick);
    ASSERT_FALSE(wrong_kind);
    EXPECT_EQ(wrong_kind.error(), GitCoreError::InvalidOperation{
                                      "the in-progress operation changed; refresh and try again"});
    const auto unresolved = session->continue_operation(OperationKind::revert);
    ASSERT_FALSE(unresolved);
    EXPECT_EQ(unresolved.error(),
              GitCoreError::InvalidOperation{"resolve all conflicts before continuing"});
    EXPECT_EQ(sequence_snapshot(repo), before);
}

TEST(Sequence, BisectSkipsAndResetsButDoesNotContinue) {
    TempRepo repo;
    build_sequence_history(repo);
    // Topic is the bad end and base the good one, so t1 and t2 are the candidates. Skipping one
    // still leaves the other to test, which is why the bisect must be in progress after the skip.
    repo.git({"bisect", "start", "topic", "main~2"});
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto refused = session->continue_operation(OperationKind::bisect);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              GitCoreError::InvalidOperation{"bisect does not support Continue; mark the current "
                                             "commit good or bad externally"});
    const auto skipped = session->skip_operation(OperationKind::bisect);
    ASSERT_TRUE(skipped) << skipped.error();
    ASSERT_TRUE(skipped->has_value());
    const auto reset = session->abort_operation(OperationKind::bisect);
    ASSERT_TRUE(reset) << reset.error();
    EXPECT_FALSE(reset->has_value());
    // Ending the bisect returns to the branch it was started from, not merely to the same commit
    // with a detached HEAD.
    EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), "refs/heads/topic\n");
}

}  // namespace
}  // namespace corvane::core::repository
