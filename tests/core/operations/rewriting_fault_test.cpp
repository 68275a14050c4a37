#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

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
};

TEST(RewritingFaults, KilledGitLeavesOldNewOrGitsOwnState) {
    const std::set<std::string> whole = {big("base"), "x\n", "y\n", "x\ny\n", big("saved")};
    const Scenario scenarios[] = {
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
    };
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> delay_ms(0, 60);
    for (const Scenario& scenario : scenarios) {
        for (int trial = 0; trial < 36; ++trial) {
            SCOPED_TRACE(std::string(scenario.name) + " trial " + std::to_string(trial));
            TempDir bin;
            const fs::path delay_file = bin / "delay";
            const int delay = delay_ms(random);
            test::write_file(delay_file, "0." + std::string(delay < 10 ? "00" : "0") +
                                             std::to_string(delay) + "\n");
            TempRepo repo;
            scenario.build(repo);
            const std::string head_before = repo.head();
            const std::string status_before = repo.git({"status", "--porcelain"});
            auto session = Repository::open_with_runner(
                repo.path(), test::runner_for(killing_git(bin, delay_file)));
            ASSERT_TRUE(session) << session.error();
            scenario.act(**session, repo);
            // A killed git may leave its index lock; git's own advice is to remove it.
            fs::remove(repo / ".git/index.lock");
            ASSERT_EQ(repo.git_result({"status", "--porcelain"}).exit_code, 0);
            const bool in_progress = fs::exists(repo / ".git" / scenario.in_progress);
            const bool unchanged =
                repo.head() == head_before && repo.git({"status", "--porcelain"}) == status_before;
            const bool finished = repo.head() != head_before &&
                                  repo.git({"status", "--porcelain"}).empty() && !in_progress;
            EXPECT_TRUE(in_progress || unchanged || finished);
            scenario.settled(repo);
            for (const auto& entry : fs::recursive_directory_iterator(repo.path())) {
                const fs::path relative = fs::relative(entry.path(), repo.path());
                if (*relative.begin() == ".git" || !entry.is_regular_file()) {
                    continue;
                }
                const std::string content = repo.read(relative);
                EXPECT_TRUE(whole.contains(content) || content.starts_with("<<<<<<<"))
                    << relative << " holds partial content";
            }
        }
    }
}

}  // namespace
}  // namespace corvane::core::repository
