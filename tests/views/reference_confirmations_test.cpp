#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "store/store_text.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"
#include "views/page_window_testing.h"
#include "views/status_views_testing.h"
#include "windows/repository_window.h"

// The questions the store asks before work on branches, tags, remotes and stashes show over
// their tab, and their buttons and keys reach the store and, through it, git.
namespace corvane::views {
namespace {

using test::TempRepo;
using testing::settled;
using text::LocalizedText;

QPushButton* confirmationButtonTitled(QWidget& sheet, const QString& title) {
    for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
        if (button->text() == LocalizedText::forAction(title) && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

bool showsText(QWidget& sheet, const QString& text) {
    for (const QLabel* label : sheet.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

bindings::BranchInfo branchNamed(const store::RepositoryStore& store, const std::string& name) {
    for (const bindings::BranchInfo& info : store.localBranches()) {
        if (info.displayName == name) {
            return info;
        }
    }
    ADD_FAILURE() << "no branch " << name;
    return bindings::BranchInfo{};
}

TEST(ReferenceConfirmations, EachQuestionShowsOverItsTabAndReachesGit) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.git({"branch", "feature"});
    repo.git({"checkout", "--quiet", "feature"});
    repo.commit_file("f.txt", "f\n", "feature work");
    repo.git({"checkout", "--quiet", "main"});
    repo.git({"tag", "v1"});
    repo.git({"remote", "add", "origin", "https://example.invalid/repo.git"});
    repo.write("a.txt", "stashed\n");
    repo.git({"stash", "push", "--quiet", "-m", "kept"});
    repo.write("dirty.txt", "dirty\n");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && window.content().isBuilt(); }));
    store.loadBranches();
    store.loadTags();
    store.loadRemotes();
    store.loadStashes();
    ASSERT_TRUE(test::waitFor([&] {
        return store.localBranches().size() == 2 && !store.tags().empty() &&
               !store.remotes().empty() && !store.stashes().empty() && settled(store);
    }));
    const auto branch = [&](const std::string& name) { return branchNamed(store, name); };
    TabSheetHost& host = *window.content().sheets();
    const auto sheetShown = [&] {
        return test::waitFor([&] { return host.showsSheet() && host.sheet()->isVisible(); });
    };
    const auto sheetGone = [&] { return test::waitFor([&] { return !host.showsSheet(); }); };
    const auto head = [&] { return repo.git({"rev-parse", "--abbrev-ref", "HEAD"}); };
    // What git says is read only once the store has settled: git's own commands are not atomic
    // (dropping the last stash entry leaves "refs/stash" without its log for a moment, and
    // "git stash list" fails on that), so a read while the store's git runs can see them halfway.

    // A switch with a changed working tree asks; Escape clears the question, nothing switches.
    store.requestBranchSwitch(branch("feature"));
    ASSERT_TRUE(store.branchSwitchConfirmation().has_value());
    ASSERT_TRUE(sheetShown());
    EXPECT_TRUE(showsText(*host.sheet(), LocalizedText::branchSwitchWarning("feature")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(store.branchSwitchConfirmation().has_value());
    EXPECT_TRUE(sheetGone());
    EXPECT_EQ(head(), "main\n");

    // Asked again, Switch Branch switches and keeps the change.
    store.requestBranchSwitch(branch("feature"));
    ASSERT_TRUE(sheetShown());
    QPushButton* switchButton =
        confirmationButtonTitled(*host.sheet(), LocalizedText::branchSwitch());
    ASSERT_NE(switchButton, nullptr);
    QTest::mouseClick(switchButton, Qt::LeftButton);
    EXPECT_FALSE(store.branchSwitchConfirmation().has_value());
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && head() == "feature\n"; }));
    EXPECT_TRUE(sheetGone());
    EXPECT_EQ(repo.read("dirty.txt"), "dirty\n");

    // A merge into the current branch: the merge texts, and Return merges.
    repo.git({"checkout", "--quiet", "main"});
    repo.git({"commit", "--quiet", "--allow-empty", "-m", "main work"});
    store.requestRefresh(false, monitor::RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    store.requestMergeIntoCurrentBranch(store::nameBytesOf(QStringLiteral("feature")),
                                        QStringLiteral("feature"));
    ASSERT_TRUE(sheetShown());
    EXPECT_TRUE(showsText(*host.sheet(), LocalizedText::branchMergeIntoCurrent()));
    EXPECT_NE(confirmationButtonTitled(*host.sheet(), LocalizedText::syncMerge()), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && repo.git({"ls-files", "f.txt"}) == "f.txt\n";
    })) << "the merge brought the feature's file";
    EXPECT_FALSE(store.branchIntegrationConfirmation().has_value());
    EXPECT_TRUE(sheetGone());

    // Checking out a tag with changes asks; Cancel changes nothing.
    store.requestTagCheckout(store.tags().front());
    ASSERT_TRUE(sheetShown());
    EXPECT_TRUE(showsText(*host.sheet(), LocalizedText::tagCheckoutWarning("v1")));
    QTest::mouseClick(confirmationButtonTitled(*host.sheet(), LocalizedText::actionCancel()),
                      Qt::LeftButton);
    EXPECT_FALSE(store.tagCheckoutConfirmation().has_value());
    EXPECT_TRUE(sheetGone());
    EXPECT_EQ(head(), "main\n");

