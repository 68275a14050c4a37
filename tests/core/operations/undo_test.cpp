/*
 * Builds real repositories with git, moves branches back and forth through a session's undo_head
 * and redo_head, and checks the outcome against git's own refs and files. Both calls take a pair
 * of commit ids, the position the caller believes is current and the one to go to, and refuse with
 * InvalidHistory when the pair or the repository does not fit. A successful undo makes its
 * starting point available to redo, until HEAD moves again. reflog_state reports what is possible,
 * and the tests feed its ids back into the moves. The refusal tests also compare HEAD or the refs
 * before and after, since a refused move must change nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/session_support.h"
#include "repository/repository.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

using test::open_session;
using test::TempRepo;

// The refusal for a pair that does not match the repository. The branch switch test uses it as the
// answer that must not come back, because there the pair does match HEAD's reflog.
const GitCoreError changed{GitCoreError::InvalidHistory{
    "HEAD or the working tree changed; refresh the reflog and try again", true}};

// Compared in full, so this text has to change together with the message undo_head gives. Redo has
// its own wording, spelled out in RedoRefusalSaysWhy.
const char* const untracked_refusal =
    "undo is not available while the working tree has untracked files, which moving the branch "
    "could overwrite; move them away or remove them and try again";

// True when either reference is left, so expecting false demands that both are gone. A missing
// reference is an ordinary answer here: rev-parse reports it by a non-zero exit code, which
// git_result lets the caller read.
bool redo_refs_exist(const TempRepo& repo) {
    return repo.git_result({"rev-parse", "--verify", "--quiet", "refs/corvane/redo-target"})
                   .exit_code == 0 ||
           repo.git_result({"rev-parse", "--verify", "--quiet", "refs/corvane/redo-base"})
                   .exit_code == 0;
}

// The reflog starts out, newest first, as first (the reset), amended, second, first. Each step
// names the two newest positions, and the moves append entries of their own, so the expected pairs
// follow from the moves already made.
TEST(Undo, UndoAndRedoFollowCommitsAmendsAndResets) {
    TempRepo repo;
    const std::string first = repo.commit_file("f.txt", "1\n", "first");
    const std::string second = repo.commit_file("f.txt", "2\n", "second");
    repo.git({"commit", "--amend", "--quiet", "-m", "second amended"});
    const std::string amended = repo.head();
    repo.git({"reset", "--quiet", "--hard", first});
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);

    // An ASSERT in here returns from the lambda only, so after a failed step the test still goes
    // on to the next one. That is also why the lambda must return void.
    const auto undo = [&](const std::string& from, const std::string& to) {
        auto state = session->reflog_state(100);
        ASSERT_TRUE(state) << state.error();
        ASSERT_TRUE(state->can_undo);
        EXPECT_EQ(state->entries[0].oid, from);
        EXPECT_EQ(state->entries[1].oid, to);
        auto undone = session->undo_head(from, to);
        ASSERT_TRUE(undone) << undone.error();
        EXPECT_EQ(repo.head(), to);
        // The position just left becomes the redo target, so redo takes the same pair with its
        // ends swapped.
        EXPECT_TRUE(undone->can_redo);
        EXPECT_EQ(undone->redo_oid, from);
    };
    // Undo of the reset, redo of it, and two undos that return to where the first started.
    undo(first, amended);
    // The file is checked as well as HEAD: undoing a hard reset has to bring the working tree back
    // too, not just the branch.
    EXPECT_EQ(repo.read("f.txt"), "2\n");
    auto redone = session->redo_head(amended, first);
    ASSERT_TRUE(redone) << redone.error();
    EXPECT_EQ(repo.head(), first);
    EXPECT_FALSE(redone->can_redo);
    EXPECT_FALSE(redone->redo_oid);
    // Redo uses up its references. Were they to stay, the state could offer the same redo a second
    // time.
    EXPECT_FALSE(redo_refs_exist(repo));
    undo(first, amended);
    // The undo before this one added a reflog entry, so the position before amended is now first.
    // This call therefore undoes that undo and does not go further back to second.
    undo(amended, first);
    EXPECT_EQ(repo.read("f.txt"), "1\n");
    // HEAD must still be attached to main after all the moves; a detached HEAD could pass the
    // checks on commits and files.
    EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
}

// The amended commit's parent is first, yet undo has to land on second, which only the reflog
// still remembers. Both versions hold the same file, so the id and the subject line tell them
// apart.
TEST(Undo, UndoOfAnAmendReturnsToTheCommitBeforeIt) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "first");
    const std::string second = repo.commit_file("f.txt", "2\n", "second");
    repo.git({"commit", "--amend", "--quiet", "-m", "second amended"});
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto undone = session->undo_head(repo.head(), second);
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), second + "\n");
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "second\n");
}

// Redo is tied to the position the undo left behind. The third commit moves HEAD away from it, and
// redoing then would drop that commit from the branch.
TEST(Undo, NewCommitAfterUndoEndsRedoButKeepsItsTarget) {
    TempRepo repo;
    const std::string first = repo.commit_file("f.txt", "1\n", "first");
    const std::string second = repo.commit_file("f.txt", "2\n", "second");
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->undo_head(second, first));
    // Made by git while the session is already open, so the state below has to reflect a change
    // the session did not make itself.
    repo.commit_file("g.txt", "g\n", "third");
    const auto state = session->reflog_state(100);
    ASSERT_TRUE(state) << state.error();
    EXPECT_FALSE(state->can_redo);
    // The target is still named although can_redo is false, so a caller must go by can_redo and
    // not by the presence of redo_oid.
    EXPECT_EQ(state->redo_oid, second);
    // The pair starts from where HEAD really is, so the refusal comes from the move after the undo
    // and not from an outdated position.
    const auto redone = session->redo_head(repo.head(), second);
    ASSERT_FALSE(redone);
    EXPECT_EQ(redone.error(), (GitCoreError::InvalidHistory{
                                  "redo is not available: HEAD moved after the undo", true}));
}

// Each row gets a new repository with two commits, disturbs it in one way and expects undo to
// refuse without moving HEAD or leaving redo references.
TEST(Undo, BusyOrChangedRepositoriesRefuse) {
    struct Row {
        const char* name;
        std::function<void(const TempRepo&)> disturb;
        bool upper_case;
        // The refusal's text, where the row decides it.
        const char* refusal;
    };
    const Row rows[] = {
        {"an untracked file in the way", [](const TempRepo& repo) { repo.write("new.txt", "x\n"); },
         false, untracked_refusal},
        {"a modified file", [](const TempRepo& repo) { repo.write("f.txt", "edited\n"); }, false,
         "undo is not available while the working tree has changes; commit or stash them and "
         "try again"},
        // It comes right after a switch, which has its own refusal.
        {"a conflicted merge", [](const TempRepo& repo) { repo.make_conflict("c.txt"); }, false,
         nullptr},
        {"positions given in upper case", [](const TempRepo&) {}, true,
         "HEAD or the working tree changed; refresh the reflog and try again"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        repo.commit_file("f.txt", "1\n", "first");
        repo.commit_file("f.txt", "2\n", "second");
        row.disturb(repo);
        const auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        const auto state = session->reflog_state(100);
        ASSERT_TRUE(state) << state.error();
        // The upper case row is the only one that leaves the repository undisturbed, so its flag
        // doubles as the expected can_undo. There the state allows undo and the spelling of the
        // ids alone brings the refusal.
        EXPECT_EQ(state->can_undo, row.upper_case);
        std::string current = state->entries[0].oid;
        std::string targetOid = state->entries[1].oid;
        // The ids still name the same commits in hex, but positions have to be given as the state
        // spells them.
        if (row.upper_case) {
            std::transform(current.begin(), current.end(), current.begin(), ::toupper);
            std::transform(targetOid.begin(), targetOid.end(), targetOid.begin(), ::toupper);
        }
        // Read after disturb, so whatever a row itself did to HEAD is not taken for the work of
        // undo.
        const std::string before = repo.head();
        const auto undone = session->undo_head(current, targetOid);
        ASSERT_FALSE(undone);
        EXPECT_TRUE(undone.error().is<GitCoreError::InvalidHistory>()) << undone.error();
        // A null text skips only the comparison of the wording; the kind of error has been checked
        // for every row by now.
        if (row.refusal != nullptr) {
            EXPECT_EQ(undone.error(),
                      GitCoreError(GitCoreError::InvalidHistory{row.refusal, true}));
        }
        EXPECT_EQ(repo.head(), before);
        EXPECT_FALSE(redo_refs_exist(repo));
    }
}

TEST(Undo, RedoRefusalSaysWhy) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "first");
    repo.commit_file("f.txt", "2\n", "second");
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto undone = session->undo_head(repo.head(), repo.rev_parse("HEAD~1"));
    ASSERT_TRUE(undone) << undone.error();
    ASSERT_TRUE(undone->can_redo);
    // No commit contains new.txt, so the refusal does not depend on a real clash with the redo
    // target.
    repo.write("new.txt", "x\n");
    const auto redone = session->redo_head(*undone->current_oid, *undone->redo_oid);
    ASSERT_FALSE(redone);
    EXPECT_EQ(redone.error(),
              GitCoreError(GitCoreError::InvalidHistory{
                  "redo is not available while the working tree has untracked files, which "
                  "moving the branch could overwrite; move them away or remove them and try "
                  "again",
                  true}));
    repo.remove("new.txt");
    // The same pair works once the file is gone: a refused redo keeps what it needs for another
    // try.
    const auto later = session->redo_head(*undone->current_oid, *undone->redo_oid);
    ASSERT_TRUE(later) << later.error();
}

// Going by HEAD's reflog alone, undo would step from topic's commit to main's and so move topic
// onto a commit it never had. Both ids in the call match that reflog, which makes this the case
// where they are not enough.
TEST(Undo, RightAfterABranchSwitchNoBranchMoves) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "first");
    repo.create_branch("topic");
    const std::string main_tip = repo.commit_file("f.txt", "2\n", "second");
    repo.checkout("topic");
    const std::string topic_tip = repo.head();
    // Lists every reference and not just branches, so the comparison below would also notice redo
    // references left by the refused undo.
    const std::string refs_before = repo.git({"for-each-ref"});
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto state = session->reflog_state(100);
    ASSERT_TRUE(state) << state.error();
    EXPECT_FALSE(state->can_undo);
    // HEAD's own previous position is the other branch's commit.
    ASSERT_EQ(state->entries[1].oid, main_tip);
    const auto undone = session->undo_head(topic_tip, main_tip);
    ASSERT_FALSE(undone);
    EXPECT_TRUE(undone.error().is<GitCoreError::InvalidHistory>());
    EXPECT_NE(undone.error(), changed);
    EXPECT_EQ(repo.git({"for-each-ref"}), refs_before);
    EXPECT_EQ(repo.head(), topic_tip);

    // Once the branch moves on, undo follows the branch's own reflog again.
    const std::string next = repo.commit_file("g.txt", "g\n", "on topic");
    // The commit on topic is now HEAD's last event and moved topic itself from topic_tip to next,
    // so there is a step to take back. main must stay at its own tip.
    const auto moved = session->undo_head(next, topic_tip);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(repo.rev_parse("topic"), topic_tip);
    EXPECT_EQ(repo.rev_parse("main"), main_tip);
}

// A stash moves HEAD's reflog but not the branch's: an undo by the branch's reflog would pass
// over it and drop the amend before it. Undo is refused, says why, and moves nothing.
TEST(Undo, RightAfterAStashNothingMoves) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "first");
    repo.commit_file("f.txt", "2\n", "second");
    repo.git({"commit", "--quiet", "--amend", "-m", "second amended"});
    const std::string amended = repo.head();
    repo.write("f.txt", "stashed\n");
    repo.git({"stash", "push", "--quiet"});
    // Taken after the stash, so the stash's own reference is part of what must not change.
    const std::string refs_before = repo.git({"for-each-ref"});
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto state = session->reflog_state(100);
    ASSERT_TRUE(state) << state.error();
    EXPECT_FALSE(state->can_undo);
    EXPECT_EQ(state->undo_refusal, UndoRefusal::not_a_branch_move);
    // The state names a pair even though can_undo is false. Passing exactly that pair shows that
    // undo_head itself refuses, whatever the caller made of can_undo.
    ASSERT_TRUE(state->current_oid && state->undo_target_oid);
    const auto undone = session->undo_head(*state->current_oid, *state->undo_target_oid);
    ASSERT_FALSE(undone);
    EXPECT_EQ(undone.error(),
              GitCoreError(GitCoreError::InvalidHistory{
                  "undo is not available: HEAD's last event did not move this branch, and undo "
                  "never moves a branch past an event it does not undo",
                  true}));
    EXPECT_EQ(repo.git({"for-each-ref"}), refs_before);
    EXPECT_EQ(repo.head(), amended);
    EXPECT_EQ(repo.git({"stash", "list", "--format=%s"}).empty(), false);
}

// In every row HEAD stands at first when redo is asked for, the very commit the undo left it on.
// Comparing commits would let redo through; what has to stop it is that HEAD has switched branches
// since the undo.
TEST(Undo, RedoMovesOnlyTheBranchTheUndoMoved) {
    struct Row {
        const char* name;
        std::function<void(const TempRepo&, const std::string& first)> after_undo;
    };
    const Row rows[] = {
        {"a new branch switched to",
         [](const TempRepo& repo, const std::string&) {
             repo.git({"switch", "-q", "-c", "other"});
         }},
        {"another branch at the redo base, moved there by a reset",
         [](const TempRepo& repo, const std::string& first) {
             // With the reset, the switch is no longer the last thing that happened, so looking
             // for a switch in the newest step alone would miss it.
             repo.git({"switch", "-q", "-c", "other"});
             repo.git({"reset", "-q", "--hard", first});
         }},
        {"away and back to the same branch",
         [](const TempRepo& repo, const std::string&) {
             // Branch and commit are both the same as after the undo, and still the round trip
             // ends redo.
             repo.git({"switch", "-q", "-c", "other"});
             repo.git({"switch", "-q", "main"});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        const std::string first = repo.commit_file("f.txt", "1\n", "first");
        const std::string second = repo.commit_file("f.txt", "2\n", "second");
        const auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->undo_head(second, first));
        row.after_undo(repo, first);
        const std::string refs_before = repo.git({"for-each-ref", "refs/heads"});
        const std::string head_before = repo.git({"symbolic-ref", "HEAD"});
        const auto state = session->reflog_state(100);
        ASSERT_TRUE(state) << state.error();
        EXPECT_FALSE(state->can_redo);
        EXPECT_EQ(state->redo_oid, second);
        // first is the current position and second the recorded target, so nothing in the pair
        // itself is wrong.
        const auto redone = session->redo_head(first, second);
        ASSERT_FALSE(redone);
        EXPECT_TRUE(redone.error().is<GitCoreError::InvalidHistory>()) << redone.error();
        EXPECT_EQ(repo.git({"for-each-ref", "refs/heads"}), refs_before);
        EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), head_before);
        EXPECT_EQ(repo.read("f.txt"), "1\n");
    }
}

// Git takes any bytes into a branch's name: undo goes by the reflog of the branch HEAD is on,
// not of one whose name reads alike once the bytes are decoded.
TEST(Undo, BranchWhoseNameIsNotUtf8IsUndoneByItsOwnReflog) {
    for (const bool look_alike : {false, true}) {
        SCOPED_TRACE(look_alike ? "beside a branch of the decoded name" : "alone");
        TempRepo repo;
        const std::string first = repo.commit_file("f.txt", "1\n", "first");
        if (look_alike) {
            // The lone byte E9 is not valid UTF-8, and a decoder that replaces bad bytes turns it
            // into U+FFFD, giving this name. The branch sits at first and never moves, so its
            // reflog holds no step that undo could take back.
            repo.git({"branch", "caf\uFFFD"});
        }
        repo.git({"switch", "-q", "-c", "caf\xE9"});
        const std::string second = repo.commit_file("f.txt", "2\n", "second");
        const auto session = open_session(repo.path());
        ASSERT_TRUE(session);
        const auto state = session->reflog_state(100);
        ASSERT_TRUE(state) << state.error();
        EXPECT_TRUE(state->can_undo);
        EXPECT_EQ(state->current_oid, second);
        EXPECT_EQ(state->undo_target_oid, first);
        const auto undone = session->undo_head(second, first);
        ASSERT_TRUE(undone) << undone.error();
        // Asked for by the raw bytes, so the answer is about this branch and not its double.
        EXPECT_EQ(repo.rev_parse("refs/heads/caf\xE9"), first);
        EXPECT_TRUE(undone->can_redo);
        const auto redone = session->redo_head(first, second);
        ASSERT_TRUE(redone) << redone.error();
        EXPECT_EQ(repo.rev_parse("refs/heads/caf\xE9"), second);
        if (look_alike) {
            EXPECT_EQ(repo.rev_parse("refs/heads/caf\uFFFD"), first);
        }
    }
}

// A rebase runs through several HEAD positions but moves the branch once, from before_rebase to
// rebased. One undo must take back the whole rebase, so the pair comes from current_oid and
// undo_target_oid and not from the first two entries.
TEST(Undo, StateNamesThePairUndoUsesAfterARebase) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "first");
    repo.create_branch("upstream");
    repo.commit_file("mine.txt", "a\n", "mine a");
    const std::string before_rebase = repo.commit_file("mine.txt", "b\n", "mine b");
    repo.checkout("upstream");
    // Without a commit of its own, upstream would be an ancestor of main and the rebase would have
    // nothing to rewrite.
    repo.commit_file("theirs.txt", "t\n", "theirs");
    repo.checkout("main");
    repo.git({"rebase", "-q", "upstream"});
    const std::string rebased = repo.head();
    ASSERT_NE(rebased, before_rebase);
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    const auto state = session->reflog_state(100);
    ASSERT_TRUE(state) << state.error();
    ASSERT_TRUE(state->can_undo);
    ASSERT_TRUE(state->current_oid);
    ASSERT_TRUE(state->undo_target_oid);
    // HEAD's own previous position is a step inside the rebase, not the branch's.
    EXPECT_NE(state->entries[1].oid, before_rebase);
    const auto undone = session->undo_head(*state->current_oid, *state->undo_target_oid);
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(repo.rev_parse("main"), before_rebase);
    EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
    ASSERT_TRUE(undone->can_redo);
    ASSERT_TRUE(undone->current_oid);
    const auto redone = session->redo_head(*undone->current_oid, *undone->redo_oid);
    ASSERT_TRUE(redone) << redone.error();
    EXPECT_EQ(repo.rev_parse("main"), rebased);
}

TEST(Undo, FailedMoveLeavesNoRedoReferences) {
    TempRepo repo;
    const std::string first = repo.commit_file("f.txt", "1\n", "first");
    const std::string second = repo.commit_file("f.txt", "2\n", "second");
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // Git takes this file's presence as a sign that another process is updating the index. The
    // temporary stream closes at the end of the statement, so the file is in place before the undo
    // starts.
    std::ofstream(repo / ".git" / "index.lock").put('x');
    const auto undone = session->undo_head(second, first);
    ASSERT_FALSE(undone);
    EXPECT_TRUE(undone.error().is<GitCoreError::IndexLocked>()) << undone.error();
    EXPECT_EQ(repo.head(), second);
    // References left here would offer to redo an undo that never took place.
    EXPECT_FALSE(redo_refs_exist(repo));
}

TEST(Undo, ReflogPage) {
    TempRepo repo;
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    // With no commit yet there is no reflog to read, which counts as an empty page and not as an
    // error.
    const auto empty = session->reflog_entries(10, false);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->empty());
    // The values just outside the range at either end; 500 itself is accepted further down.
    for (const std::uint32_t limit : {0u, 501u}) {
        const auto refused = session->reflog_entries(limit, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(),
                  GitCoreError::InvalidHistory{"reflog limit must be between 1 and 500"});
    }
    const std::string first = repo.commit_file("f.txt", "1\n", "first");
    const std::string second = repo.commit_file("f.txt", "2\n", "second");
    ASSERT_TRUE(session->undo_head(second, first));
    const auto head = session->reflog_entries(500, false);
    ASSERT_TRUE(head) << head.error();
    // Two commits and the undo, which is an entry of its own. They come newest first, so index 0
    // is the undo landing on first and index 2 is the initial commit.
    ASSERT_EQ(head->size(), 3u);
    EXPECT_EQ((*head)[0].oid, first);
    EXPECT_EQ((*head)[0].selector.rfind("HEAD@{", 0), 0u);
    EXPECT_GT((*head)[0].timestamp, 1600000000);
    EXPECT_EQ((*head)[2].action, "commit (initial): first");
    const auto all = session->reflog_entries(500, true);
    ASSERT_TRUE(all) << all.error();
    // The undo above has just set up a redo, and its internal references must not show up in the
    // wider listing.
    for (const reflog::ReflogEntry& entry : *all) {
        EXPECT_EQ(entry.selector.find("refs/corvane"), std::string::npos) << entry.selector;
    }
}

}  // namespace
}  // namespace corvane::core::repository
