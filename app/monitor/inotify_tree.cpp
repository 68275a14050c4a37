/*
 * Keeps an inotify watch on each folder it can and turns raw event bytes into paths with flags.
 * The first walk sets up the watches; after that, decoding events adds and drops them as folders
 * come, go or move. A walk lists a folder only once its watch exists, so that a change made
 * meanwhile shows up in the listing, in an event or in both. The two maps are the two directions
 * of one relation and have to change together. Once the kernel's limit or the budget is hit, the
 * working tree's watches are given up for good.
 */
#include "monitor/inotify_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane::monitor {

namespace {

// Adding a folder again with this mask returns the descriptor it already has, so a rescan can pass
// over watched folders. IN_ONLYDIR with IN_DONT_FOLLOW makes the call fail if the path has
// meanwhile become a file or a symbolic link.
constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                    IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                    IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;

// A move into a folder counts as created and renamed, a move out as renamed only: a new folder's
// IN_CREATE gives 0x20100, a file's IN_MOVED_FROM 0x10800.
std::uint32_t flagsOf(std::uint32_t mask) {
    std::uint32_t flags = (mask & IN_ISDIR) != 0 ? event_flag::itemIsDir : event_flag::itemIsFile;
    if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        flags |= event_flag::itemCreated;
    }
    if ((mask & IN_DELETE) != 0) {
        flags |= event_flag::itemRemoved;
    }
    if ((mask & IN_ATTRIB) != 0) {
        flags |= event_flag::itemInodeMetaMod;
    }
    if ((mask & (IN_MOVED_FROM | IN_MOVED_TO)) != 0) {
        flags |= event_flag::itemRenamed;
    }
    if ((mask & (IN_MODIFY | IN_CLOSE_WRITE)) != 0) {
        flags |= event_flag::itemModified;
    }
    return flags;
}

std::string childPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path != "/") {
        path += '/';
    }
    path += name;
    return path;
}

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

InotifyTree::InotifyTree(std::vector<std::string> watched, std::vector<std::string> preserved,
                         std::optional<std::size_t> watchBudget)
    : m_descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      m_watched(std::move(watched)),
      m_preserved(std::move(preserved)),
      m_watchBudget(watchBudget) {
    if (m_descriptor < 0) {
        // Out of inotify instances: nothing can be watched, as when the watch limit is reached.
        m_watchLimitReached = true;
    }
}

InotifyTree::~InotifyTree() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

bool InotifyTree::isPreserved(const std::string& path) const {
    return std::any_of(m_preserved.begin(), m_preserved.end(),
                       [&](const std::string& p) { return liesInside(path, p, true); });
}

bool InotifyTree::isWatchedRoot(const std::string& path) const {
    return std::find(m_watched.begin(), m_watched.end(), path) != m_watched.end() ||
           std::find(m_preserved.begin(), m_preserved.end(), path) != m_preserved.end();
}

ReceivedEvents InotifyTree::watchAll(std::int64_t changedSince) {
    ReceivedEvents changed;
    if (m_descriptor < 0) {
        return changed;
    }
    // The git directories first: when the watch limit is reached they must be watched.
    for (const std::string& folder : m_preserved) {
        watchTree(folder, Walk::initial, &changed, changedSince);
    }
    for (const std::string& folder : m_watched) {
        watchTree(folder, Walk::initial, &changed, changedSince);
    }
    return changed;
}

bool InotifyTree::watchFolder(const std::string& path) {
    // The budget is tested before the kernel is asked: with a budget of 3 and 3 folders held, the
    // call fails as if the kernel had answered ENOSPC. Other errors fail this folder alone.
    const bool overBudget = m_watchBudget && m_folders.size() >= *m_watchBudget;
    const int watch = overBudget ? -1 : ::inotify_add_watch(m_descriptor, path.c_str(), watchMask);
    if (watch < 0) {
        if (overBudget || errno == ENOSPC) {
            giveUpWorkingTree();
        }
        return false;
    }
    const auto known = m_watches.find(path);
    if (known != m_watches.end() && known->second != watch) {
        // The folder was replaced by another at the same path; the old watch ends on its own.
        m_folders.erase(known->second);
    }
    m_watches[path] = watch;
    m_folders[watch] = path;
    return true;
}

