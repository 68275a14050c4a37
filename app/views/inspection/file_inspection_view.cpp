/*
 * Builds the widgets of an inspection window once and then redraws them from a
 * FileInspectionStore. Building and binding are separate steps: the constructor lays out header,
 * list, patch, commit detail and footer without a store, and bind then supplies one and listens to
 * its changes. Clicks go to the store, whose changed signal leads back to refresh, which picks one
 * page for each stacked pane from the store's current state. The first load starts when the bound
 * view is first shown. The blame area and the placeholders are made on demand, and both tables and
 * the line history sheet are fed from the same store.
 */
#include "views/inspection/file_inspection_view.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "platform/icons.h"
#include "store/diff_projection.h"
#include "text/byte_count.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/history/history_placeholder.h"
#include "views/history/history_table_view.h"
#include "views/inspection/blame_table_view.h"
#include "views/inspection/file_inspection_store.h"
#include "views/inspection/inspection_controls.h"
#include "views/inspection/line_history_store.h"
#include "views/inspection/line_history_view.h"
#include "views/kit/divider.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/page_controls.h"
#include "views/kit/tab_sheet_host.h"
#include "views/kit/text_styles.h"

namespace corvane::views {

using text::LocalizedText;
using Mode = FileInspectionStore::Mode;

namespace {

// Captions also carry error text from the store, so the format is fixed to plain text: a message
// with angle brackets is shown as written and not read as rich text.
QLabel* inspectionCaption(const QString& text, QWidget* parent, bool secondary) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(TextStyle::caption, parent->font()));
    if (secondary) {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

// A range from 0 to 0 makes Qt draw a busy bar with no percentage, which suits loads whose length
// is not known beforehand.
QProgressBar* smallBusyIndicator(QWidget* parent) {
    auto* busy = new QProgressBar(parent);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(60, 10);
    return busy;
}

// Shows `placeholder` in `stack`, made by `make` when it is first shown. The window has sixteen
// of these states and shows two or three; making them all took a third of its build, while the
// first rows of a history that git gives at once waited for it.
template <class Make>
HistoryPlaceholder& showPlaceholder(QStackedWidget& stack, HistoryPlaceholder*& placeholder,
                                    Make make) {
    // The pointer is a reference to the view's member, so the new widget is remembered there and
    // `make` does not run again for that state. Text that can differ between two showings must
    // therefore be set on the returned reference, as the error branches do with setDescription,
    // and not inside `make`.
    if (!placeholder) {
        placeholder = make();
        stack.addWidget(placeholder);
    }
    stack.setCurrentWidget(placeholder);
    return *placeholder;
}

// Commit fields are data from a repository, so they are shown as plain text, and the mouse can
// select them for copying.
QLabel* selectableDetailLabel(QWidget* parent, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(font);
    return label;
}

}  // namespace

// Delegates to the constructor that builds the widgets, so that bind finds the labels, buttons and
// diff view it writes to already made.
FileInspectionView::FileInspectionView(std::shared_ptr<FileInspectionStore> store,
                                       std::function<void()> close, bool wrapsLines,
                                       QWidget* parent)
    : FileInspectionView(parent) {
    bind(std::move(store), std::move(close), wrapsLines);
}

// Nothing here may read m_store, which is null until bind. The handlers connected during the build
// capture `this` and read m_store when they run, so they pick up the store that is bound later.
FileInspectionView::FileInspectionView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(880, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(divider(this));

    m_body = new QSplitter(Qt::Horizontal, this);
    m_body->setChildrenCollapsible(false);
    QWidget* listPane = buildListPane();
    listPane->setMinimumWidth(360);
    m_body->addWidget(listPane);
    auto* right = new QSplitter(Qt::Vertical, m_body);
    right->setChildrenCollapsible(false);
    right->setMinimumWidth(360);
    m_right = right;
    m_diffPane = buildDiffPane();
    m_diffPane->setMinimumHeight(240);
    right->addWidget(m_diffPane);
    QWidget* detail = buildDetail();
    detail->setMinimumHeight(120);
    right->addWidget(detail);
    // Extra height goes to the patch at index 0, while the detail below keeps about the height it
    // has. In the outer splitter, index 1 gets the extra width in the same way, so a wider window
    // widens the right side and not the list.
    right->setStretchFactor(0, 1);
    right->setSizes({480, 180});
    m_body->addWidget(right);
    m_body->setStretchFactor(1, 1);
    m_body->setSizes({440, 760});
    layout->addWidget(m_body, 1);
    layout->addWidget(divider(this));

    auto* footer = new QWidget(this);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(12, 12, 12, 12);
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), footer);
    // In a dialog, an auto-default push button that has the focus is pressed by Return. Turning
    // this off here and on the view's other plain buttons keeps Return from starting an action by
    // accident.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_store->cancel(); });
    footerLayout->addWidget(m_cancel);
    footerLayout->addStretch(1);
    m_close = new QPushButton(LocalizedText::forAction(LocalizedText::actionClose()), footer);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_onClose) {
            m_onClose();
        }
    });
    // Escape clicks the Close button instead of calling m_onClose itself, so both take one path,
    // including the check for an empty callback. The window context lets it work whichever child
    // has the focus, and the action must be added to the widget for its shortcut to be active.
    auto* escape = new QAction(this);
    escape->setShortcut(Qt::Key_Escape);
    escape->setShortcutContext(Qt::WindowShortcut);
    connect(escape, &QAction::triggered, m_close, &QPushButton::click);
    addAction(escape);
    footerLayout->addWidget(m_close);
    layout->addWidget(footer);

    m_sheets = new TabSheetHost(this);
    m_sheets->setSheetTop(0);
}

