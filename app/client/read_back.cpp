/*
 * Collects what a page shows after a mutation by running blocking session reads one after another
 * and moving the results into one struct. The status or state is read first, the lists after it,
 * so the parts come from separate moments. Nothing is caught here: a read that throws discards
 * what was already read, and a caller that wraps the call in readBack gets the failure as text.
 */
#include "client/read_back.h"

namespace corvane::client {

OperationMutationResult readOperationResult(bindings::RepositorySession& session) {
    // One call gives both the snapshot and the operation state, so these two come from the same
    // read.
    bindings::RepositoryState state = session.state();
    std::vector<bindings::BranchInfo> branches = session.localBranches();
    // The structs are filled by position, so this order must follow their field order.
    return {std::move(state.snapshot), std::move(branches), std::move(state.operationState)};
}

BranchMutationResult readBranchResult(bindings::RepositorySession& session) {
    OperationMutationResult read = readOperationResult(session);
    return {std::move(read.snapshot), std::move(read.branches), std::move(read.operationState)};
}

TagMutationResult readTagResult(bindings::RepositorySession& session) {
    bindings::StatusSnapshot snapshot = session.status();
    std::vector<bindings::TagInfo> tags = session.tags();
    // Braced values are evaluated left to right, so the branches are still read last, after the
    // moves.
    return {std::move(snapshot), std::move(tags), session.localBranches()};
}

StashMutationResult readStashResult(bindings::RepositorySession& session) {
    bindings::StatusSnapshot snapshot = session.status();
    std::vector<bindings::StashEntry> stashes = session.stashes();
    return {std::move(snapshot), std::move(stashes), session.localBranches()};
}

SyncMutationResult readSyncResult(bindings::RepositorySession& session) {
    bindings::RepositoryState state = session.state();
    std::vector<bindings::BranchInfo> branches = session.localBranches();
    std::vector<bindings::RemoteBranchInfo> remoteBranches = session.remoteBranches();
    return {std::move(state.snapshot), std::move(branches), std::move(remoteBranches),
            std::move(state.operationState)};
}

RemoteMutationResult readRemoteResult(bindings::RepositorySession& session) {
    bindings::StatusSnapshot snapshot = session.status();
    std::vector<bindings::RemoteInfo> remotes = session.remotes();
    std::vector<bindings::RemoteBranchInfo> remoteBranches = session.remoteBranches();
    return {std::move(snapshot), std::move(remotes), std::move(remoteBranches),
            session.localBranches()};
}

SubmoduleMutationResult readSubmoduleResult(bindings::RepositorySession& session) {
    bindings::StatusSnapshot snapshot = session.status();
    return {std::move(snapshot), session.submodules()};
}

// `created` is passed through as given, absent included; it is not looked up in the list read
// here.
WorktreeMutationResult readWorktreeResult(bindings::RepositorySession& session,
                                          std::optional<bindings::WorktreeInfo> created) {
    bindings::StatusSnapshot snapshot = session.status();
    std::vector<bindings::WorktreeInfo> worktrees = session.worktrees();
    return {std::move(snapshot), std::move(worktrees), session.localBranches(), std::move(created)};
}

}  // namespace corvane::client
