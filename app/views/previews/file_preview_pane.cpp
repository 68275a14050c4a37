/*
 * Turns the phase of a preview store into one visible page, and sets two such panes next to each
 * other for a before and after comparison. A pane listens to its store's changed signal and reads
 * the whole state again in refresh(); the ready phase goes on to showFile(), which builds a view
 * for the kind the registry names. The pair view hands each pane its store and listens to the same
 * stores itself, to decide when one overlaid picture can take the place of the split. Mode and
 * opacity pass through setComparison(), which goes by way of the repository store once one is
 * bound. File views and the overlay share ownership of file leases, so when they are deleted
 * matters.
 */
#include "views/previews/file_preview_pane.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "previews/file_preview_store.h"
#include "store/repository_store.h"
#include "text/byte_count.h"
#include "text/localized_text.h"
#include "views/previews/archive_preview_view.h"
#include "views/previews/image_preview_view.h"
#include "views/previews/pdf_preview_view.h"
#include "views/previews/preview_placeholder.h"
#include "views/previews/preview_text_file.h"
#include "views/previews/preview_zoom.h"
#include "views/previews/system_file_preview.h"

namespace corvane::views {

using previews::FilePreviewProvider;
using previews::FilePreviewStore;
using text::LocalizedText;

// The pages built here stay for the pane's whole life, while the views of loaded files come and go
// inside m_ready. The button handlers look at m_store when clicked, so they act on the store set
// at that moment and do nothing without one.
FilePreviewPane::FilePreviewPane(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    m_loading = new QWidget(m_pages);
    {
        auto* column = new QVBoxLayout(m_loading);
        column->setSpacing(12);
        column->addStretch();
        auto* bar = new QProgressBar(m_loading);
        // An empty range makes Qt draw a busy indicator, as no share of the work is known here.
        bar->setRange(0, 0);
        bar->setMaximumWidth(160);
        column->addWidget(bar, 0, Qt::AlignHCenter);
        auto* note = new QLabel(LocalizedText::commitTreeLoading(), m_loading);
        note->setTextFormat(Qt::PlainText);
        note->setAlignment(Qt::AlignCenter);
        note->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(note);
        auto* cancel = new QPushButton(LocalizedText::actionCancel(), m_loading);
        cancel->setObjectName(QStringLiteral("filePreview.cancel"));
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (m_store) {
                m_store->cancelLoading();
            }
        });
        column->addWidget(cancel, 0, Qt::AlignHCenter);
        column->addStretch();
    }
    m_deferred =
        new PreviewPlaceholder(QStringLiteral("doc"), LocalizedText::commitTreePreview(), m_pages);
    m_load = new QPushButton(LocalizedText::commitTreePreview(), m_deferred);
    m_load->setObjectName(QStringLiteral("filePreview.load"));
    connect(m_load, &QPushButton::clicked, this, [this] {
        if (m_store) {
            m_store->loadContent();
        }
    });
    m_deferred->addAction(m_load);
    m_missing =
        new PreviewPlaceholder(QStringLiteral("doc"), LocalizedText::diffImageMissing(), m_pages);
    m_failed = new PreviewPlaceholder(QStringLiteral("exclamationmark.triangle"),
                                      LocalizedText::commitTreeFailed(), m_pages);
    auto* retry = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), m_failed);
    retry->setObjectName(QStringLiteral("filePreview.retry"));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_store) {
            m_store->reload();
        }
    });
    m_failed->addAction(retry);
    m_ready = new QStackedWidget(m_pages);
    // A blank page for m_ready to show while no file view exists, such as between two files.
    m_empty = new QWidget(m_ready);
    m_ready->addWidget(m_empty);
    // The casts give the braced list a single element type; with QWidget and PreviewPlaceholder
    // pointers mixed, it could not be deduced.
    for (QWidget* page :
         {m_loading, static_cast<QWidget*>(m_deferred), static_cast<QWidget*>(m_missing),
          static_cast<QWidget*>(m_failed), static_cast<QWidget*>(m_ready)}) {
        m_pages->addWidget(page);
    }
}

FilePreviewPane::~FilePreviewPane() {
    letGo();
}

// A load this pane started ends with the pane, or when the pane shows another store.
void FilePreviewPane::letGo() {
    // Without a store there is neither a connection to drop nor a load to cancel.
    if (!m_store) {
        return;
    }
    // Disconnected before the cancel, so that a changed signal it raises cannot run refresh() on a
    // pane that is being destroyed or is switching stores.
    disconnect(m_connection);
    const FilePreviewStore::Phase phase = m_store->phase();
    // In the other phases no load is running, so the store is left as it is. The cancelled store
    // is remembered weakly, which lets it die if nobody else holds it.
    if (phase == FilePreviewStore::Phase::metadata || phase == FilePreviewStore::Phase::loading) {
        m_store->cancelLoading();
        m_cancelled = m_store;
    }
}

