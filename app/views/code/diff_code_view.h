#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QFutureWatcher>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/diff_projection.h"
#include "views/code/screen_lines.h"
#include "views/code/syntax_highlighter.h"

class QMenu;

namespace corvane::views {

class DiffLineNumberGutter;

// Shows one diff projection as read-only monospaced text with a line-number gutter. It paints
// only the rows on screen, and of a long row only the part on screen, so that a diff of a
// million lines or a row of megabytes costs what the window shows. Rows can be selected whole
// from the gutter (mouse, Up/Down with Shift, Escape) and text can be selected by character;
// copies leave out prefixes and headers and keep each line's own ending.
class DiffCodeView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    static constexpr int bothSidesGutterWidth = 94;
    static constexpr int oneSideGutterWidth = 52;
    // The width of one column of line numbers, at least.
    static constexpr int narrowestNumberWidth = 36;

    // `showsBothSides`: the gutter shows old and new numbers (unified), else one side's.
    explicit DiffCodeView(bool showsBothSides, QWidget* parent = nullptr);
    ~DiffCodeView() override;

    // Replaces what is shown. With `contentReplaced` the selection and the row anchor go; the
    // scroll position stays unless `scrollToTop`.
    void setProjection(std::shared_ptr<const store::DiffCodeProjection> projection,
                       bool contentReplaced, bool scrollToTop);
    const store::DiffCodeProjection& projection() const { return *m_projection; }
    const std::shared_ptr<const store::DiffCodeProjection>& projectionHandle() const {
        return m_projection;
    }

    void setWrapsLines(bool wraps);
    bool wrapsLines() const { return m_wraps; }
    // The file shown: chooses syntax colouring. Absent: no colouring.
    void setFilePath(const std::optional<QString>& path);
    // Search matches (display ranges, text order) and the index of the current one, or -1.
    void setSearchMatches(std::vector<store::TextRange> matches, qsizetype current);
    const std::vector<store::TextRange>& searchMatches() const { return m_matches; }
    void setCurrentSearchMatch(qsizetype current);
    // The header row of the selected hunk, emphasised.
    void setEmphasizedRow(std::optional<qsizetype> row);
    // The lines the store holds selected: outlined when added or removed, filled in the gutter.
    void setSelectedSources(const store::DiffSourceSet& sources);

    struct LineActions {
        std::function<void()> apply;
        std::function<void()> discard;
        std::function<bool()> canApply;
        std::function<bool()> canDiscard;
    };
    // A working diff offers its line actions in the menus; other diffs are read-only.
    void setLineActions(std::optional<LineActions> actions);
    void setAllowsSideCopy(bool allows) { m_allowsSideCopy = allows; }

    store::TextRange selectedRange() const;
    // Selects display text as the program does; no selection report follows.
    void setSelectedRange(store::TextRange range);
    // Drops the selection and the row anchor as the program does; no report follows.
    void resetSelection();
    std::optional<qsizetype> logicalAnchor() const { return m_logicalAnchor; }
    std::optional<qsizetype> logicalEnd() const { return m_logicalEnd; }
    // Selects a whole row, or extends from the anchor to it; an index that is no line row
    // clears the line selection instead.
    void selectLogicalRow(qsizetype row, bool extending);
    void clearLineSelection();
    // Puts the selection's code on the clipboard; false (and the clipboard untouched) when the
    // selection holds no code of that side.
    bool copySelection(store::DiffCopySide side);
    QMenu* lineActionsMenu(QWidget* parent);

    void scrollToRow(qsizetype row);
    // The row under a point of the viewport (any kind of row), or -1.
    qsizetype rowAt(QPoint viewportPoint) const;
    // The line row under a point of the viewport, as the gutter picks rows, or -1.
    qsizetype lineRowAt(QPoint viewportPoint) const;
    // Where the row's first screen line is, in viewport coordinates (may lie off screen).
    QRect rowRect(qsizetype row) const;
    // The display offset under a point of the viewport.
    qsizetype positionAt(QPoint viewportPoint) const;
    // The rows on screen, first and last (empty projection: -1, -1).
    std::pair<qsizetype, qsizetype> visibleRows() const;
    DiffLineNumberGutter* gutter() const { return m_gutter; }
    // The width of one column of line numbers in the gutter, and the font they are drawn in.
    int numberColumnWidth() const { return m_numberWidth; }
    const QFont& codeFont() const { return m_font; }

    // Side-by-side panes keep each row at the same height on both sides: with wrapping, a row
    // takes the larger number of screen lines of the two.
    void linkRowHeights(DiffCodeView* partner);
    // Screen lines of one row at this view's current width.
    qsizetype ownScreenLines(qsizetype row) const;
    // Whether the layout matches what is shown. A large diff is laid out on a worker; until its
    // layout arrives every row is shown as one screen line.
    bool isLaidOut() const { return !m_layoutPending; }
    // Scrolls to a place; when the layout is still on its way, again once it has arrived.
    void restoreScroll(int horizontal, int vertical);

