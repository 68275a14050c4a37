#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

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
    TempRepo repo;
    for (int index = 0; index < 40; ++index) {
        repo.write("files/" + std::to_string(index) + ".txt", std::to_string(index) + "\n");
    }
    repo.commit_all("base");
    repo.write("files/0.txt", "changed\n");

    const char* seedText = std::getenv("CORVANE_TEST_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 54u;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> openDelay(0, 600);
    std::uniform_int_distribution<int> refreshDelay(0, 150);
    for (const int signal : {SIGTERM, SIGINT}) {
        for (int run = 0; run < 50; ++run) {
            const Moment moment = run % 2 == 0 ? Moment::open : Moment::refresh;
            const std::chrono::milliseconds delay(moment == Moment::open ? openDelay(random)
                                                                        : refreshDelay(random));
            SCOPED_TRACE("seed " + std::to_string(seed) + ", signal " + std::to_string(signal) +
                         ", run " + std::to_string(run) +
                         (moment == Moment::open ? ", open" : ", refresh") + ", delay " +
                         std::to_string(delay.count()) + " ms");
            ASSERT_EQ(signalledRun(repo, moment, signal, delay), "");
        }
    }
}

}  // namespace
}  // namespace corvane::test
