/*
 * Offers three ways out of the operation held in m_operationState: continue, skip and abort. Each
 * step checks its guard, copies the kind, gets a generation from beginMutation and passes that
 * generation with a client call to runOperationMutation. Abort takes two calls: the request only
 * raises the confirmation flag, and the confirmation starts the work. A step is refused while
 * m_isMutating is set.
 */
#include <QPointer>

#include "store/repository_store.h"

namespace corvane::store {

using text::LocalizedText;

bool RepositoryStore::canContinueOperation() const {
    // Unlike skip and abort, continuing also needs an empty conflict list: with one conflict left
    // the answer is false even when supportsContinue is set.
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
    // The request's conditions are tested again, because the operation may have ended or a
    // mutation begun while the confirmation was open.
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

}  // namespace corvane::store
