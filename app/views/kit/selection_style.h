#pragma once

#include <QProxyStyle>

namespace corvane::views {

// The application's style over the one chosen for the appearance: a chosen segment of a
// segmented control, and every other checked push or tool button, is drawn in the selection's
// colours of the palette in use, so that it is told from the others in light and dark alike
// (a style's own checked look barely differs in a dark palette). Where the desktop names no icon
// theme, the standard icons are the base style's own, found without searching the fallback theme.
class SelectionStyle : public QProxyStyle {
    Q_OBJECT

  public:
    // Takes the base style.
    explicit SelectionStyle(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    QPixmap standardPixmap(StandardPixmap pixmap, const QStyleOption* option = nullptr,
                           const QWidget* widget = nullptr) const override;
};

}  // namespace corvane::views
