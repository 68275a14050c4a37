#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPoint>
#include <QRect>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>

#include "app_support/app_testing.h"
#include "previews/pdf_document.h"
#include "support/temp_dir.h"
#include "views/previews/pdf_page_column.h"

namespace corvane::views {
namespace {

// Pages of coloured stripes, each page its own colours, so that a band drawn in the wrong
// place of its page, or of another page, shows.
QByteArray stripedPages(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        for (int stripe = 0; stripe < 14; ++stripe) {
            painter.fillRect(QRect(40 + stripe * 3, 20 + stripe * 58, 500, 50),
                             QColor::fromHsv((stripe * 25 + page * 40) % 360, 200, 220));
        }
    }
    painter.end();
    return bytes;
}

struct Column {
    test::TempDir folder{"corvane-pdf-column"};
    std::shared_ptr<previews::PdfDocument> document;
    std::vector<QSizeF> sizes;
    std::unique_ptr<PdfPageColumn> view = std::make_unique<PdfPageColumn>();

    explicit Column(int pages) {
        const std::filesystem::path file = folder.path() / "pages.pdf";
        test::write_file(file, stripedPages(pages).toStdString());
        auto loaded = previews::openPdfDocument(QString::fromStdString(file.string()));
        EXPECT_TRUE(loaded.has_value());
        if (!loaded) {
            return;
        }
        for (int page = 0; page < (*loaded)->pageCount(); ++page) {
            sizes.push_back((*loaded)->pagePointSize(page));
        }
        document = PdfPageColumn::shareDocument(std::move(*loaded));
        view->resize(800, 600);
        view->show();
        view->setDocument(document, sizes);
    }
    // Paints until every band the view shows at its zoom is drawn.
    bool drawn(int page) {
        return test::waitFor([&] {
            view->viewport()->repaint();
            const std::vector<int> pages = view->drawnPages();
            return std::find(pages.begin(), pages.end(), page) != pages.end() && view->isSettled();
        });
    }
};

int difference(QRgb left, QRgb right) {
    return std::abs(qRed(left) - qRed(right)) + std::abs(qGreen(left) - qGreen(right)) +
           std::abs(qBlue(left) - qBlue(right));
}

// Zoomed far in, a page is drawn in bands; where two of them meet, the view shows what one
// drawing of the whole page shows there.
TEST(PdfPageColumn, BandsOfAZoomedPageShowWhatTheWholePageShows) {
    Column column(2);
    column.view->setZoomFactor(4.0);
    const double scale = column.view->pixelsPerPoint() * 4.0;
    const QSize whole(static_cast<int>(std::lround(column.sizes[0].width() * scale)),
                      static_cast<int>(std::lround(column.sizes[0].height() * scale)));
    ASSERT_GT(static_cast<std::int64_t>(whole.width()) * whole.height(), PdfPageColumn::bandPixels);
    const int band = static_cast<int>(PdfPageColumn::bandPixels / whole.width());
    // The meeting of the first two bands in the middle of the view, the page's left part shown.
    const int top = PdfPageColumn::pageMargin + band - 300;
    column.view->verticalScrollBar()->setValue(top);
    column.view->horizontalScrollBar()->setValue(0);
    ASSERT_TRUE(column.drawn(0));
    const QImage shown =
        column.view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage reference(whole, QImage::Format_RGB32);
    reference.fill(Qt::white);
    {
        QPainter painter(&reference);
        const std::optional<QImage> page =
            column.document->render(0, whole, QRect(QPoint(), whole));
        ASSERT_TRUE(page.has_value());
        painter.drawImage(0, 0, *page);
    }
    const int left = std::max(0, (column.view->viewport()->width() - whole.width()) / 2) +
                     PdfPageColumn::pageMargin;
    int compared = 0;
    int differing = 0;
    for (int y = 0; y < shown.height(); y += 3) {
        for (int x = left; x < shown.width(); x += 3) {
            const QPoint inPage(x - left, top + y - PdfPageColumn::pageMargin);
            if (!reference.rect().contains(inPage)) {
                continue;
            }
            ++compared;
            differing += difference(shown.pixel(x, y), reference.pixel(inPage)) > 60 ? 1 : 0;
        }
    }
    ASSERT_GT(compared, 10000);
    // Edges of stripes may fall a pixel apart; nothing else may differ.
    EXPECT_LT(differing, compared / 50);
}

// What the view paints, over a picture of a colour that nothing it shows has: any pixel it
// leaves unpainted keeps that colour.
QImage painted(PdfPageColumn& view) {
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    view.viewport()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int unpainted(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == qRgb(1, 2, 3) ? 1 : 0;
        }
    }
    return count;
}

