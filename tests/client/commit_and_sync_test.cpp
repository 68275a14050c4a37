#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "support/http_git_server.h"

namespace corvane::client {
namespace {

using namespace testing;

constexpr const char* user = "alice";
constexpr const char* password = "s3cret";

// A bare copy of a seed repository behind the loopback HTTP server with Basic authentication,
// and a local clone whose origin is the server's URL.
struct Remote {
    test::TempRepo seed;
    test::TempDir root{"corvane-http-root"};
    std::unique_ptr<test::HttpGitServer> server;
    std::unique_ptr<test::TempRepo> local;

    Remote() {
        seed.commit_file("a.txt", "a\n", "base");
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(), bare()});
        server = std::make_unique<test::HttpGitServer>(root.path(), user, password);
        local = std::make_unique<test::TempRepo>(test::TempRepo::clone(bare()));
        local->git({"remote", "set-url", "origin", url()});
    }
    std::string bare() const { return (root / "repo.git").string(); }
    std::string url() const { return server->url() + "/repo.git"; }
    // A commit made elsewhere and pushed straight into the bare repository.
    std::string advance(const std::string& branch, const std::string& file) const {
        test::TempRepo other = test::TempRepo::clone(bare());
        if (branch != "main") {
            other.git({"checkout", "--quiet", "-B", branch, "origin/" + branch});
        }
        const std::string oid = other.commit_file(file, file + "\n", "remote " + file);
        other.git({"push", "--quiet", "origin", branch});
        return oid;
    }
};

// What an operation showed while it ran.
struct Watched {
    int prompts = 0;
    std::set<bindings::SyncOperationStatus> statuses;
    std::string output;
};

// Serves an operation's credential prompts with the server's user and password and polls its
// progress until `done`.
template <class List, class Respond, class Progress>
Watched watch(List list, Respond respond, Progress progress, const std::function<bool()>& done) {
    Watched watched;
    test::waitFor([&] {
        for (const bindings::AskPassRequest& request : test::await(list())) {
            const bool secret = request.promptKind == bindings::AskPassPromptKind::secret;
            awaitDone(respond(request.requestId, secret ? password : user));
            ++watched.prompts;
        }
        if (auto read = test::await(progress())) {
            watched.statuses.insert(read->status);
            watched.output = read->output;
        }
        return done();
    });
    return watched;
}

// A task's value dropped: whether it succeeded is all a test of concurrency needs.
template <class T>
QCoro::Task<bool> succeeds(QCoro::Task<T> task) {
    co_await std::move(task);
    co_return true;
}

Watched watchSync(GitClient& client, std::uint64_t id, const std::function<bool()>& done) {
    return watch([&] { return client.askpassRequests(id); },
                 [&](std::string request, std::string answer) {
                     return client.respondAskpass(id, std::move(request), std::move(answer));
                 },
                 [&] { return client.syncProgress(id); }, done);
}

// Runs one remote operation as the store does: an id, the body on the open session, prompts
// and progress meanwhile, then the read-back.
SyncMutationResult runRemote(
    GitClient& client, bindings::SyncOperationKind kind,
    const std::function<GitClient::OperationBody(GitClient::Session, std::uint64_t)>& body,
    Watched* watched = nullptr) {
    const std::uint64_t id = test::await(client.beginSync(kind));
    GitClient::Session session = client.openSession();
    auto running = start(client.runSyncOperation(id, session, body(session, id)));
    const Watched seen = watchSync(client, id, [&] { return running->done; });
    if (watched) {
        *watched = seen;
    }
    if (running->error) {
        std::rethrow_exception(running->error);
    }
    return test::await(client.syncResult(session));
}

// The remote's name as git's bytes, as the options name it.
std::vector<std::uint8_t> origin() {
    return {'o', 'r', 'i', 'g', 'i', 'n'};
}