// The order matters: letGo() needs the old store still in m_store, and the old file's views go
// before the new store can bring its own. Passing the store already set changes nothing and
// restarts nothing. Null is allowed and leaves the pane on its loading page.
void FilePreviewPane::setStore(std::shared_ptr<FilePreviewStore> store) {
    if (store == m_store) {
        return;
    }
    letGo();
    m_store = std::move(store);
    clearFileViews();
    if (m_store) {
        // Connected before reload() or start(), so that changes raised during those calls already
        // reach refresh().
        m_connection =
            connect(m_store.get(), &FilePreviewStore::changed, this, &FilePreviewPane::refresh);
        // Both conditions are needed. Say store A is loading when B replaces it: A is cancelled
        // and remembered, and when A returns in the failed phase it is reloaded. If A has
        // meanwhile reached another phase, or failed without this pane cancelling it, it goes
        // through start() like any other store.
        if (m_cancelled.lock() == m_store && m_store->phase() == FilePreviewStore::Phase::failed) {
            // Its failure is this pane's own cancel, not the file's: load it once more.
            m_cancelled.reset();
            m_store->reload();
        } else {
            m_store->start();
        }
    }
    // Brings the page up to date for a null store too, and for a store that raised no change when
    // it started.
    refresh();
}

QWidget* FilePreviewPane::shownPage() const {
    return m_pages->currentWidget();
}

ImagePreviewCanvas* FilePreviewPane::imageCanvas() const {
    return m_imageView ? m_imageView->canvas() : nullptr;
}

// Both checks count: during a reload the store may still hold the earlier file, so m_fileShown
// stays true while the loading page is in front.
bool FilePreviewPane::isShowingFile() const {
    return m_pages->currentWidget() == m_ready && m_fileShown;
}

// Brings m_ready back to its blank page before deleting, so the stack never has to pick a new
// current page itself. Deleting a widget also takes it out of the stack, and deleting a null
// pointer does nothing, so this can be called at any time. Each pointer is nulled because the
// accessors hand it out.
void FilePreviewPane::clearFileViews() {
    m_shownFile.reset();
    m_fileShown = false;
    m_ready->setCurrentWidget(m_empty);
    // Deleted now, so that the copies they hold go with them.
    delete m_imageView;
    m_imageView = nullptr;
    delete m_pdf;
    m_pdf = nullptr;
    delete m_archive;
    m_archive = nullptr;
    delete m_textFile;
    m_textFile = nullptr;
    delete m_system;
    m_system = nullptr;
}

// Chooses the page from the store's present state alone and keeps no memory of earlier phases, so
// it may be called any number of times.
void FilePreviewPane::refresh() {
    if (!m_store) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    switch (m_store->phase()) {
        case FilePreviewStore::Phase::metadata:
        case FilePreviewStore::Phase::loading:
            m_pages->setCurrentWidget(m_loading);
            break;
        case FilePreviewStore::Phase::deferred: {
            QStringList lines;
            // The size is shown when the metadata is there; without it the description is just the
            // reason for waiting.
            if (m_store->metadata()) {
                lines << text::byteCountText(m_store->metadata()->size);
            }
            lines << (m_store->isOverAutomaticLimit() ? LocalizedText::filePreviewOverLimit()
                                                      : LocalizedText::filePreviewDeferred());
            m_deferred->setDescription(lines.join(u'\n'));
            m_pages->setCurrentWidget(m_deferred);
            break;
        }
        case FilePreviewStore::Phase::missing:
            // Only an image is missing as an image; an archive or a document is a file.
            // A missing file has no bytes to tell its kind by; its name does.
            m_missing->title()->setText(
                m_store->dependencies()
                            .registry.provider(m_store->request().displayPath, std::nullopt)
                            .kind == FilePreviewProvider::Kind::image
                    ? LocalizedText::diffImageMissing()
                    : LocalizedText::filePreviewMissing());
            m_pages->setCurrentWidget(m_missing);
            break;
        case FilePreviewStore::Phase::failed:
            // A failure without a message leaves the description empty.
            m_failed->setDescription(m_store->error().value_or(QString()));
            m_pages->setCurrentWidget(m_failed);
            break;
        case FilePreviewStore::Phase::ready:
            // The file's view is built before the page comes to the front, so the previous content
            // does not flash up.
            showFile();
            m_pages->setCurrentWidget(m_ready);
            break;
    }
    // If the store still holds a file in another phase, its view is kept out of sight. When the
    // store is ready again with the same lease, showFile() finds it in place and nothing is read
    // or decoded anew.
    if (m_store->phase() != FilePreviewStore::Phase::ready && !m_store->file()) {
        // The copy an earlier load showed is gone from the store; so is its view.
        clearFileViews();
    }
}