void InotifyTree::giveUpWorkingTree() {
    if (m_watchLimitReached) {
        return;
    }
    m_watchLimitReached = true;
    // The working tree's folders hold the watches; the git directories and the watched folders
    // themselves keep theirs, so that references, the index and a moved root are still seen.
    std::vector<int> released;
    for (const auto& [path, watch] : m_watches) {
        if (!isPreserved(path) && !isWatchedRoot(path)) {
            released.push_back(watch);
        }
    }
    for (const int watch : released) {
        ::inotify_rm_watch(m_descriptor, watch);
        forgetDescriptor(watch);
    }
}

// Walks with a list instead of recursion, so that deep trees cost no stack. `initial` reports what
// changed since `changedSince`, `added` reports every entry it lists as created, and `rescan` is
// run without a report. Only `initial` skips folders already watched; the others go through them,
// as an unwatched folder may lie below. A stop request leaves the remaining folders unwatched.
void InotifyTree::watchTree(const std::string& top, Walk walk, ReceivedEvents* report,
                            std::int64_t changedSince) {
    std::vector<std::string> pending{top};
    while (!pending.empty() && !m_stopRequested) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        // Also drops folders queued before the limit was hit, which would otherwise take up the
        // watches just released.
        if (m_watchLimitReached && !isPreserved(folder) && !isWatchedRoot(folder)) {
            continue;
        }
        if (walk == Walk::initial && m_watches.contains(folder)) {
            // Walked already as one of the git directories.
            continue;
        }
        const int descriptor =
            ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool watched = descriptor >= 0 && watchFolder(folder);
        if (!watched) {
            const int error = errno;
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            // A folder found after the start that cannot be read hides whatever changes in it.
            if (walk == Walk::added && report && error != ENOENT && !m_watchLimitReached) {
                // mustScanSubDirs is part of wholeRefresh, so this one entry makes classifyBatch
                // ask for everything. ENOENT is left out because the folder is already gone again.
                report->paths.push_back(folder);
                report->flags.push_back(event_flag::mustScanSubDirs | event_flag::itemIsDir);
            }
            continue;
        }
        struct stat status {};
        // The change time is compared because programs can set a modification time back, but not
        // this one. Equality counts as changed: the clock is coarse, so a change just after the
        // reading can carry the very same time.
        if (walk == Walk::initial && report && ::fstat(descriptor, &status) == 0 &&
            nanoseconds(status.st_ctim) >= changedSince) {
            report->paths.push_back(folder);
            report->flags.push_back(event_flag::itemModified | event_flag::itemIsDir);
        }
        const bool reportsFiles = walk == Walk::initial && report && !isPreserved(folder);
        // From here the stream owns the descriptor and closedir closes it; only when fdopendir
        // fails must it be closed directly.
        DIR* directory = ::fdopendir(descriptor);
        if (directory == nullptr) {
            ::close(descriptor);
            continue;
        }
        while (const dirent* entry = ::readdir(directory)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            bool isFolder = entry->d_type == DT_DIR;
            bool changedFile = false;
            // Some file systems leave the type unknown, and only a stat tells a folder there.
            // Otherwise the stat is spent just on entries whose change time is wanted. Links are
            // not followed, so a link to a folder is not walked.
            if (entry->d_type == DT_UNKNOWN || (reportsFiles && !isFolder)) {
                struct stat child {};
                const bool known =
                    ::fstatat(::dirfd(directory), entry->d_name, &child, AT_SYMLINK_NOFOLLOW) == 0;
                isFolder = known && S_ISDIR(child.st_mode);
                changedFile = reportsFiles && known && !isFolder &&
                              nanoseconds(child.st_ctim) >= changedSince;
            }
            const std::string path = childPath(folder, name);
            if (changedFile) {
                report->paths.push_back(path);
                report->flags.push_back(event_flag::itemModified | event_flag::itemIsFile);
            }
            if (walk == Walk::added && report) {
                report->paths.push_back(path);
                report->flags.push_back(
                    event_flag::itemCreated |
                    (isFolder ? event_flag::itemIsDir : event_flag::itemIsFile));
            }
            if (isFolder) {
                pending.push_back(path);
            }
        }
        ::closedir(directory);
    }
}

void InotifyTree::forgetDescriptor(int watch) {
    const auto found = m_folders.find(watch);
    if (found == m_folders.end()) {
        return;
    }
    // Erased only while it still names this watch, so that a newer watch of the same path keeps
    // its entry.
    const auto byPath = m_watches.find(found->second);
    if (byPath != m_watches.end() && byPath->second == watch) {
        m_watches.erase(byPath);
    }
    m_folders.erase(found);
}

