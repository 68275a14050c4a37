/*
 * Builds the sidebar's whole list of rows from one input and works out how to turn one list into
 * the next. makeSidebarSnapshot filters the records, folds branch names into folders and makes
 * rows that share ownership of the input's lists instead of copying records. Each row gives a
 * string id, and SidebarRowIndexes hashes those ids so that diffSidebarRows can match two lists by
 * id and compare the content of the rows it keeps. Ids and folder paths are built in several
 * places and have to come out the same.
 */
#include "views/library/repository_sidebar_rows.h"

#include <QChar>
#include <QHash>

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "store/remote_url_mask.h"
#include "store/store_text.h"
#include "text/localized_text.h"

namespace corvane::views {

using bindings::BranchInfo;
using bindings::RemoteBranchInfo;
using bindings::RemoteInfo;
using bindings::StashEntry;
using bindings::TagInfo;
using store::RepositorySidebarSelection;
using store::WorkspaceSection;
using text::LocalizedText;
using Row = RepositorySidebarRow;

// These strings are also part of the section, loading and message row ids, so changing one changes
// the identity of those rows as well as what sidebarSectionFromRawValue accepts.
QString sidebarSectionRawValue(RepositorySidebarSection section) {
    switch (section) {
        case RepositorySidebarSection::branches:
            return QStringLiteral("branches");
        case RepositorySidebarSection::tags:
            return QStringLiteral("tags");
        case RepositorySidebarSection::remotes:
            return QStringLiteral("remotes");
        case RepositorySidebarSection::stashes:
            return QStringLiteral("stashes");
    }
    // Reached for a value that is none of the enumerators, as a cast can produce; it reads as
    // branches.
    return QStringLiteral("branches");
}

// Writes out each candidate and compares, so the strings are kept in one place. A section left out
// of the list below would have a raw value that does not read back. Unknown text, or the same word
// in another letter case, gives nullopt.
std::optional<RepositorySidebarSection> sidebarSectionFromRawValue(const QString& raw) {
    for (const RepositorySidebarSection section :
         {RepositorySidebarSection::branches, RepositorySidebarSection::tags,
          RepositorySidebarSection::remotes, RepositorySidebarSection::stashes}) {
        if (raw == sidebarSectionRawValue(section)) {
            return section;
        }
    }
    return std::nullopt;
}

// Sets no field, so the row is whatever a default-made Row is: changing the default kind would
// change this row.
Row Row::workspaceHeaderRow() {
    return Row{};
}

Row Row::repositoryHeaderRow() {
    Row row;
    row.kind = Kind::repositoryHeader;
    return row;
}

Row Row::workspaceRow(WorkspaceSection section) {
    Row row;
    row.kind = Kind::workspace;
    row.workspace = section;
    return row;
}

Row Row::sectionRow(RepositorySidebarSection section) {
    Row row;
    row.kind = Kind::section;
    row.section = section;
    return row;
}

Row Row::loadingRow(RepositorySidebarSection section) {
    Row row;
    row.kind = Kind::loading;
    row.section = section;
    return row;
}

// The id is made from the section and the error flag, not from the text, so a new text for the
// same message keeps the row in place and the diff reports it as changed.
Row Row::messageRow(RepositorySidebarSection section, QString text, bool isError) {
    Row row;
    row.kind = Kind::message;
    row.section = section;
    row.message = std::move(text);
    row.isError = isError;
    return row;
}

Row Row::branchRow(Shared<BranchInfo> branch) {
    Row row;
    row.kind = Kind::branch;
    row.record = std::move(branch);
    return row;
}

Row Row::folderRow(RepositorySidebarBranchFolder folder) {
    Row row;
    row.kind = Kind::branchFolder;
    row.record = std::move(folder);
    return row;
}

Row Row::tagRow(Shared<TagInfo> tag) {
    Row row;
    row.kind = Kind::tag;
    row.record = std::move(tag);
    return row;
}

Row Row::remoteRow(Shared<RemoteInfo> remote) {
    Row row;
    row.kind = Kind::remote;
    row.record = std::move(remote);
    return row;
}

Row Row::remoteBranchRow(Shared<RemoteBranchInfo> branch) {
    Row row;
    row.kind = Kind::remoteBranch;
    row.record = std::move(branch);
    return row;
}

Row Row::stashRow(Shared<StashEntry> stash) {
    Row row;
    row.kind = Kind::stash;
    row.record = std::move(stash);
    return row;
}

// Gives a single record an owner of its own, unlike the rows of a snapshot, whose records live
// inside a shared list.
Row Row::branchRow(BranchInfo branch) {
    return branchRow(std::make_shared<const BranchInfo>(std::move(branch)));
}

Row Row::tagRow(TagInfo tag) {
    return tagRow(std::make_shared<const TagInfo>(std::move(tag)));
}

Row Row::remoteRow(RemoteInfo remote) {
    return remoteRow(std::make_shared<const RemoteInfo>(std::move(remote)));
}

Row Row::remoteBranchRow(RemoteBranchInfo branch) {
    return remoteBranchRow(std::make_shared<const RemoteBranchInfo>(std::move(branch)));
}

Row Row::stashRow(StashEntry stash) {
    return stashRow(std::make_shared<const StashEntry>(std::move(stash)));
}

namespace {

// Tells the record alternatives held by shared pointer from those held by value, so that
// operator== can compare what the pointers point to.
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<const T>> : std::true_type {};

}  // namespace

// Compares content, where id() is about identity: diffSidebarRows matches rows by id and then uses
// this to find those that changed. The alternatives' indexes are compared before the visit because
// std::get throws when the other row holds a different one.
bool Row::operator==(const Row& other) const {
    if (kind != other.kind || workspace != other.workspace || section != other.section ||
        message != other.message || isError != other.isError ||
        record.index() != other.record.index()) {
        return false;
    }
    return std::visit(
        [&other](const auto& mine) {
            using Held = std::decay_t<decltype(mine)>;
            const Held& theirs = std::get<Held>(other.record);
            if constexpr (IsShared<Held>::value) {
                // The same pointer settles it without reading the record, as for rows of two
                // snapshots made from one list. Two null pointers are equal, and a null never
                // equals a record.
                return mine == theirs || (mine && theirs && *mine == *theirs);
            } else {
                return mine == theirs;
            }
        },
        record);
}

// Headers, sections, folders, loading and message rows have no selection. The names used here must
// be the ones id() uses: a remote branch goes by its full name and a stash by its reference, the
// others by display name. For items the workspace section is a filler that the id leaves out.
std::optional<RepositorySidebarSelection> Row::selection() const {
    using SK = RepositorySidebarSelection::Kind;
    switch (kind) {
        case Kind::workspace:
            return RepositorySidebarSelection{SK::workspace, workspace, {}};
        case Kind::branch:
            return RepositorySidebarSelection{SK::localBranch, WorkspaceSection::fileStatus,
                                              store::textOf(as<BranchInfo>().displayName)};
        case Kind::tag:
            return RepositorySidebarSelection{SK::tag, WorkspaceSection::fileStatus,
                                              store::textOf(as<TagInfo>().displayName)};
        case Kind::remote:
            return RepositorySidebarSelection{SK::remote, WorkspaceSection::fileStatus,
                                              store::textOf(as<RemoteInfo>().displayName)};
        case Kind::remoteBranch:
            return RepositorySidebarSelection{SK::remoteBranch, WorkspaceSection::fileStatus,
                                              store::textOf(as<RemoteBranchInfo>().fullName)};
        case Kind::stash:
            return RepositorySidebarSelection{SK::stash, WorkspaceSection::fileStatus,
                                              store::textOf(as<StashEntry>().reference)};
        default:
            return std::nullopt;
    }
}

namespace {

// Writes the leading digits first by recursion: 42 appends 4, then 2. Expects a number that is not
// negative.
void appendNumber(QString& text, int number) {
    if (number >= 10) {
        appendNumber(text, number / 10);
    }
    text += QChar(u'0' + number % 10);
}

// Made for every row of every snapshot: one allocation each.
template <class Name>
QString selectionID(RepositorySidebarSelection::Kind kind, WorkspaceSection section,
                    const Name& name) {
    QString id;
    // The 16 covers all but the name: the prefix takes 10 characters, the two slashes 2, which
    // leaves 4 for the two numbers.
    id.reserve(name.size() + 16);
    id += QLatin1String("selection/");
    appendNumber(id, static_cast<int>(kind));
    id += u'/';
    // The section counts for workspace selections alone; for the others its place stays empty but
    // the slash remains. A kind numbered 1 with the name main gives "selection/1//main".
    if (kind == RepositorySidebarSelection::Kind::workspace) {
        appendNumber(id, static_cast<int>(section));
    }
    id += u'/';
    id += name;
    return id;
}

bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// The id of the row of an item named by the core's UTF-8 text, as sidebarRowID makes it.
QString itemRowID(RepositorySidebarSelection::Kind kind, const std::string& name) {
    // ASCII bytes are the same characters in Latin-1, so they can be appended without first
    // decoding them into a QString. Any other name must go through textOf: read as Latin-1, the
    // two bytes of "é" would become two characters and the id would no longer equal the one
    // sidebarRowID makes.
    if (isAscii(name)) {
        return selectionID(kind, WorkspaceSection::fileStatus,
                           QLatin1String(name.data(), static_cast<qsizetype>(name.size())));
    }
    return selectionID(kind, WorkspaceSection::fileStatus, store::textOf(name));
}

}  // namespace

// Gives the id that Row::id() gives for the row with this selection, so the row can be looked up
// without building it.
QString sidebarRowID(const RepositorySidebarSelection& selection) {
    return selectionID(selection.kind, selection.section, selection.name);
}

// The diff treats rows with the same id as the same row, and an id that occurs twice in a list
// loses that benefit. The prefixes keep kinds with equal names apart, such as a tag and a branch
// both called v1.
QString Row::id() const {
    using SK = RepositorySidebarSelection::Kind;
    switch (kind) {
        case Kind::workspaceHeader:
            return QStringLiteral("workspaceHeader");
        case Kind::repositoryHeader:
            return QStringLiteral("repositoryHeader");
        case Kind::section:
            return QStringLiteral("section/") + sidebarSectionRawValue(section);
        case Kind::loading:
            return QStringLiteral("loading/") + sidebarSectionRawValue(section);
        case Kind::message:
            // A section can show its empty message and its error at once, so the suffix has to
            // keep their ids apart.
            return QStringLiteral("message/") + sidebarSectionRawValue(section) +
                   (isError ? QStringLiteral("/error") : QStringLiteral("/empty"));
        case Kind::branchFolder:
            // The full path starts with the root of the tree, which keeps a local folder apart
            // from a folder of the same title under a remote.
            return QStringLiteral("branchFolder/") + as<RepositorySidebarBranchFolder>().fullName;
        case Kind::branch:
            return itemRowID(SK::localBranch, as<BranchInfo>().displayName);
        case Kind::tag:
            return itemRowID(SK::tag, as<TagInfo>().displayName);
        case Kind::remote:
            return itemRowID(SK::remote, as<RemoteInfo>().displayName);
        case Kind::remoteBranch:
            return itemRowID(SK::remoteBranch, as<RemoteBranchInfo>().fullName);
        case Kind::stash:
            return itemRowID(SK::stash, as<StashEntry>().reference);
        default:
            // Workspace rows end here. The optional is read unchecked, so a kind without a
            // selection needs its own case above.
            return sidebarRowID(*selection());
    }
}

QString trimmedSidebarFilter(const QString& filterText) {
    return filterText.trimmed();
}

namespace {

// The text as matching compares it: compatibility-decomposed, without combining marks, case
// folded, so that "É" is found by "e".
QString foldedForMatching(const QString& text) {
    // Decomposing has to come first: a composed "É" is one letter, and its accent becomes a mark
    // that can be skipped only after it is split off.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar character : decomposed) {
        if (character.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        folded.append(character);
    }
    return folded.toCaseFolded();
}

// A filter folded once and matched against many values.
class FilterMatcher {
  public:
    // Expects text already trimmed: a filter of blanks would otherwise count as active and hide
    // the values without such blanks. An empty filter is inactive and matches everything.
    explicit FilterMatcher(const QString& trimmedFilter)
        : m_folded(foldedForMatching(trimmedFilter)), m_active(!trimmedFilter.isEmpty()) {}
    bool isActive() const { return m_active; }
    bool matches(const QString& value) const {
        return !m_active || foldedForMatching(value).contains(m_folded);
    }
    // Tests for an inactive filter before decoding, so that an unfiltered snapshot converts no
    // names just to match them.
    bool matches(const std::string& value) const {
        return !m_active || matches(store::textOf(value));
    }

