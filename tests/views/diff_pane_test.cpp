#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/in_each_language.h"
#include "app_support/layout_check.h"
#include "platform/icons.h"
#include "settings/background_synced_settings.h"
#include "shell/main_window_content.h"
#include "store/diff_projection.h"
#include "store/external_tool_settings.h"
#include "store/repository_store.h"
#include "support/lines.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/byte_count.h"
#include "views/code/diff_code_view.h"
#include "views/diff/apply_patch_sheet.h"
#include "views/diff/diff_pane.h"
#include "views/diff/discard_preview_sheet.h"
#include "views/diff/side_by_side_view.h"
#include "views/history/history_view.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/plain_label.h"
#include "views/kit/system_colors.h"
#include "views/kit/tab_sheet_host.h"
#include "views/previews/file_preview_pane.h"
#include "views/settings/external_tool_launch_view.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

using bindings::DiffLineKind;
using client::ChangeArea;
using test::TempRepo;
using Lines = std::vector<std::string>;

class DiffPaneWindow : public ::testing::Test {
  protected:
    TempRepo repo;
    std::unique_ptr<windows::RepositoryWindow> window;

    void open() {
        window = std::make_unique<windows::RepositoryWindow>(
            client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
        window->resize(1400, 900);
        window->show();
        ASSERT_TRUE(test::waitFor([&] { return settled(); }));
    }
    store::RepositoryStore& store() { return window->store(); }
    FileStatusPage& page() { return *window->content().fileStatusPage(); }
    DiffPane& pane() { return *window->content().diffPane(); }

    bool settled() {
        const auto& s = window->store();
        return s.snapshot() != nullptr && !s.isOpening() && !s.isMutating() &&
               !s.isRefreshInFlight() && !s.isLoadingDiff();
    }
    // Waits until the store is at rest and the pane shows the store's document.
    bool shown() {
        return test::waitFor([&] { return settled() && pane().isShowingCurrentDocument(); });
    }

    void clickChange(const std::string& path, ChangeArea area) {
        FileStatusTableView& list = *page().listView(area);
        for (QModelIndex index = list.model()->index(0, 0); index.isValid();
             index = list.indexBelow(index)) {
            if (index.data(FileStatusTableView::displayPathRole).toString().toStdString() == path) {
                list.scrollTo(index);
                QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                                  list.visualRect(index).center());
                ASSERT_TRUE(shown());
                ASSERT_TRUE(store().selectedItem());
                ASSERT_EQ(store().selectedItem()->change->displayPath, path);
                return;
            }
        }
        FAIL() << "no row shows " << path;
    }

    // Clicks the gutter of `view` beside `row`, with Shift when extending.
    static void clickGutter(DiffCodeView& view, qsizetype row, bool extending) {
        view.scrollToRow(row);
        const int y = view.rowRect(row).center().y();
        QTest::mouseClick(view.gutter(), Qt::LeftButton,
                          extending ? Qt::ShiftModifier : Qt::KeyboardModifiers(), QPoint(10, y));
    }

    // The first row of `view` of that kind whose text contains `needle`.
    static qsizetype findRow(const DiffCodeView& view, DiffLineKind kind, const QString& needle) {
        const auto& projection = view.projection();
        for (std::size_t i = 0; i < projection.rows().size(); ++i) {
            const auto& row = projection.rows()[i];
            if (row.kind() == kind &&
                projection.text().mid(row.range().location, row.range().length).contains(needle)) {
                return static_cast<qsizetype>(i);
            }
        }
        return -1;
    }

    std::string indexBytes(const std::string& path) { return repo.git({"show", ":" + path}); }
};

// What a partial stage, unstage or discard of the hunk's chosen lines leaves, worked out from
// the lines the pane shows: the region of `base` the hunk covers (from its old side when
// staging or discarding lines are restored, from its new side when unstaging) is rebuilt.
// `keepChosenFrom` is the kind that the chosen lines keep ("the side that ends up written").
std::string applyChoice(const std::string& base, const bindings::DiffHunk& hunk,
                        const QString& text, const std::set<std::uint32_t>& chosen,
                        bool fromNewSide, DiffLineKind baseKind) {
    const Lines lines = test::lines_with_ends(base);
    const std::uint64_t start = fromNewSide ? hunk.newStart : hunk.oldStart;
    const std::uint64_t count = fromNewSide ? hunk.newLineCount : hunk.oldLineCount;
    const std::size_t begin = count == 0 ? start : start - 1;
    Lines region;
    for (const bindings::DiffLine& line : hunk.lines) {
        if (line.kind == DiffLineKind::metadata) {
            continue;
        }
        const std::string code = text.mid(static_cast<qsizetype>(line.utf16Offset) + 1,
                                          static_cast<qsizetype>(line.utf16Length) - 1)
                                     .toStdString() +
                                 "\n";
        const bool selected = chosen.contains(line.index);
        if (line.kind == DiffLineKind::context || (line.kind == baseKind && !selected) ||
            (line.kind != baseKind && selected)) {
            region.push_back(code);
        }
    }
    Lines result(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(begin));
    result.insert(result.end(), region.begin(), region.end());
    result.insert(result.end(), lines.begin() + static_cast<std::ptrdiff_t>(begin + count),
                  lines.end());
    return test::join_lines(result);
}

std::set<std::uint32_t> chosenLines(const store::RepositoryStore& store) {
    return {store.selectedDiffLineIndices().begin(), store.selectedDiffLineIndices().end()};
}

const char* const sourceHead =
    "#include <stdio.h>\n"
    "int main() {\n"
    "    int count = 0;\n"
    "    // count the lines\n"
    "    for (int i = 0; i < 10; ++i) {\n"
    "        count += i;\n"
    "    }\n"
    "    printf(\"%d\\n\", count);\n"
    "    if (count > 40) {\n"
    "        return 1;\n"
    "    }\n"
    "    const char* name = \"corvane\";\n"
    "    printf(\"%s\\n\", name);\n"
    "    /* the end */\n"
    "    return 0;\n"
    "}\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Lines are chosen in the gutter by mouse and by keys, unified and side by side, and staged,
// unstaged and discarded (after the preview) through the pane's buttons; the index and the file
// must then hold exactly what the choice says.
TEST_F(DiffPaneWindow, ChosenLinesAreStagedUnstagedAndDiscardedAsShown) {
    repo.commit_file("main.cpp", sourceHead, "base");
    std::string worktree =
        replaced(sourceHead, "    int count = 0;\n", "    int count = 1;\n    int extra = 2;\n");
    worktree = replaced(worktree, "    /* the end */\n", "    /* finished */\n    // really\n");
    repo.write("main.cpp", worktree);
    open();
    clickChange("main.cpp", ChangeArea::unstaged);
    ASSERT_EQ(pane().content()->currentIndex(), 5);
    DiffCodeView& unified = *pane().unifiedView();
    ASSERT_EQ(store().diffDocument().hunks.size(), 2u);
    const auto picture = test::saveScreenshot(*window, "diff_unified_highlighted");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));

    // Mouse: the removed line, then Shift-click on the second added line.
    const qsizetype removed = findRow(unified, DiffLineKind::deletion, u"int count = 0"_qs);
    const qsizetype secondAdded = findRow(unified, DiffLineKind::addition, u"int extra"_qs);
    ASSERT_GE(removed, 0);
    ASSERT_GE(secondAdded, 0);
    clickGutter(unified, removed, false);
    clickGutter(unified, secondAdded, true);
    EXPECT_EQ(store().selectedDiffSources().size(),
              static_cast<std::size_t>(secondAdded - removed + 1));
    EXPECT_EQ(chosenLines(store()).size(), 3u);
    // Shift-Up gives back the last row: the removed line and the first added line stay.
    unified.setFocus();
    QTest::keyClick(&unified, Qt::Key_Up, Qt::ShiftModifier);
    ASSERT_EQ(chosenLines(store()).size(), 2u);
    const bindings::DiffHunk first = store().diffDocument().hunks[0];
    const QString firstText = QString::fromStdString(store().diffDocument().text);
    std::set<std::uint32_t> chosen = chosenLines(store());
    ASSERT_TRUE(pane().linesActionButton()->isEnabled());
    QTest::mouseClick(pane().linesActionButton(), Qt::LeftButton);
    ASSERT_TRUE(shown());
    const std::string expectedIndex =
        applyChoice(sourceHead, first, firstText, chosen, false, DiffLineKind::deletion);
    EXPECT_EQ(indexBytes("main.cpp"), expectedIndex);
    EXPECT_EQ(repo.read("main.cpp"), worktree);

    // Keys, side by side: Down selects the first line row of the right pane, Shift-Down more.
    QTest::mouseClick(pane().sideBySideButton(), Qt::LeftButton);
    ASSERT_EQ(store().diffDisplayMode(), store::DiffDisplayMode::sideBySide);
    DiffCodeView& right = *pane().sideBySideView()->newPane();
    const qsizetype finished = findRow(right, DiffLineKind::addition, u"finished"_qs);
    ASSERT_GE(finished, 0);
    clickGutter(right, finished, false);
    right.setFocus();
    QTest::keyClick(&right, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(right.logicalEnd(), finished + 1);
    test::saveScreenshot(*window, "diff_side_by_side_highlighted");
    const bindings::DiffHunk second = *store().selectedHunk();
    const QString secondText = QString::fromStdString(store().diffDocument().text);
    chosen = chosenLines(store());
    ASSERT_EQ(chosen.size(), 2u);
    ASSERT_TRUE(pane().linesDiscardButton()->isEnabled());
    QTest::mouseClick(pane().linesDiscardButton(), Qt::LeftButton);
    DiscardPreviewSheet* sheet = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        sheet = window->findChild<DiscardPreviewSheet*>();
        return sheet != nullptr && sheet->isVisible() && sheet->confirmButton()->isEnabled();
    }));
    EXPECT_FALSE(sheet->preview()->rows().empty());
    test::saveScreenshot(*window, "diff_discard_preview");
    // The discard is written only on Confirm.
    EXPECT_EQ(repo.read("main.cpp"), worktree);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !store().patchDiscardConfirmation() && settled(); }));
    // Discarding rebuilds the file from the index (the hunk's old side) with the chosen lines
    // taken back: added lines leave, removed lines return.
    const std::string expectedFile =
        applyChoice(worktree, second, secondText, chosen, true, DiffLineKind::addition);
    EXPECT_EQ(repo.read("main.cpp"), expectedFile);
    EXPECT_EQ(indexBytes("main.cpp"), expectedIndex);

    // Unstage one of the staged lines again from the staged change.
    QTest::mouseClick(pane().unifiedButton(), Qt::LeftButton);
    clickChange("main.cpp", ChangeArea::staged);
    const qsizetype stagedAddition = findRow(unified, DiffLineKind::addition, u"int count = 1"_qs);
    ASSERT_GE(stagedAddition, 0);
    clickGutter(unified, stagedAddition, false);
    chosen = chosenLines(store());
    ASSERT_EQ(chosen.size(), 1u);
    const bindings::DiffHunk staged = *store().selectedHunk();
    const QString stagedText = QString::fromStdString(store().diffDocument().text);
    QTest::mouseClick(pane().linesActionButton(), Qt::LeftButton);
    ASSERT_TRUE(shown());
    EXPECT_EQ(indexBytes("main.cpp"),
              applyChoice(expectedIndex, staged, stagedText, chosen, true, DiffLineKind::addition));
    EXPECT_EQ(repo.read("main.cpp"), expectedFile);
}

