/*
 * Shows the diff of the store's selected change as unified or side-by-side rows, with its header,
 * options, search, hunk and line actions, and a state page when there is no text to show. Buttons
 * and edits call the store, and the store's change signal comes back through storeChanged, which
 * runs the reload methods that copy store state into the widgets. Rows are built on workers from
 * the shared document and handed back through future watchers; a result whose revision no longer
 * matches is dropped. For a large document the displayed mode is built first and the other mode,
 * held in m_lateMode, afterwards. Code touching the views must therefore allow for rows that are
 * not there yet, and for rows released by suspendLargeRendering until the next showEvent.
 */
#include "views/diff/diff_pane.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>
#include <tuple>

#include "client/performance_interval.h"
#include "client/thread_hand_off.h"
#include "platform/icons.h"
#include "store/diff_projection.h"
#include "store/store_environment.h"
#include "text/byte_count.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/diff/apply_patch_sheet.h"
#include "views/diff/discard_preview_sheet.h"
#include "views/diff/side_by_side_view.h"
#include "views/diff/wrapping_row_layout.h"
#include "views/kit/focus_wheel.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/system_colors.h"
#include "views/kit/tab_sheet_host.h"
#include "views/previews/file_preview_pane.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

namespace {

// A symbol drawn in one colour, as the platform's template images are.
QPixmap tintedDiffPixmap(const QIcon& icon, const QColor& colour, int size) {
    // SourceIn keeps the alpha of what is already painted and replaces its colour, so the fill
    // reaches only the symbol's own shape. The icon has to be in the pixmap before the fill.
    QPixmap pixmap = icon.pixmap(size, size);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

QToolButton* iconButton(QWidget* parent, const QString& symbol, const QString& help) {
    auto* button = new QToolButton(parent);
    button->setIcon(platform::symbolIcon(symbol));
    button->setAutoRaise(true);
    // The buttons show just a symbol, so the help text doubles as the accessible name; without it
    // a screen reader would have nothing to announce.
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

QWidget* separatorLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The match status: "p/n" with p the current match counted from 1, taken modulo the count.
QString matchStatusText(const QString& query, std::int64_t count, std::int64_t selected) {
    // An empty query gives no text at all, while a query without matches gives the "no matches"
    // text. The count check also guards the modulo below against dividing by zero.
    if (query.isEmpty()) {
        return {};
    }
    if (count < 1) {
        return LocalizedText::diffNoMatches();
    }
    // The remainder of a negative number is negative in C++, hence the added count and the second
    // modulo. With 5 matches, position -1 gives -1, then 4, then 4, shown as "5/5"; position 5
    // gives 0, shown as "1/5". showCurrentMatch uses the same formula, and the two must agree or
    // the text would name another match than the highlighted one.
    const std::int64_t current = ((selected % count) + count) % count;
    return QString::number(current + 1) + u'/' + QString::number(count);
}

// The selected hunk where the store keeps it: a hunk can hold a million lines, too many to copy
// on each redraw.
const bindings::DiffHunk* selectedHunk(const store::RepositoryStore& store) {
    // The result points into the store's hunk vector, so use it at once and don't keep it across a
    // change of the document. Null means that no hunk is selected or that the index lies outside
    // the present hunks, for example index 3 when the document has 3 hunks.
    const auto& hunks = store.diffDocument().hunks;
    const auto index = store.selectedHunkIndex();
    if (!index || *index < 0 || *index >= static_cast<std::int64_t>(hunks.size())) {
        return nullptr;
    }
    return &hunks[static_cast<std::size_t>(*index)];
}

// How much of the diff shows, and of how much where the whole was counted.
QString diffTruncationText(const bindings::DiffDocument& document) {
    const QString loaded = text::byteCountText(document.loadedBytes);
    // The longer text appears only when the whole is larger than what was loaded: 1000 bytes of
    // 3000 names both numbers, while 1000 with a whole of 1000 or less names just the loaded part.
    return document.wholeBytes > document.loadedBytes
               ? LocalizedText::diffTruncatedOf(loaded, text::byteCountText(document.wholeBytes))
               : LocalizedText::diffTruncated(loaded);
}

}  // namespace

DiffPane::DiffPane(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    // Construction runs in a fixed order: widgets first, then connections, then one reload of each
    // part, then the first build. The reload methods use the widgets without null checks, so none
    // of them may run before the widgets they touch exist.
    setMinimumWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(separatorLine(this));
    m_toolbar = buildToolbar();
    layout->addWidget(m_toolbar);
    m_hunkBar = buildHunkBar();
    layout->addWidget(m_hunkBar);

    m_content = new QStackedWidget(this);
    // These locals are reused for one state after another. buildState overwrites them through its
    // reference parameters, so the texts of a state must be set before the next call. States whose
    // text changes later pass a member instead, such as m_failedDetail.
    QLabel* title = nullptr;
    QLabel* detail = nullptr;
    m_selectState = buildState(title, detail, nullptr);
    title->setText(LocalizedText::diffSelectTitle());
    detail->setText(LocalizedText::diffSelectDescription());
    // The detail label of this state is left empty on purpose of the page: loading has a title and
    // nothing more to say.
    m_loadingState = buildState(title, detail, nullptr);
    title->setText(LocalizedText::diffLoading());
    QPushButton* retry = nullptr;
    m_failedState = buildState(title, m_failedDetail, &retry);
    title->setText(LocalizedText::diffLoadFailed());
    connect(retry, &QPushButton::clicked, this, [this] { m_store.reloadWorkingDiff(); });
    m_cancelledState = buildState(title, detail, &retry);
    title->setText(LocalizedText::diffLoadingCancelled());
    detail->setText(LocalizedText::diffLoadingCancelledDescription());
    connect(retry, &QPushButton::clicked, this, [this] { m_store.reloadWorkingDiff(); });
    m_noTextState = buildState(m_noTextTitle, m_noTextDetail, &m_preview);
    m_preview->setText(LocalizedText::forAction(LocalizedText::commitTreePreview()));
    m_preview->setAccessibleName(QStringLiteral("filePreview.open"));
    connect(m_preview, &QPushButton::clicked, this, &DiffPane::presentPreview);

    // A conflicted file's diff is git's combined one, which has no hunks to show or stage: the
    // way on is the Conflicts page.
    m_conflictState = buildState(title, m_conflictDetail, &m_viewConflicts);
    title->setText(LocalizedText::diffConflictedTitle());
    m_viewConflicts->setText(LocalizedText::forAction(LocalizedText::conflictView()));
    connect(m_viewConflicts, &QPushButton::clicked, this,
            [this] { m_store.selectWorkspaceSection(store::WorkspaceSection::conflicts); });

    m_diffState = new QWidget(m_content);
    auto* diffLayout = new QVBoxLayout(m_diffState);
    diffLayout->setContentsMargins(0, 0, 0, 0);
    diffLayout->setSpacing(0);
    m_sideCaptions = new QWidget(m_diffState);
    auto* captions = new QHBoxLayout(m_sideCaptions);
    captions->setContentsMargins(12, 6, 12, 6);
    m_oldCaption = new QLabel(m_sideCaptions);
    m_newCaption = new QLabel(m_sideCaptions);
    // Both captions start with an equal stretch of 1; the handler for paneWidthsChanged replaces
    // it with the real pane widths.
    for (QLabel* caption : {m_oldCaption, m_newCaption}) {
        QFont font = caption->font();
        font.setBold(true);
        caption->setFont(font);
        captions->addWidget(caption, 1);
    }
    diffLayout->addWidget(m_sideCaptions);
    m_views = new QStackedWidget(m_diffState);
    m_unified = new DiffCodeView(true, m_views);
    m_unified->setAllowsSideCopy(true);
    m_sideBySide = new SideBySideDiffView(m_views);
    m_views->addWidget(m_unified);
    m_views->addWidget(m_sideBySide);
    diffLayout->addWidget(m_views, 1);
    // The previews are made when a change first needs them: most panes never show one, and
    // making them would cost every window's start a few milliseconds of the main thread.
    for (QWidget* state : {m_selectState, m_loadingState, m_failedState, m_cancelledState,
                           m_noTextState, m_diffState, m_conflictState}) {
        m_content->addWidget(state);
    }
    layout->addWidget(m_content, 1);
    m_selectionBar = buildSelectionBar();
    layout->addWidget(m_selectionBar);
    // Below every state, not only the text diff: when the cut falls inside a file's only hunk,
    // what was loaded has no hunk to show, and Load More is the way to the diff.
    m_truncation = buildTruncationBar();
    layout->addWidget(m_truncation);

    // A text selection becomes a line selection here: the rows it touches are looked up in the
    // projection, and rows without a source line are left out. The store gets the sources, and its
    // change signal then marks the same lines in the three code views through
    // reloadSelectedSources.
    connect(m_unified, &DiffCodeView::selectionEdited, this, [this] {
        std::vector<store::DiffSourceLine> sources;
        for (const auto& row :
             m_unified->projection().rowsIntersecting(m_unified->selectedRange())) {
            if (row.source()) {
                sources.push_back(*row.source());
            }
        }
        applySourceSelection(sources);
    });
    connect(m_sideBySide, &SideBySideDiffView::selectionEdited, this,
            [this] { applySourceSelection(m_sideBySide->selectedSources()); });
    connect(m_unified, &DiffCodeView::lineSelectionCleared, this,
            [this] { applySourceSelection({}); });
    connect(m_sideBySide, &SideBySideDiffView::lineSelectionCleared, this,
            [this] { applySourceSelection({}); });
    // Each caption stands over its own pane wherever the divider is.
    connect(m_sideBySide, &SideBySideDiffView::paneWidthsChanged, this,
            [captions](int oldWidth, int newWidth) {
                // The widths serve directly as stretch factors: 300 and 600 give the new side's
                // caption about two thirds of the row. A width of zero is skipped, which leaves
                // the last usable proportions in place.
                if (oldWidth > 0 && newWidth > 0) {
                    captions->setStretch(0, oldWidth);
                    captions->setStretch(1, newWidth);
                }
            });

    // The entries go by position: two that act, then two that tell whether staging and discarding
    // are allowed at that moment. The predicates ask the store when called, so the views hold no
    // copy of the state that could go stale.
    const DiffCodeView::LineActions actions{
        [this] { m_store.stageOrUnstageSelectedLines(); },
        [this] { m_store.requestDiscardSelectedLines(); },
        [this] {
            return m_store.canStageDiffSelection() && !m_store.selectedDiffLineIndices().empty() &&
                   !m_store.diffSelectionBlocked();
        },
        [this] {
            return m_store.canDiscardDiffSelection() && m_store.hasActionableLineSelection();
        }};
    // The filter sits on both the viewport and the gutter because a drag over lines can begin in
    // either. eventFilter uses it to know when the left button is down and holds back changes to
    // the hunk bar meanwhile.
    for (DiffCodeView* view : {m_unified, m_sideBySide->oldPane(), m_sideBySide->newPane()}) {
        view->setLineActions(actions);
        view->viewport()->installEventFilter(this);
        view->gutter()->installEventFilter(this);
    }

    m_watcher = new QFutureWatcher<Built>(this);
    // m_building is cleared before anything else, since startBuild returns at once while it is set
    // and the restart below would do nothing. takeResult moves the rows out of the future, so the
    // future keeps no reference that would delay their release.
    connect(m_watcher, &QFutureWatcher<Built>::finished, this, [this] {
        m_building = false;
        Built built = m_watcher->future().takeResult();
        // The document changed while this build ran. Its rows are discarded and one new build
        // starts from the latest document, however many changes arrived in between.
        if (built.revision != m_store.diffSearchRevision()) {
            // Freeing a million rows takes longer than a frame.
            client::runInBackground([stale = std::move(built)]() mutable { stale = {}; });
            startBuild();
            return;
        }
        showBuilt(std::move(built));
    });
    m_lateWatcher = new QFutureWatcher<Built>(this);
    connect(m_lateWatcher, &QFutureWatcher<Built>::finished, this, [this] {
        m_lateBuilding = false;
        Built built = m_lateWatcher->future().takeResult();
        // Four cases make the rows useless: no mode is waiting, a newer main build is running, the
        // rows were released, or the document shown is another one. startLateBuild then checks
        // whether a late mode still needs rows and starts again if so.
        if (!m_lateMode || m_building || m_suspended || built.revision != m_shownRevision) {
            // Made for a document no longer shown. Freeing a million rows takes longer than a
            // frame.
            client::runInBackground([stale = std::move(built)]() mutable { stale = {}; });
            startLateBuild();
            return;
        }
        showLateBuilt(std::move(built));
    });
    // A late build waits until the views of the displayed mode are laid out, so each layout that
    // finishes is a new chance to start it. startLateBuild returns quickly when its conditions
    // aren't met.
    for (DiffCodeView* view : {m_unified, m_sideBySide->oldPane(), m_sideBySide->newPane()}) {
        connect(view, &DiffCodeView::laidOut, this, &DiffPane::startLateBuild);
    }
    m_searchWatcher = new QFutureWatcher<Found>(this);
    connect(m_searchWatcher, &QFutureWatcherBase::finished, this, [this] {
        Found found = m_searchWatcher->future().takeResult();
        // Both tests are needed. The generation tells a newer query from this one, and the
        // projection tells whether the unified rows are still those searched; match ranges applied
        // to other rows would highlight the wrong text.
        if (found.generation != m_searchGeneration ||
            m_searchedProjection.lock() != m_unified->projectionHandle()) {
            return;  // a later search is on its way, or the rows searched are gone
        }
        m_searchFinished = true;
        // The matches go in with no current one (-1), and showCurrentMatch then picks it from the
        // store's position. The exchange uses up a scroll asked for while the search ran, so it
        // happens once.
        m_unified->setSearchMatches(std::move(found.matches), -1);
        showCurrentMatch(std::exchange(m_scrollWhenFound, false));
    });
    // Connected after the widgets and watchers exist, because storeChanged reaches them directly.
    // Changes made before this point are caught up by the reload calls below.
    connect(&m_store, &store::RepositoryStore::changed, this, &DiffPane::storeChanged);
    // The toggled handler is already connected, but it compares with the store first, so setting
    // the box to the store's own value writes no preference.
    m_wrap->setChecked(m_store.diffWrapsLines());
    m_unified->setWrapsLines(m_store.diffWrapsLines());
    m_sideBySide->setWrapsLines(m_store.diffWrapsLines());
    reloadHeader();
    reloadToolbar();
    reloadHunkBar();
    reloadContent();
    // The tab builds its panes one at a time after the open; a discard or an apply-patch the user
    // asked for before this pane was built is shown now.
    reloadDiscardSheet();
    reloadApplySheet();
    startBuild();
}

// title and detail are output parameters, and action is optional: with a null pointer the page
// gets no button. The button starts with the Retry text, and callers that need another one, such
// as the preview page, replace it after the call. Stretch above and below keeps the content in the
// middle of the page.
QWidget* DiffPane::buildState(QLabel*& title, QLabel*& detail, QPushButton** action) {
    auto* state = new QWidget(this);
    auto* layout = new QVBoxLayout(state);
    layout->addStretch();
    title = new QLabel(state);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    detail = new QLabel(state);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    // Error messages and file paths end up in this label. As plain text, a "<" in them is shown as
    // it stands and isn't taken for markup.
    detail->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    layout->addWidget(detail);
    if (action != nullptr) {
        *action = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), state);
        layout->addWidget(*action, 0, Qt::AlignCenter);
    }
    layout->addStretch();
    return state;
}

