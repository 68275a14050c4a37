#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <future>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/git_stand_in.h"
#include "repository/repository.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::core::repository {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TempRepo;

// A git that kills the real one after the delay written in `delay_file` when it runs one of
// the commands that change the repository. Only the core's own writes are checked: git itself
// writes working files in place, so a git killed mid-checkout can leave a partial file.
fs::path killing_git(const TempDir& dir, const fs::path& delay_file) {
    const std::string real = test::git(fs::current_path(), {"--exec-path"});
    const fs::path git = fs::path(real.substr(0, real.find('\n'))) / "git";
    return test::write_script(dir, "git",
                              "case \" $* \" in\n"
                              "  *' rebase '*|*' cherry-pick '*|*' merge-file '*|*' add '*) ;;\n"
                              "  *) exec '" +
                                  git.string() +
                                  "' \"$@\" ;;\n"
                                  "esac\n"
                                  "'" +
                                  git.string() +
                                  "' \"$@\" &\n"
                                  "child=$!\n"
                                  "( sleep \"$(cat '" +
                                  delay_file.string() +
                                  "')\"; "
                                  "kill -9 $child ) </dev/null >/dev/null 2>&1 &\n"
                                  "wait $child\n"
                                  "exit $?\n");
}

// Large files widen the moments at which git can be caught writing them.
std::string big(const std::string& word) {
    std::string text;
    for (int line = 0; line < 20000; ++line) {
        text += word + " " + std::to_string(line) + "\n";
    }
    return text;
}

struct FaultScenario {
    const char* name;
    std::function<void(const TempRepo&)> build;
    std::function<void(Repository&, const TempRepo&)> act;
    // A state file of git's own that means the operation is in progress.
    const char* in_progress;
    // Further checks of the state the scenario leaves.
    std::function<void(const TempRepo&)> settled = [](const TempRepo&) {};
    // The operation the act starts, whose abort must bring back the state before the act.
    std::optional<OperationKind> started = std::nullopt;
    int trials = 36;
};

// Every working file and its bytes.
std::map<fs::path, std::string> working_files(const TempRepo& repo) {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(repo.path())) {
        const fs::path relative = fs::relative(entry.path(), repo.path());
        if (*relative.begin() != ".git" && entry.is_regular_file()) {
            files.emplace(relative, repo.read(relative));
        }
    }
    return files;
}

// What an abort must bring back: the branch HEAD is on, its commit, the index and the files.
struct Snapshot {
    std::string branch;
    std::string head;
    std::string index;
    std::map<fs::path, std::string> files;

    static Snapshot of(const TempRepo& repo) {
        return {repo.git({"symbolic-ref", "-q", "HEAD"}), repo.head(),
                repo.git({"ls-files", "--stage"}), working_files(repo)};
    }
    bool operator==(const Snapshot&) const = default;
};

// Several commits rewriting large files on a branch that must be replayed onto another.
void build_rebase(const TempRepo& repo) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        repo.write(name, big("base"));
    }
    repo.commit_all("base");
    repo.create_branch("topic");
    repo.commit_file("m.txt", big("main"), "main");
    repo.checkout("topic");
    repo.commit_file("a.txt", big("one"), "one");
    repo.commit_file("b.txt", big("two"), "two");
    repo.commit_file("c.txt", big("three"), "three");
    repo.commit_file("a.txt", big("two"), "four");
}

// One commit rewriting several large files, to be picked onto a branch that lacks it.
void build_cherry_pick(const TempRepo& repo) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        repo.write(name, big("base"));
    }
    repo.commit_all("base");
    repo.create_branch("topic");
    repo.commit_file("m.txt", big("main"), "main");
    repo.checkout("topic");
    repo.write("a.txt", big("one"));
    repo.write("b.txt", big("two"));
    repo.write("c.txt", big("three"));
    repo.commit_all("picked");
    repo.checkout("main");
}

// A killed git may leave its lock files (of the index, HEAD, a branch); git's own advice is to
// remove them.
void remove_stale_locks(const TempRepo& repo) {
    std::vector<fs::path> locks;
    for (const auto& entry : fs::recursive_directory_iterator(repo / ".git")) {
        if (entry.is_regular_file() && entry.path().extension() == ".lock") {
            locks.push_back(entry.path());
        }
    }
    for (const fs::path& lock : locks) {
        fs::remove(lock);
    }
}

// Runs `count` trials of the scenario from `first_trial` on, with git killed at random moments,
// and checks the state each leaves.
void run_killed(const FaultScenario& scenario, int first_trial, int count) {
    const std::set<std::string> whole = {big("base"), "x\n",        "y\n",
                                         "x\ny\n",    big("saved"), big("main"),
                                         big("one"),  big("two"),   big("three")};
    std::mt19937 random(20261216 + static_cast<unsigned>(first_trial));
    std::uniform_int_distribution<int> delay_ms(0, 60);
    for (int trial = first_trial; trial < first_trial + count; ++trial) {
        SCOPED_TRACE(std::string(scenario.name) + " trial " + std::to_string(trial));
        TempDir bin;
        const fs::path delay_file = bin / "delay";
        const int delay = delay_ms(random);
        test::write_file(
            delay_file, "0." + std::string(delay < 10 ? "00" : "0") + std::to_string(delay) + "\n");
        TempRepo repo;
        scenario.build(repo);
        const Snapshot before = Snapshot::of(repo);
        const std::string status_before = repo.git({"status", "--porcelain"});
        auto session = Repository::open_with_runner(repo.path(),
                                                    test::runner_for(killing_git(bin, delay_file)));
        ASSERT_TRUE(session) << session.error();
        scenario.act(**session, repo);
        remove_stale_locks(repo);
        ASSERT_EQ(repo.git_result({"status", "--porcelain"}).exit_code, 0);
        const bool in_progress = fs::exists(repo / ".git" / scenario.in_progress);
        const bool unchanged =
            repo.head() == before.head && repo.git({"status", "--porcelain"}) == status_before;
        const bool finished = repo.head() != before.head &&
                              repo.git({"status", "--porcelain"}).empty() && !in_progress;
        EXPECT_TRUE(in_progress || unchanged || finished);
        scenario.settled(repo);
        if (in_progress && scenario.started) {
            // Git may have been caught writing a file; the user's way back is the abort.
            auto fresh = Repository::open_with_default_runner(repo.path());
            ASSERT_TRUE(fresh) << fresh.error();
            auto aborted = (*fresh)->abort_operation(*scenario.started);
            if (!aborted) {
                ADD_FAILURE() << "the abort failed: " << aborted.error();
                continue;
            }
            EXPECT_FALSE(*aborted);
            const Snapshot after = Snapshot::of(repo);
            EXPECT_EQ(after.branch, before.branch);
            EXPECT_EQ(after.head, before.head);
            EXPECT_EQ(after.index, before.index);
            for (const auto& [relative, content] : before.files) {
                EXPECT_TRUE(after.files.contains(relative) && after.files.at(relative) == content)
                    << relative << " differs after the abort";
            }
            for (const auto& [relative, content] : after.files) {
                EXPECT_TRUE(before.files.contains(relative))
                    << relative << " is left after the abort";
            }
            continue;
        }
        for (const auto& [relative, content] : working_files(repo)) {
            EXPECT_TRUE(whole.contains(content) || content.starts_with("<<<<<<<"))
                << relative << " holds partial content";
        }
    }
}

