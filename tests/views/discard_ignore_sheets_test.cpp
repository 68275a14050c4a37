/*
 * Drives the sheets for discarding files and for writing ignore rules through a real repository
 * window over a temporary Git repository, then compares the files on disk, and in places the
 * index, with what should be there. Each test shapes the working tree first, opens the window and
 * waits for its store to settle before it touches a sheet. Sheets prepare their plans
 * asynchronously, so a change of selection or rule is followed by a wait before the confirm button
 * is used. Some steps go through widgets and others straight through the store, and both act on
 * the same confirmation state that the waits poll.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "shell/repository_menus.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/kit/native_list_table_view.h"
#include "views/status/file_discard_view.h"
#include "views/status/ignore_preview_view.h"
#include "views/status_views_testing.h"

namespace corvane::views {
namespace {

using client::ChangeArea;
using test::TempRepo;
using namespace views::testing;

// A missing file gives nullopt rather than an empty string, so the random test can tell a deleted
// file from one that exists with no content.
std::optional<std::string> fileContent(const TempRepo& repo, const std::string& path) {
    if (!std::filesystem::exists(repo.path() / path)) {
        return std::nullopt;
    }
    return repo.read(path);
}

// Selects the file with this display path in the sheet's list by its check box.
void checkFile(store::RepositoryStore& store, const std::string& path, bool checked) {
    // The selection is keyed by the bytes of the path, so the string is copied into a byte vector.
    // It is set in the store directly, without a click on the row.
    store.setFileDiscardPathSelected(std::vector<std::uint8_t>(path.begin(), path.end()), checked);
}

// Clicks a check box on its box, where a click toggles it.
void clickCheckBox(QCheckBox* box) {
    // Without a position QTest clicks the centre of the widget, which in a wide check box can lie
    // beyond its box and label. Eight pixels from the left edge at half height lands on the box
    // itself.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// True once a plan is prepared for the current selection. An empty selection can be ready too, so
// this does not imply that the confirm button is enabled. The first check guards the two
// dereferences after it.
bool discardReady(const store::RepositoryStore& store) {
    return store.fileDiscardConfirmation() &&
           store.fileDiscardConfirmation()->phase == store::DiscardPreviewPhase::ready &&
           store.fileDiscardConfirmation()->prepared.has_value();
}

// A changed submodule is listed with the reason it is not discarded here, and without a box to
// choose it: Select All leaves it out, and discarding the files leaves it as it is.
TEST(FileDiscardView, ASubmoduleIsListedWithoutACheckBoxAndSelectAllLeavesItOut) {
    TempRepo library;
    // The library needs a commit, because adding it as a submodule checks one out.
    library.commit_file("lib.txt", "one\n", "library");
    TempRepo repo;
    repo.commit_file("top.txt", "top\n", "base");
    // Git by default refuses to clone a submodule from a local path over the file protocol, so the
    // setting is passed for this one command.
    repo.git({"-c", "protocol.file.allow=always", "submodule", "--quiet", "add",
              library.path().string(), "lib"});
    // Committing the added submodule leaves the tree unchanged, so the two edits below are the
    // whole change list and the row count of 2 holds.
    repo.commit_all("add submodule");
    // The edit is inside the submodule and is not committed there, so the outer repository sees a
    // modified submodule while the commit it records stays the same.
    test::write_file(repo / "lib" / "lib.txt", "two\n");
    repo.write("top.txt", "changed\n");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 900);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    QAction* discardFiles = window.menus().action(shell::RepositoryMenus::Command::discardFiles);
    ASSERT_TRUE(test::waitFor([&] { return discardFiles->isEnabled(); }));
    discardFiles->trigger();
    auto* sheet = shownSheet<FileDiscardView>(window);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return discardReady(store); }));
    const QAbstractItemModel& rows = *sheet->fileList()->table()->model();
    ASSERT_EQ(rows.rowCount(), 2);
    // Searches all columns, so the test does not depend on which one shows the path. The result is
    // -1 when the path is absent, which the ASSERT_GE checks below catch before it is used as a
    // row.
    const auto rowOf = [&](const QString& path) {
        for (int row = 0; row < rows.rowCount(); ++row) {
            for (int column = 0; column < rows.columnCount(); ++column) {
                if (rows.index(row, column).data().toString() == path) {
                    return row;
                }
            }
        }
        return -1;
    };
    // Qt item views draw a check box where the check state role holds a valid value. An unchecked
    // box still returns a valid value, so validity separates "no box" from "box not ticked".
    const auto hasCheckBox = [&](int row) {
        for (int column = 0; column < rows.columnCount(); ++column) {
            if (rows.index(row, column).data(Qt::CheckStateRole).isValid()) {
                return true;
            }
        }
        return false;
    };
    const auto subtitles = [&](int row) {
        QStringList texts;
        for (int column = 0; column < rows.columnCount(); ++column) {
            texts << rows.index(row, column).data(Qt::AccessibleDescriptionRole).toString();
        }
        return texts;
    };
    const int submodule = rowOf(QStringLiteral("lib"));
    const int file = rowOf(QStringLiteral("top.txt"));
    ASSERT_GE(submodule, 0);
    ASSERT_GE(file, 0);
    EXPECT_FALSE(hasCheckBox(submodule));
    EXPECT_TRUE(hasCheckBox(file));
    EXPECT_TRUE(subtitles(submodule).contains(text::LocalizedText::fileDiscardSubmoduleRow()));
    test::saveScreenshot(window, "discard_files_submodule_row");

    // Space on the submodule's row chooses nothing; Select All chooses the file alone.
    sheet->fileList()->table()->setFocus();
    // The key press acts on the current row, so the submodule's row has to be made current before
    // Space is sent.
    sheet->fileList()->table()->setCurrentIndex(rows.index(submodule, 0));
    QTest::keyClick(sheet->fileList()->table(), Qt::Key_Space);
    EXPECT_TRUE(store.fileDiscardConfirmation()->selectedPaths.empty());
    clickCheckBox(sheet->selectAllBox());
    ASSERT_TRUE(test::waitFor([&] { return discardReady(store); }));
    // Comparing the whole set, whose one entry spells top.txt in bytes, would also expose a
    // submodule path that Select All had added.
    EXPECT_EQ(store.fileDiscardConfirmation()->selectedPaths,
              (std::set<std::vector<std::uint8_t>>{{'t', 'o', 'p', '.', 't', 'x', 't'}}));
    // The streamed message is evaluated only when the expectation fails, that is when an error
    // exists, so the dereference cannot hit an empty optional.
    EXPECT_FALSE(store.fileDiscardConfirmation()->error.has_value())
        << store.fileDiscardConfirmation()->error->toStdString();
    // The box counts as fully checked with the submodule unselected, since that row cannot be
    // chosen.
    EXPECT_TRUE(sheet->selectAllBox()->isChecked());
    ASSERT_TRUE(sheet->confirmButton()->isEnabled());
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && !store.fileDiscardConfirmation(); }));
    EXPECT_FALSE(store.presentedError().has_value());
    EXPECT_EQ(repo.read("top.txt"), "top\n");
    EXPECT_EQ(test::read_file(repo / "lib" / "lib.txt"), "two\n");
}

// Four changed files play separate parts: tracked.txt is restored, scratch.log is untracked and
// deleted, keep.txt is left unselected to show that its edit survives, and later.txt is saved for
// the second half, where it changes between preparation and confirmation.
TEST(FileDiscardView, RestoresTrackedFilesDeletesUntrackedOnesAndRefusesAFileEditedSince) {
    TempRepo repo;
    repo.write("keep.txt", "keep\n");
    repo.write("tracked.txt", "one\n");
    repo.write("later.txt", "one\n");
    repo.commit_all("base");
    repo.write("keep.txt", "keep2\n");
    repo.write("tracked.txt", "two\n");
    repo.write("later.txt", "two\n");
    repo.write("scratch.log", "scratch\n");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 900);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    // The sheet opens from the window's Repository menu.
    QAction* discardFiles = window.menus().action(shell::RepositoryMenus::Command::discardFiles);
    ASSERT_TRUE(window.menus().repositoryMenu()->actions().contains(discardFiles));
    ASSERT_TRUE(test::waitFor([&] { return discardFiles->isEnabled(); }));
    discardFiles->trigger();
    auto* sheet = shownSheet<FileDiscardView>(window);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return discardReady(store); }));
    // The plan is ready here with nothing selected, and that alone must not enable the button.
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    checkFile(store, "tracked.txt", true);
    checkFile(store, "scratch.log", true);
    // Selecting files prepares the plan again, so the counts and button states below are read
    // after a second wait.
    ASSERT_TRUE(test::waitFor([&] { return discardReady(store); }));
    EXPECT_EQ(sheet->selectionCount()->text(), QStringLiteral("2 files selected · 1 untracked"));
    // Deleting an untracked file needs its own consent; any change of the selection clears it,
    // selecting all visible files too.
    ASSERT_TRUE(sheet->deleteUntrackedBox()->isVisible());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    clickCheckBox(sheet->deleteUntrackedBox());
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    // Upper case input still matches tracked.txt, so the filter ignores case. The other three
    // changed names do not contain the text, which leaves one row.
    QTest::keyClicks(sheet->filterField(), QStringLiteral("TRACKED"));
    EXPECT_EQ(store.fileDiscardConfirmation()->filteredChanges().size(), 1u);
    // The hidden selected file is still named, and still counted on the button.
    EXPECT_EQ(sheet->hiddenSelection()->text(), QStringLiteral("scratch.log"));
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Discard 2 Selected Files"));
    // Two clicks toggle the visible rows and back. The selection passes through a change either
    // way, which is what has to clear the consent given above.
    clickCheckBox(sheet->selectAllBox());
    clickCheckBox(sheet->selectAllBox());
    EXPECT_FALSE(store.fileDiscardConfirmation()->confirmsUntrackedDeletion);
    // Fixes tracked.txt as selected whatever the two toggles left behind. The hidden scratch.log
    // is not selected again here, and its deletion below shows that it stayed chosen while
    // filtered out.
    checkFile(store, "tracked.txt", true);
    sheet->filterField()->clear();
    // QLineEdit::clear emits textChanged but not textEdited. Typing a space and removing it emits
    // both, as a user's edit would, and leaves the field empty.
    QTest::keyClicks(sheet->filterField(), QStringLiteral(" "));
    QTest::keyClick(sheet->filterField(), Qt::Key_Backspace);
    ASSERT_TRUE(test::waitFor([&] { return discardReady(store); }));
    // The consent was cleared along with the selection change, so it has to be given again before
    // the button is enabled.
    clickCheckBox(sheet->deleteUntrackedBox());
    ASSERT_TRUE(sheet->confirmButton()->isEnabled());
    test::saveScreenshot(window, "discard_files_sheet");
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    // A successful discard removes the confirmation, so its absence together with a settled store
    // marks the end of the write and the refresh.
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && !store.fileDiscardConfirmation(); }));
    EXPECT_EQ(repo.read("tracked.txt"), "one\n");
    EXPECT_FALSE(std::filesystem::exists(repo.path() / "scratch.log"));
    EXPECT_EQ(repo.read("keep.txt"), "keep2\n");

    // A file edited after the plan was prepared is refused at confirm, and its edit stays.
    store.presentFileDiscard();
    sheet = shownSheet<FileDiscardView>(window);
    ASSERT_NE(sheet, nullptr);
    checkFile(store, "later.txt", true);
    ASSERT_TRUE(test::waitFor([&] { return discardReady(store); }));
    // No event is served between the edit and the click, so no refresh can mark the plan stale
    // first: the plan itself must notice.
    repo.write("later.txt", "edited after the question\n");
    ASSERT_TRUE(sheet->confirmButton()->isEnabled());
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    // A refusal keeps the confirmation open, so the wait used for success would time out here.
    // This one waits for the mutation to end and for the phase to leave applying.
    ASSERT_TRUE(test::waitFor([&] {
        return !store.isMutating() && store.fileDiscardConfirmation() &&
               store.fileDiscardConfirmation()->phase != store::DiscardPreviewPhase::applying;
    }));
    EXPECT_EQ(repo.read("later.txt"), "edited after the question\n");
    EXPECT_TRUE(store.fileDiscardConfirmation()->error.has_value());
    // The sheet left applying: Cancel works again.
    ASSERT_TRUE(sheet->cancelButton()->isEnabled());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(store.fileDiscardConfirmation().has_value());
}

// The repository changes while the discard is written: the result is not applied, but the
// sheet leaves applying so that Close and Retry work again.
TEST(FileDiscardView, AWriteWhoseResultIsDroppedLeavesApplying) {
    TempRepo repo;
    repo.commit_file("a.txt", "one\n", "base");
    repo.write("a.txt", "two\n");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 900);
    window.show();
    store::RepositoryStore& store = window.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    store.presentFileDiscard();
    checkFile(store, "a.txt", true);
    ASSERT_TRUE(test::waitFor([&] { return discardReady(store); }));
    auto* sheet = shownSheet<FileDiscardView>(window);
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    // The click is handled synchronously, so the phase is already applying before any event is
    // served. The write's result can arrive only once the wait below runs the event loop.
    ASSERT_EQ(store.fileDiscardConfirmation()->phase, store::DiscardPreviewPhase::applying);
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    // Another change of the repository begins before the write's result is served.
    const std::int64_t other = store.beginMutation(QStringLiteral("other"));
    ASSERT_TRUE(test::waitFor([&] {
        return store.fileDiscardConfirmation() &&
               store.fileDiscardConfirmation()->phase != store::DiscardPreviewPhase::applying;
    }));
    // This phase says that the files were written but the view was not brought up to date, which
    // is different from a discard that failed.
    EXPECT_EQ(store.fileDiscardConfirmation()->phase,
              store::DiscardPreviewPhase::writtenRefreshFailed);
    // The other mutation is ended before Retry is clicked, so that it no longer stands in the way
    // of the store.
    store.finishMutation(other);
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    EXPECT_EQ(sheet->cancelButton()->text(), QStringLiteral("Close"));
    ASSERT_TRUE(sheet->retryButton()->isVisible());
    ASSERT_TRUE(sheet->retryButton()->isEnabled());
    QTest::mouseClick(sheet->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !store.fileDiscardConfirmation(); }));
    EXPECT_EQ(repo.read("a.txt"), "one\n");
}

// Random working trees and random choices: the sheet offers what a model says may be discarded
// (untracked files, and tracked files with unstaged changes or, with staged changes included, any
// change), and the files and the index after the discard match the model, which restores chosen
// tracked files to HEAD (with staged changes) or the index, deletes chosen untracked files and
// leaves everything else alone.
TEST(FileDiscardView, RandomChoicesMatchAnIndependentModel) {
    // The seed is fixed and the C++ standard defines this generator's sequence, so the rounds
    // repeat exactly. Values are reduced with % because the results of the standard distributions
    // differ between libraries. Adding, removing or reordering a draw changes all the cases after
    // it.
    std::mt19937 random(20261217);
    // Counts the rounds that reached a discard, so that the test cannot pass merely because every
    // round was skipped.
    int discards = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempRepo repo;
        std::map<std::string, std::string> head;
        for (int index = 0; index < 6; ++index) {
            const std::string path = "f" + std::to_string(index) + ".txt";
            head[path] = "head " + std::to_string(index) + "\n";
            repo.write(path, head[path]);
        }
        repo.commit_all("base");
        // The model keeps three layers per path: head, index and work. In work, nullopt stands for
        // a file that is absent from disk.
        std::map<std::string, std::string> index = head;
        std::map<std::string, std::optional<std::string>> work(head.begin(), head.end());
        for (auto& [path, content] : work) {
            // The cases are: unchanged, edited but not staged, staged and then edited again,
            // deleted but not staged, and fully staged. After case 2, f2.txt holds "head 2" in
            // HEAD, "staged f2.txt" in the index and "work f2.txt" on disk, so restoring from the
            // wrong layer shows up.
            switch (random() % 5) {
                case 0:
                    break;
                case 1:
                    content = "work " + path + "\n";
                    repo.write(path, *content);
                    break;
                case 2:
                    index[path] = "staged " + path + "\n";
                    repo.write(path, index[path]);
                    // The add has to come between the two writes, so that the index keeps the
                    // first content and the disk the second.
                    repo.git({"add", path});
                    content = "work " + path + "\n";
                    repo.write(path, *content);
                    break;
                case 3:
                    repo.remove(path);
                    content = std::nullopt;
                    break;
                case 4:
                    index[path] = "staged " + path + "\n";
                    content = index[path];
                    repo.write(path, index[path]);
                    repo.git({"add", path});
                    break;
            }
        }
        for (int extra = 0; extra < 2; ++extra) {
            const std::string path = "new" + std::to_string(extra) + ".txt";
            work[path] = "untracked\n";
            repo.write(path, "untracked\n");
        }
        const bool includeStaged = random() % 2 == 0;
        const auto untracked = [&](const std::string& path) { return !head.contains(path); };
        std::vector<std::string> discardable;
        for (const auto& [path, content] : work) {
            // The test for untracked paths comes first so that index[path] is not evaluated for
            // them. The map's operator[] would insert an empty entry, which would later be
            // expected in the real index. A deleted file counts as unstaged because nullopt
            // differs from any string.
            const bool unstaged = untracked(path) || content != index[path];
            // This adds the fully staged files of case 4: their disk content equals the index, so
            // they are offered only when staged changes are included.
            if (unstaged || (includeStaged && index[path] != head[path])) {
                discardable.push_back(path);
            }
        }

        windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
        window.show();
        store::RepositoryStore& store = window.store();
        ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
        store.presentFileDiscard();
        ASSERT_TRUE(store.fileDiscardConfirmation().has_value());
        // The option is set before the offered list is read and before any file is checked,
        // because it decides which changes can be discarded.
        store.setFileDiscardIncludesStaged(includeStaged);
        std::vector<std::string> offered;
        for (const bindings::FileChange& change :
             store.fileDiscardConfirmation()->discardableChanges()) {
            offered.push_back(change.displayPath);
        }
        // The model's list is already in order because it comes from a map, so sorting the offered
        // paths makes the comparison independent of the sheet's own order.
        std::ranges::sort(offered);
        ASSERT_EQ(offered, discardable) << "the sheet offers what the model may discard";
        std::map<std::string, std::optional<std::string>> expected = work;
        std::map<std::string, std::string> expectedIndex = index;
        bool deletesUntracked = false;
        for (const std::string& path : discardable) {
            // About half of the files are skipped. Their entries in expected and expectedIndex
            // keep the present state, so the final loops also prove that unchosen files were left
            // alone.
            if (random() % 2 == 0) {
                continue;
            }
            checkFile(store, path, true);
            if (untracked(path)) {
                expected[path] = std::nullopt;
                deletesUntracked = true;
            } else if (includeStaged) {
                // Including staged changes takes both the file and its index entry back to HEAD.
                expected[path] = head[path];
                expectedIndex[path] = head[path];
            } else {
                // Without staged changes the index is the source and stays as it is. A case 2 file
                // returns to its staged text, and a case 3 file reappears with the content it has
                // in HEAD.
                expected[path] = index[path];
            }
        }
        // With nothing chosen there is no discard to confirm, so the round ends after having
        // checked only the offered list.
        if (store.fileDiscardConfirmation()->selectedPaths.empty()) {
            continue;
        }
        ASSERT_TRUE(test::waitFor([&] { return discardReady(store); }));
        if (deletesUntracked) {
            // Consent is given by changing a copy of the confirmation and assigning it back. It
            // must come after the last checkFile call, since a change of the selection clears it.
            auto confirmation = store.fileDiscardConfirmation();
            confirmation->confirmsUntrackedDeletion = true;
            store.assignFileDiscardConfirmation(std::move(confirmation));
        }
        auto* sheet = shownSheet<FileDiscardView>(window);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->confirmButton()->isEnabled());
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(
            test::waitFor([&] { return settled(store) && !store.fileDiscardConfirmation(); }));
        ++discards;
        for (const auto& [path, content] : expected) {
            EXPECT_EQ(fileContent(repo, path), content) << path;
        }
        for (const auto& [path, content] : expectedIndex) {
            // In "git show", a colon before the path names the blob in the index, so this reads
            // staged content independently of the file on disk.
            EXPECT_EQ(repo.git({"show", ":" + path}), content) << path;
        }
    }
    EXPECT_GT(discards, 0) << "no round discarded anything";
}

// One file lies in a directory and one at the root, so that the rule kinds give different results:
// exact paths and extensions work for both, while containing directories cannot cover the root
// file.
TEST(IgnorePreviewView, PreviewsAndWritesRulesForUntrackedFiles) {
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    repo.write("build/out.o", "obj\n");
    repo.write("notes.tmp", "tmp\n");
    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1000, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    // The rows are looked up below by their whole path, build/out.o included, so the list is put
    // into flat mode before the wait.
    store.setFileStatusDisplayMode(store::FileStatusDisplayMode::flat);
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    FileStatusTableView& unstaged =
        *window.content().fileStatusPage()->listView(ChangeArea::unstaged);
    clickRow(unstaged, "build/out.o");
    // The Control click extends the selection instead of replacing it, and the menu opened on one
    // of the selected rows then applies to both files.
    clickRow(unstaged, "notes.tmp", Qt::ControlModifier);
    QMenu* menu = openContextMenu(unstaged, "notes.tmp");
    ASSERT_NE(menu, nullptr);
    chooseMenuEntry(menu, QStringLiteral("Ignore Files…"));
    auto* sheet = shownSheet<IgnorePreviewView>(window);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return sheet->confirmButton()->isEnabled(); }));
    // The leading slash anchors a pattern to the directory of the .gitignore file, so a file
    // called notes.tmp in a subdirectory would not match.
    EXPECT_EQ(sheet->patterns()->toPlainText(), QStringLiteral("/build/out.o\n/notes.tmp"));
    // Containing directories refuse a file at the root; Exact Paths prepares again.
    sheet->rulePicker()->setCurrentIndex(2);
    // QComboBox emits activated for a choice by the user but not for setCurrentIndex, so the
    // signal is emitted by hand to imitate one.
    emit sheet->rulePicker()->activated(2);
    ASSERT_TRUE(test::waitFor([&] {
        return store.ignoreConfirmation() &&
               store.ignoreConfirmation()->phase == store::IgnorePreviewPhase::failed;
    }));
    sheet = shownSheet<IgnorePreviewView>(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    // This entry makes patterns from the file extensions: build/out.o gives *.o and notes.tmp
    // gives *.tmp.
    sheet->rulePicker()->setCurrentIndex(1);
    emit sheet->rulePicker()->activated(1);
    ASSERT_TRUE(test::waitFor([&] {
        // The sheet is looked up again on each poll and may be null for a while. The capture is by
        // reference, so the lines after the wait use the sheet found last.
        sheet = shownSheet<IgnorePreviewView>(window);
        return sheet && sheet->confirmButton()->isEnabled();
    }));
    EXPECT_EQ(sheet->patterns()->toPlainText(), QStringLiteral("*.o\n*.tmp"));
    test::saveScreenshot(window, "ignore_rules_sheet");
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && !store.ignoreConfirmation(); }));
    EXPECT_EQ(repo.read(".gitignore"), "*.o\n*.tmp\n");
    // Both files are now ignored and drop out of the list, while the newly created .gitignore is
    // itself untracked and takes their place.
    EXPECT_EQ(filePaths(unstaged), (std::set<std::string>{".gitignore"}));
    // Writing the rules must not stage anything, so the list of differences between the index and
    // HEAD is empty.
    EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
}

}  // namespace
}  // namespace corvane::views
