#include "views/library/repository_sidebar_rows.h"

#include <QChar>

#include <algorithm>
#include <string>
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
    return QStringLiteral("branches");
}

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

Row Row::messageRow(RepositorySidebarSection section, QString text, bool isError) {
    Row row;
    row.kind = Kind::message;
    row.section = section;
    row.message = std::move(text);
    row.isError = isError;
    return row;
}

Row Row::branchRow(BranchInfo branch) {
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

Row Row::tagRow(TagInfo tag) {
    Row row;
    row.kind = Kind::tag;
    row.record = std::move(tag);
    return row;
}

Row Row::remoteRow(RemoteInfo remote) {
    Row row;
    row.kind = Kind::remote;
    row.record = std::move(remote);
    return row;
}

Row Row::remoteBranchRow(RemoteBranchInfo branch) {
    Row row;
    row.kind = Kind::remoteBranch;
    row.record = std::move(branch);
    return row;
}

Row Row::stashRow(StashEntry stash) {
    Row row;
    row.kind = Kind::stash;
    row.record = std::move(stash);
    return row;
}

std::optional<RepositorySidebarSelection> Row::selection() const {
    using SK = RepositorySidebarSelection::Kind;
    switch (kind) {
        case Kind::workspace:
            return RepositorySidebarSelection{SK::workspace, workspace, {}};
        case Kind::branch:
            return RepositorySidebarSelection{SK::localBranch, WorkspaceSection::fileStatus,
                                              store::textOf(as<BranchInfo>().name)};
        case Kind::tag:
            return RepositorySidebarSelection{SK::tag, WorkspaceSection::fileStatus,
                                              store::textOf(as<TagInfo>().displayName)};
        case Kind::remote:
            return RepositorySidebarSelection{SK::remote, WorkspaceSection::fileStatus,
                                              store::textOf(as<RemoteInfo>().name)};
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

void appendNumber(QString& text, int number) {
    if (number >= 10) {
        appendNumber(text, number / 10);
    }
    text += QChar(u'0' + number % 10);
}

}  // namespace

QString sidebarRowID(const RepositorySidebarSelection& selection) {
    using SK = RepositorySidebarSelection::Kind;
    // Made for every row of every snapshot: one allocation each.
    QString id;
    id.reserve(selection.name.size() + 16);
    id += QLatin1String("selection/");
    appendNumber(id, static_cast<int>(selection.kind));
    id += u'/';
    if (selection.kind == SK::workspace) {
        appendNumber(id, static_cast<int>(selection.section));
    }
    id += u'/';
    id += selection.name;
    return id;
}

QString Row::id() const {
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
            return QStringLiteral("message/") + sidebarSectionRawValue(section) +
                   (isError ? QStringLiteral("/error") : QStringLiteral("/empty"));
        case Kind::branchFolder:
            return QStringLiteral("branchFolder/") + as<RepositorySidebarBranchFolder>().fullName;
        default:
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
    explicit FilterMatcher(const QString& trimmedFilter)
        : m_folded(foldedForMatching(trimmedFilter)), m_active(!trimmedFilter.isEmpty()) {}
    bool isActive() const { return m_active; }
    bool matches(const QString& value) const {
        return !m_active || foldedForMatching(value).contains(m_folded);
    }
    bool matches(const std::string& value) const {
        return !m_active || matches(store::textOf(value));
    }

  private:
    QString m_folded;
    bool m_active;
};

std::u32string scalarKey(const QString& name) {
    const QList<uint> scalars = name.normalized(QString::NormalizationForm_C).toUcs4();
    return std::u32string(scalars.begin(), scalars.end());
}

QStringList nonEmptyPieces(const QString& name) {
    return name.split(u'/', Qt::SkipEmptyParts);
}

template <class Branch>
std::vector<SidebarBranchPathRow<Branch>> fold(const std::vector<const Branch*>& branches,
                                               const QString& rootPath, bool isRemote,
                                               const QSet<QString>& collapsedFolders,
                                               bool ignoresCollapsedState) {
    struct Sorted {
        std::u32string key;
        QString name;
        const Branch* branch;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(branches.size());
    for (const Branch* branch : branches) {
        QString name = store::textOf(branch->name);
        sorted.push_back({scalarKey(name), std::move(name), branch});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Sorted& left, const Sorted& right) { return left.key < right.key; });

    struct Entry {
        bool isFolder;
        std::size_t index;
    };
    struct Node {
        QString path;
        QString title;
        int depth;
        QHash<QString, std::size_t> children;
        std::vector<Entry> entries;
    };
    std::vector<Node> nodes;
    nodes.push_back(Node{rootPath, {}, -1, {}, {}});
    for (std::size_t position = 0; position < sorted.size(); ++position) {
        const QStringList pieces = nonEmptyPieces(sorted[position].name);
        std::size_t current = 0;
        for (qsizetype piece = 0; piece + 1 < pieces.size(); ++piece) {
            const auto child = nodes[current].children.constFind(pieces[piece]);
            if (child != nodes[current].children.constEnd()) {
                current = *child;
                continue;
            }
            const std::size_t made = nodes.size();
            nodes.push_back(Node{nodes[current].path + u'/' + pieces[piece],
                                 pieces[piece],
                                 nodes[current].depth + 1,
                                 {},
                                 {}});
            nodes[current].children.insert(pieces[piece], made);
            nodes[current].entries.push_back({true, made});
            current = made;
        }
        nodes[current].entries.push_back({false, position});
    }

    std::vector<SidebarBranchPathRow<Branch>> rows;
    rows.reserve(sorted.size());
    // Depth first, each node's entries in the order they were made.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next >= nodes[node].entries.size()) {
            stack.pop_back();
            continue;
        }
        const Entry entry = nodes[node].entries[next++];
        if (!entry.isFolder) {
            rows.push_back({sorted[entry.index].branch});
            continue;
        }
        const Node& folder = nodes[entry.index];
        rows.push_back(
            {RepositorySidebarBranchFolder{folder.path, folder.title, folder.depth, isRemote}});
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

RepositorySidebarSectionStates sidebarSectionStates(const RepositorySidebarSnapshotInput& input) {
    const bool filtering = !trimmedSidebarFilter(input.scene.filterText).isEmpty();
    const auto state = [filtering](bool expanded, bool isEmpty, bool isLoading,
                                   const std::optional<QString>& error) {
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

RepositorySidebarRows makeSidebarSnapshot(const RepositorySidebarSnapshotInput& input) {
    RepositorySidebarRows rows;
    // A row for every record and a few folders: forty thousand rows are not moved to larger
    // blocks again and again while they are made.
    const std::size_t records = input.localBranches.size() + input.tags.size() +
                                input.remoteBranches.size() + input.remotes.size() +
                                input.stashes.size();
    rows.reserve(records + records / 8 + 32);
    rows.push_back(Row::workspaceHeaderRow());
    rows.push_back(Row::workspaceRow(WorkspaceSection::fileStatus));
    if (input.showsConflicts) {
        rows.push_back(Row::workspaceRow(WorkspaceSection::conflicts));
    }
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
            if (filter.matches(branch.name) ||
                (branch.upstream && filter.matches(*branch.upstream))) {
                kept.push_back(&branch);
            }
        }
        for (auto& folded : foldSidebarBranches(kept, QStringLiteral("refs/heads"),
                                                scene.collapsedBranchFolders, filtering)) {
            if (auto* folder = std::get_if<RepositorySidebarBranchFolder>(&folded.entry)) {
                rows.push_back(Row::folderRow(std::move(*folder)));
            } else {
                rows.push_back(Row::branchRow(*std::get<const BranchInfo*>(folded.entry)));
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
                rows.push_back(Row::tagRow(tag));
            }
        }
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
        QHash<QString, std::vector<const RemoteBranchInfo*>> byRemote;
        for (const RemoteBranchInfo& branch : input.remoteBranches) {
            byRemote[store::textOf(branch.remote)].push_back(&branch);
        }
        for (const RemoteInfo& remote : input.remotes) {
            const QString name = store::textOf(remote.name);
            const std::vector<const RemoteBranchInfo*>& all = byRemote[name];
            std::vector<const RemoteBranchInfo*> matching;
            matching.reserve(all.size());
            for (const RemoteBranchInfo* branch : all) {
                if (filter.matches(branch->name)) {
                    matching.push_back(branch);
                }
            }
            const bool kept =
                !filtering || filter.matches(remote.name) ||
                filter.matches(store::maskedRemoteUrl(store::textOf(remote.fetchUrl))) ||
                filter.matches(store::maskedRemoteUrl(store::textOf(remote.pushUrl))) ||
                !matching.empty();
            if (!kept) {
                continue;
            }
            rows.push_back(Row::remoteRow(remote));
            if (!filtering && scene.collapsedRemoteNames.contains(name)) {
                continue;
            }
            for (auto& folded :
                 foldSidebarBranches(matching, QStringLiteral("refs/remotes/") + name,
                                     scene.collapsedBranchFolders, filtering)) {
                if (auto* folder = std::get_if<RepositorySidebarBranchFolder>(&folded.entry)) {
                    rows.push_back(Row::folderRow(std::move(*folder)));
                } else {
                    rows.push_back(
                        Row::remoteBranchRow(*std::get<const RemoteBranchInfo*>(folded.entry)));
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
                rows.push_back(Row::stashRow(stash));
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

    rows.push_back(Row::repositoryHeaderRow());
    for (const WorkspaceSection section :
         {WorkspaceSection::worktrees, WorkspaceSection::submodules, WorkspaceSection::lfs,
          WorkspaceSection::reflog}) {
        rows.push_back(Row::workspaceRow(section));
    }
    return rows;
}

std::vector<QString> sidebarRowIDs(const RepositorySidebarRows& rows) {
    std::vector<QString> ids;
    ids.reserve(rows.size());
    for (const Row& row : rows) {
        ids.push_back(row.id());
    }
    return ids;
}

SidebarRowIndexes sidebarRowIndexes(const std::vector<QString>& ids) {
    SidebarRowIndexes indexes;
    indexes.reserve(static_cast<qsizetype>(ids.size()));
    for (std::size_t position = 0; position < ids.size(); ++position) {
        const auto found = indexes.find(ids[position]);
        if (found == indexes.end()) {
            indexes.insert(ids[position], SidebarRowPlace{static_cast<int>(position), false});
        } else {
            // The first row of a repeated id keeps it.
            found->repeated = true;
        }
    }
    return indexes;
}

SidebarRowsChange diffSidebarRows(const RepositorySidebarRows& before,
                                  const RepositorySidebarRows& after) {
    const std::vector<QString> afterIDs = sidebarRowIDs(after);
    return diffSidebarRows(before, sidebarRowIndexes(sidebarRowIDs(before)), after, afterIDs,
                           sidebarRowIndexes(afterIDs));
}

SidebarRowsChange diffSidebarRows(const RepositorySidebarRows& before,
                                  const SidebarRowIndexes& beforeIndexes,
                                  const RepositorySidebarRows& after,
                                  const std::vector<QString>& afterIDs,
                                  const SidebarRowIndexes& afterIndexes) {
    // (new position, old position) of every row both lists hold once: a repeated id is
    // removed and inserted.
    std::vector<std::pair<int, int>> pairs;
    pairs.reserve(after.size());
    for (std::size_t position = 0; position < after.size(); ++position) {
        const QString& id = afterIDs[position];
        const SidebarRowPlace inNew = afterIndexes.value(id);
        if (inNew.repeated) {
            continue;
        }
        const auto inOld = beforeIndexes.constFind(id);
        if (inOld != beforeIndexes.constEnd() && !inOld->repeated) {
            pairs.emplace_back(static_cast<int>(position), inOld->first);
        }
    }
    // The longest run of matched rows whose old positions rise stays; everything else moves.
    std::vector<int> tails;
    std::vector<int> tailPair;
    std::vector<int> previous(pairs.size(), -1);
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
        previous[index] = length > 0 ? tailPair[length - 1] : -1;
    }
    std::vector<bool> keptOld(before.size(), false);
    std::vector<bool> keptNew(after.size(), false);
    SidebarRowsChange change;
    for (int index = tailPair.empty() ? -1 : tailPair.back(); index >= 0; index = previous[index]) {
        const auto [inNew, inOld] = pairs[static_cast<std::size_t>(index)];
        keptOld[static_cast<std::size_t>(inOld)] = true;
        keptNew[static_cast<std::size_t>(inNew)] = true;
        if (!(before[static_cast<std::size_t>(inOld)] == after[static_cast<std::size_t>(inNew)])) {
            change.changed.push_back(inNew);
        }
    }
    std::reverse(change.changed.begin(), change.changed.end());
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
    std::reverse(change.removals.begin(), change.removals.end());
    change.insertions = ranges(keptNew);
    return change;
}

}  // namespace corvane::views
