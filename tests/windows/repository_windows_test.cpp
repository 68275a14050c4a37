#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "app_support/held_git.h"
#include "settings/set_aside_files.h"
#include "shell/main_window_content.h"
#include "shell/repository_switcher_menu.h"
#include "shell/status_area.h"
#include "shell/workspace_panes.h"
#include "store/repository_path.h"
#include "store/repository_store.h"
#include "support/http_git_server.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/diff/diff_pane.h"
#include "views/diff/side_by_side_view.h"
#include "views/kit/tab_sheet_host.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "windows/repository_tab_title.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"
#include "windows/repository_window_persistence.h"
#include "windows/repository_window_registry.h"
#include "windows/split_view_autosave.h"
#include "windows/window_launch.h"
#include "windows/window_notifications.h"

namespace corvane::windows {
namespace {

using store::RepositoryStore;
using test::TempRepo;
using text::LocalizedText;

using test::qpath;

// A folder as it enters the program.
store::RepositoryPath entered(const std::filesystem::path& folder) {
    return store::RepositoryPath::resolve(qpath(folder));
}

QString canonical(const TempRepo& repo) {
    return entered(repo.path()).text();
}

bool settled(const RepositoryStore& store) {
    return store.repositoryInfo().has_value() && store.snapshot() != nullptr &&
           !store.isOpening() && !store.isMutating() && !store.isRefreshInFlight();
}

// Repositories with one commit each, named so that their tabs read apart.
std::vector<std::unique_ptr<TempRepo>> repositories(int count) {
    std::vector<std::unique_ptr<TempRepo>> repos;
    for (int index = 0; index < count; ++index) {
        repos.push_back(std::make_unique<TempRepo>());
        repos.back()->commit_file("file.txt", std::to_string(index) + "\n", "base");
    }
    return repos;
}

// The paths of a window's tabs, in order.
std::vector<QString> tabPaths(const RepositoryWindow& window) {
    std::vector<QString> paths;
    for (const RepositoryTabSession* tab : window.workspace().tabs()) {
        paths.push_back(tab->repositoryPath() ? tab->repositoryPath()->text() : QString());
    }
    return paths;
}

QString activePath(const RepositoryWindow& window) {
    const RepositoryTabSession* active = window.workspace().activeSession();
    return active && active->repositoryPath() ? active->repositoryPath()->text() : QString();
}

// The tab bar shows the workspace's tabs in its order, with the active one current, once the
// turn of the event loop that changed them has ended.
void expectBarMatches(const RepositoryWindow& window) {
    const QList<RepositoryTabSession*>& tabs = window.workspace().tabs();
    ASSERT_TRUE(test::waitFor([&] {
        if (window.tabBar()->count() != tabs.size()) {
            return false;
        }
        for (int index = 0; index < tabs.size(); ++index) {
            if (window.tabBar()->tabData(index).toUuid() != tabs[index]->id()) {
                return false;
            }
            if (window.workspace().activeID() == tabs[index]->id() &&
                window.tabBar()->currentIndex() != index) {
                return false;
            }
        }
        return true;
    }));
    for (int index = 0; index < tabs.size(); ++index) {
        EXPECT_EQ(window.tabBar()->tabData(index).toUuid(), tabs[index]->id());
        EXPECT_EQ(QTextDocumentFragment::fromHtml(window.tabBar()->tabToolTip(index)).toPlainText(),
                  tabs[index]->repositoryPath()->text());
        if (window.workspace().activeID() == tabs[index]->id()) {
            EXPECT_EQ(window.tabBar()->currentIndex(), index);
        }
    }
}

RepositoryWindow* openWindow(const std::vector<const TempRepo*>& repos,
                             client::GitClient::Options options = {}) {
    auto* window = new RepositoryWindow(options, qpath(repos.front()->path()));
    for (std::size_t index = 1; index < repos.size(); ++index) {
        window->workspace().openRepository(entered(repos[index]->path()));
    }
    window->show();
    return window;
}

bool activate(QWidget& window) {
    window.activateWindow();
    return test::waitFor([&] { return window.isActiveWindow(); });
}

QToolButton* closeButton(const RepositoryWindow& window, int index) {
    return qobject_cast<QToolButton*>(window.tabBar()->tabButton(index, QTabBar::RightSide));
}

TEST(RepositoryWindows, TwoWindowsWithSeveralTabsAndAnOpenRepositoryIsBroughtForward) {
    const auto repos = repositories(5);
    QPointer<RepositoryWindow> first = openWindow({repos[0].get(), repos[1].get()});
    QPointer<RepositoryWindow> second =
        openWindow({repos[2].get(), repos[3].get(), repos[4].get()});
    EXPECT_EQ(tabPaths(*first), (std::vector{canonical(*repos[0]), canonical(*repos[1])}));
    EXPECT_EQ(tabPaths(*second),
              (std::vector{canonical(*repos[2]), canonical(*repos[3]), canonical(*repos[4])}));
    // Only the tabs that were shown have a store; each opened its own repository.
    ASSERT_TRUE(test::waitFor([&] { return settled(first->store()) && settled(second->store()); }));
    EXPECT_EQ(activePath(*first), canonical(*repos[1]));
    EXPECT_EQ(first->windowTitle(),
              QDir(canonical(*repos[1])).dirName() + QStringLiteral(" (Git)"));
    expectBarMatches(*first);
    expectBarMatches(*second);

    // The second window's first repository, asked for in the first window, through a link.
    test::TempDir links("corvane-links");
    std::filesystem::create_directory_symlink(repos[2]->path(), links / "link");
    ASSERT_TRUE(activate(*first));
    EXPECT_TRUE(first->workspace().openRepository(entered(links / "link")));
    EXPECT_EQ(first->workspace().tabs().size(), 2);
    EXPECT_EQ(activePath(*second), canonical(*repos[2]));
    EXPECT_TRUE(test::waitFor([&] { return second->isActiveWindow(); }));
    ASSERT_TRUE(test::waitFor([&] { return settled(second->store()); }));
    EXPECT_EQ(second->store().repositoryInfo()->rootPath, canonical(*repos[2]).toStdString());
    expectBarMatches(*second);

    // And back: the first window's first tab, with a trailing separator.
    EXPECT_TRUE(second->workspace().openRepository(
        store::RepositoryPath::resolve(qpath(repos[0]->path()) + u'/')));
    EXPECT_EQ(activePath(*first), canonical(*repos[0]));
    EXPECT_EQ(second->workspace().tabs().size(), 3);
    EXPECT_TRUE(test::waitFor([&] { return first->isActiveWindow(); }));
    EXPECT_TRUE(RepositoryWindowRegistry::shared().containsRepository(entered(repos[3]->path())));
    EXPECT_TRUE(RepositoryWindowRegistry::shared().containsRepositoryOrDescendant(
        entered(repos[3]->path().parent_path())));
    EXPECT_FALSE(RepositoryWindowRegistry::shared().containsRepositoryOrDescendant(
        store::RepositoryPath::resolve(qpath(repos[3]->path()) + QStringLiteral("-sibling"))));

    // A broadcast open request is taken by exactly one window: the key one.
    TempRepo another;
    another.commit_file("f.txt", "x\n", "base");
    emit WindowNotifications::shared().openRepository(entered(another.path()));
    EXPECT_EQ(first->workspace().tabs().size(), 3);
    EXPECT_EQ(second->workspace().tabs().size(), 3);
    EXPECT_EQ(activePath(*first), canonical(another));
    // Within the same turn the same request is not taken again.
    EXPECT_FALSE(RepositoryWindowRegistry::shared().claimOpenRequest(entered(another.path()),
                                                                     &first->store()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(RepositoryWindowRegistry::shared().claimOpenRequest(entered(another.path()),
                                                                    &first->store()));

    const std::filesystem::path picture = test::saveScreenshot(*first, "windows_two_windows");
    EXPECT_TRUE(test::showsContent(QImage(qpath(picture))));
    ASSERT_TRUE(test::waitFor([&] { return settled(first->store()); }));
    first->close();
    second->close();
    EXPECT_TRUE(test::waitFor([&] { return !first && !second; }));
}

TEST(RepositoryWindows, NamesThatLookLikeMarkupAreShownAsTheyAre) {
    test::TempDir parent("corvane-markup");
    const std::filesystem::path folder = parent / "<img src=x> & [*] co";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(test::run_process({"git", "-C", folder.string(), "init", "-q"}).exit_code, 0);
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(folder));
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return window->store().repositoryInfo().has_value(); }));
    const QString name = QStringLiteral("<img src=x> & [*] co");
    ASSERT_TRUE(test::waitFor(
        [&] {
            return window->windowHandle() &&
                   window->windowHandle()->title() == name + QStringLiteral(" (Git)");
        },
        std::chrono::seconds(20)))
        << window->windowHandle()->title().toStdString();
    // "&" would otherwise mark a mnemonic.
    EXPECT_EQ(window->tabBar()->tabText(0), QStringLiteral("<img src=x> && [*] co"));
    const QString tip = window->tabBar()->tabToolTip(0);
    EXPECT_EQ(QTextDocumentFragment::fromHtml(tip).toPlainText(), entered(folder).text());
    EXPECT_EQ(window->tabBar()->accessibleTabName(0), name);
    window->close();
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

// Drags the tab at `from` by `distance` points along the bar, as a user would.
void dragTab(QTabBar& bar, int from, int distance) {
    const QPoint start = bar.tabRect(from).center();
    QMouseEvent press(QEvent::MouseButtonPress, start, bar.mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &press);
    QPoint at = start;
    const int step = distance > 0 ? 5 : -5;
    for (int moved = 0; std::abs(moved) < std::abs(distance); moved += step) {
        at.rx() += step;
        QMouseEvent move(QEvent::MouseMove, at, bar.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &release);
}

// A drag moves the workspace's tab once, on drop; Escape during the drag, or a release outside
// the strip's band, leaves the order as it was.
// The bar across the top is 38 high: the repository switcher's place, 44 by 38 and still empty,
// a divider 24 high, then the tab strip with the rest of the width.
TEST(RepositoryWindows, TheTabBarKeepsTheSwitchersPlaceLeftOfTheStrip) {
    const auto repos = repositories(2);
    std::unique_ptr<RepositoryWindow> window(openWindow({repos[0].get(), repos[1].get()}));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QWidget* bar = window->findChild<QWidget*>(QStringLiteral("repository.tabs"));
    ASSERT_NE(bar, nullptr);
    QWidget* slot = window->switcherSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->parentWidget(), bar);
    EXPECT_EQ(bar->height(), 38);
    EXPECT_EQ(slot->size(), QSize(44, 38));
    EXPECT_TRUE(slot->isVisible());
    // The switcher is the slot's one control: a plus sign, framed inside the slot.
    ASSERT_NE(window->repositorySwitcher(), nullptr);
    EXPECT_EQ(window->repositorySwitcher()->parentWidget(), slot);
    EXPECT_EQ(window->repositorySwitcher()->size(), QSize(32, 30));
    EXPECT_TRUE(slot->rect().contains(window->repositorySwitcher()->geometry()));
    EXPECT_EQ(slot->focusPolicy(), Qt::NoFocus);
    const auto* divider = qobject_cast<QFrame*>(bar->childAt(slot->geometry().right() + 1, 19));
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->frameShape(), QFrame::VLine);
    EXPECT_EQ(divider->height(), 24);
    QTabBar& strip = *window->tabBar();
    EXPECT_EQ(strip.parentWidget(), bar);
    EXPECT_GE(strip.geometry().left(), divider->geometry().right());
    EXPECT_EQ(strip.geometry().right(), bar->width() - 1);
    EXPECT_EQ(strip.count(), 2);
    ASSERT_TRUE(test::waitFor([&] { return settled(window->store()); }));
    test::saveScreenshot(*window, "windows_tab_bar");
}

