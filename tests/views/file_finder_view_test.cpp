#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/finder/repository_file_finder_store.h"
#include "views/finder/repository_file_finder_view.h"
#include "views/inspection/blame_table_view.h"
#include "views/inspection/file_inspection_store.h"
#include "views/inspection/file_inspection_view.h"
#include "views/inspection/file_inspection_window.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/tab_sheet_host.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

using store::RepositoryFileAction;
using store::RepositoryFileActionTarget;
using store::RepositoryStore;
using test::TempRepo;
using text::LocalizedText;

bool finderStoreSettled(const RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight();
}

std::vector<QWidget*> inspectionWindows() {
    std::vector<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"Corvane.fileInspection" && widget->isVisible()) {
            shown.push_back(widget);
        }
    }
    return shown;
}

// A repository window over a repository, its finder opened from the menu as a user does.
struct FinderWindow {
    TempRepo repo;
    // The window deletes itself when it closes.
    QPointer<windows::RepositoryWindow> window;

    ~FinderWindow() {
        if (window) {
            window->closeNow();
            delete window.data();
        }
    }

    bool open(const client::GitClient::Options& options = {}) {
        window =
            new windows::RepositoryWindow(options, QString::fromStdString(repo.path().string()));
        window->resize(1100, 760);
        window->show();
        return test::waitFor([&] { return finderStoreSettled(store()); });
    }
    RepositoryStore& store() const { return window->store(); }
    RepositoryFileFinderView* view() const {
        return qobject_cast<RepositoryFileFinderView*>(window->content().sheets()->sheet());
    }
    bool openFinder() {
        QAction* action = window->menus().action(shell::RepositoryMenus::Command::findFile);
        if (!test::waitFor([&] { return action->isEnabled(); })) {
            return false;
        }
        action->trigger();
        return view() != nullptr && view()->isVisible();
    }
    // Types the text into the search field and waits for its results.
    bool search(const QString& text) {
        QLineEdit* field = view()->searchField();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        RepositoryFileFinderStore& finder = view()->finder();
        return test::waitFor([&] { return finder.query() == text && !finder.isLoading(); });
    }
    std::vector<QString> shownRows() const {
        const QAbstractItemModel* model = view()->list()->table()->model();
        std::vector<QString> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            rows.push_back(model->index(row, 0).data().toString());
        }
        return rows;
    }
    int selectedRow() const {
        const QModelIndexList rows = view()->list()->table()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }
};

