#include "changes/status_index_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/beside.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "changes/status_index.h"
#include "git/private_temp.h"

extern char** environ;

namespace corvane::core::status_index_cache {
namespace {

namespace fs = std::filesystem;
using unique_fd::UniqueFd;

constexpr int max_attempts = 3;
constexpr auto poll_slice = std::chrono::milliseconds(20);
constexpr std::size_t max_head_references = 8;

struct Entry {
    Fingerprint fingerprint;
    // Holds the copy; removed with the entry.
    private_temp::ScratchFolder folder;
    bool preloaded = false;
    // The preloaded copy as the last preparation left it.
    std::optional<status_preload::WrittenCopy> copy;
    // The preload declined these index bytes before: their stat data is stale, and git's own
    // refresh of the private copy, which it keeps, is cheaper than proving that again.
    bool preload_declined = false;
    fs::path index_path() const { return folder.path() / "index"; }
};

struct Slot {
    std::mutex mutex;
    std::optional<Entry> entry;
    // What the entry holds in memory, for the cache's bound: until a read has settled it, the
    // size of the repository's index file.
    std::atomic<std::uint64_t> bytes = 0;
    // The last index read was not one the fast path accepts (split, sparse): git then runs only
    // once that is known, instead of while it is checked.
    bool index_refused = false;
};

struct Cache {
    std::mutex mutex;
    // Least recently read first.
    std::deque<std::pair<Key, std::shared_ptr<Slot>>> pairs;
    std::uint64_t memory_limit = default_memory_limit;
};

std::uint64_t held_bytes(const Entry& entry) {
    std::uint64_t bytes = entry.fingerprint.listing.size();
    if (entry.fingerprint.index.content) {
        bytes += entry.fingerprint.index.content->size();
    }
    for (const Source& source : entry.fingerprint.sources) {
        bytes += source.snapshot ? source.snapshot->content.size() : 0;
    }
    if (entry.copy) {
        bytes += entry.copy->marked.size() * sizeof(std::uint64_t);
    }
    return bytes;
}

std::uint64_t index_file_size(const fs::path& git_dir) {
    struct stat status {};
    return ::stat((git_dir / "index").c_str(), &status) == 0
               ? static_cast<std::uint64_t>(status.st_size)
               : 0;
}

// Makes room for an entry of `bytes` by dropping the least recently read entries that no read
// holds; false when the others still in use leave no room. The first entry always has room.
bool make_room(Cache& instance, std::uint64_t bytes) {
    auto& pairs = instance.pairs;
    const auto total = [&] {
        std::uint64_t sum = bytes;
        for (const auto& pair : pairs) {
            sum += pair.second->bytes.load();
        }
        return sum;
    };
    while (!pairs.empty() && total() > instance.memory_limit) {
        const auto unused = std::ranges::find_if(
            pairs, [](const auto& pair) { return pair.second.use_count() == 1; });
        if (unused == pairs.end()) {
            return false;
        }
        pairs.erase(unused);
    }
    return true;
}

void clear_at_exit();

// Never destroyed: the exit handler empties it when nobody holds it at that moment.
Cache& cache() {
    static Cache* instance = [] {
        auto* created = new Cache;
        std::atexit(clear_at_exit);
        return created;
    }();
    return *instance;
}

void clear_at_exit() {
    Cache& instance = cache();
    std::unique_lock lock(instance.mutex, std::try_to_lock);
    if (lock.owns_lock()) {
        instance.pairs.clear();
    }
}

// Takes the mutex, giving up with the request's error while it is cancelled or spent.
Result<std::unique_lock<std::mutex>> lock_polling(
    std::mutex& mutex, const std::shared_ptr<status_request::StatusRequest>& request) {
    std::unique_lock lock(mutex, std::try_to_lock);
    while (!lock.owns_lock()) {
        if (auto checked = request->check(); !checked) {
            return std::unexpected(checked.error());
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::nanoseconds>(request->remaining(), poll_slice));
        lock.try_lock();
    }
    return lock;
}

FileIdentity identity_of(const struct stat& status) {
    return {status.st_dev,
            status.st_ino,
            status.st_size,
            {status.st_mtim.tv_sec, status.st_mtim.tv_nsec},
            {status.st_ctim.tv_sec, status.st_ctim.tv_nsec}};
}

Result<command::CommandOutput> plain_status(
    const Key& key, const command::GitCommandRunner& runner,
    const std::shared_ptr<status_request::StatusRequest>& request) {
    return runner.run_status_preloaded(request, key.root_path, std::nullopt,
                                       command::PrivateIndexMode::refresh, false);
}

// The reference HEAD (or a symbolic reference) points to, when it is one.
std::optional<std::string> symbolic_target(const std::string& content) {
    if (!content.starts_with("ref: ")) {
        return std::nullopt;
    }
    std::string target = content.substr(5);
    if (target.ends_with('\n')) {
        target.pop_back();
    }
    return target;
}

// A reference name that stays inside the git directories.
bool plain_reference_path(std::string_view target) {
    if (target.empty() || target.starts_with('/')) {
        return false;
    }
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t slash = target.find('/', start);
        if (slash == std::string_view::npos) {
            slash = target.size();
        }
        const std::string_view component = target.substr(start, slash - start);
        if (component.empty() || component == "..") {
            return false;
        }
        start = slash + 1;
    }
    return true;
}

bool lies_in_git_dir(std::string_view target) {
    for (const std::string_view prefix : {"refs/worktree/", "refs/bisect/", "refs/rewritten/"}) {
        if (target.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// Calls `visit(origin, entry)` for every pair of the NUL-separated configuration listing; an
// entry is the key, then a line feed and the value when the key has one.
template <class Visit>
void for_each_listed(std::string_view listing, Visit visit) {
    while (!listing.empty()) {
        const std::size_t origin_end = listing.find('\0');
        const std::string_view origin = listing.substr(0, origin_end);
        listing.remove_prefix(origin_end == std::string_view::npos ? listing.size()
                                                                   : origin_end + 1);
        const std::size_t entry_end = listing.find('\0');
        visit(origin, listing.substr(0, entry_end));
        listing.remove_prefix(entry_end == std::string_view::npos ? listing.size() : entry_end + 1);
    }
}

// git's reading of a boolean: a key without a value is true; an empty value, "false", "no",
// "off" and the number 0 (with or without a unit) are false.
bool boolean_value(std::optional<std::string_view> value) {
    if (!value) {
        return true;
    }
    const std::string folded = text::to_lower(*value);
    if (folded.empty() || folded == "false" || folded == "no" || folded == "off") {
        return false;
    }
    long long number = 0;
    const char* end = folded.data() + folded.size();
    const auto parsed =
        std::from_chars(folded.data() + (folded.starts_with('+') ? 1 : 0), end, number);
    const std::string_view unit(parsed.ptr, end);
    const bool numeric =
        parsed.ec == std::errc{} && (unit.empty() || unit == "k" || unit == "m" || unit == "g");
    return !numeric || number != 0;
}

std::string format_milliseconds(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    return std::string(buffer, result.ptr);
}

void write_trace(const status_preload::Prepared& prepared, double postcheck_ms) {
    std::string line =
        "{\"native_entries\":" + std::to_string(prepared.native_entries) +
        ",\"native_marked\":" + std::to_string(prepared.native_marked) +
        ",\"native_directories\":" + std::to_string(prepared.native_directories) +
        ",\"native_bulk_calls\":" + std::to_string(prepared.native_bulk_calls) +
        ",\"native_scan_ms\":" + format_milliseconds(prepared.native_scan_ms) +
        ",\"native_preparation_ms\":" + format_milliseconds(prepared.native_preparation_ms) +
        ",\"native_postcheck_ms\":" + format_milliseconds(postcheck_ms) + "}\n";
    std::cerr << line << std::flush;
}

// Whether the file open at `fd` holds exactly `expected`, compared in chunks through one small
// buffer: an index is megabytes, and reading it whole into a new buffer costs mostly the page
// faults of that buffer.
bool holds_exactly(int fd, std::string_view expected) {
    constexpr std::size_t chunk_size = 65536;
    const auto chunk = std::make_unique_for_overwrite<char[]>(chunk_size);
    std::size_t compared = 0;
    while (true) {
        const ssize_t count = ::pread(fd, chunk.get(), chunk_size, static_cast<off_t>(compared));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return compared == expected.size();
        }
        const auto length = static_cast<std::size_t>(count);
        if (length > expected.size() - compared ||
            std::memcmp(chunk.get(), expected.data() + compared, length) != 0) {
            return false;
        }
        compared += length;
    }
}

// Whether the private copy open at `fd` holds exactly `expected`. The copy is mapped rather than
// read back through a buffer, which would copy its megabytes once more in the kernel while git
// runs: only the checks of this process write it, and git replaces it with a new file rather
// than writing it where it is.
bool private_copy_holds_exactly(int fd, std::string_view expected) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 ||
        static_cast<std::uint64_t>(status.st_size) != expected.size()) {
        return false;
    }
    if (expected.empty()) {
        return true;
    }
    void* mapped = ::mmap(nullptr, expected.size(), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) {
        return holds_exactly(fd, expected);
    }
    const bool same = std::memcmp(mapped, expected.data(), expected.size()) == 0;
    ::munmap(mapped, expected.size());
    return same;
}

// Whether the index still has `snapshot`'s identity and exactly its bytes.
bool index_unchanged(const fs::path& path, const IndexSnapshot& snapshot) {
    struct stat before {};
    if (!snapshot.content || ::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) ||
        identity_of(before) != snapshot.identity) {
        return false;
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || identity_of(opened) != snapshot.identity) {
        return false;
    }
    struct stat after {};
    return holds_exactly(fd.get(), *snapshot.content) && ::lstat(path.c_str(), &after) == 0 &&
           identity_of(after) == snapshot.identity;
}

