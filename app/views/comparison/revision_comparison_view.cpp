/*
 * Builds the comparison sheet and keeps it in step with its store. User actions go to the store as
 * calls such as setBase, compare or selectFile, and the store's changed signal comes back to
 * reload, which redraws the header, picks the body page and ends in reloadContent for the selected
 * file. Widgets hold little state of their own: the wrap setting, whether the first compare has
 * run, and the text and path last given to the diff view. RevisionComparisonSheets sits above this
 * and matches the presented sheet to the comparison that the repository store holds.
 */
#include "views/comparison/revision_comparison_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "store/diff_projection.h"
#include "text/localized_text.h"
#include "text/text_format.h"
#include "views/code/diff_code_view.h"
#include "views/comparison/comparison_files_table.h"
#include "views/comparison/revision_object_pane.h"
#include "views/kit/divider.h"
#include "views/kit/tab_sheet_host.h"
#include "views/previews/file_preview_pane.h"

namespace corvane::views {

using store::RevisionComparisonStore;
using store::StoreProperty;
using text::LocalizedText;

namespace {

// Plain text format keeps file names or messages with markup characters from being rendered as
// rich text. The monospaced variant serves object ids and can be selected with the mouse for
// copying.
QLabel* comparisonCaption(QWidget* parent, bool monospaced) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    if (monospaced) {
        label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    return label;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A centred progress indicator with its caption.
QWidget* progressPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    auto* bar = new QProgressBar(page);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    auto* caption = new QLabel(LocalizedText::historyLoadingDiff(), page);
    layout->addWidget(caption, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// A centred title with a description and, where something can be tried again, a button.
QWidget* unavailablePage(QWidget* parent, const QString& title, QLabel** description,
                         const QString& descriptionText, std::function<void()> retry) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    auto* heading = boldLabel(title, page);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    auto* detail = new QLabel(descriptionText, page);
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignCenter);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->setForegroundRole(QPalette::PlaceholderText);
    // The label stays visible when its text is empty but the caller asked for a pointer to it,
    // since the text then arrives later, as with the two error pages. Without text and pointer, as
    // on the page that asks for a file, it is hidden.
    detail->setVisible(!descriptionText.isEmpty() || description != nullptr);
    layout->addWidget(detail);
    if (description != nullptr) {
        *description = detail;
    }
    // An empty function means there is nothing to try again, and the page gets no button.
    if (retry) {
        auto* button =
            new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), page);
        // With the page as context object the connection ends together with the page.
        QObject::connect(button, &QPushButton::clicked, page, std::move(retry));
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    return page;
}

// Side "A", mode "100644" and id "3f2a" give "A: 100644 · 3f2a".
QString sideLine(const QString& side, const std::string& mode, const std::string& oid) {
    return side + u": "_qs + QString::fromStdString(mode) + u" \u00b7 "_qs +
           QString::fromStdString(oid);
}

}  // namespace

