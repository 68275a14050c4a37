#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "changes/diff.h"
#include "git/command.h"
#include "git/command_stream.h"
#include "git/error.h"
#include "history/request_registry.h"

namespace corvane::core::commit_tree {

enum class CommitTreeEntryKind : std::uint8_t { file, directory, symlink, gitlink };

struct CommitTreeEntry {
    // Repository-relative, as git listed it.
    std::string path;
    std::string display_path;
    std::string name;
    std::string mode;
    CommitTreeEntryKind kind = CommitTreeEntryKind::file;
    std::string oid;
    // A blob's size; absent for other objects.
    std::optional<std::uint64_t> size;

    bool operator==(const CommitTreeEntry&) const = default;
};

struct CommitTreePage {
    std::vector<CommitTreeEntry> entries;
    std::uint32_t next_offset = 0;
    bool has_more = false;

    bool operator==(const CommitTreePage&) const = default;
};

struct CommitTreePreview {
    CommitTreeEntry entry;
    std::string bytes;
    bool is_truncated = false;

    bool operator==(const CommitTreePreview&) const = default;
};

inline constexpr std::uint32_t max_directory_offset = 100000;
inline constexpr std::uint32_t max_directory_page = 500;
inline constexpr std::uint64_t max_preview_bytes = 10485760;
inline constexpr std::uint64_t max_parent_diff_bytes = 104857600;

// At most 32768 bytes, no NUL, and "/"-separated plain names; the empty path only when
// `allow_root` is set.
Result<void> validate_tree_path(std::string_view path, bool allow_root);
// One "ls-tree -l -z" record, its NUL included.
Result<CommitTreeEntry> parse_tree_entry(std::string_view record);

class CommitTreeQuery;

// One commit whose tree is browsed; fixed once opened.
class CommitTreeSession : public std::enable_shared_from_this<CommitTreeSession> {
  public:
    // The commit must be named by its full object id.
    static Result<std::shared_ptr<CommitTreeSession>> open(command::GitCommandRunner runner,
                                                           std::filesystem::path working_directory,
                                                           std::string_view commit_id);

    CommitTreeSession(command::GitCommandRunner runner, std::filesystem::path working_directory,
                      std::string oid, std::vector<std::string> parents);

    const std::string& oid() const { return m_oid; }
    const std::vector<std::string>& parents() const { return m_parents; }
    std::shared_ptr<CommitTreeQuery> query() const;

  private:
    friend class CommitTreeQuery;
    using Listing = std::shared_ptr<const std::vector<CommitTreeEntry>>;
    // A commit's folders never change: each is listed once and paged from memory, the last few
    // kept, so that a folder of thousands of entries does not run ls-tree for every page.
    static constexpr std::size_t kept_listings = 4;
    Listing listing(const std::string& path) const;
    void keep_listing(const std::string& path, Listing listing) const;

    const command::GitCommandRunner m_runner;
    const std::filesystem::path m_working_directory;
    const std::string m_oid;
    const std::vector<std::string> m_parents;
    mutable std::mutex m_listings_mutex;
    mutable std::map<std::string, Listing> m_listings;
    mutable std::vector<std::string> m_listing_order;
};

// Directory pages, previews and parent diffs of one session; cancel stops it for good.
class CommitTreeQuery {
  public:
    explicit CommitTreeQuery(std::shared_ptr<const CommitTreeSession> session);

    // The empty path is the root folder.
    Result<CommitTreePage> directory_page(std::string_view path, std::uint32_t offset,
                                          std::uint32_t page_size);
    Result<CommitTreePreview> preview(std::string_view path, std::uint64_t limit);
    Result<diff::DiffDocument> parent_diff(std::string_view path, std::uint32_t parent_index,
                                           std::uint64_t limit);
    void cancel() { m_requests.cancel(); }

  private:
    // Every entry of one folder, in git's order.
    Result<std::vector<CommitTreeEntry>> list_directory(std::string_view path);
    Result<command::GitCommandStream> start_stream(
        std::vector<std::string> arguments,
        std::shared_ptr<status_request::StatusRequest>& request);
    // The first `limit` bytes of a run's output, cancellation checked afterwards.
    Result<command::StreamPrefix> read_prefix(std::vector<std::string> arguments,
                                              std::size_t limit);

    std::shared_ptr<const CommitTreeSession> m_session;
    request_registry::RequestRegistry m_requests{"git commit tree"};
};

}  // namespace corvane::core::commit_tree
