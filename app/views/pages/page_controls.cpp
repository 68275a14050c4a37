/*
 * Makes small widgets for a given parent and returns them unplaced and unconnected, leaving layout
 * and click handling to the caller.
 */
#include "views/pages/page_controls.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include "platform/icons.h"
#include "views/kit/plain_label.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

QToolButton* pageIconButton(const QString& symbol, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    // Auto-raise draws the button's frame only while the pointer is over it.
    button->setAutoRaise(true);
    button->setIcon(platform::symbolIcon(symbol));
    button->setToolTip(label);
    // The button has only an icon, so without this name a screen reader would have no text for it.
    button->setAccessibleName(label);
    return button;
}

QFrame* pageDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(textFont(TextStyle::caption, label->font()));
    return label;
}

}  // namespace corvane::views
