// Opens two large repositories in the real window and prints, for each, the time from the start
// of the open until the file lists are shown against plain `git status` on the same tree, and
// how long the main thread was kept from its events while it happened: the longest stall and the
// 99th percentile, measured as the lateness of a 2 ms timer. Stalls count from the window's first
// frame, when the user can first act on it; what comes before (making the window, loading fonts,
// painting the first frame) is printed as start-up. These rows run on the offscreen platform
// and once more in a real window on a desktop of the run's own (see real_window.h).
// The rows "from exec" start the real program as a child and count from its exec, start-up of
// the application included; their longest stall after the first frame is the program's own,
// read from its performance output. They run on the offscreen platform and once more in a real
// window on an X display, with the round trips to the X server: the one given, with the
// caller's session bus, or a desktop of the run's own, an Xvfb server with a session bus beside
// it as every desktop session has. They print the CPU time the program's main thread spent
// from its exec until the lists showed as well: unlike the times on the clock it hardly moves
// with the load beside it. The trees: `files` committed files with 1,500 changes, and as many
// files that git does not track yet beside a single committed one.
//
//   ui_open [files] [x-display]   (default 100,000 files, 1,500 of them changed)
//
// CORVANE_UI_OPEN_PROGRAM names another build of the program for the rows from exec, to set two
// builds side by side; CORVANE_UI_OPEN_EXEC_ONLY=1 leaves out the rows in this process.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "first_frame.h"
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
#include "support/large_history.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_environment.h"
#include "windows/repository_tab_workspace.h"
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

// A committed tree of `files` files with 1,500 changes: 1,000 edited files and 500 new ones,
// spread over the tree.
void makeTree(const fs::path& tree, std::size_t files) {
    for (std::size_t index = 0; index < files; ++index) {
        const fs::path path = tree / ("d" + std::to_string(index / per_directory)) /
                              ("f" + std::to_string(index) + ".txt");
        if (index % per_directory == 0) {
            fs::create_directories(path.parent_path());
        }
        test::write_file(path, "file " + std::to_string(index) + "\n");
    }
    runOrExit({"git", "-C", tree.string(), "init", "-q"});
    runOrExit({"git", "-C", tree.string(), "add", "-A"});
    // No automatic repack of the new objects runs in the background while the bench measures.
    runOrExit({"git", "-C", tree.string(), "-c", "gc.auto=0", "commit", "-q", "-m", "tree"});
    const std::size_t step = std::max<std::size_t>(1, files / 1000);
    for (std::size_t index = 0, edited = 0; edited < 1000 && index < files;
         index += step, ++edited) {
        test::write_file(tree / ("d" + std::to_string(index / per_directory)) /
                             ("f" + std::to_string(index) + ".txt"),
                         "edited\n");
    }
    for (std::size_t added = 0; added < 500; ++added) {
        test::write_file(tree / ("d" + std::to_string(added % (files / per_directory + 1))) /
                             ("new" + std::to_string(added) + ".txt"),
                         "new\n");
    }
}

// A tree with one committed file and `files` files git does not track, spread over folders.
void makeUntrackedTree(const fs::path& tree, std::size_t files) {
    fs::create_directories(tree);
    test::write_file(tree / "README.md", "readme\n");
    runOrExit({"git", "-C", tree.string(), "init", "-q"});
    runOrExit({"git", "-C", tree.string(), "add", "-A"});
    runOrExit({"git", "-C", tree.string(), "-c", "gc.auto=0", "commit", "-q", "-m", "readme"});
    for (std::size_t index = 0; index < files; ++index) {
        const fs::path path = tree / ("d" + std::to_string(index / per_directory)) /
                              ("u" + std::to_string(index) + ".txt");
        if (index % per_directory == 0) {
            fs::create_directories(path.parent_path());
        }
        test::write_file(path, "untracked " + std::to_string(index) + "\n");
    }
}

