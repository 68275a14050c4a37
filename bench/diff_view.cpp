// Shows two large diffs in the real window on the offscreen platform, unified and side by side,
// wrapped and not: a file of 1,000,000 new lines and a file whose one line is 5 MB (minified
// code, so the syntax colouring runs). For each it prints the time from selecting the change
// until the diff is on screen, the frame time while scrolling (the median and the slowest of
// the repaints after each scroll step), and the longest time the main thread was kept from its
// events over the whole run, measured as the lateness of a 2 ms timer. On a loaded machine that
// lateness is mostly the scheduler's; the last column is the main thread's own CPU time between
// two ticks at most, the work that held the events whatever the load. On the unified diff of
// many lines it also times a search: until the match count shows, and the stalls meanwhile. The
// file of many lines is shown three times in each mode, each beside a run of plain git's diff of
// it, and each time to shown is printed against the git run of its round.
//
//   diff_view [lines]   (default 1,000,000)
//
// The rows run on the offscreen platform and once more in a real window on an Xvfb server of
// the run's own (see real_window.h).

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "open_settled.h"
#include "platform/allocator.h"
#include "platform/worker_priority.h"
#include "program_name.h"
#include "real_window.h"
#include "serve_until.h"
#include "shell/launch.h"
#include "shell/main_window_content.h"
#include "spread.h"
#include "store/repository_store.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"
#include "views/code/diff_code_view.h"
#include "views/diff/diff_pane.h"
#include "views/diff/side_by_side_view.h"
#include "windows/repository_window.h"

namespace {

using namespace corvane;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int manyRounds = 3;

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

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The lateness of every tick of a fast timer: how long the main thread could not serve events;
// and the main thread's CPU time between two ticks.
class StallMeter {
  public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_longest = 0;
        m_longestCpu = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMilliseconds();
        m_timer.start();
    }
    // The time since the last tick counts as a tick: the last turns before the stop stall too.
    std::pair<double, double> stop() {
        if (m_timer.isActive()) {
            tick();
        }
        m_timer.stop();
        return {m_longest, m_longestCpu};
    }

  private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max<double>(m_longest, (now - m_last) / 1e6 - interval);
        m_last = now;
        const double cpu = threadCpuMilliseconds();
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_lastCpu = cpu;
    }

    static constexpr int interval = 2;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longest = 0;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
};

// Plain git's diff of the file, as the core asks for it, run in a session of its own and read
// to its end.
double plainGitDiff(const fs::path& repo, const std::string& path) {
    test::ProcessOptions options;
    options.new_session = true;
    const auto start = Clock::now();
    const test::ProcessResult result = test::run_process(
        {"git", "-C", repo.string(), "--no-optional-locks", "-c", "diff.suppressBlankEmpty=false",
         "diff", "--no-ext-diff", "--no-textconv", "--no-color", "--src-prefix=a/",
         "--dst-prefix=b/", "--unified=3", "--", path},
        options);
    const double taken = millisecondsSince(start);
    if (result.exit_code != 0 || result.out.empty()) {
        std::fprintf(stderr, "git diff failed: %s\n", result.err.c_str());
        std::exit(1);
    }
    return taken;
}

// Repaints after each scroll step and answers the median and slowest repaint.
std::pair<double, double> scrollFrames(views::DiffCodeView& view, bool horizontal) {
    QScrollBar* bar = horizontal ? view.horizontalScrollBar() : view.verticalScrollBar();
    std::vector<double> frames;
    const int steps = 200;
    const int stride = std::max(1, bar->maximum() / steps);
    for (int step = 0; step < steps; ++step) {
        bar->setValue(
            std::min(bar->maximum(), bar->value() + (step % 10 == 9 ? stride : bar->pageStep())));
        const auto start = Clock::now();
        view.viewport()->repaint();
        frames.push_back(millisecondsSince(start));
        QCoreApplication::processEvents();
    }
    std::sort(frames.begin(), frames.end());
    return {frames[frames.size() / 2], frames.back()};
}

