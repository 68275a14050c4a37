#include "client/runtime_check.h"

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "bindings/call.h"

namespace corvane::client {
namespace {

// The file a path names, links followed: a git upgraded, replaced or linked elsewhere is
// another file, even at the same path.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::tuple<time_t, long> modified;
    std::tuple<time_t, long> changed;
    bool operator==(const FileIdentity&) const = default;
};

// A file's times advance in ticks of the clock, so a file written within the last moments may
// be written again without its time showing it; such a file has no identity to keep an answer
// by.
std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    timespec now{};
    if (::stat(path.c_str(), &status) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return std::nullopt;
    }
    constexpr time_t settledSeconds = 2;
    if (now.tv_sec - status.st_mtim.tv_sec < settledSeconds) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev,
                        status.st_ino,
                        status.st_size,
                        {status.st_mtim.tv_sec, status.st_mtim.tv_nsec},
                        {status.st_ctim.tv_sec, status.st_ctim.tv_nsec}};
}

}  // namespace

bindings::GitRuntimeInfo coreRuntimeInfo(const std::optional<std::string>& gitExecutable) {
    return bindings::gitRuntimeInfo(gitExecutable);
}

bindings::GitRuntimeInfo checkedRuntimeInfo(const RuntimeInspection& inspect,
                                            const std::optional<std::string>& gitExecutable) {
    using Core = bindings::GitRuntimeInfo (*)(const std::optional<std::string>&);
    const Core* core = inspect.target<Core>();
    if (!core || *core != &coreRuntimeInfo || !gitExecutable || !gitExecutable->starts_with('/')) {
        return inspect(gitExecutable);
    }
    static std::mutex mutex;
    // Never destroyed: the check runs on workers, which can still run while the process ends.
    static auto& checked =
        *new std::map<std::string, std::pair<FileIdentity, bindings::GitRuntimeInfo>>();
    const std::optional<FileIdentity> before = identityOf(*gitExecutable);
    if (before) {
        std::lock_guard lock(mutex);
        const auto found = checked.find(*gitExecutable);
        if (found != checked.end() && found->second.first == *before) {
            return found->second.second;
        }
    }
    bindings::GitRuntimeInfo info = coreRuntimeInfo(gitExecutable);
    // A file changed while git ran may have answered for either version: not kept.
    if (before && identityOf(*gitExecutable) == before) {
        std::lock_guard lock(mutex);
        checked.insert_or_assign(*gitExecutable, std::make_pair(*before, info));
    }
    return info;
}

}  // namespace corvane::client