// The store must not be null, as it is read straight away. The fixed texts and wrap settings are
// written first, then the change signal is connected, and the closing refresh draws the store's
// present state without loading anything.
void FileInspectionView::bind(std::shared_ptr<FileInspectionStore> store,
                              std::function<void()> close, bool wrapsLines) {
    m_store = std::move(store);
    m_onClose = std::move(close);
    m_wrapsLines = wrapsLines;
    // The member is declared as a plain QLabel, but buildHeader stores a MiddleElidedLabel in it.
    // The cast is valid only as long as that stays so.
    static_cast<MiddleElidedLabel*>(m_path)->setFullText(m_store->target().displayPath);
    // A directory has no blame by line to switch to, so the mode buttons are disabled for it as a
    // group.
    m_modes->setEnabled(!m_store->directory());
    // The checkbox emits toggled only when its value changes. It starts unchecked, so binding with
    // false emits nothing, and the diff view is therefore told directly on the next line as well.
    m_wrap->setChecked(wrapsLines);
    m_diff->setWrapsLines(wrapsLines);
    m_diff->setFilePath(m_store->target().displayPath);
    // A view that opens in blame mode will need this area at once, so it is made before the first
    // refresh. One that opens on the history leaves it until blame lines arrive or an accessor
    // asks for it.
    if (m_store->mode() == Mode::blame) {
        blameArea();
    }
    // The view is the context object, so Qt drops this connection when the view is destroyed, even
    // if another owner keeps the store alive. A line history change updates the sheet first and
    // then takes the same full refresh as the other properties.
    connect(m_store.get(), &FileInspectionStore::changed, this,
            [this](FileInspectionStore::Property property) {
                if (property == FileInspectionStore::Property::lineHistory) {
                    refreshLineHistory();
                }
                refresh();
            });
    refresh();
}

FileInspectionView::~FileInspectionView() {
    // The blame table shows the model's lines in place and must not outlive them.
    if (m_blame.table) {
        // Child widgets are deleted by the QWidget destructor, which runs after this class's
        // members are gone. By then m_store may have released the last reference to the store and
        // its lines, so the table has to let go of them here, while they still exist.
        m_blame.table->setInput({});
    }
}

