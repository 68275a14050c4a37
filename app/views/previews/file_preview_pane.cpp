#include "views/previews/file_preview_pane.h"

#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdint>
#include <string_view>

#include "previews/file_preview_store.h"
#include "text/byte_count.h"
#include "text/localized_text.h"
#include "views/previews/preview_placeholder.h"
#include "views/previews/preview_text_file.h"
#include "views/previews/system_file_preview.h"

namespace corvane::views {

using previews::FilePreviewProvider;
using previews::FilePreviewStore;
using text::LocalizedText;

namespace {

// Pictures larger than this are refused before a pixel is decoded: a small file can claim
// dimensions that would take gigabytes.
constexpr std::int64_t pixelBudget = 100'000'000;
// What one decode may allocate, whatever the reader's format needs on the way.
constexpr int allocationLimitMegabytes = 512;
// The longer side of a decoded picture; more than the pane shows.
constexpr int canvasPixels = 1600;

// A null image when the file is no picture or over the budget.
QImage decodeForPreview(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMegabytes);
    const QSize size = reader.size();
    if (!size.isValid() ||
        static_cast<std::int64_t>(size.width()) * size.height() > pixelBudget) {
        return {};
    }
    if (size.width() > canvasPixels || size.height() > canvasPixels) {
        reader.setScaledSize(size.scaled(canvasPixels, canvasPixels, Qt::KeepAspectRatio));
    }
    return reader.read();
}

}  // namespace

PreviewImageCanvas::PreviewImageCanvas(QWidget* parent) : QWidget(parent) {
    setMinimumSize(40, 40);
}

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
    QSize size = m_image.size();
    if (size.width() > available.width() || size.height() > available.height()) {
        size.scale(available, Qt::KeepAspectRatio);
    }
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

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
    m_deferred = new PreviewPlaceholder(QStringLiteral("doc"), LocalizedText::commitTreePreview(),
                                        m_pages);
    m_load = new QPushButton(LocalizedText::commitTreePreview(), m_deferred);
    m_load->setObjectName(QStringLiteral("filePreview.load"));
    connect(m_load, &QPushButton::clicked, this, [this] {
        if (m_store) {
            m_store->loadContent();
        }
    });
    m_deferred->addAction(m_load);
    m_missing = new PreviewPlaceholder(QStringLiteral("doc"), LocalizedText::diffImageMissing(),
                                       m_pages);
    m_failed = new PreviewPlaceholder(QStringLiteral("exclamationmark.triangle"),
                                      LocalizedText::commitTreeFailed(), m_pages);
    auto* retry =
        new QPushButton(LocalizedText::forAction(LocalizedText::actionRetry()), m_failed);
    retry->setObjectName(QStringLiteral("filePreview.retry"));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_store) {
            m_store->reload();
        }
    });
    m_failed->addAction(retry);
    m_ready = new QStackedWidget(m_pages);
    m_empty = new QWidget(m_ready);
    m_image = new PreviewImageCanvas(m_ready);
    m_imageFailed = new PreviewPlaceholder(QStringLiteral("doc"),
                                           LocalizedText::commitTreeFailed(), m_ready);
    m_ready->addWidget(m_empty);
    m_ready->addWidget(m_image);
    m_ready->addWidget(m_imageFailed);
    for (QWidget* page : {m_loading, static_cast<QWidget*>(m_deferred),
                          static_cast<QWidget*>(m_missing), static_cast<QWidget*>(m_failed),
                          static_cast<QWidget*>(m_ready)}) {
        m_pages->addWidget(page);
    }
    m_decoding = new QFutureWatcher<QImage>(this);
    connect(m_decoding, &QFutureWatcherBase::finished, this, [this] {
        QImage image = m_decoding->future().takeResult();
        // A picture decoded for a file no longer shown is dropped.
        if (m_decodingFile != m_shownFile || !m_shownFile) {
            return;
        }
        m_fileShown = true;
        if (image.isNull()) {
            m_ready->setCurrentWidget(m_imageFailed);
            return;
        }
        m_image->setImage(std::move(image));
    });
}

FilePreviewPane::~FilePreviewPane() {
    letGo();
}

