#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <filesystem>
#include <memory>
#include <string>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "store/repository_store.h"
#include "store/revision_comparison_store.h"
#include "support/temp_repo.h"
#include "views/code/diff_code_view.h"
#include "views/comparison/comparison_files_table.h"
#include "views/comparison/revision_comparison_view.h"
#include "views/comparison/revision_object_pane.h"
#include "views/previews/file_preview_pane.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

using Mode = store::RevisionComparisonStore::Mode;

class RevisionComparisonWindow : public ::testing::Test {
  protected:
    test::TempRepo repo;
    std::unique_ptr<windows::RepositoryWindow> window;

    void open() {
        window = std::make_unique<windows::RepositoryWindow>(
            client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
        window->resize(1400, 900);
        window->show();
        ASSERT_TRUE(test::waitFor([&] {
            const auto& s = window->store();
            return s.snapshot() != nullptr && !s.isOpening() && !s.isRefreshInFlight();
        }));
    }
    store::RepositoryStore& store() { return window->store(); }
    // The sheet on screen; a dismissed one is hidden at once and deleted later.
    RevisionComparisonView* sheet() {
        for (auto* view : window->findChildren<RevisionComparisonView*>()) {
            if (view->isVisible()) {
                return view;
            }
        }
        return nullptr;
    }

    // Opens the comparison from the window's Repository menu and waits for its list and first
    // file.
    RevisionComparisonView& openSheet() {
        QAction* compare =
            window->menus().action(shell::RepositoryMenus::Command::compareRevisions);
        EXPECT_TRUE(window->menus().repositoryMenu()->actions().contains(compare));
        EXPECT_TRUE(test::waitFor([&] { return compare->isEnabled(); }));
        compare->trigger();
        EXPECT_TRUE(test::waitFor([&] { return sheet() != nullptr; }));
        RevisionComparisonView& shown = *sheet();
        EXPECT_TRUE(settled(shown));
        return shown;
    }
    static bool settled(RevisionComparisonView& view) {
        return test::waitFor([&] {
            return !view.store().isLoading() && !view.store().isLoadingContent() &&
                   view.shownBody() != nullptr;
        });
    }
    static void clickRow(ComparisonFilesTable& table, int row) {
        const QModelIndex index = table.model()->index(row, 1);
        table.scrollTo(index);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(index).center());
    }
    static QString rowText(const ComparisonFilesTable& table, int row, int column) {
        return table.model()->index(row, column).data().toString();
    }
};