// Scenarios with the number of moments at which each is killed.
const std::vector<FaultScenario>& killed_scenarios() {
    static const std::vector<FaultScenario> scenarios = {
        {"accept both",
         [](const TempRepo& repo) {
             repo.commit_file("f.txt", big("base"), "base");
             repo.create_branch("topic");
             repo.commit_file("c.txt", "x\n", "ours");
             repo.checkout("topic");
             repo.commit_file("c.txt", "y\n", "theirs");
             repo.checkout("main");
             repo.merge("topic");
         },
         [](Repository& session, const TempRepo& repo) {
             std::string shown = repo.git({"hash-object", "--no-filters", "c.txt"});
             shown.pop_back();
             (void)session.resolve_conflict(OperationKind::merge, "c.txt", ConflictResolution::both,
                                            "100644 " + shown);
         },
         "MERGE_HEAD"},
        {"conflict save",
         [](const TempRepo& repo) {
             repo.commit_file("f.txt", big("base"), "base");
             repo.create_branch("topic");
             repo.commit_file("c.txt", "x\n", "ours");
             repo.checkout("topic");
             repo.commit_file("c.txt", "y\n", "theirs");
             repo.checkout("main");
             repo.merge("topic");
         },
         [](Repository& session, const TempRepo& repo) {
             (void)session.save_conflict_result(OperationKind::merge, "c.txt", repo.read("c.txt"),
                                                big("saved"));
         },
         "MERGE_HEAD",
         // Either the conflict as it was, or the saved text both in the file and staged.
         [](const TempRepo& repo) {
             const bool conflicted = !repo.git({"ls-files", "-u", "--", "c.txt"}).empty();
             if (conflicted) {
                 EXPECT_TRUE(repo.read("c.txt").starts_with("<<<<<<<"));
             } else {
                 EXPECT_TRUE(repo.read("c.txt") == big("saved"));
                 EXPECT_TRUE(repo.git({"show", ":0:c.txt"}) == big("saved"));
             }
         }},
        {"rebase", build_rebase,
         [](Repository& session, const TempRepo&) { (void)session.rebase_onto("main"); },
         "rebase-merge", [](const TempRepo&) {}, OperationKind::rebase, 24},
        {"cherry-pick", build_cherry_pick,
         [](Repository& session, const TempRepo& repo) {
             (void)session.cherry_pick(
                 {.oid = repo.rev_parse("topic"), .mainline_parent = std::nullopt});
         },
         "CHERRY_PICK_HEAD", [](const TempRepo&) {}, OperationKind::cherry_pick, 24},
    };
    return scenarios;
}

// A few trials of one scenario per test, so that each test stays short on a slow machine.
constexpr int trials_per_test = 6;

struct KilledTrials {
    std::size_t scenario;
    int first_trial;
};

std::vector<KilledTrials> killed_trials() {
    std::vector<KilledTrials> all;
    for (std::size_t scenario = 0; scenario < killed_scenarios().size(); ++scenario) {
        for (int first = 0; first < killed_scenarios()[scenario].trials; first += trials_per_test) {
            all.push_back({scenario, first});
        }
    }
    return all;
}

// Git killed in a merge resolution leaves the old, the new or git's own state; a killed rebase or
// cherry-pick is in progress and abortable, or unchanged, or finished.
class KilledGit : public testing::TestWithParam<KilledTrials> {};

TEST_P(KilledGit, LeavesOldNewOrGitsOwnState) {
    const FaultScenario& scenario = killed_scenarios()[GetParam().scenario];
    run_killed(scenario, GetParam().first_trial,
               std::min(trials_per_test, scenario.trials - GetParam().first_trial));
}

INSTANTIATE_TEST_SUITE_P(Trials, KilledGit, testing::ValuesIn(killed_trials()),
                         [](const testing::TestParamInfo<KilledTrials>& trial) {
                             std::string name = killed_scenarios()[trial.param.scenario].name;
                             std::ranges::replace_if(
                                 name, [](char c) { return !std::isalnum(c); }, '_');
                             return name + "_" + std::to_string(trial.param.first_trial);
                         });

// A git that, for a rebase, cherry-pick or revert, leaves what a git killed at one known moment
// leaves: it runs `moment` (shell text, with the real git as $git and the last argument as
// $last) instead, and ends as a shell reports a killed child.
fs::path halting_git(const TempDir& dir, const std::string& moment) {
    const std::string real = test::git(fs::current_path(), {"--exec-path"});
    const fs::path git = fs::path(real.substr(0, real.find('\n'))) / "git";
    return test::write_script(dir, "git",
                              "git='" + git.string() +
                                  "'\n"
                                  // A word of a message, such as a log entry's, is no
                                  // command.
                                  "for last; do\n"
                                  "  case $last in rebase|cherry-pick|revert) command=1 ;; esac\n"
                                  "done\n"
                                  "[ -n \"$command\" ] || exec \"$git\" \"$@\"\n" +
                                  moment + "\nexit 137\n");
}

// Small histories with changes of the user's that a killed command must not touch: an untracked
// file, and for the pick a modified file it does not change.
void build_small_rebase(const TempRepo& repo) {
    repo.commit_file("a.txt", big("base"), "base");
    repo.create_branch("topic");
    repo.commit_file("m.txt", big("main"), "main");
    repo.checkout("topic");
    repo.commit_file("a.txt", big("one"), "one");
    repo.write("notes.txt", "mine\n");
}

void build_small_pick(const TempRepo& repo) {
    repo.commit_file("a.txt", big("base"), "base");
    repo.commit_file("m.txt", "m\n", "m");
    repo.create_branch("topic");
    repo.checkout("topic");
    repo.write("a.txt", big("one"));
    repo.write("n.txt", big("two"));
    repo.commit_all("picked");
    repo.checkout("main");
    repo.write("m.txt", "changed\n");
    repo.write("notes.txt", "mine\n");
}

// The same with a change of the user's to a file the rebase keeps as it is.
void build_stashed_rebase(const TempRepo& repo) {
    build_small_rebase(repo);
    repo.write("a.txt", big("mine"));
}

// A commit that deletes a large file, for a revert to bring back.
void build_small_revert(const TempRepo& repo) {
    repo.commit_file("d.txt", big("one"), "add");
    repo.remove("d.txt");
    repo.commit_all("drop");
    repo.write("notes.txt", "mine\n");
}

// A second step that renames a large file and adds a folder.
void build_rename_rebase(const TempRepo& repo) {
    repo.write("a.txt", big("base"));
    repo.write("r.txt", big("two"));
    repo.commit_all("base");
    repo.create_branch("topic");
    repo.commit_file("m.txt", big("main"), "main");
    repo.checkout("topic");
    repo.commit_file("a.txt", big("one"), "one");
    repo.git({"mv", "r.txt", "s.txt"});
    repo.write("d/e/f.txt", big("three"));
    repo.commit_all("rename and add");
    repo.write("notes.txt", "mine\n");
}

void rebase(Repository& session, const TempRepo&) {
    (void)session.rebase_onto("main");
}

void interactive_rebase(Repository& session, const TempRepo& repo) {
    (void)session.start_interactive_rebase(
        {repo.rev_parse("topic~2"),
         {{repo.rev_parse("topic~1"), InteractiveRebaseAction::pick, std::nullopt},
          {repo.rev_parse("topic"), InteractiveRebaseAction::pick, std::nullopt}}});
}

void pick(Repository& session, const TempRepo& repo) {
    (void)session.cherry_pick({.oid = repo.rev_parse("topic"), .mainline_parent = std::nullopt});
}

void revert(Repository& session, const TempRepo& repo) {
    (void)session.revert({.oid = repo.head(), .mainline_parent = std::nullopt});
}