// A source opened as check_source_unchanged opens it, with the identity it had.
struct OpenedSource {
    UniqueFd fd;
    FileIdentity identity;
};

Result<std::optional<OpenedSource>> open_source(const fs::path& path, std::uint64_t limit) {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        return std::unexpected(GitCoreError::io_errno(errno));
    }
    if (!S_ISREG(before.st_mode) || static_cast<std::uint64_t>(before.st_size) > limit) {
        return std::unexpected(GitCoreError::io("unsupported cache source"));
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || identity_of(before) != identity_of(opened)) {
        return std::unexpected(GitCoreError::io("cache source changed while opening"));
    }
    return OpenedSource{std::move(fd), identity_of(before)};
}

// Reads the whole of an opened source from its start; the path must still have its identity.
Result<std::string> read_opened(const OpenedSource& source, const fs::path& path) {
    const auto size = static_cast<std::size_t>(source.identity.size);
    std::string content;
    // An index is megabytes: read straight into the string rather than zero it first.
    content.resize_and_overwrite(size, [&](char* data, std::size_t) {
        std::size_t filled = 0;
        while (filled < size) {
            const ssize_t count =
                ::pread(source.fd.get(), data + filled, size - filled, static_cast<off_t>(filled));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                break;
            }
            filled += static_cast<std::size_t>(count);
        }
        return filled;
    });
    char extra = 0;
    struct stat after {};
    if (content.size() != size ||
        ::pread(source.fd.get(), &extra, 1, static_cast<off_t>(size)) != 0 ||
        ::lstat(path.c_str(), &after) != 0 || identity_of(after) != source.identity) {
        return std::unexpected(GitCoreError::io("cache source changed while reading"));
    }
    return content;
}

