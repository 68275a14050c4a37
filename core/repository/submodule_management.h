#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "git/command.h"
#include "git/error.h"
#include "git/status_request.h"
#include "repository/submodule_records.h"

// Read questions about submodules: the list of a repository's submodules and the details of one
// selected submodule, answered from ".gitmodules" (always through git's configuration reader),
// the index, the trees and the submodule checkouts. Nothing here changes the repository.
namespace corvane::core::repository::submodule_management {

// `unavailable`: git cannot tell the state of what ".gitmodules" declares (no submodule commit
// at the path, a path that is not a plain one); the entry is listed with the reason.
enum class SubmoduleState : std::uint8_t {
    current,
    uninitialized,
    modified,
    conflicted,
    unavailable
};

// `name` is the bytes git wrote, the key of the submodule's values when it goes back to git;
// `display_name` is how it is shown.
struct SubmoduleInfo {
    std::string name;
    text::ShownName display_name;
    std::string path;
    std::string display_path;
    bool is_lossy_display = false;
    std::string url;
    std::optional<std::string> branch;
    std::string head_oid;
    SubmoduleState state = SubmoduleState::current;
    // Why the state is unavailable: a complete sentence.
    std::optional<std::string> problem;
    bool operator==(const SubmoduleInfo&) const = default;
};

enum class SubmoduleComparisonScope : std::uint8_t { head_to_index, index_to_worktree };

enum class SubmoduleRemoteStatus : std::uint8_t {
    known_at_remote,
    not_at_known_remote,
    no_remote_refs,
    unavailable,
};

struct SubmoduleDetails {
    std::string path;
    std::string url;
    std::optional<std::string> repository_path;
    std::optional<std::string> parent_head_oid;
    std::optional<std::string> head_gitlink_oid;
    std::optional<std::string> index_oid;
    std::optional<std::string> worktree_oid;
    std::optional<std::string> old_oid;
    std::optional<std::string> new_oid;
    SubmoduleComparisonScope scope = SubmoduleComparisonScope::head_to_index;
    bool has_local_changes = false;
    bool objects_available = false;
    std::vector<SubmoduleCommit> commits;
    bool commits_truncated = false;
    SubmoduleRemoteStatus remote_status = SubmoduleRemoteStatus::unavailable;
    std::uint64_t unpublished_count = 0;
    bool operator==(const SubmoduleDetails&) const = default;
};

// What a new submodule is added from and where; the path as bytes, relative to the worktree.
struct SubmoduleAddOptions {
    std::string url;
    std::string path;
    std::optional<std::string> branch;
    bool operator==(const SubmoduleAddOptions&) const = default;
};

// One record of "submodule status".
struct SubmoduleStatusRecord {
    std::string oid;
    SubmoduleState state = SubmoduleState::current;
    bool operator==(const SubmoduleStatusRecord&) const = default;
};

inline constexpr std::uint32_t MAX_COMMIT_LIMIT = 1000;
inline constexpr std::uint32_t MAX_NESTED_DEPTH = 16;
inline constexpr std::size_t MAX_NESTED_ENTRIES = 128;

// One list or details query. All its git runs share one request: one read budget and one
// cancellation. A cancelled or exhausted query stays so; a new query reads again.
class SubmoduleQuery {
  public:
    SubmoduleQuery(command::GitCommandRunner runner, std::filesystem::path root, std::string path,
                   std::string expected_url, std::shared_ptr<status_request::StatusRequest> request,
                   bool is_bare);

    Result<std::vector<SubmoduleInfo>> list() const;
    // The selected submodule; `limit` commits at most (1 to 1000).
    Result<SubmoduleDetails> details(SubmoduleComparisonScope scope, std::uint32_t limit) const;
    // Stops the running git child; every later call fails as cancelled.
    void cancel() const;

    const command::GitCommandRunner& runner() const { return m_runner; }
    const std::filesystem::path& root() const { return m_root; }
    const std::string& path() const { return m_path; }
    const std::string& expected_url() const { return m_expected_url; }
    const std::shared_ptr<status_request::StatusRequest>& request() const { return m_request; }
    bool is_bare() const { return m_is_bare; }

  private:
    command::GitCommandRunner m_runner;
    std::filesystem::path m_root;
    std::string m_path;
    std::string m_expected_url;
    std::shared_ptr<status_request::StatusRequest> m_request;
    bool m_is_bare = false;
};

// A read-only git run under the query's request, refused once the request is cancelled or spent,
// and refused when standard output is longer than `stdout_limit`.
Result<command::CommandOutput> run_query_command(const SubmoduleQuery& query,
                                                 const std::filesystem::path& directory,
                                                 std::vector<std::string> arguments,
                                                 std::vector<std::int32_t> accepted_exit_codes,
                                                 std::size_t stdout_limit);
// A yes-or-no run: nothing when git exits with one of `absent_exit_codes`.
Result<std::optional<command::CommandOutput>> run_probe_command(
    const SubmoduleQuery& query, const std::filesystem::path& directory,
    std::vector<std::string> arguments, const std::vector<std::int32_t>& absent_exit_codes);

// The path declarations of the ".gitmodules" file in `directory`.
Result<std::vector<SubmodulePathRecord>> list_gitmodules(const SubmoduleQuery& query,
                                                         const std::filesystem::path& directory,
                                                         std::size_t stdout_limit);
// One value ("url", "branch") of a declared submodule; nothing when unset or empty.
Result<std::optional<std::string>> read_gitmodules_value(const SubmoduleQuery& query,
                                                         std::string_view name,
                                                         std::string_view key);
// Proves that ".gitmodules" still declares the selected path with the URL the user saw.
Result<void> verify_selected_submodule(const SubmoduleQuery& query);

// The parent repository's HEAD commit; nothing on an unborn branch.
Result<std::optional<std::string>> read_parent_head(const SubmoduleQuery& query);
// Whether `oid` is known to a remote of the checkout in `directory`.
Result<void> read_remote_status(const SubmoduleQuery& query, const std::filesystem::path& directory,
                                std::string_view oid, SubmoduleDetails& details);
// Whether removing the checkout in `directory` would lose files: changes, untracked or ignored
// files, here or in nested submodules.
Result<bool> check_safe_removal(const SubmoduleQuery& query, const std::filesystem::path& directory,
                                std::uint32_t depth);

// The first record of "submodule status" output, for ids of `oid_length` digits.
Result<SubmoduleStatusRecord> parse_status_line(std::string_view output, std::size_t oid_length);

}  // namespace corvane::core::repository::submodule_management
