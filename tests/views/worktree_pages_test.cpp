/*
 * Works the worktrees page through clicks and keys and compares its rows with what git lists.
 * gitWorktrees and pageRows turn the two sources into the same Listed values, so one equality
 * covers path, commit, branch, lock and order. The first test adds worktrees in a single window
 * and then removes some of them, so each step depends on the state the earlier ones left. The
 * second replaces the file manager and the desktop's URL handling with recorders to see exactly
 * what Reveal asks for. Rows are found again by path after waits, since a reload may rebuild them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_support/file_manager_bus.h"
#include "platform/file_manager.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/page_window_testing.h"
#include "views/pages/worktree_sheets.h"
#include "views/pages/worktree_view.h"
#include "windows/repository_tab_workspace.h"

// The worktrees page, its create and removal sheets and its menu, used as a person would, each
// step checked with git.
namespace corvane::views {
namespace {

using test::TempRepo;
using testing::PageWindow;
using text::LocalizedText;

namespace fs = std::filesystem;

// The common form for a row from git and a row from the page. The branch is empty when none is
// checked out, as in a detached or bare worktree.
struct Listed {
    std::string path;
    std::string head;
    std::string branch;
    bool locked = false;
    // Compares all four fields; comparing two vectors of rows therefore checks their order as
    // well.
    bool operator==(const Listed&) const = default;
};

// GoogleTest uses this operator to print rows when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Listed& row) {
    return out << row.path << " " << row.head << " " << row.branch << (row.locked ? " locked" : "");
}

std::vector<Listed> gitWorktrees(const TempRepo& repo) {
    std::vector<Listed> rows;
    // The porcelain format is meant for scripts: each worktree is a group of lines that begins
    // with its path and ends with a blank line.
    const std::string text = repo.git({"worktree", "list", "--porcelain"});
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (line.starts_with("worktree ")) {
            // Starts a new row with its path only; the lines that follow fill in the rest. Since
            // git prints this line first in each group, rows.back() exists when the other branches
            // use it.
            rows.push_back({line.substr(9)});
        } else if (line.starts_with("HEAD ")) {
            rows.back().head = line.substr(5);
        } else if (line.starts_with("branch refs/heads/")) {
            // The prefix "branch refs/heads/" is 7 + 11 = 18 characters, so "branch
            // refs/heads/feature" leaves "feature". A detached worktree has no such line and keeps
            // the empty branch.
            rows.back().branch = line.substr(18);
        } else if (line.starts_with("locked")) {
            rows.back().locked = true;
        }
    }
    return rows;
}

std::vector<Listed> pageRows(const WorktreeView& page) {
    std::vector<Listed> rows;
    for (const WorktreeRow* row : page.rows()) {
        const bindings::WorktreeInfo& worktree = row->worktree();
        // An absent branch becomes an empty string to match the parsed rows, so the comparison
        // cannot tell the two apart; the detached step below checks for nullopt directly.
        rows.push_back({worktree.displayPath, worktree.headOid, worktree.branch.value_or(""),
                        worktree.isLocked});
        // Checked on every conversion: the lock label exists exactly when the worktree is locked.
        EXPECT_EQ(row->lockLabel() != nullptr, worktree.isLocked);
    }
    return rows;
}

// Compares paths as written, without asking the file system, so two spellings of one folder
// through a symbolic link do not match. Returns null when no row has the path, which waits have to
// test before using the row.
WorktreeRow* rowFor(const WorktreeView& page, const fs::path& path) {
    for (WorktreeRow* row : page.rows()) {
        if (fs::path(row->worktree().displayPath) == path) {
            return row;
        }
    }
    return nullptr;
}

std::vector<QString> itemTexts(const QMenu& menu) {
    std::vector<QString> texts;
    for (const QAction* action : menu.actions()) {
        // Separators are actions too, and have to be left out for the result to match the visible
        // entries.
        if (!action->isSeparator()) {
            texts.push_back(action->text());
        }
    }
    return texts;
}

// Finds an action by object name, which does not change with the interface language. Null means
// the menu has no such entry.
QAction* itemNamed(const QMenu& menu, const QString& name) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() == name) {
            return action;
        }
    }
    return nullptr;
}

// Two commits, so that HEAD~1 exists for the detached worktree, and a branch "feature" that no
// worktree has checked out. The new worktrees go into a folder outside the repository, where they
// cannot appear as its untracked files.
struct WorktreeRepo {
    TempRepo repo;
    test::TempDir folders{"corvane-worktrees"};
    fs::path home;
    WorktreeRepo() {
        repo.commit_file("a.txt", "a\n", "base");
        repo.commit_file("a.txt", "b\n", "second");
        repo.git({"branch", "feature"});
        // Resolves symbolic links once, so paths built from it have the spelling the page is
        // expected to show.
        home = fs::canonical(folders.path());
    }
};

// Picks an entry with the keyboard, as a person steps through a closed picker.
void choose(QComboBox* picker, int index) {
    picker->setFocus();
    // Each key press moves one entry towards the index: from 0 to 2 takes two presses of Down. The
    // step limit ends the loop even if the index can't be reached.
    for (int step = 0; step < picker->count() && picker->currentIndex() != index; ++step) {
        QTest::keyClick(picker, picker->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
}

TEST(WorktreePages, CreateOpenLockAndRemoveMatchGit) {
    WorktreeRepo setup;
    TempRepo& repo = setup.repo;
    PageWindow tab(repo.path());
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    WorktreeView* page = tab.show<WorktreeView>(store::WorkspaceSection::worktrees);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && page->rows().size() == 1; }));
    // Establishes that page and git agree on the starting state, before any step changes it.
    EXPECT_EQ(pageRows(*page), gitWorktrees(repo));
    EXPECT_FALSE(page->rows().front()->openButton()->isEnabled()) << "the tab's own worktree";
    EXPECT_FALSE(page->rows().front()->removeButton()->isEnabled()) << "the main worktree";

    // A new branch: the defaults, a relative path refused, an absolute one taken.
    PageWindow::click(page->createButton());
    WorktreeCreateView* sheet = tab.shown<WorktreeCreateView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->newBranchField()->text(), QStringLiteral("worktree-2"));
    EXPECT_EQ(sheet->pathField()->text(), QString());
    EXPECT_EQ(sheet->startPointField()->text().toStdString(), repo.rev_parse("HEAD"));
    EXPECT_FALSE(sheet->trackToggle()->isChecked());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    // Typing a relative path leaves the button disabled, and the absolute path typed next enables
    // it, so the path alone decides here.
    PageWindow::type(sheet->pathField(), QStringLiteral("relative/place"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    const fs::path created = setup.home / "created";
    PageWindow::type(sheet->pathField(), QString::fromStdString(created.string()));
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    test::saveScreenshot(*tab.window, "worktree_create_sheet");
    PageWindow::click(sheet->confirmButton());
    // The creation may finish before a poll sees it running, so a closed sheet ends the wait as
    // well.
    ASSERT_TRUE(test::waitFor([&] { return store.isMutating() || !tab.host().showsSheet(); }));
    test::saveScreenshot(*tab.window, "worktree_create_running");
    // If the sheet stays open, its own error text explains the failure.
    ASSERT_TRUE(tab.gone()) << sheet->errorLabel()->text().toStdString();
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && page->rows().size() == 2; }));
    EXPECT_EQ(pageRows(*page), gitWorktrees(repo));
    EXPECT_EQ(rowFor(*page, created)->worktree().branch, std::optional<std::string>("worktree-2"));

    // An existing branch: the first one no worktree has is offered; main is listed but not.
    PageWindow::click(page->createButton());
    sheet = tab.shown<WorktreeCreateView>();
    ASSERT_NE(sheet, nullptr);
    // Index 1 is the existing-branch mode, as the store confirms on the next line; index 2, used
    // further down, detaches.
    choose(sheet->modePicker(), 1);
    EXPECT_EQ(store.worktreeBranchMode(), store::WorktreeBranchMode::existingBranch);
    EXPECT_FALSE(sheet->newBranchField()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->existingBranchPicker()->currentText(), QStringLiteral("feature"));
    const fs::path existing = setup.home / "existing";
    PageWindow::type(sheet->pathField(), QString::fromStdString(existing.string()));
    // An existing branch waits for the list of worktrees the sheet's opening reloads.
    ASSERT_TRUE(test::waitFor([&] { return sheet->confirmButton()->isEnabled(); }));
    PageWindow::click(sheet->confirmButton());
    ASSERT_TRUE(tab.gone()) << sheet->errorLabel()->text().toStdString();
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && page->rows().size() == 3; }));
    EXPECT_EQ(pageRows(*page), gitWorktrees(repo));
    EXPECT_EQ(rowFor(*page, existing)->worktree().branch, std::optional<std::string>("feature"));

    // Detached at the first commit.
    PageWindow::click(page->createButton());
    sheet = tab.shown<WorktreeCreateView>();
    ASSERT_NE(sheet, nullptr);
    choose(sheet->modePicker(), 2);
    EXPECT_FALSE(sheet->newBranchField()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->startPointField()->isVisibleTo(sheet));
    PageWindow::type(sheet->startPointField(), QStringLiteral("HEAD~1"));
    const fs::path detached = setup.home / "detached";
    PageWindow::type(sheet->pathField(), QString::fromStdString(detached.string()));
    // Return in the path field has to confirm the sheet just as its button does.
    QTest::keyClick(sheet->pathField(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && page->rows().size() == 4; }));
    EXPECT_EQ(pageRows(*page), gitWorktrees(repo));
    // Distinguishes no branch from an empty name, which the row comparison above does not.
    EXPECT_EQ(rowFor(*page, detached)->worktree().branch, std::nullopt);
    EXPECT_EQ(rowFor(*page, detached)->titleLabel()->text(), LocalizedText::worktreeDetached());
    EXPECT_EQ(rowFor(*page, detached)->worktree().headOid, repo.rev_parse("HEAD~1"));

    // A locked worktree shows its lock and cannot be removed, from the row or the menu.
    repo.git({"worktree", "lock", detached.string()});
    PageWindow::click(page->refreshButton());
    // Waits for the reload as well as the label, and tests the row for null first, since it may be
    // absent while the list is rebuilt.
    ASSERT_TRUE(test::waitFor([&] {
        return tab.idle() && !store.isLoadingWorktrees() && rowFor(*page, detached) &&
               rowFor(*page, detached)->lockLabel() != nullptr;
    }));
    EXPECT_EQ(pageRows(*page), gitWorktrees(repo));
    EXPECT_EQ(rowFor(*page, detached)->lockLabel()->toolTip(), LocalizedText::stateLocked());
    EXPECT_FALSE(rowFor(*page, detached)->removeButton()->isEnabled());
    // Clicking the row selects it, and the menu is then built for that selection.
    PageWindow::click(rowFor(*page, detached));
    std::unique_ptr<QMenu> menu = page->menuForSelection();
    EXPECT_FALSE(itemNamed(*menu, QStringLiteral("worktree.context.remove"))->isEnabled());
    // Goes past the disabled controls and calls the request itself: it must refuse a locked
    // worktree too, leaving no confirmation to show.
    requestWorktreeRemoval(store, rowFor(*page, detached)->worktree());
    EXPECT_FALSE(store.worktreeRemoveConfirmation().has_value());
    test::saveScreenshot(*tab.window, "worktree_page_list");

    // The menus: without a row only creation and refresh.
    EXPECT_EQ(itemTexts(*page->headerMenu()),
              (std::vector<QString>{LocalizedText::forAction(LocalizedText::worktreeCreate()),
                                    LocalizedText::forAction(LocalizedText::actionRefresh())}));
    // This is still the menu made for the locked row; its disabled removal entry counts like the
    // others.
    EXPECT_EQ(itemTexts(*menu).size(), 6u);

    // Reveal shows the folder in the file manager.
    std::vector<std::string> revealed;
    // Replaces the page's reveal action with a recorder, so the click leaves the real file manager
    // alone.
    page->reveal = [&](const std::string& path) { revealed.push_back(path); };
    PageWindow::click(rowFor(*page, existing)->revealButton());
    EXPECT_EQ(revealed, std::vector<std::string>{existing.string()});

    // Open in a new tab of the window.
    PageWindow::click(rowFor(*page, existing)->openButton());
    // The new tab is expected last in the list, and its own store has to settle before the test
    // moves on.
    ASSERT_TRUE(test::waitFor([&] {
        const auto& tabs = tab.window->workspace().tabs();
        return tabs.size() == 2 && tabs.back()->store() && testing::settled(*tabs.back()->store());
    }));
    // Both the store and the page held by this test belong to the first tab, so it must be in
    // front again before they are used.
    windows::RepositoryTabSession* first = tab.window->workspace().tabs().front();
    tab.window->workspace().selectTab(first->id());
    ASSERT_TRUE(test::waitFor([&] { return store.isTabVisible() && tab.idle(); }));

    // A worktree another tab shows cannot be removed.
    ASSERT_TRUE(test::waitFor(
        [&] { return !store.canRemoveWorktree(rowFor(*page, existing)->worktree()); }));
    EXPECT_FALSE(rowFor(*page, existing)->removeButton()->isEnabled());

    // A clean worktree goes at once; its branch stays.
    ASSERT_TRUE(rowFor(*page, created)->removeButton()->isEnabled());
    PageWindow::click(rowFor(*page, created)->removeButton());
    WorktreeRemoveView* removal = tab.shown<WorktreeRemoveView>();
    ASSERT_NE(removal, nullptr);
    EXPECT_FALSE(removal->forceToggle()->isChecked());
    EXPECT_FALSE(removal->forceWarning()->isVisibleTo(removal));
    test::saveScreenshot(*tab.window, "worktree_remove_sheet");
    PageWindow::click(removal->confirmButton());
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && page->rows().size() == 3; }));
    EXPECT_EQ(pageRows(*page), gitWorktrees(repo));
    EXPECT_FALSE(fs::exists(created));
    // The branch name still resolving to HEAD shows that only the worktree went.
    EXPECT_EQ(repo.rev_parse("worktree-2"), repo.rev_parse("HEAD"));

    // A dirty one is refused by git without force, and goes with it.
    tab.window->workspace().closeTab(tab.window->workspace().tabs().back()->id());
    ASSERT_TRUE(test::waitFor([&] { return tab.window->workspace().tabs().size() == 1; }));
    // Changes a tracked file, which makes git refuse a removal without force. The temporary stream
    // closes at the end of the statement, so the text is on disk before the next step.
    std::ofstream(existing / "a.txt") << "work in progress\n";
    ASSERT_TRUE(test::waitFor([&] {
        return tab.idle() && rowFor(*page, existing) &&
               rowFor(*page, existing)->removeButton()->isEnabled();
    }));
    PageWindow::click(rowFor(*page, existing)->removeButton());
    removal = tab.shown<WorktreeRemoveView>();
    ASSERT_NE(removal, nullptr);
    PageWindow::click(removal->confirmButton());
    // The refusal arrives as an error presented by the store. The file checked below proves that
    // the failed attempt deleted nothing.
    ASSERT_TRUE(test::waitFor([&] { return store.presentedError().has_value() && tab.idle(); }));
    EXPECT_TRUE(fs::exists(existing / "a.txt"));
    store.dismissPresentedError();
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && !store.isLoadingWorktrees(); }));
    PageWindow::click(rowFor(*page, existing)->removeButton());
    removal = tab.shown<WorktreeRemoveView>();
    ASSERT_NE(removal, nullptr);
    EXPECT_FALSE(removal->forceToggle()->isChecked()) << "every sheet starts without force";
    removal->forceToggle()->click();
    EXPECT_TRUE(removal->forceWarning()->isVisibleTo(removal));
    PageWindow::click(removal->confirmButton());
    // Of the four worktrees, "created" went earlier and "existing" goes now, leaving the main one
    // and the locked, detached one.
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && page->rows().size() == 2; }));
    EXPECT_EQ(pageRows(*page), gitWorktrees(repo));
    EXPECT_FALSE(fs::exists(existing));
}

// Reveal shows a worktree's folder in the file manager; a path that has become a file (here a
// script with its execute bit) is shown, never opened, and without a file manager only the
// folder that holds it is opened. A bare main worktree is revealed the same way.
TEST(WorktreePages, RevealShowsTheFolderInTheFileManagerAndNeverOpensIt) {
    // Takes the file manager's place on a bus of its own and records what it is asked to show.
    test::FileManagerOnPrivateBus fileManager;
    ASSERT_TRUE(fileManager.ready()) << "dbus-daemon or the file manager's name did not start";
    // Stands in for the desktop's default applications: every file URL handed to them is noted.
    QTextBrowser desktop;
    std::vector<QUrl> opened;
    QObject::connect(&desktop, &QTextBrowser::sourceChanged, &desktop,
                     [&](const QUrl& url) { opened.push_back(url); });
    // QDesktopServices calls the named slot with the URL. setSource is a slot QTextBrowser already
    // has, and its sourceChanged signal passes the URL on to the list. The handler applies to the
    // whole process, so it is removed again below.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "setSource");

    WorktreeRepo setup;
    const fs::path bare = setup.home / "main.git";
    const fs::path linked = setup.home / "linked";
    const fs::path other = setup.home / "other";
    test::git(setup.home,
              {"clone", "--quiet", "--bare", setup.repo.path().string(), bare.string()});
    // A bare repository has no checkout of its own, so "main" is free for the linked worktree. The
    // window opens on that one, which leaves the bare repository as another row.
    test::git(bare, {"worktree", "add", "--quiet", linked.string(), "main"});
    test::git(bare, {"worktree", "add", "--quiet", "-b", "other", other.string()});
    PageWindow tab(linked);
    ASSERT_TRUE(tab.open());
    WorktreeView* page = tab.show<WorktreeView>(store::WorkspaceSection::worktrees);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && page->rows().size() == 3; }));
    WorktreeRow* main = rowFor(*page, bare);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->worktree().isBare);
    EXPECT_FALSE(main->openButton()->isEnabled());
    EXPECT_FALSE(main->removeButton()->isEnabled());
    ASSERT_TRUE(main->revealButton()->isEnabled());
    // Counts the requests before the click and waits for one more, so an earlier request cannot
    // pass for this one. On a timeout it returns an empty list, which fails the caller's
    // comparison without calling back() on what may be an empty list.
    const auto reveal = [&](const fs::path& path) {
        const std::size_t before = fileManager.shown().size();
        PageWindow::click(rowFor(*page, path)->revealButton());
        EXPECT_TRUE(test::waitFor([&] { return fileManager.shown().size() > before; }));
        return fileManager.shown().size() > before ? fileManager.shown().back() : QStringList();
    };
    EXPECT_EQ(reveal(bare), QStringList{platform::fileUri(bare.string())});
    EXPECT_EQ(reveal(other), QStringList{platform::fileUri(other.string())});

    // The folder becomes an executable script at the same path. Running it would create a file
    // with ".ran" added to its name, and the last check looks for exactly that file.
    fs::remove_all(other);
    std::ofstream(other) << "#!/bin/sh\necho ran > \"$0.ran\"\n";
    fs::permissions(other, fs::perms::owner_all);
    PageWindow::click(page->refreshButton());
    ASSERT_TRUE(test::waitFor(
        [&] { return tab.idle() && !tab.store().isLoadingWorktrees() && rowFor(*page, other); }));
    EXPECT_EQ(reveal(other), QStringList{platform::fileUri(other.string())});

    // No file manager answers: the folder that holds the item opens, never the item.
    ASSERT_TRUE(fileManager.leave());
    PageWindow::click(rowFor(*page, other)->revealButton());
    ASSERT_TRUE(test::waitFor([&] { return !opened.empty(); }));
    // Done while the browser object still exists, because the handler refers to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Exactly one URL, for the containing folder; an additional request to open the script itself
    // would make the lists differ.
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(platform::fileUri(setup.home.string()))});
    EXPECT_FALSE(fs::exists(other.string() + ".ran"));
}

}  // namespace
}  // namespace corvane::views
