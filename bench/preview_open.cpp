// Opens previews of large files in the file preview pane on the offscreen platform and prints,
// for each, the time until the preview shows, the longest time the main thread was kept from its
// events meanwhile (the lateness of a 2 ms timer) and how much the process's resident memory
// grew, next to the time plain git takes to write the same blob out: a 50-megapixel JPEG, a
// PNG bomb, 10 MiB of text in lines and in one line, and a 300-page PDF, then four Zoom In
// presses on that PDF, scrolling through it, each step once its pages are drawn, and zooming
// once more (with the most bytes of drawn pages the view kept against its bound), and leaving it
// at once: how long the leaving holds the main thread, and the longest stall until the view is
// gone. The zoom's row also prints the most processor time the main thread spent between two
// ticks of the stall meter: its own work, whatever the load. Targets: no stall over 50 ms; less
// than 300 MB more memory after the picture bomb; drawn pages within their bound.
//
//   preview_open
//
// The rows run on the offscreen platform and once more in a real window on an Xvfb server of
// the run's own (see real_window.h).

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "open_settled.h"
#include "previews/file_preview_store.h"
#include "previews/pdf_document.h"
#include "program_name.h"
#include "real_window.h"
#include "serve_until.h"
#include "shell/launch.h"
#include "stall_meter.h"
#include "store/repository_store.h"
#include "support/process.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"
#include "views/previews/file_preview_pane.h"
#include "views/previews/pdf_page_column.h"
#include "views/previews/pdf_preview_view.h"
#include "views/previews/preview_text_file.h"
#include "views/previews/preview_zoom.h"
#include "windows/repository_window.h"

