// Selects, in the History page of the real window on the offscreen platform, a commit whose
// message is outsized, and prints the longest main-thread stall from the click until the
// detail has been shown and the window has settled (lateness of a 2 ms timer; target: no stall
// over 50 ms), with the main thread's own longest work between two ticks of that timer, next to
// `git show -s` printing the same message. Two messages: a 100 KB subject with 20,000 body
// lines, and a 16 MB body of one line.
//
//   commit_message

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "open_settled.h"
#include "program_name.h"
#include "serve_until.h"
#include "shell/launch.h"
#include "stall_meter.h"
#include "store/repository_store.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"
#include "views/history/commit_detail_view.h"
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
    // As the program does at its start: the window does not read them on the main thread.
    const std::jthread startupCaches = corvane::shell::readStartupCachesOffMainThread();

    test::TempRepo repo;
    repo.commit_file("a.txt", "a\n", "base");
    struct Case {
        const char* name;
        std::string message;
        std::string oid;
    };
    std::string lines(100 * 1024, 's');
    lines += "\n\n";
    for (int line = 0; line < 20000; ++line) {
        lines += "body line " + std::to_string(line) + " with some words to wrap around\n";
    }
    Case cases[] = {{"100 KB subject, 20,000 body lines", lines, {}},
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
        return view != nullptr && store.historyCommits().size() == 3 && !store.isLoadingHistory();
    });

    bool counting = false;
    bench::StallMeter meter([&counting] { return counting; });
    for (const Case& each : cases) {
        const auto plainStart = Clock::now();
        (void)repo.git({"show", "-s", "--format=%B", each.oid});
        const double plain = millisecondsSince(plainStart);

        views::HistoryTableView& table = *view->table();
        const QModelIndex index = table.model()->index(table.historyModel().rowOf(each.oid), 2);
        table.scrollTo(index);
        counting = true;
        meter.start();
        const auto start = Clock::now();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(index).center());
        bench::serveUntil([&] {
            return store.commitDetail() && store.commitDetail()->oid == each.oid &&
                   !store.isLoadingCommitDetail();
        });
        const double shown = millisecondsSince(start);
        // The layout and paints that follow the detail.
        const auto settleStart = Clock::now();
        bench::serveUntil([&] { return millisecondsSince(settleStart) > 500; });
        meter.stop();
        counting = false;
        std::printf(
            "%s: detail shown after %.0f ms (git show -s: %.0f ms); longest stall "
            "%.1f ms (target: at most 50), longest main-thread work %.1f ms\n",
            each.name, shown, plain, meter.longest(), meter.longestCpu());
    }
    delete window;
    return 0;
}
