/*
 * Shows the log of Git commands and keeps it current while it is presented. Loading, clearing and
 * closing raise one shared generation counter, and a coroutine whose number is no longer current
 * drops its result. The loading flag keeps loads, clears and polls from starting on top of a
 * running load or clear. Polling compares revision numbers first and fetches the entries when they
 * differ.
 */
#include "store/repository_store.h"
#include "store/store_environment.h"

namespace corvane::store {

using client::CancellationToken;

void RepositoryStore::showCommandLog() {
    if (!m_repositoryInfo) {
        return;
    }
    // Presented first, because the reload below does nothing while the log is closed.
    assignIsCommandLogPresented(true);
    reloadCommandLogIfPresented();
    if (commandLogWindowOpenHandler) {
        commandLogWindowOpenHandler();
    }
}

void RepositoryStore::endCommandLogPresentation() {
    // A load still in flight, and the follow loop at its next turn, find the log closed.
    ++m_commandLogGeneration;
    assignIsCommandLogPresented(false);
    assignIsLoadingCommandLog(false);
}

void RepositoryStore::reloadCommandLogIfPresented() {
    if (!m_repositoryInfo || !m_isCommandLogPresented || m_isLoadingCommandLog) {
        return;
    }
    const std::int64_t generation = ++m_commandLogGeneration;
    assignIsLoadingCommandLog(true);
    assignCommandLogError(std::nullopt);
    runCommandLogLoad(generation);
}

QCoro::Task<> RepositoryStore::runCommandLogLoad(std::int64_t generation) {
    QPointer<RepositoryStore> self(this);
    std::optional<std::pair<std::uint64_t, std::vector<bindings::GitCommandLogEntry>>> log;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::pair<std::uint64_t, std::vector<bindings::GitCommandLogEntry>>> reading =
            m_client->commandLog();
        log = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // A load that was replaced leaves the loading flag alone, as whoever raised the generation has
    // already set it.
    if (!self || generation != m_commandLogGeneration) {
        co_return;
    }
    if (log) {
        m_commandLogRevision = log->first;
        applyCommandLogEntries(std::move(log->second));
    } else {
        assignCommandLogError(userFacingErrorText(failure));
    }
    assignIsLoadingCommandLog(false);
}

// Keeps the selection as long as its id is still listed, else takes the first entry. With ids 9,
// 8, 7 now listed, a selected 8 stays and a selected 5 becomes 9; an empty list clears the
// selection.
void RepositoryStore::applyCommandLogEntries(std::vector<bindings::GitCommandLogEntry> entries) {
    assignCommandLogEntries(std::move(entries));
    if (m_selectedCommandLogID) {
        for (const bindings::GitCommandLogEntry& entry : m_commandLogEntries) {
            if (entry.id == *m_selectedCommandLogID) {
                return;
            }
        }
    }
    assignSelectedCommandLogID(m_commandLogEntries.empty()
                                   ? std::nullopt
                                   : std::optional<std::uint64_t>(m_commandLogEntries.front().id));
}

// Without a selection the first entry stands in, but a selected id that is no longer listed gives
// nullopt rather than another entry.
std::optional<bindings::GitCommandLogEntry> RepositoryStore::selectedCommandLogEntry() const {
    if (!m_selectedCommandLogID) {
        return m_commandLogEntries.empty()
                   ? std::nullopt
                   : std::optional<bindings::GitCommandLogEntry>(m_commandLogEntries.front());
    }
    for (const bindings::GitCommandLogEntry& entry : m_commandLogEntries) {
        if (entry.id == *m_selectedCommandLogID) {
            return entry;
        }
    }
    return std::nullopt;
}

// The 250 ms run from the end of a poll, not from its start, so the polls of one loop do not
// overlap.
QCoro::Task<> RepositoryStore::monitorCommandLog(CancellationToken token) {
    QPointer<RepositoryStore> self(this);
    while (self && !token.isCancelled() && m_isCommandLogPresented) {
        QCoro::Task<> polling = pollCommandLog();
        co_await std::move(polling);
        if (!self || token.isCancelled()) {
            co_return;
        }
        QCoro::Task<> sleeping =
            m_clock->sleepUntil(m_clock->now() + std::chrono::milliseconds(250), token);
        try {
            co_await std::move(sleeping);
        } catch (...) {
            co_return;
        }
    }
}

QCoro::Task<> RepositoryStore::pollCommandLog() {
    if (!m_repositoryInfo || m_isLoadingCommandLog) {
        co_return;
    }
    QPointer<RepositoryStore> self(this);
    const std::int64_t generation = m_commandLogGeneration;
    // Asked again after both waits, since the log may have been closed, reloaded or cleared
    // meanwhile.
    const auto current = [&] {
        return self && generation == m_commandLogGeneration && m_isCommandLogPresented;
    };
    std::exception_ptr failure;
    try {
        QCoro::Task<std::uint64_t> reading = m_client->commandLogRevision();
        const std::uint64_t revision = co_await std::move(reading);
        if (!current()) {
            co_return;
        }
        if (m_commandLogRevision == revision) {
            assignCommandLogError(std::nullopt);
            co_return;
        }
        QCoro::Task<std::pair<std::uint64_t, std::vector<bindings::GitCommandLogEntry>>> loading =
            m_client->commandLog();
        std::pair<std::uint64_t, std::vector<bindings::GitCommandLogEntry>> log =
            co_await std::move(loading);
        if (!current()) {
            co_return;
        }
        // Takes the number that came with the entries, not the one read above: if the first read
        // gave 7 and a command was logged before the second, the entries may arrive with 8.
        m_commandLogRevision = log.first;
        const bool sameIds = std::equal(log.second.begin(), log.second.end(),
                                        m_commandLogEntries.begin(), m_commandLogEntries.end(),
                                        [](const auto& a, const auto& b) { return a.id == b.id; });
        if (!sameIds) {
            applyCommandLogEntries(std::move(log.second));
        }
        assignCommandLogError(std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && current()) {
        assignCommandLogError(userFacingErrorText(failure));
    }
}

void RepositoryStore::clearCommandLog() {
    if (!m_repositoryInfo || m_isLoadingCommandLog) {
        return;
    }
    // Raising the generation also makes a poll in flight drop its entries, which would otherwise
    // put back what is being cleared.
    const std::int64_t generation = ++m_commandLogGeneration;
    assignIsLoadingCommandLog(true);
    assignCommandLogError(std::nullopt);
    runCommandLogClear(generation, m_repositoryInfo->rootPath);
}

QCoro::Task<> RepositoryStore::runCommandLogClear(std::int64_t generation, std::string rootPath) {
    QPointer<RepositoryStore> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<> clearing = m_client->clearCommandLog(std::move(rootPath));
        co_await std::move(clearing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_commandLogGeneration) {
        co_return;
    }
    if (failure) {
        assignCommandLogError(userFacingErrorText(failure));
    } else {
        assignCommandLogEntries({});
        assignSelectedCommandLogID(std::nullopt);
        // Without a stored revision, the next poll finds a difference whatever the number is, and
        // loads the log afresh.
        m_commandLogRevision.reset();
    }
    assignIsLoadingCommandLog(false);
}

}  // namespace corvane::store
