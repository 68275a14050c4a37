/*
 * Runs one test body over a table of controls, all in a single window on one temporary repository.
 * Each row brings its control onto the screen, reads as text what the control drives, and puts
 * away what it opened. The body takes the shown text and the driven text first, turns the wheel
 * without the focus and compares both, then repeats with the focus and expects both to move. Rows
 * run in table order on the same window, so each must leave it fit for the next.
 */
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/repository_menus.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/history/history_view.h"
#include "views/library/repository_setup_view.h"
#include "views/page_window_testing.h"
#include "views/status/file_status_page.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"

// The spin boxes and date edits of the views, reached where they live in the real window: a
// wheel turned over one while the keyboard is elsewhere changes neither the value it shows nor
// the filter, setting or request behind it; with the focus in it, the wheel turns it.
namespace corvane::views {
namespace {

using shell::RepositoryMenus;
using test::TempRepo;
using testing::PageWindow;

// One row of the table. The callbacks get the window at call time, so a row holds no widget
// between steps; reach may return null, which the test body turns into a failure.
struct ValueWheelCase {
    const char* name;
    std::function<QAbstractSpinBox*(PageWindow&)> reach;
    // What the control drives, as text to compare.
    std::function<std::string(PageWindow&)> driven;
    // Runs after the checks of its row, before the wait for the window to be idle. A row that
    // opened nothing the next one minds passes an empty function.
    std::function<void(PageWindow&)> leave;
};

std::string shownValue(QAbstractSpinBox& box) {
    return box.text().toStdString();
}

// findChildren also returns hidden views, so the first visible one is taken; null means that none
// is on screen yet, and callers poll for it.
HistoryView* visibleHistory(PageWindow& tab) {
    for (HistoryView* view : tab.window->findChildren<HistoryView*>()) {
        if (view->isVisible()) {
            return view;
        }
    }
    return nullptr;
}

// Opens the history through the menu action, as a user would, and makes the asked date edit
// usable. Returns null when no visible history turned up in time.
QAbstractSpinBox* historyDate(PageWindow& tab, bool since) {
    QAction* show = tab.window->menus().action(RepositoryMenus::Command::showHistory);
    EXPECT_TRUE(test::waitFor([&] { return show->isEnabled(); }));
    show->trigger();
    HistoryView* page = nullptr;
    // The result of this wait is not checked: the null test below decides, so the caller reports
    // the missing control under its row's name.
    test::waitFor([&] {
        page = visibleHistory(tab);
        return page != nullptr && !tab.store().isLoadingHistory();
    });
    if (page == nullptr) {
        return nullptr;
    }
    // A day is taken once its box is checked.
    QCheckBox* box = since ? page->sinceBox() : page->untilBox();
    // A click toggles the box, so it is sent only when the box is unchecked; otherwise it would
    // turn the day off again.
    if (!box->isChecked()) {
        PageWindow::click(box);
    }
    return since ? page->sinceDate() : page->untilDate();
}

TEST(ValueControls, AWheelOverOneWithoutTheFocusChangesNothing) {
    TempRepo repo;
    std::string lines;
    for (int line = 1; line <= 30; ++line) {
        lines += "line " + std::to_string(line) + "\n";
    }
    repo.commit_file("file.txt", lines, "base");
    lines.replace(lines.find("line 15\n"), 8, "line fifteen\n");
    repo.write("file.txt", lines);
    PageWindow tab(repo.path());
    ASSERT_TRUE(tab.open());
    const auto none = [](PageWindow&) {};
    // Both dates go into one text, so a wheel over one edit that changed the other's filter would
    // be noticed too. A date that is not set gives an empty half.
    const auto dates = [](PageWindow& w) {
        const store::RepositoryStore& shown = w.store();
        return shown.historySinceDate().toString(Qt::ISODate).toStdString() + "|" +
               shown.historyUntilDate().toString(Qt::ISODate).toStdString();
    };

    const std::vector<ValueWheelCase> cases = {
        {"history since", [](PageWindow& w) { return historyDate(w, true); }, dates, none},
        {"history until", [](PageWindow& w) { return historyDate(w, false); }, dates, none},
        {"diff context lines",
         [](PageWindow& w) -> QAbstractSpinBox* {
             w.store().selectWorkspaceSection(store::WorkspaceSection::fileStatus);
             if (!test::waitFor([&] { return !w.store().changeItems().unstaged.empty(); })) {
                 return nullptr;
             }
             w.store().selectChangeItems(w.store().changeItems().unstaged, std::nullopt);
             QSpinBox* found = nullptr;
             // The box is told from other spin boxes by its accessible name in the current
             // language. Waiting for hunks as well makes sure a diff is loaded before the value is
             // read.
             test::waitFor([&] {
                 for (QSpinBox* box : w.window->findChildren<QSpinBox*>()) {
                     if (box->isVisible() &&
                         box->accessibleName() == text::LocalizedText::diffContextLines()) {
                         found = box;
                     }
                 }
                 return found != nullptr && !w.store().diffDocument().hunks.empty();
             });
             return found;
         },
         [](PageWindow& w) { return std::to_string(w.store().diffContextLines()); }, none},
        {"clone depth",
         [](PageWindow& w) -> QAbstractSpinBox* {
             QAction* clone = w.window->menus().action(RepositoryMenus::Command::cloneRepository);
             EXPECT_TRUE(test::waitFor([&] { return clone->isEnabled(); }));
             clone->trigger();
             RepositorySetupView* sheet = nullptr;
             test::waitFor([&] {
                 sheet = w.window->content().findChild<RepositorySetupView*>();
                 return sheet != nullptr && sheet->isVisible();
             });
             if (sheet == nullptr) {
                 return nullptr;
             }
             // The depth shows for a shallow clone.
             sheet->shallowToggle()->setFocus(Qt::TabFocusReason);
             // Space on the focused toggle switches it by keyboard; the wait that follows confirms
             // that the store took the choice before the depth field is looked for.
             QTest::keyClick(sheet->shallowToggle(), Qt::Key_Space);
             EXPECT_TRUE(test::waitFor([&] { return w.store().cloneUseDepth(); }));
             test::waitFor([&] { return sheet->depthField()->isVisible(); });
             return sheet->depthField();
         },
         [](PageWindow& w) { return std::to_string(w.store().cloneDepth()); },
         [](PageWindow& w) {
             // The setup is dismissed first, then the tab active at that moment is closed.
             w.store().dismissRepositorySetup();
             w.window->workspace().closeTab(w.window->workspace().activeSession()->id());
         }},
    };
    for (const ValueWheelCase& row : cases) {
        SCOPED_TRACE(row.name);
        QAbstractSpinBox* box = row.reach(tab);
        ASSERT_NE(box, nullptr) << "the control showed";
        ASSERT_TRUE(test::waitFor([&] { return box->isVisible() && box->isEnabled(); }));
        // Reaching the control can leave the focus in it, so it is dropped here; the first half is
        // meaningless while the box has it.
        box->clearFocus();
        ASSERT_FALSE(box->hasFocus());
        const std::string value = shownValue(*box);
        const std::string before = row.driven(tab);
        // All three turns go the same way, so their effects cannot cancel out and hide a change.
        for (int turn = 0; turn < 3; ++turn) {
            test::wheelOver(*box, 1);
        }
        // Delivers events still queued, so that a change arriving late is seen by the comparisons
        // below.
        QCoreApplication::processEvents();
        EXPECT_EQ(shownValue(*box), value);
        EXPECT_FALSE(box->hasFocus()) << "the wheel gives it no focus";
        EXPECT_EQ(row.driven(tab), before);
        // HasFailure covers the whole test so far, not just this row: after one failed
        // expectation, later rows skip the half with the focus.
        if (!::testing::Test::HasFailure()) {
            box->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(box->hasFocus());
            test::wheelOver(*box, 1);
            EXPECT_NE(shownValue(*box), value) << "with the focus, the wheel turns it";
            // The shown value is compared at once, but the driven one is polled, since it may
            // follow later.
            EXPECT_TRUE(test::waitFor([&] { return row.driven(tab) != before; }))
                << "and what it drives follows";
        }
        row.leave(tab);
        ASSERT_TRUE(test::waitFor([&] { return tab.idle(); }));
    }
}

}  // namespace
}  // namespace corvane::views
