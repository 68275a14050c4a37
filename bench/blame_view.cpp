// Opens the file inspection window of the real application on the offscreen platform and prints,
// for five rounds with their minimum, median and maximum, and the ratios taken within each round
// against the mean of a git run just before the window's and one just after it:
//  - the time from asking for the blame of a 50,000-line file with a deep history until the
//    table has painted its first blamed rows, next to the first output of plain
//    `git blame --incremental` of the same arguments (target: ratio at most 1.5);
//  - the time until the last range is shown, next to the whole of that git run and of
//    `git blame --line-porcelain` (target: ratio at most 1.1), and the longest main-thread stall
//    until then, measured as the lateness of a 2 ms timer (target: none over 50 ms), and the
//    longest stall from closing the inspection until its table is gone;
//  - the time from asking for the history of a file with 5,000 commits until its first row is
//    painted, next to the first byte of plain git log with the inspection's own arguments, in
//    five rounds without a commit-graph file (target: ratio at most 1.2) and five with one that
//    git commit-graph write makes (target: ratio at most 2), with the longest stall;
//  - for each figure set beside git, git's run after the window divided by its run before.
//
//   blame_view [commits] [history]
//
// `commits` is how many commits rewrite parts of the large file (default 200; each rewrites every
// line whose number leaves that commit's remainder, so the blame walks all of them). `history`
// measures only the file history, in seconds instead of the blame's minute, so that many runs can
// be compared. The repository is kept between runs (see kept_repository.h).
//
// The rows run on the offscreen platform and once more in a real window on an Xvfb server of
// the run's own (see real_window.h).

#include <QAbstractItemModel>
#include <QApplication>
#include <QPointer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_processes.h"
#include "client/thread_hand_off.h"
#include "commit_graph.h"
#include "history/file_history.h"
#include "kept_repository.h"
#include "open_settled.h"
#include "program_name.h"
#include "real_window.h"
#include "run_in_session.h"
#include "serve_until.h"
#include "shell/launch.h"
#include "spread.h"
#include "stall_meter.h"
#include "store/repository_store.h"
#include "support/test_environment.h"
#include "timed_git.h"
#include "views/history/history_table_view.h"
#include "views/inspection/blame_table_view.h"
#include "views/inspection/file_inspection_store.h"
#include "windows/repository_window.h"

namespace {

using namespace corvane;
using bench::StallMeter;
using bench::threadCpuMilliseconds;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int largeFileLines = 50000;
constexpr int historyCommits = 5000;
constexpr int blameRounds = 5;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 5,000 commits that each change history.txt, then `rewrites` commits that each rewrite the
// lines of large.txt whose number leaves their remainder.
void buildRepository(const fs::path& root, int rewrites) {
    bench::runInSessionOrExit({"git", "init", "-q", "-b", "main", root.string()});
    std::ostringstream stream;
    long long time = 1400000000LL;
    const auto header = [&](const std::string& subject) {
        time += 60;
        stream << "commit refs/heads/main\nauthor A U Thor <a@example.com> " << time
               << " +0000\ncommitter A U Thor <a@example.com> " << time << " +0000\ndata "
               << subject.size() << "\n"
               << subject << "\n";
    };
    const auto file = [&](const std::string& path, const std::string& content) {
        stream << "M 100644 inline " << path << "\ndata " << content.size() << "\n"
               << content << "\n";
    };
    std::vector<int> version(largeFileLines, 0);
    const auto largeFile = [&] {
        std::string content;
        content.reserve(largeFileLines * 24);
        for (int line = 0; line < largeFileLines; ++line) {
            content += "line " + std::to_string(line + 1) + " version " +
                       std::to_string(version[line]) + "\n";
        }
        return content;
    };
    for (int index = 0; index < historyCommits; ++index) {
        header("history change " + std::to_string(index));
        file("history.txt", "version " + std::to_string(index) + "\n");
        if (index == 0) {
            file("large.txt", largeFile());
        }
        stream << "\n";
    }
    for (int rewrite = 1; rewrite <= rewrites; ++rewrite) {
        for (int line = 0; line < largeFileLines; ++line) {
            if (line % rewrites == rewrite - 1) {
                version[line] = rewrite;
            }
        }
        header("rewrite " + std::to_string(rewrite));
        file("large.txt", largeFile());
        stream << "\n";
    }
    bench::runInSessionOrExit({"git", "-C", root.string(), "fast-import", "--quiet"}, stream.str());
    bench::runInSessionOrExit({"git", "-C", root.string(), "reset", "-q", "--hard", "main"});
}

void waitUntil(const std::function<bool()>& condition) {
    bench::serveUntil(condition);
}

// Notes when a widget of the watched kind paints.
template <class Watched>
class PaintWatch : public QObject {
  public:
    std::function<void(Watched&)> painted;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && painted) {
            for (QObject* up = object; up; up = up->parent()) {
                if (auto* watched = qobject_cast<Watched*>(up)) {
                    painted(*watched);
                    break;
                }
            }
        }
        return false;
    }
};

