#include "views/diff/side_by_side_view.h"

#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "views/diff/diff_code_view.h"

namespace corvane::views {

SideBySideDiffView::SideBySideDiffView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_old = new DiffCodeView(false, m_splitter);
    m_new = new DiffCodeView(false, m_splitter);
    m_old->setMinimumWidth(120);
    m_new->setMinimumWidth(120);
    m_splitter->addWidget(m_old);
    m_splitter->addWidget(m_new);
    m_old->linkRowHeights(m_new);
    m_new->linkRowHeights(m_old);
    layout->addWidget(m_splitter);
    for (auto [from, to] : {std::pair(m_old, m_new), std::pair(m_new, m_old)}) {
        connect(from->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, to](int value) {
            if (m_synchronizing) {
                return;
            }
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
    auto oldProjection = std::make_shared<const store::DiffCodeProjection>(store::sideProjection(rows, true));
    auto newProjection = std::make_shared<const store::DiffCodeProjection>(store::sideProjection(rows, false));
    setRows(std::move(rows), std::move(oldProjection), std::move(newProjection), contentReplaced,
            scrollToTop);
}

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

void SideBySideDiffView::paneEdited(DiffCodeView* pane) {
    DiffCodeView* other = pane == m_old ? m_new : m_old;
    if (other->selectedRange().length > 0 || other->logicalAnchor()) {
        other->resetSelection();
    }
    emit selectionEdited();
}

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
