#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <utility>

#include "client/while_alive.h"
#include "store/remote_url_mask.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"
#include "text/catalog_keys.h"
#include "text/text_format.h"

namespace corvane::store {

using text::LocalizedText;

namespace {

bool isFinished(const bindings::SyncProgress& progress) {
    return progress.status == bindings::SyncOperationStatus::succeeded ||
           progress.status == bindings::SyncOperationStatus::failed ||
           progress.status == bindings::SyncOperationStatus::cancelled;
}

}  // namespace

QString RepositoryStore::maskedUrlPasswords(const QString& text) {
    // "scheme://user:password@host": the password goes, the user name stays readable.
    static const QRegularExpression userInfo(
        QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s/@:]*):[^\s/@]*@)"));
    QString masked = text;
    masked.replace(userInfo, QStringLiteral("\\1:***@"));
    return masked;
}

QString RepositoryStore::syncErrorText(const std::exception_ptr& error) {
    return maskedUrlPasswords(userFacingErrorText(error));
}

// The dialog

void RepositoryStore::presentSyncDialog(bindings::SyncOperationKind kind,
                                        const std::optional<QString>& preferredRemote,
                                        bool fetchAllRemotes, bool prune, bool autoStart) {
    if (!m_repositoryInfo || m_isMutating) {
        return;
    }
    const bool fetch = kind == bindings::SyncOperationKind::fetch;
    assignSyncDialogRequest(
        SyncDialogRequest{QUuid::createUuid().toString(QUuid::WithoutBraces), kind, std::nullopt});
    assignSyncConfiguration(std::nullopt);
    assignSyncProgress(std::nullopt);
    assignSyncOperationError(std::nullopt);
    assignSyncOperationResultMessage(std::nullopt);
    assignSyncFastForwardContext(std::nullopt);
    assignSyncFetchAllRemotes(fetchAllRemotes && fetch);
    assignSyncPrune(prune && fetch);
    assignSyncTags(false);
    assignSyncForceWithLease(false);
    m_syncAutoStartWhenReady = autoStart;
    m_syncLeaseRemoteBranches.clear();
    assignIsLoadingSyncConfiguration(true);
    const std::int64_t generation = ++m_syncConfigurationGeneration;
    loadSyncConfiguration(generation, m_syncDialogRequest->id, preferredRemote);
}

QString RepositoryStore::shownUpstreamRemote(const bindings::SyncConfiguration& configuration) {
    for (const bindings::RemoteInfo& remote : configuration.remotes) {
        if (remote.name == configuration.upstreamRemote) {
            return textOf(remote.displayName);
        }
    }
    const std::vector<std::uint8_t>& bytes = *configuration.upstreamRemote;
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
}

std::optional<QString> RepositoryStore::preferredSyncRemote(
    const QString& preferredRemote, const bindings::SyncConfiguration& configuration) {
    for (const bindings::RemoteInfo& remote : configuration.remotes) {
        if (textOf(remote.displayName) == preferredRemote) {
            return preferredRemote;
        }
    }
    return std::nullopt;
}

