#include <QFuture>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "client/core_calls.h"
#include "client/history_commit_list.h"
#include "client/thread_hand_off.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/store_text.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

namespace {

// The core refuses longer pages; a reload that keeps more rows asks for them in turns.
constexpr std::uint32_t largestCorePage = 500;
constexpr qsizetype mostCollapsedMerges = 64;

}  // namespace

void RepositoryStore::invalidateHistory() {
    m_historyPageCache->removeAll();
    if (!m_isTabVisible) {
        m_pendingTabHistoryReload = true;
        return;
    }
    if (m_workspaceSection != WorkspaceSection::history) {
        // The section switch loads the history again when it is shown.
        resetHistory();
        return;
    }
    const bool keepRows =
        !m_historyCommits.empty() &&
        (m_preserveHistoryOnNextReload || currentHistoryQuery() == m_activeHistoryQuery);
    m_preserveHistoryOnNextReload = false;
    loadHistoryPage(true, true, keepRows);
}

void RepositoryStore::loadHistoryPage(bool reset, bool ignoringCache, bool preservingLoadedCount) {
    if (!m_repositoryInfo || m_isOpening) {
        return;
    }
    std::uint32_t pageSize = historyPageSize;
    if (preservingLoadedCount) {
        const std::size_t loaded = std::max<std::size_t>(m_historyCommits.size(), historyPageSize);
        pageSize = static_cast<std::uint32_t>(
            std::min<std::size_t>(loaded, std::numeric_limits<std::uint32_t>::max()));
    }
    bool restartCursor = false;
    if (!reset) {
        // A view that follows the list may ask for the next page while a reload resets it; that
        // page would be read beside the reload's own, from the cursor the reload restarts.
        if (!m_hasMoreHistory || m_isResettingHistory) {
            return;
        }
        restartCursor = m_historyNeedsCursorRestart;
    } else {
        m_activeHistoryQuery = currentHistoryQuery();
        cancelTask(m_historyTask);
        ++m_historyGeneration;
        if (!m_historyPreferredSelectionOID) {
            m_historyPreferredSelectionOID = m_selectedCommitOID;
        }
        {
            const QScopedValueRollback<bool> resetting(m_isResettingHistory, true);
            if (!preservingLoadedCount) {
                ++m_historyEpoch;
                ++m_historyContentRevision;
                replaceHistoryCommits({});
                resetCommitDetail();
            }
            assignHasMoreHistory(true);
            assignIsLoadingHistory(false);
            m_hasLoadedHistory = false;
            assignIsHistoryLoadingCancelled(false);
            assignHistoryError(std::nullopt);
            m_historyNeedsCursorRestart = false;
        }
        // A cached first page is whole: a view may ask for the next page as it shows it.
        if (!ignoringCache) {
            if (const std::optional<std::string> tip = historyCacheTipOID(m_activeHistoryQuery)) {
                if (std::optional<client::HistoryPageCache::Entry> hit =
                        m_historyPageCache->lookup({*tip, m_activeHistoryQuery})) {
                    applyCachedHistoryPage(std::move(hit->commits), hit->hasMore);
                    return;
                }
            }
        }
    }
    if (m_isLoadingHistory) {
        return;
    }
    const std::int64_t generation = m_historyGeneration;
    assignIsLoadingHistory(true);
    assignStatusMessage(LocalizedText::historyLoading());
    const CancellationToken token = startTask(m_historyTask);
    runHistoryPage(generation, m_activeHistoryQuery, pageSize, reset, restartCursor, token);
}