// Creates all widgets first and calls reload last, because reload and reloadContent use nearly
// every member without a null check. A widget they touch must therefore exist before that final
// call.
RevisionComparisonView::RevisionComparisonView(std::shared_ptr<RevisionComparisonStore> store,
                                               bool wrapsLines, std::function<void()> dismiss,
                                               QWidget* parent)
    : SheetPanel(parent),
      m_store(std::move(store)),
      m_dismiss(std::move(dismiss)),
      m_wrapsLines(wrapsLines) {
    setObjectName(u"revisionComparison"_qs);
    setMinimumSize(820, 560);
    // Escape and the Close button take the same way out through m_dismiss, so the owner's cleanup
    // runs for both.
    onEscape = [this] { m_dismiss(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Button);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(14, 14, 14, 14);
    headerLayout->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(
        boldLabel(text::withoutEllipsis(LocalizedText::revisionComparisonTitle()), header));
    titleRow->addStretch();
    m_close = new QPushButton(LocalizedText::forAction(LocalizedText::actionClose()), header);
    connect(m_close, &QPushButton::clicked, this, [this] { m_dismiss(); });
    titleRow->addWidget(m_close);
    headerLayout->addLayout(titleRow);

    auto* fields = new QHBoxLayout;
    fields->addWidget(boldLabel(u"A"_qs, header));
    m_baseField = new QLineEdit(m_store->base(), header);
    m_baseField->setObjectName(u"revisionComparison.base"_qs);
    m_baseField->setPlaceholderText(LocalizedText::revisionComparisonBase());
    fields->addWidget(m_baseField, 1);
    m_swap = new QToolButton(header);
    m_swap->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_swap->setToolTip(LocalizedText::revisionComparisonSwap());
    m_swap->setAccessibleName(LocalizedText::revisionComparisonSwap());
    fields->addWidget(m_swap);
    fields->addWidget(boldLabel(u"B"_qs, header));
    m_targetField = new QLineEdit(m_store->target(), header);
    m_targetField->setObjectName(u"revisionComparison.target"_qs);
    m_targetField->setPlaceholderText(LocalizedText::revisionComparisonTarget());
    fields->addWidget(m_targetField, 1);
    m_compare = new QPushButton(
        LocalizedText::forAction(LocalizedText::revisionComparisonCompare()), header);
    m_compare->setObjectName(u"revisionComparison.compare"_qs);
    fields->addWidget(m_compare);
    headerLayout->addLayout(fields);
    m_resolved = comparisonCaption(header, true);
    headerLayout->addWidget(m_resolved);
    auto* hint = comparisonCaption(header, false);
    hint->setText(LocalizedText::revisionComparisonHint());
    headerLayout->addWidget(hint);
    layout->addWidget(header);
    layout->addWidget(divider(this));

    // textEdited fires for the user's typing but not for setText. When reload writes the store's
    // text into a field, nothing is sent back to the store, which avoids a loop.
    connect(m_baseField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store->setBase(text); });
    connect(m_targetField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store->setTarget(text); });
    for (QLineEdit* field : {m_baseField, m_targetField}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { m_store->compare(); });
    }
    connect(m_swap, &QToolButton::clicked, this, [this] { m_store->swapRevisions(); });
    connect(m_compare, &QPushButton::clicked, this, [this] { m_store->compare(); });

    m_body = new QStackedWidget(this);
    m_bodyLoading = progressPage(m_body);
    // Retry here repeats the whole comparison, while the retry of the content page further down
    // loads just the selected file again.
    m_bodyError = unavailablePage(m_body, LocalizedText::historyDiffLoadFailed(), &m_bodyErrorText,
                                  {}, [this] { m_store->compare(); });
    m_bodyEmpty =
        unavailablePage(m_body, text::withoutEllipsis(LocalizedText::revisionComparisonTitle()),
                        nullptr, LocalizedText::revisionComparisonEmpty(), {});
    m_split = new QSplitter(Qt::Horizontal, m_body);
    // Dragging the handle cannot squeeze a side away; it stops at the minimum widths of 220 and
    // 440.
    m_split->setChildrenCollapsible(false);
    m_files = new ComparisonFilesTable(m_split);
    m_files->setMinimumWidth(220);
    // The table reports a row number, which is also the index into the store's files, so it can be
    // passed on unchanged.
    m_files->onSelect = [this](std::uint32_t index) { m_store->selectFile(index); };

    auto* detail = new QWidget(m_split);
    detail->setMinimumWidth(440);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    auto* detailHeader = new QWidget(detail);
    detailHeader->setAutoFillBackground(true);
    detailHeader->setBackgroundRole(QPalette::Button);
    auto* detailHeaderLayout = new QVBoxLayout(detailHeader);
    detailHeaderLayout->setContentsMargins(10, 10, 10, 10);
    detailHeaderLayout->setSpacing(8);
    m_path = boldLabel(QString(), detailHeader);
    // boldLabel leaves the format to detection, so a path that looks like markup would be
    // rendered; plain text prevents that.
    m_path->setTextFormat(Qt::PlainText);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setMinimumWidth(1);
    // With the width hint ignored and a minimum of 1, a long path cannot force the detail pane or
    // the sheet wider. The tooltip set in reloadContent holds the whole path.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    detailHeaderLayout->addWidget(m_path);
    m_sides = comparisonCaption(detailHeader, true);
    detailHeaderLayout->addWidget(m_sides);
    auto* modeRow = new QHBoxLayout;
    auto* modePicker = new QWidget(detailHeader);
    modePicker->setObjectName(u"revisionComparison.mode"_qs);
    modePicker->setFixedWidth(260);
    auto* modeLayout = new QHBoxLayout(modePicker);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(0);
    // The group is exclusive by default, so checking one mode unchecks the other. Button ids are
    // the enum's values: the click handler casts the id back to a Mode, and reloadContent finds
    // the button by the store's mode. A further mode needs an entry in this array, or that lookup
    // returns null.
    m_modes = new QButtonGroup(this);
    const std::pair<QString, RevisionComparisonStore::Mode> modes[] = {
        {LocalizedText::diffTitle(), RevisionComparisonStore::Mode::diff},
        {LocalizedText::revisionComparisonObjects(), RevisionComparisonStore::Mode::objects}};
    for (const auto& [title, mode] : modes) {
        auto* button = new QPushButton(LocalizedText::forAction(title), modePicker);
        button->setCheckable(true);
        m_modes->addButton(button, static_cast<int>(mode));
        modeLayout->addWidget(button, 1);
    }
    // idClicked comes from clicks and not from setChecked, so reloadContent can check the current
    // button without calling setMode again.
    connect(m_modes, &QButtonGroup::idClicked, this,
            [this](int id) { m_store->setMode(static_cast<RevisionComparisonStore::Mode>(id)); });
    modeRow->addWidget(modePicker);
    modeRow->addStretch();
    m_wrap = new QCheckBox(LocalizedText::forAction(LocalizedText::diffWrapLines()), detailHeader);
    // The initial state is set before the handler is connected, because the handler uses m_diff,
    // which is created further down.
    m_wrap->setChecked(m_wrapsLines);
    // The choice goes to this sheet's diff view alone and is not passed to the store.
    connect(m_wrap, &QCheckBox::toggled, this, [this](bool wraps) {
        m_wrapsLines = wraps;
        m_diff->setWrapsLines(wraps);
    });
    modeRow->addWidget(m_wrap);
    detailHeaderLayout->addLayout(modeRow);
    detailLayout->addWidget(detailHeader);
    detailLayout->addWidget(divider(detail));

    m_content = new QStackedWidget(detail);
    m_contentLoading = progressPage(m_content);
    m_contentError =
        unavailablePage(m_content, LocalizedText::historyDiffLoadFailed(), &m_contentErrorText, {},
                        [this] { m_store->loadSelectedContent(); });
    m_diff = new DiffCodeView(true, m_content);
    // Setting the checkbox above did not reach the view, so the starting value is applied here.
    m_diff->setWrapsLines(m_wrapsLines);
    m_noText = unavailablePage(m_content, LocalizedText::diffNoTextTitle(), nullptr,
                               LocalizedText::revisionComparisonMetadataOnly(), {});
    m_objects = new QSplitter(Qt::Horizontal, m_content);
    m_oldPane = new RevisionObjectPane(u"A"_qs, m_objects);
    m_newPane = new RevisionObjectPane(u"B"_qs, m_objects);
    m_previews = new FilePreviewPairView(m_content);
    m_selectFile = unavailablePage(m_content, LocalizedText::commitTreeSelect(), nullptr, {}, {});
    for (QWidget* page : {m_contentLoading, m_contentError, static_cast<QWidget*>(m_diff), m_noText,
                          m_objects, static_cast<QWidget*>(m_previews), m_selectFile}) {
        m_content->addWidget(page);
    }
    detailLayout->addWidget(m_content, 1);

    // The strip sits below the stacked pages, not inside one, so it is shown and hidden
    // independently of the page; reloadContent limits it to truncated diffs.
    m_truncation = new QWidget(detail);
    auto* truncationLayout = new QVBoxLayout(m_truncation);
    truncationLayout->setContentsMargins(0, 0, 0, 0);
    truncationLayout->setSpacing(0);
    truncationLayout->addWidget(divider(m_truncation));
    auto* truncationRow = new QHBoxLayout;
    truncationRow->setContentsMargins(8, 8, 8, 8);
    auto* truncatedNote = comparisonCaption(m_truncation, false);
    truncatedNote->setText(LocalizedText::commitTreeTruncated());
    truncationRow->addWidget(truncatedNote, 1);
    m_maximumReached = new QLabel(LocalizedText::diffMaximumReached(), m_truncation);
    truncationRow->addWidget(m_maximumReached);
    m_loadMore =
        new QPushButton(LocalizedText::forAction(LocalizedText::historyLoadMore()), m_truncation);
    connect(m_loadMore, &QPushButton::clicked, this, [this] { m_store->loadMoreDiff(); });
    truncationRow->addWidget(m_loadMore);
    truncationLayout->addLayout(truncationRow);
    detailLayout->addWidget(m_truncation);

    m_split->addWidget(m_files);
    m_split->addWidget(detail);
    // Extra width goes to the detail pane at index 1, while the file list keeps its size when the
    // sheet grows.
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({320, 740});
    for (QWidget* page :
         {m_bodyLoading, m_bodyError, m_bodyEmpty, static_cast<QWidget*>(m_split)}) {
        m_body->addWidget(page);
    }
    layout->addWidget(m_body, 1);

    // The footer holds nothing but Cancel, so reload shows it only while the comparison or a
    // file's content is loading.
    m_footer = new QWidget(this);
    auto* footerLayout = new QVBoxLayout(m_footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(0);
    footerLayout->addWidget(divider(m_footer));
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(10, 10, 10, 10);
    footerRow->addStretch();
    m_cancel = new QPushButton(LocalizedText::forAction(LocalizedText::actionCancel()), m_footer);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_store->cancel(); });
    footerRow->addWidget(m_cancel);
    footerLayout->addLayout(footerRow);
    layout->addWidget(m_footer);

    // Connecting before the first reload leaves no gap in which a change could be missed.
    connect(m_store.get(), &RevisionComparisonStore::changed, this,
            &RevisionComparisonView::reload);
    // Fills the sheet from whatever the store already holds; the first compare waits for
    // showEvent.
    reload();
}

