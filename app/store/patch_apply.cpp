// Patches to apply, from a file or the clipboard: checked by the core whenever an option
// changes, applied as a store mutation.

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

namespace {

// A patch file as read: its bytes, or why there are none.
struct PatchFileRead {
    // Stays empty on a refusal, but an empty file gives empty bytes too, so callers must look at
    // error and tooLarge, not at the size.
    std::vector<std::uint8_t> bytes;
    bool tooLarge = false;
    std::optional<QString> error;
};

// Measures the open file before reading it and never reads more than one byte past the limit,
// so that a huge file (or one that grows meanwhile) is refused without filling the memory. Only
// a regular file is read: it is opened without waiting, since opening a FIFO would otherwise wait
// for a writer, and reading a device may never end.
PatchFileRead readPatchBytes(const QString& path, std::int64_t limit) {
    PatchFileRead read;
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        read.error = QString::fromLocal8Bit(std::strerror(errno));
        return read;
    }
    QFile file;
    // Once this open succeeds, AutoCloseHandle makes the QFile own the descriptor and the later
    // returns close it. Only when it fails does the descriptor have to be closed by hand.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        read.error = file.errorString();
        return read;
    }
    struct stat status {};
    // fstat asks about the descriptor already open, not about the path, so the file measured is
    // the file read even if another one takes its name meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        read.error = LocalizedText::statusPatchReadFailed();
        return read;
    }
    if (status.st_size > limit) {
        read.tooLarge = true;
        return read;
    }
    // With a limit of 100, a file that grew to 150 after the size check gives 101 bytes here, and
    // the test below reports it as too large. Reading just 100 would pass off a cut patch as a
    // whole one.
    const QByteArray data = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        read.error = file.errorString();
        return read;
    }
    if (data.size() > limit) {
        read.tooLarge = true;
        return read;
    }
    read.bytes.assign(data.begin(), data.end());
    return read;
}

}  // namespace

void RepositoryStore::presentPatchReadFailure(const QString& text) {
    presentNotice(LocalizedText::patchReadFailedTitle(), text);
}

void RepositoryStore::applyPatchFromFile() {
    if (!m_repositoryInfo || m_repositoryInfo->isBare || m_isApplyingPatch) {
        return;
    }
    QFileDialog dialog(nullptr, LocalizedText::patchApplyFile());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, LocalizedText::actionOpen());
    dialog.setMimeTypeFilters({QStringLiteral("text/x-patch"), QStringLiteral("text/plain")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    // The dialog ran its own event loop, so the repository may have changed since the guard above;
    // readPatchFile tests the same conditions again.
    readPatchFile(dialog.selectedFiles().front());
}

void RepositoryStore::readPatchFile(const QString& path) {
    if (!m_repositoryInfo || m_repositoryInfo->isBare || m_isApplyingPatch) {
        return;
    }
    assignStatusMessage(LocalizedText::statusPatchReading());
    // The task is not awaited here. The coroutine takes the path by value, so it does not depend
    // on the caller's string after this method returns.
    runPatchRead(path);
}

QCoro::Task<> RepositoryStore::runPatchRead(QString path) {
    // The store can be destroyed while the coroutine is suspended. The pointer then reads as null,
    // so it is tested after the await before any member is touched.
    QPointer<RepositoryStore> self(this);
    // The worker has its own copy of the path and does not use the store, which belongs to the
    // main thread.
    QCoro::Task<PatchFileRead> reading = client::runOn(
        *QThreadPool::globalInstance(), [path] { return readPatchBytes(path, maximumPatchBytes); });
    PatchFileRead read = co_await std::move(reading);
    if (!self) {
        co_return;
    }
    if (read.error) {
        assignStatusMessage(LocalizedText::statusPatchReadFailed());
        presentPatchReadFailure(*read.error);
        co_return;
    }
    if (read.tooLarge) {
        assignStatusMessage(LocalizedText::statusPatchReadFailed());
        presentPatchReadFailure(LocalizedText::patchTooLarge());
        co_return;
    }
    // The name is only the last part of the path: "/tmp/a/fix.patch" gives "fix.patch".
    // presentPatchApply tests the repository again, as it may have been closed during the read.
    presentPatchApply(std::move(read.bytes), QFileInfo(path).fileName());
}

void RepositoryStore::applyPatchFromClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QByteArray bytes;
    // The patch format comes first because its bytes are taken unchanged; text is the fallback and
    // is encoded as UTF-8 again. deliverExportedPatch offers the patch format in every clipboard
    // export and adds text only for valid UTF-8.
    if (data && data->hasFormat(patchMimeType)) {
        bytes = data->data(patchMimeType);
    } else if (data && data->hasText() && !data->text().isEmpty()) {
        bytes = data->text().toUtf8();
    } else {
        presentPatchReadFailure(LocalizedText::patchClipboardEmpty());
        return;
    }
    presentPatchApply(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::nullopt);
}

