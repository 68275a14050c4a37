/*
 * Loads the remotes with their remote branches and settles which remote is selected. loadRemotes
 * numbers each load, and runRemoteListLoad drops an answer that a later load has overtaken. Lists
 * are assigned only when they differ from those held, and the selection follows once they are in
 * place.
 */
#include <QPointer>

#include <utility>

#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"

namespace corvane::store {

using text::LocalizedText;

void RepositoryStore::loadRemotes() {
    if (!m_repositoryInfo) {
        return;
    }
    const std::int64_t generation = ++m_remotesGeneration;
    assignIsLoadingRemotes(true);
    assignRemotesError(std::nullopt);
    runRemoteListLoad(generation, m_selectedRemoteName);
}

QCoro::Task<> RepositoryStore::runRemoteListLoad(std::int64_t generation,
                                                 std::optional<QString> selected) {
    QPointer<RepositoryStore> self(this);
    std::optional<
        std::pair<std::vector<bindings::RemoteInfo>, std::vector<bindings::RemoteBranchInfo>>>
        loaded;
    std::exception_ptr failure;
    try {
        QCoro::Task<
            std::pair<std::vector<bindings::RemoteInfo>, std::vector<bindings::RemoteBranchInfo>>>
            reading = m_client->remotes();
        loaded = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // A stale load leaves the loading flag to the newer one.
    if (!self || generation != m_remotesGeneration) {
        co_return;
    }
    if (failure) {
        assignIsLoadingRemotes(false);
        assignRemotesError(userFacingErrorText(failure));
        co_return;
    }
    auto& [remotes, remoteBranches] = *loaded;
    std::optional<QString> chosen;
    for (const bindings::RemoteInfo& remote : remotes) {
        // The first remote is only a fallback. With origin and fork listed, a selected fork
        // replaces origin as the choice, while a selected name that is gone leaves origin. An
        // empty list leaves no selection.
        const QString name = textOf(remote.displayName);
        if (selected && name == *selected) {
            chosen = name;
            break;
        }
        if (!chosen) {
            chosen = name;
        }
    }
    // The choice is made above because this move empties the loaded list.
    if (remotes != m_remotes) {
        assignRemotes(std::move(remotes));
    }
    if (remoteBranches != m_remoteBranches) {
        assignRemoteBranches(std::move(remoteBranches));
    }
    assignIsLoadingRemotes(false);
    // Assigned after the lists, so that selectedRemote can find the name among the new remotes.
    assignSelectedRemoteName(chosen);
    if (m_workspaceSection == WorkspaceSection::remotes && chosen) {
        assignStatusMessage(LocalizedText::statusRemoteSelected(*chosen));
    }
}

}  // namespace corvane::store
