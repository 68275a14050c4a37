#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "git/error.h"
#include "git/status_request.h"

namespace corvane::core::archive_preview {

struct ArchiveEntry {
    // The entry's name without trailing slashes, in its visible form (see text::display_name):
    // a name need not be UTF-8, and may hold any byte a Linux file name can.
    std::string path;
    // The uncompressed size the central directory gives.
    std::uint64_t size = 0;
    bool directory = false;

    bool operator==(const ArchiveEntry&) const = default;
};

inline constexpr std::uint64_t max_entries = 20000;
inline constexpr std::uint64_t max_expanded_bytes = 2147483648;

// "ZIP: <the reader's text>".
GitCoreError map_zip_error(std::string_view reader_text);

// One ZIP archive on disk, listed when it holds only files and folders (no links, special files
// or encryption), and unpacked when, besides, every entry lands inside the chosen folder and no
// two of them would be the same file there. Unpacked files keep their entry's read and write
// bits (0644 where it has none) under the umask, never an execute bit, and its modification
// time; folders are 0777 under the umask. The query times out 120 seconds after it was made.
class ArchivePreviewQuery {
  public:
    explicit ArchivePreviewQuery(std::filesystem::path archive);

    Result<std::vector<ArchiveEntry>> list();
    // Unpacks into a new folder; nothing of it is left when unpacking fails.
    Result<std::uint64_t> extract(const std::filesystem::path& destination);
    // True for the first call.
    bool cancel() { return m_request->cancel(); }

  private:
    const std::filesystem::path m_archive;
    const std::shared_ptr<status_request::StatusRequest> m_request;
};

}  // namespace corvane::core::archive_preview
