/*
 * Brings one sheet after another to the end of a git run and checks that Escape closes it. Each
 * function returning an optional FinishedSheet builds its own repository or folder, opens a window
 * on it, works the controls until the run is over and returns nothing if a step is not reached.
 * The struct it returns carries the setup, the window, the sheet and a closed test. The test at
 * the end goes through a table of these functions, puts the keyboard in the sheet, sends Escape
 * and waits for both the closed test and the widget to agree. The order inside a function matters:
 * repositories are put in their final state before the window opens on them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "shell/repository_toolbar.h"
#include "shell/repository_welcome_view.h"
#include "store/repository_store.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "views/commit/commit_composer.h"
#include "views/commit/commit_operation_view.h"
#include "views/confirmations/branch_delete_view.h"
#include "views/confirmations/tag_delete_view.h"
#include "views/diff/apply_patch_sheet.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_setup_view.h"
#include "views/page_window_testing.h"
#include "views/pages/lfs_view.h"
#include "views/pages/submodule_sheets.h"
#include "views/pages/submodule_view.h"
#include "views/refs/tag_remote_operation_view.h"
#include "views/refs/tag_view.h"
#include "views/status_views_testing.h"
#include "views/sync/sync_operation_view.h"
#include "windows/repository_window.h"
#include "windows/repository_window_id.h"

// Every sheet that shows the result of a run (a commit's output, a fetch, pull or push, a tag's
// push or a remote deletion, a patch's check, a submodule's or a clone's failure, the alert of a
// failed LFS transfer), reached in its finished state as the user reaches it, closes on Escape
// typed where the keyboard is.
namespace corvane::views {
namespace {

namespace fs = std::filesystem;
using bindings::SyncOperationKind;
using bindings::SyncOperationStatus;
using test::TempRepo;
using testing::PageWindow;
using testing::settled;

// A finished sheet, with what keeps it alive and what tells that it closed.
struct FinishedSheet {
    // Holds the setup with its type erased; the shared pointer still runs the right destructor.
    // Declared first, so it is destroyed last: window and the references captured by closed point
    // into what it owns.
    std::shared_ptr<void> keep;
    windows::RepositoryWindow* window = nullptr;
    // Turns null by itself when the widget is deleted, so the test can tell a destroyed sheet from
    // one that is only hidden.
    QPointer<QWidget> sheet;
    // Asks the state behind the sheet, in the store or its host, not the widget. The widget's own
    // visibility is checked separately.
    std::function<bool()> closed;
};

// One row of the test's table. show runs only when its row is reached, so a setup is not built
// before its turn.
struct FinishedCase {
    const char* name;
    std::function<std::optional<FinishedSheet>()> show;
    bool needsLfs = false;
};

// Climbs from the focused widget through its parents, starting with the widget itself, so a sheet
// that holds the focus directly counts as well as one whose field has it. With no focus anywhere,
// or a null sheet, the answer is false.
bool keyboardIsInSheet(const QWidget* sheet) {
    for (const QWidget* widget = QApplication::focusWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        if (widget == sheet) {
            return true;
        }
    }
    return false;
}

// A repository with one commit and one staged change, ready to be committed. tab is declared after
// repo, so the window is gone before the repository it shows.
struct CommitRepo {
    TempRepo repo;
    std::unique_ptr<PageWindow> tab;

    // hook is the body of a pre-commit script, without its first line; an empty string installs
    // none.
    explicit CommitRepo(const std::string& hook) {
        repo.commit_file("a.txt", "one\n", "base");
        repo.write("a.txt", "two\n");
        repo.git({"add", "a.txt"});
        if (!hook.empty()) {
            const fs::path path = repo.path() / ".git" / "hooks" / "pre-commit";
            fs::create_directories(path.parent_path());
            // The temporary stream closes at the end of this statement, so the script is fully
            // written before git can run it.
            std::ofstream(path) << "#!/bin/sh\n" << hook;
            // Git skips a hook that is not executable, and the commit would then go through.
            fs::permissions(path, fs::perms::owner_all);
        }
        tab = std::make_unique<PageWindow>(repo.path());
    }
};

// succeeds has to match what the hook does: it picks both the ending waited for and the number of
// commits expected.
std::optional<FinishedSheet> commitOutput(const std::string& hook, bool succeeds) {
    auto setup = std::make_shared<CommitRepo>(hook);
    PageWindow& tab = *setup->tab;
    if (!tab.open() ||
        !test::waitFor([&] { return tab.store().commitConfiguration().has_value(); })) {
        return std::nullopt;
    }
    store::RepositoryStore& store = tab.store();
    CommitComposer& composer = *tab.window->content().fileStatusPage()->composer();
    composer.messageEditor()->setFocus();
    QTest::keyClicks(composer.messageEditor(), QStringLiteral("Finished"));
    if (!test::waitFor([&] { return composer.commitButton()->isEnabled(); })) {
        return std::nullopt;
    }
    QTest::mouseClick(composer.commitButton(), Qt::LeftButton);
    CommitOperationView* output = nullptr;
    // The sheet appears some time after the click, so it is looked up again at each try. An error
    // must be present exactly when succeeds is false; a commit that ends the other way never meets
    // the condition and the function returns nothing.
    if (!test::waitFor([&] {
            output = testing::shownSheet<CommitOperationView>(*tab.window);
            return output != nullptr && settled(store) &&
                   output->button()->text() == QStringLiteral("Close") &&
                   store.commitOperationError().has_value() == !succeeds;
        })) {
        return std::nullopt;
    }
    // The base commit counts as one, so a commit that went through gives 2 and a refused one
    // leaves 1. The newline is part of git's output.
    EXPECT_EQ(setup->repo.git({"rev-list", "--count", "HEAD"}), succeeds ? "2\n" : "1\n");
    // The lambda keeps only a reference to the store, which lives as long as the setup handed over
    // beside it.
    return FinishedSheet{setup, tab.window.get(), output,
                         [&store] { return !store.isCommitOutputPresented(); }};
}

// A clone of a bare remote, open in the window.
struct SyncRepo {
    // Bare, because git by default refuses a push to the branch a normal repository has checked
    // out.
    TempRepo origin{TempRepo::Options{.bare = true}};
    // Optional because the clone can only be made in the constructor's body, once the seed has
    // pushed a commit to origin.
    std::optional<TempRepo> local;
    std::unique_ptr<PageWindow> tab;

    SyncRepo() {
        TempRepo seed;
        seed.commit_file("a.txt", "a\n", "base");
        seed.git({"push", "--quiet", origin.path().string(), "main"});
        local.emplace(TempRepo::clone("file://" + origin.path().string()));
    }
    // Pushes a commit from a second, short-lived clone, so local knows nothing of it until it
    // fetches.
    void advanceRemote(const std::string& file) {
        TempRepo other = TempRepo::clone(origin.path().string());
        other.commit_file(file, file + "\n", "remote " + file);
        other.git({"push", "--quiet", "origin", "main"});
    }
    // Kept apart from the constructor so that a case can still add commits to either side before
    // the window opens.
    void openTab() { tab = std::make_unique<PageWindow>(local->path()); }
};

// Runs one of the three operations from its toolbar button to its end. ends is the status expected
// then.
std::optional<FinishedSheet> syncOutput(SyncOperationKind kind, SyncOperationStatus ends) {
    auto setup = std::make_shared<SyncRepo>();
    // Done for every kind. Fetch and pull get something to bring in; for push, origin holds base
    // and remote.txt while local holds base and local.txt, so neither history contains the other
    // and git rejects the push as not a fast-forward.
    setup->advanceRemote("remote.txt");
    if (kind == SyncOperationKind::push) {
        // The remote moved on: the push of a commit made beside it is rejected.
        setup->local->commit_file("local.txt", "local\n", "local");
    }
    setup->openTab();
    PageWindow& tab = *setup->tab;
    if (!tab.open()) {
        return std::nullopt;
    }
    store::RepositoryStore& store = tab.store();
    shell::MainWindowContent& content = tab.window->content();
    QToolButton* button = content.toolbar()->button(
        kind == SyncOperationKind::fetch  ? shell::RepositoryToolbar::Control::fetch
        : kind == SyncOperationKind::pull ? shell::RepositoryToolbar::Control::pull
                                          : shell::RepositoryToolbar::Control::push);
    if (!test::waitFor([&] { return button->isEnabled(); })) {
        return std::nullopt;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    SyncOperationView* dialog = nullptr;
    // The toolbar button only opens the sheet. Its start button is pressed once the configuration
    // has loaded and the button is enabled.
    if (!test::waitFor([&] {
            dialog = qobject_cast<SyncOperationView*>(content.syncPanel()->sheet());
            return dialog != nullptr && !store.isLoadingSyncConfiguration() &&
                   dialog->startButton()->isEnabled();
        })) {
        return std::nullopt;
    }
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    // Accepts any status but running, after checking that there is progress to read. A wrong
    // ending therefore shows up as a failed comparison below, with both statuses, and not as a
    // sheet that was never reached.
    if (!test::waitFor([&] {
            return settled(store) && !store.isSyncInProgress() && store.syncProgress() &&
                   store.syncProgress()->status != SyncOperationStatus::running;
        })) {
        return std::nullopt;
    }
    EXPECT_EQ(store.syncProgress()->status, ends);
    EXPECT_TRUE(dialog->closeButton()->isVisible());
    return FinishedSheet{setup, tab.window.get(), dialog,
                         [&content] { return !content.syncPanel()->showsSheet(); }};
}

// A repository with a remote and a tag, its tags page open with the tag chosen.
struct TagRepo {
    TempRepo origin{TempRepo::Options{.bare = true}};
    TempRepo repo;
    std::unique_ptr<PageWindow> tab;

    // With remoteGone the tag is pushed before the address changes, so the tag did reach the
    // remote and only the later contact fails. Without it v1 stays local, which leaves the tag
    // push something to do.
    explicit TagRepo(bool remoteGone = false) {
        repo.commit_file("a.txt", "1\n", "base");
        repo.git({"remote", "add", "origin", "file://" + origin.path().string()});
        repo.git({"push", "--quiet", "origin", "main"});
        repo.git({"tag", "v1"});
        if (remoteGone) {
            repo.git({"push", "--quiet", "origin", "v1"});
            repo.git(
                {"remote", "set-url", "origin", "file://" + (repo.path() / "gone.git").string()});
        }
        tab = std::make_unique<PageWindow>(repo.path());
    }
    // Opens the window and brings the tags page to the detail of the tag, or returns null if any
    // step is not reached.
    TagView* page() {
        if (!tab->open()) {
            return nullptr;
        }
        TagView* page = tab->show<TagView>(store::WorkspaceSection::tags);
        if (page == nullptr || !test::waitFor([&] {
                return !tab->store().isLoadingTags() && !tab->store().tags().empty();
            })) {
            return nullptr;
        }
        // v1 is the only tag made here, so the first is the right one; the wait above has ruled
        // out an empty list.
        tab->store().selectTag(tab->store().tags().front());
        // Read straight after the selection with no wait in between, so the page has to change to
        // its detail within that call.
        return page->state() == TagView::State::detail ? page : nullptr;
    }
};

// Two push buttons are involved: the page's opens the sheet, the sheet's own starts the run.
std::optional<FinishedSheet> tagPushed() {
    auto setup = std::make_shared<TagRepo>();
    TagView* page = setup->page();
    if (page == nullptr) {
        return std::nullopt;
    }
    PageWindow& tab = *setup->tab;
    store::RepositoryStore& store = tab.store();
    PageWindow::click(page->pushButton());
    auto* push = tab.shown<TagRemoteOperationView>();
    if (push == nullptr || !test::waitFor([&] { return push->pushButton()->isEnabled(); })) {
        return std::nullopt;
    }
    PageWindow::click(push->pushButton());
    // Waits for success itself, unlike the sync cases: a push that fails never meets the condition
    // and the function returns nothing.
    if (!test::waitFor([&] {
            return settled(store) && !store.isTagPushRunning() && store.tagRemoteProgress() &&
                   store.tagRemoteProgress()->status == SyncOperationStatus::succeeded;
        })) {
        return std::nullopt;
    }
    EXPECT_TRUE(push->closeButton()->isVisible());
    return FinishedSheet{setup, tab.window.get(), push,
                         [&tab] { return !tab.host().showsSheet(); }};
}

std::optional<FinishedSheet> tagRemoteDeleteFailed() {
    // The remote is no longer where it was: deleting the tag there fails, and the sheet says so.
    auto setup = std::make_shared<TagRepo>(true);
    TagView* page = setup->page();
    if (page == nullptr) {
        return std::nullopt;
    }
    PageWindow& tab = *setup->tab;
    store::RepositoryStore& store = tab.store();
    PageWindow::click(page->deleteButton());
    auto* remove = tab.shown<TagDeleteView>();
    if (remove == nullptr) {
        return std::nullopt;
    }
    // The failure wanted comes from the remote part, so the toggle is clicked before the deletion
    // starts. A click flips it, which relies on it being off when the sheet opens.
    remove->remoteToggle()->click();
    if (!test::waitFor([&] { return remove->deleteButton()->isEnabled(); })) {
        return std::nullopt;
    }
    PageWindow::click(remove->deleteButton());
    if (!test::waitFor([&] {
            return settled(store) && !store.isTagDeletionRunning() &&
                   store.tagDeleteError().has_value();
        })) {
        return std::nullopt;
    }
    // A failed deletion must leave the sheet open, or there would be nothing for Escape to close.
    EXPECT_TRUE(remove->isVisible());
    return FinishedSheet{setup, tab.window.get(), remove,
                         [&tab] { return !tab.host().showsSheet(); }};
}

// Makes a local branch that tracks one on the remote, then breaks the remote's address so that
// deleting the remote branch cannot work.
std::optional<FinishedSheet> branchRemoteDeleteFailed() {
    struct BranchRepo {
        TempRepo origin{TempRepo::Options{.bare = true}};
        TempRepo repo;
        std::unique_ptr<PageWindow> tab;
    };
    auto setup = std::make_shared<BranchRepo>();
    TempRepo& repo = setup->repo;
    repo.commit_file("a.txt", "1\n", "base");
    repo.git({"remote", "add", "origin", setup->origin.path().string()});
    // Creates feature on the remote from main, with no local branch of that name yet.
    repo.git({"push", "--quiet", "origin", "main:feature"});
    repo.git({"fetch", "--quiet", "origin"});
    // Needs origin/feature to be known locally. It creates the branch without switching to it, and
    // git would not delete the branch that is checked out.
    repo.git({"branch", "--track", "feature", "origin/feature"});
    // The remote is no longer where it was: the remote part fails.
    repo.git({"remote", "set-url", "origin", (repo.path() / "gone.git").string()});
    setup->tab = std::make_unique<PageWindow>(repo.path());
    PageWindow& tab = *setup->tab;
    if (!tab.open()) {
        return std::nullopt;
    }
    store::RepositoryStore& store = tab.store();
    store.loadBranches();
    store.loadRemotes();
    if (!test::waitFor([&] { return !store.isLoadingBranches() && settled(store); })) {
        return std::nullopt;
    }
    // Passes over main and asks for feature only. If the list lacks it, no deletion is requested
    // and there is no sheet to find below.
    for (const bindings::BranchInfo& info : store.localBranches()) {
        if (info.displayName == "feature") {
            store.requestBranchDeletion(info);
        }
    }
    auto* sheet = tab.shown<BranchDeleteView>();
    if (sheet == nullptr || !test::waitFor([&] { return sheet->deleteButton()->isEnabled(); })) {
        return std::nullopt;
    }
    sheet->remoteToggle()->click();
    PageWindow::click(sheet->deleteButton());
    // The error alone is not taken as the end: the cancel button must be hidden too, so that
    // Escape meets a sheet whose run is over.
    if (!test::waitFor([&] {
            return settled(store) && store.branchDeleteError().has_value() &&
                   !sheet->cancelOperationButton()->isVisible();
        })) {
        return std::nullopt;
    }
    EXPECT_TRUE(sheet->isVisible());
    return FinishedSheet{setup, tab.window.get(), sheet,
                         [&tab] { return !tab.host().showsSheet(); }};
}

std::optional<FinishedSheet> patchCheckFailed() {
    struct PatchRepo {
        TempRepo repo;
        std::unique_ptr<PageWindow> tab;
    };
    auto setup = std::make_shared<PatchRepo>();
    TempRepo& repo = setup->repo;
    repo.commit_file("a.txt", "one\ntwo\nthree\n", "base");
    repo.write("a.txt", "one\nTWO\nthree\n");
    // Taken while the change is still uncommitted, as a plain diff compares the working tree with
    // the index. The patch turns two into TWO between the lines one and three; the next commit
    // replaces all three lines, so nothing it looks for is left.
    const std::string patch = repo.git({"diff"});
    // The file moved on since: git's check refuses the patch.
    repo.commit_file("a.txt", "other\ncontent\naltogether\n", "moved on");
    setup->tab = std::make_unique<PageWindow>(repo.path());
    PageWindow& tab = *setup->tab;
    if (!tab.open()) {
        return std::nullopt;
    }
    store::RepositoryStore& store = tab.store();
    // The clipboard has to be filled before the store is told to apply from it.
    QGuiApplication::clipboard()->setText(QString::fromStdString(patch));
    store.applyPatchFromClipboard();
    ApplyPatchSheet* sheet = nullptr;
    // Either a report or an error counts as a finished check. That the patch was refused is tested
    // afterwards, through the apply button that stays disabled.
    if (!test::waitFor([&] {
            sheet = tab.window->findChild<ApplyPatchSheet*>();
            return sheet != nullptr && sheet->isVisible() && !store.isCheckingPatch() &&
                   (store.patchCheckReport().has_value() || store.patchCheckError().has_value());
        })) {
        return std::nullopt;
    }
    EXPECT_FALSE(sheet->applyButton()->isEnabled()) << "the check refused it";
    // This sheet is found as a child of the window, and its closing is read from the store's
    // request, not from the tab's sheet host.
    return FinishedSheet{setup, tab.window.get(), sheet,
                         [&store] { return !store.patchApplyRequest().has_value(); }};
}

// Fills in the add sheet with a source that cannot be cloned and waits until its error label
// shows.
std::optional<FinishedSheet> submoduleAddFailed() {
    struct SubmoduleRepo {
        // An own, empty folder: missing.git is never made in it, so the path given as the source
        // surely leads nowhere.
        test::TempDir root{"corvane-finished-submodule"};
        TempRepo parent;
        std::unique_ptr<PageWindow> tab;
    };
    auto setup = std::make_shared<SubmoduleRepo>();
    setup->parent.commit_file("a.txt", "a\n", "base");
    setup->tab = std::make_unique<PageWindow>(setup->parent.path());
    PageWindow& tab = *setup->tab;
    if (!tab.open()) {
        return std::nullopt;
    }
    SubmoduleView* page = tab.show<SubmoduleView>(store::WorkspaceSection::submodules);
    if (page == nullptr || !test::waitFor([&] { return page->addButton()->isEnabled(); })) {
        return std::nullopt;
    }
    PageWindow::click(page->addButton());
    auto* add = tab.shown<SubmoduleAddView>();
    if (add == nullptr) {
        return std::nullopt;
    }
    // A source that is not there: git's clone of it fails.
    PageWindow::type(add->urlField(),
                     QString::fromStdString((setup->root.path() / "missing.git").string()));
    PageWindow::type(add->pathField(), QStringLiteral("lib"));
    if (!test::waitFor([&] { return add->confirmButton()->isEnabled(); })) {
        return std::nullopt;
    }
    PageWindow::click(add->confirmButton());
    // Both are needed: the label shows that the failure has arrived, idle that no work is still
    // going on when Escape is typed.
    if (!test::waitFor([&] { return tab.idle() && add->errorLabel()->isVisible(); })) {
        return std::nullopt;
    }
    return FinishedSheet{setup, tab.window.get(), add, [&tab] { return !tab.host().showsSheet(); }};
}

// Starts from the welcome window, as there is no repository yet for a PageWindow to open.
std::optional<FinishedSheet> cloneFailed() {
    struct CloneSetup {
        test::TempDir parent{"corvane-finished-clone"};
        QPointer<windows::RepositoryWindow> window;
        // Runs before the members are destroyed, so the window closes while the temporary folder
        // still exists. The pointer is null if the window was never made or is already deleted.
        ~CloneSetup() {
            if (window) {
                window->closeNow();
            }
        }
    };
    auto setup = std::make_shared<CloneSetup>();
    client::GitClient::Options options;
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    setup->window = new windows::RepositoryWindow(std::move(options),
                                                  windows::RepositoryWindowID::welcome(), false);
    windows::RepositoryWindow& window = *setup->window;
    window.resize(1220, 760);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window) || !test::waitFor([&] {
            return window.store().detectedGitRuntimeState().state() ==
                   client::GitRuntimeState::Case::ready;
        })) {
        return std::nullopt;
    }
    window.content().finishBuilding();
    auto* clone = window.content().welcomeView()->findChild<QPushButton*>("welcome.clone");
    if (clone == nullptr) {
        return std::nullopt;
    }
    QTest::mouseClick(clone, Qt::LeftButton);
    // The cast gives null both when no sheet is open and when the open one is of another type. It
    // is used twice: to wait for the sheet, and later to tell that it closed.
    const auto setupSheet = [&window] {
        return qobject_cast<RepositorySetupView*>(window.content().sheets()->sheet());
    };
    RepositorySetupView* sheet = nullptr;
    if (!test::waitFor([&] {
            sheet = setupSheet();
            return sheet != nullptr && sheet->isVisible();
        })) {
        return std::nullopt;
    }
    store::RepositoryStore& store = window.store();
    // A source that is not there: the clone fails, and the sheet stays with git's words.
    sheet->sourceField()->setFocus();
    QTest::keyClicks(
        sheet->sourceField(),
        QString::fromStdString("file://" + (setup->parent.path() / "none.git").string()));
    const fs::path destination = setup->parent.path() / "copy";
    // Answers in place of the folder dialog, so it must be set before the choose button is
    // clicked. The path is captured by value because the function stays in the store after this
    // one has returned.
    store.cloneDestinationPanel = [destination](const QString&) -> std::optional<QString> {
        return QString::fromStdString(destination.string());
    };
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    if (!test::waitFor([&] { return sheet->confirmButton()->isEnabled(); })) {
        return std::nullopt;
    }
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    if (!test::waitFor([&] {
            return !store.isMutating() && !store.isRepositorySetupRunning() &&
                   sheet->errorLabel()->isVisible();
        })) {
        return std::nullopt;
    }
    // Copies the small lookup function, which refers to the window; the setup handed over beside
    // it closes that window when it is destroyed.
    return FinishedSheet{setup, &window, sheet, [setupSheet] { return setupSheet() == nullptr; }};
}

// Leaves a repository that holds only the pointer of an LFS object, so that the fetch has to turn
// to a remote that does not exist. The result is an alert, not a sheet of the LFS page.
std::optional<FinishedSheet> lfsFetchFailed() {
    struct LfsRepo {
        TempRepo repo;
        std::unique_ptr<PageWindow> tab;
    };
    auto setup = std::make_shared<LfsRepo>();
    TempRepo& repo = setup->repo;
    // Sets up the LFS filters for this repository alone and leaves the user's global git
    // configuration as it is.
    repo.git({"lfs", "install", "--local"});
    // Writes the rule to .gitattributes, so it has to come before the add: only then does git
    // store big.bin as a pointer and put its content under .git/lfs/objects.
    repo.git({"lfs", "track", "*.bin"});
    repo.write("big.bin", "only in the store\n");
    repo.git({"add", "."});
    repo.git({"commit", "--quiet", "-m", "object"});
    // The object is known only by its pointer, and the remote is not there.
    repo.git({"remote", "add", "origin", "file://" + (repo.path() / "missing.git").string()});
    fs::remove_all(repo.path() / ".git" / "lfs" / "objects");
    // cat-file prints the blob as committed, without running the LFS filter, so the working file
    // becomes the pointer text and the real content is nowhere left.
    repo.write("big.bin", repo.git({"cat-file", "blob", "HEAD:big.bin"}));
    // The filter passes a pointer through unchanged, so the index again agrees with both the
    // commit and the working file.
    repo.git({"add", "big.bin"});
    setup->tab = std::make_unique<PageWindow>(repo.path());
    PageWindow& tab = *setup->tab;
    if (!tab.open()) {
        return std::nullopt;
    }
    store::RepositoryStore& store = tab.store();
    LfsView* page = tab.show<LfsView>(store::WorkspaceSection::lfs);
    if (page == nullptr || !test::waitFor([&] {
            return store.lfsStatus().has_value() && !store.isLoadingLfsStatus() &&
                   page->fetchButton()->isEnabled();
        })) {
        return std::nullopt;
    }
    QTest::mouseClick(page->fetchButton(), Qt::LeftButton);
    if (!test::waitFor([&] {
            return store.presentedError().has_value() && settled(store) && tab.host().showsSheet();
        })) {
        return std::nullopt;
    }
    // The alert is taken from the host as a plain widget, and counts as closed once the store no
    // longer presents an error.
    return FinishedSheet{setup, tab.window.get(), tab.host().sheet(),
                         [&store] { return !store.presentedError().has_value(); }};
}

TEST(FinishedSheets, EscapeClosesEverySheetThatShowsTheResultOfARun) {
    // Asked once for the whole table; a nonzero exit leaves out the rows marked as needing LFS.
    const bool lfs = test::run_process({"git", "lfs", "version"}).exit_code == 0;
    const std::vector<FinishedCase> cases = {
        {"commit output, succeeded", [] { return commitOutput("", true); }},
        {"commit output, refused by a hook",
         [] { return commitOutput("echo 'hook refused' >&2\nexit 1\n", false); }},
        {"fetch, succeeded",
         [] { return syncOutput(SyncOperationKind::fetch, SyncOperationStatus::succeeded); }},
        {"pull, succeeded",
         [] { return syncOutput(SyncOperationKind::pull, SyncOperationStatus::succeeded); }},
        {"push, rejected",
         [] { return syncOutput(SyncOperationKind::push, SyncOperationStatus::failed); }},
        {"tag push, succeeded", tagPushed},
        {"tag deletion on the remote, failed", tagRemoteDeleteFailed},
        {"branch deletion on the remote, failed", branchRemoteDeleteFailed},
        {"patch, refused by git's check", patchCheckFailed},
        {"submodule add, failed", submoduleAddFailed},
        {"clone, failed", cloneFailed},
        {"LFS fetch, failed", lfsFetchFailed, true},
    };
    for (const FinishedCase& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.needsLfs && !lfs) {
            // As the LFS page's own tests, left out where git-lfs is not installed.
            continue;
        }
        // Destroyed at the end of each round, which releases this row's window and repositories
        // before the next row builds its own.
        std::optional<FinishedSheet> shown = row.show();
        // A failed ASSERT ends the whole test, so later rows do not run; a failed EXPECT only
        // records the failure and goes on.
        ASSERT_TRUE(shown.has_value()) << "the sheet reached its finished state";
        ASSERT_FALSE(shown->sheet.isNull());
        windows::RepositoryWindow& window = *shown->window;
        // The offscreen platform leaves no window active once another has closed.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Without this check, a sheet that had already closed by itself would pass as closed by
        // Escape.
        EXPECT_FALSE(shown->closed()) << "the finished sheet stays until it is closed";
        ASSERT_TRUE(test::waitFor([&] { return keyboardIsInSheet(shown->sheet); }))
            << "the keyboard is in the sheet";
        // Sent to the focused widget, not to the sheet, so a field or button that swallows Escape
        // makes the row fail. The wait above has shown that there is a focused widget.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(test::waitFor([&] { return shown->closed(); })) << "Escape closes it";
        // The state may change before the widget goes, so this waits as well. Deleted and hidden
        // both count, and the null test comes first so that a deleted sheet is not touched.
        EXPECT_TRUE(
            test::waitFor([&] { return shown->sheet.isNull() || !shown->sheet->isVisible(); }));
    }
}

}  // namespace
}  // namespace corvane::views
