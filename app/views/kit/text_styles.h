#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QSize>

class QLabel;

namespace corvane::views {

// The text styles the views name, each a size in points of the desktop's own fonts, set as Qt
// logical pixels so that a style looks the same size on every screen scale.
enum class TextStyle {
    // 13: lists' navigation rows, body text.
    body,
    // 12: rows of the reference lists.
    row,
    // 11 semibold: the upper-cased headings of a list.
    sectionHeading,
    // 11: secondary lines of controls.
    small,
    // 10: the second line of a row, badges, empty-state texts.
    caption,
    // 13 semibold: emphasised names.
    headline,
    // 17 semibold: the title of a page.
    title,
};

QFont textFont(TextStyle style);
QFont textFont(TextStyle style, const QFont& base);
int pointSize(TextStyle style);

// The colours the views name, for the palette in use, light or dark.
enum class ColorRole {
    // The palette's text.
    primary,
    // Subdued text and symbols: captions, inactive symbols.
    secondary,
    // The selection accent: marks of the item a page is about.
    accent,
    red,
    orange,
    // Behind lists and pages, and behind bars of controls.
    windowBackground,
    controlBackground,
    separator,
};

QColor colorFor(ColorRole role, const QPalette& palette);
// Gives a label's text the role's colour for its own palette.
void setLabelColor(QLabel& label, ColorRole role);
bool isDarkPalette(const QPalette& palette);

// The icon drawn in one colour at the given logical size, for symbols that follow a colour role.
QPixmap tintedPixmap(const QIcon& icon, QSize size, qreal devicePixelRatio, const QColor& color);

}  // namespace corvane::views