struct Shown {
    double shown = 0;
    double frameMedian = 0;
    double frameSlowest = 0;
    double stall = 0;
    double stallCpu = 0;
};

void printRow(const std::string& name, const Shown& row) {
    std::printf("%-44s %10.1f %10.2f %10.2f %10.1f %10.1f\n", name.c_str(), row.shown,
                row.frameMedian, row.frameSlowest, row.stall, row.stallCpu);
}

// Shows the change's diff anew and scrolls it.
Shown measure(windows::RepositoryWindow& window, const std::string& path, bool sideBySide,
              bool wraps, bool horizontal) {
    store::RepositoryStore& store = window.store();
    views::DiffPane& pane = *window.content().diffPane();
    // Start from no selection, so that the change's diff is read and shown anew.
    store.selectChangeItems({}, std::nullopt);
    bench::serveUntil([&] { return !store.isLoadingDiff() && pane.isShowingCurrentDocument(); });
    store.setDiffDisplayMode(sideBySide ? store::DiffDisplayMode::sideBySide
                                        : store::DiffDisplayMode::unified);
    store.assignDiffWrapsLines(wraps);
    StallMeter meter;
    meter.start();
    const auto start = Clock::now();
    const auto& items = store.changeItems().unstaged;
    const auto item = std::find_if(items.begin(), items.end(), [&](const auto& row) {
        return row.change->displayPath == path;
    });
    if (item == items.end()) {
        std::fprintf(stderr, "no change %s\n", path.c_str());
        std::exit(1);
    }
    store.selectChangeItems({*item}, *item);
    bench::serveUntil([&] {
        return !store.isLoadingDiff() && !store.diffDocument().hunks.empty() &&
               pane.isShowingCurrentDocument();
    });
    QCoreApplication::processEvents();
    const double shown = millisecondsSince(start);
    views::DiffCodeView& view =
        sideBySide ? *pane.sideBySideView()->newPane() : *pane.unifiedView();
    const auto [median, slowest] = scrollFrames(view, horizontal);
    const auto [stall, stallCpu] = meter.stop();
    return {shown, median, slowest, stall, stallCpu};
}

// The file of many lines shown in turns after and before plain git's diff of it, each shown
// against the git run of its own round: this machine's speed drifts over a run by more than the
// window's own costs. Prints the round of the median time, with the longest stall of any round,
// and answers the ratios.
std::vector<double> measureRounds(windows::RepositoryWindow& window, const std::string& name,
                                  const fs::path& repo, bool sideBySide, bool wraps,
                                  std::vector<double>& gitTimes) {
    std::vector<Shown> rounds;
    std::vector<double> ratios;
    for (int round = 0; round < manyRounds; ++round) {
        double git = 0;
        if (round % 2 == 0) {
            git = plainGitDiff(repo, "many.txt");
        }
        rounds.push_back(measure(window, "many.txt", sideBySide, wraps, false));
        if (round % 2 != 0) {
            git = plainGitDiff(repo, "many.txt");
        }
        gitTimes.push_back(git);
        ratios.push_back(rounds.back().shown / git);
    }
    std::vector<Shown> byTime = rounds;
    std::sort(byTime.begin(), byTime.end(),
              [](const Shown& left, const Shown& right) { return left.shown < right.shown; });
    Shown row = byTime[byTime.size() / 2];
    for (const Shown& round : rounds) {
        row.stall = std::max(row.stall, round.stall);
        row.stallCpu = std::max(row.stallCpu, round.stallCpu);
    }
    printRow(name, row);
    return ratios;
}