  private:
    QString m_folded;
    bool m_active;
};

// Comparing QStrings would compare UTF-16 units, which puts characters beyond U+FFFF too early:
// U+1F600 starts with the unit D83D and would sort before U+FF21. As whole scalars it sorts after.
std::u32string scalarKey(const QString& name) {
    const QList<uint> scalars = name.normalized(QString::NormalizationForm_C).toUcs4();
    return std::u32string(scalars.begin(), scalars.end());
}

// Leading, trailing and doubled slashes give no piece: "a//b/" becomes a and b. The loop in fold
// splits names by the same rule.
QStringList nonEmptyPieces(const QString& name) {
    return name.split(u'/', Qt::SkipEmptyParts);
}

// Sorts the branches, builds a tree of folders from the parts of their names, then flattens it
// into rows, leaving out what lies in collapsed folders. The rows point at the caller's branches,
// which must outlive them. For bug, feature/a, feature/b and main the rows are bug, the folder
// feature, its two branches, and main.
template <class Branch>
std::vector<SidebarBranchPathRow<Branch>> fold(const std::vector<const Branch*>& branches,
                                               const QString& rootPath, bool isRemote,
                                               const QSet<QString>& collapsedFolders,
                                               bool ignoresCollapsedState) {
    // Names sort by the scalar values of their composed forms. UTF-8 keeps that order byte for
    // byte and an ASCII name is its own composed form, so only the other names are converted:
    // folding runs over every branch at every change of the list.
    std::deque<std::string> composedKeys;
    struct Sorted {
        const std::string* key;
        const Branch* branch;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(branches.size());
    for (const Branch* branch : branches) {
        const std::string* key = &branch->displayName;
        if (!isAscii(branch->displayName)) {
            // The key's address is kept in sorted, so the keys live in a deque: its emplace_back
            // leaves existing elements where they are, while a growing vector would move them and
            // leave the pointers dangling.
            key = &composedKeys.emplace_back(store::textOf(branch->displayName)
                                                 .normalized(QString::NormalizationForm_C)
                                                 .toStdString());
        }
        sorted.push_back({key, branch});
    }
    // Stable, so that branches whose keys are equal keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& left, const Sorted& right) {
        return *left.key < *right.key;
    });

