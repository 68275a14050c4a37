#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>

#include "app_support/app_testing.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"

namespace corvane::store {
namespace {

// The whole road of the first window without its widgets: open, stage, unstage, refresh after
// an outside change, close, and a store released while its client still had work queued.
TEST(StoreRoad, OpenStageUnstageAndClose) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.write("a.txt", "2\n");
    repo.write("b.txt", "b\n");
    auto store = std::make_unique<RepositoryStore>(client::GitClient::Options{});
    const auto settled = [&] {
        return store->snapshot() && !store->isOpening() && !store->isMutating() &&
               !store->isRefreshInFlight();
    };
    store->openRepository(
        store::RepositoryPath::resolve(QString::fromStdString(repo.path().string())));
    ASSERT_TRUE(test::waitFor(settled));
    ASSERT_EQ(store->changeItems().unstaged.size(), 2u);

    store->stageChangeItems(store->changeItems().unstaged);
    ASSERT_TRUE(test::waitFor(settled));
    EXPECT_EQ(store->changeItems().staged.size(), 2u);
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\nb.txt\n");

    store->unstageChangeItems({store->changeItems().staged.front()});
    ASSERT_TRUE(test::waitFor(settled));
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "b.txt\n");

    repo.git({"add", "a.txt"});
    store->requestRefresh(false, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor(settled));
    EXPECT_EQ(store->changeItems().staged.size(), 2u);

    store->requestRefresh(false, RepositoryRefreshScope::all(), false);
    store->shutdown();
    store.reset();
    EXPECT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
    // A cancelled task that was asleep (the navigation save) wakes on a turn of the event loop
    // and ends there; a program that quits before serving it leaves its frame behind.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace corvane::store
