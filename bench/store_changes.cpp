// Carries the change list's selection from one status snapshot to the next, as a refresh does,
// for 100,000 changed files against 100,000 changed files with every row selected, and prints
// how long the main thread was busy with it. Target: under 50 ms.
//
//   store_changes [files]   (default 100,000)

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "store/repository_store.h"

namespace {

using namespace corvane;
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
    QTemporaryDir folder;
    store::StoreEnvironment environment;
    environment.preferences =
        &store::BackgroundSyncedSettings::forFile(folder.filePath(QStringLiteral("settings.ini")));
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

    // As a refresh does: the snapshot read is handed over, the selection carried from itself,
    // and the lists the views show are built. The first carry-over meets memory the process has
    // not used yet; later ones, as in a long session, reuse it.
    std::vector<double> carryOvers;
    for (int round = 0; round < 7; ++round) {
        bindings::StatusSnapshot next = round % 2 == 0 ? second : snapshotOf(files, files, "1111");
        start = Clock::now();
        store.applySnapshotToSelection(std::move(next), std::nullopt);
        (void)store.visibleChangeItems();
        carryOvers.push_back(millisecondsSince(start));
    }
    const double carryOver = carryOvers.front();
    std::vector<double> later(carryOvers.begin() + 1, carryOvers.end());
    std::sort(later.begin(), later.end());
    const double steady = later[later.size() / 2];

    std::printf("changes: %zu against %zu, %lld selected rows carried over\n", files, files,
                static_cast<long long>(store.selectedItemIDs().size()));
    std::printf("first snapshot and selection: %.1f ms\n", firstSnapshot);
    std::printf("select every row:             %.1f ms\n", selectAll);
    std::printf("first carry-over:             %.1f ms\n", carryOver);
    std::printf("carry-over, median of 6 more: %.1f ms (target: under 50 ms)\n", steady);
    return 0;
}