QCoro::Task<> RepositoryStore::loadSyncConfiguration(std::int64_t generation, QString requestId,
                                                     std::optional<QString> preferredRemote) {
    std::optional<bindings::SyncConfiguration> configuration;
    std::vector<bindings::RemoteBranchInfo> remoteBranches;
    std::exception_ptr failure;
    try {
        auto reading = client::whileAlive(this, m_client->syncConfiguration());
        configuration = co_await reading;
        // What the user sees now is what a forced push may overwrite, and nothing newer.
        auto listing = client::whileAlive(this, m_client->remoteBranches());
        remoteBranches = co_await listing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (generation != m_syncConfigurationGeneration || !m_syncDialogRequest ||
        m_syncDialogRequest->id != requestId) {
        co_return;
    }
    if (failure) {
        m_syncAutoStartWhenReady = false;
        assignIsLoadingSyncConfiguration(false);
        assignSyncOperationError(syncErrorText(failure));
        co_return;
    }
    m_syncLeaseRemoteBranches = std::move(remoteBranches);
    assignSyncConfiguration(configuration);
    std::optional<QString> remote =
        preferredRemote ? preferredSyncRemote(*preferredRemote, *configuration) : std::nullopt;
    if (!remote && configuration->upstreamRemote) {
        remote = shownUpstreamRemote(*configuration);
    }
    if (!remote && !configuration->remotes.empty()) {
        remote = textOf(configuration->remotes.front().displayName);
    }
    assignSyncSelectedRemote(remote.value_or(QString()));
    assignSyncBranch(textOf(configuration->upstreamBranchDisplayName.value_or(
        configuration->currentBranchDisplayName)));
    assignSyncPullStrategy(configuration->defaultPullStrategy);
    assignSyncSetUpstream(!configuration->upstreamRemote);
    assignIsLoadingSyncConfiguration(false);
    if (std::exchange(m_syncAutoStartWhenReady, false) && canStartSync()) {
        startSync();
    }
}

void RepositoryStore::presentFastForward(const bindings::BranchInfo& branch) {
    if (!canFastForwardBranch(branch, true) || m_syncDialogRequest) {
        return;
    }
    ++m_syncConfigurationGeneration;
    assignIsLoadingSyncConfiguration(false);
    assignSyncConfiguration(std::nullopt);
    m_syncAutoStartWhenReady = false;
    assignSyncDialogRequest(SyncDialogRequest{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                              bindings::SyncOperationKind::fetch, branch});
    assignSyncProgress(std::nullopt);
    assignSyncOperationError(std::nullopt);
    assignSyncFastForwardContext(std::nullopt);
    startSync();
}

std::optional<bindings::BranchInfo> RepositoryStore::currentSyncBranch() const {
    if (!m_syncConfiguration) {
        return std::nullopt;
    }
    for (const bindings::BranchInfo& branch : m_localBranches) {
        if (branch.isHead && branch.name == m_syncConfiguration->currentBranch) {
            return branch;
        }
    }
    return std::nullopt;
}

bool RepositoryStore::canStartSync() const {
    if (!m_syncDialogRequest || m_isLoadingSyncConfiguration || isSyncInProgress() ||
        m_isMutating) {
        return false;
    }
    if (m_syncDialogRequest->fastForwardBranch) {
        return canFastForwardBranch(*m_syncDialogRequest->fastForwardBranch, true);
    }
    if (!m_syncConfiguration) {
        return false;
    }
    const bindings::SyncOperationKind kind = m_syncDialogRequest->kind;
    if (kind == bindings::SyncOperationKind::pull &&
        m_syncPullStrategy == bindings::PullStrategy::fastForwardOnly) {
        const std::optional<bindings::BranchInfo> current = currentSyncBranch();
        if (!current || !canFastForwardBranch(*current, false)) {
            return false;
        }
    }
    if (kind == bindings::SyncOperationKind::fetch && m_syncFetchAllRemotes) {
        return true;
    }
    if (!syncSelectedRemoteName()) {
        return false;
    }
    if (kind == bindings::SyncOperationKind::fetch) {
        return true;
    }
    return !withoutSurroundingAsciiSpace(m_syncBranch).isEmpty();
}

bool RepositoryStore::isSyncInProgress() const {
    return m_syncTask && m_isMutating && (!m_syncProgress || !isFinished(*m_syncProgress));
}

void RepositoryStore::startSync() {
    if (!m_syncDialogRequest || !canStartSync()) {
        return;
    }
    const SyncDialogRequest request = *m_syncDialogRequest;
    SyncInputs inputs;
    inputs.remote = m_syncSelectedRemote;
    inputs.remoteName = syncSelectedRemoteName().value_or(std::vector<std::uint8_t>());
    inputs.branch = withoutSurroundingAsciiSpace(m_syncBranch);
    inputs.branchName = syncBranchName(inputs.branch);
    inputs.allRemotes = m_syncFetchAllRemotes;
    inputs.prune = m_syncPrune;
    inputs.tags = m_syncTags;
    inputs.strategy = m_syncPullStrategy;
    inputs.setUpstream = m_syncSetUpstream;
    inputs.forceWithLease = m_syncForceWithLease;
    if (m_syncConfiguration) {
        inputs.sourceBranch = m_syncConfiguration->currentBranch;
    }
    for (const bindings::RemoteBranchInfo& seen : m_syncLeaseRemoteBranches) {
        if (seen.remote == inputs.remoteName && textOf(seen.displayName) == inputs.branch) {
            inputs.expectedRemoteOid = seen.oid;
        }
    }

    std::optional<FastForwardSyncContext> context;
    if (request.fastForwardBranch) {
        context = FastForwardSyncContext{
            *request.fastForwardBranch,
            textOf(request.fastForwardBranch->upstreamDisplayName.value_or(""))};
    } else if (request.kind == bindings::SyncOperationKind::pull &&
               inputs.strategy == bindings::PullStrategy::fastForwardOnly) {
        if (const std::optional<bindings::BranchInfo> current = currentSyncBranch()) {
            context = FastForwardSyncContext{*current, inputs.remote + u'/' + inputs.branch};
        }
    }
    assignSyncFastForwardContext(context);
    const QString progressText =
        context ? text::formatText(LocalizedText::lookup(text::TextId::fastForwardStarting),
                                   {textOf(context->branch.displayName)})
                : LocalizedText::syncOperationProgress(request.kind);
    const std::int64_t generation = beginMutation(progressText);
    assignSyncProgress(std::nullopt);
    assignSyncOperationError(std::nullopt);
    assignSyncOperationResultMessage(std::nullopt);
    clearAskPassPrompt();
    const client::CancellationToken token = startTask(m_syncTask);
    performSync(generation, request, std::move(inputs), std::move(context), token);
}

void RepositoryStore::cancelSync() {
    if (!m_syncTask || !m_isMutating || (m_syncProgress && isFinished(*m_syncProgress))) {
        return;
    }
    clearAskPassPrompt();
    m_syncTask->cancel();
}

void RepositoryStore::stopNetworkOperations() {
    if (isSyncInProgress() && m_syncDialogRequest && !m_syncDialogRequest->fastForwardBranch &&
        m_syncDialogRequest->kind != bindings::SyncOperationKind::pull) {
        cancelSync();
    }
    if (isTagPushRunning()) {
        cancelRunningTagPush();
    }
    if (isTagDeletionRunning()) {
        cancelRunningTagDeletion();
    }
    if (isBranchDeletionRunning()) {
        cancelRunningBranchDeletion();
    }
    if (isRepositorySetupRunning() && m_repositorySetupRequest &&
        m_repositorySetupRequest->mode == RepositorySetupMode::clone) {
        cancelRepositorySetup();
    }
}

void RepositoryStore::dismissSyncDialog() {
    if (isSyncInProgress()) {
        return;
    }
    assignSyncDialogRequest(std::nullopt);
    assignSyncOperationResultMessage(std::nullopt);
    assignSyncFastForwardContext(std::nullopt);
    ++m_syncConfigurationGeneration;
    cancelTask(m_syncProgressTask);
}

std::vector<std::uint8_t> RepositoryStore::syncBranchName(const QString& shown) const {
    if (m_syncConfiguration) {
        const bindings::SyncConfiguration& configuration = *m_syncConfiguration;
        if (configuration.upstreamBranch &&
            textOf(configuration.upstreamBranchDisplayName.value_or(std::string())) == shown) {
            return *configuration.upstreamBranch;
        }
        if (textOf(configuration.currentBranchDisplayName) == shown) {
            return configuration.currentBranch;
        }
    }
    return nameBytesOf(shown);
}

std::optional<std::vector<std::uint8_t>> RepositoryStore::syncSelectedRemoteName() const {
    if (!m_syncConfiguration) {
        return std::nullopt;
    }
    for (const bindings::RemoteInfo& remote : m_syncConfiguration->remotes) {
        if (textOf(remote.displayName) == m_syncSelectedRemote) {
            return remote.name;
        }
    }
    if (m_syncConfiguration->upstreamRemote &&
        shownUpstreamRemote(*m_syncConfiguration) == m_syncSelectedRemote) {
        return m_syncConfiguration->upstreamRemote;
    }
    return std::nullopt;
}

std::optional<bindings::RemoteInfo> RepositoryStore::syncSelectedRemoteInfo() const {
    if (!m_syncConfiguration) {
        return std::nullopt;
    }
    for (bindings::RemoteInfo remote : m_syncConfiguration->remotes) {
        if (textOf(remote.displayName) == m_syncSelectedRemote) {
            remote.fetchUrl = maskedRemoteUrl(textOf(remote.fetchUrl)).toStdString();
            remote.pushUrl = maskedRemoteUrl(textOf(remote.pushUrl)).toStdString();
            return remote;
        }
    }
    return std::nullopt;
}

bool RepositoryStore::syncNeedsSSHDirectoryAccess() const {
    if (!isSandboxed()) {
        return false;
    }
    const auto blocked = [](const std::optional<QString>& message) {
        if (!message) {
            return false;
        }
        const QString text = message->toLower();
        return (text.contains(u"operation not permitted") &&
                (text.contains(u".ssh") || text.contains(u"load key"))) ||
               text.contains(u"permission denied (publickey)");
    };
    return blocked(m_syncOperationError) || blocked(m_presentedError);
}

// The run

void RepositoryStore::startSyncProgressPolling(std::uint64_t operationId) {
    cancelTask(m_syncProgressTask);
    const client::CancellationToken token = startTask(m_syncProgressTask);
    pollOperationProgress(operationId, AskPassOperation::sync, &RepositoryStore::assignSyncProgress,
                          m_repositoryGeneration, token);
}

QString RepositoryStore::fastForwardResultMessage(const FastForwardSyncContext& context,
                                                  const client::SyncMutationResult& result) {
    const QString name = textOf(context.branch.displayName);
    const auto found = std::find_if(result.branches.begin(), result.branches.end(),
                                    [&](const bindings::BranchInfo& branch) {
                                        return branch.fullName == context.branch.fullName;
                                    });
    if (found == result.branches.end()) {
        // Gone since: whatever git did to it, it was no fast-forward the user can see.
        return *LocalizedText::fastForwardErrorMessage(QStringLiteral("fast_forward.changed"));
    }
    if (found->oid == context.branch.oid) {
        return LocalizedText::fastForwardAlreadyUpToDate(name);
    }
    return LocalizedText::fastForwardCompleted(name);
}

QCoro::Task<RepositoryStore::RemoteOperationStart> RepositoryStore::beginRemoteOperation(
    std::int64_t generation, bindings::SyncOperationKind kind) {
    QPointer<RepositoryStore> self(this);
    client::GitClient* client = m_client;
    RemoteOperationStart start;
    try {
        QCoro::Task<std::uint64_t> beginning = client->beginSync(kind);
        start.operationId = co_await std::move(beginning);
    } catch (...) {
        start.failure = std::current_exception();
    }
    if (!self) {
        start.ended = true;
        co_return start;
    }
    if (generation != m_repositoryGeneration) {
        start.ended = true;
        if (start.operationId) {
            QCoro::Task<> cancelling = client->cancelSync(*start.operationId);
            co_await std::move(cancelling);
        }
        if (self) {
            finishMutation(generation);
        }
    }
    co_return start;
}

QCoro::Task<> RepositoryStore::performSync(std::int64_t generation, SyncDialogRequest request,
                                           SyncInputs inputs,
                                           std::optional<FastForwardSyncContext> context,
                                           client::CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    client::GitClient* client = m_client;
    QCoro::Task<RemoteOperationStart> starting = beginRemoteOperation(generation, request.kind);
    RemoteOperationStart start = co_await std::move(starting);
    if (start.ended) {
        co_return;
    }
    std::optional<std::uint64_t> operationId = start.operationId;
    std::exception_ptr failure = start.failure;

    std::optional<client::SyncMutationResult> result;
    if (operationId) {
        startSyncProgressPolling(*operationId);
        try {
            client::GitClient::Session session = client->openSession();
            client::GitClient::OperationBody body;
            if (request.fastForwardBranch) {
                body = client::GitClient::fastForwardBody(session, *operationId,
                                                          request.fastForwardBranch->name,
                                                          request.fastForwardBranch->oid);
            } else if (request.kind == bindings::SyncOperationKind::fetch) {
                bindings::FetchOptions options;
                if (!inputs.allRemotes) {
                    options.remote = inputs.remoteName;
                }
                options.allRemotes = inputs.allRemotes;
                options.prune = inputs.prune;
                options.tags = inputs.tags;
                body = client::GitClient::fetchBody(session, *operationId, options);
            } else if (request.kind == bindings::SyncOperationKind::pull) {
                body = client::GitClient::pullBody(
                    session, *operationId, {inputs.remoteName, inputs.branchName, inputs.strategy});
            } else {
                bindings::PushOptions options;
                options.remote = inputs.remoteName;
                options.sourceBranch = inputs.sourceBranch;
                options.destinationBranch = inputs.branchName;
                options.setUpstream = inputs.setUpstream;
                options.pushTags = inputs.tags;
                options.forceWithLease = inputs.forceWithLease;
                if (inputs.forceWithLease) {
                    options.expectedRemoteOid = inputs.expectedRemoteOid;
                }
                body = client::GitClient::pushBody(session, *operationId, options);
            }
            QCoro::Task<> running =
                client->runSyncOperation(*operationId, session, std::move(body), token);
            co_await std::move(running);
            // The client goes with its store: a tab closed during the run reads nothing more.
            if (!self) {
                co_return;
            }
            QCoro::Task<client::SyncMutationResult> reading = client->syncResult(session);
            result = co_await std::move(reading);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
    }
    if (generation != m_repositoryGeneration) {
        finishMutation(generation);
        co_return;
    }

    if (operationId) {
        QCoro::Task<std::optional<bindings::SyncProgress>> reading =
            client->syncProgress(*operationId);
        std::optional<bindings::SyncProgress> final = co_await std::move(reading);
        if (!self) {
            co_return;
        }
        // The final record and the end of the polling in one step: no later poll overwrites it.
        assignSyncProgress(std::move(final));
    }
    cancelTask(m_syncProgressTask);
    clearAskPassPrompt();
    m_syncTask.reset();

    const RepositoryRefreshScope failureScope =
        context ? RepositoryRefreshScope::all() : RepositoryRefreshScope::workingTree();
    if (result) {
        const bool newOperation = isNewOperation(result->operationState, result->snapshot);
        publishLocalBranches(result->branches);
        ++m_remotesGeneration;
        if (result->remoteBranches != m_remoteBranches) {
            assignRemoteBranches(result->remoteBranches);
        }
        assignIsLoadingRemotes(false);
        assignRemotesError(std::nullopt);
        syncOperationState(result->operationState);
        const QString message =
            newOperation ? LocalizedText::operationRequiresAttention(result->operationState->kind)
            : context    ? fastForwardResultMessage(*context, *result)
                         : LocalizedText::syncOperationCompleted(request.kind);
        QCoro::Task<bool> showing =
            applySnapshotBuiltOnWorker(generation, std::move(result->snapshot), std::nullopt);
        co_await std::move(showing);
        if (!self) {
            co_return;
        }
        assignStatusMessage(message);
        assignSyncOperationResultMessage(context ? std::optional(message) : std::nullopt);
        if (newOperation) {
            showConflictsSection();
        }
        invalidateHistory();
        finishMutation(generation);
        co_return;
    }

    // A pull refused after its fetch, or a fetch stopped part way, may have moved remote
    // branches that the snapshot read below already counts in "behind".
    if (!context && request.kind != bindings::SyncOperationKind::push) {
        loadRemotes();
    }
    const bool cancelled =
        (m_syncProgress && m_syncProgress->status == bindings::SyncOperationStatus::cancelled) ||
        client::isCancellation(failure);
    if (cancelled) {
        assignStatusMessage(context ? LocalizedText::fastForwardCancelled()
                                    : LocalizedText::syncOperationCancelled(request.kind));
        requestRefresh(true, failureScope, false);
        finishMutation(generation);
        co_return;
    }
    QCoro::Task<bool> reconciling = reconcileAfterFailedMutation(generation);
    const bool reconciled = co_await std::move(reconciling);
    if (!self) {
        co_return;
    }
    if (reconciled) {
        assignSyncOperationError(std::nullopt);
    } else {
        assignStatusMessage(context ? LocalizedText::fastForwardFailed()
                                    : LocalizedText::syncOperationFailed(request.kind));
        QString text = syncErrorText(failure);
        // Without the helper git fails at its first question for a credential, in words of its
        // own that do not say why; what git said follows.
        if (!m_client->hasAskPassHelper()) {
            text = LocalizedText::syncAskpassMissing() + QStringLiteral("\n\n") + text;
        }
        assignSyncOperationError(text);
        requestRefresh(true, failureScope, false);
    }
    finishMutation(generation);
}

}  // namespace corvane::store
