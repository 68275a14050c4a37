/*
 * Opens and closes the request for a file finder and attaches the model that answers it.
 * openFileFinder publishes a request under a new id, and answerFileFinderRequest takes the first
 * model offered for that id. closeFileFinder stops the model before clearing the request.
 */
#include <QUuid>

#include <memory>
#include <utility>

#include "store/repository_store.h"

namespace corvane::store {

void RepositoryStore::openFileFinder() {
    // An open finder keeps its text and its results.
    if (!m_repositoryInfo || m_isOpening || m_fileFinderRequest) {
        return;
    }
    FileFinderRequest request;
    request.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.repositoryPath = m_repositoryInfo->rootPath;
    request.isBare = m_repositoryInfo->isBare;
    assignFileFinderRequest(std::move(request));
}

void RepositoryStore::closeFileFinder() {
    if (!m_fileFinderRequest) {
        return;
    }
    if (m_fileFinderRequest->model) {
        m_fileFinderRequest->model->stop();
    }
    assignFileFinderRequest(std::nullopt);
}

void RepositoryStore::answerFileFinderRequest(const QString& id,
                                              std::shared_ptr<TabSubModel> model) {
    if (!model) {
        return;
    }
    if (!m_fileFinderRequest || m_fileFinderRequest->id != id || m_fileFinderRequest->model) {
        // A late or second model is stopped here, because it is never stored and closeFileFinder
        // could not reach it.
        model->stop();
        return;
    }
    FileFinderRequest answered = *m_fileFinderRequest;
    answered.model = std::move(model);
    assignFileFinderRequest(std::move(answered));
}

}  // namespace corvane::store
