/*
 * Drives the stashes page of a window opened on a temporary git repository through clicks and
 * typed keys, and checks the result against the git command line. The first test keeps two
 * repositories in step: after a page action in one, the matching git command runs in the other,
 * and the visible state of both must be equal. Page and store work asynchronously, so the tests
 * wait for an idle tab together with the expected store contents before they ask git. The second
 * test uses one repository and checks how the page's buttons and header follow the store while it
 * is busy, loading or cancelled.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/page_header.h"
#include "views/page_window_testing.h"
#include "views/pages/stash_sheets.h"
#include "views/pages/stash_view.h"

// The stashes page and its sheets, used as a person would, each step checked against the same
// step done by plain git in a twin repository.
namespace corvane::views {
namespace {

using bindings::StashCreateMode;
using test::TempRepo;
using testing::PageWindow;
using text::LocalizedText;

// Two tracked files are needed so that one can later differ only in the working tree while the
// other is staged.
void commitBase(TempRepo& repo) {
    repo.commit_file("a.txt", "a\n", "base");
    repo.commit_file("b.txt", "b\n", "second");
}

// An unstaged change, a staged change and an untracked file.
void makeChanges(TempRepo& repo, const std::string& tag) {
    // Only b.txt is added afterwards, so this change stays unstaged. The tag goes into the
    // contents and into the untracked file's name, so each round makes a different stash: "one"
    // gives "a one", "b one" and u-one.txt.
    repo.write("a.txt", "a " + tag + "\n");
    repo.write("b.txt", "b " + tag + "\n");
    repo.git({"add", "b.txt"});
    repo.write("u-" + tag + ".txt", "untracked " + tag + "\n");
}

// What a person could see of the repository, without object ids of commits.
std::string stateOf(TempRepo& repo) {
    // Commit ids depend on the time of the commit and would differ between two repositories. The
    // ids inside the diffs are those of file contents and agree. The stash subject is free of ids
    // only because each stash made in these tests has a message; git puts a commit id into the
    // default one. The "--" lines keep an empty part from blending into its neighbours.
    return repo.git({"status", "--porcelain=v1", "--branch", "--untracked-files=all"}) + "--\n" +
           repo.git({"stash", "list", "--format=%gd %gs"}) + "--\n" +
           repo.git({"diff", "--cached"}) + "--\n" + repo.git({"diff"}) + "--\n" +
           repo.git({"branch", "--format=%(refname:short)"});
}

std::vector<std::string> listed(const store::RepositoryStore& store) {
    std::vector<std::string> rows;
    for (const bindings::StashEntry& entry : store.stashes()) {
        // Rebuilds the line git prints for a stash with a message, for example "stash@{1} On main:
        // first", so that the result can be compared directly with gitListed.
        rows.push_back(entry.reference + " On " + entry.branch + ": " + entry.message);
    }
    return rows;
}

std::vector<std::string> gitListed(TempRepo& repo) {
    std::vector<std::string> rows;
    const std::string text = repo.git({"stash", "list", "--format=%gd %gs"});
    std::size_t start = 0;
    // Takes one row per newline. For "x\ny\n" the rows are cut at 0 to 1 and 2 to 3, then the
    // search from 4 finds nothing and ends the loop. Empty output gives no rows, and text after
    // the last newline would be dropped.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        rows.push_back(text.substr(start, end - start));
    }
    return rows;
}

// Two separate repositories with the same files and commits. A change has to go to both through
// change(), otherwise a later comparison of their states fails for a reason unrelated to the page.
struct StashTwins {
    TempRepo repo;
    TempRepo twin;
    StashTwins() {
        commitBase(repo);
        commitBase(twin);
    }
    void change(const std::string& tag) {
        makeChanges(repo, tag);
        makeChanges(twin, tag);
    }
};

// The steps build on each other. After both creations stash@{0} is "second" and stash@{1} is
// "first", and the later apply, drop and pop steps rely on this numbering.
TEST(StashPages, CreateApplyPopDropAndBranchEndAsPlainGitDoes) {
    StashTwins twins;
    // The changes exist before the window opens, so the page has no stash to list but does have
    // something to stash.
    twins.change("one");
    PageWindow tab(twins.repo.path());
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    StashView* page = tab.show<StashView>(store::WorkspaceSection::stashes);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == StashView::State::empty; }));
    EXPECT_TRUE(page->emptyCreateButton()->isEnabled());
    EXPECT_FALSE(page->applyButton()->isVisible());
    test::saveScreenshot(*tab.window, "stash_page_empty");

    // All changes with untracked files and a message.
    PageWindow::click(page->createButton());
    StashCreateView* sheet = tab.shown<StashCreateView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->modeButton(StashCreateMode::all)->isChecked());
    // isVisibleTo asks whether the note would show once the sheet does, so the check concerns the
    // note's own visibility and not that of the window around it.
    EXPECT_FALSE(sheet->stagedNote()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->keepStagedNote()->isVisibleTo(sheet));
    sheet->includeUntrackedToggle()->click();
    // The blanks around the word must not reach the stash list, because the twin gets the bare
    // word.
    PageWindow::type(sheet->messageField(), QStringLiteral("  first  "));
    test::saveScreenshot(*tab.window, "stash_create_sheet");
    // Return in the message field has to confirm the sheet just as its button does.
    QTest::keyClick(sheet->messageField(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    // Idle alone is not enough: it could hold before the stash has begun or before the list is
    // read again. The size ties the wait to the result.
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && store.stashes().size() == 1; }));
    twins.twin.git({"stash", "push", "--quiet", "--include-untracked", "-m", "first"});
    EXPECT_EQ(stateOf(twins.repo), stateOf(twins.twin));

    // Keep Staged: the staged change stays in the index and the working tree; Escape first
    // leaves everything as it is, and the next opening starts from the defaults again.
    twins.change("two");
    // The files were written from outside the application. Until its snapshot lists them, the page
    // may still take the tree for unchanged.
    ASSERT_TRUE(test::waitFor(
        [&] { return tab.idle() && store.snapshot() && !store.snapshot()->files.empty(); }));
    PageWindow::click(page->createButton());
    sheet = tab.shown<StashCreateView>();
    ASSERT_NE(sheet, nullptr);
    PageWindow::click(sheet->modeButton(StashCreateMode::staged));
    EXPECT_TRUE(sheet->stagedNote()->isVisibleTo(sheet));
    // Git refuses to combine a stash of staged changes with untracked files, so the option is not
    // offered in this mode.
    EXPECT_FALSE(sheet->includeUntrackedToggle()->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(tab.gone());
    EXPECT_EQ(store.stashes().size(), 1u);
    PageWindow::click(page->createButton());
    // The sheet is asked for again after each opening; the pointer from the closed one must not be
    // used any more.
    sheet = tab.shown<StashCreateView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->modeButton(StashCreateMode::all)->isChecked());
    EXPECT_EQ(sheet->messageField()->text(), QString());
    PageWindow::click(sheet->modeButton(StashCreateMode::unstaged));
    EXPECT_TRUE(sheet->keepStagedNote()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->stagedNote()->isVisibleTo(sheet));
    PageWindow::type(sheet->messageField(), QStringLiteral("second"));
    PageWindow::click(sheet->confirmButton());
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && store.stashes().size() == 2; }));
    // With --keep-index the stash records b.txt as well, yet "b two" stays staged. The untracked
    // u-two.txt is not stashed and stays on disk, which the state comparison covers.
    twins.twin.git({"stash", "push", "--quiet", "--keep-index", "-m", "second"});
    EXPECT_EQ(stateOf(twins.repo), stateOf(twins.twin));
    EXPECT_EQ(listed(store), gitListed(twins.repo));

    // The older stash's files and diff show in the page.
    store.loadStashDetail(store.stashes().at(1), false);
    // The file list and the diff can be ready at different times, so the wait asks for both before
    // the diff text is read.
    ASSERT_TRUE(test::waitFor(
        [&] { return page->state() == StashView::State::detail && page->isShowingCurrentDiff(); }));
    EXPECT_EQ(page->header()->subtitle(), QStringLiteral("stash@{1}  first"));
    // The third file is the untracked u-one.txt. Git keeps untracked files in a separate parent
    // commit of the stash, so a diff of the stash against its base alone would show just a.txt and
    // b.txt.
    EXPECT_EQ(page->filesTitle()->text(), LocalizedText::historyChangedFiles(3));
    EXPECT_EQ(page->files()->table()->model()->rowCount(), 3);
    EXPECT_TRUE(page->diff()->projection().text().contains(QStringLiteral("a one")));
    EXPECT_TRUE(page->applyButton()->isVisible());
    test::saveScreenshot(*tab.window, "stash_page_detail");

    // Apply the older stash onto a clean tree.
    for (TempRepo* repo : {&twins.repo, &twins.twin}) {
        // The second stash left "b two" staged and u-two.txt on disk. reset clears the first and
        // clean the second; otherwise applying the older stash would collide with the change to
        // b.txt.
        repo->git({"reset", "--quiet", "--hard"});
        repo->git({"clean", "--quiet", "-fd"});
    }
    // The snapshot has to be seen empty first, so that the files awaited after the click can come
    // only from the applied stash.
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && store.snapshot()->files.empty(); }));
    store.loadStashDetail(store.stashes().at(1), false);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == StashView::State::detail; }));
    PageWindow::click(page->applyButton());
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && !store.snapshot()->files.empty(); }));
    // Without --index git brings the staged change to b.txt back as an unstaged one. The cached
    // diff in the compared state would reveal a page that restores the index instead.
    twins.twin.git({"stash", "apply", "--quiet", "stash@{1}"});
    EXPECT_EQ(stateOf(twins.repo), stateOf(twins.twin));

    // Drop asks first: Cancel keeps the stash, the destructive button drops it.
    for (TempRepo* repo : {&twins.repo, &twins.twin}) {
        // Dropping does not touch the working tree. The cleaning is for the pop further down,
        // which would otherwise meet the files of the stash just applied.
        repo->git({"reset", "--quiet", "--hard"});
        repo->git({"clean", "--quiet", "-fd"});
    }
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && store.snapshot()->files.empty(); }));
    store.loadStashDetail(store.stashes().at(1), false);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == StashView::State::detail; }));
    PageWindow::click(page->dropButton());
    ASSERT_TRUE(test::waitFor([&] { return tab.host().showsSheet(); }));
    // While the sheet asks, the store holds the pending action; the stash itself is not touched
    // yet.
    EXPECT_TRUE(store.stashActionConfirmation().has_value());
    PageWindow::click(testing::buttonTitled(*tab.host().sheet(), LocalizedText::actionCancel()));
    ASSERT_TRUE(tab.gone());
    // Git is asked here and not the store, so a list that was merely not refreshed cannot hide a
    // lost stash.
    EXPECT_EQ(gitListed(twins.repo).size(), 2u);
    PageWindow::click(page->dropButton());
    ASSERT_TRUE(test::waitFor([&] { return tab.host().showsSheet(); }));
    EXPECT_TRUE(testing::sheetFitted(tab.host()));
    test::saveScreenshot(*tab.window, "stash_drop_confirmation");
    PageWindow::click(testing::buttonTitled(*tab.host().sheet(), LocalizedText::stashDrop()));
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && store.stashes().size() == 1; }));
    twins.twin.git({"stash", "drop", "--quiet", "stash@{1}"});
    EXPECT_EQ(stateOf(twins.repo), stateOf(twins.twin));

    // Apply & Delete asks first too, and pops.
    store.loadStashDetail(store.stashes().at(0), false);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == StashView::State::detail; }));
    PageWindow::click(page->popButton());
    ASSERT_TRUE(test::waitFor([&] { return tab.host().showsSheet(); }));
    PageWindow::click(testing::buttonTitled(*tab.host().sheet(), LocalizedText::stashPop()));
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && store.stashes().empty(); }));
    twins.twin.git({"stash", "pop", "--quiet"});
    EXPECT_EQ(stateOf(twins.repo), stateOf(twins.twin));
    ASSERT_TRUE(test::waitFor([&] { return page->state() == StashView::State::empty; }));

    // Branch from a stash: blanks around the name go; the branch is checked out and the stash
    // applied and dropped.
    for (TempRepo* repo : {&twins.repo, &twins.twin}) {
        // The popped changes are stashed again by git itself in both repositories, which leaves a
        // clean tree and one stash to branch from. The page did not make this stash, so the list
        // is then loaded explicitly.
        repo->git({"stash", "push", "--quiet", "-m", "third"});
    }
    store.loadStashes();
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && store.stashes().size() == 1; }));
    store.loadStashDetail(store.stashes().at(0), false);
    ASSERT_TRUE(test::waitFor([&] { return page->state() == StashView::State::detail; }));
    PageWindow::click(page->branchButton());
    StashBranchView* branch = tab.shown<StashBranchView>();
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->stashLabel()->text(), QStringLiteral("stash@{0}"));
    EXPECT_FALSE(branch->confirmButton()->isEnabled());
    PageWindow::type(branch->nameField(), QStringLiteral("   "));
    EXPECT_FALSE(branch->confirmButton()->isEnabled());
    PageWindow::type(branch->nameField(), QStringLiteral(" from-stash "));
    EXPECT_TRUE(branch->confirmButton()->isEnabled());
    test::saveScreenshot(*tab.window, "stash_branch_sheet");
    QTest::keyClick(branch->nameField(), Qt::Key_Return);
    ASSERT_TRUE(tab.gone());
    ASSERT_TRUE(test::waitFor([&] { return tab.idle() && store.stashes().empty(); }));
    // Without a stash argument git takes the newest. It starts the branch at the commit the stash
    // was made on, and drops the stash only if applying succeeds. The branch list and the status
    // header in the compared state show the new branch.
    twins.twin.git({"stash", "branch", "from-stash"});
    EXPECT_EQ(stateOf(twins.repo), stateOf(twins.twin));
}

// Sets the store's busy flag by hand and cancels a load at once, so the short states in between
// can be checked without depending on how fast git runs.
TEST(StashPages, ButtonsWaitForARunningChangeAndTheHeaderFollowsTheLoad) {
    TempRepo repo;
    commitBase(repo);
    repo.write("a.txt", "stashed\n");
    repo.git({"stash", "push", "--quiet", "-m", "kept"});
    PageWindow tab(repo.path());
    ASSERT_TRUE(tab.open());
    store::RepositoryStore& store = tab.store();
    StashView* page = tab.show<StashView>(store::WorkspaceSection::stashes);
    ASSERT_NE(page, nullptr);
    // The test has not chosen a stash: the page gets to its detail state on its own when there is
    // one to show.
    ASSERT_TRUE(test::waitFor([&] { return page->state() == StashView::State::detail; }));
    EXPECT_TRUE(page->refreshButton()->isVisible());
    EXPECT_FALSE(page->cancelLoadingButton()->isVisible());

    // The buttons of a stash wait while a change runs; the empty tree offers no stash.
    store.assignIsMutating(true);
    for (QWidget* button : std::initializer_list<QWidget*>{page->applyButton(), page->popButton(),
                                                           page->branchButton(), page->dropButton(),
                                                           page->createButton()}) {
        EXPECT_FALSE(button->isEnabled());
    }
    store.assignIsMutating(false);
    EXPECT_TRUE(page->applyButton()->isEnabled());

    // A cancelled load says so and Retry reads the same stash again.
    store.loadStashDetail(store.stashes().front(), true);
    // There is no wait between starting the load and these checks, because they are about the time
    // in which it is still running. Cancel and Refresh take turns in the header.
    EXPECT_TRUE(page->cancelLoadingButton()->isVisible());
    EXPECT_FALSE(page->refreshButton()->isVisible());
    PageWindow::click(page->cancelLoadingButton());
    EXPECT_EQ(page->state(), StashView::State::detailCancelled);
    test::saveScreenshot(*tab.window, "stash_page_cancelled");
    // The button is searched for inside the widget of the cancelled state, so one with the same
    // title elsewhere on the page cannot be picked.
    PageWindow::click(static_cast<QPushButton*>(testing::buttonTitled(
        *page->stateWidget(StashView::State::detailCancelled), LocalizedText::actionRetry())));
    ASSERT_TRUE(test::waitFor(
        [&] { return page->state() == StashView::State::detail && page->isShowingCurrentDiff(); }));
    EXPECT_TRUE(page->diff()->projection().text().contains(QStringLiteral("stashed")));
}

}  // namespace
}  // namespace corvane::views
