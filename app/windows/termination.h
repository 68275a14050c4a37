#pragma once

#include <chrono>

namespace corvane::windows {

// From now on a SIGTERM, SIGINT or SIGHUP closes every repository window as soon as its git
// writes have ended, and at the latest after `bound`: a logout must not cut a commit or a rebase
// off, and must not wait for it forever. Windows that only read close at once. Call once, on the
// main thread, after the application object exists.
void closeWindowsOnTerminationSignals(std::chrono::milliseconds bound);

}  // namespace corvane::windows
