/*
 * Drives real repository windows over temporary Git repositories with clicks and keys, then
 * compares the store's state and the sheet on screen with what git itself reports. One test takes
 * undo and redo through cancelling, refusal and success; the other opens repositories with a
 * damaged index and repairs them. The store works asynchronously, so a step that starts work waits
 * until its result is visible before the next one reads it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"
#include "views/pages/advanced_repository_dialogs.h"
#include "views/status_views_testing.h"
#include "windows/repository_window.h"

// The undo/redo confirmation shows over its tab only while the tab is in front, says where HEAD
// goes, and its buttons and keys reach the store and, through it, git.
namespace corvane::views {
namespace {

using test::TempRepo;
using testing::settled;
using text::LocalizedText;

// Takes the untranslated-for-button title and compares after LocalizedText::forAction, as the
// button text does. Hidden buttons are passed over. The result is null when nothing matches, which
// lets the repair test use the call as a wait condition.
QPushButton* dialogButtonTitled(QWidget& sheet, const QString& title) {
    for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
        if (button->text() == LocalizedText::forAction(title) && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

// The label's whole text must be equal; a part is not enough. Unlike the button search this does
// not look at visibility, so callers make sure first that the sheet is up.
bool dialogShowsText(QWidget& sheet, const QString& text) {
    for (const QLabel* label : sheet.findChildren<QLabel*>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

// The steps build on one another: HEAD must stay at the third commit through the cancelled and the
// refused undo, reach the second by the successful one, and return to the third by redo.
TEST(AdvancedRepositoryDialogs, UndoAndRedoAskOverTheVisibleTabAndMoveHeadAsGitWould) {
    TempRepo repo;
    repo.commit_file("a.txt", "one\n", "first");
    repo.commit_file("a.txt", "two\n", "second");
    repo.commit_file("a.txt", "three\n", "third");
    const std::string third = repo.git({"rev-parse", "HEAD"});
    const std::string second = repo.git({"rev-parse", "HEAD~1"});
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1100, 760);
    window.show();
    window.activateWindow();
    // The Escape key below is sent to the focus widget, which exists only while a window of the
    // program is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && window.content().isBuilt(); }));
    TabSheetHost& host = *window.content().sheets();
    AdvancedRepositoryDialogs& dialogs = *window.content().advancedDialogs();
    // The host can carry other sheets, such as an error, so the one it shows must also be the one
    // these dialogs own.
    const auto sheetShown = [&] {
        return test::waitFor([&] {
            return host.showsSheet() && host.sheet() == dialogs.shownSheet() &&
                   host.sheet()->isVisible();
        });
    };
    // canUndo and canRedo come from the loaded reflog state, so this is called again whenever the
    // repository has changed and they are to be read afresh.
    const auto reflogReady = [&] {
        store.loadReflog();
        return test::waitFor([&] {
            return !store.isLoadingReflog() && store.reflogState().has_value() && settled(store);
        });
    };
    ASSERT_TRUE(reflogReady());
    ASSERT_TRUE(store.reflogState()->canUndo);

    // Hidden, the tab shows nothing; brought back, it shows the question it still holds.
    store.setTabVisible(false);
    store.requestReflogUndo();
    ASSERT_TRUE(store.reflogActionConfirmation().has_value());
    // Lets pending events run, so that a sheet wrongly queued for the hidden tab would have its
    // chance to appear before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.showsSheet());
    store.setTabVisible(true);
    ASSERT_TRUE(sheetShown());
    const QString target = store.reflogActionConfirmation()->targetOID;
    // rev-parse output keeps its line feed, which the target in the store does not have.
    EXPECT_EQ(target.toStdString() + "\n", second);
    EXPECT_TRUE(dialogShowsText(*host.sheet(), LocalizedText::actionUndo()));
    const QString message = LocalizedText::reflogActionWarning(text::ReflogAction::undo, target);
    EXPECT_TRUE(dialogShowsText(*host.sheet(), message));
    // Together these two checks pin the shortened commit id in the message to exactly eight
    // characters.
    EXPECT_TRUE(message.contains(target.left(8)));
    EXPECT_FALSE(message.contains(target.left(9)));
    test::saveScreenshot(window, "undo_dialog");

    // Escape clears the question like Cancel; HEAD stays.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(store.reflogActionConfirmation().has_value());
    EXPECT_TRUE(test::waitFor([&] { return !host.showsSheet(); }));
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), third);

    // A tree that became dirty while the question was open: the question is asked again for
    // the repository as it is now, and then git's refusal is shown and nothing moves.
    store.requestReflogUndo();
    ASSERT_TRUE(sheetShown());
    // Kept to show later that the same sheet is reused for the repeated question and not replaced
    // by a new one.
    QWidget* asked = host.sheet();
    repo.write("a.txt", "local edit\n");
    store.requestRefresh(true, monitor::RepositoryRefreshScope::all(), false);
    // The non-empty file list tells the snapshot with the edit from the clean one before it;
    // settled alone could be true too early.
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && !store.snapshot()->files.empty(); }));
    QPushButton* undo = dialogButtonTitled(*host.sheet(), LocalizedText::actionUndo());
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    // The first click only renews the question, in the same sheet with a notice added. The second
    // click, on the same button, is the one that reaches git.
    EXPECT_TRUE(store.reflogActionConfirmation().has_value());
    EXPECT_EQ(host.sheet(), asked);
    auto* dialog = qobject_cast<ConfirmationDialog*>(host.sheet());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(
        dialog->messageLabel()->text().contains(LocalizedText::confirmationRepositoryChanged()));
    QTest::mouseClick(undo, Qt::LeftButton);
    ASSERT_TRUE(
        test::waitFor([&] { return store.presentedError().has_value() && settled(store); }));
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), third);
    EXPECT_EQ(repo.read("a.txt"), "local edit\n");
    store.dismissPresentedError();
    ASSERT_TRUE(reflogReady());
    EXPECT_FALSE(store.reflogState()->canUndo);
    // With canUndo false the request leaves no question behind. The earlier question could exist
    // over a dirty tree only because it was opened while the tree was clean.
    store.requestReflogUndo();
    EXPECT_FALSE(store.reflogActionConfirmation().has_value());
    repo.git({"checkout", "--", "a.txt"});

    // Clean again: Undo moves HEAD and the branch back, Redo forward again.
    store.requestRefresh(true, monitor::RepositoryRefreshScope::all(), false);
    // The state loaded last still says that undo is not possible, so it has to be loaded again
    // after the edit is gone.
    ASSERT_TRUE(reflogReady());
    ASSERT_TRUE(store.reflogState()->canUndo);
    store.requestReflogUndo();
    ASSERT_TRUE(sheetShown());
    undo = dialogButtonTitled(*host.sheet(), LocalizedText::actionUndo());
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    // Nothing changed since the question was asked, so this time one click is enough.
    EXPECT_FALSE(store.reflogActionConfirmation().has_value());
    ASSERT_TRUE(test::waitFor([&] {
        return repo.git({"rev-parse", "HEAD"}) == second && settled(store) && store.reflogState() &&
               store.reflogState()->canRedo;
    }));
    // HEAD alone could also have moved by detaching; the branch must have moved with it, and the
    // empty status shows that index and files followed.
    EXPECT_EQ(repo.git({"rev-parse", "main"}), second);
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");

    store.requestReflogRedo();
    ASSERT_TRUE(sheetShown());
    EXPECT_TRUE(dialogShowsText(*host.sheet(), LocalizedText::actionRedo()));
    EXPECT_TRUE(dialogShowsText(
        *host.sheet(), LocalizedText::reflogActionWarning(
                           text::ReflogAction::redo, store.reflogActionConfirmation()->targetOID)));
    QPushButton* redo = dialogButtonTitled(*host.sheet(), LocalizedText::actionRedo());
    ASSERT_NE(redo, nullptr);
    QTest::mouseClick(redo, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return repo.git({"rev-parse", "HEAD"}) == third && settled(store) && !host.showsSheet();
    }));
    EXPECT_EQ(repo.git({"rev-parse", "main"}), third);
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

// A repository whose index keeps it from opening: the open's error offers Repair Index, which
// asks first, rebuilds the index from HEAD and opens the repository, where git works again.
TEST(IndexRepairAtOpen, RepairIndexFromTheOpenErrorOpensTheRepository) {
    struct Damage {
        const char* name;
        std::function<std::string(std::string)> apply;
    };
    // Each entry turns the bytes of a valid index into bytes that git refuses to read. The first
    // overwrites the four signature bytes and leaves the length as it was.
    const Damage damages[] = {
        {"a bad signature", [](std::string index) { return "XXXX" + index.substr(4); }},
        {"an unknown required extension",
         [](std::string index) {
             // Before the checksum, an extension whose lowercase name says it must be understood.
             std::string content = index.substr(0, index.size() - 20);
             // A four-byte name and a four-byte length of zero make an extension without content.
             // An index of 104 bytes becomes 84 + 8 + 20 = 112 bytes.
             content += std::string("abcd") + std::string(4, '\0');
             // The checksum is made anew over the changed content, so that git objects to the
             // extension and not to a wrong checksum.
             const QByteArray sum = QCryptographicHash::hash(QByteArray::fromStdString(content),
                                                             QCryptographicHash::Sha1);
             return content + sum.toStdString();
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        test::TempRepo repo;
        repo.commit_file("a.txt", "one\n", "base");
        // An unstaged edit that the repair must leave alone; the last two checks look for it.
        repo.write("a.txt", "one\nlocal\n");
        const std::filesystem::path index = repo.path() / ".git" / "index";
        test::write_file(index, damage.apply(test::read_file(index)));
        // Proves that the damage really stops git, since otherwise the window would simply open
        // the repository.
        ASSERT_ANY_THROW(repo.git({"status"}));
        windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
        window.resize(1100, 760);
        window.show();
        store::RepositoryStore& store = window.store();
        TabSheetHost& host = *window.content().sheets();
        ASSERT_TRUE(test::waitFor([&] {
            return host.showsSheet() &&
                   dialogButtonTitled(*host.sheet(), LocalizedText::actionRepairGitIndex());
        })) << store.presentedError().value_or(QString()).toStdString();
        EXPECT_FALSE(store.repositoryInfo().has_value());
        test::saveScreenshot(window, std::string("index_repair_open_error"));
        QTest::mouseClick(dialogButtonTitled(*host.sheet(), LocalizedText::actionRepairGitIndex()),
                          Qt::LeftButton);
        // The error and the confirmation both have a button with this title, so the confirmation's
        // own heading is awaited before the second click.
        ASSERT_TRUE(test::waitFor([&] {
            return host.showsSheet() &&
                   dialogShowsText(*host.sheet(), LocalizedText::dialogRepairGitIndexTitle());
        }));
        QTest::mouseClick(dialogButtonTitled(*host.sheet(), LocalizedText::actionRepairGitIndex()),
                          Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] {
            return store.repositoryInfo().has_value() && settled(store);
        })) << store.presentedError().value_or(QString()).toStdString();
        EXPECT_FALSE(store.presentedError().has_value());
        // The blank first column means the rebuilt index equals HEAD; the M in the second is the
        // local edit, still unstaged.
        EXPECT_EQ(repo.git({"status", "--porcelain"}), " M a.txt\n");
        EXPECT_EQ(repo.read("a.txt"), "one\nlocal\n");
    }
}

}  // namespace
}  // namespace corvane::views
