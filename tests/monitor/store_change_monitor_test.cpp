#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "core/scoped_variable.h"
#include "core/submodule_fixture.h"
#include "monitor/manual_clock.h"
#include "monitor/repository_change_monitor.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::store {
namespace {

// The store's watch as the monitor it is.
monitor::RepositoryChangeMonitor* watchOf(const store::RepositoryStore& store) {
    return dynamic_cast<monitor::RepositoryChangeMonitor*>(store.changeMonitor());
}

using namespace std::chrono_literals;
using test::TempRepo;

bool monitoredStoreSettled(const RepositoryStore& store) {
    return !store.isOpening() && !store.isMutating() && !store.isRefreshInFlight();
}

std::vector<std::string> paths(const std::vector<ChangeListItem>& items) {
    std::vector<std::string> result;
    for (const ChangeListItem& item : items) {
        result.push_back(item.change->displayPath);
    }
    return result;
}

// A store on a repository whose monitor runs on a clock the test moves.
class WatchedStore {
  public:
    explicit WatchedStore(const TempRepo& repo, client::GitClient::Options git = {})
        : m_store(std::move(git)) {
        monitor::ChangeMonitorOptions options;
        options.clock = m_clock;
        m_store.setChangeMonitorFactory(monitor::inotifyChangeMonitorFactory(options));
        m_store.openRepository(
            store::RepositoryPath::resolve(QString::fromStdString(repo.path().string())));
        EXPECT_TRUE(test::waitFor([&] {
            return monitoredStoreSettled(m_store) && watchOf(m_store) &&
                   watchOf(m_store)->isWatching();
        }));
        // Whatever the monitor's setup found is refreshed and forgotten first.
        settle();
    }

    RepositoryStore& store() { return m_store; }
    monitor::RepositoryChangeMonitor& monitor() { return *watchOf(m_store); }
    test::ManualClock& clock() { return *m_clock; }
    std::uint64_t delivered() { return monitor().diagnostics().deliveredRefreshCount; }

    // Applies every queued event, lets every debounce and window pass and waits for the
    // refreshes they asked for, until nothing more happens.
    void settle() {
        for (int round = 0; round < 5; ++round) {
            ASSERT_TRUE(test::waitFor(
                [&] { return monitoredStoreSettled(m_store) && !monitor().hasUnappliedEvents(); }));
            m_clock->advance(10s);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(test::waitFor([&] { return monitoredStoreSettled(m_store); }));
    }

  private:
    std::shared_ptr<test::ManualClock> m_clock = std::make_shared<test::ManualClock>();
    RepositoryStore m_store;
};

TEST(StoreChangeMonitor, AnOutsideEditRefreshesTheStoreWithTheSystemClock) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    RepositoryStore store({});
    store.openRepository(
        store::RepositoryPath::resolve(QString::fromStdString(repo.path().string())));
    ASSERT_TRUE(test::waitFor([&] {
        return monitoredStoreSettled(store) && watchOf(store) && watchOf(store)->isWatching();
    }));
    EXPECT_TRUE(store.changeItems().unstaged.empty());
    repo.write("f.txt", "2\n");
    ASSERT_TRUE(test::waitFor([&] { return paths(store.changeItems().unstaged).size() == 1; }));
    EXPECT_EQ(paths(store.changeItems().unstaged), std::vector<std::string>{"f.txt"});
}

// Staging writes the index and objects; the store reads the result itself, so the monitor must
// not ask for another read.
TEST(StoreChangeMonitor, TheStoresOwnWriteGivesNoExtraRefresh) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    repo.write("f.txt", "2\n");
    repo.write("new.txt", "new\n");
    WatchedStore watched(repo);
    const std::uint64_t before = watched.delivered();

    watched.store().stageChangeItems(watched.store().changeItems().unstaged);
    ASSERT_TRUE(test::waitFor([&] { return monitoredStoreSettled(watched.store()); }));
    EXPECT_EQ(paths(watched.store().changeItems().staged),
              (std::vector<std::string>{"f.txt", "new.txt"}));
    watched.settle();
    EXPECT_EQ(watched.delivered(), before);

    // A status refresh of its own gives none either.
    watched.store().requestRefresh(false, RepositoryRefreshScope::all(), false);
    watched.settle();
    EXPECT_EQ(watched.delivered(), before);

    // While an outside change still does (on a busy machine the write's events may reach the
    // store in two batches).
    repo.write("f.txt", "3\n");
    watched.settle();
    EXPECT_GE(watched.delivered(), before + 1);
    EXPECT_EQ(paths(watched.store().changeItems().unstaged), std::vector<std::string>{"f.txt"});
}