// Every pixel of the view is painted, whatever is drawn: the ground beside and between the
// pages, the paper of a page not yet drawn, a page drawn at an earlier zoom standing in, scaled,
// and the bands of the page drawn at the zoom shown.
TEST(PdfPageColumn, PaintsEveryPixelItShowsWhateverIsDrawn) {
    Column column(3);
    // The first page's end, the gap and the second page's start in the middle of the view.
    const double scale = column.view->pixelsPerPoint();
    const int pageHeight = static_cast<int>(std::lround(column.sizes[0].height() * scale));
    const int pageWidth = static_cast<int>(std::lround(column.sizes[0].width() * scale));
    const int gap = PdfPageColumn::pageMargin + pageHeight;
    column.view->verticalScrollBar()->setValue(gap - 300);
    const QColor ground = column.view->palette().color(QPalette::Dark);
    const int left =
        (std::max(column.view->viewport()->width(), pageWidth + 2 * PdfPageColumn::pageMargin) -
         pageWidth) /
            2 -
        column.view->horizontalScrollBar()->value();
    ASSERT_GT(left, 4);
    {
        SCOPED_TRACE("nothing drawn yet");
        const QImage shown = painted(*column.view);
        EXPECT_EQ(unpainted(shown), 0);
        EXPECT_EQ(shown.pixel(left + 40, 100), qRgb(255, 255, 255));
        EXPECT_EQ(shown.pixel(left + 40, 300 + PdfPageColumn::pageMargin / 2), ground.rgb());
        EXPECT_EQ(shown.pixel(left / 2, 100), ground.rgb());
    }
    ASSERT_TRUE(column.drawn(1));
    const auto drawnPixels = [&](const QImage& shown) {
        int count = 0;
        for (int y = 0; y < shown.height(); y += 2) {
            for (int x = left; x < left + pageWidth && x < shown.width(); x += 2) {
                const QRgb pixel = shown.pixel(x, y);
                count += pixel != qRgb(255, 255, 255) && pixel != ground.rgb() ? 1 : 0;
            }
        }
        return count;
    };
    int stripes = 0;
    {
        SCOPED_TRACE("drawn at the zoom shown");
        const QImage shown = painted(*column.view);
        EXPECT_EQ(unpainted(shown), 0);
        stripes = drawnPixels(shown);
        EXPECT_GT(stripes, 1000);
    }
    column.view->setZoomFactor(1.25);
    {
        SCOPED_TRACE("drawn at another zoom, standing in");
        ASSERT_TRUE(column.view->drawnPages().empty());
        const QImage shown = painted(*column.view);
        EXPECT_EQ(unpainted(shown), 0);
        EXPECT_GT(drawnPixels(shown), stripes / 2);
    }
    ASSERT_TRUE(column.drawn(column.view->pageAtTop()));
    {
        SCOPED_TRACE("drawn again at the new zoom");
        const QImage shown = painted(*column.view);
        EXPECT_EQ(unpainted(shown), 0);
        EXPECT_GT(drawnPixels(shown), stripes / 2);
    }
}

// However far the column is scrolled, the drawn pages it keeps stay within the bound, the ones
// shown longest ago let go first; the page shown stays drawn.
TEST(PdfPageColumn, KeepsDrawnPagesWithinItsBoundLeastRecentlyShownFirst) {
    Column column(12);
    const double scale = column.view->pixelsPerPoint();
    const std::int64_t pageBytes =
        static_cast<std::int64_t>(std::lround(column.sizes[0].width() * scale) *
                                  std::lround(column.sizes[0].height() * scale) * 4);
    column.view->setCacheLimit(3 * pageBytes + pageBytes / 2);
    QScrollBar* bar = column.view->verticalScrollBar();
    for (int page = 0; page < 12; ++page) {
        SCOPED_TRACE(page);
        column.view->scrollToPage(page);
        ASSERT_TRUE(column.drawn(page));
        EXPECT_LE(column.view->cachedBytes(), column.view->cacheLimit());
    }
    const std::vector<int> kept = column.view->drawnPages();
    EXPECT_LE(kept.size(), 3u);
    EXPECT_EQ(kept.back(), 11);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 0), 0);
    // Back at the top, the first page is drawn again and the last ones go first.
    bar->setValue(0);
    ASSERT_TRUE(column.drawn(0));
    EXPECT_LE(column.view->cachedBytes(), column.view->cacheLimit());
}

// The column's end waits for no drawing: the document goes once the drawing that holds it is
// done, on a worker.
TEST(PdfPageColumn, LetsGoOfTheDocumentOnceTheDrawingIsDone) {
    auto column = std::make_unique<Column>(3);
    column->view->setZoomFactor(6.0);
    column->view->viewport()->repaint();
    const std::weak_ptr<previews::PdfDocument> document = column->document;
    column->document.reset();
    column->view.reset();
    EXPECT_TRUE(test::waitFor([&] { return document.expired(); }));
}

}  // namespace
}  // namespace corvane::views
