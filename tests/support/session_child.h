#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

struct SessionChildOptions {
    std::filesystem::path cwd;
    // Pairs added to (or replacing in) the inherited environment.
    std::vector<std::pair<std::string, std::string>> env;
    // Duplicated onto descriptor 3 of the child when not negative.
    int descriptor3 = -1;
    // The child's standard output; the null device when negative.
    int stdout_fd = -1;
};

// Starts argv (looked up on PATH) as the leader of a new session and process group, with the
// default handling of every signal, as the core starts git. The caller reaps it.
pid_t spawn_session_leader(const std::vector<std::string>& argv,
                           const SessionChildOptions& options = {});

}  // namespace corvane::test