// The store is shared and may outlive the sheet, so it is closed explicitly rather than by
// releasing the pointer.
RevisionComparisonView::~RevisionComparisonView() {
    m_store->close();
}

// A widget can be shown several times, for instance after being hidden. m_started limits the
// automatic compare to the first time, so that a later show does not discard the user's place with
// a new run. It is set before the call, so a nested show event would not start a second one.
void RevisionComparisonView::showEvent(QShowEvent* event) {
    SheetPanel::showEvent(event);
    if (!m_started) {
        m_started = true;
        m_store->compare();
    }
}

QWidget* RevisionComparisonView::shownBody() const {
    return m_body->currentWidget();
}

QWidget* RevisionComparisonView::shownContent() const {
    return m_content->currentWidget();
}

// Runs at each changed signal, whatever changed, and derives the whole display from the store's
// current state. It must therefore stay cheap and repeatable: the fields, the file table and the
// diff view are each compared with what they already show before they are rewritten.
void RevisionComparisonView::reload() {
    const RevisionComparisonStore& store = *m_store;
    // The fields follow the store without disturbing what the user is typing.
    if (m_baseField->text() != store.base()) {
        m_baseField->setText(store.base());
    }
    // An unconditional setText would move the cursor to the end of the field in the middle of
    // typing.
    if (m_targetField->text() != store.target()) {
        m_targetField->setText(store.target());
    }
    // Both ids are needed before the line appears, which also makes the two dereferences below
    // valid.
    const bool resolved = store.baseOID() && store.targetOID();
    m_resolved->setVisible(resolved);
    if (resolved) {
        m_resolved->setText(u"A: "_qs + QString::fromStdString(*store.baseOID()) + u"\nB: "_qs +
                            QString::fromStdString(*store.targetOID()));
    }
    // The order decides when several states hold at once: a running comparison hides an earlier
    // error, and an error hides files left from before. The empty page therefore means a finished
    // or not yet started comparison without files.
    if (store.isLoading()) {
        m_body->setCurrentWidget(m_bodyLoading);
    } else if (store.error()) {
        m_bodyErrorText->setText(*store.error());
        m_body->setCurrentWidget(m_bodyError);
    } else if (store.files().empty()) {
        m_body->setCurrentWidget(m_bodyEmpty);
    } else {
        m_body->setCurrentWidget(m_split);
    }
    // The table is updated even when another body page is in front, so its rows and selection
    // already match when the split view comes back.
    m_files->showFiles(store.files(), store.filesRevision(), store.selectedIndex());
    m_footer->setVisible(store.isLoading() || store.isLoadingContent());
    reloadContent();
}