// The two line buttons where they fit; where they do not, one menu titled with the line count
// that holds them and stages as the button does.
// A line chosen in the last rows of the diff stays on screen above the selection row that the
// choice brings up, unified and side by side, so a second click there reaches it.
TEST_F(DiffPaneWindow, ALineChosenAtTheEndStaysAboveTheSelectionRow) {
    std::string base;
    std::string changed;
    for (int line = 1; line <= 150; ++line) {
        base += "line" + std::to_string(line) + "\n";
        changed += "line" + std::to_string(line) + (line > 100 ? " changed\n" : "\n");
    }
    repo.commit_file("long.txt", base, "base");
    repo.write("long.txt", changed);
    open();
    clickChange("long.txt", ChangeArea::unstaged);
    for (const bool sideBySide : {false, true}) {
        SCOPED_TRACE(sideBySide ? "side by side" : "unified");
        QTest::mouseClick(sideBySide ? pane().sideBySideButton() : pane().unifiedButton(),
                          Qt::LeftButton);
        ASSERT_TRUE(shown());
        DiffCodeView& view =
            sideBySide ? *pane().sideBySideView()->newPane() : *pane().unifiedView();
        ASSERT_TRUE(test::waitFor([&] { return view.isVisible() && view.isLaidOut(); }));
        const qsizetype last = findRow(view, DiffLineKind::addition, u"line150 changed"_qs);
        const qsizetype before = findRow(view, DiffLineKind::addition, u"line149 changed"_qs);
        ASSERT_GE(last, 0);
        ASSERT_FALSE(pane().selectionBar()->isVisible());
        // The view scrolled to its end, the last row at the bottom edge, as the scroll bar puts it.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        ASSERT_LE(view.rowRect(last).bottom(), view.viewport()->height());
        const int y = view.rowRect(last).center().y();
        QTest::mouseClick(view.gutter(), Qt::LeftButton, {}, QPoint(10, y));
        ASSERT_TRUE(test::waitFor([&] { return pane().selectionBar()->isVisible(); }));
        ASSERT_EQ(store().selectedDiffSources().size(), 1u);
        const auto onScreen = [&] {
            const QRect row = view.rowRect(last);
            return row.top() >= 0 && row.bottom() <= view.viewport()->height();
        };
        EXPECT_TRUE(test::waitFor(onScreen))
            << "the row's top " << view.rowRect(last).top() << ", the viewport's height "
            << view.viewport()->height();
        if (sideBySide) {
            test::saveScreenshot(*window, "diff_last_line_chosen_side_by_side");
        } else {
            test::saveScreenshot(*window, "diff_last_line_chosen");
        }
        // A second click where the row now is extends the choice from the row above it.
        QTest::mouseClick(view.gutter(), Qt::LeftButton, Qt::ShiftModifier,
                          QPoint(10, view.rowRect(before).center().y()));
        EXPECT_EQ(store().selectedDiffSources().size(), 2u);
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Escape);
        ASSERT_TRUE(test::waitFor([&] { return store().selectedDiffSources().empty(); }));
    }
}

TEST_F(DiffPaneWindow, LineButtonsCollapseIntoOneMenuWhereTheyDoNotFit) {
    repo.commit_file("f.txt", test::numbered(), "base");
    repo.write("f.txt", test::numbered({{2, "two"}, {3, "three"}}));
    open();
    clickChange("f.txt", ChangeArea::unstaged);
    DiffCodeView& unified = *pane().unifiedView();
    const qsizetype removed = findRow(unified, DiffLineKind::deletion, u"line 2"_qs);
    const qsizetype added = findRow(unified, DiffLineKind::addition, u"two"_qs);
    ASSERT_GE(removed, 0);
    ASSERT_GT(added, removed);
    clickGutter(unified, removed, false);
    clickGutter(unified, added, true);
    const auto count = static_cast<std::int64_t>(added - removed + 1);
    ASSERT_EQ(chosenLines(store()).size(), static_cast<std::size_t>(count));
    using text::LocalizedText;
    const QString stageTitle =
        LocalizedText::forAction(LocalizedText::actionStageSelectedLines(count));
    const QString discardTitle =
        LocalizedText::forAction(LocalizedText::actionDiscardSelectedLines(count) + QChar(0x2026));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(test::waitFor([&] { return pane().linesActionButton()->isVisible(); }));
    EXPECT_TRUE(pane().linesDiscardButton()->isVisible());
    EXPECT_FALSE(pane().linesMenuButton()->isVisible());
    EXPECT_EQ(pane().linesActionButton()->text(), stageTitle);
    EXPECT_EQ(pane().linesDiscardButton()->text(), discardTitle);
    test::saveScreenshot(*window, "diff_selected_lines_buttons");

    // A large font: the buttons no longer fit the pane, the menu takes their place.
    QFont large = pane().font();
    large.setPointSizeF(large.pointSizeF() * 4);
    pane().setFont(large);
    ASSERT_TRUE(test::waitFor([&] { return pane().linesMenuButton()->isVisible(); }));
    EXPECT_FALSE(pane().linesActionButton()->isVisible());
    EXPECT_FALSE(pane().linesDiscardButton()->isVisible());
    EXPECT_EQ(pane().linesMenuButton()->text(),
              LocalizedText::forAction(LocalizedText::diffSelectedLines(count)));
    const QList<QAction*> items = pane().linesMenuButton()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), stageTitle);
    EXPECT_EQ(items[1]->text(), discardTitle);
    EXPECT_TRUE(items[1]->isVisible());
    test::saveScreenshot(*window, "diff_selected_lines_menu");
    const bindings::DiffHunk hunk = *store().selectedHunk();
    const QString shownText = QString::fromStdString(store().diffDocument().text);
    const std::set<std::uint32_t> chosen = chosenLines(store());
    ASSERT_TRUE(items[0]->isEnabled());
    items[0]->trigger();
    ASSERT_TRUE(shown());
    EXPECT_EQ(indexBytes("f.txt"), applyChoice(test::numbered(), hunk, shownText, chosen, false,
                                               DiffLineKind::deletion));
    EXPECT_EQ(repo.read("f.txt"), test::numbered({{2, "two"}, {3, "three"}}));
}

// The changed lines `git diff --cached` shows, without its headers.
Lines cachedChanges(const TempRepo& repo) {
    Lines changed;
    for (const std::string& line : test::lines_of(repo.git({"diff", "--cached"}))) {
        if ((line.starts_with("+") || line.starts_with("-")) && !line.starts_with("+++") &&
            !line.starts_with("---")) {
            changed.push_back(line);
        }
    }
    return changed;
}

