/*
 * Tests the command palette in a shown repository window, and checks without a window that the
 * command catalogue gives its commands symbols that draw. OpenRepositoryWindow makes a repository
 * with one commit, shows it and opens the palette by keyboard. The tests then type into the search
 * field and compare the rows of the palette's model with the state in the store, which holds the
 * query, the selection and whether the palette is presented. A command that runs shows up as a
 * request or flag in the store, and that has to be dismissed before the palette is opened again.
 * Sheets come and go asynchronously, so their state is polled while store flags are often read at
 * once.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "platform/icons.h"
#include "shell/main_window_content.h"
#include "store/repository_command_catalog.h"
#include "store/repository_store.h"
#include "store/store_text.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/commands/command_palette_view.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_quick_switch_sheet.h"
#include "windows/repository_window.h"

namespace corvane::views {
namespace {

using store::RepositoryStore;
using test::TempRepo;
using text::LocalizedText;

// The snapshot check matters at the start: a store that has not begun to open its repository need
// not have any busy flag set, and would pass as settled without it.
bool paletteStoreSettled(const RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight() && !store.isRefreshing();
}

// Null means that the current sheet is not a palette, which covers both no sheet and a sheet of
// another type. To learn that no sheet is left at all, ask showsSheet() instead.
CommandPaletteView* paletteOf(const windows::RepositoryWindow& window) {
    return qobject_cast<CommandPaletteView*>(window.content().sheets()->sheet());
}

// An invalid index yields an empty string, which matches no command id; the ranking test checks
// the row count before it reads rows.
QString rowID(const CommandPaletteView& palette, int row) {
    return palette.model().index(row).data(CommandPaletteModel::idRole).toString();
}

std::optional<int> rowOf(const CommandPaletteView& palette, const QString& id) {
    return palette.model().rowOf(id);
}

// The destructor body runs before the members are destroyed, so the window closes while the
// repository's directory still exists. The QPointer turns null if the window is deleted earlier,
// and the destructor then skips the close.
struct OpenRepositoryWindow {
    TempRepo repo;
    QPointer<windows::RepositoryWindow> window;

    OpenRepositoryWindow() {
        // The commit makes the branch exist. A repository without one has an unborn HEAD and no
        // local branch for the tests to find.
        repo.commit_file("a.txt", "a\n", "first");
        window = new windows::RepositoryWindow({}, QString::fromStdString(repo.path().string()));
        window->show();
    }
    ~OpenRepositoryWindow() {
        if (window) {
            window->closeNow();
        }
    }
    RepositoryStore& store() const { return window->store(); }

    // Ctrl+K with the keyboard on the tab rather than in a text field.
    CommandPaletteView* open() {
        window->content().setFocus(Qt::OtherFocusReason);
        QTest::keyClick(window.data(), Qt::Key_K, Qt::ControlModifier);
        // Waits until the palette is visible and not merely created, because callers send keys to
        // its search field at once. Returns null when the wait runs out.
        if (!test::waitFor(
                [&] { return paletteOf(*window) != nullptr && paletteOf(*window)->isVisible(); })) {
            return nullptr;
        }
        return paletteOf(*window);
    }
};

// Every command of every group, in both distribution channels, has a symbol that draws.
TEST(CommandPaletteView, EveryCommandHasASymbol) {
    for (const text::DistributionChannel channel :
         {text::DistributionChannel::direct, text::DistributionChannel::appStore}) {
        // Commands made per item need an item to exist, so the context holds recent and pinned
        // repositories, branches, a tag, a stash and worktrees. A kind left empty would drop its
        // commands from the list, and their symbols would go unchecked.
        store::RepositoryCommandCatalogContext context;
        context.canUseGit = true;
        context.currentRepositoryPath =
            store::RepositoryPath::resolve(QStringLiteral("/work/repo"));
        context.recentRepositoryPaths = {QStringLiteral("/work/other")};
        context.repositoryLibrary.entries = {
            QJsonObject{{QStringLiteral("path"), QStringLiteral("/work/pinned")},
                        {QStringLiteral("isPinned"), true}}};
        bindings::BranchInfo head;
        head.fullName = "refs/heads/main";
        head.name = store::nameBytesOf(QStringLiteral("main"));
        head.displayName = "main";
        head.isHead = true;
        // Copied from the head branch and then changed, so fields not set here stay equal. One
        // branch is current and one is not, as with the worktrees below, because the two can be
        // given different commands.
        bindings::BranchInfo topic = head;
        topic.fullName = "refs/heads/topic";
        topic.name = store::nameBytesOf(QStringLiteral("topic"));
        topic.displayName = "topic";
        topic.isHead = false;
        context.localBranches = {head, topic};
        bindings::TagInfo tag;
        tag.fullName = "refs/tags/v1";
        tag.displayName = "v1";
        context.tags = {tag};
        bindings::StashEntry stash;
        stash.reference = "stash@{0}";
        stash.oid = "1234";
        context.stashes = {stash};
        bindings::WorktreeInfo current;
        current.path = {'/', 'r'};
        current.displayPath = "/work/repo";
        current.isCurrent = true;
        bindings::WorktreeInfo other = current;
        other.path = {'/', 's'};
        other.displayPath = "/work/side";
        other.isCurrent = false;
        context.worktrees = {current, other};
        context.hasOperationConflicts = true;
        context.distributionChannel = channel;
        context.canManageFsmonitor = true;
        context.primarySelectionActionTitle = QStringLiteral("Stage");
        context.showsHunkNavigation = true;
        const std::vector<store::RepositoryCommand> commands = context.commands();
        // Guards the loop below, which would pass without checking anything if the catalogue came
        // back empty.
        ASSERT_GT(commands.size(), 30U);
        for (const store::RepositoryCommand& command : commands) {
            // EXPECT and not ASSERT, so one run lists every command whose symbol is missing.
            EXPECT_FALSE(platform::symbolIcon(command.systemImage).isNull())
                << command.id.toStdString() << ": " << command.systemImage.toStdString();
        }
    }
}

TEST(CommandPaletteView, OpensWithCtrlKOutsideTextFieldsAndCtrlShiftPEverywhere) {
    OpenRepositoryWindow open;
    ASSERT_TRUE(test::waitFor([&] { return paletteStoreSettled(open.store()); }));
    // The search for a text field further down sees only widgets that exist by then, so the
    // content is completed first.
    open.window->content().finishBuilding();
    CommandPaletteView* palette = open.open();
    ASSERT_NE(palette, nullptr);
    // The keyboard must already be in the search field, so that typing works without a click.
    EXPECT_EQ(QApplication::focusWidget(), palette->searchField());
    EXPECT_TRUE(palette->searchField()->text().isEmpty());
    EXPECT_GT(palette->model().rowCount(), 10) << "an empty query lists every command";
    const auto picture = test::saveScreenshot(*open.window, "command_palette_empty");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));
    QTest::keyClick(palette->searchField(), Qt::Key_Escape);
    // The store's flag drops with the key press, while the sheet itself may leave later; hence a
    // direct check here and a wait on the next line.
    EXPECT_FALSE(open.store().isCommandPalettePresented());
    ASSERT_TRUE(test::waitFor([&] { return paletteOf(*open.window) == nullptr; }));

    // In a text field Ctrl+K keeps its meaning: it deletes to the end of the line.
    QLineEdit* field = nullptr;
    for (QLineEdit* candidate : open.window->content().findChildren<QLineEdit*>()) {
        // Takes the first field that can be typed in, whichever it is. The palette has to be
        // closed by now, or its own search field could be the one found.
        if (candidate->isVisible() && candidate->isEnabled() && !candidate->isReadOnly()) {
            field = candidate;
            break;
        }
    }
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitFor([&] { return field->hasFocus(); }));
    field->setText(QStringLiteral("keep-this"));
    // With the cursor after the fourth character of "keep-this", deleting to the end of the line
    // removes "-this" and leaves "keep". Unchanged text would mean that the key never reached the
    // field.
    field->setCursorPosition(4);
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("keep"));
    EXPECT_FALSE(open.store().isCommandPalettePresented());

    // Ctrl+Shift+P opens the palette from the text field too.
    QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(test::waitFor([&] { return paletteOf(*open.window) != nullptr; }));
    EXPECT_TRUE(open.store().isCommandPalettePresented());
    open.store().dismissCommandPalette();
}

TEST(CommandPaletteView, RanksTheQueryAndReturnRunsTheTopCommandIntoItsOwnSheet) {
    OpenRepositoryWindow open;
    ASSERT_TRUE(test::waitFor([&] { return paletteStoreSettled(open.store()); }));
    RepositoryStore& store = open.store();
    const auto sync = [&store](bindings::SyncOperationKind kind) {
        // The returned function runs long after this call has ended, so the kind is captured by
        // value; the store outlives the cases and is captured by reference.
        return std::function<bool()>([&store, kind] {
            return store.syncDialogRequest() && store.syncDialogRequest()->kind == kind;
        });
    };
    // One round trip through the palette: the query to type, the ids expected on top, a condition
    // that holds once the command has taken effect, and a step that undoes it for the next case.
    // The ranking must not be empty, since its first id is also the expected selection.
    struct Case {
        QString query;
        // The first rows, in order.
        std::vector<QString> ranking;
        std::function<bool()> reached;
        std::function<void()> close;
    };
    const std::vector<Case> cases = {
        // The title equals the query: 1200, and 5 for being enabled.
        {QStringLiteral("fetch"),
         {QStringLiteral("repository.fetch")},
         sync(bindings::SyncOperationKind::fetch),
         [&] { store.dismissSyncDialog(); }},
        // Letter case does not matter.
        {QStringLiteral("PULL"),
         {QStringLiteral("repository.pull")},
         sync(bindings::SyncOperationKind::pull),
         [&] { store.dismissSyncDialog(); }},
        {QStringLiteral("push"),
         {QStringLiteral("repository.push")},
         sync(bindings::SyncOperationKind::push),
         [&] { store.dismissSyncDialog(); }},
        // Repairing the index asks first; nothing is repaired by choosing the command.
        {QStringLiteral("repair"),
         {QStringLiteral("maintenance.repair-index")},
         [&] { return store.isIndexRepairConfirmationPresented(); },
         [&] { store.assignIsIndexRepairConfirmationPresented(false); }},
        {QStringLiteral("quick switch"),
         {QStringLiteral("repository.quick-switch")},
         [&] {
             // The flag alone says only that the sheet was asked for; the cast checks that the
             // host really shows it.
             return store.isRepositoryQuickSwitchPresented() &&
                    qobject_cast<RepositoryQuickSwitchSheet*>(
                        open.window->content().sheets()->sheet()) != nullptr;
         },
         [&] { store.assignIsRepositoryQuickSwitchPresented(false); }},
        // Last: the log opens a window of its own, which takes the keyboard.
        // Equal scores: the lower category first (History's keyword "log" before the log's).
        // With both words only the log stays.
        {QStringLiteral("command log"),
         {QStringLiteral("repository.command-log")},
         [&] { return store.isCommandLogPresented(); },
         [&] { store.assignIsCommandLogPresented(false); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.query.toStdString());
        CommandPaletteView* palette = open.open();
        ASSERT_NE(palette, nullptr);
        // Typing adds to what the field holds, so this relies on each opening starting with an
        // empty query. Leftover text such as "fetch" would turn the next case into "fetchPULL".
        QTest::keyClicks(palette->searchField(), row.query);
        // Further rows may follow and are not compared; the count only has to cover the ids that
        // are read next.
        ASSERT_GE(palette->model().rowCount(), static_cast<int>(row.ranking.size()));
        for (std::size_t index = 0; index < row.ranking.size(); ++index) {
            EXPECT_EQ(rowID(*palette, static_cast<int>(index)), row.ranking[index]);
        }
        // Return runs the selected command, so the top row must be the selection without an arrow
        // key being pressed.
        ASSERT_EQ(store.selectedCommandPaletteID(), std::optional(row.ranking.front()));
        if (row.query == QStringLiteral("fetch")) {
            // A row has an empty rectangle until the list has laid it out, and a picture taken
            // before that could miss the results.
            ASSERT_TRUE(test::waitFor([&] {
                return !palette->resultsList()->visualRect(palette->model().index(0, 0)).isEmpty();
            }));
            const auto picture = test::saveScreenshot(*open.window, "command_palette_filtered");
            EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));
        }
        QTest::keyClick(palette->searchField(), Qt::Key_Return);
        EXPECT_FALSE(store.isCommandPalettePresented()) << "the palette closes before the action";
        ASSERT_TRUE(test::waitFor(row.reached));
        // No other sheet came with it.
        const int sheets = (store.syncDialogRequest() ? 1 : 0) +
                           (store.isIndexRepairConfirmationPresented() ? 1 : 0) +
                           (store.isRepositoryQuickSwitchPresented() ? 1 : 0) +
                           (store.branchEditorRequest() ? 1 : 0) +
                           (store.stashCreateRequest() ? 1 : 0) +
                           (store.tagCreateRequest() ? 1 : 0);
        // At most one and not exactly one: the command log opens a window of its own and adds
        // nothing to this sum.
        EXPECT_LE(sheets, 1);
        // The window still shows the same repository, so opening the quick switch, for one, has
        // not switched by itself.
        EXPECT_EQ(store.repositoryInfo()->rootPath, open.repo.path().string());
        row.close();
        // The host must be empty before the next case opens the palette in it.
        ASSERT_TRUE(test::waitFor([&] { return !open.window->content().sheets()->showsSheet(); }));
    }
    // Empty porcelain output means nothing staged, modified or untracked: running the commands up
    // to their dialogs left the working tree alone.
    EXPECT_EQ(open.repo.git({"status", "--porcelain"}), "");
}

TEST(CommandPaletteView, ADisabledCommandSaysWhyAndRunsNothing) {
    OpenRepositoryWindow open;
    ASSERT_TRUE(test::waitFor([&] { return paletteStoreSettled(open.store()); }));
    RepositoryStore& store = open.store();
    CommandPaletteView* palette = open.open();
    ASSERT_NE(palette, nullptr);
    // Switching to the branch already checked out is offered, and disabled with its reason.
    ASSERT_TRUE(test::waitFor([&] { return !store.localBranches().empty(); }));
    const auto head = std::ranges::find_if(store.localBranches(),
                                           [](const auto& branch) { return branch.isHead; });
    ASSERT_NE(head, store.localBranches().end());
    // The id is a fixed prefix plus the full ref name, so a head at refs/heads/main gives
    // "branch.switch.refs/heads/main".
    const QString current =
        QStringLiteral("branch.switch.") + QString::fromStdString(head->fullName);
    QTest::keyClicks(palette->searchField(), QStringLiteral("switch"));
    // Found by id and not by position, because the query can match other commands that rank above
    // it.
    const std::optional<int> disabled = rowOf(*palette, current);
    ASSERT_TRUE(disabled.has_value());
    // A plain QModelIndex is good only until the model changes. It is used up to the click below,
    // while the query stays "switch".
    const QModelIndex index = palette->model().index(*disabled);
    EXPECT_FALSE(index.data(CommandPaletteModel::enabledRole).toBool());
    EXPECT_EQ(index.data(CommandPaletteModel::secondLineRole).toString(),
              LocalizedText::commandPaletteDisabledCurrentBranch());
    // Typing selects a row by itself, and that choice must pass over the disabled command too.
    EXPECT_NE(store.selectedCommandPaletteID(), std::optional(current));
    // The list lays its rows out on the next turn of the event loop.
    ASSERT_TRUE(
        test::waitFor([&] { return !palette->resultsList()->visualRect(index).isEmpty(); }));
    const auto picture = test::saveScreenshot(*open.window, "command_palette_disabled");
    EXPECT_TRUE(test::showsContent(QImage(QString::fromStdString(picture.string()))));

    // A click on it runs nothing and leaves the palette open.
    const QRect rect = palette->resultsList()->visualRect(index);
    // The click goes to the viewport because visualRect() is in its coordinates and an item view
    // takes its mouse events there.
    QTest::mouseClick(palette->resultsList()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_TRUE(store.isCommandPalettePresented());
    EXPECT_FALSE(store.isMutating());

    // Arrow keys skip it; Down at the end stays.
    for (int step = 0; step < palette->model().rowCount() + 1; ++step) {
        // One press more than there are rows, so the selection reaches the end and is pushed
        // against it: with 4 rows there are 5 presses. The disabled row must not be selected after
        // any of them.
        QTest::keyClick(palette->searchField(), Qt::Key_Down);
        EXPECT_NE(store.selectedCommandPaletteID(), std::optional(current));
    }

    // Nothing matches: the empty state, and Return does nothing.
    palette->searchField()->selectAll();
    // Typed over the selected text, so it replaces "switch" and does not extend it.
    QTest::keyClicks(palette->searchField(), QStringLiteral("zzzzqqqq"));
    EXPECT_EQ(palette->model().rowCount(), 0);
    EXPECT_TRUE(palette->emptyState()->isVisible());
    QTest::keyClick(palette->searchField(), Qt::Key_Return);
    // With no row there is no command to run, and Return must not close the palette as it does
    // after running one.
    EXPECT_TRUE(store.isCommandPalettePresented());
    // The Close button clears the query for the next opening.
    QTest::mouseClick(palette->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(store.isCommandPalettePresented());
    EXPECT_TRUE(store.commandPaletteQuery().isEmpty());
}

}  // namespace
}  // namespace corvane::views