// Fills the detail pane for the selected file. Header and truncation strip are set first, then
// exactly one page is chosen by the chain at the end. With no selection the path and sides are
// hidden and keep their old text.
void RevisionComparisonView::reloadContent() {
    const RevisionComparisonStore& store = *m_store;
    const bindings::RevisionComparisonFile* file = store.selectedFile();
    m_path->setVisible(file != nullptr);
    m_sides->setVisible(file != nullptr);
    if (file != nullptr) {
        const QString path = QString::fromStdString(file->displayPath);
        m_path->setText(path);
        m_path->setToolTip(path);
        m_sides->setText(sideLine(u"A"_qs, file->oldMode, file->oldOid) + u"\n"_qs +
                         sideLine(u"B"_qs, file->newMode, file->newOid));
    }
    const bool diffMode = store.mode() == RevisionComparisonStore::Mode::diff;
    m_modes->button(static_cast<int>(store.mode()))->setChecked(true);
    m_wrap->setVisible(diffMode);
    // A document may still be present while the objects are shown, so the mode is checked as well.
    const bool truncated = diffMode && store.document() && store.document()->isTruncated;
    m_truncation->setVisible(truncated);
    m_maximumReached->setVisible(store.diffLimit() > RevisionComparisonStore::diffLimitCap - 1);
    m_loadMore->setVisible(!m_maximumReached->isVisible());
    // The button stays in place but cannot be clicked while content is loading, which prevents
    // overlapping requests from it.
    m_loadMore->setEnabled(!store.isLoadingContent());

    // The pair is handed over only when the chain below can choose the previews. In diff mode,
    // while loading or after an error the view gets nullopt, so it does not hold on to the
    // previous file's pair behind another page.
    m_previews->setPair(!diffMode && !store.isLoadingContent() && !store.contentError()
                            ? store.filePreview()
                            : std::nullopt);
    // As in the body, loading comes before an error and an error before content. Within the
    // objects mode a preview comes before the raw blobs, so a file with both shows its previews.
    if (store.isLoadingContent()) {
        m_content->setCurrentWidget(m_contentLoading);
    } else if (store.contentError()) {
        m_contentErrorText->setText(*store.contentError());
        m_content->setCurrentWidget(m_contentError);
    } else if (diffMode && store.document()) {
        // A document can exist without any text, for which an explanation is shown instead of an
        // empty diff view.
        if (store.document()->text.empty()) {
            m_content->setCurrentWidget(m_noText);
        } else {
            // The document is set before the page switch, so the view does not come to the front
            // with the previous file's diff.
            showDocument();
            m_content->setCurrentWidget(m_diff);
        }
    } else if (!diffMode && store.filePreview()) {
        m_content->setCurrentWidget(m_previews);
    } else if (!diffMode && store.blobs() && file != nullptr) {
        // The blobs carry just the data and the truncation flags; mode and object id come from the
        // file entry, hence the null check on file above.
        const bindings::BinaryDiff& blobs = *store.blobs();
        m_oldPane->showObject(file->oldMode, file->oldOid, blobs.oldData, blobs.oldIsTruncated);
        m_newPane->showObject(file->newMode, file->newOid, blobs.newData, blobs.newIsTruncated);
        m_content->setCurrentWidget(m_objects);
    } else {
        m_content->setCurrentWidget(m_selectFile);
    }
}

