/*
 * Starts each layout check as child processes, one per language, and holds the checks those
 * children run. A child builds a temporary repository, opens a real window on it and waits for the
 * store to settle before it touches anything. One check asks every question in its table in turn,
 * inspects the sheet and closes it with Escape; the other shows a diff and inspects the hunk bar
 * at several window widths. Both gather layout faults as a list of texts, where an empty list
 * means a pass, and save screenshots along the way.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/in_each_language.h"
#include "app_support/layout_check.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/diff/diff_pane.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/tab_sheet_host.h"
#include "views/status_views_testing.h"
#include "windows/repository_window.h"

// The questions and the diff pane's hunk bar as a user reads them, in English and in Simplified
// Chinese: every control inside its parent, none over another, no text cut off. The interface
// language is chosen once per process, so each language runs in a process of its own: this
// program runs the "WindowLayoutChild" tests again with the language in its environment.
namespace corvane::views {
namespace {

using test::TempRepo;
using testing::settled;

using test::childLanguage;
using test::faultLines;
using test::runInEachLanguage;

// The string must match the suite and name of the child test below; renaming one means renaming
// the other.
TEST(WindowLayout, EveryReferenceStashDiscardAndDeletionQuestionShowsWhole) {
    runInEachLanguage("WindowLayoutChild.Questions");
}

TEST(WindowLayout, TheHunkBarFitsAt980And1100And1400PixelsWide) {
    runInEachLanguage("WindowLayoutChild.HunkBar");
}

// Sets up one thing for each question to be about: a second branch, a tag, a remote, a stash and
// an unstaged change. Without a language in the environment it skips, so running the whole program
// directly does not fail here.
TEST(WindowLayoutChild, Questions) {
    const QString language = childLanguage();
    if (language.isEmpty()) {
        GTEST_SKIP() << "runs in a process of its own, started by WindowLayout";
    }
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.git({"branch", "feature/a-rather-long-branch-name-for-the-question"});
    repo.git({"tag", "v1.0.0-release-candidate"});
    repo.git({"remote", "add", "origin", "https://example.invalid/repo.git"});
    repo.write("a.txt", "stashed\n");
    // The stash takes the first edit and puts a.txt back to its committed text. The later write
    // therefore has to come after it, or the discard question would have no change to a.txt to
    // name.
    repo.git({"stash", "push", "--quiet", "-m", "kept"});
    repo.write("a.txt", "changed\n");
    repo.write("new.txt", "new\n");
    // The window's smallest size: the questions are as narrow there as anywhere.
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(window.minimumSize());
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && window.content().isBuilt(); }));
    store.loadBranches();
    store.loadTags();
    store.loadRemotes();
    store.loadStashes();
    // Two branches are expected, the one checked out and the feature branch. The other lists must
    // be non-empty because the questions below take their front element.
    ASSERT_TRUE(test::waitFor([&] {
        return store.localBranches().size() == 2 && !store.tags().empty() &&
               !store.remotes().empty() && !store.stashes().empty() && settled(store);
    }));
    bindings::BranchInfo feature;
    // With two branches, the one that is not the head is the feature branch, whatever order the
    // store lists them in.
    for (const bindings::BranchInfo& branch : store.localBranches()) {
        if (!branch.isHead) {
            feature = branch;
        }
    }
    TabSheetHost& host = *window.content().sheets();
    // The callbacks capture by reference and read the store when asked, not when the table is
    // built, so they see the lists as they are at that moment.
    struct Question {
        const char* name;
        std::function<void()> ask;
    };
    const std::vector<Question> questions{
        {"branch switch", [&] { store.requestBranchSwitch(feature); }},
        {"merge",
         [&] {
             store.requestMergeIntoCurrentBranch(feature.reference,
                                                 QString::fromStdString(feature.displayName));
         }},
        {"rebase",
         [&] {
             store.requestRebaseCurrentBranch(feature.reference,
                                              QString::fromStdString(feature.displayName));
         }},
        {"tag checkout", [&] { store.requestTagCheckout(store.tags().front()); }},
        {"branch deletion", [&] { store.requestBranchDeletion(feature); }},
        {"tag deletion", [&] { store.presentTagDeleteConfirmation(store.tags().front()); }},
        {"remote deletion",
         [&] { store.presentRemoteDeleteConfirmation(store.remotes().front()); }},
        {"stash pop",
         [&] {
             store.presentStashActionConfirmation(store::StashActionConfirmation::Action::pop,
                                                  store.stashes().front());
         }},
        {"stash drop",
         [&] {
             store.presentStashActionConfirmation(store::StashActionConfirmation::Action::drop,
                                                  store.stashes().front());
         }},
        {"discard", [&] { store.requestDiscardConfirmation(store.changeItems().unstaged); }},
    };
    // One question is open at a time: each is closed and seen to be gone before the next is asked,
    // so the sheet inspected is the one just requested.
    for (const Question& question : questions) {
        SCOPED_TRACE(question.name);
        question.ask();
        ASSERT_TRUE(test::waitFor([&] { return host.showsSheet() && host.sheet()->isVisible(); }));
        QWidget& sheet = *host.sheet();
        // The host places the sheet again once the sheet's layout has taken its size.
        test::settleLayouts(window);
        EXPECT_TRUE(host.rect().contains(sheet.geometry()));
        const std::vector<std::string> faults = test::layoutFaults(sheet);
        EXPECT_TRUE(faults.empty()) << faultLines(faults);
        test::saveScreenshot(window,
                             test::screenshotName(std::string("question_") + question.name));
        // Escape goes to whichever widget has the focus, so this step also depends on the open
        // question having taken the keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(test::waitFor([&] { return !host.showsSheet(); }));
    }
    // The switch question's five buttons, the longest of them destructive, stand one above the
    // other at the window's smallest size.
    store.requestBranchSwitch(feature);
    ASSERT_TRUE(test::waitFor([&] { return host.showsSheet(); }));
    // The cast gives null if the sheet is of another type, and the assertion then ends the test
    // before the dialog is used.
    auto* dialog = qobject_cast<ConfirmationDialog*>(host.sheet());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->buttonsStacked());
    EXPECT_EQ(dialog->buttons().size(), 5u);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

// Changes one line in the middle of a file with a long path and long lines, then measures the bar
// of the resulting hunk at each width. It skips without a language, like the questions test.
TEST(WindowLayoutChild, HunkBar) {
    const QString language = childLanguage();
    if (language.isEmpty()) {
        GTEST_SKIP() << "runs in a process of its own, started by WindowLayout";
    }
    TempRepo repo;
    std::string lines;
    for (int line = 1; line <= 40; ++line) {
        lines += "line " + std::to_string(line) + " of a file whose hunk header names a function\n";
    }
    repo.commit_file("src/a_rather_long_folder_name/and_a_long_file_name.cpp", lines, "base");
    std::string changed = lines;
    changed.replace(changed.find("line 20 "), 7, "LINE 20");
    repo.write("src/a_rather_long_folder_name/and_a_long_file_name.cpp", changed);
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1400, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && window.content().isBuilt(); }));
    // A copy, so the item stays valid if the store rebuilds its list after the selection.
    const client::ChangeListItem item = store.changeItems().unstaged.front();
    store.selectChangeItems({item}, item);
    DiffPane& pane = *window.content().diffPane();
    // The pane must show the document of the new selection, not just any diff, and the menu button
    // must be visible, since the bar is found through it.
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && !store.isLoadingDiff() && pane.isShowingCurrentDocument() &&
               pane.hunkActionsButton()->isVisible();
    }));
    // One window is resized from width to width, so each pass also covers the change from the
    // layout before it. The check after the loop sees the state left by the last width, which has
    // to be the 1400 its message names.
    for (const int width : test::windowWidths) {
        SCOPED_TRACE(width);
        window.resize(width, 800);
        QWidget& bar = *pane.hunkActionsButton()->parentWidget();
        ASSERT_TRUE(test::waitFor([&] {
            // Delivers pending layout requests to all widgets on each poll, so the bar's width is
            // not read from a layout that is still waiting.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return window.width() == width && bar.width() > 0;
        }));
        test::settleLayouts(window);
        // The header is shortened in its middle by design; everything else shows whole.
        const std::vector<std::string> faults = test::layoutFaults(bar, {pane.hunkHeaderLabel()});
        EXPECT_TRUE(faults.empty()) << faultLines(faults);
        // The bar's corner is mapped into the pane's coordinates, since the bar need not be a
        // direct child. In a pane 600 wide, a bar 600 wide at x = 0 passes; the same bar at x = 5
        // would reach 605 and fail.
        EXPECT_TRUE(QRect(QPoint(0, 0), pane.size())
                        .contains(QRect(bar.mapTo(&pane, QPoint(0, 0)), bar.size())));
        // Where the buttons give way, the menu that holds the same actions is there.
        EXPECT_TRUE(pane.hunkActionsButton()->isVisible());
        // The two buttons show or give way together; one without the other is a failure at any
        // width.
        EXPECT_EQ(pane.hunkActionButton()->isVisible(), pane.hunkDiscardButton()->isVisible());
        test::saveScreenshot(window, test::screenshotName("hunk_bar", width));
    }
    EXPECT_TRUE(pane.hunkActionButton()->isVisible()) << "at 1400 pixels the buttons fit";
}

}  // namespace
}  // namespace corvane::views
