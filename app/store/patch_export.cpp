#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

#include "store/repository_store.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

namespace {

// The clipboard type under which a patch travels between tabs; plain text goes with it.
const QString patchClipboardType = QStringLiteral("com.lumenbrook.corvane.patch");

void copyPatchToClipboard(const std::vector<std::uint8_t>& bytes) {
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    auto* mime = new QMimeData;
    mime->setData(patchClipboardType, data);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (!decoder.hasError()) {
        mime->setText(text);
    }
    QGuiApplication::clipboard()->setMimeData(mime);
}

// Runs off the main thread; the file appears whole or not at all.
QString writePatchFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return {};
}

}  // namespace

std::optional<PatchExportDescription> RepositoryStore::selectedCommitFilePatchDescription() const {
    const std::optional<bindings::CommitFileChange> file = selectedCommitFile();
    if (!m_selectedCommitOID || !file) {
        return std::nullopt;
    }
    PatchExportDescription description;
    description.options.source = bindings::PatchSourceKind::commit;
    description.options.includeUntracked = false;
    description.options.commitOid = m_selectedCommitOID->toStdString();
    description.options.paths = {file->path};
    description.name = suggestedPatchFileName(QString::fromStdString(file->displayPath));
    return description;
}

void RepositoryStore::exportPatchToFile(
    const std::function<std::optional<PatchExportDescription>()>& provider) {
    std::optional<PatchExportDescription> description = provider();
    if (!description) {
        return;
    }
    const std::optional<QUrl> url = choosePatchDestination(description->name);
    if (!url) {
        return;
    }
    exportPatch(std::move(*description), PatchExportDestination{url});
}

std::optional<QUrl> RepositoryStore::choosePatchDestination(const QString& suggestedName) {
    if (!patchDestinationChooser) {
        return std::nullopt;
    }
    return patchDestinationChooser(suggestedName);
}

void RepositoryStore::exportPatch(PatchExportDescription description,
                                  PatchExportDestination destination) {
    if (m_isExportingPatch) {
        return;
    }
    assignIsExportingPatch(true);
    assignStatusMessage(LocalizedText::statusPatchGenerating());
    runPatchExport(std::move(description), {}, std::move(destination),
                   startTask(m_patchExportTask));
}

void RepositoryStore::exportPatchData(std::vector<std::uint8_t> bytes,
                                      PatchExportDestination destination, const QString&) {
    if (bytes.empty() || m_isExportingPatch) {
        return;
    }
    assignIsExportingPatch(true);
    assignStatusMessage(LocalizedText::statusPatchExporting());
    runPatchExport(std::nullopt, std::move(bytes), std::move(destination),
                   startTask(m_patchExportTask));
}

QCoro::Task<> RepositoryStore::runPatchExport(std::optional<PatchExportDescription> description,
                                              std::vector<std::uint8_t> bytes,
                                              PatchExportDestination destination,
                                              CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    const bool generates = description.has_value();
    std::exception_ptr failure;
    try {
        if (description) {
            QCoro::Task<std::vector<std::uint8_t>> generating =
                m_client->generatePatch(std::move(description->options), token);
            bytes = co_await std::move(generating);
            if (!self) {
                co_return;
            }
            token.throwIfCancelled();
        }
        if (destination.file) {
            const QString path = destination.file->toLocalFile();
            QFuture<QString> writing = QtConcurrent::run(
                [path, bytes = std::move(bytes)] { return writePatchFile(path, bytes); });
            const QString error = co_await std::move(writing);
            if (!error.isEmpty()) {
                throw std::runtime_error(error.toStdString());
            }
        } else {
            copyPatchToClipboard(bytes);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        assignStatusMessage(destination.file ? LocalizedText::statusPatchSaved(
                                                   QFileInfo(destination.file->path()).fileName())
                                             : LocalizedText::statusPatchCopied());
    } else if (generates && client::isCancellation(failure)) {
        assignStatusMessage(LocalizedText::statusPatchExportCancelled());
    } else {
        assignStatusMessage(LocalizedText::statusPatchExportFailed());
        if (client::isCancellation(failure)) {
            // Bytes already made were lost on the way: that is a failure the user must hear of.
            assignPresentedError(client::userFacingErrorMessage(failure));
        } else {
            presentError(failure);
        }
    }
    assignIsExportingPatch(false);
    m_patchExportTask.reset();
}

}  // namespace corvane::store
