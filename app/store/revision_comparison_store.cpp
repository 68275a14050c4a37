/*
 * Loads a comparison in two stages: a reader is opened for the two revision texts and gives the
 * file list, then the selected file is read through that reader. compare() leads through
 * runCompare() and selectFile() to loadSelectedContent(), which either shows previews or starts
 * runContent(). Both stages have their own token and counter; a coroutine gets the counter's value
 * at its start and writes results only while the two still agree.
 */
#include "store/revision_comparison_store.h"

#include <QPointer>

#include <exception>
#include <utility>

#include "client/git_client.h"
#include "client/lifecycle.h"
#include "store/repository_store.h"
#include "text/localized_text.h"

namespace corvane::store {

namespace {

// Bytes that are not valid UTF-8 do not survive this conversion, so the raw bytes remain the exact
// path; showPreviews() passes both on.
QString decodedPath(const std::vector<std::uint8_t>& path) {
    return QString::fromUtf8(reinterpret_cast<const char*>(path.data()),
                             static_cast<qsizetype>(path.size()));
}

}  // namespace

RevisionComparisonStore::RevisionComparisonStore(
    client::GitClient& client, QString base, QString target, Opener opener,
    std::optional<previews::FilePreviewDependencies> previewDependencies)
    : m_base(std::move(base)),
      m_target(std::move(target)),
      m_previewDependencies(previewDependencies
                                ? std::move(*previewDependencies)
                                : previews::FilePreviewDependencies::standard(client)),
      m_opener(std::move(opener)) {
    if (!m_opener) {
        // The closure keeps a plain pointer, so the client must outlive its use here. The capture
        // belongs to the closure, not to the coroutine frame, and is read before the co_await. The
        // co_return turns the client's reader pointer into the pointer to const that Opener
        // promises.
        m_opener = [client = &client](std::string baseText, std::string targetText,
                                      client::CancellationToken token) -> QCoro::Task<Reading> {
            QCoro::Task<std::shared_ptr<client::RevisionComparisonReader>> opening =
                client->revisionReadingQuery(std::move(baseText), std::move(targetText),
                                             std::move(token));
            co_return co_await std::move(opening);
        };
    }
}

// Cancels the tokens directly, as cancel() could emit changed() from an object being destroyed.
// Suspended coroutines hold a QPointer and stop once it is null.
RevisionComparisonStore::~RevisionComparisonStore() {
    closePreviews();
    for (auto* task : {&m_task, &m_contentTask}) {
        if (*task) {
            (*task)->cancel();
        }
    }
}

void RevisionComparisonStore::setBase(QString base) {
    if (base != m_base) {
        m_base = std::move(base);
        emit changed();
    }
}

void RevisionComparisonStore::setTarget(QString target) {
    if (target != m_target) {
        m_target = std::move(target);
        emit changed();
    }
}

// The pointer leads into m_files and dangles once a compare clears or replaces the list, so it
// must not be kept across a co_await.
const bindings::RevisionComparisonFile* RevisionComparisonStore::selectedFile() const {
    if (!m_selectedIndex || *m_selectedIndex >= m_files.size()) {
        return nullptr;
    }
    return &m_files[*m_selectedIndex];
}

void RevisionComparisonStore::compare() {
    if (m_closed) {
        return;
    }
    // Has to come before the resets: when it interrupts a load it writes a cancelled message into
    // the error fields, which are cleared below. It also moves m_generation on to the value that
    // runCompare() gets.
    cancel();
    m_files.clear();
    // Raised for the emptied list and again in runCompare() for the filled one, so a first
    // successful compare takes it from 0 to 2.
    ++m_filesRevision;
    m_reader.reset();
    m_baseOID.reset();
    m_targetOID.reset();
    m_selectedIndex.reset();
    m_document.reset();
    m_blobs.reset();
    m_error.reset();
    m_contentError.reset();
    m_loading = true;
    emit changed();
    // What the user typed stays in the fields; git gets it without surrounding white space, and
    // says itself what is wrong with an empty or unknown revision.
    client::CancellationToken token;
    // Stored before the call, because QCoro runs the coroutine at once up to its first suspension.
    // An opener that finishes without suspending has m_task reset inside the call; assigning
    // afterwards would bring a finished token back.
    m_task = token;
    runCompare(m_generation, m_base.trimmed().toStdString(), m_target.trimmed().toStdString(),
               token);
}

QCoro::Task<> RevisionComparisonStore::runCompare(std::int64_t generation, std::string base,
                                                  std::string target,
                                                  client::CancellationToken token) {
    QPointer<RevisionComparisonStore> self(this);
    Reading reader;
    std::exception_ptr failure;
    try {
        QCoro::Task<Reading> opening = m_opener(std::move(base), std::move(target), token);
        reader = co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first, since m_generation cannot be read once the store is gone. An answer
    // from generation 4 that arrives when the counter is at 5 is dropped, error included, and the
    // flags stay with the newer run.
    if (!self || token.isCancelled() || generation != m_generation) {
        co_return;
    }
    m_task.reset();
    m_loading = false;
    if (failure || !reader) {
        m_error = failure ? client::userFacingErrorMessage(failure)
                          : text::LocalizedText::historyDiffLoadFailed();
        emit changed();
        co_return;
    }
    m_reader = reader;
    m_baseOID = reader->baseOID;
    m_targetOID = reader->targetOID;
    m_files = reader->files;
    ++m_filesRevision;
    emit changed();
    if (!m_files.empty()) {
        selectFile(0);
    }
}

void RevisionComparisonStore::swapRevisions() {
    std::swap(m_base, m_target);
    emit changed();
    compare();
}

void RevisionComparisonStore::selectFile(std::uint32_t index) {
    if (m_closed || index >= m_files.size() || m_selectedIndex == index) {
        return;
    }
    if (m_contentTask) {
        m_contentTask->cancel();
        m_contentTask.reset();
    }
    ++m_contentGeneration;
    m_selectedIndex = index;
    m_document.reset();
    m_blobs.reset();
    m_diffLimit = initialDiffLimit;
    emit changed();
    loadSelectedContent();
}

void RevisionComparisonStore::setMode(Mode mode) {
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    emit changed();
    loadSelectedContent();
}

void RevisionComparisonStore::loadSelectedContent() {
    if (m_closed || !m_reader || !m_selectedIndex) {
        return;
    }
    if (m_contentTask) {
        m_contentTask->cancel();
        m_contentTask.reset();
    }
    ++m_contentGeneration;
    closePreviews();
    m_contentError.reset();
    // Files a preview claims by name are shown as previews without reading their objects here.
    if (m_mode == Mode::objects) {
        const bindings::RevisionComparisonFile* file = selectedFile();
        if (file != nullptr && mayPreview(*file) &&
            (m_previewDependencies.registry.matchesPath(decodedPath(file->oldPath)) ||
             m_previewDependencies.registry.matchesPath(decodedPath(file->newPath)))) {
            // No coroutine runs on this path, and a load cancelled above returns without clearing
            // the flag, so it is cleared here.
            m_loadingContent = false;
            m_contentTask.reset();
            showPreviews(*file);
            emit changed();
            return;
        }
    }
    m_loadingContent = true;
    client::CancellationToken token;
    m_contentTask = token;
    emit changed();
    // The shared reader keeps a running read valid when compare() or close() drops m_reader. Mode,
    // index and limit are copies, because the members can change during a suspension.
    runContent(m_contentGeneration, m_mode, *m_selectedIndex, m_diffLimit, m_reader, token);
}

QCoro::Task<> RevisionComparisonStore::runContent(std::int64_t generation, Mode mode,
                                                  std::uint32_t index, std::uint64_t limit,
                                                  Reading reader, client::CancellationToken token) {
    QPointer<RevisionComparisonStore> self(this);
    // Asked again after each co_await, before members are written. Capturing by reference works
    // because the parameters and self live in the coroutine frame.
    const auto current = [&] {
        return self && !token.isCancelled() && generation == m_contentGeneration;
    };
    std::exception_ptr failure;
    try {
        if (mode == Mode::diff) {
            QCoro::Task<bindings::DiffDocument> loading = reader->diff(index, limit, token);
            bindings::DiffDocument document = co_await std::move(loading);
            if (!current()) {
                co_return;
            }
            m_document = std::move(document);
        } else {
            // A small probe first: most objects are shown whole from it, and a large one is
            // read once more only up to the size the object pane shows.
            QCoro::Task<bindings::BinaryDiff> probing =
                reader->blobs(index, objectProbeSize, token);
            bindings::BinaryDiff probe = co_await std::move(probing);
            if (!current()) {
                co_return;
            }
            // The first bytes tell whether a file no name claims is an image, a document or
            // other data better shown as a preview than as text.
            const bindings::RevisionComparisonFile* file = selectedFile();
            if (file != nullptr && mayPreview(*file)) {
                // One side is enough to decide. An added file has no old content and a deleted one
                // no new content, so a missing or empty side is skipped.
                for (const auto* side : {&probe.oldData, &probe.newData}) {
                    if (*side && !(*side)->empty() &&
                        m_previewDependencies.registry.prefersRichPreview(std::string_view(
                            reinterpret_cast<const char*>((*side)->data()), (*side)->size()))) {
                        m_loadingContent = false;
                        m_contentTask.reset();
                        showPreviews(*file);
                        emit changed();
                        co_return;
                    }
                }
            }
            // With the probe limit of 1,024 bytes, two sides of 600 bytes are complete and the
            // probe is kept. If one side has 5,000 bytes, both are read again, as the second
            // answer replaces the first entirely.
            if (probe.oldIsTruncated || probe.newIsTruncated) {
                QCoro::Task<bindings::BinaryDiff> reading =
                    reader->blobs(index, fullObjectSize, token);
                bindings::BinaryDiff whole = co_await std::move(reading);
                if (!current()) {
                    co_return;
                }
                m_blobs = std::move(whole);
            } else {
                m_blobs = std::move(probe);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Also reached after an exception, which skips the checks inside the try. An overtaken load
    // must not touch m_loadingContent, as the flag may already belong to a newer load.
    if (!current()) {
        co_return;
    }
    if (failure) {
        m_contentError = client::userFacingErrorMessage(failure);
    }
    m_loadingContent = false;
    m_contentTask.reset();
    emit changed();
}

void RevisionComparisonStore::loadMoreDiff() {
    if (!m_document || !m_document->isTruncated || m_diffLimit >= diffLimitCap) {
        return;
    }
    // Comparing with cap minus step keeps the sum within the cap: 10,485,760 becomes 20,971,520,
    // and 94,371,840 becomes the cap of 104,857,600. The shorter document stays in place until the
    // read with the higher limit replaces it.
    m_diffLimit =
        m_diffLimit < diffLimitCap - diffLimitStep ? m_diffLimit + diffLimitStep : diffLimitCap;
    loadSelectedContent();
}

bool RevisionComparisonStore::mayPreview(const bindings::RevisionComparisonFile& file) {
    for (const std::string& mode : {file.oldMode, file.newMode}) {
        if (mode == "120000" || mode == "160000") {
            return false;
        }
    }
    return true;
}

void RevisionComparisonStore::showPreviews(const bindings::RevisionComparisonFile& file) {
    // The sides read the commits resolved at the last compare; a side without an object is shown
    // as missing, never read.
    const auto request = [](const std::vector<std::uint8_t>& path,
                            const std::optional<std::string>& oid, const std::string& mode) {
        return previews::FilePreviewRequest{path, decodedPath(path), oid.value_or(std::string()),
                                            false, mode == "000000"};
    };
    // This replaces a held pair without closing it, so closePreviews() has to run first, as it
    // does in loadSelectedContent().
    m_filePreview = FilePreviewPair{
        std::make_shared<previews::FilePreviewStore>(request(file.oldPath, m_baseOID, file.oldMode),
                                                     m_previewDependencies),
        std::make_shared<previews::FilePreviewStore>(
            request(file.newPath, m_targetOID, file.newMode), m_previewDependencies)};
    m_filePreview->before->start();
    m_filePreview->after->start();
}

void RevisionComparisonStore::closePreviews() {
    if (!m_filePreview) {
        return;
    }
    // filePreview() hands out shared pointers, so a store can outlive the reset below; it is
    // closed explicitly instead of relying on its destructor.
    m_filePreview->before->close();
    m_filePreview->after->close();
    m_filePreview.reset();
}

void RevisionComparisonStore::cancel() {
    const bool hadPreviews = m_filePreview.has_value();
    closePreviews();
    // The loading flags choose the messages and decide whether changed() is emitted, so they are
    // read before they are cleared.
    if (m_loading) {
        m_error = text::LocalizedText::historyLoadingCancelled();
    }
    if (m_loadingContent) {
        m_contentError = text::LocalizedText::historyLoadingCancelled();
    }
    ++m_generation;
    ++m_contentGeneration;
    for (auto* task : {&m_task, &m_contentTask}) {
        if (*task) {
            (*task)->cancel();
            task->reset();
        }
    }
    const bool wasLoading = m_loading || m_loadingContent;
    m_loading = false;
    m_loadingContent = false;
    if (wasLoading || hadPreviews) {
        emit changed();
    }
}

void RevisionComparisonStore::close() {
    // Set before cancel(), which may emit changed(): a listener that answers with compare() or
    // selectFile() is then turned away.
    m_closed = true;
    cancel();
    m_reader.reset();
}

void openRevisionComparison(RepositoryStore& store) {
    if (!store.repositoryInfo() || store.isOpening()) {
        return;
    }
    if (const std::shared_ptr<TabSubModel>& shown = store.revisionComparison()) {
        shown->stop();
    }
    // The base stays HEAD~1 whichever commit is selected, so the pair need not be a commit and its
    // own parent.
    const QString target = store.selectedCommitOID().value_or(QStringLiteral("HEAD"));
    store.assignRevisionComparison(std::make_shared<RevisionComparisonStore>(
        store.gitClient(), QStringLiteral("HEAD~1"), target));
}

}  // namespace corvane::store