// Plain git status in a session of its own, as the core runs git: under the kernel's autogroup
// scheduling a git in this process's session shares one weight with it, and on a loaded machine
// gets far less of a processor than the application's own git does.
double plainGitStatus(const fs::path& root) {
    std::vector<double> times;
    test::ProcessOptions options;
    options.new_session = true;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        const test::ProcessResult result =
            test::run_process({"git", "-C", root.string(), "--no-optional-locks", "status",
                               "--porcelain=v2", "--branch", "-z", "--untracked-files=all"},
                              options);
        times.push_back(millisecondsSince(start));
        if (result.exit_code != 0) {
            std::fprintf(stderr, "git status failed: %s\n", result.err.c_str());
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

void openAndMeasure(const char* name, const fs::path& root) {
    const double git = plainGitStatus(root);
    bench::FirstFrame frame;
    StallMeter meter([&frame] { return frame.shown(); });
    meter.start();
    const auto start = Clock::now();
    auto* window = new windows::RepositoryWindow({}, QString::fromStdString(root.string()));
    frame.watch(window);
    window->show();
    store::RepositoryStore& store = window->store();
    // The lists show once the store has the status and the tab's pages are built.
    const auto built = [&] {
        const windows::RepositoryTabSession* tab = window->workspace().activeSession();
        const auto* content =
            tab ? qobject_cast<const shell::MainWindowContent*>(tab->contentHost()) : nullptr;
        return content && content->isBuilt();
    };
    const auto shown = [&] { return store.snapshot() && !store.isOpening() && built(); };
    bench::serveUntil([&] { return shown() || (store.presentedError() && !store.isOpening()); });
    const double open = millisecondsSince(start);
    QCoreApplication::processEvents();
    meter.stop();
    if (store.presentedError()) {
        std::fprintf(stderr, "%s: %s\n", name, store.presentedError()->toStdString().c_str());
        std::exit(1);
    }
    const double startup =
        frame.at ? std::chrono::duration<double, std::milli>(*frame.at - start).count() : open;
    std::printf("%-34s %10.1f %10.1f %8.2f %10.1f %12.1f %10.1f\n", name, git, open, open / git,
                startup, meter.longest(), meter.percentile99());
    window->close();
    QCoreApplication::processEvents();
}

// The time of the first `event` in a performance output, in seconds since the epoch.
std::optional<double> eventTime(const std::string& output, const std::string& event) {
    const std::size_t line = output.find("\"event\":\"" + event + "\"");
    if (line == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = output.rfind('{', line);
    const std::size_t field = output.find("\"timestamp_seconds\":", start);
    return std::strtod(output.c_str() + field + 20, nullptr);
}

// The longest "main_thread_stall" the program wrote between two times (seconds since the
// epoch), in milliseconds; 0 without one.
double longestStallBetween(const std::string& output, double from, double to) {
    double longest = 0;
    const std::string marker = "\"event\":\"main_thread_stall\"";
    for (std::size_t line = output.find(marker); line != std::string::npos;
         line = output.find(marker, line + marker.size())) {
        const std::size_t start = output.rfind('{', line);
        const double count =
            std::strtod(output.c_str() + output.find("\"count\":", start) + 8, nullptr);
        const double at = std::strtod(
            output.c_str() + output.find("\"timestamp_seconds\":", start) + 20, nullptr);
        if (at >= from && at <= to) {
            longest = std::max(longest, count / 1000);
        }
    }
    return longest;
}

// The CPU time the thread `pid` (a process's main thread) has spent, in milliseconds; 0 once
// it is gone.
double mainThreadCpuMilliseconds(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                            "/schedstat");
    double nanoseconds = 0;
    schedstat >> nanoseconds;
    return nanoseconds / 1e6;
}

// The real program started as a child, its environment with `platform`'s variables (none for
// the offscreen platform, the X display's otherwise), the clock running from its exec: its first
// frame and its lists shown, as its performance output marks them, the longest stall it noted
// between the two, and its main thread's CPU time when the lists were seen (a poll's interval
// late at most).
void execAndMeasure(const char* name, const fs::path& root,
                    const std::vector<std::string>& platform = {}) {
    const double git = plainGitStatus(root);
    test::TempDir folder("corvane-ui-open-exec");
    const fs::path output = folder / "performance.jsonl";
    std::vector<std::string> variables = platform;
    variables.push_back("CORVANE_PERFORMANCE_OUTPUT=" + output.string());
    // Settings of its own: no window of an earlier run comes back beside the one measured.
    variables.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
    // And a runtime folder of its own: a program of the same user that runs already, whatever
    // started it, would otherwise be handed the folder, and the child would end at once.
    const fs::path runtime = folder / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    variables.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    std::vector<std::string> environment = bench::environmentWith(variables);
    std::vector<char*> envp = bench::execVector(environment);
    const char* other = std::getenv("CORVANE_UI_OPEN_PROGRAM");
    std::string program = other != nullptr && *other != '\0' ? other : CORVANE_PROGRAM_PATH;
    std::string argument = root.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    const double started =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        std::fprintf(stderr, "could not start %s\n", program.c_str());
        std::exit(1);
    }
    std::optional<double> frame;
    std::optional<double> lists;
    double cpu = 0;
    std::string written;
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (!(frame && lists) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        written = fs::exists(output) ? test::read_file(output) : std::string();
        frame = eventTime(written, "first_frame");
        lists = eventTime(written, "file_lists_shown");
        // Read after the output: no less than the time until the lists it may show.
        cpu = mainThreadCpuMilliseconds(pid);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!frame || !lists) {
        std::fprintf(stderr, "%s: the program showed no lists\n", name);
        std::exit(1);
    }
    // A stall that began before the lists showed is written when it ends, after them.
    written = test::read_file(output);
    const double open = (*lists - started) * 1000;
    const double stall = longestStallBetween(written, *frame, *lists + 1);
    std::printf("%-34s %10.1f %10.1f %8.2f %10.1f %12.1f %10s %10.1f\n", name, git, open,
                open / git, (*frame - started) * 1000, stall, "", cpu);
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
    const std::optional<std::string> display =
        argc > 2 ? std::optional<std::string>(argv[2]) : std::nullopt;

    const auto buildStart = Clock::now();
    const fs::path kept = bench::keptFolder(
        "ui-open-" + std::to_string(files) + "-v2", [files](const fs::path& made) {
            makeTree(made / "tree", files);
            runOrExit({"git", "clone", "-q", test::large_history().path.string(),
                       (made / "history").string()});
            // A small project: a few files in two folders, a short history, a change or two.
            const fs::path small = made / "small";
            runOrExit({"git", "init", "-q", small.string()});
            for (int commit = 0; commit < 20; ++commit) {
                test::write_file(small / ("src/file" + std::to_string(commit % 10) + ".txt"),
                                 "version " + std::to_string(commit) + "\n");
                test::write_file(small / "README.md", "readme " + std::to_string(commit) + "\n");
                runOrExit({"git", "-C", small.string(), "add", "-A"});
                runOrExit({"git", "-C", small.string(), "-c", "gc.auto=0", "commit", "-q", "-m",
                           "commit " + std::to_string(commit)});
            }
            test::write_file(small / "README.md", "edited\n");
            test::write_file(small / "notes.txt", "new\n");
        });
    const fs::path tree = kept / "tree";
    const fs::path history = kept / "history";
    const fs::path small = kept / "small";
    const fs::path untracked =
        bench::keptFolder(
            "ui-open-untracked-" + std::to_string(files) + "-v1",
            [files](const fs::path& made) { makeUntrackedTree(made / "tree", files); }) /
        "tree";
    const std::string filesName = std::to_string(files) + " files";
    const std::string untrackedName = std::to_string(files) + " untracked";
    if (!bench::inRealWindowRun()) {
        std::printf("tree: %zu files, 1,500 changed, ready in %.1f s\n", files,
                    millisecondsSince(buildStart) / 1000);
        std::printf("untracked: %zu files git does not track beside one committed file\n", files);
        std::printf("history: a clone of the 20,000-commit test history\n");
    }

    std::printf("\n== %s\n", bench::platformHeading().c_str());
    std::printf("%-34s %10s %10s %8s %10s %12s %10s %10s\n", "repository (ms)", "git status",
                "to lists", "ratio", "1st frame", "max stall", "p99 stall", "main CPU");
    const char* execOnlyValue = std::getenv("CORVANE_UI_OPEN_EXEC_ONLY");
    const bool execOnly = execOnlyValue != nullptr && std::string_view(execOnlyValue) == "1";
    if (!execOnly) {
        openAndMeasure((filesName + ", 1,500 changes").c_str(), tree);
        openAndMeasure(untrackedName.c_str(), untracked);
        openAndMeasure("20,000 commits", history);
    }
    if (bench::inRealWindowRun()) {
        return 0;
    }
    execAndMeasure("from exec, small repository", small);
    execAndMeasure(("from exec, " + filesName).c_str(), tree);
    execAndMeasure(("from exec, " + untrackedName).c_str(), untracked);
    execAndMeasure("from exec, 20,000 commits", history);
    // The X rows run on the display given, or on a desktop of this run's own.
    const std::optional<bench::RealDesktop> desktop =
        display ? std::nullopt : bench::RealDesktop::start();
    if (display || desktop) {
        const std::vector<std::string> platform =
            desktop ? desktop->variables()
                    : std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + *display};
        const std::string note = desktop ? desktop->description()
                                         : "X rows on " + *display +
                                               (std::getenv("DBUS_SESSION_BUS_ADDRESS")
                                                    ? " with the caller's session bus"
                                                    : " with no session bus");
        std::printf("(%s)\n", note.c_str());
        execAndMeasure("X window, small repository", small, platform);
        execAndMeasure(("X window, " + filesName).c_str(), tree, platform);
        execAndMeasure(("X window, " + untrackedName).c_str(), untracked, platform);
        execAndMeasure("X window, 20,000 commits", history, platform);
    } else {
        std::printf("X window rows skipped: Xvfb or dbus-daemon could not be started\n");
    }
    std::printf(
        "targets: from exec within 1.2x git status or 100 ms on a small repository; "
        "no stall over 50 ms after the first frame\n");
    if (!execOnly && !bench::alsoInRealWindow(std::min(argc, 2), argv)) {
        return 1;
    }
    return 0;
}
