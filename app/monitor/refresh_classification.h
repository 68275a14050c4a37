#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/refresh_scope.h"
#include "monitor/repository_monitor_diagnostics.h"

namespace corvane::monitor {

using monitor::RepositoryRefreshScope;

// The flags of one event path. The values are those of the event stream the monitor was first
// written for, so that diagnostics read the same on every platform; the inotify watcher maps its
// masks onto them.
namespace event_flag {
inline constexpr std::uint32_t mustScanSubDirs = 0x01;
inline constexpr std::uint32_t userDropped = 0x02;
inline constexpr std::uint32_t kernelDropped = 0x04;
inline constexpr std::uint32_t rootChanged = 0x20;
inline constexpr std::uint32_t itemCreated = 0x100;
inline constexpr std::uint32_t itemRemoved = 0x200;
inline constexpr std::uint32_t itemInodeMetaMod = 0x400;
inline constexpr std::uint32_t itemRenamed = 0x800;
inline constexpr std::uint32_t itemModified = 0x1000;
inline constexpr std::uint32_t itemIsFile = 0x10000;
inline constexpr std::uint32_t itemIsDir = 0x20000;
// Any of these means events were lost or the watched tree moved: only a whole refresh is safe.
inline constexpr std::uint32_t wholeRefresh =
    mustScanSubDirs | userDropped | kernelDropped | rootChanged;
}  // namespace event_flag

// Rewrites event paths that arrive under another spelling of a watched folder (a symbolic link,
// "." or ".." pieces) into the canonical form the monitor classifies against.
struct PathMapping {
    std::string source;
    std::string destination;
    bool operator==(const PathMapping&) const = default;
};

// "/" followed by the path's pieces with "." and ".." resolved without touching the disk.
std::string lexicallyNormalized(std::string_view path);
// The path with every symbolic link resolved; a path that does not exist keeps its missing tail.
std::string canonicalPath(std::string_view path);
// The mappings of the three folders a monitor is given, longest source first.
std::vector<PathMapping> pathMappings(const std::vector<std::string>& givenPaths);
std::string mappedEventPath(std::string_view path, const std::vector<PathMapping>& mappings);
// Whether `path` is `directory` itself (`includeSelf`) or lies below it.
bool liesInside(std::string_view path, std::string_view directory, bool includeSelf = false);
// The folders to watch: nested ones are covered by the folder that holds them.
std::vector<std::string> watchedPaths(const std::vector<std::string>& canonicalPaths);

// Paths of git's own file-system monitor daemon, which no refresh needs to follow.
bool isMonitorDaemonPath(std::string_view relative);

// The folders a batch is classified against, captured when the batch arrives.
struct ClassificationContext {
    std::string rootPath;
    std::string gitDirectory;
    std::string commonDirectory;
    std::vector<PathMapping> mappings;
};

// What a path inside a git directory asks to reload. While the store's own git work writes the
// index (`suppressGitIndex`), the index and the objects that such a write adds ask for nothing.
RepositoryRefreshScope gitDirectoryScope(std::string_view path, std::string_view base,
                                         bool suppressGitIndex);

struct ClassifiedBatch {
    RepositoryRefreshScope scope;
    RepositoryMonitorDiagnostics::EventBatch batch;
};

struct ReceivedEvents {
    std::vector<std::string> paths;
    std::vector<std::uint32_t> flags;
};

ClassifiedBatch classifyBatch(const ReceivedEvents& events, const ClassificationContext& context,
                              bool suppressGitIndex, bool statusReadActive,
                              std::uint64_t receivedAtMilliseconds);

}  // namespace corvane::monitor
