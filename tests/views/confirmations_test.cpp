/*
 * Checks the confirmation dialogs, the deletion sheets and the host that lays them over one
 * repository tab, using real Qt widgets driven by key presses and clicks. The buttons' actions are
 * replaced by recorders that append a name to a shared list, so a test reads back what ran and in
 * which order. A dialog is built from content, handed to the tab's host and given a round of event
 * processing before it is inspected. The deletion sheets follow other rules than the dialogs:
 * Return confirms even while Cancel has the focus, and confirming does not dismiss. The last tests
 * cover the sheet's height limits, the separation of tabs and two saved pictures.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "text/localized_text.h"
#include "views/confirmations/confirmations.h"
#include "views/confirmations/deletion_confirmation_view.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"
#include "views/kit/workspace_input_shield.h"

namespace corvane::views {
namespace {

// What the buttons of a dialog did to the store.
struct Calls {
    // Names in the order they ran. Tests compare the whole list, so an extra or repeated action
    // fails them as surely as a missing one.
    std::vector<std::string> made;
    std::function<void()> record(std::string name) {
        // The closure keeps a pointer to this object, so the Calls must stay where it is and be
        // alive whenever a button can still run it.
        return [this, name] { made.push_back(name); };
    }
    std::function<void(bool)> recordForce(std::string name) {
        // Forced and plain runs share one recorder and differ by suffix: "switch" with true is
        // recorded as "switch force", with false as "switch".
        return [this, name](bool force) { made.push_back(name + (force ? " force" : "")); };
    }
};

// A repository tab with a page behind its sheet.
struct Tab {
    QWidget window;
    QPushButton* page;
    TabSheetHost* host;

    Tab() {
        window.resize(900, 600);
        auto* layout = new QVBoxLayout(&window);
        page = new QPushButton(QStringLiteral("Page"), &window);
        // 500 of the window's 600 pixels, so the page really lies behind a sheet shown over it.
        page->setMinimumHeight(500);
        layout->addWidget(page);
        host = new TabSheetHost(&window);
        window.show();
        // Delivers the pending show and layout events; focus and geometry are not reliable before
        // that.
        QCoreApplication::processEvents();
    }

    // The returned pointer is for inspection and clicks; the host has been given the dialog.
    // Without a generation function the dialog has no repository count to compare, which is what
    // the tests that are not about staleness use.
    ConfirmationDialog* present(ConfirmationContent content,
                                std::function<std::int64_t()> generation = {}) {
        auto* dialog = new ConfirmationDialog(std::move(content), std::move(generation));
        host->present(dialog);
        QCoreApplication::processEvents();
        return dialog;
    }
};

// Gives the raw texts in the dialog's own order, so a literal ampersand still appears doubled, as
// in "Auto Stash && Reapply".
std::vector<QString> buttonTexts(const ConfirmationDialog& dialog) {
    std::vector<QString> texts;
    for (QPushButton* button : dialog.buttons()) {
        texts.push_back(button->text());
    }
    return texts;
}

struct DialogCase {
    const char* name;
    // A factory instead of finished content, because the actions have to be bound to the Calls
    // object that the test creates for this row.
    std::function<ConfirmationContent(Calls&)> make;
    std::vector<QString> buttons;
    QString defaultButton;
    // What Return does: the default button's action, then the dismissal.
    std::vector<std::string> afterReturn;
};

std::vector<DialogCase> dialogCases() {
    return {
        {"error alert without offers",
         [](Calls& calls) {
             // OK has the dismissal as its own action and every press is followed by the dismissal
             // as well, which is why this row expects "dismiss" twice.
             return errorAlert(
                 {QStringLiteral("fatal: bad object"), false, false, false},
                 {calls.record("repair"), calls.record("restart"), calls.record("dismiss")});
         },
         {QStringLiteral("OK")},
         QStringLiteral("OK"),
         {"dismiss", "dismiss"}},
        {"index repair",
         [](Calls& calls) {
             return indexRepairDialog(calls.record("repairIndex"), calls.record("dismiss"));
         },
         {QStringLiteral("Repair Index"), QStringLiteral("Cancel")},
         QStringLiteral("Repair Index"),
         {"repairIndex", "dismiss"}},
        {"operation abort",
         [](Calls& calls) {
             // Cancel has no action of its own, so Return leaves a single "dismiss" here, unlike
             // OK in the error alert.
             return operationAbortDialog(calls.record("abort"), calls.record("dismiss"));
         },
         {QStringLiteral("Abort"), QStringLiteral("Cancel")},
         QStringLiteral("Cancel"),
         {"dismiss"}},
        {"discard",
         [](Calls& calls) {
             // The two counts, 2 tracked and 3 untracked, come back in the button texts expected
             // below.
             return discardDialog(2, 3, calls.record("discardTracked"),
                                  calls.record("deleteUntracked"), calls.record("dismiss"));
         },
         {QStringLiteral("Discard Changes in 2 Tracked Files"),
          QStringLiteral("Delete 3 Untracked Files"), QStringLiteral("Cancel")},
         QStringLiteral("Cancel"),
         {"dismiss"}},
        {"branch switch",
         [](Calls& calls) {
             // One callback serves both the plain and the forced switch; the flag it receives
             // tells them apart.
             return branchSwitchDialog(QStringLiteral("feature"),
                                       {calls.recordForce("switch"), calls.record("stashAndSwitch"),
                                        calls.record("autoStash"), calls.record("dismiss")});
         },
         {QStringLiteral("Switch Branch"), QStringLiteral("Stash and Switch"),
          QStringLiteral("Auto Stash && Reapply"),
          QStringLiteral("Force Switch and Discard Tracked Changes"), QStringLiteral("Cancel")},
         QStringLiteral("Cancel"),
         {"dismiss"}},
        {"rebase onto",
         [](Calls& calls) {
             return branchIntegrationDialog(BranchIntegrationKind::rebaseOnto,
                                            QStringLiteral("origin/main"),
                                            calls.record("integrate"), calls.record("dismiss"));
         },
         {QStringLiteral("Rebase"), QStringLiteral("Cancel")},
         QStringLiteral("Rebase"),
         {"integrate", "dismiss"}},
        {"tag checkout",
         [](Calls& calls) {
             return tagCheckoutDialog(QStringLiteral("v1.0"), calls.recordForce("checkout"),
                                      calls.record("dismiss"));
         },
         {QStringLiteral("Check Out Tag"),
          QStringLiteral("Force Checkout and Discard Tracked Changes"), QStringLiteral("Cancel")},
         QStringLiteral("Cancel"),
         {"dismiss"}},
    };
}

TEST(ConfirmationDialog, ReturnPressesTheDefaultButtonAndNeverADestructiveOne) {
    for (const DialogCase& row : dialogCases()) {
        SCOPED_TRACE(row.name);
        Calls calls;
        // Declared after the Calls, so it is destroyed first and no dialog outlives the recorder
        // its actions point to.
        Tab tab;
        ConfirmationContent content = row.make(calls);
        std::vector<QString> destructive;
        // The roles have to be read here, since the content is moved into the dialog a few lines
        // further down. Later the buttons are matched to these roles by their text.
        for (const ConfirmationButton& button : content.buttons) {
            if (button.role == ConfirmationButtonRole::destructive) {
                destructive.push_back(button.text);
            }
        }
        ConfirmationDialog* dialog = tab.present(std::move(content));
        EXPECT_EQ(buttonTexts(*dialog), row.buttons);
        // An assertion that ends the test, because the next lines dereference the pointer.
        ASSERT_TRUE(dialog->defaultButton());
        EXPECT_EQ(dialog->defaultButton()->text(), row.defaultButton);
        EXPECT_TRUE(dialog->defaultButton()->hasFocus()) << "the default button has the focus";

        // Return with the focus moved onto each destructive button still does not press it.
        for (QPushButton* button : dialog->buttons()) {
            if (std::find(destructive.begin(), destructive.end(), button->text()) ==
                destructive.end()) {
                continue;
            }
            button->setFocus();
            // The key goes to the focused destructive button itself, yet the row expects the
            // default action. One press ends the dialog, so the loop stops after the first match.
            QTest::keyClick(button, Qt::Key_Return);
            break;
        }
        // A row without a destructive button has not pressed anything yet, so its default button
        // gets the Return here.
        if (destructive.empty()) {
            QTest::keyClick(dialog->defaultButton(), Qt::Key_Return);
        }
        EXPECT_EQ(calls.made, row.afterReturn);
        // The host's visibility is read after another round of events, so a close that is finished
        // by the event loop counts too.
        QCoreApplication::processEvents();
        EXPECT_FALSE(tab.host->isVisible()) << "the dialog closed";
    }
}

TEST(ConfirmationDialog, ButtonsRunTheirActionBeforeTheDismissal) {
    Calls calls;
    Tab tab;
    ConfirmationDialog* dialog = tab.present(branchSwitchDialog(
        QStringLiteral("feature"), {calls.recordForce("switch"), calls.record("stashAndSwitch"),
                                    calls.record("autoStash"), calls.record("dismiss")}));
    EXPECT_EQ(dialog->messageLabel()->text().toStdString().find("switch to feature keeps") !=
                  std::string::npos,
              true);
    // Index 3 is "Force Switch and Discard Tracked Changes", counted from zero in the order the
    // table above lists for this dialog.
    dialog->buttons().at(3)->click();
    EXPECT_EQ(calls.made, (std::vector<std::string>{"switch force", "dismiss"}));

    // The first dialog left two entries; without clearing them the comparison after Escape would
    // see three.
    calls.made.clear();
    dialog = tab.present(tagCheckoutDialog(QStringLiteral("v1.0"), calls.recordForce("checkout"),
                                           calls.record("dismiss")));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(calls.made, std::vector<std::string>{"dismiss"}) << "Escape presses Cancel";
}

TEST(ConfirmationDialog, ErrorAlertOffersWhatTheErrorAllows) {
    struct Case {
        const char* name;
        // The values are the error text, whether a repair is offered, whether a monitor restart is
        // offered, and whether the platform has the daemon. The last one gates the third: true
        // then false yields no restart button.
        ErrorAlertInput input;
        std::vector<QString> buttons;
        QString message;
    };
    // The markup is there on purpose: a QLabel left to detect the format would render it bold,
    // while the user must see the error exactly as written.
    const QString error = QStringLiteral("index file corrupt <b>not bold</b>");
    // The closing button depends on the offers: Cancel when there is something to decline, OK when
    // nothing else is left, as with a restart offer on a platform without the daemon.
    const std::vector<Case> cases = {
        {"neither offer", {error, false, false, true}, {QStringLiteral("OK")}, error},
        {"both offers",
         {error, true, true, true},
         {QStringLiteral("Repair Index"), QStringLiteral("Restart FSMonitor"),
          QStringLiteral("Cancel")},
         error},
        {"no monitor daemon on this platform",
         {error, true, true, false},
         {QStringLiteral("Repair Index"), QStringLiteral("Cancel")},
         error},
        {"only the daemon, on this platform",
         {error, false, true, false},
         {QStringLiteral("OK")},
         error},
        {"no message",
         {std::nullopt, false, false, false},
         {QStringLiteral("OK")},
         QStringLiteral("Unknown error")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Calls calls;
        Tab tab;
        ConfirmationDialog* dialog = tab.present(errorAlert(
            row.input, {calls.record("repair"), calls.record("restart"), calls.record("dismiss")}));
        EXPECT_EQ(buttonTexts(*dialog), row.buttons);
        EXPECT_EQ(dialog->messageLabel()->text(), row.message);
        EXPECT_EQ(dialog->messageLabel()->textFormat(), Qt::PlainText);
    }
    EXPECT_FALSE(fsmonitorRestartSupported()) << "git has no monitor daemon on Linux";

    Calls calls;
    Tab tab;
    ConfirmationDialog* dialog = tab.present(
        errorAlert({error, true, false, false},
                   {calls.record("repair"), calls.record("restart"), calls.record("dismiss")}));
    dialog->buttons().front()->click();
    EXPECT_EQ(calls.made, (std::vector<std::string>{"repair", "dismiss"}))
        << "Repair Index opens the repair confirmation and closes the alert";
}

TEST(ConfirmationDialog, DiscardOffersOnlyWhatTheSelectionHolds) {
    Calls calls;
    Tab tab;
    // With zero tracked files their button is left out altogether, so the untracked deletion moves
    // to the front, where the click below expects it.
    ConfirmationDialog* dialog = tab.present(discardDialog(
        0, 2, calls.record("tracked"), calls.record("untracked"), calls.record("dismiss")));
    EXPECT_EQ(buttonTexts(*dialog),
              (std::vector<QString>{QStringLiteral("Delete 2 Untracked Files"),
                                    QStringLiteral("Cancel")}));
    // Only the kind of file there is is named.
    EXPECT_EQ(dialog->messageLabel()->text(),
              QStringLiteral("2 untracked files can be permanently deleted. This cannot be undone "
                             "by Corvane."));
    dialog->buttons().front()->click();
    EXPECT_EQ(calls.made, (std::vector<std::string>{"untracked", "dismiss"}));
}

TEST(ConfirmationDialog, ConfirmButtonsWaitForTheRunningMutationAndAStaleRepository) {
    Calls calls;
    Tab tab;
    std::int64_t generation = 4;
    ConfirmationDialog* dialog =
        tab.present(indexRepairDialog(calls.record("repairIndex"), calls.record("dismiss")),
                    [&] { return generation; });
    dialog->setMutationRunning(true);
    EXPECT_FALSE(dialog->buttons().at(0)->isEnabled());
    EXPECT_TRUE(dialog->buttons().at(1)->isEnabled()) << "Cancel stays enabled";
    // The key is sent straight to the disabled button, which shows that the keyboard cannot get
    // past the block either.
    QTest::keyClick(dialog->defaultButton(), Qt::Key_Return);
    EXPECT_TRUE(calls.made.empty());

    dialog->setMutationRunning(false);
    // Goes from 4 to 5 after the dialog was shown with 4, so the next confirmation is out of date.
    ++generation;
    QSignalSpy refused(dialog, &ConfirmationDialog::refusedStale);
    dialog->buttons().at(0)->click();
    EXPECT_TRUE(calls.made.empty()) << "the repository moved since the dialog was shown";
    EXPECT_EQ(refused.count(), 1);
    EXPECT_TRUE(tab.host->isVisible()) << "the dialog asks again";
    EXPECT_TRUE(dialog->messageLabel()->text().endsWith(
        text::LocalizedText::confirmationRepositoryChanged()))
        << "and says why nothing happened";
    EXPECT_TRUE(dialog->buttons().at(0)->isEnabled());
    // The count is still 5, so this second click is accepted: a change in the repository costs the
    // user one more confirmation and does not block the dialog for good.
    dialog->buttons().at(0)->click();
    EXPECT_EQ(calls.made, (std::vector<std::string>{"repairIndex", "dismiss"}));
}

TEST(DeletionSheet, ReturnDeletesUnlessAMutationRunsAndEscapeCancels) {
    Calls calls;
    Tab tab;
    DeletionSheet sheet = remoteDeletionSheet(QStringLiteral("origin"), false,
                                              calls.record("delete"), calls.record("dismiss"));
    tab.host->present(sheet.view);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.confirm->text(), QStringLiteral("Delete Remote"));
    EXPECT_EQ(sheet.view->targetLabel()->text(), QStringLiteral("origin"));
    EXPECT_TRUE(
        sheet.view->warningLabel()->text().contains(QStringLiteral("Delete remote origin?")));
    EXPECT_TRUE(sheet.cancel->hasFocus()) << "Cancel has the focus";

    sheet.setMutationRunning(true);
    // The key goes to Cancel, which has the focus, so it is the sheet that turns Return into the
    // deletion and not the focused button.
    QTest::keyClick(sheet.cancel, Qt::Key_Return);
    EXPECT_TRUE(calls.made.empty()) << "a running mutation disables the deletion";
    sheet.setMutationRunning(false);
    QTest::keyClick(sheet.cancel, Qt::Key_Return);
    // No "dismiss" follows the deletion, unlike in the dialogs. The sheet stays up, which is why
    // Escape can still be tried on it next.
    EXPECT_EQ(calls.made, std::vector<std::string>{"delete"});
    QTest::keyClick(sheet.confirm, Qt::Key_Escape);
    EXPECT_EQ(calls.made, (std::vector<std::string>{"delete", "dismiss"}));

    // This is a different state from setMutationRunning: it marks the sheet's own removal as under
    // way and blocks the dismissal. The list therefore stays at the two entries from before.
    sheet.view->setRunning(true);
    QTest::keyClick(sheet.cancel, Qt::Key_Escape);
    EXPECT_EQ(calls.made.size(), 2u) << "a running removal cannot be dismissed";
}

TEST(DeletionSheet, StashSheetsNameTheirAction) {
    struct Case {
        StashConfirmationAction action;
        QString title;
        QString warningStart;
    };
    for (const Case& row : {Case{StashConfirmationAction::pop, QStringLiteral("Apply & Delete"),
                                 QStringLiteral("Apply stash@{1} to the working tree")},
                            Case{StashConfirmationAction::drop, QStringLiteral("Drop"),
                                 QStringLiteral("Permanently delete stash@{1}?")}}) {
        Calls calls;
        DeletionSheet sheet = stashActionSheet(row.action, QStringLiteral("stash@{1}"), false,
                                               calls.record("confirm"), calls.record("dismiss"));
        // This sheet is not handed to a host, so the test itself has to delete the view.
        std::unique_ptr<DeletionConfirmationView> owner(sheet.view);
        // A button reads a single ampersand as a shortcut marker, so "Apply & Delete" must be set
        // as "Apply && Delete"; "Drop" stays as it is. The title is copied first because replace
        // changes the string in place.
        EXPECT_EQ(sheet.confirm->text(),
                  QString(row.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        EXPECT_TRUE(sheet.view->warningLabel()->text().startsWith(row.warningStart));
        EXPECT_EQ(sheet.view->titleLabel()->text(), row.title);
    }
}

TEST(DeletionConfirmationView, TheScrollingPartTakesTheHeightOfWhatItHolds) {
    auto button = [] { return new QPushButton(QStringLiteral("Delete")); };
    DeletionConfirmationView empty(QStringLiteral("Delete"), QStringLiteral("target"),
                                   QStringLiteral("warning"), nullptr, {button()});
    empty.show();
    QCoreApplication::processEvents();
    // The scroll bar's width is taken off although the bar is hidden here, so the text wraps at
    // the same width whether or not the bar shows.
    const int textWidth =
        empty.scrollArea()->width() - empty.scrollArea()->verticalScrollBar()->sizeHint().width();
    // Two wrapped texts and one gap of 16 between them. An error line adds a further gap of 16
    // plus its own height, as checked below.
    const int lines = empty.targetLabel()->heightForWidth(textWidth) +
                      empty.warningLabel()->heightForWidth(textWidth) + 16;
    EXPECT_EQ(empty.scrollAreaHeight(), lines) << "target and warning with the spacing";
    EXPECT_FALSE(empty.scrollArea()->verticalScrollBar()->isVisible()) << "all of it is shown";

    const int before = empty.scrollAreaHeight();
    empty.setError(QStringLiteral("error: remote is busy"));
    QCoreApplication::processEvents();
    EXPECT_EQ(empty.scrollAreaHeight(), before + 16 + empty.errorLabel()->heightForWidth(textWidth))
        << "the error line";

    auto* tall = new QWidget();
    // Taller than the sheet may grow, so the height has to stop at the maximum and the rest is
    // scrolled.
    tall->setFixedHeight(1000);
    DeletionConfirmationView big(QStringLiteral("Delete"), QStringLiteral("target"),
                                 QString(400, QLatin1Char('w')), tall, {button()});
    big.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(big.scrollAreaHeight(), DeletionConfirmationView::maximumContentHeight);
    EXPECT_EQ(big.width(), DeletionConfirmationView::sheetWidth) << "long text wraps";

    const double measured = big.contentHeight();
    // A measurement of zero is ignored and the earlier height stays.
    big.acceptMeasuredHeight(0);
    EXPECT_EQ(big.contentHeight(), measured);
    big.acceptMeasuredHeight(300);
    // Half a pixel away from the accepted 300 is too little to count, so the height does not
    // change.
    big.acceptMeasuredHeight(300.5);
    EXPECT_EQ(big.contentHeight(), 300);
    // About 301.1, which is 1.1 away from 300 and therefore accepted. The sum is computed in
    // floating point, hence the tolerant comparison below.
    big.acceptMeasuredHeight(300.6 + 0.5);
    EXPECT_DOUBLE_EQ(big.contentHeight(), 301.1);
}

TEST(TabSheetHost, ASheetCoversOnlyItsOwnTab) {
    QTabWidget window;
    window.resize(900, 600);
    auto* first = new QWidget();
    auto* second = new QWidget();
    auto* firstPage = new QPushButton(QStringLiteral("First"), first);
    auto* secondPage = new QPushButton(QStringLiteral("Second"), second);
    for (auto [tab, page] : {std::pair{first, firstPage}, std::pair{second, secondPage}}) {
        auto* layout = new QVBoxLayout(tab);
        layout->addWidget(page);
    }
    window.addTab(first, QStringLiteral("one"));
    window.addTab(second, QStringLiteral("two"));
    // The host belongs to the first tab alone, not to the tab widget, and that is what keeps the
    // second tab usable.
    auto* host = new TabSheetHost(first);
    window.show();
    QCoreApplication::processEvents();
    Calls calls;
    host->present(new ConfirmationDialog(
        operationAbortDialog(calls.record("abort"), calls.record("dismiss"))));
    QCoreApplication::processEvents();
    QSignalSpy firstClicked(firstPage, &QPushButton::clicked);
    // A point 4 pixels in from the page's lower left corner, in the tab's coordinates. childAt
    // gives the topmost widget there, so finding the shield means a click would not reach the
    // page.
    const QPoint corner = firstPage->mapTo(first, QPoint(4, firstPage->height() - 4));
    EXPECT_EQ(first->childAt(corner), host->shield());

    window.setCurrentIndex(1);
    QSignalSpy secondClicked(secondPage, &QPushButton::clicked);
    QTest::mouseClick(secondPage, Qt::LeftButton);
    EXPECT_EQ(secondClicked.count(), 1) << "another tab stays usable";
    window.setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->isVisible()) << "the sheet comes back with its tab";
    // Switching tabs and clicking in the other one ran neither the abort nor the dismissal.
    EXPECT_TRUE(calls.made.empty());
}

TEST(ConfirmationScreenshots, ErrorAlertAndDeletionSheet) {
    {
        Tab tab;
        Calls calls;
        tab.present(errorAlert(
            {QStringLiteral("fatal: index file smaller than expected"), true, true, false},
            {calls.record("repair"), calls.record("restart"), calls.record("dismiss")}));
        const auto path = test::saveScreenshot(tab.window, "shell_error_alert");
        // The picture is loaded back from the saved path, so a file that was not written properly
        // fails here too.
        EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(path.string()))));
    }
    {
        Tab tab;
        Calls calls;
        DeletionSheet sheet =
            stashActionSheet(StashConfirmationAction::drop, QStringLiteral("stash@{0}"), false,
                             calls.record("drop"), calls.record("dismiss"));
        // Set before the sheet is presented, so the error line is already part of its first
        // layout.
        sheet.view->setError(QStringLiteral("error: stash@{0} moved since it was shown"));
        tab.host->present(sheet.view);
        QCoreApplication::processEvents();
        const auto path = test::saveScreenshot(tab.window, "shell_deletion_confirmation");
        EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(path.string()))));
    }
}

}  // namespace
}  // namespace corvane::views
