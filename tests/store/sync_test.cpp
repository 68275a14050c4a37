#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_support/status_texts.h"
#include "store/store_testing.h"
#include "store/store_text.h"
#include "support/http_git_server.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::settled;
using testing::StoreFixture;
using text::LocalizedText;
using namespace std::chrono_literals;

client::GitClient::Options helperOptions() {
    client::GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    return options;
}

// A bare remote, a clone of it that the store opens, and commits pushed from elsewhere.
struct LocalRemote {
    test::TempRepo origin{test::TempRepo::Options{.bare = true}};
    std::unique_ptr<test::TempRepo> local;

    LocalRemote() {
        test::TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        seed.git({"push", "--quiet", origin.path().string(), "main"});
        local = std::make_unique<test::TempRepo>(test::TempRepo::clone(origin.path().string()));
    }
    std::string advance(const std::string& branch, const std::string& file) const {
        test::TempRepo other = test::TempRepo::clone(origin.path().string());
        other.git({"checkout", "--quiet", "-B", branch});
        if (!other.git_result({"rev-parse", "--verify", "origin/" + branch}).exit_code) {
            other.git({"reset", "--quiet", "--hard", "origin/" + branch});
        }
        const std::string oid = other.commit_file(file, file + "\n", "remote " + file);
        other.git({"push", "--quiet", "origin", branch});
        return oid;
    }
    std::string remoteHead(const std::string& branch) const {
        return origin.rev_parse("refs/heads/" + branch);
    }
};

// Opens the dialog and waits for its configuration.
void openDialog(RepositoryStore& store, bindings::SyncOperationKind kind) {
    store.presentSyncDialog(kind, QStringLiteral("origin"), false, false, false);
    ASSERT_TRUE(test::waitFor([&] { return !store.isLoadingSyncConfiguration(); }));
    ASSERT_TRUE(store.syncConfiguration());
}

// Starts the open dialog's operation and waits for its end; answers its status text.
QString runDialog(RepositoryStore& store) {
    test::MutationEndStatus ended(store);
    EXPECT_TRUE(store.canStartSync());
    store.startSync();
    EXPECT_TRUE(store.isSyncInProgress());
    EXPECT_TRUE(test::waitFor([&] { return settled(store) && !store.isSyncInProgress(); }));
    return ended.status;
}

