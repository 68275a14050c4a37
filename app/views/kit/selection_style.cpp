#include "views/kit/selection_style.h"

#include <QPainter>
#include <QStyleOption>

namespace corvane::views {

namespace {

bool isChosen(const QStyleOption& option) {
    return (option.state & QStyle::State_On) && (option.state & QStyle::State_Enabled);
}

void fillChosen(const QStyleOption& option, QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(option.palette.color(QPalette::Active, QPalette::Highlight));
    painter.drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.restore();
}

// The option with its label's colours turned to the selection's text.
template <class Option>
Option chosenLabel(const Option& option) {
    Option chosen = option;
    const QColor text = option.palette.color(QPalette::Active, QPalette::HighlightedText);
    chosen.palette.setColor(QPalette::ButtonText, text);
    chosen.palette.setColor(QPalette::WindowText, text);
    return chosen;
}

}  // namespace

SelectionStyle::SelectionStyle(QStyle* base) : QProxyStyle(base) {}

void SelectionStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if ((element == PE_PanelButtonCommand || element == PE_PanelButtonTool) && option &&
        isChosen(*option)) {
        fillChosen(*option, *painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SelectionStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    if (element == CE_PushButtonLabel && option && isChosen(*option)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            const QStyleOptionButton chosen = chosenLabel(*button);
            QProxyStyle::drawControl(element, &chosen, painter, widget);
            return;
        }
    }
    if (element == CE_ToolButtonLabel && option && isChosen(*option)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            const QStyleOptionToolButton chosen = chosenLabel(*button);
            QProxyStyle::drawControl(element, &chosen, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void SelectionStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    // A tool button draws its panel and label from here; an auto-raised one that is chosen
    // gets the chosen panel too.
    if (control == CC_ToolButton && option && isChosen(*option)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            fillChosen(*button, *painter);
            QStyleOptionToolButton chosen = chosenLabel(*button);
            chosen.state &= ~(State_On | State_Sunken | State_Raised | State_AutoRaise);
            chosen.rect = subControlRect(control, button, SC_ToolButton, widget);
            QStyleOptionToolButton label = chosen;
            label.rect = chosen.rect.adjusted(2, 2, -2, -2);
            drawControl(CE_ToolButtonLabel, &label, painter, widget);
            if (button->state & State_HasFocus) {
                QStyleOptionFocusRect focus;
                focus.QStyleOption::operator=(*button);
                focus.rect = chosen.rect.adjusted(3, 3, -3, -3);
                drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
            }
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

}  // namespace corvane::views