TEST(RepositoryWindows, ATabDragMovesOnceOnDropAndEscapeOrAReleaseOutsideRestores) {
    const auto repos = repositories(4);
    std::unique_ptr<RepositoryWindow> window(
        openWindow({repos[0].get(), repos[1].get(), repos[2].get(), repos[3].get()}));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(activate(*window));
    const std::vector<QString> a{canonical(*repos[0]), canonical(*repos[1]), canonical(*repos[2]),
                                 canonical(*repos[3])};
    QTabBar& bar = *window->tabBar();
    const auto press = [&](int index) {
        const QPoint start = bar.tabRect(index).center();
        QMouseEvent event(QEvent::MouseButtonPress, start, bar.mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &event);
        return start;
    };
    const auto moveTo = [&](QPoint from, QPoint to) {
        while (from != to) {
            from.rx() += std::clamp(to.x() - from.x(), -5, 5);
            from.ry() += std::clamp(to.y() - from.y(), -5, 5);
            QMouseEvent event(QEvent::MouseMove, from, bar.mapToGlobal(from), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&bar, &event);
        }
        return from;
    };
    const auto release = [&](QPoint at) {
        QMouseEvent event(QEvent::MouseButtonRelease, at, bar.mapToGlobal(at), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &event);
    };
    const int across = bar.tabRect(2).center().x() + 10;

    // Past two tabs: the workspace keeps its order while the tab is dragged, and moves it once
    // on drop.
    QPoint at = press(0);
    at = moveTo(at, QPoint(across, at.y()));
    EXPECT_EQ(tabPaths(*window), (std::vector{a[0], a[1], a[2], a[3]})) << "nothing moves yet";
    release(at);
    ASSERT_TRUE(test::waitFor([&] { return tabPaths(*window).front() == a[1]; }));
    EXPECT_EQ(tabPaths(*window), (std::vector{a[1], a[2], a[0], a[3]}));
    expectBarMatches(*window);

    // Escape during the drag cancels it.
    at = press(0);
    at = moveTo(at, QPoint(across, at.y()));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                    Qt::Key_Escape);
    at = moveTo(at, QPoint(across + 20, at.y()));
    release(at);
    QCoreApplication::processEvents();
    EXPECT_EQ(tabPaths(*window), (std::vector{a[1], a[2], a[0], a[3]}));
    expectBarMatches(*window);

    // A release below the strip's band puts the tab back.
    at = press(0);
    at = moveTo(at, QPoint(across, at.y()));
    at = moveTo(at, QPoint(across, bar.height() + 40));
    release(at);
    QCoreApplication::processEvents();
    EXPECT_EQ(tabPaths(*window), (std::vector{a[1], a[2], a[0], a[3]}));
    expectBarMatches(*window);
}

