// Ignore rules for selected untracked files: the core prepares the patterns, the sheet shows
// them, and only a preview that still matches the repository and the list is written to the
// root .gitignore.

#include <QPointer>
#include <QUuid>

#include <algorithm>

#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

namespace {

// The one test for what may be ignored, used both when a sheet is requested and each time it is
// checked again. A staged file or a tracked one fails it.
bool isUntrackedUnstaged(const ChangeListItem& item) {
    return item.area == ChangeArea::unstaged &&
           item.change->kind == bindings::FileChangeKind::untracked;
}

}  // namespace

// Starts a sheet, and starts it over when the rule kind changes. A mixed selection is refused
// whole, not filtered: two untracked files and one modified file show nothing.
void RepositoryStore::presentIgnoreConfirmation(const std::vector<ChangeListItem>& items,
                                                bindings::IgnoreRuleKind kind) {
    if (m_isOpening || m_isMutating || !m_repositoryInfo || items.empty() ||
        !std::all_of(items.begin(), items.end(), isUntrackedUnstaged)) {
        return;
    }
    // The items may be the published confirmation's own.
    const std::vector<ChangeListItem> files = items;
    // From here on only the copy is read, since selectIgnoreRuleKind passes a reference into
    // m_ignoreConfirmation itself.
    dismissIgnoreConfirmation();
    IgnoreConfirmation confirmation;
    // Each presentation gets its own id. The coroutines compare it after waiting, so a preview for
    // an earlier rule kind that arrives late finds another id and is dropped.
    confirmation.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    confirmation.items = files;
    confirmation.kind = kind;
    confirmation.repositoryGeneration = m_repositoryGeneration;
    confirmation.repositoryPath = QString::fromStdString(m_repositoryInfo->rootPath);
    confirmation.phase = IgnorePreviewPhase::preparing;
    // The rows handed in may have left the list by now. The sheet then opens as stale, and no
    // rules are prepared.
    if (!isIgnoreConfirmationCurrent(confirmation)) {
        confirmation.phase = IgnorePreviewPhase::stale;
        confirmation.error = LocalizedText::ignoreStale();
        assignIgnoreConfirmation(std::move(confirmation));
        return;
    }
    // Published before the task starts: a QCoro task runs at once up to its first suspension, and
    // runIgnorePreview takes a missing confirmation for a superseded one.
    assignIgnoreConfirmation(confirmation);
    m_ignorePreparation =
        client::releasedOffMainThread(std::make_shared<bindings::IgnorePreparation>());
    const CancellationToken token = startTask(m_ignorePreviewTask);
    runIgnorePreview(std::move(confirmation), m_ignorePreparation, token);
}

// Starts over with the same files, a new id and a new preview, also from the failed and stale
// phases. Once the write has begun or is done, the kind is fixed.
void RepositoryStore::selectIgnoreRuleKind(bindings::IgnoreRuleKind kind) {
    if (!m_ignoreConfirmation || m_ignoreConfirmation->phase == IgnorePreviewPhase::applying ||
        m_ignoreConfirmation->phase == IgnorePreviewPhase::writtenRefreshFailed ||
        m_ignoreConfirmation->phase == IgnorePreviewPhase::writtenWarning) {
        return;
    }
    presentIgnoreConfirmation(m_ignoreConfirmation->items, kind);
}

// True while the generation and root path are unchanged and each chosen file is still a visible
// untracked row. Other rows do not matter: with a and b chosen, a new file c keeps it true, while
// staging b makes it false.
bool RepositoryStore::isIgnoreConfirmationCurrent(const IgnoreConfirmation& confirmation) {
    if (confirmation.repositoryGeneration != m_repositoryGeneration || !m_repositoryInfo ||
        QString::fromStdString(m_repositoryInfo->rootPath) != confirmation.repositoryPath ||
        confirmation.items.empty()) {
        return false;
    }
    StringSet visibleUntracked;
    for (const ChangeListItem& row : visibleChangeItems().unstaged) {
        if (isUntrackedUnstaged(row)) {
            visibleUntracked.insert(row.id);
        }
    }
    return std::all_of(confirmation.items.begin(), confirmation.items.end(),
                       [&](const ChangeListItem& item) {
                           return isUntrackedUnstaged(item) && visibleUntracked.contains(item.id);
                       });
}

