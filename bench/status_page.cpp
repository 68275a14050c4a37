// Shows a working tree of 100,000 changed files on the file status page of the real window on
// the offscreen platform, as a flat list and as a tree, and prints for each the time until the
// list shows every file and the longest main-thread stall meanwhile (counted from the window's
// first frame, as in ui_open), the longest stall while a refresh changes 1,000 of them (500
// removed, 500 added), and the longest stall while the window closes and lets go of its rows.
// A stall is the lateness of a 2 ms timer; "cpu" is the main thread's own processor time
// between two ticks at most, which a busy machine does not inflate; for the longest stall of each
// stretch, its own cpu and its wait for a processor follow.
//
//   status_page [files]   (default 100,000)

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/change_list_item.h"
#include "first_frame.h"
#include "kept_repository.h"
#include "program_name.h"
#include "serve_until.h"
#include "shell/launch.h"
#include "shell/main_window_content.h"
#include "stall_meter.h"
#include "store/repository_store.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"
#include "views/status/file_status_page.h"
#include "views/status/file_status_table_view.h"
#include "windows/repository_window.h"

namespace {

using namespace corvane;
using bench::StallMeter;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t per_directory = 100;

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

std::int64_t shownFiles(const views::FileStatusTableView& view) {
    std::int64_t count = 0;
    for (const auto& node : view.rootNodes()) {
        count += node->fileCount();
    }
    return count;
}

fs::path filePath(const fs::path& root, const std::string& prefix, std::size_t index) {
    return root / ("d" + std::to_string(index / per_directory)) /
           (prefix + std::to_string(index) + ".txt");
}

// The tree's `files` new files; with `missing`, only those that are not there.
void writeFiles(const fs::path& root, std::size_t files, bool missing = false) {
    for (std::size_t index = 0; index < files; ++index) {
        const fs::path path = filePath(root, "f", index);
        if (index % per_directory == 0) {
            fs::create_directories(path.parent_path());
        }
        if (!missing || !fs::exists(path)) {
            test::write_file(path, "file\n");
        }
    }
}

void measure(const char* name, store::FileStatusDisplayMode mode, const fs::path& root,
             std::size_t files, int round) {
    bench::FirstFrame frame;
    StallMeter showing([&frame] { return frame.shown(); });
    showing.start();
    const auto start = Clock::now();
    auto* window = new windows::RepositoryWindow({}, QString::fromStdString(root.string()));
    frame.watch(window);
    store::RepositoryStore& store = window->store();
    store.setFileStatusDisplayMode(mode);
    window->resize(1000, 900);
    window->show();
    views::FileStatusTableView& list =
        *window->content().fileStatusPage()->listView(client::ChangeArea::unstaged);
    // As in the refresh below, rows are counted only once an install landed: counting a hundred
    // thousand rows after every event is main-thread work of the bench's own.
    bool shownInstalled = false;
    const QMetaObject::Connection shownInstalls = QObject::connect(
        &list, &views::FileStatusTableView::contentInstalled, [&] { shownInstalled = true; });
    bench::serveUntil([&] {
        if (!shownInstalled || !store.snapshot() || store.isOpening()) {
            return false;
        }
        shownInstalled = false;
        return shownFiles(list) == static_cast<std::int64_t>(files);
    });
    QObject::disconnect(shownInstalls);
    QCoreApplication::processEvents();
    const double shown = millisecondsSince(start);
    showing.stop();
    StallMeter meter([] { return true; });

    // 1,000 changes: 500 files go away and 500 new ones appear, spread over the tree.
    // Each round removes files of its own, so that the count after it is known.
    std::int64_t expected = shownFiles(list);
    const std::size_t step = std::max<std::size_t>(1, files / 500);
    for (std::size_t index = 0, done = 0; done < 500 && index < files; index += step, ++done) {
        expected -=
            fs::remove(filePath(root, "f", index + static_cast<std::size_t>(round))) ? 1 : 0;
        test::write_file(filePath(root, "r" + std::to_string(round) + "n", index), "new\n");
        ++expected;
    }
    // Rows are counted only once an install landed, so that the count adds no work of its own
    // to the main thread while the refresh runs.
    bool installed = false;
    const QMetaObject::Connection installs = QObject::connect(
        &list, &views::FileStatusTableView::contentInstalled, [&] { installed = true; });
    meter.start();
    const auto refreshStart = Clock::now();
    store.requestRefresh(false, monitor::RepositoryRefreshScope::workingTree(), false);
    bench::serveUntil([&] {
        if (store.isRefreshInFlight() || !installed) {
            return false;
        }
        installed = false;
        return shownFiles(list) == expected;
    });
    QObject::disconnect(installs);
    QCoreApplication::processEvents();
    const double refreshed = millisecondsSince(refreshStart);
    meter.stop();
    // The close: the window goes, and every row with it.
    StallMeter closing([] { return true; });
    closing.start();
    const auto closeStart = Clock::now();
    QPointer<windows::RepositoryWindow> open(window);
    window->close();
    bench::serveUntil([&] { return open.isNull(); });
    QCoreApplication::processEvents();
    const double closed = millisecondsSince(closeStart);
    closing.stop();
    std::printf("%-6s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", name, shown,
                showing.longest(), showing.longestCpu(), refreshed, meter.longest(),
                meter.longestCpu(), closed, closing.longest());
    std::printf("%-6s %9s %9s %9s %9s %9s %9s %9s %9.1f\n", "", "", "", "", "", "", "", "",
                closing.longestCpu());
    std::printf(
        "%-6s longest stall's own cpu / wait for a processor: show %.1f / %.1f, "
        "refresh %.1f / %.1f, close %.1f / %.1f\n",
        "", showing.longestStallCpu(), showing.longestStallWait(), meter.longestStallCpu(),
        meter.longestStallWait(), closing.longestStallCpu(), closing.longestStallWait());
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    test::prepare_test_environment();
    QApplication application(argc, argv);
    corvane::bench::nameAsTheProgram();
    // As the program does at its start: the window does not read them on the main thread.
    const std::jthread startupCaches = corvane::shell::readStartupCachesOffMainThread();
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;

    const auto buildStart = Clock::now();
    const fs::path tree = bench::keptFolder(
        "status-page-" + std::to_string(files) + "-v1", [files](const fs::path& made) {
            runOrExit({"git", "-C", made.string(), "init", "-q"});
            runOrExit({"git", "-C", made.string(), "commit", "-q", "--allow-empty", "-m", "empty"});
            writeFiles(made, files);
        });
    // An earlier run's rounds removed some files and added others.
    for (const fs::directory_entry& folder : fs::directory_iterator(tree)) {
        if (folder.path().filename().string().starts_with("d")) {
            for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
                if (entry.path().filename().string().starts_with("r")) {
                    fs::remove(entry.path());
                }
            }
        }
    }
    writeFiles(tree, files, true);
    std::printf("tree: %zu new files in %zu folders, ready in %.1f s\n\n", files,
                files / per_directory, millisecondsSince(buildStart) / 1000);
    std::printf("%-6s %9s %9s %9s %9s %9s %9s %9s %9s\n", "(ms)", "to show", "stall", "cpu",
                "refresh", "stall", "cpu", "to close", "stall/cpu");
    measure("flat", store::FileStatusDisplayMode::flat, tree, files, 0);
    measure("tree", store::FileStatusDisplayMode::tree, tree, files, 1);
    std::printf("target: no stall over 50 ms on the first show and the close\n");
    return 0;
}