// Requires a loaded document, which reloadContent has checked; it is dereferenced here without
// another test.
void RevisionComparisonView::showDocument() {
    const bindings::DiffDocument& document = *m_store->document();
    const bindings::RevisionComparisonFile* file = m_store->selectedFile();
    const std::optional<QString> path =
        file != nullptr ? std::optional(QString::fromStdString(file->displayPath)) : std::nullopt;
    // The path is compared too, since two files can have the same diff text. Before the first
    // document m_shownText is empty and equals no string, not even an empty one, so the first call
    // always goes through.
    if (m_shownText == document.text && m_shownPath == path) {
        return;
    }
    m_shownText = document.text;
    m_shownPath = path;
    m_diff->setFilePath(path);
    m_diff->setProjection(std::make_shared<const store::DiffCodeProjection>(
                              store::DiffCodeProjection::fromDocument(document)),
                          true, true);
}

// As a child of the host this object is deleted with it at the latest. The store is held by
// reference and must live as long.
RevisionComparisonSheets::RevisionComparisonSheets(store::RepositoryStore& store,
                                                   views::TabSheetHost& host)
    : QObject(&host), m_store(store), m_host(host) {
    connect(&m_store, &store::RepositoryStore::changed, this, [this](StoreProperty property) {
        if (property == StoreProperty::revisionComparison) {
            reload();
        }
    });
    // Covers a comparison that the store held before the connection was made.
    reload();
}

