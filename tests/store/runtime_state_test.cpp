/*
 * Runs a repository store against real temporary repositories, with small shell scripts in the
 * place of git, to check changes of the git executable and the showing, polling and clearing of
 * the command log. Store work finishes asynchronously, so a test opens a repository, lets it
 * settle, triggers an action, waits for a condition and then compares the state the store reports.
 * The runtime tests cover a switch that succeeds, choices that are refused and a switch that is
 * rolled back. Marker files left by the scripts show what ran, and the polling loop is driven by a
 * clock the test advances by hand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/store_environment.h"
#include "store/store_notifications.h"
#include "store_testing.h"

namespace corvane::store {
namespace {

using testing::openAndSettle;
using testing::pathOf;
using testing::settled;
using testing::StoreFixture;

// A stand-in for git: a script that marks each run and hands it to the real git, or reports an
// old version when asked.
std::filesystem::path standInGit(const test::TempDir& tools, const std::string& name,
                                 const std::string& reportedVersion = {}) {
    // The marker is the script's name plus .ran in the same directory, so git leaves git.ran.
    // Deleting it and looking again later shows whether the script ran in between. The directory
    // is not put on PATH here, so the closing exec of plain git finds the installed one and not
    // this script again.
    const std::filesystem::path script = tools.path() / name;
    const std::filesystem::path marker = tools.path() / (name + ".ran");
    std::string body = "#!/bin/sh\ntouch '" + marker.string() + "'\n";
    if (!reportedVersion.empty()) {
        // The loop looks at all the arguments, because --version need not come first, and exits
        // before the real git is reached. Other commands still go through, so only the version is
        // made up.
        body += "for a in \"$@\"; do if [ \"$a\" = --version ]; then echo 'git version " +
                reportedVersion + "'; exit 0; fi; done\n";
    }
    body += "exec git \"$@\"\n";
    test::write_file(script, body);
    // Starting a script by its path takes the execute bit as well as the interpreter line.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

TEST(RuntimeState, SwitchingToAStandInPublishesItsRuntimeAndReopensTheRepository) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    test::TempDir tools("corvane-runtime");
    const std::filesystem::path script = standInGit(tools, "git");
    // The link makes the chosen path and the file behind it two different strings, which the
    // checks on the detected executable and on the saved setting tell apart.
    const std::filesystem::path link = tools.path() / "git-link";
    std::filesystem::create_symlink(script, link);
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    // A second store with its own fixture plays another window. The test never asks it to change
    // git, so the switch has to reach it from the first store.
    StoreFixture otherWindow;
    const auto other = otherWindow.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    ASSERT_EQ(store->detectedGitRuntimeState().state(), client::GitRuntimeState::Case::ready);
    const QString before = store->gitExecutable();
    QStringList posted;
    // The notifier is shared and outlives this test, while the lambda refers to a local list. The
    // connection is therefore kept, and cut once both stores have followed.
    const QMetaObject::Connection connection =
        QObject::connect(&StoreNotifications::shared(), &StoreNotifications::gitExecutableDidChange,
                         [&](const QString& path) { posted.append(path); });
    std::vector<client::GitRuntimeState::Case> states;
    // Recording the state at each announcement catches the passing checking state, which a look
    // after the switch would miss.
    QObject::connect(store.get(), &RepositoryStore::changed, [&](StoreProperty property) {
        if (property == StoreProperty::detectedGitRuntimeState) {
            states.push_back(store->detectedGitRuntimeState().state());
        }
    });

    store->gitExecutablePanel = [&] { return std::optional(pathOf(link)); };
    // The chooser stays shut while the lists an open starts are still loading.
    ASSERT_TRUE(test::waitFor([&] { return !store->diagnosticsActivity(); }));
    store->chooseGitExecutable();
    // The new path alone does not mark the end, since the repository may still be reopening. All
    // four conditions must hold at once, and the values streamed on a timeout show which one was
    // stuck.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return store->gitExecutable() == pathOf(link) && !store->isChangingGitExecutable() &&
                   settled(*store) && store->repositoryInfo().has_value();
        },
        std::chrono::seconds(20)))
        << store->gitExecutable().toStdString() << " changing " << store->isChangingGitExecutable()
        << " opening " << store->isOpening() << " info " << store->repositoryInfo().has_value()
        << " error " << store->presentedError().value_or(QString()).toStdString();
    // The other tab follows without telling anyone again.
    ASSERT_TRUE(test::waitFor([&] {
        return other->gitExecutable() == pathOf(link) && !other->isChangingGitExecutable();
    }));
    QObject::disconnect(connection);
    EXPECT_EQ(other->detectedGitRuntimeState().state(), client::GitRuntimeState::Case::ready);
    EXPECT_NE(before, store->gitExecutable());
    EXPECT_EQ(states, (std::vector{client::GitRuntimeState::Case::checking,
                                   client::GitRuntimeState::Case::ready}));
    EXPECT_EQ(store->detectedGitRuntimeState().info()->executable,
              std::filesystem::canonical(script).string());
    // The setting keeps the path the user chose, not the file it leads to.
    EXPECT_EQ(fixture.preferences->value(QLatin1String(gitExecutableKey)).toString(), pathOf(link));
    EXPECT_EQ(posted, QStringList{pathOf(link)});
    // Earlier runs have already left the marker, so it is removed first. Finding it again then
    // proves that the refresh itself went through the chosen script.
    std::filesystem::remove(tools.path() / "git.ran");
    store->requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    EXPECT_TRUE(std::filesystem::exists(tools.path() / "git.ran"));

    // Choosing the git in use again changes nothing and tells nobody.
    const std::int64_t generation = store->repositoryGeneration();
    // The store holds the link, but this call passes the script's own path. Both lead to the same
    // canonical file, so sameness has to be judged on the resolved path. An unchanged generation
    // shows that the repository was not reopened.
    const bindings::GitRuntimeInfo same =
        test::await(store->changeGitExecutable(pathOf(script), true));
    EXPECT_EQ(same.executable, std::filesystem::canonical(script).string());
    EXPECT_EQ(store->repositoryGeneration(), generation);
}

TEST(RuntimeState, ARefusedExecutableSaysWhyAndChangesNothing) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    test::TempDir tools("corvane-runtime");
    const std::filesystem::path old = standInGit(tools, "old-git", "2.20.0");
    const std::filesystem::path text = tools.path() / "notes.txt";
    // This file exists but is not given an execute bit here. The variable shares its name with the
    // text namespace used further down; a name before :: is looked up only among namespaces and
    // types, so the two do not clash.
    test::write_file(text, "not a program\n");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    const QString before = store->gitExecutable();
    // A copy is kept because a refusal must leave the whole detected state equal to it, not just
    // the executable path.
    const client::GitRuntimeState state = store->detectedGitRuntimeState();

    store->chooseGitExecutableAt(pathOf(old));
    ASSERT_TRUE(test::waitFor([&] { return store->presentedError().has_value(); }));
    // The message has to name both versions, the one found and the lowest one accepted, so that
    // the user can see why the choice was turned down.
    EXPECT_TRUE(store->presentedError()->contains(QStringLiteral("2.20.0")));
    EXPECT_TRUE(
        store->presentedError()->contains(QString::fromStdString(state.info()->minimumVersion)));
    EXPECT_EQ(store->gitExecutable(), before);
    EXPECT_EQ(store->detectedGitRuntimeState(), state);
    EXPECT_TRUE(store->repositoryInfo().has_value());
    EXPECT_FALSE(fixture.preferences->contains(QLatin1String(gitExecutableKey)));

    // The first error is cleared so that the next read cannot pick it up. No wait follows the
    // second choice: a file that cannot be executed must be refused before the call returns.
    store->dismissPresentedError();
    store->chooseGitExecutableAt(pathOf(text));
    EXPECT_EQ(*store->presentedError(),
              text::LocalizedText::gitRuntimeUnavailableDetail(
                  pathOf(text), text::LocalizedText::gitRuntimeNotExecutable()));
    EXPECT_FALSE(store->canRepairGitIndex());
    EXPECT_FALSE(store->canRestartFsmonitor());
    EXPECT_FALSE(store->isChangingGitExecutable());
}

// A git that passes its check and fails when the client switches to it: the tab goes back to
// the git it had, reopens its repository and says why.
TEST(RuntimeState, ASwitchThatFailsHalfwayRestoresThePreviousGit) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    test::TempDir tools("corvane-runtime");
    const std::filesystem::path script = tools.path() / "fickle-git";
    const std::filesystem::path checked = tools.path() / "checked";
    // The file named checked is the script's memory between runs. The first --version finds it
    // absent, creates it and falls through to the real git, which gives its true version. From the
    // second --version on the answer is 2.1.0, so the check before the switch passes and the one
    // made during it fails. Other commands go to the real git throughout.
    test::write_file(script,
                     "#!/bin/sh\nfor a in \"$@\"; do if [ \"$a\" = --version ]; then\n"
                     "  if [ -e '" +
                         checked.string() +
                         "' ]; then echo 'git version 2.1.0'; exit 0; fi\n"
                         "  touch '" +
                         checked.string() + "'\nfi; done\nexec git \"$@\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    const QString before = store->gitExecutable();
    const client::GitRuntimeState state = store->detectedGitRuntimeState();
    const std::int64_t generation = store->repositoryGeneration();

    store->chooseGitExecutableAt(pathOf(script));
    // The error alone is not the end, because the repository also has to be open again under the
    // previous git.
    ASSERT_TRUE(test::waitFor([&] {
        return store->presentedError().has_value() && settled(*store) &&
               store->repositoryInfo().has_value();
    }));
    EXPECT_TRUE(store->presentedError()->contains(QStringLiteral("2.1.0")));
    // A higher generation shows that the repository really was reopened. An equal one would mean
    // that the choice was turned down before the switch began.
    EXPECT_GT(store->repositoryGeneration(), generation);
    EXPECT_EQ(store->gitExecutable(), before);
    EXPECT_EQ(store->detectedGitRuntimeState(), state);
    EXPECT_FALSE(store->isChangingGitExecutable());
    EXPECT_FALSE(fixture.preferences->contains(QLatin1String(gitExecutableKey)));
    // The client keeps an executable of its own, so the rollback has to restore it along with the
    // store's path. It is compared with the resolved path from the detected state.
    EXPECT_EQ(store->gitClient().gitExecutable(), std::optional(state.info()->executable));
}

TEST(CommandLogHooks, ShowsPollsAndClearsTheSessionLog) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    int windowOpens = 0;
    store->commandLogWindowOpenHandler = [&] { ++windowOpens; };
    // With no repository open, the request must neither mark the log as shown nor call the window
    // handler.
    store->showCommandLog();
    EXPECT_FALSE(store->isCommandLogPresented());
    EXPECT_EQ(windowOpens, 0);

    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    // The lists the open reads run git too; they end before the log is looked at and cleared.
    ASSERT_TRUE(test::waitFor([&] {
        return !store->isLoadingBranches() && !store->isLoadingRemotes() &&
               !store->isLoadingWorktrees() && !store->isLoadingCommitConfiguration();
    }));
    store->showCommandLog();
    EXPECT_EQ(windowOpens, 1);
    // Loading starts inside the call, so the flag is already up when it returns and the wait that
    // follows cannot pass before the read has begun.
    EXPECT_TRUE(store->isLoadingCommandLog());
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCommandLog(); }));
    ASSERT_FALSE(store->commandLogEntries().empty());
    EXPECT_EQ(store->selectedCommandLogID(), store->commandLogEntries().front().id);
    const std::uint64_t newest = store->commandLogEntries().back().id;
    // The first load highlights the front entry. Moving the highlight to the back lets the check
    // after the poll tell a kept highlight from one reset to the front.
    store->assignSelectedCommandLogID(newest);

    // A refresh runs git; the poll picks its entries up and keeps the highlight.
    const std::size_t count = store->commandLogEntries().size();
    store->requestRefresh(false, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    bool polled = false;
    // The coroutine still uses the lambda's captures after it suspends, so the lambda is a named
    // local and not a temporary called in place. A QCoro task starts running when it is called,
    // and dropping the returned task does not stop it; the flag tells when it is done.
    const auto poll = [&]() -> QCoro::Task<> {
        QCoro::Task<> polling = store->pollCommandLog();
        co_await std::move(polling);
        polled = true;
    };
    poll();
    ASSERT_TRUE(test::waitFor([&] { return polled; }));
    EXPECT_GT(store->commandLogEntries().size(), count);
    EXPECT_EQ(store->selectedCommandLogEntry()->id, newest);
    EXPECT_FALSE(store->commandLogError().has_value());

    store->clearCommandLog();
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCommandLog(); }));
    EXPECT_TRUE(store->commandLogEntries().empty());
    EXPECT_FALSE(store->selectedCommandLogID().has_value());
    EXPECT_FALSE(store->commandLogRevision().has_value());
    // Reading the log again after the clear shows that the entries are gone at their source too,
    // and not just from the store's list.
    store->reloadCommandLogIfPresented();
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCommandLog(); }));
    EXPECT_TRUE(store->commandLogEntries().empty());
}

// The view's polling loop picks up git runs that happened elsewhere, one tick at a time, and
// ends at the first tick after the log is hidden.
TEST(CommandLogHooks, ThePollingLoopFollowsTheLogWhileItIsShown) {
    test::TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_TRUE(openAndSettle(*store, repo.path()));
    store->showCommandLog();
    ASSERT_TRUE(test::waitFor([&] { return !store->isLoadingCommandLog(); }));
    bool ended = false;
    // This token is never cancelled, so the loop has to end because the log is hidden.
    client::CancellationToken token;
    const auto monitor = [&]() -> QCoro::Task<> {
        QCoro::Task<> watching = store->monitorCommandLog(token);
        co_await std::move(watching);
        ended = true;
    };
    monitor();
    // A pending sleep means that the loop has reached its wait. An advance made before that would
    // have no sleep to wake.
    ASSERT_TRUE(test::waitFor([&] { return !fixture.clock->pendingSleeps().empty(); }));
    const std::size_t count = store->commandLogEntries().size();
    store->requestRefresh(false, RepositoryRefreshScope::workingTree(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(*store); }));
    // The refresh has run git, but the test's clock has not moved, so the list must keep its
    // length. The growth after 250 milliseconds then comes from the tick.
    EXPECT_EQ(store->commandLogEntries().size(), count);
    fixture.clock->advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(test::waitFor([&] { return store->commandLogEntries().size() > count; }));

    store->assignIsCommandLogPresented(false);
    fixture.clock->advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(test::waitFor([&] { return ended; }));
}

}  // namespace
}  // namespace corvane::store