QWidget* FileInspectionView::buildHeader() {
    // The cast below relies on inspectionBar giving its widget a horizontal box layout;
    // buildDiffPane relies on the same.
    QWidget* header = inspectionBar(this, 14);
    auto* layout = static_cast<QHBoxLayout*>(header->layout());
    layout->setSpacing(12);
    auto* symbol = new QLabel(header);
    symbol->setPixmap(platform::symbolIcon(QStringLiteral("doc.text")).pixmap(20, 20));
    layout->addWidget(symbol);
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    auto* path = new MiddleElidedLabel(header);
    path->setFont(textFont(TextStyle::headline, font()));
    path->setAccessibleName(QStringLiteral("fileInspection.path"));
    m_path = path;
    names->addWidget(m_path);
    m_revision = inspectionCaption(QString(), header, true);
    // The fixed-width font replaces the caption font set by the helper, so that characters of a
    // revision take equal width. The commit id in the detail pane is set the same way.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pointSize(TextStyle::caption));
    m_revision->setFont(mono);
    names->addWidget(m_revision);
    layout->addLayout(names, 1);

    auto* modes = new QWidget(header);
    modes->setFixedWidth(220);
    auto* modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(0, 0, 0, 0);
    modesLayout->setSpacing(0);
    auto* group = new QButtonGroup(modes);
    group->setExclusive(true);
    // This helper captures the local layout and group by reference, which is fine because it is
    // called only inside this function. The click handler outlives the function, so it takes
    // `mode` by value.
    const auto modeButton = [&](const QString& title, Mode mode) {
        QPushButton* button = segmentButton(title, modes);
        group->addButton(button);
        modesLayout->addWidget(button, 1);
        connect(button, &QPushButton::clicked, this, [this, mode] { m_store->setMode(mode); });
        return button;
    };
    m_blameMode = modeButton(LocalizedText::fileInspectionBlame(), Mode::blame);
    m_historyMode = modeButton(LocalizedText::fileInspectionHistory(), Mode::history);
    m_modes = modes;
    layout->addWidget(modes);

    m_includeLocal = new QCheckBox(LocalizedText::fileInspectionIncludeLocalChanges(), header);
    m_includeLocal->setAccessibleName(QStringLiteral("fileInspection.includeLocalChanges"));
    m_includeLocal->setObjectName(QStringLiteral("fileInspection.includeLocalChanges"));
    // A value the store already has is ignored, so only a real change gets through. The setting is
    // stored in either mode, but a reload follows only in blame mode, the one mode in which
    // refreshHeader shows this box.
    connect(m_includeLocal, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked == m_store->includesLocalChanges()) {
            return;
        }
        m_store->setIncludesLocalChanges(checked);
        if (m_store->mode() == Mode::blame) {
            m_store->reload(true);
        }
    });
    layout->addWidget(m_includeLocal);
    m_refresh = new QPushButton(LocalizedText::forAction(LocalizedText::actionRefresh()), header);
    m_refresh->setAutoDefault(false);
    // Refresh and the retry buttons of the list call reload with true, whereas the first load and
    // the loading of further commits pass false.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_store->reload(true); });
    layout->addWidget(m_refresh);
    return header;
}

QWidget* FileInspectionView::buildListPane() {
    auto* pane = new QWidget(this);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_list = new QStackedWidget(pane);
    const auto retry = [this] { m_store->reload(true); };

    // The history table is the first page added, so it is the stack's current page until
    // refreshList chooses another. Pages added later do not change what is shown by themselves.
    m_historyTable = new HistoryTableView(m_list);
    m_list->addWidget(m_historyTable);

    layout->addWidget(m_list, 1);

    m_statusRow = new QWidget(pane);
    auto* statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(8, 8, 8, 8);
    auto* statusTexts = new QVBoxLayout;
    statusTexts->setSpacing(3);
    m_statusTitle = inspectionCaption(QString(), m_statusRow, false);
    statusTexts->addWidget(m_statusTitle);
    m_historyError = inspectionCaption(QString(), m_statusRow, true);
    m_historyError->setWordWrap(true);
    // Limits the error to two lines of text plus two pixels: with a line spacing of 15 that is 32
    // pixels. A long message thus cannot push the list out of the pane.
    m_historyError->setMaximumHeight(m_historyError->fontMetrics().lineSpacing() * 2 + 2);
    m_historyError->setAccessibleName(QStringLiteral("fileInspection.historyError"));
    m_historyError->setObjectName(QStringLiteral("fileInspection.historyError"));
    statusTexts->addWidget(m_historyError);
    statusLayout->addLayout(statusTexts, 1);
    auto* statusRetry =
        new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), m_statusRow);
    statusRetry->setAutoDefault(false);
    connect(statusRetry, &QPushButton::clicked, this, retry);
    statusLayout->addWidget(statusRetry);
    layout->addWidget(divider(pane));
    layout->addWidget(m_statusRow);

    m_followRow = new QWidget(pane);
    auto* followLayout = new QHBoxLayout(m_followRow);
    followLayout->setContentsMargins(8, 8, 8, 8);
    followLayout->addWidget(
        inspectionCaption(LocalizedText::fileInspectionFollow(), m_followRow, true));
    followLayout->addStretch(1);
    m_followBusy = smallBusyIndicator(m_followRow);
    followLayout->addWidget(m_followBusy);
    m_loadMore =
        new QPushButton(LocalizedText::forAction(LocalizedText::historyLoadMore()), m_followRow);
    m_loadMore->setAutoDefault(false);
    connect(m_loadMore, &QPushButton::clicked, this, [this] { m_store->reload(false); });
    followLayout->addWidget(m_loadMore);
    layout->addWidget(m_followRow);
    return pane;
}