    struct Entry {
        bool isFolder;
        std::size_t index;
    };
    // Nodes refer to each other by index because the vector grows while the tree is built, which
    // would invalidate pointers. The byte keys are views into the branches' own names and need
    // those to stay alive during the fold.
    struct Node {
        QString path;
        QString title;
        int depth;
        // A folder is its title; pieces of the same bytes find it without decoding them again.
        QHash<QString, std::size_t> children;
        std::unordered_map<std::string_view, std::size_t> childrenByBytes;
        std::vector<Entry> entries;
    };
    std::vector<Node> nodes;
    // Node 0 is the root and gets no row of its own. Its depth of -1 makes the top folders depth
    // 0.
    nodes.push_back(Node{rootPath, {}, -1, {}, {}, {}});
    std::vector<std::string_view> pieces;
    for (std::size_t position = 0; position < sorted.size(); ++position) {
        const std::string& name = sorted[position].branch->displayName;
        pieces.clear();
        // Runs one step past the last slash to take the final piece, and skips empty ones. In
        // "feature//login" it takes 0 to 7, finds nothing at 8, and takes 9 to 14; then at is 15
        // and the loop ends.
        for (std::size_t at = 0; at <= name.size();) {
            const std::size_t slash = std::min(name.find('/', at), name.size());
            if (slash > at) {
                pieces.emplace_back(name.data() + at, slash - at);
            }
            at = slash + 1;
        }
        std::size_t current = 0;
        // All pieces but the last are folders; the last belongs to the branch itself. Written as
        // piece + 1 because size() - 1 would wrap around for a name without pieces, whose branch
        // then lands in the root.
        for (std::size_t piece = 0; piece + 1 < pieces.size(); ++piece) {
            const auto known = nodes[current].childrenByBytes.find(pieces[piece]);
            if (known != nodes[current].childrenByBytes.end()) {
                current = known->second;
                continue;
            }
            const QString title = QString::fromUtf8(pieces[piece].data(),
                                                    static_cast<qsizetype>(pieces[piece].size()));
            std::size_t child = 0;
            // Bytes not seen before may still decode to the title of a known folder, which is then
            // reused rather than made twice.
            if (const auto found = nodes[current].children.constFind(title);
                found != nodes[current].children.constEnd()) {
                child = *found;
            } else {
                child = nodes.size();
                // The new node is fully built from nodes[current] before push_back can move the
                // vector, and the lines after it index nodes afresh instead of holding a
                // reference.
                nodes.push_back(Node{nodes[current].path + u'/' + title,
                                     title,
                                     nodes[current].depth + 1,
                                     {},
                                     {},
                                     {}});
                nodes[current].children.insert(title, child);
                // The folder takes its place where its first branch stands in sorted order, so
                // folders and branches are mixed by name instead of being grouped.
                nodes[current].entries.push_back({true, child});
            }
            nodes[current].childrenByBytes.emplace(pieces[piece], child);
            current = child;
        }
        nodes[current].entries.push_back({false, position});
    }

