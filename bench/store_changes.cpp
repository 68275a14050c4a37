// Carries the change list's selection from one status snapshot to the next, as a refresh or a
// mutation does, for 100,000 changed files against 100,000 changed files with every row
// selected. Prints how long the main thread was busy when it does all the work itself, then, as
// the store does after a refresh or a mutation, with the rows built and marked on a worker: the
// time until the lists and selection are in place and the longest and 99th-percentile stall of
// the main thread, measured as the lateness of a 2 ms timer. Target: under 50 ms on the main
// thread.
//
//   store_changes [files]   (default 100,000)

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "program_name.h"
#include "serve_until.h"
#include "stall_meter.h"
#include "store/repository_store.h"

namespace {

using namespace corvane;
using bench::StallMeter;
using Clock = std::chrono::steady_clock;

// `files` changed files; from `staged` on, every second one also has a staged change.
bindings::StatusSnapshot snapshotOf(std::size_t files, std::size_t stagedFrom, const char* head) {
    bindings::StatusSnapshot snapshot;
    snapshot.branchName = "main";
    snapshot.headOid = head;
    snapshot.files.reserve(files);
    for (std::size_t index = 0; index < files; ++index) {
        bindings::FileChange change;
        // Named so that they sort as git lists them, by path bytes.
        char name[64];
        std::snprintf(name, sizeof name, "src/module%04zu/file%06zu.cpp", index / 100, index);
        change.displayPath = name;
        change.path.assign(change.displayPath.begin(), change.displayPath.end());
        change.worktreeStatus = "M";
        change.indexStatus = index >= stagedFrom && index % 2 == 0 ? "M" : " ";
        change.isUnstaged = true;
        change.isStaged = change.indexStatus == "M";
        snapshot.files.push_back(std::move(change));
    }
    return snapshot;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double medianOfLater(std::vector<double> values) {
    std::vector<double> later(values.begin() + 1, values.end());
    std::sort(later.begin(), later.end());
    return later[later.size() / 2];
}

QCoro::Task<> applyOnWorker(store::RepositoryStore& store, bindings::StatusSnapshot snapshot,
                            bool& done) {
    QCoro::Task<bool> applying =
        store.applySnapshotBuiltOnWorker(store.repositoryGeneration(), std::move(snapshot));
    co_await std::move(applying);
    done = true;
}

struct Round {
    double shown = 0;
    double longest = 0;
    double percentile99 = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication application(argc, argv);
    corvane::bench::nameAsTheProgram();
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
    QTemporaryDir folder;
    store::StoreEnvironment environment;
    environment.preferences = &settings::BackgroundSyncedSettings::forFile(
        folder.filePath(QStringLiteral("settings.ini")));
    environment.documentFolder = folder.path();
    store::RepositoryStore store({}, environment);

    bindings::StatusSnapshot first = snapshotOf(files, files, "1111");
    bindings::StatusSnapshot second = snapshotOf(files, files / 2, "1111");

    auto start = Clock::now();
    store.applySnapshotToSelection(std::move(first), std::nullopt);
    const double firstSnapshot = millisecondsSince(start);

    start = Clock::now();
    store.selectChangeItems(store.changeItems().unstaged, std::nullopt);
    const double selectAll = millisecondsSince(start);

    // All on the main thread: the snapshot is handed over, the selection carried from itself,
    // and the lists the views show are built. The first carry-over meets memory the process
    // has not used yet; later ones, as in a long session, reuse it.
    std::vector<double> carryOvers;
    for (int round = 0; round < 7; ++round) {
        bindings::StatusSnapshot next = round % 2 == 0 ? second : snapshotOf(files, files, "1111");
        start = Clock::now();
        store.applySnapshotToSelection(std::move(next), std::nullopt);
        (void)store.visibleChangeItems();
        carryOvers.push_back(millisecondsSince(start));
    }

    // As a refresh or a mutation does: the rows are built and the selection's rows marked on a
    // worker while the main thread serves its events.
    std::vector<Round> rounds;
    for (int round = 0; round < 7; ++round) {
        bindings::StatusSnapshot next = round % 2 == 0 ? second : snapshotOf(files, files, "1111");
        StallMeter meter([] { return true; });
        bool done = false;
        meter.start();
        start = Clock::now();
        applyOnWorker(store, std::move(next), done);
        bench::serveUntil([&done] { return done; });
        (void)store.visibleChangeItems();
        Round measured;
        measured.shown = millisecondsSince(start);
        QCoreApplication::processEvents();
        meter.stop();
        measured.longest = meter.longest();
        measured.percentile99 = meter.percentile99();
        rounds.push_back(measured);
    }
    const auto field = [&](double Round::*member) {
        std::vector<double> values;
        for (const Round& round : rounds) {
            values.push_back(round.*member);
        }
        return values;
    };

    std::printf("changes: %zu against %zu, %lld selected rows carried over\n", files, files,
                static_cast<long long>(store.selectedItemIDs().size()));
    std::printf("first snapshot and selection: %.1f ms\n", firstSnapshot);
    std::printf("select every row:             %.1f ms\n", selectAll);
    std::printf("all on the main thread:       first %.1f ms, median of 6 more %.1f ms\n",
                carryOvers.front(), medianOfLater(carryOvers));
    std::printf("%-29s %10s %10s %10s\n", "built on a worker (ms)", "to show", "max stall",
                "p99 stall");
    std::printf("%-29s %10.1f %10.1f %10.1f\n", "  first", rounds.front().shown,
                rounds.front().longest, rounds.front().percentile99);
    std::printf("%-29s %10.1f %10.1f %10.1f   (target: stall under 50 ms)\n", "  median of 6 more",
                medianOfLater(field(&Round::shown)), medianOfLater(field(&Round::longest)),
                medianOfLater(field(&Round::percentile99)));
    return 0;
}
