/*
 * Drives live repository windows through three flows: setting up a repository in a tab, playing
 * scenes on a window, and starting the application anew. A test starts an action, lets
 * test::waitFor run until the stores or windows reach a state, and then checks stores, tabs, files
 * or processes. window->store() follows the active tab, so a test that works with several tabs
 * keeps references to their stores. The relaunch tests also touch state shared by the whole
 * process, the standard settings and the terminating flag, and put it back before they end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "core/scoped_variable.h"
#include "settings/background_synced_settings.h"
#include "shell/main_window_content.h"
#include "store/repository_path.h"
#include "store/repository_store.h"
#include "support/http_git_server.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/inspection/file_inspection_store.h"
#include "views/kit/tab_sheet_host.h"
#include "windows/application_relaunch.h"
#include "windows/repository_tab_title.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/repository_window_id.h"
#include "windows/repository_window_persistence.h"
#include "windows/screenshot_scenes.h"
#include "windows/window_launch.h"

namespace corvane::windows {
namespace {

using store::RepositoryStore;
using test::TempDir;
using test::TempRepo;
using text::LocalizedText;

// HttpOrigin gives this pair to its server and answerPromptsUntilSetUp() replies with it. Both
// sides have to use the same constants, or the server would refuse the clone.
constexpr const char* user = "alice";
constexpr const char* password = "s3cret";

using test::qpath;

// An open repository alone is not enough: its snapshot has to be there and no opening, change or
// refresh may still be under way. Acting earlier would race with the loading that the window
// starts by itself.
bool setupStoreSettled(const RepositoryStore& store) {
    return store.repositoryInfo().has_value() && store.snapshot() != nullptr &&
           !store.isOpening() && !store.isMutating() && !store.isRefreshInFlight();
}

// Gives one entry per tab in tab order, an empty string for a tab without a repository. Comparing
// the whole vector therefore checks the number and the order of the tabs as well as their paths.
std::vector<QString> setupTabPaths(const RepositoryWindow& window) {
    std::vector<QString> paths;
    for (const RepositoryTabSession* tab : window.workspace().tabs()) {
        paths.push_back(tab->repositoryPath() ? tab->repositoryPath()->text() : QString());
    }
    return paths;
}

// Looks through the top-level widgets of the whole application, as an inspection has a window of
// its own. Hidden ones are left out, so a window that is closed but not yet deleted does not
// count.
std::vector<QWidget*> inspectionWindows() {
    std::vector<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"Corvane.fileInspection" && widget->isVisible()) {
            shown.push_back(widget);
        }
    }
    return shown;
}

// Needed where git has to ask for credentials, as in the clone from HttpOrigin. The tests that
// stay with local repositories pass empty options instead.
client::GitClient::Options helperOptions() {
    client::GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    return options;
}

// A bare repository behind the loopback HTTP server, which asks for a user and a password.
struct HttpOrigin {
    // Declared before the server and so destroyed after it: the folder outlasts the server that
    // reads from it.
    TempDir root{"corvane-origin"};
    std::unique_ptr<test::HttpGitServer> server;

    HttpOrigin() {
        // The seed lives only until the constructor returns. That is enough, since a bare clone
        // made this way has its own objects and does not refer back to the seed.
        TempRepo seed;
        seed.commit_file("served.txt", "served\n", "served");
        test::git(seed.path(), {"clone", "--quiet", "--bare", seed.path().string(),
                                (root.path() / "repo.git").string()});
        // Started last, when there is something to serve. It serves the folder above the
        // repository, which is why url() appends the repository's name.
        server = std::make_unique<test::HttpGitServer>(root.path(), user, password);
    }
    QString url() const { return QString::fromStdString(server->url() + "/repo.git"); }
};

// Answers the store's credential prompts until its repository setup ends.
bool answerPromptsUntilSetUp(RepositoryStore& store) {
    // All three conditions are needed: a request that is gone without a repository to show for it
    // was dismissed, not completed, and a mutation may still run after the request has ended.
    const auto finished = [&] {
        return !store.repositorySetupRequest() && !store.isMutating() && store.repositoryInfo();
    };
    while (!finished()) {
        // Wakes for the end, for an error or for a prompt. A prompt whose answer is still on its
        // way does not count, or it would be answered twice.
        if (!test::waitFor([&] {
                return finished() || store.repositorySetupError() ||
                       (store.askPassPromptRequest() && !store.isRespondingToAskPass());
            })) {
            return false;
        }
        if (store.repositorySetupError()) {
            ADD_FAILURE() << store.repositorySetupError()->toStdString();
            return false;
        }
        // With the error and the end both ruled out, the wait can only have ended on a prompt.
        // That is what allows the request to be dereferenced below.
        if (finished()) {
            break;
        }
        // Git asks for the user and for the password in separate prompts, and the loop takes one
        // per round: a secret prompt gets the password, any other kind the user.
        const bool secret =
            store.askPassPromptRequest()->request.promptKind == bindings::AskPassPromptKind::secret;
        store.respondToAskPassPrompt(QString::fromLatin1(secret ? password : user));
        if (!test::waitFor([&] { return !store.isRespondingToAskPass(); })) {
            return false;
        }
    }
    return true;
}

TEST(RepositorySetupTabs, ACloneAndAnInitializeEachOpenInATabOfTheirOwn) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    HttpOrigin origin;
    TempDir parent("corvane-setup");
    // Held by a QPointer alone: after closeNow() the window is deleted in its own time, and the
    // test sees that as the pointer turning null.
    QPointer<RepositoryWindow> window = new RepositoryWindow(helperOptions(), qpath(repo.path()));
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return setupStoreSettled(window->store()); }));
    // Kept as a reference because window->store() changes with the active tab. Once the clone's
    // tab is active it returns that tab's store, and the first one has to be checked through this
    // name.
    RepositoryStore& first = window->store();
    const QString firstPath = store::RepositoryPath::resolve(qpath(repo.path())).text();

    // The clone asked for in a repository's tab goes to a new tab, which shows its sheet.
    first.presentCloneRepository(true);
    ASSERT_EQ(window->workspace().tabs().size(), 2);
    EXPECT_FALSE(first.repositorySetupRequest().has_value());
    RepositoryTabSession* cloneTab = window->workspace().tabs()[1];
    EXPECT_EQ(window->workspace().activeID(), cloneTab->id());
    // A tab's store is a pointer that may be null, so this has to stop the test before the
    // dereference.
    ASSERT_NE(cloneTab->store(), nullptr);
    RepositoryStore& cloning = *cloneTab->store();
    ASSERT_TRUE(cloning.repositorySetupRequest().has_value());
    EXPECT_EQ(cloning.repositorySetupRequest()->mode, store::RepositorySetupMode::clone);
    // Without a repository the tab bears the title of the open action; once the clone is open it
    // takes the folder's name, "copy".
    EXPECT_EQ(cloneTab->title(), LocalizedText::actionOpenRepository());
    // The request is in the store at once, but the sheet that shows it is waited for, as the
    // content may need further events to bring it up.
    ASSERT_TRUE(test::waitFor([&] {
        return window->content().sheets()->sheet() != nullptr &&
               window->content().sheets()->isVisible();
    }));

    const std::filesystem::path copy = parent.path() / "copy";
    cloning.assignCloneSourceURL(origin.url());
    cloning.assignCloneDestinationPath(qpath(copy));
    cloning.startRepositorySetup();
    ASSERT_TRUE(answerPromptsUntilSetUp(cloning));
    const QString copyPath = store::RepositoryPath::resolve(qpath(copy)).text();
    ASSERT_TRUE(test::waitFor([&] {
        return cloneTab->repositoryPath() && cloneTab->repositoryPath()->text() == copyPath;
    }));
    EXPECT_EQ(setupTabPaths(*window), (std::vector{firstPath, copyPath}));
    // Compares addresses: the active store must be the very object that ran the clone, not another
    // one opened on the same path.
    EXPECT_EQ(&window->store(), &cloning) << "the clone opened where it was set up";
    EXPECT_EQ(cloneTab->title(), QStringLiteral("copy"));
    // Asks git itself about the folder on disk. The subject "served" is that of the seed's commit,
    // so the history did come through the server.
    EXPECT_EQ(test::git(copy, {"log", "-1", "--format=%s"}), "served\n");
    EXPECT_EQ(first.repositoryInfo()->rootPath, repo.path().string()) << "the first tab stays";

    // An initialize from the clone's tab takes a third tab, and the new repository opens there.
    cloning.presentInitializeRepository(true);
    ASSERT_EQ(window->workspace().tabs().size(), 3);
    RepositoryTabSession* initTab = window->workspace().tabs()[2];
    EXPECT_EQ(window->workspace().activeID(), initTab->id());
    ASSERT_NE(initTab->store(), nullptr);
    RepositoryStore& initializing = *initTab->store();
    ASSERT_TRUE(initializing.repositorySetupRequest().has_value());
    EXPECT_EQ(initializing.repositorySetupRequest()->mode, store::RepositorySetupMode::initialize);
    EXPECT_FALSE(cloning.repositorySetupRequest().has_value());
    const std::filesystem::path fresh = parent.path() / "fresh";
    initializing.assignInitializeRepositoryPath(qpath(fresh));
    initializing.startRepositorySetup();
    ASSERT_TRUE(answerPromptsUntilSetUp(initializing));
    const QString freshPath = store::RepositoryPath::resolve(qpath(fresh)).text();
    ASSERT_TRUE(test::waitFor([&] {
        return initTab->repositoryPath() && initTab->repositoryPath()->text() == freshPath;
    }));
    EXPECT_EQ(setupTabPaths(*window), (std::vector{firstPath, copyPath, freshPath}));
    // The new repository has no commit yet, so a command that resolves HEAD to one would fail.
    // symbolic-ref reads only the name of the branch that HEAD points to.
    EXPECT_EQ(test::git(fresh, {"symbolic-ref", "HEAD"}), "refs/heads/main\n");

    // A tab that shows no repository is used again rather than joined by another.
    initializing.presentCloneRepository(true);
    ASSERT_EQ(window->workspace().tabs().size(), 4);
    RepositoryStore& spare = *window->workspace().tabs()[3]->store();
    // The first three tabs show repositories, so the clone request above added a fourth.
    // Dismissing it leaves that tab empty, and the next request takes it: the count stays at 4 and
    // only the mode changes to initialize.
    spare.dismissRepositorySetup();
    spare.presentInitializeRepository(true);
    EXPECT_EQ(window->workspace().tabs().size(), 4);
    ASSERT_TRUE(spare.repositorySetupRequest().has_value());
    EXPECT_EQ(spare.repositorySetupRequest()->mode, store::RepositorySetupMode::initialize);
    window->closeNow();
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

// Plays the scenes; `result` is set once they end.
class SceneRun {
  public:
    // Starts the coroutine and drops the task; with QCoro it runs on all the same. It writes to
    // m_result through this object, which therefore has to stay in place until result() has a
    // value.
    SceneRun(QPointer<RepositoryWindow> window, ScreenshotScenes scenes) {
        run(std::move(window), std::move(scenes));
    }
    // Empty while the scenes are playing, then true if they were shown and false if they ended
    // early, so a test can tell "not yet" from "no".
    const std::optional<bool>& result() const { return m_result; }

  private:
    // Takes its parameters by value so that they live in the coroutine's frame. References to the
    // constructor's arguments would dangle after the first suspension.
    QCoro::Task<> run(QPointer<RepositoryWindow> window, ScreenshotScenes scenes) {
        QCoro::Task<bool> playing = playScreenshotScenes(std::move(window), std::move(scenes));
        m_result = co_await std::move(playing);
    }
    std::optional<bool> m_result;
};

TEST(ScreenshotScenes, EachSceneIsShownOnceTheRepositoryIsOpen) {
    TempRepo repo;
    repo.commit_file(screenshotSamplePath, "int main() {}\n", "sample");
    QPointer<RepositoryWindow> window = new RepositoryWindow(
        {}, RepositoryWindowID::forRepository(store::RepositoryPath::resolve(qpath(repo.path()))),
        false);
    window->show();
    ScreenshotScenes scenes;
    scenes.opensSync = true;
    scenes.fileInspection = QStringLiteral("history");
    scenes.showsRepositoryLibrary = true;
    // Started before the repository opened: each scene waits for it.
    SceneRun run(window, scenes);
    ASSERT_TRUE(test::waitFor([&] { return run.result().has_value(); }));
    EXPECT_TRUE(*run.result());
    RepositoryStore& store = window->store();
    ASSERT_TRUE(store.repositoryInfo().has_value());
    ASSERT_TRUE(store.syncDialogRequest().has_value());
    EXPECT_EQ(store.syncDialogRequest()->kind, bindings::SyncOperationKind::fetch);
    EXPECT_FALSE(store.isSyncInProgress()) << "the dialog waits for the user";
    // Checked for null first, since the next line calls mode() on the same result.
    ASSERT_NE(views::shownFileInspection(store), nullptr);
    EXPECT_EQ(views::shownFileInspection(store)->mode(), views::FileInspectionStore::Mode::history);
    EXPECT_TRUE(store.isRepositoryQuickSwitchPresented());
    // The inspection's own window stands over its repository window and closes with it.
    const std::vector<QWidget*> inspections = inspectionWindows();
    // The search covers the whole application, so exactly one also means that no earlier test left
    // an inspection visible.
    ASSERT_EQ(inspections.size(), 1u);
    // Only the centre has to lie within the repository window's frame; the inspection may reach
    // past its edges.
    EXPECT_TRUE(window->frameGeometry().contains(inspections.front()->frameGeometry().center()));
    // Closing may delete the inspection or merely hide it. The pointer lets the wait below accept
    // either without touching a deleted widget.
    QPointer<QWidget> inspection = inspections.front();
    window->closeNow();
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
    EXPECT_TRUE(test::waitFor([&] { return !inspection || !inspection->isVisible(); }));
    EXPECT_TRUE(inspectionWindows().empty());
}

TEST(ScreenshotScenes, TheScenesStopWhenTheirWindowCloses) {
    // A folder that never opens as a repository keeps every scene waiting.
    TempDir plain("corvane-not-a-repository");
    QPointer<RepositoryWindow> window = new RepositoryWindow(
        {}, RepositoryWindowID::forRepository(store::RepositoryPath::resolve(qpath(plain.path()))),
        false);
    window->show();
    // The store may go away with its window, so it is held weakly and looked at after the close
    // only if it is still there.
    QPointer<RepositoryStore> store = &window->store();
    ScreenshotScenes scenes;
    scenes.opensSync = true;
    scenes.fileInspection = QStringLiteral("blame");
    scenes.showsRepositoryLibrary = true;
    SceneRun run(window, scenes);
    // Shows that the scenes are still waiting before the window closes; otherwise the false that
    // follows would say nothing about the closing.
    EXPECT_FALSE(run.result().has_value());
    window->closeNow();
    ASSERT_TRUE(test::waitFor([&] { return run.result().has_value(); }));
    EXPECT_FALSE(*run.result()) << "the scenes ended with their window";
    if (store) {
        EXPECT_FALSE(store->syncDialogRequest().has_value());
        EXPECT_EQ(views::shownFileInspection(*store), nullptr);
        EXPECT_FALSE(store->isRepositoryQuickSwitchPresented());
    }
    EXPECT_TRUE(test::waitFor([&] { return !window; }));

    // A window without an active tab has no store to play on.
    QPointer<RepositoryWindow> empty =
        new RepositoryWindow({}, RepositoryWindowID::welcome(), false);
    empty->show();
    SceneRun none(empty, scenes);
    // Awaited while the window is still open, so this false comes from the missing tab and not
    // from a close as above.
    ASSERT_TRUE(test::waitFor([&] { return none.result().has_value(); }));
    EXPECT_FALSE(*none.result());
    // store() can be called on this window all the same; the store it returns must not have
    // received the request of the sync scene.
    EXPECT_FALSE(empty->store().syncDialogRequest().has_value());
    empty->closeNow();
    EXPECT_TRUE(test::waitFor([&] { return !empty; }));
}

// A stand-in for the application: a script that notes what it was started with.
struct StandIn {
    // Has to come first: the initializers of the two paths below read it, and members are
    // initialized in the order of their declaration.
    TempDir folder{"corvane-relaunch"};
    std::filesystem::path program = folder.path() / "corvane";
    std::filesystem::path note = folder.path() / "started";

    StandIn() {
        // Notes the number of arguments and the variable's value. The form ${NAME-unset} gives
        // "unset" only if the variable does not exist; set but empty, it would give nothing after
        // the bar. The note is written under another name and then moved, so started() sees either
        // no note or a whole one.
        test::write_file(
            program, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"${CORVANE_REPOSITORY_PATH-unset}\" > '" +
                         note.string() + ".part' && mv '" + note.string() + ".part' '" +
                         note.string() + "'\n");
        // Without the right to execute it the script could not be started as a program.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    // Returns an empty string as long as there is no note, so a wait can simply call it again
    // until it is not empty.
    std::string started() const {
        QFile file(qpath(note));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
};

TEST(ApplicationRelaunch, AProgramThatCannotStartLeavesTheApplicationRunningAndSaysSo) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    StandIn standIn;
    // One missing, one that is no program.
    const std::filesystem::path notExecutable = standIn.folder.path() / "plain";
    // The content would run as a script; what keeps it from starting is the missing permission to
    // execute, taken away in the next step.
    test::write_file(notExecutable, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(
        notExecutable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const std::filesystem::path& program :
         {standIn.folder.path() / "missing", notExecutable}) {
        SCOPED_TRACE(program.string());
        // Each program gets a window of its own. An error left from the first round would
        // otherwise satisfy the wait of the second at once.
        QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(repo.path()));
        window->show();
        RepositoryStore& store = window->store();
        ASSERT_TRUE(test::waitFor([&] { return setupStoreSettled(store); }));
        relaunchForLanguageChange(store, qpath(program));
        ASSERT_TRUE(test::waitFor([&] { return store.presentedError().has_value(); }));
        EXPECT_EQ(store.presentedError(), std::optional(LocalizedText::languageRestartFailed()));
        EXPECT_EQ(store.presentedErrorTitle(),
                  std::optional(LocalizedText::languageRestartFailedTitle()))
            << "under a title of its own, not as git's error";
        EXPECT_EQ(repositoryTabStatus(*window->workspace().activeSession()),
                  RepositoryTabStatus::idle)
            << "the repository is not marked as failed";
        // The error is in the store by now, but the label that shows it is created by the content
        // and may follow later.
        ASSERT_TRUE(
            test::waitFor([&] { return window->content().errorMessageLabel() != nullptr; }));
        EXPECT_EQ(window->content().errorMessageLabel()->text(),
                  LocalizedText::languageRestartFailed());
        // Nothing closes: the window is still there after the events of the turn.
        QCoreApplication::processEvents();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->workspace().isShutdown());
        window->closeNow();
        EXPECT_TRUE(test::waitFor([&] { return !window; }));
    }
    EXPECT_FALSE(std::filesystem::exists(standIn.note));
}

// The new instance reads the language from the settings file: it starts only once the change
// is on disk, however long the write takes (here held back for two seconds by the lock that
// QSettings takes to write the file).
TEST(ApplicationRelaunch, TheNewInstanceStartsOnlyOnceTheChosenLanguageIsOnDisk) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::standard();
    const QString file = settings.fileName();
    TempDir folder("corvane-relaunch");
    const std::filesystem::path program = folder.path() / "corvane";
    const std::filesystem::path seen = folder.path() / "settings-seen";
    // The script copies the settings file as it finds it when it starts, so the copy is what a new
    // instance would have read at that moment. Moving it into place keeps the wait below from
    // seeing half a copy.
    test::write_file(program, "#!/bin/sh\ncp '" + file.toStdString() + "' '" + seen.string() +
                                  ".part' && mv '" + seen.string() + ".part' '" + seen.string() +
                                  "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(repo.path()));
    window->show();
    RepositoryStore& store = window->store();
    ASSERT_TRUE(test::waitFor([&] { return setupStoreSettled(store); }));
    // Writes out what is pending before the lock is taken. tryLock(0) does not wait, so a write
    // still under way could make it fail.
    settings::BackgroundSyncedSettings::flush();

    // The name has to be the one QSettings uses, the settings file's name with ".lock" added;
    // under another name the lock would hold nothing back.
    QLockFile held(file + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    settings.setValue(QStringLiteral("Corvane.appLanguage"), QStringLiteral("simplifiedChinese"));
    relaunchForLanguageChange(store, qpath(program));
    bool released = false;
    // Runs from the event loop while the wait below is going on. The flag is set before the lock
    // is let go, so a copy that appears with the flag still false was made while the write was
    // held back.
    QTimer::singleShot(std::chrono::seconds(2), [&] {
        released = true;
        held.unlock();
    });
    ASSERT_TRUE(test::waitFor([&] { return std::filesystem::exists(seen); }));
    EXPECT_TRUE(released) << "started only after the write went through";
    EXPECT_NE(test::read_file(seen).find("Corvane.appLanguage=simplifiedChinese"),
              std::string::npos)
        << test::read_file(seen);
    ASSERT_TRUE(test::waitFor([&] { return !window; })) << "this instance quits";
    // The quit leaves this flag set for the whole process, and the tests that run after this one
    // would inherit it.
    RepositoryWindow::setApplicationTerminating(false);
    // These are the standard settings, not a copy made for the test. The key is removed and the
    // removal flushed, so that the chosen language does not reach later tests.
    settings.remove(QStringLiteral("Corvane.appLanguage"));
    settings::BackgroundSyncedSettings::flush();
}

TEST(ApplicationRelaunch, TheNewInstanceStartsThenThisOneQuitsLeavingItsWindowsToComeBack) {
    TempRepo first;
    first.commit_file("a.txt", "a\n", "first");
    TempRepo second;
    second.commit_file("b.txt", "b\n", "second");
    StandIn standIn;
    // The repository this process was asked to open is not handed on: the saved windows are. It
    // is set before the window starts any git, as every git that starts reads the environment.
    const test::ScopedVariable asked("CORVANE_REPOSITORY_PATH", first.path().c_str());
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(first.path()));
    // A second tab, so that the comparison at the end covers the order of the tabs and not just
    // one path.
    window->workspace().openRepository(store::RepositoryPath::resolve(qpath(second.path())));
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return setupStoreSettled(window->store()); }));
    // The identifier and the paths are read now, as the window that holds them is gone once the
    // relaunch is through.
    const QUuid restorationID = window->workspace().restorationID();
    const std::vector<QString> paths = setupTabPaths(*window);
    RepositoryStore& store = window->store();
    relaunchForLanguageChange(store, qpath(standIn.program));
    EXPECT_FALSE(store.presentedError().has_value());
    // The note comes from another process and the window closes in this one, in no fixed order, so
    // both are waited for together.
    ASSERT_TRUE(test::waitFor([&] { return !standIn.started().empty() && !window; }));
    // No arguments, and no variable although it is still set in this process: a child inherits the
    // environment unless the variable is taken out for it.
    EXPECT_EQ(standIn.started(), "0|unset");
    RepositoryWindow::setApplicationTerminating(false);

    // The next start brings the window back with its tabs.
    settings::BackgroundSyncedSettings& settings = settings::BackgroundSyncedSettings::standard();
    EXPECT_TRUE(openWindowIDs(settings).contains(restorationID));
    const std::optional<RepositoryWindowSnapshot> saved =
        RepositoryWindowPersistence::standard().snapshot(restorationID);
    // Stops the test here if nothing was saved, as the loop below dereferences the snapshot.
    ASSERT_TRUE(saved.has_value());
    std::vector<QString> savedPaths;
    for (const RepositoryWindowSnapshot::Tab& tab : saved->tabs) {
        savedPaths.push_back(tab.path);
    }
    EXPECT_EQ(savedPaths, paths);
    // The quit keeps the window listed as open so that it can come back. The entry is taken out
    // here, or it would outlast the test in the standard settings.
    noteWindowClosed(settings, restorationID);
}

}  // namespace
}  // namespace corvane::windows