enum class Outcome { unchanged, finished, in_progress, left_to_git };

struct Moment {
    const char* name;
    std::function<void(const TempRepo&)> build;
    std::function<void(Repository&, const TempRepo&)> act;
    std::string moment;
    Outcome outcome;
    OperationKind kind;
    // Checks of the state the moment leaves, before the lock a killed git holds is removed.
    std::function<void(const TempRepo&)> settled = [](const TempRepo&) {};
};

TEST(RewritingFaults, EachKilledMomentLeavesGitsStateTheOldOrTheNew) {
    const std::string records =
        "mkdir .git/rebase-merge && : > .git/rebase-merge/interactive\n"
        "echo refs/heads/topic > .git/rebase-merge/head-name\n";
    const std::string complete_records = records +
                                         "\"$git\" rev-parse main > .git/rebase-merge/onto\n"
                                         "\"$git\" rev-parse HEAD > .git/rebase-merge/orig-head\n";
    const std::string second_step_written =
        "GIT_SEQUENCE_EDITOR=\"sed -i '2i break'\" \"$git\" rebase -i \"$last\" >/dev/null "
        "2>&1\n"
        "head -n 1 .git/rebase-merge/git-rebase-todo >> .git/rebase-merge/done\n"
        "sed -i 1d .git/rebase-merge/git-rebase-todo\n"
        ": > .git/index.lock\n"
        "\"$git\" show topic:s.txt | head -c 70000 > s.txt && rm r.txt\n"
        "mkdir -p d/e && \"$git\" show topic:d/e/f.txt > d/e/f.txt\n";
    // All steps replayed onto main, HEAD detached at the result, nothing left to do.
    const std::string replayed =
        "GIT_SEQUENCE_EDITOR=\"sed -i '$ a break'\" \"$git\" rebase -i \"$last\" >/dev/null "
        "2>&1\n"
        "original=$(cat .git/rebase-merge/orig-head)\n"
        "result=$(\"$git\" rev-parse HEAD)\n";
    const std::string moved =
        "\"$git\" update-ref -m 'rebase (finish)' refs/heads/topic \"$result\" \"$original\"\n";
    const std::vector<Moment> moments = {
        {"rebase writing its first records", build_small_rebase, rebase, records,
         Outcome::unchanged, OperationKind::rebase},
        {"rebase checking out the new base", build_small_rebase, rebase,
         complete_records + ": > .git/index.lock\n"
                            "\"$git\" show main:a.txt | head -c 70000 > a.txt\n"
                            "\"$git\" show main:m.txt | head -c 50000 > m.txt\n"
                            "printf 'meanwhile\\n' > late.txt\n",
         Outcome::unchanged, OperationKind::rebase,
         // A new file that is not the new base's is nothing git wrote.
         [](const TempRepo& repo) {
             EXPECT_EQ(repo.read("late.txt"), "meanwhile\n");
             repo.remove("late.txt");
         }},
        {"rebase checked out the new base, before moving HEAD", build_small_rebase, rebase,
         complete_records + "\"$git\" read-tree -m -u HEAD main\n", Outcome::unchanged,
         OperationKind::rebase},
        {"rebase on its way", build_small_rebase, rebase,
         complete_records + "\"$git\" checkout -q --detach main\n", Outcome::in_progress,
         OperationKind::rebase},
        // The first step is done, the second has written its files but not the index.
        {"rebase writing a rename and a new folder", build_rename_rebase, rebase,
         second_step_written, Outcome::in_progress, OperationKind::rebase},
        {"interactive rebase writing a rename and a new folder", build_rename_rebase,
         interactive_rebase, second_step_written, Outcome::in_progress, OperationKind::rebase},
        {"rebase removing the state of a finished rebase", build_small_rebase, rebase,
         "\"$git\" \"$@\" >/dev/null 2>&1\n" + records, Outcome::finished, OperationKind::rebase},
        // Git moves the branch, then attaches HEAD to it, then removes its state.
        {"rebase that logged its branch's move, before putting it in place", build_small_rebase,
         rebase,
         replayed + "printf '%s %s C <c@example.com> 1700000000 +0000\\trebase (finish)\\n' "
                    "\"$original\" \"$result\" >> .git/logs/refs/heads/topic\n"
                    "echo \"$result\" > .git/refs/heads/topic.lock\n",
         Outcome::finished, OperationKind::rebase},
        {"rebase that moved its branch, before attaching HEAD", build_small_rebase, rebase,
         replayed + moved, Outcome::finished, OperationKind::rebase},
        {"rebase that attached HEAD, before removing its state", build_small_rebase, rebase,
         replayed + moved + "\"$git\" symbolic-ref HEAD refs/heads/topic\n", Outcome::finished,
         OperationKind::rebase},
        {"rebase that moved its branch, holding stashed changes", build_stashed_rebase, rebase,
         "stash=$(\"$git\" stash create) && \"$git\" reset -q --hard\n" + replayed + moved +
             "echo \"$stash\" > .git/rebase-merge/autostash\n",
         Outcome::finished, OperationKind::rebase,
         [](const TempRepo& repo) { EXPECT_EQ(repo.read("a.txt"), big("mine")); }},
        {"rebase holding stashed changes", build_small_rebase, rebase,
         records + "\"$git\" rev-parse HEAD > .git/rebase-merge/autostash\n", Outcome::left_to_git,
         OperationKind::rebase},
        {"pick writing the files", build_small_pick, pick,
         ": > .git/index.lock\n"
         "\"$git\" show \"$last:a.txt\" | head -c 70000 > a.txt\n"
         "\"$git\" show \"$last:n.txt\" | head -c 50000 > n.txt\n",
         Outcome::unchanged, OperationKind::cherry_pick},
        {"pick that wrote the index and its message", build_small_pick, pick,
         "\"$git\" cherry-pick --no-commit \"$last\" >/dev/null 2>&1\n"
         "printf 'picked\\n' > .git/MERGE_MSG\n",
         Outcome::unchanged, OperationKind::cherry_pick},
        {"pick that recorded its stop", build_small_pick, pick,
         "\"$git\" cherry-pick --no-commit \"$last\" >/dev/null 2>&1\n"
         "printf 'picked\\n' > .git/MERGE_MSG\n"
         "\"$git\" rev-parse \"$last\" > .git/CHERRY_PICK_HEAD\n",
         Outcome::in_progress, OperationKind::cherry_pick},
        {"pick that committed, before removing its stop", build_small_pick, pick,
         "\"$git\" \"$@\" >/dev/null 2>&1\n"
         ": > .git/CHERRY_PICK_HEAD.lock\n"
         "printf 'picked\\n' > .git/MERGE_MSG\n"
         "\"$git\" rev-parse \"$last\" > .git/CHERRY_PICK_HEAD\n",
         Outcome::finished, OperationKind::cherry_pick},
        {"revert writing the files", build_small_revert, revert,
         ": > .git/index.lock\n"
         "\"$git\" show \"$last^:d.txt\" | head -c 50000 > d.txt\n",
         Outcome::unchanged, OperationKind::revert},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        TempDir bin;
        TempRepo repo;
        moment.build(repo);
        const Snapshot before = Snapshot::of(repo);
        const std::string status_before = repo.git({"status", "--porcelain"});
        auto session = Repository::open_with_runner(
            repo.path(), test::runner_for(halting_git(bin, moment.moment)));
        ASSERT_TRUE(session) << session.error();
        moment.act(**session, repo);
        moment.settled(repo);
        remove_stale_locks(repo);
        auto fresh = Repository::open_with_default_runner(repo.path());
        ASSERT_TRUE(fresh) << fresh.error();
        auto state = (*fresh)->operation_state();
        ASSERT_TRUE(state) << state.error();
        switch (moment.outcome) {
            case Outcome::unchanged:
                EXPECT_FALSE(*state);
                EXPECT_TRUE(Snapshot::of(repo) == before);
                EXPECT_FALSE(fs::exists(repo / ".git/rebase-merge"));
                EXPECT_FALSE(fs::exists(repo / ".git/MERGE_MSG"));
                break;
            case Outcome::finished:
                EXPECT_FALSE(*state);
                EXPECT_EQ(Snapshot::of(repo).branch, before.branch);
                EXPECT_NE(repo.head(), before.head);
                EXPECT_EQ(repo.git({"status", "--porcelain"}), status_before);
                EXPECT_FALSE(fs::exists(repo / ".git/rebase-merge"));
                EXPECT_FALSE(fs::exists(repo / ".git/MERGE_MSG"));
                break;
            case Outcome::in_progress: {
                ASSERT_TRUE(*state);
                EXPECT_EQ((*state)->kind, moment.kind);
                auto aborted = (*fresh)->abort_operation(moment.kind);
                ASSERT_TRUE(aborted) << aborted.error();
                EXPECT_FALSE(*aborted);
                EXPECT_TRUE(Snapshot::of(repo) == before);
                break;
            }
            case Outcome::left_to_git:
                EXPECT_TRUE(fs::exists(repo / ".git/rebase-merge/autostash"));
                break;
        }
    }
}

