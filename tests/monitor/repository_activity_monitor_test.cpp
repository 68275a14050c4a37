#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app_support/app_testing.h"
#include "monitor/repository_activity_monitor.h"
#include "store/repository_store.h"

namespace corvane::monitor {
namespace {

using store::RepositoryStore;

TEST(ActivityMonitor, AHandlerRunsAtOnceWhenNoGitWorkRuns) {
    RepositoryActivityMonitor monitor([] { return false; });
    RepositoryStore idle({});
    monitor.registerWork(&idle, [&idle] { return idle.isMutating(); });
    bool ran = false;
    monitor.runWhenIdle([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(monitor.isDraining());
}

// The shared monitor hears of every store's mutations; handlers wait for the last one and then
// run in the order they came, each once.
TEST(ActivityMonitor, HandlersWaitForMutationsAndRunInOrder) {
    RepositoryActivityMonitor& monitor = RepositoryActivityMonitor::shared();
    RepositoryStore first({});
    RepositoryStore second({});
    const std::int64_t firstMutation = first.beginMutation(QStringLiteral("Working..."));
    const std::int64_t secondMutation = second.beginMutation(QStringLiteral("Working..."));
    std::vector<int> ran;
    monitor.runWhenIdle([&] { ran.push_back(1); });
    monitor.runWhenIdle([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(monitor.idleHandlerCount(), 2u);
    // Both wait in one drain loop.
    EXPECT_TRUE(monitor.isDraining());

    first.finishMutation(firstMutation);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.empty());
    second.finishMutation(secondMutation);
    ASSERT_TRUE(test::waitFor([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    ASSERT_TRUE(test::waitFor([&] { return !monitor.isDraining(); }));
    EXPECT_EQ(monitor.idleHandlerCount(), 0u);
}

// Work that starts again between the end of the wait and a handler's turn puts the handler
// back in the queue.
TEST(ActivityMonitor, WorkThatStartsAgainRequeuesTheHandler) {
    RepositoryActivityMonitor& monitor = RepositoryActivityMonitor::shared();
    RepositoryStore store({});
    std::int64_t mutation = store.beginMutation(QStringLiteral("Working..."));
    int ran = 0;
    monitor.runWhenIdle([&] { ++ran; });
    store.finishMutation(mutation);
    // The handler's own task has not run yet; new work starts first.
    mutation = store.beginMutation(QStringLiteral("Working again..."));
    ASSERT_TRUE(test::waitFor([&] { return monitor.idleHandlerCount() == 1; }));
    EXPECT_EQ(ran, 0);
    store.finishMutation(mutation);
    ASSERT_TRUE(test::waitFor([&] { return ran == 1; }));
    ASSERT_TRUE(test::waitFor([&] { return !monitor.isDraining(); }));
    EXPECT_EQ(ran, 1);
}

TEST(ActivityMonitor, AReleasedStoreNoLongerCounts) {
    RepositoryActivityMonitor monitor([] { return false; });
    auto store = std::make_unique<RepositoryStore>(client::GitClient::Options{});
    RepositoryStore* registered = store.get();
    monitor.registerWork(registered, [registered] { return registered->isMutating(); });
    store->beginMutation(QStringLiteral("Working..."));
    EXPECT_TRUE(monitor.hasActiveGitWork());
    store.reset();
    EXPECT_FALSE(monitor.hasActiveGitWork());
}

// A git write the core reports counts as work while no store mutates; the wait ends with it.
TEST(ActivityMonitor, TheCoresGitWritesCountAsWork) {
    bool writing = true;
    RepositoryActivityMonitor monitor([&] { return writing; });
    EXPECT_TRUE(monitor.hasActiveGitWork());
    bool ran = false;
    monitor.runWhenIdle([&] { ran = true; });
    EXPECT_TRUE(monitor.isDraining());
    EXPECT_FALSE(ran);
    writing = false;
    ASSERT_TRUE(test::waitFor([&] { return ran; }));
    EXPECT_FALSE(monitor.isDraining());
    // The shared monitor asks the core, which runs no write here.
    EXPECT_FALSE(RepositoryActivityMonitor::shared().hasActiveGitWork());
}

}  // namespace
}  // namespace corvane::monitor