// Copies `size` bytes of `from` to `to` inside the kernel where it can, else through a buffer.
bool copy_file(int from, int to, std::uint64_t size) {
    off_t offset = 0;
    while (static_cast<std::uint64_t>(offset) < size) {
        const ssize_t count = ::copy_file_range(from, &offset, to, nullptr,
                                                static_cast<std::size_t>(size) - offset, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && offset == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            break;
        }
        if (count <= 0) {
            return false;
        }
    }
    if (static_cast<std::uint64_t>(offset) == size) {
        return true;
    }
    constexpr std::size_t chunk_size = 1 << 20;
    const auto chunk = std::make_unique_for_overwrite<char[]>(chunk_size);
    while (static_cast<std::uint64_t>(offset) < size) {
        const ssize_t count = ::pread(
            from, chunk.get(),
            std::min<std::uint64_t>(chunk_size, size - static_cast<std::uint64_t>(offset)), offset);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0 ||
            unique_fd::write_all(to, {chunk.get(), static_cast<std::size_t>(count)})) {
            return false;
        }
        offset += count;
    }
    return true;
}

// Whether the layout of the file open at `fd` is one the fast path accepts. The file is mapped
// rather than read: its pages are already in memory, and fresh memory for megabytes costs more
// than the check. Only a private copy that nothing else writes may be mapped, since a file
// truncated under a mapping kills the process that reads it.
bool private_copy_layout_accepted(int fd, std::uint64_t size) {
    if (size == 0) {
        return false;
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
    const bool accepted = status_index::usable_index_layout(
        {static_cast<const char*>(mapped), static_cast<std::size_t>(size)});
    ::munmap(mapped, size);
    return accepted;
}

// A submodule is described in ".gitmodules" or kept below "modules" of the git directory;
// either is enough to take the repository for one that may have some.
bool may_have_submodules(const Key& key) {
    std::error_code error;
    return fs::exists(key.root_path / ".gitmodules", error) ||
           fs::exists(key.common_dir / "modules", error);
}

enum class Attempt { retry, done };

// One read of the private copy; `result` is set when the attempt settles the read.
Result<Attempt> attempt_read(const Key& key, Slot& slot, const command::GitCommandRunner& runner,
                             const std::shared_ptr<status_request::StatusRequest>& request,
                             std::optional<Result<command::CommandOutput>>& result) {
    const auto fail = [&](GitCoreError error) -> Result<Attempt> {
        slot.entry.reset();
        return std::unexpected(std::move(error));
    };
    const auto plain = [&]() -> Result<Attempt> {
        slot.entry.reset();
        result = plain_status(key, runner, request);
        return Attempt::done;
    };
    if (auto checked = request->check(); !checked) {
        return fail(checked.error());
    }
    // An index that is not the entry's needs a new private copy whenever the fast path holds, so
    // it is written while the index is read.
    std::optional<private_temp::ScratchFolder> folder;
    const auto create_folder = [] {
        auto made = private_temp::ScratchFolder::create(private_temp::ScratchKind::status_index);
        return made ? std::optional(std::move(*made)) : std::nullopt;
    };
    IndexCopy copy([&] {
        folder = create_folder();
        return folder ? UniqueFd(::open((folder->path() / "index").c_str(),
                                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600))
                      : UniqueFd();
    });
    // The bytes of a new index are read and checked while git already reads the private copy:
    // nothing when they turn out usable, else how the attempt ends.
    const auto settle = [&]() -> std::optional<Result<Attempt>> {
        if (!copy.written() || !slot.entry || slot.entry->fingerprint.index.content) {
            return std::nullopt;
        }
        switch (copy.settle(slot.entry->fingerprint.index)) {
            case IndexCopy::Settled::accepted:
                return std::nullopt;
            case IndexCopy::Settled::refused:
                slot.index_refused = true;
                return plain();
            case IndexCopy::Settled::unordered:
                return fail(status_index::unordered_index_error());
            case IndexCopy::Settled::changed:
                break;
        }
        slot.entry.reset();
        return Attempt::retry;
    };
    // The guard of the status run lists the configuration as well: it is worked out beside the
    // fingerprint, which lists it and copies the index meanwhile, rather than after it.
    // Whichever way the attempt ends, it ends after the guard's second listing.
    command::ConfirmationWait confirming;
    std::jthread guarding =
        beside::start([&] { confirming = runner.prepare_guard(key.root_path, request); });
    // An index that was refused before is checked whole before git runs, so that git runs on the
    // copy of such an index no more than once.
    auto fingerprint =
        compute_fingerprint(key, runner, request, slot.entry ? &slot.entry->fingerprint : nullptr,
                            slot.index_refused ? nullptr : &copy);
    if (!fingerprint) {
        return fail(fingerprint.error());
    }
    if (!*fingerprint) {
        return plain();
    }
    const Timestamp index_modified = (*fingerprint)->index.identity.modified;
    if (!slot.entry || slot.entry->fingerprint != **fingerprint) {
        slot.entry.reset();
        if (!copy.written()) {
            folder = create_folder();
            if (!folder ||
                !status_preload::write_dated_file(folder->path() / "index",
                                                  *(*fingerprint)->index.content, index_modified)) {
                return plain();
            }
        }
        slot.entry =
            Entry{std::move(**fingerprint), std::move(*folder), false, std::nullopt, false};
    }
    Entry& entry = *slot.entry;
    Result<std::optional<status_preload::Prepared>> prepared = std::nullopt;
    // Without a bulk attribute call the scan makes one stat call per entry, as git's own
    // threaded preload does, and only adds its listing, checksum and copy to that; it pays only
    // where git would refresh the entries on one thread.
    if (!entry.preload_declined && !config_preloads_index(entry.fingerprint.listing)) {
        if (auto settled = settle()) {
            return std::move(*settled);
        }
        prepared = status_preload::prepare(
            key.root_path, entry.index_path(), *entry.fingerprint.index.content, index_modified,
            runner, request, preload_minimum_entries, entry.copy ? &*entry.copy : nullptr);
        if (!prepared) {
            return fail(prepared.error());
        }
        entry.preload_declined = !prepared->has_value();
    }
    if (!*prepared && entry.preloaded) {
        // The assume-valid flags of the last preload must not outlive it.
        if (!status_preload::write_dated_file(entry.index_path(), *entry.fingerprint.index.content,
                                              index_modified)) {
            return plain();
        }
    }
    entry.preloaded = prepared->has_value();
    entry.copy.reset();
    if (*prepared) {
        entry.copy = (*prepared)->copy;
    }
    // Every copy written here carries the index's modification time, so that git's racily-clean
    // rule sees it as it would see the index itself. A copy that git rewrote keeps git's own
    // time, as the repository's index would: dated back, every file and folder changed since the
    // index was written would stay racy, so git would compare such files by content on every
    // read.
    if (guarding.joinable()) {
        guarding.join();
    }
    const command::PrivateIndexMode mode = entry.preloaded
                                               ? command::PrivateIndexMode::stat_preloaded
                                               : command::PrivateIndexMode::refresh;
    Result<command::CommandOutput> output = runner.run_status_preloaded(
        request, key.root_path, entry.index_path(), mode, may_have_submodules(key));
    // Git replaced the copy with a file of its usual mode (0644 under the common umask); the
    // private folder keeps its files to the user alone.
    ::chmod(entry.index_path().c_str(), 0600);
    if (auto checked = request->check(); !checked) {
        return fail(checked.error());
    }
    if (auto settled = settle()) {
        return std::move(*settled);
    }
    slot.index_refused = false;
    if (*prepared) {
        const auto started = std::chrono::steady_clock::now();
        Result<bool> valid = (*prepared)->valid(request);
        if (!valid) {
            return fail(valid.error());
        }
        if (!*valid) {
            slot.entry.reset();
            return Attempt::retry;
        }
        if (std::getenv("CORVANE_STATUS_PRELOAD_TRACE") != nullptr) {
            write_trace(**prepared, std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - started)
                                        .count());
        }
    }
    auto after = compute_fingerprint(key, runner, request, &entry.fingerprint);
    if (!after) {
        return fail(after.error());
    }
    if (!*after || **after != entry.fingerprint) {
        slot.entry.reset();
        return Attempt::retry;
    }
    if (!output) {
        slot.entry.reset();
        result = std::move(output);
        return Attempt::done;
    }
    struct stat status {};
    if (::lstat(entry.index_path().c_str(), &status) != 0 ||
        static_cast<std::uint64_t>(status.st_size) > fingerprint_limit) {
        slot.entry.reset();
    }
    result = std::move(output);
    return Attempt::done;
}

}  // namespace

