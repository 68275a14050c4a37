/*
 * Builds a window's File and repository menus and sends their commands to the store of the current
 * tab. The constructor registers the entries through add, for commands that need a store, and
 * addForWindow, for those that do not; both keep the action in m_actions under its command. The
 * store is looked up again when an entry is triggered, while reload follows the current store's
 * changes and update derives enabled states and titles from it. The owner has to call reload when
 * another store becomes current, or changes of the new one go unheard. An application-wide event
 * filter keeps editing keys for text fields that the menu shortcuts would otherwise take.
 */
#include "shell/repository_menus.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include "platform/icons.h"
#include "shell/recent_repository_removal_menu.h"
#include "store/repository_store.h"
#include "store/revision_comparison_store.h"
#include "store/store_environment.h"
#include "store/store_notifications.h"
#include "text/localized_text.h"
#include "views/kit/tab_sheet_host.h"

namespace corvane::shell {

using monitor::RepositoryRefreshScope;
using store::RepositoryStore;
using store::StoreProperty;
using store::WorkspaceSection;
using text::LocalizedText;

namespace {

// Without a store git counts as not ready, which disables opening, cloning and initializing in
// update.
bool gitIsReady(const RepositoryStore* store) {
    return store != nullptr &&
           store->detectedGitRuntimeState().state() == client::GitRuntimeState::Case::ready;
}

// Gives an empty string without a store or an open repository, so callers can compare a path with
// the result without checking for either first.
QString openRootPath(const RepositoryStore* store) {
    return store != nullptr && store->repositoryInfo()
               ? QString::fromStdString(store->repositoryInfo()->rootPath)
               : QString();
}

// While a sheet covers the tab, the commands on the selection and the commit wait for it: the
// user sees the sheet, not the selection it covers.
bool showsSheet(const QMainWindow& window) {
    // The search covers all descendants of the window on each call, so hosts created later need no
    // registration here. With no host at all the answer is false.
    const auto hosts = window.findChildren<views::TabSheetHost*>();
    return std::any_of(hosts.begin(), hosts.end(),
                       [](const views::TabSheetHost* host) { return host->showsSheet(); });
}

// The keypad flag is masked out and the rest compared for equality, so Ctrl+K matches while
// Ctrl+Shift+K and Ctrl+Alt+K do not.
bool isDeleteToEndOfLine(const QKeyEvent& event) {
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
           event.key() == Qt::Key_K;
}

// The keys of the desktop's scheme with which a text field moves, selects and edits its text:
// a field does each of them itself, but claims only some ahead of the window's shortcuts.
bool isTextEditingKey(const QKeyEvent& event) {
    using Key = QKeySequence;
    // Named as standard keys, so that the platform's own bindings decide which sequences match. An
    // example of why this matters is Ctrl+Backspace: it usually deletes the word before the
    // cursor, but is also the shortcut of the discard command here. Keys that type a character,
    // such as Space, are not listed, since Qt's editable fields claim those themselves.
    static constexpr Key::StandardKey editing[] = {
        Key::Undo,
        Key::Redo,
        Key::Cut,
        Key::Copy,
        Key::Paste,
        Key::Delete,
        Key::SelectAll,
        Key::Deselect,
        Key::DeleteStartOfWord,
        Key::DeleteEndOfWord,
        Key::DeleteEndOfLine,
        Key::DeleteCompleteLine,
        Key::InsertParagraphSeparator,
        Key::InsertLineSeparator,
        Key::MoveToNextChar,
        Key::MoveToPreviousChar,
        Key::MoveToNextWord,
        Key::MoveToPreviousWord,
        Key::MoveToNextLine,
        Key::MoveToPreviousLine,
        Key::MoveToNextPage,
        Key::MoveToPreviousPage,
        Key::MoveToStartOfLine,
        Key::MoveToEndOfLine,
        Key::MoveToStartOfBlock,
        Key::MoveToEndOfBlock,
        Key::MoveToStartOfDocument,
        Key::MoveToEndOfDocument,
        Key::SelectNextChar,
        Key::SelectPreviousChar,
        Key::SelectNextWord,
        Key::SelectPreviousWord,
        Key::SelectNextLine,
        Key::SelectPreviousLine,
        Key::SelectNextPage,
        Key::SelectPreviousPage,
        Key::SelectStartOfLine,
        Key::SelectEndOfLine,
        Key::SelectStartOfBlock,
        Key::SelectEndOfBlock,
        Key::SelectStartOfDocument,
        Key::SelectEndOfDocument,
    };
    return std::any_of(std::begin(editing), std::end(editing),
                       [&event](Key::StandardKey key) { return event.matches(key); });
}

// Read-only fields are left out, so the window's shortcuts keep working while one has the focus.
// QPlainTextEdit and QTextEdit are unrelated classes, so each needs a cast of its own.
bool isEditableTextField(const QWidget& widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) {
        return !line->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget)) {
        return !plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget)) {
        return !rich->isReadOnly();
    }
    return false;
}

