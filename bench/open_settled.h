#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "serve_until.h"
#include "store/repository_store.h"
#include "support/proc_scan.h"

namespace corvane::bench {

// Serves the main thread's events until the open of `store` has shown its status and ended its
// own later reads (the sidebar's lists, the worktrees, the commit configuration, the watch), and
// no git of this process has run for 250 ms. Those reads begin behind the status's repaint: a
// bench that went on at once would measure its view against the tail of the open, not against
// git alone.
inline void serveUntilOpenSettled(const store::RepositoryStore& store) {
    using Clock = std::chrono::steady_clock;
    const pid_t self = ::getpid();
    auto quietSince = Clock::now();
    serveUntil([&] {
        const bool reading =
            !store.snapshot() || store.isOpening() || store.isRefreshInFlight() ||
            store.isLoadingBranches() || store.isLoadingTags() || store.isLoadingRemotes() ||
            store.isLoadingStashes() || store.isLoadingWorktrees() || store.isLoadingSubmodules() ||
            store.isLoadingCommitConfiguration() ||
            std::ranges::any_of(test::running_processes(),
                                [self](const test::RunningProcess& child) {
                                    return child.parent == self && child.state != 'Z';
                                });
        if (reading) {
            quietSince = Clock::now();
        }
        return Clock::now() - quietSince >= std::chrono::milliseconds(250);
    });
}

}  // namespace corvane::bench
