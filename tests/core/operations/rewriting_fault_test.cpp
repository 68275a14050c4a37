#include <gtest/gtest.h>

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

struct Scenario {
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
void run_killed(const Scenario& scenario, int first_trial, int count) {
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
const std::vector<Scenario>& killed_scenarios() {
    static const std::vector<Scenario> scenarios = {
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
         [](Repository& session, const TempRepo&) {
             (void)session.resolve_conflict(OperationKind::merge, "c.txt",
                                            ConflictResolution::both);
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
    const Scenario& scenario = killed_scenarios()[GetParam().scenario];
    run_killed(scenario, GetParam().first_trial,
               std::min(trials_per_test, scenario.trials - GetParam().first_trial));
}

INSTANTIATE_TEST_SUITE_P(Trials, KilledGit, testing::ValuesIn(killed_trials()),
                         [](const testing::TestParamInfo<KilledTrials>& info) {
                             std::string name = killed_scenarios()[info.param.scenario].name;
                             std::ranges::replace_if(
                                 name, [](char c) { return !std::isalnum(c); }, '_');
                             return name + "_" + std::to_string(info.param.first_trial);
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
                                  "case \" $* \" in\n"
                                  "  *' rebase '*|*' cherry-pick '*|*' revert '*) ;;\n"
                                  "  *) exec \"$git\" \"$@\" ;;\n"
                                  "esac\n"
                                  "for last; do :; done\n" +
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

// A commit that deletes a large file, for a revert to bring back.
void build_small_revert(const TempRepo& repo) {
    repo.commit_file("d.txt", big("one"), "add");
    repo.remove("d.txt");
    repo.commit_all("drop");
    repo.write("notes.txt", "mine\n");
}

void rebase(Repository& session, const TempRepo&) {
    (void)session.rebase_onto("main");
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
        {"rebase removing the state of a finished rebase", build_small_rebase, rebase,
         "\"$git\" \"$@\" >/dev/null 2>&1\n" + records, Outcome::finished, OperationKind::rebase},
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

}  // namespace
}  // namespace corvane::core::repository
