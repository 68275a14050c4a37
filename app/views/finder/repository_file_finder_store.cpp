/*
 * Runs the search behind the find-file sheet and carries out the action chosen for a match. A
 * changed query goes through scheduleSearch(), which cancels the search before it, empties the
 * results and starts runSearch(); that coroutine waits out the typing pause, calls the search
 * function and publishes what came back. The generation number and the cancellation token together
 * decide whether a finished search may still touch the model. Values change through small assign
 * methods that signal only when there is something to tell, so a listener can reread the whole
 * model on each signal.
 */
#include "views/finder/repository_file_finder_store.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

#include "client/lifecycle.h"
#include "store/repository_store.h"

namespace corvane::views {

namespace {

// Takes everything by value so that the arguments live in the coroutine's frame while it is
// suspended. The lambda in answering() only forwards to it, so nothing here depends on that
// lambda's capture staying alive.
QCoro::Task<bindings::RepositoryFileSearchResult> searchRepositoryFiles(
    QPointer<client::GitClient> client, QString query, client::CancellationToken token) {
    if (!client) {
        throw client::TaskCancelled();
    }
    QCoro::Task<bindings::RepositoryFileSearchResult> searching =
        client->fileQuery(query.toStdString(), std::move(token));
    co_return co_await std::move(searching);
}

}  // namespace

std::shared_ptr<RepositoryFileFinderStore> RepositoryFileFinderStore::answering(
    store::RepositoryStore& store, const store::FileFinderRequest& request) {
    // The finder can outlive the client; the QPointer then turns null and a search ends with
    // TaskCancelled instead of a call through a dangling pointer.
    QPointer<client::GitClient> client(&store.gitClient());
    RepositoryFileSearch search = [client](QString query, client::CancellationToken token) {
        return searchRepositoryFiles(client, std::move(query), std::move(token));
    };
    return std::make_shared<RepositoryFileFinderStore>(request.repositoryPath, request.isBare,
                                                       std::move(search), store.sharedClock());
}

// Null when there is no request and also when the request's model is of another type.
std::shared_ptr<RepositoryFileFinderStore> shownFileFinder(const store::RepositoryStore& store) {
    const std::optional<store::FileFinderRequest>& request = store.fileFinderRequest();
    return request ? std::dynamic_pointer_cast<RepositoryFileFinderStore>(request->model) : nullptr;
}

void performFileFinderAction(store::RepositoryStore& store, const RepositoryFileFinderStore& finder,
                             const bindings::RepositoryFileMatch& match,
                             store::RepositoryFileAction action) {
    using store::RepositoryFileAction;
    // The sheet may still show a finder, a repository or a list that is no longer current.
    if (shownFileFinder(store).get() != &finder || store.isOpening() || !store.repositoryInfo() ||
        store.repositoryInfo()->rootPath != finder.repositoryPath() || finder.isLoading() ||
        finder.error() || !finder.indexOf(match.path)) {
        return;
    }
    // Only history and blame are opened from the finder, and blame only for a file; other actions
    // end here with the finder still open.
    if (action != RepositoryFileAction::fileHistory &&
        (action != RepositoryFileAction::blame || match.isSubmodule)) {
        return;
    }
    // The target is filled completely before closeFileFinder(), so nothing is read from the finder
    // or the match once the request that held them is gone.
    store::RepositoryFileActionTarget target;
    target.path = match.path;
    target.displayPath = QString::fromStdString(match.displayPath);
    // A bare repository has no working tree to read the file from.
    if (finder.isBare()) {
        target.revision = QStringLiteral("HEAD");
    }
    target.isDirectory = match.isSubmodule;
    store.closeFileFinder();
    store.openFileInspection(action, target);
}

RepositoryFileFinderStore::RepositoryFileFinderStore(std::string repositoryPath, bool isBare,
                                                     RepositoryFileSearch operation,
                                                     std::shared_ptr<store::StoreClock> clock,
                                                     std::chrono::milliseconds debounce)
    : m_repositoryPath(std::move(repositoryPath)),
      m_isBare(isBare),
      m_operation(std::move(operation)),
      m_clock(std::move(clock)),
      m_debounce(debounce) {}

RepositoryFileFinderStore::~RepositoryFileFinderStore() {
    if (m_task) {
        m_task->cancel();
    }
}

void RepositoryFileFinderStore::setQuery(const QString& query) {
    if (query == m_query) {
        return;
    }
    m_query = query;
    emit changed(Property::query);
    scheduleSearch();
}

void RepositoryFileFinderStore::setSelectedPath(std::optional<store::PathBytes> path) {
    if (path == m_selectedPath) {
        return;
    }
    m_selectedPath = std::move(path);
    emit changed(Property::selectedPath);
}

std::optional<std::size_t> RepositoryFileFinderStore::indexOf(const store::PathBytes& path) const {
    const auto found = m_indexByPath.find(path);
    if (found == m_indexByPath.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<bindings::RepositoryFileMatch> RepositoryFileFinderStore::selectedMatch() const {
    if (m_isLoading || m_error || !m_selectedPath) {
        return std::nullopt;
    }
    const std::optional<std::size_t> index = indexOf(*m_selectedPath);
    if (!index) {
        return std::nullopt;
    }
    return m_files[*index];
}

// reset() comes first because it raises the generation that runSearch() is then given. The error
// is cleared here, as reset() leaves it alone.
void RepositoryFileFinderStore::scheduleSearch() {
    reset();
    assignFiles({});
    setSelectedPath(std::nullopt);
    assignTotalMatches(0);
    assignError(std::nullopt);
    assignIsLoading(true);
    client::CancellationToken token;
    // Stored before runSearch() starts, since QCoro runs a task at once up to its first suspension
    // and runSearch() clears m_task when it ends. This copy is the one reset() and the destructor
    // cancel.
    m_task = token;
    runSearch(m_generation, m_query, std::move(token));
}

// Raising the generation outdates a search that has already passed its last cancellation check.
// The query is kept, so scheduleSearch() can repeat it.
void RepositoryFileFinderStore::reset() {
    ++m_generation;
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    assignIsLoading(false);
    assignFiles({});
    setSelectedPath(std::nullopt);
    assignTotalMatches(0);
}

void RepositoryFileFinderStore::moveSelection(std::int64_t offset) {
    if (m_files.empty() || m_isLoading) {
        return;
    }
    // No selection, or a selected path that is not in the list, counts as row 0. With 5 files and
    // row 4 selected, an offset of 1 gives 5, which is clamped back to 4.
    const std::int64_t current =
        m_selectedPath ? static_cast<std::int64_t>(indexOf(*m_selectedPath).value_or(0)) : 0;
    const std::int64_t last = static_cast<std::int64_t>(m_files.size()) - 1;
    const std::int64_t target = std::clamp(current + offset, std::int64_t{0}, last);
    setSelectedPath(m_files[static_cast<std::size_t>(target)].path);
}

QCoro::Task<> RepositoryFileFinderStore::runSearch(std::int64_t generation, QString query,
                                                   client::CancellationToken token) {
    // The finder may be destroyed during either wait, so the clock and the search function are
    // copied and no member is touched until self has been checked.
    QPointer<RepositoryFileFinderStore> self(this);
    const std::shared_ptr<store::StoreClock> clock = m_clock;
    const RepositoryFileSearch operation = m_operation;
    std::optional<bindings::RepositoryFileSearchResult> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<> pausing = clock->sleepUntil(clock->now() + m_debounce, token);
        co_await std::move(pausing);
        token.throwIfCancelled();
        QCoro::Task<bindings::RepositoryFileSearchResult> searching = operation(query, token);
        result = co_await std::move(searching);
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first, as reading m_generation needs a living finder. An overtaken search
    // must also leave m_task alone, because it may already hold the token of its successor.
    if (!self || token.isCancelled() || generation != m_generation) {
        co_return;
    }
    m_task.reset();
    if (failure) {
        assignError(client::userFacingErrorMessage(failure));
        assignIsLoading(false);
        co_return;
    }
    assignFiles(std::move(result->files));
    assignTotalMatches(result->totalMatches);
    // The best match is selected before loading ends, so a listener that reacts to the end of
    // loading finds the list and its selection complete.
    setSelectedPath(m_files.empty() ? std::nullopt : std::optional(m_files.front().path));
    assignIsLoading(false);
}

void RepositoryFileFinderStore::rebuildIndex() {
    m_indexByPath.clear();
    for (std::size_t index = 0; index < m_files.size(); ++index) {
        // The first occurrence of a path wins.
        m_indexByPath.try_emplace(m_files[index].path, index);
    }
}

// Empty over empty is silent; any other assignment signals, even with equal contents. The index is
// rebuilt before the signal so that listeners can call indexOf() at once.
void RepositoryFileFinderStore::assignFiles(std::vector<bindings::RepositoryFileMatch> files) {
    if (files.empty() && m_files.empty()) {
        return;
    }
    m_files = std::move(files);
    rebuildIndex();
    emit changed(Property::files);
}

void RepositoryFileFinderStore::assignTotalMatches(std::uint64_t total) {
    if (total != m_totalMatches) {
        m_totalMatches = total;
        emit changed(Property::totalMatches);
    }
}

void RepositoryFileFinderStore::assignIsLoading(bool loading) {
    if (loading != m_isLoading) {
        m_isLoading = loading;
        emit changed(Property::isLoading);
    }
}

void RepositoryFileFinderStore::assignError(std::optional<QString> error) {
    if (error != m_error) {
        m_error = std::move(error);
        emit changed(Property::error);
    }
}

}  // namespace corvane::views