  signals:
    // The user changed the selection (pointer, keys, menus).
    void selectionEdited();
    // The user cleared a line selection that had no text selected: the host drops its lines.
    void lineSelectionCleared();
    // A layout made on a worker is in use: the view is laid out.
    void laidOut();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    friend class DiffLineNumberGutter;

    void relayout();
    void fitGutter();
    void placeGutter();
    void layoutArrived();
    void adoptLayout(std::shared_ptr<const ScreenLines> layout);
    // The rows break into several screen lines by the layout at hand.
    bool laidOutWrapped() const { return !m_layout->lineStarts.empty(); }
    void updateScrollBars();
    qsizetype columns() const;
    qsizetype screenLinesOf(qsizetype row) const;
    qsizetype firstScreenLine(qsizetype row) const;
    qsizetype totalScreenLines() const;
    qsizetype rowOfScreenLine(qsizetype line) const;
    int textLeft() const;
    void paintRowSegment(QPainter& painter, const store::DiffProjectionRow& row, qsizetype index,
                         qsizetype segmentStart, qsizetype segmentStartColumn,
                         qsizetype segmentLength, int y);
    // The syntax spans around [from, to) of row `index` (whose text is `text`), reusing the
    // scan of the screen line painted before it when that scan covers this one.
    const std::vector<SyntaxSpan>& syntaxSpans(qsizetype index, QStringView text, qsizetype from,
                                               qsizetype to);
    // A row's text without its line break.
    QStringView rowContent(qsizetype row) const;
    // Where the row's screen lines start (offsets into its text) at the layout's width; valid
    // until the next call.
    const std::vector<qsizetype>& wrapStarts(qsizetype row) const;
    // A long row's column checkpoints when the layout holds them (see ScreenLines), else null.
    const std::vector<qsizetype>* columnCheckpoints(qsizetype row) const;
    void moveLineSelection(int step, bool extending);
    void setSelectionInternal(qsizetype anchor, qsizetype caret);
    void appendLineActions(QMenu* menu);
    bool canCopy(store::DiffCopySide side) const;
    void emitEdited();

    std::shared_ptr<const store::DiffCodeProjection> m_projection;
    DiffLineNumberGutter* m_gutter = nullptr;
    DiffCodeView* m_partner = nullptr;
    bool m_showsBothSides = true;
    bool m_wraps = false;
    bool m_highlights = false;
    bool m_allowsSideCopy = false;
    QFont m_font;
    QFont m_boldFont;
    qreal m_charWidth = 7;
    int m_numberWidth = narrowestNumberWidth;
    int m_lineHeight = 16;
    std::shared_ptr<const ScreenLines> m_layout;
    // The layout on its way from a worker, and how to stop it once it is no longer wanted.
    bool m_layoutPending = false;
    ScreenLinesRequest m_pendingRequest;
    std::shared_ptr<std::atomic<bool>> m_layoutStop;
    QFutureWatcher<std::shared_ptr<const ScreenLines>>* m_layoutWatcher = nullptr;
    // Where to scroll once the pending layout has arrived: a place, or a row to bring on screen.
    std::optional<std::pair<int, int>> m_pendingScroll;
    std::optional<qsizetype> m_pendingRow;
    mutable std::vector<qsizetype> m_wrapScratch;
    // The syntax scan of the row being painted, and the stretch of its text it covered.
    struct SpanScan {
        qsizetype row = -1;
        qsizetype from = 0;
        qsizetype to = 0;
        std::vector<SyntaxSpan> spans;
    };
    SpanScan m_spans;
    std::vector<store::TextRange> m_matches;
    qsizetype m_currentMatch = -1;
    std::optional<qsizetype> m_emphasizedRow;
    store::DiffSourceSet m_selectedSources;
    std::optional<LineActions> m_lineActions;
    qsizetype m_selectionAnchor = 0;
    qsizetype m_selectionCaret = 0;
    std::optional<qsizetype> m_logicalAnchor;
    std::optional<qsizetype> m_logicalEnd;
    bool m_dragging = false;
};

// The strip left of a diff's text: old and new line numbers, the change marker, the rows the
// store holds selected; clicks, drags and keys here select whole lines.
class DiffLineNumberGutter : public QWidget {
    Q_OBJECT

  public:
    explicit DiffLineNumberGutter(DiffCodeView& view);
    // What assistive technology reads: the selected line rows, or how to use the gutter.
    QString accessibleValue() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void handlePointer(QPoint point, bool extending, bool dragging);
    DiffCodeView& m_view;
    // The row pressed when it alone was selected: released on it, the click unselects it.
    qsizetype m_unselectRow = -1;
};

}  // namespace corvane::views