// What a merge whose git was stopped after its commit leaves: HEAD is the merge, and the
// merge's state is still there.
TEST(RewritingFaults, MergeCommittedBeforeItsStateWasRemovedIsNotCommittedAgain) {
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "continue");
        TempRepo repo;
        repo.commit_file("a.txt", "a\n", "base");
        repo.create_branch("topic");
        repo.commit_file("m.txt", "m\n", "main");
        const std::string before = repo.head();
        repo.checkout("topic");
        repo.commit_file("t.txt", "t\n", "topic");
        repo.checkout("main");
        repo.write("notes.txt", "mine\n");
        const Snapshot old = Snapshot::of(repo);
        repo.merge("topic");
        const std::string merge = repo.head();
        test::write_file(repo / ".git/MERGE_HEAD", repo.rev_parse("topic") + "\n");
        test::write_file(repo / ".git/MERGE_MSG", "Merge branch 'topic'\n");
        auto session = Repository::open_with_default_runner(repo.path());
        ASSERT_TRUE(session) << session.error();
        auto ended = abort ? (*session)->abort_operation(OperationKind::merge)
                           : (*session)->continue_operation(OperationKind::merge);
        ASSERT_TRUE(ended) << ended.error();
        EXPECT_FALSE(*ended);
        EXPECT_FALSE(fs::exists(repo / ".git/MERGE_HEAD"));
        EXPECT_FALSE(fs::exists(repo / ".git/MERGE_MSG"));
        if (abort) {
            EXPECT_TRUE(Snapshot::of(repo) == old);
        } else {
            EXPECT_EQ(repo.head(), merge);
            EXPECT_EQ(repo.rev_parse("HEAD~1"), before);
        }
    }
}

// What a rebase whose git was stopped after it moved the branch leaves, read by a later
// session: the rebase is over, with HEAD on the branch, whether or not git had attached it.
TEST(RewritingFaults, RebaseStoppedAfterMovingItsBranchIsReadAsFinished) {
    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "HEAD attached" : "HEAD detached");
        TempRepo repo;
        build_small_rebase(repo);
        (void)repo.git_result({"-c", "sequence.editor=sed -i '$ a break'", "rebase", "-i", "main"});
        const std::string result = repo.head();
        repo.git({"update-ref", "-m", "rebase (finish)", "refs/heads/topic", result,
                  repo.git({"rev-parse", "ORIG_HEAD"}).substr(0, result.size())});
        if (attached) {
            repo.git({"symbolic-ref", "HEAD", "refs/heads/topic"});
        }
        ASSERT_TRUE(fs::exists(repo / ".git/rebase-merge"));
        auto session = Repository::open_with_default_runner(repo.path());
        ASSERT_TRUE(session) << session.error();
        auto state = (*session)->operation_state();
        ASSERT_TRUE(state) << state.error();
        EXPECT_FALSE(*state);
        EXPECT_FALSE(fs::exists(repo / ".git/rebase-merge"));
        EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), "refs/heads/topic\n");
        EXPECT_EQ(repo.rev_parse("topic"), result);
        EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? notes.txt\n");
    }
}

