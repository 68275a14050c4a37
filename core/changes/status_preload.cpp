/*
 * Flags entries of a private index copy assume-valid once statx shows that their files still match
 * the stat data recorded in the index. `prepare` parses the index, groups its entries by directory
 * and lets worker threads read each directory and compare its files. Entries that differ only in
 * the device number are settled by one small git run on a one-entry index. If at least nine tenths
 * of the entries that need a proof have one, and the root and the directories read still look the
 * same, the flagged copy is renamed over the private index. `Prepared::valid` repeats that
 * directory check later with the same worker pool. An unusable result declines the preload, while
 * errors of the request are passed on.
 */
#include "changes/status_preload.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>
#include <utility>
#include <variant>

#include "changes/status_index.h"

namespace corvane::core::status_preload {
namespace {

using unique_fd::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr std::size_t max_workers = 16;
constexpr std::size_t bulk_buffer_size = 262144;
// In git's index flags these bits are the extended flag (0x4000) and the merge stage (0x3000). An
// entry with any of them set is left unproved, so conflicted paths stay with git.
constexpr std::uint16_t unmarkable_flags = 0x7000;
constexpr std::uint16_t assume_valid_flag = 0x8000;

// An entry as the scanner looks it up: the last component of its path, and the offset of the entry
// in the index bytes, from which the fixed fields are read. The name is a view into those bytes,
// which must outlive it.
struct GroupItem {
    std::string_view name;
    std::uint64_t entry_start = 0;
};

// The entries directly inside one directory, not those below it. `items` must be sorted by name,
// because `check_file` searches it by bisection.
struct Group {
    std::string_view directory;
    std::vector<GroupItem> items;
};

// What one worker collected, or after merging all of them. `unchanged` and `device_mismatch` hold
// entry offsets and share none: the second takes those whose stat data matches in everything but
// the device.
struct Scan {
    std::vector<std::uint64_t> unchanged;
    std::vector<std::uint64_t> device_mismatch;
    std::vector<Witness> witnesses;
    std::uint64_t bulk_calls = 0;
};

// A directory that changed while it was read, or whose listing could not be trusted.
struct Abandon {};

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes an open descriptor rather than a path, so the identity belongs to the very directory being
// read even if its path is replaced meanwhile.
std::optional<DirectoryIdentity> identity_of(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    return DirectoryIdentity{status.st_dev,
                             status.st_ino,
                             {status.st_mtim.tv_sec, status.st_mtim.tv_nsec},
                             {status.st_ctim.tv_sec, status.st_ctim.tv_nsec}};
}

// A file's identity and size, read without following a symbolic link.
std::optional<std::pair<DirectoryIdentity, std::int64_t>> file_identity(
    const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return std::pair(DirectoryIdentity{status.st_dev,
                                       status.st_ino,
                                       {status.st_mtim.tv_sec, status.st_mtim.tv_nsec},
                                       {status.st_ctim.tv_sec, status.st_ctim.tv_nsec}},
                     static_cast<std::int64_t>(status.st_size));
}

// Proves entries of one group unchanged against what statx reports for its files.
class GroupScanner {
  public:
    // Keeps views and references only, apart from its own read buffer: the index bytes, the root
    // descriptor and the request pointer must outlive it. Each worker makes its own scanner, so
    // the buffer needs no lock.
    GroupScanner(std::string_view index, int root, std::int64_t index_seconds,
                 const std::shared_ptr<status_request::StatusRequest>& request)
        : m_index(index), m_root(root), m_index_seconds(index_seconds), m_request(request) {
        m_buffer.resize(bulk_buffer_size);
    }

    std::variant<std::monostate, Abandon, GitCoreError> scan(const Group& group, Scan& scan) {
        if (auto checked = m_request->check(); !checked) {
            return checked.error();
        }
        const std::string directory =
            group.directory.empty() ? std::string(".") : std::string(group.directory);
        UniqueFd fd = open_directory(m_root, directory);
        // A directory that cannot be opened, such as a deleted one, does not end the preload. It
        // proves nothing and leaves no witness, so the caller counts all its entries as unproved.
        if (!fd) {
            return std::monostate{};
        }
        const auto before = identity_of(fd.get());
        if (!before) {
            return Abandon{};
        }
        while (true) {
            if (auto checked = m_request->check(); !checked) {
                return checked.error();
            }
            // Each call overwrites the buffer, so names from one batch must be used up before the
            // next call. Zero means the end of the directory.
            const long count =
                ::syscall(SYS_getdents64, fd.get(), m_buffer.data(), m_buffer.size());
            ++scan.bulk_calls;
            if (count < 0) {
                return Abandon{};
            }
            if (count == 0) {
                break;
            }
            if (!walk_records(fd.get(), group, static_cast<std::size_t>(count), scan)) {
                return Abandon{};
            }
        }
        const auto after = identity_of(fd.get());
        // If names came or went during the read, the listing may mix old and new states. Equal
        // identities on both sides tie the whole listing to one state, and only then does the
        // directory become a witness.
        if (!after || *after != *before) {
            return Abandon{};
        }
        scan.witnesses.push_back({std::string(group.directory), *before});
        return std::monostate{};
    }