struct Measured {
    double shown = 0;
    // Until the load ended and the table painted what it loaded.
    double whole = 0;
    double stall = 0;
    // The CPU time of the whole program and of its main thread until then, git's not counted.
    double cpu = 0;
    double mainCpu = 0;
    // The longest stall from closing the inspection until its table is gone.
    double closeStall = 0;
};

double processCpuMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto milliseconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

// Asks the store for the inspection and waits until a table of the kind paints rows.
template <class Table>
Measured measureInspection(QApplication& application, store::RepositoryStore& store,
                           store::RepositoryFileAction action, const std::string& path) {
    PaintWatch<Table> watch;
    application.installEventFilter(&watch);
    StallMeter meter([] { return true; });
    Measured measured;
    const double cpuBefore = processCpuMilliseconds();
    const double mainCpuBefore = threadCpuMilliseconds();
    const auto start = Clock::now();
    bool ended = false;
    watch.painted = [&](Table& table) {
        const std::shared_ptr<views::FileInspectionStore> inspection =
            views::shownFileInspection(store);
        if (!inspection || table.model()->rowCount() == 0) {
            return;
        }
        // The blame's lines are shown with the first ranges git blamed in them.
        if (measured.shown == 0) {
            measured.shown = millisecondsSince(start);
        }
        if (ended && measured.whole == 0) {
            measured.whole = millisecondsSince(start);
        }
    };
    meter.start();
    store.openFileInspection(action, {store::PathBytes(path.begin(), path.end()),
                                      QString::fromStdString(path), std::nullopt, false});
    waitUntil([&] {
        const std::shared_ptr<views::FileInspectionStore> inspection =
            views::shownFileInspection(store);
        if (inspection && inspection->error()) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(),
                         inspection->error()->toStdString().c_str());
            std::exit(1);
        }
        if (inspection && !inspection->isLoading() && measured.shown > 0 && !ended) {
            // The next paint shows what the load ended with.
            ended = true;
            for (QWidget* widget : QApplication::allWidgets()) {
                if (auto* table = qobject_cast<Table*>(widget)) {
                    table->viewport()->update();
                }
            }
        }
        return measured.whole > 0;
    });
    meter.stop();
    application.removeEventFilter(&watch);
    measured.stall = meter.longest();
    measured.cpu = processCpuMilliseconds() - cpuBefore;
    measured.mainCpu = threadCpuMilliseconds() - mainCpuBefore;
    // The inspection's table: the repository window has tables of the kind too.
    QPointer<Table> shownTable;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* table = qobject_cast<Table*>(widget);
        if (table && table->window()->objectName() == QStringLiteral("Corvane.fileInspection")) {
            shownTable = table;
        }
    }
    meter.start();
    store.assignFileInspectionRequest(std::nullopt);
    waitUntil([&] { return shownTable.isNull(); });
    meter.stop();
    measured.closeStall = meter.longest();
    // What the close left to end or free goes before the next run is timed, git's or the
    // window's.
    waitUntil([] { return !bench::hasChildProcesses(); });
    client::backgroundPool().waitForDone();
    return measured;
}

// A commit-graph file written is a change in the git folder: once its monitor's wait has passed,
// the window reads the status again. That read ends before the next round is timed, or it is
// timed with that round's first rows.
void serveUntilRefreshedAfterChange(store::RepositoryStore& store) {
    const auto changed = Clock::now();
    bool refreshed = false;
    waitUntil([&] {
        refreshed = refreshed || store.isRefreshInFlight();
        return refreshed ||
               Clock::now() - changed > 3 * store::RepositoryStore::changeMonitorDebounce;
    });
    bench::serveUntilOpenSettled(store);
}