IndexCopy::IndexCopy(std::function<UniqueFd()> open) : m_open(std::move(open)) {}

IndexCopy::~IndexCopy() = default;

IndexCopy::Made IndexCopy::make(UniqueFd index, const FileIdentity& identity,
                                const fs::path& path) {
    m_copy = m_open();
    const auto size = static_cast<std::uint64_t>(identity.size);
    const struct timespec times[2] = {{identity.modified.seconds, identity.modified.nanoseconds},
                                      {identity.modified.seconds, identity.modified.nanoseconds}};
    if (!m_copy || !copy_file(index.get(), m_copy.get(), size) ||
        ::futimens(m_copy.get(), times) != 0) {
        return Made::failed;
    }
    m_written = true;
    if (!private_copy_layout_accepted(m_copy.get(), size)) {
        return Made::refused;
    }
    const auto read = [source = std::make_shared<OpenedSource>(std::move(index), identity), path,
                       copy = m_copy.get()]() -> Pending {
        auto content = read_opened(*source, path);
        if (!content || !private_copy_holds_exactly(copy, *content)) {
            return {Settled::changed, nullptr};
        }
        switch (status_index::check_index_file(*content)) {
            case status_index::IndexVerdict::usable:
                break;
            case status_index::IndexVerdict::unusable:
                return {Settled::refused, nullptr};
            case status_index::IndexVerdict::unordered:
                return {Settled::unordered, nullptr};
        }
        return {Settled::accepted, std::make_shared<const std::string>(std::move(*content))};
    };
    try {
        m_pending = std::async(std::launch::async, read);
    } catch (const std::system_error&) {
        m_pending = std::async(std::launch::deferred, read);
    }
    return Made::copied;
}