// The kind is chosen again with the file's first bytes at hand: they may tell more than its
// name did.
void FilePreviewPane::showFile() {
    const std::shared_ptr<previews::PreviewFileLease>& file = m_store->file();
    // Compares the lease pointers, not paths or contents: a reload that brings a new lease
    // rebuilds the view, while repeated change signals for the same lease do not.
    if (file == m_shownFile) {
        return;
    }
    clearFileViews();
    m_shownFile = file;
    if (!file) {
        m_fileShown = true;
        return;
    }
    const std::string_view header =
        m_store->header() ? std::string_view(*m_store->header()) : std::string_view();
    // Passing nullopt for an absent header keeps "no bytes read" apart from "read, but empty",
    // which the empty view above cannot express.
    const FilePreviewProvider& provider = m_store->dependencies().registry.provider(
        m_store->request().displayPath,
        m_store->header() ? std::optional<std::string_view>(header) : std::nullopt);
    switch (provider.kind) {
        case FilePreviewProvider::Kind::image:
            // Decoded off the main thread: a large picture takes longer than a frame.
            m_imageView = new ImagePreviewView({file}, 1.0, m_ready);
            // Connecting after construction misses nothing, since the view learns of the end of
            // its decode through the event loop. The signal also comes when decoding fails, so the
            // pane then counts as showing the file's error page. Deleting the view drops the
            // connection, so a late decode cannot mark a newer file as shown.
            connect(m_imageView, &ImagePreviewView::settled, this, [this] { m_fileShown = true; });
            m_ready->addWidget(m_imageView);
            m_ready->setCurrentWidget(m_imageView);
            return;
        case FilePreviewProvider::Kind::text:
            m_textFile = new PreviewTextFile(file, m_ready);
            m_ready->addWidget(m_textFile);
            m_ready->setCurrentWidget(m_textFile);
            m_fileShown = true;
            return;
        case FilePreviewProvider::Kind::pdf:
            m_pdf = new PDFPreviewView(file, m_ready);
            m_ready->addWidget(m_pdf);
            m_ready->setCurrentWidget(m_pdf);
            m_fileShown = true;
            return;
        case FilePreviewProvider::Kind::zip:
            m_archive = new ArchivePreviewView(file, m_ready);
            m_ready->addWidget(m_archive);
            m_ready->setCurrentWidget(m_archive);
            m_fileShown = true;
            return;
        // The one kind that leaves the switch; the others return from their case. The code below
        // serves it.
        case FilePreviewProvider::Kind::system:
            break;
    }
    // The size is passed as 0 when the store has no metadata.
    m_system = new SystemFilePreview(file, m_store->request().displayPath, header,
                                     m_store->metadata() ? m_store->metadata()->size : 0, m_ready);
    m_ready->addWidget(m_system);
    m_ready->setCurrentWidget(m_system);
    m_fileShown = true;
}

