/*
 * Turns file system events into debounced refresh requests. The main thread drains the inotify
 * descriptor and captures the suppression flags; the single worker decodes and classifies the
 * bytes and posts the result back to the main thread. There the scopes merge into one pending
 * scope, which the handler gets once no further scope has come for the debounce interval. `start`
 * and `stop` each advance a generation number, and a result carrying an older one is dropped. Two
 * more delayed calls feed the same pending scope: the index check after the store's git work and
 * the periodic refresh past the watch limit.
 */
#include "monitor/repository_change_monitor.h"

#include <QCoreApplication>
#include <QPointer>

#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "client/core_calls.h"
#include "monitor/inotify_tree.h"

namespace corvane::monitor {

using monitor::RepositoryRefreshScope;

// A finer clock than the kernel's file times could read later than a change made just after it.
std::int64_t fileClockNow() {
    struct timespec time {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &time);
    // In nanoseconds, the unit `indexState` uses for file times: 2 s and 5 ns give 2,000,000,005.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

namespace {

constexpr std::size_t recentBatchLimit = 20;

// Runs `action` on the main thread unless the monitor is gone by then.
template <class Action>
void onMainThread(QPointer<RepositoryChangeMonitor> monitor, Action action) {
    // The application object receives the call because the monitor may be destroyed while it is
    // queued. The pointer is tested on the main thread, not on the worker that posts.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [monitor, action = std::move(action)]() mutable {
            if (monitor) {
                action(*monitor);
            }
        },
        Qt::QueuedConnection);
}

// A delayed call that has run is dropped after its own signal has returned.
void discardFiredCall(std::unique_ptr<QObject>& call) {
    // `reset` would delete the object while its callback is still on the stack. Releasing it also
    // leaves the pointer empty, so the callback can store its successor there. An empty pointer is
    // left alone.
    if (QObject* fired = call.release()) {
        fired->deleteLater();
    }
}

}  // namespace

RepositoryChangeMonitor::RepositoryChangeMonitor(const std::string& rootPath,
                                                 const std::string& gitDirectory,
                                                 const std::string& commonDirectory,
                                                 std::chrono::milliseconds debounceInterval,
                                                 Handler handler, ChangeMonitorOptions options,
                                                 QObject* parent)
    : QObject(parent),
      m_rootPath(canonicalPath(rootPath)),
      m_gitDirectory(canonicalPath(gitDirectory)),
      m_commonDirectory(canonicalPath(commonDirectory)),
      m_pathMappings(monitor::pathMappings({rootPath, gitDirectory, commonDirectory})),
      m_debounceInterval(debounceInterval),
      m_handler(std::move(handler)),
      m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : std::make_shared<MonitorClock>()),
      m_classificationQueue(std::make_unique<QThreadPool>()) {
    // One thread keeps the order of the queue: the first walk of the folders comes before the
    // batches read meanwhile, batches are classified as they arrived, and the release of the tree
    // comes last.
    m_classificationQueue->setMaxThreadCount(1);
}

RepositoryChangeMonitor::~RepositoryChangeMonitor() {
    // Has to come before the pool is moved away, since it queues the release of the tree on that
    // pool.
    stop();
    // A walk of a large tree may still run; it ends early and nothing waits for it here.
    std::vector<std::unique_ptr<QThreadPool>> pools;
    pools.push_back(std::move(m_classificationQueue));
    client::retirePools(std::move(pools));
}

ClassificationContext RepositoryChangeMonitor::classificationContext() const {
    return {m_rootPath, m_gitDirectory, m_commonDirectory, m_pathMappings};
}

bool RepositoryChangeMonitor::suppressesGitIndexNow() const {
    // The deadline itself is already outside the window: with a deadline at 500 ms, 499 is
    // suppressed and 500 is not.
    return m_isStatusReadActive ||
           (m_gitIndexSuppressionDeadline && m_clock->now() < *m_gitIndexSuppressionDeadline);
}