// The user's road through the sheet: it opens on HEAD~1 against HEAD, lists git's changed files
// and shows the first one's diff; a click shows another file; a new base typed with Return,
// Swap and the object previews all follow; Close takes the sheet and its comparison away.
TEST_F(RevisionComparisonWindow, UserComparesRevisionsAndOpensFiles) {
    repo.write("keep.txt", "keep\n");
    repo.write("notes.txt", "first notes\n");
    repo.write("tool.sh", "echo\n");
    const std::string first = repo.commit_all("first");
    repo.write("notes.txt", "second notes\nmore\n");
    repo.write("added.txt", "added line\n");
    const std::string second = repo.commit_all("second");
    repo.write("notes.txt", "third notes\n");
    std::filesystem::permissions(repo / "tool.sh", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    repo.remove("keep.txt");
    const std::string third = repo.commit_all("third");
    open();
    RevisionComparisonView& view = openSheet();
    store::RevisionComparisonStore& comparison = view.store();
    EXPECT_EQ(view.baseField()->text(), u"HEAD~1"_qs);
    EXPECT_EQ(view.targetField()->text(), u"HEAD"_qs);
    EXPECT_TRUE(view.resolvedCommits()->isVisible());
    EXPECT_EQ(view.resolvedCommits()->text(),
              QString::fromStdString("A: " + second + "\nB: " + third));

    ComparisonFilesTable& table = *view.filesTable();
    const std::string names = repo.git({"diff", "--name-status", second, third});
    ASSERT_EQ(table.model()->rowCount(), 3);
    EXPECT_EQ(names, "D\tkeep.txt\nM\tnotes.txt\nM\ttool.sh\n");
    for (int row = 0; row < 3; ++row) {
        const QString shown = rowText(table, row, 0) + u"\t"_qs + rowText(table, row, 1);
        EXPECT_EQ(shown, QString::fromStdString(names).split(u'\n').at(row));
        EXPECT_EQ(table.model()->index(row, 0).data(Qt::ToolTipRole), rowText(table, row, 1));
    }
    EXPECT_EQ(table.selectionModel()->selectedRows().front().row(), 0);
    EXPECT_EQ(view.shownContent(), view.diffView());
    const int reloads = table.reloadCount();

    clickRow(table, 1);
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(comparison.selectedIndex(), 1u);
    EXPECT_EQ(table.reloadCount(), reloads);
    ASSERT_EQ(view.shownContent(), view.diffView());
    EXPECT_EQ(comparison.document()->text, repo.git({"diff", second, third, "--", "notes.txt"}));
    EXPECT_TRUE(view.diffView()->projection().text().contains(u"third notes"_qs));
    test::saveScreenshot(*window, "revision_comparison_sheet");

    // The arrow keys move through the list; a pure mode change has no hunks.
    QTest::keyClick(&table, Qt::Key_Down);
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(comparison.selectedIndex(), 2u);
    ASSERT_TRUE(comparison.document());
    EXPECT_TRUE(comparison.document()->hunks.empty());
    EXPECT_EQ(comparison.document()->text, repo.git({"diff", second, third, "--", "tool.sh"}));

    // Object previews: each side's object as text; the Wrap Lines toggle is for the diff only.
    clickRow(table, 1);
    ASSERT_TRUE(settled(view));
    view.findChild<QWidget*>(u"revisionComparison.mode"_qs)
        ->findChildren<QPushButton*>()
        .at(1)
        ->click();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(comparison.mode(), Mode::objects);
    EXPECT_FALSE(view.wrapLinesToggle()->isVisible());
    EXPECT_EQ(view.objectPane(true)->shownText(), u"second notes\nmore\n"_qs);
    EXPECT_EQ(view.objectPane(false)->shownText(), u"third notes\n"_qs);
    test::saveScreenshot(*window, "revision_comparison_objects");
    view.findChild<QWidget*>(u"revisionComparison.mode"_qs)
        ->findChildren<QPushButton*>()
        .at(0)
        ->click();
    ASSERT_TRUE(settled(view));
    EXPECT_TRUE(view.wrapLinesToggle()->isVisible());

    // A new base, typed and submitted with Return, resolves again.
    view.baseField()->selectAll();
    QTest::keyClicks(view.baseField(), "HEAD~2 ");
    QTest::keyClick(view.baseField(), Qt::Key_Return);
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(comparison.base(), u"HEAD~2 "_qs);
    EXPECT_EQ(comparison.baseOID(), first);
    EXPECT_EQ(table.model()->rowCount(),
              static_cast<int>(std::count(names.begin(), names.end(), '\n')) + 1);
    EXPECT_GT(table.reloadCount(), reloads);

    QTest::mouseClick(view.swapButton(), Qt::LeftButton);
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(view.baseField()->text(), u"HEAD"_qs);
    EXPECT_EQ(view.targetField()->text(), u"HEAD~2 "_qs);
    EXPECT_EQ(comparison.baseOID(), third);

    // An unknown revision: the error with Retry; the old commits are no longer claimed.
    view.targetField()->clear();
    QTest::keyClicks(view.targetField(), "no-such-thing");
    QTest::mouseClick(view.compareButton(), Qt::LeftButton);
    ASSERT_TRUE(settled(view));
    EXPECT_TRUE(comparison.error());
    EXPECT_FALSE(view.resolvedCommits()->isVisible());
    EXPECT_TRUE(table.model()->rowCount() == 0);

    const auto held =
        std::dynamic_pointer_cast<store::RevisionComparisonStore>(store().revisionComparison());
    QTest::keyClick(view.closeButton(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return sheet() == nullptr; }));
    EXPECT_FALSE(store().revisionComparison());
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->isClosed());
}

