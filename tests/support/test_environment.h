#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::test {

// Gives the test process (and every git it starts) a private HOME with a known git
// configuration, so that the developer's own settings cannot change what tests see, and a
// temporary folder of its own (TMPDIR) that holds everything the process makes there. That
// folder is removed when the process ends, and, locked while the process lives, by the next
// test process or the suite's clean-up when the process was killed.
void prepare_test_environment();

// Removes the temporary folders in `parent` that test processes which are gone left behind.
void remove_abandoned_test_folders(const std::filesystem::path& parent);

struct LeftProcess {
    pid_t pid = 0;
    std::string command;
};

// The processes still running whose test process, which made the temporary folder in `parent`
// that they use, is gone: what a test left behind. Processes of tests still running are not
// among them, so a suite run in shards side by side can check after each shard.
std::vector<LeftProcess> left_test_processes(const std::filesystem::path& parent);

// The private HOME made by prepare_test_environment.
const std::filesystem::path& test_home();

}  // namespace corvane::test
