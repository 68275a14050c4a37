#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/store_testing.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::pathOf;
using testing::settled;
using testing::StoreFixture;
using text::LocalizedText;

std::optional<bindings::RemoteInfo> remoteNamed(const RepositoryStore& store,
                                                const std::string& name) {
    for (const bindings::RemoteInfo& remote : store.remotes()) {
        if (remote.displayName == name) {
            return remote;
        }
    }
    return std::nullopt;
}

struct RemoteSetup {
    StoreFixture fixture;
    test::TempRepo origin{test::TempRepo::Options{.bare = true}};
    test::TempRepo mirror{test::TempRepo::Options{.bare = true}};
    test::TempRepo repo;
    std::unique_ptr<RepositoryStore> store = fixture.makeStore();

    RemoteSetup() {
        repo.commit_file("a.txt", "a\n", "base");
        origin.git({"fetch", "--quiet", repo.path().string(), "main:main"});
    }
    bool idle() {
        return test::waitFor([&] { return settled(*store) && !store->isLoadingRemotes(); });
    }
    std::string config(const std::string& key) const {
        const test::ProcessResult result = repo.git_result({"config", key});
        return result.exit_code == 0 ? result.out : "<unset>";
    }
};

TEST(Remotes, AddEditAndDeleteThroughTheSheets) {
    RemoteSetup setup;
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    RepositoryStore& store = *setup.store;
    ASSERT_TRUE(setup.idle());
    EXPECT_TRUE(store.remotes().empty());
    EXPECT_FALSE(store.selectedRemoteName());

    // The first remote is proposed as "origin"; blanks around the fields are dropped.
    store.presentAddRemote();
    ASSERT_TRUE(store.remoteEditorRequest());
    EXPECT_FALSE(store.remoteEditorRequest()->editing);
    EXPECT_EQ(store.remoteName(), "origin");
    EXPECT_TRUE(store.remoteUsesFetchURLForPush());
    EXPECT_FALSE(store.canConfirmRemoteEditor());
    store.assignRemoteFetchURL(QStringLiteral(" \t\n "));
    EXPECT_FALSE(store.canConfirmRemoteEditor());
    store.assignRemoteFetchURL(QStringLiteral("  ") + pathOf(setup.origin.path()) + u'\n');
    ASSERT_TRUE(store.canConfirmRemoteEditor());
    store.confirmRemoteEditor();
    EXPECT_FALSE(store.remoteEditorRequest());
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusCreatingRemote(QStringLiteral("origin")));
    ASSERT_TRUE(setup.idle());
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusCreatedRemote(QStringLiteral("origin")));
    EXPECT_EQ(setup.config("remote.origin.url"), setup.origin.path().string() + "\n");
    EXPECT_EQ(setup.config("remote.origin.pushurl"), "<unset>");
    EXPECT_EQ(store.selectedRemoteName(), "origin");
    ASSERT_TRUE(store.selectedRemote());
    EXPECT_EQ(store.selectedRemote()->fetchUrl, setup.origin.path().string());

    // A second remote with a push URL of its own; a push field of blanks is refused.
    store.presentAddRemote();
    EXPECT_EQ(store.remoteName(), "");
    store.assignRemoteName(QStringLiteral("  backup "));
    store.assignRemoteFetchURL(pathOf(setup.mirror.path()));
    store.assignRemoteUsesFetchURLForPush(false);
    store.assignRemotePushURL(QStringLiteral("   "));
    EXPECT_FALSE(store.canConfirmRemoteEditor());
    store.assignRemotePushURL(QStringLiteral(" /srv/push.git "));
    store.confirmRemoteEditor();
    ASSERT_TRUE(setup.idle());
    EXPECT_EQ(setup.config("remote.backup.pushurl"), "/srv/push.git\n");
    EXPECT_EQ(store.selectedRemoteName(), "backup");

    // Editing: the sheet opens with the remote's fields; a rename with one URL for both drops
    // the separate push URL.
    store.presentEditRemote(*remoteNamed(store, "backup"));
    ASSERT_TRUE(store.remoteEditorRequest());
    EXPECT_EQ(store.remoteEditorRequest()->editing, remoteNamed(store, "backup"));
    EXPECT_EQ(store.remoteName(), "backup");
    EXPECT_EQ(store.remotePushURL(), "/srv/push.git");
    EXPECT_FALSE(store.remoteUsesFetchURLForPush());
    store.assignRemoteName(QStringLiteral("mirror"));
    store.assignRemoteUsesFetchURLForPush(true);
    store.confirmRemoteEditor();
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusUpdatingRemote(QStringLiteral("backup")));
    ASSERT_TRUE(setup.idle());
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusUpdatedRemote(QStringLiteral("mirror")));
    EXPECT_EQ(setup.config("remote.backup.url"), "<unset>");
    EXPECT_EQ(setup.config("remote.mirror.url"), setup.mirror.path().string() + "\n");
    EXPECT_EQ(setup.config("remote.mirror.pushurl"), "<unset>");
    EXPECT_EQ(store.selectedRemoteName(), "mirror");

    // A remote whose push URL is its fetch URL opens with the switch on.
    store.presentEditRemote(*remoteNamed(store, "mirror"));
    EXPECT_TRUE(store.remoteUsesFetchURLForPush());
    store.assignRemoteEditorRequest(std::nullopt);

    // The delete answer is refused while a change runs and keeps its question.
    store.presentRemoteDeleteConfirmation(*remoteNamed(store, "mirror"));
    ASSERT_TRUE(store.remoteDeleteConfirmation());
    const std::int64_t held = store.beginMutation(QStringLiteral("held"));
    store.confirmRemoteDeletion();
    EXPECT_TRUE(store.remoteDeleteConfirmation());
    store.presentRemoteDeleteConfirmation(*remoteNamed(store, "origin"));
    EXPECT_EQ(store.remoteDeleteConfirmation()->remote.displayName, "mirror");
    store.finishMutation(held);

    // Deleting the selected remote selects the first one left.
    store.confirmRemoteDeletion();
    EXPECT_FALSE(store.remoteDeleteConfirmation());
    ASSERT_TRUE(setup.idle());
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusDeletedRemote(QStringLiteral("mirror")));
    EXPECT_EQ(setup.repo.git({"remote"}), "origin\n");
    ASSERT_EQ(store.remotes().size(), 1u);
    EXPECT_EQ(store.selectedRemoteName(), "origin");
}

