#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "bindings/app_generated.h"
#include "store/store_types.h"

namespace corvane::views {

// The four reference sections of the sidebar, in the sidebar's order.
enum class RepositorySidebarSection { branches, tags, remotes, stashes };

QString sidebarSectionRawValue(RepositorySidebarSection section);
// Exactly the four raw values; anything else names no section.
std::optional<RepositorySidebarSection> sidebarSectionFromRawValue(const QString& raw);

// A folder that branch names fold into at "/": its path from the root ("refs/heads/feature",
// "refs/remotes/origin/release/2024"), its last component, its depth below the root (0 directly
// under it) and whether it holds a remote's branches.
struct RepositorySidebarBranchFolder {
    QString fullName;
    QString title;
    int depth = 0;
    bool isRemote = false;
    bool operator==(const RepositorySidebarBranchFolder&) const = default;
};

// One row of the sidebar's flat list.
struct RepositorySidebarRow {
    enum class Kind {
        workspaceHeader,
        workspace,
        section,
        loading,
        message,
        branch,
        branchFolder,
        tag,
        remote,
        remoteBranch,
        stash,
        repositoryHeader,
    };
    // A record is shared with the list it comes from, not copied: the rows are made again at
    // every change of a list, and a sidebar may show forty thousand of them.
    template <class T>
    using Shared = std::shared_ptr<const T>;
    using Record =
        std::variant<std::monostate, Shared<bindings::BranchInfo>, RepositorySidebarBranchFolder,
                     Shared<bindings::TagInfo>, Shared<bindings::RemoteInfo>,
                     Shared<bindings::RemoteBranchInfo>, Shared<bindings::StashEntry>>;

    Kind kind = Kind::workspaceHeader;
    // The navigation row's page.
    store::WorkspaceSection workspace = store::WorkspaceSection::fileStatus;
    // The section a heading, loading or message row belongs to.
    RepositorySidebarSection section = RepositorySidebarSection::branches;
    QString message;
    bool isError = false;
    Record record;

    static RepositorySidebarRow workspaceHeaderRow();
    static RepositorySidebarRow repositoryHeaderRow();
    static RepositorySidebarRow workspaceRow(store::WorkspaceSection section);
    static RepositorySidebarRow sectionRow(RepositorySidebarSection section);
    static RepositorySidebarRow loadingRow(RepositorySidebarSection section);
    static RepositorySidebarRow messageRow(RepositorySidebarSection section, QString text,
                                           bool isError);
    static RepositorySidebarRow branchRow(Shared<bindings::BranchInfo> branch);
    static RepositorySidebarRow folderRow(RepositorySidebarBranchFolder folder);
    static RepositorySidebarRow tagRow(Shared<bindings::TagInfo> tag);
    static RepositorySidebarRow remoteRow(Shared<bindings::RemoteInfo> remote);
    static RepositorySidebarRow remoteBranchRow(Shared<bindings::RemoteBranchInfo> branch);
    static RepositorySidebarRow stashRow(Shared<bindings::StashEntry> stash);
    // The same for a record of its own.
    static RepositorySidebarRow branchRow(bindings::BranchInfo branch);
    static RepositorySidebarRow tagRow(bindings::TagInfo tag);
    static RepositorySidebarRow remoteRow(bindings::RemoteInfo remote);
    static RepositorySidebarRow remoteBranchRow(bindings::RemoteBranchInfo branch);
    static RepositorySidebarRow stashRow(bindings::StashEntry stash);

    template <class T>
    const T& as() const {
        if constexpr (std::is_same_v<T, RepositorySidebarBranchFolder>) {
            return std::get<T>(record);
        } else {
            return *std::get<Shared<T>>(record);
        }
    }