// Pressing on a row and dragging along it, in the text or in the gutter, unified and side by
// side, selects that row alone while the diff stays where it is; staging it stages exactly that
// line. A second click on the line number of the one selected line unselects it.
TEST_F(DiffPaneWindow, DraggingAlongARowSelectsAndStagesThatRow) {
    std::string base;
    std::string changed;
    for (int line = 1; line <= 30; ++line) {
        base += "line" + std::to_string(line) + " X\n";
        changed += "line" + std::to_string(line) + (line >= 10 && line <= 16 ? " Y\n" : " X\n");
    }
    repo.commit_file("rows.txt", base, "base");
    repo.write("rows.txt", changed);
    open();
    struct Case {
        const char* name;
        bool sideBySide;
        bool inGutter;
        DiffLineKind kind;
        const char* text;
    };
    const Case cases[] = {
        {"unified text", false, false, DiffLineKind::addition, "line14 Y"},
        {"unified gutter", false, true, DiffLineKind::deletion, "line12 X"},
        {"side by side text", true, false, DiffLineKind::addition, "line14 Y"},
        {"side by side gutter", true, true, DiffLineKind::addition, "line11 Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        repo.git({"reset", "--quiet"});
        ASSERT_TRUE(
            test::waitFor([&] { return settled() && store().changeItems().staged.empty(); }));
        clickChange("rows.txt", ChangeArea::unstaged);
        QTest::mouseClick(c.sideBySide ? pane().sideBySideButton() : pane().unifiedButton(),
                          Qt::LeftButton);
        DiffCodeView& view =
            c.sideBySide ? (c.kind == DiffLineKind::deletion ? *pane().sideBySideView()->oldPane()
                                                             : *pane().sideBySideView()->newPane())
                         : *pane().unifiedView();
        ASSERT_TRUE(test::waitFor([&] { return view.isVisible() && view.isLaidOut(); }));
        const qsizetype row = findRow(view, c.kind, QString::fromLatin1(c.text));
        ASSERT_GE(row, 0);
        view.scrollToRow(row);
        QWidget* surface = c.inGutter ? static_cast<QWidget*>(view.gutter()) : view.viewport();
        const int y = view.rowRect(row).center().y();
        const int right = c.inGutter ? view.gutter()->width() - 4 : view.viewport()->width() / 2;
        const auto geometry = [&] {
            return std::tuple(surface->mapTo(window.get(), QPoint()),
                              view.verticalScrollBar()->value(), view.rowRect(row));
        };
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(4, y));
        const auto pressed = geometry();
        for (int x = 8; x <= right; x += std::max(1, right / 6)) {
            QTest::mouseMove(surface, QPoint(x, y));
            EXPECT_EQ(geometry(), pressed);
        }
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(right, y));
        ASSERT_EQ(store().selectedDiffLineIndices().size(), 1u);
        EXPECT_EQ(view.logicalAnchor().value_or(row), row);
        ASSERT_TRUE(pane().linesActionButton()->isEnabled());
        QTest::mouseClick(pane().linesActionButton(), Qt::LeftButton);
        ASSERT_TRUE(shown());
        const std::string sign = c.kind == DiffLineKind::addition ? "+" : "-";
        EXPECT_EQ(cachedChanges(repo), Lines{sign + c.text});
    }

    // Clicking the number of the one selected line unselects it; another click selects it.
    repo.git({"reset", "--quiet"});
    ASSERT_TRUE(test::waitFor([&] { return settled() && store().changeItems().staged.empty(); }));
    clickChange("rows.txt", ChangeArea::unstaged);
    QTest::mouseClick(pane().unifiedButton(), Qt::LeftButton);
    DiffCodeView& unified = *pane().unifiedView();
    const qsizetype row = findRow(unified, DiffLineKind::addition, u"line13 Y"_qs);
    ASSERT_GE(row, 0);
    clickGutter(unified, row, false);
    EXPECT_EQ(store().selectedDiffLineIndices().size(), 1u);
    clickGutter(unified, row, false);
    EXPECT_TRUE(store().selectedDiffLineIndices().empty());
    EXPECT_TRUE(store().selectedDiffSources().empty());
    clickGutter(unified, row, false);
    EXPECT_EQ(store().selectedDiffLineIndices().size(), 1u);
}

// Alt+Down and Alt+Up move between hunks: one action owns each key (the test program fails on
// any ambiguous shortcut).
TEST_F(DiffPaneWindow, AltDownAndAltUpMoveBetweenHunks) {
    repo.commit_file("f.txt", test::numbered(), "base");
    repo.write("f.txt", test::numbered({{2, "two"}, {10, "ten"}, {18, "eighteen"}}));
    open();
    clickChange("f.txt", ChangeArea::unstaged);
    ASSERT_EQ(store().diffDocument().hunks.size(), 3u);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    pane().unifiedView()->setFocus();
    // The key's action is enabled with the menus, which follow the store after its change.
    const auto press = [&](Qt::Key key) {
        ASSERT_TRUE(test::waitFor([&] {
            for (QAction* action : window->findChildren<QAction*>()) {
                if (action->shortcut() == QKeySequence(Qt::ALT | key)) {
                    return action->isEnabled();
                }
            }
            return false;
        }));
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    };
    EXPECT_EQ(pane().hunkPositionLabel()->text(), u"Hunk 1 of 3"_qs);
    press(Qt::Key_Down);
    EXPECT_EQ(pane().hunkPositionLabel()->text(), u"Hunk 2 of 3"_qs);
    press(Qt::Key_Down);
    EXPECT_EQ(pane().hunkPositionLabel()->text(), u"Hunk 3 of 3"_qs);
    press(Qt::Key_Up);
    EXPECT_EQ(pane().hunkPositionLabel()->text(), u"Hunk 2 of 3"_qs);
    EXPECT_EQ(store().selectedHunkIndex(), 1);
}

// A whole hunk staged from the hunk bar equals git's own staging of that hunk.
TEST_F(DiffPaneWindow, TheHunkBarStagesTheSelectedHunk) {
    repo.commit_file("f.txt", test::numbered(), "base");
    repo.write("f.txt", test::numbered({{2, "two"}, {18, "eighteen"}}));
    open();
    clickChange("f.txt", ChangeArea::unstaged);
    QTest::mouseClick(pane().nextHunkButton(), Qt::LeftButton);
    ASSERT_EQ(store().selectedHunkIndex(), 1);
    QTest::mouseClick(pane().hunkActionButton(), Qt::LeftButton);
    ASSERT_TRUE(shown());
    EXPECT_EQ(indexBytes("f.txt"), test::numbered({{18, "eighteen"}}));
}

// A file that a filter of the repository's own configuration converts offers no hunk or line
// action, and the pane says why; the diff it shows was read without the filter.
TEST_F(DiffPaneWindow, ARepositoryFilteredFileOffersNoHunkOrLineAction) {
    repo.commit_file(".gitattributes", "*.txt filter=own\n", "attributes");
    repo.commit_file("f.txt", test::numbered(), "base");
    repo.git({"config", "filter.own.clean", "cat"});
    repo.write("f.txt", test::numbered({{2, "two"}}));
    open();
    clickChange("f.txt", ChangeArea::unstaged);
    EXPECT_TRUE(store().diffDocument().repositoryFilter);
    EXPECT_FALSE(pane().hunkActionButton()->isEnabled());
    EXPECT_FALSE(pane().hunkDiscardButton()->isEnabled());
    EXPECT_TRUE(pane().hunkStatusLabel()->isVisible());
    EXPECT_EQ(pane().hunkStatusLabel()->text(), text::LocalizedText::diffRepositoryFilter());
    // The Hunk Actions menu offers Stage and Discard disabled, each saying why; the patch
    // exports stay.
    QMenu* menu = pane().hunkActionsButton()->menu();
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->toolTipsVisible());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    for (int at : {0, 1}) {
        EXPECT_FALSE(actions[at]->isEnabled()) << at;
        EXPECT_EQ(actions[at]->toolTip(), text::LocalizedText::diffRepositoryFilter()) << at;
    }
    EXPECT_TRUE(actions[3]->isEnabled());
    EXPECT_TRUE(actions[4]->isEnabled());
    DiffCodeView& view = *pane().unifiedView();
    clickGutter(view, findRow(view, DiffLineKind::addition, QStringLiteral("two")), false);
    EXPECT_FALSE(store().selectedDiffLineIndices().empty());
    EXPECT_FALSE(pane().linesActionButton()->isEnabled());
    EXPECT_FALSE(pane().linesDiscardButton()->isEnabled());
    QTest::mouseClick(pane().hunkActionButton(), Qt::LeftButton);
    ASSERT_TRUE(shown());
    EXPECT_EQ(indexBytes("f.txt"), test::numbered());
    EXPECT_EQ(repo.read("f.txt"), test::numbered({{2, "two"}}));
}

