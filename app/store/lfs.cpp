/*
 * Reads the LFS status of the open repository and runs LFS actions on it. Both entry points check
 * the state, take a generation number and start a coroutine that waits for the client and
 * publishes its result only if that number is still current. Status loads count with
 * m_lfsGeneration, while actions use the number from beginMutation and end with finishMutation if
 * the store still exists. A failed action starts a status load of its own.
 */
#include <QPointer>

#include <utility>

#include "client/while_alive.h"
#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using text::LocalizedText;

void RepositoryStore::loadLfsStatus() {
    if (!m_repositoryInfo) {
        return;
    }
    // A newer load displaces an older one: if loads 7 and 8 overlap, the result of 7 is dropped
    // even when it arrives last.
    const std::int64_t generation = ++m_lfsGeneration;
    assignIsLoadingLfsStatus(true);
    assignLfsError(std::nullopt);
    runLfsStatusLoad(generation);
}

QCoro::Task<> RepositoryStore::runLfsStatusLoad(std::int64_t generation) {
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::LfsStatus> status;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::LfsStatus> reading = m_client->lfsStatus();
        status = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // A displaced load leaves the loading flag set, since it now belongs to the newer load.
    if (!self || generation != m_lfsGeneration) {
        co_return;
    }
    if (failure) {
        assignIsLoadingLfsStatus(false);
        assignLfsError(userFacingErrorText(failure));
        co_return;
    }
    // Read before the status is moved away on the next line.
    const bool available = status->capability.available;
    assignLfsStatus(std::move(status));
    assignIsLoadingLfsStatus(false);
    assignStatusMessage(available ? LocalizedText::lfsReady() : LocalizedText::lfsUnavailable());
}

void RepositoryStore::runLfsAction(bindings::LfsAction action) {
    if (m_isMutating || !m_repositoryInfo) {
        return;
    }
    const std::int64_t generation = beginMutation(LocalizedText::statusRunningLfs());
    runLfsActionTask(generation, action);
}

QCoro::Task<> RepositoryStore::runLfsActionTask(std::int64_t generation,
                                                bindings::LfsAction action) {
    QPointer<RepositoryStore> self(this);
    client::GitClient* client = m_client;
    std::optional<std::pair<bindings::LfsStatus, bindings::StatusSnapshot>> done;
    std::exception_ptr failure;
    // Declared outside the try block so that the cancel after it is reached whether the action
    // returned or threw.
    client::CancellationToken prompts;
    try {
        // The client goes with its store: a tab closed meanwhile runs nothing more.
        auto beginning =
            client::whileAlive(this, client->beginSync(action == bindings::LfsAction::pull
                                                           ? bindings::SyncOperationKind::pull
                                                           : bindings::SyncOperationKind::fetch));
        const std::uint64_t operationId = co_await beginning;
        // Started before the action is awaited, so that progress is polled while it runs.
        pollOperationProgress(operationId, AskPassOperation::sync,
                              &RepositoryStore::discardOperationProgress, generation, prompts);
        QCoro::Task<std::pair<bindings::LfsStatus, bindings::StatusSnapshot>> running =
            client->runLfsAction(operationId, action);
        done = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the test of self because the token is local: it must be cancelled even when the
    // store is gone.
    prompts.cancel();
    if (!self) {
        co_return;
    }
    if (generation == m_repositoryGeneration) {
        if (failure) {
            presentError(failure);
            assignStatusMessage(LocalizedText::statusGitOperationFailed());
            loadLfsStatus();
        } else {
            assignLfsStatus(std::move(done->first));
            QCoro::Task<bool> showing =
                applySnapshotBuiltOnWorker(generation, std::move(done->second), std::nullopt);
            co_await std::move(showing);
            if (!self) {
                co_return;
            }
            assignStatusMessage(LocalizedText::statusLfsCompleted());
        }
        reloadCommandLogIfPresented();
    }
    finishMutation(generation);
}

}  // namespace corvane::store