// m_blame.area marks whether the whole group exists: its widgets are made together in one call,
// and later calls return the same struct. Other code may use the members directly only where this
// function is known to have run.
const FileInspectionView::BlameArea& FileInspectionView::blameArea() {
    if (m_blame.area) {
        return m_blame;
    }
    m_blame.area = new QWidget(m_list);
    auto* blameLayout = new QVBoxLayout(m_blame.area);
    blameLayout->setContentsMargins(0, 0, 0, 0);
    blameLayout->setSpacing(0);
    m_blame.table = new BlameTableView(m_blame.area);
    blameLayout->addWidget(m_blame.table, 1);
    blameLayout->addWidget(divider(m_blame.area));
    auto* lineBar = new QWidget(m_blame.area);
    auto* lineBarLayout = new QHBoxLayout(lineBar);
    lineBarLayout->setContentsMargins(8, 8, 8, 8);
    m_blame.lineHistoryHint =
        inspectionCaption(LocalizedText::lineHistorySelectionHint(), lineBar, true);
    m_blame.lineHistoryHint->setWordWrap(true);
    lineBarLayout->addWidget(m_blame.lineHistoryHint, 1);
    // While the hint is visible its stretch of 1 takes the free width and this spacer gets none.
    // When the hint is hidden for a directory, the spacer expands in its place and pushes the
    // button to the trailing edge.
    lineBarLayout->addStretch(0);
    m_blame.lineHistory = new QPushButton(LocalizedText::lineHistoryTitle(), lineBar);
    m_blame.lineHistory->setAutoDefault(false);
    m_blame.lineHistory->setAccessibleName(QStringLiteral("fileInspection.lineHistory"));
    m_blame.lineHistory->setObjectName(QStringLiteral("fileInspection.lineHistory"));
    // Without the hint beside it the button keeps its own width at the trailing edge.
    m_blame.lineHistory->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_blame.lineHistory, &QPushButton::clicked, this,
            [this] { m_store->openLineHistory(); });
    lineBarLayout->addWidget(m_blame.lineHistory);
    blameLayout->addWidget(lineBar);
    m_blame.truncated =
        inspectionCaption(LocalizedText::fileInspectionTruncated(), m_blame.area, true);
    m_blame.truncated->setContentsMargins(8, 8, 8, 8);
    blameLayout->addWidget(m_blame.truncated);
    m_list->addWidget(m_blame.area);
    // Tab reaches the blame where its pane is, whenever it was made.
    QWidget::setTabOrder(m_historyTable, m_blame.table);
    QWidget::setTabOrder(m_blame.table, m_blame.lineHistory);
    return m_blame;
}

QWidget* FileInspectionView::buildDiffPane() {
    auto* pane = new QWidget(this);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* header = inspectionBar(pane, 10);
    auto* headerLayout = static_cast<QHBoxLayout*>(header->layout());
    auto* symbol = new QLabel(header);
    symbol->setPixmap(platform::symbolIcon(QStringLiteral("doc.text")).pixmap(16, 16));
    headerLayout->addWidget(symbol);
    auto* title = new QLabel(LocalizedText::diffTitle(), header);
    title->setFont(textFont(TextStyle::headline, font()));
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    m_wrap = new QCheckBox(LocalizedText::diffWrapLines(), header);
    headerLayout->addWidget(m_wrap);
    layout->addWidget(header);
    layout->addWidget(divider(pane));

    m_diffContent = new QStackedWidget(pane);
    m_diff = new DiffCodeView(true, m_diffContent);
    m_diffContent->addWidget(m_diff);
    layout->addWidget(m_diffContent, 1);
    // m_wrapsLines is kept as well as passed on, because refreshLineHistory hands it to the next
    // line history sheet. This handler itself reaches only the diff view, not a sheet that is
    // already open.
    connect(m_wrap, &QCheckBox::toggled, this, [this](bool wraps) {
        m_wrapsLines = wraps;
        m_diff->setWrapsLines(wraps);
    });

    // The divider sits inside this widget, so hiding the truncation bar removes its line too. Its
    // busy bar, button and maximum label share one row, and refreshDiff shows one of the three at
    // a time.
    m_truncation = new QWidget(pane);
    auto* truncationLayout = new QVBoxLayout(m_truncation);
    truncationLayout->setContentsMargins(0, 0, 0, 0);
    truncationLayout->setSpacing(0);
    truncationLayout->addWidget(divider(m_truncation));
    auto* bar = new QWidget(m_truncation);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 8);
    m_truncatedText = inspectionCaption(QString(), bar, false);
    barLayout->addWidget(m_truncatedText);
    barLayout->addStretch(1);
    m_diffBusy = smallBusyIndicator(bar);
    barLayout->addWidget(m_diffBusy);
    m_diffLoadMore =
        new QPushButton(LocalizedText::forAction(LocalizedText::historyLoadMore()), bar);
    m_diffLoadMore->setAutoDefault(false);
    connect(m_diffLoadMore, &QPushButton::clicked, this, [this] { m_store->increaseDiffLimit(); });
    barLayout->addWidget(m_diffLoadMore);
    m_diffMaximum = inspectionCaption(LocalizedText::diffMaximumReached(), bar, false);
    barLayout->addWidget(m_diffMaximum);
    truncationLayout->addWidget(bar);
    layout->addWidget(m_truncation);
    return pane;
}

