/*
 * Shows the before and after versions of a file next to each other, each side driven by its own
 * preview store. A pair comes in through setPair, which hands one store to each pane; the pane
 * listens to that store's changed signal and reads its phase again to choose one of five stacked
 * pages. In the ready phase the file is drawn as a picture, as text, or as a name and size.
 * Pictures are decoded on a worker thread and come back through a future watcher, so the pane
 * remembers which file it shows and which it is decoding, and compares the two before using a
 * result.
 */
#include "views/comparison/revision_preview_pair.h"

#include <algorithm>
#include <limits>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "previews/file_preview_store.h"
#include "previews/preview_text.h"
#include "text/localized_text.h"

namespace corvane::views {

using previews::FilePreviewProvider;
using previews::FilePreviewStore;
using text::LocalizedText;

namespace {

// The most of a text file the text view shows.
constexpr qint64 shownTextBytes = 1'048'576;

// The plain text format keeps file names and error messages from being read as markup. Text that
// is not bold is drawn in the placeholder colour and can be selected, so that a failure message
// can be copied.
QLabel* centredLabel(const QString& text, QWidget* parent, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    } else {
        label->setForegroundRole(QPalette::PlaceholderText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    return label;
}

// Starts a column with a stretch above its contents. The caller adds the matching stretch after
// its last widget; without it the contents would sink to the bottom of the page.
QVBoxLayout* centredColumn(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->addStretch();
    return layout;
}

QString formattedSize(std::uint64_t size) {
    // The locale formats a signed size, so a value above the qint64 maximum is held at that
    // maximum; a plain cast would turn it negative. The SI format counts in thousands: 1,500,000
    // bytes reads as 1.5 MB in an English locale.
    const auto clamped = static_cast<qint64>(std::min<std::uint64_t>(size, std::numeric_limits<qint64>::max()));
    return QLocale().formattedDataSize(clamped, 1, QLocale::DataSizeSIFormat);
}

}  // namespace

PreviewImageCanvas::PreviewImageCanvas(QWidget* parent) : QWidget(parent) {
    setMinimumSize(40, 40);
}

// A null image is valid here and clears the canvas: the next paint draws the background alone.
void PreviewImageCanvas::setImage(QImage image) {
    m_image = std::move(image);
    update();
}

void PreviewImageCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    if (m_image.isNull()) {
        return;
    }
    // Never enlarged past its own size, so that a small icon stays sharp.
    const QSize available = rect().adjusted(8, 8, -8, -8).size();
    // Scaled down when either side exceeds the space inside the 8 pixel margin. In a canvas of 216
    // by 116 that space is 200 by 100: a picture of 400 by 100 becomes 200 by 50 and is drawn at
    // (8, 33), while an icon of 16 by 16 keeps its size and lands at (100, 50).
    QSize size = m_image.size();
    if (size.width() > available.width() || size.height() > available.height()) {
        size.scale(available, Qt::KeepAspectRatio);
    }
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

// Builds the pages once; later store changes switch between them and fill in their labels.
PreviewSidePane::PreviewSidePane(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    m_loading = new QWidget(m_pages);
    {
        QVBoxLayout* column = centredColumn(m_loading);
        auto* bar = new QProgressBar(m_loading);
        // A range from zero to zero turns the bar into a busy indicator without a percentage.
        bar->setRange(0, 0);
        bar->setMaximumWidth(160);
        column->addWidget(bar, 0, Qt::AlignHCenter);
        column->addWidget(centredLabel(LocalizedText::commitTreeLoading(), m_loading, false));
        auto* cancel = new QPushButton(LocalizedText::actionCancel(), m_loading);
        // The button handlers look m_store up at the click, so one connection serves whichever
        // store is set by then. The pane may also have no store, hence the check.
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (m_store) {
                m_store->cancelLoading();
            }
        });
        column->addWidget(cancel, 0, Qt::AlignHCenter);
        column->addStretch();
    }
    m_deferred = new QWidget(m_pages);
    {
        QVBoxLayout* column = centredColumn(m_deferred);
        column->addWidget(centredLabel(LocalizedText::commitTreePreview(), m_deferred, true));
        m_deferredText = centredLabel({}, m_deferred, false);
        column->addWidget(m_deferredText);
        m_load = new QPushButton(LocalizedText::commitTreePreview(), m_deferred);
        m_load->setObjectName(u"filePreview.load"_qs);
        connect(m_load, &QPushButton::clicked, this, [this] {
            if (m_store) {
                m_store->loadContent();
            }
        });
        column->addWidget(m_load, 0, Qt::AlignHCenter);
        column->addStretch();
    }
    m_missing = new QWidget(m_pages);
    {
        QVBoxLayout* column = centredColumn(m_missing);
        column->addWidget(centredLabel(LocalizedText::diffImageMissing(), m_missing, true));
        column->addStretch();
    }
    m_failed = new QWidget(m_pages);
    {
        QVBoxLayout* column = centredColumn(m_failed);
        column->addWidget(centredLabel(LocalizedText::commitTreeFailed(), m_failed, true));
        m_failedText = centredLabel({}, m_failed, false);
        column->addWidget(m_failedText);
        auto* retry = new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), m_failed);
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_store) {
                m_store->reload();
            }
        });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch();
    }
    m_ready = new QStackedWidget(m_pages);
    m_image = new PreviewImageCanvas(m_ready);
    m_text = new QPlainTextEdit(m_ready);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_other = centredLabel({}, m_ready, false);
    m_ready->addWidget(m_image);
    m_ready->addWidget(m_text);
    m_ready->addWidget(m_other);
    // The stack shows the first page added to it, so a new pane starts on the loading page before
    // it has a store. The cast gives the list a single element type, which the loop needs to
    // deduce it.
    for (QWidget* page : {m_loading, m_deferred, m_missing, m_failed, static_cast<QWidget*>(m_ready)}) {
        m_pages->addWidget(page);
    }
    // One watcher serves all pictures. Giving it a new future makes it stop reporting the previous
    // one, though the earlier decode may still run to its end on the worker.
    m_decoding = new QFutureWatcher<QImage>(this);
    connect(m_decoding, &QFutureWatcherBase::finished, this, [this] {
        QImage image = m_decoding->future().takeResult();
        // A picture decoded for a file no longer shown is dropped.
        if (m_decodingFile == m_shownFile && m_shownFile) {
            m_image->setImage(std::move(image));
            m_fileShown = true;
        }
    });
}

