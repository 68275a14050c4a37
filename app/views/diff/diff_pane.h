#pragma once

#include <QColor>
#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/diff_projection.h"
#include "store/repository_store.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

namespace corvane::views {
class TabSheetHost;
}

namespace corvane::views {

class DiffCodeView;
class FilePreviewPairView;
class MiddleElidedLabel;
class SideBySideDiffView;

// The diff of the change selected in the change lists: header, layout and search toolbar, the
// hunk and line action bar, the diff unified or side by side, and the state of its loading.
// Everything it shows is the store's; every control calls the store.
class DiffPane : public QWidget {
    Q_OBJECT

  public:
    explicit DiffPane(store::RepositoryStore& store, QWidget* parent = nullptr);

    DiffCodeView* unifiedView() const { return m_unified; }
    SideBySideDiffView* sideBySideView() const { return m_sideBySide; }
    QLineEdit* searchField() const { return m_search; }
    QLabel* matchStatus() const { return m_matchStatus; }
    QToolButton* nextMatchButton() const { return m_nextMatch; }
    QToolButton* previousMatchButton() const { return m_previousMatch; }
    QToolButton* unifiedButton() const { return m_unifiedButton; }
    QToolButton* sideBySideButton() const { return m_sideBySideButton; }
    QCheckBox* wrapLinesBox() const { return m_wrap; }
    QPushButton* hunkActionButton() const { return m_hunkAction; }
    QPushButton* hunkDiscardButton() const { return m_hunkDiscard; }
    // The Hunk Actions menu: stage or unstage, discard, and copy or save the hunk as a patch.
    QToolButton* hunkActionsButton() const { return m_hunkMenu; }
    QPushButton* linesActionButton() const { return m_linesAction; }
    QPushButton* linesDiscardButton() const { return m_linesDiscard; }
    // The menu that holds the line buttons where they do not fit.
    QToolButton* linesMenuButton() const { return m_linesMenu; }
    QToolButton* nextHunkButton() const { return m_nextHunk; }
    QLabel* hunkPositionLabel() const { return m_hunkPosition; }
    MiddleElidedLabel* hunkHeaderLabel() const { return m_hunkHeader; }
    QLabel* hunkStatusLabel() const { return m_hunkStatus; }
    // Below the diff: the selected lines' actions and the status line.
    QWidget* selectionBar() const { return m_selectionBar; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    QWidget* truncationBar() const { return m_truncation; }
    QLabel* truncationLabel() const { return m_truncationText; }
    QStackedWidget* content() const { return m_content; }
    QLabel* noTextTitle() const { return m_noTextTitle; }
    QLabel* noTextDetail() const { return m_noTextDetail; }
    // A conflicted file: what it is and the way to the Conflicts page.
    QWidget* conflictState() const { return m_conflictState; }
    QPushButton* viewConflictsButton() const { return m_viewConflicts; }
    // The no-hunk summary's Preview action.
    QPushButton* previewButton() const { return m_preview; }
    // The before and after previews of a change a preview provider claims; made when first
    // asked for.
    FilePreviewPairView* previewPair() const;
    QLabel* statusSymbol() const { return m_symbol; }
    MiddleElidedLabel* pathLabel() const { return m_path; }
    QToolButton* editorButton() const { return m_editor; }
    QToolButton* diffToolButton() const { return m_diffTool; }
    // The colour the status symbol is drawn in.
    const QColor& statusSymbolColour() const { return m_symbolColour; }
    // Whether the shown views hold the store's current document, laid out (its display and a
    // large one's layout are built off the main thread).
    bool isShowingCurrentDocument() const;
    // Called as the pane's tab is hidden: a large display (more than 524,287 UTF-16 units of
    // text, or 10,000 rows or more) is released, and built again when the pane is shown, with
    // the same text selection and scroll position while the document is the same.
    void suspendLargeRendering();
    bool isRenderingSuspended() const { return m_suspended; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The header's symbol is drawn in a colour of the palette: a new appearance draws it again.
    void changeEvent(QEvent* event) override;

  private:
    struct Found {
        std::uint64_t generation = 0;
        std::vector<store::TextRange> matches;
    };
    // The rows of a document's modes; null where a mode's were not made.
    struct Built {
        std::uint64_t revision = 0;
        std::shared_ptr<const store::DiffCodeProjection> unified;
        std::shared_ptr<const store::DiffCodeProjection> oldSide;
        std::shared_ptr<const store::DiffCodeProjection> newSide;
    };

    QWidget* buildHeader();
    QWidget* buildToolbar();
    QWidget* buildHunkBar();
    QWidget* buildSelectionBar();
    QWidget* buildTruncationBar();
    QWidget* buildState(QLabel*& title, QLabel*& detail, QPushButton** action);
    void storeChanged(store::StoreProperty property);
    void startBuild();
    void showBuilt(Built built);
    // The rows of the mode not shown first, once the shown mode is laid out or asked for.
    void startLateBuild();
    void showLateBuilt(Built built);
    // The views of one mode or the other.
    std::vector<DiffCodeView*> modeViews(store::DiffDisplayMode mode) const;
    std::optional<qsizetype> unifiedHunkRow() const;
    void scrollToHunk(std::int64_t hunk, store::DiffDisplayMode mode);
    void reloadHeader();
    void reloadToolbar();
    void reloadHunkBar();
    // Shows the line buttons where they fit, else the menu that holds them.
    void fitLinesRow();
    void fitHunkRow();
    void reloadContent();
    void reloadNoTextState();
    void presentPreview();
    void reloadSearch(bool scrollToMatch);
    void showCurrentMatch(bool scrollToMatch);
    void reloadMatchStatus();
    void reloadHunkEmphasis(bool scroll);
    void reloadSelectedSources();
    void applySourceSelection(const std::vector<store::DiffSourceLine>& sources);
    views::TabSheetHost* sheetHost() const;
    void reloadSheet(QPointer<QWidget>& sheet, bool wanted,
                     const std::function<QWidget*(QWidget*)>& make);
    void reloadDiscardSheet();
    void reloadApplySheet();

    store::RepositoryStore& m_store;
    QLabel* m_symbol = nullptr;
    QString m_symbolName;
    QColor m_symbolColour;
    MiddleElidedLabel* m_path = nullptr;
    QLabel* m_badge = nullptr;
    QToolButton* m_editor = nullptr;
    QToolButton* m_diffTool = nullptr;
    QPushButton* m_preview = nullptr;
    QToolButton* m_cancel = nullptr;
    QToolButton* m_patchMenu = nullptr;
    QWidget* m_toolbar = nullptr;
    QToolButton* m_unifiedButton = nullptr;
    QToolButton* m_sideBySideButton = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_previousMatch = nullptr;
    QToolButton* m_nextMatch = nullptr;
    QLabel* m_matchStatus = nullptr;
    QSpinBox* m_context = nullptr;
    QCheckBox* m_ignoreWhitespace = nullptr;
    QCheckBox* m_wrap = nullptr;
    QWidget* m_hunkBar = nullptr;
    QToolButton* m_previousHunk = nullptr;
    QToolButton* m_nextHunk = nullptr;
    QLabel* m_hunkPosition = nullptr;
    MiddleElidedLabel* m_hunkHeader = nullptr;
    QPushButton* m_hunkAction = nullptr;
    QPushButton* m_hunkDiscard = nullptr;
    QToolButton* m_hunkMenu = nullptr;
    bool m_hunkDiscardOffered = false;
    QWidget* m_selectionBar = nullptr;
    QWidget* m_linesRow = nullptr;
    QPushButton* m_linesAction = nullptr;
    QPushButton* m_linesDiscard = nullptr;
    QToolButton* m_linesMenu = nullptr;
    QAction* m_linesMenuAction = nullptr;
    QAction* m_linesMenuDiscard = nullptr;
    bool m_linesDiscardOffered = false;
    QLabel* m_hunkStatus = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_selectState = nullptr;
    QWidget* m_loadingState = nullptr;
    QWidget* m_failedState = nullptr;
    QLabel* m_failedDetail = nullptr;
    QWidget* m_cancelledState = nullptr;
    QWidget* m_noTextState = nullptr;
    QLabel* m_noTextTitle = nullptr;
    QLabel* m_noTextDetail = nullptr;
    QWidget* m_conflictState = nullptr;
    QLabel* m_conflictDetail = nullptr;
    QPushButton* m_viewConflicts = nullptr;
    QWidget* m_diffState = nullptr;
    FilePreviewPairView* m_previews = nullptr;
    QWidget* m_sideCaptions = nullptr;
    QLabel* m_oldCaption = nullptr;
    QLabel* m_newCaption = nullptr;
    QStackedWidget* m_views = nullptr;
    DiffCodeView* m_unified = nullptr;
    SideBySideDiffView* m_sideBySide = nullptr;
    QWidget* m_truncation = nullptr;
    QLabel* m_truncationText = nullptr;
    QPushButton* m_loadMore = nullptr;
    QLabel* m_maximumReached = nullptr;

    // The document the views show, by the store's revision of it, and the item it belongs to.
    std::optional<std::uint64_t> m_shownRevision;
    QString m_shownItemId;
    std::uint64_t m_buildingRevision = 0;
    bool m_building = false;
    QFutureWatcher<Built>* m_watcher = nullptr;
    // A large document's rows are made for the mode shown first, and it is shown; the other
    // mode's rows are made after, and that mode waits for them. Meanwhile its views are empty,
    // and what they would have been scrolled to waits with them.
    std::optional<store::DiffDisplayMode> m_lateMode;
    bool m_lateBuilding = false;
    QFutureWatcher<Built>* m_lateWatcher = nullptr;
    std::optional<std::int64_t> m_lateHunkScroll;
    bool m_lateScrollsToTop = false;
    std::vector<std::pair<int, int>> m_lateScrolls;
    // The search last started on the unified view's rows, and whether its matches are shown. A
    // large diff is searched on a worker; a later search makes an earlier one's matches stale.
    QString m_searchedText;
    std::weak_ptr<const store::DiffCodeProjection> m_searchedProjection;
    bool m_searchFinished = false;
    bool m_scrollWhenFound = false;
    std::uint64_t m_searchGeneration = 0;
    QFutureWatcher<Found>* m_searchWatcher = nullptr;
    std::optional<std::int64_t> m_lastHunk;
    // While the mouse button is held in a diff, the hunk bar keeps its size: a bar that grew
    // under a drag would move the rows away from the pointer and select other lines. What
    // changed meanwhile is shown on release.
    bool m_pointerHeld = false;
    bool m_hunkBarDeferred = false;
    QPointer<QWidget> m_discardSheet;
    QPointer<QWidget> m_applySheet;
    // What a released display showed, for when it is built again.
    struct ViewPlace {
        store::TextRange selection;
        int horizontal = 0;
        int vertical = 0;
    };
    bool m_suspended = false;
    std::optional<std::uint64_t> m_suspendedRevision;
    std::vector<ViewPlace> m_suspendedPlaces;
};

}  // namespace corvane::views