// Deletes from the cursor to the end of its line, or the line break when the cursor is there.
void deleteToEndOfLine(QWidget& widget) {
    if (auto* line = qobject_cast<QLineEdit*>(&widget)) {
        // Extends the selection to the end and deletes it: with the cursor after "abc" in
        // "abcdef", "abc" remains. At the end of the text there is nothing to delete, as a line
        // edit has no line break.
        line->end(true);
        line->del();
        return;
    }
    // Generic because the two multi-line editors share no base class that offers textCursor().
    auto edit = [](auto& text) {
        QTextCursor cursor = text.textCursor();
        // Clearing keeps the cursor's position, so the deletion starts there and not at the start
        // of an earlier selection.
        cursor.clearSelection();
        // A block is a whole paragraph, so a line wrapped on screen is deleted up to its real end,
        // not up to the wrap.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // An empty selection means the cursor stands at the end of the block; the next character
        // is then the break, and removing it joins the two lines. At the end of the document the
        // move fails and nothing is removed.
        if (!cursor.hasSelection()) {
            cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
        // textCursor() returned a copy, so the editor's own cursor moves only when this one is set
        // back.
        text.setTextCursor(cursor);
    };
    if (auto* plain = qobject_cast<QPlainTextEdit*>(&widget)) {
        edit(*plain);
    } else if (auto* rich = qobject_cast<QTextEdit*>(&widget)) {
        edit(*rich);
    }
}

}  // namespace

// Qt first offers a key as ShortcutOverride; if that is accepted, no shortcut fires and the key
// arrives as an ordinary KeyPress. Both steps pass through here: the first claims the key for the
// field, the second carries out Ctrl+K. Returning false lets an event go on as usual.
bool RepositoryMenus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the events of the whole application, so fields of other windows, including
    // dialogs with a window of their own, are passed over here.
    if (widget == nullptr || widget->window() != &m_window || !isEditableTextField(*widget)) {
        return false;
    }
    const auto& key = static_cast<QKeyEvent&>(*event);
    // Ctrl+K is tested apart from the standard keys because its deletion is done here, whether or
    // not the platform binds that key to one.
    const bool deletesToEndOfLine = isDeleteToEndOfLine(key);
    if (!deletesToEndOfLine && !isTextEditingKey(key)) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The field takes the key rather than a shortcut of the window.
        event->accept();
        return true;
    }
    // The other editing keys go on to the field, which handles them itself. Ctrl+K is carried out
    // below and then consumed, so that a field that also binds it does not delete twice.
    if (!deletesToEndOfLine) {
        return false;
    }
    deleteToEndOfLine(*widget);
    return true;
}

