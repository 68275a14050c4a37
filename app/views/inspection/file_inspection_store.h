#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bindings/app_generated.h"
#include "client/core_calls.h"
#include "store/store_types.h"

namespace corvane::client {
class GitClient;
}
namespace corvane::store {
class RepositoryStore;
}

namespace corvane::views {

class LineHistoryStore;

// Rows of a blame that a fill-in gave commits: the first row and the count of each run.
using BlameFilledRows = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The model of one file inspection window: the history of one path of the tab's repository
// (following renames, streamed page by page, with the selected commit's detail and diff) or the
// blame of one file, at a revision or at the working tree. All of it is read through one core
// session, opened on the first load. Its owner cancels it before letting it go.
class FileInspectionStore final : public QObject, public store::TabSubModel {
    Q_OBJECT

  public:
    enum class Mode { blame, history };
    enum class Property {
        mode,
        commits,
        selectedOID,
        detail,
        diffDocument,
        isLoadingDiff,
        diffError,
        blame,
        includesLocalChanges,
        isLoading,
        isLoadingDetail,
        error,
        detailError,
        hasMore,
        isCancelled,
        selectedLineRange,
        lineHistory,
    };
    using LineRange = std::pair<std::uint32_t, std::uint32_t>;

    static constexpr std::uint32_t historyPageSize = 100;
    static constexpr std::uint64_t diffLimitStep = 10 * 1024 * 1024;
    static constexpr std::uint64_t maximumDiffLimit = 100 * 1024 * 1024;

    // A folder is inspected through its history only, whatever mode is asked for.
    FileInspectionStore(QPointer<client::GitClient> client,
                        store::RepositoryFileActionTarget target, std::optional<QString> revision,
                        bool directory, Mode mode);
    ~FileInspectionStore() override;

    // The inspection that answers the tab's request; it reads through the tab's client.
    static std::shared_ptr<FileInspectionStore> answering(
        store::RepositoryStore& store, const store::FileInspectionRequest& request);