    std::vector<SidebarBranchPathRow<Branch>> rows;
    rows.reserve(sorted.size());
    // Depth first, each node's entries in the order they were made.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, 0}};
    // Each stack item is a node and the position of its next entry, so after a folder's content is
    // done its parent resumes where it stopped.
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next >= nodes[node].entries.size()) {
            stack.pop_back();
            continue;
        }
        // The entry is copied and next advanced before the stack can grow: emplace_back below may
        // invalidate both references into it.
        const Entry entry = nodes[node].entries[next++];
        if (!entry.isFolder) {
            rows.push_back({sorted[entry.index].branch});
            continue;
        }
        const Node& folder = nodes[entry.index];
        rows.push_back(
            {RepositorySidebarBranchFolder{folder.path, folder.title, folder.depth, isRemote}});
        // A collapsed folder keeps its own row and loses what is under it, deeper folders
        // included. While filtering, folders are opened regardless so that the matches can be
        // seen.
        if (ignoresCollapsedState || !collapsedFolders.contains(folder.path)) {
            stack.emplace_back(entry.index, 0);
        }
    }
    return rows;
}

}  // namespace

bool sidebarFilterMatches(const QString& value, const QString& filter) {
    return FilterMatcher(filter).matches(value);
}

// Must order names as fold does, which compares the UTF-8 bytes of the composed forms; both come
// down to scalar values. Change the two together.
bool sidebarNameLess(const QString& left, const QString& right) {
    return scalarKey(left) < scalarKey(right);
}

std::vector<SidebarBranchPathRow<BranchInfo>> foldSidebarBranches(
    const std::vector<const BranchInfo*>& branches, const QString& rootPath,
    const QSet<QString>& collapsedFolders, bool ignoresCollapsedState) {
    return fold(branches, rootPath, false, collapsedFolders, ignoresCollapsedState);
}

