/*
 * Exercises remote handling in the generated bindings: syncs against a real git server,
 * cancellation, the rules for sync ids, edits to remotes and refusal of malformed call arguments.
 * A sync has two steps: beginSync hands out an id, then a blocking fetch, pull, push or
 * fast-forward runs under that id while other calls use it to poll prompts, progress and
 * cancellation. The fixture keeps a bare repository that is reached two ways, over HTTP with a
 * password by the session and by plain path for setup and checks. The later tests need no server
 * and work on a bare session over a temporary repository.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "binding_values.h"
#include "bindings/app_generated.h"
#include "failure_of.h"
#include "lift_failure.h"
#include "support/eventually.h"
#include "support/http_git_server.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"

namespace corvane::bindings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A clone whose origin is served over loopback HTTP behind Basic authentication; the session
// answers git's credential prompts through the built helper.
class BindingsSync : public testing::Test {
  protected:
    // Runs after the member initializers, so the session is already open when it is given the
    // helper.
    BindingsSync() { m_session->configureAskpassHelper(CORVANE_ASKPASS_HELPER); }

    std::string bare() const { return (m_root / "repo.git").string(); }

    // Serves as the initializer of m_local, so it may use only members declared before it, m_root
    // and m_server. It clones by path first and points origin at the server afterwards, which
    // keeps the setup free of credential prompts.
    test::TempRepo make_local() const {
        test::TempRepo seed;
        seed.commit_file("a.txt", "a\n", "first");
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(), bare()});
        test::TempRepo local = test::TempRepo::clone(bare());
        local.git({"remote", "set-url", "origin", m_server.url() + "/repo.git"});
        return local;
    }

    // Runs the operation on a worker thread, answers its two prompts and waits for it.
    void with_credentials(std::uint64_t id, const std::function<void()>& operation) {
        // The operation blocks while git waits for an answer, so it needs its own thread; this one
        // has to stay free to respond. The reference to the callable stays valid because the
        // future is collected before this method returns.
        auto running = std::async(std::launch::async, operation);
        // The order matters: git asks for the username before the password, and each round checks
        // the kind of the prompt it is about to answer.
        for (const auto& [kind, text] : {std::pair{AskPassPromptKind::username, "alice"},
                                         std::pair{AskPassPromptKind::secret, "s3cret"}}) {
            bool answered = false;
            test::eventually([&] {
                // The request at the front must be the one for this round, so an answered request
                // has to be gone from the list by the time the next prompt is looked for.
                auto pending = m_session->askpassRequests(id);
                if (!pending.empty()) {
                    EXPECT_EQ(pending.front().promptKind, kind) << pending.front().prompt;
                    m_session->respondAskpass(id, pending.front().requestId, text);
                    answered = true;
                }
                // Also stops polling once the worker is done. An operation that ends without
                // prompting then fails the check on answered below instead of using up the wait.
                return answered || running.wait_for(0s) == std::future_status::ready;
            });
            EXPECT_TRUE(answered);
        }
        // Rethrows whatever the operation threw, and makes sure it has returned before its final
        // progress is read.
        running.get();
        SyncProgress done = m_session->syncProgress(id);
        EXPECT_EQ(done.operationId, id);
        EXPECT_EQ(done.status, SyncOperationStatus::succeeded) << done.output;
        EXPECT_EQ(done.percent, 100);
        EXPECT_TRUE(m_session->askpassRequests(id).empty());
        // A cancel that comes after git finished does not turn the success into a cancel.
        EXPECT_FALSE(m_session->cancelSync(id));
        EXPECT_EQ(m_session->syncProgress(id).status, SyncOperationStatus::succeeded);
    }

    // A commit pushed to the origin behind the session's back.
    std::string upstream_commit(const std::string& file) const {
        // Works through the bare repository's path, so it raises no prompts and the session learns
        // of the commit only at its next sync. The clone is fresh each time, so a second call
        // builds on the first one's commit.
        test::TempRepo other = test::TempRepo::clone(bare());
        std::string oid = other.commit_file(file, "from elsewhere\n", "elsewhere");
        other.git({"push", "--quiet", "origin", "HEAD:main"});
        return oid;
    }

    // The order of these members is a dependency chain: the server serves m_root, make_local needs
    // both, and the session opens m_local. Destruction runs in reverse, so the session goes before
    // the repository and the server it uses.
    test::TempDir m_root{"corvane-http-root"};
    test::HttpGitServer m_server{m_root.path(), "alice", "s3cret"};
    test::TempRepo m_local = make_local();
    std::shared_ptr<RepositorySession> m_session =
        RepositorySession::open(m_local.path().string(), std::nullopt);
};

TEST_F(BindingsSync, FetchPullAndPushWithCredentialsFromTheBroker) {
    std::string theirs = upstream_commit("b.txt");

    std::uint64_t fetch_id = m_session->beginSync(SyncOperationKind::fetch);
    with_credentials(fetch_id, [&] {
        m_session->fetch(
            fetch_id,
            FetchOptions{
                .remote = bytes("origin"), .allRemotes = false, .prune = true, .tags = false});
    });
    // A fetch moves the remote-tracking ref but leaves the local branch where it was.
    EXPECT_EQ(m_local.rev_parse("refs/remotes/origin/main"), theirs);
    EXPECT_NE(m_local.head(), theirs);

    // The local branch has no commits of its own yet, so the pull can fast-forward over both
    // upstream commits, b.txt and c.txt.
    theirs = upstream_commit("c.txt");
    std::uint64_t pull_id = m_session->beginSync(SyncOperationKind::pull);
    // Ids go up by one for each sync begun, so the pull follows directly on the fetch.
    EXPECT_EQ(pull_id, fetch_id + 1);
    with_credentials(pull_id, [&] {
        m_session->pull(pull_id, PullOptions{.remote = bytes("origin"),
                                             .branch = bytes("main"),
                                             .strategy = PullStrategy::fastForwardOnly});
    });
    EXPECT_EQ(m_local.head(), theirs);

    // Committed on top of the tip just pulled, so the push is a plain fast-forward and needs no
    // lease.
    std::string ours = m_local.commit_file("d.txt", "d\n", "ours");
    std::uint64_t push_id = m_session->beginSync(SyncOperationKind::push);
    with_credentials(push_id, [&] {
        m_session->push(push_id, PushOptions{.remote = bytes("origin"),
                                             .sourceBranch = bytes("main"),
                                             .destinationBranch = bytes("main"),
                                             .setUpstream = false,
                                             .pushTags = false,
                                             .forceWithLease = false,
                                             .expectedRemoteOid = std::nullopt});
    });
    // Reads the bare repository directly rather than the tracking ref, which proves the commit
    // arrived. The raw git output keeps its newline.
    EXPECT_EQ(test::git(bare(), {"rev-parse", "main"}), ours + "\n");

    // The password must not show up in the log, neither in the command as displayed nor in git's
    // error output.
    for (const auto& entry : m_session->commandLog()) {
        EXPECT_EQ(entry.displayCommand.find("s3cret"), std::string::npos);
        EXPECT_EQ(entry.stderr_.find("s3cret"), std::string::npos);
    }
    // Both counters must be back at zero, so none of the three syncs left a git process or a write
    // registered.
    EXPECT_EQ(activeGitProcessCount(), 0u);
    EXPECT_EQ(activeGitWriteCount(), 0u);
}

TEST_F(BindingsSync, FastForwardsABranchThatStillIsWhereTheUserSawIt) {
    std::string seen = m_local.head();
    // The new branch starts at the same commit as the current one and tracks origin/main, so one
    // upstream commit leaves it exactly one behind.
    m_local.create_branch("side");
    m_local.git({"branch", "--set-upstream-to=origin/main", "side"});
    std::string theirs = upstream_commit("b.txt");

    std::uint64_t stale_id = m_session->beginSync(SyncOperationKind::fetch);
    // Passes an expected commit that is not the branch's tip. Nobody answers prompts here, so the
    // refusal must come from the mismatch and not from a cancelled wait for credentials.
    GitError stale = failure_of(
        [&] { m_session->fastForwardBranch(stale_id, bytes("side"), std::string(40, '0')); });
    EXPECT_NE(stale.code, GitErrorCode::commandCancelled) << stale.message;
    EXPECT_EQ(m_local.rev_parse("side"), seen);

    // Beginning again succeeds because the refused operation released its id.
    std::uint64_t id = m_session->beginSync(SyncOperationKind::fetch);
    with_credentials(id, [&] { m_session->fastForwardBranch(id, bytes("side"), seen); });
    EXPECT_EQ(m_local.rev_parse("side"), theirs);
    // HEAD stays put, so the update touched only the named branch and not the one checked out.
    EXPECT_EQ(m_local.head(), seen);
}

TEST_F(BindingsSync, CancelStopsAFetchWaitingForCredentials) {
    std::uint64_t id = m_session->beginSync(SyncOperationKind::fetch);
    auto running = std::async(std::launch::async, [&] {
        m_session->fetch(
            id, FetchOptions{
                    .remote = bytes("origin"), .allRemotes = false, .prune = false, .tags = false});
    });
    // Cancelling only makes sense once git is blocked on a prompt. The second condition ends the
    // wait if the fetch returns early.
    ASSERT_TRUE(test::eventually([&] {
        return !m_session->askpassRequests(id).empty() ||
               running.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_TRUE(m_session->cancelSync(id));
    // The worker's exception is stored in the future, and get rethrows it here for failure_of to
    // catch.
    GitError error = failure_of([&] { running.get(); });
    EXPECT_EQ(error.code, GitErrorCode::commandCancelled) << error.message;
    EXPECT_EQ(m_session->syncProgress(id).status, SyncOperationStatus::cancelled);
    // The sync is already over, so a second cancel has nothing to stop and reports false.
    EXPECT_FALSE(m_session->cancelSync(id));
    EXPECT_EQ(activeGitProcessCount(), 0u);
    EXPECT_EQ(activeGitWriteCount(), 0u);
}

// The protocol's refusals, on a session without a helper.
TEST(BindingsSyncProtocol, RefusesIdsThatAreNotCurrentOrOfAnotherKind) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.git({"remote", "add", "origin", (repo.path() / "no-such-origin").string()});
    auto session = RepositorySession::open(repo.path().string(), std::nullopt);
    FetchOptions from_origin{
        .remote = bytes("origin"), .allRemotes = false, .prune = false, .tags = false};

    std::uint64_t first = session->beginSync(SyncOperationKind::fetch);
    EXPECT_EQ(first, 1u);
    // beginSync alone occupies the session's single sync slot, even though no operation has been
    // started under the id.
    EXPECT_EQ(failure_of([&] { session->beginSync(SyncOperationKind::push); }).code,
              GitErrorCode::syncAlreadyRunning);
    EXPECT_TRUE(session->askpassRequests(first).empty());
    // The id is current but has no pending request, and an answer to an unknown request is refused
    // with the same code as a stale id.
    EXPECT_EQ(failure_of([&] { session->respondAskpass(first, "1", "x"); }).code,
              GitErrorCode::staleSyncOperation);

    // The id was begun for a fetch, so a pull may not use it. The refusal also ends the sync as
    // failed, which is what lets the next beginSync succeed.
    GitError wrong_kind = failure_of([&] {
        session->pull(first, PullOptions{.remote = bytes("origin"),
                                         .branch = bytes("main"),
                                         .strategy = PullStrategy::merge});
    });
    EXPECT_EQ(wrong_kind.code, GitErrorCode::staleSyncOperation);
    EXPECT_EQ(wrong_kind.message, "The sync operation is no longer active");
    EXPECT_EQ(session->syncProgress(first).status, SyncOperationStatus::failed);

    std::uint64_t second = session->beginSync(SyncOperationKind::fetch);
    EXPECT_EQ(second, first + 1);
    // Progress is kept for the latest sync only: the first id could still be read after it failed,
    // but not once the second was begun.
    EXPECT_EQ(failure_of([&] { session->syncProgress(first); }).code,
              GitErrorCode::staleSyncOperation);
    // A sync can be cancelled before its operation starts; the id is then spent, and the fetch
    // below is refused without running.
    EXPECT_TRUE(session->cancelSync(second));
    EXPECT_EQ(session->syncProgress(second).status, SyncOperationStatus::cancelled);
    EXPECT_EQ(failure_of([&] { session->fetch(second, from_origin); }).code,
              GitErrorCode::staleSyncOperation);
    EXPECT_FALSE(session->cancelSync(second));

    GitError helper = failure_of(
        [&] { session->configureAskpassHelper((repo.path() / "no-such-helper").string()); });
    EXPECT_EQ(helper.code, GitErrorCode::invalidSync);
    EXPECT_EQ(helper.message, "Corvane AskPass helper is unavailable");
}

// Each edit passes the fetch and push URLs the caller last saw, and is refused if they no longer
// match. Every call therefore has to use the RemoteInfo returned by the one before it.
TEST(BindingsRemotes, EditsRemotesOnlyWhileTheyAreAsTheUserSawThem) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    auto session = RepositorySession::open(repo.path().string(), std::nullopt);

    RemoteInfo created = session->createRemote(RemoteCreateOptions{
        .name = "up", .fetchUrl = "https://example.invalid/a.git", .pushUrl = std::nullopt});
    EXPECT_EQ(created.name, bytes("up"));
    EXPECT_EQ(created.fetchUrl, "https://example.invalid/a.git");
    EXPECT_EQ(session->remotes(), std::vector<RemoteInfo>{created});
    EXPECT_EQ(session->syncConfiguration().remotes, std::vector<RemoteInfo>{created});

    RemoteInfo pushed = session->setRemotePushUrl(bytes("up"), created.fetchUrl, created.pushUrl,
                                                  "https://example.invalid/push.git");
    EXPECT_EQ(pushed.pushUrl, "https://example.invalid/push.git");
    EXPECT_EQ(repo.git({"config", "remote.up.pushurl"}), "https://example.invalid/push.git\n");

    // Uses the values from creation, whose push URL was replaced just above, so the delete is
    // refused and the remote survives.
    GitError stale =
        failure_of([&] { session->deleteRemote(bytes("up"), created.fetchUrl, created.pushUrl); });
    EXPECT_EQ(stale.code, GitErrorCode::invalidSync);
    EXPECT_EQ(stale.message, "remote up changed; refresh the remote list and try again");
    EXPECT_EQ(repo.git({"remote"}), "up\n");

    RemoteInfo moved = session->setRemoteFetchUrl(bytes("up"), pushed.fetchUrl, pushed.pushUrl,
                                                  "https://example.invalid/b.git");
    EXPECT_EQ(moved.fetchUrl, "https://example.invalid/b.git");
    RemoteInfo unpushed =
        session->setRemotePushUrl(bytes("up"), moved.fetchUrl, moved.pushUrl, std::nullopt);
    // Without a push URL of its own, a remote reports its fetch URL as the push URL.
    EXPECT_EQ(unpushed.pushUrl, unpushed.fetchUrl);
    RemoteInfo renamed =
        session->renameRemote(bytes("up"), unpushed.fetchUrl, unpushed.pushUrl, "upstream");
    EXPECT_EQ(renamed.name, bytes("upstream"));
    EXPECT_EQ(renamed.displayName, "upstream");
    EXPECT_EQ(failure_of([&] {
                  session->setRemoteFetchUrl(bytes("upstream"), renamed.fetchUrl, renamed.pushUrl,
                                             " padded ");
              }).message,
              "remote fetch URL cannot be empty or contain surrounding whitespace");
    // Succeeds with the URLs from the rename, which shows that the refused padded URL changed
    // nothing.
    session->deleteRemote(bytes("upstream"), renamed.fetchUrl, renamed.pushUrl);
    EXPECT_TRUE(session->remotes().empty());
}

TEST(BindingsSyncFrames, MalformedArgumentsAreRefusedNamingThem) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    auto session = RepositorySession::open(repo.path().string(), std::nullopt);
    // These options are well formed in themselves, so a refusal below can come only from what is
    // done to their encoded form.
    FetchOptions fetch{
        .remote = bytes("origin"), .allRemotes = false, .prune = false, .tags = false};
    PullOptions pull{
        .remote = bytes("origin"), .branch = bytes("main"), .strategy = PullStrategy::merge};
    PushOptions push{.remote = bytes("origin"),
                     .sourceBranch = bytes("main"),
                     .destinationBranch = bytes("main"),
                     .setUpstream = false,
                     .pushTags = false,
                     .forceWithLease = false,
                     .expectedRemoteOid = std::nullopt};
    RemoteCreateOptions remote{.name = "up", .fetchUrl = "/x", .pushUrl = std::nullopt};
    const LiftFailureRow rows[] = {
        {"kind",
         [](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_begin_sync(handle, bytes_buffer({0, 0, 0, 4}),
                                                                status);
         }},
        {"options",
         [&](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_create_remote(
                 handle, with_junk<FfiConverterTypeRemoteCreateOptions>(remote), status);
         }},
        {"options",
         [&](std::uint64_t handle, CoreCallStatus* status) {
             // Sync id 1 has not been begun on this session. The error must still be about the
             // options, since arguments are converted before the id is looked at.
             corvane_ffi_fn_method_repositorysession_fetch(
                 handle, 1, with_junk<FfiConverterTypeFetchOptions>(fetch), status);
         }},
        {"options",
         [&](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_pull(
                 handle, 1, with_junk<FfiConverterTypePullOptions>(pull), status);
         }},
        {"options",
         [&](std::uint64_t handle, CoreCallStatus* status) {
             corvane_ffi_fn_method_repositorysession_push(
                 handle, 1, with_junk<FfiConverterTypePushOptions>(push), status);
         }},
        {"new_url",
         [](std::uint64_t handle, CoreCallStatus* status) {
             // Only this last argument is malformed; the name and both expected URLs before it are
             // valid, so the message has to name new_url.
             CoreBuffer url = bytes_buffer({2});
             corvane_ffi_fn_method_repositorysession_set_remote_push_url(
                 handle, FfiConverterData::lower(bytes("up")), text_buffer("/x"), text_buffer("/x"),
                 url, status);
         }},
    };
    for (const LiftFailureRow& row : rows) {
        SCOPED_TRACE(row.argument);
        // A result of 0 from rfind with start position 0 means the message begins with the prefix,
        // for example "Failed to convert arg 'kind':". The reason after the colon is left open.
        EXPECT_EQ(frame_refusal(*session, row)
                      .rfind(std::string("Failed to convert arg '") + row.argument + "':", 0),
                  0u);
    }
    // No call reached the core: the first sync id is still unused and nothing was configured.
    EXPECT_EQ(session->beginSync(SyncOperationKind::fetch), 1u);
    EXPECT_TRUE(session->remotes().empty());
}

}  // namespace
}  // namespace corvane::bindings
