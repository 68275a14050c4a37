/*
 * Generates a patch, or takes finished bytes, and delivers it to a file or the clipboard. Both
 * ways meet in runPatchExport, which awaits generatePatch when there is a description and then
 * hands the bytes to deliverExportedPatch. m_isExportingPatch admits one export at a time: the
 * entry methods set it before starting the coroutine, and the coroutine clears it at the end.
 */
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "store/repository_store.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

std::optional<PatchExportDescription> RepositoryStore::selectedCommitFilePatchDescription() const {
    const std::optional<bindings::CommitFileChange> file = selectedCommitFile();
    // Needs both a selected commit and a selected file in it; if either is missing there is
    // nothing to describe and the export does not start.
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
    // The description is made before the destination is asked for, because it supplies the
    // suggested name. What is exported is therefore what was selected when the dialog opened.
    const std::optional<QUrl> url = choosePatchDestination(description->name);
    if (!url) {
        return;
    }
    exportPatch(std::move(*description), PatchExportDestination{url});
}

std::optional<QUrl> RepositoryStore::choosePatchDestination(const QString& suggestedName) {
    // A chooser set on the store replaces the dialog altogether; an empty answer from it ends the
    // export just as a cancelled dialog does.
    if (patchDestinationChooser) {
        return patchDestinationChooser(suggestedName);
    }
    const QUrl chosen =
        QFileDialog::getSaveFileUrl(nullptr, LocalizedText::patchSave(),
                                    QUrl::fromLocalFile(suggestedName), QStringLiteral("*.patch"));
    // A cancelled dialog gives an empty URL, which becomes nullopt here. Passed on as a
    // destination it would count as a file.
    return chosen.isEmpty() ? std::nullopt : std::optional<QUrl>(chosen);
}

void RepositoryStore::exportPatch(PatchExportDescription description,
                                  PatchExportDestination destination) {
    if (m_isExportingPatch) {
        return;
    }
    assignIsExportingPatch(true);
    assignStatusMessage(LocalizedText::statusPatchGenerating());
    // The empty vector is only a placeholder: runPatchExport fills it because a description is
    // given.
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
    // Decides below how a cancellation is read: as the user's wish when the patch was being
    // generated, as a failure when finished bytes were handed in.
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
            // The patch may be complete although cancellation was asked for. Stopping here leaves
            // the file and the clipboard untouched; delivery itself is not given the token.
            token.throwIfCancelled();
        }
        QCoro::Task<> delivering = deliverExportedPatch(std::move(bytes), destination);
        co_await std::move(delivering);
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
    // Reached after success, cancellation and failure alike; if the flag stayed set, every later
    // export would be refused.
    assignIsExportingPatch(false);
    m_patchExportTask.reset();
}

}  // namespace corvane::store