TEST(Sync, FetchPullAndPushAgainstALocalRemote) {
    StoreFixture fixture;
    LocalRemote remote;
    test::TempRepo& local = *remote.local;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(helperOptions());
    ASSERT_TRUE(openAndSettle(*store, local.path()));

    const std::string fetched = remote.advance("main", "fetched.txt");
    openDialog(*store, bindings::SyncOperationKind::fetch);
    EXPECT_EQ(store->syncSelectedRemote(), QStringLiteral("origin"));
    EXPECT_EQ(store->syncBranch(), QStringLiteral("main"));
    EXPECT_FALSE(store->syncSetUpstream());
    EXPECT_EQ(runDialog(*store),
              LocalizedText::syncOperationCompleted(bindings::SyncOperationKind::fetch));
    ASSERT_TRUE(store->syncProgress());
    EXPECT_EQ(store->syncProgress()->status, bindings::SyncOperationStatus::succeeded);
    EXPECT_EQ(local.rev_parse("origin/main"), fetched);
    EXPECT_TRUE(std::any_of(store->remoteBranches().begin(), store->remoteBranches().end(),
                            [&](const auto& branch) { return branch.oid == fetched; }));

    // Pull with a merge: a local commit and a remote one join.
    local.commit_file("local.txt", "l\n", "local work");
    remote.advance("main", "merged.txt");
    store->dismissSyncDialog();
    openDialog(*store, bindings::SyncOperationKind::pull);
    store->assignSyncPullStrategy(bindings::PullStrategy::merge);
    EXPECT_EQ(runDialog(*store),
              LocalizedText::syncOperationCompleted(bindings::SyncOperationKind::pull));
    EXPECT_EQ(local.git({"rev-list", "--count", "--merges", "HEAD"}), "1\n");
    EXPECT_TRUE(std::filesystem::exists(local / "merged.txt"));

    // Pull with a rebase: the local commit lands on top of the remote one.
    local.commit_file("rebased.txt", "r\n", "local again");
    const std::string upstream = remote.advance("main", "upstream.txt");
    store->dismissSyncDialog();
    openDialog(*store, bindings::SyncOperationKind::pull);
    store->assignSyncPullStrategy(bindings::PullStrategy::rebase);
    runDialog(*store);
    EXPECT_EQ(local.rev_parse("HEAD~2"), upstream);
    EXPECT_EQ(local.git({"rev-list", "--count", "--merges", "HEAD"}), "0\n");
    EXPECT_EQ(store->snapshot()->headOid, local.head());

    // Push of a new branch sets its upstream.
    local.git({"checkout", "--quiet", "-b", "fresh"});
    local.commit_file("fresh.txt", "f\n", "fresh");
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    store->dismissSyncDialog();
    openDialog(*store, bindings::SyncOperationKind::push);
    EXPECT_EQ(store->syncBranch(), QStringLiteral("fresh"));
    EXPECT_TRUE(store->syncSetUpstream());
    EXPECT_EQ(runDialog(*store),
              LocalizedText::syncOperationCompleted(bindings::SyncOperationKind::push));
    EXPECT_EQ(remote.remoteHead("fresh"), local.head());
    EXPECT_EQ(local.git({"rev-parse", "--abbrev-ref", "fresh@{upstream}"}), "origin/fresh\n");

    // A push that is not a fast-forward is refused and reported in the dialog.
    const std::string theirs = remote.advance("fresh", "theirs.txt");
    local.commit_file("mine.txt", "m\n", "mine");
    store->dismissSyncDialog();
    openDialog(*store, bindings::SyncOperationKind::push);
    EXPECT_EQ(runDialog(*store),
              LocalizedText::syncOperationFailed(bindings::SyncOperationKind::push));
    ASSERT_TRUE(store->syncOperationError());
    EXPECT_FALSE(store->syncOperationError()->isEmpty());
    EXPECT_FALSE(store->presentedError());
    EXPECT_EQ(remote.remoteHead("fresh"), theirs);
}

// The start conditions of the dialog, and a dialog opened to start by itself (push after
// commit) that starts as soon as its configuration is loaded.
// git fetched, then refused to merge over a local change: the remote branch rows show what the
// fetch brought, as the snapshot's "behind" already counts it.
TEST(Sync, APullRefusedAfterItsFetchShowsTheFetchedRemoteBranches) {
    StoreFixture fixture;
    LocalRemote remote;
    test::TempRepo& local = *remote.local;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(helperOptions());
    ASSERT_TRUE(openAndSettle(*store, local.path()));
    store->loadRemotes();
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingRemotes(); }));

    {
        test::TempRepo other = test::TempRepo::clone(remote.origin.path().string());
        other.commit_file("a.txt", "theirs\n", "theirs");
        other.git({"push", "--quiet", "origin", "main"});
    }
    local.write("a.txt", "mine, not committed\n");
    store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    openDialog(*store, bindings::SyncOperationKind::pull);
    store->assignSyncPullStrategy(bindings::PullStrategy::merge);
    EXPECT_EQ(runDialog(*store),
              LocalizedText::syncOperationFailed(bindings::SyncOperationKind::pull));
    EXPECT_EQ(local.read("a.txt"), "mine, not committed\n");
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && !store->isLoadingRemotes(); }));

    const std::string fetched = local.rev_parse("origin/main");
    ASSERT_EQ(fetched, remote.remoteHead("main"));
    ASSERT_TRUE(store->snapshot());
    EXPECT_EQ(store->snapshot()->behind, 1u);
    const auto row = std::find_if(
        store->remoteBranches().begin(), store->remoteBranches().end(),
        [](const auto& branch) { return branch.fullName == "refs/remotes/origin/main"; });
    ASSERT_NE(row, store->remoteBranches().end());
    EXPECT_EQ(row->oid, fetched);
    const auto current = std::find_if(store->localBranches().begin(), store->localBranches().end(),
                                      [](const auto& branch) { return branch.isHead; });
    ASSERT_NE(current, store->localBranches().end());
    EXPECT_EQ(current->behind, 1u);
}

