#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "shell/main_window_content.h"
#include "shell/repository_toolbar.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "views/kit/contrast.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/page_controls.h"
#include "views/kit/page_header.h"
#include "views/kit/text_styles.h"
#include "views/kit/warning_bar.h"
#include "windows/appearance.h"
#include "windows/repository_window.h"

// Every text and selection state of the kit's controls reads in both appearances, also in
// controls made before a live switch between them: each is drawn, and its text's colour is
// measured against the colour it is drawn on.
namespace corvane::views {
namespace {

using windows::AppearanceMode;

// The picture's most frequent colour (what the text is drawn on) and, of all the others, the
// one that stands out from it most (the text's own colour, where a stroke is drawn whole).
double measuredContrast(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb background = 0;
    int most = 0;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
        if (count.value() > most) {
            most = count.value();
            background = count.key();
        }
    }
    double best = 1;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
        best = std::max(best,
                        contrastRatio(QColor::fromRgb(count.key()), QColor::fromRgb(background)));
    }
    return best;
}

struct Control {
    std::string name;
    std::function<QWidget*(QWidget* parent)> make;
};

struct ListRow {
    QString id;
    bool operator==(const ListRow&) const = default;
};

NativeList<ListRow> listOf(bool selected) {
    NativeList<ListRow> list;
    list.rows = {ListRow{QStringLiteral("Selected row")}};
    list.id = [](const ListRow& row) { return NativeListIdentity::of(row.id); };
    list.columns = {NativeListColumn<ListRow>{
        QStringLiteral("name"), QStringLiteral("Name"), 200, true, [](const ListRow& row) {
            return NativeListText{row.id, QStringLiteral("second line"), {}, {}, {}, false};
        }}};
    list.rowHeight = 36;
    list.onSelect = [](const ListRow&) {};
    if (selected) {
        list.selectedID = NativeListIdentity::of(QStringLiteral("Selected row"));
    }
    return list;
}

std::vector<Control> kitControls() {
    return {
        {"caption", [](QWidget* p) { return captionLabel(QStringLiteral("Caption HHHH"), p); }},
        {"secondary caption",
         [](QWidget* p) { return secondaryCaption(QStringLiteral("Hint HHHH"), p); }},
        {"secondary label",
         [](QWidget* p) { return secondaryLabel(QStringLiteral("Name HHHH"), p); }},
        {"orange caption",
         [](QWidget* p) {
             return coloredCaption(QStringLiteral("Warning HHHH"), ColorRole::orange, p);
         }},
        {"red caption",
         [](QWidget* p) {
             QLabel* label = errorCaption(p);
             label->setText(QStringLiteral("Error HHHH"));
             return label;
         }},
        {"segment", [](QWidget* p) { return segmentButton(QStringLiteral("Segment HHHH"), p); }},
        {"chosen segment",
         [](QWidget* p) {
             QPushButton* button = segmentButton(QStringLiteral("Chosen HHHH"), p);
             button->setChecked(true);
             return button;
         }},
        {"page header subtitle",
         [](QWidget* p) {
             auto* header = new PageHeader(QStringLiteral("doc"), QStringLiteral("Title"), p);
             header->setSubtitle(QStringLiteral("Subtitle HHHH"));
             return header;
         }},
        {"warning bar",
         [](QWidget* p) {
             auto* bar = new WarningBar(8, p);
             bar->textLabel()->setText(QStringLiteral("Warning HHHH"));
             return bar;
         }},
        {"list row", [](QWidget* p) { return new NativeListTableView(listOf(false), p); }},
        {"selected list row",
         [](QWidget* p) {
             auto* list = new NativeListTableView(listOf(true), p);
             list->table()->setFocus();
             return list;
         }},
    };
}

struct Shown {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::vector<std::pair<std::string, QWidget*>> controls;

    Shown() {
        auto* layout = new QVBoxLayout(window.get());
        for (const Control& control : kitControls()) {
            QWidget* widget = control.make(window.get());
            layout->addWidget(widget);
            controls.emplace_back(control.name, widget);
        }
        window->resize(420, 600);
        window->show();
    }

    void expectReadable(const std::string& appearance) {
        QCoreApplication::processEvents();
        for (const auto& [name, widget] : controls) {
            SCOPED_TRACE(appearance + ", " + name);
            // The text the row names, not a bolder title or a symbol beside it.
            QWidget* drawn = widget;
            if (auto* list = qobject_cast<NativeListTableView*>(widget)) {
                drawn = list->table()->viewport();
            } else if (auto* bar = qobject_cast<WarningBar*>(widget)) {
                drawn = bar->textLabel();
            } else if (auto* subtitle =
                           widget->findChild<QWidget*>(QStringLiteral("pageHeader.subtitle"))) {
                drawn = subtitle;
            }
            const QImage image = drawn->grab().toImage();
            EXPECT_GE(measuredContrast(image), readableContrast);
            test::saveScreenshot(
                *drawn, "contrast_" + appearance + "_" +
                            QString::fromStdString(name).replace(u' ', u'_').toStdString());
        }
    }
};

TEST(KitContrast, EveryTextAndSelectionReadsInBothAppearancesAndAfterALiveSwitch) {
    for (const auto& [mode, name] :
         {std::pair{AppearanceMode::light, "light"}, std::pair{AppearanceMode::dark, "dark"}}) {
        windows::applyAppearance(mode);
        Shown made;
        made.expectReadable(name);
    }
    // Made in one appearance, shown in the other.
    windows::applyAppearance(AppearanceMode::light);
    Shown switched;
    windows::applyAppearance(AppearanceMode::dark);
    switched.expectReadable("switched_to_dark");
    windows::applyAppearance(AppearanceMode::light);
    switched.expectReadable("switched_back_to_light");
    windows::applyAppearance(AppearanceMode::system);
}

