#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/tab_sheet_host.h"
#include "views/reflog/reflog_recovery_view.h"
#include "views/reflog/reflog_view.h"
#include "windows/repository_window.h"

// The reflog page in the real window lists what git's reflog lists, loads more in steps up to
// 500, searches what it loaded, and recovers an event's commit as a branch without touching the
// working tree.
namespace corvane::views {
namespace {

using text::LocalizedText;

struct Event {
    std::string oid;
    std::string selector;
    std::string action;
    bool operator==(const Event&) const = default;
};

void PrintTo(const Event& event, std::ostream* stream) {
    *stream << event.oid.substr(0, 12) << ' ' << event.selector << ' ' << event.action;
}

std::vector<Event> gitReflog(const test::TempRepo& repo, int count) {
    // The selector names the event by its number, as git reflog prints it and the page shows it.
    const std::string printed = repo.git(
        {"reflog", "show", "--format=%H%x00%gD%x00%gs", "-n", std::to_string(count), "HEAD"});
    std::vector<Event> events;
    std::istringstream lines(printed);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find('\0');
        const std::size_t second = line.find('\0', first + 1);
        events.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                          line.substr(second + 1)});
    }
    return events;
}

std::vector<Event> shownEvents(const std::vector<bindings::ReflogEntry>& entries) {
    std::vector<Event> events;
    for (const bindings::ReflogEntry& entry : entries) {
        events.push_back({entry.oid, entry.selector, entry.action});
    }
    return events;
}

