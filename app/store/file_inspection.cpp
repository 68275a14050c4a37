/*
 * Publishes a request to inspect one file or directory and attaches the model that answers it.
 * Each request gets a new id, and the first model offered for that id is kept; another one, such
 * as a model built for a request since replaced, is stopped.
 */
#include <QUuid>

#include <memory>
#include <utility>

#include "store/repository_store.h"

namespace corvane::store {

void RepositoryStore::startFileInspection(RepositoryFileAction action,
                                          const RepositoryFileActionTarget& target) {
    // Every request replaces the inspection shown, even of the same file; the old one's loads
    // stop first.
    if (m_fileInspectionRequest && m_fileInspectionRequest->model) {
        m_fileInspectionRequest->model->stop();
    }
    FileInspectionRequest request;
    request.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.target = target;
    // A directory gets its history whatever the action was, a file just for fileHistory.
    request.history = target.isDirectory || action == RepositoryFileAction::fileHistory;
    assignFileInspectionRequest(std::move(request));
}

void RepositoryStore::answerFileInspectionRequest(const QString& id,
                                                  std::shared_ptr<TabSubModel> model) {
    if (!model) {
        return;
    }
    if (!m_fileInspectionRequest || m_fileInspectionRequest->id != id ||
        m_fileInspectionRequest->model) {
        model->stop();
        return;
    }
    FileInspectionRequest answered = *m_fileInspectionRequest;
    answered.model = std::move(model);
    assignFileInspectionRequest(std::move(answered));
}

}  // namespace corvane::store
