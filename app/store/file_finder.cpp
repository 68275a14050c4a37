#include <QPointer>

#include <memory>
#include <string>
#include <utility>

#include "client/lifecycle.h"
#include "store/repository_store.h"
#include "views/finder/repository_file_finder_store.h"

namespace corvane::store {

namespace {

QCoro::Task<bindings::RepositoryFileSearchResult> searchRepositoryFiles(
    QPointer<client::GitClient> client, QString query, client::CancellationToken token) {
    if (!client) {
        throw client::TaskCancelled();
    }
    QCoro::Task<bindings::RepositoryFileSearchResult> searching =
        client->fileQuery(query.toStdString(), std::move(token));
    co_return co_await std::move(searching);
}

}  // namespace

void RepositoryStore::openFileFinder() {
    // An open finder keeps its text and its results.
    if (!m_repositoryInfo || m_isOpening || m_fileFinder) {
        return;
    }
    QPointer<client::GitClient> client(m_client);
    views::RepositoryFileSearch search = [client](QString query, client::CancellationToken token) {
        return searchRepositoryFiles(client, std::move(query), std::move(token));
    };
    assignFileFinder(std::make_shared<views::RepositoryFileFinderStore>(
        m_repositoryInfo->rootPath, m_repositoryInfo->isBare, std::move(search), m_clock));
}

void RepositoryStore::performFileFinderAction(const views::RepositoryFileFinderStore& finder,
                                              const bindings::RepositoryFileMatch& match,
                                              RepositoryFileAction action) {
    // The sheet may still show a finder, a repository or a list that is no longer current.
    if (m_fileFinder.get() != &finder || m_isOpening || !m_repositoryInfo ||
        m_repositoryInfo->rootPath != finder.repositoryPath() || finder.isLoading() ||
        finder.error() || !finder.indexOf(match.path)) {
        return;
    }
    if (action != RepositoryFileAction::fileHistory &&
        (action != RepositoryFileAction::blame || match.isSubmodule)) {
        return;
    }
    RepositoryFileActionTarget target;
    target.path = match.path;
    target.displayPath = QString::fromStdString(match.displayPath);
    // A bare repository has no working tree to read the file from.
    if (finder.isBare()) {
        target.revision = QStringLiteral("HEAD");
    }
    target.isDirectory = match.isSubmodule;
    closeFileFinder();
    openFileInspection(action, target);
}

}  // namespace corvane::store
