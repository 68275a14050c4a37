#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

namespace corvane::bench {

// Runs a command in a session of its own, as the core runs git, and ends the bench if it fails.
inline test::ProcessResult runInSessionOrExit(const std::vector<std::string>& command,
                                              std::string input = {}) {
    test::ProcessOptions options;
    options.input = std::move(input);
    options.new_session = true;
    test::ProcessResult result = test::run_process(command, options);
    if (result.exit_code != 0) {
        std::fprintf(stderr, "failed: %s\n", result.err.c_str());
        std::exit(1);
    }
    return result;
}

}  // namespace corvane::bench