// Git takes white space other than ASCII's into a branch's name: the rebase of "topic\u3000"
// stopped after it moved its branch is read and finished by that name, beside a "topic" and a
// "mid" that it never touches.
TEST(RewritingFaults, StoppedRebaseFinishesItsOwnBranchWhateverWhiteSpaceEndsItsName) {
    const std::string space = "\u3000";
    struct Case {
        const char* name;
        bool attached;
        // Where the branch of the plain name stands: "original" or "main".
        const char* plain_at;
        // Whether "mid" and "mid" with the space are rebased with the branch, the todo's line
        // for the plain "mid" taken out.
        bool other_branches;
    };
    const Case cases[] = {
        {"detached, a plain branch at the rebased branch's old commit", false, "original", false},
        {"attached, with a branch update the rebase was to make", true, "main", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRepo repo;
        build_small_rebase(repo);
        repo.git({"branch", "-m", "topic", "topic" + space});
        repo.git({"branch", "topic", std::string(c.plain_at) == "main" ? "main" : "HEAD"});
        std::string editor = "sed -i '$ a break'";
        std::vector<std::string> rebase = {"rebase", "-i", "main"};
        if (c.other_branches) {
            repo.git({"branch", "mid" + space, "HEAD"});
            repo.git({"branch", "mid", "HEAD"});
            repo.commit_file("b.txt", "two\n", "two");
            editor = "sed -i -e '/update-ref refs\\/heads\\/mid$/d' -e '$ a break'";
            rebase.insert(rebase.begin() + 2, "--update-refs");
        }
        const std::string original = repo.head();
        const std::string plain = repo.rev_parse("topic");
        const std::string mid = c.other_branches ? repo.rev_parse("mid") : std::string();
        std::vector<std::string> arguments = {"-c", "sequence.editor=" + editor};
        arguments.insert(arguments.end(), rebase.begin(), rebase.end());
        (void)repo.git_result(arguments);
        const std::string result = repo.head();
        ASSERT_NE(result, original);
        repo.git(
            {"update-ref", "-m", "rebase (finish)", "refs/heads/topic" + space, result, original});
        if (c.attached) {
            repo.git({"symbolic-ref", "HEAD", "refs/heads/topic" + space});
        }
        ASSERT_TRUE(fs::exists(repo / ".git/rebase-merge"));
        auto session = Repository::open_with_default_runner(repo.path());
        ASSERT_TRUE(session) << session.error();
        auto state = c.other_branches ? (*session)->continue_operation(OperationKind::rebase)
                                      : (*session)->operation_state();
        ASSERT_TRUE(state) << state.error();
        EXPECT_FALSE(*state);
        EXPECT_FALSE(fs::exists(repo / ".git/rebase-merge"));
        EXPECT_EQ(repo.git_result({"symbolic-ref", "HEAD"}).out, "refs/heads/topic" + space + "\n");
        EXPECT_EQ(repo.rev_parse("topic" + space), result);
        EXPECT_EQ(repo.rev_parse("topic"), plain);
        if (c.other_branches) {
            EXPECT_EQ(repo.rev_parse("mid"), mid);
            EXPECT_EQ(repo.rev_parse("mid" + space), repo.rev_parse("HEAD~1"));
        }
    }
}

// Lines of a file of about 3 MB; `word` marks the lines a change rewrites. Long lines keep
// git's merge of two such files quick.
std::string large(const std::string& word, int from = -1, int to = -1) {
    const std::string padding(90, 'x');
    std::string text;
    for (int line = 0; line < 30000; ++line) {
        text += (line >= from && line < to ? word : std::string("line")) + " " +
                std::to_string(line) + " " + padding + "\n";
    }
    return text;
}

// A git that, while it runs one of `commands`, is killed just before its n-th call that changes
// the file system (n read from the file "at" beside it; 0 only counts the calls in "count").
fs::path git_killed_at_call(const TempDir& dir, const std::vector<std::string>& commands) {
    const std::string real = test::git(fs::current_path(), {"--exec-path"});
    const fs::path git = fs::path(real.substr(0, real.find('\n'))) / "git";
    std::string patterns;
    for (const std::string& command : commands) {
        patterns += (patterns.empty() ? "*' " : "|*' ") + command + " '*";
    }
    return test::write_script(
        dir, "git",
        "case \" $* \" in\n  " + patterns + ")\n    read at < '" + (dir / "at").string() +
            "'\n    export LD_PRELOAD='" CORVANE_KILL_AT_WRITE
            "' CORVANE_KILL_AT=\"$at\" "
            "CORVANE_KILL_COUNTER='" +
            (dir / "count").string() + "' ;;\nesac\nexec '" + git.string() + "' \"$@\"\n");
}

// What a kill may leave, compared across runs: commits made in another run differ in their
// dates only, so HEAD is taken as the trees and subjects of its history.
struct KillState {
    std::string branch;
    std::string history;
    std::string index;
    std::map<fs::path, std::string> files;
    std::vector<std::string> operation_files;
    std::string stashes;

    static KillState of(const fs::path& repo) {
        std::vector<std::string> operation_files;
        for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "CHERRY_PICK_HEAD", "rebase-merge",
                                 "rebase-apply", "sequencer"}) {
            if (fs::exists(repo / ".git" / name)) {
                operation_files.emplace_back(name);
            }
        }
        std::map<fs::path, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(repo)) {
            const fs::path relative = fs::relative(entry.path(), repo);
            if (*relative.begin() != ".git" && entry.is_regular_file()) {
                files.emplace(relative, test::read_file(entry.path()));
            }
        }
        return {test::git_result(repo, {"symbolic-ref", "-q", "HEAD"}).out,
                test::git(repo, {"log", "--format=%T %s", "--max-count=8"}),
                test::git(repo, {"ls-files", "--stage"}),
                std::move(files),
                std::move(operation_files),
                test::git_result(repo, {"stash", "list", "--format=%T %s"}).out};
    }
    bool operator==(const KillState&) const = default;
};

std::string revision_of(const fs::path& repo, const std::string& name) {
    const std::string oid = test::git(repo, {"rev-parse", "--verify", name});
    return oid.substr(0, oid.find('\n'));
}

// Whether the reflog state offers a redo, and to where.
std::optional<std::string> offered_redo(const fs::path& repo) {
    auto session = Repository::open_with_default_runner(repo);
    EXPECT_TRUE(session) << session.error();
    auto state = (*session)->reflog_state(100);
    EXPECT_TRUE(state) << state.error();
    return state && state->can_redo ? state->redo_oid : std::nullopt;
}

// What the call under test reported: success, or the failure's text.
struct Acted {
    bool succeeded = false;
    std::string message;
};

template <class T>
Acted acted(const Result<T>& result) {
    return result ? Acted{true, {}} : Acted{false, result.error().message()};
}

struct KillCase {
    const char* name;
    // The repository before the operation is started.
    std::function<void(const TempRepo&)> build;
    // Starts the operation whose step is then killed, if the call is one of its steps.
    std::function<void(const TempRepo&)> start = [](const TempRepo&) {};
    // The call under test.
    std::function<Acted(Repository&, const fs::path&)> act;
    std::vector<std::string> commands;
    // The operation left in progress that the user may abort instead of the state before.
    std::optional<OperationKind> abortable = std::nullopt;
    // Checks of the references beside the state; given whether the call succeeded.
    std::function<void(const fs::path&, bool)> references = [](const fs::path&, bool) {};
    // How a failure that left the state before the call ends its text, where it is known.
    const char* unchanged_ending = nullptr;
};

// A merge of two large files changed on both sides, beside an unstaged edit of a file the merge
// does not touch, untracked files and a new folder from the merged branch.
void build_large_merge(const TempRepo& repo) {
    repo.write("a.txt", large("base"));
    repo.write("b.txt", large("base"));
    repo.write("u.txt", "untouched\n");
    repo.commit_all("base");
    repo.create_branch("topic");
    repo.checkout("topic");
    repo.write("a.txt", large("theirs", 100, 200));
    repo.write("b.txt", large("theirs", 25000, 25100));
    repo.write("new/added.txt", large("added", 0, 10));
    repo.commit_all("theirs");
    repo.checkout("main");
    repo.write("a.txt", large("ours", 20000, 20100));
    repo.write("b.txt", large("ours", 10, 20));
    repo.commit_all("ours");
    repo.write("u.txt", "edited\n");
    repo.write("notes.txt", "mine\n");
    repo.write("scratch/more.txt", "mine too\n");
}

// The same branches changing the same lines, stopped on the conflict; the conflict's
// resolution is staged, the user's edit of another file stays.
void build_large_conflict(const TempRepo& repo) {
    repo.write("a.txt", large("base"));
    repo.write("b.txt", large("base"));
    repo.write("u.txt", "untouched\n");
    repo.commit_all("base");
    repo.create_branch("topic");
    repo.checkout("topic");
    repo.write("a.txt", large("theirs", 100, 200));
    repo.write("b.txt", large("theirs", 25000, 25100));
    repo.commit_all("theirs");
    repo.write("c.txt", large("later", 0, 10));
    repo.commit_all("later");
    repo.checkout("main");
    repo.write("a.txt", large("ours", 150, 160));
    repo.commit_all("ours");
    repo.write("notes.txt", "mine\n");
}

void build_large_conflict_on_topic(const TempRepo& repo) {
    build_large_conflict(repo);
    repo.checkout("topic");
}

void resolve_conflict_file(const TempRepo& repo) {
    repo.write("a.txt", large("resolved", 100, 200));
    repo.git({"add", "a.txt"});
}

// Three commits on main, each rewriting the large files; the working tree is clean, as undo
// requires.
void build_large_history(const TempRepo& repo) {
    repo.write("a.txt", large("one", 0, 10));
    repo.write("b.txt", large("one", 0, 10));
    repo.commit_all("one");
    repo.write("a.txt", large("two", 1000, 1100));
    repo.write("gone.txt", large("gone", 0, 10));
    repo.commit_all("two");
    repo.write("b.txt", large("three", 5000, 5100));
    repo.remove("gone.txt");
    repo.write("dir/new.txt", large("new", 0, 10));
    repo.commit_all("three");
}

