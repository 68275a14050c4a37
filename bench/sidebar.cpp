// Shows the sidebar of a repository with 20,000 local branches, 20,000 tags and 2,000 remote
// branches in the real window and prints the time until the sidebar
// shows its rows (every section expanded), in three windows opened one after the other, then the
// time until it shows the lists again after a refresh that changes 100 references, each next to
// plain `git for-each-ref` over the same references (in a session of its own, as the core runs
// git), and how long the main thread was kept from its events meanwhile: the longest stall and the
// 99th percentile, measured as the lateness of a 2 ms timer, and the main thread's own CPU time
// between two ticks at most. On the open the stalls count from the window's first frame, as in
// ui_open, which prints what comes before it; the open's own start-up is printed as "1st frame".
// The plain git runs and the references changed go on beside a main thread that serves the
// window's events. The rows run on the offscreen platform and once more in a real window on an
// Xvfb server of the run's own (see real_window.h).
//
//   sidebar [branches tags remote-branches]   (default 20000 20000 2000)

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "first_frame.h"
#include "program_name.h"
#include "real_window.h"
#include "serve_until.h"
#include "shell/launch.h"
#include "shell/main_window_content.h"
#include "stall_meter.h"
#include "store/repository_store.h"
#include "support/process.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"
#include "views/library/repository_sidebar_view.h"
#include "windows/repository_window.h"