TEST(RepositoryWindows, TabsAreReorderedByDraggingSwitchedByKeysAndClosed) {
    const auto repos = repositories(4);
    std::unique_ptr<RepositoryWindow> window(
        openWindow({repos[0].get(), repos[1].get(), repos[2].get(), repos[3].get()}));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(activate(*window));
    const std::vector<QString> a{canonical(*repos[0]), canonical(*repos[1]), canonical(*repos[2]),
                                 canonical(*repos[3])};
    QTabBar& bar = *window->tabBar();

    // The first tab dragged past the second's centre lands after it; a drag selects no tab.
    const QString selected = activePath(*window);
    ASSERT_NE(selected, a[0]);
    dragTab(bar, 0, bar.tabRect(1).center().x() - bar.tabRect(0).center().x() + 10);
    ASSERT_TRUE(test::waitFor([&] { return tabPaths(*window).front() == a[1]; }));
    EXPECT_EQ(tabPaths(*window), (std::vector{a[1], a[0], a[2], a[3]}));
    EXPECT_EQ(activePath(*window), selected);
    expectBarMatches(*window);
    // Nor does one dropped back on its own place; a click on a tab selects it.
    dragTab(bar, 2, 12);
    EXPECT_EQ(tabPaths(*window), (std::vector{a[1], a[0], a[2], a[3]}));
    EXPECT_EQ(activePath(*window), selected);
    expectBarMatches(*window);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.tabRect(1).center());
    EXPECT_EQ(activePath(*window), a[0]);
    expectBarMatches(*window);
    // Moving onto itself, or with another window's drag scope, is refused.
    const QUuid firstID = window->workspace().tabs()[0]->id();
    const QUuid lastID = window->workspace().tabs()[3]->id();
    EXPECT_FALSE(window->workspace().moveTab(firstID, firstID, window->workspace().dragScopeID()));
    EXPECT_FALSE(window->workspace().moveTab(firstID, lastID, QUuid::createUuid()));
    EXPECT_TRUE(window->workspace().moveTab(lastID, firstID, window->workspace().dragScopeID()));
    EXPECT_EQ(tabPaths(*window), (std::vector{a[3], a[1], a[0], a[2]}));
    EXPECT_EQ(activePath(*window), a[0]);
    expectBarMatches(*window);

    // Ctrl-Tab goes right and wraps; Ctrl-Shift-Tab goes left and wraps.
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(activePath(*window), a[2]);
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(activePath(*window), a[3]);
    QTest::keyClick(window.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(activePath(*window), a[2]);
    // Ctrl-Alt-Tab is not the window's.
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(activePath(*window), a[2]);
    expectBarMatches(*window);

    // Closing an inactive tab by its button leaves the active one.
    ASSERT_TRUE(test::waitFor([&] { return settled(window->store()); }));
    QTest::mouseClick(closeButton(*window, 1), Qt::LeftButton);
    EXPECT_EQ(tabPaths(*window), (std::vector{a[3], a[0], a[2]}));
    EXPECT_EQ(activePath(*window), a[2]);
    // Closing the active last tab activates the one before it; Ctrl-W closes the active tab.
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(tabPaths(*window), (std::vector{a[3], a[0]}));
    EXPECT_EQ(activePath(*window), a[0]);
    expectBarMatches(*window);
    // Closing the active first tab activates the next.
    window->workspace().selectTab(window->workspace().tabs()[0]->id());
    ASSERT_TRUE(window->workspace().closeTab(window->workspace().tabs()[0]->id()));
    EXPECT_EQ(activePath(*window), a[0]);
    ASSERT_TRUE(test::waitFor([&] { return settled(window->store()); }));
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    // The last tab gone, the window shows its empty content; Ctrl-W then closes the window.
    EXPECT_TRUE(window->workspace().tabs().isEmpty());
    EXPECT_EQ(&window->store(), &window->workspace().launcherStore());
    EXPECT_TRUE(window->workspace().launcherStore().isTabVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Corvane"));
    EXPECT_TRUE(test::waitFor([&] { return window->tabBar()->count() == 0; }));
    QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}

// Selects the working change of `path` in the window's shown tab and waits for its diff.
views::DiffPane& showDiffOf(RepositoryWindow& window, const std::string& path) {
    RepositoryStore& store = window.store();
    EXPECT_TRUE(test::waitFor([&] { return settled(store); }));
    for (const auto& item : store.changeItems().unstaged) {
        if (item.change->displayPath == path) {
            store.selectChangeItems({item}, item);
        }
    }
    views::DiffPane& pane = *window.content().diffPane();
    EXPECT_TRUE(test::waitFor([&] {
        return store.selectedItem() && !store.isLoadingDiff() && pane.isShowingCurrentDocument() &&
               !pane.unifiedView()->projection().rows().empty();
    }));
    return pane;
}

// Drags the divider of `splitter` by `dx`, as the pointer does.
void dragDivider(QSplitter& splitter, int dx) {
    QSplitterHandle& handle = *splitter.handle(1);
    const QPoint start = handle.rect().center();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle.mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&handle, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(dx / 2, 0), Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(dx, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::NoButton);
}

// The side-by-side divider is saved per repository when the user moves it and comes back with
// the repository; it stops 120 points from either edge, and a position that leaves a pane
// narrower than that (saved in a wider window) goes back to the middle.
TEST(RepositoryWindows, TheSideBySideDividerIsKeptPerRepositoryAndOffTheEdges) {
    const auto repos = repositories(2);
    for (const auto& repo : repos) {
        repo->write("file.txt", "changed\n");
    }
    const auto showSideBySide = [](RepositoryWindow& window) -> QSplitter& {
        window.store().setDiffDisplayMode(store::DiffDisplayMode::unified);
        views::DiffPane& pane = showDiffOf(window, "file.txt");
        QTest::mouseClick(pane.sideBySideButton(), Qt::LeftButton);
        QSplitter& splitter = *pane.sideBySideView()->splitter();
        EXPECT_TRUE(
            test::waitFor([&] { return splitter.isVisible() && splitter.sizes().value(0) > 0; }));
        return splitter;
    };
    const auto savedSizes = [&](int repo) {
        return SplitLayoutDocument::standard().sizes(splitViewAutosaveName(
            QStringLiteral("Corvane.layout.textDiff"), entered(repos[repo]->path())));
    };
    QPointer<RepositoryWindow> window = openWindow({repos[0].get()});
    window->resize(1600, 900);
    QSplitter* splitter = &showSideBySide(*window);
    const int panes = splitter->width() - splitter->handleWidth();
    // Nothing saved: the panes share the width.
    EXPECT_LE(std::abs(splitter->sizes()[0] - splitter->sizes()[1]), 2);
    EXPECT_FALSE(savedSizes(0));

    // Dragged far to the left, it stops at 120 and that is what is saved.
    dragDivider(*splitter, -splitter->sizes()[0]);
    EXPECT_EQ(splitter->sizes(), (QList<int>{120, panes - 120}));
    EXPECT_EQ(savedSizes(0), splitter->sizes());
    // Then to a place of the user's.
    dragDivider(*splitter, 80);
    const QList<int> moved = splitter->sizes();
    EXPECT_GT(moved[0], 150);
    EXPECT_LT(moved[0], panes / 2 - 100);
    EXPECT_EQ(savedSizes(0), moved);
    test::saveScreenshot(*window, "windows_side_by_side_divider_moved");
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));

    // The same repository brings its divider back; another repository has its own.
    window = openWindow({repos[0].get()});
    window->resize(1600, 900);
    splitter = &showSideBySide(*window);
    EXPECT_TRUE(test::waitFor([&] { return splitter->sizes() == moved; }))
        << splitter->sizes()[0] << " " << splitter->sizes()[1];
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
    EXPECT_FALSE(savedSizes(1));

    // A position that leaves the right pane 60 wide here goes back to the middle.
    SplitLayoutDocument::standard().setSizes(
        splitViewAutosaveName(QStringLiteral("Corvane.layout.textDiff"), entered(repos[1]->path())),
        {panes - 60, 60});
    window = openWindow({repos[1].get()});
    window->resize(1600, 900);
    splitter = &showSideBySide(*window);
    EXPECT_TRUE(test::waitFor([&] {
        return std::abs(splitter->sizes()[0] - splitter->sizes()[1]) <= 1;
    })) << splitter->sizes()[0]
        << " " << splitter->sizes()[1];
    window->store().setDiffDisplayMode(store::DiffDisplayMode::unified);
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
}

