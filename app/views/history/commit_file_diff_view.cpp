/*
 * Shows the diff of the file selected in a commit, unified or side by side, with placeholder
 * pages, previews and a bar for diffs that were cut short. A new document in the store raises
 * m_documentRevision and starts a build on a worker thread; when it ends, the watcher's handler
 * hands the results to both code views and builds again if the document has changed since. Which
 * page is visible is decided apart from that, by reloadContent, straight from the store's state.
 * The header and the truncation bar are built once and afterwards only shown, hidden or
 * relabelled.
 */
#include "views/history/commit_file_diff_view.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/icons.h"
#include "store/diff_projection.h"
#include "text/byte_count.h"
#include "text/localized_text.h"
#include "views/code/diff_code_view.h"
#include "views/diff/side_by_side_view.h"
#include "views/history/history_placeholder.h"
#include "views/kit/divider.h"
#include "views/kit/middle_elided_label.h"
#include "views/kit/text_styles.h"
#include "views/kit/warning_bar.h"
#include "views/previews/file_preview_pane.h"

namespace corvane::views {

using store::StoreProperty;
using text::LocalizedText;

namespace {

// The button has no text, so the help string doubles as its accessible name; without it a screen
// reader would have nothing to read out.
QToolButton* symbolButton(QWidget* parent, const QString& symbol, const QString& help) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(platform::symbolIcon(symbol));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

QString sizeText(std::uint64_t bytes) {
    return text::byteCountText(bytes);
}

// The limit in the units the loaded size is given in: beside "Showing the first 104.9 MB", a
// limit of "100 MB" would name less than is shown.
QString limitReachedText() {
    return LocalizedText::diffLimitReached(sizeText(store::RepositoryStore::maximumDiffBytes));
}

}  // namespace

// The order of the making counts: the pages, the code views and the header have to exist before
// the two reloads at the end, which set them up from the store. The store is held by reference and
// has to outlive the view.
CommitFileDiffView::CommitFileDiffView(store::RepositoryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(divider(this));
    m_content = new QStackedWidget(this);
    layout->addWidget(m_content, 1);
    // Under the content, not inside the diff body: a diff cut before its first hunk ended has
    // no text to show yet, and only Load More shows it.
    layout->addWidget(buildTruncationBar());

    m_loading = new HistoryPlaceholder(LocalizedText::historyLoadingDiff(), m_content);
    // The failed and the cancelled page offer the same way out: both ask the store to load the
    // diff again.
    m_failed = new HistoryPlaceholder(
        QStringLiteral("exclamationmark.triangle"), LocalizedText::historyDiffLoadFailed(),
        [this] { m_store.reloadHistoryFileDiff(); }, m_content);
    m_cancelled = new HistoryPlaceholder(
        QStringLiteral("xmark.circle"), LocalizedText::diffLoadingCancelled(),
        [this] { m_store.reloadHistoryFileDiff(); }, m_content);
    m_cancelled->setDescription(LocalizedText::diffLoadingCancelledDescription());
    m_noFile = new HistoryPlaceholder(QStringLiteral("doc.text.magnifyingglass"),
                                      LocalizedText::historySelectFile(), {}, m_content);
    m_noFile->setDescription(LocalizedText::historySelectFileDescription());

    // One page for two situations, a diff without text and a diff cut too early to show any. The
    // texts given here are those of the first; reloadContent sets them anew each time it shows the
    // page.
    m_noHunks = new QWidget(m_content);
    auto* noHunksLayout = new QVBoxLayout(m_noHunks);
    noHunksLayout->addStretch(1);
    m_noHunksTitle = new QLabel(LocalizedText::diffNoTextTitle(), m_noHunks);
    m_noHunksTitle->setTextFormat(Qt::PlainText);
    m_noHunksTitle->setFont(textFont(TextStyle::headline, font()));
    m_noHunksTitle->setAlignment(Qt::AlignCenter);
    noHunksLayout->addWidget(m_noHunksTitle);
    m_noHunksDetail = new QLabel(LocalizedText::diffNoTextDescription(), m_noHunks);
    m_noHunksDetail->setTextFormat(Qt::PlainText);
    m_noHunksDetail->setAlignment(Qt::AlignCenter);
    m_noHunksDetail->setWordWrap(true);
    noHunksLayout->addWidget(m_noHunksDetail);
    m_preview =
        new QPushButton(LocalizedText::forAction(LocalizedText::commitTreePreview()), m_noHunks);
    connect(m_preview, &QPushButton::clicked, this, [this] { m_store.showHistoryFilePreview(); });
    noHunksLayout->addWidget(m_preview, 0, Qt::AlignCenter);
    noHunksLayout->addStretch(1);

    m_previews = new FilePreviewPairView(m_content);
    m_previews->bindComparison(m_store);

    m_body = new QWidget(m_content);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_views = new QStackedWidget(m_body);
    m_unified = new DiffCodeView(true, m_views);
    m_sideBySide = new SideBySideDiffView(m_views);
    m_views->addWidget(m_unified);
    m_views->addWidget(m_sideBySide);
    bodyLayout->addWidget(m_views, 1);

    for (QWidget* page : std::initializer_list<QWidget*>{m_loading, m_failed, m_cancelled, m_noFile,
                                                         m_noHunks, m_previews, m_body}) {
        m_content->addWidget(page);
    }

    m_watcher = new QFutureWatcher<Built>(this);
    // Runs on the view's own thread once a build is done, so it may touch widgets. It takes the
    // result, clears m_building, passes the projections on and then looks whether a newer document
    // is waiting. m_building has to be cleared before that, or startBuild would return at once and
    // the newer document would never be built.
    connect(m_watcher, &QFutureWatcher<Built>::finished, this, [this] {
        Built built = m_watcher->future().takeResult();
        m_building = false;
        const std::optional<store::PathBytes> path = m_store.selectedCommitFilePath();
        // Tells the code views whether this is another file or a new document for the same one, as
        // after Load More. The comparison has to come before m_shownPath is overwritten.
        const bool otherFile = path != m_shownPath;
        m_shownPath = path;
        m_shownRevision = built.revision;
        const std::optional<bindings::CommitFileChange> file = m_store.selectedCommitFile();
        const std::optional<QString> displayPath =
            file ? std::optional(QString::fromStdString(file->displayPath)) : std::nullopt;
        m_unified->setFilePath(displayPath);
        m_unified->setProjection(std::move(built.unified), true, otherFile);
        m_sideBySide->setRows({}, std::move(built.oldSide), std::move(built.newSide), true,
                              otherFile);
        // Documents that arrive during a build are caught up with here. If revision 5 is being
        // built while 6 and 7 arrive, both calls to startBuild return early; when 5 ends it
        // differs from 7, and a single build for 7 follows. 6 is skipped.
        if (m_shownRevision != m_documentRevision) {
            startBuild();
        }
        reloadContent();
    });
    connect(&m_store, &store::RepositoryStore::changed, this,
            [this](StoreProperty property) { storeChanged(property); });
    // The signal reports only later changes, so the current wrapping is applied once by hand.
    m_unified->setWrapsLines(m_store.diffWrapsLines());
    m_sideBySide->setWrapsLines(m_store.diffWrapsLines());
    reloadHeader();
    reloadContent();
}

QWidget* CommitFileDiffView::noFileState() const {
    return m_noFile;
}
QWidget* CommitFileDiffView::loadingState() const {
    return m_loading;
}
QWidget* CommitFileDiffView::failedState() const {
    return m_failed;
}
QWidget* CommitFileDiffView::cancelledState() const {
    return m_cancelled;
}

// Puts every header control in place whatever the state; reloadHeader decides which ones are
// visible.
QWidget* CommitFileDiffView::buildHeader() {
    auto* header = new QWidget(this);
    header->setFixedHeight(34);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    m_symbol = new QLabel(header);
    m_symbol->setPixmap(tintedPixmap(platform::symbolIcon(QStringLiteral("doc.text")),
                                     QSize(16, 16), devicePixelRatioF(),
                                     colorFor(ColorRole::secondary, palette())));
    layout->addWidget(m_symbol);
    QFont semibold = textFont(TextStyle::row, font());
    semibold.setWeight(QFont::DemiBold);
    m_title = new QLabel(LocalizedText::diffTitle(), header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(semibold);
    layout->addWidget(m_title);
    m_path = new MiddleElidedLabel(header);
    m_path->setFont(semibold);
    layout->addWidget(m_path, 1);
    layout->addStretch();

    m_layoutPicker = new QWidget(header);
    m_layoutPicker->setToolTip(LocalizedText::diffLayout());
    m_layoutPicker->setAccessibleName(LocalizedText::diffLayout());
    auto* pickerLayout = new QHBoxLayout(m_layoutPicker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    m_unifiedButton =
        symbolButton(m_layoutPicker, QStringLiteral("text.alignleft"), LocalizedText::diffLayout());
    m_sideBySideButton = symbolButton(m_layoutPicker, QStringLiteral("rectangle.split.2x1"),
                                      LocalizedText::diffSideBySide());
    // A button group is exclusive by default, so checking one layout button unchecks the other.
    // The group is no widget and takes no part in the layout; its parent only sees to its
    // lifetime.
    auto* group = new QButtonGroup(m_layoutPicker);
    for (QToolButton* button : {m_unifiedButton, m_sideBySideButton}) {
        button->setCheckable(true);
        group->addButton(button);
        pickerLayout->addWidget(button);
    }
    // Connected to clicked, which a call to setChecked does not emit. reloadHeader can therefore
    // set the checked button from the store without sending the mode back to it.
    connect(m_unifiedButton, &QToolButton::clicked, this,
            [this] { m_store.setDiffDisplayMode(store::DiffDisplayMode::unified); });
    connect(m_sideBySideButton, &QToolButton::clicked, this,
            [this] { m_store.setDiffDisplayMode(store::DiffDisplayMode::sideBySide); });
    layout->addWidget(m_layoutPicker);

    m_patchMenu =
        symbolButton(header, QStringLiteral("doc.badge.gearshape"), LocalizedText::patchActions());
    m_patchMenu->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_patchMenu);
    QAction* save = menu->addAction(platform::symbolIcon(QStringLiteral("square.and.arrow.down")),
                                    LocalizedText::forAction(LocalizedText::patchSave()));
    QAction* copy = menu->addAction(platform::symbolIcon(QStringLiteral("doc.on.doc")),
                                    LocalizedText::forAction(LocalizedText::patchCopy()));
    // Saving hands the store a function to ask for the patch description, where copying below asks
    // for it at the click and does nothing if there is none.
    connect(save, &QAction::triggered, this, [this] {
        m_store.exportPatchToFile([this] { return m_store.selectedCommitFilePatchDescription(); });
    });
    connect(copy, &QAction::triggered, this, [this] {
        if (std::optional<store::PatchExportDescription> description =
                m_store.selectedCommitFilePatchDescription()) {
            m_store.exportPatch(std::move(*description), store::PatchExportDestination{});
        }
    });
    m_patchMenu->setMenu(menu);
    layout->addWidget(m_patchMenu);
    m_close = symbolButton(header, QStringLiteral("xmark"), LocalizedText::historyCloseDiff());
    // Closing the diff means selecting no file; the header and the content follow from the store's
    // signal.
    connect(m_close, &QToolButton::clicked, this,
            [this] { m_store.selectCommitFile(std::nullopt); });
    layout->addWidget(m_close);
    m_cancel =
        symbolButton(header, QStringLiteral("xmark.circle"), LocalizedText::diffCancelLoading());
    connect(m_cancel, &QToolButton::clicked, this,
            [this] { m_store.cancelHistoryFileDiffLoading(); });
    layout->addWidget(m_cancel);
    return header;
}

// The bar holds three trailing widgets, a busy indicator, the note on the limit and the Load More
// button. reloadTruncation shows exactly one of them whenever the bar is visible.
QWidget* CommitFileDiffView::buildTruncationBar() {
    auto* bar = new WarningBar(10, this);
    m_truncation = bar;
    m_truncationText = bar->textLabel();
    auto* busy = new QProgressBar(bar);
    // An equal minimum and maximum of 0 makes the progress bar a busy indicator without a
    // percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(60);
    m_truncationBusy = busy;
    bar->addTrailingWidget(busy);
    m_maximumReached = new QLabel(limitReachedText(), bar);
    m_maximumReached->setTextFormat(Qt::PlainText);
    m_maximumReached->setFont(textFont(TextStyle::caption, font()));
    m_maximumReached->setForegroundRole(QPalette::PlaceholderText);
    bar->addTrailingWidget(m_maximumReached);
    m_loadMore = new QPushButton(LocalizedText::forAction(LocalizedText::historyLoadMore()), bar);
    m_loadMore->setFlat(true);
    connect(m_loadMore, &QPushButton::clicked, this, [this] { m_store.loadMoreHistoryFileDiff(); });
    bar->addTrailingWidget(m_loadMore);
    return m_truncation;
}

// Sorts the store's changes by what they can affect. Only a new document costs a build; changes of
// selection, mode, loading or errors just bring the header and the page up to date, and wrapping
// goes straight to the code views.
void CommitFileDiffView::storeChanged(StoreProperty property) {
    switch (property) {
        case StoreProperty::historyDiffDocument:
            // Raised before startBuild, because the build carries the number along and the
            // finished handler compares it with this one.
            ++m_documentRevision;
            startBuild();
            reloadContent();
            break;
        case StoreProperty::selectedCommitFilePath:
        case StoreProperty::commitDetail:
        case StoreProperty::isMutating:
        case StoreProperty::isExportingPatch:
        case StoreProperty::diffDisplayMode:
            reloadHeader();
            reloadContent();
            break;
        case StoreProperty::isLoadingHistoryDiff:
        case StoreProperty::isHistoryDiffLoadingCancelled:
        case StoreProperty::historyDiffError:
        case StoreProperty::historyFilePreview:
            reloadHeader();
            reloadContent();
            break;
        case StoreProperty::diffWrapsLines:
            m_unified->setWrapsLines(m_store.diffWrapsLines());
            m_sideBySide->setWrapsLines(m_store.diffWrapsLines());
            break;
        default:
            break;
    }
}

// At most one build runs at a time. Calls made meanwhile are not queued: the raised revision is
// enough for the finished handler to see that one more build is due.
void CommitFileDiffView::startBuild() {
    if (m_building) {
        return;  // the build in flight starts the next one when it ends
    }
    m_building = true;
    // Built off the main thread: a diff of a million lines takes longer than a frame.
    m_watcher->setFuture(QtConcurrent::run(
        [shared = m_store.sharedHistoryDiffDocument(), revision = m_documentRevision] {
            // The job captures the shared document and its revision, not the view. Its share keeps
            // the document alive even if the store puts another in its place before the job ends.
            const bindings::DiffDocument& document = *shared;
            Built built;
            built.revision = revision;
            built.unified = std::make_shared<const store::DiffCodeProjection>(
                store::DiffCodeProjection::fromDocument(document));
            // The text is converted once and serves both sides; the flag passed with it picks the
            // old side when true and the new side when false. Both layouts are built each time, so
            // switching between them needs no new build.
            const QString raw = store::diffText(document.text);
            built.oldSide = std::make_shared<const store::DiffCodeProjection>(
                store::sideProjection(raw, document.hunks, true));
            built.newSide = std::make_shared<const store::DiffCodeProjection>(
                store::sideProjection(raw, document.hunks, false));
            return built;
        }));
}

// Both parts are needed. While a build runs, what is shown may be older than the document; and a
// matching revision is what proves that the last result belongs to the newest document.
bool CommitFileDiffView::isShowingCurrentDocument() const {
    return !m_building && m_shownRevision == m_documentRevision;
}

// With a file the header shows its symbol, path, patch menu and close button; without one, just
// the plain title.
void CommitFileDiffView::reloadHeader() {
    const std::optional<bindings::CommitFileChange> file = m_store.selectedCommitFile();
    const bool hasFile = file.has_value();
    m_symbol->setVisible(hasFile);
    m_title->setVisible(!hasFile);
    m_path->setVisible(hasFile);
    if (file) {
        const QString path = QString::fromStdString(file->displayPath);
        m_path->setFullText(path);
    }
    // Previews have no unified or side-by-side form, so the layout picker goes away while they
    // take the diff's place.
    const bool previews = hasFile && m_store.canPreviewSelectedCommitFile();
    m_layoutPicker->setVisible(hasFile && !previews);
    const bool side = m_store.diffDisplayMode() == store::DiffDisplayMode::sideBySide;
    m_unifiedButton->setChecked(!side);
    m_sideBySideButton->setChecked(side);
    m_patchMenu->setVisible(hasFile);
    // The patch menu stays in view but is disabled while the repository is being changed or
    // another patch is being exported.
    m_patchMenu->setEnabled(!m_store.isMutating() && !m_store.isExportingPatch());
    m_close->setVisible(hasFile);
    m_cancel->setVisible(hasFile && m_store.isLoadingHistoryDiff());
}

// The first matching case wins, so the order is the rule: a previewable file goes before
// everything else, and an error before the page for no file. Only the choice of page is made here;
// the code views get their text when a build ends.
void CommitFileDiffView::reloadContent() {
    const bool hasFile = m_store.selectedCommitFile().has_value();
    const auto& document = m_store.historyDiffDocument();
    QWidget* state = nullptr;
    if (hasFile && m_store.canPreviewSelectedCommitFile()) {
        m_previews->setPair(m_store.historyFilePreview());
        state = m_previews;
    } else if (m_store.isLoadingHistoryDiff() && document.text.empty()) {
        state = m_loading;
    } else if (m_store.isHistoryDiffLoadingCancelled() && document.text.empty()) {
        state = m_cancelled;
    } else if (m_store.historyDiffError()) {
        m_failed->setDescription(*m_store.historyDiffError());
        state = m_failed;
    } else if (!hasFile) {
        state = m_noFile;
    } else if (document.hunks.empty()) {
        // A diff cut inside its first hunk has no text to show until more is loaded; once the
        // limit allows no more, the previews are what is left to show of it.
        const bool canLoadMore =
            document.isTruncated &&
            m_store.historyDiffByteLimit() < store::RepositoryStore::maximumDiffBytes;
        // Three cases meet here. A cut diff below the limit hides the preview button and leaves
        // Load More as the way on; a cut diff at the limit shows the button and names the limit; a
        // diff that is complete but has no hunks shows the button with the plain no-text wording.
        m_preview->setVisible(!canLoadMore);
        m_noHunksTitle->setText(document.isTruncated
                                    ? LocalizedText::diffTruncated(sizeText(document.loadedBytes))
                                    : LocalizedText::diffNoTextTitle());
        m_noHunksDetail->setText(canLoadMore            ? LocalizedText::commitTreeTruncated()
                                 : document.isTruncated ? limitReachedText()
                                                        : LocalizedText::diffNoTextDescription());
        state = m_noHunks;
    } else {
        state = m_body;
    }
    // The preview view is given no pair as soon as another page is chosen, so it does not keep
    // that of an earlier file.
    if (state != m_previews) {
        m_previews->setPair(std::nullopt);
    }
    m_content->setCurrentWidget(state);
    const bool side = m_store.diffDisplayMode() == store::DiffDisplayMode::sideBySide;
    // The cast gives both branches of the conditional a common type; pointers to two unrelated
    // widget classes have none of their own.
    m_views->setCurrentWidget(side ? static_cast<QWidget*>(m_sideBySide) : m_unified);
    // Has to come after setCurrentWidget, because it reads the current page to decide whether the
    // bar belongs there.
    reloadTruncation();
}

// The bar goes with the diff text and with the no-hunks page, the two places where more of a cut
// diff matters. Over a placeholder or the previews it stays hidden even if the document is
// truncated.
void CommitFileDiffView::reloadTruncation() {
    const auto& document = m_store.historyDiffDocument();
    const bool shown = document.isTruncated && (m_content->currentWidget() == m_body ||
                                                m_content->currentWidget() == m_noHunks);
    m_truncation->setVisible(shown);
    if (!shown) {
        return;
    }
    m_truncationText->setText(LocalizedText::diffTruncated(sizeText(document.loadedBytes)));
    // The commit file diff's own limit, not the working diff's: they grow apart.
    const bool atMaximum =
        m_store.historyDiffByteLimit() >= store::RepositoryStore::maximumDiffBytes;
    // Loading goes before the limit: while more is on its way only the busy indicator is visible.
    // After that comes the note if the limit has reached the maximum, or else the Load More
    // button, which cannot be pressed twice for one load since it is hidden meanwhile.
    const bool loading = m_store.isLoadingHistoryDiff();
    m_truncationBusy->setVisible(loading);
    m_maximumReached->setVisible(!loading && atMaximum);
    m_loadMore->setVisible(!loading && !atMaximum);
}

}  // namespace corvane::views