TEST(ReflogPage, ListsLoadsMoreSearchesAndRecoversAsGitSays) {
    test::TempRepo repo;
    std::vector<std::string> commits;
    for (int index = 0; index < 6; ++index) {
        commits.push_back(repo.commit_file("a.txt", std::to_string(index) + "\n",
                                           "commit " + std::to_string(index)));
    }
    // Six hundred more moves of HEAD among those commits, written as git writes its log.
    {
        std::ofstream log(repo.path() / ".git" / "logs" / "HEAD", std::ios::app);
        for (int index = 0; index < 600; ++index) {
            const std::string& from = commits[static_cast<std::size_t>(index) % 6];
            const std::string& to =
                index == 599 ? commits.back() : commits[static_cast<std::size_t>(index + 1) % 6];
            log << from << ' ' << to << " Test <test@example.com> " << 1700000000 + index
                << " +0000\treset: moving to step " << index << '\n';
        }
    }
    // The branch's own newest move, which undo follows.
    repo.commit_file("a.txt", "after the moves\n", "after the moves");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 820);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] {
        return store.snapshot() != nullptr && !store.isOpening() && window.content().isBuilt();
    }));
    QAction* show = window.menus().action(shell::RepositoryMenus::Command::showReflog);
    ASSERT_TRUE(show->isEnabled());
    show->trigger();
    ReflogView* page = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        for (ReflogView* view : window.findChildren<ReflogView*>()) {
            if (view->isVisible()) {
                page = view;
            }
        }
        return page != nullptr && !store.isLoadingReflog() && !store.reflogEntries().empty();
    }));
    EXPECT_EQ(shownEvents(store.filteredReflogEntries()), gitReflog(repo, 100));
    // Git's own listing without dates names the same events by their place, in the same order.
    {
        std::istringstream plain(
            repo.git({"reflog", "show", "--format=%H%x00%gD%x00%gs", "-n", "100", "HEAD"}));
        const std::vector<bindings::ReflogEntry>& shown = store.filteredReflogEntries();
        std::size_t index = 0;
        for (std::string line; std::getline(plain, line); ++index) {
            ASSERT_LT(index, shown.size());
            const std::size_t first = line.find('\0');
            const std::size_t second = line.find('\0', first + 1);
            EXPECT_EQ(line.substr(0, first), shown[index].oid);
            EXPECT_EQ(line.substr(first + 1, second - first - 1),
                      "HEAD@{" + std::to_string(index) + "}");
            EXPECT_EQ(line.substr(second + 1), shown[index].action);
        }
        EXPECT_EQ(index, shown.size());
    }
    EXPECT_EQ(page->shownContent(), page->list());
    EXPECT_EQ(page->countLabel()->text(), LocalizedText::statusLoadedReflog(100));
    // The header's buttons are icons only; none is ever blank.
    for (QToolButton* button : {page->undoButton(), page->redoButton(), page->refreshButton()}) {
        EXPECT_FALSE(button->icon().pixmap(16, 16).isNull()) << button->toolTip().toStdString();
    }
    EXPECT_TRUE(page->undoButton()->isEnabled());
    EXPECT_FALSE(page->redoButton()->isEnabled());
    QAbstractItemModel& rows = *page->list()->table()->model();
    ASSERT_TRUE(test::waitFor([&] { return rows.rowCount() > 0; }));
    const std::vector<Event> first = gitReflog(repo, 100);
    for (int row = 0; row < std::min(rows.rowCount(), 100); ++row) {
        const Event& event = first[static_cast<std::size_t>(row)];
        EXPECT_EQ(rows.index(row, 0).data().toString().toStdString(), event.action);
        EXPECT_EQ(rows.index(row, 1).data().toString().toStdString(), event.oid.substr(0, 12));
        // Under the action, the selector as git prints it: the name and the event's number.
        EXPECT_EQ(rows.index(row, 0).data(Qt::ToolTipRole).toString().toStdString(),
                  event.action + '\n' + event.selector);
    }
    test::saveScreenshot(window, "reflog_page");

    // Load More in steps of 100 up to 500, then no more.
    for (int limit = 200; limit <= 500; limit += 100) {
        ASSERT_TRUE(page->loadMoreButton()->isVisible()) << limit;
        QTest::mouseClick(page->loadMoreButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] {
            return !store.isLoadingReflog() &&
                   store.reflogEntries().size() == static_cast<std::size_t>(limit);
        }));
    }
    EXPECT_FALSE(page->loadMoreButton()->isVisible());
    EXPECT_EQ(shownEvents(store.filteredReflogEntries()), gitReflog(repo, 500));

    // The search narrows the loaded events only; the count stays that of the loaded ones.
    page->searchField()->setFocus();
    QTest::keyClicks(page->searchField(), "STEP 42");
    std::vector<Event> matching;
    for (const Event& event : gitReflog(repo, 500)) {
        if (QString::fromStdString(event.action).contains(u"step 42", Qt::CaseInsensitive)) {
            matching.push_back(event);
        }
    }
    ASSERT_FALSE(matching.empty());
    EXPECT_EQ(shownEvents(store.filteredReflogEntries()), matching);
    EXPECT_EQ(page->countLabel()->text(), LocalizedText::statusLoadedReflog(500));
    QTest::keyClicks(page->searchField(), "nothing like this");
    EXPECT_EQ(page->shownContent(), page->emptyState());
    page->searchField()->clear();
    store.assignReflogSearch(QString());

    // Recovering an event: a branch at its commit, the working tree as it was.
    repo.write("a.txt", "local work\n");
    repo.write("new.txt", "untracked\n");
    store.requestRefresh(true, monitor::RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] {
        return !store.isRefreshInFlight() && store.snapshot() && !store.snapshot()->files.empty();
    }));
    const std::string status = repo.git({"status", "--porcelain"});
    const bindings::ReflogEntry entry = store.filteredReflogEntries()[7];
    std::unique_ptr<QMenu> menu = page->list()->menuForRow(7);
    ASSERT_NE(menu, nullptr);
    QAction* recover = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == LocalizedText::forAction(LocalizedText::reflogRecoverBranch())) {
            recover = action;
        }
    }
    ASSERT_NE(recover, nullptr);
    ASSERT_TRUE(recover->isEnabled());
    recover->trigger();
    TabSheetHost& host = *window.content().sheets();
    ReflogRecoveryView* sheet = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        sheet = host.showsSheet() ? qobject_cast<ReflogRecoveryView*>(host.sheet()) : nullptr;
        return sheet != nullptr && sheet->isVisible();
    }));
    const QString name = u"recovered-"_qs + QString::fromStdString(entry.oid.substr(0, 8));
    EXPECT_EQ(sheet->nameField()->text(), name);
    EXPECT_EQ(QApplication::focusWidget(), sheet->nameField());
    test::saveScreenshot(window, "reflog_recovery");
    // Tab goes round inside the sheet, and Return creates wherever the focus is.
    for (int step = 0; step < 9; ++step) {
        QTest::keyClick(QApplication::focusWidget(), step % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        ASSERT_TRUE(sheet->isAncestorOf(QApplication::focusWidget())) << "step " << step;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] {
        return !store.isMutating() && !store.reflogRecoveryRequest().has_value() &&
               !host.showsSheet();
    }));
    EXPECT_EQ(repo.rev_parse(name.toStdString()), entry.oid);
    EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), status);
    EXPECT_EQ(repo.read("a.txt"), "local work\n");
    // With the tree dirty, undo is not offered.
    ASSERT_TRUE(test::waitFor([&] { return !store.isLoadingReflog() && store.reflogState(); }));
    EXPECT_FALSE(page->undoButton()->isEnabled());
}

