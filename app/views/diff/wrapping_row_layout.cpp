/*
 * Arranges child items in rows that wrap, with arrange() doing both the measuring and the placing.
 * heightForWidth() runs it dry to learn the height a width needs, and setGeometry() runs it again
 * to move the items, so both break rows by the same rule. Items whose isEmpty() holds, such as
 * those of hidden widgets, are skipped and leave no gap.
 */
#include "views/diff/wrapping_row_layout.h"

#include <QWidget>

#include <algorithm>

namespace corvane::views {

WrappingRowLayout::WrappingRowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing) {}

// The layout owns the item objects but not the widgets in them, which belong to their parent
// widget.
WrappingRowLayout::~WrappingRowLayout() {
    for (QLayoutItem* item : m_items) {
        delete item;
    }
}

void WrappingRowLayout::addItem(QLayoutItem* item) {
    m_items.push_back(item);
}

int WrappingRowLayout::count() const {
    return static_cast<int>(m_items.size());
}

QLayoutItem* WrappingRowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

// Ownership passes to the caller, since the destructor no longer sees the item.
QLayoutItem* WrappingRowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = m_items[static_cast<std::size_t>(index)];
    m_items.erase(m_items.begin() + index);
    return item;
}

Qt::Orientations WrappingRowLayout::expandingDirections() const {
    return {};
}

int WrappingRowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

// Every item can have a row to itself, so the widest and the tallest set the minimum: 40x20 and
// 90x16 give 90x20 plus the margins.
QSize WrappingRowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize WrappingRowLayout::sizeHint() const {
    // One row when there is room for it.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        width += (width > 0 ? m_horizontalSpacing : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void WrappingRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrappingRowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    // Items of a row share its height and are centred in it, so rows are measured first.
    std::vector<std::pair<QLayoutItem*, QPoint>> row;
    const auto finishRow = [&] {
        if (place) {
            for (auto& [item, origin] : row) {
                const QSize hint = item->sizeHint();
                item->setGeometry(
                    QRect(QPoint(origin.x(), origin.y() + (rowHeight - hint.height()) / 2), hint));
            }
        }
        row.clear();
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // right() is x + width - 1, hence the + 1. In a width of 100 with spacing 8 and items of
        // 40, x goes 0, 48, 96, and the third item would end at 136, so it wraps. An item wider
        // than the area is still placed, because an empty row never wraps.
        if (!row.empty() && x + hint.width() > area.right() + 1) {
            // Must run before rowHeight is cleared, as it centres the finished row by that height.
            finishRow();
            x = area.x();
            y += rowHeight + m_verticalSpacing;
            rowHeight = 0;
        }
        row.emplace_back(item, QPoint(x, y));
        x += hint.width() + m_horizontalSpacing;
        rowHeight = std::max(rowHeight, hint.height());
    }
    finishRow();
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace corvane::views
