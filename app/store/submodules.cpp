#include <QPointer>
#include <QUuid>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "client/while_alive.h"
#include "store/repository_path.h"
#include "store/repository_store.h"
#include "store/store_clock.h"
#include "store/store_environment.h"
#include "store/store_text.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

// Submodule runs have no sheet that could ask the user for credentials: every prompt git or ssh
// raises is answered empty at once, so that git ends with its own message (authentication
// failed, host key not verified) instead of waiting for an answer nobody can give.
QCoro::Task<> declinePrompts(QPointer<client::GitClient> client, std::shared_ptr<StoreClock> clock,
                             std::uint64_t operationId, client::CancellationToken token) {
    constexpr std::chrono::milliseconds interval{100};
    while (client && !token.isCancelled()) {
        std::vector<bindings::AskPassRequest> requests;
        try {
            QCoro::Task<std::vector<bindings::AskPassRequest>> reading =
                client->askpassRequests(operationId);
            requests = co_await std::move(reading);
        } catch (...) {
            requests.clear();
        }
        for (const bindings::AskPassRequest& request : requests) {
            if (!client || token.isCancelled()) {
                co_return;
            }
            try {
                QCoro::Task<> answering =
                    client->respondAskpass(operationId, request.requestId, std::string());
                co_await std::move(answering);
            } catch (...) {
                // The helper ended meanwhile; git goes on or fails by itself.
            }
        }
        QCoro::Task<> sleeping = clock->sleepUntil(clock->now() + interval, token);
        co_await std::move(sleeping);
    }
}

}  // namespace

void RepositoryStore::loadSubmodules() {
    if (!m_repositoryInfo || m_isOpening || m_isShutdown) {
        return;
    }
    const std::int64_t generation = ++m_submodulesGeneration;
    cancelTask(m_submodulesTask);
    const client::CancellationToken token = startTask(m_submodulesTask);
    assignIsLoadingSubmodules(true);
    assignSubmodulesError(std::nullopt);
    runSubmoduleListLoad(generation, m_repositoryGeneration, token);
}

QCoro::Task<> RepositoryStore::runSubmoduleListLoad(std::int64_t generation,
                                                    std::int64_t repositoryGeneration,
                                                    client::CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    std::optional<std::vector<bindings::SubmoduleInfo>> list;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<bindings::SubmoduleInfo>> reading = m_client->submodules(token);
        list = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || token.isCancelled() || generation != m_submodulesGeneration) {
        co_return;
    }
    if (repositoryGeneration != m_repositoryGeneration) {
        // A refresh or a change of the same repository ran meanwhile: what was read may be older
        // than it, so read again rather than leave the list loading for good.
        loadSubmodules();
        co_return;
    }
    if (failure) {
        assignIsLoadingSubmodules(false);
        assignSubmodulesError(userFacingErrorText(failure));
        co_return;
    }
    const auto count = static_cast<std::int64_t>(list->size());
    assignSubmodules(std::move(*list));
    assignIsLoadingSubmodules(false);
    assignStatusMessage(LocalizedText::statusLoadedSubmodules(count));
}

void RepositoryStore::presentSubmoduleDetails(const bindings::SubmoduleInfo& submodule) {
    if (!m_repositoryInfo || m_isMutating) {
        return;
    }
    assignSubmoduleDetailsRequest(
        SubmoduleDetailsRequest{newRequestID(), submodule, m_repositoryInfo->rootPath, nullptr});
}

void RepositoryStore::answerSubmoduleDetailsRequest(const QString& id,
                                                    std::shared_ptr<TabSubModel> details) {
    if (!details) {
        return;
    }
    if (!m_submoduleDetailsRequest || m_submoduleDetailsRequest->id != id ||
        m_submoduleDetailsRequest->details) {
        details->stop();
        return;
    }
    SubmoduleDetailsRequest answered = *m_submoduleDetailsRequest;
    answered.details = std::move(details);
    assignSubmoduleDetailsRequest(std::move(answered));
}

void RepositoryStore::openSubmodule(const bindings::SubmoduleInfo& submodule) {
    if (!m_repositoryInfo || m_isMutating) {
        return;
    }
    runOpenSubmodule(submodule, m_repositoryInfo->rootPath, m_repositoryGeneration);
}

