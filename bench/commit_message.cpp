// Selects, in the History page of the real window on the offscreen platform, commits whose
// messages are outsized, and prints the longest main-thread stall from the click until the
// detail and its whole body have been shown and the window has settled (lateness of a 2 ms
// timer; target: no stall over 50 ms), with the main thread's own longest work between two ticks
// of that timer, next to `git show -s` printing the same message. Three messages: a 100 KB
// subject with 20,000 body lines (16 MB), a body of 5,000 lines of ordinary text and a 16 MB body
// of one line; each is selected three times, the others between, and its figures are the longest
// of the three.
//
//   commit_message
//
// The rows run on the offscreen platform and once more in a real window on an Xvfb server of
// the run's own (see real_window.h).

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "open_settled.h"
#include "program_name.h"
#include "real_window.h"
#include "serve_until.h"
#include "shell/launch.h"
#include "stall_meter.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"
#include "views/history/commit_detail_view.h"
#include "views/history/commit_message_view.h"
#include "views/history/history_table_view.h"
#include "views/history/history_view.h"
#include "windows/repository_window.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    struct Case {
        const char* name;
        std::string message;
        std::string oid;
    };
    std::string huge(100 * 1024, 's');
    huge += "\n\n";
    const std::string words(780, 'w');
    for (int line = 0; line < 20000; ++line) {
        huge += "body line " + std::to_string(line) + " " + words + "\n";
    }
    std::string ordinary = "Rework the sensor loop\n\n";
    for (int line = 0; line < 5000; ++line) {
        ordinary +=
            "Line " + std::to_string(line) + " of the notes: the loop reads each sensor once.\n";
    }
    Case cases[] = {{"100 KB subject, 20,000 body lines (16 MB)", huge, {}},
                    {"5,000-line body of ordinary text", ordinary, {}},
                    {"16 MB body on one line", "subject\n\n" + std::string(16 << 20, 'b'), {}}};
    for (Case& each : cases) {
        repo.write("a.txt", std::string(each.name) + "\n");
        repo.git({"add", "a.txt"});
        repo.git({"commit", "-q", "--cleanup=verbatim", "-F", "-"}, each.message);
        each.oid = repo.head();
    }

    auto* window = new windows::RepositoryWindow({}, QString::fromStdString(repo.path().string()));
    window->resize(1400, 900);
    window->show();
    store::RepositoryStore& store = window->store();
    bench::serveUntilOpenSettled(store);
    store.selectWorkspaceSection(store::WorkspaceSection::history);
    views::HistoryView* view = nullptr;
    bench::serveUntil([&] {
        for (views::HistoryView* each : window->findChildren<views::HistoryView*>()) {
            view = each;
        }
        return view != nullptr && store.historyCommits().size() == 4 && !store.isLoadingHistory();
    });

    bool counting = false;
    bench::StallMeter meter([&counting] { return counting; });
    struct Figures {
        double shown = 0;
        double plain = 0;
        double stall = 0;
        double work = 0;
    };
    std::vector<Figures> figures(std::size(cases));
    for (int round = 0; round < 3; ++round) {
        for (std::size_t which = 0; which < std::size(cases); ++which) {
            const Case& each = cases[which];
            const auto plainStart = Clock::now();
            (void)repo.git({"show", "-s", "--format=%B", each.oid});
            const double plain = millisecondsSince(plainStart);

            views::HistoryTableView& table = *view->table();
            const QModelIndex index = table.model()->index(table.historyModel().rowOf(each.oid), 2);
            table.scrollTo(index);
            counting = true;
            meter.start();
            const auto start = Clock::now();
            QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                              table.visualRect(index).center());
            bench::serveUntil([&] {
                return store.commitDetail() && store.commitDetail()->oid == each.oid &&
                       !store.isLoadingCommitDetail() &&
                       view->detail()->bodyView()->isShowingBody();
            });
            const double shown = millisecondsSince(start);
            // The layout and paints that follow the detail.
            const auto settleStart = Clock::now();
            bench::serveUntil([&] { return millisecondsSince(settleStart) > 500; });
            meter.stop();
            counting = false;
            Figures& kept = figures[which];
            kept.shown = std::max(kept.shown, shown);
            kept.plain = std::max(kept.plain, plain);
            kept.stall = std::max(kept.stall, meter.longest());
            kept.work = std::max(kept.work, meter.longestCpu());
        }
    }
    for (std::size_t which = 0; which < std::size(cases); ++which) {
        const Figures& kept = figures[which];
        std::printf(
            "%s, selected three times: detail shown after at most %.0f ms (git show -s: %.0f "
            "ms); longest stall %.1f ms (target: at most 50), longest main-thread work %.1f ms\n",
            cases[which].name, kept.shown, kept.plain, kept.stall, kept.work);
    }
    delete window;
    return bench::alsoInRealWindow(argc, argv) ? 0 : 1;
}
