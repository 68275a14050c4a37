#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_support/app_testing.h"
#include "views/kit/contrast.h"
#include "views/kit/native_list_table_view.h"
#include "views/kit/page_controls.h"
#include "views/kit/page_header.h"
#include "views/kit/text_styles.h"
#include "views/kit/warning_bar.h"
#include "windows/appearance.h"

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

}  // namespace
}  // namespace corvane::views
