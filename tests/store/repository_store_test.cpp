/*
 * Runs a RepositoryStore against real git repositories in temporary directories and checks the
 * state it shows once its work has settled. The store works asynchronously: a call starts git work
 * and returns, so the tests poll with a wait until the store is idle and only then read lists,
 * selection and errors. The cases cover how mutations hold back refreshes and opens, what a failed
 * open or stage leaves behind, and how the selection follows files that are staged.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"

namespace corvane::store {
namespace {

using test::TempRepo;

// Opening, mutating and refreshing can follow one another, so all three must be over. A failed
// open also ends idle, which is why the tests that expect a successful open wait for a snapshot or
// repository info as well.
bool storeIdle(const RepositoryStore& store) {
    return !store.isOpening() && !store.isMutating() && !store.isRefreshInFlight();
}

QString pathOf(const TempRepo& repo) {
    return QString::fromStdString(repo.path().string());
}

// Keeps the order and any duplicates of the list, so comparing the result checks the exact rows
// and not just membership.
std::vector<std::string> itemPaths(const std::vector<ChangeListItem>& items) {
    std::vector<std::string> paths;
    for (const ChangeListItem& item : items) {
        paths.push_back(item.change->displayPath);
    }
    return paths;
}

// A git that fails every status read once an "add" has run: the staging edit succeeds and only
// the read after it fails.
class StatusFailsAfterAdd {
  public:
    // The script looks through its arguments before running the real git. An "add" leaves a marker
    // file, and a "status" that finds the marker prints a message and exits with 128, the code git
    // uses for fatal errors. Status reads made while opening find no marker and pass through.
    StatusFailsAfterAdd() {
        test::write_file(m_script,
                         "#!/bin/sh\nfor a in \"$@\"; do\n"
                         "  [ \"$a\" = add ] && touch '" +
                             (m_tools / "added").string() +
                             "'\n"
                             "  if [ \"$a\" = status ] && [ -e '" +
                             (m_tools / "added").string() +
                             "' ]; then echo 'fatal: status read refused' >&2; exit 128; fi\n"
                             "done\nexec git \"$@\"\n");
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
    }
    std::string path() const { return m_script.string(); }

  private:
    // Must stay declared before m_script, whose initializer uses it: members are initialized in
    // declaration order.
    test::TempDir m_tools{"corvane-failing-git"};
    std::filesystem::path m_script = m_tools / "git";
};

TEST(RepositoryStore, RequestsWhileAMutationRunsBecomeOneRefreshAfterIt) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    RepositoryStore store({});
    store.openRepository(store::RepositoryPath::resolve(pathOf(repo)));
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store) && store.snapshot(); }));

    // The returned generation names this mutation and has to be handed back to finishMutation.
    const std::int64_t generation = store.beginMutation(QStringLiteral("Working..."));
    EXPECT_TRUE(store.isMutating());
    // Neither request may start a read while the mutation runs. Their scopes are joined instead,
    // so the pending scope covers both the working tree and the stashes.
    store.requestRefresh(true, RepositoryRefreshScope::workingTree(), true);
    store.requestRefresh(false, RepositoryRefreshScope::stashes(), false);
    EXPECT_FALSE(store.isRefreshInFlight());
    EXPECT_EQ(store.pendingRefreshScope(),
              RepositoryRefreshScope::workingTree() | RepositoryRefreshScope::stashes());

    // Written after both requests but before the mutation ends: f.txt can be listed below only if
    // the read happens after the finish.
    repo.write("f.txt", "2\n");
    store.finishMutation(generation);
    // The held refresh starts within finishMutation itself and takes the pending scope with it, so
    // there is no idle gap for the wait below to mistake for the end.
    EXPECT_TRUE(store.isRefreshInFlight());
    EXPECT_TRUE(store.isRefreshing());
    EXPECT_TRUE(store.pendingRefreshScope().isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store); }));
    EXPECT_EQ(itemPaths(store.changeItems().unstaged), std::vector<std::string>{"f.txt"});
    // A late finish of the same mutation changes nothing.
    store.finishMutation(generation);
    EXPECT_FALSE(store.isMutating());
}

TEST(RepositoryStore, AnOpenAskedForWhileGitWritesWaitsForTheWrite) {
    TempRepo first;
    first.commit_file("first.txt", "1\n", "first");
    TempRepo second;
    second.commit_file("second.txt", "2\n", "second");
    RepositoryStore store({});
    store.openRepository(store::RepositoryPath::resolve(pathOf(first)));
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store) && store.repositoryInfo(); }));

    const std::int64_t generation = store.beginMutation(QStringLiteral("Working..."));
    // The open is held back: the store does not report that it is opening and still describes the
    // first repository.
    store.openRepository(store::RepositoryPath::resolve(pathOf(second)));
    EXPECT_TRUE(store.isMutating());
    EXPECT_FALSE(store.isOpening());
    // The store reports the resolved root, so the expected path is made canonical too; a temporary
    // directory may be reached through a symbolic link.
    EXPECT_EQ(store.repositoryInfo()->rootPath, std::filesystem::canonical(first.path()).string());

    store.finishMutation(generation);
    EXPECT_TRUE(store.isOpening());
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store) && store.repositoryInfo(); }));
    EXPECT_EQ(store.repositoryInfo()->rootPath, std::filesystem::canonical(second.path()).string());
}

TEST(RepositoryStore, AFailedOpenLeavesNothingOfThePreviousRepository) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    // The edit gives the store an unstaged row to select. Without a selection beforehand, the
    // check that it is empty after the failed open would prove nothing.
    repo.write("f.txt", "2\n");
    test::TempDir plain("corvane-plain");
    RepositoryStore store({});
    store.openRepository(store::RepositoryPath::resolve(pathOf(repo)));
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store) && store.snapshot(); }));
    ASSERT_FALSE(store.selectedItemIDs().isEmpty());

    store.openRepository(
        store::RepositoryPath::resolve(QString::fromStdString(plain.path().string())));
    // Waits for idleness alone, because a failed open leaves no snapshot to wait for.
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store); }));
    EXPECT_FALSE(store.repositoryInfo().has_value());
    EXPECT_FALSE(store.snapshot() != nullptr);
    EXPECT_TRUE(store.changeItems().unstaged.empty());
    EXPECT_TRUE(store.selectedItemIDs().isEmpty());
    EXPECT_TRUE(store.presentedError().has_value());
    EXPECT_EQ(store.statusMessage(), QStringLiteral("Unable to open repository"));
    EXPECT_FALSE(store.gitClient().isOpen());
    // Nothing is open, so a refresh request is dropped rather than failing again.
    store.requestRefresh(false, RepositoryRefreshScope::all(), false);
    EXPECT_FALSE(store.isRefreshInFlight());
}

TEST(RepositoryStore, AStageWhoseStatusReadFailsIsReportedAsDone) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    repo.write("f.txt", "2\n");
    // Declared before the store so that it is destroyed after it; the script's directory must
    // exist as long as the store may run git.
    StatusFailsAfterAdd git;
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    RepositoryStore store(options);
    store.openRepository(store::RepositoryPath::resolve(pathOf(repo)));
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store) && store.snapshot(); }));

    store.stageChangeItems(store.changeItems().unstaged);
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store); }));
    // The name ":f.txt" reads the copy in the index, so "2\n" proves that the edit was staged
    // although the store could not read the status afterwards.
    EXPECT_EQ(repo.git({"show", ":f.txt"}), "2\n");
    EXPECT_NE(store.statusMessage(), QStringLiteral("Git operation failed"));
    ASSERT_TRUE(store.presentedError().has_value());
    // The error starts with a heading for the refresh, not the stage, and carries the text git
    // wrote to its error stream.
    EXPECT_TRUE(store.presentedError()->startsWith(QStringLiteral("Refresh failed\n")));
    EXPECT_TRUE(store.presentedError()->contains(QStringLiteral("status read refused")));
}

TEST(RepositoryStore, AFailingStageIsReportedAndChangesNothing) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    repo.write("f.txt", "2\n");
    RepositoryStore store({});
    store.openRepository(store::RepositoryPath::resolve(pathOf(repo)));
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store) && store.snapshot(); }));

    // Git creates this file to lock the index and refuses to write the index while it exists, so
    // the add fails.
    repo.write(".git/index.lock", "");
    store.stageChangeItems(store.changeItems().unstaged);
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store); }));
    ASSERT_TRUE(store.presentedError().has_value());
    EXPECT_TRUE(store.presentedError()->contains(QStringLiteral("index is locked")))
        << store.presentedError()->toStdString();
    repo.remove(".git/index.lock");
    // The index still holds the committed "1\n", and the row stays in the unstaged list.
    EXPECT_EQ(repo.git({"show", ":f.txt"}), "1\n");
    EXPECT_EQ(itemPaths(store.changeItems().unstaged), std::vector<std::string>{"f.txt"});
}

// The selection follows files across lists and snapshots: rows are named by their path bytes,
// also where those are not UTF-8.
TEST(RepositoryStore, TheSelectionFollowsTheFilesItMoves) {
    TempRepo repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.write("a.txt", "2\n");
    repo.write("b.txt", "b\n");
    repo.write(std::string("caf\xe9.txt"), "latin-1 name\n");
    RepositoryStore store({});
    store.openRepository(store::RepositoryPath::resolve(pathOf(repo)));
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store) && store.snapshot(); }));
    const auto& unstaged = store.changeItems().unstaged;
    ASSERT_EQ(unstaged.size(), 3u);
    // The first row is selected and focused on the first snapshot.
    EXPECT_EQ(store.selectedItem()->id, unstaged.front().id);

    // Holds copies of the items, so their paths can still be compared after staging has replaced
    // the store's lists.
    std::vector<ChangeListItem> chosen;
    for (const ChangeListItem& item : unstaged) {
        if (item.change->displayPath != "b.txt") {
            chosen.push_back(item);
        }
    }
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_TRUE(chosen.back().id.startsWith(QStringLiteral("unstaged:")));
    // The second argument becomes the focused row, which selectedItem() returns.
    store.selectChangeItems(chosen, chosen.back());
    store.stageChangeItems(store.selectedChangeItems());
    ASSERT_TRUE(test::waitFor([&] { return storeIdle(store); }));
    const auto& staged = store.changeItems().staged;
    ASSERT_EQ(staged.size(), 2u);
    // Row ids begin with the name of their list, so staging gives both files new ids. The
    // selection has to be carried over to them, and b.txt must not join it.
    EXPECT_EQ(store.selectedItemIDs(), (QSet<QString>{staged[0].id, staged[1].id}));
    EXPECT_EQ(store.selectedItem()->change->path, chosen.back().change->path);
    EXPECT_EQ(store.selectedItem()->area, ChangeArea::staged);
    // The length is given because the text holds NUL bytes, at which a plain literal would end: 6
    // bytes for "a.txt" and its NUL plus 9 for the other name make 15. With -z git prints names
    // unquoted.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only", "-z"}),
              std::string("a.txt\0caf\xe9.txt\0", 15));
}

}  // namespace
}  // namespace corvane::store