    // Deleting a remote: Return deletes it.
    store.presentRemoteDeleteConfirmation(store.remotes().front());
    ASSERT_TRUE(sheetShown());
    EXPECT_TRUE(showsText(*host.sheet(), LocalizedText::remoteDeleteWarning("origin")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && repo.git({"remote"}).empty(); }));
    EXPECT_FALSE(store.remoteDeleteConfirmation().has_value());
    EXPECT_TRUE(sheetGone());

    // Dropping a stash entry: the drop texts, Escape first keeps it, then Drop drops it.
    store.presentStashActionConfirmation(store::StashActionConfirmation::Action::drop,
                                         store.stashes().front());
    ASSERT_TRUE(sheetShown());
    EXPECT_TRUE(showsText(*host.sheet(), LocalizedText::stashDropWarning("stash@{0}")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(store.stashActionConfirmation().has_value());
    EXPECT_TRUE(sheetGone());
    store.presentStashActionConfirmation(store::StashActionConfirmation::Action::drop,
                                         store.stashes().front());
    ASSERT_TRUE(sheetShown());
    QTest::mouseClick(confirmationButtonTitled(*host.sheet(), LocalizedText::stashDrop()),
                      Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && repo.git({"stash", "list"}).empty();
    }));
    EXPECT_TRUE(sheetGone());

    // The tag deletion sheet (it has tests of its own): Escape keeps the tag, Return deletes it
    // locally.
    store.presentTagDeleteConfirmation(store.tags().front());
    ASSERT_TRUE(sheetShown());
    EXPECT_TRUE(showsText(*host.sheet(), LocalizedText::tagDelete()));
    EXPECT_TRUE(showsText(*host.sheet(), LocalizedText::tagDeleteWarning("v1")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(store.tagDeleteConfirmation().has_value());
    EXPECT_TRUE(sheetGone());
    EXPECT_EQ(repo.git({"tag"}), "v1\n");
    store.presentTagDeleteConfirmation(store.tags().front());
    ASSERT_TRUE(sheetShown());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && repo.git({"tag"}).empty(); }));
    EXPECT_FALSE(store.tagDeleteConfirmation().has_value());
    EXPECT_TRUE(sheetGone());
    EXPECT_EQ(repo.git({"branch", "--list", "feature"}), "  feature\n");
}

// A question stays answerable while refreshes find the repository as it was shown; once one
// finds a real change, the first press says so inside the dialog and the next one acts.
TEST(ReferenceConfirmations, AQuestionOutlivesRefreshesThatFindNothingNew) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.git({"branch", "feature"});
    repo.git({"branch", "other"});
    repo.write("dirty.txt", "dirty\n");
    testing::PageWindow page(repo.path());
    ASSERT_TRUE(page.open());
    store::RepositoryStore& store = page.store();
    store.loadBranches();
    ASSERT_TRUE(test::waitFor([&] { return store.localBranches().size() == 3 && page.idle(); }));
    const auto branch = [&](const std::string& name) { return branchNamed(store, name); };
    const auto head = [&] { return repo.git({"rev-parse", "--abbrev-ref", "HEAD"}); };
    // What the periodic loop asks for each time its interval ends.
    const auto periodicRefresh = [&] {
        store.requestRefresh(true, monitor::RepositoryRefreshScope::workingTree(), true);
        return test::waitFor([&] { return page.idle(); });
    };

    store.requestBranchSwitch(branch("feature"));
    ConfirmationDialog* dialog = page.shown<ConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    const QString question = dialog->messageLabel()->text();
    for (int refresh = 0; refresh < 3; ++refresh) {
        ASSERT_TRUE(periodicRefresh());
    }
    ASSERT_EQ(page.host().sheet(), dialog);
    testing::PageWindow::click(testing::buttonTitled(*dialog, LocalizedText::branchSwitch()));
    ASSERT_TRUE(test::waitFor([&] { return page.idle() && head() == "feature\n"; }))
        << "one press switched";
    EXPECT_TRUE(page.gone());

    store.requestBranchSwitch(branch("other"));
    dialog = page.shown<ConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    repo.write("late.txt", "written while asked\n");
    ASSERT_TRUE(periodicRefresh());
    ASSERT_TRUE(test::waitFor([&] { return store.changeItems().unstaged.size() == 2; }));
    testing::PageWindow::click(testing::buttonTitled(*dialog, LocalizedText::branchSwitch()));
    ASSERT_TRUE(test::waitFor([&] { return page.idle(); }));
    EXPECT_EQ(head(), "feature\n") << "the press was refused";
    ASSERT_EQ(page.host().sheet(), dialog) << "the dialog asks again";
    EXPECT_TRUE(
        dialog->messageLabel()->text().endsWith(LocalizedText::confirmationRepositoryChanged()));
    // The reason shows whole, inside the dialog, and the dialog inside its tab.
    ASSERT_TRUE(testing::sheetFitted(page.host()));
    QLabel* message = dialog->messageLabel();
    EXPECT_TRUE(dialog->contentsRect().contains(message->geometry()));
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    EXPECT_TRUE(page.host().rect().contains(dialog->geometry()));
    for (const QPushButton* button : dialog->buttons()) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    testing::PageWindow::click(testing::buttonTitled(*dialog, LocalizedText::branchSwitch()));
    ASSERT_TRUE(test::waitFor([&] { return page.idle() && head() == "other\n"; }))
        << "the next press switched";
    EXPECT_TRUE(page.gone());
    EXPECT_EQ(repo.read("late.txt"), "written while asked\n");
}

}  // namespace
}  // namespace corvane::views
