/*
 * Runs the store's mutation runners against real temporary repositories and checks what they leave
 * in the store and in git. A table gives, for each runner, a function that starts it with an
 * operation git accepts or refuses, and a check of what a success publishes. The shared test puts
 * each row through a success, a refusal and a takeover by a later mutation, with a new store and
 * repository each time. What ties a runner to its mutation is the generation number from
 * beginMutation, which has to be taken before the runner starts. Two further tests cover an
 * operation in progress around a failure, and the number of status reads that one edit costs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "store/store_testing.h"
#include "store/store_text.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::settled;
using testing::StoreFixture;
using text::LocalizedText;

// The rows hand this text to their runners and the success trial expects it back as the status
// message, so both sides have to use the same constant.
const QString successText = QStringLiteral("Runner finished");

// A repository with a branch to switch to or merge, a changed tracked file to stage or stash and
// an untracked file that stays selected through every runner.
struct RunnerRepository {
    test::TempRepo repo;
    test::TempRepo origin{test::TempRepo::Options{.bare = true}};
    // The commit that adds b.txt directly on top of main's only commit. Switching to feature and
    // merging it both end with HEAD here.
    std::string featureOid;

    // The edits to a.txt and notes.txt come last, after the checkouts, so they stay uncommitted on
    // main. feature does not touch a.txt, so git can switch or merge with that change still in the
    // working tree.
    RunnerRepository() {
        repo.commit_file("a.txt", "1\n", "base");
        repo.create_branch("feature");
        repo.checkout("feature");
        featureOid = repo.commit_file("b.txt", "b\n", "feature");
        repo.checkout("main");
        // The remote "origin" and the tag "existing" also serve the refusals: the remote and tag
        // rows try to create a second one of the same name.
        repo.git({"remote", "add", "origin", origin.path().string()});
        repo.git({"tag", "existing"});
        repo.write("a.txt", "2\n");
        repo.write("notes.txt", "kept\n");
    }
};

// One row of the table. The start function gets the generation from the caller and does not call
// beginMutation itself, which lets the trials decide when another mutation takes over.
struct RunnerCase {
    const char* name;
    // Starts the runner after beginMutation with an operation git carries out or refuses.
    std::function<QCoro::Task<>(RepositoryStore&, std::int64_t generation, bool refused)> start;
    // What a success publishes.
    std::function<void(const RepositoryStore&, const RunnerRepository&)> published;
    // True only in the branch row. It tells the success trial whether to expect an empty history
    // filter or the "feature" that open() set.
    bool resetsHistoryFilter = false;
};

// Looks a file up by its displayed path in the unstaged list the store holds now. The result has
// one copied item, or none when nothing matches, and can be passed on as a selection or a set of
// files to edit.
std::vector<ChangeListItem> unstagedItem(RepositoryStore& store, const std::string& path) {
    for (const ChangeListItem& item : store.changeItems().unstaged) {
        if (item.change->displayPath == path) {
            return {item};
        }
    }
    return {};
}

// The operations given to the runners capture the client pointer and their arguments by value,
// because the locals of a start function are gone once it has returned its task. A reference
// capture would dangle if the operation ran later.
std::vector<RunnerCase> runnerCases() {
    return {
        {"branch",
         [](RepositoryStore& store, std::int64_t generation, bool refused) {
             client::GitClient* client = &store.gitClient();
             // No branch, tag or commit in the repository is called "missing", so git has nothing
             // to switch to and refuses.
             const std::vector<std::uint8_t> name =
                 nameBytesOf(refused ? QStringLiteral("missing") : QStringLiteral("feature"));
             return store.runBranchMutation(
                 generation, [client, name] { return client->switchBranch(name, false); },
                 QStringLiteral("main"), successText, RepositoryRefreshScope::workingTree());
         },
         [](const RepositoryStore& store, const RunnerRepository& fixture) {
             // A failed ASSERT in this function returns from the function only, so the test goes
             // on with the refusal and takeover trials of the same row.
             ASSERT_TRUE(store.snapshot());
             EXPECT_EQ(store.snapshot()->branchName, "feature");
             const auto head =
                 std::find_if(store.localBranches().begin(), store.localBranches().end(),
                              [](const auto& branch) { return branch.isHead; });
             // Has to stay ahead of the next line, which dereferences the iterator.
             ASSERT_NE(head, store.localBranches().end());
             EXPECT_EQ(head->oid, fixture.featureOid);
         },
         true},
        {"operation",
         [](RepositoryStore& store, std::int64_t generation, bool refused) {
             client::GitClient* client = &store.gitClient();
             const std::vector<std::uint8_t> revision =
                 nameBytesOf(refused ? QStringLiteral("missing") : QStringLiteral("feature"));
             return store.runOperationMutation(
                 generation, [client, revision] { return client->mergeIntoHead(revision); },
                 WorkspaceSection::fileStatus, successText);
         },
         [](const RepositoryStore& store, const RunnerRepository& fixture) {
             ASSERT_TRUE(store.snapshot());
             // main is the parent of feature's commit, so the merge is a fast-forward: HEAD
             // becomes that very commit, with no merge commit and no operation left in progress.
             EXPECT_EQ(store.snapshot()->headOid, fixture.featureOid);
             EXPECT_EQ(store.workspaceSection(), WorkspaceSection::fileStatus);
             EXPECT_FALSE(store.operationState());
         }},
        {"status",
         [](RepositoryStore& store, std::int64_t generation, bool refused) {
             // The temporary stream creates an empty file and closes it at once. The file outlives
             // the statement, so the refusal trial has to remove it at its end.
             if (refused) {
                 // git refuses to write an index that another git holds.
                 std::ofstream(std::filesystem::path(store.repositoryInfo()->gitDirectory) /
                               "index.lock");
             }
             client::GitClient* client = &store.gitClient();
             std::vector<ChangeListItem> staged = unstagedItem(store, "a.txt");
             // The item the shared trial expects to be still selected after a.txt has moved to the
             // staged list.
             std::vector<ChangeListItem> kept = unstagedItem(store, "notes.txt");
             return store.runStatusMutation(
                 generation,
                 [client, staged, kept] {
                     return RepositoryStore::withStatusOutcome(client->stage(staged), kept,
                                                               successText);
                 },
                 true);
         },
         [](const RepositoryStore& store, const RunnerRepository& fixture) {
             EXPECT_EQ(fixture.repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
             EXPECT_TRUE(store.selectedDiffLineIndices().empty());
         }},
        {"remote",
         [](RepositoryStore& store, std::int64_t generation, bool refused) {
             client::GitClient* client = &store.gitClient();
             // "origin" is already configured, so git refuses to add it again. The other name
             // contains a slash, and the check below expects it to come back whole as the selected
             // remote.
             const std::string name = refused ? "origin" : "team/upstream";
             return store.runRemoteMutation(
                 generation,
                 [client, name] {
                     // The path need not exist, since git records the URL of a new remote without
                     // contacting it.
                     return client->createRemote({name, "/nowhere/upstream.git", std::nullopt});
                 },
                 QString::fromStdString(name), successText);
         },
         [](const RepositoryStore& store, const RunnerRepository&) {
             // The fixture's "origin" and the new remote.
             EXPECT_EQ(store.remotes().size(), 2u);
             EXPECT_EQ(store.selectedRemoteName(), QStringLiteral("team/upstream"));
             EXPECT_FALSE(store.isLoadingRemotes());
         }},
        {"tag",
         [](RepositoryStore& store, std::int64_t generation, bool refused) {
             client::GitClient* client = &store.gitClient();
             const std::string name = refused ? "existing" : "v1";
             return store.runTagMutation(
                 generation,
                 [client, name] {
                     return client->createTag(
                         {name, std::nullopt, bindings::TagKind::lightweight, std::nullopt});
                 },
                 QString::fromStdString(name), successText);
         },
         [](const RepositoryStore& store, const RunnerRepository&) {
             // The fixture's "existing" and the new "v1".
             EXPECT_EQ(store.tags().size(), 2u);
             EXPECT_EQ(store.selectedTagName(), QStringLiteral("v1"));
         }},
        {"stash",
         [](RepositoryStore& store, std::int64_t generation, bool refused) {
             client::GitClient* client = &store.gitClient();
             // The repository has no stash at all, so the entry made up here names nothing that
             // git could drop.
             if (refused) {
                 bindings::StashEntry missing;
                 missing.reference = "stash@{4}";
                 missing.oid = std::string(40, '1');
                 return store.runStashMutation(
                     generation, [client, missing] { return client->dropStash(missing); },
                     std::nullopt, successText, true);
             }
             return store.runStashMutation(
                 generation,
                 [client] {
                     return client->createStash(
                         {bindings::StashCreateMode::all, false, std::string("saved")});
                 },
                 std::nullopt, successText, true);
         },
         [](const RepositoryStore& store, const RunnerRepository& fixture) {
             // The first stash ever made is stash@{0}. It takes the change to a.txt with it, which
             // puts the committed "1" back in place of "2".
             ASSERT_EQ(store.stashes().size(), 1u);
             EXPECT_EQ(store.selectedStashReference(), QStringLiteral("stash@{0}"));
             EXPECT_EQ(fixture.repo.read("a.txt"), "1\n");
         }},
    };
}

// Everything one trial needs, built anew for each, so a lock, stash or branch switch from one
// trial can't reach the next.
struct RunnerSetup {
    StoreFixture fixture;
    RunnerRepository repository;
    // Declared last on purpose: its initializer uses the fixture, and members are destroyed in
    // reverse order, so the store goes before the repository and the fixture it works with.
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();

    // Opens the repository, selects the untracked file and filters the history to a branch.
    bool open() {
        if (!openAndSettle(*store, repository.repo.path())) {
            return false;
        }
        // notes.txt is selected rather than a.txt because the status and stash rows change a.txt,
        // while no row is meant to touch notes.txt.
        const std::vector<ChangeListItem> notes = unstagedItem(*store, "notes.txt");
        if (notes.empty()) {
            return false;
        }
        store->selectChangeItems(notes, notes.front());
        // A filter other than the empty one, so that a reset can be told from a filter left alone.
        store->assignHistoryRefFilter(QStringLiteral("feature"));
        return true;
    }
};

// What every runner shares: a success publishes its lists and text and keeps the selection; a
// refusal shows the same failure text and presents git's error; a result that arrives after the
// repository moved on is dropped. Only a branch change resets a history filtered to a branch.
TEST(MutationRunners, SharedBehaviour) {
    for (const RunnerCase& row : runnerCases()) {
        SCOPED_TRACE(row.name);
        {
            RunnerSetup setup;
            ASSERT_TRUE(setup.open());
            RepositoryStore& store = *setup.store;
            const std::int64_t generation = store.beginMutation(QStringLiteral("Working..."));
            QCoro::Task<> running = row.start(store, generation, false);
            // Waits for the runner and for the store to settle, as the checks below read lists
            // that are loaded again after the operation.
            ASSERT_TRUE(test::waitFor([&] { return running.isReady() && settled(store); }));
            EXPECT_EQ(store.statusMessage(), successText);
            // The streamed text is evaluated only if the expectation fails, which is when the
            // optional holds a value to dereference.
            EXPECT_FALSE(store.presentedError()) << store.presentedError()->toStdString();
            EXPECT_FALSE(store.isMutating());
            ASSERT_TRUE(store.selectedItem());
            EXPECT_EQ(store.selectedItem()->change->displayPath, "notes.txt");
            EXPECT_EQ(store.historyRefFilter(),
                      row.resetsHistoryFilter ? QString() : QStringLiteral("feature"));
            row.published(store, setup.repository);
        }
        {
            RunnerSetup setup;
            ASSERT_TRUE(setup.open());
            RepositoryStore& store = *setup.store;
            const std::string headBefore = setup.repository.repo.head();
            const std::int64_t generation = store.beginMutation(QStringLiteral("Working..."));
            QCoro::Task<> running = row.start(store, generation, true);
            // Waits for the runner alone. The refresh that follows replaces the failure text with
            // the snapshot summary, so waiting for the store to settle here could miss the text
            // checked next.
            ASSERT_TRUE(test::waitFor([&] { return running.isReady(); }));
            EXPECT_EQ(store.statusMessage(), LocalizedText::statusGitOperationFailed());
            ASSERT_TRUE(store.presentedError());
            EXPECT_FALSE(store.presentedError()->isEmpty());
            EXPECT_FALSE(store.isMutating());
            // The quiet refresh that follows every failure shows the state git left behind.
            ASSERT_TRUE(test::waitFor([&] {
                return settled(store) &&
                       store.statusMessage() ==
                           RepositoryStore::snapshotSummaryText(*store.snapshot());
            }));
            EXPECT_NE(store.workspaceSection(), WorkspaceSection::conflicts);
            // Holds for the branch row too: the filter is reset by a branch change that succeeded,
            // not by an attempt.
            EXPECT_EQ(store.historyRefFilter(), QStringLiteral("feature"));
            EXPECT_EQ(setup.repository.repo.head(), headBefore);
            // Only the status row creates this file. For the other rows remove() finds nothing and
            // returns false without throwing.
            std::filesystem::remove(setup.repository.repo.path() / ".git" / "index.lock");
        }
        {
            RunnerSetup setup;
            ASSERT_TRUE(setup.open());
            RepositoryStore& store = *setup.store;
            const std::int64_t generation = store.beginMutation(QStringLiteral("Working..."));
            // The operation is one git accepts, and the test does not wait before the second
            // beginMutation, so a good result arrives under a generation that is no longer the
            // current one.
            QCoro::Task<> running = row.start(store, generation, false);
            // Another mutation takes over before the first one's result arrives.
            const std::int64_t later = store.beginMutation(QStringLiteral("Later..."));
            ASSERT_TRUE(test::waitFor([&] { return running.isReady(); }));
            // Text, busy state and filter must all be those of the later mutation. In the branch
            // row the filter stays at "feature" even though the dropped result was a successful
            // switch.
            EXPECT_EQ(store.statusMessage(), QStringLiteral("Later..."));
            EXPECT_FALSE(store.presentedError());
            EXPECT_TRUE(store.isMutating());
            EXPECT_EQ(store.historyRefFilter(), QStringLiteral("feature"));
            // Ends the mutation with the current generation; no runner was started for it, so the
            // test has to do this itself.
            store.finishMutation(later);
            EXPECT_FALSE(store.isMutating());
            ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
        }
    }
}

}  // namespace
}  // namespace corvane::store

namespace corvane::store {
namespace {

// A bisect the user started earlier is not what a failed switch left behind: no Conflicts page.
// A merge that stops on conflicts is: the Conflicts page opens with the operation's state.
TEST(MutationRunners, OperationInProgressCountsOnlyWhenTheMutationLeftIt) {
    StoreFixture fixture;
    test::TempRepo repo;
    // Both branches start at "base" and rewrite the same line, one to "main" and one to "other",
    // so merging them is bound to conflict.
    repo.commit_file("a.txt", "base\n", "base");
    repo.create_branch("other");
    repo.commit_file("a.txt", "main\n", "main side");
    repo.checkout("other");
    repo.commit_file("a.txt", "other\n", "other side");
    repo.checkout("main");
    repo.git({"bisect", "start"});
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(store->operationState());
    ASSERT_EQ(store->operationState()->kind, bindings::OperationKind::bisect);

    // Starts from a known page, so that an unwanted move to Conflicts after the failed switch
    // would show.
    store->assignWorkspaceSection(WorkspaceSection::fileStatus);
    client::GitClient* client = &store->gitClient();
    std::int64_t generation = store->beginMutation(QStringLiteral("Switching..."));
    QCoro::Task<> switching = store->runBranchMutation(
        generation,
        [client] { return client->switchBranch(nameBytesOf(QStringLiteral("missing")), false); },
        QStringLiteral("main"), successText, RepositoryRefreshScope::workingTree());
    ASSERT_TRUE(test::waitFor([&] { return switching.isReady(); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusGitOperationFailed());
    EXPECT_TRUE(store->presentedError());
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::fileStatus);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));

    // Ends the bisect outside the store, which still holds the old operation state. The refresh
    // and the wait for that state to clear make sure the merge checked below is not confused with
    // it.
    repo.git({"bisect", "reset"});
    store->dismissPresentedError();
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && !store->operationState(); }));
    // Unlike the switch above, the merge goes through the store's own request and confirmation, so
    // the store starts the mutation and no generation is passed here.
    store->requestMergeIntoCurrentBranch(nameBytesOf(QStringLiteral("other")),
                                         QStringLiteral("other"));
    store->confirmBranchIntegration();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    ASSERT_TRUE(store->operationState());
    EXPECT_EQ(store->operationState()->kind, bindings::OperationKind::merge);
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::conflicts);
    ASSERT_TRUE(store->snapshot());
    // a.txt is the only file in either branch, so the conflict is the whole of the snapshot.
    ASSERT_EQ(store->snapshot()->files.size(), 1u);
    EXPECT_TRUE(store->snapshot()->files.front().isConflicted);
}

// How many whole-tree status reads the session ran after the command numbered `after`; a status
// limited to paths (a discard's check of its files) is not one.
std::size_t fullStatusReadsAfter(RepositoryStore& store, std::uint64_t after) {
    std::size_t count = 0;
    for (const bindings::GitCommandLogEntry& entry :
         store.gitClient().openSession()->commandLog()) {
        // Splits the command at white space and compares whole words. "git status --porcelain"
        // counts, since "--porcelain" is not the word "--", while "git status -- a.txt" is left
        // out as limited to paths.
        std::istringstream words(entry.displayCommand);
        bool status = false;
        bool limited = false;
        for (std::string word; words >> word;) {
            status = status || word == "status";
            limited = limited || word == "--";
        }
        if (entry.id > after && status && !limited) {
            ++count;
        }
    }
    return count;
}

// The highest id in the log, whatever the order of its entries, or 0 for an empty log. It marks
// the point from which fullStatusReadsAfter counts.
std::uint64_t lastCommandID(RepositoryStore& store) {
    std::uint64_t last = 0;
    for (const bindings::GitCommandLogEntry& entry :
         store.gitClient().openSession()->commandLog()) {
        last = std::max(last, entry.id);
    }
    return last;
}

// The status read after an edit of the index or the working tree also gives the operation in
// progress: one edit, one status.
TEST(MutationRunners, AStageUnstageOrDiscardReadsTheStatusOnce) {
    // The edit goes through the store's actions, as opposed to the runners called directly above,
    // and the check asks the repository itself for the result.
    struct Case {
        const char* name;
        std::function<void(RepositoryStore&)> edit;
        std::function<void(const test::TempRepo&)> check;
    };
    const std::vector<Case> cases{
        {"stage",
         [](RepositoryStore& store) { store.stageChangeItems(unstagedItem(store, "a.txt")); },
         [](const test::TempRepo& repo) {
             // b.txt was staged during setup, so staging a.txt must add to the index and not
             // replace what is there.
             EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\nb.txt\n");
         }},
        {"unstage",
         [](RepositoryStore& store) {
             // Collects all staged items, here just b.txt, so the index must match HEAD afterwards
             // and the diff is empty.
             std::vector<ChangeListItem> staged;
             for (const ChangeListItem& item : store.changeItems().staged) {
                 staged.push_back(item);
             }
             store.unstageChangeItems(staged);
         },
         [](const test::TempRepo& repo) {
             EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
         }},
        {"discard",
         [](RepositoryStore& store) {
             // The request only prepares the discard; the confirmation carries it out and brings
             // back the "1" of the index.
             store.requestDiscardConfirmation(unstagedItem(store, "a.txt"));
             store.confirmDiscardTrackedChanges();
         },
         [](const test::TempRepo& repo) { EXPECT_EQ(repo.read("a.txt"), "1\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture fixture;
        test::TempRepo repo;
        repo.commit_file("a.txt", "1\n", "base");
        repo.write("a.txt", "2\n");
        repo.write("b.txt", "b\n");
        repo.git({"add", "b.txt"});
        std::unique_ptr<RepositoryStore> store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
        // Taken after the store has settled and before the edit, so the status reads made while
        // opening are not counted.
        const std::uint64_t before = lastCommandID(*store);
        c.edit(*store);
        ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
        EXPECT_FALSE(store->presentedError());
        c.check(repo);
        // Exactly one: none would mean the store never looked at the result, and two that the
        // operation state cost a read of its own. The git calls of the check go through the test
        // repository, not the session whose log is counted.
        EXPECT_EQ(fullStatusReadsAfter(*store, before), 1u);
    }
}

}  // namespace
}  // namespace corvane::store
