/*
 * Declares the overload sets `from_core` and `to_core`, and defines the templates that extend them
 * to vectors and optionals. The argument's type and value category pick the conversion, so a
 * record that holds other records calls the same name for each of them. An overload taking a const
 * reference copies, and one taking an rvalue reference moves texts out, so a caller done with a
 * large value passes it with `std::move`. Enumerations cross by value. The templates stand last
 * because they depend on the overloads declared before them.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "changes/diff.h"
#include "changes/file_discard.h"
#include "changes/operation_state.h"
#include "changes/patch.h"
#include "changes/status.h"
#include "git/askpass.h"
#include "git/command_log.h"
#include "git/error.h"
#include "git/program_guard.h"
#include "git/runtime.h"
#include "history/commit_tree.h"
#include "history/file_finder.h"
#include "history/file_history.h"
#include "history/history.h"
#include "history/history_path.h"
#include "history/reflog.h"
#include "history/revision_reading.h"
#include "history/tag_records.h"
#include "interface/core_generated.h"
#include "repository/archive_preview.h"
#include "repository/bootstrap.h"
#include "repository/commit.h"
#include "repository/external_tool.h"
#include "repository/file_preview.h"
#include "repository/lfs.h"
#include "repository/refs.h"
#include "repository/repository.h"
#include "repository/stash.h"
#include "repository/submodule_management.h"
#include "repository/submodule_records.h"
#include "repository/sync.h"
#include "repository/worktree.h"

// The core's own values and the interface's records. Results go out through `from_core`,
// arguments come in through `to_core`; nothing is computed on the way except where a record's
// form differs from the core's (one-character status texts, display names, a patch source that
// is checked). Paths keep git's bytes, as the core does; only their display texts are lossy.
namespace corvane::core::interface {

// Working tree.
StatusSnapshot from_core(const status::StatusSnapshot& snapshot);
// A single file change has no taking overload: an rvalue binds to this one as well, and its texts
// are copied.
FileChange from_core(const status::FileChange& change);
// Leaves the state untouched, so it suits a state that the caller keeps and reads again.
RepositoryState from_core(const repository::RepositoryState& state);
// The same, taking over the texts of a status no longer needed.
StatusSnapshot from_core(status::StatusSnapshot&& snapshot);
// Chosen only for an rvalue, so a named state needs `std::move`. Its snapshot's texts and files
// are gone afterwards.
RepositoryState from_core(repository::RepositoryState&& state);
// A named document passed without `std::move` ends up here and is copied whole, with no warning.
DiffDocument from_core(const diff::DiffDocument& document);
// The same, taking over the texts: a large diff's text and patches are not copied again.
DiffDocument from_core(diff::DiffDocument&& document);
// Copies even when given an rvalue; hunks give up their texts only as part of a whole document.
DiffHunk from_core(const diff::DiffHunk& hunk);
DiffLine from_core(const diff::DiffLine& line);
BinaryDiff from_core(const revision_reading::BinaryDiff& diff);
PatchCheckReport from_core(const patch::PatchCheckReport& report);
PatchFile from_core(const patch::PatchFile& file);
PatchDiagnostic from_core(const patch::PatchDiagnostic& diagnostic);
CommitProgress from_core(const commit::CommitProgress& progress);
CommitConfiguration from_core(const commit::CommitConfiguration& configuration);
IndexRepairReport from_core(const repository::IndexRepairReport& report);
FsmonitorRestartReport from_core(const repository::FsmonitorRestartReport& report);

// Options are taken by const reference and the result is a new value, so the caller's record can
// be used again after the call.
diff::DiffOptions to_core(const DiffOptions& options);
patch::PatchApplyOptions to_core(const PatchApplyOptions& options);
file_discard::FileDiscardTarget to_core(const FileDiscardTarget& target);
commit::CommitOptions to_core(const CommitOptions& options);
// The tool is one the call waits for, as a diff or merge tool.
repository::ExternalToolOptions to_core(const ExternalToolOptions& options);
ExternalToolChoice from_core(const program_guard::ChosenTool& chosen);
// The source alone: the caller takes the paths from the options itself. Options that do not fit
// the source kind are refused with InvalidPatch.
Result<patch::PatchSource> patch_source(const PatchGenerationOptions& options);

// History and inspection.
CommitSummary from_core(const history::CommitSummary& summary);
HistoryGraphEdge from_core(const history::HistoryGraphEdge& edge);
HistoryPage from_core(const history::HistoryPage& page);
CommitDetail from_core(const history::CommitDetail& detail);
CommitFileChange from_core(const history::CommitFileChange& change);
// The lines keep their strings, which matters when the same document is read again after
// conversion.
BlameDocument from_core(const file_history::BlameDocument& document);
// Does the same work as `from_core_taking_texts`, for a document handed over with `std::move`.
BlameDocument from_core(file_history::BlameDocument&& document);
// A blame's document lent to its observer: the lines' strings move into the records.
BlameDocument from_core_taking_texts(file_history::BlameDocument& document);
// The element conversion behind a copied blame; it leaves `line` as it was.
BlameLine from_core(const file_history::BlameLine& line);
// A streamed batch of ranges, whose texts move into the records.
std::vector<BlameRange> from_core(std::vector<file_history::BlameRange>&& ranges);
// Used for each element when a const or named vector of ranges goes through the sequence template.
// An rvalue vector picks the overload above instead.
BlameRange from_core(const file_history::BlameRange& range);
LineHistoryEntry from_core(const revision_reading::LineHistoryEntry& entry);
LineHistoryPage from_core(const revision_reading::LineHistoryPage& page);
CommitTreeEntry from_core(const commit_tree::CommitTreeEntry& entry);
CommitTreePage from_core(const commit_tree::CommitTreePage& page);
CommitTreePreview from_core(const commit_tree::CommitTreePreview& preview);
RevisionComparisonFile from_core(const revision_reading::RevisionComparisonFile& file);
ReflogEntry from_core(const reflog::ReflogEntry& entry);
ReflogState from_core(const repository::ReflogState& state);
RepositoryFileMatch from_core(const file_finder::RepositoryFileMatch& match);
RepositoryFileSearchResult from_core(const file_finder::RepositoryFileSearchResult& result);
FilePreviewMetadata from_core(const file_preview::FilePreviewMetadata& metadata);
ArchiveEntry from_core(const archive_preview::ArchiveEntry& entry);

// `HistoryQuery` contains a search field and a path filter, whose own `to_core` overloads are used
// in its conversion.
history::HistoryQuery to_core(const HistoryQuery& query);
history_path::HistoryPathFilter to_core(const HistoryPathFilter& filter);
repository::HistoryCommitOperationOptions to_core(const HistoryCommitOperationOptions& options);

// References, sync and the repository.
BranchInfo from_core(const refs::BranchInfo& branch);
RemoteBranchInfo from_core(const refs::RemoteBranchInfo& branch);
TagInfo from_core(const history::TagInfo& tag);
StashEntry from_core(const repository::StashEntry& entry);
StashFile from_core(const repository::StashFile& file);
StashDetail from_core(const repository::StashDetail& detail);
RemoteInfo from_core(const refs::RemoteInfo& remote);
SyncConfiguration from_core(const sync::SyncConfiguration& configuration);
SyncProgress from_core(const sync::SyncProgress& progress);
AskPassRequest from_core(const askpass::AskPassRequest& request);
GitCommandLogEntry from_core(const command_log::StoredGitCommandLogEntry& entry);
CloneProgress from_core(const bootstrap::CloneProgress& progress);
GitRuntimeInfo from_core(const runtime::GitRuntimeInfo& info);
RepositoryInfo from_core(const repository::RepositoryInfo& info);

history::TagCreateOptions to_core(const TagCreateOptions& options);
repository::StashCreateOptions to_core(const StashCreateOptions& options);
refs::RemoteCreateOptions to_core(const RemoteCreateOptions& options);
sync::FetchOptions to_core(const FetchOptions& options);
sync::PullOptions to_core(const PullOptions& options);
sync::PushOptions to_core(const PushOptions& options);
bootstrap::CloneOptions to_core(const CloneOptions& options);

// Operations in progress, worktrees, submodules and LFS.
OperationState from_core(const repository::OperationState& state);
ConflictFile from_core(const repository::ConflictFile& file);
WorktreeInfo from_core(const worktree::WorktreeInfo& worktree);
SubmoduleInfo from_core(const repository::submodule_management::SubmoduleInfo& submodule);
SubmoduleDetails from_core(const repository::submodule_management::SubmoduleDetails& details);
SubmoduleCommit from_core(const repository::SubmoduleCommit& commit);
LfsStatus from_core(const repository::LfsStatus& status);
LfsCapability from_core(const repository::LfsCapability& capability);
LfsFileStatus from_core(const repository::LfsFileStatus& file);

repository::InteractiveRebaseOptions to_core(const InteractiveRebaseOptions& options);
repository::InteractiveRebaseItem to_core(const InteractiveRebaseItem& item);
worktree::WorktreeCreateOptions to_core(const WorktreeCreateOptions& options);
repository::submodule_management::SubmoduleAddOptions to_core(const SubmoduleAddOptions& options);
// Submodule details cross both ways, as do submodule commits. A field added to either record must
// be handled in both directions, or it is lost when a value goes out and comes back.
repository::submodule_management::SubmoduleDetails to_core(const SubmoduleDetails& details);
repository::SubmoduleCommit to_core(const SubmoduleCommit& commit);

// Enumerations, in the directions they cross.
FileChangeKind from_core(status::FileChangeKind value);
// An overload for an enumeration takes it by value and cannot be mixed up with one for a record,
// since scoped core and interface types do not convert into each other.
DiffLineKind from_core(diff::DiffLineKind value);
patch::PatchApplyTarget to_core(PatchApplyTarget value);
HistoryCollapseState from_core(history::HistoryCollapseState value);
UndoRefusal from_core(repository::UndoRefusal value);
history::HistorySearchField to_core(HistorySearchField value);
history_path::HistoryPathMatch to_core(HistoryPathMatch value);
CommitTreeEntryKind from_core(commit_tree::CommitTreeEntryKind value);
TagKind from_core(history::TagKind value);
// One of the enumerations that cross both ways. The two functions must stay each other's inverse
// for a value to survive the round trip, so a new enumerator concerns both.
history::TagKind to_core(TagKind value);
repository::StashCreateMode to_core(StashCreateMode value);
PullStrategy from_core(sync::PullStrategy value);
sync::PullStrategy to_core(PullStrategy value);
SyncOperationKind from_core(sync::SyncOperationKind value);
sync::SyncOperationKind to_core(SyncOperationKind value);
SyncOperationStatus from_core(sync::SyncOperationStatus value);
AskPassPromptKind from_core(askpass::AskPassPromptKind value);
GitCommandOutcome from_core(command_log::GitCommandOutcome value);
OperationKind from_core(repository::OperationKind value);
repository::OperationKind to_core(OperationKind value);
ConflictKind from_core(repository::ConflictKind value);
repository::ConflictResolution to_core(ConflictResolution value);
repository::InteractiveRebaseAction to_core(InteractiveRebaseAction value);
repository::ResetMode to_core(ResetMode value);
SubmoduleState from_core(repository::submodule_management::SubmoduleState value);
SubmoduleComparisonScope from_core(
    repository::submodule_management::SubmoduleComparisonScope value);
// Another pair that has to agree with its `from_core` counterpart, enumerator by enumerator.
repository::submodule_management::SubmoduleComparisonScope to_core(SubmoduleComparisonScope value);
SubmoduleRemoteStatus from_core(repository::submodule_management::SubmoduleRemoteStatus value);
repository::submodule_management::SubmoduleRemoteStatus to_core(SubmoduleRemoteStatus value);
repository::LfsAction to_core(LfsAction value);
// Sequences and optional values of the records above, element by element.
template <class Value>
auto from_core(const std::vector<Value>& values)
    -> std::vector<decltype(from_core(std::declval<const Value&>()))> {
    // The element overload must be declared above this template: for a core type such as
    // `status::FileChange`, argument-dependent lookup searches that type's namespace and not this
    // one. If the element has no overload, the return type cannot be formed and the template drops
    // out, so the call does not compile.
    std::vector<decltype(from_core(std::declval<const Value&>()))> converted;
    // One allocation for the whole result; an empty input gives an empty vector.
    converted.reserve(values.size());
    for (const Value& value : values) {
        // `value` is const, so the copying overload is chosen even if a taking one exists. Order
        // and duplicates are kept.
        converted.push_back(from_core(value));
    }
    return converted;
}

// Standing after the sequence form, this one can also convert an optional that holds a vector of
// core records.
template <class Value>
auto from_core(const std::optional<Value>& value)
    -> std::optional<decltype(from_core(std::declval<const Value&>()))> {
    // Tests presence and not the content, so an optional holding a zero or a first enumerator is
    // still converted. An absent value stays absent.
    if (!value) {
        return std::nullopt;
    }
    // The converted value is wrapped in the optional by the return type.
    return from_core(*value);
}

// The inward counterpart, for option records that hold lists of other records. The caller's vector
// is only read, and the result has the same length and order.
template <class Value>
auto to_core(const std::vector<Value>& values)
    -> std::vector<decltype(to_core(std::declval<const Value&>()))> {
    std::vector<decltype(to_core(std::declval<const Value&>()))> converted;
    converted.reserve(values.size());
    for (const Value& value : values) {
        converted.push_back(to_core(value));
    }
    return converted;
}

// An option the caller left unset reaches the core as unset, not as a default value. For a set
// one, the return type follows from the `to_core` overload of the value held.
template <class Value>
auto to_core(const std::optional<Value>& value)
    -> std::optional<decltype(to_core(std::declval<const Value&>()))> {
    if (!value) {
        return std::nullopt;
    }
    return to_core(*value);
}

}  // namespace corvane::core::interface
