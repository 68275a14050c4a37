/*
 * Takes one file's preview through its phases: start() gets a reader and the file's metadata, then
 * startContent() materializes a copy and reads its first bytes. Both reads are coroutines that
 * keep the store alive and check isCurrent() before they touch it, so a result that was cancelled
 * or outdated is dropped. m_task marks the read in progress and blocks a second one; a finishing
 * read clears it before the next can start. Content loads only from the deferred phase.
 */
#include "previews/file_preview_store.h"

#include <QFile>
#include <QPointer>

#include <stdexcept>
#include <utility>

#include "client/git_client.h"
#include "client/lifecycle.h"
#include "client/readers.h"
#include "text/localized_text.h"

namespace corvane::previews {

using client::CancellationToken;

namespace {

// The first bytes of a loaded copy, read on a reader thread.
std::string readHeader(const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            "The preview copy could not be read: " + file.errorString().toStdString() + ".");
    }
    const QByteArray bytes = file.read(static_cast<qint64>(FilePreviewStore::headerBytes));
    // An empty file also reads as no bytes, so only the error state tells it from a failed read;
    // it gives an empty header.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError) {
        throw std::runtime_error(
            "The preview copy could not be read: " + file.errorString().toStdString() + ".");
    }
    return bytes.toStdString();
}

}  // namespace

FilePreviewDependencies FilePreviewDependencies::standard(client::GitClient& client) {
    FilePreviewDependencies dependencies;
    // The weak pointer is checked when a reader is asked for, maybe long after this call. The
    // throw lands in the try block of runMetadata() and so ends in fail().
    dependencies.source =
        [client = QPointer<client::GitClient>(&client)](
            FilePreviewRequest request) -> QCoro::Task<std::shared_ptr<GitFilePreviewSource>> {
        if (!client) {
            throw client::GitClientStateError();
        }
        return client->filePreviewSource(std::move(request));
    };
    dependencies.registry = FilePreviewRegistry::standard();
    return dependencies;
}

FilePreviewStore::FilePreviewStore(FilePreviewRequest request, FilePreviewDependencies dependencies)
    : m_id(QUuid::createUuid()),
      m_request(std::move(request)),
      m_dependencies(std::move(dependencies)) {}

// The generation rules out a read begun before a cancel: one started at 0 finds m_generation at 1
// afterwards.
bool FilePreviewStore::isCurrent(std::int64_t generation, const CancellationToken& token) const {
    return generation == m_generation && !token.isCancelled() && !m_closed;
}

const FilePreviewProvider& FilePreviewStore::provider() const {
    // Until a load has set m_header the name alone picks the provider; after it the bytes count
    // too, so the answer can change.
    std::optional<std::string_view> header;
    if (m_header) {
        header = std::string_view(*m_header);
    }
    return m_dependencies.registry.provider(m_request.displayPath, header);
}

void FilePreviewStore::fail(const std::exception_ptr& failure) {
    m_error = client::userFacingErrorMessage(failure);
    m_phase = Phase::failed;
    // A reload that ends here must not leave the earlier copy to be shown or overlaid.
    m_file.reset();
    emit changed();
}

void FilePreviewStore::start() {
    if (m_closed || m_task || m_phase != Phase::metadata) {
        return;
    }
    const CancellationToken token;
    // Stored before the coroutine is called, because that runs at once up to its first suspension
    // and may already clear m_task.
    m_task = token;
    runMetadata(shared_from_this(), m_generation, token);
}

