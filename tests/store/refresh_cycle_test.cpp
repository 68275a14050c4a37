/*
 * Exercises when the store refreshes: whether a request starts at once, waits as the single
 * pending request or is dropped, and what a finished refresh publishes. OpenStore supplies an
 * opened repository with one commit, and the tests then change visibility, activity, mutations or
 * the manual clock and look at the store between steps. In requestRefresh the first argument makes
 * the request quiet, the second names what to read and the third ties it to a visible window.
 * Starting and queueing can be seen as soon as that call returns, while results need a wait
 * through settledAgain or waitFor.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app_support/held_git.h"
#include "store_testing.h"

namespace corvane::store {
namespace {

using namespace std::chrono_literals;
using testing::monitorOf;
using testing::openAndSettle;
using testing::RecordingMonitor;
using testing::settled;
using testing::StoreFixture;

const RepositoryRefreshScope status = RepositoryRefreshScope::workingTree();

std::int64_t noticesOf(const QSignalSpy& spy, StoreProperty property) {
    return std::count_if(spy.begin(), spy.end(), [property](const QList<QVariant>& arguments) {
        return arguments[0].value<StoreProperty>() == property;
    });
}

struct OpenStore {
    StoreFixture fixture;
    test::TempRepo repo;
    // Declared last, so it is destroyed first, while the repository folder and the fixture are
    // still there.
    std::unique_ptr<RepositoryStore> store;

    explicit OpenStore(client::GitClient::Options options = {}) {
        repo.commit_file("f.txt", "1\n", "base");
        store = fixture.makeStore(std::move(options));
        // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed
        // opening is reported here and the test runs on.
        EXPECT_TRUE(openAndSettle(*store, repo.path()));
    }
    bool settledAgain() const {
        return test::waitFor([&] { return settled(*store); });
    }
    // Lets the save the opening scheduled pass: no test of the clock is about it.
    bool passOpeningSave() const {
        fixture.clock->advance(1s);
        return test::waitFor([&] { return fixture.clock->pendingSleeps().empty(); });
    }
};

TEST(RefreshCycle, RequestsAreDroppedWithoutARepositoryAndWhileOpening) {
    StoreFixture fixture;
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    const auto store = fixture.makeStore();
    store->requestRefresh(false, RepositoryRefreshScope::all(), false);
    EXPECT_FALSE(store->isRefreshInFlight());
    EXPECT_TRUE(store->pendingRefreshScope().isEmpty());

    store->openRepository(store::RepositoryPath::resolve(testing::pathOf(repo.path())));
    ASSERT_TRUE(store->isOpening());
    store->requestRefresh(false, RepositoryRefreshScope::all(), false);
    // On an open repository a hidden tab makes the store queue a request, but while opening it is
    // dropped all the same, so showing the tab again has nothing to replay.
    store->setTabVisible(false);
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    EXPECT_TRUE(store->pendingRefreshScope().isEmpty());
    store->setTabVisible(true);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_FALSE(store->isRefreshInFlight());
}

TEST(RefreshCycle, RequestsThatMayNotStartMergeIntoOnePendingRequest) {
    OpenStore open;
    RepositoryStore& store = *open.store;
    const std::uint64_t revision = store.workingDiffInputRevision();
    // An open mutation is what holds refreshes back here; the generation it returns is handed to
    // finishMutation, which lets the merged request go.
    const std::int64_t generation = store.beginMutation(QStringLiteral("Working..."));
    store.requestRefresh(true, status, true);
    EXPECT_EQ(store.workingDiffInputRevision(), revision);
    store.requestRefresh(false, RepositoryRefreshScope::stashes(), false);
    // A request that shows progress marks the working diff stale even when it only queues.
    EXPECT_EQ(store.workingDiffInputRevision(), revision + 1);
    EXPECT_FALSE(store.isRefreshInFlight());
    // Merging takes the union of the scopes and the wider of the flags: the second request alone
    // showed progress and allowed a hidden window, and the merged one does both.
    EXPECT_EQ(store.pendingRefreshScope(), status | RepositoryRefreshScope::stashes());
    EXPECT_TRUE(store.pendingRefreshShowsProgress());
    EXPECT_TRUE(store.pendingRefreshAllowsOccludedWindow());

    store.finishMutation(generation);
    EXPECT_TRUE(store.isRefreshInFlight());
    EXPECT_TRUE(store.isRefreshing());
    EXPECT_TRUE(store.pendingRefreshScope().isEmpty());
    EXPECT_FALSE(store.pendingRefreshShowsProgress());
    EXPECT_FALSE(store.pendingRefreshAllowsOccludedWindow());
    EXPECT_EQ(store.statusMessage(), u"Refreshing...");

    // A request while that refresh runs waits for it and runs once after it.
    store.requestRefresh(true, RepositoryRefreshScope::references(), true);
    EXPECT_EQ(store.pendingRefreshScope(), RepositoryRefreshScope::references());
    ASSERT_TRUE(open.settledAgain());
    EXPECT_TRUE(store.pendingRefreshScope().isEmpty());
    EXPECT_FALSE(store.isRefreshing());
}

TEST(RefreshCycle, HiddenTabsAndWindowsQueueAndReplayWhenShown) {
    OpenStore open;
    RepositoryStore& store = *open.store;

    store.setTabVisible(false);
    store.requestRefresh(true, status, true);
    EXPECT_FALSE(store.isRefreshInFlight());
    store.setTabVisible(true);
    EXPECT_TRUE(store.isRefreshInFlight());
    ASSERT_TRUE(open.settledAgain());

    // A quiet request that needs a visible window waits for the window.
    store.setWindowVisible(false);
    store.requestRefresh(true, status, true);
    EXPECT_FALSE(store.isRefreshInFlight());
    store.setWindowVisible(true);
    EXPECT_TRUE(store.isRefreshInFlight());
    ASSERT_TRUE(open.settledAgain());

    // Without automatic refresh, showing the window leaves it queued, as does showing the tab.
    store.setAutomaticRefreshEnabled(false);
    store.setWindowVisible(false);
    store.requestRefresh(true, status, true);
    store.setWindowVisible(true);
    EXPECT_FALSE(store.isRefreshInFlight());
    store.setTabVisible(false);
    store.setTabVisible(true);
    EXPECT_FALSE(store.isRefreshInFlight());
    EXPECT_EQ(store.pendingRefreshScope(), status);
    // A request that allows a hidden window is replayed when the tab shows, whatever the setting.
    store.setTabVisible(false);
    store.requestRefresh(true, RepositoryRefreshScope::stashes(), false);
    // The stashes request merges into the status request still queued, and the merged one allows a
    // hidden window. That is enough to start it on showing the tab even though automatic refresh
    // is off.
    store.setTabVisible(true);
    EXPECT_TRUE(store.isRefreshInFlight());
    ASSERT_TRUE(open.settledAgain());
}

TEST(RefreshCycle, ActivationReplaysWhatChangedWhileTheApplicationWasInactive) {
    OpenStore open;
    RepositoryStore& store = *open.store;
    ASSERT_NE(monitorOf(store), nullptr);
    EXPECT_TRUE(monitorOf(store)->started);
    EXPECT_EQ(open.fixture.lastDebounce, 1000ms);

    // Activation with nothing pending asks for nothing.
    store.setApplicationActive(false);
    store.setApplicationActive(true);
    EXPECT_FALSE(store.isRefreshInFlight());

    store.setApplicationActive(false);
    const std::uint64_t revision = store.workingDiffInputRevision();
    // The delivery arrives while the application is inactive: it marks the working diff stale and
    // queues, and activation then starts the refresh without showing progress.
    monitorOf(store)->deliver(status);
    ASSERT_TRUE(test::waitFor([&] { return !store.pendingRefreshScope().isEmpty(); }));
    EXPECT_EQ(store.workingDiffInputRevision(), revision + 1);
    EXPECT_FALSE(store.isRefreshInFlight());
    store.setApplicationActive(true);
    EXPECT_TRUE(store.isRefreshInFlight());
    EXPECT_FALSE(store.isRefreshing());
    ASSERT_TRUE(open.settledAgain());

    // A delivery while everything is shown refreshes at once.
    monitorOf(store)->deliver(RepositoryRefreshScope::references());
    ASSERT_TRUE(test::waitFor([&] { return store.isRefreshInFlight(); }));
    // This delivery went straight into a refresh and left the revision alone; the one step up from
    // before came from the delivery that had to queue.
    EXPECT_EQ(store.workingDiffInputRevision(), revision + 1);
    ASSERT_TRUE(open.settledAgain());
}

TEST(RefreshCycle, SwitchingAutomaticRefreshOnQueuesOrRefreshesEverything) {
    OpenStore open;
    RepositoryStore& store = *open.store;
    store.setAutomaticRefreshEnabled(false);
    store.setTabVisible(false);
    // With the tab hidden, switching on queues a quiet refresh of everything, which showing the
    // tab then starts. With the tab shown, as in the second half, switching on starts it at once.
    store.setAutomaticRefreshEnabled(true);
    EXPECT_EQ(store.pendingRefreshScope(), RepositoryRefreshScope::all());
    EXPECT_FALSE(store.pendingRefreshShowsProgress());
    store.setTabVisible(true);
    EXPECT_TRUE(store.isRefreshInFlight());
    ASSERT_TRUE(open.settledAgain());

    store.setAutomaticRefreshEnabled(false);
    store.setAutomaticRefreshEnabled(true);
    EXPECT_TRUE(store.isRefreshInFlight());
    EXPECT_FALSE(store.isRefreshing());
    ASSERT_TRUE(open.settledAgain());
}

TEST(RefreshCycle, ThePeriodicLoopAsksEveryThirtyOrHundredTwentySeconds) {
    OpenStore open;
    RepositoryStore& store = *open.store;
    testing::ManualClock& clock = *open.fixture.clock;
    ASSERT_TRUE(open.passOpeningSave());

    client::CancellationToken loop;
    // The coroutine runs up to its first sleep before this call returns, so 30 s is pending at
    // once. It goes on looping until the token is cancelled, which the end of the test does.
    QCoro::Task<> running = store.runPeriodicRefresh(loop);
    ASSERT_EQ(clock.pendingSleeps(), std::vector<std::chrono::milliseconds>{30s});
    // 29 s leaves the sleep one second short; the events are processed so that a loop that woke
    // too early would show itself before the check.
    clock.advance(29s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.isRefreshInFlight());
    clock.advance(1s);
    ASSERT_TRUE(test::waitFor([&] { return store.isRefreshInFlight(); }));
    EXPECT_FALSE(store.isRefreshing());
    ASSERT_TRUE(open.settledAgain());

    // The interval is read before each sleep: the sleep already begun keeps its 30 s.
    store.setApplicationActive(false);
    ASSERT_TRUE(test::waitFor(
        [&] { return clock.pendingSleeps() == std::vector{std::chrono::milliseconds(30s)}; }));
    clock.advance(30s);
    ASSERT_TRUE(test::waitFor(
        [&] { return clock.pendingSleeps() == std::vector{std::chrono::milliseconds(120s)}; }));
    ASSERT_TRUE(open.settledAgain());

    // A hidden tab or automatic refresh switched off asks for nothing.
    store.setTabVisible(false);
    // In its own turn the loop leaves no pending request behind, unlike requestRefresh on a hidden
    // tab. Waiting for the next 120 s sleep makes sure that the turn is over before the check.
    clock.advance(120s);
    ASSERT_TRUE(test::waitFor(
        [&] { return clock.pendingSleeps() == std::vector{std::chrono::milliseconds(120s)}; }));
    EXPECT_TRUE(store.pendingRefreshScope().isEmpty());
    store.setTabVisible(true);
    store.setAutomaticRefreshEnabled(false);
    clock.advance(120s);
    ASSERT_TRUE(test::waitFor(
        [&] { return clock.pendingSleeps() == std::vector{std::chrono::milliseconds(120s)}; }));
    EXPECT_FALSE(store.isRefreshInFlight());

    loop.cancel();
    ASSERT_TRUE(test::waitFor([&] { return clock.pendingSleeps().empty(); }));
}

TEST(RefreshCycle, AnUnchangedSnapshotIsNotPublishedAgain) {
    OpenStore open;
    RepositoryStore& store = *open.store;
    // Attached after opening, so notices from the opening are not counted; the quiet refresh that
    // finds nothing new must then add none for the three properties checked.
    QSignalSpy spy(&store, &RepositoryStore::changed);
    store.requestRefresh(true, status, false);
    ASSERT_TRUE(open.settledAgain());
    EXPECT_EQ(noticesOf(spy, StoreProperty::snapshot), 0);
    EXPECT_EQ(noticesOf(spy, StoreProperty::selectedItemIDs), 0);
    EXPECT_EQ(noticesOf(spy, StoreProperty::statusMessage), 0);

    open.repo.write("f.txt", "2\n");
    store.requestRefresh(true, status, false);
    ASSERT_TRUE(open.settledAgain());
    EXPECT_EQ(noticesOf(spy, StoreProperty::snapshot), 1);
    EXPECT_EQ(store.statusMessage(), u"1 unstaged, 0 staged");
    ASSERT_EQ(store.changeItems().unstaged.size(), 1u);
}

// What a confirmation checks before it acts is the repository generation: three periodic
// refreshes that find the state shown keep it, so a question asked before them is answered at
// the first press; a refresh that finds a real change moves it on.
TEST(RefreshCycle, RefreshesThatFindTheShownStateKeepTheGeneration) {
    OpenStore open;
    RepositoryStore& store = *open.store;
    testing::ManualClock& clock = *open.fixture.clock;
    ASSERT_TRUE(open.passOpeningSave());
    client::CancellationToken loop;
    QCoro::Task<> running = store.runPeriodicRefresh(loop);
    const std::int64_t asked = store.repositoryGeneration();
    for (int refresh = 0; refresh < 3; ++refresh) {
        // Advancing with no sleep pending would wake nothing, so the loop is first given time to
        // begin its next sleep.
        ASSERT_TRUE(test::waitFor([&] { return !clock.pendingSleeps().empty(); }));
        clock.advance(30s);
        ASSERT_TRUE(test::waitFor([&] { return store.isRefreshInFlight(); }));
        ASSERT_TRUE(open.settledAgain());
    }
    EXPECT_EQ(store.repositoryGeneration(), asked);

    open.repo.write("f.txt", "2\n");
    ASSERT_TRUE(test::waitFor([&] { return !clock.pendingSleeps().empty(); }));
    clock.advance(30s);
    ASSERT_TRUE(test::waitFor([&] { return store.isRefreshInFlight(); }));
    ASSERT_TRUE(open.settledAgain());
    EXPECT_NE(store.repositoryGeneration(), asked);
    loop.cancel();
    // Nor is the save of the selection that the changed file brought.
    clock.advance(1s);
    ASSERT_TRUE(test::waitFor([&] { return clock.pendingSleeps().empty(); }));
}

// A git whose status reads fail while a marker file exists.
class FailingStatusGit {
  public:
    // The marker is looked up on each call, so failing can be switched on while a store is already
    // open. A status call then prints the message and ends with 128, before exec would hand the
    // call to the real git found on PATH.
    FailingStatusGit() {
        test::write_file(m_script,
                         "#!/bin/sh\nfor a in \"$@\"; do\n"
                         "  if [ \"$a\" = status ] && [ -e '" +
                             marker().string() +
                             "' ]; then echo 'fatal: status read refused' >&2; exit 128; fi\n"
                             "done\nexec git \"$@\"\n");
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
    }
    std::string path() const { return m_script.string(); }
    void failFromNowOn() const { test::write_file(marker(), ""); }

  private:
    std::filesystem::path marker() const { return m_tools.path() / "fail"; }
    test::TempDir m_tools{"corvane-failing-git"};
    std::filesystem::path m_script = m_tools.path() / "git";
};

TEST(RefreshCycle, AFailedRefreshAlertsOnlyWhenItShowedProgress) {
    FailingStatusGit git;
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    // git stands before it, so the script outlives the store. Opening reads the status too, and
    // for that reason the failing is switched on after it.
    OpenStore open(options);
    RepositoryStore& store = *open.store;
    git.failFromNowOn();

    store.requestRefresh(true, status, false);
    ASSERT_TRUE(open.settledAgain());
    EXPECT_EQ(store.statusMessage(), u"Refresh failed");
    EXPECT_FALSE(store.presentedError().has_value());

    // A queued request still runs after a failure.
    store.requestRefresh(false, RepositoryRefreshScope::all(), false);
    store.requestRefresh(true, RepositoryRefreshScope::stashes(), false);
    EXPECT_EQ(store.pendingRefreshScope(), RepositoryRefreshScope::stashes());
    // An empty pending scope together with a settled store means that the queued refresh has
    // started and ended too. The alert raised by the first one must still stand.
    ASSERT_TRUE(
        test::waitFor([&] { return store.pendingRefreshScope().isEmpty() && settled(store); }));
    EXPECT_EQ(store.statusMessage(), u"Refresh failed");
    ASSERT_TRUE(store.presentedError().has_value());
    EXPECT_TRUE(store.presentedError()->contains(u"status read refused"));
}

// A mutation that begins while a refresh reads makes the read's late result stale: it changes
// nothing. The read writes no index of the repository, so the watch is never told to ignore the
// index for it.
TEST(RefreshCycle, AMutationOvertakesARunningRefresh) {
    test::HeldGit git;
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    OpenStore open(options);
    RepositoryStore& store = *open.store;
    RecordingMonitor* monitor = monitorOf(store);
    ASSERT_NE(monitor, nullptr);
    // A copy, so the comparison at the end is with the state before the refresh, whatever the
    // store does to its own snapshot.
    const bindings::StatusSnapshot before = *store.snapshot();

    // Gives the held read something new to find: with an unchanged tree a late result that was
    // applied would look the same as one that was dropped.
    open.repo.write("f.txt", "changed\n");
    git.arm();
    store.requestRefresh(false, RepositoryRefreshScope::all(), false);
    EXPECT_FALSE(monitor->statusReadActive);
    // From here the read is known to be under way, so beginMutation falls in the middle of it. The
    // mutation takes over at once: both refresh flags drop without waiting for the process.
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    const std::int64_t generation = store.beginMutation(QStringLiteral("Working..."));
    EXPECT_FALSE(store.isRefreshing());
    EXPECT_FALSE(store.isRefreshInFlight());
    git.release();
    ASSERT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
    // After the process has ended its result still has to come in through the event loop. Without
    // these turns the checks below could pass simply because nothing had been delivered yet.
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(monitor->statusReadActive);
    EXPECT_FALSE(monitor->gitIndexSuppressionDeadline.has_value());
    EXPECT_EQ(*store.snapshot(), before);
    EXPECT_EQ(store.statusMessage(), u"Working...");
    EXPECT_TRUE(store.isMutating());
    EXPECT_FALSE(store.presentedError().has_value());

    // Queued while the mutation is open and started by finishMutation; this read does find the
    // changed file, which shows that there was a change for the overtaken read to report.
    store.requestRefresh(true, status, false);
    store.finishMutation(generation);
    ASSERT_TRUE(open.settledAgain());
    EXPECT_EQ(store.changeItems().unstaged.size(), 1u);
}

}  // namespace
}  // namespace corvane::store