QWidget* FileInspectionView::buildDetail() {
    m_detail = new QStackedWidget(this);
    m_detail->setMaximumHeight(QWIDGETSIZE_MAX);
    auto* scroll = new QScrollArea(m_detail);
    // The content follows the viewport's width, which lets the wrapped commit message break to
    // fit. That is why the horizontal scroll bar can stay off while long messages scroll
    // vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pointSize(TextStyle::caption));
    m_detailOID = selectableDetailLabel(content, mono);
    layout->addWidget(m_detailOID);
    m_detailAuthor = selectableDetailLabel(content, textFont(TextStyle::headline, font()));
    layout->addWidget(m_detailAuthor);
    m_detailEmail = selectableDetailLabel(content, textFont(TextStyle::caption, font()));
    m_detailEmail->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_detailEmail);
    m_detailDate = selectableDetailLabel(content, textFont(TextStyle::caption, font()));
    layout->addWidget(m_detailDate);
    layout->addWidget(divider(content));
    m_detailMessage = selectableDetailLabel(content, textFont(TextStyle::body, font()));
    m_detailMessage->setWordWrap(true);
    layout->addWidget(m_detailMessage);
    layout->addStretch(1);
    scroll->setWidget(content);
    m_detailShown = scroll;
    m_detail->addWidget(m_detailShown);
    return m_detail;
}

QWidget* FileInspectionView::listContent() const {
    return m_list->currentWidget();
}
QWidget* FileInspectionView::diffContent() const {
    return m_diffContent->currentWidget();
}
QWidget* FileInspectionView::detailContent() const {
    return m_detail->currentWidget();
}

// Returns null both when no sheet is shown and when the sheet is some other kind of widget, so
// callers must check the result.
LineHistoryView* FileInspectionView::lineHistoryView() const {
    return m_sheets->showsSheet() ? qobject_cast<LineHistoryView*>(m_sheets->sheet()) : nullptr;
}

void FileInspectionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again after a minimised window: what was loaded stays, nothing starts again.
    if (!m_shownOnce && m_store) {
        m_shownOnce = true;
        m_store->reload(false);
    }
}

// Redraws from the store's whole state and not from the property that changed, so it can be called
// at any time after bind and in any number. The parts it calls must therefore be cheap when
// nothing has changed for them.
void FileInspectionView::refresh() {
    refreshHeader();
    refreshList();
    const FileInspectionStore& store = *m_store;
    const bool history = store.mode() == Mode::history;
    // History mode keeps the right side open even with nothing selected, as its panes then ask for
    // a selection. In blame mode the side appears only once a commit is selected, and then holds
    // just the detail, because the patch pane is hidden.
    m_right->setVisible(history || store.selectedOID().has_value());
    m_diffPane->setVisible(history);
    if (history) {
        refreshDiff();
    }
    refreshDetail();
    // One button covers three kinds of loading, so it stays visible until the list, the detail and
    // the patch have all finished or stopped.
    m_cancel->setVisible(store.isLoading() || store.isLoadingDetail() || store.isLoadingDiff());
}

void FileInspectionView::refreshHeader() {
    const FileInspectionStore& store = *m_store;
    const std::optional<QString>& revision = store.revision();
    // The condition covers a missing revision, so the optional is read only when it has a value. A
    // revision of 40 characters is cut to its first 12, and one of 12 or fewer is shown whole.
    m_revision->setText(store.showsWorkingTree() || !revision
                            ? LocalizedText::fileInspectionWorkingTree()
                            : revision->left(12));
    // The checked button of an exclusive group cannot be unchecked directly. On a change from
    // blame to history, the first call has no effect, and checking the history button then clears
    // the blame button.
    m_blameMode->setChecked(store.mode() == Mode::blame);
    m_historyMode->setChecked(store.mode() == Mode::history);
    m_includeLocal->setVisible(store.mode() == Mode::blame && revision && !store.directory());
    {
        // Writing the store's value into the box is not a click by the user, so toggled is held
        // back while it is set.
        const QSignalBlocker blocker(m_includeLocal);
        m_includeLocal->setChecked(store.includesLocalChanges());
    }
}