QCoro::Task<> RepositoryStore::runOpenSubmodule(bindings::SubmoduleInfo submodule,
                                                std::string rootPath, std::int64_t generation) {
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::SubmoduleDetails> details;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::SubmoduleDetails> reading = m_client->submoduleDetails(
            submodule, bindings::SubmoduleComparisonScope::indexToWorktree, 1, rootPath);
        details = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_repositoryGeneration) {
        co_return;
    }
    if (failure) {
        presentError(failure);
        co_return;
    }
    if (m_isOpening || m_isMutating) {
        co_return;
    }
    if (!details->repositoryPath) {
        presentNotice(LocalizedText::submoduleNotInitializedTitle(),
                      LocalizedText::submoduleNotInitialized());
        co_return;
    }
    const RepositoryPath folder =
        RepositoryPath::resolve(QString::fromStdString(*details->repositoryPath));
    assignSubmoduleDetailsRequest(std::nullopt);
    if (externalRepositoryOpenHandler && externalRepositoryOpenHandler(folder, std::nullopt)) {
        co_return;
    }
    openRepository(folder, std::nullopt);
}

RepositoryStore::MutationOperation<client::SubmoduleMutationResult>
RepositoryStore::withSubmoduleOperationId(NetworkSubmoduleOperation operation) {
    client::GitClient* client = m_client;
    return [client, clock = m_clock, operation = std::move(operation)]()
               -> QCoro::Task<client::AfterMutation<client::SubmoduleMutationResult>> {
        // The client goes with its store: a tab closed meanwhile starts nothing more.
        auto beginning =
            client::whileAlive(client, client->beginSync(bindings::SyncOperationKind::fetch));
        const std::uint64_t operationId = co_await beginning;
        client::CancellationToken prompts;
        declinePrompts(QPointer<client::GitClient>(client), clock, operationId, prompts);
        std::optional<client::AfterMutation<client::SubmoduleMutationResult>> done;
        std::exception_ptr failure;
        try {
            QCoro::Task<client::AfterMutation<client::SubmoduleMutationResult>> running =
                operation(operationId);
            done = co_await std::move(running);
        } catch (...) {
            failure = std::current_exception();
        }
        prompts.cancel();
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return std::move(*done);
    };
}

void RepositoryStore::runSubmoduleMutation(
    const QString& progressText, std::function<void()> onSuccess,
    std::function<void(const QString&)> onFailure,
    MutationOperation<client::SubmoduleMutationResult> operation) {
    if (m_isMutating || m_isOpening || !m_repositoryInfo || m_repositoryInfo->isBare) {
        return;
    }
    const std::int64_t generation = beginMutation(progressText);
    ++m_submodulesGeneration;
    cancelTask(m_submodulesTask);
    assignIsLoadingSubmodules(false);
    runSubmoduleMutationTask(generation, std::move(operation), std::move(onSuccess),
                             std::move(onFailure));
}

QCoro::Task<> RepositoryStore::runSubmoduleMutationTask(
    std::int64_t generation, MutationOperation<client::SubmoduleMutationResult> operation,
    std::function<void()> onSuccess, std::function<void(const QString&)> onFailure) {
    QPointer<RepositoryStore> self(this);
    if (generation != m_repositoryGeneration) {
        finishMutation(generation);
        co_return;
    }
    std::optional<client::AfterMutation<client::SubmoduleMutationResult>> done;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::AfterMutation<client::SubmoduleMutationResult>> running = operation();
        done = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (generation == m_repositoryGeneration) {
        if (failure) {
            if (onFailure) {
                onFailure(userFacingErrorText(failure));
            } else {
                presentError(failure);
            }
            assignStatusMessage(LocalizedText::statusGitOperationFailed());
            loadSubmodules();
            requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        } else if (!done->refreshed) {
            // git made the change; only the lists read after it are missing.
            if (onSuccess) {
                onSuccess();
            }
            reportUnreadMutationResult(LocalizedText::statusSubmoduleCompleted(),
                                       done->refreshFailure);
            loadSubmodules();
        } else {
            assignSubmodules(std::move(done->refreshed->submodules));
            QCoro::Task<bool> showing = applySnapshotBuiltOnWorker(
                generation, std::move(done->refreshed->snapshot), std::nullopt);
            co_await std::move(showing);
            if (!self) {
                co_return;
            }
            assignStatusMessage(LocalizedText::statusSubmoduleCompleted());
            if (onSuccess) {
                onSuccess();
            }
        }
        reloadCommandLogIfPresented();
    }
    finishMutation(generation);
}