// The window is the parent and so owns this object. The currentStore hook must be set, because it
// is called without a check, already by the reload at the end of this constructor; it may return
// null. The hooks for a new window, the settings and quitting may be left empty.
RepositoryMenus::RepositoryMenus(QMainWindow& window, Hooks hooks)
    : QObject(&window), m_window(window), m_hooks(std::move(hooks)) {
    // The File menu: opening repositories and windows, cloning and initializing, quitting.
    m_fileMenu = window.menuBar()->addMenu(LocalizedText::forAction(LocalizedText::menuFile()));
    // addEntry appends to whatever m_menu points at, so the order of the calls below is the order
    // of the entries. It is switched to the second menu further down and stays there.
    m_menu = m_fileMenu;
    add(Command::openRepository, LocalizedText::actionOpenRepositoryEllipsis(),
        QKeySequence(Qt::CTRL | Qt::Key_O),
        [](RepositoryStore& store) { store.presentOpenRepositoryPanel(); });
    addForWindow(Command::newWindow, LocalizedText::actionNewWindow(),
                 QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
                     if (m_hooks.openNewWindow) {
                         m_hooks.openNewWindow();
                     }
                 });
    m_recent = m_menu->addMenu(LocalizedText::forAction(LocalizedText::actionOpenRecent()));
    // The recent items are made afresh each time the submenu opens, so changes to the list in
    // between need no handling here beyond the enabled state.
    connect(m_recent, &QMenu::aboutToShow, this, &RepositoryMenus::rebuildRecentMenu);
    // Created once and owned by the recent menu, but shown in it only after rebuildRecentMenu has
    // added it.
    m_recentRemoval = new RecentRepositoryRemovalMenu(
        [this](const QString& path) {
            if (RepositoryStore* store = m_hooks.currentStore()) {
                store->removeRepositoryFromLibrary(path);
            }
        },
        m_recent);
    add(Command::openLastRepository, LocalizedText::actionOpenLastRepository(),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this](RepositoryStore& store) {
            // The enabled state dates from the last update and can lag behind the store, so the
            // list is checked again: front() needs at least one path.
            if (!store.recentRepositoryPaths().isEmpty()) {
                openRepositoryPath(store.recentRepositoryPaths().front());
            }
        });
    add(Command::quickSwitch, LocalizedText::libraryQuickSwitch(),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O), [](RepositoryStore& store) {
            store.reloadRepositoryLibrary();
            store.assignIsRepositoryQuickSwitchPresented(true);
        });
    // The tab workspace may take either request to a tab of its own.
    add(Command::cloneRepository, LocalizedText::repositoryCloneEllipsis(),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
        [](RepositoryStore& store) { store.presentCloneRepository(true); });
    add(Command::initializeRepository, LocalizedText::repositoryInitializeEllipsis(), {},
        [](RepositoryStore& store) { store.presentInitializeRepository(true); });
    m_fileMenu->addSeparator();
    // The settings live in the File menu here, beside quitting, as in the other applications.
    addForWindow(Command::settings, LocalizedText::actionSettings(),
                 QKeySequence(Qt::CTRL | Qt::Key_Comma),
                 [this] {
                     if (m_hooks.openSettings) {
                         m_hooks.openSettings();
                     }
                 })
        ->setMenuRole(QAction::PreferencesRole);
    addForWindow(Command::quit, LocalizedText::actionQuit(), QKeySequence(QKeySequence::Quit),
                 [this] {
                     if (m_hooks.quit) {
                         m_hooks.quit();
                     }
                 });

    // Entries added from here on go to the repository menu.
    m_menu =
        window.menuBar()->addMenu(LocalizedText::forAction(LocalizedText::sidebarRepository()));

    // Ctrl+K everywhere but in a text field, which keeps it (delete to the end of the line) by
    // taking the shortcut over; Ctrl+Shift+P in a text field as well.
    add(Command::commandPalette, LocalizedText::commandPaletteTitle(),
        QKeySequence(Qt::CTRL | Qt::Key_K),
        [](RepositoryStore& store) { store.presentCommandPalette(); })
        ->setShortcuts(
            {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)});
    add(Command::findFile, LocalizedText::fileFinderTitle(), QKeySequence(Qt::CTRL | Qt::Key_P),
        [](RepositoryStore& store) { store.openFileFinder(); });
    add(Command::compareRevisions, LocalizedText::revisionComparisonTitle(), {},
        [](RepositoryStore& store) { store::openRevisionComparison(store); });
    add(Command::discardFiles, LocalizedText::fileDiscardMenu(), {},
        [](RepositoryStore& store) { store.presentFileDiscard(); });
    m_menu->addSeparator();

    const std::tuple<Command, QString, WorkspaceSection> sections[] = {
        {Command::showFileStatus, LocalizedText::sidebarFileStatus(), WorkspaceSection::fileStatus},
        {Command::showHistory, LocalizedText::sidebarHistory(), WorkspaceSection::history},
        {Command::showRemotes, LocalizedText::remoteTitle(), WorkspaceSection::remotes},
        {Command::showTags, LocalizedText::tagTitle(), WorkspaceSection::tags},
        {Command::showStashes, LocalizedText::stashTitle(), WorkspaceSection::stashes},
        {Command::showWorktrees, LocalizedText::worktreeTitle(), WorkspaceSection::worktrees},
        {Command::showSubmodules, LocalizedText::submoduleTitle(), WorkspaceSection::submodules},
        {Command::showLfs, LocalizedText::lfsTitle(), WorkspaceSection::lfs},
        {Command::showReflog, LocalizedText::reflogTitle(), WorkspaceSection::reflog},
    };
    // The codes of the digit keys are consecutive, so the table's order sets the shortcuts: the
    // first section gets Ctrl+1, the second Ctrl+2 and the ninth Ctrl+9. Inserting a row shifts
    // the shortcuts of all rows after it, and a tenth would run past Key_9 to a key that is no
    // digit.
    int digit = 0;
    for (const auto& [command, title, section] : sections) {
        // The section is copied into the handler, because the table is gone once the constructor
        // returns.
        add(command, title, QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + digit++)),
            [section = section](RepositoryStore& store) { store.selectWorkspaceSection(section); });
    }
    m_menu->addSeparator();

    QAction* refresh = add(Command::refresh, LocalizedText::actionRefresh(),
                           QKeySequence(Qt::CTRL | Qt::Key_R), [](RepositoryStore& store) {
                               store.requestRefresh(false, RepositoryRefreshScope::all(), false);
                           });
    // setShortcuts replaces the shortcut given to add, so Ctrl+R has to be repeated. It comes
    // first because the menu displays the first of the list.
    refresh->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
    add(Command::toggleAutomaticRefresh, LocalizedText::refreshPause(), {},
        [this](RepositoryStore&) { toggleAutomaticRefresh(); });
    // Only the dialog's own button repairs; the entry asks.
    add(Command::repairGitIndex, LocalizedText::actionRepairGitIndexEllipsis(), {},
        [](RepositoryStore& store) { store.requestIndexRepair(); });
    // Git's file-system monitor daemon does not exist on Linux: no restart entry is offered.
    add(Command::fetch, LocalizedText::actionFetch(),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), [](RepositoryStore& store) {
            store.presentSyncDialog(bindings::SyncOperationKind::fetch, std::nullopt, false, false,
                                    false);
        });
    // Ctrl+Shift+L opens the command log, whose Ctrl+Alt+L locks the screen on Linux desktops.
    add(Command::pull, LocalizedText::actionPull(),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_L), [](RepositoryStore& store) {
            store.presentSyncDialog(bindings::SyncOperationKind::pull, std::nullopt, false, false,
                                    false);
        });
    // Ctrl+Shift+P belongs to the command palette; Push takes Alt as well, as Pull does.
    add(Command::push, LocalizedText::actionPush(),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_P), [](RepositoryStore& store) {
            store.presentSyncDialog(bindings::SyncOperationKind::push, std::nullopt, false, false,
                                    false);
        });
    add(Command::createStash, LocalizedText::stashCreate(),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [](RepositoryStore& store) { store.presentStashCreation(); });
    add(Command::createTag, LocalizedText::tagCreate(),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [](RepositoryStore& store) {
            // The selected commit is passed on only while the history is shown; from any other
            // section no commit is given, even if one is still selected there.
            store.presentTagCreation(store.workspaceSection() == WorkspaceSection::history
                                         ? store.selectedCommitOID()
                                         : std::nullopt);
        });
    add(Command::commandLog, LocalizedText::commandLogTitle(),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
        [](RepositoryStore& store) { store.showCommandLog(); });
    m_menu->addSeparator();

    // The count of 0 is a placeholder; the reload at the end of the constructor sets the real
    // title through update.
    add(Command::stageOrUnstage, LocalizedText::actionStageSelectedFiles(0),
        QKeySequence(Qt::Key_Space), [](RepositoryStore& store) {
            // Space does nothing while a patch discard waits for its confirmation, so the staging
            // does not change under the open question.
            if (store.patchDiscardConfirmation()) {
                return;
            }
            // The focus decides what Space takes. Outside the diff it toggles the selected files;
            // inside it takes the selected lines, and with no usable line it does nothing rather
            // than fall back to the files.
            if (!store.isWorkingDiffFocused()) {
                store.toggleStagingOfSelection();
            } else if (store.hasActionableLineSelection()) {
                store.stageOrUnstageSelectedLines();
            }
        });
    add(Command::stageOrUnstageFiles, LocalizedText::actionStageSelectedFiles(0),
        QKeySequence(Qt::SHIFT | Qt::Key_Space),
        [](RepositoryStore& store) { store.toggleStagingOfSelection(); });
    add(Command::discard, LocalizedText::actionDiscardSelectedFiles(0),
        QKeySequence(Qt::CTRL | Qt::Key_Backspace),
        [](RepositoryStore& store) { store.discardSelection(); });
    m_menu->addSeparator();
    add(Command::previousHunk, LocalizedText::actionPreviousHunk(),
        QKeySequence(Qt::ALT | Qt::Key_Up),
        [](RepositoryStore& store) { store.selectPreviousHunk(); });
    add(Command::nextHunk, LocalizedText::actionNextHunk(), QKeySequence(Qt::ALT | Qt::Key_Down),
        [](RepositoryStore& store) { store.selectNextHunk(); });
    m_menu->addSeparator();
    add(Command::commit, LocalizedText::actionCommit(), QKeySequence(Qt::CTRL | Qt::Key_Return),
        [](RepositoryStore& store) { store.commit(); });

    // Installed on the application, so that text fields created later are covered without
    // registering each one.
    qApp->installEventFilter(this);
    // Opening a menu refreshes it at once, even while a queued update has yet to run.
    connect(m_fileMenu, &QMenu::aboutToShow, this, &RepositoryMenus::update);
    connect(m_menu, &QMenu::aboutToShow, this, &RepositoryMenus::update);
    // Has to come after all the entries are added: update looks commands up with at(), which
    // throws for one that is not registered.
    reload();
}

