#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "changes/diff.h"
#include "git/command.h"
#include "git/command_stop.h"
#include "git/error.h"
#include "git/status_request.h"

// The pieces of a previewed hunk or line discard: the cancellable preparation, its git runs, the
// fingerprint of the file that both phases compare, and the proof that the hunk is current.
namespace corvane::core::discard {

// The largest file, index version and discard result that a line discard handles, in bytes.
inline constexpr std::uint64_t SNAPSHOT_LIMIT = 8388608;
// How long a prepared discard may wait for its commit.
inline constexpr std::chrono::seconds PREPARED_LIFETIME{300};

// One file at one moment: its working-tree bytes (UTF-8 text without NUL), its index record as
// "ls-files --stage -z" prints it, HEAD as "rev-parse --verify HEAD" prints it (empty on an
// unborn branch), and its file type and permission bits.
struct DiscardSources {
    std::string content;
    std::string index_entry;
    std::string head;
    std::uint32_t mode = 0;
    bool operator==(const DiscardSources&) const = default;
};

// What the confirmation shows: the whole file before and after the discard, and how many of the
// chosen lines go away and come back.
struct DiscardPreview {
    std::uint64_t token = 0;
    diff::DiffDocument diff;
    std::uint32_t removed_additions = 0;
    std::uint32_t restored_deletions = 0;
    bool operator==(const DiscardPreview&) const = default;
};

// A discard whose result the user saw; applied only while its sources still hold.
struct PreparedDiscard {
    std::string path;
    // The hunk as the user chose it, to find it again in the file's diff.
    std::string hunk_patch;
    // What is applied in reverse: the hunk or its chosen lines, anchored where the file has them.
    std::string apply_patch;
    DiscardSources sources;
    // The file as git apply wrote it in the scratch tree, and as the discard leaves it.
    std::string applied_content;
    std::string expected_content;
    std::chrono::steady_clock::time_point prepared_at;
    diff::DiffOptions options;
    std::uint64_t token = 0;
};

// Whether an entry prepared at `prepared_at` is too old to commit at `now`: exactly the lifetime
// still counts.
bool prepared_entry_expired(std::chrono::steady_clock::time_point prepared_at,
                            std::chrono::steady_clock::time_point now);

// The cancellation of one running preparation, shared between the thread that prepares and
// the one that may cancel it. Once cancelled it stays cancelled.
class DiscardPreparation {
  public:
    // Stops the request and the child of the run in progress, if any.
    void cancel();
    bool is_cancelled() const { return m_cancelled.load(); }

    // The request of the next git run, already cancelled when the preparation is.
    Result<std::shared_ptr<status_request::StatusRequest>> begin_request(
        const command::GitCommandRunner& runner);
    // Keeps the stop handle of the child just started; a cancelled preparation stops it at once.
    void attach_child(command::GitCommandCancellation child);

  private:
    std::atomic<bool> m_cancelled{false};
    // Separate locks: cancel takes them one after the other, never together.
    std::mutex m_request_mutex;
    std::shared_ptr<status_request::StatusRequest> m_request;
    std::mutex m_child_mutex;
    std::optional<command::GitCommandCancellation> m_child;
};

// CommandCancelled "discard preview" once the preparation is cancelled.
Result<void> check_preview_cancelled(const DiscardPreparation& preparation);

// The standard output of a read-only git run of the preparation, at most `limit` bytes; more is
// an error. A run that ends after a cancel counts as cancelled.
Result<std::string> run_preview(DiscardPreparation& preparation,
                                const command::GitCommandRunner& runner,
                                const std::filesystem::path& directory,
                                std::vector<std::string> arguments,
                                std::vector<std::int32_t> accepted_exit_codes, std::uint64_t limit);

// Applies the patch in reverse, or with `check` only tests that it would apply. `git_options`
// go before "apply", to let a copy of the file be patched with the repository's own settings.
Result<void> run_reverse_apply(DiscardPreparation& preparation,
                               const command::GitCommandRunner& runner,
                               const std::filesystem::path& directory,
                               const std::vector<std::string>& git_options, std::string_view patch,
                               const diff::DiffOptions& options, bool check);

// Refuses everything a line discard does not support and takes the file's fingerprint.
Result<DiscardSources> check_sources(const std::filesystem::path& root,
                                     const std::filesystem::path& git_dir, std::string_view path,
                                     DiscardPreparation& preparation,
                                     const command::GitCommandRunner& runner);

// The file's unstaged diff as it is now; StalePatch unless one of its hunks is `patch` byte for
// byte.
Result<diff::DiffDocument> find_current_hunk(const std::filesystem::path& root,
                                             std::string_view path, std::string_view patch,
                                             const diff::DiffOptions& options,
                                             DiscardPreparation& preparation,
                                             const command::GitCommandRunner& runner);

}  // namespace corvane::core::discard
