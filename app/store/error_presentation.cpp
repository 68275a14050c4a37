/*
 * Turns failures into the error state the store presents, and carries out the remedies and choices
 * that go with it: index repair, fsmonitor restart, the choice of a git executable and the
 * diagnostics export. A repair or restart is first requested, which raises a confirmation flag,
 * and then confirmed, which begins a mutation and starts a coroutine. That coroutine awaits the
 * client, then checks that the store still exists and that its generation is still current before
 * it reports a result. The two choices run a modal panel, or a callback set in its place.
 */
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "store/diagnostics_exporter.h"
#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

namespace {

// Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null; an
// exception that is no GitError gives nullopt, which compares unequal to every code.
std::optional<bindings::GitErrorCode> gitErrorCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const bindings::GitError& gitError) {
        return gitError.code;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// The system is chosen at compile time: outside macOS the answer is a constant false, which keeps
// the restart from being offered and makes its request and confirmation return early.
bool RepositoryStore::canManageFsmonitor() {
    // Git's file-system monitor daemon does not exist on Linux, so there is nothing to restart.
#ifdef Q_OS_MACOS
    return !isSandboxed();
#else
    return false;
#endif
}

void RepositoryStore::presentError(const std::exception_ptr& error) {
    if (client::isCancellation(error)) {
        // A cancelled or overtaken task has nothing to tell the user.
        return;
    }
    assignIsFsmonitorRestartConfirmationPresented(false);
    // Assigned before the restart offer is worked out, because that test reads the text back from
    // m_presentedError.
    assignPresentedError(userFacingErrorText(error));
    const std::optional<bindings::GitErrorCode> code = gitErrorCode(error);
    assignCanRepairGitIndex(code == bindings::GitErrorCode::indexLocked ||
                            code == bindings::GitErrorCode::indexCorrupt);
    // The text counts as well as the code: an error of another kind whose message mentions
    // "FSMonitor" still offers the restart where the daemon can be managed.
    assignCanRestartFsmonitor(
        canManageFsmonitor() &&
        (code == bindings::GitErrorCode::fsmonitorBroken ||
         m_presentedError.value_or(QString()).contains(u"fsmonitor", Qt::CaseInsensitive)));
}

void RepositoryStore::presentNotice(const QString& title, const QString& message) {
    assignCanRepairGitIndex(false);
    assignCanRestartFsmonitor(false);
    // Raised just around the two assignments, so that whatever they trigger directly can tell that
    // a notice is being presented. The repair offers are withdrawn first, since a notice has no
    // remedy.
    m_presentingNotice = true;
    assignPresentedErrorTitle(title);
    assignPresentedError(message);
    m_presentingNotice = false;
}

void RepositoryStore::requestIndexRepair() {
    // Also where the index kept the repository from opening: the error of that open offers it.
    if (m_repositoryInfo || m_unopenedRepositoryPath) {
        assignIsIndexRepairConfirmationPresented(true);
    }
}

void RepositoryStore::confirmIndexRepair() {
    // The state is tested again, because an open or another mutation may have begun while the
    // confirmation was showing.
    if ((!m_repositoryInfo && !m_unopenedRepositoryPath) || m_isOpening || m_isMutating) {
        return;
    }
    assignIsIndexRepairConfirmationPresented(false);
    dismissPresentedError();
    // An open repository takes precedence; the path that failed to open is repaired only when
    // there is none.
    const std::optional<RepositoryPath> unopened =
        m_repositoryInfo ? std::nullopt : m_unopenedRepositoryPath;
    const std::int64_t generation = beginMutation(LocalizedText::statusRepairingGitIndex());
    startTask(m_repositoryTask);
    runIndexRepair(generation, unopened);
}

QCoro::Task<> RepositoryStore::runIndexRepair(std::int64_t generation,
                                              std::optional<RepositoryPath> unopened) {
    // The store can be destroyed while the coroutine is suspended. After each co_await this
    // pointer must be tested before any member is used.
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::IndexRepairReport> report;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::IndexRepairReport> repairing =
            unopened ? m_client->repairIndexAt(unopened->text()) : m_client->repairIndex();
        report = co_await std::move(repairing);
    } catch (...) {
        // Kept for later, so that the store's existence is checked before the failure is
        // presented.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // A changed generation means the result no longer belongs to the store's current state:
    // nothing is shown, but the mutation is still finished under its own number.
    if (generation == m_repositoryGeneration) {
        if (report) {
            // A rebuild outranks a removed lock: a report with both set shows only the rebuild
            // message.
            assignStatusMessage(report->rebuiltIndex ? LocalizedText::statusGitIndexRebuilt()
                                : report->removedStaleLock
                                    ? LocalizedText::statusGitIndexLockRemoved()
                                    : LocalizedText::statusGitIndexAlreadyHealthy());
            if (unopened) {
                // The open that failed, again, as the end of the repair.
                m_deferredOpen = std::make_pair(*unopened, std::optional<QUrl>());
            } else {
                requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
            }
        } else {
            assignStatusMessage(LocalizedText::statusGitIndexRepairFailed());
            // A cancelled repair still gets the status message above, but presentError returns
            // without showing an error for it.
            presentError(failure);
        }
    }
    finishMutation(generation);
}

void RepositoryStore::requestFsmonitorRestart() {
    if (!m_repositoryInfo || !canManageFsmonitor()) {
        return;
    }
    dismissPresentedError();
    assignIsFsmonitorRestartConfirmationPresented(true);
}

void RepositoryStore::confirmFsmonitorRestart() {
    // Closed before the checks, so a confirmation that can no longer be carried out does not stay
    // on screen.
    assignIsFsmonitorRestartConfirmationPresented(false);
    dismissPresentedError();
    if (!m_repositoryInfo || !canManageFsmonitor() || m_isOpening || m_isMutating) {
        return;
    }
    const std::int64_t generation = beginMutation(LocalizedText::statusRestartingFsmonitor());
    startTask(m_repositoryTask);
    runFsmonitorRestart(generation);
}

QCoro::Task<> RepositoryStore::runFsmonitorRestart(std::int64_t generation) {
    QPointer<RepositoryStore> self(this);
    std::optional<bindings::FsmonitorRestartReport> report;
    std::exception_ptr failure;
    try {
        QCoro::Task<bindings::FsmonitorRestartReport> restarting = m_client->restartFsmonitor();
        report = co_await std::move(restarting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (generation == m_repositoryGeneration) {
        // The report is read in order: a watching daemon is a success; not watching but enabled is
        // a failure without detail; neither means the monitor is not enabled. Without a report the
        // exception gives the detail, and a cancellation shows nothing.
        if (report && report->daemonWatching) {
            assignStatusMessage(LocalizedText::statusFsmonitorRestarted());
            // The mutation ends here, ahead of the refresh, instead of waiting for the end of the
            // function. The call there follows with the same generation.
            finishMutation(generation);
            // Lets the end of the mutation reach the views before the refresh starts.
            QTimer yield;
            yield.setSingleShot(true);
            yield.start(0);
            co_await qCoro(yield).waitForTimeout();
            // The timer was a second suspension, so both the store and the generation must be
            // checked again.
            if (!self) {
                co_return;
            }
            if (generation == m_repositoryGeneration) {
                requestRefresh(true, RepositoryRefreshScope::workingTree(), false);
            }
        } else if (report && report->wasEnabled) {
            assignStatusMessage(LocalizedText::statusFsmonitorRestartFailed());
            presentFsmonitorRestartFailure(std::nullopt);
        } else if (report) {
            assignStatusMessage(LocalizedText::statusFsmonitorNotEnabled());
        } else if (!client::isCancellation(failure)) {
            assignStatusMessage(LocalizedText::statusFsmonitorRestartFailed());
            presentFsmonitorRestartFailure(userFacingErrorText(failure));
        }
    }
    finishMutation(generation);
}

void RepositoryStore::presentFsmonitorRestartFailure(const std::optional<QString>& detail) {
    assignIsFsmonitorRestartConfirmationPresented(false);
    QString text = LocalizedText::statusFsmonitorRestartFailed();
    // A detail that already tells the user to use the restart is left out, as this error offers
    // that action itself.
    if (detail && !detail->isEmpty() &&
        !detail->contains(u"Use Restart FSMonitor", Qt::CaseInsensitive)) {
        text += QStringLiteral("\n\n") + *detail;
    }
    assignPresentedError(text);
    // This path does not go through presentError, so both offers are set here; otherwise those of
    // an earlier error would remain.
    assignCanRepairGitIndex(false);
    assignCanRestartFsmonitor(canManageFsmonitor());
}

void RepositoryStore::chooseGitExecutable() {
    if (isSandboxed()) {
        return;
    }
    // A switch waits for the tab's reads to end; the palette offers the command meanwhile, so
    // its choice must say why nothing opened.
    if (diagnosticsActivity()) {
        assignStatusMessage(LocalizedText::commandPaletteDisabledOperationInProgress());
        return;
    }
    std::optional<QString> chosen;
    // A callback, when set, replaces the dialog. In both cases nullopt means that nothing was
    // chosen, and the current executable stays.
    if (gitExecutablePanel) {
        chosen = gitExecutablePanel();
    } else {
        QFileDialog panel(nullptr, LocalizedText::gitRuntimeChooseExecutable());
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setLabelText(QFileDialog::Accept, LocalizedText::actionChoose());
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty()) {
            chosen = panel.selectedFiles().front();
        }
    }
    if (chosen) {
        chooseGitExecutableAt(*chosen);
    }
}

void RepositoryStore::chooseGitExecutableAt(const QString& path) {
    // The path is kept as chosen: a link (such as one a package manager keeps current) stays a
    // link in the setting; only the file it leads to must be an executable.
    const QString chosen = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo target(chosen);
    if (target.isFile() && target.isExecutable()) {
        useChosenGitExecutable(chosen);
        return;
    }
    presentNotice(LocalizedText::gitRuntimeNotUsableTitle(),
                  LocalizedText::gitRuntimeUnavailableDetail(
                      chosen, LocalizedText::gitRuntimeNotExecutable()));
}

namespace {

// The save panel opens a folder chosen by name, and an earlier report is a folder: the new
// report would go inside it. This one asks to replace an earlier report instead, and leaves
// every other name to the export to refuse, in its own words.
class DiagnosticsSavePanel : public QFileDialog {
  public:
    DiagnosticsSavePanel() : QFileDialog(nullptr) {
        setOption(QFileDialog::DontUseNativeDialog);
        // The built-in overwrite question is off because accept asks its own.
        setOption(QFileDialog::DontConfirmOverwrite);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        selectFile(QStringLiteral("Corvane-Diagnostics.corvanediagnostics"));
        setLabelText(QFileDialog::Accept, LocalizedText::actionExport());
    }

    // Valid only once exec has returned Accepted: accept may fill it and the panel still stay
    // open, as when QFileDialog enters a folder.
    std::optional<QString> chosen;

  protected:
    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && DiagnosticsExporter::isEarlierReport(files.front())) {
            QMessageBox question(
                QMessageBox::Question, LocalizedText::diagnosticsExport(),
                LocalizedText::diagnosticsReplaceReport(QFileInfo(files.front()).fileName()),
                QMessageBox::NoButton, this);
            QAbstractButton* replace =
                question.addButton(LocalizedText::forAction(LocalizedText::actionReplace()),
                                   QMessageBox::DestructiveRole);
            // Cancel is the default button, so pressing Enter does not replace a report.
            question.setDefaultButton(question.addButton(
                LocalizedText::forAction(LocalizedText::actionCancel()), QMessageBox::RejectRole));
            question.exec();
            if (question.clickedButton() == replace) {
                chosen = files.front();
                // Calls QDialog directly, because QFileDialog::accept would enter the report's
                // folder instead of closing the panel.
                QDialog::accept();
            }
            // Any other answer leaves the panel open for another name.
            return;
        }
        if (files.size() == 1) {
            chosen = files.front();
        }
        QFileDialog::accept();
    }
};

}  // namespace