// The command is the key by which update finds the action again. Each command may be added once; a
// second action would replace the first in the map, and the first would no longer be updated.
QAction* RepositoryMenus::addEntry(Command command, const QString& text,
                                   const QKeySequence& shortcut) {
    QAction* action = m_menu->addAction(LocalizedText::forAction(text));
    action->setShortcut(shortcut);
    m_actions[command] = action;
    return action;
}

// The handler asks for the store when the entry is triggered, not when it is added, so the same
// action serves whichever tab is current. Without a store nothing happens, and perform can rely on
// a valid reference.
template <std::invocable<RepositoryStore&> Perform>
QAction* RepositoryMenus::add(Command command, const QString& text, const QKeySequence& shortcut,
                              Perform perform) {
    QAction* action = addEntry(command, text, shortcut);
    // A new command that works on the selection, the hunks or the commit has to be listed here, or
    // it would run while a sheet covers them.
    const bool actsOnSelection = command == Command::stageOrUnstage ||
                                 command == Command::stageOrUnstageFiles ||
                                 command == Command::discard || command == Command::previousHunk ||
                                 command == Command::nextHunk || command == Command::commit;
    connect(action, &QAction::triggered, this,
            [this, perform = std::move(perform), actsOnSelection] {
                RepositoryStore* store = m_hooks.currentStore();
                // The sheet is checked at this point because update does not look at sheets: an
                // entry can be enabled while one is shown, and its shortcut then does nothing.
                if (store == nullptr || (actsOnSelection && showsSheet(m_window))) {
                    return;
                }
                perform(*store);
            });
    return action;
}