std::vector<SidebarBranchPathRow<RemoteBranchInfo>> foldSidebarBranches(
    const std::vector<const RemoteBranchInfo*>& branches, const QString& rootPath,
    const QSet<QString>& collapsedFolders, bool ignoresCollapsedState) {
    return fold(branches, rootPath, true, collapsedFolders, ignoresCollapsedState);
}

// Lists the folders around a branch, outermost first: "feature/ui/login" under refs/heads gives
// refs/heads/feature and refs/heads/feature/ui. These have to equal the paths fold makes, since
// collapsed folders are recognised by them. A name without a folder gives an empty list.
QStringList sidebarAncestorFolderPaths(const QString& name, const QString& rootPath) {
    QStringList paths;
    const QStringList pieces = nonEmptyPieces(name);
    QString path = rootPath;
    for (qsizetype piece = 0; piece + 1 < pieces.size(); ++piece) {
        path += u'/' + pieces[piece];
        paths.append(path);
    }
    return paths;
}

// Reduces loading flags and errors to what the rows would show. The results are listed in the
// order branches, tags, remotes, stashes, and makeSidebarSnapshot unpacks them by position.
RepositorySidebarSectionStates sidebarSectionStates(const RepositorySidebarSnapshotInput& input) {
    const bool filtering = !trimmedSidebarFilter(input.scene.filterText).isEmpty();
    const auto state = [filtering](bool expanded, bool isEmpty, bool isLoading,
                                   const std::optional<QString>& error) {
        // Loading and error count only for an open section whose list is empty. A reload of a list
        // that already has records, or one in a closed section, thus gives the default state and
        // no extra row. An active filter opens every section.
        return (expanded || filtering) && isEmpty ? RepositorySidebarSectionState{isLoading, error}
                                                  : RepositorySidebarSectionState{};
    };
    const RepositorySidebarSceneValues& scene = input.scene;
    return {state(scene.branchesExpanded, input.localBranches.empty(), input.isLoadingBranches,
                  input.branchesError),
            state(scene.tagsExpanded, input.tags.empty(), input.isLoadingTags, input.tagsError),
            state(scene.remotesExpanded, input.remotes.empty(), input.isLoadingRemotes,
                  input.remotesError),
            state(scene.stashesExpanded, input.stashes.empty(), input.isLoadingStashes,
                  input.stashesError)};
}

namespace {

// A record of the list, owned with the whole list.
template <class T>
std::shared_ptr<const T> sharedRecord(const store::SharedList<T>& list, const T& record) {
    // Points at the record while sharing ownership of the whole list, so nothing is copied and one
    // surviving row keeps the entire list alive. The record must be an element of this very list;
    // a copy would leave the pointer dangling.
    return std::shared_ptr<const T>(list.shared(), &record);
}

}  // namespace

