#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// What the entries of all repositories may hold in memory together: an entry for each open
// repository, so that none reads with plain git and pays for stale stat data on every refresh,
// unless their indexes are huge. Beyond it the least recently read entries go first.
inline constexpr std::uint64_t default_memory_limit = 268435456;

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

// Sets the bound on what the entries hold together; entries already made stay until a new one
// needs their room.
void set_memory_limit(std::uint64_t bytes);

// The status output of git, through the cache when it can be used safely.
Result<command::CommandOutput> load_status(
    const std::filesystem::path& root_path, const std::filesystem::path& git_dir,
    const std::filesystem::path& common_dir, const command::GitCommandRunner& runner,
    const std::shared_ptr<status_request::StatusRequest>& request);

// The private copy of an index that is not the previous one, made from the open index file
// before git runs. Reading the index into memory, checking it in full and comparing it with the
// copy are left to another thread while git runs, and settled afterwards.
class IndexCopy {
  public:
    enum class Made { copied, refused, failed };
    enum class Settled { accepted, refused, changed, unordered };

    // `open` makes the file, for reading and writing; an invalid descriptor when it cannot.
    explicit IndexCopy(std::function<unique_fd::UniqueFd()> open);
    ~IndexCopy();
    IndexCopy(const IndexCopy&) = delete;
    IndexCopy& operator=(const IndexCopy&) = delete;

    // Copies the index open at `index`, with `identity`, gives the copy the index's modification
    // time and checks the copy's layout; `refused` when the fast path does not accept it. Once
    // copied, the rest of the reading goes on on another thread.
    Made make(unique_fd::UniqueFd index, const FileIdentity& identity,
              const std::filesystem::path& path);
    // Whether the copy holds the whole index and its modification time.
    bool written() const { return m_written; }
    // Waits for that reading and puts the index's bytes into `snapshot` when they are accepted;
    // `changed` when the index changed while it was read or the copy does not hold exactly its
    // bytes, `unordered` when its entries are out of order. Only once after `make` copied.
    Settled settle(IndexSnapshot& snapshot);

  private:
    struct Pending {
        Settled settled;
        std::shared_ptr<const std::string> content;
    };
    std::function<unique_fd::UniqueFd()> m_open;
    // Declared before the reading that uses it, so that it is closed only after that has ended.
    unique_fd::UniqueFd m_copy;
    std::future<Pending> m_pending;
    bool m_written = false;
};

// Nothing when the fast path is impossible. Index bytes equal to those of `previous` were
// accepted before and are not parsed again. An index that is not `previous`'s is copied to
// `copy` when one is given: when `copy->written()`, the fingerprint's index bytes are missing
// until `copy->settle` puts them in, and it holds only if that accepts them.
Result<std::optional<Fingerprint>> compute_fingerprint(
    const Key& key, const command::GitCommandRunner& runner,
    const std::shared_ptr<status_request::StatusRequest>& request,
    const Fingerprint* previous = nullptr, IndexCopy* copy = nullptr);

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