  private:
    // False for a record that does not fit the returned data.
    bool walk_records(int fd, const Group& group, std::size_t count, Scan& scan) {
        // The kernel's record: 8-byte inode, 8-byte offset, 2-byte length, type, name.
        constexpr std::size_t length_offset = 16;
        constexpr std::size_t type_offset = 18;
        constexpr std::size_t name_offset = 19;
        std::size_t offset = 0;
        while (offset < count) {
            // A record needs its 19 fixed bytes and at least the name's NUL, so 20 in all. The
            // same minimum on `length` below also guarantees that `offset` advances and the loop
            // ends.
            if (count - offset < name_offset + 1) {
                return false;
            }
            std::uint16_t length = 0;
            // Copied out bytewise because the buffer is a plain char array; the length is in the
            // machine's own byte order.
            std::memcpy(&length, m_buffer.data() + offset + length_offset, sizeof length);
            if (length < name_offset + 1 || length > count - offset) {
                return false;
            }
            const unsigned char type = static_cast<unsigned char>(m_buffer[offset + type_offset]);
            const char* name_start = m_buffer.data() + offset + name_offset;
            // The search stays within this record. For "a.c" the record needs 19 + 4 = 23 bytes,
            // which the kernel pads to 24, so the name ends at the NUL and not at the record's
            // end.
            const auto* nul =
                static_cast<const char*>(std::memchr(name_start, '\0', length - name_offset));
            if (nul == nullptr) {
                return false;
            }
            const std::string_view name(name_start, static_cast<std::size_t>(nul - name_start));
            // Advanced before the filter, so that `continue` moves on to the next record. `name`
            // still points at the current one.
            offset += length;
            // Some filesystems do not report a type and give DT_UNKNOWN; those names go on to
            // `check_file`, where the mode from statx decides.
            if ((type != DT_REG && type != DT_UNKNOWN) || name.empty() || name == "." ||
                name == "..") {
                continue;
            }
            check_file(fd, group, name_start, name, scan);
        }
        return true;
    }

    // `terminated` is the name with its NUL, as the kernel's record holds it.
    void check_file(int fd, const Group& group, const char* terminated, std::string_view name,
                    Scan& scan) {
        // An untracked file gives an empty range and costs no statx. Several entries can share a
        // name, as the stages of a conflicted path do, hence a range and not a single item.
        auto [first, last] = std::ranges::equal_range(
            group.items, name, std::less<>{}, [](const GroupItem& item) { return item.name; });
        struct statx status {};
        bool stated = false;
        for (auto item = first; item != last; ++item) {
            const std::uint64_t start = item->entry_start;
            const std::uint16_t flags = status_index::read_u16(m_index, start + 60);
            const std::uint32_t mode = status_index::read_u32(m_index, start + 24);
            // Passes over entries that git already takes as unchanged and those that are not
            // regular files, such as symbolic links (mode 0xA000). They were counted as needing a
            // proof, so they use up part of the share that may stay unproved.
            if ((flags & (unmarkable_flags | assume_valid_flag)) != 0 ||
                (mode & 0xF000) != 0x8000) {
                continue;
            }
            // One statx serves all entries of this name and is made only when the first eligible
            // one turns up.
            if (!stated) {
                constexpr unsigned wanted = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID |
                                            STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
                // A filesystem may leave out fields it does not support. Unless the mask confirms
                // all the wanted ones, a comparison could use values that were never filled in.
                if (::statx(fd, terminated, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, wanted,
                            &status) != 0 ||
                    (status.stx_mask & wanted) != wanted) {
                    return;
                }
                stated = true;
            }
            if (!S_ISREG(status.stx_mode)) {
                return;
            }
            if (!proves_unchanged(start, mode, status)) {
                continue;
            }
            // The index keeps only 32 bits of the device number, so the current one is cut to the
            // same width before the comparison.
            const auto device =
                static_cast<std::uint32_t>(makedev(status.stx_dev_major, status.stx_dev_minor));
            if (status_index::read_u32(m_index, start + 16) == device) {
                scan.unchanged.push_back(start);
            } else {
                scan.device_mismatch.push_back(start);
            }
        }
    }