// Brings the presented sheet in line with the store: the same comparison keeps its sheet, a
// different one replaces it, and none removes it.
void RevisionComparisonSheets::reload() {
    // The cast gives null both for no comparison and for an object of another type, and both count
    // as nothing to show.
    auto comparison =
        std::dynamic_pointer_cast<RevisionComparisonStore>(m_store.revisionComparison());
    // Identity of the store object decides, not its revisions, so editing or swapping them leaves
    // the sheet standing.
    if (m_sheet && comparison && &m_sheet->store() == comparison.get()) {
        return;
    }
    // The host may be showing some other sheet by now, which must not be dismissed in place of
    // this one.
    if (m_sheet && m_host.sheet() == m_sheet) {
        m_host.dismiss();
    }
    // Clearing the QPointer forgets the sheet but does not delete it.
    m_sheet.clear();
    if (!comparison) {
        return;
    }
    // The toggle starts from the diff pane's setting but never writes it back.
    m_sheet = new RevisionComparisonView(comparison, m_store.diffWrapsLines(), [this] {
        // Stopping has to come first, because after the assignment below the store no longer hands
        // out this comparison. The sheet is not taken down here: reload does that once the store
        // reports the revisionComparison property as changed.
        if (auto shown = m_store.revisionComparison()) {
            shown->stop();
        }
        m_store.assignRevisionComparison(nullptr);
    });
    m_host.present(m_sheet);
}

}  // namespace corvane::views
