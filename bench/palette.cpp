// Opens the command palette of a repository with 20,000 local branches (each one a command)
// and types a 10-character query into it, and into the repository quick switch over a full
// library (its limit of 128 entries), in the real window on the offscreen platform and once more
// in a real window on an Xvfb server of the run's own (see real_window.h). For the
// opening it prints the time until the sheet shows its first rows and until every command is
// in it, with the longest time the main thread was kept from its events meanwhile (the lateness
// of a 2 ms timer); for the typing, the longest stall of one keystroke, from its press until
// its results show, the 99th percentile over all keystrokes, the main thread's own processor
// time for the longest keystroke's handling, and the longest time until a keystroke's results
// showed. Targets: no keystroke stall over 16 ms, opening within 50 ms.
//
//   palette [branches]   (default 20000)

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/allocator.h"
#include "platform/worker_priority.h"
#include "program_name.h"
#include "real_window.h"
#include "serve_until.h"
#include "shell/launch.h"
#include "shell/main_window_content.h"
#include "stall_meter.h"
#include "store/repository_library.h"
#include "store/repository_store.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"
#include "views/commands/command_palette_view.h"
#include "views/kit/tab_sheet_host.h"
#include "views/library/repository_library_view.h"
#include "views/library/repository_quick_switch_sheet.h"
#include "windows/repository_window.h"

namespace {

using namespace corvane;
using bench::StallMeter;
namespace fs = std::filesystem;

void waitUntil(const std::function<bool()>& condition) {
    bench::serveUntil(condition);
}

// Serves the events for a while, as the user's pause between two keys.
void pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures {
    double longest = 0;
    double p99 = 0;
    // The main thread's own processor time for the longest keystroke's handling (the search and
    // the list's update that the key sets off at once), which a busy machine does not inflate.
    double longestHandling = 0;
    // From a key's press until its results are in the list.
    double longestResults = 0;
};

double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest stall of any one keystroke, each measured from its press until its results show.
Figures typeQuery(QLineEdit& field, const QString& query, const std::function<bool()>& settled) {
    Figures figures;
    bool counting = false;
    StallMeter meter([&counting] { return counting; });
    std::vector<double> each;
    for (const QChar character : query) {
        pause(40);
        counting = true;
        meter.start();
        pause(4);
        QElapsedTimer pressed;
        pressed.start();
        const double before = threadMilliseconds();
        QTest::keyClicks(&field, QString(character));
        figures.longestHandling = std::max(figures.longestHandling, threadMilliseconds() - before);
        waitUntil(settled);
        figures.longestResults = std::max(figures.longestResults, pressed.nsecsElapsed() / 1e6);
        // The list shows what landed.
        pause(30);
        meter.stop();
        counting = false;
        each.push_back(meter.longest());
        figures.p99 = std::max(figures.p99, meter.percentile99());
    }
    figures.longest = *std::max_element(each.begin(), each.end());
    return figures;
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
    const std::size_t branches = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;

    test::TempRepo repo;
    const std::string oid = repo.commit_file("file.txt", "base\n", "base");
    std::string refs;
    for (std::size_t index = 0; index < branches; ++index) {
        refs += "create refs/heads/team" + std::to_string(index % 50) + "/topic" +
                std::to_string(index) + " " + oid + "\n";
    }
    repo.git({"update-ref", "--stdin"}, refs);
    repo.git({"pack-refs", "--all"});
    test::TempDir folders("corvane-library");

    auto* window = new windows::RepositoryWindow({}, QString::fromStdString(repo.path().string()));
    window->resize(1220, 900);
    window->show();
    store::RepositoryStore& store = window->store();
    waitUntil([&] {
        return store.repositoryInfo() && store.snapshot() && !store.isOpening() &&
               !store.isLoadingBranches() && store.localBranches().size() > branches;
    });
    // One recorded in each turn of the event loop, as the program records the repositories a
    // user opens: all 128 in one turn held the window's events for the bench's own sake.
    qsizetype recorded = 0;
    QTimer recording;
    QObject::connect(&recording, &QTimer::timeout, [&] {
        const fs::path folder = folders.path() / ("project-" + std::to_string(recorded++));
        fs::create_directories(folder);
        store.recordRecentRepository(QString::fromStdString(folder.string()));
        if (recorded == store::RepositoryLibrary::maximumEntries) {
            recording.stop();
        }
    });
    recording.start(0);
    waitUntil([&] { return !recording.isActive(); });
    std::printf("repository: %zu branches; library: %lld entries\n\n", branches,
                static_cast<long long>(store.repositoryLibrary().entries.size()));
    const auto paletteSheet = [&] {
        return qobject_cast<views::CommandPaletteView*>(window->content().sheets()->sheet());
    };
    // Opened three times: the first also loads what the sheet draws with.
    std::printf("%-40s %12s %12s %12s\n", "opening (ms)", "first rows", "all rows", "max stall");
    for (int round = 0; round < 3; ++round) {
        pause(100);
        StallMeter opening([] { return true; });
        opening.start();
        QElapsedTimer opened;
        opened.start();
        store.presentCommandPalette();
        waitUntil([&] {
            views::CommandPaletteView* sheet = paletteSheet();
            return sheet && sheet->isVisible() && sheet->model().rowCount() > 0;
        });
        QCoreApplication::processEvents();
        const double firstRows = opened.nsecsElapsed() / 1e6;
        waitUntil([&] { return !store.isCommandPaletteSearching(); });
        QCoreApplication::processEvents();
        const double allRows = opened.nsecsElapsed() / 1e6;
        opening.stop();
        std::printf(
            "%-40s %12.1f %12.1f %12.1f\n",
            ("palette, " + std::to_string(paletteSheet()->model().rowCount()) + " rows").c_str(),
            firstRows, allRows, opening.longest());
        if (round < 2) {
            store.dismissCommandPalette();
            waitUntil([&] { return paletteSheet() == nullptr; });
        }
    }
    std::printf("\n%-40s %12s %12s %12s %12s\n", "typing (ms)", "max stall", "p99 stall",
                "max handling", "max results");
    auto* palette = paletteSheet();
    const Figures paletteFigures = typeQuery(*palette->searchField(), QStringLiteral("topic99999"),
                                             [&] { return !store.isCommandPaletteSearching(); });
    std::printf("%-40s %12.1f %12.1f %12.1f %12.1f\n", "palette, per keystroke",
                paletteFigures.longest, paletteFigures.p99, paletteFigures.longestHandling,
                paletteFigures.longestResults);
    store.dismissCommandPalette();

    store.reloadRepositoryLibrary();
    store.assignIsRepositoryQuickSwitchPresented(true);
    waitUntil([&] {
        return qobject_cast<views::RepositoryQuickSwitchSheet*>(
            window->content().sheets()->sheet());
    });
    auto* sheet =
        qobject_cast<views::RepositoryQuickSwitchSheet*>(window->content().sheets()->sheet());
    const Figures switchFigures = typeQuery(*sheet->libraryView()->searchField(),
                                            QStringLiteral("project-12"), [] { return true; });
    std::printf("%-40s %12.1f %12.1f %12.1f %12.1f\n", "quick switch, per keystroke",
                switchFigures.longest, switchFigures.p99, switchFigures.longestHandling,
                switchFigures.longestResults);
    std::printf("targets: no keystroke stall over 16 ms, opening within 50 ms\n");
    store.assignIsRepositoryQuickSwitchPresented(false);
    window->close();
    QCoreApplication::processEvents();
    return bench::alsoInRealWindow(argc, argv) ? 0 : 1;
}
