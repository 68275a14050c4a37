#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "app_support/app_testing.h"
#include "store/diff_pipeline.h"

namespace corvane::store {
namespace {

// Three reads queued one behind the other start in their order, each only after the one before
// it has ended, whichever way that one ended.
TEST(DiffReadPipeline, EachReadStartsAfterThePreviousEnded) {
    std::shared_ptr<DiffReadGate> tail;
    std::vector<int> started;
    std::vector<std::optional<DiffReadTurn>> held(3);
    const auto read = [&](int number) -> QCoro::Task<> {
        auto own = std::make_shared<DiffReadGate>();
        DiffReadTurn turn(std::exchange(tail, own), own);
        QCoro::Task<> waiting = turn.waitForPrevious();
        co_await std::move(waiting);
        started.push_back(number);
        // The read "runs" until the test releases it.
        held[static_cast<std::size_t>(number)].emplace(std::move(turn));
    };
    for (int number = 0; number < 3; ++number) {
        read(number);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(started, std::vector<int>{0});

    held[0].reset();
    ASSERT_TRUE(test::waitFor([&] { return started.size() == 2; }));
    EXPECT_EQ(started, (std::vector<int>{0, 1}));
    QCoreApplication::processEvents();
    EXPECT_EQ(started.size(), 2u);

    held[1].reset();
    ASSERT_TRUE(test::waitFor([&] { return started.size() == 3; }));
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
    held[2].reset();
    EXPECT_TRUE(tail->isOpen);
}

}  // namespace
}  // namespace corvane::store