// Types a search into the diff shown and steps to the next match: prints the time until the
// match count shows, and the longest stall and main-thread CPU time meanwhile.
void measureSearch(windows::RepositoryWindow& window, const char* name, const QString& query) {
    store::RepositoryStore& store = window.store();
    views::DiffPane& pane = *window.content().diffPane();
    StallMeter meter;
    meter.start();
    const auto start = Clock::now();
    store.assignDiffSearchText(query);
    store.assignSelectedDiffSearchMatch(0);
    bench::serveUntil([&] { return !pane.matchStatus()->text().isEmpty(); });
    const double counted = millisecondsSince(start);
    store.assignSelectedDiffSearchMatch(1);
    QCoreApplication::processEvents();
    const auto [stall, stallCpu] = meter.stop();
    std::printf("%-44s %10.1f %10s %10s %10.1f %10.1f   %s\n", name, counted, "", "", stall,
                stallCpu, qPrintable(pane.matchStatus()->text()));
    store.assignDiffSearchText({});
    QCoreApplication::processEvents();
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
    std::printf("== %s\n", corvane::bench::platformHeading().c_str());
    // As the program does at its start: the window does not read them on the main thread.
    const std::jthread startupCaches = corvane::shell::readStartupCachesOffMainThread();
    const std::size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;

    test::TempDir folder("corvane-diff-view");
    const fs::path repo = fs::canonical(folder.path());
    runOrExit({"git", "-C", repo.string(), "init", "-q"});
    test::write_file(repo / "many.txt", "");
    test::write_file(repo / "long.js", "");
    runOrExit({"git", "-C", repo.string(), "add", "-A"});
    runOrExit({"git", "-C", repo.string(), "commit", "-q", "-m", "empty"});
    // Short lines keep the whole diff below the first byte limit.
    std::string many;
    many.reserve(lines * 8);
    for (std::size_t line = 0; line < lines; ++line) {
        many += "l" + std::to_string(line) + "\n";
    }
    test::write_file(repo / "many.txt", many);
    std::string longLine;
    while (longLine.size() < 5 * 1024 * 1024) {
        longLine += "function f(a){if(a>0x1F){return \"x\"+a;}/* c */var b=12.5;}";
    }
    test::write_file(repo / "long.js", longLine + "\n");

    windows::RepositoryWindow window({}, QString::fromStdString(repo.string()));
    window.resize(1400, 900);
    window.show();
    store::RepositoryStore& store = window.store();
    bench::serveUntilOpenSettled(store);

    std::printf("%-44s %10s %10s %10s %10s %10s\n", "diff (ms)", "to shown", "frame p50",
                "frame max", "max stall", "stall cpu");
    const std::string manyName = std::to_string(lines) + " lines";
    std::vector<std::pair<std::string, std::vector<double>>> manyRatios;
    std::vector<double> gitTimes;
    for (const bool side : {false, true}) {
        for (const bool wraps : {false, true}) {
            const std::string suffix =
                std::string(side ? ", side by side" : ", unified") + (wraps ? ", wrapped" : "");
            manyRatios.emplace_back(suffix.substr(2), measureRounds(window, manyName + suffix, repo,
                                                                    side, wraps, gitTimes));
            if (!side && !wraps) {
                measureSearch(window, (manyName + ", search").c_str(), QStringLiteral("l99"));
            }
            printRow("5 MB line" + suffix, measure(window, "long.js", side, wraps, !wraps));
        }
    }
    std::printf(
        "\n%s: plain git diff %s ms (min/median/max); shown against git in the same round "
        "(min/median/max of %d):\n",
        manyName.c_str(), bench::spread(gitTimes).c_str(), manyRounds);
    for (const auto& [mode, ratios] : manyRatios) {
        std::printf("  %-24s %s\n", mode.c_str(),
                    bench::spread(ratios, "%.2fx/%.2fx/%.2fx").c_str());
    }
    std::printf("\ntargets: frames under 16 ms, no stall over 50 ms, shown within 2x git diff\n");
    return bench::alsoInRealWindow(argc, argv) ? 0 : 1;
}
