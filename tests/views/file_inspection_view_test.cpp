/*
 * Drives the file inspection window, its line history sheet and the blame table with real clicks
 * and keys, and compares what they list with the output of git commands run on the same temporary
 * repository. Most window tests start from RenamedTwice, which builds the repository, opens a
 * repository window over it and asks that window's store for an inspection. Loads run while events
 * are served, so a test has to wait for the store to settle before it reads rows, and must check
 * the error itself because a failed load settles too. HeldGit takes git's place where a test has
 * to look at a load that is still running. The BlameTable tests need no repository: they feed
 * hand-made lines and ranges straight into the table and watch the rows it reports.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/history/history_placeholder.h"
#include "views/history/history_table_view.h"
#include "views/inspection/blame_table_view.h"
#include "views/inspection/file_inspection_store.h"
#include "views/inspection/file_inspection_view.h"
#include "views/inspection/file_inspection_window.h"
#include "views/inspection/line_history_store.h"
#include "views/inspection/line_history_view.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/tab_sheet_host.h"
#include "windows/repository_window.h"

// The file inspection window on a real repository whose file was renamed twice, against what git
// itself says: the history of the file, a commit's patch under the file's old name, the blame with
// and without the working tree's changes, and the history of a range of lines.
namespace corvane::views {
namespace {

using store::RepositoryFileAction;
using store::RepositoryStore;
using text::LocalizedText;

// The newline ending the text yields no extra empty line, while empty lines inside it are kept:
// "a\n\nb\n" gives "a", "" and "b", and an empty text gives nothing. The number of lines can
// therefore stand for the number of commits when git prints one hash per line.
std::vector<std::string> inspectionLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string numberedFile(const std::map<int, std::string>& changed) {
    std::string text;
    for (int line = 1; line <= 30; ++line) {
        const auto found = changed.find(line);
        text += found != changed.end() ? found->second : "line " + std::to_string(line);
        text += '\n';
    }
    return text;
}

// The hunks of a patch: everything from its first hunk header on, without trailing blank lines.
std::string hunksOf(const std::string& patch) {
    std::size_t start = 0;
    // A search for "\n@@" cannot find a header at the very start of the text, so that case is
    // tested first; rfind with position 0 asks whether the text begins with the marker.
    if (patch.rfind("@@", 0) != 0) {
        start = patch.find("\n@@");
        // A patch without hunks, such as that of a pure rename, gives an empty string, so two such
        // patches compare as equal.
        if (start == std::string::npos) {
            return {};
        }
        // Steps over the newline that was part of the search, so the result begins at the "@@"
        // itself.
        ++start;
    }
    std::string hunks = patch.substr(start);
    while (!hunks.empty() && hunks.back() == '\n') {
        hunks.pop_back();
    }
    return hunks;
}

// One blamed line as git's porcelain format describes it. Both line numbers count from one:
// originalLine is the line's place in the commit that is blamed, finalLine its place in the blamed
// file. authorMail keeps the angle brackets that git prints around the address.
struct PorcelainLine {
    std::string oid;
    std::uint64_t originalLine = 0;
    std::uint64_t finalLine = 0;
    std::string author;
    std::string authorMail;
    std::int64_t authorTime = 0;
    std::string summary;
    std::string filename;
    std::string content;
};

// Reads the output as a cycle: a header line with the hash and the line numbers, then lines of key
// and value, then the content behind a tab, which completes the entry and makes the next line a
// header again. It needs --line-porcelain, which repeats the commit's fields for every line; with
// plain --porcelain a commit's later lines would come out without author and summary, because each
// header clears the entry.
std::vector<PorcelainLine> parsePorcelain(const std::string& output) {
    std::vector<PorcelainLine> lines;
    PorcelainLine current;
    bool header = true;
    for (const std::string& line : inspectionLinesOf(output)) {
        if (header) {
            std::istringstream fields(line);
            current = {};
            // The header of a group's first line has a fourth number, the size of the group, which
            // stays unread here.
            fields >> current.oid >> current.originalLine >> current.finalLine;
            header = false;
        } else if (!line.empty() && line.front() == '\t') {
            // Only git's own tab is cut off, so a content line that begins with a tab keeps it,
            // and an empty line, printed as a lone tab, becomes an empty string.
            current.content = line.substr(1);
            lines.push_back(current);
            header = true;
        } else {
            // A key may stand alone, as "boundary" does. find then gives npos, the key is the
            // whole line and the value is empty; without that case npos + 1 would wrap to 0 and
            // the value would repeat the key.
            const std::size_t space = line.find(' ');
            const std::string key = line.substr(0, space);
            const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
            if (key == "author") {
                current.author = value;
            } else if (key == "author-mail") {
                current.authorMail = value;
            } else if (key == "author-time") {
                current.authorTime = std::stoll(value);
            } else if (key == "summary") {
                current.summary = value;
            } else if (key == "filename") {
                current.filename = value;
            }
        }
    }
    return lines;
}

// Visibility matters as much as the name: a repository window also keeps a hidden inspection
// window ready for the next request, and that one must not count as shown. The pointers are
// borrowed, so use them before events are served that could close the window.
std::vector<QWidget*> shownInspectionWindows() {
    std::vector<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"Corvane.fileInspection" && widget->isVisible()) {
            shown.push_back(widget);
        }
    }
    return shown;
}

// A repository in which first.txt was changed, merged with a side branch's change, renamed to
// second.txt, changed, renamed to third.txt, changed again; and a repository window over it.
// The lines present in the working file, as the blame shows them, are git's blame of its contents.
void expectWorkingTreeBlame(const test::TempRepo& repo,
                            const std::vector<bindings::BlameLine>& present) {
    // With --contents, git blames the given file's present text instead of a commit, and gives
    // each line that is not committed a hash of forty zeros. That hash is how the loop tells the
    // two kinds of line apart.
    const std::vector<PorcelainLine> git = parsePorcelain(
        repo.git({"blame", "--line-porcelain", "--contents", "third.txt", "--", "third.txt"}));
    // The loop indexes both lists by the same number, so unequal sizes must end the check here.
    // The assertion leaves this function only; the calling test goes on.
    ASSERT_EQ(present.size(), git.size());
    for (std::size_t index = 0; index < git.size(); ++index) {
        SCOPED_TRACE(index);
        const bool uncommitted = git[index].oid == std::string(40, '0');
        EXPECT_EQ(present[index].uncommitted, uncommitted);
        // The hash is compared for committed lines alone, as nothing here says which hash the view
        // keeps for a line without a commit. Number and content are compared for both kinds.
        if (!uncommitted) {
            EXPECT_EQ(present[index].oid, git[index].oid);
        }
        EXPECT_EQ(present[index].lineNumber, git[index].finalLine);
        EXPECT_EQ(present[index].content, git[index].content);
    }
}

// The repository and the window most tests share. The window is held in a QPointer, which turns
// null when a test deletes it, so the destructor can tell whether there is still something to
// close. The destructor's body runs before the members are destroyed, so the window is gone before
// the repository under it.
struct RenamedTwice {
    test::TempRepo repo;
    QPointer<windows::RepositoryWindow> window;

    RenamedTwice() {
        repo.commit_file("first.txt", numberedFile({}), "create");
        repo.commit_file("first.txt", numberedFile({{12, "twelve"}, {15, "fifteen"}}), "edit a");
        repo.git({"checkout", "--quiet", "-b", "side"});
        repo.commit_file(
            "first.txt",
            numberedFile({{12, "twelve"}, {15, "fifteen"}, {18, "side 18"}, {25, "side 25"}}),
            "side edit");
        // "-" returns to the branch that was checked out before, whatever its name is.
        repo.git({"checkout", "--quiet", "-"});
        repo.commit_file(
            "first.txt",
            numberedFile({{5, "five"}, {11, "eleven"}, {12, "twelve"}, {15, "fifteen"}}),
            "main edit");
        repo.git({"merge", "--quiet", "--no-edit", "side"});
        // A commit that leaves the inspected file alone: a history of the file has to skip it. Its
        // one-line file also serves as the second file in a later test.
        repo.commit_file("other.txt", "unrelated\n", "other file");
        repo.git({"mv", "first.txt", "second.txt"});
        // Each rename is a commit of its own with unchanged contents, so git reports it as a
        // rename and not as a modification, and its patch has no hunks.
        repo.commit_all("rename one");
        const std::map<int, std::string> second = {
            {5, "five"},     {11, "eleven"},  {12, "twelve"},   {14, "fourteen"},
            {15, "fifteen"}, {18, "side 18"}, {19, "nineteen"}, {25, "side 25"}};
        repo.commit_file("second.txt", numberedFile(second), "edit b");
        repo.git({"mv", "second.txt", "third.txt"});
        repo.commit_all("rename two");
        std::map<int, std::string> third = second;
        third[16] = "sixteen";
        third[20] = "twenty";
        repo.commit_file("third.txt", numberedFile(third), "edit c");
    }
    ~RenamedTwice() {
        if (window) {
            window->closeNow();
            delete window.data();
        }
    }
    // Answers false if the window does not come to rest in time: a snapshot must be there, and no
    // opening, change or refresh may be under way. A second call replaces the pointer, so the
    // window of the first must be closed and deleted before it.
    bool open(const client::GitClient::Options& options = {}) {
        window =
            new windows::RepositoryWindow(options, QString::fromStdString(repo.path().string()));
        window->resize(1100, 760);
        window->show();
        return test::waitFor([&] {
            const RepositoryStore& store = window->store();
            return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
                   !store.isRefreshInFlight();
        });
    }
    // Opens the inspection of third.txt as the store's file actions do; answers its view.
    FileInspectionView* inspect(RepositoryFileAction action,
                                std::optional<QString> revision = std::nullopt) {
        const std::string path = "third.txt";
        window->store().openFileInspection(
            action, {store::PathBytes(path.begin(), path.end()), QString::fromStdString(path),
                     std::move(revision), false});
        if (!test::waitFor([] { return shownInspectionWindows().size() == 1; })) {
            return nullptr;
        }
        auto* view = shownInspectionWindows().front()->findChild<FileInspectionView*>();
        if (view == nullptr || !test::waitFor([view] {
                const FileInspectionStore& store = view->store();
                return !store.isLoading() && !store.isLoadingDetail() && !store.isLoadingDiff();
            })) {
            return nullptr;
        }
        return view;
    }
};

// Opens the blame of third.txt at HEAD without waiting for it; answers its view and its model.
std::pair<FileInspectionView*, std::shared_ptr<FileInspectionStore>> askForBlame(
    RenamedTwice& setup) {
    // Returning while the load may still run is the point here, since the callers look at a git
    // process that is being held. The shared pointer keeps the store alive after its window has
    // closed, so a test can still ask it what became of the load. If no window appears, both parts
    // of the pair are null.
    const std::string path = "third.txt";
    setup.window->store().openFileInspection(
        RepositoryFileAction::blame, {store::PathBytes(path.begin(), path.end()),
                                      QString::fromStdString(path), QStringLiteral("HEAD"), false});
    if (!test::waitFor([] { return shownInspectionWindows().size() == 1; })) {
        return {};
    }
    return {shownInspectionWindows().front()->findChild<FileInspectionView*>(),
            shownFileInspection(setup.window->store())};
}

// Scrolls first because the rectangle of a row out of sight lies outside the viewport, and a click
// there would miss it. The click goes to the viewport, the widget of an item view that receives
// the mouse. Rows count from zero, so in a blame without removed lines, line n is row n - 1.
void clickInspectionRow(QTableView& table, int row, Qt::KeyboardModifiers modifiers = {}) {
    table.scrollTo(table.model()->index(row, 1));
    const QRect cell = table.visualRect(table.model()->index(row, 1));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, modifiers, cell.center());
}

// True as soon as none of the three loads runs, whether they succeeded or failed; false means the
// wait timed out. Callers still have to look at error().
bool settledInspection(const FileInspectionStore& store) {
    return test::waitFor(
        [&] { return !store.isLoading() && !store.isLoadingDetail() && !store.isLoadingDiff(); });
}

// Saves the whole window the widget belongs to and reads the image back from disk, so the check
// covers the file as written.
void expectScreenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path shot = test::saveScreenshot(*widget.window(), name);
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(shot.string()))));
}

TEST(FileInspectionView, HistoryListsGitsFollowedCommitsAndEachCommitsPatchUnderItsOldName) {
    RenamedTwice setup;
    ASSERT_TRUE(setup.open());
    FileInspectionView* view = setup.inspect(RepositoryFileAction::fileHistory);
    ASSERT_NE(view, nullptr);
    FileInspectionStore& inspection = view->store();
    ASSERT_FALSE(inspection.error().has_value()) << inspection.error()->toStdString();

    // Topological order puts a child before its parents whatever their dates, so the two branches
    // cannot mix differently when commits carry the same second.
    const std::vector<std::string> expected = inspectionLinesOf(setup.repo.git(
        {"log", "--follow", "--topo-order", "--format=%H", "HEAD", "--", "third.txt"}));
    // Eight commits of the fixture touch the file: create, edit a, side edit, main edit, the two
    // renames, edit b and edit c.
    ASSERT_GE(expected.size(), 8u);
    HistoryTableView& table = *view->historyTable();
    std::vector<std::string> shown;
    for (const bindings::CommitSummary& commit : table.historyModel().commits()) {
        shown.push_back(commit.oid);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(view->listContent(), &table);
    EXPECT_EQ(view->revisionLabel()->text(), LocalizedText::fileInspectionWorkingTree());
    EXPECT_TRUE(view->historyButton()->isChecked());
    EXPECT_FALSE(view->includeLocalChangesBox()->isVisible()) << "no checkbox in history mode";
    EXPECT_FALSE(view->loadMoreButton()->isVisible()) << "the whole history is listed";
    EXPECT_FALSE(view->cancelButton()->isVisible());
    // The newest commit is selected with its patch and its metadata.
    EXPECT_EQ(inspection.selectedOID(), expected.front());
    EXPECT_EQ(view->diffContent(), view->diffView());
    EXPECT_EQ(view->detailOIDLabel()->text().toStdString(), expected.front());
    expectScreenshot(*view, "file_inspection_history");

    // Every commit that changed the file in place, picked in the table, shows git's own patch of
    // the file under the name it had in that commit.
    const std::vector<std::string> statuses =
        inspectionLinesOf(setup.repo.git({"log", "--follow", "--topo-order", "--name-status",
                                          "--format=%x01%H", "HEAD", "--", "third.txt"}));
    // Maps a commit's hash to the name the file had in it, for commits that modified the file in
    // place. The \x01 byte in front of each hash tells those lines from the status lines: after
    // "\x01<hash>", the line "M\tsecond.txt" stores second.txt. Additions and renames begin with
    // another letter and are left out.
    std::map<std::string, std::string> modifiedPath;
    std::string commit;
    for (const std::string& line : statuses) {
        if (!line.empty() && line.front() == '\x01') {
            commit = line.substr(1);
        } else if (line.rfind("M\t", 0) == 0) {
            modifiedPath[commit] = line.substr(2);
        }
    }
    int earlierNames = 0;
    // The map is sorted by hash, so the clicks jump about in the history instead of walking down
    // it, and rows of different file names follow each other.
    for (const auto& [oid, path] : modifiedPath) {
        SCOPED_TRACE(path + " in " + oid);
        const int row = table.historyModel().rowOf(oid);
        ASSERT_GE(row, 0);
        clickInspectionRow(table, row);
        ASSERT_EQ(inspection.selectedOID(), oid);
        ASSERT_TRUE(settledInspection(inspection));
        ASSERT_TRUE(inspection.diffDocument().has_value());
        // The old name has to be the path given to git: asked for third.txt, a commit from before
        // the renames would show nothing.
        const std::string git = setup.repo.git({"show", "--format=", oid, "--", path});
        EXPECT_EQ(hunksOf(inspection.diffDocument()->text), hunksOf(git));
        // The comparison of hunks leaves out the file header, so the name in the patch is checked
        // on its own.
        EXPECT_NE(inspection.diffDocument()->text.find(path), std::string::npos);
        EXPECT_EQ(view->diffContent(), view->diffView());
        EXPECT_EQ(view->detailOIDLabel()->text().toStdString(), oid);
        // The fixture offers four of these: edit a, side edit and main edit under first.txt, and
        // edit b under second.txt.
        earlierNames += path != "third.txt" ? 1 : 0;
    }
    EXPECT_GE(earlierNames, 3) << "commits from before both renames were compared";

    // The blame of the same file is one click away, and back again keeps the listed history.
    QTest::mouseClick(view->blameButton(), Qt::LeftButton);
    ASSERT_TRUE(settledInspection(inspection));
    ASSERT_TRUE(inspection.blame().has_value());
    // The blame table sits inside a container, so it is looked for below the list's content; the
    // history table is that content itself and could be compared directly.
    EXPECT_EQ(view->listContent()->isAncestorOf(view->blameTable()), true);
    EXPECT_EQ(view->blameTable()->model()->rowCount(),
              static_cast<int>(inspection.blame()->lines.size()));
    EXPECT_FALSE(view->rightPane()->isVisible()) << "no commit chosen in the blame yet";
    // Tab goes from the header to the blame, as it goes to the history in a history.
    QWidget& tabbed = *view->window();
    tabbed.activateWindow();
    // Without an active window QApplication has no focus widget, and the key press below would
    // have nowhere to go.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tabbed));
    view->refreshButton()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), view->refreshButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->blameTable());
    QTest::mouseClick(view->historyButton(), Qt::LeftButton);
    EXPECT_EQ(table.historyModel().commits().size(), expected.size());

    // A hidden window, as a minimised one, keeps its model as it was and loads nothing again
    // when shown.
    const std::int64_t revision = inspection.contentRevision();
    QWidget& window = *view->window();
    window.hide();
    ASSERT_FALSE(view->isVisible());
    window.show();
    ASSERT_TRUE(view->isVisible());
    EXPECT_FALSE(inspection.isCancelled());
    EXPECT_FALSE(inspection.isLoading());
    // The revision was read before the window was hidden. Finding the same number afterwards shows
    // that the content was not replaced in between, which an equal count of commits alone would
    // not prove.
    EXPECT_EQ(inspection.contentRevision(), revision);
    EXPECT_EQ(table.historyModel().commits().size(), expected.size());
}

TEST(FileInspectionView, BlameWithLocalChangesShowsGitsWorkingTreeBlameAndTheRemovedLines) {
    RenamedTwice setup;
    // Line 3 changed, lines 7 and 8 removed, a line added after line 22.
    std::string local;
    std::vector<std::string> fileLines =
        inspectionLinesOf(setup.repo.git({"show", "HEAD:third.txt"}));
    for (std::size_t index = 0; index < fileLines.size(); ++index) {
        if (index == 6 || index == 7) {
            continue;
        }
        local += index == 2 ? std::string("three, edited") : fileLines[index];
        local += '\n';
        if (index == 21) {
            local += "added here\n";
        }
    }
    setup.repo.write("third.txt", local);
    ASSERT_TRUE(setup.open());
    FileInspectionView* view = setup.inspect(RepositoryFileAction::blame);
    ASSERT_NE(view, nullptr);
    FileInspectionStore& inspection = view->store();
    ASSERT_TRUE(inspection.blame().has_value()) << inspection.error().value_or("").toStdString();
    EXPECT_TRUE(view->blameButton()->isChecked());
    EXPECT_EQ(view->revisionLabel()->text(), LocalizedText::fileInspectionWorkingTree());
    EXPECT_FALSE(view->includeLocalChangesBox()->isVisible()) << "no revision, no checkbox";
    // The hint says where a line history is instead.
    EXPECT_TRUE(view->lineHistoryHint()->isVisible());
    EXPECT_EQ(view->lineHistoryHint()->text(), LocalizedText::lineHistoryWorkingTreeHint());
    EXPECT_FALSE(view->lineHistoryButton()->isEnabled());

    const BlameTableModel& model = view->blameTable()->blameModel();
    std::vector<bindings::BlameLine> present;
    std::vector<std::string> removed;
    // The table mixes lines of the working file with lines that were removed from it. git's blame
    // knows only the first kind, so the rows are sorted into two lists and each is checked against
    // a git command of its own.
    for (int row = 0; row < model.rowCount(); ++row) {
        const bindings::BlameLine& line = *model.lineAt(row);
        if (line.locallyDeleted) {
            removed.push_back(line.content);
            // A removed line has no number in the working file; its number column shows a minus
            // sign (U+2212, not the ASCII hyphen).
            EXPECT_EQ(model.index(row, BlameTableModel::lineColumn).data().toString(),
                      QStringLiteral("\u2212"));
            EXPECT_EQ(model.index(row, BlameTableModel::contentColumn)
                          .data(Qt::BackgroundRole)
                          .value<QColor>()
                          .red(),
                      255);
        } else {
            present.push_back(line);
        }
        // Removed rows can be uncommitted too, so they are excluded here: the label is expected of
        // lines that are still in the file.
        if (line.uncommitted && !line.locallyDeleted) {
            EXPECT_EQ(model.index(row, BlameTableModel::commitColumn).data().toString(),
                      LocalizedText::fileInspectionUncommitted());
        }
    }
    expectWorkingTreeBlame(setup.repo, present);
    std::vector<std::string> gitRemoved;
    for (const std::string& line :
         inspectionLinesOf(setup.repo.git({"diff", "-U0", "HEAD", "--", "third.txt"}))) {
        if (line.rfind("-", 0) == 0 && line.rfind("---", 0) != 0) {
            gitRemoved.push_back(line.substr(1));
        }
    }
    EXPECT_EQ(removed, gitRemoved);
    ASSERT_EQ(removed.size(), 3u) << "the edited line's old text and the two removed lines";
    expectScreenshot(*view, "file_inspection_blame_local_changes");

    // A committed line shows its commit's detail beside the blame; an uncommitted one takes the
    // detail away again.
    QTableView& table = *view->blameTable();
    clickInspectionRow(table, 0);
    ASSERT_TRUE(settledInspection(inspection));
    EXPECT_EQ(inspection.selectedOID(), present[0].oid);
    EXPECT_TRUE(view->rightPane()->isVisible());
    EXPECT_EQ(view->detailOIDLabel()->text().toStdString(), present[0].oid);
    int uncommittedRow = -1;
    // Searches for the row instead of computing it, because removed lines take up rows as well and
    // shift those below. The search ends at the first match.
    for (int row = 0; row < model.rowCount() && uncommittedRow < 0; ++row) {
        if (model.lineAt(row)->uncommitted && !model.lineAt(row)->locallyDeleted) {
            uncommittedRow = row;
        }
    }
    ASSERT_GE(uncommittedRow, 0);
    clickInspectionRow(table, uncommittedRow);
    EXPECT_FALSE(inspection.selectedOID().has_value());
    EXPECT_FALSE(view->rightPane()->isVisible());

    // A line that a streamed blame has not reached yet has no commit: choosing it asks for none.
    clickInspectionRow(table, 0);
    ASSERT_TRUE(settledInspection(inspection));
    // The click before this selected a commit on purpose: the empty hash now has a selection and
    // an open pane to take away. The settled wait and the empty detailError() show that no lookup
    // of an empty hash was tried and failed.
    inspection.selectCommit(std::string());
    EXPECT_FALSE(inspection.selectedOID().has_value());
    ASSERT_TRUE(settledInspection(inspection));
    EXPECT_FALSE(inspection.detailError().has_value());
    EXPECT_FALSE(view->rightPane()->isVisible());
}

// A file longer than the lines the window is told first: its table ends with every line, each
// as git's blame of the working file has it, the rows past those first lines too.
TEST(FileInspectionView, ALongFilesBlameEndsWithEveryLineAsGitBlamesIt) {
    RenamedTwice setup;
    std::vector<std::string> rows(2500);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        rows[index] = "row " + std::to_string(index + 1);
    }
    // Captures the rows by reference, so each call writes them as they are at that moment: first
    // unchanged, then with three rows changed, then with the local edit.
    const auto joined = [&] {
        std::string text;
        for (const std::string& row : rows) {
            text += row + '\n';
        }
        return text;
    };
    setup.repo.commit_file("third.txt", joined(), "long");
    // Rows 10, 1500 and 2400 get a commit of their own, so a wrong commit near the start, the
    // middle or the end of the table shows up. Row 2000 is changed in the working file alone.
    for (const std::size_t index : {9, 1499, 2399}) {
        rows[index] += " changed";
    }
    setup.repo.commit_file("third.txt", joined(), "change three rows");
    rows[1999] = "changed here";
    setup.repo.write("third.txt", joined());
    ASSERT_TRUE(setup.open());
    FileInspectionView* view = setup.inspect(RepositoryFileAction::blame);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->store().blame().has_value())
        << view->store().error().value_or("").toStdString();
    const BlameTableModel& model = view->blameTable()->blameModel();
    std::vector<bindings::BlameLine> present;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (!model.lineAt(row)->locallyDeleted) {
            present.push_back(*model.lineAt(row));
        }
    }
    // The 2500 lines of the working file and the old text of row 2000, which stays as a removed
    // row of its own.
    EXPECT_EQ(model.rowCount(), 2501) << "every line, and the one the working file replaced";
    expectWorkingTreeBlame(setup.repo, present);
}

TEST(FileInspectionView, CommittedBlameEqualsGitsAndLinesTenToTwentyOpenGitsLineHistory) {
    RenamedTwice setup;
    // Replaces the whole working file by one line, so a blame that read it instead of HEAD would
    // fail at once on the number of lines.
    setup.repo.write("third.txt", "the working tree is not this blame\n");
    ASSERT_TRUE(setup.open());
    // git ends the hash with a newline; the first 40 characters are the hash alone.
    const std::string head = setup.repo.git({"rev-parse", "HEAD"}).substr(0, 40);
    FileInspectionView* view = setup.inspect(RepositoryFileAction::blame, QStringLiteral("HEAD"));
    ASSERT_NE(view, nullptr);
    FileInspectionStore& inspection = view->store();
    ASSERT_TRUE(inspection.blame().has_value()) << inspection.error().value_or("").toStdString();
    EXPECT_FALSE(inspection.blame()->isWorkingTree);
    EXPECT_TRUE(view->includeLocalChangesBox()->isVisible());
    EXPECT_FALSE(view->includeLocalChangesBox()->isChecked())
        << "a revision is blamed as committed";
    EXPECT_TRUE(view->lineHistoryHint()->isVisible());
    EXPECT_EQ(view->revisionLabel()->text(), QStringLiteral("HEAD"));

    const std::vector<PorcelainLine> git =
        parsePorcelain(setup.repo.git({"blame", "--line-porcelain", "HEAD", "--", "third.txt"}));
    const std::vector<bindings::BlameLine>& lines = view->blameTable()->blameModel().lines();
    ASSERT_EQ(lines.size(), git.size());
    for (std::size_t index = 0; index < git.size(); ++index) {
        SCOPED_TRACE(index);
        const bindings::BlameLine& line = lines[index];
        EXPECT_FALSE(line.uncommitted || line.locallyDeleted);
        EXPECT_EQ(line.oid, git[index].oid);
        // The fixture's edits replace lines in place, so original and final number agree on every
        // line here. The BlameTable tests cover ranges where the two differ.
        EXPECT_EQ(line.originalLine, git[index].originalLine);
        EXPECT_EQ(line.lineNumber, git[index].finalLine);
        EXPECT_EQ(line.author, git[index].author);
        // Accepts the address with or without the angle brackets that git prints, because the
        // model may keep either form.
        EXPECT_EQ("<" + line.authorEmail + ">" == git[index].authorMail ||
                      line.authorEmail == git[index].authorMail,
                  true)
            << line.authorEmail << " against " << git[index].authorMail;
        EXPECT_EQ(line.authorTime, git[index].authorTime);
        EXPECT_EQ(line.summary, git[index].summary);
        EXPECT_EQ(std::string(line.originalPath.begin(), line.originalPath.end()),
                  git[index].filename);
        EXPECT_EQ(line.content, git[index].content);
    }

    // Rows of lines 10 to 20, chosen with a click and a shift-click.
    QTableView& table = *view->blameTable();
    clickInspectionRow(table, 9);
    clickInspectionRow(table, 19, Qt::ShiftModifier);
    ASSERT_EQ(inspection.selectedLineRange(), FileInspectionStore::LineRange(10, 20));
    ASSERT_TRUE(view->lineHistoryButton()->isEnabled());
    QTest::mouseClick(view->lineHistoryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return view->lineHistoryView() != nullptr; }));
    LineHistoryView& sheet = *view->lineHistoryView();
    LineHistoryStore& history = sheet.store();
    ASSERT_TRUE(test::waitFor([&] { return !history.loading(); }));
    ASSERT_FALSE(history.error().has_value()) << history.error()->toStdString();
    // The inspection was asked for "HEAD", but the line history carries the full hash, so it stays
    // tied to one commit.
    EXPECT_EQ(history.oid(), head);
    EXPECT_EQ(sheet.revisionLabel()->text().toStdString(), head);

    std::vector<std::string> gitCommits;
    std::map<std::string, std::string> gitPatches;
    {
        std::string current;
        // Splits git's log at the marker lines: each hash goes into the ordered list, and the
        // lines after it are gathered as that commit's patch. The blank lines git puts between
        // commits end up at the end of a patch, where hunksOf removes them.
        for (const std::string& line : inspectionLinesOf(
                 setup.repo.git({"log", "--format=%x01%H", "-L", "10,20:third.txt", "HEAD"}))) {
            if (!line.empty() && line.front() == '\x01') {
                current = line.substr(1);
                gitCommits.push_back(current);
            } else {
                gitPatches[current] += line + "\n";
            }
        }
    }
    ASSERT_GE(gitCommits.size(), 4u);
    std::vector<std::string> shown;
    for (const bindings::LineHistoryEntry& entry : history.entries()) {
        shown.push_back(entry.commit.oid);
        SCOPED_TRACE(entry.commit.oid);
        // A commit git did not list would be compared with an empty patch here, because operator[]
        // adds a missing key; the comparison of the two lists below reports it as well.
        EXPECT_EQ(hunksOf(entry.diff.text), hunksOf(gitPatches[entry.commit.oid]));
    }
    EXPECT_EQ(shown, gitCommits);
    // The first commit is selected with its patch, and the table shows every commit.
    EXPECT_EQ(history.selectedOID(), gitCommits.front());
    EXPECT_EQ(sheet.table()->historyModel().commits().size(), gitCommits.size());
    EXPECT_TRUE(sheet.patch()->isVisible());
    EXPECT_FALSE(sheet.loadMoreButton()->isVisible());
    EXPECT_FALSE(sheet.cancelButton()->isVisible());
    expectScreenshot(sheet, "file_inspection_line_history");

    // Closing the sheet closes its history; the blame stays.
    std::shared_ptr<LineHistoryStore> closed = inspection.lineHistory();
    // closed holds its own reference, taken before the click, so the store can still be questioned
    // once the inspection has let go of it. sheet refers to a view that goes away and is not used
    // after this click.
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_EQ(inspection.lineHistory(), nullptr);
    EXPECT_TRUE(closed->isClosed());
    ASSERT_TRUE(test::waitFor([&] { return view->lineHistoryView() == nullptr; }));
    EXPECT_TRUE(view->blameTable()->isVisible());

    // The keys move through the rows and leave the columns in place: the content column is wider
    // than the pane, and following it would show rows without their commit and text.
    ASSERT_TRUE(view->rightPane()->isVisible());
    ASSERT_EQ(table.horizontalScrollBar()->value(), 0);
    // Without this the test would prove nothing: if the content column fitted into the pane, the
    // scroll bar would stay at 0 however the keys behaved.
    ASSERT_LT(table.viewport()->width(),
              table.columnViewportPosition(BlameTableModel::contentColumn) +
                  table.columnWidth(BlameTableModel::contentColumn));
    table.setFocus();
    // Starts in the wide column itself, the place from which a table would scroll sideways. From
    // row 3, the first key extends the selection to row 4 and the second moves on to row 5.
    table.setCurrentIndex(table.model()->index(3, BlameTableModel::contentColumn));
    QTest::keyClick(&table, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(table.currentIndex().row(), 5);
    EXPECT_EQ(table.horizontalScrollBar()->value(), 0);
}

// Lines so long that git's patches for their history pass the output a page may read: the sheet
// says so in plain words and offers only Retry, and nothing asks for the page again by itself.
TEST(FileInspectionView, ALineHistoryPastGitsOutputLimitSaysSoAndRetriesOnlyWhenAsked) {
    RenamedTwice setup;
    std::string stream;
    for (int version = 1; version <= 40; ++version) {
        std::string content;
        for (int line = 1; line <= 30; ++line) {
            content += line >= 10 && line <= 20
                           ? std::string(48000, static_cast<char>('a' + version % 26)) + "\n"
                           : "line " + std::to_string(line) + "\n";
        }
        const std::string message = "long " + std::to_string(version) + "\n";
        // Writes the commits in git fast-import's format, which is much quicker than 40 separate
        // commits. Each data command gives the exact size in bytes of what follows, so the counts
        // must be taken from the finished strings. Only the first commit names a parent, the
        // branch's present tip; the later ones continue from the commit before them in the stream.
        stream +=
            "commit refs/heads/main\ncommitter T <t@e> " + std::to_string(1700000000 + version) +
            " +0000\ndata " + std::to_string(message.size()) + "\n" + message +
            (version == 1 ? "from refs/heads/main^0\n" : "") + "M 100644 inline long.txt\ndata " +
            std::to_string(content.size()) + "\n" + content + "\n";
    }
    setup.repo.git({"fast-import", "--quiet"}, stream);
    // fast-import moves the branch but touches neither the index nor the working tree. Without the
    // reset, long.txt would look deleted there.
    setup.repo.git({"reset", "--quiet", "--hard", "main"});
    ASSERT_TRUE(setup.open());
    const std::string path = "long.txt";
    setup.window->store().openFileInspection(
        RepositoryFileAction::blame, {store::PathBytes(path.begin(), path.end()),
                                      QString::fromStdString(path), QStringLiteral("HEAD"), false});
    ASSERT_TRUE(test::waitFor([] { return shownInspectionWindows().size() == 1; }));
    auto* view = shownInspectionWindows().front()->findChild<FileInspectionView*>();
    ASSERT_NE(view, nullptr);
    FileInspectionStore& inspection = view->store();
    ASSERT_TRUE(settledInspection(inspection));
    ASSERT_TRUE(inspection.blame().has_value()) << inspection.error().value_or("").toStdString();

    QTableView& table = *view->blameTable();
    clickInspectionRow(table, 9);
    clickInspectionRow(table, 19, Qt::ShiftModifier);
    ASSERT_TRUE(view->lineHistoryButton()->isEnabled());
    QTest::mouseClick(view->lineHistoryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return view->lineHistoryView() != nullptr; }));
    LineHistoryView& sheet = *view->lineHistoryView();
    LineHistoryStore& history = sheet.store();
    ASSERT_TRUE(test::waitFor([&] { return !history.loading(); }));
    ASSERT_TRUE(history.error().has_value());
    EXPECT_TRUE(history.error()->contains(QStringLiteral("output limit")))
        << history.error()->toStdString();
    EXPECT_TRUE(history.entries().empty());
    EXPECT_TRUE(sheet.emptyPlaceholder()->isVisible());
    // The placeholder in place of the list and the error label both show the store's text word for
    // word.
    EXPECT_EQ(sheet.emptyPlaceholder()->descriptionLabel()->text(), *history.error());
    EXPECT_EQ(sheet.errorLabel()->text(), *history.error());
    EXPECT_FALSE(sheet.loadMoreButton()->isVisible());
    EXPECT_FALSE(sheet.cancelButton()->isVisible());
    EXPECT_TRUE(sheet.retryButton()->isVisible());
    // Serves events for fifty rounds, so that a request queued by the failure would get its chance
    // to start before the next check.
    for (int turn = 0; turn < 50; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_FALSE(history.loading()) << "the failed page is not asked for again by itself";

    QTest::mouseClick(sheet.retryButton(), Qt::LeftButton);
    // The load must have begun, and the old error must be gone, by the time the click returns.
    // Asking for the same range then fails again, because the commits are as large as before.
    EXPECT_TRUE(history.loading());
    EXPECT_FALSE(history.error().has_value());
    ASSERT_TRUE(test::waitFor([&] { return !history.loading(); }));
    EXPECT_TRUE(history.error().has_value());
}

// Escape on the window while git blames for it, or on the line history's sheet while git reads
// the lines' history, stops that git, and nothing it would have answered reaches the model.
TEST(FileInspectionView, ClosingTheWindowOrTheLineHistoryStopsItsGitAndDropsItsAnswer) {
    RenamedTwice setup;
    // Sends the key to the widget that has the focus, so it takes the way a user's key takes. An
    // assertion that fails inside the lambda leaves only the lambda, which is why the callers wrap
    // it in ASSERT_NO_FATAL_FAILURE.
    const auto escape = [](QWidget& window) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };
    // Runs after git is released and gives a late answer the chance to be delivered. Without it
    // the checks that follow could pass merely because the answer had not arrived yet.
    const auto settleDropped = [] {
        for (int turn = 0; turn < 50; ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    {
        SCOPED_TRACE("the window's blame");
        test::HeldGit git("blame");
        client::GitClient::Options options;
        options.gitExecutable = git.path();
        ASSERT_TRUE(setup.open(options));
        // Armed after the repository window has opened, so that what is held is the blame asked
        // for next.
        git.arm();
        const auto [view, inspection] = askForBlame(setup);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
        EXPECT_TRUE(inspection->isLoading());
        EXPECT_TRUE(view->cancelButton()->isVisible());
        // Taken while git is held: any content that reached the store later would change this
        // number.
        const std::int64_t revision = inspection->contentRevision();
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_NO_FATAL_FAILURE(escape(*view->window()));
        EXPECT_TRUE(shownInspectionWindows().empty());
        EXPECT_EQ(shownFileInspection(setup.window->store()), nullptr);
        EXPECT_TRUE(inspection->isCancelled());
        EXPECT_FALSE(inspection->isLoading());
        // Waits until no held process is left while the hold is still in place, so git must have
        // been stopped by the closing and cannot simply have finished.
        ASSERT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
        std::printf("held blame stopped %lld ms after Escape\n",
                    static_cast<long long>(stopping.elapsed()));
        git.release();
        settleDropped();
        EXPECT_FALSE(inspection->blame().has_value());
        EXPECT_FALSE(inspection->error().has_value());
        EXPECT_EQ(inspection->contentRevision(), revision);
        // The next block opens another window over the same repository with another git, so this
        // one has to go first.
        setup.window->closeNow();
        delete setup.window.data();
    }
    {
        SCOPED_TRACE("the line history's sheet");
        // Only the line history's log names a line range.
        test::HeldGit git("-L");
        client::GitClient::Options options;
        options.gitExecutable = git.path();
        ASSERT_TRUE(setup.open(options));
        const auto [view, inspection] = askForBlame(setup);
        ASSERT_NE(view, nullptr);
        // The blame's arguments contain no "-L", so it runs through and supplies the rows to
        // select from. Only after that is the line history's git held.
        ASSERT_TRUE(settledInspection(*inspection));
        ASSERT_TRUE(inspection->blame().has_value());
        clickInspectionRow(*view->blameTable(), 9);
        clickInspectionRow(*view->blameTable(), 19, Qt::ShiftModifier);
        ASSERT_TRUE(view->lineHistoryButton()->isEnabled());
        git.arm();
        QTest::mouseClick(view->lineHistoryButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return view->lineHistoryView() != nullptr; }));
        const std::shared_ptr<LineHistoryStore> history = inspection->lineHistory();
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
        EXPECT_TRUE(history->loading());
        EXPECT_TRUE(view->lineHistoryView()->cancelButton()->isVisible());
        expectScreenshot(*view->lineHistoryView(), "file_inspection_line_history_loading");
        QElapsedTimer stopping;
        stopping.start();
        // The key goes to the focused widget of the same window as before, but now a sheet is open
        // over it, and the sheet is what has to close.
        ASSERT_NO_FATAL_FAILURE(escape(*view->window()));
        EXPECT_EQ(inspection->lineHistory(), nullptr);
        EXPECT_TRUE(history->isClosed());
        EXPECT_FALSE(history->loading());
        ASSERT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
        std::printf("held line history stopped %lld ms after Escape\n",
                    static_cast<long long>(stopping.elapsed()));
        git.release();
        settleDropped();
        EXPECT_TRUE(history->entries().empty());
        // Closing said the load was cancelled; the killed git's failure never replaced that.
        EXPECT_EQ(history->error(), std::optional(LocalizedText::historyLoadingCancelled()));
        // Escape closed the sheet only: the window and its blame stay.
        ASSERT_TRUE(test::waitFor([&] { return view->lineHistoryView() == nullptr; }));
        EXPECT_EQ(shownInspectionWindows().size(), 1u);
        EXPECT_FALSE(inspection->isCancelled());
        EXPECT_TRUE(view->blameTable()->isVisible());
    }
}

// The states the list, the patch and the detail show in place of their content, each with its
// own title: a history still loading and then stopped, a history with no commit, and the blame
// of a binary file.
TEST(FileInspectionView, EachStateShowsItsPlaceholderInThePaneItConcerns) {
    RenamedTwice setup;
    // The length is passed because the text begins with a zero byte and would otherwise count as
    // empty. Three control bytes, six letters and the last zero make 10. A zero byte is also what
    // lets git take the file for binary.
    setup.repo.commit_file("blob.bin", std::string("\0\1\2binary\0", 10), "binary");
    setup.repo.write("untracked.txt", "never committed\n");
    // Only a file's history follows renames: the window's own reads of the log are not held.
    test::HeldGit git("--follow");
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    ASSERT_TRUE(setup.open(options));
    // Like inspect(), but for any path and without waiting for the load, so the first block can
    // look at a pane that is still loading. The other blocks wait for themselves.
    const auto open = [&](RepositoryFileAction action, const std::string& path) {
        setup.window->store().openFileInspection(
            action, {store::PathBytes(path.begin(), path.end()), QString::fromStdString(path),
                     std::nullopt, false});
        EXPECT_TRUE(test::waitFor([] { return shownInspectionWindows().size() == 1; }));
        return shownInspectionWindows().empty()
                   ? nullptr
                   : shownInspectionWindows().front()->findChild<FileInspectionView*>();
    };
    // A placeholder's title and description, or a note that the pane shows none.
    const auto textsOf = [](QWidget* content) -> std::pair<QString, QString> {
        auto* placeholder = qobject_cast<HistoryPlaceholder*>(content);
        if (!placeholder) {
            // The note keeps a pane without a placeholder apart from a placeholder with an empty
            // title, which the loading block expects.
            return {QStringLiteral("(no placeholder)"), {}};
        }
        const QLabel* description = placeholder->descriptionLabel();
        return {placeholder->titleLabel()->text(), description ? description->text() : QString()};
    };
    const auto titleOf = [&](QWidget* content) { return textsOf(content).first; };
    const auto close = [&] {
        // Clearing the request closes the window. The wait matters, because the next open() looks
        // for exactly one shown window and could otherwise find the old one.
        setup.window->store().assignFileInspectionRequest(std::nullopt);
        return test::waitFor([] { return shownInspectionWindows().empty(); });
    };
    {
        SCOPED_TRACE("loading, then cancelled");
        git.arm();
        FileInspectionView* view = open(RepositoryFileAction::fileHistory, "third.txt");
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
        EXPECT_EQ(titleOf(view->listContent()), QString()) << "the busy indicator, untitled";
        // The title is checked right after the click while git is still held, so the pane must
        // change on the cancellation itself and not on the process's end.
        view->cancelButton()->click();
        EXPECT_EQ(titleOf(view->listContent()), LocalizedText::historyLoadingCancelled());
        git.release();
        ASSERT_TRUE(close());
    }
    {
        SCOPED_TRACE("no commit");
        FileInspectionView* view = open(RepositoryFileAction::fileHistory, "untracked.txt");
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(settledInspection(view->store()));
        // An untracked file is no error: the list says that it is empty, and the two other panes
        // ask for a commit to be selected.
        EXPECT_EQ(textsOf(view->listContent()), std::pair(LocalizedText::fileInspectionHistory(),
                                                          LocalizedText::fileInspectionEmpty()));
        EXPECT_EQ(titleOf(view->diffContent()), LocalizedText::historySelectCommit());
        EXPECT_EQ(titleOf(view->detailContent()), LocalizedText::historySelectCommit());
        ASSERT_TRUE(close());
    }
    {
        SCOPED_TRACE("binary");
        FileInspectionView* view = open(RepositoryFileAction::blame, "blob.bin");
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(settledInspection(view->store()));
        EXPECT_EQ(textsOf(view->listContent()),
                  std::pair(LocalizedText::historyBinary(), LocalizedText::fileInspectionBinary()));
    }
}

// A commit made behind the window's back before any status read of the window has seen it: the
// history opened then walks from the commit the window last saw, so its first page fails and
// says HEAD moved. Its Retry, clicked, lists git's history from the new commit.
TEST(FileInspectionView, AHistoryOpenedBeforeTheWindowSawACommitFailsAndItsRetryListsIt) {
    RenamedTwice setup;
    test::HeldGit git("status");
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    ASSERT_TRUE(setup.open(options));
    // From here on the window's status reads wait: none sees the commit first. One begun before
    // ends first, and reads the HEAD from before the commit.
    git.armEveryRun();
    const RepositoryStore& store = setup.window->store();
    // Goes on once a status read is being held or no refresh is in flight. A read that began
    // before the arming has then ended, so it cannot report the commit made next.
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding() || !store.isRefreshInFlight(); }));
    const std::string behind =
        setup.repo.commit_file("third.txt", "changed behind the window\n", "behind");
    FileInspectionView* view = setup.inspect(RepositoryFileAction::fileHistory);
    ASSERT_NE(view, nullptr);
    const FileInspectionStore& inspection = view->store();
    ASSERT_TRUE(inspection.error().has_value());
    EXPECT_EQ(inspection.error()->toStdString(),
              "HEAD moved while the history was read; try again.");
    auto* shownError = view->findChild<QLabel*>(QStringLiteral("fileInspection.historyError"));
    ASSERT_NE(shownError, nullptr);
    EXPECT_TRUE(shownError->isVisible());
    EXPECT_EQ(shownError->text(), *inspection.error());
    // What the walk listed before the check stays under the error: the history it began at.
    const std::vector<std::string> before = inspectionLinesOf(setup.repo.git(
        {"log", "--follow", "--topo-order", "--format=%H", "HEAD~", "--", "third.txt"}));
    // Checks that each listed commit belongs to the older history, not that all of it is there:
    // the walk may have listed any part of it before it failed, or none.
    for (const bindings::CommitSummary& commit : inspection.commits()) {
        EXPECT_NE(std::ranges::find(before, commit.oid), before.end()) << commit.oid;
    }

    const QString retryText = LocalizedText::forAction(LocalizedText::actionRetry());
    QPushButton* retry = nullptr;
    // Other panes may have buttons with the same text, so visibility decides which one is meant.
    for (QPushButton* button : view->findChildren<QPushButton*>()) {
        if (button->text() == retryText && button->isVisible()) {
            retry = button;
        }
    }
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(inspection.isLoading());
    ASSERT_TRUE(settledInspection(inspection));
    ASSERT_FALSE(inspection.error().has_value()) << inspection.error()->toStdString();
    const std::vector<std::string> expected = inspectionLinesOf(setup.repo.git(
        {"log", "--follow", "--topo-order", "--format=%H", "HEAD", "--", "third.txt"}));
    ASSERT_FALSE(expected.empty());
    // The new commit's hash comes first, although the status reads are held until the end of the
    // test. The retry must therefore have found the moved HEAD by itself.
    EXPECT_EQ(expected.front(), behind);
    std::vector<std::string> listed;
    for (const bindings::CommitSummary& commit : inspection.commits()) {
        listed.push_back(commit.oid);
    }
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(shownError->isVisible());
    git.release();
}

// A history longer than a page: the commits of each page reach the table in batches, and after
// every page the table lists exactly git's first commits, in git's order, with the newest selected.
TEST(FileInspectionView, AHistoryOfSeveralPagesListsGitsCommitsInOrderPageByPage) {
    RenamedTwice setup;
    // Enough for two full pages of 100 and a last one of 30.
    constexpr int commits = 230;
    std::string stream;
    for (int version = 1; version <= commits; ++version) {
        const std::string message = "paged " + std::to_string(version) + "\n";
        const std::string content = "version " + std::to_string(version) + "\n";
        // The same fast-import stream as for the long lines: sizes in bytes before each text, and
        // a parent named for the first commit only. paged.txt exists in these commits alone, so
        // its history is exactly as long as the loop.
        stream +=
            "commit refs/heads/main\ncommitter T <t@e> " + std::to_string(1700000000 + version) +
            " +0000\ndata " + std::to_string(message.size()) + "\n" + message +
            (version == 1 ? "from refs/heads/main^0\n" : "") + "M 100644 inline paged.txt\ndata " +
            std::to_string(content.size()) + "\n" + content + "\n";
    }
    setup.repo.git({"fast-import", "--quiet"}, stream);
    setup.repo.git({"reset", "--quiet", "--hard"});
    ASSERT_TRUE(setup.open());
    const std::string path = "paged.txt";
    setup.window->store().openFileInspection(RepositoryFileAction::fileHistory,
                                             {store::PathBytes(path.begin(), path.end()),
                                              QString::fromStdString(path), std::nullopt, false});
    ASSERT_TRUE(test::waitFor([] { return shownInspectionWindows().size() == 1; }));
    auto* view = shownInspectionWindows().front()->findChild<FileInspectionView*>();
    ASSERT_NE(view, nullptr);
    FileInspectionStore& inspection = view->store();

    const std::vector<std::string> expected = inspectionLinesOf(
        setup.repo.git({"log", "--follow", "--topo-order", "--format=%H", "HEAD", "--", path}));
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(commits));
    HistoryTableView& table = *view->historyTable();
    // The numbers are the rows expected after each page: 100, 200 and then all 230. Each turn
    // checks the whole list from the top, so a page that was added twice, left out or put in the
    // wrong place would show.
    for (const std::size_t listed : {std::size_t{100}, std::size_t{200}, expected.size()}) {
        SCOPED_TRACE(listed);
        ASSERT_TRUE(settledInspection(inspection));
        ASSERT_FALSE(inspection.error().has_value()) << inspection.error()->toStdString();
        std::vector<std::string> shown;
        for (const bindings::CommitSummary& commit : table.historyModel().commits()) {
            shown.push_back(commit.oid);
        }
        EXPECT_EQ(shown, std::vector(expected.begin(),
                                     expected.begin() + static_cast<std::ptrdiff_t>(listed)));
        EXPECT_EQ(table.model()->rowCount(), static_cast<int>(listed));
        EXPECT_EQ(inspection.selectedOID(), expected.front());
        // The button is there as long as commits remain: at 100 and 200 of 230, but not at 230.
        EXPECT_EQ(view->loadMoreButton()->isVisible(), listed < expected.size());
        if (listed < expected.size()) {
            // The page asked for here is waited for at the start of the next turn.
            view->loadMoreButton()->click();
        }
    }
}

// A file history's load starts before the inspection's window is built, a blame's once the view
// shows; the view shows the load that runs, which ends as it would have.
TEST(FileInspectionView, AFileHistoryStartsItsGitBeforeTheWindowIsBuilt) {
    RenamedTwice setup;
    ASSERT_TRUE(setup.open());
    const std::string path = "third.txt";
    for (const FileInspectionStore::Mode mode :
         {FileInspectionStore::Mode::blame, FileInspectionStore::Mode::history}) {
        const bool blame = mode == FileInspectionStore::Mode::blame;
        SCOPED_TRACE(blame ? "blame" : "history");
        // Builds the store by hand and hands it to a window controller of its own, so that the
        // test can listen to the store before the window is made. The git client is borrowed from
        // the repository window.
        auto inspection = std::make_shared<FileInspectionStore>(
            QPointer<client::GitClient>(&setup.window->store().gitClient()),
            store::RepositoryFileActionTarget{store::PathBytes(path.begin(), path.end()),
                                              QString::fromStdString(path), std::nullopt, false},
            std::nullopt, false, mode);
        std::optional<bool> viewBuiltAtStart;
        QObject::connect(
            inspection.get(), &FileInspectionStore::changed, inspection.get(),
            [&](FileInspectionStore::Property property) {
                // Notes only the first time a load starts; later changes find the optional already
                // filled. The question is whether a visible view is showing this very store at
                // that moment, so the waiting window of the tab, which is hidden, does not count.
                if (property == FileInspectionStore::Property::isLoading &&
                    inspection->isLoading() && !viewBuiltAtStart) {
                    const QWidgetList widgets = QApplication::allWidgets();
                    viewBuiltAtStart =
                        std::any_of(widgets.begin(), widgets.end(), [&](QWidget* widget) {
                            // Windows made ahead have no model until shown.
                            auto* view = qobject_cast<FileInspectionView*>(widget);
                            return view && view->isVisible() && &view->store() == inspection.get();
                        });
                }
            });
        FileInspectionWindowController controller;
        controller.show(inspection, {});
        ASSERT_NE(controller.view(), nullptr);
        // True is expected for the blame and false for the history. Had no load started, the
        // optional would be empty and equal to neither.
        EXPECT_EQ(viewBuiltAtStart, std::optional(blame));
        EXPECT_TRUE(controller.view()->cancelButton()->isVisible());
        ASSERT_TRUE(settledInspection(*inspection));
        EXPECT_FALSE(inspection->error().has_value());
        if (blame) {
            ASSERT_TRUE(inspection->blame().has_value());
            EXPECT_EQ(controller.view()->blameTable()->model()->rowCount(),
                      static_cast<int>(inspection->blame()->lines.size()));
        } else {
            const std::string followed =
                setup.repo.git({"log", "--follow", "--format=%H", "--", "third.txt"});
            // git ends each hash with a newline, so counting newlines counts commits.
            EXPECT_EQ(inspection->commits().size(),
                      static_cast<std::size_t>(std::count(followed.begin(), followed.end(), '\n')));
            EXPECT_GT(inspection->commits().size(), 1u);
        }
        controller.closeWindow();
        // Closing marks the store as cancelled even though its load had already finished.
        EXPECT_TRUE(inspection->isCancelled());
    }
}

// The views of hidden windows that wait for an inspection.
std::vector<FileInspectionView*> waitingInspectionViews() {
    std::vector<FileInspectionView*> waiting;
    // Counts top-level windows that are hidden and contain an inspection view, the opposite of
    // what shownInspectionWindows gathers. The pointers are borrowed, so the tests keep them in a
    // QPointer when events are served in between.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* view = widget->findChild<FileInspectionView*>();
        if (view && !widget->isVisible()) {
            waiting.push_back(view);
        }
    }
    return waiting;
}

// A tab that waits makes the window of its next inspection, and each closed inspection leaves a
// new one: an inspection shows in a window made before it was asked for, with its own file and
// nothing of the one before, and the tab's window takes its waiting window with it.
TEST(FileInspectionView, EachInspectionShowsInAFreshWindowMadeBeforeItWasAskedFor) {
    RenamedTwice setup;
    ASSERT_TRUE(setup.open());
    ASSERT_TRUE(test::waitFor([] { return waitingInspectionViews().size() == 1; }));
    // The QPointer remembers which view was waiting, to compare it with the one shown later, and
    // turns null when that view is destroyed.
    QPointer<FileInspectionView> ahead = waitingInspectionViews().front();
    EXPECT_TRUE(shownInspectionWindows().empty());

    FileInspectionView* history = setup.inspect(RepositoryFileAction::fileHistory);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history, ahead.data());
    EXPECT_TRUE(waitingInspectionViews().empty()) << "the waiting window was taken";
    // The label may shorten what it displays, so the full text is asked for.
    EXPECT_EQ(static_cast<MiddleElidedLabel*>(history->pathLabel())->fullText(),
              QStringLiteral("third.txt"));
    const std::string followed = setup.repo.git(
        {"log", "--follow", "--topo-order", "--format=%H", "HEAD", "--", "third.txt"});
    EXPECT_EQ(history->historyTable()->historyModel().commits().size(),
              static_cast<std::size_t>(std::count(followed.begin(), followed.end(), '\n')));

    // Closed as the user closes it: the next window waits at once, hidden.
    QTest::mouseClick(history->closeButton(), Qt::LeftButton);
    // Waits for the old view to be really destroyed. A view that was only hidden could be used
    // again and would count among the waiting ones below.
    ASSERT_TRUE(test::waitFor([&] { return ahead.isNull(); }));
    ASSERT_EQ(waitingInspectionViews().size(), 1u);
    QPointer<FileInspectionView> next = waitingInspectionViews().front();

    // Another file in the other mode: whatever the second window had taken over from the first
    // would show in the path, the mode or the rows.
    const std::string other = "other.txt";
    setup.window->store().openFileInspection(
        RepositoryFileAction::blame,
        {store::PathBytes(other.begin(), other.end()), QString::fromStdString(other),
         QStringLiteral("HEAD"), false});
    ASSERT_TRUE(test::waitFor([] { return shownInspectionWindows().size() == 1; }));
    FileInspectionView* blame = shownInspectionWindows().front()->findChild<FileInspectionView*>();
    EXPECT_EQ(blame, next.data());
    ASSERT_TRUE(settledInspection(blame->store()));
    ASSERT_TRUE(blame->store().blame().has_value());
    EXPECT_EQ(static_cast<MiddleElidedLabel*>(blame->pathLabel())->fullText(),
              QString::fromStdString(other));
    EXPECT_TRUE(blame->blameButton()->isChecked());
    EXPECT_EQ(blame->listContent()->isAncestorOf(blame->blameTable()), true);
    // other.txt has a single line.
    EXPECT_EQ(blame->blameTable()->model()->rowCount(), 1);
    EXPECT_EQ(blame->historyTable()->historyModel().commits().size(), 0u)
        << "nothing of the history before";

    // Closing the repository window leaves no inspection window behind.
    QPointer<FileInspectionView> shown = blame;
    // Deletes the window while an inspection is shown and unfinished business is possible; the
    // fixture's QPointer turns null, so its destructor does nothing more.
    setup.window->closeNow();
    delete setup.window.data();
    EXPECT_TRUE(test::waitFor([&] { return shown.isNull(); }));
    EXPECT_TRUE(waitingInspectionViews().empty());
}

// A blame's session opens before its load, while the window is built, and its git starts
// blaming then; the load streams from that git, which runs once. A session opened so and never
// loaded from stops its git when the inspection goes.
TEST(FileInspectionView, ABlamesGitStartsBeforeItsLoadAndStopsWithAnUnusedSession) {
    RenamedTwice setup;
    // The added line makes the working tree differ from HEAD without removing anything, which lets
    // the last check compare all blamed lines with git's without filtering.
    setup.repo.write("third.txt", setup.repo.read("third.txt") + "a local line\n");
    test::HeldGit git("blame");
    git.armEveryRun();
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    ASSERT_TRUE(setup.open(options));
    const std::string path = "third.txt";
    // Each call makes a new store for the same file, so the two blocks share no session. Both use
    // the repository window's git client and with it the held git.
    const auto inspectionOf = [&] {
        return std::make_shared<FileInspectionStore>(
            QPointer<client::GitClient>(&setup.window->store().gitClient()),
            store::RepositoryFileActionTarget{store::PathBytes(path.begin(), path.end()),
                                              QString::fromStdString(path), std::nullopt, false},
            std::nullopt, false, FileInspectionStore::Mode::blame);
    };
    {
        SCOPED_TRACE("never loaded from");
        auto inspection = inspectionOf();
        inspection->openBlameSessionAhead();
        ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));
        EXPECT_FALSE(inspection->isLoading());
        // Drops the only reference. git is still held at this point, so the process can end only
        // because the store's end stops it.
        inspection.reset();
        EXPECT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
    }
    git.release();
    {
        SCOPED_TRACE("loaded from");
        // The total already includes the run of the first block, so the second block counts from
        // here.
        const std::size_t before = git.heldRuns();
        auto inspection = inspectionOf();
        inspection->openBlameSessionAhead();
        // One run more means that the session has started its git, although isLoading() is still
        // false. The same total after the load shows that the load did not start another.
        ASSERT_TRUE(test::waitFor([&] { return git.heldRuns() == before + 1; }));
        EXPECT_FALSE(inspection->isLoading());
        FileInspectionWindowController controller;
        controller.show(inspection, {});
        ASSERT_NE(controller.view(), nullptr);
        ASSERT_TRUE(settledInspection(*inspection));
        EXPECT_FALSE(inspection->error().has_value());
        EXPECT_EQ(git.heldRuns(), before + 1)
            << "the load streamed from the git the session started";
        ASSERT_TRUE(inspection->blame().has_value());
        expectWorkingTreeBlame(setup.repo, inspection->blame()->lines);
        controller.closeWindow();
    }
}

// Lines a streamed blame shows before git has blamed any of them: numbered, no commit yet.
std::vector<bindings::BlameLine> unblamedLines(std::size_t count) {
    // Line n sits at index n - 1. The tests below rely on this, as a range names its lines by
    // number while the filled rows count from zero.
    std::vector<bindings::BlameLine> lines(count);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        lines[index].lineNumber = index + 1;
        lines[index].content = "line " + std::to_string(index + 1);
    }
    return lines;
}

// A streamed blame shows its lines first and fills in their commits where they are: the rows
// stay, and so does the line the user selected meanwhile, which is reported again once it has its
// commit; a new blame starts afresh.
TEST(BlameTable, FillsInAStreamedBlameWithoutLosingTheSelection) {
    std::vector<bindings::BlameLine> lines = unblamedLines(3);
    BlameTableView table;
    table.resize(800, 300);
    std::vector<std::pair<std::uint64_t, std::string>> selected;
    // Hands the table a pointer to the same vector each time. The revision tells it that the
    // contents have changed, the epoch that a different blame has begun; the test varies the two
    // separately.
    const auto input = [&](std::int64_t revision, std::int64_t epoch) {
        BlameTableView::Input given;
        given.lines = &lines;
        given.contentRevision = revision;
        given.epoch = epoch;
        given.onSelect = [&](const bindings::BlameLine& line) {
            selected.emplace_back(line.lineNumber, line.oid);
        };
        table.setInput(std::move(given));
    };
    input(1, 1);
    const BlameTableModel& model = table.blameModel();
    EXPECT_EQ(model.index(1, BlameTableModel::commitColumn).data().toString(), QString());
    EXPECT_EQ(model.index(1, BlameTableModel::descriptionColumn).data().toString(), QString());
    EXPECT_EQ(model.index(1, BlameTableModel::contentColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("line 2"));
    table.selectRow(1);
    // Selecting a line that has no commit yet is reported too, with an empty hash.
    ASSERT_EQ(selected, (std::vector<std::pair<std::uint64_t, std::string>>{{2, ""}}));

    std::vector<bindings::BlameRange> ranges(1);
    ranges[0].first.oid = std::string(40, 'a');
    ranges[0].first.author = "Ann";
    ranges[0].first.summary = "Fix";
    ranges[0].first.lineNumber = 2;
    ranges[0].first.originalLine = 5;
    ranges[0].lineCount = 2;
    applyBlameRanges(lines, ranges);
    input(2, 1);
    // The column shows the first ten characters of the hash.
    EXPECT_EQ(model.index(1, BlameTableModel::commitColumn).data().toString(),
              QString(10, QLatin1Char('a')));
    EXPECT_EQ(model.index(2, BlameTableModel::descriptionColumn).data().toString(),
              QStringLiteral("Ann: Fix"));
    EXPECT_EQ(lines[2].originalLine, 6U);
    // A range brings the commit but no text, so the line's own content must survive.
    EXPECT_EQ(lines[2].content, "line 3");
    EXPECT_TRUE(lines[0].oid.empty());
    EXPECT_TRUE(table.selectionModel()->isRowSelected(1));
    // The user did nothing between the two reports: the second comes from the fill-in, because the
    // selected line now has its commit.
    EXPECT_EQ(selected, (std::vector<std::pair<std::uint64_t, std::string>>{
                            {2, ""}, {2, std::string(40, 'a')}}));

    // A fill-in of other lines reports nothing.
    ranges[0].first.lineNumber = 1;
    ranges[0].lineCount = 1;
    applyBlameRanges(lines, ranges);
    input(3, 1);
    EXPECT_EQ(selected.size(), 2U);

    // The lines are the same, but the new epoch makes this another blame, so the selection must
    // not be carried over.
    input(4, 2);
    EXPECT_FALSE(table.selectionModel()->hasSelection());
}

// Every line of a range gets all of its commit, the last one as well as those before it; a range
// stops at a line that is not the one it names, and one that names no line changes nothing.
TEST(BlameTable, ARangeGivesEachOfItsLinesTheWholeCommit) {
    std::vector<bindings::BlameLine> lines = unblamedLines(6);
    lines[4].lineNumber = 40;
    // Original numbers are ten times the line number, so a mix-up of the two kinds of number
    // cannot go unnoticed.
    const auto range = [](std::uint64_t line, std::uint64_t count, char oid) {
        bindings::BlameRange made;
        made.first.oid = std::string(40, oid);
        made.first.author = "An author whose name is longer than a short string";
        made.first.authorEmail = "<author.with.a.long.address@example.com>";
        made.first.authorTime = 1700000000;
        made.first.summary = "A summary longer than the short strings kept in place";
        made.first.originalLine = 10 * line;
        made.first.lineNumber = line;
        made.first.originalPath = {'o', 'l', 'd'};
        made.lineCount = count;
        return made;
    };
    const std::vector<bindings::BlameRange> ranges = {range(1, 3, 'a'), range(4, 3, 'b'),
                                                      range(0, 1, 'c'), range(7, 1, 'd')};
    EXPECT_EQ(applyBlameRanges(lines, ranges), (BlameFilledRows{{0, 3}, {3, 1}}));
    for (std::size_t index = 0; index < 4; ++index) {
        const bindings::BlameRange& given = ranges[index < 3 ? 0 : 1];
        // The first range covers indexes 0 to 2 and its original numbers run from 10 to 12. Index
        // 3 is the first line of the second range and gets 40.
        const std::uint64_t offset = index < 3 ? index : 0;
        bindings::BlameLine expected = given.first;
        expected.lineNumber = index + 1;
        expected.originalLine = given.first.originalLine + offset;
        expected.content = "line " + std::to_string(index + 1);
        EXPECT_EQ(lines[index], expected) << "line " << index + 1;
    }
    EXPECT_TRUE(lines[4].oid.empty());
    EXPECT_TRUE(lines[5].oid.empty());
}

// A long blame streams in batches all over the file: a batch paints the table again only in the
// rows in sight that it reached, and a revision the table did not see fills in every row.
TEST(BlameTable, AFillInIsAskedForAgainOnlyInTheRowsInSightItReached) {
    std::vector<bindings::BlameLine> lines = unblamedLines(1000);
    BlameTableView table;
    table.resize(800, 300);
    table.show();
    BlameFilledRows filled;
    // filledRevision names the revision that the filled rows describe. The table may trust them
    // only if that revision is the one being set and the one before it was seen; the last two
    // steps of the test break one of these conditions each.
    const auto input = [&](std::int64_t revision, std::int64_t filledRevision) {
        BlameTableView::Input given;
        given.lines = &lines;
        given.contentRevision = revision;
        given.epoch = 1;
        given.filledRows = &filled;
        given.filledRevision = filledRevision;
        table.setInput(std::move(given));
    };
    // Applies ranges given as a line and a count, and keeps the rows that were really filled for
    // the next input().
    const auto fill = [&](std::vector<std::pair<std::uint64_t, std::uint64_t>> runs) {
        std::vector<bindings::BlameRange> ranges;
        for (const auto& [line, count] : runs) {
            bindings::BlameRange& range = ranges.emplace_back();
            range.first.oid = std::string(40, 'b');
            range.first.lineNumber = line;
            range.lineCount = count;
        }
        filled = applyBlameRanges(lines, ranges);
    };
    input(1, -1);
    // The new rows are laid out, and the scroll bars fitted to them, when the events are served.
    QApplication::processEvents();
    const BlameTableModel& model = table.blameModel();
    const int lastInSight = table.rowAt(table.viewport()->height() - 1);
    // The rest depends on these bounds: row 4 must be in sight at first, and the rows from 699 on
    // must not.
    ASSERT_GT(lastInSight, 4);
    ASSERT_LT(lastInSight, 100);
    QSignalSpy asked(&model, &QAbstractItemModel::dataChanged);
    // Takes the newest signal off the list and answers its first and last row. Two signals are
    // therefore read in reverse order, and once all are read the next count starts from zero
    // again.
    const auto askedRows = [&] {
        const QList<QVariant> last = asked.takeLast();
        return std::pair(last[0].toModelIndex().row(), last[1].toModelIndex().row());
    };

    // Out of sight, and the end of a range that runs past the last line.
    fill({{900, 2}, {999, 5}});
    EXPECT_EQ(filled, (BlameFilledRows{{899, 2}, {998, 2}}));
    input(2, 2);
    EXPECT_EQ(asked.count(), 0);
    // The model already answers with the new commit; it merely did not ask for a repaint of rows
    // that nobody sees.
    EXPECT_EQ(model.index(899, BlameTableModel::commitColumn).data().toString(),
              QString(10, QLatin1Char('b')));

    fill({{700, 1}, {5, 1}});
    input(3, 3);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(askedRows(), std::pair(4, 4));

    // Two runs in sight, one of them running past its bottom.
    fill({{2, 2}, {lastInSight, 10}});
    input(4, 4);
    ASSERT_EQ(asked.count(), 2);
    EXPECT_EQ(askedRows(), std::pair(lastInSight - 1, lastInSight));
    EXPECT_EQ(askedRows(), std::pair(1, 2));

    // Where the user scrolled to, with a run that begins above its top.
    table.scrollTo(model.index(950, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    // Read from the table rather than assumed to be 950, since the scroll position decides what is
    // in sight.
    const int top = table.rowAt(0);
    ASSERT_GT(top, lastInSight);
    fill({{960, 1}, {static_cast<std::uint64_t>(top) - 4, 7}});
    input(5, 5);
    ASSERT_EQ(asked.count(), 2);
    // Line top - 4 is row top - 5, and seven rows from there reach top + 1. The five rows above
    // the viewport are cut off, which leaves top and top + 1.
    EXPECT_EQ(askedRows(), std::pair(top, top + 1));
    EXPECT_EQ(askedRows(), std::pair(959, 959));

    // A skipped revision, and a change that is no fill-in, ask for every row.
    fill({{10, 1}});
    // The table last saw revision 5. The filled rows tell what changed from 6 to 7, but not what 6
    // had changed, so all 1000 rows are asked for.
    input(7, 7);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(askedRows(), std::pair(0, 999));
    // Here the revision moves to 8 while the filled rows still describe 7, so they say nothing
    // about this change.
    input(8, 7);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(askedRows(), std::pair(0, 999));
}

}  // namespace
}  // namespace corvane::views
