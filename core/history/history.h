#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "git/command.h"
#include "git/command_stream.h"
#include "git/error.h"
#include "git/status_request.h"
#include "history/history_path.h"
#include "history/merge_collapse.h"

namespace corvane::core::history {

enum class HistoryCollapseState : std::uint8_t {
    not_collapsible,
    expanded,
    collapsed,
    blocked_by_references,
    blocked_by_limit,
};

// One line segment inside a commit's row. An absent lane means the segment starts or ends at
// the commit's node.
struct HistoryGraphEdge {
    std::optional<std::uint32_t> top_lane;
    std::optional<std::uint32_t> bottom_lane;
    std::uint32_t color = 0;

    bool operator==(const HistoryGraphEdge&) const = default;
};

struct CommitSummary {
    std::string oid;
    std::string short_oid;
    std::vector<std::string> parents;
    std::string author_name;
    std::string author_email;
    std::int64_t author_time = 0;
    std::int64_t committer_time = 0;
    std::string subject;
    std::vector<std::string> decorations;
    std::uint32_t graph_lane = 0;
    std::uint32_t graph_color = 0;
    std::uint32_t graph_lane_count = 1;
    std::vector<HistoryGraphEdge> graph_edges;
    HistoryCollapseState collapse_state = HistoryCollapseState::not_collapsible;
    std::uint32_t hidden_commit_count = 0;

    bool operator==(const CommitSummary&) const = default;
};

struct CommitFileChange {
    // Repository-relative path exactly as git wrote it.
    std::string path;
    std::string display_path;
    // Both absent for a binary file.
    std::optional<std::uint64_t> additions;
    std::optional<std::uint64_t> deletions;

    bool operator==(const CommitFileChange&) const = default;
};

struct CommitDetail {
    std::string oid;
    std::vector<std::string> parents;
    std::string author_name;
    std::string author_email;
    std::int64_t author_time = 0;
    std::string committer_name;
    std::string committer_email;
    std::int64_t committer_time = 0;
    std::vector<std::string> decorations;
    std::string message;
    std::vector<CommitFileChange> files;

    bool operator==(const CommitDetail&) const = default;
};

enum class HistorySearchField : std::uint8_t { all, message, author, hash };

struct HistoryQuery {
    std::string text;
    HistorySearchField field = HistorySearchField::all;
    // Path bytes; when given they are never empty.
    std::optional<std::string> path;
    std::optional<history_path::HistoryPathFilter> path_filter;
    std::optional<std::string> ref_name;
    std::optional<std::int64_t> since_timestamp;
    std::optional<std::int64_t> until_timestamp;
    bool all_branches = false;
    std::vector<std::string> collapsed_merge_oids;

    bool operator==(const HistoryQuery&) const = default;
};

struct HistoryPage {
    std::vector<CommitSummary> commits;
    bool has_more = false;

    bool operator==(const HistoryPage&) const = default;
};

// The nine NUL-terminated fields of one history record, followed by a record marker.
inline constexpr std::string_view log_format_argument =
    "--format=format:%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%ct%x00%s%x00%D%x00%x1e";
// The history record with a tenth field, the raw message, for a search of whole messages.
inline constexpr std::string_view message_search_format_argument =
    "--format=format:%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%ct%x00%s%x00%D%x00%B%x00%x1e";
inline constexpr std::string_view detail_format_argument =
    "--format=format:%H%x00%P%x00%an%x00%ae%x00%at%x00%cn%x00%ce%x00%ct%x00%D%x00%B";
// git's default set of decorating references, named outright so that log.excludeDecoration
// and log.initialDecorationSet cannot hide tags or add other references.
inline constexpr std::array<std::string_view, 5> decoration_arguments = {
    "--decorate-refs=HEAD", "--decorate-refs=refs/heads", "--decorate-refs=refs/remotes",
    "--decorate-refs=refs/stash", "--decorate-refs=refs/tags"};

// Non-empty ASCII bytes, or "<label> is missing or malformed".
Result<std::string> required_text(std::string_view bytes, std::string_view label);
// An optionally signed decimal that fits in 64 bits, or "<label> is malformed".
Result<std::int64_t> parse_timestamp(std::string_view bytes, std::string_view label);
// Full reference names separated by ", " (the readers pass --decorate=full).
std::vector<std::string> parse_decorations(std::string_view bytes);

// Takes the next complete record off the front of `output` and returns its fields, nine or,
// with the raw message, ten. The marker byte cannot frame a record on its own, since a message
// may contain it too; the fields can hold no NUL, so the record ends at the marker right after
// its last NUL. Returns nothing while the record is incomplete.
Result<std::optional<std::string_view>> take_record(std::string_view& output, int field_count = 9);
// Whether the query searches whole messages, which its records then carry.
bool searches_messages(const HistoryQuery& query);
// The arguments of the history's git log. `revision` is the commit the query's reference
// resolved to. A path filter's pathspecs need git's literal pathspecs off.
Result<std::vector<std::string>> log_arguments(const HistoryQuery& query,
                                               const std::optional<std::string>& revision);
// Nine NUL-separated fields of one history record.
Result<CommitSummary> parse_commit(std::string_view record);
// A full commit id: exactly 40 or 64 hexadecimal digits in either case.
Result<void> validate_commit_oid(std::string_view oid);
// The merges a query collapses: at most 64 full commit ids, none repeated in any letter case.
Result<void> check_collapsed_merges(std::span<const std::string> oids);

// Ten NUL-separated detail fields; the last one, the raw message, runs to the end.
Result<CommitDetail> parse_commit_detail(std::string_view output);
// NUL-terminated "added<TAB>deleted<TAB>path" records of `--numstat -z --no-renames`.
Result<std::vector<CommitFileChange>> parse_numstat_records(std::string_view output);
// A decimal count, or absent for "-" (a binary file).
Result<std::optional<std::uint64_t>> parse_numstat_count(std::string_view field);

// The `git show` arguments that print one commit's ten-field detail record.
std::vector<std::string> commit_detail_arguments(std::string_view oid);

// The commit's metadata and its per-file line counts: against its first parent, or every file
// of a root commit.
Result<CommitDetail> load_commit_detail(const command::GitCommandRunner& runner,
                                        const std::filesystem::path& repository_path,
                                        std::string_view oid);

// One open lane of the graph: a line waiting for the commit `oid` further down. Below a merge
// that a filtered history leaves out, one line stands for each commit the merge leads to: `also`
// holds the others, and the line splits where one of them is listed.
struct GraphLane {
    std::string oid;
    std::uint32_t color = 0;
    std::vector<std::string> also = {};