// Makes the rows from top to bottom: workspace, branches, tags, remotes, stashes, repository.
// While the filter is active, expanded and collapsed states are ignored.
RepositorySidebarRows makeSidebarSnapshot(const RepositorySidebarSnapshotInput& input) {
    RepositorySidebarRows rows;
    // A row for every record and a few folders: forty thousand rows are not moved to larger
    // blocks again and again while they are made.
    const std::size_t records = input.localBranches.size() + input.tags.size() +
                                input.remoteBranches.size() + input.remotes.size() +
                                input.stashes.size();
    // An eighth more allows for folders, and 32 for the rest: headings, workspace, loading and
    // message rows come to 20 at most. 40,000 records reserve 45,032 rows. More folders than that
    // merely cost a reallocation.
    rows.reserve(records + records / 8 + 32);
    rows.push_back(Row::workspaceHeaderRow());
    rows.push_back(Row::workspaceRow(WorkspaceSection::fileStatus));
    if (input.showsConflicts) {
        rows.push_back(Row::workspaceRow(WorkspaceSection::conflicts));
    }
    // Without a repository the list ends after the workspace rows, with no section headings and no
    // repository group.
    if (!input.hasRepository) {
        return rows;
    }
    const RepositorySidebarSceneValues& scene = input.scene;
    const FilterMatcher filter(trimmedSidebarFilter(scene.filterText));
    const bool filtering = filter.isActive();
    // Each section's loading and error rows come from its state alone, so that a change of
    // loading state the rows do not show makes no new rows.
    const auto [branches, tags, remotes, stashes] = sidebarSectionStates(input);

    rows.push_back(Row::sectionRow(RepositorySidebarSection::branches));
    if (scene.branchesExpanded || filtering) {
        if (branches.isLoading) {
            rows.push_back(Row::loadingRow(RepositorySidebarSection::branches));
        }
        std::vector<const BranchInfo*> kept;
        kept.reserve(input.localBranches.size());
        for (const BranchInfo& branch : input.localBranches) {
            // A branch is also kept for its upstream's name: "orig" finds a local branch main
            // whose upstream is named origin/main.
            if (filter.matches(branch.displayName) ||
                (branch.upstreamDisplayName && filter.matches(*branch.upstreamDisplayName))) {
                kept.push_back(&branch);
            }
        }
        for (auto& folded : foldSidebarBranches(kept, QStringLiteral("refs/heads"),
                                                scene.collapsedBranchFolders, filtering)) {
            if (auto* folder = std::get_if<RepositorySidebarBranchFolder>(&folded.entry)) {
                rows.push_back(Row::folderRow(std::move(*folder)));
            } else {
                // The pointer from the fold still leads into input.localBranches, as sharedRecord
                // requires.
                rows.push_back(Row::branchRow(
                    sharedRecord(input.localBranches, *std::get<const BranchInfo*>(folded.entry))));
            }
        }
        if (branches.error) {
            rows.push_back(
                Row::messageRow(RepositorySidebarSection::branches, *branches.error, true));
        }
    }

    rows.push_back(Row::sectionRow(RepositorySidebarSection::tags));
    if (scene.tagsExpanded || filtering) {
        if (tags.isLoading) {
            rows.push_back(Row::loadingRow(RepositorySidebarSection::tags));
        }
        for (const TagInfo& tag : input.tags) {
            if (filter.matches(tag.displayName)) {
                rows.push_back(Row::tagRow(sharedRecord(input.tags, tag)));
            }
        }
        // Speaks of a list with nothing in it, not of a filter that finds nothing: in that case
        // the heading stands alone. The branches section has no such message.
        if (input.tags.empty() && !tags.isLoading && !filtering) {
            rows.push_back(
                Row::messageRow(RepositorySidebarSection::tags, LocalizedText::tagEmpty(), false));
        }
        if (tags.error) {
            rows.push_back(Row::messageRow(RepositorySidebarSection::tags, *tags.error, true));
        }
    }

    rows.push_back(Row::sectionRow(RepositorySidebarSection::remotes));
    if (scene.remotesExpanded || filtering) {
        if (remotes.isLoading) {
            rows.push_back(Row::loadingRow(RepositorySidebarSection::remotes));
        }
        // Groups the branches in one pass, so that the loop over the remotes need not go through
        // all of them each time. Branches whose remote is not in input.remotes get no row.
        QHash<QString, std::vector<const RemoteBranchInfo*>> byRemote;
        for (const RemoteBranchInfo& branch : input.remoteBranches) {
            byRemote[store::textOf(branch.remoteDisplayName)].push_back(&branch);
        }
        for (const RemoteInfo& remote : input.remotes) {
            const QString name = store::textOf(remote.displayName);
            // For a remote without branches the lookup inserts an empty list. An insertion may
            // move the others, so this reference holds only until the next remote is looked up.
            const std::vector<const RemoteBranchInfo*>& all = byRemote[name];
            std::vector<const RemoteBranchInfo*> matching;
            matching.reserve(all.size());
            for (const RemoteBranchInfo* branch : all) {
                if (filter.matches(branch->displayName)) {
                    matching.push_back(branch);
                }
            }
            // While filtering, a remote stays for its own name, either address or any matching
            // branch. Addresses are matched in the form maskedRemoteUrl returns, so text missing
            // from that form cannot be found here. A remote kept for its name alone shows no
            // branches, since only matching ones are folded below.
            const bool kept =
                !filtering || filter.matches(remote.displayName) ||
                filter.matches(store::maskedRemoteUrl(store::textOf(remote.fetchUrl))) ||
                filter.matches(store::maskedRemoteUrl(store::textOf(remote.pushUrl))) ||
                !matching.empty();
            if (!kept) {
                continue;
            }
            rows.push_back(Row::remoteRow(sharedRecord(input.remotes, remote)));
            // Collapsed remotes are remembered by plain name, folders inside them by full path, so
            // the two states are independent.
            if (!filtering && scene.collapsedRemoteNames.contains(name)) {
                continue;
            }
            for (auto& folded :
                 foldSidebarBranches(matching, QStringLiteral("refs/remotes/") + name,
                                     scene.collapsedBranchFolders, filtering)) {
                if (auto* folder = std::get_if<RepositorySidebarBranchFolder>(&folded.entry)) {
                    rows.push_back(Row::folderRow(std::move(*folder)));
                } else {
                    rows.push_back(Row::remoteBranchRow(sharedRecord(
                        input.remoteBranches, *std::get<const RemoteBranchInfo*>(folded.entry))));
                }
            }
        }
        if (input.remotes.empty() && !remotes.isLoading && !filtering) {
            rows.push_back(Row::messageRow(RepositorySidebarSection::remotes,
                                           LocalizedText::syncNoRemotes(), false));
        }
        if (remotes.error) {
            rows.push_back(
                Row::messageRow(RepositorySidebarSection::remotes, *remotes.error, true));
        }
    }

    rows.push_back(Row::sectionRow(RepositorySidebarSection::stashes));
    if (scene.stashesExpanded || filtering) {
        if (stashes.isLoading) {
            rows.push_back(Row::loadingRow(RepositorySidebarSection::stashes));
        }
        for (const StashEntry& stash : input.stashes) {
            if (filter.matches(stash.message) || filter.matches(stash.branch) ||
                filter.matches(stash.reference)) {
                rows.push_back(Row::stashRow(sharedRecord(input.stashes, stash)));
            }
        }
        if (input.stashes.empty() && !stashes.isLoading && !filtering) {
            rows.push_back(Row::messageRow(RepositorySidebarSection::stashes,
                                           LocalizedText::stashEmpty(), false));
        }
        if (stashes.error) {
            rows.push_back(
                Row::messageRow(RepositorySidebarSection::stashes, *stashes.error, true));
        }
    }

    // These rows follow the sections and are not filtered: a search leaves them in place.
    rows.push_back(Row::repositoryHeaderRow());
    for (const WorkspaceSection section :
         {WorkspaceSection::worktrees, WorkspaceSection::submodules, WorkspaceSection::lfs,
          WorkspaceSection::reflog}) {
        rows.push_back(Row::workspaceRow(section));
    }
    return rows;
}

