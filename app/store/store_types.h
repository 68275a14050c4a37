#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "client/change_list_item.h"
#include "client/git_client.h"
#include "client/history_commit_list.h"
#include "client/runtime_state.h"
#include "text/text_choices.h"

namespace corvane::previews {
class FilePreviewStore;
}

namespace corvane::store {

using client::ChangeArea;
using client::ChangeListItem;
using PathBytes = std::vector<std::uint8_t>;
using client::HistoryCommitList;

// A diff document that the store and the diff views' workers share. It never changes, so a
// worker may read it while the main thread moves on to another, and nobody copies it; the rows
// of a large one are freed on a worker, wherever the last holder lets go.
class SharedDiffDocument {
  public:
    SharedDiffDocument(bindings::DiffDocument document);
    const bindings::DiffDocument& value() const { return *m_document; }
    const std::shared_ptr<const bindings::DiffDocument>& shared() const { return m_document; }

  private:
    std::shared_ptr<const bindings::DiffDocument> m_document;
};

// A long reference list (twenty thousand branches or tags) that the store and its workers share.
// It never changes in place, so a worker may read it while the main thread publishes the next
// one, and handing it over copies a pointer: copying the list itself takes the main thread
// longer than a frame.
template <class T>
class SharedList {
  public:
    SharedList() : m_values(none()) {}
    SharedList(std::vector<T> values)
        : m_values(std::make_shared<const std::vector<T>>(std::move(values))) {}
    SharedList(std::initializer_list<T> values) : SharedList(std::vector<T>(values)) {}

    const std::vector<T>& value() const { return *m_values; }
    operator const std::vector<T>&() const { return *m_values; }
    const std::shared_ptr<const std::vector<T>>& shared() const { return m_values; }
    auto begin() const { return m_values->begin(); }
    auto end() const { return m_values->end(); }
    std::size_t size() const { return m_values->size(); }
    bool empty() const { return m_values->empty(); }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.m_values == b.m_values || *a.m_values == *b.m_values;
    }
    friend bool operator==(const SharedList& a, const std::vector<T>& b) {
        return *a.m_values == b;
    }

  private:
    static const std::shared_ptr<const std::vector<T>>& none() {
        static const auto& made =
            *new std::shared_ptr<const std::vector<T>>(std::make_shared<const std::vector<T>>());
        return made;
    }

    std::shared_ptr<const std::vector<T>> m_values;
};

// A published property's value as readers see it.
template <class T>
const T& propertyValue(const T& value) {
    return value;
}
inline const bindings::DiffDocument& propertyValue(const SharedDiffDocument& document) {
    return document.value();
}
template <class T>
const std::vector<T>& propertyValue(const SharedList<T>& list) {
    return list.value();
}

// The pages of a repository tab, in the order the sidebar lists them.
enum class WorkspaceSection {
    fileStatus,
    conflicts,
    history,
    remotes,
    tags,
    stashes,
    worktrees,
    submodules,
    lfs,
    reflog,
};

enum class FileStatusDisplayMode { flat, tree };
enum class DiffDisplayMode { unified, sideBySide };
enum class ImageComparisonMode { sideBySide, overlay };
enum class WorktreeBranchMode { newBranch, existingBranch, detached };
enum class RepositorySetupMode { clone, initialize };
enum class ReflogAction { undo, redo };
enum class RepositoryFileAction { revealInFinder, copyPath, fileHistory, blame };

// A file or folder of the repository that a file action acts on.
struct RepositoryFileActionTarget {
    PathBytes path;
    QString displayPath;
    // Absent: the working tree.
    std::optional<QString> revision;
    bool isDirectory = false;
    bool operator==(const RepositoryFileActionTarget&) const = default;
};

// A model that a feature opens over the tab's repository (a file inspection, a file finder, a
// commit tree, a revision comparison, a file preview, submodule details). The tab lets it go
// when the repository changes, and it must stop its work first.
class TabSubModel {
  public:
    virtual ~TabSubModel() = default;
    virtual void stop() = 0;
};