TEST(Remotes, ARemoteChangedBehindTheSheetIsNotOverwritten) {
    RemoteSetup setup;
    setup.repo.git({"remote", "add", "origin", setup.origin.path().string()});
    setup.repo.git({"fetch", "--quiet", "origin"});
    ASSERT_TRUE(openAndSettle(*setup.store, setup.repo.path()));
    RepositoryStore& store = *setup.store;
    ASSERT_TRUE(setup.idle());
    ASSERT_EQ(store.remoteBranches().size(), 1u);

    store.presentEditRemote(*remoteNamed(store, "origin"));
    setup.repo.git({"remote", "set-url", "origin", setup.mirror.path().string()});
    store.assignRemoteName(QStringLiteral("renamed"));
    store.confirmRemoteEditor();
    ASSERT_TRUE(setup.idle());
    EXPECT_TRUE(store.presentedError());
    EXPECT_EQ(setup.repo.git({"remote"}), "origin\n");
    EXPECT_EQ(setup.config("remote.origin.url"), setup.mirror.path().string() + "\n");
    // The lists were read again: the sheet's next edit starts from what git has now.
    ASSERT_TRUE(remoteNamed(store, "origin"));
    EXPECT_EQ(remoteNamed(store, "origin")->fetchUrl, setup.mirror.path().string());

    // The same for a deletion.
    const bindings::RemoteInfo shown = *remoteNamed(store, "origin");
    setup.repo.git({"remote", "set-url", "origin", setup.origin.path().string()});
    store.dismissPresentedError();
    store.presentRemoteDeleteConfirmation(shown);
    store.confirmRemoteDeletion();
    ASSERT_TRUE(setup.idle());
    EXPECT_TRUE(store.presentedError());
    EXPECT_EQ(setup.repo.git({"remote"}), "origin\n");
    EXPECT_EQ(setup.repo.git({"branch", "-r"}), "  origin/main\n");

    // A list load overtaken by a change publishes nothing of its own.
    store.dismissPresentedError();
    store.loadRemotes();
    store.presentAddRemote();
    store.assignRemoteName(QStringLiteral("second"));
    store.assignRemoteFetchURL(pathOf(setup.mirror.path()));
    store.confirmRemoteEditor();
    ASSERT_TRUE(setup.idle());
    EXPECT_TRUE(remoteNamed(store, "second"));
    EXPECT_EQ(store.remotes().size(), 2u);
    EXPECT_EQ(store.selectedRemoteName(), "second");
}

}  // namespace
}  // namespace corvane::store
