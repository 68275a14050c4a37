#pragma once

#include <QColor>
#include <QPalette>

#include <initializer_list>

namespace corvane::views {

// The smallest contrast between a text and what it is drawn on that reads well for everyone,
// as accessibility guidelines measure it.
inline constexpr double readableContrast = 4.5;

// The contrast ratio of two opaque colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& first, const QColor& second);

// The colour, moved step by step towards `toward` until it reaches the readable contrast on
// each of the backgrounds (or `toward` itself); opaque, so that it reads the same on any layer.
QColor readableOn(const QColor& color, const QColor& toward,
                  std::initializer_list<QColor> backgrounds);

// The palette with the roles that carry text on a fill moved where they read: the selection's
// fill under its text, and the placeholder text on windows and fields.
QPalette withReadableRoles(QPalette palette);

}  // namespace corvane::views
