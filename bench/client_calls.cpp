// The cost of a call through GitClient (its queue, a worker, the result back on the main
// thread) against the same core call made directly through the bindings, for a small read and
// for a status of 10,000 changed files. Prints the medians and their ratio.
//
//   client_calls [rounds]   (default 30)

#include <QCoreApplication>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/git_client.h"
#include "program_name.h"
#include "support/temp_dir.h"
#include "support/temp_repo.h"
#include "support/test_environment.h"

namespace {

using namespace corvane;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double milliseconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs a client task to its end on the main thread's event loop, as the application does.
template <class T>
void runTask(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            std::fprintf(stderr, "a client call failed\n");
            std::exit(1);
        }
        done = true;
        loop.quit();
    };
    runner();
    if (!done) {
        loop.exec();
    }
}

struct Figures {
    double direct;
    double client;
};

Figures measure(const test::TempRepo& repo, int rounds) {
    client::GitClient gitClient({});
    runTask(gitClient.openRepository(QString::fromStdString(repo.path().string())));
    auto session = bindings::RepositorySession::open(repo.path().string(), std::nullopt);
    std::vector<double> direct;
    std::vector<double> through;
    // Warm both once, then alternate so that the file cache treats them alike.
    session->state();
    runTask(gitClient.refresh());
    for (int round = 0; round < rounds; ++round) {
        direct.push_back(milliseconds([&] { session->state(); }));
        through.push_back(milliseconds([&] { runTask(gitClient.refresh()); }));
    }
    return {median(direct), median(through)};
}

void print(const char* name, const Figures& figures) {
    std::printf("%-28s direct %8.2f ms   through GitClient %8.2f ms   ratio %.3f\n", name,
                figures.direct, figures.client, figures.client / figures.direct);
}

}  // namespace

int main(int argc, char** argv) {
    test::prepare_test_environment();
    QCoreApplication application(argc, argv);
    corvane::bench::nameAsTheProgram();
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;

    test::TempRepo small;
    small.commit_file("a.txt", "a\n", "base");
    small.write("a.txt", "changed\n");
    print("small status read", measure(small, rounds));

    test::TempRepo large;
    for (int i = 0; i < 10000; ++i) {
        large.write("d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt",
                    std::to_string(i) + "\n");
    }
    large.commit_all("base");
    for (int i = 0; i < 10000; ++i) {
        large.write("d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt",
                    "changed " + std::to_string(i) + "\n");
    }
    print("status of 10,000 entries", measure(large, rounds));
    return 0;
}