    // Compares the entry's recorded stat fields with the file's present ones, leaving the device
    // to the caller. The modification second must lie before the index's: with an index of second
    // 1000, a file of 999 can pass but one of 1000 cannot, since it may have been written again
    // after its entry was recorded. Size 0 is refused because git also stores it for entries whose
    // stat data it does not trust. Inodes are compared by their low 32 bits, so 4294967301 matches
    // a recorded 5.
    bool proves_unchanged(std::uint64_t start, std::uint32_t mode,
                          const struct statx& status) const {
        const auto field = [&](std::uint64_t offset) {
            return status_index::read_u32(m_index, start + offset);
        };
        const auto& modified = status.stx_mtime;
        const auto& changed = status.stx_ctime;
        return modified.tv_sec >= 0 && modified.tv_sec < m_index_seconds && changed.tv_sec >= 0 &&
               status.stx_size >= 1 && status.stx_size <= 0xFFFFFFFFu &&
               field(8) == modified.tv_sec && field(12) == modified.tv_nsec &&
               field(0) == changed.tv_sec && field(4) == changed.tv_nsec &&
               field(20) == static_cast<std::uint32_t>(status.stx_ino) &&
               field(28) == status.stx_uid && field(32) == status.stx_gid &&
               field(36) == status.stx_size && (mode & 0100) == (status.stx_mode & 0100);
    }

    std::string_view m_index;
    int m_root;
    std::int64_t m_index_seconds;
    const std::shared_ptr<status_request::StatusRequest>& m_request;
    std::vector<char> m_buffer;
};

// Runs `work(worker_state, index)` for indexes 0..count-1 on up to 16 scoped threads that take
// indexes from one shared counter; the first failure stops every worker at its next index.
template <class Result, class MakeWorker, class Work>
std::vector<Result> run_workers(std::size_t count, MakeWorker make_worker, Work work) {
    // No more threads than items: three directories start three workers, and a count of zero
    // starts none and returns an empty vector.
    const std::size_t workers = std::min(count, max_workers);
    std::vector<Result> results(workers);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    {
        // The inner scope joins every thread before `results` is returned. Until then each worker
        // writes only its own slot and the vector is never resized, so the slots need no lock.
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (std::size_t worker = 0; worker < workers; ++worker) {
            threads.emplace_back([&, worker] {
                // Made on the worker's own thread and reused for all the indexes it takes, so a
                // scanner allocates its buffer once and not for every directory.
                auto state = make_worker();
                while (!failed.load()) {
                    const std::size_t index = next.fetch_add(1);
                    if (index >= count) {
                        break;
                    }
                    if (!work(state, index, results[worker])) {
                        failed.store(true);
                    }
                }
            });
        }
    }
    return results;
}

// One worker's slot, added to by each group it takes. A set `error` ends the preparation with that
// error; `hopeless` and `abandoned` both make it decline.
struct WorkerScan {
    Scan scan;
    // So many entries stayed unproved that the preload must decline whatever the rest shows.
    bool hopeless = false;
    bool abandoned = false;
    std::optional<GitCoreError> error;
};

// Whether git, comparing only stat data, finds the entry clean. The probe's object id can never
// match the file, so a clean answer can only come from the stat data.
Result<bool> probe_entry(std::string_view index, const status_index::IndexEntry& entry,
                         const std::filesystem::path& root_path,
                         const std::filesystem::path& private_index, Timestamp index_modified,
                         const command::GitCommandRunner& runner,
                         const std::shared_ptr<status_request::StatusRequest>& request) {
    // Builds a one-entry index: the first 8 header bytes of the real one, a big-endian entry count
    // of 1, the entry itself and room for a 20-byte checksum, which is filled in last because it
    // covers everything before it.
    std::string probe(index.substr(0, 8));
    probe.append("\0\0\0\1", 4);
    probe.append(index.substr(entry.entry_start, entry.entry_end - entry.entry_start));
    // The header takes 12 bytes and the object id starts at byte 40 of the entry, so this flips
    // one bit in the id's first byte.
    probe[12 + 40] = static_cast<char>(probe[12 + 40] ^ 0x80);
    probe.append(20, '\0');
    status_index::rewrite_checksum(probe);
    const std::filesystem::path probe_path = private_index.parent_path() / "stat-probe";
    // Git weighs an entry's modification time against that of the index file, so the probe gets
    // the real index's time to be judged by the same measure.
    if (!write_dated_file(probe_path, probe, index_modified)) {
        ::unlink(probe_path.c_str());
        return false;
    }
    const std::string_view path = index.substr(entry.path_start, entry.path_end - entry.path_start);
    Result<command::CommandOutput> output =
        runner.run_status_probe(request, root_path, probe_path, path);
    ::unlink(probe_path.c_str());
    if (!output) {
        // Only a cancelled or timed-out request stops the whole preparation. Any other failure of
        // the probe counts as not clean, which merely leaves the entries in question unproved.
        if (output.error().is<GitCoreError::CommandCancelled>() ||
            output.error().is<GitCoreError::CommandTimedOut>()) {
            return std::unexpected(output.error());
        }
        return false;
    }
    return output->stdout_bytes.empty();
}

}  // namespace

bool write_dated_file(const std::filesystem::path& path, std::string_view bytes,
                      Timestamp modified) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return false;
    }
    // A result that tests true means the write failed. A partial file may then remain, and the
    // callers here unlink it.
    if (unique_fd::write_all(fd.get(), bytes)) {
        return false;
    }
    const struct timespec times[2] = {{modified.seconds, modified.nanoseconds},
                                      {modified.seconds, modified.nanoseconds}};
    // Must come after the write, which would otherwise set the modification time to the present
    // again.
    return ::futimens(fd.get(), times) == 0;
}

