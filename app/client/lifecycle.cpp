#include "client/lifecycle.h"

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <mutex>
#include <tuple>

#include "bindings/call.h"
#include "client/core_calls.h"
#include "text/localized_text.h"

namespace corvane::client {
namespace {

using text::LocalizedText;

// The core names a refused history path filter or fast-forward by a message that is exactly one
// of these keys; any other message, a key with more text around it included, is shown as is.
std::optional<QString> textOfMessageKey(const std::string& message) {
    const QString code = QString::fromStdString(message);
    if (std::optional<QString> text = LocalizedText::historyPathErrorMessage(code)) {
        return text;
    }
    return LocalizedText::fastForwardErrorMessage(code);
}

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
    timespec now {};
    if (::stat(path.c_str(), &status) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return std::nullopt;
    }
    constexpr time_t settledSeconds = 2;
    if (now.tv_sec - status.st_mtim.tv_sec < settledSeconds) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino, status.st_size,
                        {status.st_mtim.tv_sec, status.st_mtim.tv_nsec},
                        {status.st_ctim.tv_sec, status.st_ctim.tv_nsec}};
}

// Every tab checks its git before its first open, and running git costs a process start that
// a busy machine makes slow: the answer for a file is kept while the file stays the same. A
// failed check is never kept, so a git that comes back is seen at once.
bindings::GitRuntimeInfo inspectRuntimeOnce(const std::optional<std::string>& gitExecutable) {
    if (!gitExecutable || !gitExecutable->starts_with('/')) {
        return bindings::gitRuntimeInfo(gitExecutable);
    }
    static std::mutex mutex;
    static std::map<std::string, std::pair<FileIdentity, bindings::GitRuntimeInfo>> checked;
    const std::optional<FileIdentity> before = identityOf(*gitExecutable);
    if (before) {
        std::lock_guard lock(mutex);
        const auto found = checked.find(*gitExecutable);
        if (found != checked.end() && found->second.first == *before) {
            return found->second.second;
        }
    }
    bindings::GitRuntimeInfo info = bindings::gitRuntimeInfo(gitExecutable);
    // A file changed while git ran may have answered for either version: not kept.
    if (before && identityOf(*gitExecutable) == before) {
        std::lock_guard lock(mutex);
        checked.insert_or_assign(*gitExecutable, std::make_pair(*before, info));
    }
    return info;
}

}  // namespace

GitClientLifecycleOperations GitClientLifecycleOperations::standard() {
    return {
        inspectRuntimeOnce,
        [](const std::string& path, const std::optional<std::string>& gitExecutable) {
            return bindings::RepositorySession::open(path, gitExecutable);
        },
        [](bindings::RepositorySession& session) {
            bindings::RepositoryState state = session.state();
            return OpenRepositoryResult{session.info(), std::move(state.snapshot),
                                        std::move(state.operationState)};
        },
    };
}

QString userFacingErrorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const bindings::GitError& gitError) {
        if (std::optional<QString> text = textOfMessageKey(gitError.message)) {
            return *text;
        }
        return QString::fromStdString(gitError.message);
    } catch (const GitClientStateError&) {
        return text::LocalizedText::errorRepositoryNotOpen();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return text::LocalizedText::errorUnknown();
    }
}

}  // namespace corvane::client
