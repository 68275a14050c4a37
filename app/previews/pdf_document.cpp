#include "previews/pdf_document.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

#include "platform/helper_path.h"

namespace corvane::previews {

namespace {

Q_LOGGING_CATEGORY(pdfLog, "corvane.pdf", QtWarningMsg)

QMutex libraryMutex;
std::optional<QString> chosenLibrary;
bool libraryChosen = false;
bool libraryTried = false;
PdfDocumentOpening opening = nullptr;

PdfDocumentOpening loadedOpening() {
    QMutexLocker lock(&libraryMutex);
    if (libraryTried) {
        return opening;
    }
    libraryTried = true;
    const std::optional<QString> path =
        libraryChosen ? chosenLibrary
                      : platform::helperLibraryPath(QCoreApplication::applicationDirPath(),
                                                    QStringLiteral("corvane-pdf.so"));
    if (!path) {
        qCWarning(pdfLog, "The PDF library corvane-pdf.so is not installed with the program.");
        return nullptr;
    }
    // Kept loaded for the life of the process: documents and drawings may outlive any owner.
    QLibrary library(*path);
    if (!library.load()) {
        qCWarning(pdfLog, "The PDF library could not be loaded: %s",
                  qUtf8Printable(library.errorString()));
        return nullptr;
    }
    opening = reinterpret_cast<PdfDocumentOpening>(library.resolve(pdfDocumentOpeningName));
    if (opening == nullptr) {
        qCWarning(pdfLog, "The PDF library %s has no entry %s.", qUtf8Printable(*path),
                  pdfDocumentOpeningName);
    }
    return opening;
}

}  // namespace

std::expected<std::unique_ptr<PdfDocument>, PdfOpenFailure> openPdfDocument(const QString& path) {
    const PdfDocumentOpening open = loadedOpening();
    if (open == nullptr) {
        return std::unexpected(PdfOpenFailure::unreadable);
    }
    int failure = 0;
    std::unique_ptr<PdfDocument> document(open(path, &failure));
    if (!document) {
        return std::unexpected(failure == 1 ? PdfOpenFailure::locked : PdfOpenFailure::unreadable);
    }
    return document;
}

void setPdfDocumentLibrary(std::optional<QString> path) {
    QMutexLocker lock(&libraryMutex);
    chosenLibrary = std::move(path);
    libraryChosen = true;
    libraryTried = false;
    opening = nullptr;
}

}  // namespace corvane::previews
