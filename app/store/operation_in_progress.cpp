#include <QPointer>

#include "store/repository_store.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

QCoro::Task<client::AfterMutation<client::OperationMutationResult>> resolveAsSeen(
    QPointer<client::GitClient> client, bindings::ConflictFile file, bindings::OperationKind kind,
    bindings::ConflictResolution resolution, std::optional<std::optional<std::string>> seenHash) {
    if (!seenHash) {
        QCoro::Task<bindings::ConflictDocument> reading = client->conflictDocument(file, kind);
        const bindings::ConflictDocument document = co_await std::move(reading);
        if (!client) {
            throw client::TaskCancelled();
        }
        seenHash = document.workingFileHash;
    }
    QCoro::Task<client::AfterMutation<client::OperationMutationResult>> resolving =
        client->resolveConflict(std::move(file), kind, resolution, *seenHash);
    co_return co_await std::move(resolving);
}

}  // namespace

bool RepositoryStore::canContinueOperation() const {
    return m_operationState && m_operationState->supportsContinue &&
           m_operationState->conflicts.empty() && !m_isMutating;
}

// The kind travels with the request as the user saw it: the core refuses the step when the
// repository's operation has become another one meanwhile.

void RepositoryStore::continueOperation() {
    if (!canContinueOperation()) {
        return;
    }
    const bindings::OperationKind kind = m_operationState->kind;
    const std::int64_t generation = beginMutation(LocalizedText::statusContinuingOperation(kind));
    runOperationMutation(
        generation, [client = m_client, kind] { return client->continueOperation(kind); },
        WorkspaceSection::fileStatus, LocalizedText::statusContinuedOperation(kind));
}

void RepositoryStore::skipOperation() {
    if (!m_operationState || !m_operationState->supportsSkip || m_isMutating) {
        return;
    }
    const bindings::OperationKind kind = m_operationState->kind;
    const std::int64_t generation = beginMutation(LocalizedText::statusSkippingOperation(kind));
    runOperationMutation(
        generation, [client = m_client, kind] { return client->skipOperation(kind); },
        WorkspaceSection::fileStatus, LocalizedText::statusSkippedOperation(kind));
}

void RepositoryStore::requestOperationAbort() {
    if (m_operationState && m_operationState->supportsAbort && !m_isMutating) {
        assignIsOperationAbortConfirmationPresented(true);
    }
}

void RepositoryStore::confirmOperationAbort() {
    if (!m_operationState || !m_operationState->supportsAbort || m_isMutating) {
        return;
    }
    const bindings::OperationKind kind = m_operationState->kind;
    assignIsOperationAbortConfirmationPresented(false);
    const std::int64_t generation = beginMutation(LocalizedText::statusAbortingOperation(kind));
    runOperationMutation(
        generation, [client = m_client, kind] { return client->abortOperation(kind); },
        WorkspaceSection::fileStatus, LocalizedText::statusAbortedOperation(kind));
}

void RepositoryStore::resolveConflict(const bindings::ConflictFile& file,
                                      bindings::ConflictResolution resolution) {
    if (!m_operationState || m_isMutating) {
        return;
    }
    const bindings::OperationKind kind = m_operationState->kind;
    const QString displayPath = QString::fromStdString(file.displayPath);
    const std::int64_t generation =
        beginMutation(LocalizedText::statusResolvingConflict(displayPath));
    // The core resolves only a working file that is still what the user saw: the editor's
    // document when it shows this file, else the file as it is when the user chose.
    std::optional<std::optional<std::string>> seenHash;
    if (m_conflictEditorRequest && m_conflictEditorRequest->conflict.path == file.path &&
        m_conflictDocument) {
        seenHash = m_conflictDocument->workingFileHash;
    }
    runOperationMutation(
        generation,
        [client = QPointer<client::GitClient>(m_client), file, kind, resolution, seenHash] {
            return resolveAsSeen(client, file, kind, resolution, seenHash);
        },
        WorkspaceSection::fileStatus, LocalizedText::statusResolvedConflict(displayPath));
}

}  // namespace corvane::store