// The page's Undo and Redo buttons ask through the tab's dialog, and what the dialog confirms
// moves HEAD and its branch back and forth as the branch's reflog says; a dirty tree offers
// neither.
TEST(ReflogPage, UndoThenRedoFromItsButtonsReturnHeadAndTheBranchAndADirtyTreeOffersNeither) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "one\n", "first");
    const std::string second = repo.commit_file("a.txt", "two\n", "second");
    const std::string third = repo.commit_file("a.txt", "three\n", "third");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 820);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    store::RepositoryStore& store = window.store();
    const auto settled = [&] {
        return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
               !store.isRefreshInFlight() && !store.isLoadingReflog() && store.reflogState();
    };
    ASSERT_TRUE(test::waitFor([&] {
        return store.snapshot() != nullptr && !store.isOpening() && window.content().isBuilt();
    }));
    window.menus().action(shell::RepositoryMenus::Command::showReflog)->trigger();
    ReflogView* page = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        for (ReflogView* view : window.findChildren<ReflogView*>()) {
            if (view->isVisible()) {
                page = view;
            }
        }
        return page != nullptr && settled();
    }));
    TabSheetHost& host = *window.content().sheets();
    // Clicks the page's button and confirms the dialog it brings with the button of its title.
    const auto confirmThrough = [&](QToolButton* button, const QString& title) {
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        ConfirmationDialog* dialog = nullptr;
        ASSERT_TRUE(test::waitFor([&] {
            dialog = host.showsSheet() ? qobject_cast<ConfirmationDialog*>(host.sheet()) : nullptr;
            return dialog != nullptr && dialog->isVisible();
        }));
        QPushButton* confirm = nullptr;
        for (QPushButton* candidate : dialog->buttons()) {
            if (candidate->text() == LocalizedText::forAction(title)) {
                confirm = candidate;
            }
        }
        ASSERT_NE(confirm, nullptr);
        QTest::mouseClick(confirm, Qt::LeftButton);
    };

    ASSERT_NO_FATAL_FAILURE(confirmThrough(page->undoButton(), LocalizedText::actionUndo()));
    ASSERT_TRUE(test::waitFor([&] {
        return settled() && !host.showsSheet() && repo.rev_parse("HEAD") == second &&
               store.reflogState()->canRedo;
    }));
    EXPECT_EQ(repo.rev_parse("main"), second);
    EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    EXPECT_TRUE(page->redoButton()->isEnabled());

    ASSERT_NO_FATAL_FAILURE(confirmThrough(page->redoButton(), LocalizedText::actionRedo()));
    ASSERT_TRUE(test::waitFor(
        [&] { return settled() && !host.showsSheet() && repo.rev_parse("HEAD") == third; }));
    EXPECT_EQ(repo.rev_parse("main"), third);
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    EXPECT_EQ(repo.read("a.txt"), "three\n");

    // With a changed file neither is offered, and the page's reload says so.
    ASSERT_NO_FATAL_FAILURE(confirmThrough(page->undoButton(), LocalizedText::actionUndo()));
    ASSERT_TRUE(test::waitFor([&] {
        return settled() && repo.rev_parse("HEAD") == second && store.reflogState()->canRedo;
    }));
    repo.write("a.txt", "local\n");
    store.requestRefresh(true, monitor::RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled() && !store.snapshot()->files.empty(); }));
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return settled() && !store.reflogState()->canUndo && !store.reflogState()->canRedo;
    }));
    EXPECT_FALSE(page->undoButton()->isEnabled());
    EXPECT_FALSE(page->redoButton()->isEnabled());
    store.requestReflogRedo();
    EXPECT_FALSE(store.reflogActionConfirmation().has_value());
    EXPECT_EQ(repo.rev_parse("HEAD"), second);
    EXPECT_EQ(repo.read("a.txt"), "local\n");
}

