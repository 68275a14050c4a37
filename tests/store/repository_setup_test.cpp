/*
 * Drives a store through creating and cloning repositories, with real git working in temporary
 * folders. The usual path is to present a sheet, assign its fields, call startRepositorySetup,
 * wait for setupEnded, then check both the store's state and what is on disk. Time inside the
 * store comes from the fixture's clock, which the tests advance by hand, so pauses and progress
 * polls end only when a test lets them. Clone tests therefore wait with pollCloneUntil, while the
 * other waits only serve the main thread. The last test leaves the sheet out and calls the store's
 * git client directly, to control exactly when a cancel arrives.
 */
#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store_testing.h"
#include "support/eventually.h"
#include "support/http_git_server.h"

namespace corvane::store {
namespace {

using testing::pathOf;
using testing::settled;
using testing::StoreFixture;
using text::LocalizedText;
using namespace std::chrono_literals;

// Origin hands this pair to its server and the credentials test answers the prompts with it, so
// the two sides cannot drift apart.
constexpr const char* cloneUser = "alice";
constexpr const char* clonePassword = "s3cret";

// The helper's path comes from a macro the build has to define. Stores that clone through the
// sheet are made with these options; the other tests here use the defaults.
client::GitClient::Options askPassOptions() {
    client::GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    return options;
}

// A bare repository with two branches, a few commits and enough files to take a moment to
// clone; served as a path and behind the loopback HTTP server.
struct Origin {
    // Declared before the server, so it is destroyed after it: the folder outlives the server that
    // reads from it.
    test::TempDir root{"corvane-origin"};
    std::unique_ptr<test::HttpGitServer> server;

    Origin() {
        // The seed goes out of scope with this constructor. That works because a plain local clone
        // does not borrow objects from its source.
        test::TempRepo seed;
        // The number of commits matters to the shallow clone test: a depth of 1 must give a count
        // of 1, where a full clone would give 3.
        for (int number = 0; number < 3; ++number) {
            seed.commit_file("file" + std::to_string(number) + ".txt",
                             "line " + std::to_string(number) + "\n",
                             "commit " + std::to_string(number));
        }
        // Created after the last commit, so both branches point at the same commit and tests can
        // tell them apart by name only.
        seed.git({"branch", "side"});
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(), bare()});
        // The server gets the parent folder and not the repository, which is why url() appends the
        // repository's folder name.
        server = std::make_unique<test::HttpGitServer>(root.path(), cloneUser, clonePassword);
    }
    std::string bare() const { return (root.path() / "repo.git").string(); }
    std::string url() const { return server->url() + "/repo.git"; }
};

// Serves the main thread, moving the store's clock on whenever a poll sleeps, until `done`.
bool pollCloneUntil(StoreFixture& fixture, const std::function<bool()>& done) {
    // The condition is tested before the clock is touched, so time stops moving as soon as it
    // holds. Each round advances at most one step of 100ms, and only if something sleeps; a 500ms
    // sleep would take five rounds.
    return test::waitFor([&] {
        if (done()) {
            return true;
        }
        if (!fixture.clock->pendingSleeps().empty()) {
            fixture.clock->advance(100ms);
        }
        return false;
    });
}

// Looks at the git work, the opening that follows it and the refresh after that. It also holds
// before anything has started, so it is only useful after startRepositorySetup, which sets
// isMutating before it returns. Tests that expect success add repositoryInfo(), since a failed
// setup ends too.
bool setupEnded(const RepositoryStore& store) {
    return !store.isMutating() && !store.isOpening() && !store.isRefreshInFlight();
}

TEST(RepositorySetup, CloneSourcesAreCompleteOnlyOnceTheyNameAHostAndARepository) {
    test::TempDir folder("corvane-source");
    struct Case {
        QString source;
        bool complete;
    };
    // A local path counts only if it exists, hence the real folder and its missing child. The
    // short form needs a host before the colon and a path after it. The ext:: and fd:: forms name
    // git remote helpers instead of a host, so their colons do not make them complete. A space in
    // the host or a trailing line break also rules a source out.
    const std::vector<Case> cases = {
        {"https://example.com/team/repo.git", true},
        {"ssh://git@example.com:2222/repo", true},
        {"git@example.com:team/repo.git", true},
        {"example.com:repo", true},
        {"file:///srv/repo.git", true},
        {pathOf(folder.path()), true},
        {"https://", false},
        {"https://example.com", false},
        {"https://example.com/", false},
        {"git@example.com", false},
        {"git@example.com:", false},
        {"git@", false},
        {"@example.com:repo", false},
        {"ext::sh -c touch% /tmp/pwned", false},
        {"fd::3", false},
        {"relative/path", false},
        {pathOf(folder.path() / "missing"), false},
        {"https://exa mple.com/repo", false},
        {"https://example.com/repo\n", false},
        {"gopher://example.com/repo", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RepositoryStore::isCompleteCloneSource(c.source), c.complete)
            << c.source.toStdString();
    }
}

