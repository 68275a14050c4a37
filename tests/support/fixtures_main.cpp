#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "support/large_history.h"
#include "support/test_environment.h"

// Builds the shared fixtures before the tests that read them start, so that no test spends its
// own time limit building one or waiting for another process to finish it. With "--clean",
// after the tests, removes the temporary folders of test processes that were killed.
int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--clean") {
        corvane::test::remove_abandoned_test_folders(std::filesystem::temp_directory_path());
        return 0;
    }
    try {
        std::cout << "large history: " << corvane::test::large_history().path.string() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "could not build the shared fixtures: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
