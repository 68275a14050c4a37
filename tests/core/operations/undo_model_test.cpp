/*
 * Plays random but repeatable sequences of git events against a repository and a small model in
 * step, and checks that the session's undo and redo agree with the model. Ordinary events run
 * through git directly, so the session has to learn of them from the repository. When undo or redo
 * is drawn, the session's offer or refusal is compared with the model's. An allowed move must
 * leave the state that a reset on a copy, made beforehand, predicts; a forbidden one must fail
 * with a refusal. Branch tips are compared after each step that ran.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/session_support.h"
#include "repository/repository.h"
#include "support/lines.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;
using test::open_session;
using test::TempRepo;

// What undo and redo may do, by the events a sequence ran, independently of the reflogs.
struct UndoModel {
    // Here initial means nothing has happened since the first commit, and no_move is an event that
    // left the branch where it was, such as a stash push or a reset to the current commit.
    enum class Last { initial, move, switched, no_move };
    // Branch name to the commit ID of its tip, compared directly with what git reports.
    std::map<std::string, std::string> branches;
    std::string current = "main";
    // HEAD's newest event and, for a move of the current branch, where it moved from and to.
    Last last = Last::initial;
    // Meaningful only while last is move; head_only leaves older values in place.
    std::string from;
    std::string to;
    bool last_is_undo = false;
    // What the last undo left for a redo, until a redo takes it or another undo replaces it.
    struct Record {
        // The branch the undo ran on and the commit it left, which is where a redo returns.
        std::string branch;
        std::string target;
    };
    std::optional<Record> record;
    // Changes popped from a stash are in the working tree.
    bool dirty = false;
    int stashes = 0;

    // The order of the lines counts: the two IDs are copied and compared before they are moved
    // from. A move from A to A is recorded as no_move, so it can be neither undone nor taken for
    // an undo.
    void moved(std::string before, std::string after, bool undo = false) {
        branches[current] = after;
        last = before == after ? Last::no_move : Last::move;
        from = std::move(before);
        to = std::move(after);
        last_is_undo = undo && last == Last::move;
    }
    // Keeps the redo record but clears last_is_undo, so a stash push after an undo turns the redo
    // answer into moved_since_undo, not nothing_to_redo.
    void head_only(Last event) {
        last = event;
        last_is_undo = false;
    }

    // HEAD's newest event outranks local changes: after a switch with popped changes in the tree,
    // the reason is switched_branches.
    std::optional<UndoRefusal> undo_refusal() const {
        switch (last) {
            case Last::initial:
                return UndoRefusal::no_earlier_position;
            case Last::switched:
                return UndoRefusal::switched_branches;
            case Last::no_move:
                return UndoRefusal::not_a_branch_move;
            case Last::move:
                break;
        }
        return dirty ? std::optional(UndoRefusal::local_changes) : std::nullopt;
    }
    // The first reason that applies wins, and the session must use the same order. After an undo
    // on main, switching to other gives other_branch; switching back gives moved_since_undo,
    // because the switches cleared last_is_undo.
    std::optional<UndoRefusal> redo_refusal() const {
        if (!record) {
            return UndoRefusal::nothing_to_redo;
        }
        if (record->branch != current) {
            return UndoRefusal::other_branch;
        }
        if (!last_is_undo) {
            return UndoRefusal::moved_since_undo;
        }
        return dirty ? std::optional(UndoRefusal::local_changes) : std::nullopt;
    }
};

std::map<std::string, std::string> branch_tips(const TempRepo& repo) {
    std::map<std::string, std::string> tips;
    for (const std::string& line : test::lines_of(
             repo.git({"for-each-ref", "--format=%(refname:short) %(objectname)", "refs/heads"}))) {
        // A ref name cannot contain a space, so the first one separates the name from the commit
        // ID.
        tips[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    }
    return tips;
}

// What a repository holds that a move of HEAD changes.
std::vector<std::string> moved_state(const fs::path& path) {
    // Covers the current branch, its commit, the index, the status and the two files the sequences
    // write. None of it depends on the directory, so a copy and the original can be compared.
    return {test::git(path, {"symbolic-ref", "HEAD"}),
            test::git(path, {"rev-parse", "HEAD"}),
            test::git(path, {"ls-files", "--stage"}),
            test::git(path, {"status", "--porcelain=v1", "--untracked-files=all"}),
            test::read_file(path / "f.txt"),
            test::read_file(path / "stash.txt")};
}

// The repository as `git reset --keep` to `target` leaves a copy of it.
std::vector<std::string> kept_reset(const TempRepo& repo, const std::string& target) {
    // The reset runs on a copy, so the repository under test stays as it is. Callers must take
    // this before the undo or redo, while the starting state still exists.
    const test::TempDir shadow("corvane-undo-shadow");
    const fs::path copy = shadow / "repo";
    fs::copy(repo.path(), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The copy's files have other stat data than the index recorded.
    (void)test::git_result(copy, {"update-index", "-q", "--refresh"});
    test::git(copy, {"reset", "--quiet", "--keep", target});
    return moved_state(copy);
}

// Seeded sequences of commits, amends, resets, stashes pushed and popped, switches, undos and
// redos: every undo offered is `git reset --keep` to HEAD's position before its newest event,
// every redo the same to where the undo started, every refusal says why, and no branch is ever
// moved where the model does not move it.
class UndoModelSequence : public ::testing::TestWithParam<int> {};

TEST_P(UndoModelSequence, MovesOnlyWhereTheModelAllows) {
    constexpr int steps = 60;
    const int seed = GetParam();
    // The generator's output is fixed by the C++ standard, and the plain remainder below, unlike a
    // library distribution, keeps a seed's sequence the same with any standard library. The bound
    // must be above zero.
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    const auto below = [&](int bound) {
        return static_cast<int>(random() % static_cast<std::uint32_t>(bound));
    };
    TempRepo repo;
    repo.write("f.txt", "0\n");
    // Commits leave this file alone, so that a popped stash never conflicts.
    repo.write("stash.txt", "base\n");
    UndoModel model;
    // Gathers each commit made, amended ones included, as possible reset targets; it never
    // shrinks, so front() stays the initial commit.
    std::vector<std::string> commits = {repo.commit_all("initial")};
    model.branches["main"] = commits.back();
    // One session stays open for the whole sequence, so it must notice what git does outside it.
    const auto session = open_session(repo.path());
    ASSERT_TRUE(session);
    int counter = 0;
    const auto head = [&] { return repo.head(); };
    for (int step = 0; step < steps; ++step) {
        // Undo and redo are drawn most, so that they also follow one another.
        static constexpr int weights[] = {3, 1, 1, 1, 1, 1, 4, 4};
        // The weights add up to 16, which must match this bound, or the loop could run off the
        // array. A roll of 5 loses 3, 1 and 1 and stops at choice 3; rolls 8 to 11 give undo and
        // 12 to 15 redo.
        int roll = below(16);
        int choice = 0;
        while (roll >= weights[choice]) {
            roll -= weights[choice];
            ++choice;
        }

        SCOPED_TRACE("step " + std::to_string(step) + " choice " + std::to_string(choice));
        // A unique name per step keeps commits distinct: the same content, parent and message
        // within one second would give the same ID.
        const std::string name = std::to_string(seed) + "." + std::to_string(++counter);
        switch (choice) {
            case 0: {
                const std::string before = head();
                repo.write("f.txt", name + "\n");
                // Stages f.txt alone, so popped changes in stash.txt stay uncommitted and the
                // model's dirty flag still holds.
                repo.git({"add", "f.txt"});
                repo.git({"commit", "--quiet", "-m", "commit " + name});
                commits.push_back(head());
                model.moved(before, commits.back());
                break;
            }
            case 1: {
                const std::string before = head();
                // The new commit replaces the tip, so the position to undo to is the old tip, not
                // a parent.
                repo.git({"commit", "--quiet", "--amend", "-m", "amend " + name});
                commits.push_back(head());
                model.moved(before, commits.back());
                break;
            }
            case 2: {
                const std::string before = head();
                const std::string target =
                    commits[static_cast<std::size_t>(below(static_cast<int>(commits.size())))];
                repo.git({"reset", "--quiet", "--hard", target});
                // A hard reset throws away popped changes. The target can be the current commit,
                // which moved then records as no_move.
                model.dirty = false;
                model.moved(before, target);
                break;
            }
            case 3:
                if (model.dirty) {
                    // Skips the step before git has run, so there is nothing new to compare.
                    continue;
                }
                repo.write("stash.txt", "stashed " + name + "\n");
                repo.git({"stash", "push", "--quiet"});
                ++model.stashes;
                // A stash push resets to HEAD, which adds an entry to HEAD's reflog without moving
                // the branch.
                model.head_only(UndoModel::Last::no_move);
                break;
            case 4:
                // A second pop onto a changed stash.txt would be refused by git, so one pop at a
                // time is allowed.
                if (model.dirty || model.stashes == 0) {
                    continue;
                }
                // A pop writes no reflog entry; it leaves changes that forbid both moves.
                repo.git({"stash", "pop", "--quiet"});
                --model.stashes;
                model.dirty = true;
                break;
            case 5: {
                const std::string other = model.current == "main" ? "other" : "main";
                if (model.branches.contains(other)) {
                    repo.git({"switch", "--quiet", other});
                } else {
                    repo.git({"switch", "--quiet", "-c", other});
                    // A new branch starts at the current commit. Popped changes travel along with
                    // a switch, since stash.txt is the same in each commit, so dirty is left
                    // alone.
                    model.branches[other] = head();
                }
                model.current = other;
                model.head_only(UndoModel::Last::switched);
                break;
            }
            case 6: {
                const auto state = session->reflog_state(100);
                ASSERT_TRUE(state) << state.error();
                EXPECT_EQ(state->undo_refusal, model.undo_refusal());
                EXPECT_EQ(state->can_undo, !state->undo_refusal);
                // Both sides must agree before anything moves; a disagreement is already reported
                // above, and model.from may then be out of date.
                if (state->can_undo && !model.undo_refusal()) {
                    ASSERT_EQ(state->current_oid, model.branches[model.current]);
                    ASSERT_EQ(state->undo_target_oid, model.from);
                    const std::vector<std::string> expected = kept_reset(repo, model.from);
                    const auto undone = session->undo_head(model.to, model.from);
                    ASSERT_TRUE(undone) << undone.error();
                    EXPECT_EQ(moved_state(repo.path()), expected);
                    // Must precede the call to moved, which overwrites to. If the branch went from
                    // A to B, the undo records B for redo and leaves from as B and to as A, so
                    // another undo would lead back to B.
                    model.record = UndoModel::Record{model.current, model.to};
                    model.moved(model.to, model.from, true);
                } else {
                    // A refused state may carry no IDs, so real commits stand in and the call
                    // fails for the refusal, not for a malformed argument.
                    const auto refused =
                        session->undo_head(state->current_oid.value_or(head()),
                                           state->undo_target_oid.value_or(commits.front()));
                    ASSERT_FALSE(refused);
                    const auto* error = refused.error().get_if<GitCoreError::InvalidHistory>();
                    ASSERT_NE(error, nullptr) << refused.error();
                    // The flag marks a move that is not on offer, as opposed to other history
                    // errors.
                    EXPECT_TRUE(error->refusal);
                    EXPECT_NE(error->detail.find("not available"), std::string::npos)
                        << error->detail;
                }
                break;
            }
            case 7: {
                const auto state = session->reflog_state(100);
                ASSERT_TRUE(state) << state.error();
                EXPECT_EQ(state->redo_refusal, model.redo_refusal());
                EXPECT_EQ(state->can_redo, !state->redo_refusal);
                if (state->can_redo && !model.redo_refusal()) {
                    ASSERT_EQ(state->redo_oid, model.record->target);
                    const std::string before = head();
                    const std::string target = model.record->target;
                    const std::vector<std::string> expected = kept_reset(repo, target);
                    const auto redone = session->redo_head(before, target);
                    ASSERT_TRUE(redone) << redone.error();
                    EXPECT_EQ(moved_state(repo.path()), expected);
                    // A record serves one redo; drawing redo again now gives nothing_to_redo. The
                    // redo itself counts as an ordinary move, so it can be undone.
                    model.record.reset();
                    model.moved(before, target);
                } else {
                    const auto refused =
                        session->redo_head(head(), state->redo_oid.value_or(commits.front()));
                    ASSERT_FALSE(refused);
                    const auto* error = refused.error().get_if<GitCoreError::InvalidHistory>();
                    ASSERT_NE(error, nullptr) << refused.error();
                    EXPECT_TRUE(error->refusal);
                    EXPECT_NE(error->detail.find("not available"), std::string::npos)
                        << error->detail;
                }
                break;
            }
        }
        // Comparing whole maps also catches a branch that appeared or vanished, and a refused call
        // that moved something anyway. The ASSERT stops at the first step that went wrong.
        ASSERT_EQ(branch_tips(repo), model.branches);
    }
}

// The range excludes its end, so this runs seeds 1 to 10.
INSTANTIATE_TEST_SUITE_P(Seeds, UndoModelSequence, ::testing::Range(1, 11));

}  // namespace
}  // namespace corvane::core::repository
