#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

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

void writeHook(const TempRepo& repo, const std::string& name, const std::string& script) {
    const std::filesystem::path path = repo.path() / ".git" / "hooks" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

void typeMessage(CommitComposer& composer, const QString& text) {
    composer.messageEditor()->setFocus();
    composer.messageEditor()->selectAll();
    QTest::keyClick(composer.messageEditor(), Qt::Key_Backspace);
    const QStringList lines = text.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            QTest::keyClick(composer.messageEditor(), Qt::Key_Return);
        }
        QTest::keyClicks(composer.messageEditor(), lines[index]);
    }
}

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
    EXPECT_EQ(composer.identityButton()->text(),
              QStringLiteral("Corvane Test <test@corvane.invalid>"));
    EXPECT_EQ(composer.stagedCount()->text(), QStringLiteral("0 staged"));
    // The composer shares its column with the lists, beside the diff: its rows follow the
    // column's width (checked on its own below).
    EXPECT_GE(composer.optionRows(), 1);

    // Nothing staged and no amend: Commit stays off, whatever the message.
    typeMessage(composer, QStringLiteral("Second"));
    EXPECT_EQ(store.commitMessage(), QStringLiteral("Second"));
    EXPECT_FALSE(composer.commitButton()->isEnabled());
    store.stageChangeItems(store.changeItems().unstaged);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && store.changeItems().staged.size() == 1; }));
    EXPECT_TRUE(composer.commitButton()->isEnabled());
    EXPECT_EQ(composer.stagedCount()->text(), QStringLiteral("1 staged"));
    typeMessage(composer, QStringLiteral("  \n  "));
    EXPECT_FALSE(composer.commitButton()->isEnabled());
    // The subject counter counts the first line only and turns orange past 72.
    typeMessage(composer, QString(72, u'x') + QStringLiteral("\nbody"));
    EXPECT_EQ(composer.subjectCounter()->text(), QStringLiteral("Subject 72/72"));
    const QColor calm = composer.subjectCounter()->palette().color(QPalette::WindowText);
    typeMessage(composer, QString(73, u'x'));
    EXPECT_EQ(composer.subjectCounter()->text(), QStringLiteral("Subject 73/72"));
    EXPECT_NE(composer.subjectCounter()->palette().color(QPalette::WindowText), calm);

    // Amend fills in HEAD's message when the editor is empty and puts the template back.
    typeMessage(composer, QString());
    QTest::mouseClick(composer.amendBox(), Qt::LeftButton, {}, QPoint(8, composer.amendBox()->height() / 2));
    EXPECT_TRUE(store.commitAmend());
    EXPECT_EQ(composer.messageEditor()->toPlainText().trimmed(),
              QStringLiteral("First subject\n\nFirst body"));
    QTest::mouseClick(composer.amendBox(), Qt::LeftButton, {}, QPoint(8, composer.amendBox()->height() / 2));
    EXPECT_TRUE(composer.messageEditor()->toPlainText().isEmpty());

    typeMessage(composer, QStringLiteral("Second subject"));
    QTest::mouseClick(composer.signOffBox(), Qt::LeftButton, {}, QPoint(8, composer.signOffBox()->height() / 2));
    EXPECT_TRUE(store.commitSignOff());
    test::saveScreenshot(window, "commit_composer");
    QTest::keyClick(composer.messageEditor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && store.changeItems().staged.empty(); }));
    const std::string message = repo.git({"log", "-1", "--format=%B"});
    EXPECT_EQ(message.rfind("Second subject\n\nSigned-off-by: Corvane Test <test@corvane.invalid>", 0),
              0u)
        << message;
    EXPECT_TRUE(composer.messageEditor()->toPlainText().isEmpty());
    EXPECT_FALSE(store.commitAmend());
    EXPECT_TRUE(store.commitSignOff());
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
    narrowing.show();
    std::vector<int> rows;
    for (int width = 2000; width >= 150; width -= 10) {
        narrowing.resize(width, 200);
        QCoreApplication::processEvents();
        if (rows.empty() || rows.back() != narrowing.optionRows()) {
            rows.push_back(narrowing.optionRows());
        }
    }
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3}));
}

TEST(CommitOperationView, ShowsARunningCommitAndAFailingHooksTranscript) {
    TempRepo repo;
    repo.commit_file("a.txt", "one\n", "base");
    repo.write("a.txt", "two\n");
    repo.git({"add", "a.txt"});
    test::TempDir fifoFolder("corvane-hook");
    const std::filesystem::path fifo = fifoFolder.path() / "release";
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
    ASSERT_TRUE(test::waitFor([&] {
        return output->transcript()->isVisible() &&
               output->transcript()->toPlainText().contains(QStringLiteral("checking the staged"));
    }));
    EXPECT_EQ(output->stateLabel()->text(), QStringLiteral("Running..."));
    EXPECT_TRUE(output->transcript()->toPlainText().startsWith(QStringLiteral("$ ")));
    test::saveScreenshot(window, "commit_running");
    std::ofstream(fifo) << "go\n";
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
    QTest::keyClick(output, Qt::Key_Escape);
    EXPECT_TRUE(store.isCommitOutputPresented());
    QTest::mouseClick(output->button(), Qt::LeftButton);
    EXPECT_FALSE(store.isCommitOutputPresented());
}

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
    QTest::keyClicks(editor->nameField(), QStringLiteral("   "));
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), QStringLiteral("  Ada Lovelace "));
    editor->emailField()->selectAll();
    QTest::keyClicks(editor->emailField(), QStringLiteral("ada.example"));
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    QTest::keyClicks(editor->emailField(), QStringLiteral("@"));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    test::saveScreenshot(window, "commit_identity_editor");
    QTest::keyClick(editor->emailField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return !store.isCommitIdentityEditorPresented(); }));
    EXPECT_EQ(repo.git({"config", "--local", "user.name"}), "Ada Lovelace\n");
    EXPECT_EQ(repo.git({"config", "--local", "user.email"}), "ada.example@\n");
    EXPECT_EQ(composer.identityButton()->text(), QStringLiteral("Ada Lovelace <ada.example@>"));
    // Escape closes the editor without saving.
    QTest::mouseClick(composer.identityButton(), Qt::LeftButton);
    editor = shownSheet<CommitIdentityEditor>(window);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(store.isCommitIdentityEditorPresented());
}

}  // namespace
}  // namespace corvane::views
