/*
 * Inspects the git in use and switches to another one. A switch checks the candidate first, then
 * closes the repository, changes the client, saves the setting and opens the repository again; a
 * failure on the way leads to a rollback where the store still owns the change.
 * m_gitRuntimeGeneration decides which inspection or switch may write state, and
 * m_repositoryGeneration whether the former repository may still be reopened.
 */
#include <QFileInfo>

#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_notifications.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

// A git the store itself refuses to switch to; its text is what the user reads.
struct GitRuntimeRefusal : std::exception {
    // The UTF-8 bytes are kept as a member because what() returns a pointer into them, valid as
    // long as the exception lives.
    explicit GitRuntimeRefusal(const QString& text) : message(text.toUtf8()) {}
    const char* what() const noexcept override { return message.constData(); }
    QByteArray message;
};

QString canonicalOrSelf(const QString& path) {
    // Qt returns an empty path when the file does not exist; the given path is then used, so the
    // comparison still has something to work with.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

}  // namespace

QCoro::Task<> RepositoryStore::inspectGitRuntime() {
    QPointer<RepositoryStore> self(this);
    const std::int64_t generation = m_gitRuntimeGeneration;
    std::optional<client::GitRuntimeState> state;
    try {
        QCoro::Task<bindings::GitRuntimeInfo> inspecting = m_client->inspectRuntime();
        state = client::GitRuntimeState::fromInfo(co_await std::move(inspecting));
    } catch (...) {
        state = client::GitRuntimeState::fromFailure(std::current_exception());
    }
    // The counter is read but not raised here, so a switch that starts during the inspection makes
    // this answer stale and its state is not overwritten.
    if (!self || generation != m_gitRuntimeGeneration || m_isShutdown || !state) {
        co_return;
    }
    // Reading never writes the setting back: a git missing for a moment must not replace the
    // user's choice for good.
    assignDetectedGitRuntimeState(*state);
}

QCoro::Task<bindings::GitRuntimeInfo> RepositoryStore::changeGitExecutable(QString path,
                                                                           bool broadcast) {
    QPointer<RepositoryStore> self(this);
    QCoro::Task<> preparing = prepareForLaunch();
    co_await std::move(preparing);
    if (!self || m_isShutdown) {
        throw client::TaskCancelled();
    }
    QCoro::Task<bindings::GitRuntimeInfo> inspecting =
        m_client->inspectCandidate(path.toStdString());
    const bindings::GitRuntimeInfo info = co_await std::move(inspecting);
    if (!self || m_isShutdown) {
        throw client::TaskCancelled();
    }
    // Up to this point nothing of the current runtime or repository has been replaced, so a
    // refusal needs no rollback.
    if (!info.isCompatible) {
        throw GitRuntimeRefusal(LocalizedText::gitRuntimeIncompatibleDescription(
            QString::fromStdString(info.version), QString::fromStdString(info.minimumVersion)));
    }
    const QString resolved = QString::fromStdString(info.executable);
    // The setting may be a link while the client reports the file behind it. If /opt/bin/git links
    // to /opt/git-a/git, a candidate resolved to the latter counts as the git already in use, and
    // the repository stays open.
    if (resolved == m_gitExecutable || resolved == canonicalOrSelf(m_gitExecutable)) {
        co_return info;
    }

    const QString previousExecutable = m_gitExecutable;
    const client::GitRuntimeState previousState = m_detectedGitRuntimeState;
    // Taken before the repository info is cleared below; without an open repository there is
    // nothing to reopen.
    const std::optional<RepositoryPath> root = m_repositoryInfo ? m_repositoryRoot : std::nullopt;
    const std::int64_t generation = ++m_gitRuntimeGeneration;
    assignIsChangingGitExecutable(true);
    assignDetectedGitRuntimeState(client::GitRuntimeState::checking());
    cancelAllTasks();
    // Read after cancelAllTasks(), so that only a change of the counter from here on keeps the old
    // repository from being reopened.
    const std::int64_t repositoryGeneration = m_repositoryGeneration;
    assignRepositoryInfo(std::nullopt);
    assignSnapshot(nullptr);
    syncOperationState(std::nullopt);
    assignStatusMessage(LocalizedText::repositoryOpenToBegin());
    m_client->closeRepository();

    const auto owned = [&] {
        return self && generation == m_gitRuntimeGeneration && !m_isShutdown;
    };
    std::optional<bindings::GitRuntimeInfo> switched;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::GitRuntimeInfo> changing =
            m_client->changeGitExecutable(info.executable);
        switched = co_await std::move(changing);
        if (!owned()) {
            throw client::TaskCancelled();
        }
        // The git may have changed since it was checked (an upgrade in between).
        if (!switched->isCompatible) {
            throw GitRuntimeRefusal(LocalizedText::gitRuntimeIncompatibleDescription(
                QString::fromStdString(switched->version),
                QString::fromStdString(switched->minimumVersion)));
        }
    } catch (...) {
        // Only stored here, because C++ allows no co_await inside a catch handler and the rollback
        // below has to await the client.
        failure = std::current_exception();
    }
    if (failure) {
        // A newer switch or a shutdown now decides the state, or the store is gone, so nothing is
        // written back.
        if (!owned()) {
            std::rethrow_exception(failure);
        }
        // The client is put back on the former git before the repository is reopened with it. An
        // error while restoring is swallowed, so the caller gets the failure that caused the
        // rollback.
        if (!client::isCancellation(failure) && repositoryGeneration == m_repositoryGeneration) {
            try {
                QCoro::Task<bindings::GitRuntimeInfo> restoring =
                    m_client->changeGitExecutable(previousExecutable.toStdString());
                co_await std::move(restoring);
            } catch (...) {
            }
            // Restoring suspended once more, so ownership has to be checked again before members
            // are written.
            if (!owned()) {
                std::rethrow_exception(failure);
            }
            assignDetectedGitRuntimeState(previousState);
            assignIsChangingGitExecutable(false);
            if (root && repositoryGeneration == m_repositoryGeneration) {
                openRepository(*root);
            }
            std::rethrow_exception(failure);
        }
        assignDetectedGitRuntimeState(previousState);
        assignIsChangingGitExecutable(false);
        std::rethrow_exception(failure);
    }
    // The setting keeps the path as the user chose it (a link that a package update moves
    // along), not the file the core resolved it to.
    m_preferences->setValue(QLatin1String(gitExecutableKey), path);
    assignGitExecutable(path);
    assignDetectedGitRuntimeState(client::GitRuntimeState::fromInfo(*switched));
    assignIsChangingGitExecutable(false);
    m_hasAttemptedLaunchRepositoryOpen = true;
    if (broadcast) {
        emit StoreNotifications::shared().gitExecutableDidChange(path);
    }
    if (root && repositoryGeneration == m_repositoryGeneration) {
        openRepository(*root);
    }
    co_return *switched;
}

QCoro::Task<> RepositoryStore::useChosenGitExecutable(QString path) {
    QPointer<RepositoryStore> self(this);
    try {
        QCoro::Task<bindings::GitRuntimeInfo> changing = changeGitExecutable(path, true);
        co_await std::move(changing);
    } catch (...) {
        // Takes refusals, client errors and cancellations alike, so none leaves this coroutine.
        // Without the store there is nobody to present them.
        if (self) {
            presentError(std::current_exception());
        }
    }
}

void RepositoryStore::postRecentRepositoriesDidChange() {
    emit StoreNotifications::shared().recentRepositoriesDidChange();
}

}  // namespace corvane::store