// Setting the same store again changes nothing, so a picture already decoded stays. For a new
// store the old connection is cut first, and the shown file is forgotten before the reload; this
// also makes a decode still running for the old store fail the file comparison when it finishes.
void PreviewSidePane::setStore(std::shared_ptr<FilePreviewStore> store) {
    if (store == m_store) {
        return;
    }
    disconnect(m_connection);
    m_store = std::move(store);
    m_shownFile.reset();
    m_fileShown = false;
    m_image->setImage({});
    if (m_store) {
        m_connection = connect(m_store.get(), &FilePreviewStore::changed, this, &PreviewSidePane::reload);
    }
    reload();
}

QWidget* PreviewSidePane::shownPage() const {
    return m_pages->currentWidget();
}

// Both conditions are needed: m_fileShown stays true when the store leaves the ready phase, and
// the ready page is already in front while a picture is still being decoded.
bool PreviewSidePane::isShowingFile() const {
    return m_pages->currentWidget() == m_ready && m_fileShown;
}

// Maps the store's phase to a page. It runs on each changed signal, so it must be cheap to repeat;
// showFile returns early for a file it has already handled. Without a store the loading page is
// shown.
void PreviewSidePane::reload() {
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
        // The size comes first when the metadata is known, then the reason for waiting on its own
        // line: over the automatic limit, or deferred for another cause.
        QStringList lines;
        if (m_store->metadata()) {
            lines << formattedSize(m_store->metadata()->size);
        }
        lines << (m_store->isOverAutomaticLimit() ? LocalizedText::filePreviewOverLimit()
                                                  : LocalizedText::filePreviewDeferred());
        m_deferredText->setText(lines.join(u'\n'));
        m_pages->setCurrentWidget(m_deferred);
        break;
    }
    case FilePreviewStore::Phase::missing:
        m_pages->setCurrentWidget(m_missing);
        break;
    case FilePreviewStore::Phase::failed:
        m_failedText->setText(m_store->error().value_or(QString()));
        m_pages->setCurrentWidget(m_failed);
        break;
    case FilePreviewStore::Phase::ready:
        // The ready page is filled before it is brought to the front, so that it does not appear
        // with the previous file's contents.
        showFile();
        m_pages->setCurrentWidget(m_ready);
        break;
    }
}

