#include "store/change_list.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "bindings/codec.h"
#include "client/thread_hand_off.h"
#include "store/repository_store.h"

namespace corvane::store {

using client::ChangeArea;
using client::ChangeListItem;

QString changeListItemId(const std::vector<std::uint8_t>& path, ChangeArea area) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const QLatin1StringView prefix(area == ChangeArea::staged ? "staged:" : "unstaged:");
    const std::size_t size = path.size();
    QString id(prefix.size() + static_cast<qsizetype>((size + 2) / 3 * 4), Qt::Uninitialized);
    QChar* out = id.data();
    for (const char character : prefix) {
        *out++ = QLatin1Char(character);
    }
    std::size_t index = 0;
    for (; index + 2 < size; index += 3) {
        const std::uint32_t group = path[index] << 16 | path[index + 1] << 8 | path[index + 2];
        *out++ = QLatin1Char(alphabet[group >> 18 & 63]);
        *out++ = QLatin1Char(alphabet[group >> 12 & 63]);
        *out++ = QLatin1Char(alphabet[group >> 6 & 63]);
        *out++ = QLatin1Char(alphabet[group & 63]);
    }
    if (index < size) {
        const bool two = index + 1 < size;
        const std::uint32_t group = path[index] << 16 | (two ? path[index + 1] << 8 : 0);
        *out++ = QLatin1Char(alphabet[group >> 18 & 63]);
        *out++ = QLatin1Char(alphabet[group >> 12 & 63]);
        *out++ = two ? QLatin1Char(alphabet[group >> 6 & 63]) : QLatin1Char('=');
        *out++ = QLatin1Char('=');
    }
    return id;
}

std::shared_ptr<const bindings::StatusSnapshot> shareStatusSnapshot(
    bindings::StatusSnapshot snapshot) {
    // Below this many files freeing the snapshot takes less than handing it over.
    static constexpr std::size_t worthFreeingBeside = 1'000;
    if (snapshot.files.size() < worthFreeingBeside) {
        return std::make_shared<const bindings::StatusSnapshot>(std::move(snapshot));
    }
    return std::shared_ptr<const bindings::StatusSnapshot>(
        new bindings::StatusSnapshot(std::move(snapshot)),
        [](const bindings::StatusSnapshot* held) {
            client::startOn(client::backgroundPool(), [held] { delete held; });
        });
}