// Gives one id for each row at the same position; the diff relies on both lists running in step.
std::vector<QString> sidebarRowIDs(const RepositorySidebarRows& rows) {
    std::vector<QString> ids;
    ids.reserve(rows.size());
    for (const Row& row : rows) {
        ids.push_back(row.id());
    }
    return ids;
}

// One empty slot rather than none: slotOf subtracts 1 from the table's size for its mask and reads
// a slot at once. With size 1 the mask is 0 and each lookup ends at the empty slot.
SidebarRowIndexes::SidebarRowIndexes()
    : m_ids(std::make_shared<const std::vector<QString>>()),
      m_slots(std::make_shared<const std::vector<std::int32_t>>(1, 0)) {}

SidebarRowIndexes::SidebarRowIndexes(std::vector<QString> ids)
    : m_ids(std::make_shared<const std::vector<QString>>(std::move(ids))) {
    const std::vector<QString>& all = *m_ids;
    // At most half full, so that a probe ends after a slot or two.
    std::size_t size = 2;
    // Doubling from 2 keeps the size a power of two, which the mask in slotOf needs: 5 ids get 16
    // slots. The slots left empty are also what ends the search for an id that is not there.
    while (size < all.size() * 2) {
        size *= 2;
    }
    auto table = std::make_shared<std::vector<std::int32_t>>(size, 0);
    // Set before the table is filled, because slotOf reads m_slots; the loop writes through the
    // non-const pointer to the same table.
    m_slots = table;
    std::vector<bool> repeated;
    for (std::size_t position = 0; position < all.size(); ++position) {
        std::int32_t& slot = (*table)[slotOf(all[position])];
        if (slot == 0) {
            // Slots hold the position plus one, since 0 marks an empty slot.
            slot = static_cast<std::int32_t>(position) + 1;
            continue;
        }
        // The first row of a repeated id keeps it.
        if (repeated.empty()) {
            // Allocated at the first repetition, so lists with unique ids do without it and skip
            // the loop below.
            repeated.resize(all.size(), false);
        }
        // Marks the first position, not the later one. For the ids a, b, a the slot holds 1, so
        // position 0 is marked. Collected in rising order, these positions can be searched by
        // halves in find.
        repeated[static_cast<std::size_t>(slot - 1)] = true;
    }
    for (std::size_t position = 0; position < repeated.size(); ++position) {
        if (repeated[position]) {
            m_repeatedFirsts.push_back(static_cast<int>(position));
        }
    }
}

// Returns the slot that holds the id or else the empty one where it belongs, which serves both
// filling and finding. With 16 slots a hash of 31 starts at slot 15; if another id holds it, the
// search goes on at slot 0.
std::size_t SidebarRowIndexes::slotOf(QStringView id) const {
    const std::vector<std::int32_t>& table = *m_slots;
    const std::size_t mask = table.size() - 1;
    for (std::size_t slot = qHash(id) & mask;; slot = (slot + 1) & mask) {
        const std::int32_t held = table[slot];
        if (held == 0 || (*m_ids)[static_cast<std::size_t>(held - 1)] == id) {
            return slot;
        }
    }
}

// For a repeated id this gives its first position with the repeated flag set; the later positions
// cannot be found.
std::optional<SidebarRowPlace> SidebarRowIndexes::find(QStringView id) const {
    const std::int32_t held = (*m_slots)[slotOf(id)];
    if (held == 0) {
        return std::nullopt;
    }
    const int first = held - 1;
    return SidebarRowPlace{
        first, std::binary_search(m_repeatedFirsts.begin(), m_repeatedFirsts.end(), first)};
}

// Builds both indexes for this one call. A caller that keeps the index of its current rows saves
// that work with the other overload.
SidebarRowsChange diffSidebarRows(const RepositorySidebarRows& before,
                                  const RepositorySidebarRows& after) {
    return diffSidebarRows(before, SidebarRowIndexes(sidebarRowIDs(before)), after,
                           SidebarRowIndexes(sidebarRowIDs(after)));
}

