/*
 * Checks that a RepositoryStore keeps its stash list, selection and detail in step with git, and
 * that its stash commands leave the repository as git should leave it. A test builds a temporary
 * repository with plain git calls, opens it in a store, acts through the store, and then compares
 * the store's answers with what git itself reports. The store works in the background, so results
 * are read only after done() or refreshed() has waited for it. Changes made by calling git or
 * writing files directly reach the store only through a later load or refresh. The last random
 * test replays the same operations on StashModel, a plain in-memory picture of HEAD, index,
 * working files and stash stack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app_support/held_git.h"
#include "app_support/status_texts.h"
#include "store/store_testing.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::settled;
using testing::StoreFixture;
using text::LocalizedText;

using Files = std::map<std::string, std::string>;

// Splits git output at newlines. A final newline adds no empty row, so "a\nb\n" gives two rows and
// empty text gives none, while a blank line in the middle is kept as an empty row.
std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    std::string row;
    for (const char c : text) {
        if (c == '\n') {
            rows.push_back(row);
            row.clear();
        } else {
            row += c;
        }
    }
    // Text that does not end in a newline still has its last row waiting here.
    if (!row.empty()) {
        rows.push_back(row);
    }
    return rows;
}

// The stash object ids, newest first, as git lists them.
std::vector<std::string> gitStashOids(const test::TempRepo& repo) {
    // The full object id is listed because it stays with a stash, while the number in stash@{n}
    // shifts with every push or drop.
    return rowsOf(repo.git({"stash", "list", "--format=%H"}));
}

// Keeps the store's own order, so comparing the result with gitStashOids checks the order of the
// list as well as its contents.
std::vector<std::string> storeStashOids(const RepositoryStore& store) {
    std::vector<std::string> oids;
    for (const bindings::StashEntry& entry : store.stashes()) {
        oids.push_back(entry.oid);
    }
    return oids;
}

// Starts a refresh and waits until the store is settled and neither stash load is running. Needed
// after files or refs were changed without the store. The result is that of the wait, so callers
// assert it before reading anything.
bool refreshed(RepositoryStore& store) {
    store.requestRefresh(true, RepositoryRefreshScope::all(), false);
    return test::waitFor([&] {
        return settled(store) && !store.isLoadingStashes() && !store.isLoadingStashDetail();
    });
}

// The same wait as in refreshed(), but it starts nothing: it is for use after a call that has
// already set work going. It covers the stash list and the stash detail on top of settled(); tags
// and branches have loading flags of their own and need a separate wait.
bool done(RepositoryStore& store) {
    return test::waitFor([&] {
        return settled(store) && !store.isLoadingStashes() && !store.isLoadingStashDetail();
    });
}

// Finds a stash by the id that does not move and returns a copy of its current entry, with the
// reference the store holds for it now. Callers dereference the result directly, so the id must be
// in the store's list at that moment.
std::optional<bindings::StashEntry> stashWithOid(const RepositoryStore& store,
                                                 const std::string& oid) {
    for (const bindings::StashEntry& entry : store.stashes()) {
        if (entry.oid == oid) {
            return entry;
        }
    }
    return std::nullopt;
}

std::vector<std::string> detailPaths(const RepositoryStore& store) {
    std::vector<std::string> paths;
    // The detail is dereferenced without a check, so it must have been loaded before this is
    // called.
    for (const bindings::StashFile& file : store.stashDetail()->files) {
        paths.push_back(file.displayPath);
    }
    return paths;
}

// The two stashes touch different files, \"one\" a.txt and \"two\" b.txt, so the paths in the
// detail tell which stash is being shown.
TEST(Stashes, ListDetailAndSelectionFollowTheStash) {
    test::TempRepo repo;
    repo.write("a.txt", "base\n");
    repo.write("b.txt", "b\n");
    repo.commit_all("base");
    repo.write("a.txt", "one\n");
    repo.git({"stash", "push", "--quiet", "-m", "one"});
    repo.write("b.txt", "two\n");
    repo.git({"stash", "push", "--quiet", "-m", "two"});
    // Kept as an id because the reference changes during the test: this stash is stash@{1} now and
    // stash@{2} after the third push.
    const std::string one = repo.rev_parse("stash@{1}");

    StoreFixture fixture;
    // Declared after the fixture, so the store is destroyed before it.
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(done(*store));
    EXPECT_EQ(storeStashOids(*store), gitStashOids(repo));
    EXPECT_EQ(store->stashes()[1].reference, "stash@{1}");
    EXPECT_EQ(store->stashes()[1].message.find("one") != std::string::npos, true);
    // Away from the stashes page only the selection is set.
    EXPECT_EQ(store->selectedStashReference(), QStringLiteral("stash@{0}"));
    EXPECT_FALSE(store->stashDetail());

    // The section is set before the detail is asked for, because the expectations above show that
    // a selection away from this page brings no detail.
    store->assignWorkspaceSection(WorkspaceSection::stashes);
    store->loadStashDetail(store->stashes()[1], true);
    ASSERT_TRUE(done(*store));
    ASSERT_TRUE(store->stashDetail());
    EXPECT_EQ(detailPaths(*store), std::vector<std::string>{"a.txt"});
    EXPECT_NE(store->stashDetail()->diff.text.find("+one"), std::string::npos);
    EXPECT_EQ(store->statusMessage(),
              LocalizedText::statusStashSelected(QStringLiteral("stash@{1}")));
    // The detail on screen is kept when the same stash is asked for again.
    store->loadStashDetail(store->stashes()[1], false);
    EXPECT_FALSE(store->isLoadingStashDetail());
    EXPECT_TRUE(store->stashDetail());

    // A stash pushed elsewhere moves the selected one down; the selection follows it.
    repo.write("a.txt", "three\n");
    repo.git({"stash", "push", "--quiet", "-m", "three"});
    // The push went straight to git, so the store has to read the list again before its references
    // can be compared.
    store->loadStashes();
    ASSERT_TRUE(done(*store));
    EXPECT_EQ(storeStashOids(*store), gitStashOids(repo));
    EXPECT_EQ(store->selectedStashReference(), QStringLiteral("stash@{2}"));
    ASSERT_TRUE(store->selectedStash());
    // The number in the reference has changed but the id has not, which shows that the selection
    // is tied to the stash and not to its place.
    EXPECT_EQ(store->selectedStash()->oid, one);
    ASSERT_TRUE(store->stashDetail());
    EXPECT_NE(store->stashDetail()->diff.text.find("+one"), std::string::npos);

    // With the selected stash gone the first is selected; away from the page the detail of the
    // stash that stood there before is not kept.
    store->assignWorkspaceSection(WorkspaceSection::history);
    // At this point stash@{2} is \"one\", the selected stash. What remains is \"three\" at
    // stash@{0} and \"two\" at stash@{1}.
    repo.git({"stash", "drop", "--quiet", "stash@{2}"});
    store->loadStashes();
    ASSERT_TRUE(done(*store));
    EXPECT_EQ(store->selectedStashReference(), QStringLiteral("stash@{0}"));
    EXPECT_FALSE(store->stashDetail());

    // Selecting another stash while a detail load runs: only the newer one lands.
    store->assignWorkspaceSection(WorkspaceSection::stashes);
    store->loadStashDetail(store->stashes()[0], true);
    // No wait stands between the two calls, so the second is made while the first may still be
    // loading. The first stash changed a.txt and this one b.txt, so the single path b.txt below
    // proves whose detail was kept.
    store->loadStashDetail(store->stashes()[1], true);
    ASSERT_TRUE(done(*store));
    EXPECT_EQ(store->selectedStashReference(), QStringLiteral("stash@{1}"));
    EXPECT_EQ(detailPaths(*store), std::vector<std::string>{"b.txt"});
    EXPECT_FALSE(store->stashDetailError());

    // Passing no stash clears the selection and the detail at once, so the expectations follow
    // without a wait.
    store->loadStashDetail(std::nullopt, true);
    EXPECT_FALSE(store->selectedStashReference());
    EXPECT_FALSE(store->stashDetail());
    EXPECT_FALSE(store->isLoadingStashDetail());
}

// A list that git read while the user chose another stash keeps that choice: the list load
// that a refresh started before the choice must not move the selection back.
TEST(Stashes, AListReadWhileAnotherStashIsChosenKeepsTheChoice) {
    // Three stashes of the same file leave \"three\" at stash@{0}, selected by default, and
    // \"one\" at stash@{2}, which is chosen later.
    test::TempRepo repo;
    repo.write("a.txt", "base\n");
    repo.commit_all("base");
    for (const char* name : {"one", "two", "three"}) {
        repo.write("a.txt", std::string(name) + "\n");
        repo.git({"stash", "push", "--quiet", "-m", name});
    }
    const std::string one = repo.rev_parse("stash@{2}");

    test::HeldGit git("stash", test::HeldGit::Hold::afterRun);
    client::GitClient::Options options;
    // Only the store is pointed at the held git. The repository helper is not given this path.
    options.gitExecutable = git.path();
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(options);
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(done(*store));
    store->assignWorkspaceSection(WorkspaceSection::stashes);
    ASSERT_TRUE(done(*store));
    ASSERT_EQ(store->selectedStashReference(), QStringLiteral("stash@{0}"));

    // Armed only after the opening loads have finished, so that the run being held is the list
    // load started on the next line and not an earlier one.
    git.arm();
    store->loadStashes();
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    // The choice has to fall between the start of the list load and its end. Waiting for
    // isHolding() above ensures that the load has reached git, and release() below lets its result
    // arrive after the choice.
    store->loadStashDetail(store->stashes()[2], true);
    git.release();
    // The held processes must be gone before done() is asked, so that the late list has had its
    // chance to move the selection.
    ASSERT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
    ASSERT_TRUE(done(*store));
    EXPECT_EQ(store->selectedStashReference(), QStringLiteral("stash@{2}"));
    ASSERT_TRUE(store->selectedStash());
    EXPECT_EQ(store->selectedStash()->oid, one);
    ASSERT_TRUE(store->stashDetail());
    EXPECT_NE(store->stashDetail()->diff.text.find("+one"), std::string::npos);
}

// One way to create a stash: the first fields are what is entered in the sheet, the rest is what
// git must hold afterwards, both in the stash and outside it.
struct CreateCase {
    const char* name;
    bindings::StashCreateMode mode;
    bool includeUntracked;
    // The text as typed, before any trimming. The rows use it blank, empty and with spaces around
    // it.
    const char* message;
    // What the stash holds: its subject, the tracked files it changed and its untracked files.
    const char* subjectPrefix;
    std::vector<std::string> changed;
    std::vector<std::string> untracked;
    // What stays: the working files, the index's a.txt and b.txt.
    Files working;
    // Content of a.txt in the index afterwards: \"a staged\" when the staged change is kept,
    // otherwise the committed \"a\".
    std::string indexA;
};

TEST(Stashes, CreateWithEveryOption) {
    // The rows share one starting state: a.txt changed and staged, b.txt changed but not staged,
    // u.txt untracked. In the keep-staged row a.txt is listed as changed in the stash and also
    // stays staged, because git records the index in the stash even when it leaves it in place.
    const std::vector<CreateCase> cases = {
        {"all, a blank message",
         bindings::StashCreateMode::all,
         false,
         "   ",
         "WIP on main",
         {"a.txt", "b.txt"},
         {},
         {{"a.txt", "a\n"}, {"b.txt", "b\n"}, {"u.txt", "u\n"}},
         "a\n"},
        {"all with untracked files",
         bindings::StashCreateMode::all,
         true,
         " keep  ",
         "On main: keep",
         {"a.txt", "b.txt"},
         {"u.txt"},
         {{"a.txt", "a\n"}, {"b.txt", "b\n"}},
         "a\n"},
        {"staged never takes untracked files",
         bindings::StashCreateMode::staged,
         true,
         "",
         "WIP on main",
         {"a.txt"},
         {},
         {{"a.txt", "a\n"}, {"b.txt", "b unstaged\n"}, {"u.txt", "u\n"}},
         "a\n"},
        {"keep staged",
         bindings::StashCreateMode::unstaged,
         true,
         "kept",
         "On main: kept",
         {"a.txt", "b.txt"},
         {"u.txt"},
         {{"a.txt", "a staged\n"}, {"b.txt", "b\n"}},
         "a staged\n"},
    };
    // A fresh repository and store for each row, so the created stash is the only one and can be
    // named stash@{0}.
    for (const CreateCase& row : cases) {
        SCOPED_TRACE(row.name);
        test::TempRepo repo;
        repo.write("a.txt", "a\n");
        repo.write("b.txt", "b\n");
        repo.commit_all("base");
        StoreFixture fixture;
        std::unique_ptr<RepositoryStore> store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));

        // With only an untracked file, all and keep-staged are offered only with the toggle.
        repo.write("u.txt", "u\n");
        // The file was written without the store, so a refresh has to come before the store is
        // asked what can be stashed.
        ASSERT_TRUE(refreshed(*store));
        store->presentStashCreation();
        ASSERT_TRUE(store->stashCreateRequest());
        EXPECT_EQ(store->stashCreateMode(), bindings::StashCreateMode::all);
        EXPECT_FALSE(store->canCreateStash());
        store->assignStashIncludeUntracked(true);
        EXPECT_TRUE(store->canCreateStash());
        store->assignStashCreateMode(bindings::StashCreateMode::unstaged);
        EXPECT_TRUE(store->canCreateStash());
        store->assignStashCreateMode(bindings::StashCreateMode::staged);
        // Nothing is staged yet, and the untracked toggle, still on here, does not help this mode.
        EXPECT_FALSE(store->canCreateStash());

        repo.write("a.txt", "a staged\n");
        repo.git({"add", "a.txt"});
        // Written after the add and not added itself, so b.txt is the unstaged half of the
        // starting state.
        repo.write("b.txt", "b unstaged\n");
        ASSERT_TRUE(refreshed(*store));
        store->presentStashCreation();
        // Mode, toggle and message are all assigned again, so nothing set in the checks above
        // leaks into the row.
        store->assignStashCreateMode(row.mode);
        store->assignStashIncludeUntracked(row.includeUntracked);
        store->assignStashMessage(QString::fromUtf8(row.message));
        ASSERT_TRUE(store->canCreateStash());
        // Set up before the stash is created, because the status message moves on: the change ends
        // with \"created\", and by the time done() returns the selection of the new stash has
        // replaced it.
        test::MutationEndStatus ended(*store);
        store->createStash();
        // The sheet closes as soon as the creation is started, before the wait.
        EXPECT_FALSE(store->stashCreateRequest());
        ASSERT_TRUE(done(*store));
        EXPECT_FALSE(store->presentedError());
        EXPECT_EQ(ended.status, LocalizedText::statusCreatedStash());
        EXPECT_EQ(store->statusMessage(),
                  LocalizedText::statusStashSelected(QStringLiteral("stash@{0}")));

        ASSERT_EQ(gitStashOids(repo).size(), 1u);
        EXPECT_EQ(storeStashOids(*store), gitStashOids(repo));
        EXPECT_EQ(store->selectedStashReference(), QStringLiteral("stash@{0}"));
        // rfind with position 0 finds the prefix only at the very start, so 0 means \"begins
        // with\". For a stash without a message git continues the subject with the hash and
        // subject of the base commit, which is why only the prefix is compared.
        EXPECT_EQ(repo.git({"log", "-1", "--format=%s", "stash@{0}"}).rfind(row.subjectPrefix, 0),
                  0u);
        // The first parent of a stash commit is the HEAD it was made on, so this diff lists the
        // tracked files the stash changed. Untracked files do not appear here, as git puts them in
        // a separate third parent.
        EXPECT_EQ(rowsOf(repo.git({"diff", "--name-only", "stash@{0}^1", "stash@{0}"})),
                  row.changed);
        // The third parent exists only when untracked files were stashed. A failing exit code is a
        // valid answer here, so the call that returns the result is used.
        const bool hasUntracked =
            repo.git_result({"rev-parse", "--verify", "--quiet", "stash@{0}^3"}).exit_code == 0;
        EXPECT_EQ(hasUntracked, !row.untracked.empty());
        if (hasUntracked) {
            EXPECT_EQ(rowsOf(repo.git({"ls-tree", "--name-only", "stash@{0}^3"})), row.untracked);
        }
        // Collecting the whole directory, and not just the expected names, also catches a file
        // that should have gone but was left behind.
        Files working;
        for (const auto& entry : std::filesystem::directory_iterator(repo.path())) {
            if (entry.path().filename() != ".git") {
                working[entry.path().filename().string()] = repo.read(entry.path().filename());
            }
        }
        EXPECT_EQ(working, row.working);
        // The leading colon names the copy of the file in the index, not the working file.
        EXPECT_EQ(repo.git({"show", ":a.txt"}), row.indexA);
    }
}

// One repository passes through all phases, and each phase starts from the stashes the last one
// left: two and one after the failed pop, only one after the successful pop, none after the
// branch, then a new stash to drop.
TEST(Stashes, ApplyPopDropAndBranchFromAStash) {
    test::TempRepo repo;
    repo.write("a.txt", "base\n");
    repo.write("b.txt", "b\n");
    repo.commit_all("base");
    repo.write("a.txt", "one\n");
    repo.git({"stash", "push", "--quiet", "-m", "one"});
    repo.write("b.txt", "two\n");
    repo.git({"stash", "push", "--quiet", "-m", "two"});
    // Ids are saved up front because the references shift as stashes are removed; stashWithOid
    // turns them back into current entries.
    const std::string one = repo.rev_parse("stash@{1}");
    const std::string two = repo.rev_parse("stash@{0}");
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(done(*store));
    store->assignWorkspaceSection(WorkspaceSection::stashes);

    // Apply keeps the stash, and the applied one, not the first, stays selected.
    test::MutationEndStatus ended(*store);
    store->applyStash(*stashWithOid(*store, one));
    ASSERT_TRUE(done(*store));
    // The same observer serves the whole test, so its status is compared again after each later
    // change that succeeds.
    EXPECT_EQ(ended.status, LocalizedText::statusAppliedStash(QStringLiteral("stash@{1}")));
    EXPECT_EQ(repo.read("a.txt"), "one\n");
    EXPECT_EQ(gitStashOids(repo), (std::vector<std::string>{two, one}));
    ASSERT_TRUE(store->selectedStash());
    EXPECT_EQ(store->selectedStash()->oid, one);
    ASSERT_TRUE(store->stashDetail());
    EXPECT_EQ(detailPaths(*store), std::vector<std::string>{"a.txt"});

    // A pop that stops on conflicts keeps the stash.
    repo.git({"checkout", "--", "a.txt"});
    // Makes the conflict: the stash turns \"base\" into \"one\" while HEAD now turns the same line
    // into \"other\". The checkout before it removed the applied change, so only the commit stands
    // against the stash.
    repo.commit_file("a.txt", "other\n", "other");
    ASSERT_TRUE(refreshed(*store));
    store->presentStashActionConfirmation(StashActionConfirmation::Action::pop,
                                          *stashWithOid(*store, one));
    ASSERT_TRUE(store->stashActionConfirmation());
    store->confirmStashAction();
    EXPECT_FALSE(store->stashActionConfirmation());
    ASSERT_TRUE(done(*store));
    EXPECT_TRUE(store->presentedError());
    EXPECT_EQ(gitStashOids(repo), (std::vector<std::string>{two, one}));
    EXPECT_EQ(storeStashOids(*store), gitStashOids(repo));
    // The conflict markers show that git did try to apply the stash, so this is a stopped pop and
    // not one that never ran.
    EXPECT_NE(repo.read("a.txt").find("<<<<<<<"), std::string::npos);
    store->dismissPresentedError();
    // Clears the conflicted index and file for the next pop. A hard reset does not touch the stash
    // list.
    repo.git({"reset", "--quiet", "--hard"});

    // A pop without conflicts applies and deletes.
    ASSERT_TRUE(refreshed(*store));
    store->presentStashActionConfirmation(StashActionConfirmation::Action::pop,
                                          *stashWithOid(*store, two));
    store->confirmStashAction();
    ASSERT_TRUE(done(*store));
    EXPECT_EQ(ended.status, LocalizedText::statusPoppedStash(QStringLiteral("stash@{0}")));
    EXPECT_EQ(repo.read("b.txt"), "two\n");
    EXPECT_EQ(gitStashOids(repo), std::vector<std::string>{one});
    // Removes the popped change, so that the branch step starts from a clean tree.
    repo.git({"reset", "--quiet", "--hard"});

    // Branch from the stash: made at the stash's base, the stash applied there and dropped.
    ASSERT_TRUE(refreshed(*store));
    // HEAD has moved on by the \"other\" commit since the stash was made. Reading the stash's
    // parent now lets the later check tell a branch made at the stash's base from one made at the
    // current HEAD.
    const std::string base = repo.rev_parse(one + "^1");
    store->presentStashBranchCreation(*stashWithOid(*store, one));
    ASSERT_TRUE(store->stashBranchRequest());
    store->assignStashBranchName(QStringLiteral("   "));
    // A name of only spaces is refused: the sheet stays open and can be answered again.
    store->confirmStashBranchCreation();
    EXPECT_TRUE(store->stashBranchRequest());
    // The spaces around the name must be trimmed, as the branch is expected to be called exactly
    // from-stash.
    store->assignStashBranchName(QStringLiteral("  from-stash "));
    store->confirmStashBranchCreation();
    ASSERT_TRUE(done(*store));
    EXPECT_EQ(ended.status,
              LocalizedText::statusCreatedBranchFromStash(QStringLiteral("from-stash")));
    EXPECT_EQ(repo.git({"branch", "--show-current"}), "from-stash\n");
    EXPECT_EQ(repo.head(), base);
    EXPECT_EQ(repo.read("a.txt"), "one\n");
    EXPECT_TRUE(gitStashOids(repo).empty());
    EXPECT_TRUE(store->stashes().empty());
    EXPECT_FALSE(store->selectedStashReference());

    // Drop.
    repo.write("b.txt", "dropped\n");
    // The change to a.txt that the branch step brought back is still uncommitted, so this stash
    // takes it together with b.txt.
    repo.git({"stash", "push", "--quiet"});
    store->loadStashes();
    ASSERT_TRUE(done(*store));
    store->presentStashActionConfirmation(StashActionConfirmation::Action::drop,
                                          store->stashes().front());
    store->confirmStashAction();
    ASSERT_TRUE(done(*store));
    EXPECT_EQ(ended.status, LocalizedText::statusDroppedStash(QStringLiteral("stash@{0}")));
    EXPECT_TRUE(gitStashOids(repo).empty());
    // Dropping restores nothing, so the file keeps the committed content that the push put back.
    EXPECT_EQ(repo.read("b.txt"), "b\n");
}

// A stash diff past the first chunk is cut off; "load more" reads one more chunk, and a new
// selection starts over at one chunk.
TEST(Stashes, LoadMoreReadsTheNextChunkOfTheDiff) {
    test::TempRepo repo;
    repo.commit_file("big.txt", "base\n", "base");
    std::string big;
    std::string last;
    // Grows the file at least 1 MiB past one chunk, so its diff cannot fit the first read. The
    // numbered lines are all different, and the last one is remembered so that the end of the diff
    // can be recognised later.
    for (int line = 0; big.size() < RepositoryStore::diffChunkSize + 1024 * 1024; ++line) {
        last = "line " + std::to_string(line) + " of a large stashed file";
        big += last + "\n";
    }
    repo.write("big.txt", big);
    repo.git({"stash", "push", "--quiet"});
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(done(*store));
    store->assignWorkspaceSection(WorkspaceSection::stashes);
    store->loadStashDetail(store->stashes().front(), true);
    ASSERT_TRUE(done(*store));
    ASSERT_TRUE(store->stashDetail());
    EXPECT_TRUE(store->stashDetail()->diff.isTruncated);
    EXPECT_EQ(store->stashDiffByteLimit(), RepositoryStore::diffChunkSize);

    store->loadMoreStashDiff();
    // The limit rises as soon as more is asked for; the longer text arrives only after the wait.
    EXPECT_EQ(store->stashDiffByteLimit(), 2 * RepositoryStore::diffChunkSize);
    ASSERT_TRUE(done(*store));
    ASSERT_TRUE(store->stashDetail());
    EXPECT_FALSE(store->stashDetail()->diff.isTruncated);
    // Finding the very last line, with its plus sign and newline, shows that the second read
    // reached the end of the diff.
    EXPECT_NE(store->stashDetail()->diff.text.find("+" + last + "\n"), std::string::npos);
    // Nothing more to read: the limit stays.
    store->loadMoreStashDiff();
    EXPECT_EQ(store->stashDiffByteLimit(), 2 * RepositoryStore::diffChunkSize);

    store->loadStashDetail(store->stashes().front(), true);
    // The same stash is selected again, yet the limit goes back to one chunk at once.
    EXPECT_EQ(store->stashDiffByteLimit(), RepositoryStore::diffChunkSize);
    ASSERT_TRUE(done(*store));
}

// A switch that stashes the changes first shows the new stash without a manual reload.
TEST(Stashes, ASwitchThatStashesShowsTheNewStash) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "base\n", "base");
    // Created before the edit, so both branches are at the same commit and the local change to
    // a.txt is the only thing in the way of a plain switch.
    repo.create_branch("other");
    repo.write("a.txt", "local\n");
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(done(*store));
    EXPECT_TRUE(store->stashes().empty());
    store->loadBranches();
    // done() does not watch the branch list, so its load needs its own wait.
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingBranches(); }));
    const auto other =
        std::find_if(store->localBranches().begin(), store->localBranches().end(),
                     [](const auto& branch) { return branch.displayName == "other"; });
    // Asserted, not just expected, because the iterator is dereferenced on the next line.
    ASSERT_NE(other, store->localBranches().end());
    store->requestBranchSwitch(*other);
    ASSERT_TRUE(store->branchSwitchConfirmation());
    store->confirmBranchSwitchWithStash();
    ASSERT_TRUE(done(*store));
    EXPECT_EQ(repo.git({"branch", "--show-current"}), "other\n");
    ASSERT_EQ(gitStashOids(repo).size(), 1u);
    // No list load is requested here: the store must have read the new stash as part of the
    // switch.
    EXPECT_EQ(storeStashOids(*store), gitStashOids(repo));
}

// A stash names its place in the list; an answer given after the list moved acts on nothing.
TEST(Stashes, AnAnswerAboutAStashThatMovedChangesNothing) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "base\n", "base");
    repo.write("a.txt", "seen\n");
    repo.git({"stash", "push", "--quiet"});
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(done(*store));
    // Both actions are tried because both remove a stash by its place. The sheet is opened for the
    // first stash, then a push from elsewhere puts a different one at stash@{0}; acting on the
    // place alone would hit the wrong stash.
    for (const StashActionConfirmation::Action action :
         {StashActionConfirmation::Action::drop, StashActionConfirmation::Action::pop}) {
        store->presentStashActionConfirmation(action, store->stashes().front());
        // The number of the action makes the content differ from round to round, so each push is a
        // stash of its own even within the same second.
        repo.write("a.txt", "pushed elsewhere " + std::to_string(static_cast<int>(action)) + "\n");
        repo.git({"stash", "push", "--quiet"});
        // Taken after the outside push, so the later comparison covers the new stash as well as
        // the one the sheet was about.
        const std::vector<std::string> before = gitStashOids(repo);
        test::MutationEndStatus ended(*store);
        store->confirmStashAction();
        ASSERT_TRUE(done(*store));
        EXPECT_EQ(ended.status, LocalizedText::statusGitOperationFailed());
        EXPECT_TRUE(store->presentedError());
        store->dismissPresentedError();
        EXPECT_EQ(gitStashOids(repo), before);
        // Shows that the pop brought no content back: the file is still as the push left it.
        EXPECT_EQ(repo.read("a.txt"), "base\n");
    }
    // The pushes were made outside the store, so it reads the list once more before the final
    // comparison.
    store->loadStashes();
    ASSERT_TRUE(done(*store));
    EXPECT_EQ(storeStashOids(*store), gitStashOids(repo));
}

// Every answer of a tag or stash sheet waits while another change runs: the sheet stays and git
// is not asked.
TEST(Stashes, AnswersAreRefusedWhileAChangeRuns) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "base\n", "base");
    repo.git({"tag", "v1"});
    repo.write("a.txt", "stashed\n");
    repo.git({"stash", "push", "--quiet"});
    // Leaves an uncommitted change, so that stash creation has something to take.
    repo.write("a.txt", "edited\n");
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(done(*store));
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingTags(); }));
    // Tag and stash are copied out here, as the store's own lists are reset and loaded again at
    // the end of each row.
    const bindings::TagInfo tag = store->tags().front();
    const bindings::StashEntry stash = store->stashes().front();
    // Joins the file status, stashes, tags, branches and HEAD into one text, so a single
    // comparison shows whether an answer changed any of them.
    const std::string stateBefore = repo.git({"status", "--porcelain"}) +
                                    repo.git({"stash", "list"}) + repo.git({"tag"}) +
                                    repo.git({"branch"}) + repo.git({"rev-parse", "HEAD"});

    // One answer to be refused: present opens its sheet, answer confirms it while another change
    // runs, and sheetOpen tells whether it is still there. Stash apply has no sheet, so its
    // present does nothing and its sheetOpen is constantly true; for it the status and the git
    // state are what is checked.
    struct Answer {
        const char* name;
        std::function<void()> present;
        std::function<void()> answer;
        std::function<bool()> sheetOpen;
    };
    const std::vector<Answer> answers = {
        {"tag checkout", [&] { store->requestTagCheckout(tag); },
         [&] { store->confirmTagCheckout(true); },
         [&] { return store->tagCheckoutConfirmation().has_value(); }},
        {"tag creation",
         [&] {
             store->presentTagCreation(std::nullopt);
             store->assignTagKind(bindings::TagKind::lightweight);
             store->assignTagName(QStringLiteral("v2"));
         },
         [&] { store->createTag(); }, [&] { return store->tagCreateRequest().has_value(); }},
        {"tag deletion",
         [&] {
             store->presentTagDeleteConfirmation(tag);
             // The assertion returns from this lambda only, not from the test, and compiles here
             // because the lambda returns nothing.
             ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingTagRemotes(); }));
         },
         [&] { store->confirmTagDelete(); },
         [&] { return store->tagDeleteConfirmation().has_value(); }},
        {"stash pop",
         [&] {
             store->presentStashActionConfirmation(StashActionConfirmation::Action::pop, stash);
         },
         [&] { store->confirmStashAction(); },
         [&] { return store->stashActionConfirmation().has_value(); }},
        {"stash drop",
         [&] {
             store->presentStashActionConfirmation(StashActionConfirmation::Action::drop, stash);
         },
         [&] { store->confirmStashAction(); },
         [&] { return store->stashActionConfirmation().has_value(); }},
        {"branch from stash",
         [&] {
             store->presentStashBranchCreation(stash);
             store->assignStashBranchName(QStringLiteral("b"));
         },
         [&] { store->confirmStashBranchCreation(); },
         [&] { return store->stashBranchRequest().has_value(); }},
        {"stash creation", [&] { store->presentStashCreation(); }, [&] { store->createStash(); },
         [&] { return store->stashCreateRequest().has_value(); }},
        {"stash apply", [] {}, [&] { store->applyStash(stash); }, [] { return true; }},
    };
    for (const Answer& row : answers) {
        SCOPED_TRACE(row.name);
        row.present();
        ASSERT_TRUE(row.sheetOpen());
        // Marks a change as running without starting any git command, so the busy state lasts
        // exactly until finishMutation gets this generation back.
        const std::int64_t generation = store->beginMutation(QStringLiteral("held"));
        const QString held = store->statusMessage();
        row.answer();
        EXPECT_TRUE(row.sheetOpen());
        // An answer that had been accepted would have put its own status in place of the held one.
        EXPECT_EQ(store->statusMessage(), held);
        store->finishMutation(generation);
        // Waits before git is asked, so that anything the answer had started would have finished
        // and would show in the comparison.
        ASSERT_TRUE(done(*store));
        EXPECT_EQ(repo.git({"status", "--porcelain"}) + repo.git({"stash", "list"}) +
                      repo.git({"tag"}) + repo.git({"branch"}) + repo.git({"rev-parse", "HEAD"}),
                  stateBefore);
        // Clears and reloads both areas, so that a row does not build on what the previous one
        // left in the store.
        store->resetTags();
        store->resetStashes();
        store->loadTags();
        store->loadStashes();
        ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingTags(); }));
        ASSERT_TRUE(done(*store));
    }
}

// The model: a fixed HEAD, the index and the working files as git should leave them after each
// edit and each stash operation run through the store.
struct StashModel {
    // What one stash remembers. Two entries are equal only when all four fields match, which the
    // random test uses to spot a stash that repeats the one below it.
    struct Entry {
        Files index;
        // Working content of the files that were in the index when the stash was made; loose files
        // go into untracked instead.
        Files work;
        Files untracked;
        QString message;
        bool operator==(const Entry&) const = default;
    };
    // Set once before the random steps and not changed by them, since no step commits.
    Files head;
    Files index;
    // Holds tracked and untracked files together; a path is untracked when the index lacks it.
    // Every path in the index must also be here, because at() throws on a missing one. No step
    // deletes a tracked file by itself, which keeps this true.
    Files work;
    // Position 0 is the newest, so a position here is the n in stash@{n}.
    std::vector<Entry> stack;

    Files untracked() const {
        Files files;
        for (const auto& [path, content] : work) {
            if (!index.contains(path)) {
                files[path] = content;
            }
        }
        return files;
    }
    // Clean means that the index equals HEAD and the working files equal the index. Untracked
    // files do not count. An edit that is fully staged fails the first test even though file and
    // index agree.
    bool trackedClean() const {
        if (index != head) {
            return false;
        }
        return std::all_of(index.begin(), index.end(),
                           [&](const auto& file) { return work.at(file.first) == file.second; });
    }
    // Compares with the index, not with HEAD: a staged edit without further changes does not
    // count, as keeping staged changes would then leave nothing to take away.
    bool hasUnstagedTrackedChange() const {
        return std::any_of(index.begin(), index.end(),
                           [&](const auto& file) { return work.at(file.first) != file.second; });
    }
    // Saves the current state as the newest entry, then cleans the tree. With HEAD \"h\", index
    // \"i\" and working file \"w\", the entry keeps \"i\" and \"w\"; afterwards the file is \"i\"
    // when the index is kept, and file and index are both \"h\" when it is not.
    void stash(bool keepIndex, bool withUntracked, const QString& message) {
        Entry entry{index, {}, {}, message};
        for (const auto& [path, content] : index) {
            entry.work[path] = work.at(path);
        }
        // Must be worked out before the index is reset. A newly added file that HEAD lacks would
        // otherwise look untracked afterwards and be put back into the working files.
        const Files loose = untracked();
        if (withUntracked) {
            entry.untracked = loose;
        }
        stack.insert(stack.begin(), entry);
        if (!keepIndex) {
            index = head;
        }
        // Drops everything the index does not have, including untracked files, which are put back
        // just below unless the stash took them.
        work = index;
        if (!withUntracked) {
            work.insert(loose.begin(), loose.end());
        }
    }
    // Applied onto a clean tree: the working changes come back unstaged, files that were new in
    // the stash's index stay added.
    void apply(std::size_t position) {
        // Refers into the stack, so for a pop the entry may be erased only after this has
        // returned.
        const Entry& entry = stack[position];
        for (const auto& [path, content] : entry.work) {
            work[path] = content;
        }
        for (const auto& [path, content] : entry.untracked) {
            work[path] = content;
        }
        // A file that HEAD lacks gets the working content, not the staged one: added as \"x\" and
        // then edited to \"y\", it comes back staged as \"y\". For files in HEAD the index stays
        // untouched, so their changes show as unstaged.
        for (const auto& [path, content] : entry.index) {
            if (!head.contains(path)) {
                index[path] = entry.work.at(path);
            }
        }
    }
};

Files workingFiles(const test::TempRepo& repo) {
    Files files;
    // Looks at the top level only, which is enough because the random test creates its files
    // there.
    for (const auto& entry : std::filesystem::directory_iterator(repo.path())) {
        if (entry.path().filename() != ".git") {
            files[entry.path().filename().string()] = repo.read(entry.path().filename());
        }
    }
    return files;
}

// Reads contents from the blobs the index names, so the result does not depend on what the working
// files hold.
Files indexFiles(const test::TempRepo& repo) {
    Files files;
    for (const std::string& row : rowsOf(repo.git({"ls-files", "--stage"}))) {
        // "<mode> <oid> <stage>\t<path>"
        const std::size_t tab = row.find('\t');
        // The mode has six digits and a space, so the id starts at position 7. For a 40-digit id
        // the next space is at 47, and 47 - 7 gives its length.
        const std::string oid = row.substr(7, row.find(' ', 7) - 7);
        files[row.substr(tab + 1)] = repo.git({"cat-file", "blob", oid});
    }
    return files;
}

// Each step picks an edit, an add, a new file or a stash operation, and does it both for real and
// in the model. The three plain edits go on to the next step without a check; after a stash
// operation that was carried out, files, index and stash list must match the model.
TEST(Stashes, RandomStashOperationsMatchAModel) {
    // Fixed seeds repeat the same choices on the same standard library, and the traces name the
    // seed and step of a failure.
    for (const unsigned seed : {5u, 23u, 97u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Gives an index from 0 to count - 1. The count must not be 0, as the subtraction would
        // wrap, so lists that can be empty are checked before the call.
        const auto below = [&](std::size_t count) {
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        };
        const auto chance = [&](int percent) {
            return std::uniform_int_distribution<int>(0, 99)(random) < percent;
        };

        test::TempRepo repo;
        StashModel model;
        for (int file = 0; file < 4; ++file) {
            const std::string path = "f" + std::to_string(file) + ".txt";
            model.head[path] = "head " + std::to_string(file) + "\n";
            repo.write(path, model.head[path]);
        }
        repo.commit_all("base");
        model.index = model.head;
        model.work = model.head;

        StoreFixture fixture;
        std::unique_ptr<RepositoryStore> store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, repo.path()));
        ASSERT_TRUE(done(*store));

        for (int step = 0; step < 30; ++step) {
            SCOPED_TRACE(step);
            // Unique for each seed and step, for instance \"s5.12\" for seed 5 and step 12, so an
            // edit always differs from what the file held before.
            const std::string stamp =
                "s" + std::to_string(seed) + "." + std::to_string(step) + "\n";
            // One draw from 0 to 99 sets the shares: 30 in 100 edit a tracked file, 12 add one, 10
            // create an untracked one, 22 stash, 20 apply or pop, and 6 drop.
            const int action = static_cast<int>(below(100));
            if (action < 30) {
                // Taken from the index, so files added in earlier steps can be edited too. The
                // list is never empty, because the four files from HEAD are always in the index.
                std::vector<std::string> tracked;
                for (const auto& [path, content] : model.index) {
                    tracked.push_back(path);
                }
                const std::string path = tracked[below(tracked.size())];
                model.work[path] = "edit " + stamp;
                repo.write(path, model.work[path]);
                continue;
            }
            if (action < 42) {
                std::vector<std::string> changed;
                for (const auto& [path, content] : model.work) {
                    // Untracked paths and paths that differ from the index are what an add can
                    // change.
                    if (!model.index.contains(path) || model.index.at(path) != content) {
                        changed.push_back(path);
                    }
                }
                if (changed.empty()) {
                    continue;
                }
                const std::string path = changed[below(changed.size())];
                repo.git({"add", "--", path});
                model.index[path] = model.work.at(path);
                continue;
            }
            if (action < 52) {
                // The step number is in the name, so a new file never takes the name of an earlier
                // one.
                const std::string path = "u" + std::to_string(step) + ".txt";
                model.work[path] = "untracked " + stamp;
                repo.write(path, model.work[path]);
                continue;
            }

            // The plain edits went past the store, so it must catch up before it is asked what can
            // be stashed or which stashes there are.
            ASSERT_TRUE(refreshed(*store));
            bool stashed = false;
            if (action < 74) {
                const bool keepIndex = chance(30);
                const bool withUntracked = chance(50);
                store->presentStashCreation();
                store->assignStashCreateMode(keepIndex ? bindings::StashCreateMode::unstaged
                                                       : bindings::StashCreateMode::all);
                store->assignStashIncludeUntracked(withUntracked);
                // Untracked files count only when they are to be included. Keeping the index needs
                // an unstaged tracked change or such a file; stashing all is also satisfied by
                // changes that are only staged.
                const bool loose = withUntracked && !model.untracked().empty();
                const bool expected = keepIndex ? model.hasUnstagedTrackedChange() || loose
                                                : !model.trackedClean() || loose;
                ASSERT_EQ(store->canCreateStash(), expected);
                if (!expected) {
                    // Closes the sheet without creating anything, so the next step does not find
                    // it open.
                    store->assignStashCreateRequest(std::nullopt);
                    continue;
                }
                const QString message = chance(50) ? QString() : QStringLiteral("m");
                store->assignStashMessage(message);
                store->createStash();
                model.stash(keepIndex, withUntracked, message);
                stashed = true;
            } else if (action < 94) {
                // The model describes applying onto a clean tree only, so a step that finds
                // tracked changes is skipped.
                if (model.stack.empty() || !model.trackedClean()) {
                    continue;
                }
                const std::size_t position = below(model.stack.size());
                // Git does not overwrite an existing file with an untracked one from a stash, so
                // such a stash would fail to apply and is passed over.
                const bool collides = std::any_of(
                    model.stack[position].untracked.begin(), model.stack[position].untracked.end(),
                    [&](const auto& file) { return model.work.contains(file.first); });
                if (collides) {
                    continue;
                }
                // The same position fits both lists, since they were compared after the last stash
                // operation and plain edits do not move stashes.
                const bindings::StashEntry entry = store->stashes().at(position);
                if (chance(50)) {
                    store->applyStash(entry);
                    model.apply(position);
                } else {
                    store->presentStashActionConfirmation(StashActionConfirmation::Action::pop,
                                                          entry);
                    store->confirmStashAction();
                    // A pop is an apply followed by removing the entry, in this order because
                    // apply reads the entry from the stack.
                    model.apply(position);
                    model.stack.erase(model.stack.begin() + static_cast<std::ptrdiff_t>(position));
                }
            } else {
                // A drop touches no files, so it needs no clean tree, only a stash to remove.
                if (model.stack.empty()) {
                    continue;
                }
                const std::size_t position = below(model.stack.size());
                store->presentStashActionConfirmation(StashActionConfirmation::Action::drop,
                                                      store->stashes().at(position));
                store->confirmStashAction();
                model.stack.erase(model.stack.begin() + static_cast<std::ptrdiff_t>(position));
            }
            ASSERT_TRUE(done(*store));
            // The streamed text is evaluated only when the assertion fails, so the error is
            // dereferenced only when there is one.
            ASSERT_FALSE(store->presentedError()) << store->presentedError()->toStdString();
            // Git saves a stash of exactly the newest entry's state and message, made within
            // the same second, as that same commit: the list keeps one entry.
            if (stashed && model.stack.size() >= 2 && model.stack[0] == model.stack[1] &&
                gitStashOids(repo).size() + 1 == model.stack.size()) {
                // Such a repeat arises when a stash is applied, which keeps it, and stashed again
                // unchanged. The size check tells the cases apart: two model entries against one
                // in git means they fell together, while equal sizes mean that git kept both and
                // nothing is removed.
                model.stack.erase(model.stack.begin());
            }
            ASSERT_EQ(workingFiles(repo), model.work);
            ASSERT_EQ(indexFiles(repo), model.index);
            ASSERT_EQ(gitStashOids(repo).size(), model.stack.size());
            ASSERT_EQ(storeStashOids(*store), gitStashOids(repo));
            // Checks the tracked files inside every remaining stash, so damage to one that was not
            // touched in this step is noticed too. Their untracked files sit in a separate commit
            // and are compared only once a stash is applied.
            for (std::size_t position = 0; position < model.stack.size(); ++position) {
                const std::string reference = "stash@{" + std::to_string(position) + "}";
                for (const auto& [path, content] : model.stack[position].work) {
                    ASSERT_EQ(repo.git({"show", reference + ":" + path}), content);
                }
            }
        }
    }
}

}  // namespace
}  // namespace corvane::store