// The Hunk Actions menu stages, discards, and copies the selected hunk as a patch that git takes.
TEST_F(DiffPaneWindow, TheHunkActionsMenuCopiesTheSelectedHunkAsAPatch) {
    repo.commit_file("f.txt", test::numbered(), "base");
    repo.write("f.txt", test::numbered({{2, "two"}, {18, "eighteen"}}));
    open();
    clickChange("f.txt", ChangeArea::unstaged);
    QTest::mouseClick(pane().nextHunkButton(), Qt::LeftButton);
    ASSERT_EQ(store().selectedHunkIndex(), 1);
    QMenu* menu = pane().hunkActionsButton()->menu();
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    std::vector<QString> titles;
    for (QAction* action : menu->actions()) {
        titles.push_back(action->isSeparator() ? u"-"_qs : action->text());
    }
    using text::LocalizedText;
    EXPECT_EQ(titles,
              (std::vector<QString>{
                  LocalizedText::forAction(LocalizedText::actionStageHunk()),
                  LocalizedText::forAction(LocalizedText::actionDiscardHunk() + QChar(0x2026)),
                  u"-"_qs, LocalizedText::forAction(LocalizedText::patchCopyHunk()),
                  LocalizedText::forAction(LocalizedText::patchSaveHunk())}));
    QGuiApplication::clipboard()->clear();
    menu->actions().at(3)->trigger();
    QString copied;
    ASSERT_TRUE(test::waitFor([&] {
        copied = QGuiApplication::clipboard()->text();
        return !copied.isEmpty() && !store().isExportingPatch();
    }));
    // Only the second hunk: applied to the index, it stages line 18 alone.
    repo.git({"apply", "--cached", "-"}, copied.toStdString());
    EXPECT_EQ(indexBytes("f.txt"), test::numbered({{18, "eighteen"}}));
}

// The match status counts the ranges the view highlights, and steps around them.
TEST_F(DiffPaneWindow, SearchCountsWhatItHighlights) {
    repo.commit_file("notes.md", "Résumé one\nplain\n", "base");
    repo.write("notes.md", "Résumé one\nresume two\nRESUME resume\nplain\n");
    open();
    clickChange("notes.md", ChangeArea::unstaged);
    QTest::keyClicks(pane().searchField(), "resume");
    DiffCodeView& unified = *pane().unifiedView();
    const auto& matches = unified.searchMatches();
    ASSERT_EQ(matches.size(), 4u);
    EXPECT_EQ(store().diffSearchMatchCount(), 4);
    for (const auto& match : matches) {
        EXPECT_EQ(unified.projection()
                      .text()
                      .mid(match.location, match.length)
                      .toCaseFolded()
                      .normalized(QString::NormalizationForm_KD)
                      .remove(QRegularExpression(u"\\p{Mn}"_qs)),
                  u"resume"_qs);
    }
    EXPECT_EQ(pane().matchStatus()->text(), u"1/4"_qs);
    QTest::mouseClick(pane().previousMatchButton(), Qt::LeftButton);
    EXPECT_EQ(pane().matchStatus()->text(), u"4/4"_qs);
    QTest::mouseClick(pane().nextMatchButton(), Qt::LeftButton);
    QTest::mouseClick(pane().nextMatchButton(), Qt::LeftButton);
    EXPECT_EQ(pane().matchStatus()->text(), u"2/4"_qs);
    QTest::keyClicks(pane().searchField(), "zzz");
    EXPECT_EQ(pane().matchStatus()->text(), text::LocalizedText::diffNoMatches());
    EXPECT_FALSE(pane().nextMatchButton()->isEnabled());
}

// A diff too large to search at once is searched on a worker: "p/n" shows once its matches are
// in and counts exactly the highlighted ranges. The views read the store's shared copy of the
// document, which a reload that finds the same diff keeps, and the search with it.
TEST_F(DiffPaneWindow, ALargeDiffIsSearchedOnAWorkerAndCountsWhatItHighlights) {
    std::string text;
    for (int line = 0; line < 40000; ++line) {
        text += "entry " + std::to_string(line) + (line % 7 == 0 ? " Needle\n" : "\n");
    }
    repo.commit_file("large.txt", "", "base");
    repo.write("large.txt", text);
    open();
    clickChange("large.txt", ChangeArea::unstaged);
    const std::shared_ptr<const bindings::DiffDocument> shared = store().sharedDiffDocument();
    ASSERT_TRUE(shared);
    EXPECT_TRUE(*shared == store().diffDocument());
    DiffCodeView& unified = *pane().unifiedView();
    ASSERT_GE(unified.projection().text().size(), 200000);

    QTest::keyClicks(pane().searchField(), "needle");
    ASSERT_TRUE(test::waitFor([&] { return !pane().matchStatus()->text().isEmpty(); }));
    const auto& matches = unified.searchMatches();
    ASSERT_EQ(matches.size(), 5715u);
    EXPECT_EQ(store().diffSearchMatchCount(), 5715);
    for (const auto& match : matches) {
        ASSERT_EQ(unified.projection().text().mid(match.location, match.length), u"Needle"_qs);
    }
    EXPECT_EQ(pane().matchStatus()->text(), u"1/5715"_qs);
    QTest::mouseClick(pane().previousMatchButton(), Qt::LeftButton);
    EXPECT_EQ(pane().matchStatus()->text(), u"5715/5715"_qs);
    const qsizetype lastRow = unified.projection().firstRowIntersecting(matches.back());
    const auto [first, last] = unified.visibleRows();
    EXPECT_LE(first, lastRow);
    EXPECT_GE(last, lastRow);

    store().reloadWorkingDiff();
    ASSERT_TRUE(shown());
    EXPECT_EQ(store().sharedDiffDocument(), shared);
    EXPECT_EQ(unified.searchMatches().size(), 5715u);
    EXPECT_EQ(pane().matchStatus()->text(), u"5715/5715"_qs);
}

// The option row keeps every control whole and inside the pane at any window width: in a
// narrow pane the options wrap to another row instead of being cut off at the edge.
TEST_F(DiffPaneWindow, TheOptionRowFitsTheWindowWidth) {
    repo.commit_file("a.txt", "one\n", "base");
    repo.write("a.txt", "two\n");
    open();
    clickChange("a.txt", ChangeArea::unstaged);
    for (const int width : {1600, 1220, 1000}) {
        SCOPED_TRACE(width);
        window->resize(width, 800);
        ASSERT_TRUE(test::waitFor([&] { return window->width() == width; }));
        QCoreApplication::processEvents();
        DiffPane& diff = pane();
        int controls = 0;
        for (auto* control : diff.findChildren<QAbstractButton*>()) {
            if (control->isVisibleTo(&diff) && control->parentWidget() != nullptr &&
                control->parentWidget()->parentWidget() != nullptr &&
                (qobject_cast<QCheckBox*>(control) != nullptr)) {
                const QRect shown(control->mapTo(&diff, QPoint(0, 0)), control->size());
                EXPECT_TRUE(diff.rect().contains(shown))
                    << control->text().toStdString() << " at " << shown.x() << "+" << shown.width()
                    << " in " << diff.width();
                EXPECT_GE(control->width(), control->sizeHint().width())
                    << control->text().toStdString();
                ++controls;
            }
        }
        EXPECT_GE(controls, 2);
        EXPECT_TRUE(diff.findChild<QCheckBox*>(u"diff.wrapLines"_qs)->isVisible());
        EXPECT_TRUE(diff.findChild<QCheckBox*>(u"diff.ignoreWhitespace"_qs)->isVisible());
    }
}

// Where the pointer lands in a row: the offset within the row for a point at `x`.
qsizetype offsetInRow(const DiffCodeView& view, qsizetype row, int x) {
    const qsizetype start =
        view.projection().rows()[static_cast<std::size_t>(row)].range().location;
    return view.positionAt(QPoint(x, view.rowRect(row).top() + 2)) - start;
}

// The first x at which a point of the row lands at or after `offset`.
int firstXReaching(const DiffCodeView& view, qsizetype row, qsizetype offset) {
    for (int x = 0; x < view.viewport()->width(); ++x) {
        if (offsetInRow(view, row, x) >= offset) {
            return x;
        }
    }
    return -1;
}

