#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>

#include <vector>

#include "settings/background_synced_settings.h"
#include "windows/app_preferences.h"
#include "windows/appearance.h"

namespace corvane::windows {
namespace {

TEST(Appearance, LightAndDarkAreFusionPalettesAndSystemGivesThePlatformsBack) {
    const QString platformStyle = QApplication::style()->name();
    const QPalette platformPalette = QApplication::palette();
    settings::BackgroundSyncedSettings& defaults = settings::BackgroundSyncedSettings::standard();
    struct Case {
        AppearanceMode mode;
        const char* raw;
    };
    const std::vector<Case> cases = {{AppearanceMode::dark, "dark"},
                                     {AppearanceMode::light, "light"},
                                     {AppearanceMode::system, "system"}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.raw);
        setAppearanceMode(row.mode, defaults);
        EXPECT_EQ(AppPreferences::appearanceMode(defaults), row.mode) << "stored and read back";
        const QPalette palette = QApplication::palette();
        const int window = palette.color(QPalette::Window).lightness();
        const int text = palette.color(QPalette::WindowText).lightness();
        switch (row.mode) {
            case AppearanceMode::dark:
                EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
                EXPECT_LT(window, 100);
                EXPECT_GT(text, 180) << "text stays readable";
                break;
            case AppearanceMode::light:
                EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
                EXPECT_GT(window, 180);
                EXPECT_LT(text, 100);
                break;
            case AppearanceMode::system:
                EXPECT_EQ(QApplication::style()->name(), platformStyle);
                EXPECT_EQ(palette.color(QPalette::Window),
                          platformPalette.color(QPalette::Window));
                break;
        }
    }
    defaults.remove(QStringLiteral("Corvane.appearanceMode"));
}

}  // namespace
}  // namespace corvane::windows
