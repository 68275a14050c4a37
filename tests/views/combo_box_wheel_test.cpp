/*
 * Drives the combo boxes of the repository window and of the settings page through one check,
 * expectWheelLeavesItAlone. Each WheelCase says how to reach a control, how to read the state
 * behind it as text, and how to leave again. The check turns the wheel without the focus and
 * compares index and text with those taken before; for most controls it then repeats the turn with
 * the focus, to prove that the wheel can have an effect. The cases share one window, store and
 * repository and run in order, so each must close its sheet before the next begins.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "core/scoped_variable.h"
#include "settings/background_synced_settings.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "shell/repository_toolbar.h"
#include "store/external_tool_settings.h"
#include "store/repository_store.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "views/confirmations/tag_delete_view.h"
#include "views/diff/apply_patch_sheet.h"
#include "views/history/commit_tree_outline_model.h"
#include "views/history/commit_tree_store.h"
#include "views/history/commit_tree_view.h"
#include "views/history/history_operation_view.h"
#include "views/history/history_table_model.h"
#include "views/history/history_table_view.h"
#include "views/history/history_view.h"
#include "views/history/interactive_rebase_view.h"
#include "views/kit/combo_box.h"
#include "views/kit/tab_sheet_host.h"
#include "views/page_window_testing.h"
#include "views/pages/worktree_sheets.h"
#include "views/pages/worktree_view.h"
#include "views/reflog/reflog_view.h"
#include "views/refs/tag_remote_operation_view.h"
#include "views/refs/tag_view.h"
#include "views/settings/external_tools_settings_view.h"
#include "views/status/ignore_preview_view.h"
#include "views/status_views_testing.h"
#include "views/sync/sync_operation_view.h"
#include "windows/repository_window.h"
#include "windows/settings_window.h"

// Every combo box of the views, reached where it lives in the real window: a wheel turned over
// it while the keyboard is elsewhere (as on the way down a page or a sheet) changes neither the
// choice it shows nor the setting, request or plan behind it.
namespace corvane::views {
namespace {

using shell::RepositoryMenus;
using test::TempRepo;
using testing::PageWindow;

// One control: how the user comes to it, and what it drives, as text to compare.
struct WheelCase {
    // Goes into the failure trace, since the cases share the same assertions.
    const char* name;
    // Shows the control and answers it, or nothing if it never showed (after a failure).
    std::function<QComboBox*(PageWindow&)> reach;
    // Called before and after the wheel turns and compared for equality. It reads the store, model
    // or settings rather than the combo box, so a change that the control does not show is caught
    // too.
    std::function<std::string(PageWindow&, QComboBox&)> driven;
    // Puts the window back for the next control (closes the sheet).
    std::function<void(PageWindow&)> leave;
    // A wheel over the same control with the focus in it changes it: the event reaches it and
    // there is something to change to. Left out where that choice would start real work (a
    // change of the git in use).
    bool turnsWithFocus = true;
};

// The repository: a merge with commits after it, two remotes, a tag, a branch no worktree has
// and an untracked file.
struct WheelRepo {
    // Bare repositories, because git by default refuses a push to the branch checked out in a
    // non-bare one. Two of them give the remote pickers a second entry to turn to.
    TempRepo origin{TempRepo::Options{.bare = true}};
    TempRepo mirror{TempRepo::Options{.bare = true}};
    TempRepo repo;
    std::string merge;
    std::string patch;

    WheelRepo() {
        repo.commit_file("a.txt", "a\n", "base");
        repo.create_branch("side");
        repo.checkout("side");
        repo.commit_file("side.txt", "side\n", "side work");
        repo.checkout("main");
        repo.commit_file("main.txt", "main\n", "main work");
        // Both branches have a commit of their own by now, so this makes a true merge with two
        // parents: "main work" first, "side work" second. The parent pickers need such a commit.
        repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
        merge = repo.head();
        // Commits on top of the merge give an interactive rebase started from the merge something
        // to plan.
        repo.commit_file("one.txt", "one\n", "C1");
        repo.commit_file("two.txt", "two\n", "C2");
        repo.git({"branch", "feature"});
        repo.git({"tag", "v1"});
        repo.git({"remote", "add", "origin", "file://" + origin.path().string()});
        repo.git({"remote", "add", "mirror", "file://" + mirror.path().string()});
        repo.git({"push", "--quiet", "origin", "main"});
        repo.git({"push", "--quiet", "mirror", "main"});
        // The upstream is set after the pushes, since origin/main exists only once main has been
        // pushed there.
        repo.git({"branch", "--set-upstream-to=origin/main", "main"});
        repo.write("a.txt", "A\n");
        // Taken while a.txt holds "A" and then undone by the checkout, so the patch applies to the
        // tree the window will see.
        patch = repo.git({"diff"});
        repo.git({"checkout", "--", "a.txt"});
        // Stays untracked for the whole test: it is the file the ignore sheet is opened for and
        // the one entry expected in the final status.
        repo.write("notes.tmp", "tmp\n");
    }
};

// Asks the host first, so a host that reports no sheet gives null whatever sheet() would answer.
QWidget* shownTabSheet(PageWindow& tab) {
    return tab.host().showsSheet() ? tab.host().sheet() : nullptr;
}

// Sends Escape where a real key press would go: to the focused widget if it lies inside the sheet,
// otherwise to the sheet. A failed assertion returns from this helper only; the calling loop has
// to look for it.
void escapeSheet(PageWindow& tab) {
    QWidget* focus = QApplication::focusWidget();
    QWidget* sheet = shownTabSheet(tab);
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(focus != nullptr && sheet->isAncestorOf(focus) ? focus : sheet, Qt::Key_Escape);
    ASSERT_TRUE(tab.gone());
    // Closing the sheet may leave store work running, and the next control must not start in the
    // middle of it.
    ASSERT_TRUE(test::waitFor([&] { return tab.idle(); }));
}

// The counterpart of escapeSheet for the sync panel, which is a sheet host of its own, so its
// showsSheet() is what tells that the sheet has closed.
void escapeSyncSheet(PageWindow& tab) {
    TabSheetHost& panel = *tab.window->content().syncPanel();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(panel.sheet(), nullptr);
    QTest::keyClick(focus != nullptr && panel.sheet()->isAncestorOf(focus) ? focus : panel.sheet(),
                    Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !panel.showsSheet(); }));
}

// The window may hold several history views; the first visible one counts, and null means that
// none is showing yet.
HistoryView* historyPage(PageWindow& tab) {
    for (HistoryView* view : tab.window->findChildren<HistoryView*>()) {
        if (view->isVisible()) {
            return view;
        }
    }
    return nullptr;
}

// Opens the commit menu of the row of `oid` on the history page and chooses `action` there.
QWidget* chooseFromHistoryMenu(PageWindow& tab, const std::string& oid, const char* action) {
    tab.store().selectWorkspaceSection(store::WorkspaceSection::history);
    HistoryView* page = nullptr;
    // The page is looked up again on each poll, because it may appear late. The row is required as
    // well: rowOf() stays negative until the commit has been loaded.
    if (!test::waitFor([&] {
            page = historyPage(tab);
            return page != nullptr && tab.idle() && !tab.store().isLoadingHistory() &&
                   page->table()->historyModel().rowOf(oid) >= 0;
        })) {
        ADD_FAILURE() << "the history never showed " << oid;
        return nullptr;
    }
    HistoryTableView& table = *page->table();
    // The menu is owned here and never popped up; its actions are triggered directly. It lives
    // until the function returns, so it outlasts whatever the action opens at once.
    std::unique_ptr<QMenu> menu(table.menuForRow(table.historyModel().rowOf(oid)));
    for (QAction* item : menu->actions()) {
        // Matched by the action's data and not by its label, so a change of wording does not
        // matter. If nothing matches, no sheet opens and the wait below reports the failure.
        if (item->data().toString() == QString::fromLatin1(action)) {
            EXPECT_TRUE(item->isEnabled()) << action;
            item->trigger();
        }
    }
    if (!test::waitFor([&] { return shownTabSheet(tab) && shownTabSheet(tab)->isVisible(); })) {
        ADD_FAILURE() << "no sheet for " << action;
        return nullptr;
    }
    return shownTabSheet(tab);
}

// Waits for the tags to load, selects the one with the given name and answers the page only if it
// shows the detail state. An unknown name selects nothing. The state is read straight after the
// selection, without a wait.
TagView* tagPage(PageWindow& tab, const std::string& name) {
    tab.store().selectWorkspaceSection(store::WorkspaceSection::tags);
    TagView* page = nullptr;
    if (!test::waitFor([&] {
            page = tab.window->findChild<TagView*>();
            return page && page->isVisible() && !tab.store().isLoadingTags() &&
                   !tab.store().tags().empty();
        })) {
        return nullptr;
    }
    for (const bindings::TagInfo& tag : tab.store().tags()) {
        if (tag.displayName == name) {
            tab.store().selectTag(tag);
        }
    }
    return page->state() == TagView::State::detail ? page : nullptr;
}

// Flattens the plan in its order, so a changed action, message or order gives a different text. An
// item with action value 1 and message "C1", for example, adds "1C1;".
std::string actionsOf(const store::RepositoryStore& store) {
    std::string planned;
    for (const client::InteractiveRebaseDraftItem& item : store.interactiveRebaseItems()) {
        planned += std::to_string(static_cast<int>(item.action)) + item.message + ";";
    }
    return planned;
}

// Runs one case from reach to leave. The first half needs the control unfocused; the second gives
// it the focus and expects the opposite. A failed ASSERT returns before leave, so the sheet may
// still be open and the caller should not go on.
void expectWheelLeavesItAlone(PageWindow& tab, const WheelCase& row) {
    SCOPED_TRACE(row.name);
    QComboBox* combo = row.reach(tab);
    ASSERT_NE(combo, nullptr) << "the control showed";
    // A plain QComboBox would pass the null check above, so the type is tested separately.
    ASSERT_TRUE(qobject_cast<ComboBox*>(combo) != nullptr) << "it is the kit's combo box";
    ASSERT_TRUE(test::waitFor([&] { return combo->isVisible() && combo->isEnabled(); }));
    ASSERT_GE(combo->count(), 2) << "a wheel would have something to turn to";
    if (combo->hasFocus()) {
        // The sheet gave it the focus: the keyboard goes elsewhere, as a click elsewhere does.
        combo->clearFocus();
    }
    ASSERT_FALSE(combo->hasFocus());
    const int index = combo->currentIndex();
    // Taken after the focus has moved away, so anything that losing the focus sets off is part of
    // the starting state.
    const std::string before = row.driven(tab, *combo);
    // Turned towards the entries there are, so that a wheel that did reach it would show.
    const int towards = index + 1 < combo->count() ? -1 : 1;
    // With two entries and index 0, 0 + 1 < 2 holds and the wheel turns by -1, down to entry 1. At
    // index 1 the test fails and it turns by 1, back up to entry 0. At an end of the list the
    // wrong direction would change nothing and prove nothing.
    for (int turn = 0; turn < 3; ++turn) {
        test::wheelOver(*combo, towards);
    }
    // Lets posted events run first, so a change made through the event loop is seen by the checks
    // that follow.
    QCoreApplication::processEvents();
    EXPECT_EQ(combo->currentIndex(), index);
    EXPECT_FALSE(combo->hasFocus()) << "the wheel gives it no focus";
    // A wheel that did get through might start store work. Waiting for idle lets its result arrive
    // before the state is compared.
    EXPECT_TRUE(test::waitFor([&] { return tab.idle(); }));
    EXPECT_EQ(row.driven(tab, *combo), before);

    // Only worth knowing where the wheel left it alone.
    if (row.turnsWithFocus && !::testing::Test::HasFailure()) {
        // HasFailure() covers the whole running test, so a failure at an earlier control also
        // skips this half for the later ones.
        combo->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(combo->hasFocus());
        test::wheelOver(*combo, towards);
        EXPECT_NE(combo->currentIndex(), index) << "with the focus, the wheel turns it";
        // Polled, because the store may take over the new choice later than the combo box shows
        // it.
        EXPECT_TRUE(test::waitFor([&] { return tab.idle() && row.driven(tab, *combo) != before; }))
            << "and what it drives follows";
    }
    row.leave(tab);
}

// Visits the repository window's controls first and the settings page last, against one real
// repository.
TEST(ComboBoxes, AWheelOverAnyOfThemWithoutTheFocusChangesNothing) {
    // A second git, found last on the search path (it runs the first), gives the settings page's
    // git picker something to turn to. It is put there before the window starts any git: every
    // git that starts reads the environment.
    test::TempDir gits("corvane-wheel-git");
    {
        const std::filesystem::path second = gits.path() / "git";
        std::string first = test::run_process({"sh", "-c", "command -v git"}).out;
        // find() gives npos when the output has no newline, and erase() would throw on that.
        // Capped at the size, it erases nothing: "/usr/bin/git\n" loses its end, "/usr/bin/git"
        // stays as it is.
        first.erase(std::min(first.find('\n'), first.size()));
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete before it is made executable and run.
        std::ofstream(second) << "#!/bin/sh\nexec '" << first << "' \"$@\"\n";
        std::filesystem::permissions(second, std::filesystem::perms::owner_all);
    }
    // Added at the end, so a plain lookup of git still finds the first one: a PATH of "/usr/bin"
    // becomes "/usr/bin:" followed by the temporary directory.
    const std::string searchPath = std::getenv("PATH") + (":" + gits.path().string());
    const test::ScopedVariable lastGit("PATH", searchPath.c_str());
    WheelRepo setup;
    TempRepo& repo = setup.repo;
    PageWindow tab(repo.path());
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    const std::string merge = setup.merge;
    const auto none = [](PageWindow&) {};

    const std::vector<WheelCase> cases = {
        {"reflog scope",
         [](PageWindow& w) -> QComboBox* {
             QAction* show = w.window->menus().action(RepositoryMenus::Command::showReflog);
             EXPECT_TRUE(show->isEnabled());
             show->trigger();
             ReflogView* page = nullptr;
             test::waitFor([&] {
                 // Cleared on each poll, so a view seen earlier but hidden since is not kept.
                 page = nullptr;
                 for (ReflogView* view : w.window->findChildren<ReflogView*>()) {
                     if (view->isVisible()) {
                         page = view;
                     }
                 }
                 return page != nullptr && !w.store().isLoadingReflog() &&
                        !w.store().reflogEntries().empty();
             });
             return page ? page->scopePicker() : nullptr;
         },
         [](PageWindow& w, QComboBox&) {
             return std::string(w.store().reflogAllReferences() ? "all" : "HEAD");
         },
         none},
        {"sync remote",
         [](PageWindow& w) -> QComboBox* {
             shell::MainWindowContent& content = w.window->content();
             QToolButton* fetch =
                 content.toolbar()->button(shell::RepositoryToolbar::Control::fetch);
             // A click on a disabled button does nothing, so the button must be ready before the
             // mouse is used.
             EXPECT_TRUE(test::waitFor([&] { return fetch->isEnabled(); }));
             QTest::mouseClick(fetch, Qt::LeftButton);
             SyncOperationView* dialog = nullptr;
             test::waitFor([&] {
                 // The cast gives null while no sheet or another one is up. The picker is used
                 // only after the configuration has loaded, since its later arrival could change
                 // the choice on its own.
                 dialog = qobject_cast<SyncOperationView*>(content.syncPanel()->sheet());
                 return dialog != nullptr && !w.store().isLoadingSyncConfiguration() &&
                        w.store().syncConfiguration().has_value() &&
                        dialog->startButton()->isEnabled();
             });
             return dialog ? dialog->remotePicker() : nullptr;
         },
         [](PageWindow& w, QComboBox&) { return w.store().syncSelectedRemote().toStdString(); },
         [](PageWindow& w) { escapeSyncSheet(w); }},
        {"tag push remote",
         [](PageWindow& w) -> QComboBox* {
             TagView* page = tagPage(w, "v1");
             if (page == nullptr) {
                 return nullptr;
             }
             PageWindow::click(page->pushButton());
             auto* push = w.shown<TagRemoteOperationView>();
             if (push == nullptr || !test::waitFor([&] { return push->shownArea() == 1; })) {
                 return nullptr;
             }
             return push->remotePicker();
         },
         [](PageWindow& w, QComboBox&) { return w.store().tagSelectedRemote().toStdString(); },
         escapeSheet},
        {"tag delete remote",
         [](PageWindow& w) -> QComboBox* {
             TagView* page = tagPage(w, "v1");
             if (page == nullptr) {
                 return nullptr;
             }
             PageWindow::click(page->deleteButton());
             auto* remove = w.shown<TagDeleteView>();
             if (remove == nullptr) {
                 return nullptr;
             }
             // The remote picker shows only after this box is ticked. Nothing is deleted: the case
             // leaves the sheet with Escape.
             remove->remoteToggle()->click();
             test::waitFor([&] { return remove->remotePicker()->isVisible(); });
             return remove->remotePicker();
         },
         [](PageWindow& w, QComboBox&) { return w.store().tagSelectedRemote().toStdString(); },
         escapeSheet},
        {"worktree branch mode",
         [](PageWindow& w) -> QComboBox* {
             auto* page = w.show<WorktreeView>(store::WorkspaceSection::worktrees);
             if (page == nullptr) {
                 return nullptr;
             }
             PageWindow::click(page->createButton());
             auto* sheet = w.shown<WorktreeCreateView>();
             return sheet ? sheet->modePicker() : nullptr;
         },
         [](PageWindow& w, QComboBox&) {
             return std::to_string(static_cast<int>(w.store().worktreeBranchMode()));
         },
         escapeSheet},
        {"worktree existing branch",
         [](PageWindow& w) -> QComboBox* {
             auto* page = w.show<WorktreeView>(store::WorkspaceSection::worktrees);
             if (page == nullptr) {
                 return nullptr;
             }
             PageWindow::click(page->createButton());
             auto* sheet = w.shown<WorktreeCreateView>();
             if (sheet == nullptr) {
                 return nullptr;
             }
             // The existing-branch mode, chosen with the keyboard; then the path field.
             QComboBox* mode = sheet->modePicker();
             // Keys go to the focused picker, and from index 0 one press of Down reaches index 1.
             // The check after the loop ties that index to the existing-branch mode in the store.
             mode->setFocus();
             while (mode->currentIndex() < 1) {
                 QTest::keyClick(mode, Qt::Key_Down);
             }
             EXPECT_EQ(w.store().worktreeBranchMode(), store::WorktreeBranchMode::existingBranch);
             // Moves the focus out of the mode picker, as a user going on to the path would, so
             // neither picker has it when the wheel turns.
             sheet->pathField()->setFocus();
             return sheet->existingBranchPicker();
         },
         [](PageWindow& w, QComboBox&) { return w.store().worktreeExistingBranch().toStdString(); },
         escapeSheet},
        {"patch target",
         [&](PageWindow& w) -> QComboBox* {
             // The patch travels by the clipboard, as it does for a user. The sheet is ready once
             // the check of the patch has left a report.
             QGuiApplication::clipboard()->setText(QString::fromStdString(setup.patch));
             w.store().applyPatchFromClipboard();
             ApplyPatchSheet* sheet = nullptr;
             test::waitFor([&] {
                 sheet = w.window->findChild<ApplyPatchSheet*>();
                 return sheet != nullptr && sheet->isVisible() && !w.store().isCheckingPatch() &&
                        w.store().patchCheckReport().has_value();
             });
             // Found by its type, as the first combo box below the sheet.
             return sheet ? sheet->findChild<QComboBox*>() : nullptr;
         },
         [](PageWindow& w, QComboBox&) {
             return std::to_string(static_cast<int>(w.store().patchApplyTarget()));
         },
         escapeSheet},
        {"ignore rule",
         [](PageWindow& w) -> QComboBox* {
             w.store().selectWorkspaceSection(store::WorkspaceSection::fileStatus);
             FileStatusPage* page = w.window->content().fileStatusPage();
             if (!test::waitFor([&] { return page->isVisible(); })) {
                 return nullptr;
             }
             QMenu* menu = testing::openContextMenu(*page->listView(client::ChangeArea::unstaged),
                                                    "notes.tmp");
             if (menu == nullptr) {
                 return nullptr;
             }
             testing::chooseMenuEntry(menu, QStringLiteral("Ignore Files…"));
             w.window->activateWindow();
             auto* sheet = w.shown<IgnorePreviewView>();
             // The rule behind the picker can be read once the store is ready to confirm. Until
             // then the text for this case could be "none" and change without any wheel.
             if (sheet == nullptr || !test::waitFor([&] { return w.store().canConfirmIgnore(); })) {
                 return nullptr;
             }
             return sheet->rulePicker();
         },
         [](PageWindow& w, QComboBox&) {
             const auto& shown = w.store().ignoreConfirmation();
             return shown ? std::to_string(static_cast<int>(shown->kind)) : std::string("none");
         },
         escapeSheet},
        {"interactive rebase row action",
         [&](PageWindow& w) -> QComboBox* {
             // The helper answers a plain widget, or null on failure. The cast passes null on and
             // also rejects a sheet of the wrong type.
             auto* view = qobject_cast<InteractiveRebaseView*>(
                 chooseFromHistoryMenu(w, merge, "interactiveRebase"));
             if (view == nullptr) {
                 return nullptr;
             }
             // The picker acts on the selected row, so one is selected first; the focus then goes
             // to the plan and not to the picker.
             view->selectRow(0);
             view->plan()->setFocus();
             return view->actionPicker();
         },
         [](PageWindow& w, QComboBox&) { return actionsOf(w.store()); }, escapeSheet},
        {"mainline parent of a revert",
         [&](PageWindow& w) -> QComboBox* {
             // Git cannot revert a merge without being told which parent is the mainline, so the
             // merge commit is what gives this sheet a parent to choose.
             auto* view =
                 qobject_cast<HistoryOperationView*>(chooseFromHistoryMenu(w, merge, "revert"));
             return view ? view->mainlineParentPicker() : nullptr;
         },
         [](PageWindow& w, QComboBox&) {
             return std::to_string(w.store().historyMainlineParent());
         },
         escapeSheet},
        {"commit files' parent",
         [&](PageWindow& w) -> QComboBox* {
             openCommitTree(w.store(), QString::fromStdString(merge));
             CommitTreeView* sheet = nullptr;
             test::waitFor([&] {
                 sheet = w.window->findChild<CommitTreeView*>();
                 return sheet != nullptr && sheet->isVisible() && sheet->model().root()->loaded;
             });
             if (sheet == nullptr) {
                 return nullptr;
             }
             // The merge brought side.txt in: against the first parent the file is new, against
             // the second it is unchanged. The choice of parent therefore matters for this file's
             // diff.
             for (const auto& node : sheet->model().root()->children) {
                 if (node->entry->name == "side.txt") {
                     sheet->outline()->setCurrentIndex(sheet->outlineModel()->indexOf(node.get()));
                 }
             }
             // The selected file finishes loading before the mode is switched, so the document
             // awaited next belongs to the diff.
             test::waitFor([&] { return !sheet->model().isLoading(); });
             QTest::mouseClick(sheet->diffModeButton(), Qt::LeftButton);
             test::waitFor(
                 [&] { return !sheet->model().isLoading() && sheet->model().document(); });
             sheet->outline()->setFocus();
             return sheet->parentPicker();
         },
         [](PageWindow& w, QComboBox&) -> std::string {
             auto* sheet = w.window->findChild<CommitTreeView*>();
             return sheet ? std::to_string(sheet->model().parentIndex()) : "none";
         },
         [](PageWindow& w) {
             auto* sheet = w.window->findChild<CommitTreeView*>();
             ASSERT_NE(sheet, nullptr);
             QTest::keyClick(sheet, Qt::Key_Escape);
             // The store dropping its commit tree is the sign that the sheet is closed, so this
             // case does not use escapeSheet.
             ASSERT_TRUE(test::waitFor([&] { return w.store().commitTree() == nullptr; }));
         }},
    };
    for (const WheelCase& row : cases) {
        expectWheelLeavesItAlone(tab, row);
        // After a fatal failure a sheet may still cover the window, and each later control would
        // fail for that reason alone.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    // Opening the sheets and turning their wheels, even with the focus, only prepared operations.
    // The untracked file from the setup is still the single entry.
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? notes.tmp\n") << "nothing was changed";

    // The settings page's two: the editor and the git in use.
    tab.window->menus().action(RepositoryMenus::Command::settings)->trigger();
    // Asked for right after the menu action, without a wait, so the action has to open the window
    // before it returns.
    windows::SettingsWindow* window = windows::SettingsWindow::shown();
    ASSERT_NE(window, nullptr);
    ExternalToolsSettingsView& page = *window->page();
    settings::BackgroundSyncedSettings& defaults = store.preferencesDefaults();
    // The list of gits may fill in late. Two entries are the first git and the script placed at
    // the end of the search path.
    ASSERT_TRUE(test::waitFor(
        [&] { return page.gitPicker()->isEnabled() && page.gitPicker()->count() >= 2; }));
    // Wraps a settings control as a WheelCase, so the same check serves a window that is not a
    // page of the repository. The combo box already exists, so reach only scrolls to it. The last
    // value leaves out the turn with the focus.
    const auto settingsCase = [&](const char* name, QComboBox* combo,
                                  std::function<std::string()> driven) {
        return WheelCase{
            name,
            [&page, combo](PageWindow&) {
                // The wheel has to land on a control inside the visible part of the scroll area.
                page.scrollArea()->ensureWidgetVisible(combo);
                return combo;
            },
            [driven](PageWindow&, QComboBox&) { return driven(); },
            [&](PageWindow&) {
                // There is no sheet to close here; leaving means that no change of git is still
                // under way.
                ASSERT_TRUE(test::waitFor([&] { return !store.isChangingGitExecutable(); }));
            },
            false};
    };
    for (const WheelCase& row : {
             settingsCase("settings editor", page.editorPreset(),
                          [&] {
                              // Read from the stored settings and not from the picker, so a value
                              // written without a visible change would show up.
                              return defaults.value(QLatin1String(store::externalEditorPresetKey))
                                  .toString()
                                  .toStdString();
                          }),
             settingsCase("settings git", page.gitPicker(),
                          [&] { return store.gitExecutable().toStdString(); }),
         }) {
        expectWheelLeavesItAlone(tab, row);
    }
    window->close();
}

}  // namespace
}  // namespace corvane::views