TEST(RepositoryWindows, AHiddenTabReleasesALargeDiffAndShowsItAgainWhereItWas) {
    const auto repos = repositories(2);
    std::string before;
    std::string after;
    for (int line = 0; line < 12000; ++line) {
        before += "line " + std::to_string(line) + "\n";
        after += "changed " + std::to_string(line) + "\n";
    }
    repos[0]->commit_file("large.txt", before, "large");
    repos[0]->write("large.txt", after);
    repos[1]->write("file.txt", "small change\n");
    std::unique_ptr<RepositoryWindow> window(openWindow({repos[0].get(), repos[1].get()}));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(1400, 900);
    const QUuid largeTab = window->workspace().tabs()[0]->id();
    const QUuid smallTab = window->workspace().tabs()[1]->id();

    window->workspace().selectTab(smallTab);
    views::DiffPane& small = showDiffOf(*window, "file.txt");
    window->workspace().selectTab(largeTab);
    views::DiffPane& large = showDiffOf(*window, "large.txt");
    ASSERT_NE(&small, &large);
    views::DiffCodeView& view = *large.unifiedView();
    ASSERT_GE(view.projection().rows().size(), 10000u);
    const store::TextRange selection{200, 40};
    view.setSelectedRange(selection);
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
    const int scrolled = view.verticalScrollBar()->maximum() / 2;
    view.verticalScrollBar()->setValue(scrolled);
    const std::size_t smallRows = small.unifiedView()->projection().rows().size();

    // Leaving the large tab releases its display; the small one was left alone when it was hidden.
    window->workspace().selectTab(smallTab);
    ASSERT_TRUE(test::waitFor([&] { return large.isRenderingSuspended(); }));
    EXPECT_TRUE(view.projection().rows().empty());
    EXPECT_FALSE(large.isShowingCurrentDocument());
    EXPECT_FALSE(small.isRenderingSuspended());
    EXPECT_EQ(small.unifiedView()->projection().rows().size(), smallRows);

    // Back on the large tab the diff is built again, selected and scrolled as it was.
    window->workspace().selectTab(largeTab);
    ASSERT_TRUE(test::waitFor([&] {
        return !large.isRenderingSuspended() && large.isShowingCurrentDocument() &&
               !view.projection().rows().empty();
    }));
    EXPECT_GE(view.projection().rows().size(), 10000u);
    EXPECT_EQ(view.selectedRange(), selection);
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
    // Hidden again and again, it is released each time it goes from shown to hidden.
    window->workspace().selectTab(smallTab);
    ASSERT_TRUE(test::waitFor([&] { return large.isRenderingSuspended(); }));
    window->close();
}