namespace {

using namespace corvane;
using bench::StallMeter;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int openRounds = 3;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double plainForEachRef(const fs::path& root) {
    std::vector<double> times;
    test::ProcessOptions options;
    options.new_session = true;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        const test::ProcessResult result = test::run_process(
            {"git", "-C", root.string(), "for-each-ref",
             "--format=%(refname)%00%(objectname)%00%(upstream)%00%(upstream:track)", "refs/heads",
             "refs/tags", "refs/remotes"},
            options);
        if (result.exit_code != 0) {
            std::fprintf(stderr, "failed: %s\n", result.err.c_str());
            std::exit(1);
        }
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

bool listsLoaded(const store::RepositoryStore& store) {
    return store.repositoryInfo() && store.snapshot() && !store.isOpening() &&
           !store.isRefreshInFlight() && !store.isLoadingBranches() && !store.isLoadingTags() &&
           !store.isLoadingRemotes() && !store.isLoadingStashes() && !store.localBranches().empty();
}

std::size_t shownReferences(const views::RepositorySidebarView& sidebar) {
    std::size_t count = 0;
    for (int index = 0; index < sidebar.model().count(); ++index) {
        const auto kind = sidebar.model().row(index).kind;
        count += kind == views::RepositorySidebarRow::Kind::branch ||
                         kind == views::RepositorySidebarRow::Kind::tag ||
                         kind == views::RepositorySidebarRow::Kind::remoteBranch
                     ? 1
                     : 0;
    }
    return count;
}

void waitUntil(const std::function<bool()>& condition) {
    bench::serveUntil(condition);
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
    const std::size_t branches = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const std::size_t tags = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20000;
    const std::size_t remoteBranches = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 2000;

    test::TempRepo repo;
    const std::string oid = repo.commit_file("file.txt", "base\n", "base");
    repo.git({"remote", "add", "origin", "https://example.invalid/origin.git"});
    std::string refs;
    for (std::size_t index = 0; index < branches; ++index) {
        refs += "create refs/heads/team" + std::to_string(index % 50) + "/topic" +
                std::to_string(index) + " " + oid + "\n";
    }
    for (std::size_t index = 0; index < tags; ++index) {
        refs += "create refs/tags/v" + std::to_string(index) + " " + oid + "\n";
    }
    for (std::size_t index = 0; index < remoteBranches; ++index) {
        refs += "create refs/remotes/origin/release" + std::to_string(index % 20) + "/b" +
                std::to_string(index) + " " + oid + "\n";
    }
    repo.git({"update-ref", "--stdin"}, refs);
    repo.git({"pack-refs", "--all"});
    const fs::path root = repo.path();
    std::printf("repository: %zu branches, %zu tags, %zu remote branches\n\n", branches, tags,
                remoteBranches);

    // The window opens three times, each beside a git run of its own round, in turns before and
    // after it, and the ratio is taken within the round: this machine's speed drifts over a run
    // by more than the sidebar's own costs. The last window stays for the refresh.
    struct Open {
        double git = 0;
        double shown = 0;
        double firstFrame = 0;
        double stall = 0;
        double stall99 = 0;
        double stallCpu = 0;
    };
    std::vector<Open> opens;
    windows::RepositoryWindow* window = nullptr;
    // The branches made here and main.
    const std::size_t expected = branches + 1 + tags + remoteBranches;
    for (int round = 0; round < openRounds; ++round) {
        if (window) {
            window->closeNow();
            delete window;
            QCoreApplication::processEvents();
        }
        Open open;
        if (round % 2 == 0) {
            bench::serveWhile([&] { open.git = plainForEachRef(root); });
        }
        bench::FirstFrame frame;
        StallMeter meter([&frame] { return frame.shown(); });
        meter.start();
        const auto start = Clock::now();
        window = new windows::RepositoryWindow({}, QString::fromStdString(root.string()));
        frame.watch(window);
        window->resize(1220, 900);
        window->show();
        const store::RepositoryStore& store = window->store();
        views::RepositorySidebarView& sidebar = *window->content().sidebar();
        sidebar.scene().setExpanded(views::RepositorySidebarSection::tags, true);
        sidebar.scene().setExpanded(views::RepositorySidebarSection::remotes, true);
        waitUntil([&] {
            return listsLoaded(store) && sidebar.isCurrent() && sidebar.model().count() > 0 &&
                   shownReferences(sidebar) == expected;
        });
        open.shown = millisecondsSince(start);
        meter.stop();
        open.firstFrame = frame.at
                              ? std::chrono::duration<double, std::milli>(*frame.at - start).count()
                              : open.shown;
        open.stall = meter.longest();
        open.stall99 = meter.percentile99();
        open.stallCpu = meter.longestCpu();
        if (round % 2 != 0) {
            bench::serveWhile([&] { open.git = plainForEachRef(root); });
        }
        opens.push_back(open);
    }
    store::RepositoryStore& store = window->store();
    views::RepositorySidebarView& sidebar = *window->content().sidebar();
    std::vector<double> ratios;
    double longestStall = 0;
    for (const Open& open : opens) {
        ratios.push_back(open.shown / open.git);
        longestStall = std::max(longestStall, open.stall);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-34s %9s %9s %7s %9s %9s %9s %9s\n", "(ms)", "git refs", "sidebar", "ratio",
                "1st frame", "max stall", "p99 stall", "stall cpu");
    for (std::size_t round = 0; round < opens.size(); ++round) {
        const Open& open = opens[round];
        std::printf("%-34s %9.1f %9.1f %7.2f %9.1f %9.1f %9.1f %9.1f\n",
                    ("open to sidebar shown, round " + std::to_string(round + 1)).c_str(), open.git,
                    open.shown, open.shown / open.git, open.firstFrame, open.stall, open.stall99,
                    open.stallCpu);
    }
    std::printf("%-34s %9s %9s %7.2f %9s %9.1f\n", "open: median ratio, longest stall", "", "",
                ratios[ratios.size() / 2], "", longestStall);

    // 50 branches deleted, 50 created: a refresh that changes 100 references.
    std::string changes;
    for (std::size_t index = 0; index < 50; ++index) {
        changes += "delete refs/heads/team" + std::to_string(index % 50) + "/topic" +
                   std::to_string(index * 97 % branches) + "\n";
        changes += "create refs/heads/fresh/branch" + std::to_string(index) + " " + oid + "\n";
    }
    double gitSecond = 0;
    bench::serveWhile([&] {
        repo.git({"update-ref", "--stdin"}, changes);
        gitSecond = plainForEachRef(root);
    });
    const std::uint64_t applied = sidebar.appliedSnapshots();
    StallMeter refreshMeter([] { return true; });
    refreshMeter.start();
    const auto refreshStart = Clock::now();
    store.requestRefresh(false, monitor::RepositoryRefreshScope::all(), false);
    waitUntil([&] {
        return listsLoaded(store) && sidebar.isCurrent() && sidebar.appliedSnapshots() > applied &&
               sidebar.rowOf({store::RepositorySidebarSelection::Kind::localBranch,
                              store::WorkspaceSection::fileStatus,
                              QStringLiteral("fresh/branch49")});
    });
    const double refreshed = millisecondsSince(refreshStart);
    QCoreApplication::processEvents();
    refreshMeter.stop();
    std::printf("%-34s %9.1f %9.1f %7.2f %9s %9.1f %9.1f %9.1f\n",
                "refresh changing 100 references", gitSecond, refreshed, refreshed / gitSecond, "",
                refreshMeter.longest(), refreshMeter.percentile99(), refreshMeter.longestCpu());
    std::printf("targets: shown and refresh within 1.5x git, no stall over 50 ms\n");
    window->closeNow();
    delete window;
    QCoreApplication::processEvents();
    return bench::alsoInRealWindow(argc, argv) ? 0 : 1;
}
