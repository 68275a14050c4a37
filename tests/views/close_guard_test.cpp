/*
 * Holds a git write open, asks the repository window to close in the meantime, and checks that the
 * window waits for the write instead of cutting it off. HeldWrite builds a repository with one
 * unstaged change, starts staging it through the store and keeps that git blocked until the test
 * releases it. The close request comes from the user in two tests and from SIGTERM in the others.
 * The last test blocks a real commit in its pre-commit hook instead. Each test then reads the
 * repository with git, so the result does not rest on the window's own state.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"
#include "windows/repository_window.h"
#include "windows/termination.h"

namespace corvane::views {
namespace {

using text::LocalizedText;

// Meant to be polled: a store that has no snapshot yet counts as unsettled, so a wait started
// right after the window is shown does not pass before the repository has opened.
bool guardStoreSettled(const store::RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight();
}

// A window over a repository whose one change is being staged by a git held in its `git add`.
struct HeldWrite {
    test::TempRepo repo;
    // Built before the constructor body runs, because the window's options take their git
    // executable from it.
    test::HeldGit git{"add"};
    // Turns null if the window is deleted, which lets closed() and the destructor ask about it
    // after a close.
    QPointer<windows::RepositoryWindow> window;

    HeldWrite() {
        repo.commit_file("f.txt", "1\n", "base");
        repo.write("f.txt", "2\n");
        client::GitClient::Options options;
        options.gitExecutable = git.path();
        window =
            new windows::RepositoryWindow(options, QString::fromStdString(repo.path().string()));
        window->show();
    }
    ~HeldWrite() {
        // The held git is let go before the window is closed. This also runs when an assertion
        // ended the test early, so no git stays blocked.
        git.release();
        if (window) {
            window->closeNow();
        }
    }
    // Starts the stage and answers once git holds it.
    bool startHeldStage() {
        store::RepositoryStore& store = window->store();
        if (!test::waitFor([&] { return guardStoreSettled(store); })) {
            return false;
        }
        // Armed once opening has finished, so the stage started on the next line is what gets
        // held.
        git.arm();
        store.stageChangeItems(store.changeItems().unstaged);
        // Both sides must agree: git is blocked in its add, and the store still counts the change
        // as running. Without the second check a close could find nothing to wait for.
        return test::waitFor([&] { return git.isHolding(); }) && store.isMutating();
    }
    views::ConfirmationDialog* question() const {
        // Null both when no sheet is up and when the sheet is of another type.
        return qobject_cast<views::ConfirmationDialog*>(window->content().sheets()->sheet());
    }
    bool closed() const { return !window || !window->isVisible(); }
    // Compares the index with HEAD: "f.txt\n" means the add completed, an empty string that
    // nothing was staged.
    std::string staged() const { return repo.git({"diff", "--cached", "--name-only"}); }
};

TEST(CloseGuard, ClosingWhileGitWritesWaitsForTheWriteWhenTheUserPressesReturn) {
    HeldWrite held;
    ASSERT_TRUE(held.startHeldStage());

    // QWidget::close() returns false when the window refuses the close event.
    EXPECT_FALSE(held.window->close());
    EXPECT_TRUE(held.window->isVisible());
    views::ConfirmationDialog* question = held.question();
    ASSERT_NE(question, nullptr);
    ASSERT_NE(question->defaultButton(), nullptr);
    EXPECT_EQ(question->defaultButton()->text(),
              LocalizedText::forAction(LocalizedText::repositoryTabCloseWhenFinished()));
    const std::filesystem::path picture = test::saveScreenshot(*held.window, "close_while_writing");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));
    QTest::keyClick(question, Qt::Key_Return);
    EXPECT_TRUE(held.window->isWaitingToClose());
    // A second close while waiting asks nothing more and still waits.
    EXPECT_FALSE(held.window->close());
    EXPECT_TRUE(held.window->isVisible());
    EXPECT_EQ(held.question(), nullptr);

    held.git.release();
    ASSERT_TRUE(test::waitFor([&] { return held.closed(); }));
    // The write ran to its end: closing did not cut it off.
    EXPECT_EQ(held.staged(), "f.txt\n");
}

TEST(CloseGuard, CancelKeepsTheWindowOpenAfterTheWrite) {
    HeldWrite held;
    ASSERT_TRUE(held.startHeldStage());
    EXPECT_FALSE(held.window->close());
    views::ConfirmationDialog* question = held.question();
    ASSERT_NE(question, nullptr);
    QTest::keyClick(question, Qt::Key_Escape);
    // Escape withdraws the close request itself, so the end of the write must not close the window
    // later.
    EXPECT_FALSE(held.window->isWaitingToClose());

    held.git.release();
    store::RepositoryStore& store = held.window->store();
    ASSERT_TRUE(test::waitFor([&] { return guardStoreSettled(store); }));
    EXPECT_TRUE(held.window->isVisible());
    EXPECT_EQ(held.staged(), "f.txt\n");
    // Without a write the window closes at once.
    EXPECT_TRUE(held.window->close());
}

TEST(CloseGuard, ATerminationSignalClosesTheWindowOnceTheWriteEnded) {
    // An hour is far longer than the test runs, so the bound cannot be what closes the window;
    // only the end of the write can.
    windows::closeWindowsOnTerminationSignals(std::chrono::hours(1));
    HeldWrite held;
    ASSERT_TRUE(held.startHeldStage());
    ASSERT_EQ(std::raise(SIGTERM), 0);
    // raise() succeeding says only that the signal was delivered. The window's reaction is awaited
    // separately.
    ASSERT_TRUE(test::waitFor([&] { return held.window->isWaitingToClose(); }));
    EXPECT_TRUE(held.window->isVisible());
    // The window says why it is still there; it asks nothing.
    views::ConfirmationDialog* notice = held.question();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->messageLabel()->text(), LocalizedText::repositoryQuitWhenFinished());
    EXPECT_TRUE(notice->buttons().empty());

    held.git.release();
    ASSERT_TRUE(test::waitFor([&] { return held.closed(); }));
    EXPECT_EQ(held.staged(), "f.txt\n");
}

// A commit whose pre-commit hook runs until the test lets it go: neither the signal nor the
// time bound passing meanwhile cuts it off, and the window closes once it is made.
TEST(CloseGuard, ATerminationSignalLetsARunningCommitFinishPastTheBound) {
    // With a bound of zero, the time allowed has run out as soon as its timer fires, while the
    // hook still blocks the commit.
    windows::closeWindowsOnTerminationSignals(std::chrono::milliseconds(0));
    test::TempRepo repo;
    const std::string base = repo.commit_file("f.txt", "1\n", "base");
    repo.write("f.txt", "2\n");
    repo.git({"add", "f.txt"});
    const std::filesystem::path git = repo.path() / ".git";
    const std::filesystem::path release = git / "release";
    // The hook ends by itself at the latest after about ten minutes.
    test::write_file(git / "hooks" / "pre-commit",
                     "#!/bin/sh\n: > '" + (git / "hook-started").string() +
                         "'\ni=0\nwhile [ ! -e '" + release.string() +
                         "' ] && [ $i -lt 30000 ]; do sleep 0.02; i=$((i+1)); done\n");
    // Git skips a hook that is not executable, and the commit would then finish without waiting.
    std::filesystem::permissions(git / "hooks" / "pre-commit", std::filesystem::perms::owner_all);
    // Writes the release file on any way out of the test, so a failed assertion does not leave the
    // hook looping. Declared after repo, it is destroyed first, while the directory still exists.
    struct Release {
        std::filesystem::path path;
        ~Release() { test::write_file(path, ""); }
    } releaseAtEnd{release};

    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow({}, QString::fromStdString(repo.path().string()));
    window->show();
    store::RepositoryStore& store = window->store();
    ASSERT_TRUE(test::waitFor([&] { return guardStoreSettled(store); }));
    store.assignCommitMessage(QStringLiteral("Made while the application ends"));
    ASSERT_TRUE(test::waitFor([&] { return store.canCommit(); }));
    store.commit();
    ASSERT_TRUE(test::waitFor([&] { return std::filesystem::exists(git / "hook-started"); }));

    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(test::waitFor([&] { return window && window->isWaitingToClose(); }));
    // The bound's timer was queued before this one: once this ran, the bound has passed.
    bool boundPassed = false;
    QTimer::singleShot(0, [&] { boundPassed = true; });
    ASSERT_TRUE(test::waitFor([&] { return boundPassed; }));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // Git runs pre-commit before it creates the commit, so HEAD must still be the base here.
    EXPECT_EQ(repo.head(), base);

    test::write_file(release, "");
    ASSERT_TRUE(test::waitFor([&] { return !window || !window->isVisible(); }));
    EXPECT_NE(repo.head(), base);
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "Made while the application ends\n");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    // A git killed in the middle of a commit can leave this lock behind; its absence shows that
    // git ended by itself.
    EXPECT_FALSE(std::filesystem::exists(git / "index.lock"));
}

}  // namespace
}  // namespace corvane::views