TEST(RepositoryWindows, ABusyTabRefusesToCloseUntilItsGitEnds) {
    const auto repos = repositories(2);
    repos[0]->write("file.txt", "changed\n");
    test::HeldGit git("add");
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    QPointer<RepositoryWindow> window = openWindow({repos[1].get(), repos[0].get()}, options);
    ASSERT_TRUE(activate(*window));
    RepositoryStore& store = window->store();
    ASSERT_TRUE(test::waitFor([&] { return settled(store); }));
    git.arm();
    store.stageChangeItems(store.changeItems().unstaged);
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding() && store.isMutating(); }));
    ASSERT_TRUE(test::waitFor([&] { return !closeButton(*window, 1)->isEnabled(); }));
    const QUuid busyID = window->workspace().tabs()[1]->id();

    EXPECT_EQ(closeButton(*window, 1)->toolTip(), LocalizedText::repositoryTabBusy());
    EXPECT_EQ(closeButton(*window, 0)->toolTip(), LocalizedText::repositoryTabClose());
    EXPECT_EQ(repositoryTabStatus(*window->workspace().tabs()[1]), RepositoryTabStatus::busy);
    EXPECT_FALSE(window->workspace().closeTab(busyID));
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(window->workspace().tabs().size(), 2);
    EXPECT_EQ(window->workspace().activeID(), busyID);
    EXPECT_EQ(&window->store(), &store);
    // The window stays open too, and asks whether to close once git is done.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->content().sheets()->sheet(), nullptr);
    QTest::keyClick(window->content().sheets()->sheet(), Qt::Key_Escape);
    // The other tab closes.
    QTest::mouseClick(closeButton(*window, 0), Qt::LeftButton);
    EXPECT_EQ(window->workspace().tabs().size(), 1);

    git.release();
    ASSERT_TRUE(
        test::waitFor([&] { return settled(store) && closeButton(*window, 0)->isEnabled(); }));
    EXPECT_EQ(repos[0]->git({"diff", "--cached", "--name-only"}), "file.txt\n");
    EXPECT_EQ(closeButton(*window, 0)->toolTip(), LocalizedText::repositoryTabClose());
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(window->workspace().tabs().isEmpty());
    window->close();
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

TEST(RepositoryWindows, QuittingAndStartingAgainRestoresWindowsTabsAndSections) {
    const auto repos = repositories(3);
    QPointer<RepositoryWindow> first = openWindow({repos[0].get(), repos[1].get()});
    QPointer<RepositoryWindow> second = openWindow({repos[2].get()});
    ASSERT_TRUE(test::waitFor([&] { return settled(first->store()) && settled(second->store()); }));
    first->store().assignWorkspaceSection(store::WorkspaceSection::history);
    second->store().assignWorkspaceSection(store::WorkspaceSection::stashes);
    // The first tab of the first window is active when the application ends.
    first->workspace().selectTab(first->workspace().tabs()[0]->id());
    ASSERT_TRUE(test::waitFor([&] { return settled(first->store()); }));
    first->store().assignWorkspaceSection(store::WorkspaceSection::tags);
    const QUuid firstID = first->workspace().restorationID();
    const QUuid secondID = second->workspace().restorationID();
    const std::vector<QUuid> tabIDs{first->workspace().tabs()[0]->id(),
                                    first->workspace().tabs()[1]->id()};

    // The end of the application: every window saves, then the windows go.
    RepositoryWindow::setApplicationTerminating(true);
    RepositoryWindowRegistry::shared().shutdownAll();
    first->close();
    second->close();
    ASSERT_TRUE(test::waitFor([&] { return !first && !second; }));
    RepositoryWindow::setApplicationTerminating(false);

    const std::vector<RepositoryWindowID> launched =
        launchWindowIDs(std::nullopt, false, RepositoryWindowPersistence::standard(),
                        settings::BackgroundSyncedSettings::standard());
    std::vector<RepositoryWindowID> ours;
    for (const RepositoryWindowID& id : launched) {
        if (id.restorationID == firstID || id.restorationID == secondID) {
            ours.push_back(id);
        }
    }
    ASSERT_EQ(ours, (std::vector{RepositoryWindowID::restoring(firstID),
                                 RepositoryWindowID::restoring(secondID)}));

    first = new RepositoryWindow({}, ours[0], true);
    second = new RepositoryWindow({}, ours[1], true);
    first->show();
    second->show();
    EXPECT_EQ(first->workspace().restorationID(), firstID);
    EXPECT_EQ(tabPaths(*first), (std::vector{canonical(*repos[0]), canonical(*repos[1])}));
    EXPECT_EQ(first->workspace().tabs()[0]->id(), tabIDs[0]);
    EXPECT_EQ(first->workspace().tabs()[1]->id(), tabIDs[1]);
    EXPECT_EQ(activePath(*first), canonical(*repos[0]));
    // Only the active tab opened its repository.
    EXPECT_EQ(first->workspace().tabs()[1]->store(), nullptr);
    EXPECT_EQ(tabPaths(*second), std::vector{canonical(*repos[2])});
    expectBarMatches(*first);
    ASSERT_TRUE(test::waitFor([&] { return settled(first->store()) && settled(second->store()); }));
    EXPECT_EQ(first->store().workspaceSection(), store::WorkspaceSection::tags);
    EXPECT_EQ(second->store().workspaceSection(), store::WorkspaceSection::stashes);
    first->workspace().selectTab(tabIDs[1]);
    ASSERT_NE(first->workspace().tabs()[1]->store(), nullptr);
    ASSERT_TRUE(test::waitFor([&] { return settled(first->store()); }));
    EXPECT_EQ(first->store().workspaceSection(), store::WorkspaceSection::history);
    first->close();
    second->close();
    EXPECT_TRUE(test::waitFor([&] { return !first && !second; }));
}

// Quits as the application does: every window saves, then the windows go.
void quitWith(QPointer<RepositoryWindow>& window) {
    RepositoryWindow::setApplicationTerminating(true);
    RepositoryWindowRegistry::shared().shutdownAll();
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));
    RepositoryWindow::setApplicationTerminating(false);
}

// A window comes back at the next start with the size, place and maximized state it had, and
// one saved where no screen is any longer comes back on a screen.
TEST(RepositoryWindows, AWindowComesBackWhereItWasWithItsSizeAndMaximizedState) {
    const auto repos = repositories(1);
    QPointer<RepositoryWindow> window = openWindow({repos[0].get()});
    ASSERT_TRUE(test::waitFor([&] { return settled(window->store()); }));
    const QRect placed(140, 90, 1040, 680);
    window->setGeometry(placed);
    ASSERT_TRUE(test::waitFor([&] { return window->geometry() == placed; }));
    const QUuid id = window->workspace().restorationID();
    ASSERT_NO_FATAL_FAILURE(quitWith(window));

    window = new RepositoryWindow({}, RepositoryWindowID::restoring(id), true);
    window->show();
    EXPECT_TRUE(window->hasRestoredFrame());
    EXPECT_EQ(window->geometry(), placed);
    EXPECT_FALSE(window->isMaximized());
    window->showMaximized();
    ASSERT_TRUE(test::waitFor([&] { return window->isMaximized(); }));
    ASSERT_NO_FATAL_FAILURE(quitWith(window));

    window = new RepositoryWindow({}, RepositoryWindowID::restoring(id), true);
    window->show();
    EXPECT_TRUE(test::waitFor([&] { return window->isMaximized(); })) << "maximized again";
    EXPECT_EQ(window->normalGeometry(), placed) << "and goes back to its frame from there";
    window->showNormal();
    ASSERT_TRUE(test::waitFor([&] { return !window->isMaximized(); }));
    EXPECT_EQ(window->geometry(), placed);
    ASSERT_NO_FATAL_FAILURE(quitWith(window));

    // Saved on a screen that has gone since.
    RepositoryWindowSnapshot snapshot = *RepositoryWindowPersistence::standard().snapshot(id);
    snapshot.frame = RepositoryWindowSnapshot::Frame{QRect(-9000, 5000, 1040, 680), false};
    RepositoryWindowPersistence::standard().save(snapshot, false);
    window = new RepositoryWindow({}, RepositoryWindowID::restoring(id), true);
    window->show();
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->geometry().topLeft())) << "on screen again";
    window->close();
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

