/*
 * Collects what the store knows into an exporter input, writes the report and tells the user how
 * it went. The command log is the one part that has to be awaited; the rest is read from members
 * afterwards, without another wait, so it describes a single moment. Any failure, from the log or
 * from writing, ends in one place that reopens the export sheet with the reason.
 */
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <cstring>
#include <system_error>

#include "monitor/repository_change_monitor.h"
#include "store/diagnostics_exporter.h"
#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using text::LocalizedText;

QCoro::Task<> RepositoryStore::writeDiagnosticsReport(bool includeSensitiveContent,
                                                      QString destination) {
    QPointer<RepositoryStore> self(this);
    DiagnosticsExporter::Input input;
    input.cacheUsage = m_client->cache().usage();
    // The report is of the repository open when the export began; a log read from another
    // session would mix two repositories in one report.
    const std::optional<bindings::RepositoryInfo> repository = m_repositoryInfo;
    std::exception_ptr failure;
    // Without an open repository there is no log to read, and the report is still written with the
    // general parts.
    if (repository) {
        try {
            QCoro::Task<std::pair<std::uint64_t, std::vector<bindings::GitCommandLogEntry>>>
                reading = m_client->commandLog(includeSensitiveContent, repository->rootPath);
            input.commandLog = (co_await std::move(reading)).second;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        // If the export began in one repository and another was opened while the log was read, the
        // members now belong to the second. The export then fails instead of pairing the first
        // one's log with the second one's status.
        if (!failure && (!m_repositoryInfo || m_repositoryInfo->rootPath != repository->rootPath)) {
            failure = std::make_exception_ptr(client::GitClientStateError());
        }
    }
    if (!failure) {
        input.repositoryInfo = repository;
        // Left out when no status has been loaded; the report then has no status section, rather
        // than one full of zeros.
        if (repository && m_snapshot) {
            input.snapshot = *m_snapshot;
        }
        input.worktreeCount = static_cast<std::int64_t>(m_worktrees.size());
        input.submoduleCount = static_cast<std::int64_t>(m_submodules.size());
        // Unset means not known yet, which the report keeps apart from a false answer.
        if (m_lfsStatus) {
            input.lfsAvailable = m_lfsStatus->capability.available;
        }
        input.activeGitProcesses = bindings::activeGitProcessCount();
        input.includeSensitiveContent = includeSensitiveContent;
        input.automaticRefreshEnabled = m_isAutomaticRefreshEnabled;
        input.applicationActive = m_isApplicationActive;
        input.refreshInFlight = m_isRefreshInFlight;
        input.pendingRefreshScope = m_pendingRefreshScope.rawValue;
        // The diagnostics exist on this concrete type alone. Another monitor, or none at all,
        // makes the cast null and leaves the section out.
        if (const auto* watch =
                dynamic_cast<const monitor::RepositoryChangeMonitor*>(m_changeMonitor.get())) {
            input.monitor = watch->diagnostics();
        }
        try {
            DiagnosticsExporter::exportReport(input, destination);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        // Shown in the export sheet, opened again: the failure is the export's, not the
        // repository's, so nothing marks the repository.
        assignStatusMessage(LocalizedText::statusDiagnosticsExportFailed());
        QString reason;
        try {
            // Thrown again so that its type can be told. The exporter throws std::system_error
            // with an errno value, and its bare text is used because what() would repeat the path
            // that the message already names; other errors get the client's wording.
            std::rethrow_exception(failure);
        } catch (const std::system_error& error) {
            reason = QString::fromLocal8Bit(std::strerror(error.code().value()));
        } catch (...) {
            reason = client::userFacingErrorMessage(failure);
        }
        assignDiagnosticsExportRefusal(LocalizedText::diagnosticsExportWriteFailed(
            QFileInfo(destination).absoluteFilePath(), reason));
        // Set after the refusal, so the sheet opens with the reason already in place.
        assignIsDiagnosticsExportPresented(true);
        co_return;
    }
    assignStatusMessage(LocalizedText::statusDiagnosticsExported());
    // The file manager is shown the bundle's folder; the report is never opened.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(destination).absoluteFilePath()));
}

}  // namespace corvane::store