// Brings the view's own commit list level with the store's and hands it to the table. Within one
// epoch the store's list is taken to grow only at its end, so just the new tail is copied; a new
// epoch or a shorter list starts the copy afresh.
void FileInspectionView::applyHistoryTable() {
    const FileInspectionStore& store = *m_store;
    const std::vector<bindings::CommitSummary>& commits = store.commits();
    if (m_commitsEpoch != store.epoch() || m_commits.size() > commits.size()) {
        m_commits = {};
        m_commitsEpoch = store.epoch();
    }
    // The reset above ensures that the offset never exceeds the store's size, which subspan
    // requires. With 200 commits held and 300 in the store, the last 100 are appended; with equal
    // sizes the span is empty and nothing is added.
    m_commits.append(std::span(commits).subspan(m_commits.size()));
    m_historyTable->setInput(plainHistoryInput(
        m_commits, store.contentRevision(), store.epoch(), store.selectedOID(),
        [this](std::optional<std::string> oid) { m_store->selectCommit(std::move(oid)); },
        [this] {
            // Further commits are requested only while more exist and the last load neither failed
            // nor was cancelled. Otherwise the table's requests would restart a load that the user
            // stopped, or repeat one that failed, without Retry being pressed.
            if (m_store->hasMore() && !m_store->error() && !m_store->isCancelled()) {
                m_store->reload(false);
            }
        }));
}

// `shown` may be true only when the store has a blame, since the optional is then read unchecked.
// The input holds pointers to the store's lines and filled rows, not copies, so it must be renewed
// whenever the store may have replaced them.
void FileInspectionView::applyBlameTable(bool shown) {
    const FileInspectionStore& store = *m_store;
    BlameTableView::Input input;
    input.lines = shown ? &store.blame()->lines : nullptr;
    input.contentRevision = store.contentRevision();
    input.epoch = store.epoch();
    input.filledRows = &store.lastBlameFill();
    input.filledRevision = store.lastBlameFillRevision();
    input.onSelect = [this](const bindings::BlameLine& line) {
        // An uncommitted line belongs to no commit, so choosing one clears the selection, which in
        // blame mode also hides the right side. Any other line selects its own commit.
        m_store->selectCommit(line.uncommitted ? std::nullopt : std::optional(line.oid));
    };
    input.onRangeSelect = [this](const std::vector<bindings::BlameLine>& lines) {
        m_store->selectLines(lines);
    };
    blameArea().table->setInput(std::move(input));
}