TEST(RepositoryWindows, TheSplitPositionsOfATabComeBackWithItsRepository) {
    const auto repos = repositories(1);
    QPointer<RepositoryWindow> window = openWindow({repos[0].get()});
    // Wide enough for every column's least width, so that moved dividers are kept as moved.
    window->resize(1600, 900);
    ASSERT_TRUE(test::waitFor([&] { return settled(window->store()); }));
    ASSERT_NE(window->content().currentPane(), nullptr);
    shell::WorkspacePane& pane = *window->content().currentPane();
    ASSERT_TRUE(test::waitFor([&] { return pane.sizes().size() >= 2 && pane.sizes()[1] > 80; }));
    const QString name = splitViewAutosaveName(pane.layoutKey(), entered(repos[0]->path()));
    QList<int> sizes = pane.sizes();
    ASSERT_GE(sizes.size(), 2);
    sizes[0] += 40;
    sizes[1] -= 40;
    SplitLayoutDocument::standard().setSizes(name, sizes);
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return !window; }));

    window = openWindow({repos[0].get()});
    window->resize(1600, 900);
    ASSERT_TRUE(test::waitFor([&] { return settled(window->store()); }));
    ASSERT_NE(window->content().currentPane(), nullptr);
    EXPECT_TRUE(test::waitFor([&] { return window->content().currentPane()->sizes() == sizes; }))
        << "the divider did not come back";
    window->close();
}

TEST(RepositoryWindows, ScreenshotsOfEachTabState) {
    const auto repos = repositories(2);
    repos[1]->write("file.txt", "changed\n");
    test::TempDir plain("corvane-not-a-repository");
    // The credential tab clones from a server that asks for a user name.
    test::TempDir served("corvane-served");
    test::git(repos[0]->path(), {"clone", "--quiet", "--bare", repos[0]->path().string(),
                                 (served.path() / "repo.git").string()});
    test::HttpGitServer server(served.path(), "alice", "s3cret");
    test::TempDir destination("corvane-clone");
    test::HeldGit git("add");
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    options.askPassHelperPath = std::string(CORVANE_ASKPASS_HELPER);
    QPointer<RepositoryWindow> window = openWindow({repos[0].get(), repos[1].get()}, options);
    RepositoryTabWorkspace& workspace = window->workspace();
    workspace.openRepository(entered(plain.path()));
    ASSERT_TRUE(workspace.presentRepositorySetup(false));
    ASSERT_EQ(workspace.tabs().size(), 4);
    for (RepositoryTabSession* tab : workspace.tabs()) {
        workspace.selectTab(tab->id());
        ASSERT_TRUE(test::waitFor([&] { return !tab->store()->isOpening(); }));
    }
    // Idle; busy: a stage held in git; an error; waiting for a credential.
    RepositoryStore& busy = *workspace.tabs()[1]->store();
    ASSERT_TRUE(test::waitFor([&] { return settled(busy); }));
    git.arm();
    busy.stageChangeItems(busy.changeItems().unstaged);
    ASSERT_TRUE(test::waitFor([&] { return git.isHolding() && busy.isMutating(); }));
    RepositoryStore& cloning = *workspace.tabs()[3]->store();
    ASSERT_TRUE(cloning.repositorySetupRequest().has_value());
    cloning.assignCloneSourceURL(QString::fromStdString(server.url() + "/repo.git"));
    cloning.assignCloneDestinationPath(qpath(destination.path() / "copy"));
    cloning.startRepositorySetup();
    ASSERT_TRUE(test::waitFor([&] { return cloning.askPassPromptRequest().has_value(); }));
    EXPECT_EQ(cloning.askPassPromptRequest()->request.promptKind,
              bindings::AskPassPromptKind::username);
    const std::vector<std::pair<std::string, RepositoryTabStatus>> states{
        {"idle", RepositoryTabStatus::idle},
        {"busy", RepositoryTabStatus::busy},
        {"error", RepositoryTabStatus::error},
        {"credential", RepositoryTabStatus::credential}};
    for (std::size_t index = 0; index < states.size(); ++index) {
        SCOPED_TRACE(states[index].first);
        RepositoryTabSession* tab = workspace.tabs()[int(index)];
        EXPECT_EQ(repositoryTabStatus(*tab), states[index].second);
        workspace.selectTab(tab->id());
        // The picture shows the tab's own content, with the alert or sheet it asked for.
        ASSERT_TRUE(test::waitFor([&] {
            return tab->contentHost() && tab->contentHost()->isVisible() &&
                   &window->content() == tab->contentHost() &&
                   (tab->store()->presentedError().has_value() ==
                    (window->content().errorMessageLabel() != nullptr)) &&
                   (!tab->store()->repositorySetupRequest() ||
                    window->content().sheets()->sheet() != nullptr);
        }));
        if (states[index].second == RepositoryTabStatus::error) {
            EXPECT_TRUE(window->content().errorMessageLabel()->isVisible());
        }
        const std::filesystem::path picture =
            test::saveScreenshot(*window, "windows_tab_state_" + states[index].first);
        EXPECT_TRUE(test::showsContent(QImage(qpath(picture))));
    }
    // Every tab's icon tells its state, whichever tab is in front.
    EXPECT_TRUE(test::waitFor([&] {
        for (std::size_t index = 0; index < states.size(); ++index) {
            const bool selected = workspace.activeID() == workspace.tabs()[int(index)]->id();
            if (window->tabBar()->tabIcon(int(index)).cacheKey() !=
                repositoryTabStatusIcon(states[index].second, selected).cacheKey()) {
                return false;
            }
        }
        return true;
    }));
    cloning.cancelAskPassPrompt();
    git.release();
    ASSERT_TRUE(test::waitFor([&] { return !busy.isMutating() && !cloning.isMutating(); }));
    window->close();
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

shell::MainWindowContent* contentOf(const RepositoryTabSession& tab) {
    return qobject_cast<shell::MainWindowContent*>(tab.contentHost());
}

std::vector<QString> unstagedPaths(shell::MainWindowContent& content) {
    const QAbstractItemModel* model =
        content.fileStatusPage()->listView(client::ChangeArea::unstaged)->model();
    std::vector<QString> paths;
    for (int row = 0; row < model->rowCount(); ++row) {
        paths.push_back(
            model->index(row, 0).data(views::FileStatusTableView::displayPathRole).toString());
    }
    return paths;
}

TEST(RepositoryWindows, PagesAreBuiltWhileTheOpenRunsAndOnlyForTabsShown) {
    const auto repos = repositories(3);
    repos[0]->write("new.txt", "new\n");
    test::HeldGit git;
    git.arm();
    client::GitClient::Options options;
    options.gitExecutable = git.path();
    QPointer<RepositoryWindow> window = openWindow({repos[0].get()}, options);
    RepositoryTabSession& first = *window->workspace().tabs().front();
    // Made with the first turn of the event loop, or at once when asked for before it.
    shell::MainWindowContent* content = &window->content();
    ASSERT_EQ(content, contentOf(first));
    EXPECT_EQ(window->windowTitle(),
              QDir(canonical(*repos[0])).dirName() + QStringLiteral(" (Git)"));
    EXPECT_FALSE(content->isBuilt()) << "the pages come over the next turns of the event loop";

    // The pages come by themselves while git still holds the open's status read.
    ASSERT_TRUE(test::waitFor([&] { return content->isBuilt() && git.isHolding(); }));
    EXPECT_TRUE(window->store().isOpening());
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("repository.emptyWindow")), nullptr)
        << "a window that opens a repository builds no empty content";
    git.release();
    ASSERT_TRUE(test::waitFor([&] { return settled(window->store()); }));
    EXPECT_EQ(content->currentPane()->kind(), shell::WorkspacePaneKind::fileStatus);
    EXPECT_EQ(unstagedPaths(*content), std::vector{QStringLiteral("new.txt")});

    // Two tabs opened within one turn: their titles show when it ends, only the front one builds.
    window->workspace().openRepository(entered(repos[1]->path()));
    window->workspace().openRepository(entered(repos[2]->path()));
    ASSERT_TRUE(test::waitFor([&] { return window->tabBar()->count() == 3; }));
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(window->tabBar()->tabText(index),
                  LocalizedText::forAction(QDir(canonical(*repos[index])).dirName()));
    }
    RepositoryTabSession& second = *window->workspace().tabs()[1];
    RepositoryTabSession& third = *window->workspace().tabs()[2];
    ASSERT_TRUE(test::waitFor([&] {
        return third.store() && settled(*third.store()) && contentOf(third) &&
               contentOf(third)->isBuilt();
    }));
    EXPECT_EQ(second.contentHost(), nullptr);
    // A tab behind opens its repository all the same.
    ASSERT_TRUE(test::waitFor([&] { return second.store() && settled(*second.store()); }));
    EXPECT_EQ(second.contentHost(), nullptr);

    // A page asked for before its turn is built at once, with the lists of its repository.
    window->workspace().selectTab(second.id());
    shell::MainWindowContent& shown = window->content();
    EXPECT_EQ(&shown, contentOf(second));
    EXPECT_TRUE(unstagedPaths(shown).empty());
    EXPECT_TRUE(shown.isBuilt());
    EXPECT_EQ(shown.currentPane()->kind(), shell::WorkspacePaneKind::fileStatus);
    const std::filesystem::path picture =
        test::saveScreenshot(*window, "windows_tab_built_on_first_show");
    EXPECT_TRUE(test::showsContent(QImage(qpath(picture))));
    window->closeNow();
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