namespace {

using namespace corvane;
using bench::StallMeter;

void waitUntil(const std::function<bool()>& condition) {
    bench::serveUntil(condition);
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

std::uint32_t crc32Of(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffU;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string pngBomb() {
    const std::string header =
        "IHDR" + bigEndian(20000) + bigEndian(20000) + std::string("\x08\x02\x00\x00\x00", 5);
    const std::string data = "IDAT" + std::string(48'000, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + header +
           bigEndian(crc32Of(header)) + bigEndian(48'000) + data + bigEndian(crc32Of(data));
}

std::string largeJpeg() {
    // 8660 x 5774: 50 megapixels.
    QImage image(8660, 5774, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, QColor(20, 60, 160));
    gradient.setColorAt(1, QColor(230, 180, 40));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    writer.write(image);
    return bytes.toStdString();
}

std::string manyPages(int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) {
            writer.newPage();
        }
        painter.drawText(QRect(40, 40, 500, 100), Qt::AlignLeft,
                         QStringLiteral("Page %1").arg(page));
        for (int line = 0; line < 40; ++line) {
            painter.drawText(
                40, 160 + line * 16,
                QStringLiteral("Line %1 of page %2 of the long document.").arg(line).arg(page));
        }
    }
    painter.end();
    return bytes.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::prepare_test_environment();
    QApplication application(argc, argv);
    corvane::bench::nameAsTheProgram();
    std::printf("== %s\n", corvane::bench::platformHeading().c_str());
    // As the program does at its start: the window does not read them on the main thread.
    const std::jthread startupCaches = corvane::shell::readStartupCachesOffMainThread();
    // The PDF helper is built beside the application, not beside the benchmarks.
    previews::setPdfProbeProgram(QStringLiteral(CORVANE_PDF_PROBE));

    test::TempRepo repo;
    repo.commit_file("photo.jpg", largeJpeg(), "photo");
    repo.commit_file("bomb.png", pngBomb(), "bomb");
    std::string text;
    while (text.size() < 10 * 1024 * 1024) {
        text += "A line of text in a ten mebibyte file, long enough to wrap somewhat.\n";
    }
    text.resize(10 * 1024 * 1024);
    repo.commit_file("large.txt", text, "text");
    // One line of 10 MiB: minified data, a log without line ends.
    repo.commit_file("one-line.txt", std::string(10 * 1024 * 1024, 'x'), "one line");
    repo.commit_file("manual.pdf", manyPages(300), "pdf");

    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1200, 800);
    window.show();
    store::RepositoryStore& store = window.store();
    bench::serveUntilOpenSettled(store);

    views::FilePreviewPane pane;
    pane.resize(900, 700);
    pane.show();
    std::printf("%-28s %10s %10s %12s %14s\n", "(ms, MB)", "shown", "max stall", "memory +",
                "git cat-file");
    for (const char* path : {"photo.jpg", "bomb.png", "large.txt", "one-line.txt", "manual.pdf"}) {
        const std::string name = path;
        QElapsedTimer git;
        git.start();
        test::run_process({"git", "-C", repo.path().string(), "cat-file", "blob", "HEAD:" + name});
        const double gitTime = git.nsecsElapsed() / 1e6;

        const double before = residentMegabytes();
        auto preview = std::make_shared<previews::FilePreviewStore>(
            previews::FilePreviewRequest{std::vector<std::uint8_t>(name.begin(), name.end()),
                                         QString::fromStdString(name), "HEAD", false, false},
            store.filePreviewDependencies());
        StallMeter meter([] { return true; });
        meter.start();
        QElapsedTimer clock;
        clock.start();
        pane.setStore(preview);
        // Shown: a picture decoded, the text read, the first page of a PDF drawn.
        bool pageDrawn = false;
        QMetaObject::Connection drawing;
        waitUntil([&] {
            if (preview->phase() == previews::FilePreviewStore::Phase::deferred) {
                preview->loadContent();
            }
            if (!pane.isShowingFile()) {
                return false;
            }
            if (pane.textFile()) {
                return pane.textFile()->isSettled();
            }
            if (pane.pdfView()) {
                if (!drawing) {
                    drawing = QObject::connect(pane.pdfView()->documentView(),
                                               &views::PdfPageColumn::pageDrawn,
                                               [&pageDrawn] { pageDrawn = true; });
                }
                return pageDrawn || !pane.pdfView()->documentView()->drawnPages().empty();
            }
            return true;
        });
        QObject::disconnect(drawing);
        const double shown = clock.nsecsElapsed() / 1e6;
        meter.stop();
        std::printf("%-28s %10.1f %10.1f %12.1f %14.1f\n", path, shown, meter.longest(),
                    residentMegabytes() - before, gitTime);
        if (views::PDFPreviewView* pdf = pane.pdfView()) {
            // Zoom In four times, each once the zoomed page is drawn: the view lays its pages
            // out again for each scale.
            views::PdfPageColumn* column = pdf->documentView();
            int drawn = 0;
            const QMetaObject::Connection counting =
                QObject::connect(column, &views::PdfPageColumn::pageDrawn, [&drawn] { ++drawn; });
            StallMeter zooming([] { return true; });
            zooming.start();
            QElapsedTimer zoomed;
            zoomed.start();
            for (int press = 0; press < 4; ++press) {
                const int drawnBefore = drawn;
                pdf->toolbar()->zoomInButton()->click();
                waitUntil([&] { return drawn > drawnBefore; });
            }
            // Scrolled through and zoomed once more: each step waits until the pages it shows are
            // drawn, as a reader's does, so that the drawn pages kept reach their bound on the
            // way. Each step is a turn of its own, as each of a user's scroll events is: twenty
            // paints in one turn would be a stall of the benchmark's making.
            QScrollBar* pages = pdf->documentView()->verticalScrollBar();
            std::int64_t keptAtMost = column->cachedBytes();
            for (int step = 1; step <= 20; ++step) {
                pages->setValue(pages->maximum() * step / 20);
                pdf->documentView()->viewport()->repaint();
                QCoreApplication::processEvents();
                waitUntil([&] {
                    keptAtMost = std::max(keptAtMost, column->cachedBytes());
                    return column->isSettled() || column->hasFailed();
                });
            }
            pdf->toolbar()->zoomInButton()->click();
            pdf->documentView()->viewport()->repaint();
            // The pages shown once more at the last zoom: the drawing runs while they wait.
            const int drawnBefore = drawn;
            waitUntil([&] { return drawn > drawnBefore; });
            const double zoomTime = zoomed.nsecsElapsed() / 1e6;
            zooming.stop();
            QObject::disconnect(counting);
            std::printf("%-28s %10.1f %10.1f %12.1f   (own work in a stall at most %.1f ms)\n",
                        "  zoomed in 5 times", zoomTime, zooming.longest(),
                        residentMegabytes() - before, zooming.longestCpu());
            std::printf("%-28s %10s %10s %12.1f   MB at most while scrolling, of %.0f MB allowed\n",
                        "  drawn pages kept", "", "", static_cast<double>(keptAtMost) / (1 << 20),
                        static_cast<double>(column->cacheLimit()) / (1 << 20));
            // Scrolled to the end and zoomed once more: pages are being drawn as it is left.
            pages->setValue(pages->maximum());
            pdf->toolbar()->zoomInButton()->click();
            pdf->documentView()->viewport()->repaint();
        }
        QPointer<views::PDFPreviewView> shownPdf(pane.pdfView());
        StallMeter leavingMeter([] { return true; });
        leavingMeter.start();
        QElapsedTimer leaving;
        leaving.start();
        pane.setStore(nullptr);
        preview->close();
        const double left = leaving.nsecsElapsed() / 1e6;
        if (shownPdf) {
            // The view's end comes with the events after it.
            waitUntil([&] { return shownPdf.isNull(); });
        }
        QCoreApplication::processEvents();
        leavingMeter.stop();
        if (name == "manual.pdf") {
            std::printf("%-28s %10.1f %10.1f   (left, then the longest stall until gone)\n",
                        "  left at once", left, leavingMeter.longest());
        }
    }
    return bench::alsoInRealWindow(argc, argv) ? 0 : 1;
}
