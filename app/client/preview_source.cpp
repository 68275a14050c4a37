#include "client/preview_source.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "client/readers.h"

namespace corvane::client {

PreviewFileLease::~PreviewFileLease() {
    if (m_directory) {
        QDir(*m_directory).removeRecursively();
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
    std::string pattern = privateTemporaryFolder() + "/Corvane-preview-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("A folder for the preview could not be created: " +
                                 std::string(std::strerror(errno)) + ".");
    }
    const QString folder = QFile::decodeName(QByteArray::fromStdString(pattern));
    auto lease = std::make_shared<PreviewFileLease>(
        folder + QLatin1Char('/') + fileNameFor(m_request.displayPath), folder);
    const CancellationHandler handler =
        forwardCancellation(token, [query = m_query] { query->cancel(); });
    QCoro::Task<std::uint64_t> exporting = runCancellableDetached(
        token, [repository = m_repository, query = m_query,
                destination = QFile::encodeName(lease->filePath()).toStdString()] {
            return query->export_(destination);
        });
    // On failure or cancellation the lease goes with this frame, and the folder with it.
    co_await std::move(exporting);
    co_return lease;
}

}  // namespace corvane::client
