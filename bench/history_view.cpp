// Shows the History page of a long history in the real window on the offscreen platform and
// prints:
//  - the time from making the window until its first frame is painted;
//  - the time from choosing History with its key (Ctrl+2, sent to the focused widget of the
//    window), once the open's own reads have ended, until the table
//    paints its first 100 rows, next to plain `git log --topo-order -n 100` printing the same
//    fields (target: ratio at most 1.2, or git + 15 ms), with the longest stall meanwhile
//    (target: none over 50 ms);
//  - scrolling the table page by page to the end of the history (or until row `rows` is at its
//    top): the longest main-thread stall and the 99th percentile, measured as the lateness of a
//    2 ms timer (target: no stall over 50 ms), with the main thread's own longest work between
//    two ticks of that timer;
//  - a refresh that reads the loaded rows again, with a new commit on top: the same stalls, and
//    the time the views take over the refreshed list;
//  - what one appended page costs the main thread once the store has it (every view that
//    follows the list), at 1,000, 10,000 and 100,000 loaded rows (target: flat);
//  - the process's peak resident memory where the scroll ended (target: at most 340 MiB for a
//    fully loaded history of 1,000,000 commits).
//
//   history_view [commits | repository] [rows]
//
// A number generates a history of that many commits (default 1,000,000; every 50th merges a
// short side branch) through git fast-import, kept between runs (see kept_repository.h); a path
// measures that repository (a clone of git.git, for example) instead. `rows` is how far to
// scroll (default: the whole history). The offscreen platform has no round trips to a display
// server: where Xvfb is installed, the first frame and the History page are measured once more
// in a real window on a desktop of the run's own (an Xvfb server and a session bus, see
// real_window.h), started on the processors the benchmark runs on (they inherit them), before
// the offscreen window is made. Run with QT_QPA_PLATFORM=xcb and DISPLAY naming a server to
// measure everything there instead.

#include <QAbstractItemModel>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "first_frame.h"
#include "kept_repository.h"
#include "merged_history.h"
#include "open_settled.h"
#include "platform/allocator.h"
#include "platform/worker_priority.h"
#include "program_name.h"
#include "real_window.h"
#include "serve_until.h"
#include "shell/launch.h"
#include "stall_meter.h"
#include "store/repository_store.h"
#include "support/test_environment.h"
#include "views/history/history_table_view.h"
#include "views/history/history_view.h"
#include "windows/repository_window.h"

namespace {

using namespace corvane;
using bench::StallMeter;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double plainGitLog(const fs::path& root) {
    std::vector<double> times;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        bench::runInSessionOrExit(
            {"git", "-C", root.string(), "log", "-z", "--topo-order", "-n", "100",
             "--decorate=full", "--no-color",
             "--format=%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%ct%x00%s%x00%D", "HEAD"});
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// The kernel's peak mark starts again from the current size: a history made in this run built
// its whole fast-import stream in memory, which is no part of what the window holds.
void restartPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Notes when the table's rows are painted.
class PaintWatch : public QObject {
  public:
    std::function<void()> painted;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && painted) {
            for (QObject* up = watched; up; up = up->parent()) {
                if (qobject_cast<views::HistoryTableView*>(up)) {
                    painted();
                    break;
                }
            }
        }
        return false;
    }
};