TEST(Sync, StartConditionsAndAutomaticStart) {
    StoreFixture fixture;
    LocalRemote remote;
    test::TempRepo& local = *remote.local;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(helperOptions());
    ASSERT_TRUE(openAndSettle(*store, local.path()));

    openDialog(*store, bindings::SyncOperationKind::pull);
    EXPECT_TRUE(store->canStartSync());
    store->assignSyncBranch(QStringLiteral("  \n"));
    EXPECT_FALSE(store->canStartSync());
    store->dismissSyncDialog();
    EXPECT_FALSE(store->syncDialogRequest());

    store->presentSyncDialog(bindings::SyncOperationKind::fetch, std::nullopt, true, true, false);
    EXPECT_FALSE(store->canStartSync());
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingSyncConfiguration(); }));
    EXPECT_TRUE(store->syncFetchAllRemotes());
    EXPECT_TRUE(store->syncPrune());
    store->assignSyncSelectedRemote({});
    EXPECT_TRUE(store->canStartSync());
    store->dismissSyncDialog();

    // Fetch-all and prune belong to a fetch only.
    local.commit_file("pushed.txt", "p\n", "pushed");
    test::MutationEndStatus ended(*store);
    store->presentSyncDialog(bindings::SyncOperationKind::push, std::nullopt, true, true, true);
    EXPECT_FALSE(store->syncFetchAllRemotes());
    EXPECT_FALSE(store->syncPrune());
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingSyncConfiguration(); }));
    EXPECT_TRUE(store->isMutating());
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && !store->isSyncInProgress(); }));
    EXPECT_EQ(ended.status,
              LocalizedText::syncOperationCompleted(bindings::SyncOperationKind::push));
    EXPECT_EQ(remote.remoteHead("main"), local.head());
}

// A forced push replaces only what the user saw when the dialog loaded, also when a fetch moved
// the remote-tracking branch afterwards.
TEST(Sync, ForcedPushWithLeaseReplacesOnlyWhatTheDialogShowed) {
    StoreFixture fixture;
    LocalRemote remote;
    test::TempRepo& local = *remote.local;
    local.commit_file("mine.txt", "m\n", "mine");
    remote.advance("main", "theirs.txt");
    local.git({"fetch", "--quiet"});
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(helperOptions());
    ASSERT_TRUE(openAndSettle(*store, local.path()));

    openDialog(*store, bindings::SyncOperationKind::push);
    const std::string later = remote.advance("main", "later.txt");
    local.git({"fetch", "--quiet"});
    store->assignSyncForceWithLease(true);
    EXPECT_EQ(runDialog(*store),
              LocalizedText::syncOperationFailed(bindings::SyncOperationKind::push));
    EXPECT_EQ(remote.remoteHead("main"), later);

    // The lease now names what the remote holds, but those commits were fetched and never
    // taken into the branch: forcing would drop them unseen.
    const std::string mine = local.head();
    store->dismissSyncDialog();
    openDialog(*store, bindings::SyncOperationKind::push);
    store->assignSyncForceWithLease(true);
    EXPECT_EQ(runDialog(*store),
              LocalizedText::syncOperationFailed(bindings::SyncOperationKind::push));
    ASSERT_TRUE(store->syncOperationError());
    EXPECT_TRUE(store->syncOperationError()->contains(u"never") ||
                store->syncOperationError()->contains(u"integrate"))
        << store->syncOperationError()->toStdString();
    EXPECT_EQ(remote.remoteHead("main"), later);
    EXPECT_EQ(local.head(), mine);

    // Once the branch has held them (taken in, then rewritten away), the force goes.
    local.git({"reset", "--quiet", "--keep", "origin/main"});
    local.git({"reset", "--quiet", "--keep", mine});
    store->dismissSyncDialog();
    openDialog(*store, bindings::SyncOperationKind::push);
    store->assignSyncForceWithLease(true);
    EXPECT_EQ(runDialog(*store),
              LocalizedText::syncOperationCompleted(bindings::SyncOperationKind::push));
    EXPECT_EQ(remote.remoteHead("main"), mine);
}