TEST(RepositorySetup, TheBranchListIsReadOnceAfterThePauseAndOnlyForACompleteSource) {
    StoreFixture fixture;
    Origin origin;
    const auto store = fixture.makeStore();
    store->presentCloneRepository(true);
    ASSERT_TRUE(store->repositorySetupRequest());

    // Typed character by character: every change restarts the pause, one read follows the last.
    const QString source = QString::fromStdString("file://" + origin.bare());
    // Starts at one character, so every prefix of the source passes through the store, most of
    // them incomplete.
    for (qsizetype length = 1; length <= source.size(); ++length) {
        store->assignCloneSourceURL(source.left(length));
    }
    // A single sleep after all those changes shows that each one replaced the pause before it
    // instead of adding another. Loading is already reported during the pause, before git is
    // asked.
    EXPECT_EQ(fixture.clock->pendingSleeps(), std::vector<std::chrono::milliseconds>{500ms});
    EXPECT_TRUE(store->isLoadingCloneBranches());
    // 499ms leaves the pause 1ms short. Serving events here gives a read that started too early
    // the chance to show itself; the next 1ms completes the 500ms.
    fixture.clock->advance(499ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->cloneBranches().isEmpty());
    fixture.clock->advance(1ms);
    // The clock only ends the pause. The read itself is real git work, so its result has to be
    // waited for.
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCloneBranches(); }));
    EXPECT_EQ(store->cloneBranches(), QStringList({"main", "side"}));
    EXPECT_FALSE(store->cloneBranchesFailed());

    // Incomplete or unsafe sources are never asked.
    for (const QString& typed : {QString("   "), QString("https://exam"), QString("git@host"),
                                 QString("ext::sh -c id"), QString("https://h.example/r\nx")}) {
        // The list still holds two branches when the first of these is typed, so it must be
        // emptied at once and not when a read ends. With no sleep pending, no read can follow
        // later.
        store->assignCloneSourceURL(typed);
        EXPECT_FALSE(store->isLoadingCloneBranches()) << typed.toStdString();
        EXPECT_TRUE(fixture.clock->pendingSleeps().empty()) << typed.toStdString();
        EXPECT_TRUE(store->cloneBranches().isEmpty());
        EXPECT_FALSE(store->cloneBranchesFailed());
    }

    // A server that wants credentials fails the read without asking for them.
    store->assignCloneSourceURL(QString::fromStdString(origin.url()));
    fixture.clock->advance(500ms);
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCloneBranches(); }));
    EXPECT_TRUE(store->cloneBranchesFailed());
    EXPECT_FALSE(store->askPassPromptRequest());

    // Switching to the initialize sheet drops a read that is still pending.
    store->assignCloneSourceURL(source);
    ASSERT_TRUE(store->isLoadingCloneBranches());
    store->presentInitializeRepository(true);
    // Moves past the whole pause, so a read that had survived the switch would start now and show
    // as loading.
    fixture.clock->advance(500ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(store->isLoadingCloneBranches());
    EXPECT_TRUE(store->cloneBranches().isEmpty());
}