// Tabs reach stops four columns apart, so that the pointer lands where the text is drawn; a
// selection made with the pointer copies the lines back byte for byte, tabs as tabs.
TEST_F(DiffPaneWindow, TabsReachTheirStopsAndCopyBackExactly) {
    repo.commit_file("tabs.c", "int a;\n", "base");
    const std::string added = "\tx = 1;\n\t\tif (x)\tgo();\nab\tcdefgh\n";
    repo.write("tabs.c", "int a;\n" + added);
    open();
    clickChange("tabs.c", ChangeArea::unstaged);
    std::vector<DiffCodeView*> views{pane().unifiedView()};
    for (DiffCodeView* view : views) {
        const qsizetype plain = findRow(*view, DiffLineKind::context, u"int a;"_qs);
        const qsizetype tabbed = findRow(*view, DiffLineKind::addition, u"x = 1;"_qs);
        const qsizetype inner = findRow(*view, DiffLineKind::addition, u"cdefgh"_qs);
        ASSERT_GE(plain, 0);
        ASSERT_GE(tabbed, 0);
        ASSERT_GE(inner, 0);
        const int afterFirst = firstXReaching(*view, plain, 1);
        const double column = (firstXReaching(*view, plain, 3) - afterFirst) / 2.0;
        ASSERT_GT(column, 2.0);
        // "\tx": the x ends at column 5, so the boundary after it is nearest from 4.5 columns on.
        EXPECT_NEAR(firstXReaching(*view, tabbed, 2) - afterFirst, 4 * column, 2.0);
        // "ab\tc": the tab runs from column 2 to the stop at 4; c ends at column 5.
        EXPECT_NEAR(firstXReaching(*view, inner, 4) - afterFirst, 4 * column, 2.0);

        const QRect first = view->rowRect(tabbed);
        const QRect last = view->rowRect(inner);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(1, first.top() + 2));
        QTest::mouseMove(view->viewport(), QPoint(view->viewport()->width() - 2, last.top() + 2));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                            QPoint(view->viewport()->width() - 2, last.top() + 2));
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(view, QKeySequence::Copy);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
                  added.substr(0, added.size() - 1));
    }
}

// With wrapping, a long row breaks at word boundaries within the view's width: every screen
// line but the last ends after a blank, no word is split, and the side-by-side panes keep their
// rows level.
TEST_F(DiffPaneWindow, WrappedRowsBreakBetweenWordsAndStayLevel) {
    std::string words;
    for (int word = 0; word < 60; ++word) {
        words += "word" + std::to_string(word * 37 % 1000) + (word % 7 == 3 ? "\t" : " ");
    }
    words += "end\n";
    repo.commit_file("long.txt", "short\n", "base");
    repo.write("long.txt", "short\n" + words);
    open();
    clickChange("long.txt", ChangeArea::unstaged);
    QTest::mouseClick(pane().findChild<QCheckBox*>(u"diff.wrapLines"_qs), Qt::LeftButton);
    ASSERT_TRUE(store().diffWrapsLines());
    DiffCodeView& view = *pane().unifiedView();
    const qsizetype row = findRow(view, DiffLineKind::addition, u"word0"_qs);
    ASSERT_GE(row, 0);
    const QString content = QString::fromStdString(words.substr(0, words.size() - 1));
    const QRect rect = view.rowRect(row);
    const qsizetype lines = view.ownScreenLines(row);
    ASSERT_GT(lines, 2);
    const int lineHeight = rect.height() / static_cast<int>(lines);
    qsizetype previousStart = 0;
    for (qsizetype line = 1; line < lines; ++line) {
        const int y = rect.top() + static_cast<int>(line) * lineHeight + 2;
        const qsizetype start =
            view.positionAt(QPoint(0, y)) -
            view.projection().rows()[static_cast<std::size_t>(row)].range().location;
        SCOPED_TRACE(line);
        ASSERT_GT(start, previousStart);
        const QChar before = content.at(start - 1);
        EXPECT_TRUE(before == u' ' || before == u'\t')
            << content.mid(previousStart, start - previousStart).toStdString();
        previousStart = start;
    }

    store().setDiffDisplayMode(store::DiffDisplayMode::sideBySide);
    SideBySideDiffView& sides = *pane().sideBySideView();
    ASSERT_TRUE(test::waitFor([&] { return sides.isVisible(); }));
    DiffCodeView& oldPane = *sides.oldPane();
    DiffCodeView& newPane = *sides.newPane();
    ASSERT_EQ(oldPane.projection().rows().size(), newPane.projection().rows().size());
    bool wrapped = false;
    for (std::size_t index = 0; index < newPane.projection().rows().size(); ++index) {
        const auto at = static_cast<qsizetype>(index);
        EXPECT_EQ(oldPane.rowRect(at).top(), newPane.rowRect(at).top()) << index;
        EXPECT_EQ(oldPane.rowRect(at).height(), newPane.rowRect(at).height()) << index;
        wrapped = wrapped || newPane.rowRect(at).height() > 2 * oldPane.rowRect(0).height();
    }
    EXPECT_TRUE(wrapped);
}

// A large diff shows in the mode in use once that mode's rows are made; the other mode's rows
// are made after. Whichever mode comes first, each mode's rows are those made for it at once,
// and a mode whose rows are still being made shows no rows of another document.
TEST_F(DiffPaneWindow, ALargeDiffsOtherModeIsMadeAfterItShowsWithTheSameRows) {
    const auto contents = [](int seed) {
        std::string old;
        std::string changed;
        for (int line = 0; line < 12000; ++line) {
            const std::string text =
                "line " + std::to_string(line * seed) + (line % 11 == 0 ? "\r\n" : "\n");
            old += text;
            if (line % 10 == 2) {
                continue;  // deleted
            }
            if (line % 10 == 5) {
                changed += "new " + std::to_string(line) + "\nmore " + std::to_string(line) + "\n";
                continue;
            }
            changed += text;
        }
        return std::pair(old, changed);
    };
    const auto [firstOld, firstNew] = contents(1);
    const auto [secondOld, secondNew] = contents(3);
    repo.write("first.txt", firstOld);
    repo.write("second.txt", secondOld);
    repo.git({"add", "-A"});
    repo.git({"commit", "--quiet", "-m", "base"});
    repo.write("first.txt", firstNew);
    repo.write("second.txt", secondNew);
    open();
    const auto unifiedMatches = [&] {
        return pane().unifiedView()->projection() ==
               store::DiffCodeProjection::fromDocument(store().diffDocument());
    };
    const auto sidesMatch = [&] {
        const auto rows = store::makeSideBySideRows(store().diffDocument());
        return pane().sideBySideView()->oldPane()->projection() ==
                   store::sideProjection(rows, true) &&
               pane().sideBySideView()->newPane()->projection() ==
                   store::sideProjection(rows, false);
    };
    const auto records = [&] {
        std::size_t count = 0;
        for (const auto& hunk : store().diffDocument().hunks) {
            count += hunk.lines.size();
        }
        return count;
    };

    store().setDiffDisplayMode(store::DiffDisplayMode::unified);
    clickChange("first.txt", ChangeArea::unstaged);
    ASSERT_GE(records(), 10000u);
    EXPECT_TRUE(unifiedMatches());
    store().setDiffDisplayMode(store::DiffDisplayMode::sideBySide);
    if (pane().sideBySideView()->isVisible()) {
        EXPECT_TRUE(sidesMatch());
    }
    ASSERT_TRUE(shown());
    ASSERT_TRUE(pane().sideBySideView()->isVisible());
    EXPECT_TRUE(sidesMatch());
    EXPECT_FALSE(pane().sideBySideView()->oldPane()->projection().isEmpty());

    clickChange("second.txt", ChangeArea::unstaged);
    ASSERT_GE(records(), 10000u);
    EXPECT_TRUE(sidesMatch());
    store().setDiffDisplayMode(store::DiffDisplayMode::unified);
    if (pane().unifiedView()->isVisible()) {
        EXPECT_TRUE(unifiedMatches());
    }
    ASSERT_TRUE(shown());
    ASSERT_TRUE(pane().unifiedView()->isVisible());
    EXPECT_TRUE(unifiedMatches());
    EXPECT_FALSE(pane().unifiedView()->projection().isEmpty());
}