QCoro::Task<> RepositoryStore::runHistoryPage(std::int64_t generation, bindings::HistoryQuery query,
                                              std::uint32_t pageSize, bool reset,
                                              bool restartCursor, CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    client::HistoryCommitPage page;
    // For a reset: the index of the rows read where they differ from those shown, else none.
    std::shared_ptr<client::HistoryCommitIndex> changedIndex;
    try {
        if (restartCursor) {
            // The list shows a cached first page; the core's cursor must stand after it again.
            QCoro::Task<client::HistoryCommitPage> restarting =
                readHistoryPage(historyPageSize, true, query, token);
            client::HistoryCommitPage first = co_await std::move(restarting);
            if (!self || generation != m_historyGeneration) {
                co_return;
            }
            if (!(first.commits == m_historyCommits)) {
                ++m_historyEpoch;
                ++m_historyContentRevision;
                replaceHistoryCommits(first.commits);
                storeHistoryPageInCache(first.commits, first.hasMore, query);
            }
        }
        std::uint32_t remaining = pageSize;
        bool restart = reset;
        while (true) {
            const std::uint32_t asked = std::min(remaining, largestCorePage);
            QCoro::Task<client::HistoryCommitPage> reading =
                readHistoryPage(asked, restart, query, token);
            client::HistoryCommitPage part = co_await std::move(reading);
            if (!self || generation != m_historyGeneration) {
                co_return;
            }
            if (page.commits.empty()) {
                page.commits = std::move(part.commits);
            } else {
                page.commits.append(part.commits, 0, part.commits.size());
            }
            page.hasMore = part.hasMore;
            remaining -= asked;
            restart = false;
            if (remaining == 0 || !part.hasMore) {
                break;
            }
        }
        if (reset) {
            // A refresh that keeps a long history reads rows much like those shown: telling them
            // apart, and indexing the new ones, which the views that take them look up by id at
            // once, each cost the main thread longer than a frame. A worker does both first; a
            // first page is done at once, as the trip to a worker would only delay it.
            const auto compare = [](const HistoryCommitList& commits,
                                    const HistoryCommitList& shown) {
                std::shared_ptr<client::HistoryCommitIndex> index;
                if (!(commits == shown)) {
                    index = std::make_shared<client::HistoryCommitIndex>();
                    index->extend(commits);
                }
                return index;
            };
            if (page.commits.size() + m_historyCommits.size() <= 2 * std::size_t{largestCorePage}) {
                changedIndex = compare(page.commits, m_historyCommits);
            } else {
                QFuture<std::shared_ptr<client::HistoryCommitIndex>> comparing =
                    client::runInBackground(
                        [compare, commits = page.commits, shown = m_historyCommits] {
                            return compare(commits, shown);
                        });
                changedIndex = co_await std::move(comparing);
                if (!self || generation != m_historyGeneration) {
                    co_return;
                }
            }
        }
    } catch (...) {
        if (self) {
            failHistoryPage(generation, std::current_exception());
        }
        co_return;
    }

    m_historyTask.reset();
    m_hasLoadedHistory = true;
    m_historyNeedsCursorRestart = false;
    if (reset) {
        // The rows are published before the loading mark falls: in between, the list would read
        // as a history without commits, and the History page would make and show its empty
        // state only to leave it at once.
        storeHistoryPageInCache(page.commits, page.hasMore, query);
        if (changedIndex) {
            ++m_historyEpoch;
            ++m_historyContentRevision;
            replaceHistoryCommits(std::move(page.commits), std::move(*changedIndex));
            if (!self || generation != m_historyGeneration) {
                // A view that took the rows asked for another history.
                co_return;
            }
        }
    }
    assignHasMoreHistory(page.hasMore);
    assignHistoryError(std::nullopt);
    assignIsLoadingHistory(false);
    if (reset) {
        selectPreferredHistoryCommit();
    } else {
        // Rows already loaded, or twice in the page, are left out; runs of fresh rows are
        // appended as they are.
        m_historyOIDIndex.extend(m_historyCommits);
        HistoryCommitList commits = std::move(m_historyCommits);
        const std::size_t loaded = commits.size();
        std::unordered_set<std::string> pageOIDs;
        std::size_t run = 0;
        const std::size_t count = page.commits.size();
        for (std::size_t row = 0; row <= count; ++row) {
            if (row < count) {
                const std::string oid = page.commits.row(row).oid();
                if (!m_historyOIDIndex.find(commits, oid) && pageOIDs.insert(oid).second) {
                    continue;
                }
            }
            commits.append(page.commits, run, row - run);
            run = row + 1;
        }
        if (commits.size() > loaded) {
            ++m_historyContentRevision;
            assignHistoryCommits(std::move(commits));
            m_historyOIDIndex.extend(m_historyCommits);
        } else {
            m_historyCommits = std::move(commits);
        }
        if (!m_selectedCommitOID) {
            selectCommit(m_historyCommits.empty()
                             ? std::nullopt
                             : std::optional<bindings::CommitSummary>(m_historyCommits.front()));
        }
    }
    assignStatusMessage(
        LocalizedText::historyLoadedCommits(static_cast<std::int64_t>(m_historyCommits.size())));
}

