/*
 * Shows the two sides of a diff in two code views that act as one: row heights are linked,
 * vertical scrolling is mirrored, and a selection in one pane clears the other's. Rows come in
 * through setRows, which hands each pane its own projection. The divider is held away from the
 * edges in two ways: a drag is clamped as it happens, and a pane squeezed by a resize is noticed
 * by the event filter, which queues balanceDivider.
 */
#include "views/diff/side_by_side_view.h"

#include <QEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "views/code/diff_code_view.h"

namespace corvane::views {

SideBySideDiffView::SideBySideDiffView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_old = new DiffCodeView(false, m_splitter);
    m_new = new DiffCodeView(false, m_splitter);
    // The edge distance is kept by the divider's own rules below, not by the panes' least
    // widths: a pane the splitter has squeezed (a narrower window, a layout saved elsewhere)
    // must stay visible as such, so that the divider can go back to the middle.
    m_old->setMinimumWidth(1);
    m_new->setMinimumWidth(1);
    m_splitter->addWidget(m_old);
    m_splitter->addWidget(m_new);
    // Linked in both directions, since either side may hold the taller wrapped row.
    m_old->linkRowHeights(m_new);
    m_new->linkRowHeights(m_old);
    layout->addWidget(m_splitter);
    m_splitter->installEventFilter(this);
    m_old->installEventFilter(this);
    // A dragged divider stops at the edge distance; connected before anything that saves the
    // position, so that what is saved is where it stopped.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this](int position) {
        // With an edge distance of 100 and a splitter 601 wide, farthest is 500: a drag to 550 is
        // set back to panes of 500 and 100.
        const int farthest = m_splitter->width() - m_splitter->handleWidth() - edgeDistance;
        // Too narrow to keep the distance on both sides; std::clamp also requires that its lower
        // bound not exceed the upper.
        if (farthest < edgeDistance) {
            return;
        }
        const int kept = std::clamp(position, edgeDistance, farthest);
        if (kept != position) {
            m_splitter->setSizes({kept, m_splitter->width() - m_splitter->handleWidth() - kept});
        }
    });
    for (auto [from, to] : {std::pair(m_old, m_new), std::pair(m_new, m_old)}) {
        connect(from->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, to](int value) {
            if (m_synchronizing) {
                return;
            }
            // Setting the other bar emits its own valueChanged. Without the flag that would come
            // back here, and a pane with a shorter range would pull the first one back to its
            // limit.
            m_synchronizing = true;
            to->verticalScrollBar()->setValue(value);
            m_synchronizing = false;
        });
        connect(from, &DiffCodeView::selectionEdited, this, [this, from] { paneEdited(from); });
        connect(from, &DiffCodeView::lineSelectionCleared, this,
                &SideBySideDiffView::lineSelectionCleared);
    }
}

void SideBySideDiffView::setRows(std::vector<store::SideBySideDiffRow> rows, bool contentReplaced,
                                 bool scrollToTop) {
    // Both projections are made before the rows are moved on below; after the move there would be
    // nothing left to read.
    auto oldProjection =
        std::make_shared<const store::DiffCodeProjection>(store::sideProjection(rows, true));
    auto newProjection =
        std::make_shared<const store::DiffCodeProjection>(store::sideProjection(rows, false));
    setRows(std::move(rows), std::move(oldProjection), std::move(newProjection), contentReplaced,
            scrollToTop);
}

// For callers that already hold the projections. They are taken as given, so both must be made
// from these same rows, or the panes would no longer match row for row.
void SideBySideDiffView::setRows(std::vector<store::SideBySideDiffRow> rows,
                                 std::shared_ptr<const store::DiffCodeProjection> oldProjection,
                                 std::shared_ptr<const store::DiffCodeProjection> newProjection,
                                 bool contentReplaced, bool scrollToTop) {
    m_rows = std::move(rows);
    m_old->setProjection(std::move(oldProjection), contentReplaced, scrollToTop);
    m_new->setProjection(std::move(newProjection), contentReplaced, scrollToTop);
}

void SideBySideDiffView::setWrapsLines(bool wraps) {
    m_old->setWrapsLines(wraps);
    m_new->setWrapsLines(wraps);
}

bool SideBySideDiffView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_splitter &&
         (event->type() == QEvent::Resize || event->type() == QEvent::Show)) ||
        (watched == m_old && event->type() == QEvent::Resize)) {
        // After the splitter has given its panes their new widths.
        QMetaObject::invokeMethod(this, &SideBySideDiffView::balanceDivider, Qt::QueuedConnection);
    }
    // Moving the divider resizes the old pane, so this also reports widths during a drag. A
    // missing size is reported as 0.
    if (watched == m_old && event->type() == QEvent::Resize) {
        const QList<int> sizes = m_splitter->sizes();
        emit paneWidthsChanged(sizes.value(0), sizes.value(1));
    }
    return QWidget::eventFilter(watched, event);
}

// Puts the divider back in the middle if a pane is narrower than the edge distance, and otherwise
// leaves the user's position alone. Its own setSizes resizes the old pane and queues another call,
// which then finds the sizes in range and stops.
void SideBySideDiffView::balanceDivider() {
    const int width = m_splitter->width();
    const QList<int> sizes = m_splitter->sizes();
    if (!m_splitter->isVisible() || width <= 2 * edgeDistance) {
        return;
    }
    const int panes = width - m_splitter->handleWidth();
    if (sizes.size() == 2 && sizes[0] >= edgeDistance && sizes[0] <= panes - edgeDistance) {
        return;
    }
    // The second pane gets the remainder, so an odd width loses nothing: 799 becomes 399 and 400.
    m_splitter->setSizes({panes / 2, panes - panes / 2});
}

void SideBySideDiffView::paneEdited(DiffCodeView* pane) {
    DiffCodeView* other = pane == m_old ? m_new : m_old;
    // A pane may have an anchor with no selected text, and that has to go too, or the other side
    // would still hold the start of a selection.
    if (other->selectedRange().length > 0 || other->logicalAnchor()) {
        other->resetSelection();
    }
    emit selectionEdited();
}

// Lists the old side's lines before the new side's, and leaves out rows that have no source line.
std::vector<store::DiffSourceLine> SideBySideDiffView::selectedSources() const {
    std::vector<store::DiffSourceLine> sources;
    for (const DiffCodeView* pane : {m_old, m_new}) {
        for (const auto& row : pane->projection().rowsIntersecting(pane->selectedRange())) {
            if (row.source()) {
                sources.push_back(*row.source());
            }
        }
    }
    return sources;
}

}  // namespace corvane::views
