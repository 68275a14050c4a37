/*
 * Translates enumerations between the core's types and the interface's, one switch per enumeration
 * and direction. The from_core overloads carry core values out to the application and the to_core
 * overloads carry its choices back in; the argument type alone picks the overload, so record
 * conversions can call either name on a field without saying which enumeration it is. Some
 * enumerations travel both ways, and their two switches have to stay exact mirrors for a value to
 * survive the round trip. The functions keep no state and can be called in any order.
 */
#include "interface/records_from_core.h"

#include <utility>

// Case by case, so that a case added on either side fails to compile here instead of crossing
// as another.
namespace corvane::core::interface {

// Renamed and Copied stay apart although git's porcelain v2 status reports both with the same
// record type, so a copy is not mistaken for a file whose old path is gone.
FileChangeKind from_core(status::FileChangeKind value) {
    // There is no default label, here or in the switches below, because one would silence the
    // compiler's warning about an enumerator that has no case.
    switch (value) {
        case status::FileChangeKind::ordinary:
            return FileChangeKind::Ordinary;
        case status::FileChangeKind::renamed:
            return FileChangeKind::Renamed;
        case status::FileChangeKind::copied:
            return FileChangeKind::Copied;
        case status::FileChangeKind::unmerged:
            return FileChangeKind::Unmerged;
        case status::FileChangeKind::untracked:
            return FileChangeKind::Untracked;
    }
    // This is a promise to the compiler, not a runtime check: an integer cast to the enumeration
    // that matches no case gives undefined behaviour, not an error. Callers must pass a named
    // enumerator, and the same holds at the end of each function below.
    std::unreachable();
}

// Metadata has a case of its own, so such a line is not counted as context, which in a unified
// diff belongs to both the old and the new text.
DiffLineKind from_core(diff::DiffLineKind value) {
    switch (value) {
        case diff::DiffLineKind::context:
            return DiffLineKind::Context;
        case diff::DiffLineKind::addition:
            return DiffLineKind::Addition;
        case diff::DiffLineKind::deletion:
            return DiffLineKind::Deletion;
        case diff::DiffLineKind::metadata:
            return DiffLineKind::Metadata;
    }
    std::unreachable();
}

// The direction is reversed here: the application chooses the target and the core acts on it.
// Crossing the two cases would send a patch meant for the index to the working files, and the
// types could not reveal it.
patch::PatchApplyTarget to_core(PatchApplyTarget value) {
    switch (value) {
        case PatchApplyTarget::Worktree:
            return patch::PatchApplyTarget::worktree;
        case PatchApplyTarget::Index:
            return patch::PatchApplyTarget::index;
    }
    std::unreachable();
}

// The two blocked states cross separately and are not folded into NotCollapsible, so the
// application can still tell references from a limit as the cause.
HistoryCollapseState from_core(history::HistoryCollapseState value) {
    switch (value) {
        case history::HistoryCollapseState::not_collapsible:
            return HistoryCollapseState::NotCollapsible;
        case history::HistoryCollapseState::expanded:
            return HistoryCollapseState::Expanded;
        case history::HistoryCollapseState::collapsed:
            return HistoryCollapseState::Collapsed;
        case history::HistoryCollapseState::blocked_by_references:
            return HistoryCollapseState::BlockedByReferences;
        case history::HistoryCollapseState::blocked_by_limit:
            return HistoryCollapseState::BlockedByLimit;
    }
    std::unreachable();
}

// There is no value for success or for an unknown reason, so a caller must already hold a refusal
// before converting it. Close reasons keep their own cases: moved_since_undo becomes
// MovedSinceUndo and does not merge with OtherBranch or SwitchedBranches.
UndoRefusal from_core(repository::UndoRefusal value) {
    switch (value) {
        case repository::UndoRefusal::operation_in_progress:
            return UndoRefusal::OperationInProgress;
        case repository::UndoRefusal::untracked_files:
            return UndoRefusal::UntrackedFiles;
        case repository::UndoRefusal::local_changes:
            return UndoRefusal::LocalChanges;
        case repository::UndoRefusal::no_earlier_position:
            return UndoRefusal::NoEarlierPosition;
        case repository::UndoRefusal::switched_branches:
            return UndoRefusal::SwitchedBranches;
        case repository::UndoRefusal::not_a_branch_move:
            return UndoRefusal::NotABranchMove;
        case repository::UndoRefusal::nothing_to_redo:
            return UndoRefusal::NothingToRedo;
        case repository::UndoRefusal::moved_since_undo:
            return UndoRefusal::MovedSinceUndo;
        case repository::UndoRefusal::other_branch:
            return UndoRefusal::OtherBranch;
    }
    std::unreachable();
}

// A search names exactly one of these values. All is an enumerator like the others and not a set
// of flags, so Message and Author cannot be combined into one value.
history::HistorySearchField to_core(HistorySearchField value) {
    switch (value) {
        case HistorySearchField::All:
            return history::HistorySearchField::all;
        case HistorySearchField::Message:
            return history::HistorySearchField::message;
        case HistorySearchField::Author:
            return history::HistorySearchField::author;
        case HistorySearchField::Hash:
            return history::HistorySearchField::hash;
    }
    std::unreachable();
}

// This carries just the way of matching, and the pattern text is not looked at. A pattern such as
// *.cpp sent with Exact therefore crosses as exact and is not promoted to glob.
history_path::HistoryPathMatch to_core(HistoryPathMatch value) {
    switch (value) {
        case HistoryPathMatch::Exact:
            return history_path::HistoryPathMatch::exact;
        case HistoryPathMatch::Contains:
            return history_path::HistoryPathMatch::contains;
        case HistoryPathMatch::Filename:
            return history_path::HistoryPathMatch::filename;
        case HistoryPathMatch::Glob:
            return history_path::HistoryPathMatch::glob;
    }
    std::unreachable();
}

// Gitlink is git's entry for a submodule: it records a commit of another repository and has no
// file content in this one. It must not cross as Directory, whose entries can be listed from the
// tree itself.
CommitTreeEntryKind from_core(commit_tree::CommitTreeEntryKind value) {
    switch (value) {
        case commit_tree::CommitTreeEntryKind::file:
            return CommitTreeEntryKind::File;
        case commit_tree::CommitTreeEntryKind::directory:
            return CommitTreeEntryKind::Directory;
        case commit_tree::CommitTreeEntryKind::symlink:
            return CommitTreeEntryKind::Symlink;
        case commit_tree::CommitTreeEntryKind::gitlink:
            return CommitTreeEntryKind::Gitlink;
    }
    std::unreachable();
}

// In git an annotated tag is an object with its own message, while a lightweight tag is just a
// reference to its target, so the kind decides how a tag's other fields are to be read.
TagKind from_core(history::TagKind value) {
    switch (value) {
        case history::TagKind::lightweight:
            return TagKind::Lightweight;
        case history::TagKind::annotated:
            return TagKind::Annotated;
    }
    std::unreachable();
}

// The mirror of the conversion above, used when a tag is created: a kind read as annotated goes
// out as Annotated and comes back as annotated.
history::TagKind to_core(TagKind value) {
    switch (value) {
        case TagKind::Lightweight:
            return history::TagKind::lightweight;
        case TagKind::Annotated:
            return history::TagKind::annotated;
    }
    std::unreachable();
}

// Untracked files are not a mode. They travel beside it as include_untracked in
// StashCreateOptions, so All says nothing about them at this point.
repository::StashCreateMode to_core(StashCreateMode value) {
    switch (value) {
        case StashCreateMode::All:
            return repository::StashCreateMode::all;
        case StashCreateMode::Staged:
            return repository::StashCreateMode::staged;
        case StashCreateMode::Unstaged:
            return repository::StashCreateMode::unstaged;
    }
    std::unreachable();
}

// Serves the default strategy in SyncConfiguration, which goes out to the application as one of
// the same values that it can send back with a pull.
PullStrategy from_core(sync::PullStrategy value) {
    switch (value) {
        case sync::PullStrategy::merge:
            return PullStrategy::Merge;
        case sync::PullStrategy::rebase:
            return PullStrategy::Rebase;
        case sync::PullStrategy::fast_forward_only:
            return PullStrategy::FastForwardOnly;
    }
    std::unreachable();
}

// Serves the strategy in PullOptions. A configured default of rebase leaves as Rebase and, if sent
// back unchanged, arrives here and becomes rebase again; an error in either switch would make the
// pull run differently from what was shown.
sync::PullStrategy to_core(PullStrategy value) {
    switch (value) {
        case PullStrategy::Merge:
            return sync::PullStrategy::merge;
        case PullStrategy::Rebase:
            return sync::PullStrategy::rebase;
        case PullStrategy::FastForwardOnly:
            return sync::PullStrategy::fast_forward_only;
    }
    std::unreachable();
}

// Labels the running operation in SyncProgress.
SyncOperationKind from_core(sync::SyncOperationKind value) {
    switch (value) {
        case sync::SyncOperationKind::fetch:
            return SyncOperationKind::Fetch;
        case sync::SyncOperationKind::pull:
            return SyncOperationKind::Pull;
        case sync::SyncOperationKind::push:
            return SyncOperationKind::Push;
    }
    std::unreachable();
}

// Has to undo the switch above case for case, so that Push sent back by the application still
// means the push it was told about.
sync::SyncOperationKind to_core(SyncOperationKind value) {
    switch (value) {
        case SyncOperationKind::Fetch:
            return sync::SyncOperationKind::fetch;
        case SyncOperationKind::Pull:
            return sync::SyncOperationKind::pull;
        case SyncOperationKind::Push:
            return sync::SyncOperationKind::push;
    }
    std::unreachable();
}

// Cancelled is kept apart from Failed, so an operation that was stopped is not reported as an
// error. Idle and Running are the two values that do not describe an end.
SyncOperationStatus from_core(sync::SyncOperationStatus value) {
    switch (value) {
        case sync::SyncOperationStatus::idle:
            return SyncOperationStatus::Idle;
        case sync::SyncOperationStatus::running:
            return SyncOperationStatus::Running;
        case sync::SyncOperationStatus::succeeded:
            return SyncOperationStatus::Succeeded;
        case sync::SyncOperationStatus::failed:
            return SyncOperationStatus::Failed;
        case sync::SyncOperationStatus::cancelled:
            return SyncOperationStatus::Cancelled;
    }
    std::unreachable();
}

// The prompt itself crosses as plain text in AskPassRequest, so this kind is what separates a
// secret from a username or a confirmation without parsing the wording.
AskPassPromptKind from_core(askpass::AskPassPromptKind value) {
    switch (value) {
        case askpass::AskPassPromptKind::username:
            return AskPassPromptKind::Username;
        case askpass::AskPassPromptKind::secret:
            return AskPassPromptKind::Secret;
        case askpass::AskPassPromptKind::confirmation:
            return AskPassPromptKind::Confirmation;
    }
    std::unreachable();
}

// Says more than the exit code that crosses beside it in the log entry: a command that timed out,
// was cancelled or had its outcome marked as truncated keeps that cause and does not become a
// plain Failed.
GitCommandOutcome from_core(command_log::GitCommandOutcome value) {
    switch (value) {
        case command_log::GitCommandOutcome::succeeded:
            return GitCommandOutcome::Succeeded;
        case command_log::GitCommandOutcome::failed:
            return GitCommandOutcome::Failed;
        case command_log::GitCommandOutcome::cancelled:
            return GitCommandOutcome::Cancelled;
        case command_log::GitCommandOutcome::timed_out:
            return GitCommandOutcome::TimedOut;
        case command_log::GitCommandOutcome::truncated:
            return GitCommandOutcome::Truncated;
    }
    std::unreachable();
}

// Tells the application which operation OperationState describes. There is no value for no
// operation, so that has to be expressed outside this enumeration.
OperationKind from_core(repository::OperationKind value) {
    switch (value) {
        case repository::OperationKind::merge:
            return OperationKind::Merge;
        case repository::OperationKind::rebase:
            return OperationKind::Rebase;
        case repository::OperationKind::cherry_pick:
            return OperationKind::CherryPick;
        case repository::OperationKind::revert:
            return OperationKind::Revert;
        case repository::OperationKind::bisect:
            return OperationKind::Bisect;
        case repository::OperationKind::am:
            return OperationKind::Am;
    }
    std::unreachable();
}

// Brings the kind back to the core. It must mirror the switch above: if CherryPick came back as
// revert, a request about one operation would name another.
repository::OperationKind to_core(OperationKind value) {
    switch (value) {
        case OperationKind::Merge:
            return repository::OperationKind::merge;
        case OperationKind::Rebase:
            return repository::OperationKind::rebase;
        case OperationKind::CherryPick:
            return repository::OperationKind::cherry_pick;
        case OperationKind::Revert:
            return repository::OperationKind::revert;
        case OperationKind::Bisect:
            return repository::OperationKind::bisect;
        case OperationKind::Am:
            return repository::OperationKind::am;
    }
    std::unreachable();
}

// The seven cases are the unmerged states of git status, with the first letter for our side and
// the second for theirs: UD is DeletedByThem, DU is DeletedByUs and AA is BothAdded. The sides are
// passed on as git means them, without a swap. In a rebase, git's ours is the branch being rebased
// onto, not the commits being replayed.
ConflictKind from_core(repository::ConflictKind value) {
    switch (value) {
        case repository::ConflictKind::both_deleted:
            return ConflictKind::BothDeleted;
        case repository::ConflictKind::added_by_us:
            return ConflictKind::AddedByUs;
        case repository::ConflictKind::deleted_by_us:
            return ConflictKind::DeletedByUs;
        case repository::ConflictKind::added_by_them:
            return ConflictKind::AddedByThem;
        case repository::ConflictKind::deleted_by_them:
            return ConflictKind::DeletedByThem;
        case repository::ConflictKind::both_added:
            return ConflictKind::BothAdded;
        case repository::ConflictKind::both_modified:
            return ConflictKind::BothModified;
    }
    std::unreachable();
}

// MarkResolved chooses no side, unlike the other three, so it must not fall back to any of them:
// turning it into ours would replace the user's own merged text with one version.
repository::ConflictResolution to_core(ConflictResolution value) {
    switch (value) {
        case ConflictResolution::Ours:
            return repository::ConflictResolution::ours;
        case ConflictResolution::Theirs:
            return repository::ConflictResolution::theirs;
        case ConflictResolution::Both:
            return repository::ConflictResolution::both;
        case ConflictResolution::MarkResolved:
            return repository::ConflictResolution::mark_resolved;
    }
    std::unreachable();
}

// Squash and Fixup both fold a commit into the one before it, but git keeps the message for squash
// and discards it for fixup. Joining the two cases would lose or add message text without any
// failure.
repository::InteractiveRebaseAction to_core(InteractiveRebaseAction value) {
    switch (value) {
        case InteractiveRebaseAction::Pick:
            return repository::InteractiveRebaseAction::pick;
        case InteractiveRebaseAction::Reword:
            return repository::InteractiveRebaseAction::reword;
        case InteractiveRebaseAction::Squash:
            return repository::InteractiveRebaseAction::squash;
        case InteractiveRebaseAction::Fixup:
            return repository::InteractiveRebaseAction::fixup;
        case InteractiveRebaseAction::Drop:
            return repository::InteractiveRebaseAction::drop;
    }
    std::unreachable();
}

// The modes differ in how much git overwrites: soft moves just the branch, mixed also resets the
// index, and hard resets the working files too. A Mixed sent on as hard would discard local
// changes.
repository::ResetMode to_core(ResetMode value) {
    switch (value) {
        case ResetMode::Soft:
            return repository::ResetMode::soft;
        case ResetMode::Mixed:
            return repository::ResetMode::mixed;
        case ResetMode::Hard:
            return repository::ResetMode::hard;
    }
    std::unreachable();
}

// Unavailable here concerns the submodule's own state. SubmoduleRemoteStatus has an enumerator of
// the same name, but the two are separate types and cannot be assigned to each other.
SubmoduleState from_core(repository::submodule_management::SubmoduleState value) {
    switch (value) {
        case repository::submodule_management::SubmoduleState::current:
            return SubmoduleState::Current;
        case repository::submodule_management::SubmoduleState::uninitialized:
            return SubmoduleState::Uninitialized;
        case repository::submodule_management::SubmoduleState::modified:
            return SubmoduleState::Modified;
        case repository::submodule_management::SubmoduleState::conflicted:
            return SubmoduleState::Conflicted;
        case repository::submodule_management::SubmoduleState::unavailable:
            return SubmoduleState::Unavailable;
    }
    std::unreachable();
}

// HeadToIndex covers what is staged and IndexToWorktree what is not yet staged, so the scope tells
// which pair of commits a comparison belongs to.
SubmoduleComparisonScope from_core(
    repository::submodule_management::SubmoduleComparisonScope value) {
    switch (value) {
        case repository::submodule_management::SubmoduleComparisonScope::head_to_index:
            return SubmoduleComparisonScope::HeadToIndex;
        case repository::submodule_management::SubmoduleComparisonScope::index_to_worktree:
            return SubmoduleComparisonScope::IndexToWorktree;
    }
    std::unreachable();
}

// The scope returns to the core inside SubmoduleDetails, so this has to restore the value the
// switch above started from.
repository::submodule_management::SubmoduleComparisonScope to_core(SubmoduleComparisonScope value) {
    switch (value) {
        case SubmoduleComparisonScope::HeadToIndex:
            return repository::submodule_management::SubmoduleComparisonScope::head_to_index;
        case SubmoduleComparisonScope::IndexToWorktree:
            return repository::submodule_management::SubmoduleComparisonScope::index_to_worktree;
    }
    std::unreachable();
}

// NotAtKnownRemote and NoRemoteRefs are different answers: in the second there are no remote
// references to compare with, so it does not show that a commit is missing from the remote.
SubmoduleRemoteStatus from_core(repository::submodule_management::SubmoduleRemoteStatus value) {
    switch (value) {
        case repository::submodule_management::SubmoduleRemoteStatus::known_at_remote:
            return SubmoduleRemoteStatus::KnownAtRemote;
        case repository::submodule_management::SubmoduleRemoteStatus::not_at_known_remote:
            return SubmoduleRemoteStatus::NotAtKnownRemote;
        case repository::submodule_management::SubmoduleRemoteStatus::no_remote_refs:
            return SubmoduleRemoteStatus::NoRemoteRefs;
        case repository::submodule_management::SubmoduleRemoteStatus::unavailable:
            return SubmoduleRemoteStatus::Unavailable;
    }
    std::unreachable();
}

// Like the scope, this status makes the round trip within SubmoduleDetails: no_remote_refs leaves
// as NoRemoteRefs and must come back as no_remote_refs.
repository::submodule_management::SubmoduleRemoteStatus to_core(SubmoduleRemoteStatus value) {
    switch (value) {
        case SubmoduleRemoteStatus::KnownAtRemote:
            return repository::submodule_management::SubmoduleRemoteStatus::known_at_remote;
        case SubmoduleRemoteStatus::NotAtKnownRemote:
            return repository::submodule_management::SubmoduleRemoteStatus::not_at_known_remote;
        case SubmoduleRemoteStatus::NoRemoteRefs:
            return repository::submodule_management::SubmoduleRemoteStatus::no_remote_refs;
        case SubmoduleRemoteStatus::Unavailable:
            return repository::submodule_management::SubmoduleRemoteStatus::unavailable;
    }
    std::unreachable();
}

// Fetch and Pull are not interchangeable in Git LFS: fetch downloads objects, pull also puts them
// into the working files, and prune deletes old local copies.
repository::LfsAction to_core(LfsAction value) {
    switch (value) {
        case LfsAction::Fetch:
            return repository::LfsAction::fetch;
        case LfsAction::Pull:
            return repository::LfsAction::pull;
        case LfsAction::Prune:
            return repository::LfsAction::prune;
    }
    std::unreachable();
}
}  // namespace corvane::core::interface