// Git runs before and after the window in each round, and the window is set beside the mean of
// the two runs: this machine's speed drifts within a round by more than the window's own costs,
// and a drift that is steady over the round cancels out. `gitTimes` are what `git` adds to. The
// matching vector of `gitAgainstItself` gets git's run after the window divided by its run
// before: how far a ratio within a round strays when nothing but git runs, which on a loaded
// machine is more than any target allows.
void besideGit(const std::function<void()>& git, const std::function<void()>& window,
               std::initializer_list<std::vector<double>*> gitTimes,
               std::initializer_list<std::vector<double>*> gitAgainstItself) {
    git();
    window();
    git();
    const auto* itself = gitAgainstItself.begin();
    for (std::vector<double>* times : gitTimes) {
        const double after = times->back();
        times->pop_back();
        if (itself != gitAgainstItself.end()) {
            (*itself++)->push_back(after / times->back());
        }
        times->back() = (times->back() + after) / 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::prepare_test_environment();
    QApplication application(argc, argv);
    corvane::bench::nameAsTheProgram();
    std::printf("== %s\n", corvane::bench::platformHeading().c_str());
    // As the program does at its start: the window does not read them on the main thread.
    const std::jthread startupCaches = corvane::shell::readStartupCachesOffMainThread();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool historyOnly = std::ranges::find(arguments, "history") != arguments.end();
    const int rewrites =
        !arguments.empty() && arguments[0] != "history" ? std::max(1, std::atoi(argv[1])) : 200;

    const auto buildStart = Clock::now();
    const fs::path root =
        bench::keptFolder("blame-view-" + std::to_string(rewrites) + "-v1",
                          [&](const fs::path& folder) { buildRepository(folder, rewrites); });
    std::printf(
        "large.txt: %d lines rewritten by %d commits; history.txt: %d commits; ready in "
        "%.1f s\n",
        largeFileLines, rewrites, historyCommits, millisecondsSince(buildStart) / 1000);
    // A run stopped while it measured with a commit-graph file left it behind.
    bench::removeCommitGraph(root);

    auto* window = new windows::RepositoryWindow({}, QString::fromStdString(root.string()));
    window->resize(1400, 900);
    window->show();
    store::RepositoryStore& store = window->store();
    bench::serveUntilOpenSettled(store);

    // The window blames the working file's contents on top of HEAD, as git does here.
    const auto gitBlame = [&](const char* format) {
        return bench::timedGit(
            root, {"blame", format, "--no-textconv", "--root", "--diff-algorithm=myers",
                   "--contents", (root / "large.txt").string(), "--", "large.txt"});
    };
    // Each round puts the window beside git's runs of the same round, and its ratios are taken
    // within the round: this machine's speed drifts over a run by more than the window's own
    // costs.
    std::vector<double> gitFirst, gitIncremental, gitPorcelain, shown, whole, stalls, cpu, mainCpu,
        closeStalls;
    std::vector<double> firstRatios, incrementalRatios, porcelainRatios, gitFirstItself,
        gitIncrementalItself;
    for (int round = 0; round < (historyOnly ? 0 : blameRounds); ++round) {
        const auto measureGit = [&] {
            const bench::GitTiming incremental = gitBlame("--incremental");
            gitFirst.push_back(incremental.first);
            gitIncremental.push_back(incremental.total);
            gitPorcelain.push_back(gitBlame("--line-porcelain").total);
        };
        const auto measureWindow = [&] {
            const Measured blame = measureInspection<views::BlameTableView>(
                application, store, store::RepositoryFileAction::blame, "large.txt");
            shown.push_back(blame.shown);
            whole.push_back(blame.whole);
            stalls.push_back(blame.stall);
            cpu.push_back(blame.cpu);
            mainCpu.push_back(blame.mainCpu);
            closeStalls.push_back(blame.closeStall);
        };
        besideGit(measureGit, measureWindow, {&gitFirst, &gitIncremental, &gitPorcelain},
                  {&gitFirstItself, &gitIncrementalItself});
        firstRatios.push_back(shown.back() / gitFirst.back());
        incrementalRatios.push_back(whole.back() / gitIncremental.back());
        porcelainRatios.push_back(whole.back() / gitPorcelain.back());
    }
    // The inspection's own walk of the file's history, to git's first byte, in rounds as the
    // blame's.
    const std::vector<std::string> follow =
        core::file_history::walk_arguments("HEAD", "history.txt", false);
    struct HistoryRounds {
        std::vector<double> git, shown, ratios, gitItself;
    };
    std::vector<double> historyStalls;
    const auto measureHistory = [&] {
        HistoryRounds rounds;
        for (int round = 0; round < blameRounds; ++round) {
            const auto measureGit = [&] {
                rounds.git.push_back(bench::timedGit(root, follow).first);
            };
            const auto measureWindow = [&] {
                const Measured history = measureInspection<views::HistoryTableView>(
                    application, store, store::RepositoryFileAction::fileHistory, "history.txt");
                rounds.shown.push_back(history.shown);
                historyStalls.push_back(history.stall);
            };
            besideGit(measureGit, measureWindow, {&rounds.git}, {&rounds.gitItself});
            rounds.ratios.push_back(rounds.shown.back() / rounds.git.back());
        }
        return rounds;
    };
    const HistoryRounds withoutGraph = measureHistory();
    bench::timedGit(root, {"commit-graph", "write", "--reachable", "--no-progress"});
    if (!bench::hasCommitGraph(root)) {
        std::fprintf(stderr, "git wrote no commit-graph file\n");
        return 1;
    }
    serveUntilRefreshedAfterChange(store);
    const HistoryRounds withGraph = measureHistory();
    // The kept repository goes on without one, as it was built.
    bench::removeCommitGraph(root);

    const auto times = [](const std::vector<double>& values) { return bench::spread(values); };
    const auto ratios = [](const std::vector<double>& values) {
        return bench::spread(values, "%.2f/%.2f/%.2f");
    };
    std::printf("\n%-34s %22s %22s %16s\n", "(ms, min/median/max of 5 rounds)", "git", "window",
                "ratio per round");
    if (!historyOnly) {
        std::printf("%-34s %22s %22s %16s\n", "blame: first blamed rows painted",
                    times(gitFirst).c_str(), times(shown).c_str(), ratios(firstRatios).c_str());
        std::printf("%-34s %22s %22s %16s\n", "  git's run after / before", "", "",
                    ratios(gitFirstItself).c_str());
        std::printf("%-34s %22s %22s %16s\n", "blame: last range painted",
                    times(gitIncremental).c_str(), times(whole).c_str(),
                    ratios(incrementalRatios).c_str());
        std::printf("%-34s %22s %22s %16s\n", "  git's run after / before", "", "",
                    ratios(gitIncrementalItself).c_str());
        std::printf("%-34s %22s %22s %16s\n", "  against --line-porcelain",
                    times(gitPorcelain).c_str(), times(whole).c_str(),
                    ratios(porcelainRatios).c_str());
        std::printf("%-34s %22s %22s\n", "blame: longest stall until then", "",
                    times(stalls).c_str());
        std::printf("%-34s %22s %22s\n", "blame: the window's CPU until then", "",
                    times(cpu).c_str());
        std::printf("%-34s %22s %22s\n", "  of it on the main thread", "", times(mainCpu).c_str());
        std::printf("%-34s %22s %22s\n", "blame closed: longest stall", "",
                    times(closeStalls).c_str());
    }
    std::printf("%-34s %22s %22s %16s\n", "history: first row, no commit-graph",
                times(withoutGraph.git).c_str(), times(withoutGraph.shown).c_str(),
                ratios(withoutGraph.ratios).c_str());
    std::printf("%-34s %22s %22s %16s\n", "  git's run after / before", "", "",
                ratios(withoutGraph.gitItself).c_str());
    std::printf("%-34s %22s %22s %16s\n", "  with a commit-graph", times(withGraph.git).c_str(),
                times(withGraph.shown).c_str(), ratios(withGraph.ratios).c_str());
    std::printf("%-34s %22s %22s %16s\n", "  git's run after / before", "", "",
                ratios(withGraph.gitItself).c_str());
    std::printf("%-34s %22s %22s\n", "history: longest stall until then", "",
                times(historyStalls).c_str());
    window->closeNow();
    delete window;
    return bench::alsoInRealWindow(argc, argv) ? 0 : 1;
}
