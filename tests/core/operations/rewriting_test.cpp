/*
 * Checks that history-changing session operations (cherry-pick, revert, reset, merge, rebase)
 * leave a repository as plain git would. A table-driven test builds the same history twice, runs
 * the session in one copy and git in the other, and compares a textual snapshot of both. The
 * remaining tests cover refusals, where the snapshot or HEAD must come out unchanged, and failures
 * that git itself reports. Twin repositories can match only while the commit dates are pinned,
 * because commit ids hash them, so the date variables must be set before any history is built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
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

// Fixed dates make the commits that git and the session write byte-identical.
struct FixedDates {
    ScopedVariable author{"GIT_AUTHOR_DATE", "2020-01-02T03:04:05Z"};
    ScopedVariable committer{"GIT_COMMITTER_DATE", "2020-01-02T03:04:05Z"};
};

// main: base, m1 (f.txt line two "main"), merge of side.
// topic (from base): t1 (g.txt), t2 (f.txt line two "topic"), t3 (h.txt).
// clean (from base): c1 (k.txt).
void build_history(const TempRepo& repo) {
    // The three branches are created before m1, so they fork from base and none of them contains
    // main's change to line two. After the merge, main~1 is m1 and main~2 is base by first-parent
    // counting, while topic~2 is t1 and topic~1 is t2. The rows below rely on these positions, so
    // adding a commit here shifts what they pick, revert or reset to.
    repo.write("f.txt", "1\n2\n3\n");
    repo.write("g.txt", "g\n");
    repo.commit_all("base");
    repo.create_branch("topic");
    repo.create_branch("clean");
    repo.create_branch("side");
    repo.commit_file("f.txt", "1\nmain\n3\n", "m1");
    repo.checkout("side");
    repo.commit_file("s.txt", "s\n", "s1");
    repo.checkout("main");
    repo.git({"merge", "--no-ff", "--no-edit", "side"});
    repo.checkout("topic");
    repo.commit_file("g.txt", "g topic\n", "t1");
    repo.commit_file("f.txt", "1\ntopic\n3\n", "t2");
    repo.commit_file("h.txt", "h\n", "t3");
    repo.checkout("clean");
    repo.commit_file("k.txt", "k\n", "c1");
    // HEAD is left on main, which callers depend on: they check out another branch themselves when
    // they need one, and the reset rows name main as the expected branch.
    repo.checkout("main");
}

// Turns a failing command into an empty string instead of a test failure. The snapshot needs this
// because symbolic-ref fails on a detached HEAD, which is the normal state of a stopped rebase.
std::string git_or_empty(const TempRepo& repo, const std::vector<std::string>& args) {
    const auto result = repo.git_result(args);
    return result.exit_code == 0 ? result.out : std::string();
}

// Everything a user could see of the repository: references, index, working tree, the state
// of an operation in progress.
std::string snapshot(const TempRepo& repo) {
    // Recording the symbolic name as well as the commit tells apart two HEADs at the same commit,
    // such as one on main and one on a new branch that starts there.
    std::string out = git_or_empty(repo, {"symbolic-ref", "--quiet", "HEAD"});
    out += git_or_empty(repo, {"rev-parse", "--verify", "--quiet", "HEAD"});
    out += repo.git({"for-each-ref", "--format=%(refname) %(objectname)"});
    // The stage listing shows a conflicted path as several entries with stages 1 to 3, so two
    // repositories match only if their conflicts are recorded alike in the index.
    out += repo.git({"ls-files", "--stage"});
    out += repo.git({"status", "--porcelain=v1", "--untracked-files=all"});
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(repo.path())) {
        const auto relative = std::filesystem::relative(entry.path(), repo.path());
        // The test looks at the first path component, so everything below .git is left out while a
        // top-level file such as .gitignore would still count. Git's own directory holds data that
        // may differ between equal repositories; the parts that matter are queried through git or
        // through the markers below.
        if (*relative.begin() != ".git" && entry.is_regular_file()) {
            files.push_back(relative.string());
        }
    }
    // Directory iteration has no specified order, so without sorting two identical trees could
    // give different text.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        // Whole file contents go in, so conflict markers and their labels are compared byte for
        // byte too.
        out += "== " + file + "\n" + repo.read(file);
    }
    // Presence alone is recorded, not content. The two rebase entries are directories, one for
    // each of git's rebase backends, and exists() accepts them like files.
    for (const char* marker :
         {"CHERRY_PICK_HEAD", "REVERT_HEAD", "MERGE_HEAD", "rebase-merge", "rebase-apply"}) {
        if (std::filesystem::exists(repo / ".git" / marker)) {
            out += std::string("in progress: ") + marker + "\n";
        }
    }
    return out;
}

// One operation described twice, as a session call and as the git command line that must have the
// same effect. Both receive the string that prepare returned, so they act on the same target.
struct RewriteRow {
    // Used as the test's name suffix, so it must be unique in the table and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    // Prepares the repository and returns the argument the operation needs (an oid or a
    // revision).
    std::function<std::string(const TempRepo&)> prepare;
    std::function<Result<void>(Repository&, const std::string&, const TempRepo&)> act;
    std::function<std::vector<std::string>(const std::string&)> git_arguments;
    // Empty when the operation should run to completion and git should exit with zero. A value
    // means both sides stop on a conflict, and it names the kind of operation the session must
    // then report as in progress.
    std::optional<OperationKind> stopped_kind;
};

HistoryCommitOperationOptions pick_commit(const std::string& oid,
                                          std::optional<std::uint32_t> mainline) {
    return {oid, mainline};
}

// Resolution is deferred to the returned function because the rows are built before any repository
// exists. The lambda keeps the bare pointer, so callers must pass a string that outlives it; the
// rows pass literals.
std::function<std::string(const TempRepo&)> oid_of(const char* revision) {
    return [revision](const TempRepo& repo) { return repo.rev_parse(revision); };
}

// Leaves an unstaged edit in f.txt and an untracked new.txt, so the reset modes can be told apart
// by what they keep. A hard reset discards the edit, while new.txt survives all three modes.
std::function<std::string(const TempRepo&)> dirty_then(const char* revision) {
    return [revision](const TempRepo& repo) {
        repo.write("f.txt", "dirty\n");
        repo.write("new.txt", "untracked\n");
        repo.git({"add", "g.txt"});
        return repo.rev_parse(revision);
    };
}

// Returns the revision as a name rather than resolving it, because git writes the name into the
// default merge message. An object id would give a different message and therefore a different
// merge commit.
std::function<std::string(const TempRepo&)> named(const char* revision, const char* branch) {
    return [revision, branch](const TempRepo& repo) {
        repo.checkout(branch);
        return std::string(revision);
    };
}

// The expected HEAD is read when the action runs, after prepare, so the session's check for a
// moved HEAD passes. The branch is fixed to main, so a row using this must not switch branches in
// its prepare step.
std::function<Result<void>(Repository&, const std::string&, const TempRepo&)> reset_with(
    ResetMode mode) {
    return [mode](Repository& session, const std::string& oid, const TempRepo& repo) {
        return session.reset(oid, mode, repo.head(), "main");
    };
}

// One test per row: each builds two histories, and together they outlast a test's time limit
// on a slow, busy machine.
class RewritingRow : public testing::TestWithParam<RewriteRow> {};

TEST_P(RewritingRow, SameResultAsGit) {
    const RewriteRow& row = GetParam();
    // Declared before the repositories and kept for the whole test, since the commits made by
    // prepare, by the session and by git need the same dates as well as those of the history.
    const FixedDates dates;
    TempRepo ours;
    TempRepo theirs;
    build_history(ours);
    build_history(theirs);
    const std::string argument = row.prepare(ours);
    // Prepare has to run in both repositories because it changes them. Equal results also show
    // that the two histories have the same ids; if they did not, the comparison below would mean
    // nothing.
    ASSERT_EQ(row.prepare(theirs), argument);
    const auto session = open_session(ours.path());
    ASSERT_TRUE(session);
    const Result<void> done = row.act(*session, argument, ours);
    // Stopping on a conflict counts as success for the session, so this holds for the conflicting
    // rows as well. Git signals the same stop with a non-zero exit code, which is why the next
    // check depends on stopped_kind.
    ASSERT_TRUE(done) << done.error();
    const auto git_done = theirs.git_result(row.git_arguments(argument));
    EXPECT_EQ(git_done.exit_code == 0, !row.stopped_kind);
    EXPECT_EQ(snapshot(ours), snapshot(theirs));
    const auto state = session->operation_state();
    // Two layers are unwrapped here: the result says whether the state could be read, and the
    // optional inside it says whether an operation is in progress.
    ASSERT_TRUE(state) << state.error();
    if (row.stopped_kind) {
        ASSERT_TRUE(state->has_value());
        EXPECT_EQ((*state)->kind, *row.stopped_kind);
        EXPECT_FALSE((*state)->conflicts.empty());
    } else {
        EXPECT_FALSE(state->has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rewriting, RewritingRow,
    testing::Values(
        RewriteRow{"CleanCherryPick", oid_of("topic~2"),
                   [](Repository& s, const std::string& oid, const TempRepo&) {
                       // The picked commit, t1, changes g.txt alone, and main never touched that
                       // file after base, so it applies without a conflict.
                       return s.cherry_pick(pick_commit(oid, std::nullopt));
                   },
                   [](const std::string& oid) {
                       return std::vector<std::string>{"cherry-pick", "--no-edit", oid};
                   },
                   std::nullopt},
        RewriteRow{"ConflictingCherryPick", oid_of("topic~1"),
                   [](Repository& s, const std::string& oid, const TempRepo&) {
                       // The picked commit, t2, turns line two from "2" into "topic", but main
                       // already has "main" there, so the three-way merge stops.
                       return s.cherry_pick(pick_commit(oid, std::nullopt));
                   },
                   [](const std::string& oid) {
                       return std::vector<std::string>{"cherry-pick", "--no-edit", oid};
                   },
                   OperationKind::cherry_pick},
        RewriteRow{
            "RevertOfAMergeAgainstItsFirstParent", oid_of("main"),
            [](Repository& s, const std::string& oid, const TempRepo&) {
                // The tip of main is a merge, so git needs to know which parent to compare with.
                // Against parent 1, which is m1, the merge added s.txt, and the revert removes
                // that file again.
                return s.revert(pick_commit(oid, 1));
            },
            [](const std::string& oid) {
                return std::vector<std::string>{"revert", "--no-edit", "--mainline", "1", oid};
            },
            std::nullopt},
        RewriteRow{"ConflictingRevert",
                   [](const TempRepo& repo) {
                       // The extra commit moves main one step on, so main~2 is now m1 rather than
                       // base. Undoing m1 would turn "main" back into "2", but the line now reads
                       // "later", which causes the conflict.
                       repo.commit_file("f.txt", "1\nlater\n3\n", "later");
                       return repo.rev_parse("main~2");
                   },
                   [](Repository& s, const std::string& oid, const TempRepo&) {
                       return s.revert(pick_commit(oid, std::nullopt));
                   },
                   [](const std::string& oid) {
                       return std::vector<std::string>{"revert", "--no-edit", oid};
                   },
                   OperationKind::revert},
        RewriteRow{"SoftReset", dirty_then("main~1"), reset_with(ResetMode::soft),
                   [](const std::string& oid) {
                       // Moves HEAD from the merge to m1 and keeps the index, so s.txt shows up as
                       // a staged addition. In the mixed row the index is reset too, and s.txt
                       // becomes untracked.
                       return std::vector<std::string>{"reset", "--soft", oid};
                   },
                   std::nullopt},
        RewriteRow{"MixedReset", dirty_then("main~1"), reset_with(ResetMode::mixed),
                   [](const std::string& oid) {
                       return std::vector<std::string>{"reset", "--mixed", oid};
                   },
                   std::nullopt},
        RewriteRow{"HardReset", dirty_then("topic"), reset_with(ResetMode::hard),
                   [](const std::string& oid) {
                       return std::vector<std::string>{"reset", "--hard", oid};
                   },
                   std::nullopt},
        RewriteRow{"CleanMerge", named("clean", "main"),
                   [](Repository& s, const std::string& revision, const TempRepo&) {
                       // Main and clean have both moved on from base, so this creates a real merge
                       // commit instead of a fast-forward.
                       return s.merge_into_head(revision);
                   },
                   [](const std::string& revision) {
                       return std::vector<std::string>{"merge", "--no-edit", revision};
                   },
                   std::nullopt},
        RewriteRow{"ConflictingMerge", named("topic", "main"),
                   [](Repository& s, const std::string& revision, const TempRepo&) {
                       return s.merge_into_head(revision);
                   },
                   [](const std::string& revision) {
                       return std::vector<std::string>{"merge", "--no-edit", revision};
                   },
                   OperationKind::merge},
        RewriteRow{"CleanRebase", named("clean", "topic"),
                   [](Repository& s, const std::string& revision, const TempRepo&) {
                       return s.rebase_onto(revision);
                   },
                   [](const std::string& revision) {
                       return std::vector<std::string>{"rebase", revision};
                   },
                   std::nullopt},
        RewriteRow{"ConflictingRebase", named("main", "topic"),
                   [](Repository& s, const std::string& revision, const TempRepo&) {
                       // t1 is replayed first and succeeds, then t2 conflicts with m1 on line two.
                       // The snapshot is therefore taken in the middle of a rebase, with HEAD
                       // detached on the rewritten t1.
                       return s.rebase_onto(revision);
                   },
                   [](const std::string& revision) {
                       return std::vector<std::string>{"rebase", revision};
                   },
                   OperationKind::rebase}),
    [](const testing::TestParamInfo<RewriteRow>& row) { return std::string(row.param.name); });

// Each row gives input the session must reject with an exact error before it changes the
// repository. The snapshot is compared with an earlier one of the same repository, so no fixed
// dates are needed.
TEST(Rewriting, GuardsRefuseBeforeAnythingRuns) {
    struct Refusal {
        const char* name;
        std::function<Result<void>(Repository&, const TempRepo&)> act;
        GitCoreError expected;
    };
    const Refusal rows[] = {
        {"merging the current branch into itself",
         [](Repository& s, const TempRepo&) { return s.merge_into_head("main"); },
         GitCoreError::InvalidOperation{"cannot merge or rebase the current commit onto itself"}},
        {"rebasing onto HEAD", [](Repository& s, const TempRepo&) { return s.rebase_onto("HEAD"); },
         GitCoreError::InvalidOperation{"cannot merge or rebase the current commit onto itself"}},
        {"an option-like revision",
         [](Repository& s, const TempRepo&) { return s.rebase_onto("--root"); },
         GitCoreError::InvalidRefs{
             "revision cannot be empty, option-like, or contain surrounding whitespace"}},
        {"an unknown revision",
         [](Repository& s, const TempRepo&) { return s.merge_into_head("nowhere"); },
         GitCoreError::InvalidRefs{"invalid revision nowhere"}},
        {"mainline parent zero",
         [](Repository& s, const TempRepo& repo) {
             return s.cherry_pick({repo.rev_parse("topic"), 0});
         },
         GitCoreError::InvalidHistory{"mainline parent must be greater than zero"}},
        {"an abbreviated commit id",
         [](Repository& s, const TempRepo& repo) {
             // Git would accept a 12-character prefix of an id, but the session insists on the
             // full form.
             return s.revert({repo.rev_parse("topic").substr(0, 12), std::nullopt});
         },
         GitCoreError::InvalidHistory{"commit object ID is malformed"}},
        {"a reset after HEAD moved",
         [](Repository& s, const TempRepo& repo) {
             // The third argument is the commit the caller believes HEAD is at. Here it is m1
             // while HEAD is at the merge above it, so the reset is refused although the branch
             // name is right.
             return s.reset(repo.rev_parse("topic"), ResetMode::hard, repo.rev_parse("main~1"),
                            "main");
         },
         GitCoreError::InvalidOperation{"HEAD moved since it was shown; refresh and try again"}},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        build_history(repo);
        // Uncommitted work makes a wrongly executed hard reset visible, because the edit would
        // vanish from the second snapshot.
        repo.write("f.txt", "work in progress\n");
        const std::string before = snapshot(repo);
        const auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        const Result<void> done = row.act(*session, repo);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), row.expected);
        EXPECT_EQ(snapshot(repo), before);
    }
}

TEST(Rewriting, ResetRefusesAnotherBranchThanTheOneShown) {
    TempRepo repo;
    build_history(repo);
    const std::string main_tip = repo.rev_parse("main");
    // Opened before the branch switch below, so the session has to look at HEAD when reset is
    // called rather than rely on what it saw at opening.
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // The user saw main; another program switched to a new branch at the same commit.
    repo.git({"switch", "--quiet", "-c", "twin"});
    repo.write("f.txt", "work in progress\n");
    const std::string before = snapshot(repo);
    // The expected commit still matches, since twin starts at main's tip. The branch name is the
    // sole difference, so this fails if only commit ids are compared.
    const Result<void> refused =
        session->reset(repo.rev_parse("topic"), ResetMode::hard, main_tip, "main");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), GitCoreError::InvalidOperation{
                                   "HEAD moved since it was shown; refresh and try again"});
    EXPECT_EQ(snapshot(repo), before);
    EXPECT_EQ(repo.rev_parse("twin"), main_tip);

    // Detached at the same commit is another HEAD too; the status names it "(detached)".
    repo.git({"switch", "--quiet", "--detach"});
    ASSERT_FALSE(session->reset(repo.rev_parse("topic"), ResetMode::soft, main_tip, "twin"));
    EXPECT_EQ(repo.head(), main_tip);
    ASSERT_TRUE(session->reset(repo.rev_parse("topic"), ResetMode::soft, main_tip, "(detached)"));
    EXPECT_EQ(repo.head(), repo.rev_parse("topic"));
    // With HEAD detached, the accepted reset moves HEAD itself and leaves the branch where it was.
    EXPECT_EQ(repo.rev_parse("twin"), main_tip);
}

// Git clears a line with a terminal's escape sequence wherever TERM names a terminal that has
// one, even when it writes to a pipe. The session's git writes to pipes that views show, so the
// rebase's output holds no escape, whatever terminal the program was started from.
TEST(Rewriting, ARebaseWritesNoTerminalEscapeWhateverTerminalTheProgramHas) {
    const ScopedVariable term("TERM", "xterm-256color");
    TempRepo repo;
    build_history(repo);
    repo.checkout("clean");
    const std::string clean = repo.head();
    // Plain git started with that terminal writes it.
    const test::ProcessResult plain = repo.git_result({"rebase", "main"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    // Proves that this terminal setting really provokes the escape in plain git. Without this
    // control the final check could pass on a git that never writes one.
    ASSERT_NE(plain.err.find("\x1b[K"), std::string::npos) << plain.err;
    // Puts the branch back on its old commit, so the session has the same rebase to do; otherwise
    // clean would already sit on top of main.
    repo.git({"reset", "--quiet", "--hard", clean});

    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->rebase_onto("main"));
    EXPECT_EQ(repo.rev_parse("clean^"), repo.rev_parse("main"));
    const auto log = session->command_log();
    const auto rebase = std::ranges::find_if(log, [](const auto& entry) {
        return entry.display_command.find(" rebase --end-of-options main") != std::string::npos;
    });
    ASSERT_NE(rebase, log.end());
    // Shows that the rebase's messages were captured at all, so the check for a missing escape
    // does not pass merely because the text is empty.
    EXPECT_NE(rebase->stderr_text.find("Successfully rebased"), std::string::npos)
        << rebase->stderr_text;
    EXPECT_EQ(rebase->stderr_text.find('\x1b'), std::string::npos) << rebase->stderr_text;
}

TEST(Rewriting, UnbornHeadRefusesIntegration) {
    TempRepo repo;
    // The commit exists to give "other" something to point at. The orphan switch then leaves HEAD
    // on a branch without commits, so the revision is valid and HEAD alone is the reason for
    // refusal.
    repo.git({"commit", "--allow-empty", "--quiet", "-m", "elsewhere"});
    repo.git({"branch", "other"});
    repo.git({"switch", "--quiet", "--orphan", "empty"});
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    for (const auto& done : {session->merge_into_head("other"), session->rebase_onto("other")}) {
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), GitCoreError::InvalidOperation{
                                    "cannot merge or rebase without a commit on HEAD"});
    }
    EXPECT_FALSE(repo.git_result({"rev-parse", "--verify", "--quiet", "HEAD"}).exit_code == 0);
}

TEST(Rewriting, OperationInProgressRefusesANewOne) {
    TempRepo repo;
    build_history(repo);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // Succeeds although it stops on f.txt, and leaves the merge open for the attempts below.
    ASSERT_TRUE(session->merge_into_head("topic"));
    const std::string stopped = snapshot(repo);
    // The same pick applies cleanly in the table above, so the refusal here comes from the open
    // merge and not from the commit.
    const auto picked = session->cherry_pick({repo.rev_parse("topic~2"), std::nullopt});
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error(), GitCoreError::InvalidOperation{
                                  "finish or abort the current operation before starting another"});
    const auto rebased = session->rebase_onto("clean");
    ASSERT_FALSE(rebased);
    EXPECT_EQ(rebased.error(), GitCoreError::InvalidOperation{
                                   "finish the current operation before starting a rebase"});
    EXPECT_EQ(snapshot(repo), stopped);
    // A hard reset is the way out of a merge and is not refused.
    ASSERT_TRUE(session->reset(repo.head(), ResetMode::hard, repo.head(), "main"));
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    EXPECT_FALSE(std::filesystem::exists(repo / ".git" / "MERGE_HEAD"));
}

TEST(Rewriting, EmptyPickFailsWithGitsMessage) {
    TempRepo repo;
    build_history(repo);
    const std::string picked = repo.rev_parse("clean");
    // Brings k.txt to main beforehand, so picking the same commit again has no change left to
    // record and git exits with an error.
    repo.git({"cherry-pick", picked});
    const std::string before = repo.head();
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto done = session->cherry_pick({picked, std::nullopt});
    ASSERT_FALSE(done);
    // get_if gives a null pointer when the error is of another kind, so it must be checked before
    // the message is read.
    const auto* failed = done.error().get_if<GitCoreError::CommandFailed>();
    ASSERT_NE(failed, nullptr) << done.error();
    EXPECT_NE(failed->message.find("empty"), std::string::npos) << failed->message;
    EXPECT_EQ(repo.head(), before);
}

TEST(Rewriting, MergeCommitWithoutMainlineIsGitsRefusal) {
    TempRepo repo;
    build_history(repo);
    repo.checkout("topic");
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto done = session->cherry_pick({repo.rev_parse("main"), std::nullopt});
    ASSERT_FALSE(done);
    // The error comes from the git command having failed, unlike a mainline of zero, which the
    // session rejects itself. Only the kind is checked, leaving git's wording free.
    EXPECT_TRUE(done.error().is<GitCoreError::CommandFailed>()) << done.error();
}

}  // namespace
}  // namespace corvane::core::repository
