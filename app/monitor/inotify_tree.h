#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "monitor/refresh_classification.h"

namespace corvane::monitor {

// The recursive inotify watch over a repository's folders. The descriptor is read by the
// monitor on the main thread; everything else runs on the monitor's one worker thread, which
// owns the map from watch descriptors to folders.
class InotifyTree {
  public:
    // `watched`: the folders watched with everything below them. `preserved`: the git
    // directories, watched first and kept when the system's watch limit forces the monitor to
    // give up the working tree. `watchBudget` caps the watches this tree may hold.
    InotifyTree(std::vector<std::string> watched, std::vector<std::string> preserved,
                std::optional<std::size_t> watchBudget);
    ~InotifyTree();
    InotifyTree(const InotifyTree&) = delete;
    InotifyTree& operator=(const InotifyTree&) = delete;

    // -1 when no inotify instance could be made.
    int descriptor() const { return m_descriptor; }

    // Watches every folder below the watched paths. Answers the folders, and the working tree's
    // files, that changed since `changedSince` (nanoseconds of the system's coarse real-time
    // clock): their changes may have been made before their watch existed. Git replaces its own
    // files by renaming, which changes their folder; an editor may write a file in place.
    ReceivedEvents watchAll(std::int64_t changedSince);
    // Turns bytes read from the descriptor into event paths. A new folder is watched at once and
    // its contents are reported, as they may have been written before the watch existed; a lost
    // event queue rewatches the whole tree.
    ReceivedEvents decode(const std::string& bytes);

    bool watchLimitReached() const { return m_watchLimitReached; }
    std::size_t watchCount() const { return m_folders.size(); }
    // May be called from any thread: ends a long walk early.
    void requestStop() { m_stopRequested = true; }

  private:
    enum class Walk { initial, rescan, added };
    void watchTree(const std::string& top, Walk walk, ReceivedEvents* report,
                   std::int64_t changedSince);
    // Answers false when the folder could not be watched.
    bool watchFolder(const std::string& path);
    void forgetTree(const std::string& path);
    void forgetDescriptor(int watch);
    void giveUpWorkingTree();
    bool isPreserved(const std::string& path) const;
    bool isWatchedRoot(const std::string& path) const;

    int m_descriptor = -1;
    std::vector<std::string> m_watched;
    std::vector<std::string> m_preserved;
    std::optional<std::size_t> m_watchBudget;
    std::unordered_map<int, std::string> m_folders;
    std::map<std::string, int> m_watches;
    bool m_watchLimitReached = false;
    std::atomic<bool> m_stopRequested{false};
};

}  // namespace corvane::monitor
