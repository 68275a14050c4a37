#include "client/preview_source.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "client/readers.h"

namespace corvane::client {

PreviewFileLease::~PreviewFileLease() {
    if (m_directory) {
        QDir(*m_directory).removeRecursively();
    }
}

namespace {

constexpr std::string_view leasePrefix = "Corvane-preview-";
constexpr std::string_view ownerPrefix = "Corvane-previews-owner-";

// This process's mark on its preview folders: a file "Corvane-previews-owner-<token>" in the
// private folder, locked for as long as the process runs (the lock ends with the process, however
// it ends), and the token in the name of every lease folder it makes. Made once per private
// folder, on first use there.
std::string previewOwnerToken(const std::string& privateFolder) {
    static std::mutex mutex;
    // Never destroyed: workers that make previews can still run while the process ends.
    static auto& tokens = *new std::map<std::string, std::string>();
    const std::scoped_lock lock(mutex);
    if (const auto found = tokens.find(privateFolder); found != tokens.end()) {
        return found->second;
    }
    const std::string token = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    // Locked before it gets its name, so that no sweep ever sees it unlocked.
    const std::string pending = privateFolder + "/." + std::string(ownerPrefix) + token;
    const int descriptor =
        ::open(pending.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0 ||
        ::rename(pending.c_str(),
                 (privateFolder + "/" + std::string(ownerPrefix) + token).c_str()) != 0) {
        const int error = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
            ::unlink(pending.c_str());
        }
        throw std::runtime_error("The preview folder could not be marked as this program's: " +
                                 std::string(std::strerror(error)) + ".");
    }
    // The descriptor stays open, and the lock held, until the process ends.
    tokens.emplace(privateFolder, token);
    return token;
}

// Whether the owner file's lock is free: its process has ended. Taking the lock keeps a second
// sweep off the same folders; closing the descriptor lets it go.
bool ownerHasEnded(const std::string& ownerFile, int& descriptor) {
    descriptor = ::open(ownerFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        return false;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        descriptor = -1;
        return false;
    }
    return true;
}

}  // namespace

void sweepAbandonedPreviewFolders() {
    std::string folder;
    try {
        folder = privateTemporaryFolder();
    } catch (const std::exception&) {
        // Nothing of ours can be there; the first preview reports the folder's problem.
        return;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    std::set<std::string> liveOwners;
    std::vector<std::pair<std::string, int>> endedOwners;
    std::vector<fs::path> leases;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(ownerPrefix)) {
            int descriptor = -1;
            if (ownerHasEnded(entry.path().string(), descriptor)) {
                endedOwners.emplace_back(entry.path().string(), descriptor);
            } else {
                liveOwners.insert(name.substr(ownerPrefix.size()));
            }
        } else if (name.starts_with("." + std::string(ownerPrefix))) {
            // Left by a process that ended between making and naming its owner file.
            int descriptor = -1;
            if (ownerHasEnded(entry.path().string(), descriptor)) {
                endedOwners.emplace_back(entry.path().string(), descriptor);
            }
        } else if (name.starts_with(leasePrefix)) {
            leases.push_back(entry.path());
        }
    }
    for (const fs::path& lease : leases) {
        const std::string rest = lease.filename().string().substr(leasePrefix.size());
        const std::size_t dash = rest.find('-');
        // A folder without a live owner: its process ended, or it predates owner marks.
        if (dash != std::string::npos && liveOwners.contains(rest.substr(0, dash))) {
            continue;
        }
        // remove_all removes a symlink itself, never what it points to.
        fs::remove_all(lease, error);
    }
    for (const auto& [ownerFile, descriptor] : endedOwners) {
        ::unlink(ownerFile.c_str());
        ::close(descriptor);
    }
}

QString GitFilePreviewSource::fileNameFor(const QString& displayPath) {
    const qsizetype slash = displayPath.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? displayPath : displayPath.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QChar(u'\0'))) {
        return QStringLiteral("preview");
    }
    return name;
}

std::string privateTemporaryFolder() {
    const char* configured = std::getenv("TMPDIR");
    const std::string base = configured != nullptr && configured[0] != '\0' ? configured : "/tmp";
    const std::string folder = base + "/corvane-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("The private temporary folder " + folder +
                                 " could not be created: " + std::strerror(errno) + ".");
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        throw std::runtime_error("The temporary folder " + folder +
                                 " is not a private folder of this user; remove it and try again.");
    }
    return folder;
}

QCoro::Task<std::optional<bindings::FilePreviewMetadata>> GitFilePreviewSource::metadata(
    CancellationToken token) {
    if (m_request.missing) {
        co_return std::nullopt;
    }
    const CancellationHandler handler =
        forwardCancellation(token, [query = m_query] { query->cancel(); });
    QCoro::Task<std::optional<bindings::FilePreviewMetadata>> reading = runCancellableDetached(
        token, [repository = m_repository, query = m_query, request = m_request] {
            return query->metadata(request.revision, request.path, request.working);
        });
    co_return co_await std::move(reading);
}

QCoro::Task<std::shared_ptr<PreviewFileLease>> GitFilePreviewSource::materialize(
    CancellationToken token) {
    const std::string privateFolder = privateTemporaryFolder();
    std::string pattern = privateFolder + "/" + std::string(leasePrefix) +
                          previewOwnerToken(privateFolder) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("A folder for the preview could not be created: " +
                                 std::string(std::strerror(errno)) + ".");
    }
    const QString folder = QFile::decodeName(QByteArray::fromStdString(pattern));
    auto lease = std::make_shared<PreviewFileLease>(
        folder + QLatin1Char('/') + fileNameFor(m_request.displayPath), folder);
    // The core writes only new files directly in the private folder; the copy then moves into
    // the lease's own folder, on the same file system. The name is unique as the folder's is.
    const std::string exported = pattern + ".export";
    const CancellationHandler handler =
        forwardCancellation(token, [query = m_query] { query->cancel(); });
    QCoro::Task<std::uint64_t> exporting =
        runCancellableDetached(token, [repository = m_repository, query = m_query, exported] {
            return query->export_(exported);
        });
    try {
        co_await std::move(exporting);
    } catch (...) {
        // On failure or cancellation the lease goes with this frame, and the folder with it.
        ::unlink(exported.c_str());
        throw;
    }
    if (::rename(exported.c_str(), QFile::encodeName(lease->filePath()).constData()) != 0) {
        const int error = errno;
        ::unlink(exported.c_str());
        throw std::runtime_error("The preview copy could not be moved into its folder: " +
                                 std::string(std::strerror(error)) + ".");
    }
    co_return lease;
}

}  // namespace corvane::client
