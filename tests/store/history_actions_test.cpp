/*
 * Drives commit actions through a RepositoryStore on temporary git repositories and compares the
 * outcome with what git itself reports. A test builds the repository first, opens a store with the
 * whole history loaded, asks for an action on a row, adjusts the pending request and confirms it.
 * Confirming starts work that ends later, so a test waits for the store to settle before it judges
 * a finished operation. The shared comparison then checks rows, HEAD and changed files together. A
 * second group of checks covers refusals, where the request must come back or HEAD must stay put.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/history_testing.h"

namespace corvane::store {
namespace {

using namespace testing;

// main: base, one, two, three (each adds its own file); topic: a commit made on base.
struct ActionRepository {
    test::TempRepo repo;
    std::string base;
    // Id of topic's tip, kept so that a test can write the branch back to the value it already
    // has.
    std::string topic;

    ActionRepository() {
        base = repo.commit_file("base.txt", "base\n", "base");
        // Branched before main moves on, so the topic commit's parent is base. Cherry-picking it
        // onto main therefore has to make a new commit on top of three.
        repo.create_branch("topic");
        repo.checkout("topic");
        topic = repo.commit_file("topic.txt", "topic\n", "topic work");
        // Back on main, so a store opens with main's tip as HEAD. After the three commits below
        // HEAD is three, HEAD~1 is two and HEAD~2 is one; the reset tests pick their targets by
        // these distances.
        repo.checkout("main");
        repo.commit_file("one.txt", "1\n", "one");
        repo.commit_file("two.txt", "2\n", "two");
        repo.commit_file("three.txt", "3\n", "three");
    }
};

// Stricter than historySettled: the rows can be in place while the selected commit's detail is
// still being read.
bool actionSettled(const RepositoryStore& store) {
    return historySettled(store) && !store.isLoadingCommitDetail();
}

// Searches only the rows loaded so far, so call it once the history has settled and the wanted
// commit is within the current filter. It returns a copy, which stays usable after the store
// replaces its rows.
bindings::CommitSummary rowWithSubject(const RepositoryStore& store, const std::string& subject) {
    const auto row = std::find_if(
        store.historyCommits().begin(), store.historyCommits().end(),
        [&](const bindings::CommitSummary& commit) { return commit.subject == subject; });
    // Throwing keeps the end iterator from being dereferenced, and gtest reports the exception as
    // a failure of the running test.
    if (row == store.historyCommits().end()) {
        throw std::runtime_error("no row " + subject);
    }
    return *row;
}

// The order of the members matters: the fixture must exist before makeStore runs in the
// initializer list, and since members are destroyed in reverse, the store goes before the fixture
// it came from.
struct Opened {
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store;
    explicit Opened(const test::TempRepo& repo) : store(fixture.makeStore()) {
        // A gtest ASSERT returns from its function and cannot be used in a constructor, hence the
        // exception. The history is loaded only if opening succeeded.
        if (!openAndSettle(*store, repo.path()) || !loadWholeHistory(*store)) {
            throw std::runtime_error("the store did not open");
        }
    }
};

// After the operation the history shows git's history and the status git's status.
void expectHistoryAndStatusMatch(RepositoryStore& store, const test::TempRepo& repo) {
    // Settling alone proves little, because the store can look settled with its old rows before a
    // reload begins; the first row must also be HEAD. A view filtered to another reference would
    // never meet this, so callers show the whole history first. A failed ASSERT here leaves only
    // this helper, not the calling test.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return actionSettled(store) && !store.historyCommits().empty() &&
                   store.historyCommits().front().oid == repo.head();
        },
        std::chrono::seconds(20)))
        << store.historyCommits().size() << " rows, first "
        << (store.historyCommits().empty() ? "" : store.historyCommits().front().subject)
        << ", error " << store.historyError().value_or(QString()).toStdString() << ", loading "
        << store.isLoadingHistory() << ", settled " << settled(store);
    // Compares order as well as content. Without a revision git log walks from HEAD, so the store
    // has to list the current branch with all its rows loaded.
    EXPECT_EQ(oidsOf(store.historyCommits()),
              lines(repo.git({"log", "--topo-order", "--format=%H"})));
    ASSERT_TRUE(store.snapshot());
    EXPECT_EQ(store.snapshot()->headOid, repo.head());
    // Sets are used because the store and git need not list the changed files in the same order.
    std::set<std::string> shown;
    for (const bindings::FileChange& change : store.snapshot()->files) {
        shown.insert(change.displayPath);
    }
    std::set<std::string> expected;
    // With -uall git names each untracked file by itself instead of only the directory that holds
    // it.
    for (const std::string& line : lines(repo.git({"status", "--porcelain", "-uall"}))) {
        expected.insert(line.substr(3));
    }
    EXPECT_EQ(shown, expected);
}

TEST(HistoryActions, CherryPickAndRevertThroughTheStore) {
    ActionRepository fixtureRepository;
    test::TempRepo& repo = fixtureRepository.repo;
    Opened opened(repo);
    RepositoryStore& store = *opened.store;

    // The topic commit is not reachable from main, so it has no row to act on until the list is
    // narrowed to its branch.
    store.assignHistoryRefFilter(QStringLiteral("topic"));
    store.loadHistoryPage(true, true, false);
    ASSERT_TRUE(test::waitFor([&] { return actionSettled(store); }));
    // This only opens a request. Nothing changes in the repository until it is confirmed, which
    // leaves room to check the defaults.
    store.performHistoryCommitAction(HistoryCommitAction::cherryPick,
                                     rowWithSubject(store, "topic work"));
    ASSERT_TRUE(store.historyOperationRequest());
    EXPECT_EQ(store.historyResetMode(), bindings::ResetMode::mixed);
    EXPECT_TRUE(store.canConfirmHistoryOperation());
    store.confirmHistoryOperation();
    // The request is gone as soon as the confirming call returns, before the cherry-pick is known
    // to have finished.
    EXPECT_FALSE(store.historyOperationRequest());
    // HEAD's branch did not change, but the filtered view is left for the whole history only
    // by the user; reload it unfiltered for the comparison.
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    // gtest evaluates the streamed text only when the check fails, so the optional is dereferenced
    // only when it holds an error.
    EXPECT_FALSE(store.presentedError()) << store.presentedError()->toStdString();
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "topic work\n");
    EXPECT_EQ(repo.read("topic.txt"), "topic\n");
    store.clearHistoryFilters();
    store.loadHistoryPage(true, true, false);
    expectHistoryAndStatusMatch(store, repo);

    // Two is not the tip here: three and the picked commit lie above it. The revert still applies
    // without a conflict because each commit touches a file of its own.
    store.performHistoryCommitAction(HistoryCommitAction::revert, rowWithSubject(store, "two"));
    store.confirmHistoryOperation();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_FALSE(store.presentedError()) << store.presentedError()->toStdString();
    EXPECT_FALSE(std::filesystem::exists(repo / "two.txt"));
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // ignores the newline that follows.
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}).rfind("Revert \"two\"", 0), 0u);
    expectHistoryAndStatusMatch(store, repo);
}

TEST(HistoryActions, ResetInEachMode) {
    struct ResetCase {
        const char* name;
        bindings::ResetMode mode;
        // git status --porcelain of one.txt..three.txt after resetting main to "one".
        std::string expectedStatus;
    };
    // Going from three back to one takes two commits off the branch. Soft keeps their files in the
    // index, so they show as added; mixed empties them from the index and leaves them untracked;
    // hard removes them from disk too. Git sorts by path, which puts three.txt before two.txt.
    const std::vector<ResetCase> cases = {
        {"soft", bindings::ResetMode::soft, "A  three.txt\nA  two.txt\n"},
        {"mixed", bindings::ResetMode::mixed, "?? three.txt\n?? two.txt\n"},
        {"hard", bindings::ResetMode::hard, ""},
    };
    for (const ResetCase& resetCase : cases) {
        SCOPED_TRACE(resetCase.name);
        // Each mode gets a new repository and store, since a reset moves the branch the next case
        // would start from.
        ActionRepository fixtureRepository;
        test::TempRepo& repo = fixtureRepository.repo;
        Opened opened(repo);
        RepositoryStore& store = *opened.store;
        // Read before the reset: HEAD~2 is one only while HEAD is three.
        const std::string target = repo.rev_parse("HEAD~2");

        store.performHistoryCommitAction(HistoryCommitAction::reset, rowWithSubject(store, "one"));
        // The mode is set between opening the request and confirming it, so it applies to this
        // reset.
        store.assignHistoryResetMode(resetCase.mode);
        store.confirmHistoryOperation();
        ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
        EXPECT_FALSE(store.presentedError()) << store.presentedError()->toStdString();
        EXPECT_EQ(repo.head(), target);
        EXPECT_EQ(repo.git({"status", "--porcelain", "-uall"}), resetCase.expectedStatus);
        expectHistoryAndStatusMatch(store, repo);
    }
}

// A hard reset only acts on the HEAD the user saw. A refresh that read the references again and
// found them as shown (an update-ref that moves nothing) leaves the sheet as it is: one press
// resets. Once the repository changed under the open sheet, it asks again and says why inside
// itself; and the core refuses a HEAD that moved outside meanwhile.
TEST(HistoryActions, HardResetAsksAgainOnlyAfterTheRepositoryMoved) {
    ActionRepository fixtureRepository;
    test::TempRepo& repo = fixtureRepository.repo;
    Opened opened(repo);
    RepositoryStore& store = *opened.store;

    store.performHistoryCommitAction(HistoryCommitAction::reset, rowWithSubject(store, "two"));
    store.assignHistoryResetMode(bindings::ResetMode::hard);
    repo.git({"update-ref", "refs/heads/main", repo.head()});
    // Like main above, topic is rewritten with the id it already has, so the refresh meets
    // references that were written but not moved.
    repo.git({"update-ref", "refs/heads/topic", fixtureRepository.topic});
    store.requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    // Taken before confirming, because once HEAD is two, HEAD~1 names one.
    const std::string two = repo.rev_parse("HEAD~1");
    store.confirmHistoryOperation();
    // An empty request right after the call shows that the sheet was accepted and not replaced by
    // a renewed one.
    EXPECT_FALSE(store.historyOperationRequest());
    // The target HEAD is part of the condition, so a store that looks settled before the reset has
    // run does not end the wait early.
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && repo.head() == two; }));
    EXPECT_FALSE(store.presentedError()) << store.presentedError()->toStdString();
    expectHistoryAndStatusMatch(store, repo);

    // An uncommitted edit of a tracked file. A hard reset to one would put back "1", so finding
    // this text later proves that no reset took place.
    repo.write("one.txt", "precious work\n");
    store.requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    store.performHistoryCommitAction(HistoryCommitAction::reset, rowWithSubject(store, "one"));
    store.assignHistoryResetMode(bindings::ResetMode::hard);
    // Copied, because confirming replaces the request and the old id is needed to tell the two
    // apart.
    const QString firstRequest = store.historyOperationRequest()->id;
    EXPECT_FALSE(store.historyOperationRequest()->isAskedAgain);
    repo.commit_file("outside.txt", "x\n", "outside");
    store.requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    // Read after the outside commit, so the comparison below shows that the refused confirmation
    // moved nothing.
    const std::string head = repo.head();
    store.confirmHistoryOperation();
    // Checked without waiting: the store decides within the call, and no git operation has been
    // started.
    EXPECT_FALSE(store.isMutating());
    ASSERT_TRUE(store.historyOperationRequest());
    EXPECT_NE(store.historyOperationRequest()->id, firstRequest);
    EXPECT_TRUE(store.historyOperationRequest()->isAskedAgain);
    // The renewed request keeps the chosen mode and does not fall back to mixed, the mode a
    // cherry-pick request showed in the first test.
    EXPECT_EQ(store.historyResetMode(), bindings::ResetMode::hard);
    EXPECT_EQ(repo.head(), head);
    EXPECT_EQ(repo.read("one.txt"), "precious work\n");

    // A commit made outside while the renewed sheet is open: git refuses to move that HEAD.
    repo.commit_file("later.txt", "y\n", "later");
    // No refresh is requested after the commit just made, so this confirmation still rests on the
    // earlier HEAD. The refusal therefore arrives as a presented error after the wait, not as
    // another renewed request.
    store.confirmHistoryOperation();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_TRUE(store.presentedError().has_value());
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "later\n");
    EXPECT_EQ(repo.read("one.txt"), "precious work\n");
}

// A hard reset confirmed while a refresh is still reading closes its sheet and waits for what
// the refresh finds: nothing new, and the one press resets; a commit made outside, and the sheet
// is asked again, saying why.
TEST(HistoryActions, HardResetConfirmedDuringARefreshWaitsForWhatItFinds) {
    struct Case {
        const char* name;
        bool commitsOutside;
    };
    for (const Case& each : {Case{"nothing new", false}, Case{"a commit outside", true}}) {
        SCOPED_TRACE(each.name);
        ActionRepository fixtureRepository;
        test::TempRepo& repo = fixtureRepository.repo;
        Opened opened(repo);
        RepositoryStore& store = *opened.store;
        // Read before any outside commit; with one on top, HEAD~1 would name three instead of two.
        const std::string two = repo.rev_parse("HEAD~1");
        store.performHistoryCommitAction(HistoryCommitAction::reset, rowWithSubject(store, "two"));
        store.assignHistoryResetMode(bindings::ResetMode::hard);
        if (each.commitsOutside) {
            repo.commit_file("outside.txt", "x\n", "outside");
        } else {
            repo.git({"update-ref", "refs/heads/main", repo.head()});
        }
        // In the second case this is the outside commit's id, which must still be HEAD at the end.
        const std::string head = repo.head();
        store.requestRefresh(true, RepositoryRefreshScope::all(), false);
        // The confirmation has to land while the refresh is running. Had it already ended, the
        // test would take the path of the previous one and prove nothing about waiting.
        ASSERT_TRUE(store.isRefreshInFlight());
        store.confirmHistoryOperation();
        // The sheet closes in both cases, although the store does not yet know whether it must ask
        // again.
        EXPECT_FALSE(store.historyOperationRequest());
        // Either outcome ends the wait, so the wrong one for a case fails in the checks below with
        // a clear message and not by running out of time.
        ASSERT_TRUE(test::waitFor([&] {
            return settled(store) && (store.historyOperationRequest() || repo.head() == two);
        }));
        EXPECT_FALSE(store.presentedError()) << store.presentedError()->toStdString();
        if (each.commitsOutside) {
            ASSERT_TRUE(store.historyOperationRequest());
            EXPECT_TRUE(store.historyOperationRequest()->isAskedAgain);
            EXPECT_EQ(store.historyResetMode(), bindings::ResetMode::hard);
            EXPECT_EQ(repo.head(), head);
        } else {
            EXPECT_FALSE(store.historyOperationRequest());
            EXPECT_EQ(repo.head(), two);
            expectHistoryAndStatusMatch(store, repo);
        }
    }
}

TEST(HistoryActions, InteractiveRebaseReordersSquashesDropsAndRewords) {
    ActionRepository fixtureRepository;
    test::TempRepo& repo = fixtureRepository.repo;
    // With this commit four lie above base, enough to reword, reorder, squash and drop in one
    // plan.
    repo.commit_file("four.txt", "4\n", "four");
    Opened opened(repo);
    RepositoryStore& store = *opened.store;

    const bindings::CommitSummary base = rowWithSubject(store, "base");
    // The first row is HEAD, and no commits follow it that could be rewritten.
    EXPECT_FALSE(store.canInteractiveRebase(store.historyCommits().front()));
    ASSERT_TRUE(store.canInteractiveRebase(base));
    store.performHistoryCommitAction(HistoryCommitAction::interactiveRebase, base);
    ASSERT_TRUE(store.interactiveRebaseRequest());
    // A copy in plan order, oldest first, the reverse of the history rows. Edits to it reach the
    // store only through assignInteractiveRebaseItems.
    std::vector<client::InteractiveRebaseDraftItem> items = store.interactiveRebaseItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items.front().subject, QStringLiteral("one"));
    EXPECT_EQ(items.back().subject, QStringLiteral("four"));

    // Squash first is refused, as is an empty reword.
    items[0].action = bindings::InteractiveRebaseAction::squash;
    store.assignInteractiveRebaseItems(items);
    EXPECT_FALSE(store.canStartInteractiveRebase());
    items[0].action = bindings::InteractiveRebaseAction::reword;
    // A message of spaces alone counts as empty.
    items[0].message = "  ";
    store.assignInteractiveRebaseItems(items);
    EXPECT_FALSE(store.canStartInteractiveRebase());

    // one reworded, three moved before two, two squashed into three, four dropped.
    items[0].message = "one, reworded";
    store.assignInteractiveRebaseItems(items);
    // From one, two, three, four this gives one, three, two, four. The next two calls push the
    // first item up and the last one down, past the ends, and must change nothing.
    store.moveInteractiveRebaseItem(2, -1);
    store.moveInteractiveRebaseItem(0, -1);
    store.moveInteractiveRebaseItem(3, 1);
    // Read again after the moves. The local copy still has the old order, and assigning it would
    // undo them.
    items = store.interactiveRebaseItems();
    ASSERT_EQ(items[1].subject, QStringLiteral("three"));
    items[2].action = bindings::InteractiveRebaseAction::squash;
    items[3].action = bindings::InteractiveRebaseAction::drop;
    store.assignInteractiveRebaseItems(items);
    ASSERT_TRUE(store.canStartInteractiveRebase());
    store.startInteractiveRebase();
    // The request closes when the rebase starts, ahead of its result.
    EXPECT_FALSE(store.interactiveRebaseRequest());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_FALSE(store.presentedError()) << store.presentedError()->toStdString();
    // No operation may be left in progress, as there would be after a rebase that stopped halfway.
    EXPECT_FALSE(store.operationState());
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::history);
    EXPECT_EQ(store.statusMessage().isEmpty(), false);

    const std::vector<std::string> subjects = lines(repo.git({"log", "--format=%s"}));
    // Five commits less one squashed and one dropped leave three, which git log lists newest
    // first.
    ASSERT_EQ(subjects.size(), 3u);
    EXPECT_EQ(subjects[0], "three");
    EXPECT_EQ(subjects[1], "one, reworded");
    EXPECT_EQ(subjects[2], "base");
    // Squashing keeps the change of two inside three, so its file survives, while dropping four
    // takes its file away.
    EXPECT_TRUE(std::filesystem::exists(repo / "two.txt"));
    EXPECT_FALSE(std::filesystem::exists(repo / "four.txt"));
    expectHistoryAndStatusMatch(store, repo);
}

// Random moves and plans over commits that each add a file of their own, checked against a model
// of the order the moves make and of what the plan must leave: the commits' subjects in order and
// the files of the final tree.
TEST(HistoryActions, RandomInteractiveRebasePlansMatchAModel) {
    // Counts the plans that really ran; a refused plan ends its round early.
    int performed = 0;
    // The standard fixes the sequence of mt19937 for a given seed, and taking remainders avoids
    // distributions, whose results differ between library implementations. Each seed thus replays
    // the same plan everywhere.
    for (const unsigned seed : {11u, 23u, 37u, 41u, 59u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        test::TempRepo repo;
        repo.commit_file("base.txt", "base\n", "base");
        const int count = 6;
        // One file for each commit means that no order and no dropped commit can cause a conflict.
        for (int index = 0; index < count; ++index) {
            repo.commit_file("f" + std::to_string(index) + ".txt", std::to_string(index) + "\n",
                             "c" + std::to_string(index));
        }
        Opened opened(repo);
        RepositoryStore& store = *opened.store;
        store.presentInteractiveRebase(rowWithSubject(store, "base"));
        ASSERT_TRUE(store.interactiveRebaseRequest());
        // The model keeps its own order of the commits, oldest first, and moves them as the
        // store is asked to; a move past either end moves nothing.
        std::vector<std::string> order;
        for (int index = 0; index < count; ++index) {
            order.push_back("c" + std::to_string(index));
        }
        for (int move = 0; move < 8; ++move) {
            const auto index = static_cast<std::int64_t>(random() % count);
            const std::int64_t offset = random() % 2 == 0 ? -1 : 1;
            store.moveInteractiveRebaseItem(index, offset);
            // With six commits, index 0 with offset -1 and index 5 with offset 1 fall outside. The
            // store is asked all the same, but the model stays as it is.
            if (index + offset >= 0 && index + offset < count) {
                std::swap(order[static_cast<std::size_t>(index)],
                          order[static_cast<std::size_t>(index + offset)]);
            }
        }
        std::vector<client::InteractiveRebaseDraftItem> items = store.interactiveRebaseItems();
        std::vector<std::string> planned;
        for (const client::InteractiveRebaseDraftItem& item : items) {
            planned.push_back(item.subject.toStdString());
        }
        // The order is checked before any action is assigned, so a wrong move is reported here and
        // not as a puzzling history later.
        ASSERT_EQ(planned, order);
        // Pick appears twice, which gives it two chances in six and makes plans that can run more
        // likely.
        const bindings::InteractiveRebaseAction actions[] = {
            bindings::InteractiveRebaseAction::pick,   bindings::InteractiveRebaseAction::pick,
            bindings::InteractiveRebaseAction::reword, bindings::InteractiveRebaseAction::squash,
            bindings::InteractiveRebaseAction::fixup,  bindings::InteractiveRebaseAction::drop};
        for (client::InteractiveRebaseDraftItem& item : items) {
            item.action = actions[random() % std::size(actions)];
            item.message = item.action == bindings::InteractiveRebaseAction::reword
                               ? "reworded " + item.subject.toStdString()
                               : item.subject.toStdString();
        }
        store.assignInteractiveRebaseItems(items);

        // The model: folded commits keep the subject they fold into; dropped ones leave no file.
        std::vector<std::string> subjects = {"base"};
        std::set<std::string> files = {"base.txt"};
        bool accepted = true;
        // Becomes true once a commit has been kept, since a squash or fixup needs an earlier one
        // to fold into.
        bool hasTarget = false;
        for (const client::InteractiveRebaseDraftItem& item : items) {
            // Subject "c3" belongs to file "f3.txt".
            const std::string file = "f" + item.subject.toStdString().substr(1) + ".txt";
            switch (item.action) {
                case bindings::InteractiveRebaseAction::drop:
                    // Continues the loop over the items, skipping the two lines after the switch:
                    // a dropped commit is no target to fold into and adds no file. Drop, squash,
                    // pick is thus refused.
                    continue;
                case bindings::InteractiveRebaseAction::squash:
                case bindings::InteractiveRebaseAction::fixup:
                    // Once false it stays false, so one fold without a target refuses the whole
                    // plan.
                    accepted = accepted && hasTarget;
                    break;
                case bindings::InteractiveRebaseAction::reword:
                    subjects.insert(subjects.begin(), item.message);
                    break;
                default:
                    subjects.insert(subjects.begin(), item.subject.toStdString());
                    break;
            }
            hasTarget = true;
            files.insert(file);
        }
        EXPECT_EQ(store.canStartInteractiveRebase(), accepted);
        if (!accepted) {
            continue;
        }
        store.startInteractiveRebase();
        ++performed;
        ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
        ASSERT_FALSE(store.presentedError()) << store.presentedError()->toStdString();
        EXPECT_EQ(lines(repo.git({"log", "--format=%s"})), subjects);
        std::set<std::string> tree;
        // Without -r only the top level is listed, which is enough because the files all lie
        // there.
        for (const std::string& line : lines(repo.git({"ls-tree", "--name-only", "HEAD"}))) {
            tree.insert(line);
        }
        EXPECT_EQ(tree, files);
        EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
        expectHistoryAndStatusMatch(store, repo);
    }
    // Keeps the test from passing when nearly all the random plans were refused.
    EXPECT_GE(performed, 2);
}

TEST(HistoryActions, MergeCommitsNeedAValidMainlineAndCopyHashWorksWhileMutating) {
    ActionRepository fixtureRepository;
    test::TempRepo& repo = fixtureRepository.repo;
    // Merged into main, so the first parent is main's three and the second is the topic commit.
    ASSERT_TRUE(repo.merge("topic", "Merge topic"));
    Opened opened(repo);
    RepositoryStore& store = *opened.store;
    // A copy, because the rows are reloaded after the revert while the merge is still needed.
    const bindings::CommitSummary merge = store.historyCommits().front();
    ASSERT_EQ(merge.parents.size(), 2u);

    store.performHistoryCommitAction(HistoryCommitAction::revert, merge);
    // Mainline parents count from 1. With two parents, 1 and 2 can be confirmed, while 0 selects
    // none and 3 is past the end.
    for (const auto& [parent, accepted] : std::vector<std::pair<std::uint32_t, bool>>{
             {0, false}, {1, true}, {2, true}, {3, false}}) {
        store.assignHistoryMainlineParent(parent);
        EXPECT_EQ(store.canConfirmHistoryOperation(), accepted) << parent;
    }
    store.assignHistoryMainlineParent(2);
    store.confirmHistoryOperation();
    // The checks that follow mean something only while the revert is still running, so this must
    // hold before them.
    ASSERT_TRUE(store.isMutating());
    store.performHistoryCommitAction(HistoryCommitAction::copyHash, merge);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(merge.oid));
    // A second operation is not even offered during the first: no request opens.
    store.performHistoryCommitAction(HistoryCommitAction::cherryPick, merge);
    EXPECT_FALSE(store.historyOperationRequest());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_FALSE(store.presentedError()) << store.presentedError()->toStdString();
    // Reverting against the second parent takes main's own commits back out.
    EXPECT_FALSE(std::filesystem::exists(repo / "one.txt"));
    // topic.txt came in through the second parent, the side that this revert keeps.
    EXPECT_TRUE(std::filesystem::exists(repo / "topic.txt"));
    expectHistoryAndStatusMatch(store, repo);
}

}  // namespace
}  // namespace corvane::store