// The provider is chosen again with the file's first bytes at hand: they may tell more than its
// name did.
void PreviewSidePane::showFile() {
    const std::shared_ptr<previews::PreviewFileLease>& file = m_store->file();
    if (file == m_shownFile) {
        return;
    }
    // Recorded before the contents are read, so that a further changed signal for the same file
    // does not start the work again. The old picture is cleared at once rather than left up during
    // the next decode.
    m_shownFile = file;
    m_fileShown = false;
    m_image->setImage({});
    if (!file) {
        m_other->clear();
        m_ready->setCurrentWidget(m_other);
        m_fileShown = true;
        return;
    }
    const std::optional<std::string>& header = m_store->header();
    const FilePreviewProvider& provider = m_store->dependencies().registry.provider(
        m_store->request().displayPath,
        header ? std::optional<std::string_view>(*header) : std::nullopt);
    const QString path = file->filePath();
    if (provider.kind == FilePreviewProvider::Kind::image) {
        m_ready->setCurrentWidget(m_image);
        // Decoded off the main thread: a large picture takes longer than a frame.
        m_decodingFile = file;
        // The task captures the path and the shared file, not the pane: the file object lives
        // until the decode ends, and a pane destroyed meanwhile is not touched by the worker. Auto
        // transform applies the orientation stored in the picture.
        m_decoding->setFuture(QtConcurrent::run([path, file] {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            return reader.read();
        }));
        return;
    }
    if (provider.kind == FilePreviewProvider::Kind::text) {
        QFile source(path);
        QByteArray bytes;
        if (source.open(QIODevice::ReadOnly)) {
            // One byte more than the limit is read to tell a longer file from one that just fits.
            // With 1,048,576 bytes nothing is cut; with 1,048,577 the extra byte sets cut and is
            // then dropped. The decoder is told, since a cut may fall inside a multibyte
            // character.
            bytes = source.read(shownTextBytes + 1);
        }
        const bool cut = bytes.size() > shownTextBytes;
        bytes.truncate(shownTextBytes);
        const std::optional<QString> text =
            previews::decodePreviewText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), cut);
        if (text) {
            m_text->setPlainText(*text);
            m_ready->setCurrentWidget(m_text);
            m_fileShown = true;
            return;
        }
    }
    // Reached for other kinds of file and for text that could not be decoded. The size on disk
    // stands in when the store has no metadata.
    const std::uint64_t size = m_store->metadata() ? m_store->metadata()->size
                                                   : static_cast<std::uint64_t>(QFileInfo(path).size());
    m_other->setText(m_store->request().displayPath + u'\n' + formattedSize(size));
    m_ready->setCurrentWidget(m_other);
    m_fileShown = true;
}

PreviewPairView::PreviewPairView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    // The before side is built first and so takes the first place in the splitter. The two columns
    // differ in their title and in the member that keeps the pane.
    for (const bool before : {true, false}) {
        auto* column = new QWidget(split);
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(0);
        auto* title = new QLabel(before ? LocalizedText::diffBefore() : LocalizedText::diffAfter(), column);
        QFont font = title->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        title->setFont(font);
        title->setContentsMargins(7, 7, 7, 7);
        title->setAutoFillBackground(true);
        title->setBackgroundRole(QPalette::Window);
        columnLayout->addWidget(title);
        auto* pane = new PreviewSidePane(column);
        // The stretch gives spare height to the pane, so the title keeps its natural height.
        columnLayout->addWidget(pane, 1);
        (before ? m_before : m_after) = pane;
        split->addWidget(column);
    }
    layout->addWidget(split);
}

// Without a pair both panes lose their store and return to the loading page. A pair with the same
// stores as before leaves the panes untouched, as setStore ignores a repeated store.
void PreviewPairView::setPair(const std::optional<store::FilePreviewPair>& pair) {
    m_before->setStore(pair ? pair->before : nullptr);
    m_after->setStore(pair ? pair->after : nullptr);
}

}  // namespace corvane::views
