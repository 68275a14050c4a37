#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/app_generated.h"
#include "client/core_calls.h"

namespace corvane::client {

// The file a preview shows: a path at a revision, in the index or in the working tree.
struct FilePreviewRequest {
    std::vector<std::uint8_t> path;
    QString displayPath;
    std::string revision;
    bool working = false;
    // The file does not exist at that revision or place.
    bool missing = false;

    bool operator==(const FilePreviewRequest&) const = default;
};

// A file written for a preview. Releasing the lease removes its private folder with the file.
class PreviewFileLease {
  public:
    PreviewFileLease(QString filePath, std::optional<QString> directory)
        : m_filePath(std::move(filePath)), m_directory(std::move(directory)) {}
    ~PreviewFileLease();
    PreviewFileLease(const PreviewFileLease&) = delete;
    PreviewFileLease& operator=(const PreviewFileLease&) = delete;

    const QString& filePath() const { return m_filePath; }
    const std::optional<QString>& directory() const { return m_directory; }

  private:
    QString m_filePath;
    std::optional<QString> m_directory;
};

// Gives the preview views one repository file: its size and object id without copying it, and
// on request its content in a new private folder. Immutable; usable from several tasks.
class GitFilePreviewSource {
  public:
    GitFilePreviewSource(std::shared_ptr<bindings::RepositorySession> repository,
                         std::shared_ptr<bindings::FilePreviewQuery> query,
                         FilePreviewRequest request)
        : m_repository(std::move(repository)),
          m_query(std::move(query)),
          m_request(std::move(request)) {}

    const FilePreviewRequest& request() const { return m_request; }

    // Absent for a missing file, without asking the core.
    QCoro::Task<std::optional<bindings::FilePreviewMetadata>> metadata(
        CancellationToken token = {});
    // The core exports only a file whose metadata this source has read.
    QCoro::Task<std::shared_ptr<PreviewFileLease>> materialize(CancellationToken token = {});

    // The file name a preview copy gets: the display path's last component, or "preview" where
    // that would not name a plain file in the folder.
    static QString fileNameFor(const QString& displayPath);

  private:
    std::shared_ptr<bindings::RepositorySession> m_repository;
    std::shared_ptr<bindings::FilePreviewQuery> m_query;
    FilePreviewRequest m_request;
};

// The disk-backed private folder of the user's temporary files: ${TMPDIR:-/tmp}/corvane-<uid>,
// made 0700 and refused when it is a symlink, not a folder, not ours or open to others.
std::string privateTemporaryFolder();

// Removes the preview folders that processes which have ended left in the private folder (a
// crash, a kill), and their owner marks; the folders of running processes stay. Reads the disk:
// not for the main thread.
void sweepAbandonedPreviewFolders();

}  // namespace corvane::client
