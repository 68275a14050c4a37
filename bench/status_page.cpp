// Shows a working tree of 100,000 changed files on the file status page of the real window on
// the offscreen platform, as a flat list and as a tree, and prints for each stretch of what a
// user does the time it took and the longest main-thread stall meanwhile: the first show until
// the list shows every file (counted from the window's first frame, as in ui_open), a refresh
// after 1,000 of them changed (500 removed, 500 added), and the close that lets go of the rows;
// the window opened flat is also switched to the tree and back by clicks on the mode buttons,
// each until every file is shown again (in the tree, with every folder expanded).
// A stall is the lateness of a 2 ms timer; "cpu" is the main thread's own processor time
// between two ticks at most, which a busy machine does not inflate; "its cpu" and "its wait" are
// the longest stall's own processor time and its wait for a processor.
//
//   status_page [files]   (default 100,000)

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/change_list_item.h"
#include "first_frame.h"
#include "kept_repository.h"
#include "platform/allocator.h"
#include "platform/worker_priority.h"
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

// The files the list holds; in a tree, directories come before the files among siblings, so
// that only directories are visited, as counting a hundred thousand rows after every install
// would be main-thread work of the bench's own.
std::int64_t filesAmong(const views::ChangeTreeNodes& nodes) {
    std::int64_t count = 0;
    for (const auto& node : nodes) {
        if (!node->isDirectory()) {
            return count + static_cast<std::int64_t>(&nodes.back() - &node) + 1;
        }
        count += filesAmong(node->children);
    }
    return count;
}

std::int64_t shownFiles(const views::FileStatusTableView& view) {
    return filesAmong(view.rootNodes());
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

// One stretch of a round: how long it took and the longest stall meanwhile.
struct Stretch {
    const char* name;
    double time = 0;
    double stall = 0;
    double cpu = 0;
    double stallCpu = 0;
    double stallWait = 0;
};

// Serves the events until `done` holds, with the meter running from the start to the end of
// the stretch: every turn of the main thread the user's action causes counts.
template <class Action, class Done>
Stretch measureStretch(const char* name, Action action, Done done) {
    StallMeter meter([] { return true; });
    meter.start();
    const auto start = Clock::now();
    action();
    bench::serveUntil(done);
    QCoreApplication::processEvents();
    Stretch stretch{name};
    stretch.time = millisecondsSince(start);
    meter.stop();
    stretch.stall = meter.longest();
    stretch.cpu = meter.longestCpu();
    stretch.stallCpu = meter.longestStallCpu();
    stretch.stallWait = meter.longestStallWait();
    return stretch;
}

// Whether the list shows `files` rows of files in `mode`; with `expanded`, every folder of the
// tree expanded, as the first tree of a list that has rows shows them.
// Counted only once an install landed: counting a hundred thousand rows after every event is
// main-thread work of the bench's own.
class InstalledRows {
  public:
    explicit InstalledRows(views::FileStatusTableView& list) : m_list(list) {
        m_connection = QObject::connect(&list, &views::FileStatusTableView::contentInstalled,
                                        [this] { m_installed = true; });
    }
    ~InstalledRows() { QObject::disconnect(m_connection); }
    bool shows(store::FileStatusDisplayMode mode, std::int64_t files, bool expanded = false) {
        if (!m_installed) {
            return false;
        }
        m_installed = false;
        return m_list.displayMode() == mode && shownFiles(m_list) == files &&
               (!expanded || allExpanded());
    }

  private:
    bool allExpanded() const {
        for (const auto& node : m_list.rootNodes()) {
            if (node->isDirectory() && !m_list.isExpanded(m_list.model()->index(node->row, 0))) {
                return false;
            }
        }
        return true;
    }
    views::FileStatusTableView& m_list;
    QMetaObject::Connection m_connection;
    bool m_installed = false;
};

void printStretch(const char* round, const Stretch& stretch) {
    std::printf("%-6s %-16s %9.1f %9.1f %9.1f %9.1f %9.1f\n", round, stretch.name, stretch.time,
                stretch.stall, stretch.cpu, stretch.stallCpu, stretch.stallWait);
}

// A round opens a window in `mode` and shows the 100,000 changes, refreshes it after 1,000 of
// them changed and closes it; opened flat, it also switches to the tree and back by the user's
// clicks on the mode buttons, between the refresh and the close.
void measure(const char* name, store::FileStatusDisplayMode mode, const fs::path& root,
             std::size_t files, int round) {
    using store::FileStatusDisplayMode;
    // The first show is counted from the window's first frame, as in ui_open.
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
    views::FileStatusPage& page = *window->content().fileStatusPage();
    views::FileStatusTableView& list = *page.listView(client::ChangeArea::unstaged);
    std::optional<InstalledRows> rows(std::in_place, list);
    bench::serveUntil([&] {
        return store.snapshot() && !store.isOpening() &&
               rows->shows(mode, static_cast<std::int64_t>(files));
    });
    QCoreApplication::processEvents();
    Stretch shown{"show"};
    shown.time = millisecondsSince(start);
    showing.stop();
    shown.stall = showing.longest();
    shown.cpu = showing.longestCpu();
    shown.stallCpu = showing.longestStallCpu();
    shown.stallWait = showing.longestStallWait();
    printStretch(name, shown);

    // 1,000 changes: 500 files go away and 500 new ones appear, spread over the tree, written
    // before the meter starts. Each round removes files of its own, so that the count after it
    // is known.
    std::int64_t expected = shownFiles(list);
    const std::size_t step = std::max<std::size_t>(1, files / 500);
    for (std::size_t index = 0, done = 0; done < 500 && index < files; index += step, ++done) {
        expected -=
            fs::remove(filePath(root, "f", index + static_cast<std::size_t>(round))) ? 1 : 0;
        test::write_file(filePath(root, "r" + std::to_string(round) + "n", index), "new\n");
        ++expected;
    }
    printStretch(name,
                 measureStretch(
                     "refresh",
                     [&] {
                         store.requestRefresh(false, monitor::RepositoryRefreshScope::workingTree(),
                                              false);
                     },
                     [&] { return !store.isRefreshInFlight() && rows->shows(mode, expected); }));
    if (mode == FileStatusDisplayMode::flat) {
        const auto click = [&](FileStatusDisplayMode to) {
            QTest::mouseClick(page.displayModeButton(to), Qt::LeftButton);
        };
        printStretch(name,
                     measureStretch(
                         "click Tree", [&] { click(FileStatusDisplayMode::tree); },
                         [&] { return rows->shows(FileStatusDisplayMode::tree, expected, true); }));
        printStretch(name, measureStretch(
                               "click Flat", [&] { click(FileStatusDisplayMode::flat); },
                               [&] { return rows->shows(FileStatusDisplayMode::flat, expected); }));
    }
    rows.reset();
    // The close: the window goes, and every row with it.
    QPointer<windows::RepositoryWindow> open(window);
    printStretch(name, measureStretch(
                           "close", [&] { window->close(); }, [&] { return open.isNull(); }));
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does, before any thread starts.
    corvane::platform::setUpAllocator();
    corvane::platform::setUpWorkerPriority();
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
    std::printf("%-6s %-16s %9s %9s %9s %9s %9s\n", "(ms)", "", "time", "stall", "cpu", "its cpu",
                "its wait");
    measure("flat", store::FileStatusDisplayMode::flat, tree, files, 0);
    measure("tree", store::FileStatusDisplayMode::tree, tree, files, 1);
    std::printf("target: no stall over 50 ms in any stretch\n");
    return 0;
}