QWidget* DiffPane::buildHeader() {
    auto* header = new QWidget(this);
    header->setFixedHeight(36);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    m_symbol = new QLabel(header);
    layout->addWidget(m_symbol);
    m_path = new MiddleElidedLabel(header);
    QFont pathFont = m_path->font();
    pathFont.setWeight(QFont::DemiBold);
    m_path->setFont(pathFont);
    m_badge = new QLabel(header);
    QFont badgeFont = m_badge->font();
    badgeFont.setBold(true);
    // The badge uses three quarters of the header's font size but at least 6 points: 12 points
    // become 9, while 7 would give 5.25 and is raised to 6.
    badgeFont.setPointSizeF(std::max(6.0, badgeFont.pointSizeF() * 0.75));
    m_badge->setFont(badgeFont);
    layout->addWidget(m_path);
    layout->addWidget(m_badge);
    layout->addStretch(1);
    m_editor = new QToolButton(header);
    m_editor->setIcon(platform::symbolIcon(QStringLiteral("square.and.pencil")));
    m_diffTool = new QToolButton(header);
    m_diffTool->setIcon(platform::symbolIcon(QStringLiteral("arrow.left.arrow.right")));
    // The two external tool buttons differ in icon, help text and kind alone, so one loop sets
    // them up. The lambda takes its own copy of kind, as the list of tuples is gone by the time of
    // a click.
    for (const auto& [button, help, kind] :
         {std::tuple{m_editor, LocalizedText::externalOpenEditor(), text::ExternalToolKind::editor},
          std::tuple{m_diffTool, LocalizedText::externalOpenDiff(),
                     text::ExternalToolKind::diff}}) {
        button->setAutoRaise(true);
        button->setToolTip(help);
        button->setAccessibleName(help);
        connect(button, &QToolButton::clicked, this,
                [this, kind = kind] { m_store.requestExternalToolLaunch(kind); });
        layout->addWidget(button);
    }
    m_patchMenu = iconButton(header, u"doc.badge.gearshape"_qs, LocalizedText::patchActions());
    m_patchMenu->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_patchMenu);
    // The entries are made anew at each opening, so they follow the selection of that moment: save
    // and copy need a selected change, while applying a patch does not. clear removes the previous
    // entries first; otherwise they would pile up.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        if (m_store.selectedItem()) {
            menu->addAction(LocalizedText::forAction(LocalizedText::patchSave()), this,
                            [this] { m_store.exportSelectedChangePatch(); });
            menu->addAction(LocalizedText::forAction(LocalizedText::patchCopy()), this, [this] {
                // The description may be absent, in which case nothing is copied. The
                // default-constructed destination is the one used for Copy.
                if (auto description = m_store.selectedChangePatchDescription()) {
                    m_store.exportPatch(*description, store::PatchExportDestination{});
                }
            });
            menu->addSeparator();
        }
        menu->addAction(LocalizedText::forAction(LocalizedText::patchApplyFile()), this,
                        [this] { m_store.applyPatchFromFile(); });
        menu->addAction(LocalizedText::forAction(LocalizedText::patchApplyClipboard()), this,
                        [this] { m_store.applyPatchFromClipboard(); });
    });
    m_patchMenu->setMenu(menu);
    layout->addWidget(m_patchMenu);
    // reloadHeader shows this button only while the store is loading a diff.
    m_cancel = iconButton(header, u"xmark.circle"_qs, LocalizedText::diffCancelLoading());
    connect(m_cancel, &QToolButton::clicked, this, [this] { m_store.cancelDiffLoading(); });
    layout->addWidget(m_cancel);
    return header;
}

