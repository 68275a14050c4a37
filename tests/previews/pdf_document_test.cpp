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
#include <optional>
#include <string>
#include <vector>

#include "previews/pdf_document.h"
#include "support/pdf_documents.h"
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

// Documents are opened through the library the program loads at its first PDF: readable ones
// with their pages, a locked one and an unreadable one as such, and every one as unreadable when
// the library cannot be found, without ending the program.
TEST(PdfDocument, OpensThroughItsLibraryAndSaysWhyItCannot) {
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
    const QImage drawn = document.render(1, scaled, lowerHalf);
    ASSERT_EQ(drawn.size(), lowerHalf.size());
    for (const QPoint point : {QPoint(100, 2), QPoint(10, 130)}) {
        const QColor colour = drawn.pixelColor(point);
        EXPECT_GT(colour.green(), 200) << point.x() << "," << point.y();
        EXPECT_LT(colour.blue(), 50) << point.x() << "," << point.y();
    }

    const struct {
        const char* file;
        PdfOpenFailure failure;
    } refused[] = {
        {"locked.pdf", PdfOpenFailure::locked},
        {"garbage.pdf", PdfOpenFailure::unreadable},
        {"cut.pdf", PdfOpenFailure::unreadable},
        {"absent.pdf", PdfOpenFailure::unreadable},
    };
    for (const auto& [file, failure] : refused) {
        SCOPED_TRACE(file);
        const auto refusal = openPdfDocument(QString::fromStdString((folder / file).string()));
        ASSERT_FALSE(refusal.has_value());
        EXPECT_EQ(refusal.error(), failure);
    }

    setPdfDocumentLibrary(QString::fromStdString((folder / "corvane-pdf.so").string()));
    const auto missing = openPdfDocument(QString::fromStdString(plain.string()));
    setPdfDocumentLibrary(QStringLiteral(CORVANE_PDF_LIBRARY));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), PdfOpenFailure::unreadable);
    EXPECT_TRUE(openPdfDocument(QString::fromStdString(plain.string())).has_value())
        << "the library found again opens documents again";
}

}  // namespace
}  // namespace corvane::previews