void RepositoryStore::presentPatchApply(std::vector<std::uint8_t> patch,
                                        std::optional<QString> source) {
    if (!m_repositoryInfo || m_repositoryInfo->isBare) {
        return;
    }
    // Clipboard bytes have not passed through readPatchBytes, so the limit is enforced here for
    // both ways in.
    if (static_cast<std::int64_t>(patch.size()) > maximumPatchBytes) {
        presentPatchReadFailure(LocalizedText::patchTooLarge());
        return;
    }
    // Each new patch starts with the worktree as target, forward and without a three-way merge,
    // whatever was chosen for the one before.
    assignPatchApplyTarget(bindings::PatchApplyTarget::worktree);
    assignPatchApplyReverse(false);
    assignPatchApplyThreeWay(false);
    // The fresh id tells this request from an earlier one even when the bytes are identical;
    // runPatchCheck compares it before it publishes a result.
    assignPatchApplyRequest(PatchApplyRequest{QUuid::createUuid().toString(QUuid::WithoutBraces),
                                              std::move(patch), std::move(source)});
    checkPatchApplication();
}

void RepositoryStore::checkPatchApplication() {
    if (!m_patchApplyRequest || m_isApplyingPatch) {
        return;
    }
    // Counted up so that a check which finishes in spite of its cancellation is recognised: it
    // still carries, say, 4 while the member holds 5, and runPatchCheck drops its result.
    const std::int64_t generation = ++m_patchCheckGeneration;
    const bindings::PatchApplyOptions options = patchApplyOptions();
    if (m_patchCheckTask) {
        m_patchCheckTask->cancel();
    }
    // Without a report canApplyPatch is false, so a verdict on the former options cannot permit
    // applying with the new ones.
    assignPatchCheckReport(std::nullopt);
    assignPatchCheckError(std::nullopt);
    assignIsPatchAlreadyApplied(false);
    assignIsCheckingPatch(true);
    assignStatusMessage(LocalizedText::patchChecking());
    const CancellationToken token = startTask(m_patchCheckTask);
    runPatchCheck(*m_patchApplyRequest, options, generation, token);
}

QCoro::Task<> RepositoryStore::runPatchCheck(PatchApplyRequest request,
                                             bindings::PatchApplyOptions options,
                                             std::int64_t generation, CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::PatchCheckReport> report;
    bool alreadyApplied = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::PatchCheckReport> checking =
            m_client->checkPatch(request.patch, options, token);
        report = co_await std::move(checking);
        if (self && !report->canApply && !token.isCancelled()) {
            // A patch that applies only the other way round is in the files already.
            bindings::PatchApplyOptions reversed = options;
            // Turned round rather than set to true: when the user already chose reverse, the
            // second check runs forward.
            reversed.reverse = !options.reverse;
            QCoro::Task<bindings::PatchCheckReport> checkingReverse =
                m_client->checkPatch(request.patch, reversed, token);
            const bindings::PatchCheckReport reverse = co_await std::move(checkingReverse);
            alreadyApplied = reverse.canApply;
        }
    } catch (...) {
        // Once the first report exists, a failed or cancelled reverse check is ignored. The report
        // is still shown, with alreadyApplied left false.
        if (!report) {
            failure = std::current_exception();
        }
    }
    // A newer check, a cancel or an apply has raised the number and already dealt with the flag
    // and the task. Going on here could reset the task of the newer check.
    if (!self || generation != m_patchCheckGeneration) {
        co_return;
    }
    // Cancelled although no one raised the number, so this run still has to clear the flag and the
    // task itself.
    if (failure && client::isCancellation(failure)) {
        assignIsCheckingPatch(false);
        m_patchCheckTask.reset();
        assignStatusMessage(LocalizedText::statusPatchCheckCancelled());
        co_return;
    }
    if (!m_patchApplyRequest || m_patchApplyRequest->id != request.id) {
        co_return;
    }
    assignIsCheckingPatch(false);
    m_patchCheckTask.reset();
    if (report) {
        // Read before the report is moved from, since the status message below still needs the
        // answer.
        const bool applies = report->canApply;
        assignPatchCheckReport(std::move(*report));
        assignPatchCheckError(std::nullopt);
        assignIsPatchAlreadyApplied(alreadyApplied);
        assignStatusMessage(applies ? LocalizedText::statusPatchReady()
                                    : LocalizedText::patchCheckFailed());
        co_return;
    }
    assignPatchCheckError(userFacingErrorText(failure));
    assignStatusMessage(LocalizedText::patchCheckFailed());
}

