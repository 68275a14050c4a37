#pragma once

#include "bindings/app_generated.h"
#include "client/mutation_results.h"

namespace corvane::client {

// The lists each page reads back after a change, on the session that made it. Blocking; they
// run on a client's pools.
OperationMutationResult readOperationResult(bindings::RepositorySession& session);
BranchMutationResult readBranchResult(bindings::RepositorySession& session);
TagMutationResult readTagResult(bindings::RepositorySession& session);
StashMutationResult readStashResult(bindings::RepositorySession& session);
SyncMutationResult readSyncResult(bindings::RepositorySession& session);
RemoteMutationResult readRemoteResult(bindings::RepositorySession& session);
SubmoduleMutationResult readSubmoduleResult(bindings::RepositorySession& session);
WorktreeMutationResult readWorktreeResult(bindings::RepositorySession& session,
                                          std::optional<bindings::WorktreeInfo> created);

}  // namespace corvane::client
