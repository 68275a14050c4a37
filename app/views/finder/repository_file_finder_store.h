#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "client/core_calls.h"
#include "store/store_clock.h"
#include "store/store_types.h"

namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

// Searches the repository's tracked files for the text; cancelling the token stops the search.
using RepositoryFileSearch = std::function<QCoro::Task<bindings::RepositoryFileSearchResult>(
    QString query, client::CancellationToken token)>;

// The model of the find-file sheet: the typed text, searched once typing pauses, the best
// matches the core ranked with the number of all matches, and the selected match. A search that
// a newer one, a reset or the finder's end overtook changes nothing.
class RepositoryFileFinderStore final : public QObject, public store::TabSubModel {
    Q_OBJECT

  public:
    enum class Property { query, files, totalMatches, selectedPath, isLoading, error };

    static constexpr std::chrono::milliseconds defaultDebounce{150};

    RepositoryFileFinderStore(std::string repositoryPath, bool isBare,
                              RepositoryFileSearch operation,
                              std::shared_ptr<store::StoreClock> clock,
                              std::chrono::milliseconds debounce = defaultDebounce);
    ~RepositoryFileFinderStore() override;

    // The finder that answers the tab's request; it searches through the tab's client.
    static std::shared_ptr<RepositoryFileFinderStore> answering(
        store::RepositoryStore& store, const store::FileFinderRequest& request);

    const QUuid& id() const { return m_id; }
    const std::string& repositoryPath() const { return m_repositoryPath; }
    bool isBare() const { return m_isBare; }
    std::chrono::milliseconds debounce() const { return m_debounce; }
    std::int64_t generation() const { return m_generation; }

    const QString& query() const { return m_query; }
    // A text other than the current one starts a new search.
    void setQuery(const QString& query);
    const std::vector<bindings::RepositoryFileMatch>& files() const { return m_files; }
    std::uint64_t totalMatches() const { return m_totalMatches; }
    const std::optional<store::PathBytes>& selectedPath() const { return m_selectedPath; }
    void setSelectedPath(std::optional<store::PathBytes> path);
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& error() const { return m_error; }

    // The position of the path among the matches, if it is one of them.
    std::optional<std::size_t> indexOf(const store::PathBytes& path) const;
    // The selected match; none while a search is pending or after one failed.
    std::optional<bindings::RepositoryFileMatch> selectedMatch() const;

    // Drops the results and searches the current text once the pause has passed.
    void scheduleSearch();
    // Stops any pending or running search and empties the results; an error stays.
    void reset();
    // Moves the selection by that many rows, stopping at the first and the last.
    void moveSelection(std::int64_t offset);
    void stop() override { reset(); }

  signals:
    void changed(Property property);

  private:
    QCoro::Task<> runSearch(std::int64_t generation, QString query,
                            client::CancellationToken token);
    void rebuildIndex();
    void assignFiles(std::vector<bindings::RepositoryFileMatch> files);
    void assignTotalMatches(std::uint64_t total);
    void assignIsLoading(bool loading);
    void assignError(std::optional<QString> error);

    const QUuid m_id = QUuid::createUuid();
    const std::string m_repositoryPath;
    const bool m_isBare;
    QString m_query;
    std::vector<bindings::RepositoryFileMatch> m_files;
    std::map<store::PathBytes, std::size_t> m_indexByPath;
    std::uint64_t m_totalMatches = 0;
    std::optional<store::PathBytes> m_selectedPath;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    RepositoryFileSearch m_operation;
    std::shared_ptr<store::StoreClock> m_clock;
    const std::chrono::milliseconds m_debounce;
    std::optional<client::CancellationToken> m_task;
    std::int64_t m_generation = 0;
};

// The finder the tab shows: the model that answered its request, if any.
std::shared_ptr<RepositoryFileFinderStore> shownFileFinder(const store::RepositoryStore& store);

// Opens the match's history or blame in the tab and closes the finder, while the finder is the
// one the tab shows over its current repository and the finder's current list holds the match;
// blame never opens for a submodule.
void performFileFinderAction(store::RepositoryStore& store, const RepositoryFileFinderStore& finder,
                             const bindings::RepositoryFileMatch& match,
                             store::RepositoryFileAction action);

}  // namespace corvane::views