IndexCopy::Settled IndexCopy::settle(IndexSnapshot& snapshot) {
    Pending pending = m_pending.get();
    snapshot.content = std::move(pending.content);
    return pending.settled;
}

bool IndexSnapshot::operator==(const IndexSnapshot& other) const {
    if (identity != other.identity) {
        return false;
    }
    if (content == other.content) {
        return true;
    }
    return content && other.content && *content == *other.content;
}

bool environment_selects_plain_status() {
    static constexpr std::string_view names[] = {"GIT_DIR",
                                                 "GIT_WORK_TREE",
                                                 "GIT_NAMESPACE",
                                                 "GIT_INDEX_FILE",
                                                 "GIT_COMMON_DIR",
                                                 "GIT_INDEX_VERSION",
                                                 "GIT_OBJECT_DIRECTORY",
                                                 "GIT_ALTERNATE_OBJECT_DIRECTORIES"};
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name.starts_with("GIT_CONFIG") || std::ranges::find(names, name) != std::end(names)) {
            return true;
        }
    }
    return false;
}

bool config_uses_sha256(std::string_view listing) {
    return listing.find("extensions.objectformat\nsha256") != std::string_view::npos;
}

bool config_uses_reftable(std::string_view listing) {
    return listing.find("extensions.refstorage\nreftable") != std::string_view::npos;
}