// The arguments are taken by value, so they live in the coroutine frame even if the published
// confirmation is replaced during the wait.
QCoro::Task<> RepositoryStore::runIgnorePreview(
    IgnoreConfirmation confirmation, std::shared_ptr<bindings::IgnorePreparation> preparation,
    CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    std::optional<client::PreparedIgnoreHandle> prepared;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::PreparedIgnoreHandle> preparing =
            m_client->prepareIgnore(confirmation.items, confirmation.kind, preparation, token);
        prepared = co_await std::move(preparing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Captures the handle alone and nothing of the store, so prepared rules can be cancelled even
    // after the store is destroyed.
    const auto giveBack = [](const client::PreparedIgnoreHandle& handle) {
        client::cancellationPool().start([handle] {
            try {
                handle.session->cancelPreparedIgnore(handle.preview.token);
            } catch (...) {
                // The session may be gone already; then so are the prepared rules.
            }
        });
    };
    // The test of self must come first, as the terms after the token read members. A superseded
    // preview reports nothing, not even its failure.
    const bool superseded = !self || token.isCancelled() || !m_ignoreConfirmation ||
                            m_ignoreConfirmation->id != confirmation.id;
    if (superseded) {
        if (prepared) {
            giveBack(*prepared);
        }
        co_return;
    }
    IgnoreConfirmation updated = *m_ignoreConfirmation;
    // The list is checked again here because it may have changed while the rules were being
    // prepared. Only a result that still matches is kept with its handle and becomes ready.
    if (!prepared) {
        updated.phase = IgnorePreviewPhase::failed;
        updated.error = userFacingErrorText(failure);
    } else if (isIgnoreConfirmationCurrent(confirmation)) {
        updated.prepared = std::move(*prepared);
        updated.phase = IgnorePreviewPhase::ready;
    } else {
        giveBack(*prepared);
        updated.phase = IgnorePreviewPhase::stale;
        updated.error = LocalizedText::ignoreStale();
    }
    assignIgnoreConfirmation(std::move(updated));
}

// The ready phase alone is not enough: if a chosen file is staged while the sheet is open, the
// phase stays ready but this turns false.
bool RepositoryStore::canConfirmIgnore() {
    return m_ignoreConfirmation && m_ignoreConfirmation->phase == IgnorePreviewPhase::ready &&
           !m_isOpening && !m_isMutating && isIgnoreConfirmationCurrent(*m_ignoreConfirmation);
}

void RepositoryStore::confirmIgnore() {
    if (!canConfirmIgnore() || !m_ignoreConfirmation->prepared) {
        return;
    }
    IgnoreConfirmation confirmation = *m_ignoreConfirmation;
    // Leaving the ready phase makes canConfirmIgnore false, so a second confirmation cannot start
    // a second write.
    confirmation.phase = IgnorePreviewPhase::applying;
    assignIgnoreConfirmation(confirmation);
    const std::int64_t generation = beginMutation(LocalizedText::ignoreWriting());
    runIgnoreWrite(generation, std::move(confirmation));
}

QCoro::Task<> RepositoryStore::runIgnoreWrite(std::int64_t generation,
                                              IgnoreConfirmation confirmation) {
    QPointer<RepositoryStore> self(this);
    const std::uint64_t watch = beginOwnGitWork();
    std::optional<bool> unverified;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> committing = m_client->commitPreparedIgnore(*confirmation.prepared);
        unverified = co_await std::move(committing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Outside the try block, so the span opened by beginOwnGitWork is closed after a failed write
    // as well as a good one.
    endOwnGitWork(watch);
    // If the generation went from 4 to 5 under the same sheet, sameRequest is true and current
    // false, and the first branch below settles the sheet. If the sheet was replaced, both are
    // false and only the mutation is finished.
    const bool sameRequest = m_ignoreConfirmation && m_ignoreConfirmation->id == confirmation.id;
    const bool current = generation == m_repositoryGeneration && sameRequest;
    if (sameRequest && !current) {
        // The repository changed under the write: its result is not applied, but the sheet
        // must not stay applying, where it can neither be closed nor retried.
        IgnoreConfirmation dropped = *m_ignoreConfirmation;
        // A failed write drops the handle. A completed one keeps it, because retryIgnoreRefresh
        // needs it to read the status.
        if (failure) {
            dropped.phase = IgnorePreviewPhase::stale;
            dropped.prepared.reset();
            dropped.error = userFacingErrorText(failure);
        } else {
            dropped.phase = IgnorePreviewPhase::writtenRefreshFailed;
            dropped.error = LocalizedText::ignoreRefreshFailed();
        }
        assignIgnoreConfirmation(std::move(dropped));
    } else if (current && failure) {
        IgnoreConfirmation stale = *m_ignoreConfirmation;
        stale.phase = IgnorePreviewPhase::stale;
        stale.prepared.reset();
        stale.error = userFacingErrorText(failure);
        assignIgnoreConfirmation(std::move(stale));
    } else if (current) {
        IgnoreConfirmation written = *m_ignoreConfirmation;
        // Stored before the reload, which reads this flag at its end to choose between closing the
        // sheet and showing the warning.
        written.verificationWarning = *unverified;
        assignIgnoreConfirmation(written);
        QCoro::Task<> reloading =
            reloadStatusAfterIgnore(*written.prepared, generation, written.id);
        co_await std::move(reloading);
        if (!self) {
            co_return;
        }
    }
    finishMutation(generation);
}

// Shared by the first write and the retry. It leaves finishMutation to its callers, so it may
// return early at any point without ending the mutation itself.
QCoro::Task<> RepositoryStore::reloadStatusAfterIgnore(client::PreparedIgnoreHandle handle,
                                                       std::int64_t generation,
                                                       QString confirmationID) {
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::StatusSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::StatusSnapshot> reading = m_client->statusAfterIgnore(handle);
        snapshot = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_ignoreConfirmation || m_ignoreConfirmation->id != confirmationID) {
        co_return;
    }
    // The rules are written by now, so the phase records only the missing refresh. If the read
    // worked but the generation moved on, there is no failure text to append.
    if (!snapshot || generation != m_repositoryGeneration) {
        IgnoreConfirmation failed = *m_ignoreConfirmation;
        failed.phase = IgnorePreviewPhase::writtenRefreshFailed;
        failed.error =
            failure ? LocalizedText::ignoreRefreshFailed() + u'\n' + userFacingErrorText(failure)
                    : LocalizedText::ignoreRefreshFailed();
        assignIgnoreConfirmation(std::move(failed));
        co_return;
    }
    QCoro::Task<bool> showing =
        applySnapshotBuiltOnWorker(generation, std::move(*snapshot), std::nullopt);
    co_await std::move(showing);
    // Applying the snapshot was another wait, so the store and the sheet must be checked a second
    // time.
    if (!self || !m_ignoreConfirmation || m_ignoreConfirmation->id != confirmationID) {
        co_return;
    }
    assignStatusMessage(LocalizedText::ignoreWritten());
    if (m_ignoreConfirmation->verificationWarning) {
        IgnoreConfirmation warned = *m_ignoreConfirmation;
        warned.phase = IgnorePreviewPhase::writtenWarning;
        warned.error = LocalizedText::ignoreVerification();
        assignIgnoreConfirmation(std::move(warned));
    } else {
        assignIgnoreConfirmation(std::nullopt);
    }
}

// Repeats the status read only; the rules are not written again.
void RepositoryStore::retryIgnoreRefresh() {
    if (!m_ignoreConfirmation ||
        m_ignoreConfirmation->phase != IgnorePreviewPhase::writtenRefreshFailed ||
        !m_ignoreConfirmation->prepared || m_isMutating) {
        return;
    }
    const std::int64_t generation = beginMutation(LocalizedText::actionRefresh());
    IgnoreConfirmation confirmation = *m_ignoreConfirmation;
    confirmation.phase = IgnorePreviewPhase::applying;
    assignIgnoreConfirmation(confirmation);
    runIgnoreRefresh(generation, std::move(confirmation));
}

QCoro::Task<> RepositoryStore::runIgnoreRefresh(std::int64_t generation,
                                                IgnoreConfirmation confirmation) {
    QPointer<RepositoryStore> self(this);
    QCoro::Task<> reloading =
        reloadStatusAfterIgnore(*confirmation.prepared, generation, confirmation.id);
    co_await std::move(reloading);
    if (self) {
        finishMutation(generation);
    }
}

}  // namespace corvane::store