void printPageHeader() {
    std::printf("\n%-34s %9s %9s %9s %7s %9s %9s %9s\n", "History chosen to 100 rows (ms)",
                "1st frame", "git log", "page", "ratio", "git + 15", "max stall", "own cpu");
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does, before any thread starts.
    corvane::platform::setUpAllocator();
    corvane::platform::setUpWorkerPriority();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::prepare_test_environment();
    const bool inRealWindowRun = bench::inRealWindowRun();
    QApplication application(argc, argv);
    corvane::bench::nameAsTheProgram();
    // As the program does at its start: the window does not read them on the main thread.
    const std::jthread startupCaches = corvane::shell::readStartupCachesOffMainThread();
    const bool offscreen = QGuiApplication::platformName() == QStringLiteral("offscreen");
    const std::string subject = argc > 1 ? argv[1] : "1000000";
    const std::size_t target =
        argc > 2 ? std::strtoul(argv[2], nullptr, 10) : std::numeric_limits<int>::max();

    fs::path root;
    bool generated = false;
    if (!subject.empty() && std::all_of(subject.begin(), subject.end(), ::isdigit)) {
        const std::size_t commits = std::strtoul(subject.c_str(), nullptr, 10);
        generated = true;
        const auto buildStart = Clock::now();
        root = bench::keptFolder(
            "history-view-" + std::to_string(commits) + "-v1", [&](const fs::path& folder) {
                bench::buildMergedHistory(folder, commits, 1400000000LL);
                bench::runInSessionOrExit(
                    {"git", "-C", folder.string(), "update-ref", "refs/bench/generated", "main"});
            });
        // The refresh below commits on top: each run starts from the generated history.
        bench::runInSessionOrExit(
            {"git", "-C", root.string(), "reset", "-q", "--hard", "refs/bench/generated"});
        if (!inRealWindowRun) {
            std::printf("history: %zu commits, a merge every 50, ready in %.1f s\n", commits,
                        millisecondsSince(buildStart) / 1000);
        }
    } else {
        root = fs::canonical(subject);
        if (!inRealWindowRun) {
            std::printf("repository: %s\n", root.c_str());
        }
    }
    restartPeakResident();
    if (!inRealWindowRun) {
        printPageHeader();
    }
    // The real window first, while no other window of the repository is open in this run.
    if (!inRealWindowRun && offscreen) {
        // The run in the real window is given the history's size alone.
        if (std::optional<bench::RealDesktop> desktop = bench::RealDesktop::start()) {
            if (!bench::runInRealWindow(*desktop, std::min(argc, 2), argv)) {
                std::printf("%-34s failed\n", "X window (Xvfb)");
            }
        } else {
            std::printf("%-34s skipped: Xvfb or dbus-daemon could not be started\n",
                        "X window (Xvfb)");
        }
    }
    const double git = plainGitLog(root);

    bench::FirstFrame frame;
    const auto windowStart = Clock::now();
    auto* window = new windows::RepositoryWindow({}, QString::fromStdString(root.string()));
    frame.watch(window);
    window->resize(1400, 900);
    window->show();
    store::RepositoryStore& store = window->store();
    bench::serveUntil([&] {
        return frame.shown() && store.snapshot() != nullptr && !store.isOpening() &&
               !store.isRefreshInFlight();
    });
    const double firstFrame =
        std::chrono::duration<double, std::milli>(*frame.at - windowStart).count();
    // History is chosen once the open's own later reads have ended, so that the page is measured
    // against git alone, not against the tail of the open.
    bench::serveUntilOpenSettled(store);
    // The user's key reaches a window that is active, as the one they type into is.
    window->activateWindow();
    bench::serveUntil([&] { return QApplication::activeWindow() == window; });

    // Connected before the page, which connects when it is made, and after it: the time between
    // is what every view following the list spends on a change of it.
    Clock::time_point changeStart;
    std::size_t rowsBefore = 0;
    QObject::connect(&store, &store::RepositoryStore::changed, [&](store::StoreProperty property) {
        if (property == store::StoreProperty::historyCommits) {
            changeStart = Clock::now();
        }
    });

    PaintWatch watch;
    application.installEventFilter(&watch);
    bool counting = true;
    StallMeter meter([&counting] { return counting; });
    meter.start();
    const auto start = Clock::now();
    double firstRows = 0;
    views::HistoryTableView* table = nullptr;
    watch.painted = [&] {
        if (firstRows == 0 && table && table->model()->rowCount() >= 100) {
            firstRows = millisecondsSince(start);
        }
    };
    // As the user chooses the page: the key goes to the widget that has the focus.
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && focused->window() == window ? focused : window, Qt::Key_2,
                    Qt::ControlModifier);
    bench::serveUntil([&] {
        if (!table) {
            for (views::HistoryView* view : window->findChildren<views::HistoryView*>()) {
                table = view->table();
            }
        }
        return firstRows > 0 || store.historyError().has_value();
    });
    meter.stop();
    if (store.historyError()) {
        std::fprintf(stderr, "history: %s\n", store.historyError()->toStdString().c_str());
        return 1;
    }
    const double firstStall = meter.longest();
    const double firstCpu = meter.longestCpu();
    watch.painted = nullptr;
    std::printf("%-34s %9.1f %9.1f %9.1f %7.2f %9.1f %9.1f %9.1f\n",
                offscreen ? "offscreen window" : bench::platformHeading().c_str(), firstFrame, git,
                firstRows, firstRows / git, git + 15, firstStall, firstCpu);
    if (inRealWindowRun) {
        delete window;
        return 0;
    }

    std::map<std::size_t, double> appendCosts;
    bool measuringAppends = true;
    // The longest time the views spent on one new list during the refresh.
    bool measuringRefresh = false;
    double refreshViews = 0;
    QObject::connect(&store, &store::RepositoryStore::changed, [&](store::StoreProperty property) {
        if (property == store::StoreProperty::historyCommits && measuringAppends) {
            appendCosts[rowsBefore] = millisecondsSince(changeStart);
            rowsBefore = store.historyCommits().size();
        }
        if (property == store::StoreProperty::historyCommits && measuringRefresh) {
            refreshViews = std::max(refreshViews, millisecondsSince(changeStart));
        }
    });
    rowsBefore = store.historyCommits().size();

    QScrollBar& bar = *table->verticalScrollBar();
    meter.start();
    const auto scrollStart = Clock::now();
    long peakAtTarget = 0;
    bench::serveUntil([&] {
        if (store.historyError()) {
            return true;
        }
        if (table->rowAt(0) >= static_cast<int>(target) ||
            (!store.hasMoreHistory() && bar.value() == bar.maximum() &&
             !store.isLoadingHistory())) {
            return true;
        }
        bar.setValue(bar.value() + bar.pageStep());
        return false;
    });
    const double scrolled = millisecondsSince(scrollStart);
    meter.stop();
    const double scrollStall = meter.longest();
    const double scrollP99 = meter.percentile99();
    const double scrollCpu = meter.longestCpu();
    const int topRow = table->rowAt(0);
    const std::size_t loadedRows = store.historyCommits().size();
    measuringAppends = false;
    peakAtTarget = peakResidentKiB();
    if (store.historyError()) {
        std::fprintf(stderr, "history: %s\n", store.historyError()->toStdString().c_str());
        return 1;
    }

    // A refresh keeps the rows loaded and reads them all again; the table takes the new list,
    // with a new commit on top in a generated history.
    if (generated) {
        bench::runInSessionOrExit(
            {"git", "-C", root.string(), "commit", "-q", "--allow-empty", "-m", "newest"});
    }
    meter.start();
    measuringRefresh = true;
    const auto refreshStart = Clock::now();
    store.invalidateHistory();
    bench::serveUntil([&] {
        return store.historyError().has_value() ||
               (!store.isLoadingHistory() && !store.isRefreshInFlight());
    });
    const double refreshed = millisecondsSince(refreshStart);
    meter.stop();
    const double refreshStall = meter.longest();
    const double refreshP99 = meter.percentile99();
    const double refreshCpu = meter.longestCpu();
    measuringRefresh = false;

    // The stall is how late the main thread served a 2 ms timer, which on a loaded machine is
    // much the scheduler's; its own cpu is the longest work it did between two ticks.
    std::printf("\n%-34s %12s %12s %12s %12s\n", "(ms)", "scrolling", "max stall", "p99 stall",
                "max own cpu");
    std::printf(
        "%-34s %12.1f %12.1f %12.1f %12.1f\n",
        ("paged to row " + std::to_string(topRow) + " of " + std::to_string(loadedRows)).c_str(),
        scrolled, scrollStall, scrollP99, scrollCpu);
    std::printf("%-34s %12.1f %12.1f %12.1f %12.1f\n", "refresh keeping the rows", refreshed,
                refreshStall, refreshP99, refreshCpu);
    std::printf("%-34s %12.1f\n", "  views taking the refreshed list", refreshViews);
    std::printf("\n%-34s %12s\n", "one appended page (ms)", "views");
    for (const std::size_t mark : {std::size_t{1000}, std::size_t{10000}, std::size_t{100000}}) {
        // The median of the five appends nearest the mark.
        std::vector<std::pair<std::size_t, double>> near(appendCosts.begin(), appendCosts.end());
        std::sort(near.begin(), near.end(), [mark](const auto& left, const auto& right) {
            const auto distance = [mark](std::size_t rows) {
                return rows > mark ? rows - mark : mark - rows;
            };
            return distance(left.first) < distance(right.first);
        });
        near.resize(std::min<std::size_t>(near.size(), 5));
        if (near.empty()) {
            continue;
        }
        std::vector<double> costs;
        for (const auto& [rows, cost] : near) {
            costs.push_back(cost);
        }
        std::sort(costs.begin(), costs.end());
        const std::string label = "at " + std::to_string(near.front().first) + " rows";
        std::printf("%-34s %12.2f\n", label.c_str(), costs[costs.size() / 2]);
    }
    std::printf("\npeak resident memory at %zu loaded rows%s: %.1f MiB\n", loadedRows,
                store.hasMoreHistory() ? "" : " (the whole history)", peakAtTarget / 1024.0);
    std::printf(
        "targets: ratio at most 1.2 or git + 15 ms; no stall over 50 ms; append cost "
        "flat; at most 340 MiB for 1,000,000 loaded commits\n");
    delete window;
    return 0;
}
