/*
 * Drives a repository store through the life of a git submodule, with real git repositories in
 * temporary folders, and checks both the store's state and the files and configuration that git
 * leaves. Each test builds one setup that owns the store, the parent repository and the library
 * used as submodule, then opens either the parent or a fresh clone of it. The store's calls start
 * work and return, so a test waits for the store to go idle before it reads results. The submodule
 * list has to be loaded before an entry is taken from it, and later steps build on the state left
 * by earlier ones.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "store/store_testing.h"
#include "views/pages/submodule_details_store.h"
#include "windows/view_model_requests.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::pathOf;
using testing::settled;
using testing::StoreFixture;
using text::LocalizedText;

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with "lib\n" also proves
// that the file exists.
std::string readFile(const fs::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The newline that ends the text adds no empty last entry: "a\nb\n" gives two lines, and an empty
// text gives none.
std::vector<std::string> logLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        out.push_back(line);
    }
    return out;
}

// A library repository and a repository that takes it in as a submodule.
struct SubmoduleSetup {
    // The order of these members matters: they are destroyed in reverse, so the store goes first.
    // Its monitors count their stops in the fixture and its monitor factory holds a pointer to the
    // fixture, which must therefore outlive it.
    StoreFixture fixture;
    test::TempRepo library;
    test::TempRepo repo;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();

    SubmoduleSetup() {
        windows::answerViewModelRequests(*store);
        // A submodule entry records a commit, so the library needs one before it can be added
        // anywhere.
        library.commit_file("lib.txt", "lib\n", "library");
        repo.commit_file("a.txt", "a\n", "base");
    }
    // Loading the submodule list is not part of what settled() looks at, so it is waited for as
    // well. False means that the wait ran out.
    bool idle() {
        return test::waitFor([&] { return settled(*store) && !store->isLoadingSubmodules(); });
    }
    // True says that the work has ended, not that the add succeeded: a refused add returns true
    // too, and the caller has to look at the store for the outcome.
    bool addThroughTheSheet(const QString& url, const QString& path, const QString& branch) {
        store->presentSubmoduleAdd();
        store->assignSubmoduleSourceURL(url);
        store->assignSubmoduleDestinationPath(path);
        store->assignSubmoduleBranch(branch);
        store->addSubmodule();
        return idle();
    }
    // Gives null when no details sheet is requested or its model is of another type. The request
    // keeps ownership, so the pointer must not be used once the sheet has closed.
    views::SubmoduleDetailsStore* presentedDetails() const {
        if (!store->submoduleDetailsRequest()) {
            return nullptr;
        }
        return dynamic_cast<views::SubmoduleDetailsStore*>(
            store->submoduleDetailsRequest()->details.get());
    }
    // Loads the details of the only submodule through its sheet's model.
    std::optional<bindings::SubmoduleDetails> details(bool more = false) {
        // A sheet already presented is reused, which lets a call with more set continue from the
        // limit its model has reached. Otherwise the first submodule is presented, so the list
        // must not be empty.
        views::SubmoduleDetailsStore* model = presentedDetails();
        if (model == nullptr) {
            store->presentSubmoduleDetails(store->submodules().front());
            model = presentedDetails();
        }
        model->load(more);
        // A wait that runs out gives nullopt, and so does a load that ends without details.
        if (!test::waitFor([&] { return !model->isLoading(); })) {
            return std::nullopt;
        }
        return model->details();
    }
};

TEST(Submodules, AddFromTheSheetThenRemoveOnlyWhatHasNoLocalChanges) {
    SubmoduleSetup setup;
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    RepositoryStore& store = *setup.store;

    // Blanks around the URL go, a branch of blanks is no branch.
    ASSERT_TRUE(setup.addThroughTheSheet(
        QStringLiteral("  ") + pathOf(setup.library.path()) + QStringLiteral("\n"),
        QStringLiteral("lib"), QStringLiteral("   ")));
    // A completed add closes the sheet and clears its fields, so the next add starts empty.
    EXPECT_FALSE(store.isSubmoduleAddPresented());
    EXPECT_EQ(store.submoduleSourceURL(), "");
    EXPECT_EQ(store.submoduleDestinationPath(), "");
    EXPECT_FALSE(store.submoduleAddError());
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusSubmoduleCompleted());
    ASSERT_EQ(store.submodules().size(), 1u);
    EXPECT_EQ(store.submodules().front().displayPath, "lib");
    EXPECT_EQ(store.submodules().front().url, setup.library.path().string());
    EXPECT_EQ(readFile(setup.repo / "lib/lib.txt"), "lib\n");
    // Git config exits with 1 when a key is absent, which shows that the blank branch was never
    // written to .gitmodules.
    EXPECT_EQ(
        setup.repo.git_result({"config", "-f", ".gitmodules", "submodule.lib.branch"}).exit_code,
        1);

    // A refused add keeps the sheet, its fields and git's words in it, without an alert.
    ASSERT_TRUE(setup.addThroughTheSheet(pathOf(setup.library.path()), QStringLiteral("lib"),
                                         QStringLiteral("main")));
    EXPECT_TRUE(store.isSubmoduleAddPresented());
    EXPECT_TRUE(store.submoduleAddError());
    EXPECT_EQ(store.submoduleDestinationPath(), "lib");
    EXPECT_FALSE(store.presentedError());
    // The refused add left the sheet open, so it is closed by hand before the test goes on.
    store.assignIsSubmoduleAddPresented(false);
    setup.repo.git({"commit", "--quiet", "-m", "add lib"});

    // Local changes inside the submodule forbid its removal, and nothing is touched.
    std::ofstream(setup.repo / "lib/lib.txt") << "local work\n";
    std::optional<bindings::SubmoduleDetails> details = setup.details();
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->hasLocalChanges);
    EXPECT_FALSE(store.canRemoveSubmodule(*details));
    std::vector<QString> failures;
    store.removeSubmodule(*details, [&](const QString& text) { failures.push_back(text); });
    // Checked straight after the call, with no wait: the removal is turned down before any work
    // starts. It does not reach the callback either, since the count of failures is still 1 after
    // the next attempt.
    EXPECT_FALSE(store.isMutating());
    EXPECT_EQ(readFile(setup.repo / "lib/lib.txt"), "local work\n");

    // Once the change is undone behind the sheet's back, the stale details are refused by git.
    test::git(setup.repo / "lib", {"checkout", "--", "lib.txt"});
    // Lowering the flag gets past the check that stopped the first attempt, while an id of forty
    // ones does not match the commit checked out in lib.
    bindings::SubmoduleDetails stale = *details;
    stale.hasLocalChanges = false;
    stale.worktreeOid = std::string(40, '1');
    store.removeSubmodule(stale, [&](const QString& text) { failures.push_back(text); });
    ASSERT_TRUE(setup.idle());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(store.presentedError());
    EXPECT_TRUE(fs::exists(setup.repo / "lib/lib.txt"));
    // The refused removal leaves the sheet up, so the next details() call reloads the same model
    // and picks up the undone change.
    ASSERT_TRUE(store.submoduleDetailsRequest());

    // A checkout that a tab shows cannot be removed.
    details = setup.details();
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->hasLocalChanges);
    ASSERT_TRUE(details->repositoryPath);
    // The callback compares against the folder of these very details, captured by reference. It is
    // cleared below before the removal, and the answer then turns to true, so the tab was the one
    // thing in the way.
    store.repositoryShownWithinAnyTab = [&](const QString& folder) {
        return folder == QString::fromStdString(*details->repositoryPath);
    };
    EXPECT_FALSE(store.canRemoveSubmodule(*details));
    store.repositoryShownWithinAnyTab = nullptr;
    ASSERT_TRUE(store.canRemoveSubmodule(*details));

    // Uncommitted work in the parent, outside the submodule, must neither block the removal nor be
    // lost by it.
    std::ofstream(setup.repo / "a.txt") << "parent work\n";
    store.removeSubmodule(*details, [&](const QString& text) { failures.push_back(text); });
    ASSERT_TRUE(setup.idle());
    // Still the one failure from the stale attempt, so this removal reported none.
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_FALSE(store.submoduleDetailsRequest());
    EXPECT_TRUE(store.submodules().empty());
    EXPECT_FALSE(fs::exists(setup.repo / "lib"));
    EXPECT_EQ(readFile(setup.repo / "a.txt"), "parent work\n");
    // Removing the submodule deletes the parent's checkout and leaves the repository it was cloned
    // from untouched.
    EXPECT_EQ(readFile(setup.library / "lib.txt"), "lib\n");
}

TEST(Submodules, AFreshCloneIsInitializedUpdatedSyncedAndOpened) {
    SubmoduleSetup setup;
    setup.repo.git({"submodule", "--quiet", "add", setup.library.path().string(), "lib"});
    setup.repo.git({"commit", "--quiet", "-m", "add lib"});
    // The clone brings the submodule's entry but no checkout of it, hence the uninitialized state
    // expected below.
    test::TempRepo clone = test::TempRepo::clone(setup.repo.path().string());
    RepositoryStore& store = *setup.store;
    ASSERT_TRUE(openAndSettle(store, clone.path()));

    store.loadSubmodules();
    ASSERT_TRUE(setup.idle());
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusLoadedSubmodules(1));
    ASSERT_EQ(store.submodules().size(), 1u);
    EXPECT_EQ(store.submodules().front().state, bindings::SubmoduleState::uninitialized);

    // Opening a submodule without a checkout says why and opens nothing.
    store.presentSubmoduleDetails(store.submodules().front());
    store.openSubmodule(store.submodules().front());
    // The refusal arrives later as a presented error, so the wait is for that error rather than
    // for an idle store.
    ASSERT_TRUE(test::waitFor([&] { return store.presentedError().has_value(); }));
    EXPECT_EQ(*store.presentedError(), LocalizedText::submoduleNotInitialized());
    EXPECT_TRUE(store.submoduleDetailsRequest());
    // Later steps expect no presented error, so this one must be cleared or they would fail on it.
    store.dismissPresentedError();

    // Initializing registers the URL in the clone's own configuration; the files come with the
    // update that follows.
    store.initializeSubmodule(store.submodules().front());
    ASSERT_TRUE(setup.idle());
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusSubmoduleCompleted());
    EXPECT_EQ(clone.git({"config", "submodule.lib.url"}), setup.library.path().string() + "\n");

    store.updateSubmodule(store.submodules().front());
    ASSERT_TRUE(setup.idle());
    EXPECT_FALSE(store.presentedError());
    EXPECT_EQ(readFile(clone / "lib/lib.txt"), "lib\n");
    ASSERT_EQ(store.submodules().size(), 1u);
    EXPECT_EQ(store.submodules().front().state, bindings::SubmoduleState::current);

    // The library moves on: an update from its remote takes the new commit.
    const std::string newer = setup.library.commit_file("lib.txt", "lib 2\n", "newer");
    store.updateSubmoduleRemote(store.submodules().front());
    ASSERT_TRUE(setup.idle());
    EXPECT_FALSE(store.presentedError());
    // Git's output ends in a newline that the id returned by commit_file lacks, so one is added
    // for the comparison.
    EXPECT_EQ(test::git(clone / "lib", {"rev-parse", "HEAD"}), newer + "\n");

    // Sync copies a changed URL from .gitmodules into the configuration.
    clone.git(
        {"config", "-f", ".gitmodules", "submodule.lib.url", setup.library.path().string() + "/."});
    // The list has to be read again first: its entry still carries the old URL, and a sync with an
    // outdated URL is refused, as the step after this shows.
    store.loadSubmodules();
    ASSERT_TRUE(setup.idle());
    store.syncSubmodule(store.submodules().front());
    ASSERT_TRUE(setup.idle());
    EXPECT_FALSE(store.presentedError());
    EXPECT_EQ(clone.git({"config", "submodule.lib.url"}), setup.library.path().string() + "/.\n");

    // A submodule shown with a URL it no longer has is refused, with the error presented.
    bindings::SubmoduleInfo stale = store.submodules().front();
    stale.url = "/elsewhere";
    store.syncSubmodule(stale);
    ASSERT_TRUE(setup.idle());
    EXPECT_TRUE(store.presentedError());
    store.dismissPresentedError();

    // A checked-out submodule opens in the tab and the details sheet closes.
    store.presentSubmoduleDetails(store.submodules().front());
    std::vector<QString> offered;
    // The handler stands in for the window and records the path that the store hands over.
    store.externalRepositoryOpenHandler = [&](const RepositoryPath& path,
                                              const std::optional<QUrl>&) {
        offered.push_back(path.text());
        return true;
    };
    store.openSubmodule(store.submodules().front());
    ASSERT_TRUE(test::waitFor([&] { return !offered.empty(); }));
    // The path handed over has its symbolic links resolved, so the expected one is made canonical
    // too; a temporary folder may lie behind a link.
    EXPECT_EQ(offered.front(), pathOf(fs::canonical(clone / "lib")));
    EXPECT_FALSE(store.submoduleDetailsRequest());
}

// A tab closed as a submodule update begins: the update starts nothing more, and nothing reads
// the store that has gone.
TEST(Submodules, AnUpdateOfAClosedTabStartsNothingMore) {
    // The clone starts without a checkout, so a lib.txt there at the end could come only from the
    // update.
    SubmoduleSetup setup;
    setup.repo.git({"submodule", "--quiet", "add", setup.library.path().string(), "lib"});
    setup.repo.git({"commit", "--quiet", "-m", "add lib"});
    test::TempRepo clone = test::TempRepo::clone(setup.repo.path().string());
    ASSERT_TRUE(openAndSettle(*setup.store, clone.path()));
    setup.store->loadSubmodules();
    ASSERT_TRUE(setup.idle());
    ASSERT_EQ(setup.store->submodules().size(), 1u);
    setup.store->updateSubmodule(setup.store->submodules().front());
    // No events run between the start of the update and this check, so the store is destroyed
    // while the update is under way. From then on setup.store is null and idle() must not be
    // called.
    ASSERT_TRUE(setup.store->isMutating());
    setup.store.reset();
    // The closed client's workers end what they began; the answers then reach the main thread.
    ASSERT_TRUE(client::releasePool().waitForDone(600'000));
    // Answers posted by the workers are delivered here, after the store is gone; one that still
    // touched the store would do so now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fs::exists(clone / "lib" / "lib.txt"));
}

TEST(Submodules, DetailsArePagedFromTheNewestCommit) {
    SubmoduleSetup setup;
    setup.repo.git({"submodule", "--quiet", "add", setup.library.path().string(), "lib"});
    setup.repo.git({"commit", "--quiet", "-m", "add lib"});
    const fs::path checkout = setup.repo / "lib";
    const std::string base = test::git(checkout, {"rev-parse", "HEAD"});
    // 450 commits on top of what the parent recorded.
    test::ProcessResult made = test::run_process(
        {"/bin/sh", "-c",
         "c=$(git rev-parse HEAD); t=$(git rev-parse HEAD^{tree}); i=0; "
         "while [ $i -lt 450 ]; do c=$(git commit-tree $t -p $c -m step$i); i=$((i+1)); done; "
         "git reset --quiet --hard $c"},
        test::ProcessOptions{.cwd = checkout});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    setup.store->loadSubmodules();
    ASSERT_TRUE(setup.idle());
    ASSERT_EQ(setup.store->submodules().size(), 1u);

    const std::vector<std::string> newest =
        logLines(test::git(checkout, {"log", "--format=%H", "HEAD", "^" + base.substr(0, 40)}));
    ASSERT_EQ(newest.size(), 450u);
    // With 450 commits the pages hold 200, 400 and 450 entries. The first two are cut short; the
    // third has room for 600 and is complete.
    const std::vector<std::uint32_t> limits{200, 400, 600};
    for (std::size_t page = 0; page < limits.size(); ++page) {
        SCOPED_TRACE(page);
        const std::optional<bindings::SubmoduleDetails> details = setup.details(page > 0);
        ASSERT_TRUE(details) << (setup.presentedDetails()->error()
                                     ? setup.presentedDetails()->error()->toStdString()
                                     : "");
        EXPECT_EQ(setup.presentedDetails()->limit(), limits[page]);
        EXPECT_EQ(details->scope, bindings::SubmoduleComparisonScope::indexToWorktree);
        const std::size_t expected = std::min<std::size_t>(limits[page], newest.size());
        ASSERT_EQ(details->commits.size(), expected);
        EXPECT_EQ(details->commitsTruncated, limits[page] < newest.size());
        // A larger page starts again from the newest commit and is not just the next slice, so the
        // comparison runs from index 0.
        for (std::size_t index = 0; index < expected; ++index) {
            ASSERT_EQ(details->commits[index].oid, newest[index]) << index;
        }
    }
    views::SubmoduleDetailsStore& model = *setup.presentedDetails();
    // The limit stands at 600 here. Four more steps of 200 would make 1400, so the 1000 below
    // shows a ceiling, and also that cancelling a load does not take its raised limit back.
    for (int step = 0; step < 4; ++step) {
        model.load(true);
        model.cancel();
    }
    EXPECT_EQ(model.limit(), 1000u);
    EXPECT_FALSE(model.isLoading());
    // After a cancelled load the model holds no details, not even those of the page shown before.
    EXPECT_FALSE(model.details());
    model.load(false);
    // A load without more returns to the first page's limit at once, before the load has ended.
    EXPECT_EQ(model.limit(), 200u);
    ASSERT_TRUE(test::waitFor([&] { return !model.isLoading(); }));
    ASSERT_TRUE(model.details());

    // The other scope: nothing staged, so no commits between HEAD and the index.
    model.setScope(bindings::SubmoduleComparisonScope::headToIndex);
    // The 450 commits are checked out in lib but not staged in the parent, so they belong to the
    // scope from index to worktree.
    model.load(false);
    ASSERT_TRUE(test::waitFor([&] { return !model.isLoading(); }));
    ASSERT_TRUE(model.details());
    EXPECT_TRUE(model.details()->commits.empty());
}

}  // namespace
}  // namespace corvane::store
