/*
 * Drives the commit panel, its identity editor and its output sheet with synthetic key presses and
 * clicks in a repository window opened on a temporary Git repository. Tests that open a window
 * share one path: prepare the repository, show the window, wait until the store has settled and
 * the commit configuration is there, act, then wait for the result. Outcomes are read from the
 * widgets, from the store behind them and, where a commit or a setting is involved, from git
 * itself. The minimum size test runs only in a child process of this same program, which another
 * test starts once per language.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "views/commit/commit_composer.h"
#include "views/commit/commit_identity_editor.h"
#include "views/commit/commit_operation_view.h"
#include "views/status_views_testing.h"

namespace corvane::views {
namespace {

using client::ChangeArea;
using test::TempRepo;
using namespace views::testing;

// Installs a shell script as one of the repository's Git hooks, replacing an earlier hook of that
// name.
void writeHook(const TempRepo& repo, const std::string& name, const std::string& script) {
    const std::filesystem::path path = repo.path() / ".git" / "hooks" / name;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before git can run it.
    std::ofstream(path) << "#!/bin/sh\n" << script;
    // Git skips a hook that is not executable, so without this step the script would never run.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Replaces the whole message through key events, so the editor reacts as it does to a user. Empty
// text splits into one empty line, which types nothing and leaves the editor cleared. "a\nb"
// becomes a, Return, b.
void typeMessage(CommitComposer& composer, const QString& text) {
    composer.messageEditor()->setFocus();
    composer.messageEditor()->selectAll();
    QTest::keyClick(composer.messageEditor(), Qt::Key_Backspace);
    const QStringList lines = text.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // Return goes between lines only, so the message gains no line break at its end.
        if (index > 0) {
            QTest::keyClick(composer.messageEditor(), Qt::Key_Return);
        }
        QTest::keyClicks(composer.messageEditor(), lines[index]);
    }
}

// A text shown whole, or cut at its end where its place is narrow.
bool shownWholeOrCut(const QString& shown, const QString& text) {
    // The size test refuses a lone ellipsis, which would otherwise pass as an empty prefix of
    // anything. For "abcdef", "abc…" passes, while "ab…ef" fails because it is not cut at its end.
    return shown == text ||
           (shown.endsWith(u'\u2026') && shown.size() > 1 && text.startsWith(shown.chopped(1)));
}

// One window and one store run through all the stages, so order matters: the file staged early on
// is what the commit near the end records.
TEST(CommitComposer, CommitsWithItsRulesAmendPrefillAndSignOff) {
    TempRepo repo;
    repo.commit_file("a.txt", "one\n", "First subject\n\nFirst body");
    repo.write("a.txt", "two\n");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1000, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && store.commitConfiguration(); }));
    CommitComposer& composer = *window.content().fileStatusPage()->composer();
    const QString identity = QStringLiteral("Corvane Test <test@corvane.invalid>");
    // The tooltip carries the identity whole even where the button's own text is cut.
    EXPECT_EQ(composer.identityButton()->toolTip(), identity);
    EXPECT_TRUE(shownWholeOrCut(composer.identityButton()->text(), identity))
        << composer.identityButton()->text().toStdString();
    EXPECT_EQ(composer.stagedCount()->text(), QStringLiteral("0 staged"));
    // The composer shares its column with the lists, beside the diff: its rows follow the
    // column's width (checked on its own below).
    EXPECT_GE(composer.optionRows(), 1);

    // Nothing staged and no amend: Commit stays off, whatever the message.
    typeMessage(composer, QStringLiteral("Second"));
    EXPECT_EQ(store.commitMessage(), QStringLiteral("Second"));
    EXPECT_FALSE(composer.commitButton()->isEnabled());
    // Staging finishes later than this call, hence the wait for exactly one staged item before the
    // button is looked at.
    store.stageChangeItems(store.changeItems().unstaged);
    ASSERT_TRUE(
        test::waitFor([&] { return settled(store) && store.changeItems().staged.size() == 1; }));
    EXPECT_TRUE(composer.commitButton()->isEnabled());
    EXPECT_EQ(composer.stagedCount()->text(), QStringLiteral("1 staged"));
    // With a file staged, only the message can hold the button back: spaces and line breaks alone
    // count as no message.
    typeMessage(composer, QStringLiteral("  \n  "));
    EXPECT_FALSE(composer.commitButton()->isEnabled());
    // The subject counter counts the first line only and turns orange past 72.
    typeMessage(composer, QString(72, u'x') + QStringLiteral("\nbody"));
    EXPECT_EQ(composer.subjectCounter()->text(), QStringLiteral("Subject 72/72"));
    // The colour at exactly 72 is the reference, so the limit itself still counts as within bounds
    // and 73 is the first length that must look different.
    const QColor calm = composer.subjectCounter()->palette().color(QPalette::WindowText);
    typeMessage(composer, QString(73, u'x'));
    EXPECT_EQ(composer.subjectCounter()->text(), QStringLiteral("Subject 73/72"));
    EXPECT_NE(composer.subjectCounter()->palette().color(QPalette::WindowText), calm);

    // Amend fills in HEAD's message when the editor is empty and puts the template back.
    typeMessage(composer, QString());
    // Without a position the click would land in the middle of the widget, which can miss the part
    // of a stretched check box that reacts. Eight pixels in, at half height, hits the box itself.
    QTest::mouseClick(composer.amendBox(), Qt::LeftButton, {},
                      QPoint(8, composer.amendBox()->height() / 2));
    EXPECT_TRUE(store.commitAmend());
    // Trimming lets the filled in message end with a line break.
    EXPECT_EQ(composer.messageEditor()->toPlainText().trimmed(),
              QStringLiteral("First subject\n\nFirst body"));
    QTest::mouseClick(composer.amendBox(), Qt::LeftButton, {},
                      QPoint(8, composer.amendBox()->height() / 2));
    EXPECT_TRUE(composer.messageEditor()->toPlainText().isEmpty());

    typeMessage(composer, QStringLiteral("Second subject"));
    QTest::mouseClick(composer.signOffBox(), Qt::LeftButton, {},
                      QPoint(8, composer.signOffBox()->height() / 2));
    EXPECT_TRUE(store.commitSignOff());
    test::saveScreenshot(window, "commit_composer");
    // Control with Return commits from inside the editor, where plain Return only starts a new
    // line. Amend was clicked twice above and is off again, so this makes a second commit.
    QTest::keyClick(composer.messageEditor(), Qt::Key_Return, Qt::ControlModifier);
    // One item was staged until now, so an empty staged list tells that the commit went through
    // and keeps the wait from ending before it has begun.
    ASSERT_TRUE(
        test::waitFor([&] { return settled(store) && store.changeItems().staged.empty(); }));
    const std::string message = repo.git({"log", "-1", "--format=%B"});
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test that allows for the line break git adds.
    EXPECT_EQ(
        message.rfind("Second subject\n\nSigned-off-by: Corvane Test <test@corvane.invalid>", 0),
        0u)
        << message;
    // A successful commit empties the message but leaves the sign-off choice on for the next one.
    EXPECT_TRUE(composer.messageEditor()->toPlainText().isEmpty());
    EXPECT_FALSE(store.commitAmend());
    EXPECT_TRUE(store.commitSignOff());
    // The output sheet stays up after a success until its button is clicked.
    auto* output = shownSheet<CommitOperationView>(window);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->stateLabel()->text(), QStringLiteral("Operation Succeeded"));
    EXPECT_EQ(output->button()->text(), QStringLiteral("Close"));
    QTest::mouseClick(output->button(), Qt::LeftButton);
    EXPECT_FALSE(store.isCommitOutputPresented());
    EXPECT_EQ(window.content().statusSheets()->shownSheet(), nullptr);

    // Narrowing moves the commit group to a row of its own, then Amend to a row of its own, and
    // never back while it narrows.
    CommitComposer narrowing(store);
    // This second composer has no parent, so its width can be set freely, without the window's
    // layout deciding it.
    narrowing.show();
    std::vector<int> rows;
    for (int width = 2000; width >= 150; width -= 10) {
        narrowing.resize(width, 200);
        // Lets pending layout work run, so the row count read next belongs to the new width.
        QCoreApplication::processEvents();
        // Only changes are recorded. A layout that wavered between widths would leave 1, 2, 1, 2,
        // 3 and fail the comparison below.
        if (rows.empty() || rows.back() != narrowing.optionRows()) {
            rows.push_back(narrowing.optionRows());
        }
    }
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3}));
}

// A process keeps the texts it has read, so each language runs in a process of its own: this
// program runs the "CommitComposerLanguage" test again with the language in its environment.
constexpr char composerLanguageVariable[] = "CORVANE_COMPOSER_LANGUAGE";

// At the window's smallest size every control of the composer lies inside the composer at no
// less than its minimum height, no two of them overlap, and the composer lies inside the window.
TEST(CommitComposerLanguage, FitsAtTheWindowsMinimumSize) {
    const QString language = qEnvironmentVariable(composerLanguageVariable);
    // In an ordinary run of the whole program the variable is unset and the test skips itself.
    if (language.isEmpty()) {
        GTEST_SKIP() << "runs in a process of its own, started by CommitComposer";
    }
    QTranslator translator;
    if (language != QLatin1String("en")) {
        ASSERT_TRUE(
            translator.load(QStringLiteral(":/i18n/corvane_") + language + QStringLiteral(".qm")));
        // The translator goes in before the window is built, because the widgets take their texts
        // as they are made. It is also declared first, so it outlives them.
        ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    }
    TempRepo repo;
    repo.commit_file("a.txt", "one\n", "base");
    repo.write("a.txt", "two\n");
    repo.write("b.txt", "new\n");
    repo.git({"add", "b.txt"});
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(window.minimumSize());
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && store.commitConfiguration(); }));
    // Checks that the window really took its minimum size; a larger one would make the fit easier
    // and the checks below weaker.
    ASSERT_EQ(window.size(), QSize(980, 600));
    CommitComposer& composer = *window.content().fileStatusPage()->composer();
    test::saveScreenshot(window, "commit_composer_minimum_" + language.toStdString());
    // Two truths are compared: the English text must appear for "en" and must not for another
    // language, so a translation without effect fails here.
    EXPECT_EQ(composer.amendBox()->text() == QStringLiteral("Amend Last Commit"),
              language == QLatin1String("en"));
    EXPECT_TRUE(shownWholeOrCut(composer.identityButton()->text(),
                                QStringLiteral("Corvane Test <test@corvane.invalid>")))
        << composer.identityButton()->text().toStdString();

    // A widget's geometry is relative to its parent, so the composer's corner is mapped to the
    // window's coordinates first.
    const QRect inWindow(composer.mapTo(&window, QPoint(0, 0)), composer.size());
    EXPECT_TRUE(window.rect().contains(inWindow))
        << inWindow.y() << "+" << inWindow.height() << " in " << window.height();
    std::vector<QWidget*> controls;
    // Direct children share the composer's coordinates, so their rectangles can be compared with
    // each other. Going deeper would add inner parts, such as the editor's viewport, which overlap
    // their owner by design.
    for (QWidget* child : composer.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            controls.push_back(child);
        }
    }
    // The symbol, title, identity, staged count, message, four options, counter and button.
    EXPECT_EQ(controls.size(), 11u);
    // Used in failure messages only: buttons are told apart by their text, other widgets by object
    // name.
    const auto name = [](const QWidget* widget) {
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        return std::string(widget->metaObject()->className()) + " " +
               (button ? button->text() : widget->objectName()).toStdString();
    };
    for (std::size_t first = 0; first < controls.size(); ++first) {
        const QWidget& control = *controls[first];
        const QRect area = control.geometry();
        EXPECT_TRUE(composer.rect().contains(area))
            << name(&control) << " at " << area.x() << "," << area.y() << " " << area.width() << "x"
            << area.height() << " in " << composer.width() << "x" << composer.height();
        // A minimum of 0 means none was set, and the widget's own minimum hint is used instead,
        // separately for width and height.
        const QSize least(
            control.minimumWidth() > 0 ? control.minimumWidth() : control.minimumSizeHint().width(),
            control.minimumHeight() > 0 ? control.minimumHeight()
                                        : control.minimumSizeHint().height());
        EXPECT_GE(area.height(), least.height()) << name(&control);
        EXPECT_GE(area.width(), least.width()) << name(&control);
        // Starting after the first control compares each pair once, 55 pairs for 11 controls.
        // Rectangles that merely touch do not intersect.
        for (std::size_t second = first + 1; second < controls.size(); ++second) {
            EXPECT_FALSE(area.intersects(controls[second]->geometry()))
                << name(&control) << " overlaps " << name(controls[second]);
        }
    }
}

// Runs the language test above once per language, each time in a fresh process.
TEST(CommitComposer, FitsAtTheWindowsMinimumSizeInEnglishAndSimplifiedChinese) {
    for (const char* language : {"en", "zh_Hans"}) {
        SCOPED_TRACE(language);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(composerLanguageVariable), QLatin1String(language));
        // The offscreen platform needs no display and keeps a window manager from changing the
        // window's size.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        // Joins error output to standard output, so a failure message below shows both.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter names the other suite, whose name differs from this one's, so the child does
        // not start children of its own.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CommitComposerLanguage.*")});
        // Also false when the child could not be started, not only after two minutes.
        ASSERT_TRUE(child.waitForFinished(120'000));
        const std::string output = child.readAll().toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output;
        // A child that skipped its test would also end well.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
}

TEST(CommitOperationView, ShowsARunningCommitAndAFailingHooksTranscript) {
    TempRepo repo;
    repo.commit_file("a.txt", "one\n", "base");
    repo.write("a.txt", "two\n");
    repo.git({"add", "a.txt"});
    test::TempDir fifoFolder("corvane-hook");
    const std::filesystem::path fifo = fifoFolder.path() / "release";
    // Opening a named pipe to read blocks until someone opens it to write. This holds the hook at
    // a known point without any sleeping.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The hook reports, then waits for the test to release it, then refuses the commit.
    writeHook(repo, "pre-commit",
              "echo 'checking the staged files'\ncat '" + fifo.string() +
                  "' >/dev/null\necho 'hook refused: style' >&2\nexit 1\n");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1000, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && store.commitConfiguration(); }));
    CommitComposer& composer = *window.content().fileStatusPage()->composer();
    typeMessage(composer, QStringLiteral("Blocked"));
    QTest::mouseClick(composer.commitButton(), Qt::LeftButton);
    auto* output = shownSheet<CommitOperationView>(window);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->button()->text(), QStringLiteral("Cancel Operation"));
    // The hook is still blocked at this point, so its first line can be here only if output is
    // shown while the commit runs.
    ASSERT_TRUE(test::waitFor([&] {
        return output->transcript()->isVisible() &&
               output->transcript()->toPlainText().contains(QStringLiteral("checking the staged"));
    }));
    EXPECT_EQ(output->stateLabel()->text(), QStringLiteral("Running..."));
    EXPECT_TRUE(output->transcript()->toPlainText().startsWith(QStringLiteral("$ ")));
    test::saveScreenshot(window, "commit_running");
    // Opening for writing waits in turn until the hook's cat has the pipe open. Closing it at the
    // end of the statement gives cat its end of file, and the hook goes on to refuse.
    std::ofstream(fifo) << "go\n";
    // The store's result is awaited first, then the sheet's, since the texts may follow a little
    // later.
    ASSERT_TRUE(test::waitFor([&] { return !store.isMutating() && store.commitOperationError(); }));
    ASSERT_TRUE(test::waitFor([&] {
        return output->stateLabel()->text() == QStringLiteral("Operation Failed") &&
               output->transcript()->toPlainText().contains(QStringLiteral("hook refused: style"));
    }));
    EXPECT_TRUE(output->errorLabel()->isVisible());
    EXPECT_EQ(output->button()->text(), QStringLiteral("Close"));
    // Nothing was committed and the message is kept.
    EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "1\n");
    EXPECT_EQ(store.commitMessage(), QStringLiteral("Blocked"));
    test::saveScreenshot(window, "commit_failed");
    // Escape, typed where the focus is, closes the output of the commit that has ended.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_TRUE(output->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == output);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(store.isCommitOutputPresented());
}

// Starts from the identity the repository already has, edits it by typing, and then checks both
// git's configuration and the composer.
TEST(CommitIdentityEditor, SavesTheRepositorysOwnIdentityAndTheComposerShowsIt) {
    TempRepo repo;
    repo.commit_file("a.txt", "one\n", "base");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1000, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && store.commitConfiguration(); }));
    CommitComposer& composer = *window.content().fileStatusPage()->composer();
    QTest::mouseClick(composer.identityButton(), Qt::LeftButton);
    auto* editor = shownSheet<CommitIdentityEditor>(window);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Corvane Test"));
    editor->nameField()->selectAll();
    // The email is still the valid one, so the blank name alone must turn saving off.
    QTest::keyClicks(editor->nameField(), QStringLiteral("   "));
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), QStringLiteral("  Ada Lovelace "));
    editor->emailField()->selectAll();
    // An address without an @ keeps saving off. The one typed next goes to the end, and
    // "ada.example@" is enough: nothing has to follow the sign.
    QTest::keyClicks(editor->emailField(), QStringLiteral("ada.example"));
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QTest::keyClicks(editor->emailField(), QStringLiteral("@"));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    test::saveScreenshot(window, "commit_identity_editor");
    QTest::keyClick(editor->emailField(), Qt::Key_Return);
    // The editor closes itself once saving is done, so git is asked only after that.
    ASSERT_TRUE(test::waitFor([&] { return !store.isCommitIdentityEditorPresented(); }));
    // Reading the local level only means an identity from the user's global settings cannot
    // satisfy this. The spaces typed around the name are gone.
    EXPECT_EQ(repo.git({"config", "--local", "user.name"}), "Ada Lovelace\n");
    EXPECT_EQ(repo.git({"config", "--local", "user.email"}), "ada.example@\n");
    EXPECT_EQ(composer.identityButton()->text(), QStringLiteral("Ada Lovelace <ada.example@>"));
    // Escape closes the editor without saving.
    QTest::mouseClick(composer.identityButton(), Qt::LeftButton);
    // The sheet is looked up again, as the pointer from the first opening may no longer be valid.
    editor = shownSheet<CommitIdentityEditor>(window);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(store.isCommitIdentityEditorPresented());
}

}  // namespace
}  // namespace corvane::views
