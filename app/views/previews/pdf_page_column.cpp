/*
 * Shows a document's pages in one scrolling column and draws them piece by piece on workers. The
 * layout turns page sizes and zoom into pixel places; a repaint shows the bands already held, then
 * has the first missing visible band drawn. The result comes back queued to the application's
 * thread, is kept under its page, zoom and row, and causes the next repaint, so painting and
 * drawing drive each other until nothing visible is missing. Only one band is drawn at a time, and
 * m_drawing marks it. The band map, the recency list and the byte count describe the same set and
 * must change together.
 */
#include "views/previews/pdf_page_column.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "client/readers.h"
#include "client/thread_hand_off.h"

namespace corvane::views {

// The last holder may be the interface thread or a worker, so the deleter only queues the deletion
// and never runs it in place. A null document is fine too: the deleter then deletes null.
std::shared_ptr<previews::PdfDocument> PdfPageColumn::shareDocument(
    std::unique_ptr<previews::PdfDocument> document) {
    return std::shared_ptr<previews::PdfDocument>(
        document.release(), [](previews::PdfDocument* made) {
            client::startOn(client::backgroundPool(), [made] { delete made; });
        });
}

PdfPageColumn::PdfPageColumn(QWidget* parent) : QAbstractScrollArea(parent) {
    // A wheel turn moves the column by a few lines of text, not by a few pixels.
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    viewport()->setAutoFillBackground(false);
    // The column paints every pixel of its viewport itself, so nothing beneath it is painted
    // first at every scroll step.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

PdfPageColumn::~PdfPageColumn() {
    // A page still being drawn is of no use now: its helper ends, and with it the drawing,
    // which would otherwise hold a worker for as long as the helper's bound allows.
    if (m_drawing) {
        m_document->stop();
    }
    // The bands are let go on a worker, and the document by its last holder, which may be the
    // drawing just stopped: nothing here waits for it.
    client::startOn(client::backgroundPool(),
                    [bands = std::make_shared<std::map<BandKey, Band>>(std::move(m_bands)),
                     document = std::move(m_document)]() mutable {
                        // Released while the task runs, so the memory goes here and not wherever
                        // the pool later destroys the task itself.
                        bands.reset();
                        document.reset();
                    });
}

// Sizes are in points. Band keys do not name their document, so bands of the previous one have to
// go, or they would be painted as pages of this one. Clearing m_failed lets drawing start again
// after a failure. The scroll position is not reset, only limited by the new ranges.
void PdfPageColumn::setDocument(std::shared_ptr<previews::PdfDocument> document,
                                std::vector<QSizeF> pageSizes) {
    m_document = std::move(document);
    m_pageSizes = std::move(pageSizes);
    m_failed = false;
    m_bands.clear();
    m_recency.clear();
    m_cachedBytes = 0;
    relayoutPages();
    viewport()->update();
}

void PdfPageColumn::relayoutPages() {
    layoutPages();
    // The scroll bars shown follow the new ranges now, not at some later turn.
    setViewportMargins(viewportMargins());
}

// Points are 1/72 inch: a screen of 96 logical dots per inch gives 96 / 72, about 1.33 pixels per
// point.
double PdfPageColumn::pixelsPerPoint() const {
    const QScreen* shown = screen();
    return shown ? shown->logicalDotsPerInch() / 72.0 : 1.0;
}

void PdfPageColumn::setZoomFactor(double zoom) {
    if (!std::isfinite(zoom) || zoom <= 0 || zoom == m_zoom) {
        return;
    }
    // The same place of the column stays at the top.
    QScrollBar* bar = verticalScrollBar();
    // Read before the layout changes, which overwrites m_columnHeight and may limit the bar's
    // value. At 500 in a column of 2000 the fraction is 0.25; if the column grows to 4000, the bar
    // goes to 1000.
    const double fraction =
        m_columnHeight > 0 ? static_cast<double>(bar->value()) / m_columnHeight : 0;
    m_zoom = zoom;
    relayoutPages();
    bar->setValue(static_cast<int>(std::lround(fraction * m_columnHeight)));
    viewport()->update();
}

// The page must be a valid index. A page of 612 by 792 points at 96 dots per inch and zoom 1.5 has
// scale 2, so 1224 by 1584 pixels. Neither side falls below 1, which keeps the divisions by these
// sizes defined.
QSize PdfPageColumn::pagePixels(int page) const {
    const QSizeF points = m_pageSizes[static_cast<std::size_t>(page)];
    const double scale = pixelsPerPoint() * m_zoom;
    return {std::max(1, static_cast<int>(std::lround(points.width() * scale))),
            std::max(1, static_cast<int>(std::lround(points.height() * scale)))};
}

int PdfPageColumn::bandHeight(int page) const {
    const QSize pixels = pagePixels(page);
    // Multiplied in 64 bits, since the area of a strongly zoomed page can exceed an int. A page
    // within bandPixels is a single band; a larger one is cut into rows, at least 64 high however
    // wide it is.
    if (static_cast<std::int64_t>(pixels.width()) * pixels.height() <= bandPixels) {
        return pixels.height();
    }
    return std::max(64, static_cast<int>(bandPixels / pixels.width()));
}

void PdfPageColumn::layoutPages() {
    m_pageTops.clear();
    // One margin lies above the first page and one beneath each page, so after the loop top is the
    // full height. Two pages 100 high with margin m start at m and 2m + 100 and give a column of
    // 3m + 200.
    int top = pageMargin;
    int widest = 0;
    for (int page = 0; page < static_cast<int>(m_pageSizes.size()); ++page) {
        const QSize pixels = pagePixels(page);
        m_pageTops.push_back(top);
        top += pixels.height() + pageMargin;
        widest = std::max(widest, pixels.width());
    }
    m_columnWidth = widest + 2 * pageMargin;
    m_columnHeight = m_pageSizes.empty() ? 0 : top;
    const QSize shown = viewport()->size();
    verticalScrollBar()->setRange(0, std::max(0, m_columnHeight - shown.height()));
    verticalScrollBar()->setPageStep(shown.height());
    horizontalScrollBar()->setRange(0, std::max(0, m_columnWidth - shown.width()));
    horizontalScrollBar()->setPageStep(shown.width());
}

QRect PdfPageColumn::pageRect(int page) const {
    const QSize pixels = pagePixels(page);
    // Pages are centred in the wider of column and viewport: a page 600 wide in a viewport of 800
    // starts at 100 when the column itself is narrower.
    const int column = std::max(m_columnWidth, viewport()->width());
    return {(column - pixels.width()) / 2, m_pageTops[static_cast<std::size_t>(page)],
            pixels.width(), pixels.height()};
}

int PdfPageColumn::pageAtTop() const {
    if (m_pageTops.empty()) {
        return -1;
    }
    // The pages' ends grow down the column: the first page that ends below the scrolled
    // position is found by halving, not by asking every page above it.
    const int scrolled = verticalScrollBar()->value();
    int first = 0;
    int count = static_cast<int>(m_pageTops.size());
    while (count > 0) {
        const int half = count / 2;
        // QRect's bottom is the last row inside, so one is added to reach the page's end. A page
        // counts as the top one until half the gap beneath it has scrolled away.
        if (scrolled < pageRect(first + half).bottom() + 1 + pageMargin / 2) {
            count = half;
        } else {
            first += half + 1;
            count -= half + 1;
        }
    }
    return std::min(first, static_cast<int>(m_pageTops.size()) - 1);
}

void PdfPageColumn::scrollToPage(int page) {
    if (page < 0 || page >= static_cast<int>(m_pageTops.size())) {
        return;
    }
    verticalScrollBar()->setValue(m_pageTops[static_cast<std::size_t>(page)]);
}

// Takes effect when the next band is kept; nothing is let go here.
void PdfPageColumn::setCacheLimit(std::int64_t bytes) {
    m_cacheLimit = std::max<std::int64_t>(0, bytes);
}

std::vector<int> PdfPageColumn::drawnPages() const {
    std::vector<int> pages;
    for (const auto& [key, band] : m_bands) {
        const auto [page, zoom, row] = key;
        // Keys are sorted by page first, so bands of one page are neighbours and comparing with
        // the last entry is enough to list it once.
        if (zoom == m_zoom && (pages.empty() || pages.back() != page)) {
            pages.push_back(page);
        }
    }
    return pages;
}

std::vector<PdfPageColumn::BandKey> PdfPageColumn::missingBands() const {
    std::vector<BandKey> missing;
    if (!m_document || m_failed) {
        return missing;
    }
    const QRect shown(horizontalScrollBar()->value(), verticalScrollBar()->value(),
                      viewport()->width(), viewport()->height());
    // Pages before the top one end above the viewport and need no check. Bands are collected from
    // the top down, so the first entry is the next to be drawn.
    for (int page = std::max(0, pageAtTop()); page < static_cast<int>(m_pageTops.size()); ++page) {
        const QRect rect = pageRect(page);
        if (rect.top() > shown.bottom()) {
            break;
        }
        const int band = bandHeight(page);
        for (int row = 0; row < rect.height(); row += band) {
            const QRect place(rect.left(), rect.top() + row, rect.width(),
                              std::min(band, rect.height() - row));
            if (place.intersects(shown) && !m_bands.contains({page, m_zoom, row})) {
                missing.emplace_back(page, m_zoom, row);
            }
        }
    }
    return missing;
}

void PdfPageColumn::drawNext() {
    if (m_drawing) {
        return;
    }
    const std::vector<BandKey> missing = missingBands();
    if (missing.empty()) {
        return;
    }
    m_drawing = missing.front();
    const auto [page, zoom, row] = *m_drawing;
    const QSize pixels = pagePixels(page);
    const QRect band(0, row, pixels.width(), std::min(bandHeight(page), pixels.height() - row));
    // The place is stored as fractions of the page so that the band can be scaled to another zoom.
    // Row 250 of a page 1000 high, with a band of 250, gives top 0.25 and height 0.25; on a page
    // 2000 high it covers rows 500 to 1000.
    const QRectF place(0, static_cast<double>(row) / pixels.height(), 1,
                       static_cast<double>(band.height()) / pixels.height());
    // The column may be destroyed while the worker draws. Results are therefore posted to the
    // application object, and this pointer is tested only there, on the thread where the widget
    // lives.
    QPointer<PdfPageColumn> self(this);
    client::startOn(client::readerPool(), [self, document = m_document, key = *m_drawing, page,
                                           pixels, band, place]() mutable {
        const std::optional<QImage> drawn = document->render(page, pixels, band);
        document.reset();
        if (!drawn) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self) {
                        self->fail();
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        // Qt Pdf draws the page's content only; the paper is white.
        QImage paper(band.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        {
            // The inner scope ends the painter before the image is moved into the result.
            QPainter painter(&paper);
            painter.drawImage(0, 0, *drawn);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key, paper = std::move(paper), place]() mutable {
                if (self) {
                    self->keep(key, std::move(paper), place);
                }
            },
            Qt::QueuedConnection);
    });
}

void PdfPageColumn::keep(BandKey key, QImage image, QRectF place) {
    m_drawing.reset();
    if (m_document) {
        // A band already held under this key is taken out of all three records first, or its bytes
        // would stay counted.
        if (const auto drawn = m_bands.find(key); drawn != m_bands.end()) {
            m_cachedBytes -= drawn->second.image.sizeInBytes();
            m_recency.erase(drawn->second.recency);
            m_bands.erase(drawn);
        }
        m_recency.push_front(key);
        m_cachedBytes += image.sizeInBytes();
        m_bands.emplace(key, Band{std::move(image), place, m_recency.begin()});
        // The back of the list is the band shown longest ago. With a limit of 100, 90 held and 30
        // added, dropping an oldest band of 25 leaves 95 and ends the loop.
        while (m_cachedBytes > m_cacheLimit && !m_recency.empty()) {
            const auto oldest = m_bands.find(m_recency.back());
            m_cachedBytes -= oldest->second.image.sizeInBytes();
            m_bands.erase(oldest);
            m_recency.pop_back();
        }
        viewport()->update();
        emit pageDrawn(std::get<0>(key));
    }
    drawNext();
}

void PdfPageColumn::fail() {
    m_drawing.reset();
    // Set before the signal: missingBands now returns nothing, so no repaint tries again until
    // setDocument is called.
    m_failed = true;
    emit drawingFailed();
}

void PdfPageColumn::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // From here on the painter, the page rectangles and the exposed area all use column
    // coordinates.
    painter.translate(-scrolled);
    const QRect shown = event->rect().translated(scrolled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Each pixel is filled once: the dark ground only beside and between the pages, a page's
    // paper and its stand-ins only where no band of this zoom covers it.
    QRegion ground(shown);
    for (int page = std::max(0, pageAtTop() - 1); page < static_cast<int>(m_pageTops.size());
         ++page) {
        const QRect rect = pageRect(page);
        if (rect.top() > shown.bottom()) {
            break;
        }
        if (!rect.intersects(shown)) {
            continue;
        }
        ground -= rect;
        const auto placed = [&rect](const QRectF& place) {
            return QRectF(rect.left() + place.left() * rect.width(),
                          rect.top() + place.top() * rect.height(), place.width() * rect.width(),
                          place.height() * rect.height());
        };
        // A band of this zoom is drawn unscaled at its place, rounded to a whole pixel.
        const auto drawnAt = [&placed](const Band& band) {
            const QPointF target = placed(band.place).topLeft();
            return QRect(QPoint(qRound(target.x()), qRound(target.y())), band.image.size());
        };
        // No zoom is below minus infinity, so this finds the page's first band at whichever zoom;
        // the loops then run until the page changes.
        const auto first = m_bands.lower_bound({page, -std::numeric_limits<double>::infinity(), 0});
        QRegion paper(rect & shown);
        for (auto band = first; band != m_bands.end() && std::get<0>(band->first) == page; ++band) {
            if (std::get<1>(band->first) == m_zoom) {
                paper -= drawnAt(band->second);
            }
        }
        if (!paper.isEmpty()) {
            for (const QRect& part : paper) {
                painter.fillRect(part, Qt::white);
            }
            // Bands of another zoom stand in, scaled, until the page is drawn at this one.
            painter.setClipRegion(paper);
            for (auto band = first; band != m_bands.end() && std::get<0>(band->first) == page;
                 ++band) {
                if (std::get<1>(band->first) != m_zoom) {
                    painter.drawImage(placed(band->second.place), band->second.image);
                }
            }
            painter.setClipping(false);
        }
        for (auto band = first; band != m_bands.end() && std::get<0>(band->first) == page; ++band) {
            if (std::get<1>(band->first) != m_zoom) {
                continue;
            }
            const QRect target = drawnAt(band->second);
            if (!target.intersects(shown)) {
                continue;
            }
            painter.drawImage(target.topLeft(), band->second.image);
            // Shown now: the last to be let go.
            m_recency.splice(m_recency.begin(), m_recency, band->second.recency);
        }
    }
    const QBrush dark = palette().brush(QPalette::Dark);
    for (const QRect& part : ground) {
        painter.fillRect(part, dark);
    }
    // Scrolling, zooming and a new document all end in a repaint, so this one call starts the
    // drawing they need. It does nothing while a band is under way.
    painter.end();
    drawNext();
}

void PdfPageColumn::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Only the layout is renewed: relayoutPages also sets the viewport margins, which can itself
    // resize the viewport and lead back here.
    layoutPages();
}

void PdfPageColumn::scrollContentsBy(int, int) {
    viewport()->update();
}

}  // namespace corvane::views