TEST(Sync, FastForwardOfABranchThatIsNotCheckedOut) {
    StoreFixture fixture;
    LocalRemote remote;
    test::TempRepo& local = *remote.local;
    remote.advance("side", "side.txt");
    local.git({"fetch", "--quiet"});
    local.git({"branch", "--track", "side", "origin/side"});
    const std::string moved = remote.advance("side", "moved.txt");
    local.git({"fetch", "--quiet"});
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(helperOptions());
    ASSERT_TRUE(openAndSettle(*store, local.path()));
    store->loadBranches();
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingBranches(); }));

    const auto side = [&] {
        return *std::find_if(store->localBranches().begin(), store->localBranches().end(),
                             [](const auto& branch) { return branch.displayName == "side"; });
    };
    ASSERT_TRUE(store->canFastForwardBranch(side(), true));
    store->presentFastForward(side());
    ASSERT_TRUE(store->syncDialogRequest());
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && !store->isSyncInProgress(); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::fastForwardCompleted("side"));
    EXPECT_EQ(store->syncOperationResultMessage(), store->statusMessage());
    EXPECT_EQ(local.rev_parse("side"), moved);
    EXPECT_EQ(local.git({"branch", "--show-current"}), "main\n");
    EXPECT_EQ(side().oid, moved);

    store->dismissSyncDialog();
    store->presentFastForward(side());
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && !store->isSyncInProgress(); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::fastForwardAlreadyUpToDate("side"));
}

// The fast-forward's result message, by where the result lists the branch: moved, unmoved, or
// no longer there, which is never reported as a completed fast-forward.
TEST(Sync, FastForwardResultMessageByTheBranchListed) {
    bindings::BranchInfo side;
    side.fullName = "refs/heads/side";
    side.name = nameBytesOf(QStringLiteral("side"));
    side.displayName = "side";
    side.oid = std::string(40, 'a');
    const FastForwardSyncContext context{side, QStringLiteral("origin/side")};
    bindings::BranchInfo moved = side;
    moved.oid = std::string(40, 'b');
    bindings::BranchInfo other = side;
    other.fullName = "refs/heads/other";
    other.name = nameBytesOf(QStringLiteral("other"));
    other.displayName = "other";
    struct Row {
        const char* name;
        std::vector<bindings::BranchInfo> branches;
        QString message;
    };
    const QString changed =
        *LocalizedText::fastForwardErrorMessage(QStringLiteral("fast_forward.changed"));
    const std::vector<Row> rows = {
        {"moved", {other, moved}, LocalizedText::fastForwardCompleted("side")},
        {"unmoved", {side}, LocalizedText::fastForwardAlreadyUpToDate("side")},
        {"gone", {other}, changed},
        {"no branches", {}, changed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        client::SyncMutationResult result;
        result.branches = row.branches;
        EXPECT_EQ(RepositoryStore::fastForwardResultMessage(context, result), row.message);
    }
}

// A pull that stops on conflicts opens the Conflicts page without an error; a bisect the user
// started before a fetch stays where it is and the fetch reports success.
TEST(Sync, OnlyAnOperationTheSyncLeftOpensTheConflictsPage) {
    StoreFixture fixture;
    LocalRemote remote;
    test::TempRepo& local = *remote.local;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(helperOptions());
    ASSERT_TRUE(openAndSettle(*store, local.path()));

    local.git({"bisect", "start"});
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && store->operationState(); }));
    store->assignWorkspaceSection(WorkspaceSection::history);
    remote.advance("main", "fetched.txt");
    openDialog(*store, bindings::SyncOperationKind::fetch);
    // The fetch's own text gives way to the history reload it starts on the page shown.
    EXPECT_NE(runDialog(*store),
              LocalizedText::operationRequiresAttention(bindings::OperationKind::bisect));
    ASSERT_TRUE(store->syncProgress());
    EXPECT_EQ(store->syncProgress()->status, bindings::SyncOperationStatus::succeeded);
    EXPECT_FALSE(store->syncOperationError());
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::history);
    local.git({"bisect", "reset"});

    local.commit_file("a.txt", "mine\n", "mine");
    {
        test::TempRepo other = test::TempRepo::clone(remote.origin.path().string());
        other.commit_file("a.txt", "theirs\n", "theirs");
        other.git({"push", "--quiet", "origin", "main"});
    }
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && !store->operationState(); }));
    store->dismissSyncDialog();
    openDialog(*store, bindings::SyncOperationKind::pull);
    store->assignSyncPullStrategy(bindings::PullStrategy::merge);
    EXPECT_EQ(runDialog(*store),
              LocalizedText::operationRequiresAttention(bindings::OperationKind::merge));
    EXPECT_FALSE(store->syncOperationError());
    EXPECT_FALSE(store->presentedError());
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::conflicts);
    ASSERT_TRUE(store->operationState());
    EXPECT_EQ(store->operationState()->kind, bindings::OperationKind::merge);
}

