// Scrolls the history list of a long repository to its end through the store, page after page
// as the history table asks for them, and prints the total time against plain
// `git log --topo-order` printing the same fields, and how long the main thread was kept from
// its events meanwhile: the longest stall and the 99th percentile, measured as the lateness of a
// 2 ms timer. It scrolls twice: first without a commit-graph file, then with the one the core has
// git write after the slow first page, and says of each whether the file existed meanwhile.
// Targets: no stall over 50 ms; ratio at most 1.3.
//
//   history_scroll [commits]   (default 100,000; every 50th commit merges a short side branch)

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "merged_history.h"
#include "repository/write_activity.h"
#include "serve_until.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"

namespace {

using namespace corvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

fs::path commitGraph(const fs::path& root) {
    return root / ".git" / "objects" / "info" / "commit-graph";
}

// Git's maintenance writes the file as a chain of split files.
bool hasCommitGraph(const fs::path& root) {
    return fs::exists(commitGraph(root)) ||
           fs::exists(root / ".git" / "objects" / "info" / "commit-graphs" / "commit-graph-chain");
}

double plainGitLog(const fs::path& root) {
    std::vector<double> times;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        bench::runInSessionOrExit(
            {"git", "-C", root.string(), "log", "-z", "--topo-order", "--decorate=full",
             "--no-color", "--format=%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%ct%x00%s%x00%D",
             "HEAD"});
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

// The lateness of every tick of a fast timer: how long the main thread could not serve events.
class StallMeter {
  public:
    // `stage` names where the work stands, so that the longest stall can be placed.
    explicit StallMeter(std::function<std::size_t()> stage) : m_stage(std::move(stage)) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    std::size_t longestStage() const { return m_longestStage; }
    void start() {
        m_lateness.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The time since the last tick counts as a tick: the last turns before the stop stall too.
    void stop() {
        if (m_timer.isActive()) {
            tick();
        }
        m_timer.stop();
    }
    double longest() const {
        return m_lateness.empty() ? 0 : *std::max_element(m_lateness.begin(), m_lateness.end());
    }
    double percentile99() const {
        if (m_lateness.empty()) {
            return 0;
        }
        std::vector<double> sorted = m_lateness;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    }

  private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const double late = std::max<double>(0, (now - m_last) / 1e6 - interval);
        if (late > longest()) {
            m_longestStage = m_stage();
        }
        m_lateness.push_back(late);
        m_last = now;
    }
    static constexpr int interval = 2;
    std::function<std::size_t()> m_stage;
    std::size_t m_longestStage = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_lateness;
};

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::prepare_test_environment();
    QGuiApplication application(argc, argv);
    const std::size_t commits = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;

    test::TempDir folder("corvane-history-scroll");
    const fs::path root = fs::canonical(folder.path()) / "history";
    const auto buildStart = Clock::now();
    bench::buildMergedHistory(root, commits, 1600000000LL);
    std::printf("history: %zu commits, a merge every 50, built in %.1f s\n", commits,
                millisecondsSince(buildStart) / 1000);
    fs::remove(commitGraph(root));
    fs::remove_all(root / ".git" / "objects" / "info" / "commit-graphs");
    const std::uint64_t writesBefore = core::write_activity::active_git_write_count();

    QTemporaryDir settings;
    store::StoreEnvironment environment;
    environment.preferences = &settings::BackgroundSyncedSettings::forFile(
        settings.filePath(QStringLiteral("settings.ini")));
    environment.documentFolder = settings.path();
    store::RepositoryStore store({}, environment);
    store.setChangeMonitorFactory(nullptr);
    store.openRepository(store::RepositoryPath::resolve(QString::fromStdString(root.string())));
    bench::serveUntil(
        [&] { return !store.isOpening() && (store.snapshot() || store.presentedError()); });
    if (store.presentedError()) {
        std::fprintf(stderr, "open: %s\n", store.presentedError()->toStdString().c_str());
        return 1;
    }
    store.assignWorkspaceSection(store::WorkspaceSection::history);

    std::printf("%-40s %12s %12s %8s %12s %10s\n", "scroll to end (ms)", "git log", "store",
                "ratio", "max stall", "p99 stall");
    const auto scroll = [&](const char* title) {
        const bool graphBefore = hasCommitGraph(root);
        const double git = plainGitLog(root);
        std::size_t pages = 0;
        StallMeter meter([&pages] { return pages; });
        meter.start();
        const auto start = Clock::now();
        store.loadHistoryPage(true, true, false);
        ++pages;
        // As the table does when its last rows come into view: the next page once one is shown.
        double firstPage = 0;
        bench::serveUntil([&] {
            if (store.historyError()) {
                return true;
            }
            if (firstPage == 0 && !store.historyCommits().empty()) {
                firstPage = millisecondsSince(start);
            }
            if (!store.isLoadingHistory() && store.hasMoreHistory()) {
                store.loadHistoryPage(false, false, false);
                ++pages;
            }
            return !store.isLoadingHistory() && !store.hasMoreHistory();
        });
        const double total = millisecondsSince(start);
        meter.stop();
        if (store.historyError()) {
            std::fprintf(stderr, "history: %s\n", store.historyError()->toStdString().c_str());
            std::exit(1);
        }
        const bool graphAfter = hasCommitGraph(root);
        std::printf("%-40s %12.1f %12.1f %8.2f %12.1f %10.1f\n", title, git, total, total / git,
                    meter.longest(), meter.percentile99());
        std::printf(
            "  %zu rows, %zu pages, the first shown after %.1f ms; commit-graph file %s; "
            "the longest stall ended while page %zu was asked for\n",
            store.historyCommits().size(), pages, firstPage,
            graphBefore && graphAfter     ? "present throughout"
            : !graphBefore && !graphAfter ? "absent throughout"
            : graphAfter                  ? "written meanwhile"
                                          : "removed meanwhile",
            meter.longestStage());
    };
    scroll("without a commit-graph file at the start");
    // The core has git write the file after a slow first page; the second round waits for that
    // write, or makes the file itself when the first page was fast enough to write none.
    while (core::write_activity::active_git_write_count() > writesBefore && !hasCommitGraph(root)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!hasCommitGraph(root)) {
        bench::runInSessionOrExit(
            {"git", "-C", root.string(), "commit-graph", "write", "--reachable", "--no-progress"});
    }
    scroll("with the commit-graph file");
    std::printf("targets: no stall over 50 ms; ratio at most 1.3\n");
    store.shutdown();
    return 0;
}