// Changes of every kind a stash takes: staged and unstaged edits of large files, a new staged
// file, and untracked files, one in a folder of its own.
void build_stash_changes(const TempRepo& repo) {
    build_large_history(repo);
    repo.write("a.txt", large("staged", 0, 10));
    repo.git({"add", "a.txt"});
    repo.write("a.txt", large("unstaged", 20, 30));
    repo.write("b.txt", large("edited", 100, 110));
    repo.write("added.txt", large("added", 0, 5));
    repo.git({"add", "added.txt"});
    repo.write("notes.txt", "mine\n");
    repo.write("scratch/more.txt", large("scratch", 0, 5));
}

// Staged changes beside unstaged ones, some in the same file, for a staged-only push: an edit,
// a new file and a removal are staged.
void build_staged_stash_changes(const TempRepo& repo) {
    build_large_history(repo);
    repo.write("a.txt", large("staged", 0, 10));
    repo.write("added.txt", large("added", 0, 5));
    repo.git({"add", "a.txt", "added.txt"});
    repo.git({"rm", "-q", "dir/new.txt"});
    std::string both = large("staged", 0, 10);
    both.replace(both.find("line 20 "), 4, "unstaged");
    repo.write("a.txt", both);
    repo.write("b.txt", large("edited", 100, 110));
    repo.write("notes.txt", "mine\n");
}

Acted push_staged_stash(Repository& session, const fs::path&) {
    return acted(session.create_stash({.mode = StashCreateMode::staged, .message = "saved"}));
}

Acted push_stash(Repository& session, const fs::path&) {
    return acted(session.create_stash(
        {.mode = StashCreateMode::all, .include_untracked = true, .message = "saved"}));
}

// A stash of those changes, and a clean working tree to apply it to.
void build_stash_entry(const TempRepo& repo) {
    build_stash_changes(repo);
    repo.git({"stash", "push", "--include-untracked", "--message", "saved"});
}

std::string newest_stash(const fs::path& repo) {
    return revision_of(repo, "stash@{0}");
}

const std::vector<KillCase>& kill_cases() {
    static const std::vector<KillCase> cases = {
        {.name = "commit",
         .build =
             [](const TempRepo& repo) {
                 build_large_history(repo);
                 repo.write("a.txt", large("committed", 0, 10));
                 repo.write("c.txt", large("new", 0, 10));
                 repo.git({"add", "a.txt", "c.txt"});
                 repo.write("notes.txt", "mine\n");
             },
         .act = [](Repository& session, const fs::path&) { return acted(session.commit("four")); },
         .commands = {"commit"}},
        {.name = "stash_push",
         .build = build_stash_changes,
         .act = push_stash,
         // The write alone: a listing read beside it that dies is a failed read, told as one.
         .commands = {"stash push"}},
        {.name = "stash_push_staged",
         .build = build_staged_stash_changes,
         .act = push_staged_stash,
         .commands = {"stash push"},
         .unchanged_ending = " Nothing was changed."},
        {.name = "stash_apply",
         .build = build_stash_entry,
         .act =
             [](Repository& session, const fs::path& repo) {
                 return acted(session.apply_stash("stash@{0}", newest_stash(repo)));
             },
         .commands = {"stash apply"}},
        {.name = "stash_pop",
         .build = build_stash_entry,
         .act =
             [](Repository& session, const fs::path& repo) {
                 return acted(session.pop_stash("stash@{0}", newest_stash(repo)));
             },
         .commands = {"stash apply", "stash drop"}},
        {.name = "stash_drop",
         .build =
             [](const TempRepo& repo) {
                 build_stash_entry(repo);
                 repo.write("b.txt", large("second", 0, 10));
                 repo.git({"stash", "push", "--message", "second"});
             },
         .act =
             [](Repository& session, const fs::path& repo) {
                 return acted(session.drop_stash("stash@{0}", newest_stash(repo)));
             },
         .commands = {"stash drop"}},
        {.name = "merge",
         .build = build_large_merge,
         .act = [](Repository& session,
                   const fs::path&) { return acted(session.merge_into_head("topic")); },
         .commands = {"merge"}},
        {.name = "merge_continue",
         .build = build_large_conflict,
         .start =
             [](const TempRepo& repo) {
                 repo.merge("topic");
                 resolve_conflict_file(repo);
             },
         .act =
             [](Repository& session, const fs::path&) {
                 return acted(session.continue_operation(OperationKind::merge));
             },
         .commands = {"merge"}},
        {.name = "merge_abort",
         .build = build_large_conflict,
         .start = [](const TempRepo& repo) { repo.merge("topic"); },
         .act =
             [](Repository& session, const fs::path&) {
                 return acted(session.abort_operation(OperationKind::merge));
             },
         .commands = {"merge", "reset"}},
        {.name = "rebase_continue",
         .build = build_large_conflict_on_topic,
         .start =
             [](const TempRepo& repo) {
                 (void)repo.git_result({"rebase", "main"});
                 resolve_conflict_file(repo);
             },
         .act =
             [](Repository& session, const fs::path&) {
                 return acted(session.continue_operation(OperationKind::rebase));
             },
         .commands = {"rebase"},
         .abortable = OperationKind::rebase},
        {.name = "rebase_skip",
         .build = build_large_conflict_on_topic,
         .start =
             [](const TempRepo& repo) {
                 (void)repo.git_result({"rebase", "main"});
             },
         .act =
             [](Repository& session, const fs::path&) {
                 return acted(session.skip_operation(OperationKind::rebase));
             },
         .commands = {"rebase"},
         .abortable = OperationKind::rebase},
        {.name = "rebase_abort",
         .build = build_large_conflict_on_topic,
         .start =
             [](const TempRepo& repo) {
                 (void)repo.git_result({"rebase", "main"});
             },
         .act =
             [](Repository& session, const fs::path&) {
                 return acted(session.abort_operation(OperationKind::rebase));
             },
         .commands = {"rebase"}},
        {.name = "pick_continue",
         .build = build_large_conflict,
         .start =
             [](const TempRepo& repo) {
                 (void)repo.git_result({"cherry-pick", "topic~1"});
                 resolve_conflict_file(repo);
             },
         .act =
             [](Repository& session, const fs::path&) {
                 return acted(session.continue_operation(OperationKind::cherry_pick));
             },
         .commands = {"cherry-pick"}},
        {.name = "pick_skip",
         .build = build_large_conflict,
         .start =
             [](const TempRepo& repo) {
                 (void)repo.git_result({"cherry-pick", "topic~1"});
             },
         .act =
             [](Repository& session, const fs::path&) {
                 return acted(session.skip_operation(OperationKind::cherry_pick));
             },
         .commands = {"cherry-pick", "reset"}},
        {.name = "pick_abort",
         .build = build_large_conflict,
         .start =
             [](const TempRepo& repo) {
                 (void)repo.git_result({"cherry-pick", "topic~1"});
             },
         .act =
             [](Repository& session, const fs::path&) {
                 return acted(session.abort_operation(OperationKind::cherry_pick));
             },
         .commands = {"cherry-pick", "reset"}},
        {.name = "reset_hard",
         .build =
             [](const TempRepo& repo) {
                 build_large_history(repo);
                 repo.write("a.txt", large("edited", 0, 5));
                 repo.write("notes.txt", "mine\n");
             },
         .act =
             [](Repository& session, const fs::path& repo) {
                 return acted(session.reset(revision_of(repo, "HEAD~2"), ResetMode::hard,
                                            revision_of(repo, "HEAD"), "main"));
             },
         .commands = {"reset"}},
        {.name = "undo",
         .build = build_large_history,
         .act =
             [](Repository& session, const fs::path& repo) {
                 return acted(
                     session.undo_head(revision_of(repo, "HEAD"), revision_of(repo, "HEAD~1")));
             },
         .commands = {"hash-object", "update-ref", "reset"},
         .references =
             [](const fs::path& repo, bool succeeded) {
                 // A redo is offered exactly when the branch made the undo's move.
                 EXPECT_EQ(offered_redo(repo),
                           succeeded ? std::optional(revision_of(repo, "main@{1}")) : std::nullopt);
             },
         .unchanged_ending = " Nothing was changed."},
        {.name = "redo",
         .build = build_large_history,
         .start =
             [](const TempRepo& repo) {
                 auto session = Repository::open_with_default_runner(repo.path());
                 ASSERT_TRUE(session) << session.error();
                 ASSERT_TRUE((*session)->undo_head(repo.head(), repo.rev_parse("HEAD~1")));
             },
         .act =
             [](Repository& session, const fs::path& repo) {
                 return acted(session.redo_head(revision_of(repo, "HEAD"),
                                                revision_of(repo, "refs/corvane/redo-target")));
             },
         .commands = {"update-ref", "reset"},
         .references =
             [](const fs::path& repo, bool succeeded) {
                 EXPECT_EQ(offered_redo(repo).has_value(), !succeeded);
             },
         .unchanged_ending = " Nothing was changed."},
    };
    return cases;
}