// The roles of the widget's palette that still hold the colour they had before the switch,
// where the switch changed it: a widget that missed the new palette.
std::vector<std::string> staleRoles(const QWidget& widget, const QPalette& before,
                                    const QPalette& after) {
    const std::pair<QPalette::ColorRole, const char*> roles[] = {
        {QPalette::Window, "window"},       {QPalette::WindowText, "window text"},
        {QPalette::Base, "base"},           {QPalette::Text, "text"},
        {QPalette::Button, "button"},       {QPalette::ButtonText, "button text"},
        {QPalette::Highlight, "highlight"}, {QPalette::PlaceholderText, "placeholder text"}};
    const std::pair<QPalette::ColorGroup, const char*> groups[] = {
        {QPalette::Active, "active"},
        {QPalette::Inactive, "inactive"},
        {QPalette::Disabled, "disabled"}};
    std::vector<std::string> stale;
    for (const auto& [group, groupName] : groups) {
        for (const auto& [role, roleName] : roles) {
            const QColor old = before.color(group, role);
            if (old != after.color(group, role) && widget.palette().color(group, role) == old) {
                stale.push_back(std::string(groupName) + " " + roleName);
            }
        }
    }
    return stale;
}

std::string describe(const QWidget& widget) {
    return std::string(widget.metaObject()->className()) + " \"" +
           widget.objectName().toStdString() + "\" \"" + widget.accessibleName().toStdString() +
           "\"";
}

// The widget as its window shows it: drawn on its parents, as a grab of the widget alone is
// drawn on its own palette's window colour. A tool button with its title under its symbol
// shows its title alone.
QImage asShown(QWidget& widget) {
    QRect part = widget.rect();
    if (auto* button = qobject_cast<QToolButton*>(&widget);
        button && button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) {
        part.setTop(part.height() * 3 / 5);
    }
    QWidget& window = *widget.window();
    return window.grab(QRect(widget.mapTo(&window, part.topLeft()), part.size())).toImage();
}

// Whether the widget shows a text of its own (a symbol's colours are the symbol's).
bool showsText(const QWidget& widget) {
    if (const auto* button = qobject_cast<const QToolButton*>(&widget)) {
        return !button->text().isEmpty() && button->toolButtonStyle() != Qt::ToolButtonIconOnly;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return !button->text().isEmpty();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return !label->text().isEmpty();
    }
    return true;
}

// A switch between the appearances while windows are shown reaches every widget of them: none
// keeps a colour of the appearance before, the toolbar's titles read, and so does every widget
// that carries a style sheet of its own (Qt's style sheets hold on to a palette of their own).
TEST(WindowContrast, TheToolbarAndEveryStyledWidgetFollowALiveSwitch) {
    windows::applyAppearance(AppearanceMode::light);
    test::TempRepo repo;
    repo.commit_file("file.txt", "one\n", "base");
    windows::RepositoryWindow shown(client::GitClient::Options{}, test::qpath(repo.path()));
    shown.setAttribute(Qt::WA_DeleteOnClose, false);
    shown.resize(1400, 900);
    shown.show();
    windows::RepositoryWindow empty(client::GitClient::Options{}, std::nullopt);
    empty.setAttribute(Qt::WA_DeleteOnClose, false);
    empty.resize(1100, 760);
    empty.show();
    ASSERT_TRUE(test::waitFor([&] {
        return shown.store().snapshot() != nullptr && !shown.store().isOpening() &&
               !shown.store().isRefreshInFlight() && shown.content().toolbar() != nullptr;
    }));
    shell::RepositoryToolbar& toolbar = *shown.content().toolbar();

    for (const auto& [mode, name] : {std::pair{AppearanceMode::dark, "switched_to_dark"},
                                     std::pair{AppearanceMode::light, "switched_back_to_light"}}) {
        SCOPED_TRACE(name);
        const QPalette before = QApplication::palette();
        windows::applyAppearance(mode);
        const QPalette after = QApplication::palette();
        QCoreApplication::processEvents();
        std::vector<QWidget*> styled;
        for (QWidget* window : {static_cast<QWidget*>(&shown), static_cast<QWidget*>(&empty)}) {
            QList<QWidget*> widgets = window->findChildren<QWidget*>();
            widgets.prepend(window);
            for (QWidget* widget : widgets) {
                EXPECT_EQ(staleRoles(*widget, before, after), std::vector<std::string>{})
                    << describe(*widget);
                if (!widget->styleSheet().isEmpty() && widget->isVisible()) {
                    styled.push_back(widget);
                }
            }
        }
        EXPECT_FALSE(styled.empty()) << "the toolbar's Feedback label carries a style sheet";
        for (QToolButton* button : toolbar.findChildren<QToolButton*>()) {
            SCOPED_TRACE(describe(*button));
            EXPECT_GE(measuredContrast(asShown(*button)), readableContrast);
        }
        for (QWidget* widget : styled) {
            SCOPED_TRACE(describe(*widget));
            if (showsText(*widget)) {
                EXPECT_GE(measuredContrast(asShown(*widget)), readableContrast);
            }
        }
        test::saveScreenshot(toolbar, std::string("contrast_toolbar_") + name);
    }
    windows::applyAppearance(AppearanceMode::system);
}

}  // namespace
}  // namespace corvane::views
