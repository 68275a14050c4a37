#pragma once

#include <QAbstractScrollArea>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "views/previews/preview_zoom.h"

class QStackedWidget;

namespace corvane::client {
class PreviewFileLease;
}

namespace corvane::views {

class PreviewInteractionToolbar;
class PreviewPlaceholder;

// One decoded input of an image preview: its position among the inputs, the picture decoded at
// most 1600 pixels on its longer side, and the full picture's size as shown (turned as its
// orientation says).
struct DecodedImageLayer {
    int index = 0;
    QImage image;
    QSizeF pixelSize;
};

// Decodes one picture file for a preview, on a worker: its size is read first and a picture over
// 100 megapixels is refused before a pixel is decoded; one decode may allocate at most a fixed
// budget; the picture is scaled while it is decoded. Absent when the file is no picture, is over
// the budget or cannot be decoded.
std::optional<DecodedImageLayer> decodeImageLayer(int index, const QString& path);

// The zoomable surface of an image preview: the layers centred on each other, the first input
// opaque and later ones with the overlay opacity. It fits the picture until the user zooms
// (toolbar, Ctrl+wheel), keeps the point at the centre when the area or the scale changes, pans
// on scroll and drag, and fits again on a double-click.
class ImagePreviewCanvas final : public QAbstractScrollArea {
    Q_OBJECT

  public:
    static constexpr double maximumScale = 8.0;

    explicit ImagePreviewCanvas(QWidget* parent = nullptr);

    void setLayers(std::vector<DecodedImageLayer> layers);
    void setOverlayOpacity(double opacity);
    // The base picture (the first layer), null without layers.
    QImage image() const;
    const std::vector<DecodedImageLayer>& layers() const { return m_layers; }
    double zoomScale() const { return m_scale; }
    bool isFitting() const { return m_fitting; }
    QSizeF imageSize() const { return m_imageSize; }
    double fitScale() const;
    double minimumScale() const;
    // Zooms about a point of the visible area, its centre when absent; leaves fit mode.
    void setZoomScale(double scale, std::optional<QPointF> anchor = std::nullopt);
    void fit();

  signals:
    // After every layout pass, queued so that listeners never run inside one.
    void zoomChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    struct Layer {
        int index = 0;
        QImage image;
        QSizeF size;
    };
    void relayout(bool recentre);
    QSizeF visibleSize() const;
    QPointF insets(QSizeF document, double scale) const;
    void scrollClamped(double x, double y);
    void updateCursor();

    std::vector<DecodedImageLayer> m_layers;
    std::vector<Layer> m_drawn;
    QSizeF m_imageSize;
    QSizeF m_document;
    double m_scale = 1.0;
    double m_documentScale = 1.0;
    double m_opacity = 1.0;
    bool m_fitting = true;
    bool m_updatingLayout = false;
    std::optional<QPoint> m_dragPoint;
    std::optional<QPoint> m_dragOrigin;
};

// The zoom controller of an image preview: forwards the toolbar's commands to the canvas and
// publishes the canvas's scale back.
class ImagePreviewZoom final : public PreviewZoomController {
    Q_OBJECT

  public:
    explicit ImagePreviewZoom(ImagePreviewCanvas& canvas, QObject* parent = nullptr);
    void zoomBy(double factor) override;
    void fitToWindow() override;
    void actualSize() override;

  private:
    void refreshFromCanvas();
    QPointer<ImagePreviewCanvas> m_canvas;
};

// One picture, or a before and after pair laid over each other, with the zoom toolbar over the
// canvas. The files are decoded on a worker; a progress indicator shows meanwhile, and a
// placeholder when a present input cannot be decoded (never a partial overlay) or none is
// present. Holding the leases keeps the copies on disk while the view exists.
class ImagePreviewView final : public QWidget {
    Q_OBJECT

  public:
    ImagePreviewView(std::vector<std::shared_ptr<client::PreviewFileLease>> files,
                     double overlayOpacity, QWidget* parent = nullptr);

    void setOverlayOpacity(double opacity);
    ImagePreviewCanvas* canvas() const { return m_canvas; }
    PreviewInteractionToolbar* toolbar() const { return m_toolbar; }
    PreviewPlaceholder* unavailable() const { return m_unavailable; }
    ImagePreviewZoom* zoom() const { return m_zoom; }
    // The decode has ended, with pictures or with the placeholder.
    bool isSettled() const { return m_settled; }
    bool isShowingImage() const;

  signals:
    void settled();

  private:
    std::vector<std::shared_ptr<client::PreviewFileLease>> m_files;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    PreviewPlaceholder* m_unavailable = nullptr;
    QWidget* m_ready = nullptr;
    ImagePreviewCanvas* m_canvas = nullptr;
    ImagePreviewZoom* m_zoom = nullptr;
    PreviewInteractionToolbar* m_toolbar = nullptr;
    QFutureWatcher<std::vector<DecodedImageLayer>>* m_decoding = nullptr;
    bool m_settled = false;
};

}  // namespace corvane::views