TEST(GitClientSync, FetchPullPushAndFastForwardWithPromptsAndProgress) {
    Remote remote;
    remote.local->git({"branch", "--track", "side", "origin/main"});
    auto client = openClient(*remote.local);

    remote.advance("main", "fetched.txt");
    Watched fetched;
    SyncMutationResult result = runRemote(
        *client, bindings::SyncOperationKind::fetch,
        [](auto session, auto id) {
            return GitClient::fetchBody(session, id, {origin(), false, false, false});
        },
        &fetched);
    EXPECT_GE(fetched.prompts, 2);
    EXPECT_EQ(result.snapshot.behind, 1u);
    EXPECT_EQ(remote.local->rev_parse("origin/main"),
              test::git(remote.bare(), {"rev-parse", "main"}).substr(0, 40));

    result = runRemote(*client, bindings::SyncOperationKind::pull, [](auto session, auto id) {
        return GitClient::pullBody(session, id,
                                   {origin(), bytes("main"), bindings::PullStrategy::merge});
    });
    EXPECT_TRUE(std::filesystem::exists(remote.local->path() / "fetched.txt"));
    EXPECT_EQ(result.snapshot.behind, 0u);

    const std::string pushed = remote.local->commit_file("pushed.txt", "p\n", "pushed");
    Watched push;
    result = runRemote(
        *client, bindings::SyncOperationKind::push,
        [](auto session, auto id) {
            return GitClient::pushBody(
                session, id,
                {origin(), bytes("main"), bytes("main"), false, false, false, std::nullopt});
        },
        &push);
    EXPECT_TRUE(push.statuses.count(bindings::SyncOperationStatus::succeeded) ||
                push.statuses.count(bindings::SyncOperationStatus::running));
    EXPECT_EQ(test::git(remote.bare(), {"rev-parse", "main"}), pushed + "\n");

    // The side branch is not checked out; it moves to its upstream without a checkout.
    const std::string sideBefore = remote.local->rev_parse("side");
    result = runRemote(*client, bindings::SyncOperationKind::fetch, [&](auto session, auto id) {
        return GitClient::fastForwardBody(session, id, bytes("side"), sideBefore);
    });
    EXPECT_EQ(remote.local->rev_parse("side"), pushed);
}

TEST(GitClientSync, ACancelledPromptEndsThePushAndChangesNothing) {
    Remote remote;
    auto client = openClient(*remote.local);
    remote.local->commit_file("kept.txt", "k\n", "kept local");
    const std::string remoteMain = test::git(remote.bare(), {"rev-parse", "main"});
    const std::uint64_t id = test::await(client->beginSync(bindings::SyncOperationKind::push));
    CancellationToken token;
    GitClient::Session session = client->openSession();
    auto running =
        start(client->runSyncOperation(id, session,
                                       GitClient::pushBody(session, id,
                                                           {origin(), bytes("main"), bytes("main"),
                                                            false, false, false, std::nullopt}),
                                       token));
    ASSERT_TRUE(test::waitFor([&] { return !test::await(client->askpassRequests(id)).empty(); }));
    token.cancel();
    ASSERT_TRUE(finishes(running));
    EXPECT_TRUE(running->error != nullptr);
    EXPECT_EQ(test::git(remote.bare(), {"rev-parse", "main"}), remoteMain);
    // The poll never fails, also after the operation ended.
    EXPECT_TRUE(test::await(client->askpassRequests(id)).empty());

    // A push whose task is already cancelled never starts.
    CancellationToken cancelled;
    cancelled.cancel();
    const std::uint64_t second = test::await(client->beginSync(bindings::SyncOperationKind::push));
    bool started = false;
    EXPECT_THROW(awaitDone(client->runSyncOperation(
                     second, session, [&] { started = true; }, cancelled)),
                 TaskCancelled);
    EXPECT_FALSE(started);
}

