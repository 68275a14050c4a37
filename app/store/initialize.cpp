#include <QDir>
#include <QPointer>
#include <QUuid>

#include <utility>

#include "store/repository_store.h"
#include "store/store_environment.h"
#include "text/localized_text.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

void RepositoryStore::presentInitializeRepository(bool offerToHandler) {
    if (offerToHandler && externalRepositorySetupHandler &&
        externalRepositorySetupHandler(RepositorySetupMode::initialize)) {
        return;
    }
    if (m_isMutating) {
        return;
    }
    assignRepositorySetupError(std::nullopt);
    assignCloneProgress(std::nullopt);
    assignInitialRepositoryBranch(QStringLiteral("main"));
    assignInitializeRepositoryPath({});
    assignRepositorySetupRequest(
        RepositorySetupRequest{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                               .mode = RepositorySetupMode::initialize});
    cancelCloneBranchesLoadIfUnneeded();
}

void RepositoryStore::chooseInitializeLocation() {
    const std::optional<QString> chosen = chooseFolder(
        initializeLocationPanel, LocalizedText::repositoryChooseInitializationDirectory(), true);
    if (!chosen) {
        return;
    }
    m_authorizedInitializeDirectoryURL = *chosen;
    assignInitializeRepositoryPath(*chosen);
}

void RepositoryStore::startInitialize() {
    // The folder goes to git as typed: white space around it is part of a name, never trimmed
    // off into another folder, and git's side refuses a name that begins or ends with it. "~/"
    // is the one shorthand taken, as a shell takes it; any other relative path is refused there,
    // as it would name a folder below wherever the application happened to start.
    QString path = m_initializeRepositoryPath;
    if (path.startsWith(QStringLiteral("~/"))) {
        path = QDir::homePath() + path.mid(1);
    }
    const QString branch = m_initialRepositoryBranch.trimmed();
    assignStatusMessage(LocalizedText::statusInitializingRepository());
    const CancellationToken token = startTask(m_repositorySetupTask);
    performInitialize(path, branch, token);
}

QCoro::Task<> RepositoryStore::performInitialize(QString path, QString initialBranch,
                                                 CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    std::optional<client::OpenRepositoryResult> result;
    std::exception_ptr failure;
    try {
        token.throwIfCancelled();
        QCoro::Task<client::OpenRepositoryResult> initializing =
            m_client->initializeRepository(path.toStdString(), initialBranch.toStdString());
        result = co_await std::move(initializing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    m_repositorySetupTask.reset();
    assignIsMutating(false);
    if (!result) {
        assignStatusMessage(LocalizedText::statusInitializeRepositoryFailed());
        assignRepositorySetupError(userFacingErrorText(failure));
        co_return;
    }
    assignRepositorySetupRequest(std::nullopt);
    cancelCloneBranchesLoadIfUnneeded();
    openSetUpRepository(QString::fromStdString(result->info.rootPath),
                        m_authorizedInitializeDirectoryURL);
}

}  // namespace corvane::store