// For commands that work without a repository tab. update leaves these entries enabled, so their
// handlers run even when there is no current store.
template <std::invocable<> Perform>
QAction* RepositoryMenus::addForWindow(Command command, const QString& text,
                                       const QKeySequence& shortcut, Perform perform) {
    QAction* action = addEntry(command, text, shortcut);
    connect(action, &QAction::triggered, this, std::move(perform));
    return action;
}

void RepositoryMenus::reload() {
    RepositoryStore* store = m_hooks.currentStore();
    if (store != m_followed) {
        // Changes of the earlier store must not drive the menus any more. Because this happens
        // only when the store differs, repeated calls for the same store do not connect it twice.
        disconnect(m_followConnection);
        m_followed = store;
        if (store != nullptr) {
            m_followConnection =
                connect(store, &RepositoryStore::changed, this, [this](StoreProperty property) {
                    // What an open repository offers is there in the turn it opens, with its
                    // pages, so that its shortcuts answer as soon as it shows.
                    if (property == StoreProperty::repositoryInfo ||
                        property == StoreProperty::isOpening) {
                        update();
                    } else {
                        scheduleUpdate();
                    }
                });
        }
    }
    // Runs even when the store is the same, so a caller can use reload to refresh the menus at
    // once.
    update();
}

void RepositoryMenus::scheduleUpdate() {
    // A burst of published changes updates the items once.
    if (m_updateQueued) {
        return;
    }
    m_updateQueued = true;
    // A zero timer fires when control returns to the event loop, so ten changes published in one
    // turn cost one update. With this object as context, the timer is dropped if the menus are
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a change published while it runs queues another one
        // instead of being lost.
        m_updateQueued = false;
        update();
    });
}

