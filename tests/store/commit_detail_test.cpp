/*
 * Compares what the store shows for a selected commit with what git itself prints for the same
 * commit in a real temporary repository. The tests build the same two-commit repository, open it
 * in a store, load the whole history and then drive the store by selecting commits and files.
 * Loading is asynchronous, so after a selection or a reload the tests wait until nothing is
 * loading before they read a result. Generation numbers and copies taken earlier show whether the
 * store read something again or kept what it had.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "store/history_testing.h"

namespace corvane::store {
namespace {

using namespace testing;

// A root commit, then one commit that modifies, adds, deletes and renames files.
struct DetailRepository {
    test::TempRepo repo;
    std::string root;
    std::string change;

    DetailRepository() {
        repo.write("kept.txt", "one\ntwo\nthree\n");
        repo.write("gone.txt", "bye\n");
        // The move leaves the content untouched, so rename detection can pair moved.txt with
        // renamed.txt at full similarity.
        repo.write("moved.txt", std::string(200, 'm') + "\n");
        root = repo.commit_all("root");
        repo.write("kept.txt", "one\n2\nthree\nfour\n");
        repo.write("added file.txt", "hello\n");
        repo.remove("gone.txt");
        repo.git({"mv", "moved.txt", "renamed.txt"});
        change = repo.commit_all("change\n\nwith a body line\n");
    }
};

// Settled only means that no history, detail or diff load is running. It is also true after a load
// that failed, so callers check the result or the error next.
bool detailSettled(const RepositoryStore& store) {
    return historySettled(store) && !store.isLoadingCommitDetail() && !store.isLoadingHistoryDiff();
}

TEST(CommitDetail, DetailAndEachFileDiffEqualGitShow) {
    DetailRepository fixtureRepository;
    const test::TempRepo& repo = fixtureRepository.repo;
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(loadWholeHistory(*store));
    // The root is the case without parents: %P prints an empty line for it, and the parent list
    // must come out empty.
    for (const std::string& oid : {fixtureRepository.change, fixtureRepository.root}) {
        SCOPED_TRACE(oid);
        const auto row =
            std::find_if(store->historyCommits().begin(), store->historyCommits().end(),
                         [&](const bindings::CommitSummary& commit) { return commit.oid == oid; });
        ASSERT_NE(row, store->historyCommits().end());
        store->selectCommit(*row);
        ASSERT_TRUE(test::waitFor([&] { return detailSettled(*store); }));
        ASSERT_TRUE(store->commitDetail()) << store->commitDetailError()->toStdString();
        // A copy, because the file loop below keeps driving the store while it walks detail.files.
        const bindings::CommitDetail detail = *store->commitDetail();
        // Git ends the raw message with a line break of its own: "with a body line\n" arrives as
        // "with a body line\n\n". The loop takes off every trailing one.
        QString message = QString::fromStdString(repo.git({"show", "-s", "--format=%B", oid}));
        while (message.endsWith(u'\n')) {
            message.chop(1);
        }
        EXPECT_EQ(QString::fromStdString(detail.message).trimmed(), message);
        std::vector<std::string> parents;
        // %P puts all parents on one line, separated by spaces, so the line is split into words.
        for (const std::string& parent : lines(repo.git({"show", "-s", "--format=%P", oid}))) {
            if (!parent.empty()) {
                std::istringstream words(parent);
                for (std::string word; words >> word;) {
                    parents.push_back(word);
                }
            }
        }
        EXPECT_EQ(detail.parents, parents);
        std::set<std::string> expectedPaths;
        // Without rename detection git lists both moved.txt and renamed.txt, so the expected set
        // covers a rename shown as one entry as well as one shown as a deletion and an addition.
        for (const std::string& line :
             lines(repo.git({"show", "--format=", "--name-only", "--no-renames", oid}))) {
            expectedPaths.insert(line);
        }
        std::set<std::string> shownPaths;
        for (const bindings::CommitFileChange& file : detail.files) {
            shownPaths.insert(file.displayPath);
        }
        // A rename may be shown as one entry under its new name.
        for (const std::string& path : shownPaths) {
            EXPECT_TRUE(expectedPaths.contains(path)) << path;
        }

        for (const bindings::CommitFileChange& file : detail.files) {
            SCOPED_TRACE(file.displayPath);
            store->selectCommitFile(file);
            ASSERT_TRUE(test::waitFor([&] { return detailSettled(*store); }));
            ASSERT_FALSE(store->historyDiffError().has_value())
                << store->historyDiffError()->toStdString();
            const std::string shown = store->historyDiffDocument().text;
            // Limited to one path, git does not see the old name of a rename. For renamed.txt it
            // therefore prints an added file with its 200-character line, and the store's document
            // must hold that line too.
            const std::string git = repo.git({"show", "--format=", "--no-color", "--no-ext-diff",
                                              "-M", oid, "--", file.displayPath});
            // Every hunk line git prints is in the document, in order.
            std::size_t position = 0;
            for (const std::string& line : lines(git)) {
                // The prefixes also match the "---" and "+++" header lines, so those are looked
                // for as well, while lines such as "diff" and "index" are skipped.
                if (line.starts_with("@@") || line.starts_with("+") || line.starts_with("-") ||
                    line.starts_with(" ")) {
                    const std::size_t found = shown.find(line, position);
                    ASSERT_NE(found, std::string::npos) << line << "\nin\n" << shown;
                    // Going on behind the match makes order and repetition count: in kept.txt "+2"
                    // is searched for only after "-two".
                    position = found + line.size();
                }
            }
            EXPECT_FALSE(store->historyDiffDocument().hunks.empty());
        }
    }
}

TEST(CommitDetail, ReselectingTheShownCommitKeepsItAndStaleDiffsAreDropped) {
    DetailRepository fixtureRepository;
    const test::TempRepo& repo = fixtureRepository.repo;
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(loadWholeHistory(*store));
    // The test has selected nothing yet: the store shows the detail of the newest commit by itself
    // once the history is loaded.
    ASSERT_TRUE(test::waitFor([&] { return detailSettled(*store); }));
    ASSERT_TRUE(store->commitDetail());
    const std::int64_t generation = store->commitDetailGeneration();
    store->selectCommit(store->historyCommits().front());
    // An unchanged generation shows that selecting the same commit again did not start a new
    // reading.
    EXPECT_EQ(store->commitDetailGeneration(), generation);

    // Two files chosen one after the other: only the second one's diff is shown.
    const std::vector<bindings::CommitFileChange> files = store->commitDetail()->files;
    ASSERT_GE(files.size(), 2u);
    store->selectCommitFile(files[1]);
    ASSERT_TRUE(test::waitFor([&] { return detailSettled(*store); }));
    // The diff as it looks when loaded undisturbed, kept as the reference for the hurried
    // selections below.
    const bindings::DiffDocument second = store->historyDiffDocument();
    // No wait between the two calls, so the first diff may still be loading when the second is
    // asked for. A late answer for files[0] must not replace that of files[1].
    store->selectCommitFile(files[0]);
    store->selectCommitFile(files[1]);
    ASSERT_TRUE(test::waitFor([&] { return detailSettled(*store); }));
    EXPECT_EQ(store->selectedCommitFile()->path, files[1].path);
    EXPECT_EQ(store->historyDiffDocument(), second);

    // Cancelling while nothing loads changes nothing; Retry keeps the shown diff.
    store->cancelHistoryFileDiffLoading();
    EXPECT_FALSE(store->isHistoryDiffLoadingCancelled());
    store->reloadHistoryFileDiff();
    ASSERT_TRUE(test::waitFor([&] { return detailSettled(*store); }));
    EXPECT_EQ(store->historyDiffDocument(), second);

    // Selecting nothing clears everything below the commit.
    store->selectCommit(std::nullopt);
    EXPECT_FALSE(store->selectedCommitOID().has_value());
    EXPECT_FALSE(store->commitDetail().has_value());
    EXPECT_FALSE(store->selectedCommitFilePath().has_value());
    EXPECT_EQ(store->historyDiffDocument(), emptyDiffDocument());
}

// A branch made at the shown commit reaches its detail with the next reading of the history;
// the detail of a commit whose references stay the same is not read again.
TEST(CommitDetail, AReloadedHistoryRenewsTheReferencesOfTheShownCommit) {
    DetailRepository fixtureRepository;
    const test::TempRepo& repo = fixtureRepository.repo;
    StoreFixture fixture;
    auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(loadWholeHistory(*store));
    ASSERT_TRUE(test::waitFor([&] { return detailSettled(*store); }));
    ASSERT_TRUE(store->commitDetail());
    const std::vector<std::string> before = store->commitDetail()->decorations;

    const std::int64_t unchanged = store->commitDetailGeneration();
    store->loadHistoryPage(true, true, true);
    ASSERT_TRUE(test::waitFor([&] { return detailSettled(*store); }));
    EXPECT_EQ(store->commitDetailGeneration(), unchanged);

    // The new branch points at HEAD, the shown commit, so its references change while the commit
    // itself stays the same.
    repo.git({"branch", "topic"});
    store->loadHistoryPage(true, true, true);
    // Waits for the changed decorations themselves, not just for idle loads, so a detail that is
    // never renewed ends in a timeout.
    ASSERT_TRUE(test::waitFor([&] {
        return detailSettled(*store) && store->commitDetail() &&
               store->commitDetail()->decorations != before;
    }));
    EXPECT_EQ(store->commitDetail()->oid, fixtureRepository.change);
    // The detail and the commit's row in the history must agree on the references.
    EXPECT_EQ(store->commitDetail()->decorations, store->historyCommits().front().decorations);
    const auto& shown = store->commitDetail()->decorations;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "refs/heads/topic"), shown.end());
}

}  // namespace
}  // namespace corvane::store