QWidget* DiffPane::buildToolbar() {
    // The options wrap to a second row in a narrow pane rather than being cut off; controls
    // that belong together wrap as one.
    auto* toolbar = new QWidget(this);
    auto* layout = new WrappingRowLayout(toolbar, 10, 4);
    layout->setContentsMargins(10, 4, 10, 4);
    // Puts an empty box into the wrapping layout and returns the row inside it. The wrapping
    // layout sees the box as one item, so whatever is added to the row moves to the next line
    // together.
    const auto group = [toolbar, layout] {
        auto* box = new QWidget(toolbar);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        layout->addWidget(box);
        return row;
    };
    QHBoxLayout* layoutButtons = group();
    m_unifiedButton = iconButton(toolbar, u"text.alignleft"_qs, LocalizedText::diffLayout());
    m_sideBySideButton =
        iconButton(toolbar, u"rectangle.split.2x1"_qs, LocalizedText::diffSideBySide());
    for (QToolButton* button : {m_unifiedButton, m_sideBySideButton}) {
        button->setCheckable(true);
        layoutButtons->addWidget(button);
    }
    // A checkable button flips itself on a click, so clicking the mode already in use would switch
    // its button off. reloadToolbar sets both buttons back from the store, whether or not the
    // store reported a change.
    connect(m_unifiedButton, &QToolButton::clicked, this, [this] {
        m_store.setDiffDisplayMode(store::DiffDisplayMode::unified);
        reloadToolbar();
    });
    connect(m_sideBySideButton, &QToolButton::clicked, this, [this] {
        m_store.setDiffDisplayMode(store::DiffDisplayMode::sideBySide);
        reloadToolbar();
    });
    m_search = new QLineEdit(toolbar);
    m_search->setPlaceholderText(LocalizedText::diffSearch());
    m_search->setFixedWidth(150);
    m_search->setClearButtonEnabled(true);
    // textEdited is emitted for the user's typing and not for setText, so reloadToolbar can write
    // the store's query into the field without coming back here. A new query starts again at match
    // 0, since the old position belonged to other matches.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_store.assignDiffSearchText(text);
        m_store.assignSelectedDiffSearchMatch(0);
    });
    QHBoxLayout* searchRow = group();
    searchRow->addWidget(m_search);
    m_previousMatch = iconButton(toolbar, u"chevron.up"_qs, LocalizedText::diffPreviousMatch());
    m_nextMatch = iconButton(toolbar, u"chevron.down"_qs, LocalizedText::diffNextMatch());
    // The position isn't limited here and may go below zero or past the last match. It is reduced
    // modulo the count where it is used, which makes the buttons wrap around at both ends.
    connect(m_previousMatch, &QToolButton::clicked, this, [this] {
        m_store.assignSelectedDiffSearchMatch(m_store.selectedDiffSearchMatch() - 1);
    });
    connect(m_nextMatch, &QToolButton::clicked, this, [this] {
        m_store.assignSelectedDiffSearchMatch(m_store.selectedDiffSearchMatch() + 1);
    });
    searchRow->addWidget(m_previousMatch);
    searchRow->addWidget(m_nextMatch);
    m_matchStatus = new QLabel(toolbar);
    m_matchStatus->setMinimumWidth(38);
    searchRow->addWidget(m_matchStatus);
    QHBoxLayout* contextRow = group();
    contextRow->addWidget(new QLabel(LocalizedText::diffContextLines(), toolbar));
    m_context = new SpinBox(toolbar);
    m_context->setRange(0, 100);
    m_context->setAccessibleName(LocalizedText::diffContextLines());
    // The range of 0 to 100 rules out negative values, so the conversion to unsigned keeps the
    // number. A value equal to the store's isn't sent back.
    connect(m_context, &QSpinBox::valueChanged, this, [this](int value) {
        if (static_cast<std::uint32_t>(value) != m_store.diffContextLines()) {
            m_store.setDiffContextLines(static_cast<std::uint32_t>(value));
        }
    });
    contextRow->addWidget(m_context);
    m_ignoreWhitespace =
        new QCheckBox(LocalizedText::forAction(LocalizedText::diffIgnoreWhitespace()), toolbar);
    m_ignoreWhitespace->setObjectName(u"diff.ignoreWhitespace"_qs);
    // This handler passes on what it gets without comparing it to the store. reloadToolbar
    // therefore blocks the box's signals while it sets the state.
    connect(m_ignoreWhitespace, &QCheckBox::toggled, this,
            [this](bool checked) { m_store.setDiffIgnoresWhitespace(checked); });
    layout->addWidget(m_ignoreWhitespace);
    m_wrap = new QCheckBox(LocalizedText::forAction(LocalizedText::diffWrapLines()), toolbar);
    m_wrap->setObjectName(u"diff.wrapLines"_qs);
    connect(m_wrap, &QCheckBox::toggled, this, [this](bool checked) {
        // storeChanged also sets this box when the store's value changes. The comparison ends that
        // round trip: the preference is written when the user toggles the box, and not when the
        // box merely follows the store.
        if (checked != m_store.diffWrapsLines()) {
            m_store.assignDiffWrapsLines(checked);
            m_store.preferencesDefaults().setValue(QLatin1String(store::diffWrapsLinesKey),
                                                   checked);
        }
    });
    layout->addWidget(m_wrap);
    return toolbar;
}

QWidget* DiffPane::buildHunkBar() {
    auto* bar = new QWidget(this);
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(4);
    // This row must stay the first item of the bar's layout: fitHunkRow fetches it with itemAt(0)
    // and casts it to a QHBoxLayout without a check.
    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(6);
    // Alt+Up and Alt+Down belong to the window's Previous and Next Hunk menu actions: a second
    // owner here would make Qt drop both keys as ambiguous.
    m_previousHunk = iconButton(bar, u"chevron.up"_qs, LocalizedText::diffPreviousHunkHelp());
    m_nextHunk = iconButton(bar, u"chevron.down"_qs, LocalizedText::diffNextHunkHelp());
    connect(m_previousHunk, &QToolButton::clicked, this, [this] { m_store.selectPreviousHunk(); });
    connect(m_nextHunk, &QToolButton::clicked, this, [this] { m_store.selectNextHunk(); });
    m_hunkPosition = new QLabel(bar);
    m_hunkPosition->setMinimumWidth(76);
    // The header gives way to the buttons: shortened in the middle, whole in its tooltip.
    m_hunkHeader = new MiddleElidedLabel(bar);
    m_hunkHeader->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_hunkHeader->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_hunkAction = new QPushButton(bar);
    connect(m_hunkAction, &QPushButton::clicked, this,
            [this] { m_store.stageOrUnstageSelectedHunk(); });
    m_hunkDiscard =
        new QPushButton(LocalizedText::forAction(LocalizedText::actionDiscardHunk()), bar);
    connect(m_hunkDiscard, &QPushButton::clicked, this,
            [this] { m_store.requestDiscardSelectedHunk(); });
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_previousHunk, m_nextHunk, m_hunkPosition}) {
        navigation->addWidget(widget);
    }
    navigation->addWidget(m_hunkHeader, 1);
    m_hunkMenu = new QToolButton(bar);
    m_hunkMenu->setText(LocalizedText::forAction(LocalizedText::diffHunkActions()));
    m_hunkMenu->setAutoRaise(true);
    m_hunkMenu->setPopupMode(QToolButton::InstantPopup);
    auto* hunkMenu = new QMenu(m_hunkMenu);
    // Rebuilt at each opening, so the texts and enabled states match the hunk selected then. The
    // entries call the same store methods as the buttons in the bar, which lets the menu stand in
    // for them when the pane is narrow.
    connect(hunkMenu, &QMenu::aboutToShow, this, [this, hunkMenu] {
        hunkMenu->clear();
        const auto& item = m_store.selectedItem();
        const bool staged = item && item->area == store::ChangeArea::staged;
        QAction* stage =
            hunkMenu->addAction(LocalizedText::forAction(staged ? LocalizedText::actionUnstageHunk()
                                                                : LocalizedText::actionStageHunk()),
                                this, [this] { m_store.stageOrUnstageSelectedHunk(); });
        stage->setEnabled(m_store.canStageDiffSelection());
        // A file the repository's own filter converts is refused by the core; the disabled
        // entries say why where the user looks for them.
        const bindings::DiffHunk* shown = selectedHunk(m_store);
        // The file-wide reason comes before the one for the hunk: a filtered file whose hunk is
        // also partial reports the filter. Without either reason the tooltip text is empty.
        const QString refusal =
            m_store.diffDocument().repositoryFilter ? LocalizedText::diffRepositoryFilter()
            : shown != nullptr && shown->isPartial  ? LocalizedText::diffPartialHunk()
                                                    : QString();
        stage->setToolTip(refusal);
        // Discard is offered for unstaged changes alone, the same rule that reloadHunkBar keeps in
        // m_hunkDiscardOffered.
        if (item && !staged) {
            QAction* discard = hunkMenu->addAction(
                LocalizedText::forAction(LocalizedText::actionDiscardHunk() + QChar(0x2026)), this,
                [this] { m_store.requestDiscardSelectedHunk(); });
            discard->setEnabled(m_store.canDiscardDiffSelection());
            discard->setToolTip(refusal);
        }
        hunkMenu->addSeparator();
        // Copy and save both export a patch, so they are disabled while another export or a change
        // to the repository is running.
        const bool exporting = m_store.isMutating() || m_store.isExportingPatch();
        hunkMenu
            ->addAction(LocalizedText::forAction(LocalizedText::patchCopyHunk()), this,
                        [this] { m_store.copySelectedHunkPatch(); })
            ->setEnabled(!exporting);
        hunkMenu
            ->addAction(LocalizedText::forAction(LocalizedText::patchSaveHunk()), this,
                        [this] { m_store.saveSelectedHunkPatch(); })
            ->setEnabled(!exporting);
    });
    // QMenu doesn't show the tooltips of its actions by default, and the refusal set above would
    // stay hidden without this.
    hunkMenu->setToolTipsVisible(true);
    m_hunkMenu->setMenu(hunkMenu);
    // fitHunkRow adds the same 4 pixels by hand when it works out the width needed. Change both
    // together.
    navigation->addSpacing(4);
    navigation->addWidget(m_hunkAction);
    navigation->addWidget(m_hunkDiscard);
    navigation->addWidget(m_hunkMenu);
    layout->addLayout(navigation);
    // Resizes of the bar reach fitHunkRow through this filter, which decides again whether the
    // buttons fit.
    bar->installEventFilter(this);
    return bar;
}