TEST(FileFinderView, TypedTextListsTheMatchesTheKeysMoveAndReturnOpensTheBlameWindow) {
    FinderWindow open;
    open.repo.write("src/reader.cpp", "int read();\n");
    open.repo.write("src/Reader.h", "int read();\n");
    open.repo.write("docs/read.md", "# Read\n");
    open.repo.write("main.c", "int main() {}\n");
    open.repo.commit_all("files");
    ASSERT_TRUE(open.open());
    ASSERT_TRUE(open.openFinder());
    RepositoryFileFinderView& view = *open.view();
    EXPECT_EQ(open.window->focusWidget(), view.searchField());
    EXPECT_EQ(view.size(), QSize(760, 540));
    // Shown at once: the empty text lists every tracked file.
    ASSERT_TRUE(
        test::waitFor([&] { return view.results() == RepositoryFileFinderView::Results::list; }));
    EXPECT_EQ(open.shownRows().size(), 4u);
    EXPECT_EQ(view.scopeLabel()->text(), LocalizedText::fileFinderScope());

    ASSERT_TRUE(open.search(QStringLiteral("read")));
    EXPECT_EQ(open.shownRows(),
              (std::vector<QString>{QStringLiteral("docs/read.md"), QStringLiteral("src/Reader.h"),
                                    QStringLiteral("src/reader.cpp")}));
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("3 / 3"));
    EXPECT_FALSE(view.limitLabel()->isVisible());
    EXPECT_EQ(open.selectedRow(), 0);
    EXPECT_TRUE(view.blameButton()->isEnabled());
    EXPECT_TRUE(view.historyButton()->isEnabled());

    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2},
                                            {Qt::Key_Up, 1},   {Qt::Key_Up, 0},   {Qt::Key_Up, 0},
                                            {Qt::Key_Down, 1}};
    for (const auto& [key, row] : keys) {
        QTest::keyClick(view.searchField(), key);
        EXPECT_EQ(open.selectedRow(), row);
    }
    EXPECT_EQ(view.finder().selectedMatch()->displayPath, "src/Reader.h");
    EXPECT_EQ(view.searchField()->text(), QStringLiteral("read")) << "the keys do not edit";
    // Tab goes round the sheet's controls, through the list to the buttons, and never moves
    // the selection.
    std::set<QWidget*> visited;
    for (int step = 0; step < 14; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(view.isAncestorOf(QApplication::focusWidget())) << "step " << step;
        visited.insert(QApplication::focusWidget());
    }
    EXPECT_TRUE(visited.contains(view.list()->table()));
    EXPECT_TRUE(visited.contains(view.blameButton()));
    EXPECT_TRUE(visited.contains(view.searchField()));
    EXPECT_EQ(open.selectedRow(), 1);
    const std::filesystem::path shot = test::saveScreenshot(*open.window, "file_finder");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(shot.string()))));

    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_EQ(views::shownFileFinder(open.store()), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return open.window->content().sheets()->sheet() == nullptr; }));
    const std::shared_ptr<FileInspectionStore> inspection =
        views::shownFileInspection(open.store());
    ASSERT_NE(inspection, nullptr);
    EXPECT_EQ(inspection->mode(), FileInspectionStore::Mode::blame);
    EXPECT_EQ(inspection->target().displayPath, QStringLiteral("src/Reader.h"));
    ASSERT_EQ(inspectionWindows().size(), 1u);
    QWidget* inspectionWindow = inspectionWindows().front();
    // The title names what the window shows: the blame Return asked for, and the window shows
    // that blame.
    EXPECT_EQ(inspectionWindow->windowTitle(),
              QStringLiteral("src/Reader.h — ") + text::LocalizedText::fileInspectionBlame());
    auto* inspectionView = inspectionWindow->findChild<FileInspectionView*>();
    ASSERT_NE(inspectionView, nullptr);
    EXPECT_TRUE(inspectionView->blameButton()->isChecked());
    ASSERT_TRUE(test::waitFor([&] { return inspection->blame().has_value(); }));
    EXPECT_TRUE(inspectionView->blameTable()->isVisible());
    EXPECT_EQ(inspectionView->blameTable()->model()->rowCount(), 1);
    EXPECT_GE(inspectionWindow->width(), 880);
    EXPECT_GE(inspectionWindow->height(), 560);
    const std::filesystem::path windowShot =
        test::saveScreenshot(*inspectionWindow, "file_inspection_window");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(windowShot.string()))));

    // The inspection closes with its repository window.
    QPointer<QWidget> watched(inspectionWindow);
    QPointer<RepositoryStore> store(&open.store());
    open.window->close();
    ASSERT_TRUE(store);
    EXPECT_EQ(views::shownFileInspection(*store), nullptr);
    EXPECT_TRUE(inspection->isCancelled());
    EXPECT_TRUE(test::waitFor([&] { return !watched || !watched->isVisible(); }));
}

// The blame Find File opens is the working tree's, whose lines have no line history: the window
// says so where the Line History button is, and says where a line history is.
TEST(FileFinderView, AWorkingTreeBlameSaysWhereALineHistoryIs) {
    FinderWindow open;
    open.repo.commit_file("notes.txt", "one\ntwo\nthree\n", "first");
    open.repo.commit_file("notes.txt", "one\n2\nthree\n", "second");
    open.repo.write("notes.txt", "one\n2\nthree\nlocal\n");
    ASSERT_TRUE(open.open());
    ASSERT_TRUE(open.openFinder());
    ASSERT_TRUE(open.search(QStringLiteral("notes")));
    QTest::keyClick(open.view()->searchField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([] { return inspectionWindows().size() == 1; }));
    auto* view = inspectionWindows().front()->findChild<FileInspectionView*>();
    ASSERT_NE(view, nullptr);
    FileInspectionStore& inspection = view->store();
    ASSERT_TRUE(test::waitFor([&] { return inspection.blame() && !inspection.isLoading(); }));
    ASSERT_TRUE(inspection.blame()->isWorkingTree);
    // Committed lines chosen: still no line history, and the hint says why and where one is.
    QTableView& table = *view->blameTable();
    ASSERT_EQ(table.model()->rowCount(), 4);
    const auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect cell = table.visualRect(table.model()->index(row, 1));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers, cell.center());
    };
    clickRow(1, {});
    clickRow(2, Qt::ShiftModifier);
    EXPECT_FALSE(view->lineHistoryButton()->isEnabled());
    EXPECT_TRUE(view->lineHistoryHint()->isVisible());
    EXPECT_EQ(view->lineHistoryHint()->text(), LocalizedText::lineHistoryWorkingTreeHint());
    test::saveScreenshot(*view->window(), "file_inspection_working_tree_blame");
}

