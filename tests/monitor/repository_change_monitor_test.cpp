#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "monitor/manual_clock.h"
#include "monitor/repository_change_monitor.h"
#include "support/temp_repo.h"

namespace corvane::monitor {
namespace {

using namespace std::chrono_literals;
using Scope = monitor::RepositoryRefreshScope;
using test::TempRepo;

// A repository with a monitor on a clock that moves only when the test says so. After a
// command has run, every event it caused is already queued: `settle` applies them all, and the
// clock is then advanced through the debounce, so nothing depends on how fast the machine is.
class Watched {
  public:
    explicit Watched(ChangeMonitorOptions options = {},
                     const std::function<void(const TempRepo&)>& prepare = {}) {
        m_repo.commit_file("f.txt", "1\n", "base");
        if (prepare) {
            prepare(m_repo);
        }
        options.clock = m_clock;
        const std::string git = (m_repo / ".git").string();
        m_monitor = std::make_unique<RepositoryChangeMonitor>(
            m_repo.path().string(), git, git, 1000ms,
            [this](Scope scope) { m_delivered.push_back(scope.rawValue); }, options);
        m_monitor->start(fileClockNow());
        EXPECT_TRUE(test::waitFor([&] { return m_monitor->isWatching(); }));
        // Whatever the setup found changed (the repository was made a moment ago) is delivered
        // and forgotten before the test begins.
        settle();
        m_clock->advance(10s);
        m_delivered.clear();
        m_baseline = m_monitor->diagnostics();
    }

    TempRepo& repo() { return m_repo; }
    RepositoryChangeMonitor& monitor() { return *m_monitor; }
    test::ManualClock& clock() { return *m_clock; }
    std::vector<std::int64_t>& delivered() { return m_delivered; }

    void settle() {
        ASSERT_TRUE(test::waitFor([&] { return !m_monitor->hasUnappliedEvents(); }));
    }

    // Settles, then checks that nothing comes before the debounce has passed, and answers (and
    // forgets) what comes at its end.
    std::vector<std::int64_t> deliveriesAfterDebounce() {
        settle();
        m_clock->advance(999ms);
        EXPECT_TRUE(m_delivered.empty());
        m_clock->advance(1ms);
        std::vector<std::int64_t> first = m_delivered;
        m_clock->advance(10s);
        EXPECT_EQ(m_delivered, first) << "a second delivery followed";
        m_delivered.clear();
        return first;
    }

    std::uint64_t classifiedSinceStart() const {
        return m_monitor->diagnostics().classifiedBatchCount - m_baseline.classifiedBatchCount;
    }
    std::uint64_t deliveredSinceStart() const {
        return m_monitor->diagnostics().deliveredRefreshCount - m_baseline.deliveredRefreshCount;
    }

    // The event paths of the batches applied since the start, as far as they were sampled.
    std::vector<std::string> sampledPaths() const {
        std::vector<std::string> paths;
        for (const auto& batch : m_monitor->diagnostics().recentBatches) {
            for (const std::string& path : batch.samplePaths.value_or(std::vector<std::string>{})) {
                paths.push_back(path);
            }
        }
        return paths;
    }

    bool sawFlag(std::uint32_t flag) const {
        for (const auto& batch : m_monitor->diagnostics().recentBatches) {
            for (const std::uint32_t flags : batch.sampleFlags) {
                if ((flags & flag) != 0) {
                    return true;
                }
            }
        }
        return false;
    }

