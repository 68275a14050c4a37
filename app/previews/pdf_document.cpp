#include "previews/pdf_document.h"

#include <QLoggingCategory>

#include <utility>

#include "platform/helper_library.h"

namespace corvane::previews {

namespace {

Q_LOGGING_CATEGORY(pdfLog, "corvane.pdf", QtWarningMsg)

platform::HelperLibrary& pdfLibrary() {
    static platform::HelperLibrary library(QStringLiteral("corvane-pdf.so"),
                                           pdfDocumentOpeningName);
    return library;
}

}  // namespace

std::expected<std::unique_ptr<PdfDocument>, PdfOpenFailure> openPdfDocument(const QString& path) {
    const std::expected<QFunctionPointer, QString> entry = pdfLibrary().entry();
    if (!entry) {
        qCWarning(pdfLog, "The PDF library could not be loaded: %s", qUtf8Printable(entry.error()));
        return std::unexpected(PdfOpenFailure::unreadable);
    }
    int failure = 0;
    std::unique_ptr<PdfDocument> document(
        reinterpret_cast<PdfDocumentOpening>(*entry)(path, &failure));
    if (!document) {
        return std::unexpected(failure == 1 ? PdfOpenFailure::locked : PdfOpenFailure::unreadable);
    }
    return document;
}

void setPdfDocumentLibrary(QString path) {
    pdfLibrary().setPath(std::move(path));
}

}  // namespace corvane::previews