TEST(RepositorySetup, TheFormRefusesWhatCannotBeSentAsIs) {
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    // No sheet has been presented yet, so there is nothing to start.
    EXPECT_FALSE(store->canStartRepositorySetup());
    store->presentCloneRepository(true);
    store->assignCloneSourceURL("https://example.com/repo.git");
    // A source alone is not enough; the destination is still empty.
    EXPECT_FALSE(store->canStartRepositorySetup());
    // Blanks are a destination as typed; git's side refuses it.
    store->assignCloneDestinationPath("  ");
    EXPECT_TRUE(store->canStartRepositorySetup());
    struct Case {
        bool useDepth;
        std::int64_t depth;
        bool allowed;
    };
    // The depth is judged only while its switch is on: 0 is refused with it and allowed without
    // it. The upper bound is the largest unsigned 32-bit number, so 4294967295 passes and
    // 4294967296 does not.
    const std::vector<Case> cases = {
        {true, 1, true},           {true, 0, false},          {true, -5, false},
        {true, 4294967295, true},  {true, 4294967296, false}, {false, 0, true},
        {false, 4294967296, true},
    };
    for (const Case& c : cases) {
        store->assignCloneUseDepth(c.useDepth);
        store->assignCloneDepth(c.depth);
        EXPECT_EQ(store->canStartRepositorySetup(), c.allowed) << c.depth;
    }
    // The start applies the same check itself. Called with a refused depth, it begins nothing,
    // even though no button state stands in between.
    store->assignCloneUseDepth(true);
    store->assignCloneDepth(4294967296);
    store->startRepositorySetup();
    EXPECT_FALSE(store->isMutating());

    store->presentInitializeRepository(true);
    EXPECT_EQ(store->initialRepositoryBranch(), "main");
    store->assignInitializeRepositoryPath("/tmp/x");
    EXPECT_TRUE(store->canStartRepositorySetup());
    // A blank branch name is refused by the form, unlike the blank destination above, which counts
    // as typed.
    store->assignInitialRepositoryBranch(" \t");
    EXPECT_FALSE(store->canStartRepositorySetup());
}

TEST(RepositorySetup, InitializeOpensTheNewRepositoryInTheTab) {
    StoreFixture fixture;
    test::TempDir parent("corvane-init");
    const auto store = fixture.makeStore();
    // Takes the place of the folder dialog. It captures the parent folder by reference, which
    // holds because the store is declared later and so is destroyed first.
    store->initializeLocationPanel = [&](const QString& title) -> std::optional<QString> {
        EXPECT_EQ(title, LocalizedText::repositoryChooseInitializationDirectory());
        return pathOf(parent.path() / "fresh");
    };
    store->presentInitializeRepository(true);
    store->chooseInitializeLocation();
    EXPECT_EQ(store->initializeRepositoryPath(), pathOf(parent.path() / "fresh"));
    // Blanks around a branch name are dropped, so HEAD ends up on refs/heads/trunk. Paths are not
    // treated this way.
    store->assignInitialRepositoryBranch("  trunk ");
    store->startRepositorySetup();
    // Read before any event is served, so the status and the busy flag must be set within the
    // start call itself.
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusInitializingRepository());
    EXPECT_TRUE(store->isMutating());
    ASSERT_TRUE(test::waitFor([&] { return setupEnded(*store) && store->repositoryInfo(); }));
    EXPECT_FALSE(store->repositorySetupRequest());
    EXPECT_FALSE(store->repositorySetupError());
    // The store reports the resolved path. The temporary folder may be reached through a symbolic
    // link, so the expected path is resolved as well.
    EXPECT_EQ(store->repositoryInfo()->rootPath,
              std::filesystem::canonical(parent.path() / "fresh").string());
    EXPECT_EQ(test::git(parent.path() / "fresh", {"symbolic-ref", "HEAD"}), "refs/heads/trunk\n");
    EXPECT_EQ(store->recentRepositoryPaths().front(),
              QString::fromStdString(std::filesystem::canonical(parent.path() / "fresh").string()));
}

