/*
 * Drives a real repository window over temporary repositories and checks that its two status lists
 * match what git reports. The helpers read a list's rows, parse git's porcelain status into two
 * path sets and send mouse clicks to a row found by its path. An action in the window runs
 * asynchronously, so a test acts, waits until the store is settled and the expected rows are
 * there, and only then compares with git. Further cases cover a path that cannot be opened, a
 * window without a repository, and a git read held open while the window keeps working.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "app_support/status_texts.h"
#include "bindings/app_generated.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

using client::ChangeArea;
using test::TempRepo;

// The paths a list view shows, in its order.
std::vector<std::string> shownPaths(const FileStatusTableView& list) {
    std::vector<std::string> paths;
    const QAbstractItemModel* model = list.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        paths.push_back(model->index(row, 0)
                            .data(FileStatusTableView::displayPathRole)
                            .toString()
                            .toStdString());
    }
    return paths;
}

// The paths git itself reports as changed in the working tree and in the index.
struct GitStatus {
    std::set<std::string> unstaged;
    std::set<std::string> staged;
};

GitStatus porcelainStatus(const TempRepo& repo) {
    GitStatus status;
    // Listing untracked files one by one makes git report dir/nested.txt rather than just dir/,
    // which is how the window's list counts them.
    const std::string output = repo.git(
        {"-c", "core.quotePath=false", "status", "--porcelain=v1", "-z", "--untracked-files=all"});
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t end = output.find('\0', at);
        const std::string record = output.substr(at, end - at);
        at = end + 1;
        const std::string path = record.substr(3);
        if (record[0] != ' ' && record[0] != '?') {
            status.staged.insert(path);
        }
        if (record[1] != ' ') {
            status.unstaged.insert(path);
        }
    }
    return status;
}

// Drops the order, so a comparison is about which paths are listed and not about how the view
// sorts them.
std::set<std::string> asSet(const std::vector<std::string>& paths) {
    return {paths.begin(), paths.end()};
}

// The row is scrolled into view first because visualRect is in viewport coordinates, and a click
// outside the viewport would miss it. An unknown path fails the test, but FAIL returns from this
// helper only and the caller goes on.
void clickRow(FileStatusTableView& list, const std::string& path,
              Qt::KeyboardModifiers modifiers = {}) {
    const QAbstractItemModel* model = list.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(FileStatusTableView::displayPathRole).toString().toStdString() == path) {
            list.scrollTo(index);
            QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers,
                              list.visualRect(index).center());
            return;
        }
    }
    FAIL() << "no row shows " << path;
}

// A plain click at the same point comes before the double click. Nothing scrolls here, so the row
// has to be in the viewport already.
void doubleClickRow(FileStatusTableView& list, const std::string& path) {
    const QAbstractItemModel* model = list.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(FileStatusTableView::displayPathRole).toString().toStdString() == path) {
            const QPoint point = list.visualRect(index).center();
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, point);
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, point);
            return;
        }
    }
    FAIL() << "no row shows " << path;
}

client::GitClient::Options realGit() {
    return {};
}

// Says that nothing is running now, not that a certain change has arrived. Waits that follow an
// action therefore add the row count they expect.
bool firstWindowSettled(const store::RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight();
}

TEST(FirstWindow, ShowsTheRepositoryAndStagesAndUnstagesAsGitDoes) {
    TempRepo repo;
    repo.commit_file("tracked.txt", "one\n", "base");
    repo.commit_file("gone.txt", "gone\n", "second");
    repo.write("tracked.txt", "two\n");
    repo.remove("gone.txt");
    repo.write("new file.txt", "new\n");
    repo.write("dir/nested.txt", "nested\n");
    repo.write("<b>not bold</b>.txt", "plain\n");
    repo.write("other.txt", "other\n");

    windows::RepositoryWindow window(realGit(), QString::fromStdString(repo.path().string()));
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return firstWindowSettled(store); }));
    FileStatusPage& page = *window.content().fileStatusPage();
    FileStatusTableView& unstaged = *page.listView(ChangeArea::unstaged);
    FileStatusTableView& staged = *page.listView(ChangeArea::staged);

    // The expectation comes from git itself, so the test holds no second list of paths to keep in
    // step with the files written above.
    GitStatus expected = porcelainStatus(repo);
    EXPECT_EQ(asSet(shownPaths(unstaged)), expected.unstaged);
    EXPECT_EQ(asSet(shownPaths(staged)), expected.staged);
    EXPECT_TRUE(shownPaths(staged).empty());
    EXPECT_EQ(window.content().branchLabel()->text(), QStringLiteral("main"));
    EXPECT_EQ(window.content().statusMessageLabel()->text(),
              QStringLiteral("6 unstaged, 0 staged"));
    test::saveScreenshot(window, "first_window_opened");

    clickRow(unstaged, "tracked.txt");
    // Control adds to the selection; a plain click here would replace the row chosen before.
    clickRow(unstaged, "gone.txt", Qt::ControlModifier);
    clickRow(unstaged, "new file.txt", Qt::ControlModifier);
    EXPECT_EQ(store.selectedItemIDs().size(), 3);
    QToolButton* stage = page.actionButton(ChangeArea::unstaged);
    ASSERT_TRUE(stage->isVisible());
    EXPECT_EQ(stage->toolTip(), QStringLiteral("Stage 3 Selected Files"));
    // Created before the click so that the message of this very stage is among the collected
    // texts.
    test::StatusTexts shown(store);
    QTest::mouseClick(stage, Qt::LeftButton);
    ASSERT_TRUE(
        test::waitFor([&] { return firstWindowSettled(store) && shownPaths(staged).size() == 3; }));
    EXPECT_TRUE(shown.texts.contains(QStringLiteral("Staged 3 files")))
        << shown.texts.join(u'|').toStdString();

    // A second repository with the same contents, staged by plain git. The index listing holds
    // modes, blob ids and paths but no commit ids or times, so the two can be compared as text.
    // The files left untracked in the first repository are in neither index.
    TempRepo reference;
    reference.commit_file("tracked.txt", "one\n", "base");
    reference.commit_file("gone.txt", "gone\n", "second");
    reference.write("tracked.txt", "two\n");
    reference.remove("gone.txt");
    reference.write("new file.txt", "new\n");
    reference.git({"add", "--", "tracked.txt", "gone.txt", "new file.txt"});
    EXPECT_EQ(repo.git({"ls-files", "--stage"}), reference.git({"ls-files", "--stage"}));
    expected = porcelainStatus(repo);
    EXPECT_EQ(asSet(shownPaths(staged)), expected.staged);
    EXPECT_EQ(asSet(shownPaths(unstaged)), expected.unstaged);
    // The moved files stay selected, now in the staged list.
    EXPECT_EQ(store.selectedItemIDs().size(), 3);
    EXPECT_EQ(staged.selectionModel()->selectedRows().size(), 3);
    test::saveScreenshot(window, "first_window_staged");

    // Emptied so that the text looked for below can only come from the double click.
    shown.texts.clear();
    // Three staged rows are selected at this point, yet just the double-clicked file may move,
    // which leaves two.
    doubleClickRow(staged, "tracked.txt");
    ASSERT_TRUE(
        test::waitFor([&] { return firstWindowSettled(store) && shownPaths(staged).size() == 2; }));
    // A leading colon names the copy in the index. It is back at the committed "one\n", while the
    // working tree still holds "two\n".
    EXPECT_EQ(repo.git({"show", ":tracked.txt"}), "one\n");
    EXPECT_TRUE(shown.texts.contains(QStringLiteral("Unstaged tracked.txt")))
        << shown.texts.join(u'|').toStdString();

    // Staged behind the window's back: two staged files plus this one make the three that the
    // refresh has to show.
    repo.git({"add", "other.txt"});
    QTest::keyClick(&window, Qt::Key_F5);
    ASSERT_TRUE(
        test::waitFor([&] { return firstWindowSettled(store) && shownPaths(staged).size() == 3; }));
    expected = porcelainStatus(repo);
    EXPECT_EQ(asSet(shownPaths(staged)), expected.staged);
    EXPECT_EQ(asSet(shownPaths(unstaged)), expected.unstaged);

    const std::filesystem::path picture = test::saveScreenshot(window, "first_window_refreshed");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));
}

TEST(FirstWindow, AFolderThatIsNotARepositoryShowsTheErrorAndNothingElse) {
    test::TempDir folder("corvane-plain");
    // Two ways to fail: a folder that exists but holds no repository, and a path inside it that
    // was never created.
    for (const std::filesystem::path& path : {folder.path(), folder / "missing"}) {
        windows::RepositoryWindow window(realGit(), QString::fromStdString(path.string()));
        window.show();
        store::RepositoryStore& store = window.store();
        // Waits for the end of opening only. The settled check also asks for a snapshot, and here
        // there is no repository to take one from.
        ASSERT_TRUE(test::waitFor([&] { return !store.isOpening(); }));
        EXPECT_FALSE(store.repositoryInfo().has_value());
        EXPECT_EQ(window.content().statusMessageLabel()->text(),
                  QStringLiteral("Unable to open repository"));
        EXPECT_TRUE(window.content().errorAlert()->isVisible());
        EXPECT_FALSE(window.content().errorMessageLabel()->text().isEmpty());
        // Plain text keeps characters that look like markup, for example in a path, from being
        // rendered.
        EXPECT_EQ(window.content().errorMessageLabel()->textFormat(), Qt::PlainText);
        // Both rounds would use the same screenshot name, so one of them takes it.
        if (path == folder.path()) {
            const std::filesystem::path picture =
                test::saveScreenshot(window, "first_window_error");
            EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));
        }
        QTest::mouseClick(window.content().errorDismissButton(), Qt::LeftButton);
        EXPECT_FALSE(window.content().errorAlert()->isVisible());
    }
}

TEST(FirstWindow, WithoutARepositoryTheWindowIsEmpty) {
    windows::RepositoryWindow window(realGit(), std::nullopt);
    window.show();
    // Checked without waiting: with no path given, no opening may have started.
    EXPECT_FALSE(window.store().isOpening());
    EXPECT_FALSE(window.content().errorAlert()->isVisible());
    EXPECT_TRUE(
        shownPaths(*window.content().fileStatusPage()->listView(ChangeArea::unstaged)).empty());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Corvane"));
    const std::filesystem::path picture = test::saveScreenshot(window, "first_window_empty");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));
}

// The threading rule: while git holds a read, the main thread keeps serving events and another
// read on the same client finishes; closing the window cancels the held read, and no git is left.
TEST(FirstWindow, AHeldReadNeverBlocksTheMainThreadAndClosingCancelsIt) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    repo.write("f.txt", "2\n");
    test::HeldGit git;
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    auto* window =
        new windows::RepositoryWindow(options, QString::fromStdString(repo.path().string()));
    window->show();
    store::RepositoryStore& store = window->store();
    // The opening reads have to finish before the hold is armed, or one of them could be caught
    // instead of the refresh.
    ASSERT_TRUE(test::waitFor([&] { return firstWindowSettled(store); }));

    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    // The lambda refers to the counter, which is declared before the timer and so outlives it.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    git.arm();
    window->refreshAction()->trigger();
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    EXPECT_TRUE(store.isRefreshInFlight());
    // The timer has been running since before the hold, so ticks are counted from here. Five more
    // at 10 ms each mean that the event loop ran for about 50 ms while git was held.
    const int ticksWhenHeld = ticks;
    ASSERT_TRUE(test::waitFor([&] { return ticks >= ticksWhenHeld + 5; }));
    EXPECT_TRUE(store.isRefreshInFlight());

    const client::RepositoryRefreshResult second = test::await(store.gitClient().refresh());
    EXPECT_EQ(second.snapshot.files.size(), 1u);
    EXPECT_TRUE(git.isHolding());
    EXPECT_TRUE(store.isRefreshInFlight());

    window->close();
    // The hold is released only after this wait, so the processes must have ended through the
    // close and not because the held read was let go. Both counts have to reach zero, and neither
    // the window nor its store is touched after the close.
    EXPECT_TRUE(test::waitFor(
        [&] { return git.runningProcesses() == 0 && bindings::activeGitProcessCount() == 0; }));
    git.release();
}

}  // namespace
}  // namespace corvane::views