constexpr const char* user = "alice";
constexpr const char* password = "s3cret";

// A bare repository behind the loopback HTTP server with Basic authentication, and a clone of it
// whose origin is the server's URL.
struct HttpRemote {
    test::TempDir root{"corvane-http-root"};
    std::unique_ptr<test::HttpGitServer> server;
    std::unique_ptr<test::TempRepo> local;

    HttpRemote() {
        test::TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(), bare()});
        server = std::make_unique<test::HttpGitServer>(root.path(), user, password);
        local = std::make_unique<test::TempRepo>(test::TempRepo::clone(bare()));
        local->git({"remote", "set-url", "origin", url()});
    }
    std::string bare() const { return (root / "repo.git").string(); }
    std::string url() const { return server->url() + "/repo.git"; }
    std::string advance(const std::string& file) const {
        test::TempRepo other = test::TempRepo::clone(bare());
        const std::string oid = other.commit_file(file, file + "\n", "remote " + file);
        other.git({"push", "--quiet", "origin", "main"});
        return oid;
    }
};

// Serves the main thread, moving the store's clock on by the polling interval whenever the
// progress poller sleeps, until `done`; records the sleeps it saw.
bool pollUntil(StoreFixture& fixture, const std::function<bool()>& done,
               std::set<std::chrono::milliseconds>* sleeps = nullptr) {
    return test::waitFor([&] {
        if (done()) {
            return true;
        }
        const std::vector<std::chrono::milliseconds> pending = fixture.clock->pendingSleeps();
        if (!pending.empty()) {
            if (sleeps) {
                sleeps->insert(pending.begin(), pending.end());
            }
            fixture.clock->advance(100ms);
        }
        return false;
    });
}

