#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <expected>
#include <memory>

namespace corvane::previews {

// An opened PDF document. Qt Pdf, with Qt Network beneath it, is in a library of its own that is
// loaded when the first document opens: every start of the program paid for loading both.
// One thread at a time may use a document, and any thread may end it.
class PdfDocument {
  public:
    virtual ~PdfDocument() = default;
    virtual int pageCount() const = 0;
    virtual QSizeF pagePointSize(int page) const = 0;
    // The part `clip` of the page drawn `scaledSize` pixels large; its paper is transparent.
    virtual QImage render(int page, QSize scaledSize, QRect clip) = 0;
};

enum class PdfOpenFailure { locked, unreadable };

// The document at `path`. One that asks for a password is locked; one that Qt Pdf cannot read is
// unreadable, as every document is when the library is missing.
std::expected<std::unique_ptr<PdfDocument>, PdfOpenFailure> openPdfDocument(const QString& path);

// The library's file, for a program that does not have it beside it (a test's); by default
// "corvane-pdf.so" where the application's helpers are.
void setPdfDocumentLibrary(QString path);

// The library's entry: a new document for the path, or none with the failure's code (1 locked,
// 2 unreadable).
using PdfDocumentOpening = PdfDocument* (*)(const QString& path, int* failure);
inline constexpr char pdfDocumentOpeningName[] = "corvane_open_pdf_document";

}  // namespace corvane::previews