// Holds one descriptor at a time and opens each component relative to it. A relative path needs a
// real descriptor in `directory`, because AT_FDCWD cannot be duplicated.
UniqueFd open_directory_by_walk(int directory, const std::string& path) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd current(path.starts_with('/') ? ::open("/", flags)
                                           : ::fcntl(directory, F_DUPFD_CLOEXEC, 0));
    std::size_t start = 0;
    // For "a/b" the components are "a" and "b", and `start` then passes the end. An empty path
    // yields one empty component, so the duplicate of `directory` is returned. A failed openat
    // leaves `current` invalid and ends the loop.
    while (current && start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string component = path.substr(start, slash - start);
        start = slash + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        current = UniqueFd(::openat(current.get(), component.c_str(), flags));
    }
    return current;
}

UniqueFd open_directory(int directory, const std::string& path) {
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // O_NOFOLLOW would guard only the last component; this refuses links along the entire path.
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, directory, path.c_str(), &how, sizeof how);
    if (fd >= 0) {
        return UniqueFd(static_cast<int>(fd));
    }
    // Only a missing system call leads to the walk. Other errors, such as a link in the path, are
    // final.
    if (errno != ENOSYS) {
        return {};
    }
    return open_directory_by_walk(directory, path);
}

Result<bool> Prepared::valid(const std::shared_ptr<status_request::StatusRequest>& request) const {
    if (auto checked = request->check(); !checked) {
        return std::unexpected(checked.error());
    }
    const UniqueFd root_fd = open_directory(AT_FDCWD, root_path.string());
    if (!root_fd) {
        return false;
    }
    // An identity that cannot be read is an empty optional, which differs from every stored one
    // and so also counts as changed.
    if (identity_of(root_fd.get()) != root) {
        return false;
    }
    struct Check {
        bool holds = true;
        std::optional<GitCoreError> error;
    };
    // One `Check` per worker, not per witness, so a failure stays in its slot. A witness stands
    // for the names in its directory: adding, removing or renaming one changes the directory's
    // times. Without witnesses the answer rests on the root alone.
    const auto results = run_workers<Check>(
        witnesses.size(), [] { return 0; },
        [&](int, std::size_t index, Check& check) {
            if (auto checked = request->check(); !checked) {
                check.error = checked.error();
                return false;
            }
            const Witness& witness = witnesses[index];
            const UniqueFd fd =
                open_directory(root_fd.get(), witness.path.empty() ? "." : witness.path);
            if (!fd || identity_of(fd.get()) != witness.identity) {
                check.holds = false;
                return false;
            }
            return true;
        });
    // Errors are looked for first, so a cancelled request is reported as such even when another
    // worker found a changed directory.
    for (const Check& check : results) {
        if (check.error) {
            return std::unexpected(*check.error);
        }
    }
    return std::ranges::all_of(results, [](const Check& check) { return check.holds; });
}