// The selected lines' actions and the status line stand below the diff, not above it: a row
// that appeared above would push the diff down under the pointer that has just selected a line,
// so that the next click would land on another one.
QWidget* DiffPane::buildSelectionBar() {
    auto* bar = new QWidget(this);
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(separatorLine(bar));
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(10, 4, 10, 4);
    rows->setSpacing(4);
    layout->addLayout(rows);
    m_linesRow = new QWidget(bar);
    auto* lines = new QHBoxLayout(m_linesRow);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);
    m_linesAction = new QPushButton(m_linesRow);
    connect(m_linesAction, &QPushButton::clicked, this,
            [this] { m_store.stageOrUnstageSelectedLines(); });
    m_linesDiscard = new QPushButton(m_linesRow);
    connect(m_linesDiscard, &QPushButton::clicked, this,
            [this] { m_store.requestDiscardSelectedLines(); });
    // Where the two buttons do not fit, one menu titled with the line count holds them.
    m_linesMenu = new QToolButton(m_linesRow);
    m_linesMenu->setAutoRaise(true);
    m_linesMenu->setPopupMode(QToolButton::InstantPopup);
    auto* linesMenu = new QMenu(m_linesMenu);
    // The two actions are made once with empty texts. reloadHunkBar copies text and enabled state
    // from the buttons into them, so the menu and the buttons offer the same thing.
    m_linesMenuAction =
        linesMenu->addAction(QString(), this, [this] { m_store.stageOrUnstageSelectedLines(); });
    m_linesMenuDiscard =
        linesMenu->addAction(QString(), this, [this] { m_store.requestDiscardSelectedLines(); });
    m_linesMenu->setMenu(linesMenu);
    // The buttons ask for no width of their own, so that a narrow pane can choose the menu.
    for (QWidget* button :
         std::initializer_list<QWidget*>{m_linesAction, m_linesDiscard, m_linesMenu}) {
        // An explicit minimum replaces the one a button derives from its text. Otherwise the row
        // could not become narrower than its buttons, and fitLinesRow would not find a width at
        // which to collapse them.
        button->setMinimumWidth(1);
    }
    lines->addStretch();
    lines->addWidget(m_linesAction);
    lines->addWidget(m_linesDiscard);
    lines->addWidget(m_linesMenu);
    lines->addStretch();
    // A resize of the row leads to fitLinesRow, which chooses between the buttons and the menu.
    m_linesRow->installEventFilter(this);
    rows->addWidget(m_linesRow);
    m_hunkStatus = new QLabel(bar);
    m_hunkStatus->setWordWrap(true);
    rows->addWidget(m_hunkStatus);
    return bar;
}

QWidget* DiffPane::buildTruncationBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(32);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(8);
    auto* icon = new QLabel(bar);
    icon->setPixmap(
        tintedDiffPixmap(platform::symbolIcon(u"exclamationmark.triangle"_qs), systemOrange(), 14));
    m_truncationText = new QLabel(bar);
    // Load More and the "maximum reached" label share the right end of the bar. reloadContent
    // shows at most one of them, and neither while a diff is loading.
    m_loadMore = new QPushButton(LocalizedText::forAction(LocalizedText::historyLoadMore()), bar);
    m_loadMore->setFlat(true);
    connect(m_loadMore, &QPushButton::clicked, this, [this] { m_store.loadMoreWorkingDiff(); });
    m_maximumReached = new QLabel(LocalizedText::diffMaximumReached(), bar);
    layout->addWidget(icon);
    layout->addWidget(m_truncationText);
    layout->addStretch();
    layout->addWidget(m_loadMore);
    layout->addWidget(m_maximumReached);
    return bar;
}

// The single entry for store changes: each property maps to the parts of the pane that read it.
// When a reload method starts to read another property, add the call to that property's case, or
// the pane will keep showing the old value.
void DiffPane::storeChanged(StoreProperty property) {
    switch (property) {
        case StoreProperty::diffDocument:
            // While the rows are released no new ones are built; showEvent starts the build when
            // the pane is shown again. The hunk bar and the content page are brought up to date
            // either way.
            if (!m_suspended) {
                startBuild();
            }
            reloadHunkBar();
            reloadContent();
            break;
        case StoreProperty::selectedItem:
            reloadHeader();
            reloadToolbar();
            reloadContent();
            reloadHunkBar();
            break;
        case StoreProperty::workingBinarySizes:
            reloadContent();
            break;
        case StoreProperty::isLoadingDiff:
        case StoreProperty::diffError:
        case StoreProperty::isDiffLoadingCancelled:
            reloadHeader();
            reloadContent();
            reloadHunkBar();
            break;
        // The mode switched to may still be without rows. reloadContent then shows the loading
        // page, and startLateBuild no longer waits for the other mode's layout, because the late
        // mode is now the one asked for.
        case StoreProperty::diffDisplayMode:
            reloadToolbar();
            reloadContent();
            startLateBuild();
            break;
        case StoreProperty::diffWrapsLines:
            m_wrap->setChecked(m_store.diffWrapsLines());
            m_unified->setWrapsLines(m_store.diffWrapsLines());
            m_sideBySide->setWrapsLines(m_store.diffWrapsLines());
            break;
        // A new query and a mere step to another match arrive the same way. reloadSearch tells
        // them apart by comparing with the query and rows it searched last.
        case StoreProperty::diffSearchText:
        case StoreProperty::selectedDiffSearchMatch:
            reloadToolbar();
            reloadSearch(true);
            break;
        case StoreProperty::selectedHunkIndex:
            reloadHunkBar();
            reloadHunkEmphasis(true);
            break;
        // The selected lines are marked in the views before the bar with their actions is updated.
        // Both come from the store, whichever view the selection was made in.
        case StoreProperty::selectedDiffSources:
        case StoreProperty::selectedDiffLineIndices:
        case StoreProperty::diffSelectionBlocked:
            reloadSelectedSources();
            reloadHunkBar();
            break;
        // Only the controls follow here. Rows are rebuilt when diffDocument changes, not when an
        // option does.
        case StoreProperty::diffContextLines:
        case StoreProperty::diffIgnoresWhitespace:
            reloadToolbar();
            break;
        case StoreProperty::patchDiscardConfirmation:
            reloadDiscardSheet();
            break;
        case StoreProperty::patchApplyRequest:
            reloadApplySheet();
            break;
        case StoreProperty::isMutating:
        case StoreProperty::isExportingPatch:
        case StoreProperty::isApplyingPatch:
            reloadHeader();
            reloadHunkBar();
            break;
        case StoreProperty::workingFilePreview:
        case StoreProperty::isLoadingWorkingImageDiff:
        case StoreProperty::workingImageDiffError:
            reloadContent();
            break;
        default:
            break;
    }
}

bool DiffPane::isShowingCurrentDocument() const {
    // A build in flight, rows of another revision, or a displayed mode that is still without rows
    // each mean that the screen doesn't show the current document. After suspendLargeRendering the
    // shown revision is empty, which matches no revision, so the answer is false then too.
    if (m_building || m_shownRevision != m_store.diffSearchRevision() ||
        m_lateMode == m_store.diffDisplayMode()) {
        return false;
    }
    // Every view that holds the document is laid out; a mode whose rows are still being made
    // holds none of it.
    for (const store::DiffDisplayMode mode :
         {store::DiffDisplayMode::unified, store::DiffDisplayMode::sideBySide}) {
        if (mode == m_lateMode) {
            continue;
        }
        for (const DiffCodeView* view : modeViews(mode)) {
            if (!view->isLaidOut()) {
                return false;
            }
        }
    }
    return true;
}

// The old pane comes before the new one. Saved scroll positions in m_lateScrolls are matched to
// these views by index, so the order must be the same wherever they are stored and read.
std::vector<DiffCodeView*> DiffPane::modeViews(store::DiffDisplayMode mode) const {
    if (mode == store::DiffDisplayMode::sideBySide) {
        return {m_sideBySide->oldPane(), m_sideBySide->newPane()};
    }
    return {m_unified};
}

namespace {

// From this many line records on, a document's rows are made for the mode shown first, and the
// other mode's after it is shown: making both takes about as long again as one.
constexpr std::size_t fewestLateRecords = 10000;

// Each hunk counts as one record besides its lines, for its header row. Three hunks of 4000 lines
// make 3 + 12000 = 12003, which is over the limit above and leads to a late mode.
std::size_t recordCount(const bindings::DiffDocument& document) {
    std::size_t count = document.hunks.size();
    for (const bindings::DiffHunk& hunk : document.hunks) {
        count += hunk.lines.size();
    }
    return count;
}

std::shared_ptr<const store::DiffCodeProjection> unifiedRows(
    const bindings::DiffDocument& document) {
    return std::make_shared<const store::DiffCodeProjection>(
        store::DiffCodeProjection::fromDocument(document));
}

// The two panes' rows, the old one on another processor when there is one; the wait runs it
// here when none took it up.
std::pair<std::shared_ptr<const store::DiffCodeProjection>,
          std::shared_ptr<const store::DiffCodeProjection>>
sideRows(const bindings::DiffDocument& document) {
    // The text is converted once and read by both sides. The background task holds raw and
    // document by reference, which works because the result() call in the return statement waits
    // for it before raw goes out of scope.
    const QString raw = store::diffText(document.text);
    QFuture<std::shared_ptr<const store::DiffCodeProjection>> oldSide =
        client::runInBackground([&raw, &document] {
            return std::make_shared<const store::DiffCodeProjection>(
                store::sideProjection(raw, document.hunks, true));
        });
    auto newSide = std::make_shared<const store::DiffCodeProjection>(
        store::sideProjection(raw, document.hunks, false));
    return {oldSide.result(), std::move(newSide)};
}

}  // namespace

// Starts building rows for the store's current document. At most one main build runs at a time:
// requests made meanwhile return at once, and the finished handler compares revisions and starts
// over if the document has moved on.
void DiffPane::startBuild() {
    if (m_building) {
        return;  // the build in flight starts the next one when it ends
    }
    m_building = true;
    m_buildingRevision = m_store.diffSearchRevision();
    // The mode is read here, on the main thread, and handed to the worker as a plain value. The
    // worker uses the captured shared document and never touches the store or a widget.
    const bool side = m_store.diffDisplayMode() == store::DiffDisplayMode::sideBySide;
    // Built off the main thread from the store's shared copy: a diff of a million lines takes
    // longer than a frame.
    m_watcher->setFuture(client::runInBackground(
        [document = m_store.sharedDiffDocument(), revision = m_buildingRevision, side] {
            Built built;
            built.revision = revision;
            // A large document returns with just the rows of the mode displayed when the build
            // began. The members left null are the message to showBuilt, which derives m_lateMode
            // from them.
            if (recordCount(*document) >= fewestLateRecords) {
                if (side) {
                    std::tie(built.oldSide, built.newSide) = sideRows(*document);
                } else {
                    built.unified = unifiedRows(*document);
                }
                return built;
            }
            // The unified rows are made beside the side-by-side ones, on another processor when
            // there is one.
            QFuture<std::shared_ptr<const store::DiffCodeProjection>> unified =
                client::runInBackground([document] { return unifiedRows(*document); });
            // The side-by-side rows are made on this thread while the unified ones run as a
            // separate task, and result() below waits for those. A small document therefore
            // arrives complete, with no late mode.
            std::tie(built.oldSide, built.newSide) = sideRows(*document);
            built.unified = unified.result();
            return built;
        }));
}

