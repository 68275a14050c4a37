// Runs the client's hand-offs between threads under ThreadSanitizer. "handed-over" passes data
// between the main thread and workers only through the hand-offs, in both directions, and must
// leave ThreadSanitizer silent; "raced" lets two workers write one variable between the same
// hand-offs, which ThreadSanitizer must still report.

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "client/core_calls.h"

namespace {

using corvane::client::PooledValue;
using corvane::client::runOn;
using corvane::client::startOn;

// Plain memory, so that every access to it is checked.
std::string* shared = nullptr;
bool failed = false;
// What a started task saw, read after the pool is done: a started task hands nothing back.
std::atomic<int> startedTaskSaw{0};

void expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "unexpected: %s\n", what);
        failed = true;
    }
}

QCoro::Task<> handOverBothWays(QThreadPool& pool) {
    for (int round = 0; round < 50; ++round) {
        *shared = "main " + std::to_string(round);
        QCoro::Task<std::string> reading = runOn(pool, [round] {
            const std::string seen = *shared;
            *shared = "worker " + std::to_string(round);
            return seen;
        });
        const std::string seen = co_await std::move(reading);
        expect(seen == "main " + std::to_string(round), "a worker saw the main thread's write");
        expect(*shared == "worker " + std::to_string(round), "the main thread saw the worker's");
    }
    const PooledValue<std::string> made =
        PooledValue<std::string>::make(pool, [] { return *shared + " again"; });
    for (int awaiter = 0; awaiter < 2; ++awaiter) {
        QCoro::Task<std::string> value = made.value();
        const std::string again = co_await std::move(value);
        expect(again == "worker 49 again", "a pooled value came back");
    }
    *shared = "read once more";
    startOn(pool, [] { startedTaskSaw.store(*shared == "read once more" ? 1 : -1); });
}

// Both workers must be running at once, so that neither follows the other on one thread; a
// relaxed counter makes them meet without ordering anything between them.
QCoro::Task<> raceTwoWorkers(QThreadPool& pool) {
    static std::atomic<int> arrived{0};
    const auto write = [] {
        shared->assign("written by a worker");
        arrived.fetch_add(1, std::memory_order_relaxed);
        while (arrived.load(std::memory_order_relaxed) < 2) {
            std::this_thread::yield();
        }
    };
    QCoro::Task<> first = runOn(pool, write);
    QCoro::Task<> second = runOn(pool, write);
    co_await std::move(first);
    co_await std::move(second);
}

QCoro::Task<> runMode(const std::string mode, QThreadPool& pool) {
    if (mode == "handed-over") {
        QCoro::Task<> running = handOverBothWays(pool);
        co_await std::move(running);
    } else {
        QCoro::Task<> running = raceTwoWorkers(pool);
        co_await std::move(running);
    }
    QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 ||
        (std::strcmp(argv[1], "handed-over") != 0 && std::strcmp(argv[1], "raced") != 0)) {
        std::fprintf(stderr, "usage: %s handed-over|raced\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    std::string text;
    shared = &text;
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    const std::string mode = argv[1];
    QTimer::singleShot(0, &application, [&] { runMode(mode, pool); });
    application.exec();
    pool.waitForDone();
    if (mode == "raced") {
        std::fprintf(stderr, "no race was reported\n");
        return 1;
    }
    expect(startedTaskSaw.load() == 1, "a started task saw the main thread's write");
    return failed ? 1 : 0;
}
