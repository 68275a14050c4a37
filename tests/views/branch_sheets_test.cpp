/*
 * Drives the branch create, rename and delete sheets, and the sync dialog, in a real
 * RepositoryWindow over temporary repositories. BranchWindow sets up the repositories and the
 * window; a test adds its own branches, calls open(), asks the store, toolbar or sidebar for a
 * sheet, and sends keys to whichever widget has the focus. After a confirmed action the sheet
 * closing and git finishing are two separate waits: gone(), then settled(store). Results are read
 * back with git itself, and reload() refreshes the store's branch lists before a later step looks
 * a branch up by name.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <string>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "shell/main_window_content.h"
#include "shell/repository_toolbar.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/branches/branch_editor_view.h"
#include "views/commands/git_operation_progress_view.h"
#include "views/confirmations/branch_delete_view.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_sidebar_table_model.h"
#include "views/library/repository_sidebar_view.h"
#include "views/status_views_testing.h"
#include "views/sync/sync_operation_view.h"
#include "windows/repository_window.h"

// The branch editor and the branch delete sheet, used as a person would, with git checked after.
namespace corvane::views {
namespace {

using test::TempRepo;
using testing::settled;
using text::LocalizedText;

// Drops newlines and blanks from the end only, so "main\n" becomes "main" and empty output stays
// empty. Comparisons that expect no output at all use the raw text instead.
std::string trimmedGitOutput(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A repository with two commits on main, a remote whose name holds a slash, and a branch on it.
struct BranchWindow {
    // Members are destroyed in reverse order: the window goes first, and both repositories outlive
    // it.
    TempRepo remote{TempRepo::Options{.bare = true}};
    TempRepo repo;
    // The id of the first commit, one behind HEAD, for tests that need a start point or a branch
    // other than HEAD.
    std::string base;
    std::unique_ptr<windows::RepositoryWindow> window;

    // `git` replaces the executable the window's client runs; when it is empty the option keeps
    // its default. The window is shown here, but its lists are not ready until open() has returned
    // true.
    explicit BranchWindow(const std::string& git = {}) {
        base = repo.commit_file("a.txt", "1\n", "base");
        repo.commit_file("a.txt", "2\n", "second");
        repo.git({"remote", "add", "team/origin", remote.path().string()});
        // The remote gets one branch, feature, at main's second commit. The fetch then brings
        // refs/remotes/team/origin/feature, while no local branch feature exists until a test
        // makes one.
        repo.git({"push", "--quiet", "team/origin", "main:feature"});
        repo.git({"fetch", "--quiet", "team/origin"});
        client::GitClient::Options options;
        options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
        if (!git.empty()) {
            options.gitExecutable = git;
        }
        window = std::make_unique<windows::RepositoryWindow>(
            options, QString::fromStdString(repo.path().string()));
        window->resize(1200, 800);
        window->show();
        window->activateWindow();
    }
    // The window is closed explicitly before the members go, also when a failed assertion leaves
    // the test early.
    ~BranchWindow() { window->closeNow(); }
    // Call it once the test's own branches are in place, so that the lists it loads hold them. An
    // active window comes first because the tests type into the focus widget. It returns false
    // rather than asserting, and the caller must stop on that.
    bool open() {
        if (!QTest::qWaitForWindowActive(window.get()) ||
            !test::waitFor([&] { return settled(store()) && window->content().isBuilt(); })) {
            return false;
        }
        return reload();
    }
    // Both loads are started before the wait. The wait needs at least one remote branch in the
    // list, so it would time out if called while team/origin/feature, the one the constructor sets
    // up, is gone and no other has been fetched.
    bool reload() {
        store().loadBranches();
        store().loadRemotes();
        return test::waitFor([&] {
            return !store().isLoadingBranches() && !store().remoteBranches().empty() &&
                   settled(store());
        });
    }
    store::RepositoryStore& store() { return window->store(); }
    TabSheetHost& host() { return *window->content().sheets(); }
    template <typename Sheet>
    Sheet* shown() {
        // Waits for a sheet of the wanted type, not just for a sheet: another type in the host
        // fails the cast and the wait goes on. A timeout gives null, which callers check before
        // using the pointer.
        if (!test::waitFor(
                [&] { return qobject_cast<Sheet*>(host().sheet()) && host().showsSheet(); })) {
            return nullptr;
        }
        return qobject_cast<Sheet*>(host().sheet());
    }
    // True once the sheet has closed, which does not yet mean that git has finished; callers that
    // go on to read the repository wait for settled() as well.
    bool gone() {
        return test::waitFor([&] { return !host().showsSheet(); });
    }
    // Looks in the store's list as last loaded, so a branch made or renamed since then is found
    // only after a reload(). An unknown name fails the test without ending it, and a default
    // BranchInfo is returned.
    bindings::BranchInfo branch(const std::string& name) {
        for (const bindings::BranchInfo& info : store().localBranches()) {
            if (info.displayName == name) {
                return info;
            }
        }
        ADD_FAILURE() << "no branch " << name;
        return {};
    }
    void type(const QString& text) {
        // Keys go to the focus widget, so a sheet that did not put the focus in its name field
        // fails here. Ctrl+A selects what is there first, so the new text replaces the old: "work"
        // and then "renamed" gives "renamed", not "workrenamed".
        QWidget* field = QApplication::focusWidget();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }
};

TEST(BranchSheets, EditorCreatesFromHeadOrACommitRenamesAndSetsTheUpstream) {
    BranchWindow tab;
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    const std::string head = tab.repo.rev_parse("HEAD");

    // From HEAD: an existing name is refused, blanks around a name are dropped.
    store.presentCreateBranch(std::nullopt);
    BranchEditorView* sheet = tab.shown<BranchEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleLabel()->text(), LocalizedText::branchCreate());
    EXPECT_EQ(sheet->startPointLabel()->fullText(), LocalizedText::branchHead());
    EXPECT_EQ(QApplication::focusWidget(), sheet->nameField());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    // Three blanks count as no name: the button stays off, but there is no conflict to report
    // either.
    tab.type(QStringLiteral("   "));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_FALSE(sheet->conflictLabel()->isVisibleTo(sheet));
    tab.type(QStringLiteral("main"));
    EXPECT_TRUE(sheet->conflictLabel()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->conflictLabel()->text(), LocalizedText::branchNameExists("main"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    tab.type(QStringLiteral(" work "));
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_FALSE(sheet->trackRemoteToggle()->isVisibleTo(sheet));
    // Turns off the checkout that would follow creation, which is why main is still the current
    // branch further down.
    sheet->checkoutToggle()->click();
    EXPECT_FALSE(store.branchCheckoutAfterCreate());
    test::saveScreenshot(*tab.window, "branch_editor_create");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    // The ref is found as "work" although " work " was typed.
    EXPECT_EQ(tab.repo.rev_parse("work"), head);
    EXPECT_EQ(trimmedGitOutput(tab.repo.git({"branch", "--show-current"})), "main");

    // In the history section the selected commit, older than HEAD, is where it starts, and the
    // sheet says so.
    store.assignWorkspaceSection(store::WorkspaceSection::history);
    // The section is switched before the commit is selected, and the sheet is asked for after
    // both, since the start point follows from them when none is passed.
    store.assignSelectedCommitOID(QString::fromStdString(tab.base));
    store.presentCreateBranch(std::nullopt);
    sheet = tab.shown<BranchEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->startPointLabel()->fullText().toStdString(), tab.base);
    tab.type(QStringLiteral("old"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(tab.repo.rev_parse("old"), tab.base);
    // The checkout toggle was not touched this time, so the new branch is also switched to: the
    // choice made in the previous sheet did not carry over.
    EXPECT_EQ(trimmedGitOutput(tab.repo.git({"branch", "--show-current"})), "old");
    // Leaves the history section, where the selected commit would go on being the start point for
    // a sheet opened without one.
    store.assignWorkspaceSection(store::WorkspaceSection::fileStatus);
    ASSERT_TRUE(tab.reload());

    // A start point too long for its row is shortened in the middle, whole on hover; the sheet
    // keeps its width.
    const QString longStart = QStringLiteral("refs/remotes/team/origin/") +
                              QStringLiteral("a-very-long-topic-name/").repeated(6) +
                              QStringLiteral("end");
    // The start point is 166 characters long, 25 + 6 × 23 + 3, and names no real reference. That
    // does no harm, because the sheet is closed with Escape and git is not asked to resolve it.
    store.presentCreateBranch(longStart);
    sheet = tab.shown<BranchEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width(), 440);
    EXPECT_EQ(sheet->startPointLabel()->fullText(), longStart);
    // text() is what the label draws and fullText() what it was given, so a shortened label
    // differs in the first and not in the second.
    EXPECT_NE(sheet->startPointLabel()->text(), longStart);
    EXPECT_TRUE(sheet->startPointLabel()->text().endsWith(u"end"));
    EXPECT_TRUE(sheet->startPointLabel()->toolTip().contains(longStart));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(tab.gone());

    // Rename: the current name shows; Escape first keeps it.
    store.presentRenameBranch(tab.branch("work"));
    sheet = tab.shown<BranchEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleLabel()->text(), LocalizedText::branchRename());
    EXPECT_EQ(sheet->currentNameLabel()->text(), QStringLiteral("work"));
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("work"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(tab.gone());
    // Escape must also clear the request in the store, not just hide the sheet; the same rename is
    // then asked for again and has to open a new sheet.
    EXPECT_FALSE(store.branchEditorRequest());
    store.presentRenameBranch(tab.branch("work"));
    sheet = tab.shown<BranchEditorView>();
    ASSERT_NE(sheet, nullptr);
    test::saveScreenshot(*tab.window, "branch_editor_rename");
    tab.type(QStringLiteral("renamed"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    // `git branch --list` prints nothing and still succeeds for a name that is not there, so empty
    // output shows that the old name is gone. The renamed branch stays on the same commit.
    EXPECT_EQ(tab.repo.git({"branch", "--list", "work"}), "");
    EXPECT_EQ(tab.repo.rev_parse("renamed"), head);
    ASSERT_TRUE(tab.reload());

    // From the remote branch of a remote named with a slash: tracking follows the name.
    store.presentBranchEditor(store.remoteBranches().front());
    sheet = tab.shown<BranchEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->startPointLabel()->fullText(), QStringLiteral("team/origin/feature"));
    // "team/origin/feature" has to be split by the remote's real name, into "team/origin" and
    // "feature". Cutting at the first slash would suggest "origin/feature" instead.
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("feature"));
    EXPECT_TRUE(sheet->trackRemoteToggle()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->trackRemoteToggle()->isChecked());
    // Tracking is tied to the local name being the remote branch's own: "feature2" hides the
    // toggle and turns tracking off in the store, and typing "feature" again brings back both.
    tab.type(QStringLiteral("feature2"));
    EXPECT_FALSE(sheet->trackRemoteToggle()->isVisibleTo(sheet));
    EXPECT_FALSE(store.branchTrackRemote());
    tab.type(QStringLiteral("feature"));
    EXPECT_TRUE(sheet->trackRemoteToggle()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->trackRemoteToggle()->isChecked());
    // The sheet grows back to show the toggle's hint whole.
    EXPECT_TRUE(test::waitFor(
        [&] { return sheet->height() >= sheet->layout()->totalHeightForWidth(sheet->width()); }));
    test::saveScreenshot(*tab.window, "branch_editor_from_remote_branch");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(trimmedGitOutput(tab.repo.git({"branch", "--show-current"})), "feature");
    // The remote's name is stored whole, slash included, and the merge entry holds the branch as
    // the remote knows it, without the remote's name.
    EXPECT_EQ(trimmedGitOutput(tab.repo.git({"config", "branch.feature.remote"})), "team/origin");
    EXPECT_EQ(trimmedGitOutput(tab.repo.git({"config", "branch.feature.merge"})),
              "refs/heads/feature");
}

TEST(BranchSheets, DeleteLocalUnmergedAndWithItsRemoteBranch) {
    BranchWindow tab;
    // The branches are made before open(), so its load lists them. "merged" sits on main's commit,
    // "unmerged" gets one commit of its own, and main is checked out again because git does not
    // delete the branch in use.
    tab.repo.git({"branch", "merged"});
    tab.repo.git({"checkout", "--quiet", "-b", "unmerged"});
    tab.repo.commit_file("u.txt", "u\n", "unmerged work");
    tab.repo.git({"checkout", "--quiet", "main"});
    tab.repo.git({"branch", "--track", "feature", "team/origin/feature"});
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();

    // A merged branch without upstream: no remote option, Force Delete off, Return deletes.
    store.requestBranchDeletion(tab.branch("merged"));
    BranchDeleteView* sheet = tab.shown<BranchDeleteView>();
    ASSERT_NE(sheet, nullptr);
    // The button has to come on before Return is pressed: with the button off, Return deletes
    // nothing, as the unmerged case below shows.
    ASSERT_TRUE(test::waitFor([&] { return sheet->deleteButton()->isEnabled(); }));
    // The flags say whether the branch is merged and whether it has a remote branch: true, false
    // here; false, false for "unmerged"; true, true for "feature".
    EXPECT_EQ(sheet->warningLabel()->text(),
              LocalizedText::branchDeleteWarning("merged", true, false));
    EXPECT_FALSE(sheet->forceToggle()->isChecked());
    EXPECT_FALSE(sheet->remoteToggle()->isVisibleTo(sheet));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(tab.repo.git({"branch", "--list", "merged"}), "");
    ASSERT_TRUE(tab.reload());

    // An unmerged branch asks for force first: turning it off disables Delete Branch.
    store.requestBranchDeletion(tab.branch("unmerged"));
    sheet = tab.shown<BranchDeleteView>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return sheet->deleteButton()->isEnabled(); }));
    // Force is already on when the sheet for an unmerged branch opens, so the click below turns it
    // off.
    EXPECT_TRUE(sheet->forceToggle()->isChecked());
    EXPECT_EQ(sheet->warningLabel()->text(),
              LocalizedText::branchDeleteWarning("unmerged", false, false));
    sheet->forceToggle()->click();
    EXPECT_FALSE(store.branchDeleteForce());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Return with the button disabled must leave the request pending: the confirmation is still in
    // the store, and Escape is what closes the sheet.
    EXPECT_TRUE(store.branchDeleteConfirmation());
    test::saveScreenshot(*tab.window, "branch_delete_unmerged");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(tab.gone());
    EXPECT_NE(tab.repo.git({"branch", "--list", "unmerged"}), "");

    // With the remote branch, on a remote whose name holds a slash: the right branch goes on
    // the right remote, and then the local one.
    store.requestBranchDeletion(tab.branch("feature"));
    sheet = tab.shown<BranchDeleteView>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return sheet->deleteButton()->isEnabled(); }));
    ASSERT_TRUE(sheet->remoteToggle()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->remoteToggle()->text(),
              LocalizedText::forAction(
                  LocalizedText::branchDeleteRemoteOption(QStringLiteral("team/origin/feature"))));
    EXPECT_EQ(sheet->warningLabel()->text(),
              LocalizedText::branchDeleteWarning("feature", true, true));
    sheet->remoteToggle()->click();
    // One click turns the option on, so a remote branch is deleted only after being asked for.
    EXPECT_TRUE(store.branchDeleteRemote());
    test::saveScreenshot(*tab.window, "branch_delete_with_remote");
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_FALSE(store.branchDeleteError());
    // feature was the remote's one branch, so its whole list is empty now. A delete sent to the
    // wrong remote or under the wrong name would leave it there.
    EXPECT_EQ(tab.remote.git({"branch", "--list"}), "");
    EXPECT_EQ(tab.repo.git({"branch", "--list", "feature"}), "");
    EXPECT_NE(tab.repo.git({"branch", "--list", "unmerged"}), "");
}

TEST(BranchSheets, DeleteIsRefusedWhileAWorktreeHasTheBranch) {
    BranchWindow tab;
    test::TempDir elsewhere("corvane-worktree");
    tab.repo.git({"branch", "held"});
    // git refuses to delete a branch that is checked out in another worktree, even with force, so
    // the sheet turns off both the button and the force toggle. The worktree lies in its own
    // temporary directory, outside the repository.
    tab.repo.git({"worktree", "add", "--quiet", (elsewhere.path() / "wt").string(), "held"});
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    store.requestBranchDeletion(tab.branch("held"));
    BranchDeleteView* sheet = tab.shown<BranchDeleteView>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return sheet->worktreeGuardLabel()->isVisibleTo(sheet); }));
    EXPECT_TRUE(sheet->worktreeListLabel()->text().contains(QStringLiteral("wt")));
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    EXPECT_FALSE(sheet->forceToggle()->isEnabled());
    test::saveScreenshot(*tab.window, "branch_delete_held_by_worktree");
    // The button leads to the worktrees section and closes the sheet without deleting anything.
    QTest::mouseClick(sheet->worktreesButton(), Qt::LeftButton);
    ASSERT_TRUE(tab.gone());
    EXPECT_EQ(store.workspaceSection(), store::WorkspaceSection::worktrees);
    EXPECT_NE(tab.repo.git({"branch", "--list", "held"}), "");
}

// While the remote branch is deleted the sheet offers only Cancel Operation, and Escape stops
// git with both branches kept. A local delete that fails after the remote one succeeded leaves
// the sheet open with both messages, and Delete Branch then deletes the local branch only.
TEST(BranchSheets, ARunningRemoteDeleteStopsOnEscapeAndAPartialOneRetriesLocally) {
    // Declared before the window so that it outlives the client that runs it. The constructor's
    // own push goes through because arm() has not been called yet.
    test::HeldGit git("push");
    BranchWindow tab(git.path());
    tab.repo.git({"branch", "--track", "feature", "team/origin/feature"});
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    // Kept to show, after the cancelled run, that the remote branch is still on the same commit.
    const std::string remoteHead = tab.remote.rev_parse("refs/heads/feature");

    store.requestBranchDeletion(tab.branch("feature"));
    BranchDeleteView* sheet = tab.shown<BranchDeleteView>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return sheet->deleteButton()->isEnabled(); }));
    sheet->remoteToggle()->click();
    // Armed just before Return, so the push that deletes the remote branch is the one held.
    git.arm();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Both are needed: git is held at the push, and the store has published the progress that the
    // sheet's running state is checked against.
    ASSERT_TRUE(
        test::waitFor([&] { return git.isHolding() && store.branchDeleteProgress().has_value(); }));
    EXPECT_TRUE(tab.host().showsSheet()) << "the sheet follows the remote part";
    EXPECT_TRUE(sheet->cancelOperationButton()->isVisible());
    EXPECT_FALSE(sheet->deleteButton()->isVisible());
    EXPECT_FALSE(sheet->cancelButton()->isVisible());
    EXPECT_FALSE(sheet->remoteToggle()->isEnabled());
    EXPECT_TRUE(sheet->progressView()->isVisible());
    test::saveScreenshot(*tab.window, "branch_delete_running");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // First the git processes have to be gone, then the store settles and the sheet gets its
    // Delete button back. Reading the repositories earlier could catch a run that is still ending.
    ASSERT_TRUE(test::waitFor([&] { return git.runningProcesses() == 0; }));
    ASSERT_TRUE(
        test::waitFor([&] { return settled(store) && sheet->deleteButton()->isVisible(); }));
    EXPECT_TRUE(tab.host().showsSheet()) << "Escape stopped the run, not the sheet";
    EXPECT_EQ(store.statusMessage(), LocalizedText::statusBranchDeleteCancelled());
    // gtest evaluates the message only when the expectation fails, and then the error has a value,
    // so the dereference is sound.
    EXPECT_FALSE(store.branchDeleteError()) << store.branchDeleteError()->toStdString();
    EXPECT_FALSE(sheet->partialLabel()->isVisibleTo(sheet));
    EXPECT_EQ(tab.remote.rev_parse("refs/heads/feature"), remoteHead);
    EXPECT_NE(tab.repo.git({"branch", "--list", "feature"}), "");
    // Lets the next push through; from here on the remote delete is meant to succeed.
    git.release();

    // The local branch is locked by someone else when its turn comes.
    const std::filesystem::path lock = tab.repo.path() / ".git" / "refs" / "heads" / "feature.lock";
    // git takes a lock file beside a reference before it changes it and gives up if one exists, so
    // this empty file makes the local delete fail. The remote is another repository and is not
    // affected.
    test::write_file(lock, "");
    // The choice survived the cancelled run. Another click here would turn the remote delete off.
    ASSERT_TRUE(sheet->remoteToggle()->isChecked());
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && store.branchDeleteRemoteSucceeded() &&
               sheet->deleteButton()->isVisible();
    }));
    EXPECT_EQ(tab.remote.git({"branch", "--list", "feature"}), "");
    EXPECT_NE(tab.repo.git({"branch", "--list", "feature"}), "");
    ASSERT_TRUE(store.branchDeleteError().has_value());
    // The error starts with the note that the remote part is done, and the text about the local
    // failure comes after it.
    EXPECT_TRUE(store.branchDeleteError()->startsWith(LocalizedText::branchRemoteDeletedPartial()))
        << store.branchDeleteError()->toStdString();
    EXPECT_TRUE(sheet->partialLabel()->isVisibleTo(sheet));
    // The sheet still names the remote branch it deleted.
    EXPECT_EQ(sheet->warningLabel()->text(),
              LocalizedText::branchDeleteWarning("feature", true, true));
    EXPECT_TRUE(sheet->remoteToggle()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->remoteToggle()->isChecked());
    // Checked but disabled: the toggle now records what has been done and can no longer be
    // changed, and the retry does not go to the remote again.
    EXPECT_FALSE(sheet->remoteToggle()->isEnabled());
    EXPECT_TRUE(sheet->deleteButton()->isEnabled());
    test::saveScreenshot(*tab.window, "branch_delete_partial");
    // The lock has to go before the retry, or the local delete would fail in the same way.
    std::filesystem::remove(lock);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(tab.repo.git({"branch", "--list", "feature"}), "");
    EXPECT_FALSE(store.presentedError().has_value());
}

// Renaming or deleting the branch whose history the page shows leaves the page on HEAD's
// history, not on a reference git no longer knows.
TEST(BranchSheets, RenamingOrDeletingTheBranchWhoseHistoryShowsKeepsTheHistoryReadable) {
    BranchWindow tab;
    tab.repo.git({"branch", "shown"});
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    // An assertion that fails inside a lambda leaves just the lambda. The calls are therefore
    // wrapped in ASSERT_NO_FATAL_FAILURE, which ends the test as well.
    const auto showHistoryOf = [&](const std::string& name) {
        store.showReferenceHistory(QString::fromStdString("refs/heads/" + name),
                                   QString::fromStdString(tab.repo.rev_parse(name)));
        ASSERT_TRUE(test::waitFor([&] { return settled(store) && !store.isLoadingHistory(); }));
        ASSERT_FALSE(store.historyError().has_value());
    };
    // Used after the branch has been renamed or deleted: the history must load again without an
    // error and must not come back empty, which a filter on the missing reference would cause.
    const auto historyReadable = [&] {
        ASSERT_TRUE(test::waitFor([&] { return settled(store) && !store.isLoadingHistory(); }));
        EXPECT_FALSE(store.historyError().has_value())
            << store.historyError().value_or(QString()).toStdString();
        EXPECT_FALSE(store.historyCommits().empty());
    };

    ASSERT_NO_FATAL_FAILURE(showHistoryOf("shown"));
    store.presentRenameBranch(tab.branch("shown"));
    BranchEditorView* editor = tab.shown<BranchEditorView>();
    ASSERT_NE(editor, nullptr);
    tab.type(QStringLiteral("renamed"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_NO_FATAL_FAILURE(historyReadable());
    // The filter must have moved off the old name. What it moved to is left open, as long as the
    // history can be read.
    EXPECT_NE(store.historyRefFilter(), QStringLiteral("refs/heads/shown"));
    ASSERT_TRUE(tab.reload());

    // The same again for deletion, with the history filtered to the branch under its new name.
    ASSERT_NO_FATAL_FAILURE(showHistoryOf("renamed"));
    store.requestBranchDeletion(tab.branch("renamed"));
    BranchDeleteView* sheet = tab.shown<BranchDeleteView>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return sheet->deleteButton()->isEnabled(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_NO_FATAL_FAILURE(historyReadable());
    EXPECT_EQ(tab.repo.git({"branch", "--list", "renamed"}), "");
}

// The focus is inside `sheet`.
bool focusIsIn(const QWidget* sheet) {
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf() is false for the widget itself, so the sheet having the focus is a case of
    // its own. No sheet, or no focus anywhere, counts as outside.
    return sheet != nullptr && focus != nullptr && (focus == sheet || sheet->isAncestorOf(focus));
}

// Tab and Shift+Tab, typed where the focus is, go round inside the sheet and never leave it.
void tabStaysInside(const QWidget* sheet) {
    // The keys go Tab, Tab, Shift+Tab and repeat, so twelve steps are eight forward and four back.
    // The focus is read again at each step because the key before has moved it.
    for (int step = 0; step < 12; ++step) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, step % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        ASSERT_TRUE(focusIsIn(sheet)) << "step " << step;
    }
}

// Opens the sidebar row's menu with a secondary click and chooses the entry from the keyboard,
// as a person does.
void chooseFromRowMenu(windows::RepositoryWindow& window, const QString& identifier,
                       const QString& title) {
    RepositorySidebarView& sidebar = *window.content().sidebar();
    std::optional<int> row;
    for (int index = 0; index < sidebar.model().count(); ++index) {
        if (RepositorySidebarTableModel::identifier(sidebar.model().row(index)) == identifier) {
            row = index;
        }
    }
    // An identifier that is not in the sidebar stops here, before a position is worked out from a
    // row that does not exist.
    ASSERT_TRUE(row) << identifier.toStdString();
    const QModelIndex index = sidebar.model().index(*row);
    // The row is scrolled into view first: visualRect() is in viewport coordinates, and a row
    // scrolled out of sight would give a point outside the viewport.
    sidebar.table()->scrollTo(index);
    const QPoint point = sidebar.table()->visualRect(index).center();
    bool chosen = false;
    // The menu runs its own loop until it closes: the entry is chosen from within it.
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, &picker, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // No pop-up yet: the timer keeps running and looks again in 10 ms.
        if (menu == nullptr) {
            return;
        }
        // Stopped before anything is chosen, so that a later tick cannot act on another pop-up.
        picker.stop();
        for (QAction* action : menu->actions()) {
            // The title goes through forAction() because the menu's entries do. A disabled entry
            // is passed over like a missing one, so the choice then fails.
            if (action->text() == text::LocalizedText::forAction(title) && action->isEnabled()) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                chosen = true;
                return;
            }
        }
        // With no entry to choose, the menu has to be closed from here, or its loop would go on
        // and the test would hang.
        menu->close();
    });
    picker.start(10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                            sidebar.table()->viewport()->mapToGlobal(point));
    // sendEvent() is synchronous, so the timer's work inside the menu is done, and `chosen` is
    // set, by the time it returns.
    QApplication::sendEvent(sidebar.table()->viewport(), &event);
    picker.stop();
    ASSERT_TRUE(chosen) << title.toStdString();
    // The offscreen platform leaves no window active once a pop-up menu has closed.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// A branch and a remote whose names hold a byte that is not UTF-8, reached through the sidebar's
// menus and sheets: the branch's history shows, it is switched to, renamed and deleted, and the
// remote's branches are listed after a fetch; a twin repository where plain git does the same
// ends with the same references, HEAD and configuration.
TEST(BranchSheets, ABranchNamedWithAByteThatIsNotUtf8IsShownSwitchedToRenamedAndDeleted) {
    BranchWindow tab;
    // The bytes 0xFF and 0xFE do not occur in valid UTF-8, so a round trip through text that drops
    // or replaces them would name another reference.
    const std::string odd = "nonutf8-\xFF";
    const std::string other = "other-\xFE";
    // A hex escape takes in all the hex digits that follow it; it ends after FF here because "o"
    // is not one. A letter from a to f in that place would become part of the escape.
    const std::string remote = "rem\xFFote";
    // update-ref writes the references directly. The first branch sits on the base commit, which
    // main contains, so it can later be deleted without force.
    tab.repo.git({"update-ref", "refs/heads/" + odd, tab.base});
    tab.repo.git({"update-ref", "refs/heads/" + other, "HEAD"});
    tab.repo.git({"remote", "add", remote, tab.remote.path().string()});
    TempRepo twin;
    // Copies the references under their own names. --update-head-ok is needed because one of them
    // is the branch the twin has checked out, which fetch otherwise refuses to write. The reset
    // then brings the twin's index and files in line with main.
    twin.git({"fetch", "--quiet", "--update-head-ok", tab.repo.path().string(), "+refs/*:refs/*"});
    twin.git({"reset", "--quiet", "--hard", "main"});
    // Remotes live in the configuration, which a fetch does not copy. They are added in the same
    // order as in the window's repository, because the configuration is compared as text.
    twin.git({"remote", "add", "team/origin", tab.remote.path().string()});
    twin.git({"remote", "add", remote, tab.remote.path().string()});
    // One string of the references with their commits, HEAD, and the branch and remote settings,
    // so a single comparison also catches changes that nobody asked for.
    const auto state = [](const TempRepo& repo) {
        return repo.git({"for-each-ref", "--format=%(refname) %(objectname)"}) +
               repo.git({"symbolic-ref", "HEAD"}) +
               repo.git_result({"config", "--get-regexp", "^(branch|remote)\\."}).out;
    };
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    RepositorySidebarView& sidebar = *tab.window->content().sidebar();
    sidebar.scene().setExpanded(RepositorySidebarSection::branches, true);
    sidebar.scene().setExpanded(RepositorySidebarSection::remotes, true);
    const auto rowShown = [&](const QString& identifier) {
        for (int index = 0; index < sidebar.model().count(); ++index) {
            if (RepositorySidebarTableModel::identifier(sidebar.model().row(index)) == identifier) {
                return true;
            }
        }
        return false;
    };
    // The odd byte appears in the identifiers as four plain characters, a backslash and "xFF",
    // since a QString holds UTF-16 text and no raw byte. The references handed to git in this test
    // hold the byte itself.
    const QString oddRow = QStringLiteral("sidebar.branch.refs/heads/nonutf8-\\xFF");
    const QString otherRow = QStringLiteral("sidebar.branch.refs/heads/other-\\xFE");
    const QString remoteRow = QStringLiteral("sidebar.remote.rem\\xFFote");
    ASSERT_TRUE(
        test::waitFor([&] { return settled(store) && rowShown(oddRow) && rowShown(remoteRow); }));

    // The remote's branches are listed once a fetch from its menu has brought them.
    ASSERT_NO_FATAL_FAILURE(chooseFromRowMenu(
        *tab.window, QStringLiteral("sidebar.remote.rem\\xFFote"), LocalizedText::remoteFetch()));
    SyncOperationView* fetch = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        // The sync dialog is shown by the sync panel and not by the host that shown() looks in, so
        // it is fetched from there.
        fetch = qobject_cast<SyncOperationView*>(tab.window->content().syncPanel()->sheet());
        return fetch != nullptr && fetch->startButton()->isEnabled();
    }));
    QTest::mouseClick(fetch->startButton(), Qt::LeftButton);
    // Waits for any end of the run, not just a good one, so a failed fetch is reported at once
    // with git's output instead of as a timeout.
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && store.syncProgress() &&
               store.syncProgress()->status != bindings::SyncOperationStatus::running;
    }));
    EXPECT_EQ(store.syncProgress()->status, bindings::SyncOperationStatus::succeeded)
        << store.syncProgress()->output;
    QTest::mouseClick(fetch->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !tab.window->content().syncPanel()->showsSheet(); }));
    // From here each step taken in the window is repeated on the twin with plain git, which keeps
    // the two comparable.
    twin.git({"fetch", "--quiet", remote});
    EXPECT_TRUE(test::waitFor([&] {
        return settled(store) &&
               rowShown(QStringLiteral("sidebar.remoteBranch.refs/remotes/rem\\xFFote/feature"));
    })) << "no remote-tracking branch of rem\\xFFote in the sidebar";
    test::saveScreenshot(*tab.window, "sidebar_branch_name_not_utf8");

    // Its history, from its menu.
    ASSERT_NO_FATAL_FAILURE(
        chooseFromRowMenu(*tab.window, oddRow, LocalizedText::branchShowInHistory()));
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && store.workspaceSection() == store::WorkspaceSection::history &&
               !store.isLoadingHistory();
    }));
    EXPECT_FALSE(store.historyError().has_value())
        << store.historyError().value_or(QString()).toStdString();
    std::string shown;
    for (std::size_t row = 0; row < store.historyCommits().size(); ++row) {
        // Built in the form `git log --format=%H` prints, one id and a newline per commit, so the
        // comparison covers the order and the number of commits too.
        shown += store.historyCommits()[row].oid + "\n";
    }
    EXPECT_EQ(shown, tab.repo.git({"log", "--format=%H", "refs/heads/" + odd}));

    // Switched to, from its menu; then back to main.
    ASSERT_NO_FATAL_FAILURE(chooseFromRowMenu(*tab.window, oddRow, LocalizedText::branchSwitch()));
    // The raw HEAD is compared, odd byte and final newline included, so the switch counts only
    // once git itself has recorded it.
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) &&
               tab.repo.git({"symbolic-ref", "HEAD"}) == "refs/heads/" + odd + "\n";
    })) << store.presentedError().value_or(QString()).toStdString();
    twin.git({"switch", "--quiet", odd});
    EXPECT_EQ(state(tab.repo), state(twin));
    ASSERT_TRUE(tab.reload());
    ASSERT_NO_FATAL_FAILURE(chooseFromRowMenu(*tab.window,
                                              QStringLiteral("sidebar.branch.refs/heads/main"),
                                              LocalizedText::branchSwitch()));
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && tab.repo.git({"symbolic-ref", "HEAD"}) == "refs/heads/main\n";
    })) << store.presentedError().value_or(QString()).toStdString();
    twin.git({"switch", "--quiet", "main"});
    ASSERT_TRUE(tab.reload());

    // Renamed by typing in its sheet.
    ASSERT_NO_FATAL_FAILURE(
        chooseFromRowMenu(*tab.window, otherRow, LocalizedText::branchRename()));
    ASSERT_NE(tab.shown<BranchEditorView>(), nullptr);
    tab.type(QStringLiteral("renamed"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_FALSE(store.presentedError().has_value())
        << store.presentedError().value_or(QString()).toStdString();
    // The states are not compared after this step: the comparison at the end covers the rename and
    // the delete together.
    twin.git({"branch", "--move", other, "renamed"});
    ASSERT_TRUE(tab.reload());

    // Deleted from its sheet with Return.
    ASSERT_NO_FATAL_FAILURE(chooseFromRowMenu(*tab.window, oddRow, LocalizedText::branchDelete()));
    BranchDeleteView* sheet = tab.shown<BranchDeleteView>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return sheet->deleteButton()->isEnabled(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store) && !rowShown(oddRow); }));
    EXPECT_FALSE(store.presentedError().has_value())
        << store.presentedError().value_or(QString()).toStdString();
    // Plain --delete is enough, as the branch's commit is part of main; the sheet is likewise
    // confirmed without touching its force toggle.
    twin.git({"branch", "--delete", odd});
    EXPECT_EQ(state(tab.repo), state(twin));
}

// The sync dialog from the bar's Fetch, the branch editor from the bar's Branch, and the rename
// and delete sheets from a branch row's menu: each takes the focus, keeps Tab inside, closes on
// Escape with nothing done, and does its default on Return, which git then shows.
TEST(BranchSheets, EachSheetReachedFromTheWindowOwnsTheKeys) {
    BranchWindow tab;
    tab.repo.git({"branch", "old"});
    const std::string head = tab.repo.rev_parse("HEAD");
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    shell::MainWindowContent& content = tab.window->content();
    RepositorySidebarView& sidebar = *content.sidebar();
    sidebar.scene().setExpanded(RepositorySidebarSection::branches, true);
    // A settled store is not enough for the row menus: the sidebar must also have applied the
    // current branch list, or a row would be looked up in an old one.
    const auto sidebarShown = [&] {
        return settled(store) && !store.isLoadingBranches() && sidebar.isCurrent() &&
               sidebar.appliedSnapshots() > 0;
    };
    ASSERT_TRUE(test::waitFor(sidebarShown));
    const auto pressEscape = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); };
    const auto pressReturn = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };

    // Fetch, from the bar: its only field-less form puts the focus on Fetch.
    tab.repo.git({"update-ref", "-d", "refs/remotes/team/origin/feature"});
    // Waits until the button can be clicked, and then until the dialog both can start and has the
    // focus. Keys sent before that would go to whatever had the focus earlier.
    const auto openFetch = [&] {
        QToolButton* fetch = content.toolbar()->button(shell::RepositoryToolbar::Control::fetch);
        ASSERT_TRUE(test::waitFor([&] { return fetch->isEnabled(); }));
        QTest::mouseClick(fetch, Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] {
            auto* dialog = qobject_cast<SyncOperationView*>(content.syncPanel()->sheet());
            return dialog != nullptr && dialog->startButton()->isEnabled() && focusIsIn(dialog);
        }));
    };
    ASSERT_NO_FATAL_FAILURE(openFetch());
    auto* dialog = qobject_cast<SyncOperationView*>(content.syncPanel()->sheet());
    EXPECT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == dialog->startButton(); }))
        << "the options have loaded: the keyboard is on Fetch";
    ASSERT_NO_FATAL_FAILURE(tabStaysInside(dialog));
    pressEscape();
    ASSERT_TRUE(test::waitFor([&] { return !content.syncPanel()->showsSheet(); }));
    EXPECT_FALSE(store.syncDialogRequest().has_value());
    // The tracking reference was removed above as a marker: still missing after Escape, it shows
    // that no fetch ran, and its return further down shows that one did.
    EXPECT_EQ(tab.repo.git({"for-each-ref", "refs/remotes/team/origin/feature"}), "");
    ASSERT_NO_FATAL_FAILURE(openFetch());
    // The pointer from the first opening is not reused, since a second opening may bring another
    // dialog.
    dialog = qobject_cast<SyncOperationView*>(content.syncPanel()->sheet());
    // The focus may sit on a check box, where Return still means the dialog's Fetch.
    QTest::keyClick(dialog->allRemotesBox(), Qt::Key_Tab);
    ASSERT_TRUE(focusIsIn(dialog));
    pressReturn();
    ASSERT_TRUE(test::waitFor([&] {
        return settled(store) && store.syncProgress() &&
               store.syncProgress()->status == bindings::SyncOperationStatus::succeeded;
    }));
    // The remote's feature was pushed from main's second commit, so the fetch brings the reference
    // back at HEAD's commit.
    EXPECT_EQ(tab.repo.rev_parse("refs/remotes/team/origin/feature"), head);
    EXPECT_FALSE(dialog->startButton()->isVisible());
    // The start button, which may have had the focus, is hidden now. The focus has to move to
    // another widget in the dialog, or the Escape below would not reach it.
    ASSERT_TRUE(focusIsIn(dialog)) << "the finished dialog keeps the keyboard";
    pressReturn();
    EXPECT_TRUE(content.syncPanel()->showsSheet()) << "a finished run is not started again";
    pressEscape();
    ASSERT_TRUE(test::waitFor([&] { return !content.syncPanel()->showsSheet(); }));

    // Create Branch, from the bar.
    const auto openCreate = [&] {
        QToolButton* branch = content.toolbar()->button(shell::RepositoryToolbar::Control::branch);
        ASSERT_TRUE(test::waitFor([&] { return branch->isEnabled(); }));
        QTest::mouseClick(branch, Qt::LeftButton);
    };
    ASSERT_NO_FATAL_FAILURE(openCreate());
    BranchEditorView* editor = tab.shown<BranchEditorView>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return focusIsIn(editor); }));
    ASSERT_NO_FATAL_FAILURE(tabStaysInside(editor));
    // The Tab round may end on any widget of the sheet, so the focus is put back in the name field
    // before typing.
    editor->nameField()->setFocus();
    QTest::keyClicks(editor->nameField(), QStringLiteral("typed"));
    pressEscape();
    ASSERT_TRUE(tab.gone());
    EXPECT_EQ(tab.repo.git({"branch", "--list", "typed"}), "");
    ASSERT_NO_FATAL_FAILURE(openCreate());
    editor = tab.shown<BranchEditorView>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->nameField()->text().isEmpty()) << "a new sheet starts afresh";
    // The new sheet has to have the focus in its field before the next keys. The field is empty,
    // so nothing has to be selected first.
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == editor->nameField(); }));
    QTest::keyClicks(editor->nameField(), QStringLiteral("made"));
    // Return from the check box below the field still creates.
    QTest::keyClick(editor->nameField(), Qt::Key_Tab);
    ASSERT_TRUE(focusIsIn(editor));
    pressReturn();
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(tab.repo.rev_parse("made"), head);
    // The checkout toggle was left as it came, so the new branch is also the current one.
    EXPECT_EQ(trimmedGitOutput(tab.repo.git({"branch", "--show-current"})), "made");
    ASSERT_TRUE(tab.reload());
    // The menus below work on sidebar rows, so the sidebar must have caught up with the reload
    // first.
    ASSERT_TRUE(test::waitFor(sidebarShown));

    // Rename, from the row's menu.
    const QString oldRow = QStringLiteral("sidebar.branch.refs/heads/old");
    ASSERT_NO_FATAL_FAILURE(
        chooseFromRowMenu(*tab.window, oldRow, text::LocalizedText::branchRename()));
    editor = tab.shown<BranchEditorView>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return focusIsIn(editor); }));
    ASSERT_NO_FATAL_FAILURE(tabStaysInside(editor));
    pressEscape();
    ASSERT_TRUE(tab.gone());
    ASSERT_NO_FATAL_FAILURE(
        chooseFromRowMenu(*tab.window, oldRow, text::LocalizedText::branchRename()));
    editor = tab.shown<BranchEditorView>();
    ASSERT_NE(editor, nullptr);
    // Waits for the name field itself, not just for the sheet, because type() writes to whatever
    // has the focus.
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == editor->nameField(); }));
    tab.type(QStringLiteral("older"));
    pressReturn();
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(tab.repo.git({"branch", "--list", "old"}), "");
    EXPECT_EQ(tab.repo.rev_parse("older"), head);
    ASSERT_TRUE(tab.reload());
    ASSERT_TRUE(test::waitFor(sidebarShown));

    // Delete, from the row's menu: Escape keeps the branch, Return deletes it.
    const QString olderRow = QStringLiteral("sidebar.branch.refs/heads/older");
    // Escape comes first, because its round must leave the branch for the second one to delete;
    // the other way round the row would be gone.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "Return" : "Escape");
        ASSERT_NO_FATAL_FAILURE(
            chooseFromRowMenu(*tab.window, olderRow, text::LocalizedText::branchDelete()));
        BranchDeleteView* sheet = tab.shown<BranchDeleteView>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return sheet->deleteButton()->isEnabled(); }));
        ASSERT_TRUE(test::waitFor([&] { return focusIsIn(sheet); }));
        ASSERT_NO_FATAL_FAILURE(tabStaysInside(sheet));
        confirm ? pressReturn() : pressEscape();
        ASSERT_TRUE(tab.gone());
        ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
        // The list is empty exactly when the delete was confirmed: Escape expects the branch to be
        // there, Return expects it gone.
        EXPECT_EQ(tab.repo.git({"branch", "--list", "older"}).empty(), confirm);
        // Both rounds end with fresh lists, so the second finds the row in a sidebar that has
        // caught up.
        ASSERT_TRUE(tab.reload());
        ASSERT_TRUE(test::waitFor(sidebarShown));
    }
}

}  // namespace
}  // namespace corvane::views
