#include <QPointer>

#include <algorithm>

#include "store/repository_store.h"
#include "store/store_text.h"

namespace corvane::store {

using client::CancellationToken;

namespace {

constexpr std::chrono::milliseconds filterApplyDelay{300};

}  // namespace

bindings::HistoryQuery RepositoryStore::currentHistoryQuery() const {
    bindings::HistoryQuery query = unfilteredHistoryQuery();
    query.text = m_historySearchText.trimmed().toStdString();
    query.field = m_historySearchField;
    if (!m_historyPathFilter.trimmed().isEmpty()) {
        // Sent as typed: a path may begin or end with a space.
        query.pathFilter =
            bindings::HistoryPathFilter{m_historyPathFilter.toStdString(), m_historyPathMatch,
                                        m_historyPathIgnoresCase, m_historyFollowsRenames};
    }
    // The filter shows a reference by its shown name; git gets the bytes it names.
    if (const QString reference = withoutSurroundingAsciiSpace(m_historyRefFilter);
        !reference.isEmpty()) {
        query.refName = gitReferenceOf(reference);
    }
    if (m_historyUsesSinceDate) {
        const QDateTime dayStart(m_historySinceDate.date(), QTime(0, 0), Qt::LocalTime);
        query.sinceTimestamp = dayStart.toSecsSinceEpoch();
    }
    if (m_historyUsesUntilDate) {
        // The whole until-day counts: up to the last second before the next day begins.
        const QDateTime nextDay(m_historyUntilDate.date().addDays(1), QTime(0, 0), Qt::LocalTime);
        query.untilTimestamp = nextDay.isValid() ? nextDay.toSecsSinceEpoch() - 1
                                                 : m_historyUntilDate.toSecsSinceEpoch() - 1;
    }
    query.allBranches = m_historyAllBranches;
    QStringList collapsed = m_collapsedHistoryMergeOIDs;
    collapsed.sort();
    for (const QString& oid : collapsed) {
        query.collapsedMergeOids.push_back(oid.toStdString());
    }
    return query;
}

bool RepositoryStore::hasActiveHistoryFilters() const {
    return !m_historySearchText.trimmed().isEmpty() || !m_historyPathFilter.trimmed().isEmpty() ||
           m_historyPathMatch != bindings::HistoryPathMatch::exact || m_historyPathIgnoresCase ||
           m_historyFollowsRenames || !withoutSurroundingAsciiSpace(m_historyRefFilter).isEmpty() ||
           m_historyAllBranches || m_historyUsesSinceDate || m_historyUsesUntilDate;
}

bool RepositoryStore::canFollowHistoryRenames() const {
    return m_historyPathMatch == bindings::HistoryPathMatch::exact && !m_historyPathIgnoresCase &&
           !m_historyAllBranches;
}

void RepositoryStore::scheduleHistoryFilterApply() {
    if (m_isOpening) {
        return;
    }
    const bool active = hasActiveHistoryFilters();
    if (active && !m_historyFiltersWereActive) {
        m_historySelectionBeforeFilter = m_selectedCommitOID;
    }
    if (!active && m_historyFiltersWereActive) {
        m_historyPreferredSelectionOID = m_historySelectionBeforeFilter;
        m_historySelectionBeforeFilter.reset();
    }
    m_historyFiltersWereActive = active;
    cancelTask(m_historyFilterTask);
    runHistoryFilterApply(startTask(m_historyFilterTask));
}

QCoro::Task<> RepositoryStore::runHistoryFilterApply(CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    const std::shared_ptr<StoreClock> clock = m_clock;
    // Typing starts one load, after the last key.
    QCoro::Task<> pausing = clock->sleepUntil(clock->now() + filterApplyDelay, token);
    co_await std::move(pausing);
    if (!self || token.isCancelled()) {
        co_return;
    }
    m_historyFilterTask.reset();
    loadHistoryPage(true, false, false);
}

void RepositoryStore::clearHistoryFilters() {
    assignHistorySearchText({});
    assignHistoryPathFilter({});
    assignHistorySearchField(bindings::HistorySearchField::all);
    assignHistoryPathMatch(bindings::HistoryPathMatch::exact);
    assignHistoryPathIgnoresCase(false);
    assignHistoryFollowsRenames(false);
    assignHistoryRefFilter({});
    assignHistoryAllBranches(false);
    assignHistoryUsesSinceDate(false);
    assignHistoryUsesUntilDate(false);
    scheduleHistoryFilterApply();
}

void RepositoryStore::editHistoryRefFilter(const QString& text) {
    // Every comparison of the filter with the listed names (the sidebar's mark, the reset once
    // the branch or tag is deleted) and the query itself then meet the name the list holds, not
    // its escapes, which begin with a backslash that no reference name holds.
    const QString name = withoutSurroundingAsciiSpace(text);
    const auto listed = listedReferenceWhere([&name](const std::string& fullName) {
        return textOf(fullName) != name && visibleTextOf(fullName) == name;
    });
    if (!listed) {
        assignHistoryRefFilter(text);
        return;
    }
    // The white space around the name stays as typed, so the field keeps its text and cursor.
    QString kept = text;
    kept.replace(text.indexOf(name), name.size(), textOf(listed->fullName));
    assignHistoryRefFilter(kept);
}

void RepositoryStore::showReferenceHistory(const QString& name, const std::optional<QString>& oid) {
    assignHistoryRefFilter(name);
    assignHistoryAllBranches(false);
    m_historyPreferredSelectionOID = oid;
    cancelTask(m_historyFilterTask);
    m_historyFiltersWereActive = hasActiveHistoryFilters();
    if (m_workspaceSection != WorkspaceSection::history) {
        assignWorkspaceSection(WorkspaceSection::history);
    }
    loadHistoryPage(true, false, false);
}

}  // namespace corvane::store