    bool operator==(const GraphLane&) const = default;
};

// The lane layout between two rows; it carries over from one page to the next.
struct LaneState {
    std::vector<GraphLane> lanes;
    std::uint32_t next_color = 0;
};

// Sets the commit's lane, colour, lane count and edges and moves the state below its row. The
// lanes a row ends in are the lanes the next row starts from, in the same places.
void place_commit(LaneState& state, CommitSummary& commit,
                  std::span<const std::string> graph_parents);
// Lets the lanes that wait for a commit the history does not deliver wait for all its parents
// instead, so that a filtered history connects each commit it lists to the listed commits above
// it that lead to it through the ones it leaves out. Two lanes may then wait for one commit; the
// next row joins them. A lane that led only to a left-out root stops at the next row.
void pass_over(LaneState& state, const CommitSummary& commit);

// Stops the history read that a session runs; shared by the session's cancellation slot and
// the reader's page calls, so that another thread can stop a page that holds the history lock.
// Besides git log it stops the auxiliary git command that the read runs at the moment.
class HistoryCancellationState {
  public:
    explicit HistoryCancellationState(std::shared_ptr<status_request::StatusRequest> request)
        : m_request(std::move(request)) {}

    // Cancels the request, which stops the history's git log, and the auxiliary command; true
    // when it stopped anything.
    bool cancel();

  private:
    friend class HistoryAuxiliaryCancellation;

    std::mutex m_mutex;
    bool m_cancelled = false;
    std::shared_ptr<status_request::StatusRequest> m_request;
    std::optional<command::GitCommandCancellation> m_auxiliary;
};

// Makes one auxiliary git command of a history read stoppable through the read's cancellation
// for as long as the guard lives; a read cancelled before stops the command at once.
class HistoryAuxiliaryCancellation {
  public:
    HistoryAuxiliaryCancellation(std::shared_ptr<HistoryCancellationState> state,
                                 command::GitCommandCancellation command);
    ~HistoryAuxiliaryCancellation();
    HistoryAuxiliaryCancellation(const HistoryAuxiliaryCancellation&) = delete;
    HistoryAuxiliaryCancellation& operator=(const HistoryAuxiliaryCancellation&) = delete;

  private:
    std::shared_ptr<HistoryCancellationState> m_state;
};

// One running git log of a history query, read page by page. The lane state carries over from
// one page to the next, and each page reads one commit ahead to know whether more follow.
class HistoryReader {
  public:
    // Longer records fail the page. A longer subject is cut, since one outsized commit must not
    // make the whole history unreadable.
    inline static constexpr std::size_t record_limit = 64 * 1048576;
    inline static constexpr std::size_t subject_limit = 1048576;

    // Starts git log for the query; `revision` is the commit its reference resolved to. The
    // cancellation must hold `request`; without one the reader makes its own.
    static Result<HistoryReader> start(
        const command::GitCommandRunner& runner, const std::filesystem::path& repository_path,
        HistoryQuery query, std::optional<std::string> revision,
        std::shared_ptr<status_request::StatusRequest> request,
        std::shared_ptr<HistoryCancellationState> cancellation = nullptr);

    Result<HistoryPage> page(std::uint32_t page_size);
    const HistoryQuery& query() const { return m_query; }
    // Whether a page has been read.
    bool started() const { return m_started; }

  private:
    HistoryReader(HistoryQuery query, command::GitCommandStream stream,
                  std::shared_ptr<status_request::StatusRequest> request,
                  merge_collapse::MergeCollapse collapse);

    // The next commit the history delivers, or nothing at its end.
    Result<std::optional<CommitSummary>> load_history();
    // `message` is the raw message when the query searches messages, else empty.
    bool matches_search(const CommitSummary& commit, std::string_view message) const;

    HistoryQuery m_query;
    command::GitCommandStream m_stream;
    std::shared_ptr<status_request::StatusRequest> m_request;
    // The search text trimmed and lower-cased; empty when the query does not search.
    std::string m_needle;
    // Bytes read from git that do not yet make a complete record.
    std::string m_pending;
    LaneState m_graph;
    std::optional<CommitSummary> m_lookahead;
    bool m_started = false;
    // git lists the commits of a followed file without the commits between them, so their
    // parents would open lanes that never close; such a history gets no graph.
    bool m_graph_enabled = true;
    merge_collapse::MergeCollapse m_collapse;
};

}  // namespace corvane::core::history
