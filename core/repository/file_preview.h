#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "git/command.h"
#include "git/error.h"
#include "history/request_registry.h"

namespace corvane::core::file_preview {

struct FilePreviewMetadata {
    std::uint64_t size = 0;
    // The blob's object id; absent for a working file.
    std::optional<std::string> oid;

    bool operator==(const FilePreviewMetadata&) const = default;
};

inline constexpr std::size_t max_metadata_bytes = 1024;
inline constexpr std::size_t max_revision_bytes = 4096;

// "Preview source changed; retry".
GitCoreError source_changed_error();
bool contains_nul(std::string_view text);

// The SHA-256 digest of a byte stream, fed in pieces.
class ContentHash {
  public:
    ContentHash();
    void update(std::string_view bytes);
    std::array<std::uint8_t, 32> finish();

  private:
    void block(const std::uint8_t* data);
    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_pending{};
    std::size_t m_pending_size = 0;
    std::uint64_t m_total = 0;
};

// One file of the repository at a revision or in the working tree, fixed by `metadata` and
// copied out by `export_to`, which refuses a source that changed in between. Copies go to new
// files in the core's private file folder.
class FilePreviewQuery {
  public:
    FilePreviewQuery(command::GitCommandRunner runner, std::filesystem::path root);

    // Nothing when there is no file to preview: no such path, a folder, a submodule, a
    // symbolic link or another special file.
    Result<std::optional<FilePreviewMetadata>> metadata(std::string_view revision,
                                                        std::string_view path, bool working);
    // Writes the fixed source to a new file; returns its size.
    Result<std::uint64_t> export_to(const std::filesystem::path& destination);
    void cancel() { m_requests.cancel(); }

  private:
    struct CommittedBlob {
        std::string oid;
        std::uint64_t size = 0;
    };
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        std::uint64_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileIdentity&) const;
    };
    struct WorkingFile {
        std::filesystem::path path;
        FileIdentity identity;
        std::array<std::uint8_t, 32> content_hash{};
    };
    using Source = std::variant<std::monostate, CommittedBlob, WorkingFile>;

    Result<std::string> read_metadata_output(
        const std::shared_ptr<status_request::StatusRequest>& request,
        std::vector<std::string> arguments, std::vector<std::int32_t> accepted_exit_codes);
    Result<std::optional<FilePreviewMetadata>> committed_metadata(
        const std::shared_ptr<status_request::StatusRequest>& request, std::string_view revision,
        std::string_view path);
    Result<std::optional<WorkingFile>> working_metadata(
        const std::shared_ptr<status_request::StatusRequest>& request, std::string_view path);
    Result<void> export_working(const status_request::StatusRequest& request,
                                const WorkingFile& source, int destination);
    // The canonical form of a working path, refused outside the repository.
    Result<std::filesystem::path> canonical_inside(const std::filesystem::path& path) const;

    const command::GitCommandRunner m_runner;
    const std::filesystem::path m_root;
    std::mutex m_state_mutex;
    Source m_source;
    // A copy is asked for by the user and may be large (a video, a design file): it ends when
    // git falls silent, never merely because it needs long.
    request_registry::RequestRegistry m_requests{"git file preview", true};
};

}  // namespace corvane::core::file_preview