// Needed when a folder is moved away: a watch follows the folder, not its path, so later events
// would be reported under the old name. Events still queued for these watches, and the IN_IGNORED
// that follows a removal, find no folder in decode and are skipped.
void InotifyTree::forgetTree(const std::string& path) {
    std::vector<int> released;
    const auto self = m_watches.find(path);
    if (self != m_watches.end()) {
        released.push_back(self->second);
    }
    // Paths below `path` sort between "path/" and "path0", '0' following '/'.
    const auto first = m_watches.lower_bound(path + '/');
    // For "/r/src" the range holds "/r/src/a" but neither "/r/src-old", which sorts before it, nor
    // "/r/srcs", which sorts after it.
    const auto last = m_watches.lower_bound(path + '0');
    for (auto it = first; it != last; ++it) {
        released.push_back(it->second);
    }
    for (const int watch : released) {
        ::inotify_rm_watch(m_descriptor, watch);
        forgetDescriptor(watch);
    }
}

ReceivedEvents InotifyTree::decode(const std::string& bytes) {
    ReceivedEvents events;
    std::size_t offset = 0;
    while (offset + sizeof(inotify_event) <= bytes.size()) {
        inotify_event header;
        // Copied out because the record may not be aligned within the bytes. `len` counts the name
        // with its zero padding: "a.txt" stored with a `len` of 16 after the 16-byte header moves
        // the offset on by 32, and strnlen cuts the name back to 5 characters.
        std::memcpy(&header, bytes.data() + offset, sizeof header);
        const char* nameStart = bytes.data() + offset + sizeof header;
        offset += sizeof header + header.len;
        if (offset > bytes.size()) {
            break;
        }
        const std::string_view name(nameStart, ::strnlen(nameStart, header.len));

        // Tested before the lookup because this event carries the descriptor -1 and belongs to no
        // folder. The rescans need no report, as kernelDropped already asks for a whole refresh.
        if ((header.mask & IN_Q_OVERFLOW) != 0) {
            // Events were lost, new folders among them: watch whatever is not yet watched.
            for (const std::string& folder : m_preserved) {
                watchTree(folder, Walk::rescan, nullptr, 0);
            }
            for (const std::string& folder : m_watched) {
                watchTree(folder, Walk::rescan, nullptr, 0);
            }
            // First in the batch, where the diagnostics' samples show it.
            events.paths.insert(events.paths.begin(),
                                m_watched.empty() ? std::string("/") : m_watched.front());
            events.flags.insert(events.flags.begin(), event_flag::kernelDropped);
            continue;
        }
        const auto folder = m_folders.find(header.wd);
        if (folder == m_folders.end()) {
            continue;
        }
        const std::string folderPath = folder->second;
        // IN_IGNORED is the last event of a watch, so only then is the descriptor forgotten. A
        // deleted root is reported for IN_DELETE_SELF and again for IN_IGNORED.
        if ((header.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
            if (isWatchedRoot(folderPath)) {
                events.paths.push_back(folderPath);
                events.flags.push_back(event_flag::rootChanged | event_flag::itemIsDir);
            }
            if ((header.mask & IN_IGNORED) != 0) {
                forgetDescriptor(header.wd);
            }
            // A folder below a watched one is reported by the event of its parent.
            continue;
        }
        const std::string path = name.empty() ? folderPath : childPath(folderPath, name);
        // A new file's create, modify and close events in a row become one entry with the flags
        // 0x11100. Only neighbours are joined, so the order of the paths is kept.
        if (!events.paths.empty() && events.paths.back() == path) {
            // One write queues several events for one file; one path with all their flags.
            events.flags.back() |= flagsOf(header.mask);
        } else {
            events.paths.push_back(path);
            events.flags.push_back(flagsOf(header.mask));
        }
        // A folder renamed inside the tree comes as IN_MOVED_FROM, then IN_MOVED_TO: its watches
        // are dropped under the old path and made anew under the new one. A deleted folder needs
        // nothing here, as its own watch ends with IN_IGNORED.
        if ((header.mask & IN_ISDIR) != 0) {
            if ((header.mask & IN_MOVED_FROM) != 0) {
                forgetTree(path);
            } else if ((header.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                watchTree(path, Walk::added, &events, 0);
            }
        }
    }
    return events;
}

}  // namespace corvane::monitor
