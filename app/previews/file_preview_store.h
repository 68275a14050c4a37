#pragma once

#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bindings/app_generated.h"
#include "client/core_calls.h"
#include "client/preview_source.h"
#include "previews/file_preview_registry.h"

namespace corvane::client {
class GitClient;
}

namespace corvane::previews {

using client::FilePreviewRequest;
using client::GitFilePreviewSource;
using client::PreviewFileLease;

// What a preview store is built with: where it gets a reader for its file, and the providers
// that decide how the file is shown.
struct FilePreviewDependencies {
    std::function<QCoro::Task<std::shared_ptr<GitFilePreviewSource>>(FilePreviewRequest)> source;
    FilePreviewRegistry registry;

    // The standard providers over the tab's client. A store that outlives the client fails with
    // the client's "no repository open" error.
    static FilePreviewDependencies standard(client::GitClient& client);
};

// The model of one file preview: it asks for the file's size, loads the file by itself only
// within its provider's automatic limit, and keeps the loaded copy and its first bytes. Lives on
// the main thread; its owner holds it in a shared pointer, and a running load keeps it alive.
class FilePreviewStore final : public QObject,
                               public std::enable_shared_from_this<FilePreviewStore> {
    Q_OBJECT

  public:
    enum class Phase { metadata, deferred, loading, ready, missing, failed };

    // At most this many first bytes of a loaded file are kept.
    static constexpr std::size_t headerBytes = 1024;

    FilePreviewStore(FilePreviewRequest request, FilePreviewDependencies dependencies);

    const QUuid& id() const { return m_id; }
    const FilePreviewRequest& request() const { return m_request; }
    const FilePreviewDependencies& dependencies() const { return m_dependencies; }
    Phase phase() const { return m_phase; }
    const std::optional<bindings::FilePreviewMetadata>& metadata() const { return m_metadata; }
    const std::shared_ptr<PreviewFileLease>& file() const { return m_file; }
    const std::optional<std::string>& header() const { return m_header; }
    const std::optional<QString>& error() const { return m_error; }
    bool isClosed() const { return m_closed; }
    bool isRunning() const { return m_task.has_value(); }

    // Starts the metadata read once; does nothing when closed, running or past that phase.
    void start();
    // Loads a deferred file whatever its size: the user asked for it. Asked while the metadata
    // is still being read, it loads as soon as the file is known.
    void loadContent();
    // Whether the user asked for the file since the last cancel: a store built again for the
    // same file is asked too, so that a refresh does not put it back behind its button.
    bool isContentRequested() const { return m_contentRequested; }
    void cancelLoading();
    // Starts over with a new reader.
    void reload();
    // Stops for good and lets the loaded copy go (it stays while a view still holds it).
    void close();
    // The file waits because its provider's automatic limit is below its size.
    bool isOverAutomaticLimit() const;

  signals:
    void changed();

  private:
    static QCoro::Task<> runMetadata(std::shared_ptr<FilePreviewStore> self,
                                     std::int64_t generation, client::CancellationToken token);
    static QCoro::Task<> runContent(std::shared_ptr<FilePreviewStore> self,
                                    std::shared_ptr<GitFilePreviewSource> source,
                                    std::int64_t generation, client::CancellationToken token);
    void startContent();
    bool isCurrent(std::int64_t generation, const client::CancellationToken& token) const;
    void fail(const std::exception_ptr& failure);
    const FilePreviewProvider& provider() const;

    const QUuid m_id;
    const FilePreviewRequest m_request;
    const FilePreviewDependencies m_dependencies;
    Phase m_phase = Phase::metadata;
    std::optional<bindings::FilePreviewMetadata> m_metadata;
    std::shared_ptr<PreviewFileLease> m_file;
    std::optional<std::string> m_header;
    std::optional<QString> m_error;
    std::shared_ptr<GitFilePreviewSource> m_source;
    std::optional<client::CancellationToken> m_task;
    std::int64_t m_generation = 0;
    bool m_contentRequested = false;
    bool m_closed = false;
};

}  // namespace corvane::previews
