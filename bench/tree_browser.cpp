// Opens the file browser of a commit whose folder "big" holds 25,000 entries in the real window
// on the offscreen platform, expands that folder in the outline and asks for page after page
// through its status row until the browser holds all it may (its 20,000-entry limit), and
// prints the time that took next to one plain `git ls-tree -z -l <commit> -- big/`, their
// ratio, and the longest time the main thread was kept from its events meanwhile and its 99th
// percentile (the lateness of a 2 ms timer); then shows an 11 MiB text file of the commit and
// loads more of it up to the browser's 10 MiB, and prints that time and its stalls. Target: no
// stall over 50 ms.
//
//   tree_browser [entries]   (default 25000)
//
// The rows run on the offscreen platform and once more in a real window on an Xvfb server of
// the run's own (see real_window.h).

#include <QApplication>
#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include "stall_meter.h"
#include "store/repository_store.h"
#include "support/process.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"
#include "views/history/commit_tree_outline_model.h"
#include "views/history/commit_tree_store.h"
#include "views/history/commit_tree_view.h"
#include "windows/repository_window.h"

namespace {

using namespace corvane;
using bench::StallMeter;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void waitUntil(const std::function<bool()>& condition) {
    bench::serveUntil(condition);
}

// One blob under 25,000 names in "big", beside a few other entries, written in one index
// update rather than file by file.
std::string makeRepository(const test::TempRepo& repo, int entries) {
    const std::string blob = repo.git({"hash-object", "-w", "--stdin"}, "one line\n");
    const std::string oid = blob.substr(0, blob.find('\n'));
    std::string index;
    for (int entry = 0; entry < entries; ++entry) {
        index += "100644 " + oid + "\tbig/file" + std::to_string(100000 + entry) + ".txt\n";
    }
    repo.git({"update-index", "--add", "--index-info"}, index);
    repo.write("README.md", "# Big folder\n");
    repo.write("docs/guide.md", "guide\n");
    std::string large;
    for (int line = 0; large.size() < 11 * 1024 * 1024; ++line) {
        large += "Line " + std::to_string(line) + " of a long text that a commit keeps.\n";
    }
    repo.write("docs/large.txt", large);
    repo.git({"add", "README.md", "docs"});
    repo.git({"commit", "-q", "-m", "big folder"});
    return repo.head();
}

double plainLsTree(const test::TempRepo& repo, const std::string& commit) {
    std::vector<double> times;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        const test::ProcessResult result = test::run_process(
            {"git", "-C", repo.path().string(), "ls-tree", "-z", "-l", commit, "--", "big/"});
        if (result.exit_code != 0) {
            std::fprintf(stderr, "failed: %s\n", result.err.c_str());
            std::exit(1);
        }
        times.push_back(millisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    return times[1];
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
    const int entries = argc > 1 ? std::atoi(argv[1]) : 25000;

    test::TempRepo repo;
    const std::string commit = makeRepository(repo, entries);

    windows::RepositoryWindow window({}, QString::fromStdString(repo.path().string()));
    window.resize(1400, 900);
    window.show();
    store::RepositoryStore& store = window.store();
    bench::serveUntilOpenSettled(store);

    views::openCommitTree(store, QString::fromStdString(commit));
    views::CommitTreeView* sheet = nullptr;
    waitUntil([&] {
        sheet = window.findChild<views::CommitTreeView*>();
        return sheet != nullptr && sheet->model().root()->loaded;
    });
    views::CommitTreeStore& model = sheet->model();
    views::CommitTreeOutlineModel& outline = *sheet->outlineModel();
    views::CommitTreeNode* big = nullptr;
    for (const auto& node : model.root()->children) {
        if (node->entry && node->entry->name == "big") {
            big = node.get();
        }
    }
    if (big == nullptr) {
        std::fprintf(stderr, "no folder big\n");
        return 1;
    }

    StallMeter meter([] { return true; });
    meter.start();
    const auto start = Clock::now();
    sheet->outline()->expand(outline.indexOf(big));
    // Each page through the folder's status row, as a click on it asks for one.
    while (true) {
        waitUntil([&] { return big->loaded && !big->loading; });
        if (big->error || !big->hasMore) {
            break;
        }
        sheet->outline()->selectionModel()->setCurrentIndex(outline.indexOf(big->statusRow()),
                                                            QItemSelectionModel::ClearAndSelect);
    }
    QCoreApplication::processEvents();
    const double browsed = millisecondsSince(start);
    meter.stop();
    const double git = plainLsTree(repo, commit);

    std::printf("%-34s %10s %10s %8s %10s %10s\n", "(ms)", "browser", "git", "ratio", "max stall",
                "99% stall");
    std::printf("%-34s %10.1f %10.1f %8.1f %10.1f %10.1f\n",
                ("expand big/ (" + std::to_string(big->children.size()) + " of " +
                 std::to_string(entries) + " shown)")
                    .c_str(),
                browsed, git, browsed / git, meter.longest(), meter.percentile99());

    views::CommitTreeNode* docs = nullptr;
    for (const auto& node : model.root()->children) {
        if (node->entry && node->entry->name == "docs") {
            docs = node.get();
        }
    }
    sheet->outline()->expand(outline.indexOf(docs));
    waitUntil([&] { return docs->loaded && !docs->loading; });
    views::CommitTreeNode* text = nullptr;
    for (const auto& node : docs->children) {
        if (node->entry && node->entry->name == "large.txt") {
            text = node.get();
        }
    }
    StallMeter reading([] { return true; });
    reading.start();
    const auto shown = Clock::now();
    sheet->outline()->selectionModel()->setCurrentIndex(outline.indexOf(text),
                                                        QItemSelectionModel::ClearAndSelect);
    waitUntil([&] { return !model.isLoading() && model.preview(); });
    while (model.previewLimit() < views::CommitTreeStore::highestPreviewLimit) {
        model.loadMoreContent();
        waitUntil([&] { return !model.isLoading() && model.preview(); });
    }
    QCoreApplication::processEvents();
    const double read = millisecondsSince(shown);
    reading.stop();
    std::printf("%-34s %10.1f %10s %8s %10.1f %10.1f\n", "text 2 MiB, Load More to 10 MiB", read,
                "", "", reading.longest(), reading.percentile99());
    return bench::alsoInRealWindow(argc, argv) ? 0 : 1;
}
