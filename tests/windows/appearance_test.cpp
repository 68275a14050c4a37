/*
 * Changes the application-wide appearance, through setAppearanceMode and through the stored key
 * itself, and reads the outcome back from QApplication's style and palette and from a shown
 * repository window. Both tests share one QApplication and the standard settings, so each notes
 * the platform's look before it changes anything and removes the key at its end. The second test
 * also installs the follower, so that plain writes to the settings are enough to restyle the
 * program.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QTabBar>
#include <QWidget>

#include <thread>
#include <vector>

#include "app_support/app_testing.h"
#include "settings/background_synced_settings.h"
#include "shell/main_window_content.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "views/diff/diff_pane.h"
#include "windows/app_preferences.h"
#include "windows/appearance.h"
#include "windows/repository_tab_title.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"

namespace corvane::windows {
namespace {

// The style the appearance chose, beneath the application's own drawing of chosen buttons.
QString styleName() {
    QStyle* style = QApplication::style();
    // The cast gives null when the application's style is no proxy, and then that style is named
    // itself. One layer of proxy is taken off, not more.
    if (auto* proxy = qobject_cast<QProxyStyle*>(style)) {
        style = proxy->baseStyle();
    }
    return style->name();
}

TEST(Appearance, LightAndDarkAreFusionPalettesAndSystemGivesThePlatformsBack) {
    // Style and palette are read before the first change, because the system row is measured
    // against them.
    const QString platformStyle = styleName();
    const QPalette platformPalette = QApplication::palette();
    settings::BackgroundSyncedSettings& defaults = settings::BackgroundSyncedSettings::standard();
    struct Case {
        AppearanceMode mode;
        const char* raw;
    };
    // The system row comes last: it then has a light Fusion look to undo, and it leaves the
    // platform's look in place when the loop ends.
    const std::vector<Case> cases = {{AppearanceMode::dark, "dark"},
                                     {AppearanceMode::light, "light"},
                                     {AppearanceMode::system, "system"}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.raw);
        setAppearanceMode(row.mode, defaults);
        EXPECT_EQ(AppPreferences::appearanceMode(defaults), row.mode) << "stored and read back";
        const QPalette palette = QApplication::palette();
        // Lightness runs from 0 to 255. The bounds 100 and 180 leave a gap, so a middling grey
        // such as 140 passes neither as dark nor as light.
        const int window = palette.color(QPalette::Window).lightness();
        const int text = palette.color(QPalette::WindowText).lightness();
        switch (row.mode) {
            case AppearanceMode::dark:
                EXPECT_EQ(styleName().toLower(), QStringLiteral("fusion"));
                EXPECT_LT(window, 100);
                EXPECT_GT(text, 180) << "text stays readable";
                break;
            case AppearanceMode::light:
                EXPECT_EQ(styleName().toLower(), QStringLiteral("fusion"));
                EXPECT_GT(window, 180);
                EXPECT_LT(text, 100);
                break;
            case AppearanceMode::system:
                EXPECT_EQ(styleName(), platformStyle);
                EXPECT_EQ(palette.color(QPalette::Window), platformPalette.color(QPalette::Window));
                break;
        }
    }
    defaults.remove(QStringLiteral("Corvane.appearanceMode"));
}

// The setting is followed wherever it is written from: this thread, a worker (as the settings
// writer of another window may be), or a removal that brings the system appearance back; the
// widgets already shown take the new palette.
TEST(Appearance, AChangedSettingIsAppliedAtOnce) {
    const QString platformStyle = styleName();
    const QColor platformWindow = QApplication::palette().color(QPalette::Window);
    settings::BackgroundSyncedSettings& defaults = settings::BackgroundSyncedSettings::standard();
    const QString key = QStringLiteral("Corvane.appearanceMode");
    // With the key gone, following starts from the system appearance, whatever was stored before.
    defaults.remove(key);
    followAppearanceSetting(defaults);
    test::TempRepo repo;
    // Committing one text and then writing another leaves file.txt as an unstaged change, which
    // gives the diff pane something to draw.
    repo.commit_file("file.txt", "one\n", "base");
    repo.write("file.txt", "two\n");
    RepositoryWindow shown(client::GitClient::Options{},
                           QString::fromStdString(repo.path().string()));
    // The window lives on the stack, so Qt must not delete it when it closes.
    shown.setAttribute(Qt::WA_DeleteOnClose, false);
    shown.show();
    ASSERT_TRUE(test::waitFor([&] {
        return shown.store().snapshot() != nullptr && !shown.store().isOpening() &&
               !shown.store().isRefreshInFlight() && shown.content().diffPane() != nullptr;
    }));
    for (const auto& item : shown.store().changeItems().unstaged) {
        shown.store().selectChangeItems({item}, item);
    }
    // The diff has to be on screen before the palette changes; otherwise the colour check below
    // could pass on a first drawing instead of a repeated one.
    ASSERT_TRUE(test::waitFor([&] {
        return shown.store().selectedItem() && !shown.store().isLoadingDiff() &&
               shown.content().diffPane()->isShowingCurrentDocument();
    }));
    // The lightness comes from the window's own palette, so this holds only once the change has
    // reached the widget and not just the application.
    const auto isDark = [&] {
        return styleName().toLower() == QStringLiteral("fusion") &&
               shown.palette().color(QPalette::Window).lightness() < 100;
    };
    const auto isLight = [&] {
        return styleName().toLower() == QStringLiteral("fusion") &&
               shown.palette().color(QPalette::Window).lightness() > 180;
    };

    defaults.setValue(key, QStringLiteral("dark"));
    // No events are served between the write and this check: a write from this thread must change
    // the application's palette before setValue returns.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100) << "at once";
    ASSERT_TRUE(test::waitFor(isDark));
    // What a view drew in a colour of the palette is drawn again in the new one.
    const views::DiffPane& diff = *shown.content().diffPane();
    // The result of this wait is not used; the assertion after it fails on a timeout and prints
    // both colours.
    test::waitFor([&] {
        return diff.statusSymbolColour() == diff.palette().color(QPalette::PlaceholderText);
    });
    ASSERT_EQ(diff.statusSymbolColour(), diff.palette().color(QPalette::PlaceholderText));
    // Two icons have equal cache keys only when they share their data, so this counts on
    // repositoryTabStatusIcon returning the same icon for the same state instead of drawing a
    // fresh one per call.
    const auto tabIconIsCurrent = [&] {
        const RepositoryTabSession& tab = *shown.workspace().tabs().front();
        return shown.tabBar()->tabIcon(0).cacheKey() ==
               repositoryTabStatusIcon(repositoryTabStatus(tab), true).cacheKey();
    };
    ASSERT_TRUE(test::waitFor(tabIconIsCurrent));
    test::saveScreenshot(shown, "windows_appearance_dark");
    std::thread writer([&] { defaults.setValue(key, QStringLiteral("light")); });
    // After the join the value is written, but a write from another thread may take effect only
    // when this thread serves its events, hence a wait where the dark write was checked directly.
    writer.join();
    ASSERT_TRUE(test::waitFor(isLight));
    ASSERT_TRUE(test::waitFor(tabIconIsCurrent));
    test::saveScreenshot(shown, "windows_appearance_light");
    // A value that names no appearance reads as the system one.
    defaults.setValue(key, QStringLiteral("sepia"));
    EXPECT_EQ(styleName(), platformStyle);
    // Dark is set again so that the removal has something to undo; after "sepia" the system look
    // was already back.
    defaults.setValue(key, QStringLiteral("dark"));
    ASSERT_TRUE(test::waitFor(isDark));
    defaults.remove(key);
    EXPECT_EQ(styleName(), platformStyle);
    test::waitFor([&] { return shown.palette().color(QPalette::Window) == platformWindow; });
    EXPECT_EQ(shown.palette().color(QPalette::Window), platformWindow);
    shown.close();
}

}  // namespace
}  // namespace corvane::windows