// A path is resolved where it enters; the tabs and the registry hold it and compare it as it
// is. A folder renamed after its path entered is still found by that path, and switching tabs,
// to one shown for the first time among them, asks the file system for no path at all.
TEST(RepositoryWindows, TabsAreFoundByThePathAsItEnteredAndASwitchResolvesNone) {
    const auto repos = repositories(3);
    test::TempDir links("corvane-links");
    std::filesystem::create_directory_symlink(repos[0]->path(), links / "link");
    const store::RepositoryPath held = entered(links / "link");
    ASSERT_EQ(held.text(), canonical(*repos[0]));
    const std::vector<QString> paths{canonical(*repos[1]), canonical(*repos[2]), held.text()};
    std::unique_ptr<RepositoryWindow> window(openWindow({repos[1].get()}));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(activate(*window));
    ASSERT_TRUE(test::waitFor([&] { return settled(window->store()); }));
    // Opened within one turn: the one behind has no content until it is shown.
    ASSERT_TRUE(window->workspace().openRepository(entered(repos[2]->path())));
    ASSERT_TRUE(window->workspace().openRepository(held));
    const auto allSettled = [&] {
        const QList<RepositoryTabSession*>& tabs = window->workspace().tabs();
        const RepositoryTabSession* active = window->workspace().activeSession();
        return tabs.size() == 3 &&
               std::all_of(tabs.begin(), tabs.end(),
                           [](auto* tab) { return tab->store() && settled(*tab->store()); }) &&
               active && contentOf(*active) && contentOf(*active)->isBuilt();
    };
    ASSERT_TRUE(test::waitFor(allSettled));
    ASSERT_EQ(tabPaths(*window), paths);
    ASSERT_EQ(activePath(*window), held.text());
    ASSERT_EQ(window->workspace().tabs()[1]->contentHost(), nullptr);
    expectBarMatches(*window);

    // Ctrl-Tab round the tabs, each time until the tab shown has settled with its pages.
    const std::uint64_t before = store::RepositoryPath::resolutionCount();
    for (const QString& expected : paths) {
        QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(activePath(*window), expected);
        ASSERT_TRUE(test::waitFor(allSettled));
    }
    EXPECT_EQ(store::RepositoryPath::resolutionCount() - before, 0u);
    expectBarMatches(*window);

    // The folder renamed while another tab is in front: the link now leads nowhere, and the
    // path as it entered still names the tab that shows it.
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(activePath(*window), paths[0]);
    const std::filesystem::path moved = repos[0]->path().string() + "-moved";
    std::filesystem::rename(repos[0]->path(), moved);
    RepositoryWindowRegistry& registry = RepositoryWindowRegistry::shared();
    EXPECT_TRUE(registry.containsRepository(held));
    EXPECT_TRUE(registry.activateWindowShowing(held));
    EXPECT_EQ(activePath(*window), held.text());
    EXPECT_EQ(tabPaths(*window), paths);
    std::filesystem::rename(moved, repos[0]->path());
}

