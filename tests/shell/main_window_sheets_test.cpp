/*
 * Runs real repository windows over temporary git repositories and checks what lies over a tab's
 * content against the state of that tab's store. A test opens a window, waits until its store has
 * settled, then puts a request on the store or clicks a widget and reads both sides: the request
 * in the store and the sheet in the tab's host. Loading, showing and hiding can finish later in
 * the event loop, so such checks poll through waitFor. Where a write must be seen while it runs, a
 * held git executable stops it until the test lets it go. Results that matter on disk are read
 * back from git rather than from the store.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "shell/main_window_content.h"
#include "shell/operation_progress_chip.h"
#include "shell/recent_repository_removal_menu.h"
#include "shell/repository_menus.h"
#include "shell/repository_toolbar.h"
#include "shell/repository_welcome_view.h"
#include "shell/status_area.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/finder/repository_file_finder_store.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_setup_view.h"
#include "views/refs/tag_create_view.h"
#include "views/refs/tag_remote_operation_view.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"

namespace corvane::shell {
namespace {

using store::RepositoryStore;
using test::TempRepo;
using text::LocalizedText;

// This reads the state of one instant, so the tests poll it. The snapshot test comes first because
// a store that has loaded nothing yet may show no activity either, and would otherwise pass as
// settled.
bool settledWithoutDiagnostics(const RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight() && !store.isRefreshing() && !store.diagnosticsActivity();
}

QString pathOf(const TempRepo& repo) {
    return QString::fromStdString(repo.path().string());
}

// The cast is unchecked and the result is dereferenced, so the tab must already have its content
// host. The two-tab test waits for both hosts before it calls this.
MainWindowContent& contentOf(const windows::RepositoryTabSession& tab) {
    return *static_cast<MainWindowContent*>(tab.contentHost());
}

QWidget* sheetOf(const MainWindowContent& content) {
    return content.sheets()->sheet();
}

// Null means either no sheet or a sheet of another kind. Use sheetOf where any sheet at all would
// matter.
views::TagCreateView* tagSheetOf(const MainWindowContent& content) {
    return qobject_cast<views::TagCreateView*>(content.sheets()->sheet());
}

// The tab behind gets a tag request and the front tab a stash request, then the tabs are switched
// twice. At each stop the hidden tab must keep its request in the store while showing no sheet,
// and the tab in front must show its own.
TEST(MainWindowSheets, EachSheetShowsOverItsOwnTabOnlyAndComesBackWithIt) {
    TempRepo first;
    first.commit_file("a.txt", "a\n", "first");
    TempRepo second;
    second.commit_file("b.txt", "b\n", "second");
    // The QPointer turns null if the window is destroyed, so it cannot dangle after a close.
    QPointer<windows::RepositoryWindow> window = new windows::RepositoryWindow({}, pathOf(first));
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return settledWithoutDiagnostics(window->store()); }));
    ASSERT_TRUE(window->workspace().openRepository(store::RepositoryPath::resolve(pathOf(second))));
    // Checked before indexing: the two references below need both sessions to exist.
    ASSERT_EQ(window->workspace().tabs().size(), 2);
    windows::RepositoryTabSession& back = *window->workspace().tabs()[0];
    windows::RepositoryTabSession& front = *window->workspace().tabs()[1];
    ASSERT_TRUE(test::waitFor([&] {
        // The order of the conditions matters: the front store is tested for null before it is
        // dereferenced. The content hosts are awaited too, because contentOf relies on them.
        return window->workspace().activeID() == front.id() && front.store() &&
               settledWithoutDiagnostics(*front.store()) && back.contentHost() &&
               front.contentHost();
    }));
    RepositoryStore& backStore = *back.store();
    RepositoryStore& frontStore = *front.store();
    EXPECT_FALSE(backStore.isTabVisible());

    // The tab behind asks for a sheet: it waits there, and the tab in front stays usable.
    backStore.presentTagCreation(std::nullopt);
    // The request is recorded at once although its tab is hidden; what waits for the tab is the
    // sheet.
    ASSERT_TRUE(backStore.tagCreateRequest().has_value());
    EXPECT_EQ(tagSheetOf(contentOf(back)), nullptr);
    EXPECT_EQ(tagSheetOf(contentOf(front)), nullptr);
    EXPECT_FALSE(contentOf(front).sheets()->isVisible());
    QToolButton* find = contentOf(front).toolbar()->button(RepositoryToolbar::Control::findFile);
    // A simulated click on a disabled button has no effect, so the button must be enabled before
    // the click can prove anything about the tab.
    ASSERT_TRUE(test::waitFor([&] { return find->isEnabled(); }));
    QTest::mouseClick(find, Qt::LeftButton);
    ASSERT_NE(views::shownFileFinder(frontStore), nullptr) << "the front tab takes clicks";
    frontStore.closeFileFinder();
    // The finder has to be gone before the stash request, so that the sheet found next can be put
    // down to that request.
    ASSERT_TRUE(test::waitFor([&] { return !contentOf(front).sheets()->isVisible(); }));
    frontStore.presentStashCreation();
    ASSERT_TRUE(frontStore.stashCreateRequest().has_value());
    ASSERT_NE(sheetOf(contentOf(front)), nullptr);
    // The two stores share no requests: the stash asked for in front must not turn up in the tab
    // behind.
    EXPECT_FALSE(backStore.stashCreateRequest().has_value());

    // Bringing the other tab forward: its sheet shows, the stash sheet waits with its tab.
    window->workspace().selectTab(back.id());
    ASSERT_TRUE(test::waitFor([&] { return backStore.isTabVisible(); }));
    EXPECT_EQ(sheetOf(contentOf(front)), nullptr);
    EXPECT_TRUE(frontStore.stashCreateRequest().has_value()) << "leaving the tab writes nothing";
    // Selecting the tab makes its store visible first; the sheet may be built and shown some
    // events later, so existence and visibility are polled together.
    ASSERT_TRUE(test::waitFor([&] {
        return tagSheetOf(contentOf(back)) != nullptr && tagSheetOf(contentOf(back))->isVisible();
    }));
    views::TagCreateView* tagSheet = tagSheetOf(contentOf(back));
    const auto picture = test::saveScreenshot(*window, "shell_window_sheet_over_its_tab");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));
    // The id is copied as a string because the next call replaces the request it belongs to.
    const QString firstRequest = backStore.tagCreateRequest()->id;

    // A new request replaces what the sheet shows.
    backStore.presentTagCreation(QStringLiteral("HEAD"));
    // Each presentation gets an id of its own, which is how a repeated request for the same kind
    // of sheet can be told from the one before.
    ASSERT_NE(backStore.tagCreateRequest()->id, firstRequest);
    // The old sheet pointer is compared and not dereferenced, since the view it names may be gone
    // once the new request has replaced it.
    EXPECT_TRUE(test::waitFor([&] {
        return tagSheetOf(contentOf(back)) != nullptr && tagSheetOf(contentOf(back)) != tagSheet;
    }));
    QTest::keyClick(tagSheetOf(contentOf(back)), Qt::Key_Escape);
    EXPECT_FALSE(backStore.tagCreateRequest().has_value()) << "closing ends the request";

    // Going back completes the round trip: the stash request was left untouched in the store, so
    // its sheet must return without being asked for again.
    window->workspace().selectTab(front.id());
    ASSERT_TRUE(test::waitFor([&] { return frontStore.isTabVisible(); }));
    EXPECT_TRUE(test::waitFor([&] {
        return sheetOf(contentOf(front)) != nullptr && sheetOf(contentOf(front))->isVisible();
    })) << "the stash sheet is back with its tab";
    // Escape ended the tag request, so nothing is left for the tab behind to show.
    EXPECT_EQ(tagSheetOf(contentOf(back)), nullptr);
    window->closeNow();
}

TEST(MainWindowSheets, TagPushHasASheetOfItsOwn) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    // The tag gives the push something to name. The stash entry made below is a witness: it must
    // still be there, unchanged, after the sheet has been opened and closed.
    repo.git({"tag", "v1"});
    repo.write("a.txt", "changed\n");
    repo.git({"stash", "push", "--quiet", "-m", "kept"});
    QPointer<windows::RepositoryWindow> window = new windows::RepositoryWindow({}, pathOf(repo));
    window->show();
    RepositoryStore& store = window->store();
    ASSERT_TRUE(test::waitFor([&] { return settledWithoutDiagnostics(store); }));
    // The tags are loaded on request, and the list must hold one before front() may be called on
    // it.
    store.loadTags();
    ASSERT_TRUE(test::waitFor([&] { return !store.tags().empty(); }));

    // The tag push is a sheet of its own: without remotes it says so, and Escape closes it with
    // nothing pushed.
    store.presentTagPush(store.tags().front());
    ASSERT_TRUE(test::waitFor([&] {
        auto* sheet =
            qobject_cast<views::TagRemoteOperationView*>(window->content().sheets()->sheet());
        return sheet != nullptr && sheet->isVisible() && sheet->shownArea() == 2;
    }));
    auto* push = qobject_cast<views::TagRemoteOperationView*>(window->content().sheets()->sheet());
    // The repository was created without a remote, so there is no target and the button must stay
    // disabled.
    EXPECT_FALSE(push->pushButton()->isEnabled());
    QTest::keyClick(push, Qt::Key_Escape);
    EXPECT_FALSE(store.tagRemoteRequest().has_value());
    EXPECT_TRUE(test::waitFor([&] { return !window->content().sheets()->showsSheet(); }));
    // No progress value means that no push was started, which the closed sheet alone would not
    // show.
    EXPECT_FALSE(store.tagRemoteProgress().has_value());
    // Git's own subject for the stash is "On main: kept", built from the branch and the message
    // given above. Together with the single branch it shows that the repository was left as it
    // was.
    EXPECT_EQ(repo.git({"stash", "list", "--format=%s"}), "On main: kept\n");
    EXPECT_EQ(repo.git({"branch", "--format=%(refname:short)"}), "main\n");
    window->closeNow();
}

TEST(MainWindowSheets, TheProgressChipShowsAWriteThatNoSheetReports) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    repo.write("f.txt", "2\n");
    test::HeldGit git{"add"};
    client::GitClient::Options options;
    // The window's git client runs this executable, so the path must be in the options before the
    // window is created.
    options.gitExecutable = git.path();
    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow(options, pathOf(repo));
    // A fixed size keeps the geometry checks and the picture independent of the default window
    // size.
    window->resize(1220, 760);
    window->show();
    RepositoryStore& store = window->store();
    ASSERT_TRUE(test::waitFor([&] { return settledWithoutDiagnostics(store); }));
    MainWindowContent& content = window->content();
    EXPECT_FALSE(content.progressChip()->isVisible());

    store.selectChangeItems(store.changeItems().unstaged, std::nullopt);
    // Arming comes after the window has settled and before the write, so that the held command is
    // the one this test starts.
    git.arm();
    store.toggleStagingOfSelection();
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
    ASSERT_TRUE(store.showsMutationProgressChip());
    OperationProgressChip& chip = *content.progressChip();
    ASSERT_TRUE(test::waitFor([&] { return chip.isVisible(); }));
    EXPECT_EQ(chip.messageLabel()->text(), store.statusMessage());
    EXPECT_FALSE(store.statusMessage().isEmpty());
    // In the workspace's bottom trailing corner, whole, and the status area shows its dot.
    const QRect workspace = content.workspace()->rect();
    // A widget's geometry() is in its parent's coordinates while rect() starts at 0,0, so these
    // comparisons take the chip to be a direct child of the workspace.
    EXPECT_TRUE(workspace.contains(chip.geometry()));
    // QRect::right() is left + width - 1 on both sides, so the offsets cancel. In a workspace 1000
    // wide, right is 999 and the chip must end at 987.
    EXPECT_EQ(workspace.right() - chip.geometry().right(), 12);
    EXPECT_EQ(workspace.bottom() - chip.geometry().bottom(), 12);
    EXPECT_GE(chip.messageLabel()->width(), chip.messageLabel()->sizeHint().width())
        << "the message is never clipped";
    EXPECT_FALSE(content.statusArea()->showsSpinner()) << "the chip reports the write";
    const auto path = test::saveScreenshot(*window, "shell_window_progress_chip");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(path.string()))));

    // The held command has to be let go before the window closes; only then can the mutation end
    // and the chip disappear.
    git.release();
    ASSERT_TRUE(test::waitFor([&] { return !store.isMutating(); }));
    EXPECT_TRUE(test::waitFor([&] { return !chip.isVisible(); }));
    // The delay must not have cost the write: git lists the file as staged.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "f.txt\n");
    window->closeNow();
}

TEST(MainWindowContent, TheWelcomeSetupButtonsAskTheStoreAndADroppedFolderOpens) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    QPointer<windows::RepositoryWindow> window = new windows::RepositoryWindow({}, std::nullopt);
    window->show();
    // Git is detected in the background, and the setup buttons are expected to be enabled once it
    // is ready.
    ASSERT_TRUE(test::waitFor([&] {
        return window->store().detectedGitRuntimeState().state() ==
               client::GitRuntimeState::Case::ready;
    }));
    // Cloning and initializing each show their sheet, in a tab of their own; Escape closes it.
    for (const QString& title :
         {text::LocalizedText::repositoryClone(), text::LocalizedText::repositoryInitialize()}) {
        SCOPED_TRACE(title.toStdString());
        QPushButton* button = nullptr;
        for (QPushButton* candidate :
             window->content().welcomeView()->findChildren<QPushButton*>()) {
            // The button carries the action form of the title, while the sheet's heading further
            // down is compared with the plain title.
            if (candidate->text() == text::LocalizedText::forAction(title)) {
                button = candidate;
            }
        }
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(window->store().repositorySetupRequest().has_value());
        EXPECT_EQ(window->store().repositorySetupRequest()->mode,
                  title == text::LocalizedText::repositoryClone()
                      ? store::RepositorySetupMode::clone
                      : store::RepositorySetupMode::initialize);
        views::RepositorySetupView* setup = nullptr;
        // The lambda assigns setup by reference, so after the wait the pointer names the view that
        // was found visible.
        ASSERT_TRUE(test::waitFor([&] {
            setup = qobject_cast<views::RepositorySetupView*>(window->content().sheets()->sheet());
            return setup != nullptr && setup->isVisible();
        }));
        EXPECT_EQ(setup->titleLabel()->text(), title);
        // The key goes to the focused widget when that lies inside the sheet, as a real key press
        // would, and otherwise to the sheet itself. focusWidget() may be null, hence the first
        // test.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && setup->isAncestorOf(focus) ? focus : setup,
                        Qt::Key_Escape);
        EXPECT_FALSE(window->store().repositorySetupRequest().has_value());
        ASSERT_TRUE(test::waitFor([&] { return window->content().sheets()->sheet() == nullptr; }));
        // Closing the sheet leaves its tab behind. The tab is closed so that the next round starts
        // again from the welcome view with no tabs.
        window->workspace().closeTab(window->workspace().activeSession()->id());
        ASSERT_TRUE(test::waitFor([&] { return window->workspace().tabs().isEmpty(); }));
    }
    EXPECT_TRUE(window->content().welcomeView()->openButton()->isEnabled());

    // Sends a drag-enter and a drop to the content shown at the time of the call and returns
    // whether the drop was accepted. sendEvent delivers before it returns, so the mime data on the
    // stack outlives both events.
    const auto drop = [&](const QList<QUrl>& urls) {
        MainWindowContent& content = window->content();
        QMimeData data;
        data.setUrls(urls);
        const QPointF centre = QPointF(content.rect().center());
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&content, &enter);
        EXPECT_TRUE(enter.isAccepted()) << "anything with URLs may be dropped";
        QDropEvent event(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&content, &event);
        return event.isAccepted();
    };
    const QUrl file = QUrl::fromLocalFile(pathOf(repo) + QStringLiteral("/a.txt"));
    EXPECT_FALSE(drop({file})) << "a file alone is refused";
    EXPECT_FALSE(window->store().isOpening());
    EXPECT_FALSE(window->store().repositoryInfo().has_value());

    // The file comes first on purpose: the handler has to go on to a later URL instead of judging
    // the drop by its first one.
    EXPECT_TRUE(drop({file, QUrl::fromLocalFile(pathOf(repo))}));
    EXPECT_TRUE(test::waitFor([&] {
        // Canonical paths are compared because a temporary directory may be reached through a
        // symbolic link, and then two spellings name the same folder.
        return window->store().repositoryInfo() &&
               QFileInfo(QString::fromStdString(window->store().repositoryInfo()->rootPath))
                       .canonicalFilePath() == QFileInfo(pathOf(repo)).canonicalFilePath();
    })) << "the folder after the file opens";
    window->closeNow();
}

TEST(RecentRepositoryRemovalMenu, TellsSameNamedFoldersApartAndRemovesTheChosenOne) {
    struct Case {
        QString path;
        QStringList paths;
        QString name;
    };
    // The separator is built once from UTF-8, so the expected names below can be put together from
    // it.
    const QString dash = QString::fromUtf8(" \u2014 ");
    // Folder names that differ only in case count as equal: "app" and "App" each get their full
    // path added, while "app" beside "tool" stays short. A trailing slash does not empty the name,
    // and "a&b" comes back with its ampersand as it is.
    const std::vector<Case> cases = {
        {"/home/me/app", {"/home/me/app", "/home/me/tool"}, "app"},
        {"/home/me/app", {"/home/me/app", "/work/App"}, "app" + dash + "/home/me/app"},
        {"/work/App", {"/home/me/app", "/work/App"}, "App" + dash + "/work/App"},
        {"/home/me/app/", {"/home/me/app/"}, "app"},
        {"/srv/a&b", {"/srv/a&b"}, "a&b"},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(recentRemovalDisplayName(row.path, row.paths), row.name)
            << row.path.toStdString();
    }

    TempRepo kept;
    kept.commit_file("k.txt", "k\n", "kept");
    TempRepo removed;
    removed.commit_file("r.txt", "r\n", "removed");
    QPointer<windows::RepositoryWindow> window = new windows::RepositoryWindow({}, pathOf(removed));
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return settledWithoutDiagnostics(window->store()); }));
    ASSERT_TRUE(window->workspace().openRepository(store::RepositoryPath::resolve(pathOf(kept))));
    ASSERT_TRUE(test::waitFor([&] {
        // At least two entries are asked for, so further ones in the recent list do no harm.
        return settledWithoutDiagnostics(window->store()) &&
               window->store().recentRepositoryPaths().size() >= 2;
    }));
    RepositoryStore& store = window->store();
    // A copy of the list, so it still holds the removed path when the two states are compared.
    const QStringList before = store.recentRepositoryPaths();
    QMenu* recent = window->menus().recentMenu();
    // Emitting the signal stands in for opening the menu, without a popup that would wait for
    // input.
    emit recent->aboutToShow();
    RecentRepositoryRemovalMenu* removal = window->menus().recentRemovalMenu();
    ASSERT_TRUE(recent->actions().contains(removal->menuAction()));
    EXPECT_TRUE(removal->isEnabled());
    // Equal sizes are asserted first because the loop uses one index for both lists.
    ASSERT_EQ(removal->actions().size(), before.size());
    QAction* chosen = nullptr;
    for (int index = 0; index < before.size(); ++index) {
        QAction* item = removal->actions()[index];
        EXPECT_EQ(item->toolTip(), before[index]) << "the recent order, each with its path";
        if (QFileInfo(item->toolTip()).fileName() == QFileInfo(pathOf(removed)).fileName()) {
            chosen = item;
        }
    }
    ASSERT_NE(chosen, nullptr);
    // The path is copied before the trigger, so the checks after it do not depend on the action
    // still existing.
    const QString chosenPath = chosen->toolTip();
    chosen->trigger();
    EXPECT_TRUE(test::waitFor([&] { return !store.recentRepositoryPaths().contains(chosenPath); }));
    for (const QString& path : before) {
        if (path != chosenPath) {
            EXPECT_TRUE(store.recentRepositoryPaths().contains(path))
                << "only the chosen path goes: " << path.toStdString();
        }
    }
    window->closeNow();
}

}  // namespace
}  // namespace corvane::shell