void RepositoryChangeMonitor::start(std::int64_t changedSince) {
    if (m_tree) {
        return;
    }
    m_tree = std::make_shared<InotifyTree>(
        watchedPaths({m_rootPath, m_gitDirectory, m_commonDirectory}),
        watchedPaths({m_gitDirectory, m_commonDirectory}), m_options.watchBudget);
    // Results of an earlier run may still be queued; they carry a smaller number and no longer
    // match.
    const std::int64_t generation = ++m_streamGeneration;
    // Connected before the walk is queued, so events that arrive during it are read and wait
    // behind it on the worker. Without a valid descriptor the walk is still queued, but no events
    // are read.
    if (m_tree->descriptor() >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_tree->descriptor(), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this,
                &RepositoryChangeMonitor::readEvents);
    }
    // Taken here because members belong to the main thread; the worker classifies with the state
    // at this moment, not with the state when its turn comes.
    const bool statusReadActive = m_isStatusReadActive;
    const bool suppress = suppressesGitIndexNow();
    const std::uint64_t receivedAt = m_clock->wallMilliseconds();
    m_classificationQueue->start([tree = m_tree, context = classificationContext(), changedSince,
                                  generation, monitor = QPointer(this), statusReadActive, suppress,
                                  receivedAt] {
        const ReceivedEvents changed = tree->watchAll(changedSince);
        Classified classified;
        classified.watchLimitReached = tree->watchLimitReached();
        if (!changed.paths.empty()) {
            classified.batch =
                classifyBatch(changed, context, suppress, statusReadActive, receivedAt);
        }
        onMainThread(monitor, [generation, classified = std::move(classified)](
                                  RepositoryChangeMonitor& self) mutable {
            self.finishWatchSetup(generation, std::move(classified));
        });
    });
}

void RepositoryChangeMonitor::finishWatchSetup(std::int64_t generation, Classified classified) {
    if (!m_tree || generation != m_streamGeneration) {
        return;
    }
    m_isWatching = true;
    if (classified.batch) {
        // Folders that changed while the watch was being set up count as one received batch.
        ++m_receivedBatchCount;
    }
    // The walk was never added to `m_batchesInFlight`, so it must not be subtracted: the count is
    // unsigned and would wrap below 0.
    applyClassified(generation, std::move(classified), false);
    emit watchingStarted();
}

void RepositoryChangeMonitor::stop() {
    // Makes results already on their way stale. They return before they subtract from
    // `m_batchesInFlight`, which is why that count is set to 0 below.
    ++m_streamGeneration;
    m_debounceCall.reset();
    m_pendingScope = RepositoryRefreshScope::none();
    m_isStatusReadActive = false;
    m_gitIndexSuppressionDeadline.reset();
    m_receivedBatchCount = 0;
    m_classifiedBatchCount = 0;
    m_ignoredBatchCount = 0;
    m_deliveredRefreshCount = 0;
    m_recentEventBatches.clear();
    m_isWatching = false;
    m_batchesInFlight = 0;
    m_watchLimitReached = false;
    m_watchLimitCall.reset();
    m_recordedIndex.reset();
    m_indexWindowCall.reset();
    if (m_tree) {
        // The notifier goes first, so that it never watches a closed descriptor. Moving `m_tree`
        // into the task leaves it empty, which makes `isRunning` false at once and lets `start`
        // begin anew.
        m_notifier.reset();
        m_tree->requestStop();
        // Closing a descriptor with many watches takes the kernel a while: not on this thread.
        m_classificationQueue->start([tree = std::move(m_tree)]() mutable { tree.reset(); });
    }
}

