/*
 * Decodes one or more pictures on a worker thread, within size bounds, and paints them over each
 * other in a canvas that scrolls and zooms. ImagePreviewView starts the decode in its constructor;
 * when it ends, the layers go to the canvas, or an error page is shown. The canvas keeps the
 * wanted zoom in m_scale apart from m_document and m_documentScale, which describe the last
 * layout, and relayout() carries the scroll position from one to the other. After each layout a
 * queued zoomChanged lets ImagePreviewZoom publish the new state. A layer's index is its file's
 * position in the list, with 0 as the base that later ones are laid over.
 */
#include "views/previews/image_preview_view.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include "client/preview_source.h"
#include "previews/self_contained_svg.h"
#include "text/localized_text.h"
#include "views/previews/preview_placeholder.h"

namespace corvane::views {

using text::LocalizedText;

namespace {

// Pictures larger than this are refused before a pixel is decoded: a small file can claim
// dimensions that would take gigabytes.
constexpr std::int64_t pixelBudget = 100'000'000;
// What one decode may allocate, whatever the reader's format needs on the way: the largest
// picture within the pixel budget at four bytes a pixel, and some room.
constexpr int allocationLimitMegabytes = 512;
// The longer side of a decoded picture; more than the pane shows at 100%.
constexpr int canvasPixels = 1600;
// The margin kept around the picture on each side.
constexpr double margin = 16.0;
// The most an SVG document may take once inflated.
constexpr qsizetype svgDocumentLimit = 32 * 1024 * 1024;

}  // namespace

namespace {

// Checks the size the picture declares before read() decodes any pixels, and returns nothing for a
// picture that is refused or cannot be read.
std::optional<DecodedImageLayer> decodeWith(QImageReader& reader, int index) {
    reader.setAutoTransform(true);
    // This setting is static in Qt, so it holds for every QImageReader in the process and not just
    // for this one.
    reader.setAllocationLimit(allocationLimitMegabytes);
    const QSize size = reader.size();
    // The product is taken in 64 bits: 50000 by 50000 is 2.5 billion, more than a 32-bit int
    // holds. Exactly 10000 by 10000 still passes.
    if (!size.isValid() || size.isEmpty() ||
        static_cast<std::int64_t>(size.width()) * size.height() > pixelBudget) {
        return std::nullopt;
    }
    // Keeps the full size even if the pixels are scaled down below, since the canvas needs it to
    // show layers in their true proportion.
    QSizeF shown(size);
    // size() gives the stored orientation, while read() returns the turned picture. The flag is
    // also part of the 270 degree turn, so both quarter turns swap the sides: 4000 by 3000 is
    // shown as 3000 by 4000.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
        shown.transpose();
    }
    if (size.width() > canvasPixels || size.height() > canvasPixels) {
        // In the stored orientation: the reader scales first and turns the result.
        reader.setScaledSize(size.scaled(canvasPixels, canvasPixels, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return DecodedImageLayer{index, std::move(image), shown};
}

}  // namespace

std::optional<DecodedImageLayer> decodeImageLayer(int index, const QString& path) {
    QImageReader reader(path);
    // The SVG reader would load the pictures and style sheets a drawing names, from anywhere
    // on the disk: it only ever sees the drawing with those references taken out.
    if (!reader.format().startsWith("svg")) {
        return decodeWith(reader, index);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray document = file.readAll();
    // These two bytes open a gzip stream, the form of a compressed SVG. The limit applies to the
    // inflated size, as a short file can expand enormously.
    if (document.startsWith("\x1f\x8b")) {
        std::optional<QByteArray> inflated = previews::inflatedSvg(document, svgDocumentLimit);
        if (!inflated) {
            return std::nullopt;
        }
        document = std::move(*inflated);
    }
    std::optional<QByteArray> contained = previews::selfContainedSvg(document);
    // A drawing that cannot be made self-contained is given up; the original document is not used
    // in its place.
    if (!contained) {
        return std::nullopt;
    }
    // The buffer reads straight from the bytes in contained, and the reader from the buffer, so
    // both must live until the decode below returns.
    QBuffer buffer(&*contained);
    buffer.open(QIODevice::ReadOnly);
    QImageReader drawing(&buffer, "svg");
    return decodeWith(drawing, index);
}

ImagePreviewCanvas::ImagePreviewCanvas(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("imagePreview.scroll"));
    viewport()->setObjectName(QStringLiteral("imagePreview.canvas"));
    viewport()->setAccessibleName(LocalizedText::imagePreviewNavigationHint());
    viewport()->setBackgroundRole(QPalette::Base);
    setToolTip(LocalizedText::imagePreviewNavigationHint());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setMinimumSize(40, 40);
}

// The first layer's picture, or a null image before any layer is set.
QImage ImagePreviewCanvas::image() const {
    return m_layers.empty() ? QImage() : m_layers.front().image;
}

// Sizes the canvas to the largest width and height among the layers. With layers of 3200 by 2400
// and 1600 by 1200 the factor is 0.5: the picture area becomes 1600 by 1200 and the second layer
// is drawn at 800 by 600.
void ImagePreviewCanvas::setLayers(std::vector<DecodedImageLayer> layers) {
    double widest = 0;
    double tallest = 0;
    for (const DecodedImageLayer& layer : layers) {
        widest = std::max(widest, layer.pixelSize.width());
        tallest = std::max(tallest, layer.pixelSize.height());
    }
    // A size of 1 by 1 keeps the division below away from zero.
    if (layers.empty()) {
        widest = 1;
        tallest = 1;
    }
    // Every layer is brought down by the same factor, so layers keep their relative sizes.
    const double factor = std::min(canvasPixels / std::max(widest, tallest), 1.0);
    m_imageSize = QSizeF(widest * factor, tallest * factor);
    m_drawn.clear();
    for (const DecodedImageLayer& layer : layers) {
        m_drawn.push_back(Layer{layer.index, layer.image, layer.pixelSize * factor});
    }
    // Moved last, since the loop above still reads from it.
    m_layers = std::move(layers);
    // New layers start fitted to the window, whatever zoom was set before.
    m_fitting = true;
    relayout(true);
    viewport()->update();
}

void ImagePreviewCanvas::setOverlayOpacity(double opacity) {
    if (opacity == m_opacity) {
        return;
    }
    m_opacity = opacity;
    viewport()->update();
}

QSizeF ImagePreviewCanvas::visibleSize() const {
    return QSizeF(viewport()->size());
}

// The scale at which the whole picture and its margins fit. In a viewport of 832 by 332, a picture
// of 1600 by 1200 allows 800 / 1600 = 0.5 across and 300 / 1200 = 0.25 down, so the result is
// 0.25. A viewport smaller than the margins counts as one pixel, which keeps the scale positive.
double ImagePreviewCanvas::fitScale() const {
    if (m_imageSize.width() <= 0 || m_imageSize.height() <= 0) {
        return 1.0;
    }
    const QSizeF visible = visibleSize();
    const double sx = std::max(visible.width() - 2 * margin, 1.0) / m_imageSize.width();
    const double sy = std::max(visible.height() - 2 * margin, 1.0) / m_imageSize.height();
    // A small picture is never enlarged to fit.
    if (sx >= 1 && sy >= 1) {
        return 1.0;
    }
    // Kept above zero because relayout() and setZoomScale() divide by the scale.
    return std::max(std::min(sx, sy), 0.000001);
}

// Normally 5%, but lower where fitting needs it, so that fit() cannot land below the minimum. A
// picture 1600 wide in a viewport 72 wide fits at 40 / 1600 = 0.025.
double ImagePreviewCanvas::minimumScale() const {
    if (m_imageSize.width() <= 0 || m_imageSize.height() <= 0) {
        return 0.05;
    }
    return std::min(0.05, fitScale());
}

// The gap to the left of and above the picture when it is centred in the document. A picture point
// p lies at p * scale + inset in the document, and the callers use this in both directions.
QPointF ImagePreviewCanvas::insets(QSizeF document, double scale) const {
    return QPointF((document.width() - m_imageSize.width() * scale) / 2,
                   (document.height() - m_imageSize.height() * scale) / 2);
}

// Recomputes the document and scroll ranges for the current viewport and scale. With recentre the
// middle of the document is shown; without it the picture's point at the viewport's centre stays
// there.
void ImagePreviewCanvas::relayout(bool recentre) {
    const QSizeF visible = visibleSize();
    // Setting the ranges can show or hide a scroll bar and so resize the viewport, which would
    // lead back in here; resizeEvent() defers that case. A viewport without area waits for its
    // next resize.
    if (m_updatingLayout || visible.width() <= 0 || visible.height() <= 0) {
        return;
    }
    m_updatingLayout = true;
    if (m_fitting) {
        m_scale = fitScale();
    }
    // The picture's point under the centre, as the document is laid out now.
    const QPointF oldInsets = insets(m_document, m_documentScale);
    // Must be read before m_document and m_documentScale change below. Take a picture 1000 wide in
    // a viewport 600 wide, going from scale 0.5 to 1: the inset is 50, so cx = (0 + 300 - 50) /
    // 0.5 = 500. The new document is 1032 wide with an inset of 16, and the new scroll value is
    // 500 + 16 - 300 = 216.
    const double cx =
        (horizontalScrollBar()->value() + visible.width() / 2 - oldInsets.x()) / m_documentScale;
    const double cy =
        (verticalScrollBar()->value() + visible.height() / 2 - oldInsets.y()) / m_documentScale;
    // The document is at least as large as the viewport, which is what centres a small picture.
    m_document = QSizeF(std::max(visible.width(), m_scale * m_imageSize.width() + 2 * margin),
                        std::max(visible.height(), m_scale * m_imageSize.height() + 2 * margin));
    m_documentScale = m_scale;
    const auto range = [](QScrollBar* bar, double document, double shown) {
        bar->setRange(0, static_cast<int>(std::ceil(std::max(document - shown, 0.0))));
        bar->setPageStep(static_cast<int>(shown));
        bar->setSingleStep(20);
    };
    // The ranges come before the scrolling, because a scroll bar cuts any value to the range it
    // has at the time.
    range(horizontalScrollBar(), m_document.width(), visible.width());
    range(verticalScrollBar(), m_document.height(), visible.height());
    if (recentre) {
        scrollClamped((m_document.width() - visible.width()) / 2,
                      (m_document.height() - visible.height()) / 2);
    } else {
        const QPointF newInsets = insets(m_document, m_scale);
        scrollClamped(cx * m_scale + newInsets.x() - visible.width() / 2,
                      cy * m_scale + newInsets.y() - visible.height() / 2);
    }
    viewport()->update();
    updateCursor();
    // Queued, so that listeners run after this pass has ended and cannot call back into a
    // half-finished layout.
    QMetaObject::invokeMethod(this, &ImagePreviewCanvas::zoomChanged, Qt::QueuedConnection);
    m_updatingLayout = false;
}

// Zooms while keeping the picture's point under the anchor in place; the anchor is in viewport
// coordinates and defaults to the centre. Near the edges the scroll range wins and the point may
// shift.
void ImagePreviewCanvas::setZoomScale(double scale, std::optional<QPointF> anchor) {
    // NaN would slip through the comparisons below and spoil the layout.
    if (!std::isfinite(scale)) {
        return;
    }
    const QSizeF visible = visibleSize();
    const QPointF at = anchor.value_or(QPointF(visible.width() / 2, visible.height() / 2));
    const QPointF oldInsets = insets(m_document, m_documentScale);
    const double ix = (horizontalScrollBar()->value() + at.x() - oldInsets.x()) / m_documentScale;
    const double iy = (verticalScrollBar()->value() + at.y() - oldInsets.y()) / m_documentScale;
    // A zoom chosen by hand ends fitting, so later resizes keep the scale.
    m_fitting = false;
    m_scale = std::min(std::max(scale, minimumScale()), maximumScale);
    relayout(false);
    const QPointF newInsets = insets(m_document, m_scale);
    // relayout() has held the centre steady; this second scroll moves the anchor's point back
    // under the anchor, using the new document size.
    scrollClamped(ix * m_scale + newInsets.x() - at.x(), iy * m_scale + newInsets.y() - at.y());
}

void ImagePreviewCanvas::fit() {
    m_fitting = true;
    relayout(true);
}

// Limits a position to the document: with a document 1032 wide and 600 visible, 500 becomes 432.
// NaN becomes 0, since rounding it to an integer has no defined result.
void ImagePreviewCanvas::scrollClamped(double x, double y) {
    const QSizeF visible = visibleSize();
    const auto clamp = [](double value, double most) {
        if (std::isnan(value)) {
            return 0.0;
        }
        return std::min(std::max(most, 0.0), std::max(value, 0.0));
    };
    horizontalScrollBar()->setValue(
        static_cast<int>(std::lround(clamp(x, m_document.width() - visible.width()))));
    verticalScrollBar()->setValue(
        static_cast<int>(std::lround(clamp(y, m_document.height() - visible.height()))));
}

void ImagePreviewCanvas::updateCursor() {
    const QSizeF visible = visibleSize();
    const bool pannable =
        m_document.width() > visible.width() || m_document.height() > visible.height();
    if (pannable) {
        viewport()->setCursor(m_dragPoint ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void ImagePreviewCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Without a base layer, as for an added file, the remaining layer is painted opaque and the
    // opacity has no effect.
    const bool hasBase = std::any_of(m_drawn.begin(), m_drawn.end(),
                                     [](const Layer& layer) { return layer.index == 0; });
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (const Layer& layer : m_drawn) {
        // Uses the scale of the last layout, not the wanted one, so that the picture agrees with
        // the document size and scroll ranges. Each layer is centred on its own, so layers of
        // different sizes share their middle.
        const QSizeF drawn = layer.size * m_documentScale;
        const QRectF target(QPointF((m_document.width() - drawn.width()) / 2,
                                    (m_document.height() - drawn.height()) / 2) -
                                scroll,
                            drawn);
        painter.setOpacity(hasBase && layer.index >= 1 ? m_opacity : 1.0);
        painter.drawImage(target, layer.image);
    }
}

void ImagePreviewCanvas::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (m_updatingLayout) {
        // Scroll bars that came or went during a layout pass: lay out again after it.
        QMetaObject::invokeMethod(
            this, [this] { relayout(m_fitting); }, Qt::QueuedConnection);
        return;
    }
    // A fitted picture is scaled and centred anew; one zoomed by hand keeps its scale and its
    // centre point.
    relayout(m_fitting);
}

// Repaints everything instead of shifting pixels, as paintEvent() works out positions from the
// scroll bars.
void ImagePreviewCanvas::scrollContentsBy(int, int) {
    viewport()->update();
}

void ImagePreviewCanvas::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Qt reports 120 for one notch of a usual wheel. One notch up multiplies the scale by 1.25,
    // one down by 0.8, and finer devices give fractions in between.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) {
        setZoomScale(m_scale * std::pow(1.25, notches), event->position());
    }
    // Accepted even without vertical movement, so a Ctrl wheel event does not scroll a parent.
    event->accept();
}

void ImagePreviewCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Notes where the pointer and the scroll bars stood at the start; each move is measured from
    // there.
    m_dragPoint = event->globalPosition().toPoint();
    m_dragOrigin = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    updateCursor();
}

void ImagePreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragPoint || !m_dragOrigin) {
        return;
    }
    const QPoint moved = event->globalPosition().toPoint() - *m_dragPoint;
    // Subtracting makes the picture follow the pointer. As the distance is taken from the press
    // and not from the last move, dragging past an edge and back adds up no error.
    scrollClamped(m_dragOrigin->x() - moved.x(), m_dragOrigin->y() - moved.y());
}