std::string comparedPng(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A picture changed between the revisions: in objects mode the sheet shows it before and after,
// each side decoded from its own commit; a picture added since shows its before side as missing.
TEST_F(RevisionComparisonWindow, ObjectPreviewsShowAPictureBeforeAndAfter) {
    repo.write("logo.png", comparedPng({40, 30}, QColor(200, 40, 40)));
    repo.commit_all("first");
    repo.write("logo.png", comparedPng({60, 50}, QColor(40, 80, 200)));
    repo.write("new.png", comparedPng({20, 20}, QColor(40, 160, 60)));
    repo.commit_all("second");
    open();
    RevisionComparisonView& view = openSheet();
    ComparisonFilesTable& table = *view.filesTable();
    ASSERT_EQ(table.model()->rowCount(), 2);
    ASSERT_EQ(rowText(table, 0, 1), u"logo.png"_qs);
    view.findChild<QWidget*>(u"revisionComparison.mode"_qs)
        ->findChildren<QPushButton*>()
        .at(1)
        ->click();
    ASSERT_TRUE(settled(view));
    FilePreviewPairView& pair = *view.previewPair();
    ASSERT_EQ(view.shownContent(), &pair);
    ASSERT_TRUE(test::waitFor(
        [&] { return pair.side(true)->isShowingFile() && pair.side(false)->isShowingFile(); }));
    const QImage before = pair.side(true)->imageCanvas()->image();
    const QImage after = pair.side(false)->imageCanvas()->image();
    EXPECT_EQ(before.size(), QSize(40, 30));
    EXPECT_EQ(after.size(), QSize(60, 50));
    EXPECT_EQ(QColor(before.pixel(5, 5)), QColor(200, 40, 40));
    EXPECT_EQ(QColor(after.pixel(5, 5)), QColor(40, 80, 200));
    test::saveScreenshot(*window, "revision_comparison_previews");

    clickRow(table, 1);
    ASSERT_TRUE(settled(view));
    ASSERT_EQ(view.shownContent(), &pair);
    ASSERT_TRUE(test::waitFor([&] {
        return pair.side(true)->shownPage() == pair.side(true)->missingPage() &&
               pair.side(false)->isShowingFile();
    }));
    EXPECT_EQ(pair.side(false)->imageCanvas()->image().size(), QSize(20, 20));

    // Back to the diff: the previews go and the file's diff shows.
    view.findChild<QWidget*>(u"revisionComparison.mode"_qs)
        ->findChildren<QPushButton*>()
        .at(0)
        ->click();
    ASSERT_TRUE(settled(view));
    EXPECT_FALSE(view.store().filePreview());
    EXPECT_NE(view.shownContent(), &pair);
}

// In a repository of one commit there is no HEAD~1: the sheet says so in plain words, and its
// title is the menu entry's without the ellipsis.
TEST_F(RevisionComparisonWindow, AOneCommitRepositorySaysPlainlyThatHeadTildeOneDoesNotExist) {
    repo.commit_file("a.txt", "one\n", "only");
    open();
    RevisionComparisonView& view = openSheet();
    ASSERT_TRUE(view.store().error());
    EXPECT_EQ(*view.store().error(),
              u"The revision \"HEAD~1\" does not exist in this repository."_qs);
    bool titled = false;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        EXPECT_NE(label->text(), text::LocalizedText::revisionComparisonTitle());
        titled = titled || label->text() == u"Compare Revisions"_qs;
    }
    EXPECT_TRUE(titled);
    test::saveScreenshot(*window, "revision_comparison_one_commit");
}

// The same refusal in the Simplified Chinese interface: the core's sentence in Chinese, with the
// revision as the user typed it, and no English sentence on the sheet.
TEST_F(RevisionComparisonWindow, InSimplifiedChineseTheMissingRevisionIsSaidInChinese) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/corvane_zh_Hans.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    repo.commit_file("a.txt", "one\n", "only");
    open();
    RevisionComparisonView& view = openSheet();
    ASSERT_TRUE(view.store().error());
    EXPECT_EQ(*view.store().error(), u"此仓库中不存在修订版本“HEAD~1”。"_qs);
    const QRegularExpression english(
        QStringLiteral("[A-Za-z]{2,}[ ,;:'’]+[A-Za-z]{2,}[ ,;:'’]+[A-Za-z]{2,}"));
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (label->isVisible()) {
            EXPECT_FALSE(english.match(label->text()).hasMatch()) << label->text().toStdString();
        }
    }
    test::saveScreenshot(*window, "revision_comparison_one_commit_zh_Hans");
    QCoreApplication::removeTranslator(&translator);
}

// Two commits with nothing between them show the empty state, not an empty list.
TEST_F(RevisionComparisonWindow, IdenticalRevisionsShowTheEmptyState) {
    repo.commit_file("a.txt", "one\n", "first");
    repo.commit_empty("nothing");
    open();
    RevisionComparisonView& view = openSheet();
    EXPECT_TRUE(view.store().files().empty());
    EXPECT_NE(view.shownBody(), static_cast<QWidget*>(nullptr));
    EXPECT_FALSE(view.store().error());
    EXPECT_NE(view.shownBody()->findChild<QLabel*>(), nullptr);
    bool saysEmpty = false;
    for (QLabel* label : view.shownBody()->findChildren<QLabel*>()) {
        saysEmpty = saysEmpty || label->text() == text::LocalizedText::revisionComparisonEmpty();
    }
    EXPECT_TRUE(saysEmpty);
    QTest::mouseClick(view.closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return sheet() == nullptr; }));
}

}  // namespace
}  // namespace corvane::views
