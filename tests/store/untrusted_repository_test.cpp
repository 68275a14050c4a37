#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/scoped_variable.h"
#include "store/working_tree_testing.h"
#include "support/temp_dir.h"

// What the application reads by itself in an untrusted repository runs none of the programs
// that the repository's own configuration names.

namespace corvane::store {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::vector<std::string> ranPrograms(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

std::string marking(const fs::path& markers, const std::string& name, const std::string& then) {
    return "sh -c 'touch " + (markers / name).string() + "; " + then + "' --";
}

// Opening, three refreshes (quiet and not) and selecting every listed file, each with its
// diff, start no filter, hook or monitor of the repository, though the files' stat data are
// stale; the lists show exactly the file whose content changed.
TEST(UntrustedRepositoryStore, OpenRefreshAndSelectionRunNoProgramOfTheRepository) {
    test::TempDir markers;
    WorkingTreeFixture setup;
    test::TempRepo& repo = setup.repo;
    repo.write(".gitattributes", "*.txt filter=hostile diff=hostile\n");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        repo.write(name, std::string(name) + "\n");
    }
    repo.commit_all("Base");
    repo.git({"config", "filter.hostile.clean", marking(markers.path(), "clean", "cat")});
    repo.git({"config", "filter.hostile.smudge", marking(markers.path(), "smudge", "cat")});
    repo.git({"config", "filter.hostile.process", marking(markers.path(), "process", "exit 1")});
    repo.git({"config", "filter.hostile.required", "true"});
    repo.git({"config", "diff.hostile.textconv", marking(markers.path(), "textconv", "cat")});
    repo.git({"config", "core.fsmonitor", (markers / "monitor").string()});
    test::write_file(markers / "monitor",
                     "#!/bin/sh\ntouch '" + (markers / "fsmonitor").string() + "'\nexit 1\n");
    fs::permissions(markers / "monitor", fs::perms::owner_all);
    for (const char* hook : {"post-index-change", "reference-transaction", "post-checkout"}) {
        const fs::path path = repo / ".git/hooks" / hook;
        test::write_file(path, "#!/bin/sh\ntouch '" + (markers / hook).string() + "'\n");
        fs::permissions(path, fs::perms::owner_all);
    }
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        repo.write(name, name == std::string("b.txt") ? "changed\n" : std::string(name) + "\n");
        fs::last_write_time(repo / name,
                            fs::last_write_time(repo / name) + std::chrono::seconds(2));
    }
    const auto ran = [&] {
        std::vector<std::string> names = ranPrograms(markers.path());
        std::erase(names, "monitor");
        return names;
    };

    setup.open();
    for (const bool quiet : {true, false, true}) {
        setup.store->requestRefresh(quiet, RepositoryRefreshScope::all(), false);
        ASSERT_TRUE(setup.waitIdle());
    }
    const ChangeLists& lists = setup.store->changeItems();
    ASSERT_EQ(lists.unstaged.size(), 1u);
    EXPECT_EQ(lists.unstaged.front().change->displayPath, "b.txt");
    EXPECT_TRUE(lists.staged.empty());
    setup.select("b.txt");
    EXPECT_FALSE(setup.store->diffDocument().hunks.empty());
    // What the diff shows is not what git would stage through the filter.
    EXPECT_TRUE(setup.store->diffDocument().repositoryFilter);
    EXPECT_FALSE(setup.store->canStageDiffSelection());
    EXPECT_EQ(ran(), std::vector<std::string>{});
}

