/*
 * Runs history operations through the real window and checks the repository afterwards with plain
 * git. A test builds its commits first, calls open() to show the history page, then picks a
 * commit's menu action and works on the sheet that appears. Confirming starts work that ends
 * later, so the tests wait until the sheet is gone and the store is idle before they look at the
 * result. The same path serves the interactive rebase editor, and the helpers outside the fixture
 * check keyboard focus and count changed files.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/history/history_operation_view.h"
#include "views/history/history_table_model.h"
#include "views/history/history_table_view.h"
#include "views/history/history_view.h"
#include "views/history/interactive_rebase_view.h"
#include "views/kit/tab_sheet_host.h"
#include "windows/repository_window.h"

// Cherry-pick, revert and reset, opened from the history's commit menu and confirmed on their
// sheet in the real window, end where plain git ends in a scratch clone.
namespace corvane::views {
namespace {

using text::LocalizedText;

// The window is declared after the repository and so destroyed before it, while the folder still
// exists. It is null until open() runs, so the helpers that use the store, the page or the sheet
// host need open() first.
class HistoryOperationSheet : public ::testing::Test {
  protected:
    test::TempRepo repo;
    std::unique_ptr<windows::RepositoryWindow> window;

    // Call it once the commits a test starts from exist. The window has to be active because the
    // keyboard checks go through QApplication::focusWidget(), which is null while no window of the
    // application is active. The history action is waited for until it is enabled, since
    // triggering a disabled action does nothing.
    void open() {
        window = std::make_unique<windows::RepositoryWindow>(
            client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
        window->resize(1300, 850);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(test::waitFor([&] { return idle() && window->content().isBuilt(); }));
        QAction* action = window->menus().action(shell::RepositoryMenus::Command::showHistory);
        ASSERT_TRUE(test::waitFor([&] { return action->isEnabled(); }));
        action->trigger();
        ASSERT_TRUE(test::waitFor([&] { return page() != nullptr; }));
    }
    store::RepositoryStore& store() { return window->store(); }
    // Also waits for the history to load, which can still be under way after the snapshot is
    // there; a row looked up too early might be missing.
    bool idle() {
        const store::RepositoryStore& s = window->store();
        return s.snapshot() != nullptr && !s.isOpening() && !s.isMutating() &&
               !s.isRefreshInFlight() && !s.isLoadingHistory();
    }
    // Answers the visible page only, so it is null until the history is shown.
    HistoryView* page() {
        for (HistoryView* view : window->findChildren<HistoryView*>()) {
            if (view->isVisible()) {
                return view;
            }
        }
        return nullptr;
    }
    TabSheetHost& host() { return *window->content().sheets(); }
    // Waits until the tab shows HEAD at `head` and the history lists it and `oid`, then opens the
    // commit menu of its row and chooses `action` there; answers the sheet that shows then.
    QWidget* chooseFromMenu(const std::string& head, const std::string& oid, const char* action) {
        HistoryTableView& table = *page()->table();
        // A negative row means that the commit is not listed. The check on HEAD keeps the menu
        // from being opened on a state older than the last change to the repository.
        if (!test::waitFor([&] {
                return idle() && store().snapshot()->headOid == head &&
                       table.historyModel().rowOf(oid) >= 0 &&
                       table.historyModel().rowOf(head) >= 0;
            })) {
            ADD_FAILURE() << "the history never showed " << oid;
            return nullptr;
        }
        // The menu is never popped up: its action is found by the data string and triggered
        // directly, and the menu is deleted when this function returns. If no item carries the
        // string, nothing is triggered and the wait for a sheet below reports it.
        std::unique_ptr<QMenu> menu(table.menuForRow(table.historyModel().rowOf(oid)));
        for (QAction* item : menu->actions()) {
            if (item->data().toString() == QString::fromLatin1(action)) {
                EXPECT_TRUE(item->isEnabled()) << action;
                item->trigger();
            }
        }
        if (!test::waitFor([&] { return host().showsSheet() && host().sheet()->isVisible(); })) {
            ADD_FAILURE() << "no sheet for " << action;
            return nullptr;
        }
        return host().sheet();
    }
    // Null both when no sheet came up and when the sheet is of another type, so callers check the
    // result before using it. The rebase editor is such another type, and its test casts the
    // result of chooseFromMenu itself.
    HistoryOperationView* openSheet(const std::string& head, const std::string& oid,
                                    const char* action) {
        return qobject_cast<HistoryOperationView*>(chooseFromMenu(head, oid, action));
    }
    // Only asks for the refresh and returns. Callers wait for idle() themselves or rely on the
    // wait at the start of chooseFromMenu.
    void refresh() { store().requestRefresh(true, monitor::RepositoryRefreshScope::all(), false); }
};

// Walks up from the focused widget, so the sheet itself and anything nested in it count. With no
// focus at all the answer is false.
bool focusInside(const QWidget* sheet) {
    for (const QWidget* widget = QApplication::focusWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        if (widget == sheet) {
            return true;
        }
    }
    return false;
}

// Types the key into whatever holds the focus, as the keyboard does.
void typeIntoFocus(int key) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "something holds the focus";
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

// The focus is in the sheet, and Tab and Shift+Tab go round inside it and reach each of
// `reached`.
void expectTabsStayInside(const QWidget* sheet, const std::vector<const QWidget*>& reached) {
    ASSERT_TRUE(test::waitFor([&] { return focusInside(sheet); })) << "the sheet takes the focus";
    std::set<const QWidget*> visited;
    // Two steps forward and one back, four times over: counted from the start, the stops are 1, 2,
    // 1, 2, 3, 2, 3, 4, 3, 4, 5, 4. That tries both directions and gets five stops past the start,
    // so a shorter ring is gone round completely.
    for (int step = 0; step < 12; ++step) {
        // A failed assertion in a helper leaves only that helper. This wrapper makes it end the
        // caller as well, here and in the tests below.
        ASSERT_NO_FATAL_FAILURE(typeIntoFocus(step % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab));
        ASSERT_TRUE(focusInside(sheet)) << "step " << step;
        // Recorded after the key, so the widget that had the focus at first counts only once the
        // keys come back to it.
        visited.insert(QApplication::focusWidget());
    }
    for (const QWidget* widget : reached) {
        EXPECT_TRUE(visited.contains(widget))
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
}

std::string trackedChanges(const test::TempRepo& repo) {
    std::istringstream lines(repo.git({"status", "--porcelain"}));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        count += line.rfind("??", 0) != 0 ? 1 : 0;
    }
    return std::to_string(count);
}

TEST_F(HistoryOperationSheet, ResetInEachModeEndsAsPlainGit) {
    repo.commit_file("a.txt", "1\n", "one");
    repo.commit_file("b.txt", "b\n", "two");
    repo.commit_file("a.txt", "1\n3\n", "three");
    repo.commit_file("c.txt", "c\n", "four");
    const std::string start = repo.head();
    const std::string target = repo.rev_parse("HEAD~2");
    // Cloned after the last commit, so both repositories share the same commit ids and HEAD can be
    // compared directly.
    test::TempRepo scratch = test::TempRepo::clone(repo.path().string());
    scratch.git({"checkout", "-q", "main"});
    // Staged, unstaged and untracked work, the same in both repositories before each reset.
    const auto dirty = [&](const test::TempRepo& into) {
        into.git({"reset", "-q", "--hard", start});
        into.write("a.txt", "1\n3\nstaged\n");
        into.git({"add", "a.txt"});
        into.write("b.txt", "b\nunstaged\n");
        into.write("new.txt", "untracked\n");
    };
    open();
    struct Mode {
        const char* name;
        bindings::ResetMode mode;
    };
    for (const Mode& mode :
         {Mode{"soft", bindings::ResetMode::soft}, Mode{"mixed", bindings::ResetMode::mixed},
          Mode{"hard", bindings::ResetMode::hard}}) {
        SCOPED_TRACE(mode.name);
        dirty(repo);
        dirty(scratch);
        refresh();
        HistoryOperationView* shown = openSheet(start, target, "reset");
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->titleLabel()->text(), LocalizedText::historyReset());
        EXPECT_EQ(shown->mainlineParentPicker(), nullptr);
        // Every sheet starts at Mixed, whatever the one before chose.
        ASSERT_TRUE(shown->resetModeButton(bindings::ResetMode::mixed)->isChecked());
        QTest::mouseClick(shown->resetModeButton(mode.mode), Qt::LeftButton);
        // The click reaches the store at once, before anything is confirmed.
        EXPECT_EQ(store().historyResetMode(), mode.mode);
        const bool hard = mode.mode == bindings::ResetMode::hard;
        EXPECT_EQ(shown->overwriteLabel()->isVisible(), hard);
        if (hard) {
            // Two tracked files lose their changes; the untracked one stays.
            EXPECT_EQ(trackedChanges(repo), "2");
            EXPECT_EQ(shown->overwriteLabel()->text(), HistoryOperationView::overwriteText(2));
        }
        // The host fits the sheet to its new lines once the layout has taken them.
        ASSERT_TRUE(test::waitFor(
            [&] { return shown->height() >= shown->heightForWidth(shown->width()); }));
        test::saveScreenshot(*window, std::string("history_operation_reset_") + mode.name);
        ASSERT_TRUE(shown->confirmButton()->isEnabled());
        QTest::mouseClick(shown->confirmButton(), Qt::LeftButton);
        // The request is gone as soon as the click returns, while the sheet leaves and the reset
        // ends later, hence the wait that follows.
        EXPECT_FALSE(store().historyOperationRequest().has_value());
        ASSERT_TRUE(test::waitFor([&] { return !host().showsSheet() && idle(); }));
        scratch.git({"reset", "-q", std::string("--") + mode.name, target});
        EXPECT_EQ(repo.head(), scratch.head());
        // The two comparisons together tell the modes apart. After soft the index still differs
        // from the target in a.txt and c.txt. After mixed the index matches the target, and status
        // lists a.txt and b.txt as modified and c.txt and new.txt as untracked. After hard only
        // new.txt is left.
        EXPECT_EQ(repo.git({"diff", "--cached", "--stat"}),
                  scratch.git({"diff", "--cached", "--stat"}));
        EXPECT_EQ(repo.git({"status", "--porcelain"}), scratch.git({"status", "--porcelain"}));
        EXPECT_EQ(repo.read("new.txt"), "untracked\n");
    }

    // Escape closes the sheet and nothing moves.
    repo.git({"reset", "-q", "--hard", start});
    refresh();
    HistoryOperationView* shown = openSheet(start, target, "reset");
    ASSERT_NE(shown, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(store().historyOperationRequest().has_value());
    EXPECT_TRUE(test::waitFor([&] { return !host().showsSheet(); }));
    EXPECT_EQ(repo.head(), start);
}

// A hard reset confirmed after a refresh that read the references again and found them as
// shown acts on the first press. After a commit made outside, the press asks again, and the new
// sheet says inside itself why.
TEST_F(HistoryOperationSheet, HardResetActsOnOnePressUnlessTheRepositoryChanged) {
    repo.commit_file("a.txt", "1\n", "one");
    repo.commit_file("b.txt", "b\n", "two");
    repo.commit_file("c.txt", "c\n", "three");
    const std::string start = repo.head();
    const std::string target = repo.rev_parse("HEAD~1");
    open();
    HistoryOperationView* shown = openSheet(start, target, "reset");
    ASSERT_NE(shown, nullptr);
    // A sheet opened for the first time carries no such note, which gives the later check for it
    // its meaning.
    EXPECT_FALSE(shown->findChild<QLabel*>(QStringLiteral("historyOperation.askedAgain")));
    QTest::mouseClick(shown->resetModeButton(bindings::ResetMode::hard), Qt::LeftButton);
    // Writes the value the branch already has, so the references are touched but nothing moves.
    repo.git({"update-ref", "refs/heads/main", start});
    refresh();
    // The press has to come after the refresh has ended, since the test is about what the refresh
    // found.
    ASSERT_TRUE(test::waitFor([&] { return idle(); }));
    QTest::mouseClick(shown->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !host().showsSheet() && idle(); }));
    EXPECT_EQ(repo.head(), target);

    const std::string before = repo.rev_parse("HEAD~1");
    shown = openSheet(target, before, "reset");
    ASSERT_NE(shown, nullptr);
    QTest::mouseClick(shown->resetModeButton(bindings::ResetMode::hard), Qt::LeftButton);
    repo.commit_file("outside.txt", "x\n", "outside");
    const std::string outside = repo.head();
    refresh();
    // The sheet stays open over this wait. The store must know the outside commit before the
    // press, or the press would meet the old state.
    ASSERT_TRUE(test::waitFor([&] { return idle() && store().snapshot()->headOid == outside; }));
    QTest::mouseClick(shown->confirmButton(), Qt::LeftButton);
    // A sheet still showing is not enough, as the old one may not have gone yet. The wait ends
    // when the host holds a different object that is visible.
    ASSERT_TRUE(test::waitFor([&] {
        auto* renewed = qobject_cast<HistoryOperationView*>(host().sheet());
        return host().showsSheet() && renewed != nullptr && renewed != shown &&
               renewed->isVisible();
    }));
    // Taken from the host again because the earlier pointer belongs to the sheet that was
    // replaced.
    shown = qobject_cast<HistoryOperationView*>(host().sheet());
    const auto* why = shown->findChild<QLabel*>(QStringLiteral("historyOperation.askedAgain"));
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->text(), LocalizedText::confirmationRepositoryChanged());
    // The renewed sheet keeps the choice of hard, unlike a sheet opened from the menu, which
    // starts at Mixed.
    EXPECT_TRUE(shown->resetModeButton(bindings::ResetMode::hard)->isChecked());
    // The press that led to the new question has reset nothing.
    EXPECT_EQ(repo.head(), outside);
    ASSERT_TRUE(
        test::waitFor([&] { return shown->height() >= shown->heightForWidth(shown->width()); }));
    test::saveScreenshot(*window, "history_operation_reset_asked_again");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([&] { return !host().showsSheet(); }));
    EXPECT_EQ(repo.head(), outside);
}

// The merge has "main work" as parent 1 and "side work" as parent 2, and target branches off at
// base. Picking the merge against parent 2 brings in what the main side added, main.txt; against
// parent 1 it would bring side.txt. The resulting tree therefore shows which parent was used.
TEST_F(HistoryOperationSheet, CherryPickAndRevertOfAMergeUseTheChosenParent) {
    repo.commit_file("base.txt", "base\n", "base");
    const std::string base = repo.head();
    repo.create_branch("side");
    repo.checkout("side");
    repo.commit_file("side.txt", "side\n", "side work");
    repo.checkout("main");
    repo.commit_file("main.txt", "main\n", "main work");
    repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    const std::string merge = repo.head();
    repo.create_branch("target", base);
    repo.checkout("target");
    repo.commit_file("other.txt", "other\n", "target work");
    const std::string targetHead = repo.head();
    // The clone checks out the branch the repository is on: target.
    test::TempRepo scratch = test::TempRepo::clone(repo.path().string());
    ASSERT_EQ(scratch.head(), targetHead);
    open();
    // The merge cannot be reached from target, the branch checked out now, so the history lists it
    // only when all branches are shown.
    QTest::mouseClick(page()->allBranchesBox(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return store().activeHistoryQuery().allBranches; }));

    HistoryOperationView* shown = openSheet(targetHead, merge, "cherryPick");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->titleLabel()->text(), LocalizedText::historyCherryPick());
    EXPECT_EQ(shown->resetModeButton(bindings::ResetMode::hard), nullptr);
    QComboBox* parents = shown->mainlineParentPicker();
    ASSERT_NE(parents, nullptr);
    ASSERT_EQ(parents->count(), 2);
    // Rows count from 0 and parents from 1, so row 1 is parent 2, shown with the first 12 digits
    // of its commit id.
    EXPECT_EQ(parents->itemText(1).toStdString(),
              "2: " + repo.rev_parse(merge + "^2").substr(0, 12));
    EXPECT_EQ(store().historyMainlineParent(), 1u);
    EXPECT_TRUE(shown->confirmButton()->isEnabled());
    parents->setFocus();
    // One step down goes from parent 1 to parent 2, and the store follows without a confirmation.
    QTest::keyClick(parents, Qt::Key_Down);
    EXPECT_EQ(store().historyMainlineParent(), 2u);
    test::saveScreenshot(*window, "history_operation_cherry_pick");
    // Return confirms.
    QTest::keyClick(shown->confirmButton(), Qt::Key_Return);
    // The new HEAD is part of the condition because a closed sheet and an idle store alone do not
    // show that the pick has been made.
    ASSERT_TRUE(
        test::waitFor([&] { return !host().showsSheet() && idle() && repo.head() != targetHead; }));
    scratch.git({"cherry-pick", "-m", "2", merge});
    // Trees are compared instead of commits: a commit id also depends on the committer and the
    // time, a tree id on the contents alone. The message is compared separately below.
    EXPECT_EQ(repo.rev_parse("HEAD^{tree}"), scratch.rev_parse("HEAD^{tree}"));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s%n%b"}),
              scratch.git({"log", "-1", "--format=%s%n%b"}));
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");

    // A revert of an ordinary commit offers no parent and confirms without one.
    const std::string picked = repo.head();
    refresh();
    // Reverts "target work" on top of the pick, which takes other.txt away and leaves base.txt and
    // main.txt.
    shown = openSheet(picked, targetHead, "revert");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->titleLabel()->text(), LocalizedText::historyRevert());
    EXPECT_EQ(shown->mainlineParentPicker(), nullptr);
    test::saveScreenshot(*window, "history_operation_revert");
    QTest::mouseClick(shown->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(
        test::waitFor([&] { return !host().showsSheet() && idle() && repo.head() != picked; }));
    // Keeps git from opening an editor for the message, which would stall the test.
    scratch.git({"revert", "--no-edit", targetHead});
    EXPECT_EQ(repo.rev_parse("HEAD^{tree}"), scratch.rev_parse("HEAD^{tree}"));
}

// The reset sheet and the rebase editor own the keyboard while they show: Tab stays inside,
// Escape cancels and changes nothing, Return does the sheet's default whatever holds the focus.
TEST_F(HistoryOperationSheet, TheResetSheetAndTheRebaseEditorOwnTheKeysWhileTheyShow) {
    repo.commit_file("a.txt", "a\n", "one");
    const std::string base = repo.head();
    repo.commit_file("b.txt", "b\n", "two");
    repo.commit_file("c.txt", "c\n", "three");
    const std::string start = repo.head();
    const std::string parent = repo.rev_parse("HEAD~1");
    open();

    auto* shown = qobject_cast<HistoryOperationView*>(chooseFromMenu(start, parent, "reset"));
    ASSERT_NE(shown, nullptr);
    ASSERT_NO_FATAL_FAILURE(
        expectTabsStayInside(shown, {shown->resetModeButton(bindings::ResetMode::soft),
                                     shown->cancelButton(), shown->confirmButton()}));
    ASSERT_NO_FATAL_FAILURE(typeIntoFocus(Qt::Key_Escape));
    EXPECT_TRUE(test::waitFor([&] { return !host().showsSheet(); }));
    EXPECT_FALSE(store().historyOperationRequest().has_value());
    EXPECT_EQ(repo.head(), start);
    shown = qobject_cast<HistoryOperationView*>(chooseFromMenu(start, parent, "reset"));
    ASSERT_NE(shown, nullptr);
    // The key goes to whatever has the focus, so it must not be sent before the new sheet has
    // taken it.
    ASSERT_TRUE(test::waitFor([&] { return focusInside(shown); }));
    ASSERT_NO_FATAL_FAILURE(typeIntoFocus(Qt::Key_Return));
    ASSERT_TRUE(
        test::waitFor([&] { return !host().showsSheet() && idle() && repo.head() == parent; }));
    // Mixed: c.txt is no longer tracked, and its file stays.
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? c.txt\n");
    // Brings HEAD back to "three" and c.txt back under version control, so the rebase below starts
    // from a clean tree.
    repo.git({"reset", "-q", "--hard", start});
    refresh();

    // The editor: "two" dropped with the action picker's keys, then Escape, then Return.
    const auto dropFirstRow = [&](InteractiveRebaseView& editor) {
        editor.selectRow(0);
        editor.actionPicker()->setFocus();
        for (int step = 0; step < 4; ++step) {
            QTest::keyClick(editor.actionPicker(), Qt::Key_Down);
        }
        ASSERT_EQ(store().interactiveRebaseItems().front().action,
                  bindings::InteractiveRebaseAction::drop);
    };
    auto* editor =
        qobject_cast<InteractiveRebaseView*>(chooseFromMenu(start, base, "interactiveRebase"));
    ASSERT_NE(editor, nullptr);
    ASSERT_NO_FATAL_FAILURE(expectTabsStayInside(
        editor,
        {editor->plan(), editor->actionPicker(), editor->cancelButton(), editor->startButton()}));
    ASSERT_NO_FATAL_FAILURE(dropFirstRow(*editor));
    ASSERT_NO_FATAL_FAILURE(typeIntoFocus(Qt::Key_Escape));
    EXPECT_TRUE(test::waitFor([&] { return !host().showsSheet(); }));
    // The plan had already been changed when Escape came, and still the request is gone and HEAD
    // has not moved.
    EXPECT_FALSE(store().interactiveRebaseRequest().has_value());
    EXPECT_EQ(repo.head(), start);
    editor = qobject_cast<InteractiveRebaseView*>(chooseFromMenu(start, base, "interactiveRebase"));
    ASSERT_NE(editor, nullptr);
    ASSERT_NO_FATAL_FAILURE(dropFirstRow(*editor));
    ASSERT_TRUE(focusInside(editor));
    ASSERT_NO_FATAL_FAILURE(typeIntoFocus(Qt::Key_Return));
    // The sheet closes before the rebase is over, so the wait also asks that no operation is left
    // in progress and that HEAD has changed. It does change, because "three" is replayed on the
    // base and gets a new commit id.
    ASSERT_TRUE(test::waitFor([&] {
        return !host().showsSheet() && idle() && !store().operationState().has_value() &&
               repo.head() != start;
    }));
    // Lists the commits after the base: "two" is dropped and "three" remains.
    EXPECT_EQ(repo.git({"log", "--format=%s", base + "..HEAD"}), "three\n");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

}  // namespace
}  // namespace corvane::views
