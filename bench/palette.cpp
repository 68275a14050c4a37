// Types a 10-character query into the command palette of a repository with 10,000 local
// branches (each one a command), and into the repository quick switch over a full library (its
// limit of 128 entries), in the real window on the offscreen platform, and prints for each the
// longest time the main thread was kept from its events by one keystroke (the lateness of a 2 ms
// timer) and the 99th percentile over all keystrokes. The target is no keystroke over 16 ms.
//
//   palette [branches]   (default 10000)

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "serve_until.h"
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

void waitUntil(const std::function<bool()>& condition) { bench::serveUntil(condition); }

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
};

double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest stall of any one keystroke, each measured from its press until its results show.
Figures typeQuery(QLineEdit& field, const QString& query) {
    Figures figures;
    bool counting = false;
    StallMeter meter([&counting] { return counting; });
    std::vector<double> each;
    for (const QChar character : query) {
        pause(40);
        counting = true;
        meter.start();
        pause(4);
        const double before = threadMilliseconds();
        QTest::keyClicks(&field, QString(character));
        figures.longestHandling = std::max(figures.longestHandling, threadMilliseconds() - before);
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
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::prepare_test_environment();
    QApplication application(argc, argv);
    const std::size_t branches = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;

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
    for (qsizetype index = 0; index < store::RepositoryLibrary::maximumEntries; ++index) {
        const fs::path folder = folders.path() / ("project-" + std::to_string(index));
        fs::create_directories(folder);
        store.recordRecentRepository(QString::fromStdString(folder.string()));
    }
    std::printf("repository: %zu branches; library: %lld entries\n\n", branches,
                static_cast<long long>(store.repositoryLibrary().entries.size()));
    std::printf("%-40s %12s %12s %12s\n", "(ms)", "max stall", "p99 stall", "max handling");

    store.presentCommandPalette();
    waitUntil([&] {
        return qobject_cast<views::CommandPaletteView*>(window->content().sheets()->sheet());
    });
    auto* palette = qobject_cast<views::CommandPaletteView*>(window->content().sheets()->sheet());
    const Figures paletteFigures = typeQuery(*palette->searchField(), QStringLiteral("topic99999"));
    std::printf("%-40s %12.1f %12.1f %12.1f\n", "palette, per keystroke", paletteFigures.longest,
                paletteFigures.p99, paletteFigures.longestHandling);
    store.dismissCommandPalette();

    store.reloadRepositoryLibrary();
    store.assignIsRepositoryQuickSwitchPresented(true);
    waitUntil([&] {
        return qobject_cast<views::RepositoryQuickSwitchSheet*>(window->content().sheets()->sheet());
    });
    auto* sheet =
        qobject_cast<views::RepositoryQuickSwitchSheet*>(window->content().sheets()->sheet());
    const Figures switchFigures =
        typeQuery(*sheet->libraryView()->searchField(), QStringLiteral("project-12"));
    std::printf("%-40s %12.1f %12.1f %12.1f\n", "quick switch, per keystroke",
                switchFigures.longest, switchFigures.p99, switchFigures.longestHandling);
    store.assignIsRepositoryQuickSwitchPresented(false);
    window->close();
    QCoreApplication::processEvents();
    return 0;
}