void RepositoryStore::initializeSubmodule(const bindings::SubmoduleInfo& submodule) {
    if (!m_repositoryInfo) {
        return;
    }
    client::GitClient* client = m_client;
    runSubmoduleMutation(LocalizedText::statusInitializingSubmodule(), {}, {},
                         [client, submodule, root = m_repositoryInfo->rootPath] {
                             return client->initializeSubmodule(submodule, root);
                         });
}

void RepositoryStore::updateSubmodule(const bindings::SubmoduleInfo& submodule) {
    if (!m_repositoryInfo) {
        return;
    }
    client::GitClient* client = m_client;
    runSubmoduleMutation(
        LocalizedText::statusUpdatingSubmodule(), {}, {},
        withSubmoduleOperationId(
            [client, submodule, root = m_repositoryInfo->rootPath](std::uint64_t operationId) {
                return client->updateSubmodule(operationId, submodule, true, root);
            }));
}

void RepositoryStore::updateSubmoduleRemote(const bindings::SubmoduleInfo& submodule) {
    if (!m_repositoryInfo) {
        return;
    }
    client::GitClient* client = m_client;
    runSubmoduleMutation(
        LocalizedText::statusUpdatingSubmodule(), {}, {},
        withSubmoduleOperationId(
            [client, submodule, root = m_repositoryInfo->rootPath](std::uint64_t operationId) {
                return client->updateSubmoduleRemote(operationId, submodule, root);
            }));
}

void RepositoryStore::syncSubmodule(const bindings::SubmoduleInfo& submodule) {
    if (!m_repositoryInfo) {
        return;
    }
    client::GitClient* client = m_client;
    runSubmoduleMutation(LocalizedText::statusSyncingSubmodule(), {}, {},
                         [client, submodule, root = m_repositoryInfo->rootPath] {
                             return client->syncSubmodule(submodule, true, root);
                         });
}

void RepositoryStore::presentSubmoduleAdd() {
    if (!m_repositoryInfo || m_repositoryInfo->isBare || m_isMutating) {
        return;
    }
    assignSubmoduleAddError(std::nullopt);
    assignIsSubmoduleAddPresented(true);
}

void RepositoryStore::addSubmodule() {
    if (!m_repositoryInfo) {
        return;
    }
    bindings::SubmoduleAddOptions options;
    options.url = m_submoduleSourceURL.trimmed().toStdString();
    const QByteArray path = m_submoduleDestinationPath.toUtf8();
    options.path.assign(path.begin(), path.end());
    const QString branch = m_submoduleBranch.trimmed();
    if (!branch.isEmpty()) {
        options.branch = branch.toStdString();
    }
    assignSubmoduleAddError(std::nullopt);
    client::GitClient* client = m_client;
    QPointer<RepositoryStore> self(this);
    runSubmoduleMutation(
        LocalizedText::submoduleAdd(),
        [self] {
            if (self) {
                self->assignIsSubmoduleAddPresented(false);
                self->assignSubmoduleSourceURL({});
                self->assignSubmoduleDestinationPath({});
                self->assignSubmoduleBranch({});
            }
        },
        [self](const QString& message) {
            if (self) {
                self->assignSubmoduleAddError(message);
            }
        },
        withSubmoduleOperationId(
            [client, options, root = m_repositoryInfo->rootPath](std::uint64_t operationId) {
                return client->addSubmodule(operationId, options, root);
            }));
}

bool RepositoryStore::canRemoveSubmodule(const bindings::SubmoduleDetails& details) const {
    if (m_isMutating || details.hasLocalChanges) {
        return false;
    }
    return !details.repositoryPath ||
           !isRepositoryShownWithinAnyTab(QString::fromStdString(*details.repositoryPath));
}

void RepositoryStore::removeSubmodule(const bindings::SubmoduleDetails& details,
                                      std::function<void(const QString&)> onFailure) {
    if (!m_repositoryInfo || !canRemoveSubmodule(details)) {
        return;
    }
    client::GitClient* client = m_client;
    QPointer<RepositoryStore> self(this);
    runSubmoduleMutation(
        LocalizedText::submoduleRemove(),
        [self] {
            if (self) {
                self->assignSubmoduleDetailsRequest(std::nullopt);
            }
        },
        std::move(onFailure),
        [client, details, root = m_repositoryInfo->rootPath] {
            return client->removeSubmodule(details, root);
        });
}

}  // namespace corvane::store
