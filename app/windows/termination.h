#pragma once

#include <chrono>

namespace corvane::windows {

// From now on a SIGTERM, SIGINT or SIGHUP closes every repository window as soon as its git
// writes have ended: a logout must not cut a commit, a merge or a rebase off. Windows that only
// read close at once; one that still stays open after `bound` without a git write is closed
// anyway. Call once, on the main thread, after the application object exists.
void closeWindowsOnTerminationSignals(std::chrono::milliseconds bound);

}  // namespace corvane::windows