std::optional<QString> RepositoryStore::chooseDiagnosticsDestination() {
    DiagnosticsSavePanel panel;
    if (panel.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return panel.chosen;
}

void RepositoryStore::exportDiagnostics(bool includeSensitiveContent) {
    const std::optional<QString> destination = diagnosticsDestinationPanel
                                                   ? diagnosticsDestinationPanel()
                                                   : chooseDiagnosticsDestination();
    // Cancelling the panel leaves the sheet and any refusal in it as they were.
    if (!destination || destination->isEmpty()) {
        return;
    }
    // A refusal is the export's own: it stays in the sheet, where the user can choose again, and
    // tells nothing about the repository.
    if (const std::optional<QString> refusal = DiagnosticsExporter::refusal(*destination)) {
        assignDiagnosticsExportRefusal(refusal);
        return;
    }
    // Clears the refusal of an earlier attempt before the sheet closes and the report is written.
    assignDiagnosticsExportRefusal(std::nullopt);
    assignIsDiagnosticsExportPresented(false);
    assignStatusMessage(LocalizedText::statusExportingDiagnostics());
    writeDiagnosticsReport(includeSensitiveContent, *destination);
}

// True while at least one of the listed flags is set. A new loading flag has to be added to this
// list, or chooseGitExecutable will open its panel while that read is still running.
bool RepositoryStore::diagnosticsActivity() const {
    for (const bool busy : {m_isOpening,
                            m_isRefreshing,
                            m_isChangingGitExecutable,
                            m_isLoadingDiff,
                            m_isLoadingWorkingImageDiff,
                            m_isLoadingHistory,
                            m_isLoadingCommitDetail,
                            m_isLoadingHistoryDiff,
                            m_isLoadingHistoryImageDiff,
                            m_isLoadingBranches,
                            m_isLoadingRemotes,
                            m_isLoadingTags,
                            m_isLoadingTagRemotes,
                            m_isLoadingStashes,
                            m_isLoadingStashDetail,
                            m_isLoadingWorktrees,
                            m_isLoadingSubmodules,
                            m_isLoadingLfsStatus,
                            m_isLoadingReflog,
                            m_isLoadingCommitConfiguration,
                            m_isLoadingCommandLog,
                            m_isLoadingSyncConfiguration,
                            m_isMutating}) {
        if (busy) {
            return true;
        }
    }
    return false;
}

}  // namespace corvane::store