TEST(RepositorySetup, InitializeNeverTrimsAPathIntoAnotherFolder) {
    StoreFixture fixture;
    test::TempDir parent("corvane-init");
    const auto store = fixture.makeStore();
    struct Case {
        const char* name;
        QString path;
    };
    // Trimming would turn the first two paths into the plain "named" folder, and the relative one
    // would depend on the working directory. All three must fail instead.
    const std::vector<Case> cases = {
        {"trailing space", pathOf(parent.path() / "named ")},
        {"leading space", " " + pathOf(parent.path() / "named")},
        {"relative", "named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->presentInitializeRepository(true);
        store->assignInitializeRepositoryPath(c.path);
        store->startRepositorySetup();
        ASSERT_TRUE(test::waitFor([&] { return setupEnded(*store); }));
        // The refusal shows up as a failed run: the sheet stays open with an error text, and no
        // repository is opened.
        EXPECT_EQ(store->statusMessage(), LocalizedText::statusInitializeRepositoryFailed());
        ASSERT_TRUE(store->repositorySetupError());
        EXPECT_FALSE(store->repositorySetupError()->isEmpty());
        EXPECT_TRUE(store->repositorySetupRequest());
        EXPECT_FALSE(store->repositoryInfo());
        // Checked in every round, so neither the typed name nor its trimmed form may have been
        // created under the parent.
        EXPECT_TRUE(std::filesystem::is_empty(parent.path()));
    }
}

TEST(RepositorySetup, CloneWithProgressOpensTheCloneInTheTab) {
    StoreFixture fixture;
    Origin origin;
    test::TempDir parent("corvane-clone");
    const auto store = fixture.makeStore(askPassOptions());
    store->cloneDestinationPanel = [&](const QString&) -> std::optional<QString> {
        return pathOf(parent.path() / "copy");
    };
    store->presentCloneRepository(true);
    // A file URL, since git makes no shallow clone of a plain path.
    store->assignCloneSourceURL(QString::fromStdString("file://" + origin.bare()));
    store->chooseCloneDestination();
    // Blanks around the branch are dropped here too; the copy must end up on "side".
    store->assignCloneBranch(" side ");
    store->assignCloneUseDepth(true);
    store->assignCloneDepth(1);
    std::vector<bindings::SyncOperationStatus> seen;
    // Connected before the start so that no change is missed. The property can be signalled while
    // there is no progress to read, hence the second condition.
    QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
        if (property == StoreProperty::cloneProgress && store->cloneProgress()) {
            seen.push_back(store->cloneProgress()->status);
        }
    });
    // The clock has not moved since the source was typed, so the branch list is still in its pause
    // when the clone takes over.
    store->startRepositorySetup();
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusCloningRepository());
    // The branch list of the typed source is not read once the clone runs.
    EXPECT_FALSE(store->isLoadingCloneBranches());
    ASSERT_TRUE(
        pollCloneUntil(fixture, [&] { return setupEnded(*store) && store->repositoryInfo(); }));
    EXPECT_FALSE(store->repositorySetupRequest());
    EXPECT_FALSE(store->repositorySetupError());
    ASSERT_TRUE(store->cloneProgress());
    EXPECT_EQ(store->cloneProgress()->status, bindings::SyncOperationStatus::succeeded);
    // Polling may skip states in between, so only the last one is fixed: the final status has to
    // be signalled, not just stored.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), bindings::SyncOperationStatus::succeeded);
    const std::filesystem::path copy = std::filesystem::canonical(parent.path() / "copy");
    EXPECT_EQ(store->repositoryInfo()->rootPath, copy.string());
    EXPECT_EQ(test::git(copy, {"symbolic-ref", "--short", "HEAD"}), "side\n");
    EXPECT_EQ(test::git(copy, {"rev-list", "--count", "HEAD"}), "1\n");
}

TEST(RepositorySetup, CloneOverHttpAsksForCredentialsThenOpens) {
    StoreFixture fixture;
    Origin origin;
    test::TempDir parent("corvane-clone");
    const auto store = fixture.makeStore(askPassOptions());
    store->presentCloneRepository(true);
    store->assignCloneSourceURL(QString::fromStdString(origin.url()));
    store->assignCloneDestinationPath(pathOf(parent.path() / "copy"));
    store->startRepositorySetup();
    std::vector<bindings::AskPassPromptKind> asked;
    const auto finished = [&] { return setupEnded(*store) && store->repositoryInfo(); };
    // Each round handles one prompt. How many there will be is not assumed here; the recorded
    // kinds are compared after the loop.
    while (!finished()) {
        ASSERT_TRUE(pollCloneUntil(fixture, [&] {
            // A prompt whose answer is still on its way does not count, or the same question would
            // be answered twice.
            return finished() || (store->askPassPromptRequest() && !store->isRespondingToAskPass());
        }));
        // The wait also ends when the clone is done, and then there may be no prompt left to read.
        if (finished()) {
            break;
        }
        const AskPassPromptRequest prompt = *store->askPassPromptRequest();
        EXPECT_EQ(prompt.operation, AskPassOperation::clone);
        // The clone still counts as running while it waits for an answer.
        ASSERT_TRUE(store->cloneProgress());
        EXPECT_EQ(store->cloneProgress()->status, bindings::SyncOperationStatus::running);
        asked.push_back(prompt.request.promptKind);
        const bool secret = prompt.request.promptKind == bindings::AskPassPromptKind::secret;
        store->respondToAskPassPrompt(QString::fromLatin1(secret ? clonePassword : cloneUser));
        ASSERT_TRUE(test::waitFor([&] { return !store->isRespondingToAskPass(); }));
    }
    // One question of each kind, the name first. A repeated prompt would make this list longer and
    // fail the comparison.
    EXPECT_EQ(asked, (std::vector{bindings::AskPassPromptKind::username,
                                  bindings::AskPassPromptKind::secret}));
    EXPECT_FALSE(store->repositorySetupError());
    EXPECT_FALSE(store->askPassPromptRequest());
    EXPECT_EQ(store->repositoryInfo()->rootPath,
              std::filesystem::canonical(parent.path() / "copy").string());
    EXPECT_EQ(store->cloneProgress()->status, bindings::SyncOperationStatus::succeeded);
}