// The tables get their input first and the page is chosen afterwards. The order of the cases
// matters: commits already loaded stay on screen after a cancel or an error, which the status row
// then reports, while an empty history or a blame gives way to the placeholder.
void FileInspectionView::refreshList() {
    const FileInspectionStore& store = *m_store;
    const bool history = store.mode() == Mode::history;
    if (history) {
        applyHistoryTable();
    }
    // The table shows the model's lines where they are, so it takes new ones, or none, at once.
    const bool blameShown = store.blame() && !store.blame()->isBinary;
    // An existing table is updated even in history mode, because it may still point at lines the
    // store has dropped. A table that was never made holds no such pointers and is not built just
    // to be emptied.
    if (blameShown || m_blame.table) {
        applyBlameTable(blameShown);
    }
    if (history && !store.commits().empty()) {
        m_list->setCurrentWidget(m_historyTable);
    } else if (store.isCancelled()) {
        showPlaceholder(*m_list, m_cancelled, [this] {
            return new HistoryPlaceholder(
                QStringLiteral("xmark.circle"), LocalizedText::historyLoadingCancelled(),
                [this] { m_store->reload(true); }, m_list);
        });
    } else if (store.error()) {
        // The page is made once, but its description is set each time, because a second failure
        // can carry a different message.
        showPlaceholder(*m_list, m_failed, [this] {
            return new HistoryPlaceholder(
                QStringLiteral("exclamationmark.triangle"), LocalizedText::historyLoadFailed(),
                [this] { m_store->reload(true); }, m_list);
        }).setDescription(*store.error());
    } else if (history && store.isLoading()) {
        showPlaceholder(*m_list, m_historyLoading,
                        [this] { return new HistoryPlaceholder(QString(), m_list); });
    } else if (history) {
        showPlaceholder(*m_list, m_historyEmpty, [this] {
            auto* empty = new HistoryPlaceholder(
                QStringLiteral("clock"), LocalizedText::fileInspectionHistory(), {}, m_list);
            empty->setDescription(LocalizedText::fileInspectionEmpty());
            return empty;
        });
    } else if (!store.blame()) {
        showPlaceholder(*m_list, m_blameLoading,
                        [this] { return new HistoryPlaceholder(QString(), m_list); });
    } else if (store.blame()->isBinary) {
        showPlaceholder(*m_list, m_binary, [this] {
            auto* binary = new HistoryPlaceholder(QStringLiteral("doc"),
                                                  LocalizedText::historyBinary(), {}, m_list);
            binary->setDescription(LocalizedText::fileInspectionBinary());
            return binary;
        });
    } else {
        // With a revision the hint names the checkbox that leads to a committed snapshot; the
        // working tree's blame has no such box, and the hint says where a line history is.
        m_blame.lineHistoryHint->setText(store.revision()
                                             ? LocalizedText::lineHistorySelectionHint()
                                             : LocalizedText::lineHistoryWorkingTreeHint());
        // The members of m_blame can be used directly in this branch: the blame exists and is not
        // binary, so applyBlameTable has just run and made the area if it was missing.
        m_blame.lineHistoryHint->setVisible(!store.directory());
        m_blame.lineHistory->setEnabled(store.selectedLineRange().has_value());
        m_blame.truncated->setVisible(store.blame()->isTruncated);
        m_list->setCurrentWidget(m_blame.area);
    }
    // This row depends on the mode and the failure, not on the number of commits, so with an empty
    // history it appears together with the placeholder. If both a cancel and an error are set, the
    // title names the cancel and the error text is still shown below it.
    m_statusRow->setVisible(history && (store.isCancelled() || store.error()));
    m_statusTitle->setText(store.isCancelled() ? LocalizedText::historyLoadingCancelled()
                                               : LocalizedText::fileInspectionIncomplete());
    m_historyError->setText(store.error().value_or(QString()));
    m_historyError->setVisible(store.error().has_value());
    m_followRow->setVisible(history);
    m_followBusy->setVisible(store.isLoading());
    m_loadMore->setVisible(!store.isLoading() && store.hasMore() && !store.error() &&
                           !store.isCancelled());
}

// The first matching case wins. Waiting for paths comes before the patch's own states and splits
// in two: a busy page while the history is still loading, and a stopped one when loading has ended
// without the paths.
void FileInspectionView::refreshDiff() {
    const FileInspectionStore& store = *m_store;
    const std::optional<bindings::DiffDocument>& document = store.diffDocument();
    if (store.isWaitingForPaths() && store.isLoading()) {
        showPlaceholder(*m_diffContent, m_waitingBusy, [this] {
            return new HistoryPlaceholder(LocalizedText::fileInspectionWaitingPaths(),
                                          m_diffContent);
        });
    } else if (store.isWaitingForPaths()) {
        showPlaceholder(*m_diffContent, m_waitingStopped, [this] {
            auto* stopped = new HistoryPlaceholder(QStringLiteral("clock"),
                                                   LocalizedText::fileInspectionIncomplete(), {},
                                                   m_diffContent);
            stopped->setDescription(LocalizedText::fileInspectionWaitingPaths());
            return stopped;
        });
    } else if (store.isLoadingDiff() && !document) {
        showPlaceholder(*m_diffContent, m_diffLoading, [this] {
            return new HistoryPlaceholder(LocalizedText::historyLoadingDiff(), m_diffContent);
        });
    } else if (store.diffError()) {
        showPlaceholder(*m_diffContent, m_diffFailed, [this] {
            return new HistoryPlaceholder(
                QStringLiteral("exclamationmark.triangle"), LocalizedText::historyDiffLoadFailed(),
                [this] { m_store->loadDiff(); }, m_diffContent);
        }).setDescription(*store.diffError());
    } else if (!document) {
        showPlaceholder(*m_diffContent, m_diffSelect, [this] {
            auto* select = new HistoryPlaceholder(
                QStringLiteral("clock"), LocalizedText::historySelectCommit(), {}, m_diffContent);
            select->setDescription(LocalizedText::historySelectCommitDescription());
            return select;
        });
    } else if (!document->text.empty()) {
        // Refresh runs on every store change, so a patch already on screen with the same text is
        // not projected again. The diff view is the stack's first page, but m_shownDiff starts
        // empty and this text is not, so the first patch is always set. Coming back from a
        // placeholder sets it again too.
        if (m_diffContent->currentWidget() != m_diff || m_shownDiff != document->text) {
            m_shownDiff = document->text;
            m_diff->setProjection(std::make_shared<const store::DiffCodeProjection>(
                                      store::DiffCodeProjection::fromDocument(*document)),
                                  true, true);
        }
        m_diffContent->setCurrentWidget(m_diff);
    } else {
        showPlaceholder(*m_diffContent, m_noText, [this] {
            auto* noText = new HistoryPlaceholder(
                QStringLiteral("doc"), LocalizedText::diffNoTextTitle(), {}, m_diffContent);
            noText->setDescription(LocalizedText::diffNoTextDescription());
            return noText;
        });
    }
    const bool truncated = document && document->isTruncated;
    m_truncation->setVisible(truncated);
    if (truncated) {
        // The loaded size is an unsigned 64-bit count, and it is capped at the largest signed
        // 64-bit value before it is formatted. A size of 5000 passes unchanged, while 2^63 would
        // become 2^63 - 1.
        m_truncatedText->setText(
            LocalizedText::diffTruncated(text::byteCountText(std::min<std::uint64_t>(
                document->loadedBytes, std::numeric_limits<std::int64_t>::max()))));
        m_diffBusy->setVisible(store.isLoadingDiff());
        // Below the maximum limit the button offers more; at or above it the label says that no
        // more can be loaded. Both give way to the busy bar during a load, so a second click
        // cannot raise the limit meanwhile.
        m_diffLoadMore->setVisible(!store.isLoadingDiff() &&
                                   store.diffLimit() < FileInspectionStore::maximumDiffLimit);
        m_diffMaximum->setVisible(!store.isLoadingDiff() &&
                                  store.diffLimit() >= FileInspectionStore::maximumDiffLimit);
    }
}

