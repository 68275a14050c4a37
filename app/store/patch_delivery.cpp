#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <system_error>

#include "store/repository_store.h"

namespace corvane::store {

// The clipboard type under which a patch travels between tabs; plain text goes with it.
const QString RepositoryStore::patchMimeType = QStringLiteral("text/x-patch");

namespace {

// Writes the whole file or nothing: a new file beside the old one, renamed over it.
std::exception_ptr writePatchFile(const std::vector<std::uint8_t>& patch, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return std::make_exception_ptr(std::system_error(EACCES, std::generic_category(),
                                                         QFile::encodeName(path).toStdString()));
    }
    const auto size = static_cast<qint64>(patch.size());
    if (file.write(reinterpret_cast<const char*>(patch.data()), size) != size || !file.commit()) {
        return std::make_exception_ptr(
            std::system_error(EIO, std::generic_category(), QFile::encodeName(path).toStdString()));
    }
    return {};
}

}  // namespace

QCoro::Task<> RepositoryStore::deliverExportedPatch(std::vector<std::uint8_t> patch,
                                                    PatchExportDestination destination) {
    if (!destination.file) {
        const QByteArray bytes(reinterpret_cast<const char*>(patch.data()),
                               static_cast<qsizetype>(patch.size()));
        auto* data = new QMimeData();
        data->setData(patchMimeType, bytes);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        // Bytes that are not UTF-8 travel only as a patch, never as mangled text.
        if (!decoder.hasError()) {
            data->setText(text);
        }
        QGuiApplication::clipboard()->setMimeData(data);
        co_return;
    }
    const QString filePath = destination.file->toLocalFile();
    // The write runs to its end even when the caller stops waiting for it.
    QFuture<std::exception_ptr> writing = QtConcurrent::run(
        [patch = std::move(patch), filePath] { return writePatchFile(patch, filePath); });
    const std::exception_ptr failure = co_await writing;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace corvane::store