TEST(FileFinderView, ManyMatchesShowTheBestTwoHundredWithTheCountAndTheLimitText) {
    FinderWindow open;
    for (int index = 0; index < 350; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "list/file-%03d.txt", index);
        open.repo.write(name, "x\n");
    }
    open.repo.commit_all("many");
    ASSERT_TRUE(open.open());
    ASSERT_TRUE(open.openFinder());
    RepositoryFileFinderView& view = *open.view();

    ASSERT_TRUE(open.search(QStringLiteral("file")));
    EXPECT_EQ(open.shownRows().size(), 200u);
    EXPECT_EQ(open.shownRows().front(), QStringLiteral("list/file-000.txt"));
    EXPECT_EQ(open.shownRows().back(), QStringLiteral("list/file-199.txt"));
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("200 / 350"));
    EXPECT_TRUE(view.limitLabel()->isVisible());
    EXPECT_EQ(view.limitLabel()->text(), LocalizedText::fileFinderLimited());

    ASSERT_TRUE(open.search(QStringLiteral("file-01")));
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("10 / 10"));
    EXPECT_FALSE(view.limitLabel()->isVisible());

    ASSERT_TRUE(open.search(QStringLiteral("nothing")));
    EXPECT_EQ(view.results(), RepositoryFileFinderView::Results::empty);
    EXPECT_EQ(view.countLabel()->text(), QStringLiteral("0 / 0"));
    EXPECT_FALSE(view.blameButton()->isEnabled());
    EXPECT_FALSE(view.historyButton()->isEnabled());
    test::saveScreenshot(*open.window, "file_finder_empty");

    // An alert over the finder: the finder comes back with its text once it is dismissed.
    open.store().assignPresentedError(QStringLiteral("Something failed."));
    EXPECT_EQ(open.view(), nullptr);
    EXPECT_NE(views::shownFileFinder(open.store()), nullptr);
    open.store().dismissPresentedError();
    ASSERT_TRUE(test::waitFor([&] { return open.view() != nullptr && open.view()->isVisible(); }));
    EXPECT_EQ(open.view()->searchField()->text(), QStringLiteral("nothing"));
    ASSERT_TRUE(test::waitFor([&] { return !open.view()->finder().isLoading(); }));
    EXPECT_EQ(open.view()->results(), RepositoryFileFinderView::Results::empty);
}

