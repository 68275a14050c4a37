#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

struct ProcessResult {
    // The exit status, or minus the signal number when the process was killed by a signal.
    int exit_code = 0;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::filesystem::path cwd;
    std::string input;
    // Pairs added to (or replacing in) the inherited environment.
    std::vector<std::pair<std::string, std::string>> env;
    // Runs the program in a session of its own, as the core runs git.
    bool new_session = false;
};

// Runs argv[0] (looked up on PATH) to completion and captures both outputs. Independent of the
// core so that tests never depend on the code they check.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace corvane::test
