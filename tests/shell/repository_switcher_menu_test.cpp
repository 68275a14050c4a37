/*
 * Two GoogleTest cases drive a real repository window and read its switcher menu through the
 * QAction objects in it, looking items up by object name, text or data. The first case is one long
 * sequence in which every stage builds on the library state left by the one before: fill, remove,
 * pin, block on git, quick switch, clone, open. Changes are made through the store or by
 * triggering menu items, and the menu is then polled until it shows the result. The second case
 * covers a window with no repository and an empty library, and then the toolbar form of the
 * button.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "platform/icons.h"
#include "shell/main_window_content.h"
#include "shell/recent_repository_removal_menu.h"
#include "shell/repository_switcher_menu.h"
#include "store/repository_library.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_setup_view.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/repository_window_id.h"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;
using store::RepositoryStore;
using test::TempDir;
using test::TempRepo;
using text::LocalizedText;

QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Resolves symbolic links, so a path built here compares equal to the one the library and menu
// hold for the same folder. canonical() throws if the path doesn't exist, so the folder has to be
// created first.
QString realPath(const fs::path& path) {
    return qpath(fs::canonical(path));
}

// True once a snapshot has been loaded and no open, mutation or refresh is running. Checking the
// snapshot alone would let a test go on while a later refresh could still change what it reads.
bool switcherStoreSettled(const RepositoryStore& store) {
    return store.snapshot() != nullptr && !store.isOpening() && !store.isMutating() &&
           !store.isRefreshInFlight();
}

// The menu as a user reads it: "-" for a divider, else the item's text.
std::vector<QString> shownItems(const QMenu& menu) {
    std::vector<QString> items;
    for (QAction* action : menu.actions()) {
        items.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return items;
}

// Gives the first item with that object name, or null if there is none. The menu's direct items
// are searched, not those inside a submenu.
QAction* named(const QMenu& menu, const QString& name) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() == name) {
            return action;
        }
    }
    return nullptr;
}

// Entry items carry their repository path in the object name, so they are found the same way
// whether they sit in the pinned or the recent section. The path must be spelled as realPath()
// gives it.
QAction* entryFor(const QMenu& menu, const QString& path) {
    return named(menu, QStringLiteral("repositorySwitcher.entry.") + path);
}

// The paths of the entry items under the heading `title`, in menu order.
std::vector<QString> section(const QMenu& menu, const QString& title) {
    std::vector<QString> paths;
    bool inside = false;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            // A divider ends the section only after at least one entry was collected. Dividers
            // above the heading, or directly below it, are skipped. A heading that isn't in the
            // menu gives an empty list, which is how the test shows that a section is absent.
            if (inside && !paths.empty()) {
                break;
            }
            continue;
        }
        if (action->text() == LocalizedText::forAction(title)) {
            inside = true;
        } else if (inside && action->objectName().startsWith(u"repositorySwitcher.entry.")) {
            paths.push_back(action->data().toString());
        }
    }
    return paths;
}

// Writes the time straight into the library entry, so the order of the recent list is fixed
// without opening any repository. The count of fifteen checked further down relies on this also
// adding an entry for a path the library doesn't have yet.
void setOpenedAt(RepositoryStore& store, const QString& path, const QDateTime& when) {
    store.updateRepositoryLibraryEntry(path, [&](QJsonObject& entry) {
        entry.insert(QStringLiteral("lastOpenedAt"), when.toString(Qt::ISODateWithMs));
    });
}

TEST(RepositorySwitcherMenu, ListsTheNewestTenTellsSameNamesApartAndMarksTheCurrentOne) {
    TempRepo current;
    current.commit_file("a.txt", "a\n", "first");
    TempDir folders("corvane-switcher");
    // Two repositories whose folders are both named "app", and twelve plain folders.
    const fs::path firstApp = folders.path() / "one" / "app";
    const fs::path secondApp = folders.path() / "two" / "app";
    for (const fs::path& app : {firstApp, secondApp}) {
        fs::create_directories(app);
        // Naming the initial branch keeps the setup independent of the user's git configuration,
        // and the empty commit below gives the repository a HEAD without needing files. Both
        // folders must be real repositories, as one of them is opened at the end.
        test::git(app, {"init", "--quiet", "--initial-branch", "main"});
        test::git(app, {"commit", "--quiet", "--allow-empty", "-m", "start"});
    }
    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow({}, qpath(current.path()));
    window->resize(1220, 760);
    window->show();
    // The open repository has to be loaded before the library is edited, because its own entry is
    // one of the fifteen counted below.
    ASSERT_TRUE(test::waitFor([&] { return switcherStoreSettled(window->store()); }));
    RepositoryStore& store = window->store();
    RepositorySwitcherMenu* switcher = window->repositorySwitcher();
    ASSERT_NE(switcher, nullptr);
    EXPECT_TRUE(window->switcherSlot()->isAncestorOf(switcher));
    EXPECT_EQ(switcher->objectName(), QStringLiteral("toolbar.repositorySwitcher"));
    EXPECT_EQ(switcher->accessibleName(), LocalizedText::actionOpenRepository());
    EXPECT_EQ(switcher->toolTip(), LocalizedText::actionOpenRepository());
    EXPECT_TRUE(switcher->text().isEmpty()) << "the tab bar's switcher is a plus sign";

    // Fifteen unpinned entries: the open repository (opened now), the two "app" folders (a year
    // ago) and twelve folders opened before that, an hour apart.
    const QDateTime base = QDateTime::currentDateTimeUtc().addYears(-2);
    std::vector<QString> plain;
    for (int index = 0; index < 12; ++index) {
        // Index 0 gives f10, the oldest, and index 11 gives f21, opened eleven hours later and so
        // the newest of the twelve.
        const fs::path folder = folders.path() / ("f" + std::to_string(10 + index));
        fs::create_directories(folder);
        plain.push_back(realPath(folder));
        setOpenedAt(store, plain.back(), base.addSecs(3600 * index));
    }
    setOpenedAt(store, realPath(firstApp), base.addYears(1));
    // The extra minute puts the second "app" ahead of the first; with equal times their order
    // would not be determined by the dates.
    setOpenedAt(store, realPath(secondApp), base.addYears(1).addSecs(60));
    ASSERT_EQ(store.repositoryLibrary().entries.size(), 15);
    QMenu& menu = *switcher->itemsMenu();
    const QString currentPath = realPath(current.path());
    // Newest first: the open repository, the two "app" folders, then f21 down to f15. That makes 1
    // + 2 + 7 = 10, so f14 to f10 fall outside the limit.
    const std::vector<QString> newestTen = {
        currentPath, realPath(secondApp), realPath(firstApp), plain.at(11), plain.at(10),
        plain.at(9), plain.at(8),         plain.at(7),        plain.at(6),  plain.at(5)};
    ASSERT_TRUE(test::waitFor(
        [&] { return section(menu, LocalizedText::repositoryRecentTitle()) == newestTen; }));
    EXPECT_TRUE(section(menu, LocalizedText::libraryPinned()).empty()) << "no pinned section";
    const std::vector<QString> items = shownItems(menu);
    // Taking five items is within range because the wait above has already seen ten entries in
    // this menu.
    const std::vector<QString> top(items.begin(), items.begin() + 5);
    EXPECT_EQ(top, (std::vector<QString>{
                       LocalizedText::forAction(LocalizedText::actionOpenRepositoryEllipsis()),
                       LocalizedText::forAction(LocalizedText::repositoryCloneEllipsis()),
                       LocalizedText::forAction(LocalizedText::repositoryInitializeEllipsis()),
                       QStringLiteral("-"),
                       LocalizedText::forAction(LocalizedText::libraryQuickSwitch())}));

    // Same-named folders carry their whole path; unique names stand alone.
    const QString dash = QString::fromUtf8(" \u2014 ");
    EXPECT_EQ(entryFor(menu, realPath(firstApp))->text(), "app" + dash + realPath(firstApp));
    EXPECT_EQ(entryFor(menu, realPath(secondApp))->text(), "app" + dash + realPath(secondApp));
    EXPECT_EQ(entryFor(menu, plain.at(11))->text(), QStringLiteral("f21"));
    // The open repository: check mark, disabled.
    QAction* self = entryFor(menu, currentPath);
    ASSERT_NE(self, nullptr);
    EXPECT_FALSE(self->isEnabled());
    // Icons are compared by cache key, which matches only when both share the same underlying
    // data. The check therefore relies on symbolIcon() handing out a shared icon for a repeated
    // name.
    EXPECT_EQ(self->icon().cacheKey(),
              platform::symbolIcon(QStringLiteral("checkmark.circle.fill")).cacheKey());
    EXPECT_TRUE(entryFor(menu, plain.at(11))->isEnabled());
    EXPECT_EQ(entryFor(menu, plain.at(11))->icon().cacheKey(),
              platform::symbolIcon(QStringLiteral("folder")).cacheKey());

    // The removal submenu lists the same ten, last in the menu.
    ASSERT_NE(switcher->removalMenu(), nullptr);
    EXPECT_EQ(menu.actions().back(), switcher->removalMenu()->menuAction());
    std::vector<QString> removable;
    for (QAction* action : switcher->removalMenu()->actions()) {
        removable.push_back(action->data().toString());
    }
    EXPECT_EQ(removable, newestTen);
    // popup() returns at once, unlike exec(), so the test can go on to photograph the open menu.
    menu.popup(window->mapToGlobal(switcher->geometry().bottomLeft()));
    ASSERT_TRUE(test::waitFor([&] { return menu.isVisible(); }));
    const auto picture = test::saveScreenshot(menu, "repository_switcher_menu");
    EXPECT_TRUE(test::showsContent(QImage(qpath(picture))));
    menu.close();

    // Removing one from there: gone from the library, and the eleventh newest moves up.
    switcher->removalMenu()->actions().at(3)->trigger();
    std::vector<QString> after = newestTen;
    // Position 3 is f21, the item just triggered. Nine paths remain, and f14 fills the tenth
    // place.
    after.erase(after.begin() + 3);
    after.push_back(plain.at(4));
    ASSERT_TRUE(test::waitFor(
        [&] { return section(menu, LocalizedText::repositoryRecentTitle()) == after; }));
    // Checked twice: in the store's memory, and in a library loaded again through its persistence,
    // so a removal that was never saved would fail.
    EXPECT_FALSE(store.repositoryLibrary().entryIndex(plain.at(11)).has_value());
    EXPECT_FALSE(store.libraryPersistence().load().entryIndex(plain.at(11)).has_value());

    // Pinned, the open repository moves to its own section and stays marked and disabled.
    store.setRepositoryPinned(currentPath, true);
    ASSERT_TRUE(test::waitFor([&] {
        return section(menu, LocalizedText::libraryPinned()) == std::vector<QString>{currentPath};
    }));
    // The item is looked up again rather than reused, so the test doesn't depend on the menu
    // keeping its old actions after a change.
    self = entryFor(menu, currentPath);
    EXPECT_FALSE(self->isEnabled());
    EXPECT_EQ(self->icon().cacheKey(),
              platform::symbolIcon(QStringLiteral("checkmark.circle.fill")).cacheKey());
    // Fourteen entries are left and one is pinned, so thirteen compete for the recent list. It
    // still shows ten, which means pinned entries don't use up its places.
    EXPECT_EQ(section(menu, LocalizedText::repositoryRecentTitle()).size(), 10U);

    // While git is being checked, only the quick switch answers.
    const client::GitRuntimeState ready = store.detectedGitRuntimeState();
    // The detected state is kept above and put back afterwards, since the clone and open steps
    // below need enabled items: triggering a disabled QAction does nothing.
    store.assignDetectedGitRuntimeState(client::GitRuntimeState::checking());
    ASSERT_TRUE(test::waitFor(
        [&] { return !named(menu, QStringLiteral("repositorySwitcher.open"))->isEnabled(); }));
    for (const char* name : {"repositorySwitcher.clone", "repositorySwitcher.initialize"}) {
        EXPECT_FALSE(named(menu, QString::fromLatin1(name))->isEnabled()) << name;
    }
    EXPECT_FALSE(entryFor(menu, realPath(firstApp))->isEnabled());
    EXPECT_TRUE(named(menu, QStringLiteral("repositorySwitcher.quickSwitch"))->isEnabled());
    store.assignDetectedGitRuntimeState(ready);
    ASSERT_TRUE(test::waitFor([&] { return entryFor(menu, realPath(firstApp))->isEnabled(); }));

    // The quick switch item reloads the library and shows the sheet.
    named(menu, QStringLiteral("repositorySwitcher.quickSwitch"))->trigger();
    EXPECT_TRUE(store.isRepositoryQuickSwitchPresented());
    // Clears the quick switch again before the clone step asks for a sheet of its own.
    store.assignIsRepositoryQuickSwitchPresented(false);

    // Clone shows its sheet in a tab of its own; the open repository stays in its tab.
    const auto tabs = window->workspace().tabs().size();
    named(menu, QStringLiteral("repositorySwitcher.clone"))->trigger();
    // The tab must exist as soon as the action returns, while the sheet inside it may take a
    // little longer and is waited for.
    ASSERT_EQ(window->workspace().tabs().size(), tabs + 1);
    ASSERT_TRUE(test::waitFor([&] {
        return qobject_cast<views::RepositorySetupView*>(window->content().sheets()->sheet()) !=
               nullptr;
    }));
    RepositoryStore& fresh = window->store();
    // The window now hands out the store of the new front tab, while the earlier reference still
    // means the first tab's store. The steps below depend on keeping the two apart.
    ASSERT_NE(&fresh, &store);
    fresh.dismissRepositorySetup();

    // An entry opens its repository; here, in the empty tab the clone left. The switcher
    // follows the tab in front: nothing is marked there until the repository opens.
    ASSERT_TRUE(test::waitFor([&] {
        QAction* left = entryFor(*switcher->itemsMenu(), currentPath);
        return left != nullptr && left->isEnabled();
    }));
    QAction* app = entryFor(*switcher->itemsMenu(), realPath(firstApp));
    ASSERT_NE(app, nullptr);
    app->trigger();
    ASSERT_TRUE(test::waitFor(
        [&] { return fresh.repositoryInfo().has_value() && switcherStoreSettled(fresh); }));
    EXPECT_EQ(
        QString::fromStdString(fresh.repositoryInfo()->rootPath),
        QString::fromStdString(test::git(firstApp, {"rev-parse", "--show-toplevel"})).trimmed());
    // The same store is still in front, so the repository was opened in the empty tab and not in
    // another one.
    EXPECT_EQ(&window->store(), &fresh);
    ASSERT_TRUE(test::waitFor([&] {
        QAction* now = entryFor(*switcher->itemsMenu(), realPath(firstApp));
        return now != nullptr && !now->isEnabled();
    }));
    // The first repository is still open in its own tab, yet its entry can be chosen: the mark
    // follows the front tab, not every open repository.
    EXPECT_TRUE(entryFor(*switcher->itemsMenu(), currentPath)->isEnabled());
    window->closeNow();
}

TEST(RepositorySwitcherMenu, AnEmptyLibraryEndsAfterTheQuickSwitch) {
    QPointer<windows::RepositoryWindow> window =
        new windows::RepositoryWindow({}, windows::RepositoryWindowID::welcome(), false);
    window->show();
    RepositoryStore& store = window->store();
    // Waiting for git to be ready matters because the open item stays disabled while git is being
    // checked.
    ASSERT_TRUE(test::waitFor([&] {
        return store.detectedGitRuntimeState().state() == client::GitRuntimeState::Case::ready;
    }));
    ASSERT_TRUE(store.repositoryLibrary().entries.isEmpty());
    QMenu& menu = *window->repositorySwitcher()->itemsMenu();
    ASSERT_TRUE(test::waitFor(
        [&] { return named(menu, QStringLiteral("repositorySwitcher.open"))->isEnabled(); }));
    // The whole menu is compared, not just its top, so a stray heading or a trailing divider would
    // fail here.
    EXPECT_EQ(
        shownItems(menu),
        (std::vector<QString>{
            LocalizedText::forAction(LocalizedText::actionOpenRepositoryEllipsis()),
            LocalizedText::forAction(LocalizedText::repositoryCloneEllipsis()),
            LocalizedText::forAction(LocalizedText::repositoryInitializeEllipsis()),
            QStringLiteral("-"), LocalizedText::forAction(LocalizedText::libraryQuickSwitch())}));
    EXPECT_EQ(window->repositorySwitcher()->removalMenu(), nullptr);

    // Placed in a toolbar instead, the button names the repository; with none open it says so.
    RepositorySwitcherMenu toolbarVariant([&] { return &store; }, false);
    EXPECT_EQ(toolbarVariant.text(), LocalizedText::actionOpenRepository());
    EXPECT_EQ(toolbarVariant.toolTip(), LocalizedText::actionSwitchRepository());
    EXPECT_EQ(toolbarVariant.accessibleName(), LocalizedText::actionSwitchRepository() +
                                                   QStringLiteral(": ") +
                                                   LocalizedText::actionOpenRepository());
    window->closeNow();
}

}  // namespace
}  // namespace corvane::shell