// A diff too large to lay out within a frame is laid out on a worker. Until its layout arrives
// the view says so and shows each row on one screen line; the layout that arrives breaks every
// row as the row alone would break, keeps side-by-side rows level, and the place scrolled to is
// kept when the diff is built again, though the interim layout is shorter.
TEST_F(DiffPaneWindow, LargeDiffsAreLaidOutOnAWorkerAsSmallOnesAre) {
    const auto fileText = [] {
        std::string text;
        for (int line = 0; line < 30000; ++line) {
            if (line % 499 == 5) {
                for (int word = 0; word < 80; ++word) {
                    text += "word" + std::to_string((line + word * 13) % 1000) +
                            (word % 9 == 4 ? "\t" : " ");
                }
                text += "\n";
            } else {
                text += "line " + std::to_string(line) + "\n";
            }
        }
        return text;
    };
    repo.commit_file("big.txt", "", "base");
    repo.write("big.txt", fileText());
    open();
    clickChange("big.txt", ChangeArea::unstaged);
    // The choice is kept from one window to the next.
    if (!store().diffWrapsLines()) {
        QTest::mouseClick(pane().findChild<QCheckBox*>(u"diff.wrapLines"_qs), Qt::LeftButton);
    }
    ASSERT_TRUE(store().diffWrapsLines());
    ASSERT_TRUE(shown());
    DiffCodeView& view = *pane().unifiedView();
    ASSERT_TRUE(view.isLaidOut());
    const auto rowCount = static_cast<qsizetype>(view.projection().rows().size());
    ASSERT_GT(rowCount, 30000);
    // The pane may be narrow enough, as an earlier window left it, for even the first row to wrap.
    const int lineHeight = view.rowRect(0).height() / static_cast<int>(view.ownScreenLines(0));
    const auto checkRows = [&](const DiffCodeView& pane, const DiffCodeView* partner) {
        const auto rows = static_cast<qsizetype>(pane.projection().rows().size());
        qsizetype wrapped = 0;
        for (qsizetype row = 0; row < rows; ++row) {
            qsizetype lines = pane.ownScreenLines(row);
            if (partner != nullptr) {
                lines = std::max(lines, partner->ownScreenLines(row));
            }
            wrapped += lines > 1 ? 1 : 0;
            const QRect rect = pane.rowRect(row);
            ASSERT_EQ(rect.height(), lines * lineHeight) << row;
            if (row + 1 < rows) {
                ASSERT_EQ(pane.rowRect(row + 1).top(), rect.top() + rect.height()) << row;
            }
            if (partner != nullptr) {
                ASSERT_EQ(partner->rowRect(row).top(), rect.top()) << row;
                ASSERT_EQ(partner->rowRect(row).height(), rect.height()) << row;
            }
        }
        EXPECT_GE(wrapped, 60);
    };
    checkRows(view, nullptr);

    // The same rows handed to a new view: not laid out at first, one screen line per row, then
    // every row as tall as it wraps.
    DiffCodeView fresh(true);
    fresh.resize(view.size());
    fresh.setWrapsLines(true);
    fresh.show();
    fresh.setProjection(view.projectionHandle(), true, true);
    EXPECT_FALSE(fresh.isLaidOut());
    EXPECT_EQ(fresh.rowRect(rowCount - 1).top() - fresh.rowRect(0).top(),
              (rowCount - 1) * lineHeight);
    ASSERT_TRUE(test::waitFor([&] { return fresh.isLaidOut(); }));
    qsizetype linesAbove = 0;
    for (qsizetype row = 0; row + 1 < rowCount; ++row) {
        linesAbove += fresh.ownScreenLines(row);
    }
    EXPECT_GT(linesAbove, rowCount);
    EXPECT_EQ(fresh.rowRect(rowCount - 1).top() - fresh.rowRect(0).top(), linesAbove * lineHeight);
    fresh.hide();

    // Released while hidden and built again when shown, the diff is back at its bottom, though
    // until its layout arrives each row takes one screen line and the bottom lies further up.
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum());
    const int bottom = bar->value();
    ASSERT_GT(bottom, rowCount);
    pane().hide();
    pane().suspendLargeRendering();
    ASSERT_TRUE(pane().isRenderingSuspended());
    pane().show();
    ASSERT_TRUE(test::waitFor([&] { return pane().isShowingCurrentDocument(); }));
    EXPECT_EQ(bar->value(), bottom);
    checkRows(view, nullptr);

    store().setDiffDisplayMode(store::DiffDisplayMode::sideBySide);
    SideBySideDiffView& sides = *pane().sideBySideView();
    ASSERT_TRUE(test::waitFor([&] {
        return sides.isVisible() && sides.oldPane()->isLaidOut() && sides.newPane()->isLaidOut();
    }));
    checkRows(*sides.newPane(), sides.oldPane());
}

// The header names the change: its status symbol (orange for a conflict), its path shortened in
// the middle with the whole path on hover, and the two tool buttons.
TEST_F(DiffPaneWindow, TheHeaderNamesTheChangeAndOffersTheTools) {
    const std::string deep =
        "a/very/deeply/nested/folder/structure/that/goes/on/and/on/for/a/while/file.txt";
    repo.commit_file(deep, "one\n", "deep");
    repo.write(deep, "two\n");
    open();
    window->resize(900, 700);
    clickChange(deep, ChangeArea::unstaged);
    ASSERT_TRUE(test::waitFor([&] { return settled() && pane().pathLabel()->isVisible(); }));
    MiddleElidedLabel& path = *pane().pathLabel();
    EXPECT_EQ(path.fullText().toStdString(), deep);
    EXPECT_EQ(path.toolTip(), plainToolTip(QString::fromStdString(deep)));
    ASSERT_TRUE(test::waitFor([&] { return path.text() != path.fullText(); }))
        << "a long path is shortened to fit";
    EXPECT_TRUE(path.text().startsWith(u"a/very"_qs));
    EXPECT_TRUE(path.text().endsWith(u"file.txt"_qs));
    EXPECT_TRUE(pane().statusSymbol()->isVisible());
    EXPECT_NE(pane().statusSymbolColour(), systemOrange());
    for (QToolButton* tool : {pane().editorButton(), pane().diffToolButton()}) {
        EXPECT_TRUE(tool->isVisible());
        EXPECT_TRUE(tool->isEnabled());
    }
    EXPECT_EQ(pane().diffToolButton()->toolTip(), text::LocalizedText::externalOpenDiff());

    // A conflicted change: its symbol is orange.
    repo.git({"checkout", "--quiet", "--", deep});
    repo.make_conflict("story.txt");
    store().requestRefresh(false, monitor::RepositoryRefreshScope::all(), false);
    store().selectWorkspaceSection(store::WorkspaceSection::fileStatus);
    std::optional<client::ChangeListItem> conflicted;
    ASSERT_TRUE(test::waitFor([&] {
        for (const auto* list : {&store().changeItems().unstaged, &store().changeItems().staged}) {
            for (const client::ChangeListItem& item : *list) {
                if (item.change->isConflicted) {
                    conflicted = item;
                }
            }
        }
        return conflicted.has_value() && settled();
    }));
    store().selectChangeItems({*conflicted}, *conflicted);
    ASSERT_TRUE(test::waitFor([&] { return pane().pathLabel()->fullText() == u"story.txt"_qs; }));
    EXPECT_EQ(pane().statusSymbolColour(), systemOrange());

    store().selectChangeItems({}, std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return !pane().editorButton()->isVisible(); }));
    EXPECT_FALSE(pane().diffToolButton()->isVisible());
    EXPECT_FALSE(pane().statusSymbol()->isVisible());
}

// The working diff's buttons show the same symbols as the history's diff for the same actions.
TEST_F(DiffPaneWindow, EachButtonShowsTheSymbolOfItsAction) {
    repo.commit_file("notes.txt", "one\n", "notes");
    repo.write("notes.txt", "two\n");
    open();
    clickChange("notes.txt", ChangeArea::unstaged);
    ASSERT_TRUE(test::waitFor([&] { return settled() && pane().pathLabel()->isVisible(); }));
    using text::LocalizedText;
    const std::vector<std::pair<QString, QString>> symbols{
        {LocalizedText::patchActions(), u"doc.badge.gearshape"_qs},
        {LocalizedText::diffCancelLoading(), u"xmark.circle"_qs},
        {LocalizedText::diffLayout(), u"text.alignleft"_qs},
        {LocalizedText::diffSideBySide(), u"rectangle.split.2x1"_qs},
        {LocalizedText::diffPreviousMatch(), u"chevron.up"_qs},
        {LocalizedText::diffNextMatch(), u"chevron.down"_qs},
        {LocalizedText::diffPreviousHunkHelp(), u"chevron.up"_qs},
        {LocalizedText::diffNextHunkHelp(), u"chevron.down"_qs},
    };
    const QList<QToolButton*> buttons = pane().findChildren<QToolButton*>();
    for (const auto& [help, symbol] : symbols) {
        const auto found = std::find_if(buttons.begin(), buttons.end(), [&](QToolButton* button) {
            return button->accessibleName() == help;
        });
        ASSERT_NE(found, buttons.end()) << help.toStdString();
        const QImage expected = platform::symbolIcon(symbol).pixmap(16, 16).toImage();
        ASSERT_FALSE(expected.isNull()) << symbol.toStdString();
        EXPECT_EQ((*found)->icon().pixmap(16, 16).toImage(), expected)
            << help.toStdString() << " shows " << symbol.toStdString();
    }
}

