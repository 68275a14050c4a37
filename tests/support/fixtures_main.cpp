#include <chrono>
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <thread>
#include <vector>

#include "support/large_history.h"
#include "support/test_environment.h"

namespace {

// After the tests: removes the temporary folders of test processes that were killed, and fails
// on any process a test left running. A process on its way out (git's own detached
// housekeeping, say) gets a bounded while to end; what is still there then is named and killed.
int clean_up() {
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    corvane::test::remove_abandoned_test_folders(parent);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<corvane::test::LeftProcess> left = corvane::test::left_test_processes(parent);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        left = corvane::test::left_test_processes(parent);
    }
    for (const corvane::test::LeftProcess& process : left) {
        std::cerr << "a test left this process running: " << process.pid << " " << process.command
                  << "\n";
        ::kill(process.pid, SIGKILL);
    }
    return left.empty() ? 0 : 1;
}

}  // namespace

// Builds the shared fixtures before the tests that read them start, so that no test spends its
// own time limit building one or waiting for another process to finish it. With "--clean", it
// cleans up after the tests.
int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--clean") {
        return clean_up();
    }
    try {
        std::cout << "large history: " << corvane::test::large_history().path.string() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "could not build the shared fixtures: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
