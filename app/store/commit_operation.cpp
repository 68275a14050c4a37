/*
 * Runs a commit from the composer to its result, together with the commit configuration and the
 * identity editor it relies on. commit() checks canCommit, begins a mutation and starts runCommit,
 * which gets an operation id and polls progress beside the running commit. It then either resets
 * the composer and applies the new status or passes the error to failCommit. Success, failure and
 * a changed repository each call finishMutation, since canCommit refuses while a mutation runs.
 * The configuration supplies the author check and the text that prefills the message, so it is
 * read again after a commit.
 */
#include <QPointer>

#include <optional>
#include <utility>

#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

namespace {

bool isPresentAndNotEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

QString optionalText(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

// The composer

bool RepositoryStore::canCommit() {
    // Amending needs no staged change, as it may only reword the last commit, but there must be a
    // last commit to replace.
    const bool amendsHead = m_commitAmend && m_snapshot && m_snapshot->headOid.has_value();
    if (changeItems().staged.empty() && !amendsHead) {
        return false;
    }
    if (m_commitMessage.trimmed().isEmpty()) {
        return false;
    }
    // A name of spaces is the user's choice; only a missing name or address stops git.
    if (!m_commitConfiguration || !isPresentAndNotEmpty(m_commitConfiguration->authorName) ||
        !isPresentAndNotEmpty(m_commitConfiguration->authorEmail)) {
        return false;
    }
    return !m_isMutating;
}

void RepositoryStore::setCommitAmend(bool amend) {
    if (amend == m_commitAmend) {
        return;
    }
    // The text the field would hold if untouched, worked out before the flag changes. It stays
    // empty when no configuration is loaded, and then only a blank message is replaced.
    std::optional<QString> previousPrefill;
    if (m_commitConfiguration) {
        if (m_commitAmend) {
            if (m_commitConfiguration->headMessage) {
                previousPrefill = QString::fromStdString(*m_commitConfiguration->headMessage);
            }
        } else {
            previousPrefill = QString::fromStdString(m_commitConfiguration->template_);
        }
    }
    assignCommitAmend(amend);
    // Only a prefilled or empty message is swapped: what the user typed stays.
    if (!m_commitMessage.trimmed().isEmpty() && previousPrefill != m_commitMessage) {
        return;
    }
    // With template T and last message M, an untouched T becomes M when amend is turned on and T
    // again when it is turned off; an edited M stays.
    QString replacement;
    if (m_commitConfiguration) {
        replacement = amend ? optionalText(m_commitConfiguration->headMessage)
                            : QString::fromStdString(m_commitConfiguration->template_);
    }
    assignCommitMessage(replacement);
}

// The commit

void RepositoryStore::commit() {
    const QString message = m_commitMessage.trimmed();
    if (!canCommit()) {
        return;
    }
    // Remembered so that runCommit can tell, after the commit, whether the tab still shows this
    // repository before it offers a push.
    std::optional<QString> root;
    if (m_repositoryInfo) {
        root = QString::fromStdString(m_repositoryInfo->rootPath);
    }
    bindings::CommitOptions options;
    options.message = message.toStdString();
    options.amend = m_commitAmend;
    options.signOff = m_commitSignOff;
    options.skipHooks = m_commitSkipHooks;
    const std::int64_t generation = beginMutation(LocalizedText::statusCommitting());
    // Clears the previous run's progress, which failCommit would otherwise read when this commit
    // fails before it gets an operation id.
    assignCommitProgress(std::nullopt);
    assignCommitOperationError(std::nullopt);
    assignIsCommitOutputPresented(true);
    // A previous commit's handle is replaced, not cancelled: that commit has ended.
    const CancellationToken token = startTask(m_commitTask);
    runCommit(generation, std::move(options), std::move(root), token);
}

// Only signals the token. runCommit is still waiting and cleans up when the client answers, so a
// commit that finished first is still reported as made.
void RepositoryStore::cancelCommit() {
    if (m_commitTask) {
        m_commitTask->cancel();
    }
}

CancellationToken RepositoryStore::startCommitProgressPolling(std::uint64_t operationId) {
    cancelTask(m_commitProgressTask);
    const CancellationToken token = startTask(m_commitProgressTask);
    pollCommitProgress(operationId, token);
    return token;
}

// An await can outlast the store or the opened repository, so self is tested before members are
// used, then the generation until the result is published. A stale commit shows nothing and only
// ends its mutation.
QCoro::Task<> RepositoryStore::runCommit(std::int64_t generation, bindings::CommitOptions options,
                                         std::optional<QString> root, CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    const QString message = QString::fromStdString(options.message);
    std::uint64_t operationId = 0;
    try {
        QCoro::Task<std::uint64_t> beginning = m_client->beginCommit();
        operationId = co_await std::move(beginning);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            if (generation == m_repositoryGeneration) {
                failCommit(generation, failure, std::nullopt, false);
            } else {
                finishMutation(generation);
            }
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The poll reads by operation id and retries a failed read: it must end with this commit
    // on every path, also a stale one, or it would poll a session that no longer knows the id.
    CancellationToken polling = startCommitProgressPolling(operationId);

    std::optional<client::CommitResult> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::CommitResult> committing =
            m_client->commitWithProgress(operationId, options, token);
        result = co_await std::move(committing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        polling.cancel();
        co_return;
    }
    if (generation != m_repositoryGeneration) {
        polling.cancel();
        finishMutation(generation);
        co_return;
    }
    // Read once more after the commit ended, since the last poll may be older than the end;
    // failCommit uses the final status to tell a cancel from a failure.
    QCoro::Task<std::optional<bindings::CommitProgress>> reading =
        m_client->commitProgress(operationId);
    std::optional<bindings::CommitProgress> finalProgress = co_await std::move(reading);
    polling.cancel();
    if (!self) {
        co_return;
    }
    if (generation != m_repositoryGeneration) {
        finishMutation(generation);
        co_return;
    }
    if (failure) {
        failCommit(generation, failure, finalProgress, true);
        co_return;
    }

    assignCommitProgress(finalProgress);
    cancelTask(m_commitProgressTask);
    m_commitTask.reset();
    // Until the configuration is read again, turning amend on must prefill the message just
    // committed, not the one before it.
    if (m_commitConfiguration) {
        bindings::CommitConfiguration configuration = *m_commitConfiguration;
        configuration.headMessage = message.toStdString();
        assignCommitConfiguration(std::move(configuration));
    }
    // The message and the amend flag are reset before loadCommitConfiguration runs, because its
    // answer fills a blank message and picks the template when amend is off.
    assignCommitMessage({});
    assignCommitAmend(false);
    assignCommitSkipHooks(false);
    if (result->snapshot) {
        QCoro::Task<bool> showing =
            applySnapshotBuiltOnWorker(generation, std::move(*result->snapshot), std::nullopt);
        co_await std::move(showing);
        if (!self) {
            co_return;
        }
    } else {
        // The commit is made; only the status read after it failed. The queued refresh runs
        // once the mutation ends.
        requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    }
    assignStatusMessage(LocalizedText::statusCreatedCommit(QString::fromStdString(result->oid)));
    loadCommitConfiguration();
    invalidateHistory();
    if (!m_commitPush) {
        finishMutation(generation);
        co_return;
    }
    assignIsCommitOutputPresented(false);
    // The mutation must end before the push dialog, which is shown only when nothing is mutating.
    // During the pause below another operation may begin or another repository be opened, so both
    // are tested after it.
    finishMutation(generation);
    QCoro::Task<> yielding = m_clock->sleepUntil(m_clock->now(), CancellationToken());
    co_await std::move(yielding);
    if (!self) {
        co_return;
    }
    std::optional<QString> currentRoot;
    if (m_repositoryInfo) {
        currentRoot = QString::fromStdString(m_repositoryInfo->rootPath);
    }
    if (currentRoot == root && !m_isMutating) {
        presentSyncDialog(bindings::SyncOperationKind::push, std::nullopt, false, false, true);
    }
    finishMutation(generation);
}

// startedInSession tells whether the client gave out an operation id. Without one, the progress
// cleared by commit() stays empty and only the exception can show a cancel.
void RepositoryStore::failCommit(std::int64_t generation, const std::exception_ptr& failure,
                                 std::optional<bindings::CommitProgress> finalProgress,
                                 bool startedInSession) {
    if (startedInSession) {
        assignCommitProgress(std::move(finalProgress));
    }
    cancelTask(m_commitProgressTask);
    m_commitTask.reset();
    // Reads the progress assigned above, so that assignment must come first. Either sign is
    // enough: a final status of cancelled or a cancellation exception.
    const bool cancelled = (m_commitProgress &&
                            m_commitProgress->status == bindings::SyncOperationStatus::cancelled) ||
                           client::isCancellation(failure);
    if (cancelled) {
        assignStatusMessage(LocalizedText::statusCommitCancelled());
    } else {
        assignStatusMessage(LocalizedText::statusCommitFailed());
        assignCommitOperationError(userFacingErrorText(failure));
    }
    // A failed commit may still have changed files, for instance through a hook, so the status is
    // read again.
    requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    finishMutation(generation);
}

// The commit configuration

void RepositoryStore::loadCommitConfiguration() {
    if (!m_repositoryInfo) {
        return;
    }
    // A counter of its own lets the newest load win when several overlap; an older one returns
    // without touching the loading flag, which the newer one still needs.
    const std::int64_t generation = ++m_commitConfigurationGeneration;
    assignIsLoadingCommitConfiguration(true);
    assignCommitConfigurationError(std::nullopt);
    runCommitConfigurationLoad(generation);
}

QCoro::Task<> RepositoryStore::runCommitConfigurationLoad(std::int64_t generation) {
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::CommitConfiguration> configuration;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::CommitConfiguration> reading = m_client->commitConfiguration();
        configuration = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_commitConfigurationGeneration) {
        co_return;
    }
    if (failure) {
        assignIsLoadingCommitConfiguration(false);
        assignCommitConfigurationError(userFacingErrorText(failure));
        co_return;
    }
    // Taken before the configuration is moved away below, and with the amend flag as it is now,
    // not as it was when the load began.
    const QString candidate = m_commitAmend ? optionalText(configuration->headMessage)
                                            : QString::fromStdString(configuration->template_);
    assignCommitConfiguration(std::move(configuration));
    assignIsLoadingCommitConfiguration(false);
    if (m_commitMessage.trimmed().isEmpty()) {
        assignCommitMessage(candidate);
    }
}

// The identity editor

void RepositoryStore::presentCommitIdentityEditor() {
    if (!m_repositoryInfo) {
        return;
    }
    assignCommitIdentityName(m_commitConfiguration ? optionalText(m_commitConfiguration->authorName)
                                                   : QString());
    assignCommitIdentityEmail(
        m_commitConfiguration ? optionalText(m_commitConfiguration->authorEmail) : QString());
    assignCommitIdentityEditorError(std::nullopt);
    assignIsSavingCommitIdentity(false);
    assignIsCommitIdentityEditorPresented(true);
}

// The address test only asks for an at sign, so a@b passes and a bare name does not.
bool RepositoryStore::canSaveCommitIdentity() const {
    return m_repositoryInfo && !m_isSavingCommitIdentity && !m_isMutating &&
           !m_commitIdentityName.trimmed().isEmpty() &&
           m_commitIdentityEmail.trimmed().contains(u'@');
}

void RepositoryStore::saveCommitIdentity() {
    if (!canSaveCommitIdentity()) {
        return;
    }
    const QString name = m_commitIdentityName.trimmed();
    const QString email = m_commitIdentityEmail.trimmed();
    assignIsSavingCommitIdentity(true);
    assignCommitIdentityEditorError(std::nullopt);
    assignStatusMessage(LocalizedText::commitSavingIdentity());
    runCommitIdentitySave(name, email);
}

// Closes the editor without stopping a save under way; its answer is still applied if the session
// is the same.
void RepositoryStore::dismissCommitIdentityEditor() {
    assignIsCommitIdentityEditorPresented(false);
    assignIsSavingCommitIdentity(false);
    assignCommitIdentityEditorError(std::nullopt);
}

QCoro::Task<> RepositoryStore::runCommitIdentitySave(QString name, QString email) {
    QPointer<RepositoryStore> self(this);
    // The identity belongs to the repository it was typed for: once the tab closed or opened
    // another session, its answer describes a repository this tab no longer shows.
    const std::uint64_t session = m_client->sessionGeneration();
    std::optional<bindings::CommitConfiguration> configuration;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::CommitConfiguration> saving =
            m_client->setCommitIdentity(name.toStdString(), email.toStdString());
        configuration = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    // self comes first, as m_client is a member of the store. An answer for another session
    // changes neither the editor nor the configuration.
    if (!self || session != m_client->sessionGeneration()) {
        co_return;
    }
    assignIsSavingCommitIdentity(false);
    if (failure) {
        assignCommitIdentityEditorError(userFacingErrorText(failure));
        assignStatusMessage(LocalizedText::commitSaveIdentityFailed());
        co_return;
    }
    assignCommitConfiguration(std::move(configuration));
    assignIsCommitIdentityEditorPresented(false);
    assignStatusMessage(LocalizedText::commitSavedIdentity());
}

}  // namespace corvane::store