QCoro::Task<client::HistoryCommitPage> RepositoryStore::readHistoryPage(
    std::uint32_t pageSize, bool restart, bindings::HistoryQuery query, CancellationToken token) {
    QPointer<client::GitClient> client(m_client);
    for (int attempt = 0;; ++attempt) {
        try {
            QCoro::Task<client::HistoryCommitPage> reading =
                client->historyPage(pageSize, restart, query, token);
            co_return co_await std::move(reading);
        } catch (...) {
            // A change the session makes (a branch switch, a stash) stops the history read
            // that runs meanwhile, and so does the late start of a superseded read, which stops
            // whatever page the core reads as it begins. A read from the start is simply asked
            // again; a continuation is not, since the core's cursor may have moved.
            const std::exception_ptr error = std::current_exception();
            if (!restart || attempt >= 2 || token.isCancelled() || !client ||
                !(client::isCancellation(error) || client::isStoppedCommand(error))) {
                throw;
            }
        }
    }
}

void RepositoryStore::failHistoryPage(std::int64_t generation, const std::exception_ptr& error) {
    if (generation != m_historyGeneration) {
        return;
    }
    assignIsLoadingHistory(false);
    m_historyTask.reset();
    m_hasLoadedHistory = true;
    assignHistoryError(userFacingErrorText(error));
    assignStatusMessage(LocalizedText::historyLoadFailed());
}

void RepositoryStore::replaceHistoryCommits(HistoryCommitList commits,
                                            client::HistoryCommitIndex index) {
    // Freeing a long history's rows and their index is a stall of its own. The rows are handed
    // on only once replaced, so that the last handle is never the main thread's.
    struct Replaced {
        HistoryCommitList commits;
        client::HistoryCommitIndex index;
    };
    auto replaced = std::make_shared<Replaced>(
        Replaced{m_historyCommits, std::exchange(m_historyOIDIndex, std::move(index))});
    assignHistoryCommits(std::move(commits));
    client::startOn(client::backgroundPool(),
                    [replaced = std::move(replaced)]() mutable { replaced.reset(); });
}

std::optional<std::size_t> RepositoryStore::loadedHistoryRowOf(std::string_view oid) const {
    m_historyOIDIndex.extend(m_historyCommits);
    return m_historyOIDIndex.find(m_historyCommits, oid);
}

void RepositoryStore::selectPreferredHistoryCommit() {
    std::optional<bindings::CommitSummary> chosen;
    if (m_historyPreferredSelectionOID) {
        if (const std::optional<std::size_t> row =
                loadedHistoryRowOf(m_historyPreferredSelectionOID->toStdString())) {
            chosen = m_historyCommits[*row];
        }
    }
    m_historyPreferredSelectionOID.reset();
    if (!chosen && !m_historyCommits.empty()) {
        chosen = m_historyCommits.front();
    }
    // Its loading state shows at once; its git waits until the new rows are painted.
    m_commitDetailBehindRepaints = true;
    selectCommit(chosen);
    m_commitDetailBehindRepaints = false;
}

void RepositoryStore::cancelHistoryLoading() {
    if (!m_isLoadingHistory) {
        return;
    }
    ++m_historyGeneration;
    cancelTask(m_historyTask);
    assignIsLoadingHistory(false);
    assignHasMoreHistory(false);
    m_hasLoadedHistory = false;
    assignIsHistoryLoadingCancelled(true);
    assignStatusMessage(LocalizedText::historyLoadingCancelled());
}

std::optional<std::string> RepositoryStore::historyCacheTipOID(
    const bindings::HistoryQuery& query) const {
    if (query.allBranches) {
        return std::nullopt;
    }
    // The query holds git's bytes of the reference, as the listed references do.
    if (!query.refName || query.refName->empty()) {
        return m_snapshot ? m_snapshot->headOid : std::nullopt;
    }
    const std::vector<std::uint8_t>& wanted = *query.refName;
    for (const bindings::BranchInfo& branch : m_localBranches) {
        if (branch.name == wanted || branch.reference == wanted) {
            return branch.oid;
        }
    }
    for (const bindings::RemoteBranchInfo& branch : m_remoteBranches) {
        std::vector<std::uint8_t> shortName = branch.remote;
        shortName.push_back('/');
        shortName.insert(shortName.end(), branch.name.begin(), branch.name.end());
        if (branch.reference == wanted || shortName == wanted || branch.name == wanted) {
            return branch.oid;
        }
    }
    for (const bindings::TagInfo& tag : m_tags) {
        if (tag.name == wanted || prefixedBytes("refs/tags/", tag.name) == wanted) {
            return tag.targetOid.empty() ? tag.oid : tag.targetOid;
        }
    }
    return std::nullopt;
}

