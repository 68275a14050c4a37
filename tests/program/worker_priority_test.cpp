#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "program/program_run.h"
#include "support/temp_repo.h"

// The program's threads give way to the one that draws its windows and takes the keys.
namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// The niceness of each thread of the process, by thread id; threads that end while they are
// read are left out.
std::map<long, int> threadNiceness(pid_t pid) {
    std::map<long, int> niceness;
    std::error_code error;
    for (const fs::directory_entry& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
            continue;
        }
        // After the name: state, then fields 4 to 19, the last of them the niceness.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int index = 3; index <= 19 && fields >> field; ++index) {
            if (index == 19) {
                niceness[std::stol(task.path().filename().string())] = std::stoi(field);
            }
        }
    }
    return niceness;
}

TEST(WorkerPriority, EveryThreadButTheMainOneRunsFiveStepsBelowIt) {
    TempRepo repo;
    repo.commit_file("README.md", "hello\n", "Initial commit");
    repo.write("README.md", "changed\n");
    ProgramRun run;
    run.start({}, {repo.path().string()});
    // Once git's status has run, the core's readers and Qt's own threads are there.
    ASSERT_TRUE(run.waitUntil([&] { return run.runsOf("status") > 0; })) << run.output();

    // The program starts with the niceness of whoever started it, as this test does.
    errno = 0;
    const int started = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    const int workers = std::min(started + 5, 19);
    // Each thread lowers itself as it begins, so one the program has only just made may not
    // have yet: the threads are read until none is left out.
    std::map<long, int> niceness;
    const auto lowered = [&] {
        niceness = threadNiceness(run.pid());
        return niceness.size() > 3 && niceness.contains(run.pid()) &&
               std::ranges::all_of(niceness, [&](const auto& thread) {
                   return thread.first == run.pid() || thread.second == workers;
               });
    };
    const bool allLowered = run.waitUntil(lowered, std::chrono::seconds(30));
    std::string threads;
    for (const auto& [thread, value] : niceness) {
        threads += " " + std::to_string(thread) + ":" + std::to_string(value);
    }
    EXPECT_TRUE(allLowered) << "threads (id:niceness):" << threads << "\n" << run.output();
    ASSERT_TRUE(niceness.contains(run.pid()));
    EXPECT_EQ(niceness.at(run.pid()), started) << "the main thread";

    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), "") << run.output();
}

}  // namespace
}  // namespace corvane::test