// `git reset -- f` in a terminal right after the store's own index write changes only the index,
// whose events the monitor ignores in that window; the store must still show it.
TEST(StoreChangeMonitor, AResetInTheWindowAfterAnOwnWriteIsShown) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    repo.write("f.txt", "2\n");
    repo.write("g.txt", "g\n");
    repo.git({"add", "f.txt"});
    WatchedStore watched(repo);
    ASSERT_EQ(paths(watched.store().changeItems().staged), std::vector<std::string>{"f.txt"});
    std::vector<ChangeListItem> untracked;
    for (const ChangeListItem& item : watched.store().changeItems().unstaged) {
        if (item.change->displayPath == "g.txt") {
            untracked.push_back(item);
        }
    }
    ASSERT_EQ(untracked.size(), 1u);

    watched.store().stageChangeItems(untracked);
    ASSERT_TRUE(test::waitFor([&] { return monitoredStoreSettled(watched.store()); }));
    ASSERT_TRUE(watched.monitor().diagnostics().suppressGitIndexChanges);
    repo.git({"reset", "-q", "--", "f.txt"});
    ASSERT_TRUE(test::waitFor([&] { return !watched.monitor().hasUnappliedEvents(); }));
    EXPECT_EQ(watched.monitor().diagnostics().recentBatches.back().scope, 0);
    EXPECT_TRUE(watched.monitor().diagnostics().recentBatches.back().suppressGitIndexChanges);

    watched.settle();
    EXPECT_EQ(paths(watched.store().changeItems().staged), std::vector<std::string>{"g.txt"});
    EXPECT_EQ(paths(watched.store().changeItems().unstaged), std::vector<std::string>{"f.txt"});
}

// The store's status read writes no index of the repository, so an index change while it runs is
// another program's: `git add` in a terminal while a read is held, whose answer predates the
// add, is shown soon after that read ends, without waiting for the periodic refresh.
TEST(StoreChangeMonitor, AnIndexChangeWhileTheStoreReadsTheStatusIsShown) {
    test::HeldGit git("status", test::HeldGit::Hold::afterRun);
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    repo.write("f.txt", "2\n");
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    RepositoryStore store(options);
    store.openRepository(
        store::RepositoryPath::resolve(QString::fromStdString(repo.path().string())));
    ASSERT_TRUE(test::waitFor([&] {
        return monitoredStoreSettled(store) && watchOf(store) && watchOf(store)->isWatching();
    }));
    ASSERT_TRUE(test::waitFor([&] {
        return monitoredStoreSettled(store) &&
               paths(store.changeItems().unstaged) == std::vector<std::string>{"f.txt"};
    }));

    git.arm();
    store.requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    EXPECT_FALSE(watchOf(store)->diagnostics().suppressGitIndexChanges);
    repo.git({"add", "f.txt"});
    git.release();
    EXPECT_TRUE(test::waitFor(
        [&] {
            return paths(store.changeItems().staged) == std::vector<std::string>{"f.txt"} &&
                   store.changeItems().unstaged.empty();
        },
        30s));
}

// The watch begins once the open's first status is shown. A file an editor saves in place while
// that status is read is missing from it, and its folder did not change: the watch's setup
// reports the file all the same, and the store reads it.
TEST(StoreChangeMonitor, AFileSavedWhileTheOpenReadsTheStatusIsShown) {
    test::HeldGit git("status", test::HeldGit::Hold::afterRun);
    TempRepo repo;
    repo.commit_file("sub/f.txt", "1\n", "base");
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    RepositoryStore store(options);
    const auto clock = std::make_shared<test::ManualClock>();
    monitor::ChangeMonitorOptions watch;
    watch.clock = clock;
    store.setChangeMonitorFactory(monitor::inotifyChangeMonitorFactory(watch));
    git.arm();
    store.openRepository(
        store::RepositoryPath::resolve(QString::fromStdString(repo.path().string())));
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    repo.write("sub/f.txt", "2\n");
    git.release();
    ASSERT_TRUE(test::waitFor([&] {
        return monitoredStoreSettled(store) && watchOf(store) && watchOf(store)->isWatching() &&
               !watchOf(store)->hasUnappliedEvents();
    }));
    EXPECT_TRUE(store.changeItems().unstaged.empty()) << "the open's status predates the save";

    clock->advance(10s);
    EXPECT_GE(watchOf(store)->diagnostics().deliveredRefreshCount, 1u);
    EXPECT_TRUE(test::waitFor([&] {
        return monitoredStoreSettled(store) &&
               paths(store.changeItems().unstaged) == std::vector<std::string>{"sub/f.txt"};
    }));
}

// A git that notes each status read it is asked for.
class CountingStatusGit {
  public:
    CountingStatusGit() {
        test::write_file(m_script,
                         "#!/bin/sh\nfor a in \"$@\"; do\n"
                         "  if [ \"$a\" = status ]; then echo >> '" +
                             m_count.string() + "'; break; fi\ndone\nexec git \"$@\"\n");
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
    }
    std::string path() const { return m_script.string(); }
    std::uintmax_t reads() const {
        return std::filesystem::exists(m_count) ? std::filesystem::file_size(m_count) : 0;
    }

  private:
    test::TempDir m_tools{"corvane-counting-git"};
    std::filesystem::path m_script = m_tools.path() / "git";
    std::filesystem::path m_count = m_tools.path() / "reads";
};

