#pragma once

#include <chrono>

namespace corvane::windows {

// From now on a SIGTERM, SIGINT or SIGHUP is noted instead of ending the program at once, before
// the application object exists; closeWindowsOnTerminationSignals then acts on a signal noted
// meanwhile as on one that comes later. The start's first repository runs git from before that
// object is made, and a signal that ended the program then would leave that git running.
void noteTerminationSignals();

// From now on a SIGTERM, SIGINT or SIGHUP closes every repository window as soon as its git
// writes have ended: a logout must not cut a commit, a merge or a rebase off. Windows that only
// read close at once; after `bound` the fetches, pushes and clones still running are stopped,
// and a window that stays open without a git write is closed anyway. Once no repository window
// is left the application ends, whatever other windows are open. Call once, on the main
// thread, after the application object exists.
void closeWindowsOnTerminationSignals(std::chrono::milliseconds bound);

}  // namespace corvane::windows
