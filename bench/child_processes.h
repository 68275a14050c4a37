#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::bench {

// Whether a process this one started is still running or not yet reaped: the git of a closed
// view ends on a worker some time after the view is gone, and a run timed before then shares
// the processors with its end.
inline bool hasChildProcesses() {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        std::string first;
        if (children >> first) {
            return true;
        }
    }
    return false;
}

}  // namespace corvane::bench
