/*
 * Drives a RepositoryStore through listing, creating, checking out, pushing and deleting tags in
 * real temporary git repositories, then compares the store's state with what git itself reports.
 * Store operations finish asynchronously, so a test starts one, serves the main thread until the
 * store has settled, and then looks at the result. Pushes and deletions also wait on the fixture's
 * clock, which stands still unless pollTagsUntil moves it. The remote is a bare repository on
 * disk, or the same kind of repository behind an HTTP server that asks for credentials. Tags
 * changed with git directly have to be loaded again before the store is asked about them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_support/status_texts.h"
#include "store/store_testing.h"
#include "support/http_git_server.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::settled;
using testing::StoreFixture;
using text::LocalizedText;
using namespace std::chrono_literals;

// Names the program git runs to ask for a user name or password. The HTTP test needs it so that
// git's questions arrive in the store as askPassPromptRequest; the tests with a remote on disk do
// without it.
client::GitClient::Options tagHelperOptions() {
    client::GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    return options;
}

// The tags as git lists them: name, the tag's object type and the commit it points at.
std::vector<std::string> gitTags(const test::TempRepo& repo) {
    // %(*objectname) is empty unless the ref is a tag object, so a lightweight tag gives "name
    // commit <commit>" and an annotated one "name tag <commit><tag object>", the two ids joined
    // without a space.
    const std::string listed = repo.git(
        {"for-each-ref", "--format=%(refname:short) %(objecttype) %(*objectname)%(objectname)",
         "refs/tags"});
    std::vector<std::string> rows;
    std::string row;
    // A row is stored when its newline is met; for-each-ref ends each line with one, so no row is
    // left over after the loop.
    for (const char c : listed) {
        if (c == '\n') {
            rows.push_back(row);
            row.clear();
        } else {
            row += c;
        }
    }
    return rows;
}

// Builds the same row text as gitTags from the store's own list, so the two can be compared as
// strings. A lightweight tag is written as "commit" whatever it points at, so the rows agree only
// while the lightweight tags point at commits.
std::vector<std::string> storeTags(const RepositoryStore& store) {
    std::vector<std::string> rows;
    for (const bindings::TagInfo& tag : store.tags()) {
        rows.push_back(
            tag.displayName + " " + (tag.kind == bindings::TagKind::annotated ? "tag" : "commit") +
            " " + (tag.kind == bindings::TagKind::annotated ? tag.targetOid + tag.oid : tag.oid));
    }
    return rows;
}

// Works on its own copy. Sorting both sides keeps the order of the tags out of the comparison.
std::vector<std::string> sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Returns a copy, so a test can keep the tag while the store reloads its list. Callers that
// dereference the result at once rely on the tag being listed.
std::optional<bindings::TagInfo> tagNamed(const RepositoryStore& store, const std::string& name) {
    for (const bindings::TagInfo& tag : store.tags()) {
        if (tag.displayName == name) {
            return tag;
        }
    }
    return std::nullopt;
}

// Brings tags that a test made, moved or removed with git directly into store.tags(). The result
// says whether the load ended while waitFor was waiting.
bool loadTags(RepositoryStore& store) {
    store.loadTags();
    return test::waitFor([&] { return !store.isLoadingTags(); });
}

// Serves the main thread, moving the store's clock on by the polling interval whenever a
// progress poller sleeps, until `done`.
bool pollTagsUntil(StoreFixture& fixture, const std::function<bool()>& done) {
    return test::waitFor([&] {
        // The condition is tested before the clock moves, so time stands still as soon as the
        // awaited state is reached, for example while a prompt is open.
        if (done()) {
            return true;
        }
        // A sleeping poller waits for this clock and not for real time; without the step it would
        // sleep on and the operation would not be seen to end.
        if (!fixture.clock->pendingSleeps().empty()) {
            fixture.clock->advance(100ms);
        }
        return false;
    });
}

// A bare remote and a clone of it that the store opens.
struct LocalTagRemote {
    // Initialised before the constructor body runs, which pushes to it. The clone is a pointer
    // because it can be made only after that push has given the remote a commit.
    test::TempRepo origin{test::TempRepo::Options{.bare = true}};
    std::unique_ptr<test::TempRepo> local;

    LocalTagRemote() {
        // Lives only as long as the constructor. The clone is taken from the bare repository, so
        // its origin does not depend on this one.
        test::TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        seed.git({"push", "--quiet", origin.path().string(), "main"});
        local = std::make_unique<test::TempRepo>(test::TempRepo::clone(origin.path().string()));
    }
    // With --verify --quiet a missing ref is a silent non-zero exit, so absence is read from the
    // exit code and is not treated as a failure of the command.
    bool remoteHasTag(const std::string& name) const {
        return origin.git_result({"rev-parse", "--verify", "--quiet", "refs/tags/" + name})
                   .exit_code == 0;
    }
};

TEST(Tags, ListCreateAndSelect) {
    test::TempRepo repo;
    const std::string first = repo.commit_file("a.txt", "1\n", "first");
    const std::string second = repo.commit_file("a.txt", "2\n", "second");
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    // Opening loads the tags too, and that load may outlast the opening. An empty list would prove
    // nothing while it still runs.
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingTags(); }));
    EXPECT_TRUE(store->tags().empty());
    EXPECT_FALSE(store->selectedTagName());

    // A lightweight tag at HEAD; the message typed while it was annotated is not sent.
    store->presentTagCreation(std::nullopt);
    ASSERT_TRUE(store->tagCreateRequest());
    EXPECT_EQ(store->tagKind(), bindings::TagKind::annotated);
    // The spaces around the name are dropped: the tag is looked up below as "v-light".
    store->assignTagName(QStringLiteral("  v-light  "));
    // A message of blanks counts as empty, which bars an annotated tag. Switching the kind to
    // lightweight lifts the requirement without touching the text.
    store->assignTagMessage(QStringLiteral("   "));
    EXPECT_FALSE(store->canCreateTag());
    store->assignTagKind(bindings::TagKind::lightweight);
    EXPECT_TRUE(store->canCreateTag());
    store->createTag();
    // The request is gone as soon as createTag returns, before git's result has been waited for.
    EXPECT_FALSE(store->tagCreateRequest());
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusCreatedTag(QStringLiteral("v-light")));
    EXPECT_EQ(repo.git({"cat-file", "-t", "v-light"}), "commit\n");
    EXPECT_EQ(repo.rev_parse("v-light"), second);
    EXPECT_EQ(store->selectedTagName(), QStringLiteral("v-light"));

    // An annotated tag at an older commit, with its trimmed message.
    store->presentTagCreation(QString::fromStdString(first));
    // The kind is not assigned here: the sheet starts as annotated again although the last tag was
    // lightweight, which is why the missing message blocks creation.
    store->assignTagName(QStringLiteral("v-old"));
    EXPECT_FALSE(store->canCreateTag());
    store->assignTagMessage(QStringLiteral("  the first release \n"));
    ASSERT_TRUE(store->canCreateTag());
    store->createTag();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(repo.git({"cat-file", "-t", "v-old"}), "tag\n");
    // ^{commit} follows the tag object to its commit; a plain rev-parse would give the id of the
    // tag object.
    EXPECT_EQ(repo.rev_parse("v-old^{commit}"), first);
    // The first newline ends the stored message, the second is the one git adds after each listed
    // tag. The blanks around the typed text are gone.
    EXPECT_EQ(repo.git({"tag", "-l", "--format=%(contents)", "v-old"}), "the first release\n\n");
    EXPECT_EQ(store->selectedTagName(), QStringLiteral("v-old"));
    EXPECT_EQ(sorted(storeTags(*store)), sorted(gitTags(repo)));
    const std::optional<bindings::TagInfo> old = tagNamed(*store, "v-old");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->targetType, "commit");
    EXPECT_EQ(old->message.find("the first release"), 0u);

    // A tag git refuses leaves the list as it was and says why.
    store->presentTagCreation(std::nullopt);
    store->assignTagKind(bindings::TagKind::lightweight);
    // The name is taken by the annotated tag made above, and git does not replace an existing tag
    // unless forced.
    store->assignTagName(QStringLiteral("v-old"));
    // Set up before the operation starts. Its status is compared instead of statusMessage because
    // a later tag load may select a tag and replace that message, as happens further down.
    test::MutationEndStatus ended(*store);
    store->createTag();
    ASSERT_TRUE(test::waitFor([&] { return settled(*store) && !store->isLoadingTags(); }));
    EXPECT_EQ(ended.status, LocalizedText::statusGitOperationFailed());
    EXPECT_TRUE(store->presentedError());
    store->dismissPresentedError();
    // Still a tag object, so the lightweight tag did not overwrite it.
    EXPECT_EQ(repo.git({"cat-file", "-t", "v-old"}), "tag\n");

    // The selected tag deleted outside: the next load selects the first tag; a tag of a tree
    // stays on the tags page when picked.
    repo.git({"tag", "-d", "v-old"});
    repo.git({"tag", "v-tree", "HEAD^{tree}"});
    store->assignWorkspaceSection(WorkspaceSection::tags);
    ASSERT_TRUE(loadTags(*store));
    // v-light and v-tree are left. Only the count is compared, since storeTags would write
    // "commit" for the tag of a tree where git says "tree".
    EXPECT_EQ(sorted(storeTags(*store)).size(), 2u);
    EXPECT_EQ(store->selectedTagName(), QString::fromStdString(store->tags().front().displayName));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusTagSelected(*store->selectedTagName()));
    const std::optional<bindings::TagInfo> tree = tagNamed(*store, "v-tree");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->targetType, "tree");
    store->showTagInHistory(*tree);
    // A tree is no commit that the history could show, so the tag is selected but the section
    // stays. The tag of a commit, picked next, sets the history filter to its full ref name.
    EXPECT_EQ(store->workspaceSection(), WorkspaceSection::tags);
    EXPECT_EQ(store->selectedTagName(), QStringLiteral("v-tree"));
    store->showTagInHistory(*tagNamed(*store, "v-light"));
    EXPECT_EQ(store->selectedTagName(), QStringLiteral("v-light"));
    EXPECT_EQ(store->historyRefFilter(), QStringLiteral("refs/tags/v-light"));

    // Two loads overlap: the later one is applied.
    repo.git({"tag", "v-late"});
    // No events are served between the two calls, so the second starts before the first can have
    // been applied. The loading flag must still fall, and the list must hold the new tag.
    store->loadTags();
    store->loadTags();
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingTags(); }));
    EXPECT_TRUE(tagNamed(*store, "v-late"));
}

TEST(Tags, CheckoutRunsAtOnceOnACleanTreeAndAsksOtherwise) {
    test::TempRepo repo;
    const std::string tagged = repo.commit_file("a.txt", "tagged\n", "tagged");
    repo.git({"tag", "-a", "-m", "release", "v1"});
    repo.commit_file("a.txt", "later\n", "later");
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_TRUE(loadTags(*store));
    const std::optional<bindings::TagInfo> tag = tagNamed(*store, "v1");
    ASSERT_TRUE(tag);

    store->requestTagCheckout(*tag);
    // The tree is clean, so the checkout has already been started without a confirmation.
    EXPECT_FALSE(store->tagCheckoutConfirmation());
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusCheckedOutTag(QStringLiteral("v1")));
    EXPECT_EQ(repo.head(), tagged);
    // symbolic-ref -q exits with 1 when HEAD is detached, as it is after checking out a tag.
    EXPECT_EQ(repo.git_result({"symbolic-ref", "-q", "HEAD"}).exit_code, 1);

    // With changes the user is asked; a plain checkout keeps changes git can carry over, the
    // forced one discards tracked changes and keeps untracked files.
    repo.checkout("main");
    // a.txt is "later" on main and "tagged" in v1, so git cannot carry this edit over and refuses
    // the plain checkout. An edit to a file that is the same in both would have been kept.
    repo.write("a.txt", "edited\n");
    repo.write("new.txt", "untracked\n");
    // The files were changed behind the store's back; the refresh lets it see them before it
    // decides whether to ask.
    store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    store->requestTagCheckout(*tag);
    ASSERT_TRUE(store->tagCheckoutConfirmation());
    EXPECT_EQ(store->tagCheckoutConfirmation()->tag, *tag);
    test::MutationEndStatus ended(*store);
    // False is the plain checkout, true further down the forced one. The request is taken away at
    // once, so after a failure the checkout has to be requested again.
    store->confirmTagCheckout(false);
    EXPECT_FALSE(store->tagCheckoutConfirmation());
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(ended.status, LocalizedText::statusGitOperationFailed());
    EXPECT_EQ(repo.git({"branch", "--show-current"}), "main\n");
    EXPECT_EQ(repo.read("a.txt"), "edited\n");
    store->dismissPresentedError();

    store->requestTagCheckout(*tag);
    ASSERT_TRUE(store->tagCheckoutConfirmation());
    store->confirmTagCheckout(true);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_EQ(repo.head(), tagged);
    EXPECT_EQ(repo.read("a.txt"), "tagged\n");
    EXPECT_EQ(repo.read("new.txt"), "untracked\n");
}

TEST(Tags, PushWithProgressToALocalRemote) {
    LocalTagRemote remote;
    test::TempRepo& local = *remote.local;
    local.git({"tag", "-a", "-m", "one", "v1"});
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, local.path()));
    ASSERT_TRUE(loadTags(*store));
    const std::optional<bindings::TagInfo> tag = tagNamed(*store, "v1");
    ASSERT_TRUE(tag);

    store->presentTagPush(*tag);
    ASSERT_TRUE(store->tagRemoteRequest());
    // The remotes are still being loaded, so there is no target to push to yet.
    EXPECT_FALSE(store->canPushTag());
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingTagRemotes(); }));
    EXPECT_EQ(store->tagSelectedRemote(), QStringLiteral("origin"));
    ASSERT_EQ(store->tagRemotes().size(), 1u);
    // Only one of the two sheets at a time.
    store->presentTagDeleteConfirmation(*tag);
    EXPECT_FALSE(store->tagDeleteConfirmation());

    // Filled from the change signal, because a status that lasts briefly could be missed by
    // looking at the store between waits.
    std::set<bindings::SyncOperationStatus> seen;
    const QMetaObject::Connection watching =
        QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
            if (property == StoreProperty::tagRemoteProgress && store->tagRemoteProgress()) {
                seen.insert(store->tagRemoteProgress()->status);
            }
        });
    ASSERT_TRUE(store->canPushTag());
    test::MutationEndStatus ended(*store);
    store->confirmTagPush();
    EXPECT_EQ(store->statusMessage(),
              LocalizedText::statusPushingTag(QStringLiteral("v1"), QStringLiteral("origin")));
    ASSERT_TRUE(pollTagsUntil(fixture, [&] { return settled(*store); }));
    // seen is destroyed before the store, so the connection ends while the set still exists. The
    // second push below is not recorded.
    QObject::disconnect(watching);
    EXPECT_EQ(ended.status,
              LocalizedText::statusPushedTag(QStringLiteral("v1"), QStringLiteral("origin")));
    EXPECT_TRUE(remote.remoteHasTag("v1"));
    // Compares the ids of the tag objects and not of their commits, so the annotation has arrived
    // as well.
    EXPECT_EQ(remote.origin.rev_parse("refs/tags/v1"), local.rev_parse("refs/tags/v1"));
    ASSERT_TRUE(store->tagRemoteProgress());
    EXPECT_EQ(store->tagRemoteProgress()->status, bindings::SyncOperationStatus::succeeded);
    EXPECT_TRUE(seen.contains(bindings::SyncOperationStatus::succeeded));
    EXPECT_FALSE(store->tagRemoteError());
    // The sheet stays with the final progress until the user closes it.
    EXPECT_TRUE(store->tagRemoteRequest());
    store->dismissTagPush();
    EXPECT_FALSE(store->tagRemoteRequest());
    EXPECT_FALSE(store->tagRemoteProgress());

    // A push the remote refuses shows git's reason in the sheet.
    remote.origin.git({"tag", "-f", "v1", "main"});
    // Both sides now have a different v1: a lightweight tag on the remote, a new tag object here.
    // Git rejects a push that would replace an existing remote tag without force.
    local.git({"tag", "-f", "-a", "-m", "moved", "v1"});
    // Without this load the store would still hold the tag object from the first push.
    ASSERT_TRUE(loadTags(*store));
    store->presentTagPush(*tagNamed(*store, "v1"));
    ASSERT_TRUE(test::waitFor([&] { return store->canPushTag(); }));
    store->confirmTagPush();
    ASSERT_TRUE(pollTagsUntil(fixture, [&] { return settled(*store); }));
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusGitOperationFailed());
    EXPECT_TRUE(store->tagRemoteError());
    EXPECT_NE(remote.origin.rev_parse("refs/tags/v1"), local.rev_parse("refs/tags/v1"));
}

TEST(Tags, DeleteLocallyAndOnTheRemoteRetriesOnlyTheFailedPart) {
    LocalTagRemote remote;
    test::TempRepo& local = *remote.local;
    local.git({"tag", "v1"});
    local.git({"tag", "v2"});
    local.git({"push", "--quiet", "origin", "v1", "v2"});
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, local.path()));
    ASSERT_TRUE(loadTags(*store));

    // Local only: no remote operation, and the remote keeps its tag.
    store->presentTagDeleteConfirmation(*tagNamed(*store, "v2"));
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingTagRemotes(); }));
    ASSERT_TRUE(store->canConfirmTagDelete());
    test::MutationEndStatus endedLocal(*store);
    store->confirmTagDelete();
    ASSERT_TRUE(pollTagsUntil(fixture, [&] { return settled(*store); }));
    EXPECT_EQ(endedLocal.status, LocalizedText::statusDeletedTag(QStringLiteral("v2")));
    EXPECT_FALSE(store->tagDeleteConfirmation());
    // Progress belongs to the remote part, which was not asked for here.
    EXPECT_FALSE(store->tagDeleteProgress());
    EXPECT_FALSE(tagNamed(*store, "v2"));
    EXPECT_TRUE(remote.remoteHasTag("v2"));
    EXPECT_NE(local.git_result({"rev-parse", "--verify", "--quiet", "refs/tags/v2"}).exit_code, 0);

    // With the remote: the remote tag goes, the local deletion fails on a held lock and keeps
    // the sheet; the retry deletes only locally.
    store->assignSelectedTagName(QStringLiteral("v1"));
    // Selection and history filter both point at v1, so that the end of the test can check that
    // deleting the tag clears them.
    store->assignHistoryRefFilter(QStringLiteral("refs/tags/v1"));
    store->presentTagDeleteConfirmation(*tagNamed(*store, "v1"));
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingTagRemotes(); }));
    store->assignTagDeleteRemote(true);
    ASSERT_TRUE(store->canConfirmTagDelete());
    // Git locks a loose ref by creating this file and fails if it exists. That stops the local
    // deletion while the remote one, in another repository, goes through.
    const std::filesystem::path lock = local.path() / ".git" / "refs" / "tags" / "v1.lock";
    std::ofstream(lock) << "held\n";
    store->confirmTagDelete();
    ASSERT_TRUE(pollTagsUntil(fixture, [&] { return settled(*store); }));
    EXPECT_FALSE(remote.remoteHasTag("v1"));
    EXPECT_EQ(local.git_result({"rev-parse", "--verify", "--quiet", "refs/tags/v1"}).exit_code, 0);
    // This is what the store remembers between the attempts: the remote part is done, the whole
    // deletion is not.
    EXPECT_TRUE(store->tagDeleteRemoteSucceeded());
    EXPECT_FALSE(store->tagDeleteCompleted());
    ASSERT_TRUE(store->tagDeleteError());
    EXPECT_TRUE(store->tagDeleteConfirmation());
    EXPECT_EQ(store->statusMessage(), LocalizedText::statusGitOperationFailed());

    std::filesystem::remove(lock);
    ASSERT_TRUE(store->canConfirmTagDelete());
    // A new recorder for the second attempt, set up before it starts.
    test::MutationEndStatus endedRetry(*store);
    store->confirmTagDelete();
    ASSERT_TRUE(pollTagsUntil(fixture, [&] { return settled(*store); }));
    // The message names the remote too, although the retry had only the local tag left to delete.
    EXPECT_EQ(endedRetry.status, LocalizedText::statusDeletedTagAndRemote(
                                     QStringLiteral("v1"), QStringLiteral("origin")));
    EXPECT_NE(local.git_result({"rev-parse", "--verify", "--quiet", "refs/tags/v1"}).exit_code, 0);
    EXPECT_FALSE(store->tagDeleteConfirmation());
    EXPECT_FALSE(store->tagDeleteError());
    EXPECT_TRUE(store->tags().empty());
    EXPECT_FALSE(store->selectedTagName());
    EXPECT_TRUE(store->historyRefFilter().isEmpty());
}

// Shared by the server and by the answers to the prompts, so the two cannot drift apart.
constexpr const char* tagPushUser = "alice";
constexpr const char* tagPushPassword = "s3cret";

// A bare repository behind the loopback HTTP server with Basic authentication, and a clone of it
// whose origin is the server's URL.
struct HttpTagRemote {
    // Declared first and so destroyed last: the folder outlives the server that serves it and the
    // clone made from it.
    test::TempDir root{"corvane-http-root"};
    std::unique_ptr<test::HttpGitServer> server;
    std::unique_ptr<test::TempRepo> local;

    HttpTagRemote() {
        test::TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(), bare()});
        server = std::make_unique<test::HttpGitServer>(root.path(), tagPushUser, tagPushPassword);
        // Cloned from the path on disk, which needs no credentials. Only then is origin pointed at
        // the server, so the first prompt comes from the operation under test.
        local = std::make_unique<test::TempRepo>(test::TempRepo::clone(bare()));
        local->git({"remote", "set-url", "origin", server->url() + "/repo.git"});
    }
    // The last part of the path has to match the "/repo.git" appended to the server's URL.
    std::string bare() const { return (root / "repo.git").string(); }
};

TEST(Tags, OverHttpThePromptIsAnsweredAndItsCancelStopsPushAndDeletion) {
    HttpTagRemote remote;
    remote.local->git({"tag", "v1"});
    remote.local->git({"tag", "v2"});
    StoreFixture fixture;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore(tagHelperOptions());
    ASSERT_TRUE(openAndSettle(*store, remote.local->path()));
    ASSERT_TRUE(loadTags(*store));

    // Cancelled at the prompt: the push stops, no error is shown and no git is left running.
    store->presentTagPush(*tagNamed(*store, "v1"));
    ASSERT_TRUE(test::waitFor([&] { return store->canPushTag(); }));
    store->confirmTagPush();
    ASSERT_TRUE(pollTagsUntil(fixture, [&] { return store->askPassPromptRequest().has_value(); }));
    EXPECT_EQ(store->askPassPromptRequest()->operation, AskPassOperation::tagRemote);
    // While the push runs the sheet cannot be closed.
    store->dismissTagPush();
    EXPECT_TRUE(store->tagRemoteRequest());
    // The push is already running, but it is held at the prompt, so its end cannot be missed.
    test::MutationEndStatus cancelled(*store);
    store->cancelAskPassPrompt();
    ASSERT_TRUE(pollTagsUntil(fixture, [&] { return settled(*store); }));
    EXPECT_EQ(cancelled.status, LocalizedText::statusTagRemoteCancelled());
    EXPECT_FALSE(store->tagRemoteError());
    // The count may fall a little after the store has settled, so it is waited for.
    EXPECT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
    // Asks the bare repository on disk, which raises no prompt.
    EXPECT_NE(test::git_result(remote.bare(), {"rev-parse", "--verify", "--quiet", "refs/tags/v1"})
                  .exit_code,
              0);
    store->dismissTagPush();

    // Answered: the tag arrives.
    store->presentTagPush(*tagNamed(*store, "v2"));
    ASSERT_TRUE(test::waitFor([&] { return store->canPushTag(); }));
    test::MutationEndStatus pushed(*store);
    store->confirmTagPush();
    const auto finished = [&] { return settled(*store); };
    // Git asks for user name and password in separate prompts, so one round answers one prompt:
    // "alice" first, then the password, and the loop ends once the store has settled.
    while (!finished()) {
        ASSERT_TRUE(pollTagsUntil(fixture, [&] {
            // A prompt that has been answered may still be present while the answer is on its way;
            // leaving it out keeps it from being answered twice.
            return finished() || (store->askPassPromptRequest() && !store->isRespondingToAskPass());
        }));
        // The wait may also have ended because the push finished, in which case there is nothing
        // to answer.
        if (store->askPassPromptRequest() && !store->isRespondingToAskPass()) {
            const bool secret = store->askPassPromptRequest()->request.promptKind ==
                                bindings::AskPassPromptKind::secret;
            store->respondToAskPassPrompt(
                QString::fromLatin1(secret ? tagPushPassword : tagPushUser));
        }
    }
    EXPECT_EQ(pushed.status,
              LocalizedText::statusPushedTag(QStringLiteral("v2"), QStringLiteral("origin")));
    EXPECT_EQ(test::git(remote.bare(), {"rev-parse", "refs/tags/v2"}),
              remote.local->git({"rev-parse", "refs/tags/v2"}));
    store->dismissTagPush();

    // The remote part of a deletion cancelled at its prompt: both tags stay, the sheet stays
    // open without an error.
    store->presentTagDeleteConfirmation(*tagNamed(*store, "v2"));
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingTagRemotes(); }));
    store->assignTagDeleteRemote(true);
    ASSERT_TRUE(store->canConfirmTagDelete());
    store->confirmTagDelete();
    ASSERT_TRUE(pollTagsUntil(fixture, [&] { return store->askPassPromptRequest().has_value(); }));
    EXPECT_EQ(store->askPassPromptRequest()->operation, AskPassOperation::tagRemote);
    // Ignored while the deletion runs, like closing the push sheet above.
    store->dismissTagDeleteConfirmation();
    EXPECT_TRUE(store->tagDeleteConfirmation());
    test::MutationEndStatus deletion(*store);
    store->cancelAskPassPrompt();
    ASSERT_TRUE(pollTagsUntil(fixture, [&] { return settled(*store); }));
    EXPECT_EQ(deletion.status, LocalizedText::statusTagDeleteCancelled());
    EXPECT_FALSE(store->tagDeleteError());
    // Cancelling does not count as a finished remote part, so it is not recorded as done, unlike
    // after the held lock in the test before.
    EXPECT_FALSE(store->tagDeleteRemoteSucceeded());
    EXPECT_TRUE(store->tagDeleteConfirmation());
    EXPECT_TRUE(test::waitFor([] { return bindings::activeGitProcessCount() == 0; }));
    EXPECT_EQ(test::git(remote.bare(), {"rev-parse", "refs/tags/v2"}),
              remote.local->git({"rev-parse", "refs/tags/v2"}));
}

}  // namespace
}  // namespace corvane::store
