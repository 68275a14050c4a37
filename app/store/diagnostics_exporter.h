#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "bindings/app_generated.h"
#include "client/repository_cache.h"
#include "monitor/repository_monitor_diagnostics.h"

namespace corvane::store {

// Writes a tab's diagnostics report: a bundle folder holding one JSON document, "report.json".
// Without sensitive content the report names no path, remote, branch, message or command.
class DiagnosticsExporter {
  public:
    static constexpr int maximumCommands = 100;

    struct Input {
        std::optional<bindings::RepositoryInfo> repositoryInfo;
        std::optional<bindings::StatusSnapshot> snapshot;
        std::vector<bindings::GitCommandLogEntry> commandLog;
        client::RepositoryCacheUsage cacheUsage;
        std::int64_t worktreeCount = 0;
        std::int64_t submoduleCount = 0;
        std::optional<bool> lfsAvailable;
        std::uint64_t activeGitProcesses = 0;
        bool includeSensitiveContent = false;
        std::optional<bool> automaticRefreshEnabled;
        std::optional<bool> applicationActive;
        std::optional<bool> refreshInFlight;
        std::optional<std::int64_t> pendingRefreshScope;
        std::optional<monitor::RepositoryMonitorDiagnostics> monitor;
    };

    // The report as a JSON object, keys sorted.
    static QJsonObject report(const Input& input);
    // Writes the report into a new bundle at `destination`. Only an earlier bundle (a folder that
    // holds nothing but its report) is replaced; any other file or folder there is refused and
    // left as it was. The bundle is made in a temporary folder beside it and renamed into place;
    // the report is readable by its owner only. Throws std::system_error.
    static void exportReport(const Input& input, const QString& destination);
    // Why a report may not be written at `destination`, in the user's words: the folder is
    // missing, it lies inside an earlier report, or something other than an earlier report
    // stands there. None when the export may go ahead.
    static std::optional<QString> refusal(const QString& destination);
    // An earlier report at `path`, which an export may replace.
    static bool isEarlierReport(const QString& path);

    static QString applicationVersion();
    static QString anonymousID(const QString& path);
    static QJsonObject statusSummary(const bindings::StatusSnapshot& snapshot);
};

}  // namespace corvane::store
