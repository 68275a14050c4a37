#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "changes/status_preload.h"
#include "git/command.h"
#include "git/error.h"
#include "git/status_request.h"

// The process-wide status cache: git status runs on a private copy of the repository's index,
// refreshed by git and reused while a fingerprint of everything status depends on (the index,
// HEAD and its references, the packed references, every configuration file, the git executable)
// stays the same. Whenever that cannot be done safely, plain git status runs instead; the
// repository's own index is never written.
namespace corvane::core::status_index_cache {

using status_preload::Timestamp;

inline constexpr std::uint64_t fingerprint_limit = 67108864;
inline constexpr std::uint64_t preload_minimum_entries = 10000;

struct Key {
    std::filesystem::path root_path;
    std::filesystem::path git_dir;
    std::filesystem::path common_dir;
    std::filesystem::path git_executable;
    bool in_app_sandbox = false;
    bool isolate_environment = false;
    bool operator==(const Key&) const = default;
};

// What proves a file the same one, unchanged.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    Timestamp modified;
    Timestamp changed;
    bool operator==(const FileIdentity&) const = default;
};

// A file's complete content with the identity it had while it was read.
struct FileSnapshot {
    std::string content;
    FileIdentity identity;
    bool operator==(const FileSnapshot&) const = default;
};

// The index's complete content, shared by the fingerprints that found it unchanged, with the
// identity it had while it was read. Equal when identity and bytes are.
struct IndexSnapshot {
    std::shared_ptr<const std::string> content;
    FileIdentity identity;
    bool operator==(const IndexSnapshot& other) const;
};

struct Source {
    std::filesystem::path path;
    // Nothing when the file does not exist.
    std::optional<FileSnapshot> snapshot;
    bool operator==(const Source&) const = default;
};

struct Fingerprint {
    IndexSnapshot index;
    FileIdentity git;
    // "config --null --list --show-origin", as bytes.
    std::string listing;
    // Sorted by path, without duplicates.
    std::vector<Source> sources;
    bool operator==(const Fingerprint&) const = default;
};

// The status output of git, through the cache when it can be used safely.
Result<command::CommandOutput> load_status(
    const std::filesystem::path& root_path, const std::filesystem::path& git_dir,
    const std::filesystem::path& common_dir, const command::GitCommandRunner& runner,
    const std::shared_ptr<status_request::StatusRequest>& request);

// A private copy of an index, written while the index is read: each part goes to the file as
// soon as it is in memory, on a thread of its own, so that the copy costs little more than the
// read and holds exactly the bytes read.
class IndexCopy {
  public:
    // `open` makes the file once an index is read; an invalid descriptor when it cannot.
    explicit IndexCopy(std::function<unique_fd::UniqueFd()> open);
    ~IndexCopy();
    IndexCopy(const IndexCopy&) = delete;
    IndexCopy& operator=(const IndexCopy&) = delete;

    // The read of the index hands over its content in order, between `begin` and `finish`; the
    // parts must stay in memory until `finish` returns.
    void begin();
    void append(std::string_view part);
    // Waits for the writes and gives the file the index's modification time.
    void finish(Timestamp modified);
    // Whether the file holds the whole index and its modification time.
    bool written() const { return m_written; }

  private:
    void write_parts();
    bool write_part(std::string_view part);

    std::function<unique_fd::UniqueFd()> m_open;
    unique_fd::UniqueFd m_fd;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string_view> m_parts;
    bool m_ended = false;
    bool m_failed = false;
    bool m_written = false;
    std::thread m_writer;
};

// Nothing when the fast path is impossible. Index bytes equal to those of `previous` were
// accepted before and are not parsed again. An index that is not `previous`'s is written to
// `copy` while it is read. With `deferred_acceptance` new bytes are checked on another thread and
// the answer is left there: the fingerprint then holds only once it answers true (no answer
// pending means the index was accepted).
Result<std::optional<Fingerprint>> compute_fingerprint(
    const Key& key, const command::GitCommandRunner& runner,
    const std::shared_ptr<status_request::StatusRequest>& request,
    const Fingerprint* previous = nullptr, IndexCopy* copy = nullptr,
    std::future<bool>* deferred_acceptance = nullptr);

// Nothing when the path does not exist. A symbolic link, anything but a regular file, a file
// above the limit and a file that changes while it is read are errors.
Result<std::optional<FileSnapshot>> check_source_unchanged(const std::filesystem::path& path,
                                                           std::uint64_t limit);

bool config_uses_sha256(std::string_view listing);
bool config_uses_reftable(std::string_view listing);

// Whether git stats the index entries on its own threads before it refreshes them
// (core.preloadIndex, on unless the listing's last value is false).
bool config_preloads_index(std::string_view listing);

// Whether the environment names another repository layout, so that only plain status is safe.
bool environment_selects_plain_status();

}  // namespace corvane::core::status_index_cache