QCoro::Task<> FilePreviewStore::runMetadata(std::shared_ptr<FilePreviewStore> self,
                                            std::int64_t generation, CancellationToken token) {
    std::shared_ptr<GitFilePreviewSource> source;
    std::optional<bindings::FilePreviewMetadata> metadata;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::shared_ptr<GitFilePreviewSource>> making =
            self->m_dependencies.source(self->m_request);
        source = co_await std::move(making);
        token.throwIfCancelled();
        QCoro::Task<std::optional<bindings::FilePreviewMetadata>> reading = source->metadata(token);
        metadata = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // A stale read leaves m_task alone too, as it may by now belong to the read that replaced this
    // one.
    if (!self->isCurrent(generation, token)) {
        co_return;
    }
    self->m_task.reset();
    if (failure) {
        self->fail(failure);
        co_return;
    }
    self->m_source = std::move(source);
    self->m_metadata = metadata;
    self->m_phase = metadata ? Phase::deferred : Phase::missing;
    if (!metadata) {
        // The file is gone now; the copy of an earlier load shows something that is not there.
        self->m_file.reset();
    }
    emit self->changed();
    if (!metadata) {
        co_return;
    }
    // The limit is inclusive: with 26,214,400 a file of that many bytes loads by itself and one
    // byte more waits. The local metadata is used, since a listener of changed() may have reset
    // the member.
    const PreviewLoadPolicy policy = self->provider().policy;
    if (self->m_contentRequested ||
        (policy.automaticLimit && metadata->size <= *policy.automaticLimit)) {
        self->startContent();
    }
}

void FilePreviewStore::loadContent() {
    if (m_closed) {
        return;
    }
    // Recorded only while it can still be served: in the metadata phase startContent() does
    // nothing yet, and runMetadata() reads the flag once the size is known.
    if (m_phase == Phase::metadata || m_phase == Phase::deferred) {
        m_contentRequested = true;
    }
    startContent();
}

void FilePreviewStore::startContent() {
    if (m_closed || m_task || !m_source || m_phase != Phase::deferred) {
        return;
    }
    m_phase = Phase::loading;
    m_error.reset();
    const CancellationToken token;
    m_task = token;
    emit changed();
    runContent(shared_from_this(), m_source, m_generation, token);
}

QCoro::Task<> FilePreviewStore::runContent(std::shared_ptr<FilePreviewStore> self,
                                           std::shared_ptr<GitFilePreviewSource> source,
                                           std::int64_t generation, CancellationToken token) {
    std::shared_ptr<PreviewFileLease> lease;
    std::string header;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::shared_ptr<PreviewFileLease>> materializing = source->materialize(token);
        lease = co_await std::move(materializing);
        // The read is not cancelled with the load; a cancelled load only drops what it read.
        QCoro::Task<std::string> reading = client::runOn(
            client::readerPool(), [path = lease->filePath()] { return readHeader(path); });
        header = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self->isCurrent(generation, token)) {
        co_return;
    }
    self->m_task.reset();
    if (failure) {
        self->fail(failure);
        co_return;
    }
    self->m_header = std::move(header);
    self->m_file = std::move(lease);
    self->m_phase = Phase::ready;
    emit self->changed();
}

// Only an unfinished phase turns into failed; deferred, ready and missing stay as they are, and so
// does a copy already loaded.
void FilePreviewStore::cancelLoading() {
    m_contentRequested = false;
    ++m_generation;
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    if (m_phase == Phase::loading || m_phase == Phase::metadata) {
        m_phase = Phase::failed;
        m_error = text::LocalizedText::commitTreeCancelled();
        m_file.reset();
        emit changed();
    }
}

// Unless a read was in progress, the old copy in m_file stays until a new load replaces it, or the
// reload fails or finds no file. The cancel also forgets the user's request, so the policy decides
// anew.
void FilePreviewStore::reload() {
    cancelLoading();
    if (m_closed) {
        return;
    }
    m_source.reset();
    m_header.reset();
    m_metadata.reset();
    m_error.reset();
    m_phase = Phase::metadata;
    emit changed();
    start();
}

void FilePreviewStore::close() {
    cancelLoading();
    // Taken after the cancel, which may already have dropped the copy and signalled that.
    const bool held = m_file || m_header;
    m_closed = true;
    m_file.reset();
    m_header.reset();
    m_source.reset();
    if (held) {
        emit changed();
    }
}

bool FilePreviewStore::isOverAutomaticLimit() const {
    if (!m_metadata) {
        return false;
    }
    // A manual provider has no limit and gives false, as does an unknown size. The phase is not
    // looked at, so this can stay true after the user has loaded a large file.
    const PreviewLoadPolicy policy = provider().policy;
    return policy.automaticLimit && *policy.automaticLimit < m_metadata->size;
}

}  // namespace corvane::previews
