#pragma once

#include <unistd.h>

#include <algorithm>

#include "app_support/app_testing.h"
#include "store/repository_store.h"
#include "support/proc_scan.h"

namespace corvane::test {

// Waits until the reads an open starts have ended and no git of this process runs: a worker that
// starts git reads the environment, which a test may change only once none does.
inline bool openReadsHaveEnded(const store::RepositoryStore& store) {
    const pid_t self = ::getpid();
    return waitFor([&] {
        return !store.isOpening() && !store.isRefreshInFlight() && !store.isLoadingBranches() &&
               !store.isLoadingTags() && !store.isLoadingRemotes() && !store.isLoadingStashes() &&
               !store.isLoadingHistory() && !store.isLoadingWorktrees() &&
               !store.isLoadingSubmodules() && !store.isLoadingCommitConfiguration() &&
               std::ranges::none_of(running_processes(), [self](const RunningProcess& process) {
                   return process.parent == self && process.state != 'Z';
               });
    });
}

}  // namespace corvane::test
