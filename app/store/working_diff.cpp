// The working diff of the selected change: its loads through the tab's one line of diff reads,
// its display settings and the search in it.

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "client/thread_hand_off.h"
#include "store/diff_projection.h"
#include "store/repository_store.h"
#include "store/store_environment.h"
#include "store/text_search.h"

namespace corvane::store {

using client::CancellationToken;
using text::LocalizedText;

namespace {

// A loaded document as it comes back from the worker that prepared it for the views.
struct ArrivedDiff {
    SharedDiffDocument document;
    // Whether it equals the document it was compared with.
    bool unchanged = false;
};

// Frees a large document on a worker: its line records take longer than a frame to free.
constexpr std::size_t largeDiffText = 1 << 20;

void retireDiffDocument(std::shared_ptr<const bindings::DiffDocument> document) {
    if (document && document.use_count() == 1 && document->text.size() >= largeDiffText) {
        client::runInBackground([document = std::move(document)]() mutable { document.reset(); });
    }
}

// Git names a binary change in a line of its own instead of hunks.
bool isBinaryDiff(std::string_view text) {
    for (const std::string_view line :
         {std::string_view("Binary files "), std::string_view("GIT binary patch")}) {
        if (text.starts_with(line) || text.find("\n" + std::string(line)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

bindings::DiffOptions RepositoryStore::diffOptions() const {
    return bindings::DiffOptions{m_diffContextLines, m_diffIgnoresWhitespace};
}

void RepositoryStore::reloadWorkingDiff() {
    if (!m_selectedItem) {
        return;
    }
    ++m_diffGeneration;
    if (m_diffTask) {
        m_diffTask->cancel();
    }
    assignIsDiffLoadingCancelled(false);
    startWorkingDiffLoad(*m_selectedItem);
}

DiffReadTurn RepositoryStore::enterDiffPipeline(const CancellationToken& token) {
    if (m_diffPipelineTail) {
        m_diffPipelineTail->cancel();
    }
    m_diffPipelineTail = token;
    auto own = std::make_shared<DiffReadGate>();
    std::shared_ptr<DiffReadGate> previous = std::exchange(m_diffPipelineGate, own);
    return DiffReadTurn(std::move(previous), std::move(own));
}

void RepositoryStore::startWorkingDiffLoad(const ChangeListItem& item) {
    m_requestedWorkingDiffInputRevision = m_workingDiffInputRevision;
    // A previewable change is shown as a before and after pair, never read as a text diff.
    if (selectedItemSupportsFilePreview()) {
        assignIsLoadingDiff(false);
        assignDiffDocument(emptyDiffDocument());
        loadWorkingImagePreview(item);
        return;
    }
    const std::int64_t generation = m_diffGeneration;
    const std::uint64_t limit = m_diffByteLimit;
    const bindings::DiffOptions options = diffOptions();
    const CancellationToken token;
    DiffReadTurn turn = enterDiffPipeline(token);
    assignIsLoadingDiff(true);
    assignDiffError(std::nullopt);
    m_diffTask = token;
    // The row an open selects reads its diff once the page's first rows, which a worker still
    // makes, are in place: begun beside them, the diff's git and the showing of its document took
    // the processors and the main thread from that work, and the lists came after the diff.
    if (m_openReadsHolds > 0) {
        auto held = std::make_shared<DiffReadTurn>(std::move(turn));
        afterOpenReadsHolds([this, item, generation, limit, options, token, held] {
            if (generation == m_diffGeneration) {
                runWorkingDiffLoad(item, generation, limit, options, token, std::move(*held));
            }
        });
        return;
    }
    runWorkingDiffLoad(item, generation, limit, options, token, std::move(turn));
}

QCoro::Task<> RepositoryStore::runWorkingDiffLoad(ChangeListItem item, std::int64_t generation,
                                                  std::uint64_t byteLimit,
                                                  bindings::DiffOptions options,
                                                  CancellationToken token, DiffReadTurn turn) {
    QPointer<RepositoryStore> self(this);
    QCoro::Task<> waiting = turn.waitForPrevious();
    co_await std::move(waiting);
    if (!self) {
        co_return;
    }
    std::optional<bindings::DiffDocument> document;
    std::exception_ptr failure;
    try {
        token.throwIfCancelled();
        QCoro::Task<bindings::DiffDocument> reading =
            m_client->diff(item, byteLimit, std::move(options), token);
        document = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_diffGeneration || !m_selectedItem ||
        m_selectedItem->id != item.id) {
        co_return;
    }
    if (document) {
        // The comparison with the document shown is made on a worker: it takes longer than a
        // frame for a diff of a million lines. The document is kept as it came, shared with the
        // views, not copied for them.
        const std::shared_ptr<const bindings::DiffDocument> shown = sharedDiffDocument();
        QFuture<std::shared_ptr<ArrivedDiff>> preparing =
            client::runInBackground([loaded = std::move(*document), shown]() mutable {
                const bool unchanged = loaded == *shown;
                return std::make_shared<ArrivedDiff>(
                    ArrivedDiff{SharedDiffDocument(std::move(loaded)), unchanged});
            });
        const std::shared_ptr<ArrivedDiff> arrived = co_await preparing;
        if (!self || generation != m_diffGeneration || !m_selectedItem ||
            m_selectedItem->id != item.id) {
            co_return;
        }
        // The document shown may have been replaced while the worker compared.
        const bool unchanged = sharedDiffDocument() == shown
                                   ? arrived->unchanged
                                   : arrived->document.value() == diffDocument();
        if (!unchanged) {
            const bool hasHunks = !arrived->document.value().hunks.empty();
            assignDiffDocument(std::move(arrived->document));
            assignSelectedDiffSearchMatch(0);
            assignSelectedHunkIndex(hasHunks ? std::optional<std::int64_t>(0) : std::nullopt);
            assignSelectedDiffLineIndices({});
        }
        assignIsLoadingDiff(false);
        m_diffTask.reset();
        assignDiffError(std::nullopt);
        if (diffDocument().hunks.empty() && isBinaryDiff(diffDocument().text)) {
            runWorkingBinarySizesLoad(item, generation);
        }
        co_return;
    }
    assignDiffDocument(emptyDiffDocument());
    assignSelectedHunkIndex(std::nullopt);
    assignSelectedDiffLineIndices({});
    assignIsLoadingDiff(false);
    m_diffTask.reset();
    assignDiffError(userFacingErrorText(failure));
}

void RepositoryStore::cancelDiffLoading() {
    if (!m_isLoadingDiff) {
        return;
    }
    ++m_diffGeneration;
    cancelTask(m_diffTask);
    assignIsLoadingDiff(false);
    assignIsDiffLoadingCancelled(true);
    assignStatusMessage(LocalizedText::diffLoadingCancelled());
}

void RepositoryStore::loadMoreWorkingDiff() {
    if (!diffDocument().isTruncated || m_diffByteLimit >= maximumDiffBytes || !m_selectedItem) {
        return;
    }
    m_diffByteLimit = std::min(m_diffByteLimit + diffChunkSize, maximumDiffBytes);
    ++m_diffGeneration;
    if (m_diffTask) {
        m_diffTask->cancel();
    }
    assignIsDiffLoadingCancelled(false);
    startWorkingDiffLoad(*m_selectedItem);
}

// Display settings and search

void RepositoryStore::setDiffDisplayMode(DiffDisplayMode mode) {
    if (mode == m_diffDisplayMode) {
        return;
    }
    assignDiffDisplayMode(mode);
    if (m_selectedDiffSources.empty()) {
        assignSelectedDiffLineIndices({});
    }
    m_preferences->setValue(QLatin1String(diffDisplayModeKey), mode == DiffDisplayMode::sideBySide
                                                                   ? QStringLiteral("sideBySide")
                                                                   : QStringLiteral("unified"));
}

void RepositoryStore::setDiffContextLines(std::uint32_t count) {
    const std::uint32_t clamped = std::min<std::uint32_t>(count, 100);
    if (clamped == m_diffContextLines) {
        return;
    }
    assignDiffContextLines(clamped);
    if (m_workspaceSection == WorkspaceSection::history) {
        m_historyDiffByteLimit = defaultDiffByteLimit;
        reloadHistoryFileDiff();
    } else if (m_workspaceSection == WorkspaceSection::fileStatus) {
        m_diffByteLimit = defaultDiffByteLimit;
        reloadWorkingDiff();
    }
}

void RepositoryStore::setDiffIgnoresWhitespace(bool ignores) {
    if (ignores == m_diffIgnoresWhitespace) {
        return;
    }
    assignDiffIgnoresWhitespace(ignores);
    m_preferences->setValue(QLatin1String(diffIgnoresWhitespaceKey), ignores);
    if (m_workspaceSection == WorkspaceSection::history) {
        m_historyDiffByteLimit = defaultDiffByteLimit;
        reloadHistoryFileDiff();
    } else if (m_workspaceSection == WorkspaceSection::fileStatus) {
        m_diffByteLimit = defaultDiffByteLimit;
        reloadWorkingDiff();
    }
}

void RepositoryStore::adoptSharedHistoryDiffDocument() {
    std::shared_ptr<const bindings::DiffDocument> previous =
        std::exchange(m_sharedHistoryDiffDocument,
                      m_arrivingHistoryDiffDocument
                          ? std::exchange(m_arrivingHistoryDiffDocument, nullptr)
                          : std::make_shared<const bindings::DiffDocument>(m_historyDiffDocument));
    retireDiffDocument(std::move(previous));
}

std::int64_t RepositoryStore::diffSearchMatchCount() {
    if (m_diffSearchText.isEmpty()) {
        return 0;
    }
    if (m_diffSearchCountCache && m_diffSearchCountCache->revision == m_diffSearchRevision &&
        m_diffSearchCountCache->query == m_diffSearchText) {
        return m_diffSearchCountCache->count;
    }
    // Counted on the rows the diff view shows and highlights, with the same matcher.
    const auto count = static_cast<std::int64_t>(
        DiffCodeProjection::fromDocument(diffDocument()).searchMatches(m_diffSearchText).size());
    m_diffSearchCountCache = DiffSearchCount{m_diffSearchRevision, m_diffSearchText, count};
    return count;
}

}  // namespace corvane::store

namespace corvane::store {

SharedDiffDocument::SharedDiffDocument(bindings::DiffDocument document) {
    if (document.text.size() < largeDiffText) {
        m_document = std::make_shared<const bindings::DiffDocument>(std::move(document));
        return;
    }
    m_document = std::shared_ptr<const bindings::DiffDocument>(
        new bindings::DiffDocument(std::move(document)), [](const bindings::DiffDocument* held) {
            client::runInBackground([held] { delete held; });
        });
}

}  // namespace corvane::store