// Builds the rows of the mode that the main build left out. It is called from several places,
// after showBuilt, on each finished layout and on a mode switch, and relies on its own checks to
// do nothing when the time hasn't come.
void DiffPane::startLateBuild() {
    // Only for the document shown, and once the mode shown is laid out, unless the late mode
    // is the one asked for now: until then the processors are the shown mode's.
    if (!m_lateMode || m_lateBuilding || m_building || m_suspended ||
        m_shownRevision != m_store.diffSearchRevision()) {
        return;
    }
    const store::DiffDisplayMode current = m_store.diffDisplayMode();
    // If the late mode is the one now displayed, the user is looking at the loading page and the
    // build starts without waiting. Otherwise every view of the displayed mode must be laid out
    // first; the laidOut signal brings control back here for another try.
    if (current != *m_lateMode) {
        for (const DiffCodeView* view : modeViews(current)) {
            if (!view->isLaidOut()) {
                return;
            }
        }
    }
    m_lateBuilding = true;
    // m_shownRevision was just found equal to the store's revision, so the shared document
    // captured here is the one on screen. The finished handler compares the revision again, as the
    // document may change during the build.
    m_lateWatcher->setFuture(client::runInBackground(
        [document = m_store.sharedDiffDocument(), revision = *m_shownRevision,
         side = *m_lateMode == store::DiffDisplayMode::sideBySide] {
            Built built;
            built.revision = revision;
            if (side) {
                std::tie(built.oldSide, built.newSide) = sideRows(*document);
            } else {
                built.unified = unifiedRows(*document);
            }
            return built;
        }));
}

// Puts finished rows into the views, on the main thread. The order matters: the scroll positions
// and old rows are taken first, the new rows set next, then search, hunk and selection are applied
// to them, and positions saved before a suspension come last so that they win.
void DiffPane::showBuilt(Built built) {
    const QString itemId = m_store.selectedItem() ? m_store.selectedItem()->id : QString();
    // Another item starts at the top, while new rows for the same item, after staging a hunk for
    // example, keep the reader's place.
    const bool otherItem = itemId != m_shownItemId;
    // From new content to its lines laid out, coloured and numbered in the views.
    std::optional<client::PerformanceInterval> firstViewport;
    // Rows made again for the revision already shown aren't measured. After a suspension
    // m_shownRevision is empty, so the rows that come back count as new.
    if (built.revision != m_shownRevision) {
        std::int64_t lines = 0;
        if (const auto& document = m_store.sharedDiffDocument()) {
            for (const bindings::DiffHunk& hunk : document->hunks) {
                lines += static_cast<std::int64_t>(hunk.lines.size());
            }
        }
        firstViewport.emplace("diff_first_viewport", lines);
    }
    m_shownRevision = built.revision;
    m_shownItemId = itemId;
    const std::optional<QString> path =
        m_store.selectedItem()
            ? std::optional(QString::fromStdString(m_store.selectedItem()->change->displayPath))
            : std::nullopt;
    // A missing projection names the mode still to be made. A large document built for side by
    // side has no unified rows, so unified becomes late; one built for unified has no old side, so
    // side by side does. With both present there is no late mode.
    m_lateMode.reset();
    if (!built.unified) {
        m_lateMode = store::DiffDisplayMode::unified;
    } else if (!built.oldSide) {
        m_lateMode = store::DiffDisplayMode::sideBySide;
    }
    m_lateHunkScroll.reset();
    m_lateScrollsToTop = otherItem;
    m_lateScrolls.clear();
    // Read the scroll bars before the views are emptied below, as their old positions are lost
    // afterwards. showLateBuilt puts them back when the rows arrive, unless the item is another
    // one.
    if (m_lateMode) {
        for (const DiffCodeView* view : modeViews(*m_lateMode)) {
            m_lateScrolls.emplace_back(view->horizontalScrollBar()->value(),
                                       view->verticalScrollBar()->value());
        }
    }
    // What the views showed goes on a worker: freeing a million rows takes longer than a frame.
    // A late mode's views show nothing of another document while their rows are made.
    struct Retired {
        std::vector<std::shared_ptr<const store::DiffCodeProjection>> projections;
        std::vector<store::SideBySideDiffRow> rows;
    };
    auto retired = std::make_shared<Retired>();
    // Copying the handles keeps the old rows alive past setProjection and setRows, so that
    // replacing them doesn't free them on the main thread. The last reference is then dropped in
    // the background task.
    for (DiffCodeView* view : {m_unified, m_sideBySide->oldPane(), m_sideBySide->newPane()}) {
        retired->projections.push_back(view->projectionHandle());
    }
    retired->rows = m_sideBySide->takeRows();
    m_unified->setFilePath(path);
    // For a large document one of these calls passes null rows. The mode concerned is then the one
    // in m_lateMode, and reloadContent shows the loading page in its place if it is selected.
    m_unified->setProjection(std::move(built.unified), true, otherItem);
    m_sideBySide->setRows({}, std::move(built.oldSide), std::move(built.newSide), true, otherItem);
    client::runInBackground([retired = std::move(retired)]() mutable { retired.reset(); });
    // Forgetting the last hunk makes reloadHunkEmphasis see the selected one as changed, so it can
    // scroll to it in the new rows.
    m_lastHunk.reset();
    reloadSearch(false);
    // New rows of the same item may scroll to the selected hunk. For another item this is allowed
    // only while the search position is 0; with position 3, say, the views aren't moved to the
    // hunk.
    reloadHunkEmphasis(!otherItem || m_store.selectedDiffSearchMatch() == 0);
    reloadSelectedSources();
    reloadContent();
    const std::vector<DiffCodeView*> views{m_unified, m_sideBySide->oldPane(),
                                           m_sideBySide->newPane()};
    // The saved places are used only for the very revision they were taken from; in another
    // document the same offsets would point at other lines. This runs after the scroll to the
    // hunk, so the reader's own place has the last word.
    const bool restores = !m_suspendedPlaces.empty() && m_suspendedRevision == m_shownRevision;
    if (restores) {
        // The index refers to the order unified, old pane, new pane, the same in which
        // suspendLargeRendering saved the places. Views of the late mode are passed over, because
        // they have no rows to select or scroll yet.
        for (std::size_t index = 0; index < views.size(); ++index) {
            const auto late = m_lateMode ? modeViews(*m_lateMode) : std::vector<DiffCodeView*>{};
            if (std::find(late.begin(), late.end(), views[index]) != late.end()) {
                continue;
            }
            const ViewPlace& place = m_suspendedPlaces[index];
            views[index]->setSelectedRange(place.selection);
            views[index]->restoreScroll(place.horizontal, place.vertical);
        }
    }
    // The late mode's views take their places when their rows come.
    if (!restores || !m_lateMode) {
        m_suspendedPlaces.clear();
        m_suspendedRevision.reset();
    }
    startLateBuild();
}

// Fills in the mode that came second, leaving the views of the other mode as they are. The caller
// has checked that m_lateMode is set, which the dereference below depends on.
void DiffPane::showLateBuilt(Built built) {
    // m_lateMode has to be cleared first: reloadSearch and unifiedHunkRow treat a late unified
    // mode as having no rows, and would put off the work again that is due now.
    const store::DiffDisplayMode mode = *std::exchange(m_lateMode, std::nullopt);
    const std::vector<DiffCodeView*> late = modeViews(mode);
    if (mode == store::DiffDisplayMode::unified) {
        m_unified->setProjection(std::move(built.unified), true, m_lateScrollsToTop);
    } else {
        m_sideBySide->setRows({}, std::move(built.oldSide), std::move(built.newSide), true,
                              m_lateScrollsToTop);
    }
    // The positions belong to the same item, so the reader returns to where the view stood before
    // its rows were taken away. For another item the rows were set with a scroll to the top
    // instead.
    if (!m_lateScrollsToTop) {
        for (std::size_t index = 0; index < late.size() && index < m_lateScrolls.size(); ++index) {
            late[index]->restoreScroll(m_lateScrolls[index].first, m_lateScrolls[index].second);
        }
    }
    m_lateScrolls.clear();
    if (mode == store::DiffDisplayMode::unified) {
        // The search was put off by reloadSearch while these rows were missing. It runs now, with
        // the scroll that may have been asked for in the meantime.
        reloadSearch(std::exchange(m_scrollWhenFound, false));
        m_unified->setEmphasizedRow(unifiedHunkRow());
    }
    // A hunk chosen while the rows were missing was noted by reloadHunkEmphasis. It is scrolled to
    // after the old position is restored, so the newer wish wins.
    if (const std::optional<std::int64_t> hunk = std::exchange(m_lateHunkScroll, std::nullopt)) {
        scrollToHunk(*hunk, mode);
    }
    // The counterpart of the restore in showBuilt: here only the late views take their places,
    // since the others already have theirs and may have been scrolled since.
    if (!m_suspendedPlaces.empty() && m_suspendedRevision == m_shownRevision) {
        const std::vector<DiffCodeView*> views{m_unified, m_sideBySide->oldPane(),
                                               m_sideBySide->newPane()};
        for (std::size_t index = 0; index < views.size(); ++index) {
            if (std::find(late.begin(), late.end(), views[index]) == late.end()) {
                continue;
            }
            const ViewPlace& place = m_suspendedPlaces[index];
            views[index]->setSelectedRange(place.selection);
            views[index]->restoreScroll(place.horizontal, place.vertical);
        }
    }
    m_suspendedPlaces.clear();
    m_suspendedRevision.reset();
    reloadContent();
}