void ImagePreviewCanvas::mouseReleaseEvent(QMouseEvent*) {
    m_dragPoint.reset();
    m_dragOrigin.reset();
    updateCursor();
}

void ImagePreviewCanvas::mouseDoubleClickEvent(QMouseEvent*) {
    fit();
}

ImagePreviewZoom::ImagePreviewZoom(ImagePreviewCanvas& canvas, QObject* parent)
    : PreviewZoomController(parent), m_canvas(&canvas) {
    connect(&canvas, &ImagePreviewCanvas::zoomChanged, this, &ImagePreviewZoom::refreshFromCanvas);
}

void ImagePreviewZoom::zoomBy(double factor) {
    if (m_canvas) {
        m_canvas->setZoomScale(m_canvas->zoomScale() * factor);
    }
}

void ImagePreviewZoom::fitToWindow() {
    if (m_canvas) {
        m_canvas->fit();
    }
}

// A scale of 1 refers to the canvas size, whose longer side is at most 1600, so a larger picture
// is still shown reduced.
void ImagePreviewZoom::actualSize() {
    if (m_canvas) {
        m_canvas->setZoomScale(1.0);
    }
}

void ImagePreviewZoom::refreshFromCanvas() {
    if (!m_canvas) {
        return;
    }
    const double scale = m_canvas->zoomScale();
    // Also tells whether the scale is at either end. The small tolerance absorbs rounding in the
    // computed minimum, while the maximum is a constant that clamping reaches exactly.
    publish(scale, scale <= m_canvas->minimumScale() + 0.000001,
            scale >= ImagePreviewCanvas::maximumScale);
}