// The before and after previews of a previewed change.
struct FilePreviewPair {
    std::shared_ptr<previews::FilePreviewStore> before;
    std::shared_ptr<previews::FilePreviewStore> after;
    bool operator==(const FilePreviewPair&) const = default;
};

// One raw line of the working diff that the diff view reports as selected: the hunk's and the
// line's index and where the line starts in the document's text, in UTF-16 units.
struct DiffSourceLine {
    std::uint32_t hunk = 0;
    std::uint32_t index = 0;
    std::uint64_t rawOffset = 0;
    auto operator<=>(const DiffSourceLine&) const = default;
};

// Where a prepared destructive edit of the working tree stands.
enum class DiscardPreviewPhase {
    preparing,
    ready,
    stale,
    applying,
    failed,
    writtenRefreshFailed,
    writtenVerificationWarning,
};

enum class IgnorePreviewPhase {
    preparing,
    ready,
    applying,
    failed,
    stale,
    writtenRefreshFailed,
    writtenWarning,
};

// The requests and confirmations that open a feature's sheet. The store core holds, compares and
// clears them; the feature that presents a sheet fills in its request.
struct ConflictEditorRequest {
    QString id;
    bindings::OperationKind operationKind = bindings::OperationKind::merge;
    bindings::ConflictFile conflict;
    bool operator==(const ConflictEditorRequest&) const = default;
};

// The sizes of both versions of a binary working change; a side absent there has none.
struct BinaryFileSizes {
    QString itemId;
    std::optional<std::uint64_t> oldSize;
    std::optional<std::uint64_t> newSize;
    bool operator==(const BinaryFileSizes&) const = default;
};

// Asked before a whole-file resolution throws away what the user wrote in the file.
struct ConflictResolutionConfirmation {
    QString id;
    bindings::OperationKind operationKind = bindings::OperationKind::merge;
    bindings::ConflictFile conflict;
    bindings::ConflictResolution resolution = bindings::ConflictResolution::ours;
    // The working file as the question saw it: a file changed after the question is refused.
    std::optional<std::string> workingFileHash;
    bool operator==(const ConflictResolutionConfirmation&) const = default;
};

struct DiscardConfirmation {
    QString id;
    std::vector<ChangeListItem> trackedItems;
    std::vector<ChangeListItem> untrackedItems;
    // The repository generation the question was asked in.
    std::int64_t repositoryGeneration = 0;
    // The files changed while an earlier question about them was open.
    bool isAskedAgain = false;
    bool operator==(const DiscardConfirmation&) const = default;
};

struct ReflogActionConfirmation {
    QString id;
    ReflogAction action = ReflogAction::undo;
    QString currentOID;
    QString targetOID;
    bool operator==(const ReflogActionConfirmation&) const = default;
};

struct RepositorySetupRequest {
    QString id;
    RepositorySetupMode mode = RepositorySetupMode::clone;
    bool operator==(const RepositorySetupRequest&) const = default;
};

struct BranchEditorRequest {
    QString id;
    // The branch to rename; absent when the sheet creates a branch.
    std::optional<bindings::BranchInfo> renamedBranch;
    // Where a created branch starts; absent: HEAD.
    std::optional<QString> startPoint;
    std::optional<bindings::RemoteBranchInfo> remoteBranch;
    bool operator==(const BranchEditorRequest&) const = default;
};

struct BranchSwitchConfirmation {
    QString id;
    bindings::BranchInfo branch;
    bool operator==(const BranchSwitchConfirmation&) const = default;
};

enum class BranchIntegrationKind { mergeIntoCurrent, rebaseOnto };

struct BranchIntegrationConfirmation {
    QString id;
    // What git merges or rebases onto (git's bytes), and the short name the texts show.
    std::vector<std::uint8_t> revision;
    QString displayName;
    BranchIntegrationKind kind = BranchIntegrationKind::mergeIntoCurrent;
    bool operator==(const BranchIntegrationConfirmation&) const = default;
};

