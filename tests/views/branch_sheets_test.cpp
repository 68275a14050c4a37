#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/confirmations/branch_delete_view.h"
#include "views/branches/branch_editor_view.h"
#include "views/kit/tab_sheet_host.h"
#include "views/status_views_testing.h"
#include "windows/repository_window.h"

// The branch editor and the branch delete sheet, used as a person would, with git checked after.
namespace corvane::views {
namespace {

using test::TempRepo;
using text::LocalizedText;
using testing::settled;

std::string trimmedGitOutput(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A repository with two commits on main, a remote whose name holds a slash, and a branch on it.
struct BranchWindow {
    TempRepo remote{TempRepo::Options{.bare = true}};
    TempRepo repo;
    std::string base;
    std::unique_ptr<windows::RepositoryWindow> window;

    BranchWindow() {
        base = repo.commit_file("a.txt", "1\n", "base");
        repo.commit_file("a.txt", "2\n", "second");
        repo.git({"remote", "add", "team/origin", remote.path().string()});
        repo.git({"push", "--quiet", "team/origin", "main:feature"});
        repo.git({"fetch", "--quiet", "team/origin"});
        client::GitClient::Options options;
        options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
        window = std::make_unique<windows::RepositoryWindow>(
            options, QString::fromStdString(repo.path().string()));
        window->resize(1200, 800);
        window->show();
        window->activateWindow();
    }
    ~BranchWindow() { window->closeNow(); }
    bool open() {
        if (!QTest::qWaitForWindowActive(window.get()) ||
            !test::waitFor([&] { return settled(store()) && window->content().isBuilt(); })) {
            return false;
        }
        return reload();
    }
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
        if (!test::waitFor([&] { return qobject_cast<Sheet*>(host().sheet()) && host().showsSheet(); })) {
            return nullptr;
        }
        return qobject_cast<Sheet*>(host().sheet());
    }
    bool gone() {
        return test::waitFor([&] { return !host().showsSheet(); });
    }
    bindings::BranchInfo branch(const std::string& name) {
        for (const bindings::BranchInfo& info : store().localBranches()) {
            if (info.name == name) {
                return info;
            }
        }
        ADD_FAILURE() << "no branch " << name;
        return {};
    }
    void type(const QString& text) {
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
    EXPECT_EQ(sheet->startPointLabel()->text(), LocalizedText::branchHead());
    EXPECT_EQ(QApplication::focusWidget(), sheet->nameField());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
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
    sheet->checkoutToggle()->click();
    EXPECT_FALSE(store.branchCheckoutAfterCreate());
    test::saveScreenshot(*tab.window, "branch_editor_create");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(tab.repo.rev_parse("work"), head);
    EXPECT_EQ(trimmedGitOutput(tab.repo.git({"branch", "--show-current"})), "main");

    // In the history section the selected commit, older than HEAD, is where it starts, and the
    // sheet says so.
    store.assignWorkspaceSection(store::WorkspaceSection::history);
    store.assignSelectedCommitOID(QString::fromStdString(tab.base));
    store.presentCreateBranch(std::nullopt);
    sheet = tab.shown<BranchEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->startPointLabel()->text().toStdString(), tab.base);
    tab.type(QStringLiteral("old"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(tab.repo.rev_parse("old"), tab.base);
    EXPECT_EQ(trimmedGitOutput(tab.repo.git({"branch", "--show-current"})), "old");
    store.assignWorkspaceSection(store::WorkspaceSection::fileStatus);
    ASSERT_TRUE(tab.reload());

    // Rename: the current name shows; Escape first keeps it.
    store.presentRenameBranch(tab.branch("work"));
    sheet = tab.shown<BranchEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleLabel()->text(), LocalizedText::branchRename());
    EXPECT_EQ(sheet->currentNameLabel()->text(), QStringLiteral("work"));
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("work"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(tab.gone());
    EXPECT_FALSE(store.branchEditorRequest());
    store.presentRenameBranch(tab.branch("work"));
    sheet = tab.shown<BranchEditorView>();
    ASSERT_NE(sheet, nullptr);
    test::saveScreenshot(*tab.window, "branch_editor_rename");
    tab.type(QStringLiteral("renamed"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(tab.repo.git({"branch", "--list", "work"}), "");
    EXPECT_EQ(tab.repo.rev_parse("renamed"), head);
    ASSERT_TRUE(tab.reload());

    // From the remote branch of a remote named with a slash: tracking follows the name.
    store.presentBranchEditor(store.remoteBranches().front());
    sheet = tab.shown<BranchEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->startPointLabel()->text(), QStringLiteral("team/origin/feature"));
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("feature"));
    EXPECT_TRUE(sheet->trackRemoteToggle()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->trackRemoteToggle()->isChecked());
    tab.type(QStringLiteral("feature2"));
    EXPECT_FALSE(sheet->trackRemoteToggle()->isVisibleTo(sheet));
    EXPECT_FALSE(store.branchTrackRemote());
    tab.type(QStringLiteral("feature"));
    EXPECT_TRUE(sheet->trackRemoteToggle()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->trackRemoteToggle()->isChecked());
    test::saveScreenshot(*tab.window, "branch_editor_from_remote_branch");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_EQ(trimmedGitOutput(tab.repo.git({"branch", "--show-current"})), "feature");
    EXPECT_EQ(trimmedGitOutput(tab.repo.git({"config", "branch.feature.remote"})), "team/origin");
    EXPECT_EQ(trimmedGitOutput(tab.repo.git({"config", "branch.feature.merge"})),
              "refs/heads/feature");
}

TEST(BranchSheets, DeleteLocalUnmergedAndWithItsRemoteBranch) {
    BranchWindow tab;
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
    ASSERT_TRUE(test::waitFor([&] { return sheet->deleteButton()->isEnabled(); }));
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
    EXPECT_TRUE(sheet->forceToggle()->isChecked());
    EXPECT_EQ(sheet->warningLabel()->text(),
              LocalizedText::branchDeleteWarning("unmerged", false, false));
    sheet->forceToggle()->click();
    EXPECT_FALSE(store.branchDeleteForce());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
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
    EXPECT_TRUE(store.branchDeleteRemote());
    test::saveScreenshot(*tab.window, "branch_delete_with_remote");
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    EXPECT_FALSE(store.branchDeleteError());
    EXPECT_EQ(tab.remote.git({"branch", "--list"}), "");
    EXPECT_EQ(tab.repo.git({"branch", "--list", "feature"}), "");
    EXPECT_NE(tab.repo.git({"branch", "--list", "unmerged"}), "");
}

TEST(BranchSheets, DeleteIsRefusedWhileAWorktreeHasTheBranch) {
    BranchWindow tab;
    test::TempDir elsewhere("corvane-worktree");
    tab.repo.git({"branch", "held"});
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
    QTest::mouseClick(sheet->worktreesButton(), Qt::LeftButton);
    ASSERT_TRUE(tab.gone());
    EXPECT_EQ(store.workspaceSection(), store::WorkspaceSection::worktrees);
    EXPECT_NE(tab.repo.git({"branch", "--list", "held"}), "");
}

}  // namespace
}  // namespace corvane::views