void RepositoryStore::applyCachedHistoryPage(HistoryCommitList commits, bool hasMore) {
    ++m_historyEpoch;
    ++m_historyContentRevision;
    replaceHistoryCommits(std::move(commits));
    m_historyNeedsCursorRestart = hasMore;
    assignHasMoreHistory(hasMore);
    assignIsLoadingHistory(false);
    m_hasLoadedHistory = true;
    assignHistoryError(std::nullopt);
    selectPreferredHistoryCommit();
    assignStatusMessage(
        LocalizedText::historyLoadedCommits(static_cast<std::int64_t>(m_historyCommits.size())));
}

void RepositoryStore::storeHistoryPageInCache(const HistoryCommitList& commits, bool hasMore,
                                              const bindings::HistoryQuery& query) {
    if (query.allBranches) {
        return;
    }
    std::optional<std::string> tip = historyCacheTipOID(query);
    if (!tip) {
        if (commits.empty()) {
            return;
        }
        tip = commits.front().oid;
    }
    // The cache answers a first page only: the core's cursor is set again after one page before
    // the next is read. A refresh that kept thousands of rows keeps their first page; copying
    // them all cost the main thread the whole list, and showing them all made the next page
    // drop every row past the first.
    const std::size_t kept = std::min<std::size_t>(commits.size(), historyPageSize);
    m_historyPageCache->insert({std::move(*tip), query},
                               {commits.first(kept), hasMore || commits.size() > kept});
}

bool RepositoryStore::canCollapseHistoryMerges() const {
    return m_historySearchText.trimmed().isEmpty() && m_historyPathFilter.trimmed().isEmpty() &&
           !m_historyUsesSinceDate && !m_historyUsesUntilDate;
}

void RepositoryStore::toggleHistoryMergeCollapse(const bindings::CommitSummary& commit) {
    const bool expanded = commit.collapseState == bindings::HistoryCollapseState::expanded;
    if (!canCollapseHistoryMerges() ||
        (!expanded && commit.collapseState != bindings::HistoryCollapseState::collapsed)) {
        return;
    }
    const QString oid = QString::fromStdString(commit.oid);
    QStringList collapsed = m_collapsedHistoryMergeOIDs;
    collapsed.removeAll(oid);
    if (expanded) {
        collapsed.append(oid.toLower());
    }
    // The newest choices stay: the one just made must take effect.
    if (collapsed.size() > mostCollapsedMerges) {
        collapsed = collapsed.mid(collapsed.size() - mostCollapsedMerges);
    }
    assignCollapsedHistoryMergeOIDs(collapsed);
    scheduleNavigationSave();
    m_historyPreferredSelectionOID = oid;
    loadHistoryPage(true, true, false);
}

void RepositoryStore::resetCommitDetail() {
    cancelTask(m_commitDetailTask);
    cancelTask(m_historyDiffTask);
    cancelTask(m_historyImageDiffTask);
    ++m_commitDetailGeneration;
    ++m_historyDiffGeneration;
    ++m_historyImageDiffGeneration;
    if (m_selectedCommitOID) {
        assignSelectedCommitOID(std::nullopt);
    }
    assignCommitDetail(std::nullopt);
    assignSelectedCommitFilePath(std::nullopt);
    assignHistoryDiffDocument(emptyDiffDocument());
    assignHistoryImageDiff(std::nullopt);
    if (m_historyFilePreview) {
        for (const auto& preview : {m_historyFilePreview->before, m_historyFilePreview->after}) {
            if (preview) {
                preview->close();
            }
        }
        assignHistoryFilePreview(std::nullopt);
    }
    assignIsLoadingCommitDetail(false);
    assignIsLoadingHistoryDiff(false);
    assignIsLoadingHistoryImageDiff(false);
    assignIsHistoryDiffLoadingCancelled(false);
    assignCommitDetailError(std::nullopt);
    assignHistoryDiffError(std::nullopt);
    assignHistoryImageDiffError(std::nullopt);
    m_historyDiffByteLimit = defaultDiffByteLimit;
}

void RepositoryStore::clearCommitSelection() {
    resetCommitDetail();
    scheduleNavigationSave();
}

}  // namespace corvane::store
