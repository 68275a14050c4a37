#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace corvane::views {

// Where a window of the given size goes so that it is centred over its owner's frame and kept on
// the owner's screen (its available area, when known): a window larger than that area sits at
// its left or top edge.
QPoint originOver(const QRect& ownerFrame, const QSize& size,
                  const std::optional<QRect>& availableArea);

// Moves the window over its owner; without an owner it is centred on its screen.
void placeOver(QWidget& window, const QWidget* owner);

}  // namespace corvane::views
