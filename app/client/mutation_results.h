#pragma once

#include <QString>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bindings/app_generated.h"

namespace corvane::client {

// What a mutation left behind. Once the core made the change it stays made: when the lists read
// back after it cannot be read, `refreshed` is absent and `refreshFailure` says why, so that the
// caller reports the change as done and refreshes later instead of offering to do it again.
template <class Record>
struct AfterMutation {
    std::optional<Record> refreshed;
    QString refreshFailure;

    bool isComplete() const { return refreshed.has_value(); }
};

struct BranchMutationResult {
    bindings::StatusSnapshot snapshot;
    std::vector<bindings::BranchInfo> branches;
    std::optional<bindings::OperationState> operationState;
};

struct OperationMutationResult {
    bindings::StatusSnapshot snapshot;
    std::vector<bindings::BranchInfo> branches;
    std::optional<bindings::OperationState> operationState;
};

struct TagMutationResult {
    bindings::StatusSnapshot snapshot;
    std::vector<bindings::TagInfo> tags;
    std::vector<bindings::BranchInfo> branches;
};

struct SyncMutationResult {
    bindings::StatusSnapshot snapshot;
    std::vector<bindings::BranchInfo> branches;
    std::vector<bindings::RemoteBranchInfo> remoteBranches;
    std::optional<bindings::OperationState> operationState;
};

struct RemoteMutationResult {
    bindings::StatusSnapshot snapshot;
    std::vector<bindings::RemoteInfo> remotes;
    std::vector<bindings::RemoteBranchInfo> remoteBranches;
    std::vector<bindings::BranchInfo> branches;
};

struct StashMutationResult {
    bindings::StatusSnapshot snapshot;
    std::vector<bindings::StashEntry> stashes;
    std::vector<bindings::BranchInfo> branches;
};

struct ReflogMutationResult {
    bindings::StatusSnapshot snapshot;
    std::vector<bindings::BranchInfo> branches;
    bindings::ReflogState state;
};

struct WorktreeMutationResult {
    bindings::StatusSnapshot snapshot;
    std::vector<bindings::WorktreeInfo> worktrees;
    std::vector<bindings::BranchInfo> branches;
    std::optional<bindings::WorktreeInfo> created;
};

// The worktree exists once the core created it; a failed re-read is reported as text.
struct WorktreeCreationResult {
    bindings::WorktreeInfo created;
    std::optional<WorktreeMutationResult> refreshed;
    std::optional<QString> refreshError;
};

struct SubmoduleMutationResult {
    bindings::StatusSnapshot snapshot;
    std::vector<bindings::SubmoduleInfo> submodules;
};

// A commit that git made, with the status read after it when that read succeeded.
struct CommitResult {
    std::string oid;
    std::optional<bindings::StatusSnapshot> snapshot;
    QString refreshFailure;
};

// One element of a file's streamed history: a commit while the page is read, then the page.
struct FileHistoryCommit {
    bindings::CommitSummary commit;
    bool pathsReady = false;
};
struct FileHistoryCompleted {
    bindings::HistoryPage page;
};
using FileHistoryEvent = std::variant<FileHistoryCommit, FileHistoryCompleted>;

}  // namespace corvane::client

#include <exception>

#include "client/lifecycle.h"

namespace corvane::client {

// Runs the reads after a mutation that has already happened: their failure becomes the text of
// a partial success instead of an error.
template <class Read>
auto readBack(Read read) -> AfterMutation<decltype(read())> {
    try {
        return {read(), {}};
    } catch (...) {
        return {std::nullopt, userFacingErrorMessage(std::current_exception())};
    }
}

}  // namespace corvane::client
