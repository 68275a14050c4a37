// Opens ten repositories as ten tabs of one real window, one of them a
// 100,000-file tree, and prints the time from the first open until the last tab's file lists are
// shown, and how long the main thread was kept from its events meanwhile: the longest stall and
// the 99th percentile, measured as the lateness of a 2 ms timer from the first tab's creation
// on, and the main thread's own CPU time between two ticks at most. The main thread's own CPU time
// of the synchronous start (the window and the nine other opens, before the first turn of the event
// loop) is printed apart, and with what the start left to the events already queued behind it:
// unlike the stalls, they do not depend on the load. For the longest stall it prints when it
// began, and the main thread's own CPU time and its time waiting for a processor within it.
// The rows run on the offscreen platform and once more in a real window on a desktop of the
// run's own, an Xvfb server and a session bus (see real_window.h).
//
//   tabs_open [files]   (default 100,000 files in the large tree)

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kept_repository.h"
#include "platform/allocator.h"
#include "platform/worker_priority.h"
#include "program_name.h"
#include "real_window.h"
#include "serve_until.h"
#include "shell/launch.h"
#include "shell/main_window_content.h"
#include "stall_meter.h"
#include "store/repository_store.h"
#include "support/process.h"
#include "support/test_environment.h"
#include "windows/repository_tab_workspace.h"
#include "windows/repository_window.h"

namespace {

using namespace corvane;
using bench::StallMeter;
using bench::threadCpuMilliseconds;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t per_directory = 100;
constexpr int tabCount = 10;
constexpr int largeTab = 4;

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

void makeRepository(const fs::path& root, std::size_t files) {
    for (std::size_t index = 0; index < files; ++index) {
        const fs::path path = root / ("d" + std::to_string(index / per_directory)) /
                              ("f" + std::to_string(index) + ".txt");
        if (index % per_directory == 0) {
            fs::create_directories(path.parent_path());
        }
        test::write_file(path, "file " + std::to_string(index) + "\n");
    }
    runOrExit({"git", "-C", root.string(), "init", "-q"});
    runOrExit({"git", "-C", root.string(), "add", "-A"});
    // No automatic repack of the new objects runs in the background while the bench measures.
    runOrExit({"git", "-C", root.string(), "-c", "gc.auto=0", "commit", "-q", "-m", "tree"});
    // A few changes, so that the lists have rows.
    for (std::size_t index = 0; index < std::min<std::size_t>(files, 20); ++index) {
        test::write_file(root / "d0" / ("f" + std::to_string(index) + ".txt"), "edited\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does, before any thread starts.
    corvane::platform::setUpAllocator();
    corvane::platform::setUpWorkerPriority();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::prepare_test_environment();
    QApplication application(argc, argv);
    corvane::bench::nameAsTheProgram();
    // As the program does at its start: the window does not read them on the main thread.
    const std::jthread startupCaches = corvane::shell::readStartupCachesOffMainThread();
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;

    const auto buildStart = Clock::now();
    const fs::path root = bench::keptFolder(
        "tabs-open-" + std::to_string(files) + "-v1", [files](const fs::path& made) {
            for (int index = 0; index < tabCount; ++index) {
                makeRepository(made / ("repo" + std::to_string(index)),
                               index == largeTab ? files : 200);
            }
        });
    std::vector<fs::path> repositories;
    for (int index = 0; index < tabCount; ++index) {
        repositories.push_back(root / ("repo" + std::to_string(index)));
    }
    if (!bench::inRealWindowRun()) {
        std::printf("%d repositories, tab %d with %zu files, ready in %.1f s\n", tabCount,
                    largeTab + 1, files, millisecondsSince(buildStart) / 1000);
    }
    std::printf("\n== %s\n", bench::platformHeading().c_str());

    StallMeter meter([] { return true; });
    meter.start();
    const auto start = Clock::now();
    const double startCpu = threadCpuMilliseconds();
    auto* window =
        new windows::RepositoryWindow({}, QString::fromStdString(repositories.front().string()));
    window->show();
    for (int index = 1; index < tabCount; ++index) {
        window->workspace().openRepository(
            store::RepositoryPath::resolve(QString::fromStdString(repositories[index].string())));
    }
    const double synchronousCpu = threadCpuMilliseconds() - startCpu;
    double queuedCpu = 0;
    QMetaObject::invokeMethod(
        &application, [&] { queuedCpu = threadCpuMilliseconds() - startCpu; },
        Qt::QueuedConnection);
    // The last tab is in front; every tab makes its store, some in later turns.
    const QList<windows::RepositoryTabSession*> tabs = window->workspace().tabs();
    const windows::RepositoryTabSession& lastTab = *tabs.back();
    // The lists show once the store has the status and the tab's pages are built.
    const auto listed = [&] {
        const store::RepositoryStore* last = lastTab.store();
        const auto* content = qobject_cast<const shell::MainWindowContent*>(lastTab.contentHost());
        return last && ((last->snapshot() && !last->isOpening() && !last->isRefreshInFlight() &&
                         content && content->isBuilt()) ||
                        (last->presentedError() && !last->isOpening()));
    };
    bench::serveUntil(listed);
    const double toLastLists = millisecondsSince(start);
    // Every other tab finishes its open too; the stall meter keeps counting until then.
    const auto allOpen = [&] {
        return std::all_of(tabs.begin(), tabs.end(), [](const windows::RepositoryTabSession* tab) {
            const store::RepositoryStore* store = tab->store();
            return store && !store->isOpening() && !store->isRefreshInFlight();
        });
    };
    bench::serveUntil([&] { return allOpen(); });
    const double toAllOpen = millisecondsSince(start);
    QCoreApplication::processEvents();
    meter.stop();
    if (const std::optional<QString> error = lastTab.store()->presentedError()) {
        std::fprintf(stderr, "%s\n", error->toStdString().c_str());
        return 1;
    }
    std::printf("%-28s %12s %12s %12s %12s %12s %12s %12s\n", "tabs (ms)", "last lists", "all open",
                "max stall", "p99 stall", "stall cpu", "start cpu", "start+queued");
    std::printf("%-28s %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f\n", "10 tabs, one large",
                toLastLists, toAllOpen, meter.longest(), meter.percentile99(), meter.longestCpu(),
                synchronousCpu, queuedCpu);
    std::printf("%-28s %12s %12s %12s\n", "longest stall (ms)", "began", "own cpu", "runnable");
    std::printf("%-28s %12.1f %12.1f %12.1f\n", "", meter.longestStallBegan(),
                meter.longestStallCpu(), meter.longestStallWait());
    std::printf("target: no stall over 50 ms\n");
    window->closeNow();
    QCoreApplication::processEvents();
    return bench::alsoInRealWindow(argc, argv) ? 0 : 1;
}