struct SyncDialogRequest {
    QString id;
    bindings::SyncOperationKind kind = bindings::SyncOperationKind::fetch;
    // Present only when the dialog fast-forwards this local branch.
    std::optional<bindings::BranchInfo> fastForwardBranch;
    bool operator==(const SyncDialogRequest&) const = default;
};

// The branch a sync fast-forwards and the upstream it follows.
struct FastForwardSyncContext {
    bindings::BranchInfo branch;
    QString upstream;
    bool operator==(const FastForwardSyncContext&) const = default;
};

// A row of the repository sidebar: a workspace section, or a reference named by `name` (a local
// branch, tag, remote or stash by name or reference, a remote branch by full name).
struct RepositorySidebarSelection {
    enum class Kind { workspace, localBranch, tag, remote, remoteBranch, stash };
    Kind kind = Kind::workspace;
    WorkspaceSection section = WorkspaceSection::fileStatus;
    QString name;
    bool operator==(const RepositorySidebarSelection&) const = default;
};

// The running operation a credential prompt belongs to.
enum class AskPassOperation { sync, tagRemote, branchDelete, clone };

struct AskPassPromptRequest {
    AskPassOperation operation = AskPassOperation::sync;
    std::uint64_t operationID = 0;
    bindings::AskPassRequest request;
    bool operator==(const AskPassPromptRequest&) const = default;
};

struct BranchDeleteConfirmation {
    QString id;
    bindings::BranchInfo branch;
    bool operator==(const BranchDeleteConfirmation&) const = default;
};

struct RemoteDeleteConfirmation {
    QString id;
    bindings::RemoteInfo remote;
    bool operator==(const RemoteDeleteConfirmation&) const = default;
};

struct StashActionConfirmation {
    enum class Action { pop, drop };
    QString id;
    bindings::StashEntry entry;
    Action action = Action::pop;
    bool operator==(const StashActionConfirmation&) const = default;
};

struct StashBranchRequest {
    QString id;
    bindings::StashEntry entry;
    bool operator==(const StashBranchRequest&) const = default;
};

// The tag sheet: a new tag at the start point, or at HEAD without one.
struct TagCreateRequest {
    QString id;
    std::optional<QString> startPoint;
    bool operator==(const TagCreateRequest&) const = default;
};

// A sheet or question about one tag: its push, its deletion or its checkout.
struct TagSheetRequest {
    QString id;
    bindings::TagInfo tag;
    bool operator==(const TagSheetRequest&) const = default;
};
using TagRemoteRequest = TagSheetRequest;
using TagDeleteConfirmation = TagSheetRequest;
using TagCheckoutConfirmation = TagSheetRequest;

// The details sheet of a submodule of the repository at `repositoryPath`. The tab's workspace
// answers the request with the sheet's model, `details`.
struct SubmoduleDetailsRequest {
    QString id;
    bindings::SubmoduleInfo submodule;
    std::string repositoryPath;
    std::shared_ptr<TabSubModel> details;
    bool operator==(const SubmoduleDetailsRequest&) const = default;
};

// The find-file sheet over the repository at `repositoryPath`. The tab's workspace answers the
// request with the finder's model, `model`.
struct FileFinderRequest {
    QString id;
    std::string repositoryPath;
    bool isBare = false;
    std::shared_ptr<TabSubModel> model;
    bool operator==(const FileFinderRequest&) const = default;
};

// A window inspecting the target's history (`history`) or blame. The tab's workspace answers the
// request with the inspection's model, `model`.
struct FileInspectionRequest {
    QString id;
    RepositoryFileActionTarget target;
    bool history = false;
    std::shared_ptr<TabSubModel> model;
    bool operator==(const FileInspectionRequest&) const = default;
};

struct HistoryOperationRequest {
    enum class Kind { cherryPick, revert, reset };
    QString id;
    bindings::CommitSummary commit;
    Kind kind = Kind::cherryPick;
    // What the user saw when the sheet opened: a reset moves only that HEAD of that branch.
    std::int64_t repositoryGeneration = 0;
    // The branches, tags and stashes shown then.
    std::int64_t referenceListsRevision = 0;
    std::string expectedHeadOid;
    std::string expectedBranch;
    // The repository changed while an earlier sheet for this operation was open.
    bool isAskedAgain = false;
    bool operator==(const HistoryOperationRequest&) const = default;
};