TEST(FileFinderView, ASubmoduleOffersItsHistoryButNeverABlame) {
    FinderWindow open;
    open.repo.commit_file("lib.c", "x\n", "lib");
    open.repo.git(
        {"update-index", "--add", "--cacheinfo", "160000," + open.repo.head() + ",vendor"});
    open.repo.git({"commit", "-q", "-m", "gitlink"});
    ASSERT_TRUE(open.open());
    ASSERT_TRUE(open.openFinder());
    RepositoryFileFinderView& view = *open.view();
    ASSERT_TRUE(open.search(QStringLiteral("vendor")));
    ASSERT_EQ(open.shownRows(), std::vector<QString>{QStringLiteral("vendor")});
    EXPECT_FALSE(view.blameButton()->isEnabled());
    EXPECT_TRUE(view.historyButton()->isEnabled());
    const std::unique_ptr<QMenu> menu = view.list()->menuForRow(0);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_FALSE(menu->actions().at(0)->isEnabled()) << "Blame";
    EXPECT_TRUE(menu->actions().at(1)->isEnabled()) << "File History";

    // Return and a double-click leave the finder open.
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    const QAbstractItemModel* model = view.list()->table()->model();
    QTest::mouseDClick(view.list()->table()->viewport(), Qt::LeftButton, {},
                       view.list()->table()->visualRect(model->index(0, 0)).center());
    EXPECT_NE(views::shownFileFinder(open.store()), nullptr);
    EXPECT_EQ(views::shownFileInspection(open.store()), nullptr);

    QTest::mouseClick(view.historyButton(), Qt::LeftButton);
    EXPECT_EQ(views::shownFileFinder(open.store()), nullptr);
    ASSERT_NE(views::shownFileInspection(open.store()), nullptr);
    EXPECT_EQ(views::shownFileInspection(open.store())->mode(), FileInspectionStore::Mode::history);
    EXPECT_TRUE(views::shownFileInspection(open.store())->directory());
    open.store().assignFileInspectionRequest(std::nullopt);
    EXPECT_TRUE(test::waitFor([&] { return inspectionWindows().empty(); }));
}

TEST(FileFinderView, EscapeOrCloseEndsTheFinderAndABareRepositoryNamesItsScope) {
    TempRepo work;
    work.commit_file("notes.txt", "n\n", "notes");
    TempRepo bare = TempRepo::clone(work.path().string(), {"--bare"});
    windows::RepositoryWindow window({}, QString::fromStdString(bare.path().string()));
    window.show();
    RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return store.repositoryInfo() && !store.isOpening(); }));
    ASSERT_TRUE(store.repositoryInfo()->isBare);
    // The finder is what this test is about, not how a bare repository's status reads.
    if (store.presentedError()) {
        store.dismissPresentedError();
    }

    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Close");
        store.openFileFinder();
        auto* view = qobject_cast<RepositoryFileFinderView*>(window.content().sheets()->sheet());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->scopeLabel()->text(), LocalizedText::fileFinderBareScope());
        RepositoryFileFinderStore& finder = view->finder();
        ASSERT_TRUE(test::waitFor([&] { return !finder.isLoading(); }));
        ASSERT_EQ(finder.files().size(), 1u);
        EXPECT_EQ(finder.files().front().displayPath, "notes.txt");
        if (escape) {
            QTest::keyClick(view->searchField(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(view->closeButton(), Qt::LeftButton);
        }
        EXPECT_EQ(views::shownFileFinder(store), nullptr);
        EXPECT_FALSE(window.content().sheets()->isVisible());
    }
}

TEST(FileFinderView, AFailedSearchExplainsItselfAndRetryShowsTheSearchAtOnce) {
    FinderWindow open;
    open.repo.commit_file("a.txt", "a\n", "a");
    ASSERT_TRUE(open.open());
    ASSERT_TRUE(open.openFinder());
    RepositoryFileFinderView& view = *open.view();
    RepositoryFileFinderStore& finder = view.finder();
    // More than the 1 KiB a search may be.
    view.searchField()->setText(QString(1100, QLatin1Char('a')));
    emit view.searchField()->textEdited(view.searchField()->text());
    ASSERT_TRUE(test::waitFor([&] { return finder.error().has_value(); }));
    EXPECT_EQ(view.results(), RepositoryFileFinderView::Results::failed);
    EXPECT_EQ(view.errorLabel()->text(), *finder.error());
    EXPECT_FALSE(view.blameButton()->isEnabled());
    EXPECT_FALSE(view.historyButton()->isEnabled());
    test::saveScreenshot(*open.window, "file_finder_failed");
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    EXPECT_EQ(view.results(), RepositoryFileFinderView::Results::loading);
    EXPECT_FALSE(finder.error().has_value());
    EXPECT_FALSE(view.refreshButton()->isEnabled());
}