TEST(GitClientSync, CloneWithProgressOpensTheNewRepository) {
    Remote remote;
    test::TempDir parent("corvane-clone-parent");
    const std::filesystem::path destination = parent / "cloned";
    GitClient client(helperOptions());
    const std::uint64_t id = test::await(client.beginClone());
    auto cloning = start(client.cloneRepository(
        id, {remote.url(), destination.string(), std::nullopt, std::nullopt, false}));
    const Watched watched =
        watch([&] { return client.cloneAskpassRequests(id); },
              [&](std::string request, std::string answer) {
                  return client.respondCloneAskpass(id, std::move(request), std::move(answer));
              },
              [&] { return client.cloneProgress(id); }, [&] { return cloning->done; });
    if (cloning->error) {
        FAIL() << userFacingErrorMessage(cloning->error).toStdString();
    }
    EXPECT_GE(watched.prompts, 2);
    EXPECT_FALSE(watched.statuses.empty());
    EXPECT_EQ(cloning->value->info.rootPath, canonicalText(destination));
    EXPECT_TRUE(client.isOpen());
    EXPECT_EQ(cloning->value->snapshot.headOid, remote.seed.head());
}

TEST(GitClientSync, BranchListsInitializationAndACloneCancelledBeforeItStarts) {
    Remote remote;
    remote.seed.git({"push", "--quiet", remote.bare(), "HEAD:refs/heads/second"});
    GitClient client(helperOptions());
    std::vector<std::string> branches = test::await(client.cloneBranches(remote.bare()));
    std::sort(branches.begin(), branches.end());
    EXPECT_EQ(branches, (std::vector<std::string>{"main", "second"}));

    test::TempDir parent("corvane-new-parent");
    CancellationToken cancelled;
    cancelled.cancel();
    const std::uint64_t id = test::await(client.beginClone());
    EXPECT_THROW(
        test::await(client.cloneRepository(
            id, {remote.bare(), (parent / "never").string(), std::nullopt, std::nullopt, false},
            cancelled)),
        TaskCancelled);
    EXPECT_FALSE(std::filesystem::exists(parent / "never/.git"));
    EXPECT_FALSE(client.isOpen());

    std::filesystem::create_directory(parent / "fresh");
    const OpenRepositoryResult created =
        test::await(client.initializeRepository((parent / "fresh").string(), "trunk"));
    EXPECT_EQ(created.info.rootPath, canonicalText(parent / "fresh"));
    EXPECT_EQ(created.snapshot.branchName, "trunk");
    EXPECT_TRUE(client.isOpen());
}

TEST(GitClientSync, CommitWithPolledProgressAndACancelledHook) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    test::TempDir gate("corvane-hook-gate");
    test::write_file(repo / ".git/hooks/pre-commit",
                     "#!/bin/sh\necho 'hook is checking'\nwhile [ ! -e '" +
                         (gate / "open").string() + "' ]; do sleep 0.02; done\n");
    std::filesystem::permissions(repo / ".git/hooks/pre-commit", std::filesystem::perms::owner_all);
    auto client = openClient(repo);

    repo.write("b.txt", "b\n");
    repo.git({"add", "b.txt"});
    std::uint64_t id = test::await(client->beginCommit());
    auto committing = start(client->commitWithProgress(id, {"with hook", false, false, false}));
    // The hook waits until the test has seen its output through the progress poll.
    ASSERT_TRUE(test::waitFor([&] {
        std::optional<bindings::CommitProgress> progress = test::await(client->commitProgress(id));
        return progress && progress->output.find("hook is checking") != std::string::npos;
    }));
    test::write_file(gate / "open", "");
    ASSERT_TRUE(finishes(committing));
    ASSERT_FALSE(committing->error) << userFacingErrorMessage(committing->error).toStdString();
    EXPECT_EQ(repo.head().rfind(committing->value->oid, 0), 0u);
    ASSERT_TRUE(committing->value->snapshot.has_value());
    EXPECT_TRUE(committing->value->snapshot->files.empty());

    // Cancelled while the hook runs: the hook is stopped and no commit is made.
    std::filesystem::remove(gate / "open");
    repo.write("c.txt", "c\n");
    repo.git({"add", "c.txt"});
    const std::string before = repo.head();
    id = test::await(client->beginCommit());
    CancellationToken token;
    committing = start(client->commitWithProgress(id, {"stopped", false, false, false}, token));
    ASSERT_TRUE(test::waitFor([&] {
        std::optional<bindings::CommitProgress> progress = test::await(client->commitProgress(id));
        return progress && progress->output.find("hook is checking") != std::string::npos;
    }));
    token.cancel();
    ASSERT_TRUE(finishes(committing));
    EXPECT_TRUE(committing->error != nullptr);
    EXPECT_EQ(repo.head(), before);
    EXPECT_FALSE(test::await(client->commitProgress(id)) &&
                 test::await(client->commitProgress(id))->status ==
                     bindings::SyncOperationStatus::succeeded);
}

