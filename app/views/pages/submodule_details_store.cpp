/*
 * Loads the details of one submodule through a reader function and publishes details, error and
 * loading flag with a changed signal. load starts a coroutine, and a newer load, cancel or the
 * destructor makes the running one obsolete: its token is cancelled and its result is dropped.
 */
#include "views/pages/submodule_details_store.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

#include "client/lifecycle.h"
#include "store/repository_store.h"

namespace corvane::views {

namespace {

// Takes its arguments by value because a coroutine's frame keeps them across suspension, whereas
// references could dangle. The exception for a client that is gone surfaces where the task is
// awaited.
QCoro::Task<bindings::SubmoduleDetails> readSubmoduleDetails(
    QPointer<client::GitClient> client, std::string root, bindings::SubmoduleInfo submodule,
    bindings::SubmoduleComparisonScope scope, std::uint32_t limit,
    client::CancellationToken token) {
    if (!client) {
        throw client::TaskCancelled();
    }
    QCoro::Task<bindings::SubmoduleDetails> reading = client->submoduleDetails(
        std::move(submodule), scope, limit, std::move(root), std::move(token));
    co_return co_await std::move(reading);
}

}  // namespace

std::shared_ptr<SubmoduleDetailsStore> SubmoduleDetailsStore::answering(
    store::RepositoryStore& store, const store::SubmoduleDetailsRequest& request) {
    QPointer<client::GitClient> client(&store.gitClient());
    // The sheet keeps reading the repository it was opened for: another one open in the tab by
    // then ends the read with a cancellation.
    SubmoduleDetailsReader reader = [client, root = request.repositoryPath](
                                        bindings::SubmoduleInfo shown,
                                        bindings::SubmoduleComparisonScope scope,
                                        std::uint32_t limit, client::CancellationToken token) {
        return readSubmoduleDetails(client, root, std::move(shown), scope, limit, std::move(token));
    };
    return std::make_shared<SubmoduleDetailsStore>(request.submodule, std::move(reader));
}

SubmoduleDetailsStore::SubmoduleDetailsStore(bindings::SubmoduleInfo submodule,
                                             SubmoduleDetailsReader reader)
    : m_submodule(std::move(submodule)), m_reader(std::move(reader)) {}

// Only cancels the token; no signal is sent from here.
SubmoduleDetailsStore::~SubmoduleDetailsStore() {
    if (m_task) {
        m_task->cancel();
    }
}

void SubmoduleDetailsStore::setScope(bindings::SubmoduleComparisonScope scope) {
    // Changes the choice without loading. A read in progress keeps the scope it was started with.
    if (scope != m_scope) {
        m_scope = scope;
        emit changed();
    }
}

void SubmoduleDetailsStore::showError(const QString& message) {
    m_error = message;
    emit changed();
}

void SubmoduleDetailsStore::cancel() {
    // Raised even without a task, so a result still on its way no longer matches.
    ++m_generation;
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    if (m_isLoading) {
        m_isLoading = false;
        emit changed();
    }
}

void SubmoduleDetailsStore::load(bool more) {
    cancel();
    // The limit grows and the details are read anew from the start, not appended: a plain load and
    // two for more ask for three page sizes, or maximumLimit if that is lower.
    m_limit = more ? std::min(m_limit + pageSize, maximumLimit) : pageSize;
    m_isLoading = true;
    m_error.reset();
    m_details.reset();
    emit changed();
    client::CancellationToken token;
    m_task = token;
    runLoad(m_generation, m_scope, m_limit, token);
}

QCoro::Task<> SubmoduleDetailsStore::runLoad(std::int64_t generation,
                                             bindings::SubmoduleComparisonScope scope,
                                             std::uint32_t limit, client::CancellationToken token) {
    // The object may be destroyed during the await, so self has to be tested before any member is
    // touched.
    QPointer<SubmoduleDetailsStore> self(this);
    std::optional<bindings::SubmoduleDetails> loaded;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::SubmoduleDetails> reading =
            m_reader(m_submodule, scope, limit, token);
        loaded = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // An obsolete load leaves everything alone, since m_task and the flags may already belong to
    // its successor.
    if (!self || token.isCancelled() || generation != m_generation) {
        co_return;
    }
    m_task.reset();
    if (failure) {
        m_error = client::userFacingErrorMessage(failure);
    } else {
        m_details = std::move(loaded);
    }
    m_isLoading = false;
    emit changed();
}

}  // namespace corvane::views
