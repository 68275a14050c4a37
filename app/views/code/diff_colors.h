/*
 * Maps diff rows, overlays and syntax tokens to colours through static functions that keep no
 * state. Theme-dependent colours are read from the caller's palette on each call, while the
 * change, search-match and most token colours are fixed RGB values.
 */
#pragma once

#include <QColor>
#include <QPalette>

#include "store/diff_projection.h"
#include "views/code/syntax_highlighter.h"

namespace corvane::views {

// The colours of diff rows, overlays and code tokens.
struct DiffColors {
    QColor foreground;
    QColor background;

    // Works on its own copy, so the caller's colour is unchanged. The alpha (0 to 1) replaces any
    // the colour had: 0.5 given 0.35 becomes 0.35, not 0.175.
    static QColor withAlpha(QColor color, qreal alpha) {
        color.setAlphaF(static_cast<float>(alpha));
        return color;
    }
    static QColor green() { return QColor(0x28, 0xa7, 0x45); }
    static QColor red() { return QColor(0xd7, 0x3a, 0x49); }
    static QColor blue() { return QColor(0x03, 0x66, 0xd6); }

    static DiffColors forRow(const store::DiffProjectionRow& row, const QPalette& palette) {
        using bindings::DiffLineKind;
        // Must come before the switch, which looks at the kind alone: an addition row with neither
        // number would otherwise turn green. Metadata is exempt so that it stays blue even without
        // numbers.
        if (row.kind() != DiffLineKind::metadata && !row.oldNumber() && !row.newNumber()) {
            // The empty partner of a line on the other side.
            return {palette.color(QPalette::PlaceholderText),
                    withAlpha(palette.color(QPalette::Mid), 0.12)};
        }
        switch (row.kind()) {
            case DiffLineKind::addition:
                return {green(), withAlpha(green(), 0.10)};
            case DiffLineKind::deletion:
                return {red(), withAlpha(red(), 0.10)};
            case DiffLineKind::metadata:
                return {blue(), withAlpha(blue(), 0.08)};
            // Leaves the switch for the plain text colour below; the transparent background lets
            // whatever is painted beneath show through.
            case DiffLineKind::context:
                break;
        }
        return {palette.color(QPalette::Text), Qt::transparent};
    }
    static QColor selectedHunk(const QPalette& palette) {
        return withAlpha(palette.color(QPalette::Highlight), 0.2);
    }
    static QColor currentMatch() { return withAlpha(QColor(0xff, 0x95, 0x00), 0.45); }
    static QColor otherMatch() { return withAlpha(QColor(0xff, 0xcc, 0x00), 0.28); }
    static QColor textSelection(const QPalette& palette) {
        return withAlpha(palette.color(QPalette::Highlight), 0.35);
    }
    static QColor selectedLineOutline(const QPalette& palette) {
        return palette.color(QPalette::Highlight);
    }
    static QColor forToken(SyntaxToken token, const QPalette& palette) {
        switch (token) {
            case SyntaxToken::keyword:
                return QColor(0xaf, 0x52, 0xde);
            case SyntaxToken::number:
                return QColor(0xff, 0x95, 0x00);
            case SyntaxToken::string:
                return QColor(0xff, 0x3b, 0x30);
            // Comments share the palette's placeholder colour, so unlike the other tokens they
            // follow the theme.
            case SyntaxToken::comment:
                break;
        }
        return palette.color(QPalette::PlaceholderText);
    }
};

}  // namespace corvane::views