// Each index must be made from the rows passed beside it, as positions in one are used in the
// other. There is no notion of a move: a row that changes its order is removed and inserted.
// Removals count in the old list, insertions and changes in the new one, so they are to be applied
// in that order.
SidebarRowsChange diffSidebarRows(const RepositorySidebarRows& before,
                                  const SidebarRowIndexes& beforeIndexes,
                                  const RepositorySidebarRows& after,
                                  const SidebarRowIndexes& afterIndexes) {
    const std::vector<QString>& beforeIDs = beforeIndexes.ids();
    const std::vector<QString>& afterIDs = afterIndexes.ids();
    // (new position, old position) of every row both lists hold once: a repeated id is
    // removed and inserted. Most rows stand right after the last one matched, as they stood;
    // only the others are looked up.
    std::vector<std::pair<int, int>> pairs;
    pairs.reserve(after.size());
    std::size_t expected = 0;
    for (std::size_t position = 0; position < after.size(); ++position) {
        const QString& id = afterIDs[position];
        // The id comes from this same index, so find has a result and can be read unchecked.
        if (afterIndexes.repeats() && afterIndexes.find(id)->repeated) {
            continue;
        }
        std::optional<SidebarRowPlace> inOld;
        if (expected < beforeIDs.size() && beforeIDs[expected] == id) {
            // The neighbour may carry an id that occurs twice in the old list, so when there are
            // repeats the index has to be asked after all.
            inOld = beforeIndexes.repeats() ? beforeIndexes.find(id)
                                            : SidebarRowPlace{static_cast<int>(expected), false};
        } else {
            inOld = beforeIndexes.find(id);
        }
        if (inOld && !inOld->repeated) {
            pairs.emplace_back(static_cast<int>(position), inOld->first);
            // After a match the next row is expected right behind it. An inserted row does not
            // change this, so the rows after it are again found without a lookup.
            expected = static_cast<std::size_t>(inOld->first) + 1;
        }
    }
    // The longest run of matched rows whose old positions rise stays; everything else moves.
    std::vector<int> tails;
    std::vector<int> tailPair;
    std::vector<int> previous(pairs.size(), -1);
    // tails[k] is the smallest old position that ends a rising run of k + 1 rows, and tailPair[k]
    // is the pair it belongs to. For the old positions 0, 2, 1, 3 tails becomes 0; 0, 2; 0, 1; 0,
    // 1, 3. The rows from 0, 1 and 3 stay, and the one from 2 is removed and inserted.
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        const int value = pairs[index].second;
        const auto place = std::lower_bound(tails.begin(), tails.end(), value);
        const auto length = static_cast<std::size_t>(place - tails.begin());
        if (place == tails.end()) {
            tails.push_back(value);
            tailPair.push_back(static_cast<int>(index));
        } else {
            *place = value;
            tailPair[length] = static_cast<int>(index);
        }
        // Links to the best run one row shorter, as it stands now; later replacements in tailPair
        // do not alter the links already made.
        previous[index] = length > 0 ? tailPair[length - 1] : -1;
    }
    std::vector<bool> keptOld(before.size(), false);
    std::vector<bool> keptNew(after.size(), false);
    SidebarRowsChange change;
    // Follows the links from the end of the longest run back to its start. Without any matched
    // pair the loop does not run, and every row is removed or inserted.
    for (int index = tailPair.empty() ? -1 : tailPair.back(); index >= 0; index = previous[index]) {
        const auto [inNew, inOld] = pairs[static_cast<std::size_t>(index)];
        keptOld[static_cast<std::size_t>(inOld)] = true;
        keptNew[static_cast<std::size_t>(inNew)] = true;
        // A kept row has the same id but may show something else, such as a section's error with a
        // new text.
        if (!(before[static_cast<std::size_t>(inOld)] == after[static_cast<std::size_t>(inNew)])) {
            change.changed.push_back(inNew);
        }
    }
    // The walk went from last to first; this puts the changed positions in rising order.
    std::reverse(change.changed.begin(), change.changed.end());
    // Gathers neighbouring rows that are not kept into ranges with both ends included: kept, not,
    // not, kept, not gives (1, 2) and (4, 4).
    auto ranges = [](const std::vector<bool>& kept) {
        std::vector<std::pair<int, int>> found;
        for (std::size_t position = 0; position < kept.size(); ++position) {
            if (kept[position]) {
                continue;
            }
            const auto first = static_cast<int>(position);
            while (position + 1 < kept.size() && !kept[position + 1]) {
                ++position;
            }
            found.emplace_back(first, static_cast<int>(position));
        }
        return found;
    };
    change.removals = ranges(keptOld);
    // Last range first, so that taking one out does not shift the positions of those still to be
    // removed.
    std::reverse(change.removals.begin(), change.removals.end());
    // Rising order fits insertion: once the earlier ranges are in, each one goes in at its final
    // position.
    change.insertions = ranges(keptNew);
    return change;
}

}  // namespace corvane::views