// Releases the rows of a large diff and remembers selection and scroll position of the three
// views, so that showEvent can have them built again and showBuilt can put the reader back. Small
// diffs are kept, and a second call before the next show does nothing.
void DiffPane::suspendLargeRendering() {
    constexpr qsizetype largestKeptText = 524287;
    constexpr std::size_t fewestReleasedRows = 10000;
    const std::vector<DiffCodeView*> views{m_unified, m_sideBySide->oldPane(),
                                           m_sideBySide->newPane()};
    // One view over either limit is enough. Text of 524287 UTF-16 units is kept and one more
    // counts as large, while rows count from exactly 10000 on.
    const bool large = std::any_of(views.begin(), views.end(), [](const DiffCodeView* view) {
        return view->projection().text().size() > largestKeptText ||
               view->projection().rows().size() >= fewestReleasedRows;
    });
    if (m_suspended || !large) {
        return;
    }
    m_suspended = true;
    // Saved before m_shownRevision is cleared at the end. If the document changes in between, the
    // revisions differ when the pane comes back and the places are discarded.
    m_suspendedRevision = m_shownRevision;
    m_suspendedPlaces.clear();
    struct Retired {
        std::vector<std::shared_ptr<const store::DiffCodeProjection>> projections;
        std::vector<store::SideBySideDiffRow> rows;
    };
    auto retired = std::make_shared<Retired>();
    const std::vector<DiffCodeView*> late =
        m_lateMode ? modeViews(*m_lateMode) : std::vector<DiffCodeView*>{};
    for (DiffCodeView* view : views) {
        // For a view that isn't late, find returns the end, so lateAt equals late.size() and the
        // test below fails. With both side panes late and two saved positions, the old pane gives
        // 0 and uses the first, the new pane 1 and the second, and the unified view 2, which reads
        // its own scroll bars.
        const auto lateAt = std::find(late.begin(), late.end(), view) - late.begin();
        // A late mode's views keep the places they had before their rows were asked for.
        const bool kept =
            lateAt < static_cast<qsizetype>(std::min(late.size(), m_lateScrolls.size()));
        m_suspendedPlaces.push_back({view->selectedRange(),
                                     kept ? m_lateScrolls[static_cast<std::size_t>(lateAt)].first
                                          : view->horizontalScrollBar()->value(),
                                     kept ? m_lateScrolls[static_cast<std::size_t>(lateAt)].second
                                          : view->verticalScrollBar()->value()});
        retired->projections.push_back(view->projectionHandle());
    }
    // Without a late mode, a late build still in flight is discarded when it ends.
    m_lateMode.reset();
    m_lateHunkScroll.reset();
    m_lateScrolls.clear();
    retired->rows = m_sideBySide->takeRows();
    m_unified->setProjection(nullptr, true, false);
    m_sideBySide->setRows({}, nullptr, nullptr, true, false);
    // Freeing a million rows takes longer than a frame.
    client::runInBackground([retired = std::move(retired)]() mutable { retired.reset(); });
    // An empty revision marks the views as holding no document: isShowingCurrentDocument answers
    // false, startLateBuild returns, and applySourceSelection ignores selections reported by the
    // emptied views.
    m_shownRevision.reset();
}

void DiffPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_suspended) {
        // Cleared before the build starts, since startLateBuild and the late watcher's handler
        // refuse to work while it is set. If a main build is already running, startBuild leaves
        // the matter to that one.
        m_suspended = false;
        startBuild();
    }
}

void DiffPane::reloadHeader() {
    const auto& item = m_store.selectedItem();
    if (item) {
        m_path->setFullText(QString::fromStdString(item->change->displayPath));
        m_badge->setText(item->area == store::ChangeArea::staged
                             ? LocalizedText::diffStagedBadge()
                             : LocalizedText::diffUnstagedBadge());
        const QString symbolName = item->statusSymbolName();
        const QColor colour = item->change->isConflicted
                                  ? systemOrange()
                                  : palette().color(QPalette::PlaceholderText);
        // The tinted pixmap is drawn again only if the symbol or its colour differs from the last
        // one. The colour can come from the palette, which is why changeEvent calls this method
        // when the palette changes.
        if (symbolName != m_symbolName || colour != m_symbolColour) {
            m_symbolName = symbolName;
            m_symbolColour = colour;
            m_symbol->setPixmap(tintedDiffPixmap(platform::symbolIcon(symbolName), colour, 14));
        }
    } else {
        // With no change selected the header falls back to a general title, and the symbol, badge
        // and external tool buttons are hidden below. The tooltip is emptied so that it can't name
        // the previous file.
        m_path->setFullText(LocalizedText::diffTitle());
        m_path->setToolTip({});
        m_badge->clear();
    }
    m_symbol->setVisible(item.has_value());
    m_badge->setVisible(item.has_value());
    m_editor->setVisible(item.has_value());
    m_diffTool->setVisible(item.has_value());
    m_editor->setEnabled(!m_store.isMutating());
    m_diffTool->setEnabled(!m_store.isMutating());
    m_cancel->setVisible(m_store.isLoadingDiff());
    m_patchMenu->setEnabled(!m_store.isMutating() && !m_store.isExportingPatch() &&
                            !m_store.isApplyingPatch());
}

void DiffPane::reloadToolbar() {
    m_toolbar->setVisible(m_store.selectedItem().has_value());
    const bool side = m_store.diffDisplayMode() == store::DiffDisplayMode::sideBySide;
    m_unifiedButton->setChecked(!side);
    m_sideBySideButton->setChecked(side);
    // Setting the text moves the cursor to the end. While the user types, the field and the store
    // already agree, and skipping the call leaves the cursor where it is.
    if (m_search->text() != m_store.diffSearchText()) {
        m_search->setText(m_store.diffSearchText());
    }
    reloadMatchStatus();
    // The blockers last until the end of the method. They matter most for the whitespace box,
    // whose handler would otherwise send the state just read from the store straight back to it.
    const QSignalBlocker contextBlocker(m_context);
    m_context->setValue(static_cast<int>(m_store.diffContextLines()));
    const QSignalBlocker whitespaceBlocker(m_ignoreWhitespace);
    m_ignoreWhitespace->setChecked(m_store.diffIgnoresWhitespace());
}

void DiffPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change can arrive while the constructor is still building. The truncation bar is
    // the last widget made, so once it exists the header that reloadHeader touches exists too.
    if (event->type() == QEvent::PaletteChange && m_truncation != nullptr) {
        reloadHeader();
    }
}