// Files dated in the future leave a submodule's index stale after every status of it; a read
// that wrote that index would hear its own write and read again, once a debounce, for ever.
TEST(StoreChangeMonitor, AnIdleSuperprojectIsReadOnceForAnOutsideChange) {
    // With a GIT_CONFIG variable set, status reads the index itself instead of a private copy.
    const test::ScopedVariable noSystem("GIT_CONFIG_NOSYSTEM", nullptr);
    test::SubmoduleFixture fixture;
    fixture.add("sub");
    const auto future = std::filesystem::file_time_type::clock::now() + std::chrono::hours(24);
    std::filesystem::last_write_time(fixture.parent / "sub" / "lib.txt", future);
    std::filesystem::last_write_time(fixture.parent / ".gitmodules", future);
    CountingStatusGit git;
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    WatchedStore watched(fixture.parent, options);
    ASSERT_TRUE(watched.store().changeItems().unstaged.empty());
    const std::uintmax_t before = git.reads();

    fixture.parent.write("outside.txt", "changed\n");
    // Twenty idle seconds on the watch's clock, each with every event the second brought applied
    // and every read it asked for done.
    for (int second = 0; second < 20; ++second) {
        ASSERT_TRUE(test::waitFor([&] {
            return monitoredStoreSettled(watched.store()) &&
                   !watched.monitor().hasUnappliedEvents();
        }));
        watched.clock().advance(1s);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(test::waitFor([&] { return monitoredStoreSettled(watched.store()); }));
    EXPECT_EQ(paths(watched.store().changeItems().unstaged),
              std::vector<std::string>{"outside.txt"});
    EXPECT_GE(git.reads(), before + 1);
    EXPECT_LE(git.reads(), before + 2);
}

TEST(StoreChangeMonitor, AHiddenTabKeepsTheScopeForLater) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    WatchedStore watched(repo);
    watched.store().setTabVisible(false);
    repo.git({"branch", "topic"});
    watched.settle();
    EXPECT_EQ(watched.store().pendingRefreshScope(), RepositoryRefreshScope::all());
    EXPECT_FALSE(watched.store().isRefreshInFlight());
    watched.store().setTabVisible(true);
    EXPECT_TRUE(watched.store().pendingRefreshScope().isEmpty());
    EXPECT_TRUE(watched.store().isRefreshInFlight());
}

TEST(StoreChangeMonitor, TheMonitorEndsWithTheRepository) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    test::TempDir plain("corvane-plain");
    WatchedStore watched(repo);
    QPointer<monitor::RepositoryChangeMonitor> first(watchOf(watched.store()));

    // A failed open leaves no monitor of the previous repository running.
    watched.store().openRepository(
        store::RepositoryPath::resolve(QString::fromStdString(plain.path().string())));
    ASSERT_TRUE(test::waitFor([&] { return monitoredStoreSettled(watched.store()); }));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(watchOf(watched.store()), nullptr);

    watched.store().openRepository(
        store::RepositoryPath::resolve(QString::fromStdString(repo.path().string())));
    ASSERT_TRUE(test::waitFor(
        [&] { return monitoredStoreSettled(watched.store()) && watchOf(watched.store()); }));
    watched.store().shutdown();
    EXPECT_EQ(watchOf(watched.store()), nullptr);
}

// What hears of an open's first status may begin another open at once. The first open's watch
// and reference reads begin only after that status is drawn, and must then not begin at all:
// a watch of the first repository would go on reporting its changes to the store of the second.
TEST(StoreChangeMonitor, AnOpenBegunAtTheFirstStatusOfAnotherWatchesOnlyItsOwnRepository) {
    TempRepo first;
    first.commit_file("a.txt", "1\n", "base");
    TempRepo second;
    second.commit_file("b.txt", "1\n", "base");
    RepositoryStore store({});
    std::vector<std::filesystem::path> watched;
    store.setChangeMonitorFactory([&](const bindings::RepositoryInfo& info,
                                      std::chrono::milliseconds,
                                      std::function<void(RepositoryRefreshScope)>)
                                      -> std::unique_ptr<monitor::ChangeMonitor> {
        watched.push_back(std::filesystem::canonical(info.rootPath));
        return nullptr;
    });
    bool reopened = false;
    QObject::connect(&store, &RepositoryStore::changed, [&](StoreProperty property) {
        if (property == StoreProperty::snapshot && store.snapshot() && !reopened) {
            reopened = true;
            store.openRepository(
                store::RepositoryPath::resolve(QString::fromStdString(second.path().string())));
        }
    });
    store.openRepository(
        store::RepositoryPath::resolve(QString::fromStdString(first.path().string())));
    ASSERT_TRUE(test::waitFor(
        [&] { return reopened && monitoredStoreSettled(store) && !watched.empty(); }));
    // What the first open posted ran long before the second open's own status came.
    QCoreApplication::processEvents();
    EXPECT_EQ(watched, std::vector{std::filesystem::canonical(second.path())});
}

}  // namespace
}  // namespace corvane::store
