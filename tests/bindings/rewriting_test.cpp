/*
 * Exercises the session calls that rewrite history or stop halfway through it, against a real
 * temporary repository, and checks the results with plain git. The fixture builds two branches
 * that conflict in c.txt, so a cherry-pick, merge or rebase between them stops and leaves an
 * operation to continue, skip or abort. Several calls also take what the caller last saw, such as
 * the operation kind, the current HEAD or a file hash, and the tests show that a mismatch is
 * refused with the repository unchanged. The last test goes below the session class and hands
 * badly encoded arguments straight to the exported functions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "bindings/binding_values.h"
#include "bindings/codec.h"
#include "failure_of.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

// main and topic change c.txt differently after a common base.
class Rewriting : public ::testing::Test {
  protected:
    // The order fixes where the tests begin. Both changes are made on top of the base commit, and
    // main is checked out last, so HEAD is m_main with a clean working tree when the session
    // opens.
    Rewriting() {
        m_repo.commit_file("c.txt", "base\n", "base");
        m_base = m_repo.head();
        m_repo.create_branch("topic");
        m_repo.checkout("topic");
        m_topic = m_repo.commit_file("c.txt", "topic\n", "topic change");
        m_repo.checkout("main");
        m_main = m_repo.commit_file("c.txt", "main\n", "main change");
        m_session = RepositorySession::open(m_repo.path().string(), std::nullopt);
    }
    // The filter U keeps just the unmerged paths, one to a line. A conflict in c.txt therefore
    // reads "c.txt\n", and no conflict reads as an empty string.
    std::string unmerged() { return m_repo.git({"diff", "--name-only", "--diff-filter=U"}); }
    std::string subject() { return m_repo.git({"log", "-1", "--format=%s"}); }
    // The name is resolved as a revision, so this works for MERGE_HEAD and CHERRY_PICK_HEAD, which
    // git keeps while such an operation is stopped. A missing name is an expected answer here,
    // which is why the exit code is read through git_result.
    bool git_path_exists(const std::string& name) {
        return m_repo.git_result({"rev-parse", "--verify", "--quiet", name}).exit_code == 0;
    }

    // Members are destroyed in reverse order, so the session declared last lets go before the
    // repository it was opened on is destroyed.
    test::TempRepo m_repo;
    std::string m_base;
    std::string m_topic;
    std::string m_main;
    std::shared_ptr<RepositorySession> m_session;
};

TEST_F(Rewriting, CherryPickStopsOnItsConflictAndContinuesOnceResolved) {
    // A conflict is not reported as an error: the call returns normally and the stop shows in the
    // repository, through CHERRY_PICK_HEAD and the unmerged path.
    m_session->cherryPick(HistoryCommitOperationOptions{.oid = m_topic, .mainlineParent = {}});
    EXPECT_TRUE(git_path_exists("CHERRY_PICK_HEAD"));
    EXPECT_EQ(unmerged(), "c.txt\n");
    // The kind says which operation the caller believes is running. Naming a rebase while a
    // cherry-pick is stopped is taken as a stale view and refused before the conflicts come into
    // question.
    GitError changed = failure_of([&] { m_session->continueOperation(OperationKind::rebase); });
    EXPECT_EQ(changed.code, GitErrorCode::invalidOperation);
    EXPECT_EQ(changed.message, "the in-progress operation changed; refresh and try again");
    GitError unresolved =
        failure_of([&] { m_session->continueOperation(OperationKind::cherryPick); });
    EXPECT_EQ(unresolved.message, "resolve all conflicts before continuing");
    // The hash comes from a conflict document read just before, which ties the resolution to the
    // file content it describes. In a cherry-pick "theirs" is the picked commit, so c.txt ends up
    // as "topic\n".
    m_session->resolveConflict(
        OperationKind::cherryPick, bytes("c.txt"), ConflictResolution::theirs,
        m_session->conflictDocument(OperationKind::cherryPick, bytes("c.txt")).workingFileHash);
    // An empty result means that no operation is left over. The picked change becomes a new commit
    // with the old subject, and its parent is m_main.
    EXPECT_EQ(m_session->continueOperation(OperationKind::cherryPick), std::nullopt);
    EXPECT_FALSE(git_path_exists("CHERRY_PICK_HEAD"));
    EXPECT_EQ(subject(), "topic change\n");
    EXPECT_EQ(m_repo.git({"rev-parse", "HEAD~1"}), m_main + "\n");
    EXPECT_EQ(m_repo.git({"show", "HEAD:c.txt"}), "topic\n");
}

TEST_F(Rewriting, RevertUndoesACommitAndRefusesMainlineZero) {
    // The reverted commit is HEAD itself, so the inverse change applies without a conflict: c.txt
    // goes from "main\n" back to "base\n" and a new commit lands on top of m_main.
    m_session->revert(HistoryCommitOperationOptions{.oid = m_main, .mainlineParent = {}});
    EXPECT_EQ(m_repo.git({"rev-parse", "HEAD~1"}), m_main + "\n");
    EXPECT_EQ(m_repo.read("c.txt"), "base\n");
    EXPECT_EQ(subject(), "Revert \"main change\"\n");
    const std::string head = m_repo.head();
    GitError zero = failure_of([&] {
        // An empty optional means no mainline was chosen, while 0u is a chosen value. Git counts
        // parents from 1, so zero is refused, and HEAD stays on the revert commit made above.
        m_session->revert(HistoryCommitOperationOptions{.oid = m_main, .mainlineParent = 0u});
    });
    EXPECT_EQ(zero.message, "mainline parent must be greater than zero");
    EXPECT_EQ(m_repo.head(), head);
}

TEST_F(Rewriting, ResetMovesHeadOnlyFromTheHeadTheUserSaw) {
    // The uncommitted edit is the witness for both resets below: a hard reset that went ahead
    // would overwrite it.
    m_repo.write("c.txt", "edited\n");
    // The third argument is the HEAD the caller expects. It is given as m_topic while HEAD is
    // m_main, so the reset stops before it touches the branch or the edited file.
    GitError moved =
        failure_of([&] { m_session->reset(m_base, ResetMode::hard, m_topic, "main"); });
    EXPECT_EQ(moved.code, GitErrorCode::invalidOperation);
    EXPECT_EQ(m_repo.head(), m_main);
    EXPECT_EQ(m_repo.read("c.txt"), "edited\n");
    // With the right expected HEAD the reset goes ahead. Mixed mode moves the branch and the index
    // to m_base but leaves the file alone, so nothing is staged and c.txt still reads "edited\n".
    m_session->reset(m_base, ResetMode::mixed, m_main, "main");
    EXPECT_EQ(m_repo.head(), m_base);
    EXPECT_EQ(m_repo.read("c.txt"), "edited\n");
    EXPECT_EQ(m_repo.git({"diff", "--cached", "--name-only"}), "");
}

TEST_F(Rewriting, AMergeThatConflictsIsAbortedBackToTheHeadBeforeIt) {
    m_session->mergeIntoHead(bytes("topic"));
    EXPECT_TRUE(git_path_exists("MERGE_HEAD"));
    EXPECT_EQ(unmerged(), "c.txt\n");
    // A merge is a single step with nothing to skip to, so the call is refused and the merge stays
    // open for the abort that follows.
    GitError skip = failure_of([&] { m_session->skipOperation(OperationKind::merge); });
    EXPECT_EQ(skip.code, GitErrorCode::invalidOperation);
    EXPECT_TRUE(git_path_exists("MERGE_HEAD"));
    EXPECT_EQ(m_session->abortOperation(OperationKind::merge), std::nullopt);
    EXPECT_FALSE(git_path_exists("MERGE_HEAD"));
    EXPECT_EQ(m_repo.head(), m_main);
    // HEAD alone would prove little, because a conflicting merge makes no commit. The empty status
    // shows that the index and the working file were restored too.
    EXPECT_EQ(m_repo.git({"status", "--porcelain"}), "");
    // A second abort finds nothing to end and is an error, not a silent success.
    GitError none = failure_of([&] { m_session->abortOperation(OperationKind::merge); });
    EXPECT_EQ(none.message, "there is no in-progress operation");
}

TEST_F(Rewriting, ARebaseThatConflictsIsSkippedOrAborted) {
    // A rebase rewrites the branch that is checked out, so topic has to be current for its commit
    // to be replayed onto main.
    m_repo.checkout("topic");
    m_session->rebaseOnto(bytes("main"));
    EXPECT_EQ(unmerged(), "c.txt\n");
    EXPECT_EQ(m_session->abortOperation(OperationKind::rebase), std::nullopt);
    EXPECT_EQ(m_repo.head(), m_topic);
    // HEAD is detached while a rebase is stopped. The symbolic-ref check shows that the abort put
    // HEAD back on the branch and not just on the same commit.
    EXPECT_EQ(m_repo.git({"symbolic-ref", "--short", "HEAD"}), "topic\n");
    // The abort restored the starting point, so the same rebase can be run into the same conflict
    // again, this time to be skipped.
    m_session->rebaseOnto(bytes("main"));
    EXPECT_EQ(m_session->skipOperation(OperationKind::rebase), std::nullopt);
    // Topic holds one commit beyond the base. Once that is skipped nothing remains to replay, so
    // topic ends exactly at m_main.
    EXPECT_EQ(m_repo.head(), m_main);
    EXPECT_EQ(m_repo.git({"symbolic-ref", "--short", "HEAD"}), "topic\n");
}

TEST_F(Rewriting, UndoAndRedoFollowTheBranchReflog) {
    const std::string second = m_repo.commit_file("d.txt", "d\n", "second on main");
    // The first argument is the HEAD the caller expects and the second is the target. HEAD is
    // already at second, so a caller that still expects m_main is refused and nothing moves.
    GitError stale = failure_of([&] { m_session->undoHead(m_main, m_main); });
    EXPECT_EQ(stale.message, "HEAD or the working tree changed; refresh the reflog and try again");
    EXPECT_EQ(m_repo.head(), second);
    // With the matching HEAD the branch steps back to m_main. The returned state names second as
    // the commit to redo to, and its front entry is the move just made.
    ReflogState undone = m_session->undoHead(second, m_main);
    EXPECT_EQ(m_repo.head(), m_main);
    EXPECT_TRUE(undone.canRedo);
    EXPECT_EQ(undone.redoOid, second);
    ASSERT_FALSE(undone.entries.empty());
    EXPECT_EQ(undone.entries.front().oid, m_main);
    // The redo mirrors the undo: it expects m_main and returns to second. Nothing is left to redo
    // after that, and d.txt is back in the working tree.
    ReflogState redone = m_session->redoHead(m_main, second);
    EXPECT_EQ(m_repo.head(), second);
    EXPECT_FALSE(redone.canRedo);
    EXPECT_EQ(m_repo.read("d.txt"), "d\n");
}

TEST_F(Rewriting, InteractiveRebaseRewordsAndRefusesDuringAnotherOperation) {
    // The tree is noted first because a reword must replace the commit while keeping its content.
    // The commit id changes, but the tree id may not.
    const std::string tree = m_repo.git({"rev-parse", "HEAD^{tree}"});
    // The base itself is not part of the plan; the items are the commits after it. Here that is
    // m_main alone, reworded to "renamed".
    const InteractiveRebaseOptions plan{
        .baseOid = m_base,
        .items = {InteractiveRebaseItem{
            .oid = m_main, .action = InteractiveRebaseAction::reword, .message = "renamed"}}};
    EXPECT_EQ(m_session->startInteractiveRebase(plan), std::nullopt);
    EXPECT_EQ(subject(), "renamed\n");
    EXPECT_EQ(m_repo.git({"rev-parse", "HEAD~1"}), m_base + "\n");
    EXPECT_EQ(m_repo.git({"rev-parse", "HEAD^{tree}"}), tree);
    // The reworded commit still changes c.txt differently from topic, so this merge stops on a
    // conflict and provides the operation that blocks the next rebase.
    m_session->mergeIntoHead(bytes("topic"));
    const std::string head = m_repo.head();
    // The plan is stale as well, since m_main is no longer HEAD, yet the error speaks of the open
    // merge. HEAD and MERGE_HEAD must both survive the refusal.
    GitError busy = failure_of([&] { m_session->startInteractiveRebase(plan); });
    EXPECT_EQ(busy.message, "finish the current operation before starting an interactive rebase");
    EXPECT_EQ(m_repo.head(), head);
    EXPECT_TRUE(git_path_exists("MERGE_HEAD"));
}

// Each call is given one argument the core cannot read; the call is refused before the core
// runs, naming that argument, and the repository is left as it was.
TEST_F(Rewriting, ArgumentsThatCannotBeLiftedAreNamed) {
    // Passes the bytes on as given, so a row can encode values that the typed converters would not
    // produce. The two helpers after it supply the well-formed arguments.
    auto buffer = [](const std::vector<std::uint8_t>& bytes) {
        return coreBufferFromBytes(bytes.data(), bytes.size());
    };
    auto text = [](const std::string& value) { return coreBufferFromText(value); };
    auto kind = [](OperationKind value) { return FfiConverterTypeOperationKind::lower(value); };
    // The name labels a failure in the trace, the call receives a handle and a status to fill in,
    // and the message is compared in full, including the argument name on its first line.
    struct Row {
        const char* name;
        std::function<void(std::uint64_t, CoreCallStatus*)> call;
        std::string message;
    };
    // An enum travels as a four-byte index, high byte first, so these bytes read as 7. Zero is
    // refused too, so a zeroed buffer is not taken for a first value.
    const std::vector<std::uint8_t> enum_seven{0, 0, 0, 7};
    const std::vector<std::uint8_t> enum_zero{0, 0, 0, 0};
    // Message "m", amend, sign-off and skip-hooks, the last flag byte 2.
    const std::vector<std::uint8_t> commit_options{0, 0, 0, 1, 'm', 0, 0, 2};
    // Executable "/x", no arguments, path "a", line with presence byte 2.
    const std::vector<std::uint8_t> tool_options{0, 0, 0, 2, '/', 'x', 0,   0,
                                                 0, 0, 0, 0, 0,   1,   'a', 2};
    // Oid "a", mainline parent with presence byte 3.
    const std::vector<std::uint8_t> commit_operation{0, 0, 0, 1, 'a', 3};
    // Base "a", one item "b" whose action index is given.
    auto rebase_options = [](std::uint8_t action) {
        // Reads as length 1 and "a", an item count of 1, length 1 and "b", the four-byte action,
        // and a final 0 for an absent message. Since the rest is well formed, the action is what
        // fails.
        return std::vector<std::uint8_t>{0, 0, 0, 1,   'a', 0, 0, 0,      1, 0,
                                         0, 0, 1, 'b', 0,   0, 0, action, 0};
    };
    const std::vector<Row> rows{
        {"CommitOptions",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_commit_with_options_progress(
                 self, 1, buffer(commit_options), status);
         },
         "Failed to convert arg 'options':\nunexpected byte for Boolean"},
        {"ConflictDocumentKind",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_conflict_document(
                 self, buffer(enum_seven), FfiConverterData::lower(bytes("c.txt")), status);
         },
         "Failed to convert arg 'expected_kind':\nInvalid OperationKind enum value: 7"},
        {"ConflictDocumentPath",
         [&](std::uint64_t self, CoreCallStatus* status) {
             // A path starts with a four-byte length. Two bytes cannot hold it, which gives the "2
             // < 4" in the message.
             corvane_ffi_fn_method_repositorysession_conflict_document(
                 self, kind(OperationKind::merge), buffer({0, 0}), status);
         },
         "Failed to convert arg 'path':\nnot enough bytes remaining in buffer (2 < 4)"},
        {"Resolution",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_resolve_conflict(
                 self, kind(OperationKind::merge), FfiConverterData::lower(bytes("c.txt")),
                 buffer({0, 0, 0, 5}), buffer({0}), status);
         },
         "Failed to convert arg 'resolution':\nInvalid ConflictResolution enum value: 5"},
        {"SaveConflictKind",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_save_conflict_result(
                 self, buffer(enum_zero), FfiConverterData::lower(bytes("c.txt")), text("a"),
                 text("b"), status);
         },
         "Failed to convert arg 'expected_kind':\nInvalid OperationKind enum value: 0"},
        {"ExternalToolOptions",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_launch_external_tool(
                 self, buffer(tool_options), status);
         },
         "Failed to convert arg 'options':\nunexpected tag byte for Option"},
        {"CherryPickOptions",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_cherry_pick(self, buffer(commit_operation),
                                                                 status);
         },
         "Failed to convert arg 'options':\nunexpected tag byte for Option"},
        {"RevertOptions",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_revert(self, buffer(commit_operation), status);
         },
         "Failed to convert arg 'options':\nunexpected tag byte for Option"},
        {"ResetMode",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_reset(self, text(m_base), buffer({0, 0, 0, 4}),
                                                           text(m_main), text("main"), status);
         },
         "Failed to convert arg 'mode':\nInvalid ResetMode enum value: 4"},
        {"RebaseActionZero",
         [&](std::uint64_t self, CoreCallStatus* status) {
             // This row and the next try an action index below the accepted ones and one above
             // them.
             corvane_ffi_fn_method_repositorysession_start_interactive_rebase(
                 self, buffer(rebase_options(0)), status);
         },
         "Failed to convert arg 'options':\nInvalid InteractiveRebaseAction enum value: 0"},
        {"RebaseActionSix",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_start_interactive_rebase(
                 self, buffer(rebase_options(6)), status);
         },
         "Failed to convert arg 'options':\nInvalid InteractiveRebaseAction enum value: 6"},
        {"ContinueKind",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_continue_operation(self, buffer(enum_zero),
                                                                        status);
         },
         "Failed to convert arg 'expected_kind':\nInvalid OperationKind enum value: 0"},
        {"SkipKind",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_skip_operation(self, buffer(enum_seven),
                                                                    status);
         },
         "Failed to convert arg 'expected_kind':\nInvalid OperationKind enum value: 7"},
        {"AbortKind",
         [&](std::uint64_t self, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_abort_operation(self, buffer(enum_zero),
                                                                     status);
         },
         "Failed to convert arg 'expected_kind':\nInvalid OperationKind enum value: 0"},
    };
    // The merge gives a wrongly accepted call something to damage: an abort or continue that got
    // through would change MERGE_HEAD or the status. The snapshot is taken after the merge has
    // stopped, so it already includes the conflict.
    m_session->mergeIntoHead(bytes("topic"));
    const std::string status_before = m_repo.git({"status", "--porcelain=v2"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CoreCallStatus status{0, CoreBuffer{0, 0, nullptr}};
        // Each row passes its own clone of the handle and not the one m_session holds.
        row.call(m_session->cloneHandle(), &status);
        // The error buffer is read as a message once the code is known to be 2; with any other
        // code the test ends here.
        ASSERT_EQ(status.code, 2);
        // The text is copied by its length before the buffer is released, since the data may not
        // be used after that.
        std::string message(reinterpret_cast<const char*>(status.error_buf.data),
                            static_cast<std::size_t>(status.error_buf.len));
        releaseCoreBuffer(status.error_buf);
        EXPECT_EQ(message, row.message);
    }
    EXPECT_EQ(m_repo.head(), m_main);
    EXPECT_TRUE(git_path_exists("MERGE_HEAD"));
    EXPECT_EQ(m_repo.git({"status", "--porcelain=v2"}), status_before);
}

}  // namespace
}  // namespace corvane::bindings
