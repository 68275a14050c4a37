/*
 * Drives GitClient against real throwaway repositories and checks its snapshots against literal
 * values and against what git itself reports. Most tests open a repository, await one call at a
 * time and inspect the result. The tests about overlap start a task without awaiting it, let a
 * second open, a close or a cancel overtake it, and only then wait for it to end. Two small
 * helpers turn a snapshot into the rows to stage and the paths found staged.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "client/client_fixture.h"
#include "client/git_client.h"
#include "support/temp_repo.h"

namespace corvane::client {
namespace {

using test::TempRepo;

// The outer loop runs over paths, so rows follow the caller's order and not the snapshot's. A path
// without an unstaged change adds no row and raises no error.
std::vector<ChangeListItem> unstagedRows(const bindings::StatusSnapshot& snapshot,
                                         const std::vector<std::string>& paths) {
    std::vector<ChangeListItem> rows;
    for (const std::string& path : paths) {
        for (const bindings::FileChange& change : snapshot.files) {
            if (change.displayPath == path && change.isUnstaged) {
                rows.push_back(ChangeListItem::make(change, ChangeArea::unstaged));
            }
        }
    }
    return rows;
}

// Paths keep the order of snapshot.files, so comparing them with a literal vector checks that
// order as well as the membership.
std::vector<std::string> stagedPaths(const bindings::StatusSnapshot& snapshot) {
    std::vector<std::string> paths;
    for (const bindings::FileChange& change : snapshot.files) {
        if (change.isStaged) {
            paths.push_back(change.displayPath);
        }
    }
    return paths;
}

TEST(GitClient, OpensRefreshesStagesAndUnstagesOnARealRepository) {
    TempRepo repo;
    repo.commit_file("tracked.txt", "one\n", "base");
    // The inputs cover a modified tracked file, an untracked name with spaces and an untracked
    // file in a new directory. The last file, untouched.txt, is never chosen and shows that only
    // the given rows are staged.
    repo.write("tracked.txt", "two\n");
    repo.write("a new file.txt", "new\n");
    repo.write("dir/nested.txt", "nested\n");
    repo.write("untouched.txt", "left alone\n");
    GitClient client({});

    const OpenRepositoryResult opened =
        test::await(client.openRepository(QString::fromStdString(repo.path().string())));
    // The reported root has symbolic links resolved, so the temporary path must be made canonical
    // before the two are compared.
    EXPECT_EQ(opened.info.rootPath, std::filesystem::canonical(repo.path()).string());
    EXPECT_EQ(opened.snapshot.branchName, "main");
    EXPECT_TRUE(client.isOpen());

    // This order differs from the one expected below: the result is listed as the snapshot lists
    // it, not as the rows were passed.
    const std::vector<std::string> chosen{"tracked.txt", "a new file.txt", "dir/nested.txt"};
    const StatusMutationResult staged =
        test::await(client.stage(unstagedRows(opened.snapshot, chosen)));
    ASSERT_TRUE(staged.snapshot.has_value());
    EXPECT_TRUE(staged.refreshFailure.isEmpty());
    EXPECT_EQ(stagedPaths(*staged.snapshot),
              (std::vector<std::string>{"a new file.txt", "dir/nested.txt", "tracked.txt"}));

    // The same files added by git itself give the same index.
    TempRepo expected;
    expected.commit_file("tracked.txt", "one\n", "base");
    expected.write("tracked.txt", "two\n");
    expected.write("a new file.txt", "new\n");
    expected.write("dir/nested.txt", "nested\n");
    expected.git({"add", "--", "tracked.txt", "a new file.txt", "dir/nested.txt"});
    // Each line of ls-files --stage holds mode, blob id, stage number and path, so equal output
    // means equal content and modes, not just equal names.
    EXPECT_EQ(repo.git({"ls-files", "--stage"}), expected.git({"ls-files", "--stage"}));

    // Rows to unstage come from the snapshot taken after staging, since in the opening one
    // tracked.txt was not staged yet.
    std::vector<ChangeListItem> toUnstage;
    for (const bindings::FileChange& change : staged.snapshot->files) {
        if (change.displayPath == "tracked.txt") {
            toUnstage.push_back(ChangeListItem::make(change, ChangeArea::staged));
        }
    }
    const StatusMutationResult unstaged = test::await(client.unstage(toUnstage));
    ASSERT_TRUE(unstaged.snapshot.has_value());
    EXPECT_EQ(stagedPaths(*unstaged.snapshot),
              (std::vector<std::string>{"a new file.txt", "dir/nested.txt"}));
    // The path with a leading colon names the blob in the index. Unstaging brings back the
    // committed "one\n" there, although "two\n" was staged a moment before.
    EXPECT_EQ(repo.git({"show", ":tracked.txt"}), "one\n");

    // Staged by git without the client, so the new path can reach the snapshot only through a
    // refresh that reads the repository again.
    repo.git({"add", "untouched.txt"});
    const RepositoryRefreshResult refreshed = test::await(client.refresh());
    EXPECT_EQ(stagedPaths(refreshed.snapshot),
              (std::vector<std::string>{"a new file.txt", "dir/nested.txt", "untouched.txt"}));
}

// An empty list of rows does not get round the check for an open repository: stage fails just as
// refresh does.
TEST(GitClient, ReadsWithoutAnOpenRepositoryFailWithTheClientsError) {
    GitClient client({});
    EXPECT_THROW(test::await(client.refresh()), GitClientStateError);
    EXPECT_THROW(test::await(client.stage({})), GitClientStateError);
    EXPECT_EQ(userFacingErrorMessage(std::make_exception_ptr(GitClientStateError())),
              QStringLiteral("No repository is open."));
}

TEST(GitClient, AFolderThatIsNotARepositoryFailsWithTheCoresError) {
    test::TempDir folder("corvane-plain");
    GitClient client({});
    // A try block takes the place of EXPECT_THROW because the code and message of the caught error
    // are checked too.
    try {
        test::await(client.openRepository(QString::fromStdString(folder.path().string())));
        FAIL() << "the open succeeded";
    } catch (const bindings::GitError& error) {
        EXPECT_EQ(error.code, bindings::GitErrorCode::notARepository);
        EXPECT_FALSE(error.message.empty());
    }
    EXPECT_FALSE(client.isOpen());
}

TEST(GitClient, TheLaterOfTwoOverlappingOpensWins) {
    TempRepo first;
    first.commit_file("first.txt", "1\n", "first");
    TempRepo second;
    second.commit_file("second.txt", "2\n", "second");
    GitClient client({});

    std::exception_ptr firstError;
    std::optional<OpenRepositoryResult> firstResult;
    bool firstDone = false;
    // The coroutine reaches its captures through the lambda object, so the lambda is a named local
    // that lives on while the first open is suspended. The flag is set last on both paths, which
    // makes it the sign that firstResult and firstError are final.
    auto runFirst = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<OpenRepositoryResult> opening =
                client.openRepository(QString::fromStdString(first.path().string()));
            firstResult = co_await std::move(opening);
        } catch (...) {
            firstError = std::current_exception();
        }
        firstDone = true;
    };
    // QCoro tasks start eagerly, so this call runs up to its first suspension and the first open
    // is requested before the second.
    runFirst();
    const OpenRepositoryResult secondResult =
        test::await(client.openRepository(QString::fromStdString(second.path().string())));
    ASSERT_TRUE(test::waitFor([&] { return firstDone; }));
    EXPECT_FALSE(firstResult.has_value());
    EXPECT_TRUE(firstError != nullptr);
    EXPECT_EQ(secondResult.info.rootPath, std::filesystem::canonical(second.path()).string());
    // The refresh reads whichever repository the client holds now; second's head shows that the
    // first open did not take its place afterwards.
    const RepositoryRefreshResult refreshed = test::await(client.refresh());
    EXPECT_EQ(refreshed.snapshot.headOid, second.head());
}

// A window opening many tabs at once asks every tab's client to open within one turn of the
// event loop; each still opens its own repository, and a close among them stops only its own.
TEST(GitClient, ClientsOpenedInOneTurnEachOpenTheirRepository) {
    constexpr int count = 6;
    // Locals are destroyed in reverse order, so the repositories outlive the clients that use
    // them.
    std::vector<std::unique_ptr<TempRepo>> repos;
    std::vector<std::unique_ptr<GitClient>> clients;
    std::vector<std::shared_ptr<testing::Running<OpenRepositoryResult>>> opens;
    for (int index = 0; index < count; ++index) {
        repos.push_back(std::make_unique<TempRepo>());
        repos.back()->commit_file("f" + std::to_string(index) + ".txt", "1\n", "base");
        clients.push_back(std::make_unique<GitClient>(GitClient::Options{}));
    }
    // Nothing is awaited between the starts, and the slow creation of repositories was finished in
    // the loop before.
    for (int index = 0; index < count; ++index) {
        opens.push_back(
            testing::start(clients[index]->openRepository(testing::qpath(repos[index]->path()))));
    }
    // With six clients this is index 5: its open must end in an error, while those at 0 to 4 must
    // succeed.
    const int closed = count - 1;
    clients[closed]->closeRepository();
    for (int index = 0; index < count; ++index) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(testing::finishes(opens[index]));
        if (index == closed) {
            EXPECT_TRUE(opens[index]->error != nullptr);
            EXPECT_FALSE(clients[index]->isOpen());
            continue;
        }
        ASSERT_FALSE(opens[index]->error);
        EXPECT_EQ(opens[index]->value->info.rootPath,
                  std::filesystem::canonical(repos[index]->path()).string());
        EXPECT_EQ(opens[index]->value->snapshot.headOid, repos[index]->head());
        EXPECT_TRUE(clients[index]->isOpen());
    }
}

TEST(GitClient, ARefreshOvertakenByACloseIsCancelled) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    GitClient client({});
    test::await(client.openRepository(QString::fromStdString(repo.path().string())));
    std::exception_ptr error;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<RepositoryRefreshResult> reading = client.refresh();
            co_await std::move(reading);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    run();
    // The close follows the start of the refresh with no wait in between, so the refresh is still
    // pending when the session goes away.
    client.closeRepository();
    ASSERT_TRUE(test::waitFor([&] { return done; }));
    ASSERT_TRUE(error != nullptr);
    EXPECT_FALSE(client.isOpen());
}

// The first status read of an open begins as soon as the session is open, even while the main
// thread is busy (making the window, when the application starts); a stop asked for before the
// main thread hears of the session still ends its git.
TEST(GitClient, AnOpensStatusReadBeginsWhileTheMainThreadIsBusyAndStopsWithTheOpen) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    // Each way of stopping gets its own held git and client, so nothing from the first round
    // carries over to the second.
    for (const bool byClose : {true, false}) {
        SCOPED_TRACE(byClose ? "closed" : "cancelled");
        test::HeldGit git;
        git.arm();
        GitClient::Options options;
        options.gitExecutable = git.path();
        GitClient client(std::move(options));
        CancellationToken token;
        auto opening = testing::start(client.openRepository(testing::qpath(repo.path()), token));
        // No event of the main thread is served until the read runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // Plain sleeping keeps the event loop idle, which awaiting would not. The deadline turns a
        // read that never begins into a failed assertion instead of a hang.
        while (!git.isHolding() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(git.isHolding());
        if (byClose) {
            client.closeRepository();
        } else {
            token.cancel();
        }
        ASSERT_TRUE(testing::finishes(opening));
        EXPECT_TRUE(opening->error != nullptr);
        EXPECT_FALSE(client.isOpen());
        // Checked before the release below, so the process can't have ended merely because it was
        // let go.
        EXPECT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
        git.release();
    }
    // Nothing held: the open answers with the repository's status.
    GitClient client({});
    const OpenRepositoryResult opened =
        test::await(client.openRepository(testing::qpath(repo.path())));
    EXPECT_EQ(opened.snapshot.headOid, repo.head());
    EXPECT_TRUE(client.isOpen());
}

}  // namespace
}  // namespace corvane::client
