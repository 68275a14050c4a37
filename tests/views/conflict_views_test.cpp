/*
 * Checks the conflict list, the conflict editor and its text panes by driving them with simulated
 * clicks and keys, then comparing the outcome with what git and the disk hold. The window tests
 * build a temporary repository with a conflicted merge, open a RepositoryWindow on it and wait
 * until the store has settled and reports an operation. From there control goes through the
 * banner, the file list's menu or the store itself into the editor sheet, and back through the
 * store into the working file and the index. Loading and saving finish later than the click that
 * starts them, so results are polled with waitFor before they are read. The sheet, the banner and
 * the test look at the same store, which also holds the unsaved draft.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/repository_toolbar.h"
#include "support/lines.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/conflicts/conflict_editor_view.h"
#include "views/conflicts/conflict_text_view.h"
#include "views/conflicts/conflict_view.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/native_list_table_view.h"
#include "views/status_views_testing.h"

namespace corvane::views {
namespace {

using test::TempRepo;
using namespace views::testing;

// Round trip: what setText puts in, text() must give back character for character, in editable and
// read-only panes alike. A normalised line end or space here would end up as an unasked change in
// the user's file on save.
TEST(ConflictTextView, KeepsTheFilesCharactersAsTheyAre) {
    const QString nbsp(QChar(0x00A0));
    const QString lineSeparator(QChar(0x2028));
    struct Case {
        QString text;
        bool crlf;
    };
    // The flag is true only for text whose line ends are all CRLF. Mixed text runs with false and
    // still has to keep its \r\n, \n and lone \r apart. U+00A0 and U+2028 are included because
    // QTextDocument::toPlainText turns them into a space and a newline, so returning that plain
    // text unchanged would lose them. The empty string must stay empty and not gain a line end.
    const Case cases[] = {
        {QStringLiteral("one\r\ntwo\r\n"), true},
        {QStringLiteral("one\r\ntwo\nthree\rfour\n"), false},
        {QStringLiteral("a") + nbsp + QStringLiteral("b") + lineSeparator + QStringLiteral("c\n"),
         false},
        {QStringLiteral("tab\tend  \n\n\n"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        for (const bool editable : {true, false}) {
            ConflictTextView view(editable, QStringLiteral("pane"));
            view.setCrlfLineEnds(c.crlf);
            view.setText(c.text);
            EXPECT_EQ(view.text(), c.text);
        }
    }
    // An edit reports the whole text in the file's own form.
    ConflictTextView view(true, QStringLiteral("Result"));
    view.setCrlfLineEnds(true);
    view.setText(QStringLiteral("a\r\nb\r\n"));
    QString reported;
    // Attached after setText, so the value compared below can only come from the typing and not
    // from loading the text.
    view.onTextChange = [&](const QString& text) { reported = text; };
    // Typing at the end leaves both existing lines alone: "a\r\nb\r\n" plus "c" must be reported
    // with both \r\n pairs intact and no line end added after the new last line.
    view.moveCursor(QTextCursor::End);
    QTest::keyClicks(&view, QStringLiteral("c"));
    EXPECT_EQ(reported, QStringLiteral("a\r\nb\r\nc"));
}

// The whole path of one merge: banner, conflict list, editor, a draft that survives closing, save,
// then Continue. The steps build on each other, because Continue is only enabled once the save has
// emptied the conflict list.
TEST(ConflictViews, ResolveAMergeConflictInTheEditorAndContinue) {
    TempRepo repo;
    repo.commit_file("other.txt", "other\n", "other");
    repo.make_conflict("story.txt");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 900);
    window.show();
    store::RepositoryStore& store = window.store();
    // The window reads the repository after it is shown, so the banner has nothing to show until
    // an operation state exists. The later calls that dereference operationState() rely on this
    // wait too.
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && store.operationState(); }));
    OperationBannerView& banner = *window.content().operationBanner();
    EXPECT_TRUE(banner.isVisible());
    // QRect::bottom() is the last row inside the rectangle. A banner at top 0 with height 40 has
    // bottom 39 and the bar directly below it starts at 40, so touching rows pass and overlapping
    // rows fail.
    EXPECT_LE(banner.geometry().bottom(), window.content().toolbar()->geometry().top())
        << "the banner is the first row, above the action bar";
    EXPECT_EQ(banner.titleLabel()->text(), QStringLiteral("Merge requires attention"));
    EXPECT_TRUE(banner.summaryLabel()->text().contains(QStringLiteral("1 unresolved conflict")));
    EXPECT_FALSE(banner.continueButton()->isEnabled());
    QTest::mouseClick(banner.viewConflictsButton(), Qt::LeftButton);
    ConflictView& conflicts = *window.content().conflictView();
    ASSERT_TRUE(test::waitFor([&] { return conflicts.isVisible(); }));
    // The list is in state 2 while it has a conflict to show; the same view is expected in state 1
    // further down, once the conflict is resolved.
    EXPECT_EQ(conflicts.contentState(), 2);
    EXPECT_FALSE(conflicts.rebaseNote()->isVisible());
    test::saveScreenshot(window, "conflicts_section");

    // The caller owns the returned menu. The action found in it is kept as a plain pointer, so the
    // menu has to stay alive until trigger() has run.
    std::unique_ptr<QMenu> actions = conflicts.fileList()->menuForRow(0);
    ASSERT_NE(actions, nullptr);
    QAction* edit = nullptr;
    for (QAction* action : actions->actions()) {
        if (action->text() == QStringLiteral("Edit Conflict")) {
            edit = action;
        }
    }
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    auto* editor = shownSheet<ConflictEditorView>(window);
    ASSERT_NE(editor, nullptr);
    // State 3 is the editor with its document loaded. The panes are read only after it is reached,
    // since the sheet is on screen before the content is.
    ASSERT_TRUE(test::waitFor([&] { return editor->contentState() == 3; }));
    EXPECT_EQ(editor->sideTitle(1)->text(), QStringLiteral("Ours"));
    // The panes follow the order of git's index stages for a conflicted file: base, ours, theirs.
    // Stage 1 is pane 0, stage 2 is pane 1 and stage 3 is pane 2.
    EXPECT_EQ(editor->sidePane(0)->text(), QStringLiteral("base\n"));
    EXPECT_EQ(editor->sidePane(1)->text(), QStringLiteral("ours\n"));
    EXPECT_EQ(editor->sidePane(2)->text(), QStringLiteral("theirs\n"));
    // The result pane starts from the working file as git left it, markers included, and not from
    // one of the sides.
    EXPECT_TRUE(editor->resultPane()->text().contains(QStringLiteral("<<<<<<<")));
    // 100644 is git's mode for a regular file that is not executable.
    EXPECT_TRUE(editor->fileInfo()->text().startsWith(QStringLiteral("100644")));

    // A changed result is not dropped unasked: Cancel and Escape ask first.
    editor->resultPane()->setFocus();
    // With everything selected, the typed text replaces the markers as well. That is why the later
    // save goes through without the question about remaining markers.
    editor->resultPane()->selectAll();
    QTest::keyClicks(editor->resultPane(), QStringLiteral("ours and theirs"));
    // Return supplies the final newline, so the draft becomes "ours and theirs\n", the value
    // compared from here on.
    QTest::keyClick(editor->resultPane(), Qt::Key_Return);
    EXPECT_TRUE(store.hasUnsavedConflictResult());
    EXPECT_TRUE(editor->unsavedLabel()->isVisible());
    EXPECT_FALSE(editor->nextButton()->isEnabled());
    test::saveScreenshot(window, "conflict_editor");
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(editor->discardQuestion()->isVisible());
    EXPECT_TRUE(store.conflictEditorRequest().has_value());
    // Escape arrives while the question is already showing. It must not count as an answer: the
    // request stays open and the draft stays as typed.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(store.conflictEditorRequest().has_value());
    EXPECT_EQ(store.conflictResultDraft(), QStringLiteral("ours and theirs\n"));
    // Closing anyway keeps the draft: the file opens again with it.
    QTest::mouseClick(editor->discardAnswer(), Qt::LeftButton);
    ASSERT_FALSE(store.conflictEditorRequest().has_value());
    store.presentConflictEditor(store.operationState()->conflicts.front());
    // The sheet is looked up again after reopening, because the pointer from before belongs to an
    // editor that has been closed.
    editor = shownSheet<ConflictEditorView>(window);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return editor->contentState() == 3; }));
    EXPECT_EQ(editor->resultPane()->text(), QStringLiteral("ours and theirs\n"));
    EXPECT_TRUE(store.hasUnsavedConflictResult());

    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // The merge is still in progress after the save, so an operation state with no conflicts is
    // expected, not an absent one. The state is tested before its conflicts are read, since the
    // condition also runs while the store is refreshing.
    ASSERT_TRUE(test::waitFor([&] {
        return !store.conflictEditorRequest() && settled(store) && store.operationState() &&
               store.operationState()->conflicts.empty();
    }));
    EXPECT_EQ(repo.read("story.txt"), "ours and theirs\n");
    // Being listed by the cached diff shows that the result was staged, not just written to disk.
    // It differs from HEAD, which still holds "ours\n".
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "story.txt\n");
    EXPECT_EQ(conflicts.contentState(), 1);
    ASSERT_TRUE(banner.continueButton()->isEnabled());
    QTest::mouseClick(banner.continueButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && !store.operationState(); }));
    EXPECT_FALSE(banner.isVisible());
    // Only commits with more than one parent are counted, so "1" shows that Continue made a real
    // merge commit and kept the second parent.
    EXPECT_EQ(repo.git({"rev-list", "--count", "--merges", "HEAD"}), "1\n");
    EXPECT_EQ(repo.git({"show", "HEAD:story.txt"}), "ours and theirs\n");
}

// The editor is a sheet of its tab: in the smallest window and in the window's first size, every
// button of it lies inside the window, so the file can be saved and marked resolved.
TEST(ConflictViews, TheEditorFitsTheSmallestAndTheFirstWindowSize) {
    struct Case {
        QSize size;
        const char* screenshot;
    };
    for (const Case& c : {Case{{980, 600}, "conflict_editor_smallest_window"},
                          Case{{1220, 760}, "conflict_editor_first_window_size"}}) {
        SCOPED_TRACE(c.screenshot);
        TempRepo repo;
        repo.make_conflict("story.txt");
        windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
        window.resize(c.size);
        window.show();
        store::RepositoryStore& store = window.store();
        ASSERT_TRUE(test::waitFor([&] { return settled(store) && store.operationState(); }));
        // A window whose minimum size is larger than the requested size would be widened by Qt,
        // and the layout check would then pass at the wrong size. The test stops here in that
        // case.
        ASSERT_EQ(window.size(), c.size);
        QTest::mouseClick(window.content().operationBanner()->viewConflictsButton(),
                          Qt::LeftButton);
        ConflictView& conflicts = *window.content().conflictView();
        ASSERT_TRUE(test::waitFor([&] { return conflicts.isVisible(); }));
        std::unique_ptr<QMenu> actions = conflicts.fileList()->menuForRow(0);
        ASSERT_NE(actions, nullptr);
        chooseMenuEntry(actions.get(), QStringLiteral("Edit Conflict"));
        auto* editor = shownSheet<ConflictEditorView>(window);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return editor->contentState() == 3; }));
        // With the question row shown too, which takes its height from the panes.
        editor->resultPane()->setFocus();
        editor->resultPane()->selectAll();
        // No Return follows, so the saved file is expected to be "resolved" without a newline at
        // its end.
        QTest::keyClicks(editor->resultPane(), QStringLiteral("resolved"));
        QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(editor->discardQuestion()->isVisible());
        // Gives the names of the buttons that stick out instead of a plain yes or no, so a failure
        // says which ones. Positions are mapped to window coordinates and the whole rectangle must
        // fit: in a window 980 wide, a button at x 950 with width 40 ends at 989 and is reported.
        const auto outside = [&] {
            QStringList out;
            for (QAbstractButton* button : editor->findChildren<QAbstractButton*>()) {
                const QRect shown(button->mapTo(&window, QPoint(0, 0)), button->size());
                // Hidden buttons are left out, since their geometry says nothing about what the
                // user can reach.
                if (button->isVisible() && !window.rect().contains(shown)) {
                    // Buttons that show only an icon have no text, so their accessible name
                    // identifies them.
                    out << (button->text().isEmpty() ? button->accessibleName() : button->text());
                }
            }
            return out;
        };
        // Polled because the row that just appeared can move the layout a little later. The
        // message calls the function again and so lists what is outside at the moment of failure.
        EXPECT_TRUE(test::waitFor([&] { return outside().isEmpty(); }))
            << outside().join(QStringLiteral(", ")).toStdString();
        test::saveScreenshot(window, c.screenshot);
        // Finished in that window: the result saved and marked resolved.
        QTest::mouseClick(editor->questionCancel(), Qt::LeftButton);
        // Cancelling the question only takes the row away. The editor and its draft remain, so the
        // save works on the text typed above.
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] {
            return !store.conflictEditorRequest() && settled(store) && store.operationState() &&
                   store.operationState()->conflicts.empty();
        }));
        EXPECT_EQ(repo.read("story.txt"), "resolved");
    }
}

// Accept Ours over a file edited after git wrote the conflict asks first; Cancel keeps every
// byte of the file, the answer replaces it.
TEST(ConflictViews, AcceptOursOverAnEditedFileAsksFirst) {
    TempRepo repo;
    repo.make_conflict("story.txt");
    // The added line has a no-break space and a CRLF after lines that end in \n. Rewriting the
    // file through any text normalisation would change these bytes, and the comparison after
    // Cancel would notice. The edit is made before the window opens, so the file already differs
    // from git's version at the first load.
    const std::string edited = repo.read("story.txt") + "my own\u00a0line\r\n";
    repo.write("story.txt", edited);
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 900);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && store.operationState(); }));
    QTest::mouseClick(window.content().operationBanner()->viewConflictsButton(), Qt::LeftButton);
    ConflictView& conflicts = *window.content().conflictView();
    ASSERT_TRUE(test::waitFor([&] { return conflicts.isVisible(); }));
    // Builds a fresh menu on each call, because the action is needed twice with a cancelled
    // question in between. It returns false when there is no menu or no such entry, so a missing
    // choice fails the assertion instead of passing silently.
    const auto acceptOurs = [&] {
        std::unique_ptr<QMenu> actions = conflicts.fileList()->menuForRow(0);
        for (QAction* action : actions ? actions->actions() : QList<QAction*>{}) {
            if (action->text() == QStringLiteral("Accept Ours")) {
                action->trigger();
                return true;
            }
        }
        return false;
    };
    const auto buttonOf = [](views::ConfirmationDialog& question, const QString& title) {
        for (QPushButton* button : question.buttons()) {
            if (button->text() == title) {
                return button;
            }
        }
        // The cast gives this return the same type as the one in the loop; a lambda with a deduced
        // return type does not accept a bare nullptr beside a QPushButton*.
        return static_cast<QPushButton*>(nullptr);
    };

    ASSERT_TRUE(acceptOurs());
    // The question need not be up when trigger() returns, so it is waited for.
    ASSERT_TRUE(test::waitFor([&] { return shownSheet<views::ConfirmationDialog>(window); }));
    auto* question = shownSheet<views::ConfirmationDialog>(window);
    EXPECT_EQ(question->messageLabel()->text(), text::LocalizedText::conflictEditedSinceWritten());
    test::saveScreenshot(window, "conflict_accept_question");
    QPushButton* cancel = buttonOf(*question, text::LocalizedText::actionCancel());
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !store.conflictResolutionConfirmation(); }));
    EXPECT_TRUE(settled(store));
    EXPECT_EQ(repo.read("story.txt"), edited);
    // The U filter lists unmerged paths. The file still being there shows that Cancel left the
    // index alone as well as the bytes on disk.
    EXPECT_EQ(repo.git({"diff", "--name-only", "--diff-filter=U"}), "story.txt\n");

    ASSERT_TRUE(acceptOurs());
    ASSERT_TRUE(test::waitFor([&] { return shownSheet<views::ConfirmationDialog>(window); }));
    question = shownSheet<views::ConfirmationDialog>(window);
    ASSERT_NE(buttonOf(*question, QStringLiteral("Accept Ours")), nullptr);
    // A refresh that starts between the question and the click (the monitor's, late on a busy
    // machine) makes the dialog refuse the click as stale; the user clicks again.
    ASSERT_TRUE(test::waitFor([&] {
        // The click is part of the polled condition. Each round looks the dialog up again, clicks
        // it if it is still shown and succeeds once it is gone, so no pointer from an earlier
        // round is used.
        if (auto* shown = shownSheet<views::ConfirmationDialog>(window)) {
            QTest::mouseClick(buttonOf(*shown, QStringLiteral("Accept Ours")), Qt::LeftButton);
        }
        return shownSheet<views::ConfirmationDialog>(window) == nullptr;
    }));
    // The long message is only built on failure. It separates a reported error from a mutation or
    // refresh that is still running when the wait ends.
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && store.operationState() &&
               store.operationState()->conflicts.empty();
    })) << "status \""
        << store.statusMessage().toStdString() << "\", error \""
        << store.presentedError().value_or(QString()).toStdString() << "\", mutating "
        << store.isMutating() << ", refreshing " << store.isRefreshInFlight() << ", conflicts "
        << (store.operationState() ? store.operationState()->conflicts.size() : 0);
    // The side replaces the whole file: the markers and the line added by hand are both gone.
    EXPECT_EQ(repo.read("story.txt"), "ours\n");
}

// The draft is the user's only copy of the work, so a refused save has to leave the store's draft,
// the pane's text and the file on disk each as they were.
TEST(ConflictViews, AFailedSaveKeepsThePanesAndTheDraft) {
    TempRepo repo;
    repo.make_conflict("story.txt");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 900);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && store.operationState(); }));
    store.presentConflictEditor(store.operationState()->conflicts.front());
    auto* editor = shownSheet<ConflictEditorView>(window);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return editor->contentState() == 3; }));
    // The draft is set through the store and not by typing. The pane showing "mine\n" further down
    // therefore also proves that the editor follows the store.
    store.assignConflictResultDraft(QStringLiteral("mine\n"));
    // The working file changes behind the editor: the save is refused, nothing is lost.
    repo.write("story.txt", "changed outside\n");
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // The error alone is not enough to wait for; the store must also have finished its mutation,
    // or the file could still be about to change when it is read.
    ASSERT_TRUE(test::waitFor([&] { return !store.isMutating() && store.conflictEditorError(); }));
    EXPECT_EQ(repo.read("story.txt"), "changed outside\n");
    EXPECT_EQ(editor->contentState(), 3);
    EXPECT_EQ(editor->resultPane()->text(), QStringLiteral("mine\n"));
    EXPECT_TRUE(editor->footerError()->isVisible());
    EXPECT_EQ(store.conflictResultDraft(), QStringLiteral("mine\n"));
    // Cancel asks before the draft is dropped; the answer closes the editor.
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(editor->discardQuestion()->isVisible());
    QTest::mouseClick(editor->discardAnswer(), Qt::LeftButton);
    EXPECT_FALSE(store.conflictEditorRequest().has_value());
}

// The conflicts in which a side has no file: one merge leaves delete/modify (dm.txt), add/add
// (aa.txt) and, from one file renamed to two names, delete/delete (dd.txt) with added by us
// (dd-ours.txt) and added by them (dd-theirs.txt). Each shows its own choices at once.
TEST(ConflictViews, ConflictsWithoutBothSidesOfferKeepOrDelete) {
    TempRepo repo;
    repo.write("dm.txt", "base dm\n");
    repo.write("dd.txt", "a file that both sides rename\nwith a few lines\nof content\n");
    repo.commit_all("base");
    repo.git({"checkout", "--quiet", "-b", "theirs"});
    repo.write("dm.txt", "theirs dm\n");
    // The file moves unchanged, so git recognises the rename. Since main moves it to another name,
    // this one file produces three of the five conflicts: the old path and each new one.
    repo.git({"mv", "dd.txt", "dd-theirs.txt"});
    repo.write("aa.txt", "theirs aa\n");
    repo.commit_all("theirs");
    repo.checkout("main");
    repo.git({"rm", "--quiet", "dm.txt"});
    repo.git({"mv", "dd.txt", "dd-ours.txt"});
    repo.write("aa.txt", "ours aa\n");
    repo.commit_all("ours");
    // A false result means that the merge stopped on conflicts, which the rest of the test needs.
    ASSERT_FALSE(repo.merge("theirs"));
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 900);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] {
        // Five is dm.txt, aa.txt and the three paths from dd.txt. Waiting for the full count also
        // keeps the row loop from running over a partial list.
        return settled(store) && store.operationState() &&
               store.operationState()->conflicts.size() == 5;
    }));
    QTest::mouseClick(window.content().operationBanner()->viewConflictsButton(), Qt::LeftButton);
    ConflictView& conflicts = *window.content().conflictView();
    ASSERT_TRUE(test::waitFor([&] { return conflicts.isVisible(); }));

    // Returns a copy, so the entry stays valid when a refresh replaces the store's list. An empty
    // result means that the path is no longer in conflict, which the waits below use as the sign
    // of success. An operation state must be present, because it is dereferenced without a check.
    const auto conflictNamed = [&](const std::string& path) {
        for (const bindings::ConflictFile& file : store.operationState()->conflicts) {
            if (file.displayPath == path) {
                return std::optional(file);
            }
        }
        return std::optional<bindings::ConflictFile>();
    };
    // Text merging needs the file on both sides.
    const auto& files = store.operationState()->conflicts;
    // The index serves both as the position in the store's list and as the row in the view, so the
    // loop also depends on the two having the same order.
    for (std::size_t row = 0; row < files.size(); ++row) {
        SCOPED_TRACE(files[row].displayPath);
        const bool bothSides = files[row].kind == bindings::ConflictKind::bothAdded;
        EXPECT_EQ(bothSides, files[row].displayPath == "aa.txt");
        std::unique_ptr<QMenu> actions = conflicts.fileList()->menuForRow(static_cast<int>(row));
        ASSERT_NE(actions, nullptr);
        // Counts the entries that were compared. Without it, a menu lacking both entries would
        // pass, as the check inside the loop would not run at all.
        int checked = 0;
        for (QAction* action : actions->actions()) {
            if (action->text() == text::LocalizedText::conflictEditorEdit() ||
                action->text() == text::LocalizedText::conflictAcceptBoth()) {
                EXPECT_EQ(action->isEnabled(), bothSides) << action->text().toStdString();
                ++checked;
            }
        }
        EXPECT_EQ(checked, 2);
    }

    // add/add opens in the text editor.
    store.presentConflictEditor(*conflictNamed("aa.txt"));
    auto* editor = shownSheet<ConflictEditorView>(window);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return editor->contentState() == 3; }));
    // aa.txt is closed unresolved and stays in conflict. The cases below each remove a different
    // path, so the operation never runs out of conflicts while they are looked up.
    store.dismissConflictEditor();

    struct Case {
        std::string path;
        QString message;
        bool keepOffered;
        bool keep;
    };
    // The last flag picks the button to press. dm.txt and dd-theirs.txt are deleted although
    // keeping is offered, and dd-ours.txt is kept. dd.txt has no version on either side, so only
    // deletion is possible.
    const Case cases[] = {
        {"dm.txt", text::LocalizedText::conflictEditorDeletedModified(), true, false},
        {"dd.txt", text::LocalizedText::conflictEditorBothDeleted(), false, false},
        {"dd-ours.txt", text::LocalizedText::conflictEditorAddedOneSide(), true, true},
        {"dd-theirs.txt", text::LocalizedText::conflictEditorAddedOneSide(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(conflictNamed(c.path));
        store.presentConflictEditor(*conflictNamed(c.path));
        editor = shownSheet<ConflictEditorView>(window);
        ASSERT_NE(editor, nullptr);
        // The choices are there before anything has loaded.
        EXPECT_EQ(editor->contentState(), 2);
        EXPECT_EQ(editor->unavailableText()->text(), c.message);
        EXPECT_EQ(editor->keepFileButton()->isVisible(), c.keepOffered);
        EXPECT_TRUE(editor->deleteFileButton()->isVisible());
        EXPECT_FALSE(editor->saveButton()->isEnabled());
        // The state is compared once more after loading, so a finished load may not turn the
        // choices into text panes.
        ASSERT_TRUE(test::waitFor([&] { return !store.isLoadingConflictDocument(); }));
        EXPECT_EQ(editor->contentState(), 2);
        test::saveScreenshot(window, "conflict_editor_one_side_" + c.path);
        QTest::mouseClick(c.keep ? editor->keepFileButton() : editor->deleteFileButton(),
                          Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return settled(store) && !conflictNamed(c.path); }));
        EXPECT_FALSE(store.conflictEditorRequest().has_value());
        // No unmerged stages may remain for the path, whichever button was pressed.
        EXPECT_EQ(repo.git({"ls-files", "-u", "--", c.path}), "");
        // Disk and index must agree with the choice: a kept file exists and is tracked, a deleted
        // one is in neither place.
        EXPECT_EQ(std::filesystem::exists(repo / c.path), c.keep);
        EXPECT_EQ(repo.git({"ls-files", "--", c.path}).empty(), !c.keep);
    }
}

// Save & Mark Resolved over a result that still holds conflict marker lines (git's rule: exactly
// the marker size, then a space or the line's end) asks first; without the answer nothing is
// written and the index keeps the file's three stages.
TEST(ConflictViews, SavingAResultWithConflictMarkersAsksFirst) {
    TempRepo repo;
    const std::vector<std::string> paths = {"s1.txt", "s2.txt", "s3.txt", "w1.txt", "w2.txt"};
    // Files named w*.txt get markers of ten characters, the others keep git's default of seven.
    // The file is part of the base commit, so it is in the work tree when the merge writes the
    // conflicts.
    repo.write(".gitattributes", "w*.txt conflict-marker-size=10\n");
    for (const std::string& path : paths) {
        repo.write(path, "base\n");
    }
    repo.commit_all("base");
    repo.git({"checkout", "--quiet", "-b", "theirs"});
    for (const std::string& path : paths) {
        repo.write(path, "theirs\n");
    }
    repo.commit_all("theirs");
    repo.checkout("main");
    for (const std::string& path : paths) {
        repo.write(path, "ours\n");
    }
    repo.commit_all("ours");
    ASSERT_FALSE(repo.merge("theirs"));
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 900);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && store.operationState() &&
               store.operationState()->conflicts.size() == paths.size();
    }));
    const auto conflictNamed = [&](const std::string& path) {
        for (const bindings::ConflictFile& file : store.operationState()->conflicts) {
            if (file.displayPath == path) {
                return std::optional(file);
            }
        }
        return std::optional<bindings::ConflictFile>();
    };
    struct Case {
        std::string path;
        // Absent: the file as git wrote it, markers and all.
        std::optional<QString> draft;
        bool asks;
    };
    // Whether a line counts depends on the file's own marker size. Eight equals signs in s2.txt
    // are one too many for size 7, while the seven in s3.txt match. In w2.txt both seven-character
    // lines are too short for size 10, so the save goes ahead unasked. The two cases without a
    // draft keep git's own markers, at size 7 and size 10.
    const Case cases[] = {
        {"s1.txt", std::nullopt, true},
        {"s2.txt", QStringLiteral("ours\n========\ntheirs\n"), false},
        {"s3.txt", QStringLiteral("ours\n=======\ntheirs\n"), true},
        {"w1.txt", std::nullopt, true},
        {"w2.txt", QStringLiteral("ours\n=======\n<<<<<<< x\ntheirs\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
        store.presentConflictEditor(*conflictNamed(c.path));
        auto* editor = shownSheet<ConflictEditorView>(window);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return editor->contentState() == 3; }));
        // Taken before the save, as the reference for the check that a cancelled question has
        // written nothing.
        const std::string written = repo.read(c.path);
        if (c.draft) {
            store.assignConflictResultDraft(*c.draft);
        }
        // Read back from the store so that the cases without a draft of their own are covered too.
        // It has to be taken now, because the final comparison happens after the editor has
        // closed.
        const QString draft = store.conflictResultDraft();
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        if (c.asks) {
            ASSERT_TRUE(editor->discardQuestion()->isVisible());
            EXPECT_EQ(editor->questionText()->text(), text::LocalizedText::conflictMarkersRemain());
            test::saveScreenshot(window, "conflict_editor_markers_question");
            QTest::mouseClick(editor->questionCancel(), Qt::LeftButton);
            EXPECT_FALSE(editor->discardQuestion()->isVisible());
            ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
            EXPECT_EQ(repo.read(c.path), written);
            // One line for each of the stages base, ours and theirs; a file marked as resolved
            // would have none here.
            EXPECT_EQ(test::lines_of(repo.git({"ls-files", "-u", "--", c.path})).size(), 3u);
            ASSERT_TRUE(store.conflictEditorRequest().has_value());
            // Saving again must bring the question back: the earlier Cancel is no lasting answer.
            // The same row and answer button serve both this question and the one about discarding
            // a draft.
            QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
            ASSERT_TRUE(editor->discardQuestion()->isVisible());
            QTest::mouseClick(editor->discardAnswer(), Qt::LeftButton);
        } else {
            EXPECT_FALSE(editor->discardQuestion()->isVisible());
        }
        ASSERT_TRUE(test::waitFor([&] { return settled(store) && !conflictNamed(c.path); }));
        // Once the answer is given, the draft is written as it stands. In s1.txt, s3.txt and
        // w1.txt that includes the marker lines.
        EXPECT_EQ(repo.read(c.path), draft.toStdString());
        EXPECT_EQ(repo.git({"ls-files", "-u", "--", c.path}), "");
    }
}

}  // namespace
}  // namespace corvane::views