  private:
    TempRepo m_repo;
    std::shared_ptr<test::ManualClock> m_clock = std::make_shared<test::ManualClock>();
    std::vector<std::int64_t> m_delivered;
    std::unique_ptr<RepositoryChangeMonitor> m_monitor;
    RepositoryMonitorDiagnostics m_baseline;
};

struct TerminalCase {
    const char* name;
    // Run before the monitor starts.
    void (*prepare)(const TempRepo&);
    void (*run)(const TempRepo&);
    std::int64_t expected;
};

std::ostream& operator<<(std::ostream& out, const TerminalCase& c) {
    return out << c.name;
}

class TerminalCommand : public testing::TestWithParam<TerminalCase> {};

// What a user does in a terminal beside the application gives exactly one refresh request
// with the scope it needs.
TEST_P(TerminalCommand, GivesOneRefreshOfItsScope) {
    const TerminalCase& c = GetParam();
    Watched watched;
    c.prepare(watched.repo());
    watched.settle();
    watched.clock().advance(10s);
    watched.delivered().clear();

    c.run(watched.repo());
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, TerminalCommand,
    testing::Values(
        TerminalCase{"outside_edit", [](const TempRepo&) {},
                     [](const TempRepo& repo) { repo.write("f.txt", "2\n"); }, 1},
        TerminalCase{"git_add", [](const TempRepo& repo) { repo.write("f.txt", "2\n"); },
                     [](const TempRepo& repo) {
                         repo.git({"add", "f.txt"});
                     },
                     1},
        TerminalCase{"git_commit", [](const TempRepo& repo) { repo.write("f.txt", "2\n"); },
                     [](const TempRepo& repo) {
                         repo.git({"commit", "-qam", "next"});
                     },
                     15},
        TerminalCase{"git_checkout_new_branch", [](const TempRepo&) {},
                     [](const TempRepo& repo) {
                         repo.git({"checkout", "-q", "-b", "topic"});
                     },
                     15},
        TerminalCase{"git_stash", [](const TempRepo& repo) { repo.write("f.txt", "2\n"); },
                     [](const TempRepo& repo) {
                         repo.git({"stash", "-q"});
                     },
                     15},
        TerminalCase{"git_config", [](const TempRepo&) {},
                     [](const TempRepo& repo) {
                         repo.git({"config", "corvane.test", "1"});
                     },
                     3}),
    [](const testing::TestParamInfo<TerminalCase>& row) { return std::string(row.param.name); });

TEST(ChangeMonitor, TwoBurstsHalfASecondApartGiveOneDelivery) {
    Watched watched;
    watched.repo().write("f.txt", "2\n");
    watched.settle();
    watched.clock().advance(500ms);
    watched.repo().git({"config", "corvane.test", "1"});
    // One second after the second burst, with the scopes of both.
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{3});
    EXPECT_EQ(watched.classifiedSinceStart(), 2u);
    EXPECT_EQ(watched.deliveredSinceStart(), 1u);
}

TEST(ChangeMonitor, AnIndexChangeDuringTheStoresReadIsIgnoredAndSeenLater) {
    Watched watched;
    watched.repo().write("f.txt", "2\n");
    watched.settle();
    watched.clock().advance(10s);
    watched.delivered().clear();
    const auto ignoredBefore = watched.monitor().diagnostics().ignoredBatchCount;

    // The store's own index write: no refresh for that.
    watched.monitor().setStatusReadActive(true);
    watched.repo().git({"add", "f.txt"});
    watched.settle();
    EXPECT_TRUE(watched.monitor().diagnostics().suppressGitIndexChanges);
    watched.monitor().setStatusReadActive(false);
    watched.monitor().setGitIndexSuppressionDeadline(watched.clock().now() + 1s);
    watched.clock().advance(5s);
    EXPECT_TRUE(watched.delivered().empty());
    EXPECT_GT(watched.monitor().diagnostics().ignoredBatchCount, ignoredBefore);
    EXPECT_FALSE(watched.monitor().diagnostics().suppressGitIndexChanges);

    // Later the same kind of change refreshes the working tree.
    watched.repo().git({"reset", "-q", "--", "f.txt"});
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{1});
}

// An outside `git reset` just after the store's read lands in the window in which index
// events are ignored; the index it left behind still asks for a refresh when the window ends.
TEST(ChangeMonitor, AnIndexChangedInTheWindowAfterTheReadRefreshesWhenTheWindowEnds) {
    Watched watched;
    watched.repo().write("f.txt", "2\n");
    watched.repo().git({"add", "f.txt"});
    watched.settle();
    watched.clock().advance(10s);
    watched.delivered().clear();

    watched.monitor().setStatusReadActive(true);
    watched.monitor().setStatusReadActive(false);
    watched.monitor().setGitIndexSuppressionDeadline(watched.clock().now() + 1s);
    watched.repo().git({"reset", "-q", "--", "f.txt"});
    watched.settle();
    EXPECT_EQ(watched.monitor().diagnostics().recentBatches.back().scope, 0);
    watched.clock().advance(999ms);
    EXPECT_TRUE(watched.delivered().empty());
    // The window ends; the refresh comes one debounce later.
    watched.clock().advance(1ms);
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{1});

    // An index left as the read left it asks for nothing.
    watched.delivered().clear();
    watched.monitor().setStatusReadActive(true);
    watched.monitor().setStatusReadActive(false);
    watched.monitor().setGitIndexSuppressionDeadline(watched.clock().now() + 1s);
    watched.clock().advance(10s);
    EXPECT_TRUE(watched.delivered().empty());
}

