/*
 * Opens repository windows on temporary repositories and drives their menus, toolbar and dialogs,
 * then checks the effect in the store, in the widgets and in git. Most tests start from
 * OpenWindow, which has one modified file with two hunks, select that file and trigger entries
 * through choose, which waits for an entry to become enabled. An entry usually changes the store,
 * the store's change puts a sheet over the tab or runs git, and clearing the store's value takes
 * the sheet away again. The window's store and content are those of the tab shown, so tests that
 * open tabs must fetch them again. Commands and refreshes run asynchronously, and their results
 * are polled.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "shell/repository_toolbar.h"
#include "shell/repository_welcome_view.h"
#include "shell/workspace_panes.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/comparison/revision_comparison_view.h"
#include "views/finder/repository_file_finder_store.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/tab_sheet_host.h"
#include "views/pages/stash_sheets.h"
#include "views/refs/tag_create_view.h"
#include "views/status/file_discard_view.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "views/status/status_sheets.h"
#include "views/sync/sync_operation_view.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/settings_window.h"

namespace corvane::shell {
namespace {

using Command = RepositoryMenus::Command;
using Control = RepositoryToolbar::Control;
using store::RepositoryStore;
using store::StoreProperty;
using store::WorkspaceSection;
using test::TempRepo;
using text::LocalizedText;

// The flags are read at one moment, so this is used as a condition to wait for. Diagnostics
// activity is not part of it; the screenshot test adds that where it needs it.
bool settled(const RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight() && !store.isRefreshing();
}

std::string repoPathText(const TempRepo& repo) {
    return repo.path().string();
}

// A repository window over a repository with one modified file, the file selected.
struct OpenWindow {
    // The repository is declared before the window pointer and the destructor's body runs before
    // members are destroyed, so the window is closed while its directory still exists.
    TempRepo repo;
    QPointer<windows::RepositoryWindow> window;

    OpenWindow() {
        std::string lines;
        for (int line = 1; line <= 40; ++line) {
            lines += "line " + std::to_string(line) + "\n";
        }
        repo.commit_file("file.txt", lines, "base");
        std::string changed = lines;
        // Two changes far apart: two hunks.
        changed.replace(changed.find("line 2\n"), 7, "line two\n");
        changed.replace(changed.find("line 38\n"), 8, "line thirty-eight\n");
        repo.write("file.txt", changed);
        window = new windows::RepositoryWindow({}, QString::fromStdString(repoPathText(repo)));
        window->show();
    }
    ~OpenWindow() {
        // The pointer is null if the window was already destroyed during the test, and then there
        // is nothing left to close.
        if (window) {
            window->closeNow();
        }
    }
    // Gives the store of the tab shown at the time of the call. A test that opens another tab gets
    // a different store from the next call, so a reference to the first one must be kept if it is
    // needed.
    RepositoryStore& store() const { return window->store(); }
    MainWindowContent& content() const { return window->content(); }
    QAction* action(Command command) const { return window->menus().action(command); }
    // Returns false on a timeout instead of asserting, because gtest's fatal assertions need a
    // function that returns void. Callers wrap the call in ASSERT_TRUE.
    bool selectChangedFile() {
        if (!test::waitFor([&] { return settled(store()); })) {
            return false;
        }
        // Selects the whole unstaged list, which in a fresh OpenWindow is file.txt alone, with no
        // particular item named as the second argument.
        store().selectChangeItems(store().changeItems().unstaged, std::nullopt);
        return test::waitFor([&] { return !store().selectedItemIDs().isEmpty(); });
    }
    // Null also when the sheet on show is not a confirmation, so a null result does not prove that
    // the tab has no sheet.
    views::ConfirmationDialog* sheet() const {
        return qobject_cast<views::ConfirmationDialog*>(content().sheets()->sheet());
    }
};

// Triggers the entry the way its shortcut or a click does: only while it is enabled. The items
// follow the store's changes once the events of a change have been served.
void choose(QAction* action) {
    // A fatal failure here leaves this helper and not the test that called it, so the caller goes
    // on with its next line.
    ASSERT_TRUE(test::waitFor([&] { return action->isEnabled(); })) << action->text().toStdString();
    action->trigger();
}

// One window walks through the entries in turn, so each step puts back what it opened before the
// next begins. The edits and the commit come last because they change the repository that the
// earlier steps rely on.
TEST(RepositoryMenus, EveryEntryReachesItsStoreOperation) {
    OpenWindow open;
    ASSERT_TRUE(open.selectChangedFile());
    RepositoryStore& store = open.store();
    MainWindowContent& content = open.content();

    EXPECT_EQ(open.action(Command::findFile)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    choose(open.action(Command::findFile));
    ASSERT_NE(views::shownFileFinder(store), nullptr);
    EXPECT_NE(content.sheets()->sheet(), nullptr);
    EXPECT_TRUE(content.sheets()->isVisible());
    // The finder is closed through the store, and its host must be hidden as soon as that call
    // returns.
    store.closeFileFinder();
    EXPECT_FALSE(content.sheets()->isVisible());

    struct SectionCase {
        Command command;
        QKeySequence shortcut;
        WorkspaceSection section;
        WorkspacePaneKind pane;
    };
    // Worktrees, submodules, LFS and reflog share one kind of pane. For those rows the pane cannot
    // tell the pages apart, and the check of the store's section does.
    const std::vector<SectionCase> sections = {
        {Command::showHistory, QKeySequence(Qt::CTRL | Qt::Key_2), WorkspaceSection::history,
         WorkspacePaneKind::history},
        {Command::showRemotes, QKeySequence(Qt::CTRL | Qt::Key_3), WorkspaceSection::remotes,
         WorkspacePaneKind::remotes},
        {Command::showTags, QKeySequence(Qt::CTRL | Qt::Key_4), WorkspaceSection::tags,
         WorkspacePaneKind::tags},
        {Command::showStashes, QKeySequence(Qt::CTRL | Qt::Key_5), WorkspaceSection::stashes,
         WorkspacePaneKind::stashes},
        {Command::showWorktrees, QKeySequence(Qt::CTRL | Qt::Key_6), WorkspaceSection::worktrees,
         WorkspacePaneKind::secondaryPages},
        {Command::showSubmodules, QKeySequence(Qt::CTRL | Qt::Key_7), WorkspaceSection::submodules,
         WorkspacePaneKind::secondaryPages},
        {Command::showLfs, QKeySequence(Qt::CTRL | Qt::Key_8), WorkspaceSection::lfs,
         WorkspacePaneKind::secondaryPages},
        {Command::showReflog, QKeySequence(Qt::CTRL | Qt::Key_9), WorkspaceSection::reflog,
         WorkspacePaneKind::secondaryPages},
        {Command::showFileStatus, QKeySequence(Qt::CTRL | Qt::Key_1), WorkspaceSection::fileStatus,
         WorkspacePaneKind::fileStatus},
    };
    for (const SectionCase& row : sections) {
        SCOPED_TRACE(static_cast<int>(row.section));
        EXPECT_EQ(open.action(row.command)->shortcut(), row.shortcut);
        choose(open.action(row.command));
        EXPECT_EQ(store.workspaceSection(), row.section);
        // A History page shows once its first rows are in.
        EXPECT_TRUE(test::waitFor([&] {
            // The pane is tested for null first, because this is polled while the content may be
            // between two panes.
            return content.currentPane() != nullptr && content.currentPane()->kind() == row.pane;
        }));
        // Going back to the file status gives the following rows the same starting point, so a
        // section reached by the row before cannot pass for the next one's result.
        store.selectWorkspaceSection(WorkspaceSection::fileStatus);
    }

    // Entries that publish a request: the store's value, and the presentation over the tab.
    struct RequestCase {
        // Each row pairs a command with two closures over the store: one asks whether its request
        // is there, the other clears it. That lets one loop serve requests of different types.
        const char* name;
        Command command;
        std::function<bool()> requested;
        std::function<void()> dismiss;
    };
    const std::vector<RequestCase> requests = {
        {"repair index", Command::repairGitIndex,
         [&] { return store.isIndexRepairConfirmationPresented(); },
         [&] { store.assignIsIndexRepairConfirmationPresented(false); }},
        {"discard", Command::discard, [&] { return store.discardConfirmation().has_value(); },
         [&] { store.assignDiscardConfirmation(std::nullopt); }},
    };
    for (const RequestCase& row : requests) {
        SCOPED_TRACE(row.name);
        choose(open.action(row.command));
        // Request and sheet are read without waiting: both have to be there once the trigger
        // returns.
        EXPECT_TRUE(row.requested());
        ASSERT_NE(open.sheet(), nullptr);
        EXPECT_TRUE(open.sheet()->isVisible());
        // The request is cleared in the store and no button is pressed, which shows that the sheet
        // follows the store's value when it goes as well as when it comes.
        row.dismiss();
        EXPECT_EQ(open.sheet(), nullptr);
    }
    // Create Tag opens its sheet, starting at HEAD outside the history.
    choose(open.action(Command::createTag));
    ASSERT_TRUE(store.tagCreateRequest().has_value());
    // An empty start point is how the request stands for HEAD here; it is not the text "HEAD".
    EXPECT_EQ(store.tagCreateRequest()->startPoint, std::nullopt);
    ASSERT_TRUE(test::waitFor([&] {
        return qobject_cast<views::TagCreateView*>(content.sheets()->sheet()) != nullptr &&
               content.sheets()->showsSheet();
    }));
    store.assignTagCreateRequest(std::nullopt);
    // The host must be empty before the next entry is tried, otherwise the sheet left over could
    // satisfy the next showsSheet check.
    EXPECT_TRUE(test::waitFor([&] { return !content.sheets()->showsSheet(); }));
    // Stash Changes opens its sheet over the tab.
    EXPECT_TRUE(open.window->menus().repositoryMenu()->actions().contains(
        open.action(Command::createStash)));
    choose(open.action(Command::createStash));
    ASSERT_TRUE(store.stashCreateRequest().has_value());
    ASSERT_TRUE(test::waitFor([&] {
        return qobject_cast<views::StashCreateView*>(content.sheets()->sheet()) != nullptr &&
               content.sheets()->showsSheet();
    }));
    store.assignStashCreateRequest(std::nullopt);
    EXPECT_TRUE(test::waitFor([&] { return !content.sheets()->showsSheet(); }));
    // Settings sits in the File menu and opens the application's settings window, not a sheet
    // over the tab.
    QAction* settings = open.action(Command::settings);
    EXPECT_TRUE(open.window->menus().fileMenu()->actions().contains(settings));
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(settings->text(), LocalizedText::forAction(LocalizedText::actionSettings()));
    EXPECT_TRUE(settings->isEnabled());
    // Triggered directly because the line before has already established that the entry is
    // enabled.
    settings->trigger();
    EXPECT_EQ(open.sheet(), nullptr);
    // The settings window is reached through a static accessor and not through this repository
    // window, since it belongs to the application.
    ASSERT_NE(windows::SettingsWindow::shown(), nullptr);
    EXPECT_TRUE(windows::SettingsWindow::shown()->isVisible());
    windows::SettingsWindow::shown()->close();
    // Cloning and initializing never replace the repository shown: each opens its sheet in a
    // tab of its own, which Cancel leaves empty.
    for (const Command command : {Command::cloneRepository, Command::initializeRepository}) {
        SCOPED_TRACE(open.action(command)->text().toStdString());
        // This reference is taken before the entry runs. Afterwards the window's store is that of
        // the new tab, and comparing the two addresses proves that a second store exists.
        RepositoryStore& shown = open.window->store();
        const auto tabs = open.window->workspace().tabs().size();
        choose(open.action(command));
        ASSERT_EQ(open.window->workspace().tabs().size(), tabs + 1);
        RepositoryStore& fresh = open.window->store();
        EXPECT_NE(&fresh, &shown);
        ASSERT_TRUE(fresh.repositorySetupRequest().has_value());
        EXPECT_EQ(fresh.repositorySetupRequest()->mode,
                  command == Command::cloneRepository ? store::RepositorySetupMode::clone
                                                      : store::RepositorySetupMode::initialize);
        ASSERT_TRUE(test::waitFor([&] { return open.window->content().sheets()->showsSheet(); }));
        // The request must sit in the new tab's store alone; the repository that was on show stays
        // untouched.
        EXPECT_FALSE(shown.repositorySetupRequest().has_value());
        fresh.dismissRepositorySetup();
        ASSERT_TRUE(test::waitFor([&] { return !open.window->content().sheets()->showsSheet(); }));
        // Dismissing the setup ends the sheet and leaves the tab, so the tab is closed by hand.
        open.window->workspace().closeTab(open.window->workspace().activeSession()->id());
        // The store and content references taken at the start are used for the rest of the test,
        // so their tab has to be the one shown again before going on.
        ASSERT_TRUE(test::waitFor([&] { return &open.window->store() == &shown; }));
    }
    // Quick switch and the palette open their sheets over the tab.
    EXPECT_EQ(open.action(Command::quickSwitch)->shortcut(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    choose(open.action(Command::quickSwitch));
    EXPECT_TRUE(store.isRepositoryQuickSwitchPresented());
    ASSERT_TRUE(test::waitFor([&] { return content.sheets()->showsSheet(); }));
    // The quick switch is ended by clearing its flag, so that the palette, which shares the same
    // host, is tried next without it.
    store.assignIsRepositoryQuickSwitchPresented(false);
    // The lists are compared in order, so the first key given is also the entry's primary
    // shortcut.
    EXPECT_EQ(open.action(Command::commandPalette)->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_K),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}));
    choose(open.action(Command::commandPalette));
    EXPECT_TRUE(store.isCommandPalettePresented());
    ASSERT_TRUE(test::waitFor([&] { return content.sheets()->showsSheet(); }));
    store.dismissCommandPalette();
    ASSERT_TRUE(test::waitFor([&] { return !content.sheets()->showsSheet(); }));
    // Fetch, Pull and Push open the sync dialog for their operation over the tab.
    const std::pair<Command, bindings::SyncOperationKind> syncs[] = {
        {Command::fetch, bindings::SyncOperationKind::fetch},
        {Command::pull, bindings::SyncOperationKind::pull},
        {Command::push, bindings::SyncOperationKind::push}};
    for (const auto& [command, kind] : syncs) {
        SCOPED_TRACE(open.action(command)->text().toStdString());
        choose(open.action(command));
        // The sync dialog is looked up in the sync panel, a host separate from the one that holds
        // the other sheets. It has to be visible as soon as the trigger returns.
        ASSERT_TRUE(store.syncDialogRequest().has_value());
        EXPECT_EQ(store.syncDialogRequest()->kind, kind);
        auto* dialog = qobject_cast<views::SyncOperationView*>(content.syncPanel()->sheet());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        // The kind is checked in the view as well as in the store, so a dialog left from the
        // previous operation would not pass.
        EXPECT_EQ(dialog->request().kind, kind);
        store.dismissSyncDialog();
        EXPECT_FALSE(content.syncPanel()->showsSheet());
    }
    // Qt drops a key that two entries claim: every shortcut of the window is someone's alone,
    // and the three sync entries keep one each.
    for (const auto& [command, kind] : syncs) {
        // An entry could satisfy the uniqueness check below by having lost its key; this rules
        // that out for the three sync entries.
        EXPECT_FALSE(open.action(command)->shortcut().isEmpty());
    }
    // Maps each key to the text of the entry that claimed it first. When a second entry brings the
    // same key, emplace inserts nothing, returns false and points at the first claim, so the
    // message can name both.
    std::map<QString, QString> claimed;
    // The search goes through all descendants of the window, so actions outside the menus are held
    // to the same rule. An action without shortcuts adds nothing.
    for (const QAction* action : open.window->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            const auto [place, added] = claimed.emplace(key.toString(), action->text());
            EXPECT_TRUE(added) << key.toString().toStdString() << " is claimed by "
                               << place->second.toStdString() << " and "
                               << action->text().toStdString();
        }
    }
    // Everything in the File menu is built now: none of its entries says otherwise.
    for (const QAction* action : open.window->menus().fileMenu()->actions()) {
        EXPECT_NE(action->toolTip(), LocalizedText::featureNotBuilt())
            << action->text().toStdString();
    }
    // After the round of entries the store must hold none of their requests; a leftover would mean
    // that one step had reached into another.
    EXPECT_FALSE(store.syncDialogRequest().has_value());
    EXPECT_FALSE(store.stashCreateRequest().has_value());
    EXPECT_FALSE(store.tagCreateRequest().has_value());
    EXPECT_FALSE(store.isCommandPalettePresented());
    EXPECT_EQ(&open.window->store(), &store) << "no setup tab opened";

    choose(open.action(Command::commandLog));
    EXPECT_TRUE(store.isCommandLogPresented());
    store.assignIsCommandLogPresented(false);

    // The spy is attached before the trigger so that the first change cannot be missed.
    QSignalSpy changes(&store, &RepositoryStore::changed);
    choose(open.action(Command::refresh));
    // The recorded changes are searched instead of polling isRefreshing itself: a short refresh
    // may begin and end between two polls, but its signal stays in the spy.
    EXPECT_TRUE(test::waitFor([&] {
        for (const QList<QVariant>& change : changes) {
            if (change.at(0).value<StoreProperty>() == StoreProperty::isRefreshing) {
                return true;
            }
        }
        return false;
    })) << "the refresh ran";
    // The refresh has to be over before the hunks and the selection are used below.
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));

    // The label names what choosing the entry would do, not the present state: it offers to pause
    // while automatic refresh is on and to resume while it is off.
    EXPECT_EQ(open.action(Command::toggleAutomaticRefresh)->text(),
              LocalizedText::forAction(LocalizedText::refreshPause()));
    choose(open.action(Command::toggleAutomaticRefresh));
    EXPECT_FALSE(store.isAutomaticRefreshEnabled());
    // The choice is written to the preferences as well as held in the store, so both are read.
    EXPECT_FALSE(store.preferencesDefaults().value("Corvane.automaticRefreshEnabled").toBool());
    // Entry texts follow the store once its change events have been served, hence the wait for the
    // label after the store has already changed.
    EXPECT_TRUE(test::waitFor([&] {
        return open.action(Command::toggleAutomaticRefresh)->text() ==
               LocalizedText::forAction(LocalizedText::refreshResume());
    }));
    choose(open.action(Command::toggleAutomaticRefresh));
    EXPECT_TRUE(store.isAutomaticRefreshEnabled());

    // The selection entries: titles follow the selection, and the edits reach git.
    ASSERT_TRUE(test::waitFor(
        [&] { return store.diffDocument().hunks.size() == 2 && store.canSelectNextHunk(); }));
    // The store's ability to move on comes first and the entry's enabled state follows, so the two
    // are awaited one after the other.
    ASSERT_TRUE(test::waitFor([&] { return open.action(Command::nextHunk)->isEnabled(); }));
    const std::optional<std::int64_t> firstHunk = store.selectedHunkIndex();
    choose(open.action(Command::nextHunk));
    EXPECT_NE(store.selectedHunkIndex(), firstHunk);
    ASSERT_TRUE(test::waitFor([&] { return open.action(Command::previousHunk)->isEnabled(); }));
    choose(open.action(Command::previousHunk));
    // An unset index counts as 0 here, so returning to the first hunk passes whether the walk
    // began with no hunk selected or with hunk 0. Beginning at 0, the moves are 0, 1 and back to
    // 0.
    EXPECT_EQ(store.selectedHunkIndex().value_or(0), firstHunk.value_or(0));

    ASSERT_TRUE(
        test::waitFor([&] { return open.action(Command::stageOrUnstageFiles)->isEnabled(); }));
    EXPECT_EQ(open.action(Command::stageOrUnstageFiles)->text(),
              LocalizedText::forAction(LocalizedText::actionStageSelectedFilesNone()));
    choose(open.action(Command::stageOrUnstageFiles));
    // Git's index is asked directly, so a store that merely believes the file is staged would not
    // pass. The store must be settled as well before its lists are used for the next selection.
    ASSERT_TRUE(test::waitFor([&] {
        return open.repo.git({"diff", "--cached", "--name-only"}) == "file.txt\n" && settled(store);
    }));
    // The same entry must now offer the opposite: its direction depends on the side on which the
    // selected files lie.
    store.selectChangeItems(store.changeItems().staged, std::nullopt);
    ASSERT_TRUE(test::waitFor([&] {
        return open.action(Command::stageOrUnstage)->isEnabled() &&
               open.action(Command::stageOrUnstageFiles)->text() ==
                   LocalizedText::forAction(LocalizedText::actionUnstageSelectedFilesNone());
    }));
    choose(open.action(Command::stageOrUnstage));
    ASSERT_TRUE(test::waitFor([&] {
        // An empty list means that the whole file has left the index again.
        return open.repo.git({"diff", "--cached", "--name-only"}).empty() && settled(store);
    }));

    // The file is staged a second time because the commit below needs something in the index.
    store.selectChangeItems(store.changeItems().unstaged, std::nullopt);
    choose(open.action(Command::stageOrUnstageFiles));
    ASSERT_TRUE(test::waitFor([&] {
        return open.repo.git({"diff", "--cached", "--name-only"}) == "file.txt\n" && settled(store);
    }));
    store.assignCommitMessage(QStringLiteral("From the menu"));
    // Committing needs a message as well as staged content, and the entry is awaited after both
    // are in place.
    ASSERT_TRUE(test::waitFor([&] { return open.action(Command::commit)->isEnabled(); }));
    choose(open.action(Command::commit));
    // The subject of the newest commit is read from git, which proves that the message given to
    // the store arrived there.
    EXPECT_TRUE(test::waitFor([&] {
        return open.repo.git({"log", "-1", "--format=%s"}) == "From the menu\n";
    }));
}

TEST(RepositoryMenus, OpensRepositoriesFromThePanelAndTheRecentList) {
    TempRepo first;
    first.commit_file("a.txt", "a\n", "first");
    TempRepo second;
    second.commit_file("b.txt", "b\n", "second");
    QPointer<windows::RepositoryWindow> window = new windows::RepositoryWindow({}, std::nullopt);
    window->show();
    RepositoryStore& store = window->store();
    MainWindowContent& content = window->content();
    // The window starts without a repository, so there is no snapshot to wait for; a detected git
    // is the sign that it is ready.
    ASSERT_TRUE(test::waitFor([&] {
        return store.detectedGitRuntimeState().state() == client::GitRuntimeState::Case::ready;
    }));
    ASSERT_NE(content.currentPane(), nullptr);
    EXPECT_EQ(content.currentPane()->kind(), WorkspacePaneKind::welcome);
    // Without a repository only the bar's Feedback and Settings work.
    for (int index = 0; index <= static_cast<int>(Control::log); ++index) {
        // The loop takes the controls from value 0 up to and including log, so it depends on their
        // order in the enum. A control placed before log is expected to be disabled without a
        // repository.
        EXPECT_FALSE(content.toolbar()->button(static_cast<Control>(index))->isEnabled());
    }
    EXPECT_FALSE(window->menus().action(Command::fetch)->isEnabled());
    EXPECT_TRUE(window->menus().action(Command::newWindow)->isEnabled());
    // Opening, cloning and quitting live in the File menu, as Linux users expect.
    for (const Command command :
         {Command::openRepository, Command::newWindow, Command::cloneRepository, Command::quit}) {
        // Both menus are checked, because an entry listed twice would pass a test of the File menu
        // alone.
        EXPECT_TRUE(
            window->menus().fileMenu()->actions().contains(window->menus().action(command)));
        EXPECT_FALSE(
            window->menus().repositoryMenu()->actions().contains(window->menus().action(command)));
    }
    EXPECT_TRUE(window->menus().action(Command::showHistory)->isEnabled());
    EXPECT_TRUE(window->menus().action(Command::showFileStatus)->isEnabled());

    // The counter shows that the panel was asked at all, which matters when the answer is a cancel
    // and nothing else changes.
    int panels = 0;
    std::optional<QString> chosen;
    // Each open lands in a tab with a store of its own: the panel answers for the store shown.
    const auto answerPanels = [&](RepositoryStore& shown) {
        // Replaces the file panel with an answer from the test. The closure captures the counter
        // and the choice by reference, so assigning chosen later changes what the next panel
        // returns, and an empty value stands for cancelling.
        shown.openRepositoryPanel = [&](const QString&) {
            ++panels;
            return chosen;
        };
    };
    answerPanels(store);
    // Cancelling the panel opens nothing.
    choose(window->menus().action(Command::openRepository));
    // One call with an empty answer: the panel was shown, and the store neither starts to open nor
    // gains a repository.
    EXPECT_EQ(panels, 1);
    EXPECT_FALSE(window->store().isOpening());
    EXPECT_FALSE(window->store().repositoryInfo().has_value());

    chosen = QString::fromStdString(repoPathText(first));
    QTest::mouseClick(window->content().welcomeView()->openButton(), Qt::LeftButton);
    // The button on the welcome view goes through the same panel hook as the menu entry, so the
    // count rises from 1 to 2.
    EXPECT_EQ(panels, 2);
    ASSERT_TRUE(test::waitFor(
        [&] { return settled(window->store()) && window->store().repositoryInfo(); }));
    EXPECT_EQ(window->content().currentPane()->kind(), WorkspacePaneKind::fileStatus);
    chosen = QString::fromStdString(repoPathText(second));
    // The repository just opened is served by the store now on show, and that store needs the hook
    // before the entry is chosen again.
    answerPanels(window->store());
    choose(window->menus().action(Command::openRepository));
    ASSERT_TRUE(test::waitFor([&] {
        // The root path is compared too: the first repository is already open and settled, so
        // without it the wait could end before the second one arrives.
        return settled(window->store()) && window->store().repositoryInfo() &&
               QString::fromStdString(window->store().repositoryInfo()->rootPath) == *chosen;
    }));

    // The recent list: the open repository is marked and cannot be chosen again.
    ASSERT_TRUE(test::waitFor([&] { return window->store().recentRepositoryPaths().size() >= 2; }));
    QMenu* recent = window->menus().recentMenu();
    ASSERT_TRUE(recent->isEnabled());
    emit recent->aboutToShow();
    QAction* firstItem = nullptr;
    // Items are recognised by the path in their data. Entries whose data matches neither
    // repository are passed over.
    for (QAction* item : recent->actions()) {
        const QString path = item->data().toString();
        if (path == QString::fromStdString(repoPathText(second))) {
            EXPECT_FALSE(item->isEnabled());
        } else if (path == QString::fromStdString(repoPathText(first))) {
            EXPECT_TRUE(item->isEnabled());
            firstItem = item;
        }
    }
    // Guards the trigger below, and also proves that the first repository was listed.
    ASSERT_NE(firstItem, nullptr);
    firstItem->trigger();
    // Choosing the entry must bring the first repository to the front, whichever tab was shown
    // before.
    ASSERT_TRUE(test::waitFor([&] {
        return settled(window->store()) && window->store().repositoryInfo() &&
               QString::fromStdString(window->store().repositoryInfo()->rootPath) ==
                   QString::fromStdString(repoPathText(first));
    }));

    // New Window opens a further window without a repository.
    const auto windowsNow = [] {
        // Counts visible repository windows. Other top-level widgets fail the cast, and hidden
        // windows add 0, so neither disturbs the comparison of before and after.
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count +=
                qobject_cast<windows::RepositoryWindow*>(widget) != nullptr && widget->isVisible();
        }
        return count;
    };
    const int before = windowsNow();
    choose(window->menus().action(Command::newWindow));
    EXPECT_EQ(windowsNow(), before + 1);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Any visible repository window except the test's own is taken to be the new one. The list
        // being walked was returned by value, so closing a window does not change it.
        if (auto* other = qobject_cast<windows::RepositoryWindow*>(widget);
            other != nullptr && other != window && other->isVisible()) {
            EXPECT_FALSE(other->store().repositoryInfo().has_value());
            other->closeNow();
        }
    }
    window->closeNow();
}

// The toolbar is clicked as a user would click it, and the outcome is read from the store of the
// tab that holds the bar. Each request is cleared before the next click where a sheet could be in
// the way.
TEST(RepositoryToolbar, EachControlReachesTheStoreOfItsTab) {
    OpenWindow open;
    ASSERT_TRUE(open.selectChangedFile());
    RepositoryStore& store = open.store();
    RepositoryToolbar& bar = *open.content().toolbar();

    QTest::mouseClick(bar.button(Control::findFile), Qt::LeftButton);
    ASSERT_NE(views::shownFileFinder(store), nullptr);
    EXPECT_TRUE(open.content().sheets()->isVisible());
    store.closeFileFinder();
    EXPECT_FALSE(open.content().sheets()->isVisible());

    // The section is moved away first, because the Commit button leads to the file status page and
    // would otherwise show no effect.
    store.selectWorkspaceSection(WorkspaceSection::history);
    QTest::mouseClick(bar.button(Control::commit), Qt::LeftButton);
    EXPECT_EQ(store.workspaceSection(), WorkspaceSection::fileStatus);

    // The bar's Settings shows the application's settings window, not a sheet.
    ASSERT_TRUE(bar.button(Control::settings)->isEnabled());
    QTest::mouseClick(bar.button(Control::settings), Qt::LeftButton);
    ASSERT_NE(windows::SettingsWindow::shown(), nullptr);
    EXPECT_TRUE(windows::SettingsWindow::shown()->isVisible());
    windows::SettingsWindow::shown()->close();
    // Opening the settings must leave the store without a request, so that no sheet can follow
    // over the tab.
    EXPECT_FALSE(store.syncDialogRequest().has_value());
    EXPECT_FALSE(store.branchEditorRequest().has_value());
    EXPECT_FALSE(store.stashCreateRequest().has_value());
    EXPECT_EQ(open.sheet(), nullptr);
    // Tag and Branch open their create sheets.
    QTest::mouseClick(bar.button(Control::tag), Qt::LeftButton);
    EXPECT_TRUE(store.tagCreateRequest().has_value());
    // The tag request is withdrawn before the Branch button is tried, so that its sheet is not
    // lying over the tab.
    store.assignTagCreateRequest(std::nullopt);
    ASSERT_TRUE(bar.button(Control::branch)->isEnabled());
    QTest::mouseClick(bar.button(Control::branch), Qt::LeftButton);
    EXPECT_TRUE(store.branchEditorRequest().has_value());
    store.assignBranchEditorRequest(std::nullopt);

    QTest::mouseClick(bar.button(Control::log), Qt::LeftButton);
    EXPECT_TRUE(store.isCommandLogPresented());

    // The spy is set up before the click for the same reason as in the menu test: a refresh may be
    // over before the state could be polled.
    QSignalSpy changes(&store, &RepositoryStore::changed);
    QTest::mouseClick(bar.button(Control::refresh), Qt::LeftButton);
    EXPECT_TRUE(test::waitFor([&] {
        for (const QList<QVariant>& change : changes) {
            if (change.at(0).value<StoreProperty>() == StoreProperty::isRefreshing) {
                return true;
            }
        }
        return false;
    }));
}

// Return must land on Cancel, so a key pressed out of habit costs no work. The repository is
// compared through git before and after, not through what the store reports.
TEST(RepositoryMenus, ReturnInTheDiscardDialogChangesNothing) {
    OpenWindow open;
    ASSERT_TRUE(open.selectChangedFile());
    RepositoryStore& store = open.store();
    const std::string before = open.repo.git({"status", "--porcelain=v1"});
    // The status gives the state of each path, while ls-files -s gives the mode and blob id of
    // each index entry. A change in staged content that left the status letters alone would show
    // up here.
    const std::string index = open.repo.git({"ls-files", "-s"});

    // The second round shows that cancelling leaves the entry usable and the dialog with the same
    // default button.
    for (int attempt = 0; attempt < 2; ++attempt) {
        choose(open.action(Command::discard));
        views::ConfirmationDialog* dialog = open.sheet();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->defaultButton(), nullptr);
        EXPECT_EQ(dialog->defaultButton()->text(),
                  LocalizedText::forAction(LocalizedText::actionCancel()));
        QTest::keyClick(dialog->defaultButton(), Qt::Key_Return);
        EXPECT_TRUE(test::waitFor([&] { return open.sheet() == nullptr; }));
        EXPECT_FALSE(store.discardConfirmation().has_value());
        // No running mutation means that the key did not start a discard that has yet to reach the
        // files.
        EXPECT_FALSE(store.isMutating());
    }
    EXPECT_EQ(open.repo.git({"status", "--porcelain=v1"}), before);
    EXPECT_EQ(open.repo.git({"ls-files", "-s"}), index);
}

// Takes one picture of the welcome view and one of each listed section, and checks that each
// picture has content. It makes no comparison with a stored image.
TEST(MainWindowScreenshots, WelcomeAndEachWorkspaceSection) {
    {
        // The block closes the empty window before the one with a repository is opened, so the two
        // are not on screen together.
        QPointer<windows::RepositoryWindow> empty = new windows::RepositoryWindow({}, std::nullopt);
        empty->show();
        // The welcome view can present more than one state, so the picture waits for the start
        // presentation.
        ASSERT_TRUE(test::waitFor([&] {
            return empty->content().welcomeView()->presentation() ==
                   RepositoryWelcomeView::Presentation::start;
        }));
        const auto path = test::saveScreenshot(*empty, "shell_window_welcome");
        EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(path.string()))));
        empty->closeNow();
    }
    OpenWindow open;
    ASSERT_TRUE(open.selectChangedFile());
    // The text in each pair becomes the end of the picture's name: "tags" gives
    // shell_window_section_tags.
    const std::pair<WorkspaceSection, const char*> sections[] = {
        {WorkspaceSection::fileStatus, "fileStatus"},
        {WorkspaceSection::conflicts, "conflicts"},
        {WorkspaceSection::history, "history"},
        {WorkspaceSection::remotes, "remotes"},
        {WorkspaceSection::tags, "tags"},
        {WorkspaceSection::stashes, "stashes"},
        {WorkspaceSection::worktrees, "worktrees"},
        {WorkspaceSection::submodules, "submodules"},
        {WorkspaceSection::lfs, "lfs"},
        {WorkspaceSection::reflog, "reflog"},
    };
    for (const auto& [section, name] : sections) {
        open.store().selectWorkspaceSection(section);
        // Every load of the section has ended, and the window has drawn what they brought.
        ASSERT_TRUE(test::waitFor(
            [&] { return settled(open.store()) && !open.store().diagnosticsActivity(); }));
        // Serves the events that are still queued, paint events among them, so that the picture
        // shows the section just loaded.
        QCoreApplication::processEvents();
        const auto path =
            test::saveScreenshot(*open.window, std::string("shell_window_section_") + name);
        EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(path.string()))));
    }
}

// A commit is held in mid-run while Quit is chosen. The window must ask first, stay open after the
// answer and close by itself once the commit has finished.
TEST(RepositoryMenus, QuitDuringACommitWaitsForItWhenTheUserPressesReturn) {
    TempRepo repo;
    repo.commit_file("f.txt", "1\n", "base");
    repo.write("f.txt", "2\n");
    // Staging happens before the window opens, so the index already has content and a message is
    // all the commit entry still needs.
    repo.git({"add", "f.txt"});
    // Here it is the commit that is held; the commands needed to open and read the repository are
    // not held up.
    test::HeldGit git{"commit"};
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow(options, QString::fromStdString(repoPathText(repo)));
    window->show();
    RepositoryStore& store = window->store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    store.assignCommitMessage(QStringLiteral("Held commit"));
    // Armed once the window has settled, directly before the commit that is to be caught.
    git.arm();
    choose(window->menus().action(Command::commit));
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding(); }));

    choose(window->menus().action(Command::quit));
    // The window has to stay while the question is open; quitting does not go ahead with a write
    // in progress.
    EXPECT_TRUE(window->isVisible());
    auto* question = qobject_cast<views::ConfirmationDialog*>(window->content().sheets()->sheet());
    ASSERT_NE(question, nullptr);
    ASSERT_NE(question->defaultButton(), nullptr);
    // The default is to close when finished, so the Return sent below chooses waiting without
    // naming the button.
    EXPECT_EQ(question->defaultButton()->text(),
              LocalizedText::forAction(LocalizedText::repositoryTabCloseWhenFinished()));
    QTest::keyClick(question, Qt::Key_Return);
    EXPECT_TRUE(window->isVisible()) << "the commit is never cut off";

    git.release();
    // Closing may hide the window or destroy it. The QPointer is tested first, so that a destroyed
    // window is not asked whether it is visible.
    ASSERT_TRUE(test::waitFor([&] { return !window || !window->isVisible(); }));
    // The commit exists with its full subject, so the held write was carried through before the
    // window went away.
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "Held commit\n");
}

// The selection entries never count nothing, and the Space entry says what Space does where
// the focus is: in the list it stages the selected file, even while the diff shows a hunk.
TEST(RepositoryMenus, SelectionEntriesSayWhatTheirKeysDo) {
    OpenWindow open;
    RepositoryStore& store = open.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    // The selection is emptied explicitly, so the labels for no selection can be read whatever the
    // window selected on its own.
    store.selectChangeItems({}, std::nullopt);
    // Emits aboutToShow as opening the menu would, then collects the texts. It is called again
    // further down for the first effect alone, with the result ignored.
    const auto menuTexts = [&] {
        emit open.window->menus().repositoryMenu()->aboutToShow();
        QStringList texts;
        for (const QAction* action : open.window->menus().repositoryMenu()->actions()) {
            texts << action->text();
        }
        return texts;
    };
    ASSERT_TRUE(test::waitFor([&] { return store.selectedItemIDs().isEmpty(); }));
    for (const QString& text : menuTexts()) {
        // The spaces around the zero limit the match to a count that stands by itself: "Discard 0
        // Selected Files" would be caught, while a 10 would not.
        EXPECT_FALSE(text.contains(QStringLiteral(" 0 "))) << text.toStdString();
    }
    EXPECT_EQ(open.action(Command::stageOrUnstage)->text(),
              LocalizedText::forAction(LocalizedText::actionStageSelection()));
    EXPECT_EQ(open.action(Command::discard)->text(),
              LocalizedText::forAction(LocalizedText::actionDiscardSelection()));
    // Shift+Space takes the files only, and says so: the two entries never read alike.
    EXPECT_EQ(open.action(Command::stageOrUnstageFiles)->text(),
              LocalizedText::forAction(LocalizedText::actionStageSelectedFilesNone()));
    EXPECT_NE(open.action(Command::stageOrUnstageFiles)->text(),
              open.action(Command::stageOrUnstage)->text());
    EXPECT_FALSE(open.action(Command::stageOrUnstage)->isEnabled());
    EXPECT_FALSE(open.action(Command::discard)->isEnabled());

    ASSERT_TRUE(open.selectChangedFile());
    ASSERT_TRUE(test::waitFor([&] { return store.diffDocument().hunks.size() == 2; }));
    // A selected hunk is the condition under test, because it could tempt the Space entry to speak
    // of the hunk instead of the file. One is chosen here if the diff did not select any.
    if (!store.selectedHunkIndex()) {
        store.selectNextHunk();
    }
    ASSERT_TRUE(store.selectedHunkIndex().has_value());
    menuTexts();
    EXPECT_EQ(open.action(Command::stageOrUnstage)->text(),
              LocalizedText::forAction(LocalizedText::actionStageSelectedFiles(1)));
    // The literal fixes the singular form for a count of one, which comparing with the same text
    // function could not do. It expects the English texts.
    EXPECT_EQ(open.action(Command::stageOrUnstage)->text(), QStringLiteral("Stage Selected File"));
    // With one file selected as well, Shift+Space reads apart from Space: the files of the list.
    EXPECT_EQ(open.action(Command::stageOrUnstageFiles)->text(),
              QStringLiteral("Stage Selected Files"));
    EXPECT_EQ(open.action(Command::discard)->text(), QStringLiteral("Discard 1 Selected File"));
    auto* list = open.content().fileStatusPage()->listView(client::ChangeArea::unstaged);
    // What Space does depends on the focus, so the list must really have it before the key is
    // sent.
    list->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return list->hasFocus(); }));
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(test::waitFor([&] {
        // Both lists are needed to prove that the whole file was staged. With one of its two hunks
        // staged, file.txt would appear in the staged diff and in the unstaged diff as well.
        return open.repo.git({"diff", "--cached", "--name-only"}) == "file.txt\n" &&
               open.repo.git({"diff", "--name-only"}).empty() && settled(store);
    })) << "Space staged the whole file, both hunks";
}

// Discard is offered only for what the page's trash button would discard: never a staged
// selection, where it would do nothing.
TEST(RepositoryMenus, DiscardIsEnabledOnlyForASelectionThatCanBeDiscarded) {
    OpenWindow open;
    RepositoryStore& store = open.store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    // Adds a new file and stages it with git directly, behind the store's back. Together with the
    // modified file.txt this gives one staged and one unstaged item.
    open.repo.write("added.txt", "added\n");
    open.repo.git({"add", "added.txt"});
    // The change was made outside the store, so a refresh is requested instead of relying on its
    // being noticed.
    store.requestRefresh(false, monitor::RepositoryRefreshScope::all(), false);
    ASSERT_TRUE(test::waitFor([&] {
        // The sizes are awaited along with the settled state, because the store was settled before
        // the refresh as well and that alone would not show the new file.
        return settled(store) && store.changeItems().staged.size() == 1 &&
               store.changeItems().unstaged.size() == 1;
    }));
    // A row holds a way to select and the expected state of two entries. The staged row is the one
    // that separates them: stage or unstage is offered, discard is not.
    struct Case {
        const char* name;
        std::function<void()> select;
        bool stage;
        bool discard;
    };
    const std::vector<Case> cases = {
        {"unstaged file",
         [&] { store.selectChangeItems(store.changeItems().unstaged, std::nullopt); }, true, true},
        {"staged file", [&] { store.selectChangeItems(store.changeItems().staged, std::nullopt); },
         true, false},
        {"nothing", [&] { store.selectChangeItems({}, std::nullopt); }, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        row.select();
        // The entries follow the selection after its events have been served, so the staging entry
        // is awaited first.
        ASSERT_TRUE(test::waitFor(
            [&] { return open.action(Command::stageOrUnstage)->isEnabled() == row.stage; }));
        // Emitted as if the menu were being opened, so discard is read in the state a user would
        // find.
        emit open.window->menus().repositoryMenu()->aboutToShow();
        EXPECT_EQ(open.action(Command::discard)->isEnabled(), row.discard);
    }
}

// The revision comparison and the discard-files sheets open from the Repository menu.
TEST(RepositoryMenus, TheComparisonAndDiscardFilesSheetsOpenFromTheMenu) {
    OpenWindow open;
    ASSERT_TRUE(open.selectChangedFile());
    RepositoryStore& store = open.store();
    QMenu* menu = open.window->menus().repositoryMenu();
    QAction* compare = open.action(Command::compareRevisions);
    QAction* discardFiles = open.action(Command::discardFiles);
    // Membership is checked apart from the trigger, since an action can be triggered without being
    // in any menu.
    EXPECT_TRUE(menu->actions().contains(compare));
    EXPECT_TRUE(menu->actions().contains(discardFiles));
    EXPECT_EQ(compare->text(), LocalizedText::forAction(LocalizedText::revisionComparisonTitle()));
    EXPECT_EQ(discardFiles->text(), LocalizedText::forAction(LocalizedText::fileDiscardMenu()));

    choose(compare);
    // The store holds the comparison itself as a pointer, and the sheet exists for as long as that
    // is set.
    ASSERT_NE(store.revisionComparison(), nullptr);
    ASSERT_TRUE(test::waitFor([&] {
        auto* shown =
            qobject_cast<views::RevisionComparisonView*>(open.content().sheets()->sheet());
        return shown != nullptr && shown->isVisible();
    }));
    const auto picture = test::saveScreenshot(*open.window, "shell_menu_compare_revisions");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));
    // Clearing the pointer takes the sheet away. The wait that follows keeps it from lying over
    // the tab when the discard sheet is opened.
    store.assignRevisionComparison(nullptr);
    ASSERT_TRUE(test::waitFor([&] { return open.content().sheets()->sheet() == nullptr; }));

    choose(discardFiles);
    ASSERT_TRUE(store.fileDiscardConfirmation().has_value());
    ASSERT_TRUE(test::waitFor([&] {
        // This sheet is shown by the status sheets, a different host from the one used for the
        // comparison, so looking in the tab's general host would not find it. The cast comes
        // before the visibility test because shownSheet() may be null.
        QWidget* shown = open.content().statusSheets()->shownSheet();
        return qobject_cast<views::FileDiscardView*>(shown) != nullptr && shown->isVisible();
    }));
    const auto discardPicture = test::saveScreenshot(*open.window, "shell_menu_discard_files");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(discardPicture.string()))));
    // The confirmation is dismissed without an answer, so the modified file stays as it was, and
    // the sheet must go with the request.
    store.dismissFileDiscardConfirmation();
    ASSERT_TRUE(
        test::waitFor([&] { return open.content().statusSheets()->shownSheet() == nullptr; }));
}

}  // namespace
}  // namespace corvane::shell
