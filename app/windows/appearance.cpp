#include "windows/appearance.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <optional>
#include <utility>

#include "platform/desktop_color_scheme.h"

#include "views/kit/contrast.h"
#include "views/kit/selection_style.h"

namespace corvane::windows {

namespace {

// What the platform chose before the first change, for going back to the system appearance.
struct PlatformAppearance {
    QString styleName;
    QPalette palette;
};

std::optional<PlatformAppearance>& platformAppearance() {
    static std::optional<PlatformAppearance> saved;
    return saved;
}

// A style and palette set again repolish every widget of every window: only a new choice does.
// The desktop's preference counts only for the system appearance.
using AppliedAppearance = std::pair<AppearanceMode, platform::DesktopColorScheme>;
std::optional<AppliedAppearance>& appliedAppearance() {
    static std::optional<AppliedAppearance> applied;
    return applied;
}

QPalette darkPalette() {
    const QColor window(0x2d, 0x2d, 0x30);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor disabledText(0x80, 0x80, 0x80);
    const QColor highlight(0x26, 0x6b, 0xc9);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, window.lighter(150));
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(125));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, highlight.lighter(130));
    palette.setColor(QPalette::LinkVisited, highlight.lighter(110));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    return palette;
}

// A widget polished by a style sheet keeps the palette it had at that moment: the sheet's style
// puts that palette back whenever it polishes the widget again, so the new application palette
// never reaches it. Each sheet set again after the palette has it taken anew.
void restyleStyleSheets() {
    for (QWidget* widget : QApplication::allWidgets()) {
        const QString sheet = widget->styleSheet();
        if (sheet.isEmpty()) {
            continue;
        }
        widget->setStyleSheet(QString());
        widget->setStyleSheet(sheet);
    }
}

void setStyleAndPalette(AppearanceMode mode, platform::DesktopColorScheme desktop) {
    switch (mode) {
        case AppearanceMode::system:
            // The platform's palette is light on a desktop whose theme Qt does not read; a
            // desktop that asks for dark gets the dark appearance.
            if (desktop == platform::DesktopColorScheme::dark) {
                QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
                QApplication::setPalette(darkPalette());
                return;
            }
            if (QStyle* style = QStyleFactory::create(platformAppearance()->styleName)) {
                QApplication::setStyle(new views::SelectionStyle(style));
            }
            QApplication::setPalette(views::withReadableRoles(platformAppearance()->palette));
            return;
        case AppearanceMode::light: {
            QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
            const QPalette standard = fusion->standardPalette();
            QApplication::setStyle(new views::SelectionStyle(fusion));
            QApplication::setPalette(views::withReadableRoles(standard));
            return;
        }
        case AppearanceMode::dark:
            QApplication::setStyle(
                new views::SelectionStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
            QApplication::setPalette(views::withReadableRoles(darkPalette()));
            return;
    }
}

}  // namespace

void applyAppearance(AppearanceMode mode) {
    const platform::DesktopColorScheme desktop =
        mode == AppearanceMode::system ? platform::DesktopColorSchemeWatcher::shared().scheme()
                                       : platform::DesktopColorScheme::noPreference;
    if (appliedAppearance() == AppliedAppearance{mode, desktop}) {
        return;
    }
    appliedAppearance() = AppliedAppearance{mode, desktop};
    if (!platformAppearance()) {
        platformAppearance() =
            PlatformAppearance{QApplication::style()->name(), QApplication::palette()};
    }
    setStyleAndPalette(mode, desktop);
    restyleStyleSheets();
}

void followAppearanceSetting(const settings::BackgroundSyncedSettings& defaults) {
    applyAppearance(AppPreferences::appearanceMode(defaults));
    // Any change is read back: a removal of the whole file's keys brings the system appearance.
    static QMetaObject::Connection following;
    QObject::disconnect(following);
    following = QObject::connect(
        &defaults.changes(), &settings::SettingsChanges::valueChanged, qApp,
        [&defaults] { applyAppearance(AppPreferences::appearanceMode(defaults)); });
    static QMetaObject::Connection followingDesktop;
    QObject::disconnect(followingDesktop);
    followingDesktop = QObject::connect(
        &platform::DesktopColorSchemeWatcher::shared(),
        &platform::DesktopColorSchemeWatcher::schemeChanged, qApp,
        [&defaults] { applyAppearance(AppPreferences::appearanceMode(defaults)); });
}

void setAppearanceMode(AppearanceMode mode, settings::BackgroundSyncedSettings& defaults) {
    defaults.setValue(QStringLiteral("Corvane.appearanceMode"), rawValue(mode));
    applyAppearance(mode);
}

}  // namespace corvane::windows