TEST(ChangeMonitor, ANewFoldersFilesAreSeen) {
    Watched watched;
    // Written before the monitor reads the folder's creation, so before its watch exists.
    watched.repo().write("new/deeper/inside.txt", "x\n");
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{1});
    const std::string newFile = (watched.repo() / "new/deeper/inside.txt").string();
    auto paths = watched.sampledPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), newFile), paths.end());

    // The new folders are watched now.
    const auto batchesBefore = watched.classifiedSinceStart();
    watched.repo().write("new/deeper/inside.txt", "y\n");
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{1});
    EXPECT_EQ(watched.classifiedSinceStart(), batchesBefore + 1);
    EXPECT_EQ(watched.monitor().diagnostics().recentBatches.back().samplePaths,
              std::vector<std::string>{newFile});
}

// A folder moved within the tree keeps being watched under its new name; one moved out is no
// longer reported.
TEST(ChangeMonitor, FoldersMovedInAndOutOfTheTree) {
    Watched watched;
    watched.repo().write("a/x.txt", "1\n");
    watched.deliveriesAfterDebounce();
    std::filesystem::rename(watched.repo() / "a", watched.repo() / "b");
    watched.deliveriesAfterDebounce();
    watched.repo().write("b/x.txt", "2\n");
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{1});
    EXPECT_EQ(watched.monitor().diagnostics().recentBatches.back().samplePaths,
              std::vector<std::string>{(watched.repo() / "b/x.txt").string()});

    const std::filesystem::path outside = watched.repo().path().parent_path() / "outside";
    std::filesystem::rename(watched.repo() / "b", outside);
    watched.deliveriesAfterDebounce();
    test::write_file(outside / "x.txt", "3\n");
    watched.settle();
    watched.clock().advance(10s);
    EXPECT_TRUE(watched.delivered().empty());
}

// Events lost to a full kernel queue give one whole refresh, and folders made meanwhile are
// watched all the same.
TEST(ChangeMonitor, AnOverflowGivesOneWholeRefresh) {
    Watched watched;
    std::size_t queueLimit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queueLimit;
    // Each new file queues a creation, a modification and a close.
    const std::size_t files = queueLimit / 2 + 100;
    for (std::size_t i = 0; i < files; ++i) {
        std::ofstream(watched.repo() / ("f" + std::to_string(i))) << i;
    }
    // Made while the queue is full: its creation is lost.
    watched.repo().write("late/sub/x", "1");
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{15});
    EXPECT_TRUE(watched.sawFlag(event_flag::kernelDropped));

    watched.repo().write("late/sub/x", "2");
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{1});
}

// Runs `name` ("Suite.Test") of this program again in a process of the user nobody, which has
// a temporary folder of its own beside this process's, and expects it to pass.
void expectPassesAsNobody(const std::string& name) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"),
                       test::qpath(std::filesystem::temp_directory_path().parent_path()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(125);
        }
    });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromStdString(name)});
    ASSERT_TRUE(test::waitFor([&] { return child.state() == QProcess::NotRunning; }));
    if (child.error() == QProcess::FailedToStart) {
        GTEST_SKIP() << "the user nobody cannot start this test program here";
    }
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// A folder that appears and cannot be read may hide changes: only a whole refresh is safe.
// Every folder is readable for root, so there the test runs as another user.
TEST(ChangeMonitor, AnUnreadableNewFolderGivesAWholeRefresh) {
    if (::geteuid() == 0) {
        expectPassesAsNobody("ChangeMonitor.AnUnreadableNewFolderGivesAWholeRefresh");
        return;
    }
    Watched watched;
    const std::filesystem::path locked = watched.repo() / "locked";
    std::filesystem::create_directory(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{15});
    EXPECT_TRUE(watched.sawFlag(event_flag::mustScanSubDirs));
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(ChangeMonitor, TheRootMovedAwayIsReported) {
    Watched watched;
    std::filesystem::rename(watched.repo().path(), watched.repo().path().parent_path() / "moved");
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{15});
    EXPECT_TRUE(watched.sawFlag(event_flag::rootChanged));
    std::filesystem::rename(watched.repo().path().parent_path() / "moved", watched.repo().path());
}