FilePreviewPairView::FilePreviewPairView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setAutoFillBackground(true);
    m_bar->setBackgroundRole(QPalette::Window);
    {
        auto* row = new QHBoxLayout(m_bar);
        row->setContentsMargins(8, 8, 8, 8);
        auto* modes = new QWidget(m_bar);
        modes->setObjectName(QStringLiteral("imagePreview.comparison"));
        modes->setAccessibleName(LocalizedText::diffImageComparison());
        auto* segments = new QHBoxLayout(modes);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(0);
        auto* group = new QButtonGroup(modes);
        // False comes first, which puts side by side to the left of overlay. The button group is
        // exclusive by default, so checking one button unchecks the other.
        for (const bool overlay : {false, true}) {
            auto* button = new QToolButton(modes);
            button->setCheckable(true);
            button->setText(overlay ? LocalizedText::diffOverlay()
                                    : LocalizedText::diffSideBySide());
            button->setMinimumWidth(95);
            group->addButton(button);
            segments->addWidget(button);
            (overlay ? m_overlayButton : m_sideButton) = button;
            // The mode is fixed for each button by the captured flag, while the opacity is read at
            // the click, so changing the mode keeps the current opacity.
            connect(button, &QToolButton::clicked, this, [this, overlay] {
                setComparison(overlay ? store::ImageComparisonMode::overlay
                                      : store::ImageComparisonMode::sideBySide,
                              m_opacityValue);
            });
        }
        row->addWidget(modes);
        m_opacity = new QSlider(Qt::Horizontal, m_bar);
        m_opacity->setObjectName(QStringLiteral("imagePreview.opacity"));
        m_opacity->setAccessibleName(LocalizedText::diffOverlayOpacity());
        // The slider works in thousandths because it holds integers: 0.5 is position 500, and
        // position 250 gives 0.25.
        m_opacity->setRange(0, 1000);
        m_opacity->setFixedWidth(140);
        connect(m_opacity, &QSlider::valueChanged, this,
                [this](int value) { setComparison(m_mode, value / 1000.0); });
        row->addWidget(m_opacity);
        m_opacityText = new QLabel(m_bar);
        // A fixed width keeps the row steady as the number of digits changes.
        m_opacityText->setFixedWidth(38);
        m_opacityText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(m_opacityText);
        row->addStretch(1);
    }
    layout->addWidget(m_bar);
    m_barDivider = new QFrame(this);
    m_barDivider->setFrameShape(QFrame::HLine);
    m_barDivider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(m_barDivider);

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);
    auto* split = new QSplitter(Qt::Horizontal, m_body);
    m_split = split;
    split->setChildrenCollapsible(false);
    // Before is built first and so takes the left half. The split stays alive under the overlay,
    // and its panes go on following their stores.
    for (const bool before : {true, false}) {
        auto* column = new QWidget(split);
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(0);
        auto* title =
            new QLabel(before ? LocalizedText::diffBefore() : LocalizedText::diffAfter(), column);
        QFont font = title->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        title->setFont(font);
        title->setContentsMargins(7, 7, 7, 7);
        title->setAutoFillBackground(true);
        title->setBackgroundRole(QPalette::Window);
        columnLayout->addWidget(title);
        auto* pane = new FilePreviewPane(column);
        columnLayout->addWidget(pane, 1);
        (before ? m_before : m_after) = pane;
        split->addWidget(column);
    }
    m_body->addWidget(split);
    // Must come last: with no store bound yet it goes straight to refresh(), which uses the bar,
    // the slider, the split and both panes.
    setComparison(m_mode, m_opacityValue);
}

// The panes are deleted after this view's own parts, and a pane cancels the load it ends with:
// that store's news must not reach what is left of this view.
FilePreviewPairView::~FilePreviewPairView() {
    disconnect(m_beforeChanged);
    disconnect(m_afterChanged);
}

// The store is not owned. m_store is a QPointer that turns null when the store is destroyed, after
// which the view keeps mode and opacity for itself.
void FilePreviewPairView::bindComparison(store::RepositoryStore& store) {
    m_store = &store;
    connect(&store, &store::RepositoryStore::changed, this, [this](store::StoreProperty property) {
        if (m_store && (property == store::StoreProperty::imageComparisonMode ||
                        property == store::StoreProperty::imageOverlayOpacity)) {
            setComparison(m_store->imageComparisonMode(), m_store->imageOverlayOpacity());
        }
    });
    // Takes over the store's values at once, without waiting for a change. As they match what the
    // store holds, setComparison() applies them and writes nothing back, unless the opacity had to
    // be clamped.
    setComparison(store.imageComparisonMode(), store.imageOverlayOpacity());
}

// With a store bound, a change takes two passes. Moving the slider to 700 calls this with 0.7; the
// store still holds 0.5, so the value is assigned there and the call returns. The store's change
// signal then calls this again with equal values, and that pass sets the fields and refreshes.
void FilePreviewPairView::setComparison(store::ImageComparisonMode mode, double opacity) {
    // Clamped before the comparison, so that 1.2 is compared and stored as 1.0.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (m_store &&
        (m_store->imageComparisonMode() != mode || m_store->imageOverlayOpacity() != opacity)) {
        // The store tells this view, and every other view of the tab, of the new values.
        m_store->assignImageComparisonMode(mode);
        m_store->assignImageOverlayOpacity(opacity);
        return;
    }
    m_mode = mode;
    m_opacityValue = opacity;
    refresh();
}

