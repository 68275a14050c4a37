// Watches a large tree the way a repository tab does and prints what that costs: the time and
// memory to put the watches in place over a 100,000-file, 10,000-folder tree, the delay from an
// edit to the refresh request (the 1.0 s debounce included and shown apart), and the refreshes
// and CPU time of an idle repository over a period, with the store's own refreshes running.
//
//   monitor_watch [idle seconds]   (default 60)

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "monitor/repository_change_monitor.h"
#include "program_name.h"
#include "store/repository_store.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"

namespace {

using namespace corvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The store's watch as the monitor it is.
monitor::RepositoryChangeMonitor* watchOf(const store::RepositoryStore& store) {
    return dynamic_cast<monitor::RepositoryChangeMonitor*>(store.changeMonitor());
}

constexpr int folders = 10'000;
constexpr int filesPerFolder = 10;
constexpr auto debounce = std::chrono::milliseconds(1000);

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void runOrExit(const std::vector<std::string>& command) {
    const test::ProcessResult result = test::run_process(command);
    if (result.exit_code != 0) {
        std::fprintf(stderr, "failed: %s\n", result.err.c_str());
        std::exit(1);
    }
}

// Serves events until `condition` holds; a bench that waits forever is stopped by its user.
template <class Condition>
void serveUntil(Condition condition) {
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Serves events for a period, sleeping in the event loop between them.
void serveFor(std::chrono::milliseconds period) {
    QEventLoop loop;
    QTimer::singleShot(period, &loop, &QEventLoop::quit);
    loop.exec();
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// The kernel's own count of this process's inotify watches.
std::size_t inotifyWatches() {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream info(entry.path());
        std::string line;
        while (std::getline(info, line)) {
            count += line.rfind("inotify wd:", 0) == 0 ? 1 : 0;
        }
    }
    return count;
}

double cpuMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

fs::path buildTree(const fs::path& root) {
    fs::create_directories(root);
    for (int folder = 0; folder < folders; ++folder) {
        const fs::path path =
            root / ("d" + std::to_string(folder / 100)) / ("d" + std::to_string(folder % 100));
        fs::create_directories(path);
        for (int file = 0; file < filesPerFolder; ++file) {
            std::ofstream(path / ("f" + std::to_string(file) + ".txt"))
                << folder << ' ' << file << '\n';
        }
    }
    runOrExit({"git", "-C", root.string(), "init", "-q", "-b", "main"});
    runOrExit({"git", "-C", root.string(), "add", "-A"});
    // No automatic packing in the background: its writes would count as activity.
    runOrExit({"git", "-C", root.string(), "config", "gc.auto", "0"});
    runOrExit({"git", "-C", root.string(), "commit", "-q", "-m", "tree"});
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    test::prepare_test_environment();
    QCoreApplication application(argc, argv);
    corvane::bench::nameAsTheProgram();

    test::TempDir dir("corvane-monitor-watch");
    auto start = Clock::now();
    const fs::path root = buildTree(dir / "repo");
    std::printf("tree: %d folders, %d files, built and committed in %.0f ms\n", folders,
                folders * filesPerFolder, millisecondsSince(start));
    const std::string git = (root / ".git").string();

    // The watches.
    std::vector<double> delays;
    {
        Clock::time_point delivered;
        bool wasDelivered = false;
        const long residentBefore = residentKilobytes();
        monitor::RepositoryChangeMonitor watcher(root.string(), git, git, debounce,
                                                 [&](monitor::RepositoryRefreshScope) {
                                                     delivered = Clock::now();
                                                     wasDelivered = true;
                                                 });
        start = Clock::now();
        watcher.start(monitor::fileClockNow());
        serveUntil([&] { return watcher.isWatching(); });
        const double watchTime = millisecondsSince(start);
        std::printf("watching: %.0f ms for %zu watches, resident memory +%ld KiB\n", watchTime,
                    inotifyWatches(), residentKilobytes() - residentBefore);
        serveFor(debounce * 2);

        // Edit to refresh request.
        for (int round = 0; round < 5; ++round) {
            wasDelivered = false;
            const auto edited = Clock::now();
            std::ofstream(root / "d50" / "d50" / "f5.txt") << "edit " << round << '\n';
            serveUntil([&] { return wasDelivered; });
            delays.push_back(std::chrono::duration<double, std::milli>(delivered - edited).count());
            serveFor(std::chrono::milliseconds(200));
        }
    }
    std::sort(delays.begin(), delays.end());
    std::printf(
        "edit to refresh request: median %.1f ms (%.1f ms after the %lld ms debounce), "
        "worst %.1f ms\n",
        delays[delays.size() / 2],
        delays[delays.size() / 2] - static_cast<double>(debounce.count()),
        static_cast<long long>(debounce.count()), delays.back());

    // An idle repository in a store, as a tab has it.
    store::RepositoryStore store({});
    store.openRepository(store::RepositoryPath::resolve(QString::fromStdString(root.string())));
    serveUntil([&] {
        return !store.isOpening() && !store.isRefreshInFlight() && watchOf(store) &&
               watchOf(store)->isWatching();
    });
    serveFor(debounce * 3);
    const std::int64_t generation = store.repositoryGeneration();
    const auto monitorBefore = watchOf(store)->diagnostics();
    const double cpuBefore = cpuMilliseconds();
    start = Clock::now();
    serveFor(std::chrono::seconds(idleSeconds));
    const double cpu = cpuMilliseconds() - cpuBefore;
    const double wall = millisecondsSince(start);
    const auto monitorAfter = watchOf(store)->diagnostics();
    std::printf("idle %d s: %lld refreshes, %llu event batches, %.1f ms CPU (%.3f%% of one core)\n",
                idleSeconds, static_cast<long long>(store.repositoryGeneration() - generation),
                static_cast<unsigned long long>(monitorAfter.receivedBatchCount -
                                                monitorBefore.receivedBatchCount),
                cpu, 100.0 * cpu / wall);
    // What woke an idle monitor, if anything did.
    const std::size_t idleBatches =
        std::min<std::size_t>(monitorAfter.recentBatches.size(),
                              monitorAfter.receivedBatchCount - monitorBefore.receivedBatchCount);
    for (std::size_t i = monitorAfter.recentBatches.size() - idleBatches;
         i < monitorAfter.recentBatches.size(); ++i) {
        const auto& batch = monitorAfter.recentBatches[i];
        for (const std::string& path : batch.samplePaths.value_or(std::vector<std::string>{})) {
            std::printf("  event: %s\n", path.c_str());
        }
    }
    return 0;
}