// Serves two purposes: resizes of the two rows that can collapse, and the state of the left button
// over the code views. It returns what the base class does, so the events still reach their
// widgets.
bool DiffPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_linesRow) {
        if (event->type() == QEvent::Resize) {
            fitLinesRow();
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_hunkBar) {
        if (event->type() == QEvent::Resize) {
            fitHunkRow();
        }
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_pointerHeld = true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // Releasing another button during a left drag must not end the hold, so this leaves
            // before the shared code below.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
                break;
            }
            [[fallthrough]];
        case QEvent::Hide:
            // A view hidden under the pointer gets no release.
            m_pointerHeld = false;
            // m_pointerHeld is already false at this point; otherwise reloadHunkBar would put
            // itself off again. The exchange runs one update however many were held back during
            // the press.
            if (std::exchange(m_hunkBarDeferred, false)) {
                reloadHunkBar();
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the hunk bar above the diff and the selection bar below it in line with the store. Texts
// and enabled states are set first, and fitHunkRow and fitLinesRow then decide which buttons are
// visible, since their decision depends on the widths of those texts.
void DiffPane::reloadHunkBar() {
    // Showing or hiding a bar changes the height of the diff. During a press or drag that would
    // move the lines under the pointer, so the update waits for the release, which eventFilter
    // handles.
    if (m_pointerHeld) {
        m_hunkBarDeferred = true;
        return;
    }
    const bindings::DiffHunk* hunk = selectedHunk(m_store);
    m_hunkBar->setVisible(hunk != nullptr && m_store.selectedItem().has_value());
    if (!hunk || !m_store.selectedItem()) {
        m_selectionBar->hide();
        return;
    }
    const bool mutating = m_store.isMutating();
    m_previousHunk->setEnabled(m_store.canSelectPreviousHunk() && !mutating);
    m_nextHunk->setEnabled(m_store.canSelectNextHunk() && !mutating);
    const auto hunks = static_cast<std::int64_t>(m_store.diffDocument().hunks.size());
    // The store counts hunks from 0 and the label from 1: index 2 in a document of 7 hunks reads
    // as the third of 7.
    m_hunkPosition->setText(
        m_store.selectedHunkIndex()
            ? LocalizedText::diffHunkPosition(*m_store.selectedHunkIndex() + 1, hunks)
            : QString());
    m_hunkHeader->setFullText(QString::fromStdString(hunk->header));
    const bool staged = m_store.selectedItem()->area == store::ChangeArea::staged;
    m_hunkAction->setText(LocalizedText::forAction(staged ? LocalizedText::actionUnstageHunk()
                                                          : LocalizedText::actionStageHunk()));
    m_hunkAction->setEnabled(m_store.canStageDiffSelection());
    m_hunkAction->setToolTip(hunk->isPartial ? LocalizedText::diffPartialHunk() : QString());
    m_hunkDiscard->setToolTip(m_hunkAction->toolTip());
    // Whether Discard applies is kept in a flag and not read from the button's visibility, because
    // the button can also be hidden for lack of room.
    m_hunkDiscardOffered = !staged;
    m_hunkDiscard->setEnabled(m_store.canDiscardDiffSelection());
    fitHunkRow();
    // With no lines selected the row is hidden, yet the texts below are still set for a count of
    // 0. The bar itself can remain visible for a status message alone.
    const auto count = static_cast<std::int64_t>(m_store.selectedDiffLineIndices().size());
    m_linesRow->setVisible(count > 0);
    m_linesAction->setText(
        LocalizedText::forAction(staged ? LocalizedText::actionUnstageSelectedLines(count)
                                        : LocalizedText::actionStageSelectedLines(count)));
    m_linesAction->setEnabled(m_store.hasActionableLineSelection());
    m_linesDiscard->setText(
        LocalizedText::forAction(LocalizedText::actionDiscardSelectedLines(count) + QChar(0x2026)));
    m_linesDiscard->setEnabled(m_store.canDiscardDiffSelection() &&
                               m_store.hasActionableLineSelection());
    m_linesDiscardOffered = !staged;
    m_linesMenu->setText(LocalizedText::forAction(LocalizedText::diffSelectedLines(count)));
    // The menu copies its texts and states from the buttons, so this has to follow the lines that
    // set them.
    m_linesMenuAction->setText(m_linesAction->text());
    m_linesMenuAction->setEnabled(m_linesAction->isEnabled());
    m_linesMenuDiscard->setText(m_linesDiscard->text());
    m_linesMenuDiscard->setEnabled(m_linesDiscard->isEnabled());
    m_linesMenuDiscard->setVisible(m_linesDiscardOffered);
    fitLinesRow();
    QString status;
    // One message at most is shown, the most general reason first: the file's filter, the partial
    // hunk, a selection the store has blocked, lines that can't be staged, and last a mere hint. A
    // partial hunk with a blocked selection therefore reports the partial hunk.
    if (m_store.diffDocument().repositoryFilter) {
        status = LocalizedText::diffRepositoryFilter();
    } else if (hunk->isPartial) {
        status = LocalizedText::diffPartialHunk();
    } else if (m_store.diffSelectionBlocked()) {
        status = LocalizedText::diffSingleHunk();
    } else if (!m_store.selectedDiffSources().empty() && !m_store.canStageDiffSelection()) {
        status = LocalizedText::diffLineUnavailable();
    } else if (count > 0) {
        status = LocalizedText::diffWholeLineHint();
    }
    m_hunkStatus->setText(status);
    m_hunkStatus->setVisible(!status.isEmpty());
    m_selectionBar->setVisible(count > 0 || !status.isEmpty());
}

// Where the hunk buttons do not fit beside the navigation, the Hunk Actions menu, which holds
// the same actions, is all that shows of them.
void DiffPane::fitHunkRow() {
    const auto* navigation = static_cast<QHBoxLayout*>(m_hunkBar->layout()->itemAt(0)->layout());
    const int spacing = navigation->spacing();
    // The header keeps room for a few characters of its ranges.
    const int header =
        QFontMetrics(m_hunkHeader->font()).horizontalAdvance(QStringLiteral("@@ -1 +1 @@"));
    int wanted = 0;
    for (const QWidget* widget : std::initializer_list<const QWidget*>{
             m_previousHunk, m_nextHunk, m_hunkPosition, m_hunkMenu}) {
        // A label can have a minimum width larger than its text needs, as the position label has,
        // so the larger of the two counts. The loop uses size hints because they are available for
        // hidden widgets too.
        wanted += std::max(widget->sizeHint().width(), widget->minimumWidth()) + spacing;
    }
    wanted += header + 4 + spacing;
    int buttons = m_hunkAction->sizeHint().width() + spacing;
    if (m_hunkDiscardOffered) {
        buttons += m_hunkDiscard->sizeHint().width() + spacing;
    }
    const QMargins margins = m_hunkBar->layout()->contentsMargins();
    const int room = m_hunkBar->width() - margins.left() - margins.right();
    // Suppose navigation and header want 300 pixels and the buttons 90 + 6 and 110 + 6: that makes
    // 512, so a room of 500 collapses them and 512 does not. For a staged change Discard isn't
    // counted, and 396 is enough.
    const bool collapsed = wanted + buttons > room;
    m_hunkAction->setVisible(!collapsed);
    m_hunkDiscard->setVisible(!collapsed && m_hunkDiscardOffered);
}

void DiffPane::fitLinesRow() {
    int wanted = m_linesAction->sizeHint().width();
    if (m_linesDiscardOffered) {
        wanted += m_linesRow->layout()->spacing() + m_linesDiscard->sizeHint().width();
    }
    // With buttons of 160 and 170 pixels and the row's spacing of 12, the sum is 342: a row of 342
    // shows both and one of 341 shows the menu instead. The choice covers both buttons together,
    // so one is never left in the row while the other is in the menu.
    const bool collapsed = wanted > m_linesRow->contentsRect().width();
    m_linesAction->setVisible(!collapsed);
    m_linesDiscard->setVisible(!collapsed && m_linesDiscardOffered);
    m_linesMenu->setVisible(collapsed);
}

FilePreviewPairView* DiffPane::previewPair() const {
    // Created on the first call and kept from then on. The method is const, so the creation goes
    // through a const_cast. Code that must not cause the creation tests m_previews itself, as
    // reloadContent does.
    if (!m_previews) {
        auto* self = const_cast<DiffPane*>(this);
        self->m_previews = new FilePreviewPairView(self->m_content);
        self->m_previews->bindComparison(self->m_store);
        self->m_content->addWidget(self->m_previews);
    }
    return m_previews;
}

// Chooses the page to show and updates the captions and the truncation bar. The order of the tests
// is the priority: no selection, then file previews, then the states of a text diff. Reordering
// them would change which message wins when several conditions hold.
void DiffPane::reloadContent() {
    QWidget* state = m_selectState;
    const bool previewing = m_store.selectedItem() && m_store.selectedItemSupportsFilePreview();
    // The panes let go of a pair that is no longer shown, and with it the copies they show.
    if (previewing || m_previews) {
        // This call also creates the preview panes when they are needed, so m_previews can be used
        // as a page further down.
        previewPair()->setPair(previewing ? m_store.workingFilePreview() : std::nullopt);
    }
    if (!m_store.selectedItem()) {
        state = m_selectState;
    } else if (previewing) {
        // A reload with an image diff already present doesn't go back to the loading page, so the
        // picture stays while the new one is fetched.
        if (m_store.isLoadingWorkingImageDiff() && !m_store.workingImageDiff()) {
            state = m_loadingState;
        } else if (m_store.workingImageDiffError()) {
            m_failedDetail->setText(*m_store.workingImageDiffError());
            state = m_failedState;
        } else if (m_store.workingFilePreview()) {
            state = m_previews;
        } else {
            state = m_noTextState;
            reloadNoTextState();
        }
    } else if (m_store.isLoadingDiff() && m_store.diffDocument().hunks.empty()) {
        state = m_loadingState;
    } else if (m_store.isDiffLoadingCancelled()) {
        state = m_cancelledState;
    } else if (m_store.diffError()) {
        m_failedDetail->setText(*m_store.diffError());
        state = m_failedState;
    } else if (m_store.diffDocument().hunks.empty() &&
               m_store.selectedItem()->change->isConflicted && !m_store.isLoadingDiff()) {
        m_conflictDetail->setText(LocalizedText::diffConflictedDescription(
            QString::fromStdString(m_store.selectedItem()->change->displayPath)));
        state = m_conflictState;
    } else if (m_store.diffDocument().hunks.empty()) {
        state = m_store.isLoadingDiff() ? m_loadingState : m_noTextState;
        reloadNoTextState();
    } else if (m_lateMode == m_store.diffDisplayMode()) {
        state = m_loadingState;  // the rows of this mode are still being made
    } else {
        state = m_diffState;
    }
    // Set once, after the decision, so the stack doesn't pass through pages in between.
    m_content->setCurrentWidget(state);
    const bool side = m_store.diffDisplayMode() == store::DiffDisplayMode::sideBySide;
    m_views->setCurrentWidget(side ? static_cast<QWidget*>(m_sideBySide) : m_unified);
    m_sideCaptions->setVisible(side);
    if (m_store.selectedItem()) {
        const bool staged = m_store.selectedItem()->area == store::ChangeArea::staged;
        // The captions name the two sides compared: HEAD and index for a staged change, index and
        // working tree for an unstaged one.
        m_oldCaption->setText(staged ? LocalizedText::branchHead() : LocalizedText::patchIndex());
        m_newCaption->setText(staged ? LocalizedText::patchIndex()
                                     : LocalizedText::fileInspectionWorkingTree());
    }
    const auto& document = m_store.diffDocument();
    m_truncation->setVisible(document.isTruncated && m_store.selectedItem().has_value());
    if (document.isTruncated) {
        m_truncationText->setText(diffTruncationText(document));
        // At the limit there is nothing more to load, so the label takes the button's place. While
        // loading both are hidden, which keeps a second click from asking again.
        const bool atMaximum = m_store.diffByteLimit() >= store::RepositoryStore::maximumDiffBytes;
        m_loadMore->setVisible(!m_store.isLoadingDiff() && !atMaximum);
        m_loadMore->setEnabled(!m_store.isLoadingDiff());
        m_maximumReached->setVisible(!m_store.isLoadingDiff() && atMaximum);
    }
}

void DiffPane::presentPreview() {
    // A copy and not a reference into the store, so the item stays valid whatever
    // cancelDiffLoading changes there.
    const std::optional<store::ChangeListItem> item = m_store.selectedItem();
    if (!item) {
        return;
    }
    m_store.cancelDiffLoading();
    m_store.loadWorkingImagePreview(*item);
}

void DiffPane::reloadNoTextState() {
    const auto& document = m_store.diffDocument();
    const bool atMaximum = m_store.diffByteLimit() >= store::RepositoryStore::maximumDiffBytes;
    // A diff cut off before its first hunk has changes all the same: more of it shows them.
    m_preview->setVisible(!document.isTruncated);
    // Loading more can still reveal the changes, so the page says how much was read. At the limit
    // that advice would lead nowhere, and the texts for binary or empty diffs below are used.
    if (document.isTruncated && !atMaximum) {
        m_noTextTitle->setText(diffTruncationText(document));
        m_noTextDetail->setText(LocalizedText::commitTreeTruncated());
        return;
    }
    const std::optional<store::BinaryFileSizes>& sizes = m_store.workingBinarySizes();
    // Sizes are accepted only if they carry the id of the selected item. Those of the item
    // selected before would otherwise appear under this one's name until new ones arrive.
    if (!sizes || !m_store.selectedItem() || sizes->itemId != m_store.selectedItem()->id) {
        m_noTextTitle->setText(LocalizedText::diffNoTextTitle());
        m_noTextDetail->setText(LocalizedText::diffNoTextDescription());
        return;
    }
    // A missing size means that the file is absent on that side, which is different from a size of
    // 0: an added file of 2048 bytes shows "absent" for the old side and the byte count for the
    // new one.
    const auto sizeText = [](const std::optional<std::uint64_t>& size) {
        return size ? text::byteCountText(*size) : LocalizedText::diffBinaryAbsent();
    };
    m_noTextTitle->setText(LocalizedText::diffBinaryTitle());
    m_noTextDetail->setText(
        LocalizedText::diffBinarySizes(sizeText(sizes->oldSize), sizeText(sizes->newSize)));
}

// The matches are those of the rows shown, counted with the matcher that highlights them, so
// "p/n" always answers the highlighted ranges. A large diff is searched on a worker; its count
// shows once its matches do.
void DiffPane::reloadSearch(bool scrollToMatch) {
    const QString& query = m_store.diffSearchText();
    if (m_lateMode == store::DiffDisplayMode::unified) {
        // The matches are counted on the unified rows: the search runs once they are made.
        ++m_searchGeneration;
        // The query is recorded but no projection, so nothing counts as searched and the status
        // stays blank. showLateBuilt calls this method again once the rows exist.
        m_searchedText = query;
        m_searchedProjection.reset();
        m_searchFinished = false;
        // A scroll already asked for is kept even if this call doesn't want one; the request is
        // used up when the matches arrive.
        m_scrollWhenFound = m_scrollWhenFound || scrollToMatch;
        m_unified->setSearchMatches({}, -1);
        reloadMatchStatus();
        return;
    }
    const std::shared_ptr<const store::DiffCodeProjection>& projection =
        m_unified->projectionHandle();
    // Comparing the projections as well as the query makes new rows of the same document count as
    // a new search, since the old ranges needn't fit them.
    if (query == m_searchedText && m_searchedProjection.lock() == projection) {
        // Only the current match moved, or the same search is still running.
        if (m_searchFinished) {
            showCurrentMatch(scrollToMatch);
        } else {
            m_scrollWhenFound = m_scrollWhenFound || scrollToMatch;
        }
        return;
    }
    // Raising the generation makes the result of a search still running unusable, so the quick
    // path below can't be overwritten by it later.
    const std::uint64_t generation = ++m_searchGeneration;
    m_searchedText = query;
    // Held weakly, so that remembering what was searched doesn't keep a million released rows in
    // memory. Once they are gone, lock gives null and the search no longer counts as current.
    m_searchedProjection = projection;
    constexpr qsizetype quickText = 200000;
    // Text under 200000 UTF-16 units is searched at once on the main thread, and so is an empty
    // query whatever the size. From 200000 on a worker does it.
    if (query.isEmpty() || projection->text().size() < quickText) {
        m_searchFinished = true;
        m_unified->setSearchMatches(projection->searchMatches(query), -1);
        showCurrentMatch(scrollToMatch);
        return;
    }
    m_searchFinished = false;
    m_scrollWhenFound = scrollToMatch;
    // The old highlights are removed at once, because they belong to another query or other rows.
    m_unified->setSearchMatches({}, -1);
    reloadMatchStatus();
    // The task owns the projection and a copy of the query, so both last until it ends even if the
    // pane moves on to another document.
    m_searchWatcher->setFuture(client::runInBackground([projection, query, generation] {
        return Found{generation, projection->searchMatches(query)};
    }));
}

// Picks the current match, the store's position taken modulo the count.
void DiffPane::showCurrentMatch(bool scrollToMatch) {
    const auto& matches = m_unified->searchMatches();
    qsizetype current = -1;
    if (!matches.empty()) {
        const auto count = static_cast<std::int64_t>(matches.size());
        // Position 7 with 3 matches gives index 1, shown as "2/3"; position -1 gives index 2. With
        // no matches the index stays at -1, which means that none is current.
        current =
            static_cast<qsizetype>(((m_store.selectedDiffSearchMatch() % count) + count) % count);
    }
    m_unified->setCurrentSearchMatch(current);
    reloadMatchStatus();
    if (scrollToMatch && current >= 0) {
        m_unified->scrollToRow(m_unified->projection().firstRowIntersecting(
            matches[static_cast<std::size_t>(current)]));
    }
}

void DiffPane::reloadMatchStatus() {
    const QString& query = m_store.diffSearchText();
    // The count is used only for a finished search of this very query on these very rows. While a
    // worker is searching the label is blank, so it doesn't claim "no matches" too early, and the
    // arrows are disabled.
    const bool counted = m_searchFinished && query == m_searchedText &&
                         m_searchedProjection.lock() == m_unified->projectionHandle();
    const auto count = static_cast<std::int64_t>(counted ? m_unified->searchMatches().size() : 0);
    m_previousMatch->setEnabled(count > 0);
    m_nextMatch->setEnabled(count > 0);
    m_matchStatus->setText(
        counted ? matchStatusText(query, count, m_store.selectedDiffSearchMatch()) : QString());
}

std::optional<qsizetype> DiffPane::unifiedHunkRow() const {
    const bindings::DiffHunk* hunk = selectedHunk(m_store);
    if (hunk == nullptr || m_lateMode == store::DiffDisplayMode::unified) {
        return std::nullopt;
    }
    // The hunk knows where its header stands in the raw diff text. The projection translates that
    // offset to the displayed text, whose row is then looked up. An offset without a displayed
    // counterpart gives no row, and callers take that as nothing to emphasise.
    const auto range = m_unified->projection().displayRangeForRawOffset(hunk->headerUtf16Offset);
    if (!range) {
        return std::nullopt;
    }
    return m_unified->projection().firstRowIntersecting(*range);
}

void DiffPane::scrollToHunk(std::int64_t hunk, store::DiffDisplayMode mode) {
    // The unified view goes to the hunk selected in the store, not to the argument; the argument
    // is used for the side-by-side panes.
    if (mode == store::DiffDisplayMode::unified) {
        if (const std::optional<qsizetype> row = unifiedHunkRow()) {
            m_unified->scrollToRow(*row);
        }
        return;
    }
    // The hunk's header row in the panes: the n-th header row, n the hunk's position.
    const store::DiffCodeProjection& projection = m_sideBySide->oldPane()->projection();
    const auto& rows = projection.rows();
    // Starting at -1 makes the first header count as 0, like the store's hunk index. For hunk 2
    // the loop stops at the third "@@" row. The increment stands last in the condition so that it
    // runs for header rows alone; other metadata rows don't count.
    qsizetype seen = -1;
    for (qsizetype index = 0; index < static_cast<qsizetype>(rows.size()); ++index) {
        const store::DiffProjectionRow& row = rows[static_cast<std::size_t>(index)];
        if (row.kind() == bindings::DiffLineKind::metadata &&
            QStringView(projection.text()).mid(row.range().location).startsWith(u"@@") &&
            ++seen == hunk) {
            m_sideBySide->oldPane()->scrollToRow(index);
            break;
        }
    }
}

void DiffPane::reloadHunkEmphasis(bool scroll) {
    const std::optional<qsizetype> row = unifiedHunkRow();
    m_unified->setEmphasizedRow(row);
    // The last hunk is updated even when nothing is scrolled, so a later call for the same hunk
    // doesn't move the view by surprise.
    const bool changed = m_store.selectedHunkIndex() != m_lastHunk;
    m_lastHunk = m_store.selectedHunkIndex();
    const bool found =
        row || (m_lateMode == store::DiffDisplayMode::unified && selectedHunk(m_store) != nullptr);
    // With lines selected the view stays put, as a scroll would carry them away from the user.
    // found also covers the dereference below: it is true only if selectedHunk found a hunk, which
    // requires an index.
    if (scroll && changed && found && m_store.selectedDiffSources().empty()) {
        const std::int64_t hunk = *m_store.selectedHunkIndex();
        for (const store::DiffDisplayMode mode :
             {store::DiffDisplayMode::unified, store::DiffDisplayMode::sideBySide}) {
            if (mode == m_lateMode) {
                m_lateHunkScroll = hunk;  // scrolled to once its rows are there
            } else {
                scrollToHunk(hunk, mode);
            }
        }
    }
}

void DiffPane::reloadSelectedSources() {
    const auto& sources = m_store.selectedDiffSources();
    // All three views get the store's selection, so lines picked in one are marked in the others
    // and are still marked after a switch of mode.
    for (DiffCodeView* view : {m_unified, m_sideBySide->oldPane(), m_sideBySide->newPane()}) {
        view->setSelectedSources(sources);
    }
}

views::TabSheetHost* DiffPane::sheetHost() const {
    // Sheets belong to the tab: they go into the sheet host of the tab's content, the outermost
    // one, not the host of the sync panel over the workspace.
    views::TabSheetHost* found = nullptr;
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        // The search goes up from the parent and looks at direct children of each ancestor. A
        // later find replaces an earlier one, which is how the outermost host wins. The window
        // itself is still examined before the loop ends, and the result is null if there was no
        // host.
        if (auto* host =
                ancestor->findChild<views::TabSheetHost*>(QString(), Qt::FindDirectChildrenOnly)) {
            found = host;
        }
        if (ancestor->isWindow()) {
            break;
        }
    }
    return found;
}

// Makes the sheet on screen match what the store wants, and may be called repeatedly without harm
// to an open sheet. The QPointer turns null when the sheet is destroyed elsewhere, so the next
// request makes a new one and doesn't use a dead pointer.
void DiffPane::reloadSheet(QPointer<QWidget>& sheet, bool wanted,
                           const std::function<QWidget*(QWidget*)>& make) {
    views::TabSheetHost* host = sheetHost();
    if (!wanted) {
        // The host is asked to dismiss only if it is showing this very sheet, since it may be
        // presenting another one. A sheet outside the host is deleted later, from the event loop,
        // because this call can come from one of its own button handlers.
        if (sheet && host != nullptr && host->sheet() == sheet) {
            host->dismiss();
        } else if (sheet) {
            sheet->deleteLater();
        }
        sheet = nullptr;
        return;
    }
    if (sheet) {
        return;
    }
    sheet = make(host);
    if (host != nullptr) {
        host->present(sheet);
    } else {
        // Without a host the sheet was made with no parent and is shown as a dialog window of its
        // own.
        sheet->setWindowFlag(Qt::Dialog);
        sheet->show();
    }
}

void DiffPane::reloadDiscardSheet() {
    reloadSheet(m_discardSheet, m_store.patchDiscardConfirmation().has_value(),
                [this](QWidget* parent) { return new DiscardPreviewSheet(m_store, parent); });
}

void DiffPane::reloadApplySheet() {
    reloadSheet(m_applySheet, m_store.patchApplyRequest().has_value(),
                [this](QWidget* parent) { return new ApplyPatchSheet(m_store, parent); });
}

void DiffPane::applySourceSelection(const std::vector<store::DiffSourceLine>& sources) {
    // Lines reported for a change or a document no longer shown are dropped.
    if (!m_store.selectedItem() || m_store.selectedItem()->id != m_shownItemId ||
        m_shownRevision != m_store.diffSearchRevision()) {
        return;
    }
    m_store.updateDiffLineSelection(sources);
}

}  // namespace corvane::views