// Derives everything afresh from the current store and keeps nothing from the previous run, so it
// can be called at any time once the entries exist. Without a store it still runs, and the flags
// below then take values that disable the repository commands.
void RepositoryMenus::update() {
    RepositoryStore* store = m_hooks.currentStore();
    const bool ready = gitIsReady(store);
    // True only with a store, as inFileStatus below is too. The later conditions test one of these
    // flags first and rely on that when they use the store without a null check of their own.
    const bool hasRepository = store != nullptr && store->repositoryInfo().has_value();
    // Having no repository counts as busy, which also keeps isMutating() from being called on a
    // null store.
    const bool busy = !hasRepository || store->isMutating();
    const bool inFileStatus =
        store != nullptr && store->workspaceSection() == WorkspaceSection::fileStatus;
    const QStringList recent = store != nullptr ? store->recentRepositoryPaths() : QStringList();

    auto enable = [this](Command command, bool enabled) {
        m_actions.at(command)->setEnabled(enabled);
    };
    enable(Command::openRepository, ready);
    m_recent->setEnabled(!recent.isEmpty());
    enable(Command::openLastRepository, ready && !recent.isEmpty());
    enable(Command::quickSwitch, store != nullptr);
    enable(Command::cloneRepository, ready);
    enable(Command::initializeRepository, ready);
    enable(Command::commandPalette, store != nullptr);
    enable(Command::findFile, hasRepository && !store->isOpening());
    enable(Command::compareRevisions, hasRepository && !store->isOpening());
    enable(Command::discardFiles,
           store != nullptr && store->canDiscardFiles() && store->snapshot() != nullptr);
    for (Command command :
         {Command::refresh, Command::repairGitIndex, Command::fetch, Command::pull, Command::push,
          Command::createStash, Command::createTag}) {
        enable(command, !busy);
    }
    enable(Command::commandLog, hasRepository);

    // The title names what a click will do, so it offers the pause while refreshing is on. Without
    // a store refreshing counts as on, the same rule toggleAutomaticRefresh applies.
    const bool automaticRefresh = store == nullptr || store->isAutomaticRefreshEnabled();
    m_actions.at(Command::toggleAutomaticRefresh)
        ->setText(LocalizedText::forAction(automaticRefresh ? LocalizedText::refreshPause()
                                                            : LocalizedText::refreshResume()));

    const bool canActOnSelection = inFileStatus && store->canStageOrUnstageSelection();
    enable(Command::stageOrUnstage, canActOnSelection);
    enable(Command::stageOrUnstageFiles, canActOnSelection);
    // As the page's trash button: a staged selection has nothing here to discard.
    const bool canDiscard = canActOnSelection &&
                            (store->isWorkingDiffFocused() ? store->canDiscardDiffSelection() &&
                                                                 store->hasActionableLineSelection()
                                                           : store->canDiscardSelectedChanges());
    enable(Command::discard, canDiscard);
    // Not the opposite of busy: this asks only for a store with no write running, and inFileStatus
    // adds the section.
    const bool idle = store != nullptr && !store->isMutating();
    enable(Command::previousHunk, inFileStatus && idle && store->canSelectPreviousHunk());
    enable(Command::nextHunk, inFileStatus && idle && store->canSelectNextHunk());
    // Not tied to the file status section: the store alone decides, so the shortcut also works
    // from other sections.
    enable(Command::commit, store != nullptr && store->canCommit());

    const auto count = store != nullptr ? static_cast<std::int64_t>(store->selectedItemIDs().size())
                                        : std::int64_t{0};
    // The one selected item speaks for the whole selection; without one the titles use the wording
    // for unstaged changes.
    const bool staged = store != nullptr && store->selectedItem() &&
                        store->selectedItem()->area == client::ChangeArea::staged;
    const auto lines = store != nullptr
                           ? static_cast<std::int64_t>(store->selectedDiffLineIndices().size())
                           : std::int64_t{0};
    // Space and Delete act on the selected lines while the diff holds them, otherwise on the
    // files selected in the list: the titles say which, with their count. With nothing
    // selected, Space names what it would take, the selection.
    const bool onLines = count > 0 && lines > 0 && store->isWorkingDiffFocused();
    // With two unstaged files and three lines selected, the title counts three lines while the
    // diff has the focus and two files while the list has it. With no file selected it names the
    // selection, without a count.
    const QString primary = onLines ? (staged ? LocalizedText::actionUnstageSelectedLines(lines)
                                              : LocalizedText::actionStageSelectedLines(lines))
                            : count == 0 ? LocalizedText::actionStageSelection()
                            : staged     ? LocalizedText::actionUnstageSelectedFiles(count)
                                         : LocalizedText::actionStageSelectedFiles(count);
    // Shift+Space always takes the files selected in the list, however many: its title names
    // them without a count, so that it never reads as Space's does.
    const QString files = staged ? LocalizedText::actionUnstageSelectedFiles(0)
                                 : LocalizedText::actionStageSelectedFiles(0);
    m_actions.at(Command::stageOrUnstage)->setText(LocalizedText::forAction(primary));
    m_actions.at(Command::stageOrUnstageFiles)->setText(LocalizedText::forAction(files));
    const QString discard = count == 0 ? LocalizedText::actionDiscardSelection()
                            : onLines  ? LocalizedText::actionDiscardSelectedLines(lines)
                                       : LocalizedText::actionDiscardSelectedFiles(count);
    m_actions.at(Command::discard)->setText(LocalizedText::forAction(discard));
}