TEST(GitClientSync, AStaleRefreshIsDroppedAfterACloseAndReopenRace) {
    test::TempRepo first;
    first.commit_file("first.txt", "1\n", "first");
    test::TempRepo second;
    second.commit_file("second.txt", "2\n", "second");
    auto client = openClient(first);
    auto refreshing = start(client->refresh());
    client->closeRepository();
    const OpenRepositoryResult reopened = test::await(client->openRepository(qpath(second.path())));
    ASSERT_TRUE(finishes(refreshing));
    EXPECT_FALSE(refreshing->value.has_value());
    EXPECT_TRUE(refreshing->error != nullptr);
    EXPECT_EQ(reopened.snapshot.headOid, second.head());
    EXPECT_EQ(test::await(client->refresh()).snapshot.headOid, second.head());
}

// Eight reads and a push on one client while the main thread's timer keeps firing: the push
// waits for its prompt, and meanwhile the reads end and the polls are answered.
TEST(GitClientSync, ReadsAndPollsGoOnWhileAPushWaitsForItsPrompt) {
    Remote remote;
    for (int i = 0; i < 5; ++i) {
        remote.local->commit_file("f" + std::to_string(i) + ".txt", "x\n", "c" + std::to_string(i));
    }
    auto client = openClient(*remote.local);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    const auto ticksAdvance = [&] {
        const int from = ticks;
        return test::waitFor([&] { return ticks >= from + 3; });
    };

    const std::uint64_t id = test::await(client->beginSync(bindings::SyncOperationKind::push));
    GitClient::Session session = client->openSession();
    auto pushing =
        start(client->runSyncOperation(id, session,
                                       GitClient::pushBody(session, id,
                                                           {origin(), bytes("main"), bytes("main"),
                                                            false, false, false, std::nullopt})));
    ASSERT_TRUE(test::waitFor([&] { return !test::await(client->askpassRequests(id)).empty(); }));

    // Eight reads of different kinds, all on the client's pools.
    std::vector<std::shared_ptr<Running<bool>>> reads;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        remote.local->write(name, "changed\n");
    }
    const bindings::StatusSnapshot snapshot = test::await(client->refresh()).snapshot;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        reads.push_back(start(succeeds(client->diff(
            rows(snapshot, {name}, ChangeArea::unstaged).at(0), 1 << 20, {3, false}))));
    }
    reads.push_back(start(succeeds(client->commitDetail(remote.local->head()))));
    reads.push_back(start(succeeds(client->commitDetail(remote.local->rev_parse("HEAD~1")))));
    reads.push_back(start(succeeds(client->tagState())));
    reads.push_back(start(succeeds(client->historyPage(50, true, {}))));
    for (const auto& read : reads) {
        ASSERT_TRUE(finishes(read));
        EXPECT_TRUE(read->value.has_value()) << userFacingErrorMessage(read->error).toStdString();
    }
    EXPECT_TRUE(ticksAdvance());
    EXPECT_FALSE(pushing->done);
    const std::optional<bindings::SyncProgress> progress = test::await(client->syncProgress(id));
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->status, bindings::SyncOperationStatus::running);
    EXPECT_TRUE(ticksAdvance());

    watchSync(*client, id, [&] { return pushing->done; });
    EXPECT_FALSE(pushing->error) << userFacingErrorMessage(pushing->error).toStdString();
    EXPECT_EQ(test::git(remote.bare(), {"rev-parse", "main"}), remote.local->head() + "\n");
    EXPECT_TRUE(ticksAdvance());
}

}  // namespace
}  // namespace corvane::client
