/*
 * Chooses between a row and a column by comparing the summed size hints with the width; measuring
 * and layout share one spacing constant, so the choice matches the result.
 */
#include "views/kit/button_row.h"

#include <QBoxLayout>
#include <QWidget>

namespace corvane::views {
namespace {

constexpr int buttonSpacing = 6;

}  // namespace

int questionButtonRowWidth(const std::vector<QWidget*>& buttons) {
    int width = 0;
    for (const QWidget* button : buttons) {
        // Spacing counts only between buttons: widths 80 and 100 give 80 + 6 + 100 = 186.
        width += (width > 0 ? buttonSpacing : 0) + button->sizeHint().width();
    }
    return width;
}

QBoxLayout* questionButtonLayout(const std::vector<QWidget*>& buttons, int width) {
    const bool stacked = questionButtonRowWidth(buttons) > width;
    QBoxLayout* layout =
        new QBoxLayout(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    layout->setSpacing(buttonSpacing);
    // The stretch takes the spare width ahead of the buttons and so pushes the row to the trailing
    // edge.
    if (!stacked) {
        layout->addStretch(1);
    }
    for (QWidget* button : buttons) {
        layout->addWidget(button);
    }
    return layout;
}

}  // namespace corvane::views
