#include "views/kit/selection_style.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleOption>

#include "platform/icons.h"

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

// Qt's styles look a standard icon up in the icon theme first whenever the application follows
// the desktop's settings. Where the desktop names no theme, that search reads the fallback
// theme's index (about 9 ms for the first icon of the first window) and finds none of the
// standard icons there, so the result is the style's own icon either way: not following the
// desktop for the length of the call skips only the search, and every standard icon comes out
// the same.
class ThemeSearchSkipped {
  public:
    ThemeSearchSkipped()
        : m_following(QGuiApplication::desktopSettingsAware()),
          m_skips(!platform::searchesIconTheme()) {
        if (m_skips) {
            QGuiApplication::setDesktopSettingsAware(false);
        }
    }
    ~ThemeSearchSkipped() {
        if (m_skips) {
            QGuiApplication::setDesktopSettingsAware(m_following);
        }
    }
    ThemeSearchSkipped(const ThemeSearchSkipped&) = delete;
    ThemeSearchSkipped& operator=(const ThemeSearchSkipped&) = delete;

  private:
    bool m_following;
    bool m_skips;
};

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

QIcon SelectionStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                   const QWidget* widget) const {
    const ThemeSearchSkipped skipped;
    return QProxyStyle::standardIcon(icon, option, widget);
}

QPixmap SelectionStyle::standardPixmap(StandardPixmap pixmap, const QStyleOption* option,
                                       const QWidget* widget) const {
    const ThemeSearchSkipped skipped;
    return QProxyStyle::standardPixmap(pixmap, option, widget);
}

}  // namespace corvane::views