ImagePreviewView::ImagePreviewView(std::vector<std::shared_ptr<client::PreviewFileLease>> files,
                                   double overlayOpacity, QWidget* parent)
    : QWidget(parent), m_files(std::move(files)) {
    setObjectName(QStringLiteral("imagePreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    m_loading = new QWidget(m_pages);
    {
        auto* column = new QVBoxLayout(m_loading);
        column->addStretch();
        auto* bar = new QProgressBar(m_loading);
        bar->setRange(0, 0);
        bar->setMaximumWidth(160);
        column->addWidget(bar, 0, Qt::AlignHCenter);
        column->addStretch();
    }
    m_unavailable =
        new PreviewPlaceholder(QStringLiteral("photo"), LocalizedText::commitTreeFailed(), m_pages);
    m_ready = new QWidget(m_pages);
    {
        auto* column = new QVBoxLayout(m_ready);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_canvas = new ImagePreviewCanvas(m_ready);
        m_canvas->setOverlayOpacity(overlayOpacity);
        m_zoom = new ImagePreviewZoom(*m_canvas, this);
        m_toolbar = new PreviewInteractionToolbar(*m_zoom, QStringLiteral("imagePreview"), nullptr,
                                                  m_ready);
        column->addWidget(m_toolbar);
        auto* divider = new QFrame(m_ready);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        column->addWidget(divider);
        column->addWidget(m_canvas, 1);
    }
    for (QWidget* page : {m_loading, static_cast<QWidget*>(m_unavailable), m_ready}) {
        m_pages->addWidget(page);
    }
    m_pages->setCurrentWidget(m_loading);

    int present = 0;
    std::vector<std::optional<QString>> paths;
    for (const auto& file : m_files) {
        present += file ? 1 : 0;
        // A missing file keeps its place as nullopt, so the after side remains index 1 even
        // without a before side.
        paths.push_back(file ? std::optional<QString>(file->filePath()) : std::nullopt);
    }
    m_decoding = new QFutureWatcher<std::vector<DecodedImageLayer>>(this);
    // Connected before setFuture() so that the end of a quick decode is not missed. The handler
    // runs in this view's thread, where touching widgets is allowed.
    connect(m_decoding, &QFutureWatcherBase::finished, this, [this, present] {
        // Moves the layers out instead of copying them; a result can be taken once.
        std::vector<DecodedImageLayer> layers = m_decoding->future().takeResult();
        m_settled = true;
        // Compares decoded layers with the files that were present: two files and one layer is a
        // failure, while one missing file and one layer is complete.
        if (present == 0 || static_cast<int>(layers.size()) < present) {
            // Never a partial overlay: one side that cannot be shown fails the whole preview.
            m_unavailable->title()->setText(present == 0 ? LocalizedText::diffImageMissing()
                                                         : LocalizedText::commitTreeFailed());
            m_pages->setCurrentWidget(m_unavailable);
            emit settled();
            return;
        }
        m_pages->setCurrentWidget(m_ready);
        m_canvas->setLayers(std::move(layers));
        emit settled();
    });
    // The leases go along, so the copies stay on disk until the decode ends, whatever happens to
    // this view meanwhile.
    m_decoding->setFuture(QtConcurrent::run([paths = std::move(paths), files = m_files] {
        std::vector<DecodedImageLayer> layers;
        for (std::size_t index = 0; index < paths.size(); ++index) {
            if (!paths[index]) {
                continue;
            }
            // A picture that fails adds no layer, and the handler above recognises the failure by
            // the count.
            if (std::optional<DecodedImageLayer> layer =
                    decodeImageLayer(static_cast<int>(index), *paths[index])) {
                layers.push_back(std::move(*layer));
            }
        }
        return layers;
    }));
}

void ImagePreviewView::setOverlayOpacity(double opacity) {
    m_canvas->setOverlayOpacity(opacity);
}

// False while decoding and also after a failure, unlike the settled state, which covers both
// outcomes.
bool ImagePreviewView::isShowingImage() const {
    return m_pages->currentWidget() == m_ready;
}

}  // namespace corvane::views
