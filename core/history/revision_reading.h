#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "changes/diff.h"
#include "git/command.h"
#include "git/command_stream.h"
#include "git/error.h"
#include "git/status_request.h"
#include "history/history.h"
#include "history/request_registry.h"

namespace corvane::core::revision_reading {

// One changed file between two revisions, as git's raw listing gives it.
struct RevisionComparisonFile {
    // Empty on the side where the file is absent.
    std::string old_path;
    std::string new_path;
    std::string display_path;
    std::string old_mode;
    std::string new_mode;
    std::string old_oid;
    std::string new_oid;
    // Git's status token, a rename with its score ("R087").
    std::string status;

    bool operator==(const RevisionComparisonFile&) const = default;
};

// The raw contents of both sides of one file, each cut to a byte budget. An absent side is
// never truncated.
struct BinaryDiff {
    std::optional<std::string> old_data;
    std::optional<std::string> new_data;
    bool old_is_truncated = false;
    bool new_is_truncated = false;

    bool operator==(const BinaryDiff&) const = default;
};

struct LineHistoryEntry {
    history::CommitSummary commit;
    diff::DiffDocument diff;

    bool operator==(const LineHistoryEntry&) const = default;
};

struct LineHistoryPage {
    std::vector<LineHistoryEntry> entries;
    std::uint32_t next_offset = 0;
    bool has_more = false;

    bool operator==(const LineHistoryPage&) const = default;
};

inline constexpr std::size_t max_comparison_files = 100000;
inline constexpr std::uint64_t max_diff_bytes = 104857600;
inline constexpr std::uint64_t max_blob_bytes = 26214400;

// Where and under which request one call of a reading object runs git.
struct QueryRun {
    const command::GitCommandRunner& runner;
    const std::filesystem::path& working_directory;
    std::shared_ptr<status_request::StatusRequest> request;
};

// 1 to 32768 bytes, no NUL, and every "/"-component a plain, non-empty name.
Result<void> validate_revision_path(std::string_view path);
// Lossy UTF-8 with line feeds, carriage returns and tabs shown as escapes.
std::string display_path(std::string_view path);
// The commit a revision expression names, as git prints its id.
Result<std::string> resolve_commit(const QueryRun& run, std::string_view revision);
Result<command::GitCommandStream> run_query_command(const QueryRun& run,
                                                    std::vector<std::string> arguments);
// The whole output; more than `limit` bytes is an error.
Result<std::string> read_query_output(const QueryRun& run, std::vector<std::string> arguments,
                                      std::size_t limit);
// A blob's first `limit` bytes and whether it was longer; nothing for a side that is absent or
// not a file or symbolic link.
Result<std::optional<std::pair<std::string, bool>>> read_blob(const QueryRun& run,
                                                              std::string_view mode,
                                                              std::string_view oid,
                                                              std::size_t limit);
// The NUL-separated output of "diff --raw -z".
Result<std::vector<RevisionComparisonFile>> parse_comparison_listing(std::string_view output);
// The output of the line-range log: every commit with its patch.
Result<std::vector<LineHistoryEntry>> parse_line_history(std::string_view output);

class RevisionComparisonQuery;
class LineHistoryQuery;

// What differs between two revisions: the file list, read once.
class RevisionComparison : public std::enable_shared_from_this<RevisionComparison> {
  public:
    RevisionComparison(command::GitCommandRunner runner, std::filesystem::path working_directory,
                       std::string base_oid, std::string target_oid,
                       std::vector<RevisionComparisonFile> files, bool renames_skipped);

    const std::string& base_oid() const { return m_base_oid; }
    const std::string& target_oid() const { return m_target_oid; }
    const std::vector<RevisionComparisonFile>& files() const { return m_files; }
    // git found more candidates than diff.renameLimit allows and listed renamed files as
    // deleted and added ones.
    bool renames_skipped() const { return m_renames_skipped; }
    std::shared_ptr<RevisionComparisonQuery> query() const;

  private:
    friend class RevisionComparisonQuery;
    const command::GitCommandRunner m_runner;
    const std::filesystem::path m_working_directory;
    const std::string m_base_oid;
    const std::string m_target_oid;
    const std::vector<RevisionComparisonFile> m_files;
    const bool m_renames_skipped;
};

// Loads one file of a comparison at a time; cancel stops it for good.
class RevisionComparisonQuery {
  public:
    explicit RevisionComparisonQuery(std::shared_ptr<const RevisionComparison> comparison);

    Result<diff::DiffDocument> diff(std::uint32_t index, std::uint64_t max_bytes);
    Result<BinaryDiff> blobs(std::uint32_t index, std::uint64_t max_bytes);
    void cancel() { m_requests.cancel(); }

  private:
    // Starts the read of one file, superseding the read before, and checks its index.
    Result<QueryRun> begin(std::uint32_t index);

    std::shared_ptr<const RevisionComparison> m_comparison;
    request_registry::RequestRegistry m_requests{"git revision reading", true};
};

// One range of lines of one file at one commit.
class LineHistorySession : public std::enable_shared_from_this<LineHistorySession> {
  public:
    LineHistorySession(command::GitCommandRunner runner, std::filesystem::path working_directory,
                       std::string oid, std::string path, std::uint32_t start, std::uint32_t end);

    const std::string& oid() const { return m_oid; }
    std::shared_ptr<LineHistoryQuery> query() const;

  private:
    friend class LineHistoryQuery;
    const command::GitCommandRunner m_runner;
    const std::filesystem::path m_working_directory;
    const std::string m_oid;
    const std::string m_path;
    const std::uint32_t m_start;
    const std::uint32_t m_end;
};

// Reads the line history in pages by offset; each page re-runs git from the newest commit.
class LineHistoryQuery {
  public:
    explicit LineHistoryQuery(std::shared_ptr<const LineHistorySession> session);

    Result<LineHistoryPage> page(std::uint32_t offset, std::uint32_t page_size);
    void cancel() { m_requests.cancel(); }

  private:
    std::shared_ptr<const LineHistorySession> m_session;
    request_registry::RequestRegistry m_requests{"git revision reading", true};
};

// The read-only questions about committed history outside the history page.
class RevisionReadingQuery {
  public:
    RevisionReadingQuery(command::GitCommandRunner runner, std::filesystem::path working_directory);

    Result<std::shared_ptr<RevisionComparison>> compare(std::string_view base,
                                                        std::string_view target);
    Result<std::shared_ptr<LineHistorySession>> line_history(std::string_view revision,
                                                             std::string path, std::uint32_t start,
                                                             std::uint32_t end);
    void cancel() { m_requests.cancel(); }

  private:
    const command::GitCommandRunner m_runner;
    const std::filesystem::path m_working_directory;
    request_registry::RequestRegistry m_requests{"git revision reading", true};
};

}  // namespace corvane::core::revision_reading