namespace {

// Takes the donor's row for the same path when there is one, so that a refresh of a large tree
// reuses the rows' memory instead of allocating it anew. Both snapshots list their files in the
// same path order, which the cursor follows; a file out of order only misses the reuse. Answers
// the donor's index of a reused row.
std::optional<std::size_t> appendRow(
    std::vector<ChangeListItem>& list,
    const std::shared_ptr<const bindings::StatusSnapshot>& snapshot,
    const bindings::FileChange& change, ChangeArea area, std::vector<ChangeListItem>* donor,
    std::size_t& cursor) {
    // The row's change is the snapshot's, which the row keeps alive: no copy of it is made.
    std::shared_ptr<const bindings::FileChange> shared(snapshot, &change);
    if (donor != nullptr) {
        while (cursor < donor->size() && (*donor)[cursor].change->path < change.path) {
            ++cursor;
        }
        if (cursor < donor->size() && (*donor)[cursor].change->path == change.path) {
            list.push_back(std::move((*donor)[cursor]));
            // The earlier snapshot is let go of with the last row that referred to it.
            list.back().change = std::move(shared);
            return cursor++;
        }
    }
    list.push_back(ChangeListItem{std::move(shared), area, changeListItemId(change.path, area)});
    return std::nullopt;
}

// The rows of a long snapshot that no earlier rows lend theirs to. A row only refers to its
// change, so its id is most of the work: the ids are made in two halves at once, the later half
// of each list on a thread of its own, each straight into its row.
void appendRowsNamedBeside(ChangeLists& lists,
                           const std::shared_ptr<const bindings::StatusSnapshot>& snapshot) {
    for (const bindings::FileChange& change : snapshot->files) {
        if (change.isUnstaged) {
            lists.unstaged.push_back(
                ChangeListItem{std::shared_ptr<const bindings::FileChange>(snapshot, &change),
                               ChangeArea::unstaged,
                               {}});
        }
        if (change.isStaged) {
            lists.staged.push_back(
                ChangeListItem{std::shared_ptr<const bindings::FileChange>(snapshot, &change),
                               ChangeArea::staged,
                               {}});
        }
    }
    const auto name = [](std::span<ChangeListItem> rows) {
        for (ChangeListItem& row : rows) {
            row.id = changeListItemId(row.change->path, row.area);
        }
    };
    const auto half = [](std::vector<ChangeListItem>& list, bool later) {
        const std::span<ChangeListItem> all(list);
        return later ? all.subspan(all.size() / 2) : all.first(all.size() / 2);
    };
    std::exception_ptr failure;
    std::thread naming([&] {
        try {
            name(half(lists.unstaged, true));
            name(half(lists.staged, true));
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        name(half(lists.unstaged, false));
        name(half(lists.staged, false));
    } catch (...) {
        naming.join();
        throw;
    }
    naming.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The rows of a snapshot as buildChangeLists makes them; with `namesBeside`, and no donor, the
// ids of a long snapshot's rows are made on two threads at once.
ChangeLists buildLists(const std::shared_ptr<const bindings::StatusSnapshot>& snapshot,
                       ChangeLists* donor, ChangeLists storage, const RowMarks* donorMarks,
                       RowMarks* marks, bool namesBeside) {
    ChangeLists lists = std::move(storage);
    lists.unstaged.clear();
    lists.staged.clear();
    lists.unmergedCount = 0;
    if (snapshot == nullptr) {
        return lists;
    }
    std::size_t unstaged = 0;
    std::size_t staged = 0;
    for (const bindings::FileChange& change : snapshot->files) {
        unstaged += change.isUnstaged ? 1 : 0;
        staged += change.isStaged ? 1 : 0;
        lists.unmergedCount += change.kind == bindings::FileChangeKind::unmerged ? 1 : 0;
    }
    lists.unstaged.reserve(unstaged);
    lists.staged.reserve(staged);
    // The rows of a large tree fill megabytes, faulted in page by page otherwise.
    for (const std::vector<ChangeListItem>* list : {&lists.unstaged, &lists.staged}) {
        bindings::adviseHugePages(list->data(), list->capacity() * sizeof(ChangeListItem));
    }
    if (marks != nullptr) {
        marks->unstaged.assign(unstaged, RowMarks::unknown);
        marks->staged.assign(staged, RowMarks::unknown);
    }
    // Below this many files one thread makes the rows sooner than two with the hand-over.
    static constexpr std::size_t worthNamingBeside = 20'000;
    if (namesBeside && donor == nullptr && snapshot->files.size() >= worthNamingBeside) {
        appendRowsNamedBeside(lists, snapshot);
        return lists;
    }
    std::size_t cursors[2] = {0, 0};
    for (const bindings::FileChange& change : snapshot->files) {
        for (const ChangeArea area : {ChangeArea::unstaged, ChangeArea::staged}) {
            const bool isStaged = area == ChangeArea::staged;
            if (!(isStaged ? change.isStaged : change.isUnstaged)) {
                continue;
            }
            std::vector<ChangeListItem>& list = isStaged ? lists.staged : lists.unstaged;
            std::vector<ChangeListItem>* from = donor == nullptr ? nullptr
                                                : isStaged       ? &donor->staged
                                                                 : &donor->unstaged;
            const std::optional<std::size_t> reused =
                appendRow(list, snapshot, change, area, from, cursors[isStaged ? 1 : 0]);
            if (marks != nullptr && donorMarks != nullptr && reused) {
                const std::vector<char>& given =
                    isStaged ? donorMarks->staged : donorMarks->unstaged;
                if (*reused < given.size()) {
                    (isStaged ? marks->staged : marks->unstaged)[list.size() - 1] = given[*reused];
                }
            }
        }
    }
    return lists;
}

}  // namespace

ChangeLists buildChangeLists(const std::shared_ptr<const bindings::StatusSnapshot>& snapshot,
                             ChangeLists* donor, ChangeLists storage, const RowMarks* donorMarks,
                             RowMarks* marks) {
    return buildLists(snapshot, donor, std::move(storage), donorMarks, marks, false);
}

ChangeLists buildFirstChangeLists(const std::shared_ptr<const bindings::StatusSnapshot>& snapshot) {
    return buildLists(snapshot, nullptr, {}, nullptr, nullptr, true);
}

RowMarks markRows(const ChangeLists& lists, const QSet<QString>& ids) {
    RowMarks marks;
    for (const auto& [list, marked] :
         {std::pair(&lists.unstaged, &marks.unstaged), std::pair(&lists.staged, &marks.staged)}) {
        marked->assign(list->size(), 0);
        if (ids.isEmpty()) {
            continue;
        }
        for (std::size_t index = 0; index < list->size(); ++index) {
            (*marked)[index] = ids.contains((*list)[index].id) ? 1 : 0;
        }
    }
    return marks;
}

// The change list of a snapshot, built off the main thread.

RowChanges rowChangesBetween(const std::vector<ChangeListItem>& before,
                             const std::vector<ChangeListItem>& after) {
    RowChanges changes;
    // The rows both lists end with stay as they are, so that lists out of file order still
    // change by their middle only.
    std::size_t suffix = 0;
    while (suffix < before.size() && suffix < after.size() &&
           before[before.size() - 1 - suffix].id == after[after.size() - 1 - suffix].id) {
        ++suffix;
    }
    const std::size_t oldEnd = before.size() - suffix;
    const std::size_t newEnd = after.size() - suffix;
    std::size_t old = 0;
    std::size_t fresh = 0;
    const auto keep = [&] {
        if (!(before[old] == after[fresh])) {
            changes.changed.push_back(fresh);
        }
        ++old;
        ++fresh;
    };
    // Whether the old row at `index` goes: the new list has passed its place.
    const auto removes = [&](std::size_t index) {
        return fresh == newEnd || (before[index].id != after[fresh].id &&
                                   precedesInFileOrder(before[index], after[fresh]));
    };
    while (old < oldEnd || fresh < newEnd) {
        if (old < oldEnd && fresh < newEnd && before[old].id == after[fresh].id) {
            keep();
            continue;
        }
        if (old < oldEnd && removes(old)) {
            std::size_t end = old + 1;
            while (end < oldEnd && removes(end)) {
                ++end;
            }
            changes.runs.push_back({old, end - old, fresh, 0});
            old = end;
            continue;
        }
        std::size_t end = fresh + 1;
        while (end < newEnd && (old == oldEnd || (before[old].id != after[end].id &&
                                                  !precedesInFileOrder(before[old], after[end])))) {
            ++end;
        }
        changes.runs.push_back({old, 0, fresh, end - fresh});
        fresh = end;
    }
    while (old < before.size()) {
        keep();
    }
    return changes;
}

BuiltChangeLists ChangeListsBuild::make() && {
    BuiltChangeLists lists;
    // With no rows shown, none are being let go and replaced beside the build.
    lists.rows = shown && !(shown->unstaged.empty() && shown->staged.empty())
                     ? buildChangeLists(snapshot)
                     : buildFirstChangeLists(snapshot);
    if (shown) {
        lists.transition = ChangeListsTransition{
            shownRevision, 0, rowChangesBetween(shown->unstaged, lists.rows.unstaged),
            rowChangesBetween(shown->staged, lists.rows.staged)};
    }
    if (selectionRevision) {
        lists.wanted = markRows(lists.rows, wanted);
    } else {
        lists.wantedIds = QSet<QString>(preferredIds.begin(), preferredIds.end());
        lists.wanted = markRows(lists.rows, lists.wantedIds);
    }
    lists.selectionRevision = selectionRevision;
    if (restored) {
        lists.restored = markRows(lists.rows, *restored);
        lists.restoredIds = std::move(*restored);
    }
    return lists;
}

ChangeListsBuild RepositoryStore::changeListsBuild(
    std::shared_ptr<const bindings::StatusSnapshot> snapshot,
    const std::optional<std::vector<ChangeListItem>>& preferred) const {
    ChangeListsBuild build;
    build.snapshot = std::move(snapshot);
    if (preferred) {
        build.preferredIds.reserve(preferred->size());
        for (const ChangeListItem& item : *preferred) {
            build.preferredIds.push_back(item.id);
        }
    } else {
        build.wanted = m_selectedItemIDs;
        build.selectionRevision = m_selectionRevision;
    }
    // A restored selection is looked up by the build too: asking it about every row of a large
    // tree is a stall of its own.
    if (m_restoredFileIDs && !m_restoredFileIDs->isEmpty()) {
        build.restored = *m_restoredFileIDs;
    }
    build.shown = m_cachedChangeItems;
    build.shownRevision = m_changeItemsRevision;
    return build;
}

QCoro::Task<std::optional<BuiltChangeLists>> RepositoryStore::buildChangeListsOnWorker(
    std::int64_t generation, std::shared_ptr<const bindings::StatusSnapshot> snapshot,
    const std::optional<std::vector<ChangeListItem>>& preferred) {
    QPointer<RepositoryStore> self(this);
    const std::int64_t applied = m_appliedSnapshots;
    std::optional<BuiltChangeLists> built;
    try {
        // The worker shares the snapshot while it reads it, whatever becomes of this task
        // meanwhile, and the rows it builds go on sharing it.
        QCoro::Task<BuiltChangeLists> building = m_client->runOnWorker(
            [build = changeListsBuild(std::move(snapshot), preferred)]() mutable {
                return std::move(build).make();
            });
        built = co_await std::move(building);
    } catch (...) {
        // Only memory can fail here; the caller builds the rows itself.
    }
    if (built && (!self || generation != m_repositoryGeneration || applied != m_appliedSnapshots)) {
        releaseOffMainThread(std::move(built->rows));
        built.reset();
    }
    co_return built;
}

namespace {

// Whether the branch rows show HEAD where the snapshot saw it: the current branch's row at its
// commit and, with an upstream, at its distance to it.
bool branchRowsShowHead(const std::vector<bindings::BranchInfo>& rows,
                        const bindings::StatusSnapshot& snapshot) {
    const auto current =
        std::ranges::find_if(rows, [](const bindings::BranchInfo& row) { return row.isHead; });
    if (current == rows.end()) {
        // Detached, unborn, or rows not read yet: only a listed branch that HEAD is on is stale.
        return !snapshot.headOid ||
               std::ranges::none_of(rows, [&](const bindings::BranchInfo& row) {
                   return row.displayName == snapshot.branchName;
               });
    }
    if (current->displayName != snapshot.branchName || current->oid != snapshot.headOid) {
        return false;
    }
    return !snapshot.upstream ||
           (current->ahead == snapshot.ahead && current->behind == snapshot.behind);
}

}  // namespace

QCoro::Task<bool> RepositoryStore::applySnapshotBuiltOnWorker(
    std::int64_t generation, bindings::StatusSnapshot decoded,
    std::optional<std::vector<ChangeListItem>> preferred) {
    QPointer<RepositoryStore> self(this);
    if (generation != m_repositoryGeneration) {
        co_return false;
    }
    // Moved once into the snapshot the rows share.
    std::shared_ptr<const bindings::StatusSnapshot> snapshot =
        shareStatusSnapshot(std::move(decoded));
    std::optional<BuiltChangeLists> built;
    // Whether the snapshot equals the one shown, while no other snapshot replaced that.
    std::optional<bool> sameAsShown;
    // A build overtaken by another snapshot is made again once, from the rows shown then; a
    // second one overtaken, or failed, leaves the rows to be built here.
    for (int attempt = 0; attempt < 2; ++attempt) {
        sameAsShown = m_snapshot && *m_snapshot == *snapshot;
        if (*sameAsShown) {
            break;
        }
        QCoro::Task<std::optional<BuiltChangeLists>> building =
            buildChangeListsOnWorker(generation, snapshot, preferred);
        built = co_await std::move(building);
        if (!self || generation != m_repositoryGeneration) {
            co_return false;
        }
        if (built) {
            break;
        }
        sameAsShown.reset();
    }
    // A mutation that moved HEAD without handing over the branch rows (a commit, a discard of
    // a merge) leaves the current branch's row at its old commit: read the rows again.
    const bool branchRowsStale = !branchRowsShowHead(m_localBranches, *snapshot);
    applySnapshotRows(std::move(snapshot), preferred, std::move(built), sameAsShown);
    if (branchRowsStale) {
        loadBranches();
    }
    co_return true;
}

void RepositoryStore::releaseOffMainThread(std::shared_ptr<ChangeLists> lists) {
    if (!lists) {
        return;
    }
    client::startOn(client::backgroundPool(),
                    [released = std::move(lists)]() mutable { released.reset(); });
}

void RepositoryStore::releaseOffMainThread(ChangeLists lists) {
    // Emptied lists keep their memory, and freeing a hundred thousand rows' worth of it on the
    // main thread is a stall of its own: the allocator then gathers every small block that
    // workers freed meanwhile.
    if (lists.unstaged.capacity() == 0 && lists.staged.capacity() == 0) {
        return;
    }
    client::startOn(client::backgroundPool(),
                    [released = std::make_shared<ChangeLists>(std::move(lists))]() mutable {
                        released.reset();
                    });
}

namespace {

// Capacity for `count` rows whose pages are already mapped, so that filling it takes no page
// faults on the thread that fills it.
void reserveTouched(std::vector<ChangeListItem>& list, std::size_t count) {
    if (count == 0) {
        return;
    }
    list.reserve(count);
    // The bytes of the unused capacity are raw storage; writing them only maps the pages.
    std::memset(static_cast<void*>(list.data()), 0, list.capacity() * sizeof(ChangeListItem));
}

}  // namespace

void RepositoryStore::prepareSpareChangeLists(std::size_t unstaged, std::size_t staged) {
    // Large lists only: a small one costs less than the hand-over.
    static constexpr std::size_t worthPreparing = 10'000;
    if (unstaged + staged < worthPreparing || m_preparedChangeLists.isRunning()) {
        return;
    }
    // Lists prepared before and not taken yet: replacing their future would free them here.
    takePreparedChangeLists();
    const bool lacksRoom = m_spareChangeLists.unstaged.capacity() < unstaged ||
                           m_spareChangeLists.staged.capacity() < staged;
    if (!lacksRoom) {
        return;
    }
    m_preparedChangeLists = client::runInBackground([unstaged, staged] {
        auto lists = std::make_shared<ChangeLists>();
        reserveTouched(lists->unstaged, unstaged);
        reserveTouched(lists->staged, staged);
        return lists;
    });
}

void RepositoryStore::takePreparedChangeLists() {
    if (!m_preparedChangeLists.isValid() || !m_preparedChangeLists.isFinished()) {
        return;
    }
    std::shared_ptr<ChangeLists> prepared = m_preparedChangeLists.result();
    m_preparedChangeLists = {};
    if (prepared->unstaged.capacity() >= m_spareChangeLists.unstaged.capacity() &&
        prepared->staged.capacity() >= m_spareChangeLists.staged.capacity()) {
        releaseOffMainThread(std::exchange(m_spareChangeLists, std::move(*prepared)));
    }
    releaseOffMainThread(std::move(prepared));
}

}  // namespace corvane::store
