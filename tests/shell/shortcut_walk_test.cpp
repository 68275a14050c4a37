/*
 * Two tests drive real windows with simulated key presses. In the first, `readmeKeys()` turns the
 * README's table into key texts, and `walkKeys()` looks each one up in a map of cases, runs the
 * case and checks that the window is left without a sheet. In the second, the window's text fields
 * are typed into and compared with a field of the same kind that no window's shortcuts can reach.
 * Both tests work through `Walk`, which holds the window and its temporary repositories, and both
 * poll with `test::waitFor` because the store answers later than the key. The cases share one
 * window, so each has to put back the tabs, sheets and file changes the next one starts from.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/help_view.h"
#include "shell/main_window_content.h"
#include "shell/repository_menus.h"
#include "shell/repository_switcher_menu.h"
#include "shell/workspace_panes.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "views/finder/repository_file_finder_store.h"
#include "views/kit/tab_sheet_host.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/settings_window.h"

// Every key of the README's table, pressed where the keyboard is in a window without a
// repository and in a repository window, and what it is said to do seen done; no key that
// two shortcuts of one window claim, which Qt answers by firing neither; and no shortcut of the
// window that takes from a text field a key the field edits with.
namespace corvane::shell {
namespace {

using store::RepositoryStore;
using store::WorkspaceSection;
using test::TempRepo;
using windows::RepositoryWindow;

// The keys of the README's table, each written as the README writes it.
std::vector<QString> readmeKeys() {
    // `CORVANE_README` has to be a macro that expands to a string literal: `QStringLiteral` works
    // on literals only.
    QFile readme(QStringLiteral(CORVANE_README));
    // Checked with EXPECT because gtest's ASSERT macros return nothing and this function returns a
    // vector. If the file cannot be opened the text is empty, the result is empty, and the size
    // check in `walkKeys()` ends the walk.
    EXPECT_TRUE(readme.open(QIODevice::ReadOnly)) << CORVANE_README;
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("## Keyboard shortcuts"));
    EXPECT_GE(start, 0);
    std::vector<QString> keys;
    // Reading starts at the heading, so a table further up in the README is not taken for this
    // one.
    const QStringList lines = text.mid(start).split(u'\n');
    bool inTable = false;
    for (const QString& line : lines) {
        // Text between the heading and the table is skipped; the first line after the table that
        // does not begin with a bar ends the reading, so later tables are left out.
        if (!line.startsWith(u'|')) {
            if (inTable) {
                break;
            }
            continue;
        }
        inTable = true;
        // Field 0 is the empty text before the leading bar, so field 1 is the first column: "|
        // Ctrl+O | Open |" gives "Ctrl+O".
        const QString cell = line.section(u'|', 1, 1).trimmed();
        // The header row and the row of dashes below it hold no keys. The header is matched
        // exactly, in lower case.
        if (cell == QStringLiteral("keys") || cell.startsWith(u'-')) {
            continue;
        }
        // A comma separates keys only when white space follows it. That keeps the key "Ctrl+,"
        // whole, while "Ctrl+K, Ctrl+Shift+P" and "Ctrl+R or F5" each give two keys.
        for (const QString& key :
             cell.split(QRegularExpression(QStringLiteral(",\\s+|\\s+or\\s+")))) {
            // "Ctrl+1 … Ctrl+9": each digit.
            const QRegularExpressionMatch range =
                QRegularExpression(QStringLiteral("^(.*)(\\d) … \\1(\\d)$")).match(key);
            // For "Ctrl+1 … Ctrl+9" the groups are "Ctrl+", "1" and "9". The back reference asks
            // for the same modifiers at both ends; a text that does not fit the pattern is kept as
            // one key.
            if (range.hasMatch()) {
                for (int digit = range.captured(2).toInt(); digit <= range.captured(3).toInt();
                     ++digit) {
                    keys.push_back(range.captured(1) + QString::number(digit));
                }
            } else {
                keys.push_back(key.trimmed());
            }
        }
    }
    return keys;
}

// Every shortcut that a window's action, button or shortcut object holds, by its key.
std::multimap<QKeySequence, QString> shortcutOwners(QWidget& window) {
    // A multimap, so that a second owner of a key is kept beside the first instead of being
    // dropped. Disabled entries are listed too, since an entry can be enabled later.
    std::multimap<QKeySequence, QString> owners;
    // A button inside a separate top-level window that is merely a child of this one belongs to
    // that other window and does not compete here.
    const auto ownedHere = [&](QObject* object) {
        auto* widget = qobject_cast<QWidget*>(object);
        return widget == nullptr || widget->window() == &window;
    };
    // A set, because an action that is both a child of the window and added to it is found by both
    // loops below. Counted twice, it would look like two owners of its own key.
    std::set<QAction*> actions;
    for (QAction* action : window.findChildren<QAction*>()) {
        actions.insert(action);
    }
    for (QAction* action : window.actions()) {
        actions.insert(action);
    }
    for (QAction* action : actions) {
        // A shortcut with this context answers only while its own widget has the focus, so it is
        // no claim on the whole window.
        if (action->shortcutContext() == Qt::WidgetShortcut) {
            continue;
        }
        for (const QKeySequence& key : action->shortcuts()) {
            owners.emplace(key, QStringLiteral("action ") + action->text());
        }
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->shortcut().isEmpty() && ownedHere(button)) {
            owners.emplace(button->shortcut(), QStringLiteral("button ") + button->text());
        }
    }
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        if (shortcut->context() == Qt::WidgetShortcut) {
            continue;
        }
        for (const QKeySequence& key : shortcut->keys()) {
            owners.emplace(key, QStringLiteral("shortcut of ") + shortcut->parent()->objectName());
        }
    }
    return owners;
}

// Visits each distinct key once by jumping to the end of its run. With Ctrl+K held by A and B and
// F5 held by C, it looks at Ctrl+K, reports " [A] [B]", then looks at F5 and finds a single owner.
// The failure is not fatal, so one run lists all the conflicts.
void expectOneOwnerPerKey(QWidget& window, const char* name) {
    const auto owners = shortcutOwners(window);
    for (auto at = owners.begin(); at != owners.end(); at = owners.upper_bound(at->first)) {
        const auto [first, last] = owners.equal_range(at->first);
        if (std::distance(first, last) > 1) {
            std::string claims;
            for (auto owner = first; owner != last; ++owner) {
                claims += " [" + owner->second.toStdString() + "]";
            }
            ADD_FAILURE() << name << ": " << at->first.toString().toStdString() << " is claimed by"
                          << claims;
        }
    }
}

// The state to wait for before pressing a key or reading results. The snapshot is required as
// well, because a store that has not begun to load could be idle in every other respect. After
// asking for a refresh this alone is not enough: it can still be true before the refresh begins,
// so callers also wait for the result they expect.
bool walkSettled(const RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight() && !store.isRefreshing();
}

// One of the windows walked, with what its cases need.
struct Walk {
    // Becomes null once the window is deleted, which the first test waits for after closing it. A
    // `Walk` does not delete its window.
    QPointer<RepositoryWindow> window;
    // The first repository is the one `git()` and `unstageAll()` act on, so further ones are only
    // appended. Held by pointer, so a reference to a `TempRepo` stays valid when the vector grows.
    std::vector<std::unique_ptr<TempRepo>> repos;

    // Asked of the window at each call and not kept, so a wait that spans a change of tab reads
    // the store the window reports by then.
    RepositoryStore& store() const { return window->store(); }
    MainWindowContent& content() const { return window->content(); }
    // Empty both when there is no active tab and when the active tab has no repository yet.
    QString activePath() const {
        windows::RepositoryTabSession* tab = window->workspace().activeSession();
        return tab != nullptr && tab->repositoryPath() ? tab->repositoryPath()->text() : QString();
    }
    // A window becomes active only when the window system says so, hence the wait. Until then the
    // focus widget may be missing or belong to another window, and `press()` would aim wrongly.
    bool activate() const {
        window->activateWindow();
        return test::waitFor([&] { return window->isActiveWindow(); });
    }
    // As a user types it: into the widget that has the keyboard. An entry that holds the key
    // follows the store a turn after it changed: the key waits for it, as a user's does.
    void press(const QKeySequence& key) const {
        // A failed ASSERT here leaves only `press()`; the calling case runs on. `walkKeys()`
        // notices the fatal failure once the case returns.
        ASSERT_TRUE(activate());
        // Keys such as Escape or Return in a sheet may belong to no action. Waiting for an enabled
        // entry would then run into the timeout, so the wait is only for keys that some action
        // holds.
        if (hasOwner(key)) {
            ASSERT_TRUE(test::waitFor([&] { return enabledOwner(key); }))
                << "the entry of " << key.toString().toStdString() << " is enabled";
        }
        QWidget* focus = QApplication::focusWidget();
        // Without a focus widget in this window the key goes to the window itself, where its
        // shortcuts can still answer.
        QWidget* target = focus != nullptr && focus->window() == window ? focus : window.data();
        // Only the first chord is sent, so `key` must hold exactly one; `walkKeys()` checks this
        // for the README's keys.
        const QKeyCombination combination = key[0];
        // QTest offers the press to the shortcuts before it delivers it to the widget, as happens
        // with a real key. `AloneField` below goes round that step on purpose.
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }
    // Looks at actions only, enabled or not. Keys held by a button or a `QShortcut` are not seen
    // here, nor by `enabledOwner()`.
    bool hasOwner(const QKeySequence& key) const {
        const QList<QAction*> actions = window->findChildren<QAction*>();
        return std::any_of(actions.begin(), actions.end(), [&](const QAction* action) {
            return action->shortcuts().contains(key);
        });
    }
    // Whether an enabled entry of the window holds the key.
    bool enabledOwner(const QKeySequence& key) const {
        const QList<QAction*> actions = window->findChildren<QAction*>();
        return std::any_of(actions.begin(), actions.end(), [&](const QAction* action) {
            return action->isEnabled() && action->shortcuts().contains(key);
        });
    }
    // Once the window's only tab closed: the entries that need a repository are off, and the plus
    // sign's menu offers that tab's repository again; choosing it opens the repository in a tab,
    // which is closed again.
    void reopensFromThePlusMenu(const QString& path) const {
        // What needs a repository is off again: finding a file, refresh, fetch and pull.
        for (const char* text : {"Ctrl+P", "Ctrl+R", "Ctrl+Shift+F", "Ctrl+Alt+Shift+L"}) {
            const QKeySequence key =
                QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
            EXPECT_TRUE(test::waitFor([&] { return !enabledOwner(key); })) << text;
        }
        // Canonical paths resolve symbolic links, so the folder matches even if the temporary
        // directory is reached under another name.
        const QString folder = QFileInfo(path).canonicalFilePath();
        // Searches the menu anew at each call, so no pointer is kept to an entry while the wait
        // lets the menu change. Entries whose data holds no path are passed over.
        const auto entry = [&]() -> QAction* {
            for (QAction* action : window->repositorySwitcher()->itemsMenu()->actions()) {
                const QString listed = action->data().toString();
                if (!listed.isEmpty() && QFileInfo(listed).canonicalFilePath() == folder) {
                    return action;
                }
            }
            return nullptr;
        };
        // `trigger()` does nothing on a disabled action, so the entry has to be enabled as well as
        // present.
        ASSERT_TRUE(test::waitFor([&] { return entry() != nullptr && entry()->isEnabled(); }))
            << "the plus sign offers the repository whose tab closed";
        entry()->trigger();
        ASSERT_TRUE(test::waitFor([&] {
            return QFileInfo(activePath()).canonicalFilePath() == folder && walkSettled(store());
        }));
        // Leaves the window without a tab again, as it was when this was called.
        window->workspace().closeTab(window->workspace().activeSession()->id());
        EXPECT_TRUE(window->workspace().tabs().isEmpty());
    }
    // Covers the sheets over the content only. The sync panel is a host of its own, so `noSheet()`
    // asks both.
    bool showsSheet() const { return content().sheets()->showsSheet(); }
    // Names the class of the first sheet found, for the message when a case leaves one open.
    std::string sheetName() const {
        for (const views::TabSheetHost* host : {content().sheets(), content().syncPanel()}) {
            if (host->showsSheet() && host->sheet() != nullptr) {
                return host->sheet()->metaObject()->className();
            }
        }
        return "no sheet";
    }
    // The sheet shown takes the keyboard once it is up.
    bool keyboardInSheet() const {
        // Escape and Return go to the focus widget, so a case that answers a sheet must wait for
        // this; pressed too early, the key would land in the page behind it.
        return test::waitFor([&] {
            QWidget* focus = QApplication::focusWidget();
            return showsSheet() && focus != nullptr &&
                   content().sheets()->sheet()->isAncestorOf(focus);
        });
    }
    bool noSheet() const {
        return test::waitFor([&] { return !showsSheet() && !content().syncPanel()->showsSheet(); });
    }
    // Needs the first repository's tab in front, with `file.txt` changed and not staged.
    // Afterwards the file is selected, its diff is loaded and the list of unstaged files has the
    // keyboard.
    void selectChangedFile() const {
        ASSERT_TRUE(test::waitFor([&] { return walkSettled(store()); }));
        store().selectWorkspaceSection(WorkspaceSection::fileStatus);
        ASSERT_TRUE(test::waitFor([&] { return !store().changeItems().unstaged.empty(); }));
        store().selectChangeItems(store().changeItems().unstaged, std::nullopt);
        ASSERT_TRUE(test::waitFor([&] {
            return !store().selectedItemIDs().isEmpty() && store().diffDocument().hunks.size() == 2;
        }));
        QWidget* list = content().fileStatusPage()->listView(client::ChangeArea::unstaged);
        // Selecting through the store does not by itself say where the keyboard is, and keys such
        // as Space are sent to the focus widget.
        list->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitFor([&] { return list->hasFocus(); }));
    }
    std::string git(const std::vector<std::string>& arguments) const {
        return repos.front()->git(arguments);
    }
    // Puts the changes of the first repository back to one unstaged file.
    void unstageAll() const {
        git({"reset", "-q"});
        // Git ran outside the store, so the store is told to look again.
        store().requestRefresh(false, monitor::RepositoryRefreshScope::all(), false);
        // The wait names the outcome too: the store can look settled before the refresh has begun,
        // while it still lists the staged file.
        ASSERT_TRUE(test::waitFor([&] {
            return walkSettled(store()) && store().changeItems().staged.empty() &&
                   !store().changeItems().unstaged.empty();
        }));
    }
    // Hidden windows are left out, because a closed window can remain among the top-level widgets
    // until it is deleted.
    std::vector<RepositoryWindow*> windows() const {
        std::vector<RepositoryWindow*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<RepositoryWindow*>(widget);
                shown && shown->isVisible()) {
                found.push_back(shown);
            }
        }
        return found;
    }
};

// Arranges what the key needs, presses it, sees it done and puts the window back.
using Case = std::function<void(Walk&, const QKeySequence&)>;

// A key that asks the tab's store for something shown over the tab.
Case presents(std::function<bool(RepositoryStore&)> presented,
              std::function<void(RepositoryStore&)> dismiss) {
    // Both functions are captured by value: the case runs long after `presents()` has returned and
    // its parameters are gone.
    return [presented, dismiss](Walk& walk, const QKeySequence& key) {
        // If it were already shown, the wait after the press would succeed without the key doing
        // anything.
        ASSERT_FALSE(presented(walk.store()));
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] { return presented(walk.store()); }));
        dismiss(walk.store());
        EXPECT_TRUE(walk.noSheet());
    };
}

// Starts from a different section, so that the key has something to change: Ctrl+2 for history
// starts at tags, the other digits start at history. The result is read without a wait, so the
// section has to change during the key press itself.
Case showsSection(WorkspaceSection section) {
    return [section](Walk& walk, const QKeySequence& key) {
        walk.store().selectWorkspaceSection(section == WorkspaceSection::history
                                                ? WorkspaceSection::tags
                                                : WorkspaceSection::history);
        walk.press(key);
        EXPECT_EQ(walk.store().workspaceSection(), section);
        walk.store().selectWorkspaceSection(WorkspaceSection::fileStatus);
    };
}

Case opensSync(bindings::SyncOperationKind kind) {
    return [kind](Walk& walk, const QKeySequence& key) {
        ASSERT_TRUE(test::waitFor([&] { return walkSettled(walk.store()); }));
        walk.press(key);
        ASSERT_TRUE(test::waitFor([&] { return walk.store().syncDialogRequest().has_value(); }));
        // Fetch, pull and push share one request in the store; only its kind shows that the key
        // opened the right one.
        EXPECT_EQ(walk.store().syncDialogRequest()->kind, kind);
        EXPECT_TRUE(walk.content().syncPanel()->showsSheet());
        walk.store().dismissSyncDialog();
        EXPECT_TRUE(walk.noSheet());
    };
}

// Replaces the store's folder chooser with one that counts the calls and returns no folder, as
// when the user cancels, so no real dialog opens and blocks the test.
Case asksForAFolder() {
    return [](Walk& walk, const QKeySequence& key) {
        int panels = 0;
        walk.store().openRepositoryPanel = [&](const QString&) {
            ++panels;
            return std::optional<QString>();
        };
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] { return panels == 1; }));
        // The chooser captured `panels` by reference and must not outlive this call. The check
        // above is an EXPECT, so this line is reached when it fails too.
        walk.store().openRepositoryPanel = nullptr;
    };
}

Case opensAWindow() {
    return [](Walk& walk, const QKeySequence& key) {
        const std::vector<RepositoryWindow*> before = walk.windows();
        walk.press(key);
        ASSERT_TRUE(test::waitFor([&] { return walk.windows().size() == before.size() + 1; }));
        // The new window is the one missing from the list taken before the press. `windows()`
        // returns a copy, so closing a window does not disturb the loop.
        for (RepositoryWindow* shown : walk.windows()) {
            if (std::find(before.begin(), before.end(), shown) == before.end()) {
                shown->closeNow();
            }
        }
        EXPECT_TRUE(test::waitFor([&] { return walk.windows().size() == before.size(); }));
    };
}

Case startsAClone() {
    return [](Walk& walk, const QKeySequence& key) {
        // The count tells afterwards whether the clone took a tab of its own. Only then is a tab
        // closed, so the number of tabs is as before; the case for Ctrl+Shift+O relies on exactly
        // two.
        const auto tabs = walk.window->workspace().tabs().size();
        walk.press(key);
        ASSERT_TRUE(test::waitFor([&] {
            return walk.store().repositorySetupRequest().has_value() && walk.showsSheet();
        }));
        EXPECT_EQ(walk.store().repositorySetupRequest()->mode, store::RepositorySetupMode::clone);
        walk.store().dismissRepositorySetup();
        EXPECT_TRUE(walk.noSheet());
        if (walk.window->workspace().tabs().size() > tabs) {
            // The clone's own tab, left empty.
            walk.window->workspace().closeTab(walk.window->workspace().activeSession()->id());
        }
    };
}

Case opensSettings() {
    return [](Walk& walk, const QKeySequence& key) {
        walk.press(key);
        ASSERT_TRUE(test::waitFor([&] {
            return windows::SettingsWindow::shown() != nullptr &&
                   windows::SettingsWindow::shown()->isVisible();
        }));
        // Closed again so that it does not stay in front of the window the next key is meant for.
        windows::SettingsWindow::shown()->close();
    };
}

Case opensHelp() {
    return [](Walk& walk, const QKeySequence& key) {
        walk.press(key);
        ASSERT_TRUE(test::waitFor([&] {
            return HelpWindow::current() != nullptr && HelpWindow::current()->isVisible();
        }));
        HelpWindow::current()->close();
    };
}

// Escape leaves the sheet the quick switch shows.
Case cancelsASheet() {
    return [](Walk& walk, const QKeySequence& key) {
        // Opened through the store and not with its own key, so a failure here concerns Escape
        // alone.
        walk.store().assignIsRepositoryQuickSwitchPresented(true);
        ASSERT_TRUE(walk.keyboardInSheet());
        walk.press(key);
        EXPECT_TRUE(
            test::waitFor([&] { return !walk.store().isRepositoryQuickSwitchPresented(); }));
        EXPECT_TRUE(walk.noSheet());
    };
}

// Ctrl+1 … Ctrl+9.
constexpr WorkspaceSection workspaceSections[] = {
    WorkspaceSection::fileStatus, WorkspaceSection::history, WorkspaceSection::remotes,
    WorkspaceSection::tags,       WorkspaceSection::stashes, WorkspaceSection::worktrees,
    WorkspaceSection::submodules, WorkspaceSection::lfs,     WorkspaceSection::reflog};

Case opensThePalette() {
    return presents([](RepositoryStore& store) { return store.isCommandPalettePresented(); },
                    [](RepositoryStore& store) { store.dismissCommandPalette(); });
}

// With the keyboard outside a text field, which keeps Ctrl+K for itself.
Case outsideATextField(Case inner) {
    // The three classes are tested one by one since none of them derives from another. Moving the
    // focus to the window itself takes it out of the field, and `press()` then finds no text field
    // to send the key to.
    return [inner](Walk& walk, const QKeySequence& key) {
        QWidget* focus = QApplication::focusWidget();
        if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
            qobject_cast<QTextEdit*>(focus)) {
            walk.window->setFocus(Qt::OtherFocusReason);
        }
        inner(walk, key);
    };
}

// The keys of a repository window: two tabs, the first over a file changed in two places.
std::map<QString, Case> repositoryCases() {
    // The map's keys must match the texts of `readmeKeys()` character for character; a README key
    // without an entry fails the walk. Each case begins and ends with the first tab in front, two
    // tabs open and `file.txt` changed but not staged.
    std::map<QString, Case> cases;
    cases[QStringLiteral("Ctrl+O")] = asksForAFolder();
    cases[QStringLiteral("Ctrl+Shift+O")] = [](Walk& walk, const QKeySequence& key) {
        // The last repository opened is the second tab's: it comes forward.
        const QString last = walk.store().recentRepositoryPaths().value(0);
        ASSERT_FALSE(last.isEmpty());
        // Were that tab already in front, the wait below would pass whatever the key did.
        ASSERT_NE(walk.activePath(), last);
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] { return walk.activePath() == last; }));
        // Still two tabs: the open repository was brought forward and not opened a second time.
        EXPECT_EQ(walk.window->workspace().tabs().size(), 2);
        walk.window->workspace().selectTab(walk.window->workspace().tabs().front()->id());
    };
    cases[QStringLiteral("Ctrl+Alt+O")] = presents(
        [](RepositoryStore& store) { return store.isRepositoryQuickSwitchPresented(); },
        [](RepositoryStore& store) { store.assignIsRepositoryQuickSwitchPresented(false); });
    cases[QStringLiteral("Ctrl+N")] = opensAWindow();
    cases[QStringLiteral("Ctrl+Shift+N")] = startsAClone();
    // With two tabs, the next and the previous one are the same, so one case serves both
    // directions.
    const auto switchesTab = [](Walk& walk, const QKeySequence& key) {
        const QString before = walk.activePath();
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] { return walk.activePath() != before; }));
        walk.window->workspace().selectTab(walk.window->workspace().tabs().front()->id());
    };
    cases[QStringLiteral("Ctrl+Tab")] = switchesTab;
    cases[QStringLiteral("Ctrl+Shift+Tab")] = switchesTab;
    cases[QStringLiteral("Ctrl+W")] = [](Walk& walk, const QKeySequence& key) {
        // A third repository is opened just to be closed, which leaves the two tabs the other
        // cases use. It is appended, so the front repository stays the one `git()` works on.
        walk.repos.push_back(std::make_unique<TempRepo>());
        walk.repos.back()->commit_file("third.txt", "third\n", "third");
        const QString third = QString::fromStdString(walk.repos.back()->path().string());
        walk.window->workspace().openRepository(store::RepositoryPath::resolve(third));
        ASSERT_TRUE(test::waitFor([&] {
            return walk.window->workspace().tabs().size() == 3 && walkSettled(walk.store());
        }));
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] { return walk.window->workspace().tabs().size() == 2; }));
        walk.window->workspace().selectTab(walk.window->workspace().tabs().front()->id());
    };
    for (int digit = 1; digit <= 9; ++digit) {
        // The array starts at 0, so Ctrl+1 takes entry 0, `fileStatus`, and Ctrl+9 takes entry 8,
        // `reflog`.
        cases[QStringLiteral("Ctrl+%1").arg(digit)] = showsSection(workspaceSections[digit - 1]);
    }
    cases[QStringLiteral("Ctrl+K")] = outsideATextField(opensThePalette());
    cases[QStringLiteral("Ctrl+Shift+P")] = opensThePalette();
    cases[QStringLiteral("Ctrl+P")] =
        presents([](RepositoryStore& store) { return views::shownFileFinder(store) != nullptr; },
                 [](RepositoryStore& store) { store.closeFileFinder(); });
    const auto refreshes = [](Walk& walk, const QKeySequence& key) {
        ASSERT_TRUE(test::waitFor([&] { return walkSettled(walk.store()); }));
        // A refresh can begin and end between two polls of `isRefreshing()`. The spy records every
        // change signal, so even a very short one is noticed. It is set up before the press for
        // the same reason.
        QSignalSpy changes(&walk.store(), &RepositoryStore::changed);
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] {
            for (const QList<QVariant>& change : changes) {
                // The signal's first argument names the property that changed.
                if (change.at(0).value<store::StoreProperty>() ==
                    store::StoreProperty::isRefreshing) {
                    return true;
                }
            }
            return false;
        })) << "the refresh ran";
        // Waits for the refresh to end, so that the next key does not meet a busy store.
        ASSERT_TRUE(test::waitFor([&] { return walkSettled(walk.store()); }));
    };
    cases[QStringLiteral("Ctrl+R")] = refreshes;
    cases[QStringLiteral("F5")] = refreshes;
    const auto stages = [](Walk& walk, const QKeySequence& key) {
        // Each of the two keys starts from an unstaged file, which is why the case ends with
        // `unstageAll()`.
        walk.selectChangedFile();
        walk.press(key);
        // Asks Git itself and not the store, so the file is known to be in the index. It is the
        // only name expected, followed by Git's newline.
        EXPECT_TRUE(test::waitFor([&] {
            return walk.git({"diff", "--cached", "--name-only"}) == "file.txt\n";
        }));
        walk.unstageAll();
    };
    cases[QStringLiteral("Space")] = stages;
    cases[QStringLiteral("Shift+Space")] = stages;
    cases[QStringLiteral("Ctrl+Backspace")] = [](Walk& walk, const QKeySequence& key) {
        walk.selectChangedFile();
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] { return walk.store().discardConfirmation().has_value(); }));
        // Withdraws the question without answering it, as later cases still need the file's
        // changes.
        walk.store().assignDiscardConfirmation(std::nullopt);
        EXPECT_TRUE(walk.noSheet());
    };
    const auto movesHunk = [](Walk& walk, const QKeySequence& key) {
        walk.selectChangedFile();
        // The key itself gives the direction. Alt+Up needs a hunk above the selected one, so the
        // selection first moves down; Alt+Down needs one below and starts where the selection is.
        const bool up = key[0].key() == Qt::Key_Up;
        if (up) {
            walk.store().selectNextHunk();
        }
        ASSERT_TRUE(test::waitFor([&] {
            return up ? walk.store().canSelectPreviousHunk() : walk.store().canSelectNextHunk();
        }));
        // Any change of the index counts as a move; which hunk was selected at the start does not
        // matter.
        const std::optional<std::int64_t> before = walk.store().selectedHunkIndex();
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] { return walk.store().selectedHunkIndex() != before; }));
    };
    cases[QStringLiteral("Alt+Up")] = movesHunk;
    cases[QStringLiteral("Alt+Down")] = movesHunk;
    cases[QStringLiteral("Ctrl+Return")] = [](Walk& walk, const QKeySequence& key) {
        // The commit gets a file of its own. Committing `file.txt` would use up the two hunks the
        // other cases need.
        walk.repos.front()->write("new.txt", "new\n");
        walk.git({"add", "new.txt"});
        walk.store().requestRefresh(false, monitor::RepositoryRefreshScope::all(), false);
        // Waits for the staged file to show up too, because the store may look settled before it
        // has noticed what Git did.
        ASSERT_TRUE(test::waitFor([&] {
            return walkSettled(walk.store()) && !walk.store().changeItems().staged.empty();
        }));
        walk.store().assignCommitMessage(QStringLiteral("From the keyboard"));
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] {
            return walk.git({"log", "-1", "--format=%s"}) == "From the keyboard\n";
        }));
        ASSERT_TRUE(test::waitFor([&] { return walkSettled(walk.store()); }));
        // The commit's transcript, shown over the tab.
        walk.store().assignIsCommitOutputPresented(false);
    };
    cases[QStringLiteral("Ctrl+Shift+F")] = opensSync(bindings::SyncOperationKind::fetch);
    cases[QStringLiteral("Ctrl+Alt+Shift+L")] = opensSync(bindings::SyncOperationKind::pull);
    cases[QStringLiteral("Ctrl+Alt+Shift+P")] = opensSync(bindings::SyncOperationKind::push);
    cases[QStringLiteral("Ctrl+Shift+S")] =
        presents([](RepositoryStore& store) { return store.stashCreateRequest().has_value(); },
                 [](RepositoryStore& store) { store.assignStashCreateRequest(std::nullopt); });
    cases[QStringLiteral("Ctrl+Shift+T")] =
        presents([](RepositoryStore& store) { return store.tagCreateRequest().has_value(); },
                 [](RepositoryStore& store) { store.assignTagCreateRequest(std::nullopt); });
    cases[QStringLiteral("Ctrl+Shift+L")] = [](Walk& walk, const QKeySequence& key) {
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] { return walk.store().isCommandLogPresented(); }));
        walk.store().assignIsCommandLogPresented(false);
    };
    cases[QStringLiteral("Ctrl+,")] = opensSettings();
    cases[QStringLiteral("Ctrl+?")] = opensHelp();
    cases[QStringLiteral("Escape")] = cancelsASheet();
    // Return does a question's default: a discard's is Cancel, which keeps the file.
    cases[QStringLiteral("Return")] = [](Walk& walk, const QKeySequence& key) {
        walk.selectChangedFile();
        // Raises the question through the store; only the answer comes from the keyboard.
        walk.store().discardSelection();
        ASSERT_TRUE(walk.keyboardInSheet());
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] { return !walk.store().discardConfirmation().has_value(); }));
        EXPECT_TRUE(walk.noSheet());
        // The file is still listed as changed. Had Return confirmed the discard, Git would print
        // nothing here.
        EXPECT_EQ(walk.git({"diff", "--name-only"}), "file.txt\n");
    };
    return cases;
}

// The keys a window without a repository answers; every other key of the table finds no
// enabled shortcut there.
std::map<QString, Case> welcomeCases() {
    // Cases that open a repository close its tab again, so the window is back without one when
    // they end.
    std::map<QString, Case> cases;
    cases[QStringLiteral("Ctrl+O")] = asksForAFolder();
    cases[QStringLiteral("Ctrl+Shift+O")] = [](Walk& walk, const QKeySequence& key) {
        // The list of recent repositories outlives the window that filled it, so this case works
        // only after a walk that opened some.
        const QString last = walk.store().recentRepositoryPaths().value(0);
        ASSERT_FALSE(last.isEmpty()) << "the repository walk left a recent repository";
        walk.press(key);
        ASSERT_TRUE(test::waitFor([&] { return walk.activePath() == last; }));
        ASSERT_TRUE(test::waitFor([&] { return walkSettled(walk.store()); }));
        // Closes the tab the key opened; `walkKeys()` may still have another key to try in the
        // empty window.
        walk.window->workspace().closeTab(walk.window->workspace().activeSession()->id());
        EXPECT_TRUE(walk.window->workspace().tabs().isEmpty());
    };
    cases[QStringLiteral("Ctrl+Alt+O")] = presents(
        [](RepositoryStore& store) { return store.isRepositoryQuickSwitchPresented(); },
        [](RepositoryStore& store) { store.assignIsRepositoryQuickSwitchPresented(false); });
    cases[QStringLiteral("Ctrl+N")] = opensAWindow();
    cases[QStringLiteral("Ctrl+Shift+N")] = startsAClone();
    cases[QStringLiteral("Ctrl+W")] = [](Walk& walk, const QKeySequence& key) {
        // There is no tab to close at the start, so one is opened first.
        walk.window->workspace().openRepository(store::RepositoryPath::resolve(
            QString::fromStdString(walk.repos.front()->path().string())));
        ASSERT_TRUE(test::waitFor([&] {
            return walk.window->workspace().tabs().size() == 1 && walkSettled(walk.store());
        }));
        // Watches the tab's session, to show that closing deletes it and does not merely take it
        // out of the list.
        const QPointer<windows::RepositoryTabSession> closing =
            walk.window->workspace().activeSession();
        walk.press(key);
        EXPECT_TRUE(test::waitFor([&] { return walk.window->workspace().tabs().isEmpty(); }));
        // The program's event loop deletes the closed tab before the window's next update; the
        // test's waits serve events without deleting it, so it is deleted here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closing.isNull());
        EXPECT_TRUE(walk.window->isVisible()) << "only the tab closed";
        walk.reopensFromThePlusMenu(QString::fromStdString(walk.repos.front()->path().string()));
    };
    cases[QStringLiteral("Ctrl+K")] = outsideATextField(opensThePalette());
    cases[QStringLiteral("Ctrl+Shift+P")] = opensThePalette();
    // The sections are chosen for the repository to come.
    for (int digit = 1; digit <= 9; ++digit) {
        cases[QStringLiteral("Ctrl+%1").arg(digit)] = showsSection(workspaceSections[digit - 1]);
    }
    cases[QStringLiteral("Ctrl+,")] = opensSettings();
    cases[QStringLiteral("Ctrl+?")] = opensHelp();
    cases[QStringLiteral("Escape")] = cancelsASheet();
    return cases;
}

// `last` names the keys walked after all others: those that open a repository in a window
// that has none.
void walkKeys(Walk& walk, const std::map<QString, Case>& cases, bool everyKey, const char* name,
              const std::set<QString>& last = {}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(walk.activate());
    // Checked before and after the walk, because sheets, menus and tabs opened on the way may have
    // added shortcuts.
    expectOneOwnerPerKey(*walk.window, name);
    std::vector<QString> keys = readmeKeys();
    // Keeps a README that was misread from passing as a short or empty walk. A range counts in
    // full: "Ctrl+1 … Ctrl+9" adds nine keys.
    ASSERT_GE(keys.size(), 30u) << "the README's table was read";
    // Moves the keys in `last` to the end and otherwise keeps the README's order: A, Ctrl+W, B
    // with Ctrl+W in `last` becomes A, B, Ctrl+W.
    std::stable_partition(keys.begin(), keys.end(),
                          [&](const QString& key) { return !last.contains(key); });
    for (const QString& text : keys) {
        SCOPED_TRACE(text.toStdString());
        const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
        // `press()` sends one chord, so a longer sequence would be typed only in part.
        ASSERT_EQ(sequence.count(), 1) << "a key the test can press";
        const auto found = cases.find(text);
        if (found != cases.end()) {
            found->second(walk, sequence);
        } else {
            // In the repository window each key needs a case. In the window without a repository a
            // key may lack one, and must then find nothing enabled that holds it.
            EXPECT_FALSE(everyKey) << "no case for a key of the README";
            // Nothing answers it here.
            for (const auto& [owned, owner] : shortcutOwners(*walk.window)) {
                if (owned == sequence) {
                    // Only actions are tested for being disabled below, so a button or a
                    // `QShortcut` that holds the key is a failure in itself.
                    EXPECT_TRUE(owner.startsWith(QStringLiteral("action "))) << owner.toStdString();
                }
            }
            for (QAction* action : walk.window->findChildren<QAction*>()) {
                EXPECT_FALSE(action->isEnabled() && action->shortcuts().contains(sequence))
                    << action->text().toStdString();
            }
        }
        // An ASSERT that fails in a case ends that case only. Without this check the walk would go
        // on in a window that was not put back, and later failures would hide the first.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        EXPECT_TRUE(walk.noSheet()) << walk.sheetName();
    }
    expectOneOwnerPerKey(*walk.window, name);
}

// The repository window is walked first: it leaves behind the recent repository that Ctrl+Shift+O
// opens in the window without one.
TEST(Shortcuts, EveryKeyOfTheReadmeDoesItsActionInBothWindowsAndEachHasOneOwner) {
    Walk repository;
    for (const char* name : {"first", "second"}) {
        repository.repos.push_back(std::make_unique<TempRepo>());
        TempRepo& repo = *repository.repos.back();
        std::string lines;
        for (int line = 1; line <= 40; ++line) {
            lines += "line " + std::to_string(line) + "\n";
        }
        repo.commit_file("file.txt", lines, name);
        // Only the first repository is left with uncommitted changes; the second is committed and
        // untouched.
        if (repository.repos.size() == 1) {
            // Two changes far apart: two hunks.
            lines.replace(lines.find("line 2\n"), 7, "line two\n");
            lines.replace(lines.find("line 38\n"), 8, "line thirty-eight\n");
            repo.write("file.txt", lines);
        }
    }
    repository.window =
        new RepositoryWindow({}, QString::fromStdString(repository.repos[0]->path().string()));
    repository.window->show();
    ASSERT_TRUE(test::waitFor([&] { return walkSettled(repository.store()); }));
    // Opening the second repository last makes it the most recent one, which the case for
    // Ctrl+Shift+O expects.
    repository.window->workspace().openRepository(store::RepositoryPath::resolve(
        QString::fromStdString(repository.repos[1]->path().string())));
    ASSERT_TRUE(test::waitFor([&] {
        return repository.window->workspace().tabs().size() == 2 && walkSettled(repository.store());
    }));
    // The cases start from the first tab, the one with the changed file.
    repository.window->workspace().selectTab(repository.window->workspace().tabs().front()->id());
    ASSERT_TRUE(test::waitFor([&] { return walkSettled(repository.store()); }));
    walkKeys(repository, repositoryCases(), true, "repository window");
    repository.window->closeNow();
    // Waits until the window is deleted and not only closed, so that the two walks do not overlap.
    ASSERT_TRUE(test::waitFor([&] { return repository.window.isNull(); }));

    Walk welcome;
    // Takes over the second repository, which becomes the front one here and leaves an empty
    // pointer behind. `repository` stays in scope and keeps the others until the test ends, while
    // the recent list may still name them.
    welcome.repos.push_back(std::move(repository.repos[1]));
    welcome.window = new RepositoryWindow({}, std::nullopt);
    welcome.window->show();
    // `walkSettled()` cannot serve here, as it asks for a snapshot and no repository is open. The
    // window is ready once Git has been found and the welcome pane is up.
    ASSERT_TRUE(test::waitFor([&] {
        return welcome.store().detectedGitRuntimeState().state() ==
                   client::GitRuntimeState::Case::ready &&
               welcome.content().currentPane() != nullptr &&
               welcome.content().currentPane()->kind() == WorkspacePaneKind::welcome;
    }));
    walkKeys(welcome, welcomeCases(), false, "window without a repository",
             {QStringLiteral("Ctrl+Shift+O"), QStringLiteral("Ctrl+W")});
    welcome.window->closeNow();
}

// The platform's keys with which a text field moves, selects and edits its text.
bool isTextEditingKey(QKeySequence::StandardKey key) {
    using Key = QKeySequence;
    // Lists the editing keys by name; the ones that move the cursor or extend the selection are
    // recognised by their prefix below, as with `MoveToNextWord` or `SelectPreviousChar`.
    static const std::set<Key::StandardKey> editing = {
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
    };
    const QString name =
        QString::fromLatin1(QMetaEnum::fromType<Key::StandardKey>().valueToKey(key));
    return editing.contains(key) || name.startsWith(QStringLiteral("MoveTo")) ||
           name.startsWith(QStringLiteral("Select"));
}

// The window's shortcuts that are also one of the platform's text editing keys.
std::vector<QKeySequence> editingKeysOfShortcuts(QWidget& window) {
    const auto owners = shortcutOwners(window);
    std::vector<QKeySequence> keys;
    const QMetaEnum standard = QMetaEnum::fromType<QKeySequence::StandardKey>();
    // Goes through all of Qt's standard keys and asks for their bindings on this platform, so the
    // result differs between systems. On Windows and X11, for instance, Ctrl+Backspace deletes to
    // the start of a word, and this window also uses it to discard.
    for (int index = 0; index < standard.keyCount(); ++index) {
        const auto key = static_cast<QKeySequence::StandardKey>(standard.value(index));
        if (!isTextEditingKey(key)) {
            continue;
        }
        for (const QKeySequence& binding : QKeySequence::keyBindings(key)) {
            // Two standard keys can share a binding; it is listed once.
            if (owners.contains(binding) &&
                std::find(keys.begin(), keys.end(), binding) == keys.end()) {
                keys.push_back(binding);
            }
        }
    }
    return keys;
}

// The field must be one of the three kinds tested for: the last cast is used without a check for
// null.
QString fieldText(const QWidget& field) {
    if (const auto* line = qobject_cast<const QLineEdit*>(&field)) {
        return line->text();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&field)) {
        return plain->toPlainText();
    }
    return qobject_cast<const QTextEdit*>(&field)->toPlainText();
}

// A text field alone, whose keys reach it straight: no shortcut of any window sees them.
template <class Field>
struct AloneField : Field {
    // Expects a newly made, empty field. Deriving from the field's class gives access to its
    // protected `keyPressEvent`, which is called directly, without the event dispatch where
    // shortcuts are matched.
    QString edited(const QString& typed, const QKeySequence& key) {
        for (const QChar character : typed) {
            // For the characters typed here Qt's key code equals the upper-case character: "f" is
            // sent as `Key_F`, "." as `Key_Period`. The event's text carries the character as
            // typed.
            QKeyEvent press(QEvent::KeyPress, character.toUpper().unicode(), Qt::NoModifier,
                            QString(character));
            Field::keyPressEvent(&press);
        }
        QKeyEvent press(QEvent::KeyPress, key[0].key(), key[0].keyboardModifiers());
        Field::keyPressEvent(&press);
        return fieldText(*this);
    }
};

// The text a field of the same kind holds after `typed` and the key: what the key does in a
// text field anywhere else.
QString editedAlone(const QWidget& field, const QString& typed, const QKeySequence& key) {
    // The field is made anew for each call, so no text or undo history carries over. Computing the
    // expected text this way avoids writing down results that depend on the platform and the kind
    // of field.
    if (qobject_cast<const QLineEdit*>(&field)) {
        return AloneField<QLineEdit>().edited(typed, key);
    }
    if (qobject_cast<const QPlainTextEdit*>(&field)) {
        return AloneField<QPlainTextEdit>().edited(typed, key);
    }
    return AloneField<QTextEdit>().edited(typed, key);
}

// Tries each editable field of the page with each key that is both a window shortcut and an
// editing key. The field must end up with the text a lone field would have, and no command may
// run.
TEST(Shortcuts, AWindowShortcutLeavesATextFieldTheKeysItEditsWith) {
    Walk walk;
    walk.repos.push_back(std::make_unique<TempRepo>());
    TempRepo& repo = *walk.repos.back();
    // Two changes far apart, as the walk's file has them.
    std::string lines;
    for (int line = 1; line <= 40; ++line) {
        lines += "line " + std::to_string(line) + "\n";
    }
    repo.commit_file("file.txt", lines, "first");
    lines.replace(lines.find("line 2\n"), 7, "line two\n");
    lines.replace(lines.find("line 38\n"), 8, "line thirty-eight\n");
    repo.write("file.txt", lines);
    walk.window = new RepositoryWindow({}, QString::fromStdString(repo.path().string()));
    walk.window->show();
    // The changed file selected in the list: every command on the selection, discarding too,
    // has something to act on.
    walk.selectChangedFile();
    ASSERT_TRUE(walk.activate());
    const std::vector<QKeySequence> keys = editingKeysOfShortcuts(*walk.window);
    // With no such key the loops below would check nothing and the test would pass all the same.
    ASSERT_FALSE(keys.empty()) << "a shortcut of the window is also an editing key";

    // Shared with the connections made below, which last as long as the actions and the window and
    // can therefore outlive this function.
    const auto commands = std::make_shared<int>(0);
    for (QAction* action : walk.window->findChildren<QAction*>()) {
        QObject::connect(action, &QAction::triggered, walk.window, [commands] { ++*commands; });
    }
    std::vector<QWidget*> fields;
    for (QWidget* widget : walk.content().findChildren<QWidget*>()) {
        // At most one of the three casts succeeds, so `editable` speaks for the kind the widget
        // really is.
        const auto* line = qobject_cast<QLineEdit*>(widget);
        const auto* plain = qobject_cast<QPlainTextEdit*>(widget);
        const auto* rich = qobject_cast<QTextEdit*>(widget);
        const bool editable = (line != nullptr && !line->isReadOnly()) ||
                              (plain != nullptr && !plain->isReadOnly()) ||
                              (rich != nullptr && !rich->isReadOnly());
        // A spin box's field takes digits only.
        const bool inSpinBox = qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) != nullptr;
        // The field must be able to take the keyboard, since the test gives it the focus and types
        // into it.
        if (editable && !inSpinBox && widget->isVisible() && widget->isEnabled() &&
            widget->focusPolicy() != Qt::NoFocus) {
            fields.push_back(widget);
        }
    }
    ASSERT_GE(fields.size(), 3u) << "the page's filters, the diff's search, the commit message";
    // The file's name, which the list's filter keeps shown; its last word is a word's to delete.
    const QString typed = QStringLiteral("file.txt");
    for (QWidget* field : fields) {
        SCOPED_TRACE(field->metaObject()->className() + (" " + field->objectName().toStdString()));
        for (const QKeySequence& key : keys) {
            SCOPED_TRACE(key.toString().toStdString());
            field->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == field; }));
            QTest::keyClicks(field, typed);
            // With the shortcut disabled, the field would get the key in any case and the
            // comparison would prove nothing. Typing can change what is selected, so this is
            // checked after it.
            ASSERT_TRUE(test::waitFor([&] { return walk.enabledOwner(key); }))
                << "the shortcut answers the key here";
            *commands = 0;
            walk.press(key);
            // Both sides start from an empty field and the same typed text, so a difference can
            // only come from the window around the field.
            EXPECT_EQ(fieldText(*field), editedAlone(*field, typed, key));
            EXPECT_EQ(*commands, 0) << "no command of the window ran";
            EXPECT_FALSE(walk.store().discardConfirmation().has_value());
            // Clears the question even when the check above has failed, so that one failure does
            // not leave a sheet open over the next field.
            walk.store().assignDiscardConfirmation(std::nullopt);
            ASSERT_TRUE(walk.noSheet());
            // The field emptied: the list shows its files again.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            // Each round has to start empty, since `editedAlone()` also begins with an empty
            // field.
            QTest::keyClick(field, Qt::Key_Delete);
            ASSERT_TRUE(fieldText(*field).isEmpty());
        }
    }
    walk.window->closeNow();
}

}  // namespace
}  // namespace corvane::shell
