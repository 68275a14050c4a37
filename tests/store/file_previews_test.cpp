/*
 * Checks the pair of previews, before and after, that the repository store builds for files such
 * as images, both for changes of the working tree and for files of a past commit. Selecting such a
 * file builds the pair in place of a text diff, and each side then reaches its own end: ready with
 * a file, missing, or deferred until someone asks for it. The tests wait for both sides and
 * compare the loaded bytes with the versions they wrote. A refresh or another selection closes the
 * pair, so a test keeps its own pointers to look at a closed one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/history_testing.h"
#include "store/working_tree_testing.h"

namespace corvane::store {
namespace {

using namespace testing;
using Phase = previews::FilePreviewStore::Phase;

// Ended does not mean loaded: ready, missing and deferred all count, so callers check the phase
// afterwards. Asking isRunning() as well keeps a side from counting as ended while work on it
// still goes on.
bool previewEnded(const previews::FilePreviewStore& preview) {
    return !preview.isRunning() && preview.phase() != Phase::metadata &&
           preview.phase() != Phase::loading;
}

// No pair counts as not ended, so a wait does not stop early when the store has nothing to show
// yet.
bool pairEnded(const std::optional<FilePreviewPair>& pair) {
    return pair && previewEnded(*pair->before) && previewEnded(*pair->after);
}

// Reads the loaded file back from disk. A preview without a file gives the same empty string as an
// empty file, so a comparison with real content fails for either.
std::string bytesOf(const previews::FilePreviewStore& preview) {
    return preview.file() ? test::read_file(preview.file()->filePath().toStdString()) : "";
}

// What one side of a pair must show: the bytes it loaded, or that the side does not exist.
struct Side {
    std::optional<std::string> bytes;
    std::string displayPath;
};

// Checks one side against the version expected of it. The ASSERT here leaves only this function,
// so after a failure on the before side the caller still checks the after side.
void expectSide(const previews::FilePreviewStore& preview, const Side& side) {
    SCOPED_TRACE(side.displayPath);
    EXPECT_EQ(preview.request().displayPath.toStdString(), side.displayPath);
    if (!side.bytes) {
        EXPECT_TRUE(preview.request().missing);
        EXPECT_EQ(preview.phase(), Phase::missing)
            << preview.error().value_or(QString()).toStdString();
        return;
    }
    ASSERT_EQ(preview.phase(), Phase::ready) << preview.error().value_or(QString()).toStdString();
    EXPECT_EQ(bytesOf(preview), *side.bytes);
}

TEST(FilePreviewWorkingChange, EachSideReadsTheVersionItsStatusNames) {
    WorkingTreeFixture setup;
    test::TempRepo& repo = setup.repo;
    // The contents are short words and not images; each names the version it belongs to, so a
    // wrong side shows up directly in the failure message.
    repo.write("modified.png", "v1-head");
    repo.write("deleted.png", "deleted-head");
    repo.write("gone.png", "gone-head");
    repo.write("old name.png", "moved-head");
    repo.commit_all("base");
    repo.write("modified.png", "v2-index");
    repo.write("added.png", "added-index");
    repo.git({"add", "modified.png", "added.png"});
    repo.git({"rm", "-q", "deleted.png"});
    repo.git({"mv", "old name.png", "new name.png"});
    // Written after the add, so modified.png now differs in three places: v1 in HEAD, v2 in the
    // index and v3 in the working tree. It is therefore listed as a staged and as an unstaged
    // change.
    repo.write("modified.png", "v3-working");
    // Removed from the working tree only, so the index still has the file; git rm took deleted.png
    // out of both.
    repo.remove("gone.png");
    repo.write("untracked.png", "untracked-working");
    setup.open();

    struct Case {
        std::string path;
        ChangeArea area;
        Side before;
        Side after;
    };
    // A staged change goes from HEAD to the index, an unstaged one from the index to the working
    // tree. The before side of gone.png thus comes from the index, which still holds the bytes of
    // HEAD. A renamed file is read under its old name before and its new name after, with the same
    // bytes on both sides.
    const Case cases[] = {
        {"modified.png",
         ChangeArea::staged,
         {"v1-head", "modified.png"},
         {"v2-index", "modified.png"}},
        {"modified.png",
         ChangeArea::unstaged,
         {"v2-index", "modified.png"},
         {"v3-working", "modified.png"}},
        {"added.png",
         ChangeArea::staged,
         {std::nullopt, "added.png"},
         {"added-index", "added.png"}},
        {"deleted.png",
         ChangeArea::staged,
         {"deleted-head", "deleted.png"},
         {std::nullopt, "deleted.png"}},
        {"gone.png", ChangeArea::unstaged, {"gone-head", "gone.png"}, {std::nullopt, "gone.png"}},
        {"untracked.png",
         ChangeArea::unstaged,
         {std::nullopt, "untracked.png"},
         {"untracked-working", "untracked.png"}},
        {"new name.png",
         ChangeArea::staged,
         {"moved-head", "old name.png"},
         {"moved-head", "new name.png"}},
    };
    // These pointers keep the last pair alive after the store has dropped it, so that isClosed()
    // can still be asked.
    std::shared_ptr<previews::FilePreviewStore> previousBefore;
    std::shared_ptr<previews::FilePreviewStore> previousAfter;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path + (each.area == ChangeArea::staged ? " staged" : " unstaged"));
        setup.select(each.path, each.area);
        EXPECT_TRUE(setup.store->selectedItemSupportsFilePreview());
        ASSERT_TRUE(setup.store->workingFilePreview());
        // The previous pair was closed before this one started.
        if (previousBefore) {
            EXPECT_TRUE(previousBefore->isClosed());
            EXPECT_TRUE(previousAfter->isClosed());
        }
        previousBefore = setup.store->workingFilePreview()->before;
        previousAfter = setup.store->workingFilePreview()->after;
        // No text diff is read for a previewed change.
        EXPECT_EQ(setup.store->diffDocument(), emptyDiffDocument());
        EXPECT_FALSE(setup.store->isLoadingDiff());
        EXPECT_FALSE(setup.store->isLoadingWorkingImageDiff());
        EXPECT_FALSE(setup.store->workingImageDiffError());
        // The pair is fetched again on each turn of the wait, so the wait looks at the pair the
        // store shows at that moment.
        ASSERT_TRUE(test::waitFor([&] { return pairEnded(setup.store->workingFilePreview()); }));
        expectSide(*setup.store->workingFilePreview()->before, each.before);
        expectSide(*setup.store->workingFilePreview()->after, each.after);
    }
}

TEST(FilePreviewWorkingChange, TextChangesAreDiffedAndARefreshBuildsANewPair) {
    WorkingTreeFixture setup;
    setup.repo.commit_file("notes.txt", "one\n", "base");
    setup.repo.commit_file("photo.png", "p1", "photo");
    setup.repo.write("notes.txt", "two\n");
    setup.repo.write("photo.png", "p2");
    setup.open();

    setup.select("notes.txt");
    EXPECT_FALSE(setup.store->workingFilePreview());
    EXPECT_FALSE(setup.store->selectedItemSupportsFilePreview());
    EXPECT_FALSE(setup.store->diffDocument().hunks.empty());

    setup.select("photo.png");
    ASSERT_TRUE(setup.store->workingFilePreview());
    const auto first = setup.store->workingFilePreview()->after;
    ASSERT_TRUE(test::waitFor([&] { return pairEnded(setup.store->workingFilePreview()); }));
    setup.store->reloadWorkingDiff();
    ASSERT_TRUE(setup.store->workingFilePreview());
    // The file has not changed, yet the reload makes new previews with new ids instead of using
    // the old ones again.
    EXPECT_NE(setup.store->workingFilePreview()->after->id(), first->id());
    EXPECT_TRUE(first->isClosed());
    ASSERT_TRUE(test::waitFor([&] { return pairEnded(setup.store->workingFilePreview()); }));
    EXPECT_EQ(bytesOf(*setup.store->workingFilePreview()->after), "p2");

    // Leaving the change for a text file drops the pair.
    const auto shown = setup.store->workingFilePreview()->after;
    setup.select("notes.txt");
    EXPECT_FALSE(setup.store->workingFilePreview());
    EXPECT_TRUE(shown->isClosed());
    // Closing also lets go of the loaded file, so the bytes of a preview have to be read before
    // its pair is replaced.
    EXPECT_FALSE(shown->file());
}

// A refresh builds the pair again: the side the user asked to load loads again by itself and
// shows the file as it is now, while the side nobody asked for waits again.
TEST(FilePreviewWorkingChange, ARefreshLoadsAgainTheSideTheUserAskedFor) {
    WorkingTreeFixture setup;
    // The length is given because the content starts with a zero byte: built from the literal
    // alone, the string would end there and be empty.
    setup.repo.commit_file("data.qqq", std::string("\0\1", 2), "base");
    setup.repo.write("data.qqq", std::string("\0\2", 2));
    setup.open();
    setup.select("data.qqq");
    // No provider claims the name: the pair is built when the user asks for a preview.
    setup.store->loadWorkingImagePreview(*setup.store->selectedItem());
    ASSERT_TRUE(test::waitFor([&] { return pairEnded(setup.store->workingFilePreview()); }));
    const FilePreviewPair first = *setup.store->workingFilePreview();
    // A deferred side counts as ended, so the wait above returns although neither side has loaded
    // anything. Only the after side is then asked to load, which lets the two sides be told apart
    // after the refresh.
    EXPECT_EQ(first.before->phase(), Phase::deferred);
    first.after->loadContent();
    ASSERT_TRUE(test::waitFor([&] { return previewEnded(*first.after); }));
    EXPECT_EQ(bytesOf(*first.after), std::string("\0\2", 2));

    setup.repo.write("data.qqq", std::string("\0\3", 2));
    setup.refresh();
    ASSERT_TRUE(setup.store->workingFilePreview());
    const FilePreviewPair rebuilt = *setup.store->workingFilePreview();
    EXPECT_NE(rebuilt.after->id(), first.after->id());
    EXPECT_TRUE(first.after->isClosed());
    ASSERT_TRUE(test::waitFor([&] { return pairEnded(setup.store->workingFilePreview()); }));
    EXPECT_EQ(rebuilt.before->phase(), Phase::deferred);
    ASSERT_EQ(rebuilt.after->phase(), Phase::ready)
        << rebuilt.after->error().value_or(QString()).toStdString();
    EXPECT_EQ(bytesOf(*rebuilt.after), std::string("\0\3", 2));
}

// A root commit, then one commit that adds, modifies and deletes images beside a text file.
struct ImageCommits {
    // Keeps the ids of both commits, because the tests select by id and compare them with the
    // revision that each side asks for.
    test::TempRepo repo;
    std::string root;
    std::string change;

    ImageCommits() {
        repo.write("modified.png", "m-before");
        repo.write("deleted.png", "d-before");
        repo.write("notes.txt", "one\n");
        root = repo.commit_all("root");
        repo.write("modified.png", "m-after");
        repo.remove("deleted.png");
        repo.write("added.png", "a-after");
        repo.write("notes.txt", "two\n");
        change = repo.commit_all("images");
    }
};

// Covers the list, the detail and the text diff but not the previews, which load on their own; a
// test that needs their bytes also waits with pairEnded.
bool commitDetailSettled(const RepositoryStore& store) {
    return historySettled(store) && !store.isLoadingCommitDetail() && !store.isLoadingHistoryDiff();
}

// Searches only the commits already listed, so the history must be loaded far enough first. The
// final check matters to selectFile, which uses the commit's detail without testing it.
void selectCommitByOid(RepositoryStore& store, const std::string& oid) {
    const auto row =
        std::find_if(store.historyCommits().begin(), store.historyCommits().end(),
                     [&](const bindings::CommitSummary& commit) { return commit.oid == oid; });
    ASSERT_NE(row, store.historyCommits().end());
    store.selectCommit(*row);
    ASSERT_TRUE(test::waitFor([&] { return commitDetailSettled(store); }));
    ASSERT_TRUE(store.commitDetail());
}

// Needs a commit whose detail is loaded. A path that the commit did not change fails the test
// instead of leaving the earlier file selected unnoticed.
void selectFile(RepositoryStore& store, const std::string& path) {
    for (const bindings::CommitFileChange& file : store.commitDetail()->files) {
        if (file.displayPath == path) {
            store.selectCommitFile(file);
            ASSERT_TRUE(test::waitFor([&] { return commitDetailSettled(store); }));
            return;
        }
    }
    FAIL() << path;
}

TEST(CommitDetailPreview, FilesAddedOrDeletedInACommitShowTheMissingSide) {
    ImageCommits images;
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, images.repo.path()));
    // The root commit is the last in the list and is selected near the end of the test, so the
    // whole history is needed.
    ASSERT_TRUE(loadWholeHistory(*store));
    selectCommitByOid(*store, images.change);

    struct Case {
        std::string path;
        std::optional<std::string> before;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"modified.png", "m-before", "m-after"},
        {"added.png", std::nullopt, "a-after"},
        {"deleted.png", "d-before", std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        selectFile(*store, each.path);
        EXPECT_TRUE(store->canPreviewSelectedCommitFile());
        EXPECT_EQ(store->historyDiffDocument(), emptyDiffDocument());
        EXPECT_FALSE(store->isLoadingHistoryDiff());
        ASSERT_TRUE(store->historyFilePreview());
        const FilePreviewPair pair = *store->historyFilePreview();
        // The before side names the parent commit for each of the cases, even for added.png, which
        // the parent does not have; such a side ends as missing.
        EXPECT_EQ(pair.before->request().revision, images.root);
        EXPECT_EQ(pair.after->request().revision, images.change);
        ASSERT_TRUE(test::waitFor([&] { return pairEnded(store->historyFilePreview()); }));
        // Both sides go through the same checks, each with its own commit. A missing side is
        // skipped before git show is run, as git would fail for a path that the commit lacks.
        for (const auto& [preview, expected, revision] :
             {std::tuple{pair.before, each.before, images.root},
              std::tuple{pair.after, each.after, images.change}}) {
            if (!expected) {
                EXPECT_EQ(preview->phase(), Phase::missing)
                    << preview->error().value_or(QString()).toStdString();
                continue;
            }
            ASSERT_EQ(preview->phase(), Phase::ready);
            EXPECT_EQ(bytesOf(*preview), images.repo.git({"show", revision + ":" + each.path}));
            EXPECT_EQ(bytesOf(*preview), *expected);
        }
    }

    // A text file of the same commit is diffed, and has no pair.
    selectFile(*store, "notes.txt");
    EXPECT_FALSE(store->historyFilePreview());
    EXPECT_FALSE(store->historyDiffDocument().hunks.empty());

    // The root commit has no parent: its before side is missing without being read.
    selectCommitByOid(*store, images.root);
    // In the root commit this file is new, so its after side holds "m-before", the same bytes that
    // were the before side of the later commit.
    selectFile(*store, "modified.png");
    ASSERT_TRUE(store->historyFilePreview());
    const FilePreviewPair rootPair = *store->historyFilePreview();
    EXPECT_TRUE(rootPair.before->request().missing);
    EXPECT_EQ(rootPair.before->request().revision, "");
    ASSERT_TRUE(test::waitFor([&] { return pairEnded(store->historyFilePreview()); }));
    EXPECT_EQ(rootPair.before->phase(), Phase::missing);
    EXPECT_EQ(bytesOf(*rootPair.after), "m-before");

    // Another commit closes the pair.
    store->selectCommit(std::nullopt);
    // Selecting no commit drops the pair just as another commit would, and the copy in rootPair
    // lets the test see that its preview was closed.
    EXPECT_FALSE(store->historyFilePreview());
    EXPECT_TRUE(rootPair.after->isClosed());
}

}  // namespace
}  // namespace corvane::store