    const QUuid& id() const { return m_id; }
    const store::RepositoryFileActionTarget& target() const { return m_target; }
    // Absent: HEAD, shown with the working tree.
    const std::optional<QString>& revision() const { return m_revision; }
    bool directory() const { return m_directory; }
    Mode mode() const { return m_mode; }
    const std::vector<bindings::CommitSummary>& commits() const { return m_commits; }
    const std::optional<std::string>& selectedOID() const { return m_selectedOID; }
    const std::optional<bindings::CommitDetail>& detail() const { return m_detail; }
    const std::optional<bindings::DiffDocument>& diffDocument() const { return m_diffDocument; }
    bool isLoadingDiff() const { return m_isLoadingDiff; }
    const std::optional<QString>& diffError() const { return m_diffError; }
    const std::optional<bindings::BlameDocument>& blame() const { return m_blame; }
    bool includesLocalChanges() const { return m_includesLocalChanges; }
    // Takes effect with the next blame load.
    void setIncludesLocalChanges(bool includes);
    bool isLoading() const { return m_isLoading; }
    bool isLoadingDetail() const { return m_isLoadingDetail; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& detailError() const { return m_detailError; }
    bool hasMore() const { return m_hasMore; }
    bool isCancelled() const { return m_isCancelled; }
    const std::optional<LineRange>& selectedLineRange() const { return m_selectedLineRange; }
    // The open history of the selected line range, if any.
    const std::shared_ptr<LineHistoryStore>& lineHistory() const { return m_lineHistory; }
    // Grows with every change of the listed commits or the blame.
    std::int64_t contentRevision() const { return m_contentRevision; }
    // Grows only when the list or the blame is replaced rather than extended or filled in.
    std::int64_t epoch() const { return m_epoch; }
    // The rows the blame's last fill-in gave commits, and the content revision it brought.
    const BlameFilledRows& lastBlameFill() const { return m_lastBlameFill; }
    std::int64_t lastBlameFillRevision() const { return m_lastBlameFillRevision; }
    std::uint64_t diffLimit() const { return m_diffLimit; }
    bool hasSession() const { return m_session != nullptr; }

    bool showsWorkingTree() const;
    // The selected commit is listed but its path in that commit is not known yet.
    bool isWaitingForPaths() const;

    // Loads the current mode's next content unless a load runs or all of it is there; `reset`
    // first stops everything and empties what was loaded.
    void reload(bool reset);
    // Opens the session of a blame of the working tree before its load is asked for, which
    // starts the blame's git; the load then streams from that session.
    void openBlameSessionAhead();
    void setMode(Mode mode);
    // Stops every load and closes the core session; what was loaded stays shown.
    void cancel();
    // An empty id, the commit of a line a streamed blame has not reached yet, chooses none.
    void selectCommit(std::optional<std::string> oid);
    void loadDiff();
    // For a truncated diff: 10 MiB more, up to 100 MiB.
    void increaseDiffLimit();
    // The committed, contiguous lines of a committed blame; none otherwise.
    void selectLines(const std::vector<bindings::BlameLine>& lines);
    // The history of the selected line range of a committed blame, replacing an open one.
    void openLineHistory();
    // Closes the open line history and lets it go.
    void closeLineHistory();
    void stop() override { cancel(); }

  signals:
    void changed(Property property);

  private:
    QCoro::Task<> runLoad(std::int64_t generation, client::CancellationToken token);
    // Without a session, `open` opens it on the stream's pool thread, and the store takes it
    // from the stream's first event.
    using SessionOpener = std::function<std::shared_ptr<bindings::FileInspectionSession>()>;
    QCoro::Task<> streamHistory(std::int64_t generation, client::CancellationToken token,
                                std::shared_ptr<bindings::FileInspectionSession> session,
                                SessionOpener open);
    QCoro::Task<> streamBlame(std::int64_t generation, client::CancellationToken token,
                              std::shared_ptr<bindings::FileInspectionSession> session,
                              SessionOpener open);
    // Takes the blame's place; the one it replaces is freed off the main thread.
    void replaceBlame(std::optional<bindings::BlameDocument> blame);
    QCoro::Task<> runDetail(std::int64_t generation, std::string oid,
                            client::CancellationToken token);
    QCoro::Task<> runDiff(std::int64_t generation, std::string oid, std::uint64_t limit,
                          client::CancellationToken token);
    void clearContent();
    void closeSession();
    // Whether the blame's session is opened for the working tree with its local changes.
    bool blamesLocalChanges() const;
    bool isCurrent(std::int64_t generation, const client::CancellationToken& token) const {
        return generation == m_generation && !token.isCancelled();
    }
    template <class T>
    void assign(T& field, T value, Property property) {
        if (field != value) {
            field = std::move(value);
            emit changed(property);
        }
    }

    const QUuid m_id = QUuid::createUuid();
    QPointer<client::GitClient> m_client;
    store::RepositoryFileActionTarget m_target;
    std::optional<QString> m_revision;
    bool m_directory;
    Mode m_mode;
    std::vector<bindings::CommitSummary> m_commits;
    std::optional<std::string> m_selectedOID;
    std::optional<bindings::CommitDetail> m_detail;
    std::optional<bindings::DiffDocument> m_diffDocument;
    bool m_isLoadingDiff = false;
    std::optional<QString> m_diffError;
    std::optional<bindings::BlameDocument> m_blame;
    bool m_includesLocalChanges = true;
    bool m_isLoading = false;
    bool m_isLoadingDetail = false;
    std::optional<QString> m_error;
    std::optional<QString> m_detailError;
    bool m_hasMore = false;
    bool m_isCancelled = false;
    std::optional<LineRange> m_selectedLineRange;
    std::shared_ptr<LineHistoryStore> m_lineHistory;
    std::int64_t m_contentRevision = 0;
    std::int64_t m_epoch = 0;
    BlameFilledRows m_lastBlameFill;
    std::int64_t m_lastBlameFillRevision = -1;
    std::shared_ptr<bindings::FileInspectionSession> m_session;
    // The session openBlameSessionAhead opens, until a load takes it.
    std::optional<QCoro::Task<std::shared_ptr<bindings::FileInspectionSession>>> m_sessionAhead;
    std::optional<client::CancellationToken> m_task;
    std::optional<client::CancellationToken> m_detailTask;
    std::optional<client::CancellationToken> m_diffTask;
    std::uint64_t m_diffLimit = diffLimitStep;
    std::int64_t m_generation = 0;
    std::int64_t m_detailGeneration = 0;
    std::unordered_set<std::string> m_pathsReady;
    bool m_incompletePage = false;
    // The blame shown is still being read, or its read was stopped.
    bool m_incompleteBlame = false;
    // Set while a history's first commit is selected: its detail and patch start their git only
    // once the row's repaint has run.
    bool m_loadsBehindRepaints = false;
};

// Gives the lines of a streamed blame the commits of its ranges and answers the rows it changed;
// ranges outside the lines, which a replaced document may leave behind, are dropped. The ranges'
// texts move to the lines: a batch freed on the main thread would be a stall of its own.
BlameFilledRows applyBlameRanges(std::vector<bindings::BlameLine>& lines,
                                 std::vector<bindings::BlameRange> ranges);

// The inspection the tab shows: the model that answered its request, if any.
std::shared_ptr<FileInspectionStore> shownFileInspection(const store::RepositoryStore& store);

}  // namespace corvane::views
