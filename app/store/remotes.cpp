/*
 * Handles the selected remote and the dialogs that add, edit and delete one. Each present method
 * fills the editor fields or a confirmation; the matching confirm method copies what it needs,
 * clears the request and starts the work through beginMutation and runRemoteMutation. Requests for
 * new work are ignored while m_isMutating is set.
 */
#include <QUuid>

#include <utility>

#include "store/repository_store.h"
#include "store/store_text.h"

namespace corvane::store {

using text::LocalizedText;

std::optional<bindings::RemoteInfo> RepositoryStore::selectedRemote() const {
    if (!m_selectedRemoteName) {
        return std::nullopt;
    }
    for (const bindings::RemoteInfo& remote : m_remotes) {
        // The selection is kept as a name, so it survives a reload of m_remotes; a name that
        // matches no remote gives nothing.
        if (textOf(remote.displayName) == *m_selectedRemoteName) {
            return remote;
        }
    }
    return std::nullopt;
}

void RepositoryStore::selectRemote(const std::optional<bindings::RemoteInfo>& remote) {
    assignSelectedRemoteName(remote ? std::optional(textOf(remote->displayName)) : std::nullopt);
    if (remote) {
        assignStatusMessage(LocalizedText::statusRemoteSelected(textOf(remote->displayName)));
    }
}

void RepositoryStore::presentAddRemote() {
    if (!m_repositoryInfo || m_isMutating) {
        return;
    }
    // The usual name is suggested only for the first remote, as a second one could not share it.
    assignRemoteName(m_remotes.empty() ? QStringLiteral("origin") : QString());
    assignRemoteFetchURL({});
    assignRemotePushURL({});
    assignRemoteUsesFetchURLForPush(true);
    // An empty editing value marks a new remote, and confirmRemoteEditor picks create or update by
    // it. The fields are filled first so that they are ready when the request appears.
    assignRemoteEditorRequest(RemoteEditorRequest{newRequestID(), std::nullopt});
}

void RepositoryStore::presentEditRemote(const bindings::RemoteInfo& remote) {
    if (!m_repositoryInfo || m_isMutating) {
        return;
    }
    assignRemoteName(textOf(remote.displayName));
    assignRemoteFetchURL(textOf(remote.fetchUrl));
    assignRemotePushURL(textOf(remote.pushUrl));
    // Equal URLs tick the shared option, and confirming then passes no separate push URL.
    assignRemoteUsesFetchURLForPush(remote.pushUrl == remote.fetchUrl);
    assignRemoteEditorRequest(RemoteEditorRequest{newRequestID(), remote});
}

bool RepositoryStore::canConfirmRemoteEditor() const {
    if (m_isMutating || m_remoteName.trimmed().isEmpty() || m_remoteFetchURL.trimmed().isEmpty()) {
        return false;
    }
    // The push URL is required only when it is not shared with the fetch URL.
    return m_remoteUsesFetchURLForPush || !m_remotePushURL.trimmed().isEmpty();
}

void RepositoryStore::confirmRemoteEditor() {
    if (!m_remoteEditorRequest || !canConfirmRemoteEditor()) {
        return;
    }
    const QString name = m_remoteName.trimmed();
    const std::string fetchURL = m_remoteFetchURL.trimmed().toStdString();
    const std::optional<std::string> pushURL =
        m_remoteUsesFetchURLForPush ? std::nullopt
                                    : std::optional(m_remotePushURL.trimmed().toStdString());
    // Copied before the request is cleared on the next line, which would destroy the original.
    const std::optional<bindings::RemoteInfo> edited = m_remoteEditorRequest->editing;
    assignRemoteEditorRequest(std::nullopt);
    client::GitClient* client = m_client;
    if (edited) {
        const std::int64_t generation =
            beginMutation(LocalizedText::statusUpdatingRemote(textOf(edited->displayName)));
        runRemoteMutation(
            generation,
            [client, remote = *edited, newName = name.toStdString(), fetchURL, pushURL] {
                return client->updateRemote(remote, newName, fetchURL, pushURL);
            },
            name, LocalizedText::statusUpdatedRemote(name));
    } else {
        const std::int64_t generation = beginMutation(LocalizedText::statusCreatingRemote(name));
        runRemoteMutation(
            generation,
            [client,
             options = bindings::RemoteCreateOptions{name.toStdString(), fetchURL, pushURL}] {
                return client->createRemote(options);
            },
            name, LocalizedText::statusCreatedRemote(name));
    }
}

void RepositoryStore::presentRemoteDeleteConfirmation(const bindings::RemoteInfo& remote) {
    if (m_isMutating) {
        return;
    }
    assignRemoteDeleteConfirmation(RemoteDeleteConfirmation{newRequestID(), remote});
}

void RepositoryStore::confirmRemoteDeletion() {
    if (m_isMutating || !m_remoteDeleteConfirmation) {
        return;
    }
    // A copy, because clearing the confirmation below destroys the remote it holds.
    const bindings::RemoteInfo remote = m_remoteDeleteConfirmation->remote;
    assignRemoteDeleteConfirmation(std::nullopt);
    const QString name = textOf(remote.displayName);
    const std::int64_t generation = beginMutation(LocalizedText::statusDeletingRemote(name));
    client::GitClient* client = m_client;
    runRemoteMutation(
        generation, [client, remote] { return client->deleteRemote(remote); }, std::nullopt,
        LocalizedText::statusDeletedRemote(name));
}

}  // namespace corvane::store
