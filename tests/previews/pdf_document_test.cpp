#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "previews/pdf_document.h"
#include "support/pdf_documents.h"
#include "support/proc_scan.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace corvane::previews {
namespace {

namespace fs = std::filesystem;

// Two A4 pages, the first red; the second blue above its middle and green below.
std::string twoPages() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.fillRect(page, Qt::red);
    writer.newPage();
    painter.fillRect(page.adjusted(0, 0, 0, -page.height() / 2), Qt::blue);
    painter.fillRect(page.adjusted(0, page.height() / 2, 0, 0), Qt::green);
    painter.end();
    return bytes.toStdString();
}

// Documents are opened by their helper: readable ones with their pages, a locked one and an
// unreadable one as such, and every one as unreadable when the helper cannot be found, without
// ending the program.
TEST(PdfDocument, OpensThroughItsHelperAndSaysWhyItCannot) {
    const test::TempDir folder("corvane-pdf-document");
    const fs::path plain = folder / "plain.pdf";
    test::write_file(plain, twoPages());
    const fs::path locked = folder / "locked.pdf";
    ASSERT_EQ(test::run_process({"qpdf", "--encrypt", "user", "owner", "256", "--", plain.string(),
                                 locked.string()})
                  .exit_code,
              0);
    test::write_file(folder / "garbage.pdf", test::garbagePdf());
    test::write_file(folder / "cut.pdf", twoPages().substr(0, 200));
    test::write_file(folder / "cycle.pdf", test::selfReferencingPdf());

    const auto opened = openPdfDocument(QString::fromStdString(plain.string()));
    ASSERT_TRUE(opened.has_value());
    PdfDocument& document = **opened;
    ASSERT_EQ(document.pageCount(), 2);
    for (const int page : {0, 1}) {
        EXPECT_NEAR(document.pagePointSize(page).width(),
                    QPageSize(QPageSize::A4).sizePoints().width(), 1);
        EXPECT_NEAR(document.pagePointSize(page).height(),
                    QPageSize(QPageSize::A4).sizePoints().height(), 1);
    }
    // The lower half of the second page, drawn 200 pixels wide: green from its first row on.
    const QSize scaled(200, 283);
    const QRect lowerHalf(0, 145, 200, 138);
    const std::optional<QImage> drawn = document.render(1, scaled, lowerHalf);
    ASSERT_TRUE(drawn.has_value());
    ASSERT_EQ(drawn->size(), lowerHalf.size());
    for (const QPoint point : {QPoint(100, 2), QPoint(10, 130)}) {
        const QColor colour = drawn->pixelColor(point);
        EXPECT_GT(colour.green(), 200) << point.x() << "," << point.y();
        EXPECT_LT(colour.blue(), 50) << point.x() << "," << point.y();
    }
    // The first page, red, drawn again by the same helper.
    const std::optional<QImage> first = document.render(0, scaled, QRect(QPoint(), scaled));
    ASSERT_TRUE(first.has_value());
    EXPECT_GT(first->pixelColor(100, 100).red(), 200);

    const struct {
        const char* file;
        PdfOpenFailure failure;
    } refused[] = {
        {"locked.pdf", PdfOpenFailure::locked},     {"garbage.pdf", PdfOpenFailure::unreadable},
        {"cut.pdf", PdfOpenFailure::unreadable},    {"cycle.pdf", PdfOpenFailure::unreadable},
        {"absent.pdf", PdfOpenFailure::unreadable},
    };
    for (const auto& [file, failure] : refused) {
        SCOPED_TRACE(file);
        const auto refusal = openPdfDocument(QString::fromStdString((folder / file).string()));
        ASSERT_FALSE(refusal.has_value());
        EXPECT_EQ(refusal.error(), failure);
    }

    setPdfProbeProgram(QString::fromStdString((folder / "corvane-pdf-probe").string()));
    const auto missing = openPdfDocument(QString::fromStdString(plain.string()));
    setPdfProbeProgram(QStringLiteral(CORVANE_PDF_PROBE));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), PdfOpenFailure::unreadable);
    EXPECT_TRUE(openPdfDocument(QString::fromStdString(plain.string())).has_value())
        << "the helper found again opens documents again";
}

// The helpers that draw the file.
std::size_t helpersOf(const fs::path& file) {
    std::size_t count = 0;
    for (const test::RunningProcess& process : test::running_processes()) {
        count += process.arguments.size() == 2 &&
                         fs::path(process.arguments[0]).filename() == "corvane-pdf-probe" &&
                         process.arguments[1] == file.string()
                     ? 1
                     : 0;
    }
    return count;
}

// A page that never finishes drawing (forms drawn inside each other) opens, as its document is
// whole; its drawing ends at the helper's bound of processor time without a page, and the
// helper draws nothing after it. Stopped, a drawing ends at once, and the document's end ends
// its helper.
TEST(PdfDocument, APageThatNeverFinishesEndsAtItsBoundOrWhenStopped) {
    const test::TempDir folder("corvane-pdf-endless");
    const fs::path endless = folder / "endless.pdf";
    test::write_file(endless, test::nestedFormsPdf());
    const QSize scaled(100, 100);
    {
        SCOPED_TRACE("bounded");
        auto opened = openPdfDocument(QString::fromStdString(endless.string()));
        ASSERT_TRUE(opened.has_value());
        ASSERT_EQ((*opened)->pageCount(), 1);
        EXPECT_FALSE((*opened)->render(0, scaled, QRect(QPoint(), scaled)).has_value());
        EXPECT_FALSE((*opened)->render(0, scaled, QRect(0, 0, 10, 10)).has_value());
        opened->reset();
        EXPECT_EQ(helpersOf(endless), 0u);
    }
    {
        SCOPED_TRACE("stopped");
        auto opened = openPdfDocument(QString::fromStdString(endless.string()));
        ASSERT_TRUE(opened.has_value());
        std::shared_ptr<PdfDocument> document = std::move(*opened);
        EXPECT_EQ(helpersOf(endless), 1u);
        std::future<std::optional<QImage>> drawing = std::async(std::launch::async, [document] {
            return document->render(0, {100, 100}, QRect(0, 0, 100, 100));
        });
        document->stop();
        EXPECT_FALSE(drawing.get().has_value());
        document.reset();
        EXPECT_EQ(helpersOf(endless), 0u);
    }
}
}  // namespace
}  // namespace corvane::previews
