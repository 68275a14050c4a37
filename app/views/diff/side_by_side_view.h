#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "store/diff_projection.h"

class QSplitter;

namespace corvane::views {

class DiffCodeView;

// A text diff as two panes, the old file left and the new file right, one row pair per line:
// rows stay level (with wrapping a row takes the taller side's height), both panes scroll
// together vertically, and only one pane holds a selection at a time.
class SideBySideDiffView : public QWidget {
    Q_OBJECT

  public:
    explicit SideBySideDiffView(QWidget* parent = nullptr);

    // Shows new rows; the selections go when the content changed.
    void setRows(std::vector<store::SideBySideDiffRow> rows, bool contentReplaced,
                 bool scrollToTop);
    // The same with both panes' projections of the rows already made (off the main thread).
    void setRows(std::vector<store::SideBySideDiffRow> rows,
                 std::shared_ptr<const store::DiffCodeProjection> oldProjection,
                 std::shared_ptr<const store::DiffCodeProjection> newProjection,
                 bool contentReplaced, bool scrollToTop);
    const std::vector<store::SideBySideDiffRow>& rows() const { return m_rows; }
    std::vector<store::SideBySideDiffRow> takeRows() { return std::exchange(m_rows, {}); }
    void setWrapsLines(bool wraps);
    DiffCodeView* oldPane() const { return m_old; }
    DiffCodeView* newPane() const { return m_new; }
    QSplitter* splitter() const { return m_splitter; }
    // The divider goes back to the middle when a pane is narrower than the edge distance and
    // the view is wide enough for both; the tab's window keeps its place per repository.
    void balanceDivider();
    static constexpr int edgeDistance = 120;
    // The source lines under the selection of the pane that holds one, in row order.
    std::vector<store::DiffSourceLine> selectedSources() const;

  signals:
    // The panes' widths changed: a caption row above them follows.
    void paneWidthsChanged(int oldWidth, int newWidth);
    void selectionEdited();
    void lineSelectionCleared();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void paneEdited(DiffCodeView* pane);

    std::vector<store::SideBySideDiffRow> m_rows;
    QSplitter* m_splitter = nullptr;
    DiffCodeView* m_old = nullptr;
    DiffCodeView* m_new = nullptr;
    bool m_synchronizing = false;
};

}  // namespace corvane::views
