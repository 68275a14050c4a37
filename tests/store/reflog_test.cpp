/*
 * Drives the store's reflog page against real git repositories: listing, searching and paging the
 * entries, undoing and redoing HEAD movements, and recovering a lost commit as a branch. A test
 * opens a temporary repository, waits for the store to settle, loads the reflog and compares what
 * the store shows with what git prints. An undo or redo takes two steps, a request that puts up a
 * confirmation with the current and target commits and a confirm that starts the work in the
 * background. Results are therefore checked after a wait, with the repository read through git as
 * the reference.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app_support/status_texts.h"
#include "store/history_testing.h"

namespace corvane::store {
namespace {

using namespace testing;

using test::StatusTexts;

// Both conditions are needed, since the reflog is loaded separately from the other work that
// settled covers; reading the entries after settled alone could show the list as it was before.
bool reflogSettled(const RepositoryStore& store) {
    return settled(store) && !store.isLoadingReflog();
}

// Loads the reflog and waits until HEAD's state names the expected current commit.
bool reloadReflog(RepositoryStore& store) {
    store.loadReflog();
    return test::waitFor([&] { return reflogSettled(store); }) && !store.reflogError();
}

TEST(Reflog, ListingMatchesGitAndTheSearchNarrowsIt) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "first");
    repo.commit_file("a.txt", "2\n", "second");
    repo.create_branch("other");
    repo.checkout("other");
    repo.commit_file("b.txt", "b\n", "on other");
    repo.checkout("main");
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(reloadReflog(*store));

    // git reflog lists HEAD's entries newest first, and the store must keep that order, so the
    // commits are compared by index. A checkout adds an entry of its own, which is why a commit
    // can occur twice.
    const std::vector<std::string> expected = lines(repo.git({"reflog", "--format=%H"}));
    ASSERT_EQ(store->reflogEntries().size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(store->reflogEntries()[index].oid, expected[index]);
    }
    EXPECT_EQ(store->statusMessage(),
              text::LocalizedText::statusLoadedReflog(static_cast<std::int64_t>(expected.size())));
    ASSERT_TRUE(store->reflogState());
    EXPECT_EQ(store->reflogState()->entries, store->reflogEntries());
    EXPECT_FALSE(store->canLoadMoreReflog());

    // A checkout's action text alone keeps its entries; spaces show everything.
    store->assignReflogSearch(QStringLiteral("CHECKOUT"));
    ASSERT_FALSE(store->filteredReflogEntries().empty());
    for (const bindings::ReflogEntry& entry : store->filteredReflogEntries()) {
        EXPECT_NE(QString::fromStdString(entry.action).toLower().indexOf(u"checkout"), -1);
    }
    EXPECT_LT(store->filteredReflogEntries().size(), store->reflogEntries().size());
    store->assignReflogSearch(QStringLiteral("   "));
    EXPECT_EQ(store->filteredReflogEntries(), store->reflogEntries());

    // All references: a second list that also holds the other branch's reflog.
    store->assignReflogAllReferences(true);
    ASSERT_TRUE(reloadReflog(*store));
    // HEAD's own reflog also names this commit, because it was made while other was checked out.
    // The selector is what shows that the entry comes from the branch's reflog.
    const std::string otherTip = repo.rev_parse("other");
    EXPECT_TRUE(std::any_of(store->reflogEntries().begin(), store->reflogEntries().end(),
                            [&](const bindings::ReflogEntry& entry) {
                                return entry.oid == otherTip &&
                                       entry.selector.find("other") != std::string::npos;
                            }));
}

TEST(Reflog, LoadMoreGrowsByHundredsUpToFiveHundred) {
    test::TempRepo repo;
    importHistory(repo, linearHistory(5));
    // 150 HEAD movements.
    for (int index = 0; index < 75; ++index) {
        // A detach followed by a switch back gives two entries in HEAD's reflog per turn, and 75
        // times 2 is 150: more than the first page of 100, while the whole list still fits into
        // the 200 of the second.
        repo.git({"checkout", "-q", "--detach", "main~1"});
        repo.git({"checkout", "-q", "main"});
    }
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(reloadReflog(*store));
    EXPECT_EQ(store->reflogEntries().size(), 100u);
    ASSERT_TRUE(store->canLoadMoreReflog());
    store->loadMoreReflog();
    EXPECT_EQ(store->reflogLimit(), 200u);
    ASSERT_TRUE(test::waitFor([&] { return reflogSettled(*store); }));
    EXPECT_EQ(store->reflogEntries().size(), lines(repo.git({"reflog", "--format=%H"})).size());
    EXPECT_FALSE(store->canLoadMoreReflog());
    // HEAD's state is read with 100 entries whatever the list shows.
    EXPECT_EQ(store->reflogState()->entries.size(), 100u);
}

// Undo and redo of a commit, of a reset and of a branch move, each checked against git; then
// the same undo is refused once the branch was moved outside the application.
TEST(UndoRedo, CommitResetAndBranchMoveRoundTrip) {
    test::TempRepo repo;
    const std::string first = repo.commit_file("a.txt", "1\n", "first");
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));

    struct Movement {
        const char* name;
        std::function<void()> move;
    };
    std::string third;
    // A pass ends with a redo, so the next movement starts from what the one before it made:
    // commit leaves main on second, reset takes it back to first, and branchMove commits third,
    // returns to first and fast-forwards to third again. The undo targets are thus first, second
    // and first.
    const std::vector<Movement> movements = {
        {"commit", [&] { repo.commit_file("a.txt", "2\n", "second"); }},
        {"reset",
         [&] {
             repo.git({"reset", "-q", "--hard", "HEAD~1"});
         }},
        {"branchMove",
         [&] {
             third = repo.commit_file("c.txt", "3\n", "third");
             repo.git({"reset", "-q", "--hard", first});
             repo.git({"merge", "-q", "--ff-only", third});
         }},
    };
    for (const Movement& movement : movements) {
        SCOPED_TRACE(movement.name);
        movement.move();
        store->requestRefresh(true, RepositoryRefreshScope::all(), false);
        ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
        ASSERT_TRUE(reloadReflog(*store));
        const std::string before = repo.head();
        // Read before the undo, which itself adds an entry to HEAD's reflog; afterwards HEAD@{1}
        // would name the commit that was undone.
        const std::string previous = repo.rev_parse("HEAD@{1}");

        store->requestReflogUndo();
        ASSERT_TRUE(store->reflogActionConfirmation());
        EXPECT_EQ(store->reflogActionConfirmation()->currentOID, QString::fromStdString(before));
        EXPECT_EQ(store->reflogActionConfirmation()->targetOID, QString::fromStdString(previous));
        // Starts collecting before the confirm, because the completion text may be replaced by a
        // later status text and a single look at the end could miss it.
        StatusTexts undoTexts(*store);
        store->confirmReflogAction();
        EXPECT_TRUE(store->isMutating());
        EXPECT_FALSE(store->reflogActionConfirmation());
        ASSERT_TRUE(test::waitFor([&] { return reflogSettled(*store); }));
        // The streamed text is evaluated only when the expectation fails, which is exactly when
        // the optional holds a value to dereference.
        EXPECT_FALSE(store->presentedError()) << store->presentedError()->toStdString();
        EXPECT_EQ(repo.head(), previous);
        // The undo must move the branch and leave HEAD attached to it; a detached HEAD would have
        // the right commit but make symbolic-ref fail.
        EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "main\n");
        EXPECT_TRUE(undoTexts.texts.contains(text::LocalizedText::statusUndoCompleted()));
        EXPECT_EQ(store->snapshot()->headOid, previous);
        ASSERT_TRUE(store->reflogState()->canRedo);

        store->requestReflogRedo();
        ASSERT_TRUE(store->reflogActionConfirmation());
        StatusTexts redoTexts(*store);
        store->confirmReflogAction();
        ASSERT_TRUE(test::waitFor([&] { return reflogSettled(*store); }));
        EXPECT_FALSE(store->presentedError()) << store->presentedError()->toStdString();
        EXPECT_EQ(repo.head(), before);
        EXPECT_EQ(store->snapshot()->headOid, before);
        EXPECT_TRUE(redoTexts.texts.contains(text::LocalizedText::statusRedoCompleted()));
    }

    // The page showed one HEAD; the branch moved outside since: the undo changes nothing.
    ASSERT_TRUE(reloadReflog(*store));
    store->requestReflogUndo();
    ASSERT_TRUE(store->reflogActionConfirmation());
    // Made between request and confirm: the confirmation still carries the old current commit, and
    // carrying it out would drop this new commit from the branch.
    const std::string outside = repo.commit_file("d.txt", "4\n", "outside");
    StatusTexts refusedTexts(*store);
    store->confirmReflogAction();
    ASSERT_TRUE(test::waitFor([&] { return reflogSettled(*store); }));
    EXPECT_EQ(repo.head(), outside);
    EXPECT_TRUE(store->presentedError().has_value());
    EXPECT_TRUE(refusedTexts.texts.contains(text::LocalizedText::statusGitOperationFailed()));
    EXPECT_FALSE(refusedTexts.texts.contains(text::LocalizedText::statusUndoCompleted()));
}

// Seeded runs of commits, stashes, stash pops and branch switches made outside. Whenever the
// page offers an undo, it targets the branch's own previous position (git's <branch>@{1}), the
// core carries it out, and the repository is what `git reset --keep` to that commit gives; the
// redo offered after it goes back.
TEST(UndoRedo, SeededStashesAndSwitchesOfferOnlyUndosThatSucceed) {
    constexpr int seeds = 5;
    constexpr int steps = 10;
    int undone = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::TempRepo repo;
        repo.commit_file("a.txt", "0\n", "first");
        repo.create_branch("side");
        StoreFixture fixture;
        auto store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
        // The standard fixes the numbers mt19937 yields for a seed, and the plain modulo below
        // keeps them independent of the library, so a failing seed and step can be replayed.
        std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
        int written = 0;
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const std::string content = std::to_string(++written) + "\n";
            // Whichever case runs, the tree is clean afterwards: the change was committed, stashed
            // or reset away. The checkout of a later step therefore meets no local change to trip
            // over.
            switch (random() % 4) {
                case 0:
                    repo.commit_file("a.txt", content, "commit " + content);
                    break;
                case 1:
                    repo.write("a.txt", content);
                    // Stashing resets the tree to HEAD, which adds an entry to HEAD's reflog
                    // without moving the branch; HEAD@{1} and the branch's own @{1} can differ
                    // from here on.
                    repo.git({"stash", "push", "--quiet"});
                    break;
                case 2:
                    // A stash popped and committed; when there is none, or it conflicts, the tree
                    // is reset and a plain commit made.
                    if (repo.git_result({"stash", "pop", "--quiet"}).exit_code == 0) {
                        repo.commit_all("popped " + content);
                    } else {
                        repo.git({"reset", "--quiet", "--hard"});
                        repo.commit_file("a.txt", content, "commit " + content);
                    }
                    break;
                case 3: {
                    const std::string current = repo.git({"branch", "--show-current"});
                    repo.checkout(current == "main\n" ? "side" : "main");
                    break;
                }
            }
            store->requestRefresh(true, RepositoryRefreshScope::all(), false);
            ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
            ASSERT_TRUE(reloadReflog(*store));
            ASSERT_TRUE(store->reflogState());
            if (!store->reflogState()->canUndo) {
                continue;
            }
            const std::string branch = repo.git({"symbolic-ref", "--short", "HEAD"});
            const std::string name = branch.substr(0, branch.size() - 1);
            const std::string before = repo.head();
            // Taken from the branch's reflog, as HEAD's also records switches: after going from
            // main to side, HEAD@{1} is the tip of main, which side may never have pointed to.
            const std::string target = repo.rev_parse(name + "@{1}");
            store->requestReflogUndo();
            ASSERT_TRUE(store->reflogActionConfirmation());
            EXPECT_EQ(store->reflogActionConfirmation()->currentOID,
                      QString::fromStdString(before));
            EXPECT_EQ(store->reflogActionConfirmation()->targetOID, QString::fromStdString(target));

            // What git's own reset --keep makes of a copy of the same repository.
            test::TempDir copy("corvane-reset-keep");
            const std::filesystem::path model = copy.path() / "repo";
            // The copy is taken after the request and before the confirm, so both repositories
            // start from the same HEAD, index and files, and each then gets its reset by a
            // different route.
            std::filesystem::copy(repo.path(), model, std::filesystem::copy_options::recursive);
            // The copied files have new stat data; the copy's index learns it first.
            test::git_result(model, {"update-index", "-q", "--refresh"});
            test::git(model, {"reset", "--quiet", "--keep", target});
            const auto modelRead = [&](const std::vector<std::string>& arguments) {
                return test::git(model, arguments);
            };

            store->confirmReflogAction();
            ASSERT_TRUE(test::waitFor([&] { return reflogSettled(*store); }));
            ASSERT_FALSE(store->presentedError()) << store->presentedError()->toStdString();
            // The total must end up above the number of seeds, at least 6 for 5 seeds; without
            // that the test would pass even if the store offered no undo whatever, since a step
            // without an offer is simply skipped.
            ++undone;
            EXPECT_EQ(repo.head() + "\n", modelRead({"rev-parse", "HEAD"}));
            EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), branch);
            // write-tree turns the index into a tree object, so equal output means equal staged
            // content; the file read and the status cover the working tree.
            EXPECT_EQ(repo.git({"write-tree"}), modelRead({"write-tree"}));
            EXPECT_EQ(repo.read("a.txt"), test::read_file(model / "a.txt"));
            EXPECT_EQ(repo.git({"status", "--porcelain"}), modelRead({"status", "--porcelain"}));

            ASSERT_TRUE(store->reflogState());
            ASSERT_TRUE(store->reflogState()->canRedo);
            store->requestReflogRedo();
            ASSERT_TRUE(store->reflogActionConfirmation());
            store->confirmReflogAction();
            ASSERT_TRUE(test::waitFor([&] { return reflogSettled(*store); }));
            ASSERT_FALSE(store->presentedError()) << store->presentedError()->toStdString();
            // The redo puts the branch back on the commit this step had reached, so the following
            // steps go on from there, with the undo and redo left behind as further reflog
            // entries.
            EXPECT_EQ(repo.head(), before);
            EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), branch);
            EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
        }
    }
    // The runs reach undos, after stashes among them.
    EXPECT_GT(undone, seeds);
}

// A git whose status reads fail once a reset has moved HEAD.
class StatusFailsAfterReset {
  public:
    // The script loops over its arguments because options may stand before the git command. With
    // the marker in place a status call ends with 128; a reset call runs git, lays the marker and
    // hands on git's exit code; other calls replace the shell by git through exec. The name git is
    // looked up on PATH, and the script's folder is not put there, so it does not call itself.
    StatusFailsAfterReset() {
        const std::string marker = (m_tools / "moved").string();
        test::write_file(
            m_script, "#!/bin/sh\nif [ -e '" + marker +
                          "' ]; then for a; do\n"
                          "  if [ \"$a\" = status ]; then echo 'fatal: status read refused' >&2; "
                          "exit 128; fi\ndone; fi\n"
                          "for a; do if [ \"$a\" = reset ]; then git \"$@\"; code=$?; touch '" +
                          marker +
                          "'; exit $code; fi; done\n"
                          "exec git \"$@\"\n");
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
    }
    std::string path() const { return m_script.string(); }

  private:
    test::TempDir m_tools{"corvane-failing-git"};
    std::filesystem::path m_script = m_tools / "git";
};

// HEAD moved but the status read after it failed: the undo is reported as done, with the failed
// refresh, never as a failed undo the user might repeat.
TEST(UndoRedo, AnUndoWhoseStatusReadFailsIsReportedAsDone) {
    test::TempRepo repo;
    const std::string first = repo.commit_file("a.txt", "1\n", "first");
    repo.commit_file("a.txt", "2\n", "second");
    // Declared before the store so that it is destroyed after it; the script's folder must exist
    // for as long as the store can start git.
    StatusFailsAfterReset git;
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    StoreFixture fixture;
    auto store = fixture.makeStore(options);
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    // Opening and loading succeed because no reset has gone through the script yet; the undo's own
    // reset is the first, and the status read that follows it fails.
    ASSERT_TRUE(reloadReflog(*store));
    store->requestReflogUndo();
    ASSERT_TRUE(store->reflogActionConfirmation());
    StatusTexts texts(*store);
    store->confirmReflogAction();
    ASSERT_TRUE(test::waitFor([&] { return reflogSettled(*store); }));
    EXPECT_EQ(repo.head(), first);
    EXPECT_TRUE(texts.texts.contains(text::LocalizedText::statusUndoCompleted()));
    EXPECT_FALSE(texts.texts.contains(text::LocalizedText::statusGitOperationFailed()));
    ASSERT_TRUE(store->presentedError().has_value());
    EXPECT_TRUE(store->presentedError()->startsWith(text::LocalizedText::statusRefreshFailed()))
        << store->presentedError()->toStdString();
}

TEST(UndoRedo, UndoRightAfterABranchSwitchIsRefused) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "first");
    repo.commit_file("a.txt", "2\n", "second");
    // other starts at the first commit, so the latest HEAD movement is the switch from main, not a
    // move of other. Taking HEAD@{1} as the target would put other on main's commit.
    repo.create_branch("other", "HEAD~1");
    repo.checkout("other");
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(reloadReflog(*store));
    const std::string head = repo.head();
    store->requestReflogUndo();
    // Two outcomes pass: no confirmation is offered, or one is offered and confirming it ends in
    // an error. In both the commit and the checked-out branch stay as they were.
    if (store->reflogActionConfirmation()) {
        store->confirmReflogAction();
        ASSERT_TRUE(test::waitFor([&] { return reflogSettled(*store); }));
        EXPECT_TRUE(store->presentedError().has_value());
    }
    EXPECT_EQ(repo.head(), head);
    EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "other\n");
}

TEST(Reflog, RecoveryCreatesABranchAndLeavesTheWorkingTree) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "1\n", "first");
    const std::string lost = repo.commit_file("a.txt", "2\n", "lost");
    repo.git({"reset", "-q", "--hard", "HEAD~1"});
    repo.write("a.txt", "dirty\n");
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(reloadReflog(*store));

    bindings::ReflogEntry unknown;
    unknown.oid = std::string(40, 'e');
    store->presentReflogRecovery(unknown);
    EXPECT_FALSE(store->reflogRecoveryRequest());

    const auto entry =
        std::find_if(store->reflogEntries().begin(), store->reflogEntries().end(),
                     [&](const bindings::ReflogEntry& candidate) { return candidate.oid == lost; });
    ASSERT_NE(entry, store->reflogEntries().end());
    store->presentReflogRecovery(*entry);
    ASSERT_TRUE(store->reflogRecoveryRequest());
    EXPECT_EQ(store->reflogRecoveryBranchName(),
              QStringLiteral("recovered-") + QString::fromStdString(lost.substr(0, 8)));

    store->assignReflogRecoveryBranchName(QStringLiteral("   "));
    store->confirmReflogRecovery();
    EXPECT_FALSE(store->isMutating());

    // A name git refuses keeps the sheet with the error and the typed name.
    store->assignReflogRecoveryBranchName(QStringLiteral("bad..name"));
    store->confirmReflogRecovery();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_TRUE(store->reflogRecoveryError().has_value());
    EXPECT_TRUE(store->reflogRecoveryRequest());

    store->assignReflogRecoveryBranchName(QStringLiteral(" rescued "));
    store->confirmReflogRecovery();
    ASSERT_TRUE(test::waitFor([&] { return reflogSettled(*store); }));
    EXPECT_FALSE(store->reflogRecoveryRequest());
    // The typed name had a space on either side; the branch is created under the trimmed name and
    // points at the lost commit, while HEAD stays on main and the dirty file is left alone.
    EXPECT_EQ(repo.rev_parse("rescued"), lost);
    EXPECT_EQ(repo.read("a.txt"), "dirty\n");
    EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "main\n");
    EXPECT_TRUE(std::any_of(
        store->localBranches().begin(), store->localBranches().end(),
        [](const bindings::BranchInfo& branch) { return branch.displayName == "rescued"; }));
}

}  // namespace
}  // namespace corvane::store