bool config_preloads_index(std::string_view listing) {
    std::optional<std::string_view> value = "true";
    for_each_listed(listing, [&](std::string_view, std::string_view entry) {
        const std::size_t newline = entry.find('\n');
        if (entry.substr(0, newline) == "core.preloadindex") {
            value = newline == std::string_view::npos ? std::nullopt
                                                      : std::optional(entry.substr(newline + 1));
        }
    });
    return boolean_value(value);
}

Result<std::optional<FileSnapshot>> check_source_unchanged(const fs::path& path,
                                                           std::uint64_t limit) {
    auto opened = open_source(path, limit);
    if (!opened || !*opened) {
        return opened ? Result<std::optional<FileSnapshot>>(std::nullopt)
                      : std::unexpected(opened.error());
    }
    auto content = read_opened(**opened, path);
    if (!content) {
        return std::unexpected(content.error());
    }
    return FileSnapshot{std::move(*content), (*opened)->identity};
}

Result<std::optional<Fingerprint>> compute_fingerprint(
    const Key& key, const command::GitCommandRunner& runner,
    const std::shared_ptr<status_request::StatusRequest>& request, const Fingerprint* previous,
    IndexCopy* copy) {
    if (auto checked = request->check(); !checked) {
        return std::unexpected(checked.error());
    }
    Fingerprint fingerprint;
    struct stat git {};
    if (::stat(key.git_executable.c_str(), &git) != 0 || !S_ISREG(git.st_mode)) {
        return std::nullopt;
    }
    fingerprint.git = identity_of(git);
    // The listing is a git run and a large index takes about as long to copy and check: both
    // go at once. The index still decides first, so a read that must fall back to plain status
    // does so whatever the listing gives.
    std::optional<Result<command::CommandOutput>> listing;
    std::jthread lister =
        beside::start([&] { listing = runner.list_config_origins(key.root_path, request); });
    const fs::path index_path = key.git_dir / "index";
    if (previous != nullptr && index_unchanged(index_path, previous->index)) {
        fingerprint.index = previous->index;
    } else {
        auto opened = open_source(index_path, fingerprint_limit);
        if (!opened || !*opened) {
            return std::nullopt;
        }
        const FileIdentity identity = (*opened)->identity;
        IndexCopy::Made made = IndexCopy::Made::failed;
        if (copy != nullptr) {
            made = copy->make(std::move((*opened)->fd), identity, index_path);
        }
        if (made == IndexCopy::Made::refused) {
            return std::nullopt;
        }
        if (made == IndexCopy::Made::copied) {
            fingerprint.index = {nullptr, identity};
        } else {
            if (!(*opened)->fd) {
                opened = open_source(index_path, fingerprint_limit);
                if (!opened || !*opened || (*opened)->identity != identity) {
                    return std::nullopt;
                }
            }
            auto content = read_opened(**opened, index_path);
            if (!content) {
                return std::nullopt;
            }
            if (previous == nullptr || !previous->index.content ||
                *previous->index.content != *content) {
                switch (status_index::check_index_file(*content)) {
                    case status_index::IndexVerdict::usable:
                        break;
                    case status_index::IndexVerdict::unusable:
                        return std::nullopt;
                    case status_index::IndexVerdict::unordered:
                        return std::unexpected(status_index::unordered_index_error());
                }
            }
            fingerprint.index = {std::make_shared<const std::string>(std::move(*content)),
                                 identity};
        }
    }
    if (lister.joinable()) {
        lister.join();
    }
    if (!*listing) {
        return std::unexpected(listing->error());
    }
    std::uint64_t budget =
        fingerprint_limit - static_cast<std::uint64_t>(fingerprint.index.identity.size);
    fingerprint.listing = std::move((*listing)->stdout_bytes);
    if (fingerprint.listing.size() > budget || config_uses_sha256(fingerprint.listing) ||
        config_uses_reftable(fingerprint.listing)) {
        return std::nullopt;
    }
    budget -= fingerprint.listing.size();

    std::vector<fs::path> paths{key.git_dir / "HEAD", key.common_dir / "packed-refs",
                                key.common_dir / "config", key.git_dir / "config.worktree",
                                "/etc/gitconfig"};
    if (const char* home = std::getenv("HOME"); home != nullptr) {
        paths.push_back(fs::path(home) / ".gitconfig");
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        paths.push_back((xdg != nullptr ? fs::path(xdg) : fs::path(home) / ".config") / "git" /
                        "config");
    }
    for_each_listed(fingerprint.listing, [&](std::string_view origin, std::string_view) {
        if (origin.starts_with("file:")) {
            paths.push_back(key.root_path / fs::path(origin.substr(5)));
        }
    });
    fs::path reference = key.git_dir / "HEAD";
    for (std::size_t followed = 0; followed < max_head_references; ++followed) {
        auto content = check_source_unchanged(reference, budget);
        if (!content || !*content) {
            break;
        }
        const auto target = symbolic_target((*content)->content);
        if (!target) {
            break;
        }
        if (!plain_reference_path(*target)) {
            return std::nullopt;
        }
        reference = (lies_in_git_dir(*target) ? key.git_dir : key.common_dir) / *target;
        paths.push_back(reference);
    }
    std::ranges::sort(paths);
    paths.erase(std::ranges::unique(paths).begin(), paths.end());

    for (fs::path& path : paths) {
        if (auto checked = request->check(); !checked) {
            return std::unexpected(checked.error());
        }
        auto snapshot = check_source_unchanged(path, budget);
        if (!snapshot) {
            return std::nullopt;
        }
        if (*snapshot) {
            budget -= (*snapshot)->content.size();
        }
        fingerprint.sources.push_back({std::move(path), std::move(*snapshot)});
    }
    return fingerprint;
}

