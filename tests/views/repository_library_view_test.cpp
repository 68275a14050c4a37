/*
 * Drives the repository library through real windows: key presses, menu actions and store calls go
 * in, and shown paths, stored entries and tab counts are checked. The helpers first wait for a
 * tab's store to come to rest, then find the quick switch sheet, its rows and their menus by
 * object name. Two tests go through the sheet opened by keyboard, and two look at the welcome
 * page, filled and while a repository opens. Library entries are seen across the tabs' stores, so
 * a test reads through one store what another tab recorded. Much of the work ends later in the
 * event loop, hence the many waits.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "shell/repository_welcome_view.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_library_view.h"
#include "views/library/repository_quick_switch_sheet.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/repository_window_id.h"

namespace corvane::views {
namespace {

using store::RepositoryStore;
using test::TempDir;
using test::TempRepo;
using text::LocalizedText;

using test::qpath;

// Canonical form with symbolic links resolved, which is how the library keys its rows and entries.
// Comparing with the path as given would fail wherever the temporary folder itself is reached
// through a link.
QString realPath(const TempRepo& repo) {
    return qpath(std::filesystem::canonical(repo.path()));
}

// True once a snapshot exists and no open, mutation or refresh is running. Tests wait for this
// before acting, so that a late result of the opening cannot change the store in the middle of a
// check.
bool libraryStoreSettled(const RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight() && !store.isRefreshing();
}

// Looked up anew on each call, so the answer follows the active tab. The session is dereferenced
// unchecked: call it only while a tab is active.
RepositoryStore& activeStore(const windows::RepositoryWindow& window) {
    return *window.workspace().activeSession()->store();
}

// Null both when no sheet is up and when the sheet is of another type, since qobject_cast passes
// null through. That lets the tests wait for opening and closing with the same call.
RepositoryQuickSwitchSheet* quickSwitchOf(const windows::RepositoryWindow& window) {
    return qobject_cast<RepositoryQuickSwitchSheet*>(window.content().sheets()->sheet());
}

// Presses Ctrl+Alt+O where the keyboard is, as the user does, and waits for the sheet.
RepositoryQuickSwitchSheet* openQuickSwitch(windows::RepositoryWindow& window) {
    // A window without a focused child gets the key itself, so the shortcut has a receiver in
    // either case.
    QWidget* focus = window.focusWidget() != nullptr ? window.focusWidget() : &window;
    QTest::keyClick(focus, Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    // Existence alone is not enough: the callers type into the sheet and read its focus right
    // away, so it must be visible too. On a timeout the caller gets null and has to assert on it.
    if (!test::waitFor([&] {
            return quickSwitchOf(window) != nullptr && quickSwitchOf(window)->isVisible();
        })) {
        return nullptr;
    }
    return quickSwitchOf(window);
}

// Drops order and duplicates, for checks that care about which repositories are listed and not
// about their sorting.
std::set<QString> asSet(const QStringList& paths) {
    return {paths.begin(), paths.end()};
}

// Searches the menu's own actions without descending into submenus, and gives null if none has the
// name.
QAction* actionNamed(QMenu& menu, const QString& name) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() == name) {
            return action;
        }
    }
    return nullptr;
}

// The object name ends in the path exactly as the row holds it, so pass a canonical path. Null
// means that no such row exists, for example because a filter hides it.
QToolButton* actionsButton(RepositoryLibraryView& view, const QString& path) {
    return view.findChild<QToolButton*>(QStringLiteral("repositoryLibrary.actions.") + path);
}

// Whether the row of the path carries the note that a window shows its repository.
bool saysOpenWindow(const RepositoryLibraryView& view, const QString& path) {
    const auto* row = view.findChild<QWidget*>(QStringLiteral("repositoryLibrary.") + path);
    if (row == nullptr) {
        return false;
    }
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    // Compares whole label texts with the localized note, so the check holds in any language but
    // needs the note to stand in a label of its own.
    return std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text() == LocalizedText::libraryOpenWindow();
    });
}

// An unknown path counts as not pinned: the test of the optional comes first and keeps it from
// being dereferenced empty. An entry without the flag gives false as well, by toBool's default.
bool isPinned(const RepositoryStore& store, const QString& path) {
    const std::optional<qsizetype> index = store.repositoryLibrary().entryIndex(path);
    return index &&
           store.repositoryLibrary().entries.at(*index).toObject().value(u"isPinned").toBool();
}

// Walks one window through the life of library entries. The steps build on each other: three tabs
// are opened, beta is pinned and unpinned, alpha is removed, and delta, which has no tab yet, is
// opened last.
TEST(RepositoryLibraryView, ListsRealPathsPinsUnpinsRemovesAndQuickSwitchOpensInATab) {
    TempRepo alpha;
    alpha.commit_file("a.txt", "a\n", "first");
    TempRepo beta;
    beta.commit_file("b.txt", "b\n", "first");
    TempRepo gamma;
    gamma.commit_file("c.txt", "c\n", "first");
    TempRepo delta;
    delta.commit_file("d.txt", "d\n", "first");
    TempDir links("corvane-links");
    const std::filesystem::path link = links.path() / "gamma-through-a-link";
    // Gamma is opened through this link alone, so a row under its real path proves that the
    // library resolved the link.
    std::filesystem::create_directory_symlink(gamma.path(), link);

    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow({}, qpath(alpha.path()));
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return libraryStoreSettled(window->store()); }));
    // One at a time: the tab count is taken afresh before each open, and the next open starts only
    // after the new tab has settled.
    for (const QString& path : {qpath(beta.path()), qpath(link)}) {
        const auto before = window->workspace().tabs().size();
        ASSERT_TRUE(window->workspace().openRepository(store::RepositoryPath::resolve(path)));
        ASSERT_TRUE(test::waitFor([&] {
            return window->workspace().tabs().size() == before + 1 &&
                   libraryStoreSettled(activeStore(*window));
        }));
    }
    // Bound after the loop, to the store of the tab active by then. The reference does not move
    // when another tab becomes active later.
    RepositoryStore& store = activeStore(*window);

    RepositoryQuickSwitchSheet* sheet = openQuickSwitch(*window);
    ASSERT_NE(sheet, nullptr);
    RepositoryLibraryView& view = *sheet->libraryView();
    // Typing must work at once, without a click into the field first.
    EXPECT_EQ(QApplication::focusWidget(), view.searchField());
    const std::set<QString> opened{realPath(alpha), realPath(beta), realPath(gamma)};
    ASSERT_TRUE(test::waitFor([&] { return asSet(view.shownPaths()) == opened; }))
        << "the link is listed by the folder it leads to";
    EXPECT_FALSE(view.shownPaths().contains(qpath(link)));
    // Each of them is open in a tab of this window, and its row says so.
    for (const QString& path : opened) {
        EXPECT_TRUE(saysOpenWindow(view, path)) << path.toStdString();
    }
    const auto picture = test::saveScreenshot(*window, "library_quick_switch_many");
    EXPECT_TRUE(test::showsContent(QImage(qpath(picture))));

    // Pinning from the row's actions puts it first; the sheet stays open.
    QToolButton* betaActions = actionsButton(view, realPath(beta));
    ASSERT_NE(betaActions, nullptr);
    ASSERT_EQ(betaActions->menu()->actions().front()->text(),
              LocalizedText::forAction(LocalizedText::libraryPin()));
    // The first menu item toggles the pin; its text, checked just before, tells which way it will
    // go.
    betaActions->menu()->actions().front()->trigger();
    ASSERT_TRUE(test::waitFor([&] {
        return !view.shownPaths().isEmpty() && view.shownPaths().front() == realPath(beta);
    }));
    EXPECT_TRUE(isPinned(store, realPath(beta)));
    // The same pointer as before shows that the sheet was neither closed nor replaced by a new
    // one.
    EXPECT_EQ(quickSwitchOf(*window), sheet);

    // Opened again through the link spelled with a trailing separator, the folder keeps its one
    // entry, which pinning pins without adding a second.
    ASSERT_TRUE(
        window->workspace().openRepository(store::RepositoryPath::resolve(qpath(link) + "/")));
    // Three entries for alpha, beta and gamma. A path compared as plain text would have made the
    // link with its slash a fourth.
    EXPECT_EQ(store.repositoryLibrary().entries.size(), 3);
    store.setRepositoryPinned(realPath(gamma), true);
    EXPECT_EQ(store.repositoryLibrary().entries.size(), 3);
    EXPECT_TRUE(isPinned(store, realPath(gamma)));

    // Unpinning: the same item now says so.
    betaActions = actionsButton(view, realPath(beta));
    // The button is fetched again instead of reusing the earlier pointer, which would dangle if
    // pinning had rebuilt the rows.
    ASSERT_NE(betaActions, nullptr);
    ASSERT_EQ(betaActions->menu()->actions().front()->text(),
              LocalizedText::forAction(LocalizedText::libraryUnpin()));
    betaActions->menu()->actions().front()->trigger();
    ASSERT_TRUE(test::waitFor([&] { return !isPinned(store, realPath(beta)); }));

    // Removing: gone from the document and the recent list at once, without a question.
    QToolButton* alphaActions = actionsButton(view, realPath(alpha));
    ASSERT_NE(alphaActions, nullptr);
    // Found by name and not by position, so new items in the menu do not disturb this step.
    QAction* remove = actionNamed(*alphaActions->menu(),
                                  QStringLiteral("repositoryLibrary.remove.") + realPath(alpha));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    ASSERT_TRUE(test::waitFor([&] { return !view.shownPaths().contains(realPath(alpha)); }));
    EXPECT_FALSE(store.repositoryLibrary().entryIndex(realPath(alpha)).has_value());
    // Loads the document again through the persistence, so a removal made only in memory would be
    // caught.
    EXPECT_FALSE(store.libraryPersistence().load().entryIndex(realPath(alpha)).has_value());
    EXPECT_FALSE(store.recentRepositoryPaths().contains(realPath(alpha)));
    // Alpha was opened by its unresolved path, so both spellings are checked: either one left
    // behind would keep it in the recent list.
    EXPECT_FALSE(store.recentRepositoryPaths().contains(qpath(alpha.path())));

    // Escape closes the sheet and changes nothing more.
    QTest::keyClick(view.searchField(), Qt::Key_Escape);
    // The store's flag drops within the key press, while the sheet itself may go later. That is
    // why the next line waits.
    EXPECT_FALSE(store.isRepositoryQuickSwitchPresented());
    ASSERT_TRUE(test::waitFor([&] { return quickSwitchOf(*window) == nullptr; }));

    // A repository of the library that no tab shows: part of its name and Return open it in a
    // new tab of this window.
    store.recordRecentRepository(qpath(delta.path()));
    sheet = openQuickSwitch(*window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->libraryView()->searchField()->text().isEmpty())
        << "each opening starts anew";
    // Every test repository's folder is "repo"; the folder above it tells them apart.
    const QString name = qpath(delta.path().parent_path().filename());
    QTest::keyClicks(sheet->libraryView()->searchField(), name.right(6));
    // Read straight after typing without a wait, so the filter has to apply as the keys arrive.
    // Exactly one match also makes it certain which repository Return opens.
    ASSERT_EQ(sheet->libraryView()->shownPaths(), QStringList{realPath(delta)});
    EXPECT_FALSE(saysOpenWindow(*sheet->libraryView(), realPath(delta)));
    const auto filtered = test::saveScreenshot(*window, "library_quick_switch_filtered");
    EXPECT_TRUE(test::showsContent(QImage(qpath(filtered))));
    const auto tabs = window->workspace().tabs().size();
    QTest::keyClick(sheet->libraryView()->searchField(), Qt::Key_Return);
    EXPECT_FALSE(store.isRepositoryQuickSwitchPresented());
    ASSERT_TRUE(test::waitFor([&] {
        return window->workspace().tabs().size() == tabs + 1 &&
               libraryStoreSettled(activeStore(*window));
    }));
    std::string top = delta.git({"rev-parse", "--show-toplevel"});
    // Cuts the line end that git prints. For "/t/repo\n" the last other character is at 6, so
    // erasing starts at 7. Output of nothing but line ends gives npos, which plus one wraps to 0
    // and empties the string.
    top.erase(top.find_last_not_of('\n') + 1);
    // Asks for the active store again, because the reference above still belongs to the earlier
    // tab.
    EXPECT_EQ(QString::fromStdString(activeStore(*window).repositoryInfo()->rootPath),
              QString::fromStdString(top));
    window->closeNow();
}

// Checks what Return may do in three states: git not ready, a workspace filter in force, and no
// match. Beta is recorded without being opened, so the window keeps a single tab throughout.
TEST(RepositoryLibraryView, ReturnFollowsTheOpenButtonsAndAGoneWorkspaceFilterLetsGo) {
    TempRepo alpha;
    alpha.commit_file("a.txt", "a\n", "first");
    TempRepo beta;
    beta.commit_file("b.txt", "b\n", "first");
    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow({}, qpath(alpha.path()));
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return libraryStoreSettled(window->store()); }));
    RepositoryStore& store = window->store();
    store.recordRecentRepository(qpath(beta.path()));
    RepositoryQuickSwitchSheet* sheet = openQuickSwitch(*window);
    ASSERT_NE(sheet, nullptr);
    RepositoryLibraryView& view = *sheet->libraryView();
    ASSERT_TRUE(test::waitFor([&] { return view.shownPaths().size() == 2; }));

    // While git is being checked the rows cannot be opened, and neither can Return open one.
    const client::GitRuntimeState ready = store.detectedGitRuntimeState();
    store.assignDetectedGitRuntimeState(client::GitRuntimeState::checking());
    auto* open =
        view.findChild<QPushButton*>(QStringLiteral("repositoryLibrary.open.") + realPath(beta));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(actionsButton(view, realPath(beta))->isEnabled()) << "its actions still work";
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    // A Return that opened something would have dismissed the sheet, so the flag still being set
    // and the single tab together show that it did nothing.
    EXPECT_TRUE(store.isRepositoryQuickSwitchPresented());
    EXPECT_EQ(window->workspace().tabs().size(), 1);
    store.assignDetectedGitRuntimeState(ready);

    // A new workspace becomes the filter: empty until a repository moves into it.
    view.beginWorkspaceEditing(std::nullopt);
    ASSERT_TRUE(view.workspaceEditor()->isVisible());
    QTest::keyClicks(view.workspaceNameField(), QStringLiteral("Tools"));
    QTest::keyClick(view.workspaceNameField(), Qt::Key_Return);
    // The id exists only after Return has committed the name, and the steps below use it to move
    // beta in and to delete the workspace.
    ASSERT_TRUE(view.selectedWorkspaceID().has_value());
    EXPECT_EQ(view.workspaceButton()->text(), QStringLiteral("Tools"));
    EXPECT_TRUE(view.shownPaths().isEmpty());
    EXPECT_TRUE(view.placeholder()->isVisible());
    store.setRepositoryWorkspace(realPath(beta), view.selectedWorkspaceID());
    // No wait here: the view has to follow the store's change within the call. Alpha stays hidden,
    // as it belongs to no workspace.
    EXPECT_EQ(view.shownPaths(), QStringList{realPath(beta)});

    // Deleted elsewhere (another window): the filter lets go rather than hiding everything.
    store.deleteLibraryWorkspace(*view.selectedWorkspaceID());
    EXPECT_FALSE(view.selectedWorkspaceID().has_value());
    // Both signs are needed: the button names the whole library again, and alpha and beta are both
    // back in the list.
    EXPECT_EQ(view.workspaceButton()->text(), LocalizedText::libraryAll());
    EXPECT_EQ(view.shownPaths().size(), 2);

    // A query that matches nothing shows the placeholder; Return then opens nothing.
    QTest::keyClicks(view.searchField(), QStringLiteral("no-such-repository-anywhere"));
    EXPECT_TRUE(view.shownPaths().isEmpty());
    EXPECT_TRUE(view.placeholder()->isVisible());
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_TRUE(store.isRepositoryQuickSwitchPresented());
    window->closeNow();
}

// Looks at the library in a window without a repository, first empty and then with 24 entries. It
// needs a library that starts with no entries; leftovers from another test would break the first
// check and the count.
TEST(RepositoryLibraryView, TheWelcomePageShowsTheLibrary) {
    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow({}, windows::RepositoryWindowID::welcome(), false);
    window->show();
    shell::MainWindowContent& content = window->content();
    // Comes before the lookup, so that the pages are complete when the library view is searched
    // for.
    content.finishBuilding();
    RepositoryLibraryView* view = content.welcomeView()->findChild<RepositoryLibraryView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return view->isVisible(); }));
    EXPECT_TRUE(view->shownPaths().isEmpty());
    EXPECT_TRUE(view->placeholder()->isVisible());
    const auto picture = test::saveScreenshot(*window, "library_welcome_empty");
    EXPECT_TRUE(test::showsContent(QImage(qpath(picture))));

    // Many entries: pinned first, some in a workspace, some with the status last seen.
    RepositoryStore& store = window->store();
    TempDir folders("corvane-library-many");
    const std::optional<QString> tools = store.createLibraryWorkspace(QStringLiteral("Tools"));
    ASSERT_TRUE(tools.has_value());
    QStringList paths;
    for (int index = 0; index < 24; ++index) {
        const std::filesystem::path folder = folders.path() / ("project " + std::to_string(index));
        // The folder must exist before the next line, since canonical fails on a missing path.
        // Plain folders are enough, as nothing here opens them as repositories.
        std::filesystem::create_directories(folder);
        paths.append(qpath(std::filesystem::canonical(folder)));
        store.recordRecentRepository(paths.back());
    }
    // Index 3 was recorded neither first nor last, so sorting by time in either direction would
    // not bring it to the front; only the pin does.
    store.setRepositoryPinned(paths.at(3), true);
    store.setRepositoryWorkspace(paths.at(5), tools);
    store.setRepositoryWorkspace(paths.at(7), tools);
    for (int index = 0; index < 24; index += 2) {
        store.updateRepositoryLibraryEntry(paths.at(index), [&](QJsonObject& entry) {
            // Even indices get a summary, twelve in all. Index 14, for example, is 2 ahead and 4
            // behind with 14 changed files, seen 14 hours ago; index 0 has zeros throughout and
            // was seen just now. The pinned entry and the two in the workspace are odd and stay
            // without one.
            QJsonObject summary{{QStringLiteral("ahead"), index % 3},
                                {QStringLiteral("behind"), index % 5},
                                {QStringLiteral("changedFiles"), index},
                                {QStringLiteral("observedAt"), QDateTime::currentDateTimeUtc()
                                                                   .addSecs(-3600 * index)
                                                                   .toString(Qt::ISODateWithMs)}};
            // Multiples of four name a branch, as 12 does; 14 leaves the key out, so the rows are
            // drawn with and without it.
            if (index % 4 == 0) {
                summary.insert(QStringLiteral("branch"), QStringLiteral("main"));
            }
            entry.insert(QStringLiteral("summary"), summary);
        });
    }
    ASSERT_TRUE(test::waitFor([&] { return view->shownPaths().size() == 24; }));
    EXPECT_EQ(view->shownPaths().front(), paths.at(3)) << "the pinned entry comes first";
    const auto many = test::saveScreenshot(*window, "library_welcome_many");
    EXPECT_TRUE(test::showsContent(QImage(qpath(many))));
    window->closeNow();
}

// Between the end of an open and its pages being built the welcome still shows, and it goes on
// saying that the repository opens: the library would show for a moment and build its rows. It
// is not even made for a tab that opens a repository.
TEST(RepositoryLibraryView, StaysHiddenWhileAnOpenedRepositorysPagesAreBuilt) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    QPointer<windows::RepositoryWindow> window = new windows::RepositoryWindow({}, realPath(repo));
    window->show();
    RepositoryStore& store = window->store();
    shell::MainWindowContent& content = window->content();
    shell::RepositoryWelcomeView* welcome = content.welcomeView();
    bool shownWithRepository = false;
    // Covers a library made before the connection below exists, which its handler would not have
    // seen being made.
    bool made = welcome->findChild<RepositoryLibraryView*>() != nullptr;
    // Samples at every change of the store, because a library shown only briefly would be gone by
    // the time the wait ends. Both flags latch: once true they stay true.
    QObject::connect(&store, &RepositoryStore::changed, welcome, [&] {
        auto* library = welcome->findChild<RepositoryLibraryView*>();
        made = made || library != nullptr;
        // The pointer is tested before isVisible, since normally there is no library view here. A
        // visible library counts only once the repository's info is present, which is the stretch
        // between opening and built pages.
        shownWithRepository =
            shownWithRepository || (store.repositoryInfo() && library && library->isVisible());
    });
    ASSERT_TRUE(test::waitFor([&] { return libraryStoreSettled(store) && content.isBuilt(); }));
    EXPECT_FALSE(shownWithRepository);
    EXPECT_FALSE(made);
    // Still the opening state even after the pages are built: the welcome never fell back to
    // showing the library in between.
    EXPECT_EQ(welcome->presentation(), shell::RepositoryWelcomeView::Presentation::opening);
    EXPECT_EQ(welcome->openingName()->text(),
              QString::fromStdString(std::filesystem::canonical(repo.path()).filename().string()));
    window->closeNow();
}

}  // namespace
}  // namespace corvane::views