void FilePreviewPairView::setPair(const std::optional<store::FilePreviewPair>& pair) {
    if (pair == m_pair) {
        return;
    }
    // The old connections go before the panes switch, because setStore() may cancel a load and the
    // old store's signal would otherwise run refresh() halfway through the change.
    disconnect(m_beforeChanged);
    disconnect(m_afterChanged);
    m_pair = pair;
    // Without a pair both panes get a null store.
    m_before->setStore(pair ? pair->before : nullptr);
    m_after->setStore(pair ? pair->after : nullptr);
    if (pair) {
        // Connected after the panes have connected themselves, so on each change a pane updates
        // before this view does. Changes raised while the panes started their stores are covered
        // by the refresh() at the end.
        for (const auto& [side, connection] :
             {std::pair{pair->before, &m_beforeChanged}, std::pair{pair->after, &m_afterChanged}}) {
            if (side) {
                *connection = connect(side.get(), &previews::FilePreviewStore::changed, this,
                                      &FilePreviewPairView::refresh);
            }
        }
    }
    refresh();
}

namespace {

// Makes the same choice as the pane's showFile(), by name and, once read, by first bytes. The
// answer may therefore change when the header arrives.
const FilePreviewProvider& providerOf(const FilePreviewStore& store) {
    return store.dependencies().registry.provider(
        store.request().displayPath,
        store.header() ? std::optional<std::string_view>(*store.header()) : std::nullopt);
}

// A missing side counts as settled, since an added or deleted file has just one side to show. A
// loading, deferred or failed side does not.
bool settledForOverlay(const FilePreviewStore& store) {
    return store.phase() == FilePreviewStore::Phase::ready ||
           store.phase() == FilePreviewStore::Phase::missing;
}

}  // namespace

// Both sides need a store and the same provider, so a picture that was replaced by an archive
// offers no overlay.
bool FilePreviewPairView::supportsComparison() const {
    if (!m_pair || !m_pair->before || !m_pair->after) {
        return false;
    }
    const FilePreviewProvider& before = providerOf(*m_pair->before);
    const FilePreviewProvider& after = providerOf(*m_pair->after);
    return before.id == after.id && before.supportsOverlay && after.supportsOverlay;
}

// At least one side must hold a file. For an added picture, before is missing and after is ready,
// which is enough; with both sides missing there would be nothing to draw.
bool FilePreviewPairView::overlayReady() const {
    return m_pair && m_pair->before && m_pair->after && settledForOverlay(*m_pair->before) &&
           settledForOverlay(*m_pair->after) && (m_pair->before->file() || m_pair->after->file());
}

void FilePreviewPairView::refresh() {
    const bool comparable = supportsComparison();
    const bool overlay = m_mode == store::ImageComparisonMode::overlay;
    m_bar->setVisible(comparable);
    m_barDivider->setVisible(comparable);
    // setChecked() does not emit clicked, so bringing the buttons up to date does not call
    // setComparison() again.
    m_sideButton->setChecked(!overlay);
    m_overlayButton->setChecked(overlay);
    m_opacity->setVisible(overlay);
    m_opacityText->setVisible(overlay);
    {
        // Without the blocker, setValue() would emit valueChanged and send the rounded position
        // back as a new opacity: 0.3337 becomes position 334 and would return as 0.334.
        const QSignalBlocker quiet(m_opacity);
        m_opacity->setValue(static_cast<int>(std::lround(m_opacityValue * 1000)));
    }
    m_opacityText->setText(PreviewInteractionToolbar::percentText(m_opacityValue));

    // Until both sides have settled, the split stays in front even in overlay mode, so its panes
    // can show progress, failures and their buttons.
    if (comparable && overlay && overlayReady()) {
        const auto& before = m_pair->before->file();
        const auto& after = m_pair->after->file();
        // Rebuilt when a lease differs, because that means decoding again. A change of opacity
        // alone keeps the overlay and just repaints it.
        if (!m_overlay || before != m_overlaidBefore || after != m_overlaidAfter) {
            delete m_overlay;
            m_overlaidBefore = before;
            m_overlaidAfter = after;
            m_overlay = new ImagePreviewView({before, after}, m_opacityValue, m_body);
            m_body->addWidget(m_overlay);
        }
        m_overlay->setOverlayOpacity(m_opacityValue);
        m_body->setCurrentWidget(m_overlay);
        return;
    }
    // The split comes to the front before the overlay is deleted, so the stack is not left without
    // its current page.
    m_body->setCurrentWidget(m_split);
    if (m_overlay) {
        // The overlaid copies go with the overlay.
        delete m_overlay;
        m_overlay = nullptr;
        m_overlaidBefore.reset();
        m_overlaidAfter.reset();
    }
}

}  // namespace corvane::views
