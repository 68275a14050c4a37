#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "program/program_run.h"
#include "support/temp_repo.h"

// The program ended by SIGTERM and SIGINT at random moments of an open and of a refresh.
namespace corvane::test {
namespace {

enum class Moment { open, refresh };

// One run, signalled a delay after its open or a refresh started; answers what went wrong.
std::string signalledRun(const TempRepo& repo, Moment moment, int signal,
                         std::chrono::milliseconds delay) {
    ProgramRun run;
    run.start({{"CORVANE_REPOSITORY_PATH", repo.path().string()}});
    bool reached = false;
    if (moment == Moment::open) {
        reached = run.waitUntil([&] { return std::filesystem::exists(run.gitLog()); });
    } else {
        // Once the open has read the status, a change in the work tree makes the watch refresh
        // when the tree has been quiet for a moment. A change made before the watch began goes
        // unseen, so the change is made again, each time after a longer wait: changes made
        // faster than the quiet moment would put the refresh off for ever.
        reached = run.waitUntil([&] { return run.runsOf("status") > 0; });
        const std::size_t before = run.runsOf("status");
        int change = 0;
        auto wait = std::chrono::milliseconds(1500);
        auto next = std::chrono::steady_clock::now();
        reached = reached && run.waitUntil([&] {
            if (std::chrono::steady_clock::now() >= next) {
                repo.write("touched.txt", std::to_string(++change) + "\n");
                next = std::chrono::steady_clock::now() + wait;
                wait *= 2;
            }
            return run.runsOf("status") > before;
        });
    }
    std::this_thread::sleep_for(delay);
    run.signal(signal);
    std::string failure = run.finish();
    if (!reached) {
        failure += " (it ended before it was signalled)";
    }
    for (const std::string& left : filesLeftIn(run.temporaryFolder())) {
        failure += "; left " + left;
    }
    for (const std::string& left : filesLeftIn(run.runtimeFolder())) {
        failure += "; left runtime/" + left;
    }
    return failure.empty() ? failure : failure + "\n" + run.output();
}

TEST(TerminationSignal, EveryRunEndsCleanlyWhenSignalledDuringAnOpenOrARefresh) {
    // Each run spends most of its time waiting for the program, so a few run side by side, each
    // on a repository of its own: a refresh's change in one must not reach another's watch.
    constexpr int workers = 4;
    std::vector<std::unique_ptr<TempRepo>> repos;
    for (int worker = 0; worker < workers; ++worker) {
        auto repo = std::make_unique<TempRepo>();
        for (int index = 0; index < 40; ++index) {
            repo->write("files/" + std::to_string(index) + ".txt", std::to_string(index) + "\n");
        }
        repo->commit_all("base");
        repo->write("files/0.txt", "changed\n");
        repos.push_back(std::move(repo));
    }

    const char* seedText = std::getenv("CORVANE_TEST_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 54u;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> openDelay(0, 600);
    std::uniform_int_distribution<int> refreshDelay(0, 150);
    struct Run {
        int signal;
        Moment moment;
        std::chrono::milliseconds delay;
        std::string trace;
        std::string failure;
    };
    std::vector<Run> runs;
    for (const int signal : {SIGTERM, SIGINT}) {
        for (int run = 0; run < 50; ++run) {
            const Moment moment = run % 2 == 0 ? Moment::open : Moment::refresh;
            const std::chrono::milliseconds delay(moment == Moment::open ? openDelay(random)
                                                                         : refreshDelay(random));
            runs.push_back({signal,
                            moment,
                            delay,
                            "seed " + std::to_string(seed) + ", signal " + std::to_string(signal) +
                                ", run " + std::to_string(run) +
                                (moment == Moment::open ? ", open" : ", refresh") + ", delay " +
                                std::to_string(delay.count()) + " ms",
                            {}});
        }
    }

    std::atomic<std::size_t> next = 0;
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker) {
        threads.emplace_back([&, worker] {
            for (std::size_t index = next++; index < runs.size(); index = next++) {
                Run& run = runs[index];
                run.failure =
                    signalledRun(*repos[std::size_t(worker)], run.moment, run.signal, run.delay);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const Run& run : runs) {
        EXPECT_EQ(run.failure, "") << run.trace;
    }
}

}  // namespace
}  // namespace corvane::test