Result<std::optional<Prepared>> prepare(
    const std::filesystem::path& root_path, const std::filesystem::path& private_index,
    std::string_view index_bytes, Timestamp index_modified, const command::GitCommandRunner& runner,
    const std::shared_ptr<status_request::StatusRequest>& request, std::uint64_t minimum_entries,
    const WrittenCopy* on_disk) {
    const Clock::time_point started = Clock::now();
    if (auto checked = request->check(); !checked) {
        return std::unexpected(checked.error());
    }
    const auto entries = status_index::parse_index_file(index_bytes);
    // The checksum is tested last because it has to read all the bytes, while an index with too
    // few entries is turned away before that.
    if (!entries || entries->size() < minimum_entries ||
        (on_disk == nullptr && !status_index::checksum_matches(index_bytes))) {
        return std::nullopt;
    }
    const UniqueFd root_fd = open_directory(AT_FDCWD, root_path.string());
    if (!root_fd) {
        return std::nullopt;
    }
    const auto root = identity_of(root_fd.get());
    if (!root) {
        return std::nullopt;
    }

    // Submodules are left to git, which compares each with its checkout; only the other entries
    // need a proof from their stat data.
    std::uint64_t proof_needed = 0;
    // The keys are views into `index_bytes`. Inserting into a map does not move its nodes, which
    // keeps `last` pointing at a live group.
    std::map<std::string_view, std::vector<GroupItem>> grouped;
    // Sorted paths keep most of a directory's entries together, so most lookups are this one.
    std::pair<const std::string_view, std::vector<GroupItem>>* last = nullptr;
    for (std::size_t index = 0; index < entries->size(); ++index) {
        if (index % 1024 == 0) {
            if (auto checked = request->check(); !checked) {
                return std::unexpected(checked.error());
            }
        }
        const status_index::IndexEntry& entry = (*entries)[index];
        if (entry.gitlink) {
            continue;
        }
        ++proof_needed;
        const std::string_view path =
            index_bytes.substr(entry.path_start, entry.path_end - entry.path_start);
        const std::size_t slash = path.rfind('/');
        const std::string_view directory =
            slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
        const std::string_view name =
            slash == std::string_view::npos ? path : path.substr(slash + 1);
        // A directory can come up again after its subdirectory: "src/a.c", "src/lib/b.c",
        // "src/z.c" visit src, src/lib and src. The second visit finds the existing group, so each
        // directory is read once.
        if (last == nullptr || last->first != directory) {
            last = &*grouped.try_emplace(directory).first;
        }
        last->second.push_back({name, entry.entry_start});
    }
    std::vector<Group> groups;
    groups.reserve(grouped.size());
    for (auto& [directory, items] : grouped) {
        std::ranges::stable_sort(items, std::less<>{}, &GroupItem::name);
        groups.push_back({directory, std::move(items)});
    }

    // Entries with a device-only difference may still be proved by the probe, so only the others
    // count against the share that must be proved; past this many the scan stops early.
    const std::uint64_t unproved_limit = proof_needed - proof_needed * 9 / 10;
    std::atomic<std::uint64_t> unproved{0};
    const auto scans = run_workers<WorkerScan>(
        groups.size(),
        [&] { return GroupScanner(index_bytes, root_fd.get(), index_modified.seconds, request); },
        [&](GroupScanner& scanner, std::size_t index, WorkerScan& result) {
            // A worker's lists grow over all its groups, so the sizes from before the scan are
            // needed to tell what this group added.
            const std::size_t before =
                result.scan.unchanged.size() + result.scan.device_mismatch.size();
            auto outcome = scanner.scan(groups[index], result.scan);
            if (std::holds_alternative<Abandon>(outcome)) {
                result.abandoned = true;
                return false;
            }
            if (auto* error = std::get_if<GitCoreError>(&outcome)) {
                result.error = std::move(*error);
                return false;
            }
            const std::size_t proved =
                result.scan.unchanged.size() + result.scan.device_mismatch.size() - before;
            const std::uint64_t missed = groups[index].items.size() - proved;
            // `fetch_add` returns the total before the addition, so `missed` is added again to
            // compare the total that includes this group.
            if (unproved.fetch_add(missed) + missed > unproved_limit) {
                result.hopeless = true;
                return false;
            }
            return true;
        });
    Scan merged;
    bool abandoned = false;
    for (const WorkerScan& worker : scans) {
        if (worker.error) {
            return std::unexpected(*worker.error);
        }
        // Does not return at once, since a later worker may hold an error, which takes precedence
        // over declining.
        abandoned = abandoned || worker.abandoned || worker.hopeless;
        merged.unchanged.insert(merged.unchanged.end(), worker.scan.unchanged.begin(),
                                worker.scan.unchanged.end());
        merged.device_mismatch.insert(merged.device_mismatch.end(),
                                      worker.scan.device_mismatch.begin(),
                                      worker.scan.device_mismatch.end());
        merged.witnesses.insert(merged.witnesses.end(), worker.scan.witnesses.begin(),
                                worker.scan.witnesses.end());
        merged.bulk_calls += worker.scan.bulk_calls;
    }
    if (abandoned) {
        return std::nullopt;
    }
    // Taken before the probe, so that git's run counts towards the preparation time but not the
    // scan time.
    const double scan_ms = milliseconds_since(started);

    // A single probe answers for the whole list, as these entries all differ from their files in
    // the device field alone. If git does not call the probed one clean, they all stay unproved.
    if (!merged.device_mismatch.empty()) {
        const std::uint64_t first = merged.device_mismatch.front();
        // Parsed entries lie in ascending offset order and the offset came from one of them, so
        // the search lands exactly on that entry.
        const auto entry = std::ranges::lower_bound(*entries, first, std::less<>{},
                                                    &status_index::IndexEntry::entry_start);
        Result<bool> clean = probe_entry(index_bytes, *entry, root_path, private_index,
                                         index_modified, runner, request);
        if (!clean) {
            return std::unexpected(clean.error());
        }
        if (*clean) {
            merged.unchanged.insert(merged.unchanged.end(), merged.device_mismatch.begin(),
                                    merged.device_mismatch.end());
        }
    }
    if (auto checked = request->check(); !checked) {
        return std::unexpected(checked.error());
    }
    // Decides again now that the probe's answer is known: entries with a device difference were
    // not counted as missed during the scan, but help here only if the probe was clean.
    if (merged.unchanged.size() < proof_needed * 9 / 10) {
        return std::nullopt;
    }

    Prepared prepared;
    prepared.root_path = root_path;
    prepared.root = *root;
    prepared.witnesses = std::move(merged.witnesses);
    prepared.native_entries = entries->size();
    prepared.native_marked = merged.unchanged.size();
    prepared.native_directories = prepared.witnesses.size();
    prepared.native_bulk_calls = merged.bulk_calls;
    prepared.native_scan_ms = scan_ms;
    // Directories read early may have changed while others were read or the probe ran, so all of
    // them are checked again before any copy is written.
    Result<bool> valid = prepared.valid(request);
    if (!valid) {
        return std::unexpected(valid.error());
    }
    if (!*valid) {
        return std::nullopt;
    }

    // The workers' lists arrive in no fixed order. Sorting makes them comparable with
    // `on_disk->marked` and keeps the order promised for `WrittenCopy`.
    std::ranges::sort(merged.unchanged);
    if (on_disk != nullptr && on_disk->marked == merged.unchanged &&
        file_identity(private_index) == std::pair(on_disk->file, on_disk->size)) {
        // Rewriting would produce the same bytes, and the file proves nobody replaced them.
        prepared.copy = *on_disk;
    } else {
        std::string copy(index_bytes);
        for (const std::uint64_t start : merged.unchanged) {
            // Flags are stored big-endian, so 0x80 in their first byte is `assume_valid_flag`.
            // This breaks the old checksum, which is therefore rewritten after the loop.
            copy[start + 60] = static_cast<char>(copy[start + 60] | 0x80);
        }
        status_index::rewrite_checksum(copy);
        // The copy is finished under another name in the same directory and then renamed, so a
        // failed write leaves the private index as it was.
        std::filesystem::path temporary = private_index;
        temporary += ".preload";
        if (!write_dated_file(temporary, copy, index_modified) ||
            ::rename(temporary.c_str(), private_index.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return std::nullopt;
        }
        prepared.copy.marked = std::move(merged.unchanged);
        // Read after the rename, which can itself change the file's change time. If this fails,
        // the identity stays at its zero defaults, which match no written copy, and the next
        // preparation writes the file anew.
        if (const auto written = file_identity(private_index)) {
            std::tie(prepared.copy.file, prepared.copy.size) = *written;
        }
    }
    // An error returned here does not undo the rename: the private index may already be the
    // flagged copy.
    if (auto checked = request->check(); !checked) {
        return std::unexpected(checked.error());
    }
    prepared.native_preparation_ms = milliseconds_since(started);
    return prepared;
}

}  // namespace corvane::core::status_preload
