/*
 * Computes a centred position as plain geometry, then applies it to a window using its owner's
 * frame or its screen.
 */
#include "views/kit/window_placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace corvane::views {

QPoint originOver(const QRect& ownerFrame, const QSize& size,
                  const std::optional<QRect>& availableArea) {
    const QPoint centre =
        ownerFrame.topLeft() + QPoint(ownerFrame.width() / 2, ownerFrame.height() / 2);
    int x = centre.x() - size.width() / 2;
    int y = centre.y() - size.height() / 2;
    if (availableArea) {
        const QRect& area = *availableArea;
        // QRect::right() is left + width - 1, so the true edge is computed here.
        const int right = area.left() + area.width();
        const int bottom = area.top() + area.height();
        // With an area from 0 to 1000, a 300 wide window at 850 moves to 700. One 1200 wide gets
        // 0, as the inner maximum stops the limit from going negative.
        x = std::min(std::max(x, area.left()), std::max(area.left(), right - size.width()));
        y = std::min(std::max(y, area.top()), std::max(area.top(), bottom - size.height()));
    }
    return {x, y};
}

void placeOver(QWidget& window, const QWidget* owner) {
    const QSize size = window.frameGeometry().size();
    if (!owner) {
        if (const QScreen* screen = window.screen()) {
            // The screen's area serves as both owner and limit.
            window.move(originOver(screen->availableGeometry(), size, screen->availableGeometry()));
        }
        return;
    }
    const QScreen* screen = owner->screen();
    window.move(originOver(owner->frameGeometry(), size,
                           screen ? std::optional(screen->availableGeometry()) : std::nullopt));
}

}  // namespace corvane::views
