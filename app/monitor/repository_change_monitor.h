#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/change_monitor.h"
#include "monitor/monitor_clock.h"
#include "monitor/refresh_classification.h"
#include "monitor/refresh_scope.h"
#include "monitor/repository_monitor_diagnostics.h"

namespace corvane::monitor {

class InotifyTree;

struct ChangeMonitorOptions {
    // Absent: the system's clocks and timers.
    std::shared_ptr<MonitorClock> clock;
    // At most this many folders are watched; absent, the system's limit alone decides.
    std::optional<std::size_t> watchBudget;
    // How often the working tree is refreshed once the watch limit has stopped the monitor
    // from watching all of it.
    std::chrono::milliseconds watchLimitRefreshInterval{10'000};
};

// Watches one open repository's working tree and git directories and tells the store which
// parts of the repository to reload. Every member is touched on the main thread only; events
// are turned into paths and classified on the monitor's one worker thread.
class RepositoryChangeMonitor : public QObject, public monitor::ChangeMonitor {
    Q_OBJECT

  public:
    using Handler = std::function<void(monitor::RepositoryRefreshScope)>;
    using TimePoint = MonitorClock::TimePoint;

    RepositoryChangeMonitor(const std::string& rootPath, const std::string& gitDirectory,
                            const std::string& commonDirectory,
                            std::chrono::milliseconds debounceInterval, Handler handler,
                            ChangeMonitorOptions options = {}, QObject* parent = nullptr);
    ~RepositoryChangeMonitor() override;

    void start(std::int64_t changedSince) override;
    // Stops watching and forgets everything pending; nothing is delivered after it.
    void stop() override;
    RepositoryMonitorDiagnostics diagnostics() const;

    // Written by the store around its own git work, whose index writes must not refresh again.
    bool isStatusReadActive() const override { return m_isStatusReadActive; }
    void setStatusReadActive(bool active) override;
    const std::optional<TimePoint>& gitIndexSuppressionDeadline() const {
        return m_gitIndexSuppressionDeadline;
    }
    // A deadline marks the end of the store's git work. Index events are ignored until then, so
    // the index as that work left it is recorded, and an index that differs once the deadline
    // has passed (an outside `git reset` in the meantime) asks for a working-tree refresh.
    void setGitIndexSuppressionDeadline(std::optional<TimePoint> deadline) override;
    TimePoint now() const override { return m_clock->now(); }

    const std::string& rootPath() const { return m_rootPath; }
    const std::string& gitDirectory() const { return m_gitDirectory; }
    const std::string& commonDirectory() const { return m_commonDirectory; }
    const std::vector<PathMapping>& pathMappings() const { return m_pathMappings; }

    bool isRunning() const { return m_tree != nullptr; }
    // True once every folder present at the start is watched.
    bool isWatching() const { return m_isWatching; }
    // Whether events wait to be read or are being classified.
    bool hasUnappliedEvents() const;

  signals:
    void watchingStarted();

  private:
    struct IndexState {
        bool exists = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        bool operator==(const IndexState&) const = default;
    };
    struct Classified {
        std::optional<ClassifiedBatch> batch;
        bool watchLimitReached = false;
    };

    ClassificationContext classificationContext() const;
    void readEvents();
    void applyClassified(std::int64_t generation, Classified classified, bool fromRead);
    void applyBatch(const ClassifiedBatch& classified);
    void finishWatchSetup(std::int64_t generation, Classified classified);
    void noteWatchLimit(bool reached);
    void scheduleScope(monitor::RepositoryRefreshScope scope);
    void deliver();
    void checkIndexAfterWindow();
    void refreshForWatchLimit();
    IndexState indexState() const;
    bool suppressesGitIndexNow() const;

    std::string m_rootPath;
    std::string m_gitDirectory;
    std::string m_commonDirectory;
    std::vector<PathMapping> m_pathMappings;
    std::chrono::milliseconds m_debounceInterval;
    Handler m_handler;
    ChangeMonitorOptions m_options;
    std::shared_ptr<MonitorClock> m_clock;
    std::unique_ptr<QThreadPool> m_classificationQueue;
    std::shared_ptr<InotifyTree> m_tree;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::int64_t m_streamGeneration = 0;
    monitor::RepositoryRefreshScope m_pendingScope;
    std::unique_ptr<QObject> m_debounceCall;
    bool m_isStatusReadActive = false;
    std::optional<TimePoint> m_gitIndexSuppressionDeadline;
    std::uint64_t m_receivedBatchCount = 0;
    std::uint64_t m_classifiedBatchCount = 0;
    std::uint64_t m_ignoredBatchCount = 0;
    std::uint64_t m_deliveredRefreshCount = 0;
    std::vector<RepositoryMonitorDiagnostics::EventBatch> m_recentEventBatches;

    bool m_isWatching = false;
    std::uint64_t m_batchesInFlight = 0;
    bool m_watchLimitReached = false;
    std::unique_ptr<QObject> m_watchLimitCall;
    std::optional<IndexState> m_recordedIndex;
    std::unique_ptr<QObject> m_indexWindowCall;
};

// The store's watch of a repository: this monitor, with the options given.
monitor::ChangeMonitorFactory inotifyChangeMonitorFactory(ChangeMonitorOptions options = {});

}  // namespace corvane::monitor