// A load this pane started ends with the pane, or when the pane shows another store.
void FilePreviewPane::letGo() {
    if (!m_store) {
        return;
    }
    disconnect(m_connection);
    const FilePreviewStore::Phase phase = m_store->phase();
    if (phase == FilePreviewStore::Phase::metadata || phase == FilePreviewStore::Phase::loading) {
        m_store->cancelLoading();
        m_cancelled = m_store;
    }
}

void FilePreviewPane::setStore(std::shared_ptr<FilePreviewStore> store) {
    if (store == m_store) {
        return;
    }
    letGo();
    m_store = std::move(store);
    clearFileViews();
    if (m_store) {
        m_connection =
            connect(m_store.get(), &FilePreviewStore::changed, this, &FilePreviewPane::refresh);
        if (m_cancelled.lock() == m_store && m_store->phase() == FilePreviewStore::Phase::failed) {
            // Its failure is this pane's own cancel, not the file's: load it once more.
            m_cancelled.reset();
            m_store->reload();
        } else {
            m_store->start();
        }
    }
    refresh();
}

QWidget* FilePreviewPane::shownPage() const {
    return m_pages->currentWidget();
}

bool FilePreviewPane::isShowingFile() const {
    return m_pages->currentWidget() == m_ready && m_fileShown;
}

void FilePreviewPane::clearFileViews() {
    m_shownFile.reset();
    m_decodingFile.reset();
    m_fileShown = false;
    m_image->setImage({});
    m_ready->setCurrentWidget(m_empty);
    // Deleted now, so that the copies they hold go with them.
    delete m_textFile;
    m_textFile = nullptr;
    delete m_system;
    m_system = nullptr;
}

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
            m_pages->setCurrentWidget(m_missing);
            break;
        case FilePreviewStore::Phase::failed:
            m_failed->setDescription(m_store->error().value_or(QString()));
            m_pages->setCurrentWidget(m_failed);
            break;
        case FilePreviewStore::Phase::ready:
            showFile();
            m_pages->setCurrentWidget(m_ready);
            break;
    }
    if (m_store->phase() != FilePreviewStore::Phase::ready && !m_store->file()) {
        // The copy an earlier load showed is gone from the store; so is its view.
        clearFileViews();
    }
}

// The kind is chosen again with the file's first bytes at hand: they may tell more than its
// name did.
void FilePreviewPane::showFile() {
    const std::shared_ptr<previews::PreviewFileLease>& file = m_store->file();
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
    const FilePreviewProvider& provider = m_store->dependencies().registry.provider(
        m_store->request().displayPath,
        m_store->header() ? std::optional<std::string_view>(header) : std::nullopt);
    switch (provider.kind) {
        case FilePreviewProvider::Kind::image:
            m_ready->setCurrentWidget(m_image);
            // Decoded off the main thread: a large picture takes longer than a frame.
            m_decodingFile = file;
            m_decoding->setFuture(QtConcurrent::run(
                [path = file->filePath(), file] { return decodeForPreview(path); }));
            return;
        case FilePreviewProvider::Kind::text:
            m_textFile = new PreviewTextFile(file, m_ready);
            m_ready->addWidget(m_textFile);
            m_ready->setCurrentWidget(m_textFile);
            m_fileShown = true;
            return;
        case FilePreviewProvider::Kind::pdf:
        case FilePreviewProvider::Kind::zip:
        case FilePreviewProvider::Kind::system:
            break;
    }
    m_system = new SystemFilePreview(file, m_store->request().displayPath, header,
                                     m_store->metadata() ? m_store->metadata()->size : 0, m_ready);
    m_ready->addWidget(m_system);
    m_ready->setCurrentWidget(m_system);
    m_fileShown = true;
}

FilePreviewPairView::FilePreviewPairView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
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
        auto* pane = new FilePreviewPane(column);
        columnLayout->addWidget(pane, 1);
        (before ? m_before : m_after) = pane;
        split->addWidget(column);
    }
    layout->addWidget(split);
}

void FilePreviewPairView::setPair(const std::optional<store::FilePreviewPair>& pair) {
    m_before->setStore(pair ? pair->before : nullptr);
    m_after->setStore(pair ? pair->after : nullptr);
}

}  // namespace corvane::views