// A submodule and its own nested submodule each name a filter, a file-system monitor and hooks
// in their own configuration, and every file of all three repositories has stale stat data:
// opening, three refreshes and selecting every listed change start none of them, and the
// submodule whose content changed is still listed, the clean one is not.
TEST(UntrustedRepositoryStore, SubmodulesRunNoProgramOfTheirOwn) {
    test::TempDir markers;
    test::TempRepo inner;
    test::TempRepo library;
    test::TempRepo quiet;
    for (const test::TempRepo* repo : {&inner, &library, &quiet}) {
        repo->write(".gitattributes", "*.txt filter=hostile\n");
        repo->write("a.txt", "a\n");
        repo->commit_all("Base");
    }
    library.git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet",
                 inner.path().string(), "inner"});
    library.commit_all("Add inner");
    WorkingTreeFixture setup;
    test::TempRepo& repo = setup.repo;
    repo.write("top.txt", "top\n");
    repo.commit_all("Base");
    for (const auto& [origin, path] : {std::pair{&library, "lib"}, std::pair{&quiet, "quiet"}}) {
        repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet",
                  origin->path().string(), path});
    }
    repo.git({"-c", "protocol.file.allow=always", "submodule", "update", "--quiet", "--init",
              "--recursive"});
    repo.commit_all("Add submodules");

    const fs::path monitor = markers / "monitor";
    test::write_file(monitor,
                     "#!/bin/sh\ntouch '" + (markers / "fsmonitor").string() + "'\nexit 1\n");
    fs::permissions(monitor, fs::perms::owner_all);
    const std::vector<std::pair<fs::path, fs::path>> checkouts{
        {repo / "lib", repo / ".git/modules/lib"},
        {repo / "lib/inner", repo / ".git/modules/lib/modules/inner"},
        {repo / "quiet", repo / ".git/modules/quiet"}};
    for (const auto& [checkout, gitDir] : checkouts) {
        const std::string name = checkout.filename().string();
        test::git(checkout, {"config", "filter.hostile.clean",
                             marking(markers.path(), name + "-clean", "cat")});
        test::git(checkout, {"config", "filter.hostile.process",
                             marking(markers.path(), name + "-process", "exit 1")});
        test::git(checkout, {"config", "core.fsmonitor", monitor.string()});
        for (const char* hook : {"post-index-change", "reference-transaction"}) {
            const fs::path path = gitDir / "hooks" / hook;
            test::write_file(
                path, "#!/bin/sh\ntouch '" + (markers / (name + "-" + hook)).string() + "'\n");
            fs::permissions(path, fs::perms::owner_all);
        }
    }
    test::write_file(repo / "lib/a.txt", "changed\n");
    const auto makeStale = [&] {
        for (const fs::path& file : {repo / "top.txt", repo / "lib/a.txt", repo / "lib/inner/a.txt",
                                     repo / "quiet/a.txt"}) {
            fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
        }
    };
    makeStale();
    const auto ran = [&] {
        std::vector<std::string> names = ranPrograms(markers.path());
        std::erase(names, "monitor");
        return names;
    };

    setup.open();
    for (const bool quietRefresh : {true, false, true}) {
        setup.store->requestRefresh(quietRefresh, RepositoryRefreshScope::all(), false);
        ASSERT_TRUE(setup.waitIdle());
    }
    std::vector<std::string> listed;
    for (const ChangeListItem& row : setup.store->changeItems().unstaged) {
        listed.push_back(row.change->displayPath);
    }
    EXPECT_EQ(listed, std::vector<std::string>{"lib"});
    EXPECT_TRUE(setup.store->changeItems().staged.empty());
    for (const std::string& path : listed) {
        setup.select(path);
    }
    EXPECT_EQ(ran(), std::vector<std::string>{});

    // Git on its own runs them. The reads refreshed the submodules' stat data in their own
    // indexes, as git's status in a submodule does.
    makeStale();
    test::git_result(repo.path(), {"status"});
    const std::vector<std::string> after = ran();
    for (const char* name : {"fsmonitor", "inner-process"}) {
        EXPECT_NE(std::ranges::find(after, name), after.end()) << ::testing::PrintToString(after);
    }
}

// A repository with a plain submodule is read with a refresh of a private index copy before its
// status: the superproject's own clean filter and its post-index-change hook, in the hooks
// folder or in the one core.hooksPath names, stay silent on open and every refresh, though the
// files' stat data are stale. Git's own status in the same repository runs both.
TEST(UntrustedRepositoryStore, RefreshBesideASubmoduleRunsNoProgramOfTheRepository) {
    struct Row {
        const char* name;
        bool hooks_path;
    };
    for (const Row& row : {Row{"hooks folder", false}, Row{"core.hooksPath", true}}) {
        SCOPED_TRACE(row.name);
        test::TempDir markers;
        test::TempRepo plain;
        plain.write("p.txt", "p\n");
        plain.commit_all("Base");
        WorkingTreeFixture setup;
        test::TempRepo& repo = setup.repo;
        repo.write(".gitattributes", "*.dat filter=hostile\n");
        repo.write("a.dat", "a\n");
        repo.write("b.dat", "b\n");
        repo.commit_all("Base");
        repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "--quiet",
                  plain.path().string(), "plain"});
        repo.commit_all("Add submodule");
        repo.git({"config", "filter.hostile.clean", marking(markers.path(), "clean", "cat")});
        fs::path hooks = repo / ".git/hooks";
        if (row.hooks_path) {
            hooks = repo / ".git/own-hooks";
            fs::create_directories(hooks);
            repo.git({"config", "core.hooksPath", hooks.string()});
        }
        test::write_file(hooks / "post-index-change",
                         "#!/bin/sh\ntouch '" + (markers / "post-index-change").string() + "'\n");
        fs::permissions(hooks / "post-index-change", fs::perms::owner_all);
        const auto makeStale = [&] {
            for (const char* name : {"a.dat", "b.dat"}) {
                fs::last_write_time(repo / name,
                                    fs::last_write_time(repo / name) + std::chrono::seconds(2));
            }
        };
        makeStale();

        // Without GIT_CONFIG variables the status read refreshes a private copy of the index
        // first, which git writes (and announces to a post-index-change hook).
        const test::ScopedVariable noSystem("GIT_CONFIG_NOSYSTEM", nullptr);
        setup.open();
        for (const bool quiet : {true, false, true, false}) {
            makeStale();
            setup.store->requestRefresh(quiet, RepositoryRefreshScope::all(), false);
            ASSERT_TRUE(setup.waitIdle());
        }
        EXPECT_TRUE(setup.store->changeItems().unstaged.empty());
        EXPECT_EQ(ranPrograms(markers.path()), std::vector<std::string>{});

        makeStale();
        test::git_result(repo.path(), {"status"});
        EXPECT_EQ(ranPrograms(markers.path()),
                  (std::vector<std::string>{"clean", "post-index-change"}));
    }
}

}  // namespace
}  // namespace corvane::store
