/*
 * Drives the rebase editor with simulated clicks and keys in a repository window over a temporary
 * repository, then asks git what became of the history. The tests build their commits first, then
 * call open() to show the history and openEditor() to raise the sheet from the base commit's row
 * menu. Edits go through the sheet's widgets, while the resulting plan is read back from the
 * window's store, so a check on the store also proves that the widget passed the edit on. The
 * window works asynchronously, so after each start, abort or refresh a test waits for idle()
 * together with a sign that the wanted change has happened.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/conflicts/conflict_view.h"
#include "views/history/history_table_model.h"
#include "views/history/history_table_view.h"
#include "views/history/history_view.h"
#include "views/history/interactive_rebase_view.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"
#include "windows/repository_window.h"

// The interactive rebase editor in the real window: a plan edited with its controls and started
// there rewrites the history as git's own interactive rebase would, and a plan that stops on a
// conflict is continued or aborted from the app as git would finish it.
namespace corvane::views {
namespace {

using text::LocalizedText;

// Holds one repository and one window per test. The window is declared after the repository and so
// destroyed before it, which means that the directory outlives the window that has it open.
class InteractiveRebaseEditor : public ::testing::Test {
  protected:
    test::TempRepo repo;
    std::unique_ptr<windows::RepositoryWindow> window;

    // Shows the window and brings it to its history page. It returns void because gtest's ASSERT
    // macros can only be used in functions that return nothing; a failed one leaves this function,
    // not the calling test.
    void open() {
        window = std::make_unique<windows::RepositoryWindow>(
            client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
        window->resize(1300, 900);
        window->show();
        window->activateWindow();
        // The tests type into focused widgets, and a widget has keyboard focus only while its
        // window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(test::waitFor([&] { return idle() && window->content().isBuilt(); }));
        QAction* action = window->menus().action(shell::RepositoryMenus::Command::showHistory);
        // Triggering a disabled QAction does nothing, so the command has to be enabled before it
        // is triggered.
        ASSERT_TRUE(test::waitFor([&] { return action->isEnabled(); }));
        action->trigger();
        ASSERT_TRUE(test::waitFor([&] { return page() != nullptr && idle(); }));
    }
    store::RepositoryStore& store() { return window->store(); }
    // True once a snapshot exists and the store is not opening, mutating, refreshing or loading
    // history. It is also true before an operation has begun, so after a click it needs a second
    // condition that only the finished operation meets.
    bool idle() {
        const store::RepositoryStore& s = window->store();
        return s.snapshot() != nullptr && !s.isOpening() && !s.isMutating() &&
               !s.isRefreshInFlight() && !s.isLoadingHistory();
    }
    // Looks the page up afresh on each call instead of keeping a pointer, and gives null while no
    // history view is visible, so callers can poll it.
    HistoryView* page() {
        for (HistoryView* view : window->findChildren<HistoryView*>()) {
            if (view->isVisible()) {
                return view;
            }
        }
        return nullptr;
    }
    TabSheetHost& host() { return *window->content().sheets(); }
    // Null when no sheet is up and also when the sheet is of another type, such as a
    // ConfirmationDialog, because qobject_cast fails on it.
    InteractiveRebaseView* editor() {
        return host().showsSheet() ? qobject_cast<InteractiveRebaseView*>(host().sheet()) : nullptr;
    }
    // Opens the editor from the commit menu of the base's row.
    InteractiveRebaseView* openEditor(const std::string& base) {
        // A rebase that stopped showed the conflicts; the editor opens from the history.
        store().selectWorkspaceSection(store::WorkspaceSection::history);
        // This function returns a pointer, so ASSERT macros cannot be used here. Each failed wait
        // records a failure and returns null instead, which the tests catch with ASSERT_NE.
        if (!test::waitFor([&] { return page() != nullptr; })) {
            ADD_FAILURE() << "no history page";
            return nullptr;
        }
        HistoryTableView& table = *page()->table();
        // After an earlier rebase the table may still show the old commits. Waiting until the
        // first row is the repository's current head, and the base has a row, keeps the menu from
        // being built for an outdated list.
        if (!test::waitFor([&] {
                return idle() && store().historyCommits().front().oid == repo.head() &&
                       table.historyModel().rowOf(base) >= 0;
            })) {
            ADD_FAILURE() << "the history never showed the base";
            return nullptr;
        }
        // The menu is never shown: it is built for the row, searched and freed on return. The
        // entry is found by its data string, not its label, so the search does not depend on the
        // wording or the language.
        std::unique_ptr<QMenu> menu(table.menuForRow(table.historyModel().rowOf(base)));
        for (QAction* item : menu->actions()) {
            if (item->data().toString() == QStringLiteral("interactiveRebase")) {
                EXPECT_TRUE(item->isEnabled());
                item->trigger();
            }
        }
        // If the entry was missing or disabled, nothing was triggered and this wait ends in the
        // failure below.
        if (!test::waitFor([&] { return editor() != nullptr && editor()->isVisible(); })) {
            ADD_FAILURE() << "no rebase editor";
            return nullptr;
        }
        return editor();
    }
    // Gives the chosen row the action `steps` entries below pick in the picker, as the keyboard
    // does.
    static void chooseAction(InteractiveRebaseView& view, int row, int steps) {
        // The row comes first because the picker acts on the selected row.
        view.selectRow(row);
        QComboBox* picker = view.actionPicker();
        picker->setFocus();
        // Home goes back to the first entry, so the number of steps counts from the top whatever
        // the row's action was before. With fixup, 3, the keys are Home, Down, Down, Down.
        QTest::keyClick(picker, Qt::Key_Home);
        for (int step = 0; step < steps; ++step) {
            QTest::keyClick(picker, Qt::Key_Down);
        }
    }
    // Reads the subjects from the store's draft in plan order, oldest commit first until something
    // is moved.
    std::vector<std::string> subjects() {
        std::vector<std::string> rows;
        for (const client::InteractiveRebaseDraftItem& item : store().interactiveRebaseItems()) {
            rows.push_back(item.subject.toStdString());
        }
        return rows;
    }
    // Tells whether an entry whose name begins with the prefix remains directly under .git.
    // Searching backwards from position 0 can match only at the very start of a name, so this is a
    // prefix test.
    bool helperLeft() {
        for (const auto& entry : std::filesystem::directory_iterator(repo.path() / ".git")) {
            if (entry.path().filename().string().rfind("corvane-rebase", 0) == 0) {
                return true;
            }
        }
        return false;
    }
};

// Positions in the action picker, used as the number of Down presses in chooseAction. They must
// follow the picker's order; position 2 is not used by these tests.
constexpr int pick = 0;
constexpr int reword = 1;
constexpr int fixup = 3;
constexpr int drop = 4;

TEST_F(InteractiveRebaseEditor, APlanEditedInTheEditorRewritesAsGitWould) {
    // C1 and C2 change the same file, so folding C2 into C1 shows in one.txt. C3, C4 and C5 each
    // add a file of their own, so they can be moved or dropped without a conflict.
    repo.commit_file("base.txt", "base\n", "base");
    const std::string base = repo.head();
    repo.commit_file("one.txt", "one\n", "C1");
    repo.commit_file("one.txt", "one\ntwo\n", "C2");
    repo.commit_file("three.txt", "three\n", "C3");
    repo.commit_file("four.txt", "four\n", "C4");
    repo.commit_file("five.txt", "five\n", "C5");
    open();
    InteractiveRebaseView* view = openEditor(base);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(subjects(), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5"}));
    EXPECT_EQ(view->plan()->model()->rowCount(), 5);
    EXPECT_FALSE(view->mergeWarningLabel()->isVisible());
    EXPECT_FALSE(view->limitLabel()->isVisible());

    // C3 to the top, by its buttons.
    view->selectRow(2);
    // Two clicks take C3 from row 2 to row 1 to row 0. The second click moves the same commit only
    // because the selection follows the moved row, and at the top the button is disabled.
    EXPECT_TRUE(view->moveUpButton()->isEnabled());
    QTest::mouseClick(view->moveUpButton(), Qt::LeftButton);
    QTest::mouseClick(view->moveUpButton(), Qt::LeftButton);
    EXPECT_EQ(subjects(), (std::vector<std::string>{"C3", "C1", "C2", "C4", "C5"}));
    EXPECT_FALSE(view->moveUpButton()->isEnabled());
    EXPECT_EQ(view->plan()->currentIndex().row(), 0);

    // The rows are now C3, C1, C2, C4, C5, so row 2 is C2, row 4 is C5 and row 3 is C4.
    chooseAction(*view, 2, fixup);
    chooseAction(*view, 4, drop);
    // A dropped commit keeps its row, so C5 is still the last one and cannot move down.
    EXPECT_FALSE(view->moveDownButton()->isEnabled());
    chooseAction(*view, 3, reword);
    ASSERT_TRUE(view->messageField()->isVisible());
    EXPECT_EQ(view->messageField()->toPlainText(), QStringLiteral("C4"));
    // A reword with an empty message cannot start.
    view->messageField()->setFocus();
    QTest::keyClick(view->messageField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view->messageField(), Qt::Key_Backspace);
    // Two spaces, not an empty field: a message of blanks alone must count as empty too.
    QTest::keyClicks(view->messageField(), "  ");
    EXPECT_FALSE(view->startButton()->isEnabled());
    // Selecting everything first makes the typed letter replace the blanks, so the message is
    // exactly X.
    QTest::keyClick(view->messageField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view->messageField(), "X");
    EXPECT_TRUE(view->startButton()->isEnabled());
    const auto& items = store().interactiveRebaseItems();
    // Fatal, because the checks below index the items up to 4.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].action, bindings::InteractiveRebaseAction::pick);
    EXPECT_EQ(items[1].action, bindings::InteractiveRebaseAction::pick);
    EXPECT_EQ(items[2].action, bindings::InteractiveRebaseAction::fixup);
    EXPECT_EQ(items[3].action, bindings::InteractiveRebaseAction::reword);
    EXPECT_EQ(items[3].message, "X");
    EXPECT_EQ(items[4].action, bindings::InteractiveRebaseAction::drop);
    test::saveScreenshot(*window, "interactive_rebase_editor");

    QTest::mouseClick(view->startButton(), Qt::LeftButton);
    // Checked straight after the click, without waiting: the request must be gone by the time the
    // click has been handled.
    EXPECT_FALSE(store().interactiveRebaseRequest().has_value());
    // Before the rebase begins the store may already look idle with no operation, so the newest
    // subject being X is what shows that the rewrite is done.
    ASSERT_TRUE(test::waitFor([&] {
        return !host().showsSheet() && idle() && !store().operationState().has_value() &&
               repo.git({"log", "-1", "--format=%s"}) == "X\n";
    }));
    // The plan C3, C1, C2 as fixup, C4 reworded to X and C5 dropped leaves three commits. HEAD is
    // X, HEAD~1 is C1 with C2 folded in and HEAD~2 is C3, which is what the next checks rely on.
    EXPECT_EQ(repo.git({"log", "--reverse", "--format=%s", base + "..HEAD"}), "C3\nC1\nX\n");
    EXPECT_EQ(repo.git({"show", "HEAD~1:one.txt"}), "one\ntwo\n");
    EXPECT_EQ(repo.git({"diff", "--name-only", "HEAD~2", "HEAD~1"}), "one.txt\n");
    EXPECT_FALSE(std::filesystem::exists(repo.path() / "five.txt"));
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    EXPECT_FALSE(helperLeft());
}

// A wheel turned over the row's action on its way down the sheet never turns a pick into a drop.
TEST_F(InteractiveRebaseEditor, AWheelOverTheRowActionLeavesThePlanAsItIs) {
    repo.commit_file("base.txt", "base\n", "base");
    const std::string base = repo.head();
    repo.commit_file("one.txt", "one\n", "C1");
    repo.commit_file("two.txt", "two\n", "C2");
    open();
    InteractiveRebaseView* view = openEditor(base);
    ASSERT_NE(view, nullptr);
    view->selectRow(0);
    // Puts the focus on the plan, so the picker is under the wheel without being the focused
    // widget.
    view->plan()->setFocus();
    const auto actions = [&] {
        std::vector<bindings::InteractiveRebaseAction> planned;
        for (const client::InteractiveRebaseDraftItem& item : store().interactiveRebaseItems()) {
            planned.push_back(item.action);
        }
        return planned;
    };
    const std::vector<bindings::InteractiveRebaseAction> before = actions();
    // Two empty plans would compare equal and the check after the wheel would prove nothing.
    ASSERT_FALSE(before.empty());
    const int shown = view->actionPicker()->currentIndex();
    // Turns the wheel both ways, since a picker standing at its first entry could not move further
    // up even if it did react.
    for (const int steps : {-1, -1, -1, 1}) {
        test::wheelOver(*view->actionPicker(), steps);
    }
    // The picker's entry and the stored plan are compared separately, as either could change
    // without the other.
    EXPECT_EQ(view->actionPicker()->currentIndex(), shown);
    EXPECT_EQ(actions(), before);
    QTest::keyClick(view->plan(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([&] { return editor() == nullptr; }));
}

TEST_F(InteractiveRebaseEditor, APlanOverTheCoreLimitOrWithAMergeCannotStart) {
    repo.commit_file("base.txt", "base\n", "base");
    const std::string base = repo.head();
    // Both branches get a commit after the base, so the history above the base holds a real merge
    // commit.
    repo.create_branch("side");
    repo.checkout("side");
    repo.commit_file("side.txt", "side\n", "side");
    repo.checkout("main");
    repo.commit_file("main.txt", "main\n", "main");
    repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
    open();
    InteractiveRebaseView* view = openEditor(base);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->mergeWarningLabel()->isVisible());
    EXPECT_FALSE(view->startButton()->isEnabled());
    // A plan longer than the core rewrites at once says so and cannot start.
    std::vector<client::InteractiveRebaseDraftItem> items;
    // Fills the plan through the store with made-up commits, so no real history of that length is
    // needed. None of them can be run; only the limit is tested with them.
    for (int index = 0; index < 501; ++index) {
        client::InteractiveRebaseDraftItem item;
        item.oid = std::to_string(index);
        item.shortOID = QString::number(index);
        item.subject = u"commit "_qs + QString::number(index);
        item.message = item.subject.toStdString();
        items.push_back(item);
    }
    store().assignInteractiveRebaseItems(items);
    EXPECT_TRUE(view->limitLabel()->isVisible());
    EXPECT_EQ(view->limitLabel()->text(), InteractiveRebaseView::tooManyCommitsText(501));
    EXPECT_FALSE(view->startButton()->isEnabled());
    EXPECT_FALSE(store().canStartInteractiveRebase());
    // One item fewer, 500, is the longest plan allowed. That it can start also shows that the
    // earlier merge stops counting once the items are replaced.
    items.pop_back();
    store().assignInteractiveRebaseItems(items);
    EXPECT_FALSE(view->limitLabel()->isVisible());
    EXPECT_TRUE(store().canStartInteractiveRebase());
    const std::string head = repo.head();
    // The key goes to whichever widget has the focus, as a real key press would. Closing the sheet
    // this way must leave no request behind and must not move the head.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(store().interactiveRebaseRequest().has_value());
    EXPECT_TRUE(test::waitFor([&] { return !host().showsSheet(); }));
    EXPECT_EQ(repo.head(), head);
}

// A reword starts from the commit's whole message: accepted as it is, the body stays.
TEST_F(InteractiveRebaseEditor, ARewordAcceptedUnchangedKeepsTheBody) {
    repo.commit_file("base.txt", "base\n", "base");
    const std::string base = repo.head();
    repo.write("one.txt", "one\n");
    repo.git({"add", "one.txt"});
    // The dash makes git read the message from standard input, which keeps its blank line and line
    // breaks as written.
    repo.git({"commit", "--quiet", "--file=-"},
             "Teach the parser\n\nThe body says why,\nover two lines.\n");
    const std::string message = repo.git({"log", "-1", "--format=%B", "HEAD"});
    repo.commit_file("two.txt", "two\n", "C2");
    open();
    InteractiveRebaseView* view = openEditor(base);
    ASSERT_NE(view, nullptr);
    chooseAction(*view, 0, reword);
    ASSERT_TRUE(view->messageField()->isVisible());
    // The message ends in one line break and git log adds another after it, while the field shows
    // the text without either, hence the two added here. The text is awaited, not compared at
    // once, as the field need not hold the whole message from the start.
    ASSERT_TRUE(test::waitFor(
        [&] { return view->messageField()->toPlainText().toStdString() + "\n\n" == message; }));
    ASSERT_TRUE(view->startButton()->isEnabled());
    QTest::mouseClick(view->startButton(), Qt::LeftButton);
    // The subjects are the same before and after this rebase, so the log cannot show that it has
    // finished. The last reflog entry can, as git writes it when the rebase ends.
    ASSERT_TRUE(test::waitFor([&] {
        return !host().showsSheet() && idle() && !store().operationState().has_value() &&
               !std::filesystem::exists(repo.path() / ".git" / "rebase-merge") &&
               repo.git({"reflog", "-1", "--format=%gs"}).starts_with("rebase (finish)");
    }));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%B", "HEAD~1"}), message);
    EXPECT_EQ(repo.git({"log", "--format=%s", base + "..HEAD"}), "C2\nTeach the parser\n");
}

// A plan of six commits, four of them reworded, stops at its fourth: the banner counts the
// plan's six steps, not git's ten, and names the target by its short id, or by the branch
// whose tip it is.
TEST_F(InteractiveRebaseEditor, TheBannerCountsThePlansStepsAndNamesItsTarget) {
    // C3 and C4 both rewrite the line in a.txt, so with C3 dropped C4 cannot be applied and the
    // rebase stops there. The other commits add separate files and apply without trouble.
    repo.commit_file("a.txt", "0\n", "base");
    const std::string base = repo.head();
    repo.commit_file("b.txt", "b\n", "C1");
    repo.commit_file("c.txt", "c\n", "C2");
    repo.commit_file("a.txt", "1\n", "C3");
    repo.commit_file("a.txt", "2\n", "C4");
    repo.commit_file("d.txt", "d\n", "C5");
    repo.commit_file("e.txt", "e\n", "C6");
    open();
    views::OperationBannerView& banner = *window->content().operationBanner();
    InteractiveRebaseView* view = openEditor(base);
    ASSERT_NE(view, nullptr);
    // Rows 0, 1, 4 and 5 get the messages R0, R1, R4 and R5. Two of the rewords lie before the
    // stop and two after it, so git's own count is off from the plan's on both sides.
    for (const int row : {0, 1, 4, 5}) {
        chooseAction(*view, row, reword);
        view->messageField()->setFocus();
        QTest::keyClick(view->messageField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(view->messageField(), "R" + QString::number(row));
    }
    chooseAction(*view, 2, drop);
    ASSERT_TRUE(view->startButton()->isEnabled());
    QTest::mouseClick(view->startButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor(
        [&] { return idle() && store().operationState().has_value() && banner.isVisible(); }));
    // Git's total is the plan's six commits plus four, as many as there are rewords. Reading it
    // from git's own file proves that the two counts really differ here.
    EXPECT_EQ(repo.read(".git/rebase-merge/end"), "10\n");
    // C4 is the fourth of six, with the dropped C3 still counted as a step.
    const QString step = LocalizedText::operationStep(4, 6);
    EXPECT_TRUE(banner.summaryLabel()->text().contains(step))
        << banner.summaryLabel()->text().toStdString();
    // The space after the twelve characters makes sure that the id ends there and is not the start
    // of a longer one.
    EXPECT_TRUE(banner.summaryLabel()->text().contains(
        QStringLiteral(" \u2192 ") + QString::fromStdString(base.substr(0, 12)) + u' '))
        << banner.summaryLabel()->text().toStdString();
    EXPECT_FALSE(banner.summaryLabel()->text().contains(QString::fromStdString(base)));
    test::saveScreenshot(*window, "rebase_banner_steps");

    // The branch is made behind the app's back, so a refresh is requested before the banner is
    // expected to name it.
    repo.git({"branch", "upstream", base});
    store().requestRefresh(true, monitor::RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] {
        return idle() &&
               banner.summaryLabel()->text().contains(QStringLiteral(" \u2192 upstream "));
    })) << banner.summaryLabel()->text().toStdString();
    EXPECT_TRUE(banner.summaryLabel()->text().contains(step));
}

TEST_F(InteractiveRebaseEditor, AConflictingPlanStopsAndContinuesOrAbortsAsGitWould) {
    repo.commit_file("a.txt", "0\n", "base");
    const std::string base = repo.head();
    repo.commit_file("a.txt", "1\n", "C1");
    repo.commit_file("a.txt", "2\n", "C2");
    // Aborting has to bring the head back to exactly this commit, and continuing has to move it
    // away.
    const std::string original = repo.head();
    // Cloned before the app rewrites anything, so it holds the same commits under the same ids and
    // the base's id can be used in it as well.
    test::TempRepo scratch = test::TempRepo::clone(repo.path().string());
    scratch.git({"checkout", "-q", "main"});
    open();
    views::OperationBannerView& banner = *window->content().operationBanner();
    // Aborting goes first because it restores the history, which lets the second pass start from
    // the same commits. Continuing rewrites them and so has to be last.
    for (const bool continues : {false, true}) {
        SCOPED_TRACE(continues ? "continue" : "abort");
        InteractiveRebaseView* view = openEditor(base);
        ASSERT_NE(view, nullptr);
        // C2 changes the line from 1 to 2, but without C1 the file still holds 0.
        chooseAction(*view, 0, drop);
        ASSERT_TRUE(view->startButton()->isEnabled());
        QTest::mouseClick(view->startButton(), Qt::LeftButton);
        // C2 does not apply without C1: the rebase stops with the conflict and its banner.
        ASSERT_TRUE(test::waitFor([&] {
            return idle() && store().operationState().has_value() &&
                   !store().operationState()->conflicts.empty() && banner.isVisible();
        }));
        EXPECT_EQ(store().operationState()->kind, bindings::OperationKind::rebase);
        EXPECT_EQ(store().workspaceSection(), store::WorkspaceSection::conflicts);
        EXPECT_TRUE(std::filesystem::exists(repo.path() / ".git" / "rebase-merge"));
        test::saveScreenshot(*window, continues ? "rebase_conflict" : "rebase_conflict_abort");
        if (!continues) {
            QTest::mouseClick(banner.abortButton(), Qt::LeftButton);
            ASSERT_TRUE(test::waitFor([&] {
                return host().showsSheet() &&
                       qobject_cast<ConfirmationDialog*>(host().sheet()) != nullptr;
            }));
            auto* dialog = qobject_cast<ConfirmationDialog*>(host().sheet());
            QPushButton* abort = nullptr;
            // The button is picked by its localized text, so the order of the dialog's buttons
            // does not matter.
            for (QPushButton* button : dialog->buttons()) {
                if (button->text() == LocalizedText::forAction(LocalizedText::operationAbort())) {
                    abort = button;
                }
            }
            ASSERT_NE(abort, nullptr);
            QTest::mouseClick(abort, Qt::LeftButton);
            // While the rebase is stopped the head is not the original commit, so its return shows
            // that the abort has gone through.
            ASSERT_TRUE(test::waitFor([&] {
                return idle() && !store().operationState().has_value() && repo.head() == original;
            }));
            EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
            EXPECT_EQ(repo.read("a.txt"), "2\n");
            EXPECT_FALSE(std::filesystem::exists(repo.path() / ".git" / "rebase-merge"));
            EXPECT_FALSE(helperLeft());
            continue;
        }
        // The conflict is resolved and staged outside the app. The refresh lets the store see it,
        // and the banner offers to continue only then.
        repo.write("a.txt", "2\n");
        repo.git({"add", "a.txt"});
        store().requestRefresh(true, monitor::RepositoryRefreshScope::all(), false);
        ASSERT_TRUE(test::waitFor([&] { return idle() && banner.continueButton()->isEnabled(); }));
        QTest::mouseClick(banner.continueButton(), Qt::LeftButton);
        // The head already differs from the original while the rebase is stopped, so it is the
        // vanished operation state that marks the end.
        ASSERT_TRUE(test::waitFor([&] {
            return idle() && !store().operationState().has_value() && repo.head() != original;
        }));
        // Plain git, with the same plan and the same resolution.
        const test::ProcessResult stopped = scratch.git_result(
            {"-c", "sequence.editor=sed -i -e '1s/^pick/drop/'", "rebase", "-q", "-i", base});
        // A failing exit code is expected here, as git stops on the same conflict.
        EXPECT_NE(stopped.exit_code, 0);
        EXPECT_TRUE(std::filesystem::exists(scratch.path() / ".git" / "rebase-merge"));
        scratch.write("a.txt", "2\n");
        scratch.git({"add", "a.txt"});
        // The command true serves as an editor that leaves the message as it is, so git does not
        // wait for input.
        scratch.git({"-c", "core.editor=true", "rebase", "--continue"});
        // Trees and subjects are compared, not commit ids, because an id also depends on the
        // committer and the time of the commit.
        EXPECT_EQ(repo.rev_parse("HEAD^{tree}"), scratch.rev_parse("HEAD^{tree}"));
        EXPECT_EQ(repo.git({"log", "--format=%s", base + "..HEAD"}),
                  scratch.git({"log", "--format=%s", base + "..HEAD"}));
        EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
        EXPECT_FALSE(helperLeft());
    }
}

TEST_F(InteractiveRebaseEditor,
       ARewordThatAFailingCommitMessageHookStopsStaysInProgressWithItsBanner) {
    repo.commit_file("base.txt", "base\n", "base");
    const std::string base = repo.head();
    repo.commit_file("one.txt", "one\n", "C1");
    repo.commit_file("two.txt", "two\n", "C2");
    const std::string original = repo.head();
    // The hook refuses every message, so the reworded commit's amend fails.
    const std::filesystem::path hook = repo.path() / ".git" / "hooks" / "commit-msg";
    // The hook is installed only after the commits above are made, as it would have refused them
    // as well.
    std::filesystem::create_directories(hook.parent_path());
    repo.write(".git/hooks/commit-msg", "#!/bin/sh\necho 'message refused by hook' >&2\nexit 1\n");
    // Git ignores a hook that is not executable.
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    open();
    views::OperationBannerView& banner = *window->content().operationBanner();
    InteractiveRebaseView* view = openEditor(base);
    ASSERT_NE(view, nullptr);
    chooseAction(*view, 0, reword);
    ASSERT_TRUE(view->messageField()->isVisible());
    view->messageField()->setFocus();
    QTest::keyClick(view->messageField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(view->messageField(), "X");
    ASSERT_TRUE(view->startButton()->isEnabled());
    QTest::mouseClick(view->startButton(), Qt::LeftButton);

    // The rebase stops where the hook refused: still in progress, with its banner, and nothing
    // carries the refused message.
    ASSERT_TRUE(test::waitFor(
        [&] { return idle() && store().operationState().has_value() && banner.isVisible(); }));
    EXPECT_EQ(store().operationState()->kind, bindings::OperationKind::rebase);
    EXPECT_TRUE(std::filesystem::exists(repo.path() / ".git" / "rebase-merge"));
    // Looks through the commits reachable from any ref or from HEAD. Each subject ends in a line
    // break, and base, C1 and C2 do not end in X, so a match could only come from the refused
    // message.
    EXPECT_EQ(repo.git({"log", "--all", "--format=%s"}).find("X\n"), std::string::npos);
    // The hook's own words reach the user in the failure's alert.
    ASSERT_TRUE(test::waitFor([&] {
        return host().showsSheet() && qobject_cast<ConfirmationDialog*>(host().sheet()) != nullptr;
    }));
    auto* alert = qobject_cast<ConfirmationDialog*>(host().sheet());
    EXPECT_NE(alert->messageLabel()->text().indexOf(QStringLiteral("message refused by hook")), -1);
    test::saveScreenshot(*window, "rebase_reword_hook_refused");
    // A single button tells this alert from the abort confirmation, which has the same type, and
    // makes it certain which button front() is.
    ASSERT_EQ(alert->buttons().size(), 1u);
    QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
    // The alert has to be gone before the abort is clicked, or the next wait would take it for the
    // confirmation.
    ASSERT_TRUE(test::waitFor([&] { return !host().showsSheet(); }));
    EXPECT_TRUE(banner.isVisible()) << "the rebase is still in progress";

    // Aborting from the app brings back the history as it was.
    QTest::mouseClick(banner.abortButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return host().showsSheet() && qobject_cast<ConfirmationDialog*>(host().sheet()) != nullptr;
    }));
    auto* dialog = qobject_cast<ConfirmationDialog*>(host().sheet());
    QPushButton* abort = nullptr;
    for (QPushButton* button : dialog->buttons()) {
        if (button->text() == LocalizedText::forAction(LocalizedText::operationAbort())) {
            abort = button;
        }
    }
    ASSERT_NE(abort, nullptr);
    QTest::mouseClick(abort, Qt::LeftButton);
    // The reworded commit never came about, so the abort has to end on the very commit that the
    // branch had before the start.
    ASSERT_TRUE(test::waitFor([&] {
        return idle() && !store().operationState().has_value() && repo.head() == original;
    }));
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    EXPECT_FALSE(std::filesystem::exists(repo.path() / ".git" / "rebase-merge"));
    EXPECT_FALSE(helperLeft());
}

}  // namespace
}  // namespace corvane::views