Result<command::CommandOutput> load_status(
    const fs::path& root_path, const fs::path& git_dir, const fs::path& common_dir,
    const command::GitCommandRunner& runner,
    const std::shared_ptr<status_request::StatusRequest>& request) {
    const Key key{root_path,
                  git_dir,
                  common_dir,
                  runner.executable(),
                  runner.in_app_sandbox(),
                  runner.isolate_environment()};
    if (environment_selects_plain_status()) {
        return plain_status(key, runner, request);
    }
    std::shared_ptr<Slot> slot;
    {
        Cache& instance = cache();
        auto lock = lock_polling(instance.mutex, request);
        if (!lock) {
            return std::unexpected(lock.error());
        }
        auto& pairs = instance.pairs;
        const auto hit =
            std::ranges::find(pairs, key, &std::pair<Key, std::shared_ptr<Slot>>::first);
        if (hit != pairs.end()) {
            auto pair = std::move(*hit);
            pairs.erase(hit);
            pairs.push_back(std::move(pair));
        } else {
            const std::uint64_t expected = index_file_size(git_dir);
            if (!make_room(instance, expected)) {
                lock->unlock();
                return plain_status(key, runner, request);
            }
            pairs.emplace_back(key, std::make_shared<Slot>());
            pairs.back().second->bytes = expected;
        }
        slot = pairs.back().second;
    }
    auto slot_lock = lock_polling(slot->mutex, request);
    if (!slot_lock) {
        return std::unexpected(slot_lock.error());
    }
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        std::optional<Result<command::CommandOutput>> result;
        auto outcome = attempt_read(key, *slot, runner, request, result);
        slot->bytes = slot->entry ? held_bytes(*slot->entry) : 0;
        if (!outcome) {
            return std::unexpected(outcome.error());
        }
        if (*outcome == Attempt::done) {
            return std::move(*result);
        }
    }
    return std::unexpected(GitCoreError::InvalidStatus{
        "Index, HEAD or configuration kept changing during status; refresh and try again"});
}

void set_memory_limit(std::uint64_t bytes) {
    Cache& instance = cache();
    std::lock_guard lock(instance.mutex);
    instance.memory_limit = bytes;
}

}  // namespace corvane::core::status_index_cache