void RepositoryMenus::rebuildRecentMenu() {
    // clear() deletes only the actions this menu owns. The removal submenu's action belongs to the
    // submenu, so it survives and can be added again below.
    m_recent->clear();
    RepositoryStore* store = m_hooks.currentStore();
    if (store == nullptr) {
        return;
    }
    const bool ready = gitIsReady(store);
    const QString open = openRootPath(store);
    for (const QString& path : store->recentRepositoryPaths()) {
        // The open repository is found by exact comparison of the path strings. It gets the check
        // mark and is disabled, as the tab shows it already.
        const bool isOpen = path == open;
        QAction* item = m_recent->addAction(
            platform::symbolIcon(isOpen ? QStringLiteral("checkmark.circle.fill")
                                        : QStringLiteral("folder")),
            LocalizedText::forAction(QFileInfo(QDir::cleanPath(path)).fileName()));
        item->setToolTip(path);
        item->setData(path);
        item->setEnabled(ready && !isOpen);
        // The path is captured by value, so the item opens what it displayed even if the recent
        // list changes while the menu is open.
        connect(item, &QAction::triggered, this, [this, path] { openRepositoryPath(path); });
    }
    m_recent->addSeparator();
    // Both lists are filled from the same store in the same pass, so the removal submenu offers
    // the paths listed above it.
    m_recentRemoval->setPaths(store->recentRepositoryPaths());
    m_recent->addMenu(m_recentRemoval);
}

// Shared by the recent items and the entry for the last repository. The store is fetched anew,
// since the current tab may have changed after the menu was filled.
void RepositoryMenus::openRepositoryPath(const QString& path) {
    RepositoryStore* store = m_hooks.currentStore();
    // The tab shows that repository already.
    if (store == nullptr || path == openRootPath(store)) {
        return;
    }
    store->openRepositoryAtPath(path, true);
}

void RepositoryMenus::toggleAutomaticRefresh() {
    RepositoryStore* store = m_hooks.currentStore();
    // This is the new value, the opposite of the current one. Without a store refreshing counts as
    // on, so the result is false and the click pauses it.
    const bool enabled = !(store == nullptr || store->isAutomaticRefreshEnabled());
    const QString key = QLatin1String(store::automaticRefreshKey);
    // The value goes to the defaults the store itself uses, and to the standard settings when
    // there is no store. The entry's title is not touched here; update sets it, at the latest when
    // the menu next opens.
    if (store != nullptr) {
        store->preferencesDefaults().setValue(key, enabled);
    } else {
        settings::BackgroundSyncedSettings::standard().setValue(key, enabled);
    }
    // Every tab of every window follows, this one included.
    emit store::StoreNotifications::shared().automaticRefreshDidChange(enabled);
}

}  // namespace corvane::shell