// A diff larger than the byte limit shows what fits and offers more; a binary file no text.
TEST_F(DiffPaneWindow, LoadMorePastTheLimitAndBinaryFiles) {
    std::string big;
    for (int i = 0; big.size() < 11 * 1024 * 1024; ++i) {
        big += "line " + std::to_string(i) + " of a large generated file, padded to be long\n";
    }
    repo.commit_file("big.txt", "start\n", "base");
    repo.commit_file("image.bin", std::string("\x89PNG\0\0\x01", 7), "binary");
    repo.write("big.txt", big);
    repo.write("image.bin", std::string("\x89PNG\0\0\x02\x03", 8));
    open();
    clickChange("image.bin", ChangeArea::unstaged);
    EXPECT_EQ(pane().content()->currentIndex(), 4);
    // Git gives no sizes for a binary change; both versions' are read and shown.
    ASSERT_TRUE(test::waitFor([&] { return pane().noTextTitle()->text() == u"Binary File"_qs; }));
    EXPECT_EQ(pane().noTextDetail()->text(), u"Old size: 7 bytes \u00b7 New size: 8 bytes"_qs);
    test::saveScreenshot(*window, "diff_binary_file");
    // Preview shows the two versions as previews; neither is read before the user asks.
    ASSERT_TRUE(pane().previewButton()->isVisible());
    QTest::mouseClick(pane().previewButton(), Qt::LeftButton);
    ASSERT_EQ(pane().content()->currentWidget(), pane().previewPair());
    ASSERT_TRUE(store().workingFilePreview().has_value());
    ASSERT_TRUE(test::waitFor([&] {
        return pane().previewPair()->side(true)->shownPage() ==
                   pane().previewPair()->side(true)->deferredPage() &&
               pane().previewPair()->side(false)->shownPage() ==
                   pane().previewPair()->side(false)->deferredPage();
    }));

    clickChange("big.txt", ChangeArea::unstaged);
    ASSERT_TRUE(store().diffDocument().isTruncated);
    // The file's one hunk reaches past the limit: what was read of it shows, read only, and
    // the way to more is offered.
    EXPECT_EQ(pane().content()->currentIndex(), 5);
    ASSERT_EQ(store().diffDocument().hunks.size(), 1u);
    EXPECT_TRUE(store().diffDocument().hunks.front().isPartial);
    EXPECT_FALSE(store().canStageDiffSelection());
    EXPECT_EQ(pane().hunkStatusLabel()->text(), text::LocalizedText::diffPartialHunk());
    ASSERT_TRUE(pane().truncationBar()->isVisible());
    ASSERT_TRUE(pane().loadMoreButton()->isVisible());
    test::saveScreenshot(*window, "diff_truncated");
    const std::size_t before = pane().unifiedView()->projection().rows().size();
    QTest::mouseClick(pane().loadMoreButton(), Qt::LeftButton);
    ASSERT_TRUE(shown());
    EXPECT_FALSE(store().diffDocument().isTruncated);
    EXPECT_FALSE(pane().truncationBar()->isVisible());
    EXPECT_EQ(pane().content()->currentIndex(), 5);
    EXPECT_GT(pane().unifiedView()->projection().rows().size(), before);
    // The last line of the file is the last code row shown.
    const auto& projection = pane().unifiedView()->projection();
    EXPECT_EQ(projection.copiedText(projection.rows().back().range(), store::DiffCopySide::new_)
                  .toStdString(),
              test::lines_with_ends(big).back());
}

// A new text file far past the byte limit: its first lines show at once, read only, and the
// bar says how large the whole diff is.
TEST_F(DiffPaneWindow, AFileWhoseFirstHunkPassesTheLimitShowsItsFirstLinesAtOnce) {
    repo.commit_file("a.txt", "a\n", "base");
    {
        std::ofstream big(repo.path() / "huge.log", std::ios::binary);
        std::string line;
        for (int i = 0; i < 1'150'000; ++i) {
            line = "entry " + std::to_string(i) + " of a generated log, padded to make it long\n";
            big << line;
        }
    }
    ASSERT_GT(std::filesystem::file_size(repo.path() / "huge.log"), 62'000'000u);
    open();
    clickChange("huge.log", ChangeArea::unstaged);
    const bindings::DiffDocument& document = store().diffDocument();
    ASSERT_TRUE(document.isTruncated);
    ASSERT_EQ(document.hunks.size(), 1u);
    EXPECT_TRUE(document.hunks.front().isPartial);
    EXPECT_GT(document.wholeBytes, 62'000'000u);
    EXPECT_EQ(pane().content()->currentIndex(), 5);
    const DiffCodeView& unified = *pane().unifiedView();
    EXPECT_GE(findRow(unified, DiffLineKind::addition, u"entry 0 of a generated log"_qs), 0);
    // Read only: neither the hunk nor its lines can be staged, and the bar says why.
    EXPECT_FALSE(store().canStageDiffSelection());
    EXPECT_FALSE(pane().hunkActionButton()->isEnabled());
    EXPECT_EQ(pane().hunkStatusLabel()->text(), text::LocalizedText::diffPartialHunk());
    ASSERT_TRUE(pane().truncationBar()->isVisible());
    const QString shownOf = text::LocalizedText::diffTruncatedOf(
        text::byteCountText(document.loadedBytes), text::byteCountText(document.wholeBytes));
    EXPECT_EQ(pane().truncationLabel()->text(), shownOf);
    test::saveScreenshot(*window, "diff_partial_first_hunk");
}

// A conflicted text file says so and leads to the Conflicts page, never to a preview that
// would say an image is missing.
TEST_F(DiffPaneWindow, AConflictedFileLeadsToTheConflictsPage) {
    repo.commit_file("story.txt", "one\n", "base");
    repo.make_conflict("story.txt");
    open();
    clickChange("story.txt", ChangeArea::unstaged);
    ASSERT_TRUE(store().selectedItem()->change->isConflicted);
    ASSERT_TRUE(
        test::waitFor([&] { return pane().content()->currentWidget() == pane().conflictState(); }));
    EXPECT_FALSE(pane().previewButton()->isVisible());
    test::saveScreenshot(*window, "diff_conflicted_file");
    QTest::mouseClick(pane().viewConflictsButton(), Qt::LeftButton);
    EXPECT_EQ(store().workspaceSection(), store::WorkspaceSection::conflicts);
}

// The checks below hold in each interface language and at each width of the window: each runs
// in a process of its own per language (the language is chosen once per process).
class DiffPaneWindowChild : public DiffPaneWindow {
  protected:
    // Resizes the window to `width` and lets its layouts follow.
    bool resizeTo(int width) {
        window->resize(width, 900);
        const bool resized = test::waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return window->width() == width;
        });
        test::settleLayouts(*window);
        return resized;
    }
};

// The row of the selected lines' actions appears below the diff: the line under the pointer
// stays under it, so a second click on the same point lands on the same line.
TEST_F(DiffPaneWindow, ASecondClickOnALineNumberLandsOnTheSameLine) {
    test::runInEachLanguage("DiffPaneWindowChild.ASecondClickOnALineNumberLandsOnTheSameLine");
}

TEST_F(DiffPaneWindowChild, ASecondClickOnALineNumberLandsOnTheSameLine) {
    if (test::childLanguage().isEmpty()) {
        GTEST_SKIP() << "runs in a process of its own, started by DiffPaneWindow";
    }
    repo.commit_file("f.txt", test::numbered(), "base");
    repo.write("f.txt", test::numbered({{12, "twelve"}, {14, "fourteen"}}));
    open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    clickChange("f.txt", ChangeArea::unstaged);
    DiffCodeView& unified = *pane().unifiedView();
    const qsizetype row = findRow(unified, DiffLineKind::addition, u"fourteen"_qs);
    ASSERT_GE(row, 0);
    for (const int width : test::windowWidths) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(resizeTo(width));
        unified.scrollToRow(row);
        const QPoint point(10, unified.rowRect(row).center().y());
        const QPoint onScreen = unified.gutter()->mapToGlobal(point);
        ASSERT_FALSE(pane().selectionBar()->isVisible());
        QTest::mouseClick(unified.gutter(), Qt::LeftButton, {}, point);
        ASSERT_EQ(chosenLines(store()).size(), 1u);
        ASSERT_TRUE(test::waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return pane().selectionBar()->isVisible();
        }));
        test::settleLayouts(*window);
        // The same point of the screen is over the same line.
        const QPoint again = unified.gutter()->mapFromGlobal(onScreen);
        EXPECT_EQ(again, point);
        EXPECT_EQ(unified.lineRowAt(QPoint(0, again.y())), row);
        // The row of the line actions shows whole, inside the pane.
        QWidget& bar = *pane().selectionBar();
        const std::vector<std::string> faults = test::layoutFaults(bar);
        EXPECT_TRUE(faults.empty()) << test::faultLines(faults);
        EXPECT_TRUE(QRect(QPoint(0, 0), pane().size())
                        .contains(QRect(bar.mapTo(&pane(), QPoint(0, 0)), bar.size())));
        test::saveScreenshot(*window, test::screenshotName("diff_selected_line", width));
        // The second click on the one selected line unselects it: it met that line.
        QTest::mouseClick(unified.gutter(), Qt::LeftButton, {}, again);
        ASSERT_TRUE(test::waitFor(
            [&] { return chosenLines(store()).empty() && !pane().selectionBar()->isVisible(); }));
    }
}

// Line numbers of six digits stand apart: the gutter is as wide as its largest number.
TEST_F(DiffPaneWindow, TheGutterIsAsWideAsItsLargestNumber) {
    test::runInEachLanguage("DiffPaneWindowChild.TheGutterIsAsWideAsItsLargestNumber");
}