TEST(RepositorySetup, CancellingAClonePromptLeavesNoFolderTheUserDidNotHave) {
    Origin origin;
    // Runs once without the destination folder and once with an empty one already there. The store
    // is new each time; the origin is shared.
    for (const bool hadFolder : {false, true}) {
        SCOPED_TRACE(hadFolder);
        StoreFixture fixture;
        test::TempDir parent("corvane-clone");
        const std::filesystem::path destination = parent.path() / "copy";
        if (hadFolder) {
            std::filesystem::create_directory(destination);
        }
        const auto store = fixture.makeStore(askPassOptions());
        store->presentCloneRepository(true);
        store->assignCloneSourceURL(QString::fromStdString(origin.url()));
        store->assignCloneDestinationPath(pathOf(destination));
        store->startRepositorySetup();
        ASSERT_TRUE(
            pollCloneUntil(fixture, [&] { return store->askPassPromptRequest().has_value(); }));
        // git is mid-transfer, waiting for the answer; the sheet cannot be closed meanwhile.
        EXPECT_TRUE(std::filesystem::exists(destination));
        store->dismissRepositorySetup();
        EXPECT_TRUE(store->repositorySetupRequest());
        store->cancelAskPassPrompt();
        ASSERT_TRUE(pollCloneUntil(fixture, [&] { return setupEnded(*store); }));
        // A cancel is not an error: it has its own status, sets no error text and keeps the sheet
        // open.
        EXPECT_EQ(store->statusMessage(), LocalizedText::statusCloneCancelled());
        EXPECT_FALSE(store->repositorySetupError());
        EXPECT_TRUE(store->repositorySetupRequest());
        EXPECT_FALSE(store->repositoryInfo());
        ASSERT_TRUE(store->cloneProgress());
        EXPECT_EQ(store->cloneProgress()->status, bindings::SyncOperationStatus::cancelled);
        // The folder must be gone if the clone created it, and still be there, but empty, if the
        // user had it before.
        EXPECT_EQ(std::filesystem::exists(destination), hadFolder);
        if (hadFolder) {
            EXPECT_TRUE(std::filesystem::is_empty(destination));
        }
        // Waited for instead of read once, because a git process may take a moment longer to exit
        // than the store takes to report the end.
        EXPECT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
        // The sheet closes once nothing runs.
        store->dismissRepositorySetup();
        EXPECT_FALSE(store->repositorySetupRequest());
    }
}