void RepositoryStore::recheckPatchApplication() {
    if (m_patchApplyRequest && !m_isApplyingPatch) {
        checkPatchApplication();
    }
}

void RepositoryStore::cancelPatchCheck() {
    if (!m_isCheckingPatch) {
        return;
    }
    // Raised so that the cancelled run, when it resumes, leaves at its generation test and does
    // not publish a late result.
    ++m_patchCheckGeneration;
    cancelTask(m_patchCheckTask);
    assignIsCheckingPatch(false);
    assignStatusMessage(LocalizedText::statusPatchCheckCancelled());
}

bool RepositoryStore::canApplyPatch() const {
    return m_patchCheckReport && m_patchCheckReport->canApply && !m_isCheckingPatch &&
           !m_isApplyingPatch && !m_isMutating;
}

void RepositoryStore::applyPatchRequest() {
    if (!m_patchApplyRequest || !canApplyPatch()) {
        return;
    }
    // Any check result still on its way becomes outdated and cannot replace the report while the
    // patch is being applied.
    ++m_patchCheckGeneration;
    cancelTask(m_patchCheckTask);
    assignIsCheckingPatch(false);
    assignIsApplyingPatch(true);
    const bindings::PatchApplyOptions options = patchApplyOptions();
    const std::int64_t generation = beginMutation(LocalizedText::statusPatchApplying());
    // The request is copied, so m_patchApplyRequest survives a failed apply with its patch intact;
    // runPatchApply clears it only after success.
    runPatchApply(generation, *m_patchApplyRequest, options);
}

// Tells three outcomes apart: applied with a refreshed state, applied but not refreshed, and not
// applied. An exception from applyPatch means the last; an empty applied->refreshed means the
// second and must not be reported as a failed apply.
QCoro::Task<> RepositoryStore::runPatchApply(std::int64_t generation, PatchApplyRequest request,
                                             bindings::PatchApplyOptions options) {
    QPointer<RepositoryStore> self(this);
    // The value returned here has to go back to endOwnGitWork, which is why exceptions are caught
    // and kept until after that call.
    const std::uint64_t watch = beginOwnGitWork();
    std::optional<client::AfterMutation<client::RepositoryRefreshResult>> applied;
    std::exception_ptr failure;
    try {
        QCoro::Task<client::AfterMutation<client::RepositoryRefreshResult>> applying =
            m_client->applyPatch(std::move(request.patch), options);
        applied = co_await std::move(applying);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    endOwnGitWork(watch);
    // If the repository generation has moved on, neither branch runs: the result belongs to a
    // state no longer shown, and only the flag and the mutation are closed below.
    if (generation == m_repositoryGeneration && applied) {
        if (applied->refreshed) {
            client::RepositoryRefreshResult& state = *applied->refreshed;
            syncOperationState(state.operationState);
            const bool needsAttention = state.operationState.has_value();
            QCoro::Task<bool> showing =
                applySnapshotBuiltOnWorker(generation, std::move(state.snapshot), std::nullopt);
            co_await std::move(showing);
            // Building the snapshot was another suspension, so the store has to be tested again.
            if (!self) {
                co_return;
            }
            // An operation state after the apply means there is something left to resolve, so the
            // user is taken to the conflicts section.
            if (needsAttention) {
                assignWorkspaceSection(WorkspaceSection::conflicts);
                m_historyReferenceSelectionCache.reset();
                scheduleNavigationSave();
            }
        } else {
            // The patch is in; only the picture of the repository after it is missing.
            assignPresentedError(LocalizedText::statusRefreshFailed() + u'\n' +
                                 applied->refreshFailure);
            requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
        }
        assignPatchApplyRequest(std::nullopt);
        assignPatchCheckReport(std::nullopt);
        assignPatchCheckError(std::nullopt);
        assignStatusMessage(LocalizedText::statusPatchApplied());
        invalidateHistory();
    } else if (generation == m_repositoryGeneration) {
        // The earlier report said that the patch applies. Dropping it makes canApplyPatch false
        // until a new check succeeds, while the request stays for a recheck.
        assignPatchCheckReport(std::nullopt);
        assignPatchCheckError(userFacingErrorText(failure));
        assignStatusMessage(LocalizedText::statusPatchApplyFailed());
        presentError(failure);
        requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
    }
    // Reached for success, failure and an outdated generation alike. While the flag is set,
    // canApplyPatch, readPatchFile and checkPatchApplication refuse to work.
    assignIsApplyingPatch(false);
    finishMutation(generation);
}

}  // namespace corvane::store
