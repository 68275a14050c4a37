/*
 * Drives the tab workspace without a window and checks which tabs get a store, which store counts
 * as visible, and what reaches the snapshot document. The Workspace fixture owns a temporary
 * folder for that document and counts the calls of its store factory, while the window registry
 * and the document writer are shared between the workspaces. Stores open asynchronously, so a test
 * starts a workspace, waits until opened() holds for a store, and only then asserts on what
 * follows from it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "store/document_writer.h"
#include "store/repository_path.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window_persistence.h"
#include "windows/repository_window_registry.h"

namespace corvane::windows {
namespace {

using store::RepositoryStore;
using test::TempRepo;

using test::qpath;

// Null counts as not opened, so a wait can poll a tab that has no store yet.
bool opened(const RepositoryStore* store) {
    return store && store->repositoryInfo() && !store->isOpening();
}

// A workspace without a window, over its own snapshot document, counting the stores it makes.
struct Workspace {
    // Members are destroyed only after the destructor's body, so the folder still exists during
    // the flush there.
    test::TempDir folder{"corvane-workspace"};
    int storesMade = 0;
    std::unique_ptr<RepositoryTabWorkspace> workspace;

    explicit Workspace(bool persists = true) { make(persists); }
    // The snapshot's last writes land before the folder goes.
    ~Workspace() {
        // The workspace goes first, so that whatever it still queues is covered by the flush.
        workspace.reset();
        store::DocumentWriter::shared().flush();
    }
    void make(bool persists = true) {
        // The factory captures this fixture, which therefore has to stay at its address as long as
        // the workspace lives.
        workspace = std::make_unique<RepositoryTabWorkspace>(
            RepositoryWindowRegistry::shared(),
            [this] {
                ++storesMade;
                return new RepositoryStore({});
            },
            persists ? std::optional(persistence()) : std::nullopt);
    }
    // Builds a new object over the same folder on each call. Tests use it to seed a document
    // before start() and to read back what was saved.
    RepositoryWindowPersistence persistence() const {
        return RepositoryWindowPersistence(qpath(folder.path()));
    }
    RepositoryTabWorkspace* operator->() const { return workspace.get(); }
};

TEST(TabWorkspace, ARestoredWindowOpensOnlyItsActiveTabUntilAnotherIsSelected) {
    std::vector<std::unique_ptr<TempRepo>> repos;
    RepositoryWindowSnapshot snapshot{QUuid::createUuid(), {}, std::nullopt};
    for (int index = 0; index < 3; ++index) {
        repos.push_back(std::make_unique<TempRepo>());
        repos.back()->commit_file("f.txt", "x\n", "base");
        snapshot.tabs.append({QUuid::createUuid(),
                              store::RepositoryPath::resolve(qpath(repos.back()->path())).text()});
    }
    // The middle tab is the active one, so a neighbour on each side shows that it is left without
    // a store.
    snapshot.activeID = snapshot.tabs[1].id;
    Workspace workspace;
    workspace.persistence().save(snapshot, false);
    // Creating the workspace may already have made stores, so the later counts are relative to
    // this one: one more after start(), two more after the first selection.
    const int launcher = workspace.storesMade;

    workspace->start(RepositoryWindowID::restoring(snapshot.id));
    ASSERT_EQ(workspace->tabs().size(), 3);
    EXPECT_EQ(workspace.storesMade, launcher + 1);
    EXPECT_EQ(workspace->tabs()[0]->store(), nullptr);
    EXPECT_EQ(workspace->tabs()[2]->store(), nullptr);
    RepositoryStore* active = workspace->tabs()[1]->store();
    ASSERT_TRUE(test::waitFor([&] { return opened(active); }));
    EXPECT_FALSE(workspace->launcherStore().isTabVisible());
    // A tab that never had a store shows its folder's name all the same.
    EXPECT_EQ(workspace->tabs()[0]->title(), QDir(snapshot.tabs[0].path).dirName());

    workspace->selectTab(snapshot.tabs[0].id);
    EXPECT_EQ(workspace.storesMade, launcher + 2);
    ASSERT_TRUE(test::waitFor([&] { return opened(workspace->tabs()[0]->store()); }));
    EXPECT_FALSE(active->isTabVisible());
    EXPECT_TRUE(workspace->tabs()[0]->store()->isTabVisible());
    // The selection is saved too, with no explicit call from the test.
    EXPECT_EQ(workspace.persistence().snapshot(snapshot.id)->activeID, snapshot.tabs[0].id);

    // Selecting an open tab again opens nothing again.
    workspace->selectTab(snapshot.tabs[1].id);
    EXPECT_FALSE(active->isOpening());
    EXPECT_EQ(workspace.storesMade, launcher + 2);
}

TEST(TabWorkspace, SnapshotsAreWrittenOnlyOnceStartedAndOnlyWhenPersisting) {
    Workspace workspace;
    // Even an explicit save must write nothing before start(). The flush rules out a write that is
    // merely still queued.
    workspace->persistSnapshot(true);
    store::DocumentWriter::shared().flush();
    EXPECT_FALSE(QFile::exists(workspace.persistence().filePath()));
    workspace->start(RepositoryWindowID::welcome());
    const std::optional<RepositoryWindowSnapshot> saved =
        workspace.persistence().snapshot(workspace->restorationID());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->tabs.isEmpty());
    EXPECT_TRUE(workspace->launcherStore().isTabVisible());

    // This fixture has a folder of its own, so the welcome window's document above can't be
    // mistaken for its output.
    Workspace transient(false);
    TempRepo repo;
    repo.commit_file("f.txt", "x\n", "base");
    transient->start(
        RepositoryWindowID::forRepository(store::RepositoryPath::resolve(qpath(repo.path()))));
    ASSERT_TRUE(test::waitFor([&] { return opened(transient->activeSession()->store()); }));
    transient->persistSnapshot(true);
    store::DocumentWriter::shared().flush();
    EXPECT_FALSE(QFile::exists(transient.persistence().filePath()));

    transient->shutdown();
    // Shutting down twice is allowed, and openRepository() refuses with false afterwards.
    transient->shutdown();
    EXPECT_TRUE(transient->isShutdown());
    EXPECT_FALSE(transient->openRepository(store::RepositoryPath::resolve(qpath(repo.path()))));
}

TEST(TabWorkspace, ATabOpenedInsideARepositoryShownByAnotherTabGivesWayToIt) {
    TempRepo repo;
    repo.commit_file("dir/f.txt", "x\n", "base");
    Workspace workspace;
    workspace->start(
        RepositoryWindowID::forRepository(store::RepositoryPath::resolve(qpath(repo.path()))));
    RepositoryTabSession* first = workspace->activeSession();
    ASSERT_TRUE(test::waitFor([&] { return opened(first->store()); }));

    // The subfolder is another path until its store reports the repository's root.
    EXPECT_TRUE(
        workspace->openRepository(store::RepositoryPath::resolve(qpath(repo.path() / "dir"))));
    // Nothing closes the second tab from here: it goes once its store has resolved to the root
    // that the first tab shows.
    ASSERT_TRUE(test::waitFor([&] { return workspace->tabs().size() == 1; }));
    EXPECT_EQ(workspace->activeSession(), first);
    EXPECT_EQ(workspace->tabs().front()->title(), QDir(qpath(repo.path())).dirName());

    // Closing the only tab leaves the launcher store in front.
    EXPECT_TRUE(workspace->closeTab(first->id()));
    EXPECT_FALSE(workspace->activeID());
    EXPECT_TRUE(workspace->launcherStore().isTabVisible());
    EXPECT_EQ(&workspace->currentStore(), &workspace->launcherStore());
    // An id that belongs to no tab is refused.
    EXPECT_FALSE(workspace->closeTab(QUuid::createUuid()));
}

// The saves of one turn are written when it ends, and a save asked for at once writes the waiting
// ones first: the document keeps the windows in the order in which they were brought forward.
TEST(TabWorkspace, SavesLeftToTheTurnKeepTheOrderInWhichWindowsCameForward) {
    std::vector<std::unique_ptr<TempRepo>> repos;
    for (int index = 0; index < 3; ++index) {
        repos.push_back(std::make_unique<TempRepo>());
        repos.back()->commit_file("f.txt", "x\n", "base");
    }
    Workspace first;
    // Shares the document of the first workspace, as two windows of one application do.
    auto second = std::make_unique<RepositoryTabWorkspace>(
        RepositoryWindowRegistry::shared(), [] { return new RepositoryStore({}); },
        first.persistence());
    first->start(RepositoryWindowID::welcome());
    second->start(RepositoryWindowID::welcome());
    const QUuid a = first->restorationID();
    const QUuid b = second->restorationID();
    // Lists the ids in document order, front window first. A document that can't be loaded gives
    // an empty list, so the comparison fails cleanly.
    const auto order = [&] {
        std::vector<QUuid> ids;
        for (const RepositoryWindowSnapshot& window :
             first.persistence().load().value_or(QList<RepositoryWindowSnapshot>())) {
            ids.push_back(window.id);
        }
        return ids;
    };
    // Answers -1 for a window that isn't in the document, which keeps it apart from one saved with
    // 0 tabs.
    const auto savedTabs = [&](const QUuid& id) {
        const std::optional<RepositoryWindowSnapshot> saved = first.persistence().snapshot(id);
        return saved ? saved->tabs.size() : qsizetype(-1);
    };
    // The window started last is in front: a, then b, gives {b, a}.
    ASSERT_EQ(order(), (std::vector{b, a}));

    // Both come forward in one turn, the first window, then the second; the first is then saved
    // at once, and the second stays in front.
    first->openRepository(store::RepositoryPath::resolve(qpath(repos[0]->path())));
    second->openRepository(store::RepositoryPath::resolve(qpath(repos[1]->path())));
    // The waiting saves of a and b are written first, which leaves b in front. The direct save of
    // a then keeps its place.
    first->persistSnapshot(false);
    EXPECT_EQ(order(), (std::vector{b, a}));
    EXPECT_EQ(savedTabs(a), 1);
    EXPECT_EQ(savedTabs(b), 1);

    // A save left to the end of the turn comes by itself.
    first->openRepository(store::RepositoryPath::resolve(qpath(repos[2]->path())));
    // Waiting lets the event loop end the turn, and a's second tab moves it to the front.
    ASSERT_TRUE(test::waitFor([&] { return savedTabs(a) == 2; }));
    EXPECT_EQ(order(), (std::vector{a, b}));
    // Has to go before the first fixture, whose folder holds the document of both.
    second.reset();
}

TEST(TabWorkspace, ATabWithoutAPathIsTitledOpenRepository) {
    const RepositoryTabSession tab(QUuid::createUuid(), std::nullopt);
    EXPECT_EQ(tab.title(), text::LocalizedText::actionOpenRepository());
    EXPECT_EQ(tab.title(), QStringLiteral("Open Repository"));
    // The path needn't exist, because the title is its last component: /a/b/name gives "name".
    const RepositoryTabSession named(QUuid::createUuid(),
                                     store::RepositoryPath::resolve(QStringLiteral("/a/b/name")));
    EXPECT_EQ(named.title(), QStringLiteral("name"));
}

}  // namespace
}  // namespace corvane::windows