// Loading comes first, so the metadata of the commit selected before is not left on screen beside
// a new selection. The labels are filled only in the last case, where a detail is known to exist.
void FileInspectionView::refreshDetail() {
    const FileInspectionStore& store = *m_store;
    if (store.isLoadingDetail()) {
        showPlaceholder(*m_detail, m_detailLoading, [this] {
            return new HistoryPlaceholder(LocalizedText::historyLoadingCommit(), m_detail);
        });
    } else if (store.detailError()) {
        showPlaceholder(*m_detail, m_detailFailed, [this] {
            // The empty argument stands where other failure pages pass a reload, so this page
            // reports the error without offering an action.
            return new HistoryPlaceholder(QStringLiteral("exclamationmark.triangle"),
                                          LocalizedText::historyDetailLoadFailed(), {}, m_detail);
        }).setDescription(*store.detailError());
    } else if (!store.detail()) {
        showPlaceholder(*m_detail, m_detailSelect, [this] {
            auto* select = new HistoryPlaceholder(
                QStringLiteral("clock"), LocalizedText::historySelectCommit(), {}, m_detail);
            select->setDescription(LocalizedText::historySelectCommitDescription());
            return select;
        });
    } else {
        const bindings::CommitDetail& detail = *store.detail();
        m_detailOID->setText(QString::fromStdString(detail.oid));
        m_detailAuthor->setText(QString::fromStdString(detail.authorName));
        m_detailEmail->setText(QString::fromStdString(detail.authorEmail));
        // The time is in seconds since the Unix epoch and is turned into the user's local time,
        // then written in the long format of the default locale. A value of 0 stands for midnight
        // UTC on 1 January 1970.
        m_detailDate->setText(QLocale().toString(QDateTime::fromSecsSinceEpoch(detail.authorTime),
                                                 QLocale::LongFormat));
        m_detailMessage->setText(QString::fromStdString(detail.message));
        m_detail->setCurrentWidget(m_detailShown);
    }
}

// Opens, replaces or dismisses the sheet when the store's line history is a different object from
// the one last handled. The remembered pointer is only compared, never dereferenced, and holds
// null while there is no history.
void FileInspectionView::refreshLineHistory() {
    const std::shared_ptr<LineHistoryStore>& lineHistory = m_store->lineHistory();
    if (lineHistory.get() == m_shownLineHistory) {
        return;
    }
    // Recorded before the sheet is touched, so that if presenting or dismissing leads back here
    // with the same history, the check above ends that call at once.
    m_shownLineHistory = lineHistory.get();
    if (!lineHistory) {
        m_sheets->dismiss();
        return;
    }
    // The sheet's callback may run when the view is already gone. The QPointer turns null at that
    // point, so the callback does nothing instead of reaching a destroyed view.
    QPointer<FileInspectionView> self(this);
    m_sheets->present(new LineHistoryView(lineHistory, m_wrapsLines, [self] {
        if (self) {
            self->m_store->closeLineHistory();
        }
    }));
}

}  // namespace corvane::views
