/*
 * Opens a PDF with Qt Pdf and hands it out behind the PdfDocument interface through one exported
 * function with C linkage.
 */
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfDocumentRenderOptions>

#include <memory>
#include <utility>

#include "previews/pdf_document.h"

namespace {

class QtPdfDocument final : public corvane::previews::PdfDocument {
  public:
    explicit QtPdfDocument(std::unique_ptr<QPdfDocument> document)
        : m_document(std::move(document)) {}

    int pageCount() const override { return m_document->pageCount(); }
    QSizeF pagePointSize(int page) const override { return m_document->pagePointSize(page); }

    // The clip is in pixels of the page scaled to scaledSize, and the picture has the clip's size:
    // a 1000 by 200 clip of a page scaled to 1000 by 1400 gives a 1000 by 200 picture.
    QImage render(int page, QSize scaledSize, QRect clip) override {
        QPdfDocumentRenderOptions options;
        options.setScaledSize(scaledSize);
        options.setScaledClipRect(clip);
        return m_document->render(page, clip.size(), options);
    }

  private:
    std::unique_ptr<QPdfDocument> m_document;
};

}  // namespace

// The caller owns the returned document. With a null result, failure is 1 for a password error and
// 2 for any other; on success it is left untouched.
extern "C" __attribute__((visibility("default"))) corvane::previews::PdfDocument*
corvane_open_pdf_document(const QString& path, int* failure) {
    auto document = std::make_unique<QPdfDocument>();
    const QPdfDocument::Error error = document->load(path);
    if (error != QPdfDocument::Error::None) {
        *failure = error == QPdfDocument::Error::IncorrectPassword ? 1 : 2;
        return nullptr;
    }
    // Of no thread: the pages are drawn on workers, and the document ends on whichever lets go
    // of it last.
    document->moveToThread(nullptr);
    return new QtPdfDocument(std::move(document));
}