// Escape while git lists the files for a search stops that git, and its answer never arrives.
TEST(FileFinderView, EscapeDuringASearchStopsItsGitAndDropsItsAnswer) {
    FinderWindow open;
    open.repo.commit_file("a.txt", "a\n", "a");
    test::HeldGit git("ls-files");
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    ASSERT_TRUE(open.open(options));
    git.arm();
    ASSERT_TRUE(open.openFinder());
    RepositoryFileFinderView& view = *open.view();
    const std::shared_ptr<RepositoryFileFinderStore> finder = views::shownFileFinder(open.store());
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    EXPECT_TRUE(finder->isLoading());
    EXPECT_EQ(view.results(), RepositoryFileFinderView::Results::loading);
    test::saveScreenshot(*open.window, "file_finder_searching");
    QElapsedTimer stopping;
    stopping.start();
    QTest::keyClick(view.searchField(), Qt::Key_Escape);
    EXPECT_EQ(views::shownFileFinder(open.store()), nullptr);
    EXPECT_FALSE(finder->isLoading());
    ASSERT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
    std::printf("held search stopped %lld ms after Escape\n",
                static_cast<long long>(stopping.elapsed()));
    git.release();
    for (int turn = 0; turn < 50; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_TRUE(finder->files().empty());
    EXPECT_FALSE(finder->error().has_value());
    EXPECT_FALSE(finder->isLoading());
}

TEST(FileInspectionWindow, FollowsTheStoresInspectionAndClearsItWhenClosed) {
    FinderWindow open;
    open.repo.commit_file("a.txt", "a\n", "a");
    open.repo.commit_file("b.txt", "b\n", "b");
    ASSERT_TRUE(open.open());
    RepositoryStore& store = open.store();
    const auto target = [](const char* path) {
        return RepositoryFileActionTarget{std::vector<std::uint8_t>(path, path + std::strlen(path)),
                                          QString::fromLatin1(path), std::nullopt, false};
    };

    store.openFileInspection(RepositoryFileAction::fileHistory, target("a.txt"));
    const std::shared_ptr<FileInspectionStore> first = views::shownFileInspection(store);
    ASSERT_EQ(inspectionWindows().size(), 1u);
    QPointer<QWidget> firstWindow = inspectionWindows().front();
    // The same request and model again: the same window.
    store.assignFileInspectionRequest(store.fileInspectionRequest());
    EXPECT_EQ(inspectionWindows(), std::vector<QWidget*>{firstWindow.data()});

    // Another model replaces the window; the earlier model stops.
    store.openFileInspection(RepositoryFileAction::blame, target("b.txt"));
    const std::shared_ptr<FileInspectionStore> second = views::shownFileInspection(store);
    EXPECT_TRUE(first->isCancelled());
    ASSERT_EQ(inspectionWindows().size(), 1u);
    QWidget* secondWindow = inspectionWindows().front();
    EXPECT_NE(secondWindow, firstWindow.data());
    EXPECT_TRUE(secondWindow->windowTitle().startsWith(QStringLiteral("b.txt")));
    EXPECT_EQ(views::shownFileInspection(store), second)
        << "the old window's closing left the new model";

    // The user closes it: the model stops and the store lets it go.
    auto* view = secondWindow->findChild<FileInspectionView*>();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(inspectionWindows().empty());
    EXPECT_TRUE(second->isCancelled());
    EXPECT_EQ(views::shownFileInspection(store), nullptr);

    // A new request opens a new window; clearing the store's model from elsewhere closes it.
    store.openFileInspection(RepositoryFileAction::fileHistory, target("a.txt"));
    ASSERT_EQ(inspectionWindows().size(), 1u);
    const std::shared_ptr<FileInspectionStore> third = views::shownFileInspection(store);
    store.assignFileInspectionRequest(std::nullopt);
    EXPECT_TRUE(inspectionWindows().empty());
    EXPECT_TRUE(third->isCancelled());
}

TEST(FileInspectionWindow, TakesAsMuchOfTheScreenAsItMayUpToItsFullSize) {
    struct Case {
        std::optional<QRect> area;
        QSize size;
    };
    const Case cases[] = {
        {QRect(0, 0, 1280, 800), QSize(1200, 760)},
        {QRect(0, 0, 1024, 700), QSize(1024, 660)},
        {QRect(0, 25, 2560, 1415), QSize(1200, 780)},
        {std::nullopt, QSize(1200, 780)},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(fileInspectionWindowSize(row.area), row.size);
    }
}

}  // namespace
}  // namespace corvane::views