TEST(ChangeMonitor, PastTheWatchLimitTheWorkingTreeIsRefreshedPeriodically) {
    ChangeMonitorOptions options;
    options.watchBudget = 40;
    options.watchLimitRefreshInterval = 30s;
    Watched watched(options, [](const TempRepo& repo) {
        for (int i = 0; i < 60; ++i) {
            repo.write("folder" + std::to_string(i) + "/file", "x");
        }
    });
    ASSERT_TRUE(watched.monitor().diagnostics().watchLimitReached);
    EXPECT_NE(watched.monitor().diagnostics().toJson().find("\"watchLimitReached\":true"),
              std::string::npos);
    watched.settle();
    watched.clock().advance(30s);
    watched.clock().advance(1s);
    EXPECT_EQ(watched.delivered(), std::vector<std::int64_t>{1});
    // The git directory keeps its watches: a new branch is still seen at once.
    watched.delivered().clear();
    watched.repo().git({"branch", "topic"});
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{15});
}

TEST(ChangeMonitor, NothingIsDeliveredAfterStop) {
    Watched watched;
    watched.repo().write("f.txt", "2\n");
    watched.settle();
    watched.monitor().stop();
    watched.clock().advance(10s);
    EXPECT_TRUE(watched.delivered().empty());
    EXPECT_EQ(watched.monitor().diagnostics(), RepositoryMonitorDiagnostics{});

    // Started again, it watches anew.
    watched.monitor().start(fileClockNow());
    ASSERT_TRUE(test::waitFor([&] { return watched.monitor().isWatching(); }));
    watched.settle();
    watched.clock().advance(10s);
    watched.delivered().clear();
    watched.repo().write("f.txt", "3\n");
    EXPECT_EQ(watched.deliveriesAfterDebounce(), std::vector<std::int64_t>{1});
}

// The 21st applied batch evicts the oldest.
TEST(ChangeMonitor, KeepsTheLastTwentyBatches) {
    Watched watched;
    for (int i = 0; i < 25; ++i) {
        watched.repo().write("f.txt", std::to_string(i));
        watched.settle();
    }
    const auto diagnostics = watched.monitor().diagnostics();
    EXPECT_EQ(diagnostics.recentBatches.size(), 20u);
    EXPECT_GE(diagnostics.classifiedBatchCount, 25u);
    EXPECT_EQ(diagnostics.receivedBatchCount, diagnostics.classifiedBatchCount);
}

// The watch is set up after the status it guards was read: what changed since that read began
// is reported once the setup is done. A file written in place changes no folder.
TEST(ChangeMonitor, TheSetupReportsWhatChangedSinceTheShownRead) {
    struct Case {
        const char* name;
        void (*change)(const TempRepo&);
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"nothing", [](const TempRepo&) {}, {}},
        {"a file written in place",
         [](const TempRepo& repo) { repo.write("sub/g.txt", "2\n"); },
         {1}},
        {"a file added", [](const TempRepo& repo) { repo.write("sub/new.txt", "new\n"); }, {1}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TempRepo repo;
        repo.commit_file("sub/g.txt", "1\n", "base");
        // Every file time of the fixture lies before the read.
        const std::int64_t made = fileClockNow();
        ASSERT_TRUE(test::waitFor([&] { return fileClockNow() > made; }));
        const std::int64_t readBegan = fileClockNow();
        row.change(repo);

        const auto clock = std::make_shared<test::ManualClock>();
        ChangeMonitorOptions options;
        options.clock = clock;
        std::vector<std::int64_t> delivered;
        const std::string git = (repo / ".git").string();
        RepositoryChangeMonitor monitor(
            repo.path().string(), git, git, 1000ms,
            [&](Scope scope) { delivered.push_back(scope.rawValue); }, options);
        monitor.start(readBegan);
        ASSERT_TRUE(test::waitFor([&] { return monitor.isWatching(); }));
        ASSERT_TRUE(test::waitFor([&] { return !monitor.hasUnappliedEvents(); }));
        clock->advance(10s);
        EXPECT_EQ(delivered, row.expected);
    }
}

// The real clock: a change reaches the handler on its own, with no test driving time.
TEST(ChangeMonitor, DeliversWithTheSystemClock) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    std::vector<std::int64_t> delivered;
    const std::string git = (repo / ".git").string();
    RepositoryChangeMonitor monitor(repo.path().string(), git, git, 50ms,
                                    [&](Scope scope) { delivered.push_back(scope.rawValue); });
    monitor.start(fileClockNow());
    ASSERT_TRUE(test::waitFor([&] { return monitor.isWatching(); }));
    repo.git({"checkout", "-q", "-b", "topic"});
    ASSERT_TRUE(test::waitFor(
        [&] { return std::find(delivered.begin(), delivered.end(), 15) != delivered.end(); }));
}

}  // namespace
}  // namespace corvane::monitor