// The first walk is not included; `isWatching` tells when that is over.
bool RepositoryChangeMonitor::hasUnappliedEvents() const {
    if (m_batchesInFlight > 0) {
        return true;
    }
    if (!m_tree || m_tree->descriptor() < 0) {
        return false;
    }
    // A timeout of 0 asks the kernel without blocking and leaves the events in place for
    // `readEvents`.
    pollfd waiting{m_tree->descriptor(), POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
}

void RepositoryChangeMonitor::readEvents() {
    if (!m_tree) {
        return;
    }
    std::string bytes;
    char buffer[64 * 1024];
    // Reads until nothing is left, so the descriptor must be non-blocking: otherwise the read
    // after the last event would hold up the main thread. Each inotify read returns whole events,
    // so the joined bytes never hold a split one.
    for (;;) {
        const ssize_t count = ::read(m_tree->descriptor(), buffer, sizeof buffer);
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    if (bytes.empty()) {
        return;
    }
    // Everything drained in one go is one batch, however many events it holds.
    ++m_receivedBatchCount;
    const std::uint64_t receivedAt = m_clock->wallMilliseconds();
    const bool statusReadActive = m_isStatusReadActive;
    const bool suppress = suppressesGitIndexNow();
    // With no suppression the deadline is absent or past, so it can go. The recorded index stays
    // for `checkIndexAfterWindow`.
    if (!suppress && !statusReadActive) {
        m_gitIndexSuppressionDeadline.reset();
    }
    const std::int64_t generation = m_streamGeneration;
    ++m_batchesInFlight;
    m_classificationQueue->start(
        [tree = m_tree, bytes = std::move(bytes), context = classificationContext(), generation,
         monitor = QPointer(this), statusReadActive, suppress, receivedAt] {
            Classified classified;
            classified.batch =
                classifyBatch(tree->decode(bytes), context, suppress, statusReadActive, receivedAt);
            classified.watchLimitReached = tree->watchLimitReached();
            onMainThread(monitor, [generation, classified = std::move(classified)](
                                      RepositoryChangeMonitor& self) mutable {
                self.applyClassified(generation, std::move(classified), true);
            });
        });
}

void RepositoryChangeMonitor::applyClassified(std::int64_t generation, Classified classified,
                                              bool fromRead) {
    // Must come before the subtraction: `stop` has already zeroed the count for stale batches.
    if (!m_tree || generation != m_streamGeneration) {
        return;
    }
    if (fromRead) {
        --m_batchesInFlight;
    }
    if (classified.batch) {
        applyBatch(*classified.batch);
    }
    noteWatchLimit(classified.watchLimitReached);
}

void RepositoryChangeMonitor::applyBatch(const ClassifiedBatch& classified) {
    ++m_classifiedBatchCount;
    // An ignored batch still enters the recent ones, so the diagnostics show what was passed over.
    if (classified.scope.isEmpty()) {
        ++m_ignoredBatchCount;
    }
    // Makes room for one more: with 20 batches held, everything before the last 19 is erased,
    // which is the oldest one, and the push makes 20 again.
    if (m_recentEventBatches.size() >= recentBatchLimit) {
        m_recentEventBatches.erase(m_recentEventBatches.begin(),
                                   m_recentEventBatches.end() - (recentBatchLimit - 1));
    }
    m_recentEventBatches.push_back(classified.batch);
    scheduleScope(classified.scope);
}

void RepositoryChangeMonitor::scheduleScope(RepositoryRefreshScope scope) {
    if (scope.isEmpty()) {
        return;
    }
    m_pendingScope |= scope;
    // Replaces the call still waiting, so each scope restarts the delay. With an interval of 200
    // ms, scopes at 0 and 150 ms arrive as one merged refresh at 350 ms.
    m_debounceCall = m_clock->callAt(m_clock->now() + m_debounceInterval, [this] { deliver(); });
}

void RepositoryChangeMonitor::deliver() {
    discardFiredCall(m_debounceCall);
    // The call and the pending scope are cleared before the handler runs, so a change scheduled
    // from within it starts a delay of its own.
    const RepositoryRefreshScope scope =
        std::exchange(m_pendingScope, RepositoryRefreshScope::none());
    ++m_deliveredRefreshCount;
    m_handler(scope);
}

void RepositoryChangeMonitor::noteWatchLimit(bool reached) {
    // Only the first report starts the periodic refresh; if later batches did so too, each would
    // push the next refresh further back.
    if (!reached || m_watchLimitReached) {
        return;
    }
    m_watchLimitReached = true;
    refreshForWatchLimit();
}

// Past the watch limit changes in the working tree are no longer all seen: a refresh of the
// working tree every interval stands in for them.
void RepositoryChangeMonitor::refreshForWatchLimit() {
    discardFiredCall(m_watchLimitCall);
    if (!m_tree) {
        return;
    }
    m_watchLimitCall =
        m_clock->callAt(m_clock->now() + m_options.watchLimitRefreshInterval, [this] {
            scheduleScope(RepositoryRefreshScope::workingTree());
            refreshForWatchLimit();
        });
}

void RepositoryChangeMonitor::setStatusReadActive(bool active) {
    m_isStatusReadActive = active;
    // A status read cancels the waiting index check, and its end does not bring it back; that
    // takes a new deadline.
    if (active) {
        m_indexWindowCall.reset();
    }
}

void RepositoryChangeMonitor::setGitIndexSuppressionDeadline(std::optional<TimePoint> deadline) {
    m_gitIndexSuppressionDeadline = deadline;
    m_indexWindowCall.reset();
    // Without a tree the deadline is still kept and suppresses index events, but no index is
    // recorded or checked.
    if (!deadline || !m_tree) {
        m_recordedIndex.reset();
        return;
    }
    m_recordedIndex = indexState();
    m_indexWindowCall = m_clock->callAt(*deadline, [this] { checkIndexAfterWindow(); });
}

void RepositoryChangeMonitor::checkIndexAfterWindow() {
    discardFiredCall(m_indexWindowCall);
    if (m_isStatusReadActive || !m_recordedIndex) {
        return;
    }
    // Emptied as it is taken, so one recording is compared only once.
    const IndexState recorded = *std::exchange(m_recordedIndex, std::nullopt);
    if (!(indexState() == recorded)) {
        scheduleScope(RepositoryRefreshScope::workingTree());
    }
}

RepositoryChangeMonitor::IndexState RepositoryChangeMonitor::indexState() const {
    struct stat status {};
    const std::string path = m_gitDirectory + "/index";
    // Any failure counts as a missing index. Two missing ones compare equal, while an index that
    // appears or vanishes differs from the recorded state.
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    // Git replaces the index by renaming a new file over it, so the inode and change time can
    // reveal a rewrite that kept the size.
    return {
        true,
        static_cast<std::uint64_t>(status.st_dev),
        static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
        static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

RepositoryMonitorDiagnostics RepositoryChangeMonitor::diagnostics() const {
    RepositoryMonitorDiagnostics diagnostics;
    diagnostics.receivedBatchCount = m_receivedBatchCount;
    diagnostics.classifiedBatchCount = m_classifiedBatchCount;
    diagnostics.ignoredBatchCount = m_ignoredBatchCount;
    diagnostics.deliveredRefreshCount = m_deliveredRefreshCount;
    diagnostics.statusReadActive = m_isStatusReadActive;
    // Worked out at the time of the call; the flag in each recent batch is the one that batch was
    // classified with.
    diagnostics.suppressGitIndexChanges = suppressesGitIndexNow();
    diagnostics.recentBatches = m_recentEventBatches;
    diagnostics.watchLimitReached = m_watchLimitReached;
    return diagnostics;
}

monitor::ChangeMonitorFactory inotifyChangeMonitorFactory(ChangeMonitorOptions options) {
    return [options = std::move(options)](
               const bindings::RepositoryInfo& info, std::chrono::milliseconds debounce,
               std::function<void(monitor::RepositoryRefreshScope)> deliver)
               -> std::unique_ptr<monitor::ChangeMonitor> {
        // Each monitor gets a copy of the options: a clock given there is shared by all of them,
        // while an absent one makes each monitor create its own.
        return std::make_unique<RepositoryChangeMonitor>(info.rootPath, info.gitDirectory,
                                                         info.commonDirectory, debounce,
                                                         std::move(deliver), options);
    };
}

}  // namespace corvane::monitor