TEST(RepositorySetup, AFailedCloneKeepsTheSheetWithItsError) {
    StoreFixture fixture;
    test::TempDir parent("corvane-clone");
    const auto store = fixture.makeStore(askPassOptions());
    store->presentCloneRepository(true);
    // This path does not exist, so no branch list would be read for it. The start still accepts
    // it, and the failure comes from the clone.
    store->assignCloneSourceURL(pathOf(parent.path() / "no-such-origin"));
    store->assignCloneDestinationPath(pathOf(parent.path() / "copy"));
    store->startRepositorySetup();
    ASSERT_TRUE(pollCloneUntil(fixture, [&] { return setupEnded(*store); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusCloneFailed());
    ASSERT_TRUE(store->repositorySetupError());
    EXPECT_TRUE(store->repositorySetupRequest());
    // The typed destination survives the failure, so the user can correct the source and start
    // again.
    EXPECT_EQ(store->cloneDestinationPath(), pathOf(parent.path() / "copy"));
    EXPECT_FALSE(std::filesystem::exists(parent.path() / "copy"));

    // A destination that ends in a space is refused, never trimmed into another folder.
    store->assignCloneSourceURL(pathOf(parent.path()));
    store->assignCloneDestinationPath(pathOf(parent.path() / "copy "));
    store->startRepositorySetup();
    ASSERT_TRUE(pollCloneUntil(fixture, [&] { return setupEnded(*store); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusCloneFailed());
    EXPECT_TRUE(std::filesystem::is_empty(parent.path()));
}

TEST(RepositorySetup, AHandlerMayTakeTheSheetOrTheNewRepository) {
    StoreFixture fixture;
    test::TempDir parent("corvane-init");
    const auto store = fixture.makeStore();
    std::vector<RepositorySetupMode> offered;
    // Returning true takes the sheet over, so the store keeps no request of its own.
    store->externalRepositorySetupHandler = [&](RepositorySetupMode mode) {
        offered.push_back(mode);
        return true;
    };
    store->presentCloneRepository(true);
    store->presentInitializeRepository(true);
    EXPECT_EQ(offered, (std::vector{RepositorySetupMode::clone, RepositorySetupMode::initialize}));
    EXPECT_FALSE(store->repositorySetupRequest());
    // With false the handler is passed over, although it is still set, and the store shows its own
    // sheet.
    store->presentInitializeRepository(false);
    ASSERT_TRUE(store->repositorySetupRequest());

    std::optional<QString> handed;
    // Returning true takes the new repository, so the wait below looks for the handed path instead
    // of repositoryInfo().
    store->externalRepositoryOpenHandler = [&](const RepositoryPath& path,
                                               const std::optional<QUrl>&) {
        handed = path.text();
        return true;
    };
    store->assignInitializeRepositoryPath(pathOf(parent.path() / "new"));
    store->startRepositorySetup();
    ASSERT_TRUE(test::waitFor([&] { return handed.has_value() && setupEnded(*store); }));
    EXPECT_EQ(*handed,
              QString::fromStdString(std::filesystem::canonical(parent.path() / "new").string()));
    EXPECT_FALSE(store->repositorySetupRequest());
}

// git finished the clone before the cancel arrived: the clone is reported and opened, never
// turned into a cancellation that leaves its folder behind.
TEST(RepositorySetup, ALateCancelDoesNotUndoAFinishedClone) {
    StoreFixture fixture;
    Origin origin;
    test::TempDir parent("corvane-clone");
    const auto store = fixture.makeStore();
    client::GitClient& client = store->gitClient();
    // This number ties the calls together: the clone runs under it, and its progress is read with
    // it at the end.
    const std::uint64_t operation = test::await(client.beginClone());
    bindings::CloneOptions options;
    options.sourceUrl = origin.bare();
    options.destinationPath = (parent.path() / "copy").string();
    client::CancellationToken token;
    std::optional<client::OpenRepositoryResult> result;
    bool failed = false;
    bool done = false;
    // The coroutine reaches its captures through this lambda object after it has been suspended,
    // so the lambda and the locals above have to stay alive until done is set.
    auto run = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<client::OpenRepositoryResult> cloning =
                client.cloneRepository(operation, options, token);
            result = co_await std::move(cloning);
        } catch (...) {
            failed = true;
        }
        done = true;
    };
    // Runs up to the first suspension and then returns. The task is not awaited; done tells when
    // it has finished.
    run();
    // No events are served here, so the clone's result waits for the main thread while the
    // core finishes.
    ASSERT_TRUE(
        test::eventually([&] { return std::filesystem::exists(parent.path() / "copy"); }, 1ms));
    ASSERT_TRUE(test::eventually([] { return bindings::activeGitWriteCount() == 0; }, 1ms));
    // Shows that the result has not been delivered yet, so the cancel falls between the end of
    // git's work and its arrival here.
    ASSERT_FALSE(done);
    token.cancel();
    ASSERT_TRUE(test::waitFor([&] { return done; }));
    EXPECT_FALSE(failed);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->info.rootPath, std::filesystem::canonical(parent.path() / "copy").string());
    // Progress can still be read after the operation has ended, and it must agree with the result:
    // succeeded, not cancelled.
    const std::optional<bindings::CloneProgress> progress =
        test::await(client.cloneProgress(operation));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->status, bindings::SyncOperationStatus::succeeded);
}

}  // namespace
}  // namespace corvane::store