TEST(Sync, HttpFetchAsksForCredentialsOneAtATime) {
    StoreFixture fixture;
    HttpRemote remote;
    const std::string fetched = remote.advance("fetched.txt");
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(helperOptions());
    ASSERT_TRUE(openAndSettle(*store, remote.local->path()));
    openDialog(*store, bindings::SyncOperationKind::fetch);
    store->startSync();

    std::set<std::chrono::milliseconds> sleeps;
    std::vector<bindings::AskPassRequest> shown;
    const auto finished = [&] { return settled(*store) && !store->isSyncInProgress(); };
    while (!finished()) {
        ASSERT_TRUE(pollUntil(
            fixture,
            [&] {
                return finished() ||
                       (store->askPassPromptRequest() && !store->isRespondingToAskPass());
            },
            &sleeps));
        if (finished()) {
            break;
        }
        const AskPassPromptRequest prompt = *store->askPassPromptRequest();
        EXPECT_EQ(prompt.operation, AskPassOperation::sync);
        // The poller published the running operation before it asked for the prompt.
        ASSERT_TRUE(store->syncProgress());
        EXPECT_EQ(store->syncProgress()->status, bindings::SyncOperationStatus::running);
        EXPECT_EQ(store->syncProgress()->operationId, prompt.operationID);
        EXPECT_TRUE(store->askPassResponse().isEmpty());
        shown.push_back(prompt.request);
        const bool secret = prompt.request.promptKind == bindings::AskPassPromptKind::secret;
        // As the sheet does: the typed text is the store's, and the answer is that text.
        const QString typed = QString::fromLatin1(secret ? password : user);
        store->assignAskPassResponse(typed.left(1));
        const QString firstKeystroke = store->askPassResponse();
        store->assignAskPassResponse(QString(typed.constData(), typed.size()));
        // The text a keystroke replaced is wiped, in every copy of it.
        EXPECT_EQ(firstKeystroke, QString(1, QChar(0)));
        const QString sheetCopy = store->askPassResponse();
        store->respondToAskPassPrompt(store->askPassResponse());
        // A second answer while the first is delivered is ignored.
        store->respondToAskPassPrompt(QStringLiteral("ignored"));
        ASSERT_TRUE(test::waitFor([&] { return !store->isRespondingToAskPass(); }));
        EXPECT_FALSE(store->presentedError());
        // The request ended: the typed answer is gone from the store and from the sheet's copy.
        EXPECT_TRUE(store->askPassResponse().isEmpty());
        EXPECT_FALSE(sheetCopy.contains(typed));
        EXPECT_EQ(sheetCopy, QString(typed.size(), QChar(0)));
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].promptKind, bindings::AskPassPromptKind::username);
    EXPECT_EQ(shown[1].promptKind, bindings::AskPassPromptKind::secret);
    EXPECT_NE(shown[0].requestId, shown[1].requestId);
    // The poller waits the polling interval between its reads.
    EXPECT_TRUE(sleeps.contains(100ms));
    EXPECT_EQ(store->statusMessage(),
              LocalizedText::syncOperationCompleted(bindings::SyncOperationKind::fetch));
    ASSERT_TRUE(store->syncProgress());
    EXPECT_EQ(store->syncProgress()->status, bindings::SyncOperationStatus::succeeded);
    EXPECT_FALSE(store->askPassPromptRequest());
    EXPECT_EQ(remote.local->rev_parse("origin/main"), fetched);
}

// Without the helper git cannot ask for the password: the sheet says why in the catalog's
// words, git's own text after them, and nothing is asked.
TEST(Sync, AFetchWithoutTheHelperSaysThatTheHelperIsMissing) {
    StoreFixture fixture;
    HttpRemote remote;
    remote.advance("fetched.txt");
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, remote.local->path()));
    openDialog(*store, bindings::SyncOperationKind::fetch);
    runDialog(*store);
    EXPECT_FALSE(store->askPassPromptRequest().has_value());
    ASSERT_TRUE(store->syncOperationError().has_value());
    EXPECT_TRUE(store->syncOperationError()->startsWith(LocalizedText::syncAskpassMissing()))
        << store->syncOperationError()->toStdString();
}

TEST(Sync, CancellingThePromptCancelsTheOperation) {
    StoreFixture fixture;
    HttpRemote remote;
    remote.advance("fetched.txt");
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(helperOptions());
    ASSERT_TRUE(openAndSettle(*store, remote.local->path()));
    openDialog(*store, bindings::SyncOperationKind::fetch);
    store->startSync();
    ASSERT_TRUE(pollUntil(fixture, [&] { return store->askPassPromptRequest().has_value(); }));
    store->assignAskPassResponse(QStringLiteral("typed"));
    test::MutationEndStatus ended(*store);
    store->cancelAskPassPrompt();
    EXPECT_FALSE(store->askPassPromptRequest());
    EXPECT_TRUE(store->askPassResponse().isEmpty());
    ASSERT_TRUE(pollUntil(fixture, [&] { return settled(*store) && !store->isSyncInProgress(); }));
    EXPECT_EQ(ended.status,
              LocalizedText::syncOperationCancelled(bindings::SyncOperationKind::fetch));
    EXPECT_FALSE(store->syncOperationError());
    EXPECT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
}