// Right after a switch, undo is disabled and the page says why, as it does for the redo the switch
// ended; once the branch moves on, undo is offered again and the page says nothing.
TEST(ReflogPage, ADisabledUndoSaysWhy) {
    test::TempRepo repo;
    repo.commit_file("a.txt", "one\n", "first");
    repo.commit_file("a.txt", "two\n", "second");
    repo.git({"reset", "--quiet", "--hard", "HEAD~1"});
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 820);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    store::RepositoryStore& store = window.store();
    const auto settled = [&] {
        return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
               !store.isRefreshInFlight() && !store.isLoadingReflog() && store.reflogState();
    };
    ASSERT_TRUE(test::waitFor([&] {
        return store.snapshot() != nullptr && !store.isOpening() && window.content().isBuilt();
    }));
    window.menus().action(shell::RepositoryMenus::Command::showReflog)->trigger();
    ReflogView* page = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        for (ReflogView* view : window.findChildren<ReflogView*>()) {
            if (view->isVisible()) {
                page = view;
            }
        }
        return page != nullptr && settled();
    }));
    EXPECT_TRUE(page->undoButton()->isEnabled());
    EXPECT_FALSE(page->unavailableLabel()->isVisible());
    store.requestReflogUndo();
    ASSERT_TRUE(store.reflogActionConfirmation().has_value());
    store.confirmReflogAction();
    ASSERT_TRUE(test::waitFor([&] { return settled() && store.reflogState()->canRedo; }));

    repo.git({"switch", "--quiet", "-c", "topic"});
    store.requestRefresh(true, monitor::RepositoryRefreshScope::all(), false);
    const QString undoReason = LocalizedText::reflogUnavailable(
        text::ReflogAction::undo, bindings::UndoRefusal::switchedBranches);
    const QString redoReason = LocalizedText::reflogUnavailable(text::ReflogAction::redo,
                                                                bindings::UndoRefusal::otherBranch);
    ASSERT_TRUE(test::waitFor([&] {
        return settled() && page->unavailableLabel()->isVisible() &&
               page->unavailableLabel()->text() == undoReason + u'\n' + redoReason;
    })) << page->unavailableLabel()->text().toStdString();
    EXPECT_FALSE(page->undoButton()->isEnabled());
    EXPECT_FALSE(page->redoButton()->isEnabled());
    EXPECT_EQ(page->undoButton()->toolTip(), undoReason);
    test::saveScreenshot(window, "reflog_undo_unavailable");

    repo.commit_file("b.txt", "b\n", "on topic");
    store.requestRefresh(true, monitor::RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled() && store.reflogState()->canUndo; }));
    EXPECT_TRUE(page->undoButton()->isEnabled());
    EXPECT_EQ(page->undoButton()->toolTip(), LocalizedText::actionUndo());
    // The redo belongs to main; here there is nothing of this branch's to say.
    EXPECT_EQ(page->unavailableLabel()->text(), redoReason);
}

}  // namespace
}  // namespace corvane::views