// The actions a history row and the commit detail offer on one commit.
enum class HistoryCommitAction {
    cherryPick,
    revert,
    reset,
    interactiveRebase,
    createBranch,
    createTag,
    copyHash,
};

// The interactive rebase of the commits above `base`, awaiting the user's plan.
struct InteractiveRebaseRequest {
    QString id;
    bindings::CommitSummary base;
    bool operator==(const InteractiveRebaseRequest&) const = default;
};

struct ReflogRecoveryRequest {
    QString id;
    bindings::ReflogEntry entry;
    bool operator==(const ReflogRecoveryRequest&) const = default;
};

// A patch to export: how to generate it and the file name to suggest.
struct PatchExportDescription {
    bindings::PatchGenerationOptions options;
    QString name;
    bool operator==(const PatchExportDescription&) const = default;
};

// Where an exported patch goes: a file, or the clipboard when `file` is absent.
struct PatchExportDestination {
    std::optional<QUrl> file;
    bool operator==(const PatchExportDestination&) const = default;
};

// A request whose sheet needs nothing from the store core but its identity.
struct SheetRequest {
    QString id;
    bool operator==(const SheetRequest&) const = default;
};

// The remote add or edit sheet; an edit carries the remote as the sheet found it, which the
// save passes on as the state it expects.
struct RemoteEditorRequest {
    QString id;
    // Absent: a new remote.
    std::optional<bindings::RemoteInfo> editing;
    bool operator==(const RemoteEditorRequest&) const = default;
};
using StashCreateRequest = SheetRequest;
using WorktreeCreateRequest = SheetRequest;

struct WorktreeRemoveConfirmation {
    QString id;
    bindings::WorktreeInfo worktree;
    bool operator==(const WorktreeRemoveConfirmation&) const = default;
};

// The question whether to throw away the selected hunk, or some lines of it, of an unstaged
// change, with what it was asked about and the core's prepared discard once there is one.
struct PatchDiscardConfirmation {
    QString id;
    ChangeListItem item;
    bindings::DiffHunk hunk;
    std::int64_t hunkPosition = 0;
    std::int64_t hunkCount = 0;
    // Ascending; absent for the whole hunk.
    std::optional<std::vector<std::uint32_t>> lines;
    bindings::DiffOptions options;
    std::int64_t repositoryGeneration = 0;
    std::int64_t diffGeneration = 0;
    std::uint64_t revision = 0;
    std::set<DiffSourceLine> sources;
    DiscardPreviewPhase phase = DiscardPreviewPhase::preparing;
    std::optional<client::PreparedDiscardHandle> prepared;
    std::optional<QString> error;
    // Git wrote the discard but could not verify it; kept until the status has been read.
    bool verificationWarning = false;
};

// The file discard sheet: the files offered, the user's choices and the prepared plan.
struct FileDiscardConfirmation {
    QString id;
    QString repositoryPath;
    std::vector<bindings::FileChange> changes;
    bool includeStaged = false;
    std::set<std::vector<std::uint8_t>> selectedPaths;
    std::optional<std::vector<std::uint8_t>> previewPath;
    QString search;
    bool confirmsUntrackedDeletion = false;
    std::uint64_t maxBytes = 10 * 1024 * 1024;
    std::int64_t revision = 0;
    std::int64_t repositoryGeneration = 0;
    DiscardPreviewPhase phase = DiscardPreviewPhase::preparing;
    std::optional<client::PreparedFileDiscardHandle> prepared;
    std::optional<QString> error;

