/*
 * Checks that the lists of four workspace pages (reflog, submodules, LFS, worktrees) equal what
 * git itself prints, both after a refresh and after the tab is reopened. The table from pageCases
 * gives each page its own way to change the repository behind the store's back and two readers,
 * one for the store and one for git, that produce comparable lines. Each test walks this table
 * with a fresh PageScene and StoreFixture per page, so changes made for one page cannot reach
 * another. Results are compared only after pageSettled, because the lists load in the background.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "store/store_testing.h"

namespace corvane::store {
namespace {

using namespace std::chrono_literals;
using testing::openAndSettle;
using testing::settled;
using testing::StoreFixture;

// Splits at newlines and drops them, so "a\nb\n" gives two lines with no empty one at the end, and
// empty output gives an empty vector.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A repository with a submodule, an LFS file and a linked worktree, so that every page that
// the refresh and the opening renew has something to list.
struct PageScene {
    test::TempRepo library;
    test::TempRepo repo;
    test::TempDir elsewhere{"corvane-page-lists"};
    bool hasLfs = false;

    PageScene() {
        library.commit_file("lib.txt", "lib\n", "library");
        repo.commit_file("a.txt", "a\n", "base");
        hasLfs = repo.git_result({"lfs", "version"}).exit_code == 0;
        // The filters and the tracked pattern must be in place before commit_all stages big.bin:
        // git reads the attributes when a file is added, and only then does it become an LFS
        // pointer instead of a plain blob.
        if (hasLfs) {
            repo.git({"lfs", "install", "--local"});
            repo.git({"lfs", "track", "*.bin"});
            repo.write("big.bin", std::string(1024, 'x'));
        }
        repo.git({"submodule", "add", "--quiet", library.path().string(), "lib"});
        repo.commit_all("pages");
        // The worktree lies in a separate temporary folder, so it does not show up as untracked
        // content of the repository. It gets a new branch because git refuses to check out one
        // branch in two worktrees.
        repo.git(
            {"worktree", "add", "--quiet", (elsewhere.path() / "first").string(), "-b", "first"});
        // Changed after the commit and left that way, so that git lfs status has a file to report;
        // with a clean tree the check for a non-empty list would fail.
        if (hasLfs) {
            repo.write("big.bin", "dirty");
        }
    }
};

// A page whose list only the refresh and the opening renew: how to change it from outside, what
// the store shows and what git answers, both as lines.
struct PageCase {
    // More than a label for traces: the reopening test compares it with the section name found in
    // the saved navigation, so it must stay equal to that stored text.
    const char* name;
    WorkspaceSection section;
    bool needsLfs;
    // The round goes into file, folder and branch names or into contents. One scene is changed
    // twice in the refresh test, and repeating a name would make the second git command fail or
    // change nothing.
    std::function<void(PageScene&, int round)> changeOutside;
    std::function<std::vector<std::string>(const RepositoryStore&)> shown;
    std::function<std::vector<std::string>(const PageScene&)> git;
    std::function<bool(const RepositoryStore&)> loading;
};

std::vector<PageCase> pageCases() {
    return {
        {"reflog", WorkspaceSection::reflog, false,
         [](PageScene& s, int round) {
             s.repo.commit_file("a.txt", "outside " + std::to_string(round) + "\n", "outside");
         },
         [](const RepositoryStore& store) {
             std::vector<std::string> oids;
             for (const bindings::ReflogEntry& entry : store.reflogEntries()) {
                 oids.push_back(entry.oid);
             }
             return oids;
         },
         [](const PageScene& s) {
             return linesOf(s.repo.git({"reflog", "--format=%H"}));
         },
         [](const RepositoryStore& store) { return store.isLoadingReflog(); }},
        {"submodules", WorkspaceSection::submodules, false,
         [](PageScene& s, int round) {
             s.repo.git({"submodule", "add", "--quiet", s.library.path().string(),
                         "more" + std::to_string(round)});
         },
         [](const RepositoryStore& store) {
             std::vector<std::string> paths;
             for (const bindings::SubmoduleInfo& submodule : store.submodules()) {
                 paths.push_back(submodule.displayPath + " " + submodule.headOid);
             }
             return paths;
         },
         [](const PageScene& s) {
             std::vector<std::string> gitlinks;
             // Read from the index and not from HEAD, because submodule add only stages the new
             // gitlink and changeOutside does not commit it.
             for (const std::string& line : linesOf(s.repo.git({"ls-files", "--stage"}))) {
                 if (line.starts_with("160000 ")) {
                     // A line reads "160000 <40 hex digits> 0<tab>lib". The mode and its space
                     // take 7 characters, so the object id starts at 7, and the path follows the
                     // tab: the result is "lib <40 hex digits>", the form the store's reader
                     // builds.
                     gitlinks.push_back(line.substr(line.find('\t') + 1) + " " +
                                        line.substr(7, 40));
                 }
             }
             return gitlinks;
         },
         [](const RepositoryStore& store) { return store.isLoadingSubmodules(); }},
        {"lfs", WorkspaceSection::lfs, true,
         [](PageScene& s, int round) {
             s.repo.write("new" + std::to_string(round) + ".bin", "new");
             s.repo.git({"add", "new" + std::to_string(round) + ".bin"});
         },
         [](const RepositoryStore& store) {
             std::vector<std::string> files;
             // Without a status the list stays empty, so a page that failed to load shows up as a
             // mismatch and not as a read through an empty optional.
             if (store.lfsStatus()) {
                 for (const bindings::LfsFileStatus& file : store.lfsStatus()->files) {
                     files.push_back(file.indexStatus + file.worktreeStatus + " " +
                                     file.displayPath);
                 }
             }
             // Git LFS lists the files in an order of its own: the page and git must hold the
             // same files, whatever order each lists them in.
             std::ranges::sort(files);
             return files;
         },
         [](const PageScene& s) {
             std::vector<std::string> files = linesOf(s.repo.git({"lfs", "status", "--porcelain"}));
             std::ranges::sort(files);
             return files;
         },
         [](const RepositoryStore& store) { return store.isLoadingLfsStatus(); }},
        {"worktrees", WorkspaceSection::worktrees, false,
         [](PageScene& s, int round) {
             const std::string name = "outside" + std::to_string(round);
             s.repo.git(
                 {"worktree", "add", "--quiet", (s.elsewhere.path() / name).string(), "-b", name});
         },
         [](const RepositoryStore& store) {
             std::vector<std::string> paths;
             for (const bindings::WorktreeInfo& worktree : store.worktrees()) {
                 paths.push_back(worktree.displayPath);
             }
             return paths;
         },
         [](const PageScene& s) {
             std::vector<std::string> paths;
             for (const std::string& line :
                  linesOf(s.repo.git({"worktree", "list", "--porcelain"}))) {
                 // The porcelain form prints several lines per worktree, such as HEAD and branch;
                 // only the one with the path counts, and its prefix is 9 characters long.
                 if (line.starts_with("worktree ")) {
                     paths.push_back(line.substr(9));
                 }
             }
             return paths;
         },
         [](const RepositoryStore& store) { return store.isLoadingWorktrees(); }},
    };
}

bool pageSettled(const RepositoryStore& store, const PageCase& page) {
    // Both conditions are tested in one predicate so that they hold at the same moment; waiting
    // for one and then the other could miss a page load that starts in between.
    return test::waitFor([&] { return settled(store) && !page.loading(store); });
}

// After a change made outside, a refresh that reloads the references (the monitor's delivery
// for a change under refs/ or logs/, or the Refresh command) renews the page shown.
TEST(PageLists, ARefreshRenewsTheListOfThePageShown) {
    for (const PageCase& page : pageCases()) {
        SCOPED_TRACE(page.name);
        PageScene scene;
        if (page.needsLfs && !scene.hasLfs) {
            // A missing git-lfs fails the test instead of skipping it quietly, while the remaining
            // pages still run.
            ADD_FAILURE() << "git-lfs is not installed here (scripts/test installs it)";
            continue;
        }
        StoreFixture fixture;
        std::unique_ptr<RepositoryStore> store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, scene.repo.path()));
        store->selectWorkspaceSection(page.section);
        ASSERT_TRUE(pageSettled(*store, page));
        // Guards the comparison that follows: two empty lists would be equal and prove nothing.
        ASSERT_FALSE(page.git(scene).empty());
        ASSERT_EQ(page.shown(*store), page.git(scene));

        for (const bool quiet : {true, false}) {
            page.changeOutside(scene, quiet ? 1 : 2);
            // Shows that the outside change really altered git's list and that the store has not
            // picked it up yet, so the equality after the refresh can only come from the refresh.
            ASSERT_NE(page.shown(*store), page.git(scene));
            store->requestRefresh(quiet, RepositoryRefreshScope::all(), false);
            ASSERT_TRUE(pageSettled(*store, page));
            EXPECT_EQ(page.shown(*store), page.git(scene)) << (quiet ? "quiet" : "Refresh");
        }
    }
}

// A tab reopened on one of these pages, as after a relaunch, shows its list as git has it now.
TEST(PageLists, ATabReopenedOnAPageLoadsItsList) {
    for (const PageCase& page : pageCases()) {
        SCOPED_TRACE(page.name);
        PageScene scene;
        if (page.needsLfs && !scene.hasLfs) {
            ADD_FAILURE() << "git-lfs is not installed here (scripts/test installs it)";
            continue;
        }
        StoreFixture fixture;
        {
            // The inner scope destroys this store before the outside change is made, so what the
            // later stores show must have been loaded by them.
            std::unique_ptr<RepositoryStore> store = fixture.makeStore();
            ASSERT_TRUE(openAndSettle(*store, scene.repo.path()));
            store->selectWorkspaceSection(page.section);
            ASSERT_TRUE(pageSettled(*store, page));
            fixture.clock->advance(1s);
            // The saved section is awaited before shutdown because the stores below never select a
            // page themselves; they depend on finding it in the navigation.
            ASSERT_TRUE(test::waitFor([&] {
                const auto saved = fixture.savedNavigation(scene.repo.path());
                return saved && saved->section == QString::fromLatin1(page.name);
            }));
            store->shutdown();
        }
        page.changeOutside(scene, 1);
        // The second launch shows that a store which merely restored the page leaves it saved for
        // the next one.
        for (int launch = 0; launch < 2; ++launch) {
            std::unique_ptr<RepositoryStore> store = fixture.makeStore();
            ASSERT_TRUE(openAndSettle(*store, scene.repo.path()));
            EXPECT_EQ(store->workspaceSection(), page.section);
            ASSERT_TRUE(pageSettled(*store, page));
            EXPECT_EQ(page.shown(*store), page.git(scene)) << "launch " << launch;
            store->shutdown();
        }
    }
}

}  // namespace
}  // namespace corvane::store
