// Opens one PDF as the application's preview does, the document and then the size of every
// page, and says by its exit status whether that worked: 0 readable, 2 locked by a password,
// 1 not readable. The application runs it in a process of its own under a CPU-time limit before
// it opens a document itself: a file on which Qt Pdf never finishes costs a killed helper, not
// a worker that never comes back.

#include <QCoreApplication>
#include <QString>
#include <QtPdf/QPdfDocument>

namespace {

int probe(QPdfDocument& document, const QString& file) {
    const QPdfDocument::Error failure = document.load(file);
    if (failure == QPdfDocument::Error::IncorrectPassword) {
        return 2;
    }
    if (failure != QPdfDocument::Error::None || document.pageCount() <= 0) {
        return 1;
    }
    for (int page = 0; page < document.pageCount(); ++page) {
        (void)document.pagePointSize(page);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 64;
    }
    QCoreApplication application(argc, argv);
    QPdfDocument document;
    const int status = probe(document, QString::fromLocal8Bit(argv[1]));
    // The document's destructor leaves the PDF library's loader of the file allocated; only
    // close() frees it.
    document.close();
    return status;
}