// A password written into a remote's URL is never shown by the store.
TEST(Sync, UrlPasswordsAreMasked) {
    StoreFixture fixture;
    HttpRemote remote;
    const std::string withPassword = remote.server->url();
    const std::string secretUrl = "http://alice:" + std::string(password) + "@" +
                                  withPassword.substr(std::string("http://").size()) +
                                  "/missing.git";
    remote.local->git({"remote", "set-url", "origin", secretUrl});
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(helperOptions());
    ASSERT_TRUE(openAndSettle(*store, remote.local->path()));
    openDialog(*store, bindings::SyncOperationKind::fetch);
    const auto shown = store->syncSelectedRemoteInfo();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->fetchUrl.find(password), std::string::npos);
    store->startSync();
    ASSERT_TRUE(pollUntil(fixture, [&] { return settled(*store) && !store->isSyncInProgress(); }));
    ASSERT_TRUE(store->syncOperationError());
    EXPECT_FALSE(store->syncOperationError()->contains(QString::fromLatin1(password)));

    EXPECT_EQ(RepositoryStore::maskedUrlPasswords(QStringLiteral(
                  "fatal: unable to access 'https://bob:hunter2@example.org/r.git/'")),
              QStringLiteral("fatal: unable to access 'https://bob:***@example.org/r.git/'"));
    EXPECT_EQ(RepositoryStore::maskedUrlPasswords(QStringLiteral("ssh://host:22/path@x")),
              QStringLiteral("ssh://host:22/path@x"));
}

