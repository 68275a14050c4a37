/*
 * Feeds the sidebar's rows to the list view and carries one set of rows over into the next by
 * removing, inserting and reloading ranges. prepare() indexes the new rows and compares them with
 * the rows shown, without touching the model; apply() then turns that change into model signals.
 * m_shown holds pointers into the snapshots, so a snapshot must outlive the pointers into it that
 * are still read. The positions in an update hold only for the rows it was prepared against, so a
 * caller must drop it once other rows are shown.
 */
#include "views/library/repository_sidebar_table_model.h"

#include "client/thread_hand_off.h"
#include "store/remote_url_mask.h"
#include "store/store_text.h"
#include "views/kit/plain_label.h"

namespace corvane::views {

using Row = RepositorySidebarRow;

namespace {

// Past this many ranges one by one costs more than a reset of the view.
constexpr std::size_t maximumRanges = 256;

}  // namespace

// Starts with an empty snapshot instead of a null one, because prepare() and apply() dereference
// the shown rows at the first update too.
RepositorySidebarTableModel::RepositorySidebarTableModel(QObject* parent)
    : QAbstractListModel(parent), m_snapshot(std::make_shared<const RepositorySidebarRows>()) {}

RepositorySidebarTableModel::~RepositorySidebarTableModel() {
    // A closing window's rows end on a worker too.
    m_shown.clear();
    // Moving the members into the task leaves the destructor with nothing large to free on its own
    // thread.
    client::startOn(client::backgroundPool(),
                    [rows = std::move(m_snapshot), indexes = std::move(m_indexes)]() mutable {
                        rows.reset();
                        indexes = {};
                    });
}

RepositorySidebarTableModel::Update RepositorySidebarTableModel::prepare(
    const Shown& shown, RepositorySidebarRows next) {
    // Works on its arguments alone, with no model to lock or signal. The caller must keep the rows
    // behind `shown` alive until this returns.
    Update update;
    // Each row's id is made and indexed once: ids are strings, and a sidebar may hold forty
    // thousand rows.
    update.indexes = SidebarRowIndexes(sidebarRowIDs(next));
    update.change = diffSidebarRows(*shown.rows, shown.indexes, next, update.indexes);
    // Counts ranges, not rows: one removal of 5,000 neighbouring rows is a single range. With 200
    // removals and 56 insertions the total is 256 and the ranges are still applied singly; one
    // more range makes it a reset. Rows whose content alone changed do not count.
    update.replacesAll =
        update.change.removals.size() + update.change.insertions.size() > maximumRanges;
    // The rows are moved last, since the index and the comparison above still read `next`.
    update.rows = std::make_shared<const RepositorySidebarRows>(std::move(next));
    return update;
}

void RepositorySidebarTableModel::apply(Update update) {
    // This second reference keeps the old rows alive after m_snapshot is reassigned, for as long
    // as m_shown still points into them.
    std::shared_ptr<const RepositorySidebarRows> old = m_snapshot;
    // The rows and index replaced end on a worker: freeing forty thousand rows is a stall.
    struct Replaced {
        std::shared_ptr<const RepositorySidebarRows> rows;
        SidebarRowIndexes indexes;
    };
    // Call this once m_snapshot holds the new rows and before m_indexes takes the new index: it
    // empties both `old` and m_indexes. The explicit reset inside the task makes the release
    // happen while the task runs.
    const auto retire = [this, &old] {
        client::startOn(client::backgroundPool(),
                        [replaced = std::make_shared<Replaced>(Replaced{
                             std::exchange(old, nullptr),
                             std::exchange(m_indexes, {})})]() mutable { replaced.reset(); });
    };
    const RepositorySidebarRows& next = *update.rows;
    if (update.replacesAll) {
        // A reset makes the view forget its current row and selection, so the caller has to set
        // them again afterwards.
        beginResetModel();
        m_snapshot = update.rows;
        retire();
        m_indexes = std::move(update.indexes);
        m_shown.clear();
        for (const Row& row : next) {
            m_shown.push_back(&row);
        }
        endResetModel();
        return;
    }
    // Rebuilt from the old snapshot so that the view, which may ask for rows between the signals
    // below, finds the rows it already knows.
    m_shown.clear();
    for (const Row& row : *old) {
        m_shown.push_back(&row);
    }
    // Each range is applied to the list as the earlier removals left it, so its numbers must be
    // right at that moment. Removing 7 to 8 before 2 to 2 works with the original numbers; the
    // other way round the first range would have moved up by one.
    for (const auto& [first, last] : update.change.removals) {
        beginRemoveRows({}, first, last);
        // `last` is included in the range while erase() stops before its end, hence the 1: a range
        // of 2 to 4 erases three rows.
        m_shown.erase(m_shown.begin() + first, m_shown.begin() + last + 1);
        endRemoveRows();
    }
    // Here a range counts positions in the new rows, and the same number is the place in m_shown.
    // That agrees only if the ranges come in ascending order, with everything above already in
    // place.
    for (const auto& [first, last] : update.change.insertions) {
        beginInsertRows({}, first, last);
        std::vector<const Row*> inserted;
        for (int position = first; position <= last; ++position) {
            inserted.push_back(&next[static_cast<std::size_t>(position)]);
        }
        m_shown.insert(m_shown.begin() + first, inserted.begin(), inserted.end());
        endInsertRows();
    }
    // Every row now stands where the new snapshot has it; the kept ones show its content.
    m_snapshot = update.rows;
    // Kept entries of m_shown may point to freed rows from here until the loop below has replaced
    // them, so nothing in between may read a row or emit a signal.
    retire();
    m_indexes = std::move(update.indexes);
    for (std::size_t position = 0; position < next.size(); ++position) {
        m_shown[position] = &next[position];
    }
    const std::vector<int>& changed = update.change.changed;
    // Joins neighbouring positions into one signal: changed rows 3, 4, 5 and 9 give one for 3 to 5
    // and one for 9.
    for (std::size_t index = 0; index < changed.size();) {
        std::size_t end = index;
        while (end + 1 < changed.size() && changed[end + 1] == changed[end] + 1) {
            ++end;
        }
        emit dataChanged(this->index(changed[index]), this->index(changed[end]));
        index = end + 1;
    }
}

// Answers nothing for an id that has no row at present, such as a branch inside a collapsed
// folder.
std::optional<int> RepositorySidebarTableModel::position(const QString& id) const {
    const std::optional<SidebarRowPlace> found = m_indexes.find(id);
    if (!found) {
        return std::nullopt;
    }
    return found->first;
}

bool RepositorySidebarTableModel::isSelectable(int position) const {
    // An invalid QModelIndex has row -1, so callers may pass its row without a check of their own.
    if (position < 0 || position >= count()) {
        return false;
    }
    const Row& shown = row(position);
    if (!shown.selection()) {
        return false;
    }
    // A repeated id is shown, but only its first row stands for the item.
    const std::optional<SidebarRowPlace> found = m_indexes.find(shown.id());
    // If rows 4 and 9 share an id, the index gives 4, so row 4 can be selected and row 9 cannot.
    return found && found->first == position;
}

int RepositorySidebarTableModel::rowCount(const QModelIndex& parent) const {
    // A list has no nested rows, so a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

QVariant RepositorySidebarTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& shown = *m_shown[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            // What type-to-select finds a row by.
            switch (shown.kind) {
                case Row::Kind::branch:
                    return store::visibleTextOf(shown.as<bindings::BranchInfo>().displayName);
                case Row::Kind::tag:
                    return store::visibleTextOf(shown.as<bindings::TagInfo>().displayName);
                case Row::Kind::remote:
                    return store::visibleTextOf(shown.as<bindings::RemoteInfo>().displayName);
                case Row::Kind::remoteBranch:
                    return store::visibleTextOf(shown.as<bindings::RemoteBranchInfo>().displayName);
                case Row::Kind::stash:
                    return store::visibleTextOf(shown.as<bindings::StashEntry>().message);
                // Section headings and folders have no text here, so typing letters in the list
                // does not stop at them.
                default:
                    return {};
            }
        case Qt::ToolTipRole:
            switch (shown.kind) {
                case Row::Kind::branch:
                    return plainToolTip(
                        store::visibleTextOf(shown.as<bindings::BranchInfo>().fullName));
                case Row::Kind::branchFolder:
                    return plainToolTip(
                        text::visibleName(shown.as<RepositorySidebarBranchFolder>().fullName));
                case Row::Kind::tag:
                    return plainToolTip(
                        store::visibleTextOf(shown.as<bindings::TagInfo>().fullName));
                // The fetch URL is masked before it becomes tooltip text, so whatever the mask
                // takes out does not reach the screen.
                case Row::Kind::remote:
                    return plainToolTip(text::visibleName(store::maskedRemoteUrl(
                        store::textOf(shown.as<bindings::RemoteInfo>().fetchUrl))));
                case Row::Kind::remoteBranch:
                    return plainToolTip(
                        store::visibleTextOf(shown.as<bindings::RemoteBranchInfo>().fullName));
                case Row::Kind::stash:
                    return plainToolTip(store::textOf(shown.as<bindings::StashEntry>().oid));
                case Row::Kind::message:
                    return plainToolTip(shown.message);
                default:
                    return {};
            }
        case IdentifierRole:
            return identifier(shown);
        case RowIDRole:
            return shown.id();
        default:
            return {};
    }
}

Qt::ItemFlags RepositorySidebarTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Rows that cannot be selected stay enabled; the table's moveCursor() reads the missing
    // selectable flag to step over them.
    return isSelectable(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

// Uses the names as stored and not their visible forms, so the identifier does not depend on how a
// name is displayed. Remotes go by display name and stashes by reference; the other named items go
// by full name.
QString RepositorySidebarTableModel::identifier(const Row& row) {
    switch (row.kind) {
        case Row::Kind::workspace:
            switch (row.workspace) {
                case store::WorkspaceSection::fileStatus:
                    return QStringLiteral("sidebar.section.fileStatus");
                case store::WorkspaceSection::worktrees:
                    return QStringLiteral("sidebar.section.worktrees");
                default:
                    return {};
            }
        case Row::Kind::section:
            return QStringLiteral("sidebar.section.") + sidebarSectionRawValue(row.section);
        case Row::Kind::branch:
            return QStringLiteral("sidebar.branch.") +
                   store::textOf(row.as<bindings::BranchInfo>().fullName);
        case Row::Kind::branchFolder:
            return QStringLiteral("sidebar.branchFolder.") +
                   row.as<RepositorySidebarBranchFolder>().fullName;
        case Row::Kind::tag:
            return QStringLiteral("sidebar.tag.") +
                   store::textOf(row.as<bindings::TagInfo>().fullName);
        case Row::Kind::remote:
            return QStringLiteral("sidebar.remote.") +
                   store::textOf(row.as<bindings::RemoteInfo>().displayName);
        case Row::Kind::remoteBranch:
            return QStringLiteral("sidebar.remoteBranch.") +
                   store::textOf(row.as<bindings::RemoteBranchInfo>().fullName);
        case Row::Kind::stash:
            return QStringLiteral("sidebar.stash.") +
                   store::textOf(row.as<bindings::StashEntry>().reference);
        default:
            return {};
    }
}

}  // namespace corvane::views
