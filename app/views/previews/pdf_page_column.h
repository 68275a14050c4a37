#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "previews/pdf_document.h"

namespace corvane::views {

// The pages of a PDF as one continuous column, drawn by the document's helper a band at a time,
// waited for on a worker. A page wider than the view at a high zoom is drawn in horizontal
// bands, so that only what is shown is drawn; the drawn bands are kept up to a byte budget, the
// least recently shown let go first. The document is shared with the drawing in progress: the
// view's end stops that drawing and waits for nothing, and the last holder lets go of the
// document on a worker. A band the helper cannot draw ends the drawing of the document.
class PdfPageColumn : public QAbstractScrollArea {
    Q_OBJECT

  public:
    // The bytes of drawn bands a column keeps at most.
    static constexpr std::int64_t defaultCacheBytes = std::int64_t{256} << 20;
    // A band holds at most this many pixels; a page that needs fewer is drawn whole.
    static constexpr std::int64_t bandPixels = std::int64_t{4} << 20;
    static constexpr int pageMargin = 16;

    explicit PdfPageColumn(QWidget* parent = nullptr);
    ~PdfPageColumn() override;

    // Shares an opened document: the last of the view and the drawings to let it go has it
    // deleted on a worker, as its end waits for any page being drawn.
    static std::shared_ptr<previews::PdfDocument> shareDocument(
        std::unique_ptr<previews::PdfDocument> document);

    // Shows the document's pages, whose sizes in points were read beforehand: a size read from
    // the document here would wait for the page being drawn.
    void setDocument(std::shared_ptr<previews::PdfDocument> document,
                     std::vector<QSizeF> pageSizes);
    double zoomFactor() const { return m_zoom; }
    void setZoomFactor(double zoom);
    // 0-based; the page whose top is at the top of the view.
    void scrollToPage(int page);
    // 0-based; the page at the top of the view, -1 without pages.
    int pageAtTop() const;
    // Pixels per point at a zoom of 1.
    double pixelsPerPoint() const;

    void setCacheLimit(std::int64_t bytes);
    std::int64_t cacheLimit() const { return m_cacheLimit; }
    std::int64_t cachedBytes() const { return m_cachedBytes; }
    // The pages that have a band drawn at the current zoom.
    std::vector<int> drawnPages() const;
    // Every band shown is drawn at the current zoom, and none is being drawn.
    bool isSettled() const { return !m_drawing && missingBands().empty(); }
    // The helper could not draw a band within its bounds; nothing more is drawn.
    bool hasFailed() const { return m_failed; }

  signals:
    // A band of the page was drawn and is shown.
    void pageDrawn(int page);
    void drawingFailed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // A band: the page, the zoom it was drawn at, and its first row of pixels.
    using BandKey = std::tuple<int, double, int>;
    struct Band {
        QImage image;
        // The band's place in its page, as fractions of the page's width and height.
        QRectF place;
        std::list<BandKey>::iterator recency;
    };

    void layoutPages();
    // Lays the pages out and the scroll bars with them.
    void relayoutPages();
    // The page's rectangle in the column's coordinates at the current zoom.
    QRect pageRect(int page) const;
    QSize pagePixels(int page) const;
    int bandHeight(int page) const;
    // The bands of the visible pages not yet drawn at the current zoom, top first.
    std::vector<BandKey> missingBands() const;
    void drawNext();
    void keep(BandKey key, QImage image, QRectF place);
    void fail();

    std::shared_ptr<previews::PdfDocument> m_document;
    std::vector<QSizeF> m_pageSizes;
    std::vector<int> m_pageTops;
    int m_columnWidth = 0;
    int m_columnHeight = 0;
    double m_zoom = 1.0;
    std::map<BandKey, Band> m_bands;
    std::list<BandKey> m_recency;
    std::int64_t m_cachedBytes = 0;
    std::int64_t m_cacheLimit = defaultCacheBytes;
    std::optional<BandKey> m_drawing;
    bool m_failed = false;
    // Dropped by the view's end, so that a drawing that finishes later changes nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace corvane::views