TEST(RepositoryWindows, TabsOpenedTogetherOpenEveryRepositoryAndShowTheLastOne) {
    const auto repos = repositories(6);
    QPointer<RepositoryWindow> window = openWindow({repos[0].get()});
    ASSERT_TRUE(test::waitFor([&] { return settled(window->store()); }));

    // Five opened within one turn: the title follows at once and the bar when the turn ends, the
    // last is in front.
    for (int index = 1; index < 6; ++index) {
        window->workspace().openRepository(entered(repos[index]->path()));
    }
    const QList<RepositoryTabSession*> tabs = window->workspace().tabs();
    ASSERT_EQ(tabs.size(), 6);
    EXPECT_EQ(activePath(*window), canonical(*repos[5]));
    EXPECT_EQ(window->windowTitle(),
              QDir(canonical(*repos[5])).dirName() + QStringLiteral(" (Git)"));

    // One closed and one chosen before their turn: the closed one goes, the chosen one opens at
    // once and shows its pages.
    const RepositoryTabSession* closed = tabs[2];
    ASSERT_TRUE(window->workspace().closeTab(closed->id()));
    RepositoryTabSession& chosen = *tabs[3];
    window->workspace().selectTab(chosen.id());
    ASSERT_NE(chosen.store(), nullptr);
    EXPECT_TRUE(chosen.store()->isOpening() || chosen.store()->repositoryInfo());
    const shell::MainWindowContent* shown = &window->content();
    EXPECT_EQ(shown, contentOf(chosen));
    window->workspace().selectTab(tabs[5]->id());
    expectBarMatches(*window);

    // Every other tab opens its own repository; one that waits behind the others (the fifth)
    // opens only once no other tab is opening. Only the tabs shown build their pages, and the
    // window never builds the content of no repository.
    const auto isOpening = [](const RepositoryTabSession* tab) {
        return tab->store() && tab->store()->isOpening();
    };
    int openingBesideAnother = 0;
    ASSERT_TRUE(test::waitFor([&] {
        const QList<RepositoryTabSession*> open = window->workspace().tabs();
        const auto opening = std::count_if(open.begin(), open.end(), isOpening);
        if (isOpening(tabs[4]) && opening > 1) {
            ++openingBesideAnother;
        }
        return std::all_of(tabs.begin(), tabs.end(), [&](const RepositoryTabSession* tab) {
            return tab == closed || (tab->store() && settled(*tab->store()));
        });
    }));
    EXPECT_EQ(openingBesideAnother, 0);
    for (int index : {0, 1, 3, 4, 5}) {
        EXPECT_EQ(QString::fromStdString(tabs[index]->store()->repositoryInfo()->rootPath),
                  canonical(*repos[index]));
    }
    ASSERT_TRUE(
        test::waitFor([&] { return contentOf(*tabs[5]) && contentOf(*tabs[5])->isBuilt(); }));
    EXPECT_EQ(contentOf(*tabs[1]), nullptr);
    EXPECT_EQ(contentOf(*tabs[4]), nullptr);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("repository.emptyWindow")), nullptr);
    EXPECT_EQ(activePath(*window), canonical(*repos[5]));
    ASSERT_EQ(window->workspace().tabs().size(), 5);
    expectBarMatches(*window);
    window->closeNow();
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

TEST(RepositoryWindows, AFailedOpenShowsNoGreenDot) {
    test::TempDir folder("corvane-not-a-repository");
    QPointer<RepositoryWindow> window = new RepositoryWindow({}, qpath(folder.path()));
    window->show();
    ASSERT_TRUE(test::waitFor([&] {
        return !window->store().isOpening() &&
               window->store().statusMessage() == LocalizedText::statusUnableToOpenRepository();
    }));
    const QColor green(0x34, 0xc7, 0x59);
    shell::StatusArea* status = window->content().statusArea();
    ASSERT_TRUE(test::waitFor([&] { return window->store().presentedError().has_value(); }));
    EXPECT_NE(status->dotColor(), green);
    // Once the alert is dismissed the bar still tells a failure.
    window->store().dismissPresentedError();
    ASSERT_TRUE(test::waitFor([&] { return !window->store().presentedError(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(status->messageLabel()->text(), LocalizedText::statusUnableToOpenRepository());
    EXPECT_NE(status->dotColor(), green);
    window->closeNow();
    EXPECT_TRUE(test::waitFor([&] { return !window; }));
}

TEST(RepositoryWindows, SetAsideFilesAreToldOnceInAWindow) {
    test::TempDir folder("corvane-set-aside");
    std::filesystem::create_directory(folder / "early.json");
    std::filesystem::create_directory(folder / "late.json");
    settings::takeSetAsideFiles();
    const std::optional<QString> early = settings::setAside(qpath(folder / "early.json"));
    ASSERT_TRUE(early);
    const QString earlyText =
        LocalizedText::settingsFileSetAside(qpath(folder / "early.json"), *early);

    QPointer<RepositoryWindow> first = new RepositoryWindow({}, std::nullopt);
    first->show();
    ASSERT_TRUE(first->store().setAsideFilesNotice());
    EXPECT_EQ(*first->store().setAsideFilesNotice(), earlyText);
    // A notice of its own: no Git error, and nothing failed.
    EXPECT_FALSE(first->store().presentedError());
    ASSERT_TRUE(test::waitFor([&] { return first->content().sheets()->sheet() != nullptr; }));
    QStringList shownTexts;
    for (const QLabel* label : first->content().sheets()->sheet()->findChildren<QLabel*>()) {
        shownTexts.append(label->text());
    }
    EXPECT_TRUE(shownTexts.contains(LocalizedText::settingsFileSetAsideTitle()))
        << shownTexts.join(u'|').toStdString();
    EXPECT_TRUE(shownTexts.contains(earlyText));
    EXPECT_FALSE(shownTexts.contains(LocalizedText::errorGit()));
    QPointer<RepositoryWindow> second = new RepositoryWindow({}, std::nullopt);
    second->show();
    EXPECT_FALSE(second->store().setAsideFilesNotice());
    first->store().assignSetAsideFilesNotice(std::nullopt);

    // A file set aside while windows are open is told by one of them.
    const std::optional<QString> late = settings::setAside(qpath(folder / "late.json"));
    ASSERT_TRUE(late);
    const QString lateText =
        LocalizedText::settingsFileSetAside(qpath(folder / "late.json"), *late);
    const auto tells = [&](const QPointer<RepositoryWindow>& window) {
        return window->store().setAsideFilesNotice() == std::optional(lateText);
    };
    ASSERT_TRUE(test::waitFor([&] { return tells(first) || tells(second); }));
    QCoreApplication::processEvents();
    EXPECT_NE(tells(first), tells(second));
    EXPECT_TRUE(settings::takeSetAsideFiles().isEmpty());
    first->closeNow();
    second->closeNow();
    EXPECT_TRUE(test::waitFor([&] { return !first && !second; }));
}

}  // namespace
}  // namespace corvane::windows
