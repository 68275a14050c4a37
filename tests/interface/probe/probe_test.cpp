/*
 * Sends calls from the application's bindings through the core and back into observers written
 * here. An observer is registered in a handle map while the core holds it, and the tests use its
 * use_count and the map itself to see that the entry is gone afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "interface/core_generated.h"

namespace corvane::bindings::probe {
namespace {

struct Collector : ProbeObserver {
    void onCommit(ProbeCommit commit, bool isLast) override {
        commits.push_back(commit);
        last.push_back(isLast);
    }
    std::vector<ProbeCommit> commits;
    std::vector<bool> last;
};

// An observer that registers another one from inside its callback.
struct Nesting : ProbeObserver {
    void onCommit(ProbeCommit, bool) override {
        // insert is called without taking map.lock, unlike get and remove elsewhere in these
        // tests.
        inner = probeObserverHandleMap().insert(std::make_shared<Collector>());
    }
    std::uint64_t inner = 0;
};

// get throws for a handle that is not in the map, which is turned into false here.
bool registered(std::uint64_t handle) {
    auto& map = probeObserverHandleMap();
    std::lock_guard guard(map.lock);
    try {
        map.get(handle);
        return true;
    } catch (const BindingInternalError&) {
        return false;
    }
}

class Callbacks : public testing::Test {
  protected:
    // The callback tables must be registered before an observer reaches the core; the death test
    // below shows what happens otherwise.
    Callbacks() {
        ensureInterfaceInitialized();
        registerCallbackTables();
    }
};

TEST_F(Callbacks, ReportEveryCommitAndReleaseTheObserverOnce) {
    Probe probe;
    auto collector = std::make_shared<Collector>();
    EXPECT_EQ(probe.report(3, collector), 3u);
    ASSERT_EQ(collector->commits.size(), 3u);
    EXPECT_EQ(collector->commits[2], (ProbeCommit{.oid = "commit-2", .number = 2}));
    EXPECT_EQ(collector->last, (std::vector<bool>{false, false, true}));
    // The map keeps no entry once the core handed the handle back.
    EXPECT_EQ(collector.use_count(), 1);
}

TEST_F(Callbacks, AnObserverMayRegisterAnotherFromItsCallback) {
    Probe probe;
    auto nesting = std::make_shared<Nesting>();
    EXPECT_EQ(probe.report(1, nesting), 1u);
    EXPECT_TRUE(registered(nesting->inner));
    auto& map = probeObserverHandleMap();
    std::lock_guard guard(map.lock);
    // Nothing else releases the inner observer, so its entry would stay in the map after the test.
    map.remove(nesting->inner);
}

TEST_F(Callbacks, AnObserverNeverCalledIsStillReleased) {
    Probe probe;
    auto collector = std::make_shared<Collector>();
    EXPECT_EQ(probe.report(0, collector), 0u);
    EXPECT_TRUE(collector->commits.empty());
    EXPECT_EQ(collector.use_count(), 1);
}

TEST_F(Callbacks, ArgumentsNamedLikeTheGeneratedCodesOwnVariablesCrossIntact) {
    Probe probe;
    EXPECT_EQ(probe.echo("r", 7, true, {'d', 'a'}, std::string("o"), "w", 9), "r 7 true da o w 9");
    // Empty values leave their separators standing, hence the double spaces around the "-" of the
    // absent outcome.
    EXPECT_EQ(probe.echo("", 0, false, {}, std::nullopt, "", 0), " 0 false  -  0");
}

TEST(CallbacksDeathTest, ACallbackReleasedBeforeTheTableIsRegisteredStops) {
    // The child process runs only this test, so no Callbacks fixture has registered the table
    // there. The observer is released when it goes out of scope.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH({ corvane::core::interface::probe::ProbeObserver observer(1); },
                 "released before its callback table was registered");
}

}  // namespace
}  // namespace corvane::bindings::probe