TEST_F(DiffPaneWindowChild, TheGutterIsAsWideAsItsLargestNumber) {
    if (test::childLanguage().isEmpty()) {
        GTEST_SKIP() << "runs in a process of its own, started by DiffPaneWindow";
    }
    std::string lines;
    for (int line = 1; line <= 123'460; ++line) {
        lines += std::to_string(line) + "\n";
    }
    repo.commit_file("numbers.txt", lines, "base");
    repo.write("numbers.txt", replaced(lines, "\n123456\n", "\nchanged\n"));
    repo.commit_file("small.txt", "a\n", "small");
    repo.write("small.txt", "b\n");
    open();
    clickChange("small.txt", ChangeArea::unstaged);
    DiffCodeView& unified = *pane().unifiedView();
    EXPECT_EQ(unified.numberColumnWidth(), DiffCodeView::narrowestNumberWidth);
    EXPECT_EQ(unified.gutter()->width(), DiffCodeView::bothSidesGutterWidth);
    clickChange("numbers.txt", ChangeArea::unstaged);
    const int digits = QFontMetrics(unified.codeFont()).horizontalAdvance(u"123459"_qs);
    for (const int width : test::windowWidths) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(resizeTo(width));
        for (DiffCodeView* view :
             {&unified, pane().sideBySideView()->oldPane(), pane().sideBySideView()->newPane()}) {
            EXPECT_GT(view->numberColumnWidth(), digits);
        }
        // The old and the new number columns and the marker, side by side without touching.
        EXPECT_GE(unified.gutter()->width(), 2 * digits + 16);
        EXPECT_EQ(unified.viewport()->geometry().left(), unified.gutter()->geometry().right() + 1);
        test::saveScreenshot(*window, test::screenshotName("diff_six_digit_gutter", width));
    }
}

// A patch from a file, then the same patch from the clipboard in reverse, checked and applied
// through the sheet; the file holds what git's own apply would write.
TEST_F(DiffPaneWindow, PatchesFromAFileAndTheClipboardAreCheckedAndApplied) {
    repo.commit_file("a.txt", test::numbered(), "base");
    repo.write("a.txt", test::numbered({{5, "five"}}));
    const std::string patch = repo.git({"diff"});
    repo.git({"checkout", "--", "a.txt"});
    test::TempDir folder("corvane-patch");
    const std::filesystem::path file = folder.path() / "change.patch";
    std::ofstream(file, std::ios::binary) << patch;
    open();
    // The open panel stands for the user's choice of this file.
    store().readPatchFile(QString::fromStdString(file.string()));
    ApplyPatchSheet* sheet = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        sheet = window->findChild<ApplyPatchSheet*>();
        return sheet != nullptr && sheet->isVisible() && sheet->applyButton()->isEnabled();
    }));
    EXPECT_EQ(sheet->checkStatus()->text(), text::LocalizedText::patchCanApply());
    test::saveScreenshot(*window, "diff_apply_patch_sheet");
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !store().patchApplyRequest() && settled(); }));
    EXPECT_EQ(repo.read("a.txt"), test::numbered({{5, "five"}}));

    QGuiApplication::clipboard()->setText(QString::fromStdString(patch));
    store().applyPatchFromClipboard();
    ASSERT_TRUE(test::waitFor([&] {
        sheet = window->findChild<ApplyPatchSheet*>();
        return sheet != nullptr && sheet->isVisible() && !store().isCheckingPatch() &&
               store().patchCheckReport().has_value();
    }));
    // Already applied: git's check refuses it forward, and allows it reversed.
    EXPECT_FALSE(sheet->applyButton()->isEnabled());
    QCheckBox* reverse = sheet->findChildren<QCheckBox*>().front();
    QTest::mouseClick(reverse, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return sheet->applyButton()->isEnabled(); }));
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !store().patchApplyRequest() && settled(); }));
    EXPECT_EQ(repo.read("a.txt"), test::numbered());
}

}  // namespace
}  // namespace corvane::views

namespace corvane::views {
namespace {

// The header's diff tool and editor buttons ask first; Launch starts the stand-in tool, which
// records exactly the confirmed absolute path of the change shown.
TEST_F(DiffPaneWindow, TheToolButtonsAskFirstAndTheToolGetsTheConfirmedPath) {
    repo.commit_file("docs/a b.txt", "one\n", "base");
    repo.write("docs/a b.txt", "two\n");
    test::TempDir dir("corvane-tool");
    const std::filesystem::path script = dir.path() / "record.sh";
    const std::string argv = (dir.path() / "argv").string();
    test::write_file(script, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + argv + ".part'\nmv '" +
                                 argv + ".part' '" + argv + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    open();
    settings::BackgroundSyncedSettings& settings = store().preferencesDefaults();
    struct Restore {
        settings::BackgroundSyncedSettings& settings;
        ~Restore() {
            for (const char* key :
                 {store::externalDiffExecutableKey, store::externalDiffArgumentsKey,
                  store::externalEditorPresetKey, store::externalEditorExecutableKey,
                  store::externalEditorArgumentsKey}) {
                settings.remove(QLatin1String(key));
            }
        }
    } restore{settings};
    const QString tool = QString::fromStdString(script.string());
    settings.setValue(store::externalDiffExecutableKey, tool);
    settings.setValue(store::externalDiffArgumentsKey, QStringLiteral("--\n{file}"));
    settings.setValue(store::externalEditorPresetKey, QStringLiteral("custom"));
    settings.setValue(store::externalEditorExecutableKey, tool);
    settings.setValue(store::externalEditorArgumentsKey, QStringLiteral("{line}\n{file}"));
    clickChange("docs/a b.txt", ChangeArea::unstaged);
    const std::string root = store().repositoryInfo()->rootPath;
    TabSheetHost& host = *window->content().sheets();

    struct Case {
        QToolButton* button;
        QString title;
        std::vector<std::string> words;
    };
    for (const Case& each : {Case{pane().diffToolButton(),
                                  text::LocalizedText::externalDiffTool(),
                                  {script.string(), "--", root + "/docs/a b.txt"}},
                             Case{pane().editorButton(),
                                  text::LocalizedText::externalEditor(),
                                  {script.string(), "1", root + "/docs/a b.txt"}}}) {
        SCOPED_TRACE(each.title.toStdString());
        std::filesystem::remove(argv);
        ASSERT_TRUE(each.button->isEnabled());
        QTest::mouseClick(each.button, Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] {
            return qobject_cast<ExternalToolLaunchView*>(host.sheet()) && host.showsSheet();
        }));
        auto* sheet = qobject_cast<ExternalToolLaunchView*>(host.sheet());
        EXPECT_EQ(sheet->titleLabel()->text(), each.title);
        EXPECT_FALSE(std::filesystem::exists(argv)) << "nothing starts before Launch";
        QTest::mouseClick(sheet->launchButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return settled() && std::filesystem::exists(argv); }));
        const std::string bytes = test::read_file(argv);
        std::vector<std::string> words;
        std::string word;
        for (const char byte : bytes) {
            if (byte == '\0') {
                words.push_back(word);
                word.clear();
            } else {
                word.push_back(byte);
            }
        }
        EXPECT_EQ(words, each.words);
    }
}

// Save Hunk as Patch asks where to save, also in a tab that has never made its History page:
// one left for another tab just after its pages were built.
TEST_F(DiffPaneWindow, SaveHunkAsPatchAsksWhereInATabWithoutItsHistoryPage) {
    repo.commit_file("f.txt", test::numbered(), "base");
    repo.write("f.txt", test::numbered({{2, "two"}}));
    TempRepo other;
    other.commit_file("g.txt", "g\n", "other");
    window = std::make_unique<windows::RepositoryWindow>(
        client::GitClient::Options{}, QString::fromStdString(repo.path().string()));
    window->resize(1400, 900);
    window->show();
    windows::RepositoryTabWorkspace& tabs = window->workspace();
    ASSERT_TRUE(test::waitFor([&] {
        return window->content().isBuilt() && store().snapshot() != nullptr && !store().isOpening();
    }));
    shell::MainWindowContent* first = &window->content();
    // Left in the turn its pages were done: the History page it makes a moment later is not
    // made while the tab is hidden.
    tabs.openRepository(
        store::RepositoryPath::resolve(QString::fromStdString(other.path().string())));
    ASSERT_TRUE(test::waitFor([&] {
        return tabs.tabs().size() == 2 && &window->content() != first &&
               !window->content().findChildren<HistoryView*>().isEmpty();
    }));
    tabs.selectTab(tabs.tabs().front()->id());
    ASSERT_TRUE(test::waitFor([&] { return &window->content() == first && settled(); }));
    ASSERT_TRUE(first->findChildren<HistoryView*>().isEmpty()) << "the tab never made its History";

    clickChange("f.txt", ChangeArea::unstaged);
    ASSERT_TRUE(store().selectedHunk().has_value());
    // The save panel is answered with Cancel, once it shows.
    std::optional<QString> asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (panel != nullptr && panel->isVisible()) {
            answer.stop();
            asked = panel->selectedFiles().value(0);
            panel->reject();
        }
    });
    answer.start(20);
    QMenu* menu = pane().hunkActionsButton()->menu();
    emit menu->aboutToShow();
    QAction* save = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() ==
            text::LocalizedText::forAction(text::LocalizedText::patchSaveHunk())) {
            save = action;
        }
    }
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    answer.stop();
    ASSERT_TRUE(asked.has_value()) << "a save panel asked where";
    EXPECT_EQ(QFileInfo(*asked).fileName(), QStringLiteral("f.txt.patch"));
    EXPECT_FALSE(store().isExportingPatch()) << "a cancelled panel saves nothing";
}

}  // namespace
}  // namespace corvane::views