    // Conflicted files are never offered; staged-only files only with `includeStaged`; a
    // submodule is not a file to discard (its own files are discarded inside it).
    std::vector<bindings::FileChange> discardableChanges() const;
    // The discardable changes whose display path contains `search`, ignoring case.
    std::vector<bindings::FileChange> filteredChanges() const;
    // The rows of the list: the filtered changes, and the changed submodules of the scope that
    // match the search, which are listed with the reason they cannot be chosen.
    std::vector<bindings::FileChange> listedChanges() const;
};

// The ignore sheet's request; it holds the core's prepared edit once there is one.
struct IgnoreConfirmation {
    QString id;
    std::vector<ChangeListItem> items;
    bindings::IgnoreRuleKind kind = bindings::IgnoreRuleKind::exactPaths;
    std::int64_t repositoryGeneration = 0;
    QString repositoryPath;
    IgnorePreviewPhase phase = IgnorePreviewPhase::preparing;
    std::optional<client::PreparedIgnoreHandle> prepared;
    std::optional<QString> error;
    bool verificationWarning = false;
};

// A patch on the apply sheet, as bytes; `source` names the file it was read from.
struct PatchApplyRequest {
    QString id;
    std::vector<std::uint8_t> patch;
    std::optional<QString> source;
};

// The palette's groups; the order breaks ties between equally good matches.
enum class RepositoryCommandCategory {
    navigation,
    repository,
    branches,
    tags,
    stashes,
    worktrees,
    maintenance,
};

// Whether a palette command can run now; a disabled one carries the reason shown for it.
struct RepositoryCommandAvailability {
    std::optional<QString> disabledReason;

    static RepositoryCommandAvailability enabled() { return {}; }
    static RepositoryCommandAvailability disabled(QString reason) { return {std::move(reason)}; }
    bool isEnabled() const { return !disabledReason.has_value(); }
    bool operator==(const RepositoryCommandAvailability&) const = default;
};

// What the store does when a palette command runs. Only the fields of its kind's payload are
// used: `path` and `pinned`, `section`, `name` (a branch, tag or stash reference), `pathBytes`.
struct RepositoryCommandAction {
    enum class Kind {
        openRepository,
        cloneRepository,
        initializeRepository,
        repositoryQuickSwitch,
        findRepositoryFile,
        setRepositoryPinned,
        openRecent,
        selectWorkspace,
        refresh,
        repairGitIndex,
        restartFsmonitor,
        fetch,
        pull,
        push,
        createBranch,
        createStash,
        createTag,
        showCommandLog,
        revealRepository,
        openTerminal,
        performPrimarySelectionAction,
        selectPreviousHunk,
        selectNextHunk,
        commit,
        switchBranch,
        showTag,
        showStash,
        openWorktree,
        authorizeSSHDirectory,
        chooseGitExecutable,
    };
    Kind kind = Kind::refresh;
    QString path;
    bool pinned = false;
    WorkspaceSection section = WorkspaceSection::fileStatus;
    QString name;
    PathBytes pathBytes;
    bool operator==(const RepositoryCommandAction&) const = default;
};

// One command of the command palette.
struct RepositoryCommand {
    QString id;
    QString title;
    std::optional<QString> subtitle;
    QString systemImage;
    RepositoryCommandCategory category = RepositoryCommandCategory::repository;
    QStringList keywords;
    RepositoryCommandAvailability availability;
    RepositoryCommandAction action;
    bool operator==(const RepositoryCommand&) const = default;
};

// The reference that the history page is filtered to, as the three kinds of reference name it.
struct HistoryReferenceSelection {
    std::optional<QString> localBranchName;
    std::optional<QString> remoteBranchFullName;
    std::optional<QString> tagName;
    bool operator==(const HistoryReferenceSelection&) const = default;
};

// How often a query was found in the working diff of one revision.
struct DiffSearchCount {
    std::uint64_t revision = 0;
    QString query;
    std::int64_t count = 0;
};

using StringSet = QSet<QString>;
using LineIndexSet = std::set<std::uint32_t>;
using DiffSourceSet = std::set<DiffSourceLine>;
using OptionalString = std::optional<QString>;
using WorktreeAccessMap = std::map<QString, QString>;

}  // namespace corvane::store
