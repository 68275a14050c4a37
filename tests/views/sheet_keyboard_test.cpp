/*
 * Drives a real repository window over a temporary git repository with simulated keys and checks
 * that an open sheet keeps the keyboard to itself. A table of cases says how to open each sheet
 * and what Return must do; one shared routine takes a case through stray keys, Tab cycling, Escape
 * and Return, comparing git's status along the way. Further tests cover the finder, ticking rows
 * in the discard list, the conflict editor and a focused check box. Repositories are prepared
 * before the window opens, and waits poll the store or the focus because both can change after the
 * key has been handled.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/commit/commit_composer.h"
#include "views/conflicts/conflict_view.h"
#include "views/diff/diff_pane.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/tab_sheet_host.h"
#include "views/status/file_status_page.h"
#include "views/status_views_testing.h"
#include "windows/repository_window.h"

// Every sheet of a tab owns the keyboard while it shows: the focus is in it and stays in it,
// no key typed reaches the page it covers or the window's commands on the selection, Escape
// cancels and Return does the sheet's default, and the focus comes back when it closes.
namespace corvane::views {
namespace {

using client::ChangeArea;
using shell::RepositoryMenus;
using test::TempRepo;
using testing::settled;

// Null while no widget of the application has the focus, for example when none of its windows is
// active; the helpers below reactivate the window for that reason.
QWidget* focused() {
    return QApplication::focusWidget();
}

// Sends the key to whatever holds the focus at that moment, as a real keyboard would, so a focus
// that has strayed shows up as a key acting in the wrong place. The assertion returns from this
// function only; a caller that does not check for fatal failures carries on.
void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = focused();
    ASSERT_NE(target, nullptr) << "something holds the focus";
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

// The repository is declared before the window so that it is destroyed after it: the window goes
// while its working directory still exists. Commits and edits go into the repository first, then
// open() is called; the accessors dereference the window and must not be used before that.
struct SheetWindow {
    TempRepo repo;
    std::unique_ptr<windows::RepositoryWindow> window;

    void open() {
        window = std::make_unique<windows::RepositoryWindow>(
            client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
        window->resize(1280, 860);
        window->show();
        window->activateWindow();
        // Key focus exists only in an active window, so the tests cannot type until this has
        // succeeded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The content is dereferenced freely later on, so it must be built, and the store must
        // have finished its first load, before a test goes on.
        ASSERT_TRUE(test::waitFor([&] { return settled(store()) && window->content().isBuilt(); }));
    }
    store::RepositoryStore& store() const { return window->store(); }
    TabSheetHost& host() const { return *window->content().sheets(); }
    bool shows() const { return host().sheet() != nullptr && host().isVisible(); }
    // The focus is in the sheet, or in a pop-up of one of its controls (a combo box's list).
    bool holdsFocus() const {
        // Walks up the parents from the focused widget. A pop-up is a separate window but still
        // has the control that opened it as an ancestor, so the walk passes through it to the
        // sheet. With no focus the loop does not run, and with no sheet nothing matches; both give
        // false.
        for (QWidget* widget = focused(); widget != nullptr; widget = widget->parentWidget()) {
            if (widget == host().sheet()) {
                return true;
            }
        }
        return false;
    }
    // What git says of the index and the working tree.
    std::string status() const { return repo.git({"status", "--porcelain=v1", "-uall"}); }
    // A disabled action would ignore the trigger silently, so that is made a failure here instead
    // of a later timeout waiting for a sheet.
    void trigger(RepositoryMenus::Command command) const {
        QAction* action = window->menus().action(command);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }
};

// One row of the table, filled by position: a case that needs to set the last field must also
// spell out the readiness check before it. The opener can run up to three times per case, so it
// has to work again after the sheet was cancelled.
struct SheetCase {
    const char* name;
    // Opens the sheet the way the user does.
    std::function<void(SheetWindow&)> open;
    // What Return did, checked once the sheet has had it.
    std::function<void(SheetWindow&, const std::string& statusBefore)> afterReturn;
    // The sheet is ready for Return (a check has answered, say).
    std::function<bool(SheetWindow&)> ready = [](SheetWindow&) { return true; };
    // Opened while the keyboard is in the file list, on its file "a.txt".
    bool fromFileList = true;
};

// Opens the case's sheet and returns once it is visible and has the focus. A fatal failure inside
// the opener only leaves the opener, but callers wrap this function in ASSERT_NO_FATAL_FAILURE,
// which notices nested failures too.
void openSheet(SheetWindow& window, const SheetCase& row) {
    row.open(window);
    // The offscreen platform leaves no window active once a pop-up menu has closed.
    window.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window.get()));
    ASSERT_TRUE(test::waitFor([&] { return window.shows() && window.host().sheet()->isVisible(); }))
        << "the sheet opens";
    ASSERT_TRUE(test::waitFor([&] { return window.holdsFocus(); })) << "the sheet takes the focus";
}

FileStatusTableView& unstagedList(SheetWindow& window);
void selectUnstaged(SheetWindow& window, const std::string& path);

// Empty when nothing is selected, so a lost selection also counts as a change of path for callers
// that compare before and after.
std::string selectedPath(const SheetWindow& window) {
    const auto& item = window.store().selectedItem();
    return item ? item->change->displayPath : std::string();
}

// Takes one case through the whole keyboard contract. The sheet is opened once for the stray keys,
// again if Space closed it, and once more for Return, since Escape has cancelled it in between.
void checkSheet(SheetWindow& window, const SheetCase& row) {
    SCOPED_TRACE(row.name);
    QWidget* list = nullptr;
    if (row.fromFileList) {
        ASSERT_NO_FATAL_FAILURE(selectUnstaged(window, "a.txt"));
        list = &unstagedList(window);
        ASSERT_TRUE(test::waitFor([&] { return focused() == list; }));
    }
    ASSERT_NO_FATAL_FAILURE(openSheet(window, row));
    // Taken with the sheet already open; the later checks, including the one after Return, compare
    // against this text.
    const std::string before = window.status();
    QWidget* sheet = window.host().sheet();

    // The selection's keys never reach the page or the window's commands beneath.
    for (const auto& [key, modifiers] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_Backspace, Qt::ControlModifier},
             {Qt::Key_Down, Qt::AltModifier},
             {Qt::Key_Return, Qt::ControlModifier},
             {Qt::Key_Space, Qt::ShiftModifier},
             {Qt::Key_Space, Qt::NoModifier}}) {
        // Once a key has closed the sheet, the rest would rightly reach the page, so the loop
        // stops. Plain Space comes last because it may press the focused button.
        if (!window.shows()) {
            break;
        }
        type(key, modifiers);
        EXPECT_EQ(window.status(), before) << "key " << key << " changed nothing";
    }
    // A discard question waiting for an answer would leave git's status untouched, so the status
    // checks above could not reveal it.
    EXPECT_FALSE(window.store().discardConfirmation().has_value());
    if (QWidget* popup = QApplication::activePopupWidget()) {
        // Space opened a focused combo box's list.
        EXPECT_TRUE(window.holdsFocus());
        popup->close();
        // The offscreen platform leaves the closed list the active window.
        window.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window.get()));
        ASSERT_TRUE(test::waitFor([&] { return window.holdsFocus(); }));
    }
    if (!window.shows()) {
        // Space pressed the focused button, which closed the sheet.
        ASSERT_NO_FATAL_FAILURE(openSheet(window, row));
        // The reopened sheet may be a different widget, and the Tab loop compares against this
        // pointer.
        sheet = window.host().sheet();
    }
    // Tab and Shift+Tab go round inside the sheet.
    for (int step = 0; step < 12; ++step) {
        type(step % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        ASSERT_TRUE(window.holdsFocus()) << "step " << step;
        // The focus could stay inside a sheet that had been swapped for another one; comparing the
        // pointer rules that out.
        ASSERT_EQ(window.host().sheet(), sheet);
    }

    // Escape cancels, and the focus goes back to the list, where Down moves on as before.
    type(Qt::Key_Escape);
    EXPECT_TRUE(test::waitFor([&] { return !window.shows(); })) << "Escape closes the sheet";
    EXPECT_EQ(window.status(), before);
    if (list != nullptr) {
        EXPECT_TRUE(test::waitFor([&] { return focused() == list; })) << "the list has the focus";
    } else {
        // Without a starting list there is no fixed widget to return to, so it is enough that the
        // focus is not left inside the host.
        EXPECT_TRUE(focused() == nullptr || !window.host().isAncestorOf(focused()));
    }
    // If the focus did not come back, the check above has already failed; typing Down into some
    // other widget would only add confusing failures.
    if (list != nullptr && focused() == list) {
        const std::string was = selectedPath(window);
        type(Qt::Key_Down);
        EXPECT_TRUE(test::waitFor([&] { return selectedPath(window) != was; }))
            << "Down moved to the next file";
        const std::string moved = selectedPath(window);
        // Goes back up so that the reopening below starts from the earlier selection. The list
        // therefore needs a row after a.txt; at first that is notes.tmp.
        type(Qt::Key_Up);
        EXPECT_TRUE(test::waitFor([&] { return selectedPath(window) != moved; })) << "and Up back";
    }

    // Return does the sheet's default.
    ASSERT_NO_FATAL_FAILURE(openSheet(window, row));
    // Return on a default button that is still disabled would do nothing, so sheets that check
    // their input first are given time to finish.
    ASSERT_TRUE(test::waitFor([&] { return row.ready(window); }));
    ASSERT_TRUE(window.holdsFocus());
    type(Qt::Key_Return);
    row.afterReturn(window, before);
    // Return need not close the sheet: the comparison may stay open, and the conflict editor does.
    // Escape clears it away so the next case starts from the bare page.
    if (window.shows()) {
        type(Qt::Key_Escape);
        ASSERT_TRUE(test::waitFor([&] { return !window.shows(); }));
    }
    // Cases share one window, so work started by this one must finish before the next reads the
    // status or selects a file.
    ASSERT_TRUE(test::waitFor([&] { return settled(window.store()); }));
}

FileStatusTableView& unstagedList(SheetWindow& window) {
    return *window.window->content().fileStatusPage()->listView(ChangeArea::unstaged);
}

// Waits for the diff as well as the selection, because the hunk bar's button depends on it. At
// least one hunk is required, so a path whose diff has no hunks would time out here.
void selectUnstaged(SheetWindow& window, const std::string& path) {
    testing::clickRow(unstagedList(window), path);
    ASSERT_TRUE(test::waitFor([&] {
        return window.store().selectedItem() &&
               window.store().selectedItem()->change->displayPath == path &&
               window.store().diffDocument().hunks.size() > 0 && !window.store().isLoadingDiff();
    }));
}

// Runs the table against a single window and repository. The order of the cases matters: those
// that leave the files alone come first, then the patch that changes b.txt, and last the ignore
// rule, after which notes.tmp is no longer listed as untracked.
TEST(SheetKeyboard, EverySheetOwnsTheKeysWhileItShows) {
    SheetWindow window;
    TempRepo& repo = window.repo;
    std::string lines;
    for (int line = 1; line <= 20; ++line) {
        lines += "line " + std::to_string(line) + "\n";
    }
    repo.commit_file("a.txt", lines, "base");
    repo.commit_file("b.txt", "one\ntwo\nthree\n", "second");
    // One line put in front of twenty unchanged ones gives a.txt a single hunk to discard.
    repo.write("a.txt", "changed\n" + lines);
    repo.write("notes.tmp", "tmp\n");
    // Edits b.txt only to capture the diff, then checks it out again. The file is clean when the
    // window opens, and the patch still applies to it.
    repo.write("b.txt", "one\nTWO\nthree\n");
    const std::string patch = repo.git({"diff", "--", "b.txt"});
    repo.git({"checkout", "--", "b.txt"});
    ASSERT_NO_FATAL_FAILURE(window.open());
    window.store().setFileStatusDisplayMode(store::FileStatusDisplayMode::flat);
    // The exact text to find after each cancelled discard. Status alone would show a.txt as
    // modified even if just part of the change had been lost.
    const std::string a = repo.read("a.txt");

    const std::vector<SheetCase> cases = {
        {"discard question, from the section's trash button",
         [](SheetWindow& w) {
             selectUnstaged(w, "a.txt");
             QToolButton* trash = nullptr;
             // Looks for the button by its accessible name, skipping hidden and disabled ones. If
             // several match, the last one found is used.
             for (QToolButton* button :
                  w.window->content().fileStatusPage()->findChildren<QToolButton*>()) {
                 if (button->isVisible() && button->isEnabled() &&
                     button->accessibleName().startsWith(QStringLiteral("Discard"))) {
                     trash = button;
                 }
             }
             ASSERT_NE(trash, nullptr);
             QTest::mouseClick(trash, Qt::LeftButton);
         },
         [&](SheetWindow& w, const std::string& before) {
             EXPECT_TRUE(test::waitFor([&] { return !w.shows(); })) << "Return is Cancel";
             EXPECT_EQ(w.status(), before);
             EXPECT_EQ(repo.read("a.txt"), a);
         }},
        {"discard files, from the Repository menu",
         [](SheetWindow& w) { w.trigger(RepositoryMenus::Command::discardFiles); },
         [&](SheetWindow& w, const std::string& before) {
             EXPECT_TRUE(test::waitFor([&] { return !w.shows(); })) << "Return is Cancel";
             EXPECT_EQ(w.status(), before);
             EXPECT_EQ(repo.read("a.txt"), a);
         }},
        {"hunk discard preview, from the hunk bar",
         [](SheetWindow& w) {
             selectUnstaged(w, "a.txt");
             QPushButton* discard = w.window->content().diffPane()->hunkDiscardButton();
             // The button may be enabled a little after the diff arrives, and a click on a
             // disabled button would be lost.
             ASSERT_TRUE(test::waitFor([&] { return discard->isEnabled(); }));
             QTest::mouseClick(discard, Qt::LeftButton);
         },
         [&](SheetWindow& w, const std::string& before) {
             EXPECT_TRUE(test::waitFor([&] { return !w.store().patchDiscardConfirmation(); }))
                 << "Return is Cancel";
             EXPECT_EQ(w.status(), before);
             EXPECT_EQ(repo.read("a.txt"), a);
         },
         [](SheetWindow&) { return true; },
         // The click on the hunk bar's button gave the focus to that button.
         false},
        {"comparison, from the Repository menu",
         [](SheetWindow& w) { w.trigger(RepositoryMenus::Command::compareRevisions); },
         [&](SheetWindow& w, const std::string& before) { EXPECT_EQ(w.status(), before); }},
        {"apply patch, from the diff's patch menu",
         [&](SheetWindow& w) {
             // Set at each opening, so the clipboard holds the patch whenever the entry is chosen.
             QGuiApplication::clipboard()->setText(QString::fromStdString(patch));
             QToolButton* patchMenu = nullptr;
             for (QToolButton* button :
                  w.window->content().diffPane()->findChildren<QToolButton*>()) {
                 if (button->menu() != nullptr &&
                     button->toolTip() == text::LocalizedText::patchActions()) {
                     patchMenu = button;
                 }
             }
             ASSERT_NE(patchMenu, nullptr);
             QMenu* menu = patchMenu->menu();
             // The menu is not popped up here, so the signal is sent by hand to let connected code
             // bring the entries up to date before one is chosen.
             emit menu->aboutToShow();
             testing::chooseMenuEntry(
                 menu, text::LocalizedText::forAction(text::LocalizedText::patchApplyClipboard()));
         },
         [&](SheetWindow& w, const std::string&) {
             EXPECT_TRUE(test::waitFor([&] { return !w.store().patchApplyRequest(); }))
                 << "Return applies";
             // Waited for separately from the request going away, since the file on disk is the
             // real result: b.txt must again read as it did when the patch was taken.
             EXPECT_TRUE(test::waitFor([&] { return repo.read("b.txt") == "one\nTWO\nthree\n"; }));
         },
         [](SheetWindow& w) { return w.store().canApplyPatch(); }},
        {"ignore rules, from the list's context menu",
         [](SheetWindow& w) {
             QMenu* menu = testing::openContextMenu(unstagedList(w), "notes.tmp");
             ASSERT_NE(menu, nullptr);
             testing::chooseMenuEntry(menu, QStringLiteral("Ignore Files…"));
         },
         [&](SheetWindow& w, const std::string&) {
             EXPECT_TRUE(test::waitFor([&] { return !w.store().ignoreConfirmation(); }))
                 << "Return writes the rules";
             // Read without a further wait, so the rules must be on disk by the time the
             // confirmation is gone. The leading slash ties the rule to the repository root, so a
             // notes.tmp in a subfolder would not match.
             EXPECT_EQ(repo.read(".gitignore"), "/notes.tmp\n");
         },
         [](SheetWindow& w) { return w.store().canConfirmIgnore(); }},
    };
    for (const SheetCase& row : cases) {
        checkSheet(window, row);
    }
    // Several of the stray keys act on the selection, so the index is checked once more after all
    // the cases.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "") << "nothing was ever staged";
}

// The finder gives the keyboard back to the list it was opened from; in the discard-files
// sheet, Space on the row the keyboard is on ticks and clears that file's box.
TEST(SheetKeyboard, TheFinderGivesTheFocusBackAndSpaceTicksADiscardRow) {
    SheetWindow window;
    window.repo.commit_file("a.txt", "a\n", "base");
    window.repo.commit_file("b.txt", "b\n", "second");
    window.repo.write("a.txt", "A\n");
    window.repo.write("b.txt", "B\n");
    ASSERT_NO_FATAL_FAILURE(window.open());
    window.store().setFileStatusDisplayMode(store::FileStatusDisplayMode::flat);
    ASSERT_NO_FATAL_FAILURE(selectUnstaged(window, "a.txt"));
    QWidget* list = &unstagedList(window);
    ASSERT_TRUE(test::waitFor([&] { return focused() == list; }));
    type(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return window.shows() && window.holdsFocus(); }))
        << "Ctrl+P opens the finder";
    type(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !window.shows(); }));
    EXPECT_TRUE(test::waitFor([&] { return focused() == list; }, std::chrono::seconds(3)))
        << (focused() ? focused()->metaObject()->className() : "none") << " "
        << (focused() ? focused()->objectName().toStdString() : "");
    // Stops here if the focus is elsewhere, because the Down that follows only means something in
    // the list.
    ASSERT_EQ(focused(), list);
    type(Qt::Key_Down);
    EXPECT_TRUE(test::waitFor([&] { return selectedPath(window) == "b.txt"; }));

    window.trigger(RepositoryMenus::Command::discardFiles);
    ASSERT_TRUE(test::waitFor([&] { return window.shows() && window.holdsFocus(); }));
    auto* files = window.host().sheet()->findChild<NativeListTable*>();
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return files->model()->rowCount() == 2; }));
    // Counts the ticked files. With two files a real count is 0 to 2, so 99 marks a sheet that has
    // gone: it would pass the "changed" check below but fail the "back to before" one.
    const auto ticked = [&] {
        const auto& sheet = window.store().fileDiscardConfirmation();
        return sheet ? sheet->selectedPaths.size() : std::size_t(99);
    };
    // Tab moves through the sheet's controls to the list.
    for (int step = 0; step < 12 && focused() != files; ++step) {
        type(Qt::Key_Tab);
    }
    ASSERT_EQ(focused(), files);
    // Puts the keyboard on the first row, so Space has a definite row to act on.
    type(Qt::Key_Home);
    // Compared with rather than assumed, so the test holds whichever way the boxes start: 2, 1, 2
    // if both are ticked, or 0, 1, 0 if neither is.
    const std::size_t before = ticked();
    type(Qt::Key_Space);
    EXPECT_TRUE(test::waitFor([&] { return ticked() != before; })) << "Space ticks the row";
    type(Qt::Key_Space);
    EXPECT_TRUE(test::waitFor([&] { return ticked() == before; })) << "and clears it again";
    EXPECT_TRUE(window.shows()) << "Space pressed no button";
    type(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !window.shows(); }));
    EXPECT_TRUE(test::waitFor([&] { return focused() == list; }));
    EXPECT_EQ(window.repo.read("a.txt"), "A\n");
    EXPECT_EQ(window.repo.read("b.txt"), "B\n");
}

// Puts the conflict editor through the same routine as the other sheets. It opens from the
// conflicts section instead of the file list, so the case skips the list selection and the Down
// and Up checks.
TEST(SheetKeyboard, TheConflictEditorOwnsTheKeysWhileItShows) {
    SheetWindow window;
    window.repo.commit_file("other.txt", "other\n", "other");
    window.repo.make_conflict("story.txt");
    ASSERT_NO_FATAL_FAILURE(window.open());
    // The conflict section is chosen only after the store has noticed the unfinished operation in
    // the repository.
    ASSERT_TRUE(test::waitFor([&] { return window.store().operationState().has_value(); }));
    window.store().selectWorkspaceSection(store::WorkspaceSection::conflicts);
    const SheetCase row{"conflict editor, from the conflict's row menu",
                        [](SheetWindow& w) {
                            ConflictView& conflicts = *w.window->content().conflictView();
                            ASSERT_TRUE(test::waitFor([&] { return conflicts.isVisible(); }));
                            // The caller owns this menu, so it is held here until the entry has
                            // been chosen; each opening asks for a new one.
                            std::unique_ptr<QMenu> actions = conflicts.fileList()->menuForRow(0);
                            ASSERT_NE(actions, nullptr);
                            testing::chooseMenuEntry(actions.get(),
                                                     QStringLiteral("Edit Conflict"));
                        },
                        [](SheetWindow& w, const std::string& before) {
                            // Saving a result that still has markers asks first, inside the sheet.
                            EXPECT_TRUE(w.shows());
                            EXPECT_EQ(w.status(), before);
                        },
                        [](SheetWindow& w) { return w.store().canSaveConflictResult(); }, false};
    checkSheet(window, row);
    // UU is git's code for a file changed on both sides and still unmerged. Staging story.txt
    // would have replaced it, so neither the keys nor Return marked the conflict resolved.
    EXPECT_EQ(window.status(), "UU story.txt\n");
}

// The same keys with no sheet open: a focused control must take Space before the command on the
// selected file does. The file is selected first so that a stray command would have something to
// stage.
TEST(SheetKeyboard, SpaceOnAFocusedCheckBoxTogglesItAndStagesNothing) {
    SheetWindow window;
    window.repo.commit_file("a.txt", "a\n", "base");
    window.repo.write("a.txt", "b\n");
    ASSERT_NO_FATAL_FAILURE(window.open());
    selectUnstaged(window, "a.txt");
    QCheckBox* signOff = window.window->content().fileStatusPage()->composer()->signOffBox();
    // The click both ticks the box and gives it the focus, so the value then goes from true to
    // false with Space and back to true with Shift+Space.
    QTest::mouseClick(signOff, Qt::LeftButton);
    ASSERT_TRUE(window.store().commitSignOff());
    ASSERT_EQ(focused(), signOff);
    type(Qt::Key_Space);
    EXPECT_FALSE(window.store().commitSignOff()) << "Space toggles the focused check box";
    type(Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_TRUE(window.store().commitSignOff());
    // Staging started by a stray key could still be running, so the index is read only after the
    // store has settled.
    ASSERT_TRUE(test::waitFor([&] { return settled(window.store()); }));
    EXPECT_EQ(window.repo.git({"diff", "--cached", "--name-only"}), "") << "nothing is staged";
}

}  // namespace
}  // namespace corvane::views