    // The identity of the row across snapshots: the heading, the section, the item it stands
    // for, the section's loading or message row, or the folder's path. The message's text is
    // not part of it.
    QString id() const;
    // The item a click on the row selects; none for headings, folders, loading and messages.
    std::optional<store::RepositorySidebarSelection> selection() const;
    // Rows are equal when they show the same: records compare by content.
    bool operator==(const RepositorySidebarRow& other) const;
};

using RepositorySidebarRows = std::vector<RepositorySidebarRow>;

// The id of the row that stands for a selection.
QString sidebarRowID(const store::RepositorySidebarSelection& selection);

// The values the sidebar keeps per window that the rows depend on.
struct RepositorySidebarSceneValues {
    QString filterText;
    bool branchesExpanded = true;
    bool tagsExpanded = false;
    bool remotesExpanded = false;
    bool stashesExpanded = false;
    QSet<QString> collapsedRemoteNames;
    QSet<QString> collapsedBranchFolders;
    bool operator==(const RepositorySidebarSceneValues&) const = default;
};

// What the rows are made of: the tab's lists and their loading states, and the scene's values.
// The lists are shared, not copied, when an input is handed to a worker.
struct RepositorySidebarSnapshotInput {
    bool hasRepository = false;
    // An operation in progress, or unmerged paths without one: the Conflicts row shows.
    bool showsConflicts = false;
    store::SharedList<bindings::BranchInfo> localBranches;
    bool isLoadingBranches = false;
    std::optional<QString> branchesError;
    store::SharedList<bindings::TagInfo> tags;
    bool isLoadingTags = false;
    std::optional<QString> tagsError;
    store::SharedList<bindings::RemoteInfo> remotes;
    store::SharedList<bindings::RemoteBranchInfo> remoteBranches;
    bool isLoadingRemotes = false;
    std::optional<QString> remotesError;
    store::SharedList<bindings::StashEntry> stashes;
    bool isLoadingStashes = false;
    std::optional<QString> stashesError;
    RepositorySidebarSceneValues scene;
};

// The filter as it applies: the stored text without white space at either end; filtering while
// that is not empty.
QString trimmedSidebarFilter(const QString& filterText);
// Whether `value` contains `filter` ignoring case and diacritics.
bool sidebarFilterMatches(const QString& value, const QString& filter);
// Orders names by the Unicode scalar values of their composed forms: for ASCII, byte order.
bool sidebarNameLess(const QString& left, const QString& right);

// A section's loading state and error as far as its rows show them: only while the section is
// shown and its list is empty.
struct RepositorySidebarSectionState {
    bool isLoading = false;
    std::optional<QString> error;
    bool operator==(const RepositorySidebarSectionState&) const = default;
};
using RepositorySidebarSectionStates = std::array<RepositorySidebarSectionState, 4>;
// The four sections' states, in the sidebar's order: two inputs with the same lists and scene
// values and the same states make the same rows.
RepositorySidebarSectionStates sidebarSectionStates(const RepositorySidebarSnapshotInput& input);

// The rows, in order, for the input. Pure; runs on a worker.
RepositorySidebarRows makeSidebarSnapshot(const RepositorySidebarSnapshotInput& input);

// One folded branch list: folders and branches in display order. `Branch` is BranchInfo or
// RemoteBranchInfo, folded by its `name`; the branches are those of the list folded.
template <class Branch>
struct SidebarBranchPathRow {
    std::variant<RepositorySidebarBranchFolder, const Branch*> entry;
};
std::vector<SidebarBranchPathRow<bindings::BranchInfo>> foldSidebarBranches(
    const std::vector<const bindings::BranchInfo*>& branches, const QString& rootPath,
    const QSet<QString>& collapsedFolders, bool ignoresCollapsedState);
std::vector<SidebarBranchPathRow<bindings::RemoteBranchInfo>> foldSidebarBranches(
    const std::vector<const bindings::RemoteBranchInfo*>& branches, const QString& rootPath,
    const QSet<QString>& collapsedFolders, bool ignoresCollapsedState);

// The folder paths above a branch name under the root: "a/b/c" under "refs/heads" gives
// refs/heads/a and refs/heads/a/b.
QStringList sidebarAncestorFolderPaths(const QString& name, const QString& rootPath);

// How a list of rows becomes another: ranges removed (in old positions, last range first), then
// ranges inserted (in new positions, first range first), then rows kept in place whose content
// changed (new positions). Rows are matched by id; a row whose id occurs twice in a list is
// never matched.
struct SidebarRowsChange {
    std::vector<std::pair<int, int>> removals;
    std::vector<std::pair<int, int>> insertions;
    std::vector<int> changed;
    bool operator==(const SidebarRowsChange&) const = default;
};
// Where an id stands in a list of rows: the position of its first row, and whether a later row
// repeats it. A later row with the same id is not found by its id.
struct SidebarRowPlace {
    int first = 0;
    bool repeated = false;
};

// The ids of a list of rows in their order, and where each stands. Made on a worker for every
// snapshot of up to forty thousand rows, so the ids are indexed by position in an open table
// rather than copied into a hash of strings.
class SidebarRowIndexes {
  public:
    SidebarRowIndexes();
    explicit SidebarRowIndexes(std::vector<QString> ids);

    std::optional<SidebarRowPlace> find(QStringView id) const;
    const std::vector<QString>& ids() const { return *m_ids; }
    // Whether some id stands in more than one row.
    bool repeats() const { return !m_repeatedFirsts.empty(); }

  private:
    std::size_t slotOf(QStringView id) const;

    // Shared: the model hands its index to the worker that prepares the next update.
    std::shared_ptr<const std::vector<QString>> m_ids;
    // Per slot, the first position of an id plus one; zero for an empty slot.
    std::shared_ptr<const std::vector<std::int32_t>> m_slots;
    // The first positions of the ids that repeat, in order; rarely any.
    std::vector<int> m_repeatedFirsts;
};

// The id of every row, in order.
std::vector<QString> sidebarRowIDs(const RepositorySidebarRows& rows);

SidebarRowsChange diffSidebarRows(const RepositorySidebarRows& before,
                                  const RepositorySidebarRows& after);
// The same, with the ids of the rows on each side and where each stands: a list shown keeps its
// index from one change to the next.
SidebarRowsChange diffSidebarRows(const RepositorySidebarRows& before,
                                  const SidebarRowIndexes& beforeIndexes,
                                  const RepositorySidebarRows& after,
                                  const SidebarRowIndexes& afterIndexes);

}  // namespace corvane::views