// A tab closed while its sync sheet or its branch delete sheet reads what the sheet shows: the
// reads run on after the store has gone, and their answers touch nothing of it.
TEST(Sync, SheetsOfAClosedTabReadNothingMoreOfTheirStore) {
    StoreFixture fixture;
    LocalRemote remote;
    remote.local->git({"branch", "--quiet", "topic"});
    for (const bool deletion : {false, true}) {
        SCOPED_TRACE(deletion ? "branch deletion" : "sync");
        std::unique_ptr<RepositoryStore> store = fixture.makeStore();
        ASSERT_TRUE(openAndSettle(*store, remote.local->path()));
        if (deletion) {
            store->loadBranches();
            ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingBranches(); }));
            const auto topic =
                std::find_if(store->localBranches().begin(), store->localBranches().end(),
                             [](const auto& branch) { return branch.displayName == "topic"; });
            ASSERT_NE(topic, store->localBranches().end());
            store->requestBranchDeletion(*topic);
            ASSERT_FALSE(store->branchDeleteWorktrees());
        } else {
            store->presentSyncDialog(bindings::SyncOperationKind::push, QStringLiteral("origin"),
                                     false, false, false);
            ASSERT_TRUE(store->isLoadingSyncConfiguration());
        }
        store.reset();
        // The closed client's workers end their reads; the answers then reach the main thread.
        ASSERT_TRUE(client::releasePool().waitForDone(600'000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace corvane::store

namespace corvane::store {
namespace {

// Cancelling the credential prompt of a remote branch deletion cancels it: both branches stay,
// the sheet stays open without an error, and no git is left running.
TEST(Sync, CancellingABranchDeletionPromptKeepsBothBranches) {
    StoreFixture fixture;
    HttpRemote remote;
    {
        test::TempRepo other = test::TempRepo::clone(remote.bare());
        other.git({"checkout", "--quiet", "-b", "topic"});
        other.commit_file("t.txt", "t\n", "topic");
        other.git({"push", "--quiet", "origin", "topic"});
    }
    test::TempRepo& local = *remote.local;
    local.git({"fetch", "--quiet", remote.bare(), "topic:refs/remotes/origin/topic"});
    local.git({"branch", "--quiet", "--track", "topic", "origin/topic"});
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(helperOptions());
    ASSERT_TRUE(openAndSettle(*store, local.path()));
    store->loadBranches();
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingBranches(); }));
    const auto topic =
        std::find_if(store->localBranches().begin(), store->localBranches().end(),
                     [](const auto& branch) { return branch.displayName == "topic"; });
    ASSERT_NE(topic, store->localBranches().end());

    store->requestBranchDeletion(*topic);
    ASSERT_TRUE(test::waitFor([&] { return store->canConfirmBranchDeletion(); }));
    store->assignBranchDeleteRemote(true);
    store->confirmBranchDeletion();
    ASSERT_TRUE(pollUntil(fixture, [&] { return store->askPassPromptRequest().has_value(); }));
    EXPECT_EQ(store->askPassPromptRequest()->operation, AskPassOperation::branchDelete);
    ASSERT_TRUE(store->branchDeleteProgress());
    // While the operation runs the sheet cannot be closed.
    store->cancelBranchDeletion();
    EXPECT_TRUE(store->branchDeleteConfirmation());

    store->cancelAskPassPrompt();
    ASSERT_TRUE(pollUntil(fixture, [&] { return settled(*store); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusBranchDeleteCancelled());
    EXPECT_FALSE(store->branchDeleteError());
    EXPECT_TRUE(store->branchDeleteConfirmation());
    EXPECT_FALSE(store->branchDeleteRemoteSucceeded());
    EXPECT_NE(local.git({"branch", "--list", "topic"}), "");
    EXPECT_NE(test::git(remote.bare(), {"branch", "--list", "topic"}), "");
    EXPECT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
}

}  // namespace
}  // namespace corvane::store

namespace corvane::store {
namespace {

// Runs the open dialog to its end over HTTP, answering every prompt with the server's user and
// password; answers the status text the run ended with.
QString runAnswering(StoreFixture& fixture, RepositoryStore& store) {
    test::MutationEndStatus ended(store);
    store.startSync();
    const auto finished = [&] { return settled(store) && !store.isSyncInProgress(); };
    while (!finished()) {
        EXPECT_TRUE(pollUntil(fixture, [&] {
            return finished() || (store.askPassPromptRequest() && !store.isRespondingToAskPass());
        }));
        if (store.askPassPromptRequest() && !store.isRespondingToAskPass()) {
            const bool secret = store.askPassPromptRequest()->request.promptKind ==
                                bindings::AskPassPromptKind::secret;
            store.respondToAskPassPrompt(QString::fromLatin1(secret ? password : user));
        }
    }
    return ended.status;
}

TEST(Sync, HttpPushAndPullWithBasicAuthentication) {
    StoreFixture fixture;
    HttpRemote remote;
    test::TempRepo& local = *remote.local;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(helperOptions());
    ASSERT_TRUE(openAndSettle(*store, local.path()));

    local.git({"checkout", "--quiet", "-b", "fresh"});
    local.commit_file("fresh.txt", "f\n", "fresh");
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    openDialog(*store, bindings::SyncOperationKind::push);
    EXPECT_EQ(runAnswering(fixture, *store),
              LocalizedText::syncOperationCompleted(bindings::SyncOperationKind::push));
    EXPECT_EQ(test::git(remote.bare(), {"rev-parse", "refs/heads/fresh"}), local.head() + "\n");

    local.git({"checkout", "--quiet", "main"});
    const std::string pulled = remote.advance("pulled.txt");
    store->requestRefresh(true, RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    store->dismissSyncDialog();
    openDialog(*store, bindings::SyncOperationKind::pull);
    EXPECT_EQ(runAnswering(fixture, *store),
              LocalizedText::syncOperationCompleted(bindings::SyncOperationKind::pull));
    EXPECT_EQ(local.head(), pulled);
    EXPECT_EQ(store->snapshot()->headOid, pulled);
}

}  // namespace
}  // namespace corvane::store