struct KillTrials {
    const char* name;
    unsigned seed;
    int trials;
};

class KilledOperation : public ::testing::TestWithParam<KillTrials> {};

// The promise for every operation: git killed at any of its moments leaves the state before
// the call or the state the call makes without a kill, and the call's result says which. An
// operation that goes on in steps may also be left in progress at another step, as long as
// the user's abort brings back the state before the operation.
TEST_P(KilledOperation, LeavesTheOldStateOrTheNewAndSaysWhich) {
    const KillTrials& trials = GetParam();
    const auto found = std::ranges::find_if(kill_cases(), [&](const KillCase& candidate) {
        return std::string_view(candidate.name) == trials.name;
    });
    ASSERT_NE(found, kill_cases().end());
    const KillCase& kill_case = *found;

    TempDir bin;
    const fs::path git = git_killed_at_call(bin, kill_case.commands);
    // The repository is built once and copied for each run.
    TempRepo built;
    kill_case.build(built);
    const KillState before_operation = KillState::of(built.path());
    kill_case.start(built);
    const KillState old_state = KillState::of(built.path());
    const auto run = [&](long at, const TempDir& copy) {
        test::write_file(bin / "at", std::to_string(at) + "\n");
        fs::remove(bin / "count");
        fs::copy(built.path(), copy.path(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // The copies' files are newer than the index says.
        (void)test::git_result(copy.path(), {"update-index", "-q", "--refresh"});
        auto session = Repository::open_with_runner(copy.path(), test::runner_for(git));
        if (!session) {
            ADD_FAILURE() << session.error();
            return Acted{};
        }
        return kill_case.act(**session, copy.path());
    };
    // The run without a kill: the new state and how many moments it has.
    TempDir reference;
    ASSERT_TRUE(run(0, reference).succeeded);
    const KillState new_state = KillState::of(reference.path());
    ASSERT_NE(new_state, old_state);
    kill_case.references(reference.path(), true);
    const long moments = static_cast<long>(fs::file_size(bin / "count"));
    ASSERT_GT(moments, 3);

    std::mt19937 random(trials.seed);
    std::uniform_int_distribution<long> moment(1, moments);
    for (int trial = 0; trial < trials.trials; ++trial) {
        const long at = moment(random);
        SCOPED_TRACE("killed at moment " + std::to_string(at) + " of " + std::to_string(moments));
        TempDir repo;
        const Acted result = run(at, repo);
        const bool succeeded = result.succeeded;
        for (const auto& entry : fs::recursive_directory_iterator(repo / ".git")) {
            EXPECT_NE(entry.path().extension(), ".lock") << entry.path() << " is left";
        }
        const KillState state = KillState::of(repo.path());
        kill_case.references(repo.path(), succeeded);
        if (succeeded) {
            EXPECT_TRUE(state == new_state) << "the call succeeded without the new state";
            continue;
        }
        if (state == old_state) {
            // Its text says so, and never that some changes may be made.
            EXPECT_FALSE(result.message.ends_with(error::CHANGES_MAY_BE_MADE)) << result.message;
            if (kill_case.unchanged_ending != nullptr) {
                EXPECT_TRUE(result.message.ends_with(kill_case.unchanged_ending)) << result.message;
            }
            continue;
        }
        auto fresh = Repository::open_with_default_runner(repo.path());
        ASSERT_TRUE(fresh) << fresh.error();
        auto in_progress = (*fresh)->operation_state();
        ASSERT_TRUE(in_progress) << in_progress.error();
        if (!kill_case.abortable || !*in_progress || (*in_progress)->kind != *kill_case.abortable) {
            ADD_FAILURE() << "the call failed and left neither the old state nor an operation "
                             "the user can abort (new state: "
                          << (state == new_state)
                          << ", index same: " << (state.index == old_state.index)
                          << ", files same: " << (state.files == old_state.files)
                          << ", stashes same: " << (state.stashes == old_state.stashes) << ")";
            continue;
        }
        auto aborted = (*fresh)->abort_operation(*kill_case.abortable);
        ASSERT_TRUE(aborted) << aborted.error();
        EXPECT_TRUE(KillState::of(repo.path()) == before_operation)
            << "the abort did not bring back the state before the operation";
    }
}

// Each case is split by seed into tests of their own, so that each stays well inside the time
// a test has.
INSTANTIATE_TEST_SUITE_P(
    Seeds, KilledOperation,
    ::testing::Values(KillTrials{"merge", 1, 10}, KillTrials{"merge", 2, 10},
                      KillTrials{"merge", 3, 10}, KillTrials{"merge", 4, 10},
                      KillTrials{"merge_continue", 1, 8}, KillTrials{"merge_continue", 2, 8},
                      KillTrials{"merge_abort", 1, 8}, KillTrials{"merge_abort", 2, 8},
                      KillTrials{"rebase_continue", 1, 8}, KillTrials{"rebase_continue", 2, 8},
                      KillTrials{"rebase_skip", 1, 8}, KillTrials{"rebase_skip", 2, 8},
                      KillTrials{"rebase_abort", 1, 8}, KillTrials{"rebase_abort", 2, 8},
                      KillTrials{"pick_continue", 1, 8}, KillTrials{"pick_continue", 2, 8},
                      KillTrials{"pick_skip", 1, 8}, KillTrials{"pick_skip", 2, 8},
                      KillTrials{"pick_abort", 1, 8}, KillTrials{"pick_abort", 2, 8},
                      KillTrials{"reset_hard", 1, 5}, KillTrials{"reset_hard", 2, 5},
                      KillTrials{"reset_hard", 3, 5}, KillTrials{"undo", 1, 5},
                      KillTrials{"undo", 2, 5}, KillTrials{"undo", 3, 5}, KillTrials{"redo", 1, 5},
                      KillTrials{"redo", 2, 5}, KillTrials{"redo", 3, 5},
                      KillTrials{"commit", 1, 8}, KillTrials{"commit", 2, 8},
                      KillTrials{"stash_push", 1, 8}, KillTrials{"stash_push", 2, 8},
                      KillTrials{"stash_push", 3, 8}, KillTrials{"stash_push_staged", 1, 8},
                      KillTrials{"stash_push_staged", 2, 8}, KillTrials{"stash_push_staged", 3, 8},
                      KillTrials{"stash_apply", 1, 8}, KillTrials{"stash_apply", 2, 8},
                      KillTrials{"stash_pop", 1, 8}, KillTrials{"stash_pop", 2, 8},
                      KillTrials{"stash_drop", 1, 8}, KillTrials{"stash_drop", 2, 8}),
    [](const ::testing::TestParamInfo<KillTrials>& trials) {
        return std::string(trials.param.name) + "_" + std::to_string(trials.param.seed);
    });

// The three redo references go together: git killed at any call of the transaction that
// writes or removes them leaves all three or none, and the call's result says which.
TEST(RewritingFaults, KilledRedoReferencesAreAllThereOrNone) {
    const std::vector<std::string> references = {
        "refs/corvane/redo-target", "refs/corvane/redo-base", "refs/corvane/redo-branch"};
    const auto present = [&references](const fs::path& repo) {
        return std::ranges::count_if(references, [&repo](const std::string& reference) {
            return test::git_result(repo, {"rev-parse", "--verify", "--quiet", reference})
                       .exit_code == 0;
        });
    };
    for (const bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        TempDir bin;
        const fs::path git = git_killed_at_call(bin, {"update-ref"});
        TempRepo built;
        built.commit_file("f.txt", "1\n", "one");
        const std::string older = built.commit_file("f.txt", "2\n", "two");
        const std::string newer = built.commit_file("f.txt", "3\n", "three");
        if (redo) {
            auto session = Repository::open_with_default_runner(built.path());
            ASSERT_TRUE(session) << session.error();
            ASSERT_TRUE((*session)->undo_head(newer, older));
        }
        const auto run = [&](long at, const TempDir& copy) {
            test::write_file(bin / "at", std::to_string(at) + "\n");
            fs::remove(bin / "count");
            fs::copy(built.path(), copy.path(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            (void)test::git_result(copy.path(), {"update-index", "-q", "--refresh"});
            auto session = Repository::open_with_runner(copy.path(), test::runner_for(git));
            if (!session) {
                ADD_FAILURE() << session.error();
                return false;
            }
            return redo ? (*session)->redo_head(older, newer).has_value()
                        : (*session)->undo_head(newer, older).has_value();
        };
        TempDir reference;
        ASSERT_TRUE(run(0, reference));
        const long moments = static_cast<long>(fs::file_size(bin / "count"));
        ASSERT_GE(moments, 3);
        // Every moment of the transaction, round and round until there are trials enough.
        for (long trial = 0; trial < std::max(20L, moments); ++trial) {
            const long at = 1 + trial % moments;
            SCOPED_TRACE("killed at moment " + std::to_string(at) + " of " +
                         std::to_string(moments));
            TempDir repo;
            const bool succeeded = run(at, repo);
            for (const auto& entry : fs::recursive_directory_iterator(repo / ".git")) {
                EXPECT_NE(entry.path().extension(), ".lock") << entry.path() << " is left";
            }
            const long left = present(repo.path());
            EXPECT_TRUE(left == 0 || left == 3) << left << " of the three references are left";
            if (redo) {
                // The references go once the branch is back where the undo took it from.
                EXPECT_TRUE(succeeded);
                EXPECT_EQ(revision_of(repo.path(), "HEAD"), newer);
                EXPECT_EQ(left, 0);
            } else {
                EXPECT_EQ(revision_of(repo.path(), "HEAD"), succeeded ? older : newer);
                EXPECT_EQ(left, succeeded ? 3 : 0);
            }
        }
    }
}

// A git that leaves the process id of each stash command it runs in the file "pid" beside it.
fs::path pid_leaving_git(const TempDir& dir) {
    const std::string real = test::git(fs::current_path(), {"--exec-path"});
    const fs::path git = fs::path(real.substr(0, real.find('\n'))) / "git";
    return test::write_script(dir, "git",
                              "case \" $* \" in\n  *' stash '*) echo $$ > '" +
                                  (dir / "pid").string() + "' ;;\nesac\nexec '" + git.string() +
                                  "' \"$@\"\n");
}

// Kills the group of the stash git in `pid_file` as soon as the stash log in `logs` changes, the
// moment at which the probes found pushes in a third state; false when it never changed.
bool kill_when_stash_log_changes(const fs::path& logs, const fs::path& pid_file,
                                 const std::atomic<bool>& done) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || ::inotify_add_watch(watch, logs.c_str(), IN_CREATE | IN_MODIFY) < 0) {
        ADD_FAILURE() << "no watch of " << logs;
        return false;
    }
    bool killed = false;
    alignas(inotify_event) char buffer[4096];
    while (!killed && !done) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) {
            continue;
        }
        const ssize_t size = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < size && !killed;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string_view(event->name) == "stash") {
                const std::string pid = test::read_file(pid_file);
                killed = !pid.empty() && ::kill(-std::stoi(pid), SIGKILL) == 0;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    return killed;
}

// The probes' moment: a push killed the moment its entry is logged, with and without an entry
// before it, ends in the state before it or in the pushed state, says which, and leaves no lock.
TEST(RewritingFaults, StashPushKilledWhenItsLogChangesEndsOldOrNew) {
    for (const auto& [first_entry, staged] :
         {std::pair{true, false}, {false, false}, {true, true}, {false, true}}) {
        SCOPED_TRACE(std::string(first_entry ? "first entry" : "second entry") +
                     (staged ? ", staged only" : ""));
        TempDir bin;
        const fs::path git = pid_leaving_git(bin);
        TempRepo built;
        const auto changes = staged ? build_staged_stash_changes : build_stash_changes;
        changes(built);
        if (!first_entry) {
            built.git({"stash", "push", "--message", "older"});
            changes(built);
        }
        const KillState old_state = KillState::of(built.path());
        const auto copy = [&](const TempDir& into) {
            fs::copy(built.path(), into.path(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            (void)test::git_result(into.path(), {"update-index", "-q", "--refresh"});
        };
        TempDir reference;
        copy(reference);
        auto plain = Repository::open_with_default_runner(reference.path());
        ASSERT_TRUE(plain) << plain.error();
        const auto push = staged ? push_staged_stash : push_stash;
        ASSERT_TRUE(push(**plain, reference.path()).succeeded);
        const KillState new_state = KillState::of(reference.path());
        int old_ends = 0;
        for (int trial = 0; trial < 12; ++trial) {
            SCOPED_TRACE("trial " + std::to_string(trial));
            TempDir repo;
            copy(repo);
            fs::remove(bin / "pid");
            auto session = Repository::open_with_runner(repo.path(), test::runner_for(git));
            ASSERT_TRUE(session) << session.error();
            std::atomic<bool> done = false;
            std::future<bool> killer =
                std::async(std::launch::async, kill_when_stash_log_changes,
                           repo / ".git" / "logs" / "refs", bin / "pid", std::cref(done));
            const Acted pushed = push(**session, repo.path());
            done = true;
            killer.get();
            for (const auto& entry : fs::recursive_directory_iterator(repo / ".git")) {
                EXPECT_NE(entry.path().extension(), ".lock") << entry.path() << " is left";
            }
            const KillState state = KillState::of(repo.path());
            if (pushed.succeeded) {
                EXPECT_TRUE(state == new_state) << "the push succeeded without the new state";
                continue;
            }
            ++old_ends;
            EXPECT_TRUE(state == old_state) << "the push failed and left another state";
            EXPECT_TRUE(pushed.message.ends_with(" Nothing was changed.")) << pushed.message;
        }
        RecordProperty(std::string(first_entry ? "first_entry" : "second_entry") +
                           (staged ? "_staged" : "") + "_old_ends",
                       old_ends);
    }
}

}  // namespace
}  // namespace corvane::core::repository
